// The bill framework on both databases, through the opening stock bill and
// the opening partner-balances bill: the loader contract, save and reload,
// checks, delete, approval with its effects and its reversal, the approval
// stamp against stale windows and a second station, prior/next, and a kind
// made of a descriptor only.
#include "bills/ApprovalEffects.h"
#include "bills/BillController.h"
#include "bills/BillTotals.h"
#include "bills/OpeningBills.h"
#include "core/LoginState.h"
#include "core/db/Database.h"
#include "core/db/Transaction.h"
#include "engines/Balances.h"
#include "engines/StockPosting.h"
#include "support/ScriptedInteraction.h"
#include "support/TestDatabase.h"
#include "support/TestHelpers.h"

#include <atomic>
#include <barrier>
#include <functional>
#include <thread>

using namespace lc;
using namespace lc::bills;
using lc::test::ScriptedInteraction;

using lc::test::dec;
using lc::test::dv;

namespace {

QString allRights(const QString& kind)
{
    QStringList keys;
    for (int i = 1; i <= 7; ++i)
        keys << QStringLiteral("'%1%2'").arg(kind).arg(i);
    return keys.join(QLatin1Char(','));
}

LoginState signedInClerk(const QString& code = QStringLiteral("001"), const QString& name = QStringLiteral("张三"))
{
    LoginState s;
    s.operatorCode = code;
    s.operatorName = name;
    s.loginName = QStringLiteral("zs");
    s.stationCode = QStringLiteral("00");
    s.serverToday = QDate(2024, 3, 12);
    s.defaultWarehouse = QStringLiteral("01");
    s.billRights = allRights(QStringLiteral("QCKCD")) + QLatin1Char(',') + allRights(QStringLiteral("QCWLD"))
                   + QLatin1Char(',') + allRights(QStringLiteral("TSTD"));
    return s;
}

class BillFrameworkTest : public lc::test::AccountSetTest {
protected:
    LoginState state = signedInClerk();
    ScriptedInteraction ui;

    std::unique_ptr<BillController> controller(const BillDescriptor& d = openingStockBill(), db::Database* on = nullptr,
                                               LoginState* st = nullptr, Interaction* with = nullptr)
    {
        return std::make_unique<BillController>(on ? *on : db(), st ? *st : state, with ? *with : ui, d);
    }

    // The same values of `columns` stored by the row helpers under the number
    // CMP, compared value by value (NULL, type, value) with what the save
    // stored for bill `no`; `row(n, saved)` checks more of each stored row.
    void expectStoredAsTheRowHelpersStore(const RecordSet& l, const QString& no, const QStringList& columns,
                                          const std::function<void(int, db::Query&)>& row = {})
    {
        for (int r = 0; r < l.rowCount(); ++r) {
            db::Values values{{QStringLiteral("ID"), QStringLiteral("CMP")}, {QStringLiteral("XH"), r + 1},
                              {QStringLiteral("SPBM"), QStringLiteral("PH")}};
            for (const QString& f : columns)
                if (!l.row(r).isNull(f))
                    values.append({f, l.row(r).value(f)});
            db().insertRow(QStringLiteral("QCKCD_MX"), values);
        }
        const QString sql = QStringLiteral("select %1 from QCKCD_MX where ID=? order by XH").arg(columns.join(u','));
        db::Query saved = db().query(sql, {no});
        db::Query helper = db().query(sql, {QStringLiteral("CMP")});
        int n = 0;
        for (; saved.next(); ++n) {
            ASSERT_TRUE(helper.next());
            for (int i = 0; i < columns.size(); ++i) {
                const QVariant a = saved.value(i), b = helper.value(i);
                EXPECT_EQ(a.isNull(), b.isNull()) << n << ' ' << columns.at(i).toStdString();
                EXPECT_EQ(a.metaType(), b.metaType()) << n << ' ' << columns.at(i).toStdString();
                EXPECT_EQ(a, b) << n << ' ' << columns.at(i).toStdString() << ' ' << a.toString().toStdString();
            }
            if (row)
                row(n, saved);
        }
        EXPECT_EQ(n, l.rowCount());
    }

    // Fills line `r` of an opening stock bill: accessory goods with a colour.
    static void stockLine(BillDocument& doc, int r, const char* goods, const char* qty, const char* amount,
                          const char* colour = "01")
    {
        RecordSet& l = doc.lines();
        l.setValue(r, QStringLiteral("SPBM"), QString::fromLatin1(goods));
        l.setValue(r, QStringLiteral("SPMC"), QString(QStringLiteral("商品") + QString::fromLatin1(goods)));
        l.setValue(r, QStringLiteral("SXBM"), QStringLiteral("P"));
        l.setValue(r, QStringLiteral("YSBM"), QString::fromLatin1(colour));
        l.setValue(r, QStringLiteral("SL"), dv(qty));
        l.setValue(r, QStringLiteral("JE"), dv(amount));
        l.setValue(r, QStringLiteral("DWBM"), QStringLiteral("S01"));
    }

    // A saved opening stock bill with two lines, made by `c`.
    QString savedStockBill(BillController& c, const char* qty1 = "3", const char* je1 = "10")
    {
        EXPECT_TRUE(c.newBill());
        BillDocument& doc = c.document();
        stockLine(doc, 0, "G1", qty1, je1);
        doc.lines().appendRow();
        stockLine(doc, 1, "G2", "2", "5");
        EXPECT_TRUE(c.save(true)) << ui.lastText().toStdString();
        return doc.number();
    }

    std::optional<std::pair<Decimal, Decimal>> stock(const char* goods, const char* colour = "01")
    {
        db::Query q = db().query(QStringLiteral("select KCSL,CBJJ from KC_KCDTB where CKBM='01' and SPBM=? and YSBM=? "
                                                "and CHKH=''"),
                                 {QString::fromLatin1(goods), QString::fromLatin1(colour)});
        if (!q.next())
            return std::nullopt;
        return std::make_pair(q.decimal(QStringLiteral("KCSL")), q.decimal(QStringLiteral("CBJJ")));
    }
    QString sh(const QString& table, const QString& id)
    {
        return db().scalar(QStringLiteral("select SH from %1 where ID=?").arg(table), {id}).toString();
    }
    int count(const QString& sql, const db::Params& p = {}) { return db().scalar(sql, p).toInt(); }

    // Another station (a connection of its own, on any thread) opens the bill
    // and presses "审核通过"; `said` receives what it showed.
    bool approveAtStation(const BillDescriptor& d, const QString& no, QStringList* said = nullptr) const
    {
        db::Database own(set->spec());
        own.open();
        LoginState s = signedInClerk();
        ScriptedInteraction local;
        BillController ctl(own, s, local, d);
        ctl.loadBill(no);
        const bool approved = ctl.approve();
        if (said)
            *said = local.texts();
        return approved;
    }
};

TEST_P(BillFrameworkTest, LoaderContractAppliesTheRights)
{
    // A bill of another operator.
    db().insertRow(QStringLiteral("QCKCD_ZB"), {{QStringLiteral("ID"), QStringLiteral("X1")},
                                               {QStringLiteral("ZDR"), QStringLiteral("李四")},
                                               {QStringLiteral("SH"), QStringLiteral("F")}});
    db().insertRow(QStringLiteral("QCKCD_ZB"), {{QStringLiteral("ID"), QStringLiteral("OWN")},
                                               {QStringLiteral("ZDR"), QStringLiteral("张三")},
                                               {QStringLiteral("SH"), QStringLiteral("F")}});
    struct Case {
        const char* name;
        const char* number;
        QString billRights;
        QString otherRights;
        bool opens;
        bool isNew;
    };
    const QString noAdd = QStringLiteral("'QCKCD1'");
    const QList<Case> cases = {
        {"no See right", "OWN", QStringLiteral("'QCKCD2'"), {}, false, false},
        {"own bill", "OWN", noAdd, {}, true, false},
        {"other's bill without SEE_ALL_DJ", "X1", noAdd, {}, false, false},
        {"other's bill with SEE_ALL_DJ", "X1", noAdd, QStringLiteral("'SEE_ALL_DJ'"), true, false},
        {"new number with Add", "N9", allRights(QStringLiteral("QCKCD")), {}, true, true},
        {"new number without Add", "N9", noAdd, {}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoginState s = signedInClerk();
        s.billRights = c.billRights;
        s.otherRights = c.otherRights;
        ScriptedInteraction local;
        BillController ctl(db(), s, local, openingStockBill());
        ctl.numberChanged(QString::fromLatin1(c.number));
        EXPECT_FALSE(ctl.document().isOpen()); // armed, nothing loaded yet
        EXPECT_EQ(ctl.numberLeft(), c.opens);
        EXPECT_EQ(ctl.document().isOpen(), c.opens);
        EXPECT_EQ(ctl.billNumber().isEmpty(), !c.opens && c.billRights != QStringLiteral("'QCKCD2'"));
        EXPECT_EQ(local.shown().isEmpty(), c.opens);
        if (c.opens) {
            EXPECT_EQ(ctl.document().isNew(), c.isNew);
        }
        // Leaving the box again without a change does nothing.
        EXPECT_EQ(ctl.numberLeft(), c.opens);
    }
    EXPECT_EQ(count(QStringLiteral("select count(*) from QCKCD_ZB")), 2); // loading writes nothing
}

TEST_P(BillFrameworkTest, NewBillHasTheDefaultsAndSavesAndReloads)
{
    auto c = controller();
    ASSERT_TRUE(c->newBill());
    BillDocument& doc = c->document();
    const QString no = doc.number();
    EXPECT_TRUE(no.startsWith(QStringLiteral("24031200100")));
    EXPECT_EQ(doc.text(QStringLiteral("CKBM")), QStringLiteral("01"));
    EXPECT_EQ(doc.text(QStringLiteral("ZDR")), QStringLiteral("张三"));
    EXPECT_EQ(doc.lines().rowCount(), 1);

    stockLine(doc, 0, "G1", "3", "10");
    doc.lines().appendRow();                                    // an empty line in between disappears
    doc.lines().appendRow();
    stockLine(doc, 2, "G2", "2", "5.5");
    ASSERT_TRUE(c->save()) << ui.lastText().toStdString();
    EXPECT_EQ(ui.lastText(), QStringLiteral("保存成功！"));
    EXPECT_FALSE(c->hasPendingChanges());
    EXPECT_EQ(c->store().numbers(), QStringList{no});

    auto again = controller();
    again->loadBill(no);
    BillDocument& r = again->document();
    ASSERT_TRUE(r.isOpen());
    EXPECT_FALSE(r.isNew());
    EXPECT_EQ(r.text(QStringLiteral("ZY")), QStringLiteral("期初库存[商品G1]"));
    EXPECT_EQ(r.header().row(0).decimal(QStringLiteral("ZSL")), dec("5"));
    EXPECT_EQ(r.header().row(0).decimal(QStringLiteral("ZJE")), dec("15.5"));
    ASSERT_EQ(r.lines().rowCount(), 2);
    EXPECT_EQ(r.lines().row(1).integer(QStringLiteral("XH")), 2);
    EXPECT_EQ(r.lines().row(1).text(QStringLiteral("SPBM")), QStringLiteral("G2"));
    EXPECT_EQ(r.lines().row(1).decimal(QStringLiteral("DJ")), dec("0")); // a new line's unset field: the default

    // Dropping the first line renumbers the rest at the next save; a price
    // emptied on a stored line stays NULL, not 0.
    r.lines().deleteRow(0);
    r.lines().setValue(0, QStringLiteral("DJ"), QVariant());
    ASSERT_TRUE(again->save(true)) << ui.lastText().toStdString();
    EXPECT_EQ(count(QStringLiteral("select count(*) from QCKCD_MX where ID=? and DJ is null"), {no}), 1);
    EXPECT_EQ(count(QStringLiteral("select count(*) from QCKCD_MX where ID=?"), {no}), 1);
    EXPECT_EQ(count(QStringLiteral("select XH from QCKCD_MX where ID=?"), {no}), 1);
    EXPECT_EQ(db().scalar(QStringLiteral("select ZY from QCKCD_ZB where ID=?"), {no}).toString(),
              QStringLiteral("期初库存[商品G2]"));
    // The number series moved: the next new bill gets the next serial.
    ASSERT_TRUE(again->newBill());
    EXPECT_NE(again->document().number(), no);
}

// A line the server refuses while the lines go in one round trip with the
// bill's other writes (PostgreSQL): the save reports the server's words,
// stores nothing (header, lines, the number series) and keeps the drawn
// number; the same bill saves once the line is put right.
TEST_P(BillFrameworkTest, LineRefusedByTheServerLeavesNothingStored)
{
    if (kind() != db::DbKind::PostgreSQL)
        GTEST_SKIP() << "the check below is written for PostgreSQL";
    db().exec(QStringLiteral("alter table QCKCD_MX add constraint qckcd_mx_sl_cap check (SL < 1000)"));
    auto c = controller();
    savedStockBill(*c); // the statements prepared, as at any later save of a station
    ASSERT_TRUE(c->newBill());
    BillDocument& doc = c->document();
    const QString drawn = doc.number();
    stockLine(doc, 0, "G1", "5000", "10");
    doc.lines().appendRow();
    stockLine(doc, 1, "G2", "2", "5");
    ui.clear();
    EXPECT_FALSE(c->save(true));
    EXPECT_TRUE(ui.lastText().startsWith(QStringLiteral("保存失败！原因："))) << ui.lastText().toStdString();
    EXPECT_TRUE(ui.lastText().contains(QStringLiteral("qckcd_mx_sl_cap"))) << ui.lastText().toStdString();
    EXPECT_TRUE(doc.isNew());
    EXPECT_EQ(doc.number(), drawn);
    EXPECT_EQ(count(QStringLiteral("select count(*) from QCKCD_ZB where ID=?"), {drawn}), 0);
    EXPECT_EQ(count(QStringLiteral("select count(*) from QCKCD_MX where ID=?"), {drawn}), 0);

    doc.lines().setValue(0, QStringLiteral("SL"), dv("5"));
    ASSERT_TRUE(c->save(true)) << ui.lastText().toStdString();
    EXPECT_EQ(doc.number(), drawn); // the series did not move past it
    EXPECT_EQ(count(QStringLiteral("select count(*) from QCKCD_MX where ID=?"), {drawn}), 2);
}

// Lines left under a new bill's number (their header deleted by hand) give
// way to the bill's own, saved plainly and saved for the approval, and the
// number series moves once.
TEST_P(BillFrameworkTest, LinesLeftUnderANewNumberGiveWayToTheBill)
{
    auto c = controller();
    savedStockBill(*c); // the statements prepared, as at any later save of a station
    for (const bool approve : {false, true}) {
        SCOPED_TRACE(approve ? "approved" : "saved");
        ASSERT_TRUE(c->newBill());
        BillDocument& doc = c->document();
        const QString no = doc.number();
        // Left at line numbers the bill's own lines do not take: no key of
        // theirs stops the insert.
        for (const int xh : {3, 5})
            db().exec(QStringLiteral("insert into QCKCD_MX(ID,XH,SPBM,SL) values(?,?,'OLD',1)"), {no, xh});
        stockLine(doc, 0, "G1", "3", "10");
        ui.clear();
        ASSERT_TRUE(approve ? c->approve() : c->save(true)) << ui.lastText().toStdString();
        EXPECT_EQ(doc.number(), no);
        EXPECT_FALSE(doc.isNew());
        EXPECT_EQ(count(QStringLiteral("select count(*) from QCKCD_MX where ID=? and SPBM='G1' and XH=1"), {no}), 1);
        EXPECT_EQ(count(QStringLiteral("select count(*) from QCKCD_MX where ID=?"), {no}), 1);
        ASSERT_TRUE(c->newBill());
        EXPECT_NE(c->document().number(), no);
    }
}

// An approval saves a new bill and takes the values its insert left to the
// columns' defaults without reading them back: a default changed meanwhile
// through the connection is the one the document then holds.
TEST_P(BillFrameworkTest, ApprovalsSaveTakesTheDefaultsAsTheyAreNow)
{
    if (kind() != db::DbKind::PostgreSQL)
        GTEST_SKIP() << "SQLite changes a column's default only by making the table again";
    auto c = controller();
    for (const char* price : {"0", "7"}) {
        SCOPED_TRACE(price);
        if (QByteArray(price) == "7")
            db().exec(QStringLiteral("alter table QCKCD_MX alter column DJ set default 7"));
        ASSERT_TRUE(c->newBill());
        stockLine(c->document(), 0, "G1", "3", "10");
        ASSERT_TRUE(c->document().lines().row(0).isNull(QStringLiteral("DJ")));
        ASSERT_TRUE(c->approve()) << ui.lastText().toStdString();
        const QString no = c->document().number();
        EXPECT_EQ(Decimal::fromVariant(db().scalar(QStringLiteral("select DJ from QCKCD_MX where ID=?"), {no})),
                  dec(price));
        EXPECT_EQ(c->document().lines().row(0).decimal(QStringLiteral("DJ")), dec(price));
    }
}

TEST_P(BillFrameworkTest, HeaderMessagesNameTheCaptionNotTheColumn)
{
    auto c = controller();
    ASSERT_TRUE(c->newBill());
    BillDocument& doc = c->document();
    EXPECT_EQ(doc.header().field(QStringLiteral("BZ")).width, 250);
    doc.setValue(QStringLiteral("BZ"), QString(251, u'x'));
    EXPECT_EQ(ui.lastText(), QStringLiteral("[备注]最多只能输入250个字符！"));
    EXPECT_EQ(doc.text(QStringLiteral("BZ")), QString());
    EXPECT_EQ(doc.header().field(QStringLiteral("ZY")).displayLabel(), QStringLiteral("摘要"));
}

TEST_P(BillFrameworkTest, SaveChecksRefuseWithTheirMessagesAndWriteNothing)
{
    struct Case {
        const char* name;
        std::function<void(BillDocument&)> fill;
        QString message;
    };
    const QList<Case> cases = {
        {"no warehouse",
         [](BillDocument& d) {
             d.setValue(QStringLiteral("CKBM"), QString());
             stockLine(d, 0, "G1", "1", "1");
         },
         QStringLiteral("还没有填写[仓库]呢！")},
        {"no lines", [](BillDocument&) {}, QStringLiteral("还没有填写商品明细呢！")},
        {"zero quantity", [](BillDocument& d) { stockLine(d, 0, "G1", "0", "1"); },
         QStringLiteral("当前行的[数量]还没有填写呢！")},
        {"colour overrides quantity", [](BillDocument& d) { stockLine(d, 0, "G1", "0", "1", ""); },
         QStringLiteral("当前行的[颜色]还没有填写呢！")},
        {"serial of a phone",
         [](BillDocument& d) {
             stockLine(d, 0, "G1", "1", "1");
             d.lines().setValue(0, QStringLiteral("SXBM"), QStringLiteral("S"));
         },
         QStringLiteral("当前行的[串号卡号]还没有填写呢！")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ui.clear();
        auto ctl = controller();
        ASSERT_TRUE(ctl->newBill());
        c.fill(ctl->document());
        EXPECT_FALSE(ctl->save());
        EXPECT_EQ(ui.texts(), QStringList{c.message});
        EXPECT_TRUE(ctl->document().isNew());
        EXPECT_EQ(count(QStringLiteral("select count(*) from QCKCD_ZB")), 0);
        EXPECT_EQ(count(QStringLiteral("select count(*) from QCKCD_MX")), 0);
    }
}

TEST_P(BillFrameworkTest, ApprovePostsStockAndUnapproveTakesItOut)
{
    auto c = controller();
    const QString no = savedStockBill(*c);
    ui.clear();
    ASSERT_TRUE(c->approve()) << ui.lastText().toStdString();
    EXPECT_EQ(ui.texts(), QStringList{QStringLiteral("审核通过成功！")});
    EXPECT_TRUE(c->document().isApproved());
    EXPECT_EQ(sh(QStringLiteral("QCKCD_ZB"), no), QStringLiteral("T"));
    EXPECT_EQ(db().scalar(QStringLiteral("select SHR from QCKCD_ZB where ID=?"), {no}).toString(), QStringLiteral("张三"));
    auto g1 = stock("G1");
    ASSERT_TRUE(g1);
    EXPECT_EQ(g1->first, dec("3"));
    EXPECT_EQ(g1->second, dec("3.33"));
    EXPECT_EQ(db().scalar(QStringLiteral("select DWBM from KC_KCDTB where SPBM='G1'")).toString(), QStringLiteral("S01"));

    // An approved bill is neither saved nor deleted.
    ui.clear();
    EXPECT_FALSE(c->deleteBill());
    EXPECT_EQ(ui.lastText(), QStringLiteral("该单已审核通过，不能删除！"));
    EXPECT_FALSE(c->approve()); // already approved: nothing happens
    EXPECT_EQ(stock("G1")->first, dec("3"));

    ui.clear();
    ASSERT_TRUE(c->unapprove()) << ui.lastText().toStdString();
    EXPECT_EQ(ui.texts(), QStringList{QStringLiteral("取消审核成功！")});
    EXPECT_EQ(sh(QStringLiteral("QCKCD_ZB"), no), QStringLiteral("F"));
    EXPECT_EQ(stock("G1")->first, dec("0"));
    EXPECT_EQ(stock("G1")->second, dec("3.33")); // the cost stays
    EXPECT_EQ(stock("G2")->first, dec("0"));
}

// The lines' numbers are stored as the row helpers store the same values
// (rounded to their columns' scales; on SQLite a whole number as an integer,
// any other as a real), a NULL never set as the column's default, and texts
// as given, a non-ASCII one included; the bill saved again unchanged is not
// taken for one changed elsewhere.
TEST_P(BillFrameworkTest, LineNumbersAreStoredAsTheRowHelpersStoreThem)
{
    // Prices and (non-zero) quantities: whole, rounded to four places, negative, tiny.
    const QList<const char*> values{"1", "100.5", "2.3456789", "-0.005", "123456.125", "0", "0.1"};
    const QList<const char*> quantities{"1", "2.5", "3.33333", "-1", "7.00005", "4", "0.0001"};
    auto c = controller();
    ASSERT_TRUE(c->newBill());
    BillDocument& doc = c->document();
    RecordSet& l = doc.lines();
    for (int r = 0; r < values.size(); ++r) {
        if (r > 0)
            l.appendRow();
        l.setValue(r, QStringLiteral("SPBM"), QStringLiteral("PH"));
        l.setValue(r, QStringLiteral("SPMC"), r % 2 ? QStringLiteral("手机（黑色）") : QStringLiteral("PHONE"));
        l.setValue(r, QStringLiteral("SXBM"), QStringLiteral("P"));
        l.setValue(r, QStringLiteral("YSBM"), QStringLiteral("01"));
        l.setValue(r, QStringLiteral("SL"), dv(quantities.at(r)));
        if (r != 3)
            l.setValue(r, QStringLiteral("DJ"), dv(values.at(r)));
    }
    ASSERT_TRUE(c->save(true)) << ui.lastText().toStdString();
    const QString no = doc.number();
    expectStoredAsTheRowHelpersStore(
        l, no, {QStringLiteral("SPMC"), QStringLiteral("SL"), QStringLiteral("DJ"), QStringLiteral("JE")});
    EXPECT_EQ(l.rowCount(), values.size());

    // Saved again unchanged: the stored digest is this document's own.
    ui.clear();
    EXPECT_TRUE(c->save(true)) << ui.lastText().toStdString();
}

// The lines' texts are stored as the row helpers store them, in every form
// a line holds one (short Latin-1, short other, long, empty, none), also
// where a line repeats the text of the line before and where it changes it
// or leaves it empty after one.
TEST_P(BillFrameworkTest, LineTextsAreStoredAsTheRowHelpersStoreThem)
{
    struct Line {
        const char* spmc;
        const char* pzmc; // nullptr: never set (NULL)
        const char* cdmc;
        const char* jldw;
        const char* dwmc;
    };
    const Line lines[] = {
        {"PHONE", "64G", "深圳", "台", "Supplier Ltd"},
        {"PHONE", "64G", "深圳", "台", "Supplier Ltd"},
        {"手机（黑色）大屏版本", "64G", nullptr, "部", "Supplier Ltd"},
        {"手机（黑色）大屏版本", "", "深圳", "部", "Café Zürich"},
        {"A phone with a long ASCII name", "128G", "深圳", "pcs", "Café Zürich"},
        {"A phone with a long ASCII name", "128G", "深圳市南山区", nullptr, nullptr},
        {"Ünïcödé", nullptr, "", "", "甲供货商（深圳）有限公司"},
    };
    auto c = controller();
    ASSERT_TRUE(c->newBill());
    BillDocument& doc = c->document();
    RecordSet& l = doc.lines();
    const QStringList columns{QStringLiteral("SPMC"), QStringLiteral("PZMC"), QStringLiteral("CDMC"),
                              QStringLiteral("JLDW"), QStringLiteral("DWMC")};
    for (int r = 0; r < int(std::size(lines)); ++r) {
        if (r > 0)
            l.appendRow();
        l.setValue(r, QStringLiteral("SPBM"), QStringLiteral("PH"));
        l.setValue(r, QStringLiteral("SXBM"), QStringLiteral("P"));
        l.setValue(r, QStringLiteral("YSBM"), QStringLiteral("01"));
        l.setValue(r, QStringLiteral("SL"), dv("1"));
        const char* texts[] = {lines[r].spmc, lines[r].pzmc, lines[r].cdmc, lines[r].jldw, lines[r].dwmc};
        for (int i = 0; i < columns.size(); ++i) {
            if (texts[i]) {
                ASSERT_TRUE(l.setValue(r, columns.at(i), QString::fromUtf8(texts[i]))) << ui.lastText().toStdString();
            }
        }
    }
    ASSERT_TRUE(c->save(true)) << ui.lastText().toStdString();
    expectStoredAsTheRowHelpersStore(doc.lines(), doc.number(), columns, [&lines](int n, db::Query& saved) {
        const Line& line = lines[n];
        EXPECT_EQ(saved.value(0).toString(), QString::fromUtf8(line.spmc)) << n;
        EXPECT_EQ(saved.value(1).isNull(), line.pzmc == nullptr) << n;
        EXPECT_EQ(saved.value(2).isNull(), line.cdmc == nullptr) << n;
    });
    EXPECT_EQ(l.rowCount(), int(std::size(lines)));
}

// A bill longer than one multi-row insert (the statement size made small):
// every line is stored once, in order, with its number and XH, also where
// consecutive lines give different columns (a line without a supplier
// leaves the column to its default); the approval posts one stock row per
// serial with its cost, and the un-approval takes them out again.
TEST_P(BillFrameworkTest, BillLongerThanOneInsertIsSavedAndPostedWhole)
{
    db::BulkInserter::setChunkRowsForTests(3);
    struct ResetChunk {
        ~ResetChunk() { db::BulkInserter::setChunkRowsForTests(0); }
    } reset;
    constexpr int kLines = 8; // 3 + 3 + 2, and a change of columns at line 5
    auto c = controller();
    ASSERT_TRUE(c->newBill());
    BillDocument& doc = c->document();
    RecordSet& l = doc.lines();
    for (int r = 0; r < kLines; ++r) {
        if (r > 0)
            l.appendRow();
        l.setValue(r, QStringLiteral("SPBM"), QStringLiteral("PH"));
        l.setValue(r, QStringLiteral("SPMC"), QStringLiteral("手机"));
        l.setValue(r, QStringLiteral("SXBM"), QStringLiteral("S"));
        l.setValue(r, QStringLiteral("YSBM"), QStringLiteral("01"));
        l.setValue(r, QStringLiteral("CHKH"), QStringLiteral("IMEI%1").arg(r));
        l.setValue(r, QStringLiteral("SL"), dv("1"));
        l.setValue(r, QStringLiteral("DJ"), dv(r % 2 ? "100.5" : "99"));
        if (r != 4)
            l.setValue(r, QStringLiteral("DWBM"), QStringLiteral("S01"));
    }
    ASSERT_TRUE(c->approve()) << ui.lastText().toStdString();
    const QString no = doc.number();

    db::Query lines = db().query(QStringLiteral("select XH,CHKH,JE,DWBM from QCKCD_MX where ID=? order by XH"), {no});
    int n = 0;
    while (lines.next()) {
        EXPECT_EQ(lines.integer(QStringLiteral("XH")), n + 1);
        EXPECT_EQ(lines.text(QStringLiteral("CHKH")), QStringLiteral("IMEI%1").arg(n));
        EXPECT_EQ(lines.decimal(QStringLiteral("JE")), dec(n % 2 ? "100.5" : "99"));
        EXPECT_EQ(lines.isNull(QStringLiteral("DWBM")), n == 4) << n;
        ++n;
    }
    EXPECT_EQ(n, kLines);
    EXPECT_EQ(db().scalar(QStringLiteral("select ZJE from QCKCD_ZB where ID=?"), {no}).toString().toDouble(), 798.0);

    db::Query rows = db().query(QStringLiteral("select CHKH,KCSL,KCJE,CBJJ,DWBM from KC_KCDTB where CKBM='01' "
                                               "and SPBM='PH' and YSBM='01' order by CHKH"));
    n = 0;
    while (rows.next()) {
        EXPECT_EQ(rows.text(QStringLiteral("CHKH")), QStringLiteral("IMEI%1").arg(n));
        EXPECT_EQ(rows.decimal(QStringLiteral("KCSL")), dec("1"));
        EXPECT_EQ(rows.decimal(QStringLiteral("KCJE")), dec(n % 2 ? "100.5" : "99"));
        EXPECT_EQ(rows.decimal(QStringLiteral("CBJJ")), dec(n % 2 ? "100.5" : "99"));
        EXPECT_EQ(rows.text(QStringLiteral("DWBM")), n == 4 ? QString() : QStringLiteral("S01"));
        ++n;
    }
    EXPECT_EQ(n, kLines);

    ASSERT_TRUE(c->unapprove()) << ui.lastText().toStdString();
    EXPECT_EQ(count(QStringLiteral("select count(*) from KC_KCDTB where SPBM='PH' and KCSL<>0")), 0);
    EXPECT_EQ(count(QStringLiteral("select count(*) from KC_KCDTB where SPBM='PH'")), kLines);
}

// Runs of a value in a column, also one that starts alike in every line so
// far and changes, and a run across the statements' boundary: every line
// keeps its own value (a repeated value is sent once per statement only
// while the whole column repeats it).
TEST_P(BillFrameworkTest, RunsOfRepeatedValuesAreStoredLineByLine)
{
    db::BulkInserter::setChunkRowsForTests(4);
    struct ResetChunk {
        ~ResetChunk() { db::BulkInserter::setChunkRowsForTests(0); }
    } reset;
    // Lines 1-4 go in one statement, 5-7 in the next (line 5 repeats line 4).
    const char* prices[] = {"5", "5", "7", "7", "7", "5", "5"};
    const char* places[] = {"A1", "A1", "A1", "A1", "B2", "B2", "A1"};
    const int kLines = int(std::size(prices));
    auto c = controller();
    ASSERT_TRUE(c->newBill());
    BillDocument& doc = c->document();
    const auto fill = [&](RecordSet& set, int r, int) {
        for (const auto& [field, value] : {std::pair{"SPBM", "PH"}, {"SXBM", "S"}, {"YSBM", "01"}, {"DWBM", places[r]}})
            set.setValue(r, QString::fromLatin1(field), QString::fromLatin1(value));
        set.setValue(r, QStringLiteral("CHKH"), QStringLiteral("IMEI%1").arg(r));
        set.setValue(r, QStringLiteral("SL"), dv("1"));
        set.setValue(r, QStringLiteral("DJ"), dv(prices[r]));
    };
    fill(doc.lines(), 0, 0);
    doc.lines().appendRows(kLines - 1, fill);
    ASSERT_TRUE(c->save(true)) << ui.lastText().toStdString();
    db::Query lines =
        db().query(QStringLiteral("select XH,DJ,DWBM from QCKCD_MX where ID=? order by XH"), {doc.number()});
    int n = 0;
    while (lines.next()) {
        EXPECT_EQ(lines.integer(QStringLiteral("XH")), n + 1);
        EXPECT_EQ(lines.decimal(QStringLiteral("DJ")), dec(prices[n])) << n;
        EXPECT_EQ(lines.text(QStringLiteral("DWBM")), QString::fromLatin1(places[n])) << n;
        ++n;
    }
    EXPECT_EQ(n, kLines);
}

// The totals follow the lines through appends, edits, deletes, a rejected
// edit and a reopen (they are kept as running sums).
TEST_P(BillFrameworkTest, TotalsFollowEveryKindOfLineChange)
{
    auto c = controller();
    ASSERT_TRUE(c->newBill());
    BillDocument& doc = c->document();
    RecordSet& l = doc.lines();
    auto totals = [&] {
        return std::make_pair(doc.header().row(0).decimal(QStringLiteral("ZSL")),
                              doc.header().row(0).decimal(QStringLiteral("ZJE")));
    };
    stockLine(doc, 0, "G1", "3", "10");
    l.appendRows(2, [](RecordSet& set, int r, int i) {
        set.setValue(r, QStringLiteral("SPBM"), QStringLiteral("G%1").arg(i + 2));
        set.setValue(r, QStringLiteral("SXBM"), QStringLiteral("P"));
        set.setValue(r, QStringLiteral("YSBM"), QStringLiteral("01"));
        set.setValue(r, QStringLiteral("SL"), dv(i ? "1.5" : "2"));
        set.setValue(r, QStringLiteral("JE"), dv(i ? "0.25" : "5"));
    });
    EXPECT_EQ(totals(), std::make_pair(dec("6.5"), dec("15.25")));
    l.setValue(1, QStringLiteral("JE"), QVariant()); // NULL adds nothing
    EXPECT_EQ(totals(), std::make_pair(dec("6.5"), dec("10.25")));
    ASSERT_TRUE(l.deleteRow(0));
    EXPECT_EQ(totals(), std::make_pair(dec("3.5"), dec("0.25")));
    ASSERT_TRUE(c->save(true)) << ui.lastText().toStdString();

    l.setValue(0, QStringLiteral("SL"), dv("7"));
    l.rejectChanges();
    l.setValue(1, QStringLiteral("JE"), dv("1"));
    EXPECT_EQ(totals(), std::make_pair(dec("3.5"), dec("1")));
    c->loadBill(doc.number()); // read again: the stored lines
    EXPECT_EQ(lineSum(doc, QStringLiteral("SL")), dec("3.5"));
    EXPECT_EQ(lineSum(doc, QStringLiteral("JE")), dec("0.25"));
}

// The approval saves first only what the window changed: a saved, unchanged
// bill is not written again (a mark left on a stored line survives), an
// edited one is.
TEST_P(BillFrameworkTest, ApprovalWritesTheLinesOnlyWhenTheyChanged)
{
    auto c = controller();
    const QString no = savedStockBill(*c);
    const QString mark = QStringLiteral("select count(*) from QCKCD_MX where ID=? and CDMC='库外'");
    db().exec(QStringLiteral("update QCKCD_MX set CDMC='库外' where ID=?"), {no});
    ASSERT_TRUE(c->approve()) << ui.lastText().toStdString();
    EXPECT_EQ(count(mark, {no}), 2);
    EXPECT_EQ(stock("G1")->first, dec("3"));

    ASSERT_TRUE(c->unapprove()) << ui.lastText().toStdString();
    c->document().lines().setValue(0, QStringLiteral("SL"), dv("4"));
    ASSERT_TRUE(c->approve()) << ui.lastText().toStdString();
    EXPECT_EQ(count(QStringLiteral("select count(*) from QCKCD_MX where ID=? and SL=4"), {no}), 1);
    EXPECT_EQ(stock("G1")->first, dec("4"));
}

TEST_P(BillFrameworkTest, RefusedUnapprovalChangesNothing)
{
    auto c = controller();
    const QString no = savedStockBill(*c);
    ASSERT_TRUE(c->approve());
    // Part of G2 was sold since.
    db().exec(QStringLiteral("update KC_KCDTB set KCSL=1 where SPBM='G2'"));
    ui.clear();
    EXPECT_FALSE(c->unapprove());
    EXPECT_EQ(ui.lastText(), QStringLiteral("取消审核失败！原因：")
                                 + StockPosting::negativeStockMessage(QStringLiteral("取消审核"), {}, dec("1")));
    EXPECT_EQ(sh(QStringLiteral("QCKCD_ZB"), no), QStringLiteral("T"));
    EXPECT_EQ(stock("G1")->first, dec("3")); // G1 was not taken out either
    EXPECT_TRUE(c->document().isApproved());

    // Without the right nothing is tried.
    LoginState noRight = state;
    noRight.billRights = QStringLiteral("'QCKCD1'");
    BillController other(db(), noRight, ui, openingStockBill());
    other.loadBill(no);
    ui.clear();
    EXPECT_FALSE(other.unapprove());
    EXPECT_EQ(ui.texts().size(), 1);
    EXPECT_EQ(sh(QStringLiteral("QCKCD_ZB"), no), QStringLiteral("T"));
}

TEST_P(BillFrameworkTest, TwoStationsApproveOnce)
{
    auto c = controller();
    const QString no = savedStockBill(*c);
    std::unique_ptr<db::Database> second = set->connectAgain();
    LoginState s2 = signedInClerk();
    ScriptedInteraction ui2;
    auto c2 = controller(openingStockBill(), second.get(), &s2, &ui2);
    c2->loadBill(no);
    ASSERT_TRUE(c2->document().isOpen());

    ASSERT_TRUE(c->approve()) << ui.lastText().toStdString();
    // The stale window still shows the bill as not approved.
    EXPECT_FALSE(c2->document().isApproved());
    EXPECT_FALSE(c2->approve());
    EXPECT_EQ(ui2.lastText(), QStringLiteral("保存失败！原因：") + BillStore::approvedMessage());
    // Even without the save in front, the stamp refuses.
    auto desc = openingStockBill();
    desc.saveBeforeApproval = false;
    auto c3 = controller(desc, second.get(), &s2, &ui2);
    c3->loadBill(no);
    c3->document().setValue(QStringLiteral("SH"), QStringLiteral("F")); // a window that missed the approval
    c3->document().header().acceptChanges();
    EXPECT_FALSE(c3->approve());
    EXPECT_EQ(ui2.lastText(), QStringLiteral("审核通过失败！原因：") + BillStore::staleStampMessage(true));
    EXPECT_EQ(stock("G1")->first, dec("3")); // posted once

    // A stale window cannot rewrite the lines of the approved bill either.
    c2->document().lines().setValue(0, QStringLiteral("SL"), dv("99"));
    EXPECT_FALSE(c2->save(true));
    EXPECT_EQ(count(QStringLiteral("select count(*) from QCKCD_MX where ID=? and SL=99"), {no}), 0);

    // Station 2 un-approves, changes the quantity and approves again; the
    // first window, still showing the old lines, un-approves what is stored.
    auto c4 = controller(openingStockBill(), second.get(), &s2, &ui2);
    c4->loadBill(no);
    ASSERT_TRUE(c4->unapprove()) << ui2.lastText().toStdString();
    c4->document().lines().setValue(0, QStringLiteral("SL"), dv("5"));
    ASSERT_TRUE(c4->approve()) << ui2.lastText().toStdString();
    EXPECT_EQ(stock("G1")->first, dec("5"));
    ASSERT_TRUE(c->document().isApproved());
    ASSERT_TRUE(c->unapprove()) << ui.lastText().toStdString();
    EXPECT_EQ(stock("G1")->first, dec("0"));
    EXPECT_EQ(c->document().lines().row(0).decimal(QStringLiteral("SL")), dec("5"));
}

TEST_P(BillFrameworkTest, DeleteAsksAndRemovesHeaderAndLines)
{
    auto c = controller();
    const QString no = savedStockBill(*c);
    ui.answerNo();
    EXPECT_FALSE(c->deleteBill());
    EXPECT_EQ(count(QStringLiteral("select count(*) from QCKCD_ZB")), 1);
    ui.answerYes();
    ASSERT_TRUE(c->deleteBill());
    EXPECT_EQ(ui.lastText(), QStringLiteral("删除成功！"));
    EXPECT_FALSE(c->document().isOpen());
    EXPECT_TRUE(c->billNumber().isEmpty());
    EXPECT_EQ(count(QStringLiteral("select count(*) from QCKCD_ZB")), 0);
    EXPECT_EQ(count(QStringLiteral("select count(*) from QCKCD_MX")), 0);
}

TEST_P(BillFrameworkTest, PriorNextAndNewAskBeforeDroppingEdits)
{
    auto c = controller();
    const QString first = savedStockBill(*c);
    const QString second = savedStockBill(*c);
    ASSERT_LT(first, second);
    ASSERT_TRUE(c->step(BillDirection::Prior));
    EXPECT_EQ(c->document().number(), first);

    c->document().lines().setValue(0, QStringLiteral("SL"), dv("7"));
    ui.clear();
    ui.answerNo();
    EXPECT_FALSE(c->step(BillDirection::Next));
    EXPECT_EQ(ui.texts(), QStringList{discardQuestion()});
    EXPECT_EQ(c->document().number(), first); // kept with its edit
    EXPECT_TRUE(c->hasPendingChanges());
    ui.answerNo();
    EXPECT_FALSE(c->newBill());
    ui.answerYes();
    ASSERT_TRUE(c->step(BillDirection::Next));
    EXPECT_EQ(c->document().number(), second);
    EXPECT_EQ(count(QStringLiteral("select count(*) from QCKCD_MX where SL=7")), 0);
}

TEST_P(BillFrameworkTest, OpeningPartnerBalancesPostAndReverse)
{
    db().insertRow(QStringLiteral("BM_WLDW"), {{QStringLiteral("BM"), QStringLiteral("M1")},
                                              {QStringLiteral("MC"), QStringLiteral("会员甲")},
                                              {QStringLiteral("DWLX"), 3}});
    db().insertRow(QStringLiteral("BM_WLDW"), {{QStringLiteral("BM"), QStringLiteral("C1")},
                                              {QStringLiteral("MC"), QStringLiteral("客户乙")},
                                              {QStringLiteral("DWLX"), 2}});
    auto c = controller(openingPartnerBill());
    ASSERT_TRUE(c->newBill());
    RecordSet& l = c->document().lines();
    auto line = [&](int r, const char* code, const char* name, const char* kind, const char* yjs, const char* ejs,
                    const char* wjs) {
        if (r >= l.rowCount())
            l.appendRow();
        l.setValue(r, QStringLiteral("DJLX"), QStringLiteral("期初往来余额单"));
        l.setValue(r, QStringLiteral("DWBM"), QString::fromLatin1(code));
        l.setValue(r, QStringLiteral("DWMC"), QString::fromUtf8(name));
        l.setValue(r, QStringLiteral("KXLX"), QString::fromUtf8(kind));
        l.setValue(r, QStringLiteral("YJS"), dv(yjs));
        l.setValue(r, QStringLiteral("EJS"), dv(ejs));
        l.setValue(r, QStringLiteral("WJS"), dv(wjs));
    };
    line(0, "M1", "会员甲", "会员充值", "1000", "700", "300");
    line(1, "C1", "客户乙", "应收账款", "80", "0", "80");
    line(2, "M1", "会员甲", "会员积分", "50", "10", "40");
    // A line whose partner does not exist refuses the whole approval, also
    // on a kind that moves member columns only.
    line(3, "GONE", "已删除", "累计消费", "20", "0", "20");
    EXPECT_FALSE(c->approve());
    EXPECT_TRUE(ui.lastText().endsWith(missingPartnerMessage(QStringLiteral("GONE")))) << ui.lastText().toStdString();
    EXPECT_EQ(sh(QStringLiteral("QCWLD_ZB"), c->document().number()), QStringLiteral("F"));
    EXPECT_EQ(count(QStringLiteral("select count(*) from BM_WLDW where CARD_CZ<>0 or YINSYE<>0")), 0);
    l.deleteRow(3);
    ASSERT_TRUE(c->approve()) << ui.lastText().toStdString();
    auto col = [&](const char* code, const char* column) {
        return db().query(QStringLiteral("select %1 from BM_WLDW where BM=?").arg(QString::fromLatin1(column)),
                          {QString::fromLatin1(code)})
            .next();
    };
    (void)col;
    auto value = [&](const char* code, const char* column) {
        db::Query q = db().query(QStringLiteral("select %1 as V from BM_WLDW where BM=?").arg(QString::fromLatin1(column)),
                                 {QString::fromLatin1(code)});
        q.next();
        return q.decimal(QStringLiteral("V"));
    };
    EXPECT_EQ(value("M1", "CARD_CZ"), dec("1000"));
    EXPECT_EQ(value("M1", "CARD_XF"), dec("700"));
    EXPECT_EQ(value("M1", "CARD_YE"), dec("300"));
    EXPECT_EQ(value("M1", "YUSYE"), dec("300"));
    EXPECT_EQ(value("M1", "WLYE"), dec("-300"));
    EXPECT_EQ(value("M1", "LJJF"), dec("50"));
    EXPECT_EQ(value("M1", "SYJF"), dec("40"));
    EXPECT_EQ(value("C1", "YINSYE"), dec("80"));
    EXPECT_EQ(value("C1", "WLYE"), dec("80"));

    // Received since: un-approval still takes the full line amount out.
    db().exec(QStringLiteral("update BM_WLDW set YINSYE=30, WLYE=30 where BM='C1'"));
    ASSERT_TRUE(c->unapprove()) << ui.lastText().toStdString();
    EXPECT_EQ(value("C1", "YINSYE"), dec("-50"));
    EXPECT_EQ(value("C1", "WLYE"), dec("-50"));
    for (const char* column : {"CARD_CZ", "CARD_XF", "CARD_YE", "YUSYE", "WLYE", "LJJF", "DXJF", "SYJF"})
        EXPECT_EQ(value("M1", column), dec("0")) << column;
}

TEST_P(BillFrameworkTest, OpeningPartnerBillRefusesDuplicateKindsAndLinesWithoutKind)
{
    db().insertRow(QStringLiteral("BM_WLDW"), {{QStringLiteral("BM"), QStringLiteral("C1")},
                                              {QStringLiteral("MC"), QStringLiteral("客户乙")},
                                              {QStringLiteral("DWLX"), 2}});
    auto c = controller(openingPartnerBill());
    ASSERT_TRUE(c->newBill());
    RecordSet& l = c->document().lines();
    for (int r = 0; r < 2; ++r) {
        if (r)
            l.appendRow();
        l.setValue(r, QStringLiteral("DJLX"), QStringLiteral("期初往来余额单"));
        l.setValue(r, QStringLiteral("DWBM"), QStringLiteral("C1"));
        l.setValue(r, QStringLiteral("DWMC"), QStringLiteral("客户乙"));
        l.setValue(r, QStringLiteral("WJS"), dv("5"));
    }
    ui.clear();
    EXPECT_FALSE(c->save());
    EXPECT_EQ(ui.lastText(), QStringLiteral("当前行的[款项类型]还没有填写呢！"));
    l.setValue(0, QStringLiteral("KXLX"), QStringLiteral("应收账款"));
    l.setValue(1, QStringLiteral("KXLX"), QStringLiteral("应收账款"));
    ui.clear();
    EXPECT_FALSE(c->approve());
    EXPECT_EQ(ui.lastText(), duplicatePartnerKindMessage(QStringLiteral("客户乙"), QStringLiteral("应收账款"), 2));
    EXPECT_EQ(sh(QStringLiteral("QCWLD_ZB"), c->document().number()), QStringLiteral("F"));
    EXPECT_EQ(count(QStringLiteral("select count(*) from BM_WLDW where YINSYE<>0")), 0);
    // The same partner with two kinds is fine.
    l.setValue(1, QStringLiteral("KXLX"), QStringLiteral("预收账款"));
    EXPECT_TRUE(c->approve()) << ui.lastText().toStdString();
}

// The duplicate check goes by partner code: two partners of one name are
// not duplicates; the refusal still names the partner.
TEST_P(BillFrameworkTest, OpeningPartnerBillDuplicatesAreFoundByCode)
{
    struct Partner {
        const char* code;
        const char* name;
    };
    for (const char* code : {"C1", "C2", "C3"})
        db().insertRow(QStringLiteral("BM_WLDW"), {{QStringLiteral("BM"), QString::fromLatin1(code)},
                                                  {QStringLiteral("MC"), QString::fromLatin1(code)},
                                                  {QStringLiteral("DWLX"), 2}});
    auto c = controller(openingPartnerBill());
    ASSERT_TRUE(c->newBill());
    RecordSet& l = c->document().lines();
    auto fill = [&](std::initializer_list<Partner> partners) {
        while (l.rowCount() > 0)
            l.deleteRow(0);
        for (const Partner& p : partners) {
            const int r = l.appendRow();
            l.setValue(r, QStringLiteral("DWBM"), QString::fromLatin1(p.code));
            l.setValue(r, QStringLiteral("DWMC"), QString::fromUtf8(p.name));
            l.setValue(r, QStringLiteral("KXLX"), QStringLiteral("应收账款"));
            l.setValue(r, QStringLiteral("WJS"), dv("5"));
        }
    };
    fill({{"C1", "同名客户"}, {"C2", "同名客户"}, {"C3", "客户丙"}, {"C3", "客户丙"}});
    ui.clear();
    EXPECT_FALSE(c->approve());
    EXPECT_EQ(ui.lastText(), duplicatePartnerKindMessage(QStringLiteral("客户丙"), QStringLiteral("应收账款"), 2));
    fill({{"C1", "同名客户"}, {"C2", "同名客户"}});
    EXPECT_TRUE(c->approve()) << ui.lastText().toStdString();
    EXPECT_EQ(sh(QStringLiteral("QCWLD_ZB"), c->document().number()), QStringLiteral("T"));
}

// A kind made of a descriptor only: the opening-stock tables under another
// kind code, taking the lines OUT of stock, with an un-approval guard.
TEST_P(BillFrameworkTest, DescriptorOnlyKindRunsThroughTheFramework)
{
    BillDescriptor d;
    d.kind = QStringLiteral("TSTD");
    d.caption = QStringLiteral("测试出库单");
    d.headerTable = QStringLiteral("QCKCD_ZB");
    d.lineTable = QStringLiteral("QCKCD_MX");
    d.warehouses = WarehouseMode::One;
    d.requiredHeader = {{QStringLiteral("CKBM"), QStringLiteral("还没有填写[仓库]呢！")}};
    d.lineKeyField = QStringLiteral("SPBM");
    d.noLinesMessage = QStringLiteral("没有明细！");
    d.newBillDefaults = [](BillDocument& doc, const LoginState& s) {
        doc.setValue(QStringLiteral("CKBM"), s.defaultWarehouse);
        doc.lines().appendRow();
    };
    d.effects = {stockPostingEffect([](const BillDocument& doc, int r) -> std::optional<StockMovement> {
        StockMovement m;
        m.warehouse = doc.text(QStringLiteral("CKBM"));
        m.goodsCode = doc.lines().row(r).text(QStringLiteral("SPBM"));
        m.colourCode = doc.lines().row(r).text(QStringLiteral("YSBM"));
        m.quantity = doc.lines().row(r).decimal(QStringLiteral("SL"));
        m.amount = doc.lines().row(r).decimal(QStringLiteral("JE"));
        m.direction = StockDirection::Out;
        return m;
    })};
    d.unapprovalGuards = {[](db::Database&, const LoginState&, const BillDocument& doc) {
        return doc.text(QStringLiteral("BZ")) == QLatin1String("locked") ? QStringLiteral("已锁定！") : QString();
    }};
    db().insertRow(QStringLiteral("KC_KCDTB"), {{QStringLiteral("CKBM"), QStringLiteral("01")},
                                               {QStringLiteral("SPBM"), QStringLiteral("G1")},
                                               {QStringLiteral("YSBM"), QStringLiteral("01")},
                                               {QStringLiteral("CHKH"), QStringLiteral("")},
                                               {QStringLiteral("KCSL"), dv("10")},
                                               {QStringLiteral("KCJE"), dv("100")}});
    auto c = controller(d);
    ASSERT_TRUE(c->newBill());
    stockLine(c->document(), 0, "G1", "4", "40");
    c->document().setValue(QStringLiteral("BZ"), QStringLiteral("locked"));
    ASSERT_TRUE(c->approve()) << ui.lastText().toStdString(); // saves first
    EXPECT_EQ(stock("G1")->first, dec("6"));
    ui.clear();
    EXPECT_FALSE(c->unapprove());
    EXPECT_EQ(ui.texts(), QStringList{QStringLiteral("已锁定！")});
    EXPECT_EQ(stock("G1")->first, dec("6"));
    db().exec(QStringLiteral("update QCKCD_ZB set BZ=''"));
    c->loadBill(c->document().number());
    ASSERT_TRUE(c->unapprove()) << ui.lastText().toStdString();
    EXPECT_EQ(stock("G1")->first, dec("10"));
}

// Two stations press "审核通过" on the same bill at the same moment.
TEST_P(BillFrameworkTest, ConcurrentApprovalsPostOnce)
{
    auto c = controller();
    const QString no = savedStockBill(*c);
    std::atomic<int> approved{0};
    auto station = [&]() {
        if (approveAtStation(openingStockBill(), no))
            ++approved;
    };
    std::thread a(station), b(station);
    a.join();
    b.join();
    EXPECT_EQ(approved.load(), 1);
    EXPECT_EQ(stock("G1")->first, dec("3"));
    EXPECT_EQ(stock("G2")->first, dec("2"));
}

// Two stations approve two opening partner-balance bills that name the same
// partners in opposite orders. A third session holds one partner row so that
// both approvals are under way together: each must end approved or refused
// with a clear reason, never with the server's deadlock report.
TEST_P(BillFrameworkTest, OpposedPartnerOrdersDoNotDeadlock)
{
    if (kind() != db::DbKind::PostgreSQL)
        GTEST_SKIP() << "SQLite admits one writer at a time";
    for (const char* code : {"P1", "P2"})
        db().insertRow(QStringLiteral("BM_WLDW"), {{QStringLiteral("BM"), QString::fromLatin1(code)},
                                                  {QStringLiteral("MC"), QString::fromLatin1(code)},
                                                  {QStringLiteral("DWLX"), 2}});
    // Bill "first" posts P2 before P1, bill "second" P1 before P2.
    const bool forward = openingPartnerBill().approvalRows(2).first() == 0;
    auto savedBill = [&](const char* firstPosted, const char* thenPosted) {
        auto c = controller(openingPartnerBill());
        EXPECT_TRUE(c->newBill());
        RecordSet& l = c->document().lines();
        l.appendRow();
        const char* codes[2] = {forward ? firstPosted : thenPosted, forward ? thenPosted : firstPosted};
        for (int r = 0; r < 2; ++r) {
            l.setValue(r, QStringLiteral("DJLX"), QStringLiteral("期初往来余额单"));
            l.setValue(r, QStringLiteral("DWBM"), QString::fromLatin1(codes[r]));
            l.setValue(r, QStringLiteral("DWMC"), QString::fromLatin1(codes[r]));
            l.setValue(r, QStringLiteral("KXLX"), QStringLiteral("应收账款"));
            l.setValue(r, QStringLiteral("YJS"), dv("10"));
            l.setValue(r, QStringLiteral("WJS"), dv("10"));
        }
        EXPECT_TRUE(c->save()) << ui.lastText().toStdString();
        return c->document().number();
    };
    const QString first = savedBill("P2", "P1");
    const QString second = savedBill("P1", "P2");

    std::unique_ptr<db::Database> holder = set->connectAgain();
    auto holding = std::make_unique<db::Transaction>(*holder);
    holder->query(QStringLiteral("select BM from BM_WLDW where BM='P2' for update"));

    std::atomic<int> approved{0};
    QStringList refusals[2];
    auto station = [&](const QString& no, QStringList& said) {
        if (approveAtStation(openingPartnerBill(), no, &said))
            ++approved;
    };
    // Waits until `sessions` approvals wait for a lock.
    auto waitingForLocks = [&](int sessions) {
        for (int i = 0; i < 200; ++i) {
            if (db().scalar(QStringLiteral("select count(*) from pg_stat_activity where datname=current_database() "
                                              "and wait_event_type='Lock'"))
                    .toInt()
                >= sessions)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    };
    std::thread a(station, first, std::ref(refusals[0]));
    const bool aWaits = waitingForLocks(1);
    std::thread b(station, second, std::ref(refusals[1]));
    const bool bothWait = waitingForLocks(2);
    holding->commit();
    a.join();
    b.join();
    EXPECT_TRUE(aWaits);
    EXPECT_TRUE(bothWait);
    for (const QStringList& said : refusals)
        for (const QString& text : said)
            EXPECT_FALSE(text.contains(QStringLiteral("deadlock"), Qt::CaseInsensitive)) << text.toStdString();
    EXPECT_EQ(approved.load(), 2) << refusals[0].join(u'|').toStdString() << refusals[1].join(u'|').toStdString();
    for (const char* code : {"P1", "P2"}) {
        db::Query q = db().query(QStringLiteral("select YINSYE from BM_WLDW where BM=?"), {QString::fromLatin1(code)});
        ASSERT_TRUE(q.next());
        EXPECT_EQ(q.decimal(QStringLiteral("YINSYE")), Decimal(10 * approved.load())) << code;
    }
}

TEST_P(BillFrameworkTest, LineHooksPriceTotalAndFollowTheApproval)
{
    auto c = controller();
    ASSERT_TRUE(c->newBill());
    BillDocument& doc = c->document();
    RecordSet& l = doc.lines();
    l.setValue(0, QStringLiteral("SL"), dv("3"));
    l.setValue(0, QStringLiteral("DJ"), dv("3.335"));
    EXPECT_EQ(l.row(0).decimal(QStringLiteral("JE")), dec("10.01")); // 10.005 half away from zero
    l.appendRow();
    l.setValue(1, QStringLiteral("SL"), dv("1"));
    l.setValue(1, QStringLiteral("JE"), dv("2"));
    EXPECT_EQ(doc.header().row(0).decimal(QStringLiteral("ZSL")), dec("4"));
    EXPECT_EQ(doc.header().row(0).decimal(QStringLiteral("ZJE")), dec("12.01"));
    {
        BillDocument::RecalcGuard quiet(doc); // a line filled by the program
        EXPECT_FALSE(doc.recalcSwitch().allowed()); // the one switch line pricing reads too
        l.setValue(1, QStringLiteral("JE"), dv("5"));
        EXPECT_EQ(doc.header().row(0).decimal(QStringLiteral("ZJE")), dec("12.01"));
    }
    {
        const RecalcSwitch::Off off(doc.recalcSwitch()); // the pricing's own hold quiets the totals too
        EXPECT_FALSE(doc.recalcAllowed());
    }
    EXPECT_TRUE(doc.recalcAllowed());
    l.deleteRow(0);
    EXPECT_EQ(doc.header().row(0).decimal(QStringLiteral("ZJE")), dec("5"));

    // Hot keys by state: 101 always, 406 with a bill, 501 only before approval.
    EXPECT_EQ(c->hotKeyAction(501), QStringLiteral("approve"));
    stockLine(doc, 0, "G1", "1", "5");
    ASSERT_TRUE(c->approve()) << ui.lastText().toStdString();
    EXPECT_EQ(c->hotKeyAction(501), QString());
    EXPECT_EQ(c->hotKeyAction(406), QStringLiteral("goodsPicture"));
    EXPECT_EQ(c->hotKeyAction(999), QString());
    // An approved bill takes no new or deleted lines.
    EXPECT_EQ(l.appendRow(), -1);
    EXPECT_FALSE(l.deleteRow(0));
    c->numberChanged(QString());
    EXPECT_EQ(c->hotKeyAction(406), QString());
    EXPECT_EQ(c->hotKeyAction(101), QStringLiteral("focusNumber"));
}

TEST_P(BillFrameworkTest, PartnerLinesFillTheirDefaults)
{
    auto c = controller(openingPartnerBill());
    ASSERT_TRUE(c->newBill());
    RecordSet& l = c->document().lines();
    ASSERT_EQ(l.rowCount(), 1);
    EXPECT_EQ(l.row(0).text(QStringLiteral("DJLX")), QStringLiteral("期初往来余额单"));
    EXPECT_EQ(l.row(0).text(QStringLiteral("DJID")), c->document().number());
    EXPECT_EQ(l.row(0).dateTime(QStringLiteral("DJRQ")).date(), QDate(2024, 3, 12));
    l.setValue(0, QStringLiteral("YJS"), dv("1000"));
    l.setValue(0, QStringLiteral("EJS"), dv("700"));
    EXPECT_EQ(l.row(0).decimal(QStringLiteral("WJS")), dec("300"));
    l.setValue(0, QStringLiteral("KXLX"), QStringLiteral("应付账款"));
    EXPECT_EQ(l.row(0).dateTime(QStringLiteral("JSQZ")).date(), QDate(2024, 3, 12));
    l.setValue(0, QStringLiteral("KXLX"), QStringLiteral("会员积分"));
    EXPECT_TRUE(l.row(0).isNull(QStringLiteral("JSQZ")));
    l.appendRow();
    EXPECT_EQ(l.row(1).integer(QStringLiteral("XH")), 2);
}

// Two stations of one operator (one series) draw the same number; the
// second to save loses nothing: its bill goes under the next free number.
TEST_P(BillFrameworkTest, ANumberTakenMeanwhileSavesUnderTheNextFreeOne)
{
    std::unique_ptr<db::Database> second = set->connectAgain();
    LoginState s2 = signedInClerk();
    ScriptedInteraction ui2;
    auto mine = controller();
    auto theirs = controller(openingStockBill(), second.get(), &s2, &ui2);
    ASSERT_TRUE(mine->newBill());
    const QString drawn = mine->document().number();
    const QString theirNo = savedStockBill(*theirs); // the same number, saved first
    ASSERT_EQ(theirNo, drawn);

    // A new bill under a number that is stored now is still a new bill, not
    // the other station's.
    mine->store().startNew(mine->document(), drawn, state);
    BillDocument& doc = mine->document();
    EXPECT_TRUE(doc.isNew());
    EXPECT_EQ(doc.lines().rowCount(), 0);
    EXPECT_EQ(doc.text(QStringLiteral("ZDR")), QStringLiteral("张三"));
    doc.setValue(QStringLiteral("CKBM"), QStringLiteral("01"));
    doc.lines().appendRow();
    stockLine(doc, 0, "G7", "7", "70");
    ui.clear();
    ASSERT_TRUE(mine->save(true)) << ui.lastText().toStdString();
    const QString savedAs = QStringLiteral("240312001000002");
    EXPECT_EQ(doc.number(), savedAs);
    EXPECT_EQ(mine->billNumber(), savedAs);
    EXPECT_EQ(ui.texts(), QStringList{BillStore::renumberedMessage(drawn, savedAs)});
    EXPECT_EQ(count(QStringLiteral("select count(*) from QCKCD_MX where ID=? and SPBM='G7'"), {savedAs}), 1);
    EXPECT_EQ(count(QStringLiteral("select count(*) from QCKCD_MX where ID=?"), {drawn}), 2); // theirs untouched
    EXPECT_EQ(count(QStringLiteral("select LSH from GG_LSH where YGBM='001' and DJLX='QCKCD'")), 2);
    EXPECT_FALSE(doc.isNew());
    // Saved again: under its own number, no message but the usual one.
    ASSERT_TRUE(mine->save());
    EXPECT_EQ(ui.lastText(), QStringLiteral("保存成功！"));

    // The partner bill's lines carry the number they were saved under.
    auto partnerMine = controller(openingPartnerBill());
    auto partnerTheirs = controller(openingPartnerBill(), second.get(), &s2, &ui2);
    ASSERT_TRUE(partnerMine->newBill());
    ASSERT_TRUE(partnerTheirs->newBill());
    const QString partnerDrawn = partnerMine->document().number();
    for (BillController* c : {partnerTheirs.get(), partnerMine.get()}) {
        RecordSet& l = c->document().lines();
        l.setValue(0, QStringLiteral("DWBM"), QStringLiteral("C1"));
        l.setValue(0, QStringLiteral("KXLX"), QStringLiteral("应收账款"));
        ASSERT_TRUE(c->save(true));
    }
    const QString partnerNo = partnerMine->document().number();
    EXPECT_NE(partnerNo, partnerDrawn);
    EXPECT_EQ(partnerMine->document().lines().row(0).text(QStringLiteral("DJID")), partnerNo);
    EXPECT_EQ(count(QStringLiteral("select count(*) from QCWLD_MX where ID=? and DJID=?"), {partnerNo, partnerNo}), 1);
}

// Two stations of one operator press 新增 together, then save together,
// again and again: both draw the same number each time, yet every bill is
// stored, each under a number of its own.
TEST_P(BillFrameworkTest, StationsRacingForNumbersLoseNoBill)
{
    const db::ConnectionSpec spec = set->spec();
    constexpr int kBillsEach = 12;
    std::atomic<int> saved{0};
    std::atomic<int> notNew{0};
    std::barrier together(2);
    auto station = [&](const char* goods) {
        db::Database own(spec);
        own.open();
        LoginState s = signedInClerk();
        ScriptedInteraction local;
        BillController ctl(own, s, local, openingStockBill());
        for (int i = 0; i < kBillsEach; ++i) {
            const bool drawn = ctl.newBill();
            together.arrive_and_wait();
            if (drawn) {
                if (!ctl.document().isNew() || ctl.document().lines().rowCount() != 1)
                    ++notNew;
                stockLine(ctl.document(), 0, goods, "1", "1");
                if (ctl.save(true))
                    ++saved;
                else
                    ctl.numberChanged(QString()); // the lost bill is dropped
            }
            together.arrive_and_wait();
        }
    };
    std::thread a(station, "GA"), b(station, "GB");
    a.join();
    b.join();
    EXPECT_EQ(notNew.load(), 0);
    EXPECT_EQ(saved.load(), 2 * kBillsEach);
    EXPECT_EQ(count(QStringLiteral("select count(*) from QCKCD_ZB")), 2 * kBillsEach);
    EXPECT_EQ(count(QStringLiteral("select count(*) from QCKCD_MX where SPBM='GA'")), kBillsEach);
    EXPECT_EQ(count(QStringLiteral("select count(*) from QCKCD_MX where SPBM='GB'")), kBillsEach);
    EXPECT_EQ(count(QStringLiteral("select max(XH) from QCKCD_MX")), 1); // no bill took another's lines
}

// A typed number longer than the header's ID column is cut to it.
TEST_P(BillFrameworkTest, TypedNumberIsCutToTheColumnWidth)
{
    auto c = controller();
    EXPECT_EQ(c->numberWidth(), 30);
    const QString typed = QString(35, QLatin1Char('7'));
    c->numberChanged(typed);
    ASSERT_TRUE(c->numberLeft());
    EXPECT_EQ(c->billNumber(), typed.left(30));
    stockLine(c->document(), 0, "G1", "1", "1");
    ASSERT_TRUE(c->save(true)) << ui.lastText().toStdString();
    EXPECT_EQ(count(QStringLiteral("select count(*) from QCKCD_ZB where ID=?"), {typed.left(30)}), 1);
}

} // namespace

LC_INSTANTIATE_DB_TESTS(BillFrameworkTest);
