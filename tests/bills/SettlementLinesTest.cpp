// Settlement lines from the settlement method, the settled-amount check at
// save, the lock, and the money models (amount due, cash received with
// change, advance) on both databases, through descriptor-only kinds.
#include "SettleFixture.h"

using namespace lc;
using namespace lc::bills;
using lc::test::dec;
using lc::test::dv;

namespace {

// Each test starts from a fresh controller made by the fixture's newBill and drives the document
// with setValue, as a program would. Where the path of a user's typing matters, it uses setText on
// the header. The settlement lines are then read back and compared.
class SettlementLinesTest : public lc::test::SettleTest {
protected:
    // Collects JSJE in row order, so one comparison covers the number of lines as well as each
    // amount. A document without lines gives an empty list.
    static QList<Decimal> amounts(BillDocument& doc)
    {
        QList<Decimal> out;
        for (int r = 0; r < doc.settlement()->rowCount(); ++r)
            out << doc.settlement()->row(r).decimal(QStringLiteral("JSJE"));
        return out;
    }
};

// XJS is set before the method, so the lines are built on a bill that already has a settled
// amount. The expected codes and numbers are compared as whole columns, which also fixes the order
// of the lines.
TEST_P(SettlementLinesTest, MethodChoiceBuildsTheLines)
{
    // The codes are compared with the BM column and xh with the XH column. Both lists empty means
    // that the method must give no line. The kind is held by reference, so a case does not own its
    // descriptor.
    struct Case {
        const char* name;
        const BillDescriptor& kind;
        const char* method;
        QStringList codes;
        QStringList xh;
    };
    // Method 04 gives different lines by kind: 01 and 02 on the purchase, five codes on the sale.
    // 04 itself is never among them. XH counts the lines and not the codes: on the sale the codes
    // jump from 03 to 06 while the numbers run on from 3 to 4.
    const QList<Case> cases = {
        {"one method, one line", lc::test::purchaseKind(), "02", {"02"}, {"1"}},
        {"several accounts: the allowed active methods", lc::test::purchaseKind(), "04", {"01", "02"}, {"1", "2"}},
        {"several accounts on sales: every other type", lc::test::salesKind(), "04", {"01", "02", "03", "06", "07"},
         {"1", "2", "3", "4", "5"}},
        {"unknown method: no line", lc::test::purchaseKind(), "99", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto ctl = newBill(c.kind);
        BillDocument& doc = ctl->document();
        doc.setValue(QStringLiteral("XJS"), dv("30"));
        doc.setValue(QStringLiteral("JSFSBM"), QString::fromLatin1(c.method));
        EXPECT_EQ(column(doc, "BM"), c.codes);
        EXPECT_EQ(column(doc, "XH"), c.xh);
        // The expected name is worked out from the number of codes: none gives an empty text, one
        // gives 银行, more give 多帐户. A new case with a single line needs method 02, or its own name
        // here.
        EXPECT_EQ(doc.text(QStringLiteral("JSFSMC")), c.codes.isEmpty() ? QString()
                                                      : (c.codes.size() == 1 ? QStringLiteral("银行")
                                                                             : QStringLiteral("多帐户")));
        // The checks below read the first and the last row, so they need at least one line.
        if (c.codes.isEmpty())
            continue;
        RecordSet& js = *doc.settlement();
        // The account comes from the method; the first line holds the settled amount.
        EXPECT_EQ(js.row(0).text(QStringLiteral("KMBM")), c.codes.first() == QLatin1String("01") ? QStringLiteral("1001")
                                                                                                  : QStringLiteral("1002"));
        EXPECT_FALSE(js.row(0).text(QStringLiteral("KMQC")).isEmpty());
        // The lines carry the bill's number as soon as they are built, before any save.
        EXPECT_EQ(js.row(0).text(QStringLiteral("ID")), doc.number());
        // Not each kind's lines have an LX field; a negative index means it is absent and the
        // check is left out.
        if (js.fieldIndex(QStringLiteral("LX")) >= 0) {
            // The last line is the one checked: on the sale it has code 07 and expects 6, on a
            // line set ending in 02 it expects 1.
            EXPECT_EQ(js.row(js.rowCount() - 1).integer(QStringLiteral("LX")), c.codes.last() == QLatin1String("07") ? 6 : 1);
        }
    }
}

TEST_P(SettlementLinesTest, SaveKeepsTheSettledAmountEqualToTheLines)
{
    // No total is passed here. The 40 left open after settling 60 shows that the default bill
    // comes to 100.
    auto ctl = newBill(lc::test::purchaseKind());
    BillDocument& doc = ctl->document();
    // The method goes first so that both lines exist when the amount arrives and can be spread
    // over them.
    doc.setValue(QStringLiteral("JSFSBM"), QStringLiteral("04"));
    doc.setValue(QStringLiteral("XJS"), dv("60"));
    // The settled amount goes to the first line, the others are emptied.
    EXPECT_EQ(amounts(doc), (QList<Decimal>{dec("60"), dec("0")}));
    EXPECT_EQ(doc.value(QStringLiteral("WJS")).value<Decimal>(), dec("40"));
    // A split that does not add up is refused at the save.
    doc.settlement()->setValue(1, QStringLiteral("JSJE"), dv("10"));
    // Clearing the messages makes sure the text checked below comes from this save. The lines now
    // add up to 60 + 10 = 70 against a settled amount of 60: writing a line does not change XJS,
    // so the two can drift apart until the save compares them.
    ui.clear();
    EXPECT_FALSE(ctl->save(true));
    EXPECT_TRUE(ui.lastText().contains(QStringLiteral("不相等"))) << ui.lastText().toStdString();
    // 50 + 10 = 60 matches XJS again, and the same document can be saved after the refusal.
    doc.settlement()->setValue(0, QStringLiteral("JSJE"), dv("50"));
    ASSERT_TRUE(ctl->save(true)) << ui.lastText().toStdString();
    // The sum and the count are read from the table, not from the document, so they show what was
    // really stored.
    EXPECT_EQ(Decimal::fromVariant(db().scalar(QStringLiteral("select sum(JSJE) from RKD_JS where ID=?"), {doc.number()})),
              dec("60"));
    EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from RKD_JS where ID=?"), {doc.number()}).toInt(), 2);
}

// Rows 0, 2 and 4 of the sale's five lines have the codes 01, 03 and 07. Their amounts must turn
// up in J0, J2 and J6 of the header, and the untouched second line leaves J1 at 0.
TEST_P(SettlementLinesTest, SumsByMethodTypeAtSave)
{
    auto ctl = newBill(lc::test::salesKind(), "100");
    BillDocument& doc = ctl->document();
    doc.setValue(QStringLiteral("JSFSBM"), QStringLiteral("04"));
    RecordSet& js = *doc.settlement();
    {
        // The lock has to be in place before SK is set. Unlocked, a received amount is put on the
        // first line and the others are emptied, which would wipe out this split.
        BillDocument::SettlementLock lock(doc);
        js.setValue(0, QStringLiteral("JSJE"), dv("30")); // cash
        js.setValue(2, QStringLiteral("JSJE"), dv("50")); // card
        js.setValue(4, QStringLiteral("JSJE"), dv("20")); // expense
        // 30 + 50 + 20 = 100, equal to the bill's total, so there is no change and the whole
        // amount is kept as XJS.
        doc.setValue(QStringLiteral("SK"), dv("100"));
    }
    ASSERT_TRUE(ctl->save(true)) << ui.lastText().toStdString();
    db::Query q = db().query(QStringLiteral("select J0,J1,J2,J3,J6,XJS from XSD_ZB where ID=?"), {doc.number()});
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.decimal(QStringLiteral("J0")), dec("30"));
    EXPECT_EQ(q.decimal(QStringLiteral("J1")), dec("0"));
    EXPECT_EQ(q.decimal(QStringLiteral("J2")), dec("50"));
    EXPECT_EQ(q.decimal(QStringLiteral("J6")), dec("20"));
    EXPECT_EQ(q.decimal(QStringLiteral("XJS")), dec("100"));
}

TEST_P(SettlementLinesTest, LockedLinesRefuseInsertsAndDeletesAndKeepTheirSplit)
{
    auto ctl = newBill(lc::test::purchaseKind());
    BillDocument& doc = ctl->document();
    doc.setValue(QStringLiteral("JSFSBM"), QStringLiteral("04"));
    RecordSet& js = *doc.settlement();
    {
        // The lock lasts as long as this object; the closing brace releases it, and the checks
        // after the block depend on that.
        BillDocument::SettlementLock lock(doc);
        // A refused insert shows as a negative row index, a refused delete as false. Writing to
        // the existing lines stays possible, as the next two amounts show.
        EXPECT_LT(js.appendRow(), 0);
        EXPECT_FALSE(js.deleteRow(0));
        js.setValue(0, QStringLiteral("JSJE"), dv("20"));
        js.setValue(1, QStringLiteral("JSJE"), dv("25"));
        // 45 is the sum of 20 and 25, so the amount and the lines agree when the lock ends.
        doc.setValue(QStringLiteral("XJS"), dv("45"));
        // A method change while locked leaves the lines alone.
        doc.setValue(QStringLiteral("JSFSBM"), QStringLiteral("01"));
        EXPECT_EQ(js.rowCount(), 2);
    }
    // Releasing the lock does not spread the amount anew or rebuild the lines for the method
    // chosen meanwhile.
    EXPECT_EQ(amounts(doc), (QList<Decimal>{dec("20"), dec("25")}));
    EXPECT_EQ(doc.value(QStringLiteral("EJS")).value<Decimal>(), dec("45"));
    // Unlocked, a new settled amount goes to the first line again.
    doc.setValue(QStringLiteral("XJS"), dv("70"));
    // The new amount replaces the whole split: the second line goes from 25 to 0 and does not keep
    // its share.
    EXPECT_EQ(amounts(doc), (QList<Decimal>{dec("70"), dec("0")}));
}

// Money received with change (sales issue, POS sale).
TEST_P(SettlementLinesTest, CashReceivedGivesChangeAndKeepsTheMoneyKept)
{
    // An empty string and "0" mean different things here. Paid exactly expects WJS to be 0, while
    // paid over expects it to be empty.
    struct Case {
        const char* name;
        const char* method;
        const char* received;
        const char* xjs;
        const char* wjs; // "" for empty
        const char* zl;
        QList<Decimal> lines;
    };
    // The amount due is 90 - 5 = 85. Receiving 100 keeps 85 and gives 15 back, receiving 50 keeps
    // 50 and leaves 35 open.
    const QList<Case> cases = {
        {"cash paid over", "01", "100", "85", "", "15", {dec("85")}},
        {"cash paid short", "01", "50", "50", "35", "", {dec("50")}},
        {"paid exactly", "01", "85", "85", "0", "", {dec("85")}},
        {"several accounts, cash line loses the change", "04", "100", "85", "", "15",
         {dec("85"), dec("0"), dec("0"), dec("0"), dec("0")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto ctl = newBill(lc::test::salesKind(), "90");
        BillDocument& doc = ctl->document();
        doc.setValue(QStringLiteral("TJE"), dv("5"));
        EXPECT_EQ(doc.value(QStringLiteral("YJS")).value<Decimal>(), dec("85"));
        doc.setValue(QStringLiteral("JSFSBM"), QString::fromLatin1(c.method));
        // setText takes the path of a user's typing, which is refused under method 04, so that
        // case has to set the value directly.
        if (QLatin1String(c.method) == QLatin1String("04"))
            doc.setValue(QStringLiteral("SK"), dv(c.received)); // the program (the allocation) may
        else
            EXPECT_TRUE(doc.header().setText(0, QStringLiteral("SK"), QString::fromLatin1(c.received)));
        EXPECT_EQ(doc.value(QStringLiteral("XJS")).value<Decimal>(), dec(c.xjs));
        EXPECT_EQ(doc.value(QStringLiteral("EJS")).value<Decimal>(), dec(c.xjs));
        // Comparing the two conditions checks both directions: the field is empty when it should
        // be, and filled when a value is expected.
        EXPECT_EQ(doc.text(QStringLiteral("WJS")).isEmpty(), *c.wjs == 0);
        if (*c.wjs) {
            EXPECT_EQ(doc.value(QStringLiteral("WJS")).value<Decimal>(), dec(c.wjs));
        }
        EXPECT_EQ(doc.text(QStringLiteral("ZL")).isEmpty(), *c.zl == 0);
        if (*c.zl) {
            EXPECT_EQ(doc.value(QStringLiteral("ZL")).value<Decimal>(), dec(c.zl));
        }
        // The lines hold the money kept, 85 and not the 100 received. That makes their sum equal
        // to XJS, which the save below requires.
        EXPECT_EQ(amounts(doc), c.lines);
        EXPECT_TRUE(ctl->save(true)) << ui.lastText().toStdString();
    }
}

// One bill with 85 due goes through several methods in turn, so each step starts from the state
// the previous one left. Moving a step changes what the later ones test.
TEST_P(SettlementLinesTest, ReceivedAmountFollowsTheMethod)
{
    auto ctl = newBill(lc::test::salesKind(), "85");
    BillDocument& doc = ctl->document();
    RecordSet& h = doc.header();
    doc.setValue(QStringLiteral("JSFSBM"), QStringLiteral("02"));
    ui.clear();
    // A deposit method takes no more than the amount due.
    EXPECT_FALSE(h.setText(0, QStringLiteral("SK"), QStringLiteral("100")));
    EXPECT_EQ(ui.lastText(), QStringLiteral("使用当前结算方式时,[收款金额]不能大于[应收金额]！"));
    EXPECT_TRUE(h.setText(0, QStringLiteral("SK"), QStringLiteral("80")));
    // Several accounts take the amount only through the allocation.
    doc.setValue(QStringLiteral("JSFSBM"), QStringLiteral("04"));
    // 10 is well below the amount due, so the refusal comes from the method and not from the limit
    // checked before.
    EXPECT_FALSE(h.setText(0, QStringLiteral("SK"), QStringLiteral("10")));
    EXPECT_EQ(ui.lastText(), QStringLiteral("使用当前结算方式时,不能直接输入[收款金额],应在[结算金额分配]中操作！"));
    EXPECT_FALSE(h.setText(0, QStringLiteral("SK"), QStringLiteral("abc")));
    // Cash typed over, then a deposit method chosen: SK comes down to the amount due.
    doc.setValue(QStringLiteral("JSFSBM"), QStringLiteral("01"));
    EXPECT_TRUE(h.setText(0, QStringLiteral("SK"), QStringLiteral("100")));
    // The change of method alone must correct the amount: 100 was allowed for cash, 85 is the most
    // the new method takes. The change of 15 disappears with it.
    doc.setValue(QStringLiteral("JSFSBM"), QStringLiteral("02"));
    EXPECT_EQ(doc.value(QStringLiteral("SK")).value<Decimal>(), dec("85"));
    EXPECT_TRUE(doc.text(QStringLiteral("ZL")).isEmpty());
    EXPECT_EQ(amounts(doc), QList<Decimal>{dec("85")});
    // A new total sets the money received back to 0.
    doc.setValue(QStringLiteral("ZHJ"), dv("120"));
    EXPECT_EQ(doc.value(QStringLiteral("SK")).value<Decimal>(), dec("0"));
    // With nothing received any more, the full new total of 120 is open.
    EXPECT_EQ(doc.value(QStringLiteral("WJS")).value<Decimal>(), dec("120"));
    EXPECT_EQ(doc.value(QStringLiteral("XJS")).value<Decimal>(), dec("0"));
}

// On an order YJS is entered and not worked out from the total, and the single line follows it
// both when the line is built and when the amount changes later.
TEST_P(SettlementLinesTest, AdvanceFollowsTheOrderAndStaysWithinTheTotal)
{
    auto ctl = newBill(lc::test::orderKind(), "40");
    BillDocument& doc = ctl->document();
    doc.setValue(QStringLiteral("YJS"), dv("30"));
    doc.setValue(QStringLiteral("JSFSBM"), QStringLiteral("02"));
    EXPECT_EQ(amounts(doc), QList<Decimal>{dec("30")});
    doc.setValue(QStringLiteral("YJS"), dv("50"));
    EXPECT_EQ(amounts(doc), QList<Decimal>{dec("50")});
    ui.clear();
    // 50 against a total of 40 is accepted while editing and refused at the save.
    EXPECT_FALSE(ctl->save(true));
    EXPECT_EQ(ui.lastText(), QStringLiteral("[预付]不能大于[总合计]！"));
    // An advance equal to the total is the upper limit and still passes.
    doc.setValue(QStringLiteral("YJS"), dv("40"));
    ASSERT_TRUE(ctl->save(true)) << ui.lastText().toStdString();
    // The open part is left to approval.
    EXPECT_TRUE(Decimal::fromVariant(db().scalar(QStringLiteral("select WJS from DHD_ZB where ID=?"), {doc.number()}))
                    .isZero());
}

// The TEST_P bodies above run only through this instantiation, once for each database it supplies.
LC_INSTANTIATE_DB_TESTS(SettlementLinesTest);

} // namespace
