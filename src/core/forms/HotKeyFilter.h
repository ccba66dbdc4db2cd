#pragma once

#include "core/HotKeys.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>

namespace lc {

namespace db {
class Database;
}

// The hot keys of one window (OpenHotKeys + FindHotKeyCommand): every key
// pressed inside the window is looked up among the commands of its range
// before the focused control sees it; a key that names a command is taken
// from the control (and from shortcuts) and the window's handler runs the
// command. The handler decides whether the command applies in the
// window's state; the key is consumed either way, as the windows expect.
class HotKeyFilter : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<void(int command)>;

    // Reads the window's hot keys and starts filtering (an event filter of
    // the application, removed with the window). Throws db::DbError.
    static HotKeyFilter* install(QWidget* window, db::Database& db, const QString& range, Handler handler);

    // Reads the hot keys again (after the definition dialog). Throws db::DbError.
    void reload();

    const QString& range() const { return m_range; }
    const QList<HotKeyBinding>& keys() const { return m_keys; }
    // The command of the last key pressed in the window, 0 when it was none
    // (LastHotKeyCommand).
    int lastCommand() const { return m_last; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    HotKeyFilter(QWidget* window, db::Database& db, const QString& range, Handler handler);

    QPointer<QWidget> m_window;
    db::Database& m_db;
    QString m_range;
    Handler m_handler;
    QList<HotKeyBinding> m_keys;
    int m_last = 0;
};

// A picker (a modal dialog opened from a window with hot keys) lets that
// window's hot keys through. A key pressed in the picker that none of its
// controls uses and that is a command of the nearest window at or above the
// picker's owner with a HotKeyFilter makes the picker `take` its highlighted
// row as Enter does; when `take` returns true (a row taken, the picker
// closing), the key is posted to that window, which runs the command once
// the picker has closed: F12 in a till's goods picker takes the goods and
// settles the bill. A key that is no such command goes on as before.
void passOwnerHotKeys(QWidget* picker, std::function<bool()> take);

// SendKeyChord: presses every non-zero virtual key in the order given, then
// releases them in the same order, as key events to the focused control of
// the application (or to `target` when there is none). Shift (0x10), Ctrl
// (0x11) and Alt (0x12) hold their modifier for the keys after them, so
// (0x10, 0x09) is Shift+Tab; only the low 16 bits of the fourth key count.
void sendKeyChord(int key1, int key2 = 0, int key3 = 0, int key4 = 0, QWidget* target = nullptr);

} // namespace lc
