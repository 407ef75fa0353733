#pragma once

// A small band report engine on QPainter. A report is paper, margins and bands (title, header, column
// header, detail, summary, footer, sub-detail); bands hold labels, memos, database texts, pictures,
// lines, shapes, panels (which hold elements of their own) and subreports. Every size is in millimetres;
// layouts drawn in screen pixels convert with RptPx (96 pixels per inch). The report is laid out into
// pages first (TRptPage lists of drawing items, each page with its own paper size), then painted onto a
// printer, the print preview or a PDF writer, so the three outputs always show the same pages.
//
// Events, in the order the layout calls them: the report's OnBeforePrint once per Prepare (a
// sub-detail's each time it starts), before any band; per record of a report or sub-detail its
// OnDataRecord (which can end the records); per band its OnBeforePrint (which decides Visible and
// Height), then the OnBeforePrint of each element (panels' children after their panel). Layouts built
// in code look their elements up once (Element() throws on a missing name), install named functions as
// these events, and set the report up before printing.
//
// Layout files (JSON) give the same in data: "units": "px" makes band heights and element boxes screen
// pixels (paper and margins stay millimetres); bands of "type": "subDetail" carry a "placement"
// ("detail" or "summary") and a "report"; elements of "kind": "panel" carry "elements"; "dock" ("top",
// "client"), "color" (background or fill), "fontColor", "pixelSize", "fit" ("stretch", "scale",
// "normal"), "center" and "smooth" set the members of the same meaning, as do "unlimitedHeight",
// "headerAboveTitle" and "recordCount" of a report and "autoSize" of a band; "borders" lists the sides
// framed ("left", "top", "right", "bottom") and "borderWeight" their weight in points.

#include <QColor>
#include <QImage>
#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class QIODevice;
class QPainter;
class QPagedPaintDevice;
class QFont;
class QJsonObject;

// Screen pixels at 96 per inch, the unit the receipt layouts are drawn in.
constexpr double kRptPixelsPerMm = 3.7795275590551181103;
constexpr double RptPx(double pixels) { return pixels / kRptPixelsPerMm; }
constexpr double RptMmToPx(double mm) { return mm * kRptPixelsPerMm; }
// The paper width, in whole millimetres, of a roll that is the given number of pixels wide (302 pixels
// give 80 mm, 300 give 79 mm).
double RptPaperWidthFromPx(double pixels);

class TRptPipeline
{
public:
    virtual ~TRptPipeline() = default;
    virtual void First() = 0;
    virtual void Next() = 0;
    virtual bool Eof() const = 0;
    virtual int RecordCount() const = 0;
    // The current row's text of the column; found is false (and the text empty) for an unknown column.
    virtual QString FieldText(const QString &FieldName, bool &found) const = 0;
};

class TClientDataSet;

// The pipeline over an in-memory table (the table stays the caller's and must outlive the pipeline's use).
class TRptDataSetPipeline : public TRptPipeline
{
public:
    explicit TRptDataSetPipeline(TClientDataSet *dataSet = nullptr) : DataSet(dataSet) {}
    TClientDataSet *DataSet;
    void First() override;
    void Next() override;
    bool Eof() const override;
    int RecordCount() const override;
    QString FieldText(const QString &FieldName, bool &found) const override;
};

// btSubDetail: a band that holds a report of its own (SubDetail), printed once per record of that report
// in the detail part or the summary part of its owner (Placement). btColumnFooter (of the main report):
// printed right under the last band of every page that the report runs on from, so a box drawn by the
// bands of a list can be closed before the page breaks (its before-print event decides, per page, whether
// it prints); room for it is kept at the bottom of every page.
enum TRptBandType { btTitle, btHeader, btColumnHeader, btDetail, btSummary, btFooter, btSubDetail, btColumnFooter };
enum TRptElementKind { ekLabel, ekMemo, ekDBText, ekImage, ekLine, ekShape, ekSubReport, ekSystemVar, ekPanel };
enum TRptAlign { raLeft, raRight, raCenter, raJustify };
enum TRptLineStyle { lsSolid, lsDotted, lsDouble };
enum TRptLinePosition { lpTop, lpBottom, lpLeft, lpRight };
enum TRptSystemVar { svPageNumber, svPageNofM, svPrintDateTime };
// How an element takes its place in its band or panel: at its own Left and Top (dkNone); stacked at the
// top, one visible element below the other, across the whole width (dkTop: a hidden one leaves no gap);
// or filling what the top-stacked elements leave of the container (dkClient).
enum TRptDock { dkNone, dkTop, dkClient };
// How a picture fills its box: stretched to it, scaled keeping its proportions, or at its own size
// (one picture pixel per screen pixel).
enum TRptPictureFit { pfStretch, pfScale, pfNormal };

// A font as the layouts name it; Windows faces are mapped to metric-compatible free faces when drawn.
// Size is in points; a negative size is the cell height in points (ascent plus descent) rather than the
// em size. Fonts given in screen pixels ("Arial, 9 pixels") are set with SetPixelSize, which keeps the
// one Size that code shrinking a font lowers.
struct TRptFont
{
    QString Name = QStringLiteral("Arial");
    double Size = 10;
    bool Bold = false;
    bool Italic = false;
    bool Underline = false;
    QColor Color = QColor(Qt::black);

    // The em height in pixels at 96 per inch (9 pixels are 6.75 points).
    void SetPixelSize(double pixels) { Size = pixels * 72.0 / 96.0; }
};

// The free face that stands in for a face named by a layout.
QString RptMapFontFamily(const QString &Name);

// Lines around a band or an element, drawn at its size as laid out (a band that grew is framed whole).
struct TRptBorders
{
    bool Left = false, Top = false, Right = false, Bottom = false;
    double Weight = 0.75; // points

    bool Any() const { return Left || Top || Right || Bottom; }
};

class TRptReport;
class TRptBand;

class TRptElement
{
public:
    TRptElement();
    ~TRptElement();

    TRptElementKind Kind = ekLabel;
    QString Name;
    double Left = 0, Top = 0, Width = 0, Height = 0;
    bool Visible = true;
    TRptDock Dock = dkNone;
    TRptFont Font;
    TRptAlign Alignment = raLeft;
    // Labels and database texts: size to the text, keeping the edge given by the alignment. Panels:
    // take the height their visible children need (shrinking or growing).
    bool AutoSize = false;
    // Labels and memos: break lines at blanks; WrapAnywhere also inside words.
    bool WordWrap = false;
    bool WrapAnywhere = false;
    // Breaking at blanks: a word wider than the whole line (a code, an address) is cut where the line ends
    // instead of running past the element, and off a narrow roll.
    bool BreakLongWords = false;
    // Memos: grow downwards with their text (and with it their band); keep the last line justified too.
    // Panels: grow with their children.
    bool Stretch = false;
    bool LastLineJustified = false;
    // Keep the distance to the band's bottom edge when the band grows.
    bool AnchorBottom = false;
    // Move down by as much as the named element of the same band grew.
    QString ShiftRelativeTo;
    // A line drawn above a label (signature lines).
    bool BorderTop = false;
    // Background of the element's box (texts, panels) or fill of a shape; invalid: none.
    QColor Color;
    TRptBorders Borders;

    QString Text;        // labels; memos (lines joined by "\n")
    QString DataField;   // database texts
    TRptPipeline *DataPipeline = nullptr; // database texts; null follows the report's pipeline
    QImage Picture;      // pictures
    TRptPictureFit PictureFit = pfStretch;
    bool PictureCenter = false; // centred in the box (pfScale, pfNormal); otherwise at its top left
    // Smooth scaling (and JPEG in a PDF) suits photographs and logos; a QR code or other module picture
    // is drawn without either, so that it stays sharp.
    bool PictureSmooth = true;
    TRptLineStyle LineStyle = lsSolid;
    TRptLinePosition LinePosition = lpBottom;
    double LineWeight = 0.75; // points
    TRptSystemVar SystemVar = svPageNumber;
    std::unique_ptr<TRptReport> SubReport;
    // Panels: the elements they hold, placed relative to the panel's top left.
    std::vector<std::unique_ptr<TRptElement>> Children;

    std::function<void(TRptElement &)> OnBeforePrint;

    // Panels: adds a child element.
    TRptElement *Add(TRptElementKind kind, const QString &name = QString());

    // Memo helpers: the text as lines.
    QStringList Lines() const;
    void SetLines(const QStringList &lines);
    void AddLine(const QString &line);
    void Clear();

    // Loads a picture file; throws Exception when it cannot be read as a picture.
    void LoadPicture(const QString &FileName);
};

class TRptBand
{
public:
    TRptBand();
    ~TRptBand();

    TRptBandType Type = btDetail;
    QString Name;
    double Height = 0;
    // The height the band was designed with; elements anchored to the bottom keep their distance to the
    // bottom edge when Height is changed at run time. Negative: same as Height.
    double DesignHeight = -1;
    bool Visible = true;
    bool Grows = false; // takes the height its content needs, never less than Height
    bool AutoSize = false; // takes exactly the height its visible content needs (shrinks as well)
    QColor Color; // background across the band; invalid: none
    TRptBorders Borders;
    std::vector<std::unique_ptr<TRptElement>> Elements;
    std::function<void(TRptBand &)> OnBeforePrint;
    // Sub-details: the report printed per record, and whether it prints with its owner's detail bands
    // (once per record of the owner) or with its summary bands.
    std::unique_ptr<TRptReport> SubDetail;
    TRptBandType Placement = btDetail;

    TRptElement *Add(TRptElementKind kind, const QString &name = QString());
};

// One drawing item of a laid-out page, in millimetres from the paper's top left.
struct TRptItem
{
    enum Kind { Text, Picture, Line, Rect } Type = Text;
    QRectF Box;
    QStringList Lines;       // text: one entry per printed line
    QString ElementName;
    const TRptElement *Source = nullptr; // the element the item was laid out from
    TRptFont Font;
    TRptAlign Alignment = raLeft;
    bool LastLineJustified = false;
    QImage Image;
    bool Smooth = true;      // picture: smooth scaling
    TRptLineStyle LineStyle = lsSolid;
    double LineWeight = 0.75;
    QList<bool> ParagraphEnds; // text: true where a line ends its paragraph (not justified)
    QColor Fill;             // rect: fill colour (invalid: none)
    bool Border = true;      // rect: outline drawn
};

struct TRptPage
{
    QList<TRptItem> Items;
    QSizeF PaperSize; // millimetres; a continuous roll's page is as tall as its content
};

// The one printer every report prints on (the engine's shared printer wrapper): its name (empty: the
// system's default printer), copy count and duplex stay as set for later prints of any report.
struct TRptPrinter
{
    QString PrinterName;
    int Copies = 1;
    bool Duplex = false;
    // The selected printer offers two-sided printing.
    bool SupportsDuplex() const;
};
TRptPrinter &RptPrinter();

class TRptReport
{
public:
    TRptReport();
    ~TRptReport();
    TRptReport(const TRptReport &) = delete;
    TRptReport &operator=(const TRptReport &) = delete;

    QString Name;
    double PaperWidth = 210, PaperHeight = 297;
    // A continuous roll: no page breaks, one page exactly as tall as its content (margins included);
    // PaperHeight is not used. Printers get a job with that custom page size.
    bool UnlimitedHeight = false;
    double MarginTop = 6.35, MarginBottom = 6.35, MarginLeft = 6.35, MarginRight = 6.35;
    // The page header prints above the title on the first page (otherwise the title opens the page).
    bool HeaderAboveTitle = false;
    QString DocumentName = QStringLiteral("Report"); // the spooler's job title and the PDF's title
    QString PrinterName;                             // preview's printer; empty: the shared printer's
    // Print() asks the user with the print dialog first.
    bool ShowPrintDialog = true;
    // Kept for layouts that set it: the engine lays out fast enough to show no progress window.
    bool ShowProgress = false;
    std::vector<std::unique_ptr<TRptBand>> Bands;
    TRptPipeline *DataPipeline = nullptr;            // drives the detail band; null prints it once

    // Records without a pipeline: RecordCount >= 0 prints that many; OnDataRecord is called before each
    // record (pipeline or not) with its number counted from 1 and ends the records by setting Eof. With
    // neither, and no pipeline, the detail part prints once. A layout whose event never ends the records
    // fails after a million records instead of filling the memory.
    int RecordCount = -1;
    std::function<void(int RecNo, bool &Eof)> OnDataRecord;
    // Called before any band each time the report starts: once per Prepare for the report printed, once
    // per print of a sub-detail or subreport (counters of the layout are reset here).
    std::function<void(TRptReport &)> OnBeforePrint;

    TRptBand *AddBand(TRptBandType type, double height);
    // A sub-detail band whose report the caller fills with bands; placement btDetail or btSummary.
    TRptReport *AddSubDetail(const QString &name, TRptBandType placement = btDetail);
    TRptBand *Band(TRptBandType type) const;
    // Bands by name, sub-details' and subreports' bands included; null when absent.
    TRptBand *BandByName(const QString &name) const;
    // Throws Exception naming the band when absent.
    TRptBand *BandNamed(const QString &name) const;

    // Every element by name, panels' children, sub-details and subreports included; throws Exception
    // naming the element when absent.
    TRptElement *Element(const QString &name) const;
    TRptElement *FindElement(const QString &name) const;
    void SetText(const QString &name, const QString &text);
    // Unbinds a pipeline that is about to be freed from the report, its elements and its subreports.
    void DetachPipeline(const TRptPipeline *pipeline);

    // Builds the report from a layout description (see resources/reports/*.json); throws Exception on a
    // malformed layout.
    static std::unique_ptr<TRptReport> FromJson(const QByteArray &json);
    static std::unique_ptr<TRptReport> FromFile(const QString &fileName);

    // Rescales the layout by M / D, as a form drawn for one pixels-per-inch is shown at another: band
    // heights, element positions and sizes and font sizes, in sub-details, panels and subreports too.
    // Paper and margins, which are millimetres of paper, stay.
    void ScaleBy(int M, int D);

    // Lays the report out into pages.
    QList<TRptPage> Prepare();
    // While Prepare runs: the number (from 1) of the page being laid out, for before-print events
    // (a page header on the first page only). 0 outside a layout.
    int PageNumber() const { return CurrentPage; }

    // The outputs. PrintToPrinter sends the pages to the named CUPS printer (empty: the default
    // printer) with DocumentName as the job title. Print does the same on the shared printer (its name,
    // copies and duplex), after the print dialog when ShowPrintDialog is set; false when the user
    // cancelled the dialog. Preview opens the modal preview (maximised, page width), from which the user
    // can print; it returns when the preview is closed, true when a print was sent from it. On a machine
    // without any printer each of the three raises "There is no default printer currently selected"; where the
    // CUPS scheduler does not answer, each raises the print service's message instead (ServicoImpressao.h), in
    // place of any missing-printer or refused-job message. The PDF outputs write one page per laid-out page, each with its own paper size.
    void PrintToPrinter(const QString &printerName);
    bool Print();
    bool Preview();
    void PrintToPdf(const QString &fileName);
    void PrintToPdf(QIODevice *device);
    // The same, for pages already prepared (a layout prepared once and then written).
    void PrintToPdf(const QString &fileName, const QList<TRptPage> &pages);
    void PrintToPdf(QIODevice *device, const QList<TRptPage> &pages);

    // Paints laid-out pages; each page sets its paper size on the device before it is painted (the
    // first page's size should be set before the painter begins).
    void Paint(QPainter &painter, QPagedPaintDevice &device, const QList<TRptPage> &pages) const;

private:
    friend class TRptLayout;
    static void ReadReport(TRptReport &report, const QJsonObject &o, double unit);
    int CurrentPage = 0;
};

// Measures a text's width (millimetres) in a layout font; the layout, the preview, the printer and the
// PDF all place text with these same measures, so a text measured to fit does fit on paper.
double RptTextWidth(const TRptFont &font, const QString &text);
double RptLineHeight(const TRptFont &font);
QStringList RptBreakLines(const TRptFont &font, const QString &text, double width, bool wrapAnywhere,
                          QList<bool> *paragraphEnds = nullptr, bool breakLongWords = false);
