#include "AgentFixture.h"
#include "AmostraNFCe.h"
#include "AmostrasRelatorios.h"

#include "danfce/PdvDANFCeBandFr.h"
#include "danfce/PdvDANFCeBandFrA4.h"
#include "danfce/PdvFormatadores.h"
#include "nfe/PdvNFe.h"
#include "nfe/PdvNFeNotasFiscais.h"
#include "platform/HttpCommandServer.h"
#include "platform/ReportEngine.h"
#include "support/CupsdProprio.h"
#include "support/Esperar.h"
#include "support/LocalHttpServer.h"
#include "support/PdfText.h"
#include "support/TesteNoFilho.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QImage>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPrintPreviewDialog>
#include <QPrinterInfo>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSizeF>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <cups/cups.h>

#include <functional>

namespace {

const QString kSemPedido = QStringLiteral("Não imprimir");

// Answers, from inside their event loops, every modal the NFC-e job opens: each receipt choice dialog with
// the next of `escolhas` (an empty text cancels it), each preview by closing it. What was offered and shown
// is recorded.
class Respostas
{
public:
    explicit Respostas(QStringList escolhas = {}) : m_escolhas(std::move(escolhas))
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] { Responder(); });
        m_timer.start(20);
    }

    struct Escolha
    {
        QString Titulo;
        QStringList Itens;
        int Marcado = -1;
    };
    QList<Escolha> dialogos;
    QStringList previas;            // window titles
    std::function<void()> durantePrevia;

private:
    void Responder()
    {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal || m_respondendo)
            return;
        m_respondendo = true;
        if (auto *previa = qobject_cast<QPrintPreviewDialog *>(modal)) {
            previas << previa->windowTitle();
            if (durantePrevia)
                durantePrevia();
            previa->reject();
        } else if (auto *dlg = qobject_cast<QDialog *>(modal); dlg && !dlg->findChildren<QRadioButton *>().isEmpty()) {
            Escolha e;
            e.Titulo = dlg->windowTitle();
            const auto radios = dlg->findChildren<QRadioButton *>();
            for (int i = 0; i < radios.size(); ++i) {
                e.Itens << radios[i]->text();
                if (radios[i]->isChecked())
                    e.Marcado = i;
            }
            dialogos << e;
            const QString escolha = m_escolhas.value(int(dialogos.size()) - 1);
            if (escolha.isEmpty()) {
                dlg->reject();
            } else {
                for (QRadioButton *r : radios)
                    if (r->text() == escolha)
                        r->setChecked(true);
                for (QPushButton *b : dlg->findChildren<QPushButton *>())
                    if (b->text().remove(QLatin1Char('&')) == QLatin1String("OK"))
                        b->click();
            }
        }
        m_respondendo = false;
    }

    QStringList m_escolhas;
    QTimer m_timer;
    bool m_respondendo = false;
};

// A window whose settings, log and timers stay in the test, and a local server with the sample NFC-e
// under its own access key.
class ImprimirNFCe : public AgentFixture
{
protected:
    void SetUp() override
    {
        AgentFixture::SetUp();
        chave = amostranfce::ChaveUnica();
        servidor.Route("/nota.xml", HttpReply::Text(amostranfce::Xml(chave), "application/xml"));
    }

    void TearDown() override
    {
        // The shared printer keeps what a print selected; later tests start from no printer name.
        RptPrinter().PrinterName.clear();
        AgentFixture::TearDown();
    }

    std::unique_ptr<TWqPrincipal> Janela(const QString &impressora = QString(), const QString &logo = QString(),
                                         bool semTela = false)
    {
        TOpcoesAgente opcoes = Opcoes();
        opcoes.SemTela = semTela;
        auto w = std::make_unique<TWqPrincipal>(opcoes);
        QuietTimers(*w);
        w->PausaTentativaNFCeMs = 1;
        TConfiguracoesAgente cfg;
        cfg.ImpressoraPadrao = impressora;
        cfg.CaminhoLogotipo = logo;
        w->DefinirConfiguracoes(cfg);
        return w;
    }

    static THttpRequestInfo Post(const QList<QPair<QString, QString>> &params)
    {
        THttpRequestInfo r;
        r.Command = QStringLiteral("POST");
        r.Params = params;
        return r;
    }

    THttpRequestInfo PostNota(const QString &qtd, const QString &sistema = QStringLiteral("Loja 1.0"))
    {
        return Post({{QStringLiteral("XML"), servidor.Url(QStringLiteral("/nota.xml"))},
                     {QStringLiteral("SistemaVersao"), sistema},
                     {QStringLiteral("Usuario"), QStringLiteral("Ana")},
                     {QStringLiteral("QtdImpressao"), qtd}});
    }

    QString Log() const { return LogLines().join(QLatin1Char('\n')); }
    // Runs the message loop until `feito` holds (or some seconds pass): what waits its turn runs from it.
    static bool Esperar(const std::function<bool()> &feito, int ms = 30000) { return EsperarAte(feito, ms); }
    // The lines written from line `desde` on that start with one of `inicios`.
    QStringList LinhasDesde(qsizetype desde, const QStringList &inicios) const
    {
        QStringList linhas = LogLines().mid(desde);
        linhas.removeIf([&](const QString &l) {
            return std::none_of(inicios.begin(), inicios.end(), [&](const QString &i) { return l.startsWith(i); });
        });
        return linhas;
    }
    static QStringList BoxesShown()
    {
        QStringList caixas;
        for (QWidget *top : QApplication::topLevelWidgets())
            if (auto *caixa = qobject_cast<QMessageBox *>(top); caixa && caixa->isVisible())
                caixas << caixa->text();
        return caixas;
    }
    int Linhas(const QString &inicio) const
    {
        const QStringList linhas = LogLines();
        return int(std::count_if(linhas.begin(), linhas.end(), [&](const QString &l) { return l.startsWith(inicio); }));
    }

    // The PDFs cups-pdf wrote for this test's key (their job title), once `quantos` are there. The queue prints one
    // job at a time, every test's on the machine: the wait goes on while it still has jobs, up to four minutes.
    QStringList PdfsDaChave(int quantos) const
    {
        const QString pasta = QStringLiteral("/var/spool/cups-pdf/VELNORI");
        const QStringList filtro{QStringLiteral("*") + chave + QStringLiteral("*.pdf")};
        const qint64 inicio = QDateTime::currentMSecsSinceEpoch();
        const auto filaOcupada = [] {
            cups_job_t *trabalhos = nullptr;
            const int n = cupsGetJobs2(CUPS_HTTP_DEFAULT, &trabalhos, "VelnoriPDF", 0, CUPS_WHICHJOBS_ACTIVE);
            cupsFreeJobs(n, trabalhos);
            return n > 0;
        };
        QStringList arquivos;
        for (;;) {
            const qint64 passados = QDateTime::currentMSecsSinceEpoch() - inicio;
            if (passados > 240000 || (passados > 90000 && !filaOcupada()))
                break;
            arquivos = QDir(pasta).entryList(filtro, QDir::Files, QDir::Time | QDir::Reversed);
            if (arquivos.size() >= quantos)
                break;
            QCoreApplication::processEvents();
            QThread::msleep(200);
        }
        QThread::msleep(500); // one more would show up by now
        arquivos = QDir(pasta).entryList(filtro, QDir::Files, QDir::Time | QDir::Reversed);
        for (QString &a : arquivos)
            a = pasta + QLatin1Char('/') + a;
        return arquivos;
    }

    static QString Compacto(QString texto) { return texto.simplified(); }

    // The first page's size in millimetres, as pdfinfo reads it (one page expected).
    static QSizeF TamanhoPaginaMm(const QString &pdf)
    {
        QProcess info;
        info.start(QStringLiteral("pdfinfo"), {pdf});
        info.waitForFinished(30000);
        const QString saida = QString::fromUtf8(info.readAllStandardOutput());
        const QRegularExpressionMatch m =
            QRegularExpression(QStringLiteral("Page size:\\s+([0-9.]+) x ([0-9.]+) pts")).match(saida);
        EXPECT_TRUE(saida.contains(QRegularExpression(QStringLiteral("Pages:\\s+1\\b")))) << saida.toStdString();
        if (!m.hasMatch())
            return {};
        const double mmPorPonto = 25.4 / 72;
        return {m.captured(1).toDouble() * mmPorPonto, m.captured(2).toDouble() * mmPorPonto};
    }

    LocalHttpServer servidor;
    QString chave;
};

} // namespace

TEST_F(ImprimirNFCe, CopiesFollowQtdImpressaoAsAnIntegerOrOne)
{
    struct Caso
    {
        const char *qtd;
        int copias;
    };
    const Caso casos[] = {{"2", 2}, {"abc", 1}, {"", 1}, {"0", 0}, {"-3", 0}};
    auto w = Janela();
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.qtd);
        const qsizetype antes = LogLines().size();
        Respostas respostas;
        bool ocupadoDurante = true;
        respostas.durantePrevia = [&] { ocupadoDurante = ocupadoDurante && w->TrabalhoEmAndamento(); };
        w->svsCommandGet(PostNota(QString::fromLatin1(c.qtd)));
        // No printer configured: each copy opens the detailed roll receipt in the preview, without a dialog.
        EXPECT_EQ(respostas.previas.size(), c.copias);
        for (const QString &titulo : respostas.previas)
            EXPECT_EQ(titulo, chave + QStringLiteral("-nfe.xml"));
        EXPECT_TRUE(respostas.dialogos.isEmpty());
        EXPECT_TRUE(ocupadoDurante);
        EXPECT_FALSE(w->TrabalhoEmAndamento());
        const QString log = LogLines().mid(antes).join(QLatin1Char('\n'));
        QString falta;
        EXPECT_TRUE(pdftest::InOrder(log, {"Recebendo comando...", "Recebendo comando (POST)", "XML...",
                                           "Obtendo resposta link: " + servidor.Url(QStringLiteral("/nota.xml")),
                                           "Resposta...", "<infNFe Id=\"NFe" + chave, amostranfce::Emitente,
                                           QString("QtdImpressao: " + QString::fromLatin1(c.qtd)).trimmed()},
                                     &falta))
            << falta.toStdString();
        EXPECT_FALSE(log.contains(QStringLiteral("Erro ao consultar nfce")));
    }
    // The collection keeps the last document loaded; the receipt component is linked to the NF-e component.
    ASSERT_EQ(w->PdvNFe->NotasFiscais().Count(), 1);
    EXPECT_EQ(w->PdvNFeDANFCeBand->PdvNFe(), w->PdvNFe);
    EXPECT_EQ(servidor.RequestCount("/nota.xml"), int(std::size(casos)));
}

// An answer holding two invoices loads both; each copy is the receipt of the first.
TEST_F(ImprimirNFCe, AnAnswerWithTwoInvoicesPrintsTheFirst)
{
    const QString segunda = amostranfce::ChaveUnica();
    servidor.Route("/duas.xml", HttpReply::Text(amostranfce::Xml(chave) + "\r\n" + amostranfce::Xml(segunda),
                                                "application/xml"));
    auto w = Janela();
    Respostas respostas;
    w->svsCommandGet(Post({{QStringLiteral("XML"), servidor.Url(QStringLiteral("/duas.xml"))},
                           {QStringLiteral("SistemaVersao"), QStringLiteral("Loja")},
                           {QStringLiteral("QtdImpressao"), QStringLiteral("2")}}));
    ASSERT_EQ(w->PdvNFe->NotasFiscais().Count(), 2);
    EXPECT_EQ(w->PdvNFe->NotasFiscais().Items(1)->NumID(), segunda);
    EXPECT_EQ(respostas.previas, QStringList(2, chave + QStringLiteral("-nfe.xml")));
    EXPECT_EQ(Linhas(QStringLiteral("Erro ao consultar nfce")), 0);
}

// A count no sale needs (a mistyped field) would keep every other command turned away for hours: it is
// refused before the link is fetched, and the daily log says why.
TEST_F(ImprimirNFCe, ACopyCountAboveTheBoundIsRefusedBeforeTheFetch)
{
    auto w = Janela();
    for (const char *qtd : {"101", "2000000000"}) {
        SCOPED_TRACE(qtd);
        Respostas respostas;
        w->svsCommandGet(PostNota(QString::fromLatin1(qtd)));
        EXPECT_TRUE(respostas.previas.isEmpty());
        EXPECT_EQ(LogLines().constLast(),
                  QStringLiteral("Erro ao executar o comando XML: Quantidade de cópias acima do limite de 100: ")
                      + QString::fromLatin1(qtd));
        EXPECT_FALSE(w->TrabalhoEmAndamento());
    }
    EXPECT_EQ(servidor.RequestCount("/nota.xml"), 0);

    // The bound itself is a count a shop may ask for: every copy prints.
    Respostas respostas;
    w->svsCommandGet(PostNota(QStringLiteral("100")));
    EXPECT_EQ(respostas.previas.size(), 100);
    EXPECT_EQ(Linhas(QStringLiteral("QtdImpressao: 100")), 1);
}

TEST_F(ImprimirNFCe, ADeadLinkIsTriedFiftyOneTimesAndTheAgentKeepsAnswering)
{
    {
        const TWqPrincipal padrao(Opcoes());
        EXPECT_EQ(padrao.MaxTentativasNFCe, 51);
        EXPECT_EQ(padrao.PausaTentativaNFCeMs, 500);
    }
    auto w = Janela();
    const QString link = QStringLiteral("http://127.0.0.1:%1/nota.xml").arg(LocalHttpServer::UnusedPort());
    w->svsCommandGet(Post({{QStringLiteral("XML"), link}, {QStringLiteral("SistemaVersao"), QStringLiteral("Loja")}}));
    EXPECT_EQ(Linhas(QStringLiteral("Obtendo resposta link: ") + link), 51);
    EXPECT_EQ(Linhas(QStringLiteral("Erro ao consultar nfce: ")), 51);
    EXPECT_EQ(Linhas(QStringLiteral("QtdImpressao: ")), 0);
    EXPECT_FALSE(w->TrabalhoEmAndamento());

    w->svsCommandGet(Post({{QStringLiteral("TipoImpressao"), QStringLiteral("depois")}}));
    EXPECT_EQ(LogLines().constLast(), QStringLiteral("TipoImpressao: depois"));
}

TEST_F(ImprimirNFCe, AnAnswerThatIsNoInvoiceIsAFailedAttemptAndPrintsNothing)
{
    servidor.Route("/sessao", HttpReply::Text("<html><body>Sessão expirada</body></html>", "text/html"));
    auto w = Janela();
    w->MaxTentativasNFCe = 2;
    Respostas respostas;
    w->svsCommandGet(Post({{QStringLiteral("XML"), servidor.Url(QStringLiteral("/sessao"))},
                           {QStringLiteral("SistemaVersao"), QStringLiteral("Loja")}}));
    EXPECT_EQ(Linhas(QStringLiteral("Erro ao consultar nfce: A resposta não contém nenhuma NF-e")), 2);
    EXPECT_EQ(servidor.RequestCount("/sessao"), 2);
    EXPECT_EQ(Linhas(QStringLiteral("QtdImpressao: ")), 0);
    EXPECT_TRUE(respostas.previas.isEmpty());
    EXPECT_FALSE(w->TrabalhoEmAndamento());
}

TEST_F(ImprimirNFCe, WithACallingSystemAPrintErrorIsShownAndNotFetchedAgain)
{
    auto w = Janela(QStringLiteral("VelnoriFilaQueNaoExiste"));
    w->svsCommandGet(PostNota(QStringLiteral("2")));
    EXPECT_EQ(servidor.RequestCount("/nota.xml"), 1);
    EXPECT_EQ(Linhas(QStringLiteral("Erro ao consultar nfce")), 0);
    EXPECT_FALSE(w->TrabalhoEmAndamento());
    // Both copies failed alike: one box, which does not hold the agent.
    const QStringList caixas = BoxesShown();
    ASSERT_EQ(caixas.size(), 1);
    EXPECT_TRUE(caixas[0].startsWith(QStringLiteral("Ocorreu o seguinte erro: ")));
    EXPECT_TRUE(caixas[0].contains(QStringLiteral("VelnoriFilaQueNaoExiste")));
}

// A printer removed or renamed since it was chosen: every copy handed to it and every copy that fails leave
// a line in the daily log, where a shop whose screen nobody watches looks. With a calling system the copies end
// there (the box besides); in the dialog case the failure still fails the attempt, which is tried again.
TEST_F(ImprimirNFCe, APrinterThatIsGoneLeavesALinePerCopyAndPerFailure)
{
    const QString via1 = QStringLiteral("Imprimindo NFC-e ") + chave + QStringLiteral(": via 1 de 2");
    const QString via2 = QStringLiteral("Imprimindo NFC-e ") + chave + QStringLiteral(": via 2 de 2");
    const QString motivo = QStringLiteral("Impressora \"ImpressoraRemovida\" não encontrada");
    const QString falha = QStringLiteral("Erro ao imprimir NFC-e ") + chave + QStringLiteral(": ") + motivo;
    const QString novaTentativa = QStringLiteral("Erro ao consultar nfce: Ocorreu o seguinte erro: ") + motivo;
    struct Caso
    {
        const char *nome;
        QString sistema;
        QStringList escolhas;
        QStringList linhas;
        int buscas;
        int caixas;
    };
    const Caso casos[] = {
        {"calling system", QStringLiteral("Loja 1.0"), {}, {via1, falha, via2, falha}, 1, 1},
        {"dialog", QString(), {QStringLiteral("DANFCe Detalhado"), QStringLiteral("DANFCe Detalhado")},
         {via1, falha, novaTentativa, via1, falha, novaTentativa}, 2, 0},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        auto w = Janela(QStringLiteral("ImpressoraRemovida"));
        w->MaxTentativasNFCe = 2;
        const qsizetype antes = LogLines().size();
        const int buscasAntes = servidor.RequestCount("/nota.xml");
        Respostas respostas(c.escolhas);
        w->svsCommandGet(PostNota(QStringLiteral("2"), c.sistema));
        EXPECT_EQ(LinhasDesde(antes, {QStringLiteral("Imprimindo NFC-e"), QStringLiteral("Erro ao ")}), c.linhas);
        EXPECT_EQ(servidor.RequestCount("/nota.xml") - buscasAntes, c.buscas);
        EXPECT_EQ(BoxesShown().size(), c.caixas);
        EXPECT_TRUE(respostas.previas.isEmpty());
        EXPECT_FALSE(w->TrabalhoEmAndamento());
    }
}

// A printer that exists but turns every job away (cupsreject): CUPS refuses each copy, and each copy leaves its
// failure with CUPS's reason instead of passing for printed. Runs in a child of this test program whose CUPS is a
// scheduler of the test's own, where that queue touches nobody else's prints.
TEST_F(ImprimirNFCe, AQueueThatTurnsJobsAwayLeavesAFailurePerCopy)
{
    if (qEnvironmentVariableIsSet("VELNORI_TESTE_FILA_RECUSANDO")) {
        auto w = Janela(QStringLiteral("Recusa"));
        const QString via = QStringLiteral("Imprimindo NFC-e ") + chave + QStringLiteral(": via %1 de 2");
        const QString falha = QStringLiteral("Erro ao imprimir NFC-e ") + chave +
                              QStringLiteral(": Falha ao enviar a impressão para Recusa: ");
        w->svsCommandGet(PostNota(QStringLiteral("2")));
        const QStringList linhas = LinhasDesde(0, {QStringLiteral("Imprimindo NFC-e"), QStringLiteral("Erro ao ")});
        ASSERT_EQ(linhas.size(), 4) << Log().toStdString();
        EXPECT_EQ(linhas[0], via.arg(1));
        EXPECT_TRUE(linhas[1].startsWith(falha) && linhas[1].size() > falha.size()) << linhas[1].toStdString();
        EXPECT_EQ(linhas[2], via.arg(2));
        EXPECT_EQ(linhas[3], linhas[1]);
        EXPECT_EQ(servidor.RequestCount("/nota.xml"), 1);
        EXPECT_FALSE(w->TrabalhoEmAndamento());
        return;
    }

    CupsdProprio cups(m_dir.filePath(QStringLiteral("cups")));
    if (CupsdProprio::Executavel().isEmpty())
        GTEST_SKIP() << "cupsd not installed";
    ASSERT_FALSE(cups.Socket().isEmpty()) << cups.Erro().toStdString();
    ASSERT_TRUE(cups.Lpadmin({"-p", "Recusa", "-E", "-v", "socket://127.0.0.1:9"}));
    ASSERT_TRUE(Executar(QStringLiteral("cupsreject"), {QStringLiteral("Recusa")}, cups.Ambiente()));

    QProcessEnvironment env = cups.Ambiente();
    env.insert(QStringLiteral("VELNORI_TESTE_FILA_RECUSANDO"), QStringLiteral("1"));
    const TTesteNoFilho filho = RodarNoFilho(env);
    EXPECT_TRUE(filho.Passou) << filho.Saida.toStdString();
}

// Without a screen nobody can close a preview or answer the choice: each copy says in the daily log why
// nothing printed, the job ends without fetching again, and the agent takes the next command.
TEST_F(ImprimirNFCe, WithoutAScreenNoCopyWaitsForAPerson)
{
    const QString semImpressora = QStringLiteral(": nenhuma impressora definida nas configurações e o agente está sem "
                                                 "tela; a visualização não foi aberta e nada foi impresso");
    const QString semEscolha = QStringLiteral(": sem \"SistemaVersao\" o agente perguntaria qual DANFCe imprimir "
                                              "(resumido, detalhado, A4 ou nenhum), mas está sem tela e nada foi impresso");
    struct Caso
    {
        const char *nome;
        QString impressora;
        QString sistema;
        QString motivo;
    };
    const Caso casos[] = {
        {"calling system, no printer", QString(), QStringLiteral("Loja 1.0"), semImpressora},
        {"dialog, no printer", QString(), QString(), semEscolha},
        // The question stands whatever the printer: the calling page chose to ask.
        {"dialog, a printer", QStringLiteral("ImpressoraRemovida"), QString(), semEscolha},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        auto w = Janela(c.impressora, QString(), true);
        const qsizetype antes = LogLines().size();
        const int buscasAntes = servidor.RequestCount("/nota.xml");
        Respostas respostas({QStringLiteral("DANFCe Detalhado"), QStringLiteral("DANFCe Detalhado")});
        w->svsCommandGet(PostNota(QStringLiteral("2"), c.sistema));
        const QString nota = QStringLiteral("NFC-e ") + chave;
        EXPECT_EQ(LinhasDesde(antes, {nota, QStringLiteral("Imprimindo"), QStringLiteral("Erro ao")}),
                  (QStringList{nota + QStringLiteral(", via 1 de 2") + c.motivo, nota + QStringLiteral(", via 2 de 2") + c.motivo}));
        EXPECT_TRUE(respostas.dialogos.isEmpty());
        EXPECT_TRUE(respostas.previas.isEmpty());
        EXPECT_TRUE(BoxesShown().isEmpty());
        EXPECT_EQ(servidor.RequestCount("/nota.xml") - buscasAntes, 1);
        EXPECT_FALSE(w->TrabalhoEmAndamento());
        w->svsCommandGet(Post({{QStringLiteral("TipoImpressao"), QStringLiteral("depois")}}));
        EXPECT_EQ(LogLines().constLast(), QStringLiteral("TipoImpressao: depois"));
    }
}

TEST_F(ImprimirNFCe, WithoutACallingSystemEachCopyAsksForItsReceipt)
{
    auto w = Janela();
    {
        Respostas respostas({kSemPedido, QStringLiteral("DANFCe Resumido")});
        w->svsCommandGet(PostNota(QStringLiteral("2"), QString()));
        const QStringList itens{"DANFCe Resumido", "DANFCe Detalhado", "DANFCe Detalhado em papel A4", "Não imprimir"};
        ASSERT_EQ(respostas.dialogos.size(), 2);
        for (const Respostas::Escolha &e : respostas.dialogos) {
            EXPECT_EQ(e.Itens, itens);
            EXPECT_EQ(e.Marcado, 1);
            EXPECT_TRUE(e.Titulo.isEmpty()) << e.Titulo.toStdString();
        }
        // Nothing for the first copy, the summary roll receipt (in the preview, as no detailed print changed
        // it) for the second.
        EXPECT_EQ(respostas.previas, QStringList{chave + QStringLiteral("-nfe.xml")});
        EXPECT_EQ(Linhas(QStringLiteral("Erro ao consultar nfce")), 0);
    }

    // Cancelling prints nothing and is no failure.
    Respostas cancelar({QString()});
    w->svsCommandGet(PostNota(QStringLiteral("1"), QString()));
    EXPECT_EQ(cancelar.dialogos.size(), 1);
    EXPECT_TRUE(cancelar.previas.isEmpty());
    EXPECT_EQ(Linhas(QStringLiteral("Erro ao consultar nfce")), 0);
}

TEST_F(ImprimirNFCe, OnPaperTheDetailedAndSummaryRollReceiptsAndTheA4Receipt)
{
    if (QPrinterInfo::printerInfo("VelnoriPDF").isNull())
        GTEST_SKIP() << "queue VelnoriPDF not set up (scripts/test-services.sh)";
    auto w = Janela(QStringLiteral("VelnoriPDF"));
    w->svsCommandGet(PostNota(QStringLiteral("1")));
    // The detailed print left the roll component on the printer: the summary chosen later goes there too. The
    // answers end with this scope, so that none of them can cancel the A4 receipt's choice below.
    {
        Respostas respostas({kSemPedido, QStringLiteral("DANFCe Resumido")});
        w->svsCommandGet(PostNota(QStringLiteral("2"), QString()));
        EXPECT_TRUE(respostas.previas.isEmpty());
        const QStringList pdfs = PdfsDaChave(2);
        ASSERT_EQ(pdfs.size(), 2) << pdfs.join(' ').toStdString();
        const QString detalhado = Compacto(pdftest::PdfToText(pdfs[0]));
        const QString resumido = Compacto(pdftest::PdfToText(pdfs[1]));
        for (const QString &texto : {detalhado, resumido}) {
            EXPECT_TRUE(texto.contains(amostranfce::Emitente)) << texto.toStdString();
            EXPECT_TRUE(texto.contains(AgruparChaveAcesso(chave))) << texto.toStdString();
        }
        EXPECT_TRUE(detalhado.contains(amostranfce::Item)) << detalhado.toStdString();
        EXPECT_FALSE(resumido.contains(amostranfce::Item)) << resumido.toStdString();
        // Roll receipts come out as long as their content, the summary shorter than the detailed one, each
        // one page on a 79 mm roll.
        const QSizeF paginaDetalhado = TamanhoPaginaMm(pdfs[0]), paginaResumido = TamanhoPaginaMm(pdfs[1]);
        EXPECT_NEAR(paginaDetalhado.width(), 79, 0.5);
        EXPECT_LT(paginaDetalhado.height(), 250);
        EXPECT_LT(paginaResumido.height(), paginaDetalhado.height());
    }

    // The A4 receipt goes through the collection, on the printer of the settings.
    QThread::msleep(1100);
    const qint64 desde = QDateTime::currentMSecsSinceEpoch();
    Respostas a4({QStringLiteral("DANFCe Detalhado em papel A4")});
    w->svsCommandGet(PostNota(QStringLiteral("1"), QString()));
    EXPECT_EQ(a4.dialogos.size(), 1);
    EXPECT_TRUE(a4.previas.isEmpty());
    EXPECT_EQ(Linhas(QStringLiteral("Erro ao consultar nfce")), 0);
    const QString pdf = pdftest::WaitForSpooledPdf(QStringLiteral("/var/spool/cups-pdf/VELNORI"), desde,
                                                   AgruparChaveAcesso(chave));
    ASSERT_FALSE(pdf.isEmpty()) << "no A4 receipt printed";
    const QString texto = Compacto(pdftest::PdfToText(pdf));
    QString falta;
    EXPECT_TRUE(pdftest::InOrder(texto, {amostranfce::Emitente,
                                         QStringLiteral("DANFE NFC-e - Documento Auxiliar da Nota Fiscal de Consumidor Eletrônica"),
                                         amostranfce::Item, AgruparChaveAcesso(chave)},
                                 &falta))
        << falta.toStdString() << "\n" << texto.toStdString();
    EXPECT_EQ(w->PdvNFe->DANFE(), w->PdvNFeDANFCeBandA4);
    EXPECT_EQ(w->PdvNFeDANFCeBand->PdvNFe(), nullptr);
}

// Commands that arrive while the copies print are kept and run after the job, in the order they came; none
// runs inside the receipt.
TEST_F(ImprimirNFCe, WhileACopyPrintsOtherCommandsWaitAndRunAfterIt)
{
    auto w = Janela();
    Respostas respostas;
    QList<bool> ocupado;
    respostas.durantePrevia = [&] {
        ocupado << w->TrabalhoEmAndamento();
        if (ocupado.size() > 2)
            return; // the kept receipts' own copies
        w->svsCommandGet(PostNota(QStringLiteral("1")));
        w->svsCommandGet(Post({{QStringLiteral("TipoImpressao"), QStringLiteral("Recibo40")}}));
    };
    w->svsCommandGet(PostNota(QStringLiteral("2")));
    EXPECT_EQ(respostas.previas.size(), 2);
    EXPECT_EQ(servidor.RequestCount("/nota.xml"), 1);
    EXPECT_EQ(Linhas(QStringLiteral("Impressão em andamento...")), 4);
    // Only the receipt ran; the kept receipts wrote their data as they were kept.
    EXPECT_EQ(Linhas(QStringLiteral("Recebendo comando (POST)")), 1);
    EXPECT_EQ(Linhas(QStringLiteral("TipoImpressao")), 2);
    EXPECT_FALSE(w->TrabalhoEmAndamento());
    EXPECT_EQ(w->ComandosEmEspera(), 4);

    // Once done, the kept commands run one by one from the message loop.
    EsperarAte([&] { return w->ComandosEmEspera() == 0 && !w->TrabalhoEmAndamento(); }, 20000);
    EXPECT_EQ(w->ComandosEmEspera(), 0);
    EXPECT_EQ(ocupado, (QList<bool>{true, true, true, true}));
    EXPECT_EQ(respostas.previas.size(), 4);
    EXPECT_EQ(servidor.RequestCount("/nota.xml"), 3);
    QStringList trabalhos = LogLines();
    trabalhos.removeIf([](const QString &l) { return !l.startsWith(QStringLiteral("XML...")) && !l.startsWith(QStringLiteral("TipoImpressao")); });
    EXPECT_EQ(trabalhos, (QStringList{"XML...", "TipoImpressao: Recibo40", "TipoImpressao: Recibo40", "XML...",
                                      "TipoImpressao: Recibo40", "XML...", "TipoImpressao: Recibo40"}));
    w->svsCommandGet(Post({{QStringLiteral("TipoImpressao"), QStringLiteral("depois")}}));
    EXPECT_EQ(LogLines().constLast(), QStringLiteral("TipoImpressao: depois"));
}

// A report document prints in its place, right after its own command: the receipt posted next is kept behind
// that print (the print timers are quiet here: the line alone prints it), and its job prints no report.
TEST_F(ImprimirNFCe, AReportPostedBeforeTheReceiptPrintsBeforeIt)
{
    auto w = Janela();
    Respostas respostas;
    w->svsCommandGet(Post({{QStringLiteral("TipoImpressao"), QStringLiteral("Recibo40")},
                           {QStringLiteral("DadosPrincipais"), amostras::Recibo()}}));
    ASSERT_EQ(w->ImpressoesPendentes(), 1);
    w->svsCommandGet(PostNota(QStringLiteral("1")));
    EXPECT_EQ(w->ComandosEmEspera(), 1) << "the receipt went ahead of the report's print";
    ASSERT_TRUE(Esperar([&] { return w->TrabalhosEmEspera() == 0 && !w->TrabalhoEmAndamento(); }));
    EXPECT_EQ(w->ImpressoesPendentes(), 0);
    ASSERT_EQ(respostas.previas.size(), 2);
    EXPECT_NE(respostas.previas[0], chave + QStringLiteral("-nfe.xml"));
    EXPECT_EQ(respostas.previas[1], chave + QStringLiteral("-nfe.xml"));
    QString falta;
    EXPECT_TRUE(pdftest::InOrder(Log(), {"TipoImpressao: Recibo40", "Impressão em andamento...", "Imprimindo Recibo",
                                         "XML...", "QtdImpressao: 1"},
                                 &falta))
        << falta.toStdString() << "\n" << Log().toStdString();
}

// A report document whose print fails before the receipt fails as a print of its own (its line, the error box on
// a screen); the receipt goes on with one fetch, not treated as a failed one.
TEST_F(ImprimirNFCe, AWaitingReportThatFailsToPrintBeforeTheReceiptIsNoFailedFetch)
{
    auto w = Janela(QStringLiteral("VelnoriFilaQueNaoExiste"));
    Respostas respostas;
    w->svsCommandGet(Post({{QStringLiteral("TipoImpressao"), QStringLiteral("Recibo40")},
                           {QStringLiteral("DadosPrincipais"), amostras::Recibo()}}));
    ASSERT_EQ(w->ImpressoesPendentes(), 1);
    w->svsCommandGet(PostNota(QStringLiteral("1")));
    ASSERT_TRUE(Esperar([&] { return w->TrabalhosEmEspera() == 0 && !w->TrabalhoEmAndamento(); }));
    EXPECT_EQ(w->ImpressoesPendentes(), 0);
    EXPECT_EQ(servidor.RequestCount("/nota.xml"), 1);
    EXPECT_EQ(Linhas(QStringLiteral("Erro ao consultar nfce: ")), 0) << Log().toStdString();
    EXPECT_EQ(Linhas(QStringLiteral("Erro ao imprimir Recibo")), 1) << Log().toStdString();
    QString falta;
    EXPECT_TRUE(pdftest::InOrder(Log(), {"Erro ao imprimir Recibo", "XML...", "QtdImpressao: 1"}, &falta))
        << falta.toStdString() << "\n" << Log().toStdString();
    EXPECT_TRUE(BoxesShown().contains(QStringLiteral("Impressora \"VelnoriFilaQueNaoExiste\" não encontrada")))
        << BoxesShown().join('|').toStdString();
}

// A link that trickles holds no command: a GET is answered at once, a POST is answered at once and kept, and
// the job's own request is answered when the job ends; the kept command runs after it.
TEST_F(ImprimirNFCe, WhileALinkTricklesTheAgentAnswersAtOnce)
{
    // About 15 s for the whole answer: the other requests are answered while it still trickles.
    HttpReply lenta = HttpReply::Text(QByteArray(150, 'x'), "text/plain");
    lenta.TrickleMs = 100;
    servidor.Route("/lenta", lenta);
    auto w = Janela();
    w->MaxTentativasNFCe = 1;
    THttpCommandServer porta([&](const THttpRequestInfo &r, THttpResponseInfo &a) { w->svsCommandGet(r, a); },
                             [&](const QString &l) { w->GravarLog(l); });
    ASSERT_TRUE(porta.Listen(0));
    QNetworkAccessManager nam;
    auto enviar = [&](const QByteArray &verbo, const QByteArray &corpo) {
        QNetworkRequest pedido(QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(porta.Port())));
        pedido.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
        return std::unique_ptr<QNetworkReply>(nam.sendCustomRequest(pedido, verbo, corpo));
    };
    const auto esperar = EsperarAte;
    // The job's request is handled inside this test's event loop, so the other requests go out from timers,
    // as other web pages would send them while it runs.
    struct Medida
    {
        std::unique_ptr<QNetworkReply> resposta;
        QElapsedTimer relogio;
        qint64 ms = -1;
        bool trabalhoRespondido = true;
        int emEspera = -1;
    };
    Medida medidas[2];
    std::unique_ptr<QNetworkReply> trabalho;
    const QByteArray verbos[2] = {"GET", "POST"};
    for (int i = 0; i < 2; ++i) {
        QTimer::singleShot(800 + 400 * i, [&, i] {
            Medida &m = medidas[i];
            m.relogio.start();
            m.resposta = enviar(verbos[i], "TipoImpressao=Recibo40");
            QObject::connect(m.resposta.get(), &QNetworkReply::finished, [&] {
                m.ms = m.relogio.elapsed();
                m.trabalhoRespondido = trabalho->isFinished();
                m.emEspera = w->ComandosEmEspera();
            });
        });
    }
    trabalho = enviar("POST", "SistemaVersao=Loja&XML=" + QUrl::toPercentEncoding(servidor.Url(QStringLiteral("/lenta"))));
    ASSERT_TRUE(esperar([&] { return trabalho->isFinished() && medidas[0].ms >= 0 && medidas[1].ms >= 0; }, 90000));
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(verbos[i].toStdString());
        EXPECT_FALSE(medidas[i].trabalhoRespondido) << "answered only after the job, in " << medidas[i].ms << " ms";
        EXPECT_EQ(medidas[i].resposta->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    }
    EXPECT_EQ(medidas[0].emEspera, 0) << "a GET is not kept";
    EXPECT_EQ(medidas[1].emEspera, 1);
    ASSERT_TRUE(esperar([&] { return trabalho->isFinished(); }, 20000));
    EXPECT_EQ(trabalho->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    ASSERT_TRUE(esperar([&] { return w->ComandosEmEspera() == 0 && !w->TrabalhoEmAndamento(); }, 30000));
    QString falta;
    EXPECT_TRUE(pdftest::InOrder(Log(), {"XML...", "Impressão em andamento...", "Impressão em andamento...",
                                         "Erro ao consultar nfce: A resposta não contém nenhuma NF-e",
                                         "TipoImpressao: Recibo40"},
                                 &falta))
        << falta.toStdString() << "\n" << Log().toStdString();
}

// A link that never answers ends at the job's time bound (here shortened; about two minutes by default), with a
// line that says why; the agent takes the next command as usual.
TEST_F(ImprimirNFCe, ASilentLinkEndsAtTheJobsTimeBound)
{
    {
        const TWqPrincipal padrao(Opcoes());
        EXPECT_EQ(padrao.TempoMaximoTentativasNFCeMs, 120000);
    }
    servidor.Route("/mudo", HttpReply::Hanging());
    auto w = Janela();
    w->PausaTentativaNFCeMs = 200;
    w->TempoMaximoTentativasNFCeMs = 2000;
    QElapsedTimer relogio;
    relogio.start();
    w->svsCommandGet(Post({{QStringLiteral("XML"), servidor.Url(QStringLiteral("/mudo"))},
                           {QStringLiteral("SistemaVersao"), QStringLiteral("Loja")}}));
    // Not the default's two minutes, nor the link's silence, which lasts for good.
    EXPECT_GE(relogio.elapsed(), 1800);
    EXPECT_LT(relogio.elapsed(), 30000);
    EXPECT_EQ(servidor.RequestCount("/mudo"), 1);
    EXPECT_EQ(LogLines().constLast(),
              QStringLiteral("Tentativas encerradas: limite de 2 s do trabalho atingido após 1 tentativa sem sucesso"));
    EXPECT_FALSE(w->TrabalhoEmAndamento());
    w->svsCommandGet(Post({{QStringLiteral("TipoImpressao"), QStringLiteral("depois")}}));
    EXPECT_EQ(LogLines().constLast(), QStringLiteral("TipoImpressao: depois"));
}

// A large page that is no invoice, answered at every attempt: each answer is logged up to the entry bound, so
// the log stays small however many attempts there are.
TEST_F(ImprimirNFCe, AHugeAnswerThatIsNoInvoiceLeavesASmallLog)
{
    QByteArray pagina = "<html><body>";
    while (pagina.size() < 20 * 1024 * 1024)
        pagina += "<p>Sessão expirada. Entre novamente no sistema para continuar.</p>\n";
    pagina += "</body></html>";
    servidor.Route("/grande", HttpReply::Text(pagina, "text/html; charset=utf-8"));
    auto w = Janela();
    // All 51 attempts, without their pauses and the time bound, which are not what this is about.
    w->PausaTentativaNFCeMs = 0;
    w->TempoMaximoTentativasNFCeMs = 0;
    w->svsCommandGet(Post({{QStringLiteral("XML"), servidor.Url(QStringLiteral("/grande"))},
                           {QStringLiteral("SistemaVersao"), QStringLiteral("Loja")}}));
    EXPECT_EQ(servidor.RequestCount("/grande"), 51);
    EXPECT_EQ(Linhas(QStringLiteral("Erro ao consultar nfce: ")), 51);
    const QString diario = TWqPrincipal::CaminhoLogDoDia(w->Opcoes.PastaBaseLog, QDateTime::currentDateTime());
    const qint64 tamanho = QFileInfo(diario).size();
    // Each answer entry: its first 64 KB (the lines indented under the stamp) and the note of its size; the
    // 1 GB of answers leaves about 3.4 MB.
    EXPECT_LT(tamanho, 51 * 80 * 1024) << tamanho;
    EXPECT_EQ(int(Log().count(QStringLiteral("... (entrada cortada: %1 caracteres no total)")
                                  .arg(QString::fromUtf8(pagina).size()))),
              51);
}

TEST_F(ImprimirNFCe, EachCopyTakesMarginsAndLogoFromTheSettings)
{
    const QString logo = m_dir.filePath(QStringLiteral("logo.png"));
    QImage imagem(40, 20, QImage::Format_RGB32);
    imagem.fill(Qt::darkBlue);
    ASSERT_TRUE(imagem.save(logo));
    auto w = Janela(QString(), logo);
    TConfiguracoesAgente cfg = w->Configuracoes;
    cfg.MargemEsquerda = QStringLiteral("7");
    cfg.MargemDireita = QStringLiteral("1,5");
    w->DefinirConfiguracoes(cfg);
    TPdvNFeDANFCeBand &bobina = *w->PdvNFeDANFCeBand;
    {
        Respostas respostas;
        w->svsCommandGet(PostNota(QStringLiteral("1")));
        ASSERT_EQ(respostas.previas.size(), 1);
    }
    EXPECT_EQ(bobina.MargemEsquerda, 7);
    EXPECT_EQ(bobina.MargemDireita, 2) << "a margin that is not a whole number counts as 2";
    EXPECT_EQ(bobina.Logo, logo);
    EXPECT_EQ(bobina.TamanhoLogoHeight, 100);
    EXPECT_EQ(bobina.TamanhoLogoWidth, 506);
    EXPECT_FALSE(bobina.ImprimeNomeFantasia);
    EXPECT_EQ(bobina.Sistema, QStringLiteral("Loja 1.0"));
    EXPECT_EQ(bobina.Usuario, QStringLiteral("Ana"));

    // A logo file that is gone leaves the last logo and prints the trade name instead.
    cfg.CaminhoLogotipo = m_dir.filePath(QStringLiteral("sumiu.png"));
    w->DefinirConfiguracoes(cfg);
    {
        Respostas respostas;
        w->svsCommandGet(PostNota(QStringLiteral("1")));
        ASSERT_EQ(respostas.previas.size(), 1);
    }
    EXPECT_EQ(bobina.Logo, logo);
    EXPECT_TRUE(bobina.ImprimeNomeFantasia);
}

// Runs in a child of this test program whose CUPS is an empty scheduler of the test's own (see below).
TEST_F(ImprimirNFCe, OnAMachineWithoutPrintersTheChoiceFailsAndIsTriedAgain)
{
    if (qEnvironmentVariableIsSet("VELNORI_TESTE_SEM_IMPRESSORAS")) {
        ASSERT_TRUE(QPrinterInfo::availablePrinterNames().isEmpty()) << "the child sees printers";
        auto w = Janela();
        w->MaxTentativasNFCe = 2;
        Respostas respostas({QStringLiteral("DANFCe Detalhado"), QStringLiteral("DANFCe Detalhado")});
        w->svsCommandGet(PostNota(QStringLiteral("1"), QString()));
        EXPECT_EQ(Linhas(QStringLiteral("Erro ao consultar nfce: Não existe impressora instalada, por favor instale uma "
                                        "impressora.")),
                  2);
        EXPECT_EQ(respostas.dialogos.size(), 2) << "each attempt asks again";
        EXPECT_EQ(servidor.RequestCount("/nota.xml"), 2);
        EXPECT_FALSE(w->TrabalhoEmAndamento());
        return;
    }

    // An empty scheduler listening on a socket of this test only; the child's libcups talks to it alone.
    if (CupsdProprio::Executavel().isEmpty())
        GTEST_SKIP() << "cupsd not installed";
    CupsdProprio agendador(m_dir.filePath(QStringLiteral("cups")));
    ASSERT_FALSE(agendador.Socket().isEmpty()) << agendador.Erro().toStdString();

    QProcess filho;
    QProcessEnvironment env = agendador.Ambiente();
    env.insert(QStringLiteral("VELNORI_TESTE_SEM_IMPRESSORAS"), QStringLiteral("1"));
    filho.setProcessEnvironment(env);
    filho.setProcessChannelMode(QProcess::MergedChannels);
    filho.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=ImprimirNFCe.OnAMachineWithoutPrintersTheChoiceFailsAndIsTriedAgain")});
    const bool terminou = filho.waitForFinished(120000);
    const QString saida = QString::fromUtf8(filho.readAll());
    ASSERT_TRUE(terminou) << saida.toStdString();
    EXPECT_EQ(filho.exitCode(), 0) << saida.toStdString();
    EXPECT_TRUE(saida.contains(QStringLiteral("[  PASSED  ] 1 test"))) << saida.toStdString();
}

namespace {

// An NFC-e receipt that waits for a person when the agent is stopped: the receipt choice (no calling system named)
// or the preview (no printer in the settings).
struct TNFCeNaParada
{
    const char *Caso;
    const char *Sistema;
    const char *Impressora;
    const char *Janela; // the class of what was open
};

void PrintTo(const TNFCeNaParada &c, std::ostream *os) { *os << c.Caso; }

class ImprimirNFCeNaParada : public ImprimirNFCe, public ::testing::WithParamInterface<TNFCeNaParada>
{
};

} // namespace

// The stop closes what was open unanswered: neither copy printed, so the command is refused (503, as the stop
// refuses every request; a 200 would tell the web application it printed) and named among what to send again. A
// quit cannot be undone in a process: each case runs in a child.
TEST_P(ImprimirNFCeNaParada, AReceiptWhoseDialogOrPreviewTheStopClosedIsRefusedAndNamed)
{
    if (RodouNoFilho("VELNORI_TESTE_NFCE_NA_PARADA"))
        return;
    const TNFCeNaParada &caso = GetParam();
    auto w = Janela(QString::fromLatin1(caso.Impressora));
    const TPararNaJanela parada;
    THttpResponseInfo resposta;
    QTimer::singleShot(0, w.get(), [&] {
        w->svsCommandGet(PostNota(QStringLiteral("2"), QString::fromLatin1(caso.Sistema)), resposta);
    });
    QCoreApplication::exec();

    EXPECT_EQ(parada.Abertas, QStringList{QString::fromLatin1(caso.Janela)});
    EXPECT_EQ(resposta.Status, 503);
    EXPECT_EQ(ParaReenviar(LogLines()),
              QStringList{QStringLiteral("Comando XML %1 não executado: o agente está sendo fechado; 0 de 2 cópias impressas")
                              .arg(servidor.Url(QStringLiteral("/nota.xml")))})
        << Log().toStdString();
    EXPECT_TRUE(LogLines().filter(QStringLiteral("Erro ao")).isEmpty()) << Log().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Stop, ImprimirNFCeNaParada,
                         ::testing::Values(TNFCeNaParada{"Escolha", "", "VelnoriPDF", "QDialog"},
                                           TNFCeNaParada{"Visualizacao", "Loja 1.0", "", "QPrintPreviewDialog"}),
                         [](const ::testing::TestParamInfo<TNFCeNaParada> &info) { return std::string(info.param.Caso); });

// A person prints the receipt from its preview (no printer in the settings) just before the stop, the preview having
// closed itself as it printed: the receipt printed, so the command is answered as done (200, never 503, which would
// have the web application send it again and the shop print it twice) and named nowhere, whenever the stop began. A
// quit cannot be undone in a process: run in a child.
TEST_F(ImprimirNFCe, AReceiptPrintedFromItsPreviewAsTheStopBeginsIsAnsweredAsDone)
{
    if (QPrinterInfo::printerInfo("VelnoriPDF").isNull())
        GTEST_SKIP() << "queue VelnoriPDF not set up (scripts/test-services.sh)";
    if (RodouNoFilho("VELNORI_TESTE_NFCE_IMPRESSA_NA_PARADA"))
        return;
    // The preview prints on the default destination of this process: the PDF queue.
    qputenv("PRINTER", "VelnoriPDF");
    auto w = Janela();
    QString previa;
    AnswerModal([&](QWidget *modal) {
        previa = QString::fromLatin1(modal->metaObject()->className());
        if (auto *qt = qobject_cast<QPrintPreviewDialog *>(modal))
            ImprimirDaVisualizacao(*qt);
        QCoreApplication::quit();
    });
    THttpResponseInfo resposta;
    QTimer::singleShot(0, w.get(), [&] { w->svsCommandGet(PostNota(QStringLiteral("1")), resposta); });
    QCoreApplication::exec();

    EXPECT_EQ(previa, QStringLiteral("QPrintPreviewDialog"));
    EXPECT_EQ(resposta.Status, 200);
    EXPECT_EQ(ParaReenviar(LogLines()).join('\n').toStdString(), "") << Log().toStdString();
    EXPECT_TRUE(LogLines().filter(QStringLiteral("Erro ao")).isEmpty()) << Log().toStdString();
    EXPECT_EQ(PdfsDaChave(1).size(), 1) << "the receipt did not reach the PDF queue";
}
