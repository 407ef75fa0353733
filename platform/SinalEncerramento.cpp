#include "platform/SinalEncerramento.h"

#include "platform/AcoesRegistradas.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The handler may only do what is safe inside a signal: it writes the signal's number to two sockets, one that the
// main thread watches (the stop) and one that a thread of its own reads (the end by force, which cannot count on the
// main thread), and after the second signal of a kind gives that signal back its default action.
int g_par[2] = {-1, -1};
int g_parForcado[2] = {-1, -1};
// Counted by whichever thread takes each signal (two may take one each at once): lock-free atomics, safe in a handler.
std::atomic<int> g_termos{0};
std::atomic<int> g_interrupcoes{0};
static_assert(std::atomic<int>::is_always_lock_free);
bool g_pedido = false;
// The main thread took the stop (its actions ran).
bool g_iniciado = false;
// The stop began, on whichever thread.
std::atomic<bool> g_comecado{false};
// The process is being ended by force: nothing more goes out.
std::atomic<bool> g_forcado{false};

struct TAviso
{
    QPointer<QObject> Contexto;
    std::function<void()> Acao;
};
std::vector<TAviso> g_avisos;

// Never freed: the thread ending the process by force, or beginning the stop, may still use them while the statics
// are destroyed.
TAcoesRegistradas<> &AcoesForcadas()
{
    static auto *acoes = new TAcoesRegistradas<>;
    return *acoes;
}

TAcoesRegistradas<> &AcoesDoComeco()
{
    static auto *acoes = new TAcoesRegistradas<>;
    return *acoes;
}

// Runs the actions of the stop's beginning, once, on the calling thread.
void ComecarEncerramento()
{
    if (g_comecado.exchange(true))
        return;
    TAcoesRegistradas<> &comeco = AcoesDoComeco();
    const std::lock_guard<std::mutex> trava(comeco.Trava);
    comeco.ChamarTodas();
}

void AoReceberSinal(int Sinal)
{
    // The interrupted code may be about to read errno of its own call.
    const int erro = errno;
    const char c = char(Sinal);
    [[maybe_unused]] const ssize_t n = ::write(g_par[0], &c, 1);
    [[maybe_unused]] const ssize_t m = ::write(g_parForcado[0], &c, 1);
    std::atomic<int> &vezes = Sinal == SIGINT ? g_interrupcoes : g_termos;
    if (vezes.fetch_add(1) + 1 >= 2)
        std::signal(Sinal, SIG_DFL);
    errno = erro;
}

// Every action of the forced end bounds its waits (together some 25 s at their very worst: a second and a half for
// the lines, a second for the answers, seconds for a print service's cancel and a job's creation, and the 10 s a
// cancel under way is given), but none can bound a write the system never returns from (a log on a disk that stopped
// answering) or a name lookup: past this the process ends all the same, with what the actions got out by then,
// rather than wait for a third signal nobody may send.
constexpr auto kPrazoFimForcado = std::chrono::seconds(30);

// Ends the process by `Sinal`, as it would have ended without a handler.
[[noreturn]] void TerminarPor(int Sinal)
{
    std::signal(Sinal, SIG_DFL);
    ::kill(::getpid(), Sinal);
    ::_exit(128 + Sinal);
}

[[noreturn]] void EncerrarAForca(int Sinal)
{
    // Before the actions name what is under way: a send that has not begun by then never does.
    g_forcado.store(true);
    try {
        std::thread([Sinal] {
            std::this_thread::sleep_for(kPrazoFimForcado);
            TerminarPor(Sinal);
        }).detach();
    } catch (const std::system_error &) {
        // No thread to be had: the actions' own bounds, and a third signal, are what is left.
    }
    TAcoesRegistradas<> &forcadas = AcoesForcadas();
    // Held to the end: no action is removed, nor its object gone, while the actions run or after.
    forcadas.Trava.lock();
    forcadas.ChamarTodas();
    TerminarPor(Sinal);
}

// The thread that begins the stop as the first signal comes and ends the process on the second signal of a kind. It
// takes no signal itself. The stop's beginning runs on a thread of its own: should it hang (a log write the disk does
// not take), the second signal still ends the process.
void VigiarSegundoSinal()
{
    int termos = 0;
    int interrupcoes = 0;
    for (;;) {
        char c = 0;
        const ssize_t n = ::read(g_parForcado[1], &c, 1);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        if (!g_comecado.load())
            std::thread(ComecarEncerramento).detach();
        int &vezes = c == SIGINT ? interrupcoes : termos;
        if (++vezes == 2)
            EncerrarAForca(c);
    }
}

void Iniciar()
{
    if (g_iniciado)
        return;
    g_iniciado = true;
    ComecarEncerramento();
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
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_parForcado) != 0) {
        ::close(g_par[0]);
        ::close(g_par[1]);
        g_par[0] = g_par[1] = -1;
        return;
    }
    auto *aviso = new QSocketNotifier(g_par[1], QSocketNotifier::Read, &App);
    QObject::connect(aviso, &QSocketNotifier::activated, &App, [] {
        char c = 0;
        [[maybe_unused]] const ssize_t n = ::read(g_par[1], &c, 1);
        g_pedido = true;
        QCoreApplication::quit();
    });
    // The thread starts with the stop signals blocked, so that the handler always interrupts another.
    sigset_t parada, anterior;
    sigemptyset(&parada);
    sigaddset(&parada, SIGTERM);
    sigaddset(&parada, SIGINT);
    pthread_sigmask(SIG_BLOCK, &parada, &anterior);
    std::thread(VigiarSegundoSinal).detach();
    pthread_sigmask(SIG_SETMASK, &anterior, nullptr);
    struct sigaction acao = {};
    acao.sa_handler = AoReceberSinal;
    sigemptyset(&acao.sa_mask);
    acao.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &acao, nullptr);
    sigaction(SIGINT, &acao, nullptr);
}

TAoForcarEncerramento::TAoForcarEncerramento(std::function<void()> Acao)
{
    TAcoesRegistradas<> &forcadas = AcoesForcadas();
    const std::lock_guard<std::mutex> trava(forcadas.Trava);
    m_id = forcadas.Incluir(std::move(Acao));
}

TAoForcarEncerramento::~TAoForcarEncerramento()
{
    AcoesForcadas().Retirar(m_id);
}

void EsperarSeEncerradoAForca()
{
    if (!g_forcado.load())
        return;
    // The thread ending the process kills it once its actions are done.
    for (;;)
        std::this_thread::sleep_for(std::chrono::hours(1));
}

bool EncerradoAForca()
{
    return g_forcado.load();
}

bool EncerramentoPedido()
{
    return g_pedido;
}

bool EncerramentoIniciado()
{
    return g_comecado.load();
}

TAoComecarEncerramento::TAoComecarEncerramento(std::function<void()> Acao, bool Primeiro)
{
    TAcoesRegistradas<> &comeco = AcoesDoComeco();
    {
        const std::lock_guard<std::mutex> trava(comeco.Trava);
        if (!g_comecado.load()) {
            m_id = comeco.Incluir(std::move(Acao), Primeiro);
            return;
        }
        m_id = comeco.Incluir({});
    }
    // The stop began already: at once, on this thread.
    if (Acao)
        Acao();
}

TAoComecarEncerramento::~TAoComecarEncerramento()
{
    AcoesDoComeco().Retirar(m_id);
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
