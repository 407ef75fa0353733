#include "agent/uPrincipal.h"

#include "agent/ImpressaoPendente.h"
#include "agent/EtiquetasAgente.h"
#include "agent/LogDoDia.h"
#include "nfe/PdvNFe.h"
#include "platform/HttpCommandServer.h"
#include "platform/LinkFetch.h"
#include "platform/PdvException.h"
#include "platform/ServicoImpressao.h"
#include "platform/SinalEncerramento.h"
#include "qz/QzDateTime.h"
#include "qz/QzLogFile.h"
#include "qz/QzVersion.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QLabel>
#include <QLibraryInfo>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QScopeGuard>
#include <QScreen>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTimer>
#include <QTranslator>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <vector>

namespace {

constexpr int MargemTitulo = 15;
constexpr int AlturaPageControl = 326;
constexpr int AlturaLog = 143;

// One row of the command intake's dispatch table.
struct TLinhaLog
{
    const char *Texto;
    const char *Parametro;
};

struct TLinhaDespacho
{
    const char *TipoImpressao;
    std::vector<TLinhaLog> Logs;
    std::vector<const char *> Obrigatorios;
    void (*Chamar)(TWqPrincipal &, const THttpRequestInfo &);
};

QString P(const THttpRequestInfo &r, const char *nome)
{
    return r.Param(QString::fromUtf8(nome));
}

const std::vector<TLinhaDespacho> &TabelaDespacho()
{
    static const std::vector<TLinhaDespacho> tabela = {
        {"OSComprovante",
         {{"DadosPrincipais:", "DadosPrincipais"}, {"DadosAcessórios:", "DadosAcessorios"}},
         {"DadosPrincipais", "DadosAcessorios"},
         [](TWqPrincipal &w, const THttpRequestInfo &r) {
             w.OSComprovante(P(r, "DadosPrincipais"), P(r, "DadosAcessorios"));
         }},
        {"OSTermoGarantia",
         {{"DadosPrincipais:", "DadosPrincipais"}, {"Dados serviços:", "DadosServicos"}},
         {"DadosPrincipais"},
         [](TWqPrincipal &w, const THttpRequestInfo &r) {
             w.OSTermoGarantia(P(r, "DadosPrincipais"), P(r, "DadosServicos"));
         }},
        {"OSEtiquetaArgox", {{"DadosPrincipais:", "DadosPrincipais"}}, {"DadosPrincipais"},
         [](TWqPrincipal &w, const THttpRequestInfo &r) { w.OSEtiquetaArgox(P(r, "DadosPrincipais")); }},
        {"EtiquetaArgoxEan13", {{"LINK ARGOX 13:", "Link"}}, {"Link"},
         [](TWqPrincipal &w, const THttpRequestInfo &r) { w.ImprimirEtiquetaArgoxEan13(P(r, "Link")); }},
        {"EtiquetaArgoxEan13_Modelo2", {{"LINK ARGOX 13:", "Link"}}, {"Link"},
         [](TWqPrincipal &w, const THttpRequestInfo &r) { w.ImprimirEtiquetaArgoxEan13_Modelo2(P(r, "Link")); }},
        {"EtiquetaElginL42DTSemCodigoBarras", {{"LINK Elgin L42 DT:", "Link"}}, {"Link"},
         [](TWqPrincipal &w, const THttpRequestInfo &r) {
             w.ImprimirEtiquetaElginL42DTSemCodigoBarras(P(r, "Link"));
         }},
        {"EtiquetaElginL42DTComQRCodeLVT", {{"LINK Elgin L42 DT QRCode LVT", "Link"}}, {"Link"},
         [](TWqPrincipal &w, const THttpRequestInfo &r) {
             w.ImprimirEtiquetaElginL42DTComQRCodeLVT(P(r, "Link"));
         }},
        {"EtiquetaDinamica", {{"LINK etiqueta dinamica", "Link"}}, {"Link"},
         [](TWqPrincipal &w, const THttpRequestInfo &r) {
             // Appended as sent, whatever the link already holds.
             w.ImprimirEtiquetaDinamica(P(r, "Link") + QStringLiteral("&pcugenerico=") + P(r, "pcugenerico")
                                        + QStringLiteral("&TipoImpressao=") + P(r, "TipoImpressao"));
         }},
        {"VendaOrcamento", {{"DadosRecebidos:", "DadosRecebidos"}}, {"DadosRecebidos", "DadosProdutos"},
         [](TWqPrincipal &w, const THttpRequestInfo &r) {
             w.VendaOrcamento(P(r, "DadosRecebidos"), P(r, "DadosProdutos"), P(r, "DadosNegociacao"));
         }},
        {"VendaCarnePagamento", {{"DadosPrincipais:", "DadosPrincipais"}},
         {"DadosRecebidos", "DadosProdutos", "DadosReceber"},
         [](TWqPrincipal &w, const THttpRequestInfo &r) {
             w.Carne(P(r, "DadosRecebidos"), P(r, "DadosProdutos"), P(r, "DadosReceber"));
         }},
        {"EspelhoFaturamento", {{"DadosPrincipais:", "DadosPrincipais"}}, {"DadosRecebidos", "DadosProdutos"},
         [](TWqPrincipal &w, const THttpRequestInfo &r) {
             w.EspelhoFaturamento(P(r, "DadosRecebidos"), P(r, "DadosProdutos"), false);
         }},
        {"Condicional", {{"DadosPrincipais:", "DadosPrincipais"}}, {"DadosRecebidos", "DadosProdutos"},
         [](TWqPrincipal &w, const THttpRequestInfo &r) {
             w.EspelhoFaturamento(P(r, "DadosRecebidos"), P(r, "DadosProdutos"), true);
         }},
        {"Recibo40", {{"DadosPrincipais:", "DadosPrincipais"}}, {"DadosPrincipais"},
         [](TWqPrincipal &w, const THttpRequestInfo &r) { w.ImprimirRecibo(P(r, "DadosPrincipais")); }},
    };
    return tabela;
}

// The entries a kept command writes right after "Impressão em andamento... ": those its run will write ("TipoImpressao:"
// and its data), so that a command the stop names before it runs can be told by its customer or its link. A document
// that requires "DadosRecebidos" and logs only the "DadosPrincipais" it does not use (VendaCarnePagamento,
// EspelhoFaturamento, Condicional) adds it: the customer is there. An NFC-e writes none: its line names it by its link.
QStringList DadosDoComandoGuardado(const THttpRequestInfo &r)
{
    if (!P(r, "XML").isEmpty())
        return {};
    const QString tipoImpressao = P(r, "TipoImpressao");
    QStringList linhas{QStringLiteral("TipoImpressao: ") + tipoImpressao};
    for (const TLinhaDespacho &linha : TabelaDespacho()) {
        if (tipoImpressao != QString::fromUtf8(linha.TipoImpressao))
            continue;
        bool dadosRecebidos = false;
        for (const TLinhaLog &l : linha.Logs) {
            linhas << QString::fromUtf8(l.Texto) + P(r, l.Parametro);
            dadosRecebidos = dadosRecebidos || qstrcmp(l.Parametro, "DadosRecebidos") == 0;
        }
        const auto &exigidos = linha.Obrigatorios;
        const auto exigeDadosRecebidos = [](const char *o) { return qstrcmp(o, "DadosRecebidos") == 0; };
        if (!dadosRecebidos && std::any_of(exigidos.begin(), exigidos.end(), exigeDadosRecebidos))
            linhas << QStringLiteral("DadosRecebidos:") + P(r, "DadosRecebidos");
        break;
    }
    return linhas;
}

QString PastaConfiguracoes()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/Velnori/Printer/");
}

} // namespace

// ---------------------------------------------------------------------------------------------------------
// Window

TWqPrincipal::TWqPrincipal(const TOpcoesAgente &Opcoes, QWidget *parent)
    : QWidget(parent), Opcoes(Opcoes),
      // At a forced end the window's thread may be held in a write of its own, with the log's turn: the lines wait for
      // it a second at most, together.
      m_registro(std::make_shared<TRegistroTrabalhos>(
          [pasta = Opcoes.PastaBaseLog](const QStringList &Linhas, bool Forcado, const std::function<bool()> &Ainda) {
              LogDoDia::GravarOuErroPadrao(pasta, Linhas,
                                           Forcado ? QDeadlineTimer(1000) : QDeadlineTimer(QDeadlineTimer::Forever), Ainda);
          }))
{
    CriarJanela();
    CriarComponentesNFCe();
    FormCreate();
    if (QCoreApplication *app = QCoreApplication::instance()) {
        VigiarEncerramento(*app);
        // What waits will never run once the stop began: the queue lets it go (its records named it).
        connect(app, &QCoreApplication::aboutToQuit, this, [this] { SoltarTrabalhosEmEspera(); });
    }
    // How far a print's document went is told to the record under way: once the print service holds it whole it may
    // print, whatever else happens.
    m_avisoDocumentos = std::make_unique<TAvisoDocumentos>([registro = m_registro, this](TEtapaDocumento Etapa) {
        if (!m_trabalhoAtual)
            return;
        switch (Etapa) {
        case TEtapaDocumento::Enviando: registro->DocumentoEnviando(m_trabalhoAtual); break;
        case TEtapaDocumento::Entregue: registro->DocumentoEntregue(m_trabalhoAtual); break;
        case TEtapaDocumento::Respondido: registro->DocumentoRespondido(m_trabalhoAtual); break;
        case TEtapaDocumento::Encerrado: registro->DocumentoEncerrado(m_trabalhoAtual); break;
        }
    });
    // What waits for its turn is named the moment the stop begins, whatever this thread is doing then (a service
    // manager may kill a stop that takes too long); what is under way as it ends, or at a forced end.
    m_aoComecarEncerramento = std::make_unique<TAoComecarEncerramento>([registro = m_registro] { registro->IniciarEncerramento(); });
    m_aoForcarEncerramento = std::make_unique<TAoForcarEncerramento>([registro = m_registro] { registro->FimForcado(); });
}

TWqPrincipal::~TWqPrincipal() = default;

void TWqPrincipal::CriarJanela()
{
    setObjectName(QStringLiteral("WqPrincipal"));
    setWindowTitle(QStringLiteral("VelnoriWebPrinter"));
    QFont fonte(QStringLiteral("Tahoma"));
    fonte.setPixelSize(11);
    setFont(fonte);
    QPalette paleta = palette();
    paleta.setColor(QPalette::Window, paleta.color(QPalette::Button));
    setPalette(paleta);
    setAutoFillBackground(true);

    pp = new QMenu(this);
    pp->setObjectName(QStringLiteral("pp"));
    Mostrarlog1 = pp->addAction(QStringLiteral("Mostrar log"));
    Mostrarlog1->setObjectName(QStringLiteral("Mostrarlog1"));
    Imprimirteste1 = pp->addAction(QStringLiteral("Imprimir teste"));
    Imprimirteste1->setObjectName(QStringLiteral("Imprimirteste1"));
    Mostrarbotes1 = pp->addAction(QStringLiteral("Mostrar botões"));
    Mostrarbotes1->setObjectName(QStringLiteral("Mostrarbotes1"));
    connect(Mostrarlog1, &QAction::triggered, this, [this] { ExecutarEvento([this] { Mostrarlog1Click(); }); });
    connect(Imprimirteste1, &QAction::triggered, this, [this] {
        ExecutarEvento([this] {
            ExecutarTrabalho([this] { Imprimirteste1Click(); }, QStringLiteral("Trabalho do menu \"Imprimir teste\""));
        });
    });
    connect(Mostrarbotes1, &QAction::triggered, this, [this] { ExecutarEvento([this] { Mostrarbotes1Click(); }); });

    Label1 = new QLabel(QStringLiteral("Software de integração de impressão com os aplicativos web da Velnori Sistemas"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setAlignment(Qt::AlignCenter);
    Label1->setWordWrap(true);
    Label1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(Label1, &QLabel::customContextMenuRequested, this,
            [this](const QPoint &pos) { pp->popup(Label1->mapToGlobal(pos)); });

    PageControl = new QTabWidget(this);
    PageControl->setObjectName(QStringLiteral("PageControl"));
    TabMonitor = new QWidget;
    TabMonitor->setObjectName(QStringLiteral("TabMonitor"));
    TabConfig = new QWidget;
    TabConfig->setObjectName(QStringLiteral("TabConfig"));
    TabExp = new QWidget;
    TabExp->setObjectName(QStringLiteral("TabExp"));
    PageControl->addTab(TabMonitor, QStringLiteral("Monitor   "));
    PageControl->addTab(TabConfig, QStringLiteral("Configurações   "));
    PageControl->addTab(TabExp, QStringLiteral("Experimentos   "));

    // The test buttons, in tab order; only the kitchen-order sample shows at start.
    auto *botoes = new QVBoxLayout(TabExp);
    botoes->setContentsMargins(8, 8, 8, 8);
    botoes->setSpacing(4);
    auto criarBotao = [this, botoes](QPushButton *&botao, const char *nome, const QString &texto, bool visivel,
                                     void (TWqPrincipal::*handler)()) {
        botao = new QPushButton(texto, TabExp);
        botao->setObjectName(QString::fromUtf8(nome));
        botao->setMinimumWidth(300);
        botao->setVisible(visivel);
        botoes->addWidget(botao, 0, Qt::AlignLeft);
        // What a button prints is a job like any other: clicked while one runs, it waits its turn.
        connect(botao, &QPushButton::clicked, this, [this, handler, texto] {
            ExecutarEvento([this, handler, texto] {
                ExecutarTrabalho([this, handler] { (this->*handler)(); },
                                 QStringLiteral("Trabalho do botão \"%1\"").arg(texto));
            });
        });
    };
    criarBotao(Button4, "Button4", QStringLiteral("Imprimir Etiqueta Elgin L42 DT com QRCode LVT"), false, &TWqPrincipal::Button4Click);
    criarBotao(btnImpEtiqElginL42DT, "btnImpEtiqElginL42DT", QStringLiteral("Imprimir Etiqueta Elgin L42 DT sem Código Barras"),
               false, &TWqPrincipal::btnImpEtiqElginL42DTClick);
    criarBotao(btnEtiquetaArgoxEan13, "btnEtiquetaArgoxEan13", QStringLiteral("Imprimir Etiqueta Argox Ean13"), false,
               &TWqPrincipal::btnEtiquetaArgoxEan13Click);
    criarBotao(btnOsEtiquetaArgox, "btnOsEtiquetaArgox", QStringLiteral("Imprimir OS Etiqueta Argox"), false,
               &TWqPrincipal::btnOsEtiquetaArgoxClick);
    criarBotao(btnCarnet, "btnCarnet", QStringLiteral("Imprimir Carnê de Pagamento"), false, &TWqPrincipal::btnCarnetClick);
    criarBotao(btnOv, "btnOv", QStringLiteral("Imprimir Orçamento de Venda"), false, &TWqPrincipal::btnOvClick);
    criarBotao(Button1, "Button1", QStringLiteral("Imprimir Termo de Garantia"), false, &TWqPrincipal::Button1Click);
    criarBotao(btnImprimir, "btnImprimir", QStringLiteral("Imprimir Comprovante OS"), false, &TWqPrincipal::btnImprimirClick);
    criarBotao(Button2, "Button2", QStringLiteral("Imprimir recibo"), false, &TWqPrincipal::Button2Click);
    criarBotao(btnEspelhoFaturamento, "btnEspelhoFaturamento", QStringLiteral("Imprimir Espelho Faturamento"), false,
               &TWqPrincipal::btnEspelhoFaturamentoClick);
    criarBotao(btnEtiquetaDinamica, "btnEtiquetaDinamica", QStringLiteral("Imprimir Etiqueta Dinâmica"), false,
               &TWqPrincipal::btnEtiquetaDinamicaClick);
    criarBotao(btnImprimeComandaCozinha, "btnImprimeComandaCozinha", QStringLiteral("Imprime Comanda Cozinha"), true,
               &TWqPrincipal::btnImprimeComandaCozinhaClick);
    criarBotao(Button3, "Button3", QStringLiteral("Imprimir Pedido Venda modo drafit"), false, &TWqPrincipal::Button3Click);
    criarBotao(Button5, "Button5", QStringLiteral("Enviar post"), false, &TWqPrincipal::Button5Click);
    botoes->addStretch(1);

    // The settings tab's edits belong to the settings group.
    CriarAbaConfiguracoes();
    PageControl->setCurrentWidget(TabExp);

    log = new QPlainTextEdit(this);
    log->setObjectName(QStringLiteral("log"));
    log->setReadOnly(true);
    log->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    log->setPlainText(QString()); // one empty line
    log->setVisible(false);

    TimerComanda = new QTimer(this);
    TimerComanda->setObjectName(QStringLiteral("TimerComanda"));
    TimerComanda->setInterval(10000);
    connect(TimerComanda, &QTimer::timeout, this, [this] { ExecutarEvento([this] { TimerComandaTimer(); }); });
    timOS = new QTimer(this);
    timOS->setObjectName(QStringLiteral("timOS"));
    timOS->setInterval(10);
    connect(timOS, &QTimer::timeout, this, [this] { ExecutarEvento([this] { timOSTimer(); }); });
    timVenda = new QTimer(this);
    timVenda->setObjectName(QStringLiteral("timVenda"));
    timVenda->setInterval(10);
    connect(timVenda, &QTimer::timeout, this, [this] { ExecutarEvento([this] { timVendaTimer(); }); });
    TimerComanda->start(); // fires once the event loop runs

    QzLogFile1 = new TQzLogFile(this);
    QzLogFile1->setObjectName(QStringLiteral("QzLogFile1"));

    resize(819, 510);
    if (const QScreen *tela = QGuiApplication::primaryScreen()) {
        QRect area = geometry();
        area.moveCenter(tela->availableGeometry().center());
        move(area.topLeft());
    }
    AlinharControles();
}

void TWqPrincipal::FormCreate()
{
    Caminho = PastaConfiguracoes();
    NomeArquivo = QStringLiteral("cfg.dat");
    CarregaDados();
    // The NF-e component shows no service messages.
    if (PdvNFe)
        PdvNFe->Configuracoes().WebServices.Visualizar = false;
    uint32_t ms = 0;
    uint32_t ls = 0;
    GetAppVersion(ms, ls);
    setWindowTitle(windowTitle() + QStringLiteral(" | Versão ") + VersionToStr(ms, ls));
}

// Places the controls as the form aligns them: the heading at the top within its margins, the tabs under it,
// the log memo (when shown) at the bottom. Nothing is stretched to fill the rest.
void TWqPrincipal::AlinharControles()
{
    if (!Label1)
        return;
    const int largura = width();
    const int larguraTitulo = qMax(0, largura - 2 * MargemTitulo);
    const int alturaTitulo = Label1->heightForWidth(larguraTitulo) > 0 ? Label1->heightForWidth(larguraTitulo)
                                                                        : Label1->sizeHint().height();
    Label1->setGeometry(MargemTitulo, MargemTitulo, larguraTitulo, alturaTitulo);
    PageControl->setGeometry(0, MargemTitulo + alturaTitulo + MargemTitulo, largura, AlturaPageControl);
    log->setGeometry(0, height() - AlturaLog, largura, AlturaLog);
}

void TWqPrincipal::closeEvent(QCloseEvent *event)
{
    QWidget::closeEvent(event);
    // Left to Qt, the application ends only once no window is left; a print's progress window open then would keep
    // it running, hidden, until that window goes.
    if (event->isAccepted() && QGuiApplication::quitOnLastWindowClosed())
        QCoreApplication::quit();
}

void TWqPrincipal::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    AlinharControles();
}

// The window's height and width count its frame; the client area is what is left inside it. Where the
// platform draws no frame (or has not yet), the two are the same.
void TWqPrincipal::DefinirAlturaJanela(int Altura)
{
    const int moldura = qMax(0, frameGeometry().height() - geometry().height());
    resize(width(), qMax(0, Altura - moldura));
}

void TWqPrincipal::DefinirLarguraJanela(int Largura)
{
    const int moldura = qMax(0, frameGeometry().width() - geometry().width());
    resize(qMax(0, Largura - moldura), height());
}

void TWqPrincipal::Mostrarlog1Click()
{
    DefinirAlturaJanela(500);
    log->setVisible(true);
    QCoreApplication::processEvents();
}

void TWqPrincipal::Mostrarbotes1Click()
{
    btnImprimir->setVisible(true);
    Button2->setVisible(true);
    Button1->setVisible(true);
    btnOv->setVisible(true);
    btnCarnet->setVisible(true);
    btnOsEtiquetaArgox->setVisible(true);
    btnEtiquetaArgoxEan13->setVisible(true);
    btnEspelhoFaturamento->setVisible(true);
    DefinirAlturaJanela(660);
    resize(width(), 621);
    DefinirLarguraJanela(801);
    resize(785, height());
}

void TWqPrincipal::ExecutarEvento(const std::function<void()> &Handler)
{
    QString erro;
    try {
        Handler();
        return;
    } catch (const EEncerramento &) {
        // Given up for the stop: nothing failed, and the window is closing.
        return;
    } catch (const std::exception &e) {
        erro = QString::fromUtf8(e.what());
    } catch (...) {
        erro = QStringLiteral("Erro desconhecido");
    }
    MostrarErro(erro);
}

void TWqPrincipal::MostrarErro(const QString &erro)
{
    // A box nobody can see would only pile up: the daily log is where the shop looks then.
    if (Opcoes.SemTela) {
        msglog(QStringLiteral("Erro (o agente está sem tela e a mensagem não foi exibida): ") + erro);
        return;
    }
    // The same error again (a timer failing on every tick) does not stack up boxes.
    if (m_caixaErro && m_caixaErro->text() == erro) {
        m_caixaErro->raise();
        return;
    }
    auto *caixa = new QMessageBox(QMessageBox::Critical, QCoreApplication::applicationName(), erro, QMessageBox::Ok, this);
    caixa->setAttribute(Qt::WA_DeleteOnClose);
    caixa->setModal(false);
    caixa->show();
    m_caixaErro = caixa;
}

void TWqPrincipal::RegistrarSemTela(const QString &Documento, const QString &Motivo)
{
    const QString motivo = !Motivo.isEmpty() ? Motivo
                                             : QStringLiteral("nenhuma impressora definida nas configurações e o agente "
                                                              "está sem tela; a visualização não foi aberta");
    msglog(Documento + QStringLiteral(": ") + motivo + QStringLiteral(" e nada foi impresso"));
}

// ---------------------------------------------------------------------------------------------------------
// Command intake

// What waits for its turn, in the order it came: kept commands, and jobs that came due while another ran.
struct TWqPrincipal::TFilaComandos
{
    struct TItem
    {
        THttpRequestInfo Comando;
        // Set for a job that is no command (a print timer, a kitchen order, a test button).
        std::function<void()> Trabalho;
        // The print of the report documents that the job before it filled.
        bool Impressao = false;
        // Its record: a command's, a named job's; 0 for the print of filled documents and a print timer's job
        // (their documents have records of their own).
        TRegistroTrabalhos::TId Registro = 0;
    };
    std::deque<TItem> Itens;
    qint64 Bytes = 0;
};

namespace {

// The size of a text in UTF-8, as the web application sent it, without converting it (a parameter may hold
// megabytes).
qint64 BytesUtf8(QStringView texto)
{
    qint64 bytes = 0;
    for (qsizetype i = 0; i < texto.size(); ++i) {
        const char16_t c = texto[i].unicode();
        if (c < 0x80)
            bytes += 1;
        else if (c < 0x800)
            bytes += 2;
        else if (QChar::isHighSurrogate(c) && i + 1 < texto.size() && QChar::isLowSurrogate(texto[i + 1].unicode())) {
            bytes += 4;
            ++i;
        } else
            bytes += 3;
    }
    return bytes;
}

// What a kept command weighs, as the bound on waiting commands counts it: its texts in the bytes the web
// application sent (UTF-8), so the bound is the figure a web application can count on, and for each parameter
// its pair and the blocks of its two texts, so thousands of empty parameters are not counted as nothing.
qint64 TamanhoComando(const THttpRequestInfo &r)
{
    constexpr qint64 porParametro = qint64(sizeof(QPair<QString, QString>)) + 2 * 32;
    qint64 bytes = BytesUtf8(r.Command) + BytesUtf8(r.Document);
    for (const auto &p : r.Params)
        bytes += BytesUtf8(p.first) + BytesUtf8(p.second);
    return bytes + qint64(r.Params.size()) * porParametro;
}

// Runs a job; what it gave up for the stop (EEncerramento) is left undone, marked on its record rather than shown as
// an error of its own.
void ExecutarAteOEncerramento(TWqPrincipal &Janela, const std::function<void()> &Trabalho)
{
    try {
        Trabalho();
    } catch (const EEncerramento &e) {
        Janela.MarcarTrabalhoCortado(e);
    }
}

// A command as the log names it should the stop leave it undone: its "TipoImpressao" as the web application sent
// it, or the invoice's link.
QString NomeComando(const THttpRequestInfo &r)
{
    const QString xml = P(r, "XML");
    const QString tipo = P(r, "TipoImpressao");
    return QStringLiteral("Comando ")
        + (!xml.isEmpty() ? QStringLiteral("XML ") + xml : !tipo.isEmpty() ? tipo : QStringLiteral("sem TipoImpressao"));
}

// A command that came, or would be kept or begun, once the stop has begun: it would never run, so it is refused as
// the stop refuses every request.
void RecusarNoEncerramento(TWqPrincipal &Janela, THttpResponseInfo &Resposta)
{
    Janela.GravarLog(THttpCommandServer::ClosingMessage);
    Resposta.Status = 503;
}

} // namespace

TWqPrincipal::TTrabalhoRegistrado::TTrabalhoRegistrado(TWqPrincipal &Janela, TRegistroTrabalhos::TId Id, bool Documento)
    : m_janela(Janela), m_id(Id), m_anterior(Janela.m_trabalhoAtual), m_documento(Documento)
{
    if (!m_id)
        return;
    m_janela.m_trabalhoAtual = m_id;
    m_iniciado = m_documento ? m_janela.Registro().ImprimindoDocumento(m_id) : m_janela.Registro().Iniciar(m_id);
}

TWqPrincipal::TTrabalhoRegistrado::~TTrabalhoRegistrado()
{
    if (!m_id)
        return;
    m_janela.m_trabalhoAtual = m_anterior;
    if (m_documento)
        m_janela.Registro().Concluir(m_id);
    else
        m_janela.Registro().Terminar(m_id);
}

bool TWqPrincipal::MarcarTrabalhoCortado(bool SemConfirmacao)
{
    if (!m_trabalhoAtual || !EncerramentoIniciado())
        return false;
    // The stop's beginning may still be naming what waits on the thread that took the signal: the register knows of
    // the stop from here on either way.
    Registro().IniciarEncerramento();
    return Registro().Cortar(m_trabalhoAtual, SemConfirmacao);
}

bool TWqPrincipal::MarcarTrabalhoCortado(const EEncerramento &Motivo) { return MarcarTrabalhoCortado(Motivo.SemConfirmacao()); }

TWqPrincipal::TTrabalhoEmAndamento::TTrabalhoEmAndamento(TWqPrincipal &Janela) : m_janela(Janela)
{
    ++m_janela.m_trabalhosEmAndamento;
}

TWqPrincipal::TTrabalhoEmAndamento::~TTrabalhoEmAndamento()
{
    if (--m_janela.m_trabalhosEmAndamento == 0)
        m_janela.AgendarTrabalhosEmEspera(0);
}

TWqPrincipal::TFilaComandos &TWqPrincipal::FilaComandos()
{
    if (!m_filaComandos)
        m_filaComandos = std::make_shared<TFilaComandos>();
    return *m_filaComandos;
}

void TWqPrincipal::SoltarTrabalhosEmEspera()
{
    if (!m_filaComandos)
        return;
    std::deque<TFilaComandos::TItem> itens;
    itens.swap(m_filaComandos->Itens);
    m_filaComandos->Bytes = 0;
}

int TWqPrincipal::ComandosEmEspera() const
{
    if (!m_filaComandos)
        return 0;
    const auto &itens = m_filaComandos->Itens;
    return int(std::count_if(itens.begin(), itens.end(), [](const TFilaComandos::TItem &i) { return !i.Trabalho; }));
}

int TWqPrincipal::TrabalhosEmEspera() const
{
    return m_filaComandos ? int(m_filaComandos->Itens.size()) : 0;
}

// The rule of turns, one for every way a job comes: it runs now only when no job is under way and nothing that came
// before it is still to run: a kept job or command (a newer one goes behind it), or another request being taken in
// (it came first and has not begun its job yet). What asks is not counted against itself: a request its own intake,
// the first of what waits the ones behind it.
bool TWqPrincipal::AguardaAVez(TQuemPede Quem) const
{
    const int guardadosAntes = Quem == qpPrimeiroDaFila ? 0 : TrabalhosEmEspera();
    const int requisicoesAntes = m_intakeAberto - (Quem == qpRequisicao ? 1 : 0);
    return TrabalhoEmAndamento() || guardadosAntes > 0 || requisicoesAntes > 0;
}

void TWqPrincipal::ExecutarTrabalho(std::function<void()> Trabalho, const QString &Nome)
{
    // Nothing starts once the agent is closing.
    const bool aguardar = AguardaAVez(qpNovo) || EncerramentoIniciado();
    TRegistroTrabalhos::TId id = 0;
    if (!Nome.isEmpty()) {
        id = Registro().AbrirTrabalho(Nome, aguardar);
        // Due once the stop began: named as left undone, and not run.
        if (!id)
            return;
    }
    if (aguardar) {
        FilaComandos().Itens.push_back({THttpRequestInfo(), std::move(Trabalho), false, id});
        AgendarTrabalhosEmEspera(0);
        return;
    }
    const TTrabalhoEmAndamento trabalho(*this);
    const TTrabalhoRegistrado registrado(*this, id);
    if (registrado.Iniciado())
        ExecutarAteOEncerramento(*this, Trabalho);
}

void TWqPrincipal::ReservarImpressao(std::function<void()> Imprimir)
{
    // Whatever waits came after the running job: the print of what it filled goes ahead of it all. A print
    // already there prints these documents too, in the order they were filled.
    auto &itens = FilaComandos().Itens;
    if (!itens.empty() && itens.front().Impressao)
        return;
    itens.push_front({THttpRequestInfo(), std::move(Imprimir), true, 0});
}

bool TWqPrincipal::ImpressaoReservada() const
{
    return m_filaComandos && !m_filaComandos->Itens.empty() && m_filaComandos->Itens.front().Impressao;
}

void TWqPrincipal::EsperarNoTrabalho(int Ms)
{
    QElapsedTimer relogio;
    relogio.start();
    // Closing the agent ends every local event loop at once: nothing is left to wait for then (no further row
    // follows the pause). A loop ended early by anything else waits out the rest, still answering.
    for (qint64 resto = Ms; resto > 0 && !EncerramentoIniciado(); resto = Ms - relogio.elapsed())
        LinkFetch::Pause(int(resto), true);
}

void TWqPrincipal::svsCommandGet(const THttpRequestInfo &ARequestInfo)
{
    THttpResponseInfo resposta;
    svsCommandGet(ARequestInfo, resposta);
}

void TWqPrincipal::svsCommandGet(const THttpRequestInfo &ARequestInfo, THttpResponseInfo &AResponseInfo)
{
    ++m_intakeAberto;
    const auto fim = qScopeGuard([this] {
        if (--m_intakeAberto == 0)
            AgendarTrabalhosEmEspera(0);
    });
    // The command's record names it by this entry's stamp, and which of that second's entries it was.
    const QDateTime recebido = QDateTime::currentDateTime();
    GravarLogOuFalhar(QStringLiteral("Recebendo comando..."), recebido);
    const int ordem = Registro().ContarRecebimento(recebido);
    if (EncerramentoIniciado()) {
        RecusarNoEncerramento(*this, AResponseInfo);
        return;
    }
    // A GET starts no job and waits for none: it is done here, without letting pending messages run, so a command
    // that comes while it is answered came after nothing and runs as it comes. Its line only says that a job holds
    // the agent.
    if (ARequestInfo.Command != QLatin1String("POST")) {
        if (TrabalhoEmAndamento() || TrabalhosEmEspera() > 0)
            GravarLog(QStringLiteral("Impressão em andamento... "));
        return;
    }
    // A command handled while an earlier request lets pending messages run came after it: it waits its turn
    // instead of running ahead of it, inside its handler.
    if (AguardaAVez(qpRequisicao)) {
        GravarLog(QStringLiteral("Impressão em andamento... "));
        GuardarComando(ARequestInfo, AResponseInfo, 0, recebido, ordem);
        return;
    }
    QCoreApplication::processEvents();
    const TRegistroTrabalhos::TId id = Registro().AbrirComando(NomeComando(ARequestInfo), recebido, ordem, ARequestInfo.Id, false);
    // The stop began meanwhile: it would be cut before it began.
    if (!id) {
        RecusarNoEncerramento(*this, AResponseInfo);
        return;
    }
    ExecutarComando(ARequestInfo, AResponseInfo, id);
}

void TWqPrincipal::ExecutarComando(const THttpRequestInfo &ARequestInfo, THttpResponseInfo &AResponseInfo,
                                   TRegistroTrabalhos::TId Registro)
{
    {
        // Pending messages let run as the command was taken in may have begun a job that is still under way.
        const bool dentroDeOutro = TrabalhoEmAndamento();
        const TTrabalhoEmAndamento emAndamento(*this);
        const TTrabalhoRegistrado registrado(*this, Registro);
        // Named by the stop as it began, while it waited: it never runs.
        if (registrado.Iniciado())
            DespacharComando(ARequestInfo, AResponseInfo, dentroDeOutro);
    }
    // The answer agrees with the record's line: a job the stop cut short or left undone (its documents filled but
    // never to print) is refused as the stop refuses every request, so the web application does not take it for
    // printed; one that did its work is answered as usual, whenever the stop began.
    if (this->Registro().Cortado(Registro))
        AResponseInfo.Status = 503;
    this->Registro().PedidoRespondido(Registro);
}

void TWqPrincipal::DespacharComando(const THttpRequestInfo &ARequestInfo, THttpResponseInfo &AResponseInfo,
                                    bool DentroDeOutro)
{
    QString comando;
    try {
        GravarLog(QStringLiteral("Recebendo comando (POST)"));
        if (!P(ARequestInfo, "XML").isEmpty()) {
            comando = QStringLiteral("XML");
            // A receipt never runs inside another job: it waits for it.
            if (DentroDeOutro) {
                GravarLog(QStringLiteral("Impressão em andamento... "));
                GuardarComando(ARequestInfo, AResponseInfo, m_trabalhoAtual);
                return;
            }
            GravarLog(QStringLiteral("XML..."));
            const QString sistemaVersao = P(ARequestInfo, "SistemaVersao");
            const QString usuario = P(ARequestInfo, "Usuario");
            const QString tipo = P(ARequestInfo, "Tipo");
            const QString qtdImpressao = P(ARequestInfo, "QtdImpressao");
            ImprimirNFCe(P(ARequestInfo, "XML"), sistemaVersao, usuario, tipo, qtdImpressao);
            return;
        }
        const QString tipoImpressao = P(ARequestInfo, "TipoImpressao");
        comando = tipoImpressao;
        GravarLog(QStringLiteral("TipoImpressao: ") + tipoImpressao);
        if (tipoImpressao.isEmpty())
            return;
        for (const TLinhaDespacho &linha : TabelaDespacho()) {
            if (tipoImpressao != QString::fromUtf8(linha.TipoImpressao))
                continue;
            for (const TLinhaLog &l : linha.Logs)
                GravarLog(QString::fromUtf8(l.Texto) + P(ARequestInfo, l.Parametro));
            for (const char *obrigatorio : linha.Obrigatorios) {
                if (P(ARequestInfo, obrigatorio).isEmpty())
                    return;
            }
            linha.Chamar(*this, ARequestInfo);
            return;
        }
    } catch (const EEncerramento &e) {
        // Given up for the stop: the job's own line says so.
        MarcarTrabalhoCortado(e);
    } catch (const std::exception &e) {
        // The web application is answered as usual either way; the daily log is where the shop learns why
        // a job printed nothing (data it could not read, a key it lacks), or what it printed before it failed.
        LogarErroComando(comando, QString::fromUtf8(e.what()) + Registro().Progresso(m_trabalhoAtual));
        // Failed once the stop had begun (a port it held, unplugged meanwhile): the stop cut it; it is named among
        // what to send again, with what it sent, and refused.
        MarcarTrabalhoCortado();
        QCoreApplication::processEvents();
    } catch (...) {
        LogarErroComando(comando, QStringLiteral("Erro desconhecido"));
        MarcarTrabalhoCortado();
        QCoreApplication::processEvents();
    }
}

void TWqPrincipal::GuardarComando(const THttpRequestInfo &ARequestInfo, THttpResponseInfo &AResponseInfo,
                                  TRegistroTrabalhos::TId Registro, const QDateTime &Recebido, int Ordem)
{
    TFilaComandos &fila = FilaComandos();
    const qint64 bytes = TamanhoComando(ARequestInfo);
    if (ComandosEmEspera() >= MaxComandosEmEspera || fila.Bytes + bytes > MaxBytesEmEspera) {
        // The web page learns that this one was not kept; the ones already waiting stay.
        GravarLog(QStringLiteral("Comando recusado: %1 comandos já aguardam a impressão em andamento (limite de %2 "
                                 "comandos e %3 MB de parâmetros)")
                      .arg(ComandosEmEspera())
                      .arg(MaxComandosEmEspera)
                      .arg(QLocale().toString(double(MaxBytesEmEspera) / (1024 * 1024), 'g', 4)));
        AResponseInfo.Status = 503;
        return;
    }
    // Its data is in the log before its record is, so whatever names it (the stop, as it begins) names a command
    // the log can tell apart. One already under way wrote it as it began.
    if (!Registro) {
        for (const QString &linha : DadosDoComandoGuardado(ARequestInfo))
            GravarLog(linha);
    }
    // Its record waits from now on (a command received now gets one); once the stop has begun it is not kept.
    const bool guardado = Registro ? this->Registro().Aguardar(Registro)
                                   : (Registro = this->Registro().AbrirComando(NomeComando(ARequestInfo), Recebido, Ordem, 0, true)) != 0;
    if (!guardado) {
        RecusarNoEncerramento(*this, AResponseInfo);
        return;
    }
    fila.Itens.push_back({ARequestInfo, {}, false, Registro});
    fila.Bytes += bytes;
}

void TWqPrincipal::AgendarTrabalhosEmEspera(int Ms)
{
    if (TrabalhosEmEspera() == 0)
        return;
    if (!m_timerFila) {
        m_timerFila = new QTimer(this);
        m_timerFila->setObjectName(QStringLiteral("timerFilaComandos"));
        m_timerFila->setSingleShot(true);
        connect(m_timerFila, &QTimer::timeout, this, [this] { ExecutarEvento([this] { ExecutarTrabalhosEmEspera(); }); });
    }
    m_timerFila->start(Ms);
}

void TWqPrincipal::ExecutarTrabalhosEmEspera()
{
    if (TrabalhosEmEspera() == 0 || EncerramentoIniciado())
        return;
    // A job or a request under way calls again when it ends.
    if (AguardaAVez(qpPrimeiroDaFila))
        return;
    TFilaComandos &fila = FilaComandos();
    TFilaComandos::TItem proximo = std::move(fila.Itens.front());
    fila.Itens.pop_front();
    if (proximo.Trabalho) {
        // The next one is due even when this one raises (its error is shown as the timer's would be).
        const TTrabalhoEmAndamento trabalho(*this);
        const TTrabalhoRegistrado registrado(*this, proximo.Registro);
        if (registrado.Iniciado())
            ExecutarAteOEncerramento(*this, proximo.Trabalho);
        return;
    }
    fila.Bytes -= TamanhoComando(proximo.Comando);
    // Answered when it was kept.
    THttpResponseInfo respondido;
    ExecutarComando(proximo.Comando, respondido, proximo.Registro);
}

void TWqPrincipal::LogarErroComando(const QString &Comando, const QString &Erro)
{
    try {
        GravarLog(QStringLiteral("Erro ao executar o comando %1: %2").arg(Comando, Erro));
    } catch (...) {
    }
}

void TWqPrincipal::svsConnect() { msglog(QStringLiteral("Connectado...")); }

void TWqPrincipal::svsDisconnect() { msglog(QStringLiteral("Desconectado...")); }

void TWqPrincipal::svsDoneWithPostStream(bool &VCanFree)
{
    Q_UNUSED(VCanFree);
    GravarLog(QStringLiteral("Done post stream"));
}

void TWqPrincipal::svsSessionEnd() { GravarLog(QStringLiteral("End session")); }

void TWqPrincipal::svsStatus(const QString &AStatusText) { GravarLog(QStringLiteral("Status: ") + AStatusText); }

QTranslator *TWqPrincipal::InstalarTraducaoQt()
{
    auto tradutor = std::make_unique<QTranslator>(qApp);
    if (!tradutor->load(QLocale(), QStringLiteral("qtbase"), QStringLiteral("_"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        return nullptr;
    QCoreApplication::installTranslator(tradutor.get());
    return tradutor.release();
}

bool TWqPrincipal::AbrirPortaComandos(THttpCommandServer &Servidor)
{
    if (Servidor.Listen(Opcoes.PortaComandos)) {
        AoIniciarEncerramento(&Servidor, [&Servidor] { Servidor.BeginClosing(); });
        return true;
    }
    const QString erro = QStringLiteral("Não foi possível receber comandos em 127.0.0.1:%1: %2")
                             .arg(Opcoes.PortaComandos)
                             .arg(Servidor.ErrorString());
    const QString conselho = QStringLiteral("O agente continua aberto, mas não recebe impressões das aplicações web. "
                                            "Feche o programa que usa a porta e abra o agente de novo.");
    msglog(erro);
    std::fprintf(stderr, "%s\n", erro.toLocal8Bit().constData());
    if (Opcoes.SemTela) {
        msglog(conselho);
        return false;
    }
    QMessageBox caixa(QMessageBox::Critical, QCoreApplication::applicationName(), erro + QStringLiteral(".\n\n") + conselho,
                      QMessageBox::Ok, this);
    caixa.exec();
    return false;
}

void TWqPrincipal::msglog(const QString &msg)
{
    try {
        GravarLog(msg);
        if (!log->isHidden())
            log->appendPlainText(msg);
    } catch (...) {
    }
}

// ---------------------------------------------------------------------------------------------------------
// Daily log

QString TWqPrincipal::CaminhoLogDoDia(const QString &PastaBase, const QDateTime &Quando)
{
    return LogDoDia::Caminho(PastaBase, Quando);
}

void TWqPrincipal::GravarLogOuFalhar(const QString &msg, const QDateTime &Quando)
{
    try {
        LogDoDia::Gravar(Opcoes.PastaBaseLog, msg, Quando);
    } catch (const std::exception &e) {
        LogDoDia::AvisarNaoGravado(QString::fromUtf8(e.what()));
        throw;
    } catch (...) {
        LogDoDia::AvisarNaoGravado(QStringLiteral("Erro desconhecido"));
        throw;
    }
}

void TWqPrincipal::GravarLog(const QString &msg)
{
    try {
        GravarLogOuFalhar(msg);
    } catch (...) {
        // Told on standard error once; the job goes on without its line.
    }
}
