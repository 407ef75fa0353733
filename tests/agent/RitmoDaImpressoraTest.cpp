// The real agent hands label rows to a printer no faster than the printer takes them, and counts only what it took:
// a TCP printer that takes nothing, one that reads slowly through a stop, one that resets after a few rows, and a
// named pipe nobody reads. None of them is answered as printed in silence, and each line's count is the whole rows
// the printer got.
#include "AgentProcessFixture.h"
#include "support/OuvinteTcp.h"

#include <QRegularExpression>

#include <atomic>
#include <chrono>
#include <csignal>
#include <functional>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The marks that close each PPLA row of labels.
const QByteArray kFimLinha = "\rE\r\x02" "f820\r\x02Q\r";

int LinhasInteiras(const QByteArray &lido) { return int(lido.count(kFimLinha)); }

// A network label printer on a thread of its own: it takes one connection and does with it what its script says
// (read at a pace, stop reading, reset, close). What it read, for the test to look at.
class TImpressoraTcp
{
public:
    using TRoteiro = std::function<void(TImpressoraTcp &Impressora, int Conexao)>;

    explicit TImpressoraTcp(TRoteiro Roteiro)
    {
        m_ouvinte = OuvinteCruLocal(1, m_porta);
        if (m_ouvinte < 0 || ::pipe2(m_parar, O_CLOEXEC) != 0)
            return;
        m_thread = std::thread([this, roteiro = std::move(Roteiro)] {
            pollfd p[2] = {{m_ouvinte, POLLIN, 0}, {m_parar[0], POLLIN, 0}};
            while (::poll(p, 2, -1) < 0 && errno == EINTR) {
            }
            if (!(p[0].revents & POLLIN))
                return;
            const int conexao = ::accept4(m_ouvinte, nullptr, nullptr, SOCK_CLOEXEC);
            if (conexao < 0)
                return;
            roteiro(*this, conexao);
            if (!m_fechada)
                ::close(conexao);
            m_terminou = true;
        });
    }
    ~TImpressoraTcp()
    {
        if (m_thread.joinable()) {
            const char c = 0;
            while (::write(m_parar[1], &c, 1) < 0 && errno == EINTR) {
            }
            m_thread.join();
        }
        for (int fd : {m_parar[0], m_parar[1], m_ouvinte})
            if (fd >= 0)
                ::close(fd);
    }
    TImpressoraTcp(const TImpressoraTcp &) = delete;
    TImpressoraTcp &operator=(const TImpressoraTcp &) = delete;

    quint16 Porta() const { return m_ouvinte >= 0 ? m_porta : 0; }
    QByteArray Lidos() const
    {
        const std::lock_guard<std::mutex> trava(m_trava);
        return m_lidos;
    }
    bool Terminou() const { return m_terminou; }

    // Reads `Bytes` at most, `PorSegundo` a second (in tenths of a second), for `Ms` at most: false once the
    // connection ended or the test is over.
    bool Ler(int Conexao, qint64 Bytes, int PorSegundo, int Ms)
    {
        const auto fim = std::chrono::steady_clock::now() + std::chrono::milliseconds(Ms);
        qint64 lidos = 0;
        char buffer[4096];
        while (lidos < Bytes && std::chrono::steady_clock::now() < fim) {
            if (Esperar(100))
                return false;
            const qint64 quanto = std::min<qint64>({Bytes - lidos, std::max(PorSegundo / 10, 1), qint64(sizeof buffer)});
            const ssize_t n = ::recv(Conexao, buffer, size_t(quanto), MSG_DONTWAIT);
            if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR))
                return false;
            if (n > 0) {
                lidos += n;
                const std::lock_guard<std::mutex> trava(m_trava);
                m_lidos.append(buffer, int(n));
            }
        }
        return true;
    }
    // Takes nothing for `Ms`: true when the test ended meanwhile.
    bool Esperar(int Ms)
    {
        pollfd p{m_parar[0], POLLIN, 0};
        int r;
        while ((r = ::poll(&p, 1, Ms)) < 0 && errno == EINTR) {
        }
        return r > 0;
    }
    // Switched off: the connection is reset, what it had not read dropped.
    void Reiniciar(int Conexao)
    {
        const linger reiniciar{1, 0};
        ::setsockopt(Conexao, SOL_SOCKET, SO_LINGER, &reiniciar, sizeof reiniciar);
        ::close(Conexao);
        m_fechada = true;
    }

private:
    int m_ouvinte = -1;
    quint16 m_porta = 0;
    int m_parar[2] = {-1, -1};
    mutable std::mutex m_trava;
    QByteArray m_lidos;
    bool m_fechada = false;
    std::atomic<bool> m_terminou{false};
    std::thread m_thread;
};

class RitmoDaImpressora : public AgentProcessFixture
{
protected:
    // The agent started with `impressora` as its label port, and a service-order job of `etiquetas` labels sent to
    // it; none when either could not be had (the test's failure says why).
    std::unique_ptr<QNetworkReply> ImprimirOS(const TImpressoraTcp &impressora, int etiquetas)
    {
        if (impressora.Porta() == 0) {
            ADD_FAILURE() << "the printer could not listen";
            return nullptr;
        }
        StartPrintingTo(QString(), QStringLiteral("TCP:127.0.0.1:%1").arg(impressora.Porta()));
        if (HasFatalFailure())
            return nullptr;
        return Enviar(ComandoEtiquetasOS(etiquetas));
    }
    // The line a failed label job ends with: the rows the printer took of all, and those of which bytes may still
    // reach it (-1 when none). Empty when there is none within `ms`.
    QString LinhaDeErro(int ms)
    {
        const QRegularExpression erro(QStringLiteral("^Erro ao executar o comando OSEtiquetaArgox: "));
        QString linha;
        Pump([&] {
            const QStringList linhas = LogLines().filter(erro);
            linha = linhas.value(0);
            return !linha.isEmpty();
        }, ms);
        return linha;
    }
    // "<n> de <N> linhas enviadas à impressora" at the end of a line, with " e <k> sem confirmação" when given: n.
    static int Contagem(const QString &linha, int total, int *incertas = nullptr)
    {
        static const QRegularExpression re(
            QStringLiteral("; (\\d+) de (\\d+) linhas enviadas à impressora(?: e (\\d+) sem confirmação)?$"));
        const QRegularExpressionMatch m = re.match(linha);
        if (!m.hasMatch() || m.captured(2).toInt() != total)
            return -1;
        if (incertas)
            *incertas = m.captured(3).isEmpty() ? 0 : m.captured(3).toInt();
        return m.captured(1).toInt();
    }
};

} // namespace

// A TCP printer that takes the connection and never reads (out of paper), switched off 25 s later: the job fails at
// the row it waited on, its line says the printer took none of its rows, and nothing was answered as printed in
// silence. (This machine's buffers once took the whole job and answered it at once.)
TEST_F(RitmoDaImpressora, ATcpPrinterThatNeverReadsFailsTheJobWithNoRows)
{
    std::atomic<bool> linhaVista{false};
    TImpressoraTcp impressora([&](TImpressoraTcp &i, int conexao) {
        // Off 25 s later, or once the test saw the job's line.
        for (int ms = 0; ms < 25000 && !linhaVista; ms += 100)
            if (i.Esperar(100))
                return;
        i.Reiniciar(conexao);
    });
    const std::unique_ptr<QNetworkReply> trabalho = ImprimirOS(impressora, 60);
    ASSERT_TRUE(trabalho);
    const QString linha = LinhaDeErro(60000);
    linhaVista = true;
    ASSERT_FALSE(linha.isEmpty()) << "no line for the job\n" << LogLines().join('\n').toStdString();
    EXPECT_TRUE(Pump([&] { return trabalho->isFinished(); }, 30000));
    EXPECT_EQ(Contagem(linha, 20), 0) << linha.toStdString();
    EXPECT_TRUE(impressora.Lidos().isEmpty());
}

// A TCP printer that reads about 400 bytes a second (a row takes it over a second), SIGTERM 8 s into a 60-row job,
// the printer reading on for 40 s: the agent ends within 15 s, and the job's line counts the whole rows the printer
// got, all it will ever get (nothing of the job arrives after the line).
TEST_F(RitmoDaImpressora, AStopDuringASlowPrinterCountsTheRowsItGot)
{
    std::atomic<qint64> parada{0};
    TImpressoraTcp impressora([&](TImpressoraTcp &i, int conexao) {
        while (parada == 0)
            if (!i.Ler(conexao, 1 << 30, 400, 100))
                return;
        i.Ler(conexao, 1 << 30, 400, 40000);
    });
    const std::unique_ptr<QNetworkReply> trabalho = ImprimirOS(impressora, 180);
    ASSERT_TRUE(trabalho);
    ASSERT_TRUE(Pump([&] { return !impressora.Lidos().isEmpty(); }, 30000)) << "the label job did not start";
    Pump([] { return false; }, 8000);
    parada = Agora();
    const qint64 ms = TempoParaEncerrar(60000);
    EXPECT_LT(ms, 15000);
    // The printer reads on: whatever it still gets, it gets now.
    ASSERT_TRUE(Pump([&] { return impressora.Terminou(); }, 60000)) << "the printer still reads";
    const QStringList log = LogLines();
    const QStringList linhas = ParaReenviar(log);
    ASSERT_EQ(linhas.size(), 1) << log.join('\n').toStdString();
    int incertas = -1;
    const int contadas = Contagem(linhas.front(), 60, &incertas);
    const QByteArray lidos = impressora.Lidos();
    EXPECT_EQ(contadas, LinhasInteiras(lidos)) << linhas.front().toStdString();
    EXPECT_EQ(incertas, 0) << linhas.front().toStdString();
    EXPECT_GT(contadas, 0);
    EXPECT_LT(contadas, 60);
    // Whole rows only: the stop ended the job at a row's end.
    EXPECT_TRUE(lidos.endsWith(kFimLinha));
    EXPECT_TRUE(log.filter(QStringLiteral("Erro")).isEmpty()) << log.join('\n').toStdString();
}

// A TCP printer that reads 1000 bytes (two whole rows), takes nothing for 2 s and resets: the job fails, and its line
// counts the two rows it read, not what it had acknowledged unread when it went.
TEST_F(RitmoDaImpressora, APrinterThatResetsIsCountedTheRowsItRead)
{
    TImpressoraTcp impressora([](TImpressoraTcp &i, int conexao) {
        if (!i.Ler(conexao, 1000, 1000000, 60000) || i.Esperar(2000))
            return;
        i.Reiniciar(conexao);
    });
    const std::unique_ptr<QNetworkReply> trabalho = ImprimirOS(impressora, 60);
    ASSERT_TRUE(trabalho);
    const QString linha = LinhaDeErro(60000);
    ASSERT_FALSE(linha.isEmpty()) << "no line for the job\n" << LogLines().join('\n').toStdString();
    const QByteArray lidos = impressora.Lidos();
    ASSERT_EQ(lidos.size(), 1000);
    EXPECT_EQ(LinhasInteiras(lidos), 2);
    int incertas = -1;
    EXPECT_EQ(Contagem(linha, 20, &incertas), 2) << linha.toStdString();
    EXPECT_EQ(incertas, 0) << linha.toStdString();
}

// A TCP printer that reads as the rows come but always leaves the last 200 bytes unread, and resets the connection the
// moment the agent has sent all (its end of the connection closed): the job was not all taken, so it fails with a
// line (it once ended as done, without one), and the line counts no row the printer did not read whole: the rows
// the agent saw it read before it went (one it read in its very last moment may be left out).
TEST_F(RitmoDaImpressora, APrinterThatResetsAfterTheJobsEndIsCountedTheRowsItRead)
{
    TImpressoraTcp impressora([](TImpressoraTcp &i, int conexao) {
        constexpr int kDeixados = 200;
        for (;;) {
            pollfd p{conexao, POLLIN | POLLRDHUP, 0};
            if (::poll(&p, 1, 50) < 0 && errno != EINTR)
                return;
            if (p.revents & POLLRDHUP) {
                i.Reiniciar(conexao);
                return;
            }
            int disponiveis = 0;
            if (::ioctl(conexao, FIONREAD, &disponiveis) == 0 && disponiveis > kDeixados &&
                !i.Ler(conexao, disponiveis - kDeixados, 1000000, 5000))
                return;
            if (i.Esperar(0))
                return;
        }
    });
    const std::unique_ptr<QNetworkReply> trabalho = ImprimirOS(impressora, 60);
    ASSERT_TRUE(trabalho);
    const QString linha = LinhaDeErro(60000);
    ASSERT_FALSE(linha.isEmpty()) << "no line for the job\n" << LogLines().join('\n').toStdString();
    EXPECT_TRUE(Pump([&] { return trabalho->isFinished(); }, 30000));
    const QByteArray lidos = impressora.Lidos();
    ASSERT_LT(LinhasInteiras(lidos), 20);
    const int contadas = Contagem(linha, 20);
    EXPECT_GE(contadas, 0) << linha.toStdString();
    EXPECT_LE(contadas, LinhasInteiras(lidos)) << linha.toStdString();
}

// A named pipe whose reader keeps it open and reads nothing: the job fails within seconds, naming the rows the pipe
// holds as unconfirmed (a reader may still read them), where it was once answered as printed with no line.
TEST_F(RitmoDaImpressora, APipeNobodyReadsFailsTheJob)
{
    const QString caminho = m_dir.filePath(QStringLiteral("etiquetas.fifo"));
    const QByteArray nome = QFile::encodeName(caminho);
    ASSERT_EQ(::mkfifo(nome.constData(), 0600), 0);
    const int leitor = ::open(nome.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(leitor, 0);
    StartPrintingTo(QString(), caminho);
    if (HasFatalFailure()) {
        ::close(leitor);
        return;
    }
    const std::unique_ptr<QNetworkReply> trabalho = Enviar(ComandoEtiquetasOS(60));
    const QString linha = LinhaDeErro(60000);
    ::close(leitor);
    ASSERT_FALSE(linha.isEmpty()) << "no line for the job\n" << LogLines().join('\n').toStdString();
    int incertas = -1;
    EXPECT_EQ(Contagem(linha, 20, &incertas), 0) << linha.toStdString();
    EXPECT_GT(incertas, 0) << linha.toStdString();
    EXPECT_LT(incertas, 20) << linha.toStdString();
    EXPECT_TRUE(Pump([&] { return trabalho->isFinished(); }, 30000));
}
