#pragma once

// Driving a modal dialog that a window test's click opens.
#include <QApplication>
#include <QTimer>

#include <functional>

namespace lc::test {

// Runs `act` on the modal dialog of type Form once it is shown.
template <typename Form>
void whenShown(const std::function<void(Form*)>& act)
{
    auto* timer = new QTimer;
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        if (auto* form = qobject_cast<Form*>(QApplication::activeModalWidget())) {
            timer->stop();
            timer->deleteLater();
            act(form);
        }
    });
    timer->start();
}

} // namespace lc::test
