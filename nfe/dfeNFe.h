/*
 * Declares an NF-e document as a tree fixed at construction: TNFe owns one object per top-level
 * group through TNFeOwned, each group owns its subgroups and TNFeCollection lists the same way,
 * and afterwards only field values and list items change. Deep copy runs along one path:
 * NFE_ASSIGN's Assign calls the class's defaulted member-wise assignment, which copies plain
 * fields, calls Assign on each owned group through TNFeOwned's operator=, and rebuilds each list
 * item by item, recursing down to the leaves. Because TNFeOwned cannot be copy-constructed, no
 * class holding one can be either; a copy is made by constructing an empty object and assigning
 * into it. Several enumerations start at a specific code rather than an empty value, so a new
 * document already reports those codes.
 */
#pragma once

// The NF-e / NFC-e document model: one TNFe holds one document as read from its XML, as a fixed
// tree of groups and lists named after the elements of the NF-e layout. It keeps data only: it
// validates nothing and writes no XML.
//
// Ownership: every group and list is created by its holder, lives as long as its holder and is never
// replaced; lists own their items. Groups and lists are reached through `->` (`NFe.Ide->nNF`,
// `NFe.Det->New()->Prod->xProd`). Copying is always deep: `Assign` (or plain assignment between
// objects of the same class) copies every field, every owned group and refills every owned list with
// copies of the source's items, so the copy shares no object with its source.

#include "nfe/dfeConversao.h"
#include "nfe/dfeConversaoNFe.h"
#include "platform/Currency.h"
#include "platform/PdvDateTime.h"
#include "platform/PdvObjectList.h"

#include <QString>
#include <cstdint>
#include <memory>

// A group or list owned by its holder: created with it, freed with it, never replaced. Assigning one
// holder to another copies the owned object's contents with its Assign, which is what makes the
// defaulted assignment of every group a deep copy.
template <class T>
class TNFeOwned
{
public:
    // The object is made together with its holder, so operator->, operator* and get never see a
    // null pointer and no caller has to create a group before filling it.
    TNFeOwned() : m_object(std::make_unique<T>()) {}
    // Copy construction is deleted and a const pointer cannot be moved from, so a holder can only
    // be assigned: a copy of a group is built empty and then filled with Assign.
    TNFeOwned(const TNFeOwned &) = delete;
    TNFeOwned &operator=(const TNFeOwned &other)
    {
        // Assigning a holder to itself does nothing; otherwise the existing object receives the
        // source's contents, so its address stays the same and pointers to it stay valid.
        if (this != &other)
            m_object->Assign(*other.m_object);
        return *this;
    }

    // The accessors are const yet hand out a non-const object, so a const holder, and so a const
    // document, still lets its groups be changed.
    T *operator->() const noexcept { return m_object.get(); }
    T &operator*() const noexcept { return *m_object; }
    T *get() const noexcept { return m_object.get(); }

private:
    // A const unique_ptr can be neither reset nor released: the object is destroyed only with its
    // holder.
    const std::unique_ptr<T> m_object;
};

// The owning list of the model: the platform list plus the deep copy (empty the target, then for
// each source item in order: New, then the item's Assign).
template <class TItem>
class TNFeCollection : public TPdvObjectList<TItem>
{
public:
    // Clearing first makes the target end with exactly the source's count: a target of 5 items
    // assigned from a source of 2 drops its 5 and builds 2 new ones, in the source's order.
    void Assign(const TNFeCollection &source)
    {
        // Without this check Clear would empty the source as well, and the copy would end with no
        // items.
        if (&source == this)
            return;
        // this-> is needed because Clear and New belong to a base class that depends on TItem.
        this->Clear();
        for (const TItem &item : source)
            this->New()->Assign(item);
    }
    // Plain assignment between two lists is the same deep copy as Assign.
    TNFeCollection &operator=(const TNFeCollection &source)
    {
        Assign(source);
        return *this;
    }
};

// Lets every group class copy itself with its (deep) defaulted assignment.
#define NFE_ASSIGN(Class)                                                                                             \
    void Assign(const Class &source) { *this = source; }

// ---------------------------------------------------------------------------------------------------
// Header groups
// ---------------------------------------------------------------------------------------------------

class TInfNFe
{
public:
    QString ID;

    // The stored layout version, or 2.0 when none (0 or less) is stored.
    double Versao() const noexcept { return m_versao > 0 ? m_versao : 2.0; }
    // Stores the value as given, 0 included; TNFe's constructor stores 0, so until something sets
    // a positive version, Versao reports 2.0.
    void setVersao(double value) noexcept { m_versao = value; }
    // versao="4.00": the version as the XML attribute text, two decimals and a dot.
    QString VersaoStr() const;

    // Copies the version as read, so the copy of a document without one holds 2.0.
    void Assign(const TInfNFe &source)
    {
        ID = source.ID;
        m_versao = source.Versao();
    }
    TInfNFe &operator=(const TInfNFe &source)
    {
        Assign(source);
        return *this;
    }

private:
    // 0 or less stands for no version; only Versao reads it, so callers and copies never see the
    // raw 0.
    double m_versao = 0;
};

class TRefNF
{
public:
    int32_t cUF = 0;
    QString AAMM;
    QString CNPJ;
    int32_t modelo = 0;
    int32_t serie = 0;
    int32_t nNF = 0;
    NFE_ASSIGN(TRefNF)
};

class TRefNFP
{
public:
    int32_t cUF = 0;
    QString AAMM;
    QString CNPJCPF;
    QString IE;
    // modelo is text here, while TRefNF's modelo is a number.
    QString modelo;
    int32_t serie = 0;
    int32_t nNF = 0;
    NFE_ASSIGN(TRefNFP)
};

class TRefECF
{
public:
    TdfeECFModRef modelo = ECFModRefVazio;
    QString nECF;
    QString nCOO;
    NFE_ASSIGN(TRefECF)
};

// Each item owns all three of RefNF, RefNFP and RefECF next to the two key texts, whichever of
// them the XML carried; a group being present says nothing about whether it was filled.
class TNFrefCollectionItem
{
public:
    QString refNFe;
    QString refCTe;
    TNFeOwned<TRefNF> RefNF;
    TNFeOwned<TRefNFP> RefNFP;
    TNFeOwned<TRefECF> RefECF;
    NFE_ASSIGN(TNFrefCollectionItem)
};

using TNFrefCollection = TNFeCollection<TNFrefCollectionItem>;

class TIde
{
public:
    int32_t cUF = 0;
    int32_t cNF = 0;
    QString natOp;
    TdfeIndicadorPagamento indPag = ipVista;
    int32_t modelo = 0;
    int32_t serie = 0;
    int32_t nNF = 0;
    // The three dates start at 0, the value the reader gives a date it does not find, so 0 means
    // not set.
    TDateTime dEmi = 0;
    TDateTime dSaiEnt = 0;
    TDateTime hSaiEnt = 0;
    TdfeTipoNFe tpNF = tnEntrada;
    TdfeDestinoOperacao idDest = doInterna;
    int32_t cMunFG = 0;
    // References to other documents, empty until items are added with New; copying Ide rebuilds
    // this list.
    TNFeOwned<TNFrefCollection> NFref;
    TdfeTipoImpressao tpImp = tiSemGeracao;
    TdfeTipoEmissao tpEmis = teNormal;
    int32_t cDV = 0;
    TdfeTipoAmbiente tpAmb = taProducao;
    TdfeFinalidadeNFe finNFe = fnNormal;
    TdfeConsumidorFinal indFinal = cfNao;
    TdfePresencaComprador indPres = pcNao;
    TindIntermed indIntermed = iiSemOperacao;
    TdfeProcessoEmissao procEmi = peAplicativoContribuinte;
    QString verProc;
    TDateTime dhCont = 0;
    QString xJust;
    NFE_ASSIGN(TIde)
};

// The address of the issuer and of the recipient (the same fields in both).
class TEndereco
{
public:
    QString xLgr;
    QString nro;
    QString xCpl;
    QString xBairro;
    int32_t cMun = 0;
    QString xMun;
    QString UF;
    int32_t CEP = 0;
    // cPais starts at 0 here; only the issuer's and recipient's addresses in TNFe get 1058 from
    // its constructor, and a copied address carries whatever the source held.
    int32_t cPais = 0;
    QString xPais;
    QString fone;
};

// TEndereco declares no Assign, so each derived class adds one; its defaulted assignment also
// copies the eleven inherited fields.
class TenderEmit : public TEndereco
{
public:
    NFE_ASSIGN(TenderEmit)
};

class TenderDest : public TEndereco
{
public:
    NFE_ASSIGN(TenderDest)
};

class TEmit
{
public:
    // A single text holds either a CNPJ or a CPF; nothing here records which of the two it is.
    QString CNPJCPF;
    QString xNome;
    QString xFant;
    TNFeOwned<TenderEmit> EnderEmit;
    QString IE;
    QString IEST;
    QString IM;
    QString CNAE;
    TdfeCRT CRT = crtRegimeNormal;
    NFE_ASSIGN(TEmit)
};

class TAvulsa
{
public:
    QString CNPJ;
    QString xOrgao;
    QString matr;
    QString xAgente;
    QString fone;
    QString UF;
    QString nDAR;
    TDateTime dEmi = 0;
    Currency vDAR;
    QString repEmi;
    TDateTime dPag = 0;
    NFE_ASSIGN(TAvulsa)
};

class TDest
{
public:
    QString CNPJCPF;
    QString idEstrangeiro;
    QString xNome;
    TNFeOwned<TenderDest> EnderDest;
    // indIEDest starts at inContribuinte, a specific indicator rather than an empty value.
    TdfeindIEDest indIEDest = inContribuinte;
    QString IE;
    QString ISUF;
    QString IM;
    QString Email;
    NFE_ASSIGN(TDest)
};

// The pickup and the delivery place (the same fields in both).
class TLocal
{
public:
    QString CNPJCPF;
    QString xNome;
    QString xLgr;
    QString nro;
    QString xCpl;
    QString xBairro;
    int32_t cMun = 0;
    QString xMun;
    QString UF;
    int32_t CEP = 0;
    int32_t cPais = 0;
    QString xPais;
    QString fone;
    QString Email;
    QString IE;
};

// Like the address classes, TLocal has no Assign; TRetirada and TEntrega each get one that also
// copies the fifteen inherited fields.
class TRetirada : public TLocal
{
public:
    NFE_ASSIGN(TRetirada)
};

class TEntrega : public TLocal
{
public:
    NFE_ASSIGN(TEntrega)
};

class TautXMLCollectionItem
{
public:
    QString CNPJCPF;
    NFE_ASSIGN(TautXMLCollectionItem)
};

using TautXMLCollection = TNFeCollection<TautXMLCollectionItem>;

// ---------------------------------------------------------------------------------------------------
// Item taxes
// ---------------------------------------------------------------------------------------------------

class TICMS
{
public:
    TdfeOrigemMercadoria orig = oeNacional;
    TdfeCSTIcms CST = cst00;
    // Both a CST and a CSOSN are kept; CSOSN starts at csosnVazio but CST starts at cst00, so a
    // new group already reports CST 00.
    TdfeCSOSNIcms CSOSN = csosnVazio;
    TdfeDeterminacaoBaseIcms modBC = dbiMargemValorAgregado;
    Currency pRedBC;
    Currency vBC;
    Currency pICMS;
    Currency vICMS;
    TdfeDeterminacaoBaseIcmsST modBCST = dbisPrecoTabelado;
    Currency pMVAST;
    Currency pRedBCST;
    Currency vBCST;
    Currency pICMSST;
    Currency vICMSST;
    QString UFST;
    Currency pBCOp;
    Currency vBCSTRet;
    Currency vICMSSTRet;
    // Both motives, this one and motDesICMSST, start at mdiTaxi, a specific reason rather than an
    // empty value.
    TdfeMotivoDesoneracaoICMS motDesICMS = mdiTaxi;
    Currency pCredSN;
    Currency vCredICMSSN;
    Currency vBCSTDest;
    Currency vICMSSTDest;
    Currency vICMSDeson;
    Currency vICMSOp;
    Currency pDif;
    Currency vICMSDif;
    Currency vBCFCP;
    Currency pFCP;
    Currency vFCP;
    Currency vBCFCPST;
    Currency pFCPST;
    Currency vFCPST;
    Currency vBCFCPSTRet;
    Currency pFCPSTRet;
    Currency vFCPSTRet;
    Currency pST;
    Currency pRedBCEfet;
    Currency vBCEfet;
    Currency pICMSEfet;
    Currency vICMSEfet;
    Currency vICMSSubstituto;
    Currency vICMSSTDeson;
    TdfeMotivoDesoneracaoICMS motDesICMSST = mdiTaxi;
    Currency pFCPDif;
    Currency vFCPDif;
    Currency vFCPEfet;
    NFE_ASSIGN(TICMS)
};

class TIPI
{
public:
    QString clEnq;
    QString CNPJProd;
    QString cSelo;
    int32_t qSelo = 0;
    QString cEnq;
    // IPI's CST starts at ipi00, PIS's at pis01 and COFINS's at cof01, each a specific code.
    TdfeCstIpi CST = ipi00;
    Currency vBC;
    Currency qUnid;
    Currency vUnid;
    Currency pIPI;
    Currency vIPI;
    NFE_ASSIGN(TIPI)
};

class TII
{
public:
    Currency vBc;
    Currency vDespAdu;
    Currency vII;
    Currency vIOF;
    NFE_ASSIGN(TII)
};

class TPIS
{
public:
    TdfeCstPis CST = pis01;
    Currency vBC;
    Currency pPIS;
    Currency vPIS;
    Currency qBCProd;
    Currency vAliqProd;
    NFE_ASSIGN(TPIS)
};

class TPISST
{
public:
    Currency vBc;
    Currency pPis;
    Currency qBCProd;
    Currency vAliqProd;
    Currency vPIS;
    // indSomaPISST starts at ispNenhum, as COFINSST's indicator starts at iscNenhum.
    TIndSomaPISST indSomaPISST = ispNenhum;
    NFE_ASSIGN(TPISST)
};

class TCOFINS
{
public:
    TdfeCstCofins CST = cof01;
    Currency vBC;
    Currency pCOFINS;
    Currency vCOFINS;
    Currency vBCProd; // no element of the layout carries it; stays 0
    Currency vAliqProd;
    Currency qBCProd;
    NFE_ASSIGN(TCOFINS)
};

class TCOFINSST
{
public:
    Currency vBC;
    Currency pCOFINS;
    Currency qBCProd;
    Currency vAliqProd;
    Currency vCOFINS;
    TIndSomaCOFINSST indSomaCOFINSST = iscNenhum;
    NFE_ASSIGN(TCOFINSST)
};

class TISSQN
{
public:
    Currency vBC;
    Currency vAliq;
    Currency vISSQN;
    int32_t cMunFG = 0;
    QString cListServ;
    // cSitTrib starts at an empty value, while indISSRet, indISS and indIncentivo start at
    // specific codes (iirSim, iiExigivel, iiSim).
    TdfeISSQNcSitTrib cSitTrib = ISSQNcSitTribVazio;
    Currency vDeducao;
    Currency vOutro;
    Currency vDescIncond;
    Currency vDescCond;
    TdfeindISSRet indISSRet = iirSim;
    Currency vISSRet;
    TdfeindISS indISS = iiExigivel;
    QString cServico;
    int32_t cMun = 0;
    int32_t cPais = 0;
    QString nProcesso;
    TdfeindIncentivo indIncentivo = iiSim;
    NFE_ASSIGN(TISSQN)
};

class TICMSUFDest
{
public:
    Currency vBCUFDest;
    Currency vBCFCPUFDest;
    Currency pFCPUFDest;
    Currency pICMSUFDest;
    Currency pICMSInter;
    Currency pICMSInterPart;
    Currency vFCPUFDest;
    Currency vICMSUFDest;
    Currency vICMSUFRemet;
    NFE_ASSIGN(TICMSUFDest)
};

class TImposto
{
public:
    Currency vTotTrib;
    // Every item owns all nine tax groups whatever taxes it carries; a group never filled keeps
    // its defaults and is copied like any other.
    TNFeOwned<TICMS> ICMS;
    TNFeOwned<TIPI> IPI;
    TNFeOwned<TII> II;
    TNFeOwned<TPIS> PIS;
    TNFeOwned<TPISST> PISST;
    TNFeOwned<TCOFINS> COFINS;
    TNFeOwned<TCOFINSST> COFINSST;
    TNFeOwned<TISSQN> ISSQN;
    TNFeOwned<TICMSUFDest> ICMSUFDest;
    NFE_ASSIGN(TImposto)
};

// ---------------------------------------------------------------------------------------------------
// Items and products
// ---------------------------------------------------------------------------------------------------

class TNVECollectionItem
{
public:
    QString NVE;
    NFE_ASSIGN(TNVECollectionItem)
};

using TNVECollection = TNFeCollection<TNVECollectionItem>;

class TAdiCollectionItem
{
public:
    int32_t nAdicao = 0;
    int32_t nSeqAdi = 0;
    QString cFabricante;
    Currency vDescDI;
    QString nDraw;
    NFE_ASSIGN(TAdiCollectionItem)
};

using TAdiCollection = TNFeCollection<TAdiCollectionItem>;

class TDICollectionItem
{
public:
    QString nDi;
    TDateTime dDi = 0;
    QString xLocDesemb;
    QString UFDesemb;
    TDateTime dDesemb = 0;
    TdfeTipoViaTransp tpViaTransp = tvMaritima;
    Currency vAFRMM;
    TdfeTipoIntermedio tpIntermedio = tiContaPropria;
    QString CNPJ;
    QString UFTerceiro;
    QString cExportador;
    // Each import declaration owns its own list of additions, so copying a product rebuilds DI
    // and, inside each DI, its adi list: 2 declarations of 3 additions each give 2 new DI items
    // and 6 new additions.
    TNFeOwned<TAdiCollection> adi;
    NFE_ASSIGN(TDICollectionItem)
};

using TDICollection = TNFeCollection<TDICollectionItem>;

class TdetExportCollectionItem
{
public:
    QString nDraw;
    QString nRE;
    QString chNFe;
    Currency qExport;
    NFE_ASSIGN(TdetExportCollectionItem)
};

using TdetExportCollection = TNFeCollection<TdetExportCollectionItem>;

class TRastroCollectionItem
{
public:
    QString nLote;
    Currency qLote;
    TDateTime dFab = 0;
    TDateTime dVal = 0;
    QString cAgreg;
    NFE_ASSIGN(TRastroCollectionItem)
};

using TRastroCollection = TNFeCollection<TRastroCollectionItem>;

class TveicProd
{
public:
    TdfeTipoOperacao tpOP = toVendaConcessionaria;
    QString chassi;
    QString cCor;
    QString xCor;
    QString pot;
    QString Cilin;
    QString pesoL;
    QString pesoB;
    QString nSerie;
    QString tpComb;
    // The fuel type as printed ("02 - GASOLINA"); a number outside the table gives tpComb unchanged.
    QString CombDescricao() const;
    QString nMotor;
    QString CMT;
    QString dist;
    int32_t anoMod = 0;
    int32_t anoFab = 0;
    QString tpPint;
    int32_t tpVeic = 0;
    int32_t espVeic = 0;
    QString VIN;
    TdfeCondicaoVeiculo condVeic = cvAcabado;
    QString cMod;
    QString cCorDENATRAN;
    int32_t lota = 0;
    int32_t tpRest = 0;
    NFE_ASSIGN(TveicProd)
};

class TmedCollectionItem
{
public:
    QString cProdANVISA;
    QString xMotivoIsencao;
    QString nLote;
    Currency qLote;
    TDateTime dFab = 0;
    TDateTime dVal = 0;
    Currency vPMC;
    NFE_ASSIGN(TmedCollectionItem)
};

using TmedCollection = TNFeCollection<TmedCollectionItem>;

class TarmaCollectionItem
{
public:
    TdfeTipoArma tpArma = taUsoPermitido;
    QString nSerie;
    QString nCano;
    QString descr;
    NFE_ASSIGN(TarmaCollectionItem)
};

using TarmaCollection = TNFeCollection<TarmaCollectionItem>;

class TCIDE
{
public:
    Currency qBCProd;
    Currency vAliqProd;
    Currency vCIDE;
    NFE_ASSIGN(TCIDE)
};

class TICMSComb
{
public:
    Currency vBCICMS;
    Currency vICMS;
    Currency vBCICMSST;
    Currency vICMSST;
    NFE_ASSIGN(TICMSComb)
};

class TICMSInter
{
public:
    Currency vBCICMSSTDest;
    Currency vICMSSTDest;
    NFE_ASSIGN(TICMSInter)
};

class TICMSCons
{
public:
    Currency vBCICMSSTCons;
    Currency vICMSSTCons;
    QString UFcons;
    NFE_ASSIGN(TICMSCons)
};

class Tencerrante
{
public:
    int32_t nBico = 0;
    int32_t nBomba = 0;
    int32_t nTanque = 0;
    Currency vEncIni;
    Currency vEncFin;
    NFE_ASSIGN(Tencerrante)
};

class TComb
{
public:
    int32_t cProdANP = 0;
    Currency pMixGN;
    QString descANP;
    Currency pGLP;
    Currency pGNn;
    Currency pGNi;
    Currency vPart;
    QString CODIF;
    Currency qTemp;
    QString UFcons;
    TNFeOwned<TCIDE> CIDE;
    // ICMS here is the fuel's own TICMSComb group, distinct from the item's TICMS under Imposto.
    TNFeOwned<TICMSComb> ICMS;
    TNFeOwned<TICMSInter> ICMSInter;
    TNFeOwned<TICMSCons> ICMSCons;
    TNFeOwned<Tencerrante> encerrante;
    NFE_ASSIGN(TComb)
};

class TProd
{
public:
    QString cProd;
    int32_t nItem = 0;
    QString cEAN;
    QString cBarra;
    QString xProd;
    QString NCM;
    // NVE, DI, detExport, rastro, med and arma are lists; veicProd and comb are single groups that
    // every product owns, even one that is no vehicle or fuel.
    TNFeOwned<TNVECollection> NVE;
    QString EXTIPI;
    QString CFOP;
    QString uCom;
    Currency qCom;
    // Unit values are plain double, while quantities and amounts such as qCom and vProd are
    // Currency; code combining them crosses the two types.
    double vUnCom = 0;
    Currency vProd;
    QString cEANTrib;
    QString cBarraTrib;
    QString uTrib;
    Currency qTrib;
    double vUnTrib = 0;
    Currency vFrete;
    Currency vSeg;
    Currency vDesc;
    Currency vOutro;
    TdfeIndicadorTotal IndTot = itSomaTotalNFe;
    TNFeOwned<TDICollection> DI;
    QString xPed;
    QString nItemPed;
    TNFeOwned<TdetExportCollection> detExport;
    TNFeOwned<TRastroCollection> rastro;
    TNFeOwned<TveicProd> veicProd;
    TNFeOwned<TmedCollection> med;
    TNFeOwned<TarmaCollection> arma;
    TNFeOwned<TComb> comb;
    QString nRECOPI;
    QString nFCI;
    QString CEST;
    TdfeIndEscala indEscala = ieNenhum;
    QString CNPJFab;
    QString cBenef;
    NFE_ASSIGN(TProd)
};

// An observation: the item's and the document's (the same fields in all three classes).
class TObservacao
{
public:
    QString xCampo;
    QString xTexto;
};

class TobsItem : public TObservacao
{
public:
    NFE_ASSIGN(TobsItem)
};

class TDetCollectionItem
{
public:
    TNFeOwned<TProd> Prod;
    TNFeOwned<TImposto> Imposto;
    Currency pDevol;
    Currency vIPIDevol;
    QString infAdProd;
    // Here obsCont and obsFisco are single TobsItem groups, while InfAdic's fields of the same
    // names are lists of observations.
    TNFeOwned<TobsItem> obsCont;
    TNFeOwned<TobsItem> obsFisco;
    NFE_ASSIGN(TDetCollectionItem)
};

using TDetCollection = TNFeCollection<TDetCollectionItem>;

// ---------------------------------------------------------------------------------------------------
// Totals to supplementary data
// ---------------------------------------------------------------------------------------------------

class TICMSTot
{
public:
    // Totals are plain stored values: nothing in this class sums them from the items, so they hold
    // only what was read or assigned.
    Currency vBC;
    Currency vICMS;
    Currency vICMSDeson;
    Currency vFCPUFDest;
    Currency vICMSUFDest;
    Currency vICMSUFRemet;
    Currency vFCP;
    Currency vBCST;
    Currency vST;
    Currency vFCPST;
    Currency vFCPSTRet;
    Currency vProd;
    Currency vFrete;
    Currency vSeg;
    Currency vDesc;
    Currency vII;
    Currency vIPI;
    Currency vIPIDevol;
    Currency vPIS;
    Currency vCOFINS;
    Currency vOutro;
    Currency vNF;
    Currency vTotTrib;
    NFE_ASSIGN(TICMSTot)
};

class TISSQNtot
{
public:
    Currency vServ;
    Currency vBC;
    Currency vISS;
    Currency vPIS;
    Currency vCOFINS;
    TDateTime dCompet = 0;
    Currency vDeducao;
    Currency vOutro;
    Currency vDescIncond;
    Currency vDescCond;
    Currency vISSRet;
    // cRegTrib starts at a specific regime rather than an empty value.
    TdfeRegTribISSQN cRegTrib = RTISSMicroempresaMunicipal;
    NFE_ASSIGN(TISSQNtot)
};

class TretTrib
{
public:
    Currency vRetPIS;
    Currency vRetCOFINS;
    Currency vRetCSLL;
    Currency vBCIRRF;
    Currency vIRRF;
    Currency vBCRetPrev;
    Currency vRetPrev;
    NFE_ASSIGN(TretTrib)
};

class TTotal
{
public:
    TNFeOwned<TICMSTot> ICMSTot;
    TNFeOwned<TISSQNtot> ISSQNtot;
    TNFeOwned<TretTrib> retTrib;
    NFE_ASSIGN(TTotal)
};

class TTransporta
{
public:
    QString CNPJCPF;
    QString xNome;
    QString IE;
    QString xEnder;
    QString xMun;
    QString UF;
    NFE_ASSIGN(TTransporta)
};

class TretTransp
{
public:
    Currency vServ;
    Currency vBCRet;
    Currency pICMSRet;
    Currency vICMSRet;
    QString CFOP;
    int32_t cMunFG = 0;
    NFE_ASSIGN(TretTransp)
};

// The road vehicle and a trailer (the same fields in both).
class TVeiculo
{
public:
    QString placa;
    QString UF;
    QString RNTC;
};

class TveicTransp : public TVeiculo
{
public:
    NFE_ASSIGN(TveicTransp)
};

class TreboqueCollectionItem : public TVeiculo
{
public:
    NFE_ASSIGN(TreboqueCollectionItem)
};

using TreboqueCollection = TNFeCollection<TreboqueCollectionItem>;

class TLacresCollectionItem
{
public:
    QString nLacre;
    NFE_ASSIGN(TLacresCollectionItem)
};

using TLacresCollection = TNFeCollection<TLacresCollectionItem>;

class TVolCollectionItem
{
public:
    int32_t qVol = 0;
    QString esp;
    QString marca;
    QString nVol;
    Currency pesoL;
    Currency pesoB;
    // Each volume owns its own list of seals, so copying Transp's Vol also rebuilds the seals of
    // every volume.
    TNFeOwned<TLacresCollection> Lacres;
    NFE_ASSIGN(TVolCollectionItem)
};

using TVolCollection = TNFeCollection<TVolCollectionItem>;

class TTransp
{
public:
    TdfeModalidadeFrete modFrete = mfContaEmitente;
    TNFeOwned<TTransporta> Transporta;
    TNFeOwned<TretTransp> retTransp;
    TNFeOwned<TveicTransp> veicTransp;
    TNFeOwned<TVolCollection> Vol;
    // Trailers have the same three fields as veicTransp but sit in a list, so a document may carry
    // any number of them.
    TNFeOwned<TreboqueCollection> Reboque;
    QString vagao;
    QString balsa;
    NFE_ASSIGN(TTransp)
};

class TFat
{
public:
    QString nFat;
    Currency vOrig;
    Currency vDesc;
    Currency vLiq;
    NFE_ASSIGN(TFat)
};

class TDupCollectionItem
{
public:
    QString nDup;
    TDateTime dVenc = 0;
    Currency vDup;
    NFE_ASSIGN(TDupCollectionItem)
};

using TDupCollection = TNFeCollection<TDupCollectionItem>;

class TCobr
{
public:
    TNFeOwned<TFat> Fat;
    TNFeOwned<TDupCollection> Dup;
    NFE_ASSIGN(TCobr)
};

class TpagCollectionItem
{
public:
    // Each payment's indPag starts at ipNenhum, while Ide's indPag starts at ipVista.
    TdfeIndicadorPagamento indPag = ipNenhum;
    TdfeFormaPagamento tPag = fpDinheiro;
    QString xPag;
    Currency vPag;
    TtpIntegra tpIntegra = tiNaoInformado;
    QString CNPJ;
    // 255: no card brand given (outside the enumeration on purpose).
    TdfeBandeiraCartao tBand = NaoInformado<TdfeBandeiraCartao>();
    QString cAut;
    NFE_ASSIGN(TpagCollectionItem)
};

// Adds the change, vTroco, to the payment list; its Assign hides the base one without being
// virtual, so only a call through TpagCollection, as TNFeOwned<TpagCollection> makes, copies
// vTroco.
class TpagCollection : public TNFeCollection<TpagCollectionItem>
{
public:
    Currency vTroco;

    // The change first, then the entries.
    void Assign(const TpagCollection &source)
    {
        vTroco = source.vTroco;
        // The base Assign clears this list and rebuilds it from the source's entries, returning at
        // once when source and target are the same list.
        TNFeCollection::Assign(source);
    }
    TpagCollection &operator=(const TpagCollection &source)
    {
        Assign(source);
        return *this;
    }
};

class TinfIntermed
{
public:
    QString CNPJ;
    QString idCadIntTran;
    NFE_ASSIGN(TinfIntermed)
};

class TobsContCollectionItem : public TObservacao
{
public:
    NFE_ASSIGN(TobsContCollectionItem)
};

using TobsContCollection = TNFeCollection<TobsContCollectionItem>;

class TobsFiscoCollectionItem : public TObservacao
{
public:
    NFE_ASSIGN(TobsFiscoCollectionItem)
};

using TobsFiscoCollection = TNFeCollection<TobsFiscoCollectionItem>;

class TprocRefCollectionItem
{
public:
    QString nProc;
    TdfeIndicadorProcesso indProc = ipSEFAZ;
    TtpAto tpAto = taNenhum;
    NFE_ASSIGN(TprocRefCollectionItem)
};

using TprocRefCollection = TNFeCollection<TprocRefCollectionItem>;

class TInfAdic
{
public:
    QString infAdFisco;
    QString infCpl;
    // Lists, each entry one xCampo and xTexto pair, so the document may carry any number of
    // observations of each kind.
    TNFeOwned<TobsContCollection> obsCont;
    TNFeOwned<TobsFiscoCollection> obsFisco;
    TNFeOwned<TprocRefCollection> procRef;
    NFE_ASSIGN(TInfAdic)
};

class TExporta
{
public:
    QString UFembarq;
    QString xLocEmbarq;
    QString UFSaidaPais;
    QString xLocExporta;
    QString xLocDespacho;
    NFE_ASSIGN(TExporta)
};

class TCompra
{
public:
    QString xNEmp;
    QString xPed;
    QString xCont;
    NFE_ASSIGN(TCompra)
};

class TForDiaCollectionItem
{
public:
    int32_t dia = 0;
    Currency qtde;
    NFE_ASSIGN(TForDiaCollectionItem)
};

using TForDiaCollection = TNFeCollection<TForDiaCollectionItem>;

class TDeducCollectionItem
{
public:
    QString xDed;
    Currency vDed;
    NFE_ASSIGN(TDeducCollectionItem)
};

using TDeducCollection = TNFeCollection<TDeducCollectionItem>;

class TCana
{
public:
    QString safra;
    QString ref;
    TNFeOwned<TForDiaCollection> fordia;
    // The three monthly and overall quantities are plain double, while the supply and deduction
    // amounts are Currency.
    double qTotMes = 0;
    double qTotAnt = 0;
    double qTotGer = 0;
    TNFeOwned<TDeducCollection> deduc;
    Currency vFor;
    Currency vTotDed;
    Currency vLiqFor;
    NFE_ASSIGN(TCana)
};

class TinfNFeSupl
{
public:
    QString qrCode;
    QString urlChave;
    NFE_ASSIGN(TinfNFeSupl)
};

class TinfRespTec
{
public:
    QString CNPJ;
    QString xContato;
    QString email;
    QString fone;
    int32_t idCSRT = 0;
    QString hashCSRT;
    NFE_ASSIGN(TinfRespTec)
};

// ---------------------------------------------------------------------------------------------------
// Signature and authorisation protocol
// ---------------------------------------------------------------------------------------------------

class TSignature
{
public:
    QString URI;
    QString DigestValue;
    QString SignatureValue;
    QString X509Certificate;

    // Empties the four texts in place; the group itself stays owned by the document, as every
    // group does.
    void Clear()
    {
        URI.clear();
        DigestValue.clear();
        SignatureValue.clear();
        X509Certificate.clear();
    }
    NFE_ASSIGN(TSignature)
};

class TProcNFe
{
public:
    TdfeTipoAmbiente tpAmb = taProducao;
    QString verAplic;
    QString chNFe;
    TDateTime dhRecbto = 0;
    QString nProt;
    QString digVal;
    int32_t cStat = 0;
    QString xMotivo;
    int32_t cMsg = 0;
    QString xMsg;
    NFE_ASSIGN(TProcNFe)
};

// ---------------------------------------------------------------------------------------------------
// The document
// ---------------------------------------------------------------------------------------------------

class TNFe
{
public:
    // Builds the whole tree; the addresses of issuer and recipient start in Brazil (1058, "BRASIL").
    TNFe();

    // Makes this document a deep copy of the source, group by group in the order below.
    NFE_ASSIGN(TNFe)

    // Reads a whole document text (8-bit, in the system's code page) into this document with the XML reader,
    // which lives for the call only; what the text lacks keeps its values. The reader's errors go through.
    void SetXMLString(const QByteArray &AValue);

    // Members are built in this order, copied in this order by Assign, each through TNFeOwned's
    // operator=, and destroyed in reverse.
    TNFeOwned<TInfNFe> infNFe;
    TNFeOwned<TIde> Ide;
    TNFeOwned<TEmit> Emit;
    TNFeOwned<TAvulsa> Avulsa;
    TNFeOwned<TDest> Dest;
    TNFeOwned<TRetirada> Retirada;
    TNFeOwned<TEntrega> Entrega;
    TNFeOwned<TautXMLCollection> autXML;
    TNFeOwned<TDetCollection> Det;
    TNFeOwned<TTotal> Total;
    TNFeOwned<TTransp> Transp;
    TNFeOwned<TCobr> Cobr;
    // pag is a TpagCollection, so a document copy carries vTroco along with the payments.
    TNFeOwned<TpagCollection> pag;
    TNFeOwned<TinfIntermed> infIntermed;
    TNFeOwned<TInfAdic> InfAdic;
    TNFeOwned<TExporta> exporta;
    TNFeOwned<TCompra> compra;
    TNFeOwned<TCana> cana;
    TNFeOwned<TinfNFeSupl> infNFeSupl;
    // The signature is copied like any other group, so assigning one document to another also
    // duplicates its signature texts.
    TNFeOwned<TSignature> signature;
    TNFeOwned<TProcNFe> procNFe;
    TNFeOwned<TinfRespTec> infRespTec;
};

#undef NFE_ASSIGN
