#include "platform/SinalEncerramento.h"

#include "support/TesteNoFilho.h"

#include <QApplication>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTimer>
#include <QThread>
#include <QWidget>
#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <string>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

namespace {

// A window that turns its close down while it is asked to, as one with unsaved work would.
class JanelaTeimosa : public QWidget
{
public:
    bool recusar = true;

protected:
    void closeEvent(QCloseEvent *e) override
    {
        if (recusar)
            e->ignore();
        else
            e->accept();
    }
};

} // namespace

// The end starts when the application takes a Quit (quit(), the last window closed, a stop signal), before any
// loop has returned: those waiting for it are told once, one registered later at once, one whose context is gone
// never. A Quit turned down by a window starts nothing: the agent goes on working as before.
TEST(Encerramento, StartsWhenAQuitIsTakenAndNotWhenAWindowTurnsItDown)
{
    if (!qEnvironmentVariableIsSet("VELNORI_TESTE_INICIO_ENCERRAMENTO")) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("VELNORI_TESTE_INICIO_ENCERRAMENTO"), QStringLiteral("1"));
        const TTesteNoFilho filho = RodarNoFilho(env);
        EXPECT_TRUE(filho.Passou) << filho.Saida.toStdString();
        return;
    }
    VigiarEncerramento(*QCoreApplication::instance());
    VigiarEncerramento(*QCoreApplication::instance());
    int avisos = 0;
    bool aindaNoLaco = false;
    QObject contexto;
    AoIniciarEncerramento(&contexto, [&] {
        ++avisos;
        // Told while the loop that took the stop still runs.
        aindaNoLaco = QCoreApplication::instance()->property("noLaco").toBool();
    });
    {
        QObject passageiro;
        AoIniciarEncerramento(&passageiro, [] { ADD_FAILURE() << "told after its context went"; });
    }
    JanelaTeimosa janela;
    janela.show();
    bool recusadoSemEncerrar = false;
    QTimer::singleShot(0, [&] {
        QCoreApplication::instance()->setProperty("noLaco", true);
        QCoreApplication::quit();
        recusadoSemEncerrar = !EncerramentoIniciado() && avisos == 0 && janela.isVisible();
        janela.recusar = false;
        QCoreApplication::quit();
    });
    QCoreApplication::exec();
    QCoreApplication::instance()->setProperty("noLaco", false);
    EXPECT_TRUE(recusadoSemEncerrar);
    EXPECT_TRUE(EncerramentoIniciado());
    EXPECT_EQ(avisos, 1);
    EXPECT_TRUE(aindaNoLaco);
    int tarde = 0;
    AoIniciarEncerramento(&contexto, [&] { ++tarde; });
    EXPECT_EQ(tarde, 1);
}

// Closing the last window in the middle of a job: Qt posts its quit, and the job's next pause (a new local event
// loop) would drop it, leaving the program running without a window. The end starts at the close instead, and the
// pause and the application's loop return at once.
TEST(Encerramento, ClosingTheLastWindowEndsEvenWhenANewLoopBeginsAtOnce)
{
    if (!qEnvironmentVariableIsSet("VELNORI_TESTE_FECHAR_ULTIMA")) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("VELNORI_TESTE_FECHAR_ULTIMA"), QStringLiteral("1"));
        const TTesteNoFilho filho = RodarNoFilho(env);
        EXPECT_TRUE(filho.Passou) << filho.Saida.toStdString();
        return;
    }
    VigiarEncerramento(*QCoreApplication::instance());
    QWidget janela;
    janela.show();
    bool iniciadoNoFechamento = false;
    qint64 pausa = -1;
    bool perdido = false;
    QTimer::singleShot(0, [&] {
        janela.close();
        iniciadoNoFechamento = EncerramentoIniciado();
        QElapsedTimer relogio;
        relogio.start();
        QEventLoop laco;
        QTimer::singleShot(300, &laco, &QEventLoop::quit);
        laco.exec();
        pausa = relogio.elapsed();
    });
    // Should the quit be lost, this ends the loop (and the test fails) instead of the time-out of the child.
    QTimer::singleShot(3000, [&] {
        perdido = true;
        QCoreApplication::exit(1);
    });
    QCoreApplication::exec();
    EXPECT_FALSE(perdido) << "the quit was dropped: the program ran on without its window";
    EXPECT_TRUE(iniciadoNoFechamento);
    EXPECT_GE(pausa, 0);
    EXPECT_LT(pausa, 250);
}

// A stop signal begins the stop at once, on a thread of its own, while the main thread is held and runs no event: what
// is registered for the stop's beginning runs once (not again when the main thread takes the stop after), and from
// then on the stop has begun for every thread. Closing the application without a signal runs it on the main thread.
TEST(Encerramento, ASignalBeginsTheStopWhileTheMainThreadIsHeld)
{
    if (!qEnvironmentVariableIsSet("VELNORI_TESTE_COMECO_NO_SINAL")) {
        for (const char *modo : {"sinal", "quit"}) {
            SCOPED_TRACE(modo);
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("VELNORI_TESTE_COMECO_NO_SINAL"), QString::fromLatin1(modo));
            const TTesteNoFilho filho = RodarNoFilho(env);
            EXPECT_TRUE(filho.Passou) << filho.Saida.toStdString();
        }
        return;
    }
    const bool sinal = qEnvironmentVariable("VELNORI_TESTE_COMECO_NO_SINAL") == QLatin1String("sinal");
    EncerrarComSinais(*QCoreApplication::instance());
    const std::thread::id principal = std::this_thread::get_id();
    std::atomic<int> vezes{0};
    std::atomic<bool> noPrincipal{false};
    const TAoComecarEncerramento aviso([&] {
        ++vezes;
        noPrincipal = std::this_thread::get_id() == principal;
    });
    EXPECT_FALSE(EncerramentoIniciado());
    if (sinal) {
        ASSERT_EQ(::kill(::getpid(), SIGTERM), 0);
        // Held: no event runs here, so the main thread cannot take the stop meanwhile.
        QElapsedTimer relogio;
        relogio.start();
        while (vezes == 0 && relogio.elapsed() < 5000)
            QThread::msleep(5);
        EXPECT_EQ(vezes, 1) << "the stop did not begin while the main thread was held";
        EXPECT_FALSE(noPrincipal);
        EXPECT_TRUE(EncerramentoIniciado());
    } else {
        QTimer::singleShot(0, [] { QCoreApplication::quit(); });
    }
    // The main thread takes it now.
    QTimer::singleShot(5000, [] { QCoreApplication::exit(1); });
    EXPECT_EQ(QCoreApplication::exec(), 0);
    EXPECT_EQ(vezes, 1);
    EXPECT_EQ(bool(noPrincipal), !sinal);
    EXPECT_TRUE(EncerramentoIniciado());
    int tarde = 0;
    const TAoComecarEncerramento depois([&] { ++tarde; });
    EXPECT_EQ(tarde, 1) << "one registered once the stop began is called at once";
}

// A forced end whose action never returns (a write the system holds for good, as a log on a disk that stopped
// answering holds it): the process still ends by the second signal, within the forced end's bound, with nobody there
// to send a third.
TEST(Encerramento, AForcedEndHeldInAnActionStillEndsTheProcess)
{
    if (!qEnvironmentVariableIsSet("VELNORI_TESTE_FIM_FORCADO_PRESO")) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("VELNORI_TESTE_FIM_FORCADO_PRESO"), QStringLiteral("1"));
        // Its wait is well past the bound; without it the child would wait here for good.
        const TTesteNoFilho filho = RodarNoFilho(env, {}, 120000);
        const std::string saida = filho.Saida.toStdString();
        ASSERT_TRUE(filho.Terminou) << "the forced end never ended the process\n" << saida;
        EXPECT_TRUE(filho.PorSinal) << saida;
        EXPECT_NE(saida.find("held in its action"), std::string::npos) << saida;
        EXPECT_EQ(saida.find("its write returned"), std::string::npos) << "the action was not held\n" << saida;
        return;
    }
    EncerrarComSinais(*QCoreApplication::instance());
    int par[2];
    ASSERT_EQ(::pipe2(par, O_CLOEXEC | O_NONBLOCK), 0);
    const QByteArray enchimento(4096, 'x');
    while (::write(par[1], enchimento.constData(), size_t(enchimento.size())) > 0) {
    }
    // Full, and a writer now waits on it.
    ASSERT_EQ(::fcntl(par[1], F_SETFL, 0), 0);
    const TAoForcarEncerramento preso([&] {
        std::fputs("held in its action\n", stdout);
        std::fflush(stdout);
        [[maybe_unused]] const ssize_t n = ::write(par[1], "x", 1);
        std::fputs("its write returned\n", stdout);
        std::fflush(stdout);
    });
    ASSERT_EQ(::kill(::getpid(), SIGTERM), 0);
    // The second once the first was taken: two at once may be taken as one.
    QElapsedTimer relogio;
    relogio.start();
    while (!EncerramentoIniciado() && relogio.elapsed() < 30000)
        QThread::msleep(5);
    ASSERT_TRUE(EncerramentoIniciado());
    ASSERT_EQ(::kill(::getpid(), SIGTERM), 0);
    // The process ends here, by force.
    QThread::sleep(600);
    ADD_FAILURE() << "the process outlived its forced end";
}
