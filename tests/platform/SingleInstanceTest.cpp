/*
 * Checks that a TSingleInstance guard, keyed by a name, reports AlreadyRunning only while another
 * guard of that name is alive, and that the outcome does not depend on the session's runtime or
 * temporary folders. When a guard cannot be created at all, it must report that nothing is
 * running, so start-up goes on.
 */
#include "platform/SingleInstance.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <utility>
#include <vector>

TEST(SingleInstance, SecondGuardOfANameFindsTheFirstUntilItIsGone)
{
    {
        TSingleInstance first(QStringLiteral("RI.ZARUZO-teste"));
        EXPECT_FALSE(first.AlreadyRunning());
        // The address is the name, a hyphen and the user's numeric id: for uid 1000 it is
        // "RI.ZARUZO-teste-1000".
        EXPECT_EQ(first.Address(), QStringLiteral("RI.ZARUZO-teste-%1").arg(getuid()));
        TSingleInstance second(QStringLiteral("RI.ZARUZO-teste"));
        EXPECT_TRUE(second.AlreadyRunning());
        TSingleInstance other(QStringLiteral("OUTRO-teste"));
        EXPECT_FALSE(other.AlreadyRunning());
    }
    // The first guard went with the inner scope, so the name is free again.
    TSingleInstance again(QStringLiteral("RI.ZARUZO-teste"));
    EXPECT_FALSE(again.AlreadyRunning());
}

TEST(SingleInstance, TheGuardIsTheSameInEverySessionWhateverItsEnvironment)
{
    // A desktop session has a runtime folder, a shell from su or cron often has none, temporary folders differ.
    const QByteArray oldRuntime = qgetenv("XDG_RUNTIME_DIR");
    const QByteArray oldTmp = qgetenv("TMPDIR");
    QTemporaryDir a, b;
    qputenv("XDG_RUNTIME_DIR", a.path().toUtf8());
    qputenv("TMPDIR", a.path().toUtf8());
    // The second guard is made with XDG_RUNTIME_DIR unset and TMPDIR pointing elsewhere, yet it
    // must still find the first one.
    TSingleInstance first(QStringLiteral("SESSOES-teste"));
    qunsetenv("XDG_RUNTIME_DIR");
    qputenv("TMPDIR", b.path().toUtf8());
    TSingleInstance second(QStringLiteral("SESSOES-teste"));
    EXPECT_FALSE(first.AlreadyRunning());
    EXPECT_TRUE(second.AlreadyRunning());
    // Restores both variables; a saved empty value is put back as unset.
    for (const auto &[name, value] : {std::pair{"XDG_RUNTIME_DIR", oldRuntime}, std::pair{"TMPDIR", oldTmp}}) {
        if (value.isEmpty())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
}

TEST(SingleInstance, AGuardThatCannotBeMadeDoesNotStopStartUp)
{
    // No descriptor left for the guard's socket.
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &old), 0);
    rlimit tight = old;
    // The low cap lets the dup loop below use up every slot quickly.
    tight.rlim_cur = 64;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &tight), 0);
    std::vector<int> used;
    // dup(0) until it fails, so no descriptor is left for the guard.
    for (int fd; (fd = ::dup(0)) >= 0;)
        used.push_back(fd);
    bool alreadyRunning = true;
    {
        TSingleInstance guard(QStringLiteral("SEM-DESCRITOR-teste"));
        // Read inside the scope, so the guard is gone before the descriptors and the limit are
        // given back.
        alreadyRunning = guard.AlreadyRunning();
    }
    for (int fd : used)
        ::close(fd);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &old), 0);
    EXPECT_FALSE(alreadyRunning);
}
