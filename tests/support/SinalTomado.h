#pragma once

#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <csignal>

#include <sys/types.h>

// Whether signal `sinal` waits, sent and not yet taken, in process `pid` (in its shared set or any thread's).
// A signal sent while the same one still waits is lost: the kernel keeps one of a kind. A test that sends a second
// stop signal has to wait for the first one to be taken, or it may have sent only one.
inline bool SinalPendente(pid_t pid, int sinal)
{
    const auto tem = [sinal](const QString &status) {
        QFile f(status);
        if (!f.open(QIODevice::ReadOnly))
            return false;
        for (const QByteArray &linha : f.readAll().split('\n')) {
            if (!linha.startsWith("SigPnd:") && !linha.startsWith("ShdPnd:"))
                continue;
            bool ok = false;
            const qulonglong mascara = linha.mid(7).trimmed().toULongLong(&ok, 16);
            if (ok && (mascara >> (sinal - 1)) & 1U)
                return true;
        }
        return false;
    };
    const QString processo = QStringLiteral("/proc/%1").arg(pid);
    if (tem(processo + QStringLiteral("/status")))
        return true;
    const QStringList tarefas = QDir(processo + QStringLiteral("/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &t : tarefas) {
        if (tem(processo + QStringLiteral("/task/") + t + QStringLiteral("/status")))
            return true;
    }
    return false;
}

// Sends `sinal` to `pid` and waits up to `ms` for the process to take it (its handler entered, or the process gone).
// False when it could not be sent or still waits then.
inline bool EnviarSinalTomado(pid_t pid, int sinal, int ms = 30000)
{
    if (::kill(pid, sinal) != 0)
        return false;
    QElapsedTimer relogio;
    relogio.start();
    while (SinalPendente(pid, sinal)) {
        if (relogio.elapsed() > ms)
            return false;
        QThread::usleep(200);
    }
    return true;
}
