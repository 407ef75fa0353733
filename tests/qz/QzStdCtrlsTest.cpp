/*
 * Exercises the edit controls through real key, focus and mouse events. Counting swaps the beep
 * for a counter, and Form supplies a shown, active window so focus changes are real. Type sends
 * any character, ASCII or not, as a key press carrying its text. The tests cover the key filter
 * for each data type, what Validate normalises and the messages it throws, required fields and the
 * validation callbacks, the display text shown off focus, the typed accessors, alignment and
 * colours, the placement table with captions and linked controls, and the combo edit's button.
 */
#include "platform/PdvException.h"
#include "qz/QzDateTime.h"
#include "qz/QzStdCtrls.h"
#include "support/ScopedLocale.h"

#include <QApplication>
#include <QDate>
#include <QKeyEvent>
#include <QTest>
#include <QToolButton>
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>

namespace {

// The controls with their beep counted.
template <class Base>
class Counting : public Base
{
public:
    using Base::Base;
    // Counts each Beep the control makes when it refuses a key, so a test can check how many
    // characters were rejected.
    int beeps = 0;

protected:
    // Replaces the sound, so the tests stay silent and the refusals can be counted.
    void Beep() override { ++beeps; }
};
using Edit = Counting<TQzEdit>;
using ComboEdit = Counting<TQzComboEdit>;

// A shown, active window holding an edit under test and a second edit to move the focus to.
struct Form {
    // Declared before the edits because members initialise in declaration order, so window already
    // exists when edit and other are parented to it. Deleting it deletes both children.
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    Edit *edit = new Edit(window.get());
    TQzEdit *other = new TQzEdit(window.get());

    Form()
    {
        window->resize(400, 200);
        edit->setGeometry(100, 60, 120, 24);
        other->setGeometry(100, 120, 120, 24);
        // Shown and activated so that setFocus really moves the focus and the edit receives
        // focus-out events. The wait fails the test when the window never becomes active.
        window->show();
        window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
        edit->setFocus();
        // Delivers the pending focus events before the test goes on.
        QApplication::processEvents();
    }
    // Moves the focus to the other edit (validation on exit runs).
    void Leave()
    {
        // TabFocusReason makes the move look like tabbing out of the edit.
        other->setFocus(Qt::TabFocusReason);
        QApplication::processEvents();
    }
};

// Types each character as a key press carrying it as text (QTest's key clicks take ASCII only).
void Type(QWidget *w, const QString &text)
{
    for (QChar c : text) {
        // Qt key codes for ASCII letters are the upper-case character codes, so 'a' is sent as
        // Key_A with the text "a". Other characters are sent with key 0 and only their text.
        QKeyEvent press(QEvent::KeyPress, c.unicode() < 128 ? QChar(c).toUpper().unicode() : 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &press);
        QKeyEvent release(QEvent::KeyRelease, c.unicode() < 128 ? QChar(c).toUpper().unicode() : 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &release);
    }
}

} // namespace

TEST(QzEdit, KeyFilterByDataType)
{
    // One row per typing: the locale in force, the data type, ValidChars (empty for none), the
    // characters typed, the text that must remain and the number of refused characters.
    struct Case {
        const char *locale;
        TQzDataType type;
        QString validChars;
        QString typed;
        QString text;
        int beeps;
    } cases[] = {
        {"pt_BR", dtInteger, "", "a,-12", "-12", 2},
        {"pt_BR", dtInteger, "", "+7.", "+7", 1},
        {"pt_BR", dtCurrency, "", "12,5.", "12,5", 1},
        {"en_US", dtFloat, "", "12,5.", "125.", 1},
        {"pt_BR", dtDate, "", "05/12-2026", "05/122026", 1},
        {"de_DE", dtDate, "", "05/12.2026", "0512.2026", 1},
        {"pt_BR", dtTime, "", "07:30h", "07:30", 1},
        {"pt_BR", dtDateTime, "", "5/12 7:30", "5/127:30", 1},
        {"pt_BR", dtString, "ABC", "AxBCd", "ABC", 2},
        {"pt_BR", dtString, "", QString::fromUtf16(u"ação €"), QString::fromUtf16(u"ação €"), 0},
        {"pt_BR", dtInteger, "", QString::fromUtf16(u"1٢3"), "13", 1}, // characters above 255 never pass
    };
    // In pt_BR the comma is the decimal separator, so the dot in "12,5." is refused. en_US refuses
    // the comma instead, and de_DE takes '.' in a date and refuses '/'. In "a,-12" for an integer
    // both 'a' and ',' are refused, which gives 2 beeps.
    for (const auto &c : cases) {
        ScopedLocale locale(c.locale);
        // Each case gets a fresh edit, so neither beeps nor text carry over between cases.
        Edit edit;
        edit.setDataType(c.type);
        edit.ValidChars = c.validChars;
        Type(&edit, c.typed);
        EXPECT_EQ(edit.text(), c.text) << c.locale << " " << c.typed.toStdString();
        EXPECT_EQ(edit.beeps, c.beeps) << c.locale << " " << c.typed.toStdString();
    }
    // Control keys always pass: backspace and delete edit the text.
    Edit edit;
    edit.ValidChars = "ABC";
    Type(&edit, "ABC");
    // Backspace removes the C, Home moves to the start and Delete removes the A. This leaves "B"
    // with no beep, although ValidChars holds no control characters.
    QTest::keyClick(&edit, Qt::Key_Backspace);
    QTest::keyClick(&edit, Qt::Key_Home);
    QTest::keyClick(&edit, Qt::Key_Delete);
    EXPECT_EQ(edit.text(), "B");
    EXPECT_EQ(edit.beeps, 0);
}

TEST(QzEdit, ValidateNormalisesByKind)
{
    ScopedLocale locale("pt_BR");
    const int year = QDate::currentDate().year();
    // Each row gives the data type, the StrZero width, the text set and the text Validate must
    // leave.
    struct Case {
        TQzDataType type;
        int strZero;
        QString text;
        QString normal;
    } cases[] = {
        {dtString, 5, "42", "00042"},
        {dtString, 5, "4a2", "4a2"},
        {dtString, 5, "  42 ", "00042"},
        {dtString, 3, "12345", "12345"}, // a longer text is kept whole, never cut
        {dtString, 0, "  x  ", "x"},
        {dtInteger, 0, "+0012", "12"},
        {dtInteger, 0, "-12", "-12"},
        {dtFloat, 0, "1234,50", "1234,5"},
        {dtCurrency, 0, "1.234,5", "1234,5"},
        {dtCurrency, 0, "0,123456", "0,1235"},
        {dtDate, 0, "0512", QStringLiteral("05/12/%1").arg(year)},
        {dtDate, 0, "5/1/2020", "05/01/2020"},
        {dtTime, 0, "0730", "07:30:00"},
        {dtShortTime, 0, "7:30:15", "07:30"},
        {dtDateTime, 0, "05122026 0730", "05/12/2026 07:30:00"},
        {dtDateTime, 0, "05122026", "05/12/2026"},
    };
    // With StrZero 5, "  42 " is trimmed to "42" and padded to "00042", while "4a2" is left alone.
    // A currency is rounded to four decimals, so 0,123456 becomes 0,1235. A date given as day and
    // month only takes the current year.
    for (const auto &c : cases) {
        TQzEdit edit;
        edit.setDataType(c.type);
        edit.StrZero = c.strZero;
        edit.setText(c.text);
        ASSERT_NO_THROW(edit.Validate()) << c.text.toStdString();
        EXPECT_EQ(edit.text(), c.normal) << c.text.toStdString();
        EXPECT_TRUE(edit.Validated());
        // The added space would trim away, yet the text change alone resets the flag.
        edit.setText(edit.text() + " ");
        EXPECT_FALSE(edit.Validated()) << "any change clears it";
    }
    // Texts that do not convert make Validate throw EConvertError, with a message that quotes the
    // text. The edit stays unvalidated.
    struct Bad {
        TQzDataType type;
        QString text;
        QString message;
    } bad[] = {
        {dtInteger, "1-2", "'1-2' is not a valid integer value"},
        {dtFloat, "1,2,3", "'1,2,3' is not a valid floating point value"},
        {dtDate, "3113", "'3113' is not a valid date"},
        {dtTime, "123", "'123' is not a valid time"},
    };
    for (const auto &b : bad) {
        TQzEdit edit;
        edit.setDataType(b.type);
        edit.setText(b.text);
        try {
            edit.Validate();
            ADD_FAILURE() << "accepted " << b.text.toStdString();
        } catch (const EConvertError &e) {
            EXPECT_EQ(e.Message(), b.message);
        }
        EXPECT_FALSE(edit.Validated());
    }
}

TEST(QzEdit, RequiredFieldMessagesAndOnValidate)
{
    TQzEdit edit;
    edit.Required = true;
    // Text made only of spaces counts as blank for a required field.
    edit.setText("   ");
    try {
        edit.Validate();
        FAIL();
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QString::fromUtf8("O campo não pode ficar em branco"));
    }
    // Once a caption is set, the message names the field.
    edit.setLabelCaption("Margem esquerda");
    try {
        edit.Validate();
        FAIL();
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QString::fromUtf8("O campo 'Margem esquerda' não pode ficar em branco"));
    }
    int calls = 0;
    // OnValidate receives the edit itself and runs once for each validation that succeeds.
    edit.OnValidate = [&](TQzEdit *sender) {
        EXPECT_EQ(sender, &edit);
        ++calls;
    };
    edit.setText("x");
    edit.Validate();
    edit.Validate(); // already validated: nothing runs again
    EXPECT_EQ(calls, 1);
}

TEST(QzEdit, LeavingValidatesAndAFailureTakesTheFocusBack)
{
    ScopedLocale locale("pt_BR");
    // The form gives real focus changes, so leaving the edit runs the validation on exit.
    Form form;
    form.edit->StrZero = 5;
    form.edit->setText("42");
    form.Leave();
    // Leaving normalised "42" with StrZero 5 just as Validate does.
    EXPECT_EQ(form.edit->text(), "00042");
    EXPECT_TRUE(form.edit->Validated());

    form.edit->setFocus();
    form.edit->Required = true;
    form.edit->setLabelCaption("Margem esquerda");
    form.edit->clear();
    QStringList errors;
    // A failure on exit reaches OnValidateError with the same message Validate throws, and
    // afterwards the focus is back on the edit.
    form.edit->OnValidateError = [&](const QString &m) { errors << m; };
    form.Leave();
    // One more pass of the event loop before checking where the focus ended.
    QApplication::processEvents();
    EXPECT_EQ(errors, QStringList{QString::fromUtf8("O campo 'Margem esquerda' não pode ficar em branco")});
    EXPECT_TRUE(form.edit->hasFocus());

    // With ValidateOnExit off, leaving lets anything through.
    form.edit->ValidateOnExit = false;
    form.Leave();
    QApplication::processEvents();
    // The edit is still blank and required, yet no further error was reported.
    EXPECT_EQ(errors.size(), 1);
    EXPECT_TRUE(form.other->hasFocus());
}

TEST(QzEdit, DisplayTextWithoutFocus)
{
    // Read once so the expected date texts use the current year, as the edit does.
    const int year = QDate::currentDate().year();
    {
        ScopedLocale locale("pt_BR");
        Form form;
        form.edit->setDataType(dtCurrency);
        form.edit->setDisplayFormat("#,##0.00");
        // Off focus, the raw "1234,5" is shown through the display format with the locale's
        // separators: '.' for thousands and ',' for decimals in pt_BR.
        form.edit->setText("1234,5");
        form.Leave();
        EXPECT_EQ(form.edit->DisplayText(), "1.234,50");
        form.edit->setFocus();
        EXPECT_EQ(form.edit->text(), "1234,5"); // with the focus the raw text is edited

        form.edit->setDataType(dtDate);
        form.edit->setDisplayFormat("");
        // With no display format the date is shown in the locale's short form: the day and month
        // come from "0512" and the current year is added.
        form.edit->setText("0512");
        form.Leave();
        EXPECT_EQ(form.edit->DisplayText(), QStringLiteral("05/12/%1").arg(year));
        // In the display format, mmmm is the month name in the locale and nn is the minutes. A
        // date with no time shows 00:00.
        form.edit->setDisplayFormat("dd 'de' mmmm 'de' yyyy hh:nn");
        EXPECT_EQ(form.edit->DisplayText(), QStringLiteral("05 de dezembro de %1 00:00").arg(year));
        // Painting the display text off focus draws without trouble.
        EXPECT_FALSE(form.edit->grab().isNull());
    }
    {
        ScopedLocale locale("en_US");
        // This edit is never shown or focused, yet DisplayText already gives the formatted form.
        TQzEdit edit;
        edit.setDataType(dtDate);
        edit.setText("0512");
        // The year appears as its last two digits, zero padded.
        EXPECT_EQ(edit.DisplayText(), QStringLiteral("12/5/%1").arg(year % 100, 2, 10, QLatin1Char('0')));
        edit.setDataType(dtInteger);
        edit.setDisplayFormat("#,##0");
        edit.setText("1234567");
        // en_US groups thousands with commas.
        EXPECT_EQ(edit.DisplayText(), "1,234,567");
        edit.setText("abc"); // a text that does not convert is shown as it is
        EXPECT_EQ(edit.DisplayText(), "abc");
    }
}

TEST(QzEdit, TypedAccessors)
{
    ScopedLocale locale("pt_BR");
    TQzEdit edit;
    // An empty edit reads as zero for every type and reports itself as null.
    EXPECT_EQ(edit.AsInteger(), 0);
    EXPECT_EQ(edit.AsFloat(), 0);
    EXPECT_EQ(edit.AsCurrency(), Currency());
    EXPECT_EQ(edit.AsDate(), 0);
    EXPECT_EQ(edit.AsTime(), 0);
    EXPECT_TRUE(edit.IsNull());
    // 12345000 ticks come out as "1234,5", so one unit is ten thousand ticks and trailing zeros
    // are dropped.
    edit.setAsCurrency(Currency::FromTicks(12345000));
    EXPECT_EQ(edit.text(), "1234,5");
    EXPECT_EQ(edit.AsCurrency(), Currency::FromTicks(12345000));
    edit.setAsFloat(0.25);
    EXPECT_EQ(edit.text(), "0,25");
    edit.setAsInteger(-42);
    EXPECT_EQ(edit.AsInteger(), -42);
    edit.setAsDate(PdvDateTime::FromQDate(QDate(2027, 2, 3)));
    EXPECT_EQ(edit.text(), "03/02/2027");
    edit.setAsTime(StrToTimeEx("093005"));
    EXPECT_EQ(edit.text(), "09:30:05");
    // AsShortTime drops the seconds, so 09:30:05 reads as 09:30.
    EXPECT_DOUBLE_EQ(edit.AsShortTime(), StrToTimeEx("0930"));
    edit.setAsShortTime(StrToTimeEx("093005"));
    EXPECT_EQ(edit.text(), "09:30");
    edit.setAsDateTime(PdvDateTime::FromQDate(QDate(2027, 2, 3)) + StrToTimeEx("1015"));
    EXPECT_EQ(edit.text(), "03/02/2027 10:15:00");
    // Before the epoch the day is the whole part; beyond any calendar there is no date (no overflow).
    edit.setAsDateTime(-1.5);
    // The whole part -1 is the day before day 0, and the .5 fraction gives 12:00:00.
    EXPECT_EQ(edit.text(), "29/12/1899 12:00:00");
    edit.setAsDate(1e300);
    EXPECT_EQ(edit.text(), "");
    edit.setText("x");
    // A text that does not convert throws instead of reading as zero.
    EXPECT_THROW(edit.AsInteger(), EConvertError);
    EXPECT_THROW(edit.AsCurrency(), EConvertError);
}

TEST(QzEdit, DataTypeSetsAlignmentAndColoursFollowTheState)
{
    TQzEdit edit;
    // The numeric types align right and every other type aligns left.
    for (TQzDataType t : {dtCurrency, dtFloat, dtInteger})
        EXPECT_EQ((edit.setDataType(t), edit.Alignment()), Qt::AlignRight) << int(t);
    for (TQzDataType t : {dtDate, dtDateTime, dtString, dtTime, dtShortTime})
        EXPECT_EQ((edit.setDataType(t), edit.Alignment()), Qt::AlignLeft) << int(t);

    // The Base colour follows the state: EnabledColor while editable, DisabledColor while
    // read-only or disabled.
    edit.setEnabledColor(Qt::yellow);
    edit.setDisabledColor(Qt::gray);
    EXPECT_EQ(edit.palette().color(QPalette::Base), QColor(Qt::yellow));
    edit.setReadOnly(true);
    EXPECT_EQ(edit.palette().color(QPalette::Base), QColor(Qt::gray));
    edit.setReadOnly(false);
    edit.setEnabled(false);
    EXPECT_EQ(edit.palette().color(QPalette::Base), QColor(Qt::gray));
    edit.setEnabled(true);
    EXPECT_EQ(edit.palette().color(QPalette::Base), QColor(Qt::yellow));
}

TEST(QzEdit, PlacementTable)
{
    const QRect edit(100, 50, 80, 21); // L, T, W, H
    const QSize c(30, 14);             // w, h; (H - h) / 2 = 3, (W - w) / 2 = 25
    struct Case {
        TQzPosition pos;
        QPoint at;
    } cases[] = {
        {poLeftTop, {100 - 3 - 30, 50}},   {poLeftCenter, {67, 53}},     {poLeftBottom, {67, 57}},
        {poRightTop, {183, 50}},           {poRightCenter, {183, 53}},   {poRightBottom, {183, 57}},
        {poTopLeft, {100, 50 - 3 - 14}},   {poTopCenter, {125, 33}},     {poTopRight, {150, 33}},
        {poBottomLeft, {100, 74}},         {poBottomCenter, {125, 74}},  {poBottomRight, {150, 74}},
    };
    // With a gap of 3: left x = 100 - 3 - 30 = 67 and right x = 100 + 80 + 3 = 183. Centre y = 50
    // + 3 = 53 and bottom-aligned y = 50 + 21 - 14 = 57. Above y = 50 - 3 - 14 = 33 and below y =
    // 50 + 21 + 3 = 74. Centre x = 125 and right-aligned x = 100 + 80 - 30 = 150.
    for (const auto &k : cases)
        EXPECT_EQ(QzPlaceNextTo(edit, c, k.pos, 3), k.at) << int(k.pos);
    // Halving rounds toward zero also when the control is the larger: (21 - 30) / 2 = -4.
    EXPECT_EQ(QzPlaceNextTo(edit, QSize(10, 30), poLeftCenter, 0).y(), 46);
}

TEST(QzEdit, CaptionLabelFollowsTheEdit)
{
    // A hidden widget gets its move and resize events when shown; the window is shown here to follow each move.
    QWidget parent;
    parent.show();
    auto *edit = new TQzEdit(&parent);
    edit->show();
    edit->setLabelPos(poTopLeft);
    edit->setLabelCaption("Margem esquerda");
    edit->setGeometry(23, 70, 95, 21);
    QLabel *label = edit->Label();
    ASSERT_NE(label, nullptr);
    // The caption lives next to the edit in the same parent, with the edit as its buddy.
    EXPECT_EQ(label->parentWidget(), &parent);
    EXPECT_EQ(label->buddy(), edit);
    EXPECT_EQ(label->geometry().left(), 23);
    // bottom() is the label's last row, so bottom() + 1 plus the gap of 3 reaches the edit's top
    // at 70.
    EXPECT_EQ(label->geometry().bottom() + 1 + 3, 70);
    edit->move(40, 100);
    // Moving the edit moves the caption too, still the gap above it.
    EXPECT_EQ(label->pos(), QPoint(40, 100 - 3 - label->height()));
    edit->setLabelWidth(200);
    EXPECT_EQ(label->width(), 200);

    EXPECT_TRUE(label->isVisible());
    edit->hide();
    EXPECT_FALSE(label->isVisible());
    edit->show();
    // Hiding the caption takes it out of the parent, and showing it again puts it back.
    edit->setLabelVisible(false);
    EXPECT_EQ(label->parentWidget(), nullptr);
    EXPECT_FALSE(label->isVisible());
    edit->setLabelVisible(true);
    EXPECT_EQ(label->parentWidget(), &parent);
    EXPECT_TRUE(label->isVisible());

    delete edit; // the caption goes with its edit
    EXPECT_TRUE(parent.findChildren<QLabel *>().isEmpty());
}

TEST(QzEdit, LinkedControlsArePlacedAndForgottenWhenDestroyed)
{
    QWidget parent;
    parent.show();
    auto *edit = new TQzEdit(&parent);
    edit->show();
    edit->setGeometry(100, 50, 80, 21);
    auto *below = new QWidget(&parent);
    below->resize(10, 10);
    auto *beside = new QWidget(&parent);
    beside->resize(10, 10);
    // Add returns the new item by reference. The first item goes below the edit, and AutoSize
    // gives it the edit's width.
    TQzLinkControl &a = edit->LinkControls().Add();
    a.setControl(below);
    a.setPosition(poBottomLeft);
    a.setAutoSize(true);
    TQzLinkControl &b = edit->LinkControls().Add();
    b.setControl(beside);
    // Linked controls sit 5 away. The first is below at 50 + 21 + 5 = 76 with width 80. The second
    // keeps its default position, right of the edit at 100 + 80 + 5 = 185 and centred at 50 + (21
    // - 10) / 2 = 55.
    EXPECT_EQ(below->geometry(), QRect(100, 76, 80, 10));
    EXPECT_EQ(beside->geometry(), QRect(185, 55, 10, 10));
    edit->move(0, 0);
    EXPECT_EQ(below->pos(), QPoint(0, 26));
    // Destroying a linked control clears its item rather than removing it, so item 1 remains with
    // a null control.
    delete beside;
    EXPECT_EQ(edit->LinkControls().Items(1).Control(), nullptr);
    edit->move(5, 5); // placing again skips the destroyed control
    EXPECT_EQ(below->pos(), QPoint(5, 31));
    // Only the indexes 0 and 1 exist.
    EXPECT_THROW(edit->LinkControls().Items(2), EListError);
}

TEST(QzComboEdit, ButtonShortcutEnterAndTextArea)
{
    Form form;
    auto *combo = new ComboEdit(form.window.get());
    combo->setGeometry(10, 10, 200, 24);
    combo->show();
    int clicks = 0;
    combo->OnButtonClick = [&] { ++clicks; };
    combo->setFocus();
    QApplication::processEvents();
    combo->setText("abc");

    // Alt+Down acts as a click on the button.
    QTest::keyClick(combo, Qt::Key_Down, Qt::AltModifier);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(combo->selectedText(), "abc"); // selects the text after the click
    bool returned = false;
    QObject::connect(combo, &QLineEdit::returnPressed, [&] { returned = true; });
    // Return and Enter as keys, then CR and LF as text, make four refused keys. Each one beeps,
    // none emits returnPressed, and the text stays as it was.
    QTest::keyClick(combo, Qt::Key_Return);
    QTest::keyClick(combo, Qt::Key_Enter);
    // CR and LF typed as control characters are dropped with a beep as well.
    for (const char *control : {"\r", "\n"}) {
        QKeyEvent press(QEvent::KeyPress, control[0] == '\r' ? Qt::Key_M : Qt::Key_J, Qt::ControlModifier,
                        QString::fromLatin1(control));
        QApplication::sendEvent(combo, &press);
    }
    EXPECT_FALSE(returned);
    EXPECT_EQ(combo->beeps, 4);
    EXPECT_EQ(combo->text(), "abc");

    // A click on the button moves the focus to the edit first.
    form.other->setFocus();
    QApplication::processEvents();
    // The focus is on the other edit first, so the click shows the focus moving to the combo.
    QTest::mouseClick(combo->Button(), Qt::LeftButton);
    EXPECT_EQ(clicks, 2);
    EXPECT_TRUE(combo->hasFocus());

    // The text area ends where the button begins; a hidden button gives it back and takes no shortcut.
    EXPECT_EQ(combo->textMargins().right(), 17);
    EXPECT_EQ(combo->Button()->width(), 17);
    // The button stays inside the combo's width.
    EXPECT_LE(combo->Button()->geometry().right(), combo->width() - 1);
    EXPECT_FALSE(combo->ButtonGlyph().isNull());
    combo->setButtonVisible(false);
    EXPECT_EQ(combo->textMargins().right(), 0);
    QTest::keyClick(combo, Qt::Key_Down, Qt::AltModifier);
    EXPECT_EQ(clicks, 2);
    combo->setButtonVisible(true);
    // Disabling the combo also disables its button.
    combo->setEnabled(false);
    EXPECT_FALSE(combo->Button()->isEnabled());
}
