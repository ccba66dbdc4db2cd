#pragma once

#include <QList>
#include <QString>

namespace lc {
class RecordSet;
}

namespace lc::reports {

// A value column the analysis chart offers: its name and its title with the
// first "|" removed (实际入库|金额 -> 实际入库金额).
struct ChartField {
    QString name;
    QString title;
};

// The decimal columns of a result the chart offers, in field order: the
// visible ones (cost columns hidden from the user are not), and without
// XSCB, XSML and XSMLL when hideCost.
QList<ChartField> chartFields(const RecordSet& set, bool hideCost);

// The field drawn first: `wanted` when offered, else the first offered one
// (empty when none).
QString initialChartField(const QList<ChartField>& fields, const QString& wanted);

struct ChartPoint {
    QString label;
    double value = 0; // for drawing only
};

// One point per row of the set, labelled by `labelField`, valued by
// `valueField` (an empty cell is 0); rows whose text cells read `skipLabel`
// (the totals row "合计") are left out.
QList<ChartPoint> chartPoints(const RecordSet& set, const QString& labelField, const QString& valueField,
                              const QString& skipLabel = QStringLiteral("合计"));

} // namespace lc::reports
