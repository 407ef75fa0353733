/*
 * Tests THttpClient against a LocalHttpServer in the same process. Each test routes paths to
 * canned HttpReply answers, makes GET or POST calls, and then checks two things: the returned body
 * or the thrown EHttpClientError message, and the requests the server recorded. Client settings
 * such as headers, time-outs, the redirect bound and the response size limit are public fields set
 * before a call. The extra CA file is set through a static call rather than on each client, so
 * ExtraCaGuard restores it when a test ends. DecodeText and CharsetOf are static helpers, checked
 * both on their own and on a fetched body.
 */
#include "platform/HttpClient.h"

#include "support/LocalHttpServer.h"
#include "support/TestCertificates.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Runs `call` and gives the message of the EHttpClientError it throws (fails the test when it throws none).
template <typename F>
QString ErrorOf(F call)
{
    // The catch takes any exception derived from EHttpClientError and returns its message. Any
    // other exception type propagates out of the helper and fails the test.
    try {
        call();
    } catch (const EHttpClientError &e) {
        return e.Message();
    }
    // Reached only when the call returned normally. The empty QString returned then makes the
    // callers' isEmpty and equality checks fail as well.
    ADD_FAILURE() << "no EHttpClientError";
    return {};
}

// Scoped trust for the static extra CA file. The destructor resets it to an empty name, so a CA
// added for one test does not carry over to later tests, even when an assertion returns early.
class ExtraCaGuard
{
public:
    explicit ExtraCaGuard(const QString &file) { THttpClient::SetExtraCaFile(file); }
    ~ExtraCaGuard() { THttpClient::SetExtraCaFile({}); }
};

} // namespace

TEST(HttpClient, GetAndPostSendTheAgentsRequestHeadersByteExact)
{
    LocalHttpServer server;
    server.Route("/r", HttpReply::Text("ok"));
    {
        THttpClient c;
        EXPECT_EQ(c.Get(server.Url("/r")), QByteArray("ok"));
    }
    {
        THttpClient c;
        EXPECT_EQ(c.Post(server.Url("/r"), {{"wook", "VelnoriObserver"}}), QStringLiteral("ok"));
    }
    // Requests() lists what the server received in arrival order, so index 0 is the GET and index
    // 1 is the POST.
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 2);
    EXPECT_EQ(requests[0].Method, "GET");
    EXPECT_EQ(requests[1].Method, "POST");
    for (const auto &r : requests) {
        SCOPED_TRACE(r.Method.constData());
        // The same fixed set of headers is expected on GET and POST alike, including the form
        // Content-Type on a GET that has no body.
        EXPECT_EQ(r.Header("Accept"), "text/html, */*");
        EXPECT_EQ(r.Header("User-Agent"), "Mozilla/3.0 (compatible; IndyLibrary)");
        EXPECT_EQ(r.Header("Content-Type"), "application/x-www-form-urlencoded");
        EXPECT_EQ(r.Header("Cache-Control"), "no-cache");
        // With no Expect header, the POST body goes out together with the head instead of waiting
        // for a 100 Continue.
        EXPECT_FALSE(r.HasHeader("Expect"));
        // Counting case-insensitively catches a second Accept line, which a single Header() lookup
        // would hide.
        int accepts = 0;
        for (const auto &h : r.Headers)
            accepts += h.first.compare("Accept", Qt::CaseInsensitive) == 0;
        EXPECT_EQ(accepts, 1) << "the library's own Accept must be replaced, not doubled";
    }
}

TEST(HttpClient, LinksWithBlanksAndAccentsAreSentPercentEncoded)
{
    LocalHttpServer server;
    server.Route("/etq", HttpReply::Text("ok"));
    THttpClient c;
    // The link is given raw. Non-ASCII letters must go out as UTF-8 percent escapes and the blank
    // as %20. The already-encoded %2B must be kept, not encoded a second time into %252B.
    EXPECT_EQ(c.Get(server.Url("/etq") + QStringLiteral("?nome=Calção azul&cod=a%2Bb")), QByteArray("ok"));
    EXPECT_EQ(server.Requests().at(0).Target, "/etq?nome=Cal%C3%A7%C3%A3o%20azul&cod=a%2Bb");
}

TEST(HttpClient, HeadersAreConfigurablePerClient)
{
    LocalHttpServer server;
    server.Route("/r", HttpReply::Text("ok"));
    THttpClient c;
    // These per-client fields replace the defaults checked in the first test. An extra header with
    // an empty value is still sent, as a header with no value.
    c.Accept = "application/json";
    c.UserAgent = "Outro/1.0";
    c.ExtraHeaders = {{"X-Token", "abc"}, {"X-Empty", ""}};
    c.Get(server.Url("/r"));
    const auto r = server.Requests().at(0);
    EXPECT_EQ(r.Header("Accept"), "application/json");
    EXPECT_EQ(r.Header("User-Agent"), "Outro/1.0");
    EXPECT_EQ(r.Header("X-Token"), "abc");
    EXPECT_TRUE(r.HasHeader("X-Empty"));
    EXPECT_EQ(r.Header("X-Empty"), "");
}

TEST(HttpClient, PostSendsFieldsUrlEncodedInOrder)
{
    LocalHttpServer server;
    server.Route("/hook", HttpReply::Text("{\"Comanda\":\"4\"}", "application/json"));
    THttpClient c;
    // Fields are sent in the order given. The value holding &, = and non-ASCII text must be
    // escaped, so that FormFields() splits the body back into exactly three pairs.
    const QString answer = c.Post(server.Url("/hook"), {{"wook", "VelnoriObserver"},
                                                        {"obs", "sem cebola & sal=pouco ção"},
                                                        {"vazio", ""}});
    EXPECT_EQ(answer, QStringLiteral("{\"Comanda\":\"4\"}"));
    const auto r = server.Requests().at(0);
    EXPECT_TRUE(r.Body.startsWith("wook=VelnoriObserver&obs="));
    // Content-Length must match the encoded body, not the length of the unencoded field text.
    EXPECT_EQ(r.Header("Content-Length"), QByteArray::number(r.Body.size()));
    const auto fields = r.FormFields();
    ASSERT_EQ(fields.size(), 3);
    EXPECT_EQ(fields[1].second, QStringLiteral("sem cebola & sal=pouco ção"));
    EXPECT_EQ(fields[2].first, QStringLiteral("vazio"));
    EXPECT_EQ(fields[2].second, QString());
}

TEST(HttpClient, ErrorStatusesFailWithTheStatusLine)
{
    struct Case { int status; const char *message; };
    // The message is the whole status line, reason phrase included; for example, 404 gives
    // "HTTP/1.1 404 Not Found".
    const Case cases[] = {{404, "HTTP/1.1 404 Not Found"}, {500, "HTTP/1.1 500 Internal Server Error"},
                          {401, "HTTP/1.1 401 Unauthorized"}};
    LocalHttpServer server;
    for (const Case &k : cases) {
        SCOPED_TRACE(k.status);
        // Routing /s again in each round replaces the previous status, so one server serves all
        // three cases.
        server.Route("/s", HttpReply::WithStatus(k.status, "body of the error"));
        THttpClient c;
        try {
            c.Get(server.Url("/s"));
            ADD_FAILURE() << "no error";
        } catch (const EHttpStatusError &e) {
            EXPECT_EQ(e.Status(), k.status);
            EXPECT_EQ(e.Message(), QString::fromLatin1(k.message));
        }
        // ResponseCode() keeps the failing status after the throw.
        EXPECT_EQ(c.ResponseCode(), k.status);
        THttpClient p;
        // Post is checked through ErrorOf, which catches by the base type, so only its message is
        // compared here.
        EXPECT_EQ(ErrorOf([&] { p.Post(server.Url("/s"), {{"a", "1"}}); }), QString::fromLatin1(k.message));
    }
}

TEST(HttpClient, RedirectsAreFollowed)
{
    LocalHttpServer server;
    // The chain uses a relative Location (/b) and then an absolute one (the full URL of /c). The
    // client must resolve both forms.
    server.Route("/a", HttpReply::Redirect("/b", 301));
    server.Route("/b", HttpReply::Redirect(server.Url("/c").toUtf8(), 302));
    server.Route("/c", HttpReply::Text("final"));
    THttpClient c;
    EXPECT_EQ(c.Get(server.Url("/a")), QByteArray("final"));
    EXPECT_EQ(c.ResponseCode(), 200);
    // EffectiveUrl() reports the last address fetched, not the one asked for. The server saw three
    // requests, one per hop.
    EXPECT_EQ(c.EffectiveUrl(), server.Url("/c"));
    EXPECT_EQ(server.RequestCount(), 3);
}

// A webhook behind a redirect (an http host moved to https, a path given its final slash) must receive the poll's
// fields: libcurl's own way turns a 301 or 302 into a GET without a body, which the web application answers
// without an order. A 301, 302, 307 or 308 keeps the POST and its body; a 303 ("see other": the post was taken,
// its result is at the new address) is read with a GET, without the form's body or header, and its answer is the
// post's. A link's GET stays a GET.
TEST(HttpClient, ARedirectedPostKeepsItsFieldsAndA303ReadsTheResultWithAGet)
{
    struct Case
    {
        int status;
        QByteArray method;
        QByteArray body;
        QByteArray contentType;
    };
    const QByteArray form = "wook=VelnoriObserver&cnpj=11222333000181";
    const QByteArray formType = "application/x-www-form-urlencoded";
    const Case cases[] = {
        {301, "POST", form, formType},
        {302, "POST", form, formType},
        {303, "GET", {}, {}},
        {307, "POST", form, formType},
        {308, "POST", form, formType},
    };
    LocalHttpServer server;
    server.Route("/hook/", HttpReply::Text("{\"Comanda\":\"4\"}", "application/json"));
    for (const Case &k : cases) {
        SCOPED_TRACE(k.status);
        server.Route("/hook", HttpReply::Redirect("/hook/", k.status));
        // Counting from antes isolates this round's requests in the log the server shares across
        // rounds.
        const qsizetype antes = server.Requests().size();
        THttpClient c;
        EXPECT_EQ(c.Post(server.Url("/hook"), {{"wook", "VelnoriObserver"}, {"cnpj", "11222333000181"}}),
                  QStringLiteral("{\"Comanda\":\"4\"}"));
        EXPECT_EQ(c.EffectiveUrl(), server.Url("/hook/"));
        const auto requests = server.Requests().mid(antes);
        ASSERT_EQ(requests.size(), 2);
        EXPECT_EQ(requests[0].Method, "POST");
        EXPECT_EQ(requests[0].Body, form);
        EXPECT_EQ(requests[1].Path(), "/hook/");
        EXPECT_EQ(requests[1].Method, k.method);
        EXPECT_EQ(requests[1].Body, k.body);
        EXPECT_EQ(requests[1].Header("Content-Type"), k.contentType);
        // Content-Length appears only when a body is resent, so the GET after a 303 carries
        // neither a body nor a length.
        EXPECT_EQ(requests[1].HasHeader("Content-Length"), !k.body.isEmpty());
        // The agent's other headers go along either way.
        EXPECT_EQ(requests[1].Header("Accept"), "text/html, */*");
        EXPECT_EQ(requests[1].Header("Cache-Control"), "no-cache");

        // A plain GET through the same redirect stays a GET for every status, 307 and 308
        // included.
        THttpClient g;
        EXPECT_EQ(g.Get(server.Url("/hook")), QByteArray("{\"Comanda\":\"4\"}"));
        EXPECT_EQ(server.Requests().constLast().Method, "GET");
    }

    // Once a GET, it stays one through the redirects after; a redirect's own body is never the answer.
    HttpReply moved = HttpReply::Redirect("/hook/", 301);
    // The redirect's own body is there to show that it is dropped and never returned as the
    // answer.
    moved.Body = "<html>moved</html>";
    server.Route("/resultado", moved);
    server.Route("/pedido", HttpReply::Redirect("/resultado", 303));
    const qsizetype antes = server.Requests().size();
    THttpClient c;
    EXPECT_EQ(c.Post(server.Url("/pedido"), {{"wook", "VelnoriObserver"}}), QStringLiteral("{\"Comanda\":\"4\"}"));
    QByteArrayList methods;
    for (const auto &r : server.Requests().mid(antes))
        methods << r.Method + ' ' + r.Path();
    // After the 303 the method is GET, and it stays GET through the later 301 rather than going
    // back to POST.
    EXPECT_EQ(methods, (QByteArrayList{"POST /pedido", "GET /resultado", "GET /hook/"}));
}

// A refused redirect names the address it was sent to, so the technician knows which one to fix; a redirect
// without a Location is an answer with its status.
TEST(HttpClient, RedirectsThatNeverEndOrLeaveTheWebFailNamingTheAddress)
{
    LocalHttpServer server;
    server.Route("/loop", HttpReply::Redirect("/loop"));
    server.Route("/file", HttpReply::Redirect("file:///etc/passwd"));
    server.Route("/ftp", HttpReply::Redirect("ftp://127.0.0.1/pub/x", 301));
    server.Route("/nowhere", HttpReply::WithStatus(302));   // a redirect without a Location
    server.Route("/c1", HttpReply::Redirect("/c2"));
    server.Route("/c2", HttpReply::Redirect("/c3"));
    server.Route("/c3", HttpReply::Redirect("/c4"));
    server.Route("/c4", HttpReply::Text("fim"));
    struct Case
    {
        const char *path;
        int maxRedirects;
        QString message;
    };
    // Both messages name the refused address. For too many hops, that is the Location that would
    // have passed the bound, and the message also quotes the bound.
    const QString tooMany = QStringLiteral("Redirecionamento recusado para %1: mais de %2 redirecionamentos seguidos");
    const QString notWeb = QStringLiteral("Redirecionamento recusado para %1: só endereços http e https são seguidos");
    // Worked bounds: /c1 with 2 allowed follows to /c2 and /c3, then refuses the third hop and
    // names /c4. /c2 with 0 allowed refuses its first hop and names /c3. A 302 without a Location
    // is not followed, so its message is the status line.
    const Case cases[] = {
        {"/loop", 15, tooMany.arg(server.Url("/loop")).arg(15)},
        {"/file", 15, notWeb.arg(QStringLiteral("file:///etc/passwd"))},
        {"/ftp", 15, notWeb.arg(QStringLiteral("ftp://127.0.0.1/pub/x"))},
        {"/nowhere", 15, QStringLiteral("HTTP/1.1 302 Found")},
        {"/c1", 2, tooMany.arg(server.Url("/c4")).arg(2)},
        {"/c2", 0, tooMany.arg(server.Url("/c3")).arg(0)},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.path);
        const qsizetype antes = server.Requests().size();
        THttpClient c;
        c.MaxRedirects = k.maxRedirects;
        EXPECT_EQ(ErrorOf([&] { c.Get(server.Url(QString::fromLatin1(k.path))); }), k.message);
        // A post keeps its method through redirects, within the same bounds.
        THttpClient p;
        p.MaxRedirects = k.maxRedirects;
        EXPECT_EQ(ErrorOf([&] { p.Post(server.Url(QString::fromLatin1(k.path)), {{"wook", "x"}}); }), k.message);
        // Each client sends at most MaxRedirects + 1 requests: the first, plus one for each hop
        // followed. The factor 2 covers the GET client and the POST client.
        EXPECT_LE(server.Requests().size() - antes, 2 * (k.maxRedirects + 1));
    }
    // Only the first case, with a bound of 15, fetched /loop. This line therefore ties that figure
    // to the default bound.
    EXPECT_EQ(server.RequestCount("/loop"), 2 * (THttpClient().MaxRedirects + 1));
    // Within the bound, the chain is followed to its end.
    THttpClient c;
    c.MaxRedirects = 3;
    EXPECT_EQ(c.Get(server.Url("/c1")), QByteArray("fim"));
    THttpClient d;
    // A file: link given directly, not reached through a redirect, is refused as well.
    EXPECT_FALSE(ErrorOf([&] { d.Get(QStringLiteral("file:///etc/passwd")); }).isEmpty());
}

TEST(HttpClient, UnreachableHostFailsWithTheReason)
{
    THttpClient c;
    c.ConnectTimeout = 2000;
    const QString message =
        ErrorOf([&] { c.Get(QStringLiteral("http://127.0.0.1:%1/x").arg(LocalHttpServer::UnusedPort())); });
    EXPECT_TRUE(message.contains(QStringLiteral("127.0.0.1"))) << message.toStdString();
    THttpClient bad;
    // Text that is not a URL must throw instead of sending anything.
    EXPECT_FALSE(ErrorOf([&] { bad.Get(QStringLiteral("not a link")); }).isEmpty());
}

TEST(HttpClient, ServerThatNeverAnswersIsAbandonedAfterTheReadTimeout)
{
    LocalHttpServer server;
    server.Route("/hang", HttpReply::Hanging());
    THttpClient c;
    c.ConnectTimeout = 2000;
    // ReadTimeout is the wait for data, in ms, and the message must quote it as "1000 ms".
    c.ReadTimeout = 1000;
    QElapsedTimer clock;
    clock.start();
    const QString message = ErrorOf([&] { c.Get(server.Url("/hang")); });
    const qint64 elapsed = clock.elapsed();
    // The lower bound of 950 rather than 1000 leaves room for timer granularity.
    EXPECT_GE(elapsed, 950);
    // Abandoned near the time-out; the upper bound leaves room for a busy machine.
    EXPECT_LT(elapsed, 4000);
    EXPECT_TRUE(message.contains(QStringLiteral("1000 ms"))) << message.toStdString();

    // A body that stalls half-way is abandoned the same way.
    HttpReply stalling = HttpReply::Text("parado");
    // A gap of 1600 ms between pieces is longer than the 1000 ms read time-out, so the first gap
    // trips it.
    stalling.TrickleMs = 1600;
    server.Route("/stall", stalling);
    clock.restart();
    EXPECT_TRUE(ErrorOf([&] { c.Get(server.Url("/stall")); }).contains(QStringLiteral("1000 ms")));
    EXPECT_LT(clock.elapsed(), 4000);
}

TEST(HttpClient, ReadTimeoutIsTheWaitForTheNextByteNotTheWholeExchange)
{
    // A slow start and a body trickling in for longer than the read time-out: every byte comes in time, so it
    // arrives. Each gap stays a second under the time-out, so a busy machine cannot turn it into a stall.
    LocalHttpServer server;
    HttpReply slow = HttpReply::Text("devagar!");
    // "devagar!" has 8 bytes. After the 500 ms start, its pieces come 250 ms apart, so the
    // exchange lasts at least 500 + 7 × 250 = 2250 ms. That is longer than the 1500 ms read
    // time-out, yet no single wait exceeds 500 ms.
    slow.DelayMs = 500;
    slow.TrickleMs = 250;
    server.Route("/slow", slow);
    THttpClient c;
    c.ReadTimeout = 1500;
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(c.Get(server.Url("/slow")), QByteArray("devagar!"));
    // A time above 1500 ms proves the transfer outlasted the read time-out and still succeeded.
    EXPECT_GT(clock.elapsed(), 1500);
}

TEST(HttpClient, ATricklingAnswerEndsAtTheTotalTimeLimit)
{
    // A byte every 200 ms keeps the read time-out from ever running out; the whole exchange still has its limit.
    LocalHttpServer server;
    // At 200 ms a byte, the 100 bytes would take about 20 s. ReadTimeout is set to 20000 so that
    // only TotalTimeout, at 1000, can end the exchange.
    HttpReply trickle = HttpReply::Text(QByteArray(100, 'x'));
    trickle.TrickleMs = 200;
    server.Route("/gotas", trickle);
    THttpClient c;
    c.ReadTimeout = 20000;
    c.TotalTimeout = 1000;
    QElapsedTimer clock;
    clock.start();
    const QString message = ErrorOf([&] { c.Get(server.Url("/gotas")); });
    EXPECT_GE(clock.elapsed(), 950);
    EXPECT_LT(clock.elapsed(), 8000) << "the 20 s of the whole trickle were waited for";
    // The prefix tells a total time-out apart from a read time-out, whose message also quotes
    // "1000 ms".
    EXPECT_TRUE(message.startsWith(QStringLiteral("Tempo total esgotado"))) << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("1000 ms"))) << message.toStdString();

    // An answer that comes whole within the limit is taken.
    server.Route("/rapido", HttpReply::Text("ok"));
    EXPECT_EQ(c.Get(server.Url("/rapido")), QByteArray("ok"));
}

TEST(HttpClient, AnswerLargerThanTheLimitFails)
{
    LocalHttpServer server;
    server.Route("/big", HttpReply::Text(QByteArray(10000, 'x')));
    THttpClient c;
    // The limit is quoted in the message. Raising it to exactly the body size, 10000, lets the
    // same answer through, so a body equal to the limit is accepted.
    c.MaxResponseSize = 4096;
    EXPECT_TRUE(ErrorOf([&] { c.Get(server.Url("/big")); }).contains(QStringLiteral("4096")));
    c.MaxResponseSize = 10000;
    EXPECT_EQ(c.Get(server.Url("/big")).size(), 10000);
}

TEST(HttpClient, GetIntoFileReplacesItOnlyWhenTheAnswerArrived)
{
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("qrcode.png"));
    LocalHttpServer server;
    // The binary content has embedded NULs. sizeof minus 1 drops only the literal's terminator, so
    // the QByteArray keeps every byte.
    static const char raw[] = "\x89PNG\r\n\x1a\n\0\0binary";
    const QByteArray picture(raw, sizeof raw - 1);
    server.Route("/qr.png", HttpReply::Text(picture, "image/png"));
    server.Route("/missing.png", HttpReply::WithStatus(404, "no such picture"));

    HttpReply moved = HttpReply::Redirect("/qr.png");
    moved.Body = "<html>moved</html>";
    server.Route("/moved.png", moved);

    THttpClient c;
    // The two-argument Get writes the body to the named file. It is reached through a redirect
    // whose own HTML body must not end up in the file.
    c.Get(server.Url("/moved.png"), name);
    QFile f(name);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), picture);
    f.close();

    EXPECT_FALSE(ErrorOf([&] { c.Get(server.Url("/missing.png"), name); }).isEmpty());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), picture) << "a failed download must not clobber the file";
    f.close();

    // A target in a folder that does not exist fails with an error instead of silently losing the
    // body.
    EXPECT_FALSE(ErrorOf([&] { c.Get(server.Url("/qr.png"), dir.filePath(QStringLiteral("no/such/folder/x.png"))); })
                     .isEmpty());
}

TEST(HttpClient, AnswerTextIsDecodedInTheDeclaredCharsetElseUtf8ElseCp1252)
{
    const QByteArray utf8 = QStringLiteral("Pão ação").toUtf8();
    const QByteArray cp1252("P\xe3o a\xe7\xe3o \x80");
    struct Case { const char *name; QByteArray bytes; QByteArray charset; QString expected; };
    // The order of choice these cases trace: a declared, known charset is used when the bytes fit
    // it. Otherwise valid UTF-8 is read as UTF-8. Bytes that are not valid UTF-8 fall back to
    // Windows-1252, even under a declared UTF-8. A declared Latin-1 is read as Windows-1252.
    const Case cases[] = {
        {"no charset, UTF-8 bytes", utf8, "", QStringLiteral("Pão ação")},
        {"no charset, 8-bit bytes", cp1252, "", QStringLiteral("Pão ação €")},
        {"declared UTF-8", utf8, "utf-8", QStringLiteral("Pão ação")},
        {"declared UTF-8 but 8-bit bytes: nothing lost", cp1252, "utf-8", QStringLiteral("Pão ação €")},
        {"declared Windows-1252", cp1252, "windows-1252", QStringLiteral("Pão ação €")},
        {"declared Latin-1 reads as Windows-1252", cp1252, "iso-8859-1", QStringLiteral("Pão ação €")},
        {"declared Latin-1, UTF-8 bytes: each byte a character", QByteArray("\xc3\xa3"), "iso-8859-1",
         QStringLiteral("Ã£")},
        {"declared UTF-16LE", QByteArray("P\0\xe3\0o\0", 6), "utf-16le", QStringLiteral("Pão")},
        {"unknown charset", utf8, "x-nobody-knows", QStringLiteral("Pão ação")},
        {"byte-order mark dropped", QByteArray("\xef\xbb\xbf[]"), "", QStringLiteral("[]")},
        {"empty", QByteArray(), "utf-8", QString()},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        EXPECT_EQ(THttpClient::DecodeText(k.bytes, k.charset), k.expected);
    }
}

TEST(HttpClient, CharsetIsTakenFromTheContentType)
{
    struct Case { QByteArray contentType; QByteArray charset; };
    // CharsetOf matches the parameter name regardless of case, also after other parameters. It
    // strips quotes and the blanks around the = and the value, and lower-cases the result. A type
    // with no charset gives an empty result.
    const Case cases[] = {
        {"application/json; charset=UTF-8", "utf-8"},
        {"text/html;charset=\"ISO-8859-1\"", "iso-8859-1"},
        {"text/plain; format=flowed; Charset = windows-1252 ", "windows-1252"},
        {"application/json", ""},
        {"", ""},
    };
    for (const Case &k : cases)
        EXPECT_EQ(THttpClient::CharsetOf(k.contentType), k.charset) << k.contentType.constData();

    LocalHttpServer server;
    server.Route("/latin", HttpReply::Text("P\xe3o", "text/plain; charset=ISO-8859-1"));
    THttpClient c;
    const QByteArray body = c.Get(server.Url("/latin"));
    // After a Get, the client keeps the Content-Type exactly as sent and its charset in lower
    // case.
    EXPECT_EQ(c.ResponseContentType(), "text/plain; charset=ISO-8859-1");
    EXPECT_EQ(c.ResponseCharset(), "iso-8859-1");
    EXPECT_EQ(THttpClient::DecodeText(body, c.ResponseCharset()), QStringLiteral("Pão"));
    THttpClient p;
    // Post returns decoded text, so it applies the response charset itself, with no DecodeText
    // call from the caller.
    EXPECT_EQ(p.Post(server.Url("/latin"), {}), QStringLiteral("Pão"));
}

TEST(HttpClient, HttpsWorksWithATrustedCaAndFailsWithAnUnknownOne)
{
    const TestCertificateSet &a = TestCertificates(0);
    // Sets 0 and 1 each have their own CA, so trusting the CA of a must not make b's server
    // trusted.
    const TestCertificateSet &b = TestCertificates(1);
    LocalHttpServer serverA(a.ServerTls());
    LocalHttpServer serverB(b.ServerTls());
    serverA.Route("/x", HttpReply::Text("seguro"));
    serverB.Route("/x", HttpReply::Text("seguro"));
    ASSERT_TRUE(serverA.Url("/x").startsWith(QStringLiteral("https://")));

    {
        THttpClient c;   // the system store alone knows neither test CA
        EXPECT_FALSE(ErrorOf([&] { c.Get(serverA.Url("/x")); }).isEmpty());
    }
    // From here to the end of the test, a's CA file is trusted in addition to the system store.
    ExtraCaGuard trustA(a.CaFile);
    {
        THttpClient c;
        EXPECT_EQ(c.Get(serverA.Url("/x")), QByteArray("seguro"));
        EXPECT_EQ(c.Post(serverA.Url("/x"), {{"a", "1"}}), QStringLiteral("seguro"));
    }
    {
        THttpClient c;
        EXPECT_FALSE(ErrorOf([&] { c.Get(serverB.Url("/x")); }).isEmpty());
    }
    // With no requests recorded, b's connection failed during the TLS handshake, before any HTTP
    // request was sent.
    EXPECT_EQ(serverB.RequestCount(), 0);
}

TEST(HttpClient, BadLinksFailWithAnErrorAndReachNoOtherAddress)
{
    LocalHttpServer server;
    server.Route("/etq", HttpReply::Text("ok"));
    const QString good = server.Url("/etq");
    struct Case { const char *name; QString link; };
    const Case cases[] = {
        {"empty", QString()},
        {"blanks only", QStringLiteral("   ")},
        {"no address", QStringLiteral("http://")},
        {"unsupported scheme", QStringLiteral("ftp://127.0.0.1:%1/etq").arg(server.Port())},
        {"port out of range", QStringLiteral("http://127.0.0.1:99999/etq")},
        {"unclosed IPv6 bracket", QStringLiteral("http://[::1/etq")},
        // Whatever follows a NUL must not be cut away to fetch a shorter link (here the server's root).
        {"embedded NUL", good + QChar(0) + QStringLiteral("/outra")},
        {"NUL after the host", QStringLiteral("http://127.0.0.1:%1").arg(server.Port()) + QChar(0) + QStringLiteral("/etq")},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        THttpClient c;
        // The short time-outs keep a case that wrongly connects from holding up the loop.
        c.ConnectTimeout = 2000;
        c.ReadTimeout = 2000;
        EXPECT_FALSE(ErrorOf([&] { c.Get(k.link); }).isEmpty());
    }
    // The only one that reached the server is the NUL in the path, sent whole and percent-encoded (404 here).
    ASSERT_EQ(server.RequestCount(), 1);
    EXPECT_EQ(server.Requests().at(0).Target, "/etq%00/outra");
}

TEST(HttpClient, HttpsChecksThatTheCertificateNamesTheHost)
{
    // A certificate from a trusted CA but for another host is what a man in the middle would show.
    const TestCertificateSet &other = TestCertificates(2);
    LocalHttpServer server(other.ServerTls());
    server.Route("/x", HttpReply::Text("seguro"));
    // With the CA trusted, the only ground left for failing is the name mismatch. The message must
    // name the host that was asked for.
    ExtraCaGuard trust(other.CaFile);
    THttpClient c;
    const QString message = ErrorOf([&] { c.Get(server.Url("/x")); });
    EXPECT_TRUE(message.contains(QStringLiteral("127.0.0.1"))) << message.toStdString();
    // No request reached the server, so the check failed during the handshake.
    EXPECT_EQ(server.RequestCount(), 0);
}
