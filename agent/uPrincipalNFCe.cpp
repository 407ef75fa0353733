#include "agent/uPrincipal.h"
#include "agent/uPrincipalStub.h"

void TWqPrincipal::ImprimirNFCe(const QString &, const QString &, const QString &, const QString &, const QString &)
{
    RotinaIndisponivel("ImprimirNFCe");
}
