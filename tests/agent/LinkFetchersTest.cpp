#include "agent/uPrincipal.h"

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
    QList<QPair<QString, QString>> jobs;   // job name, text it got
    int failures = 0;

    void EtiquetaArgoxEan13(const QString &d) override { Record("EtiquetaArgoxEan13", d); }
    void EtiquetaArgoxEan13_Modelo2(const QString &d) override { Record("EtiquetaArgoxEan13_Modelo2", d); }
    void EtiquetaElginL42DTSemCodigoBarras(const QString &d) override { Record("EtiquetaElginL42DTSemCodigoBarras", d); }
    void EtiquetaElginL42DTComQRCodeLVT(const QString &d) override { Record("EtiquetaElginL42DTComQRCodeLVT", d); }
    void EtiquetaDinamica(const QString &d) override { Record("EtiquetaDinamica", d); }

private:
    void Record(const char *name, const QString &text)
    {
        jobs.append(qMakePair(QString::fromLatin1(name), text));
        if (failures > 0) {
            --failures;
            throw Exception(QStringLiteral("Falha na impressão da etiqueta"));
        }
    }
};

using Fetcher = void (TWqPrincipal::*)(const QString &);

struct FetcherCase
{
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

const QString kLabels = QStringLiteral("[{\"Descricao\":\"Calção Açaí\",\"Preco\":\"9,90\"}]");

} // namespace

TEST(LinkFetchers, LabelLinksUseTheAgentsAttemptSettings)
{
    RecordingWindow w;
    EXPECT_EQ(w.MaxTentativasLink, 51);
    EXPECT_EQ(w.PausaTentativaLinkMs, 500);
}

TEST(LinkFetchers, EachFetcherHandsTheDecodedTextToItsOwnJobOnce)
{
    LocalHttpServer server;
    server.Route("/etiquetas", HttpReply::Text(kLabels.toUtf8(), "application/json"));
    for (const FetcherCase &k : kFetchers) {
        SCOPED_TRACE(k.job);
        server.ClearRequests();
        RecordingWindow w;
        (w.*k.fetcher)(server.Url("/etiquetas?id=7"));
        ASSERT_EQ(w.jobs.size(), 1);
        EXPECT_EQ(w.jobs[0].first, QString::fromLatin1(k.job));
        EXPECT_EQ(w.jobs[0].second, kLabels);
        ASSERT_EQ(server.RequestCount("/etiquetas"), 1);
        const HttpRequestRecord r = server.Requests().at(0);
        EXPECT_EQ(r.Method, "GET");
        EXPECT_EQ(r.Target, "/etiquetas?id=7");
        EXPECT_EQ(r.Header("Accept"), "text/html, */*");
        EXPECT_EQ(r.Header("User-Agent"), "Mozilla/3.0 (compatible; IndyLibrary)");
        EXPECT_EQ(r.Header("Content-Type"), "application/x-www-form-urlencoded");
        EXPECT_EQ(r.Header("Cache-Control"), "no-cache");
    }
}

TEST(LinkFetchers, ALabelJobThatFailsFetchesAndPrintsAgain)
{
    LocalHttpServer server;
    server.Route("/etiquetas", HttpReply::Text(kLabels.toUtf8(), "application/json"));
    RecordingWindow w;
    w.PausaTentativaLinkMs = 1;
    w.failures = 2;
    w.ImprimirEtiquetaDinamica(server.Url("/etiquetas"));
    EXPECT_EQ(w.jobs.size(), 3);
    EXPECT_EQ(server.RequestCount("/etiquetas"), 3);
}

TEST(LinkFetchers, UnreachableOrFailingLinksUseUpTheAttemptsAndNeverRunTheJob)
{
    LocalHttpServer server;
    server.Route("/missing", HttpReply::WithStatus(404));
    const QString dead = QStringLiteral("http://127.0.0.1:%1/etiquetas").arg(LocalHttpServer::UnusedPort());
    for (const QString &link : {dead, server.Url("/missing")}) {
        SCOPED_TRACE(link.toStdString());
        RecordingWindow w;
        w.PausaTentativaLinkMs = 1;
        w.ImprimirEtiquetaArgoxEan13(link);   // returns normally: failures are only logged
        EXPECT_TRUE(w.jobs.isEmpty());
    }
    EXPECT_EQ(server.RequestCount("/missing"), 51);
}

TEST(LinkFetchers, HttpsLinkNeedsACertificateTheAgentTrusts)
{
    LocalHttpServer server(TestCertificates(0).ServerTls());
    server.Route("/etiquetas", HttpReply::Text(kLabels.toUtf8(), "application/json"));
    RecordingWindow untrusting;
    untrusting.MaxTentativasLink = 2;
    untrusting.PausaTentativaLinkMs = 1;
    untrusting.ImprimirEtiquetaElginL42DTComQRCodeLVT(server.Url("/etiquetas"));
    EXPECT_TRUE(untrusting.jobs.isEmpty());

    THttpClient::SetExtraCaFile(TestCertificates(0).CaFile);
    RecordingWindow trusting;
    trusting.ImprimirEtiquetaElginL42DTComQRCodeLVT(server.Url("/etiquetas"));
    THttpClient::SetExtraCaFile({});
    ASSERT_EQ(trusting.jobs.size(), 1);
    EXPECT_EQ(trusting.jobs[0].second, kLabels);
}
