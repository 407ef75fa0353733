/*
 * Checks the version helpers. VersionToStr splits each 32-bit half into two 16-bit parts, high
 * part first. GetFileVersion finds a block in a file's bytes that starts with the marker and holds
 * dotted parts ending in ">>". Malformed blocks, empty files and missing files all give zeros, and
 * the running test program must carry the build's version.
 */
#include "qz/QzVersion.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(QzVersion, VersionToStr)
{
    // 0x00010000 gives 1.0 and 0x0001000A gives 1.10. The last row shows that each part can reach
    // 65535.
    EXPECT_EQ(VersionToStr(0x00010000u, 0x0001000Au), QStringLiteral("1.0.1.10"));
    EXPECT_EQ(VersionToStr(0, 0), QStringLiteral("0.0.0.0"));
    EXPECT_EQ(VersionToStr(0xFFFF0007u, 0x0030FFFFu), QStringLiteral("65535.7.48.65535"));
}

TEST(QzVersion, ReadsTheBlockBackFromAFile)
{
    QTemporaryDir dir;
    // Blocks are put together at run time: a whole block written as one literal here would sit in this test
    // program's own file and be read back as its version.
    const QByteArray m(VersionBlockMarker);
    struct Case
    {
        const char *name;
        QByteArray content;
        uint32_t ms, ls;
    };
    // The explicit length keeps the embedded NUL bytes. A part out of range, a missing ">>" or a
    // fifth part rejects the whole block.
    const Case cases[] = {
        {"block among binary bytes", QByteArray("\x7f" "ELF\0\0", 6) + m + "2.3.4.5>>" + QByteArray(8, '\0'),
         0x00020003u, 0x00040005u},
        {"a broken marker before the real block is skipped",
         m + QByteArray(1, '\0') + m + "1.0.1.10>>", 0x00010000u, 0x0001000Au},
        {"fewer parts read as zeros", m + "7.1>>", 0x00070001u, 0},
        {"no block", "just some bytes", 0, 0},
        {"empty file", QByteArray(), 0, 0},
        {"part over 65535", m + "70000.0.0.0>>", 0, 0},
        {"unterminated block", m + "1.2.3.4", 0, 0},
        {"five parts", m + "1.2.3.4.5>>", 0, 0},
    };
    for (const Case &c : cases) {
        const QString path = dir.filePath(QString::fromUtf8(c.name));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.content);
        f.close();
        // Starting from 99 shows that a failure sets zeros rather than leaving the outputs
        // untouched.
        uint32_t ms = 99, ls = 99;
        GetFileVersion(path, ms, ls);
        EXPECT_EQ(ms, c.ms) << c.name;
        EXPECT_EQ(ls, c.ls) << c.name;
    }
    uint32_t ms = 99, ls = 99;
    GetFileVersion(dir.filePath(QStringLiteral("does-not-exist")), ms, ls);
    EXPECT_EQ(VersionToStr(ms, ls), QStringLiteral("0.0.0.0"));
}

TEST(QzVersion, RunningExecutableCarriesTheProjectVersion)
{
    uint32_t ms = 0, ls = 0;
    GetAppVersion(ms, ls);
    // The macro comes from the build, so the version read from the running program must match it.
    EXPECT_EQ(VersionToStr(ms, ls), QStringLiteral(VELNORI_VERSION));
}
