#pragma once

#include <functional>

class QCoreApplication;
class QObject;

// SIGTERM (a service being stopped, `pkill`) and SIGINT (Ctrl+C in a terminal) end the application the way
// closing its window does: through its event loop, so whatever is under way ends as it ends on a close (a link
// fetch given up, a kitchen order's acknowledgement given its few seconds). Left to their default action the
// process would vanish mid-job without a word. A second signal of the same kind ends the process by force (see
// TAoForcarEncerramento), and a third one at once. Watches for the start of the end too (see EncerramentoIniciado).
void EncerrarComSinais(QCoreApplication &App);

// What must still be done when the process is ended by force: a second stop signal of the same kind, while the
// main thread may be held anywhere (in a write that a printer off line or a pipe nobody reads does not take). The
// actions registered are run one after the other, in the order of their registration, on a thread of their own;
// then the process ends by that signal, as it would have without them. So an action may not wait for the main
// thread: it takes its own locks and touches nothing else that thread uses. Registered for the object's life; its
// end waits for an action under way, and the process ends then.
class TAoForcarEncerramento
{
public:
    explicit TAoForcarEncerramento(std::function<void()> Acao);
    ~TAoForcarEncerramento();
    TAoForcarEncerramento(const TAoForcarEncerramento &) = delete;
    TAoForcarEncerramento &operator=(const TAoForcarEncerramento &) = delete;

private:
    unsigned long long m_id;
};

// The process is being ended by force: its actions named what was under way as their records stood. Called right
// before anything of a job goes out (a label row to its port, a request or a document's data to the print service, a
// receipt's copy): from then on the calling thread waits there for the process's end, so nothing starts going out
// after the lines that name what had not. Returns at once otherwise.
void EsperarSeEncerradoAForca();

// The process is being ended by force (EsperarSeEncerradoAForca would hold the calling thread).
bool EncerradoAForca();

// A stop signal was taken before the application's event loop began (its quit would be lost then): the caller
// ends instead of entering the loop.
bool EncerramentoPedido();

// What must be done the moment the stop begins, whatever the main thread is doing (a print it renders, a write a
// printer does not take): the action is called once, on whichever thread begins the stop first: a thread of its own
// as soon as a stop signal is taken, or the main thread when the application begins to end otherwise (its last
// window closed, quit()). So it is thread-safe and never waits for the main thread. Registered for the object's
// life; its end waits for an action under way. One registered after the stop began is called at once. Primeiro: called
// before those registered without it (what only refuses new work must not wait for what names the old).
class TAoComecarEncerramento
{
public:
    explicit TAoComecarEncerramento(std::function<void()> Acao, bool Primeiro = false);
    ~TAoComecarEncerramento();
    TAoComecarEncerramento(const TAoComecarEncerramento &) = delete;
    TAoComecarEncerramento &operator=(const TAoComecarEncerramento &) = delete;

private:
    unsigned long long m_id;
};

// The stop has begun: a stop signal was taken (from that moment, on any thread), or the application began to end
// (its last window closed, quit() called from anywhere). Whatever is under way ends at its next safe point instead
// of waiting on, and nothing new starts. Once the main thread has taken the stop, Qt runs no event loop again (every
// local loop returns at once), so a wait can no longer let anything else run. Known once VigiarEncerramento (or
// EncerrarComSinais) has been called; it stays true for the rest of the process.
bool EncerramentoIniciado();

// Starts watching App for the start of its end (a second call changes nothing).
void VigiarEncerramento(QCoreApplication &App);

// Calls Acao on the main thread the moment the application begins to end (the main thread took the stop), before
// the loop that took it has returned; at once when it already has. Forgotten when Contexto goes.
void AoIniciarEncerramento(QObject *Contexto, std::function<void()> Acao);
