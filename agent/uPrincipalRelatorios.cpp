#include "agent/uPrincipal.h"
#include "agent/uPrincipalStub.h"

void TWqPrincipal::OSComprovante(const QString &, const QString &) { RotinaIndisponivel("OSComprovante"); }
void TWqPrincipal::OSTermoGarantia(const QString &, const QString &) { RotinaIndisponivel("OSTermoGarantia"); }
void TWqPrincipal::VendaOrcamento(const QString &, const QString &, const QString &) { RotinaIndisponivel("VendaOrcamento"); }
void TWqPrincipal::Carne(const QString &, const QString &, const QString &) { RotinaIndisponivel("Carne"); }
void TWqPrincipal::EspelhoFaturamento(const QString &, const QString &, bool) { RotinaIndisponivel("EspelhoFaturamento"); }
void TWqPrincipal::ImprimirRecibo(const QString &) { RotinaIndisponivel("ImprimirRecibo"); }
void TWqPrincipal::timOSTimer() {}
void TWqPrincipal::timVendaTimer() {}
void TWqPrincipal::TimerComandaTimer() {}
