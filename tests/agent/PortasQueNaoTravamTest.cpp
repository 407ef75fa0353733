// The real agent while a port or the print service holds its job: a label printer on a terminal of no named kind
// that takes nothing, and a print service behind a plain proxy that never says "100 Continue". The window answers
// throughout, and a stop names what it leaves.
#include "AgentProcessFixture.h"
#include "AmostrasRelatorios.h"
#include "support/LocalHttpServer.h"
#include "support/OuvinteTcp.h"
#include "support/PdfText.h"
#include "support/RelayCups.h"
#include "support/TerminalCru.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPrinterInfo>
#include <QRegularExpression>
#include <QUrl>

#include <cups/cups.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

// How long a GET took to be answered 200 on a connection of its own, waiting at most `ms` (more than `ms` when it
// was not answered then).
qint64 TempoDoGetAte(quint16 porta, int ms)
{
    QElapsedTimer relogio;
    relogio.start();
    QTcpSocket s;
    s.connectToHost(QHostAddress::LocalHost, porta);
    if (!s.waitForConnected(ms))
        return ms + 1;
    s.write("GET / HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    QByteArray resposta;
    while (!resposta.contains("\r\n\r\n") && relogio.elapsed() < ms &&
           s.waitForReadyRead(int(std::max<qint64>(1, ms - relogio.elapsed()))))
        resposta += s.readAll();
    return resposta.startsWith("HTTP/1.1 200") ? relogio.elapsed() : ms + 1;
}

// GETs one after another from a thread of their own, as a web page polling the agent, until told to stop: the
// longest any took, and when each answered one was answered.
class Consultas
{
public:
    explicit Consultas(quint16 porta)
        : m_thread([this, porta] {
              while (!m_parar) {
                  const qint64 ms = TempoDoGetAte(porta, 5000);
                  m_maior = std::max<qint64>(m_maior, ms);
                  if (ms <= 5000) {
                      const std::lock_guard<std::mutex> trava(m_trava);
                      m_respondidas.push_back(Agora());
                  }
                  ++m_feitas;
                  std::this_thread::sleep_for(std::chrono::milliseconds(10));
              }
          })
    {
    }
    ~Consultas() { Parar(); }
    Consultas(const Consultas &) = delete;
    Consultas &operator=(const Consultas &) = delete;

    void Parar()
    {
        m_parar = true;
        if (m_thread.joinable())
            m_thread.join();
    }
    qint64 Maior() const { return m_maior; }
    int Feitas() const { return m_feitas; }
    // How many were answered after `de` and before `ate` (ms since the epoch).
    int RespondidasEntre(qint64 de, qint64 ate) const
    {
        const std::lock_guard<std::mutex> trava(m_trava);
        return int(std::count_if(m_respondidas.begin(), m_respondidas.end(), [&](qint64 t) { return t > de && t < ate; }));
    }

private:
    mutable std::mutex m_trava;
    std::vector<qint64> m_respondidas;
    std::atomic<bool> m_parar{false};
    std::atomic<qint64> m_maior{0};
    std::atomic<int> m_feitas{0};
    std::thread m_thread;
};

// A dynamic-label answer of `quantidade` ZPL II labels, one a row, each two texts long.
QByteArray EtiquetasDinamicas(int quantidade)
{
    const QString texto = QStringLiteral("Produto de teste com um nome longo o bastante para encher a linha ").repeated(3);
    QJsonArray elementos;
    for (int i = 0; i < quantidade; ++i) {
        for (int linha = 1; linha <= 2; ++linha) {
            QJsonObject e{{"QtdColunas", "1"}, {"Linha", QString::number(linha)}, {"Tipo", "Texto"},
                          {"Conteudo", texto.left(200)}, {"Vertical", QString::number(20 + 40 * linha)},
                          {"Horizontal", "30"}, {"Fonte", "0"}, {"MultiplicadorH", "25"}, {"MultiplicadorV", "25"}};
            if (elementos.isEmpty())
                for (const char *chave : {"ConteudoAntes", "ConteudoDepois", "Orientacao", "TipoBarras",
                                          "LarguraBarraLarga", "LarguraBarraFina", "AlturaCodigoBarras", "TamanhoQRCode"})
                    e.insert(QLatin1String(chave), QString());
            if (elementos.isEmpty())
                e.insert(QStringLiteral("Modelo"), QStringLiteral("ZPLII"));
            elementos.append(e);
        }
    }
    return QJsonDocument(elementos).toJson(QJsonDocument::Compact);
}

QByteArray ComandoRecibo(const QString &dados = amostras::Recibo())
{
    return "TipoImpressao=Recibo40&DadosPrincipais=" + QUrl::toPercentEncoding(dados);
}

class PortasQueNaoTravam : public AgentProcessFixture
{
protected:
    // Runs the events until a log line matches `padrao`: when it was seen (0 when not within ms).
    qint64 VerNoLogComo(const QRegularExpression &padrao, int ms)
    {
        return Pump([&] { return !LogLines().filter(padrao).isEmpty(); }, ms) ? Agora() : 0;
    }
};

} // namespace

// A label printer on a terminal the port's text names no kind of (a pseudo-terminal here, in a shop a serial
// adapter's /dev/serial/by-id/... link) stops taking bytes in the middle of a 1000-label job by link, with a
// receipt kept behind the job: the job alone is held. Every GET is answered while it is; a
// SIGTERM begins the stop, naming the kept receipt at once, and a second one ends the agent, naming the job with
// the rows it sent.
TEST_F(PortasQueNaoTravam, ALabelPrinterOnATerminalThatTakesNothingHoldsItsJobOnly)
{
    const TTerminalCru terminal;
    ASSERT_FALSE(terminal.Caminho().isEmpty()) << "no pseudo-terminal could be made";
    LocalHttpServer loja;
    loja.Route("/etiquetas.json", HttpReply::Text(EtiquetasDinamicas(1000), "application/json"));
    StartPrintingTo(QString(), terminal.Caminho());
    if (HasFatalFailure())
        return;

    const std::unique_ptr<QNetworkReply> trabalho =
        Enviar("TipoImpressao=EtiquetaDinamica&pcugenerico=7&Link=" +
               QUrl::toPercentEncoding(loja.Url(QStringLiteral("/etiquetas.json?loja=1"))));
    ASSERT_TRUE(Pump([&] { return terminal.Guardados() > 0; }, 30000)) << "the label job did not start";
    ASSERT_EQ(Post(ComandoRecibo()), 200) << "the receipt was not kept";
    // Held: the line is full, and the job has more to send. Seen once is enough: the system moves what the line holds
    // between its buffers by itself, so that a byte may find room a moment after one did not.
    bool cheio = false;
    ASSERT_TRUE(Pump([&] { return cheio = cheio || terminal.Cheio(); }, 120000)) << "the line never filled";
    // And full for good, the job's write held in the middle of a row: what the line holds stops changing, where a
    // label went every tenth of a second. A stop that found the job between rows would end it there.
    int guardados = terminal.Guardados();
    QElapsedTimer parado;
    parado.start();
    ASSERT_TRUE(Pump([&] {
        if (const int agora = terminal.Guardados(); agora != guardados) {
            guardados = agora;
            parado.restart();
        }
        return parado.elapsed() >= 3000;
    }, 120000)) << "the line never stopped taking bytes";
    {
        // Two seconds of GETs: a label went every tenth of a second, so the job's next write waits on the line
        // within them.
        Consultas consultas(port);
        Pump([] { return false; }, 2000);
        consultas.Parar();
        EXPECT_GT(consultas.Feitas(), 5);
        // The line never takes its bytes again: a GET it held would not be answered at all.
        EXPECT_LT(consultas.Maior(), 5000) << "while the job was held";
    }

    const qint64 parada = Agora();
    ASSERT_EQ(::kill(pid_t(agent.processId()), SIGTERM), 0);
    const qint64 recibo = VerNoLogComo(
        QRegularExpression(QStringLiteral("^Comando Recibo40\\b.* não executado: o agente está sendo fechado$")), 30000);
    // Named as the stop begins: named late, it would be named when the job ends, which the line never lets it.
    ASSERT_NE(recibo, 0) << LogLines().join('\n').toStdString();
    EXPECT_LT(recibo - parada, 20000) << "the kept receipt was named late";
    ASSERT_EQ(agent.state(), QProcess::Running) << "the stop was not held by the job";

    QElapsedTimer fim;
    fim.start();
    ASSERT_EQ(::kill(pid_t(agent.processId()), SIGTERM), 0);
    ASSERT_TRUE(Terminou(agent, 30000));
    EXPECT_LT(fim.elapsed(), 20000);
    const QStringList log = LogLines();
    EXPECT_EQ(log.filter(QRegularExpression(QStringLiteral("^Comando EtiquetaDinamica\\b.* não executado: o agente está "
                                                            "sendo fechado; \\d+ de \\d+ linhas enviadas à impressora$")))
                  .size(),
              1)
        << log.join('\n').toStdString();
    EXPECT_EQ(ParaReenviar(log).size(), 2) << log.join('\n').toStdString();
    EXPECT_TRUE(log.filter(QStringLiteral("Erro")).isEmpty()) << log.join('\n').toStdString();
    EXPECT_TRUE(Pump([&] { return trabalho->isFinished(); }, 20000));
    EXPECT_EQ(trabalho->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 503);
}

// A print service behind a plain proxy, which never passes the scheduler's "100 Continue" on: libcups waits a
// second for it before each document. A receipt on a printer of the settings, and a two-row label job on a raw
// queue (a job a row), print while the window answers: GETs are answered within each of those seconds, while libcups
// still waits.
TEST_F(PortasQueNaoTravam, APrintServiceBehindAPlainProxyLeavesTheWindowAnswering)
{
    if (QPrinterInfo::printerInfo("VelnoriPDF").isNull())
        GTEST_SKIP() << "queue VelnoriPDF not set up (scripts/test-services.sh)";
    OuvinteTcp impressora;
    FilaCupsRaw fila(QStringLiteral("VelnoriEtqProxy"), impressora.Porta());
    ASSERT_FALSE(fila.Nome().isEmpty()) << "no raw queue could be added";
    RelayCups proxy([](const RelayCups::TPedido &) { return false; });
    ASSERT_NE(proxy.Port(), 0) << proxy.Erro().toStdString();
    proxy.SemContinue();
    env.insert(QStringLiteral("CUPS_SERVER"), proxy.Endereco());
    StartPrintingTo(QStringLiteral("VelnoriPDF"), QStringLiteral("RAW:") + fila.Nome());
    if (HasFatalFailure())
        return;

    Consultas consultas(port);
    const QString marca = Unico("Cliente");
    const qint64 desde = Agora();
    EXPECT_EQ(Post(ComandoRecibo(amostras::Recibo().replace(QStringLiteral("000123 - Pedro Alves"), marca))), 200);
    EXPECT_FALSE(pdftest::WaitForSpooledPdf(QStringLiteral("/var/spool/cups-pdf/VELNORI"), desde, marca, 60000).isEmpty())
        << "the receipt did not print";
    // A job a row.
    EXPECT_EQ(Post(ComandoEtiquetasOS(6)), 200);
    EXPECT_TRUE(impressora.Esperar(2, 60000)) << "the label rows did not print";
    EXPECT_EQ(impressora.recebidos.size(), 2) << "a job a row";
    consultas.Parar();
    EXPECT_GT(consultas.Feitas(), 5);

    // The receipt's document and the two rows': each request's body waits for libcups' second before its document's
    // data. A window held by that wait would answer nothing within it; the first fifth of a second is left out, for a
    // GET answered just before the wait and read a moment later.
    int documentos = 0;
    for (const RelayCups::TCorpoPassado &c : proxy.CorposPassados()) {
        if (c.Operacao != IPP_OP_SEND_DOCUMENT && c.Operacao != IPP_OP_PRINT_JOB)
            continue;
        ++documentos;
        EXPECT_GE(c.Fim - c.Inicio, 800) << "libcups did not wait for the \"100 Continue\"";
        EXPECT_GT(consultas.RespondidasEntre(c.Inicio + 200, c.Fim), 0) << "no GET answered while libcups waited, "
                                                                         << c.Fim - c.Inicio << " ms";
    }
    EXPECT_EQ(documentos, 3);
    const QStringList log = LogLines();
    EXPECT_TRUE(log.filter(QStringLiteral("Erro")).isEmpty()) << log.join('\n').toStdString();
}
