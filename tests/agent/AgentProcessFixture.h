#pragma once

#include "AgentFixture.h"
#include "support/Esperar.h"
#include "support/FimDoProcesso.h"
#include "support/SinalTomado.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstring>
#include <functional>
#include <memory>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

// The real build/velnori-printer, started as a shop would start it (offscreen here), talked to over HTTP.

// Runs the event loop until done() holds or ms have passed; returns done().
inline bool Pump(const std::function<bool()> &done, int ms)
{
    return EsperarAte(done, ms);
}

inline qint64 Agora() { return QDateTime::currentMSecsSinceEpoch(); }

// A service-order label command: three labels a row, half a second before each row.
inline QByteArray ComandoEtiquetasOS(int quantidade)
{
    const QString os = QStringLiteral(R"([{"Empresa_NomeFantasia":"Oficina Velnori","ColunaNaBobina":"1",)"
                                      R"("QuantidadeEtiquetas":"%1","Id":"4321","Cliente_Nome":"Maria",)"
                                      R"("Cliente_Telefone":"(11) 5555-0000"}])")
                           .arg(quantidade);
    return "TipoImpressao=OSEtiquetaArgox&DadosPrincipais=" + QUrl::toPercentEncoding(os);
}

// A text no other test prints: the process and the clock.
inline QString Unico(const char *prefixo)
{
    static std::atomic<int> contador{0};
    return QStringLiteral("%1-%2-%3-%4").arg(QLatin1String(prefixo)).arg(QCoreApplication::applicationPid()).arg(Agora()).arg(contador++);
}

// Holds `port` for this test process until it ends, against every other test process on the machine: an agent
// started by another test on the same port would take its single-instance guard, and each test would then talk to
// the other's agent. The hold is an abstract socket's name, freed by the system when the process ends.
inline bool ReservePort(quint16 port)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return true; // nothing to hold with: the probe alone
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray name = "velnori-tests-port-" + QByteArray::number(port);
    std::memcpy(address.sun_path + 1, name.constData(), size_t(name.size()));
    const auto length = socklen_t(offsetof(sockaddr_un, sun_path) + 1 + size_t(name.size()));
    if (::bind(fd, reinterpret_cast<const sockaddr *>(&address), length) != 0) {
        ::close(fd);
        return false;
    }
    return true; // kept open on purpose
}

// A free port below the kernel's ephemeral range, so that between this probe and the agent's own listen no
// other test's listener on port 0 or outgoing connection can be handed the same port; and one no other test
// process has picked (ReservePort).
inline quint16 FreePort()
{
    for (int i = 0; i < 200; ++i) {
        const auto candidate = quint16(20000 + QRandomGenerator::global()->bounded(12000));
        QTcpServer probe;
        if (probe.listen(QHostAddress::LocalHost, candidate) && ReservePort(candidate))
            return candidate;
    }
    return 0;
}

class AgentProcessFixture : public AgentFixture
{
protected:
    void SetUp() override
    {
        AgentFixture::SetUp();
        port = FreePort();
        ASSERT_NE(port, 0);
        QDir(m_dir.path()).mkdir(QStringLiteral("run"));
        QFile::setPermissions(m_dir.filePath(QStringLiteral("run")), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("VELNORI_HTTP_PORT"), QString::number(port));
        env.insert(QStringLiteral("VELNORI_LOG_DIR"), LogDir());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), m_dir.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_dir.filePath(QStringLiteral("run")));
        // The kitchen poll must never leave this machine: a closed local port.
        env.insert(QStringLiteral("VELNORI_WEBHOOK_HOST"), QStringLiteral("http://127.0.0.1:9"));
    }

    void TearDown() override
    {
        for (QProcess *p : {&agent, &other}) {
            p->kill();
            Terminou(*p, 10000);
        }
        AgentFixture::TearDown();
    }

    void Start(QProcess &p)
    {
        p.setProcessEnvironment(env);
        p.setProgram(QStringLiteral(VELNORI_BINARY_DIR "/velnori-printer"));
        MorrerComEsteProcesso(p);
        p.start();
        ASSERT_TRUE(p.waitForStarted(10000));
    }

    bool Listening()
    {
        return Pump([this] {
            QTcpSocket s;
            s.connectToHost(QHostAddress::LocalHost, port);
            return s.waitForConnected(200);
        }, 30000);
    }

    // Starts the agent with a settings file that names the printer of its receipts and documents (and the
    // port of its label printer, when given).
    void StartPrintingTo(const QString &printer, const QString &labelPort = {})
    {
        const QString pasta = m_dir.filePath(QStringLiteral("config/Velnori/Printer/"));
        ASSERT_TRUE(QDir().mkpath(pasta));
        TConfiguracoesAgente cfg;
        cfg.ImpressoraPadrao = printer;
        if (!labelPort.isEmpty())
            cfg.CaminhoLPT = labelPort;
        cfg.Gravar(pasta, QStringLiteral("cfg.dat"));
        Start(agent);
        ASSERT_TRUE(Listening()) << agent.readAllStandardError().toStdString();
    }

    int Post(const QByteArray &body, const QByteArray &verb = "POST")
    {
        QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(port)));
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
        std::unique_ptr<QNetworkReply> reply(nam.sendCustomRequest(request, verb, body));
        EXPECT_TRUE(Pump([&] { return reply->isFinished(); }, 30000));
        return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    }

    // Posts without waiting for the answer.
    std::unique_ptr<QNetworkReply> Enviar(const QByteArray &corpo)
    {
        QNetworkRequest pedido(QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(port)));
        pedido.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
        pedido.setTransferTimeout(120000);
        return std::unique_ptr<QNetworkReply>(nam.post(pedido, corpo));
    }

    // How long a GET took to be answered 200 (a failed one counts as not answered: an hour).
    qint64 TempoDoGet()
    {
        QElapsedTimer relogio;
        relogio.start();
        return Post({}, "GET") == 200 ? relogio.elapsed() : 3600000;
    }

    // How long the agent took to end after SIGTERM (an hour when it did not within ms).
    qint64 TempoParaEncerrar(int ms)
    {
        QElapsedTimer relogio;
        relogio.start();
        return PararETerminou(agent, ms) ? relogio.elapsed() : 3600000;
    }

    // When a log line starting with `inicio` was first seen among the lines from the `desde`th on (0 when none
    // within ms).
    qint64 VerNoLog(const QString &inicio, int ms, int desde = 0)
    {
        const auto presente = [&] {
            const QStringList linhas = LogLines().mid(desde);
            return std::any_of(linhas.begin(), linhas.end(), [&](const QString &l) { return l.startsWith(inicio); });
        };
        return Pump(presente, ms) ? Agora() : 0;
    }

    // The command intake's lines only: the kitchen-order poll may log its own failed attempts meanwhile
    // (its webhook host is a closed port here), and a slow start under sanitizers gives it time to.
    QStringList IntakeLines() const
    {
        QStringList lines = LogLines();
        lines.removeIf([](const QString &l) {
            return !l.startsWith(QStringLiteral("Recebendo comando")) && !l.startsWith(QStringLiteral("TipoImpressao"));
        });
        return lines;
    }

    quint16 port = 0;
    QProcessEnvironment env;
    QProcess agent;
    QProcess other;
    QNetworkAccessManager nam;
};
