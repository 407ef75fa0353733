#include "platform/SinalEncerramento.h"

#include "support/TesteNoFilho.h"

#include <QApplication>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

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
