#pragma once

// Stock rows with figures worked out by hand, over the goods and warehouses
// of the purchase fixture (01 总仓, 0101 分仓, 02 门店; SP1 category 01 brand
// P1, SP2 category 0101 brand P2, SP3 category 02):
//   01   SP1 colour 01 IMEI-A   1   1000  supplier G1
//   01   SP1 colour 01 IMEI-B   1   1000  supplier G1
//   0101 SP2                    3    150  supplier G2
//   02   SP2                   -1    -50
//   02   SP3                    0     20  (amount left without quantity)
//   02   SP3 colour 02          5      0  (quantity without amount)
//   01   SP3                    0      0  (empty)
//   0101 SP1 colour 02          0      0  (empty)
// Prices (wholesale / retail / member): SP1 1100 / 1299.5 / 1250, SP2 60 / 80
// / 75, SP3 10 / 12.5 / 11.
#include "PurchaseFixture.h"

namespace lc::test {

inline void stockRow(db::Database& db, const char* warehouse, const char* goods, const char* colour, const char* serial,
                     const char* qty, const char* amount, const char* supplier = "")
{
    const Decimal sl = Decimal::fromString(QString::fromLatin1(qty));
    const Decimal je = Decimal::fromString(QString::fromLatin1(amount));
    db.insertRow(QStringLiteral("KC_KCDTB"),
                 {{QStringLiteral("CKBM"), QString(QLatin1String(warehouse))},
                  {QStringLiteral("SPBM"), QString(QLatin1String(goods))},
                  {QStringLiteral("YSBM"), QString(QLatin1String(colour))},
                  {QStringLiteral("YSMC"), QString(QLatin1String(colour)).isEmpty() ? QString() : QStringLiteral("颜色") + QLatin1String(colour)},
                  {QStringLiteral("CHKH"), QString(QLatin1String(serial))},
                  {QStringLiteral("KCSL"), sl.toVariant()},
                  {QStringLiteral("KCJE"), je.toVariant()},
                  {QStringLiteral("CBJJ"), sl > Decimal() ? Decimal::divide(je, sl, 4).toVariant() : QVariant(0)},
                  {QStringLiteral("DWBM"), QString(QLatin1String(supplier))},
                  {QStringLiteral("DWMC"), QString(QLatin1String(supplier))}});
}

inline void seedStock(db::Database& db)
{
    seedPurchases(db);
    auto prices = [&](const char* goods, const char* pfj, const char* lsj, const char* hyj) {
        db.exec(QStringLiteral("update BM_SP set PFJ=?,LSJ=?,HYJ=? where BM=?"),
                {Decimal::fromString(QString::fromLatin1(pfj)).toVariant(), Decimal::fromString(QString::fromLatin1(lsj)).toVariant(),
                 Decimal::fromString(QString::fromLatin1(hyj)).toVariant(), QString(QLatin1String(goods))});
    };
    prices("SP1", "1100", "1299.5", "1250");
    prices("SP2", "60", "80", "75");
    prices("SP3", "10", "12.5", "11");
    stockRow(db, "01", "SP1", "01", "IMEI-A", "1", "1000", "G1");
    stockRow(db, "01", "SP1", "01", "IMEI-B", "1", "1000", "G1");
    stockRow(db, "0101", "SP2", "", "", "3", "150", "G2");
    stockRow(db, "02", "SP2", "", "", "-1", "-50");
    stockRow(db, "02", "SP3", "", "", "0", "20");
    stockRow(db, "02", "SP3", "02", "", "5", "0");
    stockRow(db, "01", "SP3", "", "", "0", "0");
    stockRow(db, "0101", "SP1", "02", "", "0", "0");
}

} // namespace lc::test
