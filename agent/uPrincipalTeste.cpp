#include "agent/uPrincipal.h"
#include "agent/uPrincipalStub.h"

// The test tab's sample jobs, built by their own groups.
void TWqPrincipal::Button4Click() { RotinaIndisponivel("Button4Click"); }
void TWqPrincipal::btnImpEtiqElginL42DTClick() { RotinaIndisponivel("btnImpEtiqElginL42DTClick"); }
void TWqPrincipal::btnEtiquetaArgoxEan13Click() { RotinaIndisponivel("btnEtiquetaArgoxEan13Click"); }
void TWqPrincipal::btnOsEtiquetaArgoxClick() { RotinaIndisponivel("btnOsEtiquetaArgoxClick"); }
void TWqPrincipal::btnCarnetClick() { RotinaIndisponivel("btnCarnetClick"); }
void TWqPrincipal::btnOvClick() { RotinaIndisponivel("btnOvClick"); }
void TWqPrincipal::Button1Click() { RotinaIndisponivel("Button1Click"); }
void TWqPrincipal::btnImprimirClick() { RotinaIndisponivel("btnImprimirClick"); }
void TWqPrincipal::Button2Click() { RotinaIndisponivel("Button2Click"); }
void TWqPrincipal::btnEspelhoFaturamentoClick() { RotinaIndisponivel("btnEspelhoFaturamentoClick"); }
void TWqPrincipal::btnEtiquetaDinamicaClick() { RotinaIndisponivel("btnEtiquetaDinamicaClick"); }
void TWqPrincipal::Button3Click() { RotinaIndisponivel("Button3Click"); }
