// The ledgers, the balance table, the trial balance and both statements on
// both databases over one fixture year, to the cent; and the same year
// exported as a journal and read back by an independent ledger program.
#include "books/Journal.h"
#include "books/Ledgers.h"
#include "support/TestDatabase.h"
#include "support/TestHelpers.h"

#include "LedgersFixture.h"

#include <QBuffer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

using namespace lc;
using namespace lc::books;

namespace {

// An unset amount gives an empty text and a real zero gives "0.00", so the expected strings can
// tell a blank cell from a zero.
QString a(const Amount& v)
{
    return v ? v->toString(2) : QString();
}

// Order of the parts: day, voucher, summary, debit, credit, side, balance. Opening and closing
// rows have no date, so their text starts with two bars.
QString row(const LedgerRow& r)
{
    QStringList s{r.date.isValid() ? r.date.toString(QStringLiteral("MM-dd")) : QString(), r.voucher, r.summary,
                  a(r.debit), a(r.credit), r.side, a(r.balance)};
    return s.join(u'|');
}

QStringList rows(const Ledger& l)
{
    QStringList out;
    for (const LedgerRow& r : l.rows)
        out << row(r);
    return out;
}

// After the code come six pairs of debit and credit: year start, before the range, opening,
// period, closing and year to date. Empty parts keep their bars, so a figure in the wrong column
// changes the text.
QString row(const BalanceRow& r)
{
    return QStringList{r.code, a(r.yearStartDebit), a(r.yearStartCredit), a(r.beforeDebit), a(r.beforeCredit),
                       a(r.openingDebit), a(r.openingCredit), a(r.periodDebit), a(r.periodCredit),
                       a(r.closingDebit), a(r.closingCredit), a(r.yearDebit), a(r.yearCredit)}
        .join(u'|');
}

// Three pairs of debit and credit follow code and name: opening, period and closing.
QString row(const TrialRow& r)
{
    return QStringList{r.code, r.name, a(r.openingDebit), a(r.openingCredit), a(r.periodDebit), a(r.periodCredit),
                       a(r.closingDebit), a(r.closingCredit)}
        .join(u'|');
}

// One side of a balance sheet row; the left and right halves are compared apart.
QString row(const SheetLine& l)
{
    return QStringList{l.name, a(l.yearStart), a(l.closing)}.join(u'|');
}

const QDate march1(2024, 3, 1), march31(2024, 3, 31);

class LedgersTest : public lc::test::AccountSetTest {
public:
    void SetUp() override
    {
        AccountSetTest::SetUp();
        if (IsSkipped())
            return;
        // Runs before each test, so a test may save changed definitions without upsetting the
        // others.
        lc::test::makeFixtureYear(db());
    }
};

TEST_P(LedgersTest, GeneralLedgerHasOpeningDaysAndTwoClosingRows)
{
    Ledgers l(db());
    // The last member of the request chooses the form: false sums each day into one 汇总 row, true
    // gives a row per voucher line.
    const Ledger cash = l.ledger({QStringLiteral("1001"), {}, march1, march31, false});
    EXPECT_EQ(cash.accountName, QStringLiteral("现金"));
    // The opening holds the year-start amount, the opening bill's year amounts
    // and January's credit; the unaudited V5 is left out.
    EXPECT_EQ(rows(cash), (QStringList{QStringLiteral("||期初余额|1200.00|500.00|借|700.00"),
                                       QStringLiteral("03-20||汇总||100.00|借|600.00"),
                                       QStringLiteral("||本期发生额及本期余额||100.00|借|-100.00"),
                                       QStringLiteral("||累计发生额及期未余额|1200.00|600.00|借|600.00")}));

    // A level-2 account sums its level-3 children; the carry-forward counts.
    const Ledger vat = l.ledger({QStringLiteral("217101"), {}, march1, march31, false});
    // V2 posted the 130 on 21710102, one level below the account asked for. With nothing before
    // March the opening has no amounts and its side reads 平.
    EXPECT_EQ(rows(vat), (QStringList{QStringLiteral("||期初余额|||平|"), QStringLiteral("03-05||汇总||130.00|贷|130.00"),
                                      QStringLiteral("||本期发生额及本期余额||130.00|贷|130.00"),
                                      QStringLiteral("||累计发生额及期未余额||130.00|贷|130.00")}));
    const Ledger profit = l.ledger({QStringLiteral("3131"), {}, march1, march31, false});
    // V6 posts to 3131 three times on one day. The general ledger makes one row of them, 700 debit
    // and 1000 credit, leaving 300.
    EXPECT_EQ(profit.rows.value(1).debit, lc::test::dec("700"));
    EXPECT_EQ(a(profit.rows.last().balance), QStringLiteral("300.00"));

    // A range without movements: the period row is even and blank.
    const Ledger quiet = l.ledger({QStringLiteral("1002"), {}, QDate(2024, 2, 1), QDate(2024, 2, 29), false});
    // With no day rows the period row follows the opening directly, at index 1. The balance is the
    // opening 5000 plus V1's 500.
    EXPECT_EQ(row(quiet.rows.value(1)), QStringLiteral("||本期发生额及本期余额|||平|"));
    EXPECT_EQ(a(quiet.rows.last().balance), QStringLiteral("5500.00"));
}

TEST_P(LedgersTest, DetailLedgerOfAPartnerItem)
{
    Ledgers l(db());
    LedgerRequest r{QStringLiteral("1131"), {AuxItem::Kind::Partner, QStringLiteral("D01"), QStringLiteral("东方通讯")},
                    march1, QDate(2024, 4, 30), true};
    const Ledger d = l.ledger(r);
    EXPECT_EQ(d.accountName, QStringLiteral("应收账款 - 东方通讯"));
    // The balance runs 2000 + 1130 = 3130, then 3130 - 50 = 3080. The period row nets the range
    // alone, 1130 - 50 = 1080.
    EXPECT_EQ(rows(d), (QStringList{QStringLiteral("||期初余额|2000.00||借|2000.00"),
                                    QStringLiteral("03-05|V2|销售|1130.00||借|3130.00"),
                                    QStringLiteral("04-02|V7|收款||50.00|借|3080.00"),
                                    QStringLiteral("||本期发生额及本期余额|1130.00|50.00|借|1080.00"),
                                    QStringLiteral("||累计发生额及期未余额|3130.00|50.00|借|3080.00")}));
    // The source fields are not part of the row text above, so they are compared separately.
    EXPECT_EQ(d.rows.value(1).sourceName, QStringLiteral("销售单"));
    EXPECT_EQ(d.rows.value(1).sourceBill, QStringLiteral("XSD0001"));
}

TEST_P(LedgersTest, LedgerRefusals)
{
    Ledgers l(db());
    // A class root such as "1" is treated like a missing account. The last case has a valid
    // account but runs from December into January.
    const struct {
        LedgerRequest r;
        const char* message;
    } cases[] = {
        {{QString(), {}, march1, march31, false}, "请选择科目！"},
        {{QStringLiteral("1"), {}, march1, march31, false}, "请选择科目！"},
        {{QStringLiteral("1001"), {}, QDate(2024, 12, 1), QDate(2025, 1, 31), false}, "日期范围不能跨年度！"},
    };
    for (const auto& c : cases) {
        // Caught by hand because the message has to be compared as well as the type. An exception
        // of another type goes through and fails the test.
        try {
            l.ledger(c.r);
            ADD_FAILURE() << c.message;
        } catch (const BooksError& e) {
            EXPECT_EQ(e.message(), QString::fromUtf8(c.message));
        }
    }
}

TEST_P(LedgersTest, BalanceTableRollsUpEveryLevel)
{
    const QList<BalanceRow> t = Ledgers(db()).balanceTable(march1, march31);
    // Indexed by code so that single accounts can be picked out. A missing code yields an empty
    // string, which matches no expected row.
    QHash<QString, QString> by;
    for (const BalanceRow& r : t)
        by.insert(r.code, row(r));
    // code | year start | before the range | opening | period | closing | year to date
    EXPECT_EQ(by.value(QStringLiteral("1001")), QStringLiteral("1001|1000.00||200.00|500.00|700.00|||100.00|600.00||200.00|600.00"));
    // The 200 from before the books began stays out of the year-start column, shows as movement
    // before the range and again in the year to date, and is part of the opening: 9000 + 200 =
    // 9200.
    EXPECT_EQ(by.value(QStringLiteral("3101")), QStringLiteral("3101||9000.00||200.00||9200.00||||9200.00||200.00"));
    EXPECT_EQ(by.value(QStringLiteral("2171")), QStringLiteral("2171||||||||130.00||130.00||130.00"));
    // All three levels of this branch carry the same figures, as the single posting is on the
    // lowest one. Only the code at the front differs, so it is swapped in the expected text.
    EXPECT_EQ(by.value(QStringLiteral("217101")), by.value(QStringLiteral("2171")).replace(0, 4, QStringLiteral("217101")));
    EXPECT_EQ(by.value(QStringLiteral("21710102")), by.value(QStringLiteral("2171")).replace(0, 4, QStringLiteral("21710102")));
    // The carry-forward's 1000 debit cancels V2's 1000 credit. Both movements are shown, while the
    // closing of zero stays blank.
    EXPECT_EQ(by.value(QStringLiteral("5101")), QStringLiteral("5101|||||||1000.00|1000.00|||1000.00|1000.00"));
    // A partner item has a row of its own, under its own code, next to that of its account.
    EXPECT_EQ(by.value(QStringLiteral("1131D01")), QStringLiteral("1131D01|2000.00||||2000.00||1130.00||3130.00||1130.00|"));
    EXPECT_EQ(by.value(QStringLiteral("3131")), QStringLiteral("3131|||||||700.00|1000.00||300.00|700.00|1000.00"));
    // A debit account credited beyond its debits: a negative debit balance.
    const QList<BalanceRow> jan = Ledgers(db()).balanceTable(QDate(2024, 1, 1), QDate(2024, 1, 31));
    for (const BalanceRow& r : jan) {
        // Stock had no postings in January, so the 1000 runs unchanged from year start through
        // opening to closing.
        if (r.code == QStringLiteral("1243")) {
            EXPECT_EQ(row(r), QStringLiteral("1243|1000.00||||1000.00||||1000.00|||"));
        }
    }
    // Names are indented by level; the table is in code order.
    for (int i = 1; i < t.size(); ++i)
        EXPECT_LT(t[i - 1].code, t[i].code);
    // One level down means two leading spaces in the name.
    for (const BalanceRow& r : t) {
        if (r.code == QStringLiteral("510101")) {
            EXPECT_EQ(r.name, QStringLiteral("  商品销售收入"));
        }
    }
}

TEST_P(LedgersTest, TrialBalanceOfLevelOneAccountsBalances)
{
    const QList<TrialRow> t = Ledgers(db()).trialBalance(march1, march31);
    QStringList got;
    for (const TrialRow& r : t)
        got << row(r);
    // Accounts without figures are missing here, unlike in the balance table. The closing debits
    // are 600 + 5500 + 3130 + 400 = 9630 and the credits 130 + 9200 + 300 = 9630, so the two sides
    // of the last row agree pair by pair.
    EXPECT_EQ(got, (QStringList{
                       QStringLiteral("1001|现金|700.00|||100.00|600.00|"),
                       QStringLiteral("1002|银行存款|5500.00||||5500.00|"),
                       QStringLiteral("1131|应收账款|2000.00||1130.00||3130.00|"),
                       QStringLiteral("1243|库存商品|1000.00|||600.00|400.00|"),
                       QStringLiteral("2171|应交税金||||130.00||130.00"),
                       QStringLiteral("3101|实收资本||9200.00||||9200.00"),
                       QStringLiteral("3131|本年利润|||700.00|1000.00||300.00"),
                       QStringLiteral("5101|主营业务收入|||1000.00|1000.00||"),
                       QStringLiteral("5401|主营业务成本|||600.00|600.00||"),
                       QStringLiteral("5502|管理费用|||100.00|100.00||"),
                       QStringLiteral("99999|合 计|9200.00|9200.00|3530.00|3530.00|9630.00|9630.00"),
                   }));
}

TEST_P(LedgersTest, IncomeStatementLeavesCarryForwardOut)
{
    Ledgers l(db());
    QStringList got;
    // Items carry leading spaces for the layout, so they are trimmed before comparing.
    for (const IncomeLine& line : l.incomeStatement(march1, march31))
        got << line.item.trimmed() + u'|' + a(line.period) + u'|' + a(line.year);
    // If V6 counted, its debit would wipe out the 1000 of sales and its credits the costs, and the
    // statement would show nothing. Hence the vouchers of the carry-forward are skipped.
    EXPECT_EQ(got, (QStringList{QStringLiteral("一、主营业务收入|1000.00|1000.00"), QStringLiteral("减：主营业务成本|600.00|600.00"),
                                QStringLiteral("主营业务税金及附加||"), QStringLiteral("二、主营业务利润|400.00|400.00"),
                                QStringLiteral("加：其它业务收入||"), QStringLiteral("减：营业费用||"),
                                QStringLiteral("管理费用|100.00|100.00"), QStringLiteral("财务费用||"),
                                QStringLiteral("三、营业利润|300.00|300.00"), QStringLiteral("加：营业外收入||"),
                                QStringLiteral("减：营业外支出||"), QStringLiteral("四、利润总额|300.00|300.00"),
                                QStringLiteral("减：所得税||"), QStringLiteral("五、净利润|300.00|300.00")}));
    // April alone: nothing in the range, the year still holds March.
    const QList<IncomeLine> april = l.incomeStatement(QDate(2024, 4, 1), QDate(2024, 4, 30));
    // An amount without movements is unset and not zero, which is why the optional itself is
    // tested.
    EXPECT_FALSE(april.last().period);
    EXPECT_EQ(a(april.last().year), QStringLiteral("300.00"));

    // A "-" line whose account has more credits: negative, and it raises
    // the results below it.
    QList<IncomeLine> def = l.incomeDefinition();
    def[5].account = QStringLiteral("1001"); // 营业费用 -> cash, credited 100 in March
    l.saveIncomeDefinition(def);
    const QList<IncomeLine> changed = l.incomeStatement(march1, march31);
    // The line takes debits less credits, 0 - 100 = -100. Subtracting it adds 100 below: 400 + 100
    // - 100 = 400 where it was 300.
    EXPECT_EQ(a(changed[5].period), QStringLiteral("-100.00"));
    EXPECT_EQ(a(changed[8].period), QStringLiteral("400.00"));
    // The statement keeps to one year as the ledgers do; here a single day of January is enough to
    // be refused.
    EXPECT_THROW(l.incomeStatement(QDate(2024, 12, 1), QDate(2025, 1, 1)), BooksError);
}

TEST_P(LedgersTest, BalanceSheetBalancesAfterTheCarryForward)
{
    Ledgers l(db());
    const QList<SheetRow> s = l.balanceSheet(march31);
    QStringList left, right;
    for (const SheetRow& r : s) {
        left << row(r.left);
        right << row(r.right);
    }
    // The first line joins cash and bank: 1000 + 5000 = 6000 at year start and 600 + 5500 = 6100
    // at the end of March. The 200 from before the books began is in the closing column but not in
    // the year start.
    EXPECT_EQ(left, (QStringList{QStringLiteral("货币资金|6000.00|6100.00"), QStringLiteral("应收账款|2000.00|3130.00"),
                                 QStringLiteral("其它应收款||"), QStringLiteral("预付账款||"),
                                 QStringLiteral("存货|1000.00|400.00"), QStringLiteral("待摊费用||"),
                                 QStringLiteral("待处理财产损溢||"), QStringLiteral("流动资产合计|9000.00|9630.00"),
                                 QStringLiteral("固定资产原价||"), QStringLiteral("  减：累计折旧||"),
                                 QStringLiteral("固定资产净值||"), QStringLiteral("资产总计|9000.00|9630.00")}));
    EXPECT_EQ(right.value(4), QStringLiteral("应交税金||130.00"));
    EXPECT_EQ(right.value(7), QStringLiteral("实收资本|9000.00|9200.00"));
    // This 300 reached the profit account through V6. Without it the right side would stop at 130
    // + 9200 = 9330 against assets of 9630.
    EXPECT_EQ(right.value(8), QStringLiteral("本年利润||300.00"));
    EXPECT_EQ(right.value(11), QStringLiteral("负债及所有者权益总计|9000.00|9630.00"));

    // Formulas: H removed, signs read left to right; faults are refused.
    QList<SheetRow> def = l.sheetDefinition();
    def[11].left.formula = QStringLiteral("1+2-5");
    l.saveSheetDefinition(def);
    // Line numbers count from 1, so this is cash plus receivables less stock: 6000 + 2000 - 1000 =
    // 7000 and 6100 + 3130 - 400 = 8830.
    EXPECT_EQ(row(l.balanceSheet(march31)[11].left), QStringLiteral("资产总计|7000.00|8830.00"));
    // A line that does not exist, a name that is no number and two signs in a row. Each one can be
    // saved; the fault is raised when the sheet is worked out.
    for (const char* bad : {"H1+H99", "H1+X", "H1++H2"}) {
        def[11].left.formula = QString::fromLatin1(bad);
        l.saveSheetDefinition(def);
        EXPECT_THROW(l.balanceSheet(march31), BooksError) << bad;
    }
}

TEST_P(LedgersTest, SavingADefinitionTooLongIsRefusedAndKeepsTheRows)
{
    Ledgers l(db());
    QList<IncomeLine> def = l.incomeDefinition();
    const QString before = def[0].account;
    def[0].account = QString(21, u'1');
    EXPECT_THROW(l.saveIncomeDefinition(def), db::DbError);
    // Read anew from the database, because def still holds the rejected text.
    EXPECT_EQ(l.incomeDefinition()[0].account, before);
}

// The same year through hledger: the closing balance of every account of
// the balance table and the detail ledger of one account, to the cent.
TEST_P(LedgersTest, IndependentLedgerProgramAgrees)
{
    const QString hledger = QStandardPaths::findExecutable(QStringLiteral("hledger"));
    // The program is optional on a machine, so its absence skips the comparison instead of failing
    // it.
    if (hledger.isEmpty())
        GTEST_SKIP() << "hledger is not installed (scripts/setup installs it): the cross-check did not run";
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("books.journal"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    EXPECT_EQ(writeJournal(db(), 2024, f), 7); // the opening and six audited vouchers
    // Closing writes out what is still buffered, so that the other process reads the whole
    // journal.
    f.close();

    // Runs hledger on the journal and returns its CSV output without the header, one string per
    // line. Standard error goes into the failure message if the exit code is not 0.
    auto run = [&](const QStringList& args) {
        QProcess p;
        p.start(hledger, QStringList{QStringLiteral("-f"), path} + args);
        EXPECT_TRUE(p.waitForFinished(60000));
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        QStringList lines = QString::fromUtf8(p.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
        if (!lines.isEmpty())
            lines.removeFirst(); // the CSV header
        return lines;
    };
    // Cuts at the quote-comma-quote between fields and drops the quotes left over, so it relies on
    // quoted fields with no quotes inside them. A field that is not there gives an empty text.
    auto field = [](const QString& line, int i) { return line.split(QStringLiteral("\",\"")).value(i).remove(u'"'); };

    // Balances to the end of March, parents including their sub-accounts.
    QHash<QString, Decimal> theirs;
    // hledger's end date is exclusive, so 2024-04-01 takes in 31 March. Without --no-elide,
    // parents with a single child would be folded into one line and could not be matched by code.
    for (const QString& line : run({QStringLiteral("balance"), QStringLiteral("--tree"), QStringLiteral("--no-elide"),
                                    QStringLiteral("-e"), QStringLiteral("2024-04-01"), QStringLiteral("-O"),
                                    QStringLiteral("csv")})) {
        const QString name = field(line, 0);
        // Account names are paths such as 1131:1131D01. The last part is the code the balance
        // table uses, and the total line is no account.
        if (name != QStringLiteral("total"))
            theirs.insert(name.section(u':', -1), Decimal::fromString(field(line, 1)));
    }
    ASSERT_FALSE(theirs.isEmpty());
    int compared = 0;
    for (const BalanceRow& r : Ledgers(db()).balanceTable(march1, march31)) {
        // hledger writes credit balances as negative numbers, whereas the balance table keeps them
        // in a column of their own, so the credit side is negated before comparing.
        const Decimal ours = r.side == QStringLiteral("借") ? r.closingDebit.value_or(Decimal())
                                                            : -r.closingCredit.value_or(Decimal());
        EXPECT_EQ(theirs.value(r.code).rounded(2), ours.rounded(2)) << r.code.toStdString();
        // An account unknown to hledger reads as zero above and agrees with an idle account of
        // ours. Counting the codes found on both sides keeps the test from passing on such zeros
        // alone.
        compared += theirs.contains(r.code);
    }
    EXPECT_GE(compared, 10);

    // The detail ledger of the partner's receivable: each line and the
    // running balance (the opening included).
    const QStringList reg = run({QStringLiteral("register"), QStringLiteral("-H"), QStringLiteral("-b"),
                                 QStringLiteral("2024-03-01"), QStringLiteral("-e"), QStringLiteral("2024-05-01"),
                                 QStringLiteral("^1131:1131D01$"), QStringLiteral("-O"), QStringLiteral("csv")});
    const Ledger d = Ledgers(db()).ledger({QStringLiteral("1131"),
                                           {AuxItem::Kind::Partner, QStringLiteral("D01"), QString()},
                                           march1,
                                           QDate(2024, 4, 30),
                                           true});
    // Our ledger has three rows more: the opening and the two closing rows. A mismatch must stop
    // the test here, since the loop indexes both lists together.
    ASSERT_EQ(reg.size() + 3, d.rows.size());
    for (int i = 0; i < reg.size(); ++i) {
        // Index 0 is the opening row, so line i of the register meets row i + 1.
        const LedgerRow& r = d.rows[i + 1];
        EXPECT_EQ(field(reg[i], 1), r.date.toString(QStringLiteral("yyyy-MM-dd")));
        EXPECT_EQ(field(reg[i], 2), r.voucher);
        // The register has one signed amount per line, debit positive, so V7's credit of 50
        // compares as -50.
        EXPECT_EQ(Decimal::fromString(field(reg[i], 5)), r.debit.value_or(Decimal()) - r.credit.value_or(Decimal()));
        // The balance stays on the debit side throughout, 3130 and then 3080, so it needs no
        // change of sign.
        EXPECT_EQ(Decimal::fromString(field(reg[i], 6)), r.balance.value_or(Decimal()));
    }
}

} // namespace

// Gives the cases above their database parameter; without it they would be defined but not run.
LC_INSTANTIATE_DB_TESTS(LedgersTest);
