#include "agent/uPrincipal.h"
#include "agent/uPrincipalStub.h"

void TWqPrincipal::EtiquetaArgoxEan13(const QString &) { RotinaIndisponivel("EtiquetaArgoxEan13"); }
void TWqPrincipal::EtiquetaArgoxEan13_Modelo2(const QString &) { RotinaIndisponivel("EtiquetaArgoxEan13_Modelo2"); }
void TWqPrincipal::OSEtiquetaArgox(const QString &) { RotinaIndisponivel("OSEtiquetaArgox"); }
void TWqPrincipal::EtiquetaElginL42DTSemCodigoBarras(const QString &) { RotinaIndisponivel("EtiquetaElginL42DTSemCodigoBarras"); }
void TWqPrincipal::EtiquetaElginL42DTComQRCodeLVT(const QString &) { RotinaIndisponivel("EtiquetaElginL42DTComQRCodeLVT"); }
void TWqPrincipal::EtiquetaDinamica(const QString &) { RotinaIndisponivel("EtiquetaDinamica"); }
