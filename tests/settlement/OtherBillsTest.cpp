// The income, expense and fund transfer bills on both databases: the subject
// and account lists, the amounts that follow the lines, the partner balance
// their approval moves and takes back, the receipt that settles an income
// bill and then blocks its un-approval, and the refusals of each.
#include "bills/BillController.h"
#include "bills/BillGuards.h"
#include "core/LoginState.h"
#include "core/RecordSet.h"
#include "settlement/OtherBills.h"
#include "settlement/SettlementBills.h"
#include "support/ScriptedInteraction.h"
#include "support/SeedRows.h"
#include "support/TestDatabase.h"
#include "support/TestHelpers.h"

using namespace lc;
using namespace lc::bills;
using namespace lc::settlement;
using lc::test::dec;
using lc::test::dv;
using lc::test::ScriptedInteraction;

namespace {

// One login serves every controller of a test. Its rights cover five kinds because the settling
// test also drives receiptBill and paymentBill, not just the three bills named in the file.
class OtherBillsTest : public lc::test::AccountSetTest {
protected:
    LoginState state = lc::test::clerkWithBillRights({QStringLiteral("SRD"), QStringLiteral("ZCD"),
                                                      QStringLiteral("ZZD"), QStringLiteral("SKD"),
                                                      QStringLiteral("FKD")});
    ScriptedInteraction ui;

    // The base SetUp has to run first, since it prepares the account set and may skip the test. A
    // skip raised there only ends the base function, so IsSkipped() is asked here before db() is
    // used. The two "01" defaults matter to the tests below: the income and expense tests never
    // type a department, and the transfer test has to blank BMBM to be refused for it.
    void SetUp() override
    {
        AccountSetTest::SetUp();
        if (IsSkipped())
            return; // no PostgreSQL server for this variant
        state.defaultSettlement = QStringLiteral("01");
        state.operatorDept = QStringLiteral("01");
        lc::test::addPartner(db(), QStringLiteral("P1"), QStringLiteral("甲公司"), 2);
        // A subject switched off leaves the lists.
        db().exec(QStringLiteral("update BM_KM set QY_FLAG='F' where BM='550203'"));
    }

    // Each call builds a separate controller with its own document on the same database, login and
    // interaction. ui.lastText() therefore holds the last message of whichever controller spoke
    // last, and has to be read right after the call it belongs to.
    std::unique_ptr<BillController> controller(const BillDescriptor& d)
    {
        return std::make_unique<BillController>(db(), state, ui, d);
    }

    // Reads one column straight from the database, so a check does not depend on what a document
    // still holds in memory. Table and field are pasted into the SQL and must be literals of the
    // test; only the ID is bound. The row check is an EXPECT because an ASSERT cannot be used in a
    // function that returns a value.
    Decimal stored(const QString& table, const QString& id, const char* field)
    {
        db::Query q = db().query(QStringLiteral("select %1 from %2 where ID=?").arg(QString::fromLatin1(field), table), {id});
        EXPECT_TRUE(q.next()) << table.toStdString();
        return q.decimal(QString::fromLatin1(field));
    }

    // Appends a line the way a user would: subject first, then the amount through setValue, which
    // is what makes the header totals follow. The empty prefix addresses the plain KM fields of a
    // line; the transfer test passes "ZC_" and "ZR_" for the header instead. A failed ASSERT
    // leaves only this helper, and the calling test goes on.
    void addLine(BillDocument& doc, const char* subject, const char* amount)
    {
        RecordSet& lines = doc.lines();
        const int r = lines.appendRow();
        ASSERT_GE(r, 0);
        ASSERT_TRUE(setSubject(db(), lines, r, QString(), QString::fromLatin1(subject)));
        lines.setValue(r, QStringLiteral("JE"), dv(amount));
    }
};

// Reads the balance of the partner P1, which SetUp adds for every test here; the column chooses
// the receivable or the payable side. Without such a row the result would be a default Decimal.
Decimal partnerBalance(db::Database& db, const QString& column)
{
    db::Query q = db.query(QStringLiteral("select %1 from BM_WLDW where BM='P1'").arg(column));
    return q.next() ? q.decimal(column) : Decimal();
}

TEST_P(OtherBillsTest, SubjectListsFollowTheAccountTypesAndRoles)
{
    QStringList codes;
    for (const SubjectRow& r : subjectsOfTypes(db(), expenseKind().subjectTypes))
        codes << r.code;
    // 550203 is absent because SetUp switched it off. Parents and their children are both listed,
    // in code order.
    EXPECT_EQ(codes, (QStringList{"5501", "550101", "550102", "5502", "550201", "550202", "5503", "550301", "550302", "5601"}));
    const QList<SubjectRow> expense = subjectsOfTypes(db(), expenseKind().subjectTypes);
    // Index 5 is 550202. The two blanks in front of the name are part of the expected value and
    // indent a level-2 subject under its parent.
    EXPECT_EQ(expense[5].name, QStringLiteral("  办公费"));

    codes.clear();
    for (const SubjectRow& r : accountsOfRoles(db(), fundTransferRoles()))
        codes << r.code;
    EXPECT_EQ(codes, (QStringList{"1001", "1002"}));

    // A level-2 subject fills two path codes; a level-1 one only the first;
    // an unknown or switched-off code changes nothing.
    auto c = controller(expenseBill());
    ASSERT_TRUE(c->newBill());
    RecordSet& set = c->document().lines();
    const int r = set.appendRow();
    // setSubject derives the whole path from the one code: 550202 yields 5502 for the first level
    // and itself for the second, and KMQC joins the names of both levels with " - ".
    ASSERT_TRUE(setSubject(db(), set, r, QString(), QStringLiteral("550202")));
    EXPECT_EQ(set.row(r).text(QStringLiteral("KM1BM")), QStringLiteral("5502"));
    EXPECT_EQ(set.row(r).text(QStringLiteral("KM2BM")), QStringLiteral("550202"));
    EXPECT_EQ(set.row(r).text(QStringLiteral("KM3BM")), QString());
    EXPECT_EQ(set.row(r).text(QStringLiteral("KMQC")), QStringLiteral("管理费用 - 办公费"));
    // The refusal must come before anything is written: the row still carries 550202 afterwards,
    // not a half-replaced path.
    EXPECT_FALSE(setSubject(db(), set, r, QString(), QStringLiteral("550203")));
    EXPECT_EQ(set.row(r).text(QStringLiteral("KMBM")), QStringLiteral("550202"));
    // Going from a level-2 subject to a level-1 subject has to empty the deeper path code. If
    // KM2BM were left alone, 550202 would stay behind under 5601.
    ASSERT_TRUE(setSubject(db(), set, r, QString(), QStringLiteral("5601")));
    EXPECT_EQ(set.row(r).text(QStringLiteral("KM1BM")), QStringLiteral("5601"));
    EXPECT_EQ(set.row(r).text(QStringLiteral("KM2BM")), QString());
}

// Income and expense: one class, two descriptions, one table of cases.
struct MoneyCase {
    // A pointer to the function that returns the description, so the table needs no copy of a
    // descriptor and the loop fetches it by calling.
    const BillDescriptor& (*bill)();
    // The common start of the table names; "_ZB" is appended for the header and "_JS" for the
    // settlement rows.
    const char* table;
    // The column of the partner that the open part moves: income and expense use different ones,
    // so the two cases cannot disturb each other's balance.
    const char* balance;
    const char* summary;
    const char* beyond;
    const char* noLines;
};

TEST_P(OtherBillsTest, IncomeAndExpenseMoveThePartnerBalanceByTheOpenPartAndBack)
{
    const MoneyCase cases[] = {
        {incomeBill, "SRD", "YINSYE", "收入[主营业务收入]", "[本次现收]不能大于[应收金额]！", "还没有填写收入明细呢！"},
        {expenseBill, "ZCD", "YINFYE", "支出[管理费用 - 办公费]", "[本次现付]不能大于[应付金额]！", "还没有填写费用明细呢！"},
    };
    for (const MoneyCase& k : cases) {
        SCOPED_TRACE(k.table);
        const QString table = QString::fromLatin1(k.table);
        auto c = controller(k.bill());
        ASSERT_TRUE(c->newBill());
        BillDocument& doc = c->document();
        doc.setValue(QStringLiteral("DWBM"), QStringLiteral("P1"));
        doc.setValue(QStringLiteral("DWMC"), QStringLiteral("甲公司"));
        // The partner is already filled in, so what the save refuses is the empty list of lines.
        EXPECT_FALSE(c->save(true));
        EXPECT_EQ(ui.lastText(), QString::fromUtf8(k.noLines));

        // The first line decides the summary checked further down: 5101 gives the income text,
        // 550202 the expense text with its full path name. The second line, 50.5, brings the total
        // to 150.5.
        addLine(doc, table == QLatin1String("SRD") ? "5101" : "550202", "100");
        addLine(doc, table == QLatin1String("SRD") ? "5301" : "5601", "50.5");
        // Every line amount sets the settled part to the total.
        EXPECT_EQ(doc.header().row(0).decimal(QStringLiteral("ZJE")), dec("150.5"));
        EXPECT_EQ(doc.header().row(0).decimal(QStringLiteral("XJS")), dec("150.5"));
        EXPECT_EQ(doc.settlement()->row(0).decimal(QStringLiteral("JSJE")), dec("150.5"));
        // 200 is more than the total of 150.5, and the settled part may not exceed what the bill
        // is worth.
        doc.setValue(QStringLiteral("XJS"), dv("200"));
        EXPECT_FALSE(c->save(true));
        EXPECT_EQ(ui.lastText(), QString::fromUtf8(k.beyond));

        // A line without subject is dropped; one without amount stops the save.
        const int blank = doc.lines().appendRow();
        // This 9 must not reach the stored bill. After the save that succeeds, the total is 150.5
        // again and two lines are left.
        doc.lines().setValue(blank, QStringLiteral("JE"), dv("9"));
        const int zero = doc.lines().appendRow();
        // 5101 is accepted on the expense bill as well: setSubject looks the code up among the
        // subjects and does not hold it against the types the bill's list offers.
        ASSERT_TRUE(setSubject(db(), doc.lines(), zero, QString(), QStringLiteral("5101")));
        EXPECT_FALSE(c->save(true));
        EXPECT_EQ(ui.lastText(), QStringLiteral("当前行的[金额]还没有填写呢！"));
        // The refused save leaves the current row on the line it complains about, and that is the
        // line removed here. The index kept in zero is not used, because the line without subject
        // before it may already have been dropped and the rows moved up.
        doc.lines().deleteRow(doc.lines().currentRow());

        // Typed after the last line amount on purpose, since a later amount would set the settled
        // part back to the total. The settlement row follows it, and the open part becomes 150.5 -
        // 100.5 = 50.
        doc.setValue(QStringLiteral("XJS"), dv("100.5"));
        EXPECT_EQ(doc.settlement()->row(0).decimal(QStringLiteral("JSJE")), dec("100.5"));
        ASSERT_TRUE(c->save(true)) << ui.lastText().toStdString();
        EXPECT_EQ(doc.header().row(0).decimal(QStringLiteral("ZJE")), dec("150.5"));
        EXPECT_EQ(doc.header().row(0).decimal(QStringLiteral("WJS")), dec("50"));
        const QString no = doc.number();
        EXPECT_EQ(doc.lines().rowCount(), 2);
        EXPECT_EQ(doc.text(QStringLiteral("ZY")), QString::fromUtf8(k.summary));

        // Reloaded, the bill keeps the settled part it was saved with.
        auto again = controller(k.bill());
        // Loading must not trigger the rule that a line amount resets the settled part; otherwise
        // XJS would come back as 150.5 instead of 100.5.
        again->loadBill(no);
        ASSERT_TRUE(again->document().isOpen());
        EXPECT_EQ(again->document().header().row(0).decimal(QStringLiteral("XJS")), dec("100.5"));
        ASSERT_TRUE(again->approve()) << ui.lastText().toStdString();
        // Only the open 50 goes to the partner, not the full 150.5, because 100.5 was settled with
        // the bill itself.
        EXPECT_EQ(partnerBalance(db(), QString::fromLatin1(k.balance)), dec("50"));
        // The stored header splits the total into an open and a settled part: 50 + 100.5 = 150.5.
        // The settlement table repeats the settled part.
        EXPECT_EQ(stored(table + QStringLiteral("_ZB"), no, "WJS"), dec("50"));
        EXPECT_EQ(stored(table + QStringLiteral("_ZB"), no, "EJS"), dec("100.5"));
        EXPECT_EQ(stored(table + QStringLiteral("_JS"), no, "JSJE"), dec("100.5"));
        ASSERT_TRUE(again->unapprove()) << ui.lastText().toStdString();
        EXPECT_EQ(partnerBalance(db(), QString::fromLatin1(k.balance)), dec("0"));
    }
}

TEST_P(OtherBillsTest, AnIncomeBillWithoutPartnerMovesNoBalance)
{
    auto c = controller(incomeBill());
    ASSERT_TRUE(c->newBill());
    addLine(c->document(), "5101", "80");
    c->document().setValue(QStringLiteral("XJS"), dv("30"));
    // approve() is called without a save before it and stores the bill on the way, which is why a
    // number and a header row exist to look up. The open part is still kept on the bill, 80 - 30 =
    // 50, though there is no partner to charge it to.
    ASSERT_TRUE(c->approve()) << ui.lastText().toStdString();
    EXPECT_EQ(stored(QStringLiteral("SRD_ZB"), c->document().number(), "WJS"), dec("50"));
    EXPECT_EQ(partnerBalance(db(), QStringLiteral("YINSYE")), dec("0"));
}

TEST_P(OtherBillsTest, AReceiptOrPaymentSettlesTheBillWhichThenCannotBeUnapproved)
{
    // Pairs each bill with the kind that settles it and the balance both of them move: income with
    // the receipt, expense with the payment.
    struct Case {
        const BillDescriptor& (*bill)();
        const BillDescriptor& (*settler)();
        const char* subject;
        const char* balance;
    } cases[] = {{incomeBill, receiptBill, "5101", "YINSYE"}, {expenseBill, paymentBill, "5502", "YINFYE"}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.bill().kind.toStdString());
        auto c = controller(k.bill());
        ASSERT_TRUE(c->newBill());
        BillDocument& doc = c->document();
        doc.setValue(QStringLiteral("DWBM"), QStringLiteral("P1"));
        addLine(doc, k.subject, "300");
        doc.setValue(QStringLiteral("XJS"), dv("100"));
        ASSERT_TRUE(c->approve()) << ui.lastText().toStdString();
        const QString no = doc.number();
        const QString table = k.bill().headerTable;
        // Of 300, 100 is settled at once, so 200 stays open for the settling bill to take up.
        EXPECT_EQ(partnerBalance(db(), QString::fromLatin1(k.balance)), dec("200"));

        // The receipt's (payment's) catalogue lists the bill by its open part.
        auto r = controller(k.settler());
        ASSERT_TRUE(r->newBill());
        BillDocument& settling = r->document();
        // The header is filled before the list is built, because buildMoneyBillList is given
        // nothing but the document to learn from whose bills it should list.
        settling.setValue(QStringLiteral("DWBM"), QStringLiteral("P1"));
        settling.setValue(QStringLiteral("BMBM"), QStringLiteral("01"));
        settling.setValue(QStringLiteral("JBRBM"), QStringLiteral("001"));
        buildMoneyBillList(db(), settling);
        // One row in the second round too: the income bill of the first round was un-approved at
        // its end, and its kind is not the one a payment is tested with.
        ASSERT_EQ(settling.lines().rowCount(), 1);
        EXPECT_EQ(settling.lines().row(0).text(QStringLiteral("DJLX")), k.bill().kind);
        EXPECT_EQ(settling.lines().row(0).decimal(QStringLiteral("YJS")), dec("300"));
        EXPECT_EQ(settling.lines().row(0).decimal(QStringLiteral("WJS")), dec("200"));
        // 150 of the open 200 is settled. Approving the settling bill therefore writes into the
        // other bill's header, leaving 200 - 150 = 50, and lowers the partner balance by the same
        // amount.
        settling.lines().setValue(0, QStringLiteral("XJS"), dv("150"));
        ASSERT_TRUE(r->approve()) << ui.lastText().toStdString();
        EXPECT_EQ(stored(table, no, "WJS"), dec("50"));
        EXPECT_EQ(partnerBalance(db(), QString::fromLatin1(k.balance)), dec("50"));

        // This controller has not reloaded its bill since the other one was approved, so the
        // refusal must rest on the state in the database.
        EXPECT_FALSE(c->unapprove());
        EXPECT_EQ(ui.lastText(), QStringLiteral("该单已有其它相关结算记录，不能取消审核！"));
        EXPECT_EQ(db().scalar(QStringLiteral("select SH from %1 where ID=?").arg(table), {no}).toString(), QStringLiteral("T"));
        // The order is forced: taking back the settling bill first reopens the 150, and only then
        // can the bill itself go. The balance runs 50, 200, 0.
        ASSERT_TRUE(r->unapprove()) << ui.lastText().toStdString();
        ASSERT_TRUE(c->unapprove()) << ui.lastText().toStdString();
        EXPECT_EQ(partnerBalance(db(), QString::fromLatin1(k.balance)), dec("0"));
    }
}

// --- The fund transfer ---------------------------------------------------------------

TEST_P(OtherBillsTest, FundTransferChecksItsAccountsAndAmountAndOnlyStampsOnApproval)
{
    // A transfer is tested through its header alone. The paying account sits in the fields with
    // the prefix ZC_, the receiving one in those with ZR_.
    auto c = controller(fundTransferBill());
    ASSERT_TRUE(c->newBill());
    BillDocument& doc = c->document();
    RecordSet& h = doc.header();
    // Each case breaks one condition and keeps the others valid, so the message shows which check
    // refused. All three values are written anew in every round, and nothing is carried over from
    // the case before.
    struct Case {
        const char* from;
        const char* to;
        const char* amount;
        const char* refusal;
    } cases[] = {
        {"", "1002", "10", "还没有填写[付款帐户]呢！"},
        {"1001", "", "10", "还没有填写[收款帐户]呢！"},
        {"1001", "1001", "10", "[付款帐户]与[收款款帐户]不能相同！"},
        {"1001", "1002", "0", "还没有填写[金额]呢！"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.refusal);
        // An empty code counts as success and clears the account, unlike an unknown code, which
        // returns false. The first two cases depend on that to blank a side.
        ASSERT_TRUE(setSubject(db(), h, 0, QStringLiteral("ZC_"), QString::fromLatin1(k.from)));
        ASSERT_TRUE(setSubject(db(), h, 0, QStringLiteral("ZR_"), QString::fromLatin1(k.to)));
        doc.setValue(QStringLiteral("JE"), dv(k.amount));
        EXPECT_FALSE(c->approve());
        EXPECT_EQ(ui.lastText(), QString::fromUtf8(k.refusal));
    }
    // The refused approvals must not have saved anything on the way: the header table is still
    // empty after four attempts.
    EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from ZZD_ZB")).toInt(), 0);

    ASSERT_TRUE(setSubject(db(), h, 0, QStringLiteral("ZC_"), QStringLiteral("1001")));
    ASSERT_TRUE(setSubject(db(), h, 0, QStringLiteral("ZR_"), QStringLiteral("1002")));
    // A negative amount (the money going the other way) passes its check.
    doc.setValue(QStringLiteral("JE"), dv("-5"));
    // The department is blanked together with the negative amount. Being refused for the
    // department shows that -5 got past the amount check, without a negative transfer having to be
    // stored.
    doc.setValue(QStringLiteral("BMBM"), QString());
    EXPECT_FALSE(c->approve());
    EXPECT_EQ(ui.lastText(), QStringLiteral("还没有填写[部门]呢！"));
    doc.setValue(QStringLiteral("JE"), dv("2500"));
    doc.setValue(QStringLiteral("BMBM"), QStringLiteral("01"));
    ASSERT_TRUE(c->approve()) << ui.lastText().toStdString();
    const QString no = doc.number();
    db::Query q = db().query(QStringLiteral("select ZY,SH,JE,ZC_KM1BM,ZR_KMQC from ZZD_ZB where ID=?"), {no});
    ASSERT_TRUE(q.next());
    // The summary is made of the names of the two accounts, paying account first.
    EXPECT_EQ(q.text(QStringLiteral("ZY")), QStringLiteral("转账[现金=>银行存款]"));
    EXPECT_EQ(q.text(QStringLiteral("SH")), QStringLiteral("T"));
    EXPECT_EQ(q.decimal(QStringLiteral("JE")), dec("2500"));
    EXPECT_EQ(q.text(QStringLiteral("ZC_KM1BM")), QStringLiteral("1001"));

    // A booked transfer stays approved; an unbooked one goes back.
    db().exec(QStringLiteral("update ZZD_ZB set PZH='PZ1' where ID=?"), {no});
    // The voucher number was written by SQL without the controller's knowledge, so un-approval has
    // to look at the stored row. Setting it back to null is enough to let the same controller go
    // on.
    EXPECT_FALSE(c->unapprove());
    EXPECT_EQ(ui.lastText(), voucherMessage());
    db().exec(QStringLiteral("update ZZD_ZB set PZH=null where ID=?"), {no});
    ASSERT_TRUE(c->unapprove()) << ui.lastText().toStdString();
    EXPECT_EQ(db().scalar(QStringLiteral("select SH from ZZD_ZB where ID=?"), {no}).toString(), QStringLiteral("F"));
}

} // namespace

// The TEST_P bodies above run only through an instantiation, which supplies the database variants
// as parameter.
LC_INSTANTIATE_DB_TESTS(OtherBillsTest);
