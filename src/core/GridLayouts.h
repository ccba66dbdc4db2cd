#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace lc {

class Interaction;
class RecordSet;
struct LoginState;

namespace db {
class Database;
}

// Grid layouts and decimal formats, GUI-free: what the data grid and the
// "表栏设置" dialog apply and store.
//
// Column tags with a meaning here (RecordField::tag):
//   1  the column is left out of the layout table,
//   2  a numeric column keeps its own display format,
//   99 never switched by DataGrid::setEditableColumnsReadOnly.
namespace gridtag {
constexpr int NoLayout = 1;
constexpr int OwnFormat = 2;
constexpr int KeepReadOnly = 99;
} // namespace gridtag

// --- cost and price columns ---------------------------------------------------

// JJ, GZJ, CBJJ, KCJE, XSCB, XSML, XSMLL.
const QStringList& costFieldNames();
// Whether the field is a cost column: one of the seven, or named as "[NAME]"
// in the caller's extra list (case-insensitive).
bool isCostField(const QString& field, const QString& extraCostList = {});
// Whether the operator must not see this column.
bool hidesCostField(const LoginState& state, const QString& field, const QString& extraCostList = {});

// PFJ, LSJ, HYJ, P1..P5, JJ.
const QStringList& priceFieldNames();
// Only the price fields are touched: JJ is hidden when the operator may not
// see costs and otherwise left alone; every other price field is shown
// exactly when `visibleList` names it (a comma-separated list of names). An
// empty list changes nothing.
void showPriceFields(RecordSet& set, const QString& visibleList, const LoginState& state);

// Every field named in `fieldList` (comma-separated, case-insensitive) gets
// the read-only flag; returns the names of the fields it touched, as the set
// spells them.
QStringList setFieldsReadOnly(RecordSet& set, const QString& fieldList, bool readOnly);

// --- decimal formats (GG_TB_XS) ------------------------------------------------

// The decimals of a field no rule names, and of a rule whose count is
// cleared or impossible.
inline constexpr int kDefaultDecimals = 2;

// The decimals a stored GG_TB_XS count stands for: 0..4 as they are; a
// cleared (nullopt) or impossible count gives kDefaultDecimals. The one
// reading of the table's counts, for what the grids show and for what the
// login state computes with (loadSettings).
int decimalPlaces(std::optional<qint64> stored);

// The decimals per field name of the account set, read once.
class DecimalFormats {
public:
    struct Rule {
        int xh = 0;
        QString item;   // XM
        int decimals = kDefaultDecimals; // XSW through decimalPlaces()
        QString range;  // FW: ",SL,KCSL,"
    };

    DecimalFormats() = default;
    explicit DecimalFormats(QList<Rule> rules) : m_rules(std::move(rules)) {}
    // The rows of GG_TB_XS in XH order. Throws db::DbError.
    static DecimalFormats load(db::Database& db);

    const QList<Rule>& rules() const { return m_rules; }
    // The decimals of the first rule whose range holds "," + field + ","
    // (compared as plain text, ignoring case); nullopt when none does.
    std::optional<int> decimalsFor(const QString& field) const;
    // The decimals of the field, kDefaultDecimals without a rule.
    int decimalsOf(const QString& field) const;
    // "0.00" without a rule; else "0." followed by one zero per decimal
    // ("0." for 0 decimals, "0.000" for 3).
    QString formatFor(const QString& field) const;

private:
    QList<Rule> m_rules;
};

// "0." + `decimals` zeros.
QString decimalFormatText(int decimals);

// Gives every Decimal field of the set the display format of its name. With
// `keepOwnFormats`, fields tagged 2 keep theirs (the grid layout's rule).
void applyDecimalFormats(RecordSet& set, const DecimalFormats& formats, bool keepOwnFormats = false);
// Reads GG_TB_XS and applies it (throws db::DbError).
void applyDecimalFormats(RecordSet& set, db::Database& db);
// The same for a picker's or editor's numbers, fields tagged 2 keeping their
// own; when GG_TB_XS cannot be read the set keeps its formats (the list
// still shows).
void applyPickerDecimalFormats(RecordSet& set, db::Database& db);

// --- stored layouts (GG_TB_GS, GG_TB_LS) ------------------------------------------

// One row of GG_TB_GS.
struct GridColumnLayout {
    int xh = 0;          // the column's position in the grid, from 0
    QString oldTitle;    // DisplayName_Old: the designed title
    QString newTitle;    // DisplayName_New: the operator's title; empty keeps the designed one
    int width = 0;       // DisplayWidth, pixels; 0 or less keeps the current width
    bool shown = true;   // AllowDisplay

    bool operator==(const GridColumnLayout&) const = default;
};

// One operator's layout of one grid.
struct GridLayoutData {
    QList<GridColumnLayout> columns; // in XH order
    std::optional<int> frozen;       // GG_TB_LS.LS; nullopt without a row

    bool isEmpty() const { return columns.isEmpty() && !frozen.has_value(); }
    bool operator==(const GridLayoutData&) const = default;
};

// Reading and writing layouts by operator code and layout name (the window's
// or report's code). Every value is a bound parameter.
class GridLayoutStore {
public:
    // Throws db::DbError.
    static GridLayoutData load(db::Database& db, const QString& operatorCode, const QString& layoutName);
    // Replaces the operator's layout rows of both tables in one transaction
    // (a nested one inside the caller's). An empty `frozen` removes the
    // GG_TB_LS row. Throws db::DbError after rolling back.
    static void save(db::Database& db, const QString& operatorCode, const QString& layoutName,
                     const GridLayoutData& layout);
    // Removes the operator's layout of the grid (both tables), in one transaction.
    static void reset(db::Database& db, const QString& operatorCode, const QString& layoutName);
    // As save(), showing "保存成功！" or "保存失败！原因：" + the error (caption
    // "提示："); returns whether it saved.
    static bool save(db::Database& db, Interaction& ui, const QString& operatorCode, const QString& layoutName,
                     const GridLayoutData& layout);
};

// --- applying a layout ---------------------------------------------------------------

// A grid column as the layout sees it.
struct GridColumnInfo {
    QString field;        // the field name
    QString title;        // the designed title
    int width = 0;        // current width, pixels
    bool visible = true;  // current visibility
    int tag = 0;
    int position = -1;    // current visual position; -1 = its index
};

// What a grid does with one column after a layout is applied.
struct GridColumnPlacement {
    int column = 0;     // index of the column (the field)
    int position = 0;   // visual position, 0 = leftmost
    int width = 0;      // pixels; 0 or less keeps the current width
    bool visible = true;
    QString title;      // the title to show
};

struct GridPlacement {
    QList<GridColumnPlacement> columns; // one per grid column, by index
    int frozen = -1;                    // columns to freeze; -1 leaves the grid's count
};

// Places the columns by a stored layout:
// - a layout row belongs to the column with its designed title (the first
//   one not yet taken), else to the column whose index is its XH; a column
//   tagged 1 takes no row;
// - a column with a row gets its width, visibility, position (XH) and a
//   non-empty new title; others keep theirs and follow in their order;
// - a cost column is hidden whenever the operator lacks SEE_CB, whatever the
//   layout says;
// - a stored frozen count is used when it is above 0 and below the number
//   of columns.
GridPlacement placeGridColumns(const QList<GridColumnInfo>& columns, const GridLayoutData& layout,
                               const LoginState& state, const QString& extraCostList = {});

// The rows the "表栏设置" dialog starts with: the stored rows (their widths
// and positions refreshed from the grid) or, without any, one row per column
// not tagged 1, from the grid as it stands. The frozen count defaults to
// `currentFrozen`.
GridLayoutData gridSetupRows(const QList<GridColumnInfo>& columns, const GridLayoutData& stored, int currentFrozen);

// The index in `columns` of the column a layout row belongs to, -1 when none
// (the rule of placeGridColumns).
int columnOfLayoutRow(const QList<GridColumnInfo>& columns, const GridLayoutData& layout, int row);

// The closing check of the setup dialog: with V rows shown, a frozen count
// of V or more refuses with "显示列不能少于" + (count + 1) + "！". Returns the
// message, empty when the rows may be applied.
QString checkFrozenCount(const GridLayoutData& layout);

} // namespace lc
