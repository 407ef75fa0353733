#include "platform/SingleInstance.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

QString RuntimeFolder()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QFileInfo(runtime).isDir())
        return runtime;
    return QDir::tempPath();
}

} // namespace

TSingleInstance::TSingleInstance(const QString &Name)
{
    // The user id keeps two users of a shared temporary folder from sharing (or blocking) one lock file.
    m_lockFile = RuntimeFolder() + QLatin1Char('/') + Name + QLatin1Char('-') + QString::number(getuid())
        + QStringLiteral(".lock");
    m_fd = ::open(QFile::encodeName(m_lockFile).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (m_fd < 0)
        return; // a guard that cannot be made does not stop start-up
    if (::flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK)
            m_alreadyRunning = true;
        ::close(m_fd);
        m_fd = -1;
    }
}

TSingleInstance::~TSingleInstance()
{
    if (m_fd >= 0)
        ::close(m_fd);
}
