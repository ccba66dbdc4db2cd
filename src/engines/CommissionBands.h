#pragma once

// The commission bands (BM_TCBL): a rate in percent for a margin from SX
// (inclusive) up to XX (exclusive; 0 leaves the band open upwards). A row
// whose SX + XX is 0 is no band.
#include "core/Decimal.h"

#include <QList>
#include <QString>

#include <optional>

namespace lc {

namespace db {
class Database;
}

struct CommissionBand {
    QString code;
    Decimal lower; // SX
    Decimal upper; // XX, 0: no upper bound
    Decimal rate;  // BL (%)
    bool isBand() const { return !(lower + upper).isZero(); }
    bool contains(const Decimal& margin) const;
};

// The bands of the table, ordered by their lower bound (then code), rows that
// are no band left out. Throws db::DbError.
QList<CommissionBand> commissionBands(db::Database& db);

// The rate of the first band (in that order) containing the margin; nullopt
// when none does.
std::optional<Decimal> bandRate(const QList<CommissionBand>& bands, const Decimal& margin);

// The codes of two bands whose ranges overlap ("1" and "2"), or an empty
// pair: saved bands must not overlap, so a margin has one rate.
std::pair<QString, QString> overlappingBands(const QList<CommissionBand>& bands);

// The account set's commission method (GG_XTBL.TC): 0 the employees' rates,
// 1 the goods' rates, 2 the bands on the employee's margin; an unset or
// unknown value reads as 0. Throws db::DbError.
int commissionMethod(db::Database& db);

} // namespace lc
