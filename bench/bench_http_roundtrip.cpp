#include "platform/HttpCommandServer.h"

#include <QSemaphore>
#include <QTcpSocket>
#include <QThread>

#include <benchmark/benchmark.h>

#include <atomic>

// One POST command through the real HTTP server: the client sends a form, the server decodes it, calls the
// handler (which only counts) and answers an empty 200. The server runs its own event loop in a thread, as
// it runs the agent's main loop; the client blocks like a browser waiting for the answer.
namespace {

class ServerThread : public QThread
{
public:
    std::atomic<int> handled{0};
    quint16 port = 0;
    QSemaphore ready;

protected:
    void run() override
    {
        THttpCommandServer server([this](const THttpRequestInfo &r) {
            if (!r.Param(QStringLiteral("TipoImpressao")).isEmpty())
                ++handled;
        }, nullptr);
        if (server.Listen(0))
            port = server.Port();
        ready.release();
        exec();
    }
};

const QByteArray Body = "TipoImpressao=Recibo40&DadosPrincipais=%5B%7B%22Cliente%22%3A%22Jos%C3%A9+da+Silva%22%2C"
                        "%22Valor%22%3A%22989%2C65%22%2C%22Data%22%3A%2215%2F01%2F2020%22%7D%5D";

bool ReadAnswer(QTcpSocket &socket)
{
    QByteArray answer;
    while (!answer.contains("\r\n\r\n")) {
        if (!socket.waitForReadyRead(5000))
            return false;
        answer += socket.readAll();
    }
    return answer.startsWith("HTTP/1.1 200");
}

void BM_PostRoundTrip(benchmark::State &state)
{
    ServerThread server;
    server.start();
    server.ready.acquire();
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, server.port);
    if (!socket.waitForConnected(5000)) {
        state.SkipWithError("no connection");
        return;
    }
    const QByteArray request = "POST / HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/x-www-form-urlencoded\r\n"
                               "Content-Length: " + QByteArray::number(Body.size()) + "\r\n\r\n" + Body;
    for (auto _ : state) {
        socket.write(request);
        socket.waitForBytesWritten(5000);
        if (!ReadAnswer(socket)) {
            state.SkipWithError("no answer");
            break;
        }
    }
    socket.disconnectFromHost();
    server.quit();
    server.wait();
    state.counters["requests/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["handled"] = server.handled.load();
}
BENCHMARK(BM_PostRoundTrip)->UseRealTime();

} // namespace
