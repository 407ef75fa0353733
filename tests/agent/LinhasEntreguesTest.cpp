#include "agent/EtiquetasAgente.h"
#include "agent/RegistroTrabalhos.h"
#include "platform/PdvException.h"

#include <QByteArray>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

// The rows a label job counts ("; n de N linhas enviadas à impressora") are those the printer took whole, not those
// handed to this machine's queues: a printer that stops reading, or goes away, leaves in them what it never got.

namespace {

// How each PPLA row of the job ends.
const QByteArray kFimLinha = "\rE\r\x02" "f820\r\x02Q\r";

// An order of service of `etiquetas` labels, three to a row.
QString DadosOS(int etiquetas)
{
    return QStringLiteral(R"([{"Empresa_NomeFantasia":"Oficina Velnori","ColunaNaBobina":"1","QuantidadeEtiquetas":"%1",)"
                          R"("Id":"4321","Cliente_Nome":"Maria","Cliente_Telefone":"(11) 5555-0000"}])")
        .arg(etiquetas);
}

// Waits for `fd` to be readable, or for `parar` to be: false then.
bool Aguardar(int fd, int parar)
{
    pollfd p[2] = {{fd, POLLIN, 0}, {parar, POLLIN, 0}};
    for (;;) {
        const int r = ::poll(p, 2, -1);
        if (r < 0 && errno == EINTR)
            continue;
        return r > 0 && !(p[1].revents & POLLIN) && p[0].revents;
    }
}

// A reader on a thread of its own: it reads from what `abrir` gives until `basta` says it has had enough, then
// `depois` runs (on the reader's descriptor) and it reads nothing more until the test ends. What it read, for the
// test to look at once it had enough (Terminou: the job has ended by then).
class TLeitor
{
public:
    using TAbrir = std::function<int(int parar)>;
    TLeitor(TAbrir abrir, std::function<bool(const QByteArray &)> basta, std::function<void(int &fd)> depois)
    {
        if (::pipe2(m_parar, O_CLOEXEC) != 0)
            return;
        m_thread = std::thread([this, abrir = std::move(abrir), basta = std::move(basta), depois = std::move(depois)] {
            int fd = abrir(m_parar[0]);
            char buffer[256];
            while (fd >= 0 && !basta(Lidos()) && Aguardar(fd, m_parar[0])) {
                const ssize_t n = ::read(fd, buffer, sizeof buffer);
                if (n < 0 && (errno == EAGAIN || errno == EINTR))
                    continue;
                if (n <= 0)
                    break;
                const std::lock_guard<std::mutex> trava(m_trava);
                m_lidos.append(buffer, int(n));
            }
            m_terminou = true;
            if (fd >= 0)
                depois(fd);
            // Held (no byte read) for as long as the test lasts.
            pollfd p{m_parar[0], POLLIN, 0};
            while (::poll(&p, 1, -1) < 0 && errno == EINTR) {
            }
            if (fd >= 0)
                ::close(fd);
        });
    }
    ~TLeitor()
    {
        if (m_thread.joinable()) {
            const char c = 0;
            while (::write(m_parar[1], &c, 1) < 0 && errno == EINTR) {
            }
            m_thread.join();
        }
        for (int fd : m_parar)
            if (fd >= 0)
                ::close(fd);
    }
    QByteArray Lidos() const
    {
        const std::lock_guard<std::mutex> trava(m_trava);
        return m_lidos;
    }
    bool Terminou() const { return m_terminou; }

private:
    int m_parar[2] = {-1, -1};
    mutable std::mutex m_trava;
    QByteArray m_lidos;
    std::atomic<bool> m_terminou{false};
    std::thread m_thread;
};

// A listening socket on 127.0.0.1 whose connections get a receive buffer as small as the system makes it, so that
// what the printer does not read stays mostly on the agent's side.
int Ouvir(quint16 &porta)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int pequeno = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &pequeno, sizeof pequeno);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t n = sizeof a;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr *>(&a), n) != 0 || ::listen(fd, 1) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr *>(&a), &n) != 0) {
        if (fd >= 0)
            ::close(fd);
        return -1;
    }
    porta = ntohs(a.sin_port);
    return fd;
}

struct TResultado
{
    int Enviadas = 0;
    int Total = 0;
    // Rows of which bytes may still reach the printer (" e <k> sem confirmação").
    int Incertas = 0;
    QString Erro;
    bool Interrompido = false;
};

TResultado Imprimir(const QString &porta, int etiquetas, std::function<bool()> encerrando = {})
{
    EtiquetasAgente::TParametros p;
    p.Porta = porta;
    p.PausaLinhaArgoxMs = 0;
    p.Encerrando = std::move(encerrando);
    p.Registro = std::make_shared<TRegistroTrabalhos>(nullptr);
    p.Trabalho = p.Registro->AbrirTrabalho(QStringLiteral("Trabalho"), false);
    TResultado r;
    try {
        EtiquetasAgente::OSEtiquetaArgox(p, DadosOS(etiquetas));
    } catch (const EtiquetasAgente::EEtiquetasInterrompidas &e) {
        r.Erro = e.Message();
        r.Interrompido = true;
    } catch (const Exception &e) {
        r.Erro = e.Message();
    }
    // The rows as the job's record counts them: "; <n> de <N> linhas enviadas à impressora" (" e <k> sem
    // confirmação").
    static const QRegularExpression kContagem(
        QStringLiteral("^; (\\d+) de (\\d+) linhas enviadas à impressora(?: e (\\d+) sem confirmação)?$"));
    const QRegularExpressionMatch contagem = kContagem.match(p.Registro->Progresso(p.Trabalho));
    r.Enviadas = contagem.hasMatch() ? contagem.captured(1).toInt() : -1;
    r.Total = contagem.hasMatch() ? contagem.captured(2).toInt() : -1;
    r.Incertas = contagem.captured(3).toInt();
    return r;
}

int LinhasInteiras(const QByteArray &lidos) { return int(lidos.count(kFimLinha)); }

} // namespace

// A TCP printer that reads three rows, takes nothing more for two seconds while the agent holds what it handed over
// (in this machine's queue and the printer's buffer), and resets the connection: the rows counted are those it read,
// never those it had acknowledged unread, or that were still queued here, when it went.
TEST(LinhasEntregues, ATcpPrinterThatResetsAfterThreeRowsIsCountedTheRowsItRead)
{
    quint16 porta = 0;
    const int ouvinte = Ouvir(porta);
    ASSERT_GE(ouvinte, 0);
    std::atomic<bool> reiniciada{false};
    TLeitor impressora(
        [ouvinte](int parar) { return Aguardar(ouvinte, parar) ? ::accept4(ouvinte, nullptr, nullptr, SOCK_CLOEXEC) : -1; },
        [](const QByteArray &lidos) { return LinhasInteiras(lidos) >= 3; },
        [&](int &fd) {
            std::this_thread::sleep_for(std::chrono::seconds(2));
            const linger reiniciar{1, 0};
            ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &reiniciar, sizeof reiniciar);
            // Told before the reset: the job fails the moment it meets it, and the test looks at once.
            reiniciada = true;
            ::close(fd);
            fd = -1;
        });
    const TResultado r = Imprimir(QStringLiteral("TCP:127.0.0.1:%1").arg(porta), 1000);
    ::close(ouvinte);
    ASSERT_TRUE(reiniciada) << "the printer did not reset: " << r.Erro.toStdString();
    EXPECT_FALSE(r.Erro.isEmpty()) << "the job did not fail";
    EXPECT_FALSE(r.Interrompido);
    EXPECT_GT(r.Total, 300);
    EXPECT_EQ(r.Enviadas, LinhasInteiras(impressora.Lidos())) << r.Erro.toStdString();
    EXPECT_EQ(r.Incertas, 0) << r.Erro.toStdString();
}

// A TCP printer that takes the connection and never reads (out of paper), and the stop after 200 rows handed over:
// none of them reached it, and the line says so. The job does not get that far: the port holds a few rows beyond what
// the printer took, and one that takes nothing fails the job within seconds, its rows in the printer's buffer (a
// program of this machine, which may still read them) named as unconfirmed.
TEST(LinhasEntregues, ATcpPrinterThatNeverReadsHasNoRows)
{
    quint16 porta = 0;
    const int ouvinte = Ouvir(porta);
    ASSERT_GE(ouvinte, 0);
    TLeitor impressora(
        [ouvinte](int parar) { return Aguardar(ouvinte, parar) ? ::accept4(ouvinte, nullptr, nullptr, SOCK_CLOEXEC) : -1; },
        [](const QByteArray &) { return true; }, [](int &) {});
    int linhas = 0;
    const TResultado r = Imprimir(QStringLiteral("TCP:127.0.0.1:%1").arg(porta), 1000, [&linhas] { return ++linhas > 200; });
    ::close(ouvinte);
    EXPECT_TRUE(impressora.Lidos().isEmpty());
    EXPECT_EQ(r.Enviadas, 0) << r.Erro.toStdString();
    EXPECT_GT(r.Total, 300);
    EXPECT_FALSE(r.Interrompido) << r.Erro.toStdString();
    EXPECT_LT(linhas, 20) << "the whole job went to this machine's queue";
    EXPECT_LT(r.Incertas, 20) << r.Erro.toStdString();
}

// A named pipe whose reader takes 1000 bytes and goes away: the rows counted are those within what it read; those
// left in the pipe went nowhere.
TEST(LinhasEntregues, APipeWhoseReaderTakesAThousandBytesAndGoesCountsTheRowsItRead)
{
    QTemporaryDir pasta;
    ASSERT_TRUE(pasta.isValid());
    const QString caminho = pasta.filePath(QStringLiteral("etiquetas.fifo"));
    const QByteArray nome = QFile::encodeName(caminho);
    ASSERT_EQ(::mkfifo(nome.constData(), 0600), 0);
    // Open before the job: the agent fails at once on a pipe nobody reads.
    const int leitor = ::open(nome.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(leitor, 0);
    TLeitor impressora([leitor](int) { return leitor; },
                       [](const QByteArray &lidos) { return lidos.size() >= 1000; },
                       [](int &fd) {
                           ::close(fd);
                           fd = -1;
                       });
    const TResultado r = Imprimir(caminho, 1000);
    ASSERT_TRUE(impressora.Terminou());
    const QByteArray lidos = impressora.Lidos();
    EXPECT_FALSE(r.Erro.isEmpty()) << "the job did not fail";
    EXPECT_FALSE(r.Interrompido);
    EXPECT_GT(r.Total, 300);
    EXPECT_EQ(r.Enviadas, LinhasInteiras(lidos)) << r.Erro.toStdString();
}
