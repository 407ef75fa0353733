#include "platform/ReportEngine.h"

#include "platform/ClientDataSet.h"
#include "platform/PdvException.h"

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
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QPrinterInfo>

#include <algorithm>
#include <cmath>

namespace {

// Text is measured and drawn in hundredths of a millimetre, so that pixel-sized fonts keep their
// precision whatever the output's resolution.
constexpr double kUnitsPerMm = 100.0;

QString MapFamily(const QString &name)
{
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
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setKerning(false);
    return font;
}

// The font in layout units: pixel size = em size in hundredths of a millimetre. A negative size gives
// the cell height (ascent + descent) in points.
QFont MakeFont(const TRptFont &f)
{
    static QHash<QString, QFont> cache;
    const QString key = QStringLiteral("%1|%2|%3%4%5").arg(f.Name).arg(f.Size).arg(f.Bold).arg(f.Italic).arg(f.Underline);
    auto it = cache.constFind(key);
    if (it != cache.constEnd())
        return *it;
    const double pt = std::abs(f.Size) > 0 ? std::abs(f.Size) : 10.0;
    double emUnits = pt * 25.4 / 72.0 * kUnitsPerMm;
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

double RptTextWidth(const TRptFont &font, const QString &text)
{
    return QFontMetricsF(MakeFont(font)).horizontalAdvance(text) / kUnitsPerMm;
}

double RptLineHeight(const TRptFont &font)
{
    const QFontMetricsF fm(MakeFont(font));
    return (fm.ascent() + fm.descent()) / kUnitsPerMm;
}

QStringList RptBreakLines(const TRptFont &font, const QString &text, double width, bool wrapAnywhere,
                          QList<bool> *paragraphEnds)
{
    const QFontMetricsF fm(MakeFont(font));
    const double limit = width * kUnitsPerMm + 0.5;
    auto fits = [&](const QString &s) { return fm.horizontalAdvance(s) <= limit; };
    QStringList out;
    QList<bool> ends;
    QString normalized = text;
    normalized.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    normalized.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    const QStringList paragraphs = normalized.split(QLatin1Char('\n'));
    for (const QString &para : paragraphs) {
        if (para.isEmpty() || fits(para)) {
            out << para;
            ends << true;
            continue;
        }
        if (wrapAnywhere) {
            // Fill each line with as many characters as fit, blanks or not.
            QString rest = para;
            while (!rest.isEmpty()) {
                int n = 1;
                while (n < rest.size() && fits(rest.left(n + 1)))
                    ++n;
                QString line = rest.left(n);
                rest = rest.mid(n);
                // A line break eats the blanks it falls on.
                while (rest.startsWith(QLatin1Char(' ')))
                    rest.remove(0, 1);
                out << line;
                ends << rest.isEmpty();
            }
            continue;
        }
        const QStringList words = para.split(QLatin1Char(' '));
        QString line;
        bool started = false;
        for (const QString &w : words) {
            const QString candidate = started ? line + QLatin1Char(' ') + w : w;
            if (!started || fits(candidate)) {
                line = candidate;
                started = true;
                continue;
            }
            // A line break eats the blank it falls on: a blank that no longer fits (a trailing one, or one
            // of a run) starts no line of its own, and the line before it stays the paragraph's last.
            if (w.isEmpty())
                continue;
            out << line;
            ends << false;
            line = w;
        }
        out << line;
        ends << true;
    }
    if (paragraphEnds)
        *paragraphEnds = ends;
    return out;
}

// ---------------------------------------------------------------- pipeline over an in-memory table

void TRptDataSetPipeline::First()
{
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
    TField *f = DataSet && !DataSet->Eof() ? DataSet->FindField(FieldName) : nullptr;
    found = f != nullptr;
    return f ? f->AsString() : QString();
}

// ---------------------------------------------------------------- elements, bands, report

TRptElement::TRptElement() = default;
TRptElement::~TRptElement() = default;

// No text (a null text) is no line; any other text is its lines as drawn, so an empty line added to the
// list, first or last, is kept as the layout keeps it.
QStringList TRptElement::Lines() const
{
    if (Text.isNull())
        return {};
    return Text.split(QLatin1Char('\n'));
}

void TRptElement::SetLines(const QStringList &lines)
{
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
    QStringList l = Lines();
    l << line;
    SetLines(l);
}

void TRptElement::Clear() { Text.clear(); }

void TRptElement::LoadPicture(const QString &FileName)
{
    QImage img;
    if (!img.load(FileName))
        throw Exception(QStringLiteral("Não foi possível carregar a imagem \"%1\"").arg(FileName));
    Picture = img;
}

TRptElement *TRptBand::Add(TRptElementKind kind, const QString &name)
{
    Elements.push_back(std::make_unique<TRptElement>());
    TRptElement *e = Elements.back().get();
    e->Kind = kind;
    e->Name = name;
    if (kind == ekLabel)
        e->AutoSize = true;
    return e;
}

TRptReport::TRptReport() = default;
TRptReport::~TRptReport() = default;

TRptBand *TRptReport::AddBand(TRptBandType type, double height)
{
    Bands.push_back(std::make_unique<TRptBand>());
    Bands.back()->Type = type;
    Bands.back()->Height = height;
    Bands.back()->DesignHeight = height;
    return Bands.back().get();
}

TRptBand *TRptReport::Band(TRptBandType type) const
{
    for (const auto &b : Bands)
        if (b->Type == type)
            return b.get();
    return nullptr;
}

TRptBand *TRptReport::BandByName(const QString &name) const
{
    for (const auto &b : Bands) {
        if (b->Name == name)
            return b.get();
        for (const auto &e : b->Elements)
            if (e->SubReport)
                if (TRptBand *sb = e->SubReport->BandByName(name))
                    return sb;
    }
    return nullptr;
}

TRptElement *TRptReport::FindElement(const QString &name) const
{
    for (const auto &b : Bands)
        for (const auto &e : b->Elements) {
            if (e->Name == name)
                return e.get();
            if (e->SubReport)
                if (TRptElement *s = e->SubReport->FindElement(name))
                    return s;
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

void TRptReport::SetText(const QString &name, const QString &text) { Element(name)->Text = text; }

void TRptReport::DetachPipeline(const TRptPipeline *pipeline)
{
    if (!pipeline)
        return;
    if (DataPipeline == pipeline)
        DataPipeline = nullptr;
    for (const auto &b : Bands)
        for (const auto &e : b->Elements) {
            if (e->DataPipeline == pipeline)
                e->DataPipeline = nullptr;
            if (e->SubReport)
                e->SubReport->DetachPipeline(pipeline);
        }
}

// ---------------------------------------------------------------- layout files

namespace {

[[noreturn]] void LayoutError(const QString &what)
{
    throw Exception(QStringLiteral("Layout de relatório inválido: ") + what);
}

double Num(const QJsonObject &o, const char *key, double def)
{
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isUndefined())
        return def;
    if (!v.isDouble())
        LayoutError(QStringLiteral("\"%1\" não é um número").arg(QLatin1String(key)));
    return v.toDouble();
}

bool Flag(const QJsonObject &o, const char *key, bool def)
{
    const QJsonValue v = o.value(QLatin1String(key));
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
    if (text.isEmpty())
        return def;
    for (const auto &[name, value] : table)
        if (text == QLatin1String(name))
            return value;
    LayoutError(QStringLiteral("%1 \"%2\" desconhecido").arg(QLatin1String(what), text));
}

} // namespace

void TRptReport::ReadReport(TRptReport &r, const QJsonObject &o)
{
    r.Name = Str(o, "name", r.Name);
    r.PaperWidth = Num(o, "paperWidth", r.PaperWidth);
    r.PaperHeight = Num(o, "paperHeight", r.PaperHeight);
    if (o.contains(QLatin1String("margins"))) {
        const QJsonArray m = o.value(QLatin1String("margins")).toArray();
        if (m.size() != 4)
            LayoutError(QStringLiteral("\"margins\" precisa de quatro números (topo, base, esquerda, direita)"));
        r.MarginTop = m[0].toDouble();
        r.MarginBottom = m[1].toDouble();
        r.MarginLeft = m[2].toDouble();
        r.MarginRight = m[3].toDouble();
    }
    r.DocumentName = Str(o, "documentName", r.DocumentName);
    const QJsonArray bands = o.value(QLatin1String("bands")).toArray();
    for (const QJsonValue &bv : bands) {
        const QJsonObject bo = bv.toObject();
        const TRptBandType type = Pick<TRptBandType>(Str(bo, "type"),
            {{"title", btTitle}, {"header", btHeader}, {"columnHeader", btColumnHeader}, {"detail", btDetail},
             {"summary", btSummary}, {"footer", btFooter}}, btDetail, "tipo de banda");
        TRptBand *band = r.AddBand(type, Num(bo, "height", 0));
        band->Name = Str(bo, "name");
        band->Grows = Flag(bo, "grows", false);
        for (const QJsonValue &ev : bo.value(QLatin1String("elements")).toArray()) {
            const QJsonObject eo = ev.toObject();
            const TRptElementKind kind = Pick<TRptElementKind>(Str(eo, "kind"),
                {{"label", ekLabel}, {"memo", ekMemo}, {"dbtext", ekDBText}, {"image", ekImage}, {"line", ekLine},
                 {"shape", ekShape}, {"subreport", ekSubReport}, {"systemvar", ekSystemVar}}, ekLabel, "tipo de elemento");
            TRptElement *e = band->Add(kind, Str(eo, "name"));
            const QJsonArray box = eo.value(QLatin1String("box")).toArray();
            if (box.size() < 2)
                LayoutError(QStringLiteral("elemento sem posição (\"box\") na banda %1").arg(band->Name));
            e->Left = box[0].toDouble();
            e->Top = box[1].toDouble();
            e->Width = box.size() > 2 ? box[2].toDouble() : 0;
            e->Font.Name = Str(eo, "font", e->Font.Name);
            e->Font.Size = Num(eo, "size", e->Font.Size);
            e->Font.Bold = Flag(eo, "bold", false);
            e->Font.Italic = Flag(eo, "italic", false);
            e->Font.Underline = Flag(eo, "underline", false);
            const bool textual = kind == ekLabel || kind == ekMemo || kind == ekDBText || kind == ekSystemVar;
            e->Height = box.size() > 3 ? box[3].toDouble() : (textual ? RptLineHeight(e->Font) : 0);
            e->Alignment = Pick<TRptAlign>(Str(eo, "align"),
                {{"left", raLeft}, {"right", raRight}, {"center", raCenter}, {"justify", raJustify}}, raLeft, "alinhamento");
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
            if (eo.value(QLatin1String("lines")).isArray()) {
                QStringList l;
                for (const QJsonValue &lv : eo.value(QLatin1String("lines")).toArray())
                    l << lv.toString();
                e->SetLines(l);
            }
            e->DataField = Str(eo, "field");
            e->LineStyle = Pick<TRptLineStyle>(Str(eo, "style"),
                {{"solid", lsSolid}, {"dotted", lsDotted}, {"double", lsDouble}}, lsSolid, "estilo de linha");
            e->LinePosition = Pick<TRptLinePosition>(Str(eo, "position"),
                {{"top", lpTop}, {"bottom", lpBottom}, {"left", lpLeft}, {"right", lpRight}}, lpBottom, "posição de linha");
            e->LineWeight = Num(eo, "weight", e->LineWeight);
            e->SystemVar = Pick<TRptSystemVar>(Str(eo, "var"),
                {{"pageNumber", svPageNumber}, {"pageNofM", svPageNofM}, {"printDateTime", svPrintDateTime}},
                svPageNumber, "variável");
            if (kind == ekSubReport) {
                if (!eo.value(QLatin1String("report")).isObject())
                    LayoutError(QStringLiteral("sub-relatório %1 sem \"report\"").arg(e->Name));
                e->SubReport = std::make_unique<TRptReport>();
                e->SubReport->Name = e->Name;
                ReadReport(*e->SubReport, eo.value(QLatin1String("report")).toObject());
            }
        }
    }
}

std::unique_ptr<TRptReport> TRptReport::FromJson(const QByteArray &json)
{
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(json, &err);
    if (err.error != QJsonParseError::NoError || !doc.isObject())
        LayoutError(err.error != QJsonParseError::NoError ? err.errorString() : QStringLiteral("não é um objeto JSON"));
    auto r = std::make_unique<TRptReport>();
    ReadReport(*r, doc.object());
    return r;
}

std::unique_ptr<TRptReport> TRptReport::FromFile(const QString &fileName)
{
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("Layout de relatório não encontrado: ") + fileName);
    return FromJson(f.readAll());
}

// ---------------------------------------------------------------- layout into pages

namespace {

struct TBlock
{
    double Height = 0;
    QList<TRptItem> Items; // relative to the block's top left
};

} // namespace

class TRptLayout
{
public:
    explicit TRptLayout(TRptReport &r) : R(r) {}

    QList<TRptPage> Run()
    {
        NewPage(true);
        LayoutDetails(R, R.DataPipeline, [this](TBlock &&blk) { Place(std::move(blk)); });
        for (const auto &b : R.Bands)
            if (b->Type == btSummary)
                Place(LayoutBand(*b, R.DataPipeline));
        FinishPage();
        return Pages;
    }

    // A whole report as one block (subreports): its bands in order, details once per row.
    TBlock LayoutAsBlock(TRptReport &sub)
    {
        TBlock out;
        auto append = [&](TBlock &&blk) {
            for (TRptItem &it : blk.Items) {
                it.Box.translate(0, out.Height);
                out.Items << it;
            }
            out.Height += blk.Height;
        };
        for (TRptBandType t : {btTitle, btHeader, btColumnHeader})
            for (const auto &b : sub.Bands)
                if (b->Type == t)
                    append(LayoutBand(*b, sub.DataPipeline));
        LayoutDetails(sub, sub.DataPipeline, append);
        for (TRptBandType t : {btSummary, btFooter})
            for (const auto &b : sub.Bands)
                if (b->Type == t)
                    append(LayoutBand(*b, sub.DataPipeline));
        return out;
    }

private:
    TRptReport &R;
    QList<TRptPage> Pages;
    double Y = 0;
    bool PageHasBody = false;

    double FooterHeight() const
    {
        double h = 0;
        for (const auto &b : R.Bands)
            if (b->Type == btFooter && b->Visible)
                h += b->Height;
        return h;
    }
    double PageBottom() const { return R.PaperHeight - R.MarginBottom - FooterHeight(); }

    template <typename Sink>
    void LayoutDetails(TRptReport &rep, TRptPipeline *pipe, Sink &&sink)
    {
        std::vector<TRptBand *> details;
        for (const auto &b : rep.Bands)
            if (b->Type == btDetail)
                details.push_back(b.get());
        if (!pipe) {
            for (TRptBand *b : details)
                sink(LayoutBand(*b, nullptr));
            return;
        }
        pipe->First();
        int guard = 0;
        while (!pipe->Eof() && guard++ < 1000000) {
            for (TRptBand *b : details)
                sink(LayoutBand(*b, pipe));
            pipe->Next();
        }
    }

    void NewPage(bool first)
    {
        Pages.append(TRptPage{});
        Y = R.MarginTop;
        PageHasBody = false;
        // The title opens the report; the page header and column header open every page.
        for (TRptBandType t : {btTitle, btHeader, btColumnHeader}) {
            if (t == btTitle && !first)
                continue;
            for (const auto &b : R.Bands)
                if (b->Type == t)
                    Put(LayoutBand(*b, R.DataPipeline));
        }
    }

    void FinishPage()
    {
        double y = PageBottom();
        for (const auto &b : R.Bands)
            if (b->Type == btFooter) {
                TBlock blk = LayoutBand(*b, R.DataPipeline);
                AddItems(blk, y);
                y += blk.Height;
            }
    }

    void AddItems(TBlock &blk, double y)
    {
        for (TRptItem &it : blk.Items) {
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
        if (PageHasBody && Y + blk.Height > PageBottom() + 1e-6) {
            FinishPage();
            NewPage(false);
        }
        Put(std::move(blk));
        PageHasBody = true;
    }

public:
    TBlock LayoutBand(TRptBand &band, TRptPipeline *pipe);
};

namespace {

QString ElementText(const TRptElement &e, TRptPipeline *reportPipe)
{
    if (e.Kind == ekDBText) {
        TRptPipeline *p = e.DataPipeline ? e.DataPipeline : reportPipe;
        if (!p || p->Eof() || e.DataField.isEmpty())
            return QString();
        bool found = false;
        return p->FieldText(e.DataField, found);
    }
    return e.Text;
}

TRptItem GraphicItem(TRptItem::Kind type, const TRptElement &e)
{
    TRptItem it;
    it.Type = type;
    it.ElementName = e.Name;
    it.LineWeight = e.LineWeight;
    it.Box = QRectF(0, 0, e.Width, e.Height);
    return it;
}

} // namespace

TBlock TRptLayout::LayoutBand(TRptBand &band, TRptPipeline *pipe)
{
    TBlock blk;
    if (band.OnBeforePrint)
        band.OnBeforePrint(band);
    if (!band.Visible)
        return blk;
    for (const auto &e : band.Elements)
        if (e->OnBeforePrint)
            e->OnBeforePrint(*e);

    struct TPlaced
    {
        TRptElement *E;
        QList<TRptItem> Items; // relative to the element's own top
        double Left, Height, Growth = 0, Shift = 0;
    };
    std::vector<TPlaced> placed;
    for (const auto &eptr : band.Elements) {
        TRptElement &e = *eptr;
        if (!e.Visible)
            continue;
        TPlaced p{&e, {}, e.Left, e.Height};
        switch (e.Kind) {
        case ekLabel:
        case ekDBText:
        case ekSystemVar:
        case ekMemo: {
            const QString text = e.Kind == ekSystemVar ? QStringLiteral("0") : ElementText(e, pipe);
            TRptItem it;
            it.Type = TRptItem::Text;
            it.ElementName = e.Name;
            it.Source = &e;
            it.Font = e.Font;
            it.Alignment = e.Alignment;
            it.LastLineJustified = e.LastLineJustified;
            double width = e.Width;
            double left = e.Left;
            if (e.Kind == ekMemo || e.WordWrap) {
                it.Lines = RptBreakLines(e.Font, text, e.Width, e.WrapAnywhere, &it.ParagraphEnds);
                if (e.Stretch)
                    p.Height = std::max(e.Height, it.Lines.size() * RptLineHeight(e.Font));
            } else {
                it.Lines = QStringList{text};
                it.ParagraphEnds = QList<bool>{true};
                if (e.AutoSize) {
                    width = RptTextWidth(e.Font, text);
                    if (e.Alignment == raRight)
                        left = e.Left + e.Width - width;
                    else if (e.Alignment == raCenter)
                        left = e.Left + (e.Width - width) / 2;
                }
            }
            p.Left = left;
            it.Box = QRectF(0, 0, width, p.Height);
            p.Items << it;
            if (e.BorderTop) {
                TRptItem ln;
                ln.Type = TRptItem::Line;
                ln.ElementName = e.Name;
                ln.Box = QRectF(0, 0, width, 0);
                ln.LineWeight = e.LineWeight;
                p.Items << ln;
            }
            break;
        }
        case ekImage:
            if (!e.Picture.isNull()) {
                TRptItem it = GraphicItem(TRptItem::Picture, e);
                it.Image = e.Picture;
                p.Items << it;
            }
            break;
        case ekLine: {
            TRptItem it = GraphicItem(TRptItem::Line, e);
            it.LineStyle = e.LineStyle;
            switch (e.LinePosition) {
            case lpTop: it.Box = QRectF(0, 0, e.Width, 0); break;
            case lpBottom: it.Box = QRectF(0, e.Height, e.Width, 0); break;
            case lpLeft: it.Box = QRectF(0, 0, 0, e.Height); break;
            case lpRight: it.Box = QRectF(e.Width, 0, 0, e.Height); break;
            }
            p.Items << it;
            if (e.LineStyle == lsDouble) {
                // The second line of a double rule lies half a millimetre inside the box.
                const bool horizontal = it.Box.height() == 0;
                const double towards = (e.LinePosition == lpTop || e.LinePosition == lpLeft) ? 0.5 : -0.5;
                it.Box.translate(horizontal ? 0 : towards, horizontal ? towards : 0);
                p.Items << it;
            }
            break;
        }
        case ekShape:
            p.Items << GraphicItem(TRptItem::Rect, e);
            break;
        case ekSubReport:
            if (e.SubReport) {
                TRptLayout sub(*e.SubReport);
                TBlock sb = sub.LayoutAsBlock(*e.SubReport);
                p.Items = sb.Items;
                p.Height = sb.Height;
            }
            break;
        }
        p.Growth = p.Height - e.Height;
        placed.push_back(std::move(p));
    }

    // Elements that follow another element's growth move down by it.
    for (TPlaced &p : placed) {
        if (p.E->ShiftRelativeTo.isEmpty())
            continue;
        for (const TPlaced &q : placed)
            if (q.E->Name == p.E->ShiftRelativeTo && q.E != p.E)
                p.Shift = std::max(0.0, q.Growth + q.Shift);
    }
    double growth = 0;
    if (band.Grows)
        for (const TPlaced &p : placed)
            if (!p.E->AnchorBottom)
                growth = std::max(growth, p.Growth + p.Shift);
    blk.Height = band.Height + growth;
    const double resized = band.DesignHeight >= 0 ? band.Height - band.DesignHeight : 0;
    for (TPlaced &p : placed) {
        const double top = p.E->Top + p.Shift + (p.E->AnchorBottom ? growth + resized : 0);
        for (TRptItem &it : p.Items) {
            it.Box.translate(p.Left, top);
            blk.Items << it;
        }
    }
    return blk;
}

QList<TRptPage> TRptReport::Prepare()
{
    TRptLayout layout(*this);
    QList<TRptPage> pages = layout.Run();
    // Page numbers are known only once every page is laid out.
    const int total = int(pages.size());
    for (int pg = 0; pg < total; ++pg)
        for (TRptItem &it : pages[pg].Items) {
            const TRptElement *e = it.Type == TRptItem::Text ? it.Source : nullptr;
            if (!e || e->Kind != ekSystemVar)
                continue;
            if (e->SystemVar == svPageNumber)
                it.Lines = QStringList{QString::number(pg + 1)};
            else if (e->SystemVar == svPageNofM)
                it.Lines = QStringList{QStringLiteral("Página %1 de %2").arg(pg + 1).arg(total)};
            else
                it.Lines = QStringList{QDateTime::currentDateTime().toString(QStringLiteral("dd/MM/yyyy hh:mm"))};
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
    const QFont font = MakeFont(it.Font);
    p.setFont(font);
    const QFontMetricsF fm(font);
    const double lineH = fm.ascent() + fm.descent();
    const double left = it.Box.left() * kUnitsPerMm;
    const double width = it.Box.width() * kUnitsPerMm;
    double y = it.Box.top() * kUnitsPerMm;
    for (int i = 0; i < it.Lines.size(); ++i, y += lineH) {
        const QString &line = it.Lines[i];
        if (line.isEmpty())
            continue;
        const double baseline = y + fm.ascent();
        const bool lastOfParagraph = i >= it.ParagraphEnds.size() || it.ParagraphEnds[i];
        if (it.Alignment == raJustify && (!lastOfParagraph || it.LastLineJustified) && line.contains(QLatin1Char(' '))) {
            const QStringList words = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
            double used = 0;
            for (const QString &w : words)
                used += fm.horizontalAdvance(w);
            const double gap = words.size() > 1 ? (width - used) / (words.size() - 1) : 0;
            double x = left;
            for (const QString &w : words) {
                p.drawText(QPointF(x, baseline), w);
                x += fm.horizontalAdvance(w) + gap;
            }
            continue;
        }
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
    pen.setWidthF(it.LineWeight * 25.4 / 72.0 * kUnitsPerMm);
    pen.setCapStyle(Qt::FlatCap);
    if (it.LineStyle == lsDotted)
        pen.setStyle(Qt::DotLine);
    p.setPen(pen);
    const QRectF b(it.Box.left() * kUnitsPerMm, it.Box.top() * kUnitsPerMm, it.Box.width() * kUnitsPerMm,
                   it.Box.height() * kUnitsPerMm);
    p.drawLine(QLineF(b.topLeft(), b.bottomRight()));
}

void SetupPaper(QPagedPaintDevice &dev, const TRptReport &r)
{
    dev.setPageSize(QPageSize(QSizeF(r.PaperWidth, r.PaperHeight), QPageSize::Millimeter, QStringLiteral("Custom"),
                              QPageSize::ExactMatch));
    dev.setPageOrientation(r.PaperWidth > r.PaperHeight ? QPageLayout::Landscape : QPageLayout::Portrait);
    dev.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
}

} // namespace

void TRptReport::Paint(QPainter &painter, QPagedPaintDevice &device, const QList<TRptPage> &pages) const
{
    // Device pixels per hundredth of a millimetre; the painter's origin is the paper's corner.
    const double scale = device.logicalDpiX() / 25.4 / kUnitsPerMm;
    const double scaleY = device.logicalDpiY() / 25.4 / kUnitsPerMm;
    for (int i = 0; i < pages.size(); ++i) {
        if (i > 0)
            device.newPage();
        painter.save();
        painter.scale(scale, scaleY);
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        for (const TRptItem &it : pages[i].Items) {
            switch (it.Type) {
            case TRptItem::Text:
                painter.setPen(Qt::black);
                DrawTextItem(painter, it);
                break;
            case TRptItem::Picture: {
                const QRectF b(it.Box.left() * kUnitsPerMm, it.Box.top() * kUnitsPerMm,
                               it.Box.width() * kUnitsPerMm, it.Box.height() * kUnitsPerMm);
                painter.drawImage(b, it.Image);
                break;
            }
            case TRptItem::Line:
                DrawLineItem(painter, it);
                break;
            case TRptItem::Rect: {
                QPen pen(Qt::black);
                pen.setWidthF(it.LineWeight * 25.4 / 72.0 * kUnitsPerMm);
                painter.setPen(pen);
                painter.setBrush(Qt::NoBrush);
                painter.drawRect(QRectF(it.Box.left() * kUnitsPerMm, it.Box.top() * kUnitsPerMm,
                                        it.Box.width() * kUnitsPerMm, it.Box.height() * kUnitsPerMm));
                break;
            }
            }
        }
        painter.restore();
    }
}

namespace {

void PrintOn(TRptReport &r, QPagedPaintDevice &dev)
{
    const QList<TRptPage> pages = r.Prepare();
    QPainter painter;
    if (!painter.begin(&dev))
        throw Exception(QStringLiteral("Não foi possível iniciar a impressão de \"%1\"").arg(r.DocumentName));
    r.Paint(painter, dev, pages);
    painter.end();
}

void SetupPrinter(QPrinter &printer, const TRptReport &r)
{
    printer.setFullPage(true);
    printer.setDocName(r.DocumentName);
    printer.setCreator(QStringLiteral("Velnori Printer"));
    SetupPaper(printer, r);
}

} // namespace

void TRptReport::PrintToPrinter(const QString &printerName)
{
    const QPrinterInfo info = printerName.isEmpty() ? QPrinterInfo::defaultPrinter() : QPrinterInfo::printerInfo(printerName);
    if (info.isNull()) {
        if (printerName.isEmpty())
            throw Exception(QStringLiteral("There is no default printer currently selected"));
        throw Exception(QStringLiteral("Impressora \"%1\" não encontrada").arg(printerName));
    }
    QPrinter printer(info, QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::NativeFormat);
    SetupPrinter(printer, *this);
    PrintOn(*this, printer);
}

void TRptReport::Preview()
{
    QPrinter printer(QPrinter::HighResolution);
    if (!PrinterName.isEmpty())
        printer.setPrinterName(PrinterName);
    SetupPrinter(printer, *this);
    QPrintPreviewDialog dlg(&printer);
    dlg.setWindowTitle(DocumentName);
    QObject::connect(&dlg, &QPrintPreviewDialog::paintRequested, &dlg, [this](QPrinter *pr) {
        SetupPaper(*pr, *this);
        const QList<TRptPage> pages = Prepare();
        QPainter painter(pr);
        Paint(painter, *pr, pages);
    });
    dlg.setWindowState(dlg.windowState() | Qt::WindowMaximized);
    if (QPrintPreviewWidget *w = dlg.findChild<QPrintPreviewWidget *>())
        w->fitToWidth();
    dlg.exec();
}

namespace {

void WritePdf(TRptReport &r, QPdfWriter &pdf)
{
    pdf.setResolution(1200);
    pdf.setTitle(r.DocumentName);
    pdf.setCreator(QStringLiteral("Velnori Printer"));
    SetupPaper(pdf, r);
    PrintOn(r, pdf);
}

} // namespace

void TRptReport::PrintToPdf(const QString &fileName)
{
    QPdfWriter pdf(fileName);
    WritePdf(*this, pdf);
}

void TRptReport::PrintToPdf(QIODevice *device)
{
    if (!device)
        throw Exception(QStringLiteral("Erro ao gerar PDF. Arquivo não informado"));
    QPdfWriter pdf(device);
    WritePdf(*this, pdf);
}
