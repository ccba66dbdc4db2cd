/*
 * Turns Alt+letter or digit into a press of the control whose caption marks that key. For each
 * such key eventFilter asks targets() for the captions of the focused window, so captions,
 * visibility and enabling count as they are at that moment. A key arrives twice: as
 * ShortcutOverride, where it is claimed, and then as KeyPress, where it acts. Both passes must
 * reach the same decision, which is why they share the code up to the search.
 */
#include "core/forms/MnemonicKeys.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QMdiSubWindow>
#include <QPointer>
#include <QToolBar>

namespace lc {

QKeyCombination mnemonicKey(const QString& caption)
{
    const QKeySequence k = QKeySequence::mnemonic(caption);
    return k.isEmpty() ? QKeyCombination(Qt::NoModifier, Qt::Key(0)) : k[0];
}

void MnemonicKeys::install()
{
    // The application owns the filter. The QPointer turns null when the filter is deleted with it,
    // so a later install() would create a new one.
    static QPointer<MnemonicKeys> filter;
    if (filter)
        return;
    filter = new MnemonicKeys(qApp);
    qApp->installEventFilter(filter);
}

// Climbs to the nearest window, but stops at the widget directly inside a QMdiSubWindow. Controls
// of two documents in the same main window thus get different scopes. Null gives null.
QWidget* MnemonicKeys::scopeOf(QWidget* w)
{
    while (w && !w->isWindow()) {
        if (qobject_cast<QMdiSubWindow*>(w->parentWidget()))
            return w;
        w = w->parentWidget();
    }
    return w;
}

QList<MnemonicKeys::Target> MnemonicKeys::targets(QWidget* focus)
{
    QList<Target> out;
    QWidget* scope = scopeOf(focus);
    if (!scope)
        return out;
    // findChildren also returns the controls of windows nested below the scope, such as the
    // documents of a main window; comparing the scopes leaves them out.
    auto usable = [scope](QWidget* w) { return w->isVisible() && w->isEnabled() && scopeOf(w) == scope; };
    for (QWidget* w : scope->findChildren<QWidget*>()) {
        if (!usable(w))
            continue;
        if (auto* b = qobject_cast<QAbstractButton*>(w)) {
            if (const QKeyCombination k = mnemonicKey(b->text()); k.toCombined() != 0)
                out << Target{b, b->text(), k};
        } else if (auto* l = qobject_cast<QLabel*>(w)) {
            // A label without a buddy has no control to pass the focus to, and in rich text an "&"
            // can begin an entity instead of marking a key.
            if (l->buddy() && l->textFormat() != Qt::RichText)
                if (const QKeyCombination k = mnemonicKey(l->text()); k.toCombined() != 0)
                    out << Target{l, l->text(), k};
        } else if (auto* bar = qobject_cast<QToolBar*>(w)) {
            for (QAction* a : bar->actions()) {
                // An action the bar moved into its overflow menu still counts.
                if (!a->isVisible() || !a->isEnabled() || a->menu() || !bar->widgetForAction(a))
                    continue;
                if (const QKeyCombination k = mnemonicKey(a->text()); k.toCombined() != 0)
                    out << Target{a, a->text(), k};
            }
        }
    }
    return out;
}

bool MnemonicKeys::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::ShortcutOverride && type != QEvent::KeyPress)
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    // Alt must be the only modifier. The limit of 0xFF keeps out function and cursor keys, whose
    // codes are far larger, before the code is taken as a character.
    if (key->modifiers() != Qt::AltModifier || key->key() > 0xFF || !QChar(key->key()).isLetterOrNumber())
        return false;
    // The application filter sees events for all kinds of objects, so those that are not widgets
    // are passed on. An open popup, such as a menu, keeps its own keys.
    auto* w = qobject_cast<QWidget*>(watched);
    // The focused control receives the key; its window decides.
    if (!w || (QApplication::focusWidget() && w != QApplication::focusWidget()) || QApplication::activePopupWidget())
        return false;
    const QKeyCombination pressed(Qt::AltModifier, Qt::Key(QChar(key->key()).toUpper().unicode()));
    QList<QObject*> found;
    for (const Target& t : targets(w))
        if (t.key == pressed)
            found << t.object;
    if (found.isEmpty())
        return false;
    // Accepting the override tells Qt not to treat the key as a shortcut, so it comes back as a
    // KeyPress. Nothing is triggered yet, or the command would run twice.
    if (type == QEvent::ShortcutOverride) {
        event->accept();
        return true;
    }
    if (found.size() > 1) {
        // Several captions mark the key: the focus moves to the next of them.
        QList<QWidget*> widgets;
        // Tool-bar actions are not widgets and take no part in the turn. If only actions share the
        // key, it is used up and none of them runs.
        for (QObject* o : found)
            if (auto* fw = qobject_cast<QWidget*>(o))
                widgets << fw;
        if (!widgets.isEmpty()) {
            // When none of them has the focus, indexOf gives -1 and the turn starts at 0; with
            // three widgets, index 2 wraps round to 0.
            const qsizetype at = widgets.indexOf(QApplication::focusWidget());
            widgets.at((at + 1) % widgets.size())->setFocus(Qt::ShortcutFocusReason);
        }
        return true;
    }
    QObject* target = found.constFirst();
    if (auto* b = qobject_cast<QAbstractButton*>(target)) {
        if (b->focusPolicy() != Qt::NoFocus)
            b->setFocus(Qt::ShortcutFocusReason);
        b->click();
    } else if (auto* a = qobject_cast<QAction*>(target)) {
        a->trigger();
    } else if (auto* l = qobject_cast<QLabel*>(target)) {
        l->buddy()->setFocus(Qt::ShortcutFocusReason);
    }
    return true;
}

} // namespace lc
