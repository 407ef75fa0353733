#include "platform/PdvException.h"
#include "qz/QzDialogs.h"
#include "qz/QzMemoDlg.h"
#include "qz/QzRadioDlg.h"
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
#include <QTest>
#include <gtest/gtest.h>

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

    // Layout: group at 20,10; height n x (text height + 15) + 15; width at least 220; buttons 105 x 35.
    const QFontMetrics fm(dlg.Form()->font());
    EXPECT_EQ(dlg.Form()->font().family(), "Arial");
    EXPECT_EQ(dlg.Form()->font().pointSize(), 12);
    const QRect g = dlg.RadioGroup()->geometry();
    EXPECT_EQ(g.topLeft(), QPoint(20, 10));
    EXPECT_EQ(g.height(), 2 * (fm.height() + 15) + 15);
    const int widest = qMax(fm.horizontalAdvance(dlg.Items()[0]), fm.horizontalAdvance(dlg.Items()[1]));
    EXPECT_EQ(g.width(), qMax(widest + 90, 220));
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
