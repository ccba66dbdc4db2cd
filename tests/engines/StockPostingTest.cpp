// The stock-posting engine on both databases: moving-average cost, rounding
// of exact halves, the negative-stock and repeated-serial refusals (whole
// bill undone), amount-only moves, stamps, postStockFromLines and two
// stations approving the same goods at once.
#include "core/RecordSet.h"
#include "core/db/Transaction.h"
#include "engines/Balances.h"
#include "engines/StockPosting.h"
#include "support/TestDatabase.h"
#include "support/SqlitePlans.h"
#include "support/TestHelpers.h"

#include <atomic>
#include <algorithm>
#include <functional>
#include <thread>

using namespace lc;
using namespace lc::db;

using lc::test::dec;

namespace {

// move(), seed() and stock() all fall back on this warehouse, so a test that names none works on a
// single one. Tests over several warehouses set "02" or "03" on the movement or insert the row
// themselves.
const QString kWh = QStringLiteral("01");

// What the tests compare of one KC_KCDTB row: quantity, amount, average cost and the attribute
// text. A missing row is not a Stock of zeros but an empty optional from stock().
struct Stock {
    Decimal kcsl, kcje, cbjj;
    QString sxbm;
};

// Quantity and amount are normally given positive, and the direction decides whether they are
// added or taken off. Numbers come in as text so that a value like 883.33 is an exact decimal. The
// texts go through fromLatin1, so a Chinese or full-width value has to be set on the returned
// movement afterwards.
StockMovement move(const char* goods, StockDirection dir, const char* qty, const char* amount,
                   const char* serial = "", const char* attribute = "S")
{
    StockMovement m;
    m.warehouse = kWh;
    m.goodsCode = QString::fromLatin1(goods);
    m.serialNo = QString::fromLatin1(serial);
    m.attribute = QString::fromLatin1(attribute);
    m.quantity = dec(qty);
    m.amount = dec(amount);
    m.direction = dir;
    return m;
}

constexpr auto In = StockDirection::In;
constexpr auto Outward = StockDirection::Out;

class StockPostingTest : public lc::test::AccountSetTest {
protected:
    // Read by each posting of the fixture, and a test may change it between postings because
    // post() builds a new StockPosting every time. googletest creates a fresh fixture object per
    // test, so no setting leaks into the next one. postFromTwoStations() reads it from two
    // threads, so it must not change while they run.
    StockRules rules;

    // Finds a row by its whole key: warehouse, goods, colour and serial. The defaults are empty
    // texts, matching the '' that seed() writes for a row without colour or serial; in SQL a
    // comparison with NULL would match nothing.
    std::optional<Stock> stock(const QString& goods, const QString& colour = QStringLiteral(""),
                               const QString& serial = QStringLiteral(""), const QString& wh = kWh)
    {
        Query q = db().query(QStringLiteral("select KCSL,KCJE,CBJJ,SXBM from KC_KCDTB where CKBM=? and SPBM=? and "
                                            "YSBM=? and CHKH=?"),
                             {wh, goods, colour, serial});
        if (!q.next())
            return std::nullopt;
        return Stock{q.decimal(QStringLiteral("KCSL")), q.decimal(QStringLiteral("KCJE")),
                     q.decimal(QStringLiteral("CBJJ")), q.text(QStringLiteral("SXBM"))};
    }
    int rowCount() { return db().scalar(QStringLiteral("select count(*) from KC_KCDTB")).toInt(); }

    // Writes the row straight into the table, past the engine, so a test can start from states no
    // single posting gives, such as quantity 0 with amount 12.5 and cost 7. Columns not listed,
    // among them SXBM and the dates, are left unset, and several tests rely on that to see whether
    // a posting wrote them.
    void seed(const char* goods, const char* kcsl, const char* kcje, const char* cbjj, const char* serial = "")
    {
        db().insertRow(QStringLiteral("KC_KCDTB"), {{QStringLiteral("CKBM"), kWh},
                                                   {QStringLiteral("SPBM"), QString::fromLatin1(goods)},
                                                   {QStringLiteral("YSBM"), QStringLiteral("")},
                                                   {QStringLiteral("CHKH"), QString::fromLatin1(serial)},
                                                   {QStringLiteral("KCSL"), QVariant::fromValue(dec(kcsl))},
                                                   {QStringLiteral("KCJE"), QVariant::fromValue(dec(kcje))},
                                                   {QStringLiteral("CBJJ"), QVariant::fromValue(dec(cbjj))}});
    }

    // Posts inside a transaction of its own, as an approval does; returns the
    // refusal text, empty on success.
    QString post(const QList<StockMovement>& moves, const QString& action = QStringLiteral("审核通过"))
    {
        // A refusal returns before commit(), so the transaction is rolled back when it goes out of
        // scope. This helper therefore cannot show whether the engine undid its own writes;
        // AFailingLineUndoesTheWholeBill opens its own transaction to look at that.
        Transaction tr(db());
        try {
            // Just StockRefused becomes a text. Another exception, such as a database error,
            // passes through and fails the test instead of being taken for a refusal.
            StockPosting(db(), rules).post(moves, action);
        } catch (const StockRefused& e) {
            return e.message();
        }
        tr.commit();
        return {};
    }

    // Two stations (connections of their own) post `bills` copies of `bill`
    // at once, the second listing the lines in reverse order; `more` runs in
    // each approval's transaction after the posting. Returns the failures.
    int postFromTwoStations(int bills, const QList<StockMovement>& bill,
                            const std::function<void(Database&)>& more = {})
    {
        const ConnectionSpec spec = set->spec();
        std::atomic<int> failures{0};
        auto station = [&](bool reverseOrder) {
            // Opened inside the thread that uses it, so the two stations share no connection and
            // really compete for row locks.
            Database own(spec);
            own.open();
            QList<StockMovement> lines = bill;
            // One station asks for G1 then G2, the other for G2 then G1. If the posting locked
            // rows in the order of the lines, each could hold the row the other waits for.
            if (reverseOrder)
                std::reverse(lines.begin(), lines.end());
            for (int i = 0; i < bills; ++i) {
                try {
                    // One transaction per bill. A bill that fails is rolled back and not tried
                    // again, so the totals the caller checks afterwards would come out short by
                    // it.
                    Transaction tr(own);
                    StockPosting(own, rules).post(lines, QStringLiteral("审核通过"));
                    if (more)
                        more(own);
                    tr.commit();
                } catch (const std::exception& e) {
                    // Counted atomically because both threads may get here. ADD_FAILURE does not
                    // leave the loop, so the remaining bills are still posted.
                    ++failures;
                    ADD_FAILURE() << e.what();
                }
            }
        };
        // The lambda refers to locals of this function (spec, failures, bill, more), so both
        // threads must be joined before it returns.
        std::thread a(station, false), b(station, true);
        a.join();
        b.join();
        return failures.load();
    }

    // Looks at the row without colour and serial in the default warehouse. The ASSERT guards the
    // dereferences below it, but it leaves just this helper: the calling test goes on after a
    // missing row.
    void expectStock(const char* goods, const char* kcsl, const char* kcje, const char* cbjj)
    {
        const auto s = stock(QString::fromLatin1(goods));
        ASSERT_TRUE(s) << goods;
        EXPECT_EQ(s->kcsl, dec(kcsl)) << goods;
        EXPECT_EQ(s->kcje, dec(kcje)) << goods;
        EXPECT_EQ(s->cbjj, dec(cbjj)) << goods;
    }
};

// The steps share one row, so each expected value builds on the step before and their order
// matters. The cost is amount / quantity, rounded to the price decimals, whenever the quantity
// ends above 0: 10000 + 3250 = 13250, and 13250 / 15 = 883.33. The issue of 4 leaves 9716.68 / 11,
// again 883.33.
TEST_P(StockPostingTest, ReceiptsAndIssuesKeepTheMovingAverage)
{
    struct Step {
        StockMovement m;
        const char *kcsl, *kcje, *cbjj;
    };
    // Kept in a variable because the fourth step posts its reversed() form, as an unapproval
    // would: 11 - 5 = 6 and 9716.68 - 3250 = 6466.68, so the cost moves to 1077.78 and does not go
    // back to the 1000 from before this receipt.
    const StockMovement secondReceipt = move("G1", In, "5", "3250.00");
    const Step steps[] = {
        {move("G1", In, "10", "10000.00"), "10", "10000", "1000"},
        {secondReceipt, "15", "13250", "883.33"},
        {move("G1", Outward, "4", "3533.32"), "11", "9716.68", "883.33"},
        {secondReceipt.reversed(), "6", "6466.68", "1077.78"},
        // Down to exactly 0: the cost stays, a remainder may stay in the amount.
        {move("G1", Outward, "6", "6466.00"), "0", "0.68", "1077.78"},
        // Back in from 0: the cost follows the row's amount again.
        {move("G1", In, "2", "10.00"), "2", "10.68", "5.34"},
    };
    for (const Step& s : steps) {
        ASSERT_EQ(post({s.m}), QString());
        expectStock("G1", s.kcsl, s.kcje, s.cbjj);
    }
}

TEST_P(StockPostingTest, CostRoundsExactHalvesAwayFromZero)
{
    struct Case {
        int priceDecimals;
        const char *qty, *amount, *cbjj;
    };
    const Case cases[] = {
        {2, "2", "0.01", "0.01"},    // 0.005
        {2, "2", "-0.01", "-0.01"},  // -0.005
        {2, "8", "1", "0.13"},       // 0.125
        {3, "8", "1", "0.125"},
        {0, "2", "5", "3"},          // 2.5
        {2, "3", "1", "0.33"},
    };
    int n = 0;
    for (const Case& c : cases) {
        rules.priceDecimals = c.priceDecimals;
        // Each case gets goods of its own (H1, H2 and so on), so its average starts from no stock
        // and is not mixed with the amount of the case before.
        const QByteArray goods = "H" + QByteArray::number(++n);
        ASSERT_EQ(post({move(goods.constData(), In, c.qty, c.amount)}), QString());
        expectStock(goods.constData(), c.qty, c.amount, c.cbjj);
    }
}

// The refusal text is put together from the action, the warehouse side if the movement has one,
// and the quantity the failing line found, not the negative quantity it would have left.
TEST_P(StockPostingTest, NegativeStockIsRefusedWithTheQuantityBefore)
{
    struct Case {
        const char* name;
        QList<StockMovement> moves;
        QString action, side, message;
    };
    // A transfer has two warehouses, so its movement names the side, and that name appears in the
    // message just before the words for the current line.
    StockMovement sending = move("G1", Outward, "3", "30");
    sending.warehouseSide = QStringLiteral("调出仓库");
    const Case cases[] = {
        {"plain", {move("G1", Outward, "3", "30")}, QStringLiteral("审核通过"), {},
         QStringLiteral("审核通过后，当前行商品的库存数量(2)将为负数！")},
        {"unapproval", {move("G1", In, "3", "30").reversed()}, QStringLiteral("取消审核"), {},
         QStringLiteral("取消审核后，当前行商品的库存数量(2)将为负数！")},
        {"transfer side", {sending}, QStringLiteral("审核通过"), {},
         QStringLiteral("审核通过后，调出仓库当前行商品的库存数量(2)将为负数！")},
        // Applied in the order given: the second line sees what the first left.
        {"caller order", {move("G1", Outward, "1", "10"), move("G1", Outward, "2", "20")}, QStringLiteral("审核通过"), {},
         QStringLiteral("审核通过后，当前行商品的库存数量(1)将为负数！")},
        {"no row", {move("NEW", Outward, "1", "10")}, QStringLiteral("审核通过"), {},
         QStringLiteral("审核通过后，当前行商品的库存数量(0)将为负数！")},
    };
    // Seeded once for all cases: a refused bill must leave the row as it was, so each case starts
    // from quantity 2 again. In "caller order" the first line takes 2 down to 1, the second wants
    // 2, and the message shows 1.
    seed("G1", "2", "20", "10");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(post(c.moves, c.action), c.message);
        expectStock("G1", "2", "20", "10");
        // In the "no row" case the goods have no stock row; the count shows that the refused
        // posting left none behind.
        EXPECT_EQ(rowCount(), 1);
    }

    // A fractional quantity is shown in its shortest form.
    seed("G2", "2.5", "25", "10");
    EXPECT_EQ(post({move("G2", Outward, "3", "30")}),
              QStringLiteral("审核通过后，当前行商品的库存数量(2.5)将为负数！"));
}

// Two separate ways past the test: the flag on a single movement, tried while the rules still
// forbid negative stock, and then the rule for all movements.
TEST_P(StockPostingTest, NegativeStockPassesWhenAllowedOrNotChecked)
{
    seed("G1", "2", "20", "10");
    StockMovement unchecked = move("G1", Outward, "3", "30");
    unchecked.checkNegativeStock = false;
    ASSERT_EQ(post({unchecked}), QString());
    expectStock("G1", "-1", "-10", "10"); // the cost stays while KCSL is not above 0

    rules.allowNegativeStock = true;
    ASSERT_EQ(post({move("NEW", Outward, "2", "15")}), QString());
    // The row was created by an issue, so its quantity was never above 0 and no average could be
    // taken: the cost is 0.
    expectStock("NEW", "-2", "-15", "0");
}

// Works in a transaction of its own instead of post(), because the stock has to be read after the
// refusal but before the rollback. After the rollback an engine that had left half a bill behind
// would look the same as one that had undone it.
TEST_P(StockPostingTest, AFailingLineUndoesTheWholeBill)
{
    seed("G1", "5", "50", "10");
    seed("G2", "1", "10", "10");
    // Lines 1..3 of a bill; the approval posts them last to first, so the
    // failing first line comes after two rows were written (one created).
    const QList<StockMovement> lastToFirst{move("NEW", In, "4", "40"), move("G1", Outward, "2", "20"),
                                          move("G2", Outward, "2", "20")};
    {
        Transaction approval(db());
        try {
            // The first two lines succeed: NEW is created and G1 goes from 5 to 3. The third wants
            // 2 of G2 where 1 is left, so both earlier writes have to be taken back.
            StockPosting(db(), rules).post(lastToFirst, QStringLiteral("审核通过"));
            FAIL() << "the last line should be refused";
        } catch (const StockRefused& e) {
            EXPECT_EQ(e.reason(), StockRefused::Reason::NegativeStock);
            EXPECT_EQ(e.message(), QStringLiteral("审核通过后，当前行商品的库存数量(1)将为负数！"));
        }
        // The engine undid its own writes; the transaction is still usable.
        EXPECT_FALSE(stock(QStringLiteral("NEW")));
        expectStock("G1", "5", "50", "10");
        // Proves that the outer transaction is still open and accepts statements after the
        // refusal. The change must also vanish with the rollback, which the check of sxbm after
        // the block confirms; it would survive if the engine had ended the transaction itself.
        db().exec(QStringLiteral("update KC_KCDTB set SXBM='X' where SPBM='G2'"));
    } // not committed: rolled back
    expectStock("G1", "5", "50", "10");
    expectStock("G2", "1", "10", "10");
    EXPECT_EQ(stock(QStringLiteral("G2"))->sxbm, QString());
    EXPECT_EQ(rowCount(), 2);
}

// A serial is refused when the rules forbid repeats and the movement asks for the test; lifting
// either one lets it in. The case with SN2 twice has no such row in stock beforehand, so the lines
// of the bill must count towards each other.
TEST_P(StockPostingTest, RepeatedSerialsFollowTheOption)
{
    struct Case {
        const char* name;
        bool allowRepeat;
        bool checkRepeat;
        QList<StockMovement> moves;
        bool refused;
    };
    const Case cases[] = {
        {"serial in stock", false, true, {move("P", In, "1", "1000", "SN1")}, true},
        {"allowed", true, true, {move("P", In, "1", "1000", "SN1")}, false},
        {"bill kind without the test", false, false, {move("P", In, "1", "1000", "SN1")}, false},
        {"same new serial twice in one bill", false, true,
         {move("P", In, "1", "1000", "SN2"), move("P", In, "1", "1000", "SN2")}, true},
        {"lines without serial may repeat", false, true, {move("P", In, "1", "1000"), move("P", In, "1", "1000")},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Seeded and deleted again for each case, since the accepted cases change the stock and
        // would otherwise spoil the next.
        seed("P", "1", "900", "900", "SN1");
        rules.allowRepeatSerial = c.allowRepeat;
        QList<StockMovement> moves = c.moves;
        // The flag belongs to the single movement, not to the rules, so it is set on a copy of the
        // case's lines.
        for (StockMovement& m : moves)
            m.checkRepeatSerial = c.checkRepeat;
        const QString msg = post(moves);
        if (c.refused) {
            EXPECT_EQ(msg, QStringLiteral("当前行商品的串号重复！"));
            // The seeded row alone is left. For the SN2 pair this means that the first of the two
            // lines, acceptable by itself, was undone as well.
            EXPECT_EQ(rowCount(), 1);
            EXPECT_EQ(stock(QStringLiteral("P"), QStringLiteral(""), QStringLiteral("SN1"))->kcsl, Decimal(1));
        } else {
            EXPECT_EQ(msg, QString());
        }
        db().exec(QStringLiteral("delete from KC_KCDTB"));
    }
    // With repeats allowed the second receipt goes into the same row, which ends at quantity 2 and
    // a cost of (900 + 1000) / 2 = 950.
    rules.allowRepeatSerial = true;
    seed("P", "1", "900", "900", "SN1");
    ASSERT_EQ(post({move("P", In, "1", "1000", "SN1")}), QString());
    EXPECT_EQ(stock(QStringLiteral("P"), QStringLiteral(""), QStringLiteral("SN1"))->kcsl, Decimal(2));
    EXPECT_EQ(stock(QStringLiteral("P"), QStringLiteral(""), QStringLiteral("SN1"))->cbjj, Decimal(950));
}

// A serial is in stock at most once per goods over every warehouse and
// colour, judged on the rows as the posting leaves them (a transfer's two
// sides in either order), and serials are keyed in their normal form.
TEST_P(StockPostingTest, ASerialIsInStockOnceOverAllWarehousesAndColours)
{
    // Both helpers take the movement by value and return the changed copy, so `in` and `out` stay
    // as they are for the other cases.
    auto at = [](StockMovement m, const char* wh, const char* colour = "") {
        m.warehouse = QString::fromLatin1(wh);
        m.colourCode = QString::fromLatin1(colour);
        return m;
    };
    auto serial = [](StockMovement m, const QString& s) {
        m.serialNo = s;
        return m;
    };
    struct Case {
        const char* name;
        QList<StockMovement> moves;
        bool refused;
    };
    const StockMovement in = move("P", In, "1", "1000", "SN1");
    const StockMovement out = move("P", Outward, "1", "900", "SN1");
    // The transfer cases move the one piece from 01 to 02, and its total is 1 at the end in both
    // orders. With the receipt first it is 2 for a moment, so a test made line by line would
    // refuse a valid transfer. The spelling with a space, lower case and full-width characters
    // must meet the stored SN1, otherwise the same phone could be received twice.
    const Case cases[] = {
        {"into another warehouse", {at(in, "02")}, true},
        {"under another colour", {at(in, "01", "C2")}, true},
        {"in another case and width", {at(serial(in, QStringLiteral(" ｓｎ１")), "02")}, true},
        {"lower case into its own row", {serial(in, QStringLiteral("sn1"))}, true},
        {"transfer out, then in", {out, at(in, "02")}, false},
        {"transfer in, then out", {at(in, "02"), out}, false},
        {"another goods with the same serial", {at(move("Q", In, "1", "1", "SN1"), "02")}, false},
        {"where it was sold into the negative", {at(move("P", In, "1", "1", "SN9"), "02")}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        seed("P", "1", "900", "900", "SN1");
        // Inserted by hand because seed() writes to the default warehouse. SN9 stands at -1 in
        // warehouse 03, so receiving one into 02 does not put the serial in stock more than once.
        db().insertRow(QStringLiteral("KC_KCDTB"), {{QStringLiteral("CKBM"), QStringLiteral("03")},
                                                   {QStringLiteral("SPBM"), QStringLiteral("P")},
                                                   {QStringLiteral("YSBM"), QStringLiteral("")},
                                                   {QStringLiteral("CHKH"), QStringLiteral("SN9")},
                                                   {QStringLiteral("KCSL"), QVariant::fromValue(dec("-1"))},
                                                   {QStringLiteral("KCJE"), QVariant::fromValue(dec("0"))}});
        const QString msg = post(c.moves);
        EXPECT_EQ(msg, c.refused ? QStringLiteral("当前行商品的串号重复！") : QString());
        if (c.refused) {
            EXPECT_EQ(rowCount(), 2);
        }
        // Holds for each case: a refused bill leaves the 1 in place, a transfer gives -1 + 1, and
        // the rest does not touch this serial. The sum is rounded before the comparison because a
        // database may return it as a floating-point number.
        EXPECT_EQ(Decimal::fromVariant(db().scalar(QStringLiteral("select sum(KCSL) from KC_KCDTB where SPBM='P' and "
                                                                  "CHKH='SN1'"))).rounded(4),
                  Decimal(1));
        // A serial written as typed, such as sn1, would differ from its upper-case form wherever
        // the database compares case-sensitively.
        EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from KC_KCDTB where CHKH<>upper(CHKH)")).toInt(), 0);
        db().exec(QStringLiteral("delete from KC_KCDTB"));
    }
    // The option lets the serial in twice.
    rules.allowRepeatSerial = true;
    seed("P", "1", "900", "900", "SN1");
    ASSERT_EQ(post({at(in, "02")}), QString());
    // The serial now has a second row, in warehouse 02 with quantity 1, beside the seeded one in
    // 01.
    EXPECT_EQ(stock(QStringLiteral("P"), QStringLiteral(""), QStringLiteral("SN1"), QStringLiteral("02"))->kcsl,
              Decimal(1));
}

// A bill of many serials is judged over all of them (more than one
// statement's worth), and a serial's parts in stock are summed exactly.
TEST_P(StockPostingTest, ManySerialsAreJudgedTogether)
{
    struct Case {
        const char* name;
        const char* inStock; // SN430 in warehouse 01
        const char* added;   // SN430 into warehouse 02
        bool refused;
    };
    const Case cases[] = {
        {"the whole serial in stock", "1", "1", true},
        {"parts that make one", "0.7", "0.3", false},
        {"parts just above one", "0.7", "0.3001", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        seed("P", c.inStock, "700", "1000", "SN430");
        QList<StockMovement> moves;
        for (int i = 1; i <= 450; ++i) {
            StockMovement m = move("P", In, i == 430 ? c.added : "1", "1000");
            // Padded to three digits, so the line with i == 430 carries exactly the seeded serial
            // SN430.
            m.serialNo = QStringLiteral("SN%1").arg(i, 3, 10, QLatin1Char('0'));
            m.warehouse = QStringLiteral("02");
            moves << m;
        }
        EXPECT_EQ(post(moves), c.refused ? QStringLiteral("当前行商品的串号重复！") : QString());
        // Accepted, the 450 new rows in warehouse 02 join the seeded row in 01. Refused, that row
        // alone remains, although 449 of the lines were fine.
        EXPECT_EQ(rowCount(), c.refused ? 1 : 451);
        db().exec(QStringLiteral("delete from KC_KCDTB"));
    }
}

// Serial rows of one goods leaving stock: each row ends with its own values,
// whether its neighbours end alike (written together) or not.
TEST_P(StockPostingTest, SerialRowsEachEndWithTheirOwnValues)
{
    struct Row {
        const char* serial;
        const char* kcsl;
        const char* kcje;
        const char* outAmount;
        const char* endKcsl;
        const char* endKcje;
    };
    // SN1, SN2, SN5 and SN6 end with equal values, and between them stand SN3, which keeps one
    // piece, and SN4, which keeps an amount of 20. If rows are written in groups, a wrong grouping
    // would give a row its neighbour's values.
    const Row table[] = {
        {"SN1", "1", "100", "100", "0", "0"},  {"SN2", "1", "100", "100", "0", "0"},
        {"SN3", "2", "100", "50", "1", "50"},  {"SN4", "1", "120", "100", "0", "20"},
        {"SN5", "1", "100", "100", "0", "0"},  {"SN6", "1", "100", "100", "0", "0"},
    };
    QList<StockMovement> moves;
    for (const Row& r : table) {
        seed("P", r.kcsl, r.kcje, "100", r.serial);
        moves << move("P", Outward, "1", r.outAmount, r.serial);
    }
    // Posted as one bill; one posting per row would give the engine nothing to write together.
    ASSERT_EQ(post(moves), QString());
    for (const Row& r : table) {
        SCOPED_TRACE(r.serial);
        const auto s = stock(QStringLiteral("P"), QStringLiteral(""), QString::fromLatin1(r.serial));
        ASSERT_TRUE(s);
        EXPECT_EQ(s->kcsl, dec(r.endKcsl));
        EXPECT_EQ(s->kcje, dec(r.endKcje));
        EXPECT_EQ(s->sxbm, QStringLiteral("S"));
    }
    // The one row still above 0 gets a new average: 50 / 1 = 50 in place of the seeded 100.
    EXPECT_EQ(stock(QStringLiteral("P"), QStringLiteral(""), QStringLiteral("SN3"))->cbjj, dec("50"));
}

// An amount-only movement leaves the quantity alone and changes the amount; the cost follows if
// the quantity is above 0. So G1 goes to 950 / 10 = 95, while G0 at quantity 0 and GN at -2 keep
// their costs of 7 and 10.
TEST_P(StockPostingTest, AmountOnlyMovesTheValue)
{
    seed("G1", "10", "1000", "100");
    // Has no where clause, so it must run before the other two rows are seeded. The movements
    // carry the attribute "P", so an "S" found afterwards shows that they did not write theirs.
    db().exec(QStringLiteral("update KC_KCDTB set SXBM='S'"));
    seed("G0", "0", "12.5", "7");
    seed("GN", "-2", "-20", "10");
    auto amountOnly = [](const char* goods, StockDirection dir, const char* amount) {
        StockMovement m = move(goods, dir, "0", amount, "", "P");
        m.move = StockMove::AmountOnly;
        return m;
    };
    ASSERT_EQ(post({amountOnly("G1", Outward, "50"), amountOnly("G0", Outward, "12.5"), amountOnly("GN", Outward, "5")}),
              QString());
    expectStock("G1", "10", "950", "95");
    EXPECT_EQ(stock(QStringLiteral("G1"))->sxbm, QStringLiteral("S")); // not written
    expectStock("G0", "0", "0", "7");
    expectStock("GN", "-2", "-25", "10"); // no negative-stock test
}

// The "FEE" line has the attribute F and the next one an empty goods code. Both take out 5 of
// something not in stock, so they would be refused if they were not passed over.
TEST_P(StockPostingTest, SkipsFeeGoodsAndEmptyCodesAndKeysEmptyColourAsEmptyText)
{
    StockMovement noColour = move("G1", In, "1", "5");
    noColour.colourCode = QString(); // null, not ''
    noColour.serialNo = QString();
    StockMovement coloured = move("G1", In, "2", "8");
    coloured.colourCode = QStringLiteral("01");
    coloured.colourName = QStringLiteral("红");
    ASSERT_EQ(post({move("FEE", Outward, "5", "50", "", "F"), move("", Outward, "5", "50"), noColour, coloured}), QString());
    EXPECT_EQ(rowCount(), 2);
    expectStock("G1", "1", "5", "5");
    EXPECT_EQ(db().scalar(QStringLiteral("select YSMC from KC_KCDTB where YSBM='01'")).toString(), QStringLiteral("红"));
    // A comparison with '' does not match NULL, so this finds the row just if the null colour and
    // serial were stored as empty texts.
    EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from KC_KCDTB where YSBM='' and CHKH=''")).toInt(), 1);
}

// With receiptDateOnNewRowOnly the receipt date is written when the movement creates the row and
// left alone otherwise: OLD keeps its null, and NEW2 keeps the date of the first line although a
// later line of the same bill brings one five days on.
TEST_P(StockPostingTest, StampsTheDateAndSupplierColumns)
{
    const QDateTime billDate(QDate(2024, 3, 12), QTime(0, 0));
    seed("OLD", "1", "10", "10");
    StockMovement receipt = move("NEW", In, "1", "10");
    receipt.stamps.receiptDate = billDate;
    receipt.stamps.supplierCode = QStringLiteral("G001");
    receipt.stamps.supplierName = QStringLiteral("供货商甲");
    receipt.stamps.transferDate = billDate.addDays(1);
    StockMovement overflowOld = move("OLD", In, "1", "10");
    overflowOld.stamps.receiptDate = billDate;
    overflowOld.stamps.receiptDateOnNewRowOnly = true;
    StockMovement overflowNew = overflowOld;
    overflowNew.goodsCode = QStringLiteral("NEW2");
    StockMovement overflowNewAgain = overflowNew; // same row, no longer new
    overflowNewAgain.stamps.receiptDate = billDate.addDays(5);
    ASSERT_EQ(post({receipt, overflowOld, overflowNew, overflowNewAgain}), QString());

    // Looks the row up by goods alone, which is enough as each goods has one row here. It returns
    // the raw value so that a null date can be told from a real one. It uses EXPECT because an
    // ASSERT cannot stand in a function that returns a value.
    auto stamp = [&](const char* goods, const char* column) {
        Query q = db().query(QStringLiteral("select RKRQ,DBRQ,DWBM,DWMC from KC_KCDTB where SPBM=?"),
                             {QString::fromLatin1(goods)});
        EXPECT_TRUE(q.next());
        return q.value(QString::fromLatin1(column));
    };
    EXPECT_EQ(parseStoredDateTime(stamp("NEW", "RKRQ")), billDate);
    EXPECT_EQ(parseStoredDateTime(stamp("NEW", "DBRQ")), billDate.addDays(1));
    EXPECT_EQ(stamp("NEW", "DWBM").toString(), QStringLiteral("G001"));
    EXPECT_EQ(stamp("NEW", "DWMC").toString(), QStringLiteral("供货商甲"));
    EXPECT_TRUE(stamp("OLD", "RKRQ").isNull());
    EXPECT_EQ(parseStoredDateTime(stamp("NEW2", "RKRQ")), billDate);
}

// A row that exists is updated with what a new row is inserted with: the
// same movement into an empty existing row and into a missing one leaves both
// with the same values of the same types (every column a movement writes,
// texts non-ASCII, a date-time with milliseconds stored to the second).
TEST_P(StockPostingTest, AnUpdatedRowHoldsWhatAnInsertedRowHolds)
{
    // All zeros, so adding the movement gives the same sums as inserting it: 3, 10 and a cost of
    // 3.33.
    seed("OLD", "0", "0", "0");
    const QDateTime billDate(QDate(2024, 3, 12), QTime(9, 15, 30, 480));
    auto receipt = [&](const char* goods) {
        StockMovement m = move(goods, In, "3", "10");
        m.attribute = QStringLiteral("整");
        m.stamps.receiptDate = billDate;
        m.stamps.transferDate = billDate.addDays(1);
        m.stamps.supplierCode = QStringLiteral("G001");
        m.stamps.supplierName = QStringLiteral("供货商甲");
        return m;
    };
    ASSERT_EQ(post({receipt("OLD"), receipt("NEW")}), QString());
    const QString columns = QStringLiteral("KCSL,KCJE,CBJJ,SXBM,RKRQ,DBRQ,DWBM,DWMC");
    // SQLite keeps a type with each stored value rather than with the column, so a number written
    // as text could go unnoticed if only the values were compared.
    const QString types = kind() == DbKind::SQLite
                              ? QStringLiteral(",typeof(KCSL),typeof(KCJE),typeof(CBJJ),typeof(RKRQ),typeof(DBRQ)")
                              : QString();
    const QString sql = QStringLiteral("select %1%2 from KC_KCDTB where SPBM=?").arg(columns, types);
    Query updated = db().query(sql, {QStringLiteral("OLD")});
    Query inserted = db().query(sql, {QStringLiteral("NEW")});
    ASSERT_TRUE(updated.next() && inserted.next());
    for (int i = 0; i < inserted.columnCount(); ++i) {
        // The type is compared by itself because two QVariants of different types can still be
        // equal after a conversion.
        EXPECT_EQ(updated.value(i).metaType(), inserted.value(i).metaType()) << i;
        EXPECT_EQ(updated.value(i), inserted.value(i)) << i << ' ' << inserted.value(i).toString().toStdString();
    }
    expectStock("OLD", "3", "10", "3.33");
    EXPECT_EQ(stock(QStringLiteral("OLD"))->sxbm, QStringLiteral("整"));
    // Index 4 is RKRQ in the column list above. The 480 milliseconds of the bill date are gone:
    // 9:15:30 is stored.
    EXPECT_EQ(parseStoredDateTime(updated.value(4)), billDate.addMSecs(-480));
}

// Once the planner has statistics (ANALYZE, which PRAGMA optimize runs), a
// posting must still find each stock row by its key: no statement of it may
// read the whole stock table, nor build a Bloom filter over it (which reads
// it whole at every statement).
TEST_P(StockPostingTest, KeepsSeekingEachRowOnAnAnalysedSet)
{
    if (kind() != DbKind::SQLite)
        GTEST_SKIP() << "SQLite's planner";
    // 20,000 phones in warehouse 01 and 2,000 in 02, one goods and colour.
    db().exec(QStringLiteral("with recursive n(i) as (select 1 union all select i+1 from n where i<22000) "
                             "insert into KC_KCDTB(CKBM,SPBM,YSBM,YSMC,CHKH,SXBM,KCSL,KCJE,CBJJ) "
                             "select case when i<=20000 then '01' else '02' end,'PHONE','01','黑色','86'||(1000000+i),"
                             "'S',1,1999,1999 from n"));
    // Must come after the rows are in, since the statistics describe the table as it is now. All
    // rows share one goods and colour, so these columns narrow nothing down and the serial has to
    // be part of the search.
    db().exec(QStringLiteral("analyze"));
    // A transfer of 300 of them from 01 to 02, and a receipt of 300 new ones.
    QList<StockMovement> moves;
    for (int i = 1; i <= 300; ++i) {
        StockMovement out = move("PHONE", Outward, "1", "1999");
        out.colourCode = QStringLiteral("01");
        // The numbers run from 7 to 2100 in steps of 7, all within the 20,000 rows of warehouse
        // 01, so each issue meets a phone in stock. The bought phones start with 87 and cannot
        // clash with the seeded 86 serials.
        out.serialNo = QStringLiteral("86%1").arg(1000000 + i * 7);
        StockMovement in = out;
        in.direction = In;
        in.warehouse = QStringLiteral("02");
        StockMovement bought = in;
        bought.serialNo = QStringLiteral("87%1").arg(1000000 + i);
        moves << out << in << bought;
    }
    QString refusal;
    // Collects the SQL that runs inside the lambda, so the plans examined below are those of the
    // posting itself and not of the set-up.
    const QStringList statements = test::sqliteStatementsRun(db(), [&] { refusal = post(moves); });
    ASSERT_EQ(refusal, QString());
    // The 2,000 seeded ones, 300 transferred and 300 bought.
    ASSERT_EQ(db().scalar(QStringLiteral("select count(*) from KC_KCDTB where CKBM='02'")).toInt(), 2600);
    EXPECT_EQ(test::sqliteWholeTableReads(db(), statements, {QStringLiteral("KC_KCDTB")}), QStringList());
    // The read, the repeated-serial check and the writes were looked at.
    EXPECT_GE(statements.filter(QStringLiteral("KC_KCDTB"), Qt::CaseInsensitive).size(), 3);
}

// Calls the engine directly because post() would open a transaction. The call is a programming
// error, so it throws std::logic_error and not the StockRefused meant for users, and nothing is
// written.
TEST_P(StockPostingTest, RefusesToRunOutsideATransaction)
{
    EXPECT_THROW(StockPosting(db(), rules).post({move("G1", In, "1", "1")}, QStringLiteral("审核通过")),
                 std::logic_error);
    EXPECT_EQ(rowCount(), 0);
}

// postStockFromLines over a line record set (SPBM, YSBM, YSMC, SXBM, SL, XSCB).
class PostStockFromLinesTest : public StockPostingTest {
protected:
    RecordSet lines;
    void SetUp() override
    {
        // A skip in the base class returns from the base's SetUp() only, so it has to be asked for
        // here before going on.
        StockPostingTest::SetUp();
        if (IsSkipped())
            return;
        for (const char* f : {"SPBM", "YSBM", "YSMC", "SXBM"}) {
            RecordField field;
            field.name = QString::fromLatin1(f);
            field.type = FieldType::Text;
            lines.defineField(field);
        }
        for (const char* f : {"SL", "XSCB"}) {
            RecordField field;
            field.name = QString::fromLatin1(f);
            field.type = FieldType::Decimal;
            field.scale = 4;
            lines.defineField(field);
        }
        lines.openEmpty();
    }
    // `cost` goes to XSCB and is the cost of the whole line, not of one piece: taking out 3 with
    // "30" lowers the stock amount by 30. The colour name is read as UTF-8 because the tests pass
    // Chinese text; the other texts are plain ASCII.
    void line(const char* goods, const char* qty, const char* cost, const char* attribute = "P",
              const char* colour = "", const char* colourName = "")
    {
        const int r = lines.appendRow();
        lines.setValue(r, QStringLiteral("SPBM"), QString::fromLatin1(goods));
        lines.setValue(r, QStringLiteral("YSBM"), QString::fromLatin1(colour));
        lines.setValue(r, QStringLiteral("YSMC"), QString::fromUtf8(colourName));
        lines.setValue(r, QStringLiteral("SXBM"), QString::fromLatin1(attribute));
        lines.setDecimal(r, QStringLiteral("SL"), dec(qty));
        lines.setDecimal(r, QStringLiteral("XSCB"), dec(cost));
    }
    // The counterpart of post() for postStockFromLines: it commits on success, and on a refusal
    // returns the text and leaves the transaction to roll back.
    QString run(StockLinesMode mode, const QString& action = QStringLiteral("保存成功"))
    {
        Transaction tr(db());
        try {
            postStockFromLines(db(), rules, kWh, action, lines, mode);
        } catch (const StockRefused& e) {
            return e.message();
        }
        tr.commit();
        return {};
    }
};

// Taking out lowers A to 5 - 3 = 2 and 50 - 30 = 20. The fee line and the line without goods code
// are passed over, or they would be refused for lack of stock.
TEST_P(PostStockFromLinesTest, TakesOutAndPutsBack)
{
    seed("A", "5", "50", "10");
    seed("B", "2", "30", "15");
    line("A", "3", "30");
    line("B", "2", "30");
    line("FEE", "1", "10", "F");
    line("", "1", "10");
    ASSERT_EQ(run(StockLinesMode::TakeOut), QString());
    expectStock("A", "2", "20", "10");
    expectStock("B", "0", "0", "15"); // the last two: the cost stays
    EXPECT_EQ(rowCount(), 2);

    // Closing and reopening drops the lines already posted but keeps the fields defined in
    // SetUp(), so line() can fill the set again.
    lines.close();
    lines.openEmpty();
    line("C", "2", "7", "P", "03", "蓝");
    ASSERT_EQ(run(StockLinesMode::PutBack, QString()), QString());
    EXPECT_TRUE(stock(QStringLiteral("C"), QStringLiteral("03"), QStringLiteral("")));
    EXPECT_EQ(db().scalar(QStringLiteral("select YSMC from KC_KCDTB where SPBM='C'")).toString(), QStringLiteral("蓝"));
}

// The line set has no serial column, so the goods alone do not settle which of the two rows is
// meant. SN2 is seeded first, so that taking the row inserted first would give the wrong answer.
TEST_P(PostStockFromLinesTest, PostsIntoTheRowOfTheLowestSerial)
{
    seed("S", "1", "100", "100", "SN2");
    seed("S", "1", "100", "100", "SN1");
    line("S", "1", "100");
    ASSERT_EQ(run(StockLinesMode::PutBack, QString()), QString());
    EXPECT_EQ(stock(QStringLiteral("S"), QStringLiteral(""), QStringLiteral("SN1"))->kcsl, Decimal(2));
    EXPECT_EQ(stock(QStringLiteral("S"), QStringLiteral(""), QStringLiteral("SN2"))->kcsl, Decimal(1));
}

// The quantity in the message reveals the order: 3 - 1 = 2 is left when the second line wants 3.
// Walking from the last line, 3 - 3 = 0 would be left and the message would show 0.
TEST_P(PostStockFromLinesTest, RefusesNegativeStockWalkingFirstToLast)
{
    seed("A", "3", "30", "10");
    line("A", "1", "10");
    line("A", "3", "30");
    EXPECT_EQ(run(StockLinesMode::TakeOut), QStringLiteral("保存成功后，当前行商品的库存数量(2)将为负数！"));
    expectStock("A", "3", "30", "10");

    rules.allowNegativeStock = true;
    // The same lines again, now allowed: 3 - 1 - 3 = -1 and 30 - 10 - 30 = -10. The cost of 10
    // stays because the quantity ended below 0.
    ASSERT_EQ(run(StockLinesMode::TakeOut), QString());
    expectStock("A", "-1", "-10", "10");
}

// Two stations approve bills over the same goods at once, listing the lines
// in opposite orders; every approval also books the supplier's payable.
TEST_P(StockPostingTest, ConcurrentApprovalsEndWithExactTotals)
{
    // Gives the balance bookings a partner row to change; both stations update this same row in
    // each approval.
    db().insertRow(QStringLiteral("BM_WLDW"), {{QStringLiteral("BM"), QStringLiteral("G001")},
                                               {QStringLiteral("MC"), QStringLiteral("供货商甲")},
                                               {QStringLiteral("DWLX"), 1}});
    EXPECT_EQ(postFromTwoStations(15, {move("G1", In, "1", "10.01"), move("G2", In, "2", "0.03")},
                                  [](Database& own) {
                                      // The amount of the bill, 10.01 + 0.03. Both stations book
                                      // it after the stock rows, so stock and partner are locked
                                      // in the same sequence by both.
                                      adjustPartnerBalance(own, QStringLiteral("G001"), BalanceField::Payable, true,
                                                           dec("10.04"));
                                  }),
              0);
    // 2 stations with 15 bills each make 30 approvals: 30 * 10.01 = 300.30 for G1. A lost update
    // would leave a smaller total here or in the partner's 30 * 10.04 = 301.20.
    expectStock("G1", "30", "300.30", "10.01");
    expectStock("G2", "60", "0.90", "0.02"); // 0.015 rounds up
    Query q = db().query(QStringLiteral("select YINFYE,WLYE from BM_WLDW where BM='G001'"));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.decimal(QStringLiteral("YINFYE")), dec("301.20"));
    EXPECT_EQ(q.decimal(QStringLiteral("WLYE")), dec("-301.20"));
}

// A posting that waits for another station's uncommitted write of its row
// reads the row as that station left it once it committed, and writes that
// version (the one its read locked), not the one it found first.
TEST_P(StockPostingTest, APostingThatWaitedForAnotherStationWritesTheRowAsItLeftIt)
{
    if (kind() == DbKind::SQLite)
        GTEST_SKIP() << "SQLite's write transaction holds the whole file";
    seed("G1", "10", "100", "10");
    seed("G2", "1", "10", "10");
    Database first(set->spec());
    first.open();
    // Stays open across the start of the second thread, so the first station's change of G1 is
    // written but not yet committed while the other posting runs into it.
    Transaction held(first);
    StockPosting(first, rules).post({move("G1", In, "10", "300")}, QStringLiteral("审核通过"));
    // Atomic because this thread reads it while the second is still running. `refusal` needs no
    // such care, as it is read after the join.
    std::atomic<bool> done{false};
    QString refusal;
    std::thread second([&] {
        Database own(set->spec());
        own.open();
        try {
            Transaction tr(own);
            // Had it used the G1 row from before the first commit, the result would be 10 - 5 = 5
            // pieces worth 100 - 100 = 0.
            StockPosting(own, rules).post({move("G2", In, "1", "10"), move("G1", Outward, "5", "100")},
                                          QStringLiteral("审核通过"));
            tr.commit();
        } catch (const std::exception& e) {
            refusal = QString::fromUtf8(e.what());
        }
        done = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // An EXPECT on purpose of control flow: leaving the test here would destroy a thread that has
    // not been joined, which ends the whole program.
    EXPECT_FALSE(done.load()); // waits for the first station's lock
    // Must come before the join, because the second station waits for the lock that this commit
    // releases.
    held.commit();
    second.join();
    EXPECT_TRUE(refusal.isEmpty()) << refusal.toStdString();
    // 10 + 10 - 5 at the average of the first station's result (400 / 20).
    expectStock("G1", "15", "300", "20");
    expectStock("G2", "2", "20", "10");
}

// Two stations post large bills over the same rows, created by whichever
// gets there first, listing the lines in opposite orders: each step runs
// over all rows at once and still locks them in key order, so neither
// deadlocks and every bill counts once.
TEST_P(StockPostingTest, ConcurrentLargeBillsCreateAndLockTheirRowsOnce)
{
    constexpr int kBills = 4;
    constexpr int kLines = 120;
    QList<StockMovement> bill;
    for (int l = 0; l < kLines; ++l)
        bill << move(QStringLiteral("L%1").arg(l, 3, 10, QLatin1Char('0')).toLatin1().constData(), In, "1", "2.50");
    EXPECT_EQ(postFromTwoStations(kBills, bill), 0);
    // A row created by both stations would raise this count above the number of lines.
    EXPECT_EQ(rowCount(), kLines);
    EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from KC_KCDTB where KCSL=? and KCJE=? and CBJJ=?"),
                          {QVariant::fromValue(Decimal(2 * kBills)), QVariant::fromValue(dec("20")),
                           QVariant::fromValue(dec("2.50"))})
                  .toInt(),
              kLines);
}

// A TEST_P does not run until its suite is instantiated. The derived fixture is a suite of its own
// and does not repeat the tests of its base, so each of the two needs its line.
LC_INSTANTIATE_DB_TESTS(StockPostingTest);
LC_INSTANTIATE_DB_TESTS(PostStockFromLinesTest);

} // namespace
