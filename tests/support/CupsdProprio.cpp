/*
 * Runs a private CUPS scheduler for tests. The constructor writes a configuration that keeps every
 * file under raiz and listens only on a socket there, starts cupsd in the foreground as a child
 * process, and waits for the socket to appear. Any step that fails leaves Socket() empty and puts
 * the reason in Erro(). Ambiente points child processes at the socket, Lpadmin runs lpadmin
 * against it, and the destructor stops the scheduler.
 */
#include "support/CupsdProprio.h"
#include "support/FimDoProcesso.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QThread>

namespace {

// True only when the file opened and every byte was written.
bool Escrever(const QString &arquivo, const QString &texto)
{
    QFile f(arquivo);
    const QByteArray bytes = texto.toUtf8();
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

} // namespace

QString CupsdProprio::Executavel()
{
    // Searches only these sbin folders, not PATH.
    return QStandardPaths::findExecutable(QStringLiteral("cupsd"), {"/usr/sbin", "/sbin", "/usr/local/sbin"});
}

CupsdProprio::CupsdProprio(const QString &raiz)
{
    const QString cupsd = Executavel();
    if (cupsd.isEmpty()) {
        m_erro = QStringLiteral("cupsd not installed");
        return;
    }
    // The empty entry makes raiz itself. The client folder stays empty so that clients read none
    // of the machine's configuration.
    for (const char *sub : {"", "/root", "/spool", "/cache", "/state", "/tmp", "/log", "/client"})
        QDir().mkpath(raiz + QLatin1String(sub));
    m_cliente = raiz + QStringLiteral("/client");
    const QString socket = raiz + QStringLiteral("/cups.sock");
    // cupsd.conf listens only on the socket path and lets any local client in. cups-files.conf
    // moves the root, spool, cache, state, temp and log files under raiz.
    if (!Escrever(raiz + QStringLiteral("/cupsd.conf"),
                  QStringLiteral("Listen %1\nLogLevel warn\nWebInterface No\nBrowsing No\n"
                                 "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n")
                      .arg(socket))
        || !Escrever(raiz + QStringLiteral("/cups-files.conf"),
                     QStringLiteral("ServerRoot %1/root\nRequestRoot %1/spool\nCacheDir %1/cache\nStateDir %1/state\n"
                                    "TempDir %1/tmp\nAccessLog %1/log/access_log\nErrorLog %1/log/error_log\n"
                                    "PageLog %1/log/page_log\n")
                         .arg(raiz))) {
        m_erro = QStringLiteral("cannot write the configuration in ") + raiz;
        return;
    }
    // -f keeps cupsd in the foreground, so it stays this QProcess's child.
    m_cupsd.start(cupsd, {QStringLiteral("-f"), QStringLiteral("-c"), raiz + QStringLiteral("/cupsd.conf"),
                          QStringLiteral("-s"), raiz + QStringLiteral("/cups-files.conf")});
    if (!m_cupsd.waitForStarted(10000)) {
        m_erro = m_cupsd.errorString();
        return;
    }
    // The socket file appears only once cupsd is listening. It is polled every 50 ms for up to 10
    // s.
    const qint64 limite = QDateTime::currentMSecsSinceEpoch() + 10000;
    while (!QFileInfo::exists(socket) && QDateTime::currentMSecsSinceEpoch() < limite)
        QThread::msleep(50);
    if (QFileInfo::exists(socket))
        m_socket = socket;
    else
        m_erro = QString::fromLocal8Bit(m_cupsd.readAllStandardError());
}

CupsdProprio::~CupsdProprio()
{
    // There is nothing to stop when the scheduler never started or has already ended.
    if (m_cupsd.state() == QProcess::NotRunning)
        return;
    // If the stop does not finish within 5000 ms, the process is killed and waited for once more.
    if (!PararETerminou(m_cupsd, 5000)) {
        m_cupsd.kill();
        Terminou(m_cupsd, 5000);
    }
}

QProcessEnvironment CupsdProprio::Ambiente(QProcessEnvironment base) const
{
    // Setting CUPS_SERVER to the socket path makes clients talk to this scheduler.
    base.insert(QStringLiteral("CUPS_SERVER"), m_socket);
    // Nor the machine's client settings (a system-wide default destination among them).
    base.insert(QStringLiteral("CUPS_SERVERROOT"), m_cliente);
    // PRINTER and LPDEST would otherwise name a default destination taken from the caller's
    // environment.
    base.remove(QStringLiteral("PRINTER"));
    base.remove(QStringLiteral("LPDEST"));
    return base;
}

bool CupsdProprio::Lpadmin(const QStringList &argumentos) const
{
    QProcess lpadmin;
    lpadmin.setProcessEnvironment(Ambiente());
    lpadmin.start(QStringLiteral("lpadmin"), argumentos);
    // False on a timeout, a crash or a non-zero exit.
    return lpadmin.waitForFinished(30000) && lpadmin.exitStatus() == QProcess::NormalExit && lpadmin.exitCode() == 0;
}
