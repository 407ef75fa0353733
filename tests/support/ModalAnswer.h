#pragma once

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <functional>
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
        if (modal)
            answer(modal);
    });
    timer->start(10);
}
