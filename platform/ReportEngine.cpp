/*
 * Lays out band-based reports and sends them to a printer, a preview or a PDF. ReadReport and
 * ReadElements turn a JSON layout into a TRptReport tree of bands and elements; panels hold child
 * elements, and subreports and sub-details hold whole nested reports. Prepare runs TRptLayout,
 * which turns each band into a block of TRptItem in millimetres and places the blocks on pages:
 * title and headers, detail bands per record, the summary, and footers in the space kept at each
 * page's bottom. Page numbers and dates are filled in only after the last page. Paint then draws
 * the items on any paged device.
 */
#include "platform/ReportEngine.h"

#include "platform/ClientDataSet.h"
#include "platform/PdvException.h"
#include "platform/ServicoImpressao.h"

#include <QDateTime>
#include <QFile>
#include <QFont>
#include <QFontMetricsF>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QPrinterInfo>

#include <algorithm>
#include <cmath>
#include <cups/cups.h>
#include <limits>

namespace {

// Text is measured and drawn in hundredths of a millimetre, so that pixel-sized fonts keep their
// precision whatever the output's resolution.
constexpr double kUnitsPerMm = 100.0;

QString MapFamily(const QString &name)
{
    // Names are matched trimmed and in lower case, so " Courier New " and "COURIER" both give
    // Liberation Mono.
    const QString n = name.trimmed().toLower();
    if (n == QLatin1String("arial narrow"))
        return QStringLiteral("Liberation Sans Narrow");
    if (n == QLatin1String("courier new") || n == QLatin1String("courier"))
        return QStringLiteral("Liberation Mono");
    if (n == QLatin1String("times new roman"))
        return QStringLiteral("Liberation Serif");
    if (n == QLatin1String("tahoma") || n == QLatin1String("verdana"))
        return QStringLiteral("DejaVu Sans");
    if (n == QLatin1String("lucida console"))
        return QStringLiteral("DejaVu Sans Mono");
    // Arial, and the system's default face where a layout names none.
    return QStringLiteral("Liberation Sans");
}

QFont BaseFont(const TRptFont &f, int pixelSize)
{
    QFont font(MapFamily(f.Name));
    font.setPixelSize(std::max(1, pixelSize));
    font.setBold(f.Bold);
    font.setItalic(f.Italic);
    font.setUnderline(f.Underline);
    // With hinting and kerning off, a text's width is the sum of its characters' advances at the
    // exact size. Breaking lines by prefixes and spreading justified words both measure pieces of
    // a line on their own and depend on this.
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setKerning(false);
    return font;
}

// The font in layout units: pixel size = em size in hundredths of a millimetre. A negative size gives
// the cell height (ascent + descent) in points.
QFont MakeFont(const TRptFont &f)
{
    // Built fonts are kept for the life of the process under their name, size and style flags. The
    // colour is no part of the key, because it goes to the painter's pen and not to the font.
    static QHash<QString, QFont> cache;
    const QString key = QStringLiteral("%1|%2|%3%4%5").arg(f.Name).arg(f.Size).arg(f.Bold).arg(f.Italic).arg(f.Underline);
    auto it = cache.constFind(key);
    if (it != cache.constEnd())
        return *it;
    // A size of 0 counts as 10 points. The em then takes pt × 25.4 / 72 millimetres, counted in
    // hundredths: 10 points give 352.8 units, a pixel size of 353.
    const double pt = std::abs(f.Size) > 0 ? std::abs(f.Size) : 10.0;
    double emUnits = pt * 25.4 / 72.0 * kUnitsPerMm;
    // A negative size asks for the cell height, so a probe at 1000 pixels finds the face's ratio
    // of cell to em. With a probe cell of 1150, size -10 gives 352.8 × 1000 / 1150 ≈ 306.8,
    // rounded to 307.
    if (f.Size < 0) {
        const QFont probe = BaseFont(f, 1000);
        const QFontMetricsF fm(probe);
        const double cell = fm.ascent() + fm.descent();
        if (cell > 0)
            emUnits = emUnits * 1000.0 / cell;
    }
    QFont font = BaseFont(f, int(std::lround(emUnits)));
    cache.insert(key, font);
    return font;
}

} // namespace

QString RptMapFontFamily(const QString &Name) { return MapFamily(Name); }

// Whole millimetres: the pixel count divided by kRptPixelsPerMm and rounded to the nearest.
double RptPaperWidthFromPx(double pixels) { return std::round(pixels / kRptPixelsPerMm); }

// Layout units are turned back into millimetres.
double RptTextWidth(const TRptFont &font, const QString &text)
{
    return QFontMetricsF(MakeFont(font)).horizontalAdvance(text) / kUnitsPerMm;
}

// Ascent plus descent, with no leading: this is the step between lines everywhere in this file.
double RptLineHeight(const TRptFont &font)
{
    const QFontMetricsF fm(MakeFont(font));
    return (fm.ascent() + fm.descent()) / kUnitsPerMm;
}

QStringList RptBreakLines(const TRptFont &font, const QString &text, double width, bool wrapAnywhere,
                          QList<bool> *paragraphEnds, bool breakLongWords)
{
    const QFontMetricsF fm(MakeFont(font));
    // Half a hundredth of a millimetre of slack lets a text measured at exactly the width still
    // fit despite rounding.
    const double limit = width * kUnitsPerMm + 0.5;
    auto fits = [&](const QString &s) { return fm.horizontalAdvance(s) <= limit; };
    QStringList out;
    QList<bool> ends;
    QString normalized = text;
    // CR LF and a lone CR both become LF, so each kind of line end starts a new paragraph.
    normalized.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    normalized.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    const QStringList paragraphs = normalized.split(QLatin1Char('\n'));
    for (const QString &para : paragraphs) {
        // A paragraph that fits whole, blanks included, is kept as it is, and an empty paragraph
        // stays as an empty line; each is its paragraph's last line.
        if (para.isEmpty() || fits(para)) {
            out << para;
            ends << true;
            continue;
        }
        if (wrapAnywhere) {
            // Fill each line with as many characters as fit, blanks or not.
            QString rest = para;
            while (!rest.isEmpty()) {
                // Starting n at 1 takes at least one character per line even when none fits, so
                // the loop always ends. In a monospaced face with room for four characters, "abcd
                // efgh" gives "abcd" and then "efgh", because the blank after "abcd" is dropped.
                int n = 1;
                while (n < rest.size() && fits(rest.left(n + 1)))
                    ++n;
                QString line = rest.left(n);
                rest = rest.mid(n);
                // A line break eats the blanks it falls on.
                while (rest.startsWith(QLatin1Char(' ')))
                    rest.remove(0, 1);
                out << line;
                // Only the line that empties the paragraph is marked as its end.
                ends << rest.isEmpty();
            }
            continue;
        }
        // A word wider than the whole line, cut where the line ends (breakLongWords).
        auto cutLongWord = [&](QString &line) {
            // Only a line of more than one character that does not fit is cut. Each piece holds as
            // many characters as fit, and at least one. The rest stays as the current line, and
            // later words may still join it.
            while (breakLongWords && line.size() > 1 && !fits(line)) {
                int n = 1;
                while (n < line.size() && fits(line.left(n + 1)))
                    ++n;
                out << line.left(n);
                ends << false;
                line = line.mid(n);
            }
        };
        // Splitting on single blanks turns a run of blanks into empty words, and each of them
        // keeps one blank wherever it still fits.
        const QStringList words = para.split(QLatin1Char(' '));
        QString line;
        bool started = false;
        for (const QString &w : words) {
            const QString candidate = started ? line + QLatin1Char(' ') + w : w;
            // The first word is taken whatever its width, so no empty line is written before a
            // long word; it is cut only when breakLongWords is set.
            if (!started || fits(candidate)) {
                line = candidate;
                if (!started)
                    cutLongWord(line);
                started = true;
                continue;
            }
            // A line break eats the blank it falls on: a blank that no longer fits (a trailing one, or one
            // of a run) starts no line of its own, and the line before it stays the paragraph's last.
            if (w.isEmpty())
                continue;
            // The finished line is written out, and the word that did not fit opens the next one.
            out << line;
            ends << false;
            line = w;
            cutLongWord(line);
        }
        out << line;
        ends << true;
    }
    // When paragraphEnds is asked for, it holds one entry per returned line.
    if (paragraphEnds)
        *paragraphEnds = ends;
    return out;
}

// ---------------------------------------------------------------- pipeline over an in-memory table

void TRptDataSetPipeline::First()
{
    // Only a dataset that exists and is active is moved. With no dataset, Eof is true from the
    // start.
    if (DataSet && DataSet->Active())
        DataSet->First();
}

void TRptDataSetPipeline::Next()
{
    if (DataSet && DataSet->Active())
        DataSet->Next();
}

bool TRptDataSetPipeline::Eof() const { return !DataSet || DataSet->Eof(); }

int TRptDataSetPipeline::RecordCount() const { return DataSet ? DataSet->RecordCount() : 0; }

QString TRptDataSetPipeline::FieldText(const QString &FieldName, bool &found) const
{
    // No field is found past the last record or without a dataset; the text is then empty and
    // found is false.
    TField *f = DataSet && !DataSet->Eof() ? DataSet->FindField(FieldName) : nullptr;
    found = f != nullptr;
    return f ? f->AsString() : QString();
}

// ---------------------------------------------------------------- elements, bands, report

TRptElement::TRptElement() = default;
TRptElement::~TRptElement() = default;
TRptBand::TRptBand() = default;
TRptBand::~TRptBand() = default;

namespace {

TRptElement *AddElement(std::vector<std::unique_ptr<TRptElement>> &list, TRptElementKind kind, const QString &name)
{
    // The list owns the element. The returned pointer stays valid as the list grows, because only
    // the owning pointers move.
    list.push_back(std::make_unique<TRptElement>());
    TRptElement *e = list.back().get();
    e->Kind = kind;
    e->Name = name;
    // A label sizes itself to its text unless told otherwise.
    if (kind == ekLabel)
        e->AutoSize = true;
    return e;
}

TRptElement *FindIn(const std::vector<std::unique_ptr<TRptElement>> &list, const QString &name)
{
    // The search is depth first, in list order: an element comes before its children, and its
    // children before its subreport. The first name that matches wins.
    for (const auto &e : list) {
        if (e->Name == name)
            return e.get();
        if (TRptElement *c = FindIn(e->Children, name))
            return c;
        if (e->SubReport)
            if (TRptElement *s = e->SubReport->FindElement(name))
                return s;
    }
    return nullptr;
}

} // namespace

TRptElement *TRptElement::Add(TRptElementKind kind, const QString &name) { return AddElement(Children, kind, name); }

// No text (a null text) is no line; any other text is its lines as drawn, so an empty line added to the
// list, first or last, is kept as the layout keeps it.
QStringList TRptElement::Lines() const
{
    // A null text has no lines; an empty but non-null text is one empty line.
    if (Text.isNull())
        return {};
    return Text.split(QLatin1Char('\n'));
}

void TRptElement::SetLines(const QStringList &lines)
{
    // An empty list gives a null text, which Lines reads back as no lines.
    if (lines.isEmpty()) {
        Text = QString();
        return;
    }
    Text = lines.join(QLatin1Char('\n'));
    if (Text.isNull())
        Text = QStringLiteral(""); // one empty line
}

void TRptElement::AddLine(const QString &line)
{
    // Going through Lines, a null text plus "x" gives "x", while an empty text plus "x" gives
    // "\nx", two lines.
    QStringList l = Lines();
    l << line;
    SetLines(l);
}

// QString::clear leaves the text null, so it has no lines.
void TRptElement::Clear() { Text.clear(); }

void TRptElement::LoadPicture(const QString &FileName)
{
    QImage img;
    // When the image does not load, Picture keeps its former image.
    if (!img.load(FileName))
        throw Exception(QStringLiteral("Não foi possível carregar a imagem \"%1\"").arg(FileName));
    Picture = img;
}

TRptElement *TRptBand::Add(TRptElementKind kind, const QString &name) { return AddElement(Elements, kind, name); }

TRptReport::TRptReport() = default;
TRptReport::~TRptReport() = default;

TRptBand *TRptReport::AddBand(TRptBandType type, double height)
{
    Bands.push_back(std::make_unique<TRptBand>());
    Bands.back()->Type = type;
    Bands.back()->Height = height;
    // DesignHeight keeps the height as built. LayoutBand moves bottom-anchored elements by any
    // later change to Height.
    Bands.back()->DesignHeight = height;
    return Bands.back().get();
}

TRptReport *TRptReport::AddSubDetail(const QString &name, TRptBandType placement)
{
    // The sub-detail is a band of height 0 that holds a report of its own. Placement chooses
    // whether it prints with each record (btDetail) or with the summary.
    TRptBand *b = AddBand(btSubDetail, 0);
    b->Name = name;
    b->Placement = placement;
    b->SubDetail = std::make_unique<TRptReport>();
    b->SubDetail->Name = name;
    return b->SubDetail.get();
}

TRptBand *TRptReport::Band(TRptBandType type) const
{
    // Only this report's own bands are searched, and the first of the type is returned.
    for (const auto &b : Bands)
        if (b->Type == type)
            return b.get();
    return nullptr;
}

TRptBand *TRptReport::BandByName(const QString &name) const
{
    // The search goes in band order: the band's own name, then its sub-detail's bands, then the
    // subreports of the band's own elements (not those inside panels).
    for (const auto &b : Bands) {
        if (b->Name == name)
            return b.get();
        if (b->SubDetail)
            if (TRptBand *sb = b->SubDetail->BandByName(name))
                return sb;
        for (const auto &e : b->Elements)
            if (e->SubReport)
                if (TRptBand *sb = e->SubReport->BandByName(name))
                    return sb;
    }
    return nullptr;
}

TRptBand *TRptReport::BandNamed(const QString &name) const
{
    TRptBand *b = BandByName(name);
    // BandNamed and Element raise the error, while BandByName and FindElement return null.
    if (!b)
        throw Exception(QStringLiteral("Banda \"%1\" não encontrada no relatório %2").arg(name, Name));
    return b;
}

TRptElement *TRptReport::FindElement(const QString &name) const
{
    // Each band's elements come first, panel children and subreports included, then its
    // sub-detail's report.
    for (const auto &b : Bands) {
        if (TRptElement *e = FindIn(b->Elements, name))
            return e;
        if (b->SubDetail)
            if (TRptElement *e = b->SubDetail->FindElement(name))
                return e;
    }
    return nullptr;
}

TRptElement *TRptReport::Element(const QString &name) const
{
    TRptElement *e = FindElement(name);
    if (!e)
        throw Exception(QStringLiteral("Elemento \"%1\" não encontrado no relatório %2").arg(name, Name));
    return e;
}

// Raises when no element has that name.
void TRptReport::SetText(const QString &name, const QString &text) { Element(name)->Text = text; }

void TRptReport::DetachPipeline(const TRptPipeline *pipeline)
{
    // A null pipeline changes nothing.
    if (!pipeline)
        return;
    if (DataPipeline == pipeline)
        DataPipeline = nullptr;
    // The lambda reaches itself through std::function. It walks elements, panel children and
    // subreports, while sub-details are handled by DetachPipeline itself below.
    std::function<void(const std::vector<std::unique_ptr<TRptElement>> &)> detach =
        [&](const std::vector<std::unique_ptr<TRptElement>> &list) {
            for (const auto &e : list) {
                if (e->DataPipeline == pipeline)
                    e->DataPipeline = nullptr;
                if (e->SubReport)
                    e->SubReport->DetachPipeline(pipeline);
                detach(e->Children);
            }
        };
    for (const auto &b : Bands) {
        detach(b->Elements);
        if (b->SubDetail)
            b->SubDetail->DetachPipeline(pipeline);
    }
}

void TRptReport::ScaleBy(int M, int D)
{
    // Both numbers must be positive, and the factor is M / D: ScaleBy(3, 2) turns a 20 mm band
    // into 30 mm and an 8-point font into 12 points.
    if (M <= 0 || D <= 0)
        throw Exception(QStringLiteral("Escala inválida: %1/%2").arg(M).arg(D));
    const double f = double(M) / double(D);
    std::function<void(const std::vector<std::unique_ptr<TRptElement>> &)> scale =
        [&](const std::vector<std::unique_ptr<TRptElement>> &list) {
            for (const auto &e : list) {
                e->Left *= f;
                e->Top *= f;
                e->Width *= f;
                e->Height *= f;
                // Font sizes scale too, and a negative (cell-height) size keeps its sign.
                e->Font.Size *= f;
                if (e->SubReport)
                    e->SubReport->ScaleBy(M, D);
                scale(e->Children);
            }
        };
    // The paper size, margins and line weights stay as they are.
    for (const auto &b : Bands) {
        b->Height *= f;
        // A negative DesignHeight is left alone, and LayoutBand then makes no resizing adjustment
        // for that band.
        if (b->DesignHeight >= 0)
            b->DesignHeight *= f;
        scale(b->Elements);
        if (b->SubDetail)
            b->SubDetail->ScaleBy(M, D);
    }
}

// ---------------------------------------------------------------- layout files

namespace {

[[noreturn]] void LayoutError(const QString &what)
{
    // Every layout error carries the same prefix. The function never returns, so callers such as
    // Pick need no value after it.
    throw Exception(QStringLiteral("Layout de relatório inválido: ") + what);
}

double Num(const QJsonObject &o, const char *key, double def)
{
    const QJsonValue v = o.value(QLatin1String(key));
    // A missing key gives the default. A key present with anything but a number, null included, is
    // an error.
    if (v.isUndefined())
        return def;
    if (!v.isDouble())
        LayoutError(QStringLiteral("\"%1\" não é um número").arg(QLatin1String(key)));
    return v.toDouble();
}

bool Flag(const QJsonObject &o, const char *key, bool def)
{
    const QJsonValue v = o.value(QLatin1String(key));
    // Flag and Str give the default both for a missing key and for a value of the wrong type, with
    // no error.
    return v.isBool() ? v.toBool() : def;
}

QString Str(const QJsonObject &o, const char *key, const QString &def = QString())
{
    const QJsonValue v = o.value(QLatin1String(key));
    return v.isString() ? v.toString() : def;
}

template <typename E>
E Pick(const QString &text, std::initializer_list<std::pair<const char *, E>> table, E def, const char *what)
{
    // An empty or missing name gives the default. Any other name must match a table entry exactly,
    // letter case included, so "Left" as an alignment is an error.
    if (text.isEmpty())
        return def;
    for (const auto &[name, value] : table)
        if (text == QLatin1String(name))
            return value;
    LayoutError(QStringLiteral("%1 \"%2\" desconhecido").arg(QString::fromUtf8(what), text));
}

} // namespace

namespace {

// The largest record count a layout may ask for; -1 is the lowest.
constexpr int kMaxRecordsInLayout = 1000000;

QColor ColorOf(const QJsonObject &o, const char *key)
{
    const QString text = Str(o, key);
    // A missing or empty key gives no colour, an invalid QColor. Anything else must be a name or
    // notation that QColor reads.
    if (text.isEmpty())
        return QColor();
    QColor c(text);
    if (!c.isValid())
        LayoutError(QStringLiteral("cor \"%1\" desconhecida").arg(text));
    return c;
}

TRptBorders BordersOf(const QJsonObject &o)
{
    TRptBorders b;
    // A missing "borders" reads as an empty array, so no sides are drawn. An empty name maps to
    // the null default and is an error.
    for (const QJsonValue &v : o.value(QLatin1String("borders")).toArray()) {
        bool TRptBorders::*side = Pick<bool TRptBorders::*>(v.toString(),
            {{"left", &TRptBorders::Left}, {"top", &TRptBorders::Top}, {"right", &TRptBorders::Right},
             {"bottom", &TRptBorders::Bottom}}, nullptr, "borda");
        if (!side)
            LayoutError(QStringLiteral("borda sem nome"));
        b.*side = true;
    }
    b.Weight = Num(o, "borderWeight", b.Weight);
    return b;
}

// Reads elements into a band's or a panel's list; numbers of positions and sizes are in the layout's
// unit (millimetres, or pixels with "units": "px").
void ReadElements(std::vector<std::unique_ptr<TRptElement>> &list, const QJsonArray &elements, double unit,
                  const QString &owner, const std::function<void(TRptElement &, const QJsonObject &)> &readSub)
{
    for (const QJsonValue &ev : elements) {
        const QJsonObject eo = ev.toObject();
        // An element without "kind" is a label.
        const TRptElementKind kind = Pick<TRptElementKind>(Str(eo, "kind"),
            {{"label", ekLabel}, {"memo", ekMemo}, {"dbtext", ekDBText}, {"image", ekImage}, {"line", ekLine},
             {"shape", ekShape}, {"subreport", ekSubReport}, {"systemvar", ekSystemVar}, {"panel", ekPanel}},
            ekLabel, "tipo de elemento");
        TRptElement *e = AddElement(list, kind, Str(eo, "name"));
        const QJsonArray box = eo.value(QLatin1String("box")).toArray();
        // The box needs at least left and top. Width defaults to 0. Height defaults to one line of
        // the font for a text and to 0 for anything else. Positions and sizes are multiplied by
        // the unit; font sizes never are and stay in points.
        if (box.size() < 2)
            LayoutError(QStringLiteral("elemento sem posição (\"box\") em %1").arg(owner));
        e->Left = box[0].toDouble() * unit;
        e->Top = box[1].toDouble() * unit;
        e->Width = box.size() > 2 ? box[2].toDouble() * unit : 0;
        e->Font.Name = Str(eo, "font", e->Font.Name);
        e->Font.Size = Num(eo, "size", e->Font.Size);
        if (eo.contains(QLatin1String("pixelSize")))
            e->Font.SetPixelSize(Num(eo, "pixelSize", 0));
        e->Font.Bold = Flag(eo, "bold", false);
        e->Font.Italic = Flag(eo, "italic", false);
        e->Font.Underline = Flag(eo, "underline", false);
        // Without "fontColor" the font keeps the colour it was built with.
        if (eo.contains(QLatin1String("fontColor")))
            e->Font.Color = ColorOf(eo, "fontColor");
        e->Color = ColorOf(eo, "color");
        e->Borders = BordersOf(eo);
        const bool textual = kind == ekLabel || kind == ekMemo || kind == ekDBText || kind == ekSystemVar;
        // The font is read before the height, because a text's default height is one line of that
        // font.
        e->Height = box.size() > 3 ? box[3].toDouble() * unit : (textual ? RptLineHeight(e->Font) : 0);
        e->Alignment = Pick<TRptAlign>(Str(eo, "align"),
            {{"left", raLeft}, {"right", raRight}, {"center", raCenter}, {"justify", raJustify}}, raLeft, "alinhamento");
        e->Dock = Pick<TRptDock>(Str(eo, "dock"), {{"none", dkNone}, {"top", dkTop}, {"client", dkClient}}, dkNone,
                                 "encaixe");
        // Labels and system variables size themselves to their text by default, and memos wrap by
        // default.
        e->AutoSize = Flag(eo, "autoSize", kind == ekLabel || kind == ekSystemVar);
        e->WordWrap = Flag(eo, "wordWrap", kind == ekMemo);
        e->WrapAnywhere = Flag(eo, "wrapAnywhere", false);
        e->Stretch = Flag(eo, "stretch", false);
        e->LastLineJustified = Flag(eo, "lastLineJustified", false);
        e->AnchorBottom = Flag(eo, "anchorBottom", false);
        e->ShiftRelativeTo = Str(eo, "shiftRelativeTo");
        e->BorderTop = Flag(eo, "borderTop", false);
        e->Visible = Flag(eo, "visible", true);
        e->Text = Str(eo, "text");
        // A "lines" array replaces "text"; an entry that is not a string becomes an empty line.
        if (eo.value(QLatin1String("lines")).isArray()) {
            QStringList l;
            for (const QJsonValue &lv : eo.value(QLatin1String("lines")).toArray())
                l << lv.toString();
            e->SetLines(l);
        }
        e->DataField = Str(eo, "field");
        e->PictureFit = Pick<TRptPictureFit>(Str(eo, "fit"),
            {{"stretch", pfStretch}, {"scale", pfScale}, {"normal", pfNormal}}, pfStretch, "ajuste de imagem");
        e->PictureCenter = Flag(eo, "center", false);
        e->PictureSmooth = Flag(eo, "smooth", true);
        e->LineStyle = Pick<TRptLineStyle>(Str(eo, "style"),
            {{"solid", lsSolid}, {"dotted", lsDotted}, {"double", lsDouble}}, lsSolid, "estilo de linha");
        e->LinePosition = Pick<TRptLinePosition>(Str(eo, "position"),
            {{"top", lpTop}, {"bottom", lpBottom}, {"left", lpLeft}, {"right", lpRight}}, lpBottom, "posição de linha");
        e->LineWeight = Num(eo, "weight", e->LineWeight);
        e->SystemVar = Pick<TRptSystemVar>(Str(eo, "var"),
            {{"pageNumber", svPageNumber}, {"pageNofM", svPageNofM}, {"printDateTime", svPrintDateTime}},
            svPageNumber, "variável");
        // A subreport's nested report is read by the caller's readSub, so it gets the same unit.
        if (kind == ekSubReport)
            readSub(*e, eo);
        // A panel's children are read into the panel's own list, one level deeper each time.
        if (kind == ekPanel)
            ReadElements(e->Children, eo.value(QLatin1String("elements")).toArray(), unit,
                         QStringLiteral("painel %1").arg(e->Name), readSub);
    }
}

} // namespace

void TRptReport::ReadReport(TRptReport &r, const QJsonObject &o, double unit)
{
    // "px" sets the unit to one pixel in millimetres, and "mm" sets it to 1. Without "units", a
    // nested report keeps its parent's unit, and the top level keeps 1.
    const QString units = Str(o, "units");
    if (units == QLatin1String("px"))
        unit = 1.0 / kRptPixelsPerMm;
    else if (units == QLatin1String("mm"))
        unit = 1.0;
    else if (!units.isEmpty())
        LayoutError(QStringLiteral("unidade \"%1\" desconhecida").arg(units));
    // Keys that are missing keep whatever the report already holds.
    r.Name = Str(o, "name", r.Name);
    // Paper and margins are always millimetres, as printers take them.
    r.PaperWidth = Num(o, "paperWidth", r.PaperWidth);
    r.PaperHeight = Num(o, "paperHeight", r.PaperHeight);
    r.UnlimitedHeight = Flag(o, "unlimitedHeight", r.UnlimitedHeight);
    r.HeaderAboveTitle = Flag(o, "headerAboveTitle", r.HeaderAboveTitle);
    // The count is cut to a whole number, so 2.7 reads as 2. The lowest allowed value, -1, means
    // no fixed count (see LayoutRecords).
    const double records = Num(o, "recordCount", r.RecordCount);
    if (records < -1 || records > kMaxRecordsInLayout)
        LayoutError(QStringLiteral("\"recordCount\" fora do intervalo (-1 a %1)").arg(kMaxRecordsInLayout));
    r.RecordCount = int(records);
    if (o.contains(QLatin1String("margins"))) {
        const QJsonArray m = o.value(QLatin1String("margins")).toArray();
        // "margins" must list exactly four numbers, in the order top, bottom, left, right.
        if (m.size() != 4)
            LayoutError(QStringLiteral("\"margins\" precisa de quatro números (topo, base, esquerda, direita)"));
        r.MarginTop = m[0].toDouble();
        r.MarginBottom = m[1].toDouble();
        r.MarginLeft = m[2].toDouble();
        r.MarginRight = m[3].toDouble();
    }
    r.DocumentName = Str(o, "documentName", r.DocumentName);
    // readSub captures the unit as resolved here, so this report's subreports inherit it.
    const auto readSub = [unit](TRptElement &e, const QJsonObject &eo) {
        if (!eo.value(QLatin1String("report")).isObject())
            LayoutError(QStringLiteral("sub-relatório %1 sem \"report\"").arg(e.Name));
        e.SubReport = std::make_unique<TRptReport>();
        e.SubReport->Name = e.Name;
        ReadReport(*e.SubReport, eo.value(QLatin1String("report")).toObject(), unit);
    };
    const QJsonArray bands = o.value(QLatin1String("bands")).toArray();
    for (const QJsonValue &bv : bands) {
        const QJsonObject bo = bv.toObject();
        // A band without "type" is a detail band.
        const TRptBandType type = Pick<TRptBandType>(Str(bo, "type"),
            {{"title", btTitle}, {"header", btHeader}, {"columnHeader", btColumnHeader}, {"detail", btDetail},
             {"summary", btSummary}, {"footer", btFooter}, {"subDetail", btSubDetail}, {"columnFooter", btColumnFooter}}, btDetail, "tipo de banda");
        TRptBand *band = r.AddBand(type, Num(bo, "height", 0) * unit);
        band->Name = Str(bo, "name");
        band->Grows = Flag(bo, "grows", false);
        band->AutoSize = Flag(bo, "autoSize", false);
        band->Visible = Flag(bo, "visible", true);
        band->Color = ColorOf(bo, "color");
        band->Borders = BordersOf(bo);
        // A sub-detail needs its nested "report", which is read with this unit; the band's own
        // elements are still read after it.
        if (type == btSubDetail) {
            band->Placement = Pick<TRptBandType>(Str(bo, "placement"), {{"detail", btDetail}, {"summary", btSummary}},
                                                 btDetail, "posição de sub-detalhe");
            if (!bo.value(QLatin1String("report")).isObject())
                LayoutError(QStringLiteral("sub-detalhe %1 sem \"report\"").arg(band->Name));
            band->SubDetail = std::make_unique<TRptReport>();
            band->SubDetail->Name = band->Name;
            ReadReport(*band->SubDetail, bo.value(QLatin1String("report")).toObject(), unit);
        }
        ReadElements(band->Elements, bo.value(QLatin1String("elements")).toArray(), unit,
                     QStringLiteral("banda %1").arg(band->Name), readSub);
    }
}

std::unique_ptr<TRptReport> TRptReport::FromJson(const QByteArray &json)
{
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(json, &err);
    // The message is Qt's parser error, or a note that the top level is not an object.
    if (err.error != QJsonParseError::NoError || !doc.isObject())
        LayoutError(err.error != QJsonParseError::NoError ? err.errorString() : QStringLiteral("não é um objeto JSON"));
    auto r = std::make_unique<TRptReport>();
    // The top-level report starts in millimetres until "units" says otherwise.
    ReadReport(*r, doc.object(), 1.0);
    return r;
}

std::unique_ptr<TRptReport> TRptReport::FromFile(const QString &fileName)
{
    QFile f(fileName);
    // A file that cannot be opened is reported as a layout that was not found.
    if (!f.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("Layout de relatório não encontrado: ") + fileName);
    return FromJson(f.readAll());
}

// ---------------------------------------------------------------- layout into pages

namespace {

struct TBlock
{
    // A laid-out band or part of a report, which a sink takes and places whole.
    double Height = 0;
    QList<TRptItem> Items; // relative to the block's top left
};

using TSink = std::function<void(TBlock &&)>;

// An element laid out: its items relative to (Left, Top), its height as laid out.
struct TPlaced
{
    TRptElement *E = nullptr;
    QList<TRptItem> Items;
    // Growth is the laid-out height minus the height the element was given. Shift is how far the
    // element moves down after the element it follows.
    double Left = 0, Top = 0, Height = 0, Growth = 0, Shift = 0;
    bool Docked = false;
};

// How a container's height follows its content: fixed, growing only, or exactly the content's.
enum TSizing { szFixed, szGrows, szAuto };

// The most records laid out per report. With a pipeline the loop simply stops there; without one,
// going past it is an error.
constexpr int kMaxRecords = 1000000;

QString ElementText(const TRptElement &e, TRptPipeline *reportPipe)
{
    if (e.Kind == ekDBText) {
        // A database text reads its own pipeline when it has one, and the report's otherwise. No
        // pipeline, a pipeline at its end or no field name all give an empty text. The found flag
        // goes unused.
        TRptPipeline *p = e.DataPipeline ? e.DataPipeline : reportPipe;
        if (!p || p->Eof() || e.DataField.isEmpty())
            return QString();
        bool found = false;
        return p->FieldText(e.DataField, found);
    }
    return e.Text;
}

TRptItem GraphicItem(TRptItem::Kind type, const TRptElement &e, double width, double height)
{
    TRptItem it;
    it.Type = type;
    it.ElementName = e.Name;
    it.Source = &e;
    it.LineWeight = e.LineWeight;
    it.Box = QRectF(0, 0, width, height);
    return it;
}

TRptItem FillItem(const QString &name, const QRectF &box, const QColor &color)
{
    TRptItem it;
    it.Type = TRptItem::Rect;
    it.ElementName = name;
    it.Box = box;
    it.Fill = color;
    // A fill has no frame; frames come as separate line items.
    it.Border = false;
    return it;
}

// The frame lines of a box of the given size, relative to its top left.
void AddBorders(QList<TRptItem> &items, const QString &name, const TRptBorders &b, double width, double height)
{
    // Each side is a line item whose box runs from one end to the other, zero wide or zero tall.
    const auto line = [&](double x0, double y0, double x1, double y1) {
        TRptItem it;
        it.Type = TRptItem::Line;
        it.ElementName = name;
        it.LineWeight = b.Weight;
        it.Box = QRectF(QPointF(x0, y0), QPointF(x1, y1));
        items << it;
    };
    if (b.Left)
        line(0, 0, 0, height);
    if (b.Top)
        line(0, 0, width, 0);
    if (b.Right)
        line(width, 0, width, height);
    if (b.Bottom)
        line(0, height, width, height);
}

// The box of a picture in an element's box of the given size.
QRectF PictureBox(const TRptElement &e, double width, double height)
{
    // This is the picture's own size, with its pixels converted by RptPx.
    const QSizeF own(RptPx(e.Picture.width()), RptPx(e.Picture.height()));
    QSizeF size(width, height);
    // pfNormal keeps the picture's own size, pfScale fits it in the box keeping its proportions,
    // and pfStretch fills the box. Under pfScale, a picture with no size stays at the box size.
    if (e.PictureFit == pfNormal)
        size = own;
    else if (e.PictureFit == pfScale && own.width() > 0 && own.height() > 0)
        size = own.scaled(QSizeF(width, height), Qt::KeepAspectRatio);
    // A 20 × 20 picture scaled into a 40 × 20 box stays 20 × 20; it starts 10 mm from the left
    // when centred, and at 0 when not.
    if (e.PictureFit == pfStretch || !e.PictureCenter)
        return QRectF(QPointF(0, 0), size);
    return QRectF(QPointF((width - size.width()) / 2, (height - size.height()) / 2), size);
}

// Before-print events of the elements, a panel's children only when the panel itself prints.
void CallBeforePrint(const std::vector<std::unique_ptr<TRptElement>> &list)
{
    for (const auto &e : list) {
        if (e->OnBeforePrint)
            e->OnBeforePrint(*e);
        if (e->Kind == ekPanel && e->Visible)
            CallBeforePrint(e->Children);
    }
}

// A text element's one item, its lines still to be filled.
TRptItem TextItem(const TRptElement &e, double width, double height)
{
    TRptItem it;
    it.Type = TRptItem::Text;
    it.ElementName = e.Name;
    it.Source = &e;
    it.Font = e.Font;
    it.Alignment = e.Alignment;
    it.LastLineJustified = e.LastLineJustified;
    it.Box = QRectF(0, 0, width, height);
    return it;
}

// The rule drawn along the top of a text's box.
TRptItem TopRule(const TRptElement &e, double width)
{
    TRptItem ln;
    ln.Type = TRptItem::Line;
    ln.ElementName = e.Name;
    ln.Box = QRectF(0, 0, width, 0);
    ln.LineWeight = e.LineWeight;
    return ln;
}

// A wrapped text's lines; a stretching text grows to show them all.
QStringList WrapText(TPlaced &p, const QString &text, double width, QList<bool> &paragraphEnds)
{
    const TRptElement &e = *p.E;
    const QStringList lines = RptBreakLines(e.Font, text, width, e.WrapAnywhere, &paragraphEnds, e.BreakLongWords);
    // A stretching text grows to fit all its lines but never shrinks: three lines of 4.2 mm in a
    // 10 mm box make it 12.6 mm.
    if (e.Stretch)
        p.Height = std::max(p.Height, lines.size() * RptLineHeight(e.Font));
    return lines;
}

// A one-line text sized to its content keeps its alignment in the element's box: returns the box width.
double FitToText(TPlaced &p, const QString &text, double width)
{
    const TRptElement &e = *p.E;
    // A right-aligned 50 mm box holding a 20 mm text moves right by 30 mm and becomes 20 mm wide.
    if (!e.AutoSize)
        return width;
    const double boxWidth = RptTextWidth(e.Font, text);
    if (e.Alignment == raRight)
        p.Left = p.Left + width - boxWidth;
    else if (e.Alignment == raCenter)
        p.Left = p.Left + (width - boxWidth) / 2;
    return boxWidth;
}

// Labels, database texts, memos and system variables (their value is known only once pages are
// counted): returns the width of the text's box.
double LayoutText(TPlaced &p, TRptPipeline *pipe, double width)
{
    const TRptElement &e = *p.E;
    // A system variable is laid out with "0"; Prepare writes its value and refits its box once the
    // pages are counted.
    const QString text = e.Kind == ekSystemVar ? QStringLiteral("0") : ElementText(e, pipe);
    QStringList lines;
    QList<bool> paragraphEnds;
    double boxWidth = width;
    // A memo always wraps. Another text wraps only with WordWrap, and otherwise stays one line
    // whatever its width.
    if (e.Kind == ekMemo || e.WordWrap) {
        lines = WrapText(p, text, width, paragraphEnds);
    } else {
        lines = QStringList{text};
        paragraphEnds = QList<bool>{true};
        boxWidth = FitToText(p, text, width);
    }
    TRptItem it = TextItem(e, boxWidth, p.Height);
    it.Lines = lines;
    it.ParagraphEnds = paragraphEnds;
    p.Items << it;
    if (e.BorderTop)
        p.Items << TopRule(e, boxWidth);
    return boxWidth;
}

QList<TRptItem> PictureItems(const TRptElement &e, double width, double height)
{
    // An element with no picture has no picture item, but its fill and frame are still added.
    if (e.Picture.isNull())
        return {};
    TRptItem it = GraphicItem(TRptItem::Picture, e, width, height);
    it.Box = PictureBox(e, width, height);
    it.Image = e.Picture;
    it.Smooth = e.PictureSmooth;
    return {it};
}

// A rule along one side of the element's box.
QList<TRptItem> LineItems(const TRptElement &e, double width, double height)
{
    TRptItem it = GraphicItem(TRptItem::Line, e, width, height);
    it.LineStyle = e.LineStyle;
    switch (e.LinePosition) {
    case lpTop: it.Box = QRectF(0, 0, width, 0); break;
    case lpBottom: it.Box = QRectF(0, height, width, 0); break;
    case lpLeft: it.Box = QRectF(0, 0, 0, height); break;
    case lpRight: it.Box = QRectF(width, 0, 0, height); break;
    }
    QList<TRptItem> items{it};
    if (e.LineStyle == lsDouble) {
        // The second line of a double rule lies half a millimetre inside the box.
        const bool horizontal = it.Box.height() == 0;
        // For a bottom rule at height 10 the second line lies at 9.5; for a top or left rule it
        // moves 0.5 inwards from 0.
        const double towards = (e.LinePosition == lpTop || e.LinePosition == lpLeft) ? 0.5 : -0.5;
        it.Box.translate(horizontal ? 0 : towards, horizontal ? towards : 0);
        items << it;
    }
    return items;
}

TRptItem ShapeItem(const TRptElement &e, double width, double height)
{
    TRptItem it = GraphicItem(TRptItem::Rect, e, width, height);
    // A shape's colour is its fill, and an invalid colour paints no fill.
    it.Fill = e.Color;
    return it;
}

// An element whose items are a laid out block (subreports, panels) is as tall as the block.
void TakeBlock(TPlaced &p, TBlock &&blk)
{
    // The block's height replaces the given height, so the difference becomes the element's
    // growth.
    p.Items = std::move(blk.Items);
    p.Height = blk.Height;
}

// What every element gets around its items: a background under texts and panels (a shape's colour is
// its fill, a line has none), its frame lines, and how much it grew.
void FinishElement(TPlaced &p, double boxWidth, double height)
{
    const TRptElement &e = *p.E;
    // The fill goes first in the list so that it is drawn under the element's other items.
    if (e.Color.isValid() && e.Kind != ekShape && e.Kind != ekLine)
        p.Items.prepend(FillItem(e.Name, QRectF(0, 0, boxWidth, p.Height), e.Color));
    // The frame and the growth use the laid-out height. Growth is negative when an auto-sized
    // panel comes out shorter than its box.
    AddBorders(p.Items, e.Name, e.Borders, boxWidth, p.Height);
    p.Growth = p.Height - height;
}

} // namespace

class TRptLayout
{
public:
    // The layout reads and changes the report it lays out: CurrentPage, and whatever the report's
    // handlers change.
    explicit TRptLayout(TRptReport &r) : R(r) {}

    QList<TRptPage> Run()
    {
        // The order matters: the first page with its title and headers, then the records, then the
        // summary, then the last page's footers and size.
        const TSink place = [this](TBlock &&blk) { Place(std::move(blk)); };
        NewPage(true);
        LayoutRecords(R, place);
        LayoutSummary(R, place);
        FinishPage();
        return Pages;
    }

    // A whole report as one block (subreports): its bands in order, details once per record.
    TBlock LayoutAsBlock(TRptReport &sub)
    {
        TBlock out;
        // A nested report is stacked into one block, each part below the last. That block is then
        // placed whole, so a subreport never splits across pages.
        const TSink append = [&](TBlock &&blk) {
            for (TRptItem &it : blk.Items) {
                it.Box.translate(0, out.Height);
                out.Items << it;
            }
            out.Height += blk.Height;
        };
        LayoutNested(sub, append);
        return out;
    }

    TBlock LayoutBand(TRptBand &band, TRptPipeline *pipe);

private:
    TRptReport &R;
    QList<TRptPage> Pages;
    // Y is the top of the free space on the current page, in millimetres from the paper's top
    // edge. PageHasBody tells whether a detail or summary block is already on the page.
    double Y = 0;
    bool PageHasBody = false;

    double ContentWidth() const { return R.PaperWidth - R.MarginLeft - R.MarginRight; }

    double FooterHeight() const
    {
        // The space kept at the bottom of each page: the footer bands that are visible, plus every
        // column-footer band.
        double h = 0;
        for (const auto &b : R.Bands)
            if ((b->Type == btFooter && b->Visible) || b->Type == btColumnFooter)
                h += b->Height;
        return h;
    }
    double PageBottom() const
    {
        // A roll of unlimited height never breaks a page.
        if (R.UnlimitedHeight)
            return std::numeric_limits<double>::infinity();
        return R.PaperHeight - R.MarginBottom - FooterHeight();
    }

    // A band of the detail or summary part: a sub-detail prints its own bands, any other band itself.
    void Emit(TRptBand &b, TRptPipeline *pipe, const TSink &sink)
    {
        // Any other band is laid out by LayoutBand, which runs the band's handler and checks its
        // visibility itself.
        if (b.Type != btSubDetail) {
            sink(LayoutBand(b, pipe));
            return;
        }
        // A sub-detail's handler runs before its visibility is checked. Its nested bands then go
        // to the same sink one at a time, so on paper each of them may start a new page.
        if (b.OnBeforePrint)
            b.OnBeforePrint(b);
        if (b.Visible && b.SubDetail)
            LayoutNested(*b.SubDetail, sink);
    }

    // A sub-detail's or subreport's report: its title and headers once, its records, its summary and
    // footer once.
    void LayoutNested(TRptReport &rep, const TSink &sink)
    {
        if (rep.OnBeforePrint)
            rep.OnBeforePrint(rep);
        // Title, header and column-header bands are laid out once each, in that order, with the
        // nested report's own pipeline. Its footers come after the summary, not at the page's
        // bottom.
        for (TRptBandType t : {btTitle, btHeader, btColumnHeader})
            for (const auto &b : rep.Bands)
                if (b->Type == t)
                    sink(LayoutBand(*b, rep.DataPipeline));
        LayoutRecords(rep, sink);
        LayoutSummary(rep, sink);
        for (const auto &b : rep.Bands)
            if (b->Type == btFooter)
                sink(LayoutBand(*b, rep.DataPipeline));
    }

    void LayoutSummary(TRptReport &rep, const TSink &sink)
    {
        // Summary bands and the sub-details placed with the summary are laid out in band order.
        for (const auto &b : rep.Bands)
            if (b->Type == btSummary || (b->Type == btSubDetail && b->Placement == btSummary))
                Emit(*b, rep.DataPipeline, sink);
    }

    void LayoutRecords(TRptReport &rep, const TSink &sink)
    {
        TRptPipeline *pipe = rep.DataPipeline;
        const auto body = [&] {
            // The bands of one record: details, and sub-details not placed with the summary, in
            // band order.
            for (const auto &b : rep.Bands)
                if (b->Type == btDetail || (b->Type == btSubDetail && b->Placement != btSummary))
                    Emit(*b, pipe, sink);
        };
        const auto record = [&](int recNo) {
            // OnDataRecord may set eof to stop before the record numbered recNo is printed.
            bool eof = false;
            if (rep.OnDataRecord)
                rep.OnDataRecord(recNo, eof);
            return !eof;
        };
        // With a pipeline, records run from First until Eof, until OnDataRecord sets eof, or until
        // kMaxRecords, whichever comes first. The pipeline moves on after each record.
        if (pipe) {
            pipe->First();
            for (int recNo = 1; !pipe->Eof() && recNo <= kMaxRecords; ++recNo) {
                if (!record(recNo))
                    break;
                body();
                pipe->Next();
            }
            return;
        }
        // With no pipeline, no fixed count and no handler, the detail bands print once.
        if (rep.RecordCount < 0 && !rep.OnDataRecord) {
            body();
            return;
        }
        // Otherwise RecordCount records print, none for 0; with a negative count, records print
        // until OnDataRecord sets eof. With RecordCount 3, records 1 to 3 each call the handler
        // and then lay out the bands.
        for (int recNo = 1; rep.RecordCount < 0 || recNo <= rep.RecordCount; ++recNo) {
            if (recNo > kMaxRecords)
                throw Exception(QStringLiteral("Relatório %1: os registros não terminam (mais de %2)")
                                    .arg(rep.Name)
                                    .arg(kMaxRecords));
            if (!record(recNo))
                break;
            body();
        }
    }

    void NewPage(bool first)
    {
        Pages.append(TRptPage{});
        // CurrentPage counts pages from 1 while the layout runs, so handlers can read it.
        R.CurrentPage = int(Pages.size());
        Y = R.MarginTop;
        PageHasBody = false;
        // The title opens the report; the page header and column header open every page.
        static constexpr TRptBandType kTitleFirst[] = {btTitle, btHeader, btColumnHeader};
        static constexpr TRptBandType kHeaderFirst[] = {btHeader, btTitle, btColumnHeader};
        // The title opens only the first page, and HeaderAboveTitle puts the page header above it.
        // These bands go on with Put, which never breaks a page.
        for (TRptBandType t : R.HeaderAboveTitle ? kHeaderFirst : kTitleFirst) {
            if (t == btTitle && !first)
                continue;
            for (const auto &b : R.Bands)
                if (b->Type == t)
                    Put(LayoutBand(*b, R.DataPipeline));
        }
    }

    void FinishPage()
    {
        // A continuous roll ends its one page right after the footer, which follows the content.
        double y = R.UnlimitedHeight ? Y : PageBottom();
        // Each footer band goes below the one before it, starting from the chosen y.
        for (const auto &b : R.Bands)
            if (b->Type == btFooter) {
                TBlock blk = LayoutBand(*b, R.DataPipeline);
                AddItems(blk, y);
                y += blk.Height;
            }
        // Paper sizes reach the devices in whole points: a roll is rounded up, so that nothing is cut.
        constexpr double kMmPerPt = 25.4 / 72.0;
        // Content plus margin reaching 100 mm is 283.46 points, rounded up to 284, a page of
        // 100.19 mm. The 1e-6 keeps an exact whole point from gaining one more, and the height is
        // never below 1 mm.
        const double height = R.UnlimitedHeight ? std::max(1.0, std::ceil((y + R.MarginBottom) / kMmPerPt - 1e-6) * kMmPerPt)
                                                : R.PaperHeight;
        Pages.last().PaperSize = QSizeF(R.PaperWidth, height);
    }

    void AddItems(TBlock &blk, double y)
    {
        for (TRptItem &it : blk.Items) {
            // Blocks are relative to the content's top left, so each item is moved by the left
            // margin and by y into page coordinates.
            it.Box.translate(R.MarginLeft, y);
            Pages.last().Items << it;
        }
    }

    void Put(TBlock &&blk)
    {
        AddItems(blk, Y);
        Y += blk.Height;
    }

    void Place(TBlock &&blk)
    {
        // A page breaks only once it holds a body block. A block taller than a fresh page
        // therefore goes onto it instead of leaving that page empty. The 1e-6 absorbs rounding.
        if (PageHasBody && Y + blk.Height > PageBottom() + 1e-6) {
            // Column footers follow the content where it ends, inside the space FooterHeight kept.
            // Then FinishPage adds the footers, and NewPage repeats the headers.
            for (const auto &b : R.Bands)
                if (b->Type == btColumnFooter)
                    Put(LayoutBand(*b, R.DataPipeline));
            FinishPage();
            NewPage(false);
        }
        Put(std::move(blk));
        PageHasBody = true;
    }

    TPlaced LayoutElement(TRptElement &e, TRptPipeline *pipe, double left, double width, double height);
    TBlock LayoutPanel(TRptElement &e, TRptPipeline *pipe, double width, double height);
    TBlock LayoutElements(const std::vector<std::unique_ptr<TRptElement>> &list, TRptPipeline *pipe, double width,
                          double height, double resized, TSizing sizing);
};

TPlaced TRptLayout::LayoutElement(TRptElement &e, TRptPipeline *pipe, double left, double width, double height)
{
    TPlaced p;
    p.E = &e;
    p.Left = left;
    p.Height = height;
    // An auto-sized text can change the box width; every other kind keeps the given width.
    double boxWidth = width;
    switch (e.Kind) {
    case ekLabel:
    case ekDBText:
    case ekSystemVar:
    case ekMemo: boxWidth = LayoutText(p, pipe, width); break;
    case ekImage: p.Items << PictureItems(e, width, height); break;
    case ekLine: p.Items << LineItems(e, width, height); break;
    case ekShape: p.Items << ShapeItem(e, width, height); break;
    case ekSubReport:
        if (e.SubReport)
            TakeBlock(p, LayoutAsBlock(*e.SubReport));
        break;
    case ekPanel: TakeBlock(p, LayoutPanel(e, pipe, width, height)); break;
    }
    FinishElement(p, boxWidth, height);
    return p;
}

// A panel's children laid out in its box; the panel follows their height as it is set to.
TBlock TRptLayout::LayoutPanel(TRptElement &e, TRptPipeline *pipe, double width, double height)
{
    // Sizing follows the panel's flags: AutoSize fits the content exactly, Stretch only lets the
    // panel grow, and otherwise the height is fixed. A panel passes no resized height, so its
    // bottom-anchored children move only by the panel's own growth.
    return LayoutElements(e.Children, pipe, width, height, 0, e.AutoSize ? szAuto : (e.Stretch ? szGrows : szFixed));
}

TBlock TRptLayout::LayoutElements(const std::vector<std::unique_ptr<TRptElement>> &list, TRptPipeline *pipe,
                                  double width, double height, double resized, TSizing sizing)
{
    std::vector<TPlaced> placed(list.size());
    std::vector<bool> shown(list.size(), false);
    // Elements docked at the top first, one below the other, then those filling the rest; the others
    // stand where they were put.
    double stack = 0;
    // Elements docked at the top ignore their Left, Top and Width. Each takes the full width and
    // sits below the one before it, in list order.
    for (size_t i = 0; i < list.size(); ++i) {
        TRptElement &e = *list[i];
        if (!e.Visible || e.Dock != dkTop)
            continue;
        placed[i] = LayoutElement(e, pipe, 0, width, e.Height);
        placed[i].Top = stack;
        placed[i].Docked = true;
        stack += placed[i].Height;
        shown[i] = true;
    }
    for (size_t i = 0; i < list.size(); ++i) {
        TRptElement &e = *list[i];
        if (!e.Visible || e.Dock == dkTop)
            continue;
        if (e.Dock == dkClient) {
            // A client-docked element takes the height left below the stack, never less than 0.
            placed[i] = LayoutElement(e, pipe, 0, width, std::max(0.0, height - stack));
            placed[i].Top = stack;
            placed[i].Docked = true;
        } else {
            placed[i] = LayoutElement(e, pipe, e.Left, e.Width, e.Height);
            placed[i].Top = e.Top;
        }
        shown[i] = true;
    }

    // Elements that follow another element's growth move down by it.
    for (size_t i = 0; i < list.size(); ++i) {
        // A follower's Shift is its target's growth plus the target's own shift, never below 0. If
        // several siblings share the name, the last in the list wins. A target later in the list
        // still has Shift 0 when it is read, so chains add up only when each target comes first.
        TPlaced &p = placed[i];
        if (!shown[i] || p.Docked || p.E->ShiftRelativeTo.isEmpty())
            continue;
        for (size_t j = 0; j < list.size(); ++j)
            if (shown[j] && j != i && placed[j].E->Name == p.E->ShiftRelativeTo)
                p.Shift = std::max(0.0, placed[j].Growth + placed[j].Shift);
    }
    double growth = 0, extent = 0;
    for (size_t i = 0; i < list.size(); ++i) {
        const TPlaced &p = placed[i];
        // Bottom-anchored elements are left out here: they follow the container's bottom instead
        // of pushing it.
        if (!shown[i] || (!p.Docked && p.E->AnchorBottom))
            continue;
        // A docked element grows the container by how far it passes the container's height, and a
        // free element by its own growth plus its shift. Extent is the lowest bottom among them
        // all.
        if (p.Docked) {
            growth = std::max(growth, p.Top + p.Height - height);
            extent = std::max(extent, p.Top + p.Height);
        } else {
            growth = std::max(growth, p.Growth + p.Shift);
            extent = std::max(extent, p.Top + p.Shift + p.Height);
        }
    }
    TBlock blk;
    // szAuto takes the lowest bottom, szGrows adds the largest growth (never negative, since it
    // starts at 0), and szFixed keeps the given height.
    blk.Height = sizing == szAuto ? extent : height + (sizing == szGrows ? growth : 0);
    // Bottom-anchored elements move by the container's change plus the band's resizing. A band
    // designed at 20 mm, set to 25 mm by a handler and grown by 3 mm moves them down 8 mm.
    const double moved = blk.Height - height + resized;
    for (size_t i = 0; i < list.size(); ++i) {
        TPlaced &p = placed[i];
        if (!shown[i])
            continue;
        const double top = p.Top + p.Shift + (!p.Docked && p.E->AnchorBottom ? moved : 0);
        for (TRptItem &it : p.Items) {
            it.Box.translate(p.Left, top);
            blk.Items << it;
        }
    }
    return blk;
}

TBlock TRptLayout::LayoutBand(TRptBand &band, TRptPipeline *pipe)
{
    TBlock blk;
    // The band's handler runs first, so it can hide the band or change its Height before either is
    // read. A hidden band gives an empty block of height 0.
    if (band.OnBeforePrint)
        band.OnBeforePrint(band);
    if (!band.Visible)
        return blk;
    CallBeforePrint(band.Elements);
    // A negative DesignHeight means there is no design height, so there is no resizing.
    const double resized = band.DesignHeight >= 0 ? band.Height - band.DesignHeight : 0;
    blk = LayoutElements(band.Elements, pipe, ContentWidth(), band.Height, resized,
                         band.AutoSize ? szAuto : (band.Grows ? szGrows : szFixed));
    // A band's fill spans the content's width and the block's height, under the band's items, and
    // its frame is drawn on the same box.
    if (band.Color.isValid())
        blk.Items.prepend(FillItem(band.Name, QRectF(0, 0, ContentWidth(), blk.Height), band.Color));
    AddBorders(blk.Items, band.Name, band.Borders, ContentWidth(), blk.Height);
    return blk;
}

QList<TRptPage> TRptReport::Prepare()
{
    // The report's handler runs before any page exists.
    if (OnBeforePrint)
        OnBeforePrint(*this);
    TRptLayout layout(*this);
    QList<TRptPage> pages;
    try {
        pages = layout.Run();
    } catch (...) {
        // CurrentPage goes back to 0 after the layout, whether the layout finished or raised.
        CurrentPage = 0;
        throw;
    }
    CurrentPage = 0;
    // Page numbers are known only once every page is laid out.
    const int total = int(pages.size());
    for (int pg = 0; pg < total; ++pg)
        for (TRptItem &it : pages[pg].Items) {
            // Only text items laid out from system variables are rewritten; they are recognised
            // through the element they point to.
            const TRptElement *e = it.Type == TRptItem::Text ? it.Source : nullptr;
            if (!e || e->Kind != ekSystemVar)
                continue;
            // The printing date and time are taken at this call.
            if (e->SystemVar == svPageNumber)
                it.Lines = QStringList{QString::number(pg + 1)};
            else if (e->SystemVar == svPageNofM)
                it.Lines = QStringList{QStringLiteral("Página %1 de %2").arg(pg + 1).arg(total)};
            else
                it.Lines = QStringList{QDateTime::currentDateTime().toString(QStringLiteral("dd/MM/yyyy hh:mm"))};
            // An auto-sized variable's box is refitted to its value and keeps its alignment: a
            // right-aligned box ending at 100 mm that shows "12", 4 mm wide, starts at 96 mm.
            if (e->AutoSize) {
                const double w = RptTextWidth(e->Font, it.Lines.first());
                double left = it.Box.left();
                if (e->Alignment == raRight)
                    left = it.Box.right() - w;
                else if (e->Alignment == raCenter)
                    left = it.Box.center().x() - w / 2;
                it.Box = QRectF(left, it.Box.top(), w, it.Box.height());
            }
        }
    return pages;
}

// ---------------------------------------------------------------- painting and outputs

namespace {

void DrawTextItem(QPainter &p, const TRptItem &it)
{
    // Everything is drawn in hundredths of a millimetre, since Paint scales the painter to that
    // unit.
    const QFont font = MakeFont(it.Font);
    p.setFont(font);
    const QFontMetricsF fm(font);
    const double lineH = fm.ascent() + fm.descent();
    const double left = it.Box.left() * kUnitsPerMm;
    const double width = it.Box.width() * kUnitsPerMm;
    double y = it.Box.top() * kUnitsPerMm;
    // Every line takes one line height, empty lines too; empty lines are only not drawn.
    for (int i = 0; i < it.Lines.size(); ++i, y += lineH) {
        const QString &line = it.Lines[i];
        if (line.isEmpty())
            continue;
        const double baseline = y + fm.ascent();
        // A line with no paragraph-end entry counts as its paragraph's last.
        const bool lastOfParagraph = i >= it.ParagraphEnds.size() || it.ParagraphEnds[i];
        // A justified line that holds a blank and is not its paragraph's last, or is the last with
        // LastLineJustified set, has its words spread so the first starts at the left and the last
        // ends at the right. With 50 mm of room, 40 mm of words and 3 words, the gaps are 5 mm.
        if (it.Alignment == raJustify && (!lastOfParagraph || it.LastLineJustified) && line.contains(QLatin1Char(' '))) {
            const QStringList words = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
            double used = 0;
            for (const QString &w : words)
                used += fm.horizontalAdvance(w);
            // Runs of blanks are dropped, and a line left with one word gets no gap and is drawn
            // from the left.
            const double gap = words.size() > 1 ? (width - used) / (words.size() - 1) : 0;
            double x = left;
            for (const QString &w : words) {
                p.drawText(QPointF(x, baseline), w);
                x += fm.horizontalAdvance(w) + gap;
            }
            continue;
        }
        // Justified lines that are not spread are drawn from the left, like left-aligned ones.
        const double w = fm.horizontalAdvance(line);
        double x = left;
        if (it.Alignment == raRight)
            x = left + width - w;
        else if (it.Alignment == raCenter)
            x = left + (width - w) / 2;
        p.drawText(QPointF(x, baseline), line);
    }
}

void DrawLineItem(QPainter &p, const TRptItem &it)
{
    QPen pen(Qt::black);
    // Weights are in points, and 1 point is 25.4 / 72 mm, or 35.28 units. Flat caps keep a line
    // from running past the ends of its box.
    pen.setWidthF(it.LineWeight * 25.4 / 72.0 * kUnitsPerMm);
    pen.setCapStyle(Qt::FlatCap);
    if (it.LineStyle == lsDotted)
        pen.setStyle(Qt::DotLine);
    p.setPen(pen);
    const QRectF b(it.Box.left() * kUnitsPerMm, it.Box.top() * kUnitsPerMm, it.Box.width() * kUnitsPerMm,
                   it.Box.height() * kUnitsPerMm);
    // The line runs between opposite corners of the box, which is zero wide or zero tall for the
    // rules laid out here.
    p.drawLine(QLineF(b.topLeft(), b.bottomRight()));
}

void SetupPaper(QPagedPaintDevice &dev, const QSizeF &paper)
{
    // A page size is portrait by definition; a wide paper is the same size turned.
    const bool landscape = paper.width() > paper.height();
    // An 80 mm by 40 mm paper is set as a 40 by 80 mm page turned to landscape. Zero margins put
    // the drawing's origin at the paper's corner.
    const QSizeF portrait = landscape ? paper.transposed() : paper;
    dev.setPageSize(QPageSize(portrait, QPageSize::Millimeter, QStringLiteral("Custom"), QPageSize::ExactMatch));
    dev.setPageOrientation(landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
    dev.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
}

QSizeF FirstPaper(const TRptReport &r, const QList<TRptPage> &pages)
{
    // The first laid-out page's size is used, which holds a roll's measured height; otherwise the
    // report's paper.
    if (!pages.isEmpty() && pages.first().PaperSize.isValid())
        return pages.first().PaperSize;
    return QSizeF(r.PaperWidth, r.PaperHeight);
}

QRectF Units(const QRectF &mm)
{
    return QRectF(mm.left() * kUnitsPerMm, mm.top() * kUnitsPerMm, mm.width() * kUnitsPerMm, mm.height() * kUnitsPerMm);
}

} // namespace

void TRptReport::Paint(QPainter &painter, QPagedPaintDevice &device, const QList<TRptPage> &pages) const
{
    // Device pixels per hundredth of a millimetre; the painter's origin is the paper's corner.
    const double scale = device.logicalDpiX() / 25.4 / kUnitsPerMm;
    const double scaleY = device.logicalDpiY() / 25.4 / kUnitsPerMm;
    for (int i = 0; i < pages.size(); ++i) {
        if (i > 0) {
            // Pages of one report may differ in size; the device takes the size for the page it opens.
            if (pages[i].PaperSize.isValid() && pages[i].PaperSize != pages[i - 1].PaperSize)
                SetupPaper(device, pages[i].PaperSize);
            device.newPage();
        }
        // Saving and restoring around each page keeps the scale from piling up from one page to
        // the next.
        painter.save();
        painter.scale(scale, scaleY);
        painter.setRenderHint(QPainter::Antialiasing, true);
        for (const TRptItem &it : pages[i].Items) {
            switch (it.Type) {
            case TRptItem::Text:
                // Text is black unless its font has a valid colour.
                painter.setPen(it.Font.Color.isValid() ? it.Font.Color : QColor(Qt::black));
                DrawTextItem(painter, it);
                break;
            case TRptItem::Picture:
                // A module picture (QR code) is scaled without smoothing and stored without JPEG's loss, so
                // that it stays sharp on paper and in the PDF.
                painter.setRenderHint(QPainter::SmoothPixmapTransform, it.Smooth);
                painter.setRenderHint(QPainter::LosslessImageRendering, !it.Smooth);
                painter.drawImage(Units(it.Box), it.Image);
                break;
            case TRptItem::Line:
                DrawLineItem(painter, it);
                break;
            case TRptItem::Rect: {
                if (it.Border) {
                    QPen pen(Qt::black);
                    pen.setWidthF(it.LineWeight * 25.4 / 72.0 * kUnitsPerMm);
                    painter.setPen(pen);
                } else {
                    painter.setPen(Qt::NoPen);
                }
                painter.setBrush(it.Fill.isValid() ? QBrush(it.Fill) : QBrush(Qt::NoBrush));
                painter.drawRect(Units(it.Box));
                // The brush is cleared after the rectangle so it does not carry over to later
                // drawing.
                painter.setBrush(Qt::NoBrush);
                break;
            }
            }
        }
        painter.restore();
    }
}

namespace {

void PrintOn(TRptReport &r, QPagedPaintDevice &dev, const QList<TRptPage> &pages)
{
    QPainter painter;
    // A device that cannot start raises an error naming the document; end() then finishes the
    // output.
    if (!painter.begin(&dev))
        throw Exception(QStringLiteral("Não foi possível iniciar a impressão de \"%1\"").arg(r.DocumentName));
    r.Paint(painter, dev, pages);
    painter.end();
}

// Qt hands the pages to CUPS as the painter ends and drops CUPS's answer: a queue that turns jobs away
// (rejecting, a quota reached) would print nothing and say nothing. That answer is still the thread's last
// CUPS status then. A job CUPS took and keeps (a paused queue) is not a failure: it prints when the queue goes on.
// A submission that gave up waiting on a silent scheduler fails with the print service's message.
void PrintOnPrinter(TRptReport &r, QPrinter &printer, const QList<TRptPage> &pages, const TVigiaServicoImpressao &vigia)
{
    vigia.Conferir();
    PrintOn(r, printer, pages);
    vigia.Conferir();
    // Only a native (CUPS) job leaves a CUPS status to read. The client and server error statuses
    // of IPP start at bad request.
    if (printer.outputFormat() == QPrinter::NativeFormat && cupsLastError() >= IPP_STATUS_ERROR_BAD_REQUEST)
        throw Exception(MotivoFalhaImpressao(QStringLiteral("Falha ao enviar a impressão para %1: %2")
                                                 .arg(printer.printerName(), QString::fromUtf8(cupsLastErrorString()))));
}

void SetupPrinter(QPrinter &printer, const TRptReport &r, const QSizeF &paper)
{
    // Full-page mode puts the painter's origin at the paper's corner, which is what Paint expects.
    printer.setFullPage(true);
    printer.setDocName(r.DocumentName);
    printer.setCreator(QStringLiteral("Velnori Printer"));
    SetupPaper(printer, paper);
}

// A machine without any printer has no printer to select by name either, and no page to lay a preview out
// on: it fails as a machine without a default printer does, whatever name the report asked for. A scheduler
// that does not answer lists no printer either: then the failure names the print service instead. It is asked
// first, within its own few seconds: Qt's lookups wait up to a minute for each read from a scheduler that takes
// the connection and says nothing. One that answers it and then falls silent fails Qt's lookup within seconds
// (`vigia`): then no printer was found because none was asked.
void RequireAnyPrinter(const TVigiaServicoImpressao &vigia)
{
    ExigirServicoImpressao();
    const bool nenhuma = QPrinterInfo::availablePrinterNames().isEmpty();
    vigia.Conferir();
    if (nenhuma)
        throw Exception(MotivoFalhaImpressao(QStringLiteral("There is no default printer currently selected")));
}

QPrinterInfo FindPrinter(const QString &printerName, const TVigiaServicoImpressao &vigia)
{
    RequireAnyPrinter(vigia);
    // An empty name asks for the default printer.
    const QPrinterInfo info = printerName.isEmpty() ? QPrinterInfo::defaultPrinter() : QPrinterInfo::printerInfo(printerName);
    vigia.Conferir();
    if (info.isNull()) {
        // An empty name is reported as having no default printer, and any other name as that
        // printer not being found.
        if (printerName.isEmpty())
            throw Exception(MotivoFalhaImpressao(QStringLiteral("There is no default printer currently selected")));
        throw Exception(MotivoFalhaImpressao(QStringLiteral("Impressora \"%1\" não encontrada").arg(printerName)));
    }
    return info;
}

} // namespace

TRptPrinter &RptPrinter()
{
    // One set of printer settings is shared by the whole process and is created on first use.
    static TRptPrinter printer;
    return printer;
}

bool TRptPrinter::SupportsDuplex() const
{
    const TVigiaServicoImpressao vigia;
    // The printer is chosen as Print chooses it: PrinterName, or the default printer when the name
    // is empty. The result is true when the printer offers any two-sided mode, and false when no
    // printer is found.
    const QPrinterInfo info = PrinterName.isEmpty() ? QPrinterInfo::defaultPrinter() : QPrinterInfo::printerInfo(PrinterName);
    vigia.Conferir();
    if (info.isNull())
        return false;
    const QList<QPrinter::DuplexMode> modes = info.supportedDuplexModes();
    return std::any_of(modes.begin(), modes.end(), [](QPrinter::DuplexMode m) { return m != QPrinter::DuplexNone; });
}

void TRptReport::PrintToPrinter(const QString &printerName)
{
    const TVigiaServicoImpressao vigia;
    // The printer is looked up before Prepare, so a missing printer fails before any layout
    // handler runs. The shared copy and duplex settings are not used here.
    const QPrinterInfo info = FindPrinter(printerName, vigia);
    const QList<TRptPage> pages = Prepare();
    QPrinter printer(info, QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::NativeFormat);
    SetupPrinter(printer, *this, FirstPaper(*this, pages));
    PrintOnPrinter(*this, printer, pages, vigia);
}

bool TRptReport::Print()
{
    const TRptPrinter &shared = RptPrinter();
    const TVigiaServicoImpressao vigia;
    const QPrinterInfo info = FindPrinter(shared.PrinterName, vigia);
    // The printer is found before any layout, as in PrintToPrinter.
    const QList<TRptPage> pages = Prepare();
    QPrinter printer(info, QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::NativeFormat);
    SetupPrinter(printer, *this, FirstPaper(*this, pages));
    // There is at least one copy, and two-sided printing is left to the printer when the shared
    // setting asks for it.
    printer.setCopyCount(std::max(1, shared.Copies));
    printer.setDuplex(shared.Duplex ? QPrinter::DuplexAuto : QPrinter::DuplexNone);
    if (ShowPrintDialog) {
        QPrintDialog dlg(&printer);
        dlg.setWindowTitle(DocumentName);
        const bool aceito = dlg.exec() == QDialog::Accepted;
        vigia.Conferir();
        // A cancelled dialog prints nothing and returns false.
        if (!aceito)
            return false;
        // The dialog may offer other paper; the pages were laid out for the report's own.
        SetupPaper(printer, FirstPaper(*this, pages));
    }
    // Roll and raw printer drivers print a job once whatever copy count it carries: each copy is a job of
    // its own, with the same title.
    const int copies = std::max(1, printer.copyCount());
    // The copy count read back includes any change made in the dialog, while the job itself then
    // carries one copy.
    printer.setCopyCount(1);
    for (int i = 0; i < copies; ++i)
        PrintOnPrinter(*this, printer, pages, vigia);
    return true;
}

bool TRptReport::Preview()
{
    const TVigiaServicoImpressao vigia;
    // With no printer at all, this fails the way a print does, before the dialog opens.
    RequireAnyPrinter(vigia);
    QPrinter printer(QPrinter::HighResolution);
    // The report's own printer name comes before the shared one; with neither, the printer stays
    // Qt's default.
    const QString name = !PrinterName.isEmpty() ? PrinterName : RptPrinter().PrinterName;
    if (!name.isEmpty())
        printer.setPrinterName(name);
    // This first layout only fixes the paper. The dialog lays the report out again on every paint
    // request, running its handlers each time.
    SetupPrinter(printer, *this, FirstPaper(*this, Prepare()));
    vigia.Conferir();
    QPrintPreviewDialog dlg(&printer);
    dlg.setWindowTitle(DocumentName);
    QObject::connect(&dlg, &QPrintPreviewDialog::paintRequested, &dlg, [this](QPrinter *pr) {
        // Each repaint prepares the pages afresh and sets the paper to their first page's size
        // before painting.
        const QList<TRptPage> pages = Prepare();
        SetupPaper(*pr, FirstPaper(*this, pages));
        QPainter painter(pr);
        Paint(painter, *pr, pages);
    });
    dlg.setWindowState(dlg.windowState() | Qt::WindowMaximized);
    // The preview opens maximized, with the page fitted to its width.
    if (QPrintPreviewWidget *w = dlg.findChild<QPrintPreviewWidget *>())
        w->fitToWidth();
    // Qt's preview closes itself accepted once it has sent its print, and only then.
    const bool impresso = dlg.exec() == QDialog::Accepted;
    // A print from the preview whose calls gave up printed nothing, or without its options.
    vigia.Conferir();
    return impresso;
}

namespace {

void WritePdf(TRptReport &r, QPdfWriter &pdf, const QList<TRptPage> &pages)
{
    // PDFs are drawn at 1200 dots per inch, on the paper of the first page.
    pdf.setResolution(1200);
    pdf.setTitle(r.DocumentName);
    pdf.setCreator(QStringLiteral("Velnori Printer"));
    SetupPaper(pdf, FirstPaper(r, pages));
    PrintOn(r, pdf, pages);
}

} // namespace

// The forms without pages prepare them first. The forms given pages paint them as they are, so one
// layout can serve several outputs.
void TRptReport::PrintToPdf(const QString &fileName) { PrintToPdf(fileName, Prepare()); }

void TRptReport::PrintToPdf(QIODevice *device)
{
    // A null device raises before any layout runs.
    if (!device)
        throw Exception(QStringLiteral("Erro ao gerar PDF. Arquivo não informado"));
    PrintToPdf(device, Prepare());
}

void TRptReport::PrintToPdf(const QString &fileName, const QList<TRptPage> &pages)
{
    QPdfWriter pdf(fileName);
    WritePdf(*this, pdf, pages);
}

void TRptReport::PrintToPdf(QIODevice *device, const QList<TRptPage> &pages)
{
    if (!device)
        throw Exception(QStringLiteral("Erro ao gerar PDF. Arquivo não informado"));
    QPdfWriter pdf(device);
    WritePdf(*this, pdf, pages);
}
