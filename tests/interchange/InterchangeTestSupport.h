#pragma once

// What the interchange tests share: a logged-in state, a settings file, the
// catalogue rows of a set with only some tables ticked, and row counts.
#include "core/Decimal.h"
#include "core/LoginState.h"
#include "core/db/Database.h"
#include "core/db/Dialect.h"
#include "interchange/ExchangeFiles.h"
#include "support/SeedRows.h"
#include "support/TestHelpers.h"

#include <QDate>
#include <QDateTime>
#include <QSqlRecord>
#include <QStringList>
#include <QVariant>

namespace lc::test {

// The catalogue rows of a page, only `ticked` ticked (the rest left out).
inline QList<interchange::CatalogueRow> tickedRows(db::Database& set, bool business, const QStringList& ticked)
{
    QList<interchange::CatalogueRow> out;
    for (interchange::CatalogueRow r : interchange::ExchangeCatalogue(set).rows(business)) {
        if (!ticked.contains(r.tableName))
            continue;
        r.ticked = true;
        out << r;
    }
    return out;
}

inline int rowCount(db::Database& db, const QString& table, const QString& where = {}, const db::Params& params = {})
{
    return db.scalar(QStringLiteral("select count(*) from ") + db::Dialect::checkedIdentifier(table) + where, params)
        .toInt();
}

inline QStringList column(db::Database& db, const QString& sql, const db::Params& params = {})
{
    QStringList out;
    db::Query q = db.query(sql, params);
    while (q.next())
        out << q.value(0).toString().trimmed();
    return out;
}

// An approved (or not) sales bill with `lines` lines.
inline void addSale(db::Database& db, const QString& id, const QDateTime& when, bool approved, int lines = 2)
{
    db.insertRow(QStringLiteral("XSD_ZB"), {{QStringLiteral("ID"), id},
                                            {QStringLiteral("RQ"), when},
                                            {QStringLiteral("SH"), approved ? QStringLiteral("T") : QStringLiteral("F")},
                                            {QStringLiteral("DWBM"), QStringLiteral("C01")}});
    for (int i = 1; i <= lines; ++i)
        db.insertRow(QStringLiteral("XSD_MX"), {{QStringLiteral("ID"), id},
                                                {QStringLiteral("XH"), i},
                                                {QStringLiteral("SPBM"), QStringLiteral("G1")},
                                                {QStringLiteral("SL"), 1}});
}

// A price-adjustment bill with one line.
inline void addPriceBill(db::Database& db, const QString& id, const QDate& day, const QString& remark)
{
    db.insertRow(QStringLiteral("TJD_ZB"), {{QStringLiteral("ID"), id},
                                            {QStringLiteral("RQ"), QDateTime(day, QTime(10, 30))},
                                            {QStringLiteral("SH"), QStringLiteral("T")},
                                            {QStringLiteral("BZ"), remark}});
    db.insertRow(QStringLiteral("TJD_MX"),
                 {{QStringLiteral("ID"), id}, {QStringLiteral("XH"), 1}, {QStringLiteral("SPBM"), QStringLiteral("G1")}});
}

// --- a store's approved bills, as the merge tests and the end-to-end tests seed them ---

// A purchase receipt: 10 x G1 for 1000 into warehouse 01, 300 paid on the
// bill, settled up to `settled` at the store since.
inline void addReceipt(db::Database& db, const QString& id, const QString& supplier, const char* settled,
                       const QDateTime& when)
{
    db.insertRow(QStringLiteral("RKD_ZB"),
                 {{QStringLiteral("ID"), id}, {QStringLiteral("RQ"), when}, {QStringLiteral("CKBM"), QStringLiteral("01")},
                  {QStringLiteral("DWBM"), supplier}, {QStringLiteral("DWMC"), QStringLiteral("供货商")},
                  {QStringLiteral("ZSL"), dv("10")}, {QStringLiteral("ZJE"), dv("1000")},
                  {QStringLiteral("YJS"), dv("1000")}, {QStringLiteral("XJS"), dv("300")},
                  {QStringLiteral("EJS"), dv(settled)},
                  {QStringLiteral("WJS"), QVariant::fromValue(dec("1000") - dec(settled))},
                  {QStringLiteral("SH"), QStringLiteral("T")}});
    db.insertRow(QStringLiteral("RKD_MX"),
                 {{QStringLiteral("ID"), id}, {QStringLiteral("XH"), 1}, {QStringLiteral("SPBM"), QStringLiteral("G1")},
                  {QStringLiteral("SL"), dv("10")}, {QStringLiteral("JE"), dv("1000")}});
}

// A payment of `amount` to `supplier` settling the bill `kind`/`billId`.
inline void addPayment(db::Database& db, const QString& id, const QString& supplier, const char* amount,
                       const QString& kind, const QString& billId, const QDateTime& when)
{
    db.insertRow(QStringLiteral("FKD_ZB"),
                 {{QStringLiteral("ID"), id}, {QStringLiteral("RQ"), when}, {QStringLiteral("DWBM"), supplier},
                  {QStringLiteral("BJ"), QStringLiteral("F")}, {QStringLiteral("ZJE"), dv(amount)},
                  {QStringLiteral("YFE"), dv(amount)}, {QStringLiteral("SH"), QStringLiteral("T")}});
    db.insertRow(QStringLiteral("FKD_MX"),
                 {{QStringLiteral("ID"), id}, {QStringLiteral("XH"), 1}, {QStringLiteral("DJLX"), kind},
                  {QStringLiteral("DJID"), billId}, {QStringLiteral("XJS"), dv(amount)}});
}

// A transfer of 4 x G1 from 01 (cost 400) to 02 (at 480), supplier S1.
inline void addTransfer(db::Database& db, const QString& id, const QDateTime& when)
{
    db.insertRow(QStringLiteral("DBD_ZB"),
                 {{QStringLiteral("ID"), id}, {QStringLiteral("RQ"), when},
                  {QStringLiteral("DCCKBM"), QStringLiteral("01")}, {QStringLiteral("DRCKBM"), QStringLiteral("02")},
                  {QStringLiteral("ZSL"), dv("4")}, {QStringLiteral("ZJE"), dv("480")},
                  {QStringLiteral("SH"), QStringLiteral("T")}, {QStringLiteral("QR"), QStringLiteral("F")}});
    db.insertRow(QStringLiteral("DBD_MX"),
                 {{QStringLiteral("ID"), id}, {QStringLiteral("XH"), 1}, {QStringLiteral("SPBM"), QStringLiteral("G1")},
                  {QStringLiteral("SL"), dv("4")}, {QStringLiteral("JE"), dv("480")}, {QStringLiteral("DBCB"), dv("400")},
                  {QStringLiteral("DWBM"), QStringLiteral("S1")}, {QStringLiteral("DWMC"), QStringLiteral("供货商甲")}});
}

// A prepaid rent of 1200 on 130101, of which `amortised` is amortised at the store.
inline void addPrepaid(db::Database& db, const QString& id, const char* amortised, const QDateTime& when)
{
    db.insertRow(QStringLiteral("FSD_ZB"), {{QStringLiteral("ID"), id},
                                            {QStringLiteral("RQ"), when},
                                            {QStringLiteral("ZJE"), dv("1200")},
                                            {QStringLiteral("SH"), QStringLiteral("T")}});
    db.insertRow(QStringLiteral("FSD_MX"),
                 {{QStringLiteral("ID"), id}, {QStringLiteral("XH"), 1}, {QStringLiteral("KMBM"), QStringLiteral("130101")},
                  {QStringLiteral("DTX"), dv("1200")}, {QStringLiteral("ETX"), dv(amortised)},
                  {QStringLiteral("WTX"), QVariant::fromValue(dec("1200") - dec(amortised))}});
}

// An amortisation of `amount` against the prepaid bill `prepaidId`.
inline void addAmortisation(db::Database& db, const QString& id, const QString& prepaidId, const char* amount,
                            const QDateTime& when)
{
    db.insertRow(QStringLiteral("TXD_ZB"), {{QStringLiteral("ID"), id},
                                            {QStringLiteral("RQ"), when},
                                            {QStringLiteral("ZJE"), dv(amount)},
                                            {QStringLiteral("SH"), QStringLiteral("T")}});
    db.insertRow(QStringLiteral("TXD_MX"),
                 {{QStringLiteral("ID"), id}, {QStringLiteral("XH"), 1}, {QStringLiteral("DJID"), prepaidId},
                  {QStringLiteral("KMBM"), QStringLiteral("130101")}, {QStringLiteral("XTX"), dv(amount)}});
}

// The business tables of a store's day.
inline const QStringList StoreDayTables = {QStringLiteral("RKD_ZB"), QStringLiteral("FKD_ZB"), QStringLiteral("DBD_ZB"),
                                          QStringLiteral("FSD_ZB"), QStringLiteral("TXD_ZB"), QStringLiteral("XSD_ZB"),
                                          QStringLiteral("SKD_ZB")};

// What both sides hold before the day: the goods, the old supplier S1 and
// the old customer C1.
inline void seedCommon(db::Database& d)
{
    const QDateTime long_ago(QDate(2023, 1, 1), QTime(8, 0));
    addGoods(d, QStringLiteral("G1"), QStringLiteral("手机"));
    addPartner(d, QStringLiteral("S1"), QStringLiteral("供货商甲"), 1, {{QStringLiteral("DJRQ"), long_ago}});
    addPartner(d, QStringLiteral("C1"), QStringLiteral("客户甲"), 2, {{QStringLiteral("DJRQ"), long_ago}});
}

// Store `code`'s approved bills of the day, numbered with its code: two
// receipts (one from S2, registered today, who arrives with the store's
// balance and a member card), a payment settling the first, a transfer
// from 01 to 02, a prepaid rent and its first amortisation, a sale on
// credit to C1 and the receipt that settles it.
inline void seedStoreDay(db::Database& d, const QString& code, const QDateTime& when)
{
    seedCommon(d);
    addPartner(d, QStringLiteral("S2"), QStringLiteral("新供货商"), 1,
               {{QStringLiteral("DJRQ"), when}, {QStringLiteral("YINFYE"), dv("700")}, {QStringLiteral("WLYE"), dv("-700")}});
    d.insertRow(QStringLiteral("HY_CARD"), {{QStringLiteral("CARD"), QString(QStringLiteral("K") + code)},
                                            {QStringLiteral("KHBM"), QStringLiteral("S2")},
                                            {QStringLiteral("FKRQ"), when}});
    const auto id = [&code](const char* kind, int n) -> QString {
        return QString::fromLatin1(kind) + code + QStringLiteral("%1").arg(n, 4, 10, QLatin1Char('0'));
    };
    addReceipt(d, id("RKD", 1), QStringLiteral("S1"), "800", when);
    addReceipt(d, id("RKD", 2), QStringLiteral("S2"), "300", when);
    addPayment(d, id("FKD", 1), QStringLiteral("S1"), "200", QStringLiteral("RKD"), id("RKD", 1), when);
    addTransfer(d, id("DBD", 1), when);
    addPrepaid(d, id("FSD", 1), "400", when);
    addAmortisation(d, id("TXD", 1), id("FSD", 1), "400", when);
    d.insertRow(QStringLiteral("XSD_ZB"),
                {{QStringLiteral("ID"), id("XSD", 1)}, {QStringLiteral("RQ"), when}, {QStringLiteral("CKBM"), QStringLiteral("01")},
                 {QStringLiteral("DWBM"), QStringLiteral("C1")}, {QStringLiteral("ZSL"), dv("1")},
                 {QStringLiteral("ZJE"), dv("150")}, {QStringLiteral("YJS"), dv("150")},
                 {QStringLiteral("XJS"), dv("0")}, {QStringLiteral("EJS"), dv("150")}, {QStringLiteral("WJS"), dv("0")},
                 {QStringLiteral("SH"), QStringLiteral("T")}});
    d.insertRow(QStringLiteral("XSD_MX"),
                {{QStringLiteral("ID"), id("XSD", 1)}, {QStringLiteral("XH"), 1}, {QStringLiteral("SPBM"), QStringLiteral("G1")},
                 {QStringLiteral("SL"), dv("1")}, {QStringLiteral("JE"), dv("150")}, {QStringLiteral("XSCB"), dv("100")}});
    d.insertRow(QStringLiteral("SKD_ZB"),
                {{QStringLiteral("ID"), id("SKD", 1)}, {QStringLiteral("RQ"), when}, {QStringLiteral("DWBM"), QStringLiteral("C1")},
                 {QStringLiteral("BJ"), QStringLiteral("F")}, {QStringLiteral("ZJE"), dv("150")},
                 {QStringLiteral("YSE"), dv("150")}, {QStringLiteral("SH"), QStringLiteral("T")}});
    d.insertRow(QStringLiteral("SKD_MX"),
                {{QStringLiteral("ID"), id("SKD", 1)}, {QStringLiteral("XH"), 1}, {QStringLiteral("DJLX"), QStringLiteral("XSD")},
                 {QStringLiteral("DJID"), id("XSD", 1)}, {QStringLiteral("XJS"), dv("150")}});
}

// The head office's books as text, one line per row: settled amounts,
// partner balances, stock, prepaid lines, cards and bill counts.
inline QStringList books(db::Database& d)
{
    QStringList out;
    const auto rows = [&](const QString& title, const QString& sql) {
        db::Query q = d.query(sql);
        while (q.next()) {
            QStringList line{title, q.value(0).toString().trimmed()};
            for (int i = 1; i < q.record().count(); ++i)
                line << Decimal::fromVariant(q.value(i)).toString();
            out << line.join(u' ');
        }
    };
    rows(QStringLiteral("bill"), QStringLiteral("select ID,EJS,WJS from RKD_ZB order by ID"));
    rows(QStringLiteral("bill"), QStringLiteral("select ID,EJS,WJS from XSD_ZB order by ID"));
    rows(QStringLiteral("partner"), QStringLiteral("select BM,YINFYE,YINSYE,WLYE from BM_WLDW order by BM"));
    rows(QStringLiteral("stock"), QStringLiteral("select CKBM,KCSL,KCJE,CBJJ from KC_KCDTB where SPBM='G1' order by CKBM"));
    rows(QStringLiteral("prepaid"), QStringLiteral("select ID,ETX,WTX from FSD_MX order by ID"));
    rows(QStringLiteral("card"), QStringLiteral("select CARD,0 from HY_CARD order by CARD"));
    for (const char* t : {"RKD_MX", "FKD_ZB", "FKD_MX", "DBD_ZB", "TXD_ZB", "SKD_ZB"})
        out << QString::fromLatin1(t) + u' ' + QString::number(rowCount(d, QString::fromLatin1(t)));
    return out;
}

// Store 01's day as the head office books it.
inline QStringList storeDayBooks()
{
    return {
    QStringLiteral("bill RKD010001 500 500"), // 300 on the bill, 200 by the payment
    QStringLiteral("bill RKD010002 300 700"),
    QStringLiteral("bill XSD010001 150 0"),    // settled by the receipt
    QStringLiteral("partner C1 0 0 0"),        // 150 sold on credit, 150 received
    QStringLiteral("partner S1 500 0 -500"),   // 700 open, 200 paid
    QStringLiteral("partner S2 700 0 -700"),   // new here: arrives with the store's balance, not twice
    QStringLiteral("stock 01 15 1500 100"),    // 20 received, 4 sent and 1 sold at their cost
    QStringLiteral("stock 02 4 480 120"),
    QStringLiteral("prepaid FSD010001 400 800"),
    QStringLiteral("card K01 0"),
    QStringLiteral("RKD_MX 2"),
    QStringLiteral("FKD_ZB 1"),
    QStringLiteral("FKD_MX 1"),
    QStringLiteral("DBD_ZB 1"),
    QStringLiteral("TXD_ZB 1"),
    QStringLiteral("SKD_ZB 1"),
    };
}

} // namespace lc::test
