/*
 * Builds a small set of books whose bills and stored partner balances agree, for reports that
 * recompute those balances from the bills. seedMoney() describes the bills as data and passes each
 * one to addMoneyBill(), which writes the header and then applies the balance moves listed with
 * it. The moves are written by hand and not derived from the amount columns, so a changed amount
 * needs its move changed as well. Settlement lines are added separately and touch no balance.
 * Report tests compare exact figures and row order, so new bills belong in a test of their own
 * unless those figures are updated too.
 */
#pragma once

// A partner (P1, an ordinary customer) with every bill that moves money or
// its running accounts in 2024, each approved bill moving the partner's
// balances as its approval does (the opening bill on 1 January, a purchase
// receipt in February, the rest in March), and settlement lines on some of
// them for the receipts and payments reports. P1's balances afterwards:
// receivable 320, payable 175, advance received 329, advance paid 83.
#include "core/Decimal.h"
#include "core/db/Database.h"
#include "core/db/Transaction.h"
#include "engines/Balances.h"
#include "support/SeedRows.h"

#include <QDateTime>

namespace lc::test {

// The year is fixed at 2024. Bills share the hour 9 unless one is given, so on the same day the
// time does not order them.
inline QDateTime moneyDay(int month, int day, int hour = 9)
{
    return QDateTime(QDate(2024, month, day), QTime(hour, 0));
}

// Describes one bill. The kind is the prefix of its tables, RKD for RKD_ZB. The strings are plain
// pointers that are not copied, so they must outlive the bill, as literals do. A null partner
// stands for a bill that names none.
struct MoneyBill {
    const char* kind;
    const char* id;
    QDateTime rq;
    db::Values columns;
    // The balance moves of its approval: column and signed amount.
    QList<std::pair<const char*, int>> moves;
    // The defaults come last so that an ordinary approved bill of P1 can leave them out. An
    // unapproved bill has to spell out the partner in order to reach the flag, as R9 does.
    const char* partner = "P1";
    const char* sh = "T";
};

// Inserts the header with the columns shared by every kind, adds the bill's own columns, then
// applies its moves. The approval flag is not consulted, so an unapproved bill must be given an
// empty list of moves.
inline void addMoneyBill(db::Database& db, const MoneyBill& b)
{
    auto text = [](const QString& t) { return QVariant(t); };
    db::Values v = {{QStringLiteral("ID"), text(QString::fromLatin1(b.id))},
                    {QStringLiteral("RQ"), QVariant(b.rq)},
                    {QStringLiteral("SH"), text(QString::fromLatin1(b.sh))},
                    {QStringLiteral("ZY"), text(QStringLiteral("摘要") + QString::fromLatin1(b.id))},
                    {QStringLiteral("JBRBM"), text(QStringLiteral("001"))},
                    {QStringLiteral("JBRMC"), text(QStringLiteral("张三"))},
                    {QStringLiteral("ZDR"), text(QStringLiteral("张三"))},
                    {QStringLiteral("SHR"), text(QStringLiteral("李四"))}};
    // Without a partner the column is left out of the insert altogether, instead of being written
    // as an empty code.
    if (b.partner)
        v.append({QStringLiteral("DWBM"), text(QString::fromLatin1(b.partner))});
    // An FSD header never gets the partner's name column, even when a partner is given.
    if (b.partner && QLatin1String(b.kind) != QLatin1String("FSD"))
        v.append({QStringLiteral("DWMC"), text(QStringLiteral("单位") + QString::fromLatin1(b.partner))});
    v += b.columns;
    db.insertRow(QString::fromLatin1(b.kind) + QStringLiteral("_ZB"), v);
    // The sign becomes the direction and the amount is passed as a positive number: -120 on YINSYE
    // lowers the receivable by 120. With a null partner the list must be empty, as there is no
    // balance to move.
    for (const auto& [column, amount] : b.moves)
        adjustPartnerBalance(db, QString::fromLatin1(b.partner), QString::fromLatin1(column), amount > 0,
                             Decimal(amount < 0 ? -amount : amount));
}

// Writes one line of the kind's settlement table; a bill paid by two methods takes two calls with
// different line numbers. The method's name is read as UTF-8 because it is Chinese, the codes as
// Latin-1.
inline void addSettlementLine(db::Database& db, const char* kind, const char* id, int xh, const char* method,
                              const char* name, int amount)
{
    db.insertRow(QString::fromLatin1(kind) + QStringLiteral("_JS"),
                 {{QStringLiteral("ID"), QString::fromLatin1(id)},
                  {QStringLiteral("XH"), xh},
                  {QStringLiteral("BM"), QString::fromLatin1(method)},
                  {QStringLiteral("MC"), QString::fromUtf8(name)},
                  {QStringLiteral("JSJE"), Decimal(amount).toVariant()}});
}

// Gives the amount the same variant form that Decimal values have elsewhere, instead of binding a
// plain int.
inline QVariant money(int v)
{
    return Decimal(v).toVariant();
}

inline void seedMoney(db::Database& db)
{
    // P1 has to be there before the first balance move below.
    addPartner(db, QStringLiteral("P1"), QStringLiteral("单位P1"), 4);
    addPartner(db, QStringLiteral("P2"), QStringLiteral("单位P2"), 1);
    db.insertRow(QStringLiteral("BM_YG"), {{QStringLiteral("BM"), QStringLiteral("001")},
                                           {QStringLiteral("MC"), QStringLiteral("张三")},
                                           {QStringLiteral("QY_FLAG"), QStringLiteral("T")}});
    db.insertRow(QStringLiteral("BM_YG"), {{QStringLiteral("BM"), QStringLiteral("002")},
                                           {QStringLiteral("MC"), QStringLiteral("李四")},
                                           {QStringLiteral("QY_FLAG"), QStringLiteral("T")}});
    db::Transaction t(db);
    // The opening partner balances: one line per kind of amount.
    db.insertRow(QStringLiteral("QCWLD_ZB"), {{QStringLiteral("ID"), QStringLiteral("Q1")},
                                              {QStringLiteral("RQ"), QDateTime(QDate(2024, 1, 1), QTime(0, 0))},
                                              {QStringLiteral("SH"), QStringLiteral("T")}});
    // The column is the partner balance that the opening amount raises. Accumulated consumption
    // has none: its line of 999 is written but must not show up in any of the four balances.
    const struct {
        const char* kind;
        int amount;
        const char* column;
    } opening[] = {{"应收账款", 100, "YINSYE"}, {"应付账款", 50, "YINFYE"}, {"预收账款", 20, "YUSYE"},
                   {"预付账款", 10, "YUFYE"},   {"累计消费", 999, nullptr}};
    // Incremented before use, so the lines are numbered from 1 to 5.
    int xh = 0;
    for (const auto& o : opening) {
        db.insertRow(QStringLiteral("QCWLD_MX"), {{QStringLiteral("ID"), QStringLiteral("Q1")},
                                                  {QStringLiteral("XH"), ++xh},
                                                  {QStringLiteral("DWBM"), QStringLiteral("P1")},
                                                  {QStringLiteral("KXLX"), QString::fromUtf8(o.kind)},
                                                  {QStringLiteral("YJS"), money(o.amount)},
                                                  {QStringLiteral("WJS"), money(o.amount)}});
        if (o.column)
            adjustPartnerBalance(db, QStringLiteral("P1"), QString::fromLatin1(o.column), true, Decimal(o.amount));
    }
    // Amount due, settled now, and the remainder: yjs(300, 100) leaves 200 open, the same 200 that
    // R1 adds to the payable.
    auto yjs = [](int y, int x) {
        return db::Values{{QStringLiteral("YJS"), money(y)}, {QStringLiteral("XJS"), money(x)}, {QStringLiteral("WJS"), money(y - x)}};
    };
    // An advance stays wholly unsettled until it is used, so its WJS is the full amount. An
    // allocation is split over two accounts and leaves nothing: 150 = 120 + 30 for K2.
    auto receipt = [](bool advance, int zje, int yse, int yfe) {
        return db::Values{{QStringLiteral("BJ"), advance ? QStringLiteral("T") : QStringLiteral("F")},
                          {QStringLiteral("ZJE"), money(zje)},
                          {QStringLiteral("YSE"), money(yse)},
                          {QStringLiteral("YFE"), money(yfe)},
                          {QStringLiteral("WJS"), money(advance ? zje : 0)}};
    };
    // The same remainder rule for income and expense bills, which keep their total in ZJE:
    // amount(25, 5) leaves 20.
    auto amount = [](int zje, int xjs) {
        return db::Values{{QStringLiteral("ZJE"), money(zje)}, {QStringLiteral("XJS"), money(xjs)}, {QStringLiteral("WJS"), money(zje - xjs)}};
    };
    // With the opening amounts the moves add up to receivable 100+30+300-120-15-5+30 = 320,
    // payable 50+200-90-5+20 = 175, advance received 20+80-15+200+44 = 329 and advance paid
    // 10-30+70+33 = 83. Moves are applied in list order, and K2 takes advance paid down to -20
    // before F1 raises it again, so a balance may pass below zero on the way.
    const QList<MoneyBill> bills = {
        {"RKD", "R1", moneyDay(2, 10), yjs(300, 100), {{"YINFYE", 200}}},
        {"THD", "T1", moneyDay(3, 2), yjs(40, 10), {{"YINSYE", 30}}},
        {"XSD", "S1", moneyDay(3, 3, 10), yjs(500, 200), {{"YINSYE", 300}}},
        {"XTD", "X1", moneyDay(3, 4), yjs(60, 60), {}},
        {"SKD", "K1", moneyDay(3, 5), receipt(true, 80, 0, 0), {{"YUSYE", 80}}},
        {"SKD", "K2", moneyDay(3, 6), receipt(false, 150, 120, 30), {{"YINSYE", -120}, {"YUFYE", -30}}},
        {"FKD", "F1", moneyDay(3, 7), receipt(true, 70, 0, 0), {{"YUFYE", 70}}},
        {"FKD", "F2", moneyDay(3, 8), receipt(false, 90, 0, 90), {{"YINFYE", -90}}},
        {"HXD", "H1", moneyDay(3, 9), {{QStringLiteral("LX"), QStringLiteral("0")}, {QStringLiteral("ZJE"), money(15)}},
         {{"YUSYE", -15}, {"YINSYE", -15}}},
        {"HXD", "H2", moneyDay(3, 9), {{QStringLiteral("LX"), QStringLiteral("2")}, {QStringLiteral("ZJE"), money(5)}},
         {{"YINSYE", -5}, {"YINFYE", -5}}},
        {"CZD", "C1", moneyDay(3, 10), {{QStringLiteral("HJ"), money(200)}}, {{"YUSYE", 200}}},
        {"SRD", "I1", moneyDay(3, 11), amount(30, 0), {{"YINSYE", 30}}},
        {"ZCD", "E1", moneyDay(3, 12), amount(25, 5), {{"YINFYE", 20}}},
        {"WXD", "W1", moneyDay(3, 13), yjs(45, 45), {}},
        {"DHD", "D1", moneyDay(3, 14), {{QStringLiteral("YJS"), money(33)}, {QStringLiteral("WJS"), money(33)}}, {{"YUFYE", 33}}},
        {"XDD", "O1", moneyDay(3, 15), {{QStringLiteral("YJS"), money(44)}, {QStringLiteral("WJS"), money(44)}}, {{"YUSYE", 44}}},
        // An order without an advance and an unapproved receipt move nothing.
        {"XDD", "O2", moneyDay(3, 15), {{QStringLiteral("YJS"), money(0)}, {QStringLiteral("WJS"), money(0)}}, {}},
        {"RKD", "R9", moneyDay(3, 16), yjs(999, 0), {}, "P1", "F"},
        // A prepaid expense names no partner.
        {"FSD", "P9", moneyDay(3, 17), {{QStringLiteral("ZJE"), money(12)}}, {}, nullptr},
    };
    for (const MoneyBill& b : bills)
        addMoneyBill(db, b);
    // Settlement lines: a sale over two methods, a receipt, a payment, a
    // top-up, the prepaid expense, and the unapproved receipt's.
    addSettlementLine(db, "XSD", "S1", 1, "01", "现金", 150);
    // Together with the 150 in cash this makes the 200 that S1 records as settled.
    addSettlementLine(db, "XSD", "S1", 2, "02", "银行", 50);
    addSettlementLine(db, "SKD", "K2", 1, "01", "现金", 150);
    addSettlementLine(db, "FKD", "F2", 1, "02", "银行", 90);
    addSettlementLine(db, "CZD", "C1", 1, "01", "现金", 200);
    addSettlementLine(db, "FSD", "P9", 1, "01", "现金", 12);
    // Belongs to the unapproved receipt; if 999 ever appears in a payment total, the approval flag
    // was not applied to the settlement lines.
    addSettlementLine(db, "RKD", "R9", 1, "01", "现金", 999);
    // Opening lines, bills, balance moves and settlement lines are committed together.
    t.commit();
}

} // namespace lc::test
