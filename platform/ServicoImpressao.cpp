#include "platform/ServicoImpressao.h"

#include "platform/AcoesRegistradas.h"
#include "platform/EsperaAtendendo.h"
#include "platform/FilaDeEnvio.h"
#include "platform/GuardaLibcups.h"
#include "platform/PdvException.h"
#include "platform/SinalEncerramento.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEvent>
#include <QInputEvent>
#include <QPointer>
#include <QScopeGuard>
#include <QThread>

#include <cups/cups.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr int kEsperaConexaoMs = 2000;

TAcoesRegistradas<TEtapaDocumento> &AvisosDocumentos()
{
    static TAcoesRegistradas<TEtapaDocumento> avisos;
    return avisos;
}

void Avisar(TEtapaDocumento Etapa)
{
    TAcoesRegistradas<TEtapaDocumento> &avisos = AvisosDocumentos();
    const std::lock_guard<std::mutex> trava(avisos.Trava);
    avisos.ChamarTodas(Etapa);
}

constexpr double kEsperaRespostaS = 3.0;

QString TextoErro(int erro) { return QString::fromLocal8Bit(std::strerror(erro)); }

// errno of one connection attempt (0: connected), waiting at most `ms`. libcups reports every failed
// connection as "Host is down"; the system's own reason (no such socket, connection refused, timed out) tells
// a technician whether the scheduler is stopped or out of reach.
int Conectar(http_addr_t &endereco, int ms)
{
    const int fd = ::socket(httpAddrFamily(&endereco), SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return errno;
    int erro = 0;
    if (::connect(fd, &endereco.addr, socklen_t(httpAddrLength(&endereco))) != 0) {
        erro = errno;
        if (erro == EINPROGRESS) {
            const QDeadlineTimer prazo(ms);
            pollfd p{fd, POLLOUT, 0};
            int r;
            do
                r = ::poll(&p, 1, int(prazo.remainingTime()));
            while (r < 0 && errno == EINTR);
            if (r == 0) {
                erro = ETIMEDOUT;
            } else if (r < 0) {
                erro = errno;
            } else {
                socklen_t tamanho = sizeof erro;
                if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &erro, &tamanho) != 0)
                    erro = errno;
            }
        }
    }
    ::close(fd);
    return erro;
}

int SemEsperarMais(http_t *, void *) { return 0; }

QString UltimoErroCups(const QString &seVazio)
{
    const QString texto = QString::fromUtf8(cupsLastErrorString());
    return texto.isEmpty() ? seVazio : texto;
}

// Where the scheduler is, as libcups has it for the calling thread (cupsSetServer is per thread): read there,
// asked on another.
struct TEnderecoCups
{
    QByteArray Servidor;
    int Porta;
    http_encryption_t Cifra;
};

// The scheduler's socket path, or host:port.
QString TextoEndereco(const TEnderecoCups &e)
{
    if (e.Servidor.startsWith('/'))
        return QString::fromLocal8Bit(e.Servidor);
    const QString host = QString::fromUtf8(e.Servidor);
    const bool ipv6 = host.contains(QLatin1Char(':')) && !host.startsWith(QLatin1Char('['));
    return (ipv6 ? QLatin1Char('[') + host + QLatin1Char(']') : host) + QLatin1Char(':') + QString::number(e.Porta);
}

TEnderecoCups EnderecoCups()
{
    // In this order: a CUPS_SERVER of "host:port" sets the port as it is read.
    const QByteArray servidor(cupsServer());
    return {servidor, ippPort(), cupsEncryption()};
}

// A connection to the scheduler whose connect and every read have the bounds of a few seconds, far below
// libcups's own minute per read; null, with `s.Falha` saying why, when the scheduler takes none. Sets `s.Endereco`.
http_t *ConectarLimitado(const TEnderecoCups &e, TServicoImpressao &s)
{
    const QByteArray &servidor = e.Servidor;
    const int porta = e.Porta;
    s.Endereco = TextoEndereco(e);

    http_addrlist_t *enderecos = httpAddrGetList(servidor.constData(), AF_UNSPEC, QByteArray::number(porta).constData());
    if (!enderecos) {
        s.Falha = UltimoErroCups(QStringLiteral("endereço desconhecido"));
        return nullptr;
    }
    int erro = EHOSTUNREACH;
    for (http_addrlist_t *a = enderecos; a; a = a->next) {
        erro = Conectar(a->addr, kEsperaConexaoMs);
        // A local socket whose queue of new connections is full belongs to a busy scheduler: its answer decides.
        if (erro == 0 || erro == EAGAIN)
            break;
    }
    httpAddrFreeList(enderecos);
    if (erro != 0 && erro != EAGAIN) {
        s.Falha = TextoErro(erro);
        return nullptr;
    }

    // Something listens there: it must answer as a scheduler does.
    http_t *http = httpConnect2(servidor.constData(), porta, nullptr, AF_UNSPEC, e.Cifra, 1,
                                kEsperaConexaoMs, nullptr);
    if (!http) {
        s.Falha = UltimoErroCups(TextoErro(EHOSTUNREACH));
        return nullptr;
    }
    httpSetTimeout(http, kEsperaRespostaS, SemEsperarMais, nullptr);
    return http;
}

// After a request on `http` that came back without an answer: when the connection ended or stayed silent,
// `s.Falha` says why. Any IPP answer counts as one, "no default destination" or a refusal included.
void AnotarSemResposta(http_t *http, TServicoImpressao &s)
{
    if (httpGetStatus(http) == HTTP_STATUS_ERROR)
        s.Falha = httpError(http) != 0 ? TextoErro(httpError(http)) : UltimoErroCups(TextoErro(ETIMEDOUT));
}

TServicoImpressao Consultar(const TEnderecoCups &e)
{
    TServicoImpressao s;
    http_t *http = ConectarLimitado(e, s);
    if (!http)
        return s;
    ipp_t *resposta = cupsDoRequest(http, ippNewRequest(IPP_OP_CUPS_GET_DEFAULT), "/");
    if (!resposta)
        AnotarSemResposta(http, s);
    ippDelete(resposta);
    httpClose(http);
    return s;
}

} // namespace

QString TServicoImpressao::Mensagem() const
{
    return QStringLiteral("O serviço de impressão (CUPS) em %1 não responde: %2").arg(Endereco, Falha);
}

QString TServicoImpressao::MensagemDocumentoNaoLido() const
{
    return QStringLiteral("O serviço de impressão (CUPS) em %1 não leu o documento inteiro: %2").arg(Endereco, Falha);
}

TServicoImpressao ConsultarServicoImpressao()
{
    const TEnderecoCups endereco = EnderecoCups();
    // Asked aside: its few seconds with a silent listener are a wait that answers. Bounded as it is, it runs to
    // its end even when the agent is being closed meanwhile, so a print under way ends as it would have.
    TServicoImpressao s;
    EsperarAtendendo([&] { s = Consultar(endereco); });
    return s;
}

void TServicoImpressao::Exigir() const
{
    if (!Responde())
        throw EPdvException(Mensagem());
}

void ExigirServicoImpressao() { ConsultarServicoImpressao().Exigir(); }

namespace {

// Job `job` cancelled on a connection of its own to the scheduler at `e`, within the bounds of the print service's
// question, on the calling thread (not the main thread while a watch is set there: its libcups calls are the watch's).
void CancelarNaConexaoPropria(const TEnderecoCups &e, int job)
{
    TServicoImpressao s;
    const std::unique_ptr<http_t, void (*)(http_t *)> http(ConectarLimitado(e, s), httpClose);
    if (http)
        cupsCancelJob2(http.get(), nullptr, job, 0);
}

// The same, aside of the main thread, while the window answers.
void CancelarNoServico(const TEnderecoCups &e, int job)
{
    EsperarAtendendo([&] { CancelarNaConexaoPropria(e, job); });
}

// A job's creation under way as the stop begins is waited for at most this long from when it went: libcups's second
// for the scheduler's "100 Continue", then the silence a print is given for the answer.
constexpr int kEsperaCriacaoMs = 1000 + int(kEsperaRespostaS * 1000);

// The job whose document is going to the scheduler and has not gone whole, for the forced end: the thread that would
// send the rest of it is held for good then (EsperarSeEncerradoAForca), and the scheduler would keep the job, empty or
// cut short, pending in its queue. A cancel prints nothing, so the forced end cancels it, on a thread and a
// connection of its own, after the lines that name what was under way. A job being created is not known yet (its
// number comes with the creation's answer): the forced end waits for that answer, and the thread that reads it
// cancels the job as its document would begin.
class TDocumentoIncompleto
{
public:
    // A job's creation goes to the scheduler (called right before its request goes out, and so before the thread may
    // be held), and is waited for until `ate`. Not once the process is being ended by force: the thread is then held
    // before the request goes (Criado).
    void Criando(std::chrono::steady_clock::time_point ate)
    {
        const std::lock_guard<std::mutex> trava(m_trava);
        if (EncerradoAForca())
            return;
        m_criando = true;
        m_criandoAte = ate;
    }

    // The creation's answer was read and no document follows (the next request goes out, or the print's calls are
    // over), the wait for it was given up or its connection lost, or it never went: the job's number is not to be
    // had any more.
    void Criado()
    {
        const std::lock_guard<std::mutex> trava(m_trava);
        m_criando = false;
        m_fim.notify_all();
    }

    // Job `job` begins to go, to the scheduler at `e` (called right before its document's request goes out, and so
    // before the thread may be held), or, `recusado`, was refused its document at a forced end (PedidoEnviado). Once
    // the forced end has looked (its action is under way), the calling thread cancels it itself, and the forced end
    // waits for that, within its bound; past that bound too, for the moments the process has left.
    void Comecar(int job, const TEnderecoCups &e, bool recusado = false)
    {
        std::unique_lock<std::mutex> trava(m_trava);
        // Its creation was answered: told in the same step as the cancel below, so that the forced end, woken by
        // either, never finds neither under way.
        m_criando = false;
        if (!m_visto) {
            m_trabalho = job;
            m_recusado = recusado;
            m_endereco = e;
            return;
        }
        ++m_cancelamentos;
        trava.unlock();
        // On a thread of its own, joined without an event loop: nothing has to answer any more, and an event handled
        // here, within libcups's call, could start another print in the middle of this one.
        std::thread([&] { CancelarNaConexaoPropria(e, job); }).join();
        trava.lock();
        --m_cancelamentos;
        m_fim.notify_all();
    }

    // Job `job` went whole, was cancelled, or its print's calls are over (0, which ends a creation too): no longer
    // the forced end's. Not one refused its document at a forced end: its print, whose thread is not held, returns
    // and ends its watch before the forced end's cancel may come, and that cancel is the job's only one.
    void Esquecer(int job)
    {
        const std::lock_guard<std::mutex> trava(m_trava);
        if (job == m_trabalho || (job == 0 && !m_recusado)) {
            m_trabalho = 0;
            m_recusado = false;
        }
        if (job == 0) {
            m_criando = false;
            m_fim.notify_all();
        }
    }

    // A cancel of the print's own goes to the scheduler (true) or ended (false): the forced end waits for one under
    // way, within its bound, rather than end the process in the middle of it.
    void Cancelando(bool sim)
    {
        const std::lock_guard<std::mutex> trava(m_trava);
        m_cancelamentos += sim ? 1 : -1;
        m_fim.notify_all();
    }

    // The forced end's action.
    void Cancelar()
    {
        std::unique_lock<std::mutex> trava(m_trava);
        m_visto = true;
        const int job = std::exchange(m_trabalho, 0);
        m_recusado = false;
        const TEnderecoCups e = m_endereco;
        trava.unlock();
        if (job > 0)
            CancelarNoServico(e, job);
        trava.lock();
        // A creation's answer is waited for as long as its thread waits for it (a scheduler that answers it sends it
        // at once), and a moment for that thread to reach the job's document.
        m_fim.wait_until(trava, m_criandoAte + std::chrono::milliseconds(500), [this] { return !m_criando; });
        // A cancel each bounded by the print service's question: a few seconds.
        m_fim.wait_for(trava, std::chrono::seconds(10), [this] { return m_cancelamentos == 0; });
    }

private:
    std::mutex m_trava;
    std::condition_variable m_fim;
    int m_trabalho = 0;
    TEnderecoCups m_endereco{};
    bool m_criando = false;    // a job's creation went, and its answer has not been read
    std::chrono::steady_clock::time_point m_criandoAte{}; // until when its thread waits for that answer
    bool m_visto = false;      // the forced end took the job in doubt
    bool m_recusado = false;   // m_trabalho was refused its document at a forced end
    int m_cancelamentos = 0;   // cancels under way: one the forced end came too early for, or the print's own
};

TDocumentoIncompleto &DocumentoIncompleto()
{
    // Never freed: the forced end may use it while the statics are destroyed.
    static auto *documento = new TDocumentoIncompleto;
    return *documento;
}

// Registered as the first watch begins, so it runs after the actions registered as the agent started (the lines that
// name what was under way come first).
void CancelarNoFimForcado()
{
    static const TAoForcarEncerramento acao([] { DocumentoIncompleto().Cancelar(); });
}

// While a call into the print service waits on the main thread, what a person does with the window (a click, a key)
// is held rather than handled (it might start another such call in the middle of this one) and handed back once the
// watch ends, in its order. Everything else is handled as it comes, a close of the window by its window manager
// included: the stop begins the moment it comes, as a stop signal's does. Qt's own way to leave input out
// (ExcludeUserInputEvents) would leave that close out too, until the wait's end.
class TEntradaRetida final : public QObject
{
public:
    bool Ativa = false;

    // What was held goes to the windows it was for, behind whatever is already posted.
    void Devolver()
    {
        std::vector<TRetido> retidos;
        retidos.swap(m_retidos);
        for (TRetido &r : retidos) {
            if (r.Destino)
                QCoreApplication::postEvent(r.Destino, r.Evento.release());
        }
    }

protected:
    bool eventFilter(QObject *Destino, QEvent *Evento) override
    {
        if (!Ativa || !Evento->spontaneous() || !DeUmaPessoa(*Evento))
            return false;
        m_retidos.push_back({Destino, std::unique_ptr<QEvent>(Evento->clone())});
        return true;
    }

private:
    struct TRetido
    {
        QPointer<QObject> Destino;
        std::unique_ptr<QEvent> Evento;
    };

    static bool DeUmaPessoa(const QEvent &Evento)
    {
        switch (Evento.type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::DragLeave:
        case QEvent::Drop:
        case QEvent::InputMethod: return true;
        default: return dynamic_cast<const QInputEvent *>(&Evento) != nullptr;
        }
    }

    std::vector<TRetido> m_retidos;
};

TEntradaRetida &EntradaRetida()
{
    static QPointer<TEntradaRetida> retida;
    if (!retida) {
        retida = new TEntradaRetida;
        retida->setParent(QCoreApplication::instance());
        QCoreApplication::instance()->installEventFilter(retida);
    }
    return *retida;
}

// The main thread's watch while a TVigiaServicoImpressao lives: bounded waits that keep the window answering.
class TVigilancia final : public TVigiaLibcups
{
public:
    int Nivel = 0;
    TEnderecoCups Endereco;
    QString Falha;
    // Given up because the agent is closing, not for the scheduler's silence.
    bool Encerramento = false;
    // It was the wait for the answer to a document sent whole (DocumentoSemResposta).
    bool SemConfirmacao = false;
    // The last request sent is a streamed one, a job's document (cupsSendRequest).
    bool Documento = false;
    QElapsedTimer Relogio;

    int PrazoConexao(int msec) override
    {
        if (!Falha.isEmpty())
            return -1;
        return msec < 0 ? kEsperaConexaoMs : std::min(msec, kEsperaConexaoMs);
    }

    void SemConexao(int erro) override { Falha = MensagemSemResposta(erro != 0 ? erro : ETIMEDOUT); }

    void ComecarEspera(http_t *http) override
    {
        ComecarSilencio(http, Relogio.elapsed());
        m_visto = m_desde;
        AvisarSeEntregue(http);
    }

    bool EsperarMais(http_t *http) override
    {
        if (Continuar(http))
            return true;
        // A creation given up: its job, if the scheduler made one, has a number nobody will know.
        CriacaoTerminada();
        return false;
    }

    // EsperarMais, but for what a creation given up leaves.
    bool Continuar(http_t *http)
    {
        AvisarSeEntregue(http);
        const qint64 agora = Relogio.elapsed();
        // A wait that ended (data came, or another wait began) since the last call starts a new silence. libcups
        // keeps its activity in whole seconds: a body read since (what is left of it changed) or a gap between
        // calls tells of the waits within one second. A scheduler still reading the document it was handed whole
        // (what it has not read changed) is not silent either.
        if (http != m_http || httpGetActivity(http) != m_atividade || httpGetRemaining(http) != m_resta ||
            agora - m_visto > 3 * kIntervaloMs || NaoLidos(http) != m_naoLidos)
            ComecarSilencio(http, agora - kIntervaloMs);
        if (!Falha.isEmpty())
            return false;
        // A job's creation is not given up for the stop while the scheduler may still answer it: the job may be made
        // already, and only its answer tells its number, to cancel it by. Its document then does not go
        // (PedidoEnviado).
        const bool criando = m_criacao && agora < m_criacaoAte && agora - m_desde < qint64(kEsperaRespostaS * 1000);
        if (EncerramentoIniciado() && !criando) {
            Falha = QStringLiteral("Impressão interrompida: o agente está sendo fechado");
            Encerramento = true;
            SemConfirmacao = SemRespostaAvisado(http);
            m_naoLidoDesistido = !SemConfirmacao && DocumentoEnviadoInteiro(http);
            if (SemConfirmacao)
                Falha += QStringLiteral("; o ") + TextoSemConfirmacao();
            return false;
        }
        if (agora - m_desde >= qint64(kEsperaRespostaS * 1000)) {
            SemConfirmacao = SemRespostaAvisado(http);
            if (SemConfirmacao)
                Falha = QStringLiteral("O %1: %2; ele pode ter sido impresso").arg(TextoSemConfirmacao(), TextoErro(ETIMEDOUT));
            else if ((m_naoLidoDesistido = DocumentoEnviadoInteiro(http)))
                Falha = TServicoImpressao{TextoEndereco(Endereco), TextoErro(ETIMEDOUT)}.MensagemDocumentoNaoLido();
            else
                Falha = MensagemSemResposta(ETIMEDOUT);
            return false;
        }
        TEntradaRetida &retida = EntradaRetida();
        retida.Ativa = true;
        const auto soltar = qScopeGuard([&retida] { retida.Ativa = false; });
        QCoreApplication::processEvents();
        // The time the window took is no gap between waits.
        m_visto = Relogio.elapsed();
        return true;
    }

    void LerResposta(http_t *http) override
    {
        m_enviadoInteiro = DocumentoEnviadoInteiro(http);
        AvisarSeEntregue(http);
    }

    bool AguardandoLeitura(http_t *http) override
    {
        AvisarSeEntregue(http);
        return !m_avisado && DocumentoEnviadoInteiro(http);
    }

    // The scheduler answers only once it has read the request whole: a document handed whole to the connection
    // before the answer came was read.
    void RespostaRecebida(http_t *) override
    {
        if (m_enviadoInteiro && !m_avisado)
            Entregue();
    }

    // The scheduler hung up on the job's document, or the connection failed under it, without an answer (as a
    // scheduler that restarts does): the print fails with the connection's reason. A document the watch saw the
    // scheduler read whole may print. The hang-up itself tells nothing of that: a scheduler may close in order after
    // part of the document, with the rest still on its way (it resets the connection as the rest comes, or the
    // agent's write finds it gone). One more look at a document handed whole tells what the connection's end left
    // to be told (FilaDeEnvio.h: a reader that closed in order had read all that reached it); a reset took the count
    // with it. Any other was not read whole: its job is cancelled at the watch's end. libcups takes a document whose
    // answer never came for one sent (its last status is still that of the job's creation), and Qt's print drops
    // its outcome either way: the watch's failure is the print's.
    void ConexaoPerdida(http_t *http, int erro) override
    {
        // A creation whose connection is gone gives no number any more.
        CriacaoTerminada();
        if (!Falha.isEmpty() || !Documento)
            return;
        const QString motivo = TextoErro(erro != 0 ? erro : EPIPE);
        if (!m_avisado && m_enviadoInteiro && erro != ECONNRESET && BytesNaoLidos(httpGetFd(http)) == 0)
            Entregue();
        if (m_avisado) {
            SemConfirmacao = true;
            Falha = QStringLiteral("O %1: %2; ele pode ter sido impresso").arg(TextoSemConfirmacao(), motivo);
            return;
        }
        m_naoLidoDesistido = true;
        Falha = TServicoImpressao{TextoEndereco(Endereco), motivo}.MensagemDocumentoNaoLido();
    }

    // The last request of this watch's print was a document the scheduler took whole.
    bool DocumentoEntregue() const { return m_avisado; }

    bool PedidoEnviado(bool Streamed, int Trabalho, bool Criacao) override
    {
        // Once the stop has begun no job's document starts going (the stop's next safe point): its job, just made (a
        // creation the stop came during was waited for, for this number), is cancelled instead of left empty. At a
        // forced end as its other cancels are (on a thread of its own, waited for by the forced end), else as the
        // print's own. A creation is not refused here: libcups's call that sends it would ask again and again for an
        // answer to a request that never went.
        if (Streamed && Trabalho > 0 && EncerramentoIniciado()) {
            Falha = QStringLiteral("Impressão interrompida: o agente está sendo fechado");
            Encerramento = true;
            if (EncerradoAForca()) {
                DocumentoIncompleto().Comecar(Trabalho, Endereco, true);
                m_cancelado = Trabalho;
            } else {
                CancelarTrabalho(nullptr, Trabalho, false);
            }
            CriacaoTerminada();
            return false;
        }
        m_trabalho = Streamed ? Trabalho : 0;
        // A document sent whole before it was answered, as the next request goes out.
        if (m_avisado)
            Avisar(TEtapaDocumento::Respondido);
        Documento = Streamed;
        m_avisado = false;
        m_enviadoInteiro = false;
        if (Streamed)
            Avisar(TEtapaDocumento::Enviando);
        // A job's creation answered ends with its document's request (Comecar), or with the next other one.
        if (m_trabalho > 0)
            DocumentoIncompleto().Comecar(m_trabalho, Endereco);
        CriacaoTerminada();
        m_criacao = Criacao;
        if (Criacao) {
            m_criacaoAte = Relogio.elapsed() + kEsperaCriacaoMs;
            DocumentoIncompleto().Criando(std::chrono::steady_clock::now() + std::chrono::milliseconds(kEsperaCriacaoMs));
        }
        return true;
    }

    // The request just told of is held for the forced end and never goes.
    void PedidoRetido() override { CriacaoTerminada(); }

    // Aside, on a connection of its own and within its bounds, while the window answers (and while the agent
    // closes): the print's own connection may hold an answer half read, or one given up. A job whose whole document
    // the scheduler holds, unanswered, may print: it is left as it is.
    bool CancelarTrabalho(const char *fila, int job, bool purge) override
    {
        if (SemConfirmacao)
            return false;
        if (job == m_cancelado)
            return true;
        const QByteArray nome(fila ? fila : "");
        bool cancelado = false;
        DocumentoIncompleto().Cancelando(true);
        const auto fim = qScopeGuard([] { DocumentoIncompleto().Cancelando(false); });
        PerguntarAoServicoImpressao([&](http_t *http) {
            cancelado = cupsCancelJob2(http, nome.isEmpty() ? nullptr : nome.constData(), job, purge ? 1 : 0) <=
                        IPP_STATUS_OK_CONFLICTING;
        });
        if (cancelado) {
            m_cancelado = job;
            DocumentoIncompleto().Esquecer(job);
        }
        // The job of a creation is dealt with: the forced end need not wait for its document.
        CriacaoTerminada();
        return cancelado;
    }

    // At the watch's end: a document handed whole to the connection and given up before the scheduler read it has
    // not printed, and will not once its job is cancelled (the rest of it may still reach the scheduler from this
    // machine's buffers). libcups takes a wait given up for no answer, and Qt's print then for a job sent: nobody
    // else cancels it.
    void CancelarNaoLido()
    {
        if (m_naoLidoDesistido && m_trabalho > 0)
            CancelarTrabalho(nullptr, m_trabalho, false);
    }

    void Comecar()
    {
        Endereco = EnderecoCups();
        Falha.clear();
        Encerramento = false;
        SemConfirmacao = false;
        Documento = false;
        m_avisado = false;
        m_enviadoInteiro = false;
        m_naoLidoDesistido = false;
        m_trabalho = m_cancelado = 0;
        m_criacao = false;
        m_http = nullptr;
        Relogio.start();
    }

private:
    QString MensagemSemResposta(int erro) const { return TServicoImpressao{TextoEndereco(Endereco), TextoErro(erro)}.Mensagem(); }

    // The request on `http` was handed whole to the connection and only its answer is missing, and it was one whose
    // body libcups streams, as it sends a job's document (and no other request of a print). The system may still
    // hold much of it: a scheduler that stopped reading leaves it in this machine's queues.
    bool DocumentoEnviadoInteiro(http_t *http) const { return Documento && httpGetState(http) == HTTP_STATE_POST_SEND; }

    // What the scheduler has not read of the request handed to `http` (FilaDeEnvio.h); 0 until one was handed whole.
    qint64 NaoLidos(http_t *http) const { return DocumentoEnviadoInteiro(http) ? BytesNaoLidos(httpGetFd(http)) : 0; }

    // The document went whole and the scheduler was seen to have read it all (as far as this machine can tell: a
    // scheduler on another machine, once that machine acknowledged every byte): the scheduler holds the document.
    bool DocumentoSemResposta(http_t *http) const { return DocumentoEnviadoInteiro(http) && NaoLidos(http) == 0; }

    QString TextoSemConfirmacao() const { return ::TextoSemConfirmacao(TextoEndereco(Endereco)); }

    // The last creation's job is dealt with, or its number is not to be had: the forced end waits for it no more.
    void CriacaoTerminada()
    {
        if (std::exchange(m_criacao, false))
            DocumentoIncompleto().Criado();
    }

    // The first wait for the answer to a document sent whole is told (AvisarDocumentoEntregue), once per request.
    void AvisarSeEntregue(http_t *http)
    {
        if (!m_avisado)
            SemRespostaAvisado(http);
    }

    // DocumentoSemResposta, told the first time it holds as AvisarSeEntregue tells it: the scheduler may read the
    // document's last bytes between that function's look and this one, and a print given up as "recebeu o documento
    // inteiro" is one whose job nobody cancels (Entregue).
    bool SemRespostaAvisado(http_t *http)
    {
        const bool sem = DocumentoSemResposta(http);
        if (sem && !m_avisado)
            Entregue();
        return sem;
    }

    // The scheduler holds the document under way whole: it may print from now on.
    void Entregue()
    {
        m_avisado = true;
        DocumentoIncompleto().Esquecer(m_trabalho);
        Avisar(TEtapaDocumento::Entregue);
    }

    // A silence of `http` that began at `desde` (on Relogio).
    void ComecarSilencio(http_t *http, qint64 desde)
    {
        m_http = http;
        m_atividade = httpGetActivity(http);
        m_resta = httpGetRemaining(http);
        m_naoLidos = NaoLidos(http);
        m_desde = desde;
    }

    // The silence under way: the connection, its last activity as libcups has it and what is left of the body
    // being read, when it began and when it was last looked at.
    http_t *m_http = nullptr;
    time_t m_atividade = 0;
    size_t m_resta = 0;
    qint64 m_naoLidos = 0;
    qint64 m_desde = 0;
    qint64 m_visto = 0;
    bool m_avisado = false;
    // The document was handed whole to the connection as its answer began to be read.
    bool m_enviadoInteiro = false;
    // The wait for the answer to a document handed whole was given up before the scheduler read it.
    bool m_naoLidoDesistido = false;
    // The last request sent creates a job (Create-Job), and until when (on Relogio) its answer is waited for once the
    // stop began.
    bool m_criacao = false;
    qint64 m_criacaoAte = 0;
    // The job of the document under way (0: none), and the last job cancelled.
    int m_trabalho = 0;
    int m_cancelado = 0;
};
thread_local TVigilancia t_vigilancia;

// Drops the calling thread's default connection to the scheduler (set again to the same server, libcups closes
// it); the next call makes a new one.
void SoltarConexaoPadrao()
{
    const QByteArray servidor(cupsServer());
    cupsSetServer(servidor.constData());
}

} // namespace

TVigiaServicoImpressao::TVigiaServicoImpressao()
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread())
        return;
    TVigilancia &v = t_vigilancia;
    m_ativa = v.Nivel++ == 0;
    if (!m_ativa)
        return;
    CancelarNoFimForcado();
    v.Comecar();
    VigiarLibcups(&v);
    // A connection made before (the settings' chooser) would wait as libcups waits: the calls from here on make
    // a new one, which the watch is given.
    SoltarConexaoPadrao();
}

TVigiaServicoImpressao::~TVigiaServicoImpressao()
{
    if (!m_ativa)
        return;
    // After a call that gave up the connection holds an answer half read, or none: the next print starts anew.
    SoltarConexaoPadrao();
    VigiarLibcups(nullptr);
    t_vigilancia.CancelarNaoLido();
    // The print's calls are over: a document still going would be one its print left as it was.
    DocumentoIncompleto().Esquecer(0);
    t_vigilancia.Nivel = 0;
    EntradaRetida().Devolver();
    // A document the scheduler took whole was answered, unless the watch gave up waiting for that answer.
    if (t_vigilancia.DocumentoEntregue() && !t_vigilancia.SemConfirmacao)
        Avisar(TEtapaDocumento::Respondido);
    Avisar(TEtapaDocumento::Encerrado);
}

QString TVigiaServicoImpressao::Falha() const { return t_vigilancia.Nivel > 0 ? t_vigilancia.Falha : QString(); }

bool TVigiaServicoImpressao::SemConfirmacao() const { return t_vigilancia.Nivel > 0 && t_vigilancia.SemConfirmacao; }

void TVigiaServicoImpressao::Conferir() const
{
    const QString falha = Falha();
    if (falha.isEmpty())
        return;
    // Left undone for the stop: the job that asked for it is named among what to send again, not failed.
    if (t_vigilancia.Encerramento)
        throw EEncerramento(falha, SemConfirmacao());
    if (SemConfirmacao())
        throw EImpressaoSemConfirmacao(falha);
    throw EPdvException(falha);
}

QString TextoSemConfirmacao(const QString &Endereco)
{
    return QStringLiteral("serviço de impressão (CUPS)") + (Endereco.isEmpty() ? QString() : QStringLiteral(" em ") + Endereco)
        + QStringLiteral(" recebeu o documento inteiro, mas não confirmou a impressão");
}

TAvisoDocumentos::TAvisoDocumentos(std::function<void(TEtapaDocumento)> Aviso)
{
    TAcoesRegistradas<TEtapaDocumento> &avisos = AvisosDocumentos();
    const std::lock_guard<std::mutex> trava(avisos.Trava);
    m_id = avisos.Incluir(std::move(Aviso));
}

TAvisoDocumentos::~TAvisoDocumentos()
{
    AvisosDocumentos().Retirar(m_id);
}

QString MotivoFalhaImpressao(const QString &motivo)
{
    const TServicoImpressao servico = ConsultarServicoImpressao();
    return servico.Responde() ? motivo : servico.Mensagem();
}

TServicoImpressao PerguntarAoServicoImpressao(const std::function<void(http_t *)> &Pedido)
{
    const TEnderecoCups endereco = EnderecoCups();
    TServicoImpressao s;
    EsperarAtendendo([&] {
        const std::unique_ptr<http_t, void (*)(http_t *)> http(ConectarLimitado(endereco, s), httpClose);
        if (!http)
            return;
        Pedido(http.get());
        AnotarSemResposta(http.get(), s);
    });
    return s;
}
