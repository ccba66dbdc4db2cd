/*
 * Turns key presses inside a window into command numbers and hands them to that window's handler,
 * lets pickers pass such keys to their owner, and can send made-up key sequences. Each filter is a
 * child of its window but is installed on the application, so it sees a key before the focused
 * control does. The picker helper finds a filter through that parent link and posts the key to the
 * window, where the filter handles it like a typed one.
 */
#include "core/forms/HotKeyFilter.h"

#include <QApplication>
#include <QKeyEvent>

namespace lc {

// Making the window the parent ties the filter's life to it and lets hotKeyWindow find the filter
// among the window's direct children.
HotKeyFilter::HotKeyFilter(QWidget* window, db::Database& db, const QString& range, Handler handler)
    : QObject(window), m_window(window), m_db(db), m_range(range), m_handler(std::move(handler))
{
}

HotKeyFilter* HotKeyFilter::install(QWidget* window, db::Database& db, const QString& range, Handler handler)
{
    auto* filter = new HotKeyFilter(window, db, range, std::move(handler));
    // Keys are read before the filter is installed. If that throws, the filter is deleted here, or
    // it would stay behind as a child that hotKeyWindow could find.
    try {
        filter->reload();
    } catch (...) {
        delete filter;
        throw;
    }
    qApp->installEventFilter(filter);
    return filter;
}

void HotKeyFilter::reload()
{
    // If reading throws, the assignment does not happen and the previous keys stay in force.
    m_keys = openHotKeys(m_db, m_range);
}

bool HotKeyFilter::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::ShortcutOverride)
        return false;
    auto* w = qobject_cast<QWidget*>(watched);
    // The application filter sees events for all widgets, so those outside the window are let
    // through. isAncestorOf stops at window borders: a dialog opened from this window does not
    // count as inside it, which is why passOwnerHotKeys exists.
    if (!w || !m_window || (w != m_window && !m_window->isAncestorOf(w)))
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    const int command = findHotKeyCommand(m_keys, key->keyCombination());
    if (type == QEvent::ShortcutOverride) {
        // A hot key is the window's, not a shortcut's: let it arrive as a key press.
        if (command == 0)
            return false;
        event->accept();
        return true;
    }
    // Set before the handler runs, so the handler can already read it through lastCommand(). A key
    // without a command resets it to 0.
    m_last = command;
    if (command == 0)
        return false;
    if (m_handler)
        m_handler(command);
    return true;
}

namespace {

// The window whose hot keys hold this key: the nearest window at or above
// `owner` with hot keys, when the key is one of them.
QWidget* hotKeyWindow(QWidget* owner, QKeyCombination key)
{
    for (QWidget* w = owner; w; w = w->parentWidget()) {
        const auto* keys = w->findChild<HotKeyFilter*>(QString(), Qt::FindDirectChildrenOnly);
        if (!keys)
            continue;
        // The nearest window with a filter decides alone. If the key is not one of its commands
        // the search ends, and windows further up are not asked.
        return findHotKeyCommand(keys->keys(), key) != 0 ? w : nullptr;
    }
    return nullptr;
}

// Watches the picker itself: a key reaches it only when the focused control
// left it unused.
class OwnerHotKeys : public QObject {
public:
    OwnerHotKeys(QWidget* picker, std::function<bool()> take) : QObject(picker), m_picker(picker), m_take(std::move(take))
    {
        picker->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != m_picker || event->type() != QEvent::KeyPress)
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        QWidget* window = hotKeyWindow(m_picker->parentWidget(), key->keyCombination());
        // The order matters: m_take() acts on the picker's row, so it is called after the key has
        // proved to be a command of the owner.
        if (!window || !m_take())
            return false;
        // Posted rather than sent, so the command does not run inside this handler while the
        // picker is still open. Qt's event queue takes ownership of the new event.
        QCoreApplication::postEvent(window, new QKeyEvent(QEvent::KeyPress, key->key(), key->modifiers(), key->text()));
        return true;
    }

private:
    QWidget* m_picker;
    std::function<bool()> m_take;
};

} // namespace

void passOwnerHotKeys(QWidget* picker, std::function<bool()> take)
{
    // Not leaked: the picker is the parent and deletes it.
    new OwnerHotKeys(picker, std::move(take));
}

void sendKeyChord(int key1, int key2, int key3, int key4, QWidget* target)
{
    QList<int> keys;
    for (int k : {key1, key2, key3, key4 & 0xFFFF}) {
        if (k != 0)
            keys << k;
    }
    auto modifierOf = [](int vk) -> Qt::KeyboardModifier {
        switch (vk) {
        case 0x10: return Qt::ShiftModifier;
        case 0x11: return Qt::ControlModifier;
        case 0x12: return Qt::AltModifier;
        default: return Qt::NoModifier;
        }
    };
    auto qtKeyOf = [](int vk, Qt::KeyboardModifiers held) -> int {
        switch (vk) {
        case 0x10: return Qt::Key_Shift;
        case 0x11: return Qt::Key_Control;
        case 0x12: return Qt::Key_Alt;
        // Qt has a separate key code for Tab with Shift. For (0x10, 0x09) the first press sets
        // held to Shift, so the second goes out as Key_Backtab.
        case 0x09: return held.testFlag(Qt::ShiftModifier) ? Qt::Key_Backtab : Qt::Key_Tab;
        case 0x1B: return Qt::Key_Escape;
        default: {
            const std::optional<QKeyCombination> k = qtKeyOfVirtualKey(vk);
            return k ? int(k->key()) : 0;
        }
        }
    };
    auto send = [&](QEvent::Type type, int vk, Qt::KeyboardModifiers held) {
        // The focus is looked up for each event, because an earlier key, such as Tab, may have
        // moved it.
        QWidget* receiver = QApplication::focusWidget() ? QApplication::focusWidget() : target;
        const int key = qtKeyOf(vk, held);
        // Keys without a Qt equivalent are dropped, and so is everything when there is neither a
        // focused control nor a target.
        if (receiver == nullptr || key == 0)
            return;
        Qt::KeyboardModifiers modifiers = held;
        if (const std::optional<QKeyCombination> k = qtKeyOfVirtualKey(vk))
            modifiers |= k->keyboardModifiers();
        QString text;
        // Text controls insert the event's text, not its key code. Key_A (0x41) gives "a", or "A"
        // with Shift; with Ctrl or Alt held the text stays empty, so nothing is typed.
        if (key >= Qt::Key_Space && key <= Qt::Key_AsciiTilde &&
            !(modifiers & (Qt::ControlModifier | Qt::AltModifier))) {
            text = QString(QChar(key));
            if (!modifiers.testFlag(Qt::ShiftModifier))
                text = text.toLower();
        }
        QKeyEvent event(type, key, modifiers, text);
        QApplication::sendEvent(receiver, &event);
    };
    Qt::KeyboardModifiers held;
    for (int vk : keys) {
        held |= modifierOf(vk);
        send(QEvent::KeyPress, vk, held);
    }
    // Each modifier is taken out of held before its own release is sent, so that release no longer
    // carries it.
    for (int vk : keys) {
        held &= ~Qt::KeyboardModifiers(modifierOf(vk));
        send(QEvent::KeyRelease, vk, held);
    }
}

} // namespace lc
