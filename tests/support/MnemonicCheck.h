#pragma once

// Presses Alt+key for every marked caption ("保存[&S]", "审核通过(&T)") of a
// window as a user would, with the captions' own handlers cut off so that
// nothing runs but the check: each caption must answer its own key, and no
// two captions of one window may mark the same key.
#include "core/forms/MnemonicKeys.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QStringList>
#include <QTest>
#include <QWidget>

#include <memory>

namespace lc::test {

// Gives the focus to the first input of `scope` that takes it (the scope
// itself when none does) and makes its window the active one.
inline QWidget* focusInside(QWidget* scope)
{
    scope->window()->activateWindow();
    QApplication::setActiveWindow(scope->window());
    for (QWidget* w : scope->findChildren<QWidget*>()) {
        if (w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) &&
            !qobject_cast<QAbstractButton*>(w) && MnemonicKeys::scopeOf(w) == scope) {
            w->setFocus(Qt::OtherFocusReason);
            if (QApplication::focusWidget() == w)
                return w;
        }
    }
    scope->setFocus(Qt::OtherFocusReason);
    return QApplication::focusWidget() ? QApplication::focusWidget() : scope;
}

// The captions of the window (`scope`: a dialog or the content of a work-area
// window) that mark a key another caption marks too, or that do not answer
// Alt+key; empty when every one works.
inline QStringList mnemonicFaults(QWidget* scope)
{
    QStringList faults;
    QWidget* start = focusInside(scope);
    const QList<MnemonicKeys::Target> targets = MnemonicKeys::targets(start);
    for (int i = 0; i < targets.size(); ++i)
        for (int j = i + 1; j < targets.size(); ++j)
            if (targets[i].key == targets[j].key)
                faults << targets[i].caption + QStringLiteral(" = ") + targets[j].caption;
    for (const MnemonicKeys::Target& t : targets) {
        auto hits = std::make_shared<int>(0);
        if (auto* b = qobject_cast<QAbstractButton*>(t.object)) {
            QObject::disconnect(b, &QAbstractButton::clicked, nullptr, nullptr);
            QObject::disconnect(b, &QAbstractButton::toggled, nullptr, nullptr);
            QObject::connect(b, &QAbstractButton::clicked, b, [hits] { ++*hits; });
        } else if (auto* a = qobject_cast<QAction*>(t.object)) {
            QObject::disconnect(a, &QAction::triggered, nullptr, nullptr);
            QObject::connect(a, &QAction::triggered, a, [hits] { ++*hits; });
        }
        if (t.key.key() > 0x7F) { // no key of the keyboard
            faults << t.caption;
            continue;
        }
        start = focusInside(scope);
        QTest::keyClick(start, char(QChar(t.key.key()).toLower().unicode()), Qt::AltModifier);
        const bool answered = qobject_cast<QLabel*>(t.object)
                                  ? QApplication::focusWidget() == qobject_cast<QLabel*>(t.object)->buddy()
                                  : *hits == 1;
        if (!answered)
            faults << t.caption + QStringLiteral(" (Alt+") + QChar(t.key.key()) + u')';
    }
    return faults;
}

} // namespace lc::test
