// The sales issue, the sales order and the replenishment request on both
// databases: the received money, the walk-in customer, the scan box, the
// approval's stock, receivable, member points and card with their exact
// reversal, each refusal, the manager's sign-off, the order's advance and
// the request generated from an order.
#include "bills/HeaderPartner.h"
#include "bills/LineEntry.h"
#include "bills/SalesBills.h"
#include "bills/SettlementLines.h"
#include "SettleFixture.h"
#include "core/Passwords.h"
#include "core/Pickers.h"
#include "engines/MemberMessages.h"
#include "support/SqlitePlans.h"
#include "support/SeedRows.h"

using namespace lc;
using namespace lc::bills;
using lc::test::dec;
using lc::test::dv;

namespace {

class SalesBillsTest : public lc::test::SettleTest {
protected:
    void SetUp() override
    {
        SettleTest::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
        state = lc::test::clerkWithBillRights(
            {QStringLiteral("XSD"), QStringLiteral("XDD"), QStringLiteral("BHD"), QStringLiteral("XTD")});
        state.operatorDept = QStringLiteral("01");
        state.otherRights = QStringLiteral("'SJTZ','JETJ','CanUsePFJ','HY_SG'");
        state.pointsPerYuan = Decimal(100);
        db::Database& d = db();
        for (const char* t : {"BM_SP", "KC_KCDTB", "HY_CARD", "BM_ZPCX", "SP_PRICE", "BM_YS"})
            d.exec(QStringLiteral("delete from ") + QString::fromLatin1(t));
        test::addColour(d, QStringLiteral("01"), QStringLiteral("黑色"));
        test::addGoods(d, QStringLiteral("PH"), QStringLiteral("手机"),
                       {{QStringLiteral("SXBM"), QStringLiteral("S")}, {QStringLiteral("LSJ"), dv("1500")},
                        {QStringLiteral("ZDJ"), dv("1200")}, {QStringLiteral("TM"), QStringLiteral("690PH")},
                        {QStringLiteral("BXQX"), 12}});
        test::addGoods(d, QStringLiteral("CS"), QStringLiteral("手机套"),
                       {{QStringLiteral("SXBM"), QStringLiteral("P")}, {QStringLiteral("LSJ"), dv("50")},
                        {QStringLiteral("PFJ"), dv("40")}, {QStringLiteral("TM"), QStringLiteral("PH")}});
        stock("PH", "IMEI0001", "1", "1000", "1000", "S01");
        stock("PH", "IMEI0002", "1", "1000", "1000", "S02");
        stock("CS", "", "10", "200", "20", "S01");
        test::addPartner(d, QStringLiteral("M1"), QStringLiteral("会员甲"), 3,
                         {{QStringLiteral("SYJG"), QStringLiteral("零售价")}, {QStringLiteral("SYZK"), dv("100")},
                          {QStringLiteral("CARD_YE"), dv("1500")}, {QStringLiteral("YUSYE"), dv("1500")}});
        test::addPartner(d, QStringLiteral("C1"), QStringLiteral("客户乙"), 2);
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

    void stock(const char* goods, const char* serial, const char* qty, const char* amount, const char* cost,
               const char* supplier, const char* colour = "01")
    {
        db().insertRow(QStringLiteral("KC_KCDTB"), {{QStringLiteral("CKBM"), QStringLiteral("01")},
                                                    {QStringLiteral("SPBM"), QString::fromLatin1(goods)},
                                                    {QStringLiteral("YSBM"), QString::fromLatin1(colour)},
                                                    {QStringLiteral("YSMC"), QStringLiteral("黑色")},
                                                    {QStringLiteral("CHKH"), QString::fromLatin1(serial)},
                                                    {QStringLiteral("DWBM"), QString::fromLatin1(supplier)},
                                                    {QStringLiteral("KCSL"), dv(qty)},
                                                    {QStringLiteral("KCJE"), dv(amount)},
                                                    {QStringLiteral("CBJJ"), dv(cost)}});
    }

    // A new bill of the kind for the customer, department, handler and method.
    std::unique_ptr<SalesBill> sale(const BillDescriptor& d = salesIssueBill(), const char* customer = "C1",
                                    const char* method = "01")
    {
        auto s = std::make_unique<SalesBill>(db(), state, ui, d);
        EXPECT_TRUE(s->controller().newBill()) << ui.lastText().toStdString();
        BillDocument& doc = s->document();
        doc.setValue(QStringLiteral("DWBM"), QString::fromLatin1(customer));
        doc.setValue(QStringLiteral("BMBM"), QStringLiteral("01"));
        doc.setValue(QStringLiteral("JBRBM"), QStringLiteral("001"));
        doc.setValue(QStringLiteral("JSFSBM"), QString::fromLatin1(method));
        return s;
    }

    Decimal scalar(const QString& sql, const db::Params& p = {}) { return Decimal::fromVariant(db().scalar(sql, p)); }
    Decimal partner(const char* code, const char* column)
    {
        return scalar(QStringLiteral("select %1 from BM_WLDW where BM=?").arg(QLatin1String(column)),
                      {QString::fromLatin1(code)});
    }
    Decimal stockOf(const char* goods, const char* serial, const char* column = "KCSL")
    {
        return scalar(QStringLiteral("select %1 from KC_KCDTB where CKBM='01' and SPBM=? and CHKH=?").arg(QLatin1String(column)),
                      {QString::fromLatin1(goods), QString::fromLatin1(serial)});
    }
    // An employee with the password "pw".
    void employee(const char* code, const char* name, const char* active, const char* store, const char* rights)
    {
        db().exec(QStringLiteral("delete from BM_YG where BM=?"), {QString::fromLatin1(code)});
        db().insertRow(QStringLiteral("BM_YG"), {{QStringLiteral("BM"), QString::fromLatin1(code)},
                                                 {QStringLiteral("MC"), QString::fromUtf8(name)},
                                                 {QStringLiteral("QY_FLAG"), QString::fromLatin1(active)},
                                                 {QStringLiteral("MRCK"), QString::fromLatin1(store)},
                                                 {QStringLiteral("QX_QT"), QString::fromLatin1(rights)}});
        setEmployeePassword(db(), QString::fromLatin1(code), QStringLiteral("pw"));
    }
    QString header(const BillDocument& doc, const char* field)
    {
        return db().scalar(QStringLiteral("select %1 from XSD_ZB where ID=?").arg(QLatin1String(field)), {doc.number()}).toString();
    }
};

// SK typed on a bill of 100: below, equal, above (change off the cash
// line); a deposit method refuses more than due.
TEST_P(SalesBillsTest, ReceivedMoneyGivesPaidNowOpenAndChange)
{
    struct Case {
        const char* method;
        const char* sk;
        bool taken;
        const char* xjs;
        const char* wjs; // "" = empty
        const char* zl;
        const char* firstLine;
    } cases[] = {{"01", "40", true, "40", "60", "", "40"},
                 {"01", "100", true, "100", "0", "", "100"},
                 {"01", "150", true, "100", "", "50", "100"},
                 {"02", "150", false, "0", "100", "", "0"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.method) + " " + c.sk);
        auto s = sale(salesIssueBill(), "C1", c.method);
        ASSERT_TRUE(s->enterGoods(0, QStringLiteral("CS")));
        s->document().lines().setValue(0, QStringLiteral("SL"), dv("2"));
        BillDocument& doc = s->document();
        EXPECT_EQ(Decimal::fromVariant(doc.value(QStringLiteral("YJS"))), dec("100"));
        EXPECT_EQ(doc.header().setText(0, QStringLiteral("SK"), QString::fromLatin1(c.sk)), c.taken);
        ASSERT_TRUE(s->controller().save(true)) << ui.lastText().toStdString();
        EXPECT_EQ(Decimal::fromVariant(doc.value(QStringLiteral("XJS"))), dec(c.xjs));
        const QVariant wjs = doc.value(QStringLiteral("WJS"));
        EXPECT_EQ(wjs.isNull() || Decimal::fromVariant(wjs).isZero() ? QString() : Decimal::fromVariant(wjs).toString(),
                  QString::fromLatin1(c.wjs).isEmpty() || QLatin1String(c.wjs) == QLatin1String("0") ? QString()
                                                                                                 : dec(c.wjs).toString());
        EXPECT_EQ(doc.value(QStringLiteral("ZL")).isNull() ? QString() : Decimal::fromVariant(doc.value(QStringLiteral("ZL"))).toString(),
                  QString::fromLatin1(c.zl).isEmpty() ? QString() : dec(c.zl).toString());
        EXPECT_EQ(Decimal::fromVariant(doc.settlement()->row(0).value(QStringLiteral("JSJE"))), dec(c.firstLine));
    }
}

// A programmatic customer that does not exist falls back to the first
// walk-in customer, made as "40001" when there is none.
// A member with stored value taken as the customer of a sales issue pays by
// the card: the method becomes the first stored-value method in use and the
// settlement line follows it. Members without stored value, other
// customers, returns and a station without such a method keep the method.
TEST_P(SalesBillsTest, MemberWithStoredValueSwitchesTheIssueToTheCardMethod)
{
    test::addPartner(db(), QStringLiteral("M2"), QStringLiteral("会员乙"), 3, {{QStringLiteral("YUSYE"), dv("0")}});
    test::addPartner(db(), QStringLiteral("C2"), QStringLiteral("客户丙"), 2, {{QStringLiteral("YUSYE"), dv("300")}});
    db().exec(QStringLiteral("update BM_WLDW set QY_FLAG='T'"));
    struct Case {
        const char* name;
        const BillDescriptor& kind;
        const char* customer;
        bool cardInUse;
        const char* method;
    };
    const Case cases[] = {
        {"member with stored value", salesIssueBill(), "M1", true, "03"},
        {"member without stored value", salesIssueBill(), "M2", true, "01"},
        {"dealer with an advance", salesIssueBill(), "C2", true, "01"},
        {"return of a member", salesReturnBill(), "M1", true, "01"},
        {"no stored-value method in use", salesIssueBill(), "M1", false, "01"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        db().exec(QStringLiteral("update BM_JSFS set QY_FLAG=? where BM='03'"),
                  {k.cardInUse ? QStringLiteral("T") : QStringLiteral("F")});
        auto s = sale(k.kind, "C1", "01");
        BillDocument& doc = s->document();
        HeaderPartner partner(PickerContext{db(), state, ui}, doc);
        ASSERT_EQ(partner.enter(QString::fromLatin1(k.customer), PartnerEntry::Programmatic), PartnerOutcome::Taken);
        EXPECT_EQ(doc.text(QStringLiteral("JSFSBM")), QString::fromLatin1(k.method));
        ASSERT_NE(doc.settlement(), nullptr);
        ASSERT_GT(doc.settlement()->rowCount(), 0);
        EXPECT_EQ(doc.settlement()->row(0).text(QStringLiteral("BM")), QString::fromLatin1(k.method));
    }
}

TEST_P(SalesBillsTest, MissingCustomerFallsBackToANewWalkInCustomer)
{
    db().exec(QStringLiteral("delete from BM_WLDW where DWLX=4"));
    auto s = std::make_unique<SalesBill>(db(), state, ui, salesIssueBill());
    ASSERT_TRUE(s->controller().newBill());
    HeaderPartner hp(PickerContext{db(), state, ui}, s->document());
    EXPECT_EQ(hp.enter(QStringLiteral("NOBODY"), PartnerEntry::Programmatic), PartnerOutcome::Taken);
    EXPECT_EQ(s->document().text(QStringLiteral("DWBM")), QStringLiteral("40001"));
    EXPECT_EQ(scalar(QStringLiteral("select DWLX from BM_WLDW where BM='40001'")), dec("4"));
}

// The scan box finds goods as the goods column does: barcode, code or
// pinyin initials, the match list when several goods match, only goods with
// stock in the warehouse (unless negative stock is allowed); a long number,
// or a short one that names no goods but a serial in stock, is a serial: the
// line takes the stock row's colour, cost, supplier and warranty.
TEST_P(SalesBillsTest, ScanBoxFindsGoodsAsTheGoodsColumnDoes)
{
    test::addGoods(db(), QStringLiteral("NS"), QStringLiteral("耳机"),
                   {{QStringLiteral("SXBM"), QStringLiteral("P")}, {QStringLiteral("LSJ"), dv("30")},
                    {QStringLiteral("JP"), QStringLiteral("EJ")}});
    db().exec(QStringLiteral("update BM_SP set JP='SJT' where BM='CS'"));
    QStringList offered;
    PickerWindows::global().goodsMatches = [&](const PickerContext&, RecordSet& matches) {
        offered.clear();
        for (int r = 0; r < matches.rowCount(); ++r)
            offered << matches.row(r).text(QStringLiteral("BM"));
        matches.setCurrentRow(int(offered.indexOf(QStringLiteral("CS"))));
        return true;
    };
    auto s = sale();
    RecordSet& l = s->document().lines();
    struct Case {
        const char* text;
        const char* goods; // null: refused, no line added
        const char* message;
    } cases[] = {
        {"690PH", "PH", ""},                             // barcode
        {"sjt", "CS", ""},                               // pinyin initials, case ignored
        {"PH", "CS", ""},                                // PH's code and CS's barcode: the list, CS chosen
        {"NS", nullptr, "无符合条件的商品！"},           // no stock in the warehouse
        {"EJ", nullptr, "无符合条件的商品！"},           // nor by its initials
        {"IMEI0002", "PH", ""},                          // a short serial in stock
        {"860000000000009", nullptr, "该[串号卡号]在库存中不存在！"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ui.clear();
        const int before = l.rowCount();
        EXPECT_EQ(s->scan(QString::fromLatin1(c.text)), c.goods != nullptr);
        EXPECT_EQ(ui.lastText(), QString::fromUtf8(c.message));
        if (c.goods)
            EXPECT_EQ(l.row(l.currentRow()).text(QStringLiteral("SPBM")), QLatin1String(c.goods));
        else
            EXPECT_EQ(l.rowCount(), before);
    }
    EXPECT_EQ(offered, (QStringList{QStringLiteral("CS"), QStringLiteral("PH")}));
    const RecordRow serial = l.row(l.rowCount() - 1);
    EXPECT_EQ(serial.text(QStringLiteral("CHKH")), QStringLiteral("IMEI0002"));
    EXPECT_EQ(serial.text(QStringLiteral("YSBM")), QStringLiteral("01"));
    EXPECT_EQ(serial.text(QStringLiteral("DWBM")), QStringLiteral("S02"));
    EXPECT_EQ(serial.decimal(QStringLiteral("CBJJ")), dec("1000"));
    // The warranty: 12 months of 30 days from the bill date.
    EXPECT_EQ(serial.value(QStringLiteral("BXQZ")).toDateTime().date(),
              s->document().value(QStringLiteral("RQ")).toDateTime().date().addDays(360));

    // With negative stock allowed, goods without stock are taken too.
    state.allowNegativeStock = true;
    EXPECT_TRUE(s->scan(QStringLiteral("NS"))) << ui.lastText().toStdString();
    EXPECT_EQ(l.row(l.currentRow()).text(QStringLiteral("SPBM")), QStringLiteral("NS"));
}

// The amount due typed sets the reduction (due = total - reduction) and puts
// the money received back to 0. Without JETJ the amount due is refused as
// the reduction is, and only the program's own amount due follows the total.
TEST_P(SalesBillsTest, TypedAmountDueSetsTheReductionWithTheRight)
{
    auto s = sale();
    BillDocument& doc = s->document();
    ASSERT_TRUE(s->enterGoods(0, QStringLiteral("CS")));
    doc.lines().setValue(0, QStringLiteral("SL"), dv("2"));
    ASSERT_EQ(Decimal::fromVariant(doc.value(QStringLiteral("YJS"))), dec("100"));
    ASSERT_TRUE(doc.header().setText(0, QStringLiteral("SK"), QStringLiteral("40")));
    const auto money = [&doc](const char* field) { return Decimal::fromVariant(doc.value(QLatin1String(field))); };

    EXPECT_TRUE(doc.header().setText(0, QStringLiteral("YJS"), QStringLiteral("90")));
    EXPECT_EQ(money("TJE"), dec("10"));
    EXPECT_EQ(money("YJS"), dec("90"));
    EXPECT_EQ(money("SK"), dec("0"));
    EXPECT_EQ(money("WJS"), dec("90"));
    ASSERT_TRUE(s->controller().save(true)) << ui.lastText().toStdString();
    EXPECT_EQ(scalar(QStringLiteral("select TJE from XSD_ZB where ID=?"), {doc.number()}), dec("10"));
    EXPECT_EQ(scalar(QStringLiteral("select YJS from XSD_ZB where ID=?"), {doc.number()}), dec("90"));

    // Without the right: refused with the right's message, nothing changes.
    state.otherRights = QStringLiteral("'SJTZ','CanUsePFJ','HY_SG'");
    ui.clear();
    EXPECT_FALSE(doc.header().setText(0, QStringLiteral("YJS"), QStringLiteral("100")));
    EXPECT_TRUE(ui.lastText().startsWith(QStringLiteral("对不起，您没有["))) << ui.lastText().toStdString();
    EXPECT_EQ(money("TJE"), dec("10"));
    EXPECT_EQ(money("YJS"), dec("90"));
    // The program's own amount due still follows the total (the promotions'
    // reduction, none here, replaces a typed one as the lines change).
    doc.lines().setValue(0, QStringLiteral("SL"), dv("3"));
    EXPECT_EQ(money("TJE"), dec("0"));
    EXPECT_EQ(money("YJS"), dec("150"));
}

// On an approved sale the mobile number and the package stay open: the
// package typed is looked up (code or initials, the list on several, a
// clear refusal on none) with its name; the save writes only those fields
// of the lines and the bill stays approved.
TEST_P(SalesBillsTest, ApprovedSaleKeepsMobileAndPackageUpToDate)
{
    const struct {
        const char *bm, *mc, *jp;
    } packages[] = {{"01", "畅聊套餐", "CLTC"}, {"02", "畅享套餐", "CXTC"}};
    for (const auto& p : packages)
        db().insertRow(QStringLiteral("BM_TCLX"), {{QStringLiteral("BM"), QLatin1String(p.bm)},
                                                   {QStringLiteral("MC"), QString::fromUtf8(p.mc)},
                                                   {QStringLiteral("JP"), QLatin1String(p.jp)},
                                                   {QStringLiteral("QY_FLAG"), QStringLiteral("T")}});
    auto s = sale();
    BillDocument& doc = s->document();
    ASSERT_TRUE(s->enterGoods(0, QStringLiteral("CS")));
    ASSERT_TRUE(s->controller().approve()) << ui.lastText().toStdString();
    ASSERT_TRUE(doc.isApproved());
    RecordSet& l = doc.lines();

    EXPECT_TRUE(l.setText(0, QStringLiteral("SJHM"), QStringLiteral("13800000001")));
    struct Case {
        const char* text;
        const char* code; // "": none
        const char* name;
        bool taken;
    } cases[] = {{"01", "01", "畅聊套餐", true},
                 {"ZZ", "01", "畅聊套餐", false},   // unknown: refused, the package stays
                 {"tc", "02", "畅享套餐", true},    // both initials: the list, 02 chosen
                 {"clt", "01", "畅聊套餐", true},
                 {"", "", "", true}};              // cleared
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        CodeRequest asked;
        PickerWindows::global().code = [&](const PickerContext&, const CodeRequest& r) {
            asked = r;
            return std::optional<CodeChoice>(CodeChoice{QStringLiteral("02"), QStringLiteral("畅享套餐")});
        };
        ui.clear();
        EXPECT_EQ(l.setText(0, QStringLiteral("TCBM"), QString::fromLatin1(c.text)), c.taken);
        EXPECT_EQ(l.row(0).text(QStringLiteral("TCBM")), QLatin1String(c.code));
        EXPECT_EQ(l.row(0).text(QStringLiteral("TCMC")), QString::fromUtf8(c.name));
        EXPECT_EQ(ui.lastText(), c.taken ? QString() : noPackageMessage(QString::fromLatin1(c.text)));
        if (QLatin1String(c.text) == QLatin1String("tc")) {
            EXPECT_EQ(asked.table, QStringLiteral("BM_TCLX"));
            EXPECT_EQ(asked.filterText, QStringLiteral("tc"));
        }
    }
    ASSERT_TRUE(l.setText(0, QStringLiteral("TCBM"), QStringLiteral("02")));
    // A price changed on the approved bill is not written by its save.
    const Decimal price = l.row(0).decimal(QStringLiteral("DJ"));
    l.setValue(0, QStringLiteral("DJ"), dv("1"));
    EXPECT_TRUE(s->controller().hasPendingChanges());
    ASSERT_TRUE(s->controller().save(true)) << ui.lastText().toStdString();
    EXPECT_FALSE(s->controller().hasPendingChanges());
    db::Query q = db().query(QStringLiteral("select SJHM,TCBM,TCMC,DJ from XSD_MX where ID=?"), {doc.number()});
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.text(QStringLiteral("SJHM")), QStringLiteral("13800000001"));
    EXPECT_EQ(q.text(QStringLiteral("TCBM")), QStringLiteral("02"));
    EXPECT_EQ(q.text(QStringLiteral("TCMC")), QStringLiteral("畅享套餐"));
    EXPECT_EQ(q.decimal(QStringLiteral("DJ")), price);
    EXPECT_EQ(header(doc, "SH"), QStringLiteral("T"));

    // Un-approved elsewhere meanwhile: the save is refused.
    db().exec(QStringLiteral("update XSD_ZB set SH='F' where ID=?"), {doc.number()});
    l.setValue(0, QStringLiteral("SJHM"), QStringLiteral("13800000002"));
    EXPECT_FALSE(s->controller().save(true));
    EXPECT_TRUE(ui.lastText().contains(QStringLiteral("取消审核"))) << ui.lastText().toStdString();
}

// Two phones and a case to a member, paid part cash, part stored value:
// stock out at cost, the receivable, the member's points and card; the
// un-approval puts every value back exactly.
TEST_P(SalesBillsTest, ApprovalBooksStockReceivablePointsAndCardAndReversesExactly)
{
    auto snapshot = [this] {
        QStringList out;
        for (const char* f : {"LJXF", "LJJF", "CARD_YE", "CARD_XF", "YUSYE", "YINSYE", "SYJF"})
            out << partner("M1", f).toString();
        for (const char* serial : {"IMEI0001", "IMEI0002"})
            out << stockOf("PH", serial).toString() << stockOf("PH", serial, "KCJE").toString();
        out << stockOf("CS", "").toString() << stockOf("CS", "", "KCJE").toString();
        return out;
    };
    const QStringList before = snapshot();
    auto s = sale(salesIssueBill(), "M1", "04");
    ASSERT_TRUE(s->scan(QStringLiteral("IMEI0001")));
    ASSERT_TRUE(s->scan(QStringLiteral("IMEI0002")));
    ASSERT_TRUE(s->scan(QStringLiteral("CS")));
    BillDocument& doc = s->document();
    EXPECT_EQ(Decimal::fromVariant(doc.value(QStringLiteral("ZHJ"))), dec("3050"));
    {
        // What the allocation dialog does: 1000 cash, 1000 stored value.
        BillDocument::SettlementLock lock(doc);
        RecordSet* js = doc.settlement();
        for (int r = 0; r < js->rowCount(); ++r) {
            const int type = js->row(r).integer(QStringLiteral("LX"));
            js->setValue(r, QStringLiteral("JSJE"), type == 0 || type == 2 ? dv("1000") : QVariant());
        }
        doc.setValue(QStringLiteral("SK"), dv("2000"));
    }
    ASSERT_TRUE(s->controller().approve()) << ui.lastText().toStdString();
    EXPECT_EQ(header(doc, "SH"), QStringLiteral("T"));
    EXPECT_EQ(stockOf("PH", "IMEI0001"), dec("0"));
    EXPECT_EQ(stockOf("PH", "IMEI0002"), dec("0"));
    EXPECT_EQ(stockOf("CS", ""), dec("9"));
    EXPECT_EQ(stockOf("CS", "", "KCJE"), dec("180"));
    EXPECT_EQ(partner("M1", "YINSYE"), dec("1050"));
    EXPECT_EQ(partner("M1", "CARD_YE"), dec("500"));
    EXPECT_EQ(partner("M1", "CARD_XF"), dec("1000"));
    EXPECT_EQ(partner("M1", "LJXF"), dec("3050"));
    const Decimal points = Decimal::fromVariant(db().scalar(QStringLiteral("select BCJF from XSD_ZB where ID=?"), {doc.number()}));
    EXPECT_GT(points, Decimal());
    EXPECT_EQ(partner("M1", "LJJF"), points);
    EXPECT_EQ(scalar(QStringLiteral("select J2 from XSD_ZB where ID=?"), {doc.number()}), dec("1000"));

    ASSERT_TRUE(s->controller().unapprove()) << ui.lastText().toStdString();
    EXPECT_EQ(snapshot(), before);
}

// Once the planner has statistics (ANALYZE, PRAGMA optimize), a sale of
// many phones scanned one by one, saved and approved still seeks the rows it
// reads: no statement reads the stock or the sales whole, nor builds a Bloom
// filter over them.
TEST_P(SalesBillsTest, ManyScannedPhonesSeekTheirRowsOnAnAnalysedSet)
{
    if (kind() != db::DbKind::SQLite)
        GTEST_SKIP() << "SQLite's planner";
    db::Database& d = db();
    d.exec(QStringLiteral("with recursive n(i) as (select 1 union all select i+1 from n where i<20000) "
                          "insert into KC_KCDTB(CKBM,SPBM,YSBM,YSMC,CHKH,SXBM,KCSL,KCJE,CBJJ,DWBM) "
                          "select case when i%2=0 then '01' else '02' end,'PH','01','黑色','86'||(1000000+i),'S',1,"
                          "1000,1000,'S01' from n"));
    d.exec(QStringLiteral("with recursive n(i) as (select 1 union all select i+1 from n where i<20000) "
                          "insert into XSD_MX(ID,XH,SPBM,YSBM,CHKH,SL,DJ,JE) "
                          "select 'OLD'||(i/100),i%100+1,'PH','01','85'||(1000000+i),1,1500,1500 from n"));
    d.exec(QStringLiteral("analyze"));
    auto s = sale();
    const QStringList statements = test::sqliteStatementsRun(d, [&] {
        for (int i = 1; i <= 300; ++i)
            ASSERT_TRUE(s->scan(QStringLiteral("86%1").arg(1000000 + 2 * i))) << ui.lastText().toStdString();
        EXPECT_TRUE(s->controller().approve()) << ui.lastText().toStdString();
    });
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from KC_KCDTB where CKBM='01' and SPBM='PH' and KCSL=0")),
              Decimal(300));
    EXPECT_EQ(test::sqliteWholeTableReads(d, statements,
                                          {QStringLiteral("KC_KCDTB"), QStringLiteral("XSD_MX"), QStringLiteral("XSD_ZB")}),
              QStringList());
}

// The save settles the bill with the customer's terms read when the
// customer was taken, which the lines were priced with, even when another
// station changed them since; a bill opened from the database reads them
// again when it is saved.
TEST_P(SalesBillsTest, TheSaveKeepsTheTermsTheCustomerWasTakenWithAndAnOpenedBillReadsThem)
{
    auto s = sale(salesIssueBill(), "M1", "01");
    ASSERT_TRUE(s->enterGoods(0, QStringLiteral("CS")));
    BillDocument& doc = s->document();
    doc.header().setText(0, QStringLiteral("SK"), QStringLiteral("50"));
    db().exec(QStringLiteral("update BM_WLDW set SB_FLAG='T' where BM='M1'"));
    ASSERT_TRUE(s->controller().save(true)) << ui.lastText().toStdString();
    const QString number = doc.number();
    const Decimal taken = scalar(QStringLiteral("select BCJF from XSD_ZB where ID=?"), {number});
    EXPECT_GT(taken, Decimal());

    SalesBill again(db(), state, ui, salesIssueBill());
    ASSERT_TRUE(again.controller().moveTo(number)) << ui.lastText().toStdString();
    again.document().setValue(QStringLiteral("ZY"), QStringLiteral("again"));
    ASSERT_TRUE(again.controller().save(true)) << ui.lastText().toStdString();
    EXPECT_EQ(scalar(QStringLiteral("select BCJF from XSD_ZB where ID=?"), {number}), taken * Decimal(2));
}

// A member's sale sends the consumption message after the commit, with the
// card in use, the total and the points earned; a message that fails is
// reported and leaves the bill approved and posted.
TEST_P(SalesBillsTest, MemberSaleSendsTheConsumptionMessageAfterTheCommit)
{
    struct Recorder : MemberMessages {
        QStringList calls;
        bool fail = false;
        bool committed = false;
        db::Database* db = nullptr;
        QString bill;
        void sendTopUp(db::Database&, const QString&, const Decimal&) override {}
        void sendConsumption(db::Database&, const QString& member, const QString& card, const Decimal& amount,
                             const Decimal& points) override
        {
            committed = db->scalar(QStringLiteral("select SH from XSD_ZB where ID=?"), {bill}).toString() ==
                        QStringLiteral("T");
            calls << member + u'/' + card + u'/' + amount.toString() + u'/' + points.toString();
            if (fail)
                throw std::runtime_error("provider down");
        }
    } recorder;
    recorder.db = &db();
    installMemberMessages(&recorder);
    for (const bool fail : {false, true}) {
        SCOPED_TRACE(fail);
        recorder.fail = fail;
        recorder.calls.clear();
        ui.clear();
        auto s = sale(salesIssueBill(), "M1", "01");
        ASSERT_TRUE(s->scan(QStringLiteral("CS")));
        BillDocument& doc = s->document();
        doc.setValue(QStringLiteral("SK"), doc.value(QStringLiteral("ZHJ")));
        recorder.bill = doc.number();
        ASSERT_TRUE(s->controller().approve()) << ui.lastText().toStdString();
        EXPECT_EQ(header(doc, "SH"), QStringLiteral("T"));
        const QString points = scalar(QStringLiteral("select BCJF from XSD_ZB where ID=?"), {doc.number()}).toString();
        const QString total = scalar(QStringLiteral("select ZJE from XSD_ZB where ID=?"), {doc.number()}).toString();
        EXPECT_EQ(recorder.calls, QStringList{QStringLiteral("M1/K001/") + total + u'/' + points});
        EXPECT_TRUE(recorder.committed);
        EXPECT_EQ(ui.showed(QStringLiteral("发送短信失败！原因：provider down")), fail);
    }
    // Not a member: no message.
    recorder.calls.clear();
    auto s = sale(salesIssueBill(), "C1", "01");
    ASSERT_TRUE(s->scan(QStringLiteral("CS")));
    s->document().setValue(QStringLiteral("SK"), s->document().value(QStringLiteral("ZHJ")));
    ASSERT_TRUE(s->controller().approve()) << ui.lastText().toStdString();
    EXPECT_TRUE(recorder.calls.isEmpty());
    installMemberMessages(nullptr);
}

// The floor-price and below-cost refusals are told as the approval's failure.
const QString kRefused = QStringLiteral("审核通过失败！原因：");

// Each refusal of the approval with its text; the below-cost question with
// and without the low-price right and the warning option; a gift line is
// never checked; the bill stays saved and not approved.
TEST_P(SalesBillsTest, ApprovalRefusalsAndTheBelowCostQuestion)
{
    struct Case {
        const char* name;
        const char* price;
        const char* floor;
        bool gift;
        bool lowRight;
        bool warn;
        int answer; // -1 no question, 0 No, 1 Yes
        bool approved;
        QString message;
    } cases[] = {
        {"floor", "50", "60", false, true, false, -1, false, kRefused + floorPriceMessage(dec("60"))},
        {"below cost, no right", "15", "", false, false, false, -1, false, kRefused + belowCostMessage()},
        {"below cost, asked, No", "15", "", false, true, true, 0, false, QString()},
        {"below cost, asked, Yes", "15", "", false, true, true, 1, true, QString()},
        {"below cost, not asked", "15", "", false, true, false, -1, true, QString()},
        {"gift below floor and cost", "0", "60", true, false, false, -1, true, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        state.otherRights = QStringLiteral("'SJTZ','JETJ'") + (c.lowRight ? QStringLiteral(",'CanLowPrice'") : QString());
        state.warnBelowCost = c.warn;
        ui.clear();
        const Decimal stockBefore = stockOf("CS", "");
        auto s = sale();
        ASSERT_TRUE(s->enterGoods(0, QStringLiteral("CS")));
        RecordSet& l = s->document().lines();
        {
            BillDocument::RecalcGuard quiet(s->document());
            l.setValue(0, QStringLiteral("ZP"), c.gift ? QStringLiteral("T") : QStringLiteral("F"));
            l.setValue(0, QStringLiteral("DJ_ZDJ"), *c.floor ? dv(c.floor) : QVariant());
        }
        l.setValue(0, QStringLiteral("DJ"), dv(c.price));
        if (c.answer >= 0)
            c.answer ? ui.answerYes() : ui.answerNo();
        EXPECT_EQ(s->controller().approve(), c.approved) << ui.lastText().toStdString();
        EXPECT_EQ(header(s->document(), "SH"), c.approved ? QStringLiteral("T") : QStringLiteral("F"));
        if (!c.message.isEmpty()) {
            EXPECT_TRUE(ui.showed(c.message)) << ui.texts().join(QLatin1Char('|')).toStdString();
        }
        EXPECT_EQ(stockOf("CS", ""), c.approved ? stockBefore - Decimal(1) : stockBefore);
    }

    // A card payment above the money received.
    ui.clear();
    auto card = sale(salesIssueBill(), "M1", "04");
    ASSERT_TRUE(card->enterGoods(0, QStringLiteral("CS")));
    {
        // 50 from the card with 40 handed back in cash: received 10.
        BillDocument::SettlementLock lock(card->document());
        RecordSet* js = card->document().settlement();
        for (int r = 0; r < js->rowCount(); ++r) {
            const int type = js->row(r).integer(QStringLiteral("LX"));
            js->setValue(r, QStringLiteral("JSJE"), type == 0 ? dv("-40") : type == 2 ? dv("50") : QVariant());
        }
        card->document().setValue(QStringLiteral("SK"), dv("10"));
    }
    EXPECT_FALSE(card->controller().approve());
    EXPECT_TRUE(ui.showed(cardAmountAboveReceivedMessage())) << ui.texts().join(QLatin1Char('|')).toStdString();

    // A booked bill is not un-approved.
    ui.clear();
    state.otherRights = QStringLiteral("'SJTZ'");
    auto booked = sale();
    ASSERT_TRUE(booked->enterGoods(0, QStringLiteral("CS")));
    ASSERT_TRUE(booked->controller().approve()) << ui.lastText().toStdString();
    const Decimal bookedStock = stockOf("CS", "");
    db().exec(QStringLiteral("update XSD_ZB set PZH='V1' where ID=?"), {booked->document().number()});
    EXPECT_FALSE(booked->controller().unapprove());
    EXPECT_TRUE(ui.showed(voucherMessage()));
    EXPECT_EQ(stockOf("CS", ""), bookedStock);
}

// A card line takes no colour (YSBM NULL on the line, '' on the stock row)
// and its card number is typed in lower case (the stock row holds the
// normal form): it still gets its below-cost refusal and question.
TEST_P(SalesBillsTest, BelowCostReachesACardLineWithoutColour)
{
    test::addGoods(db(), QStringLiteral("NC"), QStringLiteral("充值卡"),
                   {{QStringLiteral("SXBM"), QStringLiteral("K")}, {QStringLiteral("LSJ"), dv("30")}});
    stock("NC", "K001", "1", "20", "20", "S01", "");
    struct Case {
        const char* name;
        bool lowRight;
        int answer; // -1 no question, 0 No
        QString message;
    } cases[] = {
        {"no right: refused", false, -1, kRefused + belowCostMessage()},
        {"right: asked, No", true, 0, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        state.otherRights = QStringLiteral("'SJTZ','JETJ'") + (c.lowRight ? QStringLiteral(",'CanLowPrice'") : QString());
        state.warnBelowCost = true;
        ui.clear();
        auto s = sale();
        ASSERT_TRUE(s->enterGoods(0, QStringLiteral("NC")));
        RecordSet& l = s->document().lines();
        {
            BillDocument::RecalcGuard quiet(s->document());
            l.setValue(0, QStringLiteral("YSBM"), QVariant());
            l.setValue(0, QStringLiteral("CHKH"), QStringLiteral("k001"));
        }
        l.setValue(0, QStringLiteral("DJ"), dv("15"));
        if (c.answer >= 0)
            ui.answerNo();
        EXPECT_FALSE(s->controller().approve());
        if (c.answer >= 0)
            EXPECT_TRUE(ui.showed(belowCostQuestion()) && ui.pendingAnswers() == 0) << ui.texts().join(QLatin1Char('|')).toStdString();
        else
            EXPECT_TRUE(ui.showed(c.message)) << ui.texts().join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(header(s->document(), "SH"), QStringLiteral("F"));
        EXPECT_EQ(stockOf("NC", "K001"), dec("1"));
    }
}

// The price checks hold until the commit: a cost raised by another station
// after the question read it refuses the approval inside the transaction
// (on the stock row as the posting reads it), and nothing is posted.
TEST_P(SalesBillsTest, ACostRaisedAfterTheQuestionRefusesInsideTheTransaction)
{
    state.otherRights = QStringLiteral("'SJTZ','JETJ'"); // no right to sell below cost
    BillDescriptor d = salesIssueBill();
    d.approvalQuestions << [](db::Database& db, const LoginState&, Interaction&, const BillDocument&) {
        db.exec(QStringLiteral("update KC_KCDTB set CBJJ=60 where SPBM='CS'")); // meanwhile, elsewhere
        return true;
    };
    auto s = sale(d);
    ASSERT_TRUE(s->enterGoods(0, QStringLiteral("CS"))); // 50, cost 20 when asked
    const Decimal before = stockOf("CS", "");
    ui.clear();
    EXPECT_FALSE(s->controller().approve());
    EXPECT_EQ(ui.lastText(), kRefused + belowCostMessage()) << ui.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(header(s->document(), "SH"), QStringLiteral("F"));
    EXPECT_EQ(stockOf("CS", ""), before);
    EXPECT_EQ(partner("C1", "YINSYE"), Decimal());
}

// Prices typed without SJTZ and a reduction without JETJ are refused; a sales order's prices pass into
// a sales issue only with the right, otherwise the issue prices the goods
// itself (serials never copied).
TEST_P(SalesBillsTest, PricesFollowThePriceRight)
{
    auto order = sale(salesOrderBill());
    ASSERT_TRUE(order->enterGoods(0, QStringLiteral("CS")));
    order->document().lines().setValue(0, QStringLiteral("DJ"), dv("30"));
    ASSERT_TRUE(order->controller().approve()) << ui.lastText().toStdString();
    const QString orderNo = order->document().number();
    const CopySource fromOrder = copySourcesFor(QStringLiteral("XSD")).first();

    auto withRight = sale();
    EXPECT_EQ(withRight->copyFrom(fromOrder, orderNo), 1);
    EXPECT_EQ(withRight->document().lines().row(0).decimal(QStringLiteral("DJ")), dec("30"));

    state.otherRights = QStringLiteral("'JETJ'");
    auto without = sale();
    EXPECT_EQ(without->copyFrom(fromOrder, orderNo), 1);
    EXPECT_EQ(without->document().lines().row(0).decimal(QStringLiteral("DJ")), dec("50"));
    EXPECT_FALSE(without->document().lines().setValue(0, QStringLiteral("DJ"), dv("20")));
    EXPECT_EQ(without->document().lines().row(0).decimal(QStringLiteral("DJ")), dec("50"));
    EXPECT_TRUE(without->document().lines().lastError().startsWith(QStringLiteral("对不起，您没有[")));

    // Without JETJ the amount due still follows the total; a typed reduction is refused.
    state.otherRights = QStringLiteral("'SJTZ'");
    auto noReduction = sale();
    ASSERT_TRUE(noReduction->enterGoods(0, QStringLiteral("CS")));
    EXPECT_EQ(Decimal::fromVariant(noReduction->document().value(QStringLiteral("YJS"))), dec("50"));
    EXPECT_FALSE(noReduction->document().header().setValue(0, QStringLiteral("TJE"), dv("5")));
    EXPECT_EQ(Decimal::fromVariant(noReduction->document().value(QStringLiteral("YJS"))), dec("50"));
}

// The manager's sign-off: the signer's code, hashed password, store,
// activity and SJTZ decide; a signed bill stores the new price and QDR.
TEST_P(SalesBillsTest, ManagerSignOff)
{
    employee("901", "店长", "T", "01", "'SJTZ'");
    employee("902", "店员", "T", "", "");
    employee("903", "前店长", "F", "01", "'SJTZ'");
    employee("904", "他店长", "T", "02", "'SJTZ'");
    auto s = sale();
    ASSERT_TRUE(s->enterGoods(0, QStringLiteral("CS")));
    ASSERT_TRUE(s->controller().save(true));
    struct Case {
        const char* code;
        const char* password;
        const char* message; // empty: signed
    } cases[] = {{"", "pw", "请先填写[签单人]！"},
                 {"901", "PW", "密码错,请重新填写！"},
                 {"902", "pw", "对不起，您没有["},
                 {"903", "pw", "[签单人]不是本店在用的员工！"},
                 {"904", "pw", "[签单人]不是本店在用的员工！"},
                 {"901", "pw", ""}};
    state.otherRights = QStringLiteral("'JETJ'"); // the clerk may not change prices; the signer may
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        ui.clear();
        const bool signed_ = s->signOff(QString::fromLatin1(c.code), QString::fromLatin1(c.password), {{0, dec("40")}});
        EXPECT_EQ(signed_, !*c.message);
        if (*c.message) {
            EXPECT_TRUE(ui.lastText().startsWith(QString::fromUtf8(c.message))) << ui.lastText().toStdString();
            EXPECT_EQ(header(s->document(), "QDR"), QString());
            EXPECT_EQ(s->document().lines().row(0).decimal(QStringLiteral("DJ")), dec("50"));
        }
    }
    EXPECT_EQ(header(s->document(), "QDR"), QStringLiteral("店长"));
    EXPECT_EQ(scalar(QStringLiteral("select DJ from XSD_MX where ID=?"), {s->document().number()}), dec("40"));
}

// The sign-off list: original price, discount, price and amount typed by a
// clerk without SJTZ go into the bill's line through its pricing engine, so
// the line stays consistent; a bad number, new or removed lines are
// refused; 退出 gives the bill its saved values back; a signer without the
// right keeps every typed value; the manager's confirm stores them.
TEST_P(SalesBillsTest, SignOffListRepricesThroughTheEngineDropsOrSigns)
{
    employee("901", "店长", "T", "01", "'SJTZ'");
    employee("902", "店员", "T", "01", "'JETJ'");
    auto s = sale();
    ASSERT_TRUE(s->enterGoods(0, QStringLiteral("CS")));
    BillDocument& doc = s->document();
    doc.lines().setValue(0, QStringLiteral("SL"), dv("2"));
    ASSERT_TRUE(s->controller().save(true)) << ui.lastText().toStdString();
    ASSERT_EQ(doc.lines().row(0).decimal(QStringLiteral("JE")), dec("100"));
    state.otherRights = QStringLiteral("'JETJ'"); // the clerk may not change prices

    SaleSignOff signOff(*s);
    RecordSet& l = signOff.lines();
    ASSERT_EQ(l.rowCount(), 1);
    EXPECT_TRUE(l.field(QStringLiteral("SPMC")).readOnly);
    EXPECT_TRUE(l.field(QStringLiteral("SL")).readOnly);
    EXPECT_FALSE(l.field(QStringLiteral("ZK")).readOnly);
    EXPECT_LT(l.appendRow(), 0);
    EXPECT_FALSE(l.deleteRow(0));
    ASSERT_EQ(l.rowCount(), 1);

    auto line = [&doc](const char* f) { return doc.lines().row(0).decimal(QLatin1String(f)); };
    struct Step {
        const char* field;
        const char* text;
        const char* price;
        const char* amount;
    };
    const Step steps[] = {{"ZK", "80", "40", "80"}, {"JE", "70", "35", "70"}, {"DJ", "45", "45", "90"},
                          {"YJ", "60", "54", "108"}};
    for (const Step& st : steps) {
        SCOPED_TRACE(st.field);
        EXPECT_TRUE(l.setText(0, QLatin1String(st.field), QLatin1String(st.text))) << l.lastError().toStdString();
        EXPECT_EQ(line("DJ"), dec(st.price));
        EXPECT_EQ(line("JE"), dec(st.amount));
        EXPECT_EQ(line("DJ") * line("SL"), line("JE"));
        for (const char* f : {"YJ", "ZK", "DJ", "JE", "HJ"})
            EXPECT_EQ(l.row(0).decimal(QLatin1String(f)), line(f)) << f;
    }
    EXPECT_FALSE(l.setText(0, QStringLiteral("DJ"), QStringLiteral("abc")));
    EXPECT_EQ(line("DJ"), dec("54"));

    // 退出: the bill as saved, nothing pending.
    signOff.drop();
    EXPECT_EQ(line("DJ"), dec("50"));
    EXPECT_EQ(line("JE"), dec("100"));
    EXPECT_EQ(l.row(0).decimal(QStringLiteral("DJ")), dec("50"));
    EXPECT_FALSE(doc.hasPendingChanges());

    ASSERT_TRUE(l.setText(0, QStringLiteral("ZK"), QStringLiteral("90")));
    ui.clear();
    EXPECT_FALSE(signOff.confirm(QStringLiteral("902"), QStringLiteral("pw")));
    EXPECT_TRUE(ui.lastText().startsWith(QStringLiteral("对不起，您没有["))) << ui.lastText().toStdString();
    EXPECT_EQ(line("DJ"), dec("45"));
    EXPECT_EQ(scalar(QStringLiteral("select DJ from XSD_MX where ID=?"), {doc.number()}), dec("50"));
    ASSERT_TRUE(signOff.confirm(QStringLiteral("901"), QStringLiteral("pw"))) << ui.lastText().toStdString();
    EXPECT_EQ(scalar(QStringLiteral("select DJ from XSD_MX where ID=?"), {doc.number()}), dec("45"));
    EXPECT_EQ(scalar(QStringLiteral("select JE from XSD_MX where ID=?"), {doc.number()}), dec("90"));
    EXPECT_EQ(header(doc, "QDR"), QStringLiteral("店长"));
    EXPECT_FALSE(doc.hasPendingChanges());
}

// The signer typed: one employee of the store by code or login name fills
// the name; several open the picker with the typed text; an employee of
// another store is not among them (the picker opens, cancelled: no name).
TEST_P(SalesBillsTest, SignerIsFoundAmongTheStoresEmployees)
{
    const struct {
        const char* code;
        const char* name;
        const char* login;
        const char* store;
    } staff[] = {{"901", "店长", "dz1", "01"}, {"905", "副店长", "dz2", ""}, {"904", "他店长", "dz4", "02"}};
    for (const auto& e : staff) {
        db().exec(QStringLiteral("delete from BM_YG where BM=?"), {QString::fromLatin1(e.code)});
        db().insertRow(QStringLiteral("BM_YG"), {{QStringLiteral("BM"), QString::fromLatin1(e.code)},
                                                 {QStringLiteral("MC"), QString::fromUtf8(e.name)},
                                                 {QStringLiteral("DLMC"), QString::fromLatin1(e.login)},
                                                 {QStringLiteral("QY_FLAG"), QStringLiteral("T")},
                                                 {QStringLiteral("MRCK"), QString::fromLatin1(e.store)}});
    }
    auto s = sale();
    ASSERT_TRUE(s->enterGoods(0, QStringLiteral("CS")));
    ASSERT_TRUE(s->controller().save(true));
    SaleSignOff signOff(*s);
    QList<EmployeeRequest> asked;
    std::optional<EmployeeChoice> answer;
    PickerWindows::global().employee = [&](const PickerContext&, const EmployeeRequest& r) {
        asked.append(r);
        return answer;
    };
    struct Case {
        const char* typed;
        bool picker;
        const char* pick; // the picker's answer, empty: cancelled
        bool found;
        const char* code;
        const char* name;
    };
    const Case cases[] = {{"901", false, "", true, "901", "店长"},
                          {"dz2", false, "", true, "905", "副店长"},
                          {"dz", true, "905", true, "905", "副店长"},
                          {"dz4", true, "", false, "dz4", ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        asked.clear();
        answer = *c.pick ? std::optional<EmployeeChoice>(EmployeeChoice{QString::fromLatin1(c.pick), QStringLiteral("副店长"), {}})
                         : std::nullopt;
        QString code = QString::fromLatin1(c.typed), name = QStringLiteral("old");
        EXPECT_EQ(signOff.findSigner(code, code, name), c.found);
        EXPECT_EQ(code, QString::fromLatin1(c.code));
        EXPECT_EQ(name, QString::fromUtf8(c.name));
        ASSERT_EQ(asked.size(), c.picker ? 1 : 0);
        if (c.picker) {
            EXPECT_EQ(asked[0].title, QStringLiteral("签单人"));
            EXPECT_EQ(asked[0].warehouse, QStringLiteral("01"));
            EXPECT_EQ(asked[0].filterText, QString::fromLatin1(c.typed));
        }
    }
    PickerWindows::global().clear();
}

// The order's advance: not below 0 and at most the total; approval opens
// it (WJS) and books YUSYE, un-approval takes both back.
TEST_P(SalesBillsTest, OrderAdvance)
{
    auto s = sale(salesOrderBill());
    ASSERT_TRUE(s->enterGoods(0, QStringLiteral("CS")));
    BillDocument& doc = s->document();
    EXPECT_EQ(doc.lines().row(0).decimal(QStringLiteral("KCSL")), dec("10"));
    doc.setValue(QStringLiteral("YJS"), dv("-1"));
    EXPECT_FALSE(s->controller().approve());
    EXPECT_EQ(ui.lastText(), QStringLiteral("[预收]不能为负数！"));
    EXPECT_EQ(partner("C1", "YUSYE"), dec("0"));
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from XDD_ZB where ID=?"), {doc.number()}), dec("0"));
    doc.setValue(QStringLiteral("YJS"), dv("80"));
    EXPECT_FALSE(s->controller().save(true));
    EXPECT_EQ(ui.lastText(), QStringLiteral("[预收]不能大于[总合计]！"));
    doc.setValue(QStringLiteral("YJS"), dv("30"));
    ASSERT_TRUE(s->controller().approve()) << ui.lastText().toStdString();
    EXPECT_EQ(scalar(QStringLiteral("select WJS from XDD_ZB where ID=?"), {doc.number()}), dec("30"));
    EXPECT_EQ(partner("C1", "YUSYE"), dec("30"));
    ASSERT_TRUE(s->controller().unapprove()) << ui.lastText().toStdString();
    EXPECT_EQ(partner("C1", "YUSYE"), dec("0"));
}

// A request from an approved order: only lines short of the stock recorded
// on them when the order was taken, SL = the order's quantity minus the
// present stock (a line the stock has covered since asks for nothing),
// priced at the retail price; the same order gives the same request; the
// order can no longer be un-approved; the request's approval only sets its
// stamp.
TEST_P(SalesBillsTest, ReplenishmentFromAnOrder)
{
    test::addGoods(db(), QStringLiteral("AC"), QStringLiteral("耳机"),
                   {{QStringLiteral("SXBM"), QStringLiteral("P")}, {QStringLiteral("LSJ"), dv("150")}});
    auto s = sale(salesOrderBill());
    ASSERT_TRUE(s->enterGoods(0, QStringLiteral("PH")));
    s->document().lines().setValue(0, QStringLiteral("YSBM"), QStringLiteral("01"));
    s->document().lines().setValue(0, QStringLiteral("SL"), dv("5"));
    s->document().lines().appendRow();
    ASSERT_TRUE(s->enterGoods(1, QStringLiteral("CS"))); // 1 of the 10 recorded
    s->document().lines().appendRow();
    ASSERT_TRUE(s->enterGoods(2, QStringLiteral("AC"))); // none in stock
    s->document().lines().setValue(2, QStringLiteral("YSBM"), QStringLiteral("01"));
    s->document().lines().setValue(2, QStringLiteral("SL"), dv("4"));
    EXPECT_EQ(s->document().lines().row(2).decimal(QStringLiteral("KCSL")), dec("0"));
    const QString orderNo = s->document().number();
    ASSERT_TRUE(s->controller().save(true)) << ui.lastText().toStdString();
    EXPECT_EQ(generateReplenishment(db(), state, ui, orderNo), QString()); // not approved
    ASSERT_TRUE(s->controller().approve()) << ui.lastText().toStdString();
    // Since the order: the cases sold out, 6 sets came in.
    db().exec(QStringLiteral("update KC_KCDTB set KCSL=0 where SPBM='CS'"));
    stock("AC", "", "6", "600", "100", "S01");

    const QString request = generateReplenishment(db(), state, ui, orderNo);
    ASSERT_FALSE(request.isEmpty()) << ui.lastText().toStdString();
    db::Query q = db().query(QStringLiteral("select SPBM,SL,DJ,JE from BHD_MX where ID=? order by XH"), {request});
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.text(QStringLiteral("SPBM")), QStringLiteral("PH"));
    EXPECT_EQ(q.decimal(QStringLiteral("SL")), dec("3"));
    EXPECT_EQ(q.decimal(QStringLiteral("DJ")), dec("1500"));
    EXPECT_EQ(q.decimal(QStringLiteral("JE")), dec("4500"));
    EXPECT_FALSE(q.next());
    EXPECT_EQ(db().scalar(QStringLiteral("select ID_XDD from BHD_ZB where ID=?"), {request}).toString(), orderNo);
    EXPECT_EQ(generateReplenishment(db(), state, ui, orderNo), request);

    EXPECT_FALSE(s->controller().unapprove());
    EXPECT_EQ(ui.lastText(), orderReplenishedMessage(request));

    BillController r(db(), state, ui, replenishmentBill());
    ASSERT_TRUE(r.moveTo(request));
    ASSERT_TRUE(r.approve()) << ui.lastText().toStdString();
    EXPECT_EQ(db().scalar(QStringLiteral("select SH from BHD_ZB where ID=?"), {request}).toString(), QStringLiteral("T"));
    db().exec(QStringLiteral("update KC_KCDTB set KCSL=10 where SPBM='CS'"));

    // An order whose goods are all in stock asks for nothing.
    auto full = sale(salesOrderBill());
    ASSERT_TRUE(full->enterGoods(0, QStringLiteral("CS")));
    ASSERT_TRUE(full->controller().approve()) << ui.lastText().toStdString();
    EXPECT_EQ(generateReplenishment(db(), state, ui, full->document().number()), QString());
    EXPECT_EQ(ui.lastText(), nothingToReplenishMessage());
}

// A sold serial that came into stock again (here a receipt into another
// warehouse) cannot come back by un-approving the sale: it would be in stock
// twice. A serial scanned in another case or width is the stock's serial.
TEST_P(SalesBillsTest, UnapprovalRefusesASerialThatIsInStockAgain)
{
    auto s = sale(salesIssueBill(), "C1", "01");
    ASSERT_TRUE(s->scan(QStringLiteral("IMEI0001")));
    ASSERT_TRUE(s->controller().approve()) << ui.lastText().toStdString();
    EXPECT_EQ(stockOf("PH", "IMEI0001"), dec("0"));

    db().insertRow(QStringLiteral("KC_KCDTB"), {{QStringLiteral("CKBM"), QStringLiteral("02")},
                                                {QStringLiteral("SPBM"), QStringLiteral("PH")},
                                                {QStringLiteral("YSBM"), QStringLiteral("01")},
                                                {QStringLiteral("CHKH"), QStringLiteral("IMEI0001")},
                                                {QStringLiteral("KCSL"), dv("1")},
                                                {QStringLiteral("KCJE"), dv("1000")}});
    ui.clear();
    EXPECT_FALSE(s->controller().unapprove());
    EXPECT_TRUE(ui.lastText().contains(QStringLiteral("当前行商品的串号重复！"))) << ui.lastText().toStdString();
    EXPECT_EQ(stockOf("PH", "IMEI0001"), dec("0"));
    EXPECT_EQ(header(s->document(), "SH"), QStringLiteral("T"));

    // Gone from the other warehouse again: the sale comes back.
    db().exec(QStringLiteral("update KC_KCDTB set KCSL=0 where CKBM='02'"));
    ASSERT_TRUE(s->controller().unapprove()) << ui.lastText().toStdString();
    EXPECT_EQ(stockOf("PH", "IMEI0001"), dec("1"));

    auto other = sale(salesIssueBill(), "C1", "01");
    ASSERT_TRUE(other->scan(QStringLiteral(" ｉｍｅｉ0002"))) << ui.lastText().toStdString();
    EXPECT_EQ(other->document().lines().row(0).text(QStringLiteral("CHKH")), QStringLiteral("IMEI0002"));
}

// A return copied from a member's approved sale (customer and lines as
// sold, no serials), one phone typed back: stock in at its cost, the
// payable, the member's consumption and card taken back, all reversed by
// the un-approval; a serial still in stock is refused.
TEST_P(SalesBillsTest, ReturnOfACopiedSaleReversesTheMember)
{
    state.billRights += QStringLiteral(",") + lc::test::clerkWithBillRights({QStringLiteral("XTD")}).billRights;
    auto s = sale(salesIssueBill(), "M1", "04");
    ASSERT_TRUE(s->scan(QStringLiteral("IMEI0001")));
    ASSERT_TRUE(s->scan(QStringLiteral("IMEI0002")));
    {
        BillDocument::SettlementLock lock(s->document());
        RecordSet* js = s->document().settlement();
        for (int r = 0; r < js->rowCount(); ++r)
            js->setValue(r, QStringLiteral("JSJE"), js->row(r).integer(QStringLiteral("LX")) == 2 ? dv("1000") : QVariant());
        s->document().setValue(QStringLiteral("SK"), dv("1000"));
    }
    ASSERT_TRUE(s->controller().approve()) << ui.lastText().toStdString();
    auto snapshot = [this] {
        QStringList out;
        for (const char* f : {"LJXF", "LJJF", "CARD_YE", "CARD_XF", "YUSYE", "YINFYE"})
            out << partner("M1", f).toString();
        out << stockOf("PH", "IMEI0001").toString() << stockOf("PH", "IMEI0001", "KCJE").toString();
        return out;
    };
    const QStringList afterSale = snapshot();

    auto r = sale(salesReturnBill(), "C1", "04");
    EXPECT_EQ(r->copyFrom(copySourcesFor(QStringLiteral("XTD")).first(), s->document().number()), 2);
    BillDocument& doc = r->document();
    EXPECT_EQ(doc.text(QStringLiteral("DWBM")), QStringLiteral("M1"));
    RecordSet& l = doc.lines();
    EXPECT_TRUE(l.row(0).text(QStringLiteral("CHKH")).isEmpty());
    EXPECT_EQ(l.row(0).decimal(QStringLiteral("CBJJ")), dec("1000"));
    ASSERT_TRUE(l.deleteRow(1));
    l.setValue(0, QStringLiteral("CHKH"), QStringLiteral("IMEI0001"));
    {
        // 500 back to the card, 1000 owed.
        BillDocument::SettlementLock lock(doc);
        RecordSet* js = doc.settlement();
        for (int i = 0; i < js->rowCount(); ++i)
            js->setValue(i, QStringLiteral("JSJE"), js->row(i).integer(QStringLiteral("LX")) == 2 ? dv("500") : QVariant());
        doc.setValue(QStringLiteral("XJS"), dv("500"));
    }
    ASSERT_TRUE(r->controller().approve()) << ui.lastText().toStdString();
    EXPECT_EQ(stockOf("PH", "IMEI0001"), dec("1"));
    EXPECT_EQ(stockOf("PH", "IMEI0001", "KCJE"), dec("1000"));
    EXPECT_EQ(partner("M1", "YINFYE"), dec("1000"));
    EXPECT_EQ(partner("M1", "LJXF"), dec("1500"));
    EXPECT_EQ(partner("M1", "CARD_YE"), dec("1000"));
    EXPECT_GE(scalar(QStringLiteral("select BCJF from XTD_ZB where ID=?"), {doc.number()}), Decimal());
    EXPECT_LE(partner("M1", "LJJF"), Decimal::fromVariant(QVariant(afterSale[1])));
    ASSERT_TRUE(r->controller().unapprove()) << ui.lastText().toStdString();
    EXPECT_EQ(snapshot(), afterSale);

    // A serial still in stock comes back twice: refused, nothing moved.
    auto twice = sale(salesReturnBill(), "C1", "01");
    ASSERT_TRUE(twice->enterGoods(0, QStringLiteral("CS")));
    twice->document().lines().setValue(0, QStringLiteral("SPBM"), QStringLiteral("PH"));
    twice->document().lines().setValue(0, QStringLiteral("YSBM"), QStringLiteral("01"));
    twice->document().lines().setValue(0, QStringLiteral("CHKH"), QStringLiteral("IMEI0001"));
    ASSERT_TRUE(r->controller().approve()) << ui.lastText().toStdString(); // IMEI0001 back in stock
    EXPECT_FALSE(twice->controller().approve());
    EXPECT_TRUE(ui.lastText().contains(QStringLiteral("当前行商品的串号重复！"))) << ui.lastText().toStdString();
    EXPECT_EQ(stockOf("PH", "IMEI0001"), dec("1"));

    // A refund above the amount due.
    auto over = sale(salesReturnBill(), "C1", "01");
    ASSERT_TRUE(over->enterGoods(0, QStringLiteral("CS")));
    over->document().setValue(QStringLiteral("XJS"), dv("80"));
    EXPECT_FALSE(over->controller().save(true));
    EXPECT_EQ(ui.lastText(), refundAboveDueMessage());
}

// A wholesale sale of a clerk holding CanUsePFJ stays wholesale at the
// wholesale price through its save and approval, on the issue, the order
// and the return; without the right its save is refused and nothing is
// stored.
TEST_P(SalesBillsTest, WholesaleSaleStaysWholesaleAndNeedsTheRight)
{
    const QString wholesale = QStringLiteral("批发");
    const struct {
        const BillDescriptor* kind;
        const char* table;
    } kinds[] = {{&salesIssueBill(), "XSD"}, {&salesOrderBill(), "XDD"}, {&salesReturnBill(), "XTD"}};
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.table);
        const QString zb = QString::fromLatin1(k.table) + QStringLiteral("_ZB");
        const QString mx = QString::fromLatin1(k.table) + QStringLiteral("_MX");
        state.otherRights = QStringLiteral("'SJTZ','JETJ','CanUsePFJ'");
        auto s = sale(*k.kind);
        s->document().setValue(QStringLiteral("LX"), wholesale);
        ASSERT_TRUE(s->enterGoods(0, QStringLiteral("CS")));
        EXPECT_EQ(s->document().lines().row(0).decimal(QStringLiteral("DJ")), dec("40"));
        ASSERT_TRUE(s->controller().save(true)) << ui.lastText().toStdString();
        ASSERT_TRUE(s->controller().approve()) << ui.lastText().toStdString();
        const QString no = s->document().number();
        EXPECT_EQ(db().scalar(QStringLiteral("select LX from %1 where ID=?").arg(zb), {no}).toString(), wholesale);
        EXPECT_EQ(scalar(QStringLiteral("select DJ from %1 where ID=?").arg(mx), {no}), dec("40"));
        EXPECT_EQ(s->document().text(QStringLiteral("LX")), wholesale);

        state.otherRights = QStringLiteral("'SJTZ','JETJ'");
        ui.clear();
        auto refused = sale(*k.kind);
        refused->document().setValue(QStringLiteral("LX"), wholesale);
        ASSERT_TRUE(refused->enterGoods(0, QStringLiteral("CS")));
        EXPECT_FALSE(refused->controller().save(true));
        EXPECT_TRUE(ui.lastText().startsWith(QStringLiteral("对不起，您没有["))) << ui.lastText().toStdString();
        EXPECT_EQ(scalar(QStringLiteral("select count(*) from %1 where ID=?").arg(zb), {refused->document().number()}),
                  dec("0"));
    }
}

// Goods of 10 units worth 900 (cost 90) go out at that cost whichever way
// they came into the sale: typed, scanned, through the window's line
// entry, or copied from an order or a sale with or without the price
// right; selling 2 leaves 8 worth 720 at 90.
TEST_P(SalesBillsTest, EveryRouteIntoASaleLineTakesTheStockCost)
{
    test::addGoods(db(), QStringLiteral("AC"), QStringLiteral("耳机"),
                   {{QStringLiteral("SXBM"), QStringLiteral("P")}, {QStringLiteral("LSJ"), dv("150")},
                    {QStringLiteral("JJ"), dv("70")}});
    const auto resetStock = [this] {
        db().exec(QStringLiteral("delete from KC_KCDTB where SPBM='AC'"));
        stock("AC", "", "10", "900", "90", "S01");
    };
    resetStock();
    // The sources: an approved order and an approved sale of 2.
    auto order = sale(salesOrderBill());
    ASSERT_TRUE(order->enterGoods(0, QStringLiteral("AC")));
    order->document().lines().setValue(0, QStringLiteral("SL"), dv("2"));
    ASSERT_TRUE(order->controller().approve()) << ui.lastText().toStdString();
    auto sold = sale();
    ASSERT_TRUE(sold->enterGoods(0, QStringLiteral("AC")));
    sold->document().lines().setValue(0, QStringLiteral("SL"), dv("2"));
    ASSERT_TRUE(sold->controller().approve()) << ui.lastText().toStdString();
    const QList<CopySource> sources = copySourcesFor(QStringLiteral("XSD"));

    enum Route { Typed, Scanned, WindowEntry, FromOrder, FromSale };
    const struct {
        const char* name;
        Route route;
        bool priceRight;
    } cases[] = {{"typed", Typed, true},          {"scanned", Scanned, true},
                 {"window entry", WindowEntry, true}, {"order, prices kept", FromOrder, true},
                 {"sale, prices kept", FromSale, true}, {"order, re-priced", FromOrder, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        resetStock();
        state.otherRights = c.priceRight ? QStringLiteral("'SJTZ','JETJ'") : QStringLiteral("'JETJ'");
        auto s = sale();
        RecordSet& l = s->document().lines();
        switch (c.route) {
        case Typed:
            ASSERT_TRUE(s->enterGoods(0, QStringLiteral("AC")));
            break;
        case Scanned:
            ASSERT_TRUE(s->scan(QStringLiteral("AC")));
            break;
        case WindowEntry: {
            LineEntry entry(db(), state, ui, s->document());
            ASSERT_TRUE(entry.enterGoods(0, QStringLiteral("AC"), EntryBy::Typed));
            break;
        }
        case FromOrder:
            ASSERT_EQ(s->copyFrom(sources.at(0), order->document().number()), 1);
            break;
        case FromSale:
            ASSERT_EQ(s->copyFrom(sources.at(1), sold->document().number()), 1);
            break;
        }
        if (c.route == Typed || c.route == Scanned || c.route == WindowEntry)
            l.setValue(0, QStringLiteral("SL"), dv("2"));
        EXPECT_EQ(l.row(0).decimal(QStringLiteral("CBJJ")), dec("90"));
        EXPECT_EQ(l.row(0).decimal(QStringLiteral("XSCB")), dec("180"));
        ASSERT_TRUE(s->controller().approve()) << ui.lastText().toStdString();
        EXPECT_EQ(scalar(QStringLiteral("select XSCB from XSD_MX where ID=?"), {s->document().number()}), dec("180"));
        EXPECT_EQ(stockOf("AC", ""), dec("8"));
        EXPECT_EQ(stockOf("AC", "", "KCJE"), dec("720"));
        EXPECT_EQ(stockOf("AC", "", "CBJJ"), dec("90"));
    }
}

// A return line typed by hand (by the engine or the window's line entry)
// is goods coming back from the customer: no serial and no cost from the
// warehouse's only stock row, but the purchase price and the first active
// colour.
// The back-office return takes back the points of all its money but the
// points part, its expense part included, as the till's return does (a sale
// leaves the expense part out).
TEST_P(SalesBillsTest, AReturnTakesBackThePointsOfItsExpensePartToo)
{
    state.amountPerPoint = Decimal(10);
    state.pointsDecimals = 2;
    const struct {
        const BillDescriptor* kind;
        const char* earned;
    } cases[] = {{&salesReturnBill(), "30"}, {&salesIssueBill(), "20"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind->kind.toStdString());
        auto r = sale(*c.kind, "M1", "04");
        ASSERT_TRUE(r->enterGoods(0, QStringLiteral("CS")));
        BillDocument& doc = r->document();
        doc.lines().setValue(0, QStringLiteral("SL"), dv("6"));
        ASSERT_EQ(doc.lines().row(0).decimal(QStringLiteral("JE")), dec("300"));
        {
            BillDocument::SettlementLock lock(doc);
            RecordSet* js = doc.settlement();
            for (int i = 0; i < js->rowCount(); ++i) {
                const int type = js->row(i).integer(QStringLiteral("LX"));
                js->setValue(i, QStringLiteral("JSJE"), type == 0 ? dv("200") : type == 6 ? dv("100") : QVariant());
            }
            doc.setValue(c.kind == &salesIssueBill() ? QStringLiteral("SK") : QStringLiteral("XJS"), dv("300"));
        }
        ASSERT_TRUE(r->controller().save(true)) << ui.lastText().toStdString();
        EXPECT_EQ(scalar(QStringLiteral("select J6 from %1 where ID=?").arg(c.kind->headerTable), {doc.number()}),
                  dec("100"));
        EXPECT_EQ(scalar(QStringLiteral("select BCJF from %1 where ID=?").arg(c.kind->headerTable), {doc.number()}),
                  dec(c.earned));
    }
}

TEST_P(SalesBillsTest, ReturnLineTypedByHandTakesThePurchasePriceAndNoSerial)
{
    db().exec(QStringLiteral("delete from BM_YS"));
    test::addColour(db(), QStringLiteral("05"), QStringLiteral("红色"));
    test::addColour(db(), QStringLiteral("02"), QStringLiteral("白色"));
    test::addGoods(db(), QStringLiteral("WT"), QStringLiteral("手表"),
                   {{QStringLiteral("SXBM"), QStringLiteral("S")}, {QStringLiteral("LSJ"), dv("500")},
                    {QStringLiteral("JJ"), dv("300")}});
    stock("WT", "W0001", "1", "280", "280", "S01", "05");
    for (const bool window : {false, true}) {
        SCOPED_TRACE(window ? "window entry" : "engine");
        auto r = sale(salesReturnBill());
        if (window) {
            LineEntry entry(db(), state, ui, r->document());
            ASSERT_TRUE(entry.enterGoods(0, QStringLiteral("WT"), EntryBy::Typed));
        } else {
            ASSERT_TRUE(r->enterGoods(0, QStringLiteral("WT")));
        }
        const RecordRow line = r->document().lines().row(0);
        EXPECT_TRUE(line.text(QStringLiteral("CHKH")).isEmpty()) << line.text(QStringLiteral("CHKH")).toStdString();
        EXPECT_EQ(line.decimal(QStringLiteral("CBJJ")), dec("300"));
        EXPECT_EQ(line.text(QStringLiteral("YSBM")), QStringLiteral("02"));
        EXPECT_EQ(line.text(QStringLiteral("YSMC")), QStringLiteral("白色"));
        EXPECT_TRUE(line.text(QStringLiteral("DWBM")).isEmpty());
        EXPECT_EQ(line.decimal(QStringLiteral("DJ")), dec("500"));
    }
}

// Ticking 赠品 on a line zeroes its amounts and the bill's totals, untick
// gives them back (issue, order, return); a gift sold below its floor price
// and cost is approved, goes out of stock at its cost and is owed nothing.
TEST_P(SalesBillsTest, GiftTickZeroesTheLineAndSkipsThePriceChecks)
{
    for (const BillDescriptor* kind : {&salesIssueBill(), &salesOrderBill(), &salesReturnBill()}) {
        SCOPED_TRACE(kind->kind.toStdString());
        auto s = sale(*kind);
        ASSERT_TRUE(s->enterGoods(0, QStringLiteral("CS")));
        RecordSet& l = s->document().lines();
        l.setValue(0, QStringLiteral("SL"), dv("2"));
        EXPECT_EQ(Decimal::fromVariant(s->document().value(QStringLiteral("ZHJ"))), dec("100"));
        ASSERT_TRUE(l.setValue(0, QStringLiteral("ZP"), QStringLiteral("T")));
        for (const char* f : {"JE", "SE", "HJ"})
            EXPECT_EQ(l.row(0).decimal(QLatin1String(f)), Decimal()) << f;
        EXPECT_EQ(Decimal::fromVariant(s->document().value(QStringLiteral("ZJE"))), Decimal());
        EXPECT_EQ(Decimal::fromVariant(s->document().value(QStringLiteral("ZHJ"))), Decimal());
        ASSERT_TRUE(l.setValue(0, QStringLiteral("ZP"), QStringLiteral("F")));
        EXPECT_EQ(l.row(0).decimal(QStringLiteral("JE")), dec("100"));
        EXPECT_EQ(Decimal::fromVariant(s->document().value(QStringLiteral("ZHJ"))), dec("100"));
    }

    state.otherRights = QStringLiteral("'SJTZ','JETJ'"); // no right to sell below cost
    const Decimal receivable = partner("C1", "YINSYE");
    auto s = sale();
    ASSERT_TRUE(s->enterGoods(0, QStringLiteral("CS")));
    RecordSet& l = s->document().lines();
    {
        BillDocument::RecalcGuard quiet(s->document());
        l.setValue(0, QStringLiteral("DJ_ZDJ"), dv("60"));
    }
    l.setValue(0, QStringLiteral("DJ"), dv("10"));
    l.setValue(0, QStringLiteral("ZP"), QStringLiteral("T"));
    ASSERT_TRUE(s->controller().approve()) << ui.lastText().toStdString();
    EXPECT_EQ(scalar(QStringLiteral("select ZHJ from XSD_ZB where ID=?"), {s->document().number()}), Decimal());
    EXPECT_EQ(scalar(QStringLiteral("select XSCB from XSD_MX where ID=?"), {s->document().number()}), dec("20"));
    EXPECT_EQ(stockOf("CS", ""), dec("9"));
    EXPECT_EQ(stockOf("CS", "", "KCJE"), dec("180"));
    EXPECT_EQ(partner("C1", "YINSYE"), receivable);
}

// A new bill date moves every warranty end to the date + 30 days a month,
// a serial line's and a typed line's alike, and the approval stores it;
// lines without warranty keep none.
TEST_P(SalesBillsTest, BillDateChangeMovesTheWarrantyEnds)
{
    auto s = sale();
    ASSERT_TRUE(s->scan(QStringLiteral("IMEI0001")));
    ASSERT_TRUE(s->scan(QStringLiteral("CS")));
    s->document().lines().appendRow();
    ASSERT_TRUE(s->enterGoods(2, QStringLiteral("PH")));
    const QDate date(2024, 2, 1);
    s->document().setValue(QStringLiteral("RQ"), QDateTime(date, QTime(9, 0)));
    RecordSet& l = s->document().lines();
    EXPECT_EQ(l.row(0).value(QStringLiteral("BXQZ")).toDateTime().date(), date.addDays(360));
    EXPECT_TRUE(l.row(1).isNull(QStringLiteral("BXQZ")));
    EXPECT_EQ(l.row(2).value(QStringLiteral("BXQZ")).toDateTime().date(), date.addDays(360));
    l.deleteRow(2);
    ASSERT_TRUE(s->controller().approve()) << ui.lastText().toStdString();
    db::Query q = db().query(QStringLiteral("select BXQZ from XSD_MX where ID=? and SPBM='PH'"), {s->document().number()});
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.dateTime(QStringLiteral("BXQZ")).date(), date.addDays(360));
}

// Each sales kind driven by its descriptor and a BillController alone (no
// window, no SalesBill) keeps every sales rule: goods set on a line are
// priced for the customer; a price typed without SJTZ is refused; the
// issue's and the return's reduction needs JETJ; a wholesale bill is priced wholesale and
// refused at the save without CanUsePFJ (the cursor on the sale type); the
// issue's and the return's settlement check refuses stored value for a
// customer who is no member; an incomplete line puts the cursor on its field.
TEST_P(SalesBillsTest, DescriptorAndControllerAloneKeepEverySalesRule)
{
    const QString missingRight = QStringLiteral("对不起，您没有[");
    enum Reduction { NeedsRight, None }; // the order has no reduction
    const struct {
        const BillDescriptor* kind;
        Reduction reduction;
        bool settlementChecked;
    } kinds[] = {{&salesIssueBill(), NeedsRight, true}, {&salesOrderBill(), None, false}, {&salesReturnBill(), NeedsRight, true}};
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.kind->kind.toStdString());
        const QString zb = k.kind->headerTable;
        const auto open = [&](const char* rights, const char* method = "01") {
            state.otherRights = QString::fromLatin1(rights);
            auto c = std::make_unique<BillController>(db(), state, ui, *k.kind);
            EXPECT_TRUE(c->newBill()) << ui.lastText().toStdString();
            BillDocument& doc = c->document();
            doc.setValue(QStringLiteral("DWBM"), QStringLiteral("C1"));
            doc.setValue(QStringLiteral("BMBM"), QStringLiteral("01"));
            doc.setValue(QStringLiteral("JBRBM"), QStringLiteral("001"));
            doc.setValue(QStringLiteral("JSFSBM"), QString::fromLatin1(method));
            EXPECT_TRUE(doc.lines().setValue(0, QStringLiteral("SPBM"), QStringLiteral("CS")));
            return c;
        };
        const auto stored = [&](const BillController& c) {
            return scalar(QStringLiteral("select count(*) from %1 where ID=?").arg(zb), {c.document().number()});
        };

        // The price right.
        auto noPrices = open("'JETJ','CanUsePFJ'");
        RecordSet& l = noPrices->document().lines();
        EXPECT_EQ(l.row(0).decimal(QStringLiteral("DJ")), dec("50"));
        EXPECT_FALSE(l.setValue(0, QStringLiteral("DJ"), dv("30")));
        EXPECT_TRUE(l.lastError().startsWith(missingRight)) << l.lastError().toStdString();
        EXPECT_EQ(l.row(0).decimal(QStringLiteral("DJ")), dec("50"));
        auto prices = open("'SJTZ','JETJ'");
        EXPECT_TRUE(prices->document().lines().setValue(0, QStringLiteral("DJ"), dv("30")));
        EXPECT_EQ(Decimal::fromVariant(prices->document().value(QStringLiteral("ZHJ"))), dec("30"));
        ASSERT_TRUE(prices->save(true)) << ui.lastText().toStdString();
        EXPECT_FALSE(prices->lastRefusal().refused());

        // The reduction right.
        if (k.reduction != None) {
            auto noReduction = open("'SJTZ'");
            EXPECT_FALSE(noReduction->document().header().setValue(0, QStringLiteral("TJE"), dv("5")));
            auto reduction = open("'SJTZ','JETJ'");
            EXPECT_TRUE(reduction->document().header().setValue(0, QStringLiteral("TJE"), dv("5")));
        }

        // The wholesale right.
        ui.clear();
        auto wholesale = open("'SJTZ','JETJ'");
        wholesale->document().setValue(QStringLiteral("LX"), QStringLiteral("批发"));
        EXPECT_EQ(wholesale->document().lines().row(0).decimal(QStringLiteral("DJ")), dec("40"));
        EXPECT_FALSE(wholesale->save(true));
        EXPECT_TRUE(ui.lastText().startsWith(missingRight)) << ui.lastText().toStdString();
        EXPECT_EQ(wholesale->lastRefusal().message, ui.lastText());
        EXPECT_EQ(wholesale->lastRefusal().field, QStringLiteral("LX"));
        EXPECT_FALSE(wholesale->lastRefusal().onLine());
        EXPECT_EQ(stored(*wholesale), dec("0"));

        // The settlement check: stored value only for a member.
        if (k.settlementChecked) {
            ui.clear();
            auto card = open("'SJTZ','JETJ'", "03");
            EXPECT_FALSE(card->save(true));
            EXPECT_EQ(ui.lastText(), QStringLiteral("普通客户不能使用[储值卡]结算方式！"));
            EXPECT_EQ(card->lastRefusal().field, QStringLiteral("JSFSBM"));
            EXPECT_EQ(stored(*card), dec("0"));
        }

        // A line without quantity: refused on that line's SL.
        auto noQuantity = open("'SJTZ','JETJ'");
        noQuantity->document().lines().appendRow();
        ASSERT_TRUE(noQuantity->document().lines().setValue(1, QStringLiteral("SPBM"), QStringLiteral("CS")));
        ASSERT_TRUE(noQuantity->document().lines().setValue(1, QStringLiteral("SL"), dv("0")));
        EXPECT_FALSE(noQuantity->save(true));
        EXPECT_EQ(ui.lastText(), QStringLiteral("当前行的[数量]还没有填写呢！"));
        EXPECT_EQ(noQuantity->lastRefusal().row, 1);
        EXPECT_EQ(noQuantity->lastRefusal().field, QStringLiteral("SL"));
        EXPECT_EQ(noQuantity->document().lines().currentRow(), 1);
    }
}

// A goods code typed into a sales line (the window's line entry) is read
// once and priced once: the goods, the stock, the price, at most three
// statements on every sales kind; the line keeps the price the engine gave
// it (the store's own price here), on an issue the stock row's cost and on
// an order the warehouse's stock.
TEST_P(SalesBillsTest, TypedGoodsCodeOnASalesLineCostsAtMostThreeStatementsAndAFillTwo)
{
    db().insertRow(QStringLiteral("SP_PRICE"), {{QStringLiteral("CKBM"), QStringLiteral("01")},
                                                {QStringLiteral("SPBM"), QStringLiteral("CS")},
                                                {QStringLiteral("LSJ"), dv("45")}});
    for (const BillDescriptor* kind : {&salesIssueBill(), &salesOrderBill(), &salesReturnBill()}) {
        SCOPED_TRACE(kind->kind.toStdString());
        BillController c(db(), state, ui, *kind);
        ASSERT_TRUE(c.newBill());
        BillDocument& doc = c.document();
        doc.setValue(QStringLiteral("DWBM"), QStringLiteral("C1"));
        LineEntry entry(db(), state, ui, doc);
        const qint64 before = db().statementsRun();
        ASSERT_TRUE(entry.enterGoods(0, QStringLiteral("CS"), EntryBy::Typed)) << ui.lastText().toStdString();
        EXPECT_LE(db().statementsRun() - before, 3);
        const RecordRow line = doc.lines().row(0);
        EXPECT_EQ(line.text(QStringLiteral("SPMC")), QStringLiteral("手机套"));
        EXPECT_EQ(line.decimal(QStringLiteral("DJ")), dec("45"));
        EXPECT_EQ(line.decimal(QStringLiteral("JE")), dec("45"));
        EXPECT_EQ(Decimal::fromVariant(doc.value(QStringLiteral("ZHJ"))), dec("45"));
        if (kind == &salesIssueBill()) {
            EXPECT_EQ(line.decimal(QStringLiteral("CBJJ")), dec("20"));
        }
        if (kind == &salesOrderBill()) {
            EXPECT_EQ(line.decimal(QStringLiteral("KCSL")), dec("10"));
        }
        // The engine's own fill of a code (a scan, a copy) reads goods and
        // price in one statement and the stock in another.
        const int row = doc.lines().appendRow();
        const qint64 fillBefore = db().statementsRun();
        ASSERT_TRUE(doc.salePricing()->fillGoods(row, QStringLiteral("CS")));
        EXPECT_LE(db().statementsRun() - fillBefore, 2);
        EXPECT_EQ(doc.lines().row(row).decimal(QStringLiteral("DJ")), dec("45"));
        EXPECT_EQ(Decimal::fromVariant(doc.value(QStringLiteral("ZHJ"))), dec("90"));
    }
}

} // namespace

LC_INSTANTIATE_DB_TESTS(SalesBillsTest);
