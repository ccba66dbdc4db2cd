// The year-end carry-forward on both kinds: a small year (stock in two
// stores, open bills, opening partner lines, members, vouchers) becomes
// exactly the opening bills of 1 January and the new period; a second run is
// refused and writes nothing; the clean-up keeps the prepaid-expense bills
// still to amortise; the books of the new year open where the old closed.
#include "accountset/YearEnd.h"
#include "books/Ledgers.h"
#include "books/VoucherGenerator.h"
#include "core/LoginState.h"
#include "core/db/Database.h"
#include "support/ScriptedInteraction.h"
#include "support/SeedRows.h"
#include "support/Stations.h"
#include "support/TestDatabase.h"
#include "support/TestHelpers.h"

#include <QDateTime>

using namespace lc;
using namespace lc::accountset;

namespace {

// A test builds its year from trade(), openingAccounts() and vouchers(), runs carry() and reads
// the tables back. The amounts of these helpers are tied to the totals expected in the tests, so a
// changed line there changes several sums.
class YearEndTest : public test::AccountSetTest {
protected:
    // A skip in the base fixture returns only from the base, so it is asked for here before the
    // database is touched.
    void SetUp() override
    {
        AccountSetTest::SetUp();
        if (IsSkipped())
            return;
        // The login day lies in the new year while the set below still stands at December 2024,
        // the usual position when a year is closed.
        test::loginAsAdmin(state, QDate(2025, 1, 6));
        // The set begins in January 2024 and has reached month 12 of that year. Tests that need
        // another period change this row themselves.
        db().exec(QStringLiteral("update GG_XTBL set QYBJ='T', QYND=2024, QYYF=1, DQYF=12"));
    }

    QVariant scalar(const QString& sql, const db::Params& p = {}) { return db().scalar(sql, p); }
    // A query without a result gives 0.
    int count(const QString& sql, const db::Params& p = {}) { return scalar(sql, p).toInt(); }
    // Goes through text, so an amount can be read in whatever type the database kind returns it. A
    // row that is not there gives 0, which is why the expected values are other than zero.
    double number(const QString& sql, const db::Params& p = {}) { return scalar(sql, p).toString().toDouble(); }

    // Takes the values as a copy, because it puts the date and then the ID in front of them. The
    // callers must not give ID or RQ again; the day becomes midnight.
    void header(const char* table, const QString& id, const QString& date, db::Values more)
    {
        more.prepend({QStringLiteral("RQ"), QString(date + QStringLiteral(" 00:00:00"))});
        more.prepend({QStringLiteral("ID"), id});
        db().insertRow(QLatin1String(table), more);
    }

    // A voucher: lines of (KM1BM, KM2BM, debit, credit, partner).
    struct VLine {
        // An absent km2 is an empty string and never a null pointer, since voucher() reads its
        // first character. An absent partner is a null pointer and is stored as NULL.
        const char *km1, *km2;
        double debit, credit;
        const char* partner;
        const char* km3 = "";
    };
    // Writes the header and then the lines numbered from 1. Debit and credit are not compared
    // here: the caller has to give lines that balance, or the trial balances read later will not.
    void voucher(const QString& id, const QString& date, bool approved, const QList<VLine>& lines)
    {
        header("JZPZ_ZB", id, date, {{QStringLiteral("SH"), approved ? QStringLiteral("T") : QStringLiteral("F")}});
        int xh = 0;
        for (const VLine& l : lines) {
            const QString km2 = QString::fromUtf8(l.km2), km3 = QString::fromUtf8(l.km3);
            // The line is booked on the deepest account given. The partner line of V6 has three
            // levels and gets 130102P2345678901234X, a cash line with an empty second level stays
            // on 1001.
            const QString deepest = !km3.isEmpty() ? km3 : !km2.isEmpty() ? km2 : QString::fromUtf8(l.km1);
            db().insertRow(QStringLiteral("JZPZ_MX"),
                           {{QStringLiteral("ID"), id},
                            {QStringLiteral("XH"), ++xh},
                            {QStringLiteral("KM1BM"), QString::fromUtf8(l.km1)},
                            {QStringLiteral("KM2BM"), km2.isEmpty() ? QVariant() : QVariant(km2)},
                            {QStringLiteral("KM3BM"), km3.isEmpty() ? QVariant() : QVariant(km3)},
                            {QStringLiteral("KMBM"), deepest},
                            {QStringLiteral("KMQC"), QString::fromUtf8(l.km2[0] ? l.km2 : l.km1)},
                            {QStringLiteral("JFJE"), l.debit},
                            {QStringLiteral("DFJE"), l.credit},
                            {QStringLiteral("DWBM"), l.partner ? QVariant(QString::fromUtf8(l.partner)) : QVariant()}});
        }
    }

    // The opening account balances of 2024: cash 500, receivable 60 from
    // K01, capital 560.
    void openingAccounts()
    {
        // Dated on the first day of the year and approved, like the opening bill the carry-forward
        // writes for the following year.
        header("QCKMD_ZB", QStringLiteral("QK2024"), QStringLiteral("2024-01-01"), {{QStringLiteral("SH"), QStringLiteral("T")}});
        struct L {
            const char *kmid, *code, *fl, *fx;
            double jf, df;
            const char* partner;
        };
        const L lines[] = {{"1001", "1001", "1", "借", 500, 0, nullptr},
                           {"1131", "1131", "1", "借", 60, 0, nullptr},
                           {"1131,1131K01", "1131K01", "1131", "借", 60, 0, "K01"},
                           {"3101", "3101", "3", "贷", 0, 560, nullptr}};
        // The same amounts go into the NC and the YE columns, as nothing has moved yet at the
        // opening.
        for (const L& l : lines)
            db().insertRow(QStringLiteral("QCKMD_MX"),
                           {{QStringLiteral("ID"), QStringLiteral("QK2024")},
                            {QStringLiteral("KMID"), QString::fromUtf8(l.kmid)},
                            {QStringLiteral("KMBM"), QString::fromUtf8(l.code)},
                            {QStringLiteral("KMMC"), QString::fromUtf8(l.code)},
                            {QStringLiteral("FL"), QString::fromUtf8(l.fl)},
                            {QStringLiteral("FX"), QString::fromUtf8(l.fx)},
                            {QStringLiteral("NC_JF"), l.jf},
                            {QStringLiteral("NC_DF"), l.df},
                            {QStringLiteral("YE_JF"), l.jf},
                            {QStringLiteral("YE_DF"), l.df},
                            {QStringLiteral("DWBM"), l.partner ? QVariant(QString::fromUtf8(l.partner)) : QVariant()}});
    }

    // With the opening balances the approved vouchers of 2024 give cash 500 + 120 - 40 - 75 = 505,
    // receivable 60 + 300 - 120 = 240, 1301 at 75, income 300 and expense 40. V4 is not approved
    // and V5 belongs to 2023; if either were counted, cash would be off by 999 or by 7.
    void vouchers()
    {
        voucher(QStringLiteral("V1"), QStringLiteral("2024-03-01"), true,
                {{"1131", "1131K01", 300, 0, "K01"}, {"5101", "510101", 0, 300, nullptr}});
        voucher(QStringLiteral("V2"), QStringLiteral("2024-05-01"), true,
                {{"1001", "", 120, 0, nullptr}, {"1131", "1131K01", 0, 120, "K01"}});
        // Dated on the last day, so the year has to include 31 December.
        voucher(QStringLiteral("V3"), QStringLiteral("2024-12-31"), true,
                {{"5502", "550202", 40, 0, nullptr}, {"1001", "", 0, 40, nullptr}});
        // A second-level account kept per partner: the partner, with a code
        // of the full width, is the third level.
        db().exec(QStringLiteral("update BM_KM set FZ_DW='T' where BM='130102'"));
        // The partner code has 15 characters, which with the six of 130102 makes an account code
        // of 21. A column or a cut that is too short would show here.
        voucher(QStringLiteral("V6"), QStringLiteral("2024-09-01"), true,
                {{"1301", "130102", 75, 0, "P2345678901234X", "130102P2345678901234X"},
                 {"1001", "", 0, 75, nullptr}});
        // Left unapproved, with an amount no other line has, so that its effect on a total is
        // recognised at once.
        voucher(QStringLiteral("V4"), QStringLiteral("2024-06-01"), false,
                {{"1001", "", 999, 0, nullptr}, {"3101", "", 0, 999, nullptr}});
        // A year too early. Its cash is not part of the opening balances given for 2024 either.
        voucher(QStringLiteral("V5"), QStringLiteral("2023-06-01"), true,
                {{"1001", "", 7, 0, nullptr}, {"3101", "", 0, 7, nullptr}});
    }

    // The year's trade: stock in two stores (a third without any), open
    // bills, the opening partner lines of the year and two members.
    void trade()
    {
        db::Database& d = db();
        // Clears the stores first, so that the three added here are the only ones and the number
        // of stock bills is known.
        d.exec(QStringLiteral("delete from BM_CK"));
        test::addWarehouse(d, QStringLiteral("01"), QStringLiteral("总仓"));
        test::addWarehouse(d, QStringLiteral("02"), QStringLiteral("门店"));
        test::addWarehouse(d, QStringLiteral("03"), QStringLiteral("空仓"));
        test::addGoods(d, QStringLiteral("G1"), QStringLiteral("手机"), {{QStringLiteral("JLDW"), QStringLiteral("台")}});
        test::addGoods(d, QStringLiteral("G2"), QStringLiteral("数据线"), {{QStringLiteral("JLDW"), QStringLiteral("条")}});
        struct S {
            const char *ck, *sp, *ys, *chkh;
            double sl, je, cb;
        };
        // Store 01 comes to 1 + 5 = 6 pieces and 1000 + 50 = 1050, store 02 to 3 pieces and 30.
        // Store 03 has no row and must get no bill.
        const S stock[] = {{"01", "G1", "", "IMEI-1", 1, 1000, 1000},
                           {"01", "G2", "07", "", 5, 50, 10},
                           {"01", "G2", "08", "", 0, 0, 0}, // nothing left: not carried
                           {"02", "G2", "07", "", 3, 30, 10}};
        for (const S& s : stock)
            d.insertRow(QStringLiteral("KC_KCDTB"),
                        {{QStringLiteral("CKBM"), QString::fromUtf8(s.ck)}, {QStringLiteral("SPBM"), QString::fromUtf8(s.sp)},
                         {QStringLiteral("YSBM"), QString::fromUtf8(s.ys)}, {QStringLiteral("CHKH"), QString::fromUtf8(s.chkh)},
                         {QStringLiteral("KCSL"), s.sl}, {QStringLiteral("KCJE"), s.je}, {QStringLiteral("CBJJ"), s.cb},
                         {QStringLiteral("DWBM"), QStringLiteral("K02")}});

        const QString t = QStringLiteral("T"), f = QStringLiteral("F");
        header("RKD_ZB", QStringLiteral("R1"), QStringLiteral("2024-04-01"),
               {{QStringLiteral("SH"), t}, {QStringLiteral("WJS"), 400}, {QStringLiteral("DWBM"), QStringLiteral("K02")},
                {QStringLiteral("FKQZ"), QStringLiteral("2025-02-01 00:00:00")}});
        // Open with 300. Its due date of 1 March 2025 has to be found again in JSQZ of the carried
        // line.
        header("XSD_ZB", QStringLiteral("X1"), QStringLiteral("2024-07-01"),
               {{QStringLiteral("SH"), t}, {QStringLiteral("WJS"), 300}, {QStringLiteral("DWBM"), QStringLiteral("K01")},
                {QStringLiteral("SKQZ"), QStringLiteral("2025-03-01 00:00:00")}});
        // This bill and the two after it must not be carried, each for a single reason: X2 has
        // nothing open, X3 is not approved, X0 is dated one day before the year.
        header("XSD_ZB", QStringLiteral("X2"), QStringLiteral("2024-07-02"), {{QStringLiteral("SH"), t}, {QStringLiteral("WJS"), 0}});
        header("XSD_ZB", QStringLiteral("X3"), QStringLiteral("2024-07-03"), {{QStringLiteral("SH"), f}, {QStringLiteral("WJS"), 9}});
        header("XSD_ZB", QStringLiteral("X0"), QStringLiteral("2023-12-31"), {{QStringLiteral("SH"), t}, {QStringLiteral("WJS"), 9}});
        // Receipts: only the advance one is carried.
        header("SKD_ZB", QStringLiteral("S1"), QStringLiteral("2024-08-01"),
               {{QStringLiteral("SH"), t}, {QStringLiteral("BJ"), t}, {QStringLiteral("WJS"), 200}});
        // Approved and open like S1, but with BJ at F, so it differs from the carried receipt in
        // that one column.
        header("SKD_ZB", QStringLiteral("S2"), QStringLiteral("2024-08-02"),
               {{QStringLiteral("SH"), t}, {QStringLiteral("BJ"), f}, {QStringLiteral("WJS"), 100}});

        // The opening partner bill of 2024: one line still open is carried,
        // a settled one and the member lines are not.
        header("QCWLD_ZB", QStringLiteral("QW2024"), QStringLiteral("2024-01-01"), {{QStringLiteral("SH"), t}});
        // The lines differ in their number, their kind and the open amount; the rest is the same
        // for all three.
        struct W {
            int xh;
            const char* kind;
            double wjs;
        };
        const W open[] = {{1, "应收账款", 60}, {2, "应收账款", 0}, {3, "会员积分", 12}};
        // The line was 90 with 30 settled. Carried, it reads 60/0/60: what is still open becomes
        // the full amount of the new line, and the settled part starts again at zero.
        for (const W& w : open)
            d.insertRow(QStringLiteral("QCWLD_MX"),
                        {{QStringLiteral("ID"), QStringLiteral("QW2024")}, {QStringLiteral("XH"), w.xh},
                         {QStringLiteral("DJLX"), QStringLiteral("期初往来余额单")}, {QStringLiteral("DWBM"), QStringLiteral("K01")},
                         {QStringLiteral("KXLX"), QString::fromUtf8(w.kind)}, {QStringLiteral("YJS"), 90},
                         {QStringLiteral("EJS"), 30}, {QStringLiteral("WJS"), w.wjs}, {QStringLiteral("BZ"), QStringLiteral("旧账")}});

        test::addPartner(d, QStringLiteral("K01"), QStringLiteral("华南通讯"), 2, {{QStringLiteral("QY_FLAG"), t}});
        test::addPartner(d, QStringLiteral("K02"), QStringLiteral("供货商"), 1, {{QStringLiteral("QY_FLAG"), t}});
        // A member with consumption and points but no card balance, and a
        // disabled one that is not carried.
        test::addPartner(d, QStringLiteral("M01"), QStringLiteral("会员甲"), 3,
                         {{QStringLiteral("QY_FLAG"), t}, {QStringLiteral("LJXF"), 880}, {QStringLiteral("LJJF"), 88},
                          {QStringLiteral("DXJF"), 30}, {QStringLiteral("SYJF"), 58}});
        // Has consumption, points and a card balance, so it would show up in all three member
        // bills if QY_FLAG were not looked at.
        test::addPartner(d, QStringLiteral("M02"), QStringLiteral("会员乙"), 3,
                         {{QStringLiteral("QY_FLAG"), f}, {QStringLiteral("LJXF"), 99}, {QStringLiteral("SYJF"), 9},
                          {QStringLiteral("CARD_YE"), 5}});
    }

    // Gives the yes beforehand and says that no backup was made, without offering a function that
    // makes one. The result is empty when the carry-forward is refused; the reason is then in ui.
    std::optional<CarryForwardBills> carry(const QString& year = QStringLiteral("2024"))
    {
        YearEnd yearEnd(db(), state, ui);
        ui.answerYes();
        return yearEnd.carryForward(year, false, {});
    }
    // The rows a table holds of the kinds the carry-forward writes.
    QList<int> written()
    {
        // Compared before and after a refusal. Only numbers of rows are taken, so it shows rows
        // added or removed and not a changed value in one of them.
        QList<int> n;
        for (const char* t : {"QCKCD_ZB", "QCKCD_MX", "QCKMD_ZB", "QCKMD_MX", "QCWLD_ZB", "QCWLD_MX", "GG_LSH"})
            n << count(QStringLiteral("select count(*) from ") + QLatin1String(t));
        // Year and month as one number: December 2024 is 202412. It makes a period that was moved
        // on show in the same comparison.
        n << count(QStringLiteral("select QYND*100+DQYF from GG_XTBL"));
        return n;
    }
    // Puts a bill's lines into one text, values split by a slash and lines by a bar, so a test can
    // compare the whole bill at once. A null gives an empty place between two slashes.
    QString lines(const QString& bill, const QString& columns, const QString& order)
    {
        QStringList out;
        // The bill number is bound. The columns and the order are joined in, as they come from the
        // tests themselves and cannot be parameters.
        db::Query q = db().query(QStringLiteral("select ") + columns + QStringLiteral(" from QCWLD_MX where ID=? order by ")
                                     + order,
                                 {bill});
        while (q.next()) {
            QStringList row;
            for (int i = 0; i < q.columnCount(); ++i) {
                // Amounts without their trailing zeros, as either kind returns them.
                QString v = q.value(i).toString();
                // Only text that is a number and has a point is changed: 400.0000 becomes 400,
                // while a code such as 01 keeps its zero and a date stays as it is.
                bool number = false;
                v.toDouble(&number);
                if (number && v.contains(u'.'))
                    v = QString::number(v.toDouble(), 'g', 15);
                row << v;
            }
            out << row.join(u'/');
        }
        return out.join(u'|');
    }

    // Handed to YearEnd, which moves it to the new period after a carry-forward, so later steps of
    // a test work with the login as it then stands.
    LoginState state;
    // Takes the answers before a run and keeps the texts shown during it.
    test::ScriptedInteraction ui;
};

// Follows one full year through the carry-forward and checks everything it writes. At the end the
// ledgers are asked for the closing of the old year and the opening of the new one, which does not
// depend on how the bills are laid out.
TEST_P(YearEndTest, TheYearBecomesTheOpeningBillsOfTheFirstOfJanuaryAndTheNewPeriod)
{
    trade();
    openingAccounts();
    vouchers();
    const std::optional<CarryForwardBills> bills = carry();
    ASSERT_TRUE(bills) << ui.texts().join(u'|').toStdString();
    EXPECT_EQ(ui.lastText(), QStringLiteral("帐套结转成功！"));

    // The period and the login state move to January 2025.
    db::Query p = db().query(QStringLiteral("select QYND,QYYF,DQYF from GG_XTBL"));
    // The row is read from the table and not from the login state, which is compared separately
    // below: the two have to move together.
    ASSERT_TRUE(p.next());
    EXPECT_EQ(p.integer(QStringLiteral("QYND")), 2025);
    EXPECT_EQ(p.integer(QStringLiteral("QYYF")), 1);
    EXPECT_EQ(p.integer(QStringLiteral("DQYF")), 1);
    EXPECT_EQ(state.accountYear, 2025);
    EXPECT_EQ(state.currentMonth, 1);

    // Every bill approved, dated 1 January, made and approved by the operator.
    for (const char* t : {"QCKCD_ZB", "QCKMD_ZB", "QCWLD_ZB"}) {
        // The opening bills of 2024 are in the same tables. The date keeps them out, so the count
        // is of bills the carry-forward has made.
        const QString sql = QStringLiteral("select count(*) from ") + QLatin1String(t)
                            + QStringLiteral(" where RQ>=? and SH='T' and ZDR=? and SHR=?");
        EXPECT_GT(count(sql, {QDateTime(QDate(2025, 1, 1), QTime(0, 0)), state.operatorName, state.operatorName}), 0) << t;
    }

    // Stock: one bill per store with stock, rows without quantity or amount left out.
    ASSERT_EQ(bills->stock.size(), 2);
    // The bills come in the order of the stores, 01 before 02, and the checks below rely on it.
    EXPECT_EQ(scalar(QStringLiteral("select CKBM from QCKCD_ZB where ID=?"), {bills->stock[0]}).toString(), QStringLiteral("01"));
    // Two of the three rows of store 01; the one with neither quantity nor amount is missing.
    EXPECT_EQ(count(QStringLiteral("select count(*) from QCKCD_MX where ID=?"), {bills->stock[0]}), 2);
    // 1000 for the phone and 50 for the cables.
    EXPECT_EQ(number(QStringLiteral("select ZJE from QCKCD_ZB where ID=?"), {bills->stock[0]}), 1050.0);
    EXPECT_EQ(number(QStringLiteral("select ZSL from QCKCD_ZB where ID=?"), {bills->stock[0]}), 6.0);
    EXPECT_EQ(scalar(QStringLiteral("select CHKH from QCKCD_MX where ID=? and XH=1"), {bills->stock[0]}).toString(),
              QStringLiteral("IMEI-1"));
    EXPECT_EQ(scalar(QStringLiteral("select JLDW from QCKCD_MX where ID=? and XH=2"), {bills->stock[0]}).toString(),
              QStringLiteral("条"));
    // The price of a line is its amount divided by its quantity: 50 / 5 = 10.
    EXPECT_EQ(number(QStringLiteral("select DJ from QCKCD_MX where ID=? and XH=2"), {bills->stock[0]}), 10.0);
    EXPECT_EQ(scalar(QStringLiteral("select CKMC from QCKCD_ZB where ID=?"), {bills->stock[1]}).toString(), QStringLiteral("门店"));
    EXPECT_EQ(scalar(QStringLiteral("select ZY from QCKCD_ZB where ID=?"), {bills->stock[1]}).toString(), QStringLiteral("年初结转"));
    // Two bills written in one run must not share a number.
    EXPECT_NE(bills->stock[0], bills->stock[1]);

    // Partners: four bills, written even without lines.
    ASSERT_EQ(bills->partners.size(), 4);
    // Comparing the summaries also fixes the order of the four bills, so the indexes used below
    // mean the same bill every time.
    QStringList summaries;
    for (const QString& no : bills->partners)
        summaries << scalar(QStringLiteral("select ZY from QCWLD_ZB where ID=?"), {no}).toString();
    EXPECT_EQ(summaries, YearEnd::partnerSummaries());
    // Four lines from four sources, numbered through. S1 has no partner, which leaves the place
    // between its slashes empty. The replace at the end turns 400.0000 into 400, the form lines()
    // gives.
    EXPECT_EQ(lines(bills->partners[0], QStringLiteral("XH,DJLX,KXLX,DJID,DWBM,YJS,EJS,WJS"), QStringLiteral("XH")),
              QStringLiteral("1/采购入库单/应付账款/R1/K02/400.0000/0.0000/400.0000|"
                             "2/销售出库单/应收账款/X1/K01/300.0000/0.0000/300.0000|"
                             "3/收款单/预收账款/S1//200.0000/0.0000/200.0000|"
                             "4/期初往来余额单/应收账款//K01/60.0000/0.0000/60.0000")
                  .replace(QStringLiteral(".0000"), QString()));
    // The remark of the old opening line is kept, though the amounts of the line start anew.
    EXPECT_EQ(scalar(QStringLiteral("select BZ from QCWLD_MX where ID=? and XH=4"), {bills->partners[0]}).toString(),
              QStringLiteral("旧账"));
    // The date a sale was due for payment goes over to the new line, so it can still be chased by
    // its original day.
    EXPECT_EQ(scalar(QStringLiteral("select JSQZ from QCWLD_MX where ID=? and XH=2"), {bills->partners[0]})
                  .toDateTime()
                  .date(),
              QDate(2025, 3, 1));
    // M01 alone: the disabled M02 has consumption too and is left out.
    EXPECT_EQ(lines(bills->partners[1], QStringLiteral("XH,DWBM,KXLX,WJS"), QStringLiteral("XH")),
              QStringLiteral("1/M01/累计消费/880"));
    EXPECT_EQ(lines(bills->partners[2], QStringLiteral("XH"), QStringLiteral("XH")), QString()); // no card balance
    // Earned 88, used 30, left 58. Unlike the partner lines, the used part is carried and not set
    // back to zero.
    EXPECT_EQ(lines(bills->partners[3], QStringLiteral("DWBM,YJS,EJS,WJS"), QStringLiteral("XH")),
              QStringLiteral("M01/88/30/58"));

    // Accounts: the year's closing on each line, the partner's line below its account.
    ASSERT_FALSE(bills->accounts.isEmpty());
    // Reads one column of one account from the new bill. An account that is missing gives 0 and so
    // fails against any of the amounts below.
    const auto line = [&](const char* code, const char* column) {
        return number(QStringLiteral("select ") + QLatin1String(column) + QStringLiteral(" from QCKMD_MX where ID=? and KMBM=?"),
                      {bills->accounts, QString::fromUtf8(code)});
    };
    // 500 at the opening, 120 received, 40 and 75 paid.
    EXPECT_EQ(line("1001", "NC_JF"), 505.0);
    EXPECT_EQ(line("1001", "YE_JF"), 505.0);
    // The same 75 on all three levels, as the partner's line is the whole content of the accounts
    // above it.
    EXPECT_EQ(line("1301", "NC_JF"), 75.0);
    EXPECT_EQ(line("130102", "NC_JF"), 75.0);
    EXPECT_EQ(line("130102P2345678901234X", "NC_JF"), 75.0);
    db::Query item = db().query(QStringLiteral("select KMID,FL,DWBM from QCKMD_MX where ID=? and KMBM=?"),
                                {bills->accounts, QStringLiteral("130102P2345678901234X")});
    ASSERT_TRUE(item.next());
    // KMID is the path with the line's own code at the end, and FL is the path above it.
    EXPECT_EQ(item.text(QStringLiteral("KMID")), QStringLiteral("1301,130102,130102P2345678901234X"));
    EXPECT_EQ(item.text(QStringLiteral("FL")), QStringLiteral("1301,130102"));
    EXPECT_EQ(item.text(QStringLiteral("DWBM")), QStringLiteral("P2345678901234X"));
    // 60 at the opening, 300 sold, 120 paid, all of it with K01, so the account and its partner
    // line agree.
    EXPECT_EQ(line("1131", "NC_JF"), 240.0);
    EXPECT_EQ(line("1131K01", "NC_JF"), 240.0);
    EXPECT_EQ(scalar(QStringLiteral("select DWBM from QCKMD_MX where ID=? and KMBM='1131K01'"), {bills->accounts}).toString(),
              QStringLiteral("K01"));
    // The account above the partner line records that it is split by partner.
    EXPECT_EQ(scalar(QStringLiteral("select FZHS from QCKMD_MX where ID=? and KMBM='1131'"), {bills->accounts}).toString(),
              QStringLiteral("DWBM"));
    // The capital had no approved movement in 2024, so it is the opening amount. 999 more would
    // mean that V4 was counted.
    EXPECT_EQ(line("3101", "NC_DF"), 560.0);
    EXPECT_EQ(line("510101", "YE_DF"), 300.0);
    EXPECT_EQ(line("1", "NC_JF"), 820.0); // 505 + 240 + 75
    // Income 300 less expense 40, netted in the line for the whole class.
    EXPECT_EQ(line("5", "NC_DF"), 260.0);

    // The books of the new year open where the old year closed.
    books::Ledgers ledgers(db());
    // By account code, with debit and credit kept apart, so a balance that changed sides would not
    // go unnoticed.
    QHash<QString, QPair<Decimal, Decimal>> closing, opening;
    // An amount that is absent counts as zero. Accounts missing on one side altogether still make
    // the two tables differ.
    for (const books::TrialRow& r : ledgers.trialBalance(QDate(2024, 1, 1), QDate(2024, 12, 31)))
        closing.insert(r.code, {r.closingDebit.value_or(Decimal()), r.closingCredit.value_or(Decimal())});
    for (const books::TrialRow& r : ledgers.trialBalance(QDate(2025, 1, 1), QDate(2025, 1, 1)))
        opening.insert(r.code, {r.openingDebit.value_or(Decimal()), r.openingCredit.value_or(Decimal())});
    // A figure worked out by hand, so that two empty results cannot pass as equal.
    EXPECT_EQ(closing.value(QStringLiteral("1131")).first, Decimal(240));
    EXPECT_EQ(opening, closing);
}

// Two refusals with different grounds: the bills of 1 January exist already, or the set has moved
// on too far. Both are followed by the same comparison with the state after the first run.
TEST_P(YearEndTest, ASecondRunAndALaterPeriodAreRefusedAndWriteNothing)
{
    trade();
    // The first run has to succeed, otherwise the second would have nothing to be refused for.
    ASSERT_TRUE(carry());
    const QList<int> before = written();
    db().exec(QStringLiteral("update GG_XTBL set QYND=2024, DQYF=12")); // the period moved back by hand
    EXPECT_FALSE(carry());
    // The period had been set back to December 2024, so the refusal rests on the existing bills
    // and not on the period.
    EXPECT_EQ(ui.lastText(), QStringLiteral("2024年的数据已经结转过了（已有2025-01-01的年初结转单据），不能重复结转！"));
    // Undoes the change made by hand. The period is part of what written() compares, and 202412
    // would differ from 202501.
    db().exec(QStringLiteral("update GG_XTBL set QYND=2025, DQYF=1"));
    EXPECT_EQ(written(), before);

    // A set already in a later period does not carry an earlier year.
    db().exec(QStringLiteral("update GG_XTBL set QYND=2025, DQYF=3"));
    ui.clear();
    EXPECT_FALSE(carry(QStringLiteral("2024")));
    EXPECT_EQ(ui.lastText(), QStringLiteral("账套已经进入2025年3月，不能再结转2024年的数据！"));
    // Back to January for the same reason as above.
    db().exec(QStringLiteral("update GG_XTBL set QYND=2025, DQYF=1"));
    EXPECT_EQ(written(), before);
}

// opening and vouchers say which data a case gets, carried whether an account bill is to be
// expected.
struct AccountCase {
    const char* name;
    bool opening, vouchers;
    bool carried;
};

// The cases share one database, so each one clears what the last one left. trade() is not called:
// without stock or open bills the accounts are the only thing that varies.
TEST_P(YearEndTest, AccountBalancesAreCarriedWhenAnyAccountHasABalanceOrMovement)
{
    const AccountCase cases[] = {{"nothing", false, false, false},
                                 {"opening only", true, false, true},
                                 {"vouchers only", false, true, true}};
    for (const AccountCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The bills of the previous case would make the next run a refused repetition, and its
        // vouchers would add to the balances.
        for (const char* t : {"QCKMD_ZB", "QCKMD_MX", "QCWLD_ZB", "QCWLD_MX", "JZPZ_ZB", "JZPZ_MX"})
            db().exec(QStringLiteral("delete from ") + QLatin1String(t));
        // Every run moves the set to January 2025, so December 2024 has to be set again.
        db().exec(QStringLiteral("update GG_XTBL set QYND=2024, DQYF=12"));
        if (c.opening)
            openingAccounts();
        if (c.vouchers)
            vouchers();
        // The run succeeds in all three cases, even when there is nothing to carry for the
        // accounts.
        const std::optional<CarryForwardBills> bills = carry();
        ASSERT_TRUE(bills) << ui.texts().join(u'|').toStdString();
        // An empty bill number means that no account bill was written.
        EXPECT_EQ(!bills->accounts.isEmpty(), c.carried);
        // Without vouchers the balances have to pass through unchanged; the capital shows it with
        // its 560.
        if (c.opening && !c.vouchers) {
            EXPECT_EQ(number(QStringLiteral("select NC_DF from QCKMD_MX where ID=? and KMBM='3101'"), {bills->accounts}),
                      560.0);
        }
    }
}

// The order of the steps is what is tested: refused before the carry-forward, stopped by a no,
// carried out once, then refused for good. Rows of 2025 are put in between, to show that the limit
// is the year and not the whole table.
TEST_P(YearEndTest, TheCleanUpNeedsTheCarryThenKeepsThePrepaidBillsStillToAmortise)
{
    trade();
    openingAccounts();
    vouchers();
    // Prepaid expenses: F1 still has 100 to amortise on one line, F2 none.
    const QString t = QStringLiteral("T");
    // Both are approved bills of the old year and differ only in what their lines have left.
    header("FSD_ZB", QStringLiteral("F1"), QStringLiteral("2024-02-01"), {{QStringLiteral("SH"), t}});
    header("FSD_ZB", QStringLiteral("F2"), QStringLiteral("2024-02-02"), {{QStringLiteral("SH"), t}});
    // F1 has one line with 100 left and one with nothing, F2 one with nothing. F1 must be kept as
    // a whole, with the finished line as well.
    for (auto [id, xh, wtx] : {std::tuple{"F1", 1, 100}, std::tuple{"F1", 2, 0}, std::tuple{"F2", 1, 0}}) {
        db().insertRow(QStringLiteral("FSD_MX"), {{QStringLiteral("ID"), QString::fromUtf8(id)},
                                                  {QStringLiteral("XH"), xh},
                                                  {QStringLiteral("WTX"), wtx}});
        db().insertRow(QStringLiteral("FSD_JS"), {{QStringLiteral("ID"), QString::fromUtf8(id)}, {QStringLiteral("XH"), xh}});
    }

    // One object for the whole test, made before the carry-forward. Its refusals therefore follow
    // the database at the time of each call.
    YearEnd yearEnd(db(), state, ui);
    EXPECT_FALSE(yearEnd.cleanUp(QStringLiteral("2024")));
    EXPECT_EQ(ui.lastText(), QStringLiteral("2024年的数据还没有结转，不能清理！请先执行[第二步：帐套结转]。"));
    // X1, X2, X3 and X0 from trade() are all still there.
    EXPECT_EQ(count(QStringLiteral("select count(*) from XSD_ZB")), 4);

    const std::optional<CarryForwardBills> bills = carry();
    ASSERT_TRUE(bills);
    // No at the question stops.
    ui.answerNo();
    // False also when the user declines, and nothing is deleted.
    EXPECT_FALSE(yearEnd.cleanUp(QStringLiteral("2024")));
    EXPECT_EQ(count(QStringLiteral("select count(*) from XSD_ZB")), 4);

    // The new year already under way: a sale and a voucher of January stay.
    header("XSD_ZB", QStringLiteral("X9"), QStringLiteral("2025-01-03"), {{QStringLiteral("SH"), t}, {QStringLiteral("WJS"), 5}});
    // One line for the new sale and one for the old X1, so that the lines can be seen to go with
    // their headers.
    db().insertRow(QStringLiteral("XSD_MX"), {{QStringLiteral("ID"), QStringLiteral("X9")}, {QStringLiteral("XH"), 1}});
    db().insertRow(QStringLiteral("XSD_MX"), {{QStringLiteral("ID"), QStringLiteral("X1")}, {QStringLiteral("XH"), 1}});
    voucher(QStringLiteral("V9"), QStringLiteral("2025-01-03"), true, {{"1001", "", 5, 0, nullptr}, {"5101", "510101", 0, 5, nullptr}});
    // An entry of the old year, to be told by its text from the entry that the clean-up itself
    // writes.
    db().insertRow(QStringLiteral("GG_LOG"), {{QStringLiteral("CONTENT"), QStringLiteral("旧日志")},
                                              {QStringLiteral("LOGIN_TIME"), QStringLiteral("2024-06-01 08:00:00")}});

    ui.answerYes();
    ASSERT_TRUE(yearEnd.cleanUp(QStringLiteral("2024"))) << ui.texts().join(u'|').toStdString();
    EXPECT_EQ(ui.lastText(), QStringLiteral("帐套清理成功！"));
    // These tables hold nothing of the new year in this test, so they have to be empty.
    for (const char* table : {"RKD_ZB", "SKD_ZB", "GG_LOG_BF"})
        EXPECT_EQ(count(QStringLiteral("select count(*) from ") + QLatin1String(table)), 0) << table;
    // X9 is left. X0 from 2023 is gone too, so the clean-up takes everything up to the end of the
    // year and not the year alone.
    EXPECT_EQ(count(QStringLiteral("select count(*) from XSD_ZB")), 1);
    EXPECT_EQ(count(QStringLiteral("select count(*) from XSD_MX where ID='X9'")), 1);
    EXPECT_EQ(count(QStringLiteral("select count(*) from XSD_MX")), 1);
    EXPECT_EQ(count(QStringLiteral("select count(*) from JZPZ_ZB")), 1);
    // The two lines of V9; the lines of the old vouchers went with their headers.
    EXPECT_EQ(count(QStringLiteral("select count(*) from JZPZ_MX")), 2);
    EXPECT_EQ(count(QStringLiteral("select count(*) from GG_LOG where CONTENT='旧日志'")), 0);
    // The log is cleaned before this entry is written, or the entry is kept by its date; either
    // way the clean-up leaves its trace.
    EXPECT_EQ(count(QStringLiteral("select count(*) from GG_LOG where CONTENT like '年终结转：已清理2024%'")), 1);
    EXPECT_EQ(count(QStringLiteral("select count(*) from FSD_ZB where ID='F1'")), 1);
    // Together with the count before it: F1 is there and nothing else, so F2 was deleted.
    EXPECT_EQ(count(QStringLiteral("select count(*) from FSD_ZB")), 1);
    EXPECT_EQ(count(QStringLiteral("select count(*) from FSD_MX where ID='F1'")), 2);
    // Two settlement rows, those of F1. The one of F2 went with its bill.
    EXPECT_EQ(count(QStringLiteral("select count(*) from FSD_JS")), 2);
    EXPECT_EQ(count(QStringLiteral("select count(*) from FSD_MX")), 2);
    // The old opening bills go, the new ones stay.
    EXPECT_EQ(count(QStringLiteral("select count(*) from QCKMD_ZB")), 1);
    EXPECT_EQ(count(QStringLiteral("select count(*) from QCWLD_MX where ID='QW2024'")), 0);
    // The four partner bills of 1 January, those without lines included.
    EXPECT_EQ(count(QStringLiteral("select count(*) from QCWLD_ZB")), 4);
    EXPECT_EQ(count(QStringLiteral("select count(*) from QCKCD_ZB")), 2);
    EXPECT_EQ(count(QStringLiteral("select count(*) from KC_KCDTB")), 4); // stock is no year's data

    // The new year's books still open with the carried balances.
    books::Ledgers ledgers(db());
    // The vouchers behind these balances have been deleted, so the figures can come only from the
    // carried opening bills.
    const QList<books::TrialRow> rows = ledgers.trialBalance(QDate(2025, 1, 1), QDate(2025, 1, 1));
    // 505 + 240 + 75 + 40 = 860, read from the last row, which holds the total. The credit side
    // agrees with 560 + 300.
    EXPECT_EQ(rows.last().openingDebit.value_or(Decimal()), Decimal(860)); // 1001, 1131, 1301 and 5502

    // Once cleared, the year is not cleared again (the new year's bills stay safe).
    EXPECT_FALSE(yearEnd.cleanUp(QStringLiteral("2024")));
    // The text differs from the one before the carry-forward, so the two states are told apart.
    EXPECT_EQ(ui.lastText(), QStringLiteral("2024年的数据已经清理过了，不能重复清理！"));
}

// The checks are tried one after the other on the same untouched set. A single comparison at the
// end covers them all, so any of them that wrote something would be noticed there.
TEST_P(YearEndTest, RefusalsBeforeAnythingIsWritten)
{
    trade();
    const QList<int> before = written();
    YearEnd yearEnd(db(), state, ui);
    // A blank counts as not filled in. The backup is reported as made, so the year is all that can
    // be refused here.
    EXPECT_FALSE(yearEnd.carryForward(QStringLiteral(" "), true, {}));
    EXPECT_EQ(ui.lastText(), QStringLiteral("请先填写[结转数据所属年度]!"));
    // Has digits in it but is neither four characters long nor a number.
    EXPECT_FALSE(yearEnd.carryForward(QStringLiteral("24x"), true, {}));
    EXPECT_EQ(ui.lastText(), QStringLiteral("[结转数据所属年度]应为四位数字的年份！"));
    EXPECT_FALSE(yearEnd.cleanUp(QString()));
    // Not backed up and the offered backup not written: stopped.
    ui.answerNo();
    // The offered backup reports a failure. A carry-forward without a backup must not follow from
    // that.
    EXPECT_FALSE(yearEnd.carryForward(QStringLiteral("2024"), false, [] { return false; }));
    EXPECT_EQ(ui.lastText(), QStringLiteral("账套没有备份，结转已取消！"));
    // A clerk without the menu right.
    LoginState clerk = test::clerkWithBillRights({});
    // The year is valid and the backup reported as made, so what remains to stop the clerk is the
    // missing right.
    YearEnd refused(db(), clerk, ui);
    EXPECT_FALSE(refused.carryForward(QStringLiteral("2024"), true, {}));
    EXPECT_TRUE(ui.lastText().contains(QStringLiteral("年终结转"))) << ui.lastText().toStdString();
    // Covers every attempt above, the ones of the clerk included.
    EXPECT_EQ(written(), before);
    // On a day in January the year to be closed is the one before.
    EXPECT_EQ(YearEnd::proposedYear(QDate(2025, 1, 6)), 2024);
}

// An approved prepaid expense (FSD) of `amount` paid in cash on `date`,
// with an amount left to amortise: the clean-up keeps it.
void prepaid(db::Database& d, const QString& id, const QDate& date, double amount)
{
    // The header and its line carry the same amount, and the payment in FSD_JS as well, so the
    // bill can be booked: expense against cash.
    d.insertRow(QStringLiteral("FSD_ZB"), {{QStringLiteral("ID"), id}, {QStringLiteral("RQ"), QDateTime(date, QTime(0, 0))},
                                           {QStringLiteral("SH"), QStringLiteral("T")}, {QStringLiteral("ZY"), QStringLiteral("房租")},
                                           {QStringLiteral("ZJE"), amount}});
    // DTX and WTX are equal, so nothing has been amortised yet and the whole amount is still to
    // come.
    d.insertRow(QStringLiteral("FSD_MX"), {{QStringLiteral("ID"), id}, {QStringLiteral("XH"), 1},
                                           {QStringLiteral("KM1BM"), QStringLiteral("1301")},
                                           {QStringLiteral("KMBM"), QStringLiteral("1301")},
                                           {QStringLiteral("KMQC"), QStringLiteral("待摊费用")},
                                           {QStringLiteral("DTX"), amount}, {QStringLiteral("WTX"), amount}});
    // Paid from 1001. A negative amount turns the booking round and adds to cash, which the test
    // with the second station makes use of.
    d.insertRow(QStringLiteral("FSD_JS"), {{QStringLiteral("ID"), id}, {QStringLiteral("XH"), 1},
                                           {QStringLiteral("KM1BM"), QStringLiteral("1001")},
                                           {QStringLiteral("KMBM"), QStringLiteral("1001")},
                                           {QStringLiteral("KMQC"), QStringLiteral("现金")}, {QStringLiteral("JSJE"), amount}});
}

// Closing debit minus credit of every account over a range, from the trial balance.
QHash<QString, Decimal> closingOf(db::Database& d, const QDate& from, const QDate& to)
{
    // One signed figure for each account: a credit balance is negative, so a capital of 560 gives
    // -560. An absent side counts as zero.
    QHash<QString, Decimal> out;
    for (const books::TrialRow& r : books::Ledgers(d).trialBalance(from, to))
        out.insert(r.code, r.closingDebit.value_or(Decimal()) - r.closingCredit.value_or(Decimal()));
    return out;
}
QHash<QString, Decimal> openingOf(db::Database& d, const QDate& day)
{
    // Made in the same way and with the same sign as closingOf(), so the two results can be
    // compared directly. The range is a single day, as only the balances before it are wanted.
    QHash<QString, Decimal> out;
    for (const books::TrialRow& r : books::Ledgers(d).trialBalance(day, day))
        out.insert(r.code, r.openingDebit.value_or(Decimal()) - r.openingCredit.value_or(Decimal()));
    return out;
}

// The prepaid expense of 2024 booked in March (cash -1,200) is kept stamped
// by the clean-up; an un-make of a January day without such vouchers leaves
// it booked, and the make after it books nothing twice: January's cash
// stays -1,200.
TEST_P(YearEndTest, AnUnmakeAfterTheCleanUpLeavesTheKeptBillBooked)
{
    // The set is put back to March, since the bill is booked in that month before the year is
    // closed.
    db().exec(QStringLiteral("update GG_XTBL set DQYF=3"));
    // The login state is set by hand to match the table, because the fixture logged in on a day of
    // 2025.
    state.accountSetEnabled = true;
    state.accountYear = 2024;
    state.currentMonth = 3;
    prepaid(db(), QStringLiteral("F1"), QDate(2024, 3, 12), 1200);
    books::VoucherGenerator g(db(), state);
    const QStringList fsd{QStringLiteral("FSD")};
    // The one bill has to be booked here; otherwise the rest of the test would pass without having
    // anything to protect.
    ASSERT_EQ(g.generate(QDate(2024, 3, 12), fsd).value(0).bills, 1);
    // The voucher number that marks the bill as booked. It is compared again after the un-make.
    const QString stamp = scalar(QStringLiteral("select PZH from FSD_ZB where ID='F1'")).toString();
    db().exec(QStringLiteral("update GG_XTBL set DQYF=12")); // the months closed up to December
    state.currentMonth = 12;
    ASSERT_TRUE(carry()) << ui.texts().join(u'|').toStdString();
    YearEnd yearEnd(db(), state, ui);
    ui.answerYes();
    ASSERT_TRUE(yearEnd.cleanUp(QStringLiteral("2024"))) << ui.texts().join(u'|').toStdString();
    // The voucher named in the stamp no longer exists, while the bill that bears the stamp is
    // kept. This is the state in which an un-make could take the bill for one not booked.
    ASSERT_EQ(count(QStringLiteral("select count(*) from JZPZ_ZB")), 0);

    const QDate jan15(2025, 1, 15);
    // A day of the new year on which nothing was booked, so there is nothing to take back: no
    // bill, no notice and no error.
    const auto un = g.unmake(jan15, fsd);
    ASSERT_TRUE(un.value(0).ok()) << un.value(0).error.toStdString();
    EXPECT_EQ(un.value(0).bills, 0);
    EXPECT_EQ(un.value(0).notices, QStringList());
    // If the stamp were cleared, the make below would find the bill open and book it once more.
    EXPECT_EQ(scalar(QStringLiteral("select PZH from FSD_ZB where ID='F1'")).toString(), stamp);
    // Has to succeed with no bill, which is different from being refused.
    const auto made = g.generate(jan15, fsd);
    ASSERT_TRUE(made.value(0).ok()) << made.value(0).error.toStdString();
    EXPECT_EQ(made.value(0).bills, 0);
    // The amount comes from the opening bill alone. Booked a second time, the expense would make
    // it -2400.
    EXPECT_EQ(closingOf(db(), QDate(2025, 1, 1), QDate(2025, 1, 31)).value(QStringLiteral("1001")), Decimal(-1200));
}

// The year-end with a second station writing before, during and after it:
// what the station audited before and what its make commits while the
// year-end waits are carried; after it, its session still at 2024 is
// refused and follows the set. Every account opens 2025 where it closed 2024
// (cash 77.70 from the hand voucher, 416.19 from the make).
TEST_P(YearEndTest, TheNewYearOpensWhereTheOldClosedWithAStationWritingBeforeDuringAndAfter)
{
    // The second station has a login state of its own, as a second program would. It is what grows
    // old when the year-end moves the set.
    LoginState b;
    test::loginAsAdmin(b, QDate(2024, 12, 20));
    b.operatorCode = QStringLiteral("002");
    b.accountSetEnabled = true;
    b.accountYear = 2024;
    b.startMonth = 1;
    b.currentMonth = 12;
    // The year-end's own login is set to the same period, so both sides begin at December 2024.
    state.accountSetEnabled = true;
    state.accountYear = 2024;
    state.startMonth = 1;
    state.currentMonth = 12;
    // Two more connections to the same account set: one for the station's work, and one handed to
    // the helper that starts the year-end while the first is busy.
    std::unique_ptr<db::Database> second = set->connectAgain(), watcher = set->connectAgain();
    // Separate from ui, which the year-end uses on its own thread while the station is still at
    // work.
    test::ScriptedInteraction bUi;

    // Before.
    ASSERT_TRUE(test::auditHandVoucher(*second, b, bUi, QStringLiteral("H1"), QDate(2024, 12, 20), "1001", "3101", "77.70"))
        << bUi.lastText().toStdString();
    // During: the station's make holds its run while the year-end starts.
    prepaid(db(), QStringLiteral("F1"), QDate(2024, 12, 30), -416.19);
    // Declared outside the thread so that the result outlives it. It is read only after join().
    std::optional<CarryForwardBills> carried;
    // Nothing runs yet. The body is started by the hook below, from inside the station's make.
    test::Meanwhile yearEnd([&] {
        db::Database own(set->spec()); // a connection belongs to its thread
        own.open();
        YearEnd y(own, state, ui);
        ui.answerYes();
        // The backup is reported as made, so no offer of one holds up the run.
        carried = y.carryForward(QStringLiteral("2024"), true, {});
    });
    books::VoucherGenerator maker(*second, b);
    // Called when the make has read its bills and not yet finished. The year-end therefore starts
    // in the middle of it and has to wait for what the make commits.
    maker.afterBillsReadForTests = [&](const QString&) { yearEnd.start(kind(), *watcher); };
    const auto made = maker.generate(QDate(2024, 12, 31), {QStringLiteral("FSD")});
    // Must come before carried, ui or state is looked at, as the other thread may still be writing
    // to them.
    yearEnd.join();
    // Neither side may fail because of the other: the make finishes, and then the year-end goes
    // through.
    ASSERT_TRUE(made.value(0).ok()) << made.value(0).error.toStdString();
    ASSERT_TRUE(carried) << ui.texts().join(u'|').toStdString();

    // After: the station still at December 2024.
    EXPECT_FALSE(test::auditHandVoucher(*second, b, bUi, QStringLiteral("H2"), QDate(2024, 12, 28), "1001", "3101", "5"));
    // The refusal names the period the set is in now, not the one the station believed in.
    EXPECT_TRUE(bUi.lastText().startsWith(QStringLiteral("当前会计期间是2025年1月。"))) << bUi.lastText().toStdString();
    // The refused attempt has also brought the station's login up to the new period, so it can go
    // on working from there.
    EXPECT_EQ(b.accountYear, 2025);
    EXPECT_EQ(b.currentMonth, 1);
    // An approved bill in the closed December, so the make below has something it could book.
    prepaid(db(), QStringLiteral("F2"), QDate(2024, 12, 31), 9);
    // Given its period directly as December 2024, so it starts out with the old one even though
    // the set has moved on.
    books::VoucherGenerator stale(*second, QStringLiteral("003"), QStringLiteral("王五"), books::ClosedPeriod(true, 2024, 12));
    EXPECT_FALSE(stale.generate(QDate(2024, 12, 31), {QStringLiteral("FSD")}).value(0).ok());

    // Taken after all the refused attempts. The 5 of H2 or the 9 of F2 would change the cash
    // balance if either had been booked.
    const QHash<QString, Decimal> closing = closingOf(db(), QDate(2024, 1, 1), QDate(2024, 12, 31));
    EXPECT_EQ(closing.value(QStringLiteral("1001")), Decimal::fromString(u"493.89")); // 77.70 + 416.19
    // Compares every account and not cash alone, so an amount carried to the wrong account is
    // found as well.
    EXPECT_EQ(openingOf(db(), QDate(2025, 1, 1)), closing);
}

// Runs all the tests of the class on the database kinds, each with a fixture of its own.
LC_INSTANTIATE_DB_TESTS(YearEndTest);

} // namespace
