#include "platform/LinkFetch.h"

#include <QCoreApplication>
#include <QThread>

#include <algorithm>
#include <memory>

namespace LinkFetch {

void ProcessPendingMessages()
{
    if (QCoreApplication::instance())
        QCoreApplication::processEvents();
}

bool RunAttempts(const Options &options, const LogFunction &log, const std::function<void(THttpClient &)> &attempt)
{
    const int maxAttempts = std::max(1, options.MaxAttempts);
    for (int counter = 1;; ++counter) {
        QString message;
        try {
            auto client = std::make_unique<THttpClient>();
            ProcessPendingMessages();
            client->ConnectTimeout = options.ConnectTimeoutMs;
            client->ReadTimeout = options.ReadTimeoutMs;
            client->TotalTimeout = options.TotalTimeoutMs;
            attempt(*client);
            return true;
        } catch (const Exception &e) {
            message = e.Message();
        } catch (const std::exception &e) {
            message = QString::fromUtf8(e.what());
        } catch (...) {
            message = QStringLiteral("Erro desconhecido");
        }
        log(options.FailurePrefix + message);
        ProcessPendingMessages();
        if (options.PauseMs > 0)
            QThread::msleep(static_cast<unsigned long>(options.PauseMs));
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
