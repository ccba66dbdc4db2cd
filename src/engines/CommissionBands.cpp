/*
 * Loads the commission bands, finds the rate for a margin and looks for two bands that collide.
 * commissionBands returns the list sorted by lower bound, and bandRate takes the first match, so
 * that order decides if two bands contain the same margin. An upper bound of 0 is read as
 * open-ended throughout.
 */
#include "engines/CommissionBands.h"

#include "core/db/Database.h"

#include <algorithm>

namespace lc {

bool CommissionBand::contains(const Decimal& margin) const
{
    // With lower 10 and upper 20, a margin of 10 is inside and 20 is not, so 20 is left to a band
    // that starts there.
    return lower <= margin && (upper.isZero() || margin < upper);
}

QList<CommissionBand> commissionBands(db::Database& db)
{
    QList<CommissionBand> bands;
    db::Query q = db.query(QStringLiteral("select BM,SX,XX,BL from BM_TCBL order by SX,BM"));
    while (q.next()) {
        CommissionBand b{q.value(0).toString(), Decimal::fromVariant(q.value(1)), Decimal::fromVariant(q.value(2)),
                         Decimal::fromVariant(q.value(3))};
        if (b.isBand())
            bands << b;
    }
    // Nulls sort differently on the two databases: order here.
    std::stable_sort(bands.begin(), bands.end(),
                     [](const CommissionBand& a, const CommissionBand& b) { return a.lower < b.lower; });
    return bands;
}

std::optional<Decimal> bandRate(const QList<CommissionBand>& bands, const Decimal& margin)
{
    for (const CommissionBand& b : bands)
        if (b.contains(margin))
            return b.rate;
    return std::nullopt;
}

std::pair<QString, QString> overlappingBands(const QList<CommissionBand>& bands)
{
    for (int i = 0; i < bands.size(); ++i)
        for (int j = i + 1; j < bands.size(); ++j) {
            const CommissionBand& a = bands[i];
            const CommissionBand& b = bands[j];
            // Bands 0 to 10 and 10 to 20 pass, since 10 <= 10 puts the first below the second; 0
            // to 11 and 10 to 20 collide.
            if (!a.isBand() || !b.isBand())
                continue;
            // [lower, upper) with 0 as no upper bound.
            const bool aBelowB = !a.upper.isZero() && a.upper <= b.lower;
            const bool bBelowA = !b.upper.isZero() && b.upper <= a.lower;
            if (!aBelowB && !bBelowA)
                return {a.code, b.code};
        }
    return {};
}

int commissionMethod(db::Database& db)
{
    db::Query q = db.query(QStringLiteral("select TC from GG_XTBL"));
    const int method = q.next() ? q.value(0).toInt() : 0;
    return method >= 0 && method <= 2 ? method : 0;
}

} // namespace lc
