// The member bills on both databases through their controllers: the top-up
// bill with and without a bonus kind, its refusals, approval and the exact
// reversal, the booked bill, the SMS hook after the commit; the points
// redemption within and beyond the points, the re-check at approval, and the
// redemption history.
#include "bills/MemberBills.h"
#include "SettleFixture.h"
#include "engines/MemberMessages.h"
#include "support/SeedRows.h"

#include <stdexcept>

using namespace lc;
using namespace lc::bills;
using lc::test::dec;
using lc::test::dv;

namespace {

// Runs the top-up bill (CZD) and the points redemption (DFD) through their controllers against a
// seeded account set, then reads the outcome back with SQL. SetUp seeds two top-up kinds, the
// member M1 with known balances and points, and one usable card, so the figures expected in the
// tests are sums on those seeds. Entries go into the controller's document, approval and
// un-approval move the columns of BM_WLDW, and refusals are read from the scripted ui. The
// fixture's state, ui and database are shared by all controllers of a test, and the installed
// message hook outlives a test unless TearDown clears it.
class MemberBillsTest : public lc::test::SettleTest {
protected:
    void SetUp() override
    {
        SettleTest::SetUp();
        // A fatal failure or a skip in the base SetUp only leaves that function, so it has to be
        // asked for here; otherwise the seeding would go on against an account set that was not
        // prepared.
        if (HasFatalFailure() || IsSkipped())
            return;
        // This replaces the whole login state, so any single field such as the default settlement
        // has to be set after it.
        state = lc::test::clerkWithBillRights({QStringLiteral("CZD"), QStringLiteral("DFD")});
        state.defaultSettlement = QStringLiteral("01");
        db::Database& d = db();
        // The kinds already in the table go first, because the tests expect a new bill to start
        // with kind 01 and need the amounts of both kinds to be known.
        d.exec(QStringLiteral("delete from BM_CZLX"));
        // Kind 01 fixes no amount, which leaves the amount of the bill to be typed.
        d.insertRow(QStringLiteral("BM_CZLX"), {{QStringLiteral("BM"), QStringLiteral("01")},
                                                {QStringLiteral("MC"), QStringLiteral("普通充值")},
                                                {QStringLiteral("CZJE"), dv("0")},
                                                {QStringLiteral("ZSJE"), dv("0")}});
        // Kind 02 fixes both figures: 100 paid and 20 given on top make 120 on the card.
        d.insertRow(QStringLiteral("BM_CZLX"), {{QStringLiteral("BM"), QStringLiteral("02")},
                                                {QStringLiteral("MC"), QStringLiteral("充一百送二十")},
                                                {QStringLiteral("CZJE"), dv("100")},
                                                {QStringLiteral("ZSJE"), dv("20")}});
        // The seeds agree with each other: WLYE is YINSYE less YUSYE, 10 - 50 = -40, and LJJF is
        // DXJF plus SYJF, 300 + 500 = 800. Type 3 is what the top-up accepts as a member; the
        // refusal test uses type 2 for an ordinary customer.
        test::addPartner(d, QStringLiteral("M1"), QStringLiteral("会员甲"), 3,
                         {{QStringLiteral("CARD_CZ"), dv("50")}, {QStringLiteral("CARD_YE"), dv("50")},
                          {QStringLiteral("YUSYE"), dv("50")}, {QStringLiteral("YINSYE"), dv("10")},
                          {QStringLiteral("WLYE"), dv("-40")}, {QStringLiteral("LJJF"), dv("800")},
                          {QStringLiteral("DXJF"), dv("300")}, {QStringLiteral("SYJF"), dv("500")}});
        card("K1", "M1", "在用", QDate(2030, 1, 1));
    }

    // The card state is Chinese text and must be decoded as UTF-8; read as Latin-1 it would not
    // match the state the approval looks for.
    void card(const char* number, const char* member, const char* cardState, const QDate& until)
    {
        db().insertRow(QStringLiteral("HY_CARD"), {{QStringLiteral("CARD"), QString::fromLatin1(number)},
                                                   {QStringLiteral("KHBM"), QString::fromLatin1(member)},
                                                   {QStringLiteral("STATE"), QString::fromUtf8(cardState)},
                                                   {QStringLiteral("YXQZ"), QDateTime(until, QTime(0, 0))}});
    }

    void TearDown() override
    {
        // The hook may still point at a recorder on the finished test's stack. Clearing it here
        // also covers a test that left early through a failed assertion.
        installMemberMessages(nullptr);
        SettleTest::TearDown();
    }

    // A column name cannot be bound as a parameter, so it is pasted into the statement; pass
    // literals only.
    Decimal member(const char* column)
    {
        return Decimal::fromVariant(db().scalar(
            QStringLiteral("select %1 from BM_WLDW where BM='M1'").arg(QLatin1String(column))));
    }
    // CARD_CZ, CARD_YE, YUSYE, WLYE of M1.
    QStringList cardBalances()
    {
        QStringList out;
        // Snapshots are compared as text, so each value is normalized first for 50 and 50.00 to
        // read alike.
        for (const char* c : {"CARD_CZ", "CARD_YE", "YUSYE", "WLYE"})
            out << member(c).normalized().toString();
        return out;
    }
};

// Both kinds run in turn on the same member. The expected balances are always counted from the
// seeded 50, so the second case also depends on the first one's un-approval having put everything
// back.
TEST_P(MemberBillsTest, TopUpWithEachKindAndItsReversal)
{
    struct Case {
        const char* kind;
        const char* typed; // amount typed after the kind ("" none)
        // The money paid, which is also what the settlement line must carry; the bonus is not part
        // of it.
        const char* je;
        const char* zs;
        // What the card is credited with: the money paid plus the bonus, 100 + 20 = 120.
        const char* hj;
        bool locked;
    };
    const Case cases[] = {{"02", "", "100", "20", "120", true}, {"01", "80", "80", "0", "80", false}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.kind);
        auto c = controller(topUpBill());
        ASSERT_TRUE(c->newBill()) << ui.lastText().toStdString();
        BillDocument& doc = c->document();
        // a new bill starts with the first kind, the operator and the station's method
        EXPECT_EQ(doc.text(QStringLiteral("LXBM")), QStringLiteral("01"));
        EXPECT_EQ(doc.text(QStringLiteral("JBRMC")), QStringLiteral("张三"));
        // Fatal on purpose, since the next check reads row 0.
        ASSERT_EQ(doc.settlement()->rowCount(), 1);
        EXPECT_EQ(doc.settlement()->row(0).text(QStringLiteral("BM")), QStringLiteral("01"));

        doc.setValue(QStringLiteral("DWBM"), QStringLiteral("M1"));
        doc.setValue(QStringLiteral("DWMC"), QStringLiteral("会员甲"));
        doc.setValue(QStringLiteral("LXBM"), QString::fromLatin1(k.kind));
        // An empty string means nothing is typed, so for kind 02 the 100 must come from the kind
        // alone. The typed amount follows the kind, as it would at the counter.
        if (*k.typed)
            doc.setValue(QStringLiteral("JE"), dv(k.typed));
        EXPECT_EQ(topUpAmountLocked(doc), k.locked);
        // The settlement follows the amount paid without a save in between: 100 for kind 02, not
        // 120.
        EXPECT_EQ(doc.settlement()->row(0).decimal(QStringLiteral("JSJE")), dec(k.je));

        const QStringList before = cardBalances();
        ASSERT_TRUE(c->approve()) << ui.lastText().toStdString();
        const QString no = doc.number();
        // The header stores the credited total and the settlement line the money received, so with
        // a bonus the two differ: 120 against 100.
        EXPECT_EQ(Decimal::fromVariant(db().scalar(QStringLiteral("select HJ from CZD_ZB where ID=?"), {no})), dec(k.hj));
        EXPECT_EQ(Decimal::fromVariant(db().scalar(QStringLiteral("select JSJE from CZD_JS where ID=? and XH=1"), {no})),
                  dec(k.je));
        const Decimal hj = dec(k.hj);
        EXPECT_EQ(member("CARD_CZ"), dec("50") + hj);
        EXPECT_EQ(member("CARD_YE"), dec("50") + hj);
        EXPECT_EQ(member("YUSYE"), dec("50") + hj);
        // WLYE stays YINSYE less YUSYE after the credit: 10 - 50 - 120 = -160 for kind 02 and 10 -
        // 50 - 80 = -120 for kind 01.
        EXPECT_EQ(member("WLYE"), dec("10") - dec("50") - hj);

        // saving the approved bill again changes no balance
        const QStringList approved = cardBalances();
        // The result of the save is left open; what counts is that the credit is not booked a
        // second time.
        c->save(true);
        EXPECT_EQ(cardBalances(), approved);

        ASSERT_TRUE(c->unapprove()) << ui.lastText().toStdString();
        EXPECT_EQ(cardBalances(), before);
    }
}

// Each case spoils one thing in an otherwise acceptable bill, so the message shows which check
// refused it. C1 has a usable card and fails on its type alone, while M2 and M3 are members and
// fail on their cards.
TEST_P(MemberBillsTest, TopUpRefusalsChangeNothing)
{
    // The money of a top-up can only be spent from a usable member card.
    test::addPartner(db(), QStringLiteral("C1"), QStringLiteral("客户乙"), 2);
    card("K2", "C1", "在用", QDate(2030, 1, 1)); // a card, but no member
    test::addPartner(db(), QStringLiteral("M2"), QStringLiteral("会员乙"), 3);
    // The date is still good, so it is the state of the card that must be reported, not its
    // expiry.
    card("K3", "M2", "挂失", QDate(2030, 1, 1));
    test::addPartner(db(), QStringLiteral("M3"), QStringLiteral("会员丙"), 3);
    // Counted from the login's day rather than the clock, so the card is expired by exactly one
    // day whenever the test runs.
    card("K4", "M3", "在用", state.serverToday.addDays(-1));
    struct Case {
        const char* member;
        const char* amount;
        const char* method;
        const char* handler;
        const char* message;
    };
    const Case cases[] = {
        {"", "10", "01", "001", "还没有填写[会员客户]呢！"},
        {"M1", "0", "01", "001", "还没有填写[充值金额]呢！"},
        {"M1", "-10", "01", "001", "[充值金额]不能小于零！"},
        {"M1", "10", "", "001", "还没有填写[结算方式]呢！"},
        {"M1", "10", "01", "", "还没有填写[经办人]呢！"},
        {"C1", "10", "01", "001", "普通客户不能充值！"},
        {"M2", "10", "01", "001", "该会员没有在用的会员卡！"},
        {"M3", "10", "01", "001", "该会员卡已过有效期！"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.message);
        auto c = controller(topUpBill());
        ASSERT_TRUE(c->newBill());
        BillDocument& doc = c->document();
        doc.setValue(QStringLiteral("DWBM"), QString::fromLatin1(k.member));
        doc.setValue(QStringLiteral("JE"), dv(k.amount));
        // A new bill already carries a settlement method and a handler, so the empty cases have to
        // overwrite them to reach their check.
        doc.setValue(QStringLiteral("JSFSBM"), QString::fromLatin1(k.method));
        doc.setValue(QStringLiteral("JBRBM"), QString::fromLatin1(k.handler));
        EXPECT_FALSE(c->approve());
        EXPECT_EQ(ui.lastText(), QString::fromUtf8(k.message));
        // Counted over the whole table: a refused approval must not leave even an unapproved bill
        // behind.
        EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from CZD_ZB")).toInt(), 0);
        EXPECT_EQ(member("CARD_YE"), dec("50"));
        EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from BM_WLDW where CARD_YE<>0 and BM<>'M1'")).toInt(), 0);
    }
}

// The hook throws on purpose, which shows that a message failing after the commit cannot undo the
// posting. The same bill then serves as the booked one that can be neither un-approved nor
// deleted.
TEST_P(MemberBillsTest, BookedTopUpStaysAndSmsFollowsTheCommit)
{
    // The station's messages, failing: the approval stands.
    struct Recorder : MemberMessages {
        QStringList& sent;
        explicit Recorder(QStringList& s) : sent(s) {}
        void sendTopUp(db::Database&, const QString& m, const Decimal& amount) override
        {
            // Recorded before the throw, so the list proves the call was made although it failed.
            sent << m + QLatin1Char(':') + amount.normalized().toString();
            throw std::runtime_error("网络不通");
        }
        void sendConsumption(db::Database&, const QString&, const QString&, const Decimal&, const Decimal&) override {}
    };
    QStringList sent;
    Recorder recorder(sent);
    // The recorder is a local object handed over by address and must stay alive while bills are
    // approved.
    installMemberMessages(&recorder);
    auto c = controller(topUpBill());
    ASSERT_TRUE(c->newBill());
    BillDocument& doc = c->document();
    doc.setValue(QStringLiteral("DWBM"), QStringLiteral("M1"));
    doc.setValue(QStringLiteral("LXBM"), QStringLiteral("02"));
    ASSERT_TRUE(c->approve()) << ui.lastText().toStdString();
    // The message names the credited total including the bonus, 100 + 20, not the money paid.
    EXPECT_EQ(sent, QStringList{QStringLiteral("M1:120")});
    // a failed message leaves the bill posted
    EXPECT_TRUE(ui.showed(QStringLiteral("发送短信失败！原因：网络不通")));
    EXPECT_EQ(member("CARD_YE"), dec("170"));

    const QString no = doc.number();
    // A voucher number in PZH is what makes the bill count as booked. It is written straight to
    // the table, so the bill is loaded again to bring it into the controller's document.
    db().exec(QStringLiteral("update CZD_ZB set PZH='PZ001' where ID=?"), {no});
    c->loadBill(no);
    EXPECT_FALSE(c->unapprove());
    EXPECT_EQ(ui.lastText(), QStringLiteral("该单已记帐，取消审核前，请先反记帐！"));
    EXPECT_EQ(member("CARD_YE"), dec("170"));
    EXPECT_EQ(sent.size(), 1); // no message on un-approval attempts
    // With Yes scripted, a declined confirmation cannot be the reason why the deletion fails.
    ui.answerYes();
    EXPECT_FALSE(c->deleteBill());
    EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from CZD_ZB where ID=?"), {no}).toInt(), 1);
}

// Entry and approval check the points separately. Entry compares with the points known when
// typing; approval must look again, because they may have been spent since.
TEST_P(MemberBillsTest, RedemptionWithinAndBeyondThePoints)
{
    auto c = controller(redemptionBill());
    ASSERT_TRUE(c->newBill());
    BillDocument& doc = c->document();
    // no member yet: no points
    EXPECT_FALSE(doc.header().setValue(0, QStringLiteral("DXJF"), dv("10")));
    EXPECT_EQ(doc.header().lastError(), QStringLiteral("请先选择会员客户！"));
    doc.setValue(QStringLiteral("DWBM"), QStringLiteral("M1"));
    // The limit is the member's SYJF of 500: 600 is refused, and further down exactly 500 is
    // accepted.
    EXPECT_FALSE(doc.header().setValue(0, QStringLiteral("DXJF"), dv("600")));
    EXPECT_EQ(doc.header().lastError(), QStringLiteral("[兑现积分]不能大于[剩余积分]！"));
    EXPECT_FALSE(doc.header().setValue(0, QStringLiteral("DXJF"), dv("-1")));
    EXPECT_EQ(doc.header().lastError(), QStringLiteral("[兑现积分]不能小于零！"));
    ASSERT_TRUE(doc.header().setValue(0, QStringLiteral("DXJF"), dv("500")));
    doc.setValue(QStringLiteral("DXNR"), QStringLiteral("电饭煲"));
    ASSERT_TRUE(c->approve()) << ui.lastText().toStdString();
    // The redeemed points move from SYJF to DXJF: 500 - 500 = 0 and 300 + 500 = 800.
    EXPECT_EQ(member("SYJF"), dec("0"));
    EXPECT_EQ(member("DXJF"), dec("800"));
    ASSERT_TRUE(c->unapprove()) << ui.lastText().toStdString();
    EXPECT_EQ(member("SYJF"), dec("500"));
    EXPECT_EQ(member("DXJF"), dec("300"));

    // the points were spent elsewhere meanwhile: approval re-checks them
    db().exec(QStringLiteral("update BM_WLDW set SYJF=100 where BM='M1'"));
    // The bill still asks for 500 points while the member now has 100.
    EXPECT_FALSE(c->approve());
    EXPECT_TRUE(ui.lastText().contains(QStringLiteral("[兑现积分]不能大于[剩余积分]！"))) << ui.lastText().toStdString();
    EXPECT_EQ(member("SYJF"), dec("100"));
    // The bill itself stays stored from the earlier approval, only unapproved.
    EXPECT_EQ(db().scalar(QStringLiteral("select SH from DFD_ZB where ID=?"), {doc.number()}).toString(),
              QStringLiteral("F"));
}

// A redemption without points is a valid bill that moves nothing, yet it still appears in the
// history next to sales and returns paid with points.
TEST_P(MemberBillsTest, RedemptionWithoutPointsAndItsHistory)
{
    auto c = controller(redemptionBill());
    ASSERT_TRUE(c->newBill());
    c->document().setValue(QStringLiteral("DWBM"), QStringLiteral("M1"));
    c->document().setValue(QStringLiteral("JBRBM"), QString());
    EXPECT_FALSE(c->save(true));
    EXPECT_EQ(ui.lastText(), QStringLiteral("还没有填写[经办人]呢！"));
    c->document().setValue(QStringLiteral("JBRBM"), QStringLiteral("001"));
    ASSERT_TRUE(c->approve()) << ui.lastText().toStdString();
    EXPECT_EQ(member("SYJF"), dec("500")); // nothing to move
    // Kept because this bill must come back as the third history row.
    const QString redemption = c->document().number();

    // one sale that paid 10.00 with 100 points and its return
    db::Database& d = db();
    const QDateTime day(QDate(2024, 3, 1), QTime(10, 0));
    d.insertRow(QStringLiteral("XSD_ZB"), {{QStringLiteral("ID"), QStringLiteral("XS1")}, {QStringLiteral("RQ"), day},
                                          {QStringLiteral("DWBM"), QStringLiteral("M1")}, {QStringLiteral("SH"), QStringLiteral("T")},
                                          {QStringLiteral("DXJF"), dv("100")}, {QStringLiteral("J3"), dv("10")}});
    // The return is stored with positive figures like the sale; turning the sign is left to the
    // history.
    d.insertRow(QStringLiteral("XTD_ZB"), {{QStringLiteral("ID"), QStringLiteral("XT1")}, {QStringLiteral("RQ"), day.addDays(1)},
                                          {QStringLiteral("DWBM"), QStringLiteral("M1")}, {QStringLiteral("SH"), QStringLiteral("T")},
                                          {QStringLiteral("DXJF"), dv("100")}, {QStringLiteral("J3"), dv("10")}});
    // not approved: not listed
    d.insertRow(QStringLiteral("XSD_ZB"), {{QStringLiteral("ID"), QStringLiteral("XS2")}, {QStringLiteral("RQ"), day},
                                          {QStringLiteral("DWBM"), QStringLiteral("M1")}, {QStringLiteral("SH"), QStringLiteral("F")},
                                          {QStringLiteral("DXJF"), dv("50")}, {QStringLiteral("J3"), dv("5")}});
    const QList<RedemptionRow> rows = redemptionHistory(d, QStringLiteral("M1"));
    // Sale, return, redemption and the total line; the unapproved XS2 is absent.
    ASSERT_EQ(rows.size(), 4);
    EXPECT_EQ(rows[0].billNo, QStringLiteral("XS1"));
    EXPECT_EQ(rows[0].points, dec("100"));
    EXPECT_EQ(rows[0].cash, dec("10"));
    EXPECT_EQ(rows[0].content, QStringLiteral("用积分兑换现金"));
    EXPECT_EQ(rows[1].kind, QStringLiteral("销售退货单"));
    EXPECT_EQ(rows[1].points, dec("-100"));
    EXPECT_EQ(rows[1].cash, dec("-10"));
    EXPECT_EQ(rows[2].billNo, redemption);
    // The flag tells a redemption without a cash side from one whose cash happens to be zero.
    EXPECT_FALSE(rows[2].hasCash);
    // The last row sums the others: 100 - 100 + 0 = 0 points and 10 - 10 = 0 in cash.
    EXPECT_EQ(rows[3].kind, QStringLiteral("合  计"));
    EXPECT_EQ(rows[3].points, dec("0"));
    EXPECT_EQ(rows[3].cash, dec("0"));
}

} // namespace

// TEST_P only defines the tests; they run for the database parameters instantiated here.
LC_INSTANTIATE_DB_TESTS(MemberBillsTest);
