#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QList>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>

#include <functional>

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
        QDeadlineTimer prazo(ms);
        while (recebidos.size() < n && !prazo.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        return recebidos.size() >= n;
    }
};

// A raw CUPS queue whose socket backend delivers to 127.0.0.1:porta, removed at the end. Empty Nome()
// when there is no scheduler to create it in.
class FilaCupsRaw
{
public:
    FilaCupsRaw(const QString &prefixo, quint16 porta)
    {
        QProcess lpstat;
        lpstat.start(QStringLiteral("lpstat"), {QStringLiteral("-r")});
        if (!lpstat.waitForFinished(10000) || lpstat.exitCode() != 0)
            return;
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
