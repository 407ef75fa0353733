#include "agent/uPrincipal.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("VelnoriPrinter - Integrações"));
    TWqPrincipal w;
    w.show();
    return app.exec();
}
