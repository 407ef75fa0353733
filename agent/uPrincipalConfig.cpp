#include "agent/uPrincipal.h"
#include "agent/uPrincipalStub.h"

void TWqPrincipal::CriarAbaConfiguracoes() {}
void TWqPrincipal::CarregaDados() {}
void TWqPrincipal::GravaDados() { RotinaIndisponivel("GravaDados"); }
QString TWqPrincipal::ConteudoTag(const QString &, const QString &) const { return {}; }
void TWqPrincipal::edtImpressoraDefinidaButtonClick() { RotinaIndisponivel("edtImpressoraDefinidaButtonClick"); }
void TWqPrincipal::edtCaminhoLogotipoButtonClick() { RotinaIndisponivel("edtCaminhoLogotipoButtonClick"); }
void TWqPrincipal::edtCaminhoUsbImpressoraEtiquetaButtonClick() { RotinaIndisponivel("edtCaminhoUsbImpressoraEtiquetaButtonClick"); }
