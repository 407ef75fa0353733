#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

// What the agent takes from its build and its environment, read once when the program starts (LerAmbiente,
// called by main) and handed by value to the window and the services. Nothing below reads the environment
// or a build constant again. Tests build their own value.
struct TOpcoesAgente
{
    // Port of the command server on 127.0.0.1.
    quint16 PortaComandos = 8089;
    // Folder (with its final "/") under which the daily log tree "Log/<year>/<month>/" grows.
    QString PastaBaseLog;
    // Kitchen-order webhook host ("https://host", no final "/"); empty: no kitchen orders, nothing polled.
    QString WebhookHost;
    // The company tax number sent with each kitchen-order poll (14 digits) and the business name printed on
    // the kitchen order.
    QString ComandaCnpj;
    QString ComandaNomeFantasia;
    // The agent runs where nobody can see its windows (the offscreen or minimal platform): nothing may open
    // a window and wait for a person, so each job logs what it would have asked or shown instead. Worked out
    // by main once the application exists; false by default, as for a window on a screen.
    bool SemTela = false;

    // The build's constants, the executable's log folder, no overrides.
    TOpcoesAgente();
    // The build's constants with the environment's overrides: VELNORI_HTTP_PORT, VELNORI_LOG_DIR and
    // VELNORI_WEBHOOK_HOST.
    static TOpcoesAgente LerAmbiente();
    // The executable's folder, or the per-user data folder + "Velnori/Printer/" when that is not writable.
    static QString PastaBaseLogPadrao();
    // Whether a Qt platform plug-in (QGuiApplication::platformName()) shows nothing to anybody.
    static bool PlataformaSemTela(const QString &Plataforma);
    // QT_QPA_PLATFORM as given, with the minimal platform told to load the machine's fonts ("minimal" becomes
    // "minimal:enable_fonts"): left alone it draws no letter at all, and every receipt and document would reach
    // the printer blank. Every other platform, and one whose fonts are already asked for, stays as it is.
    static QByteArray PlataformaComFontes(const QByteArray &Plataformas);
    // QT_QPA_PLATFORM as given, or "offscreen" when none is given (empty counts as none) and there is no display
    // to show a window on (neither DISPLAY nor WAYLAND_DISPLAY set): without one Qt's own choice aborts the start,
    // as over SSH or from a service. With a display, or a platform given, nothing changes.
    static QByteArray PlataformaSemDisplay(const QByteArray &Plataforma, const QByteArray &Display,
                                           const QByteArray &WaylandDisplay);
};
