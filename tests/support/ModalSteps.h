#pragma once
// Driving modal dialogs in window tests: a step that runs once the dialog
// is the active modal window (exec() has started its loop).

#include <QApplication>
#include <QTimer>

#include <functional>

namespace lc::test {

// Runs `step` on the modal dialog of type T once it shows.
template <typename T>
void whenShown(std::function<void(T*)> step)
{
    auto* timer = new QTimer;
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, step] {
        if (auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget())) {
            timer->stop();
            timer->deleteLater();
            step(dialog);
        }
    });
    timer->start();
}

} // namespace lc::test
