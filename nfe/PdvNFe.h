#pragma once

#include "nfe/PdvDFe.h"
#include "nfe/PdvNFeConfiguracoes.h"
#include "nfe/PdvNFeDANFeLink.h"
#include "platform/Currency.h"
#include "platform/PdvDateTime.h"

#include <QString>
#include <memory>

class TNotasFiscais;

// The NF-e component: owns the document collection and the settings, keeps the two-way link with one
// receipt component (DANFE), tells which protocol status codes mean authorised or cancelled, and builds the
// NFC-e QR-code text and consultation address from the service table.
class TPdvNFe : public TPdvDFe
{
public:
    TPdvNFe();
    ~TPdvNFe() override;

    TConfiguracoesNFe &Configuracoes() const;
    TNotasFiscais &NotasFiscais() const { return *FNotasFiscais; }

    TPdvNFeDANFeLink *DANFE() const { return FDANFE; }
    // Links the receipt component (or none); both sides end up naming each other, and a receipt component
    // linked before is left without an NF-e component.
    void setDANFE(TPdvNFeDANFeLink *value);
    // The removal of any receipt component clears the link, without calling back.
    void Notification(TPdvNFeDANFeLink *AComponent, TOperation Operation);

    static bool CstatConfirmada(int AValue);
    static bool CstatProcessado(int AValue);
    static bool CstatCancelada(int AValue);

    // "NFCe" for the NFC-e model, else "NFe".
    QString GetNomeModeloDFe() const override;
    QString GetNameSpaceURI() const override;

    // Layout 4.00: at least version 1; older layouts: version 0.
    static TdfeVersaoQrCode AjustarVersaoQRCode(TdfeVersaoQrCode AVersaoQRCode, TdfeVersaoDF AVersaoXML);

    // The service table's "URL-ConsultaNFCe" for the state, environment and QR-code version.
    QString GetURLConsultaNFCe(int CUF, TdfeTipoAmbiente TipoAmbiente, double Versao);
    // The whole QR-code text: "URL-QRCode" and the parameters with their SHA-1 hash, in the version 1
    // (query string) or version 2 ("p=") format.
    QString GetURLQRCode(int CUF, TdfeTipoAmbiente TipoAmbiente, const QString &AChaveNFe,
                         const QString &Destinatario, TDateTime DataHoraEmissao, Currency ValorTotalNF,
                         Currency ValorTotalICMS, const QString &DigestValue, double Versao);

private:
    // The QR-code version number (0, 1 or 2) and the table address of a service for the document.
    QString EnderecoNFCe(int CUF, TdfeTipoAmbiente TipoAmbiente, double Versao, const QString &servico,
                         int &versaoQRCode);

    std::unique_ptr<TNotasFiscais> FNotasFiscais;
    TPdvNFeDANFeLink *FDANFE = nullptr;
};
