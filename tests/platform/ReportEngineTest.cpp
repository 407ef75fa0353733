/*
 * Tests for the report engine, which builds reports in code or from JSON layouts, feeds them rows
 * through an in-memory pipeline and lays them out into pages. Most tests attach pipelines to the
 * report, a subreport or an element, call Prepare, and check where each named element's item
 * landed and what lines it carries. The remaining tests send the same document to a PDF file and
 * stream, to CUPS queues and to the preview dialog. Printer tests skip when their queue or cupsd
 * is absent. The rejecting-queue test reruns itself in a child process that talks to a scheduler
 * the test starts.
 */
#include "platform/ReportEngine.h"

#include "platform/PdvException.h"
#include "support/CupsdProprio.h"
#include "support/PdfText.h"
#include "support/TesteNoFilho.h"

#include <QApplication>
#include <QBuffer>
#include <QDateTime>
#include <QMap>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinterInfo>
#include <QTemporaryDir>
#include <QTimer>
#include <cups/cups.h>
#include <gtest/gtest.h>

#include <functional>

using namespace pdftest;

namespace {

// Rows for the engine's pipeline, as a list of column maps (the agent feeds the engine from its
// in-memory tables through the same interface).
class TRowsPipeline : public TRptPipeline
{
public:
    // Rows are taken by value and moved in. The cursor starts on the first row, so the pipeline
    // can be read before First is called.
    explicit TRowsPipeline(QList<QMap<QString, QString>> rows) : Rows(std::move(rows)) {}
    void First() override { Pos = 0; }
    void Next() override { ++Pos; }
    // An empty row list is at its end straight after First, so the detail band then prints no
    // rows.
    bool Eof() const override { return Pos >= Rows.size(); }
    int RecordCount() const override { return int(Rows.size()); }
    // Reports a column as not found both past the last row and when the current row lacks it. In
    // both cases it returns an empty string.
    QString FieldText(const QString &f, bool &found) const override
    {
        found = !Eof() && Rows[Pos].contains(f);
        return found ? Rows[Pos].value(f) : QString();
    }
    QList<QMap<QString, QString>> Rows;
    // Cursor shared by First, Next, Eof and FieldText. It has the same type as Rows.size(), so the
    // comparison in Eof needs no conversion.
    qsizetype Pos = 0;
};

// Builds n rows numbered from 1. For example, n = 2 gives {Item 1, 1,00} and {Item 2, 2,00}, and n
// = 0 gives an empty list.
QList<QMap<QString, QString>> Items(int n)
{
    QList<QMap<QString, QString>> rows;
    for (int i = 1; i <= n; ++i)
        rows << QMap<QString, QString>{{QStringLiteral("Nome"), QStringLiteral("Item %1").arg(i)},
                                       {QStringLiteral("Valor"), QStringLiteral("%1,00").arg(i)}};
    return rows;
}

// Returns the first item on the page whose element name matches, or nullptr, so tests can count
// presence with != nullptr. The pointer points into page.Items and is only usable while that page
// lives.
const TRptItem *ItemOf(const TRptPage &page, const QString &name)
{
    for (const TRptItem &it : page.Items)
        if (it.ElementName == name)
            return &it;
    return nullptr;
}

// A small list document: title, header with a subreport, detail per row, summary with a growing memo and
// an anchored label, footer with the page number.
std::unique_ptr<TRptReport> ListReport()
{
    // Page bands, in the millimetre units the tests' comments use: title 10, header 12 growing
    // with its subreport, detail 10 per row, summary 20 growing with its stretching memo, and
    // footer 5. The subreport reads column Forma and the detail reads Nome and Valor, so each test
    // sets the pipelines it needs.
    auto r = TRptReport::FromJson(R"({
      "name": "teste", "paperWidth": 80, "paperHeight": 120, "margins": [5, 5, 0, 0], "documentName": "Teste",
      "bands": [
        {"type": "title", "height": 10, "elements": [
          {"kind": "label", "name": "lblTitulo", "box": [0, 0, 80, 5], "size": 12, "bold": true, "align": "center",
           "text": "TÍTULO"}]},
        {"type": "header", "height": 12, "grows": true, "elements": [
          {"kind": "label", "name": "lblCab", "box": [0, 0, 30, 4], "text": "Cabeçalho"},
          {"kind": "subreport", "name": "sub", "box": [0, 4, 80, 4], "report": {"bands": [
             {"type": "title", "height": 4, "elements": [{"kind": "label", "name": "lblSub", "box": [0, 0, 30, 4], "text": "FORMAS"}]},
             {"type": "detail", "height": 5, "elements": [{"kind": "dbtext", "name": "dbForma", "box": [0, 0, 40, 4], "field": "Forma"}]}]}},
          {"kind": "label", "name": "lblAncora", "box": [0, 8, 30, 4], "anchorBottom": true, "text": "Colunas"}]},
        {"type": "detail", "height": 10, "elements": [
          {"kind": "dbtext", "name": "dbNome", "box": [0, 0, 40, 4], "field": "Nome"},
          {"kind": "dbtext", "name": "dbValor", "box": [50, 0, 30, 4], "align": "right", "field": "Valor"}]},
        {"type": "summary", "height": 20, "grows": true, "elements": [
          {"kind": "memo", "name": "mmObs", "box": [0, 0, 40, 4], "stretch": true, "align": "justify"},
          {"kind": "line", "name": "lnAss", "box": [0, 10, 60, 1], "anchorBottom": true},
          {"kind": "label", "name": "lblFim", "box": [0, 12, 30, 4], "anchorBottom": true, "text": "Assinatura"}]},
        {"type": "footer", "height": 5, "elements": [
          {"kind": "systemvar", "name": "svPagina", "box": [50, 0, 30, 4], "align": "right", "var": "pageNofM"}]}
      ]})");
    return r;
}

} // namespace

// Each label is 50 wide at left 10. Once sized to the width of "abc", a left label keeps its left
// edge at 10, a right label keeps its right edge at 60, and a centred label keeps its centre at 10
// + 50 / 2 = 35.
TEST(ReportEngine, LabelsSizeThemselvesKeepingTheirAlignedEdge)
{
    TRptReport r;
    r.PaperWidth = 100;
    TRptBand *b = r.AddBand(btTitle, 20);
    struct Case
    {
        TRptAlign align;
        const char *name;
    } cases[] = {{raLeft, "esq"}, {raRight, "dir"}, {raCenter, "centro"}};
    for (const Case &c : cases) {
        TRptElement *e = b->Add(ekLabel, QString::fromLatin1(c.name));
        e->Left = 10;
        e->Width = 50;
        e->Height = 4;
        e->Alignment = c.align;
        e->Text = QStringLiteral("abc");
    }
    // With no left margin, page coordinates equal band coordinates, so the expected edges need no
    // offset.
    r.MarginLeft = 0;
    const TRptPage page = r.Prepare().first();
    const double w = RptTextWidth(TRptFont{}, QStringLiteral("abc"));
    // Guards against a zero text width, under which the width check would say nothing about
    // sizing.
    ASSERT_GT(w, 1.0);
    EXPECT_NEAR(ItemOf(page, "esq")->Box.left(), 10, 1e-6);
    EXPECT_NEAR(ItemOf(page, "esq")->Box.width(), w, 1e-6);
    EXPECT_NEAR(ItemOf(page, "dir")->Box.right(), 60, 1e-6);
    EXPECT_NEAR(ItemOf(page, "centro")->Box.center().x(), 35, 1e-6);
}

TEST(ReportEngine, FontsMapToMetricCompatibleFaces)
{
    EXPECT_EQ(RptMapFontFamily("Arial"), "Liberation Sans");
    EXPECT_EQ(RptMapFontFamily("Arial Narrow"), "Liberation Sans Narrow");
    EXPECT_EQ(RptMapFontFamily("Courier New"), "Liberation Mono");
    EXPECT_EQ(RptMapFontFamily("Tahoma"), "DejaVu Sans");
    EXPECT_EQ(RptMapFontFamily("Lucida Console"), "DejaVu Sans Mono");
    // Narrow is narrower than regular; a cell-height size is a little smaller than the same em size.
    TRptFont arial, narrow, cell;
    narrow.Name = "Arial Narrow";
    cell.Size = -10;
    // Narrow must come in below 90 % of the regular width for the same text.
    EXPECT_LT(RptTextWidth(narrow, "Acompanhe On-Line"), RptTextWidth(arial, "Acompanhe On-Line") * 0.9);
    EXPECT_LT(RptLineHeight(cell), RptLineHeight(arial));
    // A negative size is read as a cell height in points: 10 pt × 25.4 / 72 ≈ 3.53 mm, checked
    // within 0.05.
    EXPECT_NEAR(RptLineHeight(cell), 10 * 25.4 / 72, 0.05);
}

TEST(ReportEngine, LineBreakingAtBlanksOrAnywhere)
{
    TRptFont f;
    // The width of exactly two words. Adding 0.1 makes "aaaa bbbb" fit and pushes "cccc" to the
    // next line.
    const double w = RptTextWidth(f, "aaaa bbbb");
    QList<bool> ends;
    EXPECT_EQ(RptBreakLines(f, "aaaa bbbb cccc", w + 0.1, false, &ends), (QStringList{"aaaa bbbb", "cccc"}));
    // Each flag marks whether its line ends a paragraph. Only the last line does here.
    EXPECT_EQ(ends, (QList<bool>{false, true}));
    // Empty lines are kept; a word longer than the width stays whole unless breaking anywhere.
    EXPECT_EQ(RptBreakLines(f, "a\n\nb", 50, false), (QStringList{"a", "", "b"}));
    // The width is just over four a's. Without breaking anywhere, the ten-letter word overflows
    // whole; with it, the word splits 4 + 4 + 2.
    EXPECT_EQ(RptBreakLines(f, "aaaaaaaaaa", RptTextWidth(f, "aaaa") + 0.01, false), QStringList{"aaaaaaaaaa"});
    EXPECT_EQ(RptBreakLines(f, "aaaaaaaaaa", RptTextWidth(f, "aaaa") + 0.01, true),
              (QStringList{"aaaa", "aaaa", "aa"}));

    // Asked to, a word wider than the line is cut where the line ends; the words around it still break at blanks.
    EXPECT_EQ(RptBreakLines(f, "x aaaaaaaaaa y", RptTextWidth(f, "aaaa") + 0.01, false, &ends, true),
              (QStringList{"x", "aaaa", "aaaa", "aa y"}));
    EXPECT_EQ(ends, (QList<bool>{false, false, false, true}));

    // A break eats the blanks it falls on: a trailing blank or a run of blanks that no longer fits makes no
    // line of its own, and the line before it stays the paragraph's last (so it is not justified).
    struct Caso
    {
        const char *texto;
        QStringList linhas;
        QList<bool> fins;
    } casos[] = {
        {"aaaa bbbb ", {"aaaa bbbb"}, {true}},
        {"aaaa bbbb   cccc", {"aaaa bbbb", "cccc"}, {false, true}},
        {"aaaa bbbb cccc ", {"aaaa bbbb", "cccc "}, {false, true}},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.texto);
        EXPECT_EQ(RptBreakLines(f, QString::fromLatin1(c.texto), w + 0.1, false, &ends), c.linhas);
        EXPECT_EQ(ends, c.fins);
    }
}

// Clear must drop the earlier text entirely. AddLine must keep every line as given, including
// empty lines at the start or end and a line that begins with a blank.
TEST(ReportEngine, MemoLinesKeepEveryAddedLineEmptyOnesToo)
{
    struct Caso
    {
        QStringList adicionadas;
    } casos[] = {
        {{"a", "", "b"}},
        {{"", "b"}},
        {{"a", ""}},
        {{""}},
        {{" ..."}},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.adicionadas.join('|').toStdString());
        TRptElement memo;
        memo.Kind = ekMemo;
        memo.Text = QStringLiteral("texto anterior");
        memo.Clear();
        EXPECT_TRUE(memo.Lines().isEmpty());
        for (const QString &l : c.adicionadas)
            memo.AddLine(l);
        EXPECT_EQ(memo.Lines(), c.adicionadas);
        // What is drawn is the same lines.
        EXPECT_EQ(RptBreakLines(memo.Font, memo.Text, 100, false), c.adicionadas);
    }
}

// Two payment rows make the subreport 4 + 2 × 5 = 14 tall in a box of 4, so the header grows by
// 10. With no report pipeline, the detail band prints once.
TEST(ReportEngine, BandsGrowAndAnchoredElementsFollowTheBottom)
{
    auto r = ListReport();
    TRowsPipeline formas({{{"Forma", "Cartão"}}, {{"Forma", "Dinheiro"}}});
    r->Element("sub")->SubReport->DataPipeline = &formas;
    r->Element("mmObs")->Text = QStringLiteral("uma observação longa que ocupa várias linhas do memorando justificado");
    const QList<TRptPage> pages = r->Prepare();
    ASSERT_EQ(pages.size(), 1);
    const TRptPage &p = pages.first();
    // Title at the top margin, header below it; the subreport (4 + 2 x 5 mm) grows the header by 10 mm.
    EXPECT_NEAR(ItemOf(p, "lblTitulo")->Box.top(), 5, 1e-6);
    EXPECT_NEAR(ItemOf(p, "lblCab")->Box.top(), 15, 1e-6);
    // Anchored to the bottom, the label moves down by the header's 10 of growth.
    EXPECT_NEAR(ItemOf(p, "lblAncora")->Box.top(), 15 + 8 + 10, 1e-6);
    // Summary right after the header (no pipeline: the detail band prints once, 10 mm).
    const double summaryTop = 15 + 22 + 10;
    const TRptItem *memo = ItemOf(p, "mmObs");
    ASSERT_GT(memo->Lines.size(), 2);
    // The memo stretches from its box height of 4 to its line count times the line height. The
    // anchored elements below move by the difference.
    const double grown = memo->Lines.size() * RptLineHeight(TRptFont{}) - 4;
    EXPECT_NEAR(ItemOf(p, "lblFim")->Box.top(), summaryTop + 12 + grown, 1e-6);
    EXPECT_NEAR(ItemOf(p, "lnAss")->Box.top(), summaryTop + 10 + 1 + grown, 1e-6);
    // Footer at the page's bottom with the page number.
    EXPECT_EQ(ItemOf(p, "svPagina")->Lines, QStringList{"Página 1 de 1"});
    // The footer sits at 120 − 5 − 5 = 110: page height, less the bottom margin, less the footer's
    // own height of 5.
    EXPECT_NEAR(ItemOf(p, "svPagina")->Box.top(), 120 - 5 - 5, 1e-6);
}

// Memo c does not stretch itself, but it follows a's growth. a has three lines in a box of 4, so c
// moves from 5 to 5 + 3 × line height − 4.
TEST(ReportEngine, ShiftRelativeToMovesByTheOtherElementsGrowth)
{
    TRptReport r;
    r.MarginTop = 0;
    TRptBand *b = r.AddBand(btHeader, 20);
    b->Grows = true;
    TRptElement *a = b->Add(ekMemo, "a");
    a->Top = 0;
    a->Width = 20;
    a->Height = 4;
    a->Stretch = true;
    a->Text = "um\ndois\ntres";
    TRptElement *c = b->Add(ekMemo, "c");
    c->Top = 5;
    c->Width = 20;
    c->Height = 4;
    c->ShiftRelativeTo = "a";
    c->Text = "x";
    const TRptPage p = r.Prepare().first();
    EXPECT_NEAR(ItemOf(p, "c")->Box.top(), 5 + 3 * RptLineHeight(TRptFont{}) - 4, 1e-6);
}

// Zero rows still produce one page, with no detail rows, a title and a footer. With 40 rows the
// pages hold 8 + 9 + 9 + 9 + 5 rows, and the summary ends the last page.
TEST(ReportEngine, DetailRowsBreakPagesAndRepeatPageBands)
{
    struct Case
    {
        int rows;
        int pages;
    } cases[] = {{0, 1}, {1, 1}, {40, 5}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.rows);
        auto r = ListReport();
        TRowsPipeline rows(Items(c.rows));
        TRowsPipeline none({});
        r->DataPipeline = &rows;
        // An empty subreport pipeline keeps the header at its own 12. Without it the header's
        // growth would change how many rows fit.
        r->Element("sub")->SubReport->DataPipeline = &none;
        int beforePrint = 0;
        for (auto &b : r->Bands)
            if (b->Type == btDetail)
                b->OnBeforePrint = [&](TRptBand &) { ++beforePrint; };
        const QList<TRptPage> pages = r->Prepare();
        EXPECT_EQ(pages.size(), c.pages);
        EXPECT_EQ(beforePrint, c.rows);
        int titles = 0, headers = 0, details = 0;
        for (const TRptPage &p : pages) {
            titles += ItemOf(p, "lblTitulo") != nullptr;
            headers += ItemOf(p, "lblCab") != nullptr;
            for (const TRptItem &it : p.Items)
                if (it.ElementName == "dbNome") {
                    ++details;
                    // No row may reach past 110, where the footer begins.
                    EXPECT_LE(it.Box.bottom(), 120 - 5 - 5 + 1e-6) << "detail drawn over the footer";
                }
        }
        EXPECT_EQ(titles, 1);
        EXPECT_EQ(headers, c.pages);
        EXPECT_EQ(details, c.rows);
        // The last page's footer reads "Página N de N", where N is the page count.
        EXPECT_EQ(ItemOf(pages.last(), "svPagina")->Lines.first(), QStringLiteral("Página %1 de %1").arg(c.pages));
        if (c.rows == 40) {
            // 8 rows fit under the title and header, 9 under the header alone; rows keep their order across
            // pages; the summary ends the last page.
            EXPECT_EQ(ItemOf(pages[1], "dbNome")->Lines.first(), "Item 9");
            EXPECT_NE(ItemOf(pages.last(), "lblFim"), nullptr);
        }
    }
}

// An element's own pipeline takes precedence over the report's, so dbValor reads the other rows. A
// missing column prints an empty line rather than raising an error.
TEST(ReportEngine, DatabaseTextsFollowTheirOwnOrTheReportsPipeline)
{
    auto r = ListReport();
    TRowsPipeline rows(Items(1));
    TRowsPipeline other({{{"Nome", "Outro"}, {"Valor", "9,99"}}});
    r->DataPipeline = &rows;
    r->Element("dbValor")->DataPipeline = &other;
    r->Element("dbNome")->DataField = "NaoExiste";
    const TRptPage p = r->Prepare().first();
    EXPECT_EQ(ItemOf(p, "dbValor")->Lines.first(), "9,99");
    // A column the rows do not have prints nothing.
    EXPECT_EQ(ItemOf(p, "dbNome")->Lines.first(), "");
}

TEST(ReportEngine, PicturesAreStretchedToTheirBox)
{
    TRptReport r;
    r.MarginTop = 0;
    r.MarginLeft = 0;
    TRptElement *img = r.AddBand(btTitle, 30)->Add(ekImage, "img");
    img->Left = 2;
    img->Top = 3;
    img->Width = 25;
    img->Height = 10;
    QImage pic(10, 40, QImage::Format_RGB32);
    pic.fill(Qt::black);
    img->Picture = pic;
    const TRptPage p = r.Prepare().first();
    // A 10 × 40 picture fills its 25 × 10 box exactly, so its proportions are not kept.
    EXPECT_EQ(ItemOf(p, "img")->Box, QRectF(2, 3, 25, 10));
    // Loading a path that does not exist must raise the engine's Exception.
    EXPECT_THROW(img->LoadPicture("/nao/existe.png"), Exception);
}

TEST(ReportEngine, MalformedLayoutsAreRefusedWithAClearError)
{
    struct Case
    {
        const char *json;
        const char *message;
    } cases[] = {
        {"[1]", "não é um objeto JSON"},
        {"{\"bands\": [{\"type\": \"rodape\"}]}", "tipo de banda \"rodape\" desconhecido"},
        {"{\"bands\": [{\"type\": \"title\", \"elements\": [{\"kind\": \"label\"}]}]}", "sem posição"},
        {"{\"bands\": [{\"type\": \"title\", \"elements\": [{\"kind\": \"subreport\", \"name\": \"s\", \"box\": [0,0]}]}]}",
         "sub-relatório s sem"},
        {"{\"paperWidth\": \"largo\"}", "\"paperWidth\" não é um número"},
    };
    // Each layout must throw, and its message must contain the expected fragment. If it does not
    // throw, the failure names the JSON that was accepted.
    for (const Case &c : cases) {
        try {
            TRptReport::FromJson(c.json);
            ADD_FAILURE() << c.json;
        } catch (const Exception &e) {
            EXPECT_TRUE(e.Message().contains(QString::fromUtf8(c.message))) << e.Message().toStdString();
        }
    }
    auto r = ListReport();
    try {
        // Looking up an unknown element name throws, and the message carries that name.
        r->Element("naoExiste");
        ADD_FAILURE();
    } catch (const Exception &e) {
        EXPECT_TRUE(e.Message().contains("naoExiste"));
    }
}

// One payment row makes the subreport 4 + 5 = 9 tall in a box of 4, so the header grows by 5. That
// leaves room for only 7 rows on the first page, and the document runs to 6 pages.
TEST(ReportEngine, PdfToFileAndStreamCarryTextsInOrderAndMappedFonts)
{
    QTemporaryDir dir;
    auto r = ListReport();
    TRowsPipeline rows(Items(40));
    TRowsPipeline formas({{{"Forma", "Cartão"}}});
    r->DataPipeline = &rows;
    r->Element("sub")->SubReport->DataPipeline = &formas;
    r->Element("lblCab")->Font.Name = "Courier New";
    const QString file = dir.filePath("lista.pdf");
    r->PrintToPdf(file);
    EXPECT_EQ(PdfPages(file), 6);
    const QString text = PdfToText(file);
    QString missing;
    EXPECT_TRUE(InOrder(text, {"TÍTULO", "Cabeçalho", "FORMAS", "Cartão", "Colunas", "Item 1", "1,00", "Item 7",
                               "Página 1 de 6", "Cabeçalho", "Item 8", "Item 40", "40,00", "Assinatura", "Página 6 de 6"},
                        &missing))
        << missing.toStdString() << "\n" << text.toStdString();
    const QString fonts = PdfFonts(file);
    // The bold Arial title must be embedded as Liberation Sans Bold, and the Courier New header as
    // Liberation Mono.
    EXPECT_TRUE(fonts.contains("LiberationSans-Bold")) << fonts.toStdString();
    EXPECT_TRUE(fonts.contains("LiberationMono")) << fonts.toStdString();

    QBuffer buf;
    buf.open(QIODevice::WriteOnly);
    r->PrintToPdf(&buf);
    // Stream output is checked by its PDF signature and by the last row's text.
    EXPECT_TRUE(buf.data().startsWith("%PDF"));
    EXPECT_TRUE(PdfToText(buf.data()).contains("Item 40"));
}

TEST(ReportEngine, PrintsToANamedCupsQueueWithTheDocumentNameAsJobTitle)
{
    if (QPrinterInfo::printerInfo("VelnoriPDF").isNull())
        GTEST_SKIP() << "queue VelnoriPDF not set up (scripts/test-services.sh)";
    auto r = ListReport();
    // A millisecond timestamp makes the job title unique, so the spooled file can be matched by
    // name.
    const QString title = QStringLiteral("EngineTest%1").arg(QDateTime::currentMSecsSinceEpoch());
    r->DocumentName = title;
    r->Element("lblCab")->Text = title;
    // Taken before printing, so the wait ignores files spooled earlier.
    const qint64 since = QDateTime::currentMSecsSinceEpoch();
    r->PrintToPrinter("VelnoriPDF");
    const QString pdf = WaitForSpooledPdf("/var/spool/cups-pdf/VELNORI", since, title);
    ASSERT_FALSE(pdf.isEmpty());
    EXPECT_TRUE(pdf.contains(title)) << pdf.toStdString(); // cups-pdf names the file after the job title
    // An unknown queue must raise an error rather than print nowhere.
    EXPECT_THROW(r->PrintToPrinter("FilaQueNaoExiste"), Exception);
}

// A queue that turns jobs away (cupsreject, a quota) answers the job with an error that Qt drops: the print
// must fail with CUPS's reason instead of passing for printed. A paused queue takes the job and keeps it for
// later, which is no failure. Runs in a child of this test program whose CUPS is a scheduler of the test's own.
TEST(ReportEngine, AQueueThatTurnsJobsAwayFailsThePrintAndAPausedOneKeepsIt)
{
    // Counts every job a queue has ever had on the default CUPS connection. The list is freed at
    // once because only the count is used.
    const auto trabalhos = [](const char *fila) {
        cups_job_t *jobs = nullptr;
        const int n = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, fila, 0, CUPS_WHICHJOBS_ALL);
        cupsFreeJobs(n, jobs);
        return n;
    };
    // Set only by the parent run below, so this branch runs only in the child, whose environment
    // points CUPS at the test's own scheduler.
    if (qEnvironmentVariableIsSet("VELNORI_TESTE_FILAS_RECUSANDO")) {
        struct Caso
        {
            const char *nome;
            // The empty name is resolved as the default destination, which the parent sets to
            // Recusa.
            const char *impressora; // empty: the default destination
            const char *fila;
            bool falha;
        };
        const Caso casos[] = {
            {"rejecting queue", "Recusa", "Recusa", true},
            {"rejecting default queue", "", "Recusa", true},
            {"paused queue", "Parada", "Parada", false},
        };
        auto r = ListReport();
        r->ShowPrintDialog = false;
        for (const Caso &c : casos) {
            SCOPED_TRACE(c.nome);
            const QString prefixo = QStringLiteral("Falha ao enviar a impressão para %1: ").arg(QLatin1String(c.fila));
            const int antes = trabalhos(c.fila);
            // Sets the engine's shared printer name. It is cleared after the loop so that later
            // tests go back to the default.
            RptPrinter().PrinterName = QString::fromLatin1(c.impressora);
            // Runs one output path. A rejecting queue must throw a message that starts with the
            // prefix and continues with CUPS's reason; a paused queue must not throw.
            const auto conferir = [&](const char *saida, const std::function<void()> &imprimir) {
                SCOPED_TRACE(saida);
                try {
                    imprimir();
                    EXPECT_FALSE(c.falha) << "the job was turned away and the print passed for printed";
                } catch (const Exception &e) {
                    EXPECT_TRUE(c.falha) << e.what();
                    EXPECT_TRUE(QString::fromUtf8(e.what()).startsWith(prefixo)) << e.what();
                    EXPECT_GT(QString::fromUtf8(e.what()).size(), prefixo.size()) << "CUPS's reason follows";
                }
            };
            conferir("PrintToPrinter", [&] { r->PrintToPrinter(QString::fromLatin1(c.impressora)); });
            conferir("Print", [&] { r->Print(); });
            // A paused queue keeps one job from each of the two outputs. A rejecting queue keeps
            // none.
            EXPECT_EQ(trabalhos(c.fila) - antes, c.falha ? 0 : 2);
        }
        RptPrinter().PrinterName.clear();
        return;
    }

    QTemporaryDir pasta;
    ASSERT_TRUE(pasta.isValid());
    // Starts a private scheduler under the temporary directory. It is skipped when no cupsd
    // executable is found.
    CupsdProprio cups(pasta.filePath(QStringLiteral("cups")));
    if (CupsdProprio::Executavel().isEmpty())
        GTEST_SKIP() << "cupsd not installed";
    ASSERT_FALSE(cups.Socket().isEmpty()) << cups.Erro().toStdString();
    for (const char *fila : {"Recusa", "Parada"})
        ASSERT_TRUE(cups.Lpadmin({"-p", fila, "-E", "-v", "socket://127.0.0.1:9"})) << fila;
    // Making Recusa the default lets the empty printer name reach a queue that turns jobs away.
    ASSERT_TRUE(cups.Lpadmin({"-d", "Recusa"}));
    ASSERT_TRUE(Executar(QStringLiteral("cupsreject"), {QStringLiteral("Recusa")}, cups.Ambiente()));
    ASSERT_TRUE(Executar(QStringLiteral("cupsdisable"), {QStringLiteral("Parada")}, cups.Ambiente()));

    QProcessEnvironment env = cups.Ambiente();
    env.insert(QStringLiteral("VELNORI_TESTE_FILAS_RECUSANDO"), QStringLiteral("1"));
    // Reruns this test program in a child with the scheduler's environment and the branch flag
    // set. The child's output is shown if it fails.
    const TTesteNoFilho filho = RodarNoFilho(env);
    EXPECT_TRUE(filho.Passou) << filho.Saida.toStdString();
}

TEST(ReportEngine, PreviewIsModalMaximisedAndPrintable)
{
    auto r = ListReport();
    bool seen = false, maximised = false, pageWidth = false;
    int pages = 0;
    // Fires while Preview's modal loop is running. It inspects the active dialog and then rejects
    // it so that Preview returns; if no dialog is up by then, seen stays false.
    QTimer::singleShot(200, [&] {
        auto *dlg = qobject_cast<QPrintPreviewDialog *>(QApplication::activeModalWidget());
        seen = dlg != nullptr;
        if (dlg) {
            maximised = dlg->isMaximized();
            if (auto *view = dlg->findChild<QPrintPreviewWidget *>()) {
                pageWidth = view->zoomMode() == QPrintPreviewWidget::FitToWidth;
                pages = view->pageCount();
            }
            dlg->reject();
        }
    });
    TRowsPipeline rows(Items(40));
    r->DataPipeline = &rows;
    r->Preview();
    EXPECT_TRUE(seen);
    EXPECT_TRUE(maximised);
    EXPECT_TRUE(pageWidth);
    // The page count shown in the preview must equal what Prepare lays out for the same rows.
    EXPECT_EQ(pages, r->Prepare().size()) << "the preview shows the same pages as the other outputs";
}
