#include "platform/LinkFetch.h"
#include "platform/SinalEncerramento.h"

#include "support/Esperar.h"
#include "support/LocalHttpServer.h"
#include "support/TesteNoFilho.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QLocale>
#include <QStringList>
#include <QTimer>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// Short pauses so the many-attempt paths stay fast; the production values are checked separately.
LinkFetch::Options Fast(int attempts = 51)
{
    LinkFetch::Options o;
    o.MaxAttempts = attempts;
    o.PauseMs = 1;
    return o;
}

struct Recorder
{
    QStringList log;
    QList<QPair<QByteArray, QString>> jobs;
    void Job(const QByteArray &bytes, const QString &text) { jobs.append(qMakePair(bytes, text)); }
    LinkFetch::LogFunction Log()
    {
        return [this](const QString &m) { log.append(m); };
    }
};

const QString kObtendo = QStringLiteral("Obtendo resposta link: ");
const QString kErro = QStringLiteral("Erro ao consultar: ");
const QString kLimite = QStringLiteral("Tentativas encerradas: limite de 51 tentativas atingido");

} // namespace

TEST(LinkFetch, ProductionSettingsAreTheAgentsOwn)
{
    const LinkFetch::Options o;
    EXPECT_EQ(o.MaxAttempts, 51);
    EXPECT_EQ(o.PauseMs, 500);
    EXPECT_EQ(o.ConnectTimeoutMs, 2000);
    EXPECT_EQ(o.ReadTimeoutMs, 20000);
    EXPECT_EQ(o.TotalTimeoutMs, 30000);
    EXPECT_EQ(o.AllAttemptsMs, 120000);
    EXPECT_TRUE(o.KeepEventsFlowing);
    EXPECT_EQ(o.FailurePrefix, QStringLiteral("Erro ao consultar: "));
}

TEST(LinkFetch, FirstAttemptSuccessWritesThreeEntriesAndRunsTheJobOnce)
{
    LocalHttpServer server;
    const QByteArray json = QStringLiteral("[{\"Descricao\":\"Pão de queijo\"}]").toUtf8();
    server.Route("/etq", HttpReply::Text(json, "application/json"));
    server.Route("/moved", HttpReply::Redirect("/etq"));
    for (const char *path : {"/etq", "/moved"}) {
        SCOPED_TRACE(path);
        Recorder r;
        const QString link = server.Url(QString::fromLatin1(path));
        const bool ok = LinkFetch::FetchLink(link, Fast(), r.Log(), [&](const QByteArray &bytes, const QString &text) {
            r.Job(bytes, text);
        });
        EXPECT_TRUE(ok);
        EXPECT_EQ(r.log, QStringList({kObtendo + link, QStringLiteral("Resposta... "),
                                      QStringLiteral("[{\"Descricao\":\"Pão de queijo\"}]")}));
        ASSERT_EQ(r.jobs.size(), 1);
        EXPECT_EQ(r.jobs[0].first, json);
        EXPECT_EQ(r.jobs[0].second, QStringLiteral("[{\"Descricao\":\"Pão de queijo\"}]"));
    }
}

TEST(LinkFetch, UnreachableHostGivesEveryAttemptAPairOfEntriesAndNoJob)
{
    const QString link = QStringLiteral("http://127.0.0.1:%1/etq").arg(LocalHttpServer::UnusedPort());
    Recorder r;
    const bool ok = LinkFetch::FetchLink(link, Fast(), r.Log(), [&](const QByteArray &, const QString &) {
        r.Job({}, {});
    });
    EXPECT_FALSE(ok);
    EXPECT_TRUE(r.jobs.isEmpty());
    ASSERT_EQ(r.log.size(), 2 * 51 + 1);
    for (int i = 0; i < 51; ++i) {
        EXPECT_EQ(r.log[2 * i], kObtendo + link);
        EXPECT_TRUE(r.log[2 * i + 1].startsWith(kErro + QStringLiteral("Failed to connect"))) << r.log[2 * i + 1].toStdString();
    }
    EXPECT_EQ(r.log.last(), kLimite);
}

TEST(LinkFetch, AFailedJobFetchesAgain)
{
    LocalHttpServer server;
    server.Route("/etq", HttpReply::Text("nao e json"));
    Recorder r;
    int calls = 0;
    const bool ok = LinkFetch::FetchLink(server.Url("/etq"), Fast(), r.Log(), [&](const QByteArray &, const QString &) {
        if (++calls < 3)
            throw Exception(QStringLiteral("Dados da etiqueta inválidos"));
    });
    EXPECT_TRUE(ok);
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(server.RequestCount("/etq"), 3);
    // Each failed attempt: link, "Resposta... ", the answer, the failure; then the three of the success.
    ASSERT_EQ(r.log.size(), 4 * 2 + 3);
    EXPECT_EQ(r.log[3], kErro + QStringLiteral("Dados da etiqueta inválidos"));
    EXPECT_EQ(r.log[4], kObtendo + server.Url("/etq"));
}

// The last failure is not where the log just ends: a line says the attempts were given up.
TEST(LinkFetch, AJobThatAlwaysFailsUsesUpTheAttemptsAndSaysSo)
{
    LocalHttpServer server;
    server.Route("/etq", HttpReply::Text("{}"));
    Recorder r;
    int calls = 0;
    EXPECT_FALSE(LinkFetch::FetchLink(server.Url("/etq"), Fast(), r.Log(), [&](const QByteArray &, const QString &) {
        ++calls;
        throw std::runtime_error("not an array");
    }));
    EXPECT_EQ(calls, 51);
    EXPECT_EQ(server.RequestCount("/etq"), 51);
    EXPECT_EQ(r.log.mid(r.log.size() - 2), QStringList({kErro + QStringLiteral("not an array"), kLimite}));
    EXPECT_EQ(r.log.count(kLimite), 1);
}

TEST(LinkFetch, ErrorStatusCountsAsAFailure)
{
    LocalHttpServer server;
    server.RouteSequence("/etq", {HttpReply::WithStatus(404, "sem etiqueta"), HttpReply::WithStatus(503),
                                  HttpReply::Text("[]")});
    Recorder r;
    EXPECT_TRUE(LinkFetch::FetchLink(server.Url("/etq"), Fast(), r.Log(), [&](const QByteArray &, const QString &text) {
        r.Job({}, text);
    }));
    EXPECT_EQ(r.log.at(1), kErro + QStringLiteral("HTTP/1.1 404 Not Found"));
    EXPECT_EQ(r.log.at(3), kErro + QStringLiteral("HTTP/1.1 503 Service Unavailable"));
    ASSERT_EQ(r.jobs.size(), 1) << "the error pages never reach the job";
    EXPECT_EQ(r.jobs[0].second, QStringLiteral("[]"));
}

TEST(LinkFetch, ServerThatNeverAnswersIsAbandonedAtEachAttempt)
{
    LocalHttpServer server;
    server.Route("/etq", HttpReply::Hanging());
    LinkFetch::Options o = Fast(2);
    o.ReadTimeoutMs = 500;
    Recorder r;
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(LinkFetch::FetchLink(server.Url("/etq"), o, r.Log(), [](const QByteArray &, const QString &) {}));
    EXPECT_LT(clock.elapsed(), 5000);
    EXPECT_EQ(server.RequestCount("/etq"), 2);
    ASSERT_EQ(r.log.size(), 5);
    EXPECT_TRUE(r.log[1].startsWith(kErro + QStringLiteral("Tempo de leitura esgotado"))) << r.log[1].toStdString();
    EXPECT_EQ(r.log.last(), QStringLiteral("Tentativas encerradas: limite de 2 tentativas atingido"));
}

TEST(LinkFetch, PauseFollowsEveryFailureTheLastOneIncluded)
{
    LinkFetch::Options o;
    o.MaxAttempts = 3;
    o.PauseMs = 100;
    Recorder r;
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(LinkFetch::RunAttempts(o, r.Log(), [](THttpClient &) { throw Exception(QStringLiteral("falhou")); }));
    EXPECT_GE(clock.elapsed(), 300);
    EXPECT_EQ(r.log, QStringList({kErro + "falhou", kErro + "falhou", kErro + "falhou",
                                  QStringLiteral("Tentativas encerradas: limite de 3 tentativas atingido")}));
}

TEST(LinkFetch, EachAttemptGetsAClientWithTheTimeouts)
{
    LinkFetch::Options o = Fast(3);
    o.ConnectTimeoutMs = 0;
    o.ReadTimeoutMs = 0;
    o.TotalTimeoutMs = 0;
    o.AllAttemptsMs = 0;
    o.FailurePrefix = QStringLiteral("Erro ao consultar nfce: ");
    QList<const THttpClient *> clients;
    Recorder r;
    LinkFetch::RunAttempts(o, r.Log(), [&](THttpClient &c) {
        EXPECT_EQ(c.ConnectTimeout, 0);
        EXPECT_EQ(c.ReadTimeout, 0);
        EXPECT_EQ(c.TotalTimeout, 0);
        EXPECT_TRUE(c.KeepEventsFlowing);
        clients.append(&c);
        throw Exception(QStringLiteral("x"));
    });
    EXPECT_EQ(clients.size(), 3);
    EXPECT_EQ(r.log, QStringList(3, QStringLiteral("Erro ao consultar nfce: x"))
                         << QStringLiteral("Tentativas encerradas: limite de 3 tentativas atingido"));

    o.ConnectTimeoutMs = 2000;
    o.ReadTimeoutMs = 20000;
    o.TotalTimeoutMs = 30000;
    LinkFetch::RunAttempts(o, r.Log(), [&](THttpClient &c) {
        EXPECT_EQ(c.ConnectTimeout, 2000);
        EXPECT_EQ(c.ReadTimeout, 20000);
        EXPECT_EQ(c.TotalTimeout, 30000);
    });
}

TEST(LinkFetch, FormPostAttemptsOfTheWebhookKind)
{
    LocalHttpServer server;
    server.RouteSequence("/webhook/botvelnoriprintercozinha", {HttpReply::WithStatus(500), HttpReply::Text("{}")});
    Recorder r;
    QString answer;
    EXPECT_TRUE(LinkFetch::RunAttempts(Fast(3), r.Log(), [&](THttpClient &c) {
        answer = c.Post(server.Url("/webhook/botvelnoriprintercozinha"), {{"wook", "VelnoriObserver"}, {"cnpj", "123"}});
    }));
    EXPECT_EQ(answer, QStringLiteral("{}"));
    EXPECT_EQ(r.log, QStringList({kErro + QStringLiteral("HTTP/1.1 500 Internal Server Error")}));
    EXPECT_EQ(server.Requests().at(1).Body, QByteArray("wook=VelnoriObserver&cnpj=123"));
}

TEST(LinkFetch, AnyKindOfJobErrorIsLoggedAndRetried)
{
    Recorder r;
    int calls = 0;
    EXPECT_TRUE(LinkFetch::RunAttempts(Fast(4), r.Log(), [&](THttpClient &) {
        switch (++calls) {
        case 1: throw EDatabaseError(QStringLiteral("Campo 'Comanda' não encontrado"));
        case 2: throw std::out_of_range("index");
        case 3: throw 42;
        }
    }));
    EXPECT_EQ(r.log, QStringList({kErro + QStringLiteral("Campo 'Comanda' não encontrado"), kErro + "index",
                                  kErro + QStringLiteral("Erro desconhecido")}));
}

TEST(LinkFetch, AFailedLogWriteOfAFailureEscapes)
{
    auto log = [](const QString &m) {
        if (m.startsWith(kErro))
            throw Exception(QStringLiteral("disco cheio"));
    };
    int calls = 0;
    try {
        LinkFetch::RunAttempts(Fast(), log, [&](THttpClient &) {
            ++calls;
            throw Exception(QStringLiteral("rede"));
        });
        ADD_FAILURE() << "the log error did not escape";
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("disco cheio"));
    }
    EXPECT_EQ(calls, 1);
}

TEST(LinkFetch, AnswerTextFollowsTheDeclaredCharsetOrTheBytes)
{
    LocalHttpServer server;
    server.Route("/utf8", HttpReply::Text(QStringLiteral("[\"Maçã\"]").toUtf8(), "application/json"));
    server.Route("/ansi", HttpReply::Text("[\"Ma\xe7\xe3\"]", "application/json"));
    server.Route("/latin", HttpReply::Text("[\"Ma\xe7\xe3\"]", "application/json; charset=ISO-8859-1"));
    for (const char *path : {"/utf8", "/ansi", "/latin"}) {
        SCOPED_TRACE(path);
        Recorder r;
        LinkFetch::FetchLink(server.Url(QString::fromLatin1(path)), Fast(), r.Log(),
                             [&](const QByteArray &, const QString &text) { r.Job({}, text); });
        ASSERT_EQ(r.jobs.size(), 1);
        EXPECT_EQ(r.jobs[0].second, QStringLiteral("[\"Maçã\"]"));
        EXPECT_EQ(r.log.at(2), QStringLiteral("[\"Maçã\"]"));
    }
}

TEST(LinkFetch, PendingMessagesAreProcessedAtEachAttemptAndAfterEachFailure)
{
    // Stands for the window's timers, input and commands: whatever is pending runs before the first request;
    // what arrives during a failed attempt runs while its transfer is under way (the transfer waits in an event
    // loop), or, for a caller that keeps the old blocking transfer, right after its failure entry.
    struct Case
    {
        bool keepEventsFlowing;
        int firedAtSecond;
    };
    for (const Case c : {Case{true, 1}, Case{false, 2}}) {
        SCOPED_TRACE(c.keepEventsFlowing);
        LocalHttpServer server;
        server.RouteSequence("/etq", {HttpReply::WithStatus(500), HttpReply::Text("[]")});
        Recorder r;
        QList<int> firedAt;   // log size when each posted event ran
        QObject context;      // ends the events still pending when the test ends
        QTimer::singleShot(0, &context, [&] { firedAt.append(int(r.log.size())); });
        auto log = [&](const QString &m) {
            r.log.append(m);
            if (m.startsWith(kObtendo))
                QTimer::singleShot(0, &context, [&] { firedAt.append(int(r.log.size())); });
        };
        LinkFetch::Options o = Fast();
        o.KeepEventsFlowing = c.keepEventsFlowing;
        EXPECT_TRUE(LinkFetch::FetchLink(server.Url("/etq"), o, log, [](const QByteArray &, const QString &) {}));
        ASSERT_GE(firedAt.size(), 2);
        EXPECT_EQ(firedAt[0], 0) << "pending before the first attempt";
        EXPECT_EQ(firedAt[1], c.firedAtSecond);
    }
}

// A link that trickles holds no event: a timer keeps firing while the answer comes in, and the pauses
// between attempts let it fire too.
TEST(LinkFetch, TheWindowRunsItsEventsWhileALinkTrickles)
{
    LocalHttpServer server;
    HttpReply lenta = HttpReply::Text("[\"devagar\"]");
    lenta.TrickleMs = 60;
    server.RouteSequence("/etq", {HttpReply::WithStatus(500), lenta});
    QTimer tique;
    int tiques = 0;
    QObject::connect(&tique, &QTimer::timeout, [&] { ++tiques; });
    tique.start(20);
    Recorder r;
    LinkFetch::Options o = Fast();
    o.PauseMs = 300;
    QElapsedTimer clock;
    clock.start();
    EXPECT_TRUE(LinkFetch::FetchLink(server.Url("/etq"), o, r.Log(), [&](const QByteArray &, const QString &text) {
        r.Job({}, text);
    }));
    const qint64 elapsed = clock.elapsed();
    EXPECT_GE(elapsed, 300 + 10 * 60);
    // About one tick each 20 ms; a blocked thread would give none at all.
    EXPECT_GE(tiques, int(elapsed / 20 / 3)) << elapsed << " ms";
    ASSERT_EQ(r.jobs.size(), 1);
    EXPECT_EQ(r.jobs[0].second, QStringLiteral("[\"devagar\"]"));
}

// The attempts of one link end at their time bound, with a line that says so: a link that never answers
// cannot keep a job for 51 attempts of 30 s each, and quick failures stop there too.
TEST(LinkFetch, AllAttemptsEndAtTheirTimeBoundWithALogLine)
{
    LocalHttpServer server;
    server.Route("/mudo", HttpReply::Hanging());
    struct Case
    {
        const char *name;
        QString link;
        int pauseMs;
        QString line;
    };
    const Case cases[] = {
        {"silent server", server.Url("/mudo"), 100,
         QStringLiteral("Tentativas encerradas: limite de 1,5 s do trabalho atingido após 1 tentativa sem sucesso")},
        {"refused at once", QStringLiteral("http://127.0.0.1:%1/etq").arg(LocalHttpServer::UnusedPort()), 100,
         QStringLiteral("Tentativas encerradas: limite de 1,5 s do trabalho atingido após ")},
    };
    const QLocale antes;
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LinkFetch::Options o = Fast();
        o.PauseMs = c.pauseMs;
        o.ReadTimeoutMs = 0;
        o.AllAttemptsMs = 1500;
        Recorder r;
        QElapsedTimer clock;
        clock.start();
        EXPECT_FALSE(LinkFetch::FetchLink(c.link, o, r.Log(), [](const QByteArray &, const QString &) {}));
        EXPECT_GE(clock.elapsed(), 1300);
        EXPECT_LT(clock.elapsed(), 2500);
        ASSERT_FALSE(r.log.isEmpty());
        EXPECT_TRUE(r.log.last().startsWith(c.line)) << r.log.last().toStdString();
        EXPECT_LT(r.log.count(kObtendo + c.link), 51);
    }
    QLocale::setDefault(antes);
}

// The window closed (the application told to quit) while a link is fetched: the transfer under way is
// abandoned and no attempt follows, so the agent ends at once instead of lingering without a window, holding
// its command port, until the link's attempts run out. Run in a child: a quit cannot be undone in a process.
TEST(LinkFetch, AQuitDuringATransferEndsTheAttemptsAtOnce)
{
    if (qEnvironmentVariableIsSet("VELNORI_TESTE_FECHAMENTO")) {
        LocalHttpServer server;
        server.Route("/mudo", HttpReply::Hanging());
        LinkFetch::Options o;
        o.MaxAttempts = 3;
        o.PauseMs = 500;
        o.ReadTimeoutMs = 0;
        o.TotalTimeoutMs = 4000;
        Recorder r;
        bool fetched = true;
        qint64 endedAt = -1;
        QElapsedTimer clock;
        QTimer::singleShot(0, [&] {
            fetched = LinkFetch::FetchLink(server.Url("/mudo"), o, r.Log(), [](const QByteArray &, const QString &) {});
            endedAt = clock.elapsed();
        });
        QTimer::singleShot(300, [] { QCoreApplication::quit(); });
        clock.start();
        QCoreApplication::exec();
        EXPECT_FALSE(fetched);
        EXPECT_GE(endedAt, 300);
        EXPECT_LT(endedAt, 1500);
        EXPECT_EQ(r.log.count(kObtendo + server.Url("/mudo")), 1);
        ASSERT_FALSE(r.log.isEmpty());
        EXPECT_EQ(r.log.last(), QStringLiteral("Tentativas encerradas: o agente está sendo fechado"));
        return;
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VELNORI_TESTE_FECHAMENTO"), QStringLiteral("1"));
    const TTesteNoFilho filho = RodarNoFilho(env);
    EXPECT_TRUE(filho.Passou) << filho.Saida.toStdString();
}

namespace {

// Where the stop reaches a link's attempts, and whether the work is then left undone by it.
struct TParadaNasTentativas
{
    const char *Caso;
    const char *Rota;
    int Tentativas;
    // Transfers and pauses that let nothing run: the stop comes while the first attempt's transfer runs, and is taken
    // when pending messages are processed after it has failed by itself.
    bool Bloqueante;
    bool Cortadas;
};

void PrintTo(const TParadaNasTentativas &c, std::ostream *os) { *os << c.Caso; }

class LinkFetchNaParada : public ::testing::TestWithParam<TParadaNasTentativas>
{
};

} // namespace

// The stop reaches a link's attempts while one is on the wire, or during one that then fails with more to come: they
// are given up with the closing line, no further attempt comes, and the caller is told the work was left undone
// (OnClosing). When the one that fails is the last, they had all failed by themselves: nothing is told. Each case in a child: a quit cannot be
// undone in a process.
TEST_P(LinkFetchNaParada, OnlyAttemptsGivenUpForTheStopTellTheCaller)
{
    if (RodouNoFilho("VELNORI_TESTE_TENTATIVAS_NA_PARADA"))
        return;
    const TParadaNasTentativas &caso = GetParam();
    VigiarEncerramento(*QCoreApplication::instance());
    LocalHttpServer server;
    server.Route("/mudo", HttpReply::Hanging());
    HttpReply falha = HttpReply::WithStatus(500);
    falha.DelayMs = 300;
    server.Route("/falha", falha);
    LinkFetch::Options o;
    o.MaxAttempts = caso.Tentativas;
    o.PauseMs = 1500;
    o.KeepEventsFlowing = !caso.Bloqueante;
    o.ReadTimeoutMs = 0;
    o.TotalTimeoutMs = 4000;
    int avisos = 0;
    o.OnClosing = [&avisos] { ++avisos; };
    Recorder r;
    QTimer::singleShot(0, [&] {
        LinkFetch::FetchLink(server.Url(QString::fromLatin1(caso.Rota)), o, r.Log(), [](const QByteArray &, const QString &) {});
    });
    QTimer::singleShot(caso.Bloqueante ? 50 : 300, [] { QCoreApplication::quit(); });
    QCoreApplication::exec();
    EXPECT_EQ(avisos, caso.Cortadas ? 1 : 0) << r.log.join('\n').toStdString();
    EXPECT_EQ(r.log.count(QStringLiteral("Tentativas encerradas: o agente está sendo fechado")), caso.Cortadas ? 1 : 0)
        << r.log.join('\n').toStdString();
    EXPECT_EQ(r.log.count(kObtendo + server.Url(QString::fromLatin1(caso.Rota))), 1) << "attempts went on";
}

INSTANTIATE_TEST_SUITE_P(Stop, LinkFetchNaParada,
                         ::testing::Values(TParadaNasTentativas{"DuringATransfer", "/mudo", 3, false, true},
                                           TParadaNasTentativas{"DuringAFailedOne", "/falha", 3, true, true},
                                           TParadaNasTentativas{"DuringTheLastFailedOne", "/falha", 1, true, false}),
                         [](const ::testing::TestParamInfo<TParadaNasTentativas> &i) { return std::string(i.param.Caso); });

// ---------------------------------------------------------------- attempts aside

namespace {

// One run of the loop aside, driven by this thread's event loop until it finishes (or `ms` pass).
struct Aside
{
    LinkFetch::TAttemptsAside loop;
    Recorder r;
    QStringList answers;
    int finishedCalls = 0;
    bool succeeded = false;

    // `work` tells the outcome of the work with an answer; by default every answer is taken.
    bool Start(const LinkFetch::Options &o, const QString &url,
               std::function<QString(const QString &)> work = [](const QString &) { return QString(); })
    {
        return loop.Start(
            o, r.Log(), [url](THttpClient &c) { return c.Post(url, {{QStringLiteral("wook"), QStringLiteral("x")}}); },
            [this, work](const QString &answer, const LinkFetch::TAttemptsAside::Outcome &outcome) {
                answers.append(answer);
                outcome(work(answer));
            },
            [this](bool ok) {
                ++finishedCalls;
                succeeded = ok;
            });
    }
    bool Wait(int ms = 20000)
    {
        return EsperarAte([this] { return !loop.Running(); }, ms);
    }
};

} // namespace

// The loop aside writes what the blocking loop writes, attempt for attempt, for every way an attempt can end.
TEST(LinkFetchAside, SameAttemptsPausesAndLinesAsTheBlockingLoop)
{
    LocalHttpServer server;
    server.Route("/ok", HttpReply::Text("{\"Comanda\":\"1\"}"));
    server.Route("/erro", HttpReply::WithStatus(500));
    const auto segunda = [&] { server.RouteSequence("/segunda", {HttpReply::WithStatus(503), HttpReply::Text("certo")}); };
    server.Route("/semPedido", HttpReply::Text("{}"));
    const QString mudo = QStringLiteral("http://127.0.0.1:%1/x").arg(LocalHttpServer::UnusedPort());
    struct Caso
    {
        const char *nome;
        QString url;
        bool succeeded;
        int attempts;
    } casos[] = {
        {"first attempt", server.Url("/ok"), true, 1},
        {"error status every time", server.Url("/erro"), false, 3},
        {"second attempt", server.Url("/segunda"), true, 2},
        {"no listener", mudo, false, 3},
        {"the work refuses every answer", server.Url("/semPedido"), false, 3},
    };
    const auto work = [](const QString &answer) {
        return answer == QLatin1String("{}") ? QStringLiteral("Campo 'Comanda' não encontrado") : QString();
    };
    LinkFetch::Options o = Fast(3);
    o.PauseMs = 200;
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        server.ClearRequests();
        segunda();
        Recorder blocking;
        const bool ok = LinkFetch::RunAttempts(o, blocking.Log(), [&](THttpClient &client) {
            const QString answer = client.Post(c.url, {{QStringLiteral("wook"), QStringLiteral("x")}});
            if (const QString failure = work(answer); !failure.isEmpty())
                throw Exception(failure);
        });
        EXPECT_EQ(ok, c.succeeded);
        const int blockingRequests = server.RequestCount();

        server.ClearRequests();
        segunda();
        Aside a;
        QElapsedTimer clock;
        clock.start();
        ASSERT_TRUE(a.Start(o, c.url, work));
        EXPECT_LT(clock.elapsed(), 150) << "starting waits for nothing";
        ASSERT_TRUE(a.Wait());
        EXPECT_EQ(a.finishedCalls, 1);
        EXPECT_EQ(a.succeeded, c.succeeded);
        // libcurl tells how long a refused connect took ("after 0 ms"), which a loaded machine can make differ.
        const auto semDuracao = [](QStringList linhas) {
            static const QRegularExpression duracao(QStringLiteral("after \\d+ ms"));
            for (QString &l : linhas)
                l.replace(duracao, QStringLiteral("after N ms"));
            return linhas;
        };
        // Only the blocking loop says, after the last failure, that the attempts ended: the aside loop's owner says
        // what that failure means.
        QStringList bloqueante = blocking.log;
        if (!c.succeeded && !bloqueante.isEmpty()) {
            EXPECT_EQ(bloqueante.takeLast(), QStringLiteral("Tentativas encerradas: limite de 3 tentativas atingido"));
        }
        EXPECT_EQ(semDuracao(a.r.log), semDuracao(bloqueante));
        EXPECT_EQ(server.RequestCount(), c.url == mudo ? 0 : c.attempts);
        EXPECT_EQ(server.RequestCount(), blockingRequests);
        // A pause follows every failure, the last one included.
        const int failures = c.succeeded ? c.attempts - 1 : c.attempts;
        EXPECT_GE(clock.elapsed(), failures * o.PauseMs - 20);
    }
}

// While an exchange is on the wire the owner's thread goes on with its own events: no local event loop holds it.
TEST(LinkFetchAside, TheOwnersThreadNeverWaitsForTheExchange)
{
    LocalHttpServer server;
    HttpReply slow = HttpReply::Text("tarde");
    slow.DelayMs = 1500;
    server.Route("/lento", slow);
    Aside a;
    ASSERT_TRUE(a.Start(Fast(3), server.Url("/lento")));
    EXPECT_FALSE(a.Start(Fast(3), server.Url("/lento"))) << "one run at a time";
    int ticks = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] { ++ticks; });
    tick.start(50);
    ASSERT_TRUE(a.Wait());
    EXPECT_GE(ticks, 15) << "timers fired all along the 1.5 s exchange";
    EXPECT_EQ(a.answers, QStringList({QStringLiteral("tarde")}));
    EXPECT_TRUE(a.succeeded);
    EXPECT_TRUE(a.r.log.isEmpty()) << "an answer that went through is not logged";
}

// Stopping: an exchange on the wire gets its wait, then is abandoned; the finished call is never made.
TEST(LinkFetchAside, StopWaitsBrieflyThenCutsWithTheClosingLines)
{
    LocalHttpServer server;
    server.Route("/mudo", HttpReply::Hanging());
    HttpReply quick = HttpReply::Text("ok");
    quick.DelayMs = 300;
    server.Route("/rapido", quick);
    server.Route("/erro", HttpReply::WithStatus(500));
    HttpReply slowError = HttpReply::WithStatus(500);
    slowError.DelayMs = 300;
    server.Route("/erroLento", slowError);
    const QString closing = QStringLiteral("Tentativas encerradas: o agente está sendo fechado");
    using Outcome = LinkFetch::TAttemptsAside::StopOutcome;
    struct Caso
    {
        const char *nome;
        QByteArray path;
        int waitMs;
        int settleMs; // events run before the stop (to reach the pause after a failure)
        Outcome outcome;
        int minMs, maxMs;
        int maxAttempts = 3;
    } casos[] = {
        {"silent server: cut after the wait", "/mudo", 700, 0, Outcome::Cut, 650, 1600},
        {"answer within the wait", "/rapido", 5000, 0, Outcome::Ended, 250, 1500},
        {"in the pause after a failure", "/erro", 5000, 150, Outcome::Cut, 0, 300},
        // Every attempt had failed by itself: nothing was cut, and no line says so.
        {"in the pause after the last failure", "/erro", 5000, 150, Outcome::Failed, 0, 300, 1},
        {"the last attempt fails within the wait", "/erroLento", 5000, 0, Outcome::Failed, 250, 1500, 1},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        Aside a;
        LinkFetch::Options o = Fast(c.maxAttempts);
        o.PauseMs = 2000;
        ASSERT_TRUE(a.Start(o, server.Url(QString::fromLatin1(c.path))));
        RodarPor(c.settleMs);
        QElapsedTimer clock;
        clock.start();
        EXPECT_EQ(a.loop.Stop(c.waitMs), c.outcome);
        EXPECT_GE(clock.elapsed(), c.minMs);
        EXPECT_LT(clock.elapsed(), c.maxMs);
        EXPECT_FALSE(a.loop.Running());
        EXPECT_EQ(a.r.log.contains(closing), c.outcome == Outcome::Cut);
        // The one failed attempt has its line, whoever wrote it.
        EXPECT_EQ(a.r.log.filter(kErro).size(), c.outcome == Outcome::Ended ? 0 : 1) << a.r.log.join('\n').toStdString();
        // Nothing more happens after a stop, whatever was under way.
        RodarPor(300);
        EXPECT_EQ(a.finishedCalls, 0);
        EXPECT_TRUE(a.answers.isEmpty());
    }
    // The silent server's exchange: its failure line tells that the agent is being closed.
    Aside a;
    ASSERT_TRUE(a.Start(Fast(3), server.Url("/mudo")));
    EXPECT_EQ(a.loop.Stop(0), Outcome::Cut);
    ASSERT_EQ(a.r.log.size(), 2);
    EXPECT_TRUE(a.r.log[0].startsWith(kErro + QStringLiteral("Transferência interrompida: o agente está sendo fechado")));
    EXPECT_EQ(a.r.log[1], closing);
    EXPECT_EQ(a.loop.Stop(0), Outcome::Ended) << "nothing left to stop";
}

TEST(LinkFetchAside, DestroyingTheLoopAbandonsItsExchangeAtOnce)
{
    LocalHttpServer server;
    server.Route("/mudo", HttpReply::Hanging());
    QElapsedTimer clock;
    {
        Aside a;
        ASSERT_TRUE(a.Start(Fast(3), server.Url("/mudo")));
        ASSERT_TRUE(server.WaitForRequests(1));
        clock.start();
    }
    // Not its read time-out (20 s): the link is silent for good.
    EXPECT_LT(clock.elapsed(), 10000);
}
