#pragma once

#include "platform/HttpClient.h"

#include <QByteArray>
#include <QString>

#include <functional>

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
};

// Runs `attempt` on a fresh client (time-outs applied) until it returns without an exception or the attempts
// are used up, or their time is, or the application begins to quit during a transfer ("Tentativas encerradas:
// ..." is logged then). True when an attempt succeeded.
bool RunAttempts(const Options &options, const LogFunction &log, const std::function<void(THttpClient &)> &attempt);

// The link form of the loop: logs "Obtendo resposta link: " and the link, GETs it, logs "Resposta... " and
// the answer as text, then runs `job` on the answer's bytes and its text, all within one attempt.
bool FetchLink(const QString &link, const Options &options, const LogFunction &log,
               const std::function<void(const QByteArray &bytes, const QString &text)> &job);

// Lets the window handle what is pending (timers, input, repaints) while a routine waits on the network.
void ProcessPendingMessages();

// Waits Ms milliseconds; on the main thread of an application and with `keepEventsFlowing`, in a local event
// loop, so the window keeps working meanwhile.
void Pause(int Ms, bool keepEventsFlowing);

} // namespace LinkFetch
