#include "AgentProcessFixture.h"
#include "AmostrasRelatorios.h"
#include "AmostraNFCe.h"
#include "danfce/PdvFormatadores.h"
#include "support/LocalHttpServer.h"
#include "support/OuvinteTcp.h"
#include "support/PdfText.h"
#include "support/DiscoPequeno.h"
#include "support/ScopedLocale.h"

#include <QDirIterator>
#include <QLibraryInfo>
#include <QMap>
#include <QPrinterInfo>
#include <QTranslator>
#include <QRegularExpression>
#include <QUrl>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTcpSocket>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <functional>
#include <thread>

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class AgentProcessTest : public AgentProcessFixture
{
};

} // namespace

TEST_F(AgentProcessTest, SingleInstanceListensAndLogsEachCommand)
{
    Start(agent);
    ASSERT_TRUE(Listening()) << agent.readAllStandardError().toStdString();

    // A second start ends at once, with exit code 0, touching nothing.
    Start(other);
    ASSERT_TRUE(Terminou(other, 20000));
    EXPECT_EQ(other.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(other.exitCode(), 0);
    EXPECT_EQ(agent.state(), QProcess::Running);
    EXPECT_TRUE(IntakeLines().isEmpty());

    struct Step
    {
        const char *name;
        QByteArray verb;
        QByteArray body;
        QStringList lines;
    };
    const Step steps[] = {
        {"GET", "GET", {}, {"Recebendo comando..."}},
        {"neither XML nor TipoImpressao", "POST", "Usuario=Ana",
         {"Recebendo comando...", "Recebendo comando (POST)", "TipoImpressao:"}},
        {"lower-case job", "POST", "TipoImpressao=oscomprovante&DadosPrincipais=%5B%5D&DadosAcessorios=%5B%5D",
         {"Recebendo comando...", "Recebendo comando (POST)", "TipoImpressao: oscomprovante"}},
        {"UTF-8 form value", "POST", "TipoImpressao=Or%C3%A7amento",
         {"Recebendo comando...", "Recebendo comando (POST)", "TipoImpressao: Orçamento"}},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.name);
        const qsizetype before = IntakeLines().size();
        EXPECT_EQ(Post(s.body, s.verb), 200);
        EXPECT_EQ(IntakeLines().mid(before), s.lines);
    }
    // The log file is Windows-1252: "ç" is one byte.
    QDirIterator it(LogDir(), {QStringLiteral("*.txt")}, QDir::Files, QDirIterator::Subdirectories);
    ASSERT_TRUE(it.hasNext());
    QFile f(it.next());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readAll().contains("TipoImpressao: Or\xe7" "amento\r\n"));
}

TEST_F(AgentProcessTest, AKilledAgentDoesNotBlockTheNextStart)
{
    Start(agent);
    ASSERT_TRUE(Listening());
    agent.kill(); // SIGKILL: no clean-up at all
    ASSERT_TRUE(Terminou(agent, 10000));

    Start(other);
    ASSERT_TRUE(Listening()) << other.readAllStandardError().toStdString();
    EXPECT_EQ(other.state(), QProcess::Running);
}

TEST_F(AgentProcessTest, WithoutRegionalSettingsTheLogIsNamedTheBrazilianWay)
{
    // A service or a fresh container starts with the bare C locale.
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    env.insert(QStringLiteral("LANG"), QStringLiteral("C"));
    Start(agent);
    ASSERT_TRUE(Listening()) << agent.readAllStandardError().toStdString();
    const QDate today = QDate::currentDate();
    EXPECT_EQ(Post("TipoImpressao=x"), 200);

    const char *months[] = {"jan", "fev", "mar", "abr", "mai", "jun", "jul", "ago", "set", "out", "nov", "dez"};
    const QString expected = QStringLiteral("Log/%1/%2/Log%3.txt")
                                 .arg(today.year())
                                 .arg(QString::fromLatin1(months[today.month() - 1]), today.toString(QStringLiteral("dd_MM_yyyy")));
    QDirIterator it(LogDir(), {QStringLiteral("*.txt")}, QDir::Files, QDirIterator::Subdirectories);
    ASSERT_TRUE(it.hasNext());
    EXPECT_EQ(QDir(LogDir()).relativeFilePath(it.next()), expected);
    EXPECT_TRUE(IntakeLines().contains(QStringLiteral("TipoImpressao: x")));
}

TEST_F(AgentProcessTest, ReceiptsPostedBackToBackAllPrintInTheOrderReceived)
{
    if (QPrinterInfo::printerInfo("VelnoriPDF").isNull())
        GTEST_SKIP() << "queue VelnoriPDF not set up (scripts/test-services.sh)";
    // The agent prints straight to the cups-pdf queue.
    StartPrintingTo(QStringLiteral("VelnoriPDF"));
    if (HasFatalFailure())
        return;

    constexpr int kRecibos = 16;
    const QString serie = QString::number(QDateTime::currentMSecsSinceEpoch());
    const qint64 desde = QDateTime::currentMSecsSinceEpoch();
    QStringList marcas;
    for (int i = 0; i < kRecibos; ++i) {
        marcas << QStringLiteral("Cliente %1-%2").arg(serie).arg(i, 2, 10, QLatin1Char('0'));
        const QString dados = amostras::Recibo().replace(QStringLiteral("000123 - Pedro Alves"), marcas.last());
        EXPECT_EQ(Post("TipoImpressao=Recibo40&DadosPrincipais=" + QUrl::toPercentEncoding(dados)), 200);
    }
    // Each receipt is its own cups-pdf job; the job numbers follow the order the agent printed them in.
    static const QRegularExpression job(QStringLiteral("job_(\\d+)"));
    QList<int> jobs;
    for (const QString &marca : marcas) {
        const QString pdf = pdftest::WaitForSpooledPdf("/var/spool/cups-pdf/VELNORI", desde, marca, 60000);
        ASSERT_FALSE(pdf.isEmpty()) << "no print of " << marca.toStdString();
        jobs << job.match(pdf).captured(1).toInt();
    }
    EXPECT_TRUE(std::is_sorted(jobs.begin(), jobs.end())) << "printed out of order";
    EXPECT_EQ(QSet<int>(jobs.begin(), jobs.end()).size(), kRecibos) << "a receipt printed twice or missing";
    EXPECT_EQ(LogLines().filter(QStringLiteral("Imprimindo Recibo")).size(), kRecibos);
}

TEST_F(AgentProcessTest, AnNfceLinkPostedWithItsCallingSystemPrintsTheDetailedRollReceiptPerCopy)
{
    if (QPrinterInfo::printerInfo("VelnoriPDF").isNull())
        GTEST_SKIP() << "queue VelnoriPDF not set up (scripts/test-services.sh)";
    const QString chave = amostranfce::ChaveUnica();
    LocalHttpServer loja;
    loja.Route("/nota.xml", HttpReply::Text(amostranfce::Xml(chave), "application/xml"));
    StartPrintingTo(QStringLiteral("VelnoriPDF"));
    if (HasFatalFailure())
        return;

    const QString link = loja.Url(QStringLiteral("/nota.xml"));
    EXPECT_EQ(Post("XML=" + QUrl::toPercentEncoding(link) + "&SistemaVersao=Loja+Velnori+1.0&Usuario=Ana&QtdImpressao=2"),
              200);

    // cups-pdf names each file after its job's title: the key's digits and "-nfe.xml".
    const QString spool = QStringLiteral("/var/spool/cups-pdf/VELNORI");
    const QStringList filtro{QStringLiteral("*") + chave + QStringLiteral("*.pdf")};
    EXPECT_TRUE(Pump([&] { return QDir(spool).entryList(filtro, QDir::Files).size() >= 2; }, 60000));
    Pump([] { return false; }, 500); // a third copy would show up by now
    const QStringList pdfs = QDir(spool).entryList(filtro, QDir::Files);
    ASSERT_EQ(pdfs.size(), 2) << pdfs.join(' ').toStdString();
    for (const QString &pdf : pdfs) {
        SCOPED_TRACE(pdf.toStdString());
        const QString texto = pdftest::PdfToText(spool + QLatin1Char('/') + pdf).simplified();
        QString falta;
        EXPECT_TRUE(pdftest::InOrder(texto, {amostranfce::Emitente, amostranfce::Item, QStringLiteral("VALOR TOTAL R$ 9,90"),
                                             AgruparChaveAcesso(chave), QStringLiteral("Loja Velnori 1.0")},
                                     &falta))
            << falta.toStdString() << "\n" << texto.toStdString();
    }

    const QString log = LogLines().join(QLatin1Char('\n'));
    QString falta;
    EXPECT_TRUE(pdftest::InOrder(log, {"Recebendo comando...", "Recebendo comando (POST)", "XML...",
                                       "Obtendo resposta link: " + link, "Resposta...", "<infNFe Id=\"NFe" + chave,
                                       "QtdImpressao: 2"},
                                 &falta))
        << falta.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("Erro ao consultar nfce")));
}

// Started by hand over SSH or from a service: no platform asked for and no display, whatever display the test
// runner itself has. The agent takes the offscreen platform, says so once on stderr, answers on its port and
// lets go of what would wait for a person, as without a screen.
TEST_F(AgentProcessTest, StartedWithoutADisplayOrAPlatformItRunsOffscreenAndSaysSoOnce)
{
    const QString aviso =
        QStringLiteral("Sem tela (DISPLAY e WAYLAND_DISPLAY não definidos): o agente usa a plataforma offscreen");
    const QString deixado = QStringLiteral("Recibo: nenhuma impressora definida nas configurações e o agente está sem "
                                           "tela; a visualização não foi aberta e nada foi impresso");
    const struct
    {
        const char *nome;
        QProcess *processo;
        bool vazias; // the variables set but empty, rather than not set
    } casos[] = {{"not set", &agent, false}, {"set empty", &other, true}};
    for (const auto &c : casos) {
        SCOPED_TRACE(c.nome);
        for (const QString &variavel : {QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("DISPLAY"),
                                        QStringLiteral("WAYLAND_DISPLAY")}) {
            if (c.vazias)
                env.insert(variavel, QString());
            else
                env.remove(variavel);
        }
        Start(*c.processo);
        ASSERT_TRUE(Listening()) << c.processo->readAllStandardError().toStdString();
        const qsizetype antes = LogLines().filter(deixado).size();
        EXPECT_EQ(Post("TipoImpressao=Recibo40&DadosPrincipais=" + QUrl::toPercentEncoding(amostras::Recibo())), 200);
        EXPECT_TRUE(Pump([&] { return LogLines().filter(deixado).size() > antes; }, 10000))
            << LogLines().join('\n').toStdString();
        c.processo->kill();
        ASSERT_TRUE(Terminou(*c.processo, 10000));
        const QString erros = QString::fromUtf8(c.processo->readAllStandardError());
        EXPECT_EQ(erros.count(aviso), 1) << erros.toStdString();
    }
}

// A settings file cut short after its label port (its logo line and closing tag lost): what came before the
// cut is used, so the receipt prints on its printer and the labels go to its port, and the log says what was
// read rather than that the settings were reset.
TEST_F(AgentProcessTest, ASettingsFileCutShortAfterItsLabelPortPrintsOnItsPrinter)
{
    if (QPrinterInfo::printerInfo("VelnoriPDF").isNull())
        GTEST_SKIP() << "queue VelnoriPDF not set up (scripts/test-services.sh)";
    OuvinteTcp etiquetas;
    TConfiguracoesAgente cfg;
    cfg.MargemEsquerda = QStringLiteral("4");
    cfg.ImpressoraPadrao = QStringLiteral("VelnoriPDF");
    cfg.CaminhoLPT = QStringLiteral("TCP:127.0.0.1:%1").arg(etiquetas.Porta());
    const QByteArray inteiro = CodePage::ToCp1252(cfg.Texto(QStringLiteral("cfg.dat")));
    const QString pasta = m_dir.filePath(QStringLiteral("config/Velnori/Printer/"));
    ASSERT_TRUE(QDir().mkpath(pasta));
    {
        QFile f(pasta + QStringLiteral("cfg.dat"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(inteiro.left(inteiro.indexOf("  <CaminhoLogotipo>")));
    }
    Start(agent);
    ASSERT_TRUE(Listening()) << agent.readAllStandardError().toStdString();

    const QString cliente = QStringLiteral("Cliente %1").arg(QDateTime::currentMSecsSinceEpoch());
    const QString recibo = amostras::Recibo().replace(QStringLiteral("000123 - Pedro Alves"), cliente);
    const qint64 desde = QDateTime::currentMSecsSinceEpoch();
    EXPECT_EQ(Post("TipoImpressao=Recibo40&DadosPrincipais=" + QUrl::toPercentEncoding(recibo)), 200);
    EXPECT_FALSE(pdftest::WaitForSpooledPdf("/var/spool/cups-pdf/VELNORI", desde, cliente, 60000).isEmpty())
        << "no receipt on the printer of the settings";
    const QByteArray etiqueta = R"([{"Empresa_NomeFantasia":"Loja Modelo","ColunaNaBobina":"1",)"
                                R"("QuantidadeEtiquetas":"1","Id":"4521","Cliente_Nome":"Ana Souza",)"
                                R"("Cliente_Telefone":"(69) 99999-0000"}])";
    EXPECT_EQ(Post("TipoImpressao=OSEtiquetaArgox&DadosPrincipais=" + QUrl::toPercentEncoding(etiqueta)), 200);
    EXPECT_TRUE(etiquetas.Esperar(1, 30000)) << "no label at the port of the settings";
    EXPECT_TRUE(etiquetas.recebidos.join().contains("OS Interna"));

    const QStringList linhas = LogLines().filter(QStringLiteral("cfg.dat"));
    ASSERT_EQ(linhas.size(), 1) << LogLines().join('\n').toStdString();
    EXPECT_FALSE(linhas[0].contains(QStringLiteral("redefinidas"))) << linhas[0].toStdString();
    EXPECT_TRUE(linhas[0].contains(QStringLiteral("incompleto (sem a marca final </cfg.dat>): lidos do arquivo "
                                                  "MargemEsquerda, MargemDireita, ImpressoraPadrao e CaminhoLPT; com o "
                                                  "valor padrão CaminhoLogotipo (vazio); o arquivo incompleto foi "
                                                  "guardado em ")))
        << linhas[0].toStdString();
}

// The minimal platform, the other one without a screen, draws no letter unless it loads the machine's fonts:
// the receipts and documents it prints carry their texts as on the offscreen platform.
TEST_F(AgentProcessTest, OnTheMinimalPlatformReceiptsAndDocumentsPrintTheirTexts)
{
    if (QPrinterInfo::printerInfo("VelnoriPDF").isNull())
        GTEST_SKIP() << "queue VelnoriPDF not set up (scripts/test-services.sh)";
    const QString chave = amostranfce::ChaveUnica();
    LocalHttpServer loja;
    loja.Route("/nota.xml", HttpReply::Text(amostranfce::Xml(chave), "application/xml"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("minimal"));
    StartPrintingTo(QStringLiteral("VelnoriPDF"));
    if (HasFatalFailure())
        return;

    const QString cliente = QStringLiteral("Cliente %1").arg(QDateTime::currentMSecsSinceEpoch());
    struct Documento
    {
        const char *nome;
        QByteArray corpo;
        QString texto; // printed on it
    };
    const Documento documentos[] = {
        {"NFC-e receipt",
         "XML=" + QUrl::toPercentEncoding(loja.Url(QStringLiteral("/nota.xml"))) + "&SistemaVersao=Loja+1.0&QtdImpressao=1",
         AgruparChaveAcesso(chave)},
        {"report document",
         "TipoImpressao=Recibo40&DadosPrincipais=" +
             QUrl::toPercentEncoding(amostras::Recibo().replace(QStringLiteral("000123 - Pedro Alves"), cliente)),
         cliente},
    };
    for (const Documento &d : documentos) {
        SCOPED_TRACE(d.nome);
        const qint64 desde = QDateTime::currentMSecsSinceEpoch();
        EXPECT_EQ(Post(d.corpo), 200);
        EXPECT_FALSE(pdftest::WaitForSpooledPdf("/var/spool/cups-pdf/VELNORI", desde, d.texto, 60000).isEmpty())
            << "no print carrying " << d.texto.toStdString();
    }
}

// A fresh install (no printer in the settings) where nobody sees the screen: the receipt with its calling
// system, the receipt that would ask which kind to print and a report document each get their answer at once
// and leave a line naming the cause, and the agent answers the next command at once.
TEST_F(AgentProcessTest, WithoutAScreenOrAPrinterNothingWaitsForAPerson)
{
    const QString chave = amostranfce::ChaveUnica();
    LocalHttpServer loja;
    loja.Route("/nota.xml", HttpReply::Text(amostranfce::Xml(chave), "application/xml"));
    Start(agent);
    ASSERT_TRUE(Listening()) << agent.readAllStandardError().toStdString();

    const QByteArray link = "XML=" + QUrl::toPercentEncoding(loja.Url(QStringLiteral("/nota.xml")));
    const QString nota = QStringLiteral("NFC-e ") + chave + QStringLiteral(", via 1 de 1: ");
    const QString semImpressora = QStringLiteral("nenhuma impressora definida nas configurações e o agente está sem "
                                                 "tela; a visualização não foi aberta e nada foi impresso");
    struct Passo
    {
        const char *nome;
        QByteArray corpo;
        QString linha;
    };
    const Passo passos[] = {
        {"NFC-e with its calling system", link + "&SistemaVersao=Loja+1.0&QtdImpressao=1", nota + semImpressora},
        {"NFC-e without a calling system", link + "&QtdImpressao=1",
         nota + QStringLiteral("sem \"SistemaVersao\" o agente perguntaria qual DANFCe imprimir (resumido, detalhado, "
                               "A4 ou nenhum), mas está sem tela e nada foi impresso")},
        {"report document", "TipoImpressao=Recibo40&DadosPrincipais=" + QUrl::toPercentEncoding(amostras::Recibo()),
         QStringLiteral("Recibo: ") + semImpressora},
    };
    for (const Passo &p : passos) {
        SCOPED_TRACE(p.nome);
        QElapsedTimer relogio;
        relogio.start();
        EXPECT_EQ(Post(p.corpo), 200);
        EXPECT_LT(relogio.elapsed(), 10000);
        // The report document's line comes from its print timer, just after the answer.
        EXPECT_TRUE(Pump([&] { return LogLines().contains(p.linha); }, 10000)) << LogLines().join('\n').toStdString();
    }
    EXPECT_EQ(loja.RequestCount("/nota.xml"), 2) << "a receipt was fetched again";
    EXPECT_TRUE(LogLines().filter(QStringLiteral("Erro ao consultar nfce")).isEmpty());

    QElapsedTimer relogio;
    relogio.start();
    EXPECT_EQ(Post({}, "GET"), 200);
    EXPECT_LT(relogio.elapsed(), 5000);
    EXPECT_EQ(IntakeLines().constLast(), QStringLiteral("Recebendo comando..."));
    EXPECT_TRUE(LogLines().filter(QStringLiteral("Impressão em andamento")).isEmpty());
    EXPECT_EQ(agent.state(), QProcess::Running);
}

// A full disk under the log folder, made with a file-size limit on the agent (its other files, the receipt's
// print file included, stay far below it): the day's log already sits just under the limit, so the request's
// first lines fit and the invoice's answer entry fails, leaving nothing of itself. The receipt still prints, and
// stderr tells of the log once.
TEST_F(AgentProcessTest, AReceiptPrintsWhileItsLogCannotGrow)
{
    if (QPrinterInfo::printerInfo("VelnoriPDF").isNull())
        GTEST_SKIP() << "queue VelnoriPDF not set up (scripts/test-services.sh)";
    const QString chave = amostranfce::ChaveUnica();
    LocalHttpServer loja;
    loja.Route("/nota.xml", HttpReply::Text(amostranfce::Xml(chave), "application/xml"));

    constexpr qint64 kLimite = 8 * 1024 * 1024;
    // The agent names its log the Brazilian way, also when started without regional settings.
    const QString diario = [this] {
        const ScopedLocale br("pt_BR");
        return TWqPrincipal::CaminhoLogDoDia(LogDir() + QLatin1Char('/'), QDateTime::currentDateTime());
    }();
    ASSERT_TRUE(QDir().mkpath(QFileInfo(diario).path()));
    {
        QFile f(diario);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        const QByteArray linha = QByteArray(98, '.') + "\r\n";
        for (qint64 escrito = 0; escrito + linha.size() <= kLimite - 2048; escrito += linha.size())
            ASSERT_EQ(f.write(linha), linha.size());
    }
    agent.setChildProcessModifier([] {
        const rlimit limite{kLimite, kLimite};
        ::setrlimit(RLIMIT_FSIZE, &limite);
        ::signal(SIGXFSZ, SIG_IGN); // the write fails with EFBIG instead of killing the agent
    });
    StartPrintingTo(QStringLiteral("VelnoriPDF"));
    if (HasFatalFailure())
        return;

    const QString link = loja.Url(QStringLiteral("/nota.xml"));
    EXPECT_EQ(Post("XML=" + QUrl::toPercentEncoding(link) + "&SistemaVersao=Loja+Velnori+1.0&QtdImpressao=1"), 200);
    const QString spool = QStringLiteral("/var/spool/cups-pdf/VELNORI");
    const QStringList filtro{QStringLiteral("*") + chave + QStringLiteral("*.pdf")};
    EXPECT_TRUE(Pump([&] { return !QDir(spool).entryList(filtro, QDir::Files).isEmpty(); }, 60000)) << "no receipt printed";
    EXPECT_EQ(loja.RequestCount("/nota.xml"), 1) << "a failed log line made the job fetch again";

    QFile f(diario);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_LE(f.size(), kLimite);
    const QByteArray fim = f.readAll().right(4096);
    EXPECT_TRUE(fim.endsWith("\r\n")) << "a fragment of the answer's entry stayed: " << fim.right(200).toStdString();
    EXPECT_TRUE(fim.contains("Recebendo comando...")) << fim.toStdString();
    EXPECT_FALSE(fim.contains("Erro ao consultar nfce")) << fim.toStdString();
    agent.kill();
    Terminou(agent, 10000);
    const QString erros = QString::fromLocal8Bit(agent.readAllStandardError());
    EXPECT_EQ(erros.count(QStringLiteral("Log do dia não gravado")), 1) << erros.toStdString();
}

// The daily log's folder on a small disk of its own, filled up: the long entry of a command (its unknown
// TipoImpressao echoed, 20000 characters) does not fit where its first lines did. The notice on stderr gives the
// system's reason; once space is freed, commands are answered 200 again and every entry of the log starts its own
// line: nothing of the entry that did not fit is left for the next one to be glued onto.
TEST_F(AgentProcessTest, AfterALogDiskIsFullAndFreedEveryEntryStartsItsOwnLine)
{
    using namespace discopequeno;
    if (!DentroDoDiscoPequeno()) {
        if (!NamespaceDeMontagemPossivel())
            GTEST_SKIP() << "no mount namespace of the test's own here (unshare --mount needs root): the full log disk "
                            "is not tried";
        const TTesteNoFilho filho = RodarComDiscoPequeno();
        EXPECT_TRUE(filho.Passou) << filho.Saida.toStdString();
        return;
    }
    ASSERT_EQ(MontarDiscoPequeno(LogDir(), 256), QString());
    Start(agent);
    ASSERT_TRUE(Listening()) << agent.readAllStandardError().toStdString();
    EXPECT_EQ(Post({}, "GET"), 200);
    const auto diario = [this] {
        QDirIterator it(LogDir(), {QStringLiteral("*.txt")}, QDir::Files, QDirIterator::Subdirectories);
        return it.hasNext() ? it.next() : QString();
    };
    ASSERT_FALSE(diario().isEmpty());
    // The room left in the log's last page takes a command's first lines.
    ASSERT_LT(QFileInfo(diario()).size() % 4096, 3500);

    const QString enchimento = LogDir() + QStringLiteral("/enchimento");
    ASSERT_EQ(Encher(enchimento), ENOSPC);
    EXPECT_EQ(Post("TipoImpressao=" + QByteArray(20000, 'x')), 200);
    QString erros;
    const auto avisos = [&] {
        erros += QString::fromLocal8Bit(agent.readAllStandardError());
        return int(erros.count(QStringLiteral("Log do dia não gravado")));
    };
    ASSERT_TRUE(Pump([&] { return avisos() > 0; }, 20000)) << erros.toStdString();
    const QStringList razoes = {QString::fromLocal8Bit(std::strerror(ENOSPC)), QStringLiteral("No space left on device"),
                                QStringLiteral("Não há espaço disponível no dispositivo")};
    EXPECT_TRUE(std::any_of(razoes.begin(), razoes.end(), [&](const QString &r) { return erros.contains(r); }))
        << erros.toStdString();

    ASSERT_TRUE(QFile::remove(enchimento));
    EXPECT_EQ(Post({}, "GET"), 200);
    EXPECT_EQ(Post("TipoImpressao=depois"), 200);
    EXPECT_EQ(avisos(), 1) << erros.toStdString();

    QFile f(diario());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray log = f.readAll();
    EXPECT_FALSE(log.contains(QByteArray(64, 'x'))) << "a fragment of the entry that did not fit";
    EXPECT_TRUE(log.endsWith("\r\n"));
    // A stamp anywhere but at the start of a line is an entry glued onto another.
    static const QRegularExpression carimbo(QStringLiteral("\\d\\d/\\d\\d/\\d{4} \\d\\d:\\d\\d:\\d\\d "));
    const QStringList linhas = QString::fromLatin1(log).split(QStringLiteral("\r\n"));
    for (const QString &linha : linhas) {
        auto it = carimbo.globalMatch(linha);
        while (it.hasNext())
            EXPECT_EQ(it.next().capturedStart(), 0) << linha.left(200).toStdString();
    }
    EXPECT_FALSE(linhas.filter(QRegularExpression(QStringLiteral("^\\S+ \\S+ TipoImpressao: depois$"))).isEmpty())
        << log.right(500).toStdString();
}

// A day's log folder that cannot be made is a log that cannot be written, as a full disk is: a command is refused
// (500) and the notice on stderr gives the system's reason; once the folder can be made, commands are answered and
// logged again. The log's own small disk without inodes left (the first entry of a month), and a year's folder of
// another user (the agent runs as nobody).
TEST_F(AgentProcessTest, ALogFolderThatCannotBeMadeRefusesCommandsUntilItCanBe)
{
    using namespace discopequeno;
    if (!DentroDoDiscoPequeno()) {
        if (!NamespaceDeMontagemPossivel())
            GTEST_SKIP() << "no mount namespace of the test's own here (unshare --mount needs root): the log's folder "
                            "without inodes, and of another user, is not tried";
        const TTesteNoFilho filho = RodarComDiscoPequeno();
        EXPECT_TRUE(filho.Passou) << filho.Saida.toStdString();
        return;
    }
    ASSERT_EQ(MontarDiscoPequeno(LogDir(), 1024, "nr_inodes=64"), QString());
    const auto desmontar = qScopeGuard([&] { ::umount2(QFile::encodeName(LogDir()).constData(), MNT_DETACH); });
    // Everything of the agent's its own user's but what a case takes away.
    constexpr uid_t kNinguem = 65534;
    ASSERT_EQ(QProcess::execute(QStringLiteral("chown"),
                                {QStringLiteral("-R"), QStringLiteral("%1:%1").arg(kNinguem), QFileInfo(LogDir()).path()}),
              0);
    agent.setChildProcessModifier([] {
        if (::setgroups(0, nullptr) != 0 || ::setgid(kNinguem) != 0 || ::setuid(kNinguem) != 0)
            ::_exit(126);
    });
    const QString inodes = LogDir() + QStringLiteral("/inodes");
    const QString ano = LogDir() + QStringLiteral("/Log/") + QString::number(QDate::currentDate().year());
    struct Case
    {
        const char *name;
        std::function<bool()> impedir;
        std::function<bool()> liberar;
        int erro;
    };
    const Case cases[] = {
        {"no inodes left", [&] { return EncherInodes(inodes) == ENOSPC; }, [&] { return QDir(inodes).removeRecursively(); },
         ENOSPC},
        {"the year's folder of another user",
         [&] {
             return QDir(ano).removeRecursively() && QDir().mkpath(ano) && ::chown(QFile::encodeName(ano).constData(), 0, 0) == 0;
         },
         [&] { return ::chown(QFile::encodeName(ano).constData(), kNinguem, kNinguem) == 0; }, EACCES},
    };
    const QMap<int, QStringList> razoes = {
        {ENOSPC, {QStringLiteral("No space left on device"), QStringLiteral("Não há espaço disponível no dispositivo")}},
        {EACCES, {QStringLiteral("Permission denied"), QStringLiteral("Permissão negada")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.impedir());
        Start(agent);
        ASSERT_TRUE(Listening()) << agent.readAllStandardError().toStdString();
        const qsizetype antes = IntakeLines().size();
        EXPECT_EQ(Post("TipoImpressao=perdido"), 500);
        QString erros;
        const auto avisos = [&] {
            erros += QString::fromLocal8Bit(agent.readAllStandardError());
            return int(erros.count(QStringLiteral("Log do dia não gravado: Não foi possível criar a pasta do log")));
        };
        EXPECT_TRUE(Pump([&] { return avisos() > 0; }, 20000)) << erros.toStdString();
        const QStringList r = razoes.value(c.erro) << QString::fromLocal8Bit(std::strerror(c.erro));
        EXPECT_TRUE(std::any_of(r.begin(), r.end(), [&](const QString &razao) { return erros.contains(razao); }))
            << erros.toStdString();

        ASSERT_TRUE(c.liberar());
        EXPECT_EQ(Post("TipoImpressao=depois"), 200);
        EXPECT_EQ(IntakeLines().mid(antes), (QStringList{"Recebendo comando...", "Recebendo comando (POST)", "TipoImpressao: depois"}));
        EXPECT_EQ(avisos(), 1) << erros.toStdString();
        agent.kill();
        ASSERT_TRUE(Terminou(agent, 10000));
    }
}

// Receipts and report documents posted interleaved by several web pages at once, each page sending its next
// command once the last one is answered: every one prints, and each page's come out in the order it sent them
// (commands that arrive while a receipt is fetched or printed wait for it instead of being dropped).
TEST_F(AgentProcessTest, ReceiptsAndReportsFromSeveralClientsAllPrintInEachClientsOrder)
{
    if (QPrinterInfo::printerInfo("VelnoriPDF").isNull())
        GTEST_SKIP() << "queue VelnoriPDF not set up (scripts/test-services.sh)";
    LocalHttpServer loja;
    StartPrintingTo(QStringLiteral("VelnoriPDF"));
    if (HasFatalFailure())
        return;

    constexpr int kClientes = 4;
    constexpr int kPorCliente = 4;
    struct Comando
    {
        QByteArray corpo;
        QString marca; // the receipt's key (in its file name) or the report's client name (in its text)
        bool nfce;
    };
    struct Cliente
    {
        QNetworkAccessManager nam;
        QList<Comando> comandos;
        QList<int> respostas;
    };
    const QString serie = QString::number(QDateTime::currentMSecsSinceEpoch());
    std::vector<std::unique_ptr<Cliente>> clientes;
    for (int c = 0; c < kClientes; ++c) {
        clientes.push_back(std::make_unique<Cliente>());
        for (int i = 0; i < kPorCliente; ++i) {
            Comando cmd;
            cmd.nfce = (c + i) % 2 == 0;
            if (cmd.nfce) {
                cmd.marca = amostranfce::ChaveUnica();
                const QString caminho = QStringLiteral("/nota-%1-%2.xml").arg(c).arg(i);
                loja.Route(caminho.toLatin1(), HttpReply::Text(amostranfce::Xml(cmd.marca), "application/xml"));
                cmd.corpo = "XML=" + QUrl::toPercentEncoding(loja.Url(caminho)) + "&SistemaVersao=Loja&QtdImpressao=1";
            } else {
                cmd.marca = QStringLiteral("Cliente %1-%2-%3").arg(serie).arg(c).arg(i);
                const QString dados = amostras::Recibo().replace(QStringLiteral("000123 - Pedro Alves"), cmd.marca);
                cmd.corpo = "TipoImpressao=Recibo40&DadosPrincipais=" + QUrl::toPercentEncoding(dados);
            }
            clientes.back()->comandos << cmd;
        }
    }
    const qint64 desde = QDateTime::currentMSecsSinceEpoch();
    std::function<void(Cliente &)> enviar = [&](Cliente &cli) {
        QNetworkRequest pedido(QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(port)));
        pedido.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
        QNetworkReply *r = cli.nam.post(pedido, cli.comandos.at(cli.respostas.size()).corpo);
        QObject::connect(r, &QNetworkReply::finished, [&cli, r, &enviar] {
            cli.respostas << r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            r->deleteLater();
            if (cli.respostas.size() < cli.comandos.size())
                enviar(cli);
        });
    };
    for (auto &cli : clientes)
        enviar(*cli);
    ASSERT_TRUE(Pump([&] {
        return std::all_of(clientes.begin(), clientes.end(), [](const auto &c) { return c->respostas.size() == kPorCliente; });
    }, 120000));

    const QString spool = QStringLiteral("/var/spool/cups-pdf/VELNORI");
    static const QRegularExpression job(QStringLiteral("job_(\\d+)"));
    QSet<int> todos;
    for (int c = 0; c < kClientes; ++c) {
        SCOPED_TRACE(c);
        EXPECT_EQ(clientes[c]->respostas, QList<int>(kPorCliente, 200));
        QList<int> jobs;
        for (const Comando &cmd : clientes[c]->comandos) {
            QString pdf;
            if (cmd.nfce) {
                const QStringList filtro{QStringLiteral("*") + cmd.marca + QStringLiteral("*.pdf")};
                Pump([&] { return !QDir(spool).entryList(filtro, QDir::Files).isEmpty(); }, 60000);
                const QStringList achados = QDir(spool).entryList(filtro, QDir::Files);
                EXPECT_EQ(achados.size(), 1) << cmd.marca.toStdString();
                pdf = achados.value(0);
            } else {
                pdf = pdftest::WaitForSpooledPdf(spool, desde, cmd.marca, 60000);
            }
            ASSERT_FALSE(pdf.isEmpty()) << "no print of " << cmd.marca.toStdString();
            jobs << job.match(pdf).captured(1).toInt();
            todos << jobs.last();
        }
        EXPECT_TRUE(std::is_sorted(jobs.begin(), jobs.end())) << "printed out of the client's order";
    }
    EXPECT_EQ(todos.size(), kClientes * kPorCliente) << "a print missing or shared";
    EXPECT_FALSE(LogLines().filter(QStringLiteral("Impressão em andamento")).isEmpty()) << "no command had to wait";
}

// The real time bound: an invoice link that never answers ends its job after about two minutes (four attempts
// of at most 30 s), with the line that says why, and the agent answers a GET at once meanwhile.
TEST_F(AgentProcessTest, ASilentInvoiceLinkEndsAfterAboutTwoMinutes)
{
    LocalHttpServer loja;
    loja.Route("/mudo", HttpReply::Hanging());
    Start(agent);
    ASSERT_TRUE(Listening()) << agent.readAllStandardError().toStdString();
    QNetworkRequest pedido(QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(port)));
    pedido.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
    pedido.setTransferTimeout(200000);
    QElapsedTimer relogio;
    relogio.start();
    std::unique_ptr<QNetworkReply> trabalho(
        nam.post(pedido, "SistemaVersao=Loja&XML=" + QUrl::toPercentEncoding(loja.Url(QStringLiteral("/mudo")))));
    ASSERT_TRUE(Pump([&] { return loja.RequestCount("/mudo") == 1; }, 10000));
    QElapsedTimer get;
    get.start();
    EXPECT_EQ(Post({}, "GET"), 200);
    // The link is silent for good and the job's bound is two minutes: a GET it held would take them.
    EXPECT_LT(get.elapsed(), 10000);
    EXPECT_TRUE(Pump([&] { return trabalho->isFinished(); }, 160000));
    EXPECT_GE(relogio.elapsed(), 115000);
    EXPECT_LT(relogio.elapsed(), 140000);
    EXPECT_EQ(loja.RequestCount("/mudo"), 4);
    const QStringList fim = LogLines().filter(QStringLiteral("Tentativas encerradas"));
    ASSERT_EQ(fim.size(), 1) << LogLines().join('\n').toStdString();
    EXPECT_EQ(fim[0], QStringLiteral("Tentativas encerradas: limite de 120 s do trabalho atingido após 4 tentativas sem sucesso"));
}


// Stopped by a signal (a service being stopped, pkill, Ctrl+C) the agent ends as closing its window ends it: a
// kitchen order's acknowledgement under way gets a few seconds, and one cut leaves the line that says the order
// printed and may print again. Killed outright by its default action it left no word at all.
TEST_F(AgentProcessTest, AStopSignalEndsTheAgentAsClosingItsWindowDoes)
{
    if (QPrinterInfo::printerInfo(QStringLiteral("VelnoriPDF")).isNull())
        GTEST_SKIP() << "queue VelnoriPDF not set up (scripts/test-services.sh)";
    LocalHttpServer webhook;
    const QString id = QStringLiteral("sinal-%1").arg(QDateTime::currentMSecsSinceEpoch());
    webhook.RouteSequence("/webhook/botvelnoriprintercozinha",
                          {HttpReply::Text(QStringLiteral(R"({"Comanda":"7","Data":"2022-09-01T14:05:00.000Z",)"
                                                          R"("WqProduto_Id":"33","WqProduto_Descricao":"PASTEL",)"
                                                          R"("Obs":"","TelefoneGarcom":"","Notion_Id":"%1"})")
                                               .arg(id)
                                               .toUtf8()),
                           HttpReply::Text("{}")});
    webhook.Route("/webhook/atualizadadosimpressao", HttpReply::Hanging());
    QString host = webhook.Url(QStringLiteral("/"));
    host.chop(1);
    env.insert(QStringLiteral("VELNORI_WEBHOOK_HOST"), host);
    env.insert(QStringLiteral("PRINTER"), QStringLiteral("VelnoriPDF"));
    const qint64 desde = QDateTime::currentMSecsSinceEpoch();
    Start(agent);
    ASSERT_TRUE(Listening()) << agent.readAllStandardError().toStdString();
    // The first poll comes 10 s after the start; the order prints, then its acknowledgement hangs. The stop comes
    // at once: the acknowledgement's own time-out (20 s) is still far off, so only the stop's wait can end it.
    ASSERT_TRUE(Pump([&] { return webhook.RequestCount("/webhook/atualizadadosimpressao") == 1; }, 60000));

    QElapsedTimer relogio;
    relogio.start();
    ASSERT_TRUE(PararETerminou(agent, 60000));
    EXPECT_EQ(agent.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(agent.exitCode(), 0);
    EXPECT_GE(relogio.elapsed(), 4000) << "the acknowledgement is given its seconds";
    EXPECT_LT(relogio.elapsed(), 15000) << "not its time-outs";
    EXPECT_FALSE(pdftest::WaitForSpooledPdf("/var/spool/cups-pdf/VELNORI", desde, id).isEmpty());
    const QStringList linhas = LogLines();
    EXPECT_EQ(linhas.filter(QStringLiteral("Comanda %1 impressa, mas a confirmação da impressão ao webhook foi "
                                           "interrompida com o fechamento do agente").arg(id)).size(), 1)
        << linhas.join('\n').toStdString();
    EXPECT_EQ(webhook.RequestCount("/webhook/atualizadadosimpressao"), 1);
}

// ---- the label printer's port

namespace {

// The reason the agent gives, in the language of its Qt translation, for a connect that took its whole bound.
// In the agent's language: the machine's, or Brazilian Portuguese where the machine has no regional settings (the
// bare C locale), as the agent takes it at its start.
QString ConexaoEsgotada()
{
    const QLocale doAgente = QLocale::system().language() == QLocale::C ? QLocale(QLocale::Portuguese, QLocale::Brazil)
                                                                         : QLocale::system();
    QTranslator traducao;
    if (traducao.load(doAgente, QStringLiteral("qtbase"), QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        const QString texto = traducao.translate("QAbstractSocket", "Socket operation timed out");
        if (!texto.isEmpty())
            return texto;
    }
    return QStringLiteral("Socket operation timed out");
}

// The first log line starting with `inicio` (empty when none).
QString LinhaQueComeca(const QStringList &linhas, const QString &inicio)
{
    for (const QString &l : linhas)
        if (l.startsWith(inicio))
            return l;
    return {};
}

} // namespace

// A label printer that is off (a connect to its port never completes) holds its job for the port's 3 s, and
// the agent answers meanwhile: a GET at once, a POST kept and run after the job, which fails with the port's
// line.
TEST_F(AgentProcessTest, ALabelPortThatNeverConnectsLeavesTheAgentAnswering)
{
    OuvinteLotado desligada;
    ASSERT_TRUE(desligada.Trava()) << "a connect to a full listener does not hang here (net.ipv4.tcp_abort_on_overflow?)";
    const QString porta = QStringLiteral("TCP:127.0.0.1:%1").arg(desligada.Porta());
    StartPrintingTo(QString(), porta);
    if (HasFatalFailure())
        return;

    const QByteArray os = R"([{"Empresa_NomeFantasia":"Oficina Velnori","ColunaNaBobina":"1","QuantidadeEtiquetas":"3",)"
                          R"("Id":"4321","Cliente_Nome":"Maria","Cliente_Telefone":"(11) 5555-0000"}])";
    QNetworkRequest pedido(QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(port)));
    pedido.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
    QElapsedTimer desde;
    desde.start();
    const std::unique_ptr<QNetworkReply> trabalho(
        nam.post(pedido, "TipoImpressao=OSEtiquetaArgox&DadosPrincipais=" + QUrl::toPercentEncoding(QString::fromUtf8(os))));
    ASSERT_TRUE(Pump([&] { return LogLines().contains(QStringLiteral("TipoImpressao: OSEtiquetaArgox")); }, 10000))
        << "the label job did not start";

    const QString falha = QStringLiteral("Erro ao executar o comando OSEtiquetaArgox: Não foi possível abrir a porta ") +
                          porta + QStringLiteral(": ");
    const struct {
        const char *nome;
        QByteArray verbo;
        QByteArray corpo;
    } pedidos[] = {{"GET", "GET", {}}, {"POST", "POST", "TipoImpressao=Depois"}};
    for (const auto &p : pedidos) {
        SCOPED_TRACE(p.nome);
        QElapsedTimer idaEVolta;
        idaEVolta.start();
        EXPECT_EQ(Post(p.corpo, p.verbo), 200);
        EXPECT_TRUE(LinhaQueComeca(LogLines(), falha).isEmpty())
            << "answered after the label job, in " << idaEVolta.elapsed() << " ms";
    }

    ASSERT_TRUE(Pump([&] { return !LinhaQueComeca(LogLines(), falha).isEmpty(); }, 20000)) << LogLines().join('\n').toStdString();
    EXPECT_GE(desde.elapsed(), 3000) << "the connect did not wait its 3 s";
    EXPECT_TRUE(Pump([&] { return trabalho->isFinished(); }, 10000));
    EXPECT_EQ(trabalho->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    // Its entry as it was kept, and as it ran.
    ASSERT_TRUE(Pump([&] { return LogLines().count(QStringLiteral("TipoImpressao: Depois")) == 2; }, 10000));
    const QStringList linhas = LogLines();
    EXPECT_EQ(LinhaQueComeca(linhas, falha), falha + ConexaoEsgotada());
    // The job ended once, with one attempt; the kept command ran after it.
    EXPECT_EQ(linhas.filter(falha).size(), 1);
    EXPECT_GT(linhas.lastIndexOf(QStringLiteral("TipoImpressao: Depois")), linhas.indexOf(LinhaQueComeca(linhas, falha)));
}

// Wrong data for a label printer whose port refuses the connection: the line names the port, which is what
// keeps the job from printing, instead of the data.
TEST_F(AgentProcessTest, ARefusedLabelPortIsNamedBeforeWrongData)
{
    QTcpServer fechado;
    fechado.listen(QHostAddress::LocalHost, 0);
    const QString porta = QStringLiteral("TCP:127.0.0.1:%1").arg(fechado.serverPort());
    fechado.close();
    StartPrintingTo(QString(), porta);
    if (HasFatalFailure())
        return;
    const QByteArray os = R"([{"Empresa_NomeFantasia":"Oficina Velnori","ColunaNaBobina":"1","QuantidadeEtiquetas":"três",)"
                          R"("Id":"4321","Cliente_Nome":"Maria","Cliente_Telefone":"(11) 5555-0000"}])";
    EXPECT_EQ(Post("TipoImpressao=OSEtiquetaArgox&DadosPrincipais=" + QUrl::toPercentEncoding(QString::fromUtf8(os))), 200);
    const QString erro = QStringLiteral("Erro ao executar o comando OSEtiquetaArgox: ");
    ASSERT_TRUE(Pump([&] { return !LinhaQueComeca(LogLines(), erro).isEmpty(); }, 20000)) << LogLines().join('\n').toStdString();
    const QString linha = LinhaQueComeca(LogLines(), erro);
    EXPECT_TRUE(linha.startsWith(erro + QStringLiteral("Não foi possível abrir a porta ") + porta + QStringLiteral(": ")))
        << linha.toStdString();
    EXPECT_FALSE(linha.contains(QStringLiteral("três"))) << linha.toStdString();
}

// A label port that is a named pipe, read by a program that passes the rows on to a printer: it reads for a
// second from the first row on and then goes away in the middle of a 300-label job. The job fails with its line
// at the next row; the agent lives on, prints the two receipts kept behind the job and still answers.
TEST_F(AgentProcessTest, ALabelPipeWhoseReaderGoesAwayFailsTheJobNotTheAgent)
{
    if (QPrinterInfo::printerInfo("VelnoriPDF").isNull())
        GTEST_SKIP() << "queue VelnoriPDF not set up (scripts/test-services.sh)";
    const QString pipe = m_dir.filePath(QStringLiteral("etiquetas.fifo"));
    const QByteArray caminho = QFile::encodeName(pipe);
    ASSERT_EQ(::mkfifo(caminho.constData(), 0600), 0);
    // Opened before the job, as the program would be.
    const int leitor = ::open(caminho.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(leitor, 0);
    QByteArray lido;
    std::thread leitura([&] {
        QElapsedTimer total, desdeOPrimeiro;
        total.start();
        char buffer[4096];
        while ((desdeOPrimeiro.isValid() ? desdeOPrimeiro.elapsed() : 0) < 1000 && total.elapsed() < 60000) {
            pollfd p{leitor, POLLIN, 0};
            if (::poll(&p, 1, 50) > 0 && (p.revents & POLLIN)) {
                const ssize_t n = ::read(leitor, buffer, sizeof(buffer));
                if (n > 0) {
                    lido.append(buffer, qsizetype(n));
                    if (!desdeOPrimeiro.isValid())
                        desdeOPrimeiro.start();
                }
            }
        }
        ::close(leitor);
    });
    const auto juntar = qScopeGuard([&] {
        if (leitura.joinable())
            leitura.join();
    });
    StartPrintingTo(QStringLiteral("VelnoriPDF"), pipe);
    if (HasFatalFailure())
        return;

    const QByteArray os = R"([{"Empresa_NomeFantasia":"Oficina Velnori","ColunaNaBobina":"1","QuantidadeEtiquetas":"300",)"
                          R"("Id":"4321","Cliente_Nome":"Maria","Cliente_Telefone":"(11) 5555-0000"}])";
    const auto trabalho =
        Enviar("TipoImpressao=OSEtiquetaArgox&DadosPrincipais=" + QUrl::toPercentEncoding(QString::fromUtf8(os)));
    ASSERT_TRUE(Pump([&] { return LogLines().contains(QStringLiteral("TipoImpressao: OSEtiquetaArgox")); }, 20000))
        << "the label job did not start";
    const qint64 desde = QDateTime::currentMSecsSinceEpoch();
    QStringList clientes;
    for (int i = 0; i < 2; ++i) {
        clientes << QStringLiteral("Cliente %1-%2").arg(desde).arg(i);
        const QString recibo = amostras::Recibo().replace(QStringLiteral("000123 - Pedro Alves"), clientes.last());
        EXPECT_EQ(Post("TipoImpressao=Recibo40&DadosPrincipais=" + QUrl::toPercentEncoding(recibo)), 200);
    }

    // The line says how far the job got: the rows the pipe took whole before its reader went.
    const QRegularExpression falha(QLatin1Char('^')
                                   + QRegularExpression::escape(QStringLiteral("Erro ao executar o comando OSEtiquetaArgox: "
                                                                               "Erro ao enviar dados para a porta ")
                                                                + pipe + QStringLiteral(": ") + qt_error_string(EPIPE))
                                   + QStringLiteral("; [1-9]\\d* de 100 linhas enviadas à impressora$"));
    EXPECT_TRUE(Pump([&] { return !LogLines().filter(falha).isEmpty() || agent.state() != QProcess::Running; }, 30000));
    ASSERT_EQ(agent.state(), QProcess::Running)
        << (agent.exitStatus() == QProcess::CrashExit ? "ended by signal " : "ended with exit code ") << agent.exitCode()
        << "\n" << LogLines().join('\n').toStdString();
    EXPECT_EQ(LogLines().filter(falha).size(), 1) << LogLines().join('\n').toStdString();
    leitura.join();
    EXPECT_TRUE(lido.contains("OS Interna")) << "no row reached the pipe's reader before it went away";
    for (const QString &cliente : std::as_const(clientes))
        EXPECT_FALSE(pdftest::WaitForSpooledPdf("/var/spool/cups-pdf/VELNORI", desde, cliente, 60000).isEmpty())
            << "no print of the receipt of " << cliente.toStdString();
    EXPECT_EQ(Post({}, "GET"), 200);
    EXPECT_EQ(agent.state(), QProcess::Running);
    EXPECT_TRUE(Pump([&] { return trabalho->isFinished(); }, 10000));
    EXPECT_EQ(trabalho->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
}
