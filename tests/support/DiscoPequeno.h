#pragma once

#include "support/TesteNoFilho.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

// A small disk of a test's own that can be filled: a tmpfs mounted on a folder, in a mount namespace of the test's
// own, so the machine's mounts never change and the disk goes away with the test. The test runs again in a child
// started through "unshare --mount" (its mounts private); the child tells itself apart by kDiscoPequeno.
//
//   if (!DentroDoDiscoPequeno()) {
//       if (!NamespaceDeMontagemPossivel()) GTEST_SKIP() << ...;
//       EXPECT_TRUE(RodarComDiscoPequeno().Passou) ...; return;
//   }
//   ASSERT_EQ(MontarDiscoPequeno(pasta, 64), QString());
namespace discopequeno {

inline const char *const kDiscoPequeno = "VELNORI_TESTE_DISCO_PEQUENO";

inline bool DentroDoDiscoPequeno() { return qEnvironmentVariableIsSet(kDiscoPequeno); }

// Whether a child may have mounts of its own here (root, and unshare present).
inline bool NamespaceDeMontagemPossivel()
{
    return QProcess::execute(QStringLiteral("unshare"), {QStringLiteral("--mount"), QStringLiteral("true")}) == 0;
}

inline TTesteNoFilho RodarComDiscoPequeno()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kDiscoPequeno), QStringLiteral("1"));
    return RodarNoFilho(env, {QStringLiteral("unshare"), QStringLiteral("--mount")});
}

// Mounts a tmpfs of `kb` KB on the folder (made when missing), with the tmpfs options `outras` too ("nr_inodes=16");
// empty when done, else why not. Never in the machine's own mount namespace.
inline QString MontarDiscoPequeno(const QString &pasta, int kb, const QByteArray &outras = {})
{
    // The test program that started this child through unshare has the mounts this one must not touch.
    struct stat meu{}, pai{};
    const QByteArray doPai = "/proc/" + QByteArray::number(::getppid()) + "/ns/mnt";
    if (::stat("/proc/self/ns/mnt", &meu) != 0 || ::stat(doPai.constData(), &pai) != 0 || meu.st_ino == pai.st_ino)
        return QStringLiteral("not in a mount namespace of the test's own");
    if (!QDir().mkpath(pasta))
        return QStringLiteral("cannot make ") + pasta;
    const QByteArray opcoes = "size=" + QByteArray::number(kb) + "k" + (outras.isEmpty() ? QByteArray() : "," + outras);
    if (::mount("tmpfs", QFile::encodeName(pasta).constData(), "tmpfs", MS_NOSUID | MS_NODEV, opcoes.constData()) != 0)
        return QStringLiteral("mount tmpfs: ") + QString::fromLocal8Bit(std::strerror(errno));
    return {};
}

// Fills the disk of the file's folder with the file, until the system refuses: the errno of the refusal
// (ENOSPC on a full disk; 0 when 64 MB went in without one).
inline int Encher(const QString &arquivo)
{
    const int fd = ::open(QFile::encodeName(arquivo).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return errno;
    const QByteArray bloco(4096, '#');
    int erro = 0;
    for (int i = 0; i < 16384 && erro == 0; ++i)
        if (::write(fd, bloco.constData(), size_t(bloco.size())) < 0)
            erro = errno;
    ::close(fd);
    return erro;
}

// Takes every inode left on the disk of the folder with empty files in it (the folder made first): the errno of the
// refusal (ENOSPC once none is left; 0 when 100000 files went in without one). Freed by removing the folder.
inline int EncherInodes(const QString &pasta)
{
    if (::mkdir(QFile::encodeName(pasta).constData(), 0755) != 0 && errno != EEXIST)
        return errno;
    for (int i = 0; i < 100000; ++i) {
        const QByteArray nome = QFile::encodeName(pasta + QStringLiteral("/%1").arg(i));
        const int fd = ::open(nome.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0)
            return errno;
        ::close(fd);
    }
    return 0;
}

} // namespace discopequeno
