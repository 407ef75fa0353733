#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <functional>

// Runs this thread's event loop until `feito` holds or `ms` have passed; returns `feito()`. Asleep while nothing
// happens: it wakes for each event that comes, and every few milliseconds besides, to look at what no event of this
// process announces (a file another process writes, another process's state). A test that waits on the agent so
// leaves the processor to the agent.
// Not checked for the dynamic type of the timer it calls: the sanitizer's check opens a pipe, and a test that has run
// this process out of descriptors waits here too (the check would then report any object as invalid).
#if defined(__clang__) || defined(__GNUC__)
__attribute__((no_sanitize("vptr")))
#endif
inline bool EsperarAte(const std::function<bool()> &feito, int ms)
{
    if (feito())
        return true;
    const QDeadlineTimer prazo(std::max(ms, 0));
    QTimer olhar;
    olhar.start(10);
    while (!prazo.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        if (feito())
            return true;
    }
    return feito();
}

// Runs this thread's event loop for `ms`, asleep while nothing happens.
inline void RodarPor(int ms)
{
    EsperarAte([] { return false; }, ms);
}
