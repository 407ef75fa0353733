#include "qz/QzDialogs.h"

#include "platform/PdvException.h"

#include <QApplication>
#include <QMessageBox>

void RaiseMessage(const QString &message)
{
    throw Exception(message);
}

void ShowInfo(const QString &message)
{
    QString text = message;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QMessageBox box(QMessageBox::Information, QStringLiteral("Informação"), text, QMessageBox::Ok,
                    QApplication::activeWindow());
    box.setObjectName(QStringLiteral("QzShowInfo"));
    box.exec();
}
