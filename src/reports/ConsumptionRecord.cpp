/*
 * Builds one partner's dated list of approved bills and the cumulative panel text shown with it.
 * consumptionRecord settles the start date first, because each bill query and the carried-over
 * lookup are bounded by it. It then reads four bill tables, sorts the rows, puts a totals row in
 * front and combines those totals with the carried amounts. A row's sort number does two jobs: it
 * breaks ties between bills of the same moment, and it later tells lineTable which table
 * consumptionBillLines must read for that row.
 */
#include "reports/ConsumptionRecord.h"

#include "core/db/Database.h"

#include <algorithm>

namespace lc::reports {

namespace {

// Compared with SH on the bill headers. consumptionBillLines does not test it again, since its
// rows come from headers already filtered here.
const QString kApproved = QStringLiteral("T");

// "%10.2f": two places, right-aligned in ten characters.
QString figure(const Decimal& d)
{
    return d.rounded(2).toString(2).rightJustified(10);
}

// The sum is formed at full precision and rounded afterwards, separately from its two parts.
// Carried 100 and year 25.5 print as 125.50, then 100.00 and 25.50 in the brackets.
QString panelLine(const char* caption, const Decimal& carried, const Decimal& year)
{
    return QString::fromUtf8(caption) + figure(carried + year) + QStringLiteral("  (上年结转") + figure(carried)
           + QStringLiteral(" + 本年发生") + figure(year) + QLatin1Char(')');
}

// Needs q to stand on a row and its select to include ID, RQ, JBRMC and BZ. Amounts keep their
// defaults, so each caller fills just the ones its table has.
ConsumptionRow billRow(db::Query& q, int sort, const char* kind)
{
    ConsumptionRow r;
    r.sort = sort;
    r.kind = QString::fromUtf8(kind);
    r.billNo = q.text(QStringLiteral("ID"));
    r.date = q.dateTime(QStringLiteral("RQ"));
    r.handler = q.text(QStringLiteral("JBRMC"));
    r.remark = q.text(QStringLiteral("BZ"));
    return r;
}

} // namespace

QString ConsumptionRow::lineTable() const
{
    if (sort == 2)
        return QStringLiteral("XSD_MX");
    if (sort == 3)
        return QStringLiteral("XTD_MX");
    return {};
}

ConsumptionRecord consumptionRecord(db::Database& db, const QString& code, const QDate& today)
{
    ConsumptionRecord rec;
    const QDate yearStart(today.year(), 1, 1);
    // The ! applies to the count before the comparison, so this reads (!count) == 0: a count of 2
    // gives true, a count of 0 gives false. The year is a half-open range, so a bill late on 31
    // December still counts.
    const bool opened = !db.scalar(QStringLiteral("select count(*) from QCWLD_ZB where RQ>=? and RQ<? and SH=?"),
                                   {QDateTime(yearStart, QTime(0, 0)), QDateTime(yearStart.addYears(1), QTime(0, 0)),
                                    kApproved})
                             .toInt()
                             == 0;
    // With an opening bill, the earlier history is represented by its carried figures, and reading
    // older bills too would count them twice. Without one, the early date takes in the whole
    // history.
    rec.start = opened ? yearStart : QDate(1899, 1, 1);
    const QVariant from = QDateTime(rec.start, QTime(0, 0));

    {
        db::Query q = db.query(QStringLiteral("select ID,RQ,HJ,JBRMC,BZ from CZD_ZB where DWBM=? and RQ>=? and SH=?"),
                               {code, from, kApproved});
        while (q.next()) {
            ConsumptionRow r = billRow(q, 1, "会员充值单");
            r.topUp = q.decimal(QStringLiteral("HJ"));
            rec.rows.append(r);
        }
    }
    for (int sort : {2, 3}) {
        const bool isReturn = sort == 3;
        db::Query q = db.query(QStringLiteral("select ID,RQ,ZSL,YJS,EJS,WJS,J2,BCJF,DXJF,CKMC,JBRMC,BZ from %1 "
                                              "where DWBM=? and RQ>=? and SH=?")
                                   .arg(isReturn ? QStringLiteral("XTD_ZB") : QStringLiteral("XSD_ZB")),
                               {code, from, kApproved});
        while (q.next()) {
            ConsumptionRow r = billRow(q, sort, isReturn ? "销售退货单" : "销售出库单");
            // Returns are stored as positive figures and negated here, so plain addition nets
            // them: a sale of 300 and a return of 50 total 250. A negated open amount is still not
            // zero, so open() still reports it.
            const Decimal sign = isReturn ? Decimal(-1) : Decimal(1);
            r.quantity = sign * q.decimal(QStringLiteral("ZSL"));
            r.amountDue = sign * q.decimal(QStringLiteral("YJS"));
            r.settled = sign * q.decimal(QStringLiteral("EJS"));
            r.unsettled = sign * q.decimal(QStringLiteral("WJS"));
            r.cardSpent = sign * q.decimal(QStringLiteral("J2"));
            r.pointsEarned = sign * q.decimal(QStringLiteral("BCJF"));
            r.pointsRedeemed = sign * q.decimal(QStringLiteral("DXJF"));
            r.warehouse = q.text(QStringLiteral("CKMC"));
            rec.rows.append(r);
        }
    }
    {
        db::Query q = db.query(QStringLiteral("select ID,RQ,DXJF,JBRMC,BZ from DFD_ZB where DWBM=? and RQ>=? and SH=?"),
                               {code, from, kApproved});
        while (q.next()) {
            ConsumptionRow r = billRow(q, 4, "兑现积分单");
            r.pointsRedeemed = q.decimal(QStringLiteral("DXJF"));
            rec.rows.append(r);
        }
    }
    // Must run before the totals row is put in front, as that row has no date or number to sort
    // by. RQ is compared with its time of day, and sort and billNo decide only between equal
    // moments.
    std::stable_sort(rec.rows.begin(), rec.rows.end(), [](const ConsumptionRow& a, const ConsumptionRow& b) {
        if (a.date != b.date)
            return a.date < b.date;
        if (a.sort != b.sort)
            return a.sort < b.sort;
        return a.billNo < b.billNo;
    });

    // Keeps sort at 0, which makes open() false whatever the unsettled sum is. Quantity is not
    // added up and stays at its default.
    ConsumptionRow total;
    total.kind = QStringLiteral("合  计");
    for (const ConsumptionRow& r : rec.rows) {
        total.amountDue += r.amountDue;
        total.settled += r.settled;
        total.unsettled += r.unsettled;
        total.pointsEarned += r.pointsEarned;
        total.pointsRedeemed += r.pointsRedeemed;
        total.topUp += r.topUp;
        total.cardSpent += r.cardSpent;
    }
    rec.rows.prepend(total);

    // What the opening bill carried over, item by item (the first line found).
    const auto carried = [&](const char* item, Decimal* out, bool three) {
        db::Query q = db.query(QStringLiteral("select M.YJS,M.EJS,M.WJS from QCWLD_ZB Z,QCWLD_MX M where Z.ID=M.ID "
                                              "and M.DWBM=? and Z.SH=? and Z.RQ>=? and M.KXLX=?")
                                   + db.dialect().limit(1),
                               {code, kApproved, from, QString::fromUtf8(item)});
        // Without a matching line the targets keep their defaults, so the panel shows the year's
        // figures alone.
        if (!q.next())
            return;
        if (three) {
            out[0] = q.decimal(QStringLiteral("YJS"));
            out[1] = q.decimal(QStringLiteral("EJS"));
        }
        // With three set, out must point to three values in the order YJS, EJS, WJS; otherwise to
        // a single one that receives WJS.
        out[three ? 2 : 0] = q.decimal(QStringLiteral("WJS"));
    };
    carried("累计消费", &rec.carriedConsumption, false);
    carried("会员积分", rec.carriedPoints, true);
    carried("会员充值", rec.carriedCard, true);

    rec.consumptionLine = panelLine("累计消费：", rec.carriedConsumption, total.amountDue);
    // The third line applies the year's net change to the carried remainder: 100 carried, 30
    // earned and 50 redeemed give 100 + (30 - 50) = 80. The card lines work the same way with
    // top-ups and card spending.
    rec.pointsLines = {panelLine("累计积分：", rec.carriedPoints[0], total.pointsEarned),
                       panelLine("兑现积分：", rec.carriedPoints[1], total.pointsRedeemed),
                       panelLine("剩余积分：", rec.carriedPoints[2], total.pointsEarned - total.pointsRedeemed)};
    rec.cardLines = {panelLine("累计充值：", rec.carriedCard[0], total.topUp),
                     panelLine("累计消费：", rec.carriedCard[1], total.cardSpent),
                     panelLine("当前余额：", rec.carriedCard[2], total.topUp - total.cardSpent)};
    return rec;
}

// Six text titles, then seven numeric ones, in the same order as the cells built by
// consumptionBillLines. A change to one list needs the same change in the other.
QStringList consumptionLineTitles()
{
    return {QStringLiteral("商品编码"), QStringLiteral("商品名称"), QStringLiteral("配置"),   QStringLiteral("产地"),
            QStringLiteral("颜色"),     QStringLiteral("单位"),     QStringLiteral("数量"),   QStringLiteral("原价"),
            QStringLiteral("折扣(%)"),  QStringLiteral("单价"),     QStringLiteral("金额"),   QStringLiteral("税额"),
            QStringLiteral("价税合计")};
}

QList<QStringList> consumptionBillLines(db::Database& db, const ConsumptionRow& row)
{
    QList<QStringList> lines;
    const QString table = row.lineTable();
    if (table.isEmpty())
        return lines;
    // A table name cannot be a bound value, so it is placed in the text; lineTable supplies one of
    // two fixed names. Ordering by XH keeps the lines in bill order.
    db::Query q = db.query(QStringLiteral("select SPBM,SPMC,PZMC,CDMC,YSMC,JLDW,SL,YJ,ZK,DJ,JE,SE,HJ from %1 "
                                          "where ID=? order by XH")
                               .arg(table),
                           {row.billNo});
    while (q.next()) {
        QStringList cells;
        for (const char* f : {"SPBM", "SPMC", "PZMC", "CDMC", "YSMC", "JLDW"})
            cells << q.text(QLatin1String(f));
        for (const char* f : {"SL", "YJ", "ZK", "DJ", "JE", "SE", "HJ"})
            cells << q.decimal(QLatin1String(f)).rounded(2).toString(2);
        lines.append(cells);
    }
    return lines;
}

} // namespace lc::reports
