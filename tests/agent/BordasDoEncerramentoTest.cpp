// The stop at its edges, with the real binary: a job whose port fails while the stop holds it is one the stop cut,
// and a close of the window by its window manager begins the stop the moment it comes, whatever the window's thread
// waits on.
#include "AgentProcessFixture.h"
#include "AmostrasRelatorios.h"
#include "support/LocalHttpServer.h"
#include "support/ProcessoEscrevendo.h"
#include "support/RelayCups.h"
#include "support/TerminalCru.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPrinterInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QUrl>

#include <csignal>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#ifdef VELNORI_TESTES_XCB
#include <xcb/xcb.h>
#endif

namespace {


// A label printer on a line that takes nothing (a terminal of no named kind, as a serial adapter's link; a named
// pipe that reads nothing fails its job within seconds instead): the job's rows fill the line and the next one waits
// for room. Fechar() is the printer unplugged: the waiting write fails.
class LinhaParada
{
public:
    bool Pronto() const { return !m_caminho.isEmpty(); }
    const QString &Caminho() const { return m_caminho; }
    void Fechar() { m_terminal.reset(); }

private:
    // Room for a few rows.
    std::unique_ptr<TTerminalCru> m_terminal = [] {
        auto t = std::make_unique<TTerminalCru>();
        t->Encher(3000);
        return t;
    }();
    const QString m_caminho = m_terminal->Caminho();
};

class BordasDoEncerramento : public AgentProcessFixture
{
protected:
    void Sinal(int sinal) { ASSERT_EQ(::kill(pid_t(agent.processId()), sinal), 0); }

    // The stop has begun: the server refuses a request (its GET answered 503), within ms.
    bool EncerramentoVisto(int ms)
    {
        // Seen once is enough.
        bool visto = false;
        return Pump([&] { return visto = visto || Post({}, "GET") == 503; }, ms);
    }

    LocalHttpServer loja;
};

// How the stop comes while a label job's row waits for room in a line: a stop signal, or two of different kinds (a
// SIGTERM from a service manager, then a Ctrl+C), neither of which ends the process by force.
struct TParadaNoPipe
{
    const char *Caso;
    std::vector<int> Sinais;
};

void PrintTo(const TParadaNoPipe &p, std::ostream *os) { *os << p.Caso; }

class PortaQueFalhaNoEncerramento : public BordasDoEncerramento, public ::testing::WithParamInterface<TParadaNoPipe>
{
};

} // namespace

// A label job by link, 90 labels in 30 rows, on a line that stopped taking bytes; the stop begins while a row waits
// for room, and then the line goes away (the printer unplugged): the job ends on that failure, and as the stop cut
// it: its request is refused, and its line, among what to send again, counts the rows the line took whole.
TEST_P(PortaQueFalhaNoEncerramento, AJobWhosePortFailsOnceTheStopBeganIsNamedWithItsRowsAndRefused)
{
    LinhaParada linha;
    ASSERT_TRUE(linha.Pronto()) << "no pseudo-terminal could be made";
    const QString caminho = linha.Caminho();
    QJsonArray produtos;
    for (int i = 0; i < 90; ++i)
        produtos.append(QJsonObject{{"EmpresaNome", "Loja"}, {"ProdutoCodigo", "7891234567895"}, {"ProdutoDescricao", "Item"},
                                    {"ProdutoCodigoReferencia", "1"}, {"ProdutoTamanho", "P"}, {"ProdutoValor", "1,00"}});
    loja.Route("/etiquetas", HttpReply::Text(QJsonDocument(produtos).toJson(QJsonDocument::Compact), "application/json"));
    StartPrintingTo(QString(), caminho);
    if (HasFatalFailure())
        return;
    const std::unique_ptr<QNetworkReply> etiquetas =
        Enviar("TipoImpressao=EtiquetaArgoxEan13&Link=" + QUrl::toPercentEncoding(loja.Url(QStringLiteral("/etiquetas"))));
    ASSERT_TRUE(Pump([&] { return EscrevendoEm(agent.processId(), caminho); }, 30000))
        << "no row waits for room in the line\n" << LogLines().join('\n').toStdString();
    for (const int sinal : GetParam().Sinais) {
        Sinal(sinal);
        // Each signal once the stop was seen begun: two signals at once may be taken as one.
        ASSERT_TRUE(EncerramentoVisto(30000)) << "the stop did not begin";
    }
    // The stop is held by the row's write until the printer is unplugged.
    EXPECT_EQ(agent.state(), QProcess::Running) << "the stop was not held by the row's write";
    linha.Fechar();
    ASSERT_TRUE(Terminou(agent, 30000));
    ASSERT_TRUE(Pump([&] { return etiquetas->isFinished(); }, 5000));
    EXPECT_EQ(etiquetas->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 503);
    const QStringList log = LogLines();
    const QStringList nomeadas = ParaReenviar(log);
    ASSERT_EQ(nomeadas.size(), 1) << log.join('\n').toStdString();
    static const QRegularExpression cortado(QStringLiteral("^Comando EtiquetaArgoxEan13 não executado: o agente está sendo "
                                                         "fechado; (\\d+) de 30 linhas enviadas à impressora$"));
    const QRegularExpressionMatch m = cortado.match(nomeadas[0]);
    ASSERT_TRUE(m.hasMatch()) << nomeadas[0].toStdString();
    // Some rows went into the line before it was full (the system cannot tell what its other end read), not all.
    EXPECT_LT(m.captured(1).toInt(), 30);
    // The port's failure is told once, and nothing fetched the link again.
    EXPECT_EQ(log.filter(QStringLiteral("Erro ao consultar: ")).size(), 1) << log.join('\n').toStdString();
    EXPECT_EQ(loja.RequestCount("/etiquetas"), 1);
}

INSTANTIATE_TEST_SUITE_P(Sinais, PortaQueFalhaNoEncerramento,
                         ::testing::Values(TParadaNoPipe{"SIGTERM", {SIGTERM}}, TParadaNoPipe{"SIGTERM_SIGINT", {SIGTERM, SIGINT}}),
                         [](const ::testing::TestParamInfo<TParadaNoPipe> &info) { return std::string(info.param.Caso); });

#ifdef VELNORI_TESTES_XCB

namespace {

// An X server of its own (Xvfb, on the display it picks), ended with the test, or with the test process should it
// die.
class XvfbProprio
{
public:
    XvfbProprio()
    {
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        if (xvfb.isEmpty())
            return;
        m_processo.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
        m_processo.start(xvfb, {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                                QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                                QStringLiteral("800x600x24")});
        if (!m_processo.waitForStarted(10000))
            return;
        QByteArray saida;
        Pump([&] {
            saida += m_processo.readAllStandardOutput();
            return saida.contains('\n') || m_processo.state() != QProcess::Running;
        }, 30000);
        bool ok = false;
        const int numero = saida.trimmed().toInt(&ok);
        if (ok)
            m_display = QStringLiteral(":%1").arg(numero);
    }
    ~XvfbProprio()
    {
        m_processo.kill();
        m_processo.waitForFinished(10000);
    }

    // ":<n>"; empty when no X server could be started.
    const QString &Display() const { return m_display; }

private:
    QProcess m_processo;
    QString m_display;
};

xcb_atom_t Atomo(xcb_connection_t *c, const char *nome)
{
    xcb_intern_atom_reply_t *r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(strlen(nome)), nome), nullptr);
    const xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
    free(r);
    return a;
}

// The value of property `nome` of `janela`, as bytes.
QByteArray Propriedade(xcb_connection_t *c, xcb_window_t janela, xcb_atom_t nome)
{
    xcb_get_property_reply_t *r =
        xcb_get_property_reply(c, xcb_get_property(c, 0, janela, nome, XCB_GET_PROPERTY_TYPE_ANY, 0, 1024), nullptr);
    QByteArray valor;
    if (r)
        valor = QByteArray(static_cast<const char *>(xcb_get_property_value(r)), xcb_get_property_value_length(r));
    free(r);
    return valor;
}

// Asks the window of process `pid` titled `titulo...` to close, as a window manager does on alt+F4 (the
// WM_DELETE_WINDOW message of WM_PROTOCOLS). False when no such window was found on `display`.
bool PedirFechamento(const QString &display, qint64 pid, const QByteArray &titulo)
{
    xcb_connection_t *c = xcb_connect(display.toLatin1().constData(), nullptr);
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return false;
    }
    const xcb_window_t raiz = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const xcb_atom_t protocolos = Atomo(c, "WM_PROTOCOLS");
    const xcb_atom_t fechar = Atomo(c, "WM_DELETE_WINDOW");
    const xcb_atom_t pidAtomo = Atomo(c, "_NET_WM_PID");
    bool pedido = false;
    xcb_query_tree_reply_t *arvore = xcb_query_tree_reply(c, xcb_query_tree(c, raiz), nullptr);
    if (arvore) {
        const xcb_window_t *filhas = xcb_query_tree_children(arvore);
        for (int i = 0; i < xcb_query_tree_children_length(arvore) && !pedido; ++i) {
            const QByteArray p = Propriedade(c, filhas[i], pidAtomo);
            if (p.size() != 4 || *reinterpret_cast<const quint32 *>(p.constData()) != quint32(pid)
                || !Propriedade(c, filhas[i], XCB_ATOM_WM_NAME).startsWith(titulo))
                continue;
            xcb_client_message_event_t m{};
            m.response_type = XCB_CLIENT_MESSAGE;
            m.format = 32;
            m.window = filhas[i];
            m.type = protocolos;
            m.data.data32[0] = fechar;
            m.data.data32[1] = XCB_CURRENT_TIME;
            xcb_send_event(c, 0, filhas[i], XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char *>(&m));
            pedido = true;
            // Alone, with no window manager about, the message may wait in Qt's queue for the next event of the
            // connection: a property change comes after it, as a window manager's own traffic would.
            const uint32_t valor = 1;
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, filhas[i], Atomo(c, "VELNORI_TESTE"), XCB_ATOM_CARDINAL, 32, 1, &valor);
        }
        free(arvore);
    }
    xcb_flush(c);
    xcb_disconnect(c);
    return pedido;
}

} // namespace

// The window closed by its window manager while a receipt's print waits for the print service, which holds the job's
// creation (for minutes): the stop begins at once, as a stop signal's does: a command a second later is refused (or
// finds the agent gone), the
// receipt kept behind the print is named as not printed, and the print is given up for the stop, not for the print
// service's silence.
TEST_F(BordasDoEncerramento, AWindowClosedDuringAPrintServiceWaitBeginsTheStopAtOnce)
{
    if (QPrinterInfo::printerInfo("VelnoriPDF").isNull())
        GTEST_SKIP() << "queue VelnoriPDF not set up (scripts/test-services.sh)";
    XvfbProprio x;
    if (x.Display().isEmpty())
        GTEST_SKIP() << "no X server (Xvfb) could be started";
    RelayCups relay(RelayCups::EnvioDoTrabalho);
    ASSERT_NE(relay.Port(), 0) << relay.Erro().toStdString();
    env.insert(QStringLiteral("CUPS_SERVER"), relay.Endereco());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("DISPLAY"), x.Display());
    StartPrintingTo(QStringLiteral("VelnoriPDF"));
    if (HasFatalFailure())
        return;
    const QByteArray recibo = "TipoImpressao=Recibo40&DadosPrincipais=" + QUrl::toPercentEncoding(amostras::Recibo());
    // A receipt is answered once its document is filled; its print follows.
    EXPECT_EQ(Post(recibo), 200);
    ASSERT_TRUE(Pump([&] { return relay.Segurados() > 0; }, 30000)) << "the receipt's job was not held";
    EXPECT_EQ(Post(recibo), 200) << "the second receipt was not kept";
    ASSERT_TRUE(PedirFechamento(x.Display(), agent.processId(), "VelnoriWebPrinter")) << "no window of the agent";
    Pump([] { return false; }, 1000);
    // Refused, or no answer: the agent has closed its port already, on its way out.
    const int status = Post(recibo);
    EXPECT_TRUE(status == 503 || status == 0)
        << "a command a second after the close was answered " << status << "\n" << LogLines().join('\n').toStdString();
    ASSERT_TRUE(Terminou(agent, 30000)) << agent.readAllStandardError().toStdString();
    const QStringList log = LogLines();
    EXPECT_EQ(ParaReenviarEmOrdem(log),
              EmOrdem({QStringLiteral("Comando Recibo40 não executado: o agente está sendo fechado"),
                       QStringLiteral("Documento Recibo do comando Recibo40 não impresso: o agente está sendo fechado")}))
        << log.join('\n').toStdString();
    EXPECT_TRUE(log.filter(QStringLiteral("não responde")).isEmpty()) << log.join('\n').toStdString();
}

#endif
