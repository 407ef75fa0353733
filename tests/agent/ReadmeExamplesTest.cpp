#include "AgentProcessFixture.h"
#include "agent/OpcoesAgente.h"
#include "platform/CodePage.h"
#include "platform/PdvDevice.h"
#include "qz/QzStdCtrls.h"
#include "qz/QzTypes.h"
#include "support/LocalHttpServer.h"
#include "support/OuvinteTcp.h"
#include "support/PdfText.h"
#include "support/ZplRender.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QPrinterInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

// The examples of README.md, taken from its text and pasted into bash as a technician would paste them,
// against a freshly started agent: what the README promises is what the agent does.
namespace {

const QString kSpool = QStringLiteral("/var/spool/cups-pdf/VELNORI");

// The fenced code block after the line "<!-- example: NAME -->" of the README; empty when there is none.
QString ExemploDoReadme(const QString &nome)
{
    QFile f(QStringLiteral(VELNORI_SOURCE_DIR "/README.md"));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QStringList linhas = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
    qsizetype i = linhas.indexOf(QStringLiteral("<!-- example: %1 -->").arg(nome));
    if (i < 0 || i + 1 >= linhas.size() || !linhas[i + 1].startsWith(QStringLiteral("```")))
        return {};
    QStringList bloco;
    for (i += 2; i < linhas.size() && !linhas[i].startsWith(QStringLiteral("```")); ++i)
        bloco << linhas[i];
    return i < linhas.size() ? bloco.join(QLatin1Char('\n')) + QLatin1Char('\n') : QString();
}

// The block with the value of its first <tag> replaced.
QString TrocarTag(QString bloco, const QString &tag, const QString &valor)
{
    const QRegularExpression re(QStringLiteral("<%1>[^<]*</%1>").arg(tag));
    return bloco.replace(re, QStringLiteral("<%1>%2</%1>").arg(tag, valor));
}

// The first record of the JSON an example puts in its variable "dados".
QJsonObject DadosDoExemplo(const QString &bloco)
{
    static const QRegularExpression re(QStringLiteral("dados='([^']*)'"));
    const QJsonArray registros = QJsonDocument::fromJson(re.match(bloco).captured(1).toUtf8()).array();
    return registros.isEmpty() ? QJsonObject() : registros.first().toObject();
}

QString Valor(const QJsonObject &dados, const char *chave) { return dados.value(QLatin1String(chave)).toString(); }

class ReadmeExamplesTest : public AgentProcessFixture
{
protected:
    // The home of the technician who pastes the examples, and of the agent started after.
    QString Home() const { return m_dir.filePath(QStringLiteral("home")); }

    // Runs the commands as pasted into a shell in the checkout; a failing command fails the paste. The event
    // loop runs meanwhile, so listeners of this thread take what the agent sends. What the shell printed is kept
    // in `colado`; `extra` is what the technician's session holds besides (a default printer, say).
    void Colar(const QString &comandos, const QProcessEnvironment &extra = {})
    {
        ASSERT_FALSE(comandos.contains(QStringLiteral("8089"))) << "would reach an agent other than the test's";
        QDir().mkpath(Home());
        QProcessEnvironment ambiente = QProcessEnvironment::systemEnvironment();
        ambiente.insert(QStringLiteral("HOME"), Home());
        ambiente.remove(QStringLiteral("XDG_CONFIG_HOME"));
        ambiente.insert(extra);
        QProcess bash;
        MorrerComEsteProcesso(bash);
        bash.setProcessEnvironment(ambiente);
        bash.setWorkingDirectory(QStringLiteral(VELNORI_SOURCE_DIR));
        bash.setProcessChannelMode(QProcess::MergedChannels);
        bash.start(QStringLiteral("bash"), {QStringLiteral("-e"), QStringLiteral("-o"), QStringLiteral("pipefail"),
                                            QStringLiteral("-c"), comandos});
        ASSERT_TRUE(bash.waitForStarted(10000));
        ASSERT_TRUE(Pump([&] { return bash.state() == QProcess::NotRunning; }, 120000)) << comandos.toStdString();
        colado = QString::fromUtf8(bash.readAll());
        EXPECT_EQ(bash.exitCode(), 0) << comandos.toStdString() << "\n" << colado.toStdString();
    }
    QString colado;

    // The README's commands aimed at the test's agent instead of port 8089.
    QString NaPortaDoAgente(const QString &bloco) const
    {
        EXPECT_TRUE(bloco.contains(QStringLiteral("127.0.0.1:8089/")));
        return QString(bloco).replace(QStringLiteral("127.0.0.1:8089/"), QStringLiteral("127.0.0.1:%1/").arg(port));
    }

    // Writes the settings with the README's own command, its printer and label port replaced by the test's,
    // and starts the agent on them.
    void IniciarComAsConfiguracoesDoReadme(const QString &impressora, const QString &portaEtiquetas)
    {
        const QString cfg = ExemploDoReadme(QStringLiteral("cfg.dat"));
        ASSERT_FALSE(cfg.isEmpty()) << "README.md has no cfg.dat example";
        Colar(TrocarTag(TrocarTag(cfg, QStringLiteral("ImpressoraPadrao"), impressora), QStringLiteral("CaminhoLPT"),
                        portaEtiquetas));
        if (HasFatalFailure())
            return;
        env.insert(QStringLiteral("HOME"), Home());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), Home() + QStringLiteral("/.config"));
        Start(agent);
        ASSERT_TRUE(Listening()) << agent.readAllStandardError().toStdString();
    }

    // Starts the agent printing to the PDF queue and pastes the example; returns when the paste began.
    qint64 ColarImprimindoNaFilaPdf(const QString &exemplo)
    {
        IniciarComAsConfiguracoesDoReadme(QStringLiteral("VelnoriPDF"), QStringLiteral("TCP:127.0.0.1:9"));
        if (HasFatalFailure())
            return 0;
        const qint64 desde = QDateTime::currentMSecsSinceEpoch();
        Colar(NaPortaDoAgente(exemplo));
        return desde;
    }

    // Starts the agent with its label port on the test's listener, pastes the example and waits until the
    // first label job has reached the listener.
    void ColarImprimindoEtiquetasEm(OuvinteTcp &impressora, const QString &exemplo)
    {
        IniciarComAsConfiguracoesDoReadme(QStringLiteral("VelnoriPDF"),
                                          QStringLiteral("TCP:127.0.0.1:%1").arg(impressora.Porta()));
        if (HasFatalFailure())
            return;
        Colar(NaPortaDoAgente(exemplo));
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(impressora.Esperar(1, 30000)) << "no label job reached the port";
    }

    // The example's web server (port 8000) moved to a free port of the test's own; returns that port.
    static quint16 ServidorNumaPortaPropria(QString &exemplo)
    {
        const quint16 porta = FreePort();
        EXPECT_TRUE(exemplo.contains(QStringLiteral("8000")));
        exemplo.replace(QRegularExpression(QStringLiteral("\\b8000\\b")), QString::number(porta));
        return porta;
    }

    // A webhook host as the agent takes it: the server's address without its final "/".
    static QString HostDe(const LocalHttpServer &servidor)
    {
        QString host = servidor.Url(QStringLiteral("/"));
        host.chop(1);
        return host;
    }

    // The block with its first line, where the technician writes the kitchen-order webhook host, set to `host`;
    // false (and the test failed) when the block has no such line.
    static bool ComOWebhook(QString &bloco, const QString &host)
    {
        static const QRegularExpression linha(QStringLiteral("\\Awebhook=\"\".*$"), QRegularExpression::MultilineOption);
        if (!linha.match(bloco).hasMatch()) {
            ADD_FAILURE() << "the block names no webhook host in its first line\n" << bloco.toStdString();
            return false;
        }
        bloco.replace(linha, QStringLiteral("webhook=\"%1\"").arg(host));
        return true;
    }

    // The first PDF printed since `desde` whose text holds every needle; empty when none shows up in time. The
    // queue's folder is looked through five times a second, the event loop running in between.
    static QString EsperarPdf(qint64 desde, const QStringList &agulhas)
    {
        QElapsedTimer tempo;
        tempo.start();
        while (tempo.elapsed() < 60000) {
            const QFileInfoList pdfs = QDir(kSpool).entryInfoList({QStringLiteral("*.pdf")}, QDir::Files, QDir::Time);
            for (const QFileInfo &pdf : pdfs) {
                if (pdf.lastModified().toMSecsSinceEpoch() + 1000 < desde)
                    continue;
                const QString texto = pdftest::PdfToText(pdf.absoluteFilePath()).simplified();
                if (std::all_of(agulhas.begin(), agulhas.end(), [&](const QString &a) { return texto.contains(a); }))
                    return pdf.absoluteFilePath();
            }
            Pump([] { return false; }, 200);
        }
        return {};
    }

    // The daily log's failure lines, one per line. The kitchen-order poll's own failed attempts do not count:
    // its webhook host is a closed local port here, and a slow run gives it time to poll.
    std::string Erros() const
    {
        static const QRegularExpression falha(QStringLiteral("^Erro(?! ao consultar: )|^Comando recusado"));
        return LogLines().filter(falha).join(QLatin1Char('\n')).toStdString();
    }
};

} // namespace

TEST_F(ReadmeExamplesTest, TheSettingsFileItsCommandWritesIsWhatTheSettingsTabShows)
{
    const QString cfg = ExemploDoReadme(QStringLiteral("cfg.dat"));
    ASSERT_FALSE(cfg.isEmpty()) << "README.md has no cfg.dat example";
    Colar(cfg);
    if (HasFatalFailure())
        return;
    const QString pasta = Home() + QStringLiteral("/.config/Velnori/Printer/");
    QFile arquivo(pasta + QStringLiteral("cfg.dat"));
    ASSERT_TRUE(arquivo.open(QIODevice::ReadOnly)) << "the example wrote no " << arquivo.fileName().toStdString();
    const QByteArray bytes = arquivo.readAll();

    // The agent started by that user: the settings tab shows what the example wrote.
    qputenv("XDG_CONFIG_HOME", (Home() + QStringLiteral("/.config")).toUtf8());
    TWqPrincipal w(Opcoes());
    QuietTimers(w);
    ASSERT_EQ(w.Caminho, pasta);
    const auto tag = [&cfg](const char *nome) { return TConfiguracoesAgente::ConteudoTag(cfg, QString::fromLatin1(nome)); };
    EXPECT_FALSE(tag("ImpressoraPadrao").isEmpty()) << "the example names no printer: its jobs would need a screen";
    EXPECT_EQ(w.edtImpressoraDefinida->text(), tag("ImpressoraPadrao"));
    EXPECT_EQ(w.edtCaminhoUsbImpressoraEtiqueta->text(), tag("CaminhoLPT"));
    EXPECT_EQ(w.edtMargemEsquerda->text(), tag("MargemEsquerda"));
    EXPECT_EQ(w.edtMargemDireita->text(), tag("MargemDireita"));
    EXPECT_EQ(w.edtCaminhoLogotipo->text(), tag("CaminhoLogotipo"));
    // Byte for byte the file the tab itself writes (Windows-1252, CR LF, seven lines), so nothing in it is
    // left for the agent to guess.
    EXPECT_EQ(bytes, CodePage::ToCp1252(w.Configuracoes.Texto(QStringLiteral("cfg.dat"))));
    // A label port in one of the forms the agent takes, not a file of that name.
    EXPECT_NE(TPdvDevice::TipoDaPorta(tag("CaminhoLPT")), dtFile) << tag("CaminhoLPT").toStdString();
}

TEST_F(ReadmeExamplesTest, TheReportExamplePrintsItsReceiptOnThePrinterOfTheSettings)
{
    if (QPrinterInfo::printerInfo(QStringLiteral("VelnoriPDF")).isNull())
        GTEST_SKIP() << "queue VelnoriPDF not set up (scripts/test-services.sh)";
    const QString exemplo = ExemploDoReadme(QStringLiteral("report"));
    ASSERT_FALSE(exemplo.isEmpty()) << "README.md has no report example";
    const QJsonObject dados = DadosDoExemplo(exemplo);
    ASSERT_FALSE(dados.isEmpty()) << exemplo.toStdString();
    const qint64 desde = ColarImprimindoNaFilaPdf(exemplo);
    if (HasFatalFailure())
        return;
    const QString pdf = EsperarPdf(desde, {Valor(dados, "Empresa_NomeFantasia"), Valor(dados, "Empresa_CNPJ"),
                                           Valor(dados, "Cliente_Nome"), Valor(dados, "Cliente_CPFCNPJ"),
                                           QStringLiteral("##") + Valor(dados, "Valor") + QLatin1Char('#')});
    EXPECT_FALSE(pdf.isEmpty()) << "no receipt with the example's values in " << kSpool.toStdString();
    EXPECT_TRUE(LogLines().contains(QStringLiteral("Imprimindo Recibo")));
    EXPECT_EQ(Erros(), "");
}

TEST_F(ReadmeExamplesTest, TheLabelExampleSendsItsLabelsToTheLabelPortOfTheSettings)
{
    const QString exemplo = ExemploDoReadme(QStringLiteral("label"));
    ASSERT_FALSE(exemplo.isEmpty()) << "README.md has no label example";
    const QJsonObject dados = DadosDoExemplo(exemplo);
    ASSERT_FALSE(dados.isEmpty()) << exemplo.toStdString();
    OuvinteTcp impressora;
    ColarImprimindoEtiquetasEm(impressora, exemplo);
    if (HasFatalFailure())
        return;
    const QByteArray etiquetas = impressora.recebidos.join();
    // One label per "QuantidadeEtiquetas", each with the order, the customer and the shop.
    EXPECT_EQ(etiquetas.count("OS Interna"), Valor(dados, "QuantidadeEtiquetas").toInt()) << etiquetas.toStdString();
    for (const char *chave : {"Id", "Cliente_Nome", "Cliente_Telefone"})
        EXPECT_TRUE(etiquetas.contains(Valor(dados, chave).toUtf8())) << chave << "\n" << etiquetas.toStdString();
    EXPECT_TRUE(etiquetas.contains(Valor(dados, "Empresa_NomeFantasia").toUpper().toUtf8())) << etiquetas.toStdString();
    EXPECT_EQ(Erros(), "");
}

TEST_F(ReadmeExamplesTest, TheNfceExamplePrintsTheSampleInvoiceServedFromTheCheckout)
{
    if (QPrinterInfo::printerInfo(QStringLiteral("VelnoriPDF")).isNull())
        GTEST_SKIP() << "queue VelnoriPDF not set up (scripts/test-services.sh)";
    if (QStandardPaths::findExecutable(QStringLiteral("python3")).isEmpty())
        GTEST_SKIP() << "no python3 to serve the invoice";
    QString exemplo = ExemploDoReadme(QStringLiteral("nfce"));
    ASSERT_FALSE(exemplo.isEmpty()) << "README.md has no NFC-e example";
    // The invoice's web server on a port of the test's own.
    ServidorNumaPortaPropria(exemplo);
    const qint64 desde = ColarImprimindoNaFilaPdf(exemplo);
    if (HasFatalFailure())
        return;
    static const QRegularExpression sistemaVersao(QStringLiteral("SistemaVersao=([^\"]+)\""));
    const QString sistema = sistemaVersao.match(exemplo).captured(1);
    ASSERT_FALSE(sistema.isEmpty()) << "the example names no calling system: its receipt would ask in a dialog";
    const QString pdf = EsperarPdf(desde, {QStringLiteral("Padaria Pão Quente Ltda"), QStringLiteral("94,85"),
                                           sistema});
    EXPECT_FALSE(pdf.isEmpty()) << "no receipt of the sample invoice in " << kSpool.toStdString();
    EXPECT_TRUE(LogLines().contains(QStringLiteral("QtdImpressao: 1")));
    EXPECT_EQ(Erros(), "");
}

// A day's log read with the README's line: whatever the commands held (U+0090, which Windows-1252 has no byte
// for, NUL, ESC), iconv reads every entry, the last one included, and grep takes the file for text.
TEST_F(ReadmeExamplesTest, TheLogReadingLineReadsEveryEntryWhateverTheCommandsHeld)
{
    QFile readme(QStringLiteral(VELNORI_SOURCE_DIR "/README.md"));
    ASSERT_TRUE(readme.open(QIODevice::ReadOnly));
    static const QRegularExpression linhaIconv(QStringLiteral("^iconv -f CP1252 -t UTF-8 \"\\$log\".*$"),
                                               QRegularExpression::MultilineOption);
    QString leitura = linhaIconv.match(QString::fromUtf8(readme.readAll())).captured(0);
    ASSERT_FALSE(leitura.isEmpty()) << "README.md has no iconv line that reads a day";
    // Its pager left out: the test reads what it prints.
    leitura.replace(QRegularExpression(QStringLiteral("\\|\\s*less\\s*$")), QStringLiteral("| cat"));

    Start(agent);
    ASSERT_TRUE(Listening()) << agent.readAllStandardError().toStdString();
    const QByteArray comandos[] = {
        "TipoImpressao=A%C2%90B",  // U+0090 in UTF-8
        "TipoImpressao=A%90B",     // the byte 0x90: not UTF-8, read as Windows-1252
        "TipoImpressao=A%C2%81%C2%8D%C2%8F%C2%9DB",
        "TipoImpressao=A%00B",
        "TipoImpressao=A%1B%5B2JB",
        "TipoImpressao=A%7FB",
        "TipoImpressao=Or%C3%A7amento%20final",
    };
    for (const QByteArray &c : comandos)
        EXPECT_EQ(Post(c), 200) << c.toStdString();
    const QStringList esperadas = {
        "TipoImpressao: A?B", "TipoImpressao: A?B", "TipoImpressao: A????B", "TipoImpressao: A?B",
        "TipoImpressao: A?[2JB", "TipoImpressao: A?B", "TipoImpressao: Orçamento final",
    };

    // Every day file (midnight may split the run), oldest first, as a technician would read them one by one.
    QStringList arquivos;
    QDirIterator it(LogDir(), {QStringLiteral("*.txt")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        arquivos << it.next();
    std::sort(arquivos.begin(), arquivos.end());
    ASSERT_FALSE(arquivos.isEmpty());
    auto rodar = [](const QString &comando, const QStringList &arquivos, QByteArray &erro) {
        QProcess bash;
        bash.start(QStringLiteral("bash"), QStringList{QStringLiteral("-o"), QStringLiteral("pipefail"), QStringLiteral("-c"),
                                                       QStringLiteral("for log; do %1; done").arg(comando),
                                                       QStringLiteral("bash")} + arquivos);
        EXPECT_TRUE(bash.waitForFinished(30000)) << comando.toStdString();
        erro = bash.readAllStandardError();
        EXPECT_EQ(bash.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(bash.exitCode(), 0) << comando.toStdString() << "\n" << erro.toStdString();
        return bash.readAllStandardOutput();
    };

    QByteArray erro;
    const QString lido = QString::fromUtf8(rodar(leitura, arquivos, erro));
    EXPECT_EQ(erro, QByteArray());
    QStringList entradas;
    for (const QString &linha : lido.split(QLatin1Char('\n'))) {
        if (linha.mid(20).startsWith(QStringLiteral("TipoImpressao")))
            entradas << linha.mid(20);
    }
    EXPECT_EQ(entradas, esperadas) << lido.toStdString();

    // grep without -a lists the entries instead of "binary file matches" (in the C locale: a UTF-8 locale takes
    // any accented Windows-1252 letter for binary, whatever else the file holds).
    const QString grep = QString::fromLatin1(rodar(QStringLiteral("LC_ALL=C grep TipoImpressao \"$log\""), arquivos, erro));
    EXPECT_EQ(erro, QByteArray());
    EXPECT_EQ(grep.count(QStringLiteral("TipoImpressao")), esperadas.size()) << grep.toStdString();
}

TEST_F(ReadmeExamplesTest, TheDynamicLabelExampleSendsTheBytesItShowsAndItsCodesReadBack)
{
    if (QStandardPaths::findExecutable(QStringLiteral("python3")).isEmpty())
        GTEST_SKIP() << "no python3 to serve the labels";
    QString exemplo = ExemploDoReadme(QStringLiteral("dynamic-label"));
    ASSERT_FALSE(exemplo.isEmpty()) << "README.md has no dynamic label example";
    const QString mostrado = ExemploDoReadme(QStringLiteral("dynamic-label-bytes"));
    ASSERT_FALSE(mostrado.isEmpty()) << "README.md shows no bytes of the dynamic label example";
    // The answer the example writes, between its here-document's lines.
    static const QRegularExpression resposta(QStringLiteral("<<'(\\w+)'\n(.*)\n\\1\n"),
                                             QRegularExpression::DotMatchesEverythingOption);
    const QJsonArray elementos = QJsonDocument::fromJson(resposta.match(exemplo).captured(2).toUtf8()).array();
    ASSERT_FALSE(elementos.isEmpty()) << exemplo.toStdString();
    static const QRegularExpression linkRe(QStringLiteral("Link=([^\"]+)\""));
    static const QRegularExpression pcuRe(QStringLiteral("pcugenerico=([^\"]*)\""));
    const QString pedido = linkRe.match(exemplo).captured(1) + QStringLiteral("&pcugenerico=") +
                           pcuRe.match(exemplo).captured(1) + QStringLiteral("&TipoImpressao=EtiquetaDinamica");
    // The link the README says the agent fetches is the one it fetches.
    QFile readme(QStringLiteral(VELNORI_SOURCE_DIR "/README.md"));
    ASSERT_TRUE(readme.open(QIODevice::ReadOnly));
    const QString textoReadme = QString::fromUtf8(readme.readAll());
    EXPECT_TRUE(textoReadme.contains(QLatin1Char('`') + pedido + QLatin1Char('`'))) << pedido.toStdString();

    // The labels' web server on a port of the test's own; the label printer a listener of the test's.
    const quint16 portaLoja = ServidorNumaPortaPropria(exemplo);
    OuvinteTcp impressora;
    ColarImprimindoEtiquetasEm(impressora, exemplo);
    if (HasFatalFailure())
        return;
    EXPECT_TRUE(
        LogLines().contains(QStringLiteral("Obtendo resposta link: ") +
                            QString(pedido).replace(QStringLiteral(":8000/"), QStringLiteral(":%1/").arg(portaLoja))))
        << LogLines().join(QLatin1Char('\n')).toStdString();
    // The answer came after the job: one row, sent once (a failed attempt would have sent it again).
    EXPECT_EQ(impressora.recebidos.size(), 1);
    const QByteArray enviado = impressora.recebidos.first();
    EXPECT_EQ(enviado.toStdString(), mostrado.toUtf8().replace("\n", "\r\n").toStdString());
    EXPECT_EQ(Erros(), "");

    // Drawn as a printer would draw it, every bar code and QR code reads back as the answer's content.
    const QString falta = ZplRenderIndisponivel();
    if (!falta.isEmpty())
        GTEST_SKIP() << "bytes checked, not drawn: " << falta.toStdString();
    QTemporaryDir pasta;
    QString erro;
    const QStringList pngs = RenderizarZpl(enviado, pasta, erro);
    ASSERT_EQ(pngs.size(), 1) << erro.toStdString();
    const QStringList achados = DecodificarBarras(pngs.first());
    int codigos = 0;
    for (const QJsonValue &v : elementos) {
        const QJsonObject e = v.toObject();
        const QString conteudo = Valor(e, "Conteudo");
        if (Valor(e, "Tipo") == QLatin1String("Barras")) {
            // The printer adds the EAN-13 check digit, and the README tells the number a scanner reads.
            const QRegularExpression ean(QStringLiteral("^EAN-13:(") + QRegularExpression::escape(conteudo) +
                                         QStringLiteral("\\d)$"));
            const QStringList lidos = achados.filter(ean);
            EXPECT_EQ(lidos.size(), 1) << conteudo.toStdString() << " in " << achados.join(' ').toStdString();
            for (const QString &lido : lidos)
                EXPECT_TRUE(textoReadme.contains(ean.match(lido).captured(1))) << lido.toStdString();
            ++codigos;
        } else if (Valor(e, "Tipo") == QLatin1String("QRCode")) {
            EXPECT_TRUE(achados.contains(QStringLiteral("QR-Code:") + conteudo)) << achados.join(' ').toStdString();
            ++codigos;
        }
    }
    EXPECT_EQ(achados.size(), codigos) << achados.join(' ').toStdString();
}

// The kitchen-order example pasted as it stands: its webhook hands its one order to the agent the paste starts, the
// ticket prints every value of the order on the CUPS default printer, and the webhook receives the two posts the
// README shows, the acknowledgement naming the order.
TEST_F(ReadmeExamplesTest, TheKitchenOrderExamplePrintsItsOrderAndAcknowledgesIt)
{
    if (QPrinterInfo::printerInfo(QStringLiteral("VelnoriPDF")).isNull())
        GTEST_SKIP() << "queue VelnoriPDF not set up (scripts/test-services.sh)";
    if (QStandardPaths::findExecutable(QStringLiteral("python3")).isEmpty())
        GTEST_SKIP() << "no python3 to serve the webhook";
    QString exemplo = ExemploDoReadme(QStringLiteral("kitchen-order"));
    ASSERT_FALSE(exemplo.isEmpty()) << "README.md has no kitchen-order example";
    const QString posts = ExemploDoReadme(QStringLiteral("kitchen-order-posts"));
    ASSERT_FALSE(posts.isEmpty()) << "README.md shows no posts of the kitchen-order example";
    // The order the example's webhook hands out (a Python literal that is JSON as well).
    static const QRegularExpression pedidoRe(QStringLiteral("pedido = (\\{[^}]*\\})"));
    const QJsonObject pedido = QJsonDocument::fromJson(pedidoRe.match(exemplo).captured(1).toUtf8()).object();
    for (const char *chave : {"Comanda", "Data", "WqProduto_Id", "WqProduto_Descricao", "Obs", "TelefoneGarcom", "Notion_Id"})
        ASSERT_FALSE(Valor(pedido, chave).isEmpty()) << chave << " missing in the example's order\n" << exemplo.toStdString();

    // The webhook on a port of the test's own; the agent the paste starts is this build's, on the test's port.
    ServidorNumaPortaPropria(exemplo);
    const QString inicio = QStringLiteral("./build/velnori-printer");
    const QString portaDoExemplo = QStringLiteral("VELNORI_HTTP_PORT=8090");
    ASSERT_TRUE(exemplo.contains(inicio) && exemplo.contains(portaDoExemplo)) << exemplo.toStdString();
    exemplo.replace(inicio, QStringLiteral(VELNORI_BINARY_DIR "/velnori-printer"));
    exemplo.replace(portaDoExemplo, QStringLiteral("VELNORI_HTTP_PORT=%1").arg(port));
    // The technician's session: its CUPS default printer is the PDF queue. The log goes where the test reads it.
    QProcessEnvironment sessao;
    sessao.insert(QStringLiteral("PRINTER"), QStringLiteral("VelnoriPDF"));
    sessao.insert(QStringLiteral("VELNORI_LOG_DIR"), LogDir());
    sessao.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_dir.filePath(QStringLiteral("run")));
    const qint64 desde = QDateTime::currentMSecsSinceEpoch();
    // A paste cut short (its server timed out) leaves no agent behind. When the paste ended well its jobs are
    // usually gone by then, and a bare `kill` would fail the paste under -e.
    Colar(QStringLiteral("trap 'kill $(jobs -p) 2>/dev/null || true' EXIT\n") + exemplo, sessao);
    if (HasFatalFailure())
        return;

    // Both posts as the README shows them, with this build's CNPJ.
    QString esperadas = posts;
    esperadas.replace(QStringLiteral("11222333000181"), TOpcoesAgente().ComandaCnpj);
    for (const QString &linha : esperadas.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        EXPECT_TRUE(colado.contains(linha)) << linha.toStdString() << "\nnot in\n" << colado.toStdString();

    const QString digitosData = OnlyDigits(Valor(pedido, "Data"));
    QFile readme(QStringLiteral(VELNORI_SOURCE_DIR "/README.md"));
    ASSERT_TRUE(readme.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(readme.readAll()).contains(digitosData)) << "the README tells how the date prints";
    QStringList agulhas = {QStringLiteral("PEDIDO PARA COZINHA"), TOpcoesAgente().ComandaNomeFantasia, digitosData};
    for (const char *chave : {"Comanda", "WqProduto_Id", "WqProduto_Descricao", "Obs", "TelefoneGarcom", "Notion_Id"})
        agulhas << Valor(pedido, chave);
    const QString pdf = EsperarPdf(desde, agulhas);
    EXPECT_FALSE(pdf.isEmpty()) << "no ticket with " << agulhas.join(QStringLiteral(", ")).toStdString() << " in "
                                << kSpool.toStdString();
    // A poll that brings an order writes nothing to the daily log.
    EXPECT_EQ(LogLines().filter(QStringLiteral("Erro")).join(QLatin1Char('\n')).toStdString(), "");
}

// The README's word on a kitchen-order webhook behind redirects. Moved (a 301 to another path of its host, then a
// 302 giving that path its final slash), it answers an order only to a POST that carries "wook" and "cnpj", as a
// web application would: a poll turned into a GET without a body got no order, and the daily log showed only the
// lines of an empty queue. Answering "see other" (303), it takes the post and shows its result, the order, at the
// new address to a GET without the form. Either way the ticket prints and the acknowledgement arrives with its
// fields.
TEST_F(ReadmeExamplesTest, AKitchenOrderWebhookBehindRedirectsGetsThePollAndTheAcknowledgement)
{
    if (QPrinterInfo::printerInfo(QStringLiteral("VelnoriPDF")).isNull())
        GTEST_SKIP() << "queue VelnoriPDF not set up (scripts/test-services.sh)";
    QFile readme(QStringLiteral(VELNORI_SOURCE_DIR "/README.md"));
    ASSERT_TRUE(readme.open(QIODevice::ReadOnly));
    const QByteArray texto = readme.readAll();
    EXPECT_TRUE(texto.contains("Redirects `301`, `302`, `307` and `308` are followed as the same POST with the same fields"));
    EXPECT_TRUE(texto.contains("a `303` (\"see other\") is followed with a GET, without the fields"));

    const QString cnpj = TOpcoesAgente().ComandaCnpj;
    const auto campos = [](const HttpRequestRecord &r) {
        QMap<QString, QString> m;
        for (const auto &c : r.FormFields())
            m.insert(c.first, c.second);
        return m;
    };
    const auto doAgente = [&](const HttpRequestRecord &r) {
        return r.Method == "POST" && campos(r).value(QStringLiteral("wook")) == QLatin1String("VelnoriObserver");
    };
    struct Caso
    {
        const char *nome;
        // The webhook: the request and the order it hands out.
        std::function<HttpReply(const LocalHttpServer &, const HttpRequestRecord &, const QByteArray &)> responder;
        QByteArray confirmacao; // where the acknowledgement's post, with its fields, arrives
        QByteArray ultimo;      // the prefix of the webhook's last addresses, and the method they are asked with
        QByteArray metodo;
    };
    const Caso casos[] = {
        {"moved: 301, then 302",
         [&](const LocalHttpServer &webhook, const HttpRequestRecord &r, const QByteArray &pedido) {
             // /webhook/X -> 301 /loja/webhook/X -> 302 /loja/webhook/X/
             const QByteArray caminho = r.Path();
             if (caminho.startsWith("/webhook/"))
                 return HttpReply::Redirect("/loja" + caminho, 301);
             if (caminho.startsWith("/loja/") && !caminho.endsWith('/'))
                 return HttpReply::Redirect(webhook.Url(QString::fromUtf8(caminho) + QLatin1Char('/')).toUtf8(), 302);
             if (caminho == "/loja/webhook/botvelnoriprintercozinha/" && doAgente(r) && campos(r).value(QStringLiteral("cnpj")) == cnpj)
                 return HttpReply::Text(pedido, "application/json; charset=utf-8");
             return HttpReply::Text("{}", "application/json");
         },
         "/loja/webhook/atualizadadosimpressao/", "/loja/webhook/", "POST"},
        {"see other: 303",
         [&](const LocalHttpServer &, const HttpRequestRecord &r, const QByteArray &pedido) {
             // POST /webhook/X with the agent's fields -> 303 /resultado/X?cnpj=... (or ?notion_id=...)
             const QByteArray caminho = r.Path();
             if (caminho.startsWith("/webhook/") && doAgente(r)) {
                 QByteArray consulta;
                 for (const auto &c : r.FormFields())
                     if (c.first != QLatin1String("wook"))
                         consulta += c.first.toUtf8() + '=' + QUrl::toPercentEncoding(c.second);
                 return HttpReply::Redirect("/resultado/" + caminho.mid(9) + '?' + consulta, 303);
             }
             if (r.Method == "GET" && r.Body.isEmpty() && !r.HasHeader("Content-Type")
                 && r.Target == "/resultado/botvelnoriprintercozinha?cnpj=" + cnpj.toUtf8())
                 return HttpReply::Text(pedido, "application/json; charset=utf-8");
             return HttpReply::Text("{}", "application/json");
         },
         "/webhook/atualizadadosimpressao", "/resultado/", "GET"},
    };
    for (const Caso &caso : casos) {
        SCOPED_TRACE(caso.nome);
        const QString id = Unico("redirecionado");
        const QByteArray pedido = QStringLiteral(R"({"Comanda":"31","Data":"2026-12-10T19:42:00.000Z","WqProduto_Id":"77",)"
                                                 R"("WqProduto_Descricao":"PASTEL DE VENTO","Obs":"sem sal",)"
                                                 R"("TelefoneGarcom":"(69) 90000-1111","Notion_Id":"%1"})")
                                      .arg(id)
                                      .toUtf8();
        LocalHttpServer webhook;
        webhook.SetHandler([&](const HttpRequestRecord &r) { return caso.responder(webhook, r, pedido); });
        env.insert(QStringLiteral("VELNORI_WEBHOOK_HOST"), HostDe(webhook));
        env.insert(QStringLiteral("PRINTER"), QStringLiteral("VelnoriPDF"));
        const qint64 desde = QDateTime::currentMSecsSinceEpoch();
        const qsizetype linhasAntes = LogLines().size();
        Start(agent);
        ASSERT_TRUE(Listening()) << agent.readAllStandardError().toStdString();

        const auto confirmacoes = [&] {
            QList<HttpRequestRecord> feitas;
            for (const HttpRequestRecord &r : webhook.Requests())
                if (r.Path() == caso.confirmacao)
                    feitas << r;
            return feitas;
        };
        ASSERT_TRUE(Pump([&] { return !confirmacoes().isEmpty(); }, 60000))
            << "no acknowledgement reached the webhook\n" << LogLines().join('\n').toStdString();
        const HttpRequestRecord confirmacao = confirmacoes().constFirst();
        EXPECT_EQ(confirmacao.Method, "POST");
        EXPECT_EQ(confirmacao.FormFields(), (QList<QPair<QString, QString>>{{QStringLiteral("wook"), QStringLiteral("VelnoriObserver")},
                                                                            {QStringLiteral("notion_id"), id}}));
        EXPECT_FALSE(EsperarPdf(desde, {QStringLiteral("PEDIDO PARA COZINHA"), QStringLiteral("PASTEL DE VENTO"),
                                        QStringLiteral("sem sal"), id})
                         .isEmpty())
            << "no ticket of the order in " << kSpool.toStdString();
        // Every call reached the webhook's last address with the method the redirect asks for.
        int ultimos = 0;
        for (const HttpRequestRecord &r : webhook.Requests()) {
            if (r.Path().startsWith(caso.ultimo) && (r.Path().endsWith('/') || caso.metodo == "GET")) {
                ++ultimos;
                EXPECT_EQ(r.Method, caso.metodo) << r.Target.toStdString();
            }
        }
        EXPECT_GE(ultimos, 2);
        EXPECT_EQ(LogLines().mid(linhasAntes).filter(QStringLiteral("Erro")).join(QLatin1Char('\n')).toStdString(), "");
        agent.kill();
        agent.waitForFinished(10000);
    }
}

// A shop whose receipt printer is named only in cfg.dat has no CUPS default printer: the README says what its log
// shows for a poll that brings an order (the example otherwise only stalls), and that is what the agent writes:
// three lines, no ticket and no acknowledgement.
TEST_F(ReadmeExamplesTest, TheKitchenOrderSectionSaysWhatAMachineWithoutADefaultPrinterShows)
{
    const QString linha = QStringLiteral("Erro ao consultar: There is no default printer currently selected");
    QFile readme(QStringLiteral(VELNORI_SOURCE_DIR "/README.md"));
    ASSERT_TRUE(readme.open(QIODevice::ReadOnly));
    const QString texto = QString::fromUtf8(readme.readAll());
    EXPECT_GE(texto.count(QStringLiteral("\"%1\" three times").arg(linha)), 2) << "the section and the example";
    EXPECT_TRUE(texto.contains(QStringLiteral("`lpoptions -d <queue>`")));

    // The agent's user without a default: no PRINTER or LPDEST, a home without lpoptions, and a scheduler without
    // a default of its own (on a machine whose CUPS has one, this cannot be shown).
    env.remove(QStringLiteral("PRINTER"));
    env.remove(QStringLiteral("LPDEST"));
    env.insert(QStringLiteral("HOME"), Home());
    QDir().mkpath(Home());
    QProcess lpstat;
    QProcessEnvironment c = env;
    c.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    lpstat.setProcessEnvironment(c);
    lpstat.start(QStringLiteral("lpstat"), {QStringLiteral("-d")});
    if (!lpstat.waitForFinished(10000))
        GTEST_SKIP() << "no lpstat";
    if (QString::fromUtf8(lpstat.readAllStandardOutput()).contains(QStringLiteral("system default destination:")))
        GTEST_SKIP() << "this machine's CUPS has a default printer";

    LocalHttpServer webhook;
    webhook.Route("/webhook/botvelnoriprintercozinha",
                  HttpReply::Text(R"({"Comanda":"5","Data":"2026-12-10T19:42:00.000Z","WqProduto_Id":"1",)"
                                  R"("WqProduto_Descricao":"SUCO","Obs":"","TelefoneGarcom":"","Notion_Id":"sem-padrao"})",
                                  "application/json"));
    env.insert(QStringLiteral("VELNORI_WEBHOOK_HOST"), HostDe(webhook));
    Start(agent);
    ASSERT_TRUE(Listening()) << agent.readAllStandardError().toStdString();
    ASSERT_TRUE(Pump([&] { return LogLines().count(linha) >= 3; }, 40000)) << LogLines().join('\n').toStdString();
    EXPECT_EQ(webhook.RequestCount("/webhook/botvelnoriprintercozinha"), 3);
    EXPECT_EQ(webhook.RequestCount("/webhook/atualizadadosimpressao"), 0);
}

// The dynamic-label table says what the agent does with a value past the usual range, language by language: sent
// as given, changed, or failing the job. The cases are those a layout's author meets first.
TEST_F(ReadmeExamplesTest, TheDynamicLabelTableSaysWhatEachLanguageDoesWithAValue)
{
    TWqPrincipal w(Opcoes());
    QuietTimers(w);
    w.PausaEtiquetaDinamicaMs = 0;
    const QString porta = m_dir.filePath(QStringLiteral("etiquetas.prn"));
    w.Configuracoes.CaminhoLPT = porta;
    const auto elemento = [](const char *modelo, const char *tipo, const QJsonObject &valores) {
        QJsonObject e{{"Modelo", modelo}, {"QtdColunas", "1"}, {"Linha", "1"}, {"Tipo", tipo}, {"Conteudo", "ABC"},
                      {"ConteudoAntes", ""}, {"ConteudoDepois", ""}, {"Vertical", "20"}, {"Horizontal", "30"},
                      {"Orientacao", "NORMAL"}, {"Fonte", "0"}, {"MultiplicadorH", "2"}, {"MultiplicadorV", "2"},
                      {"TipoBarras", "CODE128"}, {"LarguraBarraLarga", "4"}, {"LarguraBarraFina", "2"},
                      {"AlturaCodigoBarras", "60"}, {"TamanhoQRCode", ""}};
        for (auto it = valores.begin(); it != valores.end(); ++it)
            e.insert(it.key(), it.value());
        return QString::fromUtf8(QJsonDocument(QJsonArray{e}).toJson(QJsonDocument::Compact));
    };
    const QString x300(300, QLatin1Char('X'));
    const QString x250(250, QLatin1Char('X'));
    const struct {
        const char *caso;
        QString dados;
        QByteArray enviado; // empty: the job fails and nothing is sent
    } casos[] = {
        {"ZPLII QR size past the printer's 1 to 10", elemento("ZPLII", "QRCode", {{"TamanhoQRCode", "12"}}), "^BQN,2,12,"},
        {"ZPLII QR size 0", elemento("ZPLII", "QRCode", {{"TamanhoQRCode", "0"}}), "^BQN,2,1,"},
        {"PPLA QR size 24", elemento("PPLA", "QRCode", {{"TamanhoQRCode", "24"}}), "1W1DOO000"},
        {"PPLA QR size 25", elemento("PPLA", "QRCode", {{"TamanhoQRCode", "25"}}), {}},
        {"a Conteudo of 300 characters", elemento("ZPLII", "Texto", {{"Conteudo", x300}}),
         "^FD" + QByteArray(255, 'X') + "^FS"},
        {"ZPLII text of 260 characters", elemento("ZPLII", "Texto", {{"Conteudo", x250}, {"ConteudoDepois", "YYYYYYYYYY"}}), {}},
        {"PPLA text of 260 characters", elemento("PPLA", "Texto", {{"Conteudo", x250}, {"ConteudoDepois", "YYYYYYYYYY"}}), {}},
        {"EPL2 text of 260 characters", elemento("EPL2", "Texto", {{"Conteudo", x250}, {"ConteudoDepois", "YYYYYYYYYY"}}),
         "\"" + QByteArray(250, 'X') + "YYYYYYYYYY\""},
        {"ZPLII multiplier 0", elemento("ZPLII", "Texto", {{"MultiplicadorH", "0"}, {"MultiplicadorV", "0"}}), "^A0N,1,1^FD"},
        {"ZPLII multiplier 5, under the 10 its error names", elemento("ZPLII", "Texto", {{"MultiplicadorH", "5"}, {"MultiplicadorV", "5"}}),
         "^A0N,5,5^FD"},
        {"ZPLII multiplier 32001", elemento("ZPLII", "Texto", {{"MultiplicadorV", "32001"}}), {}},
        {"a multiplier of 2.5 is no whole number: the default", elemento("ZPLII", "Texto", {{"MultiplicadorH", "2.5"}, {"MultiplicadorV", "2.5"}}),
         "^A0N,1,1^FD"},
        {"a multiplier with blanks around it", elemento("ZPLII", "Texto", {{"MultiplicadorH", " 7 "}, {"MultiplicadorV", " 7 "}}),
         "^A0N,7,7^FD"},
        {"ZPLII narrow bar 0", elemento("ZPLII", "Barras", {{"LarguraBarraFina", "0"}}), "^BY0,,"},
        {"EPL2 negative Vertical", elemento("EPL2", "Texto", {{"Vertical", "-10"}}), "A24,-8,"},
        {"PPLA Vertical 12000", elemento("PPLA", "Texto", {{"Vertical", "12000"}}), {}},
        {"EPL2 font 6", elemento("EPL2", "Texto", {{"Fonte", "6"}}), {}},
    };
    for (const auto &c : casos) {
        QFile::remove(porta);
        QString falha;
        try {
            w.EtiquetaDinamica(c.dados);
        } catch (const std::exception &e) {
            falha = QString::fromUtf8(e.what());
        }
        QFile arquivo(porta);
        const QByteArray enviado = arquivo.open(QIODevice::ReadOnly) ? arquivo.readAll() : QByteArray();
        if (c.enviado.isEmpty()) {
            EXPECT_FALSE(falha.isEmpty()) << c.caso << ": " << enviado.toStdString();
            EXPECT_TRUE(enviado.isEmpty()) << c.caso;
        } else {
            EXPECT_EQ(falha, QString()) << c.caso;
            EXPECT_TRUE(enviado.contains(c.enviado)) << c.caso << ": " << enviado.toStdString();
        }
    }
    // The README's own words for the first case.
    QFile readme(QStringLiteral(VELNORI_SOURCE_DIR "/README.md"));
    ASSERT_TRUE(readme.open(QIODevice::ReadOnly));
    const QByteArray texto = readme.readAll();
    EXPECT_TRUE(texto.contains("`^BQN,2,12`"));
    // And for the multipliers and the numbers that are not whole.
    EXPECT_TRUE(texto.contains("1 to 32000 sent as given (1 to 9 too)"));
    EXPECT_TRUE(texto.contains("is not a whole number: it takes the column's default"));
}

// The service unit the README writes starts the agent as systemd does (no session, so no XDG_RUNTIME_DIR but what
// the unit gives; its runtime folder made as systemd makes it) with nothing on standard error but the agent's own
// "Sem tela" line, and a stop signal ends it well within the unit's stop time. Without a runtime folder of its own
// Qt added "QStandardPaths: XDG_RUNTIME_DIR not set" to every start.
TEST_F(ReadmeExamplesTest, TheServiceUnitStartsTheAgentQuietlyAndStopsItInTime)
{
    const QString bloco = ExemploDoReadme(QStringLiteral("service"));
    ASSERT_FALSE(bloco.isEmpty()) << "README.md has no service example";
    static const QRegularExpression escritaRe(QStringLiteral("cat > build/velnori-printer\\.service <<EOF\n.*?\nEOF\n"),
                                              QRegularExpression::DotMatchesEverythingOption);
    QString escrita = escritaRe.match(bloco).captured(0);
    ASSERT_FALSE(escrita.isEmpty()) << bloco.toStdString();
    // The shop's kitchen-order webhook host, written in the block's first line: here a webhook of the test's own.
    LocalHttpServer webhook;
    webhook.Route("/webhook/botvelnoriprintercozinha", HttpReply::Text("{}", "application/json"));
    QString comHost = bloco;
    ASSERT_TRUE(ComOWebhook(comHost, HostDe(webhook)));
    escrita.prepend(comHost.section(QLatin1Char('\n'), 0, 0) + QLatin1Char('\n'));
    // Written as the README writes it, by the technician logged in as the shop's user, into a scratch file and
    // naming this build's agent.
    const QString arquivo = m_dir.filePath(QStringLiteral("velnori-printer.service"));
    escrita.replace(QStringLiteral("build/velnori-printer.service"), arquivo);
    escrita.replace(QStringLiteral("$PWD/build"), QStringLiteral(VELNORI_BINARY_DIR));
    QString usuario = QString::fromLocal8Bit(qgetenv("USER"));
    if (usuario.isEmpty())
        usuario = QString::fromLocal8Bit(getpwuid(getuid())->pw_name);
    QProcessEnvironment sessao;
    sessao.insert(QStringLiteral("USER"), usuario);
    Colar(escrita, sessao);
    if (HasFatalFailure())
        return;
    QFile unidade(arquivo);
    ASSERT_TRUE(unidade.open(QIODevice::ReadOnly));
    const QString texto = QString::fromUtf8(unidade.readAll());

    // What systemd checks of a unit before it loads it, where this machine has systemd's tools.
    const QString analyze = QStandardPaths::findExecutable(QStringLiteral("systemd-analyze"));
    if (!analyze.isEmpty()) {
        QProcess verify;
        verify.setProcessChannelMode(QProcess::MergedChannels);
        verify.start(analyze, {QStringLiteral("verify"), arquivo});
        ASSERT_TRUE(verify.waitForFinished(60000));
        EXPECT_EQ(verify.exitCode(), 0);
        EXPECT_EQ(verify.readAll().toStdString(), "") << texto.toStdString();
    }

    // The [Service] settings that shape the agent's start and stop.
    QMultiMap<QString, QString> servico;
    bool naSecao = false;
    for (const QString &linha : texto.split(QLatin1Char('\n'))) {
        if (linha.startsWith(QLatin1Char('[')))
            naSecao = linha == QLatin1String("[Service]");
        else if (naSecao && linha.contains(QLatin1Char('=')))
            servico.insert(linha.section(QLatin1Char('='), 0, 0), linha.section(QLatin1Char('='), 1));
    }
    // systemd's %t, the system's runtime folder (/run), here a scratch one; systemd makes each RuntimeDirectory in
    // it at the start, owned by the unit's user, with RuntimeDirectoryMode (0755 when not given). Nothing else in
    // it exists, and the unit's user could not make anything there.
    const QString t = m_dir.filePath(QStringLiteral("t"));
    ASSERT_TRUE(QDir().mkpath(t));
    bool ok = false;
    const uint modo = servico.value(QStringLiteral("RuntimeDirectoryMode"), QStringLiteral("0755")).toUInt(&ok, 8);
    ASSERT_TRUE(ok);
    QStringList feitas;
    for (const QString &nome : servico.values(QStringLiteral("RuntimeDirectory"))) {
        const QString pasta = t + QLatin1Char('/') + nome;
        ASSERT_TRUE(QDir().mkpath(pasta));
        ASSERT_EQ(chmod(QFile::encodeName(pasta).constData(), modo), 0);
        feitas << pasta;
    }
    // A session-less start: only what systemd sets for a service of a user, the unit's own variables, and this
    // test's port, log folder and sanitizer settings.
    QProcessEnvironment servicoEnv;
    const QString home = Home();
    QDir().mkpath(home);
    servicoEnv.insert(QStringLiteral("PATH"), QStringLiteral("/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin"));
    servicoEnv.insert(QStringLiteral("HOME"), home);
    servicoEnv.insert(QStringLiteral("USER"), usuario);
    servicoEnv.insert(QStringLiteral("LOGNAME"), usuario);
    servicoEnv.insert(QStringLiteral("LANG"), QStringLiteral("pt_BR.UTF-8"));
    for (const QString &atribuicao : servico.values(QStringLiteral("Environment"))) {
        const QString nome = atribuicao.section(QLatin1Char('='), 0, 0);
        const QString valor = atribuicao.section(QLatin1Char('='), 1).replace(QStringLiteral("%t"), t);
        servicoEnv.insert(nome, valor);
        if (nome == QLatin1String("XDG_RUNTIME_DIR")) {
            EXPECT_TRUE(feitas.contains(valor)) << "systemd makes no " << valor.toStdString()
                                                << " and the unit's user could not: name it in RuntimeDirectory";
        }
    }
    servicoEnv.insert(QStringLiteral("VELNORI_HTTP_PORT"), QString::number(port));
    servicoEnv.insert(QStringLiteral("VELNORI_LOG_DIR"), LogDir());
    for (const char *sanitizador : {"ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS"})
        if (qEnvironmentVariableIsSet(sanitizador))
            servicoEnv.insert(QString::fromLatin1(sanitizador), qEnvironmentVariable(sanitizador));
    agent.setProcessEnvironment(servicoEnv);
    agent.setWorkingDirectory(servico.value(QStringLiteral("WorkingDirectory")));
    QString programa = servico.value(QStringLiteral("ExecStart"));
    programa.remove(QLatin1Char('"'));
    agent.start(programa, {});
    ASSERT_TRUE(agent.waitForStarted(10000)) << programa.toStdString();
    ASSERT_TRUE(Listening()) << agent.readAllStandardError().toStdString();
    EXPECT_EQ(Post("TipoImpressao=Teste"), 200);
    // The service's agent polls the host the unit gives it (10 s after its start). A unit without the host left the
    // installed agent of a build without one polling nothing, silently.
    EXPECT_TRUE(Pump([&] { return webhook.RequestCount("/webhook/botvelnoriprintercozinha") > 0; }, 40000))
        << texto.toStdString();
    if (webhook.RequestCount() > 0) {
        const HttpRequestRecord poll = webhook.Requests().constFirst();
        EXPECT_EQ(poll.Method, "POST");
        EXPECT_EQ(poll.FormFields().value(0).second, QStringLiteral("VelnoriObserver"));
    }

    // systemctl stop: the stop signal, and a kill only past the unit's stop time (systemd's 90 s when not given).
    const int paradaS = servico.value(QStringLiteral("TimeoutStopSec"), QStringLiteral("90")).toInt();
    ASSERT_TRUE(PararETerminou(agent, paradaS * 1000)) << "ended before the stop, or still running after the unit's "
                                                     << paradaS << " s";
    EXPECT_EQ(agent.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(agent.exitCode(), 0);
    EXPECT_EQ(agent.readAllStandardError().toStdString(),
              "Sem tela (DISPLAY e WAYLAND_DISPLAY não definidos): o agente usa a plataforma offscreen\n");
}

// The autostart entry the README writes is one desktop-file-validate takes (the set-up installs it), and the agent it
// starts polls the kitchen-order webhook host written in the block's first line. The entry carried no host, so an
// agent of a build without one never polled.
TEST_F(ReadmeExamplesTest, TheAutostartEntryIsValidAndItsAgentPollsTheWebhookHostOfTheBlock)
{
    QString bloco = ExemploDoReadme(QStringLiteral("autostart"));
    ASSERT_FALSE(bloco.isEmpty()) << "README.md has no autostart example";
    LocalHttpServer webhook;
    webhook.Route("/webhook/botvelnoriprintercozinha", HttpReply::Text("{}", "application/json"));
    const QString host = HostDe(webhook);
    ASSERT_TRUE(ComOWebhook(bloco, host));
    Colar(bloco); // desktop-file-validate included: it prints nothing for a sound entry
    if (HasFatalFailure())
        return;
    EXPECT_EQ(colado.toStdString(), "");

    QFile entrada(Home() + QStringLiteral("/.config/autostart/velnori-printer.desktop"));
    ASSERT_TRUE(entrada.open(QIODevice::ReadOnly));
    QString exec;
    QString pasta;
    for (const QString &linha : QString::fromUtf8(entrada.readAll()).split(QLatin1Char('\n'))) {
        if (linha.startsWith(QStringLiteral("Exec=")))
            exec = linha.mid(5);
        else if (linha.startsWith(QStringLiteral("Path=")))
            pasta = linha.mid(5);
    }
    EXPECT_TRUE(exec.contains(QStringLiteral("VELNORI_WEBHOOK_HOST=") + host)) << exec.toStdString();
    // Started as the session starts it (its simple quoting is the shell's), this build's agent in its place.
    const QString programa = QStringLiteral("\"%1/build/velnori-printer\"").arg(QStringLiteral(VELNORI_SOURCE_DIR));
    ASSERT_TRUE(exec.contains(programa)) << exec.toStdString();
    exec.replace(programa, QStringLiteral("\"" VELNORI_BINARY_DIR "/velnori-printer\""));
    env.remove(QStringLiteral("VELNORI_WEBHOOK_HOST"));
    agent.setProcessEnvironment(env);
    agent.setWorkingDirectory(QDir(pasta).exists() ? pasta : QStringLiteral(VELNORI_BINARY_DIR));
    agent.start(QStringLiteral("bash"), {QStringLiteral("-c"), QStringLiteral("exec ") + exec});
    ASSERT_TRUE(agent.waitForStarted(10000));
    ASSERT_TRUE(Listening()) << agent.readAllStandardError().toStdString();
    EXPECT_TRUE(Pump([&] { return webhook.RequestCount("/webhook/botvelnoriprintercozinha") > 0; }, 40000))
        << "the agent of the autostart entry never polled " << host.toStdString();
}

// The README's fetch, in a page of another origin of the agent's machine (another port, and localhost), loaded in
// a real browser: the receipt prints, accents intact. Needs Debian's chromium; without it the test skips.
TEST_F(ReadmeExamplesTest, TheWebPageFunctionPrintsFromAPageOfTheAgentsMachine)
{
    if (QPrinterInfo::printerInfo(QStringLiteral("VelnoriPDF")).isNull())
        GTEST_SKIP() << "queue VelnoriPDF not set up (scripts/test-services.sh)";
    const QString chromium = QStandardPaths::findExecutable(QStringLiteral("chromium"));
    if (chromium.isEmpty())
        GTEST_SKIP() << "no browser to load the page (apt-get install chromium)";
    const QString funcao = ExemploDoReadme(QStringLiteral("web-page"));
    ASSERT_FALSE(funcao.isEmpty()) << "README.md has no web-page example";
    const QJsonObject dados = DadosDoExemplo(ExemploDoReadme(QStringLiteral("report")));
    ASSERT_FALSE(dados.isEmpty());
    IniciarComAsConfiguracoesDoReadme(QStringLiteral("VelnoriPDF"), QStringLiteral("TCP:127.0.0.1:9"));
    if (HasFatalFailure())
        return;

    // The page calls the README's function with the report example's data, the customer's name followed by the
    // page's origin so each origin's receipt is told apart, and shows the outcome in its title.
    const QString pagina =
        QStringLiteral("<!doctype html><meta charset=\"utf-8\"><title>pendente</title><script>\n") + NaPortaDoAgente(funcao) +
        QStringLiteral("const dados = [%1];\n"
                       "dados[0].Cliente_Nome += \" \" + location.origin;\n"
                       "imprimirRecibo(dados).then(() => { document.title = \"impresso\"; },\n"
                       "                           (e) => { document.title = \"erro: \" + e; });\n</script>\n")
            .arg(QString::fromUtf8(QJsonDocument(dados).toJson(QJsonDocument::Compact)));
    LocalHttpServer site;
    site.Route("/pagina.html", HttpReply::Text(pagina.toUtf8(), "text/html; charset=utf-8"));
    for (const QString &host : {QStringLiteral("127.0.0.1"), QStringLiteral("localhost")}) {
        const QString origem = QStringLiteral("http://%1:%2").arg(host).arg(site.Port());
        QTemporaryDir perfil;
        QProcess navegador;
        navegador.start(chromium, {QStringLiteral("--headless"), QStringLiteral("--no-sandbox"), QStringLiteral("--disable-gpu"),
                                   QStringLiteral("--disable-quic"), QStringLiteral("--no-first-run"),
                                   QStringLiteral("--disable-background-networking"), QStringLiteral("--disable-component-update"),
                                   QStringLiteral("--disable-sync"), QStringLiteral("--user-data-dir=") + perfil.path(),
                                   QStringLiteral("--virtual-time-budget=10000"), QStringLiteral("--dump-dom"),
                                   origem + QStringLiteral("/pagina.html")});
        const qint64 desde = QDateTime::currentMSecsSinceEpoch();
        ASSERT_TRUE(Pump([&] { return navegador.state() == QProcess::NotRunning; }, 90000)) << origem.toStdString();
        const QString dom = QString::fromUtf8(navegador.readAllStandardOutput());
        EXPECT_TRUE(dom.contains(QStringLiteral("<title>impresso</title>")))
            << origem.toStdString() << "\n" << dom.left(400).toStdString() << navegador.readAllStandardError().right(2000).toStdString();
        const QString pdf = EsperarPdf(desde, {Valor(dados, "Cliente_Nome") + QLatin1Char(' ') + origem,
                                               Valor(dados, "Empresa_NomeFantasia"),
                                               QStringLiteral("##") + Valor(dados, "Valor") + QLatin1Char('#')});
        EXPECT_FALSE(pdf.isEmpty()) << "no receipt from " << origem.toStdString() << " in " << kSpool.toStdString();
    }
    EXPECT_EQ(Erros(), "");
}
