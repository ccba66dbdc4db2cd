#pragma once
// One column of a grid as a window, a picker or a list declares it, and the
// one way a table of them reaches a record set (and so its DataGrid).

#include <QString>
#include <QStringList>

#include <span>

namespace lc {

class RecordSet;
struct RecordField;

// How a column's values are typed and shown beyond what its field has.
enum class ColumnFormat : unsigned char {
    Field,  // the field's own type and display format
    Date,   // a date-time shown "yyyy-MM-dd"
    Number, // an exact decimal kept to 4 places (shown so unless `decimals` says)
    Flag,   // a 'T'/'F' flag shown as a tick
};

// One column, in the designed order. Titles are UTF-8; a "|" makes a
// two-level title. Widths are characters (0: the view's choice). Tables of
// them are constexpr, written with designated initializers in this order.
struct GridColumn {
    const char* field = "";
    const char* title = ""; // empty: the field's label stays (only its flags are set)
    int width = 0;
    bool editable = false; // typed into (blue title); others are read-only
    bool shown = true;     // shown by default; the column set-up may show a hidden one
    bool footer = false;   // summed in the footer
    bool button = false;   // a button cell opening the field's picker
    bool cost = false;     // a cost column, hidden from users who may not see costs
    bool numeric = false;  // typed numbers pass the numeric-entry check
    ColumnFormat format = ColumnFormat::Field;
    int decimals = -1; // shown with this many decimals ("0.00" for 2); -1: as the field shows them
    int tag = 0;       // the field's tag (gridtag::NoLayout keeps it out of the layout table)

    QString fieldName() const { return QString::fromLatin1(field); }
    QString titleText() const { return QString::fromUtf8(title); }
};

// What applies to every column of one table.
struct GridColumnRules {
    bool hideCost = false;   // cost columns are hidden (an operator without SEE_CB)
    bool readOnly = false;   // every column is read-only, the editable ones too
    bool runtime = false;    // the fields are the set's own, not a query's columns
    bool onlyListed = false; // an open set: the fields no column names are hidden
};

// The definition a titled column gives its field: name, title, width,
// read-only flag, visibility, tag, and the type and display format its
// format and decimals ask for.
RecordField gridField(const GridColumn& column, const GridColumnRules& rules = {});

// Applies the columns to the set.
// - A closed set (before open): each titled column becomes the definition of
//   its field (replacing one given before); an untitled column sets only the
//   visibility of the field the query brings.
// - An open set: each column whose field the set has changes that field's
//   title (when it has one), read-only flag, visibility and display format
//   (when its format or decimals give one); fields the set lacks are passed
//   over, and with `onlyListed` every other field is hidden.
void applyGridColumns(RecordSet& set, std::span<const GridColumn> columns, const GridColumnRules& rules = {});

// The columns' fields in their order.
QStringList gridFieldNames(std::span<const GridColumn> columns);

} // namespace lc
