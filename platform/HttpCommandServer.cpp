#include "platform/HttpCommandServer.h"

#include "platform/CodePage.h"

#include <QElapsedTimer>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <utility>
#include <vector>

const QString THttpCommandServer::BodyTooLargeMessage =
    QStringLiteral("Comando recusado: corpo da requisição maior que 16 MB");
const QString THttpCommandServer::HeaderTooLargeMessage =
    QStringLiteral("Comando recusado: cabeçalho da requisição maior que 16 MB");

namespace {

using THeaders = std::vector<std::pair<QByteArray, QByteArray>>;

// Headers of a request larger than this are not looked into any further by the body guard.
constexpr qint64 MaxHeaderBytes = 64 * 1024;
// A body counted as it arrives also carries chunk framing; the exact size is checked once it is whole.
constexpr qint64 FramingSlack = 64 * 1024;
// A refused connection whose client keeps sending is cut after this.
constexpr int RefusedLingerMs = 10000;
// After the system refused a connection (no descriptor left), accepting starts again after this pause.
constexpr int ResumeAcceptMs = 200;

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

QString DecodeFormComponent(QByteArrayView raw)
{
    QByteArray bytes;
    bytes.reserve(raw.size());
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const char c = raw[i];
        if (c == '+') {
            bytes += ' ';
        } else if (c == '%' && i + 2 < raw.size() && HexValue(raw[i + 1]) >= 0 && HexValue(raw[i + 2]) >= 0) {
            bytes += char(HexValue(raw[i + 1]) * 16 + HexValue(raw[i + 2]));
            i += 2;
        } else {
            bytes += c; // a stray "%" stays as it was sent
        }
    }
    return CodePage::DecodeUtf8OrCp1252(bytes);
}

QByteArray HeaderValue(const QHttpServerRequest &request, const QByteArray &name)
{
    const auto headers = request.headers();
    for (const auto &h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    }
    return {};
}

QString MethodName(QHttpServerRequest::Method method)
{
    switch (method) {
    case QHttpServerRequest::Method::Get: return QStringLiteral("GET");
    case QHttpServerRequest::Method::Put: return QStringLiteral("PUT");
    case QHttpServerRequest::Method::Delete: return QStringLiteral("DELETE");
    case QHttpServerRequest::Method::Post: return QStringLiteral("POST");
    case QHttpServerRequest::Method::Head: return QStringLiteral("HEAD");
    case QHttpServerRequest::Method::Options: return QStringLiteral("OPTIONS");
    case QHttpServerRequest::Method::Patch: return QStringLiteral("PATCH");
    case QHttpServerRequest::Method::Connect: return QStringLiteral("CONNECT");
    case QHttpServerRequest::Method::Trace: return QStringLiteral("TRACE");
    default: return QString();
    }
}

bool IsFormBody(const QByteArray &contentType)
{
    const QByteArray type = contentType.split(';').first().trimmed().toLower();
    return type.isEmpty() || type == "application/x-www-form-urlencoded";
}

// The query string as sent. The server's own URL has been through QUrl, which turns every "%" into "%25" once
// a single stray "%" appears (and bytes that are not UTF-8 into replacement characters), so the raw request
// target is read instead whenever it is known to be this request's: the server builds its query from it,
// and the same building must give the same query.
QByteArray RawQuery(const QHttpServerRequest &request, const QByteArray &target)
{
    const QString parsed = request.url().query(QUrl::FullyEncoded);
    const qsizetype mark = target.indexOf('?');
    if (mark >= 0) {
        QByteArray raw = target.mid(mark + 1);
        raw.truncate(raw.indexOf('#') >= 0 ? raw.indexOf('#') : raw.size());
        QUrl check;
        check.setQuery(QString::fromUtf8(raw));
        if (check.query(QUrl::FullyEncoded) == parsed)
            return raw;
    }
    return parsed.toLatin1();
}

void Answer(QHttpServerResponder &responder, QHttpServerResponder::StatusCode status, const THeaders &extra = {})
{
    responder.writeStatusLine(status);
    responder.writeHeader("Access-Control-Allow-Origin", "*");
    for (const auto &h : extra)
        responder.writeHeader(h.first, h.second);
    responder.writeHeader("Content-Length", "0");
    responder.writeBody(QByteArray());
}

// Watches the bytes of each request on one connection before the HTTP parser buffers them, and refuses a
// body over the limit while it is still arriving, so that no upload can exhaust memory. It hears every
// chunk first: its slot is connected before the server's own.
class TBodyGuard : public QObject
{
public:
    TBodyGuard(QTcpSocket *socket, THttpCommandServer *server) : QObject(socket), m_socket(socket), m_server(server)
    {
        connect(socket, &QIODevice::readyRead, this, [this] { OnReadyRead(); });
        m_idle.setSingleShot(true);
        m_idle.setInterval(server->IdleTimeout());
        connect(&m_idle, &QTimer::timeout, this, [this] { CloseIdle(); });
        m_idle.start();
        m_quiet.start();
    }

    // While the handler runs, the connection is not idle, whatever the clock says.
    void SetHandling(bool handling)
    {
        m_handling = handling;
        m_idle.start();
        m_quiet.start();
    }

    bool Handling() const { return m_handling; }
    // Milliseconds since the connection last did anything.
    qint64 QuietFor() const { return m_quiet.elapsed(); }

    // Closes and frees the connection (idle, broken, or making room for a new one).
    void Drop()
    {
        QTcpSocket *socket = m_socket;
        socket->abort();
        socket->deleteLater();
    }

    // A request was read whole: the next bytes start a new one.
    void Reset()
    {
        m_head.clear();
        m_headerDone = false;
        m_headerLength = 0;
        m_declared = -1;
        m_received = 0;
        m_headOverflow = false;
        m_target.clear();
    }

    // The request target exactly as the client sent it, when the head of the request being handled was seen
    // here; empty otherwise.
    QByteArray RequestTarget() const { return m_target; }

private:
    void OnReadyRead()
    {
        m_idle.start();
        m_quiet.start();
        if (m_refused) {
            m_received += m_socket->readAll().size();
            CloseWhenBodyDrained();
            return;
        }
        const qint64 fresh = m_socket->bytesAvailable();
        if (fresh <= 0)
            return;
        m_received += fresh;
        if (!m_headerDone) {
            const qint64 room = MaxHeaderBytes - m_head.size();
            if (room > 0)
                m_head += m_socket->peek(qMin(fresh, room));
            const qsizetype end = m_head.indexOf("\r\n\r\n");
            if (end >= 0) {
                m_headerDone = true;
                m_headerLength = end + 4;
                const QList<QByteArray> requestLine = m_head.left(m_head.indexOf("\r\n")).split(' ');
                m_target = requestLine.size() >= 2 ? requestLine.at(1) : QByteArray();
                m_declared = HeaderLength(m_head.left(end));
                // A client that waits for leave to send its body (curl does for large ones) gets it at once;
                // the server would otherwise keep it waiting for its own time-out.
                if (m_declared <= THttpCommandServer::MaxBodySize && m_received == m_headerLength
                    && HasHeader(m_head.left(end), "expect", "100-continue"))
                    m_socket->write("HTTP/1.1 100 Continue\r\n\r\n");
            } else if (m_head.size() >= MaxHeaderBytes) {
                // Still no end of the head: whatever comes is counted against the limit as head.
                m_headerDone = true;
                m_headerLength = m_head.size();
                m_headOverflow = true;
            }
        }
        if (m_headerDone
            && (m_declared > THttpCommandServer::MaxBodySize
                || m_received - m_headerLength > THttpCommandServer::MaxBodySize + FramingSlack))
            Refuse();
    }

    static QByteArray Header(const QByteArray &head, const QByteArray &name)
    {
        const QList<QByteArray> lines = head.split('\n');
        for (const QByteArray &line : lines) {
            const qsizetype colon = line.indexOf(':');
            if (colon > 0 && line.left(colon).trimmed().compare(name, Qt::CaseInsensitive) == 0)
                return line.mid(colon + 1).trimmed();
        }
        return {};
    }

    static bool HasHeader(const QByteArray &head, const QByteArray &name, const QByteArray &value)
    {
        return Header(head, name).compare(value, Qt::CaseInsensitive) == 0;
    }

    // The declared body length; -1 when none is declared (or it is no number).
    static qint64 HeaderLength(const QByteArray &head)
    {
        bool ok = false;
        const qint64 value = Header(head, "content-length").toLongLong(&ok);
        return ok && value >= 0 ? value : -1;
    }

    void Refuse()
    {
        m_refused = true;
        // The server's parser hears nothing more of this connection; the bytes already kept for it go.
        QObject::disconnect(m_socket, &QIODevice::readyRead, nullptr, nullptr);
        connect(m_socket, &QIODevice::readyRead, this, [this] { OnReadyRead(); });
        if (m_socket->isTransactionStarted())
            m_socket->commitTransaction();
        m_socket->readAll();
        m_socket->write(m_headOverflow ? "HTTP/1.1 431 Request Header Fields Too Large\r\n" : "HTTP/1.1 413 Payload Too Large\r\n");
        m_socket->write("Access-Control-Allow-Origin: *\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        if (m_server)
            m_server->WriteLog(m_headOverflow ? THttpCommandServer::HeaderTooLargeMessage
                                              : THttpCommandServer::BodyTooLargeMessage);
        QPointer<QTcpSocket> socket = m_socket;
        QTimer::singleShot(RefusedLingerMs, m_socket, [socket] {
            if (socket)
                socket->abort();
        });
        CloseWhenBodyDrained();
    }

    // Reading the rest of a declared body before closing lets the client read the 413 instead of a reset.
    void CloseWhenBodyDrained()
    {
        if (m_declared >= 0 && m_received >= m_headerLength + m_declared
            && m_socket->state() == QAbstractSocket::ConnectedState)
            m_socket->disconnectFromHost();
    }

    void CloseIdle()
    {
        if (m_handling) {
            m_idle.start();
            return;
        }
        // The server forgets a connection whose bytes it could not parse without closing it; closing and
        // freeing it here covers that case as well as a plain idle one.
        Drop();
    }

    QTcpSocket *m_socket;
    QPointer<THttpCommandServer> m_server;
    QTimer m_idle;
    QElapsedTimer m_quiet;
    bool m_handling = false;
    QByteArray m_head;
    QByteArray m_target;
    bool m_headerDone = false;
    qint64 m_headerLength = 0;
    qint64 m_declared = -1;
    qint64 m_received = 0;
    bool m_refused = false;
    bool m_headOverflow = false;
};

class TGuardedTcpServer : public QTcpServer
{
public:
    TGuardedTcpServer(THttpCommandServer *owner) : QTcpServer(owner), m_owner(owner)
    {
        // Out of descriptors the listener stops accepting for good; it must take commands again once some
        // are free.
        connect(this, &QTcpServer::acceptError, this, [this] {
            QTimer::singleShot(ResumeAcceptMs, this, [this] { resumeAccepting(); });
        });
    }

protected:
    void incomingConnection(qintptr descriptor) override
    {
        auto *socket = new QTcpSocket(this);
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            return;
        }
        if (!MakeRoom()) {
            socket->abort();
            delete socket;
            return;
        }
        m_guards.append(new TBodyGuard(socket, m_owner));
        addPendingConnection(socket);
    }

private:
    // Keeps the open connections under the limit: the one quiet for longest goes (a flood of idle or slow
    // clients must not lock out the shop's own page). False when every one is inside the handler.
    bool MakeRoom()
    {
        m_guards.removeAll(nullptr);
        if (m_guards.size() < THttpCommandServer::MaxConnections)
            return true;
        TBodyGuard *quietest = nullptr;
        for (const QPointer<TBodyGuard> &g : std::as_const(m_guards)) {
            if (!g->Handling() && (!quietest || g->QuietFor() > quietest->QuietFor()))
                quietest = g;
        }
        if (!quietest)
            return false;
        m_guards.removeAll(quietest);
        quietest->Drop();
        return true;
    }

    THttpCommandServer *m_owner;
    QList<QPointer<TBodyGuard>> m_guards;
};

} // namespace

QString THttpRequestInfo::Param(const QString &Name) const
{
    for (const auto &p : Params) {
        if (p.first.compare(Name, Qt::CaseInsensitive) == 0)
            return p.second;
    }
    return QString();
}

QList<QPair<QString, QString>> DecodeFormParams(const QByteArray &Encoded)
{
    QList<QPair<QString, QString>> result;
    const QByteArrayView all(Encoded);
    qsizetype start = 0;
    while (start <= all.size()) {
        qsizetype end = all.indexOf('&', start);
        if (end < 0)
            end = all.size();
        const QByteArrayView piece = all.sliced(start, end - start);
        start = end + 1;
        if (piece.isEmpty())
            continue;
        const qsizetype eq = piece.indexOf('=');
        if (eq < 0)
            result.append({DecodeFormComponent(piece), QString()});
        else
            result.append({DecodeFormComponent(piece.first(eq)), DecodeFormComponent(piece.sliced(eq + 1))});
    }
    return result;
}

THttpCommandServer::THttpCommandServer(THandler Handler, TLog Log, QObject *parent)
    : QAbstractHttpServer(parent), m_handler(std::move(Handler)), m_log(std::move(Log))
{
}

THttpCommandServer::~THttpCommandServer() = default;

bool THttpCommandServer::Listen(quint16 Port)
{
    auto *server = new TGuardedTcpServer(this);
    if (!server->listen(QHostAddress::LocalHost, Port)) {
        m_error = server->errorString();
        delete server;
        return false;
    }
    m_port = server->serverPort();
    m_error.clear();
    bind(server);
    return true;
}

quint16 THttpCommandServer::ConfiguredPort()
{
    bool ok = false;
    const uint port = qEnvironmentVariable("VELNORI_HTTP_PORT").toUInt(&ok);
    return ok && port > 0 && port <= 65535 ? quint16(port) : DefaultPort;
}

void THttpCommandServer::WriteLog(const QString &Line) const
{
    if (!m_log)
        return;
    try {
        m_log(Line);
    } catch (...) {
    }
}

bool THttpCommandServer::handleRequest(const QHttpServerRequest &request, QTcpSocket *socket)
{
    QPointer<TBodyGuard> guard;
    for (QObject *child : socket->children()) {
        if (auto *g = dynamic_cast<TBodyGuard *>(child))
            guard = g;
    }
    const QByteArray target = guard ? guard->RequestTarget() : QByteArray();
    if (guard)
        guard->Reset();
    QHttpServerResponder responder = makeResponder(request, socket);

    if (request.method() == QHttpServerRequest::Method::Options) {
        QByteArray allowHeaders = HeaderValue(request, "Access-Control-Request-Headers");
        if (allowHeaders.isEmpty())
            allowHeaders = "Content-Type";
        Answer(responder, QHttpServerResponder::StatusCode::NoContent,
               {{"Access-Control-Allow-Methods", "GET, POST, OPTIONS"},
                {"Access-Control-Allow-Headers", allowHeaders},
                {"Access-Control-Allow-Private-Network", "true"},
                {"Access-Control-Max-Age", "600"}});
        return true;
    }

    if (request.body().size() > MaxBodySize) {
        WriteLog(BodyTooLargeMessage);
        Answer(responder, QHttpServerResponder::StatusCode::PayloadTooLarge);
        return true;
    }

    THttpRequestInfo info;
    info.Command = MethodName(request.method());
    info.Document = request.url().path();
    info.Params = DecodeFormParams(RawQuery(request, target));
    if (!request.body().isEmpty() && IsFormBody(HeaderValue(request, "Content-Type")))
        info.Params += DecodeFormParams(request.body());

    // The handler may let the event loop run (and so serve other requests) before it returns.
    QPointer<QTcpSocket> alive = socket;
    auto status = QHttpServerResponder::StatusCode::Ok;
    if (guard)
        guard->SetHandling(true);
    try {
        if (m_handler)
            m_handler(info);
    } catch (...) {
        status = QHttpServerResponder::StatusCode::InternalServerError;
    }
    if (guard)
        guard->SetHandling(false);
    if (alive && alive->state() == QAbstractSocket::ConnectedState)
        Answer(responder, status);
    return true;
}

void THttpCommandServer::missingHandler(const QHttpServerRequest &request, QTcpSocket *socket)
{
    QHttpServerResponder responder = makeResponder(request, socket);
    Answer(responder, QHttpServerResponder::StatusCode::NotFound);
}
