#include "platform/FilaDeEnvio.h"

#include <QByteArray>
#include <QFile>
#include <QList>

#include <cstddef>
#include <cstdio>
#include <cstring>

#include <arpa/inet.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <linux/tcp.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace {

// An address as /proc/net/tcp and /proc/net/tcp6 write it: the address's words as the machine holds them, in hex,
// then the port.
QByteArray TextoProc(const sockaddr_storage &a)
{
    char texto[64] = {};
    if (a.ss_family == AF_INET) {
        const auto &v4 = reinterpret_cast<const sockaddr_in &>(a);
        std::snprintf(texto, sizeof texto, "%08X:%04X", unsigned(v4.sin_addr.s_addr), unsigned(ntohs(v4.sin_port)));
    } else if (a.ss_family == AF_INET6) {
        const auto &v6 = reinterpret_cast<const sockaddr_in6 &>(a);
        uint32_t p[4];
        std::memcpy(p, &v6.sin6_addr, sizeof p);
        std::snprintf(texto, sizeof texto, "%08X%08X%08X%08X:%04X", unsigned(p[0]), unsigned(p[1]), unsigned(p[2]),
                      unsigned(p[3]), unsigned(ntohs(v6.sin6_port)));
    }
    return QByteArray(texto);
}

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

// The bytes waiting unread in the socket of this machine whose own address is `dele` and whose other end is
// `nosso`; 0 when no socket of this machine is that end (the other end is another machine).
int64_t NaoLidosNaOutraPonta(const sockaddr_storage &nosso, const sockaddr_storage &dele)
{
    if (!NestaMaquina(nosso, dele))
        return 0;
    sockaddr_storage nosso4, dele4;
    const bool v4 = ComoIPv4(nosso, nosso4) && ComoIPv4(dele, dele4);
    const struct
    {
        const char *Tabela;
        QByteArray Local, Remoto;
    } buscas[] = {
        {nosso.ss_family == AF_INET ? "/proc/net/tcp" : "/proc/net/tcp6", TextoProc(dele), TextoProc(nosso)},
        {"/proc/net/tcp", v4 ? TextoProc(dele4) : QByteArray(), v4 ? TextoProc(nosso4) : QByteArray()},
    };
    for (const auto &b : buscas) {
        if (b.Local.isEmpty())
            continue;
        QFile tabela(QString::fromLatin1(b.Tabela));
        if (!tabela.open(QIODevice::ReadOnly))
            continue;
        // "sl local_address rem_address st tx_queue:rx_queue ...": a busy machine lists thousands.
        const QByteArray texto = tabela.readAll();
        const qsizetype achado = texto.indexOf(' ' + b.Local + ' ' + b.Remoto + ' ');
        if (achado < 0)
            continue;
        const qsizetype fimLinha = texto.indexOf('\n', achado);
        const QList<QByteArray> campos = texto.mid(achado, fimLinha < 0 ? -1 : fimLinha - achado).simplified().split(' ');
        if (campos.size() < 4)
            return 0;
        bool ok = false;
        const int64_t naoLidos = campos[3].mid(campos[3].indexOf(':') + 1).toLongLong(&ok, 16);
        return ok ? naoLidos : 0;
    }
    return 0;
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
        int64_t naoLidos = n;
        sockaddr_storage nosso{}, dele{};
        if (EhTcp(fd) && Enderecos(fd, nosso, dele))
            naoLidos += NaoLidosNaOutraPonta(nosso, dele);
        return naoLidos;
    }
    if (S_ISCHR(st.st_mode) && ::isatty(fd))
        return ::ioctl(fd, TIOCOUTQ, &n) == 0 ? n : -1;
    return -1;
}

int64_t BytesTcpEntregues(int fd)
{
    if (fd < 0 || !EhTcp(fd))
        return -1;
    tcp_info info{};
    socklen_t n = sizeof info;
    if (::getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &n) != 0 ||
        n < socklen_t(offsetof(tcp_info, tcpi_bytes_acked) + sizeof info.tcpi_bytes_acked))
        return -1;
    // The count includes the connection's opening, acknowledged as one byte.
    int64_t entregues = int64_t(info.tcpi_bytes_acked) - 1;
    sockaddr_storage nosso{}, dele{};
    if (Enderecos(fd, nosso, dele))
        entregues -= NaoLidosNaOutraPonta(nosso, dele);
    return entregues < 0 ? 0 : entregues;
}
