/*
 * Builds certificate sets for tests with the openssl command-line tool, in one temporary folder
 * shared by the whole program. TestCertificates makes a set the first time it is asked for, under
 * a mutex, and keeps it for later calls. Make runs three openssl steps: a self-signed CA, a server
 * key with its signing request, and the CA signing that request with an extension file. Any failed
 * step throws, so a half-made set is never stored.
 */
#include "TestCertificates.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <array>
#include <mutex>
#include <stdexcept>

namespace {

void RunOpenssl(const QString &folder, const QStringList &args)
{
    QProcess p;
    p.setWorkingDirectory(folder);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("openssl"), args);
    // A time-out after 30 s, a crash or a nonzero exit code all throw, carrying openssl's merged
    // output.
    if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        throw std::runtime_error("openssl " + args.join(' ').toStdString() + " failed: " + p.readAll().toStdString());
}

TestCertificateSet Make(const QString &folder, const QString &name, const QByteArray &host)
{
    const QString ca = name + QStringLiteral("-ca");
    const QString srv = name + QStringLiteral("-server");
    const QStringList ec = {QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                            QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes")};
    RunOpenssl(folder, QStringList{"req", "-x509"} + ec
                           + QStringList{"-keyout", ca + ".key", "-out", ca + ".pem", "-days", "3650", "-subj",
                                         "/CN=Velnori test CA " + name});
    RunOpenssl(folder, QStringList{"req"} + ec
                           + QStringList{"-keyout", srv + ".key", "-out", srv + ".csr", "-subj",
                                         "/CN=" + QString::fromLatin1(host)});
    QFile ext(folder + '/' + srv + ".ext");
    if (!ext.open(QIODevice::WriteOnly))
        throw std::runtime_error("cannot write the certificate extensions");
    const QByteArray names = host == "127.0.0.1" ? QByteArray("IP:127.0.0.1,DNS:localhost") : "DNS:" + host;
    ext.write("subjectAltName=" + names + "\nbasicConstraints=CA:FALSE\n"
              "keyUsage=digitalSignature\nextendedKeyUsage=serverAuth\n");
    ext.close();
    RunOpenssl(folder, {"x509", "-req", "-in", srv + ".csr", "-CA", ca + ".pem", "-CAkey", ca + ".key",
                        "-CAcreateserial", "-out", srv + ".pem", "-days", "3650", "-extfile", srv + ".ext"});
    return {folder + '/' + ca + ".pem", folder + '/' + srv + ".pem", folder + '/' + srv + ".key"};
}

} // namespace

const TestCertificateSet &TestCertificates(int set)
{
    static std::mutex mutex;
    static QTemporaryDir folder;
    static std::array<TestCertificateSet, 3> sets;
    std::lock_guard lock(mutex);
    if (set < 0 || set > 2)
        throw std::runtime_error("TestCertificates: set 0, 1 or 2");
    // An empty CaFile marks a set not yet made. Make always returns non-empty paths, so each set
    // is generated at most once.
    if (sets[set].CaFile.isEmpty()) {
        if (!folder.isValid())
            throw std::runtime_error("TestCertificates: no temporary folder");
        static const char *const names[] = {"a", "b", "c"};
        sets[set] = Make(folder.path(), QString::fromLatin1(names[set]),
                         set == 2 ? QByteArray("elsewhere.invalid") : QByteArray("127.0.0.1"));
    }
    return sets[set];
}
