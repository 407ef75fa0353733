#pragma once

#include <QProcess>

// Whether `p` has ended, waiting up to `ms` for it. A process whose end Qt already saw, during any event pump since
// it started, has ended, though QProcess::waitForFinished returns false for it; a fast child on a busy machine often
// ends so.
inline bool Terminou(QProcess &p, int ms)
{
    return p.state() == QProcess::NotRunning || p.waitForFinished(ms);
}

// Sends `p` the stop signal and waits up to `ms` for its end; false as well when it had already ended before the
// signal (a stop can only be seen in a process that was running).
inline bool PararETerminou(QProcess &p, int ms)
{
    if (p.state() == QProcess::NotRunning)
        return false;
    p.terminate();
    return Terminou(p, ms);
}
