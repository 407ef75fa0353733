// PPLA streams compared byte for byte with streams written from the language's command tables.
#include "EtqTeste.h"
#include "support/ImagensTeste.h"

#include "labels/PdvETQPpla.h"

#include <QBuffer>

namespace {

// The start-of-text byte (2) that opens each PPLA system command in the expected streams. Field
// lines and the H and D settings carry none.
const QByteArray STX("\x02");

// Fixture for the PPLA tests. Temperature 15 appears as H15, and memory clearing adds STX Q both
// to the start block and after the job, so the representative stream stays fixed.
struct Ppla : EtqArquivo {
    Ppla() : EtqArquivo(etqPpla)
    {
        etq->setTemperatura(15);
        etq->setAvanco(600);
        etq->setLimparMemoria(true);
        etq->setBackFeed(bfOn);
    }
    // Gives tests the PPLA language object so they can set its fields and call its builders
    // directly. The cast holds only because the fixture's model is PPLA.
    TPdvETQPpla &L() { return static_cast<TPdvETQPpla &>(etq->ETQ()); }
};

TEST(PdvETQPpla, RepresentativeLabelIsByteExact)
{
    Ppla p;
    // Activation opens the temporary file as the port, so the printed job can be read back from
    // it.
    p.etq->Ativar();
    // A text field is written as: orientation, font, width and height multipliers, a three-digit
    // sub-font, then vertical and horizontal as four digits each. Here 170 and 55 tenths of a
    // millimetre give 0170 and 0055.
    p.etq->ImprimirTexto(orNormal, 2, 1, 1, 170, 55, QStringLiteral("ABC"));
    // A barcode field is written as: orientation, type letter F, wide and narrow widths,
    // three-digit height 060, then the position. becPadrao keeps the type letter upper-case.
    p.etq->ImprimirBarras(orNormal, barEAN13, 2, 2, 80, 45, QStringLiteral("789654321012"), 60, becPadrao);
    p.etq->ImprimirQRCode(30, 55, QStringLiteral("https://velnori.example/p?id=7"), 4, 0, 2);
    p.etq->ImprimirLinha(10, 20, 300, 3);
    // The box writes width 300 and height 150, then the thicknesses 003 and 002, in the reverse of
    // the order they are passed.
    p.etq->ImprimirCaixa(10, 20, 300, 150, 2, 3, 0);
    p.etq->ImprimirImagem(1, 50, 60, QStringLiteral("logo"));
    // Reverse printing is switched on by a separate A5 line placed before the field.
    p.etq->ImprimirTexto(orNormal, 3, 1, 1, 10, 10, QStringLiteral("REV"), 0, true);
    // The finish block writes the copies as four digits and the advance 600 plus 220 as f820. The
    // trailing STX Q is the memory clear.
    p.etq->Imprimir(1, 600);

    const QByteArray esperado = STX + "L\r" + STX + "V0\r" + STX + "m\r" + STX + "Q\r" + "H15\r" + "D11\r" +
                                "121100001700055ABC\r" +
                                "1F2206000800045789654321012\r" +
                                "1W1D4400000300055" "2,LA,https://velnori.example/p?id=7\r" +
                                "1X1100000100020L300003\r" +
                                "1X1100000100020B300150003002\r" +
                                "1Y0100000500060LOGO\r" +
                                "A5\r" "131100000100010REV\r" +
                                "Q0001\r" + "E\r" + STX + "f820\r" + STX + "Q\r";
    EXPECT_BYTES(esperado, p.Enviado());
}

TEST(PdvETQPpla, BarcodeTypesMapToTheirLetters)
{
    const struct {
        TPdvTipoCodBarra tipo;
        const char *letra;
    } casos[] = {{barEAN13, "F"}, {barEAN8, "G"}, {barINTERLEAVED, "D"}, {barCODE128, "E"}, {barCODE39, "A"},
                 {barCODE93, "O"}, {barUPCA, "B"},  {barCODABAR, "I"},     {barMSI, "K"}};
    for (const auto &c : casos) {
        Ppla p;
        // Wide 3, narrow 2 and height 50 are written as 32050, followed by the position 0100 0100.
        p.etq->ImprimirBarras(orNormal, c.tipo, 3, 2, 100, 100, QStringLiteral("123"), 50);
        ASSERT_EQ(p.etq->ListaCmd().Count(), 1);
        EXPECT_EQ(p.etq->ListaCmd().Items(0), QByteArray("1") + c.letra + "32050" "01000100" "123");
    }
    // Types with no PPLA letter fail before anything is added to the list.
    for (TPdvTipoCodBarra t : {barSTANDARD, barCODE11}) {
        Ppla p;
        EXPECT_EQ(MensagemDe([&] { p.etq->ImprimirBarras(orNormal, t, 2, 2, 1, 1, QStringLiteral("1")); }),
                  QStringLiteral("Código ") + NomeTipoCodBarra(t) + QStringLiteral("não suportado por: PPLA"));
        EXPECT_EQ(p.etq->ListaCmd().Count(), 0);
    }
}

TEST(PdvETQPpla, PositionsFollowTheUnit)
{
    const struct {
        TPdvETQUnidade unidade;
        int v, h;
        const char *posicao;
    } casos[] = {
        {etqDecimoDeMilimetros, 170, 55, "01700055"},
        {etqMilimetros, 17, 5, "01700050"},
        {etqDots, 80, 0, "01000000"}, // 80 dots at 203 dpi are 10 mm
        {etqPolegadas, 1, 2, "01000200"},
    };
    for (const auto &c : casos) {
        Ppla p;
        // Metric units are written as tenths of a millimetre, so 17 mm gives 0170. Inches are
        // written in hundredths, so 1 and 2 give 0100 and 0200.
        p.etq->setUnidade(c.unidade);
        p.etq->ImprimirTexto(orNormal, QStringLiteral("1"), 1, 1, c.v, c.h, QStringLiteral("X"));
        EXPECT_EQ(p.etq->ListaCmd().Items(0), QByteArray("1111000") + c.posicao + "X") << c.posicao;
    }
    Ppla p;
    p.etq->setUnidade(etqPolegadas);
    // When the unit is inches, the start block switches the printer's unit with STX n.
    EXPECT_TRUE(p.L().ComandosIniciarEtiqueta().contains(STX + "n"));
}

TEST(PdvETQPpla, FieldRangesFailWithTheirMessagesAndAddNothing)
{
    const struct {
        const char *nome;
        std::function<void(TPdvETQ &)> chamada;
        const char *mensagem;
    } casos[] = {
        {"multiplier 25", [](TPdvETQ &e) { e.ImprimirTexto(orNormal, 1, 25, 1, 1, 1, "X"); }, "Informe um valor entre 0 e 24"},
        {"multiplier -1", [](TPdvETQ &e) { e.ImprimirTexto(orNormal, 1, 1, -1, 1, 1, "X"); }, "Informe um valor entre 0 e 24"},
        {"font A", [](TPdvETQ &e) { e.ImprimirTexto(orNormal, QStringLiteral("A"), 1, 1, 1, 1, "X"); }, "Fonte deve ser de 0 a 9"},
        {"sub-font 1000", [](TPdvETQ &e) { e.ImprimirTexto(orNormal, 2, 1, 1, 1, 1, "X", 1000); }, "Subfonte deve ser de 0 a 999"},
        {"vertical 10000", [](TPdvETQ &e) { e.ImprimirTexto(orNormal, 2, 1, 1, 10000, 1, "X"); }, "Vertical deve ser de 0 a 9999"},
        {"horizontal -1", [](TPdvETQ &e) { e.ImprimirTexto(orNormal, 2, 1, 1, 1, -1, "X"); }, "Horizontal deve ser de 0 a 9999"},
        {"text 256", [](TPdvETQ &e) { e.ImprimirTexto(orNormal, 2, 1, 1, 1, 1, QString(256, 'x')); }, "Tamanho máximo para o texto 255 caracteres"},
        {"bar height", [](TPdvETQ &e) { e.ImprimirBarras(orNormal, barEAN13, 2, 2, 1, 1, "1", 1000); }, "Altura Barras deve ser de 0 a 999"},
        {"barcode type U", [](TPdvETQ &e) { e.ImprimirBarras(orNormal, QStringLiteral("U"), 2, 2, 1, 1, "1", 10); }, "Tipo Cod.Barras deve ser de \"A\" a \"T\""},
        {"line width", [](TPdvETQ &e) { e.ImprimirLinha(1, 1, 1000, 1); }, "Largura deve ser de 0 a 999"},
        {"line height", [](TPdvETQ &e) { e.ImprimirLinha(1, 1, 1, 1000); }, "Altura deve ser de 0 a 999"},
        {"box horizontal thickness first", [](TPdvETQ &e) { e.ImprimirCaixa(1, 1, 1, 1, 1000, 1000); }, "Espessura Horizontal deve ser de 0 a 999"},
        {"box vertical thickness", [](TPdvETQ &e) { e.ImprimirCaixa(1, 1, 1, 1, 1000, 1); }, "Espessura Vertical deve ser de 0 a 999"},
        {"image multiplier", [](TPdvETQ &e) { e.ImprimirImagem(100, 1, 1, "x"); }, "Multiplicador Imagem deve ser de 0 a 99"},
        {"RFID", [](TPdvETQ &e) { e.ComandoGravaRFIDASCII("x"); }, "Metodo: ComandoGravaRFIDASCII não implementada em: PPLA"},
    };
    // Each case starts from a list that holds one valid field. A failing call must raise its own
    // message and leave that single command in place. Where a box has both thicknesses out of
    // range, the horizontal message is the one raised.
    for (const auto &c : casos) {
        Ppla p;
        p.etq->ImprimirTexto(orNormal, 1, 1, 1, 1, 1, QStringLiteral("antes"));
        EXPECT_EQ(MensagemDe([&] { c.chamada(*p.etq); }), QString::fromUtf8(c.mensagem)) << c.nome;
        EXPECT_EQ(p.etq->ListaCmd().Count(), 1) << c.nome;
    }
}

TEST(PdvETQPpla, FieldEncodings)
{
    Ppla p;
    auto texto = [&](const QString &fonte, int multH, int sub) {
        p.etq->ImprimirTexto(orNormal, fonte, multH, 1, 0, 0, QStringLiteral("T"), sub);
        return p.etq->ListaCmd().Items(p.etq->ListaCmd().Count() - 1);
    };
    // Multipliers above 9 are written as letters counted from A, so 10 gives A and 24 gives O. An
    // empty font is written as 0.
    EXPECT_EQ(texto(QStringLiteral("1"), 10, 0), QByteArray("11A1000" "00000000T"));
    EXPECT_EQ(texto(QStringLiteral("1"), 24, 0), QByteArray("11O1000" "00000000T"));
    EXPECT_EQ(texto(QString(), 1, 0), QByteArray("1011000" "00000000T"));
    // The sub-font digits are kept only for font 9; with font 2 the same 12 is written as 000.
    EXPECT_EQ(texto(QStringLiteral("9"), 1, 12), QByteArray("1911012" "00000000T"));
    EXPECT_EQ(texto(QStringLiteral("2"), 1, 12), QByteArray("1211000" "00000000T"));
    // The integer font form: 12 is the letter "C", which PPLA refuses as a font.
    EXPECT_EQ(MensagemDe([&] { p.etq->ImprimirTexto(orNormal, 12, 1, 1, 0, 0, QStringLiteral("T")); }),
              QStringLiteral("Fonte deve ser de 0 a 9"));

    // Orientation ordinal + 1.
    p.etq->ImprimirTexto(or90, 1, 1, 1, 0, 0, QStringLiteral("R"));
    EXPECT_TRUE(p.etq->ListaCmd().Items(p.etq->ListaCmd().Count() - 1).startsWith("41"));

    // Barcode letter case follows the human-readable choice; the text is cut to 255 without failing.
    Ppla b;
    // The case of the type letter follows the human-readable choice, not the case passed in. "f"
    // with becPadrao writes F, and "F" with becNAO writes f. The 300-digit text is cut to 255,
    // whereas ImprimirTexto refuses 256.
    b.etq->ImprimirBarras(orNormal, QStringLiteral("f"), 2, 2, 0, 0, QString(300, '7'), 10, becPadrao);
    b.etq->ImprimirBarras(orNormal, QStringLiteral("F"), 2, 2, 0, 0, QStringLiteral("1"), 10, becNAO);
    EXPECT_EQ(b.etq->ListaCmd().Items(0), "1F22010" "00000000" + QByteArray(255, '7'));
    EXPECT_EQ(b.etq->ListaCmd().Items(1), QByteArray("1f22010" "00000000" "1"));
    // Width texts: digits are numbers, letters width codes, empty is "A" (10).
    b.etq->ImprimirBarras(orNormal, QStringLiteral("F"), QStringLiteral("3"), QStringLiteral("B"), 0, 0,
                          QStringLiteral("1"), 10);
    // An empty wide width is written as A, which stands for 10.
    b.etq->ImprimirBarras(orNormal, QStringLiteral("F"), QString(), QStringLiteral("2"), 0, 0, QStringLiteral("1"), 10);
    EXPECT_EQ(b.etq->ListaCmd().Items(2), QByteArray("1F3B010" "00000000" "1"));
    EXPECT_EQ(b.etq->ListaCmd().Items(3), QByteArray("1FA2010" "00000000" "1"));
}

TEST(PdvETQPpla, ReverseSwitchIsWrittenOnlyOnChangeAndSurvivesLabels)
{
    Ppla p;
    // Both a and b are reversed, so only the first of them needs the switch. The reverse state
    // then carries over into the next label.
    p.etq->ImprimirTexto(orNormal, 1, 1, 1, 0, 0, QStringLiteral("a"), 0, true);
    p.etq->ImprimirTexto(orNormal, 1, 1, 1, 0, 0, QStringLiteral("b"), 0, true);
    p.etq->Imprimir();
    p.Enviado();
    p.etq->ImprimirTexto(orNormal, 1, 1, 1, 0, 0, QStringLiteral("c"), 0, true);
    p.etq->ImprimirTexto(orNormal, 1, 1, 1, 0, 0, QStringLiteral("d"), 0, false);
    // c needs no A5 because reverse is still on from the printed label. d is not reversed, so A1
    // is put ahead of it within the same list item.
    EXPECT_EQ(p.etq->ListaCmd().Items(0), QByteArray("111100000000000c"));
    EXPECT_EQ(p.etq->ListaCmd().Items(1), QByteArray("A1\r\n111100000000000d"));
}

TEST(PdvETQPpla, SettingsCommands)
{
    Ppla p;
    auto &l = p.L();
    l.Velocidade = 3;
    // Speed 3 is written as PC, while 0 and negative speeds write nothing.
    EXPECT_EQ(l.ComandoVelocidade(), "PC");
    for (int v : {0, -1}) {
        l.Velocidade = v;
        EXPECT_TRUE(l.ComandoVelocidade().isEmpty());
    }
    l.Velocidade = 5;
    EXPECT_EQ(MensagemDe([&] { l.ComandoVelocidade(); }), QStringLiteral("Velocidade deve ser de 1 a 4 "));
    l.Temperatura = 0;
    // Temperature 0 writes no H line at all.
    EXPECT_TRUE(l.ComandoTemperatura().isEmpty());
    l.Temperatura = 21;
    EXPECT_EQ(MensagemDe([&] { l.ComandoTemperatura(); }), QStringLiteral("Temperatura deve ser de 0 a 20"));
    EXPECT_EQ(MensagemDe([&] { l.ComandoCopias(10000); }), QStringLiteral("NumCopias deve ser de 1 a 9999"));
    EXPECT_EQ(l.ComandoCopias(9999), "Q9999");
    l.Guilhotina = true;
    EXPECT_EQ(l.ComandoGuilhotina(), STX + "V1");
    l.PaginaDeCodigo = pce437;
    // Code page 437 is written as KI<0 and 1252 as KI<2.
    EXPECT_EQ(l.ComandoPaginaDeCodigo(), STX + "KI<0");
    l.PaginaDeCodigo = pce1252;
    EXPECT_EQ(l.ComandoPaginaDeCodigo(), STX + "KI<2");
}

TEST(PdvETQPpla, AdvanceIsAlwaysWrittenPlus220AndLimitedTo779)
{
    Ppla p;
    // Imprimir's advance of 0 is written as 0 + 220, giving f220.
    p.etq->Imprimir(1, 0);
    EXPECT_TRUE(p.Enviado().endsWith("E\r" + STX + "f220\r" + STX + "Q\r"));
    // 780 is out of range. The error drops the whole job, so nothing reaches the port and the list
    // is left empty.
    EXPECT_EQ(MensagemDe([&] { p.etq->Imprimir(1, 780); }), QStringLiteral("Avanço de Etiquetas deve ser de 0 a 779"));
    EXPECT_TRUE(p.Enviado().isEmpty());
    EXPECT_EQ(p.etq->ListaCmd().Count(), 0); // the failed job is dropped
}

TEST(PdvETQPpla, MonochromeBmpUploadsAsHexRowsBottomRowFirst)
{
    // 20 x 2: top row AA 55 C0, bottom row F0 0F 30; the last byte of each row gets its 4 pad bits set.
    QByteArray bmp = MontarBmp1Bit(20, {QByteArray("\xAA\x55\xC0", 3), QByteArray("\xF0\x0F\x30", 3)});
    // With flipped true the stored bits are sent with their pad bits set. With false every byte is
    // inverted, which leaves the pad bits clear.
    for (bool flipped : {false, true}) {
        Ppla p;
        QBuffer buf(&bmp);
        buf.open(QIODevice::ReadOnly);
        QString nome = QStringLiteral("logo-1.bmp");
        p.etq->CarregarImagem(buf, nome, flipped, QStringLiteral(".bmp"));
        EXPECT_EQ(nome, QStringLiteral("LOGO1BMP"));
        // Worked case: the bottom row F0 0F 30 with its pad bits set is F0 0F 3F when flipped, and
        // inverted it gives 0F F0 C0. Each row line carries the byte count 03 followed by the row
        // in hex.
        const QByteArray linhas = flipped ? QByteArray("8003F00F3F\r8003AA55CF\r") : QByteArray("80030FF0C0\r800355AA30\r");
        EXPECT_BYTES(STX + "IAFLOGO1BMP\r" + linhas + "FFFF\r", p.Enviado());
        // The upload goes straight to the port and adds nothing to the command list.
        EXPECT_EQ(p.etq->ListaCmd().Count(), 0);
    }
}

TEST(PdvETQPpla, ImageFileUploadTakesItsTypeFromTheExtension)
{
    Ppla p;
    const QString arquivo = p.dir.filePath(QStringLiteral("marca.bmp"));
    QFile f(arquivo);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(MontarBmp1Bit(8, {QByteArray("\x0F", 1)}));
    f.close();
    QString nome = QStringLiteral("marca");
    // With no type argument, the file's .bmp extension selects BMP. The single row 0F is sent
    // unchanged because flipped is true.
    p.etq->CarregarImagem(arquivo, nome, true);
    EXPECT_BYTES(STX + "IAFMARCA\r" + "80010F\r" + "FFFF\r", p.Enviado());
}

TEST(PdvETQPpla, OtherUploadFormatsAndDeletes)
{
    Ppla p;
    QByteArray pcx = MontarPcx(1, 1);
    QBuffer buf(&pcx);
    buf.open(QIODevice::ReadOnly);
    QString nome = QStringLiteral("img");
    // An unflipped PCX is sent with a lower-case p and a flipped one with an upper-case P. The
    // extension works with or without its dot, and the same buffer is sent whole both times.
    p.etq->CarregarImagem(buf, nome, false, QStringLiteral(".pcx"));
    EXPECT_EQ(p.Enviado(), STX + "IApIMG\r" + pcx);
    p.etq->CarregarImagem(buf, nome, true, QStringLiteral("pcx"));
    EXPECT_EQ(p.Enviado(), STX + "IAPIMG\r" + pcx);

    QByteArray cor = MontarPcx(8, 1);
    QBuffer bufCor(&cor);
    bufCor.open(QIODevice::ReadOnly);
    // An 8-bit PCX is refused as not monochrome and .gif is refused outright. The .bmp extension
    // makes the PCX data be read as a BMP, which is then refused.
    EXPECT_EQ(MensagemDe([&] { p.etq->CarregarImagem(bufCor, nome, false, QStringLiteral(".pcx")); }),
              QStringLiteral("Imagem não é PCX Monocromática"));
    EXPECT_EQ(MensagemDe([&] { p.etq->CarregarImagem(bufCor, nome, false, QStringLiteral(".gif")); }),
              QStringLiteral("Formato de Imagem deve ser: BMP, PCX, IMG ou HEX, e Monocromática"));
    EXPECT_EQ(MensagemDe([&] { p.etq->CarregarImagem(bufCor, nome, false, QStringLiteral(".bmp")); }),
              QStringLiteral("Imagem não é BMP Monocromática"));

    // Names to delete are upper-cased, stripped of non-alphanumerics and cut to 16 characters. "*"
    // deletes every image with STX qA, which has no CR.
    p.etq->ApagarImagem(QStringLiteral("ab-c12"));
    EXPECT_EQ(p.Enviado(), STX + "xAGABC12\r");
    p.etq->ApagarImagem(QStringLiteral("abcdefghijklmnopqrst"));
    EXPECT_EQ(p.Enviado(), STX + "xAGABCDEFGHIJKLMNOP\r");
    p.etq->ApagarImagem(QStringLiteral("*"));
    EXPECT_EQ(p.Enviado(), STX + "qA");
}

} // namespace
