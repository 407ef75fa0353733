#include "platform/LinkFetch.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLocale>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <memory>

namespace LinkFetch {

void ProcessPendingMessages()
{
    if (QCoreApplication::instance())
        QCoreApplication::processEvents();
}

void Pause(int Ms, bool keepEventsFlowing)
{
    if (Ms <= 0)
        return;
    QCoreApplication *app = QCoreApplication::instance();
    if (!keepEventsFlowing || !app || QThread::currentThread() != app->thread()) {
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
            client->ConnectTimeout = options.ConnectTimeoutMs;
            client->ReadTimeout = options.ReadTimeoutMs;
            client->TotalTimeout = options.TotalTimeoutMs;
            client->KeepEventsFlowing = options.KeepEventsFlowing;
            if (options.AllAttemptsMs > 0) {
                const int left = int(std::max<qint64>(1, remainingMs()));
                if (client->TotalTimeout <= 0 || client->TotalTimeout > left)
                    client->TotalTimeout = left;
            }
            attempt(*client);
            return true;
        } catch (const EHttpTransferAbandoned &e) {
            // The agent is closing: no further attempt, and no pause.
            log(options.FailurePrefix + e.Message());
            log(QStringLiteral("Tentativas encerradas: o agente está sendo fechado"));
            return false;
        } catch (const Exception &e) {
            message = e.Message();
        } catch (const std::exception &e) {
            message = QString::fromUtf8(e.what());
        } catch (...) {
            message = QStringLiteral("Erro desconhecido");
        }
        log(options.FailurePrefix + message);
        ProcessPendingMessages();
        if (options.AllAttemptsMs > 0 && counter < maxAttempts && remainingMs() <= options.PauseMs) {
            const int ms = options.AllAttemptsMs;
            const QString attempts = counter == 1 ? QStringLiteral("1 tentativa sem sucesso")
                                                  : QStringLiteral("%1 tentativas sem sucesso").arg(counter);
            log(QStringLiteral("Tentativas encerradas: limite de %1 s do trabalho atingido após %2")
                    .arg(QLocale().toString(ms / 1000.0, 'f', ms % 1000 ? 1 : 0), attempts));
            return false;
        }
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

} // namespace LinkFetch
