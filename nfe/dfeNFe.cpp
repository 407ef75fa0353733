/*
 * Implements the model's out-of-line methods: the version as attribute text, a vehicle's printed
 * fuel type, and loading a document from XML bytes, where a TNFeR built on this document reads the
 * decoded text straight into its tree; the constructor adds the default country.
 */
#include "nfe/dfeNFe.h"

#include "nfe/dfeNFeR.h"
#include "platform/CodePage.h"
#include "platform/PdvUtil.h"

#include <array>

QString TInfNFe::VersaoStr() const
{
    // 'f' with two decimals always writes a dot: 4.0 gives versao="4.00", and a document without a
    // version gives "2.00".
    return QStringLiteral("versao=\"%1\"").arg(QString::number(Versao(), 'f', 2));
}

QString TveicProd::CombDescricao() const
{
    static const std::array<const char *, 18> Textos = {
        "01 - ALCOOL",
        "02 - GASOLINA",
        "03 - DIESEL",
        "04 - GASOGENIO",
        "05 - GAS METANO",
        "06 - ELETRICO/FONTE INTERNA",
        "07 - ELETRICO/FONTE EXTERNA",
        "08 - GASOL/GAS NATURAL COMBUSTIVEL",
        "09 - ALCOOL/GAS NATURAL COMBUSTIVEL",
        "10 - DIESEL/GAS NATURAL COMBUSTIVEL",
        "11 - VIDE/CAMPO/OBSERVACAO",
        "12 - ALCOOL/GAS NATURAL VEICULAR",
        "13 - GASOLINA/GAS NATURAL VEICULAR",
        "14 - DIESEL/GAS NATURAL VEICULAR",
        "15 - GAS NATURAL VEICULAR",
        "16 - ALCOOL/GASOLINA",
        "17 - GASOLINA/ALCOOL/GAS NATURAL",
        "18 - GASOLINA/ELETRICO",
    };
    // Codes start at 01, so the table index is the code minus one: "02" gives 2 and Textos[1], "02
    // - GASOLINA"; 0 or 19 falls through to tpComb.
    const int numero = TextoParaInteiroPadrao(tpComb);
    if (numero >= 1 && numero <= int(Textos.size()))
        return QString::fromLatin1(Textos[numero - 1]);
    return tpComb;
}

void TNFe::SetXMLString(const QByteArray &AValue)
{
    TNFeR leitor(*this);
    leitor.Leitor.setArquivo(CodePage::FromCp1252(AValue));
    leitor.LerXml();
}

TNFe::TNFe()
{
    // The members above build the tree; these are the document's own defaults on top of it.
    infNFe->setVersao(0);
    Emit->EnderEmit->xPais = QStringLiteral("BRASIL");
    Emit->EnderEmit->cPais = 1058;
    Dest->EnderDest->xPais = QStringLiteral("BRASIL");
    Dest->EnderDest->cPais = 1058;
}
