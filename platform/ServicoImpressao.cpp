#include "platform/ServicoImpressao.h"

#include "platform/EsperaAtendendo.h"
#include "platform/PdvException.h"

#include <QByteArray>
#include <QDeadlineTimer>

#include <cups/cups.h>

#include <cerrno>
#include <cstring>
#include <memory>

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
    if (servidor.startsWith('/')) {
        s.Endereco = QString::fromLocal8Bit(servidor);
    } else {
        const QString host = QString::fromUtf8(servidor);
        const bool ipv6 = host.contains(QLatin1Char(':')) && !host.startsWith(QLatin1Char('['));
        s.Endereco = (ipv6 ? QLatin1Char('[') + host + QLatin1Char(']') : host) + QLatin1Char(':') + QString::number(porta);
    }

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

void ExigirServicoImpressao()
{
    const TServicoImpressao servico = ConsultarServicoImpressao();
    if (!servico.Responde())
        throw EPdvException(servico.Mensagem());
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
