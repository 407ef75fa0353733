#pragma once

#include "nfe/PdvNFeConfiguracoes.h"
#include "platform/PdvMemIniFile.h"

#include <QString>
#include <memory>
#include <utility>

// Base of the fiscal-document components: owns the settings and the service table, an INI text of
// addresses by document model, state and environment ("NFCe_RO_P"), read once at the first lookup.
class TPdvDFe
{
public:
    virtual ~TPdvDFe();
    TPdvDFe(const TPdvDFe &) = delete;
    TPdvDFe &operator=(const TPdvDFe &) = delete;

    TConfiguracoes &ConfiguracoesBase() const { return *FConfiguracoes; }

    virtual QString GetNomeModeloDFe() const = 0;
    virtual QString GetNameSpaceURI() const = 0;

    // Builds the in-memory table from WebServices.Params (read first when empty); with
    // `somenteSeNaoCarregada`, only when it was not built yet.
    virtual void CarregarTabelaServicos(bool somenteSeNaoCarregada = true);

    // The key of a service within one section: the key for exactly `Versao` ("Servico_4.00"), else the
    // highest versioned key not above `Versao`, else the service name alone. `Versao` becomes the version
    // of the key chosen (0 for the plain key); an absent section changes nothing and gives no address.
    void LerServicoChaveDeParams(const QString &NomeSessao, const QString &NomeServico, double &Versao, QString &URL);
    void LerDeParams(const QString &NomeSessao, const QString &NomeServico, double &Versao, QString &Servico);

    // The full lookup in section ModeloDFe_UF_P|H, following "Usar" while no address is found. Raises
    // EPdvDFeException for an empty model or state, a section reached twice, a missing section, or a
    // section without the key and without "Usar".
    void LerServicoDeParams(const QString &ModeloDFe, const QString &UF, TdfeTipoAmbiente TipoAmbiente,
                            const QString &NomeServico, double &Versao, QString &URL, QString &Servico,
                            QString &SoapAction);
    void LerServicoDeParams(const QString &ModeloDFe, const QString &UF, TdfeTipoAmbiente TipoAmbiente,
                            const QString &NomeServico, double &Versao, QString &URL);
    virtual QString LerURLDeParams(const QString &ModeloDFe, const QString &UF, TdfeTipoAmbiente TipoAmbiente,
                                   const QString &NomeServico, double VersaoBase);
    virtual double LerVersaoDeParams(const QString &ModeloDFe, const QString &UF, TdfeTipoAmbiente TipoAmbiente,
                                     const QString &NomeServico, double VersaoBase);

protected:
    explicit TPdvDFe(std::unique_ptr<TConfiguracoes> configuracoes);

private:
    // The address and the version found by the full lookup.
    std::pair<QString, double> Consultar(const QString &ModeloDFe, const QString &UF, TdfeTipoAmbiente TipoAmbiente,
                                         const QString &NomeServico, double VersaoBase);

    std::unique_ptr<TConfiguracoes> FConfiguracoes;
    TMemIniFile FPSIniFile;
    bool FPSIniFileCarregado = false;
};
