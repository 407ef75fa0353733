/*
 * Implements the library's line edits and their helpers. Regional conversions cover currency in
 * ten-thousandths, floats, integers and TDateTime day counts; a placer puts a control beside a
 * rectangle; link controls follow an edit. TQzEdit keeps its text to its data type, draws a
 * formatted text while unfocused, validates on request or on leaving, and moves its label and
 * linked controls on every move or resize. TQzComboEdit adds a flat button at the right whose
 * click or shortcut calls OnButtonClick, with a text margin keeping typing clear of it.
 */
#include "qz/QzStdCtrls.h"

#include "platform/PdvException.h"
#include "qz/QzDateTime.h"
#include "qz/QzFmt.h"
#include "resources/resources.h"

#include <QApplication>
#include <QDate>
#include <QBitmap>
#include <QImage>
#include <QKeyEvent>
#include <QLocale>
#include <QMessageBox>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTime>
#include <QTimer>
#include <QToolButton>
#include <cmath>

// ---------------------------------------------------------------- regional texts

namespace {

// Day zero of TDateTime; DateOf returns it directly for a zero value.
const QDate kEpoch(1899, 12, 30);

QLocale PlainLocale()
{
    QLocale l;
    // Without group separators a number comes out as one run of digits, such as 1234,5 rather than
    // 1.234,5.
    l.setNumberOptions(QLocale::OmitGroupSeparator);
    return l;
}

QString FloatText(double v)
{
    // Fifteen significant digits, so 0.1 shows as 0.1 and not with a long binary tail.
    return PlainLocale().toString(v, 'g', 15);
}

// Four decimals at most, trailing zeros dropped: 12345000 ten-thousandths is "1234,5" on a Brazilian machine.
QString CurrencyText(int64_t v)
{
    // Zeros, and then a bare decimal point, are chopped only when a decimal point is present. So
    // 10000 ticks goes from 1,0000 to 1, while 100000 goes from 10,0000 to 10 and keeps the zero
    // of ten.
    QString t = PlainLocale().toString(double(v) / 10000.0, 'f', 4);
    const QString dp = QLocale().decimalPoint();
    if (t.contains(dp)) {
        while (t.endsWith(QLatin1Char('0')))
            t.chop(1);
        if (t.endsWith(dp))
            t.chop(dp.size());
    }
    return t;
}

double ReadFloat(const QString &text)
{
    bool ok = false;
    QString t = text.trimmed();
    // A leading plus is dropped before QLocale parses, and infinities and NaN are refused like any
    // other text that does not parse.
    if (t.startsWith(QLatin1Char('+')))
        t.remove(0, 1);
    const double v = QLocale().toDouble(t, &ok);
    if (!ok || !std::isfinite(v))
        throw EConvertError(QStringLiteral("'%1' is not a valid floating point value").arg(text));
    return v;
}

int64_t ReadCurrency(const QString &text)
{
    const double v = ReadFloat(text) * 10000.0;
    // Refused when the ten-thousandths would not fit in int64: 9.2e18 is just under 2^63.
    if (std::fabs(v) >= 9.2e18)
        throw EConvertError(QStringLiteral("'%1' is not a valid floating point value").arg(text));
    // Rounded to the nearest tick, so 1,23456 becomes 12346.
    return std::llround(v);
}

int64_t ReadInteger(const QString &text)
{
    bool ok = false;
    QString t = text.trimmed();
    if (t.startsWith(QLatin1Char('+')))
        t.remove(0, 1);
    const qlonglong v = QLocale().toLongLong(t, &ok);
    if (!ok)
        throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(text));
    return v;
}

// The day of a day count; before the epoch the fraction still counts forward from the day's start. A count
// beyond any calendar gives no date rather than overflowing.
QDate DateOf(TDateTime v)
{
    return v == 0 ? kEpoch : PdvDateTime::ToQDate(v);
}

QTime TimeOf(TDateTime v)
{
    return PdvDateTime::ToQTime(v);
}

// The regional time with seconds: the short time format with ":ss" after the minutes.
QString LongTimeFormat()
{
    // Seconds are added only when the short format has minutes and no seconds. With h:mm and the
    // separator ':' this gives h:mm:ss.
    QString f = QLocale().timeFormat(QLocale::ShortFormat);
    const qsizetype m = f.indexOf(QStringLiteral("mm"));
    if (m >= 0 && !f.contains(QLatin1Char('s')))
        f.insert(m + 2, RegionalTimeSeparator() + QStringLiteral("ss"));
    return f;
}

QString ShortDateText(TDateTime v)
{
    return QLocale().toString(DateOf(v), QLocale::ShortFormat);
}

QString LongTimeText(TDateTime v)
{
    return QLocale().toString(TimeOf(v), LongTimeFormat());
}

QString ShortTimeText(TDateTime v)
{
    return QLocale().toString(TimeOf(v), QLocale::ShortFormat);
}

// The short date, and the time with seconds when there is one.
QString DateTimeText(TDateTime v)
{
    const QTime t = TimeOf(v);
    // A zero time of day counts as no time, so the date is shown alone.
    if (t.msecsSinceStartOfDay() == 0)
        return ShortDateText(v);
    return ShortDateText(v) + QLatin1Char(' ') + LongTimeText(v);
}

TDateTime ReadDateTime(const QString &text)
{
    const QString t = text.trimmed();
    // The first blank splits a date from a time: the part before it is the date, and the rest is a
    // time added to it.
    const qsizetype blank = t.indexOf(QLatin1Char(' '));
    try {
        if (blank < 0)
            return StrToDateEx(t);
        const TDateTime d = StrToDateEx(t.left(blank));
        return d + StrToTimeEx(t.mid(blank + 1).trimmed());
    } catch (const EConvertError &) {
        throw EConvertError(QStringLiteral("'%1' is not a valid date and time").arg(text));
    }
}

// A date-time pattern of the original platform: d dd ddd dddd, m mm mmm mmmm (minutes right after an hour),
// yy yyyy, h hh, n nn, s ss, z zzz, am/pm, "/" and ":" as the regional separators, quoted literals.
QString FormatDateTimePattern(const QString &pattern, TDateTime value)
{
    const QDate d = DateOf(value);
    const QTime t = TimeOf(value);
    const QLocale loc;
    // A single am/pm anywhere in the pattern switches every hour in it to the 12-hour clock.
    const bool twelveHour = pattern.contains(QStringLiteral("am/pm"), Qt::CaseInsensitive);
    QString out;
    bool lastWasHour = false;
    for (qsizetype i = 0; i < pattern.size();) {
        const QChar c = pattern.at(i);
        const QChar lc = c.toLower();
        qsizetype n = 1;
        // n counts a run of the same letter in any case, so dd, DD and Dd all count as two.
        while (i + n < pattern.size() && pattern.at(i + n).toLower() == lc)
            ++n;
        auto two = [](int v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            const qsizetype end = pattern.indexOf(c, i + 1);
            // Quoted text is copied without its quotes, and an unclosed quote takes the rest of
            // the pattern.
            out += pattern.mid(i + 1, (end < 0 ? pattern.size() : end) - i - 1);
            i = end < 0 ? pattern.size() : end + 1;
            continue;
        }
        if (pattern.mid(i, 5).compare(QStringLiteral("am/pm"), Qt::CaseInsensitive) == 0) {
            out += t.hour() < 12 ? QStringLiteral("am") : QStringLiteral("pm");
            i += 5;
            continue;
        }
        if (lc == QLatin1Char('d')) {
            out += n == 1 ? QString::number(d.day())
                   : n == 2 ? two(d.day())
                   : n == 3 ? loc.dayName(d.dayOfWeek(), QLocale::ShortFormat)
                            : loc.dayName(d.dayOfWeek(), QLocale::LongFormat);
            lastWasHour = false;
        } else if (lc == QLatin1Char('m') && lastWasHour && n <= 2) {
            out += n == 1 ? QString::number(t.minute()) : two(t.minute());
            lastWasHour = false;
        } else if (lc == QLatin1Char('m')) {
            out += n == 1 ? QString::number(d.month())
                   : n == 2 ? two(d.month())
                   : n == 3 ? loc.monthName(d.month(), QLocale::ShortFormat)
                            : loc.monthName(d.month(), QLocale::LongFormat);
        } else if (lc == QLatin1Char('y')) {
            out += n <= 2 ? two(d.year() % 100) : QStringLiteral("%1").arg(d.year(), 4, 10, QLatin1Char('0'));
        } else if (lc == QLatin1Char('h')) {
            int h = t.hour();
            if (twelveHour)
                h = h % 12 == 0 ? 12 : h % 12;
            out += n == 1 ? QString::number(h) : two(h);
            lastWasHour = true;
            // The hour sets lastWasHour and skips the reset at the loop's end, so the next m can
            // be read as minutes.
            i += n;
            continue;
        } else if (lc == QLatin1Char('n')) {
            out += n == 1 ? QString::number(t.minute()) : two(t.minute());
        } else if (lc == QLatin1Char('s')) {
            out += n == 1 ? QString::number(t.second()) : two(t.second());
        } else if (lc == QLatin1Char('z')) {
            out += n >= 3 ? QStringLiteral("%1").arg(t.msec(), 3, 10, QLatin1Char('0')) : QString::number(t.msec());
        } else if (c == QLatin1Char('/')) {
            out += QString(n, RegionalDateSeparator());
        } else if (c == QLatin1Char(':')) {
            out += QString(n, RegionalTimeSeparator());
        } else {
            out += pattern.mid(i, n);
        }
        // A ':' or blank after an hour keeps the hour's effect, so hh:mm and hh mm both give
        // minutes; any other character clears it.
        if (lc != QLatin1Char(':') && lc != QLatin1Char(' '))
            lastWasHour = lastWasHour && (lc == QLatin1Char('m'));
        i += n;
    }
    return out;
}

} // namespace

// ---------------------------------------------------------------- placement

QPoint QzPlaceNextTo(const QRect &edit, const QSize &control, TQzPosition position, int space)
{
    // Left and right positions put the control space pixels beside the edit, aligned by top,
    // centre or bottom. Top and bottom positions put it above or below, aligned by left, centre or
    // right. poLeftCenter, with an edit at (100, 50) 21 high, a 40 by 13 label and space 3, gives
    // (57, 54).
    const int L = edit.left(), T = edit.top(), W = edit.width(), H = edit.height();
    const int w = control.width(), h = control.height();
    switch (position) {
    case poLeftTop: return {L - space - w, T};
    case poLeftCenter: return {L - space - w, T + (H - h) / 2};
    case poLeftBottom: return {L - space - w, T + H - h};
    case poRightTop: return {L + W + space, T};
    case poRightCenter: return {L + W + space, T + (H - h) / 2};
    case poRightBottom: return {L + W + space, T + H - h};
    case poTopLeft: return {L, T - space - h};
    case poTopCenter: return {L + (W - w) / 2, T - space - h};
    case poTopRight: return {L + W - w, T - space - h};
    case poBottomLeft: return {L, T + H + space};
    case poBottomCenter: return {L + (W - w) / 2, T + H + space};
    case poBottomRight: return {L + W - w, T + H + space};
    }
    // A value outside the enum places the control at the edit's own top-left.
    return {L, T};
}

void TQzLinkControl::setControl(QWidget *control)
{
    // Every setter re-lays all of the owner's controls at once, so a change shows without waiting
    // for the edit to move.
    m_control = control;
    m_owner.AdjustControls();
}

void TQzLinkControl::setAutoSize(bool value)
{
    m_autoSize = value;
    m_owner.AdjustControls();
}

void TQzLinkControl::setPosition(TQzPosition value)
{
    m_position = value;
    m_owner.AdjustControls();
}

void TQzLinkControl::setSpace(int value)
{
    m_space = value;
    m_owner.AdjustControls();
}

TQzLinkControl &TQzLinkControls::Add()
{
    // Items are held by unique_ptr, so a reference returned by Add stays valid when the vector
    // grows.
    m_items.push_back(std::unique_ptr<TQzLinkControl>(new TQzLinkControl(*this)));
    return *m_items.back();
}

TQzLinkControl &TQzLinkControls::Items(int index)
{
    if (index < 0 || index >= Count())
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(index));
    return *m_items[size_t(index)];
}

void TQzLinkControls::AdjustControls()
{
    // The controls are moved in the coordinates of the master's parent, where its geometry lies.
    const QRect edit = m_master.geometry();
    for (auto &item : m_items) {
        QWidget *c = item->Control();
        if (!c)
            continue;
        if (qobject_cast<QLabel *>(c))
            c->adjustSize(); // a control that sizes itself to its content does so first
        // AutoSize stretches a control above or below to the edit's width, and a control beside it
        // to the edit's height.
        if (item->AutoSize()) {
            switch (item->Position()) {
            case poTopLeft: case poTopCenter: case poTopRight:
            case poBottomLeft: case poBottomCenter: case poBottomRight:
                c->resize(edit.width(), c->height());
                break;
            default:
                c->resize(c->width(), edit.height());
            }
        }
        c->move(QzPlaceNextTo(edit, c->size(), item->Position(), item->Space()));
    }
}

// ---------------------------------------------------------------- TQzEdit

TQzEdit::TQzEdit(QWidget *parent) : QLineEdit(parent)
{
    // Base paints an enabled edit and Button a disabled or read-only one; both come from the
    // application palette when the edit is built.
    m_enabledColor = QApplication::palette().color(QPalette::Active, QPalette::Base);
    m_disabledColor = QApplication::palette().color(QPalette::Active, QPalette::Button);
    // The label starts without a parent. UpdateLabel gives it the edit's parent, and the
    // destructor deletes it through the QPointer.
    m_label = new QLabel;
    m_label->setBuddy(this);
    // Any change of text, typed or set, makes the next validation run again.
    connect(this, &QLineEdit::textChanged, this, [this] { m_validated = false; });
    RefreshColor();
    UpdateLabel();
}

TQzEdit::~TQzEdit()
{
    delete m_label.data();
}

void TQzEdit::setAlignment(Qt::Alignment value)
{
    m_alignment = value;
    update();
}

void TQzEdit::setDisabledColor(const QColor &value)
{
    m_disabledColor = value;
    RefreshColor();
}

void TQzEdit::setEnabledColor(const QColor &value)
{
    m_enabledColor = value;
    RefreshColor();
}

void TQzEdit::setDataType(TQzDataType value)
{
    m_dataType = value;
    // Numbers are right-aligned and everything else left-aligned; setting the type overrides any
    // alignment set before it.
    m_alignment = (value == dtCurrency || value == dtFloat || value == dtInteger) ? Qt::AlignRight : Qt::AlignLeft;
    update();
}

void TQzEdit::setDisplayFormat(const QString &value)
{
    m_displayFormat = value;
    update();
}

QString TQzEdit::LabelCaption() const
{
    return m_label ? m_label->text() : QString();
}

void TQzEdit::setLabelCaption(const QString &value)
{
    if (m_label)
        m_label->setText(value);
    PlaceLabel();
}

QFont TQzEdit::LabelFont() const
{
    return m_label ? m_label->font() : QFont();
}

void TQzEdit::setLabelFont(const QFont &value)
{
    if (m_label)
        m_label->setFont(value);
    PlaceLabel();
}

void TQzEdit::setLabelVisible(bool value)
{
    m_labelVisible = value;
    UpdateLabel();
}

void TQzEdit::setLabelPos(TQzPosition value)
{
    m_labelPos = value;
    PlaceLabel();
}

void TQzEdit::setLabelSpace(int value)
{
    // The space is kept between 0 and 255.
    m_labelSpace = qBound(0, value, 255);
    PlaceLabel();
}

void TQzEdit::setLabelWidth(int value)
{
    m_labelWidth = value;
    PlaceLabel();
}

void TQzEdit::setVisible(bool visible)
{
    QLineEdit::setVisible(visible);
    UpdateLabel();
}

Currency TQzEdit::AsCurrency() const
{
    // While IsNull holds, each As getter gives zero or an empty Currency instead of parsing.
    return IsNull() ? Currency() : Currency::FromTicks(ReadCurrency(text()));
}

void TQzEdit::setAsCurrency(Currency value)
{
    setText(CurrencyText(value.Ticks()));
}

TDateTime TQzEdit::AsDate() const
{
    return IsNull() ? 0 : StrToDateEx(text());
}

void TQzEdit::setAsDate(TDateTime value)
{
    setText(ShortDateText(value));
}

TDateTime TQzEdit::AsDateTime() const
{
    return IsNull() ? 0 : ReadDateTime(text());
}

void TQzEdit::setAsDateTime(TDateTime value)
{
    setText(DateTimeText(value));
}

double TQzEdit::AsFloat() const
{
    return IsNull() ? 0 : ReadFloat(text());
}

void TQzEdit::setAsFloat(double value)
{
    setText(FloatText(value));
}

int64_t TQzEdit::AsInteger() const
{
    return IsNull() ? 0 : ReadInteger(text());
}

void TQzEdit::setAsInteger(int64_t value)
{
    setText(QString::number(value));
}

TDateTime TQzEdit::AsTime() const
{
    return IsNull() ? 0 : StrToTimeEx(text());
}

void TQzEdit::setAsTime(TDateTime value)
{
    setText(LongTimeText(value));
}

TDateTime TQzEdit::AsShortTime() const
{
    // The time is parsed whole and then passed through ShortTimeOf.
    return IsNull() ? 0 : ShortTimeOf(AsTime());
}

void TQzEdit::setAsShortTime(TDateTime value)
{
    setText(ShortTimeText(value));
}

QString TQzEdit::DisplayText() const
{
    const QString t = text();
    // Empty text, and the text of a string edit, are shown exactly as they are.
    if (t.isEmpty() || m_dataType == dtString)
        return t;
    try {
        const bool fmt = !m_displayFormat.isEmpty();
        switch (m_dataType) {
        case dtCurrency: {
            const int64_t v = ReadCurrency(t);
            // With a DisplayFormat, currency goes to FormatFloatMask in whole units, so 12345000
            // ticks is 1234.5.
            return fmt ? FormatFloatMask(m_displayFormat, double(v) / 10000.0) : CurrencyText(v);
        }
        case dtFloat: {
            const double v = ReadFloat(t);
            return fmt ? FormatFloatMask(m_displayFormat, v) : FloatText(v);
        }
        case dtInteger: {
            const int64_t v = ReadInteger(t);
            return fmt ? FormatFloatMask(m_displayFormat, double(v)) : QString::number(v);
        }
        case dtDate: {
            const TDateTime v = StrToDateEx(t);
            return fmt ? FormatDateTimePattern(m_displayFormat, v) : ShortDateText(v);
        }
        case dtDateTime: {
            const TDateTime v = ReadDateTime(t);
            return fmt ? FormatDateTimePattern(m_displayFormat, v) : DateTimeText(v);
        }
        case dtTime: {
            const TDateTime v = StrToTimeEx(t);
            return fmt ? FormatDateTimePattern(m_displayFormat, v) : LongTimeText(v);
        }
        case dtShortTime: {
            const TDateTime v = StrToTimeEx(t);
            return fmt ? FormatDateTimePattern(m_displayFormat, v) : ShortTimeText(v);
        }
        case dtString: break;
        }
    } catch (const EConvertError &) {
        // A text that does not convert is shown as it is.
    }
    return t;
}

bool TQzEdit::IsValidChar(QChar c) const
{
    // Control characters always pass, so Backspace, Tab and control shortcuts still reach the base
    // class.
    if (c.unicode() < 32 || c.unicode() == 127)
        return true;
    if (m_dataType == dtString)
        return ValidChars.isEmpty() || ValidChars.contains(c);
    // A typed edit refuses anything past Latin-1. A string edit with an empty ValidChars allows
    // every character.
    if (c.unicode() > 255)
        return false;
    if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
        return true;
    const bool sign = c == QLatin1Char('+') || c == QLatin1Char('-');
    switch (m_dataType) {
    case dtCurrency:
    // The decimal point is the regional one. A sign is accepted at any position; only the parse
    // rejects a misplaced one.
    case dtFloat: return sign || QLocale().decimalPoint().contains(c);
    case dtInteger: return sign;
    case dtDate: return c == RegionalDateSeparator();
    case dtDateTime: return c == RegionalDateSeparator() || c == RegionalTimeSeparator();
    case dtTime:
    case dtShortTime: return c == RegionalTimeSeparator();
    case dtString: break;
    }
    return false;
}

void TQzEdit::Validate()
{
    DoValidate(false);
}

void TQzEdit::DoValidate(bool fromExit)
{
    // Validation already passed since the last change of text is not repeated.
    if (m_validated)
        return;
    try {
        QString t = text();
        if (TrimText)
            t = t.trimmed();
        // Only a shorter text is filled: a longer one is left whole rather than cut.
        if (StrZero > 0 && IsDigits(t) && t.size() < StrZero)
            t = ::StrZero(t, StrZero);
        // The trimmed and filled text is written back before the required check. That setText
        // clears m_validated through textChanged, which is why the flag is set only at the end.
        if (t != text())
            setText(t);
        if (Required && t.isEmpty()) {
            const QString caption = LabelCaption();
            if (caption.isEmpty())
                throw Exception(QStringLiteral("O campo não pode ficar em branco"));
            throw Exception(QStringLiteral("O campo '%1' não pode ficar em branco").arg(caption));
        }
        if (!t.isEmpty()) {
            // A value is rewritten in its normal form, so 1,50 in a currency edit becomes 1,5; a
            // text that does not convert raises from its parse.
            switch (m_dataType) {
            case dtCurrency: t = CurrencyText(ReadCurrency(t)); break;
            case dtDate: t = ShortDateText(StrToDateEx(t)); break;
            case dtDateTime: t = DateTimeText(ReadDateTime(t)); break;
            case dtFloat: t = FloatText(ReadFloat(t)); break;
            case dtInteger: t = QString::number(ReadInteger(t)); break;
            case dtTime: t = LongTimeText(StrToTimeEx(t)); break;
            case dtShortTime: t = ShortTimeText(StrToTimeEx(t)); break;
            case dtString: break;
            }
            if (t != text())
                setText(t);
        }
        // OnValidate runs after every check and may raise to reject the value; an Exception it
        // raises is handled like the checks' own.
        if (OnValidate)
            OnValidate(this);
        m_validated = true;
    } catch (const Exception &e) {
        // When called by Validate, the edit takes the focus, selects all under AutoSelect, and the
        // exception goes on to the caller.
        if (!fromExit) {
            if (isEnabled() && focusPolicy() != Qt::NoFocus)
                setFocus();
            if (AutoSelect)
                selectAll();
            throw;
        }
        // Leaving the edit: report once the focus change is over, then take the focus back.
        const QString message = e.Message();
        QPointer<TQzEdit> self(this);
        // The QPointer drops the report when the edit is deleted before the timer fires. self is
        // checked again after the message, since the box runs its own event loop.
        QTimer::singleShot(0, this, [self, message] {
            if (!self)
                return;
            if (self->OnValidateError)
                self->OnValidateError(message);
            else
                QMessageBox::critical(self->window(), QCoreApplication::applicationName(), message);
            if (self && self->isEnabled()) {
                self->setFocus();
                if (self->AutoSelect)
                    self->selectAll();
            }
        });
    }
}

void TQzEdit::Beep()
{
    QApplication::beep();
}

void TQzEdit::keyPressEvent(QKeyEvent *event)
{
    const QString typed = event->text();
    for (QChar c : typed) {
        // One character that is not valid rejects the whole key press with a beep.
        if (!IsValidChar(c)) {
            Beep();
            event->accept();
            return;
        }
    }
    QLineEdit::keyPressEvent(event);
}

void TQzEdit::focusInEvent(QFocusEvent *event)
{
    QLineEdit::focusInEvent(event);
    if (AutoSelect)
        selectAll();
    RefreshColor();
    update();
}

void TQzEdit::focusOutEvent(QFocusEvent *event)
{
    QLineEdit::focusOutEvent(event);
    // Switching to another window or opening a popup is not leaving the edit.
    if (ValidateOnExit && event->reason() != Qt::ActiveWindowFocusReason && event->reason() != Qt::PopupFocusReason)
        DoValidate(true);
    RefreshColor();
    update();
}

QRect TQzEdit::TextArea() const
{
    QStyleOptionFrame opt;
    initStyleOption(&opt);
    // This is the style's content rectangle less the text margins, so a combo edit's button area
    // is left out.
    return style()->subElementRect(QStyle::SE_LineEditContents, &opt, this).marginsRemoved(textMargins());
}

void TQzEdit::paintEvent(QPaintEvent *event)
{
    // With the focus, the base class paints the raw text and cursor. Without it, the style draws
    // the frame and DisplayText is drawn by hand.
    if (hasFocus()) {
        QLineEdit::paintEvent(event);
        return;
    }
    QPainter p(this);
    QStyleOptionFrame opt;
    initStyleOption(&opt);
    style()->drawPrimitive(QStyle::PE_PanelLineEdit, &opt, &p, this);
    QString shown = DisplayText();
    // Password modes still mask the formatted text, one mask character for each character shown.
    if (echoMode() == QLineEdit::Password || echoMode() == QLineEdit::PasswordEchoOnEdit)
        shown = QString(shown.size(), QChar(style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, &opt, this)));
    else if (echoMode() == QLineEdit::NoEcho)
        shown.clear();
    const QRect area = TextArea();
    const int w = fontMetrics().horizontalAdvance(shown);
    constexpr int margin = 2;
    int x = area.left() + margin;
    // Right alignment leaves a margin of 2 plus one pixel: in a 100-wide area starting at x 4,
    // text 30 wide starts at 71.
    if (m_alignment & Qt::AlignRight)
        x = area.left() + area.width() - w - margin - 1;
    else if (m_alignment & Qt::AlignHCenter)
        x = area.left() + (area.width() - w) / 2;
    p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::Text));
    p.setFont(font());
    p.setClipRect(area);
    // Clipped to the text area, so a text too wide for it is cut there instead of running over the
    // frame or the button.
    p.drawText(QRect(x, area.top(), w + 1, area.height()), Qt::AlignVCenter | Qt::AlignLeft, shown);
}

void TQzEdit::moveEvent(QMoveEvent *event)
{
    QLineEdit::moveEvent(event);
    PlaceLabel();
    // The label and linked controls follow the edit on every move and resize, since they are
    // placed in the parent's coordinates.
    m_linkControls.AdjustControls();
}

void TQzEdit::resizeEvent(QResizeEvent *event)
{
    QLineEdit::resizeEvent(event);
    PlaceLabel();
    m_linkControls.AdjustControls();
}

void TQzEdit::changeEvent(QEvent *event)
{
    QLineEdit::changeEvent(event);
    // Read-only also switches the background colour.
    if (event->type() == QEvent::EnabledChange || event->type() == QEvent::ReadOnlyChange)
        RefreshColor();
    else if (event->type() == QEvent::ParentChange)
        UpdateLabel();
}

void TQzEdit::RefreshColor()
{
    QPalette pal = palette();
    // A read-only edit gets the disabled background.
    pal.setColor(QPalette::Base, (!isEnabled() || isReadOnly()) ? m_disabledColor : m_enabledColor);
    setPalette(pal);
    update();
}

void TQzEdit::UpdateLabel()
{
    if (!m_label)
        return;
    QWidget *parent = parentWidget();
    // The label shares the edit's parent so it can sit outside the edit. With no parent, or with
    // LabelVisible off, it is hidden and taken off any parent.
    if (m_labelVisible && parent) {
        if (m_label->parentWidget() != parent)
            m_label->setParent(parent);
        // isHidden rather than isVisible, so the label of an edit on a form not yet shown still
        // follows the edit's own visibility.
        m_label->setVisible(!isHidden());
        PlaceLabel();
    } else {
        m_label->hide();
        if (m_label->parentWidget())
            m_label->setParent(nullptr);
    }
}

void TQzEdit::PlaceLabel()
{
    if (!m_label || !m_label->parentWidget())
        return;
    // A LabelWidth above zero fixes the width and keeps the hint's height; otherwise the label
    // fits its text.
    if (m_labelWidth > 0)
        m_label->resize(m_labelWidth, m_label->sizeHint().height());
    else
        m_label->adjustSize();
    m_label->move(QzPlaceNextTo(geometry(), m_label->size(), m_labelPos, m_labelSpace));
}

// ---------------------------------------------------------------- TQzComboEdit

TQzComboEdit::TQzComboEdit(QWidget *parent) : TQzEdit(parent)
{
    m_button = new QToolButton(this);
    m_button->setObjectName(QStringLiteral("Button"));
    m_button->setAutoRaise(true); // flat
    m_button->setFocusPolicy(Qt::NoFocus);
    m_button->setCursor(m_buttonCursor);
    VelnoriInitResources();
    m_buttonGlyph = QPixmap(QStringLiteral(":/QZ_BMP_ELLIPSIS"));
    connect(m_button, &QToolButton::clicked, this, [this] { ButtonClick(); });
    UpdateGlyph();
    PlaceButton();
}

void TQzComboEdit::setButtonCursor(Qt::CursorShape value)
{
    m_buttonCursor = value;
    m_button->setCursor(value);
}

void TQzComboEdit::setButtonGlyph(const QPixmap &value)
{
    m_buttonGlyph = value;
    UpdateGlyph();
}

QString TQzComboEdit::ButtonHint() const
{
    return m_button->toolTip();
}

void TQzComboEdit::setButtonHint(const QString &value)
{
    m_button->setToolTip(value);
}

void TQzComboEdit::setButtonNumGlyphs(int value)
{
    // The glyph strip holds one to four images side by side.
    m_numGlyphs = qBound(1, value, 4);
    UpdateGlyph();
}

void TQzComboEdit::setButtonVisible(bool value)
{
    m_buttonVisible = value;
    PlaceButton();
}

void TQzComboEdit::setButtonWidth(int value)
{
    m_buttonWidth = qMax(0, value);
    PlaceButton();
}

void TQzComboEdit::ButtonClick()
{
    // The click brings the focus to the edit first, then calls OnButtonClick, then selects all
    // under AutoSelect.
    if (isEnabled() && focusPolicy() != Qt::NoFocus)
        setFocus(Qt::OtherFocusReason);
    if (OnButtonClick)
        OnButtonClick();
    if (AutoSelect)
        selectAll();
}

void TQzComboEdit::keyPressEvent(QKeyEvent *event)
{
    // The shortcut works only while the button is shown and enabled, and it is compared with the
    // whole key combination, modifiers included.
    if (m_buttonVisible && m_button->isEnabled() && !ButtonShortCut.isEmpty() &&
        QKeySequence(event->keyCombination()) == ButtonShortCut) {
        event->accept();
        ButtonClick();
        return;
    }
    // CR and LF, whether from Enter or typed as control characters (Ctrl+M, Ctrl+J).
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->text() == QStringLiteral("\r") ||
        event->text() == QStringLiteral("\n")) {
        // Line ends are refused with a beep, so they never reach the base class.
        Beep();
        event->accept();
        return;
    }
    TQzEdit::keyPressEvent(event);
}

void TQzComboEdit::resizeEvent(QResizeEvent *event)
{
    TQzEdit::resizeEvent(event);
    PlaceButton();
}

void TQzComboEdit::PlaceButton()
{
    m_button->setVisible(m_buttonVisible);
    if (!m_buttonVisible) {
        // A hidden button gives its width back to the text.
        setTextMargins(0, 0, 0, 0);
        return;
    }
    QStyleOptionFrame opt;
    initStyleOption(&opt);
    // Inside the frame, the button is m_buttonWidth wide and as tall as the edit less both frame
    // widths, and a right text margin of that width keeps the text from under it. A 21-high edit
    // with a 2-pixel frame gets a 17-high button.
    const int frame = hasFrame() ? style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, this) : 0;
    const int h = height() - 2 * frame;
    m_button->setGeometry(width() - frame - m_buttonWidth, frame, m_buttonWidth, h);
    setTextMargins(0, 0, m_buttonWidth, 0);
}

void TQzComboEdit::UpdateGlyph()
{
    QIcon icon;
    if (!m_buttonGlyph.isNull()) {
        // As glyph bitmaps always were: the colour of the bottom-left pixel is transparent.
        QPixmap glyph = m_buttonGlyph;
        if (!glyph.hasAlphaChannel()) {
            const QImage image = glyph.toImage();
            glyph.setMask(glyph.createMaskFromColor(image.pixelColor(0, image.height() - 1)));
        }
        // The strip is cut into m_numGlyphs equal parts: the first is the normal image and the
        // second, when there is one, the disabled image. A 64-wide strip of 4 gives 16-wide
        // images.
        const int w = glyph.width() / m_numGlyphs;
        icon.addPixmap(glyph.copy(0, 0, w, glyph.height()), QIcon::Normal);
        if (m_numGlyphs >= 2)
            icon.addPixmap(glyph.copy(w, 0, w, glyph.height()), QIcon::Disabled);
        m_button->setIconSize(QSize(w, glyph.height()));
    }
    // A null glyph leaves the button with an empty icon.
    m_button->setIcon(icon);
}
