#pragma once

#include "core/db/DbError.h"

#include <QString>
#include <QStringList>
#include <QVariantList>

#include <optional>

namespace lc {

class Interaction;
struct LoginState;

namespace db {
class Database;
}

// The rights of the logged-in user are text lists held in the login state
// (bill, other, warehouse, department and menu rights): each key written as a
// quoted SQL literal ('XSD1', inner quotes doubled), the keys joined by ","
// without spaces. The rights setup writes them; a key is held when its quoted
// form occurs anywhere in the list, so 'XSD1' never matches inside 'XSD10'.
//
// The check routines return true when the right is MISSING: the caller stops
// its action on true. The login "admin" (exactly, case-sensitive) holds every
// right. A null Interaction checks silently; with one, a refusal is shown.

// The quoted form of a key: wrapped in single quotes, inner quotes doubled.
QString quotedKey(const QString& key);
// Whether a rights list holds the key (substring search of its quoted form).
bool rightsListHolds(const QString& list, const QString& key);

// A rights list that does not have the form the rights setup writes; the
// message says where to set the rights again.
class RightsListError : public db::DbError {
public:
    using db::DbError::DbError;
};

// The keys of a rights list, unquoted, in list order. Spaces around the
// commas are tolerated; anything else that is not a list of quoted keys
// throws RightsListError with `what` naming the list ("仓库", "部门" ...).
QStringList parseRightsList(const QString& list, const QString& what);

// The bill actions and their digits in bill-right keys (kind + digit).
enum class BillAction { See = 1, Add = 2, Delete = 3, Export = 4, Print = 5, OK = 6, NotOK = 7 };

// "See", "Add", "Delete", "Export", "Print", "OK", "Not OK" (exact case);
// nullopt for anything else.
std::optional<BillAction> billActionFromText(const QString& text);
// "查看权", "新增权", ... as shown in refusals.
QString billActionCaption(BillAction action);
// The bill kind of a table or window code: the text before its first "_"
// ("XSD_POS" -> "XSD", "JZPZ" -> "JZPZ").
QString billKindOf(const QString& kindOrCode);

// True when the user lacks the other right `key` (a GG_QX.ZJF key such as
// SEE_CB). With an Interaction, a refusal is shown naming the right by its
// key, since no catalogue is at hand; windows that hold the main connection
// use the overload below, which names it by its GG_QX caption.
bool checkOtherRight(const LoginState& state, const QString& key, Interaction* ui);
// As above; a refusal shown to `ui` names the right by GG_QX.MC (empty when
// the catalogue has no such key). A failing look-up throws db::DbError.
bool checkOtherRight(const LoginState& state, db::Database& main, const QString& key, Interaction* ui);
// The refusal text for the other right `key`, named by its GG_QX caption:
// for rules that refuse a change with a message instead of showing it.
QString otherRightRefusal(db::Database& main, const QString& key);

// True when the user lacks the right to do `action` on bills of the kind of
// `kindOrCode` (a table or window code such as XSD_ZB or XSD_POS, or a bare
// kind such as JZPZ). An action text outside the table ("Approve", "ok")
// shows "权限错误！" and returns true, except for the administrator.
bool checkBillRight(const LoginState& state, const QString& kindOrCode, const QString& action,
                    Interaction* ui);
bool checkBillRight(const LoginState& state, const QString& kindOrCode, BillAction action,
                    Interaction* ui);

// A condition to append to a query, with its bound values: append `sql` to
// the statement and `params` to its values at the same point. Empty for the
// administrator (no restriction).
struct SqlFilter {
    QString sql;
    QVariantList params;

    bool isEmpty() const { return sql.isEmpty(); }
    void appendTo(QString& statement, QVariantList& values) const
    {
        statement += sql;
        values += params;
    }
};

// Restricts `field` to the user's warehouses:
// - administrator: empty;
// - a non-empty list: " <conjunction> <field> in (?,...,'%')", one bound value
//   per warehouse code, and the code '%' (rows that stand for all warehouses);
// - an empty list: " <conjunction> <field>=''" (only rows without a warehouse).
// `field` is a column name, optionally qualified ("a.CKBM"); `conjunction` is
// "and" or "where" (any case). Other text throws db::DbError; a malformed
// rights list throws RightsListError.
SqlFilter warehouseRightFilter(const LoginState& state, const QString& field, const QString& conjunction);
// The same for departments, without the '%' item.
SqlFilter departmentRightFilter(const LoginState& state, const QString& field, const QString& conjunction);

} // namespace lc
