#include "bills/SerialLines.h"

#include "bills/BillDocument.h"
#include "core/SerialNumbers.h"

#include <utility>

namespace lc::bills {

int spreadLines(BillDocument& doc, int row, const QList<LineValues>& values)
{
    RecordSet& lines = doc.lines();
    if (values.isEmpty() || row < 0 || row >= lines.rowCount())
        return 0;

    BillDocument::RecalcGuard quiet(doc);
    RecordSet::Batch batch(lines);
    // The line as it stands is the pattern of every further line.
    QList<std::pair<int, QVariant>> pattern;
    const RecordRow source = lines.row(row);
    for (int f = 0; f < lines.fieldCount(); ++f) {
        const QString& name = lines.field(f).name;
        const QVariant value = source.value(f);
        if (name.compare(QLatin1String("ID"), Qt::CaseInsensitive) != 0
            && name.compare(QLatin1String("XH"), Qt::CaseInsensitive) != 0 && !value.isNull())
            pattern.append({f, value});
    }
    // The values by field index, fields the lines lack left out.
    QList<QList<std::pair<int, QVariant>>> indexed;
    indexed.reserve(values.size());
    for (const LineValues& line : values) {
        QList<std::pair<int, QVariant>> own;
        for (const auto& [field, value] : line) {
            const int f = lines.fieldIndex(field);
            if (f >= 0)
                own.append({f, value});
        }
        indexed.append(own);
    }
    const auto fill = [&](int r, int index) {
        for (const auto& [field, value] : std::as_const(indexed.at(index)))
            lines.setValue(r, field, value);
    };
    fill(row, 0);
    const int xh = lines.fieldIndex(QStringLiteral("XH"));
    return lines.appendRows(int(values.size()) - 1, [&](RecordSet& set, int r, int index) {
        // Numbered as lines appended one by one are: every line of the batch
        // is in the set when the insert hooks run.
        if (xh >= 0)
            set.setValue(r, xh, qint64(r + 1));
        for (const auto& [field, value] : std::as_const(pattern))
            set.setValue(r, field, value);
        fill(r, index + 1);
    });
}

int spreadSerialNumbers(BillDocument& doc, int row, const QStringList& numbers)
{
    RecordSet& lines = doc.lines();
    if (row < 0 || row >= lines.rowCount())
        return 0;
    const QVariant price = lines.row(row).value(QStringLiteral("DJ"));
    const QVariant one = qint64(1);
    QList<LineValues> values;
    values.reserve(numbers.size());
    for (const QString& s : numbers) {
        const QString t = normalSerial(s);
        if (!t.isEmpty())
            values.append({{QStringLiteral("CHKH"), t}, {QStringLiteral("SL"), one}, {QStringLiteral("JE"), price}});
    }
    return spreadLines(doc, row, values);
}

} // namespace lc::bills
