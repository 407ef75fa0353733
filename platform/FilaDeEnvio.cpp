#include "platform/FilaDeEnvio.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>

#include <arpa/inet.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <linux/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace {

// The same address as IPv4 when it is an IPv4 one mapped into IPv6 (the other end may be an IPv4 socket then).
bool ComoIPv4(const sockaddr_storage &a, sockaddr_storage &v4)
{
    if (a.ss_family != AF_INET6)
        return false;
    const auto &v6 = reinterpret_cast<const sockaddr_in6 &>(a);
    if (!IN6_IS_ADDR_V4MAPPED(&v6.sin6_addr))
        return false;
    v4 = {};
    auto &s = reinterpret_cast<sockaddr_in &>(v4);
    s.sin_family = AF_INET;
    s.sin_port = v6.sin6_port;
    std::memcpy(&s.sin_addr, v6.sin6_addr.s6_addr + 12, 4);
    return true;
}

// Whether the other end may be a socket of this machine: a loopback address, or the one this end has.
bool NestaMaquina(const sockaddr_storage &nosso, const sockaddr_storage &dele)
{
    if (dele.ss_family == AF_INET) {
        const in_addr_t a = ntohl(reinterpret_cast<const sockaddr_in &>(dele).sin_addr.s_addr);
        return (a >> 24) == 127 || reinterpret_cast<const sockaddr_in &>(dele).sin_addr.s_addr ==
                                       reinterpret_cast<const sockaddr_in &>(nosso).sin_addr.s_addr;
    }
    sockaddr_storage dele4, nosso4;
    if (ComoIPv4(dele, dele4) && ComoIPv4(nosso, nosso4))
        return NestaMaquina(nosso4, dele4);
    const in6_addr &a = reinterpret_cast<const sockaddr_in6 &>(dele).sin6_addr;
    return IN6_IS_ADDR_LOOPBACK(&a) ||
           std::memcmp(&a, &reinterpret_cast<const sockaddr_in6 &>(nosso).sin6_addr, sizeof a) == 0;
}

// The bytes waiting unread in the TCP socket of this machine whose own address is `local` and whose other end is
// `remoto`, as the system's socket diagnostics tell of that one socket (and its state in `estado`, when given); -1
// when it has none such, -2 when the system could not be asked.
int64_t NaoLidosNoSocket(const sockaddr_storage &local, const sockaddr_storage &remoto, uint8_t *estado = nullptr)
{
    struct
    {
        nlmsghdr Cabecalho;
        inet_diag_req_v2 Pedido;
    } msg{};
    msg.Cabecalho.nlmsg_len = sizeof msg;
    msg.Cabecalho.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    msg.Cabecalho.nlmsg_flags = NLM_F_REQUEST;
    inet_diag_req_v2 &r = msg.Pedido;
    r.sdiag_family = uint8_t(local.ss_family);
    r.sdiag_protocol = IPPROTO_TCP;
    r.idiag_states = ~0U;
    r.id.idiag_cookie[0] = r.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
    if (local.ss_family == AF_INET) {
        const auto &l = reinterpret_cast<const sockaddr_in &>(local);
        const auto &m = reinterpret_cast<const sockaddr_in &>(remoto);
        r.id.idiag_sport = l.sin_port;
        r.id.idiag_dport = m.sin_port;
        std::memcpy(r.id.idiag_src, &l.sin_addr, 4);
        std::memcpy(r.id.idiag_dst, &m.sin_addr, 4);
    } else {
        const auto &l = reinterpret_cast<const sockaddr_in6 &>(local);
        const auto &m = reinterpret_cast<const sockaddr_in6 &>(remoto);
        r.id.idiag_sport = l.sin6_port;
        r.id.idiag_dport = m.sin6_port;
        std::memcpy(r.id.idiag_src, &l.sin6_addr, 16);
        std::memcpy(r.id.idiag_dst, &m.sin6_addr, 16);
    }
    const int fd = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
    if (fd < 0)
        return -2;
    int64_t naoLidos = -2;
    alignas(nlmsghdr) char resposta[8192];
    if (::send(fd, &msg, sizeof msg, 0) == ssize_t(sizeof msg)) {
        const ssize_t n = ::recv(fd, resposta, sizeof resposta, 0);
        const auto *h = reinterpret_cast<const nlmsghdr *>(resposta);
        // The system looks a socket up as it does an arriving segment's: with that connection gone it answers with the
        // socket listening on its port, whose count is of connections not yet accepted. That is no such socket.
        constexpr uint8_t kOuvindo = 10; // the system's LISTEN state
        if (n >= ssize_t(sizeof(nlmsghdr)) && NLMSG_OK(h, size_t(n)) && h->nlmsg_type == SOCK_DIAG_BY_FAMILY &&
            h->nlmsg_len >= NLMSG_LENGTH(sizeof(inet_diag_msg))) {
            const auto *m = reinterpret_cast<const inet_diag_msg *>(NLMSG_DATA(h));
            naoLidos = m->idiag_state == kOuvindo || m->id.idiag_dport != r.id.idiag_dport ? -1 : m->idiag_rqueue;
            if (estado)
                *estado = m->idiag_state;
        }
        else if (n >= ssize_t(sizeof(nlmsghdr)) && NLMSG_OK(h, size_t(n)) && h->nlmsg_type == NLMSG_ERROR &&
                 h->nlmsg_len >= NLMSG_LENGTH(sizeof(nlmsgerr)) &&
                 reinterpret_cast<const nlmsgerr *>(NLMSG_DATA(h))->error == -ENOENT)
            naoLidos = -1; // answered: no such socket
    }
    ::close(fd);
    return naoLidos;
}

// The bytes waiting unread in the socket of this machine whose own address is `dele` and whose other end is
// `nosso`: -1 when the system answered that it has no such socket, -2 when it could not be asked.
int64_t NaoLidosNoSocketDe(const sockaddr_storage &nosso, const sockaddr_storage &dele)
{
    const int64_t n = NaoLidosNoSocket(dele, nosso);
    if (n >= 0)
        return n;
    // An IPv4 socket at the other end of an IPv6 one.
    sockaddr_storage nosso4, dele4;
    if (ComoIPv4(nosso, nosso4) && ComoIPv4(dele, dele4))
        return NaoLidosNoSocket(dele4, nosso4);
    return n;
}

// The socket's own address and its other end's; false when it has none (not connected, or connected no more).
bool Enderecos(int fd, sockaddr_storage &nosso, sockaddr_storage &dele)
{
    socklen_t n = sizeof nosso;
    socklen_t m = sizeof dele;
    return ::getsockname(fd, reinterpret_cast<sockaddr *>(&nosso), &n) == 0 &&
           ::getpeername(fd, reinterpret_cast<sockaddr *>(&dele), &m) == 0 &&
           (dele.ss_family == AF_INET || dele.ss_family == AF_INET6);
}

bool EhTcp(int fd)
{
    int tipo = 0, protocolo = 0;
    socklen_t n = sizeof tipo, m = sizeof protocolo;
    return ::getsockopt(fd, SOL_SOCKET, SO_TYPE, &tipo, &n) == 0 && tipo == SOCK_STREAM &&
           ::getsockopt(fd, SOL_SOCKET, SO_PROTOCOL, &protocolo, &m) == 0 && protocolo == IPPROTO_TCP;
}

// The system's states of a TCP connection (its own numbers): those of one still carrying bytes both ways or only
// this end's way closed (ESTABLISHED, FIN_WAIT1, FIN_WAIT2), and those of one whose other end closed it in order
// (TIME_WAIT, CLOSE_WAIT, LAST_ACK, CLOSING); -1 when the system tells none.
constexpr int kEstabelecida = 1, kFimEspera1 = 4, kFimEspera2 = 5, kTempoEspera = 6, kFimRecebido = 8,
              kUltimaConfirmacao = 9, kFechando = 11;

bool Aberta(int estado) { return estado == kEstabelecida || estado == kFimEspera1 || estado == kFimEspera2; }

bool FechadaEmOrdem(int estado)
{
    return estado == kTempoEspera || estado == kFimRecebido || estado == kUltimaConfirmacao || estado == kFechando;
}

// The connection's state, one of those above or another; -1 when the system tells none.
int EstadoTcp(int fd)
{
    tcp_info info{};
    socklen_t n = sizeof info;
    return ::getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &n) == 0 && n > offsetof(tcp_info, tcpi_state)
        ? info.tcpi_state : -1;
}

// What a TCP connection's other end has not read of what the other machine acknowledged, for a connection this
// machine had sent all it was given on (0 acknowledgements missing). A socket of this machine there tells it itself
// while it is there; once it is gone, its count went with it, and only how the connection ended tells: a socket
// closed with bytes unread resets the connection, and so does one that bytes reach after its close, so one ended in
// order had read all it acknowledged. Reset (or ended otherwise), nothing can be told: -1. Another machine's
// acknowledgement is all this machine knows of it: 0 while the connection is not reset. The state is read last: a
// reset seen then came after what was read before it.
int64_t NaoLidosNaOutraPonta(int fd)
{
    sockaddr_storage nosso{}, dele{};
    const bool conectada = Enderecos(fd, nosso, dele);
    int64_t naoLidos = 0;
    if (conectada && NestaMaquina(nosso, dele))
        naoLidos = NaoLidosNoSocketDe(nosso, dele);
    const int estado = EstadoTcp(fd);
    if (conectada && naoLidos >= 0)
        return naoLidos;
    // The system could not be asked of the socket of this machine there: the acknowledgement is all there is, as for
    // another machine's.
    if (conectada && naoLidos == -2 && Aberta(estado))
        return 0;
    return FechadaEmOrdem(estado) ? 0 : -1;
}

} // namespace

int64_t BytesNaoLidos(int fd)
{
    struct stat st{};
    if (fd < 0 || ::fstat(fd, &st) != 0)
        return -1;
    int n = 0;
    if (S_ISREG(st.st_mode))
        return 0;
    if (S_ISFIFO(st.st_mode))
        return ::ioctl(fd, FIONREAD, &n) == 0 ? n : -1;
    if (S_ISSOCK(st.st_mode)) {
        if (::ioctl(fd, SIOCOUTQ, &n) != 0)
            return -1;
        // What this machine has not sent decides alone: the other end cannot have read all while some is here.
        if (n != 0)
            return n;
        if (EhTcp(fd))
            return NaoLidosNaOutraPonta(fd);
        // A local socket's count is of what waits in its reader's socket: a reader gone took it with it, and leaves
        // the error of a connection reset behind when it had some unread (0 told of a reader that closed having read
        // all). The count is read first: a reader gone then is seen here.
        pollfd p{fd, 0, 0};
        if (::poll(&p, 1, 0) == 1 && (p.revents & POLLHUP) && (p.revents & POLLERR))
            return -1;
        return 0;
    }
    if (S_ISCHR(st.st_mode) && ::isatty(fd))
        return ::ioctl(fd, TIOCOUTQ, &n) == 0 ? n : -1;
    return -1;
}

TEntregaTcp EntregaTcp(int fd, bool OutraPonta)
{
    TEntregaTcp e;
    if (fd < 0 || !EhTcp(fd))
        return e;
    tcp_info info{};
    socklen_t n = sizeof info;
    if (::getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &n) != 0 ||
        n < socklen_t(offsetof(tcp_info, tcpi_bytes_acked) + sizeof info.tcpi_bytes_acked))
        return e;
    // The count includes the connection's opening, acknowledged as one byte (and its closing, one more).
    e.Confirmados = std::max<int64_t>(int64_t(info.tcpi_bytes_acked) - 1, 0);
    e.Aberta = Aberta(info.tcpi_state);
    e.FechadaEmOrdem = FechadaEmOrdem(info.tcpi_state);
    sockaddr_storage nosso{}, dele{};
    if (!OutraPonta)
        return e;
    if (!Enderecos(fd, nosso, dele)) {
        e.OutraPontaSumiu = true;
        return e;
    }
    if (NestaMaquina(nosso, dele)) {
        const int64_t naoLidos = NaoLidosNoSocketDe(nosso, dele);
        e.NaoLidos = std::max<int64_t>(naoLidos, 0);
        e.OutraPontaSumiu = naoLidos == -1;
        e.NaoLidosSabidos = naoLidos >= 0;
    }
    return e;
}

TPontasTcp PontasTcp(int fd)
{
    TPontasTcp p;
    p.Sabidas = fd >= 0 && EhTcp(fd) && Enderecos(fd, p.Nossa, p.Dela);
    return p;
}

bool EncerradaEmOrdem(const TPontasTcp &p)
{
    if (!p.Sabidas)
        return false;
    const auto esperando = [](const sockaddr_storage &nossa, const sockaddr_storage &dela) {
        uint8_t estado = 0;
        return NaoLidosNoSocket(nossa, dela, &estado) >= 0 && estado == kTempoEspera;
    };
    // An IPv6 socket's IPv4 connection is kept under its IPv4 addresses.
    sockaddr_storage nossa4, dela4;
    return esperando(p.Nossa, p.Dela) ||
           (ComoIPv4(p.Nossa, nossa4) && ComoIPv4(p.Dela, dela4) && esperando(nossa4, dela4));
}

bool TcpNestaMaquina(int fd)
{
    sockaddr_storage nosso{}, dele{};
    return fd >= 0 && EhTcp(fd) && Enderecos(fd, nosso, dele) && NestaMaquina(nosso, dele);
}
