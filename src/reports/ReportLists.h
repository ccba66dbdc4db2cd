#pragma once

#include "core/Lookups.h"
#include "core/db/Database.h"

namespace lc {
class RecordSet;
}

namespace lc::reports {

// The rows of a query over a code table (BM, MC and, with `tree`, the
// level CC), names not yet indented.
QList<ListRow> readCodeRows(db::Query& q, bool tree);

// The enabled goods categories (BM_SPLB), indented by level, with the "全部"
// row on top; the enabled brands (BM_PP) the same way.
QList<ListRow> categoryList(db::Database& db);
QList<ListRow> brandList(db::Database& db);

// The goods list of the price history: the first goods matching the search
// (searchGoods: at most 50, by code) into `set` (BM, MC, PZMC, CDMC, SXBM,
// SXMC, JLDW), which is prepared when closed.
void loadGoodsList(db::Database& db, const QString& label, const QString& text, RecordSet& set);
// The suppliers (enabled or not) matching the partner search, by code, into
// `set` (BM, MC), prepared when closed.
void loadSupplierList(db::Database& db, const QString& label, const QString& text, RecordSet& set);
// The enabled settlement methods (BM_JSFS) with the "全部" row on top.
QList<ListRow> settlementMethodList(db::Database& db);
// The enabled settlement methods of one account (type below 9), "全部" on top.
QList<ListRow> singleAccountMethodList(db::Database& db);
// The enabled employees (BM_YG) with the "全部" row on top.
QList<ListRow> employeeList(db::Database& db);

} // namespace lc::reports
