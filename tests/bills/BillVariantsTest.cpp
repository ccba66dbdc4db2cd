// The life-cycle variants of the bill framework on both databases, each
// through a kind made of a descriptor only over tables the test creates:
// declared totals, the save reason, the approval sequences, work after the
// commit, header-only kinds with one settlement line, lines of two sides,
// header fields written on a stored bill, a second stamp with its own
// effects, a kind that borrows its base kind's rights and numbers, the
// kind's print variables, and two stations saving one bill.
#include "bills/ApprovalEffects.h"
#include "bills/BillController.h"
#include "bills/BillGuards.h"
#include "bills/BillTotals.h"
#include "bills/OpeningBills.h"
#include "bills/forms/BillPrint.h"
#include "core/LoginState.h"
#include "engines/LinePricing.h"
#include "engines/StockPosting.h"
#include "support/ScriptedInteraction.h"
#include "support/TestDatabase.h"
#include "support/TestHelpers.h"

#include <atomic>
#include <barrier>
#include <stdexcept>
#include <thread>

using namespace lc;
using namespace lc::bills;
using lc::test::ScriptedInteraction;

using lc::test::dec;
using lc::test::dv;

namespace {

// The column type of the quantities, prices and amounts in the tables created below. Four decimals
// leave room for inputs such as 1.125 or 3.335, so a header value with two decimals shows a
// rounding done by the totals and not by the column.
const QString kMoney = QStringLiteral("numeric(16,4)");

// The test kinds' tables: one header shape (totals, flags, the money of a
// header-only bill), goods lines, lines of two sides keyed by POS, and
// settlement lines.
void createTables(db::Database& db)
{
    // PostgreSQL's timestamp(0) rounds to whole seconds, while SQLite takes datetime as a mere
    // type name and keeps what it is given. A time such as 10:20:30.450 can therefore read back
    // differently on the two databases, which is what gives the milliseconds case of the approval
    // tests its point.
    const QString dt = db.kind() == db::DbKind::SQLite ? QStringLiteral("datetime") : QStringLiteral("timestamp(0)");
    QStringList header = {QStringLiteral("ID varchar(30) not null primary key"), QStringLiteral("RQ ") + dt};
    for (const char* f : {"DWBM", "CKBM", "DRCKBM", "ZDR", "SHR", "PZH", "ZY", "QDR", "QRR"})
        header << QString::fromLatin1(f) + QStringLiteral(" varchar(30)");
    // The flags default to 'F', the value the tests expect to read from SH and ZZ on a stored bill
    // for which nobody has set them.
    for (const char* f : {"SH", "ZZ", "QR"})
        header << QString::fromLatin1(f) + QStringLiteral(" varchar(1) default 'F'");
    header << QStringLiteral("BZ varchar(250)");
    for (const char* f : {"ZSL", "ZJE", "ZSE", "ZHJ", "ZZK", "ZCB"})
        header << QString::fromLatin1(f) + QLatin1Char(' ') + kMoney;
    db.exec(QStringLiteral("create table TSTV_ZB (%1)").arg(header.join(QLatin1Char(','))));
    // YSBM and RT carry column defaults on purpose: a line saved without them may be stored as ''
    // and 0 while the window still holds NULL. The approval tests compare the window with a fresh
    // load to catch that difference. BXQZ is the one column using %2, the date-time type.
    db.exec(QStringLiteral("create table TSTV_MX (ID varchar(30) not null, XH int not null, SPBM varchar(30), "
                           "SXBM varchar(1), YSBM varchar(6) default '', SL %1, YJ %1, YJ_HS %1, ZK %1, DJ %1, DJ_HS %1, "
                           "RT %1 default 0, JE %1, SE %1, HJ %1, ZKJE %1, CB %1, ZP varchar(1), BXQZ %2, primary key (ID,XH))")
                .arg(kMoney, dt));
    db.exec(QStringLiteral("create table TSTW_MX (ID varchar(30) not null, POS varchar(1) not null, XH int not null, "
                           "SPBM varchar(30), SL %1, JE %1, primary key (ID,POS,XH))")
                .arg(kMoney));
    db.exec(QStringLiteral("create table TSTV_JS (ID varchar(30) not null, XH int not null, BM varchar(2), "
                           "PH varchar(20), JSJE %1, primary key (ID,XH))")
                .arg(kMoney));
}

// The goods kind: TSTV_ZB over TSTV_MX, lines need goods.
BillDescriptor goodsKind()
{
    // Returns a plain value that each test alters before it builds a controller from it; the kind
    // code TSTV matches the bill rights the fixture's clerk holds. The default for a new bill
    // appends one empty line, which is why the tests can write to row 0 straight after newBill().
    BillDescriptor d;
    d.kind = QStringLiteral("TSTV");
    d.caption = QStringLiteral("测试单");
    d.headerTable = QStringLiteral("TSTV_ZB");
    d.lineTable = QStringLiteral("TSTV_MX");
    d.lineKeyField = QStringLiteral("SPBM");
    d.noLinesMessage = QStringLiteral("还没有填写商品明细呢！");
    d.newBillDefaults = [](BillDocument& doc, const LoginState&) { doc.lines().appendRow(); };
    return d;
}

// The kind's line pricing as a window wires it: a typed quantity or net
// price runs recalcBillLine on the document's switch; `runs` counts the
// changes it was allowed to price.
void pricePurchaseLines(BillDescriptor& d, int* runs = nullptr)
{
    // The inner callback outlives this call, so it keeps pointers to the document and the login
    // state instead of the reference parameters' names. Both, and the counter behind `runs`, must
    // stay alive as long as the document's lines can still change.
    d.attachHooks = [runs](BillDocument& doc, db::Database&, const LoginState& st, Interaction&) {
        BillDocument* pdoc = &doc;
        const LoginState* pst = &st;
        // The callback is bound to SL and DJ alone; setting RT, ZK or YJ starts no pricing. It
        // still runs while a RecalcGuard is held, so the counter asks recalcAllowed() first and a
        // bulk fill leaves it at 0.
        doc.lines().afterChange({QStringLiteral("SL"), QStringLiteral("DJ")}, [pdoc, pst, runs](RecordSet& set, const FieldChange& c) {
            if (runs && pdoc->recalcAllowed())
                ++*runs;
            // Pricing gets the document's own switch, not one of its own. The amounts it writes
            // are line changes too, and sharing the switch lets the totals wait until the whole
            // line is priced.
            recalcBillLine(set, c.row, c.fieldName, pdoc->recalcSwitch(), true, *pst);
        });
    };
}

// Fills a row that must exist already: row 0 comes from the new-bill default, later rows from
// appendRow(). Each field goes through setValue, so hooks and totals react as they would to
// typing; a test that needs YJ for the discount sets it separately.
void goodsLine(BillDocument& doc, int r, const char* goods, const char* qty, const char* amount)
{
    RecordSet& l = doc.lines();
    l.setValue(r, QStringLiteral("SPBM"), QString::fromLatin1(goods));
    l.setValue(r, QStringLiteral("SXBM"), QStringLiteral("P"));
    l.setValue(r, QStringLiteral("SL"), dv(qty));
    l.setValue(r, QStringLiteral("JE"), dv(amount));
}

// Shared ground for the tests: each one shapes a descriptor, drives a BillController built on it,
// and then reads the tables directly to compare them with the document. Unless a test passes its
// own, all controllers use the same connection, login state and scripted interaction, so
// ui.lastText() holds the latest message of whichever controller spoke last.
class BillVariantsTest : public lc::test::AccountSetTest {
protected:
    LoginState state = lc::test::clerkWithBillRights({QStringLiteral("TSTV"), QStringLiteral("QCKCD")});
    ScriptedInteraction ui;

    void SetUp() override
    {
        // A skip raised in the base SetUp returns from that function only, and control comes back
        // here. Without the IsSkipped() check the tables would be created on a database that was
        // not set up.
        AccountSetTest::SetUp();
        if (IsSkipped())
            return;
        createTables(db());
    }

    // A null argument selects the fixture's own state, connection or interaction. The helper takes
    // no ownership, so whatever a test passes has to be declared before the controller and thus be
    // destroyed after it, as the tests with a second connection do.
    std::unique_ptr<BillController> controller(const BillDescriptor& d, LoginState* st = nullptr,
                                               db::Database* on = nullptr, Interaction* with = nullptr)
    {
        return std::make_unique<BillController>(on ? *on : db(), st ? *st : state, with ? *with : ui, d);
    }
    // A saved bill of the goods kind with one line.
    QString savedBill(BillController& c)
    {
        // EXPECT is used because the ASSERT macros need a function returning void. A failed step
        // is recorded and the caller carries on with whatever number the document has.
        EXPECT_TRUE(c.newBill()) << ui.lastText().toStdString();
        goodsLine(c.document(), 0, "G1", "2", "10");
        EXPECT_TRUE(c.save(true)) << ui.lastText().toStdString();
        return c.document().number();
    }
    // Reads past the document, straight from the table. Names cannot be bound as parameters, so
    // field and table are put into the text and only the number is bound. The result is one value:
    // for a line table it means something only if the bill has a single line or its lines agree in
    // that field.
    QVariant stored(const QString& table, const QString& field, const QString& id)
    {
        return db().scalar(QStringLiteral("select %1 from %2 where ID=?").arg(field, table), {id});
    }
    int count(const QString& sql, const db::Params& p = {}) { return db().scalar(sql, p).toInt(); }
    // The clerk without one bill right of the goods kind.
    LoginState without(BillAction action)
    {
        // Works on a copy, so the fixture's clerk keeps all rights. The quotes are part of the
        // searched text: for an action numbered 2, 'TSTV2' is replaced while a key 'TSTV20' would
        // stay, because its closing quote comes later.
        LoginState s = state;
        s.billRights.replace(QStringLiteral("'TSTV%1'").arg(int(action)), QStringLiteral("'none'"));
        return s;
    }
};

// --- totals as data -------------------------------------------------------------------

TEST_P(BillVariantsTest, DeclaredTotalsFollowTheLinesAndGiveTheFooters)
{
    BillDescriptor d = goodsKind();
    d.totals = standardTotals();
    // A total with FooterFormat::None is summed into the header like the others but has no footer.
    // The two answers further down differ for this reason: CB gives nullopt, whereas HJ, a footer
    // column whose sum is zero, gives an empty text.
    d.totals.append({QStringLiteral("CB"), QStringLiteral("ZCB"), QStringLiteral("总成本"), FooterFormat::None});
    d.lineDiscount = LineDiscount::Purchase;
    // Affects how the quantity footer is shown, not what is summed: the header gets 4.13 and the
    // footer shows 4.
    state.qtyDecimals = 0;
    auto c = controller(d);
    ASSERT_TRUE(c->newBill());
    BillDocument& doc = c->document();
    RecordSet& l = doc.lines();
    auto head = [&doc](const char* f) { return doc.header().row(0).value(QString::fromLatin1(f)); };

    // ZKJE := RoundMoney(YJ x SL) - JE, NULL when not above 0; sums rounded to cents.
    l.setValue(0, QStringLiteral("YJ"), dv("3.335"));
    // The rate of 3.335 is already in the row, so the quantity 3 and the amount 9 complete what
    // the discount needs.
    goodsLine(doc, 0, "G1", "3", "9");
    l.setValue(0, QStringLiteral("SE"), dv("1.171"));
    l.setValue(0, QStringLiteral("CB"), dv("7.005"));
    l.appendRow();
    l.setValue(1, QStringLiteral("YJ"), dv("2"));
    goodsLine(doc, 1, "G2", "1.125", "2.25");
    EXPECT_EQ(l.row(0).decimal(QStringLiteral("ZKJE")), dec("1.01")); // 10.005 -> 10.01, minus 9
    EXPECT_TRUE(l.row(1).isNull(QStringLiteral("ZKJE")));            // 2.25 - 2.25 is not above 0
    EXPECT_EQ(Decimal::fromVariant(head("ZSL")), dec("4.13"));        // 4.125 as money
    EXPECT_EQ(Decimal::fromVariant(head("ZJE")), dec("11.25"));
    EXPECT_EQ(Decimal::fromVariant(head("ZSE")), dec("1.17"));
    // The NULL discount of the second line counts as nothing in the sum, leaving the 1.01 of the
    // first line.
    EXPECT_EQ(Decimal::fromVariant(head("ZZK")), dec("1.01"));
    EXPECT_EQ(Decimal::fromVariant(head("ZCB")), dec("7.01"));
    EXPECT_EQ(totalFooterText(doc, QStringLiteral("SL"), state), QStringLiteral("4"));
    EXPECT_EQ(totalFooterText(doc, QStringLiteral("JE"), state), QStringLiteral("11.25"));
    EXPECT_EQ(totalFooterText(doc, QStringLiteral("HJ"), state), QString()); // zero shows nothing
    EXPECT_EQ(totalFooterText(doc, QStringLiteral("CB"), state), std::nullopt);

    // Held off, nothing follows until the program asks for the totals.
    {
        BillDocument::RecalcGuard quiet(doc);
        // With an amount of 1 the second line's discount becomes 2.25 - 1 = 1.25, but the header
        // must still show the old sum while the guard lives.
        l.setValue(1, QStringLiteral("JE"), dv("1"));
        EXPECT_EQ(Decimal::fromVariant(head("ZJE")), dec("11.25"));
    }
    // Brings everything up to date at once: the amounts give 9 + 1 = 10 and the discounts 1.01 +
    // 1.25 = 2.26. The second figure is right only if the changed line's own discount has been
    // renewed as well.
    c->recalcTotals();
    EXPECT_EQ(Decimal::fromVariant(head("ZJE")), dec("10"));
    EXPECT_EQ(Decimal::fromVariant(head("ZZK")), dec("2.26"));
    // Deleting a line has to move the totals without being asked. What remains is the second line:
    // amount 1, and a quantity of 1.125 that rounds to 1.13.
    l.deleteRow(0);
    EXPECT_EQ(Decimal::fromVariant(head("ZJE")), dec("1"));
    EXPECT_EQ(Decimal::fromVariant(head("ZSL")), dec("1.13"));

    // The save stores what the declaration gives.
    ASSERT_TRUE(c->save(true)) << ui.lastText().toStdString();
    EXPECT_EQ(Decimal::fromVariant(stored(QStringLiteral("TSTV_ZB"), QStringLiteral("ZZK"), doc.number())), dec("1.25"));
}

// The kind's line pricing holds the document's switch while it derives the
// amounts; the totals follow once it is done, and a bulk fill stays quiet.
TEST_P(BillVariantsTest, TotalsFollowThePricingOnTheOneSwitch)
{
    BillDescriptor d = goodsKind();
    d.totals = standardTotals();
    int priced = 0;
    pricePurchaseLines(d, &priced);
    auto c = controller(d);
    ASSERT_TRUE(c->newBill());
    BillDocument& doc = c->document();
    RecordSet& l = doc.lines();
    {
        // The guard covers four writes, among them SL, which would otherwise start pricing on a
        // line that has no DJ yet.
        BillDocument::RecalcGuard fill(doc);
        l.setValue(0, QStringLiteral("RT"), dv("13"));
        l.setValue(0, QStringLiteral("ZK"), dv("100"));
        l.setValue(0, QStringLiteral("YJ"), dv("0"));
        l.setValue(0, QStringLiteral("SL"), dv("2"));
    }
    EXPECT_EQ(priced, 0);
    // NULL, not zero: no total has been written at all, since the fill ended without a call to
    // recalcTotals().
    EXPECT_TRUE(doc.header().row(0).isNull(QStringLiteral("ZHJ")));
    // The guard is gone, so this one change prices the line: 2 x 100 = 200 net, 13 percent of it
    // is 26 tax, and 226 together.
    l.setValue(0, QStringLiteral("DJ"), dv("100"));
    EXPECT_EQ(priced, 1); // the amounts it wrote did not start it again
    EXPECT_EQ(Decimal::fromVariant(doc.value(QStringLiteral("ZJE"))), dec("200"));
    EXPECT_EQ(Decimal::fromVariant(doc.value(QStringLiteral("ZHJ"))), dec("226"));
    EXPECT_EQ(Decimal::fromVariant(doc.value(QStringLiteral("ZSE"))), dec("26"));
    // Pricing must hand the switch back, otherwise later edits would silently stop being priced
    // and summed.
    EXPECT_TRUE(doc.recalcAllowed());
}

// --- save reason, approval sequence, work after the commit ------------------------------

TEST_P(BillVariantsTest, SaveHookIsToldWhyTheBillIsSaved)
{
    BillDescriptor d = goodsKind();
    QList<SaveReason> reasons;
    QString refuse;
    // The check notes the reason before it answers, so refused saves are recorded as well. An
    // empty text lets the save go on; a filled one is the message shown. Both captured variables
    // are changed by the test while the controller lives, which is why they are captured by
    // reference.
    d.checks = {[&](const BillCheckContext& ctx) -> BillRefusal {
        reasons << ctx.reason;
        return refuse;
    }};
    auto c = controller(d);
    savedBill(*c);
    // Nothing was edited since the save before it, and still an Export entry is expected in the
    // list: the export asks the checks even for an unchanged bill. Ahead of the print save and the
    // approval a quantity is changed first.
    ASSERT_TRUE(c->prepareExport());
    c->document().lines().setValue(0, QStringLiteral("SL"), dv("3"));
    ASSERT_TRUE(c->save(SaveReason::Print, true));
    c->document().lines().setValue(0, QStringLiteral("SL"), dv("4"));
    ASSERT_TRUE(c->approve()) << ui.lastText().toStdString();
    EXPECT_EQ(reasons, QList<SaveReason>({SaveReason::User, SaveReason::Export, SaveReason::Print, SaveReason::Approval}));

    // A refusal stops the save with its message; nothing is written.
    ASSERT_TRUE(c->newBill());
    goodsLine(c->document(), 0, "G1", "1", "1");
    // From here the check refuses. The bill is a new one, so a count of 0 rows shows that not even
    // the header was written, and the pending changes show that the entered line is still in the
    // window.
    refuse = QStringLiteral("本单不能保存！");
    EXPECT_FALSE(c->save());
    EXPECT_EQ(ui.lastText(), refuse);
    EXPECT_EQ(count(QStringLiteral("select count(*) from TSTV_ZB where ID=?"), {c->document().number()}), 0);
    EXPECT_TRUE(c->document().hasPendingChanges());
}

// Drives one approval per sequence and logs the order in which the save check and the approval
// guard are called. The log is compared with the expected steps, and the table then shows how far
// the approval got: nothing stored, stored only, or stored and approved.
TEST_P(BillVariantsTest, ApprovalSequencesOrderRightSaveAndGuards)
{
    // `steps` is the expected call order; `stored` and `approved` are kept apart because a
    // sequence that saves first may leave a saved bill without approval.
    struct Case {
        const char* name;
        ApprovalSequence sequence;
        bool hasRight;
        bool guardPasses;
        QStringList steps;
        bool stored;
        bool approved;
    };
    const QString save = QStringLiteral("save"), guard = QStringLiteral("guard");
    // After a save the guard is expected twice, and RightGuardsSave adds one call ahead of the
    // save. That early call decides the last case: its refusal leaves the log at a single guard,
    // with no save. The third case is the reverse, where the bill is stored although the right is
    // missing.
    const QList<Case> cases = {
        {"right, save, guards", ApprovalSequence::RightSaveGuards, true, true, {save, guard, guard}, true, true},
        {"no right: nothing saved", ApprovalSequence::RightSaveGuards, false, true, {}, false, false},
        {"save first: stored without the right", ApprovalSequence::SaveRightGuards, false, true, {save}, true, false},
        {"save first, then right and guards", ApprovalSequence::SaveRightGuards, true, true, {save, guard, guard}, true,
         true},
        {"line checks before the save", ApprovalSequence::RightGuardsSave, true, true, {guard, save, guard, guard}, true,
         true},
        {"refused line check saves nothing", ApprovalSequence::RightGuardsSave, true, false, {guard}, false, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        QStringList steps;
        BillDescriptor d = goodsKind();
        d.approvalSequence = k.sequence;
        // The check never refuses here; it exists to mark the moment of the save. `steps` is
        // declared before the controller in each round, so the reference stays good for as long as
        // the controller can call it.
        d.checks = {[&](const BillCheckContext&) -> BillRefusal {
            steps << save;
            return {};
        }};
        const bool passes = k.guardPasses;
        d.approvalGuards = {[&steps, passes](db::Database&, const LoginState&, const BillDocument& doc) {
            steps << QStringLiteral("guard");
            // The guard also wants lines in the document it is handed, so an approval that called
            // it with an empty or unloaded bill would fail the case and not pass unnoticed.
            return passes && doc.lines().rowCount() > 0 ? QString() : QStringLiteral("明细不全！");
        }};
        // Takes away the approval right alone. The clerk can still open and save a bill, which the
        // case that saves first depends on.
        LoginState s = k.hasRight ? state : without(BillAction::OK);
        auto c = controller(d, &s);
        ASSERT_TRUE(c->newBill());
        goodsLine(c->document(), 0, "G1", "1", "1");
        EXPECT_EQ(c->approve(), k.approved);
        EXPECT_EQ(steps, k.steps);
        const QString no = c->document().number();
        // Counts rows and ignores what the window says: first whether the bill exists, then
        // whether it carries the approval flag.
        EXPECT_EQ(count(QStringLiteral("select count(*) from TSTV_ZB where ID=?"), {no}), k.stored ? 1 : 0);
        EXPECT_EQ(count(QStringLiteral("select count(*) from TSTV_ZB where ID=? and SH='T'"), {no}), k.approved ? 1 : 0);
        if (!k.stored) {
            EXPECT_TRUE(c->document().isNew()); // the edits stay in the window
        }
    }
}

TEST_P(BillVariantsTest, WorkAfterTheCommitLeavesTheBillPostedAndReportsFailures)
{
    BillDescriptor d = goodsKind();
    QStringList done;
    // The entries run in the listed order, and a failure does not stop those after it. A returned
    // text and a thrown exception both end as a message built from the entry's name. The last
    // entry's final two flags reserve it for un-approval, as the two contents of `done` show.
    d.afterCommit = {
        {QStringLiteral("发送短信"),
         [&](BillController& c) {
             // Runs after the commit: another connection sees the approval.
             db::Database other(set->spec());
             other.open();
             done << QStringLiteral("sms:")
                         + other.scalar(QStringLiteral("select SH from TSTV_ZB where ID=?"), {c.document().number()})
                               .toString();
             return QString();
         }},
        {QStringLiteral("打印"), [&](BillController&) { return QStringLiteral("打印机未连接"); }},
        {QStringLiteral("打开钱箱"),
         [&](BillController&) -> QString { throw std::runtime_error("drawer offline"); }},
        {QStringLiteral("下一单"),
         [&](BillController& c) {
             // newBill() swaps the controller's document, so an entry behind this one would find
             // the next bill there and not the approved one. The message entry reads the number
             // and therefore stands first.
             done << QStringLiteral("next");
             return c.newBill() ? QString() : QStringLiteral("no number");
         }},
        {QStringLiteral("取消后通知"),
         [&](BillController&) {
             done << QStringLiteral("unapproved");
             return QString();
         },
         false, true},
    };
    auto c = controller(d);
    const QString no = savedBill(*c);
    ASSERT_TRUE(c->approve());
    // Two marks, although two entries in between failed; "unapproved" is missing because that
    // entry does not belong to an approval. The approval itself still counts as done, which
    // approve() returning true has already shown.
    EXPECT_EQ(done, QStringList({QStringLiteral("sms:T"), QStringLiteral("next")}));
    EXPECT_TRUE(ui.showed(QStringLiteral("审核通过成功！")));
    EXPECT_TRUE(ui.showed(QStringLiteral("打印失败！原因：打印机未连接")));
    EXPECT_TRUE(ui.showed(QStringLiteral("打开钱箱失败！原因：drawer offline")));
    EXPECT_EQ(stored(QStringLiteral("TSTV_ZB"), QStringLiteral("SH"), no).toString(), QStringLiteral("T"));
    EXPECT_TRUE(c->document().isNew()); // the next bill is up

    // The window has moved on to the next bill, so the approved one must be fetched again before
    // it can be un-approved.
    c->loadBill(no);
    done.clear();
    ASSERT_TRUE(c->unapprove());
    EXPECT_EQ(done, QStringList({QStringLiteral("unapproved")}));
}

// --- shapes: header only, one settlement line, two sides -------------------------------

TEST_P(BillVariantsTest, HeaderOnlyKindWithExactlyOneSettlementLine)
{
    BillDescriptor d;
    d.kind = QStringLiteral("TSTV");
    d.caption = QStringLiteral("充值测试单");
    d.headerTable = QStringLiteral("TSTV_ZB");
    // No line table makes the kind header-only: lines() still exists on the document but is not
    // open, as checked further down.
    d.lineTable.clear();
    d.settlementTable = QStringLiteral("TSTV_JS");
    d.settlementMode = SettlementLineMode::Own;
    d.settledAmountField = QStringLiteral("ZJE");
    // The document supplies the one settlement row itself. That is why the default below writes to
    // row 0 without appending, and why appendRow() answers -1 and deleteRow() false.
    d.settlementLines = SettlementLines::ExactlyOne;
    d.requiredHeader = {{QStringLiteral("DWBM"), QStringLiteral("还没有填写[会员]呢！")}};
    d.newBillDefaults = [](BillDocument& doc, const LoginState&) {
        doc.settlement()->setValue(0, QStringLiteral("BM"), QStringLiteral("01"));
    };
    auto c = controller(d);
    ASSERT_TRUE(c->newBill());
    BillDocument& doc = c->document();
    RecordSet& js = *doc.settlement();
    ASSERT_EQ(js.rowCount(), 1);
    EXPECT_EQ(js.appendRow(), -1);
    EXPECT_FALSE(js.deleteRow(0));
    EXPECT_FALSE(doc.lines().isOpen());
    EXPECT_FALSE(c->save(true));
    EXPECT_EQ(ui.lastText(), QStringLiteral("还没有填写[会员]呢！"));

    doc.setValue(QStringLiteral("DWBM"), QStringLiteral("M1"));
    // Nobody types the settlement amount: writing the header field named in settledAmountField
    // carries the 100 into JSJE of the single line.
    doc.setValue(QStringLiteral("ZJE"), dv("100"));
    EXPECT_EQ(js.row(0).decimal(QStringLiteral("JSJE")), dec("100"));
    ASSERT_TRUE(c->save(true)) << ui.lastText().toStdString();
    const QString no = doc.number();
    // The conditions are put in the query itself, so a count of 1 confirms the line number, the
    // code from the default and the copied amount in one step.
    EXPECT_EQ(count(QStringLiteral("select count(*) from TSTV_JS where ID=? and XH=1 and BM='01' and JSJE=100"), {no}), 1);

    c->loadBill(no);
    ASSERT_TRUE(doc.isOpen());
    EXPECT_EQ(doc.settlement()->rowCount(), 1);
    // Approval and un-approval have to work for a bill without goods lines too. The un-approval
    // also brings the bill back to a state in which it can be deleted.
    ASSERT_TRUE(c->approve()) << ui.lastText().toStdString();
    ASSERT_TRUE(c->unapprove());
    // The answer is scripted before the call, because the question is asked inside deleteBill().
    ui.answerYes();
    ASSERT_TRUE(c->deleteBill());
    // Deletion has to take the settlement line along with the header, or a row would be left in
    // TSTV_JS that belongs to no bill.
    EXPECT_EQ(count(QStringLiteral("select count(*) from TSTV_JS where ID=?"), {no}), 0);
    EXPECT_EQ(count(QStringLiteral("select count(*) from TSTV_ZB where ID=?"), {no}), 0);
}

// Enters lines alternately for two sides and follows their numbers through save, reload, deletion
// and approval. Numbers are given at the save, per value of POS, and the window's rows must end up
// with the same numbers as the table.
TEST_P(BillVariantsTest, LinesOfTwoSidesAreNumberedPerSide)
{
    BillDescriptor d = goodsKind();
    d.lineTable = QStringLiteral("TSTW_MX");
    d.lineSideField = QStringLiteral("POS");
    // Drops the empty default line: it would have no side, and each line of this kind needs one as
    // part of its key.
    d.newBillDefaults = {};
    QStringList posted;
    d.approvalOrder = LineOrder::FirstToLast;
    // Logs side and number of each row in the order the descriptor gives for posting. With
    // FirstToLast that is the order of the rows in the document.
    d.effects = {[&posted](ApprovalContext& ctx) {
        const RecordSet& l = ctx.doc.lines();
        for (int r : ctx.doc.descriptor().approvalRows(l.rowCount()))
            posted << l.row(r).text(QStringLiteral("POS")) + l.row(r).text(QStringLiteral("XH"));
    }};
    auto c = controller(d);
    ASSERT_TRUE(c->newBill());
    RecordSet& l = c->document().lines();
    const QList<std::pair<const char*, const char*>> entered = {{"O", "G1"}, {"I", "G2"}, {"O", "G3"}, {"I", "G4"}};
    for (const auto& [side, goods] : entered) {
        const int r = l.appendRow();
        l.setValue(r, QStringLiteral("POS"), QString::fromLatin1(side));
        l.setValue(r, QStringLiteral("SPBM"), QString::fromLatin1(goods));
        l.setValue(r, QStringLiteral("SL"), dv("1"));
    }
    ASSERT_TRUE(c->save(true)) << ui.lastText().toStdString();
    const QString no = c->document().number();
    auto storedLines = [&] {
        QStringList out;
        // The goods codes follow the order of entry, so sorting by SPBM lists the lines as they
        // were typed, whatever numbers they got.
        db::Query q = db().query(QStringLiteral("select POS,XH,SPBM from TSTW_MX where ID=? order by SPBM"), {no});
        while (q.next())
            out << q.text(QStringLiteral("POS")) + q.text(QStringLiteral("XH")) + q.text(QStringLiteral("SPBM"));
        return out;
    };
    // G1 and G3 are the first and second line of O, G2 and G4 those of I; a single count over the
    // bill would have given 1 to 4.
    EXPECT_EQ(storedLines(), QStringList({"O1G1", "I1G2", "O2G3", "I2G4"}));
    // Row 2 holds G3, the third line entered but the second of its side.
    EXPECT_EQ(l.row(2).integer(QStringLiteral("XH")), 2); // the window's lines follow
    EXPECT_FALSE(c->document().hasPendingChanges());

    // Listed by side, then number; a deleted line renumbers its side only.
    c->loadBill(no);
    QStringList listed;
    for (int r = 0; r < l.rowCount(); ++r)
        listed << l.row(r).text(QStringLiteral("SPBM"));
    EXPECT_EQ(listed, QStringList({"G2", "G4", "G1", "G3"}));
    // After the reload row 2 is G1, the first line of side O. Removing it moves G3 from O2 to O1,
    // while I1 and I2 keep their numbers.
    ASSERT_TRUE(l.deleteRow(2));
    ASSERT_TRUE(c->save(true)) << ui.lastText().toStdString();
    EXPECT_EQ(storedLines(), QStringList({"I1G2", "O1G3", "I2G4"}));
    ASSERT_TRUE(c->approve()) << ui.lastText().toStdString();
    EXPECT_EQ(posted, QStringList({"I1", "I2", "O1"}));
}

// --- fields written on a stored bill, a second stamp ------------------------------------

TEST_P(BillVariantsTest, HeaderFieldWritesCheckRightStateAndFields)
{
    BillDescriptor d = goodsKind();
    // Each entry names the write, its caption for messages, the fields it may touch, the state the
    // bill must be in, and the right it takes. "terminate" asks for the approval right of the bill
    // kind; "signOff" asks for no bill right but for the other right SJTZ.
    d.fieldWrites = {{QStringLiteral("terminate"), QStringLiteral("整单终止"), {QStringLiteral("ZZ")},
                      HeaderFieldWrite::When::Approved, {BillAction::OK, {}}},
                     {QStringLiteral("signOff"), QStringLiteral("店长签单"), {QStringLiteral("QDR")},
                      HeaderFieldWrite::When::NotApproved, {std::nullopt, QStringLiteral("SJTZ")}}};
    const QVariantMap terminated{{QStringLiteral("ZZ"), QStringLiteral("T")}};
    const QVariantMap signedOff{{QStringLiteral("QDR"), QStringLiteral("店长")}};
    auto c = controller(d);
    ASSERT_TRUE(c->newBill());
    goodsLine(c->document(), 0, "G1", "1", "1");
    EXPECT_FALSE(c->writeHeaderFields(QStringLiteral("signOff"), signedOff)); // never saved
    EXPECT_EQ(ui.lastText(), BillStore::missingBillMessage());
    ASSERT_TRUE(c->save(true));
    const QString no = c->document().number();
    // Reads the flag from the table on each call, so it shows what was stored and not what the
    // window displays.
    auto zz = [&] { return stored(QStringLiteral("TSTV_ZB"), QStringLiteral("ZZ"), no).toString(); };

    // Sign-off: saved and not approved, with the other right SJTZ.
    EXPECT_FALSE(c->writeHeaderFields(QStringLiteral("signOff"), signedOff));
    EXPECT_TRUE(ui.lastText().contains(QStringLiteral("请在[系统维护->权限设置->其它]中设置！")))
        << ui.lastText().toStdString();
    // The login state changes while the controller already exists, and the next call has to follow
    // it: the right is looked up at the time of the write.
    state.otherRights = QStringLiteral("'SJTZ'");
    // Leaves an unsaved edit in the window, to show that a field write stores its own field alone.
    // QDR reaches the table, BZ does not, and the edit is neither lost nor marked as saved.
    c->document().setValue(QStringLiteral("BZ"), QStringLiteral("未保存的备注"));
    ASSERT_TRUE(c->writeHeaderFields(QStringLiteral("signOff"), signedOff)) << ui.lastText().toStdString();
    EXPECT_EQ(stored(QStringLiteral("TSTV_ZB"), QStringLiteral("QDR"), no).toString(), QStringLiteral("店长"));
    EXPECT_TRUE(c->document().hasPendingChanges()); // the remark is still to be saved
    EXPECT_TRUE(stored(QStringLiteral("TSTV_ZB"), QStringLiteral("BZ"), no).toString().isEmpty());

    // Termination: only on an approved bill, only its own field.
    EXPECT_FALSE(c->writeHeaderFields(QStringLiteral("terminate"), terminated));
    EXPECT_EQ(ui.lastText(), QStringLiteral("该单还没有审核通过，不能[整单终止]！"));
    ASSERT_TRUE(c->approve()) << ui.lastText().toStdString();
    EXPECT_FALSE(c->writeHeaderFields(QStringLiteral("signOff"), signedOff));
    EXPECT_EQ(ui.lastText(), QStringLiteral("该单已审核通过，不能[店长签单]！"));
    // State and right are in order here, so what refuses this write is the field: BZ is not in the
    // list declared for "terminate".
    EXPECT_FALSE(c->writeHeaderFields(QStringLiteral("terminate"), {{QStringLiteral("BZ"), QStringLiteral("x")}}));
    LoginState noOk = without(BillAction::OK);
    {
        // A second controller with the same bill but a clerk without the approval right. The
        // stored flag must still be F afterwards.
        auto other = controller(d, &noOk);
        other->loadBill(no);
        EXPECT_FALSE(other->writeHeaderFields(QStringLiteral("terminate"), terminated));
        EXPECT_EQ(zz(), QStringLiteral("F"));
    }
    ASSERT_TRUE(c->writeHeaderFields(QStringLiteral("terminate"), terminated)) << ui.lastText().toStdString();
    EXPECT_EQ(zz(), QStringLiteral("T"));
    EXPECT_EQ(c->document().text(QStringLiteral("ZZ")), QStringLiteral("T"));
    // The document has taken over the written value without treating it as an edit; otherwise the
    // window would ask to save something already stored.
    EXPECT_FALSE(c->document().hasPendingChanges());

    // Un-approved elsewhere: this window's approved bill is stale.
    {
        db::Database own(set->spec());
        own.open();
        ScriptedInteraction local;
        // Its own connection and interaction keep this station apart from the first window, and
        // its messages do not overwrite ui.lastText().
        auto other = controller(d, nullptr, &own, &local);
        other->loadBill(no);
        ASSERT_TRUE(other->unapprove());
    }
    // The window still holds the bill as approved, so its own view would allow the write. The
    // refusal has to come from the stored state, and ZZ keeps its T.
    EXPECT_FALSE(c->writeHeaderFields(QStringLiteral("terminate"), {{QStringLiteral("ZZ"), QStringLiteral("F")}}));
    EXPECT_TRUE(ui.lastText().startsWith(QStringLiteral("保存失败！原因："))) << ui.lastText().toStdString();
    EXPECT_EQ(zz(), QStringLiteral("T"));
}

// Takes a transfer between two warehouses through approval, confirmation, a failed cancellation
// and a working one. Only the stamp has effects here, so any stock in warehouse 02 comes from the
// confirmation, and un-approval must wait until the stamp is withdrawn.
TEST_P(BillVariantsTest, SecondStampPostsItsOwnEffectsAndBlocksUnapproval)
{
    BillDescriptor d = goodsKind();
    d.warehouses = WarehouseMode::Pair;
    d.warehouseFields = {QStringLiteral("CKBM"), QStringLiteral("DRCKBM")};
    const QString confirm = QStringLiteral("确认调入");
    // Ties the two steps together: as long as QR is set, un-approval stops with this message.
    // Without it the bill could be un-approved while the stamp's stock movement stays posted.
    d.unapprovalGuards = {confirmationGuard(QStringLiteral("QR"), confirmedMessage(confirm))};
    BillStamp in;
    in.name = QStringLiteral("confirmIn");
    in.flagField = QStringLiteral("QR");
    in.byField = QStringLiteral("QRR");
    in.actionOn = confirm;
    in.actionOff = QStringLiteral("取消确认");
    // Turns each line into one movement for the warehouse in DRCKBM. The same declaration serves
    // both directions: setting the stamp brings the quantity in, withdrawing it takes the quantity
    // out again.
    in.effects = {stockPostingEffect([](const BillDocument& doc, int r) -> std::optional<StockMovement> {
        const RecordRow line = doc.lines().row(r);
        StockMovement m;
        m.warehouse = doc.text(QStringLiteral("DRCKBM"));
        m.goodsCode = line.text(QStringLiteral("SPBM"));
        m.attribute = line.text(QStringLiteral("SXBM"));
        m.quantity = line.decimal(QStringLiteral("SL"));
        m.amount = line.decimal(QStringLiteral("JE"));
        return m;
    })};
    d.stamps = {in};
    auto c = controller(d);
    ASSERT_TRUE(c->newBill());
    BillDocument& doc = c->document();
    doc.setValue(QStringLiteral("CKBM"), QStringLiteral("01"));
    doc.setValue(QStringLiteral("DRCKBM"), QStringLiteral("02"));
    goodsLine(doc, 0, "G1", "2", "10");
    ASSERT_TRUE(c->save(true)) << ui.lastText().toStdString();
    const QString no = doc.number();
    // Reads the receiving warehouse's quantity; as long as there is no stock row the result equals
    // Decimal(), so the check before the confirmation needs no special case.
    auto stockIn = [&] {
        return Decimal::fromVariant(
            db().scalar(QStringLiteral("select KCSL from KC_KCDTB where CKBM='02' and SPBM='G1'")));
    };

    EXPECT_FALSE(c->changeStamp(in.name, true)); // not approved
    EXPECT_EQ(ui.lastText(), QStringLiteral("该单还没有审核通过，不能[确认调入]！"));
    ASSERT_TRUE(c->approve()) << ui.lastText().toStdString();
    // A "no" to the question must leave everything as it was: approving posted nothing to
    // warehouse 02, and neither does the declined stamp.
    ui.answerNo();
    EXPECT_FALSE(c->changeStamp(in.name, true));
    EXPECT_EQ(stockIn(), Decimal());
    ui.answerYes();
    ASSERT_TRUE(c->changeStamp(in.name, true)) << ui.lastText().toStdString();
    EXPECT_EQ(ui.lastText(), QStringLiteral("确认调入成功！"));
    EXPECT_EQ(stockIn(), dec("2"));
    EXPECT_EQ(stored(QStringLiteral("TSTV_ZB"), QStringLiteral("QRR"), no).toString(), state.operatorName);
    EXPECT_EQ(doc.text(QStringLiteral("QR")), QStringLiteral("T"));
    EXPECT_FALSE(c->unapprove());
    EXPECT_EQ(ui.lastText(), confirmedMessage(confirm));

    // The receiving store sold one meanwhile: the cancellation fails whole.
    db().exec(QStringLiteral("update KC_KCDTB set KCSL=1 where CKBM='02' and SPBM='G1'"));
    ui.answerYes();
    // Withdrawing 2 from a stock of 1 would leave -1, so the posting is refused. The flag must
    // then still be T in the table and in the document, since stamp and stock change together or
    // not at all.
    EXPECT_FALSE(c->changeStamp(in.name, false));
    EXPECT_TRUE(ui.lastText().startsWith(QStringLiteral("取消确认失败！原因：取消确认后"))) << ui.lastText().toStdString();
    EXPECT_EQ(stored(QStringLiteral("TSTV_ZB"), QStringLiteral("QR"), no).toString(), QStringLiteral("T"));
    EXPECT_EQ(doc.text(QStringLiteral("QR")), QStringLiteral("T"));
    // Puts the stock back to 2, so the same cancellation now comes out at 2 - 2 = 0.
    db().exec(QStringLiteral("update KC_KCDTB set KCSL=2 where CKBM='02' and SPBM='G1'"));
    ui.answerYes();
    ASSERT_TRUE(c->changeStamp(in.name, false)) << ui.lastText().toStdString();
    EXPECT_EQ(stockIn(), Decimal());
    // The guard that refused earlier lets this pass, because QR is no longer set.
    ASSERT_TRUE(c->unapprove()) << ui.lastText().toStdString();
}

// --- rights of the base kind, print variables -------------------------------------------

TEST_P(BillVariantsTest, KindWithSuffixUsesTheRightsAndNumbersOfItsBaseKind)
{
    // Rights and numbers are looked up by the part of the kind code before the underscore:
    // "TSTV_POS" gives "TSTV". One number row for TSTV and none for TSTV_POS shows which code was
    // used.
    BillDescriptor d = goodsKind();
    d.kind = QStringLiteral("TSTV_POS");
    EXPECT_EQ(d.baseKind(), QStringLiteral("TSTV"));
    auto c = controller(d);
    const QString no = savedBill(*c);
    EXPECT_EQ(count(QStringLiteral("select count(*) from GG_LSH where DJLX='TSTV'")), 1);
    EXPECT_EQ(count(QStringLiteral("select count(*) from GG_LSH where DJLX='TSTV_POS'")), 0);
    ASSERT_TRUE(c->approve());

    // The rights are those of TSTV: keys of the suffixed code grant nothing.
    LoginState pos = state;
    pos.billRights = QStringLiteral("'TSTV_POS1','TSTV_POS2','TSTV_POS7'");
    auto refused = controller(d, &pos);
    EXPECT_FALSE(refused->newBill());
    EXPECT_TRUE(ui.lastText().startsWith(QStringLiteral("对不起，您没有该单据的[")));
    // without() removes the key of TSTV, not of the suffixed kind, and that is enough to refuse
    // the un-approval.
    LoginState noUnapprove = without(BillAction::NotOK);
    auto other = controller(d, &noUnapprove);
    other->loadBill(no);
    EXPECT_FALSE(other->unapprove());
    EXPECT_EQ(stored(QStringLiteral("TSTV_ZB"), QStringLiteral("SH"), no).toString(), QStringLiteral("T"));
}

TEST_P(BillVariantsTest, KindAnswersItsOwnPrintVariablesFirst)
{
    BillDescriptor d = goodsKind();
    d.printTitle = QStringLiteral("测试单");
    d.printExtraText = QStringLiteral("测试出库单");
    d.printAmountField = QStringLiteral("ZJE");
    // Returning nullopt means the kind has no answer of its own, and the name goes on to the
    // general print variables. An empty string would instead count as an answer.
    d.printVariable = [](const BillDocument& doc, const QString& name) -> std::optional<QString> {
        if (name == QLatin1String("LINES"))
            return QString::number(doc.lines().rowCount());
        return std::nullopt;
    };
    // The amount in words is taken from ZJE, which is filled only through the declared totals; the
    // saved bill's single line gives it 10.
    d.totals = standardTotals();
    state.companyShortName = QStringLiteral("兰川店");
    auto c = controller(d);
    savedBill(*c);
    BillDocument& doc = c->document();
    EXPECT_EQ(billPrintVariable(db(), state, doc, QStringLiteral("LINES")), QStringLiteral("1"));
    // The title joins the company's short name and printExtraText; the shorter printTitle does not
    // appear in it.
    EXPECT_EQ(billPrintVariable(db(), state, doc, QStringLiteral("TITLE")), QStringLiteral("兰川店测试出库单"));
    EXPECT_EQ(billPrintVariable(db(), state, doc, QStringLiteral("DX")), QStringLiteral("壹拾元整"));
    // A name that neither the kind nor the general variables know gives nullopt, so a caller can
    // tell it from a variable that is empty.
    EXPECT_EQ(billPrintVariable(db(), state, doc, QStringLiteral("NO_SUCH_NAME")), std::nullopt);
}

// --- two stations save one bill ----------------------------------------------------------

TEST_P(BillVariantsTest, SecondStationsSaveOfAChangedBillIsRefusedAndKeepsItsEdits)
{
    const BillDescriptor d = goodsKind();
    auto a = controller(d);
    const QString no = savedBill(*a);
    db::Database own(set->spec());
    own.open();
    ScriptedInteraction atB;
    auto b = controller(d, nullptr, &own, &atB);
    // B has to load before A's changes: the saves that follow make B's copy outdated, and the
    // refusal rests on that.
    b->loadBill(no);
    ASSERT_TRUE(b->document().isOpen());

    // A changes a line and saves (twice: its own save does not stale it).
    a->document().lines().setValue(0, QStringLiteral("SL"), dv("5"));
    ASSERT_TRUE(a->save(true)) << ui.lastText().toStdString();
    a->document().setValue(QStringLiteral("BZ"), QStringLiteral("甲站"));
    ASSERT_TRUE(a->save(true)) << ui.lastText().toStdString();

    // B, still on the bill as it was, is refused and loses nothing.
    b->document().lines().setValue(0, QStringLiteral("SL"), dv("7"));
    b->document().setValue(QStringLiteral("BZ"), QStringLiteral("乙站"));
    EXPECT_FALSE(b->save(true));
    EXPECT_EQ(atB.lastText(), QStringLiteral("保存失败！原因：") + BillStore::changedElsewhereMessage());
    EXPECT_TRUE(b->document().hasPendingChanges());
    EXPECT_EQ(b->document().lines().row(0).decimal(QStringLiteral("SL")), dec("7"));
    EXPECT_EQ(b->document().text(QStringLiteral("BZ")), QStringLiteral("乙站"));
    // B's 7 must not have reached the table in part: line and header both still hold what A
    // stored.
    EXPECT_EQ(Decimal::fromVariant(db().scalar(QStringLiteral("select SL from TSTV_MX where ID=?"), {no})), dec("5"));
    EXPECT_EQ(stored(QStringLiteral("TSTV_ZB"), QStringLiteral("BZ"), no).toString(), QStringLiteral("甲站"));

    // Reopened, B saves; approval and un-approval keep A's view current.
    b->loadBill(no);
    b->document().setValue(QStringLiteral("BZ"), QStringLiteral("乙站"));
    ASSERT_TRUE(b->save(true)) << atB.lastText().toStdString();
    // B has saved since, so A needs a fresh load first. The approval and un-approval after it are
    // A's own work, and A can go on to save without loading again.
    a->loadBill(no);
    ASSERT_TRUE(a->approve()) << ui.lastText().toStdString();
    ASSERT_TRUE(a->unapprove()) << ui.lastText().toStdString();
    a->document().setValue(QStringLiteral("BZ"), QStringLiteral("甲站再改"));
    ASSERT_TRUE(a->save(true)) << ui.lastText().toStdString();
    EXPECT_FALSE(b->save(true)); // B's view is stale again (approved and back meanwhile)
}

// A window's next save after its own save: refused when another connection
// changed anything of the stored bill meanwhile (header, lines, settlement
// lines; a value, a NULL given a value, a column the window left to its
// default, a row deleted or added), saved when the other connection wrote
// another bill only. The window's own save is what the change is measured
// against, not a load.
TEST_P(BillVariantsTest, SaveAfterOwnSaveSeesEveryChangeOfAnotherConnection)
{
    BillDescriptor d = goodsKind();
    d.settlementTable = QStringLiteral("TSTV_JS");
    d.settlementMode = SettlementLineMode::Own;
    // This kind does not fix the number of settlement lines, so the default appends the row before
    // filling it. With it each saved bill has one row in TSTV_JS for the settlement cases to
    // change.
    d.newBillDefaults = [](BillDocument& doc, const LoginState&) {
        doc.lines().appendRow();
        doc.settlement()->appendRow();
        doc.settlement()->setValue(0, QStringLiteral("BM"), QStringLiteral("01"));
        doc.settlement()->setValue(0, QStringLiteral("JSJE"), dv("10"));
    };
    struct Case {
        const char* what;
        const char* sql; // ? = the value, then the bill's number
        QVariant value;
        bool refused;
    };
    // Each statement takes the value first and the number second, which is why the deletion tests
    // XH before ID and the insert names XH before ID.
    const Case cases[] = {
        {"header text, non-ASCII", "update TSTV_ZB set BZ=? where ID=?", QStringLiteral("乙站备注"), true},
        {"header NULL given a value", "update TSTV_ZB set PZH=? where ID=?", QStringLiteral("P1"), true},
        {"header money", "update TSTV_ZB set ZSE=? where ID=?", QVariant(1.5), true},
        {"line quantity", "update TSTV_MX set SL=? where ID=?", QVariant(3), true},
        {"line column left to its default", "update TSTV_MX set YSBM=? where ID=?", QStringLiteral("01"), true},
        {"line text emptied", "update TSTV_MX set SXBM=? where ID=?", QString(""), true},
        {"line deleted", "delete from TSTV_MX where XH=? and ID=?", QVariant(1), true},
        {"settlement amount", "update TSTV_JS set JSJE=? where ID=?", QVariant(11), true},
        {"settlement line added", "insert into TSTV_JS(XH,ID,BM) values(?,?,'02')", QVariant(2), true},
        {"another bill only", "update TSTV_ZB set BZ=? where ID<>?", QStringLiteral("别的单"), false},
    };
    // The temporary controller is gone at the end of the line, but its bill stays stored and gives
    // the last case a row to update. That case also touches the bills left by the earlier rounds.
    savedBill(*controller(d)); // the other bill
    db::Database other(set->spec());
    other.open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new controller and a new bill per case keep a refused window from influencing the next
        // round.
        auto a = controller(d);
        const QString no = savedBill(*a);
        ASSERT_EQ(count(QStringLiteral("select count(*) from TSTV_JS where ID=?"), {no}), 1);
        other.exec(QString::fromLatin1(c.sql), {c.value, no});
        // The edit is always to BZ, whichever column or table the other connection wrote. A
        // refusal therefore shows that the change check covers the bill as a whole and not merely
        // the fields being saved.
        a->document().setValue(QStringLiteral("BZ"), QStringLiteral("甲站"));
        EXPECT_EQ(a->save(true), !c.refused) << ui.lastText().toStdString();
        if (c.refused) {
            EXPECT_EQ(ui.lastText(), QStringLiteral("保存失败！原因：") + BillStore::changedElsewhereMessage());
        }
        // Refused: the window's edit is not written.
        EXPECT_EQ(stored(QStringLiteral("TSTV_ZB"), QStringLiteral("BZ"), no).toString() == QStringLiteral("甲站"),
                  !c.refused);
    }
}

// A line another connection changed between the window's save and its
// approval: the approval posts and shows what is stored, not what the window
// held.
TEST_P(BillVariantsTest, ApprovalPostsALineAnotherConnectionChangedAfterTheSave)
{
    BillDescriptor d = goodsKind();
    Decimal posted;
    d.effects = {[&posted](ApprovalContext& ctx) { posted = ctx.doc.lines().row(0).decimal(QStringLiteral("SL")); }};
    auto c = controller(d);
    ASSERT_TRUE(c->newBill());
    goodsLine(c->document(), 0, "G1", "2", "10");
    c->document().lines().setValue(0, QStringLiteral("YSBM"), QStringLiteral("01"));
    ASSERT_TRUE(c->save(true)) << ui.lastText().toStdString();
    db::Database other(set->spec());
    other.open();
    // The expected result of 1 is the number of rows changed; it makes sure the other connection
    // really did alter the line before the approval starts.
    ASSERT_EQ(other.exec(QStringLiteral("update TSTV_MX set SL=9 where ID=?"), {c->document().number()}), 1);
    // The window has no unsaved edit at this point, so nothing of its own would be lost. The
    // approval succeeds with the stored 9 and does not use or restore the 2 the window was
    // holding.
    ASSERT_TRUE(c->approve()) << ui.lastText().toStdString();
    EXPECT_EQ(posted, dec("9"));
    EXPECT_EQ(c->document().lines().row(0).decimal(QStringLiteral("SL")), dec("9"));
}

// The window's approval of a new bill saves it first and then holds the bill
// as stored, whether it read the lines back or knew them written as held:
// every value given, a text or a number left to its column's default, a
// date-time with milliseconds, a write of another connection or of the
// window's own connection while the approval's question stood (then the
// stored quantity is also the one posted), a header another connection
// wrote then (its stored remark is the one the effects see). The effects
// see what they read.
TEST_P(BillVariantsTest, TheApprovalsOwnSaveLeavesTheWindowAsStored)
{
    db::Database other(set->spec());
    other.open();
    enum class Meanwhile { Nothing, OtherWrites, OwnWrites, OtherWritesHeader };
    struct Case {
        const char* what;
        bool colourGiven;
        bool milliseconds;
        Meanwhile meanwhile;
        // Placed last with a default value, so that one case alone has to mention it.
        bool rateGiven = true;
    };
    const Case cases[] = {
        {"every value given", true, false, Meanwhile::Nothing},
        {"a colour left to its default", false, false, Meanwhile::Nothing},
        {"a rate left to its default", true, false, Meanwhile::Nothing, false},
        {"a date-time with milliseconds", true, true, Meanwhile::Nothing},
        {"another connection writes meanwhile", true, false, Meanwhile::OtherWrites},
        {"the window's connection writes meanwhile", true, false, Meanwhile::OwnWrites},
        {"another connection writes the header meanwhile", true, false, Meanwhile::OtherWritesHeader},
    };
    // Compares null state, text and value separately: a NULL and an empty text may look alike as
    // text, and two date-times may differ in a part the text leaves out. Fields that are not
    // stored are passed over, since a reload cannot bring them back.
    const auto expectSame = [](const RecordSet& shown, const RecordSet& stored) {
        ASSERT_EQ(shown.rowCount(), stored.rowCount());
        for (int r = 0; r < stored.rowCount(); ++r)
            for (int f = 0; f < stored.fieldCount(); ++f) {
                const QString name = stored.field(f).name;
                if (!stored.isStored(f))
                    continue;
                SCOPED_TRACE(name.toStdString());
                EXPECT_EQ(shown.row(r).isNull(name), stored.row(r).isNull(name));
                EXPECT_EQ(shown.row(r).text(name), stored.row(r).text(name));
                EXPECT_EQ(shown.row(r).value(name), stored.row(r).value(name));
            }
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        BillDescriptor d = goodsKind();
        Decimal posted, read;
        QString remark;
        // The effect reads too: the approval's first answer is awaited there.
        d.effects = {[&posted, &read, &remark](ApprovalContext& ctx) {
            posted = ctx.doc.lines().row(0).decimal(QStringLiteral("SL"));
            remark = ctx.doc.text(QStringLiteral("BZ"));
            read = Decimal::fromVariant(ctx.db.scalar(QStringLiteral("select SL from TSTV_MX where ID=? and XH=1"),
                                                      {ctx.doc.number()}));
        }};
        // The question is asked after the approval's own save and before the posting, so a write
        // made here falls exactly between the two. Returning true lets the approval continue.
        d.approvalQuestions = {[&](db::Database&, const LoginState&, Interaction&, const BillDocument& doc) {
            const QString sql = QStringLiteral("update TSTV_MX set SL=9 where ID=? and XH=1");
            if (k.meanwhile == Meanwhile::OtherWrites)
                other.exec(sql, {doc.number()});
            // db() is the connection the controller itself works on, unlike `other`. A check that
            // looked only for changes by other connections would miss this write.
            if (k.meanwhile == Meanwhile::OwnWrites)
                db().exec(sql, {doc.number()});
            if (k.meanwhile == Meanwhile::OtherWritesHeader)
                other.exec(QStringLiteral("update TSTV_ZB set BZ=? where ID=?"), {QStringLiteral("别站"), doc.number()});
            return true;
        }};
        auto c = controller(d);
        ASSERT_TRUE(c->newBill());
        RecordSet& lines = c->document().lines();
        goodsLine(c->document(), 0, "G1", "2", "10");
        lines.appendRow();
        goodsLine(c->document(), 1, "G2", "1", "5");
        for (int r = 0; r < 2; ++r) {
            // The two omissions differ: a colour not given is never touched, while a missing rate
            // is set to NULL explicitly. In both cases the window must end up with what the table
            // holds.
            if (k.colourGiven)
                lines.setValue(r, QStringLiteral("YSBM"), QStringLiteral("01"));
            lines.setValue(r, QStringLiteral("RT"), k.rateGiven ? QVariant(13) : QVariant());
            lines.setValue(r, QStringLiteral("BXQZ"),
                           QDateTime(QDate(2025, 3, 12), QTime(10, 20, 30, k.milliseconds ? 450 : 0)));
        }
        // The bill has never been saved, so this one call runs save, question, stamp and effects
        // in turn.
        ASSERT_TRUE(c->approve()) << ui.lastText().toStdString();
        const bool linesWritten = k.meanwhile == Meanwhile::OtherWrites || k.meanwhile == Meanwhile::OwnWrites;
        EXPECT_EQ(posted, linesWritten ? dec("9") : dec("2"));
        EXPECT_EQ(read, posted);
        EXPECT_EQ(remark, k.meanwhile == Meanwhile::OtherWritesHeader ? QStringLiteral("别站") : QString());
        EXPECT_EQ(c->document().text(QStringLiteral("SH")), QStringLiteral("T"));
        // A second controller that knows the bill only from the tables serves as the measure for
        // what the approving window should show.
        auto fresh = controller(d);
        fresh->loadBill(c->document().number());
        expectSame(c->document().header(), fresh->document().header());
        expectSame(c->document().lines(), fresh->document().lines());
    }
}

// The window's approval of a new bill saves it first; when the approval
// then stops (a question answered no, a guard's refusal before the stamp, an
// effect's refusal inside the transaction) the bill stays saved and the
// window's change check stays whole: its next save goes through, and a save
// after another connection changed the bill is refused. A write of another
// connection while the question or the guard stood is never lost.
TEST_P(BillVariantsTest, AnApprovalStoppedAfterItsSaveKeepsTheChangeCheck)
{
    db::Database other(set->spec());
    other.open();
    enum class Stop { Question, Guard, Effect };
    struct Case {
        Stop stop;
        bool otherWrites; // while the question or the guard stands
    };
    // Another writer is paired with the question and the guard only, because those are the two
    // callbacks that call writeFromOther. The effect case simply throws from inside the
    // transaction.
    const Case cases[] = {{Stop::Question, false}, {Stop::Question, true}, {Stop::Guard, false},
                          {Stop::Guard, true},     {Stop::Effect, false}};
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "stop " << int(k.stop) << (k.otherWrites ? ", the other writes" : ""));
        auto writeFromOther = [&other, k](const BillDocument& doc) {
            if (k.otherWrites)
                other.exec(QStringLiteral("update TSTV_MX set SL=9 where ID=?"), {doc.number()});
        };
        BillDescriptor d = goodsKind();
        if (k.stop == Stop::Question)
            d.approvalQuestions = {[writeFromOther](db::Database&, const LoginState&, Interaction&,
                                                    const BillDocument& doc) {
                writeFromOther(doc);
                return false;
            }};
        if (k.stop == Stop::Guard)
            d.approvalGuards = {[writeFromOther](db::Database&, const LoginState&, const BillDocument& doc) {
                writeFromOther(doc);
                return QStringLiteral("不能审核");
            }};
        if (k.stop == Stop::Effect)
            d.effects = {[](ApprovalContext&) -> void { throw PostingRefused(QStringLiteral("库存不足")); }};
        auto c = controller(d);
        ASSERT_TRUE(c->newBill());
        goodsLine(c->document(), 0, "G1", "2", "10");
        c->document().lines().appendRow();
        goodsLine(c->document(), 1, "G2", "1", "5");
        // Moves to the second line before approving, so a reload during the stopped approval that
        // resets the row would be noticed.
        c->document().lines().setCurrentRow(1);
        EXPECT_FALSE(c->approve());
        const QString no = c->document().number();
        // The approval's own save is kept in each case, though the approval fails; SH must
        // nevertheless read F, also when the effect threw after the stamp was under way.
        ASSERT_FALSE(c->document().isNew());
        EXPECT_EQ(stored(QStringLiteral("TSTV_ZB"), QStringLiteral("SH"), no).toString(), QStringLiteral("F"));
        EXPECT_EQ(c->document().lines().currentRow(), 1); // the window stays on its line

        c->document().setValue(QStringLiteral("BZ"), QStringLiteral("甲站"));
        const bool saved = c->save(true);
        if (k.otherWrites) {
            // The window either shows the other's write and saves it as
            // shown, or refuses: the 9 stays.
            EXPECT_EQ(Decimal::fromVariant(stored(QStringLiteral("TSTV_MX"), QStringLiteral("SL"), no)), dec("9"));
            if (!saved) {
                EXPECT_EQ(ui.lastText(), QStringLiteral("保存失败！原因：") + BillStore::changedElsewhereMessage());
            }
            continue;
        }
        ASSERT_TRUE(saved) << ui.lastText().toStdString();
        EXPECT_EQ(stored(QStringLiteral("TSTV_ZB"), QStringLiteral("BZ"), no).toString(), QStringLiteral("甲站"));
        // The save just made is the new starting point, and a later change by another connection
        // must still be caught against it. The stopped approval may not have weakened that check.
        other.exec(QStringLiteral("update TSTV_MX set SL=3 where ID=?"), {no});
        c->document().setValue(QStringLiteral("BZ"), QStringLiteral("乙"));
        EXPECT_FALSE(c->save(true));
        EXPECT_EQ(ui.lastText(), QStringLiteral("保存失败！原因：") + BillStore::changedElsewhereMessage());
    }
}

// The same declarations over the bill tables of purchasing and sales: the
// receipt's totals from priced lines, a sale at the front desk (its own
// code, the rights and numbers of XSD) with cost and margin totals and the
// manager's sign-off, and the order's termination.
TEST_P(BillVariantsTest, DeclarationsOverThePurchaseAndSalesTables)
{
    // Replaces the fixture's clerk, whose rights cover other kinds. The bill tables used here are
    // not created by this test class; they belong to the account set.
    state = lc::test::clerkWithBillRights({QStringLiteral("RKD"), QStringLiteral("XSD"), QStringLiteral("DHD")});
    state.otherRights = QStringLiteral("'SJTZ'");
    // Kind code and table name are separate arguments, because the front desk's sale has a code of
    // its own but is stored in the tables of XSD.
    auto kindOver = [](const char* kind, const char* tables) {
        BillDescriptor d = goodsKind();
        d.kind = QString::fromLatin1(kind);
        d.headerTable = QString::fromLatin1(tables) + QStringLiteral("_ZB");
        d.lineTable = QString::fromLatin1(tables) + QStringLiteral("_MX");
        d.totals = standardTotals();
        return d;
    };

    BillDescriptor rkd = kindOver("RKD", "RKD");
    rkd.lineDiscount = LineDiscount::Purchase;
    pricePurchaseLines(rkd);
    auto receipt = controller(rkd);
    ASSERT_TRUE(receipt->newBill());
    RecordSet& l = receipt->document().lines();
    {
        BillDocument::RecalcGuard fill(receipt->document());
        l.setValue(0, QStringLiteral("SPBM"), QStringLiteral("G1"));
        l.setValue(0, QStringLiteral("RT"), dv("13"));
        l.setValue(0, QStringLiteral("ZK"), dv("80"));
        l.setValue(0, QStringLiteral("YJ"), dv("125"));
        l.setValue(0, QStringLiteral("SL"), dv("2"));
    }
    // 125 at 80 percent is 100, so the typed price agrees with the filled rate and discount; from
    // it follow 200, 26 and 226.
    l.setValue(0, QStringLiteral("DJ"), dv("100"));
    ASSERT_TRUE(receipt->save(true)) << ui.lastText().toStdString();
    db::Query h = db().query(QStringLiteral("select ZSL,ZJE,ZSE,ZHJ,ZZK from RKD_ZB where ID=?"), {receipt->document().number()});
    ASSERT_TRUE(h.next());
    EXPECT_EQ(h.decimal(QStringLiteral("ZSL")), dec("2"));
    EXPECT_EQ(h.decimal(QStringLiteral("ZJE")), dec("200"));
    EXPECT_EQ(h.decimal(QStringLiteral("ZSE")), dec("26"));
    EXPECT_EQ(h.decimal(QStringLiteral("ZHJ")), dec("226"));
    EXPECT_EQ(h.decimal(QStringLiteral("ZZK")), dec("50")); // 125 x 2 - 200

    BillDescriptor pos = kindOver("XSD_POS", "XSD");
    pos.totals += {{QStringLiteral("XSCB"), QStringLiteral("ZCB"), QStringLiteral("总成本"), FooterFormat::None},
                   {QStringLiteral("XSML"), QStringLiteral("ZML"), QStringLiteral("总毛利"), FooterFormat::None}};
    pos.fieldWrites = {{QStringLiteral("signOff"), QStringLiteral("店长签单"), {QStringLiteral("QDR")},
                        HeaderFieldWrite::When::NotApproved, {std::nullopt, QStringLiteral("SJTZ")}}};
    auto sale = controller(pos);
    const QString saleNo = savedBill(*sale);
    EXPECT_EQ(count(QStringLiteral("select count(*) from GG_LSH where DJLX='XSD'")), 1);
    RecordSet& sl = sale->document().lines();
    // These edits are made after the save and stay pending. The sign-off writes QDR without
    // storing them, and the approval's own save then brings cost 6 and margin 4 into the header
    // totals.
    sl.setValue(0, QStringLiteral("XSCB"), dv("6"));
    sl.setValue(0, QStringLiteral("XSML"), dv("4"));
    ASSERT_TRUE(sale->writeHeaderFields(QStringLiteral("signOff"), {{QStringLiteral("QDR"), QStringLiteral("店长")}}));
    ASSERT_TRUE(sale->approve()) << ui.lastText().toStdString();
    db::Query x = db().query(QStringLiteral("select ZCB,ZML,QDR,SH from XSD_ZB where ID=?"), {saleNo});
    ASSERT_TRUE(x.next());
    EXPECT_EQ(x.decimal(QStringLiteral("ZCB")), dec("6"));
    EXPECT_EQ(x.decimal(QStringLiteral("ZML")), dec("4"));
    EXPECT_EQ(x.text(QStringLiteral("QDR")), QStringLiteral("店长"));
    EXPECT_EQ(x.text(QStringLiteral("SH")), QStringLiteral("T"));

    BillDescriptor dhd = kindOver("DHD", "DHD");
    dhd.fieldWrites = {{QStringLiteral("terminate"), QStringLiteral("整单终止"), {QStringLiteral("ZZ")},
                        HeaderFieldWrite::When::Approved, {BillAction::OK, {}}}};
    auto order = controller(dhd);
    const QString orderNo = savedBill(*order);
    // The order is saved but not approved, so the termination is refused; the same call goes
    // through once approve() has run.
    EXPECT_FALSE(order->writeHeaderFields(QStringLiteral("terminate"), {{QStringLiteral("ZZ"), QStringLiteral("T")}}));
    ASSERT_TRUE(order->approve()) << ui.lastText().toStdString();
    ASSERT_TRUE(order->writeHeaderFields(QStringLiteral("terminate"), {{QStringLiteral("ZZ"), QStringLiteral("T")}}));
    EXPECT_EQ(stored(QStringLiteral("DHD_ZB"), QStringLiteral("ZZ"), orderNo).toString(), QStringLiteral("T"));
}

TEST_P(BillVariantsTest, TwoStationsSavingAtOnceStoreOneAndRefuseTheOther)
{
    // On SQLite the losing station could fail for want of the write lock and not because of the
    // changed bill, so the result would not show what is tested.
    if (kind() != db::DbKind::PostgreSQL)
        GTEST_SKIP() << "SQLite admits one writer at a time";
    const BillDescriptor d = goodsKind();
    auto a = controller(d);
    const QString no = savedBill(*a);
    // Holds both stations until each has loaded the bill. Without it one might load after the
    // other's save and then rightly save as well, giving two successes.
    std::barrier loaded(2);
    std::atomic<int> saved{0};
    QString said[2];
    auto station = [&](int i) {
        // Connection, login copy and interaction are made inside the thread, so the stations share
        // only what they read. Of the results, the counter is atomic and each station writes its
        // own slot of `said`.
        db::Database own(set->spec());
        own.open();
        LoginState s = state;
        ScriptedInteraction local;
        BillController c(own, s, local, d);
        c.loadBill(no);
        loaded.arrive_and_wait(); // both hold the bill as stored
        c.document().setValue(QStringLiteral("BZ"), QStringLiteral("站%1").arg(i));
        if (c.save(true))
            ++saved;
        else if (c.document().hasPendingChanges())
            said[i] = local.lastText();
    };
    std::thread first(station, 0);
    std::thread second(station, 1);
    // Both threads must have ended before `said` is read, since its slots are written without a
    // lock.
    first.join();
    second.join();
    EXPECT_EQ(saved.load(), 1);
    const QString refusal = said[0].isEmpty() ? said[1] : said[0];
    EXPECT_EQ(refusal, QStringLiteral("保存失败！原因：") + BillStore::changedElsewhereMessage());
    const QString kept = stored(QStringLiteral("TSTV_ZB"), QStringLiteral("BZ"), no).toString();
    // An empty first slot means station 0 was the one that saved, so the table must hold its
    // remark; otherwise it must hold that of station 1.
    EXPECT_EQ(kept, said[0].isEmpty() ? QStringLiteral("站0") : QStringLiteral("站1"));
}

} // namespace

LC_INSTANTIATE_DB_TESTS(BillVariantsTest);
