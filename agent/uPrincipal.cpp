#include "agent/uPrincipal.h"
#include "agent/uPrincipalStub.h"

TWqPrincipal::TWqPrincipal(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("WqPrincipal"));
    setWindowTitle(QStringLiteral("VelnoriWebPrinter"));
}

TWqPrincipal::~TWqPrincipal() = default;

void TWqPrincipal::FormCreate() {}
void TWqPrincipal::Mostrarlog1Click() {}
void TWqPrincipal::Imprimirteste1Click() { RotinaIndisponivel("Imprimirteste1Click"); }
void TWqPrincipal::Mostrarbotes1Click() {}
void TWqPrincipal::svsCommandGet(const THttpRequestInfo &) {}
void TWqPrincipal::msglog(const QString &) {}
void TWqPrincipal::GravarLog(const QString &) {}
