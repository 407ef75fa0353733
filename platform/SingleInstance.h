#pragma once

#include <QString>

// Single-instance guard: an exclusive lock on a file named after the guard, in the user's runtime folder
// (XDG_RUNTIME_DIR, else the temporary folder). The kernel releases the lock when the process ends, however
// it ends, so a crash never blocks the next start. The descriptor is not inherited by child processes.
class TSingleInstance
{
public:
    explicit TSingleInstance(const QString &Name);
    ~TSingleInstance();
    TSingleInstance(const TSingleInstance &) = delete;
    TSingleInstance &operator=(const TSingleInstance &) = delete;

    // True when another process (or another guard in this one) holds the guard of this name.
    bool AlreadyRunning() const { return m_alreadyRunning; }
    // The lock file, for messages and tests.
    QString LockFile() const { return m_lockFile; }

private:
    int m_fd = -1;
    bool m_alreadyRunning = false;
    QString m_lockFile;
};
