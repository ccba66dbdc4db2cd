#include "bills/forms/BillLayout.h"

#include "core/DataModule.h"
#include "core/GridLayouts.h"
#include "core/LinePricing.h"
#include "core/RecordSet.h"
#include "core/forms/DataGrid.h"

namespace lc::bills {

void defineBillColumns(RecordSet& lines, std::span<const BillGridColumn> columns)
{
    QStringList numeric;
    for (const BillGridColumn& c : columns) {
        const QString name = QString::fromLatin1(c.field);
        if (*c.title) {
            RecordField f;
            f.name = name;
            f.label = QString::fromUtf8(c.title);
            f.displayWidth = c.width;
            if (c.decimals >= 0) {
                f.displayFormat = decimalFormatText(c.decimals);
                f.tag = gridtag::OwnFormat;
            }
            lines.defineField(f);
            lines.setReadOnly(name, !c.editable);
        }
        lines.setVisible(name, c.shown);
        if (c.afterApproval)
            lines.setTag(name, gridtag::KeepReadOnly);
        if (c.numeric)
            numeric << name;
    }
    if (!numeric.isEmpty())
        attachNumericEntry(lines, numeric);
}

QString billCostList(std::span<const BillGridColumn> columns)
{
    QString list;
    for (const BillGridColumn& c : columns)
        if (c.cost)
            list += QLatin1Char('[') + QString::fromLatin1(c.field) + QLatin1Char(']');
    return list;
}

void prepareBillGrid(DataGrid& grid, TFormDM& dm, const QString& kind, const BillLayout& layout)
{
    int position = 0;
    for (const BillGridColumn& c : layout.columns) {
        const int column = grid.columnOf(QString::fromLatin1(c.field));
        if (column >= 0 && *c.title)
            grid.moveColumn(column, position++);
    }
    try {
        grid.applyGridLayout(dm.main(), dm.state(), kind, billCostList(layout.columns));
    } catch (const std::exception&) {
        // the designed layout stays
    }
    grid.markEditableColumns();
    QStringList sums;
    for (const BillGridColumn& c : layout.columns)
        if (c.footer)
            sums << QString::fromLatin1(c.field);
    if (!sums.isEmpty()) {
        grid.setGridFooter(QString::fromLatin1(layout.footerLabelField), sums, true);
        grid.setFooterLabelText(QString::fromUtf8(layout.footerLabel));
    }
    for (const BillGridColumn& c : layout.columns)
        if (c.button)
            grid.setButtonColumn(QString::fromLatin1(c.field));
}

} // namespace lc::bills
