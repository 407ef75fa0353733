#include "AgentProcessFixture.h"
#include "AmostraNFCe.h"
#include "AmostrasRelatorios.h"
#include "support/LocalHttpServer.h"
#include "support/OuvinteTcp.h"
#include "support/RelayCups.h"

#include <QPrinterInfo>
#include <QRegularExpression>
#include <QUrl>

#include <cerrno>
#include <cstring>
#include <vector>

namespace {

class ServicoImpressaoParado : public AgentProcessFixture
{
protected:
    ServicoImpressaoParado() { loja.Route("/nota.xml", HttpReply::Text(amostranfce::Xml(chave), "application/xml")); }

    // Starts the agent printing to VelnoriPDF with `relay` as its print service.
    void StartPrintingThrough(const RelayCups &relay)
    {
        ASSERT_NE(relay.Port(), 0) << relay.Erro().toStdString();
        env.insert(QStringLiteral("CUPS_SERVER"), relay.Endereco());
        StartPrintingTo(QStringLiteral("VelnoriPDF"));
    }

    // The NFC-e cases' invoice, at /nota.xml.
    const QString chave = amostranfce::ChaveUnica();
    LocalHttpServer loja;
};

} // namespace

// A printer chosen in the settings and a CUPS scheduler that does not answer (CUPS_SERVER naming a socket
// nobody listens on): the receipt with its calling system and the report document each leave a failure line
// that names the print service at its address and why it does not answer; no line blames a missing printer,
// which would send the technician to the printer settings, which are right.
TEST_F(ServicoImpressaoParado, FailureLinesNameThePrintServiceNotAMissingPrinter)
{
    const QString socket = m_dir.filePath(QStringLiteral("cups.sock"));
    env.insert(QStringLiteral("CUPS_SERVER"), socket);
    StartPrintingTo(QStringLiteral("VelnoriPDF"));
    if (HasFatalFailure())
        return;

    const QString servico = QStringLiteral("O serviço de impressão (CUPS) em %1 não responde: %2")
                                .arg(socket, QString::fromLocal8Bit(std::strerror(ENOENT)));
    struct Passo
    {
        const char *nome;
        QByteArray corpo;
        QString linha;
    };
    const Passo passos[] = {
        {"NFC-e with its calling system",
         "XML=" + QUrl::toPercentEncoding(loja.Url(QStringLiteral("/nota.xml"))) + "&SistemaVersao=Loja+1.0&QtdImpressao=1",
         QStringLiteral("Erro ao imprimir NFC-e ") + chave + QStringLiteral(": ") + servico},
        {"report document", "TipoImpressao=Recibo40&DadosPrincipais=" + QUrl::toPercentEncoding(amostras::Recibo()),
         QStringLiteral("Erro ao imprimir Recibo: ") + servico},
    };
    for (const Passo &p : passos) {
        SCOPED_TRACE(p.nome);
        EXPECT_EQ(Post(p.corpo), 200);
        // The report document's line comes from its print timer, just after the answer.
        EXPECT_TRUE(Pump([&] { return LogLines().contains(p.linha); }, 30000)) << LogLines().join('\n').toStdString();
    }
    EXPECT_EQ(loja.RequestCount("/nota.xml"), 1) << "the receipt was fetched again";
    const QString log = LogLines().join(QLatin1Char('\n'));
    EXPECT_FALSE(log.contains(QStringLiteral("There is no default printer"))) << log.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("Não existe impressora instalada"))) << log.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("Erro ao consultar nfce"))) << log.toStdString();
}

// CUPS_SERVER names a relay in front of the real scheduler that passes the agent's own question (its default
// destination) and then holds, in turn, every other request, only the queue's PPD download, or only the job's
// submission, as a scheduler that answers and then stalls: what the print asks after its question (Qt's printer
// list and lookup, the job) waits while the agent answers, the print fails within seconds with the print
// service's line, and a stop while the next receipt waits ends the agent within seconds. An NFC-e receipt,
// printed through the shared printer, fails the same way. Each case starts the agent anew.
TEST_F(ServicoImpressaoParado, AServiceThatAnswersAndThenStallsFailsThePrintWithinSeconds)
{
    if (QPrinterInfo::printerInfo("VelnoriPDF").isNull())
        GTEST_SKIP() << "queue VelnoriPDF not set up (scripts/test-services.sh)";
    const QByteArray recibo = "TipoImpressao=Recibo40&DadosPrincipais=" + QUrl::toPercentEncoding(amostras::Recibo());
    const QByteArray nfce =
        "XML=" + QUrl::toPercentEncoding(loja.Url(QStringLiteral("/nota.xml"))) + "&SistemaVersao=Loja+1.0&QtdImpressao=1";
    struct Caso
    {
        const char *nome;
        RelayCups::TRegra regra;
        QByteArray comando;
        QString linha; // before the print service's message
        // Held once the document went whole: the message says it may have printed.
        bool semConfirmacao = false;
    };
    const QString falhaRecibo = QStringLiteral("Erro ao imprimir Recibo: ");
    const QString falhaNFCe = QStringLiteral("Erro ao imprimir NFC-e ") + chave + QStringLiteral(": ");
    const Caso casos[] = {
        {"receipt, every request after the question", RelayCups::TudoMenosDestinoPadrao, recibo, falhaRecibo},
        {"receipt, the PPD download", RelayCups::DownloadPpd, recibo, falhaRecibo},
        {"receipt, the job's submission", RelayCups::EnvioDoTrabalho, recibo, falhaRecibo},
        {"NFC-e, every request after the question", RelayCups::TudoMenosDestinoPadrao, nfce, falhaNFCe},
        {"receipt, its whole document unanswered", RelayCups::DocumentoDoTrabalho, recibo, falhaRecibo, true},
        {"NFC-e, its whole document unanswered", RelayCups::DocumentoDoTrabalho, nfce, falhaNFCe, true},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        RelayCups relay(c.regra);
        StartPrintingThrough(relay);
        if (HasFatalFailure())
            return;
        const int desde = int(LogLines().size());
        const qint64 inicio = Agora();
        const std::unique_ptr<QNetworkReply> trabalho = Enviar(c.comando);
        for (const qint64 aos : {2000, 6000}) {
            Pump([&] { return Agora() - inicio >= aos; }, 10000);
            EXPECT_LT(TempoDoGet(), 1000) << aos << " ms into the print";
        }
        const QString linha = c.linha + (c.semConfirmacao ? QStringLiteral("O serviço de impressão (CUPS) em %1 recebeu o "
                                                                           "documento inteiro, mas não confirmou a "
                                                                           "impressão: %2; ele pode ter sido impresso")
                                                          : QStringLiteral("O serviço de impressão (CUPS) em %1 não responde: %2"))
                                            .arg(relay.Endereco(), QString::fromLocal8Bit(std::strerror(ETIMEDOUT)));
        EXPECT_GT(VerNoLog(linha, int(std::max<qint64>(0, 20000 - (Agora() - inicio))), desde), 0)
            << LogLines().mid(desde).join('\n').toStdString();
        EXPECT_GT(relay.Segurados(), 0) << "nothing was held";

        // The next receipt waits on the stalled scheduler when the stop comes.
        const std::unique_ptr<QNetworkReply> segundo = Enviar(recibo);
        Pump([] { return false; }, 1500);
        EXPECT_LT(TempoParaEncerrar(10000), 10000) << LogLines().mid(desde).join('\n').toStdString();
        EXPECT_EQ(agent.exitStatus(), QProcess::NormalExit);
        agent.kill();
        Terminou(agent, 10000);
    }
}

// A print service that hangs up on a job's document without a word, as a scheduler that restarts does (a relay in
// front of the real one that reads the document whole and closes the connection instead of answering, or closes it
// after the document's first bytes): each print fails within seconds, with a line that says what the agent knows, in
// the connection's reason. Read whole, the document may print ("recebeu o documento inteiro, mas não confirmou ..."),
// and is counted so; cut short, it did not ("não leu o documento inteiro"), and its job was cancelled. A receipt, the
// three copies of an NFC-e (each fails on its own) and a label job of one row on a CUPS queue port. Each case starts
// the agent anew.
TEST_F(ServicoImpressaoParado, AServiceThatHangsUpFailsThePrintWithWhatTheAgentKnows)
{
    if (QPrinterInfo::printerInfo("VelnoriPDF").isNull())
        GTEST_SKIP() << "queue VelnoriPDF not set up (scripts/test-services.sh)";
    OuvinteTcp impressora;
    const FilaCupsRaw fila(QStringLiteral("VelnoriEtqDesligada"), impressora.Porta());
    ASSERT_FALSE(fila.Nome().isEmpty()) << "no raw queue could be added";
    struct Trabalho
    {
        const char *nome;
        QByteArray comando;
        QString linha;    // before the print service's message
        QString contagem; // after it, read whole and cut short
        QString contagemIncerta;
        int falhas;       // lines: one per copy
        qint64 corte;     // the bytes of its document read before the connection is cut
    };
    const QString nfce = QStringLiteral("Erro ao imprimir NFC-e ") + chave + QStringLiteral(": ");
    const Trabalho trabalhos[] = {
        {"receipt", "TipoImpressao=Recibo40&DadosPrincipais=" + QUrl::toPercentEncoding(amostras::Recibo()),
         QStringLiteral("Erro ao imprimir Recibo: "), {}, {}, 1, 3000},
        {"NFC-e of three copies",
         "XML=" + QUrl::toPercentEncoding(loja.Url(QStringLiteral("/nota.xml"))) + "&SistemaVersao=Loja+1.0&QtdImpressao=3",
         nfce, {}, {}, 3, 3000},
        {"label row on a CUPS queue", ComandoEtiquetasOS(3),
         QStringLiteral("Erro ao executar o comando OSEtiquetaArgox: Erro ao enviar dados para a porta RAW:") + fila.Nome()
             + QStringLiteral(": "),
         QStringLiteral("; 0 de 1 linhas enviadas à impressora"),
         QStringLiteral("; 0 de 1 linhas enviadas à impressora e 1 sem confirmação"), 1, 100},
    };
    for (const Trabalho &t : trabalhos) {
        for (const bool inteiro : {true, false}) {
            SCOPED_TRACE(std::string(t.nome) + (inteiro ? ", read whole" : ", cut short"));
            RelayCups relay(RelayCups::DocumentoDoTrabalho);
            relay.Desligar(inteiro ? -1 : t.corte);
            ASSERT_NE(relay.Port(), 0) << relay.Erro().toStdString();
            env.insert(QStringLiteral("CUPS_SERVER"), relay.Endereco());
            StartPrintingTo(QStringLiteral("VelnoriPDF"), QStringLiteral("RAW:") + fila.Nome());
            if (HasFatalFailure())
                return;
            const int desde = int(LogLines().size());
            const qint64 inicio = Agora();
            const std::unique_ptr<QNetworkReply> pedido = Enviar(t.comando);
            const auto falhas = [&] { return LogLines().mid(desde).filter(QRegularExpression(QStringLiteral("^") + QRegularExpression::escape(t.linha))); };
            EXPECT_TRUE(Pump([&] { return falhas().size() >= t.falhas; }, 20000)) << LogLines().mid(desde).join('\n').toStdString();
            EXPECT_LT(Agora() - inicio, 20000);
            // Read whole, the scheduler ended the connection in order; else it was reset, which a write then under
            // way may find as a connection already gone.
            QStringList aceitas;
            for (const int erro : inteiro ? std::vector<int>{EPIPE} : std::vector<int>{ECONNRESET, EPIPE}) {
                const QString motivo = QString::fromLocal8Bit(std::strerror(erro));
                aceitas << t.linha + (inteiro ? QStringLiteral("O serviço de impressão (CUPS) em %1 recebeu o documento "
                                                               "inteiro, mas não confirmou a impressão: %2; ele pode ter "
                                                               "sido impresso%3")
                                                    .arg(relay.Endereco(), motivo, t.contagemIncerta)
                                              : QStringLiteral("O serviço de impressão (CUPS) em %1 não leu o documento "
                                                               "inteiro: %2%3")
                                                    .arg(relay.Endereco(), motivo, t.contagem));
            }
            for (const QString &l : falhas())
                EXPECT_TRUE(aceitas.contains(l)) << l.toStdString();
            EXPECT_EQ(relay.Desligados(), t.falhas);
            EXPECT_EQ(relay.SeguradosInteiros(), inteiro ? t.falhas : 0);
            agent.kill();
            Terminou(agent, 10000);
        }
    }
}

// The stop that comes while a print waits on a scheduler that answered and then stalled gives the print up at once,
// and what it left undone is named among what to send again: the NFC-e command, still waiting for its answer, is
// refused as the stop refuses every request (never 200, which the web application takes for printed), and the
// report document, whose command was answered when it was filled, leaves its document line. A print whose whole
// document the scheduler took before it stalled may have printed: it is refused and named all the same (a receipt
// twice is better than none), but its line says so ("não confirmado"), apart from those that surely did not print.
TEST_F(ServicoImpressaoParado, AStopDuringAStalledPrintNamesWhatItLeftUndone)
{
    if (QPrinterInfo::printerInfo("VelnoriPDF").isNull())
        GTEST_SKIP() << "queue VelnoriPDF not set up (scripts/test-services.sh)";
    const QString link = loja.Url(QStringLiteral("/nota.xml"));
    const QByteArray nfce = "XML=" + QUrl::toPercentEncoding(link) + "&SistemaVersao=Loja+1.0&QtdImpressao=1";
    const QByteArray recibo = "TipoImpressao=Recibo40&DadosPrincipais=" + QUrl::toPercentEncoding(amostras::Recibo());
    const QString naoConfirmado = QStringLiteral(" não confirmado: o agente está sendo fechado; o serviço de impressão "
                                                 "(CUPS) recebeu o documento inteiro, mas não confirmou a impressão: ele "
                                                 "pode ter sido impresso");
    struct Caso
    {
        const char *nome;
        RelayCups::TRegra regra;
        QByteArray comando;
        QString imprimindo; // the line written as the print begins
        QString naoFeito;   // the line that names it
        int status;         // its command's answer
        bool documentoInteiro = false; // the stop comes once the held document came whole
    };
    const Caso casos[] = {
        {"NFC-e", RelayCups::TudoMenosDestinoPadrao, nfce, QStringLiteral("Imprimindo NFC-e ") + chave,
         QStringLiteral("Comando XML ") + link
             + QStringLiteral(" não executado: o agente está sendo fechado; 0 de 1 cópias impressas"),
         503},
        {"report document", RelayCups::TudoMenosDestinoPadrao, recibo, QStringLiteral("Imprimindo Recibo"),
         QStringLiteral("Documento Recibo do comando Recibo40 não impresso: o agente está sendo fechado"), 200},
        {"NFC-e, its whole document unanswered", RelayCups::DocumentoDoTrabalho, nfce,
         QStringLiteral("Imprimindo NFC-e ") + chave,
         QStringLiteral("Comando XML ") + link + naoConfirmado + QStringLiteral("; 0 de 1 cópias impressas e 1 sem confirmação"),
         503, true},
        {"report document, its whole document unanswered", RelayCups::DocumentoDoTrabalho, recibo,
         QStringLiteral("Imprimindo Recibo"), QStringLiteral("Documento Recibo do comando Recibo40") + naoConfirmado, 200,
         true},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        RelayCups relay(c.regra);
        StartPrintingThrough(relay);
        if (HasFatalFailure())
            return;
        const int desde = int(LogLines().size());
        const std::unique_ptr<QNetworkReply> trabalho = Enviar(c.comando);
        ASSERT_GT(VerNoLog(c.imprimindo, 20000, desde), 0) << LogLines().mid(desde).join('\n').toStdString();
        // Well within the 3 s the stalled call is given before it fails by itself (the held document's: from when
        // it came whole, as the print waits for its answer).
        if (c.documentoInteiro)
            ASSERT_TRUE(Pump([&] { return relay.SeguradosInteiros() > 0; }, 20000)) << "the document did not come whole";
        else
            Pump([] { return false; }, 500);
        EXPECT_LT(TempoParaEncerrar(10000), 10000);
        Pump([&] { return trabalho->isFinished(); }, 20000);
        EXPECT_EQ(trabalho->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), c.status);
        const QStringList linhas = LogLines().mid(desde);
        EXPECT_EQ(ParaReenviar(linhas).join('\n').toStdString(), c.naoFeito.toStdString())
            << linhas.join('\n').toStdString();
        EXPECT_TRUE(linhas.filter(QStringLiteral("não responde")).isEmpty()) << linhas.join('\n').toStdString();
        agent.kill();
        Terminou(agent, 10000);
    }
}

// The label printer on a CUPS queue ("RAW:<queue>") and a print service that holds the row's submission: SIGTERM 1.5 s
// into a three-label service-order job, with a receipt kept behind it. The stop gives the submission up, and the job
// is not taken for printed: its request is refused as the stop refuses every request, and the README's grep lists
// it, with the rows it sent of all, and the receipt; no line calls the stop a port's failure. A row whose raw job the
// print service took whole, unanswered, may have printed: the job's line says "não confirmado" then.
TEST_F(ServicoImpressaoParado, AStopDuringALabelJobsSubmissionRefusesItAndNamesIt)
{
    if (QPrinterInfo::printerInfo("VelnoriPDF").isNull())
        GTEST_SKIP() << "queue VelnoriPDF not set up (scripts/test-services.sh)";
    struct Caso
    {
        const char *nome;
        RelayCups::TRegra regra;
        bool documentoInteiro; // the stop comes once the held document came whole
        QString linha;         // the label job's line
    };
    const Caso casos[] = {
        {"submission held", RelayCups::EnvioDoTrabalho, false,
         QStringLiteral("Comando OSEtiquetaArgox não executado: o agente está sendo fechado; 0 de 1 linhas enviadas à "
                        "impressora")},
        {"whole document unanswered", RelayCups::DocumentoDoTrabalho, true,
         QStringLiteral("Comando OSEtiquetaArgox não confirmado: o agente está sendo fechado; o serviço de impressão "
                        "(CUPS) recebeu o documento inteiro, mas não confirmou a impressão: ele pode ter sido impresso; "
                        "0 de 1 linhas enviadas à impressora e 1 sem confirmação")},
    };
    OuvinteTcp impressora;
    const FilaCupsRaw fila(QStringLiteral("VelnoriEtqParada"), impressora.Porta());
    ASSERT_FALSE(fila.Nome().isEmpty()) << "no raw queue could be added";
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        RelayCups relay(c.regra);
        ASSERT_NE(relay.Port(), 0) << relay.Erro().toStdString();
        env.insert(QStringLiteral("CUPS_SERVER"), relay.Endereco());
        StartPrintingTo(QStringLiteral("VelnoriPDF"), QStringLiteral("RAW:") + fila.Nome());
        if (HasFatalFailure())
            return;
        const int desde = int(LogLines().size());

        const qint64 inicio = Agora();
        const std::unique_ptr<QNetworkReply> etiquetas = Enviar(ComandoEtiquetasOS(3));
        ASSERT_GT(VerNoLog(QStringLiteral("TipoImpressao: OSEtiquetaArgox"), 20000, desde), 0) << "the label job did not start";
        EXPECT_EQ(Post("TipoImpressao=Recibo40&DadosPrincipais=" + QUrl::toPercentEncoding(amostras::Recibo())), 200)
            << "the receipt was not kept";
        if (c.documentoInteiro)
            ASSERT_TRUE(Pump([&] { return relay.SeguradosInteiros() > 0; }, 20000)) << "the document did not come whole";
        else
            ASSERT_TRUE(Pump([&] { return relay.Segurados() > 0; }, 20000)) << "the row's submission was not held";
        // Well within the 3 s a held call is given before it fails by itself (the held document's: from when it came
        // whole, as the row waits for its answer).
        if (!c.documentoInteiro)
            Pump([&] { return Agora() - inicio >= 1500; }, 1500);
        agent.terminate();
        ASSERT_TRUE(Terminou(agent, 30000));
        EXPECT_EQ(agent.exitStatus(), QProcess::NormalExit);
        ASSERT_TRUE(Pump([&] { return etiquetas->isFinished(); }, 20000));
        EXPECT_EQ(etiquetas->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 503)
            << "the cut job taken for printed";

        const QStringList log = LogLines().mid(desde);
        // What was kept is named as the stop begins, the cut job when it ends.
        EXPECT_EQ(ParaReenviarEmOrdem(log).join('\n').toStdString(),
                  EmOrdem({QStringLiteral("Comando Recibo40 não executado: o agente está sendo fechado"), c.linha})
                      .join('\n')
                      .toStdString())
            << log.join('\n').toStdString();
        EXPECT_TRUE(log.filter(QStringLiteral("Erro ao executar")).isEmpty()) << log.join('\n').toStdString();
    }
}
