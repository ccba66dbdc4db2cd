#pragma once

#include "core/Decimal.h"
#include "core/GridLayouts.h"

#include <QColor>
#include <QHash>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class QHeaderView;
class QTableView;

namespace lc {

class RecordSet;
class RecordSetModel;
struct LoginState;

namespace db {
class Database;
}

namespace detail {
class GridView;
class GridProxyModel;
class GridDelegate;
class GridFooter;
} // namespace detail

// The one data grid of every window: a table over a RecordSet (through its
// own RecordSetModel) with
// - a footer row of exact sums (setGridFooter),
// - columns frozen at the left (setFrozenColumns),
// - read-only columns and coloured titles; editable columns are marked by a
//   blue title (editableTitleColor()),
// - check boxes for flag fields and button cells (setButtonColumn),
// - sort by clicking a title (ascending first, a second click descending),
// - the operator's layout (titles, widths, order, visibility, frozen count)
//   applied from GG_TB_GS/GG_TB_LS; cost columns stay hidden whenever the
//   operator lacks SEE_CB, whatever a layout or a window says.
// A column is the field of the same index; it is shown while its field is
// visible (and not a hidden cost column).
class DataGrid : public QWidget {
    Q_OBJECT
public:
    explicit DataGrid(QWidget* parent = nullptr);
    ~DataGrid() override;

    // The set is not owned; the grid makes its own model.
    void setRecordSet(RecordSet* set);
    RecordSet* recordSet() const;
    RecordSetModel* model() const;
    QTableView* view() const;
    // The column of a field (case-insensitive), -1 when there is none.
    int columnOf(const QString& field) const;
    int currentRow() const;

    // --- layout ---------------------------------------------------------------

    // Decimal formats from GG_TB_XS (fields tagged 2 keep theirs), cost
    // hiding, and the operator's stored layout named `layoutName` (none for an
    // empty name). Called after the set is opened. Throws db::DbError.
    void applyGridLayout(db::Database& db, const LoginState& state, const QString& layoutName,
                         const QString& extraCostList = {});
    // Cost hiding only (no database).
    void setCostRule(bool hideCost, const QString& extraCostList = {});
    bool hidesCost() const { return m_hideCost; }
    QString extraCostList() const { return m_extraCost; }
    QString layoutName() const { return m_layoutName; }

    // The columns as the layout rules see them (designed titles, current
    // widths, visibility and places).
    QList<GridColumnInfo> columnInfos() const;
    // Titles, widths, visibility (of the field too), places and frozen count.
    void applyPlacement(const GridPlacement& placement);

    QString columnTitle(int column) const;    // as shown
    QString designedTitle(int column) const;  // the field's label
    void setColumnTitle(int column, const QString& title); // empty: the designed one
    int columnWidth(int column) const;
    void setColumnWidth(int column, int width);
    bool isColumnShown(int column) const;
    int columnPosition(int column) const;     // visual place, 0 = leftmost
    void moveColumn(int column, int position);

    void setFrozenColumns(int count);
    int frozenColumns() const { return m_frozen; }

    // --- titles and read-only columns ------------------------------------------

    static QColor editableTitleColor() { return QColor(0, 0, 255); }
    void setTitleColor(const QString& field, const QColor& color); // invalid: the default
    QColor titleColor(int column) const;
    // Every field in the comma-separated list gets the read-only flag and the
    // title colour (an invalid colour leaves the colour).
    void setColumnsReadOnly(const QString& fieldList, bool readOnly, const QColor& titleColor);
    // Colours the title of every editable visible column blue.
    void markEditableColumns();
    // Sets the flag on every column whose title is blue, except those tagged 99.
    void setEditableColumnsReadOnly(bool readOnly);
    // Shows the price columns the list names (see showPriceFields).
    void showPriceColumns(const QString& visibleList);

    // --- row colours ---------------------------------------------------------------

    // The text colour of a row (grey for records not in use, say); an
    // invalid colour keeps the grid's own. Pass an empty function to drop it.
    using RowColour = std::function<QColor(int row)>;
    void setRowTextColour(RowColour colour);
    // The text colour of one cell (a debt painted red in its column); it
    // comes before the row's. An invalid colour keeps the row's or the grid's.
    using CellColour = std::function<QColor(int row, int column)>;
    void setCellTextColour(CellColour colour);
    // The alignment of a field's cells in place of its type's (a computed
    // text of figures to the right).
    void setFieldAlignment(const QString& field, Qt::Alignment alignment);

    // --- footer -----------------------------------------------------------------

    // One footer row: the label field's column shows "合计" (plain) or
    // "合计(记录:" + rows + ")"; a numeric column named in `sumFields` shows
    // the exact sum of its values over the visible rows; others nothing.
    void setGridFooter(const QString& labelField, const QStringList& sumFields, bool plain = false);
    // The plain footer's label text in place of "合计" (a window's own "合  计").
    void setFooterLabelText(const QString& text) { m_footerText = text; }
    void clearGridFooter();
    bool hasFooter() const;
    // Footer texts the window computes itself (a bill's declared totals):
    // asked first for every listed column (a text column too); nullopt falls
    // back to the sum of a numeric one.
    using FooterTextFunction = std::function<std::optional<QString>(const QString& field)>;
    void setFooterTextFunction(FooterTextFunction function) { m_footerFunction = std::move(function); }
    // The width a footer cell needs to show `text` whole; a summed column
    // narrower than its total is widened to it.
    int footerTextWidth(const QString& text) const;
    // What the footer shows under a column (empty without a footer).
    QString footerText(int column) const;
    QString footerText(const QString& field) const;
    // The exact sum of a numeric column over the visible rows.
    Decimal columnSum(int column) const;

    // --- cells --------------------------------------------------------------------

    // The cells of the field show a small button; a click emits buttonClicked.
    void setButtonColumn(const QString& field, const QString& caption = QStringLiteral("…"));
    bool isButtonColumn(int column) const;
    QString buttonCaption(int column) const;

    // --- sorting --------------------------------------------------------------------

    // A title click: sorts the set by the column, ascending unless the
    // title shows the ascending marker. Nothing for a closed set or a binary
    // field. An open editor is committed first.
    void sortByTitle(int column);

    // --- editing --------------------------------------------------------------------

    // Writes an open cell editor into the set; false when the set refused it
    // (the editor stays open).
    bool commitEditor();
    bool isEditing() const;
    // commitEditor, then the set's pending changes.
    bool hasPendingChanges();
    // commitEditor, then RecordSet::save.
    bool save(bool quiet = false);
    // A grid only looked at: no cell editor opens, a double click is only a
    // double click (false gives back the editing triggers).
    void setViewOnly(bool viewOnly);

    // --- lines added from the keyboard -------------------------------------------------

    // A grid of lines that the keyboard extends (a bill's lines): Down on
    // the last row, and Tab or Enter on the last editable column of the last
    // row, ask `add` for a row after that row; "+" (no cell in edit) asks for
    // one after the current row. Tab and Enter go from editable column to
    // editable column, on to the next row's first. `add` writes nothing
    // itself when it refuses (a bill that cannot change, a line still blank)
    // and returns the new row, or -1: the cursor then stays. A new row gets
    // the cursor on its first editable column. An empty function (the
    // default) leaves the keys as the view has them.
    using RowAdder = std::function<int(int after)>;
    void setRowAdder(RowAdder add) { m_rowAdder = std::move(add); }
    bool addsRows() const { return bool(m_rowAdder); }

Q_SIGNALS:
    void buttonClicked(int row, const QString& field);
    void sorted(int column, Qt::SortOrder order);

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class detail::GridFooter;
    friend class detail::GridDelegate;
    friend class detail::GridProxyModel;
    friend class detail::GridView;

    QString fieldKey(int column) const;
    bool costHidden(int column) const;
    void refreshColumns();
    void refreshColumn(int column);
    int defaultWidth(int column) const;
    void updateSortIndicator();
    void updateFrozen();
    // Gives the frozen columns' view the rows (and the main view's
    // selection), or takes them away.
    void attachFrozenView(bool attach);
    void updateFrozenGeometry();
    void footerChanged();
    void fitFooterColumns();
    void headerTitlesChanged();
    // footerText, the sums taken from `sums` (filled as they are computed).
    QString footerText(int column, QHash<int, Decimal>* sums) const;
    // What the footer paints: the sums are computed once per change of the
    // rows (footerChanged), not for every cell of every paint.
    QString paintedFooterText(int column);
    // The editable shown columns in their visual order (for row `row`).
    QList<int> editableColumns(int row) const;
    // The cell after `current` for Tab and Enter when rows are added from
    // the keyboard: the next editable column, the next row's first, or a
    // row added after the last (`current` when none is added); an invalid
    // index when the row has nothing editable (the view's own move then).
    QModelIndex nextEditableCell(const QModelIndex& current);
    // A row from m_rowAdder after `after`, at its first editable column
    // (invalid when none was added).
    QModelIndex addedRowCell(int after);

    QPointer<RecordSet> m_set;
    RecordSetModel* m_model = nullptr;
    detail::GridProxyModel* m_proxy = nullptr;
    detail::GridView* m_view = nullptr;
    detail::GridView* m_frozenView = nullptr;
    detail::GridDelegate* m_delegate = nullptr;       // of m_view
    detail::GridDelegate* m_frozenDelegate = nullptr; // of m_frozenView
    detail::GridFooter* m_footer = nullptr;
    RowColour m_rowTextColour;
    CellColour m_cellTextColour;
    QHash<QString, Qt::Alignment> m_alignments; // by upper-case field name

    bool m_hideCost = false;
    QString m_extraCost;
    QString m_layoutName;
    int m_frozen = 0;
    QHash<QString, QString> m_titles;   // upper field name -> title shown
    QHash<QString, QColor> m_titleColors;
    QHash<QString, int> m_widths;       // upper field name -> width set by a layout or the user
    QHash<QString, QString> m_buttons;  // upper field name -> caption

    bool m_footerOn = false;
    QString m_footerLabel;
    QStringList m_footerSums;
    bool m_footerPlain = false;
    QString m_footerText;
    FooterTextFunction m_footerFunction;
    QHash<int, Decimal> m_paintedSums; // column -> sum, until the rows change
    bool m_footerFitQueued = false;
    RowAdder m_rowAdder;
    bool m_syncing = false;
};

} // namespace lc
