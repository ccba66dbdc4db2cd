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
    detail::insertSeedRow(db, kind + QStringLiteral("_ZB"), header, more);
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

// On top of seedSales, for the supplier analysis, slow-moving goods, sales
// destination, commission, the hourly report and the receipts:
//   suppliers G1 (SP1, SP3, SP4 by their master) and G2 (SP2); receipts
//   R1 day 1, 01, from G2: SP1 10 x 1000, SP2 5 x 100; R2 day 3, 02: SP3 2 x 120;
//   purchase return T1 day 6, 01: SP1 1 x 100. Stock amounts: SP1 500 in 01,
//   200 in 0101; SP4 90. S1 and X1 settled in cash (01), S2 by 多帐户 (09).
//   Customers' addresses and phones. Employees 001 张三 (rates 1 per unit,
//   1% of amount, 10% of margin) and 002 李四 (2% of amount); goods rates
//   SP1 2 per unit (markup 10%), SP3 5% of amount; bands [0,100) 1% and
//   [100,-) 2%.
//   Day 11: S5 09:30 by 002 in 01: SP1 1 x 300 (cost 70, margin 230) and a
//   gift SP2 1 x 0 (cost 55, margin -55); return X3 09:45 by 002: SP2 1 x 80
//   (cost 55, margin 25); S6 23:59:59 by 001: SP2 1 x 50 (cost 30, margin 20);
//   S7 day 12 00:00:00: SP2 1 x 999 (not of day 11).
//   Settlement lines (day 1..10): S1 cash 100 + card 50, X1 cash 30, S2 多帐户
//   20 and the disabled method 04 13; top-up Z1 day 5 (孙八, made by 王五)
//   stored-value card 200. Makers: S1, X1 and Z1 王五, S2 钱七.
inline void seedSalesAnalysis(db::Database& db)
{
    addPartner(db, QStringLiteral("G1"), QStringLiteral("供货商一"), 1);
    addPartner(db, QStringLiteral("G2"), QStringLiteral("供货商二"), 1);
    auto exec = [&](const char* sql, const db::Params& params) { db.exec(QString::fromUtf8(sql), params); };
    for (const char* goods : {"SP1", "SP3", "SP4"})
        exec("update BM_SP set GHSBM=? where BM=?", {QStringLiteral("G1"), QString::fromLatin1(goods)});
    exec("update BM_SP set GHSBM=? where BM=?", {QStringLiteral("G2"), QStringLiteral("SP2")});
    exec("update BM_SP set TCL_SL=?,SF=? where BM=?", {2, 10, QStringLiteral("SP1")});
    exec("update BM_SP set TCL_JE=? where BM=?", {5, QStringLiteral("SP3")});
    exec("update KC_KCDTB set KCJE=? where SPBM=? and CKBM=?", {500, QStringLiteral("SP1"), QStringLiteral("01")});
    exec("update KC_KCDTB set KCJE=? where SPBM=? and CKBM=?", {200, QStringLiteral("SP1"), QStringLiteral("0101")});
    exec("update KC_KCDTB set KCJE=? where SPBM=?", {90, QStringLiteral("SP4")});
    exec("update BM_WLDW set DZ=?,DH=?,SJ=? where BM=?",
         {QStringLiteral("杭州市一号"), QStringLiteral("0571-1"), QStringLiteral("139001"), QStringLiteral("C1")});
    exec("update BM_WLDW set DZ=?,DH=?,SJ=? where BM=?",
         {QStringLiteral("宁波市二号"), QStringLiteral("0574-2"), QStringLiteral("139002"), QStringLiteral("C2")});
    db.insertRow(QStringLiteral("BM_YG"), {{QStringLiteral("BM"), QStringLiteral("001")}, {QStringLiteral("MC"), QStringLiteral("张三")},
                                           {QStringLiteral("TCL_SL"), 1}, {QStringLiteral("TCL_JE"), 1}, {QStringLiteral("TCL_LR"), 10}});
    db.insertRow(QStringLiteral("BM_YG"), {{QStringLiteral("BM"), QStringLiteral("002")}, {QStringLiteral("MC"), QStringLiteral("李四")},
                                           {QStringLiteral("TCL_SL"), 0}, {QStringLiteral("TCL_JE"), 2}, {QStringLiteral("TCL_LR"), 0}});
    db.insertRow(QStringLiteral("BM_TCBL"), {{QStringLiteral("BM"), QStringLiteral("2")}, {QStringLiteral("MC"), QStringLiteral("高")},
                                             {QStringLiteral("SX"), 100}, {QStringLiteral("XX"), 0}, {QStringLiteral("BL"), 2}});
    db.insertRow(QStringLiteral("BM_TCBL"), {{QStringLiteral("BM"), QStringLiteral("1")}, {QStringLiteral("MC"), QStringLiteral("低")},
                                             {QStringLiteral("SX"), 0}, {QStringLiteral("XX"), 100}, {QStringLiteral("BL"), 1}});

    const QString T = QStringLiteral("T");
    auto purchase = [&](const char* kind, const char* id, int day, const char* warehouse, const char* goods,
                        const char* sl, const char* je) {
        db.insertRow(QString::fromLatin1(kind) + QStringLiteral("_ZB"),
                     {{QStringLiteral("ID"), QString::fromLatin1(id)}, {QStringLiteral("RQ"), QVariant(saleDay(day))},
                      {QStringLiteral("CKBM"), QString::fromLatin1(warehouse)}, {QStringLiteral("DWBM"), QStringLiteral("G2")},
                      {QStringLiteral("SH"), T}});
        db.insertRow(QString::fromLatin1(kind) + QStringLiteral("_MX"),
                     {{QStringLiteral("ID"), QString::fromLatin1(id)}, {QStringLiteral("XH"), 1},
                      {QStringLiteral("SPBM"), QString::fromLatin1(goods)},
                      {QStringLiteral("SL"), Decimal::fromString(QString::fromLatin1(sl)).toVariant()},
                      {QStringLiteral("JE"), Decimal::fromString(QString::fromLatin1(je)).toVariant()}});
    };
    purchase("RKD", "R1", 1, "01", "SP1", "10", "1000");
    db.insertRow(QStringLiteral("RKD_MX"), {{QStringLiteral("ID"), QStringLiteral("R1")}, {QStringLiteral("XH"), 2},
                                            {QStringLiteral("SPBM"), QStringLiteral("SP2")}, {QStringLiteral("SL"), 5},
                                            {QStringLiteral("JE"), 100}});
    purchase("RKD", "R2", 3, "02", "SP3", "2", "120");
    purchase("THD", "T1", 6, "01", "SP1", "1", "100");

    const QString two = QStringLiteral("002");
    auto by = [&](const char* kind, const char* id, const QString& employee, const QString& name) {
        db.exec(QStringLiteral("update ") + QString::fromLatin1(kind) + QStringLiteral("_ZB set JBRBM=?,JBRMC=? where ID=?"),
                {employee, name, QString::fromLatin1(id)});
    };
    saleBill(db, QStringLiteral("XSD"), QStringLiteral("S5"), QDateTime(QDate(2024, 3, 11), QTime(9, 30)),
             QStringLiteral("01"), QStringLiteral("C1"), T,
             {{"SP1", "", "1", "300", "0", "70", "230"}, {"SP2", "", "1", "0", "0", "55", "-55"}});
    exec("update XSD_MX set ZP=? where ID=? and XH=?", {T, QStringLiteral("S5"), 2});
    by("XSD", "S5", two, QStringLiteral("李四"));
    saleBill(db, QStringLiteral("XTD"), QStringLiteral("X3"), QDateTime(QDate(2024, 3, 11), QTime(9, 45)),
             QStringLiteral("01"), QStringLiteral("C1"), T, {{"SP2", "", "1", "80", "0", "55", "25"}});
    by("XTD", "X3", two, QStringLiteral("李四"));
    saleBill(db, QStringLiteral("XSD"), QStringLiteral("S6"), QDateTime(QDate(2024, 3, 11), QTime(23, 59, 59)),
             QStringLiteral("01"), QStringLiteral("C1"), T, {{"SP2", "", "1", "50", "0", "30", "20"}});
    saleBill(db, QStringLiteral("XSD"), QStringLiteral("S7"), QDateTime(QDate(2024, 3, 12), QTime(0, 0)),
             QStringLiteral("01"), QStringLiteral("C1"), T, {{"SP2", "", "1", "999", "0", "1", "998"}});

    // Settlement methods (in place of the new set's) and lines.
    db.exec(QStringLiteral("delete from BM_JSFS"));
    auto method = [&](const char* code, const char* name, int lx, const char* enabled) {
        db.insertRow(QStringLiteral("BM_JSFS"), {{QStringLiteral("BM"), QString::fromLatin1(code)}, {QStringLiteral("MC"), QString::fromUtf8(name)},
                                                 {QStringLiteral("LX"), lx}, {QStringLiteral("QY_FLAG"), QString::fromLatin1(enabled)}});
    };
    method("01", "现金", 0, "T");
    method("02", "银行卡", 1, "T");
    method("03", "储值卡", 2, "T");
    method("04", "旧卡", 1, "F");
    method("09", "多帐户", 9, "T");
    int xh = 0;
    auto settle = [&](const char* kind, const char* id, const char* code, int amount) {
        db.insertRow(QString::fromLatin1(kind) + QStringLiteral("_JS"),
                     {{QStringLiteral("ID"), QString::fromLatin1(id)}, {QStringLiteral("XH"), ++xh},
                      {QStringLiteral("BM"), QString::fromLatin1(code)}, {QStringLiteral("JSJE"), amount}});
    };
    settle("XSD", "S1", "01", 100);
    settle("XSD", "S1", "02", 50);
    settle("XTD", "X1", "01", 30);
    settle("XSD", "S2", "09", 20);
    settle("XSD", "S2", "04", 13);
    db.insertRow(QStringLiteral("CZD_ZB"), {{QStringLiteral("ID"), QStringLiteral("Z1")}, {QStringLiteral("RQ"), QVariant(saleDay(5))},
                                            {QStringLiteral("JBRMC"), QStringLiteral("孙八")}, {QStringLiteral("ZDR"), QStringLiteral("王五")},
                                            {QStringLiteral("SHR"), QStringLiteral("赵六")}, {QStringLiteral("SH"), T}});
    settle("CZD", "Z1", "03", 200);
    exec("update XSD_ZB set JSFSBM=?,ZDR=?,SHR=? where ID=?", {QStringLiteral("01"), QStringLiteral("王五"), QStringLiteral("赵六"), QStringLiteral("S1")});
    exec("update XTD_ZB set JSFSBM=?,ZDR=?,SHR=? where ID=?", {QStringLiteral("01"), QStringLiteral("王五"), QStringLiteral("赵六"), QStringLiteral("X1")});
    exec("update XSD_ZB set JSFSBM=?,ZDR=?,SHR=? where ID=?", {QStringLiteral("09"), QStringLiteral("钱七"), QStringLiteral("赵六"), QStringLiteral("S2")});
}

} // namespace lc::test
