/*
 * Translates label requests into PPLA command strings. Setup and image storage use STX-prefixed
 * system commands, while heat, speed, copies and print are plain lines. Each field is one
 * fixed-width line in which rotation, font or bar type, multipliers, position and data follow one
 * another. Measures pass through ConverterUnidadePPLA, are zero-padded to fixed widths, and any
 * value out of range goes to Erro. The only state kept between calls is the reverse-print flag,
 * which makes a text field emit A5 or A1 only when the mode changes.
 */
#include "labels/PdvETQPpla.h"

#include "platform/PdvCharset.h"
#include "platform/PdvImage.h"
#include "platform/PdvUtil.h"

#include <QIODevice>

using namespace PdvETQ;

namespace {
// STX starts the system commands below: opening, cutter, units, code page, memory clear, feed and
// image upload.
const char STX = '\x02';
const char CR = '\r';
} // namespace

TPdvETQPpla::TPdvETQPpla(TPdvETQ *AOwner) : TPdvETQClass(AOwner)
{
    fpModeloStr = QStringLiteral("PPLA");
    fpLimiteCopias = 9999;
    // Measures default to millimetres, so a caller passing 12 means 120 in PosicaoPPLA.
    Unidade = etqMilimetros;
}

int64_t TPdvETQPpla::ConverterUnidadePPLA(int valor) const
{
    // Multiplies in 64 bits so a large int cannot overflow before the range checks. For example,
    // 12 mm gives 120 and 2 in gives 200, while dots are first converted to millimetres and then
    // multiplied by ten.
    switch (Unidade) {
    case etqMilimetros: return int64_t(valor) * 10;
    case etqPolegadas: return int64_t(valor) * 100;
    case etqDots: return int64_t(ConverterMedida(etqMilimetros, valor)) * 10;
    case etqDecimoDeMilimetros:
    default: return valor;
    }
}

QByteArray TPdvETQPpla::PosicaoPPLA(int aVertical, int aHorizontal) const
{
    const int64_t v = ConverterUnidadePPLA(aVertical);
    const int64_t h = ConverterUnidadePPLA(aHorizontal);
    // Each coordinate must fit four digits after conversion, vertical first; for example, 5 mm
    // down and 12 mm across give 00500120.
    if (v < 0 || v > 9999)
        Erro(QStringLiteral("Vertical deve ser de 0 a 9999"));
    if (h < 0 || h > 9999)
        Erro(QStringLiteral("Horizontal deve ser de 0 a 9999"));
    return Zeros(v, 4) + Zeros(h, 4);
}

// The orientation's enum value plus one.
QByteArray TPdvETQPpla::RotacaoPPLA(TPdvETQOrientacao o) const { return Num(int(o) + 1); }

QByteArray TPdvETQPpla::MultiplicadorPPLA(int m) const
{
    // 0 to 9 become the digit and 10 to 24 the letters A to O; for example, 12 gives C.
    if (m >= 0 && m <= 9)
        return QByteArray(1, char('0' + m));
    if (m >= 10 && m <= 24)
        return QByteArray(1, char('A' + m - 10));
    Erro(QStringLiteral("Informe um valor entre 0 e 24"));
}

QByteArray TPdvETQPpla::FontePPLA(const QString &aFonte) const
{
    // Only the first character counts, and an empty font means 0.
    const QChar c = aFonte.isEmpty() ? QLatin1Char('0') : aFonte.at(0);
    if (c < QLatin1Char('0') || c > QLatin1Char('9'))
        Erro(QStringLiteral("Fonte deve ser de 0 a 9"));
    return QByteArray(1, char(c.unicode()));
}

QByteArray TPdvETQPpla::SubFontePPLA(const QByteArray &fonte, int aSubFonte) const
{
    if (aSubFonte < 0 || aSubFonte > 999)
        Erro(QStringLiteral("Subfonte deve ser de 0 a 999"));
    // Only font 9 uses the three-digit subfont, so 5 gives 005; every other font gets 000, though
    // the range is checked for all of them.
    return fonte == "9" ? Zeros(aSubFonte, 3) : QByteArrayLiteral("000");
}

QByteArray TPdvETQPpla::AlturaBarrasPPLA(int aAltura) const
{
    // Converted like positions, then written as three digits: 10 mm gives 100, while 100 mm (1000)
    // is out of range.
    const int64_t a = ConverterUnidadePPLA(aAltura);
    if (a < 0 || a > 999)
        Erro(QStringLiteral("Altura Barras deve ser de 0 a 999"));
    return Zeros(a, 3);
}

QByteArray TPdvETQPpla::TamanhoPPLA(int aLargura, int aAltura) const
{
    // Sizes are not unit-converted; they are written raw as three digits each, width first.
    if (aLargura < 0 || aLargura > 999)
        Erro(QStringLiteral("Largura deve ser de 0 a 999"));
    if (aAltura < 0 || aAltura > 999)
        Erro(QStringLiteral("Altura deve ser de 0 a 999"));
    return Zeros(aLargura, 3) + Zeros(aAltura, 3);
}

QByteArray TPdvETQPpla::EspessuraPPLA(int aEspVertical, int aEspHorizontal) const
{
    if (aEspHorizontal < 0 || aEspHorizontal > 999)
        Erro(QStringLiteral("Espessura Horizontal deve ser de 0 a 999"));
    if (aEspVertical < 0 || aEspVertical > 999)
        Erro(QStringLiteral("Espessura Vertical deve ser de 0 a 999"));
    // Written horizontal first, the reverse of the parameter order.
    return Zeros(aEspHorizontal, 3) + Zeros(aEspVertical, 3);
}

QByteArray TPdvETQPpla::MultiplicadorImagemPPLA(int m) const
{
    // Zero or negative becomes 1, so 0 yields 01.
    const int v = std::max(m, 1);
    if (v > 99)
        Erro(QStringLiteral("Multiplicador Imagem deve ser de 0 a 99"));
    return Zeros(v, 2);
}

QString TPdvETQPpla::NomeImagemPPLA(const QString &nome) const
{
    // Keeps letters and digits only, at most 16, upper-cased. Printing, upload and named deletion
    // all pass names through here, so they refer to the same stored image.
    return ManterLetrasDigitos(nome).left(16).toUpper();
}

QByteArray TPdvETQPpla::TipoBarrasPPLA(const QString &aTipoBarras, TPdvETQBarraExibeCodigo aExibeCodigo) const
{
    // An empty type means a, and the lower-case letter is the no-readable-text form of the same
    // type, so F with becNAO becomes f. Non-ASCII characters keep their case and are then rejected
    // by the range check.
    QChar c = aTipoBarras.isEmpty() ? QLatin1Char('a') : aTipoBarras.at(0);
    // Only ASCII letters are in range, so the case change is taken on ASCII alone.
    if (c.unicode() < 128)
        c = aExibeCodigo == becNAO ? c.toLower() : c.toUpper();
    const bool maiuscula = c >= QLatin1Char('A') && c <= QLatin1Char('T');
    const bool minuscula = c >= QLatin1Char('a') && c <= QLatin1Char('t');
    if (!maiuscula && !minuscula)
        Erro(QStringLiteral("Tipo Cod.Barras deve ser de \"A\" a \"T\""));
    return QByteArray(1, char(c.unicode()));
}

QByteArray TPdvETQPpla::ComandoAbertura() { return QByteArray(1, STX) + 'L'; }

QByteArray TPdvETQPpla::ComandoGuilhotina() { return QByteArray(1, STX) + 'V' + (Guilhotina ? '1' : '0'); }

QByteArray TPdvETQPpla::ComandoSistemaMedida()
{
    // Inches select n; every other unit, including dots and tenths, selects m.
    return QByteArray(1, STX) + (Unidade == etqPolegadas ? 'n' : 'm');
}

QByteArray TPdvETQPpla::ComandoTemperatura()
{
    if (Temperatura < 0 || Temperatura > 20)
        Erro(QStringLiteral("Temperatura deve ser de 0 a 20"));
    // 0 sends no heat command; otherwise, for example, 8 gives H08.
    if (Temperatura == 0)
        return {};
    return "H" + Zeros(Temperatura, 2);
}

QByteArray TPdvETQPpla::ComandoPaginaDeCodigo()
{
    switch (PaginaDeCodigo) {
    case pceNone: return {};
    // Code page 437 selects set 0, and every other page except none selects set 2.
    case pce437: return QByteArray(1, STX) + "KI<0";
    default: return QByteArray(1, STX) + "KI<2";
    }
}

// The same density is sent whatever the settings.
QByteArray TPdvETQPpla::ComandoDensidade() { return QByteArrayLiteral("D11"); }

QByteArray TPdvETQPpla::ComandoVelocidade()
{
    if (Velocidade <= 0)
        return {};
    if (Velocidade > 4)
        Erro(QStringLiteral("Velocidade deve ser de 1 a 4 "));
    // 1 to 4 map to PA to PD.
    return QByteArray("P") + char('A' + Velocidade - 1);
}

QByteArray TPdvETQPpla::TratarComandoAntesDeEnviar(const QByteArray &aCmd)
{
    // Line breaks in the whole job, including the ones ComandoImprimirTexto writes, are normalised
    // to CR.
    return NormalizarQuebrasLinha(aCmd, QByteArray(1, CR));
}

QByteArray TPdvETQPpla::ComandoLimparMemoria() { return QByteArray(1, STX) + 'Q'; }

QByteArray TPdvETQPpla::ComandoCopias(int NumCopias)
{
    // The base handling runs first; then, for example, 3 copies give Q0003.
    TPdvETQClass::ComandoCopias(NumCopias);
    return "Q" + Zeros(NumCopias, 4);
}

QByteArray TPdvETQPpla::ComandoImprimir() { return QByteArrayLiteral("E"); }

QByteArray TPdvETQPpla::ComandoAvancarEtiqueta(int aAvancoEtq)
{
    if (aAvancoEtq <= 0)
        return {};
    // The feed distance goes in three digits, so 250 gives STX f250; zero or less sends nothing.
    return QByteArray(1, STX) + 'f' + Zeros(aAvancoEtq, 3);
}

QByteArray TPdvETQPpla::ComandosFinalizarEtiqueta(int NumCopias, int aAvancoEtq)
{
    // The accepted range is shifted by 220 before the base class takes it. That gives 220 to 999,
    // which fits the three digits ComandoAvancarEtiqueta writes.
    if (aAvancoEtq < 0 || aAvancoEtq > 779)
        Erro(QStringLiteral("Avanço de Etiquetas deve ser de 0 a 779"));
    return TPdvETQClass::ComandosFinalizarEtiqueta(NumCopias, aAvancoEtq + 220);
}

QByteArray TPdvETQPpla::ComandoImprimirTexto(TPdvETQOrientacao aOrientacao, const QString &aFonte,
                                             int aMultHorizontal, int aMultVertical, int aVertical,
                                             int aHorizontal, const QByteArray &aTexto, int aSubFonte,
                                             bool aImprimirReverso)
{
    if (aTexto.size() > 255)
        Erro(QStringLiteral("Tamanho máximo para o texto 255 caracteres"));
    const QByteArray fonte = FontePPLA(aFonte);
    QByteArray cmd;
    // The mode switch goes on its own line before the field, A5 for reverse and A1 for normal, and
    // only when it differs from the last text field.
    if (aImprimirReverso != fpImprimindoReverso) {
        fpImprimindoReverso = aImprimirReverso;
        cmd = aImprimirReverso ? QByteArrayLiteral("A5\r\n") : QByteArrayLiteral("A1\r\n");
    }
    // Field order: rotation, font, horizontal and vertical multipliers, subfont, position, then
    // the text.
    cmd += RotacaoPPLA(aOrientacao);
    cmd += fonte;
    cmd += MultiplicadorPPLA(aMultHorizontal);
    cmd += MultiplicadorPPLA(aMultVertical);
    cmd += SubFontePPLA(fonte, aSubFonte);
    cmd += PosicaoPPLA(aVertical, aHorizontal);
    cmd += aTexto;
    return cmd;
}

QString TPdvETQPpla::ConverterTipoBarras(TPdvTipoCodBarra TipoBarras)
{
    // STANDARD and CODE11 have no letter here and return empty, which TipoBarrasPPLA then turns
    // into a or A.
    switch (TipoBarras) {
    case barEAN13: return QStringLiteral("F");
    case barEAN8: return QStringLiteral("G");
    case barINTERLEAVED: return QStringLiteral("D");
    case barCODE128: return QStringLiteral("E");
    case barCODE39: return QStringLiteral("A");
    case barCODE93: return QStringLiteral("O");
    case barUPCA: return QStringLiteral("B");
    case barCODABAR: return QStringLiteral("I");
    case barMSI: return QStringLiteral("K");
    default: return {};
    }
}

QByteArray TPdvETQPpla::ComandoImprimirBarras(TPdvETQOrientacao aOrientacao, const QString &aTipoBarras,
                                              int aBarraLarga, int aBarraFina, int aVertical, int aHorizontal,
                                              const QByteArray &aTexto, int aAlturaBarras,
                                              TPdvETQBarraExibeCodigo aExibeCodigo)
{
    QByteArray cmd = RotacaoPPLA(aOrientacao);
    cmd += TipoBarrasPPLA(aTipoBarras, aExibeCodigo);
    cmd += MultiplicadorPPLA(aBarraLarga);
    cmd += MultiplicadorPPLA(aBarraFina);
    cmd += AlturaBarrasPPLA(aAlturaBarras);
    cmd += PosicaoPPLA(aVertical, aHorizontal);
    // Bar code data is cut to 255 bytes, whereas an over-long text field is rejected.
    cmd += aTexto.left(255);
    return cmd;
}

QByteArray TPdvETQPpla::ComandoImprimirQRCode(int aVertical, int aHorizontal, const QByteArray &aTexto,
                                              int aLarguraModulo, int aErrorLevel, int aTipo)
{
    const QByteArray modulo = MultiplicadorPPLA(aLarguraModulo);
    // The module size goes through the 0 to 24 code and is written twice; the data part then holds
    // the type number, the correction letter, A, and the text.
    QByteArray cmd = "1W1D" + modulo + modulo + "000";
    cmd += PosicaoPPLA(aVertical, aHorizontal);
    cmd += Num(aTipo) + "," + Ansi(LetraCorrecaoQRCode(aErrorLevel)) + "A," + aTexto;
    return cmd;
}

QByteArray TPdvETQPpla::ComandoImprimirLinha(int aVertical, int aHorizontal, int aLargura, int aAltura)
{
    // Lines and boxes share the 1X11000 prefix: L takes width and height, and B takes them plus
    // the two thicknesses.
    return "1X11000" + PosicaoPPLA(aVertical, aHorizontal) + "L" + TamanhoPPLA(aLargura, aAltura);
}

QByteArray TPdvETQPpla::ComandoImprimirCaixa(int aVertical, int aHorizontal, int aLargura, int aAltura,
                                             int aEspVertical, int aEspHorizontal, int)
{
    return "1X11000" + PosicaoPPLA(aVertical, aHorizontal) + "B" + TamanhoPPLA(aLargura, aAltura) +
           EspessuraPPLA(aEspVertical, aEspHorizontal);
}

QByteArray TPdvETQPpla::ComandoImprimirImagem(int aMultImagem, int aVertical, int aHorizontal,
                                              const QString &aNomeImagem)
{
    // The name is normalised as on upload, so the print refers to the stored image.
    return "1Y" + MultiplicadorImagemPPLA(aMultImagem) + "000" + PosicaoPPLA(aVertical, aHorizontal) +
           Ansi(NomeImagemPPLA(aNomeImagem));
}

QByteArray TPdvETQPpla::BMP2HEX(QIODevice &aStream, bool Inverter) const
{
    int32_t largura = 0, altura = 0;
    QByteArray raster;
    // Inverter is passed negated.
    BMPMonocromaticoParaRaster(aStream, !Inverter, largura, altura, raster);
    // Each row is width/8 bytes, and rows are written from last to first. Each line is 80, the row
    // length as two hex digits, and the row in hex, ending with CR; a 64-dot-wide image gives
    // lines starting 8008.
    const int bytesLinha = largura / 8;
    QByteArray dados;
    if (bytesLinha > 0) {
        const int linhas = int(raster.size() / bytesLinha);
        const QByteArray tamanho = QByteArray::number(bytesLinha, 16).toUpper().rightJustified(2, '0');
        for (int i = linhas - 1; i >= 0; --i)
            dados += "80" + tamanho + BytesParaHexa(raster.mid(i * bytesLinha, bytesLinha)).toLatin1() + CR;
    }
    // FFFF ends the data, also when no rows were written.
    dados += "FFFF";
    dados += CR;
    return dados;
}

QByteArray TPdvETQPpla::ComandoCarregarImagem(QIODevice &aStream, QString &aNomeImagem, bool aFlipped,
                                              const QString &aTipo)
{
    aStream.seek(0);
    // No type means BMP; otherwise the last three characters are upper-cased, so logo.pcx gives
    // PCX.
    const QString tipo = aTipo.isEmpty() ? QStringLiteral("BMP") : aTipo.right(3).toUpper();
    char formato;
    QByteArray dados;
    if (tipo == QLatin1String("PCX")) {
        if (!EhImagemPCX(aStream, true))
            Erro(QStringLiteral("Imagem não é PCX Monocromática"));
        formato = 'p';
        dados = aStream.readAll();
    } else if (tipo == QLatin1String("BMP")) {
        if (!EhImagemBMP(aStream, true))
            Erro(QStringLiteral("Imagem não é BMP Monocromática"));
        formato = 'F';
        dados = BMP2HEX(aStream, aFlipped);
    } else if (tipo == QLatin1String("IMG")) {
        formato = 'i';
        dados = aStream.readAll();
    } else if (tipo == QLatin1String("HEX")) {
        formato = 'F';
        dados = aStream.readAll();
    } else {
        Erro(QStringLiteral("Formato de Imagem deve ser: BMP, PCX, IMG ou HEX, e Monocromática"));
    }
    // Flipped uploads upper-case the format letter, so p becomes P and i becomes I, while F stays.
    if (aFlipped && formato >= 'a' && formato <= 'z')
        formato = char(formato - 'a' + 'A');
    // The normalised name is handed back to the caller.
    aNomeImagem = NomeImagemPPLA(aNomeImagem);
    // STX IA, the format letter and the name form one CR-ended line, followed by the image data.
    return QByteArray(1, STX) + "IA" + formato + Ansi(aNomeImagem) + CR + dados;
}

QString TPdvETQPpla::ComandoApagarImagem(const QString &NomeImagem)
{
    // The name * deletes every stored image with STX qA; any other name is normalised before STX
    // xAG.
    if (NomeImagem == QLatin1String("*"))
        return QString(QChar(2)) + QStringLiteral("qA");
    return QString(QChar(2)) + QStringLiteral("xAG") + NomeImagemPPLA(NomeImagem) + QChar('\r');
}
