#include "platform/HttpCommandServer.h"

#include "platform/CodePage.h"
#include "platform/HttpRequestParser.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
#include <QUrl>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include <arpa/inet.h>
#include <malloc.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <linux/sockios.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

const QString THttpCommandServer::BodyTooLargeMessage =
    QStringLiteral("Comando recusado: corpo da requisição maior que 16 MB");
const QString THttpCommandServer::HeaderTooLargeMessage =
    QStringLiteral("Comando recusado: cabeçalho da requisição maior que 16 MB");
const QString THttpCommandServer::BusyMessage =
    QStringLiteral("Comando recusado: requisições em andamento já ocupam 32 MB");
const QString THttpCommandServer::BadRequestMessage = QStringLiteral("Comando recusado: requisição HTTP inválida");
const QString THttpCommandServer::ClosingMessage = QStringLiteral("Comando recusado: o agente está sendo fechado");
const QString THttpCommandServer::TooManyParamsMessage =
    QStringLiteral("Comando recusado: mais de 10.000 parâmetros na requisição");

namespace {

using Clock = std::chrono::steady_clock;

// A refused connection whose client keeps sending is read (and the bytes dropped) for this long, so the
// client reads its answer instead of a reset.
constexpr int RefusedLingerMs = 10000;
// The same after the last answer of a connection that is closed.
constexpr int CloseLingerMs = 2000;
// When the server goes, the time given to connections taken whose request has not come whole (and to answers not
// yet written), all of them together.
constexpr int ClosingGraceMs = 1000;
// After the system refused a connection (no descriptor left), or while every connection kept open is in
// use, accepting starts again after this pause (or as soon as a connection is gone).
constexpr int ResumeAcceptMs = 200;
// A connection must have been quiet, or sending the same request, this long before a newcomer may close it to
// take its place: one just opened is about to send its command, and its bytes may not have been read yet. One
// kept alive between two of its requests may be closed at once (see BetweenRequests).
constexpr int QuietBeforeMakingRoomMs = 2000;
constexpr qint64 MaxUnreadAnswers = 64 * 1024;
// What a request read whole costs besides its bytes, counted so that a flood of tiny requests is bounded too.
constexpr qint64 RequestOverhead = 256;
// Bytes read from one connection before the others get their turn.
constexpr qint64 ReadPerTurn = 256 * 1024;
// Memory is given back to the system once the requests in flight fall under the first figure after they
// had reached the second.
constexpr qint64 TrimBelow = 1024 * 1024;
constexpr qint64 TrimAfter = 4 * 1024 * 1024;
// Who took a request handed on: nobody yet, the handler, or the server closing.
constexpr int TurnFree = 0;
constexpr int TurnHandler = 1;
constexpr int TurnClosing = 2;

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

QString KnownMethod(const QByteArray &method)
{
    static const QByteArrayList known = {"GET", "PUT", "DELETE", "POST", "HEAD", "OPTIONS", "PATCH", "CONNECT", "TRACE"};
    return known.contains(method) ? QString::fromLatin1(method) : QString();
}

bool IsFormBody(const QByteArray &contentType)
{
    const QByteArray type = contentType.split(';').first().trimmed().toLower();
    return type.isEmpty() || type == "application/x-www-form-urlencoded";
}

// The parameters DecodeFormParams finds in the text: its pieces between "&" that are not empty.
qint64 CountFormParams(QByteArrayView encoded)
{
    qint64 count = 0;
    qsizetype start = 0;
    while (start < encoded.size()) {
        qsizetype end = encoded.indexOf('&', start);
        if (end < 0)
            end = encoded.size();
        count += end > start ? 1 : 0;
        start = end + 1;
    }
    return count;
}

// The parameters a request hands to the handler: its query's, then its form body's.
qint64 CountRequestParams(const QByteArray &target, const QByteArray &body, const QByteArray &contentType)
{
    qsizetype mark = target.indexOf('?');
    const qsizetype hash = target.indexOf('#');
    qint64 count = 0;
    if (mark >= 0 && (hash < 0 || mark < hash))
        count += CountFormParams(QByteArrayView(target).sliced(mark + 1, (hash < 0 ? target.size() : hash) - mark - 1));
    if (!body.isEmpty() && IsFormBody(contentType))
        count += CountFormParams(body);
    return count;
}

bool IsTokenChar(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')
        || std::strchr("!#$%&'*+-.^_`|~", c) != nullptr;
}

bool IsToken(QByteArrayView text)
{
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), [](char c) { return c != '\0' && IsTokenChar(c); });
}

QByteArray StatusLine(int status)
{
    switch (status) {
    case 200: return "HTTP/1.1 200 OK\r\n";
    case 204: return "HTTP/1.1 204 No Content\r\n";
    case 400: return "HTTP/1.1 400 Bad Request\r\n";
    case 408: return "HTTP/1.1 408 Request Timeout\r\n";
    case 413: return "HTTP/1.1 413 Payload Too Large\r\n";
    case 431: return "HTTP/1.1 431 Request Header Fields Too Large\r\n";
    case 501: return "HTTP/1.1 501 Not Implemented\r\n";
    case 503: return "HTTP/1.1 503 Service Unavailable\r\n";
    case 505: return "HTTP/1.1 505 HTTP Version Not Supported\r\n";
    default: return "HTTP/1.1 500 Internal Server Error\r\n";
    }
}

QByteArray Answer(int status, bool close, const QByteArray &extra = {})
{
    return StatusLine(status) + "Access-Control-Allow-Origin: *\r\n" + extra + "Content-Length: 0\r\n"
        + (close ? "Connection: close\r\n" : "") + "\r\n";
}

// Reads a request head (request line and header lines, without the blank line). 0 when it is sound,
// otherwise the status to answer, with the reason.
int ParseHead(QByteArrayView head, THttpRequest &r, QString &reason)
{
    while (head.endsWith('\n') || head.endsWith('\r'))
        head.chop(1);
    qsizetype lineStart = 0;
    bool first = true;
    bool http10 = false;
    bool closeAsked = false;
    QByteArrayList codings;
    while (lineStart < head.size()) {
        qsizetype end = head.indexOf('\n', lineStart);
        if (end < 0)
            end = head.size();
        QByteArrayView line = head.sliced(lineStart, end - lineStart);
        lineStart = end + 1;
        if (line.endsWith('\r'))
            line.chop(1);
        if (first) {
            first = false;
            const qsizetype sp1 = line.indexOf(' ');
            const qsizetype sp2 = sp1 < 0 ? -1 : line.indexOf(' ', sp1 + 1);
            if (sp1 <= 0 || sp2 <= sp1 + 1 || line.indexOf(' ', sp2 + 1) >= 0) {
                reason = QStringLiteral("linha de requisição");
                return 400;
            }
            const QByteArrayView method = line.first(sp1);
            const QByteArrayView target = line.sliced(sp1 + 1, sp2 - sp1 - 1);
            const QByteArrayView version = line.sliced(sp2 + 1);
            if (!IsToken(method) || std::any_of(target.begin(), target.end(), [](char c) { return uchar(c) < 0x21 || c == 0x7f; })) {
                reason = QStringLiteral("linha de requisição");
                return 400;
            }
            if (version == "HTTP/1.0") {
                http10 = true;
            } else if (version != "HTTP/1.1") {
                const bool looksHttp = version.size() == 8 && version.startsWith("HTTP/") && version[6] == '.'
                    && std::isdigit(uchar(version[5])) && std::isdigit(uchar(version[7]));
                reason = QStringLiteral("versão HTTP");
                return looksHttp ? 505 : 400;
            }
            r.method = method.toByteArray();
            r.target = target.toByteArray();
            continue;
        }
        const qsizetype colon = line.indexOf(':');
        if (line.startsWith(' ') || line.startsWith('\t') || colon <= 0 || !IsToken(line.first(colon))) {
            reason = QStringLiteral("cabeçalho malformado");
            return 400;
        }
        // A control character in a value (a bare CR, a NUL) is refused rather than kept: a preflight's asked-for
        // headers are written back in its answer.
        const QByteArrayView rawValue = line.sliced(colon + 1);
        if (std::any_of(rawValue.begin(), rawValue.end(), [](char c) { return (uchar(c) < 0x20 && c != '\t') || c == 0x7f; })) {
            reason = QStringLiteral("cabeçalho malformado");
            return 400;
        }
        const QByteArray name = line.first(colon).toByteArray().toLower();
        const QByteArray value = rawValue.toByteArray().trimmed();
        if (name == "content-length") {
            // A list of the same number, or the same header repeated with it, is one length; anything else
            // leaves the body's end in doubt.
            for (const QByteArray &piece : value.split(',')) {
                const QByteArray digits = piece.trimmed();
                if (digits.isEmpty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
                    reason = QStringLiteral("Content-Length inválido");
                    return 400;
                }
                qint64 length = 0;
                for (char c : digits)
                    length = std::min<qint64>(length * 10 + (c - '0'), qint64(1) << 50);
                if (r.declared >= 0 && r.declared != length) {
                    reason = QStringLiteral("Content-Length em conflito");
                    return 400;
                }
                r.declared = length;
            }
        } else if (name == "transfer-encoding") {
            for (const QByteArray &coding : value.split(','))
                codings.append(coding.trimmed().toLower());
        } else if (name == "connection") {
            for (const QByteArray &option : value.split(','))
                closeAsked = closeAsked || option.trimmed().toLower() == "close";
        } else if (name == "expect") {
            r.expectContinue = value.toLower() == "100-continue";
        } else if (name == "content-type") {
            if (r.contentType.isEmpty())
                r.contentType = value;
        } else if (name == "access-control-request-headers") {
            r.allowHeaders = value;
        }
    }
    if (!codings.isEmpty()) {
        if (r.declared >= 0 || http10) {
            reason = QStringLiteral("Transfer-Encoding com Content-Length ou em HTTP/1.0");
            return 400;
        }
        if (codings.last() != "chunked") {
            reason = QStringLiteral("Transfer-Encoding sem chunked");
            return 400;
        }
        if (codings.size() > 1) {
            reason = QStringLiteral("Transfer-Encoding não suportado");
            return 501;
        }
        r.chunked = true;
    }
    r.keepAlive = !http10 && !closeAsked;
    r.expectContinue = r.expectContinue && !http10;
    return 0;
}

// A connection: its reading (the parser) and its socket's side.
struct TConnection : THttpRequestParser
{
    quint64 id = 0;
    int fd = -1;
    bool dispatched = false;       // one request with the handler
    quint64 requestId = 0;         // of the request handed on
    std::shared_ptr<std::atomic<int>> turn; // of the request handed on
    qint64 dispatchedCharge = 0;
    bool dispatchedKeepAlive = true;
    QByteArray out;
    bool peerDone = false;         // the client sends nothing more
    bool answered = false;         // one of its requests was answered: its client is past its first command
    bool closeWhenDone = false;
    bool lingering = false;
    Clock::time_point lingerUntil;
    Clock::time_point lastActivity = Clock::now();
    // Since when part of a request has been here without the rest (unset while there is none).
    std::optional<Clock::time_point> partialSince;
    qint64 held = 0;

    bool Busy() const { return dispatched || !ready.empty(); }
};

// Why the port could not be opened, in the users' language: the text reaches the shop's screen.
QString ErroDeSocket(int erro)
{
    switch (erro) {
    case EADDRINUSE: return QStringLiteral("a porta já está em uso por outro programa (ou por outra cópia do agente)");
    case EACCES: return QStringLiteral("sem permissão para usar a porta");
    case EMFILE:
    case ENFILE:
    case ENOBUFS:
    case ENOMEM: return QStringLiteral("o sistema não tem recursos para abrir a porta");
    default: return QStringLiteral("erro do sistema (%1)").arg(QString::fromLocal8Bit(std::strerror(erro)));
    }
}

} // namespace

void THttpRequestParser::Append(const char *data, qsizetype size)
{
    if (!discard)
        in.append(data, size);
}

void THttpRequestParser::Advance()
{
    while (!discard) {
        // Blank lines before a request line are skipped, as clients that end a body with one expect.
        while (phase == Head && !started && pos < in.size() && (in[pos] == '\r' || in[pos] == '\n'))
            ++pos;
        // Checked at every step, counting the part being read (see Unread), so no more than what was just read
        // goes past the bound, and a head is refused as a head only when it is itself what passes it.
        if (overBound && overBound()) {
            Refuse(started ? 413 : 431, THttpCommandServer::BusyMessage);
            break;
        }
        const qsizetype avail = in.size() - pos;
        const char *data = in.constData() + pos;
        if (phase == Head) {
            const qsizetype end = HeadEnd();
            if (end < 0) {
                if (in.size() - pos > m_limits.maxHead)
                    Refuse(431, THttpCommandServer::HeaderTooLargeMessage);
                break;
            }
            if (end - pos > m_limits.maxHead) {
                Refuse(431, THttpCommandServer::HeaderTooLargeMessage);
                break;
            }
            QString reason;
            cur = THttpRequest();
            const int status = ParseHead(QByteArrayView(in).sliced(pos, end - pos), cur, reason);
            cur.headBytes = RequestOverhead + (end - pos);
            pos = scanned = end;
            if (status) {
                Refuse(status, THttpCommandServer::BadRequestMessage + QStringLiteral(" (") + reason + ')');
                break;
            }
            started = true;
            if (cur.chunked) {
                phase = ChunkSize;
            } else if (cur.declared > m_limits.maxBody) {
                Refuse(413, THttpCommandServer::BodyTooLargeMessage);
                break;
            } else if (cur.declared > 0) {
                left = cur.declared;
                phase = Body;
            } else {
                Complete();
            }
            continue;
        }
        if (phase == Body || phase == ChunkData) {
            // Room for the declared body is taken only once the bound has let it in.
            if (phase == Body && cur.body.isEmpty())
                cur.body.reserve(cur.declared);
            const qint64 n = std::min<qint64>(left, avail);
            cur.body.append(data, n);
            pos += n;
            left -= n;
            if (left > 0)
                break;
            if (phase == Body)
                Complete();
            else
                phase = ChunkEnd;
            continue;
        }
        if (phase == ChunkEnd) {
            if (avail >= 1 && data[0] == '\n') {
                pos += 1;
            } else if (avail >= 2 && data[0] == '\r' && data[1] == '\n') {
                pos += 2;
            } else if (avail >= 2 || (avail == 1 && data[0] != '\r')) {
                RefuseChunk();
                break;
            } else {
                break;
            }
            phase = ChunkSize;
            continue;
        }
        // A chunk's size line, or a trailer line.
        const qsizetype nl = QByteArrayView(data, avail).indexOf('\n');
        if (phase == ChunkSize) {
            // A line past the limit is refused whether or not its end has come with it, so the answer does not
            // depend on how the client's bytes were split.
            if (nl < 0 ? avail > m_limits.maxChunkLine : nl > m_limits.maxChunkLine) {
                RefuseChunk();
                break;
            }
            if (nl < 0)
                break;
            ReadChunkSize(nl);
            continue;
        }
        // Trailers: read and dropped, up to the blank line.
        if (nl < 0) {
            // A lone CR may begin the blank line that ends the trailers, which does not count against their limit.
            const qint64 pending = avail == 1 && data[0] == '\r' ? 0 : avail;
            if (trailerBytes + pending > m_limits.maxTrailer)
                Refuse(431, THttpCommandServer::HeaderTooLargeMessage);
            break;
        }
        trailerBytes += nl + 1;
        pos += nl + 1;
        if (nl == 0 || (nl == 1 && data[0] == '\r'))
            Complete();
        else if (trailerBytes > m_limits.maxTrailer) {
            Refuse(431, THttpCommandServer::HeaderTooLargeMessage);
            break;
        }
    }
    // Parsed bytes go; a buffer that is all parsed is freed.
    if (pos >= in.size()) {
        in.clear();
        pos = scanned = 0;
    } else if (pos > 1024 * 1024 && pos > in.size() / 2) {
        in.remove(0, pos);
        scanned -= pos;
        pos = 0;
    }
}

// A chunk's size line, whose newline is `lineEnd` bytes on: hexadecimal digits, as many leading zeros as the
// client likes, then extensions after ";" (ignored). A size is read only up to just past what the body may still
// take, so no figure a client writes can overflow: past that the request is refused as too large.
void THttpRequestParser::ReadChunkSize(qsizetype lineEnd)
{
    QByteArrayView line(in.constData() + pos, lineEnd);
    if (line.endsWith('\r'))
        line.chop(1);
    const qsizetype semicolon = line.indexOf(';');
    const QByteArray digits = (semicolon >= 0 ? line.first(semicolon) : line).toByteArray().trimmed();
    const qint64 room = m_limits.maxBody - cur.body.size();
    qint64 size = 0;
    bool ok = !digits.isEmpty();
    for (const char ch : digits) {
        const int digit = HexValue(ch);
        ok = ok && digit >= 0;
        if (ok && size <= room)
            size = size * 16 + digit;
    }
    if (!ok) {
        RefuseChunk();
        return;
    }
    pos += lineEnd + 1;
    if (size == 0) {
        phase = Trailers;
        trailerBytes = 0;
    } else if (size > room) {
        Refuse(413, THttpCommandServer::BodyTooLargeMessage);
    } else {
        left = size;
        phase = ChunkData;
    }
}

void THttpRequestParser::RefuseChunk()
{
    Refuse(400, THttpCommandServer::BadRequestMessage + QStringLiteral(" (bloco chunked malformado)"));
}

// End of the head (just past its blank line) among the bytes read; -1 when it has not come yet. The search goes
// on where the last one stopped, so a head that arrives in many pieces is scanned once.
qsizetype THttpRequestParser::HeadEnd() const
{
    const QByteArrayView bytes(in);
    qsizetype from = std::max(pos, scanned);
    for (;;) {
        const qsizetype nl = bytes.indexOf('\n', from);
        if (nl < 0 || nl + 1 >= bytes.size()) {
            scanned = nl < 0 ? bytes.size() : nl;
            return -1;
        }
        if (bytes[nl + 1] == '\n' || (bytes[nl + 1] == '\r' && nl + 2 < bytes.size() && bytes[nl + 2] == '\n')) {
            // Found again at once when asked again before the head is parsed.
            scanned = nl;
            return nl + (bytes[nl + 1] == '\n' ? 2 : 3);
        }
        if (bytes[nl + 1] == '\r' && nl + 2 >= bytes.size()) {
            scanned = nl;
            return -1;
        }
        from = nl + 1;
    }
}

qint64 THttpRequestParser::Unread() const
{
    const qsizetype avail = in.size() - pos;
    switch (phase) {
    case Head: {
        // A head read whole is counted as it will be charged once parsed.
        const qsizetype end = HeadEnd();
        return end < 0 ? avail : RequestOverhead + (end - pos);
    }
    case Body:
        return 0;
    case ChunkData:
        return std::min<qint64>(left, avail);
    case ChunkEnd:
        return std::min<qint64>(2, avail);
    case ChunkSize:
    case Trailers:
        break;
    }
    const qsizetype nl = QByteArrayView(in).sliced(pos).indexOf('\n');
    return nl < 0 ? avail : nl + 1;
}

void THttpRequestParser::Complete()
{
    // Each parameter costs far more decoded than the bytes it was sent in: a form of countless tiny ones would
    // take the memory that the bound on bytes in flight keeps for requests.
    if (CountRequestParams(cur.target, cur.body, cur.contentType) > m_limits.maxParams) {
        Refuse(413, THttpCommandServer::TooManyParamsMessage);
        return;
    }
    THttpRequest r = std::move(cur);
    r.charge = r.body.size() + r.headBytes;
    const bool keepAlive = r.keepAlive;
    readyCharge += r.charge;
    ready.push_back(std::move(r));
    cur = THttpRequest();
    started = false;
    phase = Head;
    continueSent = false;
    // Nothing after a request that closes the connection is read as a request.
    if (!keepAlive)
        StopReading();
}

void THttpRequestParser::InputEnded()
{
    if (HasPartial())
        Refuse(400, IncompleteMessage());
    else
        DropPartial();
}

QString THttpRequestParser::IncompleteMessage()
{
    return THttpCommandServer::BadRequestMessage + QStringLiteral(" (requisição incompleta)");
}

void THttpRequestParser::StopReading()
{
    discard = true;
    in.clear();
    pos = scanned = 0;
}

void THttpRequestParser::DropPartial()
{
    StopReading();
    cur = THttpRequest();
    started = false;
    phase = Head;
}

void THttpRequestParser::Refuse(int status, const QString &logLine)
{
    if (log)
        log(logLine);
    DropPartial();
    THttpRequest r;
    r.refusal = status;
    r.keepAlive = false;
    ready.push_back(std::move(r));
    refused = true;
}

THttpRequestInfo THttpRequestParser::Decode(THttpRequest &r)
{
    THttpRequestInfo info;
    info.Command = KnownMethod(r.method);
    QByteArray target = r.target;
    // The absolute form ("http://host/path?query") names the same path and query.
    if (!target.startsWith('/')) {
        const qsizetype scheme = target.indexOf("://");
        if (scheme >= 0) {
            // The authority ends at the path, the query or the fragment, whichever comes first.
            qsizetype end = scheme + 3;
            while (end < target.size() && target[end] != '/' && target[end] != '?' && target[end] != '#')
                ++end;
            target = end < target.size() && target[end] == '/' ? target.mid(end) : '/' + target.mid(end);
        }
    }
    const qsizetype hash = target.indexOf('#');
    if (hash >= 0)
        target.truncate(hash);
    const qsizetype mark = target.indexOf('?');
    info.Document = QUrl::fromPercentEncoding(mark >= 0 ? target.left(mark) : target);
    // The query is decoded from the bytes sent: a stray "%" or bytes that are not UTF-8 stay as they were.
    if (mark >= 0)
        info.Params = DecodeFormParams(target.mid(mark + 1));
    if (!r.body.isEmpty() && IsFormBody(r.contentType))
        info.Params += DecodeFormParams(r.body);
    r.body = QByteArray();
    return info;
}

// The connections' side of the server, on a thread of its own: accepts, reads, parses and answers, and hands
// each request read whole to the owner's thread.
class THttpCommandServer::TIo
{
public:
    explicit TIo(THttpCommandServer *owner) : m_owner(owner) {}

    ~TIo() { Stop(); }

    bool Listen(quint16 port, QString &error, quint16 &bound)
    {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0) {
            error = ErroDeSocket(errno);
            return false;
        }
        const int one = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(port);
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        if (::bind(fd, reinterpret_cast<const sockaddr *>(&addr), sizeof addr) != 0 || ::listen(fd, 128) != 0
            || ::getsockname(fd, reinterpret_cast<sockaddr *>(&addr), &len) != 0) {
            error = ErroDeSocket(errno);
            ::close(fd);
            return false;
        }
        const int wake = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        if (wake < 0) {
            error = ErroDeSocket(errno);
            ::close(fd);
            return false;
        }
        {
            // A forced end may already ask from another thread (AnswerNow).
            std::lock_guard<std::mutex> lock(m_mutex);
            m_wake = wake;
        }
        m_listen = fd;
        bound = ntohs(addr.sin_port);
        m_thread = std::thread([this] { Run(); });
        return true;
    }

    void Stop()
    {
        if (!m_thread.joinable())
            return;
        closing = true;
        m_stop = true;
        Wake();
        m_thread.join();
        for (auto &entry : m_connections)
            if (entry.second->fd >= 0)
                ::close(entry.second->fd);
        m_connections.clear();
        if (m_listen >= 0)
            ::close(m_listen);
        m_listen = -1;
        // Another thread may be waking the loop for a forced answer.
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            ::close(m_wake);
            m_wake = -1;
        }
        m_forcedAnswered.notify_all();
    }

    // From any thread (see AnswerUnansweredNow).
    bool AnswerNow(const std::function<int(quint64)> &status, int ms)
    {
        const auto until = Clock::now() + std::chrono::milliseconds(ms);
        std::vector<quint64> unanswered;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_wake < 0)
                return false;
            // Nothing is handed on once closing is set under the lock (see HandOn): these are all there will be.
            closing = true;
            m_forcedBegun = true;
            unanswered.assign(m_handedOn.begin(), m_handedOn.end());
        }
        // The caller's own code, on its own thread and with no lock of ours held, so it may take its own.
        std::map<quint64, int> statuses;
        for (const quint64 id : unanswered)
            statuses[id] = status(id);
        std::unique_lock<std::mutex> lock(m_mutex);
        if (m_wake < 0)
            return false;
        if (!m_forcedAsked) {
            m_forcedStatuses = std::move(statuses);
            m_forcedAsked = true;
        }
        WakeLocked();
        return m_forcedAnswered.wait_until(lock, until, [this] { return m_forcedDone || m_wake < 0; }) && m_forcedDone;
    }

    // From the owner's thread, before the handler touches a request: what the server's thread made for it before
    // handing it on (HandOn) is the handler's once it has taken the same lock. Qt's queue, which carries the call,
    // hands it over too, but unseen by ThreadSanitizer.
    void TakeHandedOn()
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
    }

    // A forced end has taken the requests it answers and is asking their statuses: until it gives them, the ones the
    // handler has not begun are its to answer, not the close's 503.
    bool ForcedBeingAsked()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_forcedBegun && !m_forcedAsked;
    }

    // From the owner's thread: the handler is done with the connection's request.
    void PostAnswer(quint64 connection, quint64 request, int status)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_handedOn.erase(request);
        m_answers.push_back({connection, request, status});
        WakeLocked();
    }

    std::atomic<int> idleMs{60000};
    std::atomic<qint64> inFlight{0};
    std::atomic<bool> closing{false};
    std::atomic<bool> logFromServerThread{false};

    void BeginClosing()
    {
        closing = true;
        Wake();
    }

private:
    // Under m_mutex: Stop closes the descriptor under it while another thread may be waking the loop.
    void Wake()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        WakeLocked();
    }

    void WakeLocked()
    {
        const quint64 one = 1;
        if (m_wake >= 0)
            [[maybe_unused]] const auto written = ::write(m_wake, &one, sizeof one);
    }

    // A request is handed on only while the server is not closing, decided under m_mutex so that a forced end
    // (AnswerNow) knows every request it must answer. False: it is closing.
    bool HandOn(quint64 request)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (closing)
            return false;
        m_handedOn.insert(request);
        return true;
    }

    // The request handed on on the connection is answered here, not by the handler.
    void AnswerDispatched(TConnection &c, int status)
    {
        if (int free = TurnFree; c.turn)
            c.turn->compare_exchange_strong(free, TurnClosing);
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_handedOn.erase(c.requestId);
        }
        c.dispatched = false;
        c.dispatchedCharge = 0;
        c.turn.reset();
        Write(c, Answer(status, true));
        c.closeWhenDone = true;
        c.answered = true;
        Account(c);
        Continue(c);
    }

    // Written here, the line waits until the answers of this turn of the loop are with the system (WriteLines): a log
    // that takes its time (another program holding it) delays no client's answer, least of all the 503 it explains.
    void Log(const QString &line)
    {
        THttpCommandServer *owner = m_owner;
        if (logFromServerThread)
            m_lines.push_back(line);
        else
            QMetaObject::invokeMethod(owner, [owner, line] { owner->WriteLog(line); }, Qt::QueuedConnection);
    }

    void WriteLines()
    {
        std::vector<QString> lines;
        lines.swap(m_lines);
        for (const QString &line : lines)
            m_owner->WriteLog(line);
    }

    void Run()
    {
        std::vector<pollfd> fds;
        std::vector<TConnection *> polled;
        while (!m_stop) {
            fds.clear();
            polled.clear();
            fds.push_back({m_wake, POLLIN, 0});
            const auto now = Clock::now();
            const bool accepting = now >= m_acceptPausedUntil;
            fds.push_back({accepting ? m_listen : -1, POLLIN, 0});
            for (auto &entry : m_connections) {
                TConnection &c = *entry.second;
                if (c.fd < 0)
                    continue;
                // After a request that ends the connection nothing more is read until its answers are out: a
                // client that keeps sending without reading them is held back by its own sending.
                const short events = short((Reading(c) ? POLLIN : 0) | (c.out.isEmpty() ? 0 : POLLOUT));
                // A client that hung up while its request is being handled would wake the loop at once,
                // again and again: it is looked at again when there is something to write.
                if (events == 0)
                    continue;
                fds.push_back({c.fd, events, 0});
                polled.push_back(&c);
            }
            ::poll(fds.data(), nfds_t(fds.size()), NextWaitMs());
            if (fds[0].revents & POLLIN) {
                quint64 count = 0;
                [[maybe_unused]] const auto read = ::read(m_wake, &count, sizeof count);
                TakeAnswers();
                AnswerForced();
            }
            if (fds[1].revents & POLLIN)
                AcceptAll();
            for (size_t i = 0; i < polled.size(); ++i) {
                TConnection &c = *polled[i];
                const short revents = fds[i + 2].revents;
                // Written out: the next answers may follow, and a connection to be closed can be.
                if (c.fd >= 0 && (revents & POLLOUT))
                    Continue(c);
                if (c.fd >= 0 && (revents & (POLLIN | POLLHUP | POLLERR)))
                    OnReadable(c);
            }
            // A forced end's answers come before the close's own: it may have given them after the poll returned.
            if (closing && !ForcedBeingAsked()) {
                AnswerForced();
                AnswerUnbegun();
            }
            CheckDeadlines();
            Sweep();
            WriteLines();
        }
        Finish();
    }

    // The server is going. Its listener is closed first, so nothing new comes meanwhile: a connection still in the
    // system's queue is refused (reset) rather than taken and left unanswered. Every request read is answered: the
    // handler's answers go out, and what it has not begun, or what comes whole meanwhile, is refused (503). A
    // connection taken whose request has not come whole, and one whose answers are not all written, get up to
    // ClosingGraceMs, all of them together, for it; then every connection is closed. With none of those open, the
    // end is at once.
    void Finish()
    {
        ::close(m_listen);
        m_listen = -1;
        const auto until = Clock::now() + std::chrono::milliseconds(ClosingGraceMs);
        std::vector<pollfd> fds;
        for (;;) {
            for (auto &entry : m_connections) {
                if (Reading(*entry.second))
                    OnReadable(*entry.second);
            }
            TakeAnswers();
            AnswerForced();
            AnswerUnbegun();
            WriteLines();
            fds.clear();
            fds.push_back({m_wake, POLLIN, 0});
            for (auto &entry : m_connections) {
                const TConnection &c = *entry.second;
                const short events = short((AwaitingRequest(c) ? POLLIN : 0) | (c.fd >= 0 && !c.out.isEmpty() ? POLLOUT : 0));
                if (events != 0)
                    fds.push_back({c.fd, events, 0});
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
            if (fds.size() == 1 || left <= 0)
                break;
            ::poll(fds.data(), nfds_t(fds.size()), int(left) + 1);
            if (fds[0].revents & POLLIN) {
                quint64 count = 0;
                [[maybe_unused]] const auto read = ::read(m_wake, &count, sizeof count);
            }
            for (auto &entry : m_connections) {
                if (entry.second->fd >= 0 && !entry.second->out.isEmpty())
                    Continue(*entry.second);
            }
        }
        for (auto &entry : m_connections)
            CloseSocket(*entry.second);
        WriteLines();
    }

    // The client may still send: its next request, or what is read and dropped after a refusal.
    static bool Reading(const TConnection &c) { return c.fd >= 0 && !c.peerDone && (!c.discard || c.lingering); }

    // Taken, and its request has not come whole: the client is about to send it (it has sent part of it, or nothing
    // yet on a connection just opened).
    static bool AwaitingRequest(const TConnection &c)
    {
        return c.fd >= 0 && !c.lingering && !c.peerDone && !c.discard && !c.Busy() && c.out.isEmpty()
            && (c.HasPartial() || !c.answered);
    }

    // The process is ending by force: every request handed on, begun by the handler or not, gets the status asked
    // for now, and the asking thread is told once the answers are with the system.
    void AnswerForced()
    {
        std::map<quint64, int> statuses;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (!m_forcedAsked || m_forcedDone)
                return;
            statuses.swap(m_forcedStatuses);
        }
        for (auto &entry : m_connections) {
            TConnection &c = *entry.second;
            if (!c.dispatched)
                continue;
            // Every request handed on was named to the caller; should one not be, it is refused as at any close.
            const auto found = statuses.find(c.requestId);
            AnswerDispatched(c, found != statuses.end() ? found->second : 503);
        }
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_forcedDone = true;
        }
        m_forcedAnswered.notify_all();
    }

    // Closing: a request handed on that the handler has not begun is taken back and refused.
    void AnswerUnbegun()
    {
        for (auto &entry : m_connections) {
            TConnection &c = *entry.second;
            int free = TurnFree;
            if (!c.dispatched || !c.turn || !c.turn->compare_exchange_strong(free, TurnClosing))
                continue;
            Log(THttpCommandServer::ClosingMessage);
            AnswerDispatched(c, 503);
        }
    }

    int NextWaitMs() const
    {
        const auto now = Clock::now();
        auto next = now + std::chrono::milliseconds(1000);
        if (m_acceptPausedUntil > now)
            next = std::min(next, m_acceptPausedUntil);
        const auto idle = std::chrono::milliseconds(idleMs.load());
        for (const auto &entry : m_connections) {
            const TConnection &c = *entry.second;
            if (c.fd < 0)
                continue;
            if (c.lingering)
                next = std::min(next, c.lingerUntil);
            else if (!c.dispatched)
                next = std::min(next, c.lastActivity + idle);
        }
        return int(std::max<qint64>(0, std::chrono::duration_cast<std::chrono::milliseconds>(next - now).count() + 1));
    }

    void AcceptAll()
    {
        for (bool woken = true;; woken = false) {
            // At the limit, room is made only for a connection known to wait (the listener woke the loop), one
            // per wake; with no room the newcomers wait in the system's queue instead of being closed.
            if (OpenConnections() >= THttpCommandServer::MaxConnections && (!woken || !MakeRoom())) {
                if (woken)
                    m_acceptPausedUntil = Clock::now() + std::chrono::milliseconds(ResumeAcceptMs);
                return;
            }
            const int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd < 0) {
                if (errno == EINTR || errno == ECONNABORTED)
                    continue;
                // Out of descriptors the listener would wake at once again and again: pause, and take
                // commands again once some are free.
                if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM)
                    m_acceptPausedUntil = Clock::now() + std::chrono::milliseconds(ResumeAcceptMs);
                return;
            }
            // Answers are small and may follow each other on a pipelined connection: no waiting to fill
            // a packet.
            const int one = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            auto c = std::make_unique<TConnection>();
            c->id = ++m_lastId;
            c->fd = fd;
            c->log = [this](const QString &line) { Log(line); };
            c->overBound = [this, connection = c.get()] { return OverBound(*connection); };
            m_connections.emplace(c->id, std::move(c));
        }
    }

    int OpenConnections() const
    {
        return int(std::count_if(m_connections.begin(), m_connections.end(), [](const auto &entry) { return entry.second->fd >= 0; }));
    }

    // A kept-alive connection between two of its requests, which HTTP lets a server close: every request it sent
    // was answered, and the client's system has taken every answer, so closing it cuts none; nothing of its next
    // request has come (MakeRoom looks at the socket too).
    static bool BetweenRequests(const TConnection &c)
    {
        int unsent = 0;
        return c.answered && !c.Busy() && !c.HasPartial() && c.out.isEmpty() && !c.closeWhenDone && !c.peerDone
            && !c.lingering && ::ioctl(c.fd, SIOCOUTQ, &unsent) == 0 && unsent == 0;
    }

    // Closes a connection so that a newcomer gets its place, and neither idle, slow nor busy clients can lock out
    // the shop's own page: one only waiting to be closed first, else the one quiet for longest among those between
    // two requests and those quiet, or sending the same request, for QuietBeforeMakingRoomMs. False when none may
    // go: each has a request being handled, or was active a moment ago.
    bool MakeRoom()
    {
        const auto now = Clock::now();
        std::vector<std::pair<std::pair<bool, Clock::time_point>, TConnection *>> candidates;
        for (auto &entry : m_connections) {
            TConnection &c = *entry.second;
            if (c.fd < 0 || c.Busy())
                continue;
            // A client that sends its request a byte now and then is no less idle than a silent one.
            const Clock::time_point since = c.partialSince.value_or(c.lastActivity);
            if (!c.lingering && !BetweenRequests(c) && now - since < std::chrono::milliseconds(QuietBeforeMakingRoomMs))
                continue;
            candidates.push_back({{!c.lingering, since}, &c});
        }
        std::sort(candidates.begin(), candidates.end(),
                  [](const auto &a, const auto &b) { return a.first < b.first; });
        for (const auto &candidate : candidates) {
            TConnection &c = *candidate.second;
            // Bytes not read yet: its client is sending (its next request, say) and gets its turn instead.
            char byte;
            if (!c.lingering && ::recv(c.fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT) > 0)
                continue;
            Abort(c);
            return true;
        }
        return false;
    }

    void OnReadable(TConnection &c)
    {
        char buffer[64 * 1024];
        qint64 taken = 0;
        bool ended = false;
        while (taken < ReadPerTurn) {
            const ssize_t n = ::recv(c.fd, buffer, sizeof buffer, 0);
            if (n > 0) {
                taken += n;
                c.lastActivity = Clock::now();
                c.Append(buffer, n);
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                break;
            // End of what the client sends (it may still read our answers), or a broken connection.
            if (n < 0) {
                Abort(c);
                Account(c);
                Continue(c);
                return;
            }
            ended = true;
            break;
        }
        if (!c.discard)
            c.Advance();
        if (!c.HasPartial())
            c.partialSince.reset();
        else if (!c.partialSince)
            c.partialSince = c.lastActivity;
        if (ended) {
            c.peerDone = true;
            if (c.lingering) {
                CloseSocket(c);
                return;
            }
            // Half a request can no longer be completed: the client still reads why nothing was done.
            c.InputEnded();
        }
        Account(c);
        Continue(c);
    }

    void SendContinue(TConnection &c)
    {
        // Only a request whose turn it is, and that the bound on bytes in flight has let in, may be told to go
        // on: an interim answer must not come before the final answer of the request ahead of it.
        if (c.started && c.cur.expectContinue && !c.continueSent && !c.Busy() && c.phase != TConnection::Head
            && c.cur.body.isEmpty() && c.pos >= c.in.size()) {
            c.continueSent = true;
            Write(c, "HTTP/1.1 100 Continue\r\n\r\n");
        }
    }

    static qint64 Held(const TConnection &c)
    {
        qint64 held = c.Unread() + c.dispatchedCharge + c.readyCharge;
        if (c.started)
            held += std::max<qint64>(c.cur.declared, c.cur.body.size()) + c.cur.headBytes;
        return held;
    }

    bool OverBound(const TConnection &c) const
    {
        const qint64 held = Held(c);
        return held > c.held && held > THttpCommandServer::SmallRequestAllowance
            && m_total + (held - c.held) > THttpCommandServer::MaxBytesInFlight;
    }

    // Counts the connection's bytes against the bound; a connection that would pass it is refused.
    void Account(TConnection &c)
    {
        qint64 held = Held(c);
        if (OverBound(c)) {
            c.Refuse(c.started ? 413 : 431, THttpCommandServer::BusyMessage);
            held = Held(c);
        }
        m_total += held - c.held;
        c.held = held;
        inFlight = m_total;
        m_peak = std::max(m_peak, m_total);
        // Large requests leave the allocator holding their memory; give it back once they are done.
        if (m_peak >= TrimAfter && m_total < TrimBelow) {
            ::malloc_trim(0);
            m_peak = m_total;
        }
    }

    // Answers what can be answered without the handler, hands the next request to it, writes and closes.
    void Continue(TConnection &c)
    {
        // A client that sends requests without reading the answers is not answered further until it reads:
        // its requests wait, counted against the bound, instead of answers piling up here.
        while (!c.dispatched && !c.ready.empty() && c.out.size() < MaxUnreadAnswers) {
            THttpRequest &r = c.ready.front();
            if (r.refusal) {
                Write(c, Answer(r.refusal, true));
                c.ready.clear();
                c.readyCharge = 0;
                c.closeWhenDone = true;
                break;
            }
            if (r.method == "OPTIONS") {
                const QByteArray allow = r.allowHeaders.isEmpty() ? QByteArray("Content-Type") : r.allowHeaders;
                Write(c, Answer(204, !r.keepAlive,
                                "Access-Control-Allow-Methods: GET, POST, OPTIONS\r\nAccess-Control-Allow-Headers: " + allow
                                    + "\r\nAccess-Control-Allow-Private-Network: true\r\nAccess-Control-Max-Age: 600\r\n"));
                c.closeWhenDone = c.closeWhenDone || !r.keepAlive;
                c.answered = true;
                c.readyCharge -= r.charge;
                c.ready.pop_front();
                continue;
            }
            const quint64 requestId = ++m_lastRequestId;
            // Made before HandOn's lock, which the handler takes again before it touches them (TakeHandedOn).
            auto turn = std::make_shared<std::atomic<int>>(TurnFree);
            THttpRequestInfo info = THttpRequestParser::Decode(r);
            info.Id = requestId;
            if (!HandOn(requestId)) {
                Log(THttpCommandServer::ClosingMessage);
                Write(c, Answer(503, true));
                c.closeWhenDone = true;
                c.answered = true;
                c.readyCharge -= r.charge;
                c.ready.pop_front();
                continue;
            }
            c.dispatched = true;
            c.requestId = requestId;
            c.dispatchedCharge = r.charge;
            c.dispatchedKeepAlive = r.keepAlive;
            c.turn = turn;
            c.readyCharge -= r.charge;
            c.ready.pop_front();
            THttpCommandServer *owner = m_owner;
            const quint64 id = c.id;
            QMetaObject::invokeMethod(
                owner, [owner, id, turn = c.turn, info = std::move(info)]() mutable { owner->RunHandler(id, info, *turn); },
                Qt::QueuedConnection);
        }
        SendContinue(c);
        Flush(c);
        CloseIfDone(c);
    }

    void TakeAnswers()
    {
        std::deque<THandlerAnswer> answers;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            answers.swap(m_answers);
        }
        for (const auto &[connection, request, status] : answers) {
            const auto found = m_connections.find(connection);
            // Gone, or answered already by a forced end.
            if (found == m_connections.end() || !found->second->dispatched || found->second->requestId != request)
                continue;
            TConnection &c = *found->second;
            c.dispatched = false;
            c.dispatchedCharge = 0;
            c.turn.reset();
            c.lastActivity = Clock::now();
            Write(c, Answer(status, !c.dispatchedKeepAlive));
            c.closeWhenDone = c.closeWhenDone || !c.dispatchedKeepAlive;
            c.answered = true;
            Account(c);
            Continue(c);
        }
    }

    void Write(TConnection &c, const QByteArray &bytes)
    {
        if (c.fd >= 0)
            c.out += bytes;
    }

    void Flush(TConnection &c)
    {
        while (c.fd >= 0 && !c.out.isEmpty()) {
            const ssize_t n = ::send(c.fd, c.out.constData(), size_t(c.out.size()), MSG_NOSIGNAL);
            if (n > 0) {
                c.out.remove(0, n);
                c.lastActivity = Clock::now();
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                return;
            Abort(c);
        }
    }

    // With every request answered and written: a connection to be closed ends its sending side and reads
    // what the client still sends for a while, so the client reads the answer rather than a reset; one whose
    // client has finished sending is closed at once.
    void CloseIfDone(TConnection &c)
    {
        if (c.fd < 0 || c.Busy() || !c.out.isEmpty() || c.lingering || !(c.closeWhenDone || c.peerDone))
            return;
        if (c.peerDone) {
            CloseSocket(c);
            return;
        }
        ::shutdown(c.fd, SHUT_WR);
        c.StopReading();
        c.lingering = true;
        c.lingerUntil = Clock::now() + std::chrono::milliseconds(c.refused ? RefusedLingerMs : CloseLingerMs);
    }

    void CloseSocket(TConnection &c)
    {
        if (c.fd >= 0)
            ::close(c.fd);
        c.fd = -1;
        c.out.clear();
    }

    // The connection is gone (broken, idle, or making room). Requests it sent whole are still handled.
    void Abort(TConnection &c)
    {
        CloseSocket(c);
        c.DropPartial();
        c.peerDone = true;
    }

    void CheckDeadlines()
    {
        const auto now = Clock::now();
        const auto idle = std::chrono::milliseconds(idleMs.load());
        for (auto &entry : m_connections) {
            TConnection &c = *entry.second;
            if (c.fd < 0)
                continue;
            // Waiting on the client (its next bytes, or its reading of the answers) has the idle limit; waiting
            // on the handler has none.
            if (c.lingering ? now >= c.lingerUntil : (!c.dispatched && now - c.lastActivity >= idle)) {
                // A client that stopped half-way through a request, and reads its answers, is told so; one that
                // reads nothing is simply cut off.
                if (!c.lingering && c.HasPartial() && c.ready.empty() && c.out.isEmpty()) {
                    c.Refuse(408, THttpRequestParser::IncompleteMessage());
                    Account(c);
                    Continue(c);
                    continue;
                }
                Abort(c);
                Account(c);
            }
        }
    }

    void Sweep()
    {
        for (auto it = m_connections.begin(); it != m_connections.end();) {
            TConnection &c = *it->second;
            if (c.fd < 0 && !c.Busy()) {
                c.DropPartial();
                Account(c);
                it = m_connections.erase(it);
                // A place (and a descriptor) is free: whoever waits for one is taken at once.
                m_acceptPausedUntil = Clock::time_point();
            } else {
                if (c.fd < 0)
                    Continue(c);
                ++it;
            }
        }
    }

    THttpCommandServer *m_owner;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    int m_listen = -1;
    int m_wake = -1;
    Clock::time_point m_acceptPausedUntil;
    std::map<quint64, std::unique_ptr<TConnection>> m_connections;
    quint64 m_lastId = 0;
    quint64 m_lastRequestId = 0;
    // The server's own lines not written yet (see Log).
    std::vector<QString> m_lines;
    qint64 m_total = 0;
    qint64 m_peak = 0;
    std::mutex m_mutex;
    // The rest under m_mutex, as m_wake is for other threads than the server's.
    struct THandlerAnswer
    {
        quint64 connection;
        quint64 request;
        int status;
    };
    std::deque<THandlerAnswer> m_answers;
    // Requests handed on whose answer the handler has not given and the server has not taken over.
    std::set<quint64> m_handedOn;
    // A forced end: whether it began asking, its answers by request once asked, and whether they were given.
    std::map<quint64, int> m_forcedStatuses;
    bool m_forcedBegun = false;
    bool m_forcedAsked = false;
    bool m_forcedDone = false;
    std::condition_variable m_forcedAnswered;
};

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
    : THttpCommandServer(
          Handler ? TResponseHandler([Handler = std::move(Handler)](const THttpRequestInfo &r, THttpResponseInfo &) { Handler(r); })
                  : TResponseHandler(),
          std::move(Log), parent)
{
}

THttpCommandServer::THttpCommandServer(TResponseHandler Handler, TLog Log, QObject *parent)
    : QObject(parent), m_handler(std::move(Handler)), m_log(std::move(Log)), m_io(std::make_shared<TIo>(this))
{
}

THttpCommandServer::~THttpCommandServer()
{
    const bool closing = m_io->closing;
    m_io->Stop();
    // A server told to close writes the log lines of its last moments (the requests it refused while the
    // window ran no more events); a request handed on and never begun was answered there and runs no handler.
    if (closing && thread() == QThread::currentThread())
        QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
}

bool THttpCommandServer::Listen(quint16 Port)
{
    if (m_port != 0) {
        m_error = QStringLiteral("O servidor já recebe comandos na porta %1").arg(m_port);
        return false;
    }
    quint16 bound = 0;
    if (!m_io->Listen(Port, m_error, bound))
        return false;
    m_port = bound;
    m_address = QHostAddress(QHostAddress::LocalHost);
    m_error.clear();
    return true;
}

quint16 THttpCommandServer::ConfiguredPort()
{
    bool ok = false;
    const uint port = qEnvironmentVariable("VELNORI_HTTP_PORT").toUInt(&ok);
    return ok && port > 0 && port <= 65535 ? quint16(port) : DefaultPort;
}

void THttpCommandServer::SetIdleTimeout(int Ms)
{
    m_io->idleMs = Ms;
}

int THttpCommandServer::IdleTimeout() const
{
    return m_io->idleMs;
}

qint64 THttpCommandServer::BytesInFlight() const
{
    return m_io->inFlight;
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

void THttpCommandServer::SetLogFromServerThread(bool On)
{
    m_io->logFromServerThread = On;
}

void THttpCommandServer::BeginClosing()
{
    m_io->BeginClosing();
}

bool THttpCommandServer::AnswerUnansweredNow(const std::function<int(quint64 Id)> &Status, int Ms)
{
    return m_io->AnswerNow(Status, Ms);
}

void THttpCommandServer::RunHandler(quint64 Connection, THttpRequestInfo &Info, std::atomic<int> &Turn)
{
    m_io->TakeHandedOn();
    // Taken back by the server closing: answered there.
    if (int free = TurnFree; !Turn.compare_exchange_strong(free, TurnHandler))
        return;
    // The handler may let the event loop run (and so handle other connections' requests) before it returns.
    int status = 200;
    try {
        THttpResponseInfo response;
        if (m_handler)
            m_handler(Info, response);
        status = response.Status;
    } catch (...) {
        status = 500;
    }
    // The request's memory goes before its bytes stop counting as in flight.
    const quint64 id = Info.Id;
    Info = THttpRequestInfo();
    m_io->PostAnswer(Connection, id, status);
}
