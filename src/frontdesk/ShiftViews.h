#pragma once
// The read-only shift views: the handover list (交接班记录), the bills of the
// operator's shift or of today (单据明细表), the goods sold and returned in
// them with cost, margin and margin rate (商品明细表), and the settlement
// lines of one handover (交(接)班单结算情况). The operator's shift is what the
// handover counts: his approved bills (SHR = his name, SH 'T') without ID_JBD.

#include "core/Lookups.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

namespace lc {
class RecordSet;
struct LoginState;
namespace db {
class Database;
}
} // namespace lc

namespace lc::frontdesk {

// 汇总类型: 未交班单据 (the shift) or 今日单据 (bills dated today by the
// server's date when the list is made, not the login's day; handed over or
// not).
enum class ShiftPeriod { Unhanded, Today };

// --- 交接班记录 ----------------------------------------------------------------

// The handover bills dated from..to of the store `store` and the stores coded
// below it; `store` "%" means every store the operator may see. By RQ, ID.
// Throws db::DbError.
void openHandoverList(db::Database& db, const LoginState& state, const QDate& from, const QDate& to,
                      const QString& store, RecordSet& into);
// The sums of the list's footer.
QStringList handoverListSums();

// --- 单据明细表 ----------------------------------------------------------------

struct ShiftBillQuery {
    ShiftPeriod period = ShiftPeriod::Unhanded;
    int kind = 0;          // 0 sales, 1 returns, 2 top-ups (ShiftHandover's kinds)
    bool debtOnly = false; // 未结算大于零(即欠帐): sales and returns only
};
// The operator's approved bills of the kind. Throws db::DbError.
void openShiftBills(db::Database& db, const LoginState& state, const ShiftBillQuery& query, RecordSet& into);
// The footer sums the kind's list has.
QStringList shiftBillSums(int kind);

// --- 商品明细表 ----------------------------------------------------------------

struct ShiftGoodsQuery {
    ShiftPeriod period = ShiftPeriod::Unhanded;
    QString category = QStringLiteral("%"); // a category code (with its sub-categories) or "%"
    QString brand = QStringLiteral("%");    // a brand code (exactly) or "%"
};
// Defines the summary's fields (SPBM, SPMC, PZMC, CDMC, JLDW, XSSL, XSJE,
// THSL, THJE, SXSL, SXJE, XSCB, XSML, XSMLL, KCSL) once and opens it empty;
// KCSL is shown only with the other right POS_SEE_KCSL.
void prepareShiftGoods(const LoginState& state, RecordSet& into);
// Fills the summary: one row per goods item sold or returned by the
// operator in the period, net figures, the margin rate (2 places, when the
// net amount is above 0), the stock of the operator's default warehouse,
// zeros shown empty, and the total row "合  计" (no goods code, so first in
// goods-code order). Sums are made by the database per goods item. Throws
// db::DbError.
void buildShiftGoods(db::Database& db, const LoginState& state, const ShiftGoodsQuery& query, RecordSet& into);
// The caption of the total row.
QString shiftGoodsTotalCaption();
// The goods window's filters: the enabled categories as a tree and every
// brand, each with "全部" ("%") on top. Throws db::DbError.
QList<ListRow> shiftCategoryList(db::Database& db);
QList<ListRow> shiftBrandList(db::Database& db);

// --- 交(接)班单结算情况 ----------------------------------------------------------

// The method lines of one handover, by XH. Throws db::DbError.
void openHandoverLines(db::Database& db, const QString& number, RecordSet& into);

} // namespace lc::frontdesk
