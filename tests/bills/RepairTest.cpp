// The repair bill on both databases: every transition of the state machine
// and the refusals of the steps not allowed in a state, the parts issue's
// stock and totals (given back and issued again in one transaction), the
// cancel's give-back, both hand-back kinds with the receivable and their
// cancel, a refusal midway leaving everything as it was, the delete of all
// three tables, and the sale and warranty look-up by serial number.
#include "bills/Repair.h"
#include "core/LoginState.h"
#include "core/RecordSet.h"
#include "engines/StockPosting.h"
#include "support/ScriptedInteraction.h"
#include "support/SeedRows.h"
#include "support/TestDatabase.h"
#include "support/TestHelpers.h"

using namespace lc;
using namespace lc::bills;
using lc::test::dec;
using lc::test::dv;

namespace {

// Drives a RepairDesk against a freshly seeded database, then reads the stored columns back with
// plain SQL, so the expectations do not rest on what the desk itself reports. SetUp seeds one
// warehouse, one partner, goods, stock and two settlement methods. Most tests then take a bill
// through registerDevice or inRepair, saveParts, finish and a hand-back, because the desk checks
// the bill's state before each step. A refused step returns false and leaves its reason in ui, so
// lastText must be read before the next call that may speak. The tests change state after the desk
// is built and count on the desk seeing the change.
class RepairTest : public lc::test::AccountSetTest {
protected:
    void SetUp() override
    {
        AccountSetTest::SetUp();
        // A fatal failure or a skip in the base SetUp ends that function alone, so without this
        // return the seeding would go on without a usable database.
        if (HasFatalFailure() || IsSkipped())
            return;
        state = lc::test::clerkWithBillRights({QStringLiteral("WXD")});
        db::Database& d = db();
        // Warehouses and, further down, settlement methods are cleared before seeding, so that the
        // fixture's own rows are the whole list. Tests that count settlement lines depend on this.
        d.exec(QStringLiteral("delete from BM_CK"));
        test::addWarehouse(d, QStringLiteral("01"), QStringLiteral("总店"));
        test::addPartner(d, QStringLiteral("K01"), QStringLiteral("王五"), 4,
                         {{QStringLiteral("DH"), QStringLiteral("13800000000")}, {QStringLiteral("XYTS"), 10}});
        // The initials in JP are set to the code itself, so a typed "p" finds P1 to P4. The
        // attribute in SXBM decides whether goods may be issued: P and F are accepted as parts, S
        // is refused.
        for (const auto& [code, name, attr] : {std::tuple{"P1", "屏幕", "P"}, std::tuple{"P2", "电池", "P"},
                                               std::tuple{"P3", "尾插", "P"}, std::tuple{"P4", "按键", "P"},
                                               std::tuple{"F1", "检测费", "F"}, std::tuple{"S1", "手机", "S"}})
            test::addGoods(d, QLatin1String(code), QString::fromUtf8(name),
                           {{QStringLiteral("SXBM"), QLatin1String(attr)}, {QStringLiteral("JP"), QLatin1String(code)}});
        // F1 and S1 get no stock row on purpose of the look-up test: S1 must not be found for lack
        // of stock, while F1 must be found in spite of it.
        for (const char* g : {"P1", "P2", "P3", "P4"})
            stockRow(g, "5", "50");
        d.exec(QStringLiteral("delete from BM_JSFS"));
        method("01", "现金", 0);
        method("02", "银行", 1);
        desk = std::make_unique<RepairDesk>(d, state, ui);
    }

    void stockRow(const char* goods, const char* qty, const char* amount)
    {
        // The average cost CBJJ is fixed at 10, so the amount passed in has to be ten times the
        // quantity, as with 5 and 50. Warehouse and colour 01 match what part() and the tests ask
        // for; another colour would be a different stock row.
        db().insertRow(QStringLiteral("KC_KCDTB"),
                       {{QStringLiteral("CKBM"), QStringLiteral("01")}, {QStringLiteral("SPBM"), QLatin1String(goods)},
                        {QStringLiteral("YSBM"), QStringLiteral("01")}, {QStringLiteral("YSMC"), QStringLiteral("黑色")},
                        {QStringLiteral("CHKH"), QStringLiteral("")}, {QStringLiteral("KCSL"), dv(qty)},
                        {QStringLiteral("KCJE"), dv(amount)}, {QStringLiteral("CBJJ"), dv("10")}});
    }
    void method(const char* code, const char* name, int lx)
    {
        // Inserted as an active method through QY_FLAG 'T'. LX is what tells cash (0) from the
        // other kinds, and the tests use it to remove cash or to add a several-accounts method
        // (9).
        db().insertRow(QStringLiteral("BM_JSFS"), {{QStringLiteral("BM"), QLatin1String(code)},
                                                   {QStringLiteral("MC"), QString::fromUtf8(name)},
                                                   {QStringLiteral("LX"), lx},
                                                   {QStringLiteral("QY_FLAG"), QStringLiteral("T")}});
    }

    // A registered device waiting for repair.
    QString registerDevice()
    {
        // The bill's ID is already in the map that newRegistration returns, before anything is
        // stored. The fields set below include the phone, without which the registration is
        // refused.
        std::optional<QVariantMap> h = desk->newRegistration();
        EXPECT_TRUE(h.has_value()) << ui.lastText().toStdString();
        (*h)[QStringLiteral("DWBM")] = QStringLiteral("K01");
        (*h)[QStringLiteral("DWMC")] = QStringLiteral("王五");
        (*h)[QStringLiteral("LXDH")] = QStringLiteral("13800000000");
        (*h)[QStringLiteral("SKQX")] = 10;
        (*h)[QStringLiteral("SPMC")] = QStringLiteral("手机");
        (*h)[QStringLiteral("GZMS")] = QStringLiteral("不开机");
        // The flag is true for a new bill and false when an existing one is edited.
        EXPECT_TRUE(desk->saveRegistration(*h, true)) << ui.lastText().toStdString();
        return h->value(QStringLiteral("ID")).toString();
    }
    QString inRepair()
    {
        // Assigning a repairer is what moves the bill from waiting to in repair, the state
        // saveParts and finish need.
        const QString id = registerDevice();
        EXPECT_TRUE(desk->assign(id, QStringLiteral("001"), QStringLiteral("张三")));
        return id;
    }
    RepairPart part(const char* goods, const char* qty, const char* price, const char* attr = "P")
    {
        // Fee goods (F) carry no colour, while other parts need one to pass the line checks and to
        // find their stock row. The cost is fixed at 10, so a bill's expected cost is ten times
        // its total quantity.
        RepairPart p;
        p.goodsCode = QLatin1String(goods);
        p.goodsName = QLatin1String(goods);
        p.attribute = QLatin1String(attr);
        if (QLatin1String(attr) != QLatin1String("F"))
            p.colourCode = QStringLiteral("01");
        p.quantity = dec(qty);
        p.price = dec(price);
        p.cost = dec("10");
        return p;
    }
    QString field(const QString& id, const char* f)
    {
        // A column name cannot be bound as a parameter, so it is put into the text and must be a
        // literal from the tests. A null column comes back as an empty string; where null itself
        // matters, read the variant instead.
        return db().scalar(QStringLiteral("select %1 from WXD_ZB where ID=?").arg(QLatin1String(f)), {id}).toString();
    }
    Decimal num(const QString& id, const char* f) { return Decimal::fromVariant(field(id, f)); }
    Decimal stock(const char* goods)
    {
        // Adds up the goods' rows over all warehouses and colours. A sum over no rows is null,
        // which coalesce turns into 0, so goods without a stock row such as F1 can be asked for
        // too.
        return Decimal::fromVariant(db().scalar(QStringLiteral("select coalesce(sum(KCSL),0) from KC_KCDTB where SPBM=?"),
                                                {QLatin1String(goods)}));
    }
    Decimal receivable()
    {
        // Reads the balance of K01 alone; amounts owed by another partner would not show here.
        return Decimal::fromVariant(db().scalar(QStringLiteral("select coalesce(YINSYE,0) from BM_WLDW where BM='K01'")));
    }
    QString states(const QString& id)
    {
        // Joins repair state, factory state, pick-up state and approval with slashes, in that
        // order. Tests that care about the hand-back alone take section 2 onwards, for example
        // "已取机/T".
        return field(id, "WXZT") + QLatin1Char('/') + field(id, "FCZT") + QLatin1Char('/') + field(id, "QJZT") + QLatin1Char('/')
               + field(id, "SH");
    }
    int count(const char* table, const QString& id)
    {
        return db().scalar(QStringLiteral("select count(*) from %1 where ID=?").arg(QLatin1String(table)), {id}).toInt();
    }

    LoginState state;
    test::ScriptedInteraction ui;
    // Created in SetUp because db() is needed first. It is declared after state and ui so that it
    // is destroyed before the two objects it was given.
    std::unique_ptr<RepairDesk> desk;
};

TEST_P(RepairTest, WalksEveryTransitionAndRefusesTheStepsAStateDoesNotAllow)
{
    const QString id = registerDevice();
    EXPECT_EQ(states(id), QStringLiteral("待维修/未返厂/未取机/F"));
    // registerDevice never sets ZY; the desk builds this summary from the device name when it
    // saves.
    EXPECT_EQ(field(id, "ZY"), QStringLiteral("维修[手机]"));

    // A step outside its state changes nothing and says why.
    const auto refused = [&](bool ok) {
        // The text is compared with contains because each action puts its own words around the
        // shared state message.
        EXPECT_FALSE(ok);
        EXPECT_TRUE(ui.lastText().contains(repairNotInStateMessage())) << ui.lastText().toStdString();
    };
    // All six steps are tried on a waiting bill. Sending to the factory is left out because a
    // waiting bill allows it.
    refused(desk->backFromFactory(id, state.serverToday));
    refused(desk->repairAgain(id));
    refused(desk->handBackOnCredit(id));
    refused(desk->cancelRepair(id));
    refused(desk->cancelHandBack(id));
    refused(desk->saveParts(id, {part("P1", "1", "30")}));
    // Waiting is the right state for assigning, so the refusal here is about the missing repairer
    // and has its own text instead of the state message.
    EXPECT_FALSE(desk->assign(id, QString(), QString()));
    EXPECT_EQ(ui.lastText(), QStringLiteral("还没有指定[维修人员]呢！"));

    ASSERT_TRUE(desk->assign(id, QStringLiteral("001"), QStringLiteral("张三")));
    EXPECT_EQ(states(id), QStringLiteral("维修中/未返厂/未取机/F"));
    ASSERT_TRUE(desk->sendToFactory(id, QDate(2024, 3, 13)));
    EXPECT_EQ(states(id), QStringLiteral("维修中/返厂中/未取机/F"));
    refused(desk->sendToFactory(id, state.serverToday));
    // Desk fields can still be saved while the device is away. With measure and repairer filled
    // in, the factory state is the reason finish gives next.
    ASSERT_TRUE(desk->saveDeskFields(id, QStringLiteral("换屏"), QStringLiteral("001"), QStringLiteral("张三")));
    EXPECT_FALSE(desk->finish(id));
    EXPECT_EQ(ui.lastText(), QStringLiteral("该商品还在返厂维修过程中呢！"));
    ASSERT_TRUE(desk->backFromFactory(id, QDate(2024, 3, 20)));
    EXPECT_EQ(states(id), QStringLiteral("维修中/已返回/未取机/F"));
    // The return date is the one passed in, 20 March, and not the server's today.
    EXPECT_EQ(db().scalar(QStringLiteral("select FHRQ from WXD_ZB where ID=?"), {id}).toDate(), QDate(2024, 3, 20));
    refused(desk->sendToFactory(id, state.serverToday)); // only once per repair

    ASSERT_TRUE(desk->saveParts(id, {part("P1", "2", "30")}));
    ASSERT_TRUE(desk->finish(id));
    EXPECT_EQ(states(id), QStringLiteral("已完工/已返回/未取机/F"));
    // A finished repair cannot be cancelled directly; it has to go back into repair with
    // repairAgain first. That step keeps both the parts and the factory state "已返回".
    refused(desk->cancelRepair(id));
    ASSERT_TRUE(desk->repairAgain(id));
    EXPECT_EQ(states(id), QStringLiteral("维修中/已返回/未取机/F"));
    EXPECT_EQ(count("WXD_MX", id), 1); // back in repair with its parts
    ASSERT_TRUE(desk->finish(id));

    // One call sets the pick-up state, the approval and the approver, and books the whole charge
    // as owed: 2 x 30 = 60.
    ASSERT_TRUE(desk->handBackOnCredit(id));
    EXPECT_EQ(states(id), QStringLiteral("已完工/已返回/已取机/T"));
    EXPECT_EQ(field(id, "SHR"), state.operatorName);
    // The due date counts the 10 days put into SKQX at registration, so 22 March stands for a
    // hand-back on 12 March.
    EXPECT_EQ(db().scalar(QStringLiteral("select SKQZ from WXD_ZB where ID=?"), {id}).toDate(), QDate(2024, 3, 22));
    EXPECT_EQ(receivable(), dec("60"));
    // If either step were let through now, the device could be repaired after pick-up or the 60
    // booked a second time.
    refused(desk->repairAgain(id));
    refused(desk->handBackOnCredit(id));

    ASSERT_TRUE(desk->cancelHandBack(id));
    EXPECT_EQ(states(id), QStringLiteral("已完工/已返回/未取机/F"));
    EXPECT_EQ(field(id, "SHR"), QString());
    EXPECT_EQ(receivable(), dec("0"));
}

// Cancelling works even while the device is at the factory, and it resets the factory state along
// with the repair state. Since cancelling also removes the parts, their stock has to come back in
// the same step, from 3 to 5.
TEST_P(RepairTest, SendsToTheFactoryFromWaitingAndCancelsBackWithThePartsReturned)
{
    const QString id = registerDevice();
    ASSERT_TRUE(desk->sendToFactory(id, QDate(2024, 3, 13))); // no repairer needed
    EXPECT_EQ(states(id), QStringLiteral("维修中/返厂中/未取机/F"));
    ASSERT_TRUE(desk->saveParts(id, {part("P1", "2", "30"), part("F1", "1", "20", "F")}));
    EXPECT_EQ(stock("P1"), dec("3"));
    // The fee line is charged like a part: 2 x 30 + 1 x 20 = 80.
    EXPECT_EQ(num(id, "YJS"), dec("80"));

    ASSERT_TRUE(desk->cancelRepair(id));
    EXPECT_EQ(states(id), QStringLiteral("待维修/未返厂/未取机/F"));
    EXPECT_EQ(stock("P1"), dec("5"));
    EXPECT_EQ(stock("F1"), dec("0")); // fee goods never touch stock
    EXPECT_EQ(count("WXD_MX", id), 0);
    for (const char* f : {"ZSL", "ZJE", "ZCB", "ZML", "ZHJ", "YJS", "WJS"})
        EXPECT_EQ(num(id, f), Decimal()) << f;
}

// saveParts takes the complete new list, not a change to the old one: the recorded parts go back
// to stock and the given ones are issued. The test follows P1 and P2 through several such
// replacements.
TEST_P(RepairTest, PartsIssueReplacesTheRecordedPartsInOneTransaction)
{
    const QString id = inRepair();
    ASSERT_TRUE(desk->saveParts(id, {part("P1", "2", "30"), part("P2", "1", "40"), part("P3", "1", "5"),
                                     part("P4", "1", "5"), part("F1", "1", "20", "F")}));
    EXPECT_EQ(stock("P1"), dec("3"));
    EXPECT_EQ(field(id, "WXCS"), QStringLiteral("更换[P1][P2][P3]等配件")); // three names at most
    // The quantity is 2 + 1 + 1 + 1 + 1 = 6 and the amount 60 + 40 + 5 + 5 + 20 = 130. The cost is
    // 6 x 10 = 60 with the fee line counted, which leaves a margin of 130 - 60 = 70.
    EXPECT_EQ(num(id, "ZSL"), dec("6"));
    EXPECT_EQ(num(id, "ZJE"), dec("130"));
    EXPECT_EQ(num(id, "ZCB"), dec("60"));
    EXPECT_EQ(num(id, "ZML"), dec("70"));
    EXPECT_EQ(num(id, "YJS"), dec("130"));
    // What the issue may take: the stock plus this bill's parts.
    EXPECT_EQ(desk->available(id, QStringLiteral("01"), QStringLiteral("P1"), QStringLiteral("01")), dec("5"));

    // The same list again leaves the stock as it is; a dropped line returns.
    ASSERT_TRUE(desk->saveParts(id, desk->parts(id)));
    // Two go back and two are taken again, so 3 becomes 5 and then 3. Issuing without the
    // give-back would leave 1.
    EXPECT_EQ(stock("P1"), dec("3"));
    ASSERT_TRUE(desk->saveParts(id, {part("P1", "5", "30")})); // all five: its own two count
    EXPECT_EQ(stock("P1"), dec("0"));
    // P2 is missing from the new list, so its single piece came back: 4 + 1 = 5.
    EXPECT_EQ(stock("P2"), dec("5"));

    // More than the store has: refused with the action's text, nothing changed.
    EXPECT_FALSE(desk->saveParts(id, {part("P2", "1", "40"), part("P1", "6", "30")}));
    // P2 stands first in the refused list and has enough stock, so it is P1 that fails: six asked,
    // five available even after the give-back. The checks below show that neither the give-back
    // nor the issue of P2 outlives the refusal.
    EXPECT_TRUE(ui.lastText().startsWith(QStringLiteral("保存失败！原因：维修领料后")))
        << ui.lastText().toStdString();
    EXPECT_EQ(stock("P1"), dec("0"));
    EXPECT_EQ(stock("P2"), dec("5"));
    EXPECT_EQ(desk->parts(id).size(), 1);
    // The charge is still that of the last accepted list, 5 x 30 = 150.
    EXPECT_EQ(num(id, "YJS"), dec("150"));

    // An empty list clears the charge and keeps the measure.
    ASSERT_TRUE(desk->saveParts(id, {}));
    EXPECT_EQ(num(id, "YJS"), Decimal());
    EXPECT_EQ(stock("P1"), dec("5"));
    // The measure may hold the repairer's own words, so emptying the parts must not wipe it.
    EXPECT_FALSE(field(id, "WXCS").isEmpty());
}

// One typed text is matched against code, name and initials, and the table name is an argument
// limited to a fixed set.
TEST_P(RepairTest, TextLookupsFindByCodeNameOrInitialsInTheirTablesOnly)
{
    for (const auto& [code, name, jp] : {std::tuple{"01", "进水", "JS"}, std::tuple{"02", "不开机_无显示", "BKJ"}})
        db().insertRow(QStringLiteral("BM_GZMS"), {{QStringLiteral("BM"), QLatin1String(code)},
                                                   {QStringLiteral("MC"), QString::fromUtf8(name)},
                                                   {QStringLiteral("JP"), QLatin1String(jp)}});
    EXPECT_EQ(desk->lookupNames(QStringLiteral("BM_GZMS"), QStringLiteral("01")).size(), 1);
    // The stored initials are upper case, so this match also shows that case is ignored.
    EXPECT_EQ(desk->lookupNames(QStringLiteral("BM_GZMS"), QStringLiteral("bkj")).size(), 1);
    // As a wildcard the underscore would match both rows and give 2; taken literally it is found
    // in the second name alone.
    EXPECT_EQ(desk->lookupNames(QStringLiteral("BM_GZMS"), QStringLiteral("_")).size(), 1); // wildcards literal
    // This table is accepted but holds no match, so the answer is an empty list. A table outside
    // the set throws, which keeps a wrong name from looking like a search without results.
    EXPECT_EQ(desk->lookupNames(QStringLiteral("BM_WXCS"), QStringLiteral("换屏")).size(), 0);
    EXPECT_THROW(desk->lookupNames(QStringLiteral("BM_YG"), QStringLiteral("1")), std::invalid_argument);
}

TEST_P(RepairTest, PartLookupAndLineChecks)
{
    const QString id = inRepair();
    // partRefusal returns the message for an attribute that may not be issued, and an empty string
    // for one that may.
    EXPECT_EQ(RepairDesk::partRefusal(QStringLiteral("S")), QStringLiteral("[维修领料]时不允许输入[手机]和[卡类]商品！"));
    EXPECT_FALSE(RepairDesk::partRefusal(QStringLiteral("K")).isEmpty());
    EXPECT_TRUE(RepairDesk::partRefusal(QStringLiteral("F")).isEmpty());
    // Without stock only goods the store has, and fee goods, are found.
    EXPECT_EQ(desk->findPartGoods(id, QStringLiteral("01"), QStringLiteral("S1")).size(), 0);
    EXPECT_EQ(desk->findPartGoods(id, QStringLiteral("01"), QStringLiteral("F1")).size(), 1);
    EXPECT_EQ(desk->findPartGoods(id, QStringLiteral("01"), QStringLiteral("p")).size(), 4); // initials, any case
    // The same matches as a record set to choose from, with the retail price.
    RecordSet matches;
    desk->openPartGoods(matches, id, QStringLiteral("01"), QStringLiteral("p"));
    ASSERT_EQ(matches.rowCount(), 4);
    const QList<QVariantMap> rows = desk->findPartGoods(id, QStringLiteral("01"), QStringLiteral("p"));
    for (int r = 0; r < matches.rowCount(); ++r) {
        // Rows are compared by position, so both look-ups must return the same order as well as
        // the same goods.
        EXPECT_EQ(matches.row(r).text(QStringLiteral("BM")), rows[r].value(QStringLiteral("BM")).toString()) << r;
        EXPECT_EQ(matches.row(r).decimal(QStringLiteral("LSJ")), Decimal::fromVariant(rows[r].value(QStringLiteral("LSJ")))) << r;
    }

    QList<RepairPart> lines{part("P1", "0", "30")};
    // checkParts takes the list by reference and changes it, so it needs a named list. It returns
    // the first complaint, or an empty string when the lines can be saved.
    EXPECT_EQ(RepairDesk::checkParts(lines), QStringLiteral("当前行的[数量]还没有填写呢！"));
    lines = {RepairPart{}, part("P1", "1", "30")};
    lines[1].colourCode.clear();
    EXPECT_EQ(RepairDesk::checkParts(lines), QStringLiteral("当前行的[颜色]还没有填写呢！"));
    lines = {RepairPart{}, part("P1", "1", "30")};
    EXPECT_EQ(RepairDesk::checkParts(lines), QString());
    // The blank line a grid leaves behind was removed from the caller's list instead of being
    // reported, so two lines became one.
    EXPECT_EQ(lines.size(), 1);
}

// The due amount is the charge less the reduction, the paid amount is the received money up to
// what is due, and the rest is owed or given as change. With 60 charged, 10 off and 100 received:
// due 50, paid 50, open 0, change 50.
TEST_P(RepairTest, HandBackWithPaymentBooksTheOpenRestAndItsCancelReversesIt)
{
    struct Case {
        const char* name;
        const char* reduction;
        const char* received;
        const char* due, *paid, *open, *change, *cashLine;
    };
    const Case cases[] = {
        {"less than due", "0", "50", "60", "50", "10", "0", "50"},
        {"more than due", "10", "100", "50", "50", "0", "50", "50"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs a bill of its own and issues two of the five P1 in stock. Two cases use
        // four, so a third one would need more stock in SetUp.
        const QString id = inRepair();
        ASSERT_TRUE(desk->saveParts(id, {part("P1", "2", "30")}));
        ASSERT_TRUE(desk->finish(id)); // the accessory filled the measure
        // The partner is shared by the cases, so the receivable is checked as a difference from
        // this value.
        const Decimal before = receivable();
        RepairPayment pay{dec(c.reduction), dec(c.received), QStringLiteral("01"), {}};
        ASSERT_TRUE(desk->handBackWithPayment(id, pay)) << ui.lastText().toStdString();
        EXPECT_EQ(states(id).section(QLatin1Char('/'), 2), QStringLiteral("已取机/T"));
        EXPECT_EQ(num(id, "YJS"), dec(c.due));
        EXPECT_EQ(num(id, "XJS"), dec(c.paid));
        EXPECT_EQ(num(id, "EJS"), dec(c.paid));
        EXPECT_EQ(num(id, "WJS"), dec(c.open));
        EXPECT_EQ(num(id, "ZL"), dec(c.change));
        // The cash line holds the money kept, not the money handed over: 100 received less 50
        // change is 50. The column on the bill and the line in WXD_JS must agree.
        EXPECT_EQ(num(id, "J0"), dec(c.cashLine));
        EXPECT_EQ(Decimal::fromVariant(db().scalar(QStringLiteral("select JSJE from WXD_JS where ID=? and XH=1"), {id})),
                  dec(c.cashLine));
        EXPECT_EQ(receivable() - before, dec(c.open));
        ASSERT_TRUE(desk->cancelHandBack(id));
        // Only the open rest was ever booked, so the cancel takes back 10 in the first case and
        // nothing in the second.
        EXPECT_EQ(receivable(), before);
        // A second hand-back on credit drops the payment's lines.
        ASSERT_TRUE(desk->handBackOnCredit(id));
        EXPECT_EQ(count("WXD_JS", id), 0);
        // With the payment gone the full due amount is open. In the second case that is 50, not
        // 60: the reduction stays on the bill when the hand-back is cancelled.
        EXPECT_EQ(num(id, "WJS"), dec(c.due));
        EXPECT_EQ(num(id, "XJS") + num(id, "EJS") + num(id, "J0") + num(id, "J1"), Decimal());
        EXPECT_EQ(receivable() - before, dec(c.due));
        ASSERT_TRUE(desk->cancelHandBack(id));
    }
}

// Money left owing needs a partner that exists: a customer typed without a
// code, or a code that names no partner, refuses either hand-back with the
// bill left waiting; paid in full, such a customer takes the device.
TEST_P(RepairTest, OpenAmountWithoutAnExistingPartnerRefusesTheHandBack)
{
    struct Case {
        const char* name;
        const char* code;
        QString message;
    };
    const Case cases[] = {
        {"typed without a code", "", noPartnerCodeMessage(QStringLiteral("赵六"))},
        {"a code of no partner", "K99", QStringLiteral("往来单位[K99]不存在！")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString id = inRepair();
        ASSERT_TRUE(desk->saveParts(id, {part("P1", "1", "30")}));
        ASSERT_TRUE(desk->finish(id));
        // Written straight to the table after finish, so the bill reaches the hand-back with a
        // partner that the desk has to check itself.
        db().exec(QStringLiteral("update WXD_ZB set DWBM=?,DWMC=? where ID=?"),
                  {QString::fromLatin1(c.code), QStringLiteral("赵六"), id});
        EXPECT_FALSE(desk->handBackOnCredit(id));
        EXPECT_EQ(ui.lastText(), QStringLiteral("欠款取机失败！原因：") + c.message);
        // Paying 20 of 30 leaves 10 open, and that is enough to need a partner.
        EXPECT_FALSE(desk->handBackWithPayment(id, RepairPayment{Decimal(), dec("20"), QStringLiteral("01"), {}}));
        EXPECT_TRUE(ui.lastText().endsWith(c.message)) << ui.lastText().toStdString();
        EXPECT_EQ(states(id), QStringLiteral("已完工/未返厂/未取机/F"));
        EXPECT_EQ(count("WXD_JS", id), 0);
        // The whole 30 still stands as open, so the refused payment of 20 left no trace on the
        // bill.
        EXPECT_EQ(num(id, "WJS"), dec("30"));

        // Nothing is left owing, so there is no balance to book and the partner is not needed.
        ASSERT_TRUE(desk->handBackWithPayment(id, RepairPayment{Decimal(), dec("30"), QStringLiteral("01"), {}}))
            << ui.lastText().toStdString();
        EXPECT_EQ(states(id), QStringLiteral("已完工/未返厂/已取机/T"));
    }
    EXPECT_EQ(receivable(), Decimal());
}

// A payment on a settlement method the desk does not offer is refused with
// nothing stored: no amounts without the settlement line they belong to.
TEST_P(RepairTest, PaymentOnAMethodNotOfferedIsRefused)
{
    // The method exists but is switched off by QY_FLAG 'F'. It must be refused with the same
    // message as a code that is not in the table.
    db().insertRow(QStringLiteral("BM_JSFS"), {{QStringLiteral("BM"), QStringLiteral("03")},
                                               {QStringLiteral("MC"), QStringLiteral("停用")},
                                               {QStringLiteral("LX"), 0},
                                               {QStringLiteral("QY_FLAG"), QStringLiteral("F")}});
    struct Case {
        const char* name;
        RepairPayment pay;
        QString message;
    };
    // The third case has a valid main method and a split that adds up to 30, so each line of the
    // split has to be checked. An empty method has its own message because nothing was chosen.
    const Case cases[] = {
        {"unknown method", {Decimal(), dec("30"), QStringLiteral("99"), {}}, unknownMethodMessage(QStringLiteral("99"))},
        {"inactive method", {Decimal(), dec("30"), QStringLiteral("03"), {}}, unknownMethodMessage(QStringLiteral("03"))},
        {"unknown method in the split",
         {Decimal(), dec("30"), QStringLiteral("01"), {{QStringLiteral("01"), dec("10")}, {QStringLiteral("99"), dec("20")}}},
         unknownMethodMessage(QStringLiteral("99"))},
        {"no method", {Decimal(), dec("30"), QString(), {}}, QStringLiteral("还没有填写[结算方式]呢！")},
    };
    // One bill serves all cases, since a refusal must leave it ready for the next attempt.
    const QString id = inRepair();
    ASSERT_TRUE(desk->saveParts(id, {part("P1", "1", "30")}));
    ASSERT_TRUE(desk->finish(id));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(desk->handBackWithPayment(id, c.pay));
        EXPECT_EQ(ui.lastText(), QStringLiteral("保存失败！原因：") + c.message);
        EXPECT_EQ(states(id).section(QLatin1Char('/'), 2), QStringLiteral("未取机/F"));
        EXPECT_EQ(count("WXD_JS", id), 0);
        // Read as a variant because field() would turn null into an empty string; the received
        // amount must never have been written.
        EXPECT_TRUE(db().scalar(QStringLiteral("select SK from WXD_ZB where ID=?"), {id}).isNull());
        EXPECT_EQ(num(id, "XJS"), Decimal());
    }
}

// Change can be taken from a cash line alone. Here 40 is received for 30 due, so the change is 10,
// but the bank line stays at 40 instead of being cut to 30.
TEST_P(RepairTest, SplitPaymentWithoutACashMethodKeepsItsLines)
{
    db().exec(QStringLiteral("delete from BM_JSFS where LX=0"));
    const QString id = inRepair();
    ASSERT_TRUE(desk->saveParts(id, {part("P1", "1", "30")}));
    ASSERT_TRUE(desk->finish(id));
    RepairPayment pay{Decimal(), dec("40"), QStringLiteral("02"), {{QStringLiteral("02"), dec("40")}}};
    ASSERT_TRUE(desk->handBackWithPayment(id, pay));
    EXPECT_EQ(num(id, "ZL"), dec("10"));
    EXPECT_EQ(num(id, "J1"), dec("40")); // no cash line to give the change from
    EXPECT_EQ(count("WXD_JS", id), 1);
}

// A several-accounts method (LX 9) gets no settlement line; its money goes to the line of
// state.defaultSettlement, here 02. The bill still keeps the chosen method's name.
TEST_P(RepairTest, SeveralAccountsMethodPaysOnTheDefaultMethodsLine)
{
    method("09", "多帐户", 9);
    state.defaultSettlement = QStringLiteral("02");
    const QString id = inRepair();
    ASSERT_TRUE(desk->saveParts(id, {part("P1", "1", "30")}));
    ASSERT_TRUE(desk->finish(id));
    ASSERT_TRUE(desk->handBackWithPayment(id, RepairPayment{Decimal(), dec("30"), QStringLiteral("09"), {}}));
    // A line is written for the cash method too, although nothing was paid on it.
    EXPECT_EQ(count("WXD_JS", id), 2); // cash and deposit, not the type-9 method
    EXPECT_EQ(num(id, "J1"), dec("30"));
    EXPECT_EQ(num(id, "J0"), Decimal());
    EXPECT_EQ(field(id, "JSFSMC"), QStringLiteral("多帐户"));
}

// Each blocking reason is set up alone by direct SQL, so that the message can be tied to it. The
// bill has to stay handed back and the 30 booked throughout.
TEST_P(RepairTest, CancelHandBackIsRefusedOnceSettledOrBooked)
{
    const QString id = inRepair();
    ASSERT_TRUE(desk->saveParts(id, {part("P1", "1", "30")}));
    ASSERT_TRUE(desk->finish(id));
    ASSERT_TRUE(desk->handBackOnCredit(id));
    db().exec(QStringLiteral("update WXD_ZB set EJS=10 where ID=?"), {id});
    EXPECT_FALSE(desk->cancelHandBack(id));
    EXPECT_TRUE(ui.lastText().endsWith(handBackSettledMessage()));
    // EJS goes back to 0 here, which leaves the voucher number in PZH as the one reason to refuse.
    db().exec(QStringLiteral("update WXD_ZB set EJS=0,PZH='JZ001' where ID=?"), {id});
    EXPECT_FALSE(desk->cancelHandBack(id));
    EXPECT_TRUE(ui.lastText().endsWith(repairBookedMessage()));
    EXPECT_EQ(states(id).section(QLatin1Char('/'), 2), QStringLiteral("已取机/T"));
    EXPECT_EQ(receivable(), dec("30"));

    // Rights: the hand-back needs approval, its cancel un-approval.
    state.billRights = QStringLiteral("'WXD1','WXD2','WXD3'");
    // With the voucher number cleared the bill itself could be cancelled again, so this refusal
    // comes from the shortened rights list.
    db().exec(QStringLiteral("update WXD_ZB set PZH=null where ID=?"), {id});
    EXPECT_FALSE(desk->cancelHandBack(id));
    EXPECT_EQ(states(id).section(QLatin1Char('/'), 2), QStringLiteral("已取机/T"));
}

// A registration is checked before anything is stored, and a bill can be deleted only while it
// waits. One in repair has to be cancelled first.
TEST_P(RepairTest, RegistrationChecksAndDeleteRemovesAllThreeTables)
{
    std::optional<QVariantMap> h = desk->newRegistration();
    ASSERT_TRUE(h);
    (*h)[QStringLiteral("DWMC")] = QStringLiteral("王五");
    EXPECT_FALSE(desk->saveRegistration(*h, true));
    EXPECT_EQ(ui.lastText(), QStringLiteral("还没有填写[电话]呢！"));
    EXPECT_EQ(count("WXD_ZB", h->value(QStringLiteral("ID")).toString()), 0);

    const QString id = registerDevice();
    // Inserted directly because a waiting bill cannot have been paid through the desk, yet the
    // delete has to clear this table as well.
    db().insertRow(QStringLiteral("WXD_JS"), {{QStringLiteral("ID"), id}, {QStringLiteral("XH"), 1}});
    ASSERT_TRUE(desk->assign(id, QStringLiteral("001"), QStringLiteral("张三")));
    ASSERT_TRUE(desk->saveParts(id, {part("P1", "1", "30")}));
    EXPECT_FALSE(desk->remove(id)); // only while waiting
    ASSERT_TRUE(desk->cancelRepair(id));
    // An edit starts from the loaded record, so the fields that are not touched keep their stored
    // values when the map is saved.
    QVariantMap edit = *desk->load(id);
    edit[QStringLiteral("GZMS")] = QStringLiteral("屏碎");
    ASSERT_TRUE(desk->saveRegistration(edit, false));
    EXPECT_EQ(field(id, "GZMS"), QStringLiteral("屏碎"));
    ASSERT_TRUE(desk->remove(id));
    for (const char* t : {"WXD_ZB", "WXD_MX", "WXD_JS"})
        EXPECT_EQ(count(t, id), 0) << t;
}

// findSerialSale picks the sale and applySerialSale copies it into a registration map. The copy
// fills empty fields but keeps a customer or device that was entered before.
TEST_P(RepairTest, SerialLookupTakesTheLatestApprovedSaleAndItsWarranty)
{
    // Writes a sale header with one line for the same serial number each time, so the date and the
    // approval decide which sale is found. A null warranty leaves BXQZ out of the row.
    const auto sale = [&](const char* id, const char* date, const char* sh, const char* customer, const char* warranty) {
        db().insertRow(QStringLiteral("XSD_ZB"), {{QStringLiteral("ID"), QLatin1String(id)},
                                                  {QStringLiteral("RQ"), QDateTime(QDate::fromString(QLatin1String(date), Qt::ISODate), QTime(0, 0))},
                                                  {QStringLiteral("DWBM"), QLatin1String(customer)},
                                                  {QStringLiteral("DWMC"), QLatin1String(customer)},
                                                  {QStringLiteral("SH"), QLatin1String(sh)}});
        db::Values line{{QStringLiteral("ID"), QLatin1String(id)}, {QStringLiteral("XH"), 1},
                        {QStringLiteral("SPBM"), QStringLiteral("S1")}, {QStringLiteral("SPMC"), QStringLiteral("手机")},
                        {QStringLiteral("CHKH"), QStringLiteral("860000000000001")}, {QStringLiteral("SL"), 1}};
        if (warranty)
            line.append({QStringLiteral("BXQZ"), QDateTime(QDate::fromString(QLatin1String(warranty), Qt::ISODate), QTime(0, 0))});
        db().insertRow(QStringLiteral("XSD_MX"), line);
    };
    sale("X1", "2023-01-05", "T", "K01", "2024-01-05");
    sale("X2", "2023-06-01", "T", "K01", "2024-06-01");
    sale("X3", "2023-09-01", "F", "K02", "2025-09-01"); // not approved

    std::optional<SerialSale> found = findSerialSale(db(), QStringLiteral("860000000000001"));
    ASSERT_TRUE(found);
    // X3 is later but not approved, and X2 is later than X1, so 1 June 2023 wins.
    EXPECT_EQ(found->saleDate, QDate(2023, 6, 1));
    // The sale rows hold no phone; it comes from the partner record of K01.
    EXPECT_EQ(found->phone, QStringLiteral("13800000000"));
    EXPECT_FALSE(findSerialSale(db(), QStringLiteral("000")).has_value());
    EXPECT_FALSE(findSerialSale(db(), QString()).has_value());

    struct Case {
        const char* name;
        QDate registered;
        const char* presetCustomer;
        const char* bxqn;
        const char* customer;
    };
    // The last warranty day still counts: a device registered on 1 June 2024 is covered, one
    // registered on 2 June is not.
    const Case cases[] = {{"in warranty", QDate(2024, 5, 1), "", "T", "K01"},
                          {"on the last day", QDate(2024, 6, 1), "", "T", "K01"},
                          {"warranty over", QDate(2024, 6, 2), "", "F", "K01"},
                          {"customer chosen first", QDate(2024, 5, 1), "赵六", "T", "赵六"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // BXQN starts as 'F', so a 'T' afterwards must have been set by the call.
        QVariantMap h{{QStringLiteral("BXQN"), QStringLiteral("F")}};
        if (*c.presetCustomer)
            h[QStringLiteral("DWMC")] = QString::fromUtf8(c.presetCustomer);
        applySerialSale(h, *found, c.registered);
        EXPECT_EQ(h.value(QStringLiteral("BXQN")).toString(), QLatin1String(c.bxqn));
        EXPECT_EQ(h.value(QStringLiteral("DWMC")).toString(), QString::fromUtf8(c.customer));
        EXPECT_EQ(h.value(QStringLiteral("GMRQ")).toString(), QStringLiteral("2023-06-01"));
        EXPECT_EQ(h.value(QStringLiteral("BXQZ")).toString(), QStringLiteral("2024-06-01"));
        EXPECT_EQ(h.value(QStringLiteral("SPMC")).toString(), QStringLiteral("手机"));
    }
    // A device chosen first stays; without a warranty date BXQN is left alone.
    found->warrantyEnd = QDate();
    QVariantMap h{{QStringLiteral("SPMC"), QStringLiteral("平板")}, {QStringLiteral("BXQN"), QStringLiteral("F")}};
    applySerialSale(h, *found, QDate(2024, 1, 1));
    EXPECT_EQ(h.value(QStringLiteral("SPMC")).toString(), QStringLiteral("平板"));
    // Customer and device are treated separately: the device entered first was kept, and the empty
    // customer is still filled from the sale.
    EXPECT_EQ(h.value(QStringLiteral("DWMC")).toString(), QStringLiteral("K01"));
}

} // namespace

// TEST_P only defines the test bodies; without this line they would have no database to run on.
LC_INSTANTIATE_DB_TESTS(RepairTest);
