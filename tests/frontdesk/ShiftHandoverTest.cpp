// The shift handover and the shift views on both databases: the figures of
// a shift of sales, a return and a top-up; exactly the counted bills
// stamped (a bill approved while the window is open stays for the next
// shift, a bill another handover took, un-approved or deleted meanwhile
// fails the whole handover, named with its cause); a handed-over bill that
// cannot be un-approved, also when both happen at once; the float
// moves; the receiver's password through the login's check and his login
// state with nothing of the operator's; the held-bill deletion; the menu
// right of the views; the goods summary with its margin rate.
#include "bills/BillGuards.h"
#include "bills/MemberBills.h"
#include "bills/SalesBills.h"
#include "bills/SettleFixture.h"
#include "core/Passwords.h"
#include "core/RecordSet.h"
#include "core/ServerClock.h"
#include "core/db/Transaction.h"
#include "frontdesk/ShiftHandover.h"
#include "frontdesk/ShiftViews.h"
#include "platform/IniFile.h"
#include "support/SeedRows.h"

#include <QTemporaryDir>

#include <chrono>
#include <functional>
#include <future>
#include <thread>

using namespace lc;
using namespace lc::frontdesk;
using lc::test::dec;
using lc::test::dv;

namespace {

class ShiftHandoverTest : public lc::test::AccountSetTest {
protected:
    void SetUp() override
    {
        AccountSetTest::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
        db::Database& d = db();
        test::seedSettlementMethods(d);
        for (const char* t : {"BM_YG", "BM_CK", "BM_SP", "KC_KCDTB"})
            d.exec(QStringLiteral("delete from ") + QString::fromLatin1(t));
        test::addWarehouse(d, QStringLiteral("01"), QStringLiteral("总店"));
        test::addWarehouse(d, QStringLiteral("0101"), QStringLiteral("总店柜台"));
        test::addWarehouse(d, QStringLiteral("02"), QStringLiteral("分店"));
        employee("001", "张三", "zs", "0", "'FZ_JB','QT_XSMX','ZL_SP'", "'XSD1','XSD3','RKD1'", "'01','02'",
                 "'SEE_CB','ChangeBillRQ'");
        employee("002", "李四", "ls", "80", "'FZ_JB'", "'XSD1'", "'02'", "'POS_SEE_KCSL'");
        employee("003", "王五", "", "0", "", "", "", "");
        setEmployeePassword(d, QStringLiteral("002"), QStringLiteral("lisi88"));
        setEmployeePassword(d, QStringLiteral("003"), QString());

        state.operatorCode = QStringLiteral("001");
        state.operatorName = QStringLiteral("张三");
        state.loginName = QStringLiteral("zs");
        state.operatorDept = QStringLiteral("01");
        state.stationCode = QStringLiteral("00");
        state.serverToday = QDate(2024, 3, 12);
        state.defaultWarehouse = QStringLiteral("01");
        state.menuRights = QStringLiteral("'FZ_JB','QT_XSMX','ZL_SP'");
        state.billRights = QStringLiteral("'XSD1','XSD3','RKD1'");
        state.warehouseRights = QStringLiteral("'01','02'");
        state.departmentRights = QStringLiteral("'01'");
        state.otherRights = QStringLiteral("'SEE_CB','ChangeBillRQ'");
        state.defaultCustomer = QStringLiteral("C9");
        ini = std::make_unique<IniFile>(m_dir.filePath(QStringLiteral("Default.ini")));
    }

    void employee(const char* code, const char* name, const char* login, const char* cash, const char* menus,
                  const char* bills, const char* stores, const char* others)
    {
        db().insertRow(QStringLiteral("BM_YG"),
                       {{QStringLiteral("BM"), QString::fromLatin1(code)}, {QStringLiteral("MC"), QString::fromUtf8(name)},
                        {QStringLiteral("DLMC"), QString::fromLatin1(login)}, {QStringLiteral("CSJE"), dv(cash)},
                        {QStringLiteral("SSBM"), QStringLiteral("02")}, {QStringLiteral("MRCK"), QStringLiteral("02")},
                        {QStringLiteral("QX_CD"), QString::fromLatin1(menus)},
                        {QStringLiteral("QX_DJ"), QString::fromLatin1(bills)},
                        {QStringLiteral("QX_CK"), QString::fromLatin1(stores)}, {QStringLiteral("QX_BM"), QString()},
                        {QStringLiteral("QX_QT"), QString::fromLatin1(others)},
                        {QStringLiteral("QY_FLAG"), QStringLiteral("T")}});
    }

    // A bill of a kind (0 sales, 1 returns, 2 top-ups) with its settlement
    // lines (method code, amount); approved by `approver`.
    void bill(int kind, const char* id, std::initializer_list<std::pair<const char*, const char*>> paid,
              const char* approver = "张三", const char* stamp = nullptr, const char* approved = "T",
              const char* owed = "0")
    {
        Decimal total;
        for (const auto& p : paid)
            total += dec(p.second);
        const QString table = shiftHeaderTable(kind);
        db::Values header = {{QStringLiteral("ID"), QString::fromLatin1(id)},
                             {QStringLiteral("RQ"), QDateTime(QDate(2024, 3, 12), QTime(10, 0))},
                             {QStringLiteral("SH"), QString::fromLatin1(approved)},
                             {QStringLiteral("SHR"), QString::fromUtf8(approver)},
                             {QStringLiteral("ZDR"), QString::fromUtf8(approver)}};
        if (stamp)
            header.append({QStringLiteral("ID_JBD"), QString::fromLatin1(stamp)});
        if (kind < 2) {
            const Decimal due = total + dec(owed);
            header.append({QStringLiteral("YJS"), QVariant::fromValue(due)});
            header.append({QStringLiteral("XJS"), QVariant::fromValue(total)});
            header.append({QStringLiteral("EJS"), QVariant::fromValue(total)});
            header.append({QStringLiteral("WJS"), dv(owed)});
            header.append({QStringLiteral("ZZK"), dv("5")});
            header.append({QStringLiteral("CKBM"), QStringLiteral("01")});
        } else {
            header.append({QStringLiteral("JE"), QVariant::fromValue(total)});
        }
        db().insertRow(table, header);
        int xh = 1;
        for (const auto& [method, amount] : paid) {
            const QString code = QString::fromLatin1(method);
            const int type = db().scalar(QStringLiteral("select LX from BM_JSFS where BM=?"), {code}).toInt();
            db().insertRow(table.left(3) + QStringLiteral("_JS"),
                           {{QStringLiteral("ID"), QString::fromLatin1(id)}, {QStringLiteral("XH"), xh++},
                            {QStringLiteral("BM"), code},
                            {QStringLiteral("MC"), db().scalar(QStringLiteral("select MC from BM_JSFS where BM=?"), {code})},
                            {QStringLiteral("JSJE"), dv(amount)}, {QStringLiteral("LX"), type}});
        }
    }

    // The example shift: two sales (cash 100, card 50), a return refunded
    // 30 in cash, a top-up of 200 in cash; and bills it must not count.
    void exampleShift()
    {
        bill(0, "S1", {{"01", "100"}});
        bill(0, "S2", {{"03", "50"}});
        bill(1, "R1", {{"01", "30"}});
        bill(2, "C1", {{"01", "200"}});
        bill(0, "OLD", {{"01", "999"}}, "张三", "JB-EARLIER");  // handed over before
        bill(0, "OTHER", {{"01", "999"}}, "李四");              // another operator's
        bill(0, "HELD", {{"01", "999"}}, "张三", nullptr, "F"); // not approved
    }

    std::unique_ptr<ShiftHandover> handover()
    {
        auto h = std::make_unique<ShiftHandover>(db(), state, *ini, ui);
        EXPECT_TRUE(h->build()) << ui.lastText().toStdString();
        return h;
    }
    Decimal scalar(const QString& sql, const db::Params& p = {}) { return Decimal::fromVariant(db().scalar(sql, p)); }
    QString text(const QString& sql, const db::Params& p = {}) { return db().scalar(sql, p).toString(); }
    static QString field(RecordSet& set, int row, const char* name)
    {
        const RecordRow r = set.row(row);
        return r.isNull(QLatin1String(name)) ? QStringLiteral("<null>") : r.decimal(QLatin1String(name)).toString(2);
    }

    QTemporaryDir m_dir;
    std::unique_ptr<IniFile> ini;
    LoginState state;
    test::ScriptedInteraction ui;
};

// The example shift's figures, on screen and as saved, and every counted
// bill (only those) stamped with the handover's number.
TEST_P(ShiftHandoverTest, ExampleShiftGivesItsFiguresAndStampsItsBills)
{
    exampleShift();
    auto h = handover();
    RecordSet& header = h->header();
    const int r = header.currentRow();
    EXPECT_EQ(header.row(r).integer(QStringLiteral("SL1")), 2);
    EXPECT_EQ(header.row(r).integer(QStringLiteral("SL2")), 1);
    EXPECT_EQ(header.row(r).integer(QStringLiteral("SL3")), 1);
    EXPECT_EQ(field(header, r, "XJ1"), QStringLiteral("100.00"));
    EXPECT_EQ(field(header, r, "XJ2"), QStringLiteral("30.00"));
    EXPECT_EQ(field(header, r, "XJ3"), QStringLiteral("200.00"));
    EXPECT_EQ(field(header, r, "YYJE"), QStringLiteral("270.00"));
    EXPECT_EQ(field(header, r, "QXJE"), QStringLiteral("270.00"));
    EXPECT_EQ(field(header, r, "YJS1"), QStringLiteral("150.00"));
    EXPECT_EQ(field(header, r, "ZZK1"), QStringLiteral("10.00"));
    EXPECT_EQ(field(header, r, "WJS1"), QStringLiteral("<null>")); // zero sums stay empty
    EXPECT_EQ(field(header, r, "CSJE"), QStringLiteral("<null>"));
    EXPECT_TRUE(h->floatEditable());
    EXPECT_EQ(header.row(r).text(QStringLiteral("JBR")), QStringLiteral("张三"));
    EXPECT_EQ(header.row(r).text(QStringLiteral("CKMC")), QStringLiteral("总店"));

    RecordSet& summary = h->summary();
    ASSERT_EQ(summary.rowCount(), 3);
    EXPECT_EQ(summary.row(0).text(QStringLiteral("MC")), QStringLiteral("销售出库单"));
    EXPECT_EQ(field(summary, 0, "SXJ"), QStringLiteral("100.00"));
    EXPECT_EQ(field(summary, 1, "TXJ"), QStringLiteral("30.00"));
    EXPECT_EQ(field(summary, 2, "SXJ"), QStringLiteral("200.00"));

    RecordSet& methods = h->methods();
    ASSERT_EQ(methods.rowCount(), 2);
    EXPECT_EQ(methods.row(0).text(QStringLiteral("MC")), QStringLiteral("现金"));
    EXPECT_EQ(field(methods, 0, "SK"), QStringLiteral("300.00"));
    EXPECT_EQ(field(methods, 0, "TK"), QStringLiteral("30.00"));
    EXPECT_EQ(field(methods, 0, "YE"), QStringLiteral("270.00"));
    EXPECT_EQ(methods.row(1).text(QStringLiteral("MC")), QStringLiteral("储值卡"));
    EXPECT_EQ(field(methods, 1, "SK"), QStringLiteral("50.00"));
    EXPECT_EQ(field(methods, 1, "TK"), QStringLiteral("<null>"));
    EXPECT_EQ(field(methods, 1, "YE"), QStringLiteral("50.00"));
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from JBD_ZB")), Decimal()); // nothing written yet

    ASSERT_TRUE(h->chooseReceiver(QStringLiteral("002")));
    ui.answerYes();
    ASSERT_TRUE(h->confirm(QStringLiteral("lisi88"))) << ui.lastText().toStdString();
    const QString number = h->number();
    EXPECT_TRUE(number.startsWith(QStringLiteral("240312001")));
    for (const char* t : {"XSD_ZB", "XTD_ZB", "CZD_ZB"})
        EXPECT_EQ(text(QStringLiteral("select count(*) from %1 where ID_JBD=?").arg(QLatin1String(t)), {number}),
                  QLatin1String(t) == QLatin1String("XSD_ZB") ? QStringLiteral("2") : QStringLiteral("1"));
    EXPECT_EQ(text(QStringLiteral("select ID_JBD from XSD_ZB where ID='OLD'")), QStringLiteral("JB-EARLIER"));
    EXPECT_TRUE(db().scalar(QStringLiteral("select ID_JBD from XSD_ZB where ID='OTHER'")).isNull());
    EXPECT_TRUE(db().scalar(QStringLiteral("select ID_JBD from XSD_ZB where ID='HELD'")).isNull());
    EXPECT_EQ(scalar(QStringLiteral("select YYJE from JBD_ZB where ID=?"), {number}), Decimal(270));
    EXPECT_EQ(text(QStringLiteral("select GBR from JBD_ZB where ID=?"), {number}), QStringLiteral("李四"));
    EXPECT_EQ(text(QStringLiteral("select SH from JBD_ZB where ID=?"), {number}), QStringLiteral("T"));
    EXPECT_FALSE(db().scalar(QStringLiteral("select SJ from JBD_ZB where ID=?"), {number}).isNull());
    EXPECT_EQ(scalar(QStringLiteral("select sum(YE) from JBD_MX where ID=?"), {number}), Decimal(320));

    // The views read what was saved.
    RecordSet lines;
    openHandoverLines(db(), number, lines);
    EXPECT_EQ(lines.rowCount(), 2);
    RecordSet list;
    openHandoverList(db(), state, QDate(2024, 3, 12), QDate(2024, 3, 12), QStringLiteral("01"), list);
    EXPECT_EQ(list.rowCount(), 1);
    openHandoverList(db(), state, QDate(2024, 3, 12), QDate(2024, 3, 12), QStringLiteral("02"), list);
    EXPECT_EQ(list.rowCount(), 0);

    // Nothing is left for the next handover of the same day, which takes
    // the next number.
    auto next = handover();
    EXPECT_TRUE(next->countedBills(0).isEmpty());
    EXPECT_EQ(next->methods().rowCount(), 0);
    EXPECT_NE(next->number(), number);
}

// The printout's own variables, by a part of the name, first key first.
TEST_P(ShiftHandoverTest, AnswersThePrintoutsVariables)
{
    exampleShift();
    auto h = handover();
    h->header().setValue(h->header().currentRow(), QStringLiteral("BBYE"), dv("200"));
    ASSERT_TRUE(h->chooseReceiver(QStringLiteral("002")));
    h->methods().setCurrentRow(1);
    const struct {
        const char* name;
        const char* value;
    } cases[] = {{"JBR", "张三"},         {"gbr", "李四"},         {"KDSL", "2"},           {"TDSL", "1"},
                 {"CZSL", "1"},           {"BBSK", "100.00"},      {"BBTK", "30.00"},       {"BBCZ", "200.00"},
                 {"YYJE", "270.00"},      {"QXJE", "270.00"},      {"BBYE", "200.00"},      {"SJJE", "70.00"},
                 {"YJS_JB", "150.00"},    {"ZZK_JB", "10.00"},     {"WJS_JB", ""},          {"JSFS_JB", "储值卡"},
                 {"JSJE_JB", "50.00"},    {"V_KDSL", "2"},         {"CSJE", ""}};
    for (const auto& c : cases) {
        const std::optional<QString> v = h->printVariable(QString::fromUtf8(c.name));
        ASSERT_TRUE(v.has_value()) << c.name;
        EXPECT_EQ(*v, QString::fromUtf8(c.value)) << c.name;
    }
    EXPECT_FALSE(h->printVariable(QStringLiteral("NO_SUCH_NAME")).has_value());
}

// A bill approved while the handover is open is neither counted nor
// stamped; a counted bill taken by another handover meanwhile fails the
// whole handover, leaving everything as it was.
TEST_P(ShiftHandoverTest, StampsExactlyTheBillsItCounted)
{
    exampleShift();
    auto h = handover();
    bill(0, "LATE", {{"01", "70"}});
    ASSERT_TRUE(h->chooseReceiver(QStringLiteral("002")));
    ui.answerYes();
    ASSERT_TRUE(h->confirm(QStringLiteral("lisi88"))) << ui.lastText().toStdString();
    EXPECT_TRUE(db().scalar(QStringLiteral("select ID_JBD from XSD_ZB where ID='LATE'")).isNull());
    EXPECT_EQ(scalar(QStringLiteral("select XJ1 from JBD_ZB where ID=?"), {h->number()}), Decimal(100));
    EXPECT_EQ(scalar(QStringLiteral("select SL1 from JBD_ZB where ID=?"), {h->number()}), Decimal(2));

    auto second = handover();
    EXPECT_EQ(second->countedBills(0), QStringList{QStringLiteral("LATE")});
    db().exec(QStringLiteral("update XSD_ZB set ID_JBD='ELSEWHERE' where ID='LATE'"));
    ASSERT_TRUE(second->chooseReceiver(QStringLiteral("002")));
    ui.answerYes();
    ui.clear();
    EXPECT_FALSE(second->confirm(QStringLiteral("lisi88")));
    EXPECT_TRUE(ui.lastText().startsWith(QStringLiteral("交(接)班失败！原因："))) << ui.lastText().toStdString();
    EXPECT_FALSE(second->isDone());
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from JBD_ZB")), Decimal(1));
    EXPECT_EQ(scalar(QStringLiteral("select CSJE from BM_YG where BM='002'")), Decimal(80));
}

// A bill counted in a confirmed handover stays approved: the back office
// (another station) is refused its un-approval with the handover named, on
// every kind the handover counts, and the handover's figures stay true.
TEST_P(ShiftHandoverTest, AHandedOverBillCannotBeUnapproved)
{
    exampleShift();
    auto h = handover();
    ASSERT_TRUE(h->chooseReceiver(QStringLiteral("002")));
    ui.answerYes();
    ASSERT_TRUE(h->confirm(QStringLiteral("lisi88"))) << ui.lastText().toStdString();
    const QString number = h->number();

    std::unique_ptr<db::Database> office = set->connectAgain();
    LoginState clerk = test::clerkWithBillRights({QStringLiteral("XSD"), QStringLiteral("XTD"), QStringLiteral("CZD")});
    const struct {
        const bills::BillDescriptor* kind;
        const char* id;
    } cases[] = {{&bills::salesIssueBill(), "S1"}, {&bills::salesReturnBill(), "R1"}, {&bills::topUpBill(), "C1"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        bills::BillController back(*office, clerk, ui, *c.kind);
        ASSERT_TRUE(back.moveTo(QLatin1String(c.id))) << ui.lastText().toStdString();
        ui.clear();
        EXPECT_FALSE(back.unapprove());
        EXPECT_EQ(ui.lastText(), bills::handedOverMessage(number));
        const QString table = c.kind->headerTable;
        EXPECT_EQ(text(QStringLiteral("select SH from %1 where ID=?").arg(table), {QLatin1String(c.id)}), QStringLiteral("T"));
        EXPECT_EQ(text(QStringLiteral("select ID_JBD from %1 where ID=?").arg(table), {QLatin1String(c.id)}), number);
    }
    EXPECT_EQ(scalar(QStringLiteral("select XJ1 from JBD_ZB where ID=?"), {number}), Decimal(100));
}

// A counted bill that changed at another station while the window was open
// (its state, its stamp, its money) fails the handover with the cause
// named, and nothing is stamped or saved.
TEST_P(ShiftHandoverTest, ABillChangedWhileTheWindowIsOpenIsNamedWithItsCause)
{
    std::unique_ptr<db::Database> office = set->connectAgain();
    LoginState clerk = test::clerkWithBillRights({QStringLiteral("XSD")});
    const QString again = QStringLiteral("，请重新打开交接班单！");
    const struct {
        const char* cause;
        std::function<void()> change;
        QString message;
    } cases[] = {
        {"un-approved in the back office",
         [&] {
             bills::BillController back(*office, clerk, ui, bills::salesIssueBill());
             ASSERT_TRUE(back.moveTo(QStringLiteral("S2"))) << ui.lastText().toStdString();
             ASSERT_TRUE(back.unapprove()) << ui.lastText().toStdString(); // not yet handed over
         },
         QStringLiteral("本班的单据(S2)已被取消审核") + again},
        {"taken by another handover",
         [&] { office->exec(QStringLiteral("update XSD_ZB set ID_JBD='JB-OTHER' where ID='S2'")); },
         QStringLiteral("本班的单据(S2)已被其它交接班单(JB-OTHER)交班") + again},
        {"deleted", [&] { office->exec(QStringLiteral("delete from XSD_ZB where ID='S2'")); },
         QStringLiteral("本班的单据(S2)已被删除") + again},
        {"un-approved, changed and approved again",
         [&] {
             office->exec(QStringLiteral("update XSD_ZB set YJS=100,XJS=100,EJS=100 where ID='S2'"));
             office->exec(QStringLiteral("update XSD_JS set JSJE=100 where ID='S2'"));
         },
         QStringLiteral("本班的单据(S2)已被修改") + again},
        {"paid another way", [&] { office->exec(QStringLiteral("update XSD_JS set BM='02',LX=1 where ID='S2'")); },
         QStringLiteral("本班的单据(S2)已被修改") + again},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cause);
        for (const char* t : {"XSD_ZB", "XSD_JS", "XTD_ZB", "XTD_JS", "CZD_ZB", "CZD_JS"})
            db().exec(QStringLiteral("delete from ") + QLatin1String(t));
        exampleShift();
        auto h = handover();
        ASSERT_TRUE(h->chooseReceiver(QStringLiteral("002")));
        c.change();
        ui.answerYes();
        ui.clear();
        EXPECT_FALSE(h->confirm(QStringLiteral("lisi88")));
        EXPECT_EQ(ui.lastText(), QStringLiteral("交(接)班失败！原因：") + c.message);
        EXPECT_EQ(scalar(QStringLiteral("select count(*) from JBD_ZB")), Decimal());
        EXPECT_TRUE(db().scalar(QStringLiteral("select ID_JBD from XSD_ZB where ID='S1'")).isNull());
    }
}

// A handover and an un-approval of one of its bills at two stations at once,
// each holding the bill's row until the other waits for it: whichever
// commits first wins, and the other is refused with its cause. Nothing is
// left counted in a handover and changed after it.
TEST_P(ShiftHandoverTest, AHandoverAndAnUnapprovalAtOnceLeaveTheFiguresTrue)
{
    if (kind() == db::DbKind::SQLite)
        GTEST_SKIP() << "SQLite admits one writer at a time";
    exampleShift();
    LoginState clerk = test::clerkWithBillRights({QStringLiteral("XSD")});
    const auto waitingForALock = [this] {
        for (int i = 0; i < 200; ++i) {
            if (db().scalar(QStringLiteral("select count(*) from pg_stat_activity where datname=current_database() "
                                           "and wait_event_type='Lock'"))
                    .toInt()
                > 0)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    };

    // The handover's stamps first: the un-approval of S1 waits, then is refused.
    {
        std::unique_ptr<db::Database> till = set->connectAgain();
        ShiftHandover h(*till, state, *ini, ui);
        ASSERT_TRUE(h.build());
        ASSERT_TRUE(h.chooseReceiver(QStringLiteral("002")));
        auto held = std::make_unique<db::Transaction>(*till);
        ui.answerYes();
        ASSERT_TRUE(h.confirm(QStringLiteral("lisi88"))) << ui.lastText().toStdString();
        bool unapproved = true;
        QString said;
        std::thread office([&] {
            std::unique_ptr<db::Database> own = set->connectAgain();
            test::ScriptedInteraction local;
            bills::BillController back(*own, clerk, local, bills::salesIssueBill());
            if (back.moveTo(QStringLiteral("S1")))
                unapproved = back.unapprove();
            said = local.lastText();
        });
        const bool waited = waitingForALock();
        held->commit();
        office.join();
        EXPECT_TRUE(waited);
        EXPECT_FALSE(unapproved);
        EXPECT_EQ(said, bills::handedOverMessage(h.number()));
        EXPECT_EQ(text(QStringLiteral("select SH from XSD_ZB where ID='S1'")), QStringLiteral("T"));
        EXPECT_EQ(text(QStringLiteral("select ID_JBD from XSD_ZB where ID='S1'")), h.number());
    }

    // The un-approval first: the next handover, built before it, waits for
    // S3, then is refused.
    bill(0, "S3", {{"01", "40"}});
    {
        std::promise<void> built, go;
        bool confirmed = true;
        QString said;
        std::thread till([&] {
            std::unique_ptr<db::Database> own = set->connectAgain();
            test::ScriptedInteraction local;
            LoginState cashier = state;
            ShiftHandover second(*own, cashier, *ini, local);
            const bool ready = second.build() && second.chooseReceiver(QStringLiteral("002"));
            built.set_value();
            go.get_future().wait();
            local.answerYes();
            if (ready)
                confirmed = second.confirm(QStringLiteral("lisi88"));
            said = local.lastText();
        });
        built.get_future().wait();
        std::unique_ptr<db::Database> office = set->connectAgain();
        bills::BillController back(*office, clerk, ui, bills::salesIssueBill());
        bool waited = false;
        if (back.moveTo(QStringLiteral("S3"))) {
            auto held = std::make_unique<db::Transaction>(*office);
            EXPECT_TRUE(back.unapprove()) << ui.lastText().toStdString();
            go.set_value();
            waited = waitingForALock();
            held->commit();
        } else {
            go.set_value();
        }
        till.join();
        EXPECT_TRUE(waited);
        EXPECT_FALSE(confirmed);
        EXPECT_EQ(said, QStringLiteral("交(接)班失败！原因：本班的单据(S3)已被取消审核，请重新打开交接班单！"));
        EXPECT_EQ(scalar(QStringLiteral("select count(*) from JBD_ZB")), Decimal(1)); // the first one only
        EXPECT_TRUE(db().scalar(QStringLiteral("select ID_JBD from XSD_ZB where ID='S3'")).isNull());
    }
}

// The float: a stored float is locked and starts the cash; 留存现金 goes to
// the receiver, the operator's becomes 0; an empty 留存现金 leaves the
// receiver's float as it was.
TEST_P(ShiftHandoverTest, MovesTheFloat)
{
    struct Case {
        const char* stored;
        const char* kept; // nullptr: left empty
        const char* receiverAfter;
    };
    for (const Case& c : {Case{"500", "500", "500"}, Case{"500", nullptr, "80"}, Case{"0", "0", "0"}}) {
        SCOPED_TRACE(c.kept ? c.kept : "empty");
        db().exec(QStringLiteral("update BM_YG set CSJE=? where BM='001'"), {dv(c.stored)});
        db().exec(QStringLiteral("update BM_YG set CSJE=80 where BM='002'"));
        bill(0, c.kept ? c.kept : "EMPTY", {{"01", "20"}});
        auto h = handover();
        RecordSet& header = h->header();
        const int r = header.currentRow();
        EXPECT_EQ(h->floatEditable(), QLatin1String(c.stored) == QLatin1String("0"));
        EXPECT_EQ(header.row(r).decimal(QStringLiteral("QXJE")), dec(c.stored) + Decimal(20));
        if (h->floatEditable()) {
            header.setValue(r, QStringLiteral("CSJE"), dv("15"));
            EXPECT_EQ(header.row(r).decimal(QStringLiteral("QXJE")), Decimal(35));
        }
        if (c.kept)
            header.setValue(r, QStringLiteral("BBYE"), dv(c.kept));
        ASSERT_TRUE(h->chooseReceiver(QStringLiteral("002")));
        ui.answerYes();
        ASSERT_TRUE(h->confirm(QStringLiteral("lisi88"))) << ui.lastText().toStdString();
        EXPECT_EQ(scalar(QStringLiteral("select CSJE from BM_YG where BM='001'")), Decimal());
        EXPECT_EQ(scalar(QStringLiteral("select CSJE from BM_YG where BM='002'")), dec(c.receiverAfter));
    }
}

// Refusals write nothing: no receiver, a wrong password (then the right
// one succeeds), the answer No. An employee without a password is taken
// with an empty box.
TEST_P(ShiftHandoverTest, ChecksTheReceiverAndHisPassword)
{
    exampleShift();
    auto h = handover();
    EXPECT_FALSE(h->confirm(QStringLiteral("lisi88")));
    EXPECT_EQ(ui.lastText(), QStringLiteral("请先填写[接班人]！"));
    EXPECT_FALSE(h->chooseReceiver(QStringLiteral("001"))); // the operator himself is no receiver
    ASSERT_TRUE(h->chooseReceiver(QStringLiteral("002")));
    EXPECT_FALSE(h->confirm(QStringLiteral("wrong")));
    EXPECT_EQ(ui.lastText(), QStringLiteral("[密码]错,请重新填写!"));
    ui.answerNo();
    EXPECT_FALSE(h->confirm(QStringLiteral("lisi88")));
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from JBD_ZB")), Decimal());
    EXPECT_TRUE(db().scalar(QStringLiteral("select ID_JBD from XSD_ZB where ID='S1'")).isNull());

    ASSERT_TRUE(h->chooseReceiver(QStringLiteral("003")));
    EXPECT_FALSE(h->confirm(QStringLiteral("x")));
    ui.answerYes();
    EXPECT_TRUE(h->confirm(QString())) << ui.lastText().toStdString();
    EXPECT_EQ(text(QStringLiteral("select GBR from JBD_ZB")), QStringLiteral("王五"));
}

// The receiver takes over the program with the login state a login gives
// him: nothing of the operator's rights, departments or warehouses stays;
// both log texts are written, each under its user.
TEST_P(ShiftHandoverTest, UserSwitchLeavesNoRightOfThePreviousOperator)
{
    exampleShift();
    auto h = handover();
    h->handOver(QStringLiteral("后台")); // nothing before a handover
    EXPECT_EQ(state.operatorCode, QStringLiteral("001"));
    ASSERT_TRUE(h->chooseReceiver(QStringLiteral("002")));
    ui.answerYes();
    ASSERT_TRUE(h->confirm(QStringLiteral("lisi88")));
    EXPECT_EQ(state.operatorCode, QStringLiteral("001")); // still the operator until the window closes
    h->handOver(QStringLiteral("后台"));

    EXPECT_EQ(state.operatorCode, QStringLiteral("002"));
    EXPECT_EQ(state.operatorName, QStringLiteral("李四"));
    EXPECT_EQ(state.loginName, QStringLiteral("ls"));
    EXPECT_EQ(state.menuRights, QStringLiteral("'FZ_JB'"));
    EXPECT_EQ(state.billRights, QStringLiteral("'XSD1'"));
    EXPECT_EQ(state.warehouseRights, QStringLiteral("'02'"));
    EXPECT_EQ(state.departmentRights, QString());
    EXPECT_EQ(state.otherRights, QStringLiteral("'POS_SEE_KCSL'"));
    EXPECT_EQ(state.operatorDept, QStringLiteral("02"));
    EXPECT_EQ(state.defaultWarehouse, QStringLiteral("02"));
    EXPECT_TRUE(state.hideCost);
    EXPECT_TRUE(state.noBillDateChange);
    EXPECT_NE(state.defaultCustomer, QStringLiteral("C9"));
    EXPECT_TRUE(checkBillRight(state, QStringLiteral("XSD"), BillAction::Delete, nullptr));
    EXPECT_TRUE(shiftMenuRightMissing(state, QStringLiteral("QT_XSMX"), QStringLiteral("销售明细"), ui));

    db::Query log = db().query(QStringLiteral("select BM,CONTENT from GG_LOG order by ID"));
    QStringList entries;
    while (log.next())
        entries << log.text(QStringLiteral("BM")) + u' ' + log.text(QStringLiteral("CONTENT"));
    EXPECT_EQ(entries.mid(entries.size() - 2),
              (QStringList{QStringLiteral("001 退出系统(后台)-交班"), QStringLiteral("002 进入系统(后台)-接班")}));
}

// 删除挂单 needs the delete right and the answer Yes, and takes only the
// operator's unapproved sales bills with their lines.
TEST_P(ShiftHandoverTest, DeletesTheOperatorsHeldBills)
{
    exampleShift();
    bill(0, "HELD2", {{"01", "5"}}, "李四", nullptr, "F");
    db().insertRow(QStringLiteral("XSD_MX"), {{QStringLiteral("ID"), QStringLiteral("HELD")}, {QStringLiteral("XH"), 1},
                                              {QStringLiteral("SPBM"), QStringLiteral("X")}});
    auto h = handover();
    const QString rights = state.billRights;
    state.billRights = QStringLiteral("'XSD1'");
    EXPECT_FALSE(h->deleteHeldBills());
    EXPECT_TRUE(ui.lastText().startsWith(QStringLiteral("对不起，您没有该单据的[删除权]！")));
    state.billRights = rights;
    ui.answerNo();
    EXPECT_FALSE(h->deleteHeldBills());
    ui.answerYes();
    EXPECT_TRUE(h->deleteHeldBills());
    EXPECT_EQ(ui.lastText(), QStringLiteral("删除成功！"));
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from XSD_ZB where ID='HELD'")), Decimal());
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from XSD_MX where ID='HELD'")), Decimal());
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from XSD_JS where ID='HELD'")), Decimal());
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from XSD_ZB where ID in ('HELD2','S1','S2')")), Decimal(3));
}

// The views' menu right: the administrator passes, the key passes, an
// empty menu-rights list is refused like any other.
TEST_P(ShiftHandoverTest, ViewsNeedTheirMenuRight)
{
    LoginState s = state;
    EXPECT_FALSE(shiftMenuRightMissing(s, QStringLiteral("QT_XSMX"), QStringLiteral("销售明细"), ui));
    s.menuRights.clear();
    EXPECT_TRUE(shiftMenuRightMissing(s, QStringLiteral("QT_XSMX"), QStringLiteral("销售明细"), ui));
    EXPECT_EQ(ui.lastText(), QStringLiteral("对不起，您没有[销售明细]权！\n\n请在[系统维护->权限设置->菜单->前台]中设置！"));
    s.loginName = QStringLiteral("admin");
    EXPECT_FALSE(shiftMenuRightMissing(s, QStringLiteral("QT_XSMX"), QStringLiteral("销售明细"), ui));
}

// The bill list: the shift or today, the debt filter on sales.
TEST_P(ShiftHandoverTest, ListsTheShiftsBills)
{
    exampleShift();
    bill(0, "DEBT", {{"01", "10"}}, "张三", nullptr, "T", "40");
    RecordSet rows;
    openShiftBills(db(), state, {ShiftPeriod::Unhanded, 0, false}, rows);
    EXPECT_EQ(rows.rowCount(), 3); // S1, S2, DEBT
    openShiftBills(db(), state, {ShiftPeriod::Unhanded, 0, true}, rows);
    ASSERT_EQ(rows.rowCount(), 1);
    EXPECT_EQ(rows.row(0).text(QStringLiteral("ID")), QStringLiteral("DEBT"));
    EXPECT_EQ(rows.field(QStringLiteral("SKQZ")).label, QStringLiteral("收款期至"));
    // 今日单据: the server's day now, not the day of the login (a till left
    // logged in past midnight).
    openShiftBills(db(), state, {ShiftPeriod::Today, 0, false}, rows);
    EXPECT_EQ(rows.rowCount(), 0); // dated the login day, now past
    db().exec(QStringLiteral("update XSD_ZB set RQ=?"), {readServerDateTime(db())});
    openShiftBills(db(), state, {ShiftPeriod::Today, 0, false}, rows);
    EXPECT_EQ(rows.rowCount(), 4); // the handed-over OLD too
    openShiftBills(db(), state, {ShiftPeriod::Unhanded, 2, true}, rows); // no debt filter on top-ups
    EXPECT_EQ(rows.rowCount(), 1);
}

// The goods summary: net figures, margin rate, an item only returned, an
// item sold and returned alike (all empty), the category prefix, the
// operator's stock, the total row first.
TEST_P(ShiftHandoverTest, SummarisesTheShiftsGoods)
{
    db::Database& d = db();
    d.insertRow(QStringLiteral("BM_SPLB"), {{QStringLiteral("BM"), QStringLiteral("01")}, {QStringLiteral("MC"), QStringLiteral("手机")},
                                            {QStringLiteral("QY_FLAG"), QStringLiteral("T")}});
    test::addGoods(d, QStringLiteral("PH"), QStringLiteral("手机"), {{QStringLiteral("LB"), QStringLiteral("0101")}});
    test::addGoods(d, QStringLiteral("CS"), QStringLiteral("手机套"), {{QStringLiteral("LB"), QStringLiteral("02")}});
    test::addGoods(d, QStringLiteral("EQ"), QStringLiteral("耳机"), {{QStringLiteral("LB"), QStringLiteral("0102")}});
    bill(0, "S1", {{"01", "1000"}});
    bill(0, "S2", {{"01", "100"}});
    bill(1, "R1", {{"01", "100"}});
    bill(1, "R2", {{"01", "50"}});
    const auto line = [&d](const char* table, const char* id, int xh, const char* goods, const char* qty,
                           const char* amount, const char* cost) {
        d.insertRow(QLatin1String(table),
                    {{QStringLiteral("ID"), QLatin1String(id)}, {QStringLiteral("XH"), xh},
                     {QStringLiteral("SPBM"), QLatin1String(goods)}, {QStringLiteral("SL"), dv(qty)},
                     {QStringLiteral("JE"), dv(amount)}, {QStringLiteral("XSCB"), dv(cost)},
                     {QStringLiteral("XSML"), QVariant::fromValue(dec(amount) - dec(cost))}});
    };
    line("XSD_MX", "S1", 1, "PH", "1", "1000", "667");
    line("XSD_MX", "S2", 1, "EQ", "1", "100", "60");
    line("XTD_MX", "R1", 1, "EQ", "1", "100", "60");
    line("XTD_MX", "R2", 1, "CS", "1", "50", "20");
    d.insertRow(QStringLiteral("KC_KCDTB"), {{QStringLiteral("CKBM"), QStringLiteral("01")}, {QStringLiteral("SPBM"), QStringLiteral("PH")},
                                             {QStringLiteral("YSBM"), QStringLiteral("01")}, {QStringLiteral("CHKH"), QStringLiteral("A")},
                                             {QStringLiteral("KCSL"), dv("3")}});

    RecordSet goods;
    buildShiftGoods(d, state, {}, goods);
    ASSERT_EQ(goods.rowCount(), 4);
    EXPECT_EQ(goods.row(0).text(QStringLiteral("SPMC")), shiftGoodsTotalCaption());
    const auto at = [&goods](const char* code) {
        const int r = goods.locate({QStringLiteral("SPBM")}, {QLatin1String(code)});
        EXPECT_GE(r, 0) << code;
        return r;
    };
    const int ph = at("PH");
    EXPECT_EQ(field(goods, ph, "SXJE"), QStringLiteral("1000.00"));
    EXPECT_EQ(field(goods, ph, "XSML"), QStringLiteral("333.00"));
    EXPECT_EQ(field(goods, ph, "XSMLL"), QStringLiteral("33.30"));
    EXPECT_EQ(field(goods, ph, "KCSL"), QStringLiteral("3.00"));
    const int eq = at("EQ");
    for (const char* f : {"SXSL", "SXJE", "XSCB", "XSML", "XSMLL"})
        EXPECT_EQ(field(goods, eq, f), QStringLiteral("<null>")) << f;
    const int cs = at("CS");
    EXPECT_EQ(field(goods, cs, "XSSL"), QStringLiteral("<null>"));
    EXPECT_EQ(field(goods, cs, "SXSL"), QStringLiteral("-1.00"));
    EXPECT_EQ(field(goods, cs, "SXJE"), QStringLiteral("-50.00"));
    EXPECT_EQ(field(goods, cs, "XSMLL"), QStringLiteral("<null>"));
    EXPECT_EQ(field(goods, 0, "SXJE"), QStringLiteral("950.00"));
    EXPECT_EQ(field(goods, 0, "XSML"), QStringLiteral("303.00"));
    EXPECT_EQ(field(goods, 0, "XSMLL"), QStringLiteral("31.89")); // 303 / 950
    EXPECT_FALSE(goods.field(QStringLiteral("KCSL")).visible); // without POS_SEE_KCSL

    buildShiftGoods(d, state, {ShiftPeriod::Unhanded, QStringLiteral("01"), QStringLiteral("%")}, goods);
    EXPECT_EQ(goods.rowCount(), 3); // PH and EQ (sub-categories of 01), the total
}

} // namespace

LC_INSTANTIATE_DB_TESTS(ShiftHandoverTest);
