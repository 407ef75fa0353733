#pragma once

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>

// Some thread of process `pid` is inside a write to `caminho` (a line that takes nothing holds it there). Read from
// /proc: the process's open files and each thread's system call under way.
inline bool EscrevendoEm(qint64 pid, const QString &caminho)
{
    QStringList descritores;
    const QString pastaFd = QStringLiteral("/proc/%1/fd").arg(pid);
    for (const QFileInfo &fd : QDir(pastaFd).entryInfoList(QDir::System | QDir::NoDotAndDotDot)) {
        if (fd.symLinkTarget() == caminho)
            descritores << QStringLiteral("0x%1").arg(fd.fileName().toInt(), 0, 16);
    }
    if (descritores.isEmpty())
        return false;
    const QString pastaTarefas = QStringLiteral("/proc/%1/task").arg(pid);
    for (const QString &tarefa : QDir(pastaTarefas).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile f(pastaTarefas + QLatin1Char('/') + tarefa + QStringLiteral("/syscall"));
        if (!f.open(QIODevice::ReadOnly))
            continue;
        // "<number> <first argument> ...": write is 1 on x86-64.
        const QList<QByteArray> campos = f.readAll().split(' ');
        if (campos.size() > 1 && campos[0] == "1" && descritores.contains(QString::fromLatin1(campos[1])))
            return true;
    }
    return false;
}
