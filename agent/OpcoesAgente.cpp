/*
 * Builds the agent's options. The constructor takes the build constants, which fall back to the
 * defaults below when the build defines none. LerAmbiente lays the environment's overrides over
 * them. The static helpers turn a Qt platform string into one that can draw text and start without
 * a display. Every log folder ends in "/" through ComBarraFinal.
 */
#include "agent/OpcoesAgente.h"

#include "platform/HttpCommandServer.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QStandardPaths>

// Build constants (cmake -DVELNORI_WEBHOOK_HOST=... and so on, see agent/CMakeLists.txt).
#ifndef VELNORI_WEBHOOK_HOST
#define VELNORI_WEBHOOK_HOST ""
#endif
#ifndef VELNORI_COMANDA_CNPJ
#define VELNORI_COMANDA_CNPJ "11222333000181"
#endif
#ifndef VELNORI_COMANDA_NOME_FANTASIA
#define VELNORI_COMANDA_NOME_FANTASIA "Velnori Restaurante"
#endif

namespace {

// Appends "/" only when it is missing, so "/srv/log" and "/srv/log/" both give "/srv/log/", and an
// empty string gives "/".
QString ComBarraFinal(QString pasta)
{
    if (!pasta.endsWith(QLatin1Char('/')))
        pasta += QLatin1Char('/');
    return pasta;
}

} // namespace

TOpcoesAgente::TOpcoesAgente()
    : PortaComandos(THttpCommandServer::DefaultPort),
      PastaBaseLog(PastaBaseLogPadrao()),
      WebhookHost(QStringLiteral(VELNORI_WEBHOOK_HOST)),
      ComandaCnpj(QStringLiteral(VELNORI_COMANDA_CNPJ)),
      ComandaNomeFantasia(QStringLiteral(VELNORI_COMANDA_NOME_FANTASIA))
{
}

QString TOpcoesAgente::PastaBaseLogPadrao()
{
    // Worked out before the application object exists (main reads the options first), so from the process's
    // own executable link rather than from the application.
    QString pasta = QCoreApplication::instance() ? QCoreApplication::applicationDirPath()
                                                 : QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget()).path();
    // An empty path (no link target could be read) or a folder the process cannot write falls back
    // to the per-user data folder.
    if (pasta.isEmpty() || !QFileInfo(pasta).isWritable())
        pasta = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Velnori/Printer");
    return ComBarraFinal(pasta);
}

TOpcoesAgente TOpcoesAgente::LerAmbiente()
{
    TOpcoesAgente o;
    // The port comes from THttpCommandServer's own reading. The log folder and webhook host are
    // replaced only by non-empty variables, so a variable set to empty keeps the default.
    o.PortaComandos = THttpCommandServer::ConfiguredPort();
    const QString log = qEnvironmentVariable("VELNORI_LOG_DIR");
    if (!log.isEmpty())
        o.PastaBaseLog = ComBarraFinal(log);
    const QString host = qEnvironmentVariable("VELNORI_WEBHOOK_HOST");
    if (!host.isEmpty())
        o.WebhookHost = host;
    return o;
}

bool TOpcoesAgente::PlataformaSemTela(const QString &Plataforma)
{
    return Plataforma == QLatin1String("offscreen") || Plataforma == QLatin1String("minimal");
}

QByteArray TOpcoesAgente::PlataformaComFontes(const QByteArray &Plataformas)
{
    // Qt takes a list of platforms to try in turn, separated by ";", each with its options after ":".
    QList<QByteArray> lista = Plataformas.split(';');
    for (QByteArray &plataforma : lista) {
        const QList<QByteArray> partes = plataforma.split(':');
        // split always yields at least one part, even for an empty entry. For "xcb;minimal:foo",
        // only the second entry changes, becoming "minimal:foo:enable_fonts".
        if (partes.constFirst() == "minimal" && !partes.contains("enable_fonts"))
            plataforma += ":enable_fonts";
    }
    return lista.join(';');
}

QByteArray TOpcoesAgente::PlataformaSemDisplay(const QByteArray &Plataforma, const QByteArray &Display,
                                               const QByteArray &WaylandDisplay)
{
    // Only all three empty gives "offscreen". For example, ("", "", "wayland-0") returns "" and
    // leaves the choice to Qt.
    if (Plataforma.isEmpty() && Display.isEmpty() && WaylandDisplay.isEmpty())
        return QByteArrayLiteral("offscreen");
    return Plataforma;
}
