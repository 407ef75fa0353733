#include "platform/LinkFetch.h"

#include "platform/SinalEncerramento.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLocale>
#include <QThread>
#include <QTimer>

#include <QPointer>

#include <algorithm>
#include <atomic>
#include <memory>

namespace LinkFetch {

namespace {

bool OnMainThread()
{
    const QCoreApplication *app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

// One attempt's client settings; with a bound on all attempts, the last one's exchange is cut at it.
void ApplyOptions(THttpClient &client, const Options &options, qint64 remainingMs)
{
    client.ConnectTimeout = options.ConnectTimeoutMs;
    client.ReadTimeout = options.ReadTimeoutMs;
    client.TotalTimeout = options.TotalTimeoutMs;
    if (options.AllAttemptsMs > 0) {
        const int left = int(std::max<qint64>(1, remainingMs));
        if (client.TotalTimeout <= 0 || client.TotalTimeout > left)
            client.TotalTimeout = left;
    }
}

// After a failed attempt: no time is left for the pause and another attempt.
bool OutOfTime(const Options &options, int counter, qint64 remainingMs)
{
    return options.AllAttemptsMs > 0 && counter < std::max(1, options.MaxAttempts) && remainingMs <= options.PauseMs;
}

QString OutOfTimeLine(const Options &options, int counter)
{
    const int ms = options.AllAttemptsMs;
    const QString attempts = counter == 1 ? QStringLiteral("1 tentativa sem sucesso")
                                          : QStringLiteral("%1 tentativas sem sucesso").arg(counter);
    return QStringLiteral("Tentativas encerradas: limite de %1 s do trabalho atingido após %2")
        .arg(QLocale().toString(ms / 1000.0, 'f', ms % 1000 ? 1 : 0), attempts);
}

// After the last attempt failed: the work they were for is given up, and nothing more comes of it.
QString LastAttemptLine(int counter)
{
    return counter == 1 ? QStringLiteral("Tentativas encerradas: limite de 1 tentativa atingido")
                        : QStringLiteral("Tentativas encerradas: limite de %1 tentativas atingido").arg(counter);
}

const QString ClosingLine = QStringLiteral("Tentativas encerradas: o agente está sendo fechado");

// The line that ends the attempts after a failed one whose work may already have printed; empty when they go on.
QString NoFurtherAttemptLine(const Options &options)
{
    const QString why = options.NoFurtherAttempt ? options.NoFurtherAttempt() : QString();
    return why.isEmpty() ? QString() : QStringLiteral("Tentativas encerradas: ") + why;
}

QString MessageOf(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const Exception &e) {
        return e.Message();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Erro desconhecido");
    }
}

} // namespace

void ProcessPendingMessages()
{
    if (OnMainThread())
        QCoreApplication::processEvents();
}

void Pause(int Ms, bool keepEventsFlowing)
{
    if (Ms <= 0)
        return;
    if (!keepEventsFlowing || !OnMainThread()) {
        QThread::msleep(static_cast<unsigned long>(Ms));
        return;
    }
    QEventLoop loop;
    QTimer::singleShot(Ms, &loop, &QEventLoop::quit);
    loop.exec();
}

bool RunAttempts(const Options &options, const LogFunction &log, const std::function<void(THttpClient &)> &attempt)
{
    const int maxAttempts = std::max(1, options.MaxAttempts);
    QElapsedTimer clock;
    clock.start();
    const auto remainingMs = [&] { return qint64(options.AllAttemptsMs) - clock.elapsed(); };
    for (int counter = 1;; ++counter) {
        QString message;
        try {
            auto client = std::make_unique<THttpClient>();
            ProcessPendingMessages();
            ApplyOptions(*client, options, remainingMs());
            client->KeepEventsFlowing = options.KeepEventsFlowing;
            attempt(*client);
            return true;
        } catch (const EEncerramento &e) {
            // The agent is closing (the transfer, or the work with the answer, was given up): no further attempt,
            // and no pause.
            log(options.FailurePrefix + e.Message());
            log(ClosingLine);
            if (options.OnClosing)
                options.OnClosing();
            return false;
        } catch (...) {
            message = MessageOf(std::current_exception());
        }
        log(options.FailurePrefix + message);
        if (const QString line = NoFurtherAttemptLine(options); !line.isEmpty()) {
            log(line);
            return false;
        }
        ProcessPendingMessages();
        if (OutOfTime(options, counter, remainingMs())) {
            log(OutOfTimeLine(options, counter));
            return false;
        }
        // The application began to quit: no further attempt comes (one that failed at once would otherwise follow
        // another without a pause, each with its line), and the work is left undone unless this was the last one.
        if (EncerramentoIniciado() && counter < maxAttempts) {
            log(ClosingLine);
            if (options.OnClosing)
                options.OnClosing();
            return false;
        }
        // Said as the last one fails, so the log does not just end at its failure.
        if (counter >= maxAttempts)
            log(LastAttemptLine(counter));
        Pause(options.PauseMs, options.KeepEventsFlowing);
        if (counter >= maxAttempts)
            return false;
    }
}

bool FetchLink(const QString &link, const Options &options, const LogFunction &log,
               const std::function<void(const QByteArray &bytes, const QString &text)> &job)
{
    return RunAttempts(options, log, [&](THttpClient &client) {
        log(QStringLiteral("Obtendo resposta link: ") + link);
        const QByteArray bytes = client.Get(link);
        const QString text = THttpClient::DecodeText(bytes, client.ResponseCharset());
        log(QStringLiteral("Resposta... "));
        log(text);
        job(bytes, text);
    });
}

// ---------------------------------------------------------------- attempts aside

struct TAttemptsAside::Attempt
{
    std::shared_ptr<std::atomic<bool>> abandon = std::make_shared<std::atomic<bool>>(false);
    std::atomic<bool> done{false};
    // Written by the exchange's thread before `done` is set, read by the owner after that.
    QString answer;
    QString failure;
    bool failed = false;
    bool abandoned = false;
};

TAttemptsAside::TAttemptsAside(QObject *parent) : QObject(parent) {}

TAttemptsAside::~TAttemptsAside()
{
    // Nothing is logged here: whoever logs may already be gone.
    if (m_attempt)
        m_attempt->abandon->store(true);
    JoinExchange();
}

void TAttemptsAside::JoinExchange()
{
    if (m_thread.joinable())
        m_thread.join();
}

bool TAttemptsAside::Start(const Options &options, LogFunction log, Exchange exchange, Work work, Finished finished)
{
    if (m_running)
        return false;
    m_options = options;
    m_log = std::move(log);
    m_exchange = std::move(exchange);
    m_work = std::move(work);
    m_finished = std::move(finished);
    m_running = true;
    m_pausing = false;
    ++m_run;
    m_counter = 0;
    m_clock.start();
    StartAttempt();
    return true;
}

void TAttemptsAside::StartAttempt()
{
    ++m_counter;
    JoinExchange();
    auto attempt = std::make_shared<Attempt>();
    m_attempt = attempt;
    const Options options = m_options;
    const qint64 remaining = qint64(options.AllAttemptsMs) - m_clock.elapsed();
    const Exchange exchange = m_exchange;
    m_thread = std::thread([this, attempt, options, remaining, exchange] {
        try {
            THttpClient client;
            ApplyOptions(client, options, remaining);
            client.AbandonFlag = attempt->abandon;
            attempt->answer = exchange(client);
        } catch (const EEncerramento &e) {
            attempt->failed = attempt->abandoned = true;
            attempt->failure = e.Message();
        } catch (...) {
            attempt->failed = true;
            attempt->failure = MessageOf(std::current_exception());
        }
        attempt->done = true;
        // Dropped with this object when it goes first (it joins this thread before).
        QMetaObject::invokeMethod(this, [this, attempt] { ExchangeEnded(attempt); }, Qt::QueuedConnection);
    });
}

void TAttemptsAside::ExchangeEnded(const std::shared_ptr<Attempt> &attempt)
{
    // Stop has dealt with it already.
    if (attempt != m_attempt)
        return;
    JoinExchange();
    m_attempt.reset();
    if (attempt->abandoned) {
        m_log(m_options.FailurePrefix + attempt->failure);
        m_log(ClosingLine);
        End(false);
        return;
    }
    if (attempt->failed) {
        AttemptFailed(attempt->failure);
        return;
    }
    const quint64 run = m_run;
    auto told = std::make_shared<bool>(false);
    const QPointer<TAttemptsAside> self(this);
    m_work(attempt->answer, [self, run, told](const QString &failure) {
        if (*told || !self || self->m_run != run || !self->m_running)
            return;
        *told = true;
        if (failure.isEmpty())
            self->End(true);
        else
            self->AttemptFailed(failure);
    });
}

void TAttemptsAside::AttemptFailed(const QString &message)
{
    m_log(m_options.FailurePrefix + message);
    if (const QString line = NoFurtherAttemptLine(m_options); !line.isEmpty()) {
        m_log(line);
        End(false);
        return;
    }
    if (OutOfTime(m_options, m_counter, qint64(m_options.AllAttemptsMs) - m_clock.elapsed())) {
        m_log(OutOfTimeLine(m_options, m_counter));
        End(false);
        return;
    }
    const quint64 run = m_run;
    m_pausing = true;
    QTimer::singleShot(std::max(0, m_options.PauseMs), this, [this, run] {
        if (m_run != run || !m_running)
            return;
        m_pausing = false;
        if (m_counter >= std::max(1, m_options.MaxAttempts))
            End(false);
        else
            StartAttempt();
    });
}

void TAttemptsAside::End(bool succeeded)
{
    m_running = false;
    ++m_run;
    const Finished finished = m_finished;
    if (finished)
        finished(succeeded);
}

TAttemptsAside::StopOutcome TAttemptsAside::Stop(int WaitMs)
{
    if (!m_running)
        return StopOutcome::Ended;
    // Without an exchange on the wire, a pause after a failure (or a work) is under way; after the last
    // attempt's failure nothing more was to come.
    const bool lastAttempt = m_counter >= std::max(1, m_options.MaxAttempts);
    StopOutcome outcome = !m_attempt && m_pausing && lastAttempt ? StopOutcome::Failed : StopOutcome::Cut;
    if (const std::shared_ptr<Attempt> attempt = m_attempt) {
        QElapsedTimer waited;
        waited.start();
        while (!attempt->done && waited.elapsed() < WaitMs)
            QThread::msleep(10);
        if (!attempt->done)
            attempt->abandon->store(true);
        JoinExchange();
        m_attempt.reset();
        if (attempt->failed)
            m_log(m_options.FailurePrefix + attempt->failure);
        if (!attempt->failed)
            outcome = StopOutcome::Ended;
        else if (!attempt->abandoned && lastAttempt)
            outcome = StopOutcome::Failed;
    }
    m_running = false;
    m_pausing = false;
    ++m_run;
    if (outcome == StopOutcome::Cut)
        m_log(ClosingLine);
    return outcome;
}

} // namespace LinkFetch
