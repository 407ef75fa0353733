/*
 * Resolves fiscal-document service addresses from an in-memory INI table that is loaded once from
 * the web-service settings. A lookup first picks a versioned key inside a single section. The full
 * lookup builds the section name from model, state and environment, and reads URL, WSDL and SOAP
 * action using a version that passes from one read to the next. While no URL is found it follows
 * each section's "Usar" redirection, keeps a list of the sections already visited, and raises an
 * exception on a loop or a dead end.
 */
#include "nfe/PdvDFe.h"

#include "platform/PdvException.h"
#include "platform/PdvUtil.h"

namespace {

QString Aspas(const QString &texto)
{
    return u'"' + texto + u'"';
}

// Whether `secao` is one of the ";"-joined names visited so far (names compared as the table compares
// them, without regard to letter case).
bool JaVisitada(const QString &visitadas, const QString &secao)
{
    // SkipEmptyParts drops the empty piece left by the leading ';' that each append adds. For
    // example, ";NFCe_RO_P;NFCe_SVRS_P" gives two names.
    const QStringList nomes = visitadas.split(u';', Qt::SkipEmptyParts);
    for (const QString &n : nomes)
        if (n.compare(secao, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

} // namespace

TPdvDFe::TPdvDFe(std::unique_ptr<TConfiguracoes> configuracoes) : FConfiguracoes(std::move(configuracoes)) {}

TPdvDFe::~TPdvDFe() = default;

void TPdvDFe::CarregarTabelaServicos(bool somenteSeNaoCarregada)
{
    if (somenteSeNaoCarregada && FPSIniFileCarregado)
        return;
    TWebServicesConf &ws = FConfiguracoes->WebServices;
    // Params is read only when it is still empty, so params already supplied in memory are used as
    // they are.
    if (ws.Params.isEmpty())
        ws.LerParams();
    FPSIniFile.SetStrings(ws.Params);
    FPSIniFileCarregado = true;
}

void TPdvDFe::LerServicoChaveDeParams(const QString &NomeSessao, const QString &NomeServico, double &Versao,
                                      QString &URL)
{
    // Cleared first, so an absent section or an unmatched key leaves the caller with an empty
    // address.
    URL.clear();
    CarregarTabelaServicos(true);
    if (!FPSIniFile.SectionExists(NomeSessao))
        return;

    const double pedida = Versao;
    // The version is formatted with two decimals, so a version of 4 asks for "Servico_4.00".
    QString chave = NomeServico + u'_' + QString::number(pedida, 'f', 2);
    double achada;
    // A key that exists with an empty value counts as missing here and falls through to the
    // search.
    if (!FPSIniFile.ReadString(NomeSessao, chave, QString()).isEmpty()) {
        achada = pedida;
    } else {
        achada = 0;
        chave.clear();
        // Names are compared in upper case, so "servico_3.10" also matches. The number is read
        // from whatever follows the prefix, with 0 as the default.
        const QString prefixo = (NomeServico + u'_').toUpper();
        for (const QString &nome : FPSIniFile.ReadSection(NomeSessao)) {
            if (!nome.toUpper().startsWith(prefixo))
                continue;
            const double numero = TextoParaFloatPadrao(nome.mid(prefixo.size()), 0);
            // Keeps the highest version that is not above the requested one. With keys 3.10 and
            // 4.00, a request for 4.50 picks 4.00 and a request for 3.50 picks 3.10. A request of
            // 0 or below matches nothing.
            if (numero > achada && numero <= pedida) {
                chave = nome;
                achada = numero;
            }
        }
    }
    Versao = achada;
    // When nothing matched, achada is 0, so the plain service name is read and the caller's
    // version becomes 0.
    URL = FPSIniFile.ReadString(NomeSessao, achada <= 0 ? NomeServico : chave, QString());
}

void TPdvDFe::LerDeParams(const QString &NomeSessao, const QString &NomeServico, double &Versao, QString &Servico)
{
    LerServicoChaveDeParams(NomeSessao, NomeServico, Versao, Servico);
}

void TPdvDFe::LerServicoDeParams(const QString &ModeloDFe, const QString &UF, TdfeTipoAmbiente TipoAmbiente,
                                 const QString &NomeServico, double &Versao, QString &URL, QString &Servico,
                                 QString &SoapAction)
{
    if (ModeloDFe.isEmpty())
        throw EPdvDFeException(QStringLiteral("ModeloDFe não pode ser vazio"));
    if (UF.isEmpty())
        throw EPdvDFeException(QStringLiteral("UF não pode ser vazia"));

    CarregarTabelaServicos(true);
    const QString recurso = FConfiguracoes->WebServices.ResourceName;
    // For example, model "NFCe", state "RO" and production give the section "NFCe_RO_P"; any other
    // environment gives "_H".
    QString secao = ModeloDFe + u'_' + UF + u'_' + (TipoAmbiente == taProducao ? u'P' : u'H');

    // Works on a copy, so every redirection restarts from the version the caller asked for.
    double trabalho = Versao;
    // Reads run in order: URL from the section, then Servico and SoapAction from the sections
    // named by its "WSDL" and "SoapAction" keys. Each read starts from the version the previous
    // one chose.
    auto escolher = [&]() {
        LerServicoChaveDeParams(secao, NomeServico, trabalho, URL);
        LerServicoChaveDeParams(FPSIniFile.ReadString(secao, QStringLiteral("WSDL"), QString()), NomeServico,
                                trabalho, Servico);
        LerServicoChaveDeParams(FPSIniFile.ReadString(secao, QStringLiteral("SoapAction"), QString()),
                                NomeServico, trabalho, SoapAction);
    };
    escolher();

    QString visitadas;
    while (URL.isEmpty()) {
        if (JaVisitada(visitadas, secao))
            throw EPdvDFeException(QStringLiteral("Redirecionamento circular detectado: Sessão ") + Aspas(secao)
                                   + QStringLiteral(" no arquivo ") + Aspas(recurso));
        // The section is recorded before its existence is checked, so a redirection back to a
        // missing section is reported as circular.
        visitadas += u';' + secao;
        if (!FPSIniFile.SectionExists(secao))
            throw EPdvDFeException(QStringLiteral("Sessão ") + Aspas(secao)
                                   + QStringLiteral(", não encontrada no arquivo ") + Aspas(recurso));
        const QString usar = FPSIniFile.ReadString(secao, QStringLiteral("Usar"), QString());
        if (usar.isEmpty())
            throw EPdvDFeException(QStringLiteral("URL para o serviço ") + Aspas(NomeServico)
                                   + QStringLiteral(" não encontrada na sessão ") + Aspas(secao)
                                   + QStringLiteral(" no arquivo ") + Aspas(recurso));
        secao = usar;
        trabalho = Versao;
        escolher();
    }
    // A plain, unversioned match leaves trabalho at 0, and in that case the caller's requested
    // version is kept.
    if (trabalho > 0)
        Versao = trabalho;
}

void TPdvDFe::LerServicoDeParams(const QString &ModeloDFe, const QString &UF, TdfeTipoAmbiente TipoAmbiente,
                                 const QString &NomeServico, double &Versao, QString &URL)
{
    QString servico, soapAction;
    LerServicoDeParams(ModeloDFe, UF, TipoAmbiente, NomeServico, Versao, URL, servico, soapAction);
}

QString TPdvDFe::LerURLDeParams(const QString &ModeloDFe, const QString &UF, TdfeTipoAmbiente TipoAmbiente,
                                const QString &NomeServico, double VersaoBase)
{
    return Consultar(ModeloDFe, UF, TipoAmbiente, NomeServico, VersaoBase).first;
}

double TPdvDFe::LerVersaoDeParams(const QString &ModeloDFe, const QString &UF, TdfeTipoAmbiente TipoAmbiente,
                                  const QString &NomeServico, double VersaoBase)
{
    return Consultar(ModeloDFe, UF, TipoAmbiente, NomeServico, VersaoBase).second;
}

std::pair<QString, double> TPdvDFe::Consultar(const QString &ModeloDFe, const QString &UF,
                                              TdfeTipoAmbiente TipoAmbiente, const QString &NomeServico,
                                              double VersaoBase)
{
    // The version starts at VersaoBase and comes back as the version the lookup chose.
    std::pair<QString, double> r{QString(), VersaoBase};
    LerServicoDeParams(ModeloDFe, UF, TipoAmbiente, NomeServico, r.second, r.first);
    return r;
}
