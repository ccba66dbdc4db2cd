// Serial numbers spread over the lines of an opening stock bill, without a
// window: the lines the numbers make, their numbering and the one batch.
#include "bills/BillDocument.h"
#include "bills/OpeningBills.h"
#include "bills/SerialLines.h"
#include "core/LoginState.h"
#include "support/ScriptedInteraction.h"
#include "support/TestDatabase.h"

using namespace lc;
using namespace lc::bills;

namespace {

// Holds an unsaved opening stock bill with one header row and two lines, G0 and G1, each at price
// 5999.5 and quantity 3. XH and JE are not filled in here although the first test expects both, so
// they must come from the bill's own handling of its lines.
class SerialLinesTest : public lc::test::AccountSetTest {
protected:
    void SetUp() override
    {
        AccountSetTest::SetUp();
        // A skip raised in the base SetUp ends only that function, so this one has to stop by
        // itself before it uses db().
        if (IsSkipped())
            return;
        doc = std::make_unique<BillDocument>(openingStockBill(), &ui);
        // The condition 1=0 matches no row: the set takes its columns from the table and starts
        // empty, whatever the table holds.
        doc->header().open(db(), QStringLiteral("select * from QCKCD_ZB where 1=0"));
        doc->header().appendRow();
        doc->header().setValue(0, QStringLiteral("SH"), QStringLiteral("F"));
        doc->lines().open(db(), QStringLiteral("select * from QCKCD_MX where 1=0"));
        // Attached while the line set is still empty, so that the hooks are in place when the
        // goods, prices and quantities below are entered.
        openingStockBill().attachHooks(*doc, db(), login, ui);
        RecordSet& lines = doc->lines();
        for (const char* goods : {"G0", "G1"}) {
            const int r = lines.appendRow();
            lines.setValue(r, QStringLiteral("SPBM"), QString::fromLatin1(goods));
            lines.setValue(r, QStringLiteral("SPMC"), QStringLiteral("华为 Mate 60"));
            lines.setValue(r, QStringLiteral("SXBM"), QStringLiteral("S"));
            lines.setValue(r, QStringLiteral("DWBM"), QStringLiteral("0001"));
            lines.setText(r, QStringLiteral("DJ"), QStringLiteral("5999.5"));
            lines.setText(r, QStringLiteral("SL"), QStringLiteral("3"));
        }
    }

    lc::test::ScriptedInteraction ui;
    LoginState login;
    // Declared last and so destroyed first, while the ui it was given a pointer to still exists.
    std::unique_ptr<BillDocument> doc;
};

} // namespace

LC_INSTANTIATE_DB_TESTS(SerialLinesTest);

TEST_P(SerialLinesTest, EachNumberGetsALineOfOneCopiedFromItsLine)
{
    RecordSet& lines = doc->lines();
    // Counts insert notices, not rows: the two copies have to arrive as one batch with a single
    // notice.
    int inserts = 0;
    QList<int> currents;
    QObject::connect(&lines, &RecordSet::rowsInserted, [&] { ++inserts; });
    QObject::connect(&lines, &RecordSet::currentRowChanged, [&](int row) { currents << row; });
    // Four entries but three numbers: the padded one must be trimmed and the empty one dropped.
    const QStringList numbers{QStringLiteral(" 860001 "), QString(), QStringLiteral("860002"),
                              QStringLiteral("860003")};
    EXPECT_EQ(spreadSerialNumbers(*doc, 0, numbers), 2);
    ASSERT_EQ(lines.rowCount(), 4);
    EXPECT_EQ(inserts, 1);
    // The current row moves once, straight to the last copy, without stopping at row 2.
    EXPECT_EQ(currents, QList<int>{3});
    struct Want {
        int row;
        const char* goods;
        const char* serial;
        qint64 xh;
        const char* quantity;
    };
    // Row 1 is still G1 with quantity 3 and no serial, so the copies are appended after it and not
    // placed below G0. XH runs 1 to 4 in row order.
    for (const Want& w : {Want{0, "G0", "860001", 1, "1.0000"}, Want{1, "G1", "", 2, "3.0000"},
                          Want{2, "G0", "860002", 3, "1.0000"}, Want{3, "G0", "860003", 4, "1.0000"}}) {
        const RecordRow line = lines.row(w.row);
        EXPECT_EQ(line.text(QStringLiteral("SPBM")), QString::fromLatin1(w.goods)) << w.row;
        EXPECT_EQ(line.text(QStringLiteral("CHKH")), QString::fromLatin1(w.serial)) << w.row;
        EXPECT_EQ(line.integer(QStringLiteral("XH")), w.xh) << w.row;
        EXPECT_EQ(line.text(QStringLiteral("SL")), QString::fromLatin1(w.quantity)) << w.row;
    }
    // The copies carry the line's other fields, and their amount is the price.
    EXPECT_EQ(lines.row(3).text(QStringLiteral("SPMC")), QStringLiteral("华为 Mate 60"));
    EXPECT_EQ(lines.row(3).text(QStringLiteral("DWBM")), QStringLiteral("0001"));
    // Worked out again for quantity 1, not copied: the line held 3 × 5999.5 = 17998.5 before the
    // spread, as the untouched G1 still does.
    EXPECT_EQ(lines.row(3).decimal(QStringLiteral("JE")), Decimal::fromString(u"5999.5"));
    EXPECT_EQ(lines.row(1).decimal(QStringLiteral("JE")), Decimal::fromString(u"17998.5"));

    // Nothing to spread changes nothing.
    EXPECT_EQ(spreadSerialNumbers(*doc, 1, {QStringLiteral(" "), QString()}), 0);
    EXPECT_EQ(lines.rowCount(), 4);
    EXPECT_TRUE(lines.row(1).text(QStringLiteral("CHKH")).isEmpty());
}

// The batch against the list it joins: a number already listed refuses the
// whole batch (named with its row), a batch above 10,000 numbers waits for
// a Yes and a No generates nothing.
TEST(SerialBatchTest, RepeatsAreRefusedAndHugeBatchesAsked)
{
    lc::test::ScriptedInteraction ui;
    const QString head = QStringLiteral("86AB1234");
    // The empty entry still counts as a row, which is why the repeat at index 2 is reported as row
    // 3.
    const QStringList listed{QStringLiteral("X1"), QString(), head + QStringLiteral("0000127")};
    // The range runs in steps of ten, 107, 117, 127, 137, and its third number is the one already
    // listed.
    SerialBatchInput in = serialBatchForList(head + QStringLiteral("0000107"), head + QStringLiteral("0000137"),
                                             listed, ui);
    EXPECT_TRUE(in.numbers.isEmpty());
    EXPECT_TRUE(in.refused);
    EXPECT_EQ(ui.texts(), QStringList{serialRepeatMessage(head + QStringLiteral("0000127"), 3)});
    // The line above builds its expectation with the same function as the code, so the wording
    // itself is pinned here as a literal.
    EXPECT_EQ(ui.lastText(), QStringLiteral("您输入的串号卡号[86AB12340000127]已在第[3]行存在，请重输！"));

    ui.clear();
    in = serialBatchForList(head + QStringLiteral("0000107"), head + QStringLiteral("0000117"), listed, ui);
    EXPECT_EQ(in.numbers, (QStringList{head + QStringLiteral("0000107"), head + QStringLiteral("0000117")}));
    EXPECT_TRUE(ui.shown().isEmpty());

    // 1,000,000 numbers: asked, and a No makes none.
    const SerialBatch all = makeSerialBatch(head + QStringLiteral("0000007"), head + QStringLiteral("9999997"));
    // (9999997 - 7) / 10 + 1 = 1,000,000.
    EXPECT_EQ(all.size(), 1000000);
    ui.answerNo();
    in = serialBatchForList(all.start, head + QStringLiteral("9999997"), {}, ui);
    EXPECT_TRUE(in.numbers.isEmpty());
    EXPECT_EQ(ui.lastText(), serialBatchQuestion(1000000));
    // Exactly 10,000 is not asked.
    ui.clear();
    in = serialBatchForList(head + QStringLiteral("0000017"), head + QStringLiteral("0100007"), {}, ui);
    // (100007 - 17) / 10 + 1 = 10,000, the largest batch that goes through without a question.
    EXPECT_EQ(in.numbers.size(), 10000);
    EXPECT_TRUE(ui.shown().isEmpty());
    EXPECT_EQ(ui.pendingAnswers(), 0);
}
