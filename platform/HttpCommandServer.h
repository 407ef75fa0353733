#pragma once

#include <QAbstractHttpServer>
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <functional>

// One request as the command handler sees it.
struct THttpRequestInfo
{
    QString Command;                       // "GET", "POST", ... (empty for a method we do not know)
    QString Document;                      // the path asked for
    QList<QPair<QString, QString>> Params; // query parameters, then form-body parameters, in order

    // The value of a parameter: names match without regard to case, the first of a name wins, and an
    // absent parameter reads as empty text.
    QString Param(const QString &Name) const;
};

// Decodes form-encoded text (query string or body): pairs split at "&", name and value at the first "=",
// "+" is a blank, then percent-decoding; the bytes are read as UTF-8, or as Windows-1252 when they are not
// valid UTF-8, so no character is lost.
QList<QPair<QString, QString>> DecodeFormParams(const QByteArray &Encoded);

// The agent's HTTP command server: listens on 127.0.0.1 only, hands every request to the handler on the
// thread that owns the server (the main thread in the agent), then answers it with an empty 200 (500 when the
// handler raised). Browser preflights (OPTIONS) are answered here, with CORS and private-network permission,
// so a web page on this machine can post. A body over MaxBodySize is refused with 413 and a log line, before
// it is buffered whole.
class THttpCommandServer : public QAbstractHttpServer
{
    Q_OBJECT

public:
    // The agent's fixed port. VELNORI_HTTP_PORT overrides it (tests run agents side by side).
    static constexpr quint16 DefaultPort = 8089;
    static constexpr qint64 MaxBodySize = 16 * 1024 * 1024;
    // Open connections kept at most; a new one beyond them closes the one that has been quiet for longest.
    static constexpr int MaxConnections = 64;
    // The log line of a refused body.
    static const QString BodyTooLargeMessage;
    // The log line of a request whose head alone runs over the same limit (answered with 431).
    static const QString HeaderTooLargeMessage;

    using THandler = std::function<void(const THttpRequestInfo &)>;
    using TLog = std::function<void(const QString &)>;

    THttpCommandServer(THandler Handler, TLog Log, QObject *parent = nullptr);
    ~THttpCommandServer() override;

    // Binds 127.0.0.1 on the port (0: any free port). False when it cannot; ErrorString tells why.
    bool Listen(quint16 Port);
    quint16 Port() const { return m_port; }
    QString ErrorString() const { return m_error; }

    // DefaultPort, or the port in VELNORI_HTTP_PORT when that holds a valid port number.
    static quint16 ConfiguredPort();

    // A connection that sends nothing for this long (keep-alive left open, or bytes the parser gave up on)
    // is closed, so idle or broken clients cannot pile up open connections.
    void SetIdleTimeout(int Ms) { m_idleTimeoutMs = Ms; }
    int IdleTimeout() const { return m_idleTimeoutMs; }

    // Writes a log line; a failing log never takes the server down.
    void WriteLog(const QString &Line) const;

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override;
    void missingHandler(const QHttpServerRequest &request, QTcpSocket *socket) override;

private:
    THandler m_handler;
    TLog m_log;
    quint16 m_port = 0;
    int m_idleTimeoutMs = 60000;
    QString m_error;
};
