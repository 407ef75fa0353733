#include "platform/SinalEncerramento.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>

#include <sys/socket.h>
#include <unistd.h>

namespace {

// The handler may only do what is safe inside a signal: it writes one byte to a socket that the main thread
// watches, and gives the signal back its default action for the next time.
int g_par[2] = {-1, -1};
bool g_pedido = false;

void AoReceberSinal(int Sinal)
{
    // The interrupted code may be about to read errno of its own call.
    const int erro = errno;
    const char c = 1;
    [[maybe_unused]] const ssize_t n = ::write(g_par[0], &c, 1);
    std::signal(Sinal, SIG_DFL);
    errno = erro;
}

} // namespace

void EncerrarComSinais(QCoreApplication &App)
{
    if (g_par[0] >= 0 || ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_par) != 0)
        return;
    auto *aviso = new QSocketNotifier(g_par[1], QSocketNotifier::Read, &App);
    QObject::connect(aviso, &QSocketNotifier::activated, &App, [] {
        char c = 0;
        [[maybe_unused]] const ssize_t n = ::read(g_par[1], &c, 1);
        g_pedido = true;
        QCoreApplication::quit();
    });
    struct sigaction acao = {};
    acao.sa_handler = AoReceberSinal;
    sigemptyset(&acao.sa_mask);
    acao.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &acao, nullptr);
    sigaction(SIGINT, &acao, nullptr);
}

bool EncerramentoPedido()
{
    return g_pedido;
}
