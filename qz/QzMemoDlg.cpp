/*
 * Provides a modal multi-line editor. TQzCaseMemo sits between the user and a QPlainTextEdit,
 * casing typed and pasted text and cutting it to MaxLength. TQzMemoDlg builds a fresh dialog
 * around one such memo on every Execute, copies its settings in, and on OK splits the memo's text
 * back into Lines. ClassExecute wraps this for one string: it splits on CR LF, CR or LF going in
 * and joins with LF coming out.
 */
#include "qz/QzMemoDlg.h"

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QMimeData>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QStyle>

QString TQzCaseMemo::Cased(const QString &text) const
{
    switch (m_charCase) {
    case ecUpperCase: return text.toUpper();
    case ecLowerCase: return text.toLower();
    case ecNormal: break;
    }
    return text;
}

// The part of the text that still fits under MaxLength (the selection being replaced counts as free).
QString TQzCaseMemo::Fitted(const QString &text) const
{
    if (MaxLength <= 0)
        return text;
    const QTextCursor c = textCursor();
    // Counts the characters already in the memo, less the selected ones, which the insertion
    // replaces. With MaxLength 10, 8 characters present and 3 selected, used is 5, so up to 5
    // characters fit.
    const int used = toPlainText().size() - (c.selectionEnd() - c.selectionStart());
    return text.left(qMax(0, MaxLength - used));
}

void TQzCaseMemo::setCharCase(TEditCharCase value)
{
    m_charCase = value;
    if (value != ecNormal) {
        const QString converted = Cased(toPlainText());
        if (converted != toPlainText())
            setPlainText(converted);
    }
}

void TQzCaseMemo::keyPressEvent(QKeyEvent *event)
{
    const QString typed = event->text();
    // A key is printable when its first character is at or above a space and is not DEL; Return
    // and Enter are handled apart from this, as a line feed.
    const bool printable = !typed.isEmpty() && typed.at(0).unicode() >= 32 && typed.at(0).unicode() != 127;
    const bool newLine = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if ((printable || newLine) && !isReadOnly()) {
        const QString text = newLine ? QStringLiteral("\n") : Cased(typed);
        const QString fits = Fitted(text);
        // Any cut means the key's text would not fit whole, so the key is swallowed and nothing is
        // inserted.
        if (fits.size() < text.size()) {
            event->accept();
            return;
        }
        // When casing changed the character, the cased text is inserted instead of the key.
        // Otherwise, and for Enter, the base class handles the key as usual.
        if (text != typed && !newLine) {
            insertPlainText(text);
            event->accept();
            return;
        }
    }
    QPlainTextEdit::keyPressEvent(event);
}

void TQzCaseMemo::insertFromMimeData(const QMimeData *source)
{
    if (!source || !source->hasText() || isReadOnly())
        return;
    // Pasted text is cased first and then cut to what still fits, so a paste may go in partly,
    // unlike a typed key.
    insertPlainText(Fitted(Cased(source->text())));
}

bool TQzMemoDlg::Execute()
{
    // The form lives on the stack and is parented to the active window, so nothing of it outlives
    // the call.
    QDialog form(QApplication::activeWindow());
    form.setObjectName(QStringLiteral("QzMemoDlgForm"));
    form.setWindowTitle(Title);
    form.setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    form.setFixedSize(Width, Height);

    auto *memo = new TQzCaseMemo(&form);
    memo->setObjectName(QStringLiteral("Memo"));
    memo->setFont(QFont(QStringLiteral("Courier New"), 10));
    memo->MaxLength = MaxLength;
    memo->setReadOnly(ReadOnly);
    memo->setHorizontalScrollBarPolicy(ScrollBars == ssHorizontal || ScrollBars == ssBoth ? Qt::ScrollBarAlwaysOn
                                                                                           : Qt::ScrollBarAlwaysOff);
    memo->setVerticalScrollBarPolicy(ScrollBars == ssVertical || ScrollBars == ssBoth ? Qt::ScrollBarAlwaysOn
                                                                                       : Qt::ScrollBarAsNeeded);
    memo->setPlainText(Lines.join(QLatin1Char('\n')));
    memo->setLineWrapMode(QPlainTextEdit::WidgetWidth); // always wraps, whatever WordWrap says
    memo->setCharCase(CharCase);

    auto *ok = new QPushButton(form.style()->standardIcon(QStyle::SP_DialogOkButton), QStringLiteral("OK"), &form);
    ok->setObjectName(QStringLiteral("OK"));
    auto *cancel = new QPushButton(form.style()->standardIcon(QStyle::SP_DialogCancelButton),
                                   QStringLiteral("Cancelar"), &form);
    cancel->setObjectName(QStringLiteral("Cancel"));
    QObject::connect(ok, &QPushButton::clicked, &form, &QDialog::accept);
    QObject::connect(cancel, &QPushButton::clicked, &form, &QDialog::reject);

    // The buttons are 75 by 25 at the bottom right, 10 pixels in, and the memo fills the rest with
    // 10-pixel margins. At 600 by 300, OK is at (435, 265), Cancel at (515, 265) and the memo is
    // 580 by 245.
    const int cw = form.width(), ch = form.height();
    const int bw = 75, bh = 25;
    ok->setGeometry(cw - 2 * bw - 15, ch - bh - 10, bw, bh);
    cancel->setGeometry(cw - bw - 10, ch - bh - 10, bw, bh);
    memo->setGeometry(10, 10, cw - 20, ch - bh - 30);
    if (QScreen *screen = QGuiApplication::primaryScreen())
        form.move(screen->availableGeometry().center() - QPoint(cw / 2, ch / 2));
    memo->setFocus();

    if (form.exec() != QDialog::Accepted)
        return false;
    Lines = memo->toPlainText().split(QLatin1Char('\n'));
    // An empty memo splits into one empty line, so Lines is cleared to give no lines instead.
    if (memo->toPlainText().isEmpty())
        Lines.clear();
    return true;
}

bool TQzMemoDlg::ClassExecute(const QString &title, QString &text)
{
    TQzMemoDlg dlg;
    dlg.Title = title;
    // An empty text starts with no lines rather than one empty line.
    dlg.Lines = text.isEmpty() ? QStringList() : text.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
    if (!dlg.Execute())
        return false;
    text = dlg.Lines.join(QLatin1Char('\n'));
    return true;
}
