/*
 * Checks two behaviours of TPdvNFeDANFCEClass: the two item-line layouts can never both be on, and
 * the payment description is built from the parts selected in DescricaoPagamentos.
 */
#include "danfce/PdvNFeDANFEClass.h"

#include "DanfceTeste.h"
#include "nfe/dfeNFe.h"

#include <gtest/gtest.h>

namespace {

// The steps run in order on one object, so each expectation depends on the state left by the step
// before.
TEST(DANFCeClass, AtMostOneItemLineForm)
{
    TPdvNFeDANFCEClass r;
    enum Flag { Uma, Duas };
    const struct
    {
        Flag flag;
        bool valor;
        bool uma, duas;
    } passos[] = {
        {Uma, true, true, false},
        {Duas, true, false, true},  // switching one on switches the other off
        {Duas, false, false, false}, // switching it off leaves both off
        {Duas, true, false, true},
        {Uma, false, false, true},   // off does not touch the other
        {Uma, true, true, false},
    };
    for (const auto &p : passos) {
        if (p.flag == Uma)
            r.setImprimeEmUmaLinha(p.valor);
        else
            r.setImprimeEmDuasLinhas(p.valor);
        EXPECT_EQ(r.ImprimeEmUmaLinha(), p.uma);
        EXPECT_EQ(r.ImprimeEmDuasLinhas(), p.duas);
    }
}

// Reading the cases, the type part adds the type followed by a space. The brand part adds the
// brand (empty for non-card payments or an unknown brand) followed by a space. The authorization
// part adds "- Aut: " and the code, but only when the payment is integrated or a code is present.
TEST(DANFCeClass, PaymentDescription)
{
    const TDescricaoPagamentos todas{icaTipo, icaBandeira, icaAutorizacao};
    const TDescricaoPagamentos padrao = TPdvNFeDANFCEClass().DescricaoPagamentos;
    EXPECT_EQ(padrao, (TDescricaoPagamentos{icaTipo, icaBandeira}));
    const struct
    {
        TDescricaoPagamentos partes;
        TdfeFormaPagamento tPag;
        TtpIntegra integra;
        TdfeBandeiraCartao bandeira;
        const char *cAut;
        const char *esperado;
    } casos[] = {
        {padrao, fpCartaoCredito, tiPagNaoIntegrado, bcVisa, "A1", "Cartão de Crédito Visa "},
        {padrao, fpDinheiro, tiNaoInformado, bcVisa, "A1", "Dinheiro  "},        // no card: no brand
        {todas, fpCartaoCredito, tiPagNaoIntegrado, bcElo, "123", "Cartão de Crédito Elo - Aut: 123"},
        {todas, fpCartaoDebito, tiPagNaoIntegrado, bcElo, "", "Cartão de Débito  "}, // neither integrated nor code
        {todas, fpCartaoDebito, tiNaoInformado, bcElo, "", "Cartão de Débito  "},
        {todas, fpCartaoDebito, tiPagIntegrado, bcMasterCard, "", "Cartão de Débito MasterCard - Aut: "},
        {todas, fpCartaoCredito, tiPagIntegrado, NaoInformado<TdfeBandeiraCartao>(), "9", "Cartão de Crédito  - Aut: 9"},
        {{icaAutorizacao}, fpCartaoCredito, tiPagIntegrado, bcVisa, "77", "- Aut: 77"},
        {{icaBandeira}, fpPagamentoInstantaneo, tiPagIntegrado, bcVisa, "77", " "},
        {{}, fpCartaoCredito, tiPagIntegrado, bcVisa, "77", ""},
    };
    for (const auto &c : casos) {
        TPdvNFeDANFCEClass r;
        r.DescricaoPagamentos = c.partes;
        TpagCollectionItem pag;
        pag.tPag = c.tPag;
        pag.tpIntegra = c.integra;
        pag.tBand = c.bandeira;
        pag.cAut = S(c.cAut);
        EXPECT_EQ(r.ManterDescricaoPagamentos(pag), S(c.esperado)) << c.esperado;
    }
}

} // namespace
