#include "danfce/PdvNFeDANFEClass.h"

#include "nfe/dfeNFe.h"

TPdvNFeDANFCEClass::TPdvNFeDANFCEClass() = default;

void TPdvNFeDANFCEClass::setImprimeEmUmaLinha(bool value)
{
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
