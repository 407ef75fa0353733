/*
 * Google Test checks of the agent's main window TWqPrincipal. WindowTest builds a fresh window for
 * each test from the fixture's options, passes it through QuietTimers, and destroys it before the
 * fixture's own teardown. The tests drive the window through its menu actions, buttons, slots and
 * timers, and read results from widget state, from message boxes and from the daily log through
 * LogLines. Modal dialogs block the caller, so a test registers their answers with AnswerModal
 * before the call that opens them, or closes them from timers. The last test needs no window: it
 * checks that the translator from InstalarTraducaoQt puts Qt's own dialogs in the machine's
 * language.
 */
#include "AgentFixture.h"
#include "EtiquetasPausadas.h"

#include "platform/HttpCommandServer.h"
#include "platform/PdvException.h"
#include "qz/QzStdCtrls.h"
#include "qz/QzVersion.h"
#include "support/Esperar.h"
#include "support/LarguraDaEscolha.h"
#include "support/ModalAnswer.h"
#include "support/OuvinteTcp.h"
#include "support/ScopedLocale.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QFocusEvent>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTcpServer>
#include <QTranslator>
#include <QFileDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QToolBar>
#include <QToolButton>
#include <QTimer>
#include <QCoreApplication>
#include <QElapsedTimer>

#include <functional>

namespace {

class WindowTest : public AgentFixture
{
protected:
    // The base setup must run before the window is built, because the window takes the fixture's
    // Opcoes().
    void SetUp() override
    {
        AgentFixture::SetUp();
        w = std::make_unique<TWqPrincipal>(Opcoes());
        QuietTimers(*w);
    }
    void TearDown() override
    {
        // Teardown runs in the reverse order of SetUp: the window goes first, and the fixture
        // cleans up after it.
        w.reset();
        AgentFixture::TearDown();
    }
    std::unique_ptr<TWqPrincipal> w;
};

// One test button on the Experimentos tab: how to reach it on any window, its object name and
// caption, and whether it should be visible when the window is built and after "Mostrar botões".
struct ButtonRow
{
    // A pointer to member, applied to a window as (*w).*member.
    QPushButton *TWqPrincipal::*member;
    const char *name;
    const char *caption;
    bool atStart;
    bool afterShowButtons;
};

// The rows are in the expected tab order. Nine rows are visible after "Mostrar botões", and
// btnImprimeComandaCozinha is already visible at the start, so eight buttons are newly shown.
const ButtonRow Buttons[] = {
    {&TWqPrincipal::Button4, "Button4", "Imprimir Etiqueta Elgin L42 DT com QRCode LVT", false, false},
    {&TWqPrincipal::btnImpEtiqElginL42DT, "btnImpEtiqElginL42DT", "Imprimir Etiqueta Elgin L42 DT sem Código Barras", false, false},
    {&TWqPrincipal::btnEtiquetaArgoxEan13, "btnEtiquetaArgoxEan13", "Imprimir Etiqueta Argox Ean13", false, true},
    {&TWqPrincipal::btnOsEtiquetaArgox, "btnOsEtiquetaArgox", "Imprimir OS Etiqueta Argox", false, true},
    {&TWqPrincipal::btnCarnet, "btnCarnet", "Imprimir Carnê de Pagamento", false, true},
    {&TWqPrincipal::btnOv, "btnOv", "Imprimir Orçamento de Venda", false, true},
    {&TWqPrincipal::Button1, "Button1", "Imprimir Termo de Garantia", false, true},
    {&TWqPrincipal::btnImprimir, "btnImprimir", "Imprimir Comprovante OS", false, true},
    {&TWqPrincipal::Button2, "Button2", "Imprimir recibo", false, true},
    {&TWqPrincipal::btnEspelhoFaturamento, "btnEspelhoFaturamento", "Imprimir Espelho Faturamento", false, true},
    {&TWqPrincipal::btnEtiquetaDinamica, "btnEtiquetaDinamica", "Imprimir Etiqueta Dinâmica", false, false},
    {&TWqPrincipal::btnImprimeComandaCozinha, "btnImprimeComandaCozinha", "Imprime Comanda Cozinha", true, true},
    {&TWqPrincipal::Button3, "Button3", "Imprimir Pedido Venda modo drafit", false, false},
    {&TWqPrincipal::Button5, "Button5", "Enviar post", false, false},
};

} // namespace

TEST_F(WindowTest, StartsAsTheFormDescribesIt)
{
    EXPECT_EQ(w->objectName(), QStringLiteral("WqPrincipal"));
    // This is the size at construction. After "Mostrar botões" the size becomes 785x621.
    EXPECT_EQ(w->size(), QSize(819, 510));
    EXPECT_EQ(w->font().family(), QStringLiteral("Tahoma"));
    EXPECT_EQ(w->font().pixelSize(), 11);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("VelnoriWebPrinter | Versão " VELNORI_VERSION));

    EXPECT_EQ(w->Label1->text(), QStringLiteral("Software de integração de impressão com os aplicativos web da Velnori Sistemas"));
    EXPECT_TRUE(w->Label1->wordWrap());
    EXPECT_EQ(w->Label1->alignment(), Qt::AlignCenter);
    EXPECT_EQ(w->Label1->geometry().topLeft(), QPoint(15, 15));
    EXPECT_EQ(w->Label1->contextMenuPolicy(), Qt::CustomContextMenu);
    // Collects the captions of the label's context menu actions in their order.
    QStringList menu;
    for (QAction *a : w->pp->actions())
        menu << a->text();
    EXPECT_EQ(menu, (QStringList{"Mostrar log", "Imprimir teste", "Mostrar botões"}));

    // ASSERT stops the test here, so tabText is never asked for an index that does not exist.
    ASSERT_EQ(w->PageControl->count(), 3);
    EXPECT_EQ(w->PageControl->tabText(0), QStringLiteral("Monitor   "));
    EXPECT_EQ(w->PageControl->tabText(1), QStringLiteral("Configurações   "));
    EXPECT_EQ(w->PageControl->tabText(2), QStringLiteral("Experimentos   "));
    EXPECT_EQ(w->PageControl->currentWidget(), w->TabExp);
    EXPECT_EQ(w->PageControl->height(), 326);
    // geometry().bottom() is inclusive, so bottom()+1 is the first row below the label, and the
    // tabs sit 15 pixels under it.
    EXPECT_EQ(w->PageControl->y(), w->Label1->geometry().bottom() + 1 + 15);

    EXPECT_TRUE(w->log->isHidden());
    EXPECT_TRUE(w->log->isReadOnly());
    EXPECT_EQ(w->log->height(), 143);
    // An empty QPlainTextEdit still holds one block, so this checks that the log is empty.
    EXPECT_EQ(w->log->document()->blockCount(), 1);

    // The kitchen timer runs every 10 s from the start. The 10 ms OS and sale timers stay idle
    // until something starts them.
    EXPECT_EQ(w->TimerComanda->interval(), 10000);
    EXPECT_TRUE(w->TimerComanda->isActive());
    EXPECT_EQ(w->timOS->interval(), 10);
    EXPECT_FALSE(w->timOS->isActive());
    EXPECT_EQ(w->timVenda->interval(), 10);
    EXPECT_FALSE(w->timVenda->isActive());

    EXPECT_FALSE(w->TrabalhoEmAndamento());
    EXPECT_EQ(w->NomeArquivo, QStringLiteral("cfg.dat"));
    EXPECT_EQ(w->Caminho, m_dir.filePath(QStringLiteral("config")) + QStringLiteral("/Velnori/Printer/"));
}

TEST_F(WindowTest, TestButtonsInTabOrderAndWhatShowButtonsShows)
{
    QWidget *previous = nullptr;
    for (const ButtonRow &row : Buttons) {
        // Applies the row's pointer to member to this window.
        QPushButton *b = (*w).*row.member;
        ASSERT_NE(b, nullptr) << row.name;
        EXPECT_EQ(b->objectName(), QString::fromUtf8(row.name));
        EXPECT_EQ(b->text(), QString::fromUtf8(row.caption)) << row.name;
        EXPECT_EQ(b->parentWidget(), w->TabExp) << row.name;
        // The window is never shown in this test, so isVisible would be false for every button;
        // !isHidden checks the widget's own flag instead.
        EXPECT_EQ(!b->isHidden(), row.atStart) << row.name;
        if (previous) {
            EXPECT_EQ(previous->nextInFocusChain(), b) << row.name;
        }
        previous = b;
    }

    // trigger() emits the action's signal and runs the same slot a menu click would.
    w->Mostrarbotes1->trigger();
    int shown = 0;
    for (const ButtonRow &row : Buttons) {
        QPushButton *b = (*w).*row.member;
        EXPECT_EQ(!b->isHidden(), row.afterShowButtons) << row.name;
        // Only buttons that were hidden at the start and are shown now are counted.
        shown += (!row.atStart && !b->isHidden()) ? 1 : 0;
    }
    EXPECT_EQ(shown, 8);
    // The client sizes, set last, win.
    EXPECT_EQ(w->size(), QSize(785, 621));
}

TEST_F(WindowTest, ShowLogTwiceLeavesHeight500AndTheMemoVisible)
{
    // The window is shown so that frameGeometry and isVisible report the real window.
    w->show();
    // Two rounds: a second trigger must neither hide the log again nor change the height again.
    for (int i = 0; i < 2; ++i) {
        w->Mostrarlog1->trigger();
        EXPECT_EQ(w->frameGeometry().height(), 500);
        EXPECT_TRUE(w->log->isVisible());
        // The log's bottom edge meets the window's bottom edge.
        EXPECT_EQ(w->log->geometry().bottom() + 1, w->height());
    }
}

TEST_F(WindowTest, MsglogFeedsTheMemoOnlyWhileItIsVisible)
{
    // Before the log is shown, the message reaches only the log file, not the memo.
    w->msglog(QStringLiteral("antes"));
    EXPECT_EQ(w->log->toPlainText(), QString());
    // Calls the slot directly rather than going through the menu action.
    w->Mostrarlog1Click();
    w->msglog(QStringLiteral("depois"));
    EXPECT_TRUE(w->log->toPlainText().endsWith(QStringLiteral("depois")));
    EXPECT_FALSE(w->log->toPlainText().contains(QStringLiteral("antes")));
    // The file gets both lines, so writing to the file does not depend on whether the memo is
    // visible.
    EXPECT_EQ(LogLines(), (QStringList{"antes", "depois"}));
}

TEST_F(WindowTest, MsglogSwallowsALogThatCannotBeWritten)
{
    // A file where the log folder should be makes every write fail.
    QFile blocker(LogDir());
    // Creates a plain file at the log folder's path.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // msglog must not let the write failure escape.
    EXPECT_NO_THROW(w->msglog(QStringLiteral("x")));
}

TEST_F(WindowTest, SmallServerEventHandlersLog)
{
    // Starts as true, and the test checks that the handler leaves it true.
    bool canFree = true;
    w->svsConnect();
    w->svsDisconnect();
    w->svsDoneWithPostStream(canFree);
    w->svsSessionEnd();
    w->svsStatus(QStringLiteral("pronto"));
    EXPECT_TRUE(canFree);
    EXPECT_EQ(LogLines(), (QStringList{"Connectado...", "Desconectado...", "Done post stream", "End session", "Status: pronto"}));
}

TEST_F(WindowTest, AHandlerErrorShowsAMessageAndTheWindowKeepsRunning)
{
    // Reads the texts of the message boxes that are children of the window at the moment it is
    // called, so each check counts again.
    auto boxes = [this] {
        QStringList texts;
        for (QMessageBox *b : w->findChildren<QMessageBox *>())
            texts << b->text();
        return texts;
    };
    // A label port in a folder that does not exist makes the sample label button fail.
    w->Configuracoes.CaminhoLPT = LogDir() + QStringLiteral("/sem-pasta/a.prn");
    w->btnEtiquetaArgoxEan13->click();
    // ASSERT keeps first() from being called on an empty list.
    ASSERT_EQ(boxes().size(), 1);
    EXPECT_TRUE(boxes().first().contains(QStringLiteral("a.prn"))) << boxes().first().toStdString();
    // The same error again (a timer failing on every tick) does not stack another box.
    w->btnEtiquetaArgoxEan13->click();
    EXPECT_EQ(boxes().size(), 1);
    // A different file gives a different message, so this one adds a second box.
    w->Configuracoes.CaminhoLPT = LogDir() + QStringLiteral("/sem-pasta/b.prn");
    w->btnEtiquetaArgoxEan13->click();
    EXPECT_EQ(boxes().size(), 2);
    // The window still responds to its menu after the errors.
    w->Mostrarbotes1->trigger();
    EXPECT_FALSE(w->btnOv->isHidden());
    // Work given up for the stop (a chooser's question to the print service, say) is no error to show.
    w->ExecutarEvento([] { throw EEncerramento(QStringLiteral("Impressão interrompida: o agente está sendo fechado")); });
    EXPECT_EQ(boxes().size(), 2);
}

// Another program holding the command port: the agent says so in a box (answered here) and in the daily log, in
// Portuguese, and runs on. With the port free again nothing is shown and commands are taken.
TEST_F(WindowTest, ACommandPortThatCannotBeOpenedIsShownAndLogged)
{
    QTcpServer ocupante;
    // Port 0 lets the system pick a free port, which serverPort() then reports.
    ASSERT_TRUE(ocupante.listen(QHostAddress::LocalHost, 0));
    w->Opcoes.PortaComandos = ocupante.serverPort();
    const QString esperado = QStringLiteral("Não foi possível receber comandos em 127.0.0.1:%1: a porta já está em uso por "
                                            "outro programa (ou por outra cópia do agente)")
                                 .arg(ocupante.serverPort());
    {
        // The inner scope destroys this server before the second attempt on the same port.
        THttpCommandServer servidor([](const THttpRequestInfo &) {}, [](const QString &) {});
        QString texto;
        // Registered before AbrirPortaComandos, because the box it shows blocks until it is
        // answered.
        AnswerModal([&texto](QWidget *modal) {
            auto *caixa = qobject_cast<QMessageBox *>(modal);
            ASSERT_TRUE(caixa);
            texto = caixa->text();
            caixa->button(QMessageBox::Ok)->click();
        });
        EXPECT_FALSE(w->AbrirPortaComandos(servidor));
        // The box starts with the logged sentence, ends that sentence with a period and goes on
        // with more text.
        EXPECT_TRUE(texto.startsWith(esperado + QLatin1Char('.'))) << texto.toStdString();
        EXPECT_TRUE(texto.contains(QStringLiteral("não recebe impressões"))) << texto.toStdString();
        // The log gets the sentence alone, without the box's period or extra text.
        EXPECT_EQ(LogLines(), QStringList{esperado});
    }

    // Closing the listener frees the port for the second attempt.
    ocupante.close();
    QObject guarda;
    // A guard: any modal shown within 3 s fails the test and is closed so the test does not hang.
    // The timer is tied to guarda, so it cannot fire after the test ends.
    QTimer::singleShot(3000, &guarda, [] {
        if (QWidget *modal = QApplication::activeModalWidget()) {
            ADD_FAILURE() << "a box was shown for a free port";
            modal->close();
        }
    });
    THttpCommandServer servidor([](const THttpRequestInfo &) {}, [](const QString &) {});
    EXPECT_TRUE(w->AbrirPortaComandos(servidor));
    // Still one line: a successful opening writes nothing more to the log.
    EXPECT_EQ(LogLines().size(), 1);
}

TEST_F(WindowTest, TheKitchenPollRunsOnlyWithAWebhookHost)
{
    // The poll's timer ticking fast: without a host nothing is asked and nothing is logged; with a host
    // that does not answer (a closed local port) every poll logs its failed attempts.
    struct Caso
    {
        const char *nome;
        QString host;
        bool registra;
    } casos[] = {
        {"sem host", QString(), false},
        {"host que não responde", QStringLiteral("http://127.0.0.1:9"), true},
    };
    // Each case builds its own window with that case's options.
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        TOpcoesAgente opcoes = Opcoes();
        opcoes.WebhookHost = c.host;
        TWqPrincipal janela(opcoes);
        // Blocking these signals silences the OS and sale timers, so only the kitchen poll runs.
        for (QTimer *t : {janela.timOS, janela.timVenda})
            t->blockSignals(true);
        // At 20 ms over 2000 ms there are many ticks, comfortably more than the three failures
        // required below.
        janela.TimerComanda->setInterval(20);
        // Only lines written from here on count, since earlier cases' lines are still in the log.
        const qsizetype antes = LogLines().size();
        RodarPor(2000);
        const QStringList novas = LogLines().mid(antes);
        EXPECT_EQ(novas.filter(QStringLiteral("Erro ao consultar: ")).size() >= 3, c.registra) << novas.join('\n').toStdString();
        if (!c.registra) {
            EXPECT_TRUE(novas.isEmpty()) << novas.join('\n').toStdString();
        }
    }
}

namespace {

// The dialogs and boxes shown at this moment.
QList<QDialog *> DialogosAbertos()
{
    // Walks every top-level widget and keeps the QDialogs that are visible now.
    QList<QDialog *> abertos;
    for (QWidget *janela : QApplication::topLevelWidgets())
        if (auto *dlg = qobject_cast<QDialog *>(janela); dlg && dlg->isVisible())
            abertos << dlg;
    return abertos;
}

} // namespace

// What a person opens from the window while a label job pauses between its rows (the settings' choosers, the
// label-port note, a failed save's box, a margin that is no number) is left open: the job's rows go on at their
// pace and the job ends while it is still open.
TEST_F(WindowTest, WhatIsOpenedFromTheWindowDuringALabelJobDoesNotHoldIt)
{
    // Ten rows with 300 ms pauses make a job of about 3000 ms, and the opening happens 1000 ms in,
    // in the middle of it.
    constexpr int kLinhas = 10;
    constexpr int kPausaMs = 300;
    constexpr int kAbrirMs = 1000;
    struct Caso
    {
        const char *nome;
        std::function<void(TWqPrincipal &)> abrir;
    };
    const Caso casos[] = {
        {"the printer chooser", [](TWqPrincipal &j) { j.edtImpressoraDefinida->Button()->click(); }},
        {"the printer list the chooser opens",
         [](TWqPrincipal &j) {
             // Answers the chooser's first dialog with OK, so the printer list it opens is what
             // stays open.
             AnswerModal([](QWidget *escolha) { escolha->findChild<QPushButton *>(QStringLiteral("OK"))->click(); });
             j.edtImpressoraDefinida->Button()->click();
         }},
        {"the logo chooser", [](TWqPrincipal &j) { j.edtCaminhoLogotipo->Button()->click(); }},
        {"the label-port note", [](TWqPrincipal &j) { j.edtCaminhoUsbImpressoraEtiqueta->Button()->click(); }},
        {"a failed save's box",
         [this](TWqPrincipal &j) {
             // A file where the settings folder's parent should be.
             QFile bloqueio(m_dir.filePath(QStringLiteral("arquivo")));
             ASSERT_TRUE(bloqueio.open(QIODevice::WriteOnly));
             j.Caminho = bloqueio.fileName() + QStringLiteral("/sub/");
             j.edtMargemDireita->setText(QStringLiteral("7"));
         }},
        {"a margin that is no number",
         [](TWqPrincipal &j) {
             j.edtMargemEsquerda->setText(QStringLiteral("-"));
             // A FocusOut event is sent straight to the edit, so it reacts as if it lost focus
             // without focus actually moving.
             QFocusEvent saida(QEvent::FocusOut, Qt::TabFocusReason);
             QApplication::sendEvent(j.edtMargemEsquerda, &saida);
         }},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        TWqPrincipal janela(Opcoes());
        QuietTimers(janela);
        janela.show();
        // A label job on this window with kPausaMs between its rows.
        EtiquetasPausadas trabalho(janela, kPausaMs);

        QList<QDialog *> abertos;
        QTimer::singleShot(kAbrirMs, &janela, [&] {
            c.abrir(janela);
            QApplication::processEvents();
            abertos = DialogosAbertos();
        });
        // Were the job held, it would end only once this closed what was opened.
        QTimer fechar;
        QObject::connect(&fechar, &QTimer::timeout, [] {
            for (QDialog *dlg : DialogosAbertos())
                dlg->reject();
        });
        QTimer::singleShot(kAbrirMs + 8000, &fechar, [&fechar] { fechar.start(200); });

        // fim is the job's duration in milliseconds, as printed in the failure message below.
        const qint64 fim = trabalho.Rodar(kLinhas);
        const QList<QDialog *> aindaAbertos = DialogosAbertos();
        fechar.stop();

        EXPECT_EQ(abertos.size(), 1) << "nothing, or more than one, was opened";
        EXPECT_FALSE(aindaAbertos.isEmpty())
            << "the job ended only once what was opened was closed, after " << fim << " ms";
        // The bound is 10 * 300 + 3000 = 6000 ms.
        EXPECT_LT(fim, kLinhas * kPausaMs + 3000);
        trabalho.EsperarRitmo();
        // Leftover dialogs are closed so the next case starts with none open.
        for (QDialog *dlg : DialogosAbertos())
            dlg->reject();
        QApplication::processEvents();
    }
}

// The printer chooser's two dialogs are as wide as their items make them, their titles having no say in it: the
// first is narrower than its title "Escolha impressora para imprimir direto", which the window manager shortens.
TEST_F(WindowTest, ThePrinterChoosersDialogsAreAsWideAsTheirItems)
{
    struct Caso
    {
        QString titulo;
        // How many dialogs are answered with OK before the one that is measured.
        int passar; // dialogs answered with OK on the way to it
        std::function<void(TWqPrincipal &)> abrir;
    };
    const auto escolha = [](TWqPrincipal &j) { j.edtImpressoraDefinida->Button()->click(); };
    const Caso casos[] = {
        {QStringLiteral("Escolha impressora para imprimir direto"), 0, escolha},
        {QStringLiteral("Escolha a impressora"), 1, escolha}, // the system's CUPS queues
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.titulo.toStdString());
        QString titulo;
        bool visto = false;
        int largura = 0, esperada = -1;
        // Answers dialogs in a chain: each OK registers the next answer first, then clicks,
        // because the click may open the next dialog at once.
        std::function<void(int)> responder = [&](int passar) {
            AnswerModal([&, passar](QWidget *dlg) {
                if (passar > 0) {
                    responder(passar - 1);
                    dlg->findChild<QPushButton *>(QStringLiteral("OK"))->click();
                    return;
                }
                visto = true;
                titulo = dlg->windowTitle();
                largura = dlg->width();
                // The width the dialog should have, as LarguraDaEscolha works it out from the
                // dialog.
                esperada = LarguraDaEscolha(dlg);
                qobject_cast<QDialog *>(dlg)->reject();
            });
        };
        responder(c.passar);
        c.abrir(*w);
        // Waits up to 30 s until the measured dialog has been seen and no modal is left open.
        EsperarAte([&] { return visto && !QApplication::activeModalWidget(); }, 30000);
        EXPECT_EQ(titulo, c.titulo);
        EXPECT_EQ(largura, esperada);
    }
}

// Qt's own dialogs speak the machine's language, as the agent's captions beside them do: Portuguese on a Brazilian
// machine, English on an English one.
TEST(TraducaoQt, QtsDialogsFollowTheMachinesLanguage)
{
    const struct {
        const char *maquina;
        const char *cancelar, *examinar, *imprimir;
    } casos[] = {
        {"pt_BR", "Cancelar", "Procurar em:", "Imprimir"},
        {"en_US", "Cancel", "Look in:", "Print"},
    };
    for (const auto &c : casos) {
        SCOPED_TRACE(c.maquina);
        // Sets the machine's locale for this case only.
        ScopedLocale maquina(c.maquina);
        // The result may be null. A translator that was installed is removed and deleted at the
        // end, so the next locale starts without it.
        QTranslator *traducao = TWqPrincipal::InstalarTraducaoQt();

        QMessageBox caixa(QMessageBox::Question, QStringLiteral("t"), QStringLiteral("t"), QMessageBox::Ok | QMessageBox::Cancel);
        EXPECT_EQ(caixa.button(QMessageBox::Cancel)->text(), QString::fromUtf8(c.cancelar));
        QFileDialog arquivos;
        // A non-native dialog builds Qt's own widgets, so lookInLabel exists and can be found.
        arquivos.setOption(QFileDialog::DontUseNativeDialog);
        QLabel *examinar = arquivos.findChild<QLabel *>(QStringLiteral("lookInLabel"));
        ASSERT_TRUE(examinar);
        EXPECT_EQ(examinar->text(), QString::fromUtf8(c.examinar));
        QPrinter impressora;
        QPrintPreviewDialog previa(&impressora);
        QStringList acoes;
        // Gathers the actions from every toolbar of the print preview, in case "Print" sits on any
        // of them.
        for (QToolBar *barra : previa.findChildren<QToolBar *>())
            for (QAction *a : barra->actions())
                acoes << a->text();
        EXPECT_TRUE(acoes.contains(QString::fromUtf8(c.imprimir))) << acoes.join(QLatin1Char('|')).toStdString();

        if (traducao) {
            QCoreApplication::removeTranslator(traducao);
            delete traducao;
        }
    }
}
