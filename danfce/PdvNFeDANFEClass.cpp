/*
 * Implements the shared receipt options: item-line setters that are mutually exclusive, the text
 * of a payment line, and the QR-code and consultation lookups. The lookups prefer what the
 * document stores and otherwise ask the linked NF-e component, raising an exception when that
 * component is needed and not linked.
 */
#include "danfce/PdvNFeDANFEClass.h"

#include "nfe/PdvNFe.h"
#include "nfe/PdvNFeNotasFiscais.h"
#include "nfe/dfeNFe.h"
#include "platform/PdvException.h"
#include "platform/PdvUtil.h"

namespace {

// Message shared by the three methods that need the linked NF-e component.
const QString kSemNFe = QStringLiteral("Componente PdvNFe não atribuído");

} // namespace

TPdvNFeDANFCEClass::TPdvNFeDANFCEClass() = default;

void TPdvNFeDANFCEClass::setImprimeEmUmaLinha(bool value)
{
    // Returning on an unchanged value means switching one form off never touches the other.
    if (value == FImprimeEmUmaLinha)
        return;
    FImprimeEmUmaLinha = value;
    if (value)
        FImprimeEmDuasLinhas = false;
}

void TPdvNFeDANFCEClass::setImprimeEmDuasLinhas(bool value)
{
    if (value == FImprimeEmDuasLinhas)
        return;
    FImprimeEmDuasLinhas = value;
    if (value)
        FImprimeEmUmaLinha = false;
}

QString TPdvNFeDANFCEClass::ManterDescricaoPagamentos(const TpagCollectionItem &aPagto) const
{
    QString bandeira;
    QString autorizacao;
    const bool cartao = aPagto.tPag == fpCartaoCredito || aPagto.tPag == fpCartaoDebito;
    // For any other payment, brand and authorisation stay empty. With icaBandeira set, the blank
    // after the brand is still appended. Default example for an integrated credit card: "<form>
    // <brand> ".
    if (cartao && (aPagto.tpIntegra == tiPagIntegrado || !aPagto.cAut.isEmpty())) {
        bandeira = NomeBandeiraCartao(aPagto.tBand);
        autorizacao = QStringLiteral("- Aut: ") + aPagto.cAut;
    }
    QString resultado;
    if (DescricaoPagamentos.Contem(icaTipo))
        resultado += DescricaoFormaPagamento(aPagto.tPag, aPagto.xPag) + QLatin1Char(' ');
    if (DescricaoPagamentos.Contem(icaBandeira))
        resultado += bandeira + QLatin1Char(' ');
    if (DescricaoPagamentos.Contem(icaAutorizacao))
        resultado += autorizacao;
    return resultado;
}

QString TPdvNFeDANFCEClass::TextoQRCode(const TNFe &nfe) const
{
    // A qrCode of blanks only counts as absent; a non-blank one is returned untrimmed.
    if (!nfe.infNFeSupl->qrCode.trimmed().isEmpty())
        return nfe.infNFeSupl->qrCode;
    // Only the NF-e component knows the state's address and the security code the text is built with.
    if (!PdvNFe())
        throw EPdvNFeException(kSemNFe);
    // A foreigner's identification is used in preference to the CNPJ/CPF digits.
    const QString destinatario =
        !nfe.Dest->idEstrangeiro.isEmpty() ? nfe.Dest->idEstrangeiro : ManterDigitos(nfe.Dest->CNPJCPF);
    // ManterDigitos reduces the document ID to its digits, the access key, before the URL is
    // built.
    return PdvNFe()->GetURLQRCode(nfe.Ide->cUF, nfe.Ide->tpAmb, ManterDigitos(nfe.infNFe->ID), destinatario,
                                  nfe.Ide->dEmi, nfe.Total->ICMSTot->vNF, nfe.Total->ICMSTot->vICMS,
                                  nfe.signature->DigestValue, nfe.infNFe->Versao());
}

QString TPdvNFeDANFCEClass::URLConsultaNFCe(const TNFe &nfe) const
{
    if (!nfe.infNFeSupl->urlChave.isEmpty())
        return nfe.infNFeSupl->urlChave;
    if (!PdvNFe())
        throw EPdvNFeException(kSemNFe);
    return PdvNFe()->GetURLConsultaNFCe(nfe.Ide->cUF, nfe.Ide->tpAmb, nfe.infNFe->Versao());
}

TNFe *TPdvNFeDANFCEClass::EscolherNFe(TNFe *ANFe) const
{
    if (ANFe)
        return ANFe;
    if (!PdvNFe())
        throw Exception(kSemNFe);
    // The first document of the component's collection.
    return &PdvNFe()->NotasFiscais().Items(0)->NFe();
}
