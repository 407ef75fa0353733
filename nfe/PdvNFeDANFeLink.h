#pragma once

#include "nfe/dfeConversao.h"

#include <cstdint>

class QIODevice;
class TNFe;
class TPdvNFe;

enum TOperation : uint8_t { opInsert, opRemove };

// What the NF-e component and its document collection need of a receipt component: its side of the
// two-way link, the kind of document it prints and the print operations the collection calls. The receipt
// components derive from it (through their report base); the NF-e side never depends on the layouts.
// A print operation given no document prints the first document of the linked NF-e component.
class TPdvNFeDANFeLink
{
public:
    virtual ~TPdvNFeDANFeLink() = default;

    virtual TPdvNFe *PdvNFe() const = 0;
    // The receipt side of the link: stores the NF-e component and links it back to this receipt.
    virtual void setPdvNFe(TPdvNFe *value) = 0;
    // The removal notice of an NF-e component: the receipt clears its link without calling back.
    virtual void Notification(TPdvNFe *AComponent, TOperation Operation) = 0;
    // Asks the receipt to tell `nfe` of its destruction, or no longer to.
    virtual void FreeNotification(TPdvNFe *nfe) = 0;
    virtual void RemoveFreeNotification(TPdvNFe *nfe) = 0;

    virtual TdfeTipoImpressao TipoDANFE() const = 0;

    virtual void ImprimirDANFE(TNFe *ANFe = nullptr) = 0;
    virtual void ImprimirDANFECancelado(TNFe *ANFe = nullptr) = 0;
    virtual void ImprimirDANFEResumido(TNFe *ANFe = nullptr) = 0;
    virtual void ImprimirDANFEPDF(TNFe *ANFe = nullptr) = 0;
    virtual void ImprimirDANFEPDF(QIODevice &AStream, TNFe *ANFe = nullptr) = 0;
    virtual void ImprimirDANFEResumidoPDF(TNFe *ANFe = nullptr) = 0;
    virtual void ImprimirDANFEResumidoPDF(QIODevice &AStream, TNFe *ANFe = nullptr) = 0;
};
