#include "AgentFixture.h"

#include "platform/HttpCommandServer.h"
#include "platform/PdvException.h"
#include "platform/SinalEncerramento.h"
#include "qz/QzLogFile.h"
#include "support/Esperar.h"
#include "support/TesteNoFilho.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTimer>

#include <functional>
#include <optional>

namespace {

// Records the calls the command intake makes instead of printing.
class RecordingWindow : public TWqPrincipal
{
public:
    using TWqPrincipal::TWqPrincipal;
    QStringList calls;
    bool raise = false;

    void Record(const QStringList &call)
    {
        calls << call.join(QLatin1Char('|'));
        if (raise)
            throw Exception(QStringLiteral("falhou"));
    }

    void ImprimirNFCe(const QString &XML, const QString &NomeSistema, const QString &Usuario, const QString &Tipo,
                      const QString &QtdImpressao) override
    {
        Record({"ImprimirNFCe", XML, NomeSistema, Usuario, Tipo, QtdImpressao});
    }
    void ImprimirEtiquetaArgoxEan13(const QString &Link) override { Record({"ImprimirEtiquetaArgoxEan13", Link}); }
    void ImprimirEtiquetaArgoxEan13_Modelo2(const QString &Link) override
    {
        Record({"ImprimirEtiquetaArgoxEan13_Modelo2", Link});
    }
    void ImprimirEtiquetaElginL42DTSemCodigoBarras(const QString &Link) override
    {
        Record({"ImprimirEtiquetaElginL42DTSemCodigoBarras", Link});
    }
    void ImprimirEtiquetaElginL42DTComQRCodeLVT(const QString &Link) override
    {
        Record({"ImprimirEtiquetaElginL42DTComQRCodeLVT", Link});
    }
    void ImprimirEtiquetaDinamica(const QString &Link) override { Record({"ImprimirEtiquetaDinamica", Link}); }
    void OSEtiquetaArgox(const QString &D) override { Record({"OSEtiquetaArgox", D}); }
    void OSComprovante(const QString &P, const QString &A) override { Record({"OSComprovante", P, A}); }
    void OSTermoGarantia(const QString &P, const QString &S) override { Record({"OSTermoGarantia", P, S}); }
    void VendaOrcamento(const QString &R, const QString &P, const QString &N) override
    {
        Record({"VendaOrcamento", R, P, N});
    }
    void Carne(const QString &R, const QString &P, const QString &Rec) override { Record({"Carne", R, P, Rec}); }
    void EspelhoFaturamento(const QString &R, const QString &P, bool C) override
    {
        Record({"EspelhoFaturamento", R, P, C ? "True" : "False"});
    }
    void ImprimirRecibo(const QString &P) override { Record({"ImprimirRecibo", P}); }
};

using Params = QList<QPair<QString, QString>>;

THttpRequestInfo Request(const QString &command, const Params &params)
{
    THttpRequestInfo r;
    r.Command = command;
    r.Params = params;
    return r;
}

class CommandIntakeTest : public AgentFixture
{
protected:
    void SetUp() override
    {
        AgentFixture::SetUp();
        w = std::make_unique<RecordingWindow>(Opcoes());
        QuietTimers(*w);
    }
    void TearDown() override
    {
        w.reset();
        AgentFixture::TearDown();
    }
    std::unique_ptr<RecordingWindow> w;
};

// Data common to the sales and service documents, so each row shows only what it is about.
const Params AllData = {
    {"DadosPrincipais", "P"}, {"DadosAcessorios", "A"}, {"DadosServicos", "S"}, {"DadosRecebidos", "R"},
    {"DadosProdutos", "I"},   {"DadosNegociacao", "N"}, {"DadosReceber", "C"},  {"Link", "http://h/l?a=1"},
    {"pcugenerico", "7"},
};

// A window whose receipt job runs `durante` while it is under way (as a job's waits let other events run), and
// records the calls made while another job ran.
class JanelaComDurante : public RecordingWindow
{
public:
    using RecordingWindow::RecordingWindow;
    std::function<void()> durante;
    bool dentro = false;
    QStringList aninhados;
    void ImprimirRecibo(const QString &P) override
    {
        if (dentro)
            aninhados << P;
        dentro = true;
        RecordingWindow::ImprimirRecibo(P);
        if (durante) {
            auto d = std::move(durante);
            d();
        }
        QCoreApplication::processEvents();
        dentro = false;
    }
};

} // namespace

TEST_F(CommandIntakeTest, EveryRowOfTheDispatchTable)
{
    struct Row
    {
        const char *tipo;
        QStringList logs; // after "TipoImpressao: <tipo>"
        const char *call;
    };
    const Row rows[] = {
        {"OSComprovante", {"DadosPrincipais:P", "DadosAcessórios:A"}, "OSComprovante|P|A"},
        {"OSTermoGarantia", {"DadosPrincipais:P", "Dados serviços:S"}, "OSTermoGarantia|P|S"},
        {"OSEtiquetaArgox", {"DadosPrincipais:P"}, "OSEtiquetaArgox|P"},
        {"EtiquetaArgoxEan13", {"LINK ARGOX 13:http://h/l?a=1"}, "ImprimirEtiquetaArgoxEan13|http://h/l?a=1"},
        {"EtiquetaArgoxEan13_Modelo2", {"LINK ARGOX 13:http://h/l?a=1"},
         "ImprimirEtiquetaArgoxEan13_Modelo2|http://h/l?a=1"},
        {"EtiquetaElginL42DTSemCodigoBarras", {"LINK Elgin L42 DT:http://h/l?a=1"},
         "ImprimirEtiquetaElginL42DTSemCodigoBarras|http://h/l?a=1"},
        {"EtiquetaElginL42DTComQRCodeLVT", {"LINK Elgin L42 DT QRCode LVThttp://h/l?a=1"},
         "ImprimirEtiquetaElginL42DTComQRCodeLVT|http://h/l?a=1"},
        {"EtiquetaDinamica", {"LINK etiqueta dinamicahttp://h/l?a=1"},
         "ImprimirEtiquetaDinamica|http://h/l?a=1&pcugenerico=7&TipoImpressao=EtiquetaDinamica"},
        {"VendaOrcamento", {"DadosRecebidos:R"}, "VendaOrcamento|R|I|N"},
        {"VendaCarnePagamento", {"DadosPrincipais:P"}, "Carne|R|I|C"},
        {"EspelhoFaturamento", {"DadosPrincipais:P"}, "EspelhoFaturamento|R|I|False"},
        {"Condicional", {"DadosPrincipais:P"}, "EspelhoFaturamento|R|I|True"},
        {"Recibo40", {"DadosPrincipais:P"}, "ImprimirRecibo|P"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.tipo);
        const qsizetype before = LogLines().size();
        w->calls.clear();
        w->svsCommandGet(Request("POST", Params{{"TipoImpressao", row.tipo}} + AllData));
        QStringList expected{"Recebendo comando...", "Recebendo comando (POST)", QStringLiteral("TipoImpressao: ") + row.tipo};
        expected += row.logs;
        EXPECT_EQ(LogLines().mid(before), expected);
        EXPECT_EQ(w->calls, QStringList{row.call});
    }
}

TEST_F(CommandIntakeTest, RequiredParametersMustBeNonEmpty)
{
    struct Case
    {
        const char *tipo;
        const char *emptied;
        bool calls;
    };
    const Case cases[] = {
        {"OSComprovante", "DadosAcessorios", false}, {"OSComprovante", "DadosPrincipais", false},
        {"OSTermoGarantia", "DadosServicos", true},  {"OSTermoGarantia", "DadosPrincipais", false},
        {"OSEtiquetaArgox", "DadosPrincipais", false}, {"EtiquetaArgoxEan13", "Link", false},
        {"EtiquetaArgoxEan13_Modelo2", "Link", false}, {"EtiquetaElginL42DTSemCodigoBarras", "Link", false},
        {"EtiquetaElginL42DTComQRCodeLVT", "Link", false}, {"EtiquetaDinamica", "Link", false},
        {"EtiquetaDinamica", "pcugenerico", true},   {"VendaOrcamento", "DadosRecebidos", false},
        {"VendaOrcamento", "DadosProdutos", false},  {"VendaOrcamento", "DadosNegociacao", true},
        {"VendaCarnePagamento", "DadosReceber", false}, {"VendaCarnePagamento", "DadosPrincipais", true},
        {"EspelhoFaturamento", "DadosProdutos", false}, {"EspelhoFaturamento", "DadosPrincipais", true},
        {"Condicional", "DadosRecebidos", false},    {"Recibo40", "DadosPrincipais", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.tipo) + " without " + c.emptied);
        Params params{{"TipoImpressao", c.tipo}};
        for (const auto &p : AllData)
            params.append({p.first, p.first == QLatin1String(c.emptied) ? QString() : p.second});
        w->calls.clear();
        w->svsCommandGet(Request("POST", params));
        EXPECT_EQ(w->calls.size(), c.calls ? 1 : 0);
    }
}

TEST_F(CommandIntakeTest, AccessoriesEmptyOrEmptyArray)
{
    w->svsCommandGet(Request("POST", {{"TipoImpressao", "OSComprovante"}, {"DadosPrincipais", "[{}]"}, {"DadosAcessorios", ""}}));
    EXPECT_TRUE(w->calls.isEmpty());
    EXPECT_EQ(LogLines().mid(3), (QStringList{"DadosPrincipais:[{}]", "DadosAcessórios:"}));
    w->svsCommandGet(Request("POST", {{"TipoImpressao", "OSComprovante"}, {"DadosPrincipais", "[{}]"}, {"DadosAcessorios", "[]"}}));
    EXPECT_EQ(w->calls, QStringList{"OSComprovante|[{}]|[]"});
}

TEST_F(CommandIntakeTest, RequestsThatPrintNothing)
{
    struct Case
    {
        const char *name;
        THttpRequestInfo request;
        QStringList logs;
    };
    const Case cases[] = {
        {"GET", Request("GET", {{"TipoImpressao", "Recibo40"}, {"DadosPrincipais", "P"}}), {"Recebendo comando..."}},
        {"neither XML nor TipoImpressao", Request("POST", {}),
         {"Recebendo comando...", "Recebendo comando (POST)", "TipoImpressao:"}},
        {"lower-case job name", Request("POST", Params{{"TipoImpressao", "oscomprovante"}} + AllData),
         {"Recebendo comando...", "Recebendo comando (POST)", "TipoImpressao: oscomprovante"}},
        {"unknown job name", Request("POST", Params{{"TipoImpressao", "Orçamento"}} + AllData),
         {"Recebendo comando...", "Recebendo comando (POST)", "TipoImpressao: Orçamento"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const qsizetype before = LogLines().size();
        w->svsCommandGet(c.request);
        EXPECT_EQ(LogLines().mid(before), c.logs);
    }
    EXPECT_TRUE(w->calls.isEmpty());
}

TEST_F(CommandIntakeTest, XmlRunsOnlyTheNfceJob)
{
    w->svsCommandGet(Request("POST", Params{{"xml", "http://h/nfe.xml"}, {"QtdImpressao", "abc"}, {"Usuario", "Ana"},
                                            {"SistemaVersao", "Loja 2"}, {"Tipo", "1"}, {"TipoImpressao", "Recibo40"}}
                                         + AllData));
    EXPECT_EQ(w->calls, QStringList{"ImprimirNFCe|http://h/nfe.xml|Loja 2|Ana|1|abc"});
    EXPECT_EQ(LogLines(), (QStringList{"Recebendo comando...", "Recebendo comando (POST)", "XML..."}));
}

TEST_F(CommandIntakeTest, ParametersByNameFirstWinsAbsentIsEmpty)
{
    w->svsCommandGet(Request("POST", {{"TIPOIMPRESSAO", "Recibo40"}, {"dadosprincipais", "primeiro"},
                                      {"DadosPrincipais", "segundo"}, {"TipoImpressao", "OSEtiquetaArgox"}}));
    EXPECT_EQ(w->calls, QStringList{"ImprimirRecibo|primeiro"});
}

// Runs the message loop until `feito` holds (or a few seconds pass): kept commands run from it.
static bool Esperar(const std::function<bool()> &feito, int ms = 5000)
{
    return EsperarAte(feito, ms);
}

// A command that arrives while a print is under way is kept, not dropped, and runs once the print has ended,
// from the message loop; a GET meanwhile is only logged.
TEST_F(CommandIntakeTest, ACommandThatArrivesWhileBusyWaitsAndRunsAfter)
{
    std::optional<TWqPrincipal::TTrabalhoEmAndamento> impressao(std::in_place, *w);
    w->svsCommandGet(Request("POST", Params{{"XML", "http://h/x"}, {"TipoImpressao", "Recibo40"}} + AllData));
    w->svsCommandGet(Request("GET", {{"TipoImpressao", "Recibo40"}, {"DadosPrincipais", "P"}}));
    EXPECT_TRUE(w->calls.isEmpty());
    EXPECT_EQ(w->ComandosEmEspera(), 1);
    EXPECT_EQ(LogLines(), (QStringList{"Recebendo comando...", "Impressão em andamento...", "Recebendo comando...",
                                       "Impressão em andamento..."}));
    QCoreApplication::processEvents();
    EXPECT_TRUE(w->calls.isEmpty()) << "ran while the print was under way";

    impressao.reset();
    ASSERT_TRUE(Esperar([this] { return !w->calls.isEmpty(); }));
    EXPECT_EQ(w->calls, QStringList{"ImprimirNFCe|http://h/x||||"});
    EXPECT_EQ(LogLines().mid(4), (QStringList{"Recebendo comando (POST)", "XML..."}));
    EXPECT_EQ(w->ComandosEmEspera(), 0);

    // A print that starts while pending messages run makes the NFC-e command wait for it too.
    w->calls.clear();
    QTimer::singleShot(0, w.get(), [&] { impressao.emplace(*w); });
    w->svsCommandGet(Request("POST", {{"XML", "http://h/y"}}));
    EXPECT_TRUE(w->calls.isEmpty());
    EXPECT_EQ(LogLines().mid(6), (QStringList{"Recebendo comando...", "Recebendo comando (POST)", "Impressão em andamento..."}));
    impressao.reset();
    ASSERT_TRUE(Esperar([this] { return !w->calls.isEmpty(); }));
    EXPECT_EQ(w->calls, QStringList{"ImprimirNFCe|http://h/y||||"});

    // Reports are not guarded by the second test.
    w->calls.clear();
    QTimer::singleShot(0, w.get(), [&] { impressao.emplace(*w); });
    w->svsCommandGet(Request("POST", {{"TipoImpressao", "Recibo40"}, {"DadosPrincipais", "P"}}));
    EXPECT_EQ(w->calls, QStringList{"ImprimirRecibo|P"});
    impressao.reset();
}

// Commands kept while a job runs go in the order they came, each once, none inside the job; a command that
// arrives while others still wait goes behind them even when the job has just ended.
TEST_F(CommandIntakeTest, KeptCommandsRunOneByOneInArrivalOrderAfterTheJob)
{
    JanelaComDurante j(Opcoes());
    QuietTimers(j);
    auto recibo = [](const char *p) { return Request("POST", {{"TipoImpressao", "Recibo40"}, {"DadosPrincipais", p}}); };
    j.durante = [&] {
        EXPECT_TRUE(j.TrabalhoEmAndamento());
        j.svsCommandGet(recibo("2"));
        j.svsCommandGet(recibo("3"));
    };
    j.svsCommandGet(recibo("1"));
    EXPECT_EQ(j.calls, QStringList{"ImprimirRecibo|1"});
    EXPECT_EQ(j.ComandosEmEspera(), 2);
    EXPECT_FALSE(j.TrabalhoEmAndamento());
    // Before the kept ones could run: behind them.
    j.svsCommandGet(recibo("4"));
    ASSERT_TRUE(Esperar([&] { return j.calls.size() == 4; }));
    EXPECT_EQ(j.calls, (QStringList{"ImprimirRecibo|1", "ImprimirRecibo|2", "ImprimirRecibo|3", "ImprimirRecibo|4"}));
    EXPECT_TRUE(j.aninhados.isEmpty()) << j.aninhados.join(' ').toStdString();
    EXPECT_EQ(LogLines().filter(QStringLiteral("Impressão em andamento")).size(), 3);
}

// A request handled while an earlier one lets pending messages run (before its job starts) came after it:
// it is kept and answered at once, and runs after the earlier one, not ahead of it inside its handler.
// A print timer, a kitchen order or a button that comes due while a job runs waits in the same line as the
// kept commands, in the order each came, and runs as a job of its own once the running one has ended.
TEST_F(CommandIntakeTest, JobsThatComeDueDuringAJobWaitTheirTurnWithTheKeptCommands)
{
    JanelaComDurante j(Opcoes());
    QuietTimers(j);
    auto recibo = [](const char *p) { return Request("POST", {{"TipoImpressao", "Recibo40"}, {"DadosPrincipais", p}}); };
    auto trabalho = [&j](const char *nome) {
        return [&j, nome] {
            if (j.dentro || !j.TrabalhoEmAndamento())
                j.aninhados << QString::fromLatin1(nome);
            j.calls << QString::fromLatin1(nome);
        };
    };
    j.durante = [&] {
        j.ExecutarTrabalho(trabalho("comanda"));
        j.svsCommandGet(recibo("2"));
        j.timOSTimer();
        j.ExecutarTrabalho(trabalho("botao"));
        EXPECT_EQ(j.calls, QStringList{"ImprimirRecibo|1"}) << "nothing runs inside the job";
        EXPECT_EQ(j.TrabalhosEmEspera(), 4);
        EXPECT_EQ(j.ComandosEmEspera(), 1);
    };
    j.svsCommandGet(recibo("1"));
    EXPECT_EQ(j.calls, QStringList{"ImprimirRecibo|1"});
    ASSERT_TRUE(Esperar([&] { return j.TrabalhosEmEspera() == 0 && !j.TrabalhoEmAndamento(); }));
    EXPECT_EQ(j.calls, (QStringList{"ImprimirRecibo|1", "comanda", "ImprimirRecibo|2", "botao"}));
    EXPECT_TRUE(j.aninhados.isEmpty()) << j.aninhados.join(", ").toStdString();
    EXPECT_EQ(j.ComandosEmEspera(), 0);

    // With nothing under way a job runs at once, marked as one.
    j.ExecutarTrabalho(trabalho("agora"));
    EXPECT_EQ(j.calls.last(), "agora");
    EXPECT_TRUE(j.aninhados.isEmpty());
}

// A wait inside a job lets the agent answer meanwhile. Closing the agent ends it (closing ends every local event
// loop at once, and no label row follows the pause then), instead of sleeping what is left of it.
TEST(EsperarNoTrabalho, EventsRunDuringTheWaitAndClosingEndsIt)
{
    if (qEnvironmentVariableIsSet("VELNORI_TESTE_ESPERA_FECHAMENTO")) {
        VigiarEncerramento(*QCoreApplication::instance());
        bool atendido = false;
        qint64 esperou = -1;
        // The wait runs inside the application's loop, as a job does; the quit comes 100 ms into it.
        QTimer::singleShot(0, [&] {
            QElapsedTimer relogio;
            relogio.start();
            TWqPrincipal::EsperarNoTrabalho(1500);
            esperou = relogio.elapsed();
        });
        QTimer::singleShot(30, [&] { atendido = true; });
        QTimer::singleShot(100, [] { QCoreApplication::quit(); });
        QCoreApplication::exec();
        EXPECT_TRUE(atendido) << "nothing ran during the wait";
        EXPECT_GE(esperou, 99);
        EXPECT_LT(esperou, 1000) << "the rest of the wait was slept";
        return;
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VELNORI_TESTE_ESPERA_FECHAMENTO"), QStringLiteral("1"));
    const TTesteNoFilho filho = RodarNoFilho(env);
    EXPECT_TRUE(filho.Passou) << filho.Saida.toStdString();
}

TEST_F(CommandIntakeTest, ARequestHandledInsideAnEarlierOnesHandlerRunsAfterIt)
{
    RecordingWindow j(Opcoes());
    QuietTimers(j);
    auto recibo = [](const char *p) { return Request("POST", {{"TipoImpressao", "Recibo40"}, {"DadosPrincipais", p}}); };
    QStringList aoResponder; // jobs run when the later request was answered
    QObject contexto;
    QTimer::singleShot(0, &contexto, [&] {
        j.svsCommandGet(recibo("2"));
        aoResponder = j.calls;
    });
    j.svsCommandGet(recibo("1"));
    ASSERT_TRUE(Esperar([&] { return j.calls.size() == 2; }));
    EXPECT_EQ(j.calls, (QStringList{"ImprimirRecibo|1", "ImprimirRecibo|2"}));
    EXPECT_TRUE(aoResponder.isEmpty()) << aoResponder.join(' ').toStdString();
}

// A command that comes while a GET is answered came while nothing ran: it runs as it comes (a label job prints before
// it is answered), not kept behind a request that starts no job.
TEST_F(CommandIntakeTest, ACommandThatComesWhileAGetIsAnsweredRunsAsItComes)
{
    QStringList aoResponder; // jobs run when the command was answered
    QObject contexto;
    QTimer::singleShot(0, &contexto, [&] {
        w->svsCommandGet(Request("POST", {{"TipoImpressao", "EtiquetaArgoxEan13"}, {"Link", "http://h/l"}}));
        aoResponder = w->calls;
    });
    w->svsCommandGet(Request("GET", {}));
    ASSERT_TRUE(Esperar([&] { return !w->calls.isEmpty(); }));
    EXPECT_EQ(aoResponder, QStringList{"ImprimirEtiquetaArgoxEan13|http://h/l"}) << "answered before it ran";
    EXPECT_TRUE(LogLines().filter(QStringLiteral("Impressão em andamento")).isEmpty()) << LogLines().join('\n').toStdString();
}

// A kept command writes, right after "Impressão em andamento...", the entries its run writes for its data, so that one
// the stop names before it runs can be told from the log (its customer, its link); a document that logs a
// "DadosPrincipais" it does not use adds the data that names it, and an NFC-e nothing (its line names it by its link).
// When it runs it writes the entries of a command that was never kept.
TEST_F(CommandIntakeTest, AKeptCommandWritesItsDataAsItIsKeptAndRunsAsAnyOther)
{
    struct Caso
    {
        const char *nome;
        Params params;
        QStringList dados;
    };
    const Caso casos[] = {
        {"receipt",
         {{"TipoImpressao", "Recibo40"}, {"DadosPrincipais", R"([{"Cliente_Nome":"Ana"}])"}},
         {"TipoImpressao: Recibo40", R"(DadosPrincipais:[{"Cliente_Nome":"Ana"}])"}},
        {"dynamic labels",
         {{"TipoImpressao", "EtiquetaDinamica"}, {"Link", "http://h/e?loja=1"}, {"pcugenerico", "7"}},
         {"TipoImpressao: EtiquetaDinamica", "LINK etiqueta dinamicahttp://h/e?loja=1"}},
        {"billing mirror",
         {{"TipoImpressao", "EspelhoFaturamento"}, {"DadosRecebidos", "R"}, {"DadosProdutos", "I"}},
         {"TipoImpressao: EspelhoFaturamento", "DadosPrincipais:", "DadosRecebidos:R"}},
        {"quote", {{"TipoImpressao", "VendaOrcamento"}, {"DadosRecebidos", "R"}, {"DadosProdutos", "I"}},
         {"TipoImpressao: VendaOrcamento", "DadosRecebidos:R"}},
        {"NFC-e", {{"XML", "http://h/x"}, {"SistemaVersao", "Loja"}}, {}},
        {"unknown job", {{"TipoImpressao", "Xyz"}}, {"TipoImpressao: Xyz"}},
    };
    const auto ocioso = [this] { return w->TrabalhosEmEspera() == 0 && !w->TrabalhoEmAndamento(); };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        qsizetype antes = LogLines().size();
        w->svsCommandGet(Request("POST", c.params));
        const QStringList nuncaGuardado = LogLines().mid(antes + 1);

        antes = LogLines().size();
        std::optional<TWqPrincipal::TTrabalhoEmAndamento> trabalho(std::in_place, *w);
        w->svsCommandGet(Request("POST", c.params));
        EXPECT_EQ(LogLines().mid(antes), QStringList({"Recebendo comando...", "Impressão em andamento..."}) + c.dados);
        antes = LogLines().size();
        trabalho.reset();
        ASSERT_TRUE(Esperar(ocioso));
        EXPECT_EQ(LogLines().mid(antes), nuncaGuardado);
    }
    // One refused past the bound on waiting commands was not kept: nothing of its data.
    w->MaxComandosEmEspera = 0;
    const TWqPrincipal::TTrabalhoEmAndamento trabalho(*w);
    const qsizetype antes = LogLines().size();
    THttpResponseInfo resposta;
    w->svsCommandGet(Request("POST", casos[0].params), resposta);
    EXPECT_EQ(resposta.Status, 503);
    EXPECT_TRUE(LogLines().mid(antes).filter(QStringLiteral("Cliente_Nome")).isEmpty()) << LogLines().mid(antes).join('\n').toStdString();
}

// Past the bound on waiting commands (count or bytes of parameters) a command is refused with 503 and a log
// line; the ones already kept stay and run.
TEST_F(CommandIntakeTest, PastTheWaitingBoundACommandIsRefusedWith503)
{
    w->MaxComandosEmEspera = 3;
    w->MaxBytesEmEspera = 1000;
    std::optional<TWqPrincipal::TTrabalhoEmAndamento> impressao(std::in_place, *w);
    struct Case
    {
        const char *name;
        QString dados;
        int status;
    };
    const Case cases[] = {
        {"first", "1", 200},
        {"too many bytes", QString(500, QLatin1Char('x')), 503},
        {"second", "2", 200},
        {"third", "3", 200},
        {"one too many", "4", 503},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        THttpResponseInfo resposta;
        w->svsCommandGet(Request("POST", {{"TipoImpressao", "Recibo40"}, {"DadosPrincipais", c.dados}}), resposta);
        EXPECT_EQ(resposta.Status, c.status);
        if (c.status == 503) {
            EXPECT_TRUE(LogLines().constLast().startsWith(QStringLiteral("Comando recusado: ")))
                << LogLines().constLast().toStdString();
        }
    }
    EXPECT_EQ(LogLines().constLast(),
              QStringLiteral("Comando recusado: 3 comandos já aguardam a impressão em andamento (limite de 3 comandos e "
                             "%1 MB de parâmetros)")
                  .arg(QLocale().toString(1000.0 / (1024 * 1024), 'g', 4)));
    // A GET is never kept, so never refused.
    THttpResponseInfo get;
    w->svsCommandGet(Request("GET", {}), get);
    EXPECT_EQ(get.Status, 200);
    impressao.reset();
    ASSERT_TRUE(Esperar([this] { return w->calls.size() == 3; }));
    EXPECT_EQ(w->calls, (QStringList{"ImprimirRecibo|1", "ImprimirRecibo|2", "ImprimirRecibo|3"}));
}

// The bound on bytes is what a web application can count on: the parameters as it sent them, in UTF-8. Six
// receipts of 15 units each against a bound of 64 (kilobytes here; the agent's is 64 MB): four wait and the fifth
// is refused. Counted as the agent's own 16-bit text, the third was refused with 30 waiting.
TEST_F(CommandIntakeTest, TheWaitingBoundCountsTheParametersAsTheyWereSent)
{
    constexpr int kUnidade = 15 * 1024;
    struct Case
    {
        const char *name;
        QString dados; // kUnidade bytes in UTF-8
    };
    const Case cases[] = {
        {"plain text", QString(kUnidade, QLatin1Char('x'))},
        {"accented text, two bytes a letter", QString(kUnidade / 2, QChar(0x00E7))},
        {"a text of emoji, four bytes a character", QString::fromUtf8(QByteArray("\xF0\x9F\x8D\x94")).repeated(kUnidade / 4)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(c.dados.toUtf8().size(), kUnidade);
        w->calls.clear();
        w->MaxBytesEmEspera = 64 * 1024;
        std::optional<TWqPrincipal::TTrabalhoEmAndamento> impressao(std::in_place, *w);
        QList<int> status;
        for (int i = 0; i < 6; ++i) {
            THttpResponseInfo resposta;
            w->svsCommandGet(Request("POST", {{"TipoImpressao", "Recibo40"}, {"DadosPrincipais", c.dados}}), resposta);
            status << resposta.Status;
        }
        EXPECT_EQ(status, (QList<int>{200, 200, 200, 200, 503, 503}));
        EXPECT_TRUE(LogLines().constLast().startsWith(QStringLiteral("Comando recusado: 4 comandos já aguardam")))
            << LogLines().constLast().toStdString();
        impressao.reset();
        ASSERT_TRUE(Esperar([this] { return w->calls.size() == 4; }));
    }
}

// The bound on bytes is a bound on memory: a command of many empty parameters holds a pair of texts for each,
// however short, so a page posting thousands of them cannot keep a thousand such commands waiting.
TEST_F(CommandIntakeTest, WaitingCommandsOfManyEmptyParametersCountWhatTheyHold)
{
    w->MaxBytesEmEspera = 1024 * 1024;
    std::optional<TWqPrincipal::TTrabalhoEmAndamento> impressao(std::in_place, *w);
    THttpRequestInfo comando = Request("POST", {{"TipoImpressao", "Recibo40"}, {"DadosPrincipais", "P"}});
    for (int i = 0; i < 1000; ++i)
        comando.Params.append({QStringLiteral("p"), QString()});
    int aceitos = 0;
    for (int i = 0; i < 200; ++i) {
        THttpResponseInfo resposta;
        w->svsCommandGet(comando, resposta);
        if (resposta.Status != 200)
            break;
        ++aceitos;
    }
    const qint64 pares = qint64(comando.Params.size()) * qint64(sizeof(QPair<QString, QString>));
    EXPECT_GT(aceitos, 0);
    EXPECT_LE(aceitos, w->MaxBytesEmEspera / pares);
    impressao.reset();
    ASSERT_TRUE(Esperar([&] { return w->calls.size() == aceitos; }));
}

TEST_F(CommandIntakeTest, AJobErrorIsLoggedAndSwallowed)
{
    w->raise = true;
    EXPECT_NO_THROW(w->svsCommandGet(Request("POST", {{"TipoImpressao", "Recibo40"}, {"DadosPrincipais", "P"}})));
    EXPECT_EQ(w->calls.size(), 1);
    EXPECT_EQ(LogLines().mid(3), (QStringList{"DadosPrincipais:P", "Erro ao executar o comando Recibo40: falhou"}));
}

// The real job routines on data a web application might get wrong: the shop finds in the daily log why
// nothing printed, and the agent takes the next command as usual.
TEST_F(AgentFixture, BadJobDataLeavesItsErrorInTheDailyLog)
{
    TWqPrincipal w(Opcoes());
    QuietTimers(w);
    w.Configuracoes.CaminhoLPT = LogDir() + QStringLiteral("/etiquetas.prn");
    struct Case
    {
        const char *name;
        Params params;
        const char *error; // the start of the error's message
    };
    const Case cases[] = {
        {"broken JSON", {{"TipoImpressao", "Recibo40"}, {"DadosPrincipais", R"([{"Valor":"1")"}}, "Invalid JSON"},
        {"a number past double range", {{"TipoImpressao", "Recibo40"}, {"DadosPrincipais", R"([{"Valor":1e400}])"}},
         "Invalid JSON"},
        {"missing key", {{"TipoImpressao", "Recibo40"}, {"DadosPrincipais", R"([{"Valor":"1"}])"}}, "Field '"},
        {"an object, not a list",
         {{"TipoImpressao", "VendaOrcamento"}, {"DadosRecebidos", "{}"}, {"DadosProdutos", "[]"}},
         "Invalid class typecast"},
        {"label data that is no JSON", {{"TipoImpressao", "OSEtiquetaArgox"}, {"DadosPrincipais", "etiqueta"}},
         "Invalid JSON"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NO_THROW(w.svsCommandGet(Request("POST", c.params)));
        const QString tipo = c.params.front().second;
        EXPECT_TRUE(LogLines().last().startsWith(QStringLiteral("Erro ao executar o comando %1: %2").arg(tipo, c.error)))
            << LogLines().last().toStdString();
    }
}

TEST_F(CommandIntakeTest, AFirstLogLineThatCannotBeWrittenGoesBackToTheServer)
{
    // A file in the place of the day's log file: the folder exists, the file cannot be opened.
    const QString path = TWqPrincipal::CaminhoLogDoDia(w->Opcoes.PastaBaseLog, QDateTime::currentDateTime());
    ASSERT_TRUE(QDir().mkpath(path));
    EXPECT_THROW(w->svsCommandGet(Request("GET", {})), EInOutError);
}

// One bad link or a huge parameter must not fill the disk: an entry past the bound keeps its first 64 KB and
// says how long it was; everything up to the bound is written whole.
TEST_F(CommandIntakeTest, ALogEntryPastTheBoundKeepsItsStartAndANoteOfItsSize)
{
    const qsizetype limite = TWqPrincipal::MaxEntradaLog;
    ASSERT_EQ(limite, 65536);
    struct Case
    {
        const char *name;
        QString entry;
        QString written;
    };
    const QString cheia(limite, QLatin1Char('a'));
    // A character outside the BMP across the bound is dropped whole, never cut in half.
    const QString emoji = QString(limite - 1, QLatin1Char('b')) + QStringLiteral("\U0001F600");
    const Case cases[] = {
        {"at the bound", cheia, cheia},
        {"one past it", cheia + QLatin1Char('z'), cheia + QStringLiteral("... (entrada cortada: 65537 caracteres no total)")},
        {"a pair across it", emoji,
         QString(limite - 1, QLatin1Char('b')) + QStringLiteral("... (entrada cortada: 65537 caracteres no total)")},
        // Written as "?", one byte each: such an entry is as long as any other.
        {"at the bound, NULs and characters without a Windows-1252 byte",
         QLatin1Char('x') + QString(limite / 2 - 1, QChar(0)) + QString(limite / 2 - 1, QChar(0x90)) + QLatin1Char('x'),
         QLatin1Char('x') + QString(limite - 2, QLatin1Char('?')) + QLatin1Char('x')},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const qsizetype before = LogLines().size();
        w->GravarLog(c.entry);
        EXPECT_EQ(LogLines().mid(before), QStringList{c.written});
    }

    // JSON parameters are echoed through the same bound.
    const QString path = TWqPrincipal::CaminhoLogDoDia(w->Opcoes.PastaBaseLog, QDateTime::currentDateTime());
    const qint64 antes = QFileInfo(path).size();
    const QString dados = QStringLiteral("[{\"Nome\":\"") + QString(3 * 1024 * 1024, QLatin1Char('x')) + QStringLiteral("\"}]");
    w->svsCommandGet(Request("POST", {{"TipoImpressao", "Recibo40"}, {"DadosPrincipais", dados}}));
    EXPECT_EQ(w->calls.size(), 1);
    EXPECT_TRUE(LogLines().constLast().endsWith(QStringLiteral("... (entrada cortada: %1 caracteres no total)").arg(dados.size() + 16)))
        << LogLines().constLast().right(80).toStdString();
    EXPECT_LT(QFileInfo(path).size() - antes, limite + 1024);
}

// The bound is on what an entry writes: every line of an entry gets the stamp's width of blanks and a line end,
// so an answer of short lines would write about eleven times its length. An invoice of ordinary lines stays
// whole; one of ever shorter lines is cut where its written size reaches the bound, with the same note.
TEST_F(CommandIntakeTest, ALogEntryOfManyShortLinesIsBoundByWhatItWrites)
{
    const qsizetype limite = TWqPrincipal::MaxEntradaLog;
    auto linhas = [](int n, const QString &linha) {
        QString s;
        for (int i = 0; i < n; ++i)
            s += linha + QLatin1Char('\n');
        return s;
    };
    struct Case
    {
        const char *name;
        QString entry;
        bool whole;
    };
    const Case cases[] = {
        {"an invoice of 1000 lines of 40 characters", linhas(1000, QString(40, QLatin1Char('x'))), true},
        {"20000 lines of one character", linhas(20000, QStringLiteral("a")), false},
        {"past the bound in characters too", linhas(40000, QStringLiteral("a")), false},
        {"CR LF line ends, accents", linhas(15000, QStringLiteral("é\r")), false},
    };
    const QString path = TWqPrincipal::CaminhoLogDoDia(w->Opcoes.PastaBaseLog, QDateTime::currentDateTime());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const qint64 antes = QFileInfo(path).size();
        const qsizetype linhasAntes = LogLines().size();
        w->GravarLog(c.entry);
        const qint64 escrito = QFileInfo(path).size() - antes;
        const QStringList novas = LogLines().mid(linhasAntes);
        const QString nota = QStringLiteral("... (entrada cortada: %1 caracteres no total)").arg(c.entry.size());
        if (c.whole) {
            EXPECT_EQ(novas.size(), 1000);
            EXPECT_FALSE(novas.constLast().contains(QStringLiteral("entrada cortada")));
        } else {
            ASSERT_FALSE(novas.isEmpty());
            EXPECT_TRUE(novas.constLast().endsWith(nota)) << novas.constLast().toStdString();
        }
        EXPECT_LE(escrito, limite + 256);
    }
}

// A full disk fails every line of a job; nothing is raised to the job, and the shop's technician finds one
// notice on stderr, not one per line, until the log can be written again. (A receipt printed on a full disk:
// AgentProcessTest.)
TEST_F(CommandIntakeTest, ALogThatCannotBeWrittenIsReportedOnceAndStopsNothing)
{
    const QString path = TWqPrincipal::CaminhoLogDoDia(w->Opcoes.PastaBaseLog, QDateTime::currentDateTime());
    // From a log written: the notice is the process's, and an earlier test may have left it told.
    w->GravarLog(QStringLiteral("antes"));
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_TRUE(QDir().mkpath(path)); // a folder in the place of the day's file
    testing::internal::CaptureStderr();
    EXPECT_NO_THROW(w->GravarLog(QStringLiteral("um")));
    EXPECT_NO_THROW(w->GravarLog(QStringLiteral("dois")));
    EXPECT_NO_THROW(w->msglog(QStringLiteral("três")));
    QString avisos = QString::fromStdString(testing::internal::GetCapturedStderr());
    EXPECT_EQ(avisos.count(QStringLiteral("Log do dia não gravado")), 1) << avisos.toStdString();
    // One line that says what the shop will see: the job goes on, new commands are refused.
    static const QRegularExpression aviso(QStringLiteral(
        "^Log do dia não gravado: [^\n]+; um trabalho em andamento continua, e novos comandos são recusados \\(500\\) "
        "até que o log volte a ser gravado \\(num disco cheio: até que haja espaço\\)\n$"));
    EXPECT_TRUE(aviso.match(avisos).hasMatch()) << avisos.toStdString();

    // Written again, then failing again: a new notice.
    ASSERT_TRUE(QDir(path).removeRecursively());
    w->GravarLog(QStringLiteral("três"));
    EXPECT_EQ(LogLines(), QStringList{"três"});
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_TRUE(QDir().mkpath(path));
    testing::internal::CaptureStderr();
    w->GravarLog(QStringLiteral("quatro"));
    avisos = QString::fromStdString(testing::internal::GetCapturedStderr());
    EXPECT_EQ(avisos.count(QStringLiteral("Log do dia não gravado")), 1) << avisos.toStdString();

    // Written again; then the first line that fails is a new command's: it is refused (the server answers 500),
    // and the notice is told all the same, once.
    ASSERT_TRUE(QDir(path).removeRecursively());
    w->GravarLog(QStringLiteral("cinco"));
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_TRUE(QDir().mkpath(path));
    testing::internal::CaptureStderr();
    for (int i = 0; i < 2; ++i) {
        EXPECT_ANY_THROW(
            w->svsCommandGet(Request("POST", {{"TipoImpressao", "Recibo40"}, {"DadosPrincipais", "P"}})));
    }
    avisos = QString::fromStdString(testing::internal::GetCapturedStderr());
    EXPECT_EQ(avisos.count(QStringLiteral("Log do dia não gravado")), 1) << avisos.toStdString();
    EXPECT_TRUE(w->calls.isEmpty());
}

TEST(DailyLogPath, FolderPerYearAndMonthFilePerDay)
{
    struct Case
    {
        QLocale locale;
        QDate day;
        const char *expected;
    };
    const QLocale machine;
    const QLocale br(QLocale::Portuguese, QLocale::Brazil);
    const Case cases[] = {
        {br, QDate(2027, 2, 3), "/agent/Log/2027/fev/Log03_02_2027.txt"},
        {br, QDate(2026, 12, 10), "/agent/Log/2026/dez/Log10_12_2026.txt"},
        // The bare C locale's short date is "d MMM yyyy" (the agent itself never runs with it).
        {QLocale::c(), QDate(2027, 2, 3), "/agent/Log/2027/Feb/Log3 Feb 2027.txt"},
        // Another locale's short date and month, its abbreviation dot dropped as well.
        {QLocale(QLocale::German, QLocale::Germany), QDate(2027, 2, 3), "/agent/Log/2027/Feb/Log03.02.27.txt"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.expected);
        QLocale::setDefault(c.locale);
        EXPECT_EQ(TWqPrincipal::CaminhoLogDoDia("/agent/", QDateTime(c.day, QTime(9, 0))), QString::fromUtf8(c.expected));
    }
    // Every month folder as a Brazilian machine names it: three letters, no dot.
    QLocale::setDefault(br);
    const char *months[] = {"jan", "fev", "mar", "abr", "mai", "jun", "jul", "ago", "set", "out", "nov", "dez"};
    for (int m = 1; m <= 12; ++m)
        EXPECT_EQ(QFileInfo(TWqPrincipal::CaminhoLogDoDia("/agent/", QDateTime(QDate(2026, m, 1), QTime(9, 0)))).dir().dirName(),
                  QString::fromLatin1(months[m - 1]));
    QLocale::setDefault(machine);
}

TEST_F(CommandIntakeTest, GravarLogCreatesTheWholeFolderChainOrTellsWhyNot)
{
    // The first entry of a year creates the year and month folders (and here the base too) in one call.
    w->GravarLog(QStringLiteral("abc"));
    const QString path = TWqPrincipal::CaminhoLogDoDia(w->Opcoes.PastaBaseLog, QDateTime::currentDateTime());
    EXPECT_TRUE(QFile::exists(path)) << path.toStdString();
    EXPECT_TRUE(path.startsWith(LogDir() + QStringLiteral("/Log/")));

    // An entry stamped with a time the caller holds goes to that day's file with that stamp.
    const QDateTime momento(QDate(2026, 12, 10), QTime(13, 55, 2));
    w->GravarLogOuFalhar(QStringLiteral("carimbada"), momento);
    QFile dia(TWqPrincipal::CaminhoLogDoDia(w->Opcoes.PastaBaseLog, momento));
    ASSERT_TRUE(dia.open(QIODevice::ReadOnly));
    EXPECT_TRUE(dia.readAll().endsWith((TQzLogFile::Stamp(momento) + QStringLiteral(" carimbada\r\n")).toLatin1()));

    // A folder that cannot be made is a log that cannot be written: a line is dropped (with the notice), a
    // command's first line raises with the system's reason.
    w->Opcoes.PastaBaseLog = QStringLiteral("/proc/velnori-no-such-folder/");
    testing::internal::CaptureStderr();
    EXPECT_NO_THROW(w->GravarLog(QStringLiteral("abc")));
    QString erro;
    try {
        w->GravarLogOuFalhar(QStringLiteral("abc"));
    } catch (const EInOutError &e) {
        erro = e.Message();
    }
    const QString avisos = QString::fromStdString(testing::internal::GetCapturedStderr());
    EXPECT_TRUE(erro.startsWith(QStringLiteral("Não foi possível criar a pasta do log \"/proc/velnori-no-such-folder")))
        << erro.toStdString();
    EXPECT_TRUE(avisos.startsWith(QStringLiteral("Log do dia não gravado: ") + erro)) << avisos.toStdString();
}

TEST(DailyLogPath, BaseFolderIsTheExecutablesFolderUnlessOverridden)
{
    const QByteArray old = qgetenv("VELNORI_LOG_DIR");
    qunsetenv("VELNORI_LOG_DIR");
    EXPECT_EQ(TOpcoesAgente::LerAmbiente().PastaBaseLog, QCoreApplication::applicationDirPath() + QLatin1Char('/'));
    qputenv("VELNORI_LOG_DIR", "/tmp/x");
    EXPECT_EQ(TOpcoesAgente::LerAmbiente().PastaBaseLog, QStringLiteral("/tmp/x/"));
    if (old.isNull())
        qunsetenv("VELNORI_LOG_DIR");
    else
        qputenv("VELNORI_LOG_DIR", old);
}
