#include "agent/uPrincipal.h"

// The receipt layouts that print an NFC-e are not part of this version. The job's failures are logged, never
// raised, so the command leaves a line in the daily log instead of vanishing without a trace.
void TWqPrincipal::ImprimirNFCe(const QString &, const QString &, const QString &, const QString &, const QString &)
{
    GravarLog(QStringLiteral("Rotina não disponível nesta versão: ImprimirNFCe"));
}
