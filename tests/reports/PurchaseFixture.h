/*
 * Fills an account database with a fixed set of purchase receipts, returns and orders whose report
 * figures can be checked by hand. seedPurchases() writes the warehouses, suppliers, brands and
 * goods, then hands each bill to purchaseBill(), which inserts one header and its numbered lines
 * into the two tables of that bill kind. Amounts travel as decimal text and at() supplies the
 * dates. The report tests state their expected sums as literals, so changing a quantity, amount,
 * date or approval flag here means working those sums out again.
 */
#pragma once

// A small purchasing history with figures worked out by hand: warehouses 01
// (总仓), 0101 (分仓) and 02 (门店); suppliers G1, G2, G3; goods SP1 (category
// 01, brand P1), SP2 (category 0101, brand P2) and SP3 (category 02). The
// period 2024-03-01..2024-03-10 holds approved receipts R1, R2, R5 and
// returns T1, T2; R3 is not approved and R4 lies before the period.
#include "core/db/Database.h"
#include "support/SeedRows.h"

#include <QDate>

namespace lc::test {

// Figures are text so that values such as 6.5 or 9.1 become exact decimals. The amount je is
// given, not computed from quantity and price: R2 has 2 units at 9 with an amount of 20, and the
// reports must sum the stored 20.
struct PurchaseLine {
    const char* goods;
    const char* sl;
    const char* dj;
    const char* je;
    const char* se;
};

// The kind is the table prefix: RKD for receipts, THD for returns, DHD for orders. Approval is
// whatever sh says, T or F.
inline void purchaseBill(db::Database& db, const QString& kind, const QString& id, const QDateTime& when,
                         const QString& warehouse, const QString& partner, const QString& sh,
                         const QList<PurchaseLine>& lines, const db::Values& more = {})
{
    static const QHash<QString, QString> warehouseNames = {
        {QStringLiteral("01"), QStringLiteral("总仓")}, {QStringLiteral("0101"), QStringLiteral("分仓")},
        {QStringLiteral("02"), QStringLiteral("门店")}};
    db::Values header = {{QStringLiteral("ID"), id},
                         {QStringLiteral("RQ"), QVariant(when)},
                         {QStringLiteral("DWBM"), partner},
                         {QStringLiteral("DWMC"), QString(QStringLiteral("供货商") + partner)},
                         {QStringLiteral("BMBM"), QStringLiteral("01")},
                         {QStringLiteral("BMMC"), QStringLiteral("采购部")},
                         {QStringLiteral("JBRBM"), QStringLiteral("001")},
                         {QStringLiteral("JBRMC"), QStringLiteral("张三")},
                         {QStringLiteral("SH"), sh}};
    // The order header has no warehouse columns, so naming them would break the insert. Orders
    // pass an empty warehouse.
    if (kind != QLatin1String("DHD"))
        header << qMakePair(QStringLiteral("CKBM"), QVariant(warehouse))
               << qMakePair(QStringLiteral("CKMC"), QVariant(warehouseNames.value(warehouse)));
    header += more;
    db.insertRow(kind + QStringLiteral("_ZB"), header);
    // Line numbers start at 1 in the order of the list. Tests rely on this when they update a
    // single line by its XH.
    int xh = 1;
    for (const PurchaseLine& l : lines) {
        // Both parts are needed for the line total HJ, for example 100 + 13 = 113.
        const Decimal je = Decimal::fromString(QString::fromLatin1(l.je));
        const Decimal se = Decimal::fromString(QString::fromLatin1(l.se));
        db::Values v = {{QStringLiteral("ID"), id},
                        {QStringLiteral("XH"), xh++},
                        {QStringLiteral("SPBM"), QString::fromLatin1(l.goods)},
                        {QStringLiteral("SL"), Decimal::fromString(QString::fromLatin1(l.sl)).toVariant()},
                        {QStringLiteral("DJ"), Decimal::fromString(QString::fromLatin1(l.dj)).toVariant()},
                        {QStringLiteral("JE"), je.toVariant()},
                        {QStringLiteral("SE"), se.toVariant()},
                        {QStringLiteral("HJ"), (je + se).toVariant()}};
        db.insertRow(kind + QStringLiteral("_MX"), v);
    }
}

// The day comes first and the month last, so at(28, 0, 2) is 28 February. The default of midnight
// puts at(1) exactly on the start of the period, which must still count.
inline QDateTime at(int day, int hour = 0, int month = 3)
{
    return QDateTime(QDate(2024, month, day), QTime(hour, 0));
}

// The approved bills of the period receive 10 + 5 + 2 + 1 = 18 units and return 1 + 3 = 4, which
// leaves the 14 that several tests expect.
inline void seedPurchases(db::Database& db)
{
    addWarehouse(db, QStringLiteral("01"), QStringLiteral("总仓"));
    // The code starts with 01, so a filter on warehouse 01 reaches this one too.
    addWarehouse(db, QStringLiteral("0101"), QStringLiteral("分仓"), {{QStringLiteral("CC"), 1}});
    addWarehouse(db, QStringLiteral("02"), QStringLiteral("门店"));
    for (const char* g : {"G1", "G2", "G3"})
        addPartner(db, QLatin1String(g), QStringLiteral("供货商") + QLatin1String(g), 1);
    db.insertRow(QStringLiteral("BM_PP"), {{QStringLiteral("BM"), QStringLiteral("P1")}, {QStringLiteral("MC"), QStringLiteral("品牌一")}, {QStringLiteral("QY_FLAG"), QStringLiteral("T")}});
    db.insertRow(QStringLiteral("BM_PP"), {{QStringLiteral("BM"), QStringLiteral("P2")}, {QStringLiteral("MC"), QStringLiteral("品牌二")}, {QStringLiteral("QY_FLAG"), QStringLiteral("T")}});
    addGoods(db, QStringLiteral("SP1"), QStringLiteral("手机一"), {{QStringLiteral("PPBM"), QStringLiteral("P1")}});
    addGoods(db, QStringLiteral("SP2"), QStringLiteral("手机二"),
             {{QStringLiteral("PPBM"), QStringLiteral("P2")}, {QStringLiteral("LB"), QStringLiteral("0101")}});
    // No brand is given, so SP3 must be missing from a summary by brand.
    addGoods(db, QStringLiteral("SP3"), QStringLiteral("配件三"), {{QStringLiteral("LB"), QStringLiteral("02")}});

    const QString T = QStringLiteral("T");
    purchaseBill(db, QStringLiteral("RKD"), QStringLiteral("R1"), at(1), QStringLiteral("01"), QStringLiteral("G1"), T,
                 {{"SP1", "10", "10", "100", "13"}, {"SP2", "5", "10", "50", "6.5"}});
    purchaseBill(db, QStringLiteral("RKD"), QStringLiteral("R2"), at(5), QStringLiteral("0101"), QStringLiteral("G2"), T,
                 {{"SP1", "2", "9", "20", "2.6"}}, {{QStringLiteral("PJLX"), QStringLiteral("2")}});
    // If the approval filter failed, this bill would add 100 units to G1.
    purchaseBill(db, QStringLiteral("RKD"), QStringLiteral("R3"), at(6), QStringLiteral("01"), QStringLiteral("G1"),
                 QStringLiteral("F"), {{"SP1", "100", "10", "1000", "130"}});
    purchaseBill(db, QStringLiteral("RKD"), QStringLiteral("R4"), at(28, 0, 2), QStringLiteral("01"), QStringLiteral("G1"), T,
                 {{"SP1", "7", "10", "70", "9.1"}});
    // On the last day of the period, late in the day.
    purchaseBill(db, QStringLiteral("RKD"), QStringLiteral("R5"), at(10, 23), QStringLiteral("02"), QStringLiteral("G2"), T,
                 {{"SP3", "1", "9", "9", "0"}}, {{QStringLiteral("ZY"), QStringLiteral("春季促销")}});
    purchaseBill(db, QStringLiteral("THD"), QStringLiteral("T1"), at(8), QStringLiteral("01"), QStringLiteral("G1"), T,
                 {{"SP1", "1", "10", "10", "1.3"}});
    // G3 has a return and no receipt, the case of negative net figures and no return ratio.
    purchaseBill(db, QStringLiteral("THD"), QStringLiteral("T2"), at(9), QStringLiteral("02"), QStringLiteral("G3"), T,
                 {{"SP3", "3", "10", "30", "0"}});
    purchaseBill(db, QStringLiteral("DHD"), QStringLiteral("D1"), at(2), {}, QStringLiteral("G1"), T,
                 {{"SP1", "10", "10", "100", "13"}});
    // A purchase line has no fields for these two, so they are set afterwards; 4 + 6 make up the
    // 10 ordered.
    db.exec(QStringLiteral("update DHD_MX set YDSL=4, WDSL=6 where ID='D1'"));
    purchaseBill(db, QStringLiteral("DHD"), QStringLiteral("D2"), at(3), {}, QStringLiteral("G2"), QStringLiteral("F"),
                 {{"SP2", "99", "10", "990", "0"}});
}

} // namespace lc::test
