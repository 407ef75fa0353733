#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>

// One request as the command handler sees it.
struct THttpRequestInfo
{
    QString Command;                       // "GET", "POST", ... (empty for a method we do not know)
    QString Document;                      // the path asked for
    QList<QPair<QString, QString>> Params; // query parameters, then form-body parameters, in order
    // Set by the server when it hands the request on: unique among its requests, never 0 (a request made by hand
    // keeps 0). AnswerUnansweredNow names requests by it.
    quint64 Id = 0;

    // The value of a parameter: names match without regard to case, the first of a name wins, and an
    // absent parameter reads as empty text.
    QString Param(const QString &Name) const;
};

// What the handler answers: an empty 200 unless it chooses another status (503: the agent cannot take the
// command now).
struct THttpResponseInfo
{
    int Status = 200;
};

// Decodes form-encoded text (query string or body): pairs split at "&", name and value at the first "=",
// "+" is a blank, then percent-decoding; the bytes are read as UTF-8, or as Windows-1252 when they are not
// valid UTF-8, so no character is lost.
QList<QPair<QString, QString>> DecodeFormParams(const QByteArray &Encoded);

// The agent's HTTP command server: listens on 127.0.0.1 only and hands every request to the handler on the
// thread that owns the server (the main thread in the agent), then answers it with an empty 200, the status
// the handler chose, or 500 when the handler raised.
//
// The connections are read, parsed and answered on a thread of the server's own, so a huge request head or
// body never holds the main thread; only the decoded request reaches it. Requests of one connection are
// handled one after the other in the order they came, pipelined ones included; each is handled before the
// next one's answer is written. "Connection: close" and HTTP/1.0 requests are answered and then closed; a
// client that closes its sending side after its request still gets the answer. Browser preflights (OPTIONS)
// are answered here, with CORS and private-network permission, so a web page on this machine can post.
//
// Refused with a status and a log line, never buffered whole: a body over MaxBodySize (413), a head over
// MaxHeadSize (431), a request of more than MaxFormParams parameters (413), and a request that would take the
// bytes held for requests in flight, over all connections, past MaxBytesInFlight (431 when its head itself
// passes it, 413 for its body, however the bytes were split between reads). Each connection's first 64 KB do
// not count against that bound, so the shop's ordinary commands are never refused because of someone
// else's uploads. A malformed request (an invalid or conflicting Content-Length, or a control character in
// a header, included) gets 400 and is not handled. Memory taken by large requests is given back to the system
// once they are done.
//
// Closing (the agent being stopped): once BeginClosing has been called, every request is answered here with 503
// and ClosingMessage, and so is one already handed on that the handler has not begun; a request the handler is
// running gets its own answer. When the server goes, it stops listening first (newcomers are refused at connect),
// what it was handed is answered the same, a connection it took whose request has not come whole gets up to a
// second (all of them together) to send it and is answered 503 if it does, and its log lines are written; with no
// such connection open it goes at once. So no client is left waiting on an agent that is going, and no request
// the server read goes unanswered.
class THttpCommandServer : public QObject
{
    Q_OBJECT

public:
    // The agent's fixed port. VELNORI_HTTP_PORT overrides it (tests run agents side by side).
    static constexpr quint16 DefaultPort = 8089;
    static constexpr qint64 MaxBodySize = 16 * 1024 * 1024;
    static constexpr qint64 MaxHeadSize = 16 * 1024 * 1024;
    static constexpr qint64 MaxBytesInFlight = 32 * 1024 * 1024;
    // Bytes of each connection that MaxBytesInFlight does not count.
    static constexpr qint64 SmallRequestAllowance = 64 * 1024;
    // Open connections kept at most. A new one beyond them closes the one quiet for longest among those kept alive
    // between two requests (each answered and taken, nothing of the next one come: HTTP lets a server close them
    // there) and those quiet, or sending the same request, for 2 s at least; or else it waits for a place.
    static constexpr int MaxConnections = 64;
    // Parameters of one request, query and form body together; a request with more is refused (413).
    static constexpr int MaxFormParams = 10000;
    // The log lines of refused requests.
    static const QString BodyTooLargeMessage;
    static const QString HeaderTooLargeMessage;
    static const QString BusyMessage;
    static const QString TooManyParamsMessage;
    // Followed by what was wrong, between parentheses.
    static const QString BadRequestMessage;
    static const QString ClosingMessage;

    using THandler = std::function<void(const THttpRequestInfo &)>;
    using TResponseHandler = std::function<void(const THttpRequestInfo &, THttpResponseInfo &)>;
    using TLog = std::function<void(const QString &)>;

    THttpCommandServer(THandler Handler, TLog Log, QObject *parent = nullptr);
    THttpCommandServer(TResponseHandler Handler, TLog Log, QObject *parent = nullptr);
    ~THttpCommandServer() override;

    // Binds 127.0.0.1 on the port (0: any free port). False when it cannot; ErrorString tells why, in Portuguese.
    bool Listen(quint16 Port);
    quint16 Port() const { return m_port; }
    // The address listened on (null before a successful Listen).
    QHostAddress Address() const { return m_address; }
    QString ErrorString() const { return m_error; }

    // DefaultPort, or the port in VELNORI_HTTP_PORT when that holds a valid port number.
    static quint16 ConfiguredPort();

    // A connection that sends nothing for this long (keep-alive left open, or half a request) is closed, so
    // idle or broken clients cannot pile up open connections; half a request is first answered 408 and logged
    // (400 when the client closes its sending side instead).
    void SetIdleTimeout(int Ms);
    int IdleTimeout() const;

    // Bytes of requests the server holds at this moment, counted as MaxBytesInFlight counts them.
    qint64 BytesInFlight() const;

    // Writes a log line; a failing log never takes the server down.
    void WriteLog(const QString &Line) const;

    // Where the server's own log lines (refusals, ClosingMessage) are written. Off (the default): posted to the
    // owner's thread, and written when it runs its events, or when the server goes. On: written by the server's
    // thread as they happen, even while the owner's thread is held, each once the answers it goes with are sent (a
    // slow log never delays an answer); the log must then be safe to call from any thread. May be changed at any
    // time.
    void SetLogFromServerThread(bool On);

    // From now on requests are refused as the server is closing (see above). The log given must then outlive
    // the server: its last lines are written when it goes. May be called from any thread while the server lives.
    void BeginClosing();

    // From any thread, the process about to end by force while its requests' handler is held: every request handed
    // on and not answered yet is answered Status(its Id) at once, and its connection closed; the server is closing
    // from now on. Status is called on the calling thread, before the server's thread is asked to write, and never
    // with a lock of the server's held. Returns once those answers are with the system, or after Ms; false when
    // they were not, or when the server is not listening.
    bool AnswerUnansweredNow(const std::function<int(quint64 Id)> &Status, int Ms);

    class TIo;

private:
    // Turn: who takes the request, the handler (here) or the server closing; whoever comes second leaves it.
    void RunHandler(quint64 Connection, THttpRequestInfo &Info, std::atomic<int> &Turn);

    TResponseHandler m_handler;
    TLog m_log;
    std::shared_ptr<TIo> m_io;
    quint16 m_port = 0;
    QHostAddress m_address;
    QString m_error;
};
