#include "platform/EsperaAtendendo.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QScopeGuard>
#include <QThread>

#include <atomic>
#include <exception>
#include <thread>

bool EsperarAtendendo(const std::function<void()> &Trabalho, const std::function<void()> &Abandonar)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread()) {
        Trabalho();
        return true;
    }
    std::atomic<bool> terminado{false};
    std::exception_ptr erro;
    bool abandonado = false;
    QEventLoop loop;
    std::thread executor([&] {
        try {
            Trabalho();
        } catch (...) {
            erro = std::current_exception();
        }
        terminado = true;
        // Delivered once the loop runs (or dropped with it when it never had to).
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    {
        // Joined however the loop ends: an error escaping an event handler must not leave the thread running.
        const auto juntar = qScopeGuard([&] {
            if (!terminado) {
                abandonado = true;
                if (Abandonar)
                    Abandonar();
            }
            executor.join();
        });
        // The loop ends before the work did only when the application quits (it cannot even start then).
        if (!terminado)
            loop.exec();
    }
    if (erro)
        std::rethrow_exception(erro);
    return !abandonado;
}
