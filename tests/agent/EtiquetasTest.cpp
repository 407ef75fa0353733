// The label jobs: three-column PPLA rows, Elgin L42 DT labels and dynamic layouts, each checked against the
// command streams a printer must receive (written by hand from the language tables), through a file port.
#include "EtiquetasFixture.h"
#include "agent/EtiquetasAgente.h"
#include "support/KernelIdFalso.h"
#include "support/ScopedLocale.h"
#include "labels/EtqTeste.h"
#include "platform/CodePage.h"
#include "platform/HttpCommandServer.h"
#include "support/LocalHttpServer.h"
#include "support/OuvinteTcp.h"
#include "support/ZplRender.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

const QByteArray STX("\x02");
const QByteArray kInicioArgox = STX + "L\r" + STX + "V0\r" + STX + "m\r" + STX + "Q\rH15\rD11\r";
const QByteArray kFimArgox = "Q0001\rE\r" + STX + "f820\r" + STX + "Q\r";
const QByteArray kInicioElgin = "JF\nR0,0\nO\nN\nD15\nZB\n";
const QByteArray kFimElgin = "P1\nN\n";

QByteArray P4(int v) { return QByteArray::number(v).rightJustified(4, '0'); }

QString Json(const QList<QVariantMap> &registros)
{
    QJsonArray a;
    for (const QVariantMap &r : registros)
        a.append(QJsonObject::fromVariantMap(r));
    return QString::fromUtf8(QJsonDocument(a).toJson(QJsonDocument::Compact));
}

QVariantMap Produto(const QString &codigo, const QString &descricao, const QString &ref = QStringLiteral("0223"),
                    const QString &valor = QStringLiteral("R$ 51,22"))
{
    return {{QStringLiteral("EmpresaNome"), QStringLiteral("Empresa xxx")},
            {QStringLiteral("ProdutoCodigo"), codigo},
            {QStringLiteral("ProdutoDescricao"), descricao},
            {QStringLiteral("ProdutoCodigoReferencia"), ref},
            {QStringLiteral("ProdutoTamanho"), QStringLiteral("PP")},
            {QStringLiteral("ProdutoValor"), valor}};
}

// One EAN-13 product label in column 0, 1 or 2, as PPLA placements.
QByteArray EtiquetaEan13(int coluna, const QByteArray &empresa, const QByteArray &codigo, const QByteArray &descricao,
                         const QByteArray &ref, const QByteArray &valor)
{
    const int h[] = {55, 405, 745}, hb[] = {45, 395, 735}, ht[] = {210, 560, 900};
    return "12110000170" + P4(h[coluna]) + empresa + "\r" + "1F220600080" + P4(hb[coluna]) + codigo + "\r" +
           "11110000060" + P4(h[coluna]) + descricao + "\r" + "11110000045" + P4(h[coluna]) + "REF " + ref + "\r" +
           "11110000045" + P4(ht[coluna]) + "TAM PP\r" + "12110000015" + P4(h[coluna]) + valor + "\r";
}

// The two rows of the six sample records.
QByteArray AmostraEan13Esperada()
{
    QByteArray b;
    for (int linha = 0; linha < 2; ++linha) {
        b += kInicioArgox;
        for (int c = 0; c < 3; ++c) {
            const int i = linha * 3 + c;
            b += EtiquetaEan13(c, "EMPRESA XXX", i == 0 ? "3330000000001" : "3330000000002",
                               "PRODUTO TESTE " + QByteArray::number(i + 1), i % 2 ? "0224" : "0223",
                               i % 2 ? "R$ 60,22" : "R$ 51,22");
        }
        b += kFimArgox;
    }
    return b;
}

using Etiquetas = EtiquetasFixture;

TEST_F(Etiquetas, ArgoxEan13SampleIsTwoFullRows)
{
    w->EtiquetaArgoxEan13(TWqPrincipal::AmostraEtiquetaArgoxEan13());
    EXPECT_BYTES(AmostraEan13Esperada(), Enviado());
}

TEST_F(Etiquetas, ArgoxEan13RowsFollowTheRecordCount)
{
    for (int n : {7, 3, 1, 0}) {
        QList<QVariantMap> r;
        for (int i = 0; i < n; ++i)
            r << Produto(QStringLiteral("789000000000%1").arg(i), QStringLiteral("Item %1").arg(i));
        w->EtiquetaArgoxEan13(Json(r));
        const QByteArray enviado = Enviado();
        EXPECT_EQ(enviado.count(kInicioArgox), (n + 2) / 3) << n;
        if (n == 7) { // the third row holds only the first column
            EXPECT_TRUE(enviado.endsWith(kInicioArgox + EtiquetaEan13(0, "EMPRESA XXX", "7890000000006", "Item 6",
                                                                      "0223", "R$ 51,22") +
                                         kFimArgox));
        }
    }
}

TEST_F(Etiquetas, ArgoxEan13CompanyWithoutAccentsAndModel2)
{
    QVariantMap r = Produto(QStringLiteral("1"), QStringLiteral("  Camisa Açaí  "), QStringLiteral(" 77 "));
    r[QStringLiteral("EmpresaNome")] = QStringLiteral("  Confecções São João ");
    w->EtiquetaArgoxEan13_Modelo2(Json({r}));
    // Values are trimmed; label text goes to the printer as plain ASCII (no code page set).
    EXPECT_BYTES(kInicioArgox + "141100001650055CONFECCOES SAO JOAO\r" + "121100001000055Camisa Acai\r" +
                     "121100000450055REF 77\r" + kFimArgox,
                 Enviado());
}

TEST_F(Etiquetas, PlaceholderValuesThatHoldPlaceholders)
{
    // A value holding its own placeholder is printed as it is, not replaced again and again.
    QVariantMap r = Produto(QStringLiteral("1"), QStringLiteral("Kit [ProdutoDescricao] 2"));
    w->EtiquetaArgoxEan13_Modelo2(Json({r}));
    EXPECT_TRUE(Enviado().contains("121100001000055Kit [ProdutoDescricao] 2\r"));
    // A placeholder after the one left as text is still replaced.
    r = Produto(QStringLiteral("1"), QStringLiteral("[ProdutoDescricao] tam [ProdutoTamanho]"));
    EXPECT_EQ(MensagemDe([&] { w->EtiquetaArgoxEan13_Modelo2(Json({r})); }), QString());
    EXPECT_TRUE(Enviado().contains("121100001000055[ProdutoDescricao] tam PP\r"));
    // Values naming each other end too; one naming another field takes that field's value.
    r = Produto(QStringLiteral("1"), QStringLiteral("D [ProdutoCodigoReferencia]"), QStringLiteral("R [ProdutoDescricao]"));
    w->EtiquetaArgoxEan13_Modelo2(Json({r}));
    EXPECT_TRUE(Enviado().contains("121100001000055D R [ProdutoDescricao]\r"));
    // A value naming no field ends the job with the table's error, in the second row: the first one is not
    // printed either.
    QList<QVariantMap> rs;
    for (int i = 0; i < 4; ++i)
        rs << Produto(QStringLiteral("1"), i == 3 ? QStringLiteral("[Inexistente]") : QStringLiteral("ok"));
    const QString erro = MensagemDe([&] { w->EtiquetaArgoxEan13(Json(rs)); });
    EXPECT_TRUE(erro.contains(QStringLiteral("Inexistente"))) << erro.toStdString();
    EXPECT_TRUE(Enviado().isEmpty());
    // A "[" without its "]" names nothing: an error, not a loop.
    rs = {Produto(QStringLiteral("1"), QStringLiteral("Caixa [10"))};
    EXPECT_FALSE(MensagemDe([&] { w->EtiquetaArgoxEan13(Json(rs)); }).isEmpty());
}

TEST_F(Etiquetas, PlaceholdersChainedThroughColumnsCannotBlowUpTheLine)
{
    // Each of the extra columns holds 85 placeholders of the next: unchecked, the description line would
    // grow to 85^5 x 255 characters.
    QVariantMap r = Produto(QStringLiteral("1"), QStringLiteral("[a]"));
    const char *colunas[] = {"a", "b", "c", "d", "e", "f"};
    for (int i = 0; i < 5; ++i)
        r[QString::fromLatin1(colunas[i])] = QStringLiteral("[%1]").arg(QString::fromLatin1(colunas[i + 1])).repeated(85);
    r[QStringLiteral("f")] = QString(255, QLatin1Char('x'));
    EXPECT_EQ(MensagemDe([&] { w->EtiquetaArgoxEan13(Json({r})); }),
              QStringLiteral("Texto da etiqueta passa de 65536 caracteres ao substituir [c]"));
    EXPECT_TRUE(Enviado().isEmpty());
}

TEST_F(Etiquetas, BadDataEndsTheJobWithAnError)
{
    EXPECT_FALSE(MensagemDe([&] { w->EtiquetaArgoxEan13(QStringLiteral("{\"a\":1}")); }).isEmpty());
    EXPECT_FALSE(MensagemDe([&] { w->EtiquetaArgoxEan13(QStringLiteral("não é json")); }).isEmpty());
    EXPECT_FALSE(MensagemDe([&] { w->EtiquetaArgoxEan13(QStringLiteral("[{\"Outro\":\"1\"}]")); }).isEmpty());
    EXPECT_TRUE(Enviado().isEmpty());
    // Activation failures end the job before anything is read.
    DefinirPorta(m_dir.filePath(QStringLiteral("sem/pasta/etiqueta.prn")));
    const QString erro = MensagemDe([&] { w->EtiquetaArgoxEan13(TWqPrincipal::AmostraEtiquetaArgoxEan13()); });
    EXPECT_TRUE(erro.contains(QStringLiteral("sem/pasta/etiqueta.prn"))) << erro.toStdString();
}

// ---- service-order labels

QByteArray EtiquetaOS(int coluna, const QByteArray &empresa, const QByteArray &id, const QByteArray &nome,
                      const QByteArray &fone)
{
    const int h[] = {45, 405, 745}, hid[] = {85, 435, 775};
    return "12110000170" + P4(h[coluna]) + empresa + "\r" + "11110000150" + P4(h[coluna]) + "OS Interna\r" +
           "13110000100" + P4(hid[coluna]) + id + "\r" + "12110000055" + P4(h[coluna]) + nome + "\r" + "12110000015" +
           P4(h[coluna]) + fone + "\r";
}

QString DadosOS(const QString &coluna, const QString &quantidade, const QString &cliente = QStringLiteral("Maria"))
{
    return Json({{{QStringLiteral("Empresa_NomeFantasia"), QStringLiteral("Ótica Ávila")},
                  {QStringLiteral("ColunaNaBobina"), coluna},
                  {QStringLiteral("QuantidadeEtiquetas"), quantidade},
                  {QStringLiteral("Id"), QStringLiteral(" 999 ")},
                  {QStringLiteral("Cliente_Nome"), cliente},
                  {QStringLiteral("Cliente_Telefone"), QStringLiteral("(11) 5555-0000")}}});
}

TEST_F(Etiquetas, ServiceOrderLabelsStartAtTheGivenColumn)
{
    const QByteArray nome = "Maria" + QByteArray(13, ' ');
    auto os = [&](int c) { return EtiquetaOS(c, "OTICA AVILA", "999", nome, "(11) 5555-0000"); };
    w->OSEtiquetaArgox(DadosOS(QStringLiteral("2"), QStringLiteral("4")));
    EXPECT_BYTES(kInicioArgox + os(1) + os(2) + kFimArgox + kInicioArgox + os(0) + os(1) + kFimArgox, Enviado());

    // Column 0: the first label is not placed. Column 5: an empty row is printed first.
    w->OSEtiquetaArgox(DadosOS(QStringLiteral("0"), QStringLiteral("2")));
    EXPECT_BYTES(kInicioArgox + os(0) + kFimArgox, Enviado());
    w->OSEtiquetaArgox(DadosOS(QStringLiteral("5"), QStringLiteral("2")));
    EXPECT_BYTES(kInicioArgox + kFimArgox + kInicioArgox + os(0) + kFimArgox, Enviado());

    // The customer name is cut or filled to 18 characters.
    w->OSEtiquetaArgox(DadosOS(QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("Nome Muito Comprido Demais X")));
    EXPECT_TRUE(Enviado().contains("121100000550045Nome Muito Comprid\r"));

    EXPECT_EQ(MensagemDe([&] { w->OSEtiquetaArgox(DadosOS(QStringLiteral("dois"), QStringLiteral("1"))); }),
              QStringLiteral("'dois' não é um número inteiro válido"));
    EXPECT_TRUE(Enviado().isEmpty());
}

// A count no service order needs (a mistyped field, a number where the id was meant) would hold the agent
// and the printer for hours: it is refused before anything is sent; the largest count allowed prints.
TEST_F(Etiquetas, ServiceOrderLabelCountHasAnUpperBound)
{
    EXPECT_EQ(MensagemDe([&] { w->OSEtiquetaArgox(DadosOS(QStringLiteral("1"), QStringLiteral("2000000000"))); }),
              QStringLiteral("Quantidade de etiquetas acima do limite de 1000: 2000000000"));
    EXPECT_EQ(MensagemDe([&] { w->OSEtiquetaArgox(DadosOS(QStringLiteral("1"), QStringLiteral("1001"))); }),
              QStringLiteral("Quantidade de etiquetas acima do limite de 1000: 1001"));
    EXPECT_TRUE(Enviado().isEmpty());
    w->OSEtiquetaArgox(DadosOS(QStringLiteral("1"), QStringLiteral("1000")));
    EXPECT_EQ(Enviado().count(kFimArgox), 334);
}

// ---- Elgin L42 DT

TEST_F(Etiquetas, ElginSamplesAreByteExact)
{
    w->EtiquetaElginL42DTSemCodigoBarras(TWqPrincipal::AmostraEtiquetaElginL42DTSemCodigoBarras());
    EXPECT_BYTES(kInicioElgin + "A304,1,0,2,1,2,N,\"EMPRESA DE TESTE\"\n" + "A304,48,0,2,1,1,N,\"BANQUETA 17 BAR ENC\"\n" +
                     "A304,72,0,2,1,1,N,\"CHAPA LISA ALTA PES\"\n" + "A304,104,0,2,1,1,N,\"REF.: 0223 123\"\n" +
                     "A304,132,0,2,1,1,N,\"ID: PP 21312\"\n" + "A304,160,0,2,1,3,N,\" R$ 51,22\"\n" + kFimElgin,
                 Enviado());
    w->EtiquetaElginL42DTComQRCodeLVT(TWqPrincipal::AmostraEtiquetaElginL42DTComQRCodeLVT());
    EXPECT_BYTES(kInicioElgin + "A304,1,0,2,1,2,N,\"EMPRESA DE TESTE\"\n" + "A304,48,0,2,1,1,N,\"ID: PP 21312\"\n" +
                     "b352,72,Q,m2,s5,eL,iA,\"velnori.example\"\n" + kFimElgin,
                 Enviado());
}

TEST_F(Etiquetas, ElginPriceLine)
{
    auto registro = [](const QString &valor) {
        return Json({{{QStringLiteral("Empresa"), QStringLiteral("E")},
                      {QStringLiteral("NomeProduto1"), QStringLiteral("P1")},
                      {QStringLiteral("NomeProduto2"), QStringLiteral("P2")},
                      {QStringLiteral("Referencia"), QStringLiteral("R")},
                      {QStringLiteral("Codigo"), QStringLiteral("C")},
                      {QStringLiteral("Valor"), valor}}});
    };
    // The amount is sent with a decimal comma whatever the machine's language; it is printed with the machine's
    // separators.
    const struct {
        const char *maquina;
        const char *valor;
        const char *linha;
    } casos[] = {{"pt_BR", "12,5", " R$ 12,50"}, {"pt_BR", "1234,5", " R$ 1.234,50"}, {"pt_BR", "0,00", ""},
                 {"pt_BR", "-3,00", ""},         {"en_US", "12,5", " R$ 12.50"},     {"en_US", "1234,5", " R$ 1,234.50"}};
    for (const auto &c : casos) {
        ScopedLocale maquina(c.maquina);
        w->EtiquetaElginL42DTSemCodigoBarras(registro(QString::fromLatin1(c.valor)));
        EXPECT_TRUE(Enviado().contains("A304,160,0,2,1,3,N,\"" + QByteArray(c.linha) + "\"\n")) << c.maquina << " " << c.valor;
    }
    ScopedLocale ingles("en_US");
    for (const char *ruim : {"", "doze", "1.234,5", "12.5"}) {
        EXPECT_FALSE(MensagemDe([&] { w->EtiquetaElginL42DTSemCodigoBarras(registro(QString::fromLatin1(ruim))); }).isEmpty())
            << ruim;
        EXPECT_TRUE(Enviado().isEmpty()) << ruim;
    }
}

TEST_F(Etiquetas, ElginPrintsEachRecordAfterAPause)
{
    w->PausaEtiquetaElginMs = 100;
    QList<QVariantMap> r;
    for (int i = 0; i < 3; ++i)
        r << QVariantMap{{QStringLiteral("Empresa"), QStringLiteral("E")},
                         {QStringLiteral("Codigo"), QString::number(i)},
                         {QStringLiteral("Link"), QStringLiteral("https://velnori.example/") + QString(200, 'x')}};
    QElapsedTimer t;
    t.start();
    w->EtiquetaElginL42DTComQRCodeLVT(Json(r));
    EXPECT_GE(t.elapsed(), 300);
    const QByteArray enviado = Enviado();
    EXPECT_EQ(enviado.count(kInicioElgin), 3);
    EXPECT_EQ(enviado.count(",Q,m2,s5,eL,iA,\"https://velnori.example/" + QByteArray(200, 'x') + "\""), 3);
}

// ---- dynamic layouts

TEST_F(Etiquetas, DynamicSamplesGiveTheirStreams)
{
    auto epl = [](int h, int v, int mv, const QByteArray &t) {
        return "A" + QByteArray::number(h) + "," + QByteArray::number(v) + ",0,2,1," + QByteArray::number(mv) + ",N,\"" + t +
               "\"\n";
    };
    const QByteArray empresa = "EMPRESA DE TESTE";
    QByteArray esperado[5];
    esperado[0] = kInicioElgin + epl(304, 1, 2, empresa) + epl(304, 48, 1, "BANQUETA 17 BAR ENC") +
                  epl(304, 72, 1, "CHAPA LISA ALTA PES") + epl(304, 104, 1, "REF.: 0223 123") +
                  epl(304, 132, 1, "ID: PP 21312") + epl(304, 160, 3, "R$ 51,22") + kFimElgin;
    esperado[1] = kInicioArgox;
    for (int h : {55, 405})
        esperado[1] += "12110000170" + P4(h) + empresa + "\r" + "1F220600080" + P4(h) + "7896545654111\r" +
                       "12120000020" + P4(h) + "  R$ 51,22\r";
    esperado[1] += kFimArgox;
    esperado[2] = kInicioArgox + "121100001700055" + empresa + "\r" + "1W1D4400000300055" "2,LA,velnori.example\r" + kFimArgox;
    esperado[3] = kInicioElgin;
    const int hs[] = {36, 316, 595};
    for (int i = 0; i < 3; ++i)
        esperado[3] += epl(hs[i], 32, 2, empresa) + epl(hs[i], 68, 1, "REF: 456589787") + epl(hs[i], 92, 1, "TAM: P") +
                       "B" + QByteArray::number(hs[i]) + ",116,0,9,2,2,48,N,\"" + (i == 0 ? "66259" : "66259987") + "\"\n" +
                       epl(hs[i], 216, 2, "  R$ 51,22");
    esperado[3] += kFimElgin;
    esperado[4] = kInicioElgin + epl(304, 1, 2, empresa) + epl(304, 48, 1, "PP 21312") +
                  "b352,72,Q,m2,s5,eL,iA,\"https://velnori.example/p/21312\"\n" + kFimElgin;
    for (int i = 0; i < 5; ++i) {
        EXPECT_FALSE(TWqPrincipal::CaptionEtiquetaDinamica(i).isEmpty());
        w->EtiquetaDinamica(TWqPrincipal::AmostraEtiquetaDinamica(i));
        EXPECT_BYTES(esperado[i], Enviado()) << "sample " << i;
    }
}

// A dynamic element with every key; `campos` overrides.
QVariantMap Elemento(const QString &linha, const QString &tipo, const QVariantMap &campos = {})
{
    QVariantMap e;
    for (const char *k : {"Orientacao", "Fonte", "MultiplicadorH", "MultiplicadorV", "Vertical", "Horizontal",
                          "ConteudoAntes", "Conteudo", "ConteudoDepois", "TipoBarras", "LarguraBarraLarga",
                          "LarguraBarraFina", "AlturaCodigoBarras", "TamanhoQRCode"})
        e.insert(QString::fromLatin1(k), QString());
    e[QStringLiteral("Modelo")] = QStringLiteral("ZPLII");
    e[QStringLiteral("QtdColunas")] = QStringLiteral("3");
    e[QStringLiteral("Linha")] = linha;
    e[QStringLiteral("Tipo")] = tipo;
    e[QStringLiteral("Conteudo")] = QStringLiteral("L") + linha;
    e[QStringLiteral("Fonte")] = QStringLiteral("0");
    for (auto it = campos.begin(); it != campos.end(); ++it)
        e[it.key()] = it.value();
    return e;
}

TEST_F(Etiquetas, DynamicRowsFollowLinesAndColumns)
{
    QList<QVariantMap> duas;
    for (int l = 0; l < 2; ++l)
        for (const char *linha : {"1", "2", "3"})
            duas << Elemento(QString::fromLatin1(linha), QStringLiteral("Texto"));
    w->EtiquetaDinamica(Json(duas));
    EXPECT_EQ(Enviado().count("^XA"), 1);
    QList<QVariantMap> quatro = duas + duas;
    w->EtiquetaDinamica(Json(quatro));
    const QByteArray enviado = Enviado();
    EXPECT_EQ(enviado.count("^XA"), 2);
    EXPECT_EQ(enviado.mid(enviado.lastIndexOf("^XA")).count("^FD"), 3); // the fourth label alone
}

TEST_F(Etiquetas, DynamicElementRules)
{
    const QList<QVariantMap> elementos = {
        Elemento("1", "Texto", {{"Orientacao", "270"}, {"ConteudoAntes", "<"}, {"ConteudoDepois", ">"}}),
        Elemento("2", "Texto", {{"Orientacao", "Normal"}, {"Fonte", "x"}}),          // keeps 270, font 0
        Elemento("3", "Barras", {{"TipoBarras", "CODE128"}, {"Orientacao", "90"}}),  // always upright, height 60
        Elemento("4", "Barras", {{"TipoBarras", "F"}}),                              // keeps CODE128
        Elemento("5", "QRCode", {{"ConteudoAntes", "ignored"}}),                     // module width 3
        Elemento("6", "Nada"),
        Elemento("7", "Texto"),                                                      // orientation 90 now
    };
    w->EtiquetaDinamica(Json(elementos));
    const QByteArray enviado = Enviado();
    EXPECT_TRUE(enviado.contains("^FO1,1^A0B,1,1^FD<L1>^FS\r\n"));
    EXPECT_TRUE(enviado.contains("^FO1,1^A0B,1,1^FDL2^FS\r\n"));
    EXPECT_TRUE(enviado.contains("^FO1,1^BY1,,60^BCN,48,N,N^FDL3^FS\r\n"));
    EXPECT_TRUE(enviado.contains("^FO1,1^BY1,,60^BCN,48,N,N^FDL4^FS\r\n"));
    EXPECT_TRUE(enviado.contains("^FO1,1^BQN,2,3,^FDLA,L5^FS\r\n"));
    EXPECT_TRUE(enviado.contains("^FO1,1^A0R,1,1^FDL7^FS\r\n"));
    EXPECT_FALSE(enviado.contains("L6"));
}

TEST_F(Etiquetas, DynamicZplLayoutRendersAndDecodes)
{
    const QString falta = ZplRenderIndisponivel();
    if (!falta.isEmpty())
        GTEST_SKIP() << falta.toStdString();
    // Two labels on one row: a text, an EAN-13 barcode and a QR code each.
    QList<QVariantMap> elementos;
    for (int h : {50, 500}) {
        const QString hs = QString::number(h);
        elementos << Elemento("1", "Texto", {{"Horizontal", hs}, {"Vertical", "50"}, {"MultiplicadorH", "30"}, {"MultiplicadorV", "30"}})
                  << Elemento("2", "Barras", {{"Horizontal", hs}, {"Vertical", "150"},
                                              {"Conteudo", h == 50 ? "789654321012" : "789000000001"},
                                              {"LarguraBarraFina", "3"}, {"AlturaCodigoBarras", "150"}})
                  << Elemento("3", "QRCode", {{"Horizontal", hs}, {"Vertical", "400"}, {"Conteudo", "Velnori " + hs},
                                              {"TamanhoQRCode", "5"}});
    }
    w->EtiquetaDinamica(Json(elementos));
    QTemporaryDir dir;
    QString erro;
    const QStringList pngs = RenderizarZpl(Enviado(), dir, erro);
    ASSERT_EQ(pngs.size(), 1) << erro.toStdString();
    const QStringList achados = DecodificarBarras(pngs.first());
    EXPECT_TRUE(achados.contains(QStringLiteral("EAN-13:7896543210128"))) << achados.join(' ').toStdString();
    EXPECT_TRUE(achados.contains(QStringLiteral("EAN-13:7890000000017"))) << achados.join(' ').toStdString();
    EXPECT_TRUE(achados.contains(QStringLiteral("QR-Code:Velnori 50"))) << achados.join(' ').toStdString();
    EXPECT_TRUE(achados.contains(QStringLiteral("QR-Code:Velnori 500"))) << achados.join(' ').toStdString();
}

TEST_F(Etiquetas, DynamicBadLayoutsFailWithoutPrinting)
{
    const struct {
        const char *nome;
        QString dados;
    } casos[] = {
        {"not JSON", QStringLiteral("{{{")},
        {"not an array", QStringLiteral("{\"Modelo\":\"PPLA\"}")},
        {"unknown keys only", QStringLiteral("[{\"Model\":\"PPLA\",\"Line\":\"1\"}]")},
        {"QtdColunas not a number", Json({Elemento("1", "Texto", {{"QtdColunas", "três"}})})},
        {"Linha not a number", Json({Elemento("x", "Texto")})},
        {"position out of range", Json({Elemento("1", "Texto", {{"Vertical", "99999"}})})},
        {"unknown model", Json({Elemento("1", "Texto", {{"Modelo", "XPTO"}})})},
    };
    for (const auto &c : casos) {
        EXPECT_FALSE(MensagemDe([&] { w->EtiquetaDinamica(c.dados); }).isEmpty()) << c.nome;
        EXPECT_TRUE(Enviado().isEmpty()) << c.nome;
    }
    // An empty array prints nothing and is no error.
    EXPECT_EQ(MensagemDe([&] { w->EtiquetaDinamica(QStringLiteral("[]")); }), QString());
    EXPECT_EQ(MensagemDe([&] { w->EtiquetaDinamica(QString()); }), QString());
    EXPECT_TRUE(Enviado().isEmpty());
}

// Jobs of several rows: seven product labels (three rows of three), three Elgin labels, and four dynamic labels of
// three lines in three columns (two rows).
struct DadosEmLinhas
{
    QString produtos, elgin, dinamica;
    DadosEmLinhas()
    {
        QList<QVariantMap> p, e, d;
        for (int i = 0; i < 7; ++i)
            p << Produto(QString::number(i), QStringLiteral("Item"));
        for (int i = 0; i < 3; ++i)
            e << QVariantMap{{QStringLiteral("Empresa"), QStringLiteral("E")},
                             {QStringLiteral("Codigo"), QString::number(i)},
                             {QStringLiteral("Link"), QStringLiteral("velnori.example")}};
        for (int etiqueta = 0; etiqueta < 4; ++etiqueta)
            for (const char *linha : {"1", "2", "3"})
                d << Elemento(QString::fromLatin1(linha), QStringLiteral("Texto"));
        produtos = Json(p);
        elgin = Json(e);
        dinamica = Json(d);
    }
};

// Each pause comes once, before the row (or dynamic label) it holds back, as the printer needs it: checking the
// whole job before it is sent waits none of them.
TEST_F(Etiquetas, PausesComeOnceBeforeTheRowsTheyHoldBack)
{
    using namespace EtiquetasAgente;
    const DadosEmLinhas d;
    const struct {
        const char *job;
        void (*trabalho)(const TParametros &, const QString &);
        QString dados;
        QByteArray inicioLinha;
        int ms;
        QList<int> linhasAntes; // printed rows already at the port at each pause
    } casos[] = {
        {"EtiquetaArgoxEan13", &EtiquetaArgoxEan13, d.produtos, kInicioArgox, 3, {0, 1, 2}},
        {"OSEtiquetaArgox", &OSEtiquetaArgox, DadosOS(QStringLiteral("2"), QStringLiteral("4")), kInicioArgox, 3, {0, 1}},
        {"EtiquetaElginL42DTComQRCodeLVT", &EtiquetaElginL42DTComQRCodeLVT, d.elgin, kInicioElgin, 5, {0, 1, 2}},
        // Four labels in three columns: a pause before each label after the first, and one before the last row.
        {"EtiquetaDinamica", &EtiquetaDinamica, d.dinamica, "^XA", 7, {0, 0, 0, 1}},
    };
    const QString porta = m_dir.filePath(QStringLiteral("etiqueta.prn"));
    for (const auto &c : casos) {
        SCOPED_TRACE(c.job);
        TParametros p;
        p.Porta = porta;
        p.PausaLinhaArgoxMs = 3;
        p.PausaEtiquetaElginMs = 5;
        p.PausaEtiquetaDinamicaMs = 7;
        QList<int> linhasAntes;
        p.Esperar = [&](int ms) {
            EXPECT_EQ(ms, c.ms);
            QFile f(porta);
            linhasAntes << (f.open(QIODevice::ReadOnly) ? int(f.readAll().count(c.inicioLinha)) : 0);
        };
        c.trabalho(p, c.dados);
        EXPECT_EQ(linhasAntes, c.linhasAntes);
        EXPECT_EQ(Enviado().count(c.inicioLinha), c.linhasAntes.constLast() + 1);
    }
}

// The agent closing is looked at before each row goes (a row: one print command; an Elgin label): no row goes
// after it, those before it are whole at the port, and the job ends telling how many of all its rows (as its
// rehearsal laid them out) were sent.
TEST_F(Etiquetas, AStopSendsNoFurtherRowAndTellsHowManyWereSent)
{
    using namespace EtiquetasAgente;
    const DadosEmLinhas d;
    const struct {
        const char *job;
        void (*trabalho)(const TParametros &, const QString &);
        QString dados;
        int linhas;
    } casos[] = {
        {"EtiquetaArgoxEan13", &EtiquetaArgoxEan13, d.produtos, 3},
        {"EtiquetaArgoxEan13_Modelo2", &EtiquetaArgoxEan13_Modelo2, d.produtos, 3},
        {"OSEtiquetaArgox", &OSEtiquetaArgox, DadosOS(QStringLiteral("2"), QStringLiteral("7")), 3},
        {"EtiquetaElginL42DTComQRCodeLVT", &EtiquetaElginL42DTComQRCodeLVT, d.elgin, 3},
        {"EtiquetaDinamica", &EtiquetaDinamica, d.dinamica, 2},
    };
    const QString porta = m_dir.filePath(QStringLiteral("etiqueta.prn"));
    for (const auto &c : casos) {
        SCOPED_TRACE(c.job);
        // The whole job, and where each of its rows begins at the port; its rows counted on the record it is given.
        TParametros inteiro;
        inteiro.Porta = porta;
        inteiro.Registro = std::make_shared<TRegistroTrabalhos>(nullptr);
        inteiro.Trabalho = inteiro.Registro->AbrirTrabalho(QStringLiteral("Trabalho inteiro"), false);
        QList<qint64> inicios;
        inteiro.Encerrando = [&] {
            inicios << QFileInfo(porta).size();
            return false;
        };
        c.trabalho(inteiro, c.dados);
        const QByteArray tudo = Enviado();
        ASSERT_EQ(inicios.size(), c.linhas);
        EXPECT_EQ(inteiro.Registro->Progresso(inteiro.Trabalho),
                  QStringLiteral("; %1 de %1 linhas enviadas à impressora").arg(c.linhas));
        // Stopped before the first row, after the first, and before the last (on a record of the job's own).
        for (const int enviadas : {0, 1, c.linhas - 1}) {
            SCOPED_TRACE(enviadas);
            TParametros p;
            p.Porta = porta;
            int perguntas = 0;
            p.Encerrando = [&] { return ++perguntas > enviadas; };
            QString mensagem;
            try {
                c.trabalho(p, c.dados);
                ADD_FAILURE() << "the job went on to its end";
            } catch (const EEtiquetasInterrompidas &e) {
                mensagem = e.Message();
            }
            EXPECT_EQ(mensagem, QStringLiteral("Etiquetas interrompidas: o agente está sendo fechado; %1 de %2 linhas "
                                               "enviadas à impressora")
                                    .arg(enviadas)
                                    .arg(c.linhas));
            EXPECT_EQ(perguntas, enviadas + 1) << "asked once before each row, and never by the rehearsal";
            // Whole rows: exactly the job's first rows, up to where its next row begins.
            EXPECT_BYTES(tudo.left(inicios[enviadas]), Enviado());
        }
    }
}

// A USB label printer announces its language, which replaces the job's when its port opens: the job's values are
// checked in that language, so a layout the printer takes is not refused for the language the data names.
TEST_F(Etiquetas, JobsAreCheckedInTheLanguageTheUsbPrinterAnnounces)
{
    const QString lp7 = QStringLiteral("/dev/usb/lp7");
    KernelIdFalso kernel;
    kernel.Dispositivo(lp7);
    DefinirPorta(lp7);
    // 20000 dots down is beyond PPLA, within ZPL: the job prints, in ZPL.
    kernel.Usb(7, "MFG:X;CMD:ZPL;");
    EXPECT_EQ(MensagemDe([&] {
                  w->EtiquetaDinamica(Json({Elemento("1", "Texto", {{"Modelo", "PPLA"}, {"Vertical", "20000"}})}));
              }),
              QString());
    const QByteArray zpl = kernel.Recebido(lp7);
    EXPECT_TRUE(zpl.startsWith("^XA")) << Visivel(zpl);
    EXPECT_TRUE(zpl.contains("L1")) << Visivel(zpl);
    // Where the printer announces PPLA, the value is refused before a byte is sent.
    kernel.Dispositivo(lp7);
    kernel.Usb(7, "MFG:X;CMD:PPLA;");
    EXPECT_EQ(MensagemDe([&] {
                  w->EtiquetaDinamica(Json({Elemento("1", "Texto", {{"Modelo", "ZPLII"}, {"Vertical", "20000"}})}));
              }),
              QStringLiteral("Vertical deve ser de 0 a 9999"));
    EXPECT_EQ(kernel.Recebido(lp7), QByteArray());
}

// A port that cannot be opened is what the job reports, whatever its data holds: the port is opened before the
// data is read or laid out. Only the dynamic label reads its data first, for the language it names.
TEST_F(Etiquetas, AnUnusablePortIsReportedBeforeBadData)
{
    QTcpServer fechado;
    fechado.listen(QHostAddress::LocalHost, 0);
    const QString porta = QStringLiteral("TCP:127.0.0.1:%1").arg(fechado.serverPort());
    fechado.close();
    DefinirPorta(porta);
    const QString portaRecusada = QStringLiteral("Não foi possível abrir a porta ") + porta + QStringLiteral(": ");
    QVariantMap elgin{{QStringLiteral("Empresa"), QStringLiteral("E")},     {QStringLiteral("NomeProduto1"), QStringLiteral("P1")},
                      {QStringLiteral("NomeProduto2"), QStringLiteral("P2")}, {QStringLiteral("Referencia"), QStringLiteral("R")},
                      {QStringLiteral("Codigo"), QStringLiteral("C")},        {QStringLiteral("Valor"), QStringLiteral("doze")}};
    const struct {
        const char *nome;
        std::function<void()> trabalho;
        QString erro; // the start of the message
    } casos[] = {
        {"service-order count not a number", [&] { w->OSEtiquetaArgox(DadosOS(QStringLiteral("1"), QStringLiteral("três"))); },
         portaRecusada},
        {"product without its fields", [&] { w->EtiquetaArgoxEan13(QStringLiteral("[{\"Outro\":\"1\"}]")); }, portaRecusada},
        {"product data not an array", [&] { w->EtiquetaArgoxEan13_Modelo2(QStringLiteral("{\"a\":1}")); }, portaRecusada},
        {"price not an amount", [&] { w->EtiquetaElginL42DTSemCodigoBarras(Json({elgin})); }, portaRecusada},
        {"column count not a number",
         [&] { w->EtiquetaDinamica(Json({Elemento("1", "Texto", {{"QtdColunas", "três"}})})); }, portaRecusada},
        {"layout not an array", [&] { w->EtiquetaDinamica(QStringLiteral("{\"a\":1}")); },
         QStringLiteral("Invalid class typecast")},
    };
    for (const auto &c : casos) {
        SCOPED_TRACE(c.nome);
        const QString erro = MensagemDe(c.trabalho);
        EXPECT_TRUE(erro.startsWith(c.erro)) << erro.toStdString();
    }
}

// ---- end to end: link fetch, label job, printer port

class EtiquetasPonta : public EtiquetasFixture
{
protected:
    void SetUp() override
    {
        EtiquetasFixture::SetUp();
        servidor.Route("/etiquetas", HttpReply::Text(TWqPrincipal::AmostraEtiquetaArgoxEan13().toUtf8(), "application/json"));
        w->MaxTentativasLink = 3;
        w->PausaTentativaLinkMs = 10;
    }
    void TearDown() override
    {
        EtiquetasFixture::TearDown();
    }
    QString LogDoDia() const
    {
        QFile f(TWqPrincipal::CaminhoLogDoDia(w->Opcoes.PastaBaseLog, QDateTime::currentDateTime()));
        return f.open(QIODevice::ReadOnly) ? CodePage::FromCp1252(f.readAll()) : QString();
    }
    LocalHttpServer servidor;
    OuvinteTcp ouvinte;
};

TEST_F(EtiquetasPonta, PostedCommandPrintsOnTheTcpPrinter)
{
    DefinirPorta(QStringLiteral("TCP:127.0.0.1:%1").arg(ouvinte.Porta()));
    THttpRequestInfo pedido;
    pedido.Command = QStringLiteral("POST");
    pedido.Params = {{QStringLiteral("TipoImpressao"), QStringLiteral("EtiquetaArgoxEan13")},
                     {QStringLiteral("Link"), servidor.Url(QStringLiteral("/etiquetas"))}};
    w->svsCommandGet(pedido);
    ASSERT_TRUE(ouvinte.Esperar(1, 10000));
    EXPECT_EQ(ouvinte.recebidos.size(), 1);
    EXPECT_BYTES(AmostraEan13Esperada(), ouvinte.recebidos.first());
}

TEST_F(EtiquetasPonta, LinkToTcpPrinterIsOneConnectionWithTwoRows)
{
    DefinirPorta(QStringLiteral("TCP:127.0.0.1:%1").arg(ouvinte.Porta()));
    w->ImprimirEtiquetaArgoxEan13(servidor.Url(QStringLiteral("/etiquetas")));
    ASSERT_TRUE(ouvinte.Esperar(1, 10000));
    EXPECT_EQ(ouvinte.recebidos.size(), 1);
    EXPECT_BYTES(AmostraEan13Esperada(), ouvinte.recebidos.first());
    EXPECT_EQ(servidor.RequestCount("/etiquetas"), 1);
}

TEST_F(EtiquetasPonta, LinkToRawCupsQueue)
{
    FilaCupsRaw fila(QStringLiteral("VelnoriEtqJob"), ouvinte.Porta());
    if (fila.Nome().isEmpty())
        GTEST_SKIP() << "no CUPS scheduler to create a raw queue in (scripts/test-services.sh starts one)";
    DefinirPorta(QStringLiteral("RAW:") + fila.Nome());
    w->ImprimirEtiquetaArgoxEan13(servidor.Url(QStringLiteral("/etiquetas")));
    // One raw job per printed row.
    ASSERT_TRUE(ouvinte.Esperar(2, 60000)) << "jobs delivered: " << ouvinte.recebidos.size();
    EXPECT_BYTES(AmostraEan13Esperada(), ouvinte.recebidos[0] + ouvinte.recebidos[1]);
}

TEST_F(EtiquetasPonta, DeadPortIsRetriedByTheFetcherAndTheAgentGoesOn)
{
    DefinirPorta(QStringLiteral("TCP:127.0.0.1:%1").arg(LocalHttpServer::UnusedPort()));
    const quint16 morta = quint16(w->Configuracoes.CaminhoLPT.section(QLatin1Char(':'), 2).toUInt());
    EXPECT_NO_THROW(w->ImprimirEtiquetaArgoxEan13(servidor.Url(QStringLiteral("/etiquetas"))));
    EXPECT_EQ(servidor.RequestCount("/etiquetas"), 3);
    const QString falha = QStringLiteral("Erro ao consultar: Não foi possível abrir a porta TCP:127.0.0.1:%1").arg(morta);
    EXPECT_EQ(LogDoDia().count(falha), 3) << LogDoDia().toStdString();
    // The same job runs again once the printer answers.
    DefinirPorta(QStringLiteral("TCP:127.0.0.1:%1").arg(ouvinte.Porta()));
    w->ImprimirEtiquetaArgoxEan13(servidor.Url(QStringLiteral("/etiquetas")));
    ASSERT_TRUE(ouvinte.Esperar(1, 10000));
    EXPECT_BYTES(AmostraEan13Esperada(), ouvinte.recebidos.first());
}

// A printer that is off (a connect to its port never completes): each attempt of a link job waits the port's
// 3 s and fails with its line, while a page that asks meanwhile is answered at once.
TEST_F(EtiquetasPonta, AConnectThatNeverCompletesAnswersMeanwhileAndKeepsItsAttempts)
{
    OuvinteLotado desligada;
    ASSERT_TRUE(desligada.Trava()) << "a connect to a full listener does not hang here (net.ipv4.tcp_abort_on_overflow?)";
    const QString porta = QStringLiteral("TCP:127.0.0.1:%1").arg(desligada.Porta());
    DefinirPorta(porta);
    w->MaxTentativasLink = 2;
    QElapsedTimer relogio;
    qint64 atendidoEm = -1;
    QTimer::singleShot(500, w.get(), [&] {
        THttpRequestInfo pedido;
        pedido.Command = QStringLiteral("GET");
        w->svsCommandGet(pedido);
        atendidoEm = relogio.elapsed();
    });
    relogio.start();
    w->ImprimirEtiquetaArgoxEan13(servidor.Url(QStringLiteral("/etiquetas")));
    const qint64 levou = relogio.elapsed();
    EXPECT_GE(atendidoEm, 500);
    EXPECT_LT(atendidoEm, 1500) << "the page waited for the connect";
    const QString falha = QStringLiteral("Erro ao consultar: Não foi possível abrir a porta ") + porta +
                          QStringLiteral(": Socket operation timed out");
    EXPECT_EQ(LogDoDia().count(falha), 2) << LogDoDia().toStdString();
    EXPECT_EQ(servidor.RequestCount("/etiquetas"), 2);
    EXPECT_GE(levou, 2 * 3000);
}

// A job whose data fails in a later row prints nothing at any of its attempts, through the command as the web
// application posts it: each attempt opens the printer's port and closes it without a byte, the log has the
// failure of each attempt.
TEST_F(EtiquetasPonta, ALaterBadRowFailsEveryAttemptWithNothingSent)
{
    DefinirPorta(QStringLiteral("TCP:127.0.0.1:%1").arg(ouvinte.Porta()));
    // Four products: the fourth, on the second row, holds the bad value.
    auto produtos = [](const QString &campo, const QString &valorDoQuarto) {
        QList<QVariantMap> r;
        for (int i = 0; i < 4; ++i)
            r << Produto(QString::number(i), QStringLiteral("ok"));
        r[3][campo] = valorDoQuarto;
        return Json(r);
    };
    auto elgin = [](const QString &campo, const QString &valorDaSegunda) {
        QVariantMap r{{QStringLiteral("Empresa"), QStringLiteral("E")},     {QStringLiteral("NomeProduto1"), QStringLiteral("P1")},
                      {QStringLiteral("NomeProduto2"), QStringLiteral("P2")}, {QStringLiteral("Referencia"), QStringLiteral("R")},
                      {QStringLiteral("Codigo"), QStringLiteral("C")},        {QStringLiteral("Valor"), QStringLiteral("1,00")},
                      {QStringLiteral("Link"), QStringLiteral("velnori.example")}};
        QVariantMap segunda = r;
        segunda[campo] = valorDaSegunda;
        return Json({r, segunda});
    };
    // Two labels of one column, so the first is a printed row of its own; the second's last element is bad.
    auto dinamica = [](const QVariantMap &ruim) {
        const QVariantMap umaColuna{{QStringLiteral("QtdColunas"), QStringLiteral("1")}};
        QVariantMap ultimo = umaColuna;
        ultimo.insert(ruim);
        return Json({Elemento("1", "Texto", umaColuna), Elemento("2", "Texto", umaColuna), Elemento("1", "Texto", umaColuna),
                     Elemento("2", "Texto", ultimo)});
    };
    const struct {
        const char *tipo;
        QString dados;
        QString erro;
    } casos[] = {
        // "REF " and a reference of 255 characters (the most a field keeps) make a line too long for PPLA.
        {"EtiquetaArgoxEan13", produtos(QStringLiteral("ProdutoCodigoReferencia"), QString(255, QLatin1Char('x'))),
         QStringLiteral("Tamanho máximo para o texto 255 caracteres")},
        {"EtiquetaArgoxEan13_Modelo2", produtos(QStringLiteral("ProdutoDescricao"), QStringLiteral("[Inexistente]")),
         QStringLiteral("Field 'Inexistente' not found")},
        {"EtiquetaElginL42DTSemCodigoBarras", elgin(QStringLiteral("Valor"), QStringLiteral("doze")),
         QStringLiteral("'doze' não é um valor monetário válido")},
        {"EtiquetaElginL42DTComQRCodeLVT", elgin(QStringLiteral("Codigo"), QStringLiteral("[Inexistente]")),
         QStringLiteral("Field 'Inexistente' not found")},
        {"EtiquetaDinamica", dinamica({{QStringLiteral("Vertical"), QStringLiteral("99999")}}),
         QStringLiteral("Vertical deve estar entre 0 e 32000")},
        {"EtiquetaDinamica", dinamica({{QStringLiteral("QtdColunas"), QStringLiteral("três")}}),
         QStringLiteral("'três' não é um número inteiro válido")},
    };
    for (const auto &c : casos) {
        SCOPED_TRACE(c.tipo);
        SCOPED_TRACE(c.erro.toStdString());
        servidor.Route("/ruim", HttpReply::Text(c.dados.toUtf8(), "application/json"));
        servidor.ClearRequests();
        const QString falha = QStringLiteral("Erro ao consultar: ") + c.erro;
        const qsizetype falhasAntes = LogDoDia().count(falha);
        THttpRequestInfo pedido;
        pedido.Command = QStringLiteral("POST");
        pedido.Params = {{QStringLiteral("TipoImpressao"), QString::fromLatin1(c.tipo)},
                         {QStringLiteral("Link"), servidor.Url(QStringLiteral("/ruim?id=1"))}};
        w->svsCommandGet(pedido);
        EXPECT_EQ(servidor.RequestCount("/ruim"), 3);
        EXPECT_EQ(LogDoDia().count(falha) - falhasAntes, 3) << LogDoDia().toStdString();
        EXPECT_TRUE(ouvinte.Esperar(3, 10000)) << ouvinte.recebidos.size() << " connections";
        for (const QByteArray &recebido : std::as_const(ouvinte.recebidos))
            EXPECT_TRUE(recebido.isEmpty()) << recebido.toStdString();
        ouvinte.recebidos.clear();
    }
}

} // namespace
