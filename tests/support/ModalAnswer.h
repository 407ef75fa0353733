#pragma once

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

// Answers the next modal dialog from inside its event loop: once a modal widget is active (checked every
// 10 ms, for at most about 10 s), `answer` is called with it. Call before the code that opens the dialog.
inline void AnswerModal(std::function<void(QWidget *)> answer)
{
    auto *timer = new QTimer(qApp);
    auto tries = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, tries, answer] {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal && ++*tries < 1000)
            return;
        timer->stop();
        timer->deleteLater();
        if (!modal) {
            ADD_FAILURE() << "no modal dialog appeared to answer";
            return;
        }
        answer(modal);
        // An answer that did not close its dialog fails the test instead of leaving it waiting forever.
        QPointer<QWidget> left(modal);
        QTimer::singleShot(10000, qApp, [left] {
            if (left && left->isVisible() && QApplication::activeModalWidget() == left) {
                ADD_FAILURE() << "the answer left the modal dialog open";
                if (auto *d = qobject_cast<QDialog *>(left.data()))
                    d->reject();
                else
                    left->close();
            }
        });
    });
    timer->start(10);
}
