#include "agent/uPrincipal.h"

#include "agent/DocumentosRelatorio.h"
#include "agent/ImpressaoPendente.h"
#include "platform/ClientDataSet.h"
#include "platform/HttpClient.h"
#include "platform/JsonToDataset.h"
#include "platform/LinkFetch.h"
#include "platform/ReportEngine.h"
#include "platform/SinalEncerramento.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

#include <algorithm>
#include <list>
#include <map>
#include <utility>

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
        // From now on the document's print ends its command's (or named job's) record.
        impressao->Registro = Registro().DocumentoPreenchido(TrabalhoAtual(), impressao->Tipo);
        return impressao;
    });
    // The print's place is right after this command, ahead of every command that came after it: a POST read
    // before the timer fires, or kept while the fill ran, waits behind it.
    ReservarImpressao([this, Timer] { ImprimirNoTrabalho(Timer); });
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
        // The document's record is the one under way while it prints, and its print ends it, however it ends. Named
        // as the stop began, it never prints.
        const TTrabalhoRegistrado atual(*this, p.Registro, true);
        if (!atual.Iniciado())
            return;
        const QString impressora = Configuracoes.Impressora();
        // The preview would hold the queue until somebody closed it; the document is let go instead.
        if (impressora.isEmpty() && Opcoes.SemTela) {
            RegistrarSemTela(p.Tipo);
            return;
        }
        msglog(QStringLiteral("Imprimindo ") + p.Tipo);
        if (!impressora.isEmpty())
            rel.UltimaImpressora[p.Relatorio().Name] = impressora;
        try {
            // A preview the stop closed (or never let open) before a print was sent from it printed nothing.
            if (!DocumentosRelatorio::Imprimir(p.Relatorio(), impressora))
                MarcarTrabalhoCortado();
        } catch (const EEncerramento &e) {
            MarcarTrabalhoCortado(e);
        }
    };
    try {
        rel.Fila.ImprimirTodas(imprimir, [this](const QString &msg) { msglog(msg); });
    } catch (const std::exception &) {
        // Each document that failed has its line already; without a screen the box's line would only repeat it.
        if (!Opcoes.SemTela)
            throw;
    }
}

// Either timer prints every waiting document, in the order they were filled, as a job of its own.
void TWqPrincipal::timOSTimer() { ImprimirNaVez(timOS); }

void TWqPrincipal::timVendaTimer() { ImprimirNaVez(timVenda); }

// The documents of a job print in the place it reserved in the line: now when nothing runs, else once the
// running job has ended. A timer enabled by anything else prints in its turn, behind whatever waits.
void TWqPrincipal::ImprimirNaVez(QTimer *Timer)
{
    if (Timer)
        Timer->stop();
    if (ImpressaoReservada()) {
        ExecutarTrabalhosEmEspera();
        return;
    }
    ExecutarTrabalho([this, Timer] { ImprimirNoTrabalho(Timer); });
}

void TWqPrincipal::ImprimirNoTrabalho(QTimer *Timer)
{
    // Each enabling prints once: printed in its place, the timer has nothing left to start.
    if (Timer)
        Timer->stop();
    QCoreApplication::processEvents();
    ImprimirPendentes(Timer);
}

void TWqPrincipal::SalvarImagem(const QString &CaminhoWeb, const QString &NomeArq)
{
    DocumentosRelatorio::SalvarImagem(CaminhoWeb, NomeArq, TempoLeituraImagemMs, TempoTotalImagemMs);
}

// ---------------------------------------------------------------- kitchen orders

// The poll under way and the acknowledgements under way. Each webhook call runs on a thread of its own and
// its end comes back as an event: the agent never waits for a webhook, and a job never runs inside one.
struct TWqPrincipal::TComandas
{
    struct TConfirmacao
    {
        QString NotionId;
        // The record of the job that printed the order: its acknowledgement ends it.
        TRegistroTrabalhos::TId Registro = 0;
        std::unique_ptr<LinkFetch::TAttemptsAside> Tentativas;
    };
    LinkFetch::TAttemptsAside Consulta;
    // From the poll's start to the end of its acknowledgement.
    bool CicloEmAndamento = false;
    std::list<TConfirmacao> Confirmacoes;
};

TWqPrincipal::TComandas &TWqPrincipal::Comandas()
{
    if (!m_comandas) {
        m_comandas = std::make_shared<TComandas>();
        // The agent being closed: the acknowledgements under way get a few seconds, not their time-outs.
        if (QCoreApplication *app = QCoreApplication::instance())
            connect(app, &QCoreApplication::aboutToQuit, this, [this] { EncerrarComandas(); });
    }
    return *m_comandas;
}

bool TWqPrincipal::ConsultaComandaEmAndamento() const { return m_comandas && m_comandas->CicloEmAndamento; }

int TWqPrincipal::ConfirmacoesComandaEmAndamento() const
{
    if (!m_comandas)
        return 0;
    return int(std::count_if(m_comandas->Confirmacoes.begin(), m_comandas->Confirmacoes.end(),
                             [](const TComandas::TConfirmacao &c) { return c.Tentativas->Running(); }));
}

namespace {

// The kitchen-order webhook calls: the agent's attempt loop with at most three attempts, a fresh client each,
// 500 ms after a failure.
LinkFetch::Options OpcoesWebHook()
{
    LinkFetch::Options opcoes;
    opcoes.MaxAttempts = 3;
    opcoes.PauseMs = 500;
    opcoes.ConnectTimeoutMs = 2000;
    opcoes.ReadTimeoutMs = 20000;
    opcoes.FailurePrefix = QStringLiteral("Erro ao consultar: ");
    return opcoes;
}

} // namespace

void TWqPrincipal::TimerComandaTimer()
{
    // A shop without a webhook host takes no kitchen orders: nothing to ask, nothing to log.
    if (Opcoes.WebhookHost.isEmpty())
        return;
    // A poll under way (its test button's) is the one poll: the timer stays on and comes due again after its
    // 10 seconds, since only the end of a poll it started itself would start it again.
    if (ConsultaComandaEmAndamento())
        return;
    if (TimerComanda)
        TimerComanda->stop();
    // The 10 seconds count from the end of a poll, its acknowledgement included.
    TesteWebHook([this] {
        if (TimerComanda)
            TimerComanda->start();
    });
}

void TWqPrincipal::TesteWebHook(std::function<void()> AoTerminar)
{
    if (Opcoes.WebhookHost.isEmpty())
        return;
    TComandas &c = Comandas();
    // One poll at a time: the web application hands out the same pending order until it is acknowledged.
    if (c.CicloEmAndamento)
        return;
    c.CicloEmAndamento = true;
    // Called once: by the acknowledgement's end when the order printed, else by the poll's own end.
    const auto fimDoCiclo = [this, AoTerminar = std::move(AoTerminar)] {
        if (m_comandas)
            m_comandas->CicloEmAndamento = false;
        if (AoTerminar)
            AoTerminar();
    };
    const QString url = Opcoes.WebhookHost + QStringLiteral("/webhook/botvelnoriprintercozinha");
    const QString cnpj = Opcoes.ComandaCnpj;
    // The order whose print just failed, and its job's record: asked after that failed attempt, the record says
    // whether the print may have come out, and the poll's attempts end then.
    struct TImpressaoFalhou
    {
        TRegistroTrabalhos::TId Registro = 0;
        QString NotionId;
    };
    const auto falhou = std::make_shared<TImpressaoFalhou>();
    LinkFetch::Options opcoes = OpcoesWebHook();
    opcoes.NoFurtherAttempt = [this, falhou] {
        const TImpressaoFalhou f = std::exchange(*falhou, TImpressaoFalhou());
        // An order the print service may have printed is not printed again by this poll: it stays unacknowledged,
        // and the web application hands it out again at a later one (the kitchen would rather have it twice than
        // not at all).
        if (!f.Registro || Registro().NaoRepetir(f.Registro).isEmpty())
            return QString();
        return QStringLiteral("a comanda %1 pode já ter sido impressa e não é impressa de novo nesta consulta; sem a "
                              "confirmação ao webhook, ela é entregue de novo numa próxima consulta")
            .arg(f.NotionId);
    };
    c.Consulta.Start(
        opcoes, [this](const QString &msg) { GravarLog(msg); },
        [url, cnpj](THttpClient &http) {
            return http.Post(url, {{QStringLiteral("wook"), QStringLiteral("VelnoriObserver")}, {QStringLiteral("cnpj"), cnpj}});
        },
        [this, fimDoCiclo, falhou](const QString &resposta, const LinkFetch::TAttemptsAside::Outcome &fim) {
            // The order prints as a job in its turn; a print that fails (or an answer without an order) is a
            // failed attempt and the webhook is asked again. Its acknowledgement starts only once it printed.
            const QString notionId =
                QJsonDocument::fromJson(resposta.toUtf8()).object().value(QStringLiteral("Notion_Id")).toString();
            ExecutarTrabalho([this, resposta, fim, fimDoCiclo, falhou, notionId] {
                QString falha;
                try {
                    ComandaCozinha(QLatin1Char('[') + resposta + QLatin1Char(']'), fimDoCiclo);
                } catch (const EEncerramento &e) {
                    // Given up for the stop: the order's job is named, and the order, never acknowledged, comes
                    // back at the next start.
                    MarcarTrabalhoCortado(e);
                    falha = e.Message();
                } catch (const std::exception &e) {
                    falha = QString::fromUtf8(e.what());
                    if (falha.isEmpty())
                        falha = QStringLiteral("Erro desconhecido");
                    // Its record is asked as the failure is told, below, while the job still holds it.
                    *falhou = {TrabalhoAtual(), notionId};
                }
                fim(falha);
            }, QStringLiteral("Trabalho da comanda %1").arg(notionId).trimmed());
        },
        // Attempts that all failed printed nothing and started no acknowledgement.
        [fimDoCiclo](bool impressa) {
            if (!impressa)
                fimDoCiclo();
        });
}

void TWqPrincipal::ComandaCozinha(const QString &DadosRecebidos, std::function<void()> AoConfirmar)
{
    TClientDataSet t;
    JsonToDataset(DadosRecebidos, t);
    TRptReport &r = ppComanda();
    DocumentosRelatorio::PreencherComanda(r, t, Opcoes.ComandaNomeFantasia);
    // No printer name: the system's default printer.
    r.PrintToPrinter(QString());
    // Printed: what is left of its job is the acknowledgement.
    AtualizaImpressaoWebHook(t.FieldByName(QStringLiteral("Notion_Id")).AsString(), std::move(AoConfirmar));
}

void TWqPrincipal::AtualizaImpressaoWebHook(const QString &Notion_Id, std::function<void()> AoTerminar)
{
    if (Opcoes.WebhookHost.isEmpty()) {
        if (AoTerminar)
            AoTerminar();
        return;
    }
    // What is left of the job that printed the order is this acknowledgement, whose end ends its record.
    const TRegistroTrabalhos::TId registro = Registro().Confirmando(TrabalhoAtual(), Notion_Id);
    TComandas &c = Comandas();
    // Those that have ended go now; one ends inside its own call, so it cannot be freed then.
    c.Confirmacoes.remove_if([](const TComandas::TConfirmacao &e) { return !e.Tentativas->Running(); });
    c.Confirmacoes.push_back({Notion_Id, registro, std::make_unique<LinkFetch::TAttemptsAside>()});
    LinkFetch::TAttemptsAside &tentativas = *c.Confirmacoes.back().Tentativas;
    const QString url = Opcoes.WebhookHost + QStringLiteral("/webhook/atualizadadosimpressao");
    tentativas.Start(
        OpcoesWebHook(), [this](const QString &msg) { GravarLog(msg); },
        [url, Notion_Id](THttpClient &http) {
            http.Post(url, {{QStringLiteral("wook"), QStringLiteral("VelnoriObserver")}, {QStringLiteral("notion_id"), Notion_Id}});
            return QString();
        },
        // The answer is ignored.
        [](const QString &, const LinkFetch::TAttemptsAside::Outcome &fim) { fim(QString()); },
        // After three failures the print counts as done all the same: the order stays pending on the web
        // application's side and comes back with a later poll, which the log says at once.
        [this, Notion_Id, registro, AoTerminar = std::move(AoTerminar)](bool confirmada) {
            if (!confirmada)
                RegistrarConfirmacaoFalhou(Notion_Id);
            Registro().Concluir(registro);
            if (AoTerminar)
                AoTerminar();
        });
}

void TWqPrincipal::RegistrarConfirmacaoFalhou(const QString &NotionId)
{
    GravarLog(QStringLiteral("Comanda %1 impressa, mas a confirmação da impressão ao webhook falhou: ela pode ser "
                             "impressa de novo")
                  .arg(NotionId));
}

void TWqPrincipal::EncerrarComandas(int EsperaMs)
{
    if (!m_comandas)
        return;
    TComandas &c = *m_comandas;
    // Nothing printed yet: the web application hands the order out again at the next start.
    c.Consulta.Stop(0);
    QElapsedTimer relogio;
    relogio.start();
    for (TComandas::TConfirmacao &confirmacao : c.Confirmacoes) {
        if (!confirmacao.Tentativas->Running())
            continue;
        const int resta = int(std::max<qint64>(0, EsperaMs - relogio.elapsed()));
        switch (confirmacao.Tentativas->Stop(resta)) {
        case LinkFetch::TAttemptsAside::StopOutcome::Ended:
            Registro().Concluir(confirmacao.Registro);
            break;
        // Its last attempt failed within the wait: the closing did not cut it.
        case LinkFetch::TAttemptsAside::StopOutcome::Failed:
            RegistrarConfirmacaoFalhou(confirmacao.NotionId);
            Registro().Concluir(confirmacao.Registro);
            break;
        case LinkFetch::TAttemptsAside::StopOutcome::Cut:
            Registro().ConfirmacaoInterrompida(confirmacao.Registro);
            break;
        }
    }
    c.Confirmacoes.clear();
    c.CicloEmAndamento = false;
}

void TWqPrincipal::btnImprimeComandaCozinhaClick()
{
    ComandaCozinha(QStringLiteral(
        "[{\"Comanda\":\"4\",\"WqProduto_Id\":\"33\",\"WqProduto_Descricao\":\"BATATA FRITA M\","
        "\"TelefoneGarcom\":\"(11) 98765-4321\",\"Notion_Id\":\"a1b2c3d4-0000-4000-8000-000000000033\","
        "\"Obs\":\"\",\"Data\":\"2022-09-01T14:05:00.000Z\"}]"));
}

void TWqPrincipal::Button5Click() { TesteWebHook(); }
