// The month-end carry-forward on both databases: a fixture month of vouchers
// gives the exact closing voucher of each class and moves the period, in
// December to January of the next year; the cancel removes them and moves
// back; unaudited vouchers of the period stop it, naming how many.
#include "books/CarryForward.h"
#include "core/LoginState.h"
#include "core/db/DbError.h"
#include "support/TestDatabase.h"
#include "support/TestHelpers.h"

using namespace lc;
using namespace lc::books;
using lc::test::dec;

namespace {

class CarryForwardTest : public lc::test::AccountSetTest {
public:
    void SetUp() override
    {
        AccountSetTest::SetUp();
        if (IsSkipped())
            return;
        state.accountSetEnabled = true;
        state.operatorCode = QStringLiteral("001");
        state.operatorName = QStringLiteral("张三");
        setPeriod(2024, 3, 1);
    }

    void setPeriod(int year, int month, int start)
    {
        state.accountYear = year;
        state.currentMonth = month;
        state.startMonth = start;
        db().exec(QStringLiteral("update GG_XTBL set QYBJ='T', QYND=?, QYYF=?, DQYF=?"), {year, start, month});
    }

    AccountingPeriod storedPeriod()
    {
        db::Query q = db().query(QStringLiteral("select QYND, DQYF from GG_XTBL"));
        q.next();
        return {int(q.integer(QStringLiteral("QYND"))), int(q.integer(QStringLiteral("DQYF")))};
    }
    int storedStartMonth() { return db().scalar(QStringLiteral("select QYYF from GG_XTBL")).toInt(); }

    // A voucher of two or more lines: "account:debit" or "account:-credit"
    // texts (an account "5101,510101" gives its path).
    void voucher(const QString& id, const QDate& date, std::initializer_list<const char*> lines, bool audited = true,
                 const QString& source = QStringLiteral("SG"))
    {
        Voucher v;
        v.id = id;
        v.date = date;
        v.word = QStringLiteral("记");
        v.audited = audited;
        v.source = source;
        for (const char* spec : lines) {
            const QStringList parts = QString::fromUtf8(spec).split(u':');
            const QStringList path = parts[0].split(u',');
            VoucherLine l;
            l.xh = int(v.lines.size()) + 1;
            l.km1 = path.value(0);
            l.km2 = path.value(1);
            l.account = path.last();
            l.fullName = QStringLiteral("科目") + l.account;
            if (parts[1].startsWith(u'-'))
                l.credit = dec(parts[1].mid(1).toLatin1().constData());
            else
                l.debit = dec(parts[1].toLatin1().constData());
            v.lines << l;
        }
        VoucherStore(db()).save(v);
    }

    // The closing vouchers of one closing key: "ID word date" then one text
    // per line: "XH summary KM1/KM2 KMBM side amount".
    QStringList closingVouchers(const QString& key)
    {
        QStringList out;
        VoucherStore store(db());
        QStringList ids;
        db::Query q = db().query(QStringLiteral("select ID from JZPZ_ZB where DJLX='JZ' and SSNY=? order by ID"), {key});
        while (q.next())
            ids << q.text(QStringLiteral("ID"));
        for (const QString& id : ids) {
            const auto v = store.load(id);
            out << QStringLiteral("%1 %2 %3 %4 %5 %6")
                       .arg(v->id, v->word, v->date.toString(Qt::ISODate), v->maker, v->auditor,
                            v->audited ? QStringLiteral("T") : QStringLiteral("F"));
            for (const VoucherLine& l : v->lines)
                out << QStringLiteral("  %1 %2 %3/%4 %5 %6 %7")
                           .arg(l.xh)
                           .arg(l.summary, l.km1, l.km2, l.account)
                           .arg(l.debit ? QStringLiteral("借") : QStringLiteral("贷"))
                           .arg((l.debit ? *l.debit : *l.credit).toString(2));
        }
        return out;
    }

    LoginState state;
};

// March 2024: sales revenue (two sub-accounts), other income, a repair cost,
// the cost of sales, two period expenses (one with more credits than debits)
// and income tax. Unaudited vouchers, vouchers of other months and an
// earlier closing voucher are left out; a class without movements makes no
// voucher and uses no serial. The cancel removes them all and moves back.
TEST_P(CarryForwardTest, ClosesEachClassIntoOneVoucherAndMovesThePeriod)
{
    const QDate d(2024, 3, 15);
    voucher(QStringLiteral("V1"), d, {"1001:1000", "5101,510101:-1000"});
    voucher(QStringLiteral("V2"), d, {"5101,510101:200", "5101,510102:-50", "1001:-150"});
    voucher(QStringLiteral("V3"), d, {"1001:30", "5301:-30"});
    voucher(QStringLiteral("V4"), d, {"5401:600", "4101:40", "1243:-640"});
    voucher(QStringLiteral("V5"), d, {"5502,550202:80", "1001:-80"});
    voucher(QStringLiteral("V6"), d, {"1001:50", "5503,550301:-50"});
    voucher(QStringLiteral("V7"), QDate(2024, 3, 31), {"5701:10", "2171:-10"});
    voucher(QStringLiteral("OUT"), QDate(2024, 4, 1), {"1001:999", "5101:-999"});
    voucher(QStringLiteral("OLD"), QDate(2024, 2, 29), {"1001:999", "5101:-999"});
    voucher(QStringLiteral("JZ0"), d, {"5101:999", "3131:-999"}, true, QStringLiteral("JZ"));

    // The classes in closing order, consecutive serials; 其它损失 has nothing.
    const QString n = QStringLiteral("2403310018");
    const QString s = QStringLiteral("结转3月份损益-");
    const QStringList expected{
        n + QStringLiteral("00001 收 2024-03-31 张三 张三 T"),
        QStringLiteral("  1 %1营业收入 5101/510101 510101 借 800.00").arg(s),
        QStringLiteral("  2 %1营业收入 5101/510102 510102 借 50.00").arg(s),
        QStringLiteral("  3 %1营业收入 3131/ 3131 贷 850.00").arg(s),
        n + QStringLiteral("00002 收 2024-03-31 张三 张三 T"),
        QStringLiteral("  1 %1其它收益 5301/ 5301 借 30.00").arg(s),
        QStringLiteral("  2 %1其它收益 3131/ 3131 贷 30.00").arg(s),
        n + QStringLiteral("00003 收 2024-03-31 张三 张三 T"),
        QStringLiteral("  1 %1成本 4101/ 4101 贷 40.00").arg(s),
        QStringLiteral("  2 %1成本 3131/ 3131 借 40.00").arg(s),
        n + QStringLiteral("00004 收 2024-03-31 张三 张三 T"),
        QStringLiteral("  1 %1营业成本及税金 5401/ 5401 贷 600.00").arg(s),
        QStringLiteral("  2 %1营业成本及税金 3131/ 3131 借 600.00").arg(s),
        n + QStringLiteral("00005 收 2024-03-31 张三 张三 T"),
        QStringLiteral("  1 %1期间费用 5502/550202 550202 贷 80.00").arg(s),
        QStringLiteral("  2 %1期间费用 5503/550301 550301 贷 -50.00").arg(s),
        QStringLiteral("  3 %1期间费用 3131/ 3131 借 30.00").arg(s),
        n + QStringLiteral("00006 收 2024-03-31 张三 张三 T"),
        QStringLiteral("  1 %1所得税 5701/ 5701 贷 10.00").arg(s),
        QStringLiteral("  2 %1所得税 3131/ 3131 借 10.00").arg(s),
    };
    // Unaudited vouchers of April do not stop March.
    voucher(QStringLiteral("APR"), QDate(2024, 4, 2), {"1001:1", "5101:-1"}, false);

    ProfitCarryForward c(db(), state);
    EXPECT_EQ(ProfitCarryForward::defaultSummary(c.period()), QStringLiteral("结转3月份损益"));
    const QList<Voucher> made = c.run(QStringLiteral("收"), QStringLiteral("结转3月份损益"));
    EXPECT_EQ(made.size(), 6);
    EXPECT_EQ(closingVouchers(QStringLiteral("20243")), expected);
    EXPECT_EQ(storedPeriod(), (AccountingPeriod{2024, 4}));
    EXPECT_EQ(state.currentMonth, 4);
    EXPECT_EQ(state.accountYear, 2024);

    // Cancel in April: March's vouchers go, the period is March again; a
    // second carry-forward numbers from 1 again.
    EXPECT_EQ(c.cancel(), 6);
    EXPECT_TRUE(closingVouchers(QStringLiteral("20243")).isEmpty());
    EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from JZPZ_MX where ID like ?"), db::Params{QString(n + QStringLiteral("%"))}).toInt(), 0);
    EXPECT_EQ(storedPeriod(), (AccountingPeriod{2024, 3}));
    EXPECT_EQ(state.currentMonth, 3);
    c.run(QStringLiteral("收"), QStringLiteral("结转3月份损益"));
    EXPECT_EQ(closingVouchers(QStringLiteral("20243")), expected);
}

// December closes into January of the next year with the start month 1; the
// cancel in January goes back to December and keeps the start month; an
// empty month still moves on.
TEST_P(CarryForwardTest, DecemberMovesToJanuaryOfTheNextYearAndBack)
{
    setPeriod(2024, 12, 6);
    voucher(QStringLiteral("V1"), QDate(2024, 12, 31), {"1001:100", "5102:-100"});
    ProfitCarryForward c(db(), state);
    const QList<Voucher> made = c.run(QStringLiteral("记"), QStringLiteral("结转12月份损益"));
    ASSERT_EQ(made.size(), 1);
    EXPECT_EQ(made.first().id, QStringLiteral("2412310018") + QStringLiteral("00001"));
    EXPECT_EQ(closingVouchers(QStringLiteral("202412")).size(), 3);
    EXPECT_EQ(storedPeriod(), (AccountingPeriod{2025, 1}));
    EXPECT_EQ(storedStartMonth(), 1);
    EXPECT_EQ(state.startMonth, 1);

    EXPECT_EQ(c.cancel(), 1);
    EXPECT_EQ(storedPeriod(), (AccountingPeriod{2024, 12}));
    EXPECT_EQ(storedStartMonth(), 1);
    EXPECT_TRUE(closingVouchers(QStringLiteral("202412")).isEmpty());

    // January 2025 without movements: no voucher, the period moves on.
    setPeriod(2025, 1, 1);
    EXPECT_TRUE(c.run(QStringLiteral("记"), QStringLiteral("结转1月份损益")).isEmpty());
    EXPECT_EQ(storedPeriod(), (AccountingPeriod{2025, 2}));
}

// Refusals: unaudited vouchers of the period (named by count), an empty word
// or summary, an account set not enabled, a period moved by another station.
// Nothing is written and the period stays.
TEST_P(CarryForwardTest, RefusesWhileVouchersOfThePeriodAreNotAudited)
{
    voucher(QStringLiteral("V1"), QDate(2024, 3, 1), {"1001:100", "5101:-100"});
    voucher(QStringLiteral("U1"), QDate(2024, 3, 1), {"1001:5", "5101:-5"}, false);
    voucher(QStringLiteral("U2"), QDate(2024, 3, 31), {"1001:5", "5101:-5"}, false);
    ProfitCarryForward c(db(), state);
    EXPECT_EQ(c.unauditedCount(), 2);
    auto refusal = [&](const QString& word, const QString& summary) {
        try {
            c.run(word, summary);
        } catch (const db::DbError& e) {
            return e.message();
        }
        return QString();
    };
    EXPECT_EQ(refusal(QStringLiteral("记"), QStringLiteral("结转")), QStringLiteral("本期还有2张凭证没有审核，请先审核后再结转损益！"));
    EXPECT_EQ(refusal(QString(), QStringLiteral("结转")), QStringLiteral("还没有填写[凭证字]呢！"));
    EXPECT_EQ(refusal(QStringLiteral("记"), QStringLiteral(" ")), QStringLiteral("还没有填写[摘要]呢！"));
    db().exec(QStringLiteral("update JZPZ_ZB set SH='T'"));
    // Another station moved the period meanwhile: this one's run is refused.
    db().exec(QStringLiteral("update GG_XTBL set DQYF=4"));
    EXPECT_EQ(refusal(QStringLiteral("记"), QStringLiteral("结转")), QStringLiteral("会计期间已被其他站点改变，请重新登录后再试！"));
    db().exec(QStringLiteral("update GG_XTBL set DQYF=3"));
    state.accountSetEnabled = false;
    EXPECT_EQ(refusal(QStringLiteral("记"), QStringLiteral("结转")), QStringLiteral("账套还没有启用，不能结转损益！"));
    EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from JZPZ_ZB where DJLX='JZ'")).toInt(), 0);
    EXPECT_EQ(storedPeriod(), (AccountingPeriod{2024, 3}));
    EXPECT_EQ(state.currentMonth, 3);
}

// Every level-1 account of a class is closed, enabled or not; a level-1
// account under the profit-and-loss root without a class is named.
TEST_P(CarryForwardTest, ClosesDisabledAccountsAndNamesUnclassedOnes)
{
    db().exec(QStringLiteral("update BM_KM set QY_FLAG='F' where BM='5102'"));
    db().insertRow(QStringLiteral("BM_KM"), {{QStringLiteral("ID"), QStringLiteral("5901")},
                                             {QStringLiteral("BM"), QStringLiteral("5901")},
                                             {QStringLiteral("MC"), QStringLiteral("以前年度损益调整")},
                                             {QStringLiteral("FL"), QStringLiteral("5")},
                                             {QStringLiteral("CC"), 0}});
    voucher(QStringLiteral("V1"), QDate(2024, 3, 3), {"1001:70", "5102:-70"});
    ProfitCarryForward c(db(), state);
    EXPECT_EQ(c.unclassedAccounts(), QStringList{QStringLiteral("5901 以前年度损益调整")});
    const QList<Voucher> made = c.compose(QStringLiteral("记"), QStringLiteral("结转"));
    ASSERT_EQ(made.size(), 1);
    EXPECT_EQ(made.first().lines.first().account, QStringLiteral("5102"));
    EXPECT_EQ(*made.first().lines.first().debit, dec("70"));
}

} // namespace

LC_INSTANTIATE_DB_TESTS(CarryForwardTest);
