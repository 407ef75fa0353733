#include "platform/SingleInstance.h"

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

TSingleInstance::TSingleInstance(const QString &Name)
{
    // The user id keeps two users of one machine from sharing (or blocking) one guard.
    m_address = Name + QLatin1Char('-') + QString::number(getuid());
    m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_fd < 0)
        return; // a guard that cannot be made does not stop start-up
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray name = m_address.toUtf8().left(sizeof address.sun_path - 1);
    // A leading NUL puts the name in the abstract namespace.
    std::memcpy(address.sun_path + 1, name.constData(), size_t(name.size()));
    const auto length = socklen_t(offsetof(sockaddr_un, sun_path) + 1 + size_t(name.size()));
    if (::bind(m_fd, reinterpret_cast<const sockaddr *>(&address), length) != 0) {
        if (errno == EADDRINUSE)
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
