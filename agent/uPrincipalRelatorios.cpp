#include "agent/uPrincipal.h"

#include "agent/DocumentosRelatorio.h"
#include "agent/ImpressaoPendente.h"
#include "platform/ClientDataSet.h"
#include "platform/HttpClient.h"
#include "platform/JsonToDataset.h"
#include "platform/LinkFetch.h"
#include "platform/ReportEngine.h"

#include <QCoreApplication>
#include <QHash>
#include <QScopeGuard>
#include <QTimer>

#include <map>

// Ownership: the window holds, per template, the report last filled (shared with its pending print while
// that waits or prints) and the queue, which owns the pending prints and frees each once printed.
struct TWqPrincipal::TRelatorios
{
    std::map<QString, std::shared_ptr<TRptReport>> Modelos;
    // The printer a template was last sent to directly: a later preview of it offers that printer.
    QHash<QString, QString> UltimaImpressora;
    TFilaImpressao Fila;
};

// ---------------------------------------------------------------- templates

TWqPrincipal::TRelatorios &TWqPrincipal::Relatorios()
{
    if (!m_relatorios)
        m_relatorios = std::make_shared<TRelatorios>();
    return *m_relatorios;
}

TRptReport &TWqPrincipal::Modelo(const QString &Nome)
{
    std::shared_ptr<TRptReport> &modelo = Relatorios().Modelos[Nome];
    if (!modelo)
        modelo = DocumentosRelatorio::CarregarModelo(Nome);
    return *modelo;
}

TRptReport &TWqPrincipal::ppComprovanteOS_40() { return Modelo(QStringLiteral("ppComprovanteOS_40")); }
TRptReport &TWqPrincipal::ppTermoGarantiaOS_40() { return Modelo(QStringLiteral("ppTermoGarantiaOS_40")); }
TRptReport &TWqPrincipal::ppOrcamentoVenda40() { return Modelo(QStringLiteral("ppOrcamentoVenda40")); }
TRptReport &TWqPrincipal::ppCarnetPagamentos40() { return Modelo(QStringLiteral("ppCarnetPagamentos40")); }
TRptReport &TWqPrincipal::ppEF() { return Modelo(QStringLiteral("ppEF")); }
TRptReport &TWqPrincipal::ppRecibo() { return Modelo(QStringLiteral("ppRecibo")); }
TRptReport &TWqPrincipal::ppComanda() { return Modelo(QStringLiteral("ppComanda")); }

DocumentosRelatorio::TContexto TWqPrincipal::ContextoDocumentos() const
{
    return {Configuracoes, TempoLeituraImagemMs, TempoTotalImagemMs};
}

// ---------------------------------------------------------------- fill routines and the print queue

void TWqPrincipal::OSComprovante(const QString &DadosPrincipais, const QString &DadosAcessorios)
{
    TipoImpressao = QStringLiteral("OSComprovante");
    Entregar([&] { return DocumentosRelatorio::OSComprovante(ContextoDocumentos(), DadosPrincipais, DadosAcessorios); },
             timOS);
}

void TWqPrincipal::OSTermoGarantia(const QString &DadosPrincipais, const QString &DadosServicos)
{
    TipoImpressao = QStringLiteral("OSTermoGarantia");
    Entregar([&] { return DocumentosRelatorio::OSTermoGarantia(ContextoDocumentos(), DadosPrincipais, DadosServicos); },
             timOS);
}

void TWqPrincipal::VendaOrcamento(const QString &DadosRecebidos, const QString &DadosProdutos,
                                  const QString &DadosNegociacao)
{
    Entregar(
        [&] {
            return DocumentosRelatorio::VendaOrcamento(ContextoDocumentos(), DadosRecebidos, DadosProdutos,
                                                       DadosNegociacao);
        },
        timVenda);
}

void TWqPrincipal::Carne(const QString &DadosRecebidos, const QString &DadosProdutos, const QString &DadosReceber)
{
    Entregar(
        [&] { return DocumentosRelatorio::Carne(ContextoDocumentos(), DadosRecebidos, DadosProdutos, DadosReceber); },
        timVenda);
}

void TWqPrincipal::EspelhoFaturamento(const QString &DadosRecebidos, const QString &DadosProdutos, bool Condicional)
{
    Entregar(
        [&] {
            return DocumentosRelatorio::EspelhoFaturamento(ContextoDocumentos(), DadosRecebidos, DadosProdutos,
                                                           Condicional);
        },
        timVenda);
}

void TWqPrincipal::ImprimirRecibo(const QString &DadosPrincipais)
{
    Entregar([&] { return DocumentosRelatorio::ImprimirRecibo(ContextoDocumentos(), DadosPrincipais); }, timVenda);
}

void TWqPrincipal::Entregar(const std::function<std::unique_ptr<TImpressaoPendente>()> &Preencher, QTimer *Timer)
{
    TRelatorios &rel = Relatorios();
    rel.Fila.Preencher([&] {
        std::unique_ptr<TImpressaoPendente> impressao = Preencher();
        TRptReport &r = impressao->Relatorio();
        const auto ultima = rel.UltimaImpressora.constFind(r.Name);
        if (ultima != rel.UltimaImpressora.cend())
            r.PrinterName = *ultima;
        rel.Modelos[r.Name] = impressao->RelatorioCompartilhado();
        TipoImpressao = impressao->Tipo;
        return impressao;
    });
    // Restarting a running timer on every fill would keep a steady stream of documents from ever printing.
    if (Timer && !Timer->isActive())
        Timer->start();
}

int TWqPrincipal::ImpressoesPendentes() const { return m_relatorios ? m_relatorios->Fila.Pendentes() : 0; }

void TWqPrincipal::ImprimirPendentes(QTimer *Timer)
{
    TRelatorios &rel = Relatorios();
    // Fired inside a fill's message processing: the documents wait for that fill, so none goes ahead of it,
    // and the timer stays on for them (the fill may yet fail and enable nothing).
    if (rel.Fila.Preenchendo()) {
        if (Timer)
            Timer->start();
        return;
    }
    const auto imprimir = [this, &rel](TImpressaoPendente &p) {
        const QString impressora = Configuracoes.Impressora();
        // The preview would hold the queue until somebody closed it; the document is let go instead.
        if (impressora.isEmpty() && Opcoes.SemTela) {
            RegistrarSemTela(p.Tipo);
            return;
        }
        msglog(QStringLiteral("Imprimindo ") + p.Tipo);
        if (!impressora.isEmpty())
            rel.UltimaImpressora[p.Relatorio().Name] = impressora;
        DocumentosRelatorio::Imprimir(p.Relatorio(), impressora);
    };
    try {
        rel.Fila.ImprimirTodas(imprimir, [this](const QString &msg) { msglog(msg); });
    } catch (const std::exception &) {
        // Each document that failed has its line already; without a screen the box's line would only repeat it.
        if (!Opcoes.SemTela)
            throw;
    }
}

// Either timer prints every waiting document, in the order they were filled.
void TWqPrincipal::timOSTimer()
{
    if (timOS)
        timOS->stop();
    QCoreApplication::processEvents();
    ImprimirPendentes(timOS);
}

void TWqPrincipal::timVendaTimer()
{
    if (timVenda)
        timVenda->stop();
    QCoreApplication::processEvents();
    ImprimirPendentes(timVenda);
}

void TWqPrincipal::SalvarImagem(const QString &CaminhoWeb, const QString &NomeArq)
{
    DocumentosRelatorio::SalvarImagem(CaminhoWeb, NomeArq, TempoLeituraImagemMs, TempoTotalImagemMs);
}

// ---------------------------------------------------------------- kitchen orders

namespace {

// The kitchen-order webhook calls: the agent's attempt loop with at most three attempts, a fresh client each,
// 500 ms after a failure. Returns true when an attempt got through.
bool TentarWebHook(TWqPrincipal &w, const std::function<void(THttpClient &)> &tentativa)
{
    LinkFetch::Options opcoes;
    opcoes.MaxAttempts = 3;
    opcoes.PauseMs = 500;
    opcoes.ConnectTimeoutMs = 2000;
    opcoes.ReadTimeoutMs = 20000;
    opcoes.FailurePrefix = QStringLiteral("Erro ao consultar: ");
    return LinkFetch::RunAttempts(opcoes, [&w](const QString &msg) { w.GravarLog(msg); }, tentativa);
}

} // namespace

void TWqPrincipal::TimerComandaTimer()
{
    // A shop without a webhook host takes no kitchen orders: nothing to ask, nothing to log.
    if (Opcoes.WebhookHost.isEmpty())
        return;
    if (TimerComanda)
        TimerComanda->stop();
    QCoreApplication::processEvents();
    // The next poll is due even when this one raised (a log line that could not be written): otherwise no
    // kitchen order would print again until the agent restarts. The error still reaches the caller.
    const auto religar = qScopeGuard([this] {
        if (TimerComanda)
            TimerComanda->start();
    });
    TesteWebHook();
}

void TWqPrincipal::TesteWebHook()
{
    if (Opcoes.WebhookHost.isEmpty())
        return;
    TentarWebHook(*this, [this](THttpClient &http) {
        const QString resposta = http.Post(Opcoes.WebhookHost + QStringLiteral("/webhook/botvelnoriprintercozinha"),
                                           {{QStringLiteral("wook"), QStringLiteral("VelnoriObserver")},
                                            {QStringLiteral("cnpj"), Opcoes.ComandaCnpj}});
        ComandaCozinha(QLatin1Char('[') + resposta + QLatin1Char(']'));
    });
}

void TWqPrincipal::ComandaCozinha(const QString &DadosRecebidos)
{
    TClientDataSet t;
    JsonToDataset(DadosRecebidos, t);
    TRptReport &r = ppComanda();
    DocumentosRelatorio::PreencherComanda(r, t, Opcoes.ComandaNomeFantasia);
    // No printer name: the system's default printer.
    r.PrintToPrinter(QString());
    AtualizaImpressaoWebHook(t.FieldByName(QStringLiteral("Notion_Id")).AsString());
}

void TWqPrincipal::AtualizaImpressaoWebHook(const QString &Notion_Id)
{
    if (Opcoes.WebhookHost.isEmpty())
        return;
    TentarWebHook(*this, [this, &Notion_Id](THttpClient &http) {
        http.Post(Opcoes.WebhookHost + QStringLiteral("/webhook/atualizadadosimpressao"),
                  {{QStringLiteral("wook"), QStringLiteral("VelnoriObserver")}, {QStringLiteral("notion_id"), Notion_Id}});
    });
}

void TWqPrincipal::btnImprimeComandaCozinhaClick()
{
    ComandaCozinha(QStringLiteral(
        "[{\"Comanda\":\"4\",\"WqProduto_Id\":\"33\",\"WqProduto_Descricao\":\"BATATA FRITA M\","
        "\"TelefoneGarcom\":\"(11) 98765-4321\",\"Notion_Id\":\"a1b2c3d4-0000-4000-8000-000000000033\","
        "\"Obs\":\"\",\"Data\":\"2022-09-01T14:05:00.000Z\"}]"));
}

void TWqPrincipal::Button5Click() { TesteWebHook(); }
