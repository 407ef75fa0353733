#pragma once

#include "platform/HttpClient.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <thread>

// The attempt loop of every network routine of the agent: a fresh HTTP client per attempt, pending window
// messages processed at the start of each attempt and after each failure, a pause after a failure, a bounded
// number of attempts and a bound on the time they all take. The work done with the answer (printing
// included) belongs to the attempt, so a failure of that work fetches again. Failures are logged and never
// reach the caller; only a failed log write of a failure escapes.
//
// With KeepEventsFlowing (the agent's way) the transfers and the pauses let the window run its events on
// the main thread: commands are answered and timers fire while a link is slow. The work with the answer
// stays on the calling thread.
namespace LinkFetch {

using LogFunction = std::function<void(const QString &)>;

// About two minutes: the 51 quick attempts of a link that fails at once (500 ms apart) fit well inside, and a
// link that never answers cannot hold a job for 51 full attempts.
constexpr int DefaultAllAttemptsMs = 120000;

struct Options
{
    int MaxAttempts = 51;
    int PauseMs = 500;            // after each failure, the last one included
    int ConnectTimeoutMs = 2000;  // 0: the library's default
    int ReadTimeoutMs = 20000;    // 0: no limit
    int TotalTimeoutMs = 30000;   // the whole exchange of one attempt, however steadily bytes come; 0: no limit
    // All attempts together: no attempt starts past it, and the last one's exchange is cut at it. 0: no limit.
    int AllAttemptsMs = DefaultAllAttemptsMs;
    bool KeepEventsFlowing = true;
    QString FailurePrefix = QStringLiteral("Erro ao consultar: ");
    // Called once the attempts have been given up because the application began to quit ("Tentativas encerradas:
    // o agente está sendo fechado"): the work they were for is left undone. Not called when they ended otherwise,
    // the stop having begun meanwhile or not (an attempt that succeeded, the last one failed by itself).
    std::function<void()> OnClosing;
    // Asked after each failed attempt: a text when no further attempt may come, because part of the work with the
    // answer may already have printed (a label row, a receipt's copy, a document the print service holds unconfirmed)
    // and would print twice. The attempts end there with the line "Tentativas encerradas: " and that text. None, or
    // an empty text: the attempts go on as usual.
    std::function<QString()> NoFurtherAttempt;
};

// Runs `attempt` on a fresh client (time-outs applied) until it returns without an exception or the attempts
// are used up ("Tentativas encerradas: limite de <n> tentativas atingido" is logged as the last one fails), or their
// time is, or an attempt is given up for the stop (EEncerramento, from the transfer or from the work with its answer;
// "Tentativas encerradas: ..." is logged then too). True when an attempt succeeded.
bool RunAttempts(const Options &options, const LogFunction &log, const std::function<void(THttpClient &)> &attempt);

// The link form of the loop: logs "Obtendo resposta link: " and the link, GETs it, logs "Resposta... " and
// the answer as text, then runs `job` on the answer's bytes and its text, all within one attempt.
bool FetchLink(const QString &link, const Options &options, const LogFunction &log,
               const std::function<void(const QByteArray &bytes, const QString &text)> &job);

// Lets the window handle what is pending (timers, input, repaints) while a routine waits on the network. Only
// on the application's main thread; elsewhere there is nothing to handle.
void ProcessPendingMessages();

// Waits Ms milliseconds; on the main thread of an application and with `keepEventsFlowing`, in a local event
// loop, so the window keeps working meanwhile.
void Pause(int Ms, bool keepEventsFlowing);

// The same attempt loop for network calls that belong to no job (the kitchen-order webhooks): nothing runs
// inside it and it runs inside nothing. Each attempt's exchange runs on a thread of its own, with a blocking
// client and nothing else in its reach; its end comes back to the owner's thread as an event, where the log
// lines are written and the work with the answer is handed on; the pause after a failure is a timer. So the
// owner's thread never waits in a local event loop for it. Counts, pauses, time bounds and log lines are those
// of RunAttempts, but for the line after the last attempt: the owner says what that failure means (a poll waits for
// the next one; an acknowledgement writes its own line).
//
// Ownership: the loop owns the exchange's thread and joins it before it goes (abandoning what is on the wire).
class TAttemptsAside : public QObject
{
public:
    // Runs on the exchange's thread: it may touch only the client and what it holds by value.
    using Exchange = std::function<QString(THttpClient &client)>;
    // Tells the loop how the work with an answer ended: an empty text is success, any other text the failure's
    // message (a failed attempt, tried again as a failed exchange is). May be called later, from another event.
    using Outcome = std::function<void(const QString &failure)>;
    using Work = std::function<void(const QString &answer, const Outcome &outcome)>;
    using Finished = std::function<void(bool succeeded)>;

    explicit TAttemptsAside(QObject *parent = nullptr);
    ~TAttemptsAside() override;
    TAttemptsAside(const TAttemptsAside &) = delete;
    TAttemptsAside &operator=(const TAttemptsAside &) = delete;

    // Starts the attempts; `finished` is called once they end (not when Stop ends them). False, and nothing
    // starts, while attempts of this loop are under way.
    bool Start(const Options &options, LogFunction log, Exchange exchange, Work work, Finished finished);
    bool Running() const { return m_running; }
    // How the attempts stood when Stop ended them.
    enum class StopOutcome
    {
        Ended,  // they had already ended, or their exchange ended well within the wait
        Failed, // every attempt had failed by itself: the pause after the last one, or the last one failed within
                // the wait; no further attempt would have come
        Cut,    // cut short: an exchange abandoned, or a further attempt still to come (a pause, a work not over)
    };
    // Ends the attempts without calling `finished`. An exchange on the wire gets up to WaitMs to end by itself;
    // past that it is abandoned, with the lines RunAttempts writes for a closing agent (also written for any
    // other cut; a failure within the wait gets its own line as ever).
    StopOutcome Stop(int WaitMs);

private:
    struct Attempt;
    void StartAttempt();
    void ExchangeEnded(const std::shared_ptr<Attempt> &attempt);
    void AttemptFailed(const QString &message);
    void End(bool succeeded);
    void JoinExchange();

    Options m_options;
    LogFunction m_log;
    Exchange m_exchange;
    Work m_work;
    Finished m_finished;
    bool m_running = false;
    // In the pause after a failed attempt.
    bool m_pausing = false;
    int m_counter = 0;
    // Tells the events of an earlier run (an outcome, a pause's end) from this one's.
    quint64 m_run = 0;
    QElapsedTimer m_clock;
    std::shared_ptr<Attempt> m_attempt;
    std::thread m_thread;
};

} // namespace LinkFetch
