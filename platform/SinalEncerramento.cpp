#include "platform/SinalEncerramento.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <utility>
#include <vector>

#include <sys/socket.h>
#include <unistd.h>

namespace {

// The handler may only do what is safe inside a signal: it writes one byte to a socket that the main thread
// watches, and gives the signal back its default action for the next time.
int g_par[2] = {-1, -1};
bool g_pedido = false;
bool g_iniciado = false;

struct TAviso
{
    QPointer<QObject> Contexto;
    std::function<void()> Acao;
};
std::vector<TAviso> g_avisos;

void AoReceberSinal(int Sinal)
{
    // The interrupted code may be about to read errno of its own call.
    const int erro = errno;
    const char c = 1;
    [[maybe_unused]] const ssize_t n = ::write(g_par[0], &c, 1);
    std::signal(Sinal, SIG_DFL);
    errno = erro;
}

void Iniciar()
{
    if (g_iniciado)
        return;
    g_iniciado = true;
    // Each is told once; one registered meanwhile is told at its registration.
    const std::vector<TAviso> avisos = std::exchange(g_avisos, {});
    for (const TAviso &a : avisos) {
        if (a.Contexto)
            a.Acao();
    }
}

// Every way of ending (quit(), the last window closed, a stop signal) reaches the application as one Quit event,
// which a window that refuses to close can still turn down. So the watcher lets the application take the event
// and looks at the outcome: only a Quit taken starts the end.
class TVigia : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *Objeto, QEvent *Evento) override
    {
        if (Objeto != QCoreApplication::instance() || Evento->type() != QEvent::Quit || m_entregando)
            return false;
        m_entregando = true;
        Evento->accept();
        const bool tratado = static_cast<QObject *>(Objeto)->event(Evento);
        m_entregando = false;
        if (Evento->isAccepted())
            Iniciar();
        return tratado;
    }

private:
    bool m_entregando = false;
};

} // namespace

void EncerrarComSinais(QCoreApplication &App)
{
    VigiarEncerramento(App);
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

bool EncerramentoIniciado()
{
    return g_iniciado;
}

void VigiarEncerramento(QCoreApplication &App)
{
    static QPointer<QObject> vigia;
    if (vigia)
        return;
    vigia = new TVigia(&App);
    App.installEventFilter(vigia);
    // The last window closed: Qt posts its quit, and a local event loop that begins before the quit is delivered
    // (a job's next pause) drops it, as every new loop drops posted quits. The agent then ran on without a window,
    // deaf to a new start. Quitting at once cannot be dropped.
    if (auto *gui = qobject_cast<QGuiApplication *>(&App)) {
        QObject::connect(gui, &QGuiApplication::lastWindowClosed, vigia, [] {
            if (QGuiApplication::quitOnLastWindowClosed())
                QCoreApplication::quit();
        });
    }
}

void AoIniciarEncerramento(QObject *Contexto, std::function<void()> Acao)
{
    if (!Acao)
        return;
    if (g_iniciado) {
        Acao();
        return;
    }
    g_avisos.push_back({Contexto, std::move(Acao)});
}
