#include "agent/uPrincipal.h"
#include "agent/uPrincipalStub.h"

void TWqPrincipal::ImprimirEtiquetaArgoxEan13(const QString &) { RotinaIndisponivel("ImprimirEtiquetaArgoxEan13"); }
void TWqPrincipal::ImprimirEtiquetaArgoxEan13_Modelo2(const QString &) { RotinaIndisponivel("ImprimirEtiquetaArgoxEan13_Modelo2"); }
void TWqPrincipal::ImprimirEtiquetaElginL42DTSemCodigoBarras(const QString &) { RotinaIndisponivel("ImprimirEtiquetaElginL42DTSemCodigoBarras"); }
void TWqPrincipal::ImprimirEtiquetaElginL42DTComQRCodeLVT(const QString &) { RotinaIndisponivel("ImprimirEtiquetaElginL42DTComQRCodeLVT"); }
void TWqPrincipal::ImprimirEtiquetaDinamica(const QString &) { RotinaIndisponivel("ImprimirEtiquetaDinamica"); }
