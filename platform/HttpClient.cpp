#include "platform/HttpClient.h"

#include "platform/CodePage.h"
#include "platform/EsperaAtendendo.h"

#include <QFile>
#include <QMutex>
#include <QSaveFile>
#include <QScopeGuard>
#include <QStringDecoder>
#include <QUrl>

#include <atomic>
#include <chrono>
#include <mutex>

#include <curl/curl.h>

namespace {

using Clock = std::chrono::steady_clock;

void GlobalInit()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

QMutex g_caMutex;
QString g_extraCaFile;

QString ExtraCaFile()
{
    QMutexLocker lock(&g_caMutex);
    return g_extraCaFile;
}

} // namespace

// What one request collects while libcurl runs it.
struct THttpClient::Transfer
{
    CURL *curl = nullptr;
    QByteArray *buffer = nullptr;   // answer in memory, or
    QSaveFile *file = nullptr;      // answer in a file
    qint64 received = 0;
    qint64 limit = 0;
    bool tooLarge = false;
    bool writeFailed = false;
    int readTimeout = 0;
    bool timedOut = false;
    int totalTimeout = 0;
    bool totalTimedOut = false;
    std::atomic<bool> abandoned{false}; // set by the calling thread while the transfer runs on another
    const std::atomic<bool> *abandonFlag = nullptr; // the client's AbandonFlag, set by its owner
    Clock::time_point started = Clock::now();
    Clock::time_point lastActivity = Clock::now();
    curl_off_t lastDl = 0, lastUl = 0;
    QByteArray statusLine;          // of the last answer (redirects give several)
    bool post = false;              // the request is a form post
    bool redirectStatus = false;    // the answer under way has a 3xx status that redirects...
    bool skipBody = false;          // ...and a Location: its body is not the answer
};

namespace {

size_t OnWrite(char *data, size_t size, size_t count, void *userdata)
{
    auto *t = static_cast<THttpClient::Transfer *>(userdata);
    const size_t n = size * count;
    t->lastActivity = Clock::now();
    if (t->received + qint64(n) > t->limit) {
        t->tooLarge = true;
        return 0;
    }
    t->received += qint64(n);
    if (t->skipBody)
        return n;
    if (t->buffer) {
        t->buffer->append(data, qsizetype(n));
    } else if (t->file && t->file->write(data, qint64(n)) != qint64(n)) {
        t->writeFailed = true;
        return 0;
    }
    return n;
}

size_t OnHeader(char *data, size_t size, size_t count, void *userdata)
{
    auto *t = static_cast<THttpClient::Transfer *>(userdata);
    const size_t n = size * count;
    t->lastActivity = Clock::now();
    const QByteArray line(data, qsizetype(n));
    if (line.startsWith("HTTP/")) {
        t->statusLine = line.trimmed();
        const int code = line.split(' ').value(1).toInt();
        t->redirectStatus = code >= 300 && code < 400 && code != 304;
        t->skipBody = false;
        // The body of a redirect is not the answer.
        if (t->buffer)
            t->buffer->clear();
        t->received = 0;
    } else if (t->redirectStatus && line.size() > 9 && qstrnicmp(line.constData(), "location:", 9) == 0
               && !line.mid(9).trimmed().isEmpty()) {
        t->skipBody = true;
    }
    return n;
}

// Whether the transfer must end now, whatever libcurl is doing: its owner gave it up, or its time is over. Also
// asked between libcurl's steps, since libcurl calls the progress callback only in some of them (not while a
// host name is being looked up).
bool Abandoned(THttpClient::Transfer &t)
{
    if (t.abandonFlag && t.abandonFlag->load())
        t.abandoned = true;
    if (t.totalTimeout > 0 && Clock::now() - t.started > std::chrono::milliseconds(t.totalTimeout))
        t.totalTimedOut = true;
    return t.abandoned || t.totalTimedOut;
}

// The read time-out counts from the last byte that came in, and only once the connection stands; the
// connect time-out covers the time before.
int OnProgress(void *userdata, curl_off_t, curl_off_t dlnow, curl_off_t, curl_off_t ulnow)
{
    auto *t = static_cast<THttpClient::Transfer *>(userdata);
    const auto now = Clock::now();
    curl_off_t connected = 0;
    curl_easy_getinfo(t->curl, CURLINFO_CONNECT_TIME_T, &connected);
    if (connected == 0 || dlnow != t->lastDl || ulnow != t->lastUl) {
        t->lastDl = dlnow;
        t->lastUl = ulnow;
        t->lastActivity = now;
    }
    if (t->readTimeout > 0 && now - t->lastActivity > std::chrono::milliseconds(t->readTimeout)) {
        t->timedOut = true;
        return 1;
    }
    return Abandoned(*t) ? 1 : 0;
}

// curl_easy_perform looks at the progress callback only about once a second while a server is silent; this
// loop wakes at least every 100 ms, so the read time-out ends close to its value, and a transfer given up ends
// within that too, even while its host name is being looked up.
CURLcode RunTransfer(CURL *curl, THttpClient::Transfer &t)
{
    CURLM *multi = curl_multi_init();
    if (!multi)
        return CURLE_OUT_OF_MEMORY;
    CURLcode result = CURLE_OK;
    if (curl_multi_add_handle(multi, curl) != CURLM_OK) {
        curl_multi_cleanup(multi);
        return CURLE_FAILED_INIT;
    }
    int running = 1;
    while (running) {
        if (curl_multi_perform(multi, &running) != CURLM_OK) {
            result = CURLE_RECV_ERROR;
            break;
        }
        if (running && Abandoned(t)) {
            result = CURLE_ABORTED_BY_CALLBACK;
            break;
        }
        if (running && curl_multi_poll(multi, nullptr, 0, 100, nullptr) != CURLM_OK) {
            result = CURLE_RECV_ERROR;
            break;
        }
    }
    int queued = 0;
    while (CURLMsg *msg = curl_multi_info_read(multi, &queued))
        if (msg->msg == CURLMSG_DONE && msg->easy_handle == curl)
            result = msg->data.result;
    // A host name still being looked up is not waited for here (CURLOPT_QUICK_EXIT): its lookup thread ends by
    // itself, and frees only what is its own.
    curl_multi_remove_handle(multi, curl);
    curl_multi_cleanup(multi);
    return result;
}

// The same transfer as a wait that answers (EsperarAtendendo): only libcurl and the transfer's own record are
// touched on its thread. The application quitting meanwhile abandons it at once, not at its time-out.
CURLcode RunTransferAside(CURL *curl, THttpClient::Transfer &t)
{
    CURLcode result = CURLE_OK;
    EsperarAtendendo([&] { result = RunTransfer(curl, t); }, [&] { t.abandoned = true; });
    return result;
}

QByteArray FormEncode(const QList<THttpClient::Field> &fields)
{
    QByteArray body;
    for (const auto &f : fields) {
        if (!body.isEmpty())
            body += '&';
        body += f.first.toUtf8().toPercentEncoding() + '=' + f.second.toUtf8().toPercentEncoding();
    }
    return body;
}

QString StripBom(QString text)
{
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    return text;
}

struct FreeHeaderList
{
    void operator()(curl_slist *list) const { curl_slist_free_all(list); }
};
using HeaderList = std::unique_ptr<curl_slist, FreeHeaderList>;

} // namespace

THttpClient::THttpClient()
{
    GlobalInit();
    m_curl = curl_easy_init();
    if (!m_curl)
        throw EHttpClientError(QStringLiteral("Não foi possível iniciar o cliente HTTP"));
}

THttpClient::~THttpClient()
{
    curl_easy_cleanup(static_cast<CURL *>(m_curl));
}

void THttpClient::SetExtraCaFile(const QString &fileName)
{
    QMutexLocker lock(&g_caMutex);
    g_extraCaFile = fileName;
}

QByteArray THttpClient::CharsetOf(const QByteArray &contentType)
{
    const QList<QByteArray> parts = contentType.split(';');
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QByteArray p = parts.at(i).trimmed();
        const qsizetype eq = p.indexOf('=');
        if (eq < 0 || p.left(eq).trimmed().toLower() != "charset")
            continue;
        QByteArray value = p.mid(eq + 1).trimmed();
        if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"'))
            value = value.mid(1, value.size() - 2);
        return value.trimmed().toLower();
    }
    return {};
}

QByteArray THttpClient::ResponseCharset() const
{
    return CharsetOf(m_contentType);
}

QString THttpClient::DecodeText(const QByteArray &bytes, const QByteArray &charset)
{
    const QByteArray cs = charset.trimmed().toLower();
    if (cs.isEmpty())
        return StripBom(CodePage::DecodeUtf8OrCp1252(bytes));
    if (cs == "utf-8" || cs == "utf8")
        return CodePage::IsValidUtf8(bytes) ? StripBom(QString::fromUtf8(bytes)) : CodePage::FromCp1252(bytes);
    // As browsers do, the Latin-1 and ASCII labels read as Windows-1252, its superset.
    static const QByteArrayList cp1252Labels = {"windows-1252", "cp1252", "x-cp1252", "iso-8859-1", "iso8859-1",
                                                "iso_8859-1", "latin1", "l1", "us-ascii", "ascii"};
    if (cp1252Labels.contains(cs))
        return CodePage::FromCp1252(bytes);
    QStringDecoder decoder(cs.constData());
    if (decoder.isValid())
        return StripBom(decoder.decode(bytes));
    // A charset nobody knows is no reason to lose the answer.
    return StripBom(CodePage::DecodeUtf8OrCp1252(bytes));
}

void THttpClient::Perform(const QString &url, Transfer &t)
{
    CURL *curl = static_cast<CURL *>(m_curl);
    m_responseCode = 0;
    m_contentType.clear();
    m_effectiveUrl.clear();

    t.curl = curl;
    t.limit = MaxResponseSize;
    t.readTimeout = ReadTimeout;
    t.totalTimeout = TotalTimeout;
    t.abandonFlag = AbandonFlag.get();
    t.started = t.lastActivity = Clock::now();

    // Links built by the web applications may carry blanks or accents unescaped: send them percent-encoded
    // (what is already encoded stays as it is).
    const QUrl parsed(url.trimmed(), QUrl::TolerantMode);
    QByteArray address = parsed.isValid() ? parsed.toEncoded() : url.trimmed().toUtf8();
    // libcurl reads the link up to its first NUL: a link cut short there would fetch another address.
    if (address.contains('\0'))
        throw EHttpClientError(QStringLiteral("Link inválido (contém um caractere nulo)"));
    const QByteArray userAgent = UserAgent;
    const QByteArray caFile = QFile::encodeName(ExtraCaFile());
    char errbuf[CURL_ERROR_SIZE] = {};

    const auto requestHeaders = [this](bool withContentType) {
        curl_slist *headers = nullptr;
        auto addHeader = [&headers](const QByteArray &name, const QByteArray &value) {
            // "Name;" is how libcurl sends a header with an empty value; "Name:" would drop it.
            const QByteArray line = value.isEmpty() ? name + ';' : name + ": " + value;
            headers = curl_slist_append(headers, line.constData());
        };
        addHeader("Accept", Accept);
        if (withContentType && !ContentType.isEmpty())
            addHeader("Content-Type", ContentType);
        if (!CacheControl.isEmpty())
            addHeader("Cache-Control", CacheControl);
        for (const Header &h : ExtraHeaders)
            addHeader(h.first, h.second);
        headers = curl_slist_append(headers, "Expect:"); // no "100-continue" round trip before a form body
        return HeaderList(headers);
    };
    HeaderList headers = requestHeaders(true);
    // The error buffer and the header list live on this frame: the handle must not keep pointing at them.
    const auto forget = qScopeGuard([curl] {
        curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, nullptr);
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, nullptr);
    });

    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errbuf);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // A transfer given up while its host name is looked up (a name server that never answers) must not wait for
    // the lookup's own time-outs, which can be many seconds: the lookup thread is left to end by itself.
    curl_easy_setopt(curl, CURLOPT_QUICK_EXIT, 1L);
    // A link is a web address: no file://, ftp:// or other schemes, neither given nor redirected to.
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    // Redirects are followed below, not by libcurl: a refused one names its address, and a 303 turns a post into
    // a GET without the form's header.
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, userAgent.isEmpty() ? nullptr : userAgent.constData());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.get());
    if (ConnectTimeout > 0)
        curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, long(ConnectTimeout));
    curl_easy_setopt(curl, CURLOPT_SSLVERSION, long(CURL_SSLVERSION_TLSv1_2));
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    // With OpenSSL the CA file and the system's CA folder are both trusted, so this adds to the system store.
    if (!caFile.isEmpty())
        curl_easy_setopt(curl, CURLOPT_CAINFO, caFile.constData());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, OnWrite);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, OnHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, OnProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &t);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);

    long code = 0;
    for (int redirects = 0;; ++redirects) {
        curl_easy_setopt(curl, CURLOPT_URL, address.constData());
        errbuf[0] = '\0';
        t.lastActivity = Clock::now();
        t.lastDl = t.lastUl = 0;
        const CURLcode rc = KeepEventsFlowing ? RunTransferAside(curl, t) : RunTransfer(curl, t);

        code = 0;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &code);
        m_responseCode = int(code);
        const char *ct = nullptr;
        m_contentType = curl_easy_getinfo(curl, CURLINFO_CONTENT_TYPE, &ct) == CURLE_OK && ct ? QByteArray(ct) : QByteArray();
        const char *eff = nullptr;
        if (curl_easy_getinfo(curl, CURLINFO_EFFECTIVE_URL, &eff) == CURLE_OK && eff)
            m_effectiveUrl = QString::fromUtf8(eff);

        if (rc != CURLE_OK) {
            if (t.abandoned)
                throw EHttpTransferAbandoned(
                    QStringLiteral("Transferência interrompida: o agente está sendo fechado (%1)").arg(url));
            if (t.timedOut)
                throw EHttpClientError(QStringLiteral("Tempo de leitura esgotado: nenhum dado em %1 ms de %2")
                                           .arg(ReadTimeout).arg(url));
            if (t.totalTimedOut)
                throw EHttpClientError(QStringLiteral("Tempo total esgotado: a resposta não chegou inteira em %1 ms de %2")
                                           .arg(TotalTimeout).arg(url));
            if (t.tooLarge)
                throw EHttpClientError(QStringLiteral("Resposta maior que o limite de %1 bytes: %2")
                                           .arg(MaxResponseSize).arg(url));
            if (t.writeFailed)
                throw EHttpClientError(QStringLiteral("Não foi possível gravar a resposta de %1: %2")
                                           .arg(url, t.file ? t.file->errorString() : QString()));
            const QString detail = errbuf[0] ? QString::fromUtf8(errbuf).trimmed()
                                             : QString::fromUtf8(curl_easy_strerror(rc));
            throw EHttpClientError(detail);
        }

        // A 3xx with a Location is followed (libcurl gives it resolved against the address asked); without
        // one, it is an answer like any other.
        const char *next = nullptr;
        if (!t.skipBody || curl_easy_getinfo(curl, CURLINFO_REDIRECT_URL, &next) != CURLE_OK || !next || !*next)
            break;
        const QByteArray location(next);
        const QString scheme = QUrl(QString::fromUtf8(location)).scheme();
        if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
            throw EHttpClientError(QStringLiteral("Redirecionamento recusado para %1: só endereços http e https são seguidos")
                                       .arg(QString::fromUtf8(location)));
        if (MaxRedirects >= 0 && redirects >= MaxRedirects)
            throw EHttpClientError(QStringLiteral("Redirecionamento recusado para %1: mais de %2 redirecionamentos seguidos")
                                       .arg(QString::fromUtf8(location))
                                       .arg(MaxRedirects));
        // "See other": the server took the post and shows its result at the new address, to be read with a GET
        // (no body, no form header). Every other redirect keeps the request as it is.
        if (code == 303 && t.post) {
            t.post = false;
            curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
            headers = requestHeaders(false);
            curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.get());
        }
        address = location;
    }
    if (code < 200 || code >= 300) {
        const QByteArray line = t.statusLine.isEmpty() ? "HTTP " + QByteArray::number(code) : t.statusLine;
        throw EHttpStatusError(int(code), QString::fromLatin1(line));
    }
}

QByteArray THttpClient::Get(const QString &url)
{
    QByteArray body;
    Transfer t;
    t.buffer = &body;
    curl_easy_reset(static_cast<CURL *>(m_curl));
    Perform(url, t);
    return body;
}

void THttpClient::Get(const QString &url, const QString &fileName)
{
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        throw EHttpClientError(QStringLiteral("Não foi possível criar o arquivo %1: %2")
                                   .arg(fileName, file.errorString()));
    Transfer t;
    t.file = &file;
    curl_easy_reset(static_cast<CURL *>(m_curl));
    Perform(url, t);
    if (!file.commit())
        throw EHttpClientError(QStringLiteral("Não foi possível gravar o arquivo %1: %2")
                                   .arg(fileName, file.errorString()));
}

QString THttpClient::Post(const QString &url, const QList<Field> &fields)
{
    const QByteArray form = FormEncode(fields);
    QByteArray body;
    Transfer t;
    t.buffer = &body;
    CURL *curl = static_cast<CURL *>(m_curl);
    curl_easy_reset(curl);
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(form.size()));
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, form.constData());
    // A form post moved by a 301 or 302 (an http host moved to https, a path given its final slash) reaches the
    // new address as the same POST with the same fields, as after a 307 or 308: turned into a GET without a body,
    // as browsers do, a webhook would answer it without an order while the poll looks healthy.
    t.post = true;
    Perform(url, t);
    return DecodeText(body, ResponseCharset());
}
