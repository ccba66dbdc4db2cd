// Prepaid expenses and their amortisation on both databases: the prepaid
// bill's amounts and refusals, three amortisations that leave nothing open
// (and the history of a line), an amortisation re-checked against the
// prepaid line inside the transaction, and the line found by its bill and
// full subject code only.
#include "bills/BillController.h"
#include "core/LoginState.h"
#include "core/RecordSet.h"
#include "settlement/OtherBills.h"
#include "settlement/PrepaidBills.h"
#include "support/ScriptedInteraction.h"
#include "support/TestDatabase.h"
#include "support/TestHelpers.h"

using namespace lc;
using namespace lc::bills;
using namespace lc::settlement;
using lc::test::dec;
using lc::test::dv;
using lc::test::ScriptedInteraction;

namespace {

// The helpers build on each other: prepaid() stores an approved bill, amortisation() prepares an
// unsaved one against whatever is open, and open() reads back what an approval did to the prepaid
// lines.
class PrepaidBillsTest : public lc::test::AccountSetTest {
protected:
    LoginState state = lc::test::clerkWithBillRights({QStringLiteral("FSD"), QStringLiteral("TXD")});
    ScriptedInteraction ui;

    // The base class comes first and may skip the test. The check for that has to be repeated
    // here, because a skip inside the base function does not end this one.
    void SetUp() override
    {
        AccountSetTest::SetUp();
        if (IsSkipped())
            return; // no PostgreSQL server for this variant
        state.defaultSettlement = QStringLiteral("01");
        state.operatorDept = QStringLiteral("01");
    }

    // Every controller has its own document but shares the database and the interaction, so a test
    // can hold two amortisations side by side.
    std::unique_ptr<BillController> controller(const BillDescriptor& d)
    {
        return std::make_unique<BillController>(db(), state, ui, d);
    }

    // Here the typed amount is DTX, the sum to be amortised. It may be "0", which one test uses to
    // provoke a refusal at the save.
    void addLine(BillDocument& doc, const char* subject, const char* amount)
    {
        const int r = doc.lines().appendRow();
        ASSERT_GE(r, 0);
        ASSERT_TRUE(setSubject(db(), doc.lines(), r, QString(), QString::fromLatin1(subject)));
        doc.lines().setValue(r, QStringLiteral("DTX"), dv(amount));
    }

    // An approved prepaid expense: 房租 1200, 装修费 600.
    QString prepaid()
    {
        // The controller ends with this function and only the number is handed out, so tests work
        // on the stored bill. Both amounts divide evenly by three, as 3 x 400 and 3 x 200.
        auto c = controller(prepaidExpenseBill());
        EXPECT_TRUE(c->newBill());
        addLine(c->document(), "130101", "1200");
        addLine(c->document(), "130102", "600");
        EXPECT_TRUE(c->approve()) << ui.lastText().toStdString();
        return c->document().number();
    }

    // ETX, WTX of the prepaid line of the subject.
    std::pair<Decimal, Decimal> open(const QString& bill, const char* subject)
    {
        // The first value is what has been amortised so far, the second what is still open;
        // together they make up the line's DTX. The line is looked up by bill and full subject
        // code.
        db::Query q = db().query(QStringLiteral("select ETX,WTX from FSD_MX where ID=? and KMBM=?"),
                                 {bill, QString::fromLatin1(subject)});
        EXPECT_TRUE(q.next()) << subject;
        return {q.decimal(QStringLiteral("ETX")), q.decimal(QStringLiteral("WTX"))};
    }

    // A new amortisation with its open lines fetched and XTX typed per
    // subject; the account 550201.
    std::unique_ptr<BillController> amortisation(const char* rent, const char* fitting)
    {
        auto c = controller(amortisationBill());
        EXPECT_TRUE(c->newBill());
        BillDocument& doc = c->document();
        // The expense account belongs to the header of an amortisation, while its lines carry the
        // prepaid subjects. That is why the row passed is 0 of the header.
        EXPECT_TRUE(setSubject(db(), doc.header(), 0, QString(), QStringLiteral("550201")));
        fetchOpenPrepaidLines(db(), doc);
        // The amount is chosen by subject code and not by row number, so the order in which the
        // lines are fetched does not matter. Anything other than 130101 gets the second amount.
        for (int r = 0; r < doc.lines().rowCount(); ++r)
            doc.lines().setValue(r, QStringLiteral("XTX"),
                                 dv(doc.lines().row(r).text(QStringLiteral("KMBM")) == QLatin1String("130101") ? rent : fitting));
        return c;
    }
};

TEST_P(PrepaidBillsTest, PrepaidExpenseKeepsItsAmountsAndRefusesWhatCannotBeAmortised)
{
    auto c = controller(prepaidExpenseBill());
    ASSERT_TRUE(c->newBill());
    BillDocument& doc = c->document();
    EXPECT_FALSE(c->save(true));
    EXPECT_EQ(ui.lastText(), QStringLiteral("还没有填写费用明细呢！"));
    addLine(doc, "130101", "1200");
    addLine(doc, "130102", "0");
    EXPECT_FALSE(c->save(true));
    EXPECT_EQ(ui.lastText(), QStringLiteral("当前行的[待摊销金额]还没有填写呢！"));
    // Repairs the refused line in place. WTX follows DTX, as nothing is amortised yet, and the
    // totals become 1200 + 600 = 1800.
    doc.lines().setValue(1, QStringLiteral("DTX"), dv("600"));
    EXPECT_EQ(doc.lines().row(1).decimal(QStringLiteral("WTX")), dec("600"));
    EXPECT_EQ(doc.header().row(0).decimal(QStringLiteral("ZJE")), dec("1800"));
    EXPECT_EQ(doc.settlement()->row(0).decimal(QStringLiteral("JSJE")), dec("1800"));

    // A subject twice refuses the approval; the bill stays saved.
    addLine(doc, "130101", "100");
    // Duplicates are looked for after the save, so the three lines are stored although the
    // approval fails. A repeated subject cannot be allowed because an amortisation finds its
    // prepaid line by bill and subject code.
    EXPECT_FALSE(c->approve());
    EXPECT_EQ(ui.lastText(), QStringLiteral("该单中有重复的[费用(科目)编码]！"));
    EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from FSD_MX where ID=?"), {doc.number()}).toInt(), 3);
    // Row 2 is the repeated subject. The next approval saves again, and the settlement falls from
    // 1900 back to 1800.
    doc.lines().deleteRow(2);
    ASSERT_TRUE(c->approve()) << ui.lastText().toStdString();
    EXPECT_EQ(doc.text(QStringLiteral("ZY")), QStringLiteral("待摊费用发生[待摊费用 - 房租]"));
    EXPECT_EQ(db().scalar(QStringLiteral("select JSJE from FSD_JS where ID=?"), {doc.number()}).toString().toDouble(), 1800.0);
    ASSERT_TRUE(c->unapprove()) << ui.lastText().toStdString();
}

TEST_P(PrepaidBillsTest, ThreeAmortisationsLeaveNothingOpenAndGoBackExactly)
{
    const QString bill = prepaid();
    QStringList done;
    for (int period = 0; period < 3; ++period) {
        SCOPED_TRACE(period);
        auto c = amortisation("400", "200");
        ASSERT_EQ(c->document().lines().rowCount(), 2);
        ASSERT_TRUE(c->approve()) << ui.lastText().toStdString();
        done << c->document().number();
        // For 130101 the pairs run 400/800, 800/400, 1200/0. The last round takes exactly what is
        // open, so the limit itself is allowed.
        EXPECT_EQ(open(bill, "130101"), std::make_pair(dec("400") * (period + 1), dec("1200") - dec("400") * (period + 1)));
        EXPECT_EQ(open(bill, "130102"), std::make_pair(dec("200") * (period + 1), dec("600") - dec("200") * (period + 1)));
    }
    // Nothing is left to fetch, and the prepaid bill is held by its amortisations.
    auto none = amortisation("0", "0");
    EXPECT_EQ(none->document().lines().rowCount(), 0);
    // An amortisation without lines can be saved, whereas a prepaid bill cannot. Left unapproved,
    // it does not hold the prepaid bill: the un-approval at the end still succeeds.
    ASSERT_TRUE(none->save(true)) << ui.lastText().toStdString();
    // This controller is used again at the end without reloading. It is refused now and accepted
    // then, so the answer depends on the amortisations approved at that moment.
    auto p = controller(prepaidExpenseBill());
    p->loadBill(bill);
    EXPECT_FALSE(p->unapprove());
    EXPECT_EQ(ui.lastText(), QStringLiteral("该单已有其它相关摊销记录，不能取消审核！"));

    RecordSet history;
    openAmortisationHistory(db(), history, bill, QStringLiteral("130101"));
    ASSERT_EQ(history.rowCount(), 3);
    // The history runs from the oldest to the newest, so the third row is the last amortisation
    // made.
    EXPECT_EQ(history.row(2).text(QStringLiteral("ID")), done[2]);
    EXPECT_EQ(history.row(0).decimal(QStringLiteral("XTX")), dec("400"));

    // Un-approved from the last, every amount goes back.
    for (int i = 2; i >= 0; --i) {
        // Each bill is loaded by its number into a new controller, so the un-approval works from
        // stored values and not from the document that was approved.
        auto c = controller(amortisationBill());
        c->loadBill(done[i]);
        ASSERT_TRUE(c->unapprove()) << ui.lastText().toStdString();
    }
    EXPECT_EQ(open(bill, "130101"), std::make_pair(dec("0"), dec("1200")));
    EXPECT_EQ(open(bill, "130102"), std::make_pair(dec("0"), dec("600")));
    ASSERT_TRUE(p->unapprove()) << ui.lastText().toStdString();
}

TEST_P(PrepaidBillsTest, AmortisationIsCheckedAgainstThePrepaidLineAsItIsNow)
{
    const QString bill = prepaid();
    auto over = amortisation("1200.01", "0");
    // One hundredth above the open 1200 is already refused. The message comes without the failure
    // prefix seen below, as this check runs before the approval's transaction.
    EXPECT_FALSE(over->approve());
    EXPECT_EQ(ui.lastText(), amortisedBeyondOpenMessage());

    // Two amortisations fetched the same open line; the second finds it
    // amortised by the first.
    auto first = amortisation("800", "0");
    // Fetched before the first is approved, so its line still shows 1200 open and 800 passes the
    // check on the document. Only the check inside the transaction sees the 400 that are left,
    // which is why the message carries the prefix for a failed approval.
    auto second = amortisation("800", "0");
    ASSERT_TRUE(first->approve()) << ui.lastText().toStdString();
    EXPECT_FALSE(second->approve());
    EXPECT_EQ(ui.lastText(), QStringLiteral("审核通过失败！原因：") + amortisedBeyondOpenMessage());
    // 800 and 400 are the work of the first amortisation alone; the refused one left no trace.
    EXPECT_EQ(open(bill, "130101"), std::make_pair(dec("800"), dec("400")));
    // Lines of 0 were dropped by the approval's save.
    EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from TXD_MX where ID=?"), {first->document().number()}).toInt(), 1);
}

TEST_P(PrepaidBillsTest, ThePrepaidLineMustBeFoundOnceByItsFullSubjectCode)
{
    // Both changes spoil the match in opposite ways: the first leaves no line with the code,
    // although its path code KM1BM is untouched, and the second leaves two.
    struct Case {
        const char* change;
        const char* refusal;
    } cases[] = {
        {"update FSD_MX set KMBM='130199' where KMBM='130101'", "中找不到唯一的费用(科目)[130101]！"},
        {"insert into FSD_MX (ID,XH,KMBM,KM1BM,DTX,ETX,WTX) select ID,9,KMBM,KM1BM,1,0,1 from FSD_MX where KMBM='130101'",
         "中找不到唯一的费用(科目)[130101]！"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.change);
        const QString bill = prepaid();
        // The lines are fetched before the change is made, so the amortisation still names 130101
        // when it is approved.
        auto c = amortisation("100", "50");
        db().exec(QString::fromLatin1(k.change));
        EXPECT_FALSE(c->approve());
        EXPECT_EQ(ui.lastText(), QStringLiteral("审核通过失败！原因：待摊费用发生单[%1]").arg(bill) + QString::fromUtf8(k.refusal));
        // The line for 130102 was valid and could have taken its 50, yet it is unchanged: one line
        // that fails undoes the whole approval.
        EXPECT_EQ(open(bill, "130102"), std::make_pair(dec("0"), dec("600"))) << "rolled back";
        // Clears the approval by SQL, so that the spoiled bill is no longer an approved one when
        // the next round fetches open lines.
        db().exec(QStringLiteral("update FSD_ZB set SH='F'"));
    }
}

} // namespace

// Needed for the TEST_P bodies to run at all; it supplies the database variants.
LC_INSTANTIATE_DB_TESTS(PrepaidBillsTest);
