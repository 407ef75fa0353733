#pragma once

#include <QString>

// Single-instance guard: a socket bound to a name in the abstract socket namespace, made of the guard's name
// and the user id. The name is the same in every session of the user whatever its environment, there is no
// file that could go stale or be cleaned away, and the kernel frees the name when the process ends, however it
// ends, so a crash never blocks the next start. The descriptor is not inherited by child processes.
class TSingleInstance
{
public:
    explicit TSingleInstance(const QString &Name);
    ~TSingleInstance();
    TSingleInstance(const TSingleInstance &) = delete;
    TSingleInstance &operator=(const TSingleInstance &) = delete;

    // True when another process (or another guard in this one) holds the guard of this name.
    bool AlreadyRunning() const { return m_alreadyRunning; }
    // The name bound in the abstract namespace, for messages and tests.
    QString Address() const { return m_address; }

private:
    int m_fd = -1;
    bool m_alreadyRunning = false;
    QString m_address;
};
