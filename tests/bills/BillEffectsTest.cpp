// The shared approval effects and guards of the bill framework on both
// databases, through kinds made of a descriptor only over tables the test
// creates: partner balances, member points, settling source bills and
// opening lines, order quantities, forward on approval and back on
// un-approval; the un-approval guards; the header checks of partner and
// warehouses; the money model and the settlement lines; and the rollback of
// every earlier effect when a later one refuses.
#include "bills/ApprovalEffects.h"
#include "bills/BillController.h"
#include "bills/BillGuards.h"
#include "core/LoginState.h"
#include "engines/Balances.h"
#include "engines/StockPosting.h"
#include "support/ScriptedInteraction.h"
#include "support/TestDatabase.h"
#include "support/TestHelpers.h"

using namespace lc;
using namespace lc::bills;
using lc::test::ScriptedInteraction;

using lc::test::dec;
using lc::test::dv;

namespace {

// Drives bills through BillController's save, approve and unapprove and judges them by what the
// database then holds, mostly read back with plain SQL. SetUp creates the tables and seeds member
// M1, the sources and order O1; a test then adds effects, guards or a money model to testKind(),
// fills a bill and runs it. Tests that expect no change take a snapshot() before the step and
// compare it with one taken afterwards. The fixture's controllers share one connection, one login
// state and one scripted interaction, so a test clears the interaction before it checks the exact
// messages. The last test needs no database and checks RepeatedText alone.
const QStringList kKinds = {QStringLiteral("TSTA"), QStringLiteral("TSTB"), QStringLiteral("RKD"),
                            QStringLiteral("XSD"),  QStringLiteral("DHD"),  QStringLiteral("SKD")};

LoginState clerk()
{
    // The rights are given by bill kind, so a kind that a test approves has to be in kKinds. RKD,
    // XSD, DHD and SKD are there for the balance test, which runs those kinds over the TSTA
    // tables.
    LoginState s = lc::test::clerkWithBillRights(kKinds);
    // Without a default warehouse, a warehouse on a bill is one the test typed. Bill H2 in the
    // header checks leaves CKBM alone and expects the message for an empty warehouse, which a
    // default could hide.
    s.defaultWarehouse.clear();
    s.otherRights = QStringLiteral("'JETJ'"); // the tests type reductions
    return s;
}

// The bill tables of the test kinds: one header shape with every money and
// reference field the effects read, one line shape with goods and
// allocation fields, settlement lines, and order lines.
void createTables(db::Database& db)
{
    // The two databases name the date type differently; the other column types used here are
    // accepted by both, so one set of statements serves both.
    const QString dt = db.kind() == db::DbKind::SQLite ? QStringLiteral("datetime") : QStringLiteral("timestamp(0)");
    const QString money = QStringLiteral("numeric(16,4)");
    QStringList header = {QStringLiteral("ID varchar(30) not null primary key"), QStringLiteral("RQ ") + dt};
    for (const char* f : {"DWBM", "DWMC", "CKBM", "DRCKBM", "BMBM", "ZDR", "SHR", "PZH", "ID_DHD", "ZY"})
        header << QString::fromLatin1(f) + QStringLiteral(" varchar(50)");
    // The default 'F' matters to rows inserted directly: a TSTB_ZB row given only an ID counts as
    // a draft, which the guard case with bill B4 relies on.
    for (const char* f : {"SH", "QR", "BJ"})
        header << QString::fromLatin1(f) + QStringLiteral(" varchar(1) default 'F'");
    header << QStringLiteral("BZ varchar(250)");
    // The amounts have no default and stay NULL until written. In SQL NULL + 5 is NULL, so an
    // update such as EJS=EJS+5 moves something only on a bill whose amounts were stored first.
    for (const char* f : {"ZHJ", "TJE", "YJS", "XJS", "EJS", "WJS", "ZJE", "YSE", "YFE", "BCJF", "DXJF", "J2"})
        header << QString::fromLatin1(f) + QLatin1Char(' ') + money;
    // One arg() call fills every %1 in the text, so SL, JE and XJS all get the same numeric type.
    // The text is used for the line table of each of the three kinds.
    const QString lines = QStringLiteral("ID varchar(30) not null, XH int not null, SPBM varchar(30), YSBM varchar(6), "
                                         "SXBM varchar(1), SL %1, JE %1, DJLX varchar(14), DJID varchar(30), XJS %1, "
                                         "primary key (ID,XH)")
                              .arg(money);
    // TSTA holds the bills under test, TSTB the bills that refer to them, and TSTS the source
    // bills they settle. All three share one shape, so a field added for one is there for the
    // others.
    for (const char* kind : {"TSTA", "TSTB", "TSTS"}) {
        db.exec(QStringLiteral("create table %1_ZB (%2)").arg(QString::fromLatin1(kind), header.join(QLatin1Char(','))));
        db.exec(QStringLiteral("create table %1_MX (%2)").arg(QString::fromLatin1(kind), lines));
    }
    db.exec(QStringLiteral("create table TSTA_JS (ID varchar(30) not null, XH int not null, BM varchar(2), "
                           "PH varchar(20), JSJE %1, primary key (ID,XH))")
                .arg(money));
    // The order has a line table only, without a header: the link made by testOrder() names just
    // this table, and the tests seed and read nothing else of the order.
    db.exec(QStringLiteral("create table TSTO_MX (ID varchar(30) not null, XH int not null, SPBM varchar(30), "
                           "YSBM varchar(6), YDSL %1, WDSL %1, primary key (ID,XH))")
                .arg(money));
}

// A kind made of a descriptor only over the TSTA tables.
BillDescriptor testKind(const QString& kind = QStringLiteral("TSTA"))
{
    BillDescriptor d;
    // Only the kind follows the parameter; the tables below stay TSTA's. A bill of kind RKD or SKD
    // made here is therefore stored in TSTA_ZB, and bills of different kinds need different
    // numbers.
    d.kind = kind;
    d.caption = QStringLiteral("测试单");
    d.headerTable = QStringLiteral("TSTA_ZB");
    d.lineTable = QStringLiteral("TSTA_MX");
    d.partnerField = QStringLiteral("DWBM");
    // The role decides the caption in messages: GHS is shown as 供货商 and KH as 客户, as the header
    // checks expect.
    d.partnerRole = QStringLiteral("GHS");
    d.lineKeyField = QStringLiteral("SPBM");
    d.noLinesMessage = QStringLiteral("没有明细！");
    d.approvalOrder = LineOrder::LastToFirst;
    return d;
}

SourceSettlement testSources()
{
    SourceSettlement s;
    // A line whose DJLX is TSTS settles the TSTS_ZB bill named in its DJID. For S1 a settled 25
    // moves EJS from 10 to 35 and WJS from 70 to 45.
    s.billKinds = {QStringLiteral("TSTS")};
    // A line of kind QCWLD-YS looks for an opening line whose KXLX is in this list, so the 预付账款
    // line is passed over although it carries the same DJID.
    s.openingKinds = {{QStringLiteral("QCWLD-YS"), {QStringLiteral("应收账款")}}};
    return s;
}

OrderLink testOrder()
{
    OrderLink o;
    o.orderLineTable = QStringLiteral("TSTO_MX");
    return o;
}

// The partner row's columns, for before/after comparisons.
const QStringList kPartnerColumns = {QStringLiteral("YINSYE"), QStringLiteral("YUSYE"), QStringLiteral("YINFYE"),
                                     QStringLiteral("YUFYE"),  QStringLiteral("WLYE"),  QStringLiteral("LJXF"),
                                     QStringLiteral("LJJF"),   QStringLiteral("SYJF")};

// A fixture whose members are made afresh for each test and each database kind. The state and
// interaction are handed to every controller made by controller(), so they have to outlive it; a
// controller held in a local of the test body does.
class BillEffectsTest : public lc::test::AccountSetTest {
protected:
    LoginState state = clerk();
    ScriptedInteraction ui;

    void SetUp() override
    {
        AccountSetTest::SetUp();
        // A skip in the base SetUp leaves only that function, not this one. Without this check the
        // code below would go on to use a database that was not set up.
        if (IsSkipped())
            return;
        createTables(db());
        // A member who is also the bill's partner: balances and points.
        db().insertRow(QStringLiteral("BM_WLDW"), {{QStringLiteral("BM"), QStringLiteral("M1")},
                                                  {QStringLiteral("MC"), QStringLiteral("会员甲")},
                                                  {QStringLiteral("DWLX"), 3},
                                                  {QStringLiteral("YINSYE"), dv("100")},
                                                  {QStringLiteral("WLYE"), dv("100")},
                                                  {QStringLiteral("LJJF"), dv("20")},
                                                  {QStringLiteral("SYJF"), dv("20")}});
        // Sources: a bill of kind TSTS and opening lines of two opening bills.
        db().insertRow(QStringLiteral("TSTS_ZB"), {{QStringLiteral("ID"), QStringLiteral("S1")},
                                                  {QStringLiteral("SH"), QStringLiteral("T")},
                                                  {QStringLiteral("YJS"), dv("80")},
                                                  {QStringLiteral("EJS"), dv("10")},
                                                  {QStringLiteral("WJS"), dv("70")}});
        // All opening lines carry DJID Q1, partner M1 and 50 still open, so only KXLX, the bill
        // number and XH tell them apart. The kind is Chinese text and needs fromUtf8, whereas the
        // ID is plain ASCII.
        auto opening = [&](const char* id, int xh, const char* kind) {
            db().insertRow(QStringLiteral("QCWLD_MX"), {{QStringLiteral("ID"), QString::fromLatin1(id)},
                                                       {QStringLiteral("XH"), xh},
                                                       {QStringLiteral("DJID"), QStringLiteral("Q1")},
                                                       {QStringLiteral("DWBM"), QStringLiteral("M1")},
                                                       {QStringLiteral("KXLX"), QString::fromUtf8(kind)},
                                                       {QStringLiteral("YJS"), dv("50")},
                                                       {QStringLiteral("EJS"), dv("0")},
                                                       {QStringLiteral("WJS"), dv("50")}});
        };
        opening("QC1", 1, "应收账款");
        opening("QC2", 1, "预付账款"); // the newest bill, another balance kind
        opening("QC2", 2, "应收账款"); // the one settled
        // The order: G1 in colour R1 (upper case), twice; the first by XH moves.
        for (int xh : {2, 1})
            db().insertRow(QStringLiteral("TSTO_MX"), {{QStringLiteral("ID"), QStringLiteral("O1")},
                                                      {QStringLiteral("XH"), xh},
                                                      {QStringLiteral("SPBM"), QStringLiteral("G1")},
                                                      {QStringLiteral("YSBM"), QStringLiteral("R1")},
                                                      {QStringLiteral("YDSL"), dv("0")},
                                                      {QStringLiteral("WDSL"), dv("10")}});
    }

    std::unique_ptr<BillController> controller(const BillDescriptor& d)
    {
        // The controller has to see later changes to state: the confirmation cases switch
        // confirmTransferIn after the bill is approved and expect the next un-approval to follow
        // the new setting.
        return std::make_unique<BillController>(db(), state, ui, d);
    }

    static void line(RecordSet& l, int r, const char* goods, const char* qty, const char* kind, const char* source,
                     const char* settles, const char* colour = "", const char* attribute = "P")
    {
        // At most one row is added per call, so rows have to be filled in order from 0. A row the
        // document already has is reused instead of leaving an empty line in front.
        if (r >= l.rowCount())
            l.appendRow();
        l.setValue(r, QStringLiteral("SPBM"), QString::fromLatin1(goods));
        l.setValue(r, QStringLiteral("YSBM"), QString::fromLatin1(colour));
        l.setValue(r, QStringLiteral("SXBM"), QString::fromLatin1(attribute));
        l.setValue(r, QStringLiteral("SL"), dv(qty));
        // The amount is set equal to the quantity. A test that must tell the two apart writes JE
        // afterwards, as the transfer test does with 3 pieces for 30.
        l.setValue(r, QStringLiteral("JE"), dv(qty));
        l.setValue(r, QStringLiteral("DJLX"), QString::fromLatin1(kind));
        l.setValue(r, QStringLiteral("DJID"), QString::fromLatin1(source));
        l.setValue(r, QStringLiteral("XJS"), dv(settles));
    }

    // A new bill A1 for member M1 from order O1: amount 100, reduction 10,
    // paid now 30, points 9; lines settle S1 (25), the opening line (5), a
    // vanished bill (7) and nothing (0).
    void fillBill(BillController& c)
    {
        // Loading a number that is not stored opens a new bill under that number. A1 must
        // therefore not exist yet, and it is fixed because snapshot() and the SQL in the tests
        // name it directly.
        c.loadBill(QStringLiteral("A1"));
        // A failed ASSERT leaves only this helper; the calling test goes on with an unfilled bill,
        // so the first failure reported is the one to read.
        ASSERT_TRUE(c.document().isNew()) << ui.lastText().toStdString();
        BillDocument& doc = c.document();
        doc.setValue(QStringLiteral("DWBM"), QStringLiteral("M1"));
        doc.setValue(QStringLiteral("CKBM"), QStringLiteral("01"));
        doc.setValue(QStringLiteral("ID_DHD"), QStringLiteral("O1"));
        // With AmountDue these give YJS = 100 - 10 = 90, then WJS = 90 - 30 = 60 and EJS = 30.
        // Most expected numbers in the tests start from here.
        doc.setValue(QStringLiteral("ZHJ"), dv("100"));
        doc.setValue(QStringLiteral("TJE"), dv("10"));
        doc.setValue(QStringLiteral("XJS"), dv("30"));
        doc.setValue(QStringLiteral("BCJF"), dv("9"));
        RecordSet& l = doc.lines();
        line(l, 0, "G1", "4", "TSTS", "S1", "25", "r1");
        line(l, 1, "FEE", "1", "QCWLD-YS", "Q1", "5", "r1", "F");
        // The source GONE has no row in TSTS_ZB. The approval is expected to pass over it rather
        // than refuse, unlike a line whose kind is unknown.
        line(l, 2, "G2", "2", "TSTS", "GONE", "7");
        line(l, 3, "G1", "3", "TSTS", "S1", "0", "r1");
    }

    Decimal value(const QString& sql, const db::Params& p = {})
    {
        // The statement must name its result V. No row and a NULL both come back as zero, so a
        // check against 0 does not prove that the row exists.
        db::Query q = db().query(sql, p);
        return q.next() && !q.isNull(QStringLiteral("V")) ? q.decimal(QStringLiteral("V")) : Decimal();
    }
    Decimal partner(const QString& column)
    {
        // A column name cannot be bound as a parameter, so it is put into the text; callers pass
        // fixed names from this source.
        return value(QStringLiteral("select %1 as V from BM_WLDW where BM='M1'").arg(column));
    }
    // Everything the effects may touch, as text, to prove "nothing changed".
    QStringList snapshot()
    {
        // The sums cover whole tables, so an amount moved between two rows of one table would not
        // show. The test of the forward run therefore checks single rows as well.
        QStringList out;
        for (const QString& c : kPartnerColumns)
            out << c + QLatin1Char('=') + partner(c).toString();
        for (const char* sql : {"select EJS as V from TSTS_ZB where ID='S1'", "select WJS as V from TSTS_ZB where ID='S1'",
                                "select sum(EJS) as V from QCWLD_MX", "select sum(YDSL) as V from TSTO_MX",
                                "select sum(WDSL) as V from TSTO_MX", "select sum(KCSL) as V from KC_KCDTB"})
            out << QString::fromLatin1(sql) + QLatin1Char('=') + value(QString::fromLatin1(sql)).toString();
        // SH has to stay the last entry: callers drop it with removeLast() or mid(), or read it
        // with last(). While A1 is not stored yet the entry has no value, and after the save it
        // becomes SH=F.
        out << QStringLiteral("SH=") + db().scalar(QStringLiteral("select SH from TSTA_ZB where ID='A1'")).toString();
        return out;
    }
};

// Balance, points, sources and order, forward and back: the money model
// makes WJS = 100 - 10 - 30 = 60, which raises the payable.
TEST_P(BillEffectsTest, EffectsRunForwardOnApprovalAndBackOnUnapproval)
{
    BillDescriptor d = testKind();
    d.money = MoneyModel::AmountDue;
    // The four effects touch different tables or columns, so each one's result can be read by
    // itself although they run in one approval.
    d.effects = {partnerBalanceEffect({{QStringLiteral("YINFYE"), QStringLiteral("WJS")}}), memberPointsEffect(),
                 sourceSettlementEffect(testSources()), orderQuantitiesEffect(testOrder())};
    auto c = controller(d);
    fillBill(*c);
    // Taken before approve(), which stores the new bill first. That is why the SH entry differs
    // later even when every amount is back.
    const QStringList before = snapshot();
    ASSERT_TRUE(c->approve()) << ui.lastText().toStdString();
    EXPECT_EQ(value(QStringLiteral("select WJS as V from TSTA_ZB where ID='A1'")), dec("60"));
    EXPECT_EQ(partner(QStringLiteral("YINFYE")), dec("60"));
    EXPECT_EQ(partner(QStringLiteral("WLYE")), dec("40")); // 100 - 60
    // The turnover takes the amount after the reduction, 100 - 10 = 90, not the 60 left unpaid.
    // Points rise by BCJF: 20 + 9 = 29 in both point columns.
    EXPECT_EQ(partner(QStringLiteral("LJXF")), dec("90"));
    EXPECT_EQ(partner(QStringLiteral("LJJF")), dec("29"));
    EXPECT_EQ(partner(QStringLiteral("SYJF")), dec("29"));
    EXPECT_EQ(value(QStringLiteral("select EJS as V from TSTS_ZB where ID='S1'")), dec("35"));
    EXPECT_EQ(value(QStringLiteral("select WJS as V from TSTS_ZB where ID='S1'")), dec("45"));
    EXPECT_EQ(value(QStringLiteral("select EJS as V from QCWLD_MX where ID='QC2' and XH=2")), dec("5"));
    EXPECT_EQ(value(QStringLiteral("select WJS as V from QCWLD_MX where ID='QC2' and XH=2")), dec("45"));
    // The other two opening lines must stay at 0; otherwise the 5 went to the older bill or to the
    // other balance kind.
    EXPECT_EQ(value(QStringLiteral("select sum(EJS) as V from QCWLD_MX where not (ID='QC2' and XH=2)")), dec("0"));
    // Both G1 lines (4 and 3) go to the order's first G1 line; the fee line
    // and G2 (no order line) move nothing.
    EXPECT_EQ(value(QStringLiteral("select YDSL as V from TSTO_MX where XH=1")), dec("7"));
    EXPECT_EQ(value(QStringLiteral("select WDSL as V from TSTO_MX where XH=1")), dec("3"));
    EXPECT_EQ(value(QStringLiteral("select YDSL as V from TSTO_MX where XH=2")), dec("0"));

    ASSERT_TRUE(c->unapprove()) << ui.lastText().toStdString();
    QStringList after = snapshot();
    // The bill did not exist at the first snapshot and is now stored with SH = F, so this entry is
    // left out on both sides and checked separately below.
    after.removeLast();
    QStringList expected = before;
    expected.removeLast();
    EXPECT_EQ(after, expected);
    EXPECT_EQ(db().scalar(QStringLiteral("select SH from TSTA_ZB where ID='A1'")).toString(), QStringLiteral("F"));
}

// A transfer: every line leaves the sending warehouse and enters the
// receiving one; un-approval takes it back; a sending side that would go
// negative refuses the whole bill.
TEST_P(BillEffectsTest, TransferPostsBothSidesOfEachLine)
{
    // The colour and CHKH are stored as empty text to match movements that set neither. The
    // opening 5 pieces limit what the sending side can give.
    db().insertRow(QStringLiteral("KC_KCDTB"), {{QStringLiteral("CKBM"), QStringLiteral("01")},
                                                {QStringLiteral("SPBM"), QStringLiteral("G1")},
                                                {QStringLiteral("YSBM"), QStringLiteral("")},
                                                {QStringLiteral("CHKH"), QStringLiteral("")},
                                                {QStringLiteral("KCSL"), dv("5")},
                                                {QStringLiteral("KCJE"), dv("50")}});
    BillDescriptor d = testKind();
    d.warehouses = WarehouseMode::Pair;
    d.warehouseFields = {QStringLiteral("CKBM"), QStringLiteral("DRCKBM")};
    // One line gives two movements. The second is copied from the first after goods, quantity and
    // amount are set, so both sides move the same; only warehouse, direction and side name are
    // changed. A new shared value must be set before the copy.
    d.effects = {stockPostingEffect(LineMovements([](const BillDocument& doc, int r) {
        const RecordRow line = doc.lines().row(r);
        StockMovement out;
        out.warehouse = doc.text(QStringLiteral("CKBM"));
        out.goodsCode = line.text(QStringLiteral("SPBM"));
        out.quantity = line.decimal(QStringLiteral("SL"));
        out.amount = line.decimal(QStringLiteral("JE"));
        out.direction = StockDirection::Out;
        // The side name goes into the shortage message, so the user sees which of the two
        // warehouses is short.
        out.warehouseSide = QStringLiteral("调出仓库");
        StockMovement in = out;
        in.warehouse = doc.text(QStringLiteral("DRCKBM"));
        in.direction = StockDirection::In;
        in.warehouseSide = QStringLiteral("调入仓库");
        return QList<StockMovement>{out, in};
    }))};
    auto stock = [this](const char* warehouse) {
        return value(QStringLiteral("select KCSL as V from KC_KCDTB where CKBM=? and SPBM='G1'"),
                     {QString::fromLatin1(warehouse)});
    };
    auto c = controller(d);
    c->loadBill(QStringLiteral("A1"));
    BillDocument& doc = c->document();
    doc.setValue(QStringLiteral("DWBM"), QStringLiteral("M1"));
    doc.setValue(QStringLiteral("CKBM"), QStringLiteral("01"));
    doc.setValue(QStringLiteral("DRCKBM"), QStringLiteral("02"));
    line(doc.lines(), 0, "G1", "3", "", "", "0");
    // line() left JE at 3, the quantity. With 30 here the check on KCJE can tell an amount from a
    // quantity.
    doc.lines().setDecimal(0, QStringLiteral("JE"), dec("30"));

    ASSERT_TRUE(c->approve()) << ui.lastText().toStdString();
    EXPECT_EQ(stock("01"), dec("2"));
    EXPECT_EQ(stock("02"), dec("3"));
    EXPECT_EQ(value(QStringLiteral("select KCJE as V from KC_KCDTB where CKBM='02'")), dec("30"));
    ASSERT_TRUE(c->unapprove()) << ui.lastText().toStdString();
    EXPECT_EQ(stock("01"), dec("5"));
    EXPECT_EQ(stock("02"), dec("0"));

    // The bill is open again and 5 are in stock, so sending 9 would leave -4. The message gives
    // the stock before the move, 5, and neither warehouse may keep half of the transfer.
    doc.lines().setDecimal(0, QStringLiteral("SL"), dec("9"));
    EXPECT_FALSE(c->approve());
    EXPECT_TRUE(ui.lastText().contains(QStringLiteral("审核通过后，调出仓库当前行商品的库存数量(5)"))) << ui.lastText().toStdString();
    EXPECT_EQ(stock("01"), dec("5"));
    EXPECT_EQ(stock("02"), dec("0"));
    EXPECT_EQ(db().scalar(QStringLiteral("select SH from TSTA_ZB where ID='A1'")).toString(), QStringLiteral("F"));
}

// The money model of each kind: which header amount goes to which balance.
TEST_P(BillEffectsTest, StandardBalanceMovesFollowTheKind)
{
    struct Case {
        const char* kind;
        const char* advance;
        QList<QPair<const char*, const char*>> moved; // column, change on approval
    };
    // All rows use the same amounts: YJS 90, WJS 60, ZJE 120, YSE 15, YFE 25. WLYE follows from
    // the other moves: YINSYE and YUFYE add to it, YINFYE and YUSYE take from it. The last row
    // gives -15 - 25 = -40.
    const QList<Case> cases = {
        {"RKD", "F", {{"YINFYE", "60"}, {"WLYE", "-60"}}},
        {"XSD", "F", {{"YINSYE", "60"}, {"WLYE", "60"}}},
        {"DHD", "F", {{"YUFYE", "90"}, {"WLYE", "90"}}},
        {"SKD", "T", {{"YUSYE", "120"}, {"WLYE", "-120"}}},
        {"SKD", "F", {{"YINSYE", "-15"}, {"YUFYE", "-25"}, {"WLYE", "-40"}}},
    };
    int n = 0;
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.kind) + " advance " + k.advance);
        BillDescriptor d = testKind(QString::fromLatin1(k.kind));
        d.money = MoneyModel::AmountDue;
        d.effects = {partnerBalanceEffect(standardBalanceMoves(d.kind))};
        auto c = controller(d);
        // The bills stay stored after un-approval, and all kinds share TSTA_ZB, so each case needs
        // its own number, K1 to K5.
        c->loadBill(QStringLiteral("K%1").arg(++n));
        BillDocument& doc = c->document();
        doc.setValue(QStringLiteral("DWBM"), QStringLiteral("M1"));
        // For SKD this flag picks the row: T moves the whole ZJE of 120 to YUSYE, F splits the
        // money by YSE and YFE.
        doc.setValue(QStringLiteral("BJ"), QString::fromLatin1(k.advance));
        doc.setValue(QStringLiteral("ZHJ"), dv("100"));
        doc.setValue(QStringLiteral("TJE"), dv("10"));
        doc.setValue(QStringLiteral("XJS"), dv("30"));
        doc.setValue(QStringLiteral("ZJE"), dv("120"));
        doc.setValue(QStringLiteral("YSE"), dv("15"));
        doc.setValue(QStringLiteral("YFE"), dv("25"));
        line(doc.lines(), 0, "G1", "1", "", "", "0");
        QHash<QString, Decimal> before;
        for (const QString& col : kPartnerColumns)
            before[col] = partner(col);
        ASSERT_TRUE(c->approve()) << ui.lastText().toStdString();
        for (const QString& col : kPartnerColumns) {
            // A column not listed for the case keeps a change of zero, so the loop also proves
            // that no other balance or points column moved.
            Decimal change;
            for (const auto& [column, by] : k.moved)
                if (col == QLatin1String(column))
                    change = dec(by);
            EXPECT_EQ(partner(col), before[col] + change) << col.toStdString();
        }
        ASSERT_TRUE(c->unapprove()) << ui.lastText().toStdString();
        for (const QString& col : kPartnerColumns)
            EXPECT_EQ(partner(col), before[col]) << col.toStdString();
    }
    EXPECT_TRUE(standardBalanceMoves(QStringLiteral("BSD")).isEmpty());
    // WLYE is derived from the other balances and cannot be named as a move. The refusal comes
    // when the effect is built, before any bill is approved.
    EXPECT_THROW(partnerBalanceEffect({{QStringLiteral("WLYE"), QStringLiteral("WJS")}}), std::invalid_argument);
}

// Each guard refuses un-approval with its own message, reading what is
// stored now (the window still holds the bill as it was approved), and
// nothing changes.
TEST_P(BillEffectsTest, UnapprovalGuardsRefuseWithTheirMessages)
{
    struct Case {
        const char* name;
        QList<BillGuard> guards;
        // Runs after the approval and before the un-approval. It writes to the database past the
        // controller, so the open document does not know of the change.
        std::function<void(db::Database&, LoginState&)> meanwhile;
        QString message; // empty: un-approval goes through
    };
    const QString referenced = QStringLiteral("该单已被测试单(%1)引用，不能取消审核！");
    // After approval EJS and XJS are both 30 and WJS is 60. Adding 5 to EJS makes it 35 against
    // 30, which is the sign of a later settlement; the next case needs no change, since WJS 60
    // already differs from YJS 90.
    const QList<Case> cases = {
        {"voucher number written by the books",
         {voucherGuard()},
         [](db::Database& db, LoginState&) { db.exec(QStringLiteral("update TSTA_ZB set PZH='240312001900001'")); },
         voucherMessage()},
        {"settled by a later bill: EJS moved off XJS",
         {voucherGuard(), settledAmountGuard()},
         [](db::Database& db, LoginState&) { db.exec(QStringLiteral("update TSTA_ZB set EJS=EJS+5, WJS=WJS-5")); },
         laterSettlementMessage()},
        {"order partly paid: WJS differs from YJS",
         {settledAmountGuard(QStringLiteral("WJS"), QStringLiteral("YJS"))},
         [](db::Database&, LoginState&) {}, // WJS 60, YJS 90 as approved
         laterSettlementMessage()},
        {"referred to by another bill, the first by number",
         {referenceGuard(QStringLiteral("TSTB_ZB"), QStringLiteral("ID_DHD"), referenced)},
         [](db::Database& db, LoginState&) {
             // B2 is inserted first, but the message has to name B1, so the guard must order by
             // number instead of taking the first row as stored.
             for (const char* id : {"B2", "B1"})
                 db.insertRow(QStringLiteral("TSTB_ZB"), {{QStringLiteral("ID"), QString::fromLatin1(id)},
                                                         {QStringLiteral("ID_DHD"), QStringLiteral("A1")}});
         },
         referenced.arg(QStringLiteral("B1"))},
        {"an approved settlement bill lists it",
         {settlementReferenceGuard({QStringLiteral("TSTB")})},
         [](db::Database& db, LoginState&) {
             // SH = T is what makes this bill count; together with a line naming kind TSTA and
             // bill A1 it blocks the un-approval. The draft case below differs only in leaving SH
             // at its default.
             db.insertRow(QStringLiteral("TSTB_ZB"), {{QStringLiteral("ID"), QStringLiteral("B3")},
                                                     {QStringLiteral("SH"), QStringLiteral("T")}});
             db.insertRow(QStringLiteral("TSTB_MX"), {{QStringLiteral("ID"), QStringLiteral("B3")},
                                                     {QStringLiteral("XH"), 1},
                                                     {QStringLiteral("DJLX"), QStringLiteral("TSTA")},
                                                     {QStringLiteral("DJID"), QStringLiteral("A1")}});
         },
         laterSettlementMessage()},
        {"a draft settlement bill does not count",
         {settlementReferenceGuard({QStringLiteral("TSTB")})},
         [](db::Database& db, LoginState&) {
             db.insertRow(QStringLiteral("TSTB_ZB"), {{QStringLiteral("ID"), QStringLiteral("B4")}});
             db.insertRow(QStringLiteral("TSTB_MX"), {{QStringLiteral("ID"), QStringLiteral("B4")},
                                                     {QStringLiteral("XH"), 1},
                                                     {QStringLiteral("DJLX"), QStringLiteral("TSTA")},
                                                     {QStringLiteral("DJID"), QStringLiteral("A1")}});
         },
         {}},
        {"confirmed by the receiving store",
         {confirmationGuard(QStringLiteral("QR"), confirmedMessage(QStringLiteral("确认调入")),
                            [](const LoginState& s) { return s.confirmTransferIn; })},
         [](db::Database& db, LoginState& s) {
             s.confirmTransferIn = true;
             db.exec(QStringLiteral("update TSTA_ZB set QR='T'"));
         },
         QStringLiteral("该单已[确认调入]，取消审核前，请先取消[确认调入]！")},
        {"confirmation flag ignored while confirmations are off",
         {confirmationGuard(QStringLiteral("QR"), confirmedMessage(QStringLiteral("确认调入")),
                            [](const LoginState& s) { return s.confirmTransferIn; })},
         [](db::Database& db, LoginState& s) {
             s.confirmTransferIn = false;
             db.exec(QStringLiteral("update TSTA_ZB set QR='T'"));
         },
         {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // Each case makes A1 anew, so the rows of the one before must go first. M1's balances are
        // not reset and grow by 60 with every refused case, which does no harm because each
        // snapshot is taken within its own case.
        db().exec(QStringLiteral("delete from TSTA_ZB"));
        db().exec(QStringLiteral("delete from TSTA_MX"));
        db().exec(QStringLiteral("delete from TSTB_ZB"));
        db().exec(QStringLiteral("delete from TSTB_MX"));
        BillDescriptor d = testKind();
        d.money = MoneyModel::AmountDue;
        d.effects = {partnerBalanceEffect({{QStringLiteral("YINFYE"), QStringLiteral("WJS")}})};
        d.unapprovalGuards = k.guards;
        auto c = controller(d);
        fillBill(*c);
        ASSERT_TRUE(c->approve()) << ui.lastText().toStdString();
        k.meanwhile(db(), state);
        // Taken after the change made meanwhile, so the comparison shows only what the refused
        // un-approval did.
        const QStringList before = snapshot();
        ui.clear();
        if (k.message.isEmpty()) {
            EXPECT_TRUE(c->unapprove()) << ui.lastText().toStdString();
        } else {
            EXPECT_FALSE(c->unapprove());
            // The whole list is compared, so the guard's message must be the only text shown,
            // without a prefix for a failed un-approval.
            EXPECT_EQ(ui.texts(), QStringList{k.message});
            EXPECT_EQ(snapshot(), before);
            EXPECT_TRUE(c->document().isApproved());
        }
        // Two cases change confirmTransferIn, and the next case must start from the plain clerk
        // again.
        state = clerk();
    }
}

// A guard holds until the commit: it runs again inside the approval
// transaction, after the stamp has locked the header, so a change made by
// another station while a question was open is caught and nothing is posted.
TEST_P(BillEffectsTest, GuardsRunAgainInsideTheTransaction)
{
    BillDescriptor d = testKind();
    d.money = MoneyModel::AmountDue;
    d.effects = {partnerBalanceEffect({{QStringLiteral("YINFYE"), QStringLiteral("WJS")}})};
    d.approvalGuards = {confirmationGuard(QStringLiteral("QR"), confirmedMessage(QStringLiteral("确认调入")))};
    // The question stands for the time a user takes to answer: the guard has already run once with
    // QR = F. The update only reaches a stored row, so the new bill has to be saved before the
    // questions are asked.
    d.approvalQuestions = {[](db::Database& db, const LoginState&, Interaction&, const BillDocument&) {
        db.exec(QStringLiteral("update TSTA_ZB set QR='T'")); // meanwhile, elsewhere
        return true;
    }};
    auto c = controller(d);
    fillBill(*c);
    ui.clear();
    EXPECT_FALSE(c->approve());
    // If the guard ran only before the question, the approval would succeed and YINFYE would be 60
    // instead of 0.
    EXPECT_EQ(ui.lastText(), confirmedMessage(QStringLiteral("确认调入")));
    EXPECT_EQ(db().scalar(QStringLiteral("select SH from TSTA_ZB where ID='A1'")).toString(), QStringLiteral("F"));
    EXPECT_EQ(partner(QStringLiteral("YINFYE")), dec("0"));
    EXPECT_FALSE(c->document().isApproved());
}

// A window that missed changes made elsewhere un-approves what is stored:
// the effects read the header and lines again after the stamp.
TEST_P(BillEffectsTest, StaleWindowReversesTheStoredAmounts)
{
    BillDescriptor d = testKind();
    d.money = MoneyModel::AmountDue;
    d.effects = {partnerBalanceEffect({{QStringLiteral("YINFYE"), QStringLiteral("WJS")}})};
    auto c = controller(d);
    fillBill(*c);
    ASSERT_TRUE(c->approve()) << ui.lastText().toStdString(); // WJS 60
    // A second controller with its own interaction plays the other window. It uses the same
    // connection, so the two act one after the other and no locking is tested here.
    ScriptedInteraction ui2;
    BillController other(db(), state, ui2, d);
    other.loadBill(QStringLiteral("A1"));
    ASSERT_TRUE(other.unapprove()) << ui2.lastText().toStdString();
    // WJS becomes 100 - 10 - 50 = 40. The first window still holds 60, and reversing that would
    // leave YINFYE at -20 instead of 0.
    other.document().setValue(QStringLiteral("XJS"), dv("50")); // WJS 40
    ASSERT_TRUE(other.approve()) << ui2.lastText().toStdString();
    EXPECT_EQ(partner(QStringLiteral("YINFYE")), dec("40"));
    ASSERT_TRUE(c->unapprove()) << ui.lastText().toStdString();
    EXPECT_EQ(partner(QStringLiteral("YINFYE")), dec("0"));
    // The first window must also show the stored amounts afterwards, not the 60 it had loaded.
    EXPECT_EQ(c->document().header().row(0).decimal(QStringLiteral("WJS")), dec("40"));
}

// Partner, warehouses and the pair come before the kind's own required
// fields; nothing is saved on a refusal.
TEST_P(BillEffectsTest, HeaderChecksNamePartnerWarehousesAndPair)
{
    BillDescriptor d = testKind();
    d.partnerRequired = true;
    d.warehouses = WarehouseMode::Pair;
    d.warehouseFields = {QStringLiteral("CKBM"), QStringLiteral("DRCKBM")};
    d.requiredHeader = {{QStringLiteral("BMBM"), missingFieldMessage(QStringLiteral("部门"))}};
    struct Case {
        const char* partner;
        const char* out;
        const char* in;
        const char* department;
        QString message;
    };
    // The rows prove the order of the checks. The first lacks everything and names only the
    // partner; the fourth has equal warehouses and no department and names only the pair. The row
    // that saves has to come last, because H1 exists from then on.
    const QList<Case> cases = {
        {"", "", "", "", QStringLiteral("还没有填写[供货商]呢！")},
        {"M1", "", "02", "D1", QStringLiteral("还没有填写[调出仓库]呢！")},
        {"M1", "01", "", "D1", QStringLiteral("还没有填写[调入仓库]呢！")},
        {"M1", "01", "01", "", QStringLiteral("[调出仓库]与[调入仓库]不能相同！")},
        {"M1", "01", "02", "", QStringLiteral("还没有填写[部门]呢！")},
        {"M1", "01", "02", "D1", {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.message.toStdString());
        auto c = controller(d);
        c->loadBill(QStringLiteral("H1"));
        BillDocument& doc = c->document();
        doc.setValue(QStringLiteral("DWBM"), QString::fromLatin1(k.partner));
        doc.setValue(QStringLiteral("CKBM"), QString::fromLatin1(k.out));
        doc.setValue(QStringLiteral("DRCKBM"), QString::fromLatin1(k.in));
        doc.setValue(QStringLiteral("BMBM"), QString::fromLatin1(k.department));
        line(doc.lines(), 0, "G1", "1", "", "", "0");
        ui.clear();
        // With true the save shows nothing on success, so a stored bill leaves the list of texts
        // empty, while a refusal still shows its message.
        EXPECT_EQ(c->save(true), k.message.isEmpty());
        EXPECT_EQ(ui.texts(), k.message.isEmpty() ? QStringList{} : QStringList{k.message});
        EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from TSTA_ZB")).toInt(), k.message.isEmpty() ? 1 : 0);
    }
    // The captions follow the role and the warehouse mode.
    BillDescriptor one = testKind();
    one.partnerRole = QStringLiteral("KH");
    one.partnerRequired = true;
    one.warehouses = WarehouseMode::One;
    one.warehouseFields = {QStringLiteral("CKBM")};
    EXPECT_EQ(one.partnerCaptionText(), QStringLiteral("客户"));
    EXPECT_EQ(one.warehouseCaptionTexts(), QStringList{QStringLiteral("仓库")});
    auto c = controller(one);
    c->loadBill(QStringLiteral("H2"));
    c->document().setValue(QStringLiteral("DWBM"), QStringLiteral("M1"));
    line(c->document().lines(), 0, "G1", "1", "", "", "0");
    ui.clear();
    EXPECT_FALSE(c->save(true));
    EXPECT_EQ(ui.texts(), QStringList{QStringLiteral("还没有填写[仓库]呢！")});
}

// A refusal in the middle of the effects rolls back every earlier one, on
// approval (effects in order) and on un-approval (in reverse order); the
// window shows the bill as stored again.
TEST_P(BillEffectsTest, FailingEffectRollsBackEveryEarlierEffect)
{
    // Gives one movement per line or none, whereas the transfer gives a list. The direction is
    // left at its default, which brings goods in on approval, so un-approval takes them out and
    // can fail for lack of stock. With no colour set, both G1 lines meet in one stock row: 4 + 3 =
    // 7.
    const ApprovalEffect stockIn = stockPostingEffect([](const BillDocument& doc, int r) -> std::optional<StockMovement> {
        StockMovement m;
        m.warehouse = doc.text(QStringLiteral("CKBM"));
        m.goodsCode = doc.lines().row(r).text(QStringLiteral("SPBM"));
        m.attribute = doc.lines().row(r).text(QStringLiteral("SXBM"));
        m.quantity = doc.lines().row(r).decimal(QStringLiteral("SL"));
        m.amount = doc.lines().row(r).decimal(QStringLiteral("JE"));
        return m;
    });
    BillDescriptor d = testKind();
    d.money = MoneyModel::AmountDue;
    // The order matters to this test. Points come last, so their refusal on approval follows four
    // finished effects; stock comes first, so on un-approval it runs last and refuses after the
    // other four were reversed.
    d.effects = {stockIn,
                 partnerBalanceEffect({{QStringLiteral("YINFYE"), QStringLiteral("WJS")}}),
                 sourceSettlementEffect(testSources()),
                 orderQuantitiesEffect(testOrder()),
                 memberPointsEffect()};
    auto c = controller(d);
    fillBill(*c);
    // More points redeemed than the member has: the last effect refuses.
    c->document().setValue(QStringLiteral("DXJF"), dv("500"));
    const QStringList before = snapshot();
    ui.clear();
    EXPECT_FALSE(c->approve());
    EXPECT_EQ(ui.lastText(), QStringLiteral("审核通过失败！原因：会员甲(M1)没有足够的[剩余积分]兑现！"));
    QStringList now = snapshot();
    // SH is left out because approve() saved the new bill before its effects failed: the save
    // stays, only the approval is rolled back.
    EXPECT_EQ(now.mid(0, now.size() - 1), before.mid(0, before.size() - 1));
    EXPECT_EQ(now.last(), QStringLiteral("SH=F")); // saved, not approved
    EXPECT_FALSE(c->document().isApproved());

    // Approved after all; then part of G1 leaves the stock, so taking the
    // lines out fails last, after balance, sources and order were reversed.
    c->document().setValue(QStringLiteral("DXJF"), dv("0"));
    ASSERT_TRUE(c->approve()) << ui.lastText().toStdString();
    // Taking out 7 with 1 in stock must be refused. The snapshot is taken after this update, so
    // the changed stock is part of the state that has to stay.
    db().exec(QStringLiteral("update KC_KCDTB set KCSL=1 where SPBM='G1'"));
    const QStringList approved = snapshot();
    ui.clear();
    EXPECT_FALSE(c->unapprove());
    EXPECT_TRUE(ui.lastText().startsWith(QStringLiteral("取消审核失败！原因：取消审核后，当前行商品的库存数量(")))
        << ui.lastText().toStdString();
    EXPECT_EQ(snapshot(), approved);
    EXPECT_TRUE(c->document().isApproved());

    // A line pointing at a kind the bill does not settle refuses the approval.
    db().exec(QStringLiteral("update KC_KCDTB set KCSL=7 where SPBM='G1'"));
    ASSERT_TRUE(c->unapprove()) << ui.lastText().toStdString();
    c->document().lines().setValue(0, QStringLiteral("DJLX"), QStringLiteral("XXX"));
    const QStringList open = snapshot();
    ui.clear();
    EXPECT_FALSE(c->approve());
    EXPECT_EQ(ui.lastText(), QStringLiteral("审核通过失败！原因：") + unknownSourceKindMessage(QStringLiteral("XXX")));
    // Stock and balance are posted before the sources are looked at, so an equal snapshot proves
    // that those two were rolled back. SH is compared too, since the bill was already stored as F.
    EXPECT_EQ(snapshot(), open);
}

// The header's money relation and the settlement lines follow the amounts
// as they are typed.
TEST_P(BillEffectsTest, MoneyModelAndSettlementLinesFollowTheAmounts)
{
    BillDescriptor d = testKind();
    d.settlementTable = QStringLiteral("TSTA_JS");
    d.money = MoneyModel::AmountDue;
    d.settlementMode = SettlementLineMode::Shared;
    d.settledAmountField = QStringLiteral("XJS");
    auto c = controller(d);
    // M1 is a bill number here and has nothing to do with the member M1.
    c->loadBill(QStringLiteral("M1"));
    BillDocument& doc = c->document();
    RecordSet* js = doc.settlement();
    ASSERT_TRUE(js && js->isOpen());
    // The rows are written by index right after appendRow(), so the settlement must start without
    // rows. Both get an amount and a PH text so that the clearing further down can be seen.
    for (int r = 0; r < 2; ++r) {
        js->appendRow();
        js->setValue(r, QStringLiteral("BM"), QString::number(r + 1));
        js->setValue(r, QStringLiteral("PH"), QStringLiteral("票%1").arg(r));
        js->setValue(r, QStringLiteral("JSJE"), dv("1"));
    }
    doc.setValue(QStringLiteral("ZHJ"), dv("100"));
    doc.setValue(QStringLiteral("TJE"), dv("10"));
    auto h = [&](const char* f) { return doc.header().row(0).decimal(QString::fromLatin1(f)); };
    EXPECT_EQ(h("YJS"), dec("90"));
    EXPECT_EQ(h("WJS"), dec("90"));
    // Typing the field named in settledAmountField rewrites the lines: the first takes the whole
    // 30, the second loses its amount, and the first line's PH text is cleared. WJS becomes 90 -
    // 30 = 60.
    doc.setValue(QStringLiteral("XJS"), dv("30"));
    EXPECT_EQ(h("WJS"), dec("60"));
    EXPECT_EQ(h("EJS"), dec("30"));
    EXPECT_EQ(js->row(0).decimal(QStringLiteral("JSJE")), dec("30"));
    EXPECT_TRUE(js->row(1).isNull(QStringLiteral("JSJE")));
    EXPECT_EQ(js->row(0).text(QStringLiteral("PH")), QString());
    {
        // A split the program writes itself stays.
        BillDocument::RecalcGuard quiet(doc);
        js->setValue(1, QStringLiteral("JSJE"), dv("10"));
        doc.setValue(QStringLiteral("XJS"), dv("40"));
        EXPECT_EQ(js->row(1).decimal(QStringLiteral("JSJE")), dec("10"));
        EXPECT_EQ(h("WJS"), dec("50")); // the money relation holds regardless
    }
    line(doc.lines(), 0, "G1", "1", "", "", "0");
    ASSERT_TRUE(c->save(true)) << ui.lastText().toStdString();
    EXPECT_EQ(value(QStringLiteral("select EJS as V from TSTA_ZB where ID='M1'")), dec("40"));

    // Settlement bills: the amount due is ZJE; one line takes the money.
    BillDescriptor s = testKind();
    s.settlementTable = QStringLiteral("TSTA_JS");
    // Here the amount due is ZJE itself, so WJS = 80 - 20 = 60 and EJS = 20. The settlement line
    // follows ZJE and takes 80, not the 20 in XJS, because settledAmountField names ZJE.
    s.money = MoneyModel::Settlement;
    s.settlementMode = SettlementLineMode::Own;
    s.settledAmountField = QStringLiteral("ZJE");
    auto c2 = controller(s);
    c2->loadBill(QStringLiteral("M2"));
    BillDocument& d2 = c2->document();
    d2.settlement()->appendRow();
    d2.setValue(QStringLiteral("ZJE"), dv("80"));
    d2.setValue(QStringLiteral("XJS"), dv("20"));
    EXPECT_EQ(d2.header().row(0).decimal(QStringLiteral("WJS")), dec("60"));
    EXPECT_EQ(d2.header().row(0).decimal(QStringLiteral("EJS")), dec("20"));
    EXPECT_EQ(d2.settlement()->row(0).decimal(QStringLiteral("JSJE")), dec("80"));
}

} // namespace

// Parameterized tests run only once they are instantiated; without this line the tests of the
// fixture would not run on either database.
LC_INSTANTIATE_DB_TESTS(BillEffectsTest);

// A line's text as RepeatedText hands it must be the line's own, whatever
// ran before: changing texts (after which it stops comparing), long repeats
// (compared again), empty and NULL among them.
TEST(RepeatedTextTest, EveryLineGetsItsOwnText)
{
    // A record set built in memory with a single text field, so field index 0 below is SPBM.
    RecordSet lines;
    RecordField field;
    field.name = QStringLiteral("SPBM");
    field.type = FieldType::Text;
    lines.defineField(field);
    lines.openEmpty();
    const QStringList texts = {"A", "B", "C", "D", "D", "D", "D", "D", "D", "D", "D", "D", "E", "F", "F", "",
                               "G", "H", "I", "I", "I", "I", "I", "I", "I", "I", "J", "K", "L", "M", "N",
                               "O", "P", "Q", "Q", "Q", "Q", "Q", "Q", "Q", "Q", "Q", "Q", "Q", "Q", "Q"};
    for (const QString& t : texts)
        lines.setValue(lines.appendRow(), QStringLiteral("SPBM"), t);
    // The row gets no value and stays NULL. It comes right after the run of Q, when the text
    // before it is most likely to be reused.
    const int last = lines.appendRow(); // NULL
    // One object serves all rows, because what it remembers from the earlier lines is exactly what
    // is tested.
    RepeatedText repeated;
    for (int r = 0; r <= last; ++r) {
        const RecordRow line = lines.row(r);
        // The function passed in reads the real text when the remembered one does not serve. The
        // result is a reference, so it is used only before the next call of at().
        const QString& got = repeated.at(line, 0, [&] { return line.text(0); });
        EXPECT_EQ(got, line.text(0)) << "line " << r;
        // QString treats a null and an empty text as equal, so the comparison above would not
        // notice one handed out for the other.
        EXPECT_EQ(got.isNull(), line.text(0).isNull()) << "line " << r;
    }
}
