/*
 * Turns a bill's column table into field settings on the line set, a list of cost fields, and the
 * arrangement of the grid. The fields are defined before the lines are opened, the grid is
 * prepared after a load.
 */
#include "bills/forms/BillLayout.h"

#include "core/DataModule.h"
#include "core/NumericEntry.h"
#include "core/RecordSet.h"
#include "core/forms/DataGrid.h"

namespace lc::bills {

void defineBillColumns(RecordSet& lines, std::span<const GridColumn> columns)
{
    applyGridColumns(lines, columns);
    QStringList numeric;
    for (const GridColumn& c : columns)
        if (c.numeric)
            numeric << c.fieldName();
    if (!numeric.isEmpty())
        attachNumericEntry(lines, numeric);
}

// Columns DJ and JE marked as cost give "[DJ][JE]"; without cost columns the list is empty.
QString billCostList(std::span<const GridColumn> columns)
{
    QString list;
    for (const GridColumn& c : columns)
        if (c.cost)
            list += QLatin1Char('[') + QString::fromLatin1(c.field) + QLatin1Char(']');
    return list;
}

void prepareBillGrid(DataGrid& grid, TFormDM& dm, const QString& kind, const BillLayout& layout)
{
    int position = 0;
    for (const GridColumn& c : layout.columns) {
        const int column = grid.columnOf(QString::fromLatin1(c.field));
        // The position advances only for titled columns the grid has, so skipped ones leave no
        // gap.
        if (column >= 0 && *c.title)
            grid.moveColumn(column, position++);
    }
    try {
        // Comes after the moves, because the operator's stored layout overrides the designed
        // order.
        grid.applyGridLayout(dm.main(), dm.state(), kind, billCostList(layout.columns));
    } catch (const std::exception&) {
        // the designed layout stays
    }
    grid.markEditableColumns();
    QStringList sums;
    for (const GridColumn& c : layout.columns)
        if (c.footer)
            sums << QString::fromLatin1(c.field);
    if (!sums.isEmpty()) {
        grid.setGridFooter(QString::fromLatin1(layout.footerLabelField), sums, true);
        grid.setFooterLabelText(QString::fromUtf8(layout.footerLabel));
    }
    for (const GridColumn& c : layout.columns)
        if (c.button)
            grid.setButtonColumn(QString::fromLatin1(c.field));
}

} // namespace lc::bills
