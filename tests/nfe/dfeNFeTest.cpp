/*
 * Unit tests for the document model in nfe/dfeNFe.h. They check that a new TNFe and each new
 * collection item start with fixed defaults, that list access by index raises EListError out of
 * range, that the version and fuel-type readers turn stored values into text, and that Assign
 * makes deep copies. Fill writes a distinct marker into every group and list, and
 * ExpectSameContentsNothingShared compares two filled documents field by field while checking that
 * no nested object is shared. The copy tests fill both target and source first, so target items
 * left behind would show as wrong counts.
 */
#include "nfe/dfeNFe.h"
#include "platform/PdvException.h"

#include <gtest/gtest.h>

#include <type_traits>

namespace {

// Enumerations are stored in one byte, so 255 stays available as "not given"; the value kinds that
// the readers and the receipts rely on are checked where they differ from the rest.
static_assert(sizeof(TdfeBandeiraCartao) == 1 && sizeof(TdfeCRT) == 1 && sizeof(TdfeIndEscala) == 1);
// Unit prices and the sugar-cane monthly total stay double so they keep every decimal, while the
// commercial quantity is Currency and keeps four places;
// DoubleFieldsKeepEveryDecimalAndFixedPointKeepsFour checks both sides.
static_assert(std::is_same_v<decltype(TProd::vUnCom), double> && std::is_same_v<decltype(TProd::vUnTrib), double>);
static_assert(std::is_same_v<decltype(TCana::qTotMes), double> && std::is_same_v<decltype(TCana::qTotGer), double>);
static_assert(std::is_same_v<decltype(TProd::qCom), Currency> && std::is_same_v<decltype(TIPI::qSelo), int32_t>);

// Shorthand for the Currency literals below. Currency::Parse raises EConvertError on text it
// refuses, so a mistyped literal fails the test with that error instead of becoming zero.
Currency C(const char16_t *text)
{
    return Currency::Parse(text);
}

TEST(dfeNFe, NewDocumentCarriesTheDefaults)
{
    TNFe nfe;
    // Every list reachable from a new document is empty.
    for (int count : {nfe.Ide->NFref->Count(), nfe.autXML->Count(), nfe.Det->Count(), nfe.pag->Count(),
                      nfe.Transp->Vol->Count(), nfe.Transp->Reboque->Count(), nfe.Cobr->Dup->Count(),
                      nfe.InfAdic->obsCont->Count(), nfe.InfAdic->obsFisco->Count(), nfe.InfAdic->procRef->Count(),
                      nfe.cana->fordia->Count(), nfe.cana->deduc->Count()})
        EXPECT_EQ(count, 0);

    // With no version stored, Versao reads 2.0 and VersaoStr renders it as the attribute text with
    // two decimals.
    EXPECT_EQ(nfe.infNFe->Versao(), 2.0);
    EXPECT_EQ(nfe.infNFe->VersaoStr(), QStringLiteral("versao=\"2.00\""));
    EXPECT_EQ(nfe.Emit->CRT, crtRegimeNormal);
    // Emitter and recipient addresses both start with country code 1058 and the name BRASIL, while
    // the pickup and delivery locations in the next loop start with no country. Casting each pair
    // to its base type lets one loop cover both.
    for (const TEndereco *ender : {static_cast<const TEndereco *>(nfe.Emit->EnderEmit.get()),
                                   static_cast<const TEndereco *>(nfe.Dest->EnderDest.get())}) {
        EXPECT_EQ(ender->cPais, 1058);
        EXPECT_EQ(ender->xPais, QStringLiteral("BRASIL"));
    }
    for (const TLocal *local :
         {static_cast<const TLocal *>(nfe.Retirada.get()), static_cast<const TLocal *>(nfe.Entrega.get())}) {
        EXPECT_EQ(local->cPais, 0);
        EXPECT_TRUE(local->xPais.isEmpty());
    }
    // These enumerations start on named values, not on the 255 marker that a payment entry uses
    // for its card brand.
    EXPECT_EQ(nfe.Ide->tpNF, tnEntrada);
    EXPECT_EQ(nfe.Ide->tpAmb, taProducao);
    EXPECT_EQ(nfe.Ide->indPag, ipVista);
    EXPECT_EQ(nfe.Ide->dEmi, 0.0);
    EXPECT_EQ(nfe.Ide->cNF, 0);
    EXPECT_EQ(nfe.Dest->indIEDest, inContribuinte);
    EXPECT_EQ(nfe.Total->ISSQNtot->cRegTrib, RTISSMicroempresaMunicipal);
    EXPECT_EQ(nfe.Total->ICMSTot->vNF, Currency(0));
    EXPECT_EQ(nfe.Transp->modFrete, mfContaEmitente);
    EXPECT_EQ(nfe.pag->vTroco, Currency(0));
    EXPECT_EQ(nfe.procNFe->cStat, 0);
    EXPECT_EQ(nfe.procNFe->tpAmb, taProducao);
    EXPECT_TRUE(nfe.procNFe->nProt.isEmpty());
    // Every signature text starts empty, which is also what Clear restores in
    // SignatureClearEmptiesItsTexts.
    EXPECT_TRUE(nfe.signature->URI.isEmpty() && nfe.signature->DigestValue.isEmpty()
                && nfe.signature->SignatureValue.isEmpty() && nfe.signature->X509Certificate.isEmpty());
    EXPECT_TRUE(nfe.infNFeSupl->qrCode.isEmpty());
    EXPECT_TRUE(nfe.infNFeSupl->urlChave.isEmpty());
}

TEST(dfeNFe, NewItemOwnsItsGroupsWithTheirDefaults)
{
    TNFe nfe;
    // New appends the item and builds each nested group at once, so the ASSERT_NE checks guard the
    // dereferences below and stop the test before a null is read.
    TDetCollectionItem *item = nfe.Det->New();
    ASSERT_NE(item->Prod.get(), nullptr);
    ASSERT_NE(item->Imposto.get(), nullptr);
    ASSERT_NE(item->obsCont.get(), nullptr);
    ASSERT_NE(item->obsFisco.get(), nullptr);
    // The two observation groups are separate objects, so text written to one cannot show through
    // the other.
    EXPECT_NE(item->obsCont.get(), item->obsFisco.get());

    const TProd &prod = *item->Prod;
    EXPECT_EQ(prod.indEscala, ieNenhum);
    EXPECT_EQ(prod.IndTot, itSomaTotalNFe);
    for (int count : {prod.NVE->Count(), prod.DI->Count(), prod.detExport->Count(), prod.rastro->Count(),
                      prod.med->Count(), prod.arma->Count()})
        EXPECT_EQ(count, 0);
    EXPECT_EQ(prod.veicProd->tpOP, toVendaConcessionaria);
    EXPECT_EQ(prod.veicProd->condVeic, cvAcabado);
    EXPECT_EQ(prod.comb->cProdANP, 0);
    EXPECT_EQ(prod.comb->encerrante->vEncFin, Currency(0));

    const TImposto &imposto = *item->Imposto;
    EXPECT_EQ(imposto.ICMS->orig, oeNacional);
    EXPECT_EQ(imposto.ICMS->CST, cst00);
    EXPECT_EQ(imposto.ICMS->CSOSN, csosnVazio);
    EXPECT_EQ(imposto.ICMS->modBC, dbiMargemValorAgregado);
    EXPECT_EQ(imposto.ICMS->modBCST, dbisPrecoTabelado);
    EXPECT_EQ(imposto.ICMS->motDesICMS, mdiTaxi);
    EXPECT_EQ(imposto.ICMS->motDesICMSST, mdiTaxi);
    EXPECT_EQ(imposto.ICMS->vICMS, Currency(0));
    EXPECT_EQ(imposto.IPI->CST, ipi00);
    EXPECT_EQ(imposto.PIS->CST, pis01);
    EXPECT_EQ(imposto.COFINS->CST, cof01);
    EXPECT_EQ(imposto.ISSQN->cSitTrib, ISSQNcSitTribVazio);
    EXPECT_EQ(imposto.ISSQN->indISSRet, iirSim);
    EXPECT_EQ(imposto.ISSQN->indISS, iiExigivel);
    EXPECT_EQ(imposto.ISSQN->indIncentivo, iiSim);
    EXPECT_EQ(imposto.PISST->indSomaPISST, ispNenhum);
    EXPECT_EQ(imposto.COFINSST->indSomaCOFINSST, iscNenhum);
    // imposto is a const reference, yet these writes go through its member pointers: const on the
    // owner does not reach the objects its smart pointers point to.
    imposto.II->vBc = C(u"1.5");
    imposto.PISST->vBc = C(u"2.5");
    // Both bases are Currency, so 1.5 + 2.5 is exactly 4 and compares equal to the whole-unit
    // constructor.
    EXPECT_EQ(imposto.II->vBc + imposto.PISST->vBc, Currency(4));
}

TEST(dfeNFe, NewPaymentEntryHasNoIndicatorAndNoCardBrand)
{
    TNFe nfe;
    TpagCollectionItem *pag = nfe.pag->New();
    // A new payment entry starts with no indicator, cash as its type and no integration reported.
    EXPECT_EQ(pag->indPag, ipNenhum);
    EXPECT_EQ(pag->tPag, fpDinheiro);
    EXPECT_EQ(pag->tpIntegra, tiNaoInformado);
    // The card brand holds the raw value 255, the one-byte "not given" marker, and both text
    // helpers turn it into an empty string.
    EXPECT_EQ(int(pag->tBand), 255);
    EXPECT_TRUE(NomeBandeiraCartao(pag->tBand).isEmpty()) << "no brand printed for an entry without one";
    EXPECT_TRUE(CodigoBandeiraCartao(pag->tBand).isEmpty());
    EXPECT_EQ(pag->vPag, Currency(0));
}

TEST(dfeNFe, AddAndNewBothAppendAndReturnTheItem)
{
    TNFe nfe;
    TDetCollectionItem *a = nfe.Det->New();
    // Add and New are interchangeable. Each appends at the end and returns the new item, so
    // indexes follow the order of the calls.
    TDetCollectionItem *b = nfe.Det->Add();
    ASSERT_EQ(nfe.Det->Count(), 2);
    EXPECT_EQ(nfe.Det->Items(0), a);
    EXPECT_EQ(nfe.Det->Items(1), b);
    EXPECT_EQ(b->Prod->indEscala, ieNenhum) << "Add builds the item like New";
    EXPECT_EQ(int(nfe.pag->Add()->tBand), 255);
}

TEST(dfeNFe, BadListIndexRaisesTheRangeError)
{
    TNFe nfe;
    // Items checks its index against Count. On an empty list even index 0 raises, after one New
    // only index 0 is valid, and -1 raises as well.
    EXPECT_THROW(nfe.Det->Items(0), EListError);
    nfe.Det->New()->Prod->rastro->New();
    EXPECT_NO_THROW(nfe.Det->Items(0)->Prod->rastro->Items(0));
    EXPECT_THROW(nfe.Det->Items(1), EListError);
    EXPECT_THROW(nfe.Det->Items(-1), EListError);
    // A nested list checks its own range, whatever the range of the list that holds it.
    EXPECT_THROW(nfe.Det->Items(0)->Prod->rastro->Items(1), EListError);
    EXPECT_THROW(nfe.pag->Items(0), EListError);
    // GetItem applies the same range check as Items.
    EXPECT_THROW(nfe.Transp->Vol->GetItem(0), EListError);
}

TEST(dfeNFe, VersionReadsTwoWhenNoneIsStored)
{
    // Zero and negative stored versions both count as none and read back as 2.0. Positive values
    // read back as stored, and in each case the text shows two decimals, so 3.1 becomes 3.10.
    struct Case { double stored; double read; const char *text; } cases[] = {
        {0, 2.0, "versao=\"2.00\""},
        {-1, 2.0, "versao=\"2.00\""},
        {4.0, 4.0, "versao=\"4.00\""},
        {3.1, 3.1, "versao=\"3.10\""},
        {3.0, 3.0, "versao=\"3.00\""},
    };
    for (const auto &c : cases) {
        TInfNFe inf;
        inf.setVersao(c.stored);
        EXPECT_EQ(inf.Versao(), c.read) << c.stored;
        EXPECT_EQ(inf.VersaoStr(), QString::fromLatin1(c.text)) << c.stored;
    }
}

TEST(dfeNFe, FuelTypeText)
{
    // CombDescricao reads tpComb as a whole number and, for codes it knows, gives that number
    // padded to two digits plus a name, so "2" and "02" both give 02 - GASOLINA. Text that is not
    // a whole number, and numbers with no name such as 19, 0 or -2, come back unchanged. A leading
    // space is accepted but a trailing one is not, so " 2" is named while "2 " is returned as
    // given.
    struct Case { const char *tpComb; const char *text; } cases[] = {
        {"02", "02 - GASOLINA"}, {"2", "02 - GASOLINA"}, {"1", "01 - ALCOOL"},
        {"18", "18 - GASOLINA/ELETRICO"}, {"11", "11 - VIDE/CAMPO/OBSERVACAO"},
        {"19", "19"}, {"0", "0"}, {"-2", "-2"}, {"XX", "XX"}, {"", ""},
        {" 2", "02 - GASOLINA"}, {"2 ", "2 "}, {"2.0", "2.0"}, // only a whole number counts
    };
    for (const auto &c : cases) {
        TveicProd veic;
        veic.tpComb = QString::fromLatin1(c.tpComb);
        EXPECT_EQ(veic.CombDescricao(), QString::fromLatin1(c.text)) << c.tpComb;
    }
}

TEST(dfeNFe, DoubleFieldsKeepEveryDecimalAndFixedPointKeepsFour)
{
    TNFe nfe;
    TProd &prod = *nfe.Det->New()->Prod;
    // The double keeps 1.2345678 exactly. The same text as Currency is 12345.678 ticks, which
    // rounds to 12346 and shows as 1.2346; 1234.56789 likewise becomes 1234.5679.
    prod.vUnCom = 1.2345678;
    prod.qCom = C(u"1.2345678");
    nfe.cana->qTotMes = 1234.56789;
    nfe.cana->fordia->New()->qtde = C(u"1234.56789");
    EXPECT_EQ(prod.vUnCom, 1.2345678);
    EXPECT_EQ(prod.qCom.ToString(), QStringLiteral("1.2346"));
    EXPECT_EQ(nfe.cana->qTotMes, 1234.56789);
    EXPECT_EQ(nfe.cana->fordia->Items(0)->qtde.ToString(), QStringLiteral("1234.5679"));
}

// Fills every group and list of a document with values that differ from the defaults, one distinct
// marker per document so that a copy can be told from its source.
void Fill(TNFe &nfe, const QString &m, int items)
{
    // Each text field carries the marker m so that two filled documents differ, and each list gets
    // at least one item so the copy checks have something to walk.
    nfe.infNFe->ID = "NFe" + m;
    // A stored 4.0 differs from the 2.0 that a blank document reads, so a copy that lost the
    // version would show it.
    nfe.infNFe->setVersao(4.0);
    nfe.Ide->nNF = 123;
    nfe.Ide->natOp = "VENDA " + m;
    nfe.Ide->tpAmb = taHomologacao;
    nfe.Ide->dEmi = 45000.5;
    // The referenced-document entry sets one field in each of its nested groups, so a copy must
    // rebuild those groups as well as the entry.
    TNFrefCollectionItem *ref = nfe.Ide->NFref->New();
    ref->refNFe = "ref " + m;
    ref->RefNF->CNPJ = "refnf " + m;
    ref->RefNFP->modelo = "04";
    ref->RefECF->modelo = ECFModRef2D;
    nfe.Emit->xNome = "Emitente " + m;
    nfe.Emit->CRT = crtSimplesNacional;
    nfe.Emit->EnderEmit->xMun = "Cidade " + m;
    nfe.Avulsa->vDAR = C(u"10.5");
    nfe.Dest->xNome = "Destinatario " + m;
    nfe.Dest->EnderDest->CEP = 1310100;
    nfe.Retirada->xLgr = "Retirada " + m;
    nfe.Entrega->xLgr = "Entrega " + m;
    nfe.autXML->New()->CNPJCPF = "aut " + m;
    // items sets how many product lines are made. The Assign tests give source and target
    // different counts, so lines left in the target show up in Count.
    for (int i = 0; i < items; ++i) {
        TDetCollectionItem *det = nfe.Det->New();
        det->infAdProd = QStringLiteral("item %1 ").arg(i) + m;
        det->obsCont->xTexto = "cont " + m;
        det->obsFisco->xTexto = "fisco " + m;
        TProd &prod = *det->Prod;
        prod.nItem = i + 1;
        prod.xProd = "Produto " + m;
        prod.qCom = C(u"2.5");
        // Six decimals in the double unit price; as Currency it would keep only four.
        prod.vUnCom = 3.333333;
        prod.NVE->New()->NVE = "nve " + m;
        // The import declaration gets its own nested addition list, the deepest list in a product
        // line.
        TDICollectionItem *di = prod.DI->New();
        di->nDi = "di " + m;
        di->adi->New()->cFabricante = "fab " + m;
        prod.detExport->New()->nRE = "re " + m;
        prod.rastro->New()->nLote = "lote " + m;
        prod.veicProd->tpComb = "02";
        prod.med->New()->cProdANVISA = "anvisa " + m;
        prod.arma->New()->tpArma = taUsoRestrito;
        prod.comb->descANP = "anp " + m;
        prod.comb->CIDE->vCIDE = C(u"0.01");
        prod.comb->ICMS->vICMS = C(u"0.02");
        prod.comb->ICMSInter->vICMSSTDest = C(u"0.03");
        prod.comb->ICMSCons->UFcons = "SP";
        prod.comb->encerrante->nBico = 7;
        TImposto &imp = *det->Imposto;
        imp.vTotTrib = C(u"1.11");
        imp.ICMS->CST = cst60;
        imp.ICMS->vICMS = C(u"0.18");
        imp.IPI->qSelo = 3;
        imp.II->vBc = C(u"5");
        imp.PIS->CST = pis99;
        imp.PISST->vBc = C(u"6");
        imp.COFINS->CST = cof99;
        imp.COFINSST->vCOFINS = C(u"7");
        imp.ISSQN->cListServ = "14.01";
        imp.ICMSUFDest->vICMSUFDest = C(u"8");
    }
    nfe.Total->ICMSTot->vNF = C(u"99.99");
    nfe.Total->ISSQNtot->vServ = C(u"1");
    nfe.Total->retTrib->vIRRF = C(u"2");
    nfe.Transp->modFrete = mfSemFrete;
    nfe.Transp->Transporta->xNome = "Transportadora " + m;
    nfe.Transp->retTransp->CFOP = "5353";
    nfe.Transp->veicTransp->placa = "ABC1D23";
    // The volume carries two seals, so the copy test can tell a copied seal list, with a count of
    // 2, from the cleared one.
    TVolCollectionItem *vol = nfe.Transp->Vol->New();
    vol->qVol = 2;
    vol->Lacres->New()->nLacre = "lacre " + m;
    vol->Lacres->New()->nLacre = "lacre2 " + m;
    nfe.Transp->Reboque->New()->placa = "REB " + m;
    nfe.Cobr->Fat->nFat = "fat " + m;
    nfe.Cobr->Dup->New()->vDup = C(u"50");
    nfe.pag->vTroco = C(u"0.01");
    // The entry uses the card brand bcElo in place of the 255 marker; the copy test later changes
    // the brand on one side only.
    TpagCollectionItem *pag = nfe.pag->New();
    pag->tPag = fpCartaoCredito;
    pag->tBand = bcElo;
    pag->vPag = C(u"100");
    nfe.infIntermed->CNPJ = "intermed " + m;
    nfe.InfAdic->infCpl = "infCpl " + m;
    nfe.InfAdic->obsCont->New()->xCampo = "obscont " + m;
    nfe.InfAdic->obsFisco->New()->xCampo = "obsfisco " + m;
    nfe.InfAdic->procRef->New()->indProc = ipJusticaFederal;
    nfe.exporta->xLocEmbarq = "porto " + m;
    nfe.compra->xPed = "pedido " + m;
    nfe.cana->qTotMes = 1234.56789;
    nfe.cana->fordia->New()->dia = 12;
    nfe.cana->deduc->New()->xDed = "deduc " + m;
    nfe.infNFeSupl->qrCode = "qr " + m;
    nfe.signature->DigestValue = "digest " + m;
    nfe.procNFe->nProt = "prot " + m;
    nfe.procNFe->cStat = 100;
    nfe.infRespTec->idCSRT = 1;
}

// Compares what Fill wrote and checks, at every level, that the two documents share no object.
void ExpectSameContentsNothingShared(const TNFe &a, const TNFe &b)
{
    // The arguments must be distinct documents. Each EXPECT_NE on a pointer below shows that the
    // copy built its own object instead of sharing the source's.
    EXPECT_NE(&a, &b);
    EXPECT_EQ(a.infNFe->ID, b.infNFe->ID);
    EXPECT_EQ(a.infNFe->Versao(), b.infNFe->Versao());
    EXPECT_EQ(a.Ide->natOp, b.Ide->natOp);
    EXPECT_EQ(a.Ide->tpAmb, b.Ide->tpAmb);
    EXPECT_EQ(a.Ide->dEmi, b.Ide->dEmi);
    // Counts are asserted before each loop, so a mismatch stops before Items gets an index the
    // shorter list lacks. In a void helper, ASSERT returns from the helper, not from the whole
    // test.
    ASSERT_EQ(a.Ide->NFref->Count(), b.Ide->NFref->Count());
    for (int i = 0; i < a.Ide->NFref->Count(); ++i) {
        // Items are matched by index, so a copy must keep the source's order.
        const TNFrefCollectionItem *x = a.Ide->NFref->Items(i), *y = b.Ide->NFref->Items(i);
        EXPECT_NE(x, y);
        EXPECT_NE(x->RefNF.get(), y->RefNF.get());
        EXPECT_EQ(x->refNFe, y->refNFe);
        EXPECT_EQ(x->RefNF->CNPJ, y->RefNF->CNPJ);
        EXPECT_EQ(x->RefNFP->modelo, y->RefNFP->modelo);
        EXPECT_EQ(x->RefECF->modelo, y->RefECF->modelo);
    }
    EXPECT_NE(a.Emit.get(), b.Emit.get());
    EXPECT_NE(a.Emit->EnderEmit.get(), b.Emit->EnderEmit.get());
    EXPECT_EQ(a.Emit->xNome, b.Emit->xNome);
    EXPECT_EQ(a.Emit->CRT, b.Emit->CRT);
    EXPECT_EQ(a.Emit->EnderEmit->xMun, b.Emit->EnderEmit->xMun);
    EXPECT_EQ(a.Emit->EnderEmit->cPais, b.Emit->EnderEmit->cPais);
    EXPECT_EQ(a.Avulsa->vDAR, b.Avulsa->vDAR);
    EXPECT_EQ(a.Dest->xNome, b.Dest->xNome);
    EXPECT_EQ(a.Dest->EnderDest->CEP, b.Dest->EnderDest->CEP);
    EXPECT_EQ(a.Retirada->xLgr, b.Retirada->xLgr);
    EXPECT_EQ(a.Entrega->xLgr, b.Entrega->xLgr);
    ASSERT_EQ(a.autXML->Count(), b.autXML->Count());
    for (int i = 0; i < a.autXML->Count(); ++i)
        EXPECT_EQ(a.autXML->Items(i)->CNPJCPF, b.autXML->Items(i)->CNPJCPF);

    EXPECT_NE(a.Det.get(), b.Det.get());
    ASSERT_EQ(a.Det->Count(), b.Det->Count());
    for (int i = 0; i < a.Det->Count(); ++i) {
        const TDetCollectionItem *x = a.Det->Items(i), *y = b.Det->Items(i);
        EXPECT_NE(x, y);
        EXPECT_NE(x->Prod.get(), y->Prod.get());
        EXPECT_NE(x->Imposto.get(), y->Imposto.get());
        EXPECT_EQ(x->infAdProd, y->infAdProd);
        EXPECT_EQ(x->obsCont->xTexto, y->obsCont->xTexto);
        EXPECT_EQ(x->obsFisco->xTexto, y->obsFisco->xTexto);
        const TProd &p = *x->Prod, &q = *y->Prod;
        EXPECT_EQ(p.nItem, q.nItem);
        EXPECT_EQ(p.xProd, q.xProd);
        EXPECT_EQ(p.qCom, q.qCom);
        EXPECT_EQ(p.vUnCom, q.vUnCom);
        ASSERT_EQ(p.NVE->Count(), q.NVE->Count());
        ASSERT_EQ(p.DI->Count(), q.DI->Count());
        ASSERT_EQ(p.detExport->Count(), q.detExport->Count());
        ASSERT_EQ(p.rastro->Count(), q.rastro->Count());
        ASSERT_EQ(p.med->Count(), q.med->Count());
        ASSERT_EQ(p.arma->Count(), q.arma->Count());
        for (int k = 0; k < p.NVE->Count(); ++k)
            EXPECT_EQ(p.NVE->Items(k)->NVE, q.NVE->Items(k)->NVE);
        for (int k = 0; k < p.DI->Count(); ++k) {
            // The addition list inside each import declaration must also be the copy's own object.
            EXPECT_NE(p.DI->Items(k)->adi.get(), q.DI->Items(k)->adi.get());
            EXPECT_EQ(p.DI->Items(k)->nDi, q.DI->Items(k)->nDi);
            ASSERT_EQ(p.DI->Items(k)->adi->Count(), q.DI->Items(k)->adi->Count());
            for (int j = 0; j < p.DI->Items(k)->adi->Count(); ++j)
                EXPECT_EQ(p.DI->Items(k)->adi->Items(j)->cFabricante, q.DI->Items(k)->adi->Items(j)->cFabricante);
        }
        for (int k = 0; k < p.detExport->Count(); ++k)
            EXPECT_EQ(p.detExport->Items(k)->nRE, q.detExport->Items(k)->nRE);
        for (int k = 0; k < p.rastro->Count(); ++k) {
            EXPECT_NE(p.rastro->Items(k), q.rastro->Items(k));
            EXPECT_EQ(p.rastro->Items(k)->nLote, q.rastro->Items(k)->nLote);
        }
        for (int k = 0; k < p.med->Count(); ++k)
            EXPECT_EQ(p.med->Items(k)->cProdANVISA, q.med->Items(k)->cProdANVISA);
        for (int k = 0; k < p.arma->Count(); ++k)
            EXPECT_EQ(p.arma->Items(k)->tpArma, q.arma->Items(k)->tpArma);
        EXPECT_EQ(p.veicProd->tpComb, q.veicProd->tpComb);
        EXPECT_NE(p.comb.get(), q.comb.get());
        EXPECT_EQ(p.comb->descANP, q.comb->descANP);
        EXPECT_EQ(p.comb->CIDE->vCIDE, q.comb->CIDE->vCIDE);
        EXPECT_EQ(p.comb->ICMS->vICMS, q.comb->ICMS->vICMS);
        EXPECT_EQ(p.comb->ICMSInter->vICMSSTDest, q.comb->ICMSInter->vICMSSTDest);
        EXPECT_EQ(p.comb->ICMSCons->UFcons, q.comb->ICMSCons->UFcons);
        EXPECT_EQ(p.comb->encerrante->nBico, q.comb->encerrante->nBico);
        const TImposto &s = *x->Imposto, &t = *y->Imposto;
        EXPECT_NE(s.ICMS.get(), t.ICMS.get());
        EXPECT_EQ(s.vTotTrib, t.vTotTrib);
        EXPECT_EQ(s.ICMS->CST, t.ICMS->CST);
        EXPECT_EQ(s.ICMS->vICMS, t.ICMS->vICMS);
        EXPECT_EQ(s.IPI->qSelo, t.IPI->qSelo);
        EXPECT_EQ(s.II->vBc, t.II->vBc);
        EXPECT_EQ(s.PIS->CST, t.PIS->CST);
        EXPECT_EQ(s.PISST->vBc, t.PISST->vBc);
        EXPECT_EQ(s.COFINS->CST, t.COFINS->CST);
        EXPECT_EQ(s.COFINSST->vCOFINS, t.COFINSST->vCOFINS);
        EXPECT_EQ(s.ISSQN->cListServ, t.ISSQN->cListServ);
        EXPECT_EQ(s.ICMSUFDest->vICMSUFDest, t.ICMSUFDest->vICMSUFDest);
    }

    EXPECT_EQ(a.Total->ICMSTot->vNF, b.Total->ICMSTot->vNF);
    EXPECT_EQ(a.Total->ISSQNtot->vServ, b.Total->ISSQNtot->vServ);
    EXPECT_EQ(a.Total->retTrib->vIRRF, b.Total->retTrib->vIRRF);
    EXPECT_EQ(a.Transp->modFrete, b.Transp->modFrete);
    EXPECT_EQ(a.Transp->Transporta->xNome, b.Transp->Transporta->xNome);
    EXPECT_EQ(a.Transp->retTransp->CFOP, b.Transp->retTransp->CFOP);
    EXPECT_EQ(a.Transp->veicTransp->placa, b.Transp->veicTransp->placa);
    ASSERT_EQ(a.Transp->Vol->Count(), b.Transp->Vol->Count());
    for (int i = 0; i < a.Transp->Vol->Count(); ++i) {
        const TVolCollectionItem *x = a.Transp->Vol->Items(i), *y = b.Transp->Vol->Items(i);
        EXPECT_NE(x->Lacres.get(), y->Lacres.get());
        EXPECT_EQ(x->qVol, y->qVol);
        ASSERT_EQ(x->Lacres->Count(), y->Lacres->Count());
        for (int k = 0; k < x->Lacres->Count(); ++k)
            EXPECT_EQ(x->Lacres->Items(k)->nLacre, y->Lacres->Items(k)->nLacre);
    }
    ASSERT_EQ(a.Transp->Reboque->Count(), b.Transp->Reboque->Count());
    for (int i = 0; i < a.Transp->Reboque->Count(); ++i)
        EXPECT_EQ(a.Transp->Reboque->Items(i)->placa, b.Transp->Reboque->Items(i)->placa);
    EXPECT_EQ(a.Cobr->Fat->nFat, b.Cobr->Fat->nFat);
    ASSERT_EQ(a.Cobr->Dup->Count(), b.Cobr->Dup->Count());
    for (int i = 0; i < a.Cobr->Dup->Count(); ++i)
        EXPECT_EQ(a.Cobr->Dup->Items(i)->vDup, b.Cobr->Dup->Items(i)->vDup);
    EXPECT_EQ(a.pag->vTroco, b.pag->vTroco);
    ASSERT_EQ(a.pag->Count(), b.pag->Count());
    for (int i = 0; i < a.pag->Count(); ++i) {
        // Payment entries are compared by pointer too, so a card brand changed in the copy cannot
        // reach the source.
        EXPECT_NE(a.pag->Items(i), b.pag->Items(i));
        EXPECT_EQ(a.pag->Items(i)->tPag, b.pag->Items(i)->tPag);
        EXPECT_EQ(a.pag->Items(i)->tBand, b.pag->Items(i)->tBand);
        EXPECT_EQ(a.pag->Items(i)->vPag, b.pag->Items(i)->vPag);
    }
    EXPECT_EQ(a.infIntermed->CNPJ, b.infIntermed->CNPJ);
    EXPECT_EQ(a.InfAdic->infCpl, b.InfAdic->infCpl);
    ASSERT_EQ(a.InfAdic->obsCont->Count(), b.InfAdic->obsCont->Count());
    ASSERT_EQ(a.InfAdic->obsFisco->Count(), b.InfAdic->obsFisco->Count());
    ASSERT_EQ(a.InfAdic->procRef->Count(), b.InfAdic->procRef->Count());
    for (int i = 0; i < a.InfAdic->obsCont->Count(); ++i)
        EXPECT_EQ(a.InfAdic->obsCont->Items(i)->xCampo, b.InfAdic->obsCont->Items(i)->xCampo);
    for (int i = 0; i < a.InfAdic->obsFisco->Count(); ++i)
        EXPECT_EQ(a.InfAdic->obsFisco->Items(i)->xCampo, b.InfAdic->obsFisco->Items(i)->xCampo);
    for (int i = 0; i < a.InfAdic->procRef->Count(); ++i)
        EXPECT_EQ(a.InfAdic->procRef->Items(i)->indProc, b.InfAdic->procRef->Items(i)->indProc);
    EXPECT_EQ(a.exporta->xLocEmbarq, b.exporta->xLocEmbarq);
    EXPECT_EQ(a.compra->xPed, b.compra->xPed);
    EXPECT_EQ(a.cana->qTotMes, b.cana->qTotMes);
    ASSERT_EQ(a.cana->fordia->Count(), b.cana->fordia->Count());
    ASSERT_EQ(a.cana->deduc->Count(), b.cana->deduc->Count());
    for (int i = 0; i < a.cana->fordia->Count(); ++i)
        EXPECT_EQ(a.cana->fordia->Items(i)->dia, b.cana->fordia->Items(i)->dia);
    for (int i = 0; i < a.cana->deduc->Count(); ++i)
        EXPECT_EQ(a.cana->deduc->Items(i)->xDed, b.cana->deduc->Items(i)->xDed);
    EXPECT_EQ(a.infNFeSupl->qrCode, b.infNFeSupl->qrCode);
    // The signature group must not be shared, since a Clear on one document's signature would
    // otherwise empty the other's.
    EXPECT_NE(a.signature.get(), b.signature.get());
    EXPECT_EQ(a.signature->DigestValue, b.signature->DigestValue);
    EXPECT_EQ(a.procNFe->nProt, b.procNFe->nProt);
    EXPECT_EQ(a.procNFe->cStat, b.procNFe->cStat);
    EXPECT_EQ(a.infRespTec->idCSRT, b.infRespTec->idCSRT);
}

TEST(dfeNFe, AssignMakesADeepCopyThatOutlivesItsSource)
{
    auto source = std::make_unique<TNFe>();
    Fill(*source, "S", 2);
    auto copy = std::make_unique<TNFe>();
    Fill(*copy, "old", 5); // the target's own items and entries must all go
    // Assign replaces the target's contents. Its five lines and its own referenced documents and
    // volumes go, and the source's are copied, which gives the counts checked next.
    copy->Assign(*source);
    ASSERT_EQ(copy->Det->Count(), 2);
    EXPECT_EQ(copy->Ide->NFref->Count(), 1);
    EXPECT_EQ(copy->Transp->Vol->Items(0)->Lacres->Count(), 2);
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(copy->Det->Items(i)->Prod->rastro->Count(), 1);
    ExpectSameContentsNothingShared(*source, *copy);
    EXPECT_EQ(copy->Emit->xNome, QStringLiteral("Emitente S"));

    // Changing the copy leaves the source alone, at every depth.
    copy->Emit->xNome = "changed";
    copy->Det->Items(0)->Prod->rastro->Items(0)->nLote = "changed";
    copy->Det->Items(1)->Imposto->ICMS->vICMS = C(u"1");
    // The copy gains a third line here; the end of the test checks it after the source is gone.
    copy->Det->New();
    copy->pag->Items(0)->tBand = bcVisa;
    // Clearing the copy's seal list must leave the source's two seals in place.
    copy->Transp->Vol->Items(0)->Lacres->Clear();
    copy->pag->vTroco = Currency(0);
    EXPECT_EQ(source->Emit->xNome, QStringLiteral("Emitente S"));
    EXPECT_EQ(source->Det->Items(0)->Prod->rastro->Items(0)->nLote, QStringLiteral("lote S"));
    EXPECT_EQ(source->Det->Items(1)->Imposto->ICMS->vICMS, C(u"0.18"));
    EXPECT_EQ(source->Det->Count(), 2);
    EXPECT_EQ(source->pag->Items(0)->tBand, bcElo);
    EXPECT_EQ(source->Transp->Vol->Items(0)->Lacres->Count(), 2);
    EXPECT_EQ(source->pag->vTroco, C(u"0.01"));

    // Destroying the source leaves the copy intact (the sanitizer build checks every free).
    auto second = std::make_unique<TNFe>();
    // This second copy is taken while the source still exists and is read after the source is
    // destroyed, so nothing it holds may point into the source.
    second->Assign(*source);
    source.reset();
    EXPECT_EQ(second->Det->Items(1)->Prod->rastro->Items(0)->nLote, QStringLiteral("lote S"));
    EXPECT_EQ(second->pag->Items(0)->vPag, Currency(100));
    // Two copied lines plus the one added above.
    EXPECT_EQ(copy->Det->Count(), 3);
}

TEST(dfeNFe, AssignFromAnEmptyDocumentResetsEverything)
{
    TNFe blank;
    TNFe nfe;
    Fill(nfe, "X", 3);
    // Assigning a blank document returns a filled one to the defaults: lists empty, enumerations
    // and the emitter's country back to their new-document values, and texts empty.
    nfe.Assign(blank);
    EXPECT_EQ(nfe.Det->Count(), 0);
    EXPECT_EQ(nfe.pag->Count(), 0);
    EXPECT_EQ(nfe.pag->vTroco, Currency(0));
    EXPECT_EQ(nfe.Emit->CRT, crtRegimeNormal);
    EXPECT_EQ(nfe.Emit->EnderEmit->cPais, 1058);
    EXPECT_TRUE(nfe.signature->DigestValue.isEmpty());
    EXPECT_EQ(nfe.procNFe->cStat, 0);
    // The version is copied as read, so the copy of a document without one stores 2.0.
    EXPECT_EQ(nfe.infNFe->Versao(), 2.0);
    // Assigning a document to itself must leave it unchanged; here it is already empty, so Count
    // stays 0.
    nfe.Assign(nfe);
    EXPECT_EQ(nfe.Det->Count(), 0);
}

TEST(dfeNFe, AssigningAListReplacesItsItemsWithCopies)
{
    TNFe a, b;
    Fill(a, "A", 2);
    Fill(b, "B", 4);
    // The pointer is kept to show that list Assign works in place rather than installing a new
    // list object.
    TDetCollection *ownList = b.Det.get();
    b.Det->Assign(*a.Det);
    EXPECT_EQ(b.Det.get(), ownList) << "the owned list object stays";
    ASSERT_EQ(b.Det->Count(), 2);
    EXPECT_NE(b.Det->Items(0), a.Det->Items(0));
    EXPECT_EQ(b.Det->Items(1)->infAdProd, QStringLiteral("item 1 A"));
    // vTroco belongs to the payment list itself, not to its entries, and list Assign copies it
    // too.
    b.pag->Assign(*a.pag);
    EXPECT_EQ(b.pag->vTroco, a.pag->vTroco);
    b.Det->Assign(*b.Det);
    EXPECT_EQ(b.Det->Count(), 2) << "assigning a list to itself keeps its items";
}

TEST(dfeNFe, SignatureClearEmptiesItsTexts)
{
    TSignature sig;
    sig.URI = "#NFe1";
    sig.DigestValue = "d";
    sig.SignatureValue = "s";
    sig.X509Certificate = "c";
    TSignature copy;
    // The copy is made before Clear, so clearing the source afterwards shows that the copy holds
    // its own strings.
    copy.Assign(sig);
    sig.Clear();
    EXPECT_TRUE(sig.URI.isEmpty() && sig.DigestValue.isEmpty() && sig.SignatureValue.isEmpty()
                && sig.X509Certificate.isEmpty());
    EXPECT_EQ(copy.URI, QStringLiteral("#NFe1"));
    EXPECT_EQ(copy.X509Certificate, QStringLiteral("c"));
}

} // namespace

// A document text in the system's code page read straight into the document; what it lacks keeps its values,
// and a text the reader refuses raises its error.
TEST(dfeNFe, SetXMLStringReadsTheTextIntoTheDocument)
{
    TNFe nfe;
    nfe.Dest->xNome = QStringLiteral("antes");
    // The text is a narrow byte string in the system's code page, and its accented bytes in xNome
    // must arrive as the accented characters checked below.
    nfe.SetXMLString("<NFe><infNFe Id=\"NFe35101158716523000119550010000000011003000000\" versao=\"4.00\"><ide><cUF>35</cUF>"
                     "<nNF>12</nNF></ide><emit><xNome>Caf\xe9 S\xe3o Jo\xe3o</xNome></emit></infNFe></NFe>");
    EXPECT_EQ(nfe.infNFe->ID, QStringLiteral("NFe35101158716523000119550010000000011003000000"));
    EXPECT_DOUBLE_EQ(nfe.infNFe->Versao(), 4.0);
    EXPECT_EQ(nfe.Ide->cUF, 35);
    EXPECT_EQ(nfe.Ide->nNF, 12);
    EXPECT_EQ(nfe.Emit->xNome, QString::fromUtf8("Café São João"));
    // The text has no recipient, so the name set before reading survives; reading fills what it
    // finds and leaves the rest.
    EXPECT_EQ(nfe.Dest->xNome, QStringLiteral("antes"));

    // The reader refuses this second text, and SetXMLString raises Exception.
    EXPECT_THROW(nfe.SetXMLString("<NFe><infNFe versao=\"4.00\"><ide><nNF>1</nNF></ide></infNFe></NFe>"), Exception);
}
