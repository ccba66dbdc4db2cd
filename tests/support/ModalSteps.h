#pragma once
// Driving modal dialogs in window tests: a step that runs once the dialog
// is the active modal window (exec() has started its loop).

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace lc::test {

// Waits until `w`'s own window has the keyboard: it is the application's
// focus window and its active window. QTest::qWaitForWindowActive is not
// enough for a dialog: QWindow::isActive() counts a transient child of the
// active window as active, so it is true as soon as the dialog shows, while
// the activation of the dialog itself may still be queued on a loaded
// machine. Until it arrives the window below keeps the focus, and the
// dialog's mnemonics (window shortcuts, matched against the active window)
// never fire.
inline bool waitUntilActive(QWidget* w, int timeoutMs = 5000)
{
    QPointer<QWidget> window(w->window());
    return QTest::qWaitFor(
        [&window] {
            return !window || (window->windowHandle() && QGuiApplication::focusWindow() == window->windowHandle() &&
                               QApplication::activeWindow() == window);
        },
        timeoutMs) &&
           window;
}

// Runs `step` on the modal dialog of type T once it shows and is the active
// window (on a loaded machine activation lags the show, and until then
// focus and editingFinished do not happen). A step that failed and left the
// dialog open would keep exec() waiting for ever: the dialog is then
// rejected so the test ends with its failure.
template <typename T>
void whenShown(std::function<void(T*)> step)
{
    auto* timer = new QTimer;
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, step] {
        if (auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget())) {
            timer->stop();
            timer->deleteLater();
            QPointer<T> shown(dialog);
            if (!waitUntilActive(dialog) && shown) {
                // Asked again: a late activation of the window below may
                // have taken the activation back after the dialog showed.
                dialog->activateWindow();
                if (!waitUntilActive(dialog) && shown)
                    ADD_FAILURE() << "the dialog did not become the active window";
            }
            if (!shown)
                return;
            step(dialog);
            if (shown && shown->isVisible() && ::testing::Test::HasFailure()) {
                if (auto* d = qobject_cast<QDialog*>(shown.data()))
                    d->reject();
                else
                    shown->close();
            }
        }
    });
    timer->start();
}

} // namespace lc::test
