#include "bills/SerialLines.h"

#include "bills/BillDocument.h"

#include <utility>

namespace lc::bills {

int spreadSerialNumbers(BillDocument& doc, int row, const QStringList& numbers)
{
    RecordSet& lines = doc.lines();
    QStringList wanted;
    wanted.reserve(numbers.size());
    for (const QString& s : numbers) {
        const QString t = s.trimmed();
        if (!t.isEmpty())
            wanted << t;
    }
    if (wanted.isEmpty() || row < 0 || row >= lines.rowCount())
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
    const int chkh = lines.fieldIndex(QStringLiteral("CHKH"));
    const int sl = lines.fieldIndex(QStringLiteral("SL"));
    const int je = lines.fieldIndex(QStringLiteral("JE"));
    const QVariant price = source.value(QStringLiteral("DJ"));
    const QVariant one = qint64(1);
    const auto fill = [&](int r, const QString& number) {
        lines.setValue(r, chkh, number);
        lines.setValue(r, sl, one);
        lines.setValue(r, je, price);
    };
    fill(row, wanted.first());
    const int xh = lines.fieldIndex(QStringLiteral("XH"));
    return lines.appendRows(int(wanted.size()) - 1, [&](RecordSet& set, int r, int index) {
        // Numbered as lines appended one by one are: every line of the batch
        // is in the set when the insert hooks run.
        if (xh >= 0)
            set.setValue(r, xh, qint64(r + 1));
        for (const auto& [field, value] : std::as_const(pattern))
            set.setValue(r, field, value);
        fill(r, wanted.at(index + 1));
    });
}

} // namespace lc::bills
