#pragma once

#include "core/Decimal.h"

#include <QString>

namespace lc {

namespace db {
class Database;
}

// The member level a new member gets: the one with the largest discount
// percentage (lowest code first). Without levels: code unchanged, price
// kind "零售价", discount 100.
struct MemberLevel {
    QString code;
    QString priceKind;
    Decimal discount;
};
MemberLevel getDefaultMemberLevel(db::Database& db, const QString& currentCode = {});

} // namespace lc
