#include "agent/AmostrasTeste.h"
#include "agent/uPrincipal.h"

#include "qz/QzDialogs.h"
#include "qz/QzRadioDlg.h"

// The test tab's sample jobs: each button runs its job with the sample data built into the agent, so that an
// installer can check templates, printers and label rolls without the web application.

void TWqPrincipal::btnImprimirClick()
{
    OSComprovante(AmostrasTeste::OSComprovante(EnderecoQrCodeAmostras), AmostrasTeste::OSAcessorios());
}

void TWqPrincipal::Button1Click()
{
    OSTermoGarantia(AmostrasTeste::OSTermoGarantia(EnderecoQrCodeAmostras), AmostrasTeste::OSServicos());
}

void TWqPrincipal::btnOvClick()
{
    VendaOrcamento(AmostrasTeste::VendaOrcamento(EnderecoQrCodeAmostras), AmostrasTeste::VendaProdutos(),
                   AmostrasTeste::VendaNegociacao());
}

void TWqPrincipal::btnCarnetClick()
{
    Carne(AmostrasTeste::Carne(), AmostrasTeste::CarneProdutos(), AmostrasTeste::CarneReceber());
}

void TWqPrincipal::Button2Click() { ImprimirRecibo(AmostrasTeste::Recibo()); }

// The billing-mirror template printed as the conditional-sale form.
void TWqPrincipal::btnEspelhoFaturamentoClick()
{
    EspelhoFaturamento(AmostrasTeste::Condicional(), AmostrasTeste::VendaProdutos(), true);
}

void TWqPrincipal::btnEtiquetaArgoxEan13Click() { EtiquetaArgoxEan13(AmostraEtiquetaArgoxEan13()); }

// The two service-order labels once: printing the same sample twice would only use up labels.
void TWqPrincipal::btnOsEtiquetaArgoxClick() { OSEtiquetaArgox(AmostraOSEtiquetaArgox()); }

void TWqPrincipal::Button4Click() { EtiquetaElginL42DTComQRCodeLVT(AmostraEtiquetaElginL42DTComQRCodeLVT()); }

void TWqPrincipal::btnImpEtiqElginL42DTClick()
{
    EtiquetaElginL42DTSemCodigoBarras(AmostraEtiquetaElginL42DTSemCodigoBarras());
}

void TWqPrincipal::btnEtiquetaDinamicaClick()
{
    TQzRadioDlg dlg;
    QStringList itens;
    for (int i = 0; i < 5; ++i)
        itens << CaptionEtiquetaDinamica(i);
    dlg.setItems(itens);
    if (!dlg.Execute() || dlg.ItemIndex() < 0) {
        // Closed by the stop rather than answered, the question leaves the job unprinted (a person's cancel is
        // no cut: MarcarTrabalhoCortado marks nothing then).
        MarcarTrabalhoCortado();
        return;
    }
    const int item = dlg.ItemIndex();
    if (item == 1)
        ShowInfo(QStringLiteral("O sistema vai testar a impressão com 3 etiquetas."));
    else if (item == 2)
        ShowInfo(QStringLiteral("O sistema vai testar a impressão com 1 etiqueta com QRCode."));
    EtiquetaDinamica(AmostraEtiquetaDinamica(item));
}

void TWqPrincipal::Button3Click()
{
    VendaOrcamentoModoDraft(AmostrasTeste::DraftPrincipal(), AmostrasTeste::DraftProdutos(),
                            AmostrasTeste::DraftNegociacao(), AmostrasTeste::DraftContaFinanceira(),
                            AmostrasTeste::DraftEntrega());
}
