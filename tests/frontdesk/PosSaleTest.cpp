// The front-desk sale on both databases: the scan box's forms, the walk-in
// customer, the overdue customer, the settle's price, stock, open-amount and
// member-card checks (each leaving nothing posted), the devices after the
// commit, hold and take, a held bill settled from two stations once, and a
// typed price kept to the set's decimals on every kind that takes one.
#include "bills/SettleFixture.h"
#include "bills/PurchaseOrder.h"
#include "bills/PurchaseReceipt.h"
#include "bills/PurchaseReturn.h"
#include "bills/SalePricing.h"
#include "bills/SalesBills.h"
#include "core/Passwords.h"
#include "core/Pickers.h"
#include "core/RecordSet.h"
#include "core/ServerClock.h"
#include "engines/MemberMessages.h"
#include "frontdesk/HeldBills.h"
#include "frontdesk/PosReturn.h"
#include "frontdesk/PosSale.h"
#include "frontdesk/ShiftViews.h"
#include "support/SeedRows.h"

using namespace lc;
using namespace lc::bills;
using namespace lc::frontdesk;
using lc::test::dv;

namespace {

class RecordingMessages : public MemberMessages {
public:
    void sendTopUp(db::Database&, const QString&, const Decimal&) override {}
    void sendConsumption(db::Database&, const QString& member, const QString& card, const Decimal& amount,
                         const Decimal& points) override
    {
        sent << QStringLiteral("%1|%2|%3|%4").arg(member, card, amount.toString(2), points.toString(0));
    }
    QStringList sent;
};

class PosSaleTest : public lc::test::SettleTest {
protected:
    void SetUp() override
    {
        SettleTest::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
        state = lc::test::clerkWithBillRights({QStringLiteral("XSD")});
        state.operatorDept = QStringLiteral("01");
        state.otherRights = QStringLiteral("'SJTZ','HY_SG','POS_DeleteSP','POS_ChangeYYY'");
        state.pointsPerYuan = Decimal(100);
        state.defaultSettlement = QStringLiteral("01");
        state.defaultCustomer = QStringLiteral("C1");
        db::Database& d = db();
        for (const char* t : {"BM_SP", "KC_KCDTB", "HY_CARD", "BM_ZPCX", "SP_PRICE", "BM_YS", "BM_WLDW"})
            d.exec(QStringLiteral("delete from ") + QString::fromLatin1(t));
        test::addColour(d, QStringLiteral("01"), QStringLiteral("黑色"));
        test::addGoods(d, QStringLiteral("PH"), QStringLiteral("手机"),
                       {{QStringLiteral("SXBM"), QStringLiteral("S")}, {QStringLiteral("LSJ"), dv("1500")},
                        {QStringLiteral("ZDJ"), dv("1200")}, {QStringLiteral("BXQX"), 12}});
        test::addGoods(d, QStringLiteral("CS"), QStringLiteral("手机套"),
                       {{QStringLiteral("SXBM"), QStringLiteral("P")}, {QStringLiteral("LSJ"), dv("50")},
                        {QStringLiteral("TM"), QStringLiteral("6901234567890")}});
        // A barcode as long as a serial: a 15-character text is still a serial.
        test::addGoods(d, QStringLiteral("LB"), QStringLiteral("长条码"),
                       {{QStringLiteral("SXBM"), QStringLiteral("P")}, {QStringLiteral("LSJ"), dv("9")},
                        {QStringLiteral("TM"), QStringLiteral("860000000000001")}});
        // Phone cards sold by their short number.
        test::addGoods(d, QStringLiteral("KA"), QStringLiteral("充值卡"),
                       {{QStringLiteral("SXBM"), QStringLiteral("S")}, {QStringLiteral("LSJ"), dv("100")}});
        stock("PH", "860000000000001", "1", "1000");
        stock("PH", "860000000000002", "1", "1000");
        stock("CS", "", "2", "40");
        stock("LB", "", "5", "25");
        stock("KA", "K0001", "1", "95");
        test::addPartner(d, QStringLiteral("C1"), QStringLiteral("客户乙"), 2);
        test::addPartner(d, QStringLiteral("M1"), QStringLiteral("会员甲"), 3,
                         {{QStringLiteral("SYJG"), QStringLiteral("零售价")}, {QStringLiteral("SYZK"), dv("100")},
                          {QStringLiteral("CARD_YE"), dv("1500")}, {QStringLiteral("YUSYE"), dv("1500")}});
        d.insertRow(QStringLiteral("HY_CARD"), {{QStringLiteral("CARD"), QStringLiteral("K001")},
                                                {QStringLiteral("KHBM"), QStringLiteral("M1")},
                                                {QStringLiteral("STATE"), QStringLiteral("在用")},
                                                {QStringLiteral("YXQZ"), QDateTime(QDate(2030, 1, 1), QTime(0, 0))}});
    }
    void TearDown() override
    {
        PickerWindows::global().clear();
        installMemberMessages(nullptr);
        SettleTest::TearDown();
    }

    void stock(const char* goods, const char* serial, const char* qty, const char* amount)
    {
        const Decimal q = lc::test::dec(qty);
        db().insertRow(QStringLiteral("KC_KCDTB"),
                       {{QStringLiteral("CKBM"), QStringLiteral("01")}, {QStringLiteral("SPBM"), QString::fromLatin1(goods)},
                        {QStringLiteral("YSBM"), QStringLiteral("01")}, {QStringLiteral("YSMC"), QStringLiteral("黑色")},
                        {QStringLiteral("CHKH"), QString::fromLatin1(serial)}, {QStringLiteral("KCSL"), dv(qty)},
                        {QStringLiteral("KCJE"), dv(amount)},
                        {QStringLiteral("CBJJ"),
                         QVariant::fromValue(Decimal::divide(lc::test::dec(amount), q, 4))}});
    }
    std::unique_ptr<PosSale> pos(PosOptions options = {})
    {
        auto p = std::make_unique<PosSale>(db(), state, ui, options);
        EXPECT_TRUE(p->startNext()) << ui.lastText().toStdString();
        return p;
    }
    Decimal scalar(const QString& sql, const db::Params& p = {}) { return Decimal::fromVariant(db().scalar(sql, p)); }
    Decimal stockOf(const char* goods, const char* serial = "")
    {
        return scalar(QStringLiteral("select KCSL from KC_KCDTB where CKBM='01' and SPBM=? and CHKH=?"),
                      {QString::fromLatin1(goods), QString::fromLatin1(serial)});
    }
    QString stamp(const QString& id)
    {
        return db().scalar(QStringLiteral("select SH from XSD_ZB where ID=?"), {id}).toString();
    }
    static QString line(PosSale& p, int row, const char* field)
    {
        return p.document().lines().row(row).text(QLatin1String(field));
    }
};

// The scan box reads a text as the first form that fits.
TEST_P(PosSaleTest, ScanBoxReadsEachForm)
{
    auto p = pos();
    ASSERT_TRUE(p->document().isOpen());
    bool taken = false;
    EXPECT_EQ(p->scan(QStringLiteral("6901234567890"), &taken), PosFocus::Stay); // barcode
    EXPECT_TRUE(taken);
    EXPECT_EQ(line(*p, 0, "SPBM"), QStringLiteral("CS"));
    struct Case {
        const char* text;
        PosFocus focus;
        bool taken;
        const char* field; // checked on the current line, or the header's method
        const char* value;
    } cases[] = {
        {"+2", PosFocus::Stay, true, "SL", "2"},
        {"45.5", PosFocus::Stay, true, "DJ", "45.5"},
        {"02", PosFocus::Received, true, "JSFSBM", "02"},   // a method code (bank)
        {"04", PosFocus::Allocation, true, "JSFSBM", "04"}, // several accounts: the allocation
        {"01", PosFocus::Received, true, "JSFSBM", "01"},
        {"", PosFocus::Received, true, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(p->scan(QLatin1String(c.text), &taken), c.focus);
        EXPECT_EQ(taken, c.taken);
        if (!c.field)
            continue;
        const QString field = QLatin1String(c.field);
        const QString value = field == QLatin1String("JSFSBM") ? p->document().text(field)
                                                               : line(*p, p->document().lines().currentRow(), c.field);
        EXPECT_EQ(Decimal::tryParse(value).value_or(Decimal()), Decimal::tryParse(QString::fromLatin1(c.value)).value_or(Decimal()))
            << value.toStdString();
        if (field == QLatin1String("JSFSBM")) {
            EXPECT_EQ(value, QLatin1String(c.value));
        }
    }
    // A 15-character text is a serial even when a barcode of that length exists.
    EXPECT_EQ(p->scan(QStringLiteral("860000000000001"), &taken), PosFocus::Stay);
    EXPECT_TRUE(taken);
    const int phone = p->document().lines().currentRow();
    EXPECT_EQ(line(*p, phone, "SPBM"), QStringLiteral("PH"));
    EXPECT_EQ(line(*p, phone, "CHKH"), QStringLiteral("860000000000001"));
    // A short card number in stock that no goods carry is that card.
    EXPECT_EQ(p->scan(QStringLiteral("K0001"), &taken), PosFocus::Stay);
    EXPECT_TRUE(taken);
    EXPECT_EQ(line(*p, p->document().lines().currentRow(), "SPBM"), QStringLiteral("KA"));
    // Without SJTZ a number with a point is a goods code; with [POS] BX an
    // empty Enter goes to the salesperson.
    state.otherRights = QStringLiteral("'HY_SG'");
    PosOptions bx;
    bx.salespersonRequired = true;
    auto q = pos(bx);
    ui.clear();
    EXPECT_EQ(q->scan(QStringLiteral("45.5"), &taken), PosFocus::Stay);
    EXPECT_FALSE(taken);
    EXPECT_EQ(ui.lastText(), QStringLiteral("无符合条件的商品！"));
    EXPECT_EQ(q->scan(QString(), &taken), PosFocus::Salesperson);
    // [POS] BX: a new bill does not take the operator as salesperson.
    EXPECT_TRUE(q->document().text(QStringLiteral("JBRBM")).isEmpty());
}

// A default customer that is not found makes the walk-in customer once;
// later bills take it; the salesperson stays the operator.
TEST_P(PosSaleTest, WalkInCustomerIsMadeOnceAndKeepsTheSalesperson)
{
    state.defaultCustomer = QStringLiteral("NOSUCH");
    auto p = pos();
    EXPECT_EQ(p->document().text(QStringLiteral("DWBM")), QStringLiteral("40001"));
    EXPECT_EQ(p->document().text(QStringLiteral("DWMC")), QStringLiteral("零散客户"));
    EXPECT_EQ(p->document().text(QStringLiteral("JBRBM")), QStringLiteral("001"));
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from BM_WLDW where DWLX=4")), Decimal(1));
    auto q = pos();
    EXPECT_EQ(q->document().text(QStringLiteral("DWBM")), QStringLiteral("40001"));
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from BM_WLDW where DWLX=4")), Decimal(1));
    // A typed text that matches nothing empties the customer; the save asks for one.
    EXPECT_EQ(q->enterCustomer(QStringLiteral("ZZZ"), true), PartnerOutcome::NotFound);
    EXPECT_EQ(ui.lastText(), QStringLiteral("无符合条件的客户！"));
    EXPECT_EQ(q->document().text(QStringLiteral("JBRBM")), QStringLiteral("001"));
    q->scan(QStringLiteral("6901234567890"));
    EXPECT_FALSE(q->hold());
    EXPECT_EQ(ui.lastText(), QStringLiteral("还没有填写[客户]呢！"));
}

// A customer with overdue items is not taken without CQWFKKHXS.
TEST_P(PosSaleTest, OverdueCustomerNeedsTheRight)
{
    db().insertRow(QStringLiteral("XSD_ZB"), {{QStringLiteral("ID"), QStringLiteral("XSD-OLD-1")},
                                              {QStringLiteral("DWBM"), QStringLiteral("C1")},
                                              {QStringLiteral("SH"), QStringLiteral("T")},
                                              {QStringLiteral("RQ"), QDateTime(QDate(2024, 1, 1), QTime(10, 0))},
                                              {QStringLiteral("SKQZ"), QDateTime(QDate(2024, 2, 1), QTime(0, 0))},
                                              {QStringLiteral("WJS"), dv("50")}});
    state.defaultCustomer.clear();
    auto p = pos();
    EXPECT_EQ(p->enterCustomer(QStringLiteral("C1"), true), PartnerOutcome::Refused);
    EXPECT_TRUE(p->document().text(QStringLiteral("DWBM")).isEmpty());
    state.otherRights += QStringLiteral(",'CQWFKKHXS'");
    ui.answerYes();
    EXPECT_EQ(p->enterCustomer(QStringLiteral("C1"), true), PartnerOutcome::Taken);
    EXPECT_EQ(p->document().text(QStringLiteral("DWBM")), QStringLiteral("C1"));
}

// The settle's refusals each leave the bill saved, unapproved and nothing posted.
TEST_P(PosSaleTest, SettleRefusalsPostNothing)
{
    struct Case {
        const char* name;
        const char* rights;
        const char* scan;
        const char* price;   // DJ typed, or null
        const char* qty;     // "+n", or null
        const char* received;
        bool answer;         // the question's answer, when one is asked
        const char* shown;
        bool posted;
    } cases[] = {
        {"floor", "'SJTZ'", "860000000000001", "1100", nullptr, nullptr, false, "当前行商品的售价低于最低售价(1200)！", false},
        {"negative stock", "'SJTZ'", "6901234567890", nullptr, "+3", nullptr, false,
         "落单失败！原因：落单后，当前行商品的库存数量(2)将为负数！", false},
        {"below cost refused", "'SJTZ'", "6901234567890", "15", nullptr, nullptr, false,
         "落单失败！原因：当前行商品的售价低于成本均价！", false},
        {"below cost asked, No", "'SJTZ','CanLowPrice'", "6901234567890", "15", nullptr, nullptr, false,
         "当前行商品的售价低于成本均价，您确信要落单吗？", false},
        {"below cost asked, Yes", "'SJTZ','CanLowPrice'", "6901234567890", "15", nullptr, nullptr, true, nullptr, true},
        {"open amount refused", "'SJTZ'", "6901234567890", nullptr, nullptr, "30", false, "有欠款，不能销售！", false},
        {"open amount asked, No", "'SJTZ','POS_AllowArrears'", "6901234567890", nullptr, nullptr, "30", false,
         "有欠款，您确信要落单吗？", false},
        {"open amount asked, Yes", "'SJTZ','POS_AllowArrears'", "6901234567890", nullptr, nullptr, "30", true, nullptr,
         true},
    };
    state.warnBelowCost = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        state.otherRights = QLatin1String(c.rights);
        auto p = pos();
        ASSERT_TRUE(p->scan(QLatin1String(c.scan)) == PosFocus::Stay);
        const int row = p->document().lines().currentRow();
        ASSERT_FALSE(line(*p, row, "SPBM").isEmpty());
        if (c.price)
            p->document().lines().setText(row, QStringLiteral("DJ"), QLatin1String(c.price));
        if (c.qty)
            p->scan(QLatin1String(c.qty));
        if (c.received)
            ASSERT_TRUE(p->setReceived(QLatin1String(c.received)));
        else
            p->receivedEntered(); // paid in full
        const Decimal before = stockOf(line(*p, row, "SPBM").toLatin1().constData(), line(*p, row, "CHKH").toLatin1().constData());
        const Decimal receivable = scalar(QStringLiteral("select YINSYE from BM_WLDW where BM='C1'"));
        const Decimal due = Decimal::fromVariant(p->document().value(QStringLiteral("YJS")));
        ui.clear();
        const QString rights = QLatin1String(c.rights);
        const bool asks = (rights.contains(QStringLiteral("CanLowPrice")) && !c.received)
                          || (rights.contains(QStringLiteral("POS_AllowArrears")) && c.received);
        if (asks && c.answer)
            ui.answerYes();
        else if (asks)
            ui.answerNo();
        const QString id = p->document().number();
        const QString goods = line(*p, row, "SPBM"), serial = line(*p, row, "CHKH");
        EXPECT_EQ(p->settle(), c.posted);
        if (c.shown) {
            EXPECT_TRUE(ui.showed(QString::fromUtf8(c.shown))) << ui.lastText().toStdString();
        }
        EXPECT_EQ(ui.pendingAnswers(), 0);
        EXPECT_EQ(stamp(id), c.posted ? QStringLiteral("T") : QStringLiteral("F"));
        const Decimal after = stockOf(goods.toLatin1().constData(), serial.toLatin1().constData());
        if (c.posted) {
            EXPECT_LT(after, before);
            EXPECT_NE(p->document().number(), id); // the next bill is ready
            if (c.received) {
                EXPECT_EQ(scalar(QStringLiteral("select YINSYE from BM_WLDW where BM='C1'")),
                          receivable + due - lc::test::dec(c.received));
            }
        } else {
            EXPECT_EQ(after, before);
            EXPECT_EQ(scalar(QStringLiteral("select YINSYE from BM_WLDW where BM='C1'")), receivable);
            EXPECT_EQ(p->document().number(), id); // stays on screen
        }
        // Clear what a refused bill holds for the next case.
        db().exec(QStringLiteral("delete from XSD_MX where ID=?"), {id});
        db().exec(QStringLiteral("delete from XSD_JS where ID=?"), {id});
        db().exec(QStringLiteral("delete from XSD_ZB where ID=? and SH='F'"), {id});
    }
}

// A price typed with more decimals than the set's (2) is kept to them
// where it is typed, on every kind that takes a typed price: at 0% the line
// books no tax (HJ = JE), at any rate its tax is HJ - JE. The till types it
// in its scan box, the bill windows into the line.
TEST_P(PosSaleTest, TypedPriceIsKeptToThePriceDecimalsOnEveryKind)
{
    state = lc::test::clerkWithBillRights({QStringLiteral("XSD"), QStringLiteral("XTD"), QStringLiteral("XDD"),
                                           QStringLiteral("RKD"), QStringLiteral("THD"), QStringLiteral("DHD")});
    state.otherRights = QStringLiteral("'SJTZ','JETJ'");
    struct Case {
        const char* kind; // "POS": the till's scan box
        const BillDescriptor* descriptor;
        const char* field;
        const char* typed;
        const char* rate;
        const char* dj, *djHs, *je, *hj;
    };
    // The example on every kind, then the other typed fields and a rate.
    const std::pair<const char*, const BillDescriptor*> kinds[] = {
        {"POS", nullptr},
        {"XTD_POS", &posReturnBill()},
        {"XSD", &salesIssueBill()},
        {"XTD", &salesReturnBill()},
        {"XDD", &salesOrderBill()},
        {"RKD", &purchaseReceiptBill()},
        {"THD", &purchaseReturnBill()},
        {"DHD", &purchaseOrderBill()},
    };
    QList<Case> cases;
    for (const auto& [name, descriptor] : kinds)
        cases.append({name, descriptor, "DJ", "1.005", "0", "1.01", "1.01", "7.07", "7.07"});
    cases += {
        {"POS", nullptr, "DJ", "1.005", "13", "1.01", "1.14", "7.07", "7.98"},
        {"RKD", &purchaseReceiptBill(), "DJ", "1.005", "13", "1.01", "1.14", "7.07", "7.98"},
        {"XSD", &salesIssueBill(), "DJ_HS", "1.005", "0", "1.01", "1.01", "7.07", "7.07"},
        {"RKD", &purchaseReceiptBill(), "DJ_HS", "1.005", "0", "1.01", "1.01", "7.07", "7.07"},
        {"XSD", &salesIssueBill(), "HJ", "7.035", "0", "1.01", "1.01", "7.04", "7.04"},
        {"RKD", &purchaseReceiptBill(), "HJ", "7.035", "0", "1.01", "1.01", "7.04", "7.04"},
        {"XSD", &salesIssueBill(), "JE", "7.035", "0", nullptr, nullptr, "7.04", "7.04"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.kind) + " " + c.field + " at " + c.rate + "%");
        std::unique_ptr<PosSale> till;
        std::unique_ptr<BillController> bill;
        BillDocument* doc = nullptr;
        if (c.descriptor) {
            bill = controller(*c.descriptor);
            ASSERT_TRUE(bill->newBill()) << ui.lastText().toStdString();
            doc = &bill->document();
            if (doc->lines().rowCount() == 0)
                doc->lines().appendRow();
            doc->lines().setCurrentRow(0);
            doc->lines().setValue(0, QStringLiteral("SPBM"), QStringLiteral("CS"));
        } else {
            till = pos();
            ASSERT_EQ(till->scan(QStringLiteral("6901234567890")), PosFocus::Stay);
            doc = &till->document();
        }
        RecordSet& l = doc->lines();
        const int row = l.currentRow();
        ASSERT_GE(row, 0);
        {
            BillDocument::RecalcGuard quiet(*doc);
            l.setValue(row, QStringLiteral("SL"), dv("7"));
            l.setValue(row, QStringLiteral("RT"), dv(c.rate));
            l.setValue(row, QStringLiteral("SE"), dv("0"));
        }
        if (till)
            till->scan(QLatin1String(c.typed));
        else
            ASSERT_TRUE(l.setText(row, QLatin1String(c.field), QLatin1String(c.typed))) << ui.lastText().toStdString();
        const RecordRow r = l.row(row);
        if (c.dj) {
            EXPECT_EQ(r.decimal(QStringLiteral("DJ")), lc::test::dec(c.dj));
            EXPECT_EQ(r.decimal(QStringLiteral("DJ_HS")), lc::test::dec(c.djHs));
        }
        EXPECT_EQ(r.decimal(QStringLiteral("JE")), lc::test::dec(c.je));
        EXPECT_EQ(r.decimal(QStringLiteral("HJ")), lc::test::dec(c.hj));
        EXPECT_EQ(r.decimal(QStringLiteral("SE")), r.decimal(QStringLiteral("HJ")) - r.decimal(QStringLiteral("JE")));
    }
}

// A stored-value payment: J2 at most the amount due, the card's validity,
// state and password; a good card posts the card balance.
TEST_P(PosSaleTest, MemberCardChecksAtTheSettle)
{
    db().exec(QStringLiteral("update HY_CARD set MM=? where CARD='K001'"),
              {hashPassword(QStringLiteral("123"))});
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
        {"password cancelled", "在用", QDate(2030, 1, 1), nullptr, nullptr, false},
        {"wrong password", "在用", QDate(2030, 1, 1), "999", "密码错!", false},
        {"good", "在用", QDate(2030, 1, 1), "123", nullptr, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        db().exec(QStringLiteral("update HY_CARD set STATE=?,YXQZ=? where CARD='K001'"),
                  {QString::fromUtf8(c.state), QDateTime(c.until, QTime(0, 0))});
        auto p = pos();
        EXPECT_EQ(p->enterCustomer(QStringLiteral("M1"), false), PartnerOutcome::Taken);
        // A member with stored value pays by the stored-value method.
        EXPECT_EQ(p->document().text(QStringLiteral("JSFSBM")), QStringLiteral("03"));
        p->scan(QStringLiteral("6901234567890"));
        p->receivedEntered(); // the full amount proposed
        ui.clear();
        if (QString::fromUtf8(c.state) == QStringLiteral("在用") && c.until > state.serverToday) {
            if (c.password)
                ui.answerInput(QLatin1String(c.password));
            else
                ui.cancelInput();
        }
        const QString id = p->document().number();
        const Decimal card = scalar(QStringLiteral("select CARD_YE from BM_WLDW where BM='M1'"));
        EXPECT_EQ(p->settle(), c.posted);
        if (c.shown) {
            EXPECT_EQ(ui.lastText(), QString::fromUtf8(c.shown));
        }
        // Not posted: saved unapproved, or (refused by the save) not stored at all.
        EXPECT_EQ(stamp(id) == QLatin1String("T"), c.posted);
        EXPECT_EQ(scalar(QStringLiteral("select CARD_YE from BM_WLDW where BM='M1'")),
                  c.posted ? card - Decimal(50) : card);
        EXPECT_EQ(ui.pendingAnswers(), 0);
        if (!c.posted) {
            db().exec(QStringLiteral("delete from XSD_MX where ID=?"), {id});
            db().exec(QStringLiteral("delete from XSD_JS where ID=?"), {id});
            db().exec(QStringLiteral("delete from XSD_ZB where ID=?"), {id});
        }
    }
    // A card taken by hot key 408 is checked even when paid in cash.
    db().exec(QStringLiteral("update HY_CARD set STATE=? where CARD='K001'"), {QStringLiteral("挂失")});
    PickerWindows::global().memberCard = [](const PickerContext&) -> std::optional<MemberCardChoice> {
        return MemberCardChoice{QStringLiteral("M1"), QStringLiteral("K001")};
    };
    {
        auto t = pos();
        ASSERT_TRUE(t->takeMemberCard());
        ASSERT_TRUE(t->chooseMethod(QStringLiteral("01")));
        t->scan(QStringLiteral("6901234567890"));
        t->receivedEntered();
        const QString id = t->document().number();
        EXPECT_FALSE(t->settle());
        EXPECT_EQ(ui.lastText(), QStringLiteral("该会员卡号已挂失！"));
        EXPECT_EQ(stamp(id), QStringLiteral("F"));
    }
    // The bank method takes no more than the amount due.
    auto p = pos();
    p->scan(QStringLiteral("6901234567890"));
    EXPECT_TRUE(p->chooseMethod(QStringLiteral("02")));
    EXPECT_FALSE(p->setReceived(QStringLiteral("100")));
    EXPECT_EQ(ui.lastText(), QStringLiteral("使用当前结算方式时,[收款金额]不能大于[应收金额]！"));
}

// After the commit: the change is taken off the cash line, the SMS is sent
// with the card taken, the drawer opens, the display is cleared, a printer
// fault leaves the sale posted, and the previous amounts are kept.
TEST_P(PosSaleTest, SettleRunsTheDevicesAfterTheCommit)
{
    RecordingMessages messages;
    installMemberMessages(&messages);
    QStringList devices;
    PosDevices hooks;
    hooks.display = [&](int mode, const Decimal& amount) { devices << QStringLiteral("display %1 %2").arg(mode).arg(amount.toString(2)); };
    hooks.speak = [&](const QString& word, const Decimal& amount) { devices << word + u' ' + amount.toString(2); };
    hooks.openDrawer = [&] { devices << QStringLiteral("drawer"); };
    hooks.print = [&](BillDocument& doc) {
        devices << QStringLiteral("print ") + doc.text(QStringLiteral("SH"));
        throw std::runtime_error("paper out");
        return false;
    };
    PosOptions options;
    options.drawerAfterSettle = true;
    options.printAfterSettle = true;
    auto p = std::make_unique<PosSale>(db(), state, ui, options, hooks);
    ASSERT_TRUE(p->startNext());
    PickerWindows::global().memberCard = [](const PickerContext&) -> std::optional<MemberCardChoice> {
        return MemberCardChoice{QStringLiteral("M1"), QStringLiteral("K001")};
    };
    ASSERT_TRUE(p->takeMemberCard());
    EXPECT_EQ(p->cardNo(), QStringLiteral("K001"));
    ASSERT_TRUE(p->chooseMethod(QStringLiteral("01")));
    p->scan(QStringLiteral("6901234567890"));
    p->scan(QStringLiteral("+2")); // 100
    devices.clear();
    p->receivedEntered();
    ASSERT_TRUE(p->setReceived(QStringLiteral("120")));
    p->receivedLeft();
    const QString id = p->document().number();
    EXPECT_EQ(p->document().settlement()->row(0).decimal(QStringLiteral("JSJE")), Decimal(100));
    EXPECT_TRUE(p->settle());
    EXPECT_EQ(stamp(id), QStringLiteral("T"));
    EXPECT_EQ(scalar(QStringLiteral("select JSJE from XSD_JS where ID=?"), {id}), Decimal(100));
    EXPECT_EQ(messages.sent, QStringList{QStringLiteral("M1|K001|100.00|")
                                         + scalar(QStringLiteral("select BCJF from XSD_ZB where ID=?"), {id}).toString(0)});
    EXPECT_TRUE(ui.showed(QStringLiteral("打印失败！原因：paper out")));
    EXPECT_EQ(devices.mid(0, 5), (QStringList{QStringLiteral("总计 100.00"), QStringLiteral("display 4 20.00"),
                                              QStringLiteral("收款 120.00"), QStringLiteral("找零 20.00"),
                                              QStringLiteral("drawer")}));
    EXPECT_TRUE(devices.contains(QStringLiteral("print T")));
    EXPECT_TRUE(devices.contains(QStringLiteral("display 5 0.00")));
    EXPECT_EQ(p->previous().due, Decimal(100));
    EXPECT_EQ(p->previous().received, Decimal(120));
    EXPECT_EQ(p->previous().change, Decimal(20));
    EXPECT_NE(p->document().number(), id);
    EXPECT_TRUE(p->cardNo().isEmpty());
}

// Hold saves without approving and starts the next bill; the list shows the
// held bill to its maker and store; another cashier who takes it becomes its
// maker; a line with goods needs POS_DeleteSP to go.
TEST_P(PosSaleTest, HoldAndTake)
{
    auto p = pos();
    p->scan(QStringLiteral("6901234567890"));
    const QString held = p->document().number();
    ASSERT_TRUE(p->hold());
    EXPECT_EQ(stamp(held), QStringLiteral("F"));
    EXPECT_NE(p->document().number(), held);

    RecordSet list;
    HeldBillQuery q{state.serverToday, state.serverToday, true, true};
    openHeldBills(db(), state, q, list);
    ASSERT_EQ(list.rowCount(), 1);
    EXPECT_EQ(list.row(0).text(QStringLiteral("ID")), held);
    filterHeldBills(list, QStringLiteral("全部"), QStringLiteral("50"));
    EXPECT_EQ(list.rowCount(), 1); // total amount 50
    filterHeldBills(list, QStringLiteral("总数量"), QStringLiteral("abc"));
    EXPECT_EQ(list.rowCount(), 1); // no number: no condition
    filterHeldBills(list, QStringLiteral("客户"), QStringLiteral("无此人"));
    EXPECT_EQ(list.rowCount(), 0);

    LoginState other = state;
    other.operatorCode = QStringLiteral("002");
    other.operatorName = QStringLiteral("李四");
    openHeldBills(db(), other, q, list);
    EXPECT_EQ(list.rowCount(), 0); // only the operator's own
    other.otherRights += QStringLiteral(",'SEE_ALL_DJ'");
    other.otherRights.remove(QStringLiteral("'POS_DeleteSP'"));
    PosSale taker(db(), other, ui);
    ASSERT_TRUE(taker.take(held));
    taker.receivedEntered();
    EXPECT_EQ(taker.document().text(QStringLiteral("ZDR")), QStringLiteral("李四"));
    EXPECT_FALSE(taker.deleteLine(0)); // a goods line without POS_DeleteSP
    EXPECT_EQ(taker.document().lines().rowCount(), 1);
    EXPECT_TRUE(taker.settle());
    EXPECT_EQ(stamp(held), QStringLiteral("T"));
    EXPECT_EQ(db().scalar(QStringLiteral("select ZDR from XSD_ZB where ID=?"), {held}).toString(), QStringLiteral("李四"));
}

// A bill is dated by the server's clock when it is saved: held "yesterday"
// and settled today, it is today's (and in the shift's list of today), due
// from today's date.
TEST_P(PosSaleTest, BillIsDatedWhenItIsSettled)
{
    LoginState clock = state;
    const auto serverNow = [this, &clock] { return getServerDateTime(db(), clock); };
    const auto storedDate = [this](const char* field, const QString& id) {
        return db::parseStoredDateTime(
            db().scalar(QStringLiteral("select %1 from XSD_ZB where ID=?").arg(QLatin1String(field)), {id}));
    };
    db().exec(QStringLiteral("update BM_WLDW set XYTS=3 where BM='C1'"));
    auto p = pos();
    p->scan(QStringLiteral("6901234567890"));
    const QString held = p->document().number();
    ASSERT_TRUE(p->hold());
    const QDateTime before = serverNow();
    const QDateTime yesterday(before.date().addDays(-1), QTime(0, 0));
    db().exec(QStringLiteral("update XSD_ZB set RQ=? where ID=?"), {yesterday, held});
    state.serverToday = yesterday.date(); // the station started yesterday
    PosSale taker(db(), state, ui);
    ASSERT_TRUE(taker.take(held));
    taker.receivedEntered();
    ASSERT_TRUE(taker.settle()) << ui.lastText().toStdString();
    const QDateTime after = serverNow();
    const QDateTime date = storedDate("RQ", held);
    EXPECT_LE(before, date);
    EXPECT_LE(date, after);
    EXPECT_EQ(storedDate("SKQZ", held), QDateTime(date.date().addDays(3), QTime(0, 0)));

    LoginState now = state;
    now.serverToday = after.date();
    RecordSet today;
    openShiftBills(db(), now, {ShiftPeriod::Today, 0, false}, today);
    EXPECT_EQ(today.locate({QStringLiteral("ID")}, {held}), 0);
}

// A settled bill has nothing open: WJS reads 0 (never empty), for a held bill
// taken back however it was paid (the received amount proposed, F12's exact
// payment, money typed before it was held, more than the amount due with
// change) and for a bill settled at once with change.
TEST_P(PosSaleTest, SettledBillLeavesNothingOpen)
{
    struct Case {
        const char* name;
        bool held;
        const char* receivedBeforeHold; // typed on the bill (before it was held)
        bool proposeReceived;           // the received box entered after the take
        const char* receivedAfterTake;
        bool exact;                     // F12: settled at the exact amount
    };
    const Case cases[] = {
        {"held, received proposed after the take", true, nullptr, true, nullptr, false},
        {"held, exact payment", true, nullptr, false, nullptr, true},
        {"held with the money typed", true, "50", false, nullptr, false},
        {"held, change typed after the take", true, nullptr, false, "60", false},
        {"held with change typed", true, "60", false, nullptr, false},
        {"settled at once with change", false, "60", false, nullptr, false},
    };
    db().exec(QStringLiteral("update KC_KCDTB set KCSL=10, KCJE=200 where SPBM='CS'"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto p = pos();
        p->scan(QStringLiteral("6901234567890"));
        if (c.receivedBeforeHold)
            ASSERT_TRUE(p->setReceived(QLatin1String(c.receivedBeforeHold)));
        const QString id = p->document().number();
        std::unique_ptr<PosSale> taker;
        PosSale* settling = p.get();
        if (c.held) {
            ASSERT_TRUE(p->hold()) << ui.lastText().toStdString();
            taker = std::make_unique<PosSale>(db(), state, ui);
            ASSERT_TRUE(taker->take(id));
            settling = taker.get();
        }
        if (c.proposeReceived)
            settling->receivedEntered();
        if (c.receivedAfterTake)
            ASSERT_TRUE(settling->setReceived(QLatin1String(c.receivedAfterTake)));
        ASSERT_TRUE(settling->settle(c.exact)) << ui.lastText().toStdString();
        const QVariant open = db().scalar(QStringLiteral("select WJS from XSD_ZB where ID=? and SH='T'"), {id});
        EXPECT_FALSE(open.isNull());
        EXPECT_EQ(Decimal::fromVariant(open), Decimal());
        EXPECT_EQ(scalar(QStringLiteral("select EJS from XSD_ZB where ID=?"), {id}), Decimal(50));
    }
    EXPECT_EQ(scalar(QStringLiteral("select YINSYE from BM_WLDW where BM='C1'")), Decimal());
}

// Two stations take the same held bill: it is settled once, the second
// settle is refused and nothing is posted twice.
TEST_P(PosSaleTest, SecondSettleOfOneHeldBillIsRefused)
{
    auto p = pos();
    p->scan(QStringLiteral("860000000000002"));
    const QString held = p->document().number();
    ASSERT_TRUE(p->hold());
    PosSale a(db(), state, ui), b(db(), state, ui);
    ASSERT_TRUE(a.take(held));
    ASSERT_TRUE(b.take(held));
    a.receivedEntered();
    b.receivedEntered();
    EXPECT_TRUE(a.settle()) << ui.lastText().toStdString();
    ui.clear();
    EXPECT_FALSE(b.settle());
    EXPECT_FALSE(ui.lastText().isEmpty());
    EXPECT_EQ(stockOf("PH", "860000000000002"), Decimal());
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from XSD_ZB where ID=? and SH='T'"), {held}), Decimal(1));
    EXPECT_EQ(scalar(QStringLiteral("select YINSYE from BM_WLDW where BM='C1'")), Decimal());
}

// The store changed on a bill is the store of the next bills.
TEST_P(PosSaleTest, ChangedStoreIsTheStoreOfLaterBills)
{
    test::addWarehouse(db(), QStringLiteral("02"), QStringLiteral("分店"));
    auto p = pos();
    EXPECT_EQ(p->document().text(QStringLiteral("CKBM")), QStringLiteral("01"));
    p->document().setValue(QStringLiteral("CKBM"), QStringLiteral("02"));
    EXPECT_EQ(state.defaultWarehouse, QStringLiteral("02"));
    ui.answerYes(); // the changed bill is left
    ASSERT_TRUE(p->startNext());
    EXPECT_EQ(p->document().text(QStringLiteral("CKBM")), QStringLiteral("02"));
}

// The phone's promotion gives a case with it. Deleting the phone's line on
// the sale takes the gift line with it and leaves the other goods; a return
// copied from the settled sale deletes only the line, the gift coming back as
// the customer brings it.
TEST_P(PosSaleTest, DeletedGoodsLineTakesItsGiftOnTheSaleOnly)
{
    const QDate today = QDate::currentDate();
    db().exec(QStringLiteral("update BM_SP set ZPCX='P01' where BM='PH'"));
    db().insertRow(QStringLiteral("BM_ZPCX"), {{QStringLiteral("BM"), QStringLiteral("P01")},
                                               {QStringLiteral("LX"), QStringLiteral("0")},
                                               {QStringLiteral("QSSJ"), QDateTime(today.addDays(-10), QTime(0, 0))},
                                               {QStringLiteral("JZSJ"), QDateTime(today.addDays(10), QTime(0, 0))},
                                               {QStringLiteral("QY_FLAG"), QStringLiteral("T")},
                                               {QStringLiteral("MZSL"), dv("1")},
                                               {QStringLiteral("ZPSL"), dv("1")},
                                               {QStringLiteral("ZPBM"), QStringLiteral("CS")},
                                               {QStringLiteral("YSBM"), QStringLiteral("01")},
                                               {QStringLiteral("YSMC"), QStringLiteral("黑色")}});
    const auto goodsRow = [](PosCounter& c, const char* goods, bool gift) {
        const RecordSet& lines = c.document().lines();
        for (int r = 0; r < lines.rowCount(); ++r)
            if (lines.row(r).text(QStringLiteral("SPBM")) == QLatin1String(goods)
                && (lines.row(r).text(QStringLiteral("ZP")) == u'T') == gift)
                return r;
        return -1;
    };
    QString settled;
    {
        auto p = pos();
        p->scan(QStringLiteral("860000000000001"));
        ASSERT_GE(goodsRow(*p, "CS", true), 0) << ui.lastText().toStdString();
        p->receivedEntered();
        settled = p->document().number();
        ASSERT_TRUE(p->settle()) << p->controller().lastRefusal().message.toStdString();
    }
    auto p = pos();
    p->scan(QStringLiteral("860000000000002"));
    p->scan(QStringLiteral("K0001"));
    ASSERT_EQ(p->document().lines().rowCount(), 3);
    ASSERT_GE(goodsRow(*p, "CS", true), 0);
    EXPECT_TRUE(p->deleteLine(goodsRow(*p, "PH", false)));
    ASSERT_EQ(p->document().lines().rowCount(), 1);
    EXPECT_EQ(line(*p, 0, "SPBM"), QStringLiteral("KA"));

    LoginState back = state;
    back.billRights = test::clerkWithBillRights({QStringLiteral("XSD"), QStringLiteral("XTD")}).billRights;
    PosReturn r(db(), back, ui);
    ASSERT_TRUE(r.startNext()) << ui.lastText().toStdString();
    ASSERT_EQ(r.copySale(settled), 2) << ui.lastText().toStdString();
    EXPECT_TRUE(r.deleteLine(goodsRow(r, "PH", false)));
    ASSERT_EQ(r.document().lines().rowCount(), 1);
    EXPECT_GE(goodsRow(r, "CS", true), 0);
}

} // namespace

LC_INSTANTIATE_DB_TESTS(PosSaleTest);
