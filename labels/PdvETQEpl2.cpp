/*
 * Writes EPL2 label commands: each override of the base returns one command text, or a block of
 * commands for images, and the base start and finish blocks and the label component join them into
 * a job. Coordinates, sizes and heights arrive in the language object's Unidade, which this
 * language starts as dots, and go through ConverterMedida to dots before they are written as
 * decimal text. An out-of-range setting raises an error at the moment its command is built, so a
 * bad setting stops the job while its start block is being made.
 */
#include "labels/PdvETQEpl2.h"

#include "platform/PdvImage.h"
#include "platform/PdvUtil.h"

#include <QIODevice>

#include <climits>

using namespace PdvETQ;

TPdvETQEpl2::TPdvETQEpl2(TPdvETQ *AOwner) : TPdvETQClass(AOwner)
{
    // Copies may go up to 65535. With Unidade in dots, measures pass through unconverted until the
    // caller changes the unit.
    fpModeloStr = QStringLiteral("EPL2");
    fpLimiteCopias = 65535;
    Unidade = etqDots;
}

QByteArray TPdvETQEpl2::EmDots(int64_t valor) const
{
    // The value is held to the int range first, so the int64 end points of a box cannot wrap
    // before conversion.
    return Num(ConverterMedida(etqDots, int(std::clamp<int64_t>(valor, INT_MIN, INT_MAX))));
}

QByteArray TPdvETQEpl2::PosicaoEPL2(int aVertical, int aHorizontal) const
{
    // The horizontal value comes first: vertical 10 and horizontal 20 give "20,10".
    return EmDots(aHorizontal) + "," + EmDots(aVertical);
}

QByteArray TPdvETQEpl2::RotacaoEPL2(TPdvETQOrientacao o) const
{
    // The rotation digits are 0 for normal, 1 for 90, 2 for 180 and 3 for 270.
    switch (o) {
    case or270: return QByteArrayLiteral("3");
    case or180: return QByteArrayLiteral("2");
    case or90: return QByteArrayLiteral("1");
    case orNormal:
    default: return QByteArrayLiteral("0");
    }
}

QByteArray TPdvETQEpl2::MultiplicadorEPL2(int m) const
{
    // Both text multipliers share this 1 to 24 check.
    if (m < 1 || m > 24)
        Erro(QStringLiteral("Multiplicador deve ser de 1 a 24"));
    return Num(m);
}

QByteArray TPdvETQEpl2::TextoEntreAspas(const QByteArray &texto)
{
    // Text that already opens with a quote is passed on unchanged.
    if (texto.startsWith('"'))
        return texto;
    QByteArray r = texto;
    // Backslashes are doubled before quotes are escaped, because the other order would double the
    // backslashes just added. Example: a"b becomes "a\"b".
    r.replace("\\", "\\\\");
    r.replace("\"", "\\\"");
    return "\"" + r + "\"";
}

// Image names keep only letters and digits, at most eight, in upper case. Loading, printing and
// deleting all pass names through here, so they reach the same name.
QString TPdvETQEpl2::NomeImagemEPL2(const QString &nome) { return ManterLetrasDigitos(nome).left(8).toUpper(); }

QByteArray TPdvETQEpl2::ComandoAbertura() { return QByteArrayLiteral("R0,0"); }

QByteArray TPdvETQEpl2::ComandoBackFeed()
{
    // bfNone adds no command to the start block.
    switch (BackFeed) {
    case bfOn: return QByteArrayLiteral("JF");
    case bfOff: return QByteArrayLiteral("JB");
    default: return {};
    }
}

QByteArray TPdvETQEpl2::ComandoGuilhotina() { return Guilhotina ? QByteArrayLiteral("OC") : QByteArrayLiteral("O"); }

QByteArray TPdvETQEpl2::ComandoTemperatura()
{
    // A Temperatura outside 0 to 15 stops the start block with an error.
    if (Temperatura < 0 || Temperatura > 15)
        Erro(QStringLiteral("Temperatura deve ser de 0 a 15"));
    return "D" + Num(Temperatura);
}

QByteArray TPdvETQEpl2::ComandoPaginaDeCodigo()
{
    // Each chosen code page writes its own I8 table letter. pceNone returns empty, and the start
    // block does not ask for it anyway.
    switch (PaginaDeCodigo) {
    case pce437: return QByteArrayLiteral("I8,0,001");
    case pce850: return QByteArrayLiteral("I8,1,001");
    case pce852: return QByteArrayLiteral("I8,2,001");
    case pce860: return QByteArrayLiteral("I8,3,001");
    case pce1250: return QByteArrayLiteral("I8,B,001");
    case pce1252: return QByteArrayLiteral("I8,A,001");
    default: return {};
    }
}

// Only ogTop writes ZT; ogNone and ogBottom both write ZB.
QByteArray TPdvETQEpl2::ComandoOrigemCoordenadas() { return Origem == ogTop ? QByteArrayLiteral("ZT") : QByteArrayLiteral("ZB"); }

QByteArray TPdvETQEpl2::ComandoVelocidade()
{
    // A negative speed, such as the default -1, leaves the speed command out.
    if (Velocidade < 0)
        return {};
    if (Velocidade > 6)
        Erro(QStringLiteral("Velocidade deve ser de 0 a 6"));
    return "S" + Num(Velocidade);
}

QByteArray TPdvETQEpl2::ComandoLimparMemoria() { return QByteArrayLiteral("N"); }

QByteArray TPdvETQEpl2::ComandoCopias(int NumCopias)
{
    // The base call only checks the count against 1 to 65535.
    TPdvETQClass::ComandoCopias(NumCopias);
    return "P" + Num(NumCopias);
}

QByteArray TPdvETQEpl2::ComandoImprimirTexto(TPdvETQOrientacao aOrientacao, const QString &aFonte,
                                             int aMultHorizontal, int aMultVertical, int aVertical, int aHorizontal,
                                             const QByteArray &aTexto, int, bool aImprimirReverso)
{
    // An empty font means 3. Font 0 passes the check but is written as 3, and font 5 upper-cases
    // the text first, so font "5" with abc writes "ABC".
    QChar fonte = aFonte.isEmpty() ? QLatin1Char('3') : aFonte.at(0);
    if (fonte < QLatin1Char('0') || fonte > QLatin1Char('5'))
        Erro(QStringLiteral("Fonte deve ser de \"0\" a \"5\""));
    const QByteArray multH = MultiplicadorEPL2(aMultHorizontal);
    const QByteArray multV = MultiplicadorEPL2(aMultVertical);
    QByteArray texto = aTexto;
    if (fonte == QLatin1Char('5'))
        texto = MaiusculasAscii(texto);
    if (fonte == QLatin1Char('0'))
        fonte = QLatin1Char('3');
    return "A" + PosicaoEPL2(aVertical, aHorizontal) + "," + RotacaoEPL2(aOrientacao) + "," +
           QByteArray(1, char(fonte.unicode())) + "," + multH + "," + multV + "," + (aImprimirReverso ? "R" : "N") +
           "," + TextoEntreAspas(texto);
}

QString TPdvETQEpl2::ConverterTipoBarras(TPdvTipoCodBarra TipoBarras)
{
    // Types without a mapping give an empty type text.
    switch (TipoBarras) {
    case barEAN13: return QStringLiteral("E30");
    case barEAN8: return QStringLiteral("E80");
    case barINTERLEAVED: return QStringLiteral("2");
    case barCODE128: return QStringLiteral("1");
    case barCODE39: return QStringLiteral("3");
    case barCODE93: return QStringLiteral("9");
    case barUPCA: return QStringLiteral("UA0");
    case barCODABAR: return QStringLiteral("K");
    case barMSI: return QStringLiteral("L");
    default: return {};
    }
}

QByteArray TPdvETQEpl2::ComandoImprimirBarras(TPdvETQOrientacao aOrientacao, const QString &aTipoBarras,
                                              int aBarraLarga, int aBarraFina, int aVertical, int aHorizontal,
                                              const QByteArray &aTexto, int aAlturaBarras,
                                              TPdvETQBarraExibeCodigo aExibeCodigo)
{
    // The narrow bar of the EAN/UPC family and of "2G" has a tighter range. The list is searched for the
    // type text, so any part of a listed code ("2", "3", "E3"...) matches as well.
    int minimo = 1, maximo = 10;
    if (!aTipoBarras.isEmpty() &&
        QStringLiteral("E80;E82;E85;E30;E32;E35;UA0;UA2;UA5;UE0;UE2;UE5;2G").contains(aTipoBarras)) {
        minimo = aTipoBarras == QLatin1String("2G") ? 3 : 2;
        maximo = 4;
    }
    // The type-specific range is checked first, so its message names the type. The general ranges
    // and the narrow-versus-wide check follow.
    if (aBarraFina < minimo || aBarraFina > maximo)
        Erro(QStringLiteral("Barra Fina para o Cod.Barras %1 deve ser de %2 a %3")
                 .arg(aTipoBarras)
                 .arg(minimo)
                 .arg(maximo));
    if (aBarraFina < 1 || aBarraFina > 10)
        Erro(QStringLiteral("Barra Fina deve ser de 1 a 10"));
    if (aBarraLarga < 2 || aBarraLarga > 30)
        Erro(QStringLiteral("Barra Larga deve ser de 2 a 30"));
    if (aBarraFina > aBarraLarga)
        Erro(QStringLiteral("Barra Fina deve ser inferior ou Igual a Barra Larga"));
    // Bar widths are written as given; only the position and the height go to dots. Only becSIM
    // writes B, so becPadrao prints no code text.
    return "B" + PosicaoEPL2(aVertical, aHorizontal) + "," + RotacaoEPL2(aOrientacao) + "," + Ansi(aTipoBarras) + "," +
           Num(aBarraFina) + "," + Num(aBarraLarga) + "," + EmDots(aAlturaBarras) + "," +
           (aExibeCodigo == becSIM ? "B" : "N") + "," + TextoEntreAspas(aTexto);
}

QByteArray TPdvETQEpl2::ComandoImprimirQRCode(int aVertical, int aHorizontal, const QByteArray &aTexto,
                                              int aLarguraModulo, int aErrorLevel, int aTipo)
{
    // The position is converted, the type and module width are written as given, and the error
    // letter comes from LetraCorrecaoQRCode.
    return "b" + PosicaoEPL2(aVertical, aHorizontal) + ",Q,m" + Num(aTipo) + ",s" + Num(aLarguraModulo) + ",e" +
           Ansi(LetraCorrecaoQRCode(aErrorLevel)) + ",iA," + TextoEntreAspas(aTexto);
}

QByteArray TPdvETQEpl2::ComandoImprimirLinha(int aVertical, int aHorizontal, int aLargura, int aAltura)
{
    return "LO" + PosicaoEPL2(aVertical, aHorizontal) + "," + EmDots(aLargura) + "," + EmDots(aAltura);
}

QByteArray TPdvETQEpl2::ComandoImprimirCaixa(int aVertical, int aHorizontal, int aLargura, int aAltura,
                                             int aEspVertical, int aEspHorizontal, int)
{
    // The thicker of the two edges is used, at least one dot, and the end corner is the start plus
    // the size. Example in dots: vertical 10, horizontal 20, 100 wide, 50 high and thickness 0
    // give X20,10,1,120,60.
    const int espessura = std::max(ConverterMedida(etqDots, std::max(aEspHorizontal, aEspVertical)), 1);
    return "X" + PosicaoEPL2(aVertical, aHorizontal) + "," + Num(espessura) + "," +
           EmDots(int64_t(aHorizontal) + aLargura) + "," + EmDots(int64_t(aVertical) + aAltura);
}

QByteArray TPdvETQEpl2::ComandoImprimirImagem(int, int aVertical, int aHorizontal, const QString &aNomeImagem)
{
    // The name is normalised the same way as when it was loaded.
    return "GG" + PosicaoEPL2(aVertical, aHorizontal) + ",\"" + Ansi(NomeImagemEPL2(aNomeImagem)) + "\"";
}

QByteArray TPdvETQEpl2::ComandoCarregarImagem(QIODevice &aStream, QString &aNomeImagem, bool, const QString &aTipo)
{
    // An empty type means PCX. Otherwise the last three characters count, so ".pcx" is accepted as
    // PCX.
    const QString tipo = aTipo.isEmpty() ? QStringLiteral("PCX") : aTipo.right(3).toUpper();
    // The stream is rewound before the check and again before reading, because the check reads
    // from it.
    aStream.seek(0);
    if (tipo != QLatin1String("PCX") || !EhImagemPCX(aStream, true))
        Erro(QStringLiteral("Imagem não é PCX Monocromática"));
    aStream.seek(0);
    const QByteArray bytes = aStream.readAll();
    // The caller's name is replaced by its stored form, so later prints and deletes can use it.
    aNomeImagem = NomeImagemEPL2(aNomeImagem);
    const QByteArray apagar = "GK\"" + Ansi(aNomeImagem) + "\"\n";
    // The block is the GK delete for the name, written twice, then GM with the name and byte
    // count, a LF, and the raw file bytes.
    return apagar + apagar + "GM\"" + Ansi(aNomeImagem) + "\"" + Num(bytes.size()) + "\n" + bytes;
}

QString TPdvETQEpl2::ComandoApagarImagem(const QString &NomeImagem)
{
    // An asterisk is sent as it is, without name normalisation.
    if (NomeImagem == QLatin1String("*"))
        return QStringLiteral("GK\"*\"\n");
    const QString apagar = QStringLiteral("GK\"") + NomeImagemEPL2(NomeImagem) + QStringLiteral("\"\n");
    return apagar + apagar;
}
