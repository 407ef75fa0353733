#pragma once

#include <QObject>
#include <QPlainTextEdit>
#include <QStringList>

enum TEditCharCase : uint8_t { ecNormal, ecUpperCase, ecLowerCase };
enum TScrollStyle : uint8_t { ssNone, ssHorizontal, ssVertical, ssBoth };

// The memo of the memo dialog: a plain multi-line editor that can keep its text in one letter case and to a
// maximum length.
class TQzCaseMemo : public QPlainTextEdit
{
    Q_OBJECT
public:
    using QPlainTextEdit::QPlainTextEdit;

    TEditCharCase CharCase() const { return m_charCase; }
    // Also converts the text already there.
    void setCharCase(TEditCharCase value);
    // 0: no limit.
    int MaxLength = 0;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void insertFromMimeData(const QMimeData *source) override;

private:
    QString Cased(const QString &text) const;
    QString Fitted(const QString &text) const;
    TEditCharCase m_charCase = ecNormal;
};

// A modal multi-line text editor with OK and Cancel, built on each Execute.
class TQzMemoDlg : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    QString Title;
    QStringList Lines;
    int Width = 600;
    int Height = 300;
    TEditCharCase CharCase = ecNormal;
    int MaxLength = 0;
    bool ReadOnly = false;
    TScrollStyle ScrollBars = ssNone;
    bool WordWrap = false; // kept; the memo always wraps its lines

    // True on OK, with the memo's lines copied back into Lines; otherwise Lines stay as they were.
    bool Execute();
    // A dialog with the text; the edited text (lines joined by line feeds) given back on OK.
    static bool ClassExecute(const QString &title, QString &text);
};
