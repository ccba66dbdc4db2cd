#pragma once

#include "core/RecordSet.h"

#include <QKeyCombination>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace lc {

class Interaction;
struct LoginState;

namespace db {
class Database;
}

// Hot keys: the commands a window runs by a configurable key combination.
// GG_KEY_HOT holds one row per command: its fixed number XH (the windows know
// it), the caption ITEM, the windows it applies to (RANGE: window codes, each
// followed by a comma) and the chosen combination, stored as Windows keeps
// it: KEY_VALUE the virtual-key code of the main key (NULL = no hot key) and
// MOD_VALUE the modifier mask (Alt 1 + Ctrl 2 + Shift 4), with the flags
// CTRL/ALT/SHIFT and the text KEY_LIST ("Ctrl+Shift+F5") beside them.
// GG_KEY_LIST is the catalogue of the keys that may be chosen.

// --- modifiers and keys ---------------------------------------------------------------

enum HotKeyModifier { HotKeyAlt = 1, HotKeyCtrl = 2, HotKeyShift = 4 };

// The mask of Qt's modifiers (Alt 1, Ctrl 2, Shift 4; others ignored).
int hotKeyMask(Qt::KeyboardModifiers modifiers);
int hotKeyMask(bool ctrl, bool alt, bool shift);

// The Windows virtual-key code of a Qt key as a key event reports it; the
// keypad modifier tells the number-pad keys from the others, and the
// symbols a Shift makes of the digit and punctuation keys (on the US
// layout: "!" is Shift+1) give the code of their key. 0 for keys without a
// code (modifier keys alone, keys outside the catalogue).
int virtualKeyOfQtKey(int qtKey, Qt::KeyboardModifiers modifiers = {});
// The Qt key of a virtual-key code (with Qt::KeypadModifier for the number
// pad); nullopt for a code outside the catalogue.
std::optional<QKeyCombination> qtKeyOfVirtualKey(int virtualKey);

// One key of the catalogue: its virtual-key code and the name shown.
struct HotKeyName {
    int virtualKey = 0;
    QString name;
};
// The keys the program can map (function keys, letters, digits, the number
// pad, the navigation and editing keys, punctuation), in catalogue order;
// the shipped GG_KEY_LIST holds the same keys.
const QList<HotKeyName>& builtInKeyNames();

// KEY_LIST of a combination: "Ctrl+" "Alt+" "Shift+" (those set, in this
// order) + the key's name; empty without a key name.
QString hotKeyText(bool ctrl, bool alt, bool shift, const QString& keyName);

// Whether a RANGE list ("XSD,XTD,") holds the window code exactly (case
// ignored; blanks around the items ignored).
bool rangeHolds(const QString& rangeList, const QString& range);

// --- the hot keys of a window (OpenHotKeys, FindHotKeyCommand) -------------------------

struct HotKeyBinding {
    int command = 0;    // XH
    int mask = 0;       // MOD_VALUE
    int virtualKey = 0; // KEY_VALUE
};

// The commands of `range` that have a key, ordered by mask, key and
// command number. Throws db::DbError.
QList<HotKeyBinding> openHotKeys(db::Database& db, const QString& range);

// The command of the combination; 0 when none. Of two commands with the same
// combination the first in the list's order wins.
int findHotKeyCommand(const QList<HotKeyBinding>& keys, int virtualKey, int mask);
// The same for a Qt key event's key and modifiers (Qt::CTRL | Qt::Key_F2).
int findHotKeyCommand(const QList<HotKeyBinding>& keys, QKeyCombination key);

// --- the definition dialog's rules ("热键(快捷键)定义") ------------------------------------

// One entry of the range list of the dialog.
struct HotKeyRange {
    int id = 0;
    QString code;    // "%" for all windows
    QString caption;
};

// Two commands that share a window and a combination.
struct HotKeyConflict {
    int first = 0;  // XH
    int second = 0; // XH
    QString range;  // a window code both apply to
    QString keyText;
    QString firstItem;  // ITEM of first
    QString secondItem; // ITEM of second
};

// What the dialog edits: every row of GG_KEY_HOT in one record set (the
// chosen range is a filter over it), the key catalogue and the range list.
// A change of CTRL, ALT, SHIFT or KEY_VALUE recomputes MOD_VALUE and
// KEY_LIST; choosing a key by name (the runtime field KEY_NAME, "其它")
// sets KEY_VALUE. Rows are neither inserted nor deleted.
class HotKeyDefinitions {
public:
    HotKeyDefinitions(db::Database& db, const LoginState& state, Interaction& ui);
    ~HotKeyDefinitions();

    // Reads GG_KEY_LIST, the range list and GG_KEY_HOT. Throws db::DbError.
    void open();

    // The rows of GG_PZ with ID below 80 (FullName + Attribute, by ShortName)
    // and the rows "%" 全部, QCKCD 期初库存单, QCWLD 期初往来单, QCKMD 期初科目单,
    // by ID; then the other window codes of GG_KEY_HOT's ranges (captions
    // from the bill registry). A range missing from all is added by selectRange.
    const QList<HotKeyRange>& ranges() const { return m_ranges; }
    const QList<HotKeyName>& keys() const { return m_keys; }
    QString keyName(int virtualKey) const;       // empty when not in the catalogue
    std::optional<int> keyOfName(const QString& name) const;

    // Shows the commands of the range ("%": all). Returns the index of the
    // range in ranges().
    int selectRange(const QString& code);
    QString range() const { return m_range; }

    RecordSet& commands() { return *m_commands; }

    // Commands that share a window and a combination, among all rows
    // (whatever range is shown; the shown rows and the current one stay).
    // Pairs that share the shown range come first, named by it.
    QList<HotKeyConflict> conflicts();

    // Saves the changed rows in one transaction: needs the other right
    // SetupHotKey (checked once per editor; a refusal shows the right
    // check's message); a combination used twice in one window is refused
    // with "热键冲突：..." naming the window by its caption; then "保存成功！" (caption "提示："), or a
    // rollback and "保存失败！原因：" + the error. False when nothing was saved.
    bool save();

private:
    void recompute(int row);
    void forAllRows(const std::function<void(const RecordRow&)>& visit);

    db::Database& m_db;
    const LoginState& m_state;
    Interaction& m_ui;
    std::unique_ptr<RecordSet> m_commands;
    QList<HotKeyName> m_keys;
    QList<HotKeyRange> m_ranges;
    QString m_range = QStringLiteral("%");
    bool m_rightGranted = false;
};

} // namespace lc
