#include "agent/LogDoDia.h"
#include "agent/OpcoesAgente.h"
#include "agent/uPrincipal.h"
#include "platform/HttpCommandServer.h"
#include "platform/SinalEncerramento.h"
#include "platform/SingleInstance.h"

#include <QApplication>
#include <QLocale>

#include <csignal>
#include <cstdio>


int main(int argc, char *argv[])
{
    // A write to a pipe or socket whose other end went away (a label port's reader, a client gone) is an error of
    // that write, logged with its job; left to its default action, SIGPIPE would end the agent in the middle of
    // the job and lose the commands kept behind it.
    std::signal(SIGPIPE, SIG_IGN);
    // A second copy ends at once, silently; the guard stays held until this process ends. One agent per
    // command port: agents started on another port (side by side, as the tests run them) do not meet.
    // The environment and the build are read here once; everything else gets the options value.
    TOpcoesAgente opcoes = TOpcoesAgente::LerAmbiente();
    const quint16 porta = opcoes.PortaComandos;
    const QString guarda = porta == THttpCommandServer::DefaultPort ? QStringLiteral("RI.ZARUZO")
                                                                     : QStringLiteral("RI.ZARUZO-%1").arg(porta);
    TSingleInstance instancia(guarda);
    if (instancia.AlreadyRunning())
        return 0;

    // Started by hand over SSH or from a service, with no display and no platform asked for, Qt would abort:
    // the agent runs off screen instead and says so once.
    const QByteArray plataforma = qgetenv("QT_QPA_PLATFORM");
    const QByteArray semDisplay =
        TOpcoesAgente::PlataformaSemDisplay(plataforma, qgetenv("DISPLAY"), qgetenv("WAYLAND_DISPLAY"));
    if (semDisplay != plataforma)
        std::fprintf(stderr, "%s\n", QStringLiteral("Sem tela (DISPLAY e WAYLAND_DISPLAY não definidos): o agente "
                                                     "usa a plataforma offscreen").toLocal8Bit().constData());
    if (const QByteArray escolhida = TOpcoesAgente::PlataformaComFontes(semDisplay); escolhida != plataforma)
        qputenv("QT_QPA_PLATFORM", escolhida);
    QApplication app(argc, argv);
    EncerrarComSinais(app);
    // Only the application knows which platform it runs on (QT_QPA_PLATFORM or -platform).
    opcoes.SemTela = TOpcoesAgente::PlataformaSemTela(QGuiApplication::platformName());
    // A machine without regional settings (the bare C locale that services and fresh containers start with)
    // dates, names and files everything as the shops' Brazilian machines do, not in the C locale's own way.
    if (QLocale::system().language() == QLocale::C)
        QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
    app.setApplicationName(QStringLiteral("VelnoriPrinter - Integrações"));
    // Qt's print, file and preview dialogs in the same language as the agent's own captions.
    TWqPrincipal::InstalarTraducaoQt();
    TWqPrincipal w(opcoes);

    // Commands from the shop's web pages, on this machine only; a port that cannot be opened is shown.
    // The server's own lines (its refusals) are written from its thread, when they happen, whatever the window's
    // thread is doing, once the answers they go with are sent; within a bound, so that a writer of this process held
    // in its write delays the next answers by a second at most (past it the line goes to standard error).
    THttpCommandServer servidor(
        [&w](const THttpRequestInfo &r, THttpResponseInfo &resposta) { w.svsCommandGet(r, resposta); },
        [pasta = opcoes.PastaBaseLog](const QString &linha) { LogDoDia::GravarOuErroPadrao(pasta, {linha}, QDeadlineTimer(1000)); });
    servidor.SetLogFromServerThread(true);
    // From the moment the stop begins every request is refused on the server's own thread, whatever the window's
    // thread is doing; first, before what waits is named.
    const TAoComecarEncerramento recusar([&servidor] { servidor.BeginClosing(); }, true);
    // A stop ended by force (a second signal) still answers the requests whose jobs it ends, after the window has
    // named them in the log: as their records say (503 for a job left undone, its usual answer for one that did all
    // its work).
    const TAoForcarEncerramento responder([&servidor, registro = &w.Registro()] {
        servidor.AnswerUnansweredNow([registro](quint64 Pedido) { return registro->StatusDoPedido(Pedido); }, 1000);
    });
    w.show();
    w.AbrirPortaComandos(servidor);
    // A stop asked for while the window was being set up (its message box, say) ends here.
    if (EncerramentoPedido())
        return 0;
    return app.exec();
}
