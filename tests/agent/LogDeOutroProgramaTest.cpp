// The day's log held by another program (its file's lock taken with `flock -x`, as a script or a second agent sharing
// the folder would): the real agent still answers every request at once, writes its lines, and a stop begins and ends
// as it does without the hold.
#include "AgentProcessFixture.h"

#include "support/PedidoDireto.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>

#include <algorithm>
#include <vector>

#include <unistd.h>

namespace {

// Far past any bound below: a GET held by the log shows as its time, not as a test that hangs.
constexpr int kEsperaMs = 60000;

// `flock -x` on a file, held until this goes (or the test process does: its input ends then), 90 s at most.
class TFlock
{
public:
    explicit TFlock(const QString &arquivo)
    {
        m_processo.start(QStringLiteral("flock"), {QStringLiteral("-x"), arquivo, QStringLiteral("-c"), QStringLiteral("echo preso; exec timeout 90 cat")});
        QByteArray saida;
        while (!saida.contains("preso") && m_processo.waitForReadyRead(10000))
            saida += m_processo.readAllStandardOutput();
        m_preso = saida.contains("preso");
    }
    ~TFlock()
    {
        m_processo.closeWriteChannel();
        if (!m_processo.waitForFinished(10000))
            m_processo.kill();
        m_processo.waitForFinished(10000);
    }
    TFlock(const TFlock &) = delete;
    TFlock &operator=(const TFlock &) = delete;
    // Taken, and still held.
    bool Preso() const { return m_preso && m_processo.state() == QProcess::Running; }

private:
    QProcess m_processo;
    bool m_preso = false;
};

class LogDeOutroPrograma : public AgentProcessFixture
{
protected:
    QString ArquivoDoLog() const
    {
        QDirIterator it(LogDir(), {QStringLiteral("*.txt")}, QDir::Files, QDirIterator::Subdirectories);
        return it.hasNext() ? it.next() : QString();
    }
};

} // namespace

// A label job on a file port (half a second a row) with a receipt kept behind it, and the day's log held by another
// program from then on, until the test ends (90 s at most): every GET is answered at once and logged, and SIGTERM ends
// the agent within seconds, while the log is still held, with the kept receipt named (in the log, or on standard
// error) and the job's request refused. Waiting for the lock, an answer would come only once the hold ends (90 s),
// and so would the agent's end.
TEST_F(LogDeOutroPrograma, HeldByAnotherProgramTheLogHoldsNeitherTheAnswersNorTheStop)
{
    // Each bound is far from the fault's (a minute and more) and from the sound behaviour's (a fraction of a second).
    constexpr qint64 kGetMs = 3000;
    constexpr qint64 kFimMs = 10000;
    const QString porta = m_dir.filePath(QStringLiteral("etiquetas.prn"));
    StartPrintingTo(QString(), porta);
    if (HasFatalFailure())
        return;
    const std::unique_ptr<QNetworkReply> trabalho = Enviar(ComandoEtiquetasOS(300));
    ASSERT_TRUE(Pump([&] { return QFileInfo(porta).size() > 0; }, 30000)) << "the label job did not start";
    const QString cliente = Unico("Cliente");
    const QByteArray recibo = "TipoImpressao=Recibo40&DadosPrincipais="
        + QUrl::toPercentEncoding(QStringLiteral(R"([{"Valor":"10,00","Cliente_Nome":"%1"}])").arg(cliente));
    ASSERT_EQ(Post(recibo), 200);

    const QString arquivo = ArquivoDoLog();
    ASSERT_FALSE(arquivo.isEmpty());
    TFlock outro(arquivo);
    ASSERT_TRUE(outro.Preso()) << "flock did not take the log";

    const qsizetype antes = LogLines().filter(QStringLiteral("Recebendo comando")).size();
    qint64 maisLento = 0;
    for (int i = 0; i < 5; ++i) {
        const TResposta r = Pedir(port, kGet, kEsperaMs);
        EXPECT_EQ(r.Status, 200) << "GET " << i;
        EXPECT_LT(r.Ms, kGetMs) << "GET " << i << " waited for the log";
        maisLento = std::max(maisLento, r.Ms);
        Pump([] { return false; }, 200);
    }
    EXPECT_TRUE(outro.Preso());
    EXPECT_EQ(LogLines().filter(QStringLiteral("Recebendo comando")).size(), antes + 5) << "the GETs' lines not written";

    QElapsedTimer parada;
    parada.start();
    agent.terminate();
    // Pages asking all along the stop: answered or refused at once, never held by the log.
    std::vector<TResposta> duranteAParada;
    while (agent.state() != QProcess::NotRunning && !agent.waitForFinished(50) && parada.elapsed() < kFimMs)
        duranteAParada.push_back(Pedir(port, kGet, kEsperaMs));
    const bool terminou = Terminou(agent, int(std::max<qint64>(0, kFimMs - parada.elapsed())));
    const qint64 fim = parada.elapsed();
    EXPECT_TRUE(outro.Preso()) << "the hold ended before the agent did";
    ASSERT_TRUE(terminou) << "the agent did not end within " << kFimMs << " ms of SIGTERM while the log was held";
    EXPECT_EQ(agent.exitStatus(), QProcess::NormalExit);
    for (const TResposta &r : duranteAParada) {
        EXPECT_TRUE(r.Status == 200 || r.Status == 503 || r.Status == 0) << r.Status;
        EXPECT_LT(r.Ms, kGetMs);
        maisLento = std::max(maisLento, r.Ms);
    }
    EXPECT_TRUE(Pump([&] { return trabalho->isFinished(); }, 5000));
    EXPECT_EQ(trabalho->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 503);

    const QString tudo = LogLines().join(QLatin1Char('\n')) + QLatin1Char('\n') + QString::fromLocal8Bit(agent.readAllStandardError());
    EXPECT_EQ(tudo.count(QRegularExpression(QStringLiteral("Comando Recibo40 recebido em [^\n]* não executado: o agente está sendo fechado"))), 1)
        << tudo.toStdString();
    RecordProperty("slowest_get_ms", int(maisLento));
    RecordProperty("end_after_sigterm_ms", int(fim));
}
