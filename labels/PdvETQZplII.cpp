/*
 * Builds ZPL II command strings for label jobs. Setup overrides return single ^ or ~ commands, and
 * each field is assembled from small virtual pieces in a fixed order. That order is position
 * (^FO), colour, the field's own command, and data escaped by ComandoDadosCampo. Subclasses such
 * as TPdvETQEscLabel change the dialect by overriding those pieces, for example ComandoCorCampo,
 * which is empty here. Stored images live on the device chosen by Dispositivo, and
 * AjustarNomeImagem gives upload, print and delete the same short name with a three-letter type.
 */
#include "labels/PdvETQZplII.h"

#include "labels/PdvETQ.h"
#include "platform/PdvCharset.h"
#include "platform/PdvDigest.h"
#include "platform/PdvImage.h"
#include "platform/PdvUtil.h"

#include <QIODevice>

using namespace PdvETQ;

TPdvETQZplII::TPdvETQZplII(TPdvETQ *AOwner) : TPdvETQClass(AOwner)
{
    fpModeloStr = QStringLiteral("ZPLII");
    fpLimiteCopias = 999;
}

// Memory clearing on selects R:, otherwise E:. Every image command uses this, so changing
// LimparMemoria between an upload and its print points them at different devices.
QByteArray TPdvETQZplII::Dispositivo() const { return LimparMemoria ? QByteArrayLiteral("R:") : QByteArrayLiteral("E:"); }

QByteArray TPdvETQZplII::LetraOrientacao(TPdvETQOrientacao o) const
{
    switch (o) {
    case or270: return QByteArrayLiteral("B");
    case or180: return QByteArrayLiteral("I");
    case or90: return QByteArrayLiteral("R");
    case orNormal:
    default: return QByteArrayLiteral("N");
    }
}

// Virtual so dialects can remap single pages; pages not listed return empty, which makes
// ComandoPaginaDeCodigo send no ^CI.
QByteArray TPdvETQZplII::NumeroConjuntoCaracteres(TPdvETQPaginaCodigo pagina)
{
    switch (pagina) {
    case pce437: return QByteArrayLiteral("0");
    case pce850:
    case pce852:
    case pce860: return QByteArrayLiteral("13");
    case pce1250:
    case pce1252: return QByteArrayLiteral("27");
    default: return {};
    }
}

QByteArray TPdvETQZplII::ComandoModuloBarras(int aBarraFina, int, int aAlturaBarras)
{
    // The wide bar is ignored and the height is written unconverted; for example, fine bar 2 and
    // height 50 give ^BY2,,50.
    return "^BY" + Num(aBarraFina) + ",," + Num(aAlturaBarras);
}

QByteArray TPdvETQZplII::ComandoPosicaoCampo(int aVertical, int aHorizontal)
{
    // The range is checked on the raw values before conversion. Output is horizontal then
    // vertical, so vertical 10 and horizontal 20 in dots give ^FO20,10.
    if (aVertical < 0 || aVertical > 32000)
        Erro(QStringLiteral("Vertical deve estar entre 0 e 32000"));
    if (aHorizontal < 0 || aHorizontal > 32000)
        Erro(QStringLiteral("Horizontal deve estar entre 0 e 32000"));
    return "^FO" + Num(ConverterMedida(etqDots, aHorizontal)) + "," + Num(ConverterMedida(etqDots, aVertical));
}

QByteArray TPdvETQZplII::ComandoInverterCampo(bool aImprimirReverso)
{
    return aImprimirReverso ? QByteArrayLiteral("^FR") : QByteArray();
}

QByteArray TPdvETQZplII::ComandoFonteCampo(const QString &aFonte, int aMultVertical, int aMultHorizontal,
                                           TPdvETQOrientacao aOrientacao)
{
    // Only the upper bound is checked, and multipliers below 1 are raised to 1. An empty font
    // means A; for example, font 0, normal, vertical 30 and horizontal 20 give ^A0N,30,20.
    if (aMultVertical > 32000)
        Erro(QStringLiteral("Multiplicador Vertical deve estar entre 10 e 32000"));
    if (aMultHorizontal > 32000)
        Erro(QStringLiteral("Multiplicador Horizontal deve estar entre 10 e 32000"));
    const QChar fonte = aFonte.isEmpty() ? QLatin1Char('A') : aFonte.at(0);
    const bool digito = fonte >= QLatin1Char('0') && fonte <= QLatin1Char('9');
    const bool letra = fonte >= QLatin1Char('A') && fonte <= QLatin1Char('Z');
    if (!digito && !letra)
        Erro(QStringLiteral("Fonte deve \"0\" a \"9\" e \"A\" a \"Z\""));
    return "^A" + QByteArray(1, char(fonte.unicode())) + LetraOrientacao(aOrientacao) + "," +
           Num(std::max(aMultVertical, 1)) + "," + Num(std::max(aMultHorizontal, 1));
}

// Empty in plain ZPL II; every field calls it so a dialect can add colour.
QByteArray TPdvETQZplII::ComandoCorCampo() { return {}; }

QByteArray TPdvETQZplII::ComandoCodigoBarrasCampo(const QString &aTipoBarras, TPdvETQOrientacao aOrientacao,
                                                  int aAlturaBarras, TPdvETQBarraExibeCodigo aExibeCodigo)
{
    // Only the first character is checked, but the whole type string is written; an empty type
    // fails the check.
    const QChar c = aTipoBarras.isEmpty() ? QLatin1Char(' ') : aTipoBarras.at(0);
    const bool ok = (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'));
    if (!ok)
        Erro(QStringLiteral("Tipo Cod.Barras deve estar \"0\" a \"9\" ou \"A\" a \"Z\""));
    // The height goes in dots here, and the show-code choice becomes Y or N, followed by a fixed
    // N.
    return "^B" + Ansi(aTipoBarras) + LetraOrientacao(aOrientacao) + "," + Num(ConverterMedida(etqDots, aAlturaBarras)) +
           "," + (aExibeCodigo == becSIM ? "Y" : "N") + ",N";
}

QByteArray TPdvETQZplII::ComandoCaixaGrafica(int aAltura, int aLargura, int aEspessura, int aArredondamento)
{
    // Width, height and thickness go in dots, with the thickness at least 1 dot. Rounding is
    // clamped to 0 to 8, so 12 gives 8, and the field is closed with ^FS.
    return "^GB" + Num(ConverterMedida(etqDots, aLargura)) + "," + Num(ConverterMedida(etqDots, aAltura)) + "," +
           Num(std::max(ConverterMedida(etqDots, aEspessura), 1)) + ",B," +
           Num(std::clamp(aArredondamento, 0, 8)) + "^FS";
}

QByteArray TPdvETQZplII::CRC16ImagemHexa(const QByteArray &dados)
{
    // Four upper-case hex digits, zero-padded; for example, 0x1A gives 001A.
    return QByteArray::number(CRC16MSB(dados), 16).toUpper().rightJustified(4, '0');
}

QByteArray TPdvETQZplII::ComandoDadosCampo(const QByteArray &aTexto) const
{
    QByteArray r = aTexto;
    // The backslash is escaped first so the escapes added next are not escaped again.
    r.replace("\\", "\\x5C");
    r.replace("^", "\\x5E");
    r.replace("~", "\\x7E");
    r = EscaparBytesHexa(r);
    r.replace("\\x", "\\");
    QByteArray cmd;
    if (r != aTexto)
        cmd = "^FH\\";
    return cmd + "^FD" + r + "^FS";
}

QByteArray TPdvETQZplII::ComandoAbertura() { return QByteArrayLiteral("^XA"); }

QByteArray TPdvETQZplII::ComandoBackFeed()
{
    // Only on and off send a command; any other setting sends nothing.
    switch (BackFeed) {
    case bfOn: return QByteArrayLiteral("~JSA");
    case bfOff: return QByteArrayLiteral("~JSO");
    default: return {};
    }
}

// Cutter mode C when the guillotine is on, otherwise tear-off T.
QByteArray TPdvETQZplII::ComandoGuilhotina() { return Guilhotina ? QByteArrayLiteral("^MMC") : QByteArrayLiteral("^MMT"); }
// Positions are always converted to dots, so no unit command is sent.
QByteArray TPdvETQZplII::ComandoSistemaMedida() { return {}; }

QByteArray TPdvETQZplII::ComandoTemperatura()
{
    // Unlike PPLA, 0 is still sent as ~SD00; for example, 15 gives ~SD15.
    if (Temperatura < 0 || Temperatura > 30)
        Erro(QStringLiteral("Temperatura deve ser de 0 a 30"));
    return "~SD" + Zeros(Temperatura, 2);
}

QByteArray TPdvETQZplII::ComandoPaginaDeCodigo()
{
    const QByteArray n = NumeroConjuntoCaracteres(PaginaDeCodigo);
    return n.isEmpty() ? QByteArray() : "^CI" + n;
}

QByteArray TPdvETQZplII::ComandoDensidade() { return {}; }

QByteArray TPdvETQZplII::ComandoOrigemCoordenadas()
{
    // A bottom origin sends ^POI, and every other origin ^PON.
    return Origem == ogBottom ? QByteArrayLiteral("^POI") : QByteArrayLiteral("^PON");
}

QByteArray TPdvETQZplII::ComandoVelocidade()
{
    // Zero or negative sends nothing, and 1 is raised to 2, giving ^PR2.
    if (Velocidade <= 0)
        return {};
    if (Velocidade > 12)
        Erro(QStringLiteral("Velocidade deve ser de 2 a 12 "));
    return "^PR" + Num(std::max(Velocidade, 2));
}

QByteArray TPdvETQZplII::TratarComandoAntesDeEnviar(const QByteArray &aCmd)
{
    // Every line break in the job is normalised to CR LF.
    return NormalizarQuebrasLinha(aCmd, QByteArrayLiteral("\r\n"));
}

QByteArray TPdvETQZplII::ComandoLimparMemoria() { return QByteArrayLiteral("^MCY"); }

QByteArray TPdvETQZplII::ComandoCopias(int NumCopias)
{
    TPdvETQClass::ComandoCopias(NumCopias);
    // The base handling runs first, and the count is then written unpadded.
    return "^PQ" + Num(NumCopias);
}

QByteArray TPdvETQZplII::ComandoImprimir() { return QByteArrayLiteral("^XZ"); }

QByteArray TPdvETQZplII::ComandoAvancarEtiqueta(int aAvancoEtq)
{
    // Any positive advance sends ^PH; the amount itself is not encoded.
    return aAvancoEtq > 0 ? QByteArrayLiteral("^PH") : QByteArray();
}

QByteArray TPdvETQZplII::ComandoImprimirTexto(TPdvETQOrientacao aOrientacao, const QString &aFonte,
                                              int aMultHorizontal, int aMultVertical, int aVertical,
                                              int aHorizontal, const QByteArray &aTexto, int, bool aImprimirReverso)
{
    // The subfont is ignored, and the pieces follow the order position, font, reverse, colour,
    // data.
    if (aTexto.size() > 255)
        Erro(QStringLiteral("Tamanho máximo para o texto 255 caracteres"));
    QByteArray cmd = ComandoPosicaoCampo(aVertical, aHorizontal);
    cmd += ComandoFonteCampo(aFonte, aMultVertical, aMultHorizontal, aOrientacao);
    cmd += ComandoInverterCampo(aImprimirReverso);
    cmd += ComandoCorCampo();
    cmd += ComandoDadosCampo(aTexto);
    return cmd;
}

QString TPdvETQZplII::ConverterTipoBarras(TPdvTipoCodBarra TipoBarras)
{
    // There is no default case: unlisted types fall through to an empty result, which
    // ComandoCodigoBarrasCampo rejects.
    switch (TipoBarras) {
    case barEAN13: return QStringLiteral("E");
    case barEAN8: return QStringLiteral("8");
    case barSTANDARD: return QStringLiteral("J");
    case barINTERLEAVED: return QStringLiteral("2");
    case barCODE128: return QStringLiteral("C");
    case barCODE39: return QStringLiteral("3");
    case barCODE93: return QStringLiteral("A");
    case barUPCA: return QStringLiteral("U");
    case barCODABAR: return QStringLiteral("K");
    case barMSI: return QStringLiteral("M");
    case barCODE11: return QStringLiteral("1");
    }
    return {};
}

QByteArray TPdvETQZplII::ComandoImprimirBarras(TPdvETQOrientacao aOrientacao, const QString &aTipoBarras,
                                               int aBarraLarga, int aBarraFina, int aVertical, int aHorizontal,
                                               const QByteArray &aTexto, int aAlturaBarras,
                                               TPdvETQBarraExibeCodigo aExibeCodigo)
{
    QByteArray cmd = ComandoPosicaoCampo(aVertical, aHorizontal);
    cmd += ComandoCorCampo();
    // The wide bar is passed but ComandoModuloBarras does not use it; the height is converted to
    // dots only in the ^B command, not in ^BY.
    cmd += ComandoModuloBarras(aBarraFina, aBarraLarga, aAlturaBarras);
    cmd += ComandoCodigoBarrasCampo(aTipoBarras, aOrientacao, aAlturaBarras, aExibeCodigo);
    cmd += ComandoDadosCampo(aTexto);
    return cmd;
}

QByteArray TPdvETQZplII::ComandoImprimirQRCode(int aVertical, int aHorizontal, const QByteArray &aTexto,
                                               int aLarguraModulo, int aErrorLevel, int aTipo)
{
    QByteArray cmd = ComandoPosicaoCampo(aVertical, aHorizontal);
    cmd += ComandoCorCampo();
    // ^BQN carries the model and module size, and the correction letter and A, are escaped
    // together with the text as one data field.
    cmd += "^BQN," + Num(aTipo) + "," + Num(aLarguraModulo) + ",";
    cmd += ComandoDadosCampo(Ansi(LetraCorrecaoQRCode(aErrorLevel)) + "A," + aTexto);
    return cmd;
}

QByteArray TPdvETQZplII::ComandoImprimirLinha(int aVertical, int aHorizontal, int aLargura, int aAltura)
{
    QByteArray cmd = ComandoPosicaoCampo(aVertical, aHorizontal);
    cmd += ComandoCorCampo();
    // The thinner dimension becomes the border, so a 100 by 3 line is a box whose 3-dot border
    // fills it.
    cmd += ComandoCaixaGrafica(aAltura, aLargura, std::min(aAltura, aLargura), 0);
    return cmd;
}

QByteArray TPdvETQZplII::ComandoImprimirCaixa(int aVertical, int aHorizontal, int aLargura, int aAltura,
                                              int aEspVertical, int aEspHorizontal, int aCanto)
{
    QByteArray cmd = ComandoPosicaoCampo(aVertical, aHorizontal);
    cmd += ComandoCorCampo();
    // The border is the larger of the two thicknesses.
    cmd += ComandoCaixaGrafica(aAltura, aLargura, std::max(aEspVertical, aEspHorizontal), aCanto);
    cmd += "^FS";
    return cmd;
}

QByteArray TPdvETQZplII::ComandoImprimirImagem(int aMultImagem, int aVertical, int aHorizontal,
                                               const QString &aNomeImagem)
{
    // 0 and below become 1, and the same factor goes to both axes.
    const int mult = std::max(aMultImagem, 1);
    if (mult > 10)
        Erro(QStringLiteral("Multiplicador Imagem deve ser de 1 a 10"));
    QString tipo;
    // An empty type lets AjustarNomeImagem pick GRF when the name has no extension, matching the
    // name the upload stored.
    const QString nome = AjustarNomeImagem(aNomeImagem, tipo);
    return ComandoPosicaoCampo(aVertical, aHorizontal) + "^XG" + Dispositivo() + Ansi(nome) + "," + Num(mult) + "," +
           Num(mult) + "^FS";
}

QString TPdvETQZplII::AjustarNomeImagem(const QString &nome, QString &tipo)
{
    // tipo is read and written: an extension of up to three characters after the last dot
    // overrides it, and without a dot an empty tipo becomes GRF. BMP is renamed GRF because BMPs
    // are stored converted; for example, logotipo1.bmp gives LOGOTIPO.GRF.
    QString base = nome;
    const int ponto = nome.lastIndexOf(QLatin1Char('.'));
    if (ponto >= 0) {
        tipo = nome.mid(ponto + 1, 3).toUpper();
        base = nome.left(ponto);
    } else if (tipo.isEmpty()) {
        tipo = QStringLiteral("GRF");
    }
    if (tipo == QLatin1String("BMP"))
        tipo = QStringLiteral("GRF");
    return ManterLetrasDigitos(base).left(8).toUpper() + QLatin1Char('.') + tipo;
}

QByteArray TPdvETQZplII::ComandoBMP2GRF(QIODevice &aStream, const QString &aNomeImagem, bool Inverter)
{
    int32_t largura = 0, altura = 0;
    QByteArray raster;
    // ~DG takes the total bytes and the bytes per row, then the raster in hex; a 64 by 32 image
    // gives 256 and 8.
    BMPMonocromaticoParaRaster(aStream, Inverter, largura, altura, raster);
    return "~DG" + Dispositivo() + Ansi(aNomeImagem) + "," + Num(raster.size()) + "," + Num(largura / 8) + "," +
           BytesParaHexa(raster).toLatin1();
}

QByteArray TPdvETQZplII::ComandoCarregarImagem(QIODevice &aStream, QString &aNomeImagem, bool,
                                               const QString &aTipo)
{
    QString tipo = aTipo;
    aNomeImagem = AjustarNomeImagem(aNomeImagem, tipo);
    // After AjustarNomeImagem a BMP name reads GRF, so BMP files take the GRF branch below.
    if (tipo.isEmpty() || !QStringLiteral("PCX,BMP,GRF,PNG").contains(tipo))
        Erro(QStringLiteral("Formato de Imagem deve ser: PNG, BMP, GRF ou PCX e Monocromática"));
    aStream.seek(0);
    // The check starts from the beginning of the stream.
    VerificarImagemMonocromatica(aStream, tipo);

    const QByteArray nome = Ansi(aNomeImagem);
    QByteArray upload;
    if (tipo == QLatin1String("GRF")) {
        // Converted with inversion always on; the flipped flag is not used here.
        upload = ComandoBMP2GRF(aStream, aNomeImagem, true);
    } else {
        const QByteArray bytes = aStream.readAll();
        QByteArray dados, formato, extensao;
        qint64 tamanho;
        if (tipo == QLatin1String("PNG")) {
            // PNG is sent in the :B64: form, with a CRC16 computed over the base64 text.
            const QByteArray b64 = Base64Padrao(bytes);
            dados = ":B64:" + b64 + ":" + CRC16ImagemHexa(b64);
            formato = "P";
            extensao = "P";
            tamanho = bytes.size() + 6;
        } else {
            // PCX bytes go unencoded with their own count.
            dados = bytes;
            formato = "B";
            extensao = "X";
            tamanho = bytes.size();
        }
        upload = "~DY" + Dispositivo() + nome + "," + formato + "," + extensao + "," + Num(tamanho) + ",0," + dados;
    }
    // A ^ID for the same name comes first, so a new upload replaces any stored image.
    return "^ID" + Dispositivo() + nome + "^FS" + upload;
}

QString TPdvETQZplII::ComandoApagarImagem(const QString &NomeImagem)
{
    QString cmd;
    if (NomeImagem == QLatin1String("*")) {
        // The name * deletes every file on the device.
        cmd = QStringLiteral("^ID") + QString::fromLatin1(Dispositivo()) + QStringLiteral("*.*^FS");
    } else {
        QString tipo;
        cmd = QStringLiteral("^ID") + QString::fromLatin1(Dispositivo()) + AjustarNomeImagem(NomeImagem, tipo) +
              QStringLiteral("^FS");
    }
    // Outside a started label, the delete is wrapped in ^XA and ^XZ to form a job of its own.
    if (!Owner()->EtqInicializada())
        cmd = QString::fromLatin1(ComandoAbertura()) + cmd + QString::fromLatin1(ComandoImprimir());
    return cmd;
}

QByteArray TPdvETQZplII::ComandoGravaRFIDHexaDecimal(const QString &aValue)
{
    // The value is inserted as is, without the ^FH escaping used for field data; H writes hex and
    // A writes ASCII.
    return "^RFW,H^FD" + Ansi(aValue) + "^FS";
}

QByteArray TPdvETQZplII::ComandoGravaRFIDASCII(const QString &aValue)
{
    return "^RFW,A^FD" + Ansi(aValue) + "^FS";
}
