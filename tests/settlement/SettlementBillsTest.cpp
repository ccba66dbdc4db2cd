// The settlement bills on both databases: receipts and payments (advance and
// allocation) settling purchase and sales bills and opening balances, the
// partner balances each moves, the refusals inside the approval transaction,
// two stations settling one invoice, and the write-off kinds.
#include "bills/BillController.h"
#include "bills/ApprovalEffects.h"
#include "bills/BillGuards.h"
#include "core/LoginState.h"
#include "core/RecordSet.h"
#include "settlement/SettlementBills.h"
#include "support/ScriptedInteraction.h"
#include "support/SeedRows.h"
#include "support/TestDatabase.h"
#include "support/TestHelpers.h"

#include <atomic>
#include <thread>

using namespace lc;
using namespace lc::bills;
using namespace lc::settlement;
using lc::test::dec;
using lc::test::dv;
using lc::test::ScriptedInteraction;

namespace {

// One partner's four running balances, held together so a test can check in one comparison that a
// bill moved the right ones and left the others alone.
struct Balances {
    // The order is fixed: bal() and balances() both fill these by position, as advance received,
    // advance paid, receivable, payable. Swapping two members would change what every expected
    // value in the tests means without a compile error.
    Decimal yus, yuf, yins, yinf;
    bool operator==(const Balances&) const = default;
};

// GoogleTest finds this by argument-dependent lookup when a comparison fails. It prints the column
// names so that a failure shows which balance is off.
void PrintTo(const Balances& b, std::ostream* os)
{
    *os << "YUSYE " << b.yus.toString().toStdString() << " YUFYE " << b.yuf.toString().toStdString() << " YINSYE "
        << b.yins.toString().toStdString() << " YINFYE " << b.yinf.toString().toStdString();
}

// Shorthand for an expected state. Amounts are given as text so that they reach Decimal without
// passing through a double.
Balances bal(const char* yus, const char* yuf, const char* yins, const char* yinf)
{
    return {dec(yus), dec(yuf), dec(yins), dec(yinf)};
}

class SettlementBillsTest : public lc::test::AccountSetTest {
protected:
    // Holds the rights for the three bill kinds. controller() hands it to each controller, so a
    // test that takes a right away does so before it builds the next one.
    LoginState state = lc::test::clerkWithBillRights({QStringLiteral("SKD"), QStringLiteral("FKD"),
                                                      QStringLiteral("HXD")});
    // Shared by the controllers a test builds through controller(), so lastText() is the latest
    // message from whichever of them spoke last.
    ScriptedInteraction ui;

    void SetUp() override
    {
        AccountSetTest::SetUp();
        // A skip raised in the base SetUp() returns only from that function, so without this check
        // the seeding below would still run.
        if (IsSkipped())
            return; // no PostgreSQL server for this variant
        // The right a receipt needs before it may be saved with a reduction. The single quotes are
        // part of the value.
        state.otherRights = QStringLiteral("'JETJ'");
        state.defaultSettlement = QStringLiteral("01");
        // Most tests work on P1. P2 is there to show that another partner's documents stay off the
        // list and that its balances do not move.
        lc::test::addPartner(db(), QStringLiteral("P1"), QStringLiteral("甲公司"), 2);
        lc::test::addPartner(db(), QStringLiteral("P2"), QStringLiteral("乙公司"), 2);
    }

    // A null database or interaction falls back to the fixture's own. Each call gives a fresh
    // controller, so a test can hold two bills open over the same data.
    std::unique_ptr<BillController> controller(const BillDescriptor& d, db::Database* on = nullptr,
                                               ScriptedInteraction* with = nullptr)
    {
        return std::make_unique<BillController>(on ? *on : db(), state, with ? *with : ui, d);
    }

    // An approved (or not) bill of a source kind with its due and open amounts.
    void source(const char* kind, const char* id, const char* due, const char* open, const char* date = "2024-02-01",
                const char* sh = "T", const char* partner = "P1", const char* bj = nullptr)
    {
        const QString k = QString::fromLatin1(kind);
        // Receipts and payments keep their total in ZJE, the other source kinds in YJS. The open
        // amount is in WJS for both, which lets settled() read any of the tables.
        const QString dueField = (k == QLatin1String("SKD") || k == QLatin1String("FKD")) ? QStringLiteral("ZJE")
                                                                                            : QStringLiteral("YJS");
        // The settled part is derived, not passed in: due 100 with 80 open gives EJS 20. The row
        // goes straight into the table, so no approval runs and the partner balances do not move.
        db::Values v = {{QStringLiteral("ID"), QString::fromLatin1(id)},
                        {QStringLiteral("RQ"), QDateTime(QDate::fromString(QString::fromLatin1(date), Qt::ISODate), QTime(0, 0))},
                        {QStringLiteral("DWBM"), QString::fromLatin1(partner)},
                        {QStringLiteral("SH"), QString::fromLatin1(sh)},
                        {dueField, dv(due)},
                        {QStringLiteral("EJS"), QVariant::fromValue(dec(due) - dec(open))},
                        {QStringLiteral("WJS"), dv(open)}};
        // BJ tells an advance ('T') from an allocation ('F') on receipts and payments. When it is
        // not given, the column is left out of the insert altogether.
        if (bj)
            v.append({QStringLiteral("BJ"), QString::fromLatin1(bj)});
        db().insertRow(k + QStringLiteral("_ZB"), v);
    }

    // An approved opening partner-balance bill with one line.
    void openingLine(const char* id, const char* kind, const char* due, const char* open,
                     const char* date = "2023-12-31", const char* partner = "P1")
    {
        // The head carries the date and the approval, the line the partner and the amounts.
        // ListsStartAtTheYearOfAnApprovedOpeningBill depends on this date.
        db().insertRow(QStringLiteral("QCWLD_ZB"),
                       {{QStringLiteral("ID"), QString::fromLatin1(id)},
                        {QStringLiteral("RQ"), QDateTime(QDate::fromString(QString::fromLatin1(date), Qt::ISODate), QTime(0, 0))},
                        {QStringLiteral("SH"), QStringLiteral("T")}});
        // The line's DJID repeats the bill's ID so that lineOf() can find it in a settlement list.
        // With one line per bill, settled() can read QCWLD_MX by ID alone.
        db().insertRow(QStringLiteral("QCWLD_MX"),
                       {{QStringLiteral("ID"), QString::fromLatin1(id)},
                        {QStringLiteral("XH"), 1},
                        {QStringLiteral("DJID"), QString::fromLatin1(id)},
                        {QStringLiteral("DWBM"), QString::fromLatin1(partner)},
                        {QStringLiteral("KXLX"), QString::fromUtf8(kind)},
                        {QStringLiteral("YJS"), dv(due)},
                        {QStringLiteral("EJS"), QVariant::fromValue(dec(due) - dec(open))},
                        {QStringLiteral("WJS"), dv(open)}});
    }

    // Returns the settled amount first and the open amount second, read from the database and not
    // from a loaded document.
    std::pair<Decimal, Decimal> settled(const char* table, const char* id)
    {
        // A table name cannot be a bound parameter, so it is put into the text, while the ID is
        // bound.
        db::Query q = db().query(QStringLiteral("select EJS,WJS from %1 where ID=?").arg(QString::fromLatin1(table)),
                                 {QString::fromLatin1(id)});
        // EXPECT and not ASSERT, because a fatal assertion can only be used in a function that
        // returns void.
        EXPECT_TRUE(q.next()) << table << " " << id;
        return {q.decimal(QStringLiteral("EJS")), q.decimal(QStringLiteral("WJS"))};
    }

    Balances balances(const char* partner = "P1")
    {
        // WLYE is not among the four columns read here; the test on negative advances checks it
        // separately.
        db::Query q = db().query(QStringLiteral("select YUSYE,YUFYE,YINSYE,YINFYE from BM_WLDW where BM=?"),
                                 {QString::fromLatin1(partner)});
        EXPECT_TRUE(q.next());
        return {q.decimal(QStringLiteral("YUSYE")), q.decimal(QStringLiteral("YUFYE")), q.decimal(QStringLiteral("YINSYE")),
                q.decimal(QStringLiteral("YINFYE"))};
    }

    static void header(BillDocument& doc, const char* partner = "P1")
    {
        // The partner has to be set before a list is built, since the list builders get only the
        // database and the document and take the partner from it.
        doc.setValue(QStringLiteral("DWBM"), QString::fromLatin1(partner));
        doc.setValue(QStringLiteral("DWMC"), QStringLiteral("甲公司"));
        doc.setValue(QStringLiteral("BMBM"), QStringLiteral("01"));
        doc.setValue(QStringLiteral("JBRBM"), QStringLiteral("001"));
    }

    // A new allocation bill with the partner's list built.
    BillDocument& allocation(BillController& c, const char* partner = "P1")
    {
        // The order matters: new bill, then header, then list. The returned document belongs to
        // the controller, so the reference is good only while the controller lives.
        EXPECT_TRUE(c.newBill());
        BillDocument& doc = c.document();
        header(doc, partner);
        buildMoneyBillList(db(), doc);
        return doc;
    }

    // A new write-off of the kind with both sides built for P1.
    BillDocument& writeOff(BillController& c, int kind)
    {
        EXPECT_TRUE(c.newBill());
        BillDocument& doc = c.document();
        header(doc);
        // The kind decides which documents go left and right, so it is set before the sides are
        // built.
        doc.setValue(QStringLiteral("LX"), QString::number(kind));
        buildWriteOffSides(db(), doc);
        return doc;
    }

    static int lineOf(const BillDocument& doc, const char* id)
    {
        // Matches on DJID alone and takes the first hit, so documents in one list need different
        // IDs even when their kinds differ. Returns -1 when nothing matches.
        for (int r = 0; r < doc.lines().rowCount(); ++r)
            if (doc.lines().row(r).text(QStringLiteral("DJID")) == QLatin1String(id))
                return r;
        return -1;
    }
    static void pay(BillDocument& doc, const char* id, const char* amount)
    {
        const int r = lineOf(doc, id);
        // Stops the helper before it writes to row -1. A fatal assertion ends only this function;
        // the calling test runs on with the failure recorded.
        ASSERT_GE(r, 0) << id;
        // Writes this one line's amount. On receipts and payments the header totals follow from
        // it; on a write-off the other side stays as it is, unlike with typeWriteOffAmount().
        doc.lines().setValue(r, QStringLiteral("XJS"), dv(amount));
    }
    static QStringList listed(const BillDocument& doc)
    {
        QStringList ids;
        // Gives "kind:id" in list order, so comparing the result checks the sorting as well as the
        // contents.
        for (int r = 0; r < doc.lines().rowCount(); ++r)
            ids << doc.lines().row(r).text(QStringLiteral("DJLX")) + u':' + doc.lines().row(r).text(QStringLiteral("DJID"));
        return ids;
    }

    // An approved advance receipt or payment of the amount.
    QString advance(const BillDescriptor& d, const char* amount)
    {
        // The controller goes away when this returns, so only the number is handed out. A caller
        // that wants to un-approve the bill loads it again by that number.
        auto c = controller(d);
        EXPECT_TRUE(c->newBill());
        BillDocument& doc = c->document();
        header(doc);
        setAdvance(db(), doc, true);
        doc.setValue(QStringLiteral("ZJE"), dv(amount));
        EXPECT_TRUE(c->approve()) << ui.lastText().toStdString();
        return doc.number();
    }
};

// --- The balance matrix: one test per row --------------------------------------

TEST_P(SettlementBillsTest, AdvanceReceiptRaisesAdvanceReceivedAndIsAnOpenDocument)
{
    auto c = controller(receiptBill());
    ASSERT_TRUE(c->newBill());
    BillDocument& doc = c->document();
    header(doc);
    // An advance has no source lines, so its amount is typed into ZJE instead of being summed from
    // a list.
    setAdvance(db(), doc, true);
    doc.setValue(QStringLiteral("ZJE"), dv("500"));
    ASSERT_TRUE(c->approve()) << ui.lastText().toStdString();
    const QString no = doc.number();
    EXPECT_EQ(balances(), bal("500", "0", "0", "0"));
    // The whole amount is open at once, which is what makes the advance a document that others can
    // settle. Whole numbers such as 500 are exact in a double, so the comparison holds.
    EXPECT_EQ(db().scalar(QStringLiteral("select WJS from SKD_ZB where ID=?"), {no}).toString().toDouble(), 500.0);
    EXPECT_EQ(db().scalar(QStringLiteral("select JSJE from SKD_JS where ID=?"), {no}).toString().toDouble(), 500.0);
    // EJS stays null, not zero, until something settles the advance, so code that reads it has to
    // cope with null.
    EXPECT_TRUE(db().scalar(QStringLiteral("select EJS from SKD_ZB where ID=?"), {no}).isNull());
    EXPECT_EQ(doc.text(QStringLiteral("ZY")), QStringLiteral("收款[预收：甲公司]"));

    // A payment lists it and settles 200 of it: it can no longer be
    // un-approved until that payment is.
    auto p = controller(paymentBill());
    // This local name hides the fixture's pay(), hence the qualified call below.
    BillDocument& pay = allocation(*p);
    EXPECT_EQ(listed(pay), QStringList{QStringLiteral("SKD:") + no});
    SettlementBillsTest::pay(pay, no.toLatin1().constData(), "200");
    ASSERT_TRUE(p->approve()) << ui.lastText().toStdString();
    // 200 of the 500 is now settled and 300 is open; the advance received falls by the same 200.
    EXPECT_EQ(settled("SKD_ZB", no.toLatin1().constData()), std::make_pair(dec("200"), dec("300")));
    EXPECT_EQ(balances(), bal("300", "0", "0", "0"));
    // The receipt's controller still holds the document as it was before the payment, so the
    // refusal has to come from what is stored in the database.
    EXPECT_FALSE(c->unapprove());
    EXPECT_EQ(ui.lastText(), laterSettlementMessage());
    // The bills are undone in reverse order: the payment gives its 200 back first, and then
    // nothing settled is left to block the receipt.
    ASSERT_TRUE(p->unapprove()) << ui.lastText().toStdString();
    ASSERT_TRUE(c->unapprove()) << ui.lastText().toStdString();
    EXPECT_EQ(balances(), bal("0", "0", "0", "0"));
}

TEST_P(SettlementBillsTest, AdvancePaymentRaisesAdvancePaid)
{
    const QString no = advance(paymentBill(), "300");
    EXPECT_EQ(balances(), bal("0", "300", "0", "0"));
    // The controller inside advance() is gone, so this also shows that an advance can be
    // un-approved after being loaded afresh.
    auto c = controller(paymentBill());
    c->loadBill(no);
    ASSERT_TRUE(c->unapprove()) << ui.lastText().toStdString();
    EXPECT_EQ(balances(), bal("0", "0", "0", "0"));
}

TEST_P(SettlementBillsTest, AllocationReceiptSettlesSourcesAndLowersReceivableAndAdvancePaid)
{
    source("XSD", "S1", "600", "600");
    // Starts partly settled: 20 of 100 is already paid, so 80 is the most this receipt can take.
    // That 20 must survive both approval and un-approval.
    source("THD", "T1", "100", "80");
    source("DHD", "D1", "200", "200");
    source("FKD", "F1", "50", "50", "2024-02-02", "T", "P1", "T");
    source("FKD", "F2", "70", "70", "2024-02-02", "T", "P1", "F"); // an allocation payment is no open document
    source("XSD", "S2", "90", "90", "2024-02-03", "F");            // not approved
    source("XSD", "S3", "40", "40", "2024-02-03", "T", "P2");      // another partner
    openingLine("Q1", "应收账款", "30", "30");
    openingLine("Q2", "预付账款", "20", "20");

    auto c = controller(receiptBill());
    BillDocument& doc = allocation(*c);
    // The order is by kind first, orders ahead of sales bills, with opening lines last, and not
    // the order of seeding. The suffix on QCWLD keeps the two sorts of opening balance apart: YS
    // is receivable here, YF advance paid.
    EXPECT_EQ(listed(doc), (QStringList{"DHD:D1", "XSD:S1", "THD:T1", "FKD:F1", "QCWLD-YS:Q1", "QCWLD-YF:Q2"}));
    EXPECT_EQ(doc.lines().row(lineOf(doc, "Q1")).text(QStringLiteral("ZY")), QStringLiteral("期初往来余额-应收账款"));
    // The amount is picked by the first letter of the ID, and for the two opening lines by the
    // digit. D1 gets 150 of its 200, so one source stays partly open.
    for (const char* id : {"S1", "T1", "D1", "F1", "Q1", "Q2"})
        pay(doc, id, id[0] == 'S' ? "600" : id[0] == 'T' ? "80" : id[0] == 'D' ? "150" : id[0] == 'F' ? "50" : id[1] == '1' ? "30" : "20");
    // 600 + 80 + 150 + 50 + 30 + 20 = 930, summed from the lines as they are filled in.
    EXPECT_EQ(doc.header().row(0).decimal(QStringLiteral("ZJE")), dec("930"));
    // The receivable part is S1 600 + T1 80 + Q1 30 = 710. The advance part is D1 150 + F1 50 + Q2
    // 20 = 220.
    EXPECT_EQ(doc.header().row(0).decimal(QStringLiteral("YSE")), dec("710"));
    EXPECT_EQ(doc.header().row(0).decimal(QStringLiteral("YFE")), dec("220"));
    ASSERT_TRUE(c->approve()) << ui.lastText().toStdString();
    // The balances go below zero because the seeded sources never raised them. What is checked is
    // the movement: each part lowers its own balance.
    EXPECT_EQ(balances(), bal("0", "-220", "-710", "0"));
    EXPECT_EQ(settled("XSD_ZB", "S1"), std::make_pair(dec("600"), dec("0")));
    EXPECT_EQ(settled("THD_ZB", "T1"), std::make_pair(dec("100"), dec("0")));
    EXPECT_EQ(settled("DHD_ZB", "D1"), std::make_pair(dec("150"), dec("50")));
    EXPECT_EQ(settled("FKD_ZB", "F1"), std::make_pair(dec("50"), dec("0")));
    EXPECT_EQ(settled("QCWLD_MX", "Q1"), std::make_pair(dec("30"), dec("0")));
    EXPECT_EQ(settled("QCWLD_MX", "Q2"), std::make_pair(dec("20"), dec("0")));

    ASSERT_TRUE(c->unapprove()) << ui.lastText().toStdString();
    EXPECT_EQ(balances(), bal("0", "0", "0", "0"));
    EXPECT_EQ(settled("XSD_ZB", "S1"), std::make_pair(dec("0"), dec("600")));
    // Un-approval takes off just this bill's 80, so T1 returns to 20 settled and 80 open and not
    // to 0 and 100.
    EXPECT_EQ(settled("THD_ZB", "T1"), std::make_pair(dec("20"), dec("80")));
    EXPECT_EQ(settled("DHD_ZB", "D1"), std::make_pair(dec("0"), dec("200")));
    EXPECT_EQ(settled("QCWLD_MX", "Q2"), std::make_pair(dec("0"), dec("20")));
}

TEST_P(SettlementBillsTest, AllocationPaymentSettlesSourcesAndLowersPayableAndAdvanceReceived)
{
    source("RKD", "R1", "800", "800");
    source("XTD", "X1", "60", "60");
    source("XDD", "O1", "100", "100");
    source("SKD", "K1", "40", "40", "2024-02-02", "T", "P1", "T");
    openingLine("Q1", "应付账款", "25", "25");
    openingLine("Q2", "预收账款", "15", "15");
    auto c = controller(paymentBill());
    BillDocument& doc = allocation(*c);
    // On a payment the suffixes swap roles: the opening payable is YF and the opening advance
    // received is YS.
    EXPECT_EQ(listed(doc), (QStringList{"XDD:O1", "RKD:R1", "XTD:X1", "SKD:K1", "QCWLD-YF:Q1", "QCWLD-YS:Q2"}));
    // Clears the amount left in the header, since autoAllocate() takes ZJE as the sum to share
    // out.
    doc.setValue(QStringLiteral("ZJE"), QVariant());
    autoAllocate(doc); // target 0: everything in full
    EXPECT_EQ(doc.header().row(0).decimal(QStringLiteral("ZJE")), dec("1040"));
    // On a payment YSE is the advance part: O1 100 + K1 40 + Q2 15 = 155. YFE is the payable part:
    // 800 + 60 + 25 = 885. Together they make the 1040.
    EXPECT_EQ(doc.header().row(0).decimal(QStringLiteral("YSE")), dec("155"));
    EXPECT_EQ(doc.header().row(0).decimal(QStringLiteral("YFE")), dec("885"));
    ASSERT_TRUE(c->approve()) << ui.lastText().toStdString();
    EXPECT_EQ(balances(), bal("-155", "0", "0", "-885"));
    EXPECT_EQ(settled("RKD_ZB", "R1"), std::make_pair(dec("800"), dec("0")));
    EXPECT_EQ(settled("QCWLD_MX", "Q2"), std::make_pair(dec("15"), dec("0")));
    ASSERT_TRUE(c->unapprove()) << ui.lastText().toStdString();
    EXPECT_EQ(balances(), bal("0", "0", "0", "0"));
    EXPECT_EQ(settled("SKD_ZB", "K1"), std::make_pair(dec("0"), dec("40")));
}

// An order approved with a negative amount lowered the advance balance; the
// receipt (or payment) that settles it gives that back: every part of the
// allocation moves its balance, negative ones too.
TEST_P(SettlementBillsTest, NegativeAdvancePartMovesTheAdvanceBalanceBack)
{
    struct Case {
        const BillDescriptor* bill;
        const char* bills;     // the first part's kind
        const char* orders;    // the advance part's kind
        const char* start;     // the balances the two approvals left
        Balances before;
    };
    // In both rows WLYE equals YINSYE + YUFYE - YUSYE - YINFYE: 100 - 50 = 50 for the receipt, 50
    // - 100 = -50 for the payment.
    const Case cases[] = {
        {&receiptBill(), "XSD", "DHD", "YUSYE=0,YUFYE=-50,YINSYE=100,YINFYE=0,WLYE=50", bal("0", "-50", "100", "0")},
        {&paymentBill(), "RKD", "XDD", "YUSYE=-50,YUFYE=0,YINSYE=0,YINFYE=100,WLYE=-50", bal("-50", "0", "0", "100")},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.bill->kind.toStdString());
        // source() does not touch balances, so the state that the two approvals would have left is
        // written by hand.
        db().exec(QStringLiteral("update BM_WLDW set %1 where BM='P1'")
                      .arg(QLatin1String(t.start)));
        source(t.bills, "B1", "100", "100");
        source(t.orders, "D1", "-50", "-50");
        auto c = controller(*t.bill);
        BillDocument& doc = allocation(*c);
        pay(doc, "B1", "100");
        pay(doc, "D1", "-50");
        ASSERT_TRUE(c->approve()) << ui.lastText().toStdString();
        // For the receipt, 100 - 100 clears the receivable and -50 - (-50) clears the advance
        // paid. Skipping the negative part would leave -50 standing.
        EXPECT_EQ(balances(), bal("0", "0", "0", "0"));
        EXPECT_EQ(Decimal::fromVariant(db().scalar(QStringLiteral("select WLYE from BM_WLDW where BM='P1'"))), Decimal());
        // The temporary QByteArray lives until the end of the whole statement, so the pointer
        // passed to settled() stays valid during the call.
        EXPECT_EQ(settled(QByteArray(QByteArray(t.orders) + "_ZB").constData(), "D1"), std::make_pair(dec("-50"), dec("0")));
        ASSERT_TRUE(c->unapprove()) << ui.lastText().toStdString();
        EXPECT_EQ(balances(), t.before);
        // Empties the source tables, so that documents from one case cannot turn up in a later
        // list.
        db().exec(QStringLiteral("delete from %1_ZB").arg(QLatin1String(t.bills)));
        db().exec(QStringLiteral("delete from %1_ZB").arg(QLatin1String(t.orders)));
    }
}

// One row of the write-off matrix. The left document is 500 in each case, so only the right side,
// the kinds and the resulting balances vary.
struct WriteOffCase {
    int kind;
    const char* leftKind;
    const char* rightKind;
    const char* rightOpen; // the right document's open amount
    const char* rightAmount;
    Balances after;
};

TEST_P(SettlementBillsTest, EachWriteOffKindSettlesBothSidesAndMovesItsBalances)
{
    // Kinds 0 to 2 lower two different balances by 300 each. In kinds 3 and 4 both sides belong to
    // the same balance, and +300 against -300 cancels to nothing.
    const WriteOffCase cases[] = {
        {0, "SKD", "XSD", "300", "300", bal("-300", "0", "-300", "0")},
        {1, "FKD", "RKD", "300", "300", bal("0", "-300", "0", "-300")},
        {2, "XSD", "RKD", "300", "300", bal("0", "0", "-300", "-300")},
        {3, "XSD", "THD", "-300", "-300", bal("0", "0", "0", "0")},
        {4, "RKD", "XTD", "-300", "-300", bal("0", "0", "0", "0")},
    };
    for (const WriteOffCase& t : cases) {
        SCOPED_TRACE(t.kind);
        // Puts the balances back to zero even if the previous kind failed half way, so that one
        // failure does not spread to the next kind.
        db().exec(QStringLiteral("update BM_WLDW set YUSYE=0,YUFYE=0,YINSYE=0,YINFYE=0,WLYE=0 where BM='P1'"));
        const QByteArray l = QByteArray("L") + QByteArray::number(t.kind), r = QByteArray("R") + QByteArray::number(t.kind);
        // In kinds 0 and 1 the left side is a receipt or payment, which is an open document only
        // when it is an advance, so it needs BJ set.
        const bool advanceLeft = t.kind <= 1;
        source(t.leftKind, l.constData(), "500", "500", "2024-02-01", "T", "P1", advanceLeft ? "T" : nullptr);
        source(t.rightKind, r.constData(), t.rightOpen, t.rightOpen);
        auto c = controller(writeOffBill());
        BillDocument& doc = writeOff(*c, t.kind);
        ASSERT_EQ(listed(doc), (QStringList{QString::fromLatin1(t.leftKind) + u':' + QString::fromLatin1(l),
                                            QString::fromLatin1(t.rightKind) + u':' + QString::fromLatin1(r)}));
        // 自动分配 on the right: the right in full, the left up to the same amount.
        autoAssignWriteOff(doc, 2);
        // The left side takes 300 of its 500, leaving 200 open. In kinds 3 and 4 the right total
        // is -300, so the sides balance by size with opposite signs.
        EXPECT_EQ(allocatedTotal(doc, 1), dec("300"));
        EXPECT_EQ(allocatedTotal(doc, 2), dec(t.rightAmount));
        ASSERT_TRUE(c->approve()) << ui.lastText().toStdString();
        EXPECT_EQ(balances(), t.after);
        EXPECT_EQ(settled(QByteArray(QByteArray(t.leftKind) + "_ZB").constData(), l.constData()), std::make_pair(dec("300"), dec("200")));
        EXPECT_EQ(settled(QByteArray(QByteArray(t.rightKind) + "_ZB").constData(), r.constData()),
                  std::make_pair(dec(t.rightOpen), dec("0")));
        // The bill's own amount is the left total, 300 in each kind, even where the right side is
        // negative.
        EXPECT_EQ(db().scalar(QStringLiteral("select ZJE from HXD_ZB where ID=?"), {doc.number()}).toString().toDouble(), 300.0);
        ASSERT_TRUE(c->unapprove()) << ui.lastText().toStdString();
        EXPECT_EQ(balances(), bal("0", "0", "0", "0"));
        EXPECT_EQ(settled(QByteArray(QByteArray(t.rightKind) + "_ZB").constData(), r.constData()),
                  std::make_pair(dec("0"), dec(t.rightOpen)));
        // Settle the documents so the next kind lists only its own.
        db().exec(QStringLiteral("update %1_ZB set WJS=0 where ID=?").arg(QString::fromLatin1(t.leftKind)), {QString::fromLatin1(l)});
        db().exec(QStringLiteral("update %1_ZB set WJS=0 where ID=?").arg(QString::fromLatin1(t.rightKind)), {QString::fromLatin1(r)});
    }
}

// Kinds 3 and 4 set positive documents of one list (left) against negative
// ones (right): each document on one side only, so 自动分配 from either side
// balances, also when the other side is the larger.
TEST_P(SettlementBillsTest, WriteOffOfOneListPutsEachDocumentOnOneSideAndAssignsFromEither)
{
    struct Case {
        int kind;
        const char* docs; // the list's bill kind
        const char* positive, *negative;
        int autoSide;
        const char* written; // the left total
    };
    // From side 1 the left 200 is used in full against 200 of the 300 on the right. From side 2
    // the right 300 is used in full against 300 of the left 500.
    const Case cases[] = {
        {3, "XSD", "200", "-300", 1, "200"},
        {3, "XSD", "500", "-300", 2, "300"},
        {4, "RKD", "200", "-300", 1, "200"},
        {4, "RKD", "500", "-300", 2, "300"},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(testing::Message() << t.kind << " from side " << t.autoSide);
        // The cases reuse the IDs A1 and N1, so the rows of the case before have to go first.
        db().exec(QStringLiteral("delete from %1_ZB").arg(QLatin1String(t.docs)));
        // The negative document is the older one: first in the list.
        source(t.docs, "N1", t.negative, t.negative, "2024-02-01");
        source(t.docs, "A1", t.positive, t.positive, "2024-02-02");
        auto c = controller(writeOffBill());
        BillDocument& doc = writeOff(*c, t.kind);
        const QString docs = QString::fromLatin1(t.docs);
        // The side comes before the date: A1 is later than N1 but is listed first because it is on
        // the left.
        ASSERT_EQ(listed(doc), (QStringList{docs + QStringLiteral(":A1"), docs + QStringLiteral(":N1")}));
        EXPECT_EQ(doc.lines().row(lineOf(doc, "A1")).value(QStringLiteral("POS")).toInt(), 1);
        autoAssignWriteOff(doc, t.autoSide);
        EXPECT_EQ(allocatedTotal(doc, 1), dec(t.written));
        // The sides balance when their totals are opposite, and not equal as in kinds 0 to 2.
        EXPECT_EQ(allocatedTotal(doc, 2), -dec(t.written));
        ASSERT_TRUE(c->approve()) << ui.lastText().toStdString();
        const QByteArray table = QByteArray(t.docs) + "_ZB";
        EXPECT_EQ(settled(table.constData(), "A1").first, dec(t.written));
        EXPECT_EQ(settled(table.constData(), "N1").first, -dec(t.written));
        // The bill is not un-approved here. It does not need to be, since both sides move the same
        // balance by opposite amounts.
        EXPECT_EQ(balances(), bal("0", "0", "0", "0"));
    }
}

// --- Receipts and payments ----------------------------------------------------

TEST_P(SettlementBillsTest, AutoAllocationAndReductionFollowTheMoneyReceived)
{
    source("XSD", "S1", "600", "600");
    source("XSD", "S2", "700", "700", "2024-02-02");
    auto c = controller(receiptBill());
    BillDocument& doc = allocation(*c);
    doc.setValue(QStringLiteral("ZJE"), dv("1000"));
    // Fills the lines in list order until the money runs out: S1 takes its full 600, and S2 the
    // remaining 400 of its 700.
    autoAllocate(doc);
    EXPECT_EQ(doc.lines().row(lineOf(doc, "S1")).decimal(QStringLiteral("XJS")), dec("600"));
    EXPECT_EQ(doc.lines().row(lineOf(doc, "S2")).decimal(QStringLiteral("XJS")), dec("400"));
    // Lowering the money received turns the difference into the reduction.
    doc.setValue(QStringLiteral("ZJE"), dv("950"));
    // 1000 allocated minus 950 received leaves a reduction of 50. The lines keep their amounts.
    EXPECT_EQ(doc.header().row(0).decimal(QStringLiteral("TJE")), dec("50"));
    // Saved without approval, so that the reduction has to survive a reload before it is approved.
    ASSERT_TRUE(c->save(true)) << ui.lastText().toStdString();
    const QString no = doc.number();

    // Reopened, the stored amounts stay as they are.
    auto again = controller(receiptBill());
    again->loadBill(no);
    EXPECT_EQ(again->document().header().row(0).decimal(QStringLiteral("ZJE")), dec("950"));
    EXPECT_EQ(again->document().header().row(0).decimal(QStringLiteral("TJE")), dec("50"));
    EXPECT_EQ(again->document().header().row(0).decimal(QStringLiteral("YSE")), dec("1000"));
    ASSERT_TRUE(again->approve()) << ui.lastText().toStdString();
    // The receivable falls by the full 1000, because the reduction settles the invoices just as
    // money does. The settlement row in SKD_JS holds just the 950 received.
    EXPECT_EQ(balances(), bal("0", "0", "-1000", "0"));
    EXPECT_EQ(settled("XSD_ZB", "S2"), std::make_pair(dec("400"), dec("300")));
    EXPECT_EQ(db().scalar(QStringLiteral("select JSJE from SKD_JS where ID=?"), {no}).toString().toDouble(), 950.0);

    // Without the right JETJ a reduction refuses the save.
    state.otherRights.clear();
    auto other = controller(receiptBill());
    BillDocument& d2 = allocation(*other);
    // 300 is what S2 still has open after the first receipt. Typing 250 as the money received
    // makes a reduction of 50, which now needs the missing right.
    pay(d2, "S2", "300");
    d2.setValue(QStringLiteral("ZJE"), dv("250"));
    EXPECT_FALSE(other->save(true));
    EXPECT_TRUE(ui.lastText().contains(QStringLiteral("JETJ"))) << ui.lastText().toStdString();
}

TEST_P(SettlementBillsTest, SaveChecksRefuseWhatCannotBeSettled)
{
    source("XSD", "S1", "600", "600");
    auto c = controller(receiptBill());
    BillDocument& doc = allocation(*c);
    EXPECT_FALSE(c->save(true));
    EXPECT_EQ(ui.lastText(), QStringLiteral("还没有填写[实收金额]或[调减]呢！"));
    pay(doc, "S1", "600");
    // Two cents more than the lines add up to. Receiving less is a reduction, but receiving more
    // has nothing to settle.
    doc.setValue(QStringLiteral("ZJE"), dv("600.02"));
    EXPECT_FALSE(c->save(true));
    EXPECT_EQ(ui.lastText(), QStringLiteral("[实收金额]不能大于[收款合计]！"));
    pay(doc, "S1", "601");
    EXPECT_FALSE(c->save(true));
    EXPECT_EQ(ui.lastText(), QStringLiteral("当前行的[本次收款]大于[未结算金额]！"));
    // The amount must have the sign of the open amount, so -1 against +600 gets the same refusal
    // as going over it.
    pay(doc, "S1", "-1"); // against a positive open amount
    EXPECT_FALSE(c->save(true));
    EXPECT_EQ(ui.lastText(), QStringLiteral("当前行的[本次收款]大于[未结算金额]！"));

    // A plain save keeps the unallocated lines; the approval drops them.
    source("XSD", "S2", "50", "50", "2024-02-02");
    // S2 was added after the list was built, so the list is built again, and the amount for S1 is
    // then entered anew.
    buildMoneyBillList(db(), doc);
    pay(doc, "S1", "100");
    ASSERT_TRUE(c->save(true)) << ui.lastText().toStdString();
    // Both lines are stored: S1 with 100 and S2 with nothing allocated. After approval just S1
    // remains.
    EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from SKD_MX where ID=?"), {doc.number()}).toInt(), 2);
    ASSERT_TRUE(c->approve()) << ui.lastText().toStdString();
    EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from SKD_MX where ID=?"), {doc.number()}).toInt(), 1);

    auto adv = controller(receiptBill());
    ASSERT_TRUE(adv->newBill());
    header(adv->document());
    setAdvance(db(), adv->document(), true);
    // An advance cannot have a reduction, so its message asks for the received amount alone.
    EXPECT_FALSE(adv->save(true));
    EXPECT_EQ(ui.lastText(), QStringLiteral("还没有填写[实收金额]呢！"));
}

TEST_P(SettlementBillsTest, ApprovalRereadsEverySourceAndRefusesNamingTheLine)
{
    source("XSD", "S1", "600", "600");
    source("XSD", "S2", "300", "300", "2024-02-02");
    struct Case {
        const char* what;
        // Runs after the amounts are typed and before the approval, in the place of another
        // station's change or a late edit of the document.
        std::function<void(BillDocument&)> spoil;
        QString message;
    };
    const Case cases[] = {
        {"settled meanwhile", [this](BillDocument&) { db().exec(QStringLiteral("update XSD_ZB set EJS=500,WJS=100 where ID='S2'")); },
         QStringLiteral("第2行的[本次收款]超出了单据[S2]的[未结算金额]！")},
        {"un-approved meanwhile", [this](BillDocument&) { db().exec(QStringLiteral("update XSD_ZB set SH='F' where ID='S2'")); },
         QStringLiteral("第2行的单据[S2]还没有审核通过！")},
        {"deleted meanwhile", [this](BillDocument&) { db().exec(QStringLiteral("delete from XSD_ZB where ID='S2'")); },
         QStringLiteral("第2行的单据[S2]不存在！")},
        {"partner changed after the list was built",
         [](BillDocument& doc) { doc.setValue(QStringLiteral("DWBM"), QStringLiteral("P2")); },
         QStringLiteral("第1行的单据[S1]不属于往来单位[P2]！")},
        {"a kind the receipt does not settle",
         [](BillDocument& doc) { doc.lines().setValue(1, QStringLiteral("DJLX"), QStringLiteral("RKD")); },
         unknownSourceKindMessage(QStringLiteral("RKD"))},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.what);
        // Seeds S2 afresh, whatever the previous case did to it. S1 needs no reset, since each
        // case checks that a refusal leaves it at 0 and 600.
        db().exec(QStringLiteral("delete from XSD_ZB where ID='S2'"));
        source("XSD", "S2", "300", "300", "2024-02-02");
        auto c = controller(receiptBill());
        BillDocument& doc = allocation(*c);
        // S1 is sound in most cases and comes before the bad line, so finding it unsettled
        // afterwards shows that a refusal leaves no partial settlement behind.
        pay(doc, "S1", "100");
        pay(doc, "S2", "200");
        t.spoil(doc);
        EXPECT_FALSE(c->approve());
        EXPECT_TRUE(ui.lastText().endsWith(t.message)) << ui.lastText().toStdString();
        EXPECT_EQ(settled("XSD_ZB", "S1"), std::make_pair(dec("0"), dec("600")));
        EXPECT_EQ(balances(), bal("0", "0", "0", "0"));
        // P2 is checked too, because one case moves the bill to that partner.
        EXPECT_EQ(balances("P2"), bal("0", "0", "0", "0"));
        // The bill itself is in the table as not approved: the refusal does not take the saved
        // bill away with it.
        EXPECT_EQ(db().scalar(QStringLiteral("select SH from SKD_ZB where ID=?"), {doc.number()}).toString(),
                  QStringLiteral("F"));
    }
}

TEST_P(SettlementBillsTest, ListsStartAtTheYearOfAnApprovedOpeningBill)
{
    // With no opening bill there is no earliest date, so a document from 2023 is listed as well.
    source("XSD", "OLD", "10", "10", "2023-06-01");
    source("XSD", "NEW", "20", "-20", "2024-05-01"); // negative and dated after the bill: listed
    auto c = controller(receiptBill());
    BillDocument& doc = allocation(*c);
    EXPECT_EQ(listed(doc), (QStringList{"XSD:OLD", "XSD:NEW"}));
    // An approved opening bill in 2024 makes the list start with that year. OLD from 2023 drops
    // out, and the opening line joins at the end.
    openingLine("Q1", "应收账款", "5", "5", "2024-01-01");
    buildMoneyBillList(db(), doc);
    EXPECT_EQ(listed(doc), (QStringList{"XSD:NEW", "QCWLD-YS:Q1"}));
    // Ticking the advance box empties the list, clearing it builds it again.
    setAdvance(db(), doc, true);
    EXPECT_EQ(doc.lines().rowCount(), 0);
    setAdvance(db(), doc, false);
    EXPECT_EQ(doc.lines().rowCount(), 2);
}

TEST_P(SettlementBillsTest, TwoStationsSettlingOneInvoiceSettleItOnce)
{
    if (kind() != db::DbKind::PostgreSQL)
        GTEST_SKIP() << "two connections writing at once: PostgreSQL";
    source("XSD", "S1", "600", "600");
    // Both receipts are saved with the whole invoice, then approved at once.
    QStringList numbers;
    // Saving does not settle anything, so both receipts can claim the full 600. The conflict first
    // shows at approval.
    for (int i = 0; i < 2; ++i) {
        auto c = controller(receiptBill());
        BillDocument& doc = allocation(*c);
        pay(doc, "S1", "600");
        ASSERT_TRUE(c->save(true)) << ui.lastText().toStdString();
        numbers << doc.number();
    }
    // Both threads count here, so it must be atomic. The assertions stay in the main thread, after
    // the joins.
    std::atomic<int> approved{0};
    auto station = [&](const QString& number) {
        // Each station needs its own connection, so that the two approvals run in separate
        // transactions, and its own interaction, so that the threads do not share the fixture's.
        auto own = set->connectAgain();
        ScriptedInteraction local;
        BillController c(*own, state, local, receiptBill());
        c.loadBill(number);
        if (c.approve())
            ++approved;
    };
    std::thread a(station, numbers[0]), b(station, numbers[1]);
    a.join();
    b.join();
    // Which station wins is left open. The test asks that exactly one does and that the invoice
    // and the balance move by 600 once, not twice.
    EXPECT_EQ(approved.load(), 1);
    EXPECT_EQ(settled("XSD_ZB", "S1"), std::make_pair(dec("600"), dec("0")));
    EXPECT_EQ(balances(), bal("0", "0", "-600", "0"));
}

// --- Write-offs ---------------------------------------------------------------

TEST_P(SettlementBillsTest, WriteOffBalancesToTheCentAndNumbersEachSide)
{
    source("SKD", "A1", "500", "500", "2024-02-01", "T", "P1", "T");
    source("XSD", "S1", "300", "300");
    source("XSD", "S2", "400", "400", "2024-02-02");
    auto c = controller(writeOffBill());
    ASSERT_TRUE(c->newBill());
    BillDocument& doc = c->document();
    header(doc);
    // No kind is set here; the sides come out as for kind 0, advance receipts against sales bills.
    buildWriteOffSides(db(), doc);
    EXPECT_FALSE(c->approve());
    EXPECT_EQ(ui.lastText(), QStringLiteral("还没有填写[本次核销金额]呢！"));
    // The cursor goes to the left side's amount.
    EXPECT_EQ(c->lastRefusal().row, lineOf(doc, "A1"));
    EXPECT_EQ(c->lastRefusal().field, QStringLiteral("XJS"));
    // 自动分配 on the left: 500 written off, 300 + 200 on the right.
    autoAssignWriteOff(doc, 1);
    // The left 500 is used in full. On the right, S1 takes 300 and S2 the remaining 200 of its
    // 400.
    EXPECT_EQ(allocatedTotal(doc, 1), dec("500"));
    EXPECT_EQ(doc.lines().row(lineOf(doc, "S2")).decimal(QStringLiteral("XJS")), dec("200"));
    // One cent too much on the right, 500.01 against 500, and below one cent too little. Both are
    // refused, so there is no rounding tolerance of a cent.
    pay(doc, "S2", "200.01");
    EXPECT_FALSE(c->approve());
    EXPECT_EQ(ui.lastText(), QStringLiteral("[本次核销金额]不平！"));
    pay(doc, "S2", "199.99");
    EXPECT_FALSE(c->approve());
    EXPECT_EQ(ui.lastText(), QStringLiteral("[本次核销金额]不平！"));
    pay(doc, "S2", "200");
    ASSERT_TRUE(c->approve()) << ui.lastText().toStdString();
    EXPECT_EQ(balances(), bal("-500", "0", "-500", "0"));
    EXPECT_EQ(settled("XSD_ZB", "S2"), std::make_pair(dec("200"), dec("200")));
    // XH starts again at 1 on each side, so a line is known by POS and XH together and not by XH
    // alone.
    db::Query q = db().query(QStringLiteral("select POS,XH,DJID from HXD_MX where ID=? order by POS,XH"), {doc.number()});
    QStringList keys;
    while (q.next())
        keys << QStringLiteral("%1.%2.%3").arg(q.integer(QStringLiteral("POS"))).arg(q.integer(QStringLiteral("XH"))).arg(q.text(QStringLiteral("DJID")));
    EXPECT_EQ(keys, (QStringList{"1.1.A1", "2.1.S1", "2.2.S2"}));

    // A typed amount is copied to the other side when it has one line.
    source("SKD", "A2", "80", "80", "2024-02-01", "T", "P2", "T");
    source("XSD", "S3", "90", "90", "2024-02-01", "T", "P2");
    auto c2 = controller(writeOffBill());
    ASSERT_TRUE(c2->newBill());
    header(c2->document(), "P2");
    buildWriteOffSides(db(), c2->document());
    // 80 is typed against S3, which has 90 open, and A2 as the single line on the left takes the
    // same 80.
    typeWriteOffAmount(c2->document(), lineOf(c2->document(), "S3"), dec("80"));
    EXPECT_EQ(allocatedTotal(c2->document(), 1), dec("80"));
}

} // namespace

// TEST_P bodies are only patterns: without this line none of the tests above would run against any
// database.
LC_INSTANTIATE_DB_TESTS(SettlementBillsTest);
