#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

class QThread;
class LocalHttpServerWorker;

// A real HTTP (or HTTPS) server on 127.0.0.1 for tests, on an ephemeral port, running on its own thread so
// that the code under test may block the main thread. It answers scripted replies per path, records every
// request (headers in arrival order, body), and can delay or never answer. Each connection carries one
// exchange ("Connection: close").
//
//   LocalHttpServer server;
//   server.Route("/etiqueta", HttpReply::Text("[{\"a\":\"1\"}]", "application/json"));
//   fetch(server.Url("/etiqueta"));
//   EXPECT_EQ(server.Requests().at(0).Header("user-agent"), "...");

struct HttpRequestRecord
{
    QByteArray Method;
    QByteArray Target;                               // as sent: path and query
    QList<QPair<QByteArray, QByteArray>> Headers;   // names as sent, values trimmed
    QByteArray Body;
    qint64 ArrivedMs = 0;                            // when its last byte came in, ms since the epoch

    QByteArray Path() const;                          // Target without the query
    // First header of that name, compared without letter case; empty when absent.
    QByteArray Header(const QByteArray &name) const;
    bool HasHeader(const QByteArray &name) const;
    // The form fields of an application/x-www-form-urlencoded body, decoded ("+" is a blank), UTF-8.
    QList<QPair<QString, QString>> FormFields() const;
};

struct HttpReply
{
    int Status = 200;
    QByteArray Reason;                               // empty: the usual text of the status
    QList<QPair<QByteArray, QByteArray>> Headers;    // Content-Length and Connection are added
    QByteArray Body;
    int DelayMs = 0;                                 // wait this long before answering
    int TrickleMs = 0;                               // send the body a byte at a time, this long apart
    bool Hang = false;                               // read the request, never answer (until the server stops)

    static HttpReply Text(const QByteArray &body, const QByteArray &contentType = "text/plain; charset=utf-8");
    static HttpReply WithStatus(int status, const QByteArray &body = {});
    static HttpReply Redirect(const QByteArray &location, int status = 302);
    static HttpReply Hanging();
};

class LocalHttpServer
{
public:
    // Certificate chain and key (PEM) that make the server speak HTTPS.
    struct Tls
    {
        QString CertificateFile;
        QString KeyFile;
    };

    LocalHttpServer();
    explicit LocalHttpServer(const Tls &tls);
    ~LocalHttpServer();
    LocalHttpServer(const LocalHttpServer &) = delete;
    LocalHttpServer &operator=(const LocalHttpServer &) = delete;

    quint16 Port() const { return m_port; }
    // "http://127.0.0.1:PORT/path" (https for a TLS server).
    QString Url(const QString &path = QStringLiteral("/")) const;

    // Every request to the path (query ignored) gets this reply. Paths without a route get 404.
    void Route(const QByteArray &path, const HttpReply &reply);
    // Successive requests to the path get these replies in turn; the last one repeats.
    void RouteSequence(const QByteArray &path, const QList<HttpReply> &replies);
    // Decides every reply instead of the routes. Runs on the server's thread.
    void SetHandler(std::function<HttpReply(const HttpRequestRecord &)> handler);

    QList<HttpRequestRecord> Requests() const;
    int RequestCount(const QByteArray &path = {}) const;   // empty path: all requests
    bool WaitForRequests(int count, int timeoutMs = 5000) const;
    void ClearRequests();

    // A port on 127.0.0.1 where nothing listens; it stays reserved (bound, not listening) for the whole program.
    static quint16 UnusedPort();

private:
    friend class LocalHttpServerWorker;
    HttpReply ReplyFor(const HttpRequestRecord &request);
    void Stop();

    bool m_tls = false;
    quint16 m_port = 0;
    QThread *m_thread = nullptr;    // the server lives on it (see LocalHttpServerThread)

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_arrived;
    std::map<QByteArray, QList<HttpReply>> m_routes;
    std::map<QByteArray, int> m_served;
    std::function<HttpReply(const HttpRequestRecord &)> m_handler;
    QList<HttpRequestRecord> m_requests;
};
