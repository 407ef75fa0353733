#include "agent/OpcoesAgente.h"
#include "agent/uPrincipal.h"
#include "platform/HttpCommandServer.h"
#include "platform/SingleInstance.h"

#include <QApplication>
#include <QLocale>


int main(int argc, char *argv[])
{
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

    const QByteArray plataforma = qgetenv("QT_QPA_PLATFORM");
    if (const QByteArray comFontes = TOpcoesAgente::PlataformaComFontes(plataforma); comFontes != plataforma)
        qputenv("QT_QPA_PLATFORM", comFontes);
    QApplication app(argc, argv);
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
    THttpCommandServer servidor(
        [&w](const THttpRequestInfo &r, THttpResponseInfo &resposta) { w.svsCommandGet(r, resposta); },
        [&w](const QString &linha) { w.GravarLog(linha); });
    w.show();
    w.AbrirPortaComandos(servidor);
    return app.exec();
}
