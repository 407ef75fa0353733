// A label job the stop cuts wherever it finds it: on every kind of port (a file, a pipe, a printer's device file, a
// TCP printer, a CUPS queue) and at every wait of a job (the port's connect, a row's write, the pause between rows,
// the print service's answer to the job's submission). The job's command is refused as the stop refuses every
// request, and the job is named once among what to send again, with the rows it sent of all when they are known.
#include "AgentFixture.h"
#include "platform/HttpCommandServer.h"
#include "support/KernelIdFalso.h"
#include "support/OuvinteTcp.h"
#include "support/RelayCups.h"
#include "support/TesteNoFilho.h"

#include <QFileInfo>
#include <QPrinterInfo>
#include <QThread>

#include <cups/cups.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The marks that close each PPLA row of labels.
const QByteArray kFimLinha = "\rE\r\x02" "f820\r\x02Q\r";

enum class TPorta : uint8_t { Arquivo, Pipe, Dispositivo, Tcp, Fila };

// Where the stop finds the job.
enum class TParada : uint8_t {
    Conectando,     // the port's connect, or the CUPS queue's lookup
    Escrevendo,     // a row's write, held by a printer that takes nothing
    LeitorSai,      // the same, and then the pipe's reader goes away (a printer unplugged): the write fails
    EntreLinhas,    // the pause before the second row
    Enviando,       // the row's job being created in CUPS
    AguardandoCups, // the row's document sent, CUPS's answer held
};

struct TCorteNaPorta
{
    const char *Caso;
    TPorta Porta;
    TParada Parada;
    // The rows sent of all, as the job's line tells them; -1: not known yet (the job was not laid out).
    int Enviadas;
    int Total;
};

void PrintTo(const TCorteNaPorta &c, std::ostream *os) { *os << c.Caso; }

// A service-order job of six labels: two rows.
const TCorteNaPorta kCasos[] = {
    {"Arquivo_EntreLinhas", TPorta::Arquivo, TParada::EntreLinhas, 1, 2},
    {"Pipe_Escrevendo", TPorta::Pipe, TParada::Escrevendo, 1, 2},
    {"Pipe_EntreLinhas", TPorta::Pipe, TParada::EntreLinhas, 1, 2},
    {"Pipe_LeitorSai", TPorta::Pipe, TParada::LeitorSai, 0, 2},
    {"Dispositivo_Escrevendo", TPorta::Dispositivo, TParada::Escrevendo, 1, 2},
    {"Tcp_Conectando", TPorta::Tcp, TParada::Conectando, -1, 0},
    {"Tcp_EntreLinhas", TPorta::Tcp, TParada::EntreLinhas, 1, 2},
    {"Fila_Conectando", TPorta::Fila, TParada::Conectando, -1, 0},
    {"Fila_Enviando", TPorta::Fila, TParada::Enviando, 0, 2},
    {"Fila_AguardandoCups", TPorta::Fila, TParada::AguardandoCups, 0, 2},
    {"Fila_EntreLinhas", TPorta::Fila, TParada::EntreLinhas, 1, 2},
};

// Whole rows only: their number (-1 when the bytes end inside a row).
int LinhasInteiras(const QByteArray &recebido)
{
    if (recebido.isEmpty())
        return 0;
    return recebido.endsWith(kFimLinha) ? int(recebido.count(kFimLinha)) : -1;
}

// The job is waiting inside a local event loop of its own (a pause, a write or a connect that lets the agent
// answer), not in the application's.
bool NumaEspera() { return QThread::currentThread()->loopLevel() >= 2; }

// A named pipe as a printer that takes nothing until told: its buffer is full before the job, so the job's first
// row waits for room. Drained to the end once Ler() is called, until the job closes the port.
class PipeCheio
{
public:
    explicit PipeCheio(const QString &caminho)
    {
        const QByteArray c = QFile::encodeName(caminho);
        if (::mkfifo(c.constData(), 0600) != 0)
            return;
        m_leitor = ::open(c.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        const int escritor = ::open(c.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (m_leitor < 0 || escritor < 0)
            return;
        ::fcntl(m_leitor, F_SETPIPE_SZ, 4096);
        const QByteArray enchimento(4096, 'J');
        ssize_t n;
        while ((n = ::write(escritor, enchimento.constData(), size_t(enchimento.size()))) > 0)
            m_enchimento += int(n);
        ::close(escritor);
    }
    ~PipeCheio()
    {
        m_fim = true;
        if (m_leitura.joinable())
            m_leitura.join();
        if (m_leitor >= 0)
            ::close(m_leitor);
    }
    PipeCheio(const PipeCheio &) = delete;
    PipeCheio &operator=(const PipeCheio &) = delete;

    bool Pronto() const { return m_leitor >= 0 && m_enchimento > 0; }
    // The reader goes away unread: a write waiting for room fails ("Pipe quebrado").
    void Fechar()
    {
        if (m_leitura.joinable() || m_leitor < 0)
            return;
        ::close(m_leitor);
        m_leitor = -1;
    }
    void Ler()
    {
        if (m_leitura.joinable())
            return;
        ::fcntl(m_leitor, F_SETFL, ::fcntl(m_leitor, F_GETFL) & ~O_NONBLOCK);
        // With no writer (before the job opens its port, after it closes it) a read finds the end at once.
        m_leitura = std::thread([this] {
            char buffer[8192];
            for (;;) {
                const ssize_t n = ::read(m_leitor, buffer, sizeof buffer);
                if (n > 0) {
                    const std::lock_guard<std::mutex> trava(m_trava);
                    m_recebido.append(buffer, int(n));
                } else if (n == 0 && !m_fim) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                } else if (n == 0 || errno != EINTR) {
                    break;
                }
            }
        });
    }
    // Bytes of the job came, beyond the buffer's filling: its first row went whole (a row fits the buffer, and a
    // write that fits goes in at once or not at all).
    bool RecebeuDoTrabalho()
    {
        const std::lock_guard<std::mutex> trava(m_trava);
        return m_recebido.size() > m_enchimento;
    }
    // What the job wrote, once it closed the port.
    QByteArray Recebido()
    {
        Ler();
        m_fim = true;
        m_leitura.join();
        return m_recebido.mid(m_enchimento);
    }

private:
    int m_leitor = -1;
    int m_enchimento = 0;
    QByteArray m_recebido;
    std::mutex m_trava;
    std::atomic<bool> m_fim{false};
    std::thread m_leitura;
};

class EncerramentoNaPorta : public AgentFixture, public ::testing::WithParamInterface<TCorteNaPorta>
{
};

} // namespace

// The stop begins (as a SIGTERM begins it) where the case says, while the window runs a six-label command: the
// command is answered 503, the job's line names it with the rows it sent, nothing is logged as an error (but the
// failure of a port that fails while the stop holds it), and the printer has those rows whole. A quit cannot be undone in a process: each case runs in a child.
TEST_P(EncerramentoNaPorta, ACutJobIsRefusedAndNamedOnceWithItsRows)
{
    const TCorteNaPorta &caso = GetParam();
    const bool filho = qEnvironmentVariableIsSet("VELNORI_TESTE_CORTE_NA_PORTA");
    if (!filho) {
        if (caso.Porta == TPorta::Fila && QPrinterInfo::printerInfo("VelnoriPDF").isNull())
            GTEST_SKIP() << "no CUPS scheduler with the test queues (scripts/test-services.sh)";
        if (caso.Porta == TPorta::Tcp && caso.Parada == TParada::Conectando && !OuvinteLotado().Trava())
            GTEST_SKIP() << "a connect to a full listener does not hang here (net.ipv4.tcp_abort_on_overflow?)";
    }
    if (RodouNoFilho("VELNORI_TESTE_CORTE_NA_PORTA"))
        return;

    TWqPrincipal w(Opcoes());
    QuietTimers(w);
    // Long enough for the stop to find the pause however busy the machine.
    w.PausaLinhaArgoxMs = caso.Parada == TParada::EntreLinhas ? 1000 : 0;

    // The printer of the case: its port, when the stop begins, and the rows it got.
    std::function<bool()> parar;
    std::function<void()> aoParar = [] {};
    std::function<QByteArray()> recebido;
    std::unique_ptr<PipeCheio> pipe;
    std::unique_ptr<KernelIdFalso> kernel;
    std::unique_ptr<OuvinteTcp> impressora;
    std::unique_ptr<OuvinteLotado> desligada;
    std::unique_ptr<RelayCups> relay;
    std::unique_ptr<FilaCupsRaw> fila;
    auto documentosPassados = std::make_shared<std::atomic<int>>(0);
    const QString arquivo = m_dir.filePath(QStringLiteral("etiquetas.prn"));
    switch (caso.Porta) {
    case TPorta::Arquivo:
        w.Configuracoes.CaminhoLPT = arquivo;
        recebido = [&] {
            QFile f(arquivo);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        };
        parar = [&] { return NumaEspera() && QFileInfo(arquivo).size() > 0; };
        break;
    case TPorta::Pipe:
    case TPorta::Dispositivo: {
        QString caminho = m_dir.filePath(QStringLiteral("etiquetas.fifo"));
        if (caso.Porta == TPorta::Dispositivo) {
            kernel = std::make_unique<KernelIdFalso>();
            const QString dispositivo = QStringLiteral("/dev/usb/lp7");
            kernel->Dispositivo(dispositivo);
            caminho = TPdvDevice::RaizKernel + dispositivo;
            ASSERT_TRUE(QFile::remove(caminho));
            w.Configuracoes.CaminhoLPT = dispositivo;
        } else {
            w.Configuracoes.CaminhoLPT = caminho;
        }
        pipe = std::make_unique<PipeCheio>(caminho);
        ASSERT_TRUE(pipe->Pronto());
        recebido = [&] { return pipe->Recebido(); };
        if (caso.Parada == TParada::Escrevendo) {
            // The only wait before the first row is its write into the full pipe; it is let go once the stop began.
            parar = NumaEspera;
            aoParar = [&] { pipe->Ler(); };
        } else if (caso.Parada == TParada::LeitorSai) {
            parar = NumaEspera;
            aoParar = [&] { pipe->Fechar(); };
            recebido = [] { return QByteArray(); };
        } else {
            pipe->Ler();
            parar = [&] { return NumaEspera() && pipe->RecebeuDoTrabalho(); };
        }
        break;
    }
    case TPorta::Tcp:
        if (caso.Parada == TParada::Conectando) {
            desligada = std::make_unique<OuvinteLotado>();
            ASSERT_TRUE(desligada->Trava());
            w.Configuracoes.CaminhoLPT = QStringLiteral("TCP:127.0.0.1:%1").arg(desligada->Porta());
            parar = NumaEspera;
            recebido = [] { return QByteArray(); };
        } else {
            impressora = std::make_unique<OuvinteTcp>();
            w.Configuracoes.CaminhoLPT = QStringLiteral("TCP:127.0.0.1:%1").arg(impressora->Porta());
            auto chegou = std::make_shared<QByteArray>();
            impressora->aoReceber = [chegou](const QByteArray &pedaco) { *chegou += pedaco; };
            parar = [chegou] { return NumaEspera() && chegou->contains(kFimLinha); };
            recebido = [&] {
                impressora->Esperar(1, 10000);
                return impressora->recebidos.value(0);
            };
        }
        break;
    case TPorta::Fila: {
        impressora = std::make_unique<OuvinteTcp>();
        fila = std::make_unique<FilaCupsRaw>(QStringLiteral("VelnoriEtqCorte"), impressora->Porta());
        ASSERT_FALSE(fila->Nome().isEmpty()) << "no raw queue could be added";
        RelayCups::TRegra regra;
        switch (caso.Parada) {
        case TParada::Conectando: regra = RelayCups::TudoMenosDestinoPadrao; break;
        case TParada::Enviando:
            regra = [](const RelayCups::TPedido &p) { return p.Operacao == IPP_OP_CREATE_JOB; };
            break;
        case TParada::AguardandoCups:
            regra = [](const RelayCups::TPedido &p) { return p.Operacao == IPP_OP_SEND_DOCUMENT; };
            break;
        default:
            regra = [documentosPassados](const RelayCups::TPedido &p) {
                if (p.Operacao == IPP_OP_SEND_DOCUMENT)
                    ++*documentosPassados;
                return false;
            };
            break;
        }
        relay = std::make_unique<RelayCups>(regra);
        ASSERT_NE(relay->Port(), 0) << relay->Erro().toStdString();
        cupsSetServer(relay->Endereco().toUtf8().constData());
        w.Configuracoes.CaminhoLPT = QStringLiteral("RAW:") + fila->Nome();
        if (caso.Parada == TParada::EntreLinhas) {
            parar = [&, documentosPassados] { return NumaEspera() && *documentosPassados >= 1; };
            recebido = [&] {
                impressora->Esperar(1, 60000);
                return impressora->recebidos.value(0);
            };
        } else if (caso.Parada == TParada::AguardandoCups) {
            // Once the document came whole: libcups sends it a second after the "100 Continue" it waits for, when
            // the relay held the request before that answer passed.
            parar = [&] { return relay->SeguradosInteiros() > 0; };
            recebido = [] { return QByteArray(); };
        } else {
            parar = [&] { return relay->Segurados() > 0; };
            recebido = [] { return QByteArray(); };
        }
        break;
    }
    }

    QTimer vigia;
    bool parou = false;
    QObject::connect(&vigia, &QTimer::timeout, [&] {
        if (!parou && parar()) {
            parou = true;
            QCoreApplication::quit();
            aoParar();
        }
    });
    vigia.start(10);
    THttpResponseInfo resposta;
    QTimer::singleShot(0, &w, [&] {
        THttpRequestInfo pedido;
        pedido.Command = QStringLiteral("POST");
        pedido.Params = {{QStringLiteral("TipoImpressao"), QStringLiteral("OSEtiquetaArgox")},
                         {QStringLiteral("DadosPrincipais"),
                          QStringLiteral(R"([{"Empresa_NomeFantasia":"Oficina Velnori","ColunaNaBobina":"1",)"
                                         R"("QuantidadeEtiquetas":"6","Id":"4321","Cliente_Nome":"Maria",)"
                                         R"("Cliente_Telefone":"(11) 5555-0000"}])")}};
        w.svsCommandGet(pedido, resposta);
        // A job that ended without the stop.
        QCoreApplication::quit();
    });
    QCoreApplication::exec();
    vigia.stop();
    if (relay)
        cupsSetServer(nullptr);

    ASSERT_TRUE(parou) << "the job ended before the stop began";
    EXPECT_EQ(resposta.Status, 503) << "the cut job taken for printed";
    QString linha = QStringLiteral("Comando OSEtiquetaArgox não executado: o agente está sendo fechado");
    if (caso.Enviadas >= 0)
        linha += QStringLiteral("; %1 de %2 linhas enviadas à impressora").arg(caso.Enviadas).arg(caso.Total);
    // A row's document the print service took whole, unanswered, may have printed.
    if (caso.Parada == TParada::AguardandoCups)
        linha = QStringLiteral("Comando OSEtiquetaArgox não confirmado: o agente está sendo fechado; o serviço de "
                               "impressão (CUPS) recebeu o documento inteiro, mas não confirmou a impressão: ele pode "
                               "ter sido impresso; %1 de %2 linhas enviadas à impressora e 1 sem confirmação")
                    .arg(caso.Enviadas)
                    .arg(caso.Total);
    const QStringList log = LogLines();
    EXPECT_EQ(ParaReenviar(log), QStringList{linha}) << log.join('\n').toStdString();
    // A port that failed once the stop had begun tells its reason; the stop cut the job all the same.
    if (caso.Parada == TParada::LeitorSai)
        EXPECT_EQ(log.filter(QStringLiteral("Erro")).size(), 1) << log.join('\n').toStdString();
    else
        EXPECT_TRUE(log.filter(QStringLiteral("Erro")).isEmpty()) << "given up for the stop, not failed";
    EXPECT_EQ(LinhasInteiras(recebido()), std::max(caso.Enviadas, 0));
}

INSTANTIATE_TEST_SUITE_P(Ports, EncerramentoNaPorta, ::testing::ValuesIn(kCasos),
                         [](const ::testing::TestParamInfo<TCorteNaPorta> &info) { return std::string(info.param.Caso); });
