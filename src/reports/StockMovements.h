#pragma once

#include "core/Decimal.h"

#include <QDate>
#include <QList>
#include <QString>

namespace lc {
class Interaction;
class RecordSet;
struct LoginState;
namespace db {
class Database;
}
} // namespace lc

namespace lc::reports {

// The stock movements of the approved bills, told once: the stock analysis
// (商品库存分析表), the increase/decrease report (商品增减变动表) and the goods
// ledger (商品进销存台帐) all read these sources, so their figures agree with
// one another and with the stock rows the bills posted.

// Which side of the stock a source moves. Count: a stock count's difference,
// an increase when its (summed) quantity is above 0, else a decrease.
enum class MovementSide { In, Out, Count };

struct MovementSource {
    int sort = 0;          // the ledger's order of sources on one day (1..13)
    QString caption;       // the bill kind's caption (采购入库单)
    QString code;          // the tables' prefix (RKD: RKD_ZB Z, RKD_MX M)
    QString column;        // the increase/decrease report's column (RK)
    MovementSide side = MovementSide::In;
    QString quantity;      // line column; empty: the source moves amounts only
    QString price;         // line column of the unit amount (the ledger's 单价)
    QString amount;        // line column of the amount (cost for sales, transfer cost out)
    QString warehouse;     // the warehouse column the filter tests (Z.CKBM, Z.DRCKBM, M.CKBM)
    QString zyLead;        // the ledger's 摘要: Z.ZY + lead + name + tail
    QString zyName;        // a column (Z.DWMC)
    QString zyTail;
    bool repair = false;    // counts once the repair left 待维修 (approved or not); its lines carry no serial
    bool confirmed = false; // counts once the receiving warehouse confirmed the transfer (QR)
    bool dayOnly = false;   // the ledger shows the bill's day without its time
    bool opening = false;   // the opening stock bill
    bool handler = true;    // the header has JBRMC
};

// The thirteen sources, the opening stock bill first, in the ledger's order.
const QList<MovementSource>& movementSources();

// The filters of the movement reports.
struct MovementFilters {
    QDate from;
    QDate to;
    QString warehouse; // a code (that warehouse and its sub-warehouses); "%" or empty: all permitted
    QString category;  // a code (and its sub-categories); "%" or empty: all
    QString brand;     // a code; "%" or empty: all
};

// Where the movements are counted from: 1 January of the end date's year when
// that year has an approved opening stock bill (both dates must then lie in
// it), else from the beginning of the books. Returns false with
// "日期范围不能跨年度！" in `error` for a range across years in such a year.
bool movementStart(db::Database& db, const QDate& from, const QDate& to, QDate& start, QString* error);

// 商品库存分析表 into `set` (its fields defined here): per goods item the
// opening position (期初: every movement before the range, opening bills
// included; in a year with an approved opening stock bill all that year's
// opening bills, also for a range starting on 1 January), the increases and decreases of the range, the closing position
// and its average cost and, when the range ends `today`, the stock rows'
// quantity and the difference. Fee goods are left out. The totals row
// ("合  计", no code) comes first. Returns false with the message in `error`.
bool openStockAnalysis(db::Database& db, const LoginState& state, const MovementFilters& filters, const QDate& today,
                       RecordSet& set, QString* error);
// The display type (显示类型) of the analysis.
QStringList stockAnalysisDisplayItems();
// 0 all, 1 closing quantity not 0, 2 a difference with the stock rows.
void applyStockAnalysisDisplay(RecordSet& set, int item);

// The empty report with its columns, as a window shows it before summing.
void openStockAnalysisColumns(const LoginState& state, RecordSet& set);
void openStockChangesColumns(const LoginState& state, bool amounts, RecordSet& set);

// 商品增减变动表 into `set`: the opening, one column per kind of movement and
// the closing, as quantities or (`amounts`) as amounts. Without the cost
// right the amounts are refused with the message in `error`.
bool openStockChanges(db::Database& db, const LoginState& state, const MovementFilters& filters, bool amounts,
                      RecordSet& set, QString* error);
// The summary choice (汇总方式): 按数量汇总, 按金额汇总.
QStringList stockChangesModes();

// 商品调拨明细表: the approved transfers of the range summed per goods item,
// out of `out` (and its sub-warehouses), into `in`, or between the two ("%"
// or empty: the operator's warehouses on that side). Returns false with
// "请选择[调出仓库]或[调入仓库]！" when neither warehouse is chosen.
bool openTransferDetail(db::Database& db, const LoginState& state, const QDate& from, const QDate& to,
                        const QString& out, const QString& in, const QString& category, RecordSet& set,
                        QString* error);

// 商品进销存台帐 of one goods item.
struct LedgerFilters {
    QDate from;        // rows before it are counted into the balance but hidden
    QDate to;
    QString warehouse; // a code (and its sub-warehouses); "%" or empty: all permitted
    QString goods;
    QString colour;    // empty or "%": every colour
    QString serial;    // empty: every line; else only lines of that serial (no repair bills)
};
// Every movement of the goods item from the start of the year (or of the
// books) to the end date, ordered by date, source and bill, with the running
// balance after each; a totals row (SORT 99, "合  计") over every row read.
// The rows before `from` are hidden by the set's filter. Returns false with
// the message in `error` (a range across years); nothing happens without a
// goods code.
bool openGoodsLedger(db::Database& db, const LoginState& state, const LedgerFilters& filters, RecordSet& set,
                     QString* error);
// The colours the goods item appears with in the bills into `colours`
// (YSBM "颜色编码", YSMC "颜色名称", by code), then the row "%" "全部",
// which is current.
void openLedgerColours(db::Database& db, const QString& goods, RecordSet& colours);
// The cost a re-spread of `row` proposes: the balance average cost of the
// shown row above it (the average before this movement), on the first shown
// row the row's own. Empty when there is none.
QString proposedRespreadCost(const RecordSet& ledger, int row);

// 重摊成本: gives the lines of goods item `goods` (colour and serial as
// given) in bill `bill` of kind `caption` the unit cost `cost`, moves the
// difference into the bill's cost totals and the stock row of the bill's
// warehouse, in one transaction. The bill, its lines and the stock row are
// locked, the bill must still be approved and carry no voucher stamp, and
// every rewritten amount must fit its column; otherwise nothing changes and
// false comes back with the message in `error`.
struct Respread {
    QString caption;   // the ledger row's 单据类型
    QString bill;
    QString goods;
    QString colour;
    QString serial;
    Decimal cost;
};
bool respreadCost(db::Database& db, const LoginState& state, const Respread& request, QString* error);
// The kinds a re-spread applies to, as the refusal names them.
QString respreadKindsText();
bool respreadApplies(const QString& caption);

} // namespace lc::reports
