#pragma once
// The declared layout of a bill window: its line grid's columns and its own
// header inputs, as tables a window hands to the frame (TGoodsBillWindow) or
// applies itself through the helpers below.

#include <QStringList>

#include <span>

namespace lc {
class DataGrid;
class RecordSet;
class TFormDM;
} // namespace lc

namespace lc::bills {

// One column of the line grid, in the designed order. Titles with "|" make
// two-level titles; widths are characters. An operator's stored layout
// overrides order, widths and visibility.
struct BillGridColumn {
    const char* field = "";
    const char* title = "";
    int width = 0;
    bool editable = false; // typed into (blue title); others are read-only
    bool shown = true;     // shown by default; the column set-up can show a hidden one
    bool footer = false;   // summed in the footer
    bool button = false;   // a button cell opening the field's picker
    bool cost = false;     // a cost column, hidden from users who may not see costs
    bool numeric = false;  // typed numbers pass the numeric-entry check
    // Stays as it is when the bill is approved (an editable one can still be
    // typed into; the kind's approvedLineFields save it).
    bool afterApproval = false;
    // The column's own decimals (whole months, say) in place of the account
    // set's decimal formats; -1: those formats.
    int decimals = -1;
};

// One header input of the kind's own (beyond number, date, summary, remark).
struct BillHeaderField {
    enum class Kind { Warehouse };
    Kind kind = Kind::Warehouse;
    const char* field = "";      // "CKBM"
    const char* nameField = "";  // "CKMC", written with the code
    const char* caption = "";    // "仓库："
    const char* objectName = ""; // "DBLookupComboboxEh_CK"
    int width = 14;              // characters
    bool remembersDefault = false; // the choice becomes the operator's default warehouse
    const char* hotKeyAction = ""; // the hot-key action that focuses it ("focusWarehouse")
    // The list shows every active warehouse, not only the operator's (a
    // transfer's receiving warehouse).
    bool everyWarehouse = false;
};

struct BillLayout {
    std::span<const BillGridColumn> columns;
    std::span<const BillHeaderField> header;
    const char* footerLabelField = "SPBM";
    const char* footerLabel = "合  计";
    bool importButton = false; // "导入[&I]" on the line tool bar
};

// Defines the columns' fields on the (not yet opened) lines: titles, widths,
// read-only and visibility, numeric entry checks. A column without a title
// only sets those flags on the table's field (hidden fields such as ID).
void defineBillColumns(RecordSet& lines, std::span<const BillGridColumn> columns);
// The cost list the grid layout and the column set-up treat as costs: "[DJ][JE]".
QString billCostList(std::span<const BillGridColumn> columns);
// After a load: the designed order, the operator's stored layout of `kind`,
// editable titles, the footer and the button columns.
void prepareBillGrid(DataGrid& grid, TFormDM& dm, const QString& kind, const BillLayout& layout);

} // namespace lc::bills
