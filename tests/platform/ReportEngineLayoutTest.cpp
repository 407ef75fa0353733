/*
 * Checks the report engine. A TRptReport holds bands of elements and sub-detail reports, and
 * Prepare() lays them out into TRptPage lists of positioned TRptItem boxes in millimetres; the
 * same pages are then written to PDF, sent to a printer or shown in a preview. Tests build layouts
 * in code or from JSON, drive content through record and before-print events, and check boxes,
 * page counts and paper sizes. Where output matters, they read the PDF back as text, words, page
 * sizes, pixels or barcodes. Layouts in pixels use 96 per inch, so 96 px become 25.4 mm.
 */
#include "platform/ReportEngine.h"

#include "platform/PdvException.h"
#include "platform/PdvImage.h"
#include "support/ModalAnswer.h"
#include "support/PdfText.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QPrinterInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace pdftest;

namespace {

// Returns the items of one element, in the page's item order. Rect items are left out, so counts
// and first matches refer to the element's other items.
QList<const TRptItem *> ItemsOf(const TRptPage &page, const QString &name)
{
    QList<const TRptItem *> out;
    for (const TRptItem &it : page.Items)
        if (it.ElementName == name && it.Type != TRptItem::Rect)
            out << &it;
    return out;
}

// Returns the first match, or nullptr so that a test can assert that an element is absent from a
// page.
const TRptItem *ItemOf(const TRptPage &page, const QString &name)
{
    const QList<const TRptItem *> all = ItemsOf(page, name);
    return all.isEmpty() ? nullptr : all.first();
}

// The texts of the named element, top to bottom across the pages.
QStringList TextsOf(const QList<TRptPage> &pages, const QString &name)
{
    QStringList out;
    for (const TRptPage &p : pages)
        for (const TRptItem *it : ItemsOf(p, name))
            out << it->Lines.join('\n');
    return out;
}

// Adds a 60 × 4 mm label at the given top of the band. Callers change its font or size afterwards
// through the returned pointer.
TRptElement *AddLabel(TRptBand *band, const QString &name, double top, const QString &text = QString())
{
    TRptElement *e = band->Add(ekLabel, name);
    e->Top = top;
    e->Width = 60;
    e->Height = 4;
    e->Text = text;
    return e;
}

// A roll of the given width in pixels: a title, one detail line per record (set by the record event)
// and a summary, laid out in pixels with the receipts' 9-pixel Arial.
std::unique_ptr<TRptReport> Roll(int widthPx, int records, const QString &marker)
{
    auto r = std::make_unique<TRptReport>();
    r->Name = "rolo";
    r->DocumentName = marker;
    // RptPaperWidthFromPx turns the roll's width in pixels into a paper width; the tests below
    // expect 302 px to give 80 mm and 300 px to give 79 mm.
    r->PaperWidth = RptPaperWidthFromPx(widthPx);
    r->UnlimitedHeight = true;
    r->MarginTop = r->MarginBottom = 2;
    r->MarginLeft = r->MarginRight = 1;
    // Band heights come from RptPx, so the roll's content height is a sum of pixel heights
    // converted to millimetres.
    AddLabel(r->AddBand(btTitle, RptPx(20)), "lTitulo", 0, marker)->Font.SetPixelSize(12);
    TRptReport *itens = r->AddSubDetail("sdItens");
    itens->RecordCount = records;
    TRptElement *linha = AddLabel(itens->AddBand(btDetail, RptPx(12)), "lItem", 0);
    linha->Font.SetPixelSize(9);
    // Both events capture the shared counter by value, so it outlives this function. The record
    // event stores the record number and the detail label prints it, so record 7 shows "Item 007".
    auto atual = std::make_shared<int>(0);
    itens->OnDataRecord = [atual](int recNo, bool &) { *atual = recNo; };
    linha->OnBeforePrint = [atual](TRptElement &e) { e.Text = QStringLiteral("Item %1").arg(*atual, 3, 10, QChar('0')); };
    AddLabel(r->AddBand(btSummary, RptPx(16)), "lFim", 0, "FIM");
    return r;
}

} // namespace

TEST(ReportEngineLayout, ContinuousRollIsOnePageAsTallAsItsContent)
{
    QTemporaryDir dir;
    // 302 px and 300 px give 80 mm and 79 mm; the second case runs 100 records to make the roll
    // much taller.
    struct Caso
    {
        int px;
        int records;
        double widthMm;
    } casos[] = {{302, 1, 80}, {302, 100, 80}, {300, 1, 79}};
    QList<TRptPage> all;
    QList<double> heights;
    for (const Caso &c : casos) {
        SCOPED_TRACE(QStringLiteral("%1 px, %2 records").arg(c.px).arg(c.records).toStdString());
        auto r = Roll(c.px, c.records, "Rolo");
        // With unlimited height the whole roll is laid out on one page, however many records it
        // has.
        const QList<TRptPage> pages = r->Prepare();
        ASSERT_EQ(pages.size(), 1);
        // As tall as the content, rounded up to whole points as paper sizes reach printers and PDF.
        const double content = 2 + RptPx(20) + c.records * RptPx(12) + RptPx(16) + 2;
        EXPECT_GE(pages.first().PaperSize.height(), content);
        EXPECT_LT(pages.first().PaperSize.height(), content + 25.4 / 72);
        EXPECT_EQ(TextsOf(pages, "lItem").size(), c.records);
        EXPECT_EQ(TextsOf(pages, "lItem").last(), QStringLiteral("Item %1").arg(c.records, 3, 10, QChar('0')));

        const QString file = dir.filePath(QStringLiteral("rolo-%1-%2.pdf").arg(c.px).arg(c.records));
        r->PrintToPdf(file);
        const QList<QSizeF> sizes = PdfPageSizes(file);
        ASSERT_EQ(sizes.size(), 1);
        // The PDF page keeps the width the pixels gave and the height that Prepare computed.
        EXPECT_NEAR(sizes.first().width(), c.widthMm, 0.2);
        EXPECT_NEAR(sizes.first().height(), pages.first().PaperSize.height(), 0.01);
        EXPECT_TRUE(PdfToText(file).contains(QStringLiteral("Item %1").arg(c.records, 3, 10, QChar('0'))));
        all << pages;
        heights << pages.first().PaperSize.height();
    }
    // The 100-record roll has 99 more detail lines than the 1-record roll, so it must be taller by
    // more than 90 of them.
    EXPECT_GT(heights[1], heights[0] + 90 * RptPx(12));

    // Pages of different sizes written together keep each its own paper.
    const QString mixed = dir.filePath("misto.pdf");
    // An empty report writes the pages it is given; each page keeps its own paper in the file, in
    // order.
    TRptReport().PrintToPdf(mixed, all);
    const QList<QSizeF> sizes = PdfPageSizes(mixed);
    ASSERT_EQ(sizes.size(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(sizes[i].width(), casos[i].widthMm, 0.2) << i;
        EXPECT_NEAR(sizes[i].height(), heights[i], 0.01) << i;
    }
}

TEST(ReportEngineLayout, ContinuousRollGoesToThePrinterWithItsOwnPageSize)
{
    // The test is skipped unless the PDF-writing printer queue exists.
    if (QPrinterInfo::printerInfo("VelnoriPDF").isNull())
        GTEST_SKIP() << "queue VelnoriPDF not set up (scripts/test-services.sh)";
    // A marker unique to this run is both the document name and the title text, so the spooled
    // file of this job can be told apart from others.
    const QString marker = QStringLiteral("RoloCups%1").arg(QDateTime::currentMSecsSinceEpoch());
    auto r = Roll(302, 30, marker);
    const double height = r->Prepare().first().PaperSize.height();
    // RptPrinter() holds shared printer settings; they are reset after printing so that later
    // tests do not inherit this queue.
    RptPrinter().PrinterName = "VelnoriPDF";
    RptPrinter().Copies = 1;

    // The print dialog cancelled prints nothing.
    r->ShowPrintDialog = true;
    // AnswerModal answers the next modal dialog. That dialog must be the print dialog, and
    // rejecting it makes Print() return false.
    AnswerModal([](QWidget *w) {
        EXPECT_NE(qobject_cast<QPrintDialog *>(w), nullptr);
        static_cast<QDialog *>(w)->reject();
    });
    EXPECT_FALSE(r->Print());

    r->ShowPrintDialog = false;
    // Only files spooled after this moment count, so an earlier job on the same queue is not
    // picked up.
    const qint64 since = QDateTime::currentMSecsSinceEpoch();
    EXPECT_TRUE(r->Print());
    RptPrinter() = TRptPrinter{};
    const QString pdf = WaitForSpooledPdf("/var/spool/cups-pdf/VELNORI", since, marker);
    ASSERT_FALSE(pdf.isEmpty());
    EXPECT_EQ(PdfPages(pdf), 1);
    const QList<QSizeF> sizes = PdfPageSizes(pdf);
    ASSERT_EQ(sizes.size(), 1);
    // The spooled page keeps the roll's own size: 80 mm wide and as tall as Prepare laid it out.
    EXPECT_NEAR(sizes.first().width(), 80, 0.5);
    EXPECT_NEAR(sizes.first().height(), height, 0.5);
}

TEST(ReportEngineLayout, ColouredTextBackgroundsAndFilledShapesReachThePaper)
{
    QTemporaryDir dir;
    TRptReport r;
    r.PaperWidth = 60;
    r.PaperHeight = 60;
    r.MarginTop = r.MarginLeft = r.MarginRight = r.MarginBottom = 0;
    TRptBand *faixa = r.AddBand(btTitle, 20);
    faixa->Name = "faixa";
    // The band's colour must show on the paper around its elements.
    faixa->Color = QColor(192, 192, 192);
    // A run of full-block characters makes a solid patch of the font colour that can be sampled.
    TRptElement *vermelho = AddLabel(faixa, "vermelho", 2, QStringLiteral("\u2588\u2588\u2588"));
    vermelho->Font.Name = "DejaVu Sans";
    vermelho->Font.Size = 30;
    vermelho->Font.Color = Qt::red;
    TRptBand *formas = r.AddBand(btDetail, 40);
    TRptElement *cheio = formas->Add(ekShape, "cheio");
    cheio->Left = 5, cheio->Top = 5, cheio->Width = 20, cheio->Height = 20;
    // This shape is filled with its colour; the next shape has no colour set.
    cheio->Color = Qt::blue;
    TRptElement *vazio = formas->Add(ekShape, "vazio");
    vazio->Left = 35, vazio->Top = 5, vazio->Width = 20, vazio->Height = 20;
    TRptElement *preto = AddLabel(formas, "preto", 30, QStringLiteral("\u2588\u2588\u2588"));
    preto->Font = vermelho->Font;
    preto->Font.Color = Qt::black;

    const QString file = dir.filePath("cores.pdf");
    r.PrintToPdf(file);
    // Rendered at 100 dpi, so px converts millimetres to pixels at about 3.94 per mm.
    const QImage img(PdfToPng(file, dir.filePath("cores"), 100));
    ASSERT_FALSE(img.isNull());
    const double px = 100 / 25.4;
    auto at = [&](double xMm, double yMm) { return img.pixelColor(int(xMm * px), int(yMm * px)); };
    const QRectF texto = ItemOf(r.Prepare().first(), "vermelho")->Box;
    // Sampled 2 mm inside the text box at half its height, where the block glyphs are.
    const QColor t = at(texto.left() + 2, texto.center().y());
    EXPECT_GT(t.red(), 200);
    EXPECT_LT(t.green(), 60);
    const QColor fundo = at(58, 1); // inside the band, beside the text
    EXPECT_NEAR(fundo.red(), 192, 8);
    EXPECT_NEAR(fundo.blue(), 192, 8);
    // The shape band starts at 20 mm, below the 20 mm title, so the blue shape covers 25 to 45 mm
    // down and 5 to 25 mm across.
    const QColor azul = at(15, 35);
    EXPECT_LT(azul.red(), 60);
    EXPECT_GT(azul.blue(), 200);
    EXPECT_EQ(at(45, 35), QColor(Qt::white)) << "a shape without colour stays unfilled";
    const QRectF pretoBox = ItemOf(r.Prepare().first(), "preto")->Box;
    EXPECT_LT(at(pretoBox.left() + 2, pretoBox.center().y()).lightness(), 40);
}

TEST(ReportEngineLayout, PageHeaderOnTheFirstPageOnlyAndPagesOfFixedHeight)
{
    for (bool headerAbove : {false, true}) {
        SCOPED_TRACE(headerAbove);
        TRptReport r;
        r.PaperWidth = 100;
        r.PaperHeight = 100;
        // 100 mm paper less the 10 mm margins leaves an 80 mm body.
        r.MarginTop = r.MarginBottom = 10;
        r.HeaderAboveTitle = headerAbove;
        TRptBand *stub = r.AddBand(btHeader, 20);
        AddLabel(stub, "canhoto", 0, "CANHOTO");
        QList<int> seen;
        // Runs once per page; hiding the band from page 2 on takes it out of those pages' layout.
        stub->OnBeforePrint = [&](TRptBand &b) {
            seen << r.PageNumber();
            b.Visible = r.PageNumber() == 1;
        };
        AddLabel(r.AddBand(btTitle, 10), "titulo", 0, "TITULO");
        TRptReport *linhas = r.AddSubDetail("linhas");
        linhas->RecordCount = 30;
        AddLabel(linhas->AddBand(btDetail, 5), "linha", 0, "linha");
        const QList<TRptPage> pages = r.Prepare();
        // Page 1: 80 mm less stub and title leave 10 lines; then 16 per page.
        ASSERT_EQ(pages.size(), 3);
        // The event sees the PageNumber() of the page being laid out, once for each of the three
        // pages.
        EXPECT_EQ(seen, (QList<int>{1, 2, 3}));
        EXPECT_EQ(r.PageNumber(), 0) << "no page outside a layout";
        EXPECT_NE(ItemOf(pages[0], "canhoto"), nullptr);
        EXPECT_EQ(ItemOf(pages[1], "canhoto"), nullptr);
        EXPECT_EQ(ItemOf(pages[2], "canhoto"), nullptr);
        // Without HeaderAboveTitle the title is first, at the 10 mm margin, and the 20 mm stub
        // follows at 20 mm. With it, the stub is at 10 mm and the title at 30 mm.
        EXPECT_NEAR(ItemOf(pages[0], headerAbove ? "canhoto" : "titulo")->Box.top(), 10, 1e-6);
        EXPECT_NEAR(ItemOf(pages[0], headerAbove ? "titulo" : "canhoto")->Box.top(), headerAbove ? 30 : 20, 1e-6);
        // Pages without the stub start their lines at the top margin.
        EXPECT_NEAR(ItemsOf(pages[1], "linha").first()->Box.top(), 10, 1e-6);
        EXPECT_EQ(ItemsOf(pages[0], "linha").size(), 10);
        EXPECT_EQ(ItemsOf(pages[1], "linha").size(), 16);
        for (const TRptPage &p : pages) {
            // The paper is fixed: every page is 100 × 100 mm and no line crosses the bottom margin
            // at 90 mm.
            EXPECT_EQ(p.PaperSize, QSizeF(100, 100));
            for (const TRptItem *it : ItemsOf(p, "linha"))
                EXPECT_LE(it->Box.bottom(), 90 + 1e-6);
        }
    }
}

// A column footer closes the body of each page the report runs on from, right under its last band, and
// only where its before-print event lets it; the last page has none.
TEST(ReportEngineLayout, ColumnFooterClosesEveryPageThatRunsOn)
{
    for (bool soPagina1 : {false, true}) {
        SCOPED_TRACE(soPagina1);
        TRptReport r;
        r.PaperWidth = 100;
        r.PaperHeight = 100;
        // An 80 mm body, as in the test above.
        r.MarginTop = r.MarginBottom = 10;
        TRptReport *linhas = r.AddSubDetail("linhas");
        linhas->RecordCount = 40;
        AddLabel(linhas->AddBand(btDetail, 5), "linha", 0, "linha");
        AddLabel(r.AddBand(btSummary, 5), "fim", 0, "FIM");
        TRptBand *fecho = r.AddBand(btColumnFooter, 2);
        AddLabel(fecho, "fecho", 0, "FECHO")->Height = 2;
        QList<int> chamadas;
        // Called only on pages the report continues from, so pages 1 and 2 of 3, never the last
        // page.
        fecho->OnBeforePrint = [&](TRptBand &b) {
            chamadas << r.PageNumber();
            b.Visible = !soPagina1 || r.PageNumber() == 1;
        };
        const QList<TRptPage> pages = r.Prepare();
        // 80 mm less the 2 mm kept for the footer hold 15 lines a page.
        ASSERT_EQ(pages.size(), 3);
        EXPECT_EQ(chamadas, (QList<int>{1, 2}));
        for (int p = 0; p < 3; ++p) {
            SCOPED_TRACE(p);
            const QList<const TRptItem *> ls = ItemsOf(pages[p], "linha");
            // 40 lines split into 15, 15 and 10, and the summary follows them on page 3.
            EXPECT_EQ(ls.size(), p < 2 ? 15 : 10);
            const TRptItem *f = ItemOf(pages[p], "fecho");
            if (p == 2 || (soPagina1 && p == 1)) {
                EXPECT_EQ(f, nullptr);
                continue;
            }
            ASSERT_NE(f, nullptr);
            EXPECT_NEAR(f->Box.top(), ls.last()->Box.top() + 5, 1e-6) << "right under the last line";
            // The footer still ends above the 90 mm bottom margin.
            EXPECT_LE(f->Box.top() + 2, 90 + 1e-6);
        }
        EXPECT_NE(ItemOf(pages[2], "fim"), nullptr);
    }
}

TEST(ReportEngineLayout, SubDetailsPrintTheirRecordsWhereTheyArePlaced)
{
    // The cases are items and payments on one tall page; no items at all, where the items' summary
    // still prints; and 40 items on 100 mm paper running to three pages, with the page header on
    // each.
    struct Caso
    {
        int itens;
        int pagamentos;
        double paperHeight;
        int pages;
    } casos[] = {{3, 2, 200, 1}, {0, 1, 200, 1}, {40, 1, 100, 3}};
    for (const Caso &c : casos) {
        SCOPED_TRACE(QStringLiteral("%1 itens, %2 pagamentos").arg(c.itens).arg(c.pagamentos).toStdString());
        TRptReport r;
        r.PaperWidth = 80;
        r.PaperHeight = c.paperHeight;
        r.MarginTop = r.MarginBottom = 5;
        int numItem = -1, numPagto = -1, reportSetUps = 0;
        // Runs once per Prepare and resets the record counters, so preparing again starts from the
        // first record.
        r.OnBeforePrint = [&](TRptReport &) {
            ++reportSetUps;
            numItem = numPagto = 0;
        };
        AddLabel(r.AddBand(btHeader, 5), "cabecalhoPagina", 0, "PAGINA");
        // Declared before the detail bands, the payments still print after them: with the summary bands, in
        // the order declared.
        TRptReport *pagtos = r.AddSubDetail("sdPagamentos", btSummary);
        // Records are numbered from 1. The call with recNo one past the count sets eof, so exactly
        // that many records print, and none when the count is 0.
        pagtos->OnDataRecord = [&](int recNo, bool &eof) {
            numPagto = recNo - 1;
            eof = recNo > c.pagamentos;
        };
        AddLabel(pagtos->AddBand(btHeader, 5), "totais", 0, "TOTAL");
        AddLabel(pagtos->AddBand(btDetail, 5), "pagamento", 0)->OnBeforePrint = [&](TRptElement &e) {
            e.Text = QStringLiteral("Pagamento %1").arg(numPagto + 1);
        };
        AddLabel(pagtos->AddBand(btFooter, 5), "troco", 0, "TROCO");

        AddLabel(r.AddBand(btDetail, 5), "cabecalho", 0, "CABECALHO");
        TRptReport *itens = r.AddSubDetail("sdItens");
        int itemSetUps = 0;
        // Counts how often the sub-detail is set up; the check below expects once per Prepare.
        itens->OnBeforePrint = [&](TRptReport &) { ++itemSetUps; };
        itens->OnDataRecord = [&](int recNo, bool &eof) {
            numItem = recNo - 1;
            eof = recNo > c.itens;
        };
        AddLabel(itens->AddBand(btDetail, 5), "item", 0)->OnBeforePrint = [&](TRptElement &e) {
            e.Text = QStringLiteral("Item %1").arg(numItem + 1);
        };
        // The items' summary prints after their last detail, even when there are no items.
        AddLabel(itens->AddBand(btSummary, 2), "gap", 0, "GAP");
        AddLabel(r.AddBand(btSummary, 5), "chave", 0, "CHAVE");

        for (int vez = 1; vez <= 2; ++vez) { // preparing twice gives the same pages
            const QList<TRptPage> pages = r.Prepare();
            ASSERT_EQ(pages.size(), c.pages);
            EXPECT_EQ(reportSetUps, vez);
            EXPECT_EQ(itemSetUps, vez);
            QStringList ordem;
            for (const TRptPage &p : pages) {
                QList<const TRptItem *> texts;
                // Each page's texts, sorted by top, give the reading order. The page header is
                // checked separately because it repeats on every page.
                for (const TRptItem &it : p.Items)
                    if (it.Type == TRptItem::Text && it.ElementName != "cabecalhoPagina")
                        texts << &it;
                std::stable_sort(texts.begin(), texts.end(),
                                 [](const TRptItem *a, const TRptItem *b) { return a->Box.top() < b->Box.top(); });
                for (const TRptItem *it : texts)
                    ordem << it->Lines.join(' ');
                EXPECT_NE(ItemOf(p, "cabecalhoPagina"), nullptr);
            }
            // Expected order: the detail band, the items and their summary, then the payments'
            // header, records and footer, then the report's summary.
            QStringList esperado{"CABECALHO"};
            for (int i = 1; i <= c.itens; ++i)
                esperado << QStringLiteral("Item %1").arg(i);
            esperado << "GAP" << "TOTAL";
            for (int i = 1; i <= c.pagamentos; ++i)
                esperado << QStringLiteral("Pagamento %1").arg(i);
            esperado << "TROCO" << "CHAVE";
            EXPECT_EQ(ordem.join(" | ").toStdString(), esperado.join(" | ").toStdString());
        }
    }
}

TEST(ReportEngineLayout, RecordsThatNeverEndFailInsteadOfFillingTheMemory)
{
    TRptReport r;
    r.UnlimitedHeight = true;
    TRptReport *sub = r.AddSubDetail("semFim");
    // The event never sets eof and the detail band has zero height on an unlimited page, so
    // neither the data nor the paper would end the loop.
    sub->OnDataRecord = [](int, bool &) {};
    sub->AddBand(btDetail, 0);
    try {
        r.Prepare();
        ADD_FAILURE() << "no error";
    } catch (const Exception &e) {
        // The error names the sub-detail whose records never end.
        EXPECT_TRUE(e.Message().contains("semFim")) << e.Message().toStdString();
    }
    // PageNumber is back to 0 after the failed layout.
    EXPECT_EQ(r.PageNumber(), 0);
}

TEST(ReportEngineLayout, BeforePrintEventsDecideVisibilityAndHeight)
{
    TRptReport r;
    r.PaperWidth = 100;
    r.MarginTop = r.MarginLeft = r.MarginRight = 0;
    r.UnlimitedHeight = true;
    r.MarginBottom = 0;
    bool mostrar = true;
    double altura = 10;
    TRptBand *a = r.AddBand(btDetail, 10);
    a->Name = "a";
    AddLabel(a, "la", 0, "A");
    // The band's own event decides whether it shows and how tall it is, and the bands after it
    // move by that amount.
    a->OnBeforePrint = [&](TRptBand &b) {
        b.Visible = mostrar;
        b.Height = altura;
    };
    TRptBand *b = r.AddBand(btDetail, 10);
    TRptElement *escondido = AddLabel(b, "escondido", 0, "X");
    TRptElement *memo = b->Add(ekMemo, "memo");
    memo->Top = 5, memo->Width = 50, memo->Height = 4;
    escondido->OnBeforePrint = [&](TRptElement &e) { e.Visible = mostrar; };
    // The memo's height follows altura at half its value.
    memo->OnBeforePrint = [&](TRptElement &e) { e.Height = altura / 2; };

    // Elements docked at the top stack without gaps for the hidden ones; the auto-sized band follows.
    TRptBand *pilha = r.AddBand(btDetail, 30);
    pilha->AutoSize = true;
    QStringList nomes{"p1", "p2", "p3"};
    for (const QString &n : nomes) {
        TRptElement *e = AddLabel(pilha, n, 0, n);
        e->Dock = dkTop;
        e->Height = 4;
    }
    // Only the middle stacked label is switched on and off.
    pilha->Elements[1]->OnBeforePrint = [&](TRptElement &e) { e.Visible = mostrar; };
    // A panel's children sit relative to it and go with it.
    TRptBand *painelBanda = r.AddBand(btDetail, 10);
    TRptElement *painel = painelBanda->Add(ekPanel, "painel");
    painel->Left = 40, painel->Top = 2, painel->Width = 40, painel->Height = 6;
    TRptElement *filho = painel->Add(ekLabel, "filho");
    filho->Left = 3, filho->Top = 1, filho->Width = 30, filho->Height = 4, filho->Text = "filho";
    painel->OnBeforePrint = [&](TRptElement &e) { e.Visible = mostrar; };
    AddLabel(r.AddBand(btDetail, 5), "fim", 0, "FIM");

    struct Caso
    {
        bool mostrar;
        double altura;
    } casos[] = {{true, 10}, {true, 20}, {false, 20}};
    // For {true, 10}: band a is 10 mm, so band b starts at 10 and the memo at 15 with a height of
    // 5. The stack starts at 20, p3 is at 28, and the stack band shrinks to 12 mm. The panel band
    // then starts at 32, the child at (40 + 3, 32 + 2 + 1), and FIM at 42.
    for (const Caso &c : casos) {
        SCOPED_TRACE(QStringLiteral("%1 %2").arg(c.mostrar).arg(c.altura).toStdString());
        mostrar = c.mostrar;
        altura = c.altura;
        const TRptPage p = r.Prepare().first();
        const double bTop = c.mostrar ? c.altura : 0;
        EXPECT_EQ(ItemOf(p, "la") != nullptr, c.mostrar);
        EXPECT_EQ(ItemOf(p, "escondido") != nullptr, c.mostrar);
        EXPECT_NEAR(ItemOf(p, "memo")->Box.top(), bTop + 5, 1e-6);
        EXPECT_NEAR(ItemOf(p, "memo")->Box.height(), c.altura / 2, 1e-6);
        const double pilhaTop = bTop + 10;
        EXPECT_NEAR(ItemOf(p, "p1")->Box.top(), pilhaTop, 1e-6);
        // A hidden p2 leaves no gap: p3 follows p1 directly, 4 mm lower instead of 8, and the
        // auto-sized band shrinks from 12 to 8 mm.
        EXPECT_NEAR(ItemOf(p, "p3")->Box.top(), pilhaTop + (c.mostrar ? 8 : 4), 1e-6);
        const double painelTop = pilhaTop + (c.mostrar ? 12 : 8);
        EXPECT_EQ(ItemOf(p, "filho") != nullptr, c.mostrar);
        if (c.mostrar) {
            EXPECT_EQ(ItemOf(p, "filho")->Box.topLeft(), QPointF(43, painelTop + 3));
        }
        EXPECT_NEAR(ItemOf(p, "fim")->Box.top(), painelTop + 10, 1e-6);
    }
}

TEST(ReportEngineLayout, PicturesScaleKeepingProportionsAndCentre)
{
    // A 10 × 40 pixel picture, four times taller than wide, is placed in a 40 × 20 mm box.
    QImage alta(10, 40, QImage::Format_RGB32);
    alta.fill(Qt::black);
    // pfStretch fills the box. pfScale keeps the 1:4 proportion at the box height, so the picture
    // is 20 mm tall and 5 mm wide, and centring puts it at (40 − 5) / 2 = 17.5. pfNormal keeps the
    // picture's own pixel size, and centring puts it on the box's middle point (20, 10).
    struct Caso
    {
        TRptPictureFit fit;
        bool center;
        QRectF box;
    } casos[] = {
        {pfStretch, true, QRectF(0, 0, 40, 20)},
        {pfScale, false, QRectF(0, 0, 5, 20)},
        {pfScale, true, QRectF(17.5, 0, 5, 20)},
        {pfNormal, false, QRectF(0, 0, RptPx(10), RptPx(40))},
        {pfNormal, true, QRectF(20 - RptPx(5), 10 - RptPx(20), RptPx(10), RptPx(40))},
    };
    for (const Caso &c : casos) {
        // The trace label is the fit times 10 plus the centre flag.
        SCOPED_TRACE(int(c.fit) * 10 + c.center);
        TRptReport r;
        // With no top or left margin, the expected boxes are measured from the paper's origin.
        r.MarginTop = r.MarginLeft = 0;
        TRptElement *img = r.AddBand(btTitle, 30)->Add(ekImage, "img");
        img->Width = 40, img->Height = 20;
        img->Picture = alta;
        img->PictureFit = c.fit;
        img->PictureCenter = c.center;
        const QRectF got = ItemOf(r.Prepare().first(), "img")->Box;
        EXPECT_NEAR(got.left(), c.box.left(), 1e-6);
        EXPECT_NEAR(got.top(), c.box.top(), 1e-6);
        EXPECT_NEAR(got.width(), c.box.width(), 1e-6);
        EXPECT_NEAR(got.height(), c.box.height(), 1e-6);
    }
}

TEST(ReportEngineLayout, QrCodeScaledIntoItsBoxIsReadBackFromThePdf)
{
    QFile amostra(QStringLiteral(VELNORI_SAMPLES_DIR "/nfe/NFCeProd1_multipag_troco.xml"));
    ASSERT_TRUE(amostra.open(QIODevice::ReadOnly));
    const QString xml = QString::fromUtf8(amostra.readAll());
    // The QR content is taken from the sample's qrCode CDATA section.
    const QRegularExpressionMatch m = QRegularExpression("<qrCode><!\\[CDATA\\[(.*)\\]\\]></qrCode>").match(xml);
    ASSERT_TRUE(m.hasMatch());
    const QString texto = m.captured(1).trimmed();
    ASSERT_GT(texto.size(), 150);

    QImage qr;
    PintarQRCode(texto, qr);
    TRptReport r;
    // A 302 px roll, which is 80 mm wide.
    r.PaperWidth = RptPaperWidthFromPx(302);
    r.UnlimitedHeight = true;
    // Docked to fill the band, scaled with its proportions and centred, the square code takes the
    // band's full height and sits at the middle of the 80 mm roll, at 40 mm.
    TRptElement *img = r.AddBand(btSummary, RptPx(137))->Add(ekImage, "imgQRCode");
    img->Dock = dkClient;
    img->Picture = qr;
    img->PictureFit = pfScale;
    img->PictureCenter = true;
    img->PictureSmooth = false;
    const QRectF box = ItemOf(r.Prepare().first(), "imgQRCode")->Box;
    EXPECT_NEAR(box.height(), RptPx(137), 1e-6);
    EXPECT_NEAR(box.center().x(), 40, 0.5) << "centred on the roll";

    QTemporaryDir dir;
    const QString pdf = dir.filePath("qr.pdf");
    r.PrintToPdf(pdf);
    QFile bytes(pdf);
    ASSERT_TRUE(bytes.open(QIODevice::ReadOnly));
    EXPECT_FALSE(bytes.readAll().contains("/DCTDecode")) << "the QR picture is stored without JPEG's loss";
    // At a thermal printer's resolution.
    const QString png = PdfToPng(pdf, dir.filePath("qr"), 203);
    EXPECT_EQ(DecodeBarcodes(png).toStdString(), texto.toStdString());
}

TEST(ReportEngineLayout, TextIsAsWideInThePdfAsMeasured)
{
    QTemporaryDir dir;
    // Fonts are given either in pixels or in points, with a pixel size of 0 meaning the point size
    // is used. Underscores take the place of spaces, so each text can be matched as one word in
    // the PDF.
    struct Caso
    {
        const char *face;
        double pixels;
        double points;
        const char *text;
    } casos[] = {
        {"Arial", 9, 0, "DESCRICAO_DO_PRODUTO_COM_TAMANHO_MEDIO_0123456789"},
        {"Lucida Console", 0, 7, "001_7891234567890_ARROZ_TIPO_1_5KG_2_UN_X_21,90"},
        {"Arial", 13, 0, "Consulte_pela_Chave_de_Acesso_em_http://www.fazenda.pr.gov.br/nfce"},
    };
    TRptReport r;
    r.PaperWidth = 200;
    r.UnlimitedHeight = true;
    r.MarginLeft = 0;
    TRptBand *b = r.AddBand(btDetail, 30);
    int n = 0;
    for (const Caso &c : casos) {
        TRptElement *e = AddLabel(b, QStringLiteral("t%1").arg(n), 2 + 8 * n, QString::fromLatin1(c.text));
        e->Width = 200;
        e->Font.Name = c.face;
        if (c.pixels > 0)
            e->Font.SetPixelSize(c.pixels);
        else
            e->Font.Size = c.points;
        ++n;
    }
    // Laid out before printing, so that each box can be compared with the measured width.
    const TRptPage page = r.Prepare().first();
    const QString file = dir.filePath("largura.pdf");
    r.PrintToPdf(file);
    const QList<TPdfWord> words = PdfWords(file);
    n = 0;
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.face);
        const TRptElement *e = r.Element(QStringLiteral("t%1").arg(n++));
        const double measured = RptTextWidth(e->Font, e->Text);
        // The laid-out box is exactly the width RptTextWidth measures, and the word found in the
        // PDF is within 0.05 mm of it.
        EXPECT_NEAR(ItemOf(page, e->Name)->Box.width(), measured, 1e-9);
        const auto w = std::find_if(words.begin(), words.end(), [&](const TPdfWord &w) { return w.Text == e->Text; });
        ASSERT_NE(w, words.end());
        EXPECT_NEAR(w->Box.width(), measured, 0.05) << "PDF " << w->Box.width() << " mm, measured " << measured;
    }
    // Pixel heights: 9 pixels are 6.75 points, an em of 2.38 mm.
    TRptFont nove;
    // SetPixelSize converts at 96 pixels per inch: 9 × 72 / 96 = 6.75 points.
    nove.SetPixelSize(9);
    EXPECT_DOUBLE_EQ(nove.Size, 6.75);
    // Line height follows the size: at 6.75 points it is 0.675 of the default font's line height.
    EXPECT_NEAR(RptLineHeight(nove), RptLineHeight(TRptFont{}) * 0.675, 0.01);
}

TEST(ReportEngineLayout, LayoutFilesInPixelsWithPanelsSubDetailsAndColours)
{
    // With units "px", every height, box and pixelSize in the file is in pixels: a height of 96 is
    // 25.4 mm and a pixelSize of 12 is 9 points.
    auto r = TRptReport::FromJson(R"({
      "name": "px", "units": "px", "paperWidth": 80, "unlimitedHeight": true, "margins": [0, 0, 0, 0],
      "headerAboveTitle": true,
      "bands": [
        {"type": "title", "name": "bTitulo", "height": 96, "color": "#c0c0c0", "elements": [
          {"kind": "panel", "name": "pCliche", "box": [10, 20, 200, 40], "autoSize": true, "elements": [
            {"kind": "label", "name": "lNome", "box": [0, 0, 200, 12], "dock": "top", "pixelSize": 12, "bold": true,
             "text": "NOME"},
            {"kind": "label", "name": "lVermelho", "box": [0, 0, 200, 12], "dock": "top", "fontColor": "red",
             "text": "ALERTA"}]}]},
        {"type": "subDetail", "name": "sdItens", "placement": "detail", "report": {"recordCount": 2, "bands": [
          {"type": "detail", "name": "bItem", "height": 12, "elements": [
            {"kind": "memo", "name": "mLinha", "box": [0, 0, 278, 12], "font": "Lucida Console", "size": 7}]}]}},
        {"type": "summary", "height": 137, "elements": [
          {"kind": "image", "name": "imgQRCode", "box": [0, 0, 302, 137], "fit": "scale", "center": true, "smooth": false}]}
      ]})");
    EXPECT_TRUE(r->HeaderAboveTitle);
    EXPECT_TRUE(r->UnlimitedHeight);
    EXPECT_NEAR(r->BandNamed("bTitulo")->Height, 25.4, 1e-9);
    EXPECT_EQ(r->BandNamed("bTitulo")->Color, QColor(192, 192, 192));
    const TRptElement *painel = r->Element("pCliche");
    EXPECT_EQ(painel->Kind, ekPanel);
    EXPECT_NEAR(painel->Left, RptPx(10), 1e-9);
    EXPECT_DOUBLE_EQ(r->Element("lNome")->Font.Size, 9);
    EXPECT_EQ(r->Element("lNome")->Dock, dkTop);
    EXPECT_EQ(r->Element("lVermelho")->Font.Color, QColor(Qt::red));
    EXPECT_EQ(r->Element("mLinha")->Font.Name, "Lucida Console");
    EXPECT_EQ(r->BandNamed("sdItens")->Placement, btDetail);
    EXPECT_NE(r->BandByName("bItem"), nullptr);
    const TRptElement *img = r->Element("imgQRCode");
    EXPECT_EQ(img->PictureFit, pfScale);
    EXPECT_TRUE(img->PictureCenter);
    EXPECT_FALSE(img->PictureSmooth);
    const TRptPage p = r->Prepare().first();
    // A recordCount of 2 gives two memo items.
    EXPECT_EQ(ItemsOf(p, "mLinha").size(), 2);
    // lVermelho is docked below lNome inside the panel, so its top is the panel's 20 pixels plus
    // lNome's 12.
    EXPECT_NEAR(ItemOf(p, "lVermelho")->Box.top(), RptPx(20 + 12), 1e-9);
    EXPECT_THROW(r->BandNamed("naoExiste"), Exception);

    // Each malformed layout must throw, and its message must contain the given text: an unknown
    // unit, a record count out of range, an unreadable colour, a sub-detail without its report, an
    // unknown placement, an element without a box, or an unsupported dock.
    struct Caso
    {
        const char *json;
        const char *message;
    } casos[] = {
        {R"({"units": "pol"})", "unidade \"pol\""},
        {R"({"recordCount": 1e30})", "\"recordCount\" fora do intervalo"},
        {R"({"bands": [{"type": "title", "color": "cinzento"}]})", "cor \"cinzento\""},
        {R"({"bands": [{"type": "subDetail", "name": "sd"}]})", "sub-detalhe sd sem"},
        {R"({"bands": [{"type": "subDetail", "placement": "rodape", "report": {}}]})", "posição de sub-detalhe"},
        {R"({"bands": [{"type": "title", "elements": [{"kind": "panel", "name": "p", "box": [0, 0],
            "elements": [{"kind": "label"}]}]}]})", "sem posição (\"box\") em painel p"},
        {R"({"bands": [{"type": "title", "elements": [{"kind": "label", "box": [0, 0], "dock": "bottom"}]}]})",
         "encaixe \"bottom\""},
    };
    for (const Caso &c : casos) {
        try {
            TRptReport::FromJson(c.json);
            ADD_FAILURE() << c.json;
        } catch (const Exception &e) {
            // The expected texts are read as UTF-8 because some of them contain accented letters.
            EXPECT_TRUE(e.Message().contains(QString::fromUtf8(c.message))) << e.Message().toStdString();
        }
    }
}

TEST(ReportEngineLayout, ScalingALayoutToOtherPixelsPerInch)
{
    TRptReport r;
    r.PaperWidth = 80;
    r.MarginLeft = 2;
    TRptBand *b = r.AddBand(btTitle, 10);
    TRptElement *painel = b->Add(ekPanel, "painel");
    painel->Left = 4, painel->Top = 2, painel->Width = 40, painel->Height = 6;
    TRptElement *filho = painel->Add(ekLabel, "filho");
    filho->Left = 1, filho->Top = 1, filho->Width = 20, filho->Height = 4;
    filho->Font.SetPixelSize(12);
    TRptReport *sub = r.AddSubDetail("sd");
    TRptElement *item = AddLabel(sub->AddBand(btDetail, 5), "item", 3);

    // Scales the design by 120/96 = 1.25. This covers band heights (both current and design),
    // element boxes, child boxes, font sizes and the sub-detail's bands, while the paper width and
    // margins stay as they were.
    r.ScaleBy(120, 96);
    EXPECT_DOUBLE_EQ(b->Height, 12.5);
    EXPECT_DOUBLE_EQ(b->DesignHeight, 12.5);
    EXPECT_EQ(QRectF(painel->Left, painel->Top, painel->Width, painel->Height), QRectF(5, 2.5, 50, 7.5));
    EXPECT_EQ(QRectF(filho->Left, filho->Top, filho->Width, filho->Height), QRectF(1.25, 1.25, 25, 5));
    // 12 pixels were 9 points; scaled by 1.25, that is 11.25.
    EXPECT_DOUBLE_EQ(filho->Font.Size, 9 * 1.25);
    EXPECT_DOUBLE_EQ(item->Top, 3.75);
    EXPECT_DOUBLE_EQ(sub->Bands.front()->Height, 6.25);
    EXPECT_EQ(r.PaperWidth, 80);
    EXPECT_EQ(r.MarginLeft, 2);
    // A zero divisor is rejected.
    EXPECT_THROW(r.ScaleBy(1, 0), Exception);
}

TEST(ReportEngineLayout, PreviewShowsTheRollOnItsOwnPaper)
{
    auto r = Roll(302, 40, "Previa");
    const QSizeF paper = r->Prepare().first().PaperSize;
    int pages = 0;
    QSizeF shown;
    // Answers the preview dialog when it opens: the handler reads the page count and the printer's
    // full paper size, then closes the dialog.
    AnswerModal([&](QWidget *w) {
        auto *dlg = qobject_cast<QPrintPreviewDialog *>(w);
        ASSERT_NE(dlg, nullptr);
        if (auto *view = dlg->findChild<QPrintPreviewWidget *>())
            pages = view->pageCount();
        if (auto *printer = dlg->printer())
            shown = printer->pageLayout().fullRect(QPageLayout::Millimeter).size();
        dlg->reject();
    });
    r->Preview();
    EXPECT_EQ(pages, 1);
    EXPECT_NEAR(shown.width(), paper.width(), 0.2);
    EXPECT_NEAR(shown.height(), paper.height(), 0.2);
}

TEST(ReportEngineLayout, BordersFrameTheBandOrElementAsLaidOut)
{
    TRptReport r;
    r.PaperWidth = 100;
    r.MarginTop = r.MarginLeft = r.MarginRight = 0;
    TRptBand *b = r.AddBand(btDetail, 6);
    b->Name = "linha";
    // The band grows with its stretching memo. Four lines make the memo four line heights tall,
    // and the band keeps the 2 mm it had below the 4 mm memo, so it ends at 4 × line height + 2.
    b->Grows = true;
    b->Borders.Left = b->Borders.Right = b->Borders.Bottom = true;
    TRptElement *memo = b->Add(ekMemo, "descricao");
    memo->Left = 10, memo->Width = 30, memo->Height = 4;
    memo->Stretch = true;
    memo->Text = "um\ndois\ntres\nquatro";
    memo->Borders.Top = true;
    memo->Borders.Weight = 2;
    const TRptPage p = r.Prepare().first();
    const double grown = 4 * RptLineHeight(memo->Font) + 2;
    QList<QLineF> banda, elemento;
    // Line items are the borders; each one's box runs from the line's start to its end, and the
    // items named after the band belong to the band.
    for (const TRptItem &it : p.Items)
        if (it.Type == TRptItem::Line)
            (it.ElementName == "linha" ? banda : elemento) << QLineF(it.Box.topLeft(), it.Box.bottomRight());
    ASSERT_EQ(banda.size(), 3);
    // The band's borders: the left edge at x 0, the right edge at the paper's 100, and the bottom
    // across at the grown height; the top border is off.
    EXPECT_EQ(banda[0], QLineF(0, 0, 0, grown));
    EXPECT_EQ(banda[1], QLineF(100, 0, 100, grown));
    EXPECT_EQ(banda[2], QLineF(0, grown, 100, grown));
    ASSERT_EQ(elemento.size(), 1);
    // The memo's top border spans its 30 mm width, from x 10 to x 40.
    EXPECT_EQ(elemento[0], QLineF(10, 0, 40, 0));

    // In JSON, "borders" is a list of side names and "borderWeight" sets the weight; an unknown
    // side name throws.
    auto j = TRptReport::FromJson(R"({"bands": [{"type": "detail", "height": 5, "borders": ["left", "bottom"],
      "borderWeight": 1.5, "elements": [{"kind": "panel", "box": [0, 0, 10, 5], "borders": ["top"]}]}]})");
    const TRptBand *jb = j->Bands.front().get();
    EXPECT_TRUE(jb->Borders.Left && jb->Borders.Bottom && !jb->Borders.Top && !jb->Borders.Right);
    EXPECT_EQ(jb->Borders.Weight, 1.5);
    EXPECT_TRUE(jb->Elements.front()->Borders.Top);
    EXPECT_THROW(TRptReport::FromJson(R"({"bands": [{"type": "detail", "borders": ["meio"]}]})"), Exception);
}
