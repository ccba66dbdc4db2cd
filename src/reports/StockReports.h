#pragma once

#include "core/Decimal.h"

#include <QDate>
#include <QString>
#include <QStringList>

namespace lc {
class RecordSet;
struct LoginState;
namespace db {
class Database;
}
} // namespace lc

namespace lc::reports {

// The stock reports over the stock rows (KC_KCDTB) as they stand now. Every
// figure is summed in SQL; the lists are read one page at a time.

// Which rows the display type (显示类型) keeps, in the order of its list.
enum class StockDisplay { All, NotZero, ZeroOnly, NegativeOnly, ZeroWithAmount, AmountZeroWithQuantity };
QStringList stockDisplayItems();

// The filters the stock windows share.
struct StockFilters {
    QString warehouse;   // a code (that warehouse and its sub-warehouses), "%" or empty: all permitted
    QString category;    // a code (and its sub-categories), "%" or empty: all
    QString brand;       // a code, "%" or empty: all
    QString supplier;    // the supplier stamped on the stock row (DWBM); empty: any
    StockDisplay display = StockDisplay::NotZero;
    QString searchLabel; // the goods filter's field ("全部", "编码", ..., "串号卡号")
    QString searchText;  // empty: no goods filter
};

// The footer figures of a stock list: its row count, the quantity, the stock
// amount and the stock valued at the wholesale, retail and member prices.
struct StockTotals {
    qint64 rows = 0;
    Decimal quantity;
    Decimal amount;
    Decimal wholesale;
    Decimal retail;
    Decimal member;
};

// 商品库存明细表: one row per stock row (warehouse, goods, colour, serial),
// the goods master's columns beside it, ordered by warehouse, category, goods,
// colour and serial. The display type tests each stock row. Within the
// operator's warehouses whatever the warehouse chosen. Without the cost right
// CBJJ and KCJE are read empty. The footer's values at the three prices sum
// each row's price x quantity rounded to the price decimals, a half going up
// (-7.5 gives -7, 7.5 gives 8, -7.2 gives -7).
StockTotals stockDetailTotals(db::Database& db, const LoginState& state, const StockFilters& filters);
// Page `pageNo` (1-based) of `pageSize` rows (0: all) into `set`.
void openStockDetail(db::Database& db, const LoginState& state, const StockFilters& filters, RecordSet& set,
                     int pageSize = 0, int pageNo = 1);

// Deletes the stock rows holding neither quantity nor amount in the
// operator's warehouses, in one transaction; returns how many went.
int deleteEmptyStockRows(db::Database& db, const LoginState& state);

// 商品库存汇总表: one row per goods item with stock rows in the chosen
// warehouses: quantity and amount summed, the average cost (amount / quantity
// when the quantity is above 0), the stock at the three prices and the margin
// the retail value gives over the amount (when the retail value is above 0).
// The display type tests the summed figures: a goods item whose rows cancel
// out is a goods item with no stock. Ordered by category and code.
StockTotals stockSummaryTotals(db::Database& db, const LoginState& state, const StockFilters& filters);
void openStockSummary(db::Database& db, const LoginState& state, const StockFilters& filters, RecordSet& set,
                      int pageSize = 0, int pageNo = 1);

// 商品[串号卡号]明细表: the stock rows of one goods item with a quantity above
// 0 in every warehouse the operator may see, by colour and serial.
void openSerialsInStock(db::Database& db, const LoginState& state, const QString& goods, RecordSet& set);

// 商品库存报警表: the enabled goods items whose stock in the chosen warehouses
// (the operator's) is below their minimum (lower alarm: MIN_KC above 0; no
// stock row counts as none, SL empty) or above their maximum (upper alarm:
// MAX_KC above 0), CY the shortfall or the excess, by category and code.
void openStockAlarm(db::Database& db, const LoginState& state, const QString& warehouse, const QString& category,
                    bool upper, RecordSet& set);

// 手机库龄分析表: the handsets in stock (SXBM 'S', quantity above 0) per goods
// item over six age bands (days since the stock row's RKRQ up to `today`:
// below 15, 15-30, 30-50, 50-60, 60-180, 180 and more), quantity SL1..SL6
// and value JE1..JE6. A row without a stock-in date counts in no band. The
// bands are bound as day boundaries, the same on every database. Filters:
// warehouse (prefix, within the rights), brand and supplier of `filters`.
void openHandsetStockAge(db::Database& db, const LoginState& state, const StockFilters& filters, const QDate& today,
                         RecordSet& set);

} // namespace lc::reports
