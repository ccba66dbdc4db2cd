/*
 * Turns a table of column declarations into field definitions or field changes on a record set.
 * applyGridColumns picks the path by whether the set is open: before opening, titled columns go
 * through gridField and are handed over as whole definitions; afterwards the existing fields are
 * adjusted one property at a time. Both paths take visibility and display format from the same two
 * helpers, so a change to either helper reaches both.
 */
#include "core/GridColumn.h"

#include "core/GridLayouts.h"
#include "core/RecordSet.h"

#include <QStringList>

namespace lc {

namespace {

bool visibleIn(const GridColumn& c, const GridColumnRules& rules)
{
    return c.shown && !(c.cost && rules.hideCost);
}

// The display format the column asks for; empty leaves the field's.
QString displayFormatOf(const GridColumn& c)
{
    // Decimals are tested first and win over the format: a Date column with decimals 2 would get
    // "0.00".
    if (c.decimals >= 0)
        return decimalFormatText(c.decimals);
    if (c.format == ColumnFormat::Date)
        return QStringLiteral("yyyy-MM-dd");
    return {};
}

} // namespace

RecordField gridField(const GridColumn& column, const GridColumnRules& rules)
{
    RecordField f;
    f.name = column.fieldName();
    f.label = column.titleText();
    f.displayWidth = column.width;
    f.readOnly = rules.readOnly || !column.editable;
    f.visible = visibleIn(column, rules);
    f.tag = column.tag;
    f.runtime = rules.runtime;
    switch (column.format) {
    case ColumnFormat::Field: break;
    case ColumnFormat::Date: f.type = FieldType::DateTime; break;
    case ColumnFormat::Flag: f.type = FieldType::Flag; break;
    case ColumnFormat::Number:
        f.type = FieldType::Decimal;
        // The scale is 4 whatever decimals says; with decimals 2 the field shows "0.00" but still
        // has scale 4.
        f.scale = 4;
        break;
    }
    f.displayFormat = displayFormatOf(column);
    return f;
}

void applyGridColumns(RecordSet& set, std::span<const GridColumn> columns, const GridColumnRules& rules)
{
    if (!set.isOpen()) {
        for (const GridColumn& c : columns) {
            // Reads the first character, so title must point to a string, if only an empty one,
            // and never be null.
            if (*c.title)
                set.defineField(gridField(c, rules));
            else
                set.setVisible(c.fieldName(), visibleIn(c, rules));
        }
        return;
    }
    if (rules.onlyListed) {
        const QStringList listed = gridFieldNames(columns);
        for (int i = 0; i < set.fieldCount(); ++i) {
            const QString name = set.field(i).name;
            if (!listed.contains(name, Qt::CaseInsensitive))
                set.setVisible(name, false);
        }
    }
    for (const GridColumn& c : columns) {
        const QString name = c.fieldName();
        if (set.fieldIndex(name) < 0)
            continue;
        if (*c.title)
            set.setLabel(name, c.titleText());
        set.setReadOnly(name, rules.readOnly || !c.editable);
        set.setVisible(name, visibleIn(c, rules));
        const QString format = displayFormatOf(c);
        // An empty format means the column asks for none, so the field's present one is left in
        // place.
        if (!format.isEmpty())
            set.setDisplayFormat(name, format);
    }
}

QStringList gridFieldNames(std::span<const GridColumn> columns)
{
    QStringList names;
    names.reserve(qsizetype(columns.size()));
    for (const GridColumn& c : columns)
        names << c.fieldName();
    return names;
}

} // namespace lc
