#include "platform/ServicoImpressao.h"

#include "platform/EsperaAtendendo.h"
#include "platform/PdvException.h"
#include "platform/SinalEncerramento.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QThread>

#include <cups/cups.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <memory>

#include <dlfcn.h>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr int kEsperaConexaoMs = 2000;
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

constexpr double kIntervaloAtendimentoS = 0.1;
constexpr qint64 kIntervaloAtendimentoMs = 100;

// The main thread's bounded waits while a TVigiaServicoImpressao lives (thread_local: every other thread keeps
// Nivel 0, and with it libcups as it is).
struct TVigilancia
{
    int Nivel = 0;
    TEnderecoCups Endereco;
    QString Falha;
    // The call was given up because the agent is closing, not for the scheduler's silence.
    bool Encerramento = false;
    // It was the wait for the answer to a document sent whole (DocumentoSemResposta).
    bool SemConfirmacao = false;
    // The last request sent is a streamed one, a job's document (cupsSendRequest).
    bool Documento = false;
    QElapsedTimer Relogio;
    // The silence under way: the connection, its last activity as libcups has it and what is left of the body
    // being read (it shrinks as data comes), when it began and when it was last looked at.
    http_t *Http = nullptr;
    time_t Atividade = 0;
    size_t Resta = 0;
    qint64 Desde = 0;
    qint64 Visto = 0;
};
thread_local TVigilancia t_vigilancia;

// A silence of `http` that began at `desde` (on the watch's clock).
void ComecarSilencio(TVigilancia &v, http_t *http, qint64 desde)
{
    v.Http = http;
    v.Atividade = httpGetActivity(http);
    v.Resta = httpGetRemaining(http);
    v.Desde = desde;
}

// The request on `http` went out whole and only its answer is missing, and it was one whose body libcups streams,
// as it sends a job's document (and no other request of a print): the scheduler holds the document.
bool DocumentoSemResposta(const TVigilancia &v, http_t *http)
{
    return v.Documento && httpGetState(http) == HTTP_STATE_POST_SEND;
}

// "serviço de impressão (CUPS) em <address> recebeu o documento inteiro, mas não confirmou a impressão"
QString TextoSemConfirmacao(const TVigilancia &v)
{
    return QStringLiteral("serviço de impressão (CUPS) em %1 recebeu o documento inteiro, mas não confirmou a impressão")
        .arg(TextoEndereco(v.Endereco));
}

// Called by libcups after each tenth of a second of silence on a connection made while the main thread is
// watched: 1 waits on, 0 gives the call up (it fails, and Qt or our caller sees an error).
int EsperarAtendendoCups(http_t *http, void *)
{
    TVigilancia &v = t_vigilancia;
    // Not watched (a connection kept past its print): the minute libcups would wait.
    if (v.Nivel == 0)
        return std::time(nullptr) - httpGetActivity(http) < 60;
    const qint64 agora = v.Relogio.elapsed();
    // A wait that ended (data came, or another wait began) since the last call starts a new silence. libcups
    // keeps its activity in whole seconds: a body read since (what is left of it changed) or a gap between calls
    // tells of the waits within the same second, so a scheduler that sends twice in one second and then pauses
    // for less than the bound is not given up.
    if (http != v.Http || httpGetActivity(http) != v.Atividade || httpGetRemaining(http) != v.Resta ||
        agora - v.Visto > 3 * kIntervaloAtendimentoMs)
        ComecarSilencio(v, http, agora - kIntervaloAtendimentoMs);
    if (!v.Falha.isEmpty())
        return 0;
    if (EncerramentoIniciado()) {
        v.Falha = QStringLiteral("Impressão interrompida: o agente está sendo fechado");
        v.Encerramento = true;
        v.SemConfirmacao = DocumentoSemResposta(v, http);
        if (v.SemConfirmacao)
            v.Falha += QStringLiteral("; o ") + TextoSemConfirmacao(v);
        return 0;
    }
    if (agora - v.Desde >= qint64(kEsperaRespostaS * 1000)) {
        v.SemConfirmacao = DocumentoSemResposta(v, http);
        v.Falha = v.SemConfirmacao ? QStringLiteral("O %1: %2; ele pode ter sido impresso")
                                         .arg(TextoSemConfirmacao(v), TextoErro(ETIMEDOUT))
                                   : TServicoImpressao{TextoEndereco(v.Endereco), TextoErro(ETIMEDOUT)}.Mensagem();
        return 0;
    }
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    // The time the window took is no gap between waits.
    v.Visto = v.Relogio.elapsed();
    return 1;
}

// libcups's own `nome`, which the program's function of the same name stands in front of.
template <typename TFuncao> TFuncao FuncaoDaLibcups(const char *nome)
{
    if (void *f = dlsym(RTLD_NEXT, nome))
        return reinterpret_cast<TFuncao>(f);
    return reinterpret_cast<TFuncao>(dlsym(dlopen("libcups.so.2", RTLD_LAZY | RTLD_NOLOAD), nome));
}

// Drops the calling thread's default connection to the scheduler (set again to the same server, libcups closes
// it); the next call makes a new one.
void SoltarConexaoPadrao()
{
    const QByteArray servidor(cupsServer());
    cupsSetServer(servidor.constData());
}

} // namespace

// Every connection libcups makes comes through here: the thread's default connection, and those it makes aside
// for one call (the PPD of a queue whose address differs from the server's, as 127.0.0.1 and "localhost" do),
// which no caller could reach otherwise. While the main thread is watched each gets the bounded, answering wait
// and a connect bounded as the scheduler's question's; otherwise it is libcups's own call, untouched.
extern "C" http_t *httpConnect2(const char *host, int port, http_addrlist_t *addrlist, int family,
                                http_encryption_t encryption, int blocking, int msec, int *cancel)
{
    static const auto conectar = FuncaoDaLibcups<decltype(&httpConnect2)>("httpConnect2");
    TVigilancia &v = t_vigilancia;
    if (v.Nivel == 0)
        return conectar(host, port, addrlist, family, encryption, blocking, msec, cancel);
    if (!v.Falha.isEmpty())
        return nullptr;
    const int espera = msec < 0 ? kEsperaConexaoMs : std::min(msec, kEsperaConexaoMs);
    http_t *http = conectar(host, port, addrlist, family, encryption, blocking, espera, cancel);
    if (!http) {
        const int erro = errno;
        v.Falha = TServicoImpressao{TextoEndereco(v.Endereco), TextoErro(erro != 0 ? erro : ETIMEDOUT)}.Mensagem();
        return nullptr;
    }
    httpSetTimeout(http, kIntervaloAtendimentoS, EsperarAtendendoCups, nullptr);
    return http;
}

// libcups reads the rest of an IPP answer waiting here for as long as its connection's time-out, and takes a wait
// that found nothing as the answer's end, without asking the connection's callback: with the tenth of a second a
// watched connection waits at a time, a scheduler that paused for longer within an answer (a busy or distant
// one) had it cut there, the printer list came back empty and the print blamed a missing printer. On a watched
// connection such a wait goes on as every other wait of it does: answering, to the bound of silence.
extern "C" int httpWait(http_t *http, int msec)
{
    static const auto esperar = FuncaoDaLibcups<decltype(&httpWait)>("httpWait");
    // Only the waits of a connection's own time-out: a caller's look without waiting, or its own bound, is left
    // as is.
    TVigilancia &v = t_vigilancia;
    if (v.Nivel == 0 || !http || msec != kIntervaloAtendimentoMs)
        return esperar(http, msec);
    // Called again only once what the last call found was read: a new silence.
    ComecarSilencio(v, http, v.Relogio.elapsed());
    v.Visto = v.Desde;
    while (!esperar(http, msec)) {
        if (!EsperarAtendendoCups(http, nullptr))
            return 0;
    }
    return 1;
}

// Every IPP request libcups sends comes through here; one without a length is streamed, as a job's document is
// (cupsStartDocument). While the main thread is watched that is noted, so that a wait given up on its answer tells a
// document the scheduler holds from a request that carried none. Otherwise it is libcups's own call, untouched.
extern "C" http_status_t cupsSendRequest(http_t *http, ipp_t *request, const char *resource, size_t length)
{
    static const auto enviar = FuncaoDaLibcups<decltype(&cupsSendRequest)>("cupsSendRequest");
    TVigilancia &v = t_vigilancia;
    if (v.Nivel > 0)
        v.Documento = length == CUPS_LENGTH_VARIABLE;
    return enviar(http, request, resource, length);
}

TVigiaServicoImpressao::TVigiaServicoImpressao()
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread())
        return;
    TVigilancia &v = t_vigilancia;
    m_ativa = v.Nivel++ == 0;
    if (!m_ativa)
        return;
    v.Endereco = EnderecoCups();
    v.Falha.clear();
    v.Encerramento = false;
    v.SemConfirmacao = false;
    v.Documento = false;
    v.Http = nullptr;
    v.Relogio.start();
    // A connection made before (the settings' chooser) waits as libcups waits: the calls made from here on use
    // a new one, made through httpConnect2 above.
    SoltarConexaoPadrao();
}

TVigiaServicoImpressao::~TVigiaServicoImpressao()
{
    if (!m_ativa)
        return;
    // The connection waits as libcups waits again: this one goes (after a call that gave up it holds an answer
    // half read, or none), the next print starts on a new one.
    SoltarConexaoPadrao();
    t_vigilancia.Nivel = 0;
    t_vigilancia.Http = nullptr;
}

QString TVigiaServicoImpressao::Falha() const { return t_vigilancia.Nivel > 0 ? t_vigilancia.Falha : QString(); }

bool TVigiaServicoImpressao::SemConfirmacao() const { return t_vigilancia.Nivel > 0 && t_vigilancia.SemConfirmacao; }

void TVigiaServicoImpressao::Conferir() const
{
    const QString falha = Falha();
    if (falha.isEmpty())
        return;
    // Left undone for the stop: the job that asked for it is named among what to send again, not failed.
    if (t_vigilancia.Encerramento) {
        if (SemConfirmacao())
            throw EEncerramentoSemConfirmacao(falha);
        throw EEncerramento(falha);
    }
    if (SemConfirmacao())
        throw EImpressaoSemConfirmacao(falha);
    throw EPdvException(falha);
}

bool ImpressaoSemConfirmacao(const std::exception &e)
{
    return dynamic_cast<const EImpressaoSemConfirmacao *>(&e) || dynamic_cast<const EEncerramentoSemConfirmacao *>(&e);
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
