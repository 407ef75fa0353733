// Stopping the agent in the middle of a label job, by a stop signal to the real binary and by closing its window:
// the job ends at the end of the row being sent, nothing asked meanwhile waits for an answer, and every command
// kept behind the job is named in the daily log as not carried out, as the stop begins. A stop that a label port
// holds and a second signal ends still names the job and answers its request.
#include "AgentProcessFixture.h"
#include "AmostrasRelatorios.h"
#include "platform/HttpCommandServer.h"
#include "platform/SinalEncerramento.h"
#include "platform/RDprintPreview.h"
#include "support/LocalHttpServer.h"
#include "support/OuvinteTcp.h"
#include "support/PedidoDireto.h"
#include "support/ProcessoEscrevendo.h"
#include "support/RelayCups.h"
#include "support/TerminalCru.h"
#include "support/TesteNoFilho.h"

#include <QApplication>
#include <QDirIterator>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPrinterInfo>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QThread>
#include <QUrl>

#include <cups/cups.h>

#include <atomic>
#include <functional>
#include <cerrno>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <netinet/in.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The marks that open and close each PPLA row of labels.
const QByteArray kInicioLinha = "\x02L\r";
const QByteArray kFimLinha = "\rE\r\x02" "f820\r\x02Q\r";


QByteArray PedidoPost(const QByteArray &corpo)
{
    return "POST / HTTP/1.1\r\nHost: x\r\nContent-Type: application/x-www-form-urlencoded\r\nConnection: close\r\n"
           "Content-Length: " + QByteArray::number(corpo.size()) + "\r\n\r\n" + corpo;
}

// Three commands of three kinds, kept behind the label job, and how the log names each.
struct TGuardado
{
    QByteArray Corpo;
    QString Nome;
};

std::vector<TGuardado> Guardados()
{
    const QString nota = QStringLiteral("http://127.0.0.1:1/nfce/35200000000000000000650010000000011000000010.xml");
    return {
        {"TipoImpressao=Recibo40&DadosPrincipais=" + QUrl::toPercentEncoding(QStringLiteral("[{\"Valor\":\"10,00\"}]")),
         QStringLiteral("Comando Recibo40")},
        {"XML=" + QUrl::toPercentEncoding(nota) + "&SistemaVersao=Loja&QtdImpressao=1", QStringLiteral("Comando XML ") + nota},
        {"TipoImpressao=EtiquetaArgoxEan13&Link=" + QUrl::toPercentEncoding(QStringLiteral("http://127.0.0.1:1/etq")),
         QStringLiteral("Comando EtiquetaArgoxEan13")},
    };
}

// What reached the label port: whole rows only, all alike when every label is; their number (-1 when a row is cut).
int LinhasInteiras(const QByteArray &enviado)
{
    if (enviado.isEmpty())
        return 0;
    const int linhas = int(enviado.count(kFimLinha));
    if (!enviado.endsWith(kFimLinha) || enviado.count(kInicioLinha) != linhas)
        return -1;
    const QByteArray primeira = enviado.left(enviado.indexOf(kFimLinha) + kFimLinha.size());
    return primeira.repeated(linhas) == enviado ? linhas : -1;
}

// A command as the window's intake gets it.
THttpRequestInfo ComandoPost(const QList<QPair<QString, QString>> &Parametros)
{
    THttpRequestInfo r;
    r.Command = QStringLiteral("POST");
    r.Params = Parametros;
    return r;
}

// The line of a job the stop cut short, and of a label job the rows it sent of all.
QString LinhaCortado(const QString &nome, int enviadas = -1, int total = 0)
{
    QString linha = nome + QStringLiteral(" não executado: o agente está sendo fechado");
    if (enviadas >= 0)
        linha += QStringLiteral("; %1 de %2 linhas enviadas à impressora").arg(enviadas).arg(total);
    return linha;
}

// A label printer on a line that takes nothing (a terminal of no named kind: a serial adapter's link, here a
// pseudo-terminal whose other end reads nothing until told, holding but a few rows): full after some rows, it holds
// the row being written for good. (A named pipe or a network printer that takes nothing fails its job within seconds instead.) Cheio:
// filled before the agent writes a byte, so that its first row is held.
class TLinhaParada
{
public:
    explicit TLinhaParada(bool Cheio = false) { m_terminal.Encher(Cheio ? 0 : 3000); }

    bool Pronto() const { return !m_terminal.Caminho().isEmpty(); }
    // The port's text.
    const QString &Caminho() const { return m_terminal.Caminho(); }
    // Runs the events until a thread of process `pid` has been inside a write to the line for `calmoMs`: the writer
    // is held.
    bool EsperarCheio(qint64 pid, int calmoMs, int maxMs) const
    {
        QElapsedTimer escrevendo;
        return Pump([&] {
            if (!EscrevendoEm(pid, Caminho()))
                escrevendo.invalidate();
            else if (!escrevendo.isValid())
                escrevendo.start();
            return escrevendo.isValid() && escrevendo.elapsed() >= calmoMs;
        }, maxMs);
    }
    // What the line holds (the printer reads it, until nothing more comes for a moment).
    QByteArray Ler() const
    {
        QByteArray lido;
        char buffer[4096];
        pollfd p{m_terminal.Mestre(), POLLIN, 0};
        while (::poll(&p, 1, 100) > 0 && (p.revents & POLLIN)) {
            const ssize_t n = ::read(m_terminal.Mestre(), buffer, sizeof buffer);
            if (n <= 0)
                break;
            lido.append(buffer, n);
        }
        return lido;
    }

private:
    TTerminalCru m_terminal;
};

class Encerramento : public AgentProcessFixture
{
protected:
    // The agent started with its label port a line full before its first byte (Parado), and a one-row label job begun
    // on it: held at its row. The job's request; null, the failure told, when it did not begin.
    std::unique_ptr<QNetworkReply> EtiquetaParada()
    {
        Parado = std::make_unique<TLinhaParada>(true);
        if (!Parado->Pronto()) {
            ADD_FAILURE() << "no pseudo-terminal could be made";
            return nullptr;
        }
        StartPrintingTo(QString(), Parado->Caminho());
        if (HasFatalFailure())
            return nullptr;
        std::unique_ptr<QNetworkReply> trabalho = Enviar(ComandoEtiquetasOS(3));
        if (VerNoLog(QStringLiteral("TipoImpressao: OSEtiquetaArgox"), 30000) <= 0) {
            ADD_FAILURE() << "the label job did not begin";
            return nullptr;
        }
        return trabalho;
    }

    std::unique_ptr<TLinhaParada> Parado;
};

} // namespace

// SIGTERM (systemctl stop, pkill) 3 s into a 999-label job (333 rows, half a second apart: minutes of rows left)
// with three commands kept behind it: the agent ends within seconds, not after the last row; the rows at the port are
// whole; the job's own request is refused while rows are still to come, as the stop refuses every other, and a page
// that asks during the stop is answered or refused, not held by the job; and each kept command (as the stop begins)
// and the job (with the rows it sent) are named in the log, once.
TEST_F(Encerramento, AStopSignalDuringALabelJobEndsItAtARowAndNamesTheKeptCommands)
{
    const QString porta = m_dir.filePath(QStringLiteral("etiquetas.prn"));
    StartPrintingTo(QStringLiteral("VelnoriPDF"), porta);
    if (HasFatalFailure())
        return;
    QNetworkRequest pedido(QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(port)));
    pedido.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
    pedido.setTransferTimeout(120000);
    QElapsedTimer desdeOTrabalho;
    desdeOTrabalho.start();
    const std::unique_ptr<QNetworkReply> trabalho(
        nam.post(pedido, ComandoEtiquetasOS(999)));
    ASSERT_TRUE(Pump([&] { return QFileInfo(porta).size() > 0; }, 30000)) << "the label job did not start";
    for (const TGuardado &g : Guardados())
        EXPECT_EQ(Post(g.Corpo), 200) << g.Nome.toStdString();

    Pump([] { return false; }, int(std::max<qint64>(0, 3000 - desdeOTrabalho.elapsed())));
    QElapsedTimer parada;
    parada.start();
    qint64 respondidoEm = -1;
    QObject::connect(trabalho.get(), &QNetworkReply::finished, [&] { respondidoEm = parada.elapsed(); });
    agent.terminate();
    // Pages asking all along the stop, a few times a second, and once more after it.
    std::vector<TResposta> respostas;
    // The bounds are seconds; the job would hold each of them for minutes.
    do {
        respostas.push_back(Pedir(port, kGet, 20000));
        RodarPor(20);
    } while (agent.state() != QProcess::NotRunning && parada.elapsed() < 120000);
    respostas.push_back(Pedir(port, kGet, 20000));
    ASSERT_TRUE(Terminou(agent, 60000));
    const qint64 ms = parada.elapsed();
    EXPECT_EQ(agent.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(agent.exitCode(), 0);
    EXPECT_LT(ms, 30000) << "the job went on to its last row";
    for (const TResposta &r : respostas) {
        EXPECT_TRUE(r.Status == 200 || r.Status == 503 || r.Recusada) << "status " << r.Status << " after " << r.Ms << " ms";
        EXPECT_LT(r.Ms, 10000);
    }
    EXPECT_TRUE(Pump([&] { return trabalho->isFinished(); }, 20000));
    EXPECT_EQ(trabalho->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 503) << "the cut job taken for printed";
    EXPECT_GE(respondidoEm, 0);
    EXPECT_LT(respondidoEm, 20000);

    QFile arquivo(porta);
    ASSERT_TRUE(arquivo.open(QIODevice::ReadOnly));
    const int linhas = LinhasInteiras(arquivo.readAll());
    EXPECT_GE(linhas, 1);
    EXPECT_LT(linhas, 333);
    const QStringList log = LogLines();
    QStringList esperadas;
    for (const TGuardado &g : Guardados())
        esperadas << LinhaCortado(g.Nome);
    esperadas << LinhaCortado(QStringLiteral("Comando OSEtiquetaArgox"), linhas, 333);
    EXPECT_EQ(ParaReenviarEmOrdem(log), EmOrdem(esperadas)) << log.join('\n').toStdString();
    EXPECT_TRUE(log.filter(QStringLiteral("Etiquetas interrompidas")).isEmpty()) << "the rows said twice";
    EXPECT_TRUE(log.filter(QStringLiteral("Erro ao executar")).isEmpty()) << log.join('\n').toStdString();
}

// Every entry of the day's logs as written, its stamp kept (the further lines of an entry left out).
static QStringList EntradasComCarimbo(const QString &pasta)
{
    QStringList arquivos;
    QDirIterator it(pasta, {QStringLiteral("*.txt")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        arquivos << it.next();
    std::sort(arquivos.begin(), arquivos.end());
    QStringList entradas;
    for (const QString &arquivo : arquivos) {
        QFile f(arquivo);
        if (!f.open(QIODevice::ReadOnly))
            continue;
        for (const QString &linha : CodePage::FromCp1252(f.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)) {
            if (!linha.startsWith(QLatin1Char(' ')))
                entradas << linha;
        }
    }
    return entradas;
}

// Five receipts for five customers and a dynamic label job, kept behind a label job its port holds, then SIGTERM: each
// is named as the stop begins, and the log alone tells which is which. The stamp and place in its line lead to its own
// "Recebendo comando..." entry (the first of a second has no place), and what follows that entry, before the next
// one, holds the data it came with: the customer, the link. All of it was written before the line that names it.
TEST_F(Encerramento, TheCommandsAStopNamesCanBeToldApartFromTheLogAlone)
{
    const std::unique_ptr<QNetworkReply> trabalho = EtiquetaParada();
    if (!trabalho)
        return;
    struct TGuardadoComDados
    {
        QString Nome;
        QString Dado; // what only this command's data holds
    };
    std::vector<TGuardadoComDados> guardados;
    for (int i = 0; i < 5; ++i) {
        const QString cliente = Unico("Cliente");
        const QString dados = QStringLiteral(R"([{"Cliente_Nome":"%1","Valor":"1%2,00"}])").arg(cliente).arg(i);
        guardados.push_back({QStringLiteral("Comando Recibo40"), cliente});
        ASSERT_EQ(Post("TipoImpressao=Recibo40&DadosPrincipais=" + QUrl::toPercentEncoding(dados)), 200);
    }
    const QString link = QStringLiteral("http://127.0.0.1:1/etiquetas?loja=%1").arg(Unico("Loja"));
    guardados.push_back({QStringLiteral("Comando EtiquetaDinamica"), link});
    ASSERT_EQ(Post("TipoImpressao=EtiquetaDinamica&pcugenerico=7&Link=" + QUrl::toPercentEncoding(link)), 200);

    agent.terminate();
    const auto nomeados = [&] {
        const QStringList para = ParaReenviar(LogLines());
        return para.count(LinhaCortado(QStringLiteral("Comando Recibo40"))) == 5
            && para.count(LinhaCortado(QStringLiteral("Comando EtiquetaDinamica"))) == 1;
    };
    ASSERT_TRUE(Pump(nomeados, 30000)) << LogLines().join('\n').toStdString();
    // The held row goes, and the stop ends.
    EXPECT_TRUE(Pump([&] {
        Parado->Ler();
        return agent.state() == QProcess::NotRunning;
    }, 30000));

    const QStringList entradas = EntradasComCarimbo(LogDir());
    static const QRegularExpression recebido(QStringLiteral("^.{20}(Comando (?:Recibo40|EtiquetaDinamica)) recebido em (\\S+ \\S+)"
                                                            "(?: \\(o (\\d+)º naquele segundo\\))? não executado:"));
    for (int i = 0; i < entradas.size(); ++i) {
        const QRegularExpressionMatch m = recebido.match(entradas[i]);
        if (!m.hasMatch())
            continue;
        SCOPED_TRACE(entradas[i].toStdString());
        // Its "Recebendo comando..." entry: the n-th of its second.
        const QString entrada = m.captured(2) + QStringLiteral(" Recebendo comando...");
        const int ordem = m.captured(3).isEmpty() ? 1 : m.captured(3).toInt();
        int deste = -1;
        for (int j = 0, n = 0; j < i && deste < 0; ++j) {
            if (entradas[j] == entrada && ++n == ordem)
                deste = j;
        }
        ASSERT_GE(deste, 0) << "no such entry before the line";
        QString dados;
        for (int j = deste + 1; j < i && !entradas[j].endsWith(QStringLiteral(" Recebendo comando...")); ++j)
            dados += entradas[j] + QLatin1Char('\n');
        const auto dele = std::find_if(guardados.begin(), guardados.end(), [&](const TGuardadoComDados &g) {
            return g.Nome == m.captured(1) && dados.contains(g.Dado);
        });
        if (dele == guardados.end()) {
            ADD_FAILURE() << "its data is not after its entry:\n" << dados.toStdString();
            continue;
        }
        guardados.erase(dele);
    }
    EXPECT_TRUE(guardados.empty()) << guardados.size() << " not told apart\n" << entradas.join('\n').toStdString();
}

// Two stop signals at once (a double Ctrl+C) during a label job with three commands kept, its port a line that takes
// nothing more (so the stop is held at the row being sent): the stop's beginning and the forced end race to name what
// the agent leaves (either may come first), each thing is named once, the job with the rows the line took whole (the
// system cannot tell what a terminal's other end read), its request refused, and the process ended by the second signal. A report document under way at a forced end:
// UmRegistroPorComando.AForcedEndNamesTheReceiptUnderWayAndTheOneKept.
TEST_F(Encerramento, TwoStopSignalsAtOnceNameEachThingOnce)
{
    const TLinhaParada parado;
    ASSERT_TRUE(parado.Pronto());
    StartPrintingTo(QString(), parado.Caminho());
    if (HasFatalFailure())
        return;
    const std::unique_ptr<QNetworkReply> trabalho = Enviar(ComandoEtiquetasOS(1000));
    ASSERT_TRUE(VerNoLog(QStringLiteral("TipoImpressao: OSEtiquetaArgox"), 30000)) << "the label job did not start";
    for (const TGuardado &g : Guardados())
        ASSERT_EQ(Post(g.Corpo), 200) << g.Nome.toStdString();
    ASSERT_TRUE(parado.EsperarCheio(agent.processId(), 1500, 120000)) << "the line never filled";

    // The second once the first is taken, at once after it: two sent while neither is taken are one.
    ASSERT_TRUE(EnviarSinalTomado(pid_t(agent.processId()), SIGINT)) << "the first signal was not taken";
    ASSERT_EQ(::kill(pid_t(agent.processId()), SIGINT), 0);
    // The line holds the stop for good: only the second signal ends the process.
    ASSERT_TRUE(Terminou(agent, 30000));
    EXPECT_EQ(agent.exitStatus(), QProcess::CrashExit) << "not ended by the second signal";
    EXPECT_EQ(agent.exitCode(), SIGINT);
    EXPECT_TRUE(Pump([&] { return trabalho->isFinished(); }, 10000));
    EXPECT_EQ(trabalho->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 503);
    const QByteArray enviado = parado.Ler();
    const QStringList log = LogLines();
    const QStringList nomeados = ParaReenviar(log);
    for (const TGuardado &g : Guardados())
        EXPECT_EQ(nomeados.count(LinhaCortado(g.Nome)), 1) << g.Nome.toStdString() << "\n" << log.join('\n').toStdString();
    // The rows the line took whole, the one held in the middle not among them.
    const int linhas = int(enviado.count(kFimLinha));
    EXPECT_GE(linhas, 1);
    EXPECT_EQ(nomeados.count(LinhaCortado(QStringLiteral("Comando OSEtiquetaArgox"), linhas, 334)), 1)
        << log.join('\n').toStdString();
    EXPECT_EQ(nomeados.size(), 4) << log.join('\n').toStdString();
}

namespace {

// How a stop that a label port holds is ended: by a second stop signal, or by the service manager's kill at the
// unit's stop time (sooner here: what a kill can find named was named as the stop began).
struct TParadaSegurada
{
    const char *Caso;
    int Sinal;
    int AposMs; // after the first SIGTERM
    // The job under way is named and its request answered 503; after a kill its connection only closes.
    bool TrabalhoNomeado;
};

void PrintTo(const TParadaSegurada &c, std::ostream *os) { *os << c.Caso; }

class EncerramentoSegurado : public AgentProcessFixture, public ::testing::WithParamInterface<TParadaSegurada>
{
};


} // namespace

// A label port on a line that takes nothing more (a USB printer off line mid-row does the same): the row being sent
// never goes, and holds the stop. Two receipts are kept behind a 1000-label job (334 rows), each answered 200. Ended
// by a second SIGTERM, the agent ends at once and still names the job, with the rows the line took whole, and
// answers its request 503; killed, it can do neither, but the kept receipts were named as the stop began. Nothing is
// named twice.
TEST_P(EncerramentoSegurado, AStopHeldByALabelPortStillNamesWhatItLeaves)
{
    const TParadaSegurada &caso = GetParam();
    const TLinhaParada parado;
    ASSERT_TRUE(parado.Pronto());
    StartPrintingTo(QString(), parado.Caminho());
    if (HasFatalFailure())
        return;

    TResposta doTrabalho;
    std::thread trabalho([&] { doTrabalho = Pedir(port, PedidoPost(ComandoEtiquetasOS(1000)), 120000); });
    // A failed step ends the agent, and so the request.
    const auto juntar = qScopeGuard([&] {
        if (!trabalho.joinable())
            return;
        agent.kill();
        trabalho.join();
    });
    ASSERT_TRUE(VerNoLog(QStringLiteral("TipoImpressao: OSEtiquetaArgox"), 30000)) << "the label job did not start";
    const TGuardado recibo = Guardados().front();
    for (int i = 0; i < 2; ++i)
        ASSERT_EQ(Post(recibo.Corpo), 200) << "not kept";
    // Held: the line stops filling, where a row came every half second.
    ASSERT_TRUE(parado.EsperarCheio(agent.processId(), 3000, 120000)) << "the line never filled";

    agent.terminate();
    Pump([] { return false; }, caso.AposMs);
    ASSERT_EQ(agent.state(), QProcess::Running) << "the stop was not held";
    // A page asking while the stop is held is refused, and its line is in the log then, not after the stop: the line
    // holds the stop for good, so a refusal held by it would never come.
    const TResposta duranteAParada = Pedir(port, kGet, 20000);
    EXPECT_EQ(duranteAParada.Status, 503);
    EXPECT_LT(duranteAParada.Ms, 10000);
    EXPECT_TRUE(Pump([&] { return LogLines().contains(THttpCommandServer::ClosingMessage); }, 10000))
        << LogLines().join('\n').toStdString();
    QElapsedTimer fim;
    fim.start();
    ASSERT_EQ(::kill(pid_t(agent.processId()), caso.Sinal), 0);
    ASSERT_TRUE(Terminou(agent, 30000));
    EXPECT_LT(fim.elapsed(), 20000);
    trabalho.join();
    EXPECT_EQ(doTrabalho.Status, caso.TrabalhoNomeado ? 503 : 0) << "after " << doTrabalho.Ms << " ms";

    const QByteArray enviado = parado.Ler();
    const int linhas = int(enviado.count(kFimLinha));
    EXPECT_GE(linhas, 1);
    EXPECT_LT(linhas, 334);
    QStringList esperadas{LinhaCortado(recibo.Nome), LinhaCortado(recibo.Nome)};
    if (caso.TrabalhoNomeado)
        esperadas << LinhaCortado(QStringLiteral("Comando OSEtiquetaArgox"), linhas, 334);
    const QStringList log = LogLines();
    EXPECT_EQ(ParaReenviarEmOrdem(log), EmOrdem(esperadas)) << log.join('\n').toStdString();
    EXPECT_TRUE(log.filter(QStringLiteral("Erro")).isEmpty()) << log.join('\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Ends, EncerramentoSegurado,
                         ::testing::Values(TParadaSegurada{"SecondSigterm", SIGTERM, 3000, true},
                                           TParadaSegurada{"ServiceManagersKill", SIGKILL, 2000, false}),
                         [](const ::testing::TestParamInfo<TParadaSegurada> &info) { return std::string(info.param.Caso); });

// Closing the window on a desktop 3 s into a label job from a link (300 product labels, 100 rows): the agent ends
// at once instead of sending every row while its window is gone. Requests come from a thread of their own, as
// from a web page: those kept during the job are named, as are a filled document and a test button's job waiting
// behind it; those during the stop are answered at once; and the link is not fetched again for the job the closing
// ended.
TEST_F(Encerramento, ClosingTheWindowDuringALabelJobEndsItAtARowAndAnswersEveryRequest)
{
    if (RodouNoFilho("VELNORI_TESTE_FECHAR_JANELA"))
        return;
    QJsonArray produtos;
    for (int i = 0; i < 300; ++i)
        produtos.append(QJsonObject{{"EmpresaNome", "Loja"}, {"ProdutoCodigo", "7891234567895"},
                                    {"ProdutoDescricao", "Item"}, {"ProdutoCodigoReferencia", "1"},
                                    {"ProdutoTamanho", "P"}, {"ProdutoValor", "1,00"}});
    LocalHttpServer loja;
    loja.Route("/etiquetas", HttpReply::Text(QJsonDocument(produtos).toJson(QJsonDocument::Compact), "application/json"));

    TOpcoesAgente opcoes = Opcoes();
    opcoes.PortaComandos = port;
    TWqPrincipal w(opcoes);
    const QString porta = m_dir.filePath(QStringLiteral("etiquetas.prn"));
    w.Configuracoes.CaminhoLPT = porta;
    auto servidor = std::make_unique<THttpCommandServer>(
        [&w](const THttpRequestInfo &r, THttpResponseInfo &resposta) { w.svsCommandGet(r, resposta); },
        [&w](const QString &linha) { w.GravarLog(linha); });
    ASSERT_TRUE(w.AbrirPortaComandos(*servidor));
    w.show();

    // The page's side, on a thread of its own.
    std::atomic<bool> fechar{false};
    std::atomic<bool> fechou{false};
    std::atomic<bool> parar{false};
    TResposta doTrabalho;
    std::vector<int> guardados;
    std::vector<TResposta> duranteAParada;
    std::thread trabalho([&] {
        const QByteArray link = QUrl::toPercentEncoding(loja.Url(QStringLiteral("/etiquetas")));
        doTrabalho = Pedir(port, PedidoPost("TipoImpressao=EtiquetaArgoxEan13&Link=" + link), 60000);
    });
    std::thread pagina([&] {
        QElapsedTimer relogio;
        relogio.start();
        while (QFileInfo(porta).size() == 0 && relogio.elapsed() < 30000)
            QThread::msleep(10);
        for (const TGuardado &g : Guardados())
            guardados.push_back(Pedir(port, PedidoPost(g.Corpo), 20000).Status);
        while (relogio.elapsed() < 3000)
            QThread::msleep(10);
        fechar = true;
        while (!fechou)
            QThread::msleep(1);
        while (!parar) {
            duranteAParada.push_back(Pedir(port, kGet, 20000));
            QThread::msleep(20);
        }
    });
    QTimer vigia;
    QElapsedTimer fechada;
    QObject::connect(&vigia, &QTimer::timeout, &w, [&] {
        if (fechar && !fechada.isValid()) {
            // Waiting their turn behind the job as well: what two test buttons print (a report document, a kitchen
            // order).
            w.Button2->click();
            w.btnImprimeComandaCozinha->click();
            fechada.start();
            w.close();
            fechou = true;
        }
    });
    vigia.start(20);
    QCoreApplication::exec();
    const qint64 ms = fechada.isValid() ? fechada.elapsed() : -1;
    EXPECT_GE(ms, 0) << "the window was never closed";
    // About fifty seconds of rows were left.
    EXPECT_LT(ms, 20000) << "the job went on to its last row";
    // The server still answers (the process would be ending now); its answers come from its own thread.
    QThread::msleep(300);
    parar = true;
    pagina.join();
    trabalho.join();
    servidor.reset();
    EXPECT_EQ(Pedir(port, kGet, 1000).Recusada, true) << "a newcomer once the server is gone";

    EXPECT_EQ(guardados, std::vector<int>(3, 200));
    EXPECT_EQ(doTrabalho.Status, 503) << "the cut job taken for printed";
    ASSERT_FALSE(duranteAParada.empty());
    for (const TResposta &r : duranteAParada) {
        EXPECT_EQ(r.Status, 503) << "after " << r.Ms << " ms";
        EXPECT_LT(r.Ms, 10000);
    }
    QFile arquivo(porta);
    ASSERT_TRUE(arquivo.open(QIODevice::ReadOnly));
    const QByteArray enviado = arquivo.readAll();
    const int linhas = int(enviado.count(kFimLinha));
    EXPECT_GE(linhas, 1);
    EXPECT_LT(linhas, 100);
    EXPECT_TRUE(enviado.endsWith(kFimLinha)) << "a row cut in half";
    EXPECT_EQ(enviado.count(QByteArray("\x02L\r")), linhas);
    EXPECT_EQ(loja.RequestCount("/etiquetas"), 1) << "the link was fetched again";
    const QStringList log = LogLines();
    EXPECT_TRUE(log.filter(QStringLiteral("Erro ao consultar")).isEmpty()) << log.join('\n').toStdString();
    // What waits, as the closing begins; the job once it has ended at its row.
    QStringList esperadas;
    for (const TGuardado &g : Guardados())
        esperadas << LinhaCortado(g.Nome);
    esperadas << LinhaCortado(QStringLiteral("Trabalho do botão \"Imprimir recibo\""))
              << LinhaCortado(QStringLiteral("Trabalho do botão \"Imprime Comanda Cozinha\""))
              << LinhaCortado(QStringLiteral("Comando EtiquetaArgoxEan13"), linhas, 100);
    EXPECT_EQ(ParaReenviar(log), esperadas) << log.join('\n').toStdString();
    EXPECT_TRUE(log.filter(QStringLiteral("Imprimindo")).isEmpty()) << log.join('\n').toStdString();
    EXPECT_EQ(log.filter(THttpCommandServer::ClosingMessage).size(), int(duranteAParada.size()))
        << "each refused request has its line";
}

namespace {

// A job whose link answers only after 30 s (at Rota: a label job's data, an NFC-e's invoice, a service-order
// receipt's QR picture), and the line that names it when the stop cuts its download.
struct TLinkLento
{
    const char *Caso;
    const char *Rota;
    std::function<QByteArray(const QString &base, const QString &link)> Corpo;
    std::function<QString(const QString &link)> Linha;
    bool Tentativas; // an attempt loop, given up with its line
    // Kept behind a label job, and so answered 200 when kept: its answer stands.
    bool Guardado = false;
};

void PrintTo(const TLinkLento &c, std::ostream *os) { *os << c.Caso; }

std::vector<TLinkLento> LinksLentos()
{
    return {
        {"EtiquetaArgoxEan13", "/lento",
         [](const QString &, const QString &link) {
             return "TipoImpressao=EtiquetaArgoxEan13&Link=" + QUrl::toPercentEncoding(link);
         },
         [](const QString &) { return LinhaCortado(QStringLiteral("Comando EtiquetaArgoxEan13")); }, true},
        {"NFCe", "/lento",
         [](const QString &, const QString &link) {
             return "XML=" + QUrl::toPercentEncoding(link) + "&SistemaVersao=Loja&QtdImpressao=1";
         },
         [](const QString &link) { return LinhaCortado(QStringLiteral("Comando XML ") + link); }, true},
        {"OSComprovante", "/lento.png",
         [](const QString &base, const QString &) {
             return "TipoImpressao=OSComprovante&DadosPrincipais="
                 + QUrl::toPercentEncoding(amostras::OSComprovante(base, QStringLiteral("lento.png")))
                 + "&DadosAcessorios=" + QUrl::toPercentEncoding(amostras::OSAcessorios);
         },
         [](const QString &) { return LinhaCortado(QStringLiteral("Comando OSComprovante")); }, false},
        {"EtiquetaGuardada", "/lento",
         [](const QString &, const QString &link) {
             return "TipoImpressao=EtiquetaArgoxEan13&Link=" + QUrl::toPercentEncoding(link);
         },
         [](const QString &) { return LinhaCortado(QStringLiteral("Comando EtiquetaArgoxEan13")); }, true, true},
    };
}

class EncerramentoLinkLento : public AgentProcessFixture, public ::testing::WithParamInterface<TLinkLento>
{
};

} // namespace

// SIGTERM 2 s into a job whose download answers only after 30 s: the download is given up, so nothing printed. Its
// request is answered within a second of the signal, refused as the stop refuses every request (a 200 would tell the
// web application it printed), and the job is named among what to send again; a job kept behind another was
// answered when kept, and is named the same.
TEST_P(EncerramentoLinkLento, AStopDuringTheDownloadRefusesTheJobAndNamesIt)
{
    const TLinkLento &caso = GetParam();
    LocalHttpServer loja;
    HttpReply lenta = HttpReply::Text("[]", "application/json");
    lenta.DelayMs = 30000;
    loja.Route(caso.Rota, lenta);
    const QString link = loja.Url(QString::fromLatin1(caso.Rota));
    StartPrintingTo(QStringLiteral("VelnoriPDF"), m_dir.filePath(QStringLiteral("etiquetas.prn")));
    if (HasFatalFailure())
        return;

    std::unique_ptr<QNetworkReply> antes;
    if (caso.Guardado) {
        // Six labels, two rows half a second apart: the job comes while they print, and waits its turn.
        antes = Enviar(ComandoEtiquetasOS(6));
        ASSERT_TRUE(VerNoLog(QStringLiteral("TipoImpressao: OSEtiquetaArgox"), 30000));
    }
    const std::unique_ptr<QNetworkReply> trabalho = Enviar(caso.Corpo(loja.Url(QStringLiteral("/")), link));
    if (caso.Guardado) {
        ASSERT_TRUE(Pump([&] { return trabalho->isFinished(); }, 10000));
        ASSERT_EQ(trabalho->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200) << "not kept";
    }
    ASSERT_TRUE(Pump([&] { return loja.RequestCount(caso.Rota) > 0; }, 30000)) << "the download did not start";
    Pump([] { return false; }, 2000);
    ASSERT_TRUE(caso.Guardado || !trabalho->isFinished());
    QElapsedTimer parada;
    parada.start();
    ASSERT_EQ(agent.state(), QProcess::Running) << "ended before the stop";
    agent.terminate();
    ASSERT_TRUE(Pump([&] { return trabalho->isFinished(); }, 10000));
    const qint64 respondidoEm = parada.elapsed();
    ASSERT_TRUE(Terminou(agent, 30000));

    if (!caso.Guardado) {
        EXPECT_EQ(trabalho->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 503);
        EXPECT_LT(respondidoEm, 1000);
    }
    const QStringList log = LogLines();
    EXPECT_EQ(ParaReenviar(log), QStringList{caso.Linha(link)}) << log.join('\n').toStdString();
    EXPECT_EQ(log.filter(QStringLiteral("Tentativas encerradas: o agente está sendo fechado")).size(), caso.Tentativas ? 1 : 0);
    EXPECT_TRUE(log.filter(QStringLiteral("Erro ao executar")).isEmpty()) << log.join('\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Jobs, EncerramentoLinkLento, ::testing::ValuesIn(LinksLentos()),
                         [](const ::testing::TestParamInfo<TLinkLento> &info) { return std::string(info.param.Caso); });

namespace {

// A label job that the stop reaches before its first row (on a TCP port: while its port connects) or only once its
// last row has gone, run by a command or by a test button.
struct TFimDoTrabalho
{
    const char *Caso;
    bool PeloBotao;
    bool PararAntes;
    bool PortaTcp;
    int Status;        // the command's answer
    QString Linha;     // what the README's grep lists; empty: nothing
    int LinhasNaPorta; // rows at the label port
};

std::vector<TFimDoTrabalho> FinsDoTrabalho()
{
    const QString comando = QStringLiteral("Comando EtiquetaArgoxEan13");
    const QString botao = QStringLiteral("Trabalho do botão \"Imprimir Etiqueta Argox Ean13\"");
    return {
        {"ComandoCortado", false, true, false, 503, LinhaCortado(comando, 0, 1), 0},
        {"ComandoTerminado", false, false, false, 200, QString(), 1},
        {"BotaoCortado", true, true, false, 0, LinhaCortado(botao, 0, 2), 0},
        {"BotaoTerminado", true, false, false, 0, QString(), 2},
        {"ComandoAoConectar", false, true, true, 503, LinhaCortado(comando), 0},
        {"BotaoAoConectar", true, true, true, 0, LinhaCortado(botao), 0},
    };
}

void PrintTo(const TFimDoTrabalho &c, std::ostream *os) { *os << c.Caso; }

class EncerramentoNoFimDoTrabalho : public AgentFixture, public ::testing::WithParamInterface<TFimDoTrabalho>
{
};

// The window of the real job routines, whose label job begins the stop just before it or just after it.
class TJanelaQueParaNoTrabalho : public TWqPrincipal
{
public:
    using TWqPrincipal::TWqPrincipal;
    bool PararAntes = false;

    // The link's answer as if fetched: three product labels, one row.
    void ImprimirEtiquetaArgoxEan13(const QString &) override
    {
        QJsonArray produtos;
        for (int i = 0; i < 3; ++i)
            produtos.append(QJsonObject{{"EmpresaNome", "Loja"}, {"ProdutoCodigo", "7891234567895"},
                                        {"ProdutoDescricao", "Item"}, {"ProdutoCodigoReferencia", "1"},
                                        {"ProdutoTamanho", "P"}, {"ProdutoValor", "1,00"}});
        EtiquetaArgoxEan13(QString::fromUtf8(QJsonDocument(produtos).toJson(QJsonDocument::Compact)));
    }

    void EtiquetaArgoxEan13(const QString &Dados) override
    {
        if (PararAntes)
            QCoreApplication::quit();
        TWqPrincipal::EtiquetaArgoxEan13(Dados);
        if (!PararAntes)
            QCoreApplication::quit();
    }
};

} // namespace

// Whether the stop cut a job is told by what the job left undone, not by when the stop began: a label job that the
// stop reaches before its first row sends none, is refused (its command) and named with the rows it sent; one that
// the stop reaches once its last row has gone printed everything, is answered 200 and named nowhere (naming it would
// make the shop print it twice). A quit cannot be undone in a process: each case runs in a child.
TEST_P(EncerramentoNoFimDoTrabalho, AJobIsNamedOnlyWhenTheStopLeftPartOfItUndone)
{
    if (RodouNoFilho("VELNORI_TESTE_FIM_DO_TRABALHO"))
        return;
    const TFimDoTrabalho &caso = GetParam();
    TJanelaQueParaNoTrabalho w(Opcoes());
    QuietTimers(w);
    w.PararAntes = caso.PararAntes;
    const QString porta = m_dir.filePath(QStringLiteral("etiquetas.prn"));
    QTcpServer impressora;
    ASSERT_TRUE(impressora.listen(QHostAddress::LocalHost));
    w.Configuracoes.CaminhoLPT = caso.PortaTcp ? QStringLiteral("TCP:127.0.0.1:%1").arg(impressora.serverPort()) : porta;
    w.PausaLinhaArgoxMs = 0;
    // Run from the application's loop, as the agent runs its jobs (a quit outside it does nothing).
    THttpResponseInfo resposta;
    QTimer::singleShot(0, &w, [&] {
        if (caso.PeloBotao) {
            w.Mostrarbotes1Click();
            w.btnEtiquetaArgoxEan13->click();
            return;
        }
        w.svsCommandGet(ComandoPost({{QStringLiteral("TipoImpressao"), QStringLiteral("EtiquetaArgoxEan13")},
                                     {QStringLiteral("Link"), QStringLiteral("http://127.0.0.1:1/etq")}}),
                        resposta);
    });
    QCoreApplication::exec();
    ASSERT_TRUE(EncerramentoIniciado());
    if (!caso.PeloBotao) {
        EXPECT_EQ(resposta.Status, caso.Status);
    }
    const QStringList log = LogLines();
    EXPECT_EQ(ParaReenviar(log), caso.Linha.isEmpty() ? QStringList() : QStringList{caso.Linha})
        << log.join('\n').toStdString();
    EXPECT_TRUE(log.filter(QStringLiteral("Erro")).isEmpty()) << "given up for the stop, not failed";
    QFile arquivo(porta);
    const QByteArray enviado = arquivo.open(QIODevice::ReadOnly) ? arquivo.readAll() : QByteArray();
    EXPECT_EQ(int(enviado.count(kFimLinha)), caso.LinhasNaPorta);
}

INSTANTIATE_TEST_SUITE_P(Labels, EncerramentoNoFimDoTrabalho, ::testing::ValuesIn(FinsDoTrabalho()),
                         [](const ::testing::TestParamInfo<TFimDoTrabalho> &info) { return std::string(info.param.Caso); });

namespace {

// A print that waits for a person when the agent is stopped: in its preview (no printer in the settings) a report
// document's from its print timer and the test cheque's from the heading menu; the dynamic-label test button's in
// its choice of layout.
struct TVisualizacaoNaParada
{
    const char *Caso;
    std::function<void(TWqPrincipal &w)> Imprimir;
    QString Linha;
};

void PrintTo(const TVisualizacaoNaParada &c, std::ostream *os) { *os << c.Caso; }

std::vector<TVisualizacaoNaParada> VisualizacoesNaParada()
{
    return {
        {"Documento",
         [](TWqPrincipal &w) {
             w.ImprimirRecibo(amostras::Recibo());
             w.timVendaTimer();
         },
         QStringLiteral("Documento Recibo não impresso: o agente está sendo fechado")},
        {"ModoTexto", [](TWqPrincipal &w) { w.Imprimirteste1->trigger(); },
         LinhaCortado(QStringLiteral("Trabalho do menu \"Imprimir teste\""))},
        {"EscolhaDoBotao", [](TWqPrincipal &w) { w.btnEtiquetaDinamica->click(); },
         LinhaCortado(QStringLiteral("Trabalho do botão \"Imprimir Etiqueta Dinâmica\""))},
    };
}

class EncerramentoNaVisualizacao : public AgentFixture, public ::testing::WithParamInterface<TVisualizacaoNaParada>
{
};

} // namespace

// The stop closes the preview or the question unanswered: nothing printed, and the document or job is named among
// what to send again. A quit cannot be undone in a process: each case runs in a child.
TEST_P(EncerramentoNaVisualizacao, APreviewOrAQuestionTheStopClosedIsNamed)
{
    if (RodouNoFilho("VELNORI_TESTE_VISUALIZACAO_NA_PARADA"))
        return;
    const TVisualizacaoNaParada &caso = GetParam();
    TWqPrincipal w(Opcoes());
    QuietTimers(w);
    ASSERT_TRUE(w.Configuracoes.Impressora().isEmpty());
    const TPararNaJanela parada;
    QTimer::singleShot(0, &w, [&] { caso.Imprimir(w); });
    QCoreApplication::exec();

    EXPECT_EQ(parada.Abertas.size(), 1) << "no preview opened";
    const QStringList log = LogLines();
    EXPECT_EQ(ParaReenviar(log), QStringList{caso.Linha}) << log.join('\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(WaitingForAPerson, EncerramentoNaVisualizacao, ::testing::ValuesIn(VisualizacoesNaParada()),
                         [](const ::testing::TestParamInfo<TVisualizacaoNaParada> &info) { return std::string(info.param.Caso); });

namespace {

// A preview from which a person printed just before the agent was stopped: the test cheque's from the heading menu
// (text mode, on a raw queue to a listener here), its preview still open when the stop came; and a report document's
// from its print timer (Qt's preview, on the PDF queue), which closes itself as it prints, the stop coming before it
// has returned. Each also through a relay in front of CUPS that takes the print's whole document and never answers,
// the stop coming while the print waits for that answer.
struct TImpressoNaVisualizacao
{
    const char *Caso;
    std::function<void(TWqPrincipal &w)> Abrir;
    bool SemResposta;
    QString Linha; // what the README's grep lists; empty: nothing
};

void PrintTo(const TImpressoNaVisualizacao &c, std::ostream *os) { *os << c.Caso; }

std::vector<TImpressoNaVisualizacao> ImpressosNaVisualizacao()
{
    const auto cheque = [](TWqPrincipal &w) { w.Imprimirteste1->trigger(); };
    const auto recibo = [](TWqPrincipal &w) {
        w.ImprimirRecibo(amostras::Recibo());
        w.timVendaTimer();
    };
    const QString naoConfirmado = QStringLiteral(" não confirmado: o agente está sendo fechado; o serviço de impressão "
                                                 "(CUPS) recebeu o documento inteiro, mas não confirmou a impressão: ele "
                                                 "pode ter sido impresso");
    return {
        {"ModoTexto", cheque, false, {}},
        {"Documento", recibo, false, {}},
        {"ModoTextoSemResposta", cheque, true, QStringLiteral("Trabalho do menu \"Imprimir teste\"") + naoConfirmado},
        {"DocumentoSemResposta", recibo, true, QStringLiteral("Documento Recibo") + naoConfirmado},
    };
}

class EncerramentoAposImprimir : public AgentFixture, public ::testing::WithParamInterface<TImpressoNaVisualizacao>
{
};

} // namespace

// Whether the stop cut a preview's job is told by whether a print was sent from it, not by when the preview returned:
// printed, it is named nowhere (naming it would make the shop print it twice), where the same preview closed by the
// stop before anybody printed is named (EncerramentoNaVisualizacao). A print whose whole document the scheduler took
// without answering may have gone: it is listed with what to send again, as one that may have printed. A quit cannot
// be undone in a process: each case runs in a child.
TEST_P(EncerramentoAposImprimir, APrintFromThePreviewIsNotNamedUndone)
{
    if (QPrinterInfo::printerInfo("VelnoriPDF").isNull())
        GTEST_SKIP() << "queue VelnoriPDF not set up (scripts/test-services.sh)";
    if (RodouNoFilho("VELNORI_TESTE_IMPRESSO_NA_VISUALIZACAO"))
        return;
    const TImpressoNaVisualizacao &caso = GetParam();
    OuvinteTcp ouvinte;
    FilaCupsRaw fila(QStringLiteral("VelnoriCheque"), ouvinte.Porta());
    ASSERT_FALSE(fila.Nome().isEmpty()) << "no CUPS scheduler for the raw queue";
    // What each preview prints on: the default destination of this process.
    qputenv("PRINTER", "VelnoriPDF");
    qputenv("LPDEST", fila.Nome().toUtf8());
    // The stop as soon as the held document came whole: while the print waits for its answer.
    std::unique_ptr<RelayCups> relay;
    QTimer parada;
    if (caso.SemResposta) {
        relay = std::make_unique<RelayCups>(RelayCups::DocumentoDoTrabalho);
        ASSERT_NE(relay->Port(), 0) << relay->Erro().toStdString();
        cupsSetServer(relay->Endereco().toUtf8().constData());
        QObject::connect(&parada, &QTimer::timeout, [&] {
            if (relay->SeguradosInteiros() > 0)
                QCoreApplication::quit();
        });
        parada.start(20);
    }
    TWqPrincipal w(Opcoes());
    QuietTimers(w);
    ASSERT_TRUE(w.Configuracoes.Impressora().isEmpty());
    QString previa, erro;
    AnswerModal([&](QWidget *modal) {
        previa = QString::fromLatin1(modal->metaObject()->className());
        if (auto *texto = qobject_cast<TRDprintPreview *>(modal)) {
            try {
                texto->Imprimir();
            } catch (const std::exception &e) {
                erro = QString::fromUtf8(e.what());
            }
        } else if (auto *qt = qobject_cast<QPrintPreviewDialog *>(modal)) {
            // Qt's preview prints on its own printer: the PDF queue.
            qunsetenv("LPDEST");
            ImprimirDaVisualizacao(*qt);
        }
        QCoreApplication::quit();
    });
    QTimer::singleShot(0, &w, [&] { caso.Abrir(w); });
    QCoreApplication::exec();

    ASSERT_TRUE(EncerramentoIniciado());
    const QStringList log = LogLines();
    EXPECT_EQ(ParaReenviar(log).join('\n').toStdString(), caso.Linha.toStdString())
        << previa.toStdString() << "\n" << log.join('\n').toStdString();
    EXPECT_TRUE(log.filter(QStringLiteral("Erro")).isEmpty()) << log.join('\n').toStdString();
    if (caso.SemResposta) {
        EXPECT_EQ(relay->SeguradosInteiros(), 1);
        return;
    }
    EXPECT_TRUE(erro.isEmpty()) << erro.toStdString();
    if (previa == QLatin1String("TRDprintPreview")) {
        EXPECT_TRUE(ouvinte.Esperar(1, 30000)) << "the cheque did not reach the printer";
    }
}

INSTANTIATE_TEST_SUITE_P(PrintedByAPerson, EncerramentoAposImprimir, ::testing::ValuesIn(ImpressosNaVisualizacao()),
                         [](const ::testing::TestParamInfo<TImpressoNaVisualizacao> &info) { return std::string(info.param.Caso); });

namespace {

using EncerramentoNoPreenchimento = AgentFixture;

// The window whose receipt fill begins the stop.
class TJanelaQueParaNoPreenchimento : public TWqPrincipal
{
public:
    using TWqPrincipal::TWqPrincipal;
    void ImprimirRecibo(const QString &DadosPrincipais) override
    {
        QCoreApplication::quit();
        TWqPrincipal::ImprimirRecibo(DadosPrincipais);
    }
};

} // namespace

// A report document's command during which the stop begins: the document is filled, but its print, reserved right
// behind the command, will never run. The command is refused, as the stop refuses every request, and the document is
// named among what to send again. A quit cannot be undone in a process: run in a child.
TEST_F(EncerramentoNoPreenchimento, ADocumentFilledAsTheStopBeginsIsRefusedAndNamed)
{
    if (RodouNoFilho("VELNORI_TESTE_PREENCHIMENTO_NA_PARADA"))
        return;
    TJanelaQueParaNoPreenchimento w(Opcoes());
    QuietTimers(w);
    THttpResponseInfo resposta;
    QTimer::singleShot(0, &w, [&] {
        w.svsCommandGet(ComandoPost({{QStringLiteral("TipoImpressao"), QStringLiteral("Recibo40")},
                                     {QStringLiteral("DadosPrincipais"), amostras::Recibo()}}),
                        resposta);
    });
    QCoreApplication::exec();

    EXPECT_EQ(resposta.Status, 503);
    const QStringList log = LogLines();
    EXPECT_EQ(ParaReenviar(log),
              QStringList{QStringLiteral("Documento Recibo do comando Recibo40 não impresso: o agente está sendo fechado")})
        << log.join('\n').toStdString();
    EXPECT_TRUE(log.filter(QStringLiteral("Imprimindo")).isEmpty()) << log.join('\n').toStdString();
}

namespace {

// The day's log file, held by another agent's writer (its lock on the file taken) for as long as this lives: an entry
// of the agent waits a moment for it, then is written without it.
class TLogSegurado
{
public:
    explicit TLogSegurado(const QString &pasta)
    {
        QDirIterator it(pasta, {QStringLiteral("*.txt")}, QDir::Files, QDirIterator::Subdirectories);
        if (!it.hasNext())
            return;
        m_fd = ::open(QFile::encodeName(it.next()).constData(), O_RDONLY | O_CLOEXEC);
        if (m_fd >= 0 && ::flock(m_fd, LOCK_EX) != 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    ~TLogSegurado() { Soltar(); }
    TLogSegurado(const TLogSegurado &) = delete;
    TLogSegurado &operator=(const TLogSegurado &) = delete;
    bool Segurado() const { return m_fd >= 0; }
    void Soltar()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

private:
    int m_fd = -1;
};

// The day's log file made a named pipe that nobody reads, full, for as long as this lives: a write to the log is held
// in the system, as on a disk that stopped answering. Soltar puts the file back (a writer still held in the pipe gets
// an error).
class TLogQueNaoToma
{
public:
    explicit TLogQueNaoToma(const QString &pasta)
    {
        QDirIterator it(pasta, {QStringLiteral("*.txt")}, QDir::Files, QDirIterator::Subdirectories);
        if (!it.hasNext())
            return;
        m_arquivo = QFile::encodeName(it.next());
        m_guardado = m_arquivo + ".guardado";
        if (::rename(m_arquivo.constData(), m_guardado.constData()) != 0 || ::mkfifo(m_arquivo.constData(), 0600) != 0)
            return;
        m_leitor = ::open(m_arquivo.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        const int escritor = m_leitor >= 0 ? ::open(m_arquivo.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC) : -1;
        const QByteArray enchimento(4096, 'x');
        while (escritor >= 0 && ::write(escritor, enchimento.constData(), size_t(enchimento.size())) > 0) {
        }
        if (escritor >= 0)
            ::close(escritor);
    }
    ~TLogQueNaoToma() { Soltar(); }
    TLogQueNaoToma(const TLogQueNaoToma &) = delete;
    TLogQueNaoToma &operator=(const TLogQueNaoToma &) = delete;
    bool Parado() const { return m_leitor >= 0; }
    void Soltar()
    {
        if (m_leitor >= 0)
            ::close(m_leitor);
        m_leitor = -1;
        if (!m_guardado.isEmpty())
            ::rename(m_guardado.constData(), m_arquivo.constData());
        m_guardado.clear();
    }

private:
    QByteArray m_arquivo;
    QByteArray m_guardado;
    int m_leitor = -1;
};

} // namespace

// A forced end while the day's log takes nothing (its writer held in the system): the lines the stop's beginning took
// (the two receipts kept behind a label job held at its row) and could not write yet are written by the forced end,
// within its second, on standard error as the log does not take them; each receipt answered 200 is named once
// somewhere.
TEST_F(Encerramento, AForcedEndWritesTheLinesTheStopsBeginningCouldNotWrite)
{
    const std::unique_ptr<QNetworkReply> trabalho = EtiquetaParada();
    ASSERT_TRUE(trabalho);
    const TGuardado recibo = Guardados().front();
    for (int i = 0; i < 2; ++i)
        ASSERT_EQ(Post(recibo.Corpo), 200);
    TLogQueNaoToma log(LogDir());
    ASSERT_TRUE(log.Parado());
    ASSERT_EQ(::kill(pid_t(agent.processId()), SIGTERM), 0);
    // The second once the first was taken (its stop refuses requests): two at once may be taken as one. Each probe on
    // a connection of its own and bounded: one the window's thread took before the stop may wait for the log.
    QElapsedTimer espera;
    espera.start();
    while (Pedir(port, kGet, 2000).Status != 503 && espera.elapsed() < 30000)
        QThread::msleep(50);
    ASSERT_LT(espera.elapsed(), 30000) << "the stop did not begin";
    // Its process id is no longer its own once it has ended.
    ASSERT_EQ(agent.state(), QProcess::Running) << "the stop was not held";
    ASSERT_EQ(::kill(pid_t(agent.processId()), SIGTERM), 0);
    ASSERT_TRUE(Terminou(agent, 10000));
    log.Soltar();
    const QString tudo = QString::fromLocal8Bit(agent.readAllStandardError()) + LogLines().join(QLatin1Char('\n'));
    EXPECT_EQ(tudo.count(QStringLiteral("Comando Recibo40 recebido em")), 2) << tudo.toStdString();
}

// A forced end names a one-row label job held at its row (its line written while the log is held by another writer:
// in the log without the file's lock, or on standard error); in the moments the process has left, the port takes the
// row and the job ends. Its request is answered as its line says, not as printed.
TEST_F(Encerramento, AForcedEndAnswersAJobAsItsLineSaysWhateverTheJobDoesAfter)
{
    const std::unique_ptr<QNetworkReply> trabalho = EtiquetaParada();
    ASSERT_TRUE(trabalho);
    Pump([] { return false; }, 1500);
    ASSERT_EQ(::kill(pid_t(agent.processId()), SIGTERM), 0);
    Pump([] { return false; }, 500);
    ASSERT_EQ(agent.state(), QProcess::Running) << "the stop was not held";
    TLogSegurado log(LogDir());
    ASSERT_TRUE(log.Segurado());
    ASSERT_EQ(::kill(pid_t(agent.processId()), SIGTERM), 0);
    // The forced end has named the job once its line is out (in the log, or on standard error); then the printer
    // takes the row.
    QString erro;
    Pump([&] {
        erro += QString::fromLocal8Bit(agent.readAllStandardError());
        return erro.contains(QStringLiteral("Comando OSEtiquetaArgox")) || !ParaReenviar(LogLines()).isEmpty()
            || agent.state() != QProcess::Running;
    }, 10000);
    Parado->Ler();
    Pump([] { return false; }, 1500);
    log.Soltar();
    ASSERT_TRUE(Terminou(agent, 10000));
    ASSERT_TRUE(Pump([&] { return trabalho->isFinished(); }, 20000));
    erro += QString::fromLocal8Bit(agent.readAllStandardError());
    const bool nomeado = erro.contains(QStringLiteral("não executado: o agente está sendo fechado; 0 de 1 linhas"))
        || !ParaReenviar(LogLines()).isEmpty();
    EXPECT_TRUE(nomeado) << erro.toStdString() << LogLines().join('\n').toStdString();
    EXPECT_EQ(trabalho->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 503)
        << erro.toStdString() << LogLines().join('\n').toStdString();
}

