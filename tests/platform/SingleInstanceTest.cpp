#include "platform/SingleInstance.h"

#include <QDir>
#include <unistd.h>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(SingleInstance, SecondGuardOfANameFindsTheFirstUntilItIsGone)
{
    QTemporaryDir runtime;
    qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
    {
        TSingleInstance first(QStringLiteral("RI.ZARUZO"));
        EXPECT_FALSE(first.AlreadyRunning());
        EXPECT_TRUE(first.LockFile().startsWith(runtime.path() + QStringLiteral("/RI.ZARUZO")));
        TSingleInstance second(QStringLiteral("RI.ZARUZO"));
        EXPECT_TRUE(second.AlreadyRunning());
        TSingleInstance other(QStringLiteral("OUTRO"));
        EXPECT_FALSE(other.AlreadyRunning());
    }
    TSingleInstance again(QStringLiteral("RI.ZARUZO"));
    EXPECT_FALSE(again.AlreadyRunning());
    qunsetenv("XDG_RUNTIME_DIR");
}

TEST(SingleInstance, AGuardThatCannotBeMadeDoesNotStopStartUp)
{
    QTemporaryDir runtime;
    qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
    // A folder where the lock file should be.
    ASSERT_TRUE(QDir(runtime.path()).mkdir(QStringLiteral("X-%1.lock").arg(getuid())));
    TSingleInstance guard(QStringLiteral("X"));
    EXPECT_FALSE(guard.AlreadyRunning());
    qunsetenv("XDG_RUNTIME_DIR");
}
