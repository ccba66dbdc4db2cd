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

// Whether the keyboard focus is on `dialog` or one of its widgets (or on no
// widget at all).
inline bool focusIsWithin(const QWidget* dialog)
{
    const QWidget* f = QApplication::focusWidget();
    return !f || f == dialog || dialog->isAncestorOf(f);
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
            if (!QTest::qWaitForWindowActive(dialog))
                ADD_FAILURE() << "the dialog did not become the active window";
            // A late activation of the window below can take the focus back
            // after the dialog became active: the step's keys would go there
            // and leave the dialog open. Make the dialog active again and
            // give the focus back to its own widget. (A dialog that never
            // had a widget of its own in focus, as a print preview, leaves
            // the focus where it was.)
            for (int i = 0; i < 50 && shown && !focusIsWithin(dialog); ++i) {
                dialog->activateWindow();
                (void)QTest::qWaitForWindowActive(dialog, 100);
                QWidget* own = shown ? dialog->focusWidget() : nullptr;
                if (!own)
                    break;
                if (!focusIsWithin(dialog))
                    own->setFocus(Qt::ActiveWindowFocusReason);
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
