/*
 * Translates key presses into command numbers and holds the rules for editing the key assignments.
 * One static key table drives the conversions between Qt keys and Windows virtual-key codes. At
 * run time a window loads its bindings with openHotKeys and passes each key combination to
 * findHotKeyCommand, which reduces it to a code and a modifier mask. HotKeyDefinitions edits all
 * the commands in one record set: open must load it first, selectRange filters it to a window,
 * change handlers keep the derived columns in step, and save writes only after the right check and
 * the conflict check have passed.
 */
#include "core/HotKeys.h"

#include "core/BillRegistry.h"
#include "core/Interaction.h"
#include "core/LoginState.h"
#include "core/Rights.h"
#include "core/db/Database.h"

#include <QHash>

#include <algorithm>

namespace lc {

namespace {


// One key the program maps: virtual-key code, name, Qt key, number pad.
struct KeyDef {
    int vk;
    const char* name;
    int qtKey;
    // Tells apart entries that share a Qt key: Qt::Key_5 is 0x35 when false and 0x65 when true.
    bool keypad;
};

const QList<KeyDef>& keyDefs()
{
    // Built once, on first use. The order matters: lookups take the first match, and
    // builtInKeyNames hands out the names in this order.
    static const QList<KeyDef> defs = [] {
        QList<KeyDef> d;
        // Function keys, letters and digits have consecutive codes in both systems, so one offset
        // serves both: i = 4 gives F5, 0x74 and Qt::Key_F5.
        for (int i = 0; i < 12; ++i) {
            static const char* const names[] = {"F1", "F2", "F3", "F4", "F5", "F6",
                                                "F7", "F8", "F9", "F10", "F11", "F12"};
            d.append({0x70 + i, names[i], Qt::Key_F1 + i, false});
        }
        static const char* const letters[] = {"A", "B", "C", "D", "E", "F", "G", "H", "I",
                                              "J", "K", "L", "M", "N", "O", "P", "Q", "R",
                                              "S", "T", "U", "V", "W", "X", "Y", "Z"};
        for (int i = 0; i < 26; ++i)
            d.append({0x41 + i, letters[i], Qt::Key_A + i, false});
        static const char* const digits[] = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"};
        for (int i = 0; i < 10; ++i)
            d.append({0x30 + i, digits[i], Qt::Key_0 + i, false});
        static const char* const pad[] = {"Num 0", "Num 1", "Num 2", "Num 3", "Num 4",
                                          "Num 5", "Num 6", "Num 7", "Num 8", "Num 9"};
        for (int i = 0; i < 10; ++i)
            d.append({0x60 + i, pad[i], Qt::Key_0 + i, true});
        d.append({0x6A, "Num *", Qt::Key_Asterisk, true});
        // Only the number pad has a catalogue entry for Qt::Key_Plus. Without the keypad modifier
        // the same Qt key is found in shiftedKeys and means the "=" key, 0xBB.
        d.append({0x6B, "Num +", Qt::Key_Plus, true});
        d.append({0x6D, "Num -", Qt::Key_Minus, true});
        d.append({0x6E, "Num .", Qt::Key_Period, true});
        d.append({0x6F, "Num /", Qt::Key_Slash, true});
        d.append({0x0D, "Enter", Qt::Key_Return, false});
        d.append({0x20, "Space", Qt::Key_Space, false});
        d.append({0x08, "Backspace", Qt::Key_Backspace, false});
        d.append({0x2D, "Insert", Qt::Key_Insert, false});
        d.append({0x2E, "Delete", Qt::Key_Delete, false});
        d.append({0x24, "Home", Qt::Key_Home, false});
        d.append({0x23, "End", Qt::Key_End, false});
        d.append({0x21, "PageUp", Qt::Key_PageUp, false});
        d.append({0x22, "PageDown", Qt::Key_PageDown, false});
        d.append({0x26, "Up", Qt::Key_Up, false});
        d.append({0x28, "Down", Qt::Key_Down, false});
        d.append({0x25, "Left", Qt::Key_Left, false});
        d.append({0x27, "Right", Qt::Key_Right, false});
        d.append({0xBA, ";", Qt::Key_Semicolon, false});
        d.append({0xBB, "=", Qt::Key_Equal, false});
        d.append({0xBC, ",", Qt::Key_Comma, false});
        d.append({0xBD, "-", Qt::Key_Minus, false});
        d.append({0xBE, ".", Qt::Key_Period, false});
        d.append({0xBF, "/", Qt::Key_Slash, false});
        d.append({0xC0, "`", Qt::Key_QuoteLeft, false});
        d.append({0xDB, "[", Qt::Key_BracketLeft, false});
        d.append({0xDC, "\\", Qt::Key_Backslash, false});
        d.append({0xDD, "]", Qt::Key_BracketRight, false});
        d.append({0xDE, "'", Qt::Key_Apostrophe, false});
        return d;
    }();
    return defs;
}

// Keys a Shift makes of the digit and punctuation keys (US layout), and a
// few keys Qt reports under a second name.
const QHash<int, int>& shiftedKeys()
{
    // Consulted only after the catalogue has given no match. Qt::Key_Enter, the number pad's
    // Enter, is listed here because the catalogue knows Enter only as Qt::Key_Return.
    static const QHash<int, int> map = {
        {Qt::Key_Exclam, 0x31},     {Qt::Key_At, 0x32},          {Qt::Key_NumberSign, 0x33},
        {Qt::Key_Dollar, 0x34},     {Qt::Key_Percent, 0x35},     {Qt::Key_AsciiCircum, 0x36},
        {Qt::Key_Ampersand, 0x37},  {Qt::Key_Asterisk, 0x38},    {Qt::Key_ParenLeft, 0x39},
        {Qt::Key_ParenRight, 0x30}, {Qt::Key_Colon, 0xBA},       {Qt::Key_Plus, 0xBB},
        {Qt::Key_Less, 0xBC},       {Qt::Key_Underscore, 0xBD},  {Qt::Key_Greater, 0xBE},
        {Qt::Key_Question, 0xBF},   {Qt::Key_AsciiTilde, 0xC0},  {Qt::Key_BraceLeft, 0xDB},
        {Qt::Key_Bar, 0xDC},        {Qt::Key_BraceRight, 0xDD},  {Qt::Key_QuoteDbl, 0xDE},
        {Qt::Key_Enter, 0x0D},      {Qt::Key_Backtab, 0x09},
    };
    return map;
}

// The caption of a window code outside the print formats: the bill kind's
// caption, or the name of a window with hot keys of its own.
QString rangeCaption(const QString& code)
{
    static const QHash<QString, QString> windows{
        {QStringLiteral("XSD_POS"), QStringLiteral("前台销售")},
        {QStringLiteral("XTD_POS"), QStringLiteral("前台退货")},
        {QStringLiteral("SPJQ"), QStringLiteral("商品价签打印")},
        {QStringLiteral("SPTM"), QStringLiteral("商品条码打印")},
        {QStringLiteral("JZPZ"), QStringLiteral("记账凭证")},
    };
    // The hash compares case exactly, so the code is raised to the upper case of its keys first.
    const QString upper = code.toUpper();
    if (windows.contains(upper))
        return windows.value(upper);
    for (const BillKind& k : BillRegistry::kinds()) {
        if (k.code().compare(upper, Qt::CaseInsensitive) == 0)
            return k.caption();
    }
    // An unknown code serves as its own caption, in the spelling it was passed in, so the result
    // is blank only for a blank code or caption.
    return code;
}

QString trimmedUpper(const QString& s)
{
    return s.trimmed().toUpper();
}

} // namespace

int hotKeyMask(Qt::KeyboardModifiers modifiers)
{
    // The keypad modifier has no bit in the mask; it takes effect in virtualKeyOfQtKey, where it
    // selects another key code.
    return hotKeyMask(modifiers.testFlag(Qt::ControlModifier), modifiers.testFlag(Qt::AltModifier),
                      modifiers.testFlag(Qt::ShiftModifier));
}

int hotKeyMask(bool ctrl, bool alt, bool shift)
{
    // The parameters run Ctrl, Alt, Shift, but the bits do not follow that order: Ctrl+Shift is 2
    // + 4 = 6 and Alt alone is 1.
    return (alt ? HotKeyAlt : 0) | (ctrl ? HotKeyCtrl : 0) | (shift ? HotKeyShift : 0);
}

int virtualKeyOfQtKey(int qtKey, Qt::KeyboardModifiers modifiers)
{
    const bool keypad = modifiers.testFlag(Qt::KeypadModifier);
    // Lower-case letters never come from key events, but a caller may pass one.
    if (qtKey >= 'a' && qtKey <= 'z')
        qtKey -= 'a' - 'A';
    // The keypad flag has to match as well, or the digit 5 of the main block and of the number pad
    // would give the same code.
    for (const KeyDef& d : keyDefs()) {
        if (d.qtKey == qtKey && d.keypad == keypad)
            return d.vk;
    }
    if (keypad) {
        // Number-pad keys outside the catalogue (Enter, navigation with Num
        // Lock off) are the keys of the same name.
        for (const KeyDef& d : keyDefs()) {
            if (d.qtKey == qtKey && !d.keypad)
                return d.vk;
        }
    }
    // Symbols typed with Shift end up here: Qt::Key_Exclam gives 0x31, the code of the "1" key.
    // The Shift itself is still counted in the mask. The default 0 is what findHotKeyCommand takes
    // as "no key".
    return shiftedKeys().value(qtKey, 0);
}

std::optional<QKeyCombination> qtKeyOfVirtualKey(int virtualKey)
{
    for (const KeyDef& d : keyDefs()) {
        // The result carries no Ctrl, Alt or Shift; a caller that wants the full combination adds
        // them from the mask. 0x65 gives Qt::Key_5 with the keypad modifier.
        if (d.vk == virtualKey)
            return QKeyCombination(d.keypad ? Qt::KeypadModifier : Qt::NoModifier, Qt::Key(d.qtKey));
    }
    return std::nullopt;
}

const QList<HotKeyName>& builtInKeyNames()
{
    static const QList<HotKeyName> names = [] {
        QList<HotKeyName> list;
        for (const KeyDef& d : keyDefs())
            list.append({d.vk, QString::fromUtf8(d.name)});
        return list;
    }();
    return names;
}

QString hotKeyText(bool ctrl, bool alt, bool shift, const QString& keyName)
{
    // Without a main key there is no hot key, so a dangling "Ctrl+" is never produced.
    if (keyName.isEmpty())
        return {};
    QString text;
    if (ctrl)
        text += QStringLiteral("Ctrl+");
    if (alt)
        text += QStringLiteral("Alt+");
    if (shift)
        text += QStringLiteral("Shift+");
    return text + keyName;
}

bool rangeHolds(const QString& rangeList, const QString& range)
{
    const QString wanted = trimmedUpper(range);
    // A list such as "XSD,XTD," splits into "XSD", "XTD" and an empty item. Without this test a
    // blank range would match that last item.
    if (wanted.isEmpty())
        return false;
    const QStringList items = rangeList.split(QLatin1Char(','));
    return std::any_of(items.begin(), items.end(),
                       [&](const QString& item) { return trimmedUpper(item) == wanted; });
}

QList<HotKeyBinding> openHotKeys(db::Database& db, const QString& range)
{
    // The window codes are matched exactly in the program rather than with
    // like '%code,%': a pattern would let "SD" match "XSD," and treats the
    // "_" of XSD_POS as a wildcard.
    QList<HotKeyBinding> keys;
    // Rows with the same mask and key are ordered by XH, and findHotKeyCommand takes the first
    // match, so the lowest command number wins a duplicate.
    db::Query q = db.query(QStringLiteral("select XH,MOD_VALUE,KEY_VALUE,RANGE from GG_KEY_HOT "
                                          "where KEY_VALUE is not null order by MOD_VALUE,KEY_VALUE,XH"));
    while (q.next()) {
        if (!rangeHolds(q.text(QStringLiteral("RANGE")), range))
            continue;
        keys.append({int(q.integer(QStringLiteral("XH"))), int(q.integer(QStringLiteral("MOD_VALUE"))),
                     int(q.integer(QStringLiteral("KEY_VALUE")))});
    }
    return keys;
}

int findHotKeyCommand(const QList<HotKeyBinding>& keys, int virtualKey, int mask)
{
    // 0 is the result for keys that cannot be mapped. Without this test, a row stored with
    // KEY_VALUE 0 would answer to every such key.
    if (virtualKey == 0)
        return 0;
    for (const HotKeyBinding& k : keys) {
        if (k.virtualKey == virtualKey && k.mask == mask)
            return k.command;
    }
    return 0;
}

int findHotKeyCommand(const QList<HotKeyBinding>& keys, QKeyCombination key)
{
    // Splits the combination in two: Ctrl+F2 becomes key 0x71 with mask 2, and Ctrl with Num 5
    // becomes key 0x65 with mask 2.
    return findHotKeyCommand(keys, virtualKeyOfQtKey(key.key(), key.keyboardModifiers()),
                             hotKeyMask(key.keyboardModifiers()));
}

// --- HotKeyDefinitions --------------------------------------------------------------------

HotKeyDefinitions::HotKeyDefinitions(db::Database& db, const LoginState& state, Interaction& ui)
    : m_db(db), m_state(state), m_ui(ui), m_commands(std::make_unique<RecordSet>(&ui))
{
    RecordSet& rs = *m_commands;
    auto def = [&](const QString& name, FieldType type, const QString& label, bool readOnly, int width) {
        RecordField f;
        f.name = name;
        f.type = type;
        f.label = label;
        f.readOnly = readOnly;
        f.displayWidth = width;
        rs.defineField(f);
    };
    def(QStringLiteral("XH"), FieldType::Integer, QStringLiteral("序号"), true, 6);
    def(QStringLiteral("ITEM"), FieldType::Text, QStringLiteral("命令"), true, 30);
    def(QStringLiteral("CTRL"), FieldType::Flag, QStringLiteral("Ctrl"), false, 5);
    def(QStringLiteral("ALT"), FieldType::Flag, QStringLiteral("Alt"), false, 5);
    def(QStringLiteral("SHIFT"), FieldType::Flag, QStringLiteral("Shift"), false, 5);
    def(QStringLiteral("KEY_VALUE"), FieldType::Integer, QStringLiteral("键值"), false, 6);
    // This column and KEY_LIST are marked read-only because they are derived: recompute writes
    // them from the three flags and KEY_VALUE.
    def(QStringLiteral("MOD_VALUE"), FieldType::Integer, QStringLiteral("组合值"), true, 6);
    def(QStringLiteral("KEY_LIST"), FieldType::Text, QStringLiteral("热键"), true, 20);
    def(QStringLiteral("RANGE"), FieldType::Text, QStringLiteral("适用范围"), true, 30);
    // The three hidden columns are still needed: KEY_VALUE and MOD_VALUE are what conflicts
    // compares, and RANGE feeds the filter.
    rs.setVisible(QStringLiteral("KEY_VALUE"), false);
    rs.setVisible(QStringLiteral("MOD_VALUE"), false);
    rs.setVisible(QStringLiteral("RANGE"), false);
    rs.createRuntimeField(QStringLiteral("KEY_NAME"), QStringLiteral("其它"), true, 12, 20, 1);
    rs.setUpdateTable(QStringLiteral("GG_KEY_HOT"), {QStringLiteral("XH")});

    // Rows come with the account set: inserting and deleting are refused silently.
    rs.beforeInsert([](RecordSet&, int) { return Verdict::refuse(); });
    rs.beforeDelete([](RecordSet&, int) { return Verdict::refuse(); });
    // Turns a key name into its code. Setting KEY_VALUE leads through the afterChange handler to
    // recompute, which then writes KEY_NAME in the catalogue's spelling, so "f5" is shown as "F5"
    // if that is how the catalogue has it.
    rs.onSetText({QStringLiteral("KEY_NAME")}, [this](RecordSet& set, const FieldChange& c) {
        const QString text = c.newValue.toString().trimmed();
        // Clearing the name sets KEY_VALUE to NULL, which means the command has no hot key.
        if (text.isEmpty()) {
            set.setValue(c.row, QStringLiteral("KEY_VALUE"), QVariant());
            return Verdict::accept();
        }
        const std::optional<int> key = keyOfName(text);
        // Returning before the setValue leaves the previous key in place when the name is unknown.
        if (!key)
            return Verdict::refuse(QStringLiteral("[%1]不是可选的按键！").arg(text));
        set.setValue(c.row, QStringLiteral("KEY_VALUE"), qint64(*key));
        return Verdict::accept();
    });
    // Only the inputs of the combination are listed. MOD_VALUE, KEY_LIST and KEY_NAME are written
    // by recompute itself and must stay out, or it could set itself off again.
    rs.afterChange({QStringLiteral("CTRL"), QStringLiteral("ALT"), QStringLiteral("SHIFT"),
                    QStringLiteral("KEY_VALUE")},
                   [this](RecordSet&, const FieldChange& c) { recompute(c.row); });
}

HotKeyDefinitions::~HotKeyDefinitions() = default;

void HotKeyDefinitions::open()
{
    // The catalogue is loaded before the commands because the loop over the rows further down
    // looks up key names in it. Clearing the lists lets open be called again.
    m_keys.clear();
    db::Query keys = m_db.query(QStringLiteral("select XH,KEY_VALUE,KEY_NAME from GG_KEY_LIST "
                                               "where KEY_VALUE is not null order by XH"));
    while (keys.next())
        m_keys.append({int(keys.integer(QStringLiteral("KEY_VALUE"))), keys.text(QStringLiteral("KEY_NAME"))});

    m_ranges.clear();
    m_ranges.append({0, QStringLiteral("%"), QStringLiteral("全部")});
    m_ranges.append({2, QStringLiteral("QCKCD"), QStringLiteral("期初库存单")});
    m_ranges.append({3, QStringLiteral("QCWLD"), QStringLiteral("期初往来单")});
    m_ranges.append({4, QStringLiteral("QCKMD"), QStringLiteral("期初科目单")});
    db::Query pz = m_db.query(QStringLiteral("select ID,ShortName,FullName,Attribute from GG_PZ "
                                             "where ID<80 order by ID"));
    while (pz.next()) {
        const QString code = pz.text(QStringLiteral("ShortName")).trimmed();
        // A blank code must not enter the list, since selectRange takes a blank as "%".
        if (code.isEmpty())
            continue;
        m_ranges.append({int(pz.integer(QStringLiteral("ID"))), code,
                         pz.text(QStringLiteral("FullName")) + pz.text(QStringLiteral("Attribute"))});
    }
    // Merges the fixed entries with the print formats by ID. The sort is stable, so a print format
    // with ID 2 comes after QCKCD, which was added first. It also puts the highest ID last, where
    // the numbering below starts from.
    std::stable_sort(m_ranges.begin(), m_ranges.end(),
                     [](const HotKeyRange& a, const HotKeyRange& b) { return a.id < b.id; });

    // Windows whose commands are there but whose code no print format
    // names (the front desk, the labels, or an account set without print
    // formats yet) follow, so every command can be reached by its window.
    db::Query used = m_db.query(QStringLiteral("select RANGE from GG_KEY_HOT order by XH"));
    // Added windows continue after the highest ID: if that is 40, they get 41, 42 and so on.
    int nextId = m_ranges.isEmpty() ? 0 : m_ranges.last().id;
    while (used.next()) {
        for (const QString& item : used.text(QStringLiteral("RANGE")).split(QLatin1Char(','))) {
            const QString code = item.trimmed();
            // The empty item after a closing comma is dropped here. The search also covers entries
            // appended by this same loop, so a window named by many commands is listed once.
            if (code.isEmpty() || std::any_of(m_ranges.begin(), m_ranges.end(), [&](const HotKeyRange& r) {
                    return r.code.compare(code, Qt::CaseInsensitive) == 0;
                }))
                continue;
            m_ranges.append({++nextId, code, rangeCaption(code)});
        }
    }

    RecordSet& rs = *m_commands;
    rs.open(m_db, QStringLiteral("select XH,ITEM,CTRL,ALT,SHIFT,KEY_VALUE,MOD_VALUE,KEY_LIST,RANGE "
                                 "from GG_KEY_HOT order by XH"));
    // The key names are shown without making the rows pending (runtime field).
    for (int row = 0; row < rs.rowCount(); ++row) {
        const RecordRow r = rs.row(row);
        if (!r.isNull(QStringLiteral("KEY_VALUE")))
            rs.setValue(row, QStringLiteral("KEY_NAME"), keyName(int(r.integer(QStringLiteral("KEY_VALUE")))));
    }
    // Has to follow rs.open, because selectRange sets the filter only on an open set. Passing
    // m_range keeps the chosen window when the data is read again.
    selectRange(m_range);
}

QString HotKeyDefinitions::keyName(int virtualKey) const
{
    for (const HotKeyName& k : m_keys) {
        if (k.virtualKey == virtualKey)
            return k.name;
    }
    return {};
}

std::optional<int> HotKeyDefinitions::keyOfName(const QString& name) const
{
    // With duplicate names the first in XH order wins. The nullopt for an unknown name lets the
    // caller refuse the entry instead of storing a code.
    for (const HotKeyName& k : m_keys) {
        if (k.name.compare(name, Qt::CaseInsensitive) == 0)
            return k.virtualKey;
    }
    return std::nullopt;
}

int HotKeyDefinitions::selectRange(const QString& code)
{
    // A blank code selects all windows, the same as "%".
    const QString wanted = code.trimmed().isEmpty() ? QStringLiteral("%") : code.trimmed();
    int index = -1;
    for (int i = 0; i < m_ranges.size(); ++i) {
        if (m_ranges[i].code.compare(wanted, Qt::CaseInsensitive) == 0) {
            index = i;
            break;
        }
    }
    // This also happens when a range is chosen before open: the list is still empty, so the entry
    // gets ID 0 and index 0. open then rebuilds the list and selects the remembered code again,
    // possibly at another index.
    if (index < 0) {
        // A window whose code is not among the print formats (the label
        // windows, the front desk) still edits its own commands.
        m_ranges.append({m_ranges.isEmpty() ? 0 : m_ranges.last().id + 1, wanted, rangeCaption(wanted)});
        index = int(m_ranges.size()) - 1;
    }
    // Keeps the list's spelling of the code, which may differ in case from the caller's.
    m_range = m_ranges[index].code;
    if (m_commands->isOpen()) {
        // "%" needs its own branch: rangeHolds compares literally and would look for an item named
        // "%".
        if (m_range == QLatin1String("%")) {
            m_commands->setFilter({});
        } else {
            // The filter outlives this call, so it captures a copy of the code and not the member,
            // which changes with the next selection.
            const QString range = m_range;
            m_commands->setFilter([range](const RecordRow& r) {
                return rangeHolds(r.text(QStringLiteral("RANGE")), range);
            });
        }
        m_commands->first();
    }
    return index;
}

void HotKeyDefinitions::recompute(int row)
{
    RecordSet& rs = *m_commands;
    const RecordRow r = rs.row(row);
    const bool ctrl = r.flag(QStringLiteral("CTRL"));
    const bool alt = r.flag(QStringLiteral("ALT"));
    const bool shift = r.flag(QStringLiteral("SHIFT"));
    // Written before the test for a key, so the mask follows the flags even when no key is chosen.
    rs.setValue(row, QStringLiteral("MOD_VALUE"), qint64(hotKeyMask(ctrl, alt, shift)));
    if (r.isNull(QStringLiteral("KEY_VALUE"))) {
        rs.setValue(row, QStringLiteral("KEY_LIST"), QVariant());
        rs.setValue(row, QStringLiteral("KEY_NAME"), QVariant());
        return;
    }
    const QString name = keyName(int(r.integer(QStringLiteral("KEY_VALUE"))));
    rs.setValue(row, QStringLiteral("KEY_NAME"), name);
    // A code the catalogue does not list keeps its KEY_VALUE, but both the name and the
    // combination text stay empty.
    rs.setValue(row, QStringLiteral("KEY_LIST"), name.isEmpty() ? QVariant() : QVariant(hotKeyText(ctrl, alt, shift, name)));
}

void HotKeyDefinitions::forAllRows(const std::function<void(const RecordRow&)>& visit)
{
    RecordSet& rs = *m_commands;
    if (!rs.isOpen())
        return;
    const bool filtered = rs.isFiltered();
    const RecordRow current = rs.current();
    // The current row is remembered by command number because its position changes when the filter
    // is lifted. -1 stands for no current row.
    const qint64 currentCommand = current.isValid() ? current.integer(QStringLiteral("XH")) : -1;
    // Row counts and indexes follow the filter, so it has to be off for the loop to reach the
    // commands of other windows.
    if (filtered)
        rs.setFilter({});
    for (int row = 0; row < rs.rowCount(); ++row)
        visit(rs.row(row));
    // Rebuilds the filter from m_range, so it restores what selectRange set; a different filter
    // placed on the set through commands() would be replaced. An unfiltered set needs no
    // restoring, as the loop does not move the current row.
    if (filtered) {
        const QString range = m_range;
        rs.setFilter([range](const RecordRow& r) { return rangeHolds(r.text(QStringLiteral("RANGE")), range); });
        if (currentCommand >= 0)
            rs.locate({QStringLiteral("XH")}, {currentCommand});
    }
}

QList<HotKeyConflict> HotKeyDefinitions::conflicts()
{
    struct Item {
        int command;
        int mask;
        int key;
        QStringList ranges;
        QString text;
        QString caption;
    };
    QList<Item> items;
    forAllRows([&](const RecordRow& r) {
        // Commands without a key cannot collide; kept in the list, they would all look like key 0.
        if (r.isNull(QStringLiteral("KEY_VALUE")))
            return;
        QStringList ranges;
        for (const QString& item : r.text(QStringLiteral("RANGE")).split(QLatin1Char(','))) {
            // Trimmed and upper-cased so that the exact contains tests below agree with
            // rangeHolds.
            if (!item.trimmed().isEmpty())
                ranges.append(item.trimmed().toUpper());
        }
        items.append({int(r.integer(QStringLiteral("XH"))), int(r.integer(QStringLiteral("MOD_VALUE"))),
                      int(r.integer(QStringLiteral("KEY_VALUE"))), ranges, r.text(QStringLiteral("KEY_LIST")),
                      r.text(QStringLiteral("ITEM"))});
    });
    // A pair that shares the window being edited is named by it and comes
    // first; another pair by the first window the two share.
    const QString edited = m_range.trimmed().toUpper();
    QList<HotKeyConflict> result;
    qsizetype inEdited = 0;
    // Starting j after i visits each pair once and never pairs a command with itself. The first
    // command of a conflict is the one that comes earlier in the set.
    for (int i = 0; i < items.size(); ++i) {
        for (int j = i + 1; j < items.size(); ++j) {
            if (items[i].mask != items[j].mask || items[i].key != items[j].key)
                continue;
            QString shared;
            // For commands in "XSD,XTD," and "XTD,XSD," the pair is named XTD while XTD is being
            // edited; otherwise it is named XSD, the first shared code in the order of the first
            // command.
            if (items[i].ranges.contains(edited) && items[j].ranges.contains(edited))
                shared = edited;
            for (qsizetype k = 0; shared.isEmpty() && k < items[i].ranges.size(); ++k)
                if (items[j].ranges.contains(items[i].ranges[k]))
                    shared = items[i].ranges[k];
            // The same combination in windows that have nothing in common is allowed.
            if (shared.isEmpty())
                continue;
            const HotKeyConflict c{items[i].command, items[j].command, shared, items[i].text, items[i].caption,
                                   items[j].caption};
            // inEdited counts the pairs already placed at the front. The second such pair goes to
            // index 1, ahead of the others, so both groups keep the order in which they were
            // found.
            if (shared == edited)
                result.insert(inEdited++, c);
            else
                result.append(c);
        }
    }
    return result;
}

bool HotKeyDefinitions::save()
{
    if (!m_rightGranted) {
        // A true result means the right was refused, which ends the save. The flag is set only
        // after a pass, so a refused user is checked again at the next attempt.
        if (checkOtherRight(m_state, m_db, QStringLiteral("SetupHotKey"), &m_ui))
            return false;
        m_rightGranted = true;
    }
    // Looks at all commands, not only the ones shown, so a clash in another window blocks the save
    // too. Only the first is reported; the user meets the next one on saving again.
    const QList<HotKeyConflict> found = conflicts();
    if (!found.isEmpty()) {
        const HotKeyConflict& c = found.first();
        // The bare code stands in when the list has no caption for the window.
        QString window = c.range;
        for (const HotKeyRange& r : m_ranges)
            if (r.code.compare(c.range, Qt::CaseInsensitive) == 0 && !r.caption.isEmpty())
                window = r.caption;
        // The four texts go into one arg call, which fills the places in a single pass; with
        // chained calls, a "%2" inside an item's caption would be taken for a place marker.
        m_ui.message(kPromptCaption,
                     QStringLiteral("热键冲突：[%1]与[%2]在[%3]中使用了同一热键[%4]，请修改后再保存！")
                         .arg(c.firstItem, c.secondItem, window, c.keyText),
                     MsgIcon::Warning);
        return false;
    }
    return m_commands->save();
}

} // namespace lc
