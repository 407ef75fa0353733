// EPL2 (also the PPLB model) streams compared byte for byte with streams written from the command tables.
#include "EtqTeste.h"
#include "support/ImagensTeste.h"

#include "labels/PdvETQEpl2.h"

#include <QBuffer>

namespace {

// Fixture for the EPL2 tests, built on the PPLB model that the component also names EPL2. The back
// feed, memory clearing and temperature set here all show up in the start block that the
// representative label expects.
struct Epl : EtqArquivo {
    Epl() : EtqArquivo(etqPplb)
    {
        etq->setBackFeed(bfOn);
        etq->setLimparMemoria(true);
        etq->setTemperatura(15);
    }
    // Gives tests the EPL2 language object so they can set its fields and call its command
    // builders directly. The cast holds only because the fixture chose a model that uses this
    // class.
    TPdvETQEpl2 &L() { return static_cast<TPdvETQEpl2 &>(etq->ETQ()); }
    // Returns the newest command in the list. Call it only after a placement has succeeded,
    // because on an empty list the index would be -1.
    QByteArray Ultimo() const { return etq->ListaCmd().Items(etq->ListaCmd().Count() - 1); }
};

TEST(PdvETQEpl2, RepresentativeLabelIsByteExact)
{
    Epl p;
    EXPECT_EQ(p.etq->ModeloStr(), QStringLiteral("EPL2"));
    auto &e = *p.etq;
    // Positions and sizes are given in tenths of a millimetre and written as dots at 203 dpi,
    // rounded. Horizontal 380 gives 380 × 203 / 254 = 303.7, written 304, and vertical 1 gives 1.
    // Text fields write the horizontal first.
    e.ImprimirTexto(orNormal, 2, 1, 2, 1, 380, QStringLiteral("EMPRESA"));
    e.ImprimirBarras(orNormal, barEAN13, 3, 2, 250, 125, QStringLiteral("789654321012"), 100, becSIM);
    e.ImprimirQRCode(500, 125, QStringLiteral("VELNORI"), 5, 0, 2);
    // Vertical 750 gives 599.4, so the line starts at 599. Width 500 and height 25 become 400 and
    // 20.
    e.ImprimirLinha(750, 125, 500, 25);
    // Each end of the box is its converted start plus its converted size. Horizontal 125 → 100
    // plus width 500 → 400 ends at 500; vertical 875 → 699 plus height 250 → 200 ends at 899.
    e.ImprimirCaixa(875, 125, 500, 250, 25, 13, 0);
    // The image name is upper-cased and loses its hyphen and dot, giving LOGO1PCX.
    e.ImprimirImagem(1, 1000, 125, QStringLiteral("logo-1.pcx"));
    // With font 5 the text is upper-cased, and its quote and backslash are each preceded by a
    // backslash.
    e.ImprimirTexto(or90, QStringLiteral("5"), 1, 1, 0, 0, QStringLiteral("a\"b\\c"));
    // Font "0" is written as 3. Text already wrapped in quotes keeps its case and is not escaped.
    e.ImprimirTexto(orNormal, QStringLiteral("0"), 1, 1, 0, 0, QStringLiteral("\"raw\""));
    e.Imprimir(1, 600);
    EXPECT_BYTES("JF\nR0,0\nO\nN\nD15\nZB\n"
                 "A304,1,0,2,1,2,N,\"EMPRESA\"\n"
                 "B100,200,0,E30,2,3,80,B,\"789654321012\"\n"
                 "b100,400,Q,m2,s5,eL,iA,\"VELNORI\"\n"
                 "LO100,599,400,20\n"
                 "X100,699,20,500,899\n"
                 "GG100,799,\"LOGO1PCX\"\n"
                 "A0,0,1,5,1,1,N,\"A\\\"B\\\\C\"\n"
                 "A0,0,0,3,1,1,N,\"raw\"\n"
                 "P1\nN\n",
                 p.Enviado());
}

TEST(PdvETQEpl2, BarcodeTypesAndWidthRules)
{
    const struct {
        TPdvTipoCodBarra tipo;
        const char *codigo;
    } tipos[] = {{barEAN13, "E30"}, {barEAN8, "E80"}, {barINTERLEAVED, "2"}, {barCODE128, "1"}, {barCODE39, "3"},
                 {barCODE93, "9"},  {barUPCA, "UA0"}, {barCODABAR, "K"},     {barMSI, "L"}};
    for (const auto &t : tipos) {
        Epl p;
        // Height 80 tenths is 63.9 dots, written 64. The narrow width 2 is written before the wide
        // width 4, and leaving out the human-readable choice gives N.
        p.etq->ImprimirBarras(orNormal, t.tipo, 4, 2, 0, 0, QStringLiteral("1"), 80);
        EXPECT_EQ(p.Ultimo(), QByteArray("B0,0,0,") + t.codigo + ",2,4,64,N,\"1\"");
    }
    // One component serves every remaining case, so each successful call below adds a command
    // while each failing call only raises.
    Epl p;
    EXPECT_EQ(MensagemDe([&] { p.etq->ImprimirBarras(orNormal, barCODE11, 2, 2, 0, 0, "1"); }),
              QStringLiteral("Código barCODE11não suportado por: EPL2"));

    const struct {
        const char *tipo;
        int larga, fina;
        const char *mensagem;
    } casos[] = {
        {"E30", 4, 1, "Barra Fina para o Cod.Barras E30 deve ser de 2 a 4"},
        {"3", 4, 1, "Barra Fina para o Cod.Barras 3 deve ser de 2 a 4"},
        {"2G", 4, 2, "Barra Fina para o Cod.Barras 2G deve ser de 3 a 4"},
        {"1", 20, 11, "Barra Fina para o Cod.Barras 1 deve ser de 1 a 10"},
        {"1", 31, 2, "Barra Larga deve ser de 2 a 30"},
        {"1", 2, 3, "Barra Fina deve ser inferior ou Igual a Barra Larga"},
        {"1", 2, 1, ""},
        {"2G", 4, 3, ""},
    };
    // The allowed narrow-bar range depends on the type: 2 to 4 for E30 and 3, 3 to 4 for 2G, and 1
    // to 10 for type 1. An empty expected message means the call succeeded.
    for (const auto &c : casos) {
        EXPECT_EQ(MensagemDe([&] {
                      p.etq->ImprimirBarras(orNormal, QString::fromLatin1(c.tipo), c.larga, c.fina, 0, 0, "1", 10);
                  }),
                  QString::fromUtf8(c.mensagem))
            << c.tipo << " " << c.fina;
    }
}

TEST(PdvETQEpl2, FieldRulesAndSettings)
{
    Epl p;
    for (const char *fonte : {"6", "A"})
        EXPECT_EQ(MensagemDe([&] { p.etq->ImprimirTexto(orNormal, QString::fromLatin1(fonte), 1, 1, 0, 0, "x"); }),
                  QStringLiteral("Fonte deve ser de \"0\" a \"5\""));
    for (int m : {0, 25})
        EXPECT_EQ(MensagemDe([&] { p.etq->ImprimirTexto(orNormal, 1, m, 1, 0, 0, "x"); }),
                  QStringLiteral("Multiplicador deve ser de 1 a 24"));
    // None of the four rejected texts added a command.
    EXPECT_EQ(p.etq->ListaCmd().Count(), 0);
    // An empty font is written as 3, and the reverse flag turns the N into R.
    p.etq->ImprimirTexto(orNormal, QString(), 1, 1, 0, 0, QStringLiteral("x"), 0, true);
    EXPECT_EQ(p.Ultimo(), "A0,0,0,3,1,1,R,\"x\"");

    auto &l = p.L();
    l.Velocidade = 0;
    EXPECT_EQ(l.ComandoVelocidade(), "S0");
    // A negative speed writes no command at all, while 0 is a valid speed.
    l.Velocidade = -1;
    EXPECT_TRUE(l.ComandoVelocidade().isEmpty());
    l.Velocidade = 7;
    EXPECT_EQ(MensagemDe([&] { l.ComandoVelocidade(); }), QStringLiteral("Velocidade deve ser de 0 a 6"));
    l.Origem = ogTop;
    EXPECT_EQ(l.ComandoOrigemCoordenadas(), "ZT");
    l.Temperatura = 16;
    EXPECT_EQ(MensagemDe([&] { l.ComandoTemperatura(); }), QStringLiteral("Temperatura deve ser de 0 a 15"));
    EXPECT_EQ(l.ComandoCopias(65535), "P65535");
    EXPECT_EQ(MensagemDe([&] { l.ComandoCopias(65536); }), QStringLiteral("NumCopias deve ser de 1 a 65535"));
    l.Guilhotina = true;
    EXPECT_EQ(l.ComandoGuilhotina(), "OC");
    l.BackFeed = bfOff;
    EXPECT_EQ(l.ComandoBackFeed(), "JB");
    const struct {
        TPdvETQPaginaCodigo p;
        const char *i;
    } paginas[] = {{pce437, "I8,0,001"}, {pce850, "I8,1,001"},  {pce852, "I8,2,001"},
                   {pce860, "I8,3,001"}, {pce1250, "I8,B,001"}, {pce1252, "I8,A,001"}};
    for (const auto &pg : paginas) {
        l.PaginaDeCodigo = pg.p;
        EXPECT_EQ(l.ComandoPaginaDeCodigo(), pg.i);
    }
    EXPECT_EQ(MensagemDe([&] { p.etq->ComandoGravaRFIDHexaDecimal("1"); }),
              QStringLiteral("Metodo: ComandoGravaRFIDHexaDecimal não implementada em: EPL2"));
}

TEST(PdvETQEpl2, BoxInDotsAndImages)
{
    Epl p;
    p.etq->setUnidade(etqDots);
    // In dots nothing is converted: the box ends at 10 + 100 and 20 + 50. Of the two thicknesses,
    // 2 and 3, only the 3 is written.
    p.etq->ImprimirCaixa(20, 10, 100, 50, 2, 3);
    EXPECT_EQ(p.Ultimo(), "X10,20,3,110,70");

    QByteArray pcx = MontarPcx(1, 1);
    QBuffer buf(&pcx);
    buf.open(QIODevice::ReadOnly);
    QString nome = QStringLiteral("marca-01x");
    // The name is an in/out argument and is rewritten to the form that is sent. The upload goes
    // straight to the port without Imprimir: two GK deletes, then GM with the byte count, then the
    // raw PCX. An empty extension is accepted here.
    p.etq->CarregarImagem(buf, nome, true, QString());
    EXPECT_EQ(nome, QStringLiteral("MARCA01X"));
    EXPECT_BYTES("GK\"MARCA01X\"\nGK\"MARCA01X\"\nGM\"MARCA01X\"" + QByteArray::number(pcx.size()) + "\n" + pcx,
                 p.Enviado());

    QByteArray bmp = MontarBmp1Bit(8, {QByteArray("\x0F", 1)});
    QBuffer bufBmp(&bmp);
    bufBmp.open(QIODevice::ReadOnly);
    // EPL2 accepts only monochrome PCX, so a BMP is refused even when its extension is given.
    EXPECT_EQ(MensagemDe([&] { p.etq->CarregarImagem(bufBmp, nome, false, QStringLiteral(".bmp")); }),
              QStringLiteral("Imagem não é PCX Monocromática"));

    // Deleting all images sends one GK, while deleting a named image sends it twice.
    p.etq->ApagarImagem(QStringLiteral("*"));
    EXPECT_EQ(p.Enviado(), "GK\"*\"\n");
    p.etq->ApagarImagem(QStringLiteral("logo"));
    EXPECT_EQ(p.Enviado(), "GK\"LOGO\"\nGK\"LOGO\"\n");
}

} // namespace
