#pragma once

#include "core/Decimal.h"
#include "core/Rights.h"
#include "core/db/Database.h"

#include <QList>
#include <QString>

#include <optional>

namespace lc {

class Interaction;
class RecordSet;
struct LoginState;

// Which rows a warehouse or department list shows.
enum class ListMode {
    Permitted,  // only the user's warehouses/departments
    WithAll,    // as Permitted, with the "all" row (code "%", name "全部") on top
    Unfiltered, // every enabled row, rights ignored ("QX": the rights setup)
    Import,     // warehouses: every enabled row; departments: the permitted ones ("DR")
};

// One row of a code list as a window shows it.
struct ListRow {
    QString code;      // BM
    QString name;      // MC, indented by 4 blanks per tree level
    QString plainName; // MC without indentation (MZ)
    int level = 0;     // CC
};

// The code and caption of the "all" row.
QString allRowCode();  // "%"
QString allRowName();  // "全部"

// The enabled warehouses (BM_CK.QY_FLAG = 'T') the mode permits, ordered by
// code; an empty state.defaultWarehouse becomes the first warehouse's code
// (taken before the "all" row is added, so it is never "%").
QList<ListRow> openWarehouseList(db::Database& db, LoginState& state, ListMode mode);
// The same for BM_BM; state.operatorDept is filled when empty.
QList<ListRow> openDepartmentList(db::Database& db, LoginState& state, ListMode mode);

// Indents `name` by 4 blanks per level of every row and, with `withAll`,
// puts the "all" row on top (tree-coded lists other than the two above).
QList<ListRow> treeListRows(QList<ListRow> rows, bool withAll);

// The employee list of the login: for the administrator the list gets a row
// for the operator (code and name of the login state) that is not in BM_YG.
QList<ListRow> withAdminRow(QList<ListRow> rows, const LoginState& state);

// --- look-ups of typed codes, barcodes and initials -----------------------------------

// What a code typed into a bill line looks for in one table. Names are plain
// identifiers (checked when the look-up runs).
struct CodeLookup {
    QString table;                     // "BM_SP"
    QString columns = QStringLiteral("*"); // the select list: "*" or names joined by ","
    QString keyColumn = QStringLiteral("BM"); // the code a picker hands back
    QStringList codeColumns;           // equal to the typed text: "TM", "BM"
    QStringList initialsColumns;       // contain the typed text, case ignored: "JP", "MC"
    bool enabledOnly = false;          // only rows with QY_FLAG 'T'
    QString orderBy = QStringLiteral("BM"); // names joined by ","
    // Where set, and the initials columns are none or JP alone, typed text
    // finds its rows through this select of their keys (`key`: the key
    // column as the dialect's row key) rather than one comparison per
    // column: the goods' index look-up (masterdata/GoodsLookups.h).
    QString (*typedKeys)(db::Database& db, const QString& key, const QStringList& codeColumns, bool initials,
                         const QString& text, db::Params& params) = nullptr;
};

// How the text came: a code chosen in a picker (the key column alone) or
// typed (a code column equal to it, or an initials column containing it,
// case ignored, with "%" and "_" taken as they are).
enum class LookupBy { Code, Typed };

// Opens `matches` on the rows the text names (bound values, the dialect's
// escaped case-insensitive like). Throws db::DbError.
void openLookupMatches(db::Database& db, RecordSet& matches, const CodeLookup& lookup, const QString& text,
                       LookupBy by);


// BM and MC of the first enabled row of `table` by code; nullopt when none.
std::optional<ListRow> firstEnabledRow(db::Database& db, const QString& table);

// BM of the first row of `table` whose MC is `name`; empty when none.
QString getCodeByName(db::Database& db, const QString& table, const QString& name);

// MC of the row of `table` whose BM is `code`; empty for a null or empty
// code, an unknown code and on any error (including a bad table name).
QString getNameByCode(db::Database& db, const QString& table, const QVariant& code);

// Whether `table` has a row whose `field` equals `value` (bound).
bool recordExists(db::Database& db, const QString& table, const QString& field, const QVariant& value);

// Whether `table` has a row with the code; when it has, "该编码已存在!" is
// shown (caption "提示：", warning icon) to `ui` (may be null).
bool codeExists(db::Database& db, const QString& table, const QString& code, Interaction* ui);

// KMBM of the first account role (GG_KM, by ID) whose name ends with
// `roleName` (case ignored); empty when none.
QString getAccountCodeByName(db::Database& db, const QString& roleName);

// " where " + the trimmed condition, without a leading "and" (any case);
// empty for an empty condition. The condition holds "?" placeholders only.
QString makeWhereClause(const QString& condition);
// The same for a condition with its bound values (the values are kept).
SqlFilter makeWhereClause(const SqlFilter& condition);

// The SQL text without the bill-query aliases "Z." and "M." (only where
// they stand as an alias, not at the end of a longer name).
QString stripTableAliases(const QString& sql);

// The default summary (ZY) of a bill of `kind`: the print-format name of
// the first GG_PZ row whose ShortName starts with the kind (by ID), with
// every "单" removed, followed by "[" + extra + "]" when extra is given.
// nullopt when GG_PZ has no such row (the header is left as it is).
std::optional<QString> billSummary(db::Database& db, const QString& kind, const QString& extra = {});
// The summary of a kind whose name billSummary(db, kind) gave, with `extra`
// as billSummary adds it.
QString billSummaryWith(const QString& kindName, const QString& extra);
// The read billSummary runs (for Database::readAhead): one row of one
// column, the print-format name, when there is one.
db::Database::Read billSummaryRead(db::Database& db, const QString& kind);
// The kind's name billSummary makes of the print-format name that read gave.
QString billKindName(QString fullName);

// The distinct non-empty values of `column` in `table` (sorted), with the
// rows restricted by `condition` (" where ..." with bound values, may be
// empty); with `withAll`, "全部" comes first. Names must be plain identifiers.
QStringList distinctValues(db::Database& db, const QString& table, const QString& column,
                           const SqlFilter& condition = {}, bool withAll = false);

// One account of a chart-of-accounts list with its opening balances.
struct SubjectRow {
    QString id;        // ID
    QString code;      // BM
    QString name;      // MC (indented in the closing-window form)
    int level = 0;     // CC
    QString direction; // FX: "借" debit, otherwise credit
    QString parent;    // FL
    bool byPartner = false;    // FZ_DW
    bool byDepartment = false; // FZ_BM
    bool byEmployee = false;   // FZ_YG
    Decimal openingDebit;      // NC_JF
    Decimal openingCredit;     // NC_DF
    Decimal yearDebit;         // LJ_JF
    Decimal yearCredit;        // LJ_DF
    Decimal opening;           // NC: opening balance in the account's direction
    Decimal balance;           // YE: balance in the account's direction
};

// Merges the approved opening account balances (QCKMD_ZB/QCKMD_MX) of
// `year` into `chart`: lines of the five class roots (FL "*") are skipped;
// the lines of one account (ID, case ignored) are summed in SQL over every
// approved bill of the year; an account not in the chart adds a row; the
// sums of opening and year debit/credit are added to the row, and the row's
// NC/YE are set from the summed net amounts in the account's direction when
// those are not zero. With `indent`, every
// chart row's name is first indented by 2 blanks per level. Without a year
// the chart comes back unchanged (apart from the indentation).
QList<SubjectRow> mergeSubjectOpeningBalances(db::Database& db, QList<SubjectRow> chart, bool indent,
                                              std::optional<int> year);

// The summary every opening bill of the year-end begins with ("年初结转").
QString yearEndSummary();
// Whether the year-end wrote opening bills (stock, accounts, partners:
// QCKCD_ZB, QCKMD_ZB, QCWLD_ZB with yearEndSummary()) dated from `from` up
// to, not including, `to`: the year before such a date was carried and may
// have been cleaned up.
bool yearEndBillsExist(db::Database& db, const QDate& from, const QDate& to);

} // namespace lc
