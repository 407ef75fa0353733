#include "platform/PdvException.h"
#include "qz/QzDialogs.h"
#include "qz/QzMemoDlg.h"
#include "qz/QzRadioDlg.h"
#include "support/LarguraDaEscolha.h"
#include "support/ModalAnswer.h"

#include <QApplication>
#include <QDialog>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>

namespace {

void Click(QWidget *dialog, const char *button)
{
    auto *b = dialog->findChild<QPushButton *>(QString::fromLatin1(button));
    ASSERT_NE(b, nullptr) << button;
    b->click();
}

// Answers the next modal dialog by checking radio item `index` (when >= 0) and pressing a button; records
// the item that was chosen when the dialog appeared.
void AnswerRadio(int index, const char *button, int *shown = nullptr)
{
    AnswerModal([=](QWidget *dialog) {
        const auto radios = dialog->findChildren<QRadioButton *>();
        if (shown) {
            *shown = -1;
            for (int i = 0; i < radios.size(); ++i)
                if (radios[i]->isChecked())
                    *shown = i;
        }
        if (index >= 0)
            radios[index]->setChecked(true);
        Click(dialog, button);
    });
}

} // namespace

TEST(QzRadioDlg, ExecutePreselectsTheFirstEnabledItemAndLaysOut)
{
    TQzRadioDlg dlg;
    dlg.setTitle("Escolha impressora para imprimir direto");
    dlg.setItems({QString::fromUtf8("Definir uma impressora"), QString::fromUtf8("Não definir impressora")});
    int shown = -2;
    AnswerRadio(-1, "OK", &shown);
    ASSERT_TRUE(dlg.Execute());
    EXPECT_EQ(shown, 0);
    EXPECT_EQ(dlg.ItemIndex(), 0);

    // Layout: group at 20,10; height n x (text height + 15) + 15; width the widest item + 90, at least 220, however
    // long the title; buttons 105 x 35; the items one under the other, 10 pixels in from the group's top and sides.
    const QFontMetrics fm(dlg.Form()->font());
    EXPECT_EQ(dlg.Form()->font().family(), "Arial");
    EXPECT_EQ(dlg.Form()->font().pointSize(), 12);
    const QRect g = dlg.RadioGroup()->geometry();
    EXPECT_EQ(g.topLeft(), QPoint(20, 10));
    EXPECT_EQ(g.height(), 2 * (fm.height() + 15) + 15);
    const int widest = qMax(fm.horizontalAdvance(dlg.Items()[0]), fm.horizontalAdvance(dlg.Items()[1]));
    EXPECT_EQ(g.width(), qMax(widest + 90, 220));
    for (int i = 0; i < 2; ++i) {
        const QRadioButton *r = dlg.RadioButton(i);
        EXPECT_EQ(QRect(r->mapTo(dlg.RadioGroup(), QPoint(0, 0)), r->size()),
                  QRect(10, 10 + i * (fm.height() + 15), g.width() - 20, fm.height() + 15))
            << i;
    }
    EXPECT_EQ(dlg.OkButton()->geometry(), QRect(20 + g.width() - 220, g.bottom() + 1 + 20, 105, 35));
    EXPECT_EQ(dlg.CancelButton()->geometry(), QRect(20 + g.width() - 105, g.bottom() + 1 + 20, 105, 35));
    EXPECT_EQ(dlg.Form()->size(), QSize(g.width() + 40, dlg.OkButton()->geometry().bottom() + 1 + 20));
    EXPECT_EQ(dlg.Title(), "Escolha impressora para imprimir direto");

    // Run again: the choice is kept; a disabled choice moves to the first enabled item; Cancel gives false.
    AnswerRadio(1, "OK");
    ASSERT_TRUE(dlg.Execute());
    EXPECT_EQ(dlg.ItemIndex(), 1);
    dlg.setItemEnabled(1, false);
    AnswerRadio(-1, "Cancel", &shown);
    EXPECT_FALSE(dlg.Execute());
    EXPECT_EQ(shown, 0);
}

TEST(QzRadioDlg, ShortItemsGiveTheMinimumWidthAndLongOnesWiden)
{
    TQzRadioDlg dlg;
    dlg.setItems({"A", "B"});
    AnswerRadio(-1, "Cancel");
    dlg.Execute();
    EXPECT_EQ(dlg.RadioGroup()->width(), 220);
    EXPECT_EQ(dlg.Form()->width(), 260);
    const QString longItem(60, 'W');
    dlg.setItems({longItem});
    AnswerRadio(-1, "Cancel");
    dlg.Execute();
    EXPECT_EQ(dlg.RadioGroup()->width(), QFontMetrics(dlg.Form()->font()).horizontalAdvance(longItem) + 90);
}

namespace {

// Where a widget is on the screen.
QRect NaTela(const QWidget *w)
{
    return QRect(w->mapToGlobal(QPoint(0, 0)), w->size());
}

// The widget is not cut by the widgets it lies in (a scroll area's view, the dialog's edge).
bool Inteiro(const QWidget *w)
{
    return w->isVisible() && w->visibleRegion() == QRegion(w->rect());
}

} // namespace

// However many items, the dialog's window is within the screen's available area with OK and Cancel whole on it: a
// list longer than the screen scrolls inside the group, the chosen item shown on opening and the one the arrows
// move to kept in view; a list that fits looks as it always did. Scrolling or not, the dialog keeps its width by
// the items, the scroll bar taking its room beside them, their texts whole.
TEST(QzRadioDlg, AnyNumberOfItemsFitsTheScreenWithItsButtons)
{
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const struct {
        int itens;
        bool rola;
    } casos[] = {{1, false}, {2, false}, {8, false}, {40, true}, {400, true}};
    for (const auto &c : casos) {
        SCOPED_TRACE(c.itens);
        TQzRadioDlg dlg;
        dlg.setTitle("Escolha a impressora");
        QStringList itens;
        for (int i = 0; i < c.itens; ++i)
            itens << QString::fromUtf8("Impressora térmica da expedição %1").arg(i, 3, 10, QChar('0'));
        dlg.setItems(itens);
        const int marcado = qMax(0, c.itens - 2); // the session's default, far down the list
        dlg.setItemIndex(marcado);
        bool respondido = false;
        AnswerModal([&](QWidget *form) {
            respondido = true;
            EXPECT_TRUE(area.contains(form->frameGeometry()))
                << "window " << form->frameGeometry().height() << " high on a screen of " << area.height();
            for (const QPushButton *b : {dlg.OkButton(), dlg.CancelButton()}) {
                EXPECT_TRUE(Inteiro(b)) << b->objectName().toStdString();
                EXPECT_TRUE(area.contains(NaTela(b))) << b->objectName().toStdString();
            }
            const auto *lista = form->findChild<QScrollArea *>();
            EXPECT_EQ(lista && lista->verticalScrollBar()->isVisible(), c.rola);
            EXPECT_EQ(form->width(), LarguraDaEscolha(form));
            EXPECT_GT(form->width(), 260); // the items, not the least width, set it
            EXPECT_LE(dlg.RadioButton(marcado)->sizeHint().width(), dlg.RadioButton(marcado)->width())
                << "the item's text cut";
            const int linha = QFontMetrics(form->font()).height() + 15;
            if (!c.rola) {
                EXPECT_EQ(dlg.RadioGroup()->height(), c.itens * linha + 15);
            }
            EXPECT_TRUE(Inteiro(dlg.RadioButton(marcado)));
            ASSERT_TRUE(QTest::qWaitForWindowActive(form)); // where a person's keys go
            ASSERT_EQ(QApplication::focusWidget(), dlg.RadioButton(marcado));

            // Down to the last item and up to the first, by the arrows as a person would.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
            EXPECT_EQ(dlg.ItemIndex(), c.itens - 1);
            EXPECT_TRUE(Inteiro(dlg.RadioButton(c.itens - 1)));
            for (int i = 0; i < c.itens; ++i)
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
            EXPECT_EQ(dlg.ItemIndex(), 0);
            EXPECT_TRUE(Inteiro(dlg.RadioButton(0)));
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        });
        EXPECT_TRUE(dlg.Execute());
        EXPECT_TRUE(respondido);
        EXPECT_EQ(dlg.ItemIndex(), 0);
    }
}

TEST(QzRadioDlg, NoItemsAndAllDisabled)
{
    TQzRadioDlg dlg;
    try {
        dlg.Execute();
        FAIL();
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QString::fromUtf8("TQzRadioDlg: Não existem itens"));
    }
    dlg.setItems({"A", "B"});
    dlg.setItemEnabled(0, false);
    dlg.setItemEnabled(1, false);
    int shown = -2;
    AnswerRadio(-1, "OK", &shown);
    EXPECT_TRUE(dlg.Execute());
    EXPECT_EQ(shown, -1);
    EXPECT_EQ(dlg.ItemIndex(), -1);
    EXPECT_THROW(dlg.RadioButton(2), EListError);
}

// Opened without waiting: the call returns with the dialog shown modal to the parent's window, and each opening
// is answered once, by its own callback, when the dialog is closed.
TEST(QzRadioDlg, OpenReturnsAtOnceAndAnswersEachOpeningOnce)
{
    QWidget janela;
    QWidget *filho = new QWidget(&janela);
    janela.show();
    TQzRadioDlg dlg;
    dlg.setItems({"A", "B"});
    QStringList respostas;
    dlg.Open(filho, [&](bool ok) { respostas << (ok ? "1 OK" : "1 Cancel"); });
    EXPECT_TRUE(respostas.isEmpty());
    ASSERT_TRUE(dlg.Form()->isVisible());
    EXPECT_EQ(dlg.Form()->parentWidget(), &janela);
    EXPECT_EQ(dlg.Form()->windowModality(), Qt::WindowModal);
    EXPECT_EQ(QApplication::activeModalWidget(), dlg.Form());
    EXPECT_EQ(dlg.ItemIndex(), 0);
    dlg.RadioButton(1)->setChecked(true);
    Click(dlg.Form(), "OK");
    EXPECT_EQ(respostas, QStringList{"1 OK"});
    EXPECT_EQ(dlg.ItemIndex(), 1);
    EXPECT_FALSE(dlg.Form()->isVisible());

    dlg.Open(&janela, [&](bool ok) { respostas << (ok ? "2 OK" : "2 Cancel"); });
    Click(dlg.Form(), "Cancel");
    EXPECT_EQ(respostas, (QStringList{"1 OK", "2 Cancel"}));

    TQzRadioDlg vazio;
    EXPECT_THROW(vazio.Open(&janela, [&](bool) { respostas << "vazio"; }), Exception);
    EXPECT_FALSE(vazio.Form()->isVisible());
}

TEST(QzRadioDlg, ClassExecuteForms)
{
    const QStringList items{"A", "B", "C"};
    struct Case {
        QString value;
        int preselected;
        int pick;
        const char *button;
        bool result;
        QString after;
    } cases[] = {
        {"B", 1, -1, "OK", true, "B"},
        {"X", 0, -1, "OK", true, "A"}, // nothing preselected: the first item is chosen
        {"B", 1, 2, "OK", true, "C"},
        {"B", 1, 2, "Cancel", false, "B"},
    };
    for (const auto &c : cases) {
        QString value = c.value;
        int shown = -2;
        QString title;
        AnswerModal([&](QWidget *dialog) {
            title = dialog->windowTitle();
            AnswerRadio(c.pick, c.button, &shown);
        });
        // The first answer only records the title; the dialog is answered by the second, queued inside it.
        EXPECT_EQ(TQzRadioDlg::ClassExecute(items, value), c.result);
        EXPECT_EQ(shown, c.preselected) << c.value.toStdString();
        EXPECT_EQ(value, c.after) << c.value.toStdString();
        EXPECT_EQ(title, QString::fromUtf8("Opções"));
    }
    int index = 2;
    int shown = -2;
    AnswerRadio(0, "OK", &shown);
    EXPECT_TRUE(TQzRadioDlg::ClassExecute("Escolha", items, index));
    EXPECT_EQ(shown, 2);
    EXPECT_EQ(index, 0);
    index = 1;
    AnswerRadio(2, "Cancel");
    EXPECT_FALSE(TQzRadioDlg::ClassExecute(items, index));
    EXPECT_EQ(index, 1);
}

TEST(QzMemoDlg, OkCopiesTheLinesBackEscLeavesThemAlone)
{
    TQzMemoDlg dlg;
    dlg.Title = "Notas";
    dlg.Lines = QStringList{"um", "dois"};
    dlg.CharCase = ecUpperCase;
    QRect memoGeometry;
    AnswerModal([&](QWidget *form) {
        auto *memo = form->findChild<QPlainTextEdit *>("Memo");
        memoGeometry = memo->geometry();
        EXPECT_EQ(memo->toPlainText(), "UM\nDOIS");
        EXPECT_EQ(memo->lineWrapMode(), QPlainTextEdit::WidgetWidth);
        EXPECT_EQ(form->size(), QSize(600, 300));
        EXPECT_EQ(form->windowTitle(), "Notas");
        memo->moveCursor(QTextCursor::End);
        QTest::keyClicks(memo, "x");
        Click(form, "OK");
    });
    ASSERT_TRUE(dlg.Execute());
    EXPECT_EQ(dlg.Lines, QStringList({"UM", "DOISX"}));
    EXPECT_EQ(memoGeometry, QRect(10, 10, 580, 300 - 25 - 30));

    AnswerModal([&](QWidget *form) {
        auto *memo = form->findChild<QPlainTextEdit *>("Memo");
        QTest::keyClicks(memo, "lost");
        QTest::keyClick(form, Qt::Key_Escape);
    });
    EXPECT_FALSE(dlg.Execute());
    EXPECT_EQ(dlg.Lines, QStringList({"UM", "DOISX"}));
}

TEST(QzMemoDlg, MaxLengthAndClassExecute)
{
    QString text = "ab\r\ncd";
    AnswerModal([](QWidget *form) {
        auto *memo = form->findChild<TQzCaseMemo *>("Memo");
        memo->moveCursor(QTextCursor::End);
        QTest::keyClicks(memo, "efgh");
        Click(form, "OK");
    });
    TQzMemoDlg probe;
    ASSERT_TRUE(TQzMemoDlg::ClassExecute("T", text));
    EXPECT_EQ(text, "ab\ncdefgh");

    TQzMemoDlg dlg;
    dlg.MaxLength = 4;
    dlg.Lines = QStringList{"abc"};
    AnswerModal([](QWidget *form) {
        auto *memo = form->findChild<TQzCaseMemo *>("Memo");
        memo->moveCursor(QTextCursor::End);
        QTest::keyClicks(memo, "xyz");
        Click(form, "OK");
    });
    ASSERT_TRUE(dlg.Execute());
    EXPECT_EQ(dlg.Lines, QStringList{"abcx"});
}

TEST(QzDialogs, RaiseMessageAndShowInfo)
{
    try {
        RaiseMessage("Falha ao imprimir");
        FAIL();
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), "Falha ao imprimir");
    }
    QString text;
    int buttons = 0;
    AnswerModal([&](QWidget *w) {
        auto *box = qobject_cast<QMessageBox *>(w);
        ASSERT_NE(box, nullptr);
        text = box->text();
        buttons = box->buttons().size();
        EXPECT_EQ(box->icon(), QMessageBox::Information);
        box->button(QMessageBox::Ok)->click();
    });
    ShowInfo("linha 1\rlinha 2");
    EXPECT_EQ(text, "linha 1\nlinha 2");
    EXPECT_EQ(buttons, 1);
}

TEST(QzDialogs, OpenInfoReturnsAtOnceAndTheBoxGoesWhenClosed)
{
    QWidget janela;
    janela.show();
    OpenInfo(&janela, "linha 1\rlinha 2");
    const QPointer<QMessageBox> box = janela.findChild<QMessageBox *>("QzShowInfo");
    ASSERT_TRUE(box);
    EXPECT_TRUE(box->isVisible());
    EXPECT_EQ(box->windowModality(), Qt::WindowModal);
    EXPECT_EQ(box->text(), "linha 1\nlinha 2");
    EXPECT_EQ(box->windowTitle(), QString::fromUtf8("Informação"));
    EXPECT_EQ(box->icon(), QMessageBox::Information);
    box->button(QMessageBox::Ok)->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(box);
}

// A title has no say in a dialog's width: the choice dialog is as wide as its items make it, the memo dialog as its
// Width, however long the title (the window manager shortens a title its window cannot show), and the window
// stays on the screen.
TEST(QzDialogs, TheTitleLeavesTheWidthAsTheDialogSetsIt)
{
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const QString longo = QString("Etiquetas da expedição conferidas pelo estoque e prontas para a impressora ") +
                          "da doca de carga número três";
    const QString maiorQueATela = QString("Impressora ").repeated(200);
    const QStringList itens{"Definir uma impressora", QString::fromUtf8("Não definir impressora")};
    auto escolha = [itens](const QString &titulo) {
        return [itens, titulo] {
            TQzRadioDlg dlg;
            dlg.setTitle(titulo);
            dlg.setItems(itens);
            dlg.Execute();
        };
    };
    const int memo = 600; // the memo dialog's Width when not set
    const int pelosItens = 0; // the choice dialog's width by its items
    const struct {
        const char *nome;
        std::function<void()> abrir;
        QString titulo;
        int largura;
    } casos[] = {
        {"the printer chooser", escolha("Escolha impressora para imprimir direto"),
         "Escolha impressora para imprimir direto", pelosItens},
        {"the printer list", escolha("Escolha a impressora"), "Escolha a impressora", pelosItens},
        {"the default title",
         [] {
             int i = 0;
             TQzRadioDlg::ClassExecute({"A", "B"}, i);
         },
         QString::fromUtf8("Opções"), 260},
        {"a title wider than the screen", escolha(maiorQueATela), maiorQueATela, pelosItens},
        {"a memo",
         [longo] {
             QString texto;
             TQzMemoDlg::ClassExecute(longo, texto);
         },
         longo, memo},
    };
    for (const auto &c : casos) {
        SCOPED_TRACE(c.nome);
        QString titulo;
        int largura = 0, esperada = -1;
        QRect janela;
        AnswerModal([&](QWidget *form) {
            titulo = form->windowTitle();
            largura = form->width();
            esperada = c.largura == pelosItens ? LarguraDaEscolha(form) : c.largura;
            janela = form->frameGeometry();
            qobject_cast<QDialog *>(form)->reject();
        });
        c.abrir();
        EXPECT_EQ(titulo, c.titulo);
        EXPECT_EQ(largura, esperada);
        EXPECT_TRUE(area.contains(janela)) << janela.width() << " wide on a screen of " << area.width();
    }
}
