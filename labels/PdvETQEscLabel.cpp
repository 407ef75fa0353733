/*
 * Builds the EscLabel variants of ZPL II commands on top of TPdvETQZplII. Each override here
 * replaces one base command, and everything else comes from the base class. That includes the
 * field assembly that calls ComandoCorCampo, and ComandoPaginaDeCodigo, which calls
 * NumeroConjuntoCaracteres. The constructor sets the model name and raises the copy limit to
 * 99999999.
 */
#include "labels/PdvETQEscLabel.h"

#include "platform/PdvImage.h"

#include <QIODevice>

using namespace PdvETQ;

TPdvETQEscLabel::TPdvETQEscLabel(TPdvETQ *AOwner) : TPdvETQZplII(AOwner)
{
    fpModeloStr = QStringLiteral("EscLabel");
    fpLimiteCopias = 99999999;
}

QByteArray TPdvETQEscLabel::ComandoSensorMidia()
{
    // None maps to N, black mark to M, and every other detection mode to W.
    const char *letra = DeteccaoEtiqueta == mdeNone ? "N" : DeteccaoEtiqueta == mdeBlackMark ? "M" : "W";
    return QByteArray("^S(CLM,D,") + letra;
}

QByteArray TPdvETQEscLabel::ComandoTamanhoEtiqueta()
{
    QByteArray cmd;
    // Each dimension is written only when positive, converted to dots; a zero width, for example,
    // sends no width command.
    if (Dimensoes.Largura > 0)
        AdicionarComando(cmd, "^S(CLS,P," + Num(ConverterMedida(etqDots, Dimensoes.Largura)));
    if (Dimensoes.Altura > 0)
        AdicionarComando(cmd, "^S(CLS,L," + Num(ConverterMedida(etqDots, Dimensoes.Altura)));
    if (Dimensoes.EspacoEntreEtiquetas > 0)
        AdicionarComando(cmd, "^S(CLS,C," + Num(ConverterMedida(etqDots, Dimensoes.EspacoEntreEtiquetas)));
    if (Dimensoes.EspacoEsquerda > 0)
        AdicionarComando(cmd, "^S(CLS,G," + Num(ConverterMedida(etqDots, Dimensoes.EspacoEsquerda)));
    return cmd;
}

// Returns nothing, so the base ~SD darkness command is never sent.
QByteArray TPdvETQEscLabel::ComandoTemperatura() { return {}; }

QByteArray TPdvETQEscLabel::ComandoDensidade()
{
    // Any resolution other than 300 or 600 dpi is sent as 200, and the one value goes into all
    // three resolution commands.
    const QByteArray resolucao = DPI == dpi300 ? "300" : DPI == dpi600 ? "600" : "200";
    QByteArray cmd;
    AdicionarComando(cmd, "^S(CLR,R," + resolucao);
    AdicionarComando(cmd, "^S(CLR,P," + resolucao);
    AdicionarComando(cmd, "^S(CLR,Z," + resolucao);
    return cmd;
}

QByteArray TPdvETQEscLabel::ComandoVelocidade()
{
    if (Velocidade <= 0)
        return {};
    // Accepts 1 to 14, wider than the base limit of 12, and writes the value as given, without the
    // base raise of 1 to 2.
    if (Velocidade > 14)
        Erro(QStringLiteral("Velocidade deve ser de 1 a 14"));
    return "^S(CMP,S," + Num(Velocidade);
}

QByteArray TPdvETQEscLabel::NumeroConjuntoCaracteres(TPdvETQPaginaCodigo pagina)
{
    // Code page 1250 maps to set 31 here instead of the base 27; every other page uses the base
    // table.
    if (pagina == pce1250)
        return QByteArrayLiteral("31");
    return TPdvETQZplII::NumeroConjuntoCaracteres(pagina);
}

QByteArray TPdvETQEscLabel::ComandoCorCampo()
{
    // Writes the foreground, then the background, each as red, green, blue and opacity followed by
    // D. The base text, bar code, QR code, line and box fields insert this right after their
    // position.
    return "^F(C" + Num(CorFrente.R()) + "," + Num(CorFrente.G()) + "," + Num(CorFrente.B()) + "," +
           Num(CorFrente.Opacidade) + ",D," + Num(CorFundo.R()) + "," + Num(CorFundo.G()) + "," +
           Num(CorFundo.B()) + "," + Num(CorFundo.Opacidade) + ",D";
}

// Both RFID writes return nothing, so no ^RFW command is sent.
QByteArray TPdvETQEscLabel::ComandoGravaRFIDHexaDecimal(const QString &) { return {}; }
QByteArray TPdvETQEscLabel::ComandoGravaRFIDASCII(const QString &) { return {}; }

QByteArray TPdvETQEscLabel::ComandoCarregarImagem(QIODevice &aStream, QString &aNomeImagem, bool aFlipped,
                                                  const QString &aTipo)
{
    QString tipo = aTipo;
    const QString nome = AjustarNomeImagem(aNomeImagem, tipo);
    if (tipo != QLatin1String("PNG")) {
        // The ZPL II upload applies the same naming rule again; the stored name is already final.
        aNomeImagem = nome;
        return TPdvETQZplII::ComandoCarregarImagem(aStream, aNomeImagem, aFlipped, tipo);
    }
    aNomeImagem = nome;
    // The PNG check starts from the beginning of the stream. The bytes then read are sent
    // unencoded with their count, after a ^ID that removes any stored image of the same name on
    // R:.
    aStream.seek(0);
    if (!EhImagemPNG(aStream, false))
        Erro(QStringLiteral("Imagem não é PNG"));
    const QByteArray bytes = aStream.readAll();
    const QByteArray n = Ansi(nome);
    return "^IDR:" + n + "^FS" + "~DYR:" + n + ",B,P," + Num(bytes.size()) + ",0," + bytes;
}
