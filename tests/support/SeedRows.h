#pragma once

// The master-data rows tests seed an account set with, each with its usual
// defaults (active, goods in category 01); `more` adds or replaces columns.
#include "core/db/Database.h"

#include <QString>

#include <algorithm>

namespace lc::test {

namespace detail {
inline void insertSeedRow(db::Database& db, const QString& table, db::Values values, const db::Values& more)
{
    for (const auto& [column, value] : more) {
        auto it = std::find_if(values.begin(), values.end(), [&](const auto& v) { return v.first == column; });
        if (it != values.end())
            it->second = value;
        else
            values.append({column, value});
    }
    db.insertRow(table, values);
}
} // namespace detail

// A warehouse (BM_CK).
inline void addWarehouse(db::Database& db, const QString& code, const QString& name, const db::Values& more = {})
{
    detail::insertSeedRow(db, QStringLiteral("BM_CK"),
                          {{QStringLiteral("BM"), code}, {QStringLiteral("MC"), name}, {QStringLiteral("QY_FLAG"), QStringLiteral("T")}},
                          more);
}

// A colour (BM_YS).
inline void addColour(db::Database& db, const QString& code, const QString& name, const db::Values& more = {})
{
    detail::insertSeedRow(db, QStringLiteral("BM_YS"),
                          {{QStringLiteral("BM"), code}, {QStringLiteral("MC"), name}, {QStringLiteral("QY_FLAG"), QStringLiteral("T")}},
                          more);
}

// A business partner (BM_WLDW) of a kind (DWLX: 1 supplier, 2 customer).
inline void addPartner(db::Database& db, const QString& code, const QString& name, int kind, const db::Values& more = {})
{
    detail::insertSeedRow(db, QStringLiteral("BM_WLDW"),
                          {{QStringLiteral("BM"), code}, {QStringLiteral("MC"), name}, {QStringLiteral("DWLX"), kind}}, more);
}

// Goods (BM_SP) in category 01.
inline void addGoods(db::Database& db, const QString& code, const QString& name, const db::Values& more = {})
{
    detail::insertSeedRow(db, QStringLiteral("BM_SP"),
                          {{QStringLiteral("BM"), code},
                           {QStringLiteral("LB"), QStringLiteral("01")},
                           {QStringLiteral("MC"), name},
                           {QStringLiteral("QY_FLAG"), QStringLiteral("T")}},
                          more);
}

} // namespace lc::test
