#pragma once

// The NFC-e receipt options that the 80 mm and the A4 receipt share: roll width, blank space at the end,
// item lines, the consumer's copy, the change, where the QR code and the logo go and how a payment line
// is described. The type through which the agent configures a receipt.

#include "danfce/PdvDFeDANFeReport.h"
#include "platform/Currency.h"

#include <cstdint>
#include <initializer_list>

class TNFe;
class TpagCollectionItem;

enum TDescricaoPagamento : uint8_t { icaTipo, icaBandeira, icaAutorizacao };

// A set of TDescricaoPagamento values ({icaTipo, icaBandeira}, {} for none).
class TDescricaoPagamentos
{
public:
    constexpr TDescricaoPagamentos() = default;
    constexpr TDescricaoPagamentos(std::initializer_list<TDescricaoPagamento> valores)
    {
        for (TDescricaoPagamento v : valores)
            FBits |= Bit(v);
    }
    constexpr bool Contem(TDescricaoPagamento v) const { return (FBits & Bit(v)) != 0; }
    constexpr bool operator==(const TDescricaoPagamentos &) const = default;

private:
    static constexpr uint8_t Bit(TDescricaoPagamento v) { return uint8_t(1u << v); }
    uint8_t FBits = 0;
};

class TPdvNFeDANFCEClass : public TPdvDFeDANFeReport
{
public:
    TPdvNFeDANFCEClass();

    QString ClassName() const override { return QStringLiteral("TPdvNFeDANFCEClass"); }

    // Pixels at 96 per inch; 302 is 80 mm.
    int LarguraBobina = 302;
    bool ImprimeDescAcrescItem = true;
    // False prints the summary receipt whatever operation is called.
    bool ImprimeItens = true;
    bool ImprimeQRCodeLateral = false;
    bool ImprimeLogoLateral = false;
    // Pixels of blank space at the end of the receipt.
    int EspacoFinal = 38;
    TDescricaoPagamentos DescricaoPagamentos = {icaTipo, icaBandeira};
    // Continuous form: the roll report gets a page of unlimited height.
    using TPdvDFeReport::FormularioContinuo;

    // Per print: the consumer's copy ("Consumidor" instead of "Empresa") and the change to print when
    // the document carries none.
    bool ViaConsumidor = false;
    Currency vTroco;

    // At most one of the two item-line forms is on: switching one on switches the other off; switching
    // one off leaves the other as it is.
    bool ImprimeEmUmaLinha() const { return FImprimeEmUmaLinha; }
    void setImprimeEmUmaLinha(bool value);
    bool ImprimeEmDuasLinhas() const { return FImprimeEmDuasLinhas; }
    void setImprimeEmDuasLinhas(bool value);

    // The description of a payment line: the payment form, the card brand and the authorisation as
    // DescricaoPagamentos asks (brand and authorisation only for a card payment that is integrated or
    // carries an authorisation code).
    virtual QString ManterDescricaoPagamentos(const TpagCollectionItem &aPagto) const;

    // What the receipt layouts print of a document that the NF-e component may have to build: the
    // document's own QR-code text (infNFeSupl.qrCode) and consultation address (urlChave) when it carries
    // them, otherwise those of the linked NF-e component for its state and environment. Raises
    // EPdvNFeException "Componente PdvNFe não atribuído" when one must be built and no NF-e component is
    // linked.
    QString TextoQRCode(const TNFe &nfe) const;
    QString URLConsultaNFCe(const TNFe &nfe) const;

protected:
    // The document a print operation prints: ANFe when given, else the first document of the linked NF-e
    // component (its collection's index error when it has none); without either the platform's general
    // exception "Componente PdvNFe não atribuído".
    TNFe *EscolherNFe(TNFe *ANFe) const;

private:
    bool FImprimeEmUmaLinha = false;
    bool FImprimeEmDuasLinhas = false;
};
