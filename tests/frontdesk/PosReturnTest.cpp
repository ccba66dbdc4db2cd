// The front-desk return on both databases: a return copied from a front-desk
// sale takes back exactly what the sale moved (stock, the member's
// consumption, points and card); the points taken back by their formula
// (double points, below zero); a refund of 0 asked; the save checks each
// leaving nothing posted; the stored-value refund's card; a held return
// approved from two stations posts once; the goods-line delete right.
#include "bills/SettleFixture.h"
#include "core/Passwords.h"
#include "core/Pickers.h"
#include "core/RecordSet.h"
#include "core/ServerClock.h"
#include "frontdesk/PosReturn.h"
#include "frontdesk/PosSale.h"
#include "support/SeedRows.h"

using namespace lc;
using namespace lc::bills;
using namespace lc::frontdesk;
using lc::test::dv;

namespace {

class PosReturnTest : public lc::test::SettleTest {
protected:
    void SetUp() override
    {
        SettleTest::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
        state = lc::test::clerkWithBillRights({QStringLiteral("XSD"), QStringLiteral("XTD")});
        state.operatorDept = QStringLiteral("01");
        state.otherRights = QStringLiteral("'SJTZ','HY_SG','POS_DeleteSP','JETJ'");
        state.pointsPerYuan = Decimal(1);
        state.amountPerPoint = Decimal(10);
        state.pointsDecimals = 0;
        state.defaultSettlement = QStringLiteral("01");
        state.defaultCustomer = QStringLiteral("C1");
        db::Database& d = db();
        for (const char* t : {"BM_SP", "KC_KCDTB", "HY_CARD", "BM_ZPCX", "SP_PRICE", "BM_YS", "BM_WLDW"})
            d.exec(QStringLiteral("delete from ") + QString::fromLatin1(t));
        test::addColour(d, QStringLiteral("01"), QStringLiteral("黑色"));
        test::addGoods(d, QStringLiteral("PH"), QStringLiteral("手机"),
                       {{QStringLiteral("SXBM"), QStringLiteral("S")}, {QStringLiteral("LSJ"), dv("1500")},
                        {QStringLiteral("JJ"), dv("900")}});
        test::addGoods(d, QStringLiteral("CS"), QStringLiteral("手机套"),
                       {{QStringLiteral("SXBM"), QStringLiteral("P")}, {QStringLiteral("LSJ"), dv("50")},
                        {QStringLiteral("JJ"), dv("15")}, {QStringLiteral("TM"), QStringLiteral("6901234567890")}});
        // Goods that earn no points.
        test::addGoods(d, QStringLiteral("NP"), QStringLiteral("话费"),
                       {{QStringLiteral("SXBM"), QStringLiteral("P")}, {QStringLiteral("LSJ"), dv("100")},
                        {QStringLiteral("JJ"), dv("100")}, {QStringLiteral("JF_FLAG"), QStringLiteral("F")}});
        stock("PH", "860000000000001", "1", "1000");
        stock("CS", "", "4", "80");
        test::addPartner(d, QStringLiteral("C1"), QStringLiteral("客户乙"), 2);
        test::addPartner(d, QStringLiteral("M1"), QStringLiteral("会员甲"), 3,
                         {{QStringLiteral("SYJG"), QStringLiteral("零售价")}, {QStringLiteral("SYZK"), dv("100")},
                          {QStringLiteral("CARD_YE"), dv("2000")}, {QStringLiteral("YUSYE"), dv("2000")},
                          {QStringLiteral("LJJF"), dv("500")}, {QStringLiteral("DXJF"), dv("0")},
                          {QStringLiteral("SYJF"), dv("500")}, {QStringLiteral("WLYE"), dv("-2000")}});
        d.insertRow(QStringLiteral("HY_CARD"), {{QStringLiteral("CARD"), QStringLiteral("K001")},
                                                {QStringLiteral("KHBM"), QStringLiteral("M1")},
                                                {QStringLiteral("STATE"), QStringLiteral("在用")},
                                                {QStringLiteral("YXQZ"), QDateTime(QDate(2030, 1, 1), QTime(0, 0))}});
    }
    void TearDown() override
    {
        PickerWindows::global().clear();
        SettleTest::TearDown();
    }

    void stock(const char* goods, const char* serial, const char* qty, const char* amount)
    {
        db().insertRow(QStringLiteral("KC_KCDTB"),
                       {{QStringLiteral("CKBM"), QStringLiteral("01")}, {QStringLiteral("SPBM"), QString::fromLatin1(goods)},
                        {QStringLiteral("YSBM"), QStringLiteral("01")}, {QStringLiteral("YSMC"), QStringLiteral("黑色")},
                        {QStringLiteral("CHKH"), QString::fromLatin1(serial)}, {QStringLiteral("KCSL"), dv(qty)},
                        {QStringLiteral("KCJE"), dv(amount)},
                        {QStringLiteral("CBJJ"),
                         QVariant::fromValue(Decimal::divide(lc::test::dec(amount), lc::test::dec(qty), 4))}});
    }
    std::unique_ptr<PosReturn> ret()
    {
        auto r = std::make_unique<PosReturn>(db(), state, ui);
        EXPECT_TRUE(r->startNext()) << ui.lastText().toStdString();
        return r;
    }
    Decimal scalar(const QString& sql, const db::Params& p = {}) { return Decimal::fromVariant(db().scalar(sql, p)); }
    Decimal stockOf(const char* goods, const char* serial = "", const char* field = "KCSL")
    {
        return scalar(QStringLiteral("select %1 from KC_KCDTB where CKBM='01' and SPBM=? and CHKH=?").arg(QLatin1String(field)),
                      {QString::fromLatin1(goods), QString::fromLatin1(serial)});
    }
    QString stamp(const QString& id)
    {
        return db().scalar(QStringLiteral("select SH from XTD_ZB where ID=?"), {id}).toString();
    }
    // The member's figures a sale moves and a return moves back.
    QList<Decimal> member()
    {
        QList<Decimal> out;
        for (const char* f : {"LJXF", "LJJF", "DXJF", "SYJF", "CARD_YE", "CARD_XF", "YUSYE", "YINFYE", "WLYE"})
            out << scalar(QStringLiteral("select %1 from BM_WLDW where BM='M1'").arg(QLatin1String(f)));
        return out;
    }
    // A typed line: goods, and its serial when it takes one.
    static void typeLine(PosReturn& r, const char* goods, const char* serial = nullptr, const char* qty = nullptr)
    {
        RecordSet& lines = r.document().lines();
        int row = lines.rowCount() - 1;
        if (row < 0 || !lines.row(row).text(QStringLiteral("SPBM")).isEmpty())
            row = lines.appendRow();
        ASSERT_TRUE(lines.setText(row, QStringLiteral("SPBM"), QLatin1String(goods)));
        if (serial) {
            ASSERT_TRUE(lines.setText(row, QStringLiteral("CHKH"), QLatin1String(serial)));
        }
        if (qty) {
            ASSERT_TRUE(lines.setText(row, QStringLiteral("SL"), QLatin1String(qty)));
        }
    }
};

// A member buys a phone and two cases at the till paying part by the card;
// the whole sale comes back by copying it: the stock rows, the member's
// consumption, points, stored value and balances are exactly as before the
// sale, and the return's points are the sale's.
TEST_P(PosReturnTest, ReturnCopiedFromAPosSaleReversesItExactly)
{
    const QList<Decimal> before = member();
    const Decimal phoneValue = stockOf("PH", "860000000000001", "KCJE");
    const Decimal caseValue = stockOf("CS", "", "KCJE");
    QString saleId;
    {
        PosSale sale(db(), state, ui);
        ASSERT_TRUE(sale.startNext());
        ASSERT_EQ(sale.enterCustomer(QStringLiteral("M1"), false), PartnerOutcome::Taken);
        sale.scan(QStringLiteral("860000000000001"));
        sale.scan(QStringLiteral("6901234567890"));
        sale.scan(QStringLiteral("+2"));
        ASSERT_TRUE(sale.chooseMethod(QStringLiteral("03")));
        sale.receivedEntered();
        saleId = sale.document().number();
        ASSERT_EQ(Decimal::fromVariant(sale.document().value(QStringLiteral("YJS"))), Decimal(1600));
        ASSERT_TRUE(sale.settle()) << ui.lastText().toStdString();
    }
    const Decimal salePoints = scalar(QStringLiteral("select BCJF from XSD_ZB where ID=?"), {saleId});
    EXPECT_EQ(salePoints, Decimal(160));
    ASSERT_NE(member(), before);

    auto r = ret();
    ASSERT_EQ(r->copySale(saleId), 2);
    BillDocument& doc = r->document();
    EXPECT_EQ(doc.text(QStringLiteral("DWBM")), QStringLiteral("M1"));
    EXPECT_EQ(doc.text(QStringLiteral("FKQX")), QStringLiteral("1"));
    // The serial is typed again; the copied line keeps the sale's cost.
    RecordSet& lines = doc.lines();
    EXPECT_TRUE(lines.row(0).text(QStringLiteral("CHKH")).isEmpty());
    EXPECT_EQ(lines.row(0).decimal(QStringLiteral("CBJJ")), Decimal(1000));
    ASSERT_TRUE(lines.setText(0, QStringLiteral("CHKH"), QStringLiteral("860000000000001")));
    ASSERT_TRUE(r->chooseMethod(QStringLiteral("03")));
    r->refundEntered();
    EXPECT_EQ(Decimal::fromVariant(doc.value(QStringLiteral("XJS"))), Decimal(1600));
    const QString id = doc.number();
    ASSERT_TRUE(r->approve()) << ui.lastText().toStdString();
    EXPECT_TRUE(ui.showed(QStringLiteral("审核成功！")));
    EXPECT_EQ(stamp(id), QStringLiteral("T"));
    EXPECT_NE(r->document().number(), id); // the next bill is ready
    EXPECT_EQ(scalar(QStringLiteral("select BCJF from XTD_ZB where ID=?"), {id}), salePoints);
    // Each bill's summary: the till's kind and its first goods.
    EXPECT_EQ(db().scalar(QStringLiteral("select ZY from XSD_ZB where ID=?"), {saleId}).toString(),
              QStringLiteral("前台销售[手机]"));
    EXPECT_EQ(db().scalar(QStringLiteral("select ZY from XTD_ZB where ID=?"), {id}).toString(),
              QStringLiteral("前台退货[手机]"));
    // Both bills are dated by the server's clock when saved.
    LoginState clock = state;
    const QDate today = getServerDateTime(db(), clock).date();
    const auto dated = [this](const QString& sql, const QString& no) {
        return db::parseStoredDateTime(db().scalar(sql, {no})).date();
    };
    EXPECT_EQ(dated(QStringLiteral("select RQ from XSD_ZB where ID=?"), saleId), today);
    EXPECT_EQ(dated(QStringLiteral("select RQ from XTD_ZB where ID=?"), id), today);
    EXPECT_EQ(stockOf("PH", "860000000000001"), Decimal(1));
    EXPECT_EQ(stockOf("PH", "860000000000001", "KCJE"), phoneValue);
    EXPECT_EQ(stockOf("CS"), Decimal(4));
    EXPECT_EQ(stockOf("CS", "", "KCJE"), caseValue);
    EXPECT_EQ(member(), before);
}

// The points taken back: (points base - points-to-cash) / amount per point
// + rule points, doubled for a double-points member, also below zero; the
// member's accumulated points move by them.
TEST_P(PosReturnTest, PointsTakenBackByTheReturnsFormula)
{
    struct Case {
        const char* name;
        bool doublePoints;
        const char* goods;
        const char* qty;
        const char* pointsCash; // the points-to-cash part of the refund
        int points;
    } cases[] = {
        {"300 less 50 by points", false, "CS", "6", "50", 25},
        {"double points", true, "CS", "6", "50", 50},
        {"no point-earning goods paid by points", false, "NP", "1", "100", -10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        db().exec(QStringLiteral("update BM_WLDW set SB_FLAG=?, LJJF=500, DXJF=0, SYJF=500 where BM='M1'"),
                  {c.doublePoints ? QStringLiteral("T") : QStringLiteral("F")});
        auto r = ret();
        ASSERT_EQ(r->enterCustomer(QStringLiteral("M1"), false), PartnerOutcome::Taken);
        typeLine(*r, c.goods, nullptr, c.qty);
        ASSERT_TRUE(r->chooseMethod(QStringLiteral("04")));
        RecordSet* js = r->document().settlement();
        ASSERT_NE(js, nullptr);
        const Decimal due = Decimal::fromVariant(r->document().value(QStringLiteral("YJS")));
        {
            const BillDocument::RecalcGuard quiet(r->document());
            r->document().setValue(QStringLiteral("XJS"), QVariant::fromValue(due));
            for (int i = 0; i < js->rowCount(); ++i) {
                const QString code = js->row(i).text(QStringLiteral("BM"));
                if (code == QLatin1String("06"))
                    js->setValue(i, QStringLiteral("JSJE"), dv(c.pointsCash));
                else if (code == QLatin1String("01"))
                    js->setValue(i, QStringLiteral("JSJE"),
                                 QVariant::fromValue(due - lc::test::dec(c.pointsCash)));
            }
        }
        const QString id = r->document().number();
        ASSERT_TRUE(r->approve()) << ui.lastText().toStdString();
        EXPECT_EQ(scalar(QStringLiteral("select BCJF from XTD_ZB where ID=?"), {id}), Decimal(c.points));
        EXPECT_EQ(scalar(QStringLiteral("select LJJF from BM_WLDW where BM='M1'")), Decimal(500 - c.points));
    }
}

// Nothing refunded now: asked; No keeps the bill saved and unapproved, Yes
// books the whole amount as payable to the customer; a typed line comes
// back at the goods' purchase price.
TEST_P(PosReturnTest, ZeroRefundIsAskedAndBecomesPayable)
{
    auto r = ret();
    typeLine(*r, "CS", nullptr, "2");
    EXPECT_EQ(r->document().lines().row(0).decimal(QStringLiteral("CBJJ")), Decimal(15));
    const QString id = r->document().number();
    ui.answerNo();
    EXPECT_FALSE(r->approve());
    EXPECT_TRUE(ui.showed(PosReturn::zeroRefundQuestion()));
    EXPECT_EQ(stamp(id), QStringLiteral("F"));
    EXPECT_EQ(stockOf("CS"), Decimal(4));
    ui.answerYes();
    ASSERT_TRUE(r->approve()) << ui.lastText().toStdString();
    EXPECT_EQ(stamp(id), QStringLiteral("T"));
    EXPECT_EQ(scalar(QStringLiteral("select YINFYE from BM_WLDW where BM='C1'")), Decimal(100));
    EXPECT_EQ(scalar(QStringLiteral("select WJS from XTD_ZB where ID=?"), {id}), Decimal(100));
    EXPECT_EQ(stockOf("CS"), Decimal(6));
    EXPECT_EQ(stockOf("CS", "", "KCJE"), Decimal(110)); // 80 + 2 x 15
    EXPECT_EQ(ui.pendingAnswers(), 0);
}

// The save checks refuse in their order; nothing is approved or posted.
TEST_P(PosReturnTest, SaveChecksRefuseAndPostNothing)
{
    struct Case {
        const char* name;
        std::function<void(PosReturn&)> prepare;
        const char* shown;
    } cases[] = {
        {"no customer", [](PosReturn& r) { r.document().setValue(QStringLiteral("DWBM"), QString()); },
         "还没有填写[客户]呢！"},
        {"no salesperson",
         [](PosReturn& r) {
             r.document().setValue(QStringLiteral("JBRBM"), QString());
             r.document().setValue(QStringLiteral("JBRMC"), QString());
         },
         "还没有填写[营业员]呢！"},
        {"stored value for a non-member", [](PosReturn& r) { r.chooseMethod(QStringLiteral("03")); },
         "普通客户不能使用[储值卡]结算方式！"},
        {"refund above the amount owed", [](PosReturn& r) { r.setRefund(QStringLiteral("500")); },
         "[本次现付]不能大于[应付]！"},
        {"serial missing", [](PosReturn& r) { typeLine(r, "PH"); }, "当前行的[串号卡号]还没有填写呢！"},
        {"no lines", [](PosReturn& r) { r.deleteLine(0); }, "还没有填写商品明细呢！"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = ret();
        typeLine(*r, "CS");
        r->refundEntered();
        c.prepare(*r);
        ui.clear();
        EXPECT_FALSE(r->approve());
        EXPECT_EQ(ui.lastText(), QString::fromUtf8(c.shown));
        EXPECT_EQ(scalar(QStringLiteral("select count(*) from XTD_ZB where SH='T'")), Decimal());
        EXPECT_EQ(stockOf("CS"), Decimal(4));
        EXPECT_EQ(r->document().isOpen(), true); // the edits stay on screen
    }
}

// A stored-value refund goes back onto a usable card: validity, state and
// password are checked before anything is written.
TEST_P(PosReturnTest, StoredValueRefundNeedsAUsableCard)
{
    db().exec(QStringLiteral("update HY_CARD set MM=? where CARD='K001'"), {hashPassword(QStringLiteral("123"))});
    struct Case {
        const char* name;
        const char* state;
        QDate until;
        const char* password; // null: cancelled
        const char* shown;
        bool posted;
    } cases[] = {
        {"expired", "在用", QDate(2024, 3, 11), nullptr, "该会员卡号已过期！\r\r有效期至：2024-03-11", false},
        {"lost, no card in use", "挂失", QDate(2030, 1, 1), nullptr, "该会员没有在用的会员卡！", false},
        {"wrong password", "在用", QDate(2030, 1, 1), "999", "密码错!", false},
        {"password cancelled", "在用", QDate(2030, 1, 1), nullptr, nullptr, false},
        {"good", "在用", QDate(2030, 1, 1), "123", "审核成功！", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        db().exec(QStringLiteral("update HY_CARD set STATE=?,YXQZ=? where CARD='K001'"),
                  {QString::fromUtf8(c.state), QDateTime(c.until, QTime(0, 0))});
        auto r = ret();
        ASSERT_EQ(r->enterCustomer(QStringLiteral("M1"), false), PartnerOutcome::Taken);
        typeLine(*r, "CS");
        ASSERT_TRUE(r->chooseMethod(QStringLiteral("03")));
        r->refundEntered();
        ui.clear();
        if (QString::fromUtf8(c.state) == QStringLiteral("在用") && c.until > state.serverToday) {
            if (c.password)
                ui.answerInput(QLatin1String(c.password));
            else
                ui.cancelInput();
        }
        const QString id = r->document().number();
        const Decimal card = scalar(QStringLiteral("select CARD_YE from BM_WLDW where BM='M1'"));
        EXPECT_EQ(r->approve(), c.posted);
        if (c.shown) {
            EXPECT_EQ(ui.lastText(), QString::fromUtf8(c.shown));
        }
        EXPECT_EQ(stamp(id) == QLatin1String("T"), c.posted);
        EXPECT_EQ(scalar(QStringLiteral("select CARD_YE from BM_WLDW where BM='M1'")),
                  c.posted ? card + Decimal(50) : card);
        EXPECT_EQ(stockOf("CS"), c.posted ? Decimal(5) : Decimal(4));
        EXPECT_EQ(ui.pendingAnswers(), 0);
    }
}

// A saved return approved from two stations is posted once.
TEST_P(PosReturnTest, SecondApprovalOfOneSavedReturnIsRefused)
{
    QString id;
    {
        auto r = ret();
        typeLine(*r, "CS");
        r->refundEntered();
        id = r->document().number();
        ASSERT_TRUE(r->controller().save(true));
    }
    PosReturn a(db(), state, ui), b(db(), state, ui);
    ASSERT_TRUE(a.openNumber(id));
    ASSERT_TRUE(b.openNumber(id));
    EXPECT_TRUE(a.approve()) << ui.lastText().toStdString();
    ui.clear();
    EXPECT_FALSE(b.approve());
    // Refused by the save in front of the approval or by the stamp itself.
    EXPECT_FALSE(ui.lastText().isEmpty());
    EXPECT_FALSE(ui.showed(QStringLiteral("审核成功！")));
    EXPECT_EQ(stockOf("CS"), Decimal(5));
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from XTD_ZB where ID=? and SH='T'"), {id}), Decimal(1));
}

// Without POS_DeleteSP a goods line stays; a blank line can always go.
TEST_P(PosReturnTest, GoodsLinesNeedTheDeleteRight)
{
    state.otherRights = QStringLiteral("'SJTZ','HY_SG'");
    auto r = ret();
    typeLine(*r, "CS");
    r->document().lines().appendRow();
    ASSERT_EQ(r->document().lines().rowCount(), 2);
    EXPECT_FALSE(r->deleteLine(0));
    EXPECT_TRUE(r->deleteLine(1));
    EXPECT_EQ(r->document().lines().rowCount(), 1);
    EXPECT_EQ(r->document().lines().row(0).text(QStringLiteral("SPBM")), QStringLiteral("CS"));
}


// A return takes goods back at their price: the store-wide discount of the
// sales does not apply. A sale whose customer is gone is not copied.
TEST_P(PosReturnTest, NoStoreDiscountAndNoCopyWithoutTheCustomer)
{
    state.storeDiscountRate = Decimal(90);
    db().exec(QStringLiteral("update BM_SP set DZ_FLAG='T' where BM='CS'"));
    auto r = ret();
    typeLine(*r, "CS");
    EXPECT_EQ(r->document().lines().row(0).decimal(QStringLiteral("ZK")), Decimal(100));

    QString saleId;
    {
        PosSale sale(db(), state, ui);
        ASSERT_TRUE(sale.startNext());
        sale.scan(QStringLiteral("6901234567890"));
        EXPECT_EQ(sale.document().lines().row(0).decimal(QStringLiteral("ZK")), Decimal(90)); // the sale's discount
        sale.receivedEntered();
        saleId = sale.document().number();
        ASSERT_TRUE(sale.settle()) << ui.lastText().toStdString();
    }
    db().exec(QStringLiteral("delete from BM_WLDW where BM='C1'"));
    auto copy = ret();
    EXPECT_EQ(copy->copySale(saleId), -1);
    EXPECT_EQ(ui.lastText(), QStringLiteral("参考单据中的客户不存在！"));
    EXPECT_TRUE(copy->document().lines().row(0).text(QStringLiteral("SPBM")).isEmpty());
}


// A failure inside the approval rolls all of it back: the case line (walked
// first, from the last line) is not left in stock when the phone's serial,
// still in the store, is refused.
TEST_P(PosReturnTest, RefusedApprovalLeavesNothingHalfPosted)
{
    auto r = ret();
    ASSERT_EQ(r->enterCustomer(QStringLiteral("M1"), false), PartnerOutcome::Taken);
    typeLine(*r, "PH", "860000000000001");
    typeLine(*r, "CS");
    r->refundEntered();
    const QList<Decimal> before = member();
    const QString id = r->document().number();
    EXPECT_FALSE(r->approve());
    EXPECT_TRUE(ui.lastText().startsWith(QStringLiteral("审核失败！原因：")));
    EXPECT_TRUE(ui.lastText().contains(QStringLiteral("当前行商品的串号重复！"))) << ui.lastText().toStdString();
    EXPECT_EQ(stamp(id), QStringLiteral("F"));
    EXPECT_EQ(stockOf("CS"), Decimal(4));
    EXPECT_EQ(stockOf("PH", "860000000000001"), Decimal(1));
    EXPECT_EQ(member(), before);
}

} // namespace

LC_INSTANTIATE_DB_TESTS(PosReturnTest);
