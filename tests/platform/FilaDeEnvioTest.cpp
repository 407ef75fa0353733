#include "platform/FilaDeEnvio.h"

#include "support/Esperar.h"

#include <gtest/gtest.h>

#include <QByteArray>

#include <cerrno>
#include <cstring>
#include <string>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// A connected pair: what is written to Escritor is read from Leitor. Over 127.0.0.1, or a local socket.
struct TPar
{
    int Escritor = -1;
    int Leitor = -1;

    explicit TPar(bool tcp)
    {
        if (!tcp) {
            int fds[2];
            if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) == 0) {
                Escritor = fds[0];
                Leitor = fds[1];
            }
            return;
        }
        const int ouvinte = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t n = sizeof a;
        if (ouvinte >= 0 && ::bind(ouvinte, reinterpret_cast<sockaddr *>(&a), n) == 0 && ::listen(ouvinte, 1) == 0 &&
            ::getsockname(ouvinte, reinterpret_cast<sockaddr *>(&a), &n) == 0) {
            Escritor = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            if (::connect(Escritor, reinterpret_cast<sockaddr *>(&a), n) == 0)
                Leitor = ::accept4(ouvinte, nullptr, nullptr, SOCK_CLOEXEC);
        }
        ::close(ouvinte);
    }
    ~TPar()
    {
        ::close(Escritor);
        FecharLeitor();
    }
    TPar(const TPar &) = delete;
    TPar &operator=(const TPar &) = delete;

    void FecharLeitor()
    {
        ::close(Leitor);
        Leitor = -1;
    }
    // Reads `n` bytes, as they come.
    bool Ler(int n) const
    {
        QByteArray lidos(n, '\0');
        return ::recv(Leitor, lidos.data(), size_t(n), MSG_WAITALL) == n;
    }
    // Whether the writer's end shows `eventos` of the reader's hang-up, within a generous bound.
    bool VerDesligamento(short eventos) const
    {
        pollfd p{Escritor, POLLRDHUP, 0};
        return ::poll(&p, 1, 10000) == 1 && (p.revents & eventos) == eventos;
    }
};

} // namespace

// What was written and how much of it the reader took, and then whether it stayed, closed, or closed with more on its
// way: 0 only for what was seen read. A reader gone takes the count of what it had not read with it (the system's own
// counts read as if nothing were left then), so only a connection it ended in order tells that it had read all that
// reached it; reset, or closed with bytes unread, nothing can be told (-1), but what this machine never got across.
// A print service so taken for one that read a document whole would leave a job cut short as "may have printed".
TEST(FilaDeEnvio, AReaderGoneIsNeverTakenForOneThatReadAll)
{
    constexpr int kEscritos = 1000;
    enum TFim : uint8_t { Fica, Fecha, FechaEMaisVem };
    struct Caso
    {
        const char *nome;
        int lidos;
        TFim fim;
        int esperado; // 0, -1, or 1 for some left unread
        bool tcp;
    };
    const Caso casos[] = {
        {"read whole, still there", kEscritos, Fica, 0, true},
        {"read in part, still there", 100, Fica, 1, true},
        {"read whole, closed in order", kEscritos, Fecha, 0, true},
        {"read in part, closed: the connection is reset", 100, Fecha, -1, true},
        {"read whole, closed in order, then more written: the more resets it", kEscritos, FechaEMaisVem, 1, true},
        {"local socket, read whole, still there", kEscritos, Fica, 0, false},
        {"local socket, read in part, still there", 100, Fica, 1, false},
        {"local socket, read whole, closed", kEscritos, Fecha, 0, false},
        {"local socket, read in part, closed", 100, Fecha, -1, false},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        TPar par(c.tcp);
        ASSERT_GE(par.Leitor, 0) << std::strerror(errno);
        const QByteArray dados(kEscritos, 'x');
        ASSERT_EQ(::send(par.Escritor, dados.constData(), size_t(dados.size()), MSG_NOSIGNAL), kEscritos);
        ASSERT_TRUE(par.Ler(c.lidos));
        if (c.fim != Fica) {
            par.FecharLeitor();
            // A reset shows as an error; a close in order as the end of what comes.
            ASSERT_TRUE(par.VerDesligamento(c.esperado < 0 && c.fim == Fecha ? POLLERR : POLLRDHUP));
        }
        if (c.fim == FechaEMaisVem) {
            ASSERT_EQ(::send(par.Escritor, dados.constData(), 10, MSG_NOSIGNAL), 10);
            ASSERT_TRUE(par.VerDesligamento(POLLERR));
        }
        // The other end's acknowledgement may come a moment after its read.
        if (c.esperado == 0)
            EXPECT_TRUE(EsperarAte([&] { return BytesNaoLidos(par.Escritor) == 0; }, 10000))
                << BytesNaoLidos(par.Escritor);
        else if (c.esperado > 0)
            EXPECT_GT(BytesNaoLidos(par.Escritor), 0);
        else
            EXPECT_EQ(BytesNaoLidos(par.Escritor), -1);
    }
}
