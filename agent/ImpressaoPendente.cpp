#include "agent/ImpressaoPendente.h"

#include "platform/ClientDataSet.h"
#include "platform/PdvException.h"
#include "platform/ReportEngine.h"

#include <QScopeGuard>

#include <exception>

struct TImpressaoPendente::TLista
{
    std::unique_ptr<TClientDataSet> Tabela = std::make_unique<TClientDataSet>();
    std::unique_ptr<TRptDataSetPipeline> Pipeline = std::make_unique<TRptDataSetPipeline>(Tabela.get());
};

TImpressaoPendente::TImpressaoPendente(const QString &Tipo, std::shared_ptr<TRptReport> Relatorio)
    : Tipo(Tipo), m_relatorio(std::move(Relatorio))
{
}

TImpressaoPendente::~TImpressaoPendente()
{
    for (const auto &lista : m_listas)
        m_relatorio->DetachPipeline(lista->Pipeline.get());
}

TRptDataSetPipeline &TImpressaoPendente::NovaLista(TClientDataSet *&Tabela)
{
    m_listas.push_back(std::make_unique<TLista>());
    Tabela = m_listas.back()->Tabela.get();
    return *m_listas.back()->Pipeline;
}

void TFilaImpressao::Adicionar(std::unique_ptr<TImpressaoPendente> Impressao)
{
    m_fila.push_back(std::move(Impressao));
}

void TFilaImpressao::Preencher(const TPreencher &Preenchimento)
{
    // std::list: the place stays valid while nested fills add theirs behind it.
    const auto lugar = m_fila.insert(m_fila.end(), nullptr);
    ++m_preenchendo;
    const auto fim = qScopeGuard([this, lugar] {
        --m_preenchendo;
        if (!*lugar)
            m_fila.erase(lugar);
    });
    *lugar = Preenchimento();
}

void TFilaImpressao::ImprimirTodas(const TImprimir &Imprimir, const TLog &Log)
{
    if (m_imprimindo)
        return;
    m_imprimindo = true;
    const auto fim = qScopeGuard([this] { m_imprimindo = false; });
    std::exception_ptr primeiroErro;
    // With no fill running, no entry is an empty place.
    while (!m_fila.empty() && m_preenchendo == 0) {
        // Taken off the queue first: it is freed when this iteration ends, printed or not.
        const std::unique_ptr<TImpressaoPendente> impressao = std::move(m_fila.front());
        m_fila.pop_front();
        try {
            Imprimir(*impressao);
        } catch (const EEncerramento &) {
            // Given up for the stop: its record names it.
        } catch (const std::exception &e) {
            if (!primeiroErro)
                primeiroErro = std::current_exception();
            try {
                Log(QStringLiteral("Erro ao imprimir %1: %2").arg(impressao->Tipo, QString::fromUtf8(e.what())));
            } catch (...) {
            }
        }
    }
    if (primeiroErro)
        std::rethrow_exception(primeiroErro);
}
