#pragma once

#include <QProcess>

#include <csignal>
#include <functional>

#include <sys/prctl.h>
#include <unistd.h>

// Makes `p`, when it starts, end with this process: a test that dies (a crash, an abort, ctest's kill at its time-out)
// leaves no agent or child test running. Killed outright: a process whose parent is gone has nobody to stop it for.
// A parent already gone between the start and the child's request ends the child at once. What the test itself
// asked of the child (its own modifier, a limit) is kept.
inline void MorrerComEsteProcesso(QProcess &p)
{
    const pid_t pai = ::getpid();
    p.setChildProcessModifier([pai, doTeste = p.childProcessModifier()] {
        if (doTeste)
            doTeste();
        if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != pai)
            ::_exit(127);
    });
}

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
