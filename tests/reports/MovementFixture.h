/*
 * Fills a test database with a fixed set of stock bills, whose report totals are known beforehand.
 * movementBill writes one bill as a header row and numbered line rows, and seedMovements calls it
 * for each bill after adding the warehouses and goods. Nothing is approved or calculated here: the
 * stock rows at the end are literal figures. A changed bill therefore needs the stock rows and the
 * totals listed above worked out again by hand.
 */
#pragma once

// Every kind of stock movement of one handset G1 in 2024, with the stock rows
// its approvals left (worked out by hand). Warehouses 01 总仓, 0101 分仓 (a
// sub-warehouse of 01), 02 门店.
//
//   before March (the opening of a March range):
//     Q1 opening  01-01 01   +10 / 1000
//     R1 receipt  02-10 01   +5 / 550
//     S1 sale     02-20 01   -3 / cost 310
//   March:
//     R2 receipt  03-02 01   +4 / 480
//     X1 return   03-03 01   +1 / cost 100
//     D1 transfer 03-04 01->02  2, amount 240, cost 220, confirmed
//     D2 transfer 03-05 01->02  1, amount 120, cost 110, NOT confirmed
//     Y1 overflow 03-06 01   +1 / 90
//     S2 sale     03-07 02   -1 / cost 110
//     T1 p.return 03-08 01   -1 / 120
//     P1, P2 counts 03-09, 03-10 01   -2 / -200 and +1 / 100 (net -1 / -100)
//     B1 loss     03-11 01   -1 / 100
//     W1 repair   03-12 01   -1 / cost 100 (done, not approved); W2 still waiting
//     G1 price protection 03-13 on the stock of 01: -50
//     Z1 cost adjustment  03-14 01: -30
//     Q2 opening  03-15 0101 +2 / 200 (an opening bill inside the range)
//     R3 receipt  03-16 01   not approved
//
// Opening of March 12 / 1240; March in 10 / 1110, out 8 / 940; closing
// 14 / 1410. Stock rows: 01 11, 0101 2, 02 1 (D2 not yet received).
#include "PurchaseFixture.h"
#include "support/SeedRows.h"

namespace lc::test {

// A bill of `kind` with header `header` (ID and RQ added) and lines (ID, XH
// and SPBM G1 added).
inline void movementBill(db::Database& db, const char* kind, const char* id, const QDate& day,
                         db::Values header, const QList<db::Values>& lines)
{
    // The kind is the table prefix: RKD writes its header to RKD_ZB and its lines to RKD_MX.
    const QString k = QLatin1String(kind);
    header.prepend(qMakePair(QStringLiteral("RQ"), QVariant(QDateTime(day, QTime(10, 0)))));
    header.prepend(qMakePair(QStringLiteral("ID"), QVariant(QString::fromLatin1(id))));
    db.insertRow(k + QStringLiteral("_ZB"), header);
    int xh = 1;
    for (db::Values l : lines) {
        // The goods code is put on without looking for one already there, so a line must not bring
        // its own SPBM; the fee bill R9 is changed afterwards for that reason.
        l.prepend(qMakePair(QStringLiteral("SPBM"), QVariant(QStringLiteral("G1"))));
        l.prepend(qMakePair(QStringLiteral("XH"), QVariant(xh++)));
        l.prepend(qMakePair(QStringLiteral("ID"), QVariant(QString::fromLatin1(id))));
        db.insertRow(k + QStringLiteral("_MX"), l);
    }
}

// Figures are passed as text so that one like 103.3333 is parsed straight into a Decimal and is
// not first a binary double.
inline QVariant num(const char* s)
{
    return Decimal::fromString(QString::fromLatin1(s)).toVariant();
}

inline void seedMovements(db::Database& db)
{
    addWarehouse(db, QStringLiteral("01"), QStringLiteral("总仓"));
    addWarehouse(db, QStringLiteral("0101"), QStringLiteral("分仓"), {{QStringLiteral("CC"), 1}});
    addWarehouse(db, QStringLiteral("02"), QStringLiteral("门店"));
    addGoods(db, QStringLiteral("G1"), QStringLiteral("手机甲"), {{QStringLiteral("SXBM"), QStringLiteral("S")}});
    addGoods(db, QStringLiteral("FEE"), QStringLiteral("服务费"), {{QStringLiteral("SXBM"), QStringLiteral("F")}});
    const QString T = QStringLiteral("T"), F = QStringLiteral("F");
    // Header shared by the bills of one warehouse, approved (SH = T) unless `more` says otherwise.
    auto wh = [&](const char* code, const db::Values& more = {}) {
        db::Values v{{QStringLiteral("CKBM"), QString::fromLatin1(code)},
                     {QStringLiteral("CKMC"), QString::fromLatin1(code) == QLatin1String("02") ? QStringLiteral("门店") : QStringLiteral("总仓")},
                     {QStringLiteral("SH"), T},
                     {QStringLiteral("JBRMC"), QStringLiteral("张三")}};
        for (const auto& m : more) {
            // The default is taken out before the override goes in, so a column is named once in
            // the insert: SH = F replaces SH = T instead of standing beside it.
            v.removeIf([&](const auto& p) { return p.first == m.first; });
            v << m;
        }
        return v;
    };
    auto plain = [](const char* sl, const char* dj, const char* je) {
        return db::Values{{QStringLiteral("SL"), num(sl)}, {QStringLiteral("DJ"), num(dj)}, {QStringLiteral("JE"), num(je)}};
    };
    // XSCB is passed separately because quantity times CBJJ may miss it by rounding: 3 x 103.3333
    // is 309.9999, while the line's cost is 310.
    auto sale = [](const char* sl, const char* cbjj, const char* xscb, const char* je, const char* xsml = "0") {
        return db::Values{{QStringLiteral("SL"), num(sl)},   {QStringLiteral("CBJJ"), num(cbjj)},
                          {QStringLiteral("XSCB"), num(xscb)}, {QStringLiteral("JE"), num(je)},
                          {QStringLiteral("XSML"), num(xsml)}};
    };
    // Suppliers and customers alike get the code K1, so the bills' partners differ by name alone.
    auto partner = [](const char* name) {
        return db::Values{{QStringLiteral("DWBM"), QStringLiteral("K1")}, {QStringLiteral("DWMC"), QString::fromUtf8(name)}};
    };
    db::Values q1 = wh("01");
    // wh puts JBRMC on every header; the two opening bills, Q1 and Q2, go in without it.
    q1.removeIf([](const auto& p) { return p.first == QLatin1String("JBRMC"); });
    movementBill(db, "QCKCD", "Q1", QDate(2024, 1, 1), q1, {plain("10", "100", "1000")});
    movementBill(db, "RKD", "R1", QDate(2024, 2, 10), wh("01", partner("供货商甲")), {plain("5", "110", "550")});
    // The header totals repeat the single line: cost 310 plus margin 290 makes the amount 600.
    movementBill(db, "XSD", "S1", QDate(2024, 2, 20), wh("01", partner("客户甲") + db::Values{{QStringLiteral("ZCB"), num("310")}, {QStringLiteral("ZML"), num("290")}}),
                 {sale("3", "103.3333", "310", "600", "290")});
    movementBill(db, "RKD", "R2", QDate(2024, 3, 2), wh("01", partner("供货商甲")), {plain("4", "120", "480")});
    movementBill(db, "XTD", "X1", QDate(2024, 3, 3), wh("01", partner("客户甲")), {sale("1", "100", "100", "200")});
    // Builds its own header because a transfer has two warehouses and no CKBM. Price 120 and unit
    // cost 110 are fixed inside, so the amounts passed must fit the quantity: D1 with 2 has 240,
    // 220 and the difference 20.
    auto transfer = [&](const char* id, int day, const char* sl, const char* je, const char* cb, const char* ce,
                        const QString& confirmed) {
        movementBill(db, "DBD", id, QDate(2024, 3, day),
                     {{QStringLiteral("DCCKBM"), QStringLiteral("01")}, {QStringLiteral("DCCKMC"), QStringLiteral("总仓")},
                      {QStringLiteral("DRCKBM"), QStringLiteral("02")}, {QStringLiteral("DRCKMC"), QStringLiteral("门店")},
                      {QStringLiteral("SH"), T}, {QStringLiteral("QR"), confirmed},
                      {QStringLiteral("ZCB"), num(cb)}, {QStringLiteral("ZCE"), num(ce)}},
                     {plain(sl, "120", je) + db::Values{{QStringLiteral("CBJJ"), num("110")}, {QStringLiteral("DBCB"), num(cb)},
                                                        {QStringLiteral("DBCE"), num(ce)}}});
    };
    transfer("D1", 4, "2", "240", "220", "20", T);
    transfer("D2", 5, "1", "120", "110", "10", F);
    movementBill(db, "BYD", "Y1", QDate(2024, 3, 6), wh("01"), {plain("1", "90", "90")});
    movementBill(db, "XSD", "S2", QDate(2024, 3, 7), wh("02", partner("客户乙") + db::Values{{QStringLiteral("ZCB"), num("110")}, {QStringLiteral("ZML"), num("90")}}),
                 {sale("1", "110", "110", "200", "90")});
    movementBill(db, "THD", "T1", QDate(2024, 3, 8), wh("01", partner("供货商甲")), {plain("1", "120", "120")});
    // Counts carry their own sign, unlike losses and returns to a supplier, which are stored
    // positive and reduce the stock by their kind.
    movementBill(db, "PDD", "P1", QDate(2024, 3, 9), wh("01"), {plain("-2", "100", "-200")});
    movementBill(db, "PDD", "P2", QDate(2024, 3, 10), wh("01"), {plain("1", "100", "100")});
    movementBill(db, "BSD", "B1", QDate(2024, 3, 11), wh("01"), {plain("1", "100", "100")});
    // W1 and W2 differ in WXZT alone. The outgoing total of 8 / 940 includes W1; counting W2 as
    // well would give 9 / 1040.
    movementBill(db, "WXD", "W1", QDate(2024, 3, 12), wh("01", {{QStringLiteral("SH"), F}, {QStringLiteral("WXZT"), QStringLiteral("已完工")}}),
                 {sale("1", "100", "100", "150")});
    movementBill(db, "WXD", "W2", QDate(2024, 3, 12), wh("01", {{QStringLiteral("SH"), F}, {QStringLiteral("WXZT"), QStringLiteral("待维修")}}),
                 {sale("1", "100", "100", "150")});
    // The warehouse stands on the line here, not in the header. The 50 is stored positive but
    // lowers the stock value, and the quantity 1 moves no stock: it is not among the 8 going out.
    movementBill(db, "GBD", "G1", QDate(2024, 3, 13), {{QStringLiteral("SH"), T}, {QStringLiteral("DWMC"), QStringLiteral("供货商甲")}},
                 {{{QStringLiteral("SL"), num("1")}, {QStringLiteral("JE"), num("50")}, {QStringLiteral("CKBM"), QStringLiteral("01")},
                   {QStringLiteral("CKMC"), QStringLiteral("总仓")}}});
    // An amount without a quantity: the 30 is part of the 940 going out but adds nothing to the 8.
    movementBill(db, "TZD", "Z1", QDate(2024, 3, 14), wh("01"), {{{QStringLiteral("JE"), num("30")}}});
    db::Values q2 = wh("0101");
    q2.removeIf([](const auto& p) { return p.first == QLatin1String("JBRMC"); });
    movementBill(db, "QCKCD", "Q2", QDate(2024, 3, 15), q2, {plain("2", "100", "200")});
    // Counting this unapproved receipt would raise March in from 10 to 110 pieces.
    movementBill(db, "RKD", "R3", QDate(2024, 3, 16), wh("01", {{QStringLiteral("SH"), F}}), {plain("100", "1", "100")});
    // A fee goods item moves too, and never shows.
    movementBill(db, "RKD", "R9", QDate(2024, 3, 2), wh("01"), {plain("1", "5", "5")});
    // Must follow the insert, which stamped the line with G1. Left that way, R9 would make March
    // in 11 / 1115 instead of 10 / 1110.
    db.exec(QStringLiteral("update RKD_MX set SPBM='FEE' where ID='R9'"));

    auto stock = [&](const char* warehouse, const char* qty, const char* amount) {
        db.insertRow(QStringLiteral("KC_KCDTB"),
                     {{QStringLiteral("CKBM"), QString::fromLatin1(warehouse)}, {QStringLiteral("SPBM"), QStringLiteral("G1")},
                      {QStringLiteral("YSBM"), QStringLiteral("")}, {QStringLiteral("CHKH"), QStringLiteral("")},
                      {QStringLiteral("KCSL"), num(qty)}, {QStringLiteral("KCJE"), num(amount)},
                      {QStringLiteral("CBJJ"), num("100")}});
    };
    // The three rows must add up to the closing figures: 11 + 2 + 1 = 14 pieces and 1100 + 200 +
    // 110 = 1410.
    stock("01", "11", "1100");
    stock("0101", "2", "200");
    stock("02", "1", "110");
}

} // namespace lc::test
