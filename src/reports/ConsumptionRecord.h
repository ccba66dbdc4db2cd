#pragma once
// A customer's or member's consumption record (客户消费记录), GUI-free: every
// approved top-up, sale, return and points redemption of the partner since
// the start of the year (when the year has an approved partner opening bill,
// else since ever), a totals row, and the year's cumulative figures next to
// what the opening bill carried over. Reads only.

#include "core/Decimal.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

namespace lc::db {
class Database;
}

namespace lc::reports {

struct ConsumptionRow {
    int sort = 0; // 1 top-up, 2 sale, 3 return, 4 redemption; 0 the totals row
    QDateTime date;
    QString kind; // 会员充值单, 销售出库单, 销售退货单, 兑现积分单; "合  计"
    QString billNo;
    Decimal quantity, amountDue, settled, unsettled; // ZSL, YJS, EJS, WJS
    Decimal pointsEarned, pointsRedeemed;             // BCJF, DXJF
    Decimal topUp, cardSpent;                         // CZJE, CZXF
    QString warehouse, handler, remark;               // CKMC, JBRMC, BZ
    // Drawn in red: an open amount on a bill (never the totals row).
    bool open() const { return sort != 0 && !unsettled.isZero(); }
    // The line table of a sale or a return, empty for the other rows.
    QString lineTable() const;
};

struct ConsumptionRecord {
    QDate start;                // 1 January, or 1899-01-01 without an opening bill this year
    QList<ConsumptionRow> rows; // the totals row first, then by date, kind, number
    // Carried over by the opening bill: 累计消费 WJS; 会员积分 YJS/EJS/WJS;
    // 会员充值 YJS/EJS/WJS.
    Decimal carriedConsumption;
    Decimal carriedPoints[3];
    Decimal carriedCard[3];
    // The panel: "累计消费：" line, the three points lines, the three card lines.
    QString consumptionLine;
    QStringList pointsLines;
    QStringList cardLines;
};

ConsumptionRecord consumptionRecord(db::Database& db, const QString& partnerCode, const QDate& today);

// The lines of a sale or return row in line order, as shown: SPBM, SPMC,
// PZMC, CDMC, YSMC, JLDW, then SL, YJ, ZK, DJ, JE, SE, HJ with two places.
// Empty for the other rows.
QStringList consumptionLineTitles();
QList<QStringList> consumptionBillLines(db::Database& db, const ConsumptionRow& row);

} // namespace lc::reports
