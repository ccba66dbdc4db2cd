#pragma once

// A small sales history with figures worked out by hand, in the period
// 2024-03-01..2024-03-10: warehouses 01 (总仓), 0101 (分仓, under 01) and 02
// (门店); customers C1 (category K1) and C2 (category K2); goods SP1 (brand
// P1, colours 红/蓝 sold, 绿 only returned), SP2 (no colour; also a repair
// part), SP3 (only returned), SP4 (in stock, never sold).
//   S1 day 2, 01, C1, 零售: SP1 红 2 x 200 (tax 26, cost 150, margin 50); SP2 1 x 80 (cost 55, margin 25)
//   S2 day 10 23:00, 0101, C2, 批发: SP1 蓝 1 x 100 (tax 13, cost 75, margin 25)
//   S3 not approved, S4 before the period: ignored
//   W1 day 5, 01, C1: repair part SP2 1 x 30 (cost 20, margin 10)
//   X1 day 8, 01, C1: return SP1 绿 1 x 100 (tax 13, cost 80, margin 20)
//   X2 day 9, 02, C2: return SP3 1 x 30 (cost 40, margin -10)
//   orders O1 day 3, 0101, C1: SP1 2 x 200 (tax 26), SP2 3 x 60; O3 day 10, 02, C2: SP2 0 x 0; O2 not approved
// Stock: SP1 5 in 01 and 2 in 0101; SP3 0 in 02; SP4 9 in 01.
#include "core/Decimal.h"
#include "core/db/Database.h"
#include "support/SeedRows.h"

#include <QDate>

namespace lc::test {

struct SaleLine {
    const char* goods;
    const char* colour; // code; its name is the colour's
    const char* sl;
    const char* je;
    const char* se;
    const char* cost;
    const char* margin;
};

inline QString colourName(const QString& code)
{
    if (code == QLatin1String("R"))
        return QStringLiteral("红色");
    if (code == QLatin1String("B"))
        return QStringLiteral("蓝色");
    if (code == QLatin1String("G"))
        return QStringLiteral("绿色");
    return {};
}

inline void saleBill(db::Database& db, const QString& kind, const QString& id, const QDateTime& when,
                     const QString& warehouse, const QString& customer, const QString& sh, const QList<SaleLine>& lines,
                     const db::Values& more = {})
{
    db::Values header = {{QStringLiteral("ID"), id},
                         {QStringLiteral("RQ"), QVariant(when)},
                         {QStringLiteral("CKBM"), warehouse},
                         {QStringLiteral("CKMC"), QString(QStringLiteral("仓库") + warehouse)},
                         {QStringLiteral("DWBM"), customer},
                         {QStringLiteral("DWMC"), QString(QStringLiteral("客户") + customer)},
                         {QStringLiteral("JBRBM"), QStringLiteral("001")},
                         {QStringLiteral("JBRMC"), QStringLiteral("张三")},
                         {QStringLiteral("SH"), sh}};
    if (kind != QLatin1String("WXD"))
        header << qMakePair(QStringLiteral("BMBM"), QVariant(QStringLiteral("01")))
               << qMakePair(QStringLiteral("BMMC"), QVariant(QStringLiteral("销售部")));
    header += more;
    db.insertRow(kind + QStringLiteral("_ZB"), header);
    int xh = 1;
    for (const SaleLine& l : lines) {
        auto dec = [](const char* t) { return Decimal::fromString(QString::fromLatin1(t)); };
        db::Values v = {{QStringLiteral("ID"), id},
                        {QStringLiteral("XH"), xh++},
                        {QStringLiteral("SPBM"), QString::fromLatin1(l.goods)},
                        {QStringLiteral("YSBM"), QString::fromLatin1(l.colour)},
                        {QStringLiteral("YSMC"), colourName(QString::fromLatin1(l.colour))},
                        {QStringLiteral("SL"), dec(l.sl).toVariant()},
                        {QStringLiteral("JE"), dec(l.je).toVariant()}};
        if (kind != QLatin1String("XDD")) // orders carry no cost
            v << qMakePair(QStringLiteral("XSCB"), dec(l.cost).toVariant())
              << qMakePair(QStringLiteral("XSML"), dec(l.margin).toVariant());
        if (kind != QLatin1String("WXD"))
            v << qMakePair(QStringLiteral("SE"), dec(l.se).toVariant())
              << qMakePair(QStringLiteral("HJ"), (dec(l.je) + dec(l.se)).toVariant());
        db.insertRow(kind + QStringLiteral("_MX"), v);
    }
}

inline QDateTime saleDay(int day, int hour = 9, int month = 3)
{
    return QDateTime(QDate(2024, month, day), QTime(hour, 0));
}

inline void seedSales(db::Database& db)
{
    addWarehouse(db, QStringLiteral("01"), QStringLiteral("总仓"));
    addWarehouse(db, QStringLiteral("0101"), QStringLiteral("分仓"), {{QStringLiteral("CC"), 1}});
    addWarehouse(db, QStringLiteral("02"), QStringLiteral("门店"));
    db.insertRow(QStringLiteral("BM_DWLB"), {{QStringLiteral("BM"), QStringLiteral("K1")}, {QStringLiteral("MC"), QStringLiteral("零售客户")}});
    db.insertRow(QStringLiteral("BM_DWLB"), {{QStringLiteral("BM"), QStringLiteral("K2")}, {QStringLiteral("MC"), QStringLiteral("批发客户")}});
    addPartner(db, QStringLiteral("C1"), QStringLiteral("客户C1"), 2, {{QStringLiteral("LB"), QStringLiteral("K1")}});
    addPartner(db, QStringLiteral("C2"), QStringLiteral("客户C2"), 2, {{QStringLiteral("LB"), QStringLiteral("K2")}});
    db.insertRow(QStringLiteral("BM_PP"), {{QStringLiteral("BM"), QStringLiteral("P1")}, {QStringLiteral("MC"), QStringLiteral("品牌一")}, {QStringLiteral("QY_FLAG"), QStringLiteral("T")}});
    addGoods(db, QStringLiteral("SP1"), QStringLiteral("手机一"), {{QStringLiteral("PPBM"), QStringLiteral("P1")}});
    addGoods(db, QStringLiteral("SP2"), QStringLiteral("配件二"), {{QStringLiteral("LB"), QStringLiteral("02")}});
    addGoods(db, QStringLiteral("SP3"), QStringLiteral("配件三"), {{QStringLiteral("LB"), QStringLiteral("02")}});
    addGoods(db, QStringLiteral("SP4"), QStringLiteral("滞销四"));

    const QString T = QStringLiteral("T");
    const QString lx = QStringLiteral("LX");
    saleBill(db, QStringLiteral("XSD"), QStringLiteral("S1"), saleDay(2), QStringLiteral("01"), QStringLiteral("C1"), T,
             {{"SP1", "R", "2", "200", "26", "150", "50"}, {"SP2", "", "1", "80", "0", "55", "25"}},
             {{lx, QStringLiteral("零售")}});
    saleBill(db, QStringLiteral("XSD"), QStringLiteral("S2"), saleDay(10, 23), QStringLiteral("0101"), QStringLiteral("C2"), T,
             {{"SP1", "B", "1", "100", "13", "75", "25"}}, {{lx, QStringLiteral("批发")}});
    saleBill(db, QStringLiteral("XSD"), QStringLiteral("S3"), saleDay(4), QStringLiteral("01"), QStringLiteral("C1"),
             QStringLiteral("F"), {{"SP1", "R", "50", "5000", "0", "1", "1"}}, {{lx, QStringLiteral("零售")}});
    saleBill(db, QStringLiteral("XSD"), QStringLiteral("S4"), saleDay(28, 9, 2), QStringLiteral("01"), QStringLiteral("C1"), T,
             {{"SP1", "R", "7", "700", "0", "1", "1"}}, {{lx, QStringLiteral("零售")}});
    saleBill(db, QStringLiteral("WXD"), QStringLiteral("W1"), saleDay(5), QStringLiteral("01"), QStringLiteral("C1"), T,
             {{"SP2", "", "1", "30", "0", "20", "10"}});
    saleBill(db, QStringLiteral("XTD"), QStringLiteral("X1"), saleDay(8), QStringLiteral("01"), QStringLiteral("C1"), T,
             {{"SP1", "G", "1", "100", "13", "80", "20"}}, {{lx, QStringLiteral("零售")}});
    saleBill(db, QStringLiteral("XTD"), QStringLiteral("X2"), saleDay(9), QStringLiteral("02"), QStringLiteral("C2"), T,
             {{"SP3", "", "1", "30", "0", "40", "-10"}}, {{lx, QStringLiteral("批发")}});
    // Sales orders: O1 and O3 approved, O2 not.
    saleBill(db, QStringLiteral("XDD"), QStringLiteral("O1"), saleDay(3), QStringLiteral("0101"), QStringLiteral("C1"), T,
             {{"SP1", "R", "2", "200", "26", "", ""}, {"SP2", "", "3", "60", "0", "", ""}});
    saleBill(db, QStringLiteral("XDD"), QStringLiteral("O2"), saleDay(3), QStringLiteral("01"), QStringLiteral("C1"),
             QStringLiteral("F"), {{"SP1", "R", "9", "900", "0", "", ""}});
    saleBill(db, QStringLiteral("XDD"), QStringLiteral("O3"), saleDay(10), QStringLiteral("02"), QStringLiteral("C2"), T,
             {{"SP2", "", "0", "0", "0", "", ""}});
    auto stock = [&](const char* warehouse, const char* goods, int quantity) {
        db.insertRow(QStringLiteral("KC_KCDTB"), {{QStringLiteral("CKBM"), QLatin1String(warehouse)},
                                                  {QStringLiteral("SPBM"), QLatin1String(goods)},
                                                  {QStringLiteral("YSBM"), QStringLiteral("")},
                                                  {QStringLiteral("CHKH"), QStringLiteral("")},
                                                  {QStringLiteral("KCSL"), quantity}});
    };
    stock("01", "SP1", 5);
    stock("0101", "SP1", 2);
    stock("02", "SP3", 0);
    stock("01", "SP4", 9);
}

} // namespace lc::test
