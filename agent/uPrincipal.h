#pragma once

#include "agent/ConfiguracoesAgente.h"
#include "agent/LogDoDia.h"
#include "agent/OpcoesAgente.h"
#include "agent/RegistroTrabalhos.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <exception>
#include <functional>
#include <memory>

class EEncerramento;
class QDateTime;
class QLabel;
class QResizeEvent;
class QMenu;
class QAction;
class QTabWidget;
class QPlainTextEdit;
class QPushButton;
class QTimer;
class TQzLogFile;
class TQzEdit;
class TQzComboEdit;
class QMessageBox;
class QTranslator;
class THttpCommandServer;
class TPdvNFe;
class TPdvNFeDANFCeBand;
class TPdvNFeDANFCeBandA4;
struct THttpRequestInfo;
struct THttpResponseInfo;
class TRptReport;
class TImpressaoPendente;
class TRDprint;
class TAoForcarEncerramento;
class TAoComecarEncerramento;
class TAvisoDocumentos;
namespace DocumentosRelatorio {
struct TContexto;
}
namespace EtiquetasAgente {
struct TParametros;
}

// The agent's one window. It owns the settings value, the options it was started with, the timers, the
// templates as last filled and the queue of documents waiting for their print. Its handlers are short calls
// into the job code (DocumentosRelatorio, the label jobs); its methods are implemented in several sources,
// one per group of routines (uPrincipal*.cpp). Job routines are virtual only so that tests can record the
// calls the command intake makes.
//
// Ownership: every widget, timer and dialog is a child of the window and goes with it. The templates as last
// filled and the queue of pending prints live in m_relatorios: the queue owns each pending print (its report,
// tables and pipelines) until its print or preview has returned, and the window keeps only a shared
// reference to the last filled report of each template. Settings and options are plain values.
class TWqPrincipal : public QWidget
{
    Q_OBJECT

public:
    explicit TWqPrincipal(const TOpcoesAgente &Opcoes = TOpcoesAgente(), QWidget *parent = nullptr);
    ~TWqPrincipal() override;

    // ---- public fields
    QString Caminho;
    QString NomeArquivo;
    // Type of the document filled last (the queue, not this, decides what prints).
    QString TipoImpressao;
    // What the program was started with (command port, log folder, webhook host...).
    TOpcoesAgente Opcoes;
    // The five settings. The settings tab's edits show it and change it (each change saves "cfg.dat");
    // every job reads it. Changed in code, the edits are not refreshed: use DefinirConfiguracoes for that.
    TConfiguracoesAgente Configuracoes;

    // ---- window, heading menu, tabs, log memo, test buttons, timers (uPrincipal.cpp)
    QLabel *Label1 = nullptr;
    QMenu *pp = nullptr;
    QAction *Mostrarlog1 = nullptr;
    QAction *Imprimirteste1 = nullptr;
    QAction *Mostrarbotes1 = nullptr;
    QTabWidget *PageControl = nullptr;
    QWidget *TabMonitor = nullptr;
    QWidget *TabConfig = nullptr;
    QWidget *TabExp = nullptr;
    QPlainTextEdit *log = nullptr;
    QPushButton *Button4 = nullptr;
    QPushButton *btnImpEtiqElginL42DT = nullptr;
    QPushButton *btnEtiquetaArgoxEan13 = nullptr;
    QPushButton *btnOsEtiquetaArgox = nullptr;
    QPushButton *btnCarnet = nullptr;
    QPushButton *btnOv = nullptr;
    QPushButton *Button1 = nullptr;
    QPushButton *btnImprimir = nullptr;
    QPushButton *Button2 = nullptr;
    QPushButton *btnEspelhoFaturamento = nullptr;
    QPushButton *btnEtiquetaDinamica = nullptr;
    QPushButton *btnImprimeComandaCozinha = nullptr;
    QPushButton *Button3 = nullptr;
    QPushButton *Button5 = nullptr;
    QTimer *TimerComanda = nullptr;
    QTimer *timOS = nullptr;
    QTimer *timVenda = nullptr;
    TQzLogFile *QzLogFile1 = nullptr;

    void FormCreate();
    void Mostrarlog1Click();
    void Mostrarbotes1Click();

    // Runs an event handler (button, timer, menu item) the way the application's default error handling
    // would: an error it raises is shown in a message box and the window keeps running. Work it gave up for the
    // stop (EEncerramento) is no error: nothing is shown.
    void ExecutarEvento(const std::function<void()> &Handler);

    // ---- command intake, one job at a time, and daily log (uPrincipal.cpp)
    //
    // The agent's rule: at most one job at a time, and none inside another. A job is a command (an NFC-e, a
    // report fill, a label job), the print of the report documents a job filled, a kitchen order's print, or
    // what a test button prints. While a job waits (a link's transfer, the pause between attempts or between
    // label rows, a preview or a dialog of its own) the agent only answers: a GET at once, a POST kept and
    // answered 200. Whatever comes due meanwhile (a kept command, a print timer, a kitchen order brought by the
    // poll) waits in one line, in the order it came, and runs from the message loop once the running job has
    // ended; the print of the documents a job filled takes its place at the head of the line, right after that
    // job. The kitchen-order webhooks are no job: their transfers run on threads of their own, hold nothing and
    // are held by nothing. Nor is what a person opens from the window (the settings' choosers and boxes): it
    // opens without waiting for its answer, so a job waiting meanwhile goes on while it stays open.
    //
    // A request is logged ("Recebendo comando..."). While a job runs or others wait (or while an earlier
    // request's handler lets pending messages run before its job starts) it is logged "Impressão em
    // andamento... " and a POST is kept; otherwise a POST runs at once. The request is answered at once: 200,
    // or 503 with a "Comando recusado: ..." line when MaxComandosEmEspera commands or MaxBytesEmEspera bytes of
    // parameters (counted as the web application sent them, in UTF-8) already wait. A GET while busy is only
    // logged. Once the agent has begun to close, every request is refused (503, "Comando recusado: o agente está
    // sendo fechado"), and so is a command whose job the stop cut short or left undone while its request waited for
    // the answer (its record says so: see Registro). The first log line that cannot be written raises.
    void svsCommandGet(const THttpRequestInfo &ARequestInfo, THttpResponseInfo &AResponseInfo);
    // The same, the answer's status left aside.
    void svsCommandGet(const THttpRequestInfo &ARequestInfo);
    int MaxComandosEmEspera = 1000;
    qint64 MaxBytesEmEspera = 64 * 1024 * 1024;
    // Commands kept and not run yet.
    int ComandosEmEspera() const;
    // Everything waiting for its turn: kept commands and the jobs that came due during another.
    int TrabalhosEmEspera() const;
    // A job is under way: the agent's one account of being busy (with TrabalhosEmEspera).
    bool TrabalhoEmAndamento() const { return m_trabalhosEmAndamento > 0; }
    // Marks a job for as long as it lives (nested ones included); when the last one ends, what waits is due.
    class TTrabalhoEmAndamento
    {
    public:
        explicit TTrabalhoEmAndamento(TWqPrincipal &Janela);
        ~TTrabalhoEmAndamento();
        TTrabalhoEmAndamento(const TTrabalhoEmAndamento &) = delete;
        TTrabalhoEmAndamento &operator=(const TTrabalhoEmAndamento &) = delete;

    private:
        TWqPrincipal &m_janela;
    };
    // Runs Trabalho as a job now when nothing runs or waits; otherwise it waits its turn behind what waits
    // (an error it raises then is shown as a timer's would be). Nome is how the daily log names it should the stop
    // leave it undone ("<Nome> não executado: o agente está sendo fechado"): it gets a record (see Registro); none:
    // no record and no line (the print timers' jobs, whose documents have records of their own). Due once the stop
    // has begun, a named job is named at once and not run. Work it gives up for the stop (EEncerramento) is left
    // undone, not shown as an error.
    void ExecutarTrabalho(std::function<void()> Trabalho, const QString &Nome = QString());
    // Waits Ms milliseconds inside a job: the agent only answers meanwhile. The whole length is kept, but when
    // the agent begins to close it ends at once: a label job sends no further row then.
    static void EsperarNoTrabalho(int Ms);

    // ---- what became of each command (uPrincipal.cpp)
    //
    // Every command kept or run, named job and filled report document has one record in the register, from the
    // moment it is taken on to its end; the job routines tell it how far they got. The lines that name what the
    // stop leaves undone, and the answer of a request whose job the stop cut, come from it alone.
    TRegistroTrabalhos &Registro() const { return *m_registro; }
    // The record of the command, named job or report document under way on this thread (0: none).
    TRegistroTrabalhos::TId TrabalhoAtual() const { return m_trabalhoAtual; }
    // The stop cut the job under way short: it leaves undone what it had not done (a link given up, label rows not
    // sent, a copy not printed, a dialog or preview closed unanswered); SemConfirmacao: after the print service took
    // a whole document of it and never confirmed it (it may have printed). Its line is written as it ends, its
    // request (if still waiting) answered 503. A job that did all its work is never marked, whenever the stop
    // began. False, and nothing marked, when the agent is not closing or no record is under way.
    bool MarcarTrabalhoCortado(bool SemConfirmacao = false);
    // The same, as the stop's exception that ended the work tells.
    bool MarcarTrabalhoCortado(const EEncerramento &Motivo);
    // The hosting server's other events. Our HTTP server offers none of them, so nothing calls these today.
    void svsConnect();
    void svsDisconnect();
    void svsDoneWithPostStream(bool &VCanFree);
    void svsSessionEnd();
    void svsStatus(const QString &AStatusText);
    // Installs Qt's own translation (print, file and preview dialogs, standard buttons) for the language of
    // QLocale(), from the machine's Qt translations; the application owns it. Null when there is none.
    static QTranslator *InstalarTraducaoQt();
    // Starts taking commands on the options' port. When the port cannot be opened (another program holds it)
    // the agent runs on without commands: the reason goes to the daily log and to stderr, and the user sees it
    // in a message box (without a screen, the box's advice goes to the daily log). False in that case. Once the
    // agent begins to close, the server refuses every request itself (the window runs no more of them).
    bool AbrirPortaComandos(THttpCommandServer &Servidor);
    void msglog(const QString &msg);
    // Appends one entry to the day's log. A write that fails never stops the caller (a receipt still prints):
    // the failure goes to stderr once, and again only after the log could be written in between.
    void GravarLog(const QString &msg);
    // The same, stamped Quando, raising EInOutError when the entry cannot be written, whatever the reason (its
    // folder not made, a full disk, no permission: the first line of a request, the web page is told with a 500
    // that the agent cannot keep its log). Either way a log that cannot be written is told once on standard
    // error, until an entry is written again (see LogDoDia).
    void GravarLogOuFalhar(const QString &msg, const QDateTime &Quando = QDateTime::currentDateTime());
    // The longest entry written whole, in characters; a longer one is written as its start and a note of its size.
    static constexpr qsizetype MaxEntradaLog = LogDoDia::MaxEntrada;

    // Full path of the daily log file for a moment, under a base folder (with its final "/").
    static QString CaminhoLogDoDia(const QString &PastaBase, const QDateTime &Quando);

    // ---- test buttons and the test cheque (uPrincipalTeste.cpp)
    void Imprimirteste1Click();
    void Button4Click();
    void btnImpEtiqElginL42DTClick();
    void btnEtiquetaArgoxEan13Click();
    void btnOsEtiquetaArgoxClick();
    void btnCarnetClick();
    void btnOvClick();
    void Button1Click();
    void btnImprimirClick();
    void Button2Click();
    void btnEspelhoFaturamentoClick();
    void btnEtiquetaDinamicaClick();
    void Button3Click();
    // Upload folder (ending in "/") from which the samples of the service-order documents and the sales quote
    // download their QR picture (tests point it at a local server).
    QString EnderecoQrCodeAmostras = QStringLiteral("https://velnori.example/uploads/qrcode/");
    // The draft sales order on a dot-matrix printer (text mode), shown in its preview.
    virtual void VendaOrcamentoModoDraft(const QString &DadosRecebidos, const QString &DadosProdutos,
                                         const QString &DadosNegociacao, const QString &DadosContaFinanceira,
                                         const QString &DadosEntrega);

    // ---- settings file and settings tab (uPrincipalConfig.cpp)
    TQzEdit *edtMargemEsquerda = nullptr;
    TQzEdit *edtMargemDireita = nullptr;
    TQzComboEdit *edtImpressoraDefinida = nullptr;
    TQzComboEdit *edtCaminhoUsbImpressoraEtiqueta = nullptr;
    TQzComboEdit *edtCaminhoLogotipo = nullptr;

    class TQzLabel *QzLabel2 = nullptr;

    // Builds the five edits, their captions and the USB note on TabConfig (created when the window has
    // none yet) and connects their change and button handlers. Called once, from the window's creation.
    void CriarAbaConfiguracoes();
    // Reads "cfg.dat" into the settings value and the edits.
    void CarregaDados();
    // Writes the settings value to "cfg.dat". Raises Exception "Cannot create file ..." when the folder or
    // the file cannot be written.
    void GravaDados();
    // Replaces the settings value, shows it in the edits and saves it once.
    void DefinirConfiguracoes(const TConfiguracoesAgente &Novas);
    void edtMargemEsquerdaChange();
    void edtMargemDireitaChange();
    void edtImpressoraDefinidaChange();
    void edtCaminhoUsbImpressoraEtiquetaChange();
    void edtCaminhoLogotipoChange();
    void edtImpressoraDefinidaButtonClick();
    void edtCaminhoLogotipoButtonClick();
    void edtCaminhoUsbImpressoraEtiquetaButtonClick();

    // ---- link fetch of label data (uPrincipalLink.cpp)
    // Attempts per label link, the pause after a failed one and the time all attempts may take together.
    int MaxTentativasLink = 51;
    int PausaTentativaLinkMs = 500;
    int TempoMaximoTentativasLinkMs = 120000;

    virtual void ImprimirEtiquetaArgoxEan13(const QString &Link);
    virtual void ImprimirEtiquetaArgoxEan13_Modelo2(const QString &Link);
    virtual void ImprimirEtiquetaElginL42DTSemCodigoBarras(const QString &Link);
    virtual void ImprimirEtiquetaElginL42DTComQRCodeLVT(const QString &Link);
    virtual void ImprimirEtiquetaDinamica(const QString &Link);

    // ---- NFC-e job (uPrincipalNFCe.cpp)
    // The NF-e component and the receipt components, owned by the window (m_nfce) for its whole life. The
    // receipt components keep the settings of their last print between jobs; the collection keeps the
    // documents last loaded until the next NFC-e job clears it.
    TPdvNFe *PdvNFe = nullptr;
    TPdvNFeDANFCeBand *PdvNFeDANFCeBand = nullptr;
    TPdvNFeDANFCeBandA4 *PdvNFeDANFCeBandA4 = nullptr;
    // Attempts per invoice link, the pause after a failed one and the time all attempts may take together.
    int MaxTentativasNFCe = 51;
    int PausaTentativaNFCeMs = 500;
    int TempoMaximoTentativasNFCeMs = 120000;
    // The most copies one NFC-e command may ask for.
    static constexpr int MaxCopiasNFCe = 100;

    // Fetches the invoice XML at the link, loads it and prints the copies asked for (each through
    // Wq01_ImprimirDANFCe), counted on the command's record (one of its own outside any); the whole job is a
    // command job. Failures are logged and retried, never raised.
    virtual void ImprimirNFCe(const QString &XML, const QString &NomeSistema, const QString &Usuario,
                              const QString &Tipo, const QString &QtdImpressao);
    // One copy: the detailed roll receipt at once when a calling system is named (a print error shown in a
    // box), otherwise the receipt the user picks in the choice dialog (a print error raised again). A failed
    // copy is logged ("Erro ao imprimir NFC-e <key>: <reason>") in both cases, and each copy handed to the
    // receipt component too ("Imprimindo NFC-e <key>: via <n> de <N>"). Without a screen nothing opens: no
    // printer in the settings, or no calling system to spare the question, logs why and prints nothing.
    void Wq01_ImprimirDANFCe(const QString &NomeSistema, const QString &NomeUsuario, const QString &NomeImpressora,
                             const QString &CaminhoLogoMarca, const QString &Tipo);

    // ---- label jobs (EtiquetasAgente, called from uPrincipalEtiquetas.cpp)
    // Pauses before each printed row or label (the printer takes its time); tests may shorten them.
    int PausaLinhaArgoxMs = 500;
    int PausaEtiquetaElginMs = 100;
    int PausaEtiquetaDinamicaMs = 100;

    virtual void EtiquetaArgoxEan13(const QString &DadosRecebidos);
    virtual void EtiquetaArgoxEan13_Modelo2(const QString &DadosRecebidos);
    virtual void OSEtiquetaArgox(const QString &DadosPrincipais);
    virtual void EtiquetaElginL42DTSemCodigoBarras(const QString &DadosRecebidos);
    virtual void EtiquetaElginL42DTComQRCodeLVT(const QString &DadosRecebidos);
    virtual void EtiquetaDinamica(const QString &DadosRecebidos);
    // The label port of the settings and the pauses above, as the label jobs take them. The rows they send are told
    // to the record under way (see Registro).
    EtiquetasAgente::TParametros ParametrosEtiqueta() const;
    // Sample data of the test tab's label buttons: the EAN-13 product labels, the service-order labels, the
    // two Elgin L42 DT labels and the five dynamic layouts (Item 0 to 4, in the choice dialog's order).
    static QString AmostraEtiquetaArgoxEan13();
    static QString AmostraOSEtiquetaArgox();
    static QString AmostraEtiquetaElginL42DTComQRCodeLVT();
    static QString AmostraEtiquetaElginL42DTSemCodigoBarras();
    static QString CaptionEtiquetaDinamica(int Item);
    static QString AmostraEtiquetaDinamica(int Item);

    // ---- report documents, print timers and kitchen orders (uPrincipalRelatorios.cpp)
    virtual void OSComprovante(const QString &DadosPrincipais, const QString &DadosAcessorios);
    virtual void OSTermoGarantia(const QString &DadosPrincipais, const QString &DadosServicos);
    virtual void VendaOrcamento(const QString &DadosRecebidos, const QString &DadosProdutos,
                                const QString &DadosNegociacao);
    virtual void Carne(const QString &DadosRecebidos, const QString &DadosProdutos, const QString &DadosReceber);
    virtual void EspelhoFaturamento(const QString &DadosRecebidos, const QString &DadosProdutos, bool Condicional);
    virtual void ImprimirRecibo(const QString &DadosPrincipais);
    void timOSTimer();
    void timVendaTimer();
    void TimerComandaTimer();
    void SalvarImagem(const QString &CaminhoWeb, const QString &NomeArq);
    // Documents filled and not printed yet.
    int ImpressoesPendentes() const;
    // One kitchen-order poll: the webhook asked on a thread of its own (up to three attempts), the order it
    // brings printed as a job in its turn (a failed print or an answer without an order is a failed attempt),
    // then acknowledged. AoTerminar is called once the poll and its acknowledgement have ended. Nothing starts
    // while a poll is under way.
    void TesteWebHook(std::function<void()> AoTerminar = {});
    // Prints the first order of a JSON array on the default printer and starts its acknowledgement; raises when
    // the array holds no order or the print fails (nothing is acknowledged then). AoConfirmar: as for
    // AtualizaImpressaoWebHook.
    void ComandaCozinha(const QString &DadosRecebidos, std::function<void()> AoConfirmar = {});
    // The acknowledgement of a printed order, on a thread of its own (up to three attempts, failures only
    // logged); AoTerminar is called once it has ended.
    void AtualizaImpressaoWebHook(const QString &Notion_Id, std::function<void()> AoTerminar = {});
    // "Comanda <Notion_Id> impressa, mas a confirmação da impressão ao webhook falhou: ...": every attempt of an
    // acknowledgement failed; the order stays pending on the web application's side.
    void RegistrarConfirmacaoFalhou(const QString &NotionId);
    // A poll (with its acknowledgement) is under way; acknowledgements under way, of polls and test buttons.
    bool ConsultaComandaEmAndamento() const;
    int ConfirmacoesComandaEmAndamento() const;
    // The agent is closing: a poll is given up at once; acknowledgements under way get EsperaMs in all to end,
    // then are cut, each with a line saying that its order printed and may print again at the next start.
    void EncerrarComandas(int EsperaMs = 5000);
    void btnImprimeComandaCozinhaClick();
    void Button5Click();
    // Longest silence of the QR picture's server once connected (tests may shorten it).
    int TempoLeituraImagemMs = 20000;
    // Longest time for the whole QR picture download, however steadily its bytes come (tests may shorten it).
    int TempoTotalImagemMs = 10000;
    // The seven report templates as last filled (each fill fills a fresh copy, owned by its pending print
    // and shown here until the next fill of the same template), read from their layouts when first used.
    TRptReport &ppComprovanteOS_40();
    TRptReport &ppTermoGarantiaOS_40();
    TRptReport &ppOrcamentoVenda40();
    TRptReport &ppCarnetPagamentos40();
    TRptReport &ppEF();
    TRptReport &ppRecibo();
    TRptReport &ppComanda();

protected:
    // ---- window (uPrincipal.cpp)
    void resizeEvent(QResizeEvent *event) override;
    // Closing this window ends the agent, whatever other window is open then (a print's progress, a message box):
    // the stop begins at once, as a stop signal's does.
    void closeEvent(QCloseEvent *event) override;

private:
    // Per-group private state lives with its group's source.

    // ---- command intake (uPrincipal.cpp)
    // Jobs under way, nested ones included (TTrabalhoEmAndamento).
    int m_trabalhosEmAndamento = 0;
    // svsCommandGet calls under way (the kept commands never run inside one, so its answer is not delayed).
    int m_intakeAberto = 0;
    struct TFilaComandos;
    std::shared_ptr<TFilaComandos> m_filaComandos;
    QTimer *m_timerFila = nullptr;
    TFilaComandos &FilaComandos();
    // The agent is closing: what waits will never run, and the queue lets it go (its records named it).
    void SoltarTrabalhosEmEspera();
    // Who asks the rule of turns whether to run now: something new (a window's or a timer's job), a command as
    // its request is taken in, or the first of what waits.
    enum TQuemPede : uint8_t { qpNovo, qpRequisicao, qpPrimeiroDaFila };
    bool AguardaAVez(TQuemPede Quem) const;
    // Steps from "Recebendo comando (POST)" on, as a command job with its record.
    void ExecutarComando(const THttpRequestInfo &ARequestInfo, THttpResponseInfo &AResponseInfo,
                         TRegistroTrabalhos::TId Registro);
    // DentroDeOutro: a job other than the command's own was under way as it began.
    void DespacharComando(const THttpRequestInfo &ARequestInfo, THttpResponseInfo &AResponseInfo, bool DentroDeOutro);
    // Keeps a command to run in its turn, with its record (a new one when Registro is 0, stamped Recebido and Ordem
    // as its "Recebendo comando..." entry).
    void GuardarComando(const THttpRequestInfo &ARequestInfo, THttpResponseInfo &AResponseInfo,
                        TRegistroTrabalhos::TId Registro, const QDateTime &Recebido = {}, int Ordem = 0);
    void ExecutarTrabalhosEmEspera();
    void AgendarTrabalhosEmEspera(int Ms);
    // Puts Imprimir (the print of the documents the running job filled) at the head of the line, unless the
    // print of earlier ones waits there already (it prints these too).
    void ReservarImpressao(std::function<void()> Imprimir);
    // Such a print waits at the head of the line.
    bool ImpressaoReservada() const;
    // The line that tells why a command printed nothing; a log that cannot be written loses only this line.
    void LogarErroComando(const QString &Comando, const QString &Erro);
    // Holds a record as the one under way on this thread for as long as it lives (the work done and the stop's cuts
    // are told to it), and then tells the register that its job's routine returned, or, for a report document's
    // print (Documento), that the print is over.
    class TTrabalhoRegistrado
    {
    public:
        TTrabalhoRegistrado(TWqPrincipal &Janela, TRegistroTrabalhos::TId Id, bool Documento = false);
        ~TTrabalhoRegistrado();
        TTrabalhoRegistrado(const TTrabalhoRegistrado &) = delete;
        TTrabalhoRegistrado &operator=(const TTrabalhoRegistrado &) = delete;
        // False when the stop named the record before its job could begin (as the stop began, on another thread):
        // the job is not run then.
        bool Iniciado() const { return m_iniciado; }

    private:
        TWqPrincipal &m_janela;
        const TRegistroTrabalhos::TId m_id;
        const TRegistroTrabalhos::TId m_anterior;
        const bool m_documento;
        bool m_iniciado = true;
    };
    TRegistroTrabalhos::TId m_trabalhoAtual = 0;
    // The register: shared with the threads that begin the stop and end the process by force.
    std::shared_ptr<TRegistroTrabalhos> m_registro;

    // ---- kitchen orders (uPrincipalRelatorios.cpp)
    struct TComandas;
    std::shared_ptr<TComandas> m_comandas;
    TComandas &Comandas();

    // ---- report documents (uPrincipalRelatorios.cpp)
    // The templates as last filled and the queue of pending prints (each owning its report, tables and
    // pipelines), held in one object of the group's own source.
    struct TRelatorios;
    std::shared_ptr<TRelatorios> m_relatorios;
    TRelatorios &Relatorios();
    TRptReport &Modelo(const QString &Nome);
    DocumentosRelatorio::TContexto ContextoDocumentos() const;
    // Runs a fill with its place in the print queue, queues the filled document, reserves its print at the
    // head of the line and enables its timer (a running timer is left to fire). A fill that fails does neither.
    void Entregar(const std::function<std::unique_ptr<TImpressaoPendente>()> &Preencher, QTimer *Timer);
    // Prints the queue; while a fill runs (the timer fired inside it) prints nothing and enables Timer again.
    void ImprimirPendentes(QTimer *Timer);
    // What Timer does when it fires: the print reserved in the line, or a print job in its turn.
    void ImprimirNaVez(QTimer *Timer);
    // The print job: Timer switched off, pending messages, then the queue.
    void ImprimirNoTrabalho(QTimer *Timer);

    // ---- text mode (uPrincipalModoTexto.cpp)
    // Ends a text-mode document: its preview opens (printing from there); without a screen it is dropped
    // and the daily log says so.
    void FecharModoTexto(TRDprint &rd, const QString &Documento);

    // ---- NFC-e job (uPrincipalNFCe.cpp)
    struct TComponentesNFCe;
    std::shared_ptr<TComponentesNFCe> m_nfce;
    void CriarComponentesNFCe();
    // Prints option Opcao of the receipt choice (0 summary, 1 detailed roll, 2 A4, 3 nothing).
    void ImprimirOpcaoDANFCe(int Opcao, const QString &NomeSistema, const QString &NomeUsuario,
                             const QString &NomeImpressora, const QString &CaminhoLogoMarca);
    // "NFC-e <key>" of the first invoice loaded, and "via <n> de <N>": the copy under way as the job's record counts
    // it (the copy loop begins each one there).
    QString NomeNFCe() const;
    QString ViaNFCe() const;
    // The daily-log line of a copy that failed: "Erro ao imprimir NFC-e <key>: <reason>". One the print service took
    // whole and never confirmed is counted on the job's record as a copy that may have printed.
    void RegistrarFalhaNFCe(const std::exception &Erro);

    // ---- window (uPrincipal.cpp)
    void CriarJanela();
    void AlinharControles();
    void DefinirAlturaJanela(int Altura);
    void DefinirLarguraJanela(int Largura);
    // Shows an error in a box that does not stop the window; the same error again raises the box already shown.
    // Without a screen the error goes to the daily log instead.
    void MostrarErro(const QString &Erro);
    // Without a screen, in place of a window that would wait for a person: one daily-log line
    // "<Documento>: <Motivo> e nada foi impresso". An empty Motivo is the preview that opens when the settings
    // name no printer.
    void RegistrarSemTela(const QString &Documento, const QString &Motivo = QString());
    QPointer<QMessageBox> m_caixaErro;
    // Last, so that they go first: no stop's beginning or forced end reaches the register through a window being
    // destroyed (they hold the register itself).
    std::unique_ptr<TAoComecarEncerramento> m_aoComecarEncerramento;
    std::unique_ptr<TAoForcarEncerramento> m_aoForcarEncerramento;
    // How far the prints' documents went, told to the record under way.
    std::unique_ptr<TAvisoDocumentos> m_avisoDocumentos;
};
