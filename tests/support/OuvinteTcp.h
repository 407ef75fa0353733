#pragma once

#include "support/Esperar.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QList>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>

#include <cerrno>
#include <csignal>
#include <functional>
#include <limits>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

// A raw TCP listener on 127.0.0.1 standing in for a network label printer: it keeps what each connection
// sent. It runs on the test's thread, so Esperar() must run the event loop after the code under test.
struct OuvinteTcp {
    // Declared before the server so that it outlives it: connections still open when the listener goes
    // are closed by the server's destruction, and their last bytes are added here.
    QList<QByteArray> recebidos;
    // Told of each piece of a connection's bytes as it comes in, for a test that follows a job as it runs.
    std::function<void(const QByteArray &)> aoReceber;
    QTcpServer servidor;

    OuvinteTcp()
    {
        servidor.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&servidor, &QTcpServer::newConnection, [this] {
            while (QTcpSocket *s = servidor.nextPendingConnection()) {
                auto *dados = new QByteArray;
                QObject::connect(s, &QTcpSocket::readyRead, [this, s, dados] { Receber(s, *dados); });
                QObject::connect(s, &QTcpSocket::disconnected, [this, s, dados] {
                    Receber(s, *dados);
                    recebidos << *dados;
                    delete dados;
                    s->deleteLater();
                });
            }
        });
    }
    void Receber(QTcpSocket *s, QByteArray &dados)
    {
        const QByteArray pedaco = s->readAll();
        dados += pedaco;
        if (aoReceber && !pedaco.isEmpty())
            aoReceber(pedaco);
    }
    quint16 Porta() const { return servidor.serverPort(); }
    // Runs the event loop until `n` connections have closed, or the time is up.
    bool Esperar(int n, int ms)
    {
        return EsperarAte([this, n] { return recebidos.size() >= n; }, ms);
    }
};

// A raw listening socket on 127.0.0.1 with a queue of `fila` connections; -1 when it cannot be had. Its port in
// `porta`. The kernel completes connections to it by itself: what they send waits in its buffers.
inline int OuvinteCruLocal(int fila, quint16 &porta)
{
    porta = 0;
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t n = sizeof(a);
    if (s < 0 || ::bind(s, reinterpret_cast<sockaddr *>(&a), n) != 0 || ::listen(s, fila) != 0 ||
        ::getsockname(s, reinterpret_cast<sockaddr *>(&a), &n) != 0) {
        if (s >= 0)
            ::close(s);
        return -1;
    }
    porta = ntohs(a.sin_port);
    return s;
}

// A network label printer that is off or unplugged, as a connect sees it: a listener on 127.0.0.1 whose queue
// of connections is full and never accepted, so the kernel drops every further SYN (with the default
// net.ipv4.tcp_abort_on_overflow=0) and a connect to Porta() hangs until its time-out. Trava() tells whether
// a connect really hangs on this machine.
class OuvinteLotado
{
public:
    OuvinteLotado()
    {
        m_ouvinte = OuvinteCruLocal(0, m_porta);
        if (m_ouvinte < 0)
            return;
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(m_porta);
        // More than the queue holds: the ones left over stay half-open, retrying, as the probes of Trava() do.
        for (int i = 0; i < 4; ++i) {
            const int c = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
            ::connect(c, reinterpret_cast<sockaddr *>(&a), sizeof(a));
            m_enchimento.push_back(c);
        }
    }
    ~OuvinteLotado()
    {
        for (int c : m_enchimento)
            ::close(c);
        if (m_ouvinte >= 0)
            ::close(m_ouvinte);
    }
    OuvinteLotado(const OuvinteLotado &) = delete;
    OuvinteLotado &operator=(const OuvinteLotado &) = delete;

    quint16 Porta() const { return m_porta; }
    bool Trava() const
    {
        if (m_porta == 0)
            return false;
        QTcpSocket s;
        s.connectToHost(QHostAddress::LocalHost, m_porta);
        return !s.waitForConnected(500) && s.error() == QAbstractSocket::SocketTimeoutError;
    }

private:
    int m_ouvinte = -1;
    quint16 m_porta = 0;
    std::vector<int> m_enchimento;
};

// Removes the queues a test process of the machine's scheduler left when it died before removing them (a crash, an
// abort, a kill at its time-out): "Velnori<name><pid>" of a pid no longer running. Those of running processes stay.
inline void RemoverFilasDeTestesMortos()
{
    QProcess lpstat;
    lpstat.start(QStringLiteral("lpstat"), {QStringLiteral("-e")});
    if (!lpstat.waitForFinished(10000) || lpstat.exitCode() != 0)
        return;
    static const QRegularExpression deTeste(QStringLiteral("^Velnori[A-Za-z]+([0-9]+)$"));
    for (const QString &fila : QString::fromUtf8(lpstat.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QRegularExpressionMatch m = deTeste.match(fila.trimmed());
        bool ok = false;
        const qint64 pid = m.hasMatch() ? m.captured(1).toLongLong(&ok) : 0;
        if (!ok || pid <= 0 || pid > std::numeric_limits<pid_t>::max())
            continue;
        if (::kill(pid_t(pid), 0) != 0 && errno == ESRCH)
            QProcess::execute(QStringLiteral("lpadmin"), {QStringLiteral("-x"), fila.trimmed()});
    }
}

// A raw CUPS queue whose socket backend delivers to 127.0.0.1:porta, removed at the end. Empty Nome()
// when there is no scheduler to create it in. The first one a test process makes removes those dead tests left.
class FilaCupsRaw
{
public:
    FilaCupsRaw(const QString &prefixo, quint16 porta)
    {
        QProcess lpstat;
        lpstat.start(QStringLiteral("lpstat"), {QStringLiteral("-r")});
        if (!lpstat.waitForFinished(10000) || lpstat.exitCode() != 0)
            return;
        static const bool limpas = (RemoverFilasDeTestesMortos(), true);
        Q_UNUSED(limpas);
        const QString nome = prefixo + QString::number(QCoreApplication::applicationPid());
        if (QProcess::execute(QStringLiteral("lpadmin"), {QStringLiteral("-p"), nome, QStringLiteral("-E"), QStringLiteral("-v"),
                                                          QStringLiteral("socket://127.0.0.1:%1").arg(porta)}) == 0)
            m_nome = nome;
    }
    ~FilaCupsRaw()
    {
        if (!m_nome.isEmpty())
            QProcess::execute(QStringLiteral("lpadmin"), {QStringLiteral("-x"), m_nome});
    }
    FilaCupsRaw(const FilaCupsRaw &) = delete;
    FilaCupsRaw &operator=(const FilaCupsRaw &) = delete;
    const QString &Nome() const { return m_nome; }

private:
    QString m_nome;
};
