/*
 * Turns an open result set into chart input: the columns worth plotting, the one drawn first, and
 * label and value pairs. The functions share no state; a name from chartFields passes through
 * initialChartField and serves chartPoints as its value field.
 */
#include "reports/ChartData.h"

#include "core/Decimal.h"
#include "core/RecordSet.h"

namespace lc::reports {

QList<ChartField> chartFields(const RecordSet& set, bool hideCost)
{
    static const QStringList saleCost{QStringLiteral("XSCB"), QStringLiteral("XSML"), QStringLiteral("XSMLL")};
    QList<ChartField> out;
    if (!set.isOpen())
        return out;
    for (int i = 0; i < set.fieldCount(); ++i) {
        const RecordField& f = set.field(i);
        if (f.type != FieldType::Decimal || !f.visible)
            continue;
        if (hideCost && saleCost.contains(f.name, Qt::CaseInsensitive))
            continue;
        QString title = f.displayLabel();
        const int bar = title.indexOf(QLatin1Char('|'));
        // Only the first bar goes, so "a|b|c" becomes "ab|c".
        if (bar >= 0)
            title.remove(bar, 1);
        out << ChartField{f.name, title};
    }
    return out;
}

QString initialChartField(const QList<ChartField>& fields, const QString& wanted)
{
    for (const ChartField& f : fields)
        if (f.name.compare(wanted, Qt::CaseInsensitive) == 0)
            return f.name;
    return fields.isEmpty() ? QString() : fields.first().name;
}

QList<ChartPoint> chartPoints(const RecordSet& set, const QString& labelField, const QString& valueField,
                              const QString& skipLabel)
{
    QList<ChartPoint> out;
    // An unknown column gives no points at all rather than a row of zeros.
    if (!set.isOpen() || set.fieldIndex(labelField) < 0 || set.fieldIndex(valueField) < 0)
        return out;
    // The totals caption may sit in any text column, so all of them are tested for each row. The
    // match is exact: a caption with inner blanks such as "合  计" needs its own skipLabel.
    QList<int> textFields;
    for (int i = 0; i < set.fieldCount(); ++i)
        if (set.field(i).type == FieldType::Text)
            textFields << i;
    for (int row = 0; row < set.rowCount(); ++row) {
        const RecordRow r = set.row(row);
        bool totals = false;
        for (int f : textFields)
            if (r.value(set.field(f).name).toString() == skipLabel)
                totals = true;
        if (totals)
            continue;
        out << ChartPoint{r.value(labelField).toString(), Decimal::fromVariant(r.value(valueField)).toDouble()};
    }
    return out;
}

} // namespace lc::reports
