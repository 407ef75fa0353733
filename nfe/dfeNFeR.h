#pragma once

#include "nfe/dfeLeitor.h"
#include "nfe/dfeNFe.h"

#include <QString>

#include <string>

// Reads the XML text of one NF-e or NFC-e document (already prepared by the document collection) into
// a TNFe, group by group in the layout's order, with the tag reader. Only what the text holds is written:
// absent groups leave their fields as they were; the lists read are cleared and refilled.
// Each invoice item is read from a text that holds that item alone, so the cost of an item does not grow
// with the number of items.
class TNFeR
{
public:
    explicit TNFeR(TNFe &AOwner);

    TLeitor Leitor;
    TNFe &NFe() const { return FNFe; }

    // Reads Leitor.Arquivo; true when the whole text has been read. Raises Exception for a missing "Id"
    // or "versao" of infNFe and lets the tag reader's conversion errors through.
    bool LerXml();

private:
    QString Str(const QString &tag);
    QString Esp(const QString &tag);
    int Int(const QString &tag);
    double Dbl(TdfeTipoCampo tipo, const QString &tag);
    Currency Cur(TdfeTipoCampo tipo, const QString &tag);
    // Each field of the table read from the current group into `grupo`.
    template <class G, size_t N, class Campo>
    void LerMoedas(G &grupo, const Campo (&campos)[N])
    {
        // The names are static text: read in place, without a string made per field.
        for (const Campo &c : campos)
            grupo.*(c.campo) =
                Cur(c.tipo, QString::fromRawData(reinterpret_cast<const QChar *>(c.tag), std::char_traits<char16_t>::length(c.tag)));
    }
    TDateTime Dat(TdfeTipoCampo tipo, const QString &tag);
    bool Achou(int nivel, const QString &tag, int item = 1);
    double Versao() const;

    void LerIde();
    void LerEmit();
    void LerAvulsa();
    void LerDest();
    void LerEndereco(TEndereco &endereco, bool padraoBrasil);
    void LerLocal(const QString &grupo, TLocal &local);
    void LerAutXML();
    void LerItens(const QString &inteiro);
    void LerDet(TDetCollectionItem &det);
    void LerProd(TProd &prod);
    void LerImposto(TDetCollectionItem &det);
    // One per group of the item's taxes, each called once its group has been found.
    void LerICMS(TICMS &i);
    void LerICMSUFDest(TICMSUFDest &u);
    void LerIPI(TIPI &ipi);
    void LerII(TII &ii);
    void LerPIS(TPIS &pis);
    void LerPISST(TPISST &st);
    void LerCOFINS(TCOFINS &c);
    void LerCOFINSST(TCOFINSST &c);
    void LerISSQN(TISSQN &s);
    void LerImpostoDevol(TDetCollectionItem &det);
    void LerObsItem(TDetCollectionItem &det);
    void LerTotal();
    void LerTransp();
    void LerCobr();
    void LerPag();
    void LerInfAdic();
    void LerDemaisGrupos();
    void LerAssinatura(const QString &inteiro);
    void LerSuplementoEProtocolo();

    TNFe &FNFe;
    QChar FAspas;
};
