// The NF-e XML reader, through the document collection, on small documents that show one rule each.
#include "nfe/PdvNFe.h"
#include "nfe/PdvNFeNotasFiscais.h"
#include "platform/PdvDateTime.h"
#include "platform/PdvException.h"

#include <QDateTime>
#include <gtest/gtest.h>

namespace {

// Converts a UTF-8 literal, so that accented expected values compare as Unicode text.
QString S(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// Turns a local date and time into the double date-time the reader stores, with midnight as the
// default. A time read alone, such as hSaiEnt, is compared with this value on 1899-12-30. A dhEmi
// written with a "-03:00" offset is expected as its written wall-clock time.
double DataHora(int a, int m, int d, int h = 0, int n = 0, int s = 0)
{
    return PdvDateTime::FromQDateTime(QDateTime(QDate(a, m, d), QTime(h, n, s)));
}

// One document: the body goes inside infNFe.
QString Doc(const char *versao, const QString &corpo)
{
    // The versao attribute chooses the layout whose fields are read. The tests below put fields of
    // several layouts into one body and check which of them each version takes.
    return S("<NFe xmlns=\"http://www.portalfiscal.inf.br/nfe\"><infNFe versao=\"") + S(versao)
           + S("\" Id=\"NFe35200100000000000000650010000000011000000010\">") + corpo + S("</infNFe></NFe>");
}

QString Item(int n, const QString &conteudo)
{
    // nItem is in double quotes here. AspasDoNumeroDoItem builds single-quoted items by hand.
    return QStringLiteral("<det nItem=\"%1\">").arg(n) + conteudo + S("</det>");
}

// One document agent for each test. Ler and Falha clear its collection before loading, so Items(0)
// is always the document just loaded. Each test uses a returned reference only before its next Ler
// or Falha. Some tests instead call setXML on the entry already loaded, to see what a reload
// keeps.
class LeituraTest : public ::testing::Test
{
protected:
    TPdvNFe pdv;

    TNFe &Ler(const QString &xml)
    {
        pdv.NotasFiscais().Clear();
        // Loads a single document and hands back the note that was read, for field checks.
        EXPECT_TRUE(pdv.NotasFiscais().LoadFromString(xml));
        return pdv.NotasFiscais().Items(0)->NFe();
    }

    // Gives the message of the Exception the load throws, or "(sem erro)" when it throws none.
    // This lets a test compare error texts directly.
    QString Falha(const QString &xml)
    {
        pdv.NotasFiscais().Clear();
        try {
            pdv.NotasFiscais().LoadFromString(xml);
        } catch (const Exception &e) {
            return e.Message();
        }
        return S("(sem erro)");
    }
};

TEST_F(LeituraTest, IdentificadorEVersao)
{
    // An Id of just "NFe" with nothing after it counts as missing, the same as no Id at all.
    EXPECT_EQ(Falha(S("<NFe><infNFe versao=\"4.00\" Id=\"NFe\"></infNFe></NFe>")), S("Não encontrei o atributo: Id"));
    EXPECT_EQ(Falha(S("<NFe><infNFe versao=\"4.00\"></infNFe></NFe>")), S("Não encontrei o atributo: Id"));
    // A non-numeric versao is reported like an absent one. Here the Id is valid, so only versao
    // can fail.
    EXPECT_EQ(Falha(S("<NFe><infNFe versao=\"x\" Id=\"NFe1\"></infNFe></NFe>")), S("Não encontrei o atributo: versao"));
    EXPECT_EQ(Falha(S("<NFe><infNFe Id=\"NFe1\"></infNFe></NFe>")), S("Não encontrei o atributo: versao"));
    // The entry of a document that failed stays with what was read.
    EXPECT_EQ(pdv.NotasFiscais().Count(), 1);
    EXPECT_EQ(pdv.NotasFiscais().Items(0)->NFe().infNFe->ID, S("NFe1"));

    // nfeProc carries its own versao first: the document's is that of infNFe.
    TNFe &nfe = Ler(S("<nfeProc versao=\"3.10\"><NFe><infNFe versao=\"4.00\" Id=\"NFe35\"><ide><indIntermed>1</indIntermed>"
                      "</ide></infNFe></NFe></nfeProc>"));
    EXPECT_DOUBLE_EQ(nfe.infNFe->Versao(), 4.0);
    EXPECT_EQ(nfe.infNFe->ID, S("NFe35"));
    EXPECT_EQ(nfe.Ide->indIntermed, iiOperacaoComIntermediador);
}

TEST_F(LeituraTest, PortasDeVersaoDoIde)
{
    // This ide carries fields of every layout. Each version reads its own: 3.10 and later take
    // dhEmi, while 2.00 takes dEmi, dSaiEnt and hSaiEnt.
    const QString ide = S("<ide><cUF>35</cUF><cNF>0</cNF><natOp>Venda</natOp><mod>65</mod><dhEmi>2020-01-15T10:20:30-03:00</dhEmi>"
                          "<dEmi>2019-02-03</dEmi><dSaiEnt>2019-02-04</dSaiEnt><hSaiEnt>08:09:10</hSaiEnt><idDest>2</idDest>"
                          "<indFinal>1</indFinal><indPres>1</indPres><indIntermed>1</indIntermed><tpNF>1</tpNF>"
                          "<dhCont>2020-01-16T00:00:00</dhCont></ide>");
    TNFe &v310 = Ler(Doc("3.10", ide));
    EXPECT_DOUBLE_EQ(v310.Ide->dEmi, DataHora(2020, 1, 15, 10, 20, 30));
    EXPECT_EQ(v310.Ide->indFinal, cfConsumidorFinal);
    EXPECT_EQ(v310.Ide->idDest, doInterestadual);
    // indIntermed is present in the text but is not read under 3.10, so the default stays.
    EXPECT_EQ(v310.Ide->indIntermed, iiSemOperacao);
    EXPECT_EQ(v310.Ide->cNF, -2);
    // NFC-e of layout 4.00 without indPag.
    EXPECT_EQ(Ler(Doc("4.00", ide)).Ide->indPag, ipNenhum);

    TNFe &v200 = Ler(Doc("2.00", ide));
    EXPECT_DOUBLE_EQ(v200.Ide->dEmi, DataHora(2019, 2, 3));
    EXPECT_DOUBLE_EQ(v200.Ide->dSaiEnt, DataHora(2019, 2, 4));
    EXPECT_DOUBLE_EQ(v200.Ide->hSaiEnt, DataHora(1899, 12, 30, 8, 9, 10));
    // Under 2.00, indFinal, indPres and idDest are not read, and their defaults come out even
    // though the text sets them to 1, 1 and 2.
    EXPECT_EQ(v200.Ide->indFinal, cfNao);
    EXPECT_EQ(v200.Ide->indPres, pcNao);
    EXPECT_EQ(v200.Ide->idDest, doInterna);
    // dhCont is read in every version.
    EXPECT_DOUBLE_EQ(v200.Ide->dhCont, DataHora(2020, 1, 16));
    EXPECT_EQ(v200.Ide->tpNF, tnSaida);
}

TEST_F(LeituraTest, DocumentosReferenciados)
{
    // One NFref of each kind: a paper NF, an ECF coupon, a producer note and an NF-e key. The
    // order of the list follows the text.
    TNFe &nfe = Ler(Doc("4.00", S("<ide><NFref><refNF><cUF>35</cUF><AAMM>2001</AAMM><CNPJ>11</CNPJ><mod>55</mod><serie>1</serie>"
                                  "<nNF>7</nNF></refNF></NFref><NFref><refECF><mod>2D</mod><nECF>3</nECF><nCOO>44</nCOO></refECF>"
                                  "</NFref><NFref><refNFP><cUF>41</cUF><AAMM>1912</AAMM><CPF>123</CPF><IE>ISENTO</IE><mod>04</mod>"
                                  "<serie>2</serie><nNF>9</nNF></refNFP></NFref><NFref><refNFe>3520</refNFe></NFref></ide>")));
    ASSERT_EQ(nfe.Ide->NFref->Count(), 4);
    const auto &nf = *nfe.Ide->NFref->Items(0);
    // Every NFref entry has all of its reference groups. The groups the text did not fill keep
    // their defaults, such as RefECF's empty model in the NF entry and RefNF's model 0 in the ECF
    // entry.
    EXPECT_EQ(nf.RefNF->modelo, 55);
    EXPECT_EQ(nf.RefNF->nNF, 7);
    EXPECT_EQ(nf.RefNF->AAMM, S("2001"));
    // The NF's own "mod" is no ECF model.
    EXPECT_EQ(nf.RefECF->modelo, ECFModRefVazio);
    const auto &ecf = *nfe.Ide->NFref->Items(1);
    EXPECT_EQ(ecf.RefECF->modelo, ECFModRef2D);
    EXPECT_EQ(ecf.RefECF->nCOO, S("44"));
    EXPECT_EQ(ecf.RefNF->modelo, 0);
    const auto &nfp = *nfe.Ide->NFref->Items(2);
    // The producer note's "04" is kept as the text "4", and the CPF goes into the shared CNPJCPF
    // field.
    EXPECT_EQ(nfp.RefNFP->modelo, S("4"));
    EXPECT_EQ(nfp.RefNFP->CNPJCPF, S("123"));
    EXPECT_EQ(nfe.Ide->NFref->Items(3)->refNFe, S("3520"));
}

TEST_F(LeituraTest, EmitenteDestinatarioELocais)
{
    TNFe &nfe = Ler(Doc("4.00", S("<emit><CPF>12345678909</CPF><xNome>Padaria São João</xNome><enderEmit><xLgr>Rua A</xLgr>"
                                  "<CEP>01001000</CEP></enderEmit><CRT>1</CRT></emit><retirada><CNPJ>1</CNPJ><xLgr>B</xLgr></retirada>")));
    EXPECT_EQ(nfe.Emit->CNPJCPF, S("12345678909"));
    EXPECT_EQ(nfe.Emit->xNome, S("Padaria São João"));
    EXPECT_EQ(nfe.Emit->CRT, crtSimplesNacional);
    // CEP is stored as a number, so the leading zero of "01001000" is lost.
    EXPECT_EQ(nfe.Emit->EnderEmit->CEP, 1001000);
    // An enderEmit without a country is given 1058 and "BRASIL", but retirada is not: it keeps 0
    // and an empty name.
    EXPECT_EQ(nfe.Emit->EnderEmit->cPais, 1058);
    EXPECT_EQ(nfe.Emit->EnderEmit->xPais, S("BRASIL"));
    EXPECT_EQ(nfe.Retirada->cPais, 0);
    EXPECT_EQ(nfe.Retirada->xPais, QString());
    EXPECT_EQ(nfe.Retirada->xLgr, S("B"));
    // With no dest group the recipient is a non-contributor. A dest without indIEDest, as in the
    // last check, gives a contributor, and indIEDest 9 gives a non-contributor.
    EXPECT_EQ(nfe.Dest->indIEDest, inNaoContribuinte);

    TNFe &comDest = Ler(Doc("4.00", S("<dest><idEstrangeiro>X1</idEstrangeiro><xNome>Fulano</xNome><enderDest><xPais>ARGENTINA"
                                      "</xPais><cPais>639</cPais></enderDest><indIEDest>9</indIEDest><email>a@b</email></dest>")));
    EXPECT_EQ(comDest.Dest->indIEDest, inNaoContribuinte);
    EXPECT_EQ(comDest.Dest->idEstrangeiro, S("X1"));
    EXPECT_EQ(comDest.Dest->EnderDest->xPais, S("ARGENTINA"));
    EXPECT_EQ(comDest.Dest->EnderDest->cPais, 639);
    EXPECT_EQ(comDest.Dest->Email, S("a@b"));
    EXPECT_EQ(Ler(Doc("4.00", S("<dest><xNome>Fulano</xNome></dest>"))).Dest->indIEDest, inContribuinte);
}

TEST_F(LeituraTest, ItensNaOrdemDoTextoComONumeroDoAtributo)
{
    // The items are out of number order and have a CR LF between them. The list follows the text,
    // and each nItem comes from the item's own attribute.
    const QString itens = Item(3, S("<prod><cProd>C</cProd></prod>")) + S("\r\n") + Item(1, S("<prod><cProd>A</cProd></prod>"))
                          + Item(2, S("<prod><cProd>B</cProd></prod>"));
    // The empty total group is needed: as shown below, a body without "<total" reads no items.
    TNFe &nfe = Ler(Doc("4.00", itens + S("<total></total>")));
    ASSERT_EQ(nfe.Det->Count(), 3);
    const char *codigos[] = {"C", "A", "B"};
    const int numeros[] = {3, 1, 2};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(nfe.Det->Items(i)->Prod->nItem, numeros[i]);
        EXPECT_EQ(nfe.Det->Items(i)->Prod->cProd, S(codigos[i]));
    }

    // Without any "<total" no item is read, and the items read before are cleared.
    NotaFiscal &nota = *pdv.NotasFiscais().Items(0);
    // setXML re-reads the entry that is already loaded, so the items left from the read above are
    // what gets cleared.
    nota.setXML(Doc("4.00", itens));
    EXPECT_EQ(nota.NFe().Det->Count(), 0);
}

// The CR LF pairs of the items block are removed; a carriage return or a line feed standing alone stays,
// also when it comes before the first pair.
TEST_F(LeituraTest, QuebrasDeLinhaDosItens)
{
    struct Caso
    {
        const char *xProd;
        const char *lido;
    } casos[] = {
        {"A\r\nB", "AB"},
        {"A\r\r\nB", "A\rB"},
        {"A\n\rB", "A\n\rB"},
        {"A\rB", "A\rB"},
    };
    for (const auto &c : casos) {
        TNFe &nfe = Ler(Doc("4.00", Item(1, S("<prod><xProd>") + S(c.xProd) + S("</xProd></prod>")) + S("<total></total>")));
        ASSERT_EQ(nfe.Det->Count(), 1);
        EXPECT_EQ(nfe.Det->Items(0)->Prod->xProd, S(c.lido)) << c.xProd;
    }
}

TEST_F(LeituraTest, AspasDoNumeroDoItem)
{
    // Each item is read by its own quote, whichever the version's attribute uses.
    const QString corpo = S("<det nItem='1'><prod><cProd>A</cProd></prod></det>"
                            "<det nItem=\"2\"><prod><cProd>B</cProd></prod></det><total></total>");
    // The second document also writes the infNFe attributes in single quotes. Both items must read
    // the same either way.
    for (const QString &documento : {Doc("4.00", corpo), S("<NFe><infNFe versao='4.00' Id='NFe35'>") + corpo + S("</infNFe></NFe>")}) {
        TNFe &nfe = Ler(documento);
        ASSERT_EQ(nfe.Det->Count(), 2);
        EXPECT_EQ(nfe.Det->Items(0)->Prod->nItem, 1);
        EXPECT_EQ(nfe.Det->Items(0)->Prod->cProd, S("A"));
        EXPECT_EQ(nfe.Det->Items(1)->Prod->nItem, 2);
        EXPECT_EQ(nfe.Det->Items(1)->Prod->cProd, S("B"));
    }
}

TEST_F(LeituraTest, ItemNaoAlcancaOutroItem)
{
    // The second item has no infAdProd: it must not take the first one's.
    TNFe &nfe = Ler(Doc("4.00", Item(1, S("<prod><cProd>A</cProd></prod><infAdProd>so do um</infAdProd>"))
                                    + Item(2, S("<prod><cProd>B</cProd></prod>")) + S("<total></total>")));
    ASSERT_EQ(nfe.Det->Count(), 2);
    EXPECT_EQ(nfe.Det->Items(0)->infAdProd, S("so do um"));
    EXPECT_EQ(nfe.Det->Items(1)->infAdProd, QString());
}

TEST_F(LeituraTest, Produto)
{
    // This product holds 4.00-only fields, padded CFOP text, amounts with more than four decimals,
    // two DI groups and two detExport groups. The 3.10 check below reuses it.
    const QString prod = S("<prod><cProd>1</cProd><indEscala>N</indEscala><CNPJFab>99</CNPJFab><cBenef>B1</cBenef><CFOP> 5102 </CFOP>"
                           "<qCom>1.23456</qCom><vUnCom>10.1234567890</vUnCom><vProd>12.50</vProd><indTot>1.00</indTot>"
                           "<DI><nDI>1</nDI><dDI>2020-01-02</dDI><tpViaTransp>4</tpViaTransp><adi><nAdicao>1</nAdicao><nSeqAdic>1"
                           "</nSeqAdic></adi><adi><nAdicao>2</nAdicao></adi></DI><DI><nDI>2</nDI><adi><nAdicao>9</nAdicao></adi></DI>"
                           "<detExport><nDraw>D1</nDraw></detExport><detExport><nDraw>D2</nDraw><exportInd><nRE>R</nRE>"
                           "<chNFe>K</chNFe><qExport>2.5</qExport></exportInd></detExport>"
                           "<comb><cProdANP>1</cProdANP><pMixGN>12.5</pMixGN><UFCons>SP</UFCons></comb></prod>");
    TNFe &v400 = Ler(Doc("4.00", Item(1, prod) + S("<total/>")));
    const TProd &p = *v400.Det->Items(0)->Prod;
    EXPECT_EQ(p.indEscala, ieNaoRelevante);
    EXPECT_EQ(p.CNPJFab, S("99"));
    // The blanks around CFOP are trimmed.
    EXPECT_EQ(p.CFOP, S("5102"));
    // Currency keeps four decimal places, so 1.23456 is stored as 1.2346. vUnCom, a double, keeps
    // all ten decimals.
    EXPECT_EQ(p.qCom, Currency::Parse(u"1.2346"));
    EXPECT_DOUBLE_EQ(p.vUnCom, 10.1234567890);
    EXPECT_EQ(p.vProd, Currency::Parse(u"12.5"));
    // An indTot written as "1.00" still counts as 1 and adds to the total.
    EXPECT_EQ(p.IndTot, itSomaTotalNFe);
    ASSERT_EQ(p.DI->Count(), 2);
    EXPECT_EQ(p.DI->Items(0)->adi->Count(), 2);
    EXPECT_EQ(p.DI->Items(0)->tpViaTransp, tvAerea);
    EXPECT_DOUBLE_EQ(p.DI->Items(0)->dDi, DataHora(2020, 1, 2));
    EXPECT_EQ(p.DI->Items(1)->adi->Count(), 1);
    EXPECT_EQ(p.DI->Items(1)->adi->Items(0)->nAdicao, 9);
    // The second DI has no tpViaTransp, yet the expected value is tvMaritima and not the first
    // DI's tvAerea.
    EXPECT_EQ(p.DI->Items(1)->tpViaTransp, tvMaritima);
    ASSERT_EQ(p.detExport->Count(), 2);
    EXPECT_EQ(p.detExport->Items(0)->nDraw, S("D1"));
    EXPECT_EQ(p.detExport->Items(0)->nRE, QString());
    // The first detExport has no exportInd, so nRE stays empty and qExport stays zero. Nothing
    // leaks from the second group.
    EXPECT_EQ(p.detExport->Items(0)->qExport, Currency(0));
    EXPECT_EQ(p.detExport->Items(1)->chNFe, S("K"));
    EXPECT_EQ(p.comb->pMixGN, Currency::Parse(u"12.5"));
    EXPECT_EQ(p.comb->UFcons, S("SP"));
    // Without an ICMSCons group, the fuel's UFCons also fills ICMSCons->UFcons.
    EXPECT_EQ(p.comb->ICMSCons->UFcons, S("SP"));

    // Layout 3.10 leaves the 4.00 fields unread; indTot 0 and a missing one do not add to the total.
    QString p310 = prod;
    // Under 3.10 an indTot of 0 must leave the item out of the total, the same as the missing
    // indTot in the 4.00 check that follows.
    p310.replace(S("<indTot>1.00</indTot>"), S("<indTot>0</indTot>"));
    const TProd &q = *Ler(Doc("3.10", Item(1, p310) + S("<total/>"))).Det->Items(0)->Prod;
    EXPECT_EQ(q.indEscala, ieNenhum);
    EXPECT_EQ(q.CNPJFab, QString());
    EXPECT_EQ(q.cBenef, QString());
    EXPECT_EQ(q.IndTot, itNaoSomaTotalNFe);
    EXPECT_EQ(Ler(Doc("4.00", Item(1, S("<prod><cProd>1</cProd></prod>")) + S("<total/>"))).Det->Items(0)->Prod->indEscala, ieNenhum);
    EXPECT_EQ(Ler(Doc("4.00", Item(1, S("<prod><cProd>1</cProd></prod>")) + S("<total/>"))).Det->Items(0)->Prod->IndTot,
              itNaoSomaTotalNFe);

    // The fuel's consumer state is replaced by that of ICMSCons.
    const TComb &c = *Ler(Doc("4.00", Item(1, S("<prod><comb><UFCons>SP</UFCons><CIDE><vCIDE>1.5</vCIDE></CIDE><ICMSCons>"
                                                 "<vICMSSTCons>2</vICMSSTCons><UFCons>RJ</UFCons></ICMSCons></comb></prod>"))
                                    + S("<total/>")))
                          .Det->Items(0)->Prod->comb;
    // With both present, comb keeps its own SP, and only ICMSCons takes the RJ written inside it.
    EXPECT_EQ(c.UFcons, S("SP"));
    EXPECT_EQ(c.ICMSCons->UFcons, S("RJ"));
    EXPECT_EQ(c.CIDE->vCIDE, Currency::Parse(u"1.5"));
    EXPECT_EQ(c.ICMSCons->vICMSSTCons, Currency(2));
}

TEST_F(LeituraTest, ImpostosDoItem)
{
    auto imposto = [&](const char *versao, const QString &conteudo) -> TDetCollectionItem & {
        // Sets tpNF to 1, because that direction presets the IPI CST that the checks below expect
        // when no IPITrib or IPINT is given.
        return *Ler(Doc(versao, S("<ide><tpNF>1</tpNF></ide>") + Item(1, S("<prod><cProd>1</cProd></prod>") + conteudo) + S("<total/>")))
                    .Det->Items(0);
    };
    {
        const TICMS &i = *imposto("4.00", S("<imposto><vTotTrib>3.21</vTotTrib><ICMS><ICMS00><orig>0</orig><CST>00</CST><modBC>3</modBC>"
                                            "<vBC>100.00</vBC><pICMS>18.00</pICMS><vICMS>18.00</vICMS></ICMS00></ICMS></imposto>"))
                              .Imposto->ICMS;
        EXPECT_EQ(i.CST, cst00);
        EXPECT_EQ(i.orig, oeNacional);
        EXPECT_EQ(i.modBC, dbiValorOperacao);
        EXPECT_EQ(i.vBC, Currency(100));
        EXPECT_EQ(i.pICMS, Currency(18));
        EXPECT_EQ(i.vICMS, Currency(18));
        // Fields that ICMS00 does not carry read as zero amounts, as NaoInformado for the ST base
        // and relief reason, and as an empty CSOSN.
        EXPECT_EQ(i.pRedBC, Currency(0));
        EXPECT_EQ(i.vBCST, Currency(0));
        EXPECT_EQ(i.modBCST, NaoInformado<TdfeDeterminacaoBaseIcmsST>());
        EXPECT_EQ(i.motDesICMS, NaoInformado<TdfeMotivoDesoneracaoICMS>());
        EXPECT_EQ(i.CSOSN, csosnVazio);
    }
    {
        const TICMS &i = *imposto("4.00", S("<imposto><ICMS><ICMSSN102><orig>0</orig><CSOSN>102</CSOSN></ICMSSN102></ICMS></imposto>"))
                              .Imposto->ICMS;
        EXPECT_EQ(i.CSOSN, csosn102);
        // A Simples Nacional group fills CSOSN only: CST stays empty and modBC stays dbiNenhum.
        EXPECT_EQ(i.CST, cstVazio);
        EXPECT_EQ(i.modBC, dbiNenhum);
    }
    struct Caso
    {
        const char *grupo;
        TdfeCSTIcms esperado;
    } casos[] = {
        {"<ICMSPart><CST>90</CST></ICMSPart>", cstPart90}, {"<ICMSPart><CST>10</CST></ICMSPart>", cstPart10},
        {"<ICMSST><CST>60</CST></ICMSST>", cstRep60},      {"<ICMSST><CST>41</CST></ICMSST>", cstRep41},
        {"<ICMSPart><CST>00</CST></ICMSPart>", cst00},     {"<ICMS60><CST>60</CST></ICMS60>", cst60},
    };
    for (const auto &c : casos)
        EXPECT_EQ(imposto("4.00", S("<imposto><ICMS>") + S(c.grupo) + S("</ICMS></imposto>")).Imposto->ICMS->CST, c.esperado)
            << c.grupo;

    // IPI: the CST preset from the direction stays only without IPITrib and IPINT.
    EXPECT_EQ(imposto("4.00", S("<imposto><IPI><cEnq>999</cEnq></IPI></imposto>")).Imposto->IPI->CST, ipi03);
    EXPECT_EQ(imposto("4.00", S("<imposto><IPI><cEnq>999</cEnq><IPINT><CST>53</CST></IPINT></IPI></imposto>")).Imposto->IPI->CST, ipi53);
    const TIPI &ipi = *imposto("4.00", S("<imposto><IPI><cEnq>999</cEnq><IPITrib><CST>50</CST><vBC>10</vBC><pIPI>5</pIPI><vIPI>0.50</vIPI>"
                                         "</IPITrib></IPI></imposto>"))
                           .Imposto->IPI;
    EXPECT_EQ(ipi.CST, ipi50);
    EXPECT_EQ(ipi.vIPI, Currency::Parse(u"0.5"));

    // One item carries PIS, COFINS, ISSQN, a returned-goods percentage and an item observation
    // together. Each group is read into its own object.
    const TDetCollectionItem &det = imposto(
        "4.00", S("<imposto><PIS><PISAliq><CST>01</CST><vBC>10</vBC><pPIS>1.65</pPIS><vPIS>0.17</vPIS></PISAliq></PIS>"
                  "<COFINS><COFINSNT><CST>06</CST></COFINSNT></COFINS><ISSQN><vBC>5</vBC><cMunFG>3550308</cMunFG><cListServ>14.01"
                  "</cListServ><indISS>1</indISS><indIncentivo>2</indIncentivo></ISSQN></imposto><impostoDevol><pDevol>50.00"
                  "</pDevol></impostoDevol><obsItem><obsCont xCampo=\"Lote\"><xTexto>A1</xTexto></obsCont></obsItem>"));
    EXPECT_EQ(det.Imposto->PIS->CST, pis01);
    EXPECT_EQ(det.Imposto->PIS->vPIS, Currency::Parse(u"0.17"));
    EXPECT_EQ(det.Imposto->COFINS->CST, cof06);
    EXPECT_EQ(det.Imposto->ISSQN->cMunFG, 3550308);
    // indIncentivo 2 reads as iiNao.
    EXPECT_EQ(det.Imposto->ISSQN->indIncentivo, iiNao);
    EXPECT_EQ(det.pDevol, Currency(50));
    // impostoDevol here has no IPI group, so vIPIDevol stays zero while pDevol is read.
    EXPECT_EQ(det.vIPIDevol, Currency(0));
    EXPECT_EQ(det.obsCont->xCampo, S("Lote"));
    EXPECT_EQ(det.obsCont->xTexto, S("A1"));
    // The item observation fills obsCont only. obsFisco keeps an empty xCampo.
    EXPECT_EQ(det.obsFisco->xCampo, QString());
}

TEST_F(LeituraTest, PagamentosPorVersao)
{
    // Layout 4.00 puts each payment in a detPag and vTroco once at the end of pag. tpIntegra 2
    // reads as not integrated, and tBand 02 as MasterCard.
    const QString pag400 = S("<pag><detPag><tPag>01</tPag><vPag>100.00</vPag></detPag><detPag><tPag>03</tPag><vPag>50.00</vPag>"
                             "<card><tpIntegra>2</tpIntegra><tBand>02</tBand><cAut>X</cAut></card></detPag><vTroco>10.00</vTroco></pag>");
    TNFe &v400 = Ler(Doc("4.00", pag400));
    ASSERT_EQ(v400.pag->Count(), 2);
    EXPECT_EQ(v400.pag->Items(0)->tPag, fpDinheiro);
    EXPECT_EQ(v400.pag->Items(0)->vPag, Currency(100));
    // A detPag without card leaves the brand as NaoInformado.
    EXPECT_EQ(v400.pag->Items(0)->tBand, NaoInformado<TdfeBandeiraCartao>());
    EXPECT_EQ(v400.pag->Items(1)->tPag, fpCartaoCredito);
    EXPECT_EQ(v400.pag->Items(1)->tBand, bcMasterCard);
    EXPECT_EQ(v400.pag->Items(1)->tpIntegra, tiPagNaoIntegrado);
    EXPECT_EQ(v400.pag->vTroco, Currency(10));

    // Layout 3.10 repeats pag itself for each payment, with no detPag, and these payments carry no
    // indPag.
    TNFe &v310 = Ler(Doc("3.10", S("<pag><tPag>01</tPag><vPag>1</vPag></pag><pag><tPag>04</tPag><vPag>2</vPag></pag>")));
    ASSERT_EQ(v310.pag->Count(), 2);
    EXPECT_EQ(v310.pag->Items(0)->indPag, ipNenhum);
    EXPECT_EQ(v310.pag->Items(1)->tPag, fpCartaoDebito);

    // Layout 2.00 neither reads nor clears the payments.
    NotaFiscal &nota = *pdv.NotasFiscais().Items(0);
    // Re-reading the 4.00 entry as 2.00 leaves its two payments in place.
    nota.setXML(Doc("2.00", S("<pag><tPag>03</tPag></pag>")));
    EXPECT_EQ(nota.NFe().pag->Count(), 2);
}

TEST_F(LeituraTest, TotaisTransporteECobranca)
{
    // modFrete 9 is expected as mfSemFrete, cRegTrib 5 as RTISSMEI, and a carrier's CPF goes into
    // CNPJCPF. The lacres are counted per vol: two in the first, one in the second.
    const QString corpo = S("<total><ICMSTot><vBC>1</vBC><vICMS>2</vICMS><vICMSDeson>3</vICMSDeson><vNF>1234.56</vNF>"
                            "<vTotTrib>7</vTotTrib></ICMSTot><ISSQNtot><vServ>5</vServ><dCompet>2020-01-15</dCompet>"
                            "<cRegTrib>5</cRegTrib></ISSQNtot></total>"
                            "<transp><modFrete>9</modFrete><transporta><CPF>1</CPF><xNome>T</xNome></transporta>"
                            "<vol><qVol>2</qVol><pesoL>1.5</pesoL><lacres><nLacre>L1</nLacre></lacres><lacres><nLacre>L2</nLacre>"
                            "</lacres></vol><vol><qVol>1</qVol><lacres><nLacre>L3</nLacre></lacres></vol></transp>"
                            "<cobr><dup><nDup>001</nDup><dVenc>2020-02-15</dVenc><vDup>10</vDup></dup><dup><nDup>002</nDup></dup></cobr>");
    TNFe &nfe = Ler(Doc("4.00", corpo));
    EXPECT_EQ(nfe.Total->ICMSTot->vICMS, Currency(2));
    EXPECT_EQ(nfe.Total->ICMSTot->vICMSDeson, Currency(3));
    EXPECT_EQ(nfe.Total->ICMSTot->vNF, Currency::Parse(u"1234.56"));
    EXPECT_DOUBLE_EQ(nfe.Total->ISSQNtot->dCompet, DataHora(2020, 1, 15));
    EXPECT_EQ(nfe.Total->ISSQNtot->cRegTrib, RTISSMEI);
    EXPECT_EQ(nfe.Transp->modFrete, mfSemFrete);
    EXPECT_EQ(nfe.Transp->Transporta->CNPJCPF, S("1"));
    ASSERT_EQ(nfe.Transp->Vol->Count(), 2);
    EXPECT_EQ(nfe.Transp->Vol->Items(0)->Lacres->Count(), 2);
    EXPECT_EQ(nfe.Transp->Vol->Items(0)->pesoL, Currency::Parse(u"1.5"));
    ASSERT_EQ(nfe.Transp->Vol->Items(1)->Lacres->Count(), 1);
    EXPECT_EQ(nfe.Transp->Vol->Items(1)->Lacres->Items(0)->nLacre, S("L3"));
    // dup groups without fat fill the list.
    ASSERT_EQ(nfe.Cobr->Dup->Count(), 2);
    EXPECT_DOUBLE_EQ(nfe.Cobr->Dup->Items(0)->dVenc, DataHora(2020, 2, 15));

    // A document without cobr leaves the list as it was.
    NotaFiscal &nota = *pdv.NotasFiscais().Items(0);
    // Reloading the same entry with no cobr keeps the two duplicates already read.
    nota.setXML(Doc("4.00", S("<total/>")));
    EXPECT_EQ(nota.NFe().Cobr->Dup->Count(), 2);

    // Layout 2.00 reads only the first five ISSQN totals.
    TNFe &v200 = Ler(Doc("2.00", corpo));
    EXPECT_EQ(v200.Total->ISSQNtot->vServ, Currency(5));
    // Under 2.00, dCompet is not among the ISSQN totals read, so it stays 0 while vServ is read.
    EXPECT_DOUBLE_EQ(v200.Total->ISSQNtot->dCompet, 0);
}

TEST_F(LeituraTest, ConteudosInvalidosLevantamErro)
{
    struct Caso
    {
        // Each body has one content that cannot be converted or a required value that is missing:
        // a non-numeric or absent cMunFG, a forDia without a valid dia, month 13, or a word as a
        // date. Each must raise EConvertError.
        const char *corpo;
    } casos[] = {
        {"<transp><retTransp><vServ>1</vServ><cMunFG>abc</cMunFG></retTransp></transp>"},
        {"<transp><retTransp><vServ>1</vServ></retTransp></transp>"},
        {"<cana><forDia><qtde>1</qtde></forDia></cana>"},
        {"<cana><forDia dia=\"x\"><qtde>1</qtde></forDia></cana>"},
        {"<protNFe><infProt><dhRecbto>2020-13-01T00:00:00</dhRecbto></infProt></protNFe>"},
        {"<cobr><dup><dVenc>amanha</dVenc></dup></cobr>"},
    };
    for (const auto &c : casos) {
        // Cleared before each load, so no entry left by a failed document remains for the next
        // case.
        pdv.NotasFiscais().Clear();
        EXPECT_THROW(pdv.NotasFiscais().LoadFromString(Doc("4.00", S(c.corpo))), EConvertError) << c.corpo;
    }
    // Valid cana content after the failures: dia 12 is read as a number and qtde keeps its
    // fraction.
    TNFe &cana = Ler(Doc("4.00", S("<cana><safra>2020</safra><forDia dia=\"12\"><qtde>1.5</qtde></forDia><deduc><xDed>D</xDed>"
                                   "<vDed>3</vDed></deduc></cana>")));
    ASSERT_EQ(cana.cana->fordia->Count(), 1);
    EXPECT_EQ(cana.cana->fordia->Items(0)->dia, 12);
    EXPECT_EQ(cana.cana->fordia->Items(0)->qtde, Currency::Parse(u"1.5"));
    EXPECT_EQ(cana.cana->deduc->Items(0)->vDed, Currency(3));
}

TEST_F(LeituraTest, SuplementoAssinaturaEProtocolo)
{
    const QString corpo = S("<infNFeSupl><qrCode><![CDATA[http://x/qr?a=1&b=2]]></qrCode><urlChave>http://x/c</urlChave></infNFeSupl>");
    // The NFe carries its own Signature, and protNFe carries a second one inside infProt. The
    // digest read must be the NFe's "PRIMEIRO=" and not the protocol's.
    TNFe &nfe = Ler(S("<nfeProc versao=\"4.00\">") + Doc("4.00", corpo).replace(S("</infNFe></NFe>"),
        S("</infNFe><Signature><SignedInfo><Reference URI=\"#NFe35\"><DigestValue>PRIMEIRO=</DigestValue></Reference></SignedInfo>"
          "<SignatureValue>SV</SignatureValue><KeyInfo><X509Data><X509Certificate>CERT</X509Certificate></X509Data></KeyInfo>"
          "</Signature></NFe><protNFe><infProt><tpAmb>2</tpAmb><chNFe>3520</chNFe><dhRecbto>2020-01-15T10:20:30-03:00</dhRecbto>"
          "<cStat>100</cStat><xMotivo>Autorizado o uso da NF-e</xMotivo><Signature><DigestValue>SEGUNDO=</DigestValue></Signature>"
          "</infProt></protNFe></nfeProc>")));
    // Inside CDATA the "&" is literal, so the address keeps it as written.
    EXPECT_EQ(nfe.infNFeSupl->qrCode, S("http://x/qr?a=1&b=2"));
    EXPECT_EQ(nfe.infNFeSupl->urlChave, S("http://x/c"));
    EXPECT_EQ(nfe.signature->URI, S("#NFe35"));
    EXPECT_EQ(nfe.signature->DigestValue, S("PRIMEIRO="));
    EXPECT_EQ(nfe.signature->X509Certificate, S("CERT"));
    EXPECT_EQ(nfe.procNFe->cStat, 100);
    EXPECT_EQ(nfe.procNFe->tpAmb, taHomologacao);
    EXPECT_DOUBLE_EQ(nfe.procNFe->dhRecbto, DataHora(2020, 1, 15, 10, 20, 30));
    EXPECT_EQ(nfe.procNFe->xMotivo, S("Autorizado o uso da NF-e"));

    // The same address with "&amp;" between its parameters.
    EXPECT_EQ(Ler(Doc("4.00", S("<infNFeSupl><qrCode>http://x/qr?a=1&amp;b=2</qrCode></infNFeSupl>"))).infNFeSupl->qrCode,
              S("http://x/qr?a=1&b=2"));
}

TEST_F(LeituraTest, InformacoesAdicionaisEDemaisGrupos)
{
    // Groups read in one pass. The obsCont attributes use single quotes in one group and double
    // quotes in the other, and both must read.
    TNFe &nfe = Ler(Doc("4.00", S("<infIntermed><CNPJ>1</CNPJ><idCadIntTran>loja</idCadIntTran></infIntermed><infAdic><infCpl>Obrigado"
                                  "</infCpl><obsCont xCampo='C1'><xTexto>T1</xTexto></obsCont><obsCont xCampo=\"C2\"><xTexto>T2</xTexto>"
                                  "</obsCont><procRef><nProc>9</nProc><indProc>1</indProc><tpAto>08</tpAto></procRef></infAdic>"
                                  "<exporta><UFSaidaPais>SP</UFSaidaPais></exporta><compra><xPed>P1</xPed></compra>"
                                  "<infRespTec><CNPJ>2</CNPJ><idCSRT>01</idCSRT></infRespTec>")));
    EXPECT_EQ(nfe.infIntermed->idCadIntTran, S("loja"));
    EXPECT_EQ(nfe.InfAdic->infCpl, S("Obrigado"));
    ASSERT_EQ(nfe.InfAdic->obsCont->Count(), 2);
    EXPECT_EQ(nfe.InfAdic->obsCont->Items(0)->xCampo, S("C1"));
    EXPECT_EQ(nfe.InfAdic->obsCont->Items(1)->xTexto, S("T2"));
    // indProc 1 reads as ipJusticaFederal, and tpAto 08 as taTermoAcordo.
    EXPECT_EQ(nfe.InfAdic->procRef->Items(0)->indProc, ipJusticaFederal);
    EXPECT_EQ(nfe.InfAdic->procRef->Items(0)->tpAto, taTermoAcordo);
    EXPECT_EQ(nfe.exporta->UFSaidaPais, S("SP"));
    EXPECT_EQ(nfe.compra->xPed, S("P1"));
    // idCSRT is numeric, so "01" is read as 1.
    EXPECT_EQ(nfe.infRespTec->idCSRT, 1);
}

} // namespace
