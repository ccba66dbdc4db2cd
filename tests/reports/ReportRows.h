#pragma once

// A report's rows as texts for comparing: the fields of each row joined by
// "|", decimals without trailing zeros, date-times as their date.
#include "core/Decimal.h"
#include "core/RecordSet.h"
#include "reports/ReportEngine.h"

#include <gtest/gtest.h>

#include <QStringList>

namespace lc::test {

inline QStringList reportRows(db::Database& db, const LoginState& state, const reports::ReportDefinition& def,
                              const reports::ReportFilters& filters, const QStringList& fields, RecordSet& result)
{
    reports::ReportEngine engine(db, state);
    engine.prepareResult(def, result);
    EXPECT_TRUE(engine.run(def, filters, result));
    QStringList l;
    for (int r = 0; r < result.rowCount(); ++r) {
        QStringList cells;
        for (const QString& f : fields) {
            const QVariant v = result.row(r).value(f);
            cells << (result.field(f).type == FieldType::Decimal && !v.isNull()
                          ? Decimal::fromVariant(v).normalized().toString()
                          : result.field(f).type == FieldType::DateTime ? v.toDateTime().date().toString(Qt::ISODate)
                                                                        : v.toString());
        }
        l << cells.join(QLatin1Char('|'));
    }
    return l;
}

} // namespace lc::test
