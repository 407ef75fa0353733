#pragma once

#include "platform/PdvException.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <atomic>
#include <memory>

// A failed HTTP request: the host could not be reached, a time-out ran out, TLS failed, the answer could
// not be stored, or the server answered with an error status.
class EHttpClientError : public Exception
{
public:
    using Exception::Exception;
};

// The server answered with an error status (4xx, 5xx). The message names the status line.
class EHttpStatusError : public EHttpClientError
{
public:
    EHttpStatusError(int status, const QString &message) : EHttpClientError(message), m_status(status) {}
    int Status() const noexcept { return m_status; }

private:
    int m_status;
};

// The application began to quit while a transfer ran with KeepEventsFlowing, or the transfer's AbandonFlag was
// set: the transfer was abandoned, not failed, and the caller gives up too instead of holding a closing agent for its
// next attempts.
class EHttpTransferAbandoned : public EEncerramento
{
public:
    using EEncerramento::EEncerramento;
};

// The agent's HTTP client: one blocking request at a time over libcurl (see KeepEventsFlowing). Every network
// routine creates a fresh client per attempt, so nothing (connections, cookies, answers) survives from one
// attempt to the next.
//
// Transport security: an "https" address is fetched over TLS 1.2 or newer and the server's certificate is
// verified against the system's CA store. (The Windows agent offered TLS 1.0 without any verification, which
// current servers refuse and which let anyone on the path feed print jobs.)
class THttpClient
{
public:
    using Field = QPair<QString, QString>;
    using Header = QPair<QByteArray, QByteArray>;

    THttpClient();
    ~THttpClient();
    THttpClient(const THttpClient &) = delete;
    THttpClient &operator=(const THttpClient &) = delete;

    // ---- request settings; the defaults are those every network routine of the agent sends
    QByteArray Accept = "text/html, */*";
    QByteArray UserAgent = "Mozilla/3.0 (compatible; IndyLibrary)";
    // Content-Type and Cache-Control are not sent at all when empty.
    QByteArray ContentType = "application/x-www-form-urlencoded";
    QByteArray CacheControl = "no-cache";
    // More request headers, sent after the ones above (an empty value sends the header empty).
    QList<Header> ExtraHeaders;
    // Milliseconds; 0 leaves the library's default (connect) or sets no limit (read).
    int ConnectTimeout = 0;
    // Longest wait for the next byte of the exchange, once connected.
    int ReadTimeout = 0;
    // Longest time for the whole exchange, connecting and redirects included, however steadily the bytes
    // come: a server that answers a byte at a time cannot hold the caller past it. 0: no limit.
    int TotalTimeout = 0;
    // Redirects followed per request, each only to an http or https address; past it, or to another scheme, the
    // request fails naming the address it was sent to.
    int MaxRedirects = 15;
    // Called on the application's main thread, the transfer runs on a thread of its own while the main thread
    // runs a local event loop until it ends, so timers and the command server keep working however slowly the
    // answer comes. Off by default: the caller must be ready for any event handler to run in between. When the
    // application is told to quit meanwhile, the transfer is abandoned with EHttpTransferAbandoned.
    bool KeepEventsFlowing = false;
    // Set from another thread to give up the transfer under way (EHttpTransferAbandoned) within about 100 ms:
    // how the owner of a transfer running on a thread of its own stops it.
    std::shared_ptr<std::atomic<bool>> AbandonFlag;
    // An answer larger than this fails instead of filling the memory or the disk.
    qint64 MaxResponseSize = 64 * 1024 * 1024;

    // ---- requests; each throws EHttpClientError (EHttpStatusError for an error status) on failure, and
    // EHttpTransferAbandoned (no failure) when abandoned
    QByteArray Get(const QString &url);
    // Stores the answer in a file; the file is replaced only when the whole answer arrived.
    void Get(const QString &url, const QString &fileName);
    // Sends the fields URL-encoded (UTF-8) and joined by "&"; returns the answer decoded as text. A redirect
    // (301, 302, 307, 308) is followed with the same POST and the same fields; a 303 ("see other") with a GET
    // without body or Content-Type, whose answer is returned.
    QString Post(const QString &url, const QList<Field> &fields);

    // ---- the last answer
    int ResponseCode() const { return m_responseCode; }
    // The Content-Type header as sent, and the charset it declares (lower case; empty when none).
    QByteArray ResponseContentType() const { return m_contentType; }
    QByteArray ResponseCharset() const;
    // The address the answer came from, after redirects.
    QString EffectiveUrl() const { return m_effectiveUrl; }

    // The answer's text: in the declared charset; without one, UTF-8 when the bytes are valid UTF-8, else
    // Windows-1252. Bytes that are not valid in a declared UTF-8 are read as Windows-1252 rather than lost.
    static QString DecodeText(const QByteArray &bytes, const QByteArray &charset);
    static QByteArray CharsetOf(const QByteArray &contentType);

    // Trusts one more CA certificate file (PEM) besides the system store, for every client created after
    // the call; an empty name goes back to the system store alone. For test servers with their own CA.
    static void SetExtraCaFile(const QString &fileName);

    // What one request collects while it runs (internal to the client).
    struct Transfer;

private:
    void Perform(const QString &url, Transfer &transfer);

    void *m_curl = nullptr;
    int m_responseCode = 0;
    QByteArray m_contentType;
    QString m_effectiveUrl;
};
