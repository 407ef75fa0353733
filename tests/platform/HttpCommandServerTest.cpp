#include "platform/HttpCommandServer.h"

#include "platform/PdvException.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>
#include <memory>

namespace {

using Params = QList<QPair<QString, QString>>;

bool Pump(const std::function<bool()> &done, int ms = 10000)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

struct Answer
{
    int status = 0;
    QByteArray body;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QList<QNetworkReply::RawHeaderPair> headers;
    QByteArray Header(const QByteArray &name) const
    {
        for (const auto &h : headers)
            if (h.first.compare(name, Qt::CaseInsensitive) == 0)
                return h.second;
        return {};
    }
};

// A real server on 127.0.0.1 (any free port) whose handler records what it was given.
class HttpCommandServerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        server = std::make_unique<THttpCommandServer>(
            [this](const THttpRequestInfo &r) {
                requests.append(r);
                if (onRequest)
                    onRequest(r);
            },
            [this](const QString &line) { logLines << line; });
        server->SetIdleTimeout(1000);
        ASSERT_TRUE(server->Listen(0)) << server->ErrorString().toStdString();
        ASSERT_NE(server->Port(), 0);
    }

    QUrl Url(const QString &pathAndQuery = QStringLiteral("/")) const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(server->Port()).arg(pathAndQuery));
    }

    Answer Send(const QByteArray &verb, const QUrl &url, const QByteArray &body = {},
                const QList<QPair<QByteArray, QByteArray>> &headers = {})
    {
        QNetworkRequest request(url);
        for (const auto &h : headers)
            request.setRawHeader(h.first, h.second);
        std::unique_ptr<QNetworkReply> reply(nam.sendCustomRequest(request, verb, body));
        EXPECT_TRUE(Pump([&] { return reply->isFinished(); }));
        Answer a;
        a.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        a.body = reply->readAll();
        a.error = reply->error();
        a.headers = reply->rawHeaderPairs();
        return a;
    }

    Answer PostForm(const QByteArray &body, const QString &pathAndQuery = QStringLiteral("/"))
    {
        return Send("POST", Url(pathAndQuery), body, {{"Content-Type", "application/x-www-form-urlencoded"}});
    }

    // Raw bytes in, whatever arrives until the server closes or answers.
    QByteArray Raw(const QByteArray &head, qint64 bodyBytes, bool waitForClose)
    {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, server->Port());
        EXPECT_TRUE(Pump([&] { return socket.state() == QAbstractSocket::ConnectedState; }));
        socket.write(head);
        const QByteArray chunk(64 * 1024, 'a');
        QByteArray answer;
        qint64 sent = 0;
        while (sent < bodyBytes && socket.state() == QAbstractSocket::ConnectedState) {
            const qint64 n = qMin<qint64>(chunk.size(), bodyBytes - sent);
            socket.write(chunk.constData(), n);
            sent += n;
            Pump([&] { return socket.bytesToWrite() < 1024 * 1024; });
            answer += socket.readAll();
        }
        Pump([&] {
            answer += socket.readAll();
            return waitForClose ? socket.state() == QAbstractSocket::UnconnectedState : answer.contains("\r\n\r\n");
        });
        return answer;
    }

    QNetworkAccessManager nam;
    std::unique_ptr<THttpCommandServer> server;
    QList<THttpRequestInfo> requests;
    QStringList logLines;
    std::function<void(const THttpRequestInfo &)> onRequest;
};

} // namespace

TEST(HttpForm, DecodesFormEncodedText)
{
    struct Case
    {
        const char *name;
        QByteArray encoded;
        Params expected;
    };
    const Case cases[] = {
        {"pairs in order", "a=1&b=2", {{"a", "1"}, {"b", "2"}}},
        {"plus is a blank, encoded plus is a plus", "t=a+b%2Bc", {{"t", "a b+c"}}},
        {"UTF-8", "TipoImpressao=Or%C3%A7amento", {{"TipoImpressao", "Orçamento"}}},
        {"not UTF-8: Windows-1252", "TipoImpressao=Or%E7amento+%80", {{"TipoImpressao", "Orçamento €"}}},
        {"raw bytes that are not UTF-8", "n=\xe7\xe3o", {{"n", "ção"}}},
        {"names are decoded too", "Dados%50rincipais=x", {{"DadosPrincipais", "x"}}},
        {"empty pieces skipped", "&a=1&&b=&", {{"a", "1"}, {"b", ""}}},
        {"a name without =", "flag&x=1", {{"flag", ""}, {"x", "1"}}},
        {"value keeps further =", "Link=http://h/x?a=1&b=2", {{"Link", "http://h/x?a=1"}, {"b", "2"}}},
        {"encoded & and = in a value", "Link=http%3A%2F%2Fh%2Fx%3Fa%3D1%26b%3D2", {{"Link", "http://h/x?a=1&b=2"}}},
        {"stray percent signs stay", "p=100%&q=%zz%4", {{"p", "100%"}, {"q", "%zz%4"}}},
        {"JSON value", "DadosPrincipais=%5B%7B%22Nome%22%3A%22Jos%C3%A9%22%7D%5D", {{"DadosPrincipais", "[{\"Nome\":\"José\"}]"}}},
        {"empty text", "", {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(DecodeFormParams(c.encoded), c.expected) << c.name;
}

TEST(HttpForm, ParamByNameIgnoresCaseFirstWinsAbsentIsEmpty)
{
    THttpRequestInfo r;
    r.Params = {{"tipoimpressao", "primeiro"}, {"TipoImpressao", "segundo"}, {"Vazio", ""}};
    EXPECT_EQ(r.Param("TIPOIMPRESSAO"), QStringLiteral("primeiro"));
    EXPECT_EQ(r.Param("Vazio"), QString());
    EXPECT_EQ(r.Param("Ausente"), QString());
}

TEST(HttpPort, FixedPortUnlessTheEnvironmentNamesAnother)
{
    struct Case
    {
        const char *value;
        quint16 port;
    };
    const Case cases[] = {{nullptr, 8089}, {"12345", 12345}, {"abc", 8089}, {"0", 8089}, {"70000", 8089}, {"", 8089}};
    for (const Case &c : cases) {
        if (c.value)
            qputenv("VELNORI_HTTP_PORT", c.value);
        else
            qunsetenv("VELNORI_HTTP_PORT");
        EXPECT_EQ(THttpCommandServer::ConfiguredPort(), c.port) << (c.value ? c.value : "(unset)");
    }
    qunsetenv("VELNORI_HTTP_PORT");
    EXPECT_EQ(THttpCommandServer::DefaultPort, 8089);
}

TEST_F(HttpCommandServerTest, PostFormReachesTheHandlerAndGetsAnEmpty200)
{
    const Answer a = PostForm("TipoImpressao=Or%C3%A7amento&DadosPrincipais=%5B%5D", QStringLiteral("/imprimir?Link=q"));
    EXPECT_EQ(a.status, 200);
    EXPECT_TRUE(a.body.isEmpty());
    EXPECT_EQ(a.Header("Access-Control-Allow-Origin"), "*");
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].Command, QStringLiteral("POST"));
    EXPECT_EQ(requests[0].Document, QStringLiteral("/imprimir"));
    EXPECT_EQ(requests[0].Params, (Params{{"Link", "q"}, {"TipoImpressao", "Orçamento"}, {"DadosPrincipais", "[]"}}));
    EXPECT_TRUE(logLines.isEmpty());
}

TEST_F(HttpCommandServerTest, BodiesInWindows1252AndWithoutContentTypeAreRead)
{
    EXPECT_EQ(PostForm("TipoImpressao=Or\xe7" "amento").status, 200);
    EXPECT_EQ(Send("POST", Url(), "a=%E7").status, 200); // no content type: read as a form all the same
    ASSERT_EQ(requests.size(), 2);
    EXPECT_EQ(requests[0].Param("TipoImpressao"), QStringLiteral("Orçamento"));
    EXPECT_EQ(requests[1].Param("a"), QStringLiteral("ç"));
}

TEST_F(HttpCommandServerTest, OtherBodiesAreNotTakenForForms)
{
    EXPECT_EQ(Send("POST", Url(), "{\"TipoImpressao\":\"Recibo40\"}", {{"Content-Type", "application/json"}}).status, 200);
    ASSERT_EQ(requests.size(), 1);
    EXPECT_TRUE(requests[0].Params.isEmpty());
}

TEST_F(HttpCommandServerTest, GetCarriesItsQueryToTheHandler)
{
    EXPECT_EQ(Send("GET", Url(QStringLiteral("/?TipoImpressao=Recibo40&n=a+b%C3%A7"))).status, 200);
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].Command, QStringLiteral("GET"));
    EXPECT_EQ(requests[0].Params, (Params{{"TipoImpressao", "Recibo40"}, {"n", "a bç"}}));
}

TEST_F(HttpCommandServerTest, PreflightIsAnsweredWithoutTheHandler)
{
    const Answer a = Send("OPTIONS", Url(), {},
                          {{"Origin", "http://loja.local"},
                           {"Access-Control-Request-Method", "POST"},
                           {"Access-Control-Request-Headers", "content-type,x-pedido"},
                           {"Access-Control-Request-Private-Network", "true"}});
    EXPECT_EQ(a.status, 204);
    EXPECT_EQ(a.Header("Access-Control-Allow-Origin"), "*");
    EXPECT_TRUE(a.Header("Access-Control-Allow-Methods").contains("POST"));
    EXPECT_EQ(a.Header("Access-Control-Allow-Headers"), "content-type,x-pedido");
    EXPECT_EQ(a.Header("Access-Control-Allow-Private-Network"), "true");
    EXPECT_TRUE(requests.isEmpty());
}

TEST_F(HttpCommandServerTest, AHandlerErrorAnswers500AndTheServerGoesOn)
{
    onRequest = [](const THttpRequestInfo &) { throw EInOutError(QStringLiteral("disco cheio")); };
    EXPECT_EQ(PostForm("a=1").status, 500);
    onRequest = nullptr;
    EXPECT_EQ(PostForm("a=2").status, 200);
    EXPECT_EQ(requests.size(), 2);
}

TEST_F(HttpCommandServerTest, ALongHandlerIsNotCutAsIdle)
{
    onRequest = [](const THttpRequestInfo &) { Pump([] { return false; }, 1500); };
    EXPECT_EQ(PostForm("a=1").status, 200);
}

TEST_F(HttpCommandServerTest, AHandlerThatRunsTheEventLoopStillGetsItsAnswerOut)
{
    // The command handler lets pending messages run; another request may be served meanwhile.
    bool nested = false;
    onRequest = [&](const THttpRequestInfo &r) {
        if (r.Param("n") == QLatin1String("1")) {
            QNetworkRequest second(Url());
            second.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
            std::unique_ptr<QNetworkReply> reply(nam.post(second, QByteArray("n=2")));
            nested = Pump([&] { return reply->isFinished(); });
        }
    };
    EXPECT_EQ(PostForm("n=1").status, 200);
    EXPECT_TRUE(nested);
    EXPECT_EQ(requests.size(), 2);
}

TEST_F(HttpCommandServerTest, BodyAtTheLimitIsTakenOneByteMoreIsRefusedBeforeItArrives)
{
    QByteArray body = "x=";
    body += QByteArray(THttpCommandServer::MaxBodySize - body.size(), 'a');
    EXPECT_EQ(PostForm(body).status, 200);
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].Param("x").size(), THttpCommandServer::MaxBodySize - 2);
    EXPECT_TRUE(logLines.isEmpty());

    // The declared length alone is enough: the answer comes before any byte of the body is sent.
    const QByteArray head = "POST / HTTP/1.1\r\nHost: x\r\nContent-Type: application/x-www-form-urlencoded\r\n"
                            "Content-Length: " + QByteArray::number(THttpCommandServer::MaxBodySize + 1) + "\r\n\r\n";
    const QByteArray answer = Raw(head, 0, false);
    EXPECT_TRUE(answer.startsWith("HTTP/1.1 413")) << answer.toStdString();
    EXPECT_EQ(requests.size(), 1);
    EXPECT_EQ(logLines, QStringList{THttpCommandServer::BodyTooLargeMessage});
    EXPECT_EQ(THttpCommandServer::BodyTooLargeMessage, QStringLiteral("Comando recusado: corpo da requisição maior que 16 MB"));
}

TEST_F(HttpCommandServerTest, ABodyOfUnknownLengthIsCutOffWhileItArrives)
{
    // Chunked: no declared length, so the guard counts the bytes.
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, server->Port());
    ASSERT_TRUE(Pump([&] { return socket.state() == QAbstractSocket::ConnectedState; }));
    socket.write("POST / HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n");
    const QByteArray chunk = "10000\r\n" + QByteArray(0x10000, 'a') + "\r\n";
    QByteArray answer;
    for (int i = 0; i < 400 && !answer.contains("413") && socket.state() == QAbstractSocket::ConnectedState; ++i) {
        socket.write(chunk);
        Pump([&] { return socket.bytesToWrite() < 512 * 1024; });
        answer += socket.readAll();
    }
    Pump([&] {
        answer += socket.readAll();
        return answer.contains("\r\n\r\n");
    });
    EXPECT_TRUE(answer.startsWith("HTTP/1.1 413")) << answer.left(200).toStdString();
    EXPECT_TRUE(requests.isEmpty());
    EXPECT_EQ(logLines, QStringList{THttpCommandServer::BodyTooLargeMessage});
    // The server keeps serving.
    EXPECT_EQ(PostForm("a=1").status, 200);
}

TEST_F(HttpCommandServerTest, AHeadThatNeverEndsIsRefusedAsAHead)
{
    // One header line that goes on past the limit: refused while it arrives, and logged as what it is.
    const QByteArray answer = Raw("GET / HTTP/1.1\r\nHost: x\r\nX-Longo: ", THttpCommandServer::MaxBodySize + 256 * 1024, false);
    EXPECT_TRUE(answer.startsWith("HTTP/1.1 431")) << answer.left(200).toStdString();
    EXPECT_TRUE(requests.isEmpty());
    EXPECT_EQ(logLines, QStringList{THttpCommandServer::HeaderTooLargeMessage});
    EXPECT_EQ(THttpCommandServer::HeaderTooLargeMessage, QStringLiteral("Comando recusado: cabeçalho da requisição maior que 16 MB"));
    EXPECT_EQ(PostForm("a=1").status, 200);
}

TEST_F(HttpCommandServerTest, RefusedUploadIsDrainedSoTheClientReadsThe413)
{
    const Answer a = PostForm(QByteArray(THttpCommandServer::MaxBodySize + 100, 'a'));
    EXPECT_EQ(a.status, 413);
    EXPECT_TRUE(requests.isEmpty());
    EXPECT_EQ(logLines, QStringList{THttpCommandServer::BodyTooLargeMessage});
}

TEST_F(HttpCommandServerTest, GarbageAndIdleConnectionsAreClosedKeepAliveWorks)
{
    // Bytes the parser gives up on, and a connection that says nothing: both closed after the idle time.
    QElapsedTimer t;
    t.start();
    EXPECT_TRUE(Raw("\x16\x03\x01 this is not HTTP\r\n\r\n", 0, true).isEmpty());
    EXPECT_TRUE(Raw("", 0, true).isEmpty());
    EXPECT_LT(t.elapsed(), 5000);
    // Two requests on one connection, each answered.
    const QByteArray two = Raw("POST / HTTP/1.1\r\nHost: x\r\nContent-Length: 3\r\n\r\na=1"
                               "POST / HTTP/1.1\r\nHost: x\r\nContent-Length: 3\r\nConnection: close\r\n\r\na=2",
                               0, true);
    EXPECT_EQ(two.count("HTTP/1.1 200"), 2) << two.toStdString();
    EXPECT_EQ(requests.size(), 2);
    EXPECT_EQ(PostForm("a=3").status, 200);
}

TEST_F(HttpCommandServerTest, AClientWaitingForContinueIsToldToSendAtOnce)
{
    const QByteArray head = "POST / HTTP/1.1\r\nHost: x\r\nContent-Length: 3\r\nExpect: 100-continue\r\n\r\n";
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, server->Port());
    ASSERT_TRUE(Pump([&] { return socket.state() == QAbstractSocket::ConnectedState; }));
    socket.write(head);
    QByteArray answer;
    ASSERT_TRUE(Pump([&] { answer += socket.readAll(); return answer.contains("\r\n\r\n"); }, 3000));
    EXPECT_EQ(answer, "HTTP/1.1 100 Continue\r\n\r\n");
    socket.write("a=1");
    ASSERT_TRUE(Pump([&] { answer += socket.readAll(); return answer.contains("200"); }, 3000));
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].Param("a"), QStringLiteral("1"));
}

TEST_F(HttpCommandServerTest, ListensOnLoopbackOnlyAndReportsATakenPort)
{
    THttpCommandServer second([](const THttpRequestInfo &) {}, nullptr);
    EXPECT_FALSE(second.Listen(server->Port()));
    EXPECT_FALSE(second.ErrorString().isEmpty());
    const auto tcp = server->servers();
    ASSERT_EQ(tcp.size(), 1);
    EXPECT_EQ(tcp[0]->serverAddress(), QHostAddress(QHostAddress::LocalHost));
}

TEST_F(HttpCommandServerTest, AFloodOfSilentConnectionsDoesNotLockOutTheNextClient)
{
    // Each sends half a request line and then nothing, for longer than the test lasts.
    server->SetIdleTimeout(60000);
    std::vector<std::unique_ptr<QTcpSocket>> flood;
    for (int i = 0; i < THttpCommandServer::MaxConnections + 10; ++i) {
        flood.push_back(std::make_unique<QTcpSocket>());
        flood.back()->connectToHost(QHostAddress::LocalHost, server->Port());
        ASSERT_TRUE(Pump([&] { return flood.back()->state() == QAbstractSocket::ConnectedState; }));
        flood.back()->write("GET / HTTP/1.1\r\n");
        Pump([&] { return flood.back()->bytesToWrite() == 0; });
    }
    EXPECT_EQ(PostForm("a=1").status, 200);
    ASSERT_EQ(requests.size(), 1);
    // The ones quiet for longest made room; the latest are still open.
    EXPECT_TRUE(Pump([&] { return flood.front()->state() == QAbstractSocket::UnconnectedState; }));
    EXPECT_EQ(flood.back()->state(), QAbstractSocket::ConnectedState);
}

TEST_F(HttpCommandServerTest, RunningOutOfDescriptorsOnlyPausesTheServer)
{
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &old), 0);
    rlimit tight = old;
    tight.rlim_cur = rlim_t(QDir(QStringLiteral("/proc/self/fd")).count()) + 16;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &tight), 0);
    // Use up every descriptor but one: the client's end takes it, so the listener finds none for its end.
    std::vector<int> used;
    for (int fd; (fd = ::dup(0)) >= 0;)
        used.push_back(fd);
    ASSERT_FALSE(used.empty());
    ::close(used.back());
    used.pop_back();
    // A plain socket: with no descriptor to spare, nothing here may need one (the sanitizers' checks do).
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(server->Port());
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const int client = ::socket(AF_INET, SOCK_STREAM, 0);
    const bool connected = client >= 0 && ::connect(client, reinterpret_cast<const sockaddr *>(&to), sizeof to) == 0;
    Pump([] { return false; }, 300);
    if (client >= 0)
        ::close(client);
    for (int fd : used)
        ::close(fd);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &old), 0);
    EXPECT_TRUE(connected);

    // Descriptors are free again: the server takes commands.
    EXPECT_EQ(PostForm("a=1").status, 200);
    EXPECT_EQ(requests.size(), 1);
}

TEST_F(HttpCommandServerTest, QueryStringsAreDecodedFromTheBytesSent)
{
    struct Case
    {
        const char *name;
        QByteArray query;
        Params expected;
    };
    const Case cases[] = {
        {"plus and encoded plus", "t=a+b%2Bc", {{"t", "a b+c"}}},
        {"encoded &, = and %", "u=%26%3D%25", {{"u", "&=%"}}},
        {"a stray percent leaves the other escapes alone", "p=100%&t=Or%C3%A7amento&q=%zz",
         {{"p", "100%"}, {"t", "Orçamento"}, {"q", "%zz"}}},
        {"raw Windows-1252 bytes", "n=\xe7\xe3o", {{"n", "ção"}}},
        {"raw UTF-8 bytes", "n=\xc3\xa7\xc3\xa3o", {{"n", "ção"}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        requests.clear();
        const QByteArray answer = Raw("GET /?" + c.query + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n", 0, true);
        EXPECT_TRUE(answer.startsWith("HTTP/1.1 200")) << answer.toStdString();
        ASSERT_EQ(requests.size(), 1);
        EXPECT_EQ(requests[0].Params, c.expected);
    }
}
