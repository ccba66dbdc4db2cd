#pragma once
// The cost-difference adjustment TZD (clearing the amount a stock row keeps
// after its quantity went to 0) and the direct stock-row editor 库存调整.

#include "bills/BillDescriptor.h"
#include "core/Decimal.h"
#include "core/Lookups.h"

#include <QString>

#include <optional>

namespace lc {
class Interaction;
struct LoginState;
namespace db {
class Database;
}
} // namespace lc

namespace lc::stock {

// 库存成本差额调整单: one line per stock row of the warehouse with KCSL 0 and
// KCJE <> 0, carrying that amount; approval takes each amount off its row
// (amount only: the quantity stays, no negative-stock test), un-approval
// puts it back.
const bills::BillDescriptor& costAdjustmentBill();

// Choosing the warehouse: CKBM/CKMC, then the lines of its residual rows
// (the old lines replaced), ZJE and the summary. Returns the lines written;
// -1 on a closed or approved bill.
int generateCostAdjustment(db::Database& db, bills::BillDocument& doc, const QString& warehouse, Interaction* ui);

// --- the stock-row editor (库存调整) ------------------------------------------------------------
struct StockRowKey {
    QString warehouse; // CKBM
    QString goods;     // SPBM
    QString colour;    // YSBM
    QString serial;    // CHKH
};
struct StockRowValues {
    QString attribute; // SXBM (read only)
    QString colour;
    QString colourName;
    QString serial;
    Decimal quantity;
    Decimal cost;
    Decimal amount;
};
// The row; nullopt when there is none.
std::optional<StockRowValues> loadStockRow(db::Database& db, const StockRowKey& key);
// KCJE := KCSL x CBJJ as money ("库存金额").
Decimal stockRowAmount(const Decimal& quantity, const Decimal& cost, Interaction* ui);
// Writes the row (its colour and serial may change its key) in one
// transaction with a system-log entry naming the key and the old and new
// quantity, cost and amount. Needs the other right KCTZ. "保存成功！" or
// "保存失败！原因：" + the reason; a row removed meanwhile, or a
// key another row holds, is refused and nothing changes.
bool saveStockRow(db::Database& db, const LoginState& state, Interaction& ui, const StockRowKey& key,
                  const StockRowValues& values);
// The colours in use (BM, MC) by code, for the editor's colour box.
QList<ListRow> openActiveColours(db::Database& db);
// The log text of a change.
QString stockRowLogText(const StockRowKey& key, const StockRowValues& before, const StockRowValues& after);

} // namespace lc::stock
