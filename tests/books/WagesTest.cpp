// Wages on both databases: the calculation with the income tax (brackets,
// ties to the even cent), save and audit rules, the accrual and payment
// vouchers of a month with their dates, numbers and account paths, items
// that keep their amounts when reordered, regrouped or added, fetching
// employees, paste, clearing the unaudited months and the yearly summaries.
#include "books/Wages.h"
#include "core/LoginState.h"
#include "core/RecordSet.h"
#include "support/ScriptedInteraction.h"
#include "support/TestDatabase.h"
#include "support/TestHelpers.h"

using namespace lc;
using namespace lc::books;
using lc::test::dec;
using lc::test::dv;

namespace {

class WagesTest : public lc::test::AccountSetTest {
public:
    void SetUp() override
    {
        AccountSetTest::SetUp();
        if (IsSkipped())
            return;
        state.operatorCode = QStringLiteral("00012");
        state.operatorName = QStringLiteral("张三");
        state.serverToday = QDate(2024, 3, 12);
    }

    void employee(const char* code, const char* name, const QVariant& login = QStringLiteral("x"), const char* inUse = "T")
    {
        db().insertRow(QStringLiteral("BM_YG"), {{QStringLiteral("BM"), QString::fromLatin1(code)},
                                                 {QStringLiteral("MC"), QString::fromUtf8(name)},
                                                 {QStringLiteral("DLMC"), login},
                                                 {QStringLiteral("QY_FLAG"), QString::fromLatin1(inUse)}});
    }

    // A row typed into the sheet: code, name, cost type, then slot=amount.
    void row(WageSheet& sheet, const char* code, const char* name, const QString& costType,
             std::initializer_list<std::pair<const char*, const char*>> amounts)
    {
        RecordSet& rows = sheet.rows();
        const int r = rows.appendRow();
        ASSERT_GE(r, 0);
        rows.setText(r, QStringLiteral("BM"), QString::fromLatin1(code));
        rows.setText(r, QStringLiteral("MC"), QString::fromUtf8(name));
        rows.setText(r, QStringLiteral("FYLX"), costType);
        for (const auto& [slot, amount] : amounts)
            ASSERT_TRUE(rows.setText(r, QString::fromLatin1(slot), QString::fromLatin1(amount))) << slot;
    }

    QString text(const RecordSet& rows, int r, const char* field)
    {
        return rows.row(r).text(QString::fromLatin1(field));
    }

    // One bracket for the whole range, as the worked examples assume.
    void singleBracket(const char* rate, const char* quick)
    {
        db().exec(QStringLiteral("delete from GZ_SL"));
        db().insertRow(QStringLiteral("GZ_SL"), {{QStringLiteral("JS"), 1}, {QStringLiteral("XX"), dv("0")},
                                                 {QStringLiteral("SX"), dv("0")}, {QStringLiteral("SL"), dv(rate)},
                                                 {QStringLiteral("SSKCS"), dv(quick)}});
    }

    // A saved and audited month with the three rows of the voucher example.
    void auditedMarch(WageSheet& sheet)
    {
        sheet.setTaxEnabled(true);
        ASSERT_TRUE(sheet.load(QStringLiteral("2024"), QStringLiteral("3")));
        row(sheet, "01", "甲", adminCostType, {{"F1", "5000"}, {"K1", "300"}});
        row(sheet, "02", "乙", salesCostType, {{"F1", "4000"}});
        row(sheet, "03", "丙", QString(), {{"F1", "3000"}});
        ASSERT_TRUE(sheet.calculate());
        ASSERT_TRUE(sheet.audit()) << ui.lastText().toStdString();
    }

    // "XH KM1/KM2/KM3 KMBM KMQC D|C amount" per line.
    QStringList lines(const QString& id)
    {
        QStringList out;
        const std::optional<Voucher> v = VoucherStore(db()).load(id);
        if (!v)
            return {QStringLiteral("none")};
        for (const VoucherLine& l : v->lines)
            out << QStringLiteral("%1 %2/%3/%4 %5 %6 %7 %8")
                       .arg(l.xh)
                       .arg(l.km1, l.km2, l.km3, l.account, l.fullName)
                       .arg(l.debit ? QStringLiteral("D") : QStringLiteral("C"))
                       .arg((l.debit ? *l.debit : *l.credit).toString(2));
        return out;
    }

    QString header(const char* column, const char* year = "2024", const char* month = "3")
    {
        return db()
            .scalar(QStringLiteral("select %1 from GZ_ZB where ND=? and YF=?").arg(QLatin1String(column)),
                    {QString::fromLatin1(year), QString::fromLatin1(month)})
            .toString();
    }

    LoginState state;
    lc::test::ScriptedInteraction ui;
};

TEST(WageRounding, HalfEvenOnTiesOnly)
{
    struct Case {
        const char* value;
        const char* rounded;
    } cases[] = {{"0.125", "0.12"}, {"0.135", "0.14"}, {"-0.125", "-0.12"}, {"-0.135", "-0.14"},
                 {"0.1251", "0.13"}, {"30.045", "30.04"}, {"30.015", "30.02"}, {"7", "7.00"}};
    for (const Case& c : cases)
        EXPECT_EQ(roundHalfEven(dec(c.value), 2).toString(2), QString::fromLatin1(c.rounded)) << c.value;
}

// The worked examples: income 5000 less 300 with one bracket of 10% and 105
// quick deduction taxes 1200 at 15.00; at exactly the allowance nothing is
// taxed; without 计提个人所得税 the tax is 0; the shipped brackets take a tie
// of half a cent to the even cent.
TEST_P(WagesTest, CalculationFollowsTheBracketsAndRoundsTiesToEven)
{
    struct Case {
        const char* income;
        const char* deduction;
        bool tax;
        bool singleBracket; // 10% less 105 over every amount
        const char* sds;
        const char* kcxmhj;
        const char* sfgz;
    } cases[] = {
        // The shipped brackets.
        {"4700", "0", true, false, "36.00", "36.00", "4664.00"},    // 1200 at 3%
        {"4501.50", "0", true, false, "30.04", "30.04", "4471.46"}, // 30.045: tie to 4
        {"4500.50", "0", true, false, "30.02", "30.02", "4470.48"}, // 30.015: tie to 2
        {"9000", "0", true, false, "545.00", "545.00", "8455.00"},  // 5500 at 20% less 555
        {"3400", "0", true, false, "0.00", "0.00", "3400.00"},
        // One bracket of 10% less 105 over every amount.
        {"5000", "300", true, true, "15.00", "315.00", "4685.00"},
        {"3800", "300", true, true, "0.00", "300.00", "3500.00"},
        {"5000", "300", false, true, "0.00", "300.00", "4700.00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.income + std::string(" ") + c.deduction);
        if (c.singleBracket)
            singleBracket("10", "105");
        WageSheet sheet(db(), state, ui);
        sheet.setTaxEnabled(c.tax);
        ASSERT_TRUE(sheet.load(QStringLiteral("2024"), QStringLiteral("1")));
        ASSERT_NO_FATAL_FAILURE(row(sheet, "01", "甲", adminCostType, {{"F2", c.income}, {"K2", c.deduction}}));
        ASSERT_TRUE(sheet.calculate());
        const RecordSet& rows = sheet.rows();
        EXPECT_EQ(text(rows, 0, "YFXMHJ"), dec(c.income).toString(2));
        EXPECT_EQ(text(rows, 0, "SDS"), QLatin1String(c.sds));
        EXPECT_EQ(text(rows, 0, "KCXMHJ"), QLatin1String(c.kcxmhj));
        EXPECT_EQ(text(rows, 0, "SFGZ"), QLatin1String(c.sfgz));
    }
    EXPECT_TRUE(ui.texts().isEmpty()) << ui.lastText().toStdString();
}

// Save: a row without a name stops it; the header sums net pay by cost type
// (an empty cost type counts as sales) and the tax.
TEST_P(WagesTest, SaveChecksRowsAndSumsTheHeaderByCostType)
{
    WageSheet sheet(db(), state, ui);
    sheet.setTaxEnabled(true);
    ASSERT_TRUE(sheet.load(QStringLiteral("2024"), QStringLiteral("3")));
    EXPECT_EQ(sheet.state(), WageMonthState::NotAudited);
    row(sheet, "01", "甲", adminCostType, {{"F1", "5000"}, {"K1", "300"}});
    const int blank = sheet.rows().appendRow();
    EXPECT_EQ(text(sheet.rows(), blank, "FYLX"), adminCostType);
    EXPECT_FALSE(sheet.save());
    EXPECT_EQ(ui.lastText(), QStringLiteral("当前行[姓名]还没有填呢！"));
    EXPECT_EQ(sheet.rows().currentRow(), blank);
    sheet.rows().setText(blank, QStringLiteral("BM"), QStringLiteral("01"));
    sheet.rows().setText(blank, QStringLiteral("MC"), QStringLiteral("重"));
    EXPECT_FALSE(sheet.save());
    EXPECT_EQ(ui.lastText(), QStringLiteral("当前行的员工编码[01]与第1行重复！"));
    sheet.rows().deleteRow(blank);
    row(sheet, "02", "乙", salesCostType, {{"F1", "4000"}});
    row(sheet, "03", "丙", QString(), {{"F1", "3000"}});
    ASSERT_TRUE(sheet.calculate());
    ASSERT_TRUE(sheet.save());
    EXPECT_EQ(ui.lastText(), QStringLiteral("保存成功！"));
    EXPECT_EQ(header("ZBR"), QStringLiteral("张三"));
    EXPECT_EQ(dec(header("GLFY").toLatin1().constData()), dec("4664"));
    EXPECT_EQ(dec(header("YYFY").toLatin1().constData()), dec("6985"));
    EXPECT_EQ(dec(header("ZJE").toLatin1().constData()), dec("11649"));
    EXPECT_EQ(dec(header("SDS").toLatin1().constData()), dec("51"));
    EXPECT_FALSE(sheet.hasPendingChanges());
    // Loaded again, the rows come back in code order.
    WageSheet again(db(), state, ui);
    ASSERT_TRUE(again.load(QStringLiteral("2024"), QStringLiteral("3")));
    ASSERT_EQ(again.rows().rowCount(), 3);
    EXPECT_EQ(text(again.rows(), 2, "SFGZ"), QStringLiteral("3000.00"));
    EXPECT_FALSE(again.load(QString(), QStringLiteral("3")));
    EXPECT_EQ(ui.lastText(), QStringLiteral("请输入年度！"));
    EXPECT_FALSE(again.load(QStringLiteral("2024"), QString()));
    EXPECT_EQ(ui.lastText(), QStringLiteral("请输入月份！"));
}

// The vouchers of March (today the 12th): the accrual is dated today with
// five lines, the tax line on its full path; the payment on the cash account;
// both audited, numbered yymmdd + the operator code's last four + 3 + serial.
// A past month's accrual is dated its last day.
TEST_P(WagesTest, AccrualAndPaymentVouchersOfAMonth)
{
    WageSheet sheet(db(), state, ui);
    ASSERT_NO_FATAL_FAILURE(auditedMarch(sheet));
    EXPECT_EQ(sheet.state(), WageMonthState::Audited);
    EXPECT_EQ(sheet.accrualDate(), QDate(2024, 3, 12));
    ASSERT_TRUE(sheet.makeAccrualVoucher()) << ui.lastText().toStdString();
    EXPECT_EQ(ui.lastText(), QStringLiteral("生成计提工资凭证成功！"));
    const QString accrual = QStringLiteral("240312") + QStringLiteral("0012") + QStringLiteral("300001");
    EXPECT_EQ(sheet.month().accrualVoucher, accrual);
    EXPECT_EQ(header("PZH_JT"), accrual);
    EXPECT_EQ(header("JT"), QStringLiteral("T"));
    EXPECT_EQ(sheet.state(), WageMonthState::Accrued);
    const QString summary = QStringLiteral("计提2024年3月工资");
    EXPECT_EQ(lines(accrual), (QStringList{
                                  QStringLiteral("1 5502/550201/ 550201 管理费用 - 管理人员工资 D 4664.00"),
                                  QStringLiteral("2 5501/550101/ 550101 营业费用 - 销售人员工资 D 6985.00"),
                                  QStringLiteral("3 2151// 2151 应付工资 C 11649.00"),
                                  QStringLiteral("4 5402// 5402 主营业务税金及附加 D 51.00"),
                                  QStringLiteral("5 2171/217102/ 217102 应交税金 - 个人所得税 C 51.00"),
                              }));
    const std::optional<Voucher> v = VoucherStore(db()).load(accrual);
    ASSERT_TRUE(v);
    EXPECT_EQ(v->date, QDate(2024, 3, 12));
    EXPECT_EQ(v->number, accrual);
    EXPECT_TRUE(v->audited);
    EXPECT_EQ(v->source, QStringLiteral("JTGZ"));
    EXPECT_EQ(v->sourceName, QStringLiteral("计提工资"));
    EXPECT_EQ(v->word, QStringLiteral("记帐"));
    EXPECT_EQ(v->lines.first().summary, summary);

    // The payment: no account chosen is refused, the cash account pays.
    EXPECT_FALSE(sheet.makePaymentVoucher(QString()));
    EXPECT_EQ(ui.lastText(), QStringLiteral("还没有选择[支付帐户]呢！"));
    QStringList accounts;
    for (const PayAccount& a : sheet.payAccounts())
        accounts << a.code;
    EXPECT_EQ(accounts, (QStringList{QStringLiteral("1001"), QStringLiteral("1002")}));
    ASSERT_TRUE(sheet.makePaymentVoucher(QStringLiteral("1001")));
    const QString payment = QStringLiteral("2403120012300002");
    EXPECT_EQ(sheet.month().paymentVoucher, payment);
    EXPECT_EQ(lines(payment), (QStringList{QStringLiteral("1 2151// 2151 应付工资 D 11649.00"),
                                           QStringLiteral("2 1001// 1001 现金 C 11649.00")}));
    EXPECT_EQ(VoucherStore(db()).load(payment)->source, QStringLiteral("ZFGZ"));
    EXPECT_EQ(sheet.state(), WageMonthState::Paid);
    EXPECT_EQ(sheet.paymentAccount(), QStringLiteral("1001"));

    // February's accrual, made in March, is dated 29 February.
    WageSheet february(db(), state, ui);
    february.setTaxEnabled(false);
    ASSERT_TRUE(february.load(QStringLiteral("2024"), QStringLiteral("2")));
    row(february, "01", "甲", adminCostType, {{"F1", "100"}});
    ASSERT_TRUE(february.calculate());
    ASSERT_TRUE(february.audit());
    EXPECT_EQ(february.accrualDate(), QDate(2024, 2, 29));
    ASSERT_TRUE(february.makeAccrualVoucher());
    EXPECT_EQ(february.month().accrualVoucher, QStringLiteral("2402290012300001"));
    // Administration rows only and no tax: two lines.
    EXPECT_EQ(lines(february.month().accrualVoucher).size(), 2);
}

// The steps back go in reverse order; an audited month cannot be
// recalculated, saved, cleared or extended; a zero month is not audited; a
// closed period takes no wage voucher.
TEST_P(WagesTest, AuditRulesAndTheOrderOfTheStepsBack)
{
    WageSheet sheet(db(), state, ui);
    ASSERT_TRUE(sheet.load(QStringLiteral("2024"), QStringLiteral("4")));
    row(sheet, "01", "甲", adminCostType, {});
    EXPECT_FALSE(sheet.audit());
    EXPECT_EQ(ui.lastText(), QStringLiteral("本月实发工资为零,审核不能通过！"));
    EXPECT_EQ(header("SH", "2024", "4"), QStringLiteral("F"));

    WageSheet march(db(), state, ui);
    ASSERT_NO_FATAL_FAILURE(auditedMarch(march));
    EXPECT_EQ(ui.lastText(), QStringLiteral("审核通过成功！"));
    EXPECT_EQ(header("SHR"), QStringLiteral("张三"));
    employee("09", "新");
    struct Refusal {
        std::function<bool()> step;
        const char* message;
    } refusals[] = {
        {[&] { return march.calculate(); }, "本月工资数据已审核，不能重新计算！"},
        {[&] { return march.save(); }, "本月工资数据已审核，不能保存！"},
        {[&] { return march.clearAmounts(); }, "本月工资数据已审核，不能清除！"},
        {[&] { return march.clearRows(); }, "本月工资数据已审核，不能清除！"},
    };
    for (const Refusal& r : refusals) {
        EXPECT_FALSE(r.step());
        EXPECT_EQ(ui.lastText(), QString::fromUtf8(r.message));
    }
    EXPECT_EQ(march.fetchEmployees(), 0);
    EXPECT_EQ(march.rows().appendRow(), -1);
    EXPECT_EQ(march.rows().rowCount(), 3);

    ASSERT_TRUE(march.makeAccrualVoucher());
    EXPECT_FALSE(march.unaudit());
    EXPECT_EQ(ui.lastText(), QStringLiteral("本月工资已生成计提工资凭证，取消审核前，请先删除计提工资凭证！"));
    ASSERT_TRUE(march.makePaymentVoucher(QStringLiteral("1002")));
    EXPECT_FALSE(march.deleteAccrualVoucher());
    EXPECT_EQ(ui.lastText(), QStringLiteral("本月工资数据已生成支付工资凭证，删除前，请先删除支付工资凭证！"));
    ui.answerNo();
    EXPECT_FALSE(march.deletePaymentVoucher());
    EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from JZPZ_ZB")).toInt(), 2);
    ui.answerYes(2);
    ASSERT_TRUE(march.deletePaymentVoucher());
    EXPECT_EQ(ui.lastText(), QStringLiteral("删除支付工资凭证成功！"));
    ASSERT_TRUE(march.deleteAccrualVoucher());
    EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from JZPZ_ZB")).toInt(), 0);
    EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from JZPZ_MX")).toInt(), 0);
    EXPECT_EQ(header("JT"), QStringLiteral("F"));
    EXPECT_TRUE(header("PZH_JT").isEmpty());
    ASSERT_TRUE(march.unaudit());
    EXPECT_EQ(ui.lastText(), QStringLiteral("取消审核成功！"));
    EXPECT_EQ(march.state(), WageMonthState::NotAudited);
    EXPECT_TRUE(march.calculate());

    // A voucher that is gone cannot be deleted.
    ASSERT_TRUE(march.audit());
    ASSERT_TRUE(march.makeAccrualVoucher());
    db().exec(QStringLiteral("delete from JZPZ_ZB"));
    EXPECT_FALSE(march.deleteAccrualVoucher());
    EXPECT_EQ(ui.lastText(), QStringLiteral("该凭证不存在，删除失败！"));

    // With the books closed before April, March takes no voucher.
    state.accountSetEnabled = true;
    state.accountYear = 2024;
    state.currentMonth = 4;
    WageSheet closed(db(), state, ui);
    ASSERT_TRUE(closed.load(QStringLiteral("2024"), QStringLiteral("2")));
    row(closed, "01", "甲", adminCostType, {{"F1", "100"}});
    ASSERT_TRUE(closed.calculate());
    ASSERT_TRUE(closed.audit());
    EXPECT_FALSE(closed.makeAccrualVoucher());
    EXPECT_TRUE(ui.lastText().contains(QStringLiteral("以前的期间已经结账"))) << ui.lastText().toStdString();
    EXPECT_EQ(header("JT", "2024", "2"), QStringLiteral("F"));
}

// Items keep their amounts: reordering, a new item placed first and a hidden
// item move nothing; an item holding amounts is neither deleted nor moved
// to the other group; a deleted item's column is never given again.
TEST_P(WagesTest, ItemsKeepTheirAmountsWhenReorderedOrAdded)
{
    {
        WageSheet sheet(db(), state, ui);
        ASSERT_TRUE(sheet.load(QStringLiteral("2024"), QStringLiteral("3")));
        row(sheet, "01", "甲", adminCostType, {{"F1", "5000"}, {"F2", "800"}, {"K1", "100"}});
        ASSERT_TRUE(sheet.calculate());
        ASSERT_TRUE(sheet.save());
    }
    WageItemList items(db(), ui);
    items.open();
    RecordSet& rows = items.rows();
    auto find = [&](const QString& name) {
        return rows.locate({QStringLiteral("XM")}, {name});
    };
    const int basic = find(QStringLiteral("基本工资"));
    const int post = find(QStringLiteral("岗位工资"));
    ASSERT_GE(basic, 0);
    ASSERT_GE(post, 0);
    rows.setValue(basic, QStringLiteral("XH"), qint64(2));
    rows.setValue(post, QStringLiteral("XH"), qint64(1));
    // Holding amounts: not moved to the deductions, not deleted.
    EXPECT_FALSE(rows.setValue(post, QStringLiteral("KCXM"), QStringLiteral("T")));
    EXPECT_EQ(ui.lastText(), QStringLiteral("工资项目[岗位工资]已有工资数据，不能改变[扣除项目]！"));
    EXPECT_FALSE(rows.deleteRow(basic));
    EXPECT_EQ(ui.lastText(), QStringLiteral("工资项目[基本工资]已有工资数据，不能删除！"));
    // 奖金 holds nothing: it goes, and its column is not given again.
    ASSERT_TRUE(rows.deleteRow(find(QStringLiteral("奖金"))));
    // A new item with no name is refused, then named and placed first.
    const int added = rows.appendRow();
    EXPECT_EQ(rows.row(added).text(QStringLiteral("KCXM")), QStringLiteral("F"));
    EXPECT_EQ(rows.row(added).text(QStringLiteral("SHOW")), QStringLiteral("T"));
    EXPECT_FALSE(items.save());
    EXPECT_EQ(ui.lastText(), QStringLiteral("当前行[序号]还没有填呢！"));
    rows.setValue(added, QStringLiteral("XH"), qint64(0));
    rows.setValue(added, QStringLiteral("XM"), QStringLiteral("提成"));
    // 补贴 becomes a deduction item shown nowhere (it holds nothing).
    const int extra = find(QStringLiteral("补贴"));
    ASSERT_TRUE(rows.setValue(extra, QStringLiteral("KCXM"), QStringLiteral("T")));
    rows.setValue(extra, QStringLiteral("SHOW"), QStringLiteral("F"));
    ASSERT_TRUE(items.save()) << ui.lastText().toStdString();
    EXPECT_EQ(ui.lastText(), QStringLiteral("保存成功！"));

    QStringList order;
    for (const WageItem& i : wageItems(db()))
        order << i.slot + u':' + i.name + (i.shown ? QString() : QStringLiteral("(hidden)"));
    EXPECT_EQ(order, (QStringList{QStringLiteral("F6:提成"), QStringLiteral("F2:岗位工资"), QStringLiteral("F1:基本工资"),
                                  QStringLiteral("F4:加班费"), QStringLiteral("K1:社会保险"), QStringLiteral("K2:住房公积金"),
                                  QStringLiteral("K3:其它扣款"), QStringLiteral("K4:补贴(hidden)")}));

    WageSheet sheet(db(), state, ui);
    ASSERT_TRUE(sheet.load(QStringLiteral("2024"), QStringLiteral("3")));
    EXPECT_EQ(sheet.amountFields().mid(0, 3), (QStringList{QStringLiteral("F6"), QStringLiteral("F2"), QStringLiteral("F1")}));
    const RecordSet& month = sheet.rows();
    EXPECT_EQ(month.field(QStringLiteral("F1")).label, QStringLiteral("应发项目|基本工资"));
    EXPECT_EQ(text(month, 0, "F1"), QStringLiteral("5000.00"));
    EXPECT_EQ(text(month, 0, "F2"), QStringLiteral("800.00"));
    EXPECT_TRUE(month.row(0).isNull(QStringLiteral("F6")));
    EXPECT_FALSE(month.field(QStringLiteral("K4")).visible);
    EXPECT_EQ(text(month, 0, "SFGZ"), QStringLiteral("5700.00"));

    // One more income item: F7, not the deleted 奖金's F3.
    WageItemList more(db(), ui);
    more.open();
    const int r = more.rows().appendRow();
    more.rows().setValue(r, QStringLiteral("XH"), qint64(9));
    more.rows().setValue(r, QStringLiteral("XM"), QStringLiteral("餐补"));
    ASSERT_TRUE(more.save());
    EXPECT_EQ(db().scalar(QStringLiteral("select LM from GZ_XM where XM=?"), {QStringLiteral("餐补")}).toString(),
              QStringLiteral("F7"));
}

// The brackets: a new one is numbered one above the count.
TEST_P(WagesTest, NewBracketIsNumberedAfterTheRows)
{
    db().exec(QStringLiteral("delete from GZ_SL where JS>3"));
    TaxRateList rates(db(), ui);
    rates.open();
    ASSERT_EQ(rates.rows().rowCount(), 3);
    const int r = rates.rows().appendRow();
    EXPECT_EQ(rates.rows().row(r).integer(QStringLiteral("JS")), 4);
    rates.rows().setText(r, QStringLiteral("XX"), QStringLiteral("9000"));
    rates.rows().setText(r, QStringLiteral("SL"), QStringLiteral("25"));
    rates.rows().setText(r, QStringLiteral("SSKCS"), QStringLiteral("1005"));
    ASSERT_TRUE(rates.save());
    EXPECT_EQ(incomeTax(db(), dec("10000")), dec("1495"));
}

// Bounds entered the other way round (上限 in XX, 下限 in SX): a table that
// cannot be read is refused by its name, on saving the rates and before a
// calculation, which then changes nothing; a bracket whose quick deduction
// exceeds the amount's tax gives no tax, never a negative one.
TEST_P(WagesTest, UnreadableBracketsAreRefusedAndTaxIsNeverNegative)
{
    // The shipped brackets with their bounds swapped.
    db().exec(QStringLiteral("update GZ_SL set XX=SX,SX=XX"));
    const QString refusal = QStringLiteral("个人所得税税率第2级的下限[4500.00]大于上限[1500.00]，请先改正！");
    WageSheet sheet(db(), state, ui);
    sheet.setTaxEnabled(true);
    ASSERT_TRUE(sheet.load(QStringLiteral("2024"), QStringLiteral("1")));
    ASSERT_NO_FATAL_FAILURE(row(sheet, "01", "甲", adminCostType, {{"F1", "4700"}}));
    EXPECT_FALSE(sheet.calculate());
    EXPECT_EQ(ui.lastText(), refusal);
    EXPECT_TRUE(sheet.rows().row(0).isNull(QStringLiteral("SDS")));

    TaxRateList rates(db(), ui);
    rates.open();
    rates.rows().setCurrentRow(0);
    EXPECT_FALSE(rates.save());
    EXPECT_EQ(ui.lastText(), refusal);
    EXPECT_EQ(rates.rows().currentRow(), 1);
    for (int r = 0; r < rates.rows().rowCount(); ++r) { // put right again, then saved
        const QString lower = rates.rows().row(r).text(QStringLiteral("SX"));
        rates.rows().setText(r, QStringLiteral("SX"), rates.rows().row(r).text(QStringLiteral("XX")));
        rates.rows().setText(r, QStringLiteral("XX"), lower);
    }
    ASSERT_TRUE(rates.save());
    EXPECT_TRUE(sheet.calculate());
    EXPECT_EQ(sheet.rows().row(0).text(QStringLiteral("SDS")), QStringLiteral("36.00"));

    // The top bracket alone over every amount: 1200 x 45% less 13505 is no tax.
    db().exec(QStringLiteral("delete from GZ_SL where JS<7"));
    db().exec(QStringLiteral("update GZ_SL set XX=0,SX=80000"));
    EXPECT_EQ(incomeTax(db(), dec("1200")), dec("0"));
    EXPECT_EQ(incomeTax(db(), dec("40000")), dec("4495"));
}

// Fetching twice adds nobody twice; employees not in use and the "sa"
// login are left out, an employee without a login name is paid too.
TEST_P(WagesTest, FetchingEmployeesTwiceAddsNobodyTwice)
{
    employee("01", "甲");
    employee("02", "乙", QStringLiteral("sa"));
    employee("03", "丙", QStringLiteral("c"), "F");
    employee("04", "丁", QVariant(QMetaType(QMetaType::QString)));
    WageSheet sheet(db(), state, ui);
    ASSERT_TRUE(sheet.load(QStringLiteral("2024"), QStringLiteral("3")));
    row(sheet, "01", "甲", salesCostType, {{"F1", "10"}});
    EXPECT_EQ(sheet.fetchEmployees(), 1);
    EXPECT_EQ(sheet.fetchEmployees(), 0);
    QStringList codes;
    for (int r = 0; r < sheet.rows().rowCount(); ++r)
        codes << text(sheet.rows(), r, "BM") + text(sheet.rows(), r, "FYLX");
    EXPECT_EQ(codes, (QStringList{QStringLiteral("01营业费用"), QStringLiteral("04管理费用")}));
}

// Paste copies the source month's rows into another month, leaving the
// employees already there as they are; clearing empties amounts or rows.
TEST_P(WagesTest, CopyPasteAndClearOfAMonth)
{
    WageSheet sheet(db(), state, ui);
    ASSERT_TRUE(sheet.load(QStringLiteral("2024"), QStringLiteral("2")));
    row(sheet, "01", "甲", salesCostType, {{"F1", "100"}});
    row(sheet, "02", "乙", adminCostType, {{"F1", "200"}});
    ASSERT_TRUE(sheet.calculate());
    ASSERT_TRUE(sheet.save());
    sheet.copy();
    ASSERT_TRUE(sheet.load(QStringLiteral("2024"), QStringLiteral("3")));
    row(sheet, "01", "甲", adminCostType, {{"F1", "900"}});
    ui.answerYes();
    ASSERT_TRUE(sheet.paste());
    ASSERT_EQ(sheet.rows().rowCount(), 2);
    EXPECT_EQ(text(sheet.rows(), 0, "F1"), QStringLiteral("900.00"));
    EXPECT_EQ(text(sheet.rows(), 1, "BM"), QStringLiteral("02"));
    EXPECT_EQ(text(sheet.rows(), 1, "SFGZ"), QStringLiteral("200.00"));
    EXPECT_EQ(text(sheet.rows(), 1, "YF"), QStringLiteral("3"));
    ui.answerYes();
    ASSERT_TRUE(sheet.clearAmounts());
    EXPECT_TRUE(sheet.rows().row(1).isNull(QStringLiteral("SFGZ")));
    EXPECT_EQ(text(sheet.rows(), 1, "FYLX"), adminCostType);
    ui.answerYes();
    ASSERT_TRUE(sheet.clearRows());
    EXPECT_EQ(sheet.rows().rowCount(), 0);
    EXPECT_EQ(ui.pendingAnswers(), 0);
}

// 清除所有未审核数据 matches year and month as two columns: the unaudited
// month 202/41 takes nothing of the audited 2024/1.
TEST_P(WagesTest, ClearingUnauditedMonthsMatchesYearAndMonthApart)
{
    auto month = [&](const char* year, const char* m, const char* audited) {
        db().insertRow(QStringLiteral("GZ_ZB"), {{QStringLiteral("ND"), QString::fromLatin1(year)},
                                                 {QStringLiteral("YF"), QString::fromLatin1(m)},
                                                 {QStringLiteral("SH"), QString::fromLatin1(audited)}});
        db().insertRow(QStringLiteral("GZ_MX"), {{QStringLiteral("ND"), QString::fromLatin1(year)},
                                                 {QStringLiteral("YF"), QString::fromLatin1(m)},
                                                 {QStringLiteral("BM"), QStringLiteral("01")},
                                                 {QStringLiteral("MC"), QStringLiteral("甲")},
                                                 {QStringLiteral("SFGZ"), dv("10")}});
    };
    month("2024", "1", "T");
    month("202", "41", "F");
    month("2024", "2", "F");
    WageSheet sheet(db(), state, ui);
    ASSERT_TRUE(sheet.load(QStringLiteral("2024"), QStringLiteral("2")));
    ASSERT_EQ(sheet.rows().rowCount(), 1);
    ui.answerYes();
    ASSERT_TRUE(sheet.clearUnaudited());
    EXPECT_EQ(sheet.rows().rowCount(), 0);
    EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from GZ_MX")).toInt(), 1);
    EXPECT_EQ(db().scalar(QStringLiteral("select ND from GZ_MX")).toString(), QStringLiteral("2024"));
    EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from GZ_ZB")).toInt(), 1);
}

// The yearly summary counts audited months only: per employee the months
// paid, empty cells elsewhere, the year's total and the totals row; per
// month in the order of the month text.
TEST_P(WagesTest, YearlySummaryPerEmployeeAndPerMonth)
{
    auto month = [&](const char* m, const char* audited, std::initializer_list<std::pair<const char*, const char*>> pay) {
        Decimal total(0);
        for (const auto& [code, amount] : pay) {
            db().insertRow(QStringLiteral("GZ_MX"), {{QStringLiteral("ND"), QStringLiteral("2024")},
                                                     {QStringLiteral("YF"), QString::fromLatin1(m)},
                                                     {QStringLiteral("BM"), QString::fromLatin1(code)},
                                                     {QStringLiteral("MC"), QString(QStringLiteral("员工") + QString::fromLatin1(code))},
                                                     {QStringLiteral("SFGZ"), dv(amount)}});
            total += dec(amount);
        }
        db().insertRow(QStringLiteral("GZ_ZB"), {{QStringLiteral("ND"), QStringLiteral("2024")},
                                                 {QStringLiteral("YF"), QString::fromLatin1(m)},
                                                 {QStringLiteral("SH"), QString::fromLatin1(audited)},
                                                 {QStringLiteral("ZJE"), total.toVariant()}});
    };
    month("3", "T", {{"01", "1000"}, {"02", "500"}});
    month("5", "T", {{"01", "1200"}});
    month("10", "T", {{"02", "700"}});
    month("6", "F", {{"01", "999"}});
    auto cells = [](const WageSummaryRow& r) {
        QStringList out{r.code, r.name};
        for (const auto& m : r.months)
            out << (m ? m->toString(2) : QString());
        out << (r.total ? r.total->toString(2) : QString());
        return out.join(u'|');
    };
    QStringList byEmployee;
    for (const WageSummaryRow& r : wageSummaryByEmployee(db(), QStringLiteral("2024")))
        byEmployee << cells(r);
    EXPECT_EQ(byEmployee, (QStringList{
                              QStringLiteral("01|员工01|||1000.00||1200.00||||||||2200.00"),
                              QStringLiteral("02|员工02|||500.00|||||||700.00|||1200.00"),
                              QStringLiteral("|合计|||1500.00||1200.00|||||700.00|||3400.00"),
                          }));
    QStringList byMonth;
    for (const WageSummaryRow& r : wageSummaryByMonth(db(), QStringLiteral("2024")))
        byMonth << r.month + u'=' + (r.total ? r.total->toString(2) : QString());
    EXPECT_EQ(byMonth, (QStringList{QStringLiteral("10=700.00"), QStringLiteral("3=1500.00"), QStringLiteral("5=1200.00"),
                                    QStringLiteral("合计=3400.00")}));
    EXPECT_EQ(wageSummaryByEmployee(db(), QStringLiteral("2023")).size(), 1);
}

} // namespace

LC_INSTANTIATE_DB_TESTS(WagesTest);
