#pragma once

#include "platform/HttpClient.h"

#include <QByteArray>
#include <QString>

#include <functional>

// The attempt loop of every network routine of the agent: a fresh HTTP client per attempt, pending window
// messages processed at the start of each attempt and after each failure, a pause after a failure and a
// bounded number of attempts. The work done with the answer (printing included) belongs to the attempt,
// so a failure of that work fetches again. Failures are logged and never reach the caller; only a failed
// log write of a failure escapes.
namespace LinkFetch {

using LogFunction = std::function<void(const QString &)>;

struct Options
{
    int MaxAttempts = 51;
    int PauseMs = 500;            // after each failure, the last one included
    int ConnectTimeoutMs = 2000;  // 0: the library's default
    int ReadTimeoutMs = 20000;    // 0: no limit
    int TotalTimeoutMs = 30000;   // the whole exchange of one attempt, however steadily bytes come; 0: no limit
    QString FailurePrefix = QStringLiteral("Erro ao consultar: ");
};

// Runs `attempt` on a fresh client (time-outs applied) until it returns without an exception or the attempts
// are used up. True when an attempt succeeded.
bool RunAttempts(const Options &options, const LogFunction &log, const std::function<void(THttpClient &)> &attempt);

// The link form of the loop: logs "Obtendo resposta link: " and the link, GETs it, logs "Resposta... " and
// the answer as text, then runs `job` on the answer's bytes and its text, all within one attempt.
bool FetchLink(const QString &link, const Options &options, const LogFunction &log,
               const std::function<void(const QByteArray &bytes, const QString &text)> &job);

// Lets the window handle what is pending (timers, input, repaints) while a routine waits on the network.
void ProcessPendingMessages();

} // namespace LinkFetch
