/*
 * A test HTTP server runs on its own thread. The constructor starts LocalHttpServerThread, which
 * builds a LocalHttpServerWorker, listens on a kernel-chosen loopback port and hands back the port
 * or an error through a promise; the constructor blocks on it. For each connection, the worker
 * buffers bytes until the headers and the Content-Length body are in. It then parses them into an
 * HttpRequestRecord and asks ReplyFor, on the server thread, for the answer. That answer is sent
 * whole, after a delay, or a byte at a time, and the connection is closed. Routes, served counts,
 * the handler and recorded requests are shared with the test's thread under m_mutex.
 */
#include "LocalHttpServer.h"

#include <QDateTime>
#include <QFile>
#include <QPointer>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <future>
#include <memory>
#include <stdexcept>
#include <utility>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

// ---- records and replies

QByteArray HttpRequestRecord::Path() const
{
    // The query starts at the first '?': "/a?b=1" gives "/a"; a target without '?' is returned
    // whole.
    const qsizetype q = Target.indexOf('?');
    return q < 0 ? Target : Target.left(q);
}

QByteArray HttpRequestRecord::Header(const QByteArray &name) const
{
    // Scans in arrival order, so with a repeated header the first value wins.
    for (const auto &h : Headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    return {};
}

bool HttpRequestRecord::HasHeader(const QByteArray &name) const
{
    for (const auto &h : Headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

QList<QPair<QString, QString>> HttpRequestRecord::FormFields() const
{
    QList<QPair<QString, QString>> out;
    if (Body.isEmpty())
        return out;
    // An empty piece, as between "&&", gives an empty name and value.
    for (QByteArray pair : Body.split('&')) {
        // '+' becomes a blank before percent decoding, so an encoded plus survives: "a+b%2Bc"
        // gives "a b+c".
        pair.replace('+', ' ');
        const qsizetype eq = pair.indexOf('=');
        const QByteArray name = eq < 0 ? pair : pair.left(eq);
        // A piece without '=' is a name with an empty value.
        const QByteArray value = eq < 0 ? QByteArray() : pair.mid(eq + 1);
        out.append({QString::fromUtf8(QByteArray::fromPercentEncoding(name)),
                    QString::fromUtf8(QByteArray::fromPercentEncoding(value))});
    }
    return out;
}

HttpReply HttpReply::Text(const QByteArray &body, const QByteArray &contentType)
{
    HttpReply r;
    r.Body = body;
    // An empty content type adds no header at all.
    if (!contentType.isEmpty())
        r.Headers.append(qMakePair(QByteArray("Content-Type"), contentType));
    return r;
}

HttpReply HttpReply::WithStatus(int status, const QByteArray &body)
{
    HttpReply r;
    r.Status = status;
    r.Body = body;
    r.Headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("text/plain; charset=utf-8")));
    return r;
}

HttpReply HttpReply::Redirect(const QByteArray &location, int status)
{
    HttpReply r;
    r.Status = status;
    // No body and no Content-Type; Serialize still adds Content-Length: 0.
    r.Headers.append(qMakePair(QByteArray("Location"), location));
    return r;
}

HttpReply HttpReply::Hanging()
{
    HttpReply r;
    // OnData records such a request but writes nothing; the socket stays open until Shutdown
    // aborts it.
    r.Hang = true;
    return r;
}

namespace {

QByteArray ReasonOf(int status)
{
    switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    // Any status not listed gets the reason "Status".
    default: return "Status";
    }
}

QByteArray Serialize(const HttpReply &r)
{
    QByteArray out = "HTTP/1.1 " + QByteArray::number(r.Status) + ' ' + (r.Reason.isEmpty() ? ReasonOf(r.Status) : r.Reason)
                     + "\r\n";
    for (const auto &h : r.Headers)
        out += h.first + ": " + h.second + "\r\n";
    // Content-Length is always the body's size, and every reply closes its connection.
    out += "Content-Length: " + QByteArray::number(r.Body.size()) + "\r\nConnection: close\r\n\r\n";
    out += r.Body;
    return out;
}

} // namespace

// ---- the server's thread side

class LocalHttpServerWorker : public QTcpServer
{
public:
    LocalHttpServerWorker(LocalHttpServer *owner, const LocalHttpServer::Tls *tls) : m_owner(owner)
    {
        // No Tls means plain TCP; m_tls stays false.
        if (!tls)
            return;
        m_tls = true;
        QFile certFile(tls->CertificateFile), keyFile(tls->KeyFile);
        if (!certFile.open(QIODevice::ReadOnly) || !keyFile.open(QIODevice::ReadOnly))
            throw std::runtime_error("LocalHttpServer: certificate or key file unreadable");
        const QList<QSslCertificate> chain = QSslCertificate::fromData(certFile.readAll(), QSsl::Pem);
        const QByteArray keyPem = keyFile.readAll();
        // The key is tried as EC, then RSA; any other kind stays null and the constructor throws,
        // which run() reports through the promise.
        QSslKey key(keyPem, QSsl::Ec, QSsl::Pem);
        if (key.isNull())
            key = QSslKey(keyPem, QSsl::Rsa, QSsl::Pem);
        if (chain.isEmpty() || key.isNull())
            throw std::runtime_error("LocalHttpServer: certificate or key not PEM");
        m_ssl = QSslConfiguration::defaultConfiguration();
        m_ssl.setLocalCertificateChain(chain);
        m_ssl.setPrivateKey(key);
        // The server asks no certificate of the client.
        m_ssl.setPeerVerifyMode(QSslSocket::VerifyNone);
        m_ssl.setProtocol(QSsl::TlsV1_2OrLater);
    }

    void Shutdown()
    {
        // close() stops accepting. Sockets already freed by deleteLater after a disconnect read as
        // null through QPointer and are skipped.
        close();
        for (const QPointer<QTcpSocket> &s : m_sockets)
            if (s) {
                s->abort();
                delete s.data();
            }
        m_sockets.clear();
    }

protected:
    void incomingConnection(qintptr descriptor) override
    {
        // Parented to the worker, so a socket still alive also goes with the worker.
        QTcpSocket *socket = m_tls ? new QSslSocket(this) : new QTcpSocket(this);
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            return;
        }
        m_sockets.append(socket);
        // One Exchange per connection, kept alive by the readyRead lambda that captures it.
        auto state = std::make_shared<Exchange>();
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, state] { OnData(socket, *state); });
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        if (m_tls) {
            auto *ssl = static_cast<QSslSocket *>(socket);
            ssl->setSslConfiguration(m_ssl);
            // A client that refuses the certificate ends the handshake; that is the client's business.
            QObject::connect(ssl, &QSslSocket::sslErrors, ssl, [] {});
            ssl->startServerEncryption();
        }
    }

private:
    struct Exchange
    {
        QByteArray buffer;
        bool answered = false;
    };

    void OnData(QTcpSocket *socket, Exchange &state)
    {
        // Only one request per connection is answered; anything after it is read and dropped.
        if (state.answered) {
            socket->readAll();
            return;
        }
        QByteArray &buffer = state.buffer;
        buffer += socket->readAll();
        const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
        // Headers incomplete: wait for the next readyRead with the bytes kept in the buffer.
        if (headEnd < 0)
            return;
        HttpRequestRecord req;
        // Split on '\n' only, so lines keep their '\r'; trimming the request line and header
        // values removes it.
        const QList<QByteArray> lines = buffer.left(headEnd).split('\n');
        const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
        req.Method = requestLine.value(0);
        req.Target = requestLine.value(1);
        qsizetype contentLength = 0;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines.at(i);
            const qsizetype colon = line.indexOf(':');
            // Lines without a colon, or starting with one, are not headers.
            if (colon <= 0)
                continue;
            const QByteArray name = line.left(colon);
            const QByteArray value = line.mid(colon + 1).trimmed();
            req.Headers.append({name, value});
            if (name.compare("Content-Length", Qt::CaseInsensitive) == 0)
                contentLength = value.toLongLong();
        }
        // For example, headers ending at 100 with Content-Length 5 need 109 bytes before the
        // request counts as complete.
        if (buffer.size() < headEnd + 4 + contentLength)
            return;
        req.Body = buffer.mid(headEnd + 4, contentLength);
        req.ArrivedMs = QDateTime::currentMSecsSinceEpoch();
        buffer.clear();
        state.answered = true;

        // Runs on the server thread; ReplyFor takes the owner's mutex, and a handler runs here
        // too.
        const HttpReply reply = m_owner->ReplyFor(req);
        if (reply.Hang)
            return;
        const QByteArray bytes = Serialize(reply);
        // A delayed send may run after the client closed and the socket was deleted; the guard
        // turns it into nothing.
        QPointer<QTcpSocket> guard(socket);
        const int trickle = reply.TrickleMs;
        // headSize covers the status line, headers and blank line.
        const qsizetype headSize = bytes.size() - reply.Body.size();
        auto send = [guard, bytes, trickle, headSize] {
            if (!guard)
                return;
            // With no trickle, or an empty body, everything goes in one write.
            if (trickle <= 0 || headSize == bytes.size()) {
                guard->write(bytes);
                guard->disconnectFromHost();
                return;
            }
            guard->write(bytes.left(headSize));
            // The timer is a child of the socket, so it dies with it. A 3-byte body at 50 ms sends
            // its bytes at about 50, 100 and 150 ms, then disconnects.
            auto *timer = new QTimer(guard);
            auto next = std::make_shared<qsizetype>(headSize);
            QObject::connect(timer, &QTimer::timeout, guard, [guard, bytes, next, timer] {
                guard->write(bytes.mid((*next)++, 1));
                if (*next >= bytes.size()) {
                    timer->stop();
                    guard->disconnectFromHost();
                }
            });
            timer->start(trickle);
        };
        // The socket is the timer's context, so a delay still pending when the socket is deleted
        // never fires.
        if (reply.DelayMs > 0)
            QTimer::singleShot(reply.DelayMs, socket, send);
        else
            send();
    }

    LocalHttpServer *m_owner;
    bool m_tls = false;
    QSslConfiguration m_ssl;
    QList<QPointer<QTcpSocket>> m_sockets;
};

// The server's own thread. The server is made, and let go, on it, and what the test's thread learns of it comes
// through a promise: nothing is handed over through Qt's event queue, whose locks ThreadSanitizer cannot see (a call
// queued to the thread would read as a race with the test's thread that made it).
class LocalHttpServerThread : public QThread
{
public:
    LocalHttpServerThread(LocalHttpServer *owner, const LocalHttpServer::Tls &tls) : m_owner(owner), m_tls(tls) {}

    // Once listening: the port, or why not (then the thread has ended).
    std::future<std::pair<quint16, QString>> Ready() { return m_ready.get_future(); }

protected:
    void run() override
    {
        std::unique_ptr<LocalHttpServerWorker> worker;
        try {
            // An empty certificate path means plain HTTP.
            worker = std::make_unique<LocalHttpServerWorker>(m_owner, m_tls.CertificateFile.isEmpty() ? nullptr : &m_tls);
        } catch (const std::exception &e) {
            // Errors reach the test's thread as a value through the promise; no exception crosses
            // threads.
            m_ready.set_value({0, QString::fromUtf8(e.what())});
            return;
        }
        // Port 0 lets the kernel choose a free port.
        if (!worker->listen(QHostAddress::LocalHost, 0)) {
            m_ready.set_value({0, worker->errorString()});
            return;
        }
        m_ready.set_value({worker->serverPort(), QString()});
        // Until quit(), also when that came before this.
        exec();
        // Closes sockets on the thread that owns them; the worker itself is destroyed as run()
        // returns.
        worker->Shutdown();
    }

private:
    LocalHttpServer *m_owner;
    const LocalHttpServer::Tls m_tls;
    std::promise<std::pair<quint16, QString>> m_ready;
};

// ---- the test's side

LocalHttpServer::LocalHttpServer() : LocalHttpServer(Tls{}) {}

LocalHttpServer::LocalHttpServer(const Tls &tls)
{
    m_tls = !tls.CertificateFile.isEmpty();
    auto *thread = new LocalHttpServerThread(this, tls);
    std::future<std::pair<quint16, QString>> ready = thread->Ready();
    m_thread = thread;
    m_thread->start();
    // Blocks until the thread reports listening or failure.
    const auto [port, error] = ready.get();
    m_port = port;
    if (!error.isEmpty()) {
        // A constructor that throws runs no destructor, so the thread is joined here.
        Stop();
        throw std::runtime_error(("LocalHttpServer: " + error).toStdString());
    }
}

LocalHttpServer::~LocalHttpServer()
{
    Stop();
}

void LocalHttpServer::Stop()
{
    // Makes Stop idempotent: after the first call m_thread is null.
    if (!m_thread)
        return;
    m_thread->quit();
    m_thread->wait();
    delete m_thread;
    m_thread = nullptr;
}

QString LocalHttpServer::Url(const QString &path) const
{
    // A path without a leading slash gets one: "a" gives ".../a".
    return QStringLiteral("%1://127.0.0.1:%2%3")
        .arg(m_tls ? QStringLiteral("https") : QStringLiteral("http"))
        .arg(m_port)
        .arg(path.startsWith(QLatin1Char('/')) ? path : QLatin1Char('/') + path);
}

void LocalHttpServer::Route(const QByteArray &path, const HttpReply &reply)
{
    RouteSequence(path, {reply});
}

void LocalHttpServer::RouteSequence(const QByteArray &path, const QList<HttpReply> &replies)
{
    std::lock_guard lock(m_mutex);
    // Replacing a route starts its sequence over.
    m_routes[path] = replies;
    m_served[path] = 0;
}

void LocalHttpServer::SetHandler(std::function<HttpReply(const HttpRequestRecord &)> handler)
{
    std::lock_guard lock(m_mutex);
    m_handler = std::move(handler);
}

HttpReply LocalHttpServer::ReplyFor(const HttpRequestRecord &request)
{
    std::function<HttpReply(const HttpRequestRecord &)> handler;
    // The answer for a path with no route or an empty reply list.
    HttpReply reply = HttpReply::WithStatus(404, "Not Found");
    {
        std::lock_guard lock(m_mutex);
        m_requests.append(request);
        handler = m_handler;
        if (!handler) {
            // Routes match on Path(), so the query is ignored.
            const auto it = m_routes.find(request.Path());
            if (it != m_routes.end() && !it->second.isEmpty()) {
                int &served = m_served[request.Path()];
                // The index stops at the last reply: with three replies, the fourth and later
                // requests get the third.
                reply = it->second.at(std::min<qsizetype>(served, it->second.size() - 1));
                ++served;
            }
        }
    }
    m_arrived.notify_all();
    // The handler is copied out and called after the lock is released, so it may call members that
    // take the non-recursive m_mutex.
    return handler ? handler(request) : reply;
}

QList<HttpRequestRecord> LocalHttpServer::Requests() const
{
    std::lock_guard lock(m_mutex);
    return m_requests;
}

int LocalHttpServer::RequestCount(const QByteArray &path) const
{
    std::lock_guard lock(m_mutex);
    int n = 0;
    for (const auto &r : m_requests)
        if (path.isEmpty() || r.Path() == path)
            ++n;
    return n;
}

bool LocalHttpServer::WaitForRequests(int count, int timeoutMs) const
{
    std::unique_lock lock(m_mutex);
    // Counts all requests recorded so far, including those before the wait began; ClearRequests
    // resets that count.
    return m_arrived.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return m_requests.size() >= count; });
}

void LocalHttpServer::ClearRequests()
{
    std::lock_guard lock(m_mutex);
    // Served counts are kept, so route sequences continue where they were.
    m_requests.clear();
}

quint16 LocalHttpServer::UnusedPort()
{
    // The port stays bound, without listening, until the test program ends: a connection to it is refused,
    // and no other test program running alongside can take it and answer in its place.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The descriptor is deliberately never closed on success, which keeps the port reserved.
    if (fd < 0)
        throw std::runtime_error("LocalHttpServer: no socket for a free port");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t size = sizeof address;
    // Binding to port 0 picks a free port; getsockname reads which one.
    if (::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0
        || ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &size) != 0) {
        ::close(fd);
        throw std::runtime_error("LocalHttpServer: no free port");
    }
    // The port comes back in host byte order.
    return ntohs(address.sin_port);
}
