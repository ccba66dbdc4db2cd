// Hot keys: the table between Windows virtual-key codes and Qt keys, the
// modifier mask, the look-up of a window's commands and the rules of the
// definition dialog, on both database kinds; and the shipped commands.
#include "core/BillRegistry.h"
#include "core/HotKeys.h"
#include "core/LoginState.h"
#include "core/Rights.h"
#include "core/db/Database.h"
#include "support/ScriptedInteraction.h"
#include "support/TestDatabase.h"
#include "support/TestHelpers.h"

using namespace lc;
using lc::test::ScriptedInteraction;

// Walks the whole catalogue in both directions, so a key added to it without a mapping fails here
// under its own name.
TEST(HotKeyTable, EveryCatalogueKeyMapsToQtAndBack)
{
    QSet<int> codes;
    for (const HotKeyName& k : builtInKeyNames()) {
        SCOPED_TRACE(k.name.toStdString());
        // Two entries with the same code could not both be found again from a key press.
        EXPECT_FALSE(codes.contains(k.virtualKey));
        codes.insert(k.virtualKey);
        const std::optional<QKeyCombination> qt = qtKeyOfVirtualKey(k.virtualKey);
        // An ASSERT, because the next line reads the optional.
        ASSERT_TRUE(qt.has_value());
        // The modifiers go back in too, since Qt uses one key value for a main key and its keypad
        // twin and tells them apart by KeypadModifier alone.
        EXPECT_EQ(virtualKeyOfQtKey(qt->key(), qt->keyboardModifiers()), k.virtualKey);
    }
    // A code without a Qt key gives an empty optional, so callers have to test the result before
    // using it.
    EXPECT_FALSE(qtKeyOfVirtualKey(0x07).has_value());
    EXPECT_FALSE(qtKeyOfVirtualKey(0).has_value());
}

TEST(HotKeyTable, KeyEventsGiveTheCodeOfTheirKey)
{
    struct Case {
        int key;
        Qt::KeyboardModifiers modifiers;
        // 0 is the answer for a key that has no code of its own to offer.
        int vk;
    };
    // Ctrl and Shift do not change the code, but KeypadModifier does: Key_0 gives 0x30 or 0x60.
    // Shifted characters lead back to their key, so "!" gives the code of 1. Return and the
    // keypad's Enter share 0x0D, and a modifier pressed alone gives 0.
    const Case cases[] = {
        {Qt::Key_F5, Qt::NoModifier, 0x74},
        {Qt::Key_F12, Qt::ControlModifier | Qt::ShiftModifier, 0x7B},
        {Qt::Key_A, Qt::ControlModifier, 0x41},
        {'a', Qt::NoModifier, 0x41},
        {Qt::Key_0, Qt::NoModifier, 0x30},
        {Qt::Key_0, Qt::KeypadModifier, 0x60},
        {Qt::Key_Minus, Qt::NoModifier, 0xBD},
        {Qt::Key_Minus, Qt::KeypadModifier, 0x6D},
        {Qt::Key_Exclam, Qt::ShiftModifier, 0x31},     // Shift+1
        {Qt::Key_Underscore, Qt::ShiftModifier, 0xBD}, // Shift+-
        {Qt::Key_Plus, Qt::ShiftModifier, 0xBB},       // Shift+=
        {Qt::Key_Plus, Qt::KeypadModifier, 0x6B},
        {Qt::Key_Enter, Qt::KeypadModifier, 0x0D},
        {Qt::Key_Return, Qt::NoModifier, 0x0D},
        {Qt::Key_PageDown, Qt::ControlModifier, 0x22},
        {Qt::Key_Delete, Qt::ControlModifier, 0x2E},
        {Qt::Key_Control, Qt::ControlModifier, 0},
        {Qt::Key_Shift, Qt::ShiftModifier, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(virtualKeyOfQtKey(c.key, c.modifiers), c.vk);
    }
}

TEST(HotKeyTable, MaskAndText)
{
    // The bits are Alt 1, Ctrl 2 and Shift 4, so Ctrl with Alt makes 3 and all three make 7.
    EXPECT_EQ(hotKeyMask(Qt::ControlModifier | Qt::AltModifier), 3);
    EXPECT_EQ(hotKeyMask(Qt::ShiftModifier | Qt::KeypadModifier), 4);
    // Meta has no bit, and neither has the keypad flag in the line above; both are dropped without
    // an error.
    EXPECT_EQ(hotKeyMask(Qt::MetaModifier), 0);
    EXPECT_EQ(hotKeyMask(true, true, true), 7);
    // The text names the modifiers in the fixed order Ctrl, Alt, Shift.
    EXPECT_EQ(hotKeyText(true, false, true, QStringLiteral("F5")), QStringLiteral("Ctrl+Shift+F5"));
    EXPECT_EQ(hotKeyText(true, true, true, QStringLiteral("A")), QStringLiteral("Ctrl+Alt+Shift+A"));
    // Without a key name the text is empty, even when modifiers are set.
    EXPECT_EQ(hotKeyText(true, true, false, QString()), QString());
}

// rangeHolds decides whether a comma-separated list of windows contains one window's code.
TEST(HotKeyTable, RangeListsMatchWholeWindowCodes)
{
    struct Case {
        const char* list;
        const char* range;
        bool holds;
    };
    // Only whole codes count: XS and SD are parts of XSD, and XSD is no match for XSD_POS. The "_"
    // is a plain character, so XSDXPOS does not match. Blanks and case are ignored, and an empty
    // code is in no list.
    const Case cases[] = {
        {"XSD,", "XSD", true},     {"XSD,", "XS", false},        {"XSD,", "SD", false},
        {"XSD_POS,", "XSD", false}, {"XSDXPOS,", "XSD_POS", false}, {"XSD,XSD_POS,", "XSD_POS", true},
        {" xsd ,XTD,", "XSD", true}, {"", "XSD", false},          {"XSD,", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.list) + " / " + c.range);
        EXPECT_EQ(rangeHolds(QString::fromUtf8(c.list), QString::fromUtf8(c.range)), c.holds);
    }
}

namespace {

// Gives the tests a way to write command rows straight into GG_KEY_HOT, and an operator to open
// the definitions with.
class HotKeysDbTest : public lc::test::AccountSetTest {
protected:
    // MOD_VALUE and KEY_LIST are computed from the same flags as CTRL, ALT and SHIFT, so the
    // columns of a row agree. A null key makes a command without a key.
    void command(int xh, const QString& item, bool ctrl, bool alt, bool shift, const QVariant& key,
                 const QString& range)
    {
        const QString keyName = key.isNull() ? QString() : QStringLiteral("K%1").arg(key.toInt());
        db().insertRow(QStringLiteral("GG_KEY_HOT"),
                       {{QStringLiteral("XH"), xh},
                        {QStringLiteral("ITEM"), item},
                        {QStringLiteral("CTRL"), ctrl ? QStringLiteral("T") : QStringLiteral("F")},
                        {QStringLiteral("ALT"), alt ? QStringLiteral("T") : QStringLiteral("F")},
                        {QStringLiteral("SHIFT"), shift ? QStringLiteral("T") : QStringLiteral("F")},
                        {QStringLiteral("KEY_VALUE"), key},
                        {QStringLiteral("MOD_VALUE"), hotKeyMask(ctrl, alt, shift)},
                        {QStringLiteral("KEY_LIST"), hotKeyText(ctrl, alt, shift, keyName)},
                        {QStringLiteral("RANGE"), range}});
    }

    // Has no further rights by default. The tests that save pass the right in otherRights.
    static LoginState clerk(const QString& otherRights = {})
    {
        LoginState s;
        s.loginName = QStringLiteral("zs");
        s.operatorCode = QStringLiteral("001");
        s.otherRights = otherRights;
        return s;
    }
};

} // namespace

TEST_P(HotKeysDbTest, CommandsAreFoundByMaskAndKeyWithinTheirRange)
{
    // Removes the commands that come with the account set, so the counts below cover only the rows
    // written here.
    db().exec(QStringLiteral("delete from GG_KEY_HOT"));
    const int f2 = 0x71;
    // Has a mask (Ctrl, 2) but no key; it is the bait for the look-up with key 0 below.
    command(10, QStringLiteral("无键"), true, false, false, QVariant(), QStringLiteral("XSD,"));
    command(20, QStringLiteral("Ctrl+Alt+F2"), true, true, false, f2, QStringLiteral("XSD,XTD,"));
    command(30, QStringLiteral("F2 in XSD_POS"), false, false, false, f2, QStringLiteral("XSD_POS,"));
    // 41 is written before 40, so finding 40 later shows that the number decides and not the order
    // of insertion.
    command(41, QStringLiteral("同键一"), false, false, true, f2, QStringLiteral("XSD,"));
    command(40, QStringLiteral("同键二"), false, false, true, f2, QStringLiteral("XSD,"));

    // openHotKeys gives the commands of one window, and findHotKeyCommand searches that list by
    // key and mask.
    const QList<HotKeyBinding> xsd = openHotKeys(db(), QStringLiteral("XSD"));
    EXPECT_EQ(xsd.size(), 3); // 20, 40, 41: no keyless command, nothing of XSD_POS
    // The mask 3 is Ctrl (2) plus Alt (1). The next line asks the same question with a Qt key
    // combination.
    EXPECT_EQ(findHotKeyCommand(xsd, f2, 3), 20);
    EXPECT_EQ(findHotKeyCommand(xsd, Qt::CTRL | Qt::ALT | Qt::Key_F2), 20);
    // 0 means no command. The mask must match exactly: Ctrl alone does not reach the command on
    // Ctrl+Alt+F2.
    EXPECT_EQ(findHotKeyCommand(xsd, f2, 2), 0); // Ctrl+F2 alone
    EXPECT_EQ(findHotKeyCommand(xsd, f2, 0), 0);
    EXPECT_EQ(findHotKeyCommand(xsd, 0, 2), 0);  // a keyless command is never found
    EXPECT_EQ(findHotKeyCommand(xsd, f2, 4), 40); // the same combination twice: the first (lowest number)

    // XS is only the start of XSD, so no command belongs to it.
    EXPECT_TRUE(openHotKeys(db(), QStringLiteral("XS")).isEmpty());
    const QList<HotKeyBinding> pos = openHotKeys(db(), QStringLiteral("XSD_POS"));
    ASSERT_EQ(pos.size(), 1);
    // F2 without modifiers finds nothing in XSD but finds command 30 here, since the two windows
    // have separate lists.
    EXPECT_EQ(findHotKeyCommand(pos, QKeyCombination(Qt::Key_F2)), 30);
    // Only command 20 names XTD.
    EXPECT_EQ(openHotKeys(db(), QStringLiteral("XTD")).size(), 1);
}

TEST_P(HotKeysDbTest, ShippedCommandsAreConsistentAndDriveEveryBillWindow)
{
    // The key catalogue is the one the program maps.
    QHash<int, QString> names;
    // Read in XH order, because the rows are compared one by one with the built-in list, position
    // by position.
    db::Query keys = db().query(QStringLiteral("select KEY_VALUE,KEY_NAME from GG_KEY_LIST order by XH"));
    QList<HotKeyName> shipped;
    while (keys.next()) {
        shipped.append({int(keys.integer(QStringLiteral("KEY_VALUE"))), keys.text(QStringLiteral("KEY_NAME"))});
        // Kept by code, to check each command's key and to rebuild its text further down.
        names.insert(shipped.last().virtualKey, shipped.last().name);
    }
    // An ASSERT, because the loop indexes both lists with the same counter.
    ASSERT_EQ(shipped.size(), builtInKeyNames().size());
    for (int i = 0; i < shipped.size(); ++i) {
        EXPECT_EQ(shipped[i].virtualKey, builtInKeyNames()[i].virtualKey);
        EXPECT_EQ(shipped[i].name, builtInKeyNames()[i].name);
    }

    // Every command has a key whose columns agree with each other.
    db::Query q = db().query(QStringLiteral("select * from GG_KEY_HOT order by XH"));
    // Counted so that an empty table cannot pass: the loop would then check nothing.
    int rows = 0;
    while (q.next()) {
        ++rows;
        SCOPED_TRACE(q.text(QStringLiteral("ITEM")).toStdString());
        // A shipped command without a key stops the test here, as the checks after it read the
        // code.
        ASSERT_FALSE(q.isNull(QStringLiteral("KEY_VALUE")));
        const bool ctrl = q.text(QStringLiteral("CTRL")) == QLatin1String("T");
        const bool alt = q.text(QStringLiteral("ALT")) == QLatin1String("T");
        const bool shift = q.text(QStringLiteral("SHIFT")) == QLatin1String("T");
        const int key = int(q.integer(QStringLiteral("KEY_VALUE")));
        EXPECT_TRUE(names.contains(key));
        // The mask and the text are stored beside the three flags and the code they follow from.
        // Both are computed anew here, so a row edited in only one place is found.
        EXPECT_EQ(q.integer(QStringLiteral("MOD_VALUE")), hotKeyMask(ctrl, alt, shift));
        EXPECT_EQ(q.text(QStringLiteral("KEY_LIST")), hotKeyText(ctrl, alt, shift, names.value(key)));
        // The list of windows ends with a comma, also when it names only one.
        EXPECT_TRUE(q.text(QStringLiteral("RANGE")).endsWith(QLatin1Char(',')));
    }
    EXPECT_GT(rows, 50);

    // No window has one combination twice.
    ScriptedInteraction ui;
    const LoginState state = clerk();
    // conflicts() works on the opened rows, so open() has to come first. Each conflict found is
    // reported as its own failure with both command numbers and the window.
    HotKeyDefinitions defs(db(), state, ui);
    defs.open();
    for (const HotKeyConflict& c : defs.conflicts())
        ADD_FAILURE() << c.first << " and " << c.second << " in " << c.range.toStdString();

    // Every bill window (the shift handover has no hot keys) can be driven:
    // the number box, and approval where the window approves.
    QStringList ranges{QStringLiteral("XSD_POS"), QStringLiteral("XTD_POS"), QStringLiteral("SPJQ"),
                       QStringLiteral("SPTM")};
    // Taking the kinds from the registry means a bill kind added later is checked without a change
    // here.
    for (const BillKind& k : BillRegistry::kinds()) {
        if (k.code() != QLatin1String("JBD"))
            ranges << k.code();
    }
    for (const QString& range : ranges) {
        SCOPED_TRACE(range.toStdString());
        // Collects the command numbers of one window; the checks below only ask whether certain
        // numbers are in it.
        QSet<int> commands;
        for (const HotKeyBinding& b : openHotKeys(db(), range))
            commands.insert(b.command);
        // In JZPZ the number box is command 1, elsewhere it is 101. The two windows starting with
        // SP are not asked for one.
        if (range == QLatin1String("JZPZ")) {
            EXPECT_TRUE(commands.contains(1));
        } else if (!range.startsWith(QLatin1String("SP"))) {
            EXPECT_TRUE(commands.contains(101));
        }
        // Approval, command 501, is not asked of the SP windows or of the two ending in _POS.
        if (!range.startsWith(QLatin1String("SP")) && !range.endsWith(QLatin1String("_POS"))) {
            EXPECT_TRUE(commands.contains(501));
        }
        // Either 801 or 361 will do as the line command. The windows named here may have neither.
        EXPECT_TRUE(range == QLatin1String("TZD") || range == QLatin1String("ZZD") || range == QLatin1String("HXD") ||
                    range == QLatin1String("CZD") || range == QLatin1String("DFD") ||
                    range == QLatin1String("QCKMD") || commands.contains(801) || commands.contains(361))
            << "no line command";
    }
}

// An edit to a flag or to the key name updates KEY_VALUE, MOD_VALUE and KEY_LIST in the row at
// once, before anything is saved.
TEST_P(HotKeysDbTest, DefinitionRowsRecomputeTheirCombination)
{
    db().exec(QStringLiteral("delete from GG_KEY_HOT"));
    command(101, QStringLiteral("单号"), false, false, false, 0x70, QStringLiteral("XSD,XTD,"));
    command(102, QStringLiteral("日期"), false, false, false, QVariant(), QStringLiteral("XTD,"));
    ScriptedInteraction ui;
    const LoginState state = clerk();
    HotKeyDefinitions defs(db(), state, ui);
    defs.open();
    RecordSet& rs = defs.commands();
    ASSERT_EQ(rs.rowCount(), 2);
    // The row was written with the code 0x70; the name F1 is looked up from it on opening.
    EXPECT_EQ(rs.row(0).text(QStringLiteral("KEY_NAME")), QStringLiteral("F1"));
    EXPECT_FALSE(rs.hasPendingChanges()); // showing the key names changes nothing

    ASSERT_TRUE(rs.setText(0, QStringLiteral("CTRL"), QStringLiteral("T")));
    ASSERT_TRUE(rs.setText(0, QStringLiteral("SHIFT"), QStringLiteral("T")));
    // The key name is accepted in lower case, and the combined text shows it as F5.
    ASSERT_TRUE(rs.setText(0, QStringLiteral("KEY_NAME"), QStringLiteral("f5")));
    EXPECT_EQ(rs.row(0).integer(QStringLiteral("KEY_VALUE")), 0x74);
    // Ctrl (2) plus Shift (4).
    EXPECT_EQ(rs.row(0).integer(QStringLiteral("MOD_VALUE")), 6);
    EXPECT_EQ(rs.row(0).text(QStringLiteral("KEY_LIST")), QStringLiteral("Ctrl+Shift+F5"));

    // F13 is refused, and the row keeps the key it had.
    EXPECT_FALSE(rs.setText(0, QStringLiteral("KEY_NAME"), QStringLiteral("F13")));
    EXPECT_EQ(rs.row(0).integer(QStringLiteral("KEY_VALUE")), 0x74);
    // An empty name is allowed and takes the key away. Code and text become null, but the mask
    // stays 6 because both flags are still set.
    ASSERT_TRUE(rs.setText(0, QStringLiteral("KEY_NAME"), QString()));
    EXPECT_TRUE(rs.row(0).isNull(QStringLiteral("KEY_VALUE")));
    EXPECT_TRUE(rs.row(0).isNull(QStringLiteral("KEY_LIST")));
    EXPECT_EQ(rs.row(0).integer(QStringLiteral("MOD_VALUE")), 6);

    // Rows come with the account set.
    EXPECT_EQ(rs.appendRow(), -1);
    EXPECT_FALSE(rs.deleteRow(0));
    EXPECT_EQ(rs.rowCount(), 2);
}

TEST_P(HotKeysDbTest, RangeListAndFilter)
{
    db().exec(QStringLiteral("delete from GG_KEY_HOT"));
    // The list of windows is built from this table as well, so it is emptied to leave only the two
    // rows below.
    db().exec(QStringLiteral("delete from GG_PZ"));
    db().insertRow(QStringLiteral("GG_PZ"), {{QStringLiteral("ID"), 10},
                                              {QStringLiteral("ShortName"), QStringLiteral("XSD")},
                                              {QStringLiteral("FullName"), QStringLiteral("销售出库单")},
                                              {QStringLiteral("Attribute"), QString()}});
    // Its ID is not below 80, so ZZZ must not appear in the list.
    db().insertRow(QStringLiteral("GG_PZ"), {{QStringLiteral("ID"), 90},
                                              {QStringLiteral("ShortName"), QStringLiteral("ZZZ")},
                                              {QStringLiteral("FullName"), QStringLiteral("不列出")}});
    command(101, QStringLiteral("单号"), false, false, false, 0x70, QStringLiteral("XSD,XTD,"));
    command(102, QStringLiteral("日期"), false, false, false, 0x71, QStringLiteral("XTD,"));
    // XSD_POS appears only in this command, and it must not count as XSD when the filter is set.
    command(103, QStringLiteral("串号"), false, false, false, 0x72, QStringLiteral("XSD_POS,"));
    ScriptedInteraction ui;
    const LoginState state = clerk();
    HotKeyDefinitions defs(db(), state, ui);
    defs.open();
    QStringList codes;
    for (const HotKeyRange& r : defs.ranges())
        codes << r.code;
    // The print formats below 80, then the windows only the commands name.
    EXPECT_EQ(codes, (QStringList{"%", "QCKCD", "QCWLD", "QCKMD", "XSD", "XTD", "XSD_POS"}));
    // XTD and XSD_POS have no row in GG_PZ here, yet they get a proper caption and not their bare
    // code.
    EXPECT_EQ(defs.ranges().at(5).caption, QStringLiteral("销售退货单"));
    EXPECT_EQ(defs.ranges().at(6).caption, QStringLiteral("前台销售"));

    // selectRange returns the window's index in ranges() and filters commands() to it. Only 101 is
    // left, as 103 belongs to XSD_POS.
    EXPECT_EQ(defs.selectRange(QStringLiteral("XSD")), 4);
    EXPECT_EQ(defs.commands().rowCount(), 1);
    // "%" is the entry for all windows and lifts the filter.
    EXPECT_EQ(defs.selectRange(QStringLiteral("%")), 0);
    EXPECT_EQ(defs.commands().rowCount(), 3);
    EXPECT_EQ(defs.selectRange(QStringLiteral("XSD_POS")), 6);
    ASSERT_EQ(defs.commands().rowCount(), 1);
    EXPECT_EQ(defs.commands().row(0).integer(QStringLiteral("XH")), 103);
    // A window without commands still opens on its own (empty) range.
    EXPECT_EQ(defs.selectRange(QStringLiteral("SPTM")), 7);
    // SPTM was not in the list of seven, so selecting it has added an entry at the end, index 7.
    EXPECT_EQ(defs.ranges().at(7).caption, QStringLiteral("商品条码打印"));
    EXPECT_EQ(defs.commands().rowCount(), 0);
}

// save() checks two things before it writes: the operator's right and that no window has a
// combination twice. A refusal leaves the table as it was.
TEST_P(HotKeysDbTest, SavingNeedsTheRightAndRefusesAKeyUsedTwiceInOneWindow)
{
    db().exec(QStringLiteral("delete from GG_KEY_HOT"));
    command(101, QStringLiteral("单号"), false, false, false, 0x70, QStringLiteral("XSD,XTD,"));
    command(102, QStringLiteral("日期"), false, false, false, 0x71, QStringLiteral("XTD,"));
    command(103, QStringLiteral("凭证日期"), false, false, false, 0x72, QStringLiteral("JZPZ,"));

    ScriptedInteraction ui;
    LoginState without = clerk();
    {
        // In a block of its own, so that this object and its unsaved edit are gone before the
        // second one opens the same rows.
        HotKeyDefinitions defs(db(), without, ui);
        defs.open();
        // Editing works without the right; only saving is refused.
        ASSERT_TRUE(defs.commands().setText(0, QStringLiteral("KEY_NAME"), QStringLiteral("F9")));
        EXPECT_FALSE(defs.save());
        EXPECT_TRUE(ui.lastText().contains(QStringLiteral("热键设置权")));
        // Read from the table and not from the record set, which holds the new key F9.
        EXPECT_EQ(db().scalar(QStringLiteral("select KEY_VALUE from GG_KEY_HOT where XH=101")).toInt(), 0x70);
    }

    ui.clear();
    // The right is looked up by its key in quoted form, which quotedKey produces.
    LoginState with = clerk(quotedKey(QStringLiteral("SetupHotKey")));
    HotKeyDefinitions defs(db(), with, ui);
    defs.open();
    // XTD holds commands 101 and 102, so row 1 is 102 from here until the filter changes.
    defs.selectRange(QStringLiteral("XTD"));
    RecordSet& rs = defs.commands();
    ASSERT_EQ(rs.rowCount(), 2);
    // 日期 takes F1 of 单号 in XTD: refused, nothing written.
    ASSERT_TRUE(rs.setText(1, QStringLiteral("KEY_NAME"), QStringLiteral("F1")));
    // Conflicts are found among the unsaved edits too, so the refusal comes before anything is
    // written.
    EXPECT_EQ(defs.conflicts().size(), 1);
    EXPECT_EQ(rs.rowCount(), 2); // the shown rows stay
    EXPECT_FALSE(defs.save());
    EXPECT_TRUE(ui.lastText().startsWith(QStringLiteral("热键冲突：")));
    EXPECT_EQ(db().scalar(QStringLiteral("select KEY_VALUE from GG_KEY_HOT where XH=102")).toInt(), 0x71);

    // The voucher's command may share F1: no window has both.
    ASSERT_TRUE(rs.setText(1, QStringLiteral("CTRL"), QStringLiteral("T")));
    // rs refers to the same set, but after this call its row 0 is command 103. The edit made under
    // XTD is kept, although its row is no longer shown.
    defs.selectRange(QStringLiteral("JZPZ"));
    ASSERT_TRUE(rs.setText(0, QStringLiteral("KEY_NAME"), QStringLiteral("F1")));
    // One save writes the edits of both windows. 101 and 103 both use F1, but XSD and XTD on one
    // side and JZPZ on the other never meet.
    EXPECT_TRUE(defs.save());
    EXPECT_EQ(ui.lastText(), QStringLiteral("保存成功！"));
    db::Query q = db().query(QStringLiteral("select XH,KEY_VALUE,MOD_VALUE,KEY_LIST,CTRL from GG_KEY_HOT order by XH"));
    // Two steps, to pass 101 and stand on 102.
    ASSERT_TRUE(q.next() && q.next());
    EXPECT_EQ(q.integer(QStringLiteral("KEY_VALUE")), 0x70);
    EXPECT_EQ(q.integer(QStringLiteral("MOD_VALUE")), 2);
    EXPECT_EQ(q.text(QStringLiteral("KEY_LIST")), QStringLiteral("Ctrl+F1"));
    EXPECT_EQ(q.text(QStringLiteral("CTRL")), QStringLiteral("T"));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.text(QStringLiteral("KEY_LIST")), QStringLiteral("F1"));
    // Closes the circle: the saved row is found again through the look-up a window uses.
    EXPECT_EQ(findHotKeyCommand(openHotKeys(db(), QStringLiteral("XTD")), Qt::CTRL | Qt::Key_F1), 102);
}

// Two commands of the same windows: the refusal names the window being
// edited, not the first window of their lists.
TEST_P(HotKeysDbTest, ConflictNamesTheRangeBeingEdited)
{
    db().exec(QStringLiteral("delete from GG_KEY_HOT"));
    command(101, QStringLiteral("单号"), false, false, false, 0x70, QStringLiteral("XSD,XTD,"));
    command(102, QStringLiteral("日期"), false, false, false, 0x71, QStringLiteral("XSD,XTD,"));
    ScriptedInteraction ui;
    LoginState with = clerk(quotedKey(QStringLiteral("SetupHotKey")));
    HotKeyDefinitions defs(db(), with, ui);
    defs.open();
    // selectRange returns the index, so the caption comes from the same list the user chooses
    // from.
    const QString edited = defs.ranges().at(defs.selectRange(QStringLiteral("XTD"))).caption;
    const QString other = defs.ranges().at(defs.selectRange(QStringLiteral("XSD"))).caption;
    // With equal captions the two checks at the end would contradict each other.
    ASSERT_NE(edited, other);
    // Needed again, because reading the second caption left XSD selected.
    defs.selectRange(QStringLiteral("XTD"));
    // Now 101 and 102 both have F1 in XSD as well as in XTD. XSD stands first in their lists, so a
    // message that took the first common window would name the wrong one.
    ASSERT_TRUE(defs.commands().setText(1, QStringLiteral("KEY_NAME"), QStringLiteral("F1")));
    EXPECT_FALSE(defs.save());
    // The message puts the window's caption in brackets, which keeps a caption from matching
    // inside a longer one.
    EXPECT_TRUE(ui.lastText().contains(QLatin1Char('[') + edited + QLatin1Char(']'))) << ui.lastText().toStdString();
    EXPECT_FALSE(ui.lastText().contains(QLatin1Char('[') + other + QLatin1Char(']'))) << ui.lastText().toStdString();
}

// Runs the tests of this fixture for the database kinds; the HotKeyTable tests above use plain
// TEST and need no database.
LC_INSTANTIATE_DB_TESTS(HotKeysDbTest);
