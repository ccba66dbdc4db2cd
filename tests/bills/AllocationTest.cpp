// The split of a settled amount over several methods (TFormAssignJE without
// its window) on both databases: reset, amount entry, points to cash, the
// closing rules and what the bill takes afterwards.
#include "SettleFixture.h"

#include "bills/Allocation.h"
#include "core/Pickers.h"

using namespace lc;
using namespace lc::bills;
using lc::test::dec;
using lc::test::dv;

namespace {

// The fixture is parameterised by database, so db() differs from run to run while the expected
// amounts stay the same. The helpers below build a bill with several settlement lines and find a
// line by its method code.
class AllocationTest : public lc::test::SettleTest {
protected:
    void TearDown() override
    {
        // The registered dialog outlives a single test, and one test stores a lambda that captures
        // its locals by reference. Clearing it here, which also happens after a failed ASSERT,
        // keeps a later test from calling into a dead stack frame.
        allocationDialog() = nullptr;
        lc::test::SettleTest::TearDown();
    }
    // A bill of the kind on several accounts with the amount due `due`.
    std::unique_ptr<BillController> severalAccounts(const BillDescriptor& kind, const char* due)
    {
        auto c = newBill(kind, due);
        // Method 04 gives the bill one line per method instead of a single line. It is set after
        // newBill(), when the amount due is already in place.
        c->document().setValue(QStringLiteral("JSFSBM"), QStringLiteral("04"));
        return c;
    }
    static int rowOf(RecordSet& js, const char* code)
    {
        // Returns the first match, or -1 if there is none. Callers pass the result straight to
        // row(), so the code must be among the bill's lines. Look it up again after reset() or
        // finish(), as both can change the rows.
        for (int r = 0; r < js.rowCount(); ++r)
            if (js.row(r).text(QStringLiteral("BM")) == QLatin1String(code))
                return r;
        return -1;
    }
};

TEST_P(AllocationTest, PurchaseSplitBecomesTheSettledAmount)
{
    auto ctl = severalAccounts(lc::test::purchaseKind(), "100");
    BillDocument& doc = ctl->document();
    SettlementAllocation a(db(), state, ui, doc, 0);
    EXPECT_EQ(a.amountDue(), dec("100"));
    EXPECT_TRUE(a.resetOffered());
    EXPECT_FALSE(a.exchangeOffered());
    EXPECT_EQ(a.caption(), QStringLiteral("结算金额分配"));
    // Reset in mode 0 offers only cash and deposit methods, amounts empty.
    ASSERT_TRUE(a.reset());
    EXPECT_EQ(column(doc, "BM"), (QStringList{"01", "02"}));
    EXPECT_EQ(column(doc, "XH"), (QStringList{"1", "2"}));
    EXPECT_TRUE(doc.settlement()->row(0).isNull(QStringLiteral("JSJE")));
    // The lines are the dialog's while it is open.
    EXPECT_LT(doc.settlement()->appendRow(), 0);
    // Text that is not a number is refused and adds nothing: the total further down is 70.00, from
    // the second line alone.
    EXPECT_FALSE(a.enterAmount(0, QStringLiteral("x1")));
    EXPECT_TRUE(a.enterAmount(1, QStringLiteral("70")));
    EXPECT_EQ(a.totalText(), QStringLiteral("70.00"));
    EXPECT_EQ(a.restText(), QStringLiteral("30.00"));
    ASSERT_TRUE(a.finish());
    // The zero line goes, the rest is renumbered; the bill takes the total.
    EXPECT_EQ(column(doc, "BM"), QStringList{"02"});
    EXPECT_EQ(column(doc, "XH"), QStringList{"1"});
    // 70 of the 100 due is settled and the remaining 30 stays open in WJS.
    EXPECT_EQ(doc.value(QStringLiteral("XJS")).value<Decimal>(), dec("70"));
    EXPECT_EQ(doc.value(QStringLiteral("WJS")).value<Decimal>(), dec("30"));
    EXPECT_FALSE(doc.settlementLocked());
    ASSERT_TRUE(ctl->save(true)) << ui.lastText().toStdString();
}

TEST_P(AllocationTest, ClosingWithNothingEnteredKeepsEveryLine)
{
    auto ctl = severalAccounts(lc::test::purchaseKind(), "100");
    BillDocument& doc = ctl->document();
    // A starting value other than zero makes the last check meaningful: finish() has to overwrite
    // 40 with 0.
    doc.setValue(QStringLiteral("XJS"), dv("40"));
    SettlementAllocation a(db(), state, ui, doc, 0);
    a.enterAmount(0, QString());
    ASSERT_TRUE(a.finish());
    // Lines without an amount are dropped only when another line has one. With nothing entered at
    // all, both stay.
    EXPECT_EQ(column(doc, "BM"), (QStringList{"01", "02"}));
    EXPECT_EQ(doc.value(QStringLiteral("XJS")).value<Decimal>(), dec("0"));
}

TEST_P(AllocationTest, SalesRefusesNonCashAboveTheAmountDue)
{
    auto ctl = severalAccounts(lc::test::salesKind(), "100");
    BillDocument& doc = ctl->document();
    RecordSet& js = *doc.settlement();
    SettlementAllocation a(db(), state, ui, doc, 2);
    // These indexes hold for the whole entry phase because no reset() follows.
    const int cash = rowOf(js, "01"), bank = rowOf(js, "02"), card = rowOf(js, "03");
    // Clearing first ensures that the text checked next comes from the refused entry.
    ui.clear();
    EXPECT_FALSE(a.enterAmount(bank, QStringLiteral("120")));
    EXPECT_EQ(ui.lastText(), lineAboveDueMessage());
    EXPECT_TRUE(js.row(bank).isNull(QStringLiteral("JSJE")));
    // Cash may exceed it: the rest is change.
    EXPECT_TRUE(a.enterAmount(cash, QStringLiteral("150")));
    // 60 and 50 each pass the check on a single line, but together they make 110 against 100 due.
    // Only finish() sees that sum.
    EXPECT_TRUE(a.enterAmount(bank, QStringLiteral("60")));
    EXPECT_TRUE(a.enterAmount(card, QStringLiteral("50")));
    EXPECT_FALSE(a.finish());
    EXPECT_EQ(ui.lastText(), nonCashAboveDueMessage());
    // A refused finish() keeps the lines locked, so the same allocation can be corrected and
    // closed again.
    EXPECT_TRUE(doc.settlementLocked());
    // The non-cash lines now come to 60 + 40 = 100, exactly the amount due, which is allowed.
    EXPECT_TRUE(a.enterAmount(card, QStringLiteral("40")));
    EXPECT_TRUE(a.enterAmount(cash, QStringLiteral("10")));
    ASSERT_TRUE(a.finish());
    // SK := 110 over 100 due: change 10 taken off the cash line.
    EXPECT_EQ(doc.value(QStringLiteral("SK")).value<Decimal>(), dec("110"));
    EXPECT_EQ(doc.value(QStringLiteral("ZL")).value<Decimal>(), dec("10"));
    EXPECT_EQ(doc.value(QStringLiteral("XJS")).value<Decimal>(), dec("100"));
    // The cash line stays although the change brings it from 10 to 0; it had an amount when the
    // allocation was closed.
    EXPECT_EQ(column(doc, "BM"), (QStringList{"01", "02", "03"}));
    EXPECT_EQ(js.row(0).decimal(QStringLiteral("JSJE")), dec("0"));
    EXPECT_EQ(settlementTotal(doc), dec("100"));
    ASSERT_TRUE(ctl->save(true)) << ui.lastText().toStdString();
}

TEST_P(AllocationTest, PointsPayPartOrAllOfTheBill)
{
    // The figures assume 100 points per yuan and a balance of 5000, worth 50. A bill of 100 takes
    // all the points and leaves 50 for cash; a bill of 30 takes 3000 points and leaves 2000.
    struct Case {
        const char* due;
        const char* pointsLine;
        const char* points;
        const char* cashLine; // "" none
        const char* message;
    };
    const QList<Case> cases = {
        {"100", "50", "5000", "50", "本次共消耗5000点积分，剩余0点积分。"},
        {"30", "30", "3000", "", "本次共消耗3000点积分，剩余2000点积分。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.due);
        auto ctl = severalAccounts(lc::test::salesKind(), c.due);
        BillDocument& doc = ctl->document();
        RecordSet& js = *doc.settlement();
        SettlementAllocation a(db(), state, ui, doc, 2, Decimal(5000));
        EXPECT_EQ(a.caption(), QStringLiteral("结算金额分配 (剩余积分：5000)"));
        ASSERT_TRUE(a.exchangeOffered());
        ui.clear();
        ASSERT_TRUE(a.exchangePoints());
        EXPECT_EQ(ui.lastText(), QString::fromUtf8(c.message));
        const int points = rowOf(js, "06"), cash = rowOf(js, "01");
        EXPECT_EQ(js.row(points).decimal(QStringLiteral("JSJE")), dec(c.pointsLine));
        EXPECT_EQ(js.row(points).decimal(QStringLiteral("DXJF")), dec(c.points));
        // An empty cashLine means that points cover the whole bill. The cash amount must then be
        // null, not zero.
        EXPECT_EQ(js.row(cash).isNull(QStringLiteral("JSJE")), *c.cashLine == 0);
        if (*c.cashLine) {
            EXPECT_EQ(js.row(cash).decimal(QStringLiteral("JSJE")), dec(c.cashLine));
        }
        ASSERT_TRUE(a.finish());
        EXPECT_EQ(doc.value(QStringLiteral("XJS")).value<Decimal>(), dec(c.due));
        ASSERT_TRUE(ctl->save(true)) << ui.lastText().toStdString();
        // The points must reach the database both on the line of method 06 and, in the next check,
        // on the bill's head record.
        EXPECT_EQ(Decimal::fromVariant(
                      db().scalar(QStringLiteral("select DXJF from XSD_JS where ID=? and BM='06'"), {doc.number()})),
                  dec(c.points));
        EXPECT_EQ(Decimal::fromVariant(db().scalar(QStringLiteral("select DXJF from XSD_ZB where ID=?"), {doc.number()})),
                  dec(c.points));
    }
    // Paying all of the bill consumes its amount times the points per yuan,
    // truncated to whole points.
    const struct {
        const char* perYuan;
        const char* due;
        const char* points;
        const char* message;
    } truncated[] = {
        {"1.5", "33", "49", "本次共消耗49点积分，剩余4951点积分。"}, // 49.5
        {"1.5", "7", "10", "本次共消耗10点积分，剩余4990点积分。"},  // 10.5
    };
    for (const auto& c : truncated) {
        SCOPED_TRACE(std::string(c.perYuan) + " x " + c.due);
        // The rate is set before the allocation is built. For 33 due, 33 x 1.5 = 49.5 becomes 49
        // points, leaving 4951.
        state.pointsPerYuan = dec(c.perYuan);
        auto ctl = severalAccounts(lc::test::salesKind(), c.due);
        RecordSet& js = *ctl->document().settlement();
        SettlementAllocation a(db(), state, ui, ctl->document(), 2, Decimal(5000));
        ui.clear();
        ASSERT_TRUE(a.exchangePoints());
        EXPECT_EQ(ui.lastText(), QString::fromUtf8(c.message));
        // Truncation affects only the points. The line still pays the full 33, not 49 / 1.5.
        EXPECT_EQ(js.row(rowOf(js, "06")).decimal(QStringLiteral("JSJE")), dec(c.due));
        EXPECT_EQ(js.row(rowOf(js, "06")).decimal(QStringLiteral("DXJF")), dec(c.points));
    }
    state.pointsPerYuan = Decimal(100);

    // Without a points method.
    db().exec(QStringLiteral("update BM_JSFS set QY_FLAG='F' where BM='06'"));
    // The bill is created after method 06 is switched off, so the exchange fails despite the
    // balance of 5000.
    auto ctl = severalAccounts(lc::test::salesKind(), "100");
    SettlementAllocation a(db(), state, ui, ctl->document(), 2, Decimal(5000));
    EXPECT_FALSE(a.exchangePoints());
    EXPECT_EQ(ui.lastText(), noPointsMethodMessage());
    // Without a points balance argument the exchange is not offered, even in mode 2.
    EXPECT_FALSE(SettlementAllocation(db(), state, ui, ctl->document(), 2).exchangeOffered());
}

TEST_P(AllocationTest, ApprovedBillIsReadOnlyAndLeftUnlocked)
{
    auto ctl = severalAccounts(lc::test::purchaseKind(), "100");
    BillDocument& doc = ctl->document();
    doc.setValue(QStringLiteral("XJS"), dv("100"));
    ASSERT_TRUE(ctl->save(true)) << ui.lastText().toStdString();
    // Approval is written directly to the table, so the bill must be reloaded before the document
    // sees it.
    db().exec(QStringLiteral("update RKD_ZB set SH='T' where ID=?"), {doc.number()});
    ctl->loadBill(doc.number());
    ASSERT_TRUE(doc.isApproved());
    {
        // The inner block destroys the allocation before the lock is checked. finish() succeeds on
        // a read-only bill but leaves XJS at 100.
        SettlementAllocation a(db(), state, ui, doc, 0);
        EXPECT_TRUE(a.readOnly());
        EXPECT_FALSE(a.resetOffered());
        EXPECT_FALSE(a.enterAmount(0, QStringLiteral("1")));
        EXPECT_FALSE(a.reset());
        ASSERT_TRUE(a.finish());
    }
    EXPECT_FALSE(doc.settlementLocked());
    EXPECT_EQ(doc.value(QStringLiteral("XJS")).value<Decimal>(), dec("100"));
}

TEST_P(AllocationTest, OpensOnlyForSeveralAccountsThroughTheRegisteredDialog)
{
    int shown = 0;
    // This stands in for the window: it enters 15 and 5 and closes the allocation itself, as
    // allocateSettlement() expects the dialog to do the work.
    allocationDialog() = [&](const PickerContext&, SettlementAllocation& a) {
        ++shown;
        EXPECT_EQ(a.mode(), 0);
        a.enterAmount(0, QStringLiteral("15"));
        a.enterAmount(1, QStringLiteral("5"));
        EXPECT_TRUE(a.finish());
    };
    auto ctl = newBill(lc::test::purchaseKind(), "100");
    BillDocument& doc = ctl->document();
    const PickerContext ctx{db(), state, ui};
    doc.setValue(QStringLiteral("JSFSBM"), QStringLiteral("01"));
    // A single method needs no split, so the call returns false. The count of 1 after both calls
    // shows that the dialog stayed closed here.
    EXPECT_FALSE(allocateSettlement(ctx, doc));
    doc.setValue(QStringLiteral("JSFSBM"), QStringLiteral("04"));
    EXPECT_TRUE(allocateSettlement(ctx, doc));
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(doc.value(QStringLiteral("XJS")).value<Decimal>(), dec("20"));
    EXPECT_FALSE(doc.settlementLocked());
    // After un-approval a change of method rebuilds the lines (nothing stays locked).
    doc.setValue(QStringLiteral("JSFSBM"), QStringLiteral("02"));
    // The two lines of method 04 give way to a single one, which could not happen if the lines
    // were still locked.
    EXPECT_EQ(column(doc, "BM"), QStringList{"02"});
}

// The TEST_P bodies need this instantiation to get their database parameter and run.
LC_INSTANTIATE_DB_TESTS(AllocationTest);

} // namespace
