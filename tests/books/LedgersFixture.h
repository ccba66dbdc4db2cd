/*
 * Fills a test database with a small set of books whose figures can be worked out by hand, so that
 * ledgers and statements can be checked to the cent. The opening bills are written straight into
 * their head and line tables, while the vouchers go through AccountLines and VoucherStore, the
 * same classes the program's own code offers. The chart of accounts must already be there, as the
 * codes used here are looked up and not created. The ids are fixed, so the database must not hold
 * these bills yet. Changing one amount shifts expected figures in the tests built on it.
 */
#pragma once

// A fixture year of books on the shipped chart of accounts: an approved
// opening bill, hand-made and generated vouchers, an unaudited voucher and a
// month-end carry-forward in March 2024, and one voucher in April.
#include "books/AccountLines.h"
#include "books/Vouchers.h"
#include "support/TestHelpers.h"

#include <QDate>

namespace lc::test {

// Amounts are text, so they turn into exact decimals without passing through a binary
// floating-point number. A null side stays unset instead of becoming 0, and the trailing defaults
// let a short line be written as {"1001", "999", nullptr}.
struct BookLine {
    const char* account;
    const char* debit;  // nullptr: none
    const char* credit; // nullptr: none
    const char* partner = nullptr;
    const char* summary = "";
};

// Builds the whole voucher in memory and saves it once, after the last line. It does not check
// that debits equal credits, so the caller's lines have to balance.
inline void addVoucher(db::Database& db, const char* id, const QDate& date, const char* source,
                       std::initializer_list<BookLine> lines, bool audited = true, const char* sourceName = "",
                       const char* sourceBill = "")
{
    books::AccountLines placer(db);
    books::Voucher v;
    v.id = QString::fromLatin1(id);
    v.date = date;
    v.word = QStringLiteral("记");
    v.maker = QStringLiteral("001");
    v.audited = audited;
    v.source = QString::fromLatin1(source);
    v.sourceName = QString::fromUtf8(sourceName);
    v.sourceBill = QString::fromUtf8(sourceBill);
    int xh = 0;
    for (const BookLine& b : lines) {
        books::VoucherLine l;
        l.xh = ++xh;
        l.summary = QString::fromUtf8(b.summary);
        books::AuxItem item;
        // The partner's display name is a constant here, so this helper fits one partner, D01.
        if (b.partner)
            item = {books::AuxItem::Kind::Partner, QString::fromLatin1(b.partner), QStringLiteral("东方通讯")};
        // Places the line on its account, or on the partner's item below it, before the amounts
        // are filled in.
        placer.place(l, QString::fromLatin1(b.account), item);
        if (b.debit)
            l.debit = dec(b.debit);
        if (b.credit)
            l.credit = dec(b.credit);
        v.lines << l;
    }
    books::VoucherStore(db).save(v);
}

// The amounts come in two pairs: ncJf and ncDf stand at the start of the year, ljJf and ljDf are
// the year's movements before the books began. For a partner item kmid is the path "1131,1131D01",
// code its last part and parent the account above; a level-one account has its class digit as
// parent.
inline void addOpeningLine(db::Database& db, const char* bill, const char* kmid, const char* code, const char* parent,
                           const char* side, const char* ncJf, const char* ncDf, const char* ljJf = "0",
                           const char* ljDf = "0", const char* partner = nullptr)
{
    db.insertRow(QStringLiteral("QCKMD_MX"),
                 {{QStringLiteral("ID"), QString::fromLatin1(bill)},
                  {QStringLiteral("KMID"), QString::fromLatin1(kmid)},
                  {QStringLiteral("KMBM"), QString::fromLatin1(code)},
                  {QStringLiteral("FL"), QString::fromLatin1(parent)},
                  {QStringLiteral("FX"), QString::fromUtf8(side)},
                  {QStringLiteral("NC_JF"), dv(ncJf)},
                  {QStringLiteral("NC_DF"), dv(ncDf)},
                  {QStringLiteral("LJ_JF"), dv(ljJf)},
                  {QStringLiteral("LJ_DF"), dv(ljDf)},
                  {QStringLiteral("DWBM"), partner ? QVariant(QString::fromLatin1(partner)) : QVariant()}});
}

// Opening of 2024: cash 1000 (+200 of the year before the books began),
// bank 5000, receivable 2000 from partner D01, stock 1000; capital 9000
// (+200). Then:
//   V1 01-10 bank 500 / cash 500
//   V2 03-05 receivable D01 1130 / sales 1000, output VAT 130 (a sale's voucher)
//   V3 03-05 cost of sales 600 / stock 600
//   V4 03-20 office costs 100 / cash 100
//   V5 03-25 cash 999 / bank 999, not audited
//   V6 03-31 carry-forward: sales 1000 / profit 1000; profit 700 / cost 600, office 100
//   V7 04-02 cash 50 / receivable D01 50
inline void makeFixtureYear(db::Database& db)
{
    const char* d = "借";
    const char* c = "贷";
    db.insertRow(QStringLiteral("QCKMD_ZB"), {{QStringLiteral("ID"), QStringLiteral("QC0001")},
                                              {QStringLiteral("RQ"), QDateTime(QDate(2024, 1, 1), QTime(0, 0))},
                                              {QStringLiteral("SH"), QStringLiteral("T")}});
    addOpeningLine(db, "QC0001", "1001", "1001", "1", d, "1000", "0", "200", "0");
    addOpeningLine(db, "QC0001", "1002", "1002", "1", d, "5000", "0");
    addOpeningLine(db, "QC0001", "1131", "1131", "1", d, "2000", "0");
    // The same 2000 as the line before, broken down by partner. Adding both lines would count the
    // receivable twice.
    addOpeningLine(db, "QC0001", "1131,1131D01", "1131D01", "1131", d, "2000", "0", "0", "0", "D01");
    addOpeningLine(db, "QC0001", "1243", "1243", "1", d, "1000", "0");
    addOpeningLine(db, "QC0001", "3101", "3101", "3", c, "0", "9000", "0", "200");
    // An unapproved opening bill counts nowhere.
    db.insertRow(QStringLiteral("QCKMD_ZB"), {{QStringLiteral("ID"), QStringLiteral("QC0002")},
                                              {QStringLiteral("RQ"), QDateTime(QDate(2024, 1, 1), QTime(0, 0))},
                                              {QStringLiteral("SH"), QStringLiteral("F")}});
    // An amount unlike any other in the year, so it would stand out in the cash figures if this
    // bill were counted.
    addOpeningLine(db, "QC0002", "1001", "1001", "1", d, "77777", "0");

    // Dated before March, so in a March report V1 belongs to the opening and not to the period.
    addVoucher(db, "V1", QDate(2024, 1, 10), "SG", {{"1002", "500", nullptr, nullptr, "存现"}, {"1001", nullptr, "500", nullptr, "存现"}});
    // The sales bill's name and number travel with the voucher and come back in the detail
    // ledger's rows.
    addVoucher(db, "V2", QDate(2024, 3, 5), "XSD",
               {{"1131", "1130", nullptr, "D01", "销售"}, {"510101", nullptr, "1000", nullptr, "销售"},
                {"21710102", nullptr, "130", nullptr, "销项税"}},
               true, "销售单", "XSD0001");
    addVoucher(db, "V3", QDate(2024, 3, 5), "XSD", {{"5401", "600", nullptr, nullptr, "结转成本"}, {"1243", nullptr, "600", nullptr, "结转成本"}},
               true, "销售单", "XSD0001");
    addVoucher(db, "V4", QDate(2024, 3, 20), "SG", {{"550202", "100", nullptr, nullptr, "办公用品"}, {"1001", nullptr, "100", nullptr, "办公用品"}});
    // Should it be counted, cash and bank would both be off by 999 while the totals still
    // balanced, so the tests compare single accounts as well.
    addVoucher(db, "V5", QDate(2024, 3, 25), "SG", {{"1001", "999", nullptr}, {"1002", nullptr, "999"}}, false);
    // The source JZ marks the carry-forward. It leaves 1000 - 700 = 300 on 3131 and brings sales,
    // cost and office costs to zero. Ledgers count it, but the income statement has to leave it
    // out.
    addVoucher(db, "V6", QDate(2024, 3, 31), "JZ",
               {{"510101", "1000", nullptr}, {"3131", nullptr, "1000"}, {"3131", "700", nullptr},
                {"5401", nullptr, "600"}, {"550202", nullptr, "100"}});
    addVoucher(db, "V7", QDate(2024, 4, 2), "SG", {{"1001", "50", nullptr, nullptr, "收款"}, {"1131", nullptr, "50", "D01", "收款"}});
}

} // namespace lc::test
