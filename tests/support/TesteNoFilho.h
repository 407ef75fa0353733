#pragma once

#include "support/FimDoProcesso.h"

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

// What a process settles once, at its first use (the CUPS scheduler libcups talks to), is given to a child:
// the running test is run again, alone, in a child of this test program with the environment given; the child
// tells itself apart by a variable of that environment. `envolver` is a command the child is started through
// (unshare with its options, for a namespace of its own). Whether it passed, and its output; for a child that a
// signal is meant to end (a forced end), whether it ended, and by a signal.
struct TTesteNoFilho
{
    bool Passou = false;
    QString Saida;
    bool Terminou = false;
    bool PorSinal = false;
};

// `maxMs`: how long the child is waited for, within ctest's time-out of a test (300 s) for all of a test's children.
inline TTesteNoFilho RodarNoFilho(const QProcessEnvironment &env, const QStringList &envolver = {}, int maxMs = 280000)
{
    const ::testing::TestInfo *teste = ::testing::UnitTest::GetInstance()->current_test_info();
    QProcess filho;
    filho.setProcessEnvironment(env);
    filho.setProcessChannelMode(QProcess::MergedChannels);
    QStringList comando = envolver;
    comando << QCoreApplication::applicationFilePath()
            << QStringLiteral("--gtest_filter=%1.%2")
                   .arg(QString::fromUtf8(teste->test_suite_name()), QString::fromUtf8(teste->name()));
    MorrerComEsteProcesso(filho);
    filho.start(comando.takeFirst(), comando);
    // By default, for a child that waits on a busy print queue.
    TTesteNoFilho r;
    r.Terminou = filho.waitForFinished(maxMs);
    r.Saida = QString::fromUtf8(filho.readAll());
    r.PorSinal = r.Terminou && filho.exitStatus() == QProcess::CrashExit;
    r.Passou = r.Terminou && filho.exitStatus() == QProcess::NormalExit && filho.exitCode() == 0 &&
               r.Saida.contains(QStringLiteral("[  PASSED  ] 1 test"));
    return r;
}

// The running test run again, alone, in a child with the variable `Marca` set, for what cannot be undone in a process
// (a quit): in the parent, true once the child's outcome has been checked; in the child, false.
inline bool RodouNoFilho(const char *Marca)
{
    if (qEnvironmentVariableIsSet(Marca))
        return false;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(Marca), QStringLiteral("1"));
    const TTesteNoFilho filho = RodarNoFilho(env);
    EXPECT_TRUE(filho.Passou) << filho.Saida.toStdString();
    return true;
}

// Runs a program (a CUPS command against a test's own scheduler) to its end; true when it succeeded.
inline bool Executar(const QString &programa, const QStringList &argumentos, const QProcessEnvironment &env)
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(programa, argumentos);
    return p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}
