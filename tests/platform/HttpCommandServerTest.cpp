#include "platform/HttpCommandServer.h"

#include "platform/ClientDataSet.h"
#include "platform/JsonToDataset.h"
#include "platform/PdvException.h"
#include "support/Esperar.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <functional>
#include <mutex>
#include <set>
#include <thread>
#include <tuple>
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
    return EsperarAte(done, ms);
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
    void SetUp() override { StartServer(); }

    void StartServer()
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
    // Bytes that are no request are answered 400 and closed; a connection that says nothing is closed after
    // the idle time.
    QElapsedTimer t;
    t.start();
    EXPECT_TRUE(Raw("\x16\x03\x01 this is not HTTP\r\n\r\n", 0, true).startsWith("HTTP/1.1 400"));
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
    EXPECT_EQ(server->Address(), QHostAddress(QHostAddress::LocalHost));
    // Another loopback address reaches a server bound to every address, not this one.
    QTcpSocket other;
    other.connectToHost(QHostAddress(QStringLiteral("127.0.0.2")), server->Port());
    EXPECT_FALSE(other.waitForConnected(2000));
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

namespace {

// A plain blocking client socket to the server, for what a QTcpSocket cannot do (closing only its sending
// side) and for clients on threads of their own.
class RawClient
{
public:
    explicit RawClient(quint16 port)
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(port);
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        m_connected = m_fd >= 0 && ::connect(m_fd, reinterpret_cast<const sockaddr *>(&to), sizeof to) == 0;
        timeval wait{20, 0};
        ::setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    }
    ~RawClient()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool Connected() const { return m_connected; }
    bool Send(const char *data, qint64 size)
    {
        while (size > 0) {
            const ssize_t n = ::send(m_fd, data, size_t(size), MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            data += n;
            size -= n;
        }
        return true;
    }
    bool Send(const QByteArray &bytes) { return Send(bytes.constData(), bytes.size()); }
    void CloseSending() { ::shutdown(m_fd, SHUT_WR); }
    void SetSendTimeout(int ms)
    {
        timeval wait{ms / 1000, (ms % 1000) * 1000};
        ::setsockopt(m_fd, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
    }
    // Everything until the server closes (or nothing comes for the receive time-out); true when it closed.
    bool ReadToClose(QByteArray &into)
    {
        char buffer[4096];
        for (;;) {
            const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
            if (n == 0)
                return true;
            if (n < 0)
                return false;
            into.append(buffer, n);
        }
    }
    // One answer without a body (every answer of the server): true once its head has come whole; false when the
    // connection ends (or nothing comes for the receive time-out) before.
    bool ReadAnswer(QByteArray &into)
    {
        char buffer[4096];
        while (!into.contains("\r\n\r\n")) {
            const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
            if (n <= 0)
                return false;
            into.append(buffer, n);
        }
        return true;
    }

private:
    int m_fd = -1;
    bool m_connected = false;
};

// Runs `client` on a thread of its own while the test's thread serves events, as the agent's main loop does.
void WhileServing(const std::function<void()> &client, int ms = 20000)
{
    std::atomic<bool> done{false};
    std::thread t([&] {
        client();
        done = true;
    });
    Pump([&] { return done.load(); }, ms);
    t.join();
}

QByteArray Post(const QByteArray &body, const QByteArray &extraHeaders = {}, const QByteArray &version = "HTTP/1.1")
{
    return "POST / " + version + "\r\nHost: x\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: "
        + QByteArray::number(body.size()) + "\r\n" + extraHeaders + "\r\n" + body;
}

} // namespace

TEST_F(HttpCommandServerTest, ClosingRequestsAreAnsweredAndClosedAtOnce)
{
    // Idle connections stay open for a minute: only the request itself can make the server close this soon.
    server->SetIdleTimeout(60000);
    struct Case
    {
        const char *name;
        QByteArray request;
    } cases[] = {
        {"HTTP/1.1 with Connection: close", Post("n=1", "Connection: close\r\n")},
        {"HTTP/1.0", Post("n=2", {}, "HTTP/1.0")},
        {"HTTP/1.0 asking to keep the connection", Post("n=3", "Connection: keep-alive\r\n", "HTTP/1.0")},
        {"close among other options", Post("n=4", "Connection: Upgrade, Close\r\n")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        requests.clear();
        QByteArray answer;
        bool closed = false;
        QElapsedTimer clock;
        clock.start();
        WhileServing([&] {
            RawClient client(server->Port());
            client.Send(c.request);
            closed = client.ReadToClose(answer);
        });
        EXPECT_TRUE(closed);
        EXPECT_LT(clock.elapsed(), 10000);
        EXPECT_TRUE(answer.startsWith("HTTP/1.1 200")) << answer.toStdString();
        EXPECT_TRUE(answer.contains("\r\nConnection: close\r\n")) << answer.toStdString();
        EXPECT_EQ(requests.size(), 1);
    }
}

TEST_F(HttpCommandServerTest, AClientThatClosesItsSendingSideStillGetsItsAnswers)
{
    server->SetIdleTimeout(60000);
    // The handler lets the event loop run, as the agent's does, so the client's close arrives meanwhile.
    onRequest = [](const THttpRequestInfo &) { Pump([] { return false; }, 100); };
    for (int count : {1, 3}) {
        SCOPED_TRACE(count);
        requests.clear();
        QByteArray answer;
        bool closed = false;
        WhileServing([&] {
            RawClient client(server->Port());
            QByteArray all;
            for (int i = 0; i < count; ++i)
                all += Post("n=" + QByteArray::number(i));
            client.Send(all);
            client.CloseSending();
            closed = client.ReadToClose(answer);
        });
        EXPECT_TRUE(closed);
        EXPECT_EQ(answer.count("HTTP/1.1 200"), count) << answer.toStdString();
        EXPECT_EQ(requests.size(), count);
    }
}

TEST_F(HttpCommandServerTest, PipelinedRequestsAreEachHandledInOrderBeforeTheirAnswer)
{
    // Written in one go; the handler runs the event loop (as the command handler does) and logs.
    QStringList handled;
    onRequest = [&](const THttpRequestInfo &r) {
        QCoreApplication::processEvents();
        handled << r.Param("n");
    };
    QByteArray four;
    for (int i = 1; i <= 4; ++i)
        four += Post("TipoImpressao=Recibo40&n=" + QByteArray::number(i), i == 4 ? "Connection: close\r\n" : "");
    QByteArray answer;
    WhileServing([&] {
        RawClient client(server->Port());
        client.Send(four);
        client.ReadToClose(answer);
    });
    EXPECT_EQ(handled, QStringList({"1", "2", "3", "4"}));
    EXPECT_EQ(answer.count("HTTP/1.1 200"), 4) << answer.toStdString();

    // Each answer leaves only once its request was handled: a request refused halfway (a bad length) ends the
    // connection after the answers of those before it.
    handled.clear();
    answer.clear();
    WhileServing([&] {
        RawClient client(server->Port());
        client.Send(Post("n=5") + "POST / HTTP/1.1\r\nHost: x\r\nContent-Length: x\r\n\r\n" + Post("n=6"));
        client.ReadToClose(answer);
    });
    EXPECT_EQ(handled, QStringList({"5"}));
    EXPECT_TRUE(answer.startsWith("HTTP/1.1 200")) << answer.toStdString();
    EXPECT_EQ(answer.count("HTTP/1.1 400"), 1) << answer.toStdString();

    // Each request handed on has an Id of its own, those of one connection included.
    std::set<quint64> ids;
    for (const THttpRequestInfo &r : requests)
        ids.insert(r.Id);
    EXPECT_EQ(ids.size(), size_t(requests.size()));
    EXPECT_EQ(ids.count(0), 0u);
}

TEST_F(HttpCommandServerTest, AClientThatNeverReadsItsAnswersCannotPileThemUp)
{
    // Small pipelined requests, sent for as long as the server takes them, their answers never read: they
    // wait counted against the bound until the connection is refused, and nothing stays held once it is gone.
    server->SetIdleTimeout(3000);
    const QByteArray preflights = QByteArray("OPTIONS / HTTP/1.1\r\nHost: x\r\n\r\n").repeated(2000);
    qint64 sent = 0, mostHeld = 0;
    std::atomic<bool> done{false};
    std::thread client([&] {
        RawClient raw(server->Port());
        raw.SetSendTimeout(2000);
        while (sent < 64 * 1024 * 1024 && raw.Send(preflights))
            sent += preflights.size();
        done = true;
    });
    Pump([&] {
        mostHeld = std::max(mostHeld, server->BytesInFlight());
        return done.load();
    }, 60000);
    client.join();
    EXPECT_LT(sent, 64 * 1024 * 1024) << "the server took everything";
    EXPECT_LE(mostHeld, THttpCommandServer::MaxBytesInFlight);
    EXPECT_EQ(logLines, QStringList{THttpCommandServer::BusyMessage});
    EXPECT_TRUE(Pump([&] { return server->BytesInFlight() == 0; }));
    EXPECT_EQ(PostForm("a=1").status, 200);
}

TEST_F(HttpCommandServerTest, TheBodysLengthMustBeOneSoundNumber)
{
    struct Case
    {
        const char *name;
        QByteArray headers;
        const char *status;
        bool handled;
    } cases[] = {
        {"one length", "Content-Length: 3\r\n", "200", true},
        {"the same length twice", "Content-Length: 3\r\nContent-Length: 3\r\n", "200", true},
        {"a list of the same length", "Content-Length: 3, 3\r\n", "200", true},
        {"not a number", "Content-Length: abc\r\n", "400", false},
        {"a sign", "Content-Length: +3\r\n", "400", false},
        {"negative", "Content-Length: -1\r\n", "400", false},
        {"empty", "Content-Length: \r\n", "400", false},
        {"two lengths", "Content-Length: 3\r\nContent-Length: 4\r\n", "400", false},
        {"a list of two lengths", "Content-Length: 3, 4\r\n", "400", false},
        {"length and chunks", "Content-Length: 3\r\nTransfer-Encoding: chunked\r\n", "400", false},
        {"an encoding the server cannot undo", "Transfer-Encoding: gzip, chunked\r\n", "501", false},
        {"chunks not last", "Transfer-Encoding: chunked, gzip\r\n", "400", false},
        {"beyond any body", "Content-Length: 99999999999999999999999\r\n", "413", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        requests.clear();
        logLines.clear();
        const QByteArray answer =
            Raw("POST / HTTP/1.1\r\nHost: x\r\nConnection: close\r\nContent-Type: application/x-www-form-urlencoded\r\n"
                    + c.headers + "\r\na=1",
                0, true);
        EXPECT_TRUE(answer.startsWith("HTTP/1.1 " + QByteArray(c.status))) << answer.toStdString();
        EXPECT_EQ(requests.size(), c.handled ? 1 : 0);
        if (!c.handled) {
            ASSERT_EQ(logLines.size(), 1);
            EXPECT_TRUE(logLines[0].startsWith("Comando recusado: ")) << logLines[0].toStdString();
        }
    }
    EXPECT_TRUE(THttpCommandServer::BadRequestMessage.startsWith("Comando recusado: "));
}

TEST_F(HttpCommandServerTest, ChunkSizesOfAnyLengthAreReadSafelyAndBoundedLikeALength)
{
    // A chunk size is hexadecimal with as many leading zeros as the client writes. A figure past what the body
    // may still take is refused as a body too large (before any of it is sent), however many digits it has;
    // anything else on the size line but an extension is malformed. After each refusal the server takes the next
    // connection's command.
    const QString tooLarge = THttpCommandServer::BodyTooLargeMessage;
    const QString malformed = THttpCommandServer::BadRequestMessage + QStringLiteral(" (bloco chunked malformado)");
    const QByteArray overLimit = QByteArray::number(THttpCommandServer::MaxBodySize + 1, 16);
    const QByteArray restOfLimit = QByteArray::number(THttpCommandServer::MaxBodySize - 2, 16);
    struct Case
    {
        const char *name;
        QByteArray chunks;
        const char *status;
        QString log; // empty: handled, with these parameters
        Params params;
    } cases[] = {
        {"leading zeros", "00000000000000012\r\nn=1&zeros=17digits\r\n0\r\n\r\n", "200", {}, {{"n", "1"}, {"zeros", "17digits"}}},
        {"leading zeros and extensions", "000000000000000000000000003;nome=valor\r\na=1\r\n00;fim\r\n\r\n", "200", {}, {{"a", "1"}}},
        {"sixteen f's", "ffffffffffffffff\r\n", "413", tooLarge, {}},
        {"more digits than any integer holds", "123456789ABCDEF0123456789abcdef0;x=1\r\n", "413", tooLarge, {}},
        {"one byte over the body limit", overLimit + "\r\n", "413", tooLarge, {}},
        {"chunks that together pass the limit", "3\r\na=1\r\n" + restOfLimit + "\r\n", "413", tooLarge, {}},
        {"not hexadecimal", "1g\r\n", "400", malformed, {}},
        {"a prefix", "0x10\r\n", "400", malformed, {}},
        {"a sign", "-1\r\n", "400", malformed, {}},
        {"no figure", ";nome=valor\r\n", "400", malformed, {}},
        {"a long figure with a stray letter", "ffffffffffffffffffffz\r\n", "400", malformed, {}},
        // A size line may take 4 KB with its extension; a longer one is refused even when it comes in one piece.
        {"a size line of 4 KB", "3;" + QByteArray(4096 - 3, 'x') + "\r\na=1\r\n0\r\n\r\n", "200", {}, {{"a", "1"}}},
        {"a size line past 4 KB", "3;" + QByteArray(4096 - 2, 'x') + "\r\na=1\r\n0\r\n\r\n", "400", malformed, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        requests.clear();
        logLines.clear();
        const QByteArray answer =
            Raw("POST / HTTP/1.1\r\nHost: x\r\nConnection: close\r\nContent-Type: application/x-www-form-urlencoded\r\n"
                "Transfer-Encoding: chunked\r\n\r\n" + c.chunks,
                0, true);
        EXPECT_TRUE(answer.startsWith("HTTP/1.1 " + QByteArray(c.status))) << answer.toStdString();
        if (c.log.isEmpty()) {
            ASSERT_EQ(requests.size(), 1);
            EXPECT_EQ(requests[0].Params, c.params);
            EXPECT_TRUE(logLines.isEmpty());
        } else {
            EXPECT_TRUE(requests.isEmpty());
            Pump([&] { return !logLines.isEmpty(); }, 2000);
            EXPECT_EQ(logLines, QStringList{c.log});
        }
        EXPECT_EQ(PostForm("depois=1").status, 200);
    }
}

TEST_F(HttpCommandServerTest, TrailersUpToTheirLimitAreTakenHoweverTheirEndArrives)
{
    // The lines after the last chunk may take 64 KB; the blank line that ends them does not count, also when its
    // CR comes in one read and its LF in the next. One byte more is refused as a head too large.
    QByteArray trailers;
    for (int i = 0; i < 16; ++i)
        trailers += "X-Campo: " + QByteArray(4096 - 11, 'b') + "\r\n";
    ASSERT_EQ(trailers.size(), 64 * 1024);
    const QByteArray head = "POST / HTTP/1.1\r\nHost: x\r\nConnection: close\r\nTransfer-Encoding: chunked\r\n\r\n3\r\na=1\r\n0\r\n";
    for (const QByteArray &extra : {QByteArray(), QByteArray("X")}) {
        SCOPED_TRACE(extra.isEmpty() ? "at the limit" : "one byte over");
        requests.clear();
        logLines.clear();
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, server->Port());
        ASSERT_TRUE(Pump([&] { return socket.state() == QAbstractSocket::ConnectedState; }));
        socket.write(head + extra + trailers + "\r");
        Pump([&] { return socket.bytesToWrite() == 0; });
        Pump([] { return false; }, 300);
        socket.write("\n");
        QByteArray answer;
        Pump([&] {
            answer += socket.readAll();
            return answer.contains("\r\n\r\n");
        });
        if (extra.isEmpty()) {
            EXPECT_TRUE(answer.startsWith("HTTP/1.1 200")) << answer.toStdString();
            ASSERT_EQ(requests.size(), 1);
            EXPECT_EQ(requests[0].Param("a"), QStringLiteral("1"));
            EXPECT_TRUE(logLines.isEmpty());
        } else {
            EXPECT_TRUE(answer.startsWith("HTTP/1.1 431")) << answer.toStdString();
            EXPECT_TRUE(requests.isEmpty());
            EXPECT_EQ(logLines, QStringList{THttpCommandServer::HeaderTooLargeMessage});
        }
    }
}

TEST_F(HttpCommandServerTest, BytesInFlightAreBoundedOverAllConnections)
{
    // Two 12 MB uploads half-way take most of the 32 MB; a third is refused from its declared length, and a
    // 12 MB head as it arrives, while an ordinary command still goes through. Once the two end, both are handled and nothing is held.
    const qint64 size = 12 * 1024 * 1024;
    const QByteArray head = "POST / HTTP/1.1\r\nHost: x\r\nContent-Type: application/x-www-form-urlencoded\r\n"
                            "Content-Length: " + QByteArray::number(size) + "\r\n\r\n";
    const QByteArray half(size / 2, 'a');
    QTcpSocket first, second;
    for (QTcpSocket *s : {&first, &second}) {
        s->connectToHost(QHostAddress::LocalHost, server->Port());
        ASSERT_TRUE(Pump([&] { return s->state() == QAbstractSocket::ConnectedState; }));
        s->write(head + "x=");
        s->write(half);
    }
    ASSERT_TRUE(Pump([&] { return server->BytesInFlight() >= 2 * size; })) << server->BytesInFlight();

    const QByteArray third = Raw(head, 0, false);
    EXPECT_TRUE(third.startsWith("HTTP/1.1 413")) << third.toStdString();
    // A head is counted as it arrives: one that would pass the bound is refused as a head.
    const QByteArray longHead = Raw("GET / HTTP/1.1\r\nHost: x\r\nX-Longo: ", size, false);
    EXPECT_TRUE(longHead.startsWith("HTTP/1.1 431")) << longHead.left(200).toStdString();
    EXPECT_EQ(logLines, QStringList(2, THttpCommandServer::BusyMessage));
    EXPECT_EQ(PostForm("a=1").status, 200);
    EXPECT_EQ(requests.size(), 1);

    QByteArray answers;
    for (QTcpSocket *s : {&first, &second})
        s->write(QByteArray(size - half.size() - 2, 'a'));
    EXPECT_TRUE(Pump([&] {
        answers += first.readAll() + second.readAll();
        return answers.count("HTTP/1.1 200") == 2;
    }));
    EXPECT_EQ(requests.size(), 3);
    EXPECT_TRUE(Pump([&] { return server->BytesInFlight() == 0; })) << server->BytesInFlight();
}

TEST_F(HttpCommandServerTest, ARequestRefusedUnderTheSharedBoundGetsOneStatusHoweverItsBytesArrive)
{
    // Two uploads under way hold all but a few KB of the bytes in flight. A 200 KB request is then refused: 413
    // when its body is what takes it past the bound, 431 when its head alone does, whether it comes in one write or
    // its head first and its body after.
    server->SetIdleTimeout(60000);
    const auto head = [](qint64 length, const QByteArray &extra = {}) {
        return "POST / HTTP/1.1\r\nHost: x\r\nContent-Type: application/x-www-form-urlencoded\r\n" + extra
            + "Content-Length: " + QByteArray::number(length) + "\r\n\r\n";
    };
    QTcpSocket first, second;
    const qint64 lengths[] = {THttpCommandServer::MaxBodySize,
                              THttpCommandServer::MaxBytesInFlight - THttpCommandServer::MaxBodySize - 4096};
    QTcpSocket *uploads[] = {&first, &second};
    for (int i = 0; i < 2; ++i) {
        uploads[i]->connectToHost(QHostAddress::LocalHost, server->Port());
        ASSERT_TRUE(Pump([&] { return uploads[i]->state() == QAbstractSocket::ConnectedState; }));
        uploads[i]->write(head(lengths[i]));
        ASSERT_TRUE(Pump([&] { return server->BytesInFlight() >= lengths[0] + (i ? lengths[1] : 0); }));
    }
    ASSERT_LE(server->BytesInFlight(), THttpCommandServer::MaxBytesInFlight);
    ASSERT_TRUE(logLines.isEmpty());

    const QByteArray largeBody = "x=" + QByteArray(200 * 1024 - 2, 'a');
    const QByteArray largeHeader = "X-Longo: " + QByteArray(200 * 1024, 'b') + "\r\n";
    struct Case
    {
        const char *name;
        QByteArray head;
        QByteArray body;
        bool headFirst;
        const char *status;
    } cases[] = {
        {"a large body in one write", head(largeBody.size()), largeBody, false, "413"},
        {"a large body after its head", head(largeBody.size()), largeBody, true, "413"},
        {"a large head in one write", head(3, largeHeader), "a=1", false, "431"},
        {"a large head, its body after it", head(3, largeHeader), "a=1", true, "431"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        logLines.clear();
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, server->Port());
        ASSERT_TRUE(Pump([&] { return socket.state() == QAbstractSocket::ConnectedState; }));
        QByteArray answer;
        const auto answered = [&] {
            answer += socket.readAll();
            return answer.contains("\r\n\r\n");
        };
        if (c.headFirst) {
            socket.write(c.head);
            // The server reads the head by itself (and may answer it at once) before the body is sent.
            Pump([&] { return socket.bytesToWrite() == 0; });
            Pump(answered, 500);
            socket.write(c.body);
        } else {
            socket.write(c.head + c.body);
        }
        ASSERT_TRUE(Pump(answered)) << answer.left(200).toStdString();
        EXPECT_TRUE(answer.startsWith("HTTP/1.1 " + QByteArray(c.status))) << answer.left(200).toStdString();
        EXPECT_TRUE(Pump([&] { return !logLines.isEmpty(); }, 2000));
        EXPECT_EQ(logLines, QStringList{THttpCommandServer::BusyMessage});
    }
    EXPECT_TRUE(requests.isEmpty());
}

TEST_F(HttpCommandServerTest, AWideRecordIsConvertedAndACommandSentMeanwhileIsAnswered)
{
    // A receipt whose record has 32,000 members (about 770 KB), converted to a table as the receipt job does,
    // and a GET sent right behind it on another connection. (The conversion's speed is measured by
    // bench_json_to_dataset, not here: a timed test fails on a busy machine.)
    QString record = QStringLiteral("[{");
    for (int i = 0; i < 32000; ++i)
        record += QStringLiteral("%1\"Campo%2\":\"valor %2\"").arg(i ? "," : "").arg(i);
    record += QStringLiteral("}]");
    int columns = 0;
    onRequest = [&](const THttpRequestInfo &r) {
        if (r.Param("TipoImpressao") != QLatin1String("Recibo40"))
            return;
        TClientDataSet table;
        JsonToDataset(r.Param("DadosPrincipais"), table);
        columns = table.FieldCount();
    };
    QNetworkRequest post(Url());
    post.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
    std::unique_ptr<QNetworkReply> receipt(
        nam.post(post, "TipoImpressao=Recibo40&DadosPrincipais=" + record.toUtf8().toPercentEncoding()));
    ASSERT_TRUE(Pump([&] { return receipt->isFinished() || !requests.isEmpty(); }));
    std::unique_ptr<QNetworkReply> get(nam.get(QNetworkRequest(Url(QStringLiteral("/?n=1")))));
    ASSERT_TRUE(Pump([&] { return receipt->isFinished() && get->isFinished(); }));
    EXPECT_EQ(receipt->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    EXPECT_EQ(get->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    ASSERT_EQ(requests.size(), 2);
    EXPECT_EQ(requests[1].Param("n"), QStringLiteral("1"));
    EXPECT_EQ(columns, 32000);
}

namespace {

// A figure of this process's memory from /proc/self/status, in MB.
qint64 ProcessMb(const char *key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(qsizetype(std::strlen(key))).trimmed().split(' ').first().toLongLong() / 1024;
    return -1;
}

} // namespace

TEST_F(HttpCommandServerTest, SixtyThreeLargeUploadsStayUnderTheBoundAndTheMemoryComesBack)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's allocator keeps memory its own way";
#endif
    // 63 connections at once, each posting a 16 MB form; three rounds. The figures are this process's, which
    // is the server's.
    const qint64 size = THttpCommandServer::MaxBodySize;
    const QByteArray head = "POST / HTTP/1.1\r\nHost: x\r\nContent-Type: application/x-www-form-urlencoded\r\n"
                            "Connection: close\r\nContent-Length: " + QByteArray::number(size) + "\r\n\r\nx=";
    static const QByteArray chunk(64 * 1024, 'a');
    // On a busy machine a client thread may wait its turn for longer than the test's usual idle time.
    server->SetIdleTimeout(60000);
    qint64 largest = 0;
    onRequest = [&](const THttpRequestInfo &r) {
        largest = std::max<qint64>(largest, r.Param("x").size());
        requests.last().Params.clear(); // the record kept here is not the server's memory
    };
    EXPECT_EQ(PostForm("a=1").status, 200);
    requests.clear();
    const qint64 idle = ProcessMb("VmRSS:");
    for (int round = 1; round <= 3; ++round) {
        SCOPED_TRACE(round);
        QFile peak(QStringLiteral("/proc/self/clear_refs"));
        ASSERT_TRUE(peak.open(QIODevice::WriteOnly) && peak.write("5") == 1) << "cannot reset the peak figure";
        peak.close();
        std::atomic<int> taken{0}, refused{0}, other{0};
        WhileServing([&] {
            std::vector<std::thread> clients;
            for (int i = 0; i < 63; ++i)
                clients.emplace_back([&] {
                    RawClient client(server->Port());
                    client.Send(head);
                    for (qint64 sent = 2; sent < size;) {
                        const qint64 n = std::min<qint64>(chunk.size(), size - sent);
                        if (!client.Send(chunk.constData(), n))
                            break; // refused and closed: the answer is waiting
                        sent += n;
                    }
                    client.CloseSending();
                    QByteArray answer;
                    client.ReadToClose(answer);
                    (answer.startsWith("HTTP/1.1 200") ? taken : answer.startsWith("HTTP/1.1 413") ? refused : other)++;
                });
            for (std::thread &t : clients)
                t.join();
        }, 120000);
        ASSERT_TRUE(Pump([&] { return server->BytesInFlight() == 0; }));
        const qint64 peakMb = ProcessMb("VmHWM:") - idle;
        const qint64 afterMb = ProcessMb("VmRSS:") - idle;
        std::printf("round %d: %d taken, %d refused, peak +%lld MB, after +%lld MB\n", round, taken.load(),
                    refused.load(), peakMb, afterMb);
        EXPECT_EQ(taken + refused, 63);
        EXPECT_EQ(other, 0);
        EXPECT_GE(taken, 1);
        EXPECT_EQ(requests.size(), taken.load());
        // The bound holds 32 MB of requests (each decoded once more, as UTF-16 text, while handled).
        EXPECT_LT(peakMb, 160);
        EXPECT_LT(afterMb, 48);
        requests.clear();
    }
    EXPECT_EQ(largest, size - 2);
    EXPECT_EQ(logLines.count(THttpCommandServer::BusyMessage), logLines.size());
}

TEST_F(HttpCommandServerTest, HeaderValuesWithControlCharactersAreRefused)
{
    // A preflight's asked-for headers are written back in the answer: a bare CR in them would start a header
    // of the client's choosing there. Tabs and bytes past ASCII are ordinary text.
    struct Case
    {
        const char *name;
        QByteArray request;
        const char *status;
    } cases[] = {
        {"bare CR in a preflight's headers",
         "OPTIONS / HTTP/1.1\r\nHost: x\r\nAccess-Control-Request-Headers: a\rX-Injetado: 1\r\n\r\n", "400"},
        {"NUL in a value", QByteArray("GET / HTTP/1.1\r\nHost: x\0y\r\n\r\n", 29), "400"},
        {"other control character", "GET / HTTP/1.1\r\nHost: x\x01y\r\n\r\n", "400"},
        {"tab and Latin-1 bytes", "GET / HTTP/1.1\r\nHost: x\ty\r\nX-Nome: Jos\xe9\r\n\r\n", "200"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        requests.clear();
        logLines.clear();
        const QByteArray answer = Raw(c.request.chopped(2) + "Connection: close\r\n\r\n", 0, true);
        EXPECT_TRUE(answer.startsWith("HTTP/1.1 " + QByteArray(c.status))) << answer.toStdString();
        EXPECT_FALSE(answer.contains("X-Injetado")) << answer.toStdString();
        EXPECT_EQ(requests.size(), QByteArray(c.status) == "200" ? 1 : 0);
    }
}

TEST_F(HttpCommandServerTest, AbsoluteFormTargetsNameTheSamePathAndQuery)
{
    struct Case
    {
        const char *name;
        QByteArray target;
        QString document;
        Params params;
    } cases[] = {
        {"path and query", "http://127.0.0.1:8089/imprimir?TipoImpressao=Recibo40", "/imprimir", {{"TipoImpressao", "Recibo40"}}},
        {"query without a path", "http://127.0.0.1:8089?TipoImpressao=Recibo40", "/", {{"TipoImpressao", "Recibo40"}}},
        {"neither", "http://127.0.0.1:8089", "/", {}},
        {"fragment without a path", "http://127.0.0.1:8089#x?n=1", "/", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        requests.clear();
        const QByteArray answer = Raw("GET " + c.target + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n", 0, true);
        EXPECT_TRUE(answer.startsWith("HTTP/1.1 200")) << answer.toStdString();
        ASSERT_EQ(requests.size(), 1);
        EXPECT_EQ(requests[0].Document, c.document);
        EXPECT_EQ(requests[0].Params, c.params);
    }
}

TEST_F(HttpCommandServerTest, AFormOfCountlessParametersIsRefused)
{
    // Every parameter costs far more decoded than its two bytes sent ("a&a&a..."): 16 MB of them took more
    // than a gigabyte and held the window for seconds. Up to the limit, query and body together, is taken.
    const auto form = [](int count) {
        QByteArray body = "TipoImpressao=Recibo40";
        body += QByteArray("&a").repeated(count - 2);
        return body;
    };
    EXPECT_EQ(PostForm(form(THttpCommandServer::MaxFormParams), QStringLiteral("/?n=1")).status, 200);
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].Params.size(), THttpCommandServer::MaxFormParams);
    EXPECT_TRUE(logLines.isEmpty());

    EXPECT_EQ(PostForm(form(THttpCommandServer::MaxFormParams + 1), QStringLiteral("/?n=1")).status, 413);
    EXPECT_EQ(PostForm(form(4 * 1024 * 1024)).status, 413);
    EXPECT_EQ(requests.size(), 1);
    EXPECT_EQ(logLines, QStringList(2, THttpCommandServer::TooManyParamsMessage));
    EXPECT_EQ(THttpCommandServer::TooManyParamsMessage, QStringLiteral("Comando recusado: mais de 10.000 parâmetros na requisição"));
    // Empty pieces are no parameters, and a body that is no form is not read as one.
    EXPECT_EQ(PostForm("a=1" + QByteArray("&").repeated(100000)).status, 200);
    EXPECT_EQ(Send("POST", Url(), QByteArray("&a").repeated(100000), {{"Content-Type", "text/plain"}}).status, 200);
    EXPECT_EQ(requests.size(), 3);
}

TEST_F(HttpCommandServerTest, ARequestCutShortIsAnsweredAndLogged)
{
    // A command that never arrives whole is not handled; the client gets a status (400 once it has stopped
    // sending, 408 once it has said nothing for the idle time) and the daily log tells the shop why nothing
    // printed. A connection closed between requests is no request and is closed without a word.
    const QString incomplete = THttpCommandServer::BadRequestMessage + QStringLiteral(" (requisição incompleta)");
    struct Case
    {
        const char *name;
        QByteArray bytes;
        bool closeSending;
        QByteArray status; // empty: closed without an answer
    } cases[] = {
        {"body cut short", Post("a=123").chopped(2), true, "400"},
        {"head cut short", "POST / HTTP/1.1\r\nHost: x\r\nContent-Le", true, "400"},
        {"chunks without the last one", "POST / HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n3\r\na=1\r\n", true, "400"},
        {"body cut short, then silence", Post("a=123").chopped(2), false, "408"},
        {"nothing sent", "", true, ""},
        {"a whole request, then nothing", Post("a=1"), true, "200"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        requests.clear();
        logLines.clear();
        QByteArray answer;
        bool closed = false;
        WhileServing([&] {
            RawClient client(server->Port());
            client.Send(c.bytes);
            if (c.closeSending)
                client.CloseSending();
            closed = client.ReadToClose(answer);
        });
        EXPECT_TRUE(closed);
        EXPECT_EQ(answer.left(12), c.status.isEmpty() ? QByteArray() : "HTTP/1.1 " + c.status) << answer.toStdString();
        // The log line reaches the window's thread as an event of its own.
        const QStringList expected = c.status.startsWith('4') ? QStringList{incomplete} : QStringList();
        Pump([&] { return logLines.size() >= expected.size(); }, 2000);
        EXPECT_EQ(requests.size(), c.status == "200" ? 1 : 0);
        EXPECT_EQ(logLines, expected);
    }
}

TEST_F(HttpCommandServerTest, ABurstOfMoreClientsThanConnectionsLosesNoRequest)
{
    // More clients at once than connections kept open, each sending its command as soon as it is connected: the
    // ones beyond the limit wait their turn; none is closed before its command was read.
    const int clients = 3 * THttpCommandServer::MaxConnections;
    std::atomic<int> answered{0};
    WhileServing([&] {
        std::vector<std::unique_ptr<RawClient>> open;
        for (int i = 0; i < clients; ++i) {
            open.push_back(std::make_unique<RawClient>(server->Port()));
            open.back()->Send(Post("n=" + QByteArray::number(i), "Connection: close\r\n"));
        }
        for (auto &client : open) {
            QByteArray answer;
            client->ReadToClose(answer);
            answered += answer.startsWith("HTTP/1.1 200") ? 1 : 0;
        }
    }, 60000);
    EXPECT_EQ(answered.load(), clients);
    EXPECT_EQ(requests.size(), clients);
}

TEST_F(HttpCommandServerTest, ClientsTricklingTheirHeadsDoNotLockOutTheNextClient)
{
    // Every connection kept open sends a byte of its head now and then, never quiet for long and never done:
    // the next client still gets its place, at the cost of the one that has been sending its head longest.
    server->SetIdleTimeout(60000);
    std::atomic<bool> stop{false};
    std::thread trickle([&] {
        std::vector<std::unique_ptr<RawClient>> slow;
        for (int i = 0; i < THttpCommandServer::MaxConnections; ++i) {
            slow.push_back(std::make_unique<RawClient>(server->Port()));
            slow.back()->SetSendTimeout(1000);
        }
        while (!stop) {
            for (auto &client : slow)
                client->Send("X", 1);
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
    });
    Pump([] { return false; }, 500);
    QElapsedTimer clock;
    clock.start();
    const Answer a = PostForm("a=1");
    stop = true;
    trickle.join();
    EXPECT_EQ(a.status, 200);
    EXPECT_LT(clock.elapsed(), 8000);
    EXPECT_EQ(requests.size(), 1);
}

TEST_F(HttpCommandServerTest, KeepAliveClientsBusyOnEveryConnectionDoNotLockOutANewcomer)
{
    // Every connection kept open sends a request every half second and reads its answer, so none is ever quiet
    // for long. A newcomer is still served within a second, three times over several seconds of that load: one of
    // them is closed between two of its requests (its client connects again at its next request). No request the
    // server read goes unanswered and no answer is cut.
    server->SetIdleTimeout(60000);
    using namespace std::chrono_literals;
    const int load = THttpCommandServer::MaxConnections;
    const QByteArray get = "GET /?carga=1 HTTP/1.1\r\nHost: x\r\n\r\n";
    std::atomic<bool> stop{false};
    std::atomic<int> started{0}, answered{0}, cut{0}, closedBetween{0}, loadDone{0};
    std::vector<std::thread> clients;
    for (int i = 0; i < load; ++i)
        clients.emplace_back([&, i] {
            std::unique_ptr<RawClient> client;
            bool counted = false;
            // Spread over the half second, as the shop's pages would be.
            for (auto next = std::chrono::steady_clock::now() + i * 500ms / load; !stop; next += 500ms) {
                std::this_thread::sleep_until(next);
                if (!client)
                    client = std::make_unique<RawClient>(server->Port());
                QByteArray answer;
                if (client->Send(get) && client->ReadAnswer(answer) && answer.startsWith("HTTP/1.1 200")) {
                    answered++;
                    if (!counted)
                        started++;
                    counted = true;
                    continue;
                }
                // Closed by the server: before any byte of an answer, or in the middle of one.
                (answer.isEmpty() ? closedBetween : cut)++;
                client.reset();
            }
            loadDone++;
        });
    const auto stopLoad = [&] {
        stop = true;
        Pump([&] { return loadDone == load; }, 30000);
        for (std::thread &t : clients)
            t.join();
    };
    if (!Pump([&] { return started == load; }, 30000)) {
        stopLoad();
        FAIL() << "only " << started << " of " << load << " connections were served";
    }

    std::vector<qint64> waits;
    std::atomic<bool> newcomersDone{false};
    std::thread newcomers([&] {
        for (int i = 0; i < 3; ++i) {
            std::this_thread::sleep_for(1s);
            const auto from = std::chrono::steady_clock::now();
            RawClient client(server->Port());
            QByteArray answer;
            const bool whole = client.Send("GET /?novo=1 HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n")
                && client.ReadAnswer(answer) && answer.startsWith("HTTP/1.1 200");
            waits.push_back(whole ? std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - from).count()
                                  : -1);
        }
        newcomersDone = true;
    });
    // The load goes on until the newcomers are done, for 8 s at most: a newcomer locked out is served only once it
    // stops.
    Pump([&] { return newcomersDone.load(); }, 8000);
    stopLoad();
    Pump([&] { return newcomersDone.load(); }, 30000);
    newcomers.join();

    ASSERT_EQ(waits.size(), 3u);
    std::printf("newcomers answered after %lld, %lld and %lld ms; %d requests answered on the load's connections, "
                "%d of them closed between two requests\n",
                waits[0], waits[1], waits[2], answered.load(), closedBetween.load());
    for (const qint64 ms : waits) {
        EXPECT_GE(ms, 0) << "a newcomer got no answer";
        EXPECT_LT(ms, 1000) << "a newcomer waited " << ms << " ms";
    }
    EXPECT_GE(closedBetween, 1);
    EXPECT_EQ(cut, 0);
    // Every request the handler was given was answered, and every answer came from the handler.
    EXPECT_EQ(requests.size(), answered + 3);
}

TEST_F(HttpCommandServerTest, ClosingTheServerWithConnectionsInEveryStateEndsThemAndCallsNoHandler)
{
    // The agent closing: connections idle, half-way through a head or a body, waiting to be handled (the window
    // has not run it yet) and with answers unread. The server's thread ends, every connection is closed, and
    // nothing reaches the handler afterwards.
    const QByteArray states[] = {
        "",
        "POST / HTTP/1.1\r\nHost: x\r\n",
        Post("a=123").chopped(2),
        Post("n=1"),
        QByteArray("OPTIONS / HTTP/1.1\r\nHost: x\r\n\r\n").repeated(5000),
    };
    std::vector<std::unique_ptr<RawClient>> clients;
    for (const QByteArray &bytes : states) {
        clients.push_back(std::make_unique<RawClient>(server->Port()));
        ASSERT_TRUE(clients.back()->Connected());
        clients.back()->Send(bytes);
    }
    // The request sent whole is read and handed on; the window's thread does not run it before the close.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const quint16 port = server->Port();
    server.reset();
    Pump([] { return false; }, 300);
    EXPECT_TRUE(requests.isEmpty());
    // Closed (or reset), not left waiting for the receive time-out.
    QElapsedTimer clock;
    clock.start();
    for (auto &client : clients) {
        QByteArray answer;
        client->ReadToClose(answer);
    }
    EXPECT_LT(clock.elapsed(), 5000);
    // The port is free for the next start.
    THttpCommandServer next([](const THttpRequestInfo &) {}, nullptr);
    EXPECT_TRUE(next.Listen(port)) << next.ErrorString().toStdString();
}

// The handler answers 200 unless it chooses a status (the agent's 503 when it cannot keep the command); one
// that raises gets 500. The connection serves the next request either way.
TEST_F(HttpCommandServerTest, TheHandlerMayChooseTheStatus)
{
    server = std::make_unique<THttpCommandServer>(
        [](const THttpRequestInfo &r, THttpResponseInfo &answer) {
            if (r.Param(QStringLiteral("falhar")) == QLatin1String("1"))
                throw std::runtime_error("log");
            answer.Status = r.Param(QStringLiteral("status")).toInt() > 0 ? r.Param(QStringLiteral("status")).toInt() : answer.Status;
        },
        nullptr);
    ASSERT_TRUE(server->Listen(0));
    struct Case
    {
        QByteArray body;
        int status;
    };
    for (const Case &c : {Case{"x=1", 200}, Case{"status=503", 503}, Case{"falhar=1", 500}, Case{"x=2", 200}}) {
        SCOPED_TRACE(c.body.toStdString());
        const Answer a = PostForm(c.body);
        EXPECT_EQ(a.status, c.status);
        EXPECT_TRUE(a.body.isEmpty());
    }
}

// The agent closing while a job holds the window's thread (it runs no events): a request already handed on but
// not begun and one that comes after are refused at once by the server's own thread (503, a line each), the job's
// own request gets its answer when it ends, and the handler never sees the refused ones. Once the server is gone
// its last lines are written and a newcomer is refused at connect.
TEST_F(HttpCommandServerTest, ClosingRefusesAtOnceWhatTheHandlerHasNotBegun)
{
    using Clock = std::chrono::steady_clock;
    struct Pedido
    {
        QByteArray resposta;
        Clock::time_point chegada;
    } guardado, novo;
    Clock::time_point fechando, fimDoTrabalho;
    std::thread cliente;
    const quint16 porta = server->Port();
    onRequest = [&](const THttpRequestInfo &r) {
        if (r.Param(QStringLiteral("trabalho")) != QLatin1String("1"))
            return;
        cliente = std::thread([&guardado, &novo, porta] {
            RawClient a(porta);
            a.Send(Post("guardado=1"));
            a.ReadAnswer(guardado.resposta);
            guardado.chegada = Clock::now();
            RawClient b(porta);
            b.Send(Post("novo=1"));
            b.ReadAnswer(novo.resposta);
            novo.chegada = Clock::now();
        });
        // The job: the request above is read and handed on meanwhile, and waits for a window that is busy.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        fechando = Clock::now();
        server->BeginClosing();
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        fimDoTrabalho = Clock::now();
    };
    const Answer trabalho = PostForm("trabalho=1");
    cliente.join();
    EXPECT_EQ(trabalho.status, 200) << "the job's own request is answered when it ends";
    for (const Pedido *p : {&guardado, &novo}) {
        EXPECT_TRUE(p->resposta.startsWith("HTTP/1.1 503 ")) << p->resposta.toStdString();
        EXPECT_LT(p->chegada, fimDoTrabalho) << "answered while the window was busy";
        EXPECT_LT(p->chegada - fechando, std::chrono::milliseconds(1000));
    }
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].Param(QStringLiteral("trabalho")), QStringLiteral("1"));
    server.reset();
    EXPECT_EQ(logLines, QStringList(2, THttpCommandServer::ClosingMessage));
    RawClient depois(porta);
    EXPECT_FALSE(depois.Connected());
}

// The process ending by force while the handler holds the window's thread: from another thread, the request being
// handled and one handed on behind it are answered at once, each with the status the caller gives for its Id (asked
// on the caller's thread), and their connections closed; the one handed on is never handled. A server that is not
// listening has nothing to answer.
TEST_F(HttpCommandServerTest, AForcedEndAnswersWhatTheHeldHandlerHasFromAnotherThread)
{
    bool respondido = false;
    QByteArray doTrabalho, doGuardado;
    bool trabalhoFechou = false, guardadoFechou = false;
    quint64 idTrabalho = 0;
    std::vector<quint64> perguntados;
    bool naThreadQueEncerra = true;
    const quint16 porta = server->Port();
    onRequest = [&](const THttpRequestInfo &r) {
        if (r.Param(QStringLiteral("trabalho")) != QLatin1String("1"))
            return;
        idTrabalho = r.Id;
        const qint64 soOTrabalho = server->BytesInFlight();
        // The thread that ends the process, while this one stays held.
        std::thread([&] {
            RawClient b(porta);
            b.Send(Post("guardado=1"));
            // Read and handed on: it counts in flight from then on.
            QElapsedTimer espera;
            espera.start();
            while (server->BytesInFlight() <= soOTrabalho && espera.elapsed() < 10000)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            const auto quem = std::this_thread::get_id();
            respondido = server->AnswerUnansweredNow(
                [&](quint64 id) {
                    perguntados.push_back(id);
                    naThreadQueEncerra = naThreadQueEncerra && std::this_thread::get_id() == quem;
                    return id == idTrabalho ? 503 : 500;
                },
                5000);
            guardadoFechou = b.ReadToClose(doGuardado);
        }).join();
    };
    WhileServing([&] {
        RawClient a(porta);
        a.Send(Post("trabalho=1"));
        trabalhoFechou = a.ReadToClose(doTrabalho);
    });
    EXPECT_TRUE(respondido);
    ASSERT_EQ(perguntados.size(), 2u);
    EXPECT_TRUE(naThreadQueEncerra);
    EXPECT_NE(idTrabalho, 0u);
    EXPECT_EQ(std::count(perguntados.begin(), perguntados.end(), idTrabalho), 1);
    EXPECT_EQ(std::count(perguntados.begin(), perguntados.end(), 0u), 0);
    for (const auto &[resposta, fechou, status] :
         {std::tuple{doTrabalho, trabalhoFechou, "HTTP/1.1 503 "}, std::tuple{doGuardado, guardadoFechou, "HTTP/1.1 500 "}}) {
        EXPECT_TRUE(resposta.startsWith(status)) << "expected " << status << ", got " << resposta.toStdString() << " asked " << perguntados[0] << "," << perguntados[1] << " job " << idTrabalho;
        EXPECT_EQ(resposta.count("HTTP/1.1 "), 1) << resposta.toStdString();
        EXPECT_TRUE(fechou);
    }
    Pump([] { return false; }, 200);
    ASSERT_EQ(requests.size(), 1) << "a request answered by the forced end was handled";

    THttpCommandServer semPorta{THttpCommandServer::THandler(), THttpCommandServer::TLog()};
    EXPECT_FALSE(semPorta.AnswerUnansweredNow([](quint64) { return 503; }, 100));
}

namespace {

// Waits without running the thread's events (from a thread of the test's own, or while the server's owner is held).
bool WaitFor(const std::function<bool()> &done, int ms = 10000)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < ms)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return done();
}

} // namespace

// The server going (the agent's end) while closing, with a connection it took whose request has not come whole: the
// rest of the request, sent once the server no longer listens, is still read and answered 503 (and logged), never
// met with a silent close.
TEST_F(HttpCommandServerTest, ARequestThatComesWholeAsTheServerGoesIsAnswered503)
{
    const QByteArray request = Post("n=1", "Connection: close\r\n");
    struct Case
    {
        const char *name;
        qsizetype firstPart;
    } cases[] = {
        {"half a head", 20},
        {"a head whose body has not come", request.size() - 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        StartServer();
        logLines.clear();
        const quint16 port = server->Port();
        server->BeginClosing();
        RawClient client(port);
        ASSERT_TRUE(client.Send(request.left(c.firstPart)));
        // Taken and read: its bytes are held.
        ASSERT_TRUE(WaitFor([&] { return server->BytesInFlight() > 0; }));
        QByteArray answer;
        std::atomic<bool> going{false};
        std::thread rest([&] {
            WaitFor([&] { return going.load(); });
            // The server has begun to go: it listens no more.
            WaitFor([&] { return !RawClient(port).Connected(); });
            client.Send(request.mid(c.firstPart));
            client.ReadToClose(answer);
        });
        going = true;
        server.reset();
        rest.join();
        EXPECT_TRUE(answer.startsWith("HTTP/1.1 503 ")) << answer.toStdString();
        EXPECT_EQ(logLines, QStringList{THttpCommandServer::ClosingMessage});
        EXPECT_TRUE(requests.isEmpty());
    }
}

// The wait for requests that have not come whole is bounded, all connections together, and only they hold the end:
// one kept alive between two requests, or whose client has gone, does not.
TEST_F(HttpCommandServerTest, TheServersEndWaitsOnlyForRequestsUnderWayAndNotLong)
{
    struct Case
    {
        const char *name;
        int connections;
        QByteArray sent;   // on each connection
        bool answerFirst;  // its first request answered: kept alive between two
        bool closeSending;
        qint64 withinMs;
    } cases[] = {
        {"nothing open", 0, {}, false, false, 500},
        {"kept alive between two requests", 3, Post("n=1"), true, false, 500},
        {"a client gone", 3, {}, false, true, 500},
        {"requests that never come whole", 5, "POST / HTTP/1.1\r\nHost: x\r\n", false, false, 3000},
        {"connections that never send", 5, {}, false, false, 3000},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        StartServer();
        server->SetIdleTimeout(60000);
        std::vector<std::unique_ptr<RawClient>> clients;
        WhileServing([&] {
            for (int i = 0; i < c.connections; ++i) {
                clients.push_back(std::make_unique<RawClient>(server->Port()));
                clients.back()->Send(c.sent);
                if (c.answerFirst) {
                    QByteArray answer;
                    clients.back()->ReadAnswer(answer);
                }
                if (c.closeSending)
                    clients.back()->CloseSending();
            }
        });
        // Taken by the server before it goes.
        Pump([] { return false; }, 300);
        server->BeginClosing();
        QElapsedTimer clock;
        clock.start();
        server.reset();
        EXPECT_LT(clock.elapsed(), c.withinMs);
        // Closed, with nothing more to say: no request of theirs was read.
        clock.restart();
        for (auto &client : clients) {
            QByteArray answer;
            client->ReadToClose(answer);
            EXPECT_TRUE(answer.isEmpty()) << answer.toStdString();
        }
        EXPECT_LT(clock.elapsed(), 5000);
    }
}

// With the log allowed on the server's thread, its lines are written when they happen, while the owner's thread is
// held (here waiting, running no events), not once it runs its events again.
TEST_F(HttpCommandServerTest, TheServersLinesAreWrittenWhileItsOwnerIsHeldWhenItsLogAllowsIt)
{
    std::mutex mutex;
    std::condition_variable written;
    QStringList lines;
    server = std::make_unique<THttpCommandServer>(
        [](const THttpRequestInfo &) {},
        [&](const QString &line) {
            std::lock_guard<std::mutex> lock(mutex);
            lines << line;
            written.notify_all();
        });
    server->SetLogFromServerThread(true);
    ASSERT_TRUE(server->Listen(0));
    server->BeginClosing();
    QByteArray answer;
    std::thread page([&, port = server->Port()] {
        RawClient client(port);
        client.Send(Post("n=1", "Connection: close\r\n"));
        client.ReadToClose(answer);
    });
    {
        std::unique_lock<std::mutex> lock(mutex);
        EXPECT_TRUE(written.wait_for(lock, std::chrono::seconds(10), [&] { return !lines.isEmpty(); }));
    }
    page.join();
    EXPECT_TRUE(answer.startsWith("HTTP/1.1 503 ")) << answer.toStdString();
    server.reset();
    EXPECT_EQ(lines, QStringList{THttpCommandServer::ClosingMessage});
}

// A log that holds its writer (another program holding the log's file, a slow disk) delays no answer, least of all the
// refusal its line explains: the client has its answer while the line is still being written, and the line is written
// all the same. The line held for a minute at most: answered only once it is written would be a minute late.
TEST_F(HttpCommandServerTest, TheServerAnswersBeforeItWritesTheLineOfAnAnswer)
{
    struct Case
    {
        const char *name;
        bool closing;
        QByteArray request;
        QByteArray status;
        QString line;
    };
    const Case cases[] = {
        {"a command while the server is closing", true, Post("n=1", "Connection: close\r\n"), "HTTP/1.1 503 ",
         THttpCommandServer::ClosingMessage},
        {"a malformed request", false, "GET / HTTP/1.1\r\nHost: x\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\n",
         "HTTP/1.1 400 ", THttpCommandServer::BadRequestMessage},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::mutex mutex;
        std::condition_variable changed;
        bool letGo = false;
        QStringList lines;
        server = std::make_unique<THttpCommandServer>(
            [](const THttpRequestInfo &) {},
            [&](const QString &line) {
                std::unique_lock<std::mutex> lock(mutex);
                changed.wait_for(lock, std::chrono::seconds(60), [&] { return letGo; });
                lines << line;
            });
        server->SetLogFromServerThread(true);
        ASSERT_TRUE(server->Listen(0));
        if (c.closing)
            server->BeginClosing();
        QByteArray answer;
        std::atomic<bool> answered{false};
        std::thread page([&, port = server->Port()] {
            RawClient client(port);
            client.Send(c.request);
            client.ReadToClose(answer);
            answered = true;
        });
        QElapsedTimer clock;
        clock.start();
        while (!answered && clock.elapsed() < 30000)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        {
            std::lock_guard<std::mutex> lock(mutex);
            EXPECT_TRUE(answered) << "no answer while the line was held";
            EXPECT_TRUE(lines.isEmpty());
            letGo = true;
        }
        changed.notify_all();
        page.join();
        EXPECT_TRUE(answer.startsWith(c.status)) << answer.toStdString();
        server.reset();
        ASSERT_EQ(lines.size(), 1);
        EXPECT_TRUE(lines[0].startsWith(c.line)) << lines[0].toStdString();
    }
}
