#pragma once

#include "core/WindowRegistry.h"

#include <QList>
#include <QString>

namespace lc {

class Interaction;
struct LoginState;

namespace db {
class Database;
}

// How a bill window is made to show one bill.
enum class BillLoadStep {
    NumberBox,   // the child window's number box Edit_ID: set the number, then its leave handler
    ComboBox,    // the opening-stock window's ComboBox1: set, change handler, leave handler (always reloads)
    Constructor, // a dialog made for the bill: the number goes to its constructor
};

// One kind of bill that reports, ledgers and search windows can open by a
// type text and a number.
struct BillKind {
    int row = 0;          // 1..30, the search order
    QString keyText;      // header table, comma, bill caption: "RKD_ZB,采购入库单"
    QString rightItem;    // the menu item whose right opens it; empty for four dialog kinds
    QString rightCaption; // the caption named in the refusal
    QString windowClass;  // "TFormCG_RKD"
    WindowKind kind = WindowKind::Child;
    BillLoadStep loadStep = BillLoadStep::NumberBox;

    QString table() const;   // "RKD_ZB"
    QString code() const;    // "RKD": the kind in bill-right keys and bill-dialog registrations
    QString caption() const; // "采购入库单"
};

// The 30 bill kinds, in the order in which a type text is matched.
class BillRegistry {
public:
    static const QList<BillKind>& kinds();
    // The first kind whose key text contains typeText (case-sensitive
    // substring): a table name ("RKD_ZB"), a kind code ("RKD") or a caption
    // ("采购入库单") all work, and so does any other piece of a key text, so
    // "单" and "ZB" find row 1. nullptr for an empty or unmatched text.
    static const BillKind* find(const QString& typeText);
    static const BillKind* byRow(int row);
};

// The bill-loader contract: what every child bill window offers the
// dispatcher (the bill windows implement it beside QWidget).
class BillLoader {
public:
    virtual ~BillLoader() = default;
    // The number the window's number box shows (empty for none).
    virtual QString billNumber() const = 0;
    // Whether the window holds edits that are not saved yet; the dispatcher
    // asks before it replaces them.
    virtual bool hasPendingChanges() const = 0;
    // The load step: put the number into the number box and run its leave
    // handler, which applies the bill rights of the kind (See; Add for a
    // number that does not exist yet, else the box is cleared), loads the
    // header and lines, or starts a new bill with that number, and sets the
    // buttons from the approval mark. Called only when the window is to
    // (re)load: a number box that already shows the number keeps its bill.
    virtual void loadBill(const QString& billNo) = 0;
};

// True when the user LACKS the menu right `item` (the caller stops): the
// rights are read from the database (BM_YG.QX_CD of the operator), not from
// the login state, so rights granted or removed since the login apply at
// once. The administrator ("admin") always passes. A refusal shows
// "对不起，您没有[caption]操作权限！" with the hint where to set it. A
// failing read throws db::DbError.
bool checkMenuRight(db::Database& main, const LoginState& state, const QString& item, const QString& caption,
                    Interaction& ui);

// The window side of the dispatcher (the main window implements it).
class BillWindowOpener {
public:
    virtual ~BillWindowOpener() = default;
    // The open single window of the kind's class, nullptr when none is open.
    virtual BillLoader* findBillWindow(const BillKind& kind) = 0;
    // Brings the open window of the kind's class to the front, or makes it
    // (placed, with its tab, shown); nullptr when the class has no window in
    // this program or the window does not offer the loader contract.
    virtual BillLoader* showBillWindow(const BillKind& kind) = 0;
    // Makes the kind's dialog for the number, shows it modally and frees it;
    // false when the kind has no dialog in this program.
    virtual bool runBillDialog(const BillKind& kind, const QString& billNo) = 0;
};

enum class OpenBillResult {
    Ignored,     // an empty text or number, or no kind matches: nothing happened
    Refused,     // the right is missing (the refusal was shown)
    Unavailable, // the kind's window is not part of this program
    Kept,        // the open window's unsaved edits were kept; the window is in front
    Shown,       // the open window already showed the bill; it is in front, not reloaded
    Loaded,      // the child window loads the bill
    DialogShown, // the kind's dialog showed the bill
};

// OpenBillByType: opens the bill `billNo` in the window of the kind that
// `typeText` names. The kind's menu right is checked against the database;
// the four kinds that have no menu item need the kind's See bill right. A
// child window that already shows another bill with unsaved edits asks
// "数据还没有保存，您确信要退出吗？" before the bill is replaced; No keeps it.
// A failing rights read throws db::DbError.
OpenBillResult openBillByType(db::Database& main, const LoginState& state, Interaction& ui,
                              BillWindowOpener& windows, const QString& typeText, const QString& billNo);

} // namespace lc
