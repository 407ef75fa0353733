/*
 * Tests the five label fetchers of the agent window: each fetches a link, retries within an
 * attempt count and a time bound, logs every attempt, and passes the text to its own label job.
 * RecordingWindow replaces the label jobs so that they record their name and text instead of
 * printing, and it can throw on its first calls to drive the retry path. kFetchers pairs each
 * fetcher with the job name it must reach, so that one loop checks all five. A local HTTP server
 * supplies good answers, hanging replies, 404s and TLS, and the fixture reads back the day's log.
 */
#include "AgentFixture.h"

#include "platform/HttpClient.h"
#include "support/LocalHttpServer.h"
#include "support/TestCertificates.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace {

// The window with its label jobs recorded instead of printed; the first `failures` job calls fail.
class RecordingWindow : public TWqPrincipal
{
public:
    using TWqPrincipal::TWqPrincipal;
    // Kept in call order; calls that throw are recorded too, because Record appends before it
    // throws.
    QList<QPair<QString, QString>> jobs;   // job name, text it got
    // Counts down once per job call, and each call throws while it is positive: 2 makes calls one
    // and two fail and call three succeed.
    int failures = 0;

    void EtiquetaArgoxEan13(const QString &d) override { Record("EtiquetaArgoxEan13", d); }
    void EtiquetaArgoxEan13_Modelo2(const QString &d) override { Record("EtiquetaArgoxEan13_Modelo2", d); }
    void EtiquetaElginL42DTSemCodigoBarras(const QString &d) override { Record("EtiquetaElginL42DTSemCodigoBarras", d); }
    void EtiquetaElginL42DTComQRCodeLVT(const QString &d) override { Record("EtiquetaElginL42DTComQRCodeLVT", d); }
    void EtiquetaDinamica(const QString &d) override { Record("EtiquetaDinamica", d); }

    bool busyInJob = false;   // the window counted as running a command job while the label job ran

private:
    void Record(const char *name, const QString &text)
    {
        // Sampled inside the job call, so that the test can tell the job ran while the window
        // counted as busy.
        busyInJob = TrabalhoEmAndamento();
        jobs.append(qMakePair(QString::fromLatin1(name), text));
        if (failures > 0) {
            --failures;
            // This message reaches the log as "Erro ao consultar: ..." and makes the fetcher fetch
            // and print again.
            throw Exception(QStringLiteral("Falha na impressão da etiqueta"));
        }
    }
};

using Fetcher = void (TWqPrincipal::*)(const QString &);

struct FetcherCase
{
    // Must equal the name that the matching override passes to Record.
    const char *job;
    Fetcher fetcher;
};

const FetcherCase kFetchers[] = {
    {"EtiquetaArgoxEan13", &TWqPrincipal::ImprimirEtiquetaArgoxEan13},
    {"EtiquetaArgoxEan13_Modelo2", &TWqPrincipal::ImprimirEtiquetaArgoxEan13_Modelo2},
    {"EtiquetaElginL42DTSemCodigoBarras", &TWqPrincipal::ImprimirEtiquetaElginL42DTSemCodigoBarras},
    {"EtiquetaElginL42DTComQRCodeLVT", &TWqPrincipal::ImprimirEtiquetaElginL42DTComQRCodeLVT},
    {"EtiquetaDinamica", &TWqPrincipal::ImprimirEtiquetaDinamica},
};

// Non-ASCII text checks that the accents survive the fetch, the decoding and the log.
const QString kLabels = QStringLiteral("[{\"Descricao\":\"Calção Açaí\",\"Preco\":\"9,90\"}]");

// Windows with quiet timers, settings and daily log in a temporary folder.
class LinkFetchers : public AgentFixture
{
protected:
    // The default pause of 1 ms keeps loops of up to 51 attempts fast, where the agent's own
    // default is 500 ms.
    std::unique_ptr<RecordingWindow> NewWindow(int pauseMs = 1)
    {
        auto w = std::make_unique<RecordingWindow>(Opcoes());
        QuietTimers(*w);
        w->PausaTentativaLinkMs = pauseMs;
        return w;
    }
};

} // namespace

// Built directly rather than through NewWindow, so that the agent's default attempt settings stay
// unchanged.
TEST_F(LinkFetchers, LabelLinksUseTheAgentsAttemptSettings)
{
    RecordingWindow w;
    QuietTimers(w);
    EXPECT_EQ(w.MaxTentativasLink, 51);
    EXPECT_EQ(w.PausaTentativaLinkMs, 500);
    EXPECT_EQ(w.TempoMaximoTentativasLinkMs, 120000);
}

// A label link is a command job: commands that arrive while it is fetched or printed wait for it. A link that
// never answers ends at the job's time bound (shortened here) with the line that says why.
TEST_F(LinkFetchers, ALabelLinkIsACommandJobThatEndsAtItsTimeBound)
{
    LocalHttpServer server;
    server.Route("/etiquetas", HttpReply::Text(kLabels.toUtf8(), "application/json"));
    server.Route("/mudo", HttpReply::Hanging());
    auto w = NewWindow(100);
    w->ImprimirEtiquetaArgoxEan13(server.Url("/etiquetas"));
    ASSERT_EQ(w->jobs.size(), 1);
    EXPECT_TRUE(w->busyInJob);
    // After the fetch returns, the window no longer counts as running a job.
    EXPECT_FALSE(w->TrabalhoEmAndamento());

    // A 2000 ms bound is logged as "2 s". The hanging link uses the whole bound, so only one
    // attempt is made.
    w->TempoMaximoTentativasLinkMs = 2000;
    w->ImprimirEtiquetaDinamica(server.Url("/mudo"));
    // Still one job: the hanging link never reached its job.
    EXPECT_EQ(w->jobs.size(), 1);
    EXPECT_EQ(LogLines().constLast(),
              QStringLiteral("Tentativas encerradas: limite de 2 s do trabalho atingido após 1 tentativa sem sucesso"));
}

TEST_F(LinkFetchers, EachFetcherHandsTheDecodedTextToItsOwnJobOnceAndLogsThreeEntries)
{
    LocalHttpServer server;
    server.Route("/etiquetas", HttpReply::Text(kLabels.toUtf8(), "application/json"));
    int logged = 0;
    for (const FetcherCase &k : kFetchers) {
        SCOPED_TRACE(k.job);
        // Makes RequestCount and Requests().at(0) see only this fetcher's request.
        server.ClearRequests();
        auto w = NewWindow();
        const QString link = server.Url("/etiquetas?id=7");
        (w.get()->*k.fetcher)(link);
        ASSERT_EQ(w->jobs.size(), 1);
        EXPECT_EQ(w->jobs[0].first, QString::fromLatin1(k.job));
        EXPECT_EQ(w->jobs[0].second, kLabels);
        // The log keeps the accents too (it is written in Windows-1252, which holds them).
        EXPECT_EQ(LogLines().mid(logged), QStringList({QStringLiteral("Obtendo resposta link: ") + link,
                                                        QStringLiteral("Resposta..."), kLabels}));
        // Moves the offset so that the next fetcher's mid(logged) shows only its own three lines.
        logged = int(LogLines().size());
        ASSERT_EQ(server.RequestCount("/etiquetas"), 1);
        const HttpRequestRecord r = server.Requests().at(0);
        EXPECT_EQ(r.Method, "GET");
        EXPECT_EQ(r.Target, "/etiquetas?id=7");
        // These four headers are fixed values sent with every GET.
        EXPECT_EQ(r.Header("Accept"), "text/html, */*");
        EXPECT_EQ(r.Header("User-Agent"), "Mozilla/3.0 (compatible; IndyLibrary)");
        EXPECT_EQ(r.Header("Content-Type"), "application/x-www-form-urlencoded");
        EXPECT_EQ(r.Header("Cache-Control"), "no-cache");
    }
}

TEST_F(LinkFetchers, ALabelJobThatFailsFetchesAndPrintsAgain)
{
    LocalHttpServer server;
    server.Route("/etiquetas", HttpReply::Text(kLabels.toUtf8(), "application/json"));
    auto w = NewWindow();
    w->failures = 2;
    w->ImprimirEtiquetaDinamica(server.Url("/etiquetas"));
    // Each failed job fetches again, so two failures give three jobs and three requests.
    EXPECT_EQ(w->jobs.size(), 3);
    EXPECT_EQ(server.RequestCount("/etiquetas"), 3);
    const QStringList log = LogLines();
    // Each failed round logs four lines (fetching, "Resposta...", the text, the error) and the
    // successful round logs three, so the errors sit at 3 and 7.
    ASSERT_EQ(log.size(), 4 + 4 + 3);
    EXPECT_EQ(log[3], QStringLiteral("Erro ao consultar: Falha na impressão da etiqueta"));
    EXPECT_EQ(log[7], QStringLiteral("Erro ao consultar: Falha na impressão da etiqueta"));
}

TEST_F(LinkFetchers, UnreachableOrFailingLinksUseUpTheAttemptsAndNeverRunTheJob)
{
    LocalHttpServer server;
    server.Route("/missing", HttpReply::WithStatus(404));
    // A port with no listener, so that every attempt fails to connect.
    const QString dead = QStringLiteral("http://127.0.0.1:%1/etiquetas").arg(LocalHttpServer::UnusedPort());
    struct Case { QString link; QString failure; };
    const Case cases[] = {{dead, QStringLiteral("Erro ao consultar: Failed to connect to 127.0.0.1 port")},
                          {server.Url("/missing"), QStringLiteral("Erro ao consultar: HTTP/1.1 404 Not Found")}};
    int logged = 0;
    for (const Case &k : cases) {
        SCOPED_TRACE(k.link.toStdString());
        auto w = NewWindow();
        w->ImprimirEtiquetaArgoxEan13(k.link);   // returns normally: failures are only logged
        EXPECT_TRUE(w->jobs.isEmpty());
        const QStringList log = LogLines().mid(logged);
        logged += int(log.size());
        // Each of the 51 attempts logs a fetching line and an error line, and one more line
        // reports the attempt limit.
        ASSERT_EQ(log.size(), 2 * 51 + 1);
        for (int i = 0; i < 51; ++i) {
            EXPECT_EQ(log[2 * i], QStringLiteral("Obtendo resposta link: ") + k.link);
            EXPECT_TRUE(log[2 * i + 1].startsWith(k.failure)) << log[2 * i + 1].toStdString();
        }
        EXPECT_EQ(log.last(), QStringLiteral("Tentativas encerradas: limite de 51 tentativas atingido"));
    }
    // Only the second case uses /missing, so all 51 of its attempts reach the server.
    EXPECT_EQ(server.RequestCount("/missing"), 51);
}

TEST_F(LinkFetchers, TheWindowKeepsHandlingEventsWhileALinkFails)
{
    // A timer of the window fires between the attempts of a fetch that keeps failing: after each pause, at the
    // start of the next attempt (the first attempt starts before the timer is due).
    auto w = NewWindow(20);
    // Five attempts with 20 ms pauses leave four pauses, each longer than the 10 ms tick, so at
    // least four ticks are expected.
    w->MaxTentativasLink = 5;
    int ticks = 0;
    QTimer tick;
    tick.setInterval(10);
    QObject::connect(&tick, &QTimer::timeout, [&] { ++ticks; });
    tick.start();
    w->ImprimirEtiquetaElginL42DTSemCodigoBarras(
        QStringLiteral("http://127.0.0.1:%1/etiquetas").arg(LocalHttpServer::UnusedPort()));
    EXPECT_GE(ticks, w->MaxTentativasLink - 1);
}

TEST_F(LinkFetchers, HttpsLinkNeedsACertificateTheAgentTrusts)
{
    LocalHttpServer server(TestCertificates(0).ServerTls());
    server.Route("/etiquetas", HttpReply::Text(kLabels.toUtf8(), "application/json"));
    auto untrusting = NewWindow();
    untrusting->MaxTentativasLink = 2;
    untrusting->ImprimirEtiquetaElginL42DTComQRCodeLVT(server.Url("/etiquetas"));
    EXPECT_TRUE(untrusting->jobs.isEmpty());
    EXPECT_TRUE(LogLines().at(1).startsWith(QStringLiteral("Erro ao consultar: SSL certificate problem")))
        << LogLines().at(1).toStdString();

    // Process-wide, so it is cleared again before any assertion can end the test early and leave
    // it set for later tests.
    THttpClient::SetExtraCaFile(TestCertificates(0).CaFile);
    auto trusting = NewWindow();
    trusting->ImprimirEtiquetaElginL42DTComQRCodeLVT(server.Url("/etiquetas"));
    THttpClient::SetExtraCaFile({});
    ASSERT_EQ(trusting->jobs.size(), 1);
    EXPECT_EQ(trusting->jobs[0].second, kLabels);
}
