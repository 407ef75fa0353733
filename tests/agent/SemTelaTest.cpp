// The window where nobody can see it (the offscreen or minimal platform): what would open and wait for a person
// writes a line to the daily log instead, and the window goes on working.

#include "AgentFixture.h"
#include "AmostrasRelatorios.h"

#include "platform/PdvException.h"
#include "platform/HttpCommandServer.h"

#include <QApplication>
#include <QLocale>
#include <QMessageBox>
#include <QTcpServer>

namespace {

class SemTela : public AgentFixture
{
protected:
    void SetUp() override
    {
        AgentFixture::SetUp();
        m_locale = QLocale();
        QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
        TOpcoesAgente opcoes = Opcoes();
        opcoes.SemTela = true;
        w = std::make_unique<TWqPrincipal>(opcoes);
        QuietTimers(*w);
        w->DefinirConfiguracoes(TConfiguracoesAgente());
        // Anything modal that opens would wait for nobody: it is closed and the test fails.
        QObject::connect(&m_vigia, &QTimer::timeout, [] {
            if (QWidget *modal = QApplication::activeModalWidget()) {
                ADD_FAILURE() << "a window waits for a person: " << modal->metaObject()->className();
                modal->close();
            }
        });
        m_vigia.start(20);
    }

    void TearDown() override
    {
        m_vigia.stop();
        w.reset();
        QLocale::setDefault(m_locale);
        AgentFixture::TearDown();
    }

    std::unique_ptr<TWqPrincipal> w;

private:
    QTimer m_vigia;
    QLocale m_locale;
};

} // namespace

TEST(OpcoesAgente, OnlyTheOffscreenAndMinimalPlatformsRunWithoutAScreen)
{
    EXPECT_FALSE(TOpcoesAgente().SemTela);
    for (const char *p : {"offscreen", "minimal"})
        EXPECT_TRUE(TOpcoesAgente::PlataformaSemTela(QString::fromLatin1(p))) << p;
    for (const char *p : {"xcb", "wayland", "eglfs", "vnc", ""})
        EXPECT_FALSE(TOpcoesAgente::PlataformaSemTela(QString::fromLatin1(p))) << p;
}

TEST(OpcoesAgente, TheMinimalPlatformIsToldToLoadTheFonts)
{
    const struct
    {
        const char *dado;
        const char *esperado;
    } casos[] = {
        {"minimal", "minimal:enable_fonts"},
        {"minimal:fontconfig", "minimal:fontconfig:enable_fonts"},
        {"minimal:enable_fonts", "minimal:enable_fonts"},
        {"wayland;minimal", "wayland;minimal:enable_fonts"},
        {"offscreen", "offscreen"},
        {"xcb", "xcb"},
        {"", ""},
    };
    for (const auto &c : casos)
        EXPECT_EQ(TOpcoesAgente::PlataformaComFontes(c.dado), QByteArray(c.esperado)) << c.dado;
}

// Started by hand over SSH or from a service there is no display: Qt's own choice would abort the start.
TEST(OpcoesAgente, WithoutADisplayOrAPlatformGivenTheAgentRunsOffscreen)
{
    const struct
    {
        const char *plataforma; // QT_QPA_PLATFORM, empty when not set or set empty
        const char *display;
        const char *wayland;
        const char *esperada;
    } casos[] = {
        {"", "", "", "offscreen"},
        {"", ":0", "", ""},
        {"", "", "wayland-0", ""},
        {"", ":0", "wayland-0", ""},
        {"xcb", "", "", "xcb"},
        {"minimal", "", "", "minimal"},
        {"offscreen", ":0", "", "offscreen"},
        {"wayland", "", "wayland-0", "wayland"},
    };
    for (const auto &c : casos)
        EXPECT_EQ(TOpcoesAgente::PlataformaSemDisplay(c.plataforma, c.display, c.wayland), QByteArray(c.esperada))
            << "QT_QPA_PLATFORM=" << c.plataforma << " DISPLAY=" << c.display << " WAYLAND_DISPLAY=" << c.wayland;
}

TEST_F(SemTela, AHandlerErrorIsLoggedInsteadOfShown)
{
    for (int i = 0; i < 2; ++i)
        w->ExecutarEvento([] { throw Exception(QStringLiteral("Porta da etiqueta indisponível")); });
    EXPECT_TRUE(w->findChildren<QMessageBox *>().isEmpty());
    EXPECT_EQ(LogLines(), QStringList(2, QStringLiteral("Erro (o agente está sem tela e a mensagem não foi exibida): "
                                                        "Porta da etiqueta indisponível")));
}

TEST_F(SemTela, ACommandPortThatCannotBeOpenedIsLoggedWithTheBoxsAdvice)
{
    QTcpServer ocupante;
    ASSERT_TRUE(ocupante.listen(QHostAddress::LocalHost, 0));
    w->Opcoes.PortaComandos = ocupante.serverPort();
    THttpCommandServer servidor([](const THttpRequestInfo &) {}, [](const QString &) {});
    EXPECT_FALSE(w->AbrirPortaComandos(servidor));
    const QStringList linhas = LogLines();
    ASSERT_EQ(linhas.size(), 2);
    EXPECT_TRUE(linhas[0].startsWith(QStringLiteral("Não foi possível receber comandos em 127.0.0.1:%1: ")
                                         .arg(ocupante.serverPort())))
        << linhas[0].toStdString();
    EXPECT_EQ(linhas[1], QStringLiteral("O agente continua aberto, mas não recebe impressões das aplicações web. Feche o "
                                        "programa que usa a porta e abra o agente de novo."));
}

// Without a printer a report document would open its preview: it is let go with a line, and the queue goes on
// with the next one.
TEST_F(SemTela, AReportDocumentWithoutAPrinterIsLetGoWithALine)
{
    w->ImprimirRecibo(amostras::Recibo());
    w->ImprimirRecibo(amostras::Recibo());
    ASSERT_EQ(w->ImpressoesPendentes(), 2);
    w->timVendaTimer();
    EXPECT_EQ(w->ImpressoesPendentes(), 0);
    const QString linha = QStringLiteral("Recibo: nenhuma impressora definida nas configurações e o agente está sem "
                                         "tela; a visualização não foi aberta e nada foi impresso");
    EXPECT_EQ(LogLines(), QStringList(2, linha));
}

// A report document whose print fails (its printer removed) has its failure line; the error box it would raise
// on a screen adds no second line saying the same.
TEST_F(SemTela, AReportDocumentThatFailsLeavesOneLine)
{
    TConfiguracoesAgente cfg;
    cfg.ImpressoraPadrao = QStringLiteral("ImpressoraRemovida");
    w->DefinirConfiguracoes(cfg);
    w->ImprimirRecibo(amostras::Recibo());
    const qsizetype antes = LogLines().size();
    w->ExecutarEvento([this] { w->timVendaTimer(); });
    EXPECT_EQ(w->ImpressoesPendentes(), 0);
    EXPECT_EQ(LogLines().mid(antes), (QStringList{QStringLiteral("Imprimindo Recibo"),
                                                  QStringLiteral("Erro ao imprimir Recibo: Impressora "
                                                                 "\"ImpressoraRemovida\" não encontrada")}));
}

TEST_F(SemTela, TextModeDocumentsAreDroppedWithALine)
{
    const QString motivo = QStringLiteral(": a visualização da impressão em modo texto seria aberta, mas o agente está "
                                          "sem tela e nada foi impresso");
    w->Imprimirteste1Click();
    w->Button3Click();
    EXPECT_EQ(LogLines(), (QStringList{QStringLiteral("Cheque de teste") + motivo,
                                       QStringLiteral("Orçamento de Venda em modo texto") + motivo}));
    // The rest of the draft order's routine runs as on a screen.
    EXPECT_EQ(w->TipoImpressao, QStringLiteral("PedidoVendaDraft"));
}
