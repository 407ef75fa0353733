#pragma once

// A small band report engine on QPainter. A report is paper, margins and bands (title, header, column
// header, detail, summary, footer); bands hold labels, memos, database texts, pictures, lines and
// subreports. Every size is in millimetres. The report is laid out into pages first (TRptPage lists of
// drawing items), then painted onto a printer, the print preview or a PDF writer, so the three outputs
// always show the same pages.

#include <QImage>
#include <QList>
#include <QRectF>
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

// The rows a detail band or a database text reads from (the report engine's data pipeline). The table
// behind it stays the caller's.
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

enum TRptBandType { btTitle, btHeader, btColumnHeader, btDetail, btSummary, btFooter };
enum TRptElementKind { ekLabel, ekMemo, ekDBText, ekImage, ekLine, ekShape, ekSubReport, ekSystemVar };
enum TRptAlign { raLeft, raRight, raCenter, raJustify };
enum TRptLineStyle { lsSolid, lsDotted, lsDouble };
enum TRptLinePosition { lpTop, lpBottom, lpLeft, lpRight };
enum TRptSystemVar { svPageNumber, svPageNofM, svPrintDateTime };

// A font as the layouts name it; Windows faces are mapped to metric-compatible free faces when drawn.
// A negative size is the cell height in points (ascent plus descent) rather than the em size.
struct TRptFont
{
    QString Name = QStringLiteral("Arial");
    double Size = 10;
    bool Bold = false;
    bool Italic = false;
    bool Underline = false;
};

// The free face that stands in for a face named by a layout.
QString RptMapFontFamily(const QString &Name);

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
    TRptFont Font;
    TRptAlign Alignment = raLeft;
    // Labels and database texts: size to the text, keeping the edge given by the alignment.
    bool AutoSize = false;
    // Labels and memos: break lines at blanks; WrapAnywhere also inside words.
    bool WordWrap = false;
    bool WrapAnywhere = false;
    // Memos: grow downwards with their text (and with it their band); keep the last line justified too.
    bool Stretch = false;
    bool LastLineJustified = false;
    // Keep the distance to the band's bottom edge when the band grows.
    bool AnchorBottom = false;
    // Move down by as much as the named element of the same band grew.
    QString ShiftRelativeTo;
    // A line drawn above a label (signature lines).
    bool BorderTop = false;

    QString Text;        // labels; memos (lines joined by "\n")
    QString DataField;   // database texts
    TRptPipeline *DataPipeline = nullptr; // database texts; null follows the report's pipeline
    QImage Picture;      // pictures, stretched to the box
    TRptLineStyle LineStyle = lsSolid;
    TRptLinePosition LinePosition = lpBottom;
    double LineWeight = 0.75; // points
    TRptSystemVar SystemVar = svPageNumber;
    std::unique_ptr<TRptReport> SubReport;

    std::function<void(TRptElement &)> OnBeforePrint;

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
    TRptBandType Type = btDetail;
    QString Name;
    double Height = 0;
    // The height the band was designed with; elements anchored to the bottom keep their distance to the
    // bottom edge when Height is changed at run time. Negative: same as Height.
    double DesignHeight = -1;
    bool Visible = true;
    bool Grows = false; // takes the height its content needs
    std::vector<std::unique_ptr<TRptElement>> Elements;
    std::function<void(TRptBand &)> OnBeforePrint;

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
    TRptLineStyle LineStyle = lsSolid;
    double LineWeight = 0.75;
    QList<bool> ParagraphEnds; // text: true where a line ends its paragraph (not justified)
};

struct TRptPage
{
    QList<TRptItem> Items;
};

class TRptReport
{
public:
    TRptReport();
    ~TRptReport();
    TRptReport(const TRptReport &) = delete;
    TRptReport &operator=(const TRptReport &) = delete;

    QString Name;
    double PaperWidth = 210, PaperHeight = 297;
    double MarginTop = 6.35, MarginBottom = 6.35, MarginLeft = 6.35, MarginRight = 6.35;
    QString DocumentName = QStringLiteral("Report"); // the spooler's document name
    QString PrinterName;                             // empty: the default printer
    bool ShowPrintDialog = true;                     // preview offers printing
    std::vector<std::unique_ptr<TRptBand>> Bands;
    TRptPipeline *DataPipeline = nullptr;            // drives the detail band; null prints it once

    TRptBand *AddBand(TRptBandType type, double height);
    TRptBand *Band(TRptBandType type) const;
    TRptBand *BandByName(const QString &name) const;

    // Every element by name, subreports included; throws Exception naming the element when absent.
    TRptElement *Element(const QString &name) const;
    TRptElement *FindElement(const QString &name) const;
    void SetText(const QString &name, const QString &text);
    // Unbinds a pipeline that is about to be freed from the report, its elements and its subreports.
    void DetachPipeline(const TRptPipeline *pipeline);

    // Builds the report from a layout description (see resources/reports/*.json); throws Exception on a
    // malformed layout.
    static std::unique_ptr<TRptReport> FromJson(const QByteArray &json);
    static std::unique_ptr<TRptReport> FromFile(const QString &fileName);

    // Lays the report out into pages.
    QList<TRptPage> Prepare();

    // The three outputs. PrintToPrinter sends the pages to the named CUPS printer (empty: the default
    // printer) with DocumentName as the job title. Preview opens the modal preview (maximised, page
    // width), from which the user can print; it returns when the preview is closed. The PDF outputs
    // write one page per laid-out page.
    void PrintToPrinter(const QString &printerName);
    void Preview();
    void PrintToPdf(const QString &fileName);
    void PrintToPdf(QIODevice *device);

    // Paints laid-out pages; the device's page size should be the report's paper.
    void Paint(QPainter &painter, QPagedPaintDevice &device, const QList<TRptPage> &pages) const;

private:
    friend class TRptLayout;
    static void ReadReport(TRptReport &report, const QJsonObject &o);
};

// Measures a text's width (millimetres) in a layout font; helpers for the layouts built in code.
double RptTextWidth(const TRptFont &font, const QString &text);
double RptLineHeight(const TRptFont &font);
QStringList RptBreakLines(const TRptFont &font, const QString &text, double width, bool wrapAnywhere,
                          QList<bool> *paragraphEnds = nullptr);
