// ZPL II and EscLabel streams compared byte for byte with streams written from the command tables, and
// rendered by a real ZPL renderer whose barcodes are decoded back to the placed text.
#include "EtqTeste.h"
#include "support/ImagensTeste.h"
#include "support/ZplRender.h"

#include "labels/PdvETQEscLabel.h"
#include "labels/PdvETQZplII.h"
#include "platform/PdvDigest.h"

#include <QBuffer>

namespace {

struct Zpl : EtqArquivo {
    explicit Zpl(TPdvETQModelo m = etqZPLII) : EtqArquivo(m)
    {
        // Each of these settings shows up in kZplGolden: bfOn gives the leading ~JSA, temperature
        // 15 gives ~SD15, and an advance of 600 adds ^PH after ^XZ. LimparMemoria true sends
        // uploads to R: rather than E: (see ImageUploadsAndDeletes).
        etq->setBackFeed(bfOn);
        etq->setLimparMemoria(true);
        etq->setTemperatura(15);
        etq->setAvanco(600);
    }
    // The cast assumes the engine behind etq is a TPdvETQZplII. The EscLabel tests below also go
    // through it, so both models share this class.
    TPdvETQZplII &L() { return static_cast<TPdvETQZplII &>(etq->ETQ()); }
    // Reads the most recent queued command, without the CRLF that framing adds. A test can then
    // check one call's output without printing the label.
    QByteArray Ultimo() const { return etq->ListaCmd().Items(etq->ListaCmd().Count() - 1); }
};

// One call of each kind, so a single stream covers text, barcodes, QR, line, box, image, escaped
// text and Code 128. The arguments go vertical first, then horizontal, while ^FO writes horizontal
// first: vertical 100 and horizontal 50 become ^FO40,80.
void RepresentativeLabel(TPdvETQ &e)
{
    e.ImprimirTexto(orNormal, QStringLiteral("0"), 30, 30, 100, 50, QStringLiteral("ABC"));
    e.ImprimirBarras(orNormal, barEAN13, 3, 2, 250, 125, QStringLiteral("789654321012"), 100, becSIM);
    e.ImprimirQRCode(500, 125, QStringLiteral("VELNORI-7"), 4, 0, 2);
    e.ImprimirLinha(750, 125, 500, 3);
    e.ImprimirCaixa(875, 125, 500, 250, 2, 5, 9);
    e.ImprimirImagem(2, 1125, 125, QStringLiteral("logo.bmp"));
    e.ImprimirTexto(orNormal, QStringLiteral("A"), 2, 3, 1000, 625, QStringLiteral("a^b\\ç"), 0, true);
    e.ImprimirBarras(orNormal, barCODE128, 2, 2, 1250, 125, QStringLiteral("VEL-128"), 100, becNAO);
    e.Imprimir(1, 0);
}

const QByteArray kZplGolden = "~JSA\r\n^XA\r\n^MMT\r\n^MCY\r\n~SD15\r\n^PON\r\n"
                              "^FO40,80^A0N,30,30^FDABC^FS\r\n"
                              "^FO100,200^BY2,,100^BEN,80,Y,N^FD789654321012^FS\r\n"
                              "^FO100,400^BQN,2,4,^FDLA,VELNORI-7^FS\r\n"
                              "^FO100,599^GB400,2,2,B,0^FS\r\n"
                              "^FO100,699^GB400,200,4,B,8^FS^FS\r\n"
                              "^FO100,899^XGR:LOGO.GRF,2,2^FS\r\n"
                              "^FO500,799^AAN,3,2^FR^FH\\^FDa\\5Eb\\5Cc^FS\r\n"
                              "^FO100,999^BY2,,100^BCN,80,N,N^FDVEL-128^FS\r\n"
                              "^PQ1\r\n^XZ\r\n^PH\r\n^MCY\r\n";

TEST(PdvETQZplII, RepresentativeLabelIsByteExact)
{
    Zpl z;
    RepresentativeLabel(*z.etq);
    // Enviado returns only what was sent since the previous call, so one comparison covers the
    // whole stream.
    EXPECT_BYTES(kZplGolden, z.Enviado());
}

TEST(PdvETQZplII, RepresentativeLabelRendersAndItsCodesDecode)
{
    // A non-empty text is the reason the renderer can't run, so the test skips rather than fails.
    const QString falta = ZplRenderIndisponivel();
    if (!falta.isEmpty())
        GTEST_SKIP() << falta.toStdString();
    Zpl z;
    RepresentativeLabel(*z.etq);
    QTemporaryDir dir;
    QString erro;
    // The renderer writes one PNG per label; this stream holds a single label.
    const QStringList pngs = RenderizarZpl(z.Enviado(), dir, erro);
    ASSERT_EQ(pngs.size(), 1) << erro.toStdString();
    const QStringList achados = DecodificarBarras(pngs.first());
    // The EAN-13 reads back with a check digit the code never placed. Odd positions
    // 7+9+5+3+1+1=26, even positions (8+6+4+2+0+2)×3=66, total 92, check digit 8.
    EXPECT_TRUE(achados.contains(QStringLiteral("EAN-13:7896543210128"))) << achados.join(' ').toStdString();
    EXPECT_TRUE(achados.contains(QStringLiteral("CODE-128:VEL-128"))) << achados.join(' ').toStdString();
    EXPECT_TRUE(achados.contains(QStringLiteral("QR-Code:VELNORI-7"))) << achados.join(' ').toStdString();
}

TEST(PdvETQZplII, EveryDecodableBarcodeTypeRendersBackToItsText)
{
    const QString falta = ZplRenderIndisponivel();
    if (!falta.isEmpty())
        GTEST_SKIP() << falta.toStdString();
    // One label per type, so each picture holds one symbol. The renderer draws no symbol for EAN-8 (^B8),
    // UPC-A (^BU) or Code 93 (^BA) (it prints their text instead), so those rest on the golden streams.
    const struct {
        TPdvTipoCodBarra tipo;
        const char *texto;
        const char *lido;
    } casos[] = {
        {barEAN13, "789654321012", "EAN-13:7896543210128"},
        {barCODE128, "Velnori 128", "CODE-128:Velnori 128"},
        {barCODE39, "VEL-39", "CODE-39:VEL-39"},
        {barINTERLEAVED, "123456", "I2/5:123456"},
    };
    Zpl z;
    // With no backfeed, no ~JS command is written before the labels.
    z.etq->setBackFeed(bfNone);
    for (const auto &c : casos) {
        // Each IniciarEtiqueta/FinalizarEtiqueta pair makes its own ^XA…^XZ label, and Imprimir
        // then sends them all in one stream.
        z.etq->IniciarEtiqueta();
        z.etq->ImprimirBarras(orNormal, c.tipo, 3, 3, 100, 100, QString::fromLatin1(c.texto), 150, becNAO);
        z.etq->FinalizarEtiqueta(1, 0);
    }
    z.etq->Imprimir(1, 0);
    QTemporaryDir dir;
    QString erro;
    const QStringList pngs = RenderizarZpl(z.Enviado(), dir, erro);
    // Pictures come back one per label in stream order, so pngs[i] belongs to casos[i].
    ASSERT_EQ(pngs.size(), int(std::size(casos))) << erro.toStdString();
    for (int i = 0; i < pngs.size(); ++i) {
        const QStringList achados = DecodificarBarras(pngs[i]);
        EXPECT_TRUE(achados.contains(QString::fromLatin1(casos[i].lido)))
            << casos[i].lido << " decoded as: " << achados.join(' ').toStdString();
    }
}

TEST(PdvETQZplII, FieldRulesAndEscapes)
{
    Zpl z;
    auto &e = *z.etq;
    // An empty font becomes A and zero multipliers become 1.
    e.ImprimirTexto(orNormal, QString(), 0, 0, 0, 0, QStringLiteral("x"));
    EXPECT_EQ(z.Ultimo(), "^FO0,0^AAN,1,1^FDx^FS");
    e.ImprimirTexto(or90, QStringLiteral("0"), 5, 0, 0, 0, QStringLiteral("x"));
    EXPECT_EQ(z.Ultimo(), "^FO0,0^A0R,1,5^FDx^FS"); // multiplier 5 is written as 5
    e.ImprimirTexto(or270, QStringLiteral("Z"), 1, 1, 0, 0, QStringLiteral("~"));
    // Under ^FH, "~" is written as the escape \7E.
    EXPECT_EQ(z.Ultimo(), "^FO0,0^AZB,1,1^FH\\^FD\\7E^FS");
    e.setPaginaDeCodigo(pce1252);
    e.ImprimirTexto(or180, QStringLiteral("Z"), 1, 1, 0, 0, QStringLiteral("ç"));
    EXPECT_EQ(z.Ultimo(), "^FO0,0^AZI,1,1^FH\\^FD\\E7^FS"); // byte 231
    e.setPaginaDeCodigo(pceNone);
    // Two-letter type texts pass on their first letter and are written whole.
    e.ImprimirBarras(orNormal, QStringLiteral("EX"), 3, 2, 0, 0, QStringLiteral("1"), 10);
    // Height 10 comes out as 8, by the same 0.8 scaling as positions.
    EXPECT_EQ(z.Ultimo(), "^FO0,0^BY2,,10^BEXN,8,N,N^FD1^FS");
    e.ComandoGravaRFIDHexaDecimal(QStringLiteral("A1B2"));
    // Hex data gets mode H and ASCII data mode A, both as write commands with no field origin.
    EXPECT_EQ(z.Ultimo(), "^RFW,H^FDA1B2^FS");
    e.ComandoGravaRFIDASCII(QStringLiteral("abc"));
    EXPECT_EQ(z.Ultimo(), "^RFW,A^FDabc^FS");

    const struct {
        const char *nome;
        std::function<void(TPdvETQ &)> chamada;
        const char *mensagem;
    } casos[] = {
        {"vertical 32001", [](TPdvETQ &x) { x.ImprimirTexto(orNormal, 1, 1, 1, 32001, 0, "x"); }, "Vertical deve estar entre 0 e 32000"},
        {"horizontal -1", [](TPdvETQ &x) { x.ImprimirTexto(orNormal, 1, 1, 1, 0, -1, "x"); }, "Horizontal deve estar entre 0 e 32000"},
        {"font a", [](TPdvETQ &x) { x.ImprimirTexto(orNormal, QStringLiteral("a"), 1, 1, 0, 0, "x"); }, "Fonte deve \"0\" a \"9\" e \"A\" a \"Z\""},
        {"vertical multiplier first", [](TPdvETQ &x) { x.ImprimirTexto(orNormal, QStringLiteral("a"), 32001, 32001, 0, 0, "x"); }, "Multiplicador Vertical deve estar entre 10 e 32000"},
        {"horizontal multiplier", [](TPdvETQ &x) { x.ImprimirTexto(orNormal, QStringLiteral("a"), 32001, 1, 0, 0, "x"); }, "Multiplicador Horizontal deve estar entre 10 e 32000"},
        {"text 256", [](TPdvETQ &x) { x.ImprimirTexto(orNormal, 1, 1, 1, 99999, 0, QString(256, 'x')); }, "Tamanho máximo para o texto 255 caracteres"},
        {"barcode type -", [](TPdvETQ &x) { x.ImprimirBarras(orNormal, QStringLiteral("-E"), 2, 2, 0, 0, "1", 10); }, "Tipo Cod.Barras deve estar \"0\" a \"9\" ou \"A\" a \"Z\""},
        {"image multiplier", [](TPdvETQ &x) { x.ImprimirImagem(11, 0, 0, "x"); }, "Multiplicador Imagem deve ser de 1 a 10"},
    };
    // Each rejected call must raise its message and leave the queue unchanged, so a failed field
    // never leaves a partial command behind.
    for (const auto &c : casos) {
        const int antes = e.ListaCmd().Count();
        EXPECT_EQ(MensagemDe([&] { c.chamada(e); }), QString::fromUtf8(c.mensagem)) << c.nome;
        EXPECT_EQ(e.ListaCmd().Count(), antes) << c.nome;
    }
}

TEST(PdvETQZplII, SettingsCommands)
{
    Zpl z;
    auto &l = z.L();
    l.Velocidade = 1;
    // A speed below the minimum is raised to 2 rather than refused.
    EXPECT_EQ(l.ComandoVelocidade(), "^PR2");
    l.Velocidade = 13;
    EXPECT_EQ(MensagemDe([&] { l.ComandoVelocidade(); }), QStringLiteral("Velocidade deve ser de 2 a 12 "));
    l.Temperatura = 0;
    // Temperature is written with two digits: 0 becomes 00.
    EXPECT_EQ(l.ComandoTemperatura(), "~SD00");
    l.Temperatura = 31;
    EXPECT_EQ(MensagemDe([&] { l.ComandoTemperatura(); }), QStringLiteral("Temperatura deve ser de 0 a 30"));
    EXPECT_EQ(l.ComandoCopias(999), "^PQ999");
    EXPECT_EQ(MensagemDe([&] { l.ComandoCopias(1000); }), QStringLiteral("NumCopias deve ser de 1 a 999"));
    l.Origem = ogBottom;
    EXPECT_EQ(l.ComandoOrigemCoordenadas(), "^POI");
    l.BackFeed = bfOff;
    EXPECT_EQ(l.ComandoBackFeed(), "~JSO");
    const struct {
        TPdvETQPaginaCodigo p;
        const char *ci;
    } paginas[] = {{pce437, "^CI0"}, {pce850, "^CI13"}, {pce852, "^CI13"}, {pce860, "^CI13"}, {pce1250, "^CI27"}, {pce1252, "^CI27"}};
    for (const auto &p : paginas) {
        l.PaginaDeCodigo = p.p;
        EXPECT_EQ(l.ComandoPaginaDeCodigo(), p.ci);
    }
}

TEST(PdvETQZplII, AdvanceUsesTheComponentDefaultOnlyWhenSet)
{
    Zpl z;
    z.etq->setAvanco(0);
    z.etq->Imprimir(1, 0);
    // With an advance of 0, no ^PH is sent at all.
    EXPECT_FALSE(z.Enviado().contains("^PH"));
    z.etq->setAvanco(600);
    z.etq->Imprimir(1, 0);
    EXPECT_TRUE(z.Enviado().contains("^XZ\r\n^PH\r\n"));
}

TEST(PdvETQZplII, ImageUploadsAndDeletes)
{
    Zpl z;
    QByteArray png = MontarPngCabecalho(8, 8, 1, 0);
    QBuffer buf(&png);
    buf.open(QIODevice::ReadOnly);
    QString nome = QStringLiteral("logo.png");
    z.etq->CarregarImagem(buf, nome, false, QString());
    EXPECT_EQ(nome, QStringLiteral("LOGO.PNG"));
    const QByteArray b64 = png.toBase64();
    // The checksum is taken over the base64 text, not the raw bytes, and is written as four
    // uppercase hex digits, zero-padded.
    const QByteArray crc = QByteArray::number(CRC16MSB(b64), 16).toUpper().rightJustified(4, '0');
    // The PNG is sent base64 under ~DY with format P, and the name comes back upper-cased as it is
    // stored.
    EXPECT_BYTES("^IDR:LOGO.PNG^FS~DYR:LOGO.PNG,P,P," + QByteArray::number(png.size() + 6) + ",0,:B64:" + b64 + ":" + crc,
                 z.Enviado());

    // A BMP is stored as a GRF graphic: raster rows inverted, top row first.
    QByteArray bmp = MontarBmp1Bit(10, {QByteArray("\x81\x40", 2), QByteArray("\xFF\x00", 2)});
    QBuffer bufBmp(&bmp);
    bufBmp.open(QIODevice::ReadOnly);
    nome = QStringLiteral("logo.bmp");
    z.etq->CarregarImagem(bufBmp, nome, true, QString());
    EXPECT_EQ(nome, QStringLiteral("LOGO.GRF"));
    // 10 pixels: 6 pad bits set (| 0x3F) then inverted: 81 7F -> 7E 80 ; FF 3F -> 00 C0
    EXPECT_BYTES("^IDR:LOGO.GRF^FS~DGR:LOGO.GRF,4,2,7E8000C0", z.Enviado());

    QByteArray pcx = MontarPcx(1, 1);
    QBuffer bufPcx(&pcx);
    bufPcx.open(QIODevice::ReadOnly);
    nome = QStringLiteral("marca-01.pcx");
    // With LimparMemoria off, uploads go to E: instead of R:, and the name drops its hyphen.
    z.etq->setLimparMemoria(false);
    z.etq->CarregarImagem(bufPcx, nome, false, QString());
    // A PCX is sent as raw bytes under ~DY with B,X.
    EXPECT_BYTES("^IDE:MARCA01.PCX^FS~DYE:MARCA01.PCX,B,X," + QByteArray::number(pcx.size()) + ",0," + pcx, z.Enviado());

    nome = QStringLiteral("logo");
    EXPECT_EQ(MensagemDe([&] { z.etq->CarregarImagem(bufBmp, nome, false, QStringLiteral(".bmp")); }),
              QStringLiteral("Formato de Imagem deve ser: PNG, BMP, GRF ou PCX e Monocromática"));
    QByteArray cor = MontarPngCabecalho(8, 8, 8, 2);
    QBuffer bufCor(&cor);
    bufCor.open(QIODevice::ReadOnly);
    nome = QStringLiteral("cor.png");
    EXPECT_EQ(MensagemDe([&] { z.etq->CarregarImagem(bufCor, nome, false, QString()); }),
              QStringLiteral("Imagem não é PNG Monocromático"));
    nome = QStringLiteral("x.grf");
    // A .grf name is checked as a BMP, so PCX contents under it are refused.
    EXPECT_EQ(MensagemDe([&] { z.etq->CarregarImagem(bufPcx, nome, false, QString()); }),
              QStringLiteral("Imagem não é BMP Monocromática"));
    // None of the refused uploads sent anything.
    EXPECT_TRUE(z.Enviado().isEmpty());

    // Deletes: framed with ^XA/^XZ when no label is open, alone inside an open label.
    z.etq->ApagarImagem(QStringLiteral("*"));
    EXPECT_EQ(z.Enviado(), "^XA^IDE:*.*^FS^XZ");
    z.etq->IniciarEtiqueta();
    z.etq->ApagarImagem(QStringLiteral("Logo"));
    // A name without an extension is taken as .GRF, and the drive is E: because LimparMemoria is
    // now off.
    EXPECT_EQ(z.Enviado(), "^IDE:LOGO.GRF^FS");
}

// ---- EscLabel

TEST(PdvETQEscLabel, RepresentativeLabelIsByteExact)
{
    // EscLabel goes through the same ZPL II class and emits its own ^S( and ^F( commands.
    Zpl z(etqEscLabel);
    z.etq->setBackFeed(bfNone);
    // A temperature of 99 would be refused by ZPL II, but EscLabel writes no darkness command, so
    // nothing checks it.
    z.etq->setTemperatura(99); // no darkness command, so no failure
    z.etq->setAvanco(0);
    // The dimensions become ^S(CLS,P,400 and ^S(CLS,L,300. With dots as the unit, vertical 80 and
    // horizontal 40 give ^FO40,80 unscaled.
    z.etq->DefinirDimensoes(400, 300, 0, 0);
    z.etq->setUnidade(etqDots);
    // The colour set here is appended as the ^F( sequence to text and QR fields, but not to the
    // recalled image.
    z.etq->DefinirCor(uint8_t(255), 0, 0, 128, 255, 255, 255, 0);
    z.etq->ImprimirTexto(orNormal, QStringLiteral("0"), 30, 30, 80, 40, QStringLiteral("ABC"));
    z.etq->ImprimirQRCode(200, 40, QStringLiteral("VELNORI"), 4, 0, 2);
    z.etq->ImprimirImagem(1, 300, 40, QStringLiteral("logo"));
    // EscLabel emits no RFID command: "nothing" does not appear in the stream.
    z.etq->ComandoGravaRFIDASCII(QStringLiteral("nothing"));
    z.etq->Imprimir(1, 0);
    const QByteArray cor = "^F(C255,0,0,128,D,255,255,255,0,D";
    const QByteArray enviado = z.Enviado();
    EXPECT_BYTES("^XA\r\n^S(CLM,D,W\r\n^MMT\r\n^S(CLS,P,400\r\n^S(CLS,L,300\r\n^MCY\r\n"
                 "^S(CLR,R,200\r\n^S(CLR,P,200\r\n^S(CLR,Z,200\r\n^PON\r\n"
                 "^FO40,80^A0N,30,30" + cor + "^FDABC^FS\r\n"
                 "^FO40,200" + cor + "^BQN,2,4,^FDLA,VELNORI^FS\r\n"
                 "^FO40,300^XGR:LOGO.GRF,1,1^FS\r\n"
                 "^PQ1\r\n^XZ\r\n^MCY\r\n",
                 enviado);

    // A ZPL renderer skips the dialect's own commands; the QR code still decodes.
    const QString falta = ZplRenderIndisponivel();
    // The byte comparison has already run by this point, so a skip only drops the render check.
    if (!falta.isEmpty())
        GTEST_SKIP() << falta.toStdString();
    QTemporaryDir dir;
    QString erro;
    const QStringList pngs = RenderizarZpl(enviado, dir, erro);
    ASSERT_EQ(pngs.size(), 1) << erro.toStdString();
    EXPECT_TRUE(DecodificarBarras(pngs.first()).contains(QStringLiteral("QR-Code:VELNORI")));
}

TEST(PdvETQEscLabel, SettingsCommands)
{
    Zpl z(etqEscLabel);
    auto &l = z.L();
    l.DPI = dpi600;
    // One DPI value feeds three ^S(CLR lines: R, P and Z.
    EXPECT_EQ(l.ComandoDensidade(), "^S(CLR,R,600\r\n^S(CLR,P,600\r\n^S(CLR,Z,600");
    l.DeteccaoEtiqueta = mdeBlackMark;
    EXPECT_EQ(l.ComandoSensorMidia(), "^S(CLM,D,M");
    l.DeteccaoEtiqueta = mdeNone;
    EXPECT_EQ(l.ComandoSensorMidia(), "^S(CLM,D,N");
    l.PaginaDeCodigo = pce1250;
    EXPECT_EQ(l.ComandoPaginaDeCodigo(), "^CI31");
    l.PaginaDeCodigo = pce1252;
    EXPECT_EQ(l.ComandoPaginaDeCodigo(), "^CI27");
    l.Velocidade = 14;
    // EscLabel accepts speed 14, where ZPL II stops at 12.
    EXPECT_EQ(l.ComandoVelocidade(), "^S(CMP,S,14");
    l.Velocidade = 15;
    EXPECT_EQ(MensagemDe([&] { l.ComandoVelocidade(); }), QStringLiteral("Velocidade deve ser de 1 a 14"));
    // The ZPL II copy limit of 999 does not apply here.
    EXPECT_EQ(l.ComandoCopias(99999999), "^PQ99999999");
    // With no dimensions defined, no size command is produced.
    EXPECT_TRUE(l.ComandoTamanhoEtiqueta().isEmpty());
}

TEST(PdvETQEscLabel, ColourPngUploadsRawWhereZplIIRefusesIt)
{
    QByteArray png = MontarPngCabecalho(8, 8, 8, 6);
    QBuffer buf(&png);
    buf.open(QIODevice::ReadOnly);
    Zpl esc(etqEscLabel);
    esc.etq->setLimparMemoria(false); // EscLabel stores in R: whatever
    QString nome = QStringLiteral("foto.png");
    esc.etq->CarregarImagem(buf, nome, false, QString());
    // EscLabel sends the colour PNG as raw bytes under B,P, without a colour check.
    EXPECT_BYTES("^IDR:FOTO.PNG^FS~DYR:FOTO.PNG,B,P," + QByteArray::number(png.size()) + ",0," + png, esc.Enviado());

    Zpl zpl;
    nome = QStringLiteral("foto.png");
    // The same buffer, already read to its end by the EscLabel upload, is refused by ZPL II as
    // non-monochrome.
    EXPECT_EQ(MensagemDe([&] { zpl.etq->CarregarImagem(buf, nome, false, QString()); }),
              QStringLiteral("Imagem não é PNG Monocromático"));

    QByteArray gif("GIF89a....");
    QBuffer bufGif(&gif);
    bufGif.open(QIODevice::ReadOnly);
    nome = QStringLiteral("x.png");
    // The bytes are checked against the PNG signature, so a GIF named .png is refused.
    EXPECT_EQ(MensagemDe([&] { esc.etq->CarregarImagem(bufGif, nome, false, QString()); }), QStringLiteral("Imagem não é PNG"));
}

} // namespace
