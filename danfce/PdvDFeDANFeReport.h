#pragma once

// The receipt side of the two-way link with the NF-e component, the options that decide what an
// NF-e/NFC-e receipt shows, the values a caller supplies per print, the print operations (all refused
// here; each receipt component overrides those it supports) and the text-keeping rules that turn fields
// of the document model into the texts a layout prints.
//
// The link: PdvNFe() names the NF-e component whose DANFE() is this report, or none. Either side may be
// written or destroyed first; the other side is cleared, so neither keeps a dangling reference. The
// report never owns the NF-e component.

#include "danfce/PdvDFeReport.h"
#include "nfe/PdvNFeDANFeLink.h"
#include "nfe/dfeConversao.h"
#include "platform/Currency.h"

#include <QString>
#include <cstddef>
#include <cstdint>
#include <vector>

class TPdvDFe;

enum TdfeTributos : uint8_t { trbNenhum, trbNormal, trbSeparadamente };
enum TinfAdcProd : uint8_t { infNenhum, infDescricao, infSeparadamente };

class TPdvDFeDANFeReport : public TPdvDFeReport, public TPdvNFeDANFeLink
{
public:
    TPdvDFeDANFeReport();
    // Tells the NF-e component it is linked to that this report is going away.
    ~TPdvDFeDANFeReport() override;

    QString ClassName() const override { return QStringLiteral("TPdvDFeDANFeReport"); }

    // ---- The link ----
    TPdvNFe *PdvNFe() const override { return FPdvNFe; }
    void setPdvNFe(TPdvNFe *value) override;
    // A fiscal-document component of another kind raises EPdvNFeException
    // "PdvDANFE.NFE deve ser do tipo TPdvNFe" and changes nothing.
    void setPdvNFe(TPdvDFe *value);
    void setPdvNFe(std::nullptr_t) { setPdvNFe(static_cast<TPdvNFe *>(nullptr)); }
    void Notification(TPdvNFe *AComponent, TOperation Operation) override;
    void FreeNotification(TPdvNFe *nfe) override;
    void RemoveFreeNotification(TPdvNFe *nfe) override;

    // ---- Settings ----
    TdfeTipoImpressao TipoDANFE() const override { return FTipoDANFE; }
    virtual void setTipoDANFE(TdfeTipoImpressao value);
    // Detail texts separated by CR LF when True, by " - " when False.
    bool QuebraLinhaEmDetalhamentos = true;
    bool ImprimeTotalLiquido = true;
    TdfeTributos ImprimeTributos = trbNormal;
    bool ExibeICMSDesoneradoComoDesconto = false;
    bool ExibeTotalTributosItem = false;
    TinfAdcProd ExibeInforAdicProduto = infDescricao;
    bool ImprimeCodigoEan = false;
    bool ImprimeInfContr = true;
    bool ImprimeNomeFantasia = false;

    // ---- Per print, set by the caller ----
    QString Protocolo;
    // True only while ImprimirDANFECancelado runs.
    bool Cancelada = false;
    Currency vTribFed;
    Currency vTribEst;
    Currency vTribMun;
    QString FonteTributos;
    QString ChaveTributos;

    // ---- Print operations: each refuses with "<operation> não implementado em: <ClassName()>" ----
    void ImprimirDANFE(TNFe *ANFe = nullptr) override;
    // Prints the cancelled form through ImprimirDANFE; Cancelada is False again afterwards, also when
    // the print fails (the failure passes on).
    void ImprimirDANFECancelado(TNFe *ANFe = nullptr) override;
    void ImprimirDANFEResumido(TNFe *ANFe = nullptr) override;
    void ImprimirDANFEPDF(TNFe *ANFe = nullptr) override;
    void ImprimirDANFEPDF(QIODevice &AStream, TNFe *ANFe = nullptr) override;
    void ImprimirDANFEResumidoPDF(TNFe *ANFe = nullptr) override;
    void ImprimirDANFEResumidoPDF(QIODevice &AStream, TNFe *ANFe = nullptr) override;
    virtual void ImprimirEVENTO(TNFe *ANFe = nullptr);
    virtual void ImprimirEVENTOPDF(TNFe *ANFe = nullptr);
    virtual void ImprimirEVENTOPDF(QIODevice &AStream, TNFe *ANFe = nullptr);
    virtual void ImprimirINUTILIZACAO(TNFe *ANFe = nullptr);
    virtual void ImprimirINUTILIZACAOPDF(TNFe *ANFe = nullptr);
    virtual void ImprimirINUTILIZACAOPDF(QIODevice &AStream, TNFe *ANFe = nullptr);

    // With an NF-e component holding documents: the folder extended by the NF-e component's file
    // settings (subfolders by CNPJ, registration, model, date, literal), created when missing.
    QString MontarPastaPDF(const QString &APath) const override;

    // ---- Text-keeping rules ("trimmed": blanks and control characters at both ends) ----
    // CR LF or " - ".
    virtual QString SeparadorDetalhamentos() const;
    // The trimmed EAN when ImprimeCodigoEan and it is neither empty nor "SEM GTIN"; else the trimmed code.
    virtual QString ManterCodigo(const QString &scEAN, const QString &scProd) const;
    virtual QString ManterNomeImpresso(const QString &sXNome, const QString &sXFant) const;
    virtual QString ManterUnidades(const QString &sUCom, const QString &sUTrib) const;
    virtual QString ManterQuantidades(double dQCom, double dQTrib) const;
    virtual QString ManterValoresUnitarios(double dVCom, double dVTrib) const;
    virtual QString ManterInfAdFisco(const TNFe &ANFe) const;
    // " CNPJ: " for exactly 14 characters, else " CPF: ", then the formatted number; empty for empty.
    virtual QString TrataDocumento(const QString &sCNPJCPF) const;
    virtual QString ManterinfAdProd(const TNFe &aNFE, int inItem) const;
    virtual QString ManterInfCompl(const TNFe &ANFe) const;
    virtual QString ManterInfContr(const TNFe &ANFe) const;
    virtual QString ManterObsFisco(const TNFe &ANFe) const;
    virtual QString ManterProcreferenciado(const TNFe &ANFe) const;
    virtual QString ManterVprod(double dVProd, double dvDesc) const;
    virtual QString ManterCst(TdfeCRT dCRT, TdfeCSOSNIcms dCSOSN, TdfeCSTIcms dCST) const;
    virtual QString ManterdvTotTrib(double dvTotTrib) const;
    // The item's description followed by ManterinfAdProd; empty for an index outside the items.
    QString ManterXProd(const TNFe &aNFE, int inItem) const;

protected:
    // Raises EPdvNFeException "<operacao> não implementado em: <ClassName()>".
    [[noreturn]] void NaoImplementado(const char *operacao) const;

private:
    TPdvNFe *FPdvNFe = nullptr;
    // The NF-e components this report tells of its destruction.
    std::vector<TPdvNFe *> FAvisar;
    TdfeTipoImpressao FTipoDANFE = tiRetrato;
};
