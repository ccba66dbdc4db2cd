#pragma once
// The sale prices of one goods item per warehouse or store (SP_PRICE): the
// rows of the user's warehouses, new rows priced like the goods, the
// warehouse name following its code, "add all warehouses" without doubles.

#include "core/Lookups.h"

#include <QStringList>
#include <QVariantMap>

#include <memory>

namespace lc {

class Interaction;
class RecordSet;
struct LoginState;

namespace db {
class Database;
}

class StorePrices {
public:
    StorePrices(db::Database& db, LoginState& state, Interaction& ui);
    ~StorePrices();

    // The eight price columns, in the order the goods and SP_PRICE name them.
    static const QStringList& priceFields();

    // Opens the warehouse list (the user's in-use warehouses, names indented
    // by level) and the goods item's price rows of those warehouses in code
    // order (the administrator sees every row). `goodsPrices` holds the goods'
    // own PFJ, LSJ, HYJ, P1..P5, copied into new rows. Throws db::DbError.
    void open(const QString& goodsCode, const QVariantMap& goodsPrices);

    RecordSet& records() { return *m_records; }
    const QList<ListRow>& warehouses() const { return m_warehouses; }
    // The look-up texts of the warehouse column: "code  name".
    QStringList warehouseChoices() const;

    // A new row at the end: the goods code and the goods' prices.
    int addRow();
    // Appends a row for every listed warehouse that has none yet (codes
    // compared without case), then goes to the first row. Returns how many.
    int addAllWarehouses();
    // Deletes every listed row, last to first.
    void deleteAll();
    // The save: a row without a warehouse stops it with a message; else one
    // transaction ("保存成功！" / "保存失败！原因：" and the rows stay pending).
    bool save();
    bool hasPendingChanges() const;
    // Closing with unsaved rows asks; false keeps the dialog open.
    bool confirmClose();

private:
    void setWarehouseName(int row);

    db::Database& m_db;
    LoginState& m_state;
    Interaction& m_ui;
    std::unique_ptr<RecordSet> m_records;
    QList<ListRow> m_warehouses;
    QString m_goodsCode;
    QVariantMap m_goodsPrices;
};

} // namespace lc
