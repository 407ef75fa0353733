/*
 * Raises plain message errors and shows information boxes, either modal and blocking or
 * window-modal and freeing itself once closed, and measures how tall a window's frame is.
 */
#include "qz/QzDialogs.h"

#include "platform/PdvException.h"

#include <QApplication>
#include <QFontMetrics>
#include <QMessageBox>

#include <memory>

void RaiseMessage(const QString &message)
{
    throw Exception(message);
}

namespace {

QMessageBox *NewInfoBox(const QString &message, QWidget *parent)
{
    QString text = message;
    // CRLF is folded first so that it makes one line break rather than two when the lone-CR pass
    // runs.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    auto *box = new QMessageBox(QMessageBox::Information, QStringLiteral("Informação"), text, QMessageBox::Ok, parent);
    box->setObjectName(QStringLiteral("QzShowInfo"));
    return box;
}

} // namespace

void ShowInfo(const QString &message)
{
    const std::unique_ptr<QMessageBox> box(NewInfoBox(message, QApplication::activeWindow()));
    box->exec();
}

void OpenInfo(QWidget *parent, const QString &message)
{
    QMessageBox *box = NewInfoBox(message, parent ? parent->window() : nullptr);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

int AlturaMoldura(const QWidget *janela)
{
    const int medida = janela->frameGeometry().height() - janela->height();
    // Before the window has been shown with a frame, the frame and client heights match and the
    // difference is 0, so two line heights of its font stand in.
    return qMax(medida, 2 * QFontMetrics(janela->font()).height());
}
