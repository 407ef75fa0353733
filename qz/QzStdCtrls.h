#pragma once

#include "platform/Currency.h"
#include "platform/PdvDateTime.h"
#include "qz/QzTypes.h"

#include <QColor>
#include <QFont>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPointer>
#include <functional>
#include <memory>
#include <vector>

class QToolButton;
class TQzEdit;
class TQzLinkControls;

// A plain label.
class TQzLabel : public QLabel
{
    Q_OBJECT
public:
    using QLabel::QLabel;
};

// One control kept placed next to an edit. The edit forgets a control that is destroyed first.
class TQzLinkControl
{
public:
    QWidget *Control() const { return m_control.data(); }
    void setControl(QWidget *control);
    bool AutoSize() const { return m_autoSize; }
    void setAutoSize(bool value);
    TQzPosition Position() const { return m_position; }
    void setPosition(TQzPosition value);
    int Space() const { return m_space; }
    void setSpace(int value);

private:
    friend class TQzLinkControls;
    explicit TQzLinkControl(TQzLinkControls &owner) : m_owner(owner) {}
    TQzLinkControls &m_owner;
    QPointer<QWidget> m_control;
    bool m_autoSize = false;
    TQzPosition m_position = poRightCenter;
    int m_space = 5;
};

class TQzLinkControls
{
public:
    explicit TQzLinkControls(TQzEdit &master) : m_master(master) {}
    TQzEdit &Master() const { return m_master; }
    TQzLinkControl &Add();
    int Count() const { return int(m_items.size()); }
    TQzLinkControl &Items(int index);
    // Places every linked control next to the master edit.
    void AdjustControls();

private:
    TQzEdit &m_master;
    std::vector<std::unique_ptr<TQzLinkControl>> m_items;
};

// Places a control of size w x h next to the rectangle `edit` (in the control's parent coordinates).
QPoint QzPlaceNextTo(const QRect &edit, const QSize &control, TQzPosition position, int space);

// A single-line edit that knows the kind of value it holds: it filters typed keys by that kind, validates and
// normalises its text when the focus leaves, shows a formatted text while it has no focus and carries its own
// caption label.
class TQzEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit TQzEdit(QWidget *parent = nullptr);
    ~TQzEdit() override;

    // ---- published properties
    // Alignment of the text painted while the edit has no focus (the edit's own alignment while typing is
    // untouched). Setting DataType sets it: right for numbers, left for the rest.
    Qt::Alignment Alignment() const { return m_alignment; }
    void setAlignment(Qt::Alignment value);
    QColor DisabledColor() const { return m_disabledColor; }
    void setDisabledColor(const QColor &value);
    QColor EnabledColor() const { return m_enabledColor; }
    void setEnabledColor(const QColor &value);
    TQzDataType DataType() const { return m_dataType; }
    void setDataType(TQzDataType value);
    QString DisplayFormat() const { return m_displayFormat; }
    void setDisplayFormat(const QString &value);
    QString LabelCaption() const;
    void setLabelCaption(const QString &value);
    QFont LabelFont() const;
    void setLabelFont(const QFont &value);
    bool LabelVisible() const { return m_labelVisible; }
    void setLabelVisible(bool value);
    TQzPosition LabelPos() const { return m_labelPos; }
    void setLabelPos(TQzPosition value);
    int LabelSpace() const { return m_labelSpace; }
    void setLabelSpace(int value);
    int LabelWidth() const { return m_labelWidth; }
    void setLabelWidth(int value);
    TQzLinkControls &LinkControls() { return m_linkControls; }
    bool Required = false;
    int StrZero = 0; // 0 to 255
    bool TrimText = true;
    bool ValidateOnExit = true;
    bool AutoSelect = true;
    QString ValidChars;
    std::function<void(TQzEdit *)> OnValidate;
    // Shows a validation error raised when the focus leaves; by default a message box.
    std::function<void(const QString &)> OnValidateError;

    // ---- public properties
    Currency AsCurrency() const;
    void setAsCurrency(Currency value);
    TDateTime AsDate() const;
    void setAsDate(TDateTime value);
    TDateTime AsDateTime() const;
    void setAsDateTime(TDateTime value);
    double AsFloat() const;
    void setAsFloat(double value);
    int64_t AsInteger() const;
    void setAsInteger(int64_t value);
    QString AsString() const { return text(); }
    void setAsString(const QString &value) { setText(value); }
    TDateTime AsTime() const;
    void setAsTime(TDateTime value);
    TDateTime AsShortTime() const;
    void setAsShortTime(TDateTime value);
    QString DisplayText() const;
    bool IsNull() const { return text().isEmpty(); }
    bool Validated() const { return m_validated; }
    void setValidated(bool value) { m_validated = value; }

    // The caption label (owned by the edit, placed on the edit's parent).
    QLabel *Label() const { return m_label.data(); }

    // Validates and normalises the text; raises for invalid text with the focus back in the edit.
    void Validate();
    // True when the typed character may go into the edit.
    bool IsValidChar(QChar c) const;

    void setVisible(bool visible) override;

protected:
    // The refusal of a typed character; the system beep.
    virtual void Beep();
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    // Area of the text (inside the frame and the text margins).
    QRect TextArea() const;

private:
    void RefreshColor();
    void UpdateLabel();
    void PlaceLabel();
    void DoValidate(bool fromExit);

    Qt::Alignment m_alignment = Qt::AlignLeft;
    QColor m_disabledColor;
    QColor m_enabledColor;
    TQzDataType m_dataType = dtString;
    QString m_displayFormat;
    QPointer<QLabel> m_label;
    bool m_labelVisible = true;
    TQzPosition m_labelPos = poLeftCenter;
    int m_labelSpace = 3;
    int m_labelWidth = 0;
    TQzLinkControls m_linkControls{*this};
    bool m_validated = false;
};

// An edit with a small button inside its right edge.
class TQzComboEdit : public TQzEdit
{
    Q_OBJECT
public:
    explicit TQzComboEdit(QWidget *parent = nullptr);

    Qt::CursorShape ButtonCursor() const { return m_buttonCursor; }
    void setButtonCursor(Qt::CursorShape value);
    QPixmap ButtonGlyph() const { return m_buttonGlyph; }
    void setButtonGlyph(const QPixmap &value);
    QString ButtonHint() const;
    void setButtonHint(const QString &value);
    int ButtonNumGlyphs() const { return m_numGlyphs; }
    void setButtonNumGlyphs(int value);
    QKeySequence ButtonShortCut = QKeySequence(Qt::ALT | Qt::Key_Down);
    bool ButtonVisible() const { return m_buttonVisible; }
    void setButtonVisible(bool value);
    int ButtonWidth() const { return m_buttonWidth; }
    void setButtonWidth(int value);
    std::function<void()> OnButtonClick;

    QToolButton *Button() const { return m_button; }
    // Moves the focus to the edit, calls OnButtonClick and selects the text.
    void ButtonClick();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void PlaceButton();
    void UpdateGlyph();

    QToolButton *m_button = nullptr;
    Qt::CursorShape m_buttonCursor = Qt::PointingHandCursor;
    QPixmap m_buttonGlyph;
    int m_numGlyphs = 2;
    bool m_buttonVisible = true;
    int m_buttonWidth = 17;
};
