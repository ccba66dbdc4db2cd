// The purchase receipt (RKD) on both databases, through its controller: the
// save checks and the header values a save derives, approval with its
// effects (goods prices, stock, order arrival, payable) and their exact
// reversal, the refusals of approval and un-approval, copying an order and
// re-pricing from the supplier's last receipt.
#include "bills/ApprovalEffects.h"
#include "bills/BillController.h"
#include "bills/BillGuards.h"
#include "bills/LineEntry.h"
#include "bills/PurchaseReceipt.h"
#include "core/LoginState.h"
#include "engines/StockPosting.h"
#include "support/ScriptedInteraction.h"
#include "support/SeedRows.h"
#include "support/SqlitePlans.h"
#include "support/TestDatabase.h"
#include "support/TestHelpers.h"

#include <array>
#include <map>

using namespace lc;
using namespace lc::bills;
using lc::test::ScriptedInteraction;

using lc::test::dec;
using lc::test::dv;

namespace {

// Literals with Chinese text are UTF-8 bytes in the source, so they must be decoded as UTF-8. The
// fromLatin1 calls elsewhere are for field names, codes and column names, which are plain ASCII.
QString s(const char* text)
{
    return QString::fromUtf8(text);
}

// One line of a receipt as the window fills it: goods, attribute, colour,
// serial, quantity, net price, tax rate and the proposed sale prices.
struct Line {
    // The one field without a default. Like the others it is a borrowed pointer, so text that is
    // not a literal must outlive the Line. An empty code marks a line that
    // SaveChecksTheHeaderThenTheLinesInOrder leaves as newBill() made it.
    const char* goods;
    const char* attribute = "P";
    const char* colour = "01";
    // Empty is right for goods of attribute P; a line of attribute S with no serial is refused at
    // save.
    const char* serial = "";
    const char* qty = "1";
    const char* price = "0";
    // For this and the three sale prices an empty string means "do not write the field", which
    // differs from "0": fillLine writes "0" as a real zero.
    const char* taxRate = "";
    const char* pfj = "";
    const char* lsj = "";
    const char* hyj = "";
};

class PurchaseReceiptTest : public lc::test::AccountSetTest {
protected:
    // Tests change this after the controller is built (the JETJ right, for example) and expect the
    // change to count. SetUp() does not reset it, so a loop over cases must assign every setting
    // its cases vary.
    LoginState state = lc::test::clerkWithBillRights({QStringLiteral("RKD")});
    // Collects what the controller tells the clerk. It keeps earlier messages across bills and
    // cases, so a test clears it where an old text could be taken for the new one.
    ScriptedInteraction ui;

    // Runs once by the framework, and again by the tests that loop over cases and want untouched
    // data. Those tests drop the controller and the account set at the end of each case.
    void SetUp() override
    {
        AccountSetTest::SetUp();
        // A skip in the base SetUp() does not leave this function by itself, so without this
        // return the seeding would go on against a database that was not prepared.
        if (IsSkipped())
            return;
        db::Database& d = db();
        lc::test::addWarehouse(d, QStringLiteral("01"), s("总店"));
        lc::test::addWarehouse(d, QStringLiteral("02"), s("东门店"));
        lc::test::addColour(d, QStringLiteral("01"), s("黑色"));
        // The opening payable of 100 is the base of every payable check: a receipt with 1300 left
        // unpaid must bring it to 1400, and un-approval back to 100.
        lc::test::addPartner(d, QStringLiteral("S01"), s("华强供货商"), 1,
                             {{QStringLiteral("YINFYE"), dv("100")}, {QStringLiteral("WLYE"), dv("-100")}});
        // G1 with margins on three prices (one negative, one with three decimals).
        lc::test::addGoods(d, QStringLiteral("G1"), s("手机壳"),
                           {{QStringLiteral("SXBM"), QStringLiteral("P")}, {QStringLiteral("GZJ"), dv("80")},
                            {QStringLiteral("JJ"), dv("80")}, {QStringLiteral("PFJ"), dv("120")},
                            {QStringLiteral("LSJ"), dv("130")}, {QStringLiteral("HYJ"), dv("125")},
                            {QStringLiteral("P1"), dv("1")}, {QStringLiteral("FD_PFJ"), dv("10")},
                            {QStringLiteral("FD_LSJ"), dv("-5")}, {QStringLiteral("FD1"), dv("12.345")}});
        // G2 has no margins, so generated sale prices must leave its 70, 75 and 72 alone.
        lc::test::addGoods(d, QStringLiteral("G2"), s("数据线"),
                           {{QStringLiteral("SXBM"), QStringLiteral("P")}, {QStringLiteral("GZJ"), dv("50")},
                            {QStringLiteral("JJ"), dv("50")}, {QStringLiteral("PFJ"), dv("70")},
                            {QStringLiteral("LSJ"), dv("75")}, {QStringLiteral("HYJ"), dv("72")}});
        // Goods of attribute S are kept by serial: each line needs one, and stock is looked up by
        // it.
        lc::test::addGoods(d, QStringLiteral("PH"), s("手机"), {{QStringLiteral("SXBM"), QStringLiteral("S")}});
        // The fee goods carry a margin on purpose. Their PFJ must still be 0 after an approval
        // that generates prices, which shows that the attribute F, not a missing margin, keeps
        // them out.
        lc::test::addGoods(d, QStringLiteral("FEE"), s("运费"),
                           {{QStringLiteral("SXBM"), QStringLiteral("F")}, {QStringLiteral("FD_PFJ"), dv("10")}});
    }

    // Each call gives an independent controller on the same database, login state and interaction,
    // so a second one can read back what the first has stored.
    std::unique_ptr<BillController> controller()
    {
        return std::make_unique<BillController>(db(), state, ui, purchaseReceiptBill());
    }

    // Writes the fields one at a time through setValue, as entry in the window would, so that the
    // amounts, the price with tax and the header totals are derived by the document. The tests
    // read those and never write them here. Row r must exist already.
    static void fillLine(BillDocument& doc, int r, const Line& l)
    {
        RecordSet& rs = doc.lines();
        // Text is written even when empty, so a case can blank a colour or serial.
        auto text = [&](const char* f, const char* v) { rs.setValue(r, QString::fromLatin1(f), s(v)); };
        // An empty number is skipped and the field keeps what the new row holds, for example a
        // sale price that was not given.
        auto number = [&](const char* f, const char* v) {
            if (*v)
                rs.setValue(r, QString::fromLatin1(f), dv(v));
        };
        text("SPBM", l.goods);
        // The name is the code plus a suffix, so G1 becomes "G1名称", the text the summary checks
        // look for. The temporary byte array lives until the call returns, so the pointer passed
        // on stays valid.
        text("SPMC", (QString::fromLatin1(l.goods) + s("名称")).toUtf8().constData());
        text("SXBM", l.attribute);
        text("YSBM", l.colour);
        text("CHKH", l.serial);
        number("RT", l.taxRate);
        number("SL", l.qty);
        number("DJ", l.price);
        number("PFJ", l.pfj);
        number("LSJ", l.lsj);
        number("HYJ", l.hyj);
    }

    // A new receipt from S01 into 01 with the lines, saved; XJS paid now.
    QString savedReceipt(BillController& c, const QList<Line>& lines, const char* paidNow = "0",
                         const QString& order = {})
    {
        // EXPECT rather than ASSERT, because a gtest ASSERT can only be used in a function
        // returning void. A failure here is reported, but the helper runs on.
        EXPECT_TRUE(c.newBill()) << ui.lastText().toStdString();
        BillDocument& doc = c.document();
        fillHeader(doc, order);
        // A new bill already has one empty line, so a row is appended only from the second line
        // on; appending for the first as well would leave a blank line on top.
        for (int i = 0; i < lines.size(); ++i) {
            if (i > 0)
                doc.lines().appendRow();
            fillLine(doc, i, lines[i]);
        }
        // The amount paid now decides what goes to the payable: with lines worth 1310 and 10 paid,
        // 1300 stays owed.
        doc.setValue(QStringLiteral("XJS"), dv(paidNow));
        EXPECT_TRUE(c.save(true)) << ui.lastText().toStdString();
        // Read after the save, so it is the number under which the bill is stored and by which the
        // tests query it.
        return doc.number();
    }

    // Fills the fields a save insists on, except the warehouse code CKBM, which must come from the
    // new bill's default. Only the warehouse's name is set here, so a test about the name has to
    // clear it again.
    static void fillHeader(BillDocument& doc, const QString& order = {})
    {
        doc.setValue(QStringLiteral("DWBM"), QStringLiteral("S01"));
        doc.setValue(QStringLiteral("DWMC"), s("华强供货商"));
        doc.setValue(QStringLiteral("CKMC"), s("总店"));
        doc.setValue(QStringLiteral("BMBM"), QStringLiteral("01"));
        doc.setValue(QStringLiteral("JBRBM"), QStringLiteral("001"));
        doc.setValue(QStringLiteral("JSFSBM"), QStringLiteral("01"));
        if (!order.isEmpty())
            doc.setValue(QStringLiteral("ID_DHD"), order);
    }

    QVariant value(const QString& sql, const db::Params& p = {}) { return db().scalar(sql, p); }
    // Reads one value as a Decimal, so amounts are compared exactly and not as floating point.
    Decimal number(const QString& sql, const db::Params& p = {})
    {
        return Decimal::fromVariant(db().scalar(sql, p));
    }
    // The column name is spliced into the statement because SQL cannot bind identifiers; the code
    // is bound. Pass only literal column names.
    Decimal goods(const char* code, const char* column)
    {
        return number(QStringLiteral("select %1 from BM_SP where BM=?").arg(QString::fromLatin1(column)),
                      {QString::fromLatin1(code)});
    }
    Decimal payable() { return number(QStringLiteral("select YINFYE from BM_WLDW where BM='S01'")); }
    // Quantity of one stock row in warehouse 01, or nullopt when there is no row. The difference
    // matters: goods never posted have no row, while posted and reversed goods keep one with
    // quantity 0. Comparing the result with a Decimal fails on nullopt, so such a check also
    // proves that the row exists.
    std::optional<Decimal> stock(const char* goods, const char* colour = "01", const char* serial = "")
    {
        db::Query q = db().query(QStringLiteral("select KCSL from KC_KCDTB where CKBM='01' and SPBM=? and YSBM=? "
                                                "and CHKH=?"),
                                 {QString::fromLatin1(goods), QString::fromLatin1(colour), QString::fromLatin1(serial)});
        if (!q.next())
            return std::nullopt;
        return q.decimal(QStringLiteral("KCSL"));
    }
};

// Each case breaks one thing and names the message expected. The line cases show the priority
// among missing items: colour is named before serial, and serial before quantity, whatever else is
// missing on the line.
TEST_P(PurchaseReceiptTest, SaveChecksTheHeaderThenTheLinesInOrder)
{
    struct Case {
        const char* name;
        const char* emptyField; // header field emptied
        QList<Line> lines;
        const char* message;
    };
    // In "line items" the first line is complete and the second is not, so the check has to go
    // beyond the first row. In the last case the single line has no goods at all, which counts as
    // a bill without details, not as a line with missing fields.
    const QList<Case> cases = {
        {"supplier", "DWBM", {{"G1", "P", "01", "", "1", "5"}}, "还没有填写[供货商]呢！"},
        {"warehouse", "CKBM", {{"G1", "P", "01", "", "1", "5"}}, "还没有填写[仓库]呢！"},
        {"department", "BMBM", {{"G1", "P", "01", "", "1", "5"}}, "还没有填写[部门]呢！"},
        {"handler", "JBRBM", {{"G1", "P", "01", "", "1", "5"}}, "还没有填写[经办人]呢！"},
        {"settlement", "JSFSBM", {{"G1", "P", "01", "", "1", "5"}}, "还没有填写[结算方式]呢！"},
        // A phone line without quantity, serial and colour names the last.
        {"line items", "", {{"G1", "P", "01", "", "1", "5"}, {"PH", "S", "", "", "0", "5"}}, "当前行的[颜色]还没有填写呢！"},
        {"serial after quantity", "", {{"PH", "S", "01", "", "0", "5"}}, "当前行的[串号卡号]还没有填写呢！"},
        {"quantity", "", {{"G1", "P", "01", "", "0", "5"}}, "当前行的[数量]还没有填写呢！"},
        {"only an empty line", "", {{""}}, "还没有填写商品明细呢！"},
    };
    // No fresh account set is needed between cases: every save is refused, so the receipt table
    // must still be empty at the end of each one.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto ctl = controller();
        ASSERT_TRUE(ctl->newBill());
        BillDocument& doc = ctl->document();
        fillHeader(doc);
        for (int i = 0; i < c.lines.size(); ++i) {
            if (i > 0)
                doc.lines().appendRow();
            // A line without goods stays exactly as the new bill or appendRow() made it, as when
            // the clerk never touched it.
            if (*c.lines[i].goods)
                fillLine(doc, i, c.lines[i]);
        }
        // Emptied last, after header and lines are filled, so that the field under test is the one
        // thing missing from the header.
        if (*c.emptyField)
            doc.setValue(QString::fromLatin1(c.emptyField), QVariant());
        // The interaction is shared by all cases; without this a message left from the previous
        // one could satisfy the check.
        ui.clear();
        EXPECT_FALSE(ctl->save(true));
        EXPECT_EQ(ui.lastText(), s(c.message));
        // Counts the whole table, so a header written before the refusal, by this case or an
        // earlier one, would show.
        EXPECT_EQ(value(QStringLiteral("select count(*) from RKD_ZB")).toInt(), 0);
    }
}

// One window saving bill after bill: each new bill's summary comes from
// the kind's name as stored when it is saved (a rename between two saves
// shows in the second), and a kind no longer named leaves the summary the
// clerk gave; the document holds what is stored.
TEST_P(PurchaseReceiptTest, EachNewBillsSummaryTakesTheKindsNameAsItStandsAtItsSave)
{
    auto ctl = controller();
    // Reads the summary from the database, not from the document, so a value changed in memory but
    // not stored would be noticed.
    const auto stored = [&](const QString& no) {
        return value(QStringLiteral("select ZY from RKD_ZB where ID=?"), {no}).toString();
    };
    const QString first = savedReceipt(*ctl, {{"G1", "P", "01", "", "1", "10"}});
    // The summary is the kind's name followed by the goods name of the bill's first line in
    // brackets.
    EXPECT_EQ(stored(first), s("采购入库[G1名称]"));
    const QString second = savedReceipt(*ctl, {{"G2", "P", "01", "", "1", "10"}});
    EXPECT_EQ(stored(second), s("采购入库[G2名称]"));

    // The new name ends in "单", and the summary drops that ending: "进货单" gives "进货[G1名称]". The
    // same controller goes on, so a name remembered from the first two saves would fail below.
    db().exec(QStringLiteral("update GG_PZ set FullName=? where ShortName like 'RKD%'"), {s("进货单")});
    ASSERT_TRUE(ctl->newBill()) << ui.lastText().toStdString();
    fillHeader(ctl->document());
    fillLine(ctl->document(), 0, {"G1", "P", "01", "", "2", "10"});
    // Saved and approved at once.
    ASSERT_TRUE(ctl->approve()) << ui.lastText().toStdString();
    // The number is read after approve(), because this bill was never saved on its own: the
    // approval stored it and gave it one.
    const QString third = ctl->document().number();
    EXPECT_EQ(stored(third), s("进货[G1名称]"));
    EXPECT_EQ(ctl->document().text(QStringLiteral("ZY")), s("进货[G1名称]"));
    EXPECT_EQ(value(QStringLiteral("select SH from RKD_ZB where ID=?"), {third}).toString(), QStringLiteral("T"));

    // With the kind's rows gone there is no name to build a summary from, so the save must keep
    // the handwritten one instead of blanking it or using the last known name.
    db().exec(QStringLiteral("delete from GG_PZ where ShortName like 'RKD%'"));
    ASSERT_TRUE(ctl->newBill()) << ui.lastText().toStdString();
    fillHeader(ctl->document());
    fillLine(ctl->document(), 0, {"G2", "P", "01", "", "1", "10"});
    ctl->document().setValue(QStringLiteral("ZY"), s("手写摘要"));
    ASSERT_TRUE(ctl->save(true)) << ui.lastText().toStdString();
    EXPECT_EQ(stored(ctl->document().number()), s("手写摘要"));
    EXPECT_EQ(ctl->document().text(QStringLiteral("ZY")), s("手写摘要"));
}

TEST_P(PurchaseReceiptTest, SaveDerivesTheHeaderFromTheLines)
{
    // Set before the controller and the new bill exist, since newBill() is what copies the login's
    // defaults into the header.
    state.defaultSettlement = QStringLiteral("01");
    state.defaultSupplier = QStringLiteral("S01");
    auto ctl = controller();
    ASSERT_TRUE(ctl->newBill());
    BillDocument& doc = ctl->document();
    // The defaults of a new bill.
    EXPECT_EQ(doc.value(QStringLiteral("ZDZK")).value<Decimal>(), dec("100"));
    EXPECT_EQ(doc.text(QStringLiteral("CKBM")), QStringLiteral("01"));
    EXPECT_EQ(doc.text(QStringLiteral("JSFSBM")), QStringLiteral("01"));
    EXPECT_EQ(doc.text(QStringLiteral("DWBM")), QStringLiteral("S01"));
    // The new bill comes with one line ready, at discount 100, which means full price.
    ASSERT_EQ(doc.lines().rowCount(), 1);
    EXPECT_EQ(doc.lines().row(0).decimal(QStringLiteral("ZK")), dec("100"));

    fillHeader(doc);
    // Two at 100 net with 13% tax make 200 net and 26 tax; the second line, three at 10 without a
    // rate, adds 30 and no tax. Together that is quantity 5, net 230, tax 26 and total 256.
    fillLine(doc, 0, {"G1", "P", "01", "", "2", "100", "13"});
    doc.lines().appendRow();
    fillLine(doc, 1, {"G2", "P", "01", "", "3", "10"});
    // Date and term in days give the due date: 12 March plus 30 days is 11 April, as March has 31
    // days.
    doc.setValue(QStringLiteral("RQ"), QDateTime(QDate(2024, 3, 12), QTime(0, 0)));
    doc.setValue(QStringLiteral("FKQX"), 30);
    doc.setValue(QStringLiteral("PJLX"), QStringLiteral("x"));
    // The reduction, and an amount due other than the total, need JETJ
    // whatever writes them, not only the window's box.
    ui.clear();
    // Written straight to the header's record set, not through the document's setValue, to show
    // that the refusal sits below the window. setText reports it by returning false.
    EXPECT_FALSE(doc.header().setText(0, QStringLiteral("TJE"), QStringLiteral("6")));
    EXPECT_FALSE(doc.header().setText(0, QStringLiteral("YJS"), QStringLiteral("250")));
    EXPECT_TRUE(ui.lastText().startsWith(s("对不起，您没有["))) << ui.lastText().toStdString();
    // A refused write must leave the amount due at the full total, 230 + 26.
    EXPECT_EQ(doc.value(QStringLiteral("YJS")).value<Decimal>(), dec("256"));
    // Granted while the bill is open; the same reduction that was refused a moment ago must now go
    // through.
    state.otherRights = QStringLiteral("'JETJ'");
    // The reduction lowers the amount due from 256 to 250. Of that 50 is paid now, so 50 counts as
    // settled and 200 stays open.
    doc.setValue(QStringLiteral("TJE"), dv("6"));
    doc.setValue(QStringLiteral("XJS"), dv("50"));
    ASSERT_TRUE(ctl->save(true)) << ui.lastText().toStdString();

    // Fetched after the first save. The date and amount checks further down still read this row,
    // although the bill is saved once more in between.
    db::Query h = db().query(QStringLiteral("select * from RKD_ZB where ID=?"), {doc.number()});
    ASSERT_TRUE(h.next());
    EXPECT_EQ(h.text(QStringLiteral("ZY")), s("采购入库[G1名称]"));
    // A goods name as long as the column allows: the summary is cut to its width.
    doc.lines().setValue(0, QStringLiteral("SPMC"), QString(50, u'长'));
    // The summary's opening "采购入库[" is 5 characters, so only 45 of the name's 50 fit a width of 50
    // and the closing bracket is cut off too. Without the cut a database that enforces column
    // widths would refuse the save.
    ASSERT_TRUE(ctl->save(true)) << ui.lastText().toStdString();
    EXPECT_EQ(value(QStringLiteral("select ZY from RKD_ZB where ID=?"), {doc.number()}).toString(),
              QString(s("采购入库[") + QString(45, u'长')));
    EXPECT_EQ(h.dateTime(QStringLiteral("FKQZ")).date(), QDate(2024, 4, 11));
    EXPECT_EQ(h.text(QStringLiteral("PJLX")), QStringLiteral("0")); // not a digit: the first kind
    const std::map<const char*, const char*> expected = {{"ZSL", "5"},   {"ZJE", "230"}, {"ZSE", "26"},
                                                          {"ZHJ", "256"}, {"YJS", "250"}, {"XJS", "50"},
                                                          {"EJS", "50"},  {"WJS", "200"}};
    // The field names are only looked up one by one, so the map's order, which follows the
    // pointers, does not matter.
    for (const auto& [field, amount] : expected)
        EXPECT_EQ(h.decimal(QString::fromLatin1(field)), dec(amount)) << field;
    // The 50 paid now is also stored as the bill's first settlement row, not just as a header
    // amount.
    EXPECT_EQ(number(QStringLiteral("select JSJE from RKD_JS where ID=? and XH=1"), {doc.number()}), dec("50"));
    // The price with tax was never entered: 100 at 13% gives 113.
    EXPECT_EQ(number(QStringLiteral("select DJ_HS from RKD_MX where ID=? and XH=1"), {doc.number()}), dec("113"));
}

// Works on the document in memory; nothing is saved, so every value checked comes from the
// derivations that run when a field is set.
TEST_P(PurchaseReceiptTest, WholeBillDiscountRepricesEveryLine)
{
    auto ctl = controller();
    ASSERT_TRUE(ctl->newBill());
    BillDocument& doc = ctl->document();
    fillLine(doc, 0, {"G1", "P", "01", "", "2", "100"});
    doc.lines().appendRow();
    fillLine(doc, 1, {"G2", "P", "01", "", "1", "40"});
    EXPECT_TRUE(doc.lines().row(0).isNull(QStringLiteral("ZKJE"))); // no discount: empty, not 0
    // At 90 the first line goes from 100 to 90, so two make 180 and the discount is 200 - 180 =
    // 20. The second goes from 40 to 36 and gives up 4. The header then shows 216 net and 24
    // discount.
    doc.setValue(QStringLiteral("ZDZK"), dv("90"));
    const RecordRow first = doc.lines().row(0);
    EXPECT_EQ(first.decimal(QStringLiteral("ZK")), dec("90"));
    EXPECT_EQ(first.decimal(QStringLiteral("DJ")), dec("90"));
    EXPECT_EQ(first.decimal(QStringLiteral("JE")), dec("180"));
    EXPECT_EQ(first.decimal(QStringLiteral("ZKJE")), dec("20"));
    EXPECT_EQ(doc.lines().row(1).decimal(QStringLiteral("DJ")), dec("36"));
    EXPECT_EQ(doc.value(QStringLiteral("ZJE")).value<Decimal>(), dec("216"));
    EXPECT_EQ(doc.value(QStringLiteral("ZZK")).value<Decimal>(), dec("24"));
    // A line added afterwards starts with the bill's discount.
    const int r = doc.lines().appendRow();
    EXPECT_EQ(doc.lines().row(r).decimal(QStringLiteral("ZK")), dec("90"));
}

// The goods' prices after approving one bill: G1 (margins 10, -5, 0 and
// 12.345 on PFJ, LSJ, HYJ, P1), G2 (no margins) and fee goods.
TEST_P(PurchaseReceiptTest, ApprovalWritesTheGoodsPricesByTheRules)
{
    struct Case {
        const char* name;
        // Decides which line price is written to the goods' GZJ: DJ, the net price, or DJ_HS, the
        // price with tax. JJ takes the net price under both rules.
        const char* rule;
        bool autoPrices;
        // Becomes salePricesEditedFlag() on the document. The lines carry sale prices in every
        // case, but they are written back only when this is set.
        bool typed;    // a sale price was typed on a line
        bool perStore; // 分仓库(门店)填写售价
        // Net prices as entered on the lines of G1 and G2; "0" stands for goods received free of
        // charge.
        const char* g1Price;
        const char* g2Price;
        std::map<std::string, const char*> goods; // "G1.GZJ" -> value
        std::map<std::string, const char*> store; // "G1.PFJ" -> value in SP_Price of 01
        // G1's typed LSJ and HYJ, G2's typed PFJ (the defaults: all typed)
        std::array<const char*, 3> zeroed = {"160", "155", "71"};
    };
    // Margins are percentages of the net price: at 100, the margin 10 gives PFJ 110, -5 gives LSJ
    // 95 and 12.345 gives P1 112.345, rounded to 112.35. A margin of 0 means "not generated", so
    // HYJ stays 125. With tax the tracked price of G1 is 100 plus 13%, 113, while the cost stays
    // 100. In the last case the store's row for G1 is new, so an untyped LSJ reads 0, whereas G2's
    // existing row keeps its 1.
    const QList<Case> cases = {
        {"net price, nothing typed", "DJ", false, false, false, "100", "40",
         {{"G1.GZJ", "100"}, {"G1.JJ", "100"}, {"G1.PFJ", "120"}, {"G1.LSJ", "130"}, {"G2.GZJ", "40"},
          {"G2.PFJ", "70"}, {"FEE.GZJ", "0"}, {"FEE.PFJ", "0"}},
         {}},
        {"price with tax is tracked, the net price is the cost", "DJ_HS", false, false, false, "100", "40",
         {{"G1.GZJ", "113"}, {"G1.JJ", "100"}, {"G2.GZJ", "40"}, {"G2.JJ", "40"}},
         {}},
        {"price 0 keeps the purchase prices", "DJ", false, false, false, "100", "0",
         {{"G2.GZJ", "50"}, {"G2.JJ", "50"}, {"G1.GZJ", "100"}},
         {}},
        {"generated sale prices", "DJ", true, false, false, "100", "40",
         {{"G1.PFJ", "110"}, {"G1.LSJ", "95"}, {"G1.HYJ", "125"}, {"G1.P1", "112.35"}, {"G2.PFJ", "70"},
          {"G2.LSJ", "75"}, {"FEE.PFJ", "0"}},
         {}},
        {"generated from price 0 keeps the sale prices", "DJ", true, false, false, "0", "40",
         {{"G1.GZJ", "80"}, {"G1.JJ", "80"}, {"G1.PFJ", "120"}, {"G1.LSJ", "130"}, {"G1.HYJ", "125"}, {"G1.P1", "1"}},
         {}},
        {"generated wins over typed", "DJ", true, true, false, "100", "40",
         {{"G1.PFJ", "110"}, {"G2.PFJ", "70"}},
         {}},
        {"typed on one line writes every line", "DJ", false, true, false, "100", "40",
         {{"G1.PFJ", "150"}, {"G1.LSJ", "160"}, {"G1.HYJ", "155"}, {"G2.PFJ", "71"}, {"G2.LSJ", "76"},
          {"G2.HYJ", "73"}, {"FEE.PFJ", "0"}},
         {}},
        {"typed per store", "DJ", false, true, true, "100", "40",
         {{"G1.PFJ", "120"}, {"G1.GZJ", "100"}, {"G2.PFJ", "70"}},
         {{"G1.PFJ", "150"}, {"G1.HYJ", "155"}, {"G2.PFJ", "71"}, {"G2.LSJ", "76"}}},
        {"typed 0 or empty keeps the goods' price", "DJ", false, true, false, "100", "40",
         {{"G1.PFJ", "150"}, {"G1.LSJ", "130"}, {"G1.HYJ", "125"}, {"G2.PFJ", "70"}, {"G2.LSJ", "76"}},
         {},
         {"0", "", "0"}},
        {"typed 0 per store keeps the store's price", "DJ", false, true, true, "100", "40",
         {{"G2.PFJ", "70"}},
         {{"G1.PFJ", "150"}, {"G1.LSJ", "0"}, {"G2.PFJ", "1"}, {"G2.LSJ", "76"}},
         {"0", "", "0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Prices written by one case would be the starting prices of the next, so each one seeds
        // again.
        SetUp(); // a fresh account set per case
        // G2 already has a price row in store 01, G1 none.
        db().insertRow(QStringLiteral("SP_Price"), {{QStringLiteral("CKBM"), QStringLiteral("01")},
                                                   {QStringLiteral("SPBM"), QStringLiteral("G2")},
                                                   {QStringLiteral("PFJ"), dv("1")}});
        // The login state lives on from case to case, so the price rule and the automatic prices
        // are both assigned every time, before the controller is built.
        state.purchasePriceRule = QString::fromLatin1(c.rule);
        state.autoSalePrices = c.autoPrices;
        auto ctl = controller();
        const QString no = savedReceipt(*ctl,
                                        {{"G1", "P", "01", "", "2", c.g1Price, "13", "150", c.zeroed[0], c.zeroed[1]},
                                         {"G2", "P", "01", "", "1", c.g2Price, "", c.zeroed[2], "76", "73"},
                                         {"FEE", "F", "", "", "1", "10", "", "9", "9", "9"}});
        // Set after the save and before approve(), which is where the sale prices are written
        // back. Both flags are set in every case, false included, so the case table alone decides
        // the branch taken.
        ctl->document().setFlag(salePricesEditedFlag(), c.typed);
        ctl->document().setFlag(perStorePricesFlag(), c.perStore, BillDocument::FlagLife::Window);
        ASSERT_TRUE(ctl->approve()) << ui.lastText().toStdString();
        for (const auto& [key, expected] : c.goods) {
            // Splits a key such as "G1.PFJ" at the dot into the goods code and the column to read.
            const QString k = QString::fromStdString(key);
            EXPECT_EQ(goods(k.section(u'.', 0, 0).toLatin1().constData(), k.section(u'.', 1).toLatin1().constData()),
                      dec(expected))
                << key;
        }
        // Every case must record the supplier on G2, also the one where its price is 0 and the
        // purchase prices are kept.
        const bool lastSupplier = value(QStringLiteral("select GHSBM from BM_SP where BM='G2'")).toString()
                                  == QLatin1String("S01");
        EXPECT_TRUE(lastSupplier);
        // The fee line is in each receipt with typed sale prices of 9, yet neither supplier nor
        // prices may reach its goods row.
        EXPECT_TRUE(value(QStringLiteral("select GHSBM from BM_SP where BM='FEE'")).toString().isEmpty());
        for (const auto& [key, expected] : c.store) {
            const QString k = QString::fromStdString(key);
            EXPECT_EQ(number(QStringLiteral("select %1 from SP_Price where CKBM='01' and SPBM=?").arg(k.section(u'.', 1)),
                             {k.section(u'.', 0, 0)}),
                      dec(expected))
                << key;
        }
        // Per store, G1 gets a new row that also carries the warehouse's name, and G2's seeded row
        // is updated in place, hence two rows and none for the fee. Without the setting the one
        // seeded row stays alone.
        if (c.perStore) {
            EXPECT_EQ(value(QStringLiteral("select CKMC from SP_Price where CKBM='01' and SPBM='G1'")).toString(), s("总店"));
            EXPECT_EQ(value(QStringLiteral("select count(*) from SP_Price")).toInt(), 2);
        } else {
            EXPECT_EQ(value(QStringLiteral("select count(*) from SP_Price")).toInt(), 1);
        }
        // The controller was built on the set's database, so it has to go first; releasing the set
        // before it would leave it with a dangling reference. The next SetUp() then starts from
        // nothing.
        ctl.reset();
        set.reset();
    }
}

// The warehouse's name is saved with its code, however the code came: the
// new bill's default, or a code set by the program after another name; so
// by the window's approval of a new bill, which then holds the bill as
// stored, its summary too.
TEST_P(PurchaseReceiptTest, WarehouseNameIsSavedWithItsCode)
{
    state.defaultWarehouse = QStringLiteral("01");
    auto c = controller();
    ASSERT_TRUE(c->newBill());
    BillDocument& doc = c->document();
    fillHeader(doc);
    // fillHeader has just written the name; clearing it leaves the code alone, so a correct name
    // after the save can only have been looked up.
    doc.setValue(QStringLiteral("CKMC"), QString());
    fillLine(doc, 0, {"G1", "P", "01", "", "1", "10"});
    ASSERT_TRUE(c->save(true)) << ui.lastText().toStdString();
    const QString no = doc.number();
    EXPECT_EQ(value(QStringLiteral("select CKMC from RKD_ZB where ID=?"), {no}).toString(), s("总店"));
    EXPECT_EQ(doc.text(QStringLiteral("CKMC")), s("总店"));

    // Only the code changes and the document still holds "总店". The save must replace that old
    // name, not merely fill an empty one.
    doc.setValue(QStringLiteral("CKBM"), QStringLiteral("02"));
    ASSERT_TRUE(c->save(true)) << ui.lastText().toStdString();
    EXPECT_EQ(value(QStringLiteral("select CKMC from RKD_ZB where ID=?"), {no}).toString(), s("东门店"));

    // The reference doc is used on after newBill(): the controller reuses its document object.
    ASSERT_TRUE(c->newBill());
    fillHeader(doc);
    doc.setValue(QStringLiteral("CKMC"), QString());
    fillLine(doc, 0, {"G1", "P", "01", "", "1", "10"});
    ASSERT_TRUE(c->approve()) << ui.lastText().toStdString();
    // A second controller loads the bill from the database, so the comparison sets what the first
    // window holds against what is really stored.
    auto fresh = controller();
    fresh->loadBill(doc.number());
    const RecordSet& stored = fresh->document().header();
    for (int f = 0; f < stored.fieldCount(); ++f) {
        const QString name = stored.field(f).name;
        SCOPED_TRACE(name.toStdString());
        // Null is compared apart from the value, so that an empty text or a zero in the document
        // cannot pass for a stored null.
        EXPECT_EQ(doc.header().row(0).isNull(name), stored.row(0).isNull(name));
        EXPECT_EQ(doc.header().row(0).value(name), stored.row(0).value(name));
    }
    // Two fields equal in both places could still both be empty, so the name and the summary are
    // also checked by themselves.
    EXPECT_EQ(doc.text(QStringLiteral("CKMC")), s("总店"));
    EXPECT_FALSE(doc.text(QStringLiteral("ZY")).isEmpty());
}

TEST_P(PurchaseReceiptTest, UnapprovalReversesStockOrderAndPayableButNotPrices)
{
    // An approved purchase order with one open line of G1 in colour 01.
    db().insertRow(QStringLiteral("DHD_ZB"), {{QStringLiteral("ID"), QStringLiteral("D1")},
                                             {QStringLiteral("DWBM"), QStringLiteral("S01")},
                                             {QStringLiteral("SH"), QStringLiteral("T")}});
    // The order line names the goods as "g1" while the receipt says "G1": the arrival must be
    // booked although the case differs. 5 pieces are open and none has arrived.
    db().insertRow(QStringLiteral("DHD_MX"), {{QStringLiteral("ID"), QStringLiteral("D1")},
                                             {QStringLiteral("XH"), 1},
                                             {QStringLiteral("SPBM"), QStringLiteral("g1")},
                                             {QStringLiteral("YSBM"), QStringLiteral("01")},
                                             {QStringLiteral("YDSL"), dv("0")},
                                             {QStringLiteral("WDSL"), dv("5")}});
    auto ctl = controller();
    // Two lines of G1 against the one order line; a fee line moves no stock.
    const QString no = savedReceipt(*ctl,
                                    {{"G1", "P", "01", "", "2", "100"},
                                     {"G1", "P", "01", "", "1", "100"},
                                     {"FEE", "F", "", "", "1", "10"},
                                     {"PH", "S", "01", "IMEI1", "1", "1000"}},
                                    "10", QStringLiteral("D1"));
    ASSERT_TRUE(ctl->approve()) << ui.lastText().toStdString();
    EXPECT_EQ(ui.lastText(), s("审核通过成功！"));
    // The two lines of G1 share goods, colour and empty serial, so they are posted to one stock
    // row, 2 + 1 = 3. The phone has its own row by serial.
    EXPECT_EQ(stock("G1"), dec("3"));
    EXPECT_EQ(stock("PH", "01", "IMEI1"), dec("1"));
    EXPECT_FALSE(stock("FEE", ""));
    // The stock row also takes the value, 3 at 100, and the supplier and date of the receipt.
    db::Query row = db().query(QStringLiteral("select KCJE,DWBM,DWMC,RKRQ from KC_KCDTB where SPBM='G1'"));
    ASSERT_TRUE(row.next());
    EXPECT_EQ(row.decimal(QStringLiteral("KCJE")), dec("300"));
    EXPECT_EQ(row.text(QStringLiteral("DWBM")), QStringLiteral("S01"));
    EXPECT_EQ(row.text(QStringLiteral("DWMC")), s("华强供货商"));
    EXPECT_TRUE(row.dateTime(QStringLiteral("RKRQ")).isValid());
    // Both receipt lines count against the single order line: arrived goes from 0 to 3 and open
    // from 5 to 2. Booking just one of them would leave 3 or 4 open.
    EXPECT_EQ(number(QStringLiteral("select YDSL from DHD_MX where ID='D1'")), dec("3"));
    EXPECT_EQ(number(QStringLiteral("select WDSL from DHD_MX where ID='D1'")), dec("2"));
    EXPECT_EQ(payable(), dec("1400")); // 100 + WJS (1310 - 10)
    EXPECT_EQ(goods("G1", "GZJ"), dec("100"));
    EXPECT_EQ(value(QStringLiteral("select SH from RKD_ZB where ID=?"), {no}).toString(), QStringLiteral("T"));

    ASSERT_TRUE(ctl->unapprove()) << ui.lastText().toStdString();
    // The stock rows are brought back to 0, not deleted; a missing row would give nullopt and fail
    // here.
    EXPECT_EQ(stock("G1"), dec("0"));
    EXPECT_EQ(stock("PH", "01", "IMEI1"), dec("0"));
    EXPECT_EQ(number(QStringLiteral("select KCJE from KC_KCDTB where SPBM='G1'")), dec("0"));
    EXPECT_EQ(number(QStringLiteral("select YDSL from DHD_MX where ID='D1'")), dec("0"));
    EXPECT_EQ(number(QStringLiteral("select WDSL from DHD_MX where ID='D1'")), dec("5"));
    EXPECT_EQ(payable(), dec("100"));
    // The purchase price stays at this receipt's 100 and does not return to the 80 it had before.
    // The last supplier is kept as well.
    EXPECT_EQ(goods("G1", "GZJ"), dec("100")); // prices stay
    EXPECT_EQ(value(QStringLiteral("select GHSBM from BM_SP where BM='G1'")).toString(), QStringLiteral("S01"));
    EXPECT_EQ(value(QStringLiteral("select SH from RKD_ZB where ID=?"), {no}).toString(), QStringLiteral("F"));

    // Approving again reposts the same quantities.
    ASSERT_TRUE(ctl->approve()) << ui.lastText().toStdString();
    // The same totals as after the first approval; leftovers of the reversal would show as a
    // different quantity or payable.
    EXPECT_EQ(stock("G1"), dec("3"));
    EXPECT_EQ(payable(), dec("1400"));
}

// Every approval takes the set's next approval number; a bill keeps the
// identity of its first approval through an un-approval, change and approval
// again (which numbers it after the bills approved meanwhile). A new bill
// saved from a document that carried both (as a copy would) starts without.
TEST_P(PurchaseReceiptTest, ApprovalsAreNumberedInTheSetsOrderAndABillKeepsItsIdentity)
{
    auto ctl = controller();
    // Returns the approval number and the identity as stored. Trimmed, so that padding by the
    // database cannot make two equal identities differ.
    const auto approvalOf = [&](const QString& no) {
        db::Query q = db().query(QStringLiteral("select SHXH,DJBS from RKD_ZB where ID=?"), {no});
        EXPECT_TRUE(q.next());
        return std::pair{q.value(0).toLongLong(), q.text(QStringLiteral("DJBS")).trimmed()};
    };
    const QString first = savedReceipt(*ctl, {{"G1", "P", "01", "", "1", "10"}});
    ASSERT_TRUE(ctl->approve()) << ui.lastText().toStdString();
    const auto [firstOrder, identity] = approvalOf(first);
    EXPECT_FALSE(identity.isEmpty());
    const QString second = savedReceipt(*ctl, {{"G2", "P", "01", "", "1", "10"}});
    ASSERT_TRUE(ctl->approve()) << ui.lastText().toStdString();
    // Only the order is checked, not a step of exactly one.
    EXPECT_GT(approvalOf(second).first, firstOrder);
    EXPECT_NE(approvalOf(second).second, identity);

    // The controller stands on the second bill by now, so it must go back to the first before
    // un-approving.
    ASSERT_TRUE(ctl->moveTo(first));
    ASSERT_TRUE(ctl->unapprove()) << ui.lastText().toStdString();
    // Changed while un-approved and then approved without a save in between, so that the new
    // number and the kept identity are tested on a bill that really changed.
    ctl->document().lines().setValue(0, QStringLiteral("SL"), dv("2"));
    ASSERT_TRUE(ctl->approve()) << ui.lastText().toStdString();
    // The first bill now stands after the second in approval order, although it was approved
    // before it the first time.
    EXPECT_GT(approvalOf(first).first, approvalOf(second).first);
    EXPECT_EQ(approvalOf(first).second, identity);

    ASSERT_TRUE(ctl->newBill());
    fillHeader(ctl->document());
    fillLine(ctl->document(), 0, {"G1", "P", "01", "", "1", "10"});
    // Both values are planted by hand in an unsaved bill. The save must store null for them, or
    // two bills would share one identity.
    ctl->document().setValue(QStringLiteral("SHXH"), 7);
    ctl->document().setValue(QStringLiteral("DJBS"), identity);
    ASSERT_TRUE(ctl->save(true)) << ui.lastText().toStdString();
    EXPECT_TRUE(value(QStringLiteral("select DJBS from RKD_ZB where ID=?"), {ctl->document().number()}).isNull());
    EXPECT_TRUE(value(QStringLiteral("select SHXH from RKD_ZB where ID=?"), {ctl->document().number()}).isNull());
}

// Prices with more decimals than the goods' price columns keep (four): a
// line price and the generated and typed sale prices at six price decimals.
// Every database stores the same rounded values in the goods row and the
// store's row; un-approval keeps them and approving again writes them again.
TEST_P(PurchaseReceiptTest, GoodsPricesAreStoredAlikeBeyondTheColumnsDecimals)
{
    struct Case {
        const char* name;
        bool autoPrices;
        bool perStore;
        std::map<std::string, const char*> goods; // "G1.GZJ" -> value
        std::map<std::string, const char*> store; // "G1.PFJ" -> value in SP_Price of 01
    };
    // Values are rounded half up to four decimals: 100.123456 becomes 100.1235 and a typed
    // 160.00005 becomes 160.0001. Generated prices start from the rounded price: 100.1235 plus 10%
    // is 110.13585, stored as 110.1359, while the unrounded price would have given 110.1358.
    const QList<Case> cases = {
        {"generated", true, false,
         {{"G1.GZJ", "100.1235"}, {"G1.JJ", "100.1235"}, {"G1.PFJ", "110.1359"}, {"G1.LSJ", "95.1173"},
          {"G1.P1", "112.4837"}, {"G2.GZJ", "40.0001"}},
         {}},
        {"typed on the goods", false, false,
         {{"G1.GZJ", "100.1235"}, {"G1.PFJ", "150.0001"}, {"G1.LSJ", "160.0001"}, {"G2.PFJ", "71.0001"}},
         {}},
        {"typed per store", false, true,
         {{"G1.GZJ", "100.1235"}, {"G1.PFJ", "120"}},
         {{"G1.PFJ", "150.0001"}, {"G1.LSJ", "160.0001"}, {"G2.PFJ", "71.0001"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp(); // a fresh account set per case
        // Six decimals let the document keep the long prices, so the rounding to four happens on
        // the way into the goods and store rows.
        state.priceDecimals = 6;
        state.purchasePriceRule = QStringLiteral("DJ");
        state.autoSalePrices = c.autoPrices;
        auto ctl = controller();
        savedReceipt(*ctl, {{"G1", "P", "01", "", "2", "100.123456", "", "150.000123", "160.00005", "155"},
                            {"G2", "P", "01", "", "1", "40.000123", "", "71.000096", "", ""}});
        // Sale prices count as typed exactly in the cases that do not generate them.
        ctl->document().setFlag(salePricesEditedFlag(), !c.autoPrices);
        ctl->document().setFlag(perStorePricesFlag(), c.perStore, BillDocument::FlagLife::Window);
        // Run three times against the same expectations: after approval, after un-approval, which
        // must not touch prices, and after the second approval, which must not round them a second
        // time to something else.
        const auto check = [&] {
            for (const auto& [key, expected] : c.goods) {
                const QString k = QString::fromStdString(key);
                EXPECT_EQ(goods(k.section(u'.', 0, 0).toLatin1().constData(), k.section(u'.', 1).toLatin1().constData()),
                          dec(expected))
                    << key;
            }
            for (const auto& [key, expected] : c.store) {
                const QString k = QString::fromStdString(key);
                EXPECT_EQ(number(QStringLiteral("select %1 from SP_Price where CKBM='01' and SPBM=?").arg(k.section(u'.', 1)),
                                 {k.section(u'.', 0, 0)}),
                          dec(expected))
                    << key;
            }
        };
        ASSERT_TRUE(ctl->approve()) << ui.lastText().toStdString();
        check();
        ASSERT_TRUE(ctl->unapprove()) << ui.lastText().toStdString();
        check();
        ASSERT_TRUE(ctl->approve()) << ui.lastText().toStdString();
        check();
        ctl.reset();
        set.reset();
    }
}

TEST_P(PurchaseReceiptTest, CopiedOrderLinesArePricedAndTheOrderReceives)
{
    db().insertRow(QStringLiteral("DHD_ZB"), {{QStringLiteral("ID"), QStringLiteral("D1")},
                                             {QStringLiteral("DWBM"), QStringLiteral("S01")},
                                             {QStringLiteral("SH"), QStringLiteral("T")}});
    int xh = 0;
    for (const auto& [goods, open] : {std::pair{"G1", "3"}, std::pair{"G2", "0"}})
        db().insertRow(QStringLiteral("DHD_MX"), {{QStringLiteral("ID"), QStringLiteral("D1")},
                                                 {QStringLiteral("XH"), ++xh},
                                                 {QStringLiteral("SPBM"), QString::fromLatin1(goods)},
                                                 {QStringLiteral("SXBM"), QStringLiteral("P")},
                                                 {QStringLiteral("YSBM"), QStringLiteral("01")},
                                                 {QStringLiteral("SL"), dv("3")},
                                                 {QStringLiteral("YJ"), dv("100")},
                                                 {QStringLiteral("DJ"), dv("100")},
                                                 {QStringLiteral("DJ_HS"), dv("100")},
                                                 {QStringLiteral("YDSL"), dv("0")},
                                                 {QStringLiteral("WDSL"), dv(open)}});
    // The store's own price row for G1 only.
    db().insertRow(QStringLiteral("SP_Price"), {{QStringLiteral("CKBM"), QStringLiteral("01")},
                                               {QStringLiteral("SPBM"), QStringLiteral("G1")},
                                               {QStringLiteral("PFJ"), dv("111")},
                                               {QStringLiteral("LSJ"), dv("112")},
                                               {QStringLiteral("HYJ"), dv("113")}});
    auto ctl = controller();
    ASSERT_TRUE(ctl->newBill());
    BillDocument& doc = ctl->document();
    fillHeader(doc);
    // Must be set before the lines are copied, because the copy then decides whether the sale
    // prices come from the store's row or the goods'.
    doc.setFlag(perStorePricesFlag(), true, BillDocument::FlagLife::Window);
    const QList<CopySource> sources = copySourcesFor(purchaseReceiptBill().kind);
    // The receipt can be copied from two kinds of source; the first is the purchase order, as the
    // ID_DHD filled below shows. The check also guards the index used next.
    ASSERT_EQ(sources.size(), 2);
    EXPECT_EQ(copyLinesFrom(db(), doc, sources[0], QStringLiteral("D1"), receiptLineDerivation(db(), state, ui)), 2);
    EXPECT_EQ(doc.text(QStringLiteral("ID_DHD")), QStringLiteral("D1"));
    const RecordRow first = doc.lines().row(0);
    EXPECT_EQ(first.decimal(QStringLiteral("SL")), dec("3"));
    EXPECT_EQ(first.decimal(QStringLiteral("JE")), dec("300"));
    EXPECT_EQ(first.decimal(QStringLiteral("PFJ")), dec("111")); // the store's price
    EXPECT_EQ(doc.lines().row(1).decimal(QStringLiteral("LSJ")), dec("75")); // no store row: the goods'
    // The total is derived from the copied lines: 3 at 100 for G1 and nothing for G2's quantity of
    // 0.
    EXPECT_EQ(doc.value(QStringLiteral("ZHJ")).value<Decimal>(), dec("300"));
    // The order line with nothing open comes over with quantity 0 and is refused.
    EXPECT_FALSE(ctl->save(true));
    EXPECT_EQ(ui.lastText(), s("当前行的[数量]还没有填写呢！"));
    // With the line of G2 gone the remaining one is complete, so the next refusal can only come
    // from the order.
    ASSERT_TRUE(doc.lines().deleteRow(1));
    // An order un-approved meanwhile is never moved: the receipt waits for it.
    db().exec(QStringLiteral("update DHD_ZB set SH='F' where ID='D1'"));
    EXPECT_FALSE(ctl->approve());
    EXPECT_EQ(ui.lastText(), orderNotApprovedMessage(QStringLiteral("D1")));
    // The refused approval must not have booked any arrival: all 3 are still open.
    EXPECT_EQ(number(QStringLiteral("select WDSL from DHD_MX where ID='D1' and XH=1")), dec("3"));
    // Once the order is approved again, the same document goes through without being entered anew,
    // and the 3 pieces move from open to arrived.
    db().exec(QStringLiteral("update DHD_ZB set SH='T' where ID='D1'"));
    ASSERT_TRUE(ctl->approve()) << ui.lastText().toStdString();
    EXPECT_EQ(number(QStringLiteral("select WDSL from DHD_MX where ID='D1' and XH=1")), dec("0"));
    EXPECT_EQ(number(QStringLiteral("select YDSL from DHD_MX where ID='D1' and XH=1")), dec("3"));
}

TEST_P(PurchaseReceiptTest, SupplierLastPricesRepriceTheLines)
{
    // An earlier receipt from S01 priced G1 at 77 (the newer of two).
    for (const auto& [id, day, price] : {std::tuple{"R0", 10, "70"}, std::tuple{"R1", 11, "77"}}) {
        db().insertRow(QStringLiteral("RKD_ZB"), {{QStringLiteral("ID"), QString::fromLatin1(id)},
                                                 {QStringLiteral("DWBM"), QStringLiteral("S01")},
                                                 {QStringLiteral("RQ"), QDateTime(QDate(2024, 3, day), QTime(0, 0))}});
        db().insertRow(QStringLiteral("RKD_MX"), {{QStringLiteral("ID"), QString::fromLatin1(id)},
                                                 {QStringLiteral("XH"), 1},
                                                 {QStringLiteral("SPBM"), QStringLiteral("G1")},
                                                 {QStringLiteral("YJ"), dv(price)},
                                                 {QStringLiteral("YJ_HS"), dv(price)},
                                                 {QStringLiteral("ZK"), dv("100")},
                                                 {QStringLiteral("DJ"), dv(price)},
                                                 {QStringLiteral("DJ_HS"), dv(price)}});
    }
    auto ctl = controller();
    ASSERT_TRUE(ctl->newBill());
    BillDocument& doc = ctl->document();
    fillHeader(doc);
    fillLine(doc, 0, {"G1", "P", "01", "", "2", "100"});
    doc.lines().appendRow();
    fillLine(doc, 1, {"G2", "P", "01", "", "3", "9"});
    // The bill's discount is there to show that it is not applied on top of the supplier's last
    // price, which was stored with a discount of 100.
    doc.setValue(QStringLiteral("ZDZK"), dv("90"));
    LineEntry entry(db(), state, ui, doc);
    // Works through the line entry on the open document, replacing the prices typed above, 100 and
    // 9, and letting the amounts follow.
    repriceForSupplier(db(), state, entry);
    // The last price is taken as it was, 77 and not 77 at 90%, so two pieces make 154.
    EXPECT_EQ(doc.lines().row(0).decimal(QStringLiteral("DJ")), dec("77"));
    EXPECT_EQ(doc.lines().row(0).decimal(QStringLiteral("JE")), dec("154"));
    // No receipt of G2 from S01: its JJ under the bill discount.
    EXPECT_EQ(doc.lines().row(1).decimal(QStringLiteral("ZK")), dec("90"));
    // The goods' JJ of 50 is the price after discount, not reduced again to 45, so three pieces
    // make 150 and the bill's net total is 154 + 150 = 304.
    EXPECT_EQ(doc.lines().row(1).decimal(QStringLiteral("DJ")), dec("50"));
    EXPECT_EQ(doc.lines().row(1).decimal(QStringLiteral("JE")), dec("150"));
    EXPECT_EQ(doc.value(QStringLiteral("ZJE")).value<Decimal>(), dec("304"));
}

// Once the planner has statistics (ANALYZE, PRAGMA optimize), a receipt of
// many phones is still saved and approved by seeking the rows it reads: no
// statement reads the stock or the receipts whole, nor builds a Bloom filter
// over them.
TEST_P(PurchaseReceiptTest, ManyLinesSeekTheirRowsOnAnAnalysedSet)
{
    // Query plans and the helpers that read them here are SQLite's own, so on the other database
    // there is nothing to check.
    if (kind() != db::DbKind::SQLite)
        GTEST_SKIP() << "SQLite's planner";
    db::Database& d = db();
    // Adds 20000 phones in stock, shared evenly between the two warehouses, all of one goods code
    // and colour. Only the serial tells them apart, so a search by goods alone would visit every
    // one of them.
    d.exec(QStringLiteral("with recursive n(i) as (select 1 union all select i+1 from n where i<20000) "
                          "insert into KC_KCDTB(CKBM,SPBM,YSBM,YSMC,CHKH,SXBM,KCSL,KCJE,CBJJ) "
                          "select case when i%2=0 then '01' else '02' end,'PH','01','黑色','86'||(1000000+i),'S',1,"
                          "1000,1000 from n"));
    // Past receipt lines for the same phones, up to 100 to a bill: the whole-number division i/100
    // gives the bill and the remainder the line number.
    d.exec(QStringLiteral("with recursive n(i) as (select 1 union all select i+1 from n where i<20000) "
                          "insert into RKD_MX(ID,XH,SPBM,YSBM,CHKH,SL,DJ,JE) "
                          "select 'OLD'||(i/100),i%100+1,'PH','01','86'||(1000000+i),1,1000,1000 from n"));
    // Has to come after the inserts, since it records statistics of the rows present; run earlier,
    // the planner would plan for nearly empty tables.
    d.exec(QStringLiteral("analyze"));
    // A Line borrows its serial, so the byte arrays are kept here for as long as the lines are in
    // use. The prefix 87 keeps them apart from the 86 of the seeded phones, which would otherwise
    // be refused as repeated serials.
    std::vector<QByteArray> serials;
    for (int i = 1; i <= 300; ++i)
        serials.push_back(QByteArray("87") + QByteArray::number(1000000 + i));
    QList<Line> lines;
    for (const QByteArray& serial : serials)
        lines << Line{"PH", "S", "01", serial.constData(), "1", "1000"};
    auto c = controller();
    // Collects the statements run inside the lambda, so the seeding above, which does go over
    // whole tables, is not judged.
    const QStringList statements = lc::test::sqliteStatementsRun(d, [&] {
        savedReceipt(*c, lines);
        EXPECT_TRUE(c->approve()) << ui.lastText().toStdString();
    });
    // Shows that all 300 phones were posted; a receipt that failed early would have run few
    // statements and passed the plan check for nothing.
    EXPECT_EQ(number(QStringLiteral("select count(*) from KC_KCDTB where CHKH like '87%'")), Decimal(300));
    // The helper returns the statements that read one of the three tables whole. Comparing with an
    // empty list makes a failure print the ones at fault.
    EXPECT_EQ(lc::test::sqliteWholeTableReads(d, statements,
                                              {QStringLiteral("KC_KCDTB"), QStringLiteral("RKD_MX"), QStringLiteral("RKD_ZB")}),
              QStringList());
}

TEST_P(PurchaseReceiptTest, RefusalsLeaveEverythingAsItWas)
{
    struct Case {
        const char* name;
        bool allowRepeat;
        // Changes the rows directly in the database, as work elsewhere would between the approval
        // and its reversal. Empty when a case needs no such change.
        std::function<void(db::Database&, const QString& no)> afterApproval; // before un-approval
        const char* approveMessage;   // empty: approval passes
        const char* unapproveMessage; // empty: un-approval passes
    };
    // "Unit sold since" sets the phone's stock to 0, so taking 1 back would leave -1; the message
    // quotes the present 0. "Settled elsewhere" moves 1 from open to settled, so the settled
    // amount no longer matches what the receipt itself paid.
    const QList<Case> cases = {
        {"serial already in stock", false, nullptr, "审核通过失败！原因：当前行商品的串号重复！", ""},
        {"repeated serial allowed", true, nullptr, "", ""},
        {"unit sold since", false,
         [](db::Database& d, const QString&) {
             d.exec(QStringLiteral("update KC_KCDTB set KCSL=0 where CHKH='IMEI9'"));
         },
         "", "取消审核失败！原因：取消审核后，当前行商品的库存数量(0)将为负数！"},
        {"booked", false,
         [](db::Database& d, const QString& no) {
             d.exec(QStringLiteral("update RKD_ZB set PZH='P1' where ID=?"), {no});
         },
         "", "该单已记帐，取消审核前，请先反记帐(编制)！"},
        {"settled elsewhere", false,
         [](db::Database& d, const QString& no) {
             d.exec(QStringLiteral("update RKD_ZB set EJS=EJS+1,WJS=WJS-1 where ID=?"), {no});
         },
         "", "该单已有其它相关结算记录，不能取消审核！"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        // Assigned in each case, since the login state outlives SetUp().
        state.allowRepeatSerial = c.allowRepeat;
        // The case's name steers the seeding: those with "serial" in it start with the phone
        // already in stock. Keep that word in mind when renaming or adding cases.
        const bool repeat = QByteArray(c.name).contains("serial");
        if (repeat)
            db().insertRow(QStringLiteral("KC_KCDTB"),
                           {{QStringLiteral("CKBM"), QStringLiteral("01")}, {QStringLiteral("SPBM"), QStringLiteral("PH")},
                            {QStringLiteral("YSBM"), QStringLiteral("01")}, {QStringLiteral("CHKH"), QStringLiteral("IMEI9")},
                            {QStringLiteral("KCSL"), dv("1")}, {QStringLiteral("KCJE"), dv("900")}});
        auto ctl = controller();
        // Paid in full: WJS 0 leaves the payable alone.
        const QString no = savedReceipt(*ctl, {{"G1", "P", "01", "", "1", "60"}, {"PH", "S", "01", "IMEI9", "1", "1000"}},
                                        "1060");
        ui.clear();
        const bool approved = ctl->approve();
        // An empty message in the table means that the step must succeed.
        EXPECT_EQ(approved, !*c.approveMessage);
        if (!approved) {
            EXPECT_EQ(ui.lastText(), s(c.approveMessage));
            EXPECT_EQ(goods("G1", "GZJ"), dec("80")); // the price write-back rolled back too
            // No row at all, rather than a row with 0: the insert for G1 was undone, not reversed.
            EXPECT_FALSE(stock("G1"));
            // The unit that was there before is neither doubled nor removed.
            EXPECT_EQ(stock("PH", "01", "IMEI9"), dec("1"));
            EXPECT_EQ(value(QStringLiteral("select SH from RKD_ZB where ID=?"), {no}).toString(), QStringLiteral("F"));
        } else {
            EXPECT_EQ(payable(), dec("100"));
            if (repeat) {
                // With repeats allowed the serial's row is added to: 1 seeded and 1 received.
                EXPECT_EQ(stock("PH", "01", "IMEI9"), dec("2"));
            }
            if (c.afterApproval)
                c.afterApproval(db(), no);
            // Drops the approval's success message, so that the text checked next belongs to the
            // un-approval.
            ui.clear();
            const bool unapproved = ctl->unapprove();
            EXPECT_EQ(unapproved, !*c.unapproveMessage);
            if (!unapproved) {
                EXPECT_EQ(ui.lastText(), s(c.unapproveMessage));
                EXPECT_EQ(value(QStringLiteral("select SH from RKD_ZB where ID=?"), {no}).toString(),
                          QStringLiteral("T"));
                // The refusal must also leave the stock of G1, a line with nothing wrong about it,
                // as the approval had posted it.
                EXPECT_EQ(stock("G1"), dec("1"));
            }
        }
        ctl.reset();
        set.reset();
    }
}

// PostgreSQL: the goods prices' update is sent with the stock posting's
// first statement, not on its own. A price the server refuses there fails
// the approval with the server's words and leaves the bill, its stock, the
// payable and the goods as they were; the bill approves once the check is gone.
TEST_P(PurchaseReceiptTest, GoodsPriceRefusedByTheServerLeavesTheApprovalUndone)
{
    if (db().kind() != db::DbKind::PostgreSQL)
        GTEST_SKIP() << "the check below is written for PostgreSQL";
    auto ctl = controller();
    // A receipt approved first: its statements are prepared, as at any later approval of a station.
    savedReceipt(*ctl, {{"G1", "P", "01", "", "1", "60"}}, "60");
    ASSERT_TRUE(ctl->approve()) << ui.lastText().toStdString();
    // PostgreSQL checks existing rows when a constraint is added, so this works only while all
    // purchase prices are below 1000. The constraint's name is looked for in the message later.
    db().exec(QStringLiteral("alter table BM_SP add constraint bm_sp_jj_cap check (JJ < 1000)"));
    // Taken after the first approval: the failed one must return to these values, not to the
    // seeded ones.
    const Decimal payableBefore = payable();
    const std::optional<Decimal> stockBefore = stock("G1");

    // The price of 5000 breaks the constraint at approval, not at save, because the save does not
    // write the goods row. Nothing is paid, so 10000 would go to the payable.
    const QString no = savedReceipt(*ctl, {{"G1", "P", "01", "", "2", "5000"}});
    ui.clear();
    EXPECT_FALSE(ctl->approve());
    EXPECT_TRUE(ui.lastText().startsWith(s("审核通过失败！原因："))) << ui.lastText().toStdString();
    EXPECT_TRUE(ui.lastText().contains(QStringLiteral("bm_sp_jj_cap"))) << ui.lastText().toStdString();
    // The document in memory must agree with the database: had it been marked approved before the
    // server answered, the window would show a state that was never stored.
    EXPECT_FALSE(ctl->document().isApproved());
    EXPECT_EQ(value(QStringLiteral("select SH from RKD_ZB where ID=?"), {no}).toString(), QStringLiteral("F"));
    EXPECT_EQ(goods("G1", "JJ"), dec("60"));
    EXPECT_EQ(stock("G1"), stockBefore);
    EXPECT_EQ(payable(), payableBefore);

    db().exec(QStringLiteral("alter table BM_SP drop constraint bm_sp_jj_cap"));
    // The same bill in the same controller, so the failed attempt must have left neither the
    // connection nor the document unusable.
    ASSERT_TRUE(ctl->approve()) << ui.lastText().toStdString();
    EXPECT_EQ(goods("G1", "JJ"), dec("5000"));
    // Two pieces come on top of the one from the first receipt. Dereferencing is sound because
    // that receipt created the stock row.
    EXPECT_EQ(stock("G1"), *stockBefore + dec("2"));
    EXPECT_EQ(payable(), payableBefore + dec("10000"));
}

// The TEST_P bodies above are only patterns; this line makes them into tests with the database
// kinds as their parameter. Without it none of them would run.
LC_INSTANTIATE_DB_TESTS(PurchaseReceiptTest);

} // namespace
