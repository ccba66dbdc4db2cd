#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace lc {

namespace db {
class Database;
}

// The goods-data check: goods codes that business tables use but the goods
// table lacks (every dictionary table with a SPBM column, listed under its
// display name, with the goods name where the table has one), then barcodes
// shared by several goods, ordered by barcode. Returns the report lines; an
// empty list means nothing was found. `progress` is told (position, count)
// for each table looked at. Reads only.
QStringList goodsDataCheckReport(db::Database& db, const std::function<void(int, int)>& progress = {});

// One partner a goods item was received from.
struct GoodsSupplier {
    QString code; // DWBM
    QString name; // DWMC
};

// Every partner named on a purchase-receipt header with a line of the goods
// item, approved or not, in code order.
QList<GoodsSupplier> goodsSuppliers(db::Database& db, const QString& goodsCode);

} // namespace lc
