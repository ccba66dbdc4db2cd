/*
 * Lets tests run the real BillController on three small bill kinds instead of the full bill
 * definitions. partnerKind fills in what the kinds share, and purchaseKind, salesKind and
 * orderKind each add a money model, a settled amount field and checks. SettleTest seeds the
 * settlement methods before each test and owns the login state and scripted answers handed to the
 * controllers. Its newBill goes through controller() and then fills in a line, a partner and a
 * total, so a test can go straight on to settling. The kind codes appear twice, in the descriptors
 * and in settleRights, and have to agree.
 */
#pragma once
// Descriptor-only partner bill kinds over the purchase receipt, sales issue
// and purchase order tables, with the settlement methods and partners the
// settlement and partner tests share.
#include "bills/BillController.h"
#include "bills/HeaderPartner.h"
#include "bills/MoneyModels.h"
#include "bills/SettlementLines.h"
#include "core/LoginState.h"
#include "support/ScriptedInteraction.h"
#include "support/TestDatabase.h"
#include "support/TestHelpers.h"

namespace lc::test {

// Builds the quoted, comma-separated list 'TSTR1','TSTR2' and so on up to 'TSTO7': three kinds
// with seven rights each, 21 keys. A further kind has to be added here too, or the clerk holds
// none of its rights.
inline QString settleRights()
{
    QStringList keys;
    for (const char* kind : {"TSTR", "TSTX", "TSTO"})
        for (int i = 1; i <= 7; ++i)
            keys << QStringLiteral("'%1%2'").arg(QLatin1String(kind)).arg(i);
    return keys.join(QLatin1Char(','));
}

inline LoginState settleClerk()
{
    LoginState s;
    s.operatorCode = QStringLiteral("001");
    s.operatorName = QStringLiteral("张三");
    s.operatorDept = QStringLiteral("01");
    s.loginName = QStringLiteral("zs");
    s.stationCode = QStringLiteral("00");
    // A fixed day keeps anything worked out from the login date the same on every run.
    s.serverToday = QDate(2024, 3, 12);
    s.defaultWarehouse = QStringLiteral("01");
    s.billRights = settleRights();
    s.otherRights = QStringLiteral("'JETJ'"); // the tests type reductions
    s.pointsPerYuan = Decimal(100);
    return s;
}

// A partner bill kind over the tables `prefix`_ZB, _MX, _JS with one
// goods line to start with.
inline bills::BillDescriptor partnerKind(const char* kind, const char* caption, const char* prefix, const char* role)
{
    // Returned by value, so each kind changes its own copy and none affects another.
    bills::BillDescriptor k;
    k.kind = QLatin1String(kind);
    // The captions are Chinese and need UTF-8; the codes, table prefixes and roles are plain
    // ASCII, for which Latin-1 is enough.
    k.caption = QString::fromUtf8(caption);
    k.headerTable = QLatin1String(prefix) + QStringLiteral("_ZB");
    k.lineTable = QLatin1String(prefix) + QStringLiteral("_MX");
    k.settlementTable = QLatin1String(prefix) + QStringLiteral("_JS");
    k.partnerField = QStringLiteral("DWBM");
    k.partnerRole = QLatin1String(role);
    k.lineKeyField = QStringLiteral("SPBM");
    k.noLinesMessage = QStringLiteral("还没有填写商品明细呢！");
    k.newBillDefaults = [](bills::BillDocument& doc, const LoginState&) { doc.lines().appendRow(); };
    return k;
}

// Purchase style: amount due, settled now XJS shared by the methods 0, 1, 9.
inline const bills::BillDescriptor& purchaseKind()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid for any controller. The other two kinds do the same.
    static const bills::BillDescriptor d = [] {
        bills::BillDescriptor k = partnerKind("TSTR", "测试入库单", "RKD", "GHS");
        k.settlementMode = bills::SettlementLineMode::Shared;
        k.money = bills::MoneyModel::AmountDue;
        k.settledAmountField = QStringLiteral("XJS");
        // Of the seeded methods these types match 01, 02, 04 and 05, and 05 is switched off by its
        // QY_FLAG.
        k.settlementMethodTypes = {0, 1, 9};
        k.allocationMode = 0;
        k.checks = {bills::settledAmountCheck()};
        k.partnerTermField = QStringLiteral("FKQX");
        k.partnerFallback = bills::BillDescriptor::PartnerFallback::DefaultSupplier;
        k.partnerBalancesNeedCostRight = true; // as the purchase bills
        return k;
    }();
    return d;
}

// Sales style: money received with change, every method type, mode 2.
inline const bills::BillDescriptor& salesKind()
{
    static const bills::BillDescriptor d = [] {
        bills::BillDescriptor k = partnerKind("TSTX", "测试出库单", "XSD", "KH");
        // settlementMode and settlementMethodTypes are not set for this kind and keep the
        // descriptor's defaults.
        k.money = bills::MoneyModel::CashReceived;
        k.settledAmountField = QStringLiteral("XJS");
        k.allocationMode = 2;
        k.checks = {bills::settledAmountCheck()};
        k.partnerTermField = QStringLiteral("SKQX");
        k.partnerTermFromCreditDays = true;
        k.partnerFallback = bills::BillDescriptor::PartnerFallback::WalkInCustomer;
        k.partnerAdmission = bills::overdueCustomerAdmission();
        return k;
    }();
    return d;
}

// Advance style: an order's prepayment YJS on one line, cash or deposit.
inline const bills::BillDescriptor& orderKind()
{
    static const bills::BillDescriptor d = [] {
        bills::BillDescriptor k = partnerKind("TSTO", "测试订货单", "DHD", "GHS");
        k.settlementMode = bills::SettlementLineMode::Own;
        k.money = bills::MoneyModel::Advance;
        k.settledAmountField = QStringLiteral("YJS");
        // Type 9 is left out, so method 04 with its split over several accounts is not among an
        // order's types.
        k.settlementMethodTypes = {0, 1};
        k.checks = {bills::advanceLimitCheck(QStringLiteral("预付")), bills::settledAmountCheck()};
        return k;
    }();
    return d;
}

// The settlement methods: 01 cash, 02 bank deposit, 03 stored-value card,
// 04 several accounts, 05 cash not in use, 06 points to cash, 07 expense.
inline void seedSettlementMethods(db::Database& db)
{
    // Clears whatever methods the account set came with, so that tests can rely on exactly the
    // seven below and on their codes.
    db.exec(QStringLiteral("delete from BM_JSFS"));
    struct M {
        const char* bm;
        const char* mc;
        int lx;
        const char* qy;
        const char* km;
    };
    // 01 and 05 share type 0 and differ in QY_FLAG, which shows whether a list filters on use as
    // well as on type. 04 has no account of its own.
    const M methods[] = {{"01", "现金", 0, "T", "1001"},     {"02", "银行", 1, "T", "1002"},
                         {"03", "储值卡", 2, "T", "2203"},   {"04", "多帐户", 9, "T", ""},
                         {"05", "旧现金", 0, "F", "1001"},   {"06", "积分兑现金", 3, "T", "6601"},
                         {"07", "费用", 6, "T", "6602"}};
    // The one account code km fills both KMBM and KM1BM, and KMQC is made from the name, for
    // example 现金科目 for 01.
    for (const M& m : methods)
        db.insertRow(QStringLiteral("BM_JSFS"), {{QStringLiteral("BM"), QString::fromLatin1(m.bm)},
                                                {QStringLiteral("MC"), QString::fromUtf8(m.mc)},
                                                {QStringLiteral("LX"), m.lx},
                                                {QStringLiteral("QY_FLAG"), QString::fromLatin1(m.qy)},
                                                {QStringLiteral("KMBM"), QString::fromLatin1(m.km)},
                                                {QStringLiteral("KM1BM"), QString::fromLatin1(m.km)},
                                                {QStringLiteral("KMQC"), QString(QString::fromUtf8(m.mc) + QStringLiteral("科目"))}});
}

class SettleTest : public AccountSetTest {
protected:
    void SetUp() override
    {
        AccountSetTest::SetUp();
        // A fatal failure or a skip in the base SetUp returns only from there; without this test
        // the seeding would go on to use a database that may not be ready.
        if (HasFatalFailure() || IsSkipped())
            return;
        seedSettlementMethods(db());
    }

    // Starts no bill: the caller runs newBill() on the result, as the partner panel test does to
    // get a bill whose partner it can enter itself.
    std::unique_ptr<bills::BillController> controller(const bills::BillDescriptor& d)
    {
        return std::make_unique<bills::BillController>(db(), state, ui, d);
    }
    // A new bill of the kind with one goods line and the total `zhj`.
    std::unique_ptr<bills::BillController> newBill(const bills::BillDescriptor& d, const char* zhj = "100")
    {
        auto c = controller(d);
        // EXPECT and not ASSERT, because ASSERT can only be used in a function returning void. A
        // refusal is logged with the last message shown.
        EXPECT_TRUE(c->newBill()) << ui.lastText().toStdString();
        c->document().lines().setValue(0, QStringLiteral("SPBM"), QStringLiteral("G1"));
        c->document().setValue(QStringLiteral("DWBM"), QStringLiteral("S01"));
        // The total is set directly. The goods line has only its code, so there is no price or
        // quantity to derive one from.
        c->document().setValue(QStringLiteral("ZHJ"), dv(zhj));
        return c;
    }
    // Lists one field of every settlement row in the set's current order, so comparing the result
    // checks the order as well as the content. The kind needs a settlement table, as the three
    // above have.
    static QStringList column(bills::BillDocument& doc, const char* field)
    {
        QStringList out;
        RecordSet* js = doc.settlement();
        for (int r = 0; r < js->rowCount(); ++r)
            out << js->row(r).text(QLatin1String(field));
        return out;
    }

    LoginState state = settleClerk();
    ScriptedInteraction ui;
};

} // namespace lc::test
