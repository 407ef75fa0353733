/*
 * Checks that the in-memory INI reader matches sections and keys without regard to case, trims
 * blanks around names and values, and skips comments, blank lines and lines without '='. It also
 * merges a section header that appears twice.
 */
#include "platform/PdvMemIniFile.h"

#include <gtest/gtest.h>

namespace {

TEST(PdvMemIniFile, SecoesEChavesSemDistinguirCaixa)
{
    TMemIniFile ini;
    ini.SetStrings(QStringList{
        QStringLiteral(";; comentario"), QStringLiteral(""), QStringLiteral("[NFCe_RO_P]"),
        QStringLiteral("URL-QRCode = http://a?x=1 "), QStringLiteral("url-qrcode=segunda"),
        QStringLiteral("sem igual"), QStringLiteral("Usar=NFCe_SVRS_P"), QStringLiteral("  [Vazia]  "),
        QStringLiteral("[nfce_ro_p]"), QStringLiteral("Extra=1")});
    EXPECT_TRUE(ini.SectionExists(QStringLiteral("NFCE_RO_P")));
    // The two keys differ only by case, and the lookup returns the first value without its
    // trailing blank.
    EXPECT_EQ(ini.ReadString(QStringLiteral("nfce_ro_p"), QStringLiteral("URL-QRCODE"), QString()),
              QStringLiteral("http://a?x=1"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("NFCe_RO_P"), QStringLiteral("Extra"), QString()), QStringLiteral("1"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("NFCe_RO_P"), QStringLiteral("Falta"), QStringLiteral("x")), QStringLiteral("x"));
    // Every key line is listed in file order with its own spelling, duplicates kept.
    EXPECT_EQ(ini.ReadSection(QStringLiteral("NFCe_RO_P")),
              (QStringList{QStringLiteral("URL-QRCode"), QStringLiteral("url-qrcode"), QStringLiteral("Usar"),
                           QStringLiteral("Extra")}));
    // An empty section counts as absent.
    EXPECT_FALSE(ini.SectionExists(QStringLiteral("Vazia")));
    EXPECT_FALSE(ini.SectionExists(QStringLiteral("Outra")));
    EXPECT_TRUE(ini.ReadSection(QStringLiteral("Outra")).isEmpty());
}

} // namespace
