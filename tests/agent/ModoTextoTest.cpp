// Text-mode documents of the window: the test cheque of the heading menu and the draft sales order, read
// back from their preview (grid, printer stream, PDF) and printed through a raw CUPS queue.

#include "agent/uPrincipal.h"
#include "platform/RDprintPreview.h"
#include "support/ModalAnswer.h"
#include "support/OuvinteTcp.h"
#include "support/PdfText.h"

#include <QAction>
#include <QApplication>
#include <QDate>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// What the preview showed, kept after it closed.
struct Preview
{
    bool aberto = false;
    QString caption;
    int zoom = 0;
    bool remalina = false;
    int paginas = 0;
    QList<QStringList> grade; // per page, one text per line
    QByteArray comandos;
    QString pdfTexto;
};

class ModoTexto : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_locale = QLocale();
        QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
        w = std::make_unique<TWqPrincipal>();
        for (QTimer *t : {w->timOS, w->timVenda, w->TimerComanda})
            if (t)
                t->blockSignals(true);
    }
    void TearDown() override
    {
        w.reset();
        QLocale::setDefault(m_locale);
    }

    // Answers the next preview: reads it back, runs `depois` on it (printing, say) and closes it.
    void Capturar(Preview &p, std::function<void(TRDprintPreview &)> depois = {})
    {
        AnswerModal([this, &p, depois](QWidget *modal) {
            auto *dlg = qobject_cast<TRDprintPreview *>(modal);
            if (!dlg) {
                ADD_FAILURE() << "not the text-mode preview: " << modal->metaObject()->className();
                modal->close();
                return;
            }
            const TRDprint &doc = dlg->Documento();
            p.aberto = true;
            p.caption = dlg->windowTitle();
            p.zoom = doc.OpcoesPreview.PreviewZoom;
            p.remalina = doc.OpcoesPreview.Remalina;
            p.paginas = doc.PaginaAtual();
            for (int i = 1; i <= doc.PaginaAtual(); ++i)
                p.grade << doc.TextoPagina(i);
            p.comandos = doc.ComandosImpressora();
            const QString pdf = m_dir.filePath(QStringLiteral("preview.pdf"));
            dlg->SalvarPdf(pdf);
            p.pdfTexto = pdftest::PdfToText(pdf);
            if (depois)
                depois(*dlg);
            dlg->accept();
        });
    }

    QTemporaryDir m_dir;
    QLocale m_locale;
    std::unique_ptr<TWqPrincipal> w;
};

// ---------------------------------------------------------------- draft order samples

QString Json(const QJsonArray &a) { return QString::fromUtf8(QJsonDocument(a).toJson(QJsonDocument::Compact)); }

QJsonObject Principal()
{
    return QJsonObject{{"NomeFantasia", "Loja Velnori Centro"},
                       {"RazaoSocial", "Velnori Comércio de Teste Ltda"},
                       {"Logradouro_Nome", "Rua das Flores"},
                       {"Endereco_Numero", "123"},
                       {"Bairro_Nome", "Centro"},
                       {"Cidade_UF", "Porto Velho/RO"},
                       {"Telefone", "(69) 3222-0000"},
                       {"Venda_Numero", "4567"},
                       {"DataEmissao", "15/01/2020"},
                       {"Usuario_Nome", "root"},
                       {"Cliente_NomeCompleto", "Maria Aparecida de Souza"},
                       {"Cliente_NomeUsual", "Cida"},
                       {"Vendedor_NomeUsual", "Ana Paula"},
                       {"Obs", ""}};
}

QJsonObject Item(int n, const QString &complemento = QString())
{
    return QJsonObject{{"Quantidade", "2"},
                       {"UnidadeMedida", "UND"},
                       {"Produto_Codigo", QString::number(n)},
                       {"Produto_Nome", QStringLiteral("PRODUTO %1").arg(n)},
                       {"Marca_Nome", "MARCA"},
                       {"ValorUnitario", "10,00"},
                       {"ValorTotalBruto", "20,00"},
                       {"ValorTotalDesconto", "0,00"},
                       {"ValorTotalLiquido", "20,00"},
                       {"Complemento_Item", complemento}};
}

QJsonArray Itens(int n)
{
    QJsonArray a;
    for (int i = 1; i <= n; ++i)
        a.append(Item(i));
    return a;
}

QJsonArray Negociacao()
{
    return QJsonArray{QJsonObject{{"FormaCobranca_Descricao", "Cartão de Crédito"},
                                  {"PlanoCobranca_Descricao", "3x sem juros"},
                                  {"ValorCobranca", "1.500,49"}}};
}

QJsonArray Parcelas(int n)
{
    QJsonArray a;
    for (int i = 1; i <= n; ++i)
        a.append(QJsonObject{{"Etapa", QStringLiteral("%1/%2").arg(i).arg(n)},
                             {"NumeroDocumento", QStringLiteral("DOC%1").arg(i)},
                             {"DataVencimento", QStringLiteral("%1/02/2020").arg(10 + i)},
                             {"Valor", "100,00"}});
    return a;
}

QJsonArray Entrega()
{
    return QJsonArray{QJsonObject{{"Logradouro_Nome", "Av. Brasil"},
                                  {"NumeroEndereco", "900"},
                                  {"ComplementoEndereco", "Bloco B"},
                                  {"Bairro_Nome", "Industrial"},
                                  {"Cidade_UF", "Porto Velho/RO"},
                                  {"Recebedor", "João"},
                                  {"Contato", "(69) 99999-0000"},
                                  {"DataEntrega", "20/01/2020"},
                                  {"HoraEntrega", "14:30"}}};
}

// The lines of a page that hold a text.
QList<int> LinhasCom(const QStringList &pagina, const QString &texto)
{
    QList<int> out;
    for (int i = 0; i < pagina.size(); ++i)
        if (pagina[i].contains(texto))
            out << i + 1;
    return out;
}

} // namespace

// ---------------------------------------------------------------- test cheque

TEST_F(ModoTexto, TestChequeFromTheHeadingMenu)
{
    OuvinteTcp ouvinte;
    FilaCupsRaw fila(QStringLiteral("VelnoriCheque"), ouvinte.Porta());
    const QDate hoje = QDate::currentDate();
    Preview p;
    QString erroImpressao;
    Capturar(p, [&](TRDprintPreview &dlg) {
        if (fila.Nome().isEmpty())
            return;
        // The preview prints on the default destination, for this process the raw queue.
        qputenv("LPDEST", fila.Nome().toUtf8());
        try {
            dlg.Imprimir();
        } catch (const std::exception &e) {
            erroImpressao = QString::fromUtf8(e.what());
        }
        qunsetenv("LPDEST");
    });
    w->Imprimirteste1->trigger();
    ASSERT_TRUE(p.aberto);
    EXPECT_EQ(p.caption, QStringLiteral("Impressão de cheques"));
    EXPECT_EQ(p.zoom, 100);
    EXPECT_TRUE(p.remalina);
    ASSERT_EQ(p.paginas, 1);

    // The grid: the amount at line 1, column 51; the words on lines of exactly 54 and 63 characters.
    const QStringList g = p.grade[0];
    ASSERT_EQ(g.size(), 24);
    EXPECT_EQ(g[0], QString(50, QLatin1Char(' ')) + QStringLiteral("##100,00##"));
    const QString extenso1 = QStringLiteral("#CEM REAIS") + QString(44, QLatin1Char(' '));
    const QString extenso2 = QString(63, QLatin1Char('#'));
    ASSERT_EQ(extenso1.size(), 54);
    EXPECT_EQ(g[2], QString(11, QLatin1Char(' ')) + QStringLiteral("#CEM REAIS")); // the grid drops trailing blanks
    EXPECT_EQ(g[4], QStringLiteral("  ") + extenso2);
    EXPECT_EQ(g[6], QStringLiteral("  Comercial Velnori de Testes Ltda"));
    const QString mes = QLocale().monthName(hoje.month(), QLocale::LongFormat);
    EXPECT_EQ(g[9].mid(30, 12), QStringLiteral("Porto Velho,"));
    EXPECT_EQ(g[9].mid(46, 2).trimmed(), QString::number(hoje.day()));
    EXPECT_EQ(g[9].mid(52, mes.size()), mes);
    EXPECT_EQ(g[9].mid(62), QString::number(hoje.year()));
    EXPECT_EQ(g[16], QString(16, QLatin1Char(' ')) + QStringLiteral("1"));

    // The stream, written from the command reference: reset, code page 850 in table 1, 10 cpi whatever the
    // printer's panel says, 1/8-inch lines, a 24-line page; each text placed by ESC $ in 1/60 inch (column c
    // is (c - 1) * 6); double strike for bold.
    QByteArray mes850 = mes.toLatin1();
    mes850.replace('\xE7', '\x87'); // "março"
    QByteArray e;
    e += QByteArray("\x1B@" "\x1B(t\x03\x00\x01\x03\x00" "\x1Bt\x01" "\x1Bp\x00" "\x1BP" "\x12" "\x1B" "0" "\x1B" "C\x18", 24);
    e += QByteArray("\x1B$\x2C\x01" "\x1BG" "##100,00##" "\r\n", 18);
    e += "\r\n";
    e += QByteArray("\x1B$\x42\x00", 4) + extenso1.toLatin1() + "\r\n";
    e += "\r\n";
    e += QByteArray("\x1B$\x0C\x00", 4) + extenso2.toLatin1() + "\r\n";
    e += "\r\n";
    e += QByteArray("\x1B$\x0C\x00" "\x1BH", 6) + "Comercial Velnori de Testes Ltda\r\n";
    e += "\r\n\r\n";
    e += QByteArray("\x1B$\xB4\x00", 4) + "Porto Velho,";
    e += QByteArray("\x1B$\x14\x01", 4) + QByteArray::number(hoje.day());
    e += QByteArray("\x1B$\x38\x01", 4) + mes850;
    e += QByteArray("\x1B$\x74\x01", 4) + QByteArray::number(hoje.year()) + "\r\n";
    e += QByteArray("\r\n").repeated(6);
    e += QByteArray("\x1B$\x60\x00", 4) + "1\r\n";
    e += '\f';
    EXPECT_EQ(p.comandos.toHex(' '), e.toHex(' '));

    // The PDF holds the grid's lines in place: in order, the amount right of the words.
    QString faltou;
    EXPECT_TRUE(pdftest::InOrder(p.pdfTexto, {QStringLiteral("##100,00##"), QStringLiteral("#CEM REAIS"), extenso2,
                                              QStringLiteral("Comercial Velnori de Testes Ltda"), QStringLiteral("Porto Velho,"),
                                              mes, QString::number(hoje.year()), QStringLiteral("1")},
                                 &faltou))
        << faltou.toStdString() << "\n" << p.pdfTexto.toStdString();
    const QStringList linhasPdf = p.pdfTexto.split(QLatin1Char('\n'));
    int colValor = -1, colExtenso = -1;
    for (const QString &l : linhasPdf) {
        if (l.contains(QStringLiteral("##100,00##")))
            colValor = l.indexOf(QStringLiteral("##100,00##"));
        if (l.contains(QStringLiteral("#CEM REAIS")))
            colExtenso = l.indexOf(QStringLiteral("#CEM REAIS"));
    }
    EXPECT_GT(colValor, colExtenso + 30) << p.pdfTexto.toStdString();

    // Printed from the preview, the raw queue delivers the same bytes.
    if (fila.Nome().isEmpty())
        GTEST_SKIP() << "no CUPS scheduler for the raw queue";
    EXPECT_TRUE(erroImpressao.isEmpty()) << erroImpressao.toStdString();
    ASSERT_TRUE(ouvinte.Esperar(1, 30000));
    EXPECT_EQ(ouvinte.recebidos.value(0).toHex(' '), e.toHex(' '));
}

// ---------------------------------------------------------------- draft sales order

TEST_F(ModoTexto, DraftOrderOfSeventyItemsRepeatsTheHeaderOnItsSecondPage)
{
    QJsonArray itens = Itens(70);
    itens[1] = Item(2, QStringLiteral("Cor azul, voltagem 220 V"));
    Preview p;
    Capturar(p);
    w->VendaOrcamentoModoDraft(Json({Principal()}), Json(itens), Json(Negociacao()), Json(Parcelas(5)), Json(Entrega()));
    ASSERT_TRUE(p.aberto);
    EXPECT_EQ(p.caption, QStringLiteral("Visualização da Impressão"));
    EXPECT_EQ(p.zoom, 140);
    EXPECT_TRUE(p.remalina);
    ASSERT_EQ(p.paginas, 2);
    EXPECT_EQ(w->TipoImpressao, QStringLiteral("PedidoVendaDraft"));
    EXPECT_TRUE(w->timVenda->isActive());

    for (int pagina : {1, 2}) {
        SCOPED_TRACE(pagina);
        const QStringList g = p.grade[pagina - 1];
        EXPECT_TRUE(g[0].contains(QStringLiteral("Loja Velnori Centro")));
        EXPECT_TRUE(g[0].endsWith(QStringLiteral("Pagina: %1").arg(pagina))) << g[0].toStdString();
        EXPECT_EQ(g[4], QString(56, QLatin1Char('=')) + QStringLiteral("sistema.velnori.com.br=="));
        EXPECT_TRUE(g[5].startsWith(QStringLiteral(" Orçamento de Venda #SEM VALOR FISCAL#")));
        EXPECT_TRUE(g[7].contains(QStringLiteral("Número 4567 Emissão: 15/01/2020   Usuário(a): root")));
        EXPECT_EQ(g[8], QStringLiteral(" Cliente: Maria Aparecida de Souza(Cida)"));
        EXPECT_TRUE(g[12].startsWith(QStringLiteral("    Qtd UND Codigo Descrição do Produto")));
    }
    // Page 1: items at lines 15 to 60, the second with its complement on the next line at column 12; 45
    // items fit. Page 2 goes on with item 46 at line 15.
    const QStringList g1 = p.grade[0], g2 = p.grade[1];
    EXPECT_EQ(g1[14], QStringLiteral("      2 UND      1 PRODUTO 1                                    MARCA                     "
                                     "10,00        20,00         0,00          20,00"));
    EXPECT_TRUE(g1[15].contains(QStringLiteral("PRODUTO 2 ")));
    EXPECT_EQ(g1[16], QString(11, QLatin1Char(' ')) + QStringLiteral("Cor azul, voltagem 220 V"));
    EXPECT_TRUE(g1[17].contains(QStringLiteral("PRODUTO 3 ")));
    EXPECT_TRUE(g1[59].contains(QStringLiteral("PRODUTO 45 ")));
    EXPECT_EQ(LinhasCom(g2, QStringLiteral("PRODUTO 46 ")), QList<int>{15});
    EXPECT_EQ(LinhasCom(g2, QStringLiteral("PRODUTO 70 ")), QList<int>{39});

    // Totals from line 40, then payment terms, five instalments (the last line with the left column only),
    // delivery.
    EXPECT_EQ(g2[39], QString(80, QLatin1Char('-')));
    EXPECT_TRUE(g2[40].contains(QStringLiteral("Total Bruto --> ")));
    EXPECT_TRUE(g2[40].endsWith(QStringLiteral("1.400,00")));
    EXPECT_TRUE(g2[41].contains(QStringLiteral("0,00%")));
    EXPECT_TRUE(g2[42].endsWith(QStringLiteral("1.400,00")));
    EXPECT_TRUE(g2[44].contains(QStringLiteral("***  EXIJA CUPOM FISCAL  ***")));
    EXPECT_EQ(g2[46], QStringLiteral("NEGOCIAÇÃO"));
    EXPECT_TRUE(g2[47].startsWith(QStringLiteral("Cartão de Crédito (3x sem juros)")));
    EXPECT_TRUE(g2[47].endsWith(QStringLiteral("1.500,49")));
    EXPECT_TRUE(g2[49].startsWith(QStringLiteral("     Etapa       Documento Vencimento           Valor")));
    const QString parcela1 = QStringLiteral("       1/5            DOC1 11/02/2020          100,00");
    EXPECT_EQ(g2[50], parcela1 + QStringLiteral("        2/5            DOC2 12/02/2020          100,00"));
    EXPECT_TRUE(g2[51].contains(QStringLiteral("DOC3")) && g2[51].contains(QStringLiteral("DOC4")));
    EXPECT_EQ(g2[52], QStringLiteral("       5/5            DOC5 15/02/2020          100,00"));
    EXPECT_EQ(g2[53], QString(80, QLatin1Char('-')));
    EXPECT_EQ(g2[54], QStringLiteral("DADOS DA ENTREGA"));
    EXPECT_EQ(g2[55], QStringLiteral("Endereço: Av. Brasil, 900 Bloco B"));
    EXPECT_EQ(g2[56], QStringLiteral("Bairro: Industrial Cidade: Porto Velho/RO"));
    EXPECT_TRUE(g2[57].startsWith(QStringLiteral("Recebedor: João                      Contato: (69) 99999-0000")));
    EXPECT_TRUE(g2[57].contains(QStringLiteral("Data Entrega: 20/01/2020 Hora Entrega: 14:30")));

    // Accented texts in code page 850 in the stream, and as themselves in the preview's PDF.
    for (const QByteArray &cp850 : {QByteArray("Or\x87" "amento de Venda"), QByteArray("Usu\xA0rio(a)"),
                                    QByteArray("NEGOCIA\x80\xC7O"), QByteArray("Descri\x87\xC6o do Produto")})
        EXPECT_TRUE(p.comandos.contains(cp850)) << cp850.toStdString();
    EXPECT_EQ(p.comandos.count('\f'), 2);
    QString faltou;
    EXPECT_TRUE(pdftest::InOrder(p.pdfTexto, {QStringLiteral("Orçamento de Venda #SEM VALOR FISCAL#"),
                                              QStringLiteral("Usuário(a): root"), QStringLiteral("PRODUTO 1 "),
                                              QStringLiteral("PRODUTO 45 "), QStringLiteral("Pagina: 2"),
                                              QStringLiteral("PRODUTO 46 "), QStringLiteral("NEGOCIAÇÃO"),
                                              QStringLiteral("DADOS DA ENTREGA")},
                                 &faltou))
        << faltou.toStdString() << "\n" << p.pdfTexto.toStdString();
}

// Items that fill the first page up to line 60 push the totals to the foot of the form: what does not fit
// goes on at the top of the next page instead of being dropped; an observation line past line 60 starts a
// third page.
TEST_F(ModoTexto, DraftOrderSectionsPastTheFormGoOnOnTheNextPage)
{
    QJsonObject principal = Principal();
    principal["Obs"] = QString(255, QLatin1Char('x')); // the longest text a column holds: lines of 96, 96, 63
    QJsonArray termos;
    for (int i = 0; i < 44; ++i)
        termos.append(Negociacao()[0]);
    Preview p;
    Capturar(p);
    w->VendaOrcamentoModoDraft(Json({principal}), Json(Itens(46)), Json(termos), Json(Parcelas(5)), Json(Entrega()));
    ASSERT_TRUE(p.aberto);
    ASSERT_EQ(p.paginas, 3);
    const QStringList g1 = p.grade[0], g2 = p.grade[1], g3 = p.grade[2];
    EXPECT_EQ(LinhasCom(g1, QStringLiteral("PRODUTO 46 ")), QList<int>{60});
    EXPECT_EQ(LinhasCom(g1, QStringLiteral("Total Bruto --> ")), QList<int>{62});
    EXPECT_EQ(LinhasCom(g1, QStringLiteral("EXIJA CUPOM FISCAL")), QList<int>{66});
    // Page 2 carries no header: the closing rule of the totals, then the other sections.
    EXPECT_EQ(g2[0], QString(80, QLatin1Char('=')));
    EXPECT_EQ(LinhasCom(g2, QStringLiteral("NEGOCIAÇÃO")), QList<int>{2});
    EXPECT_EQ(LinhasCom(g2, QStringLiteral("(3x sem juros)")).size(), 44);
    EXPECT_EQ(LinhasCom(g2, QStringLiteral("DOC5")), QList<int>{51});
    EXPECT_EQ(LinhasCom(g2, QStringLiteral("DADOS DA ENTREGA")), QList<int>{53});
    EXPECT_EQ(LinhasCom(g2, QStringLiteral("OBSERVAÇÕES")), QList<int>{58});
    EXPECT_EQ(LinhasCom(g2, QString(96, QLatin1Char('x'))), (QList<int>{59, 60}));
    EXPECT_EQ(g3[0], QString(63, QLatin1Char('x')));
    EXPECT_EQ(p.comandos.count('\f'), 3);
}

// Totals are kept to four decimals: three discounts of 0,005 make 0,015, which prints as 0,02 (0,03 if each
// were rounded first); a zero gross total shows a zero percentage. Observations are cut into lines of 96.
TEST_F(ModoTexto, DraftOrderTotalsObservationsAndMissingSections)
{
    QJsonArray itens;
    for (int i = 1; i <= 3; ++i) {
        QJsonObject o = Item(i);
        o["ValorTotalBruto"] = "0,00";
        o["ValorTotalDesconto"] = "0,005";
        o["ValorTotalLiquido"] = "0,3333";
        itens.append(o);
    }
    QJsonObject principal = Principal();
    const QString obs = QString(90, QLatin1Char('a')) + QStringLiteral(" ") + QString(20, QLatin1Char('b'));
    principal["Obs"] = obs;
    Preview p;
    Capturar(p);
    w->VendaOrcamentoModoDraft(Json({principal}), Json(itens), QStringLiteral("[]"), QStringLiteral("[]"),
                               QStringLiteral("[]"));
    ASSERT_TRUE(p.aberto);
    ASSERT_EQ(p.paginas, 1);
    const QStringList g = p.grade[0];
    EXPECT_TRUE(g[19].contains(QStringLiteral("Total Descontos --> ")));
    EXPECT_TRUE(g[19].contains(QStringLiteral(" 0,00%"))) << g[19].toStdString();
    EXPECT_TRUE(g[19].endsWith(QStringLiteral(" 0,02"))) << g[19].toStdString();
    EXPECT_TRUE(g[20].endsWith(QStringLiteral(" 1,00"))) << g[20].toStdString();
    // No payment terms, instalments or delivery: the observations follow the closing rule.
    EXPECT_EQ(g[23], QString(80, QLatin1Char('=')));
    EXPECT_EQ(g[24], QStringLiteral("OBSERVAÇÕES"));
    EXPECT_EQ(g[25], QString(90, QLatin1Char('a')));
    EXPECT_EQ(g[26], QString(20, QLatin1Char('b')));
    EXPECT_TRUE(g[27].isEmpty());
}

// A key missing from a table ends the routine with the table's error: nothing is previewed or printed, the
// window shows the error and goes on working.
TEST_F(ModoTexto, MissingKeyEndsTheDraftWithTheErrorAndTheAgentKeepsRunning)
{
    QJsonObject semMarca = Item(1);
    semMarca.remove("Marca_Nome");
    bool abriuPreview = false;
    QTimer vigia;
    QObject::connect(&vigia, &QTimer::timeout, [&] {
        if (auto *dlg = qobject_cast<TRDprintPreview *>(QApplication::activeModalWidget())) {
            abriuPreview = true;
            dlg->reject();
        }
    });
    vigia.start(5);
    w->TipoImpressao = QStringLiteral("VendaOrcamento");
    w->ExecutarEvento([&] {
        w->VendaOrcamentoModoDraft(Json({Principal()}), Json({semMarca}), Json(Negociacao()), Json(Parcelas(1)),
                                   Json(Entrega()));
    });
    QCoreApplication::processEvents();
    vigia.stop();
    EXPECT_FALSE(abriuPreview);
    EXPECT_EQ(w->TipoImpressao, QStringLiteral("VendaOrcamento"));
    auto *caixa = w->findChild<QMessageBox *>();
    ASSERT_NE(caixa, nullptr);
    EXPECT_EQ(caixa->text(), QStringLiteral("Field 'Marca_Nome' not found"));
    caixa->close();

    Preview p;
    Capturar(p);
    w->VendaOrcamentoModoDraft(Json({Principal()}), Json({Item(1)}), Json(Negociacao()), Json(Parcelas(1)), Json(Entrega()));
    EXPECT_TRUE(p.aberto);
    EXPECT_EQ(w->TipoImpressao, QStringLiteral("PedidoVendaDraft"));
}

// The data is read in the web applications' notation on a machine in another language too; the amounts then
// print with that machine's separators.
TEST_F(ModoTexto, DraftOrderReadsBrazilianDataOnAnEnglishMachine)
{
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    Preview p;
    Capturar(p);
    w->VendaOrcamentoModoDraft(Json({Principal()}), Json({Item(1)}), Json(Negociacao()), Json(Parcelas(1)), Json(Entrega()));
    ASSERT_TRUE(p.aberto);
    const QString t = p.grade.value(0).join(QLatin1Char('\n'));
    QString faltou;
    EXPECT_TRUE(pdftest::InOrder(t, {QStringLiteral("Emissão: 15/01/2020"), QStringLiteral("20.00"),
                                     QStringLiteral("1,500.49"), QStringLiteral("11/02/2020"),
                                     QStringLiteral("Data Entrega: 20/01/2020 Hora Entrega: 14:30")},
                                 &faltou))
        << faltou.toStdString() << "\n" << t.toStdString();
}
