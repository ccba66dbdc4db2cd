// Sale pricing on both databases, over a sales issue bill in memory: the
// customer's price column and discount, the three price sources (special
// price of the newest approved adjustment, store price, goods price), the
// line fill under the price rules, gift and reduction lines kept in place,
// the tiered reduction, the settlement sums with their refusals, the points
// earned and the whole-bill discount.
#include "bills/BillDocument.h"
#include "bills/SalePricing.h"
#include "core/LoginState.h"
#include "core/db/Transaction.h"
#include "support/ScriptedInteraction.h"
#include "support/SeedRows.h"
#include "support/TestDatabase.h"
#include "support/TestHelpers.h"
#include "core/schema/SchemaDictionary.h"
#include "engines/Balances.h"
#include "engines/LinePricing.h"

#include <QDateTime>

#include <functional>

using namespace lc;
using namespace lc::bills;
using lc::test::dec;
using lc::test::dv;

namespace {

// Every period, bill date and warranty end in this file is counted from this fixed day, so results
// don't depend on the machine's clock. The day itself matters: 60 days on is 11 May 2024 and two
// months on is 12 May, which lets the serial test tell the two warranty counts apart.
const QDate kToday(2024, 3, 12);

// Starting descriptor for the fixture. newBill() overwrites the kind and the three table names for
// other bills, while the partner field and the one warehouse field stay, so the header fields it
// fills, DWBM and CKBM, are the same for each kind.
BillDescriptor saleBill()
{
    BillDescriptor d;
    d.kind = QStringLiteral("XSD");
    d.headerTable = QStringLiteral("XSD_ZB");
    d.lineTable = QStringLiteral("XSD_MX");
    d.settlementTable = QStringLiteral("XSD_JS");
    d.partnerField = QStringLiteral("DWBM");
    d.warehouses = WarehouseMode::One;
    d.warehouseFields = {QStringLiteral("CKBM")};
    return d;
}

// --- the customer's terms (no database) ------------------------------------------------------

TEST(SaleTermsTest, PriceColumnAndDiscountByCustomer)
{
    // Only kind 3 takes its column from the price name and has its own discount compared with the
    // store-wide rate, the lower one winning: 98 against 95 gives 95, 90 against 95 gives 90. A
    // member discount of 0 counts as none and gives 100, not a free sale. Kind 4 ignores both
    // member values and follows the store rate alone. The last row differs from the kind 4 rows in
    // both the kind and the sale type.
    const struct {
        int kind;
        const char* priceName;
        const char* memberDiscount;
        const char* saleType;
        const char* storeRate;
        const char* column;
        const char* discount;
    } cases[] = {
        {3, "会员价", "100", "零售", "100", "HYJ", "100"},
        {3, "", "100", "零售", "100", "PFJ", "100"},        // empty: the first column, not LSJ
        {3, "零售", "100", "零售", "100", "LSJ", "100"},     // a part of a name names its column
        {3, "进货价", "100", "零售", "100", "PFJ", "100"},   // unknown
        {3, "售价五", "100", "零售", "100", "P5", "100"},
        {3, "售价一", "0", "零售", "100", "P1", "100"},      // no member discount
        {3, "会员价", "98", "零售", "95", "HYJ", "95"},       // the store-wide rate is lower
        {3, "会员价", "90", "零售", "95", "HYJ", "90"},       // the member's is lower
        {4, "会员价", "90", "零售", "95", "LSJ", "95"},       // not a member
        {4, "", "100", "零售", "100", "LSJ", "100"},          // store-wide rate off
        {2, "", "100", "批发", "100", "PFJ", "100"},
    };
    for (const auto& c : cases) {
        // The double points argument is true for each row, so the check below shows that terms
        // drop the flag for a customer who is not of kind 3. Names go through fromUtf8 because
        // they hold Chinese text; the column codes are plain Latin.
        const SaleTerms t = saleTerms(c.kind, QString::fromUtf8(c.priceName), dec(c.memberDiscount), true,
                                      QString::fromUtf8(c.saleType), dec(c.storeRate));
        SCOPED_TRACE(QStringLiteral("%1 %2 %3").arg(c.kind).arg(QString::fromUtf8(c.priceName), c.memberDiscount).toStdString());
        EXPECT_EQ(t.priceColumn, QString::fromLatin1(c.column));
        EXPECT_EQ(t.discount, dec(c.discount));
        EXPECT_EQ(t.member, c.kind == 3);
        EXPECT_EQ(t.doublePoints, c.kind == 3);
    }
}

TEST(SaleTermsTest, PointsOfARuleRoundToThePointsDecimals)
{
    // A rule is a kind digit, a dash and a value. Kind 1 divides the amount (100 / 3 = 33.3), kind
    // 2 multiplies the units (2.5 x 3 = 7.5), kind 3 takes a percentage of the amount (50% of 200
    // = 100) and kind 4 a percentage of the margin (10% of 35 = 3.5).
    const struct {
        const char* rule;
        const char* qty;
        const char* amount;
        const char* margin;
        int decimals;
        // An empty optional and "0" mean different things: empty says the text is no rule at all
        // and the general rule applies, while 0 says there is a rule and it earns nothing.
        std::optional<const char*> points;
    } cases[] = {
        {"3-50", "1", "200", "0", 2, "100"},
        {"4-10", "1", "0", "35", 1, "3.5"},
        {"4-10", "1", "0", "35", 0, "4"},    // 3.5 rounds away from zero
        {"1-3", "1", "100", "0", 1, "33.3"},
        {"1-3", "1", "100", "0", 0, "33"},
        {"2-3", "2.5", "0", "0", 2, "7.5"},
        {"1-0", "1", "100", "0", 2, "0"},   // not above 0: nothing
        {"1-abc", "1", "100", "0", 2, "0"}, // not a number: nothing
        {"7-5", "1", "100", "0", 2, "0"},   // unknown kind
        {"", "1", "100", "0", 2, std::nullopt}, // the general rule
        {"35", "1", "100", "0", 2, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto p = rulePointsOf(QString::fromLatin1(c.rule), dec(c.qty), dec(c.amount), dec(c.margin), c.decimals,
                                    nullptr);
        SCOPED_TRACE(std::string(c.rule) + " decimals " + std::to_string(c.decimals));
        // Has to be an ASSERT: when only one side holds a value, going on would dereference the
        // empty optional of the expectation.
        ASSERT_EQ(p.has_value(), c.points.has_value());
        if (p) {
            EXPECT_EQ(*p, dec(*c.points));
        }
    }
}

// The sales tables, the member cards and the price adjustments hold every
// field the sales windows and the pricing read or write.
TEST(SaleTablesTest, EveryFieldOfTheSalesRecordsIsInTheDictionary)
{
    // Fields that the sale and the return header share. The trailing space is needed, since the
    // cases append more names directly; without it the last name here and the first one appended
    // would fuse into a single unknown field. The line list ends in a space for the same reason.
    const QString common = QStringLiteral("ID RQ CKBM CKMC BMBM BMMC JBRBM JBRMC JSFSBM JSFSMC ZDR SHR SH PZH ZDZK PJLX "
                                          "PJHM ZSL ZJE ZSE ZHJ ZZK TJE ZY BZ DWBM DWMC YJS XJS EJS WJS ZCB ZML J0 J1 J2 "
                                          "J3 J6 DXJF BCJF JQH LX ID_JBD CZJE ");
    const QString lines = QStringLiteral("ID XH SPBM SPMC PZMC CDMC SXBM SXMC YSBM YSMC JLDW CHKH SL YJ YJ_HS ZK DJ DJ_HS "
                                         "JE RT SE HJ ZKJE ZP DZ JF JFGZ CBJJ XSCB XSML DWBM DWMC ");
    const QString settlement = QStringLiteral("ID XH BM MC KM1BM KM2BM KM3BM KMBM KMQC PH JSJE LX DXJF");
    const struct {
        const char* table;
        QString fields;
    } cases[] = {
        {"XSD_ZB", common + QStringLiteral("SKQX SKQZ SK ZL YHE QDR")},
        {"XSD_MX", lines + QStringLiteral("DJ_LSJ DJ_ZDJ ZPCX SSSP BXQX BXQZ SJHM TCBM TCMC")},
        {"XSD_JS", settlement},
        {"XTD_ZB", common + QStringLiteral("FKQX FKQZ")},
        {"XTD_MX", lines},
        {"XTD_JS", settlement},
        {"HY_CARD", QStringLiteral("CARD KHBM KHMC FKRQ YXQZ STATE BZ CZY MM")},
        {"TJD_ZB", QStringLiteral("ID RQ CKBM CKMC BMBM BMMC JBRBM JBRMC SSSJ1 SSSJ2 ZY BZ ZDR SHR SH")},
        {"TJD_MX", QStringLiteral("ID XH SPBM SPMC PZMC CDMC JLDW JJ PFJ_OLD PFJ LSJ_OLD LSJ HYJ_OLD HYJ P1_OLD P1 "
                                  "P2_OLD P2 P3_OLD P3 P4_OLD P4 P5_OLD P5")},
    };
    const auto& dict = test::shippedDictionary();
    for (const auto& c : cases) {
        const schema::TableDef* t = dict.table(QString::fromLatin1(c.table));
        ASSERT_TRUE(t) << c.table;
        // Empty parts are skipped because the shared lists end in a space and are also used with
        // nothing appended, as for XTD_MX; an empty name would otherwise be looked up and reported
        // as a lacking column.
        for (const QString& f : c.fields.split(QLatin1Char(' '), Qt::SkipEmptyParts))
            EXPECT_TRUE(std::any_of(t->columns.begin(), t->columns.end(),
                                    [&](const schema::ColumnDef& d) { return d.name == f; }))
                << c.table << "." << f.toStdString();
    }
    // A card password is kept as a salted hash, longer than the 20 typed characters.
    const schema::TableDef* cards = dict.table(QStringLiteral("HY_CARD"));
    const auto mm = std::find_if(cards->columns.begin(), cards->columns.end(),
                                 [](const schema::ColumnDef& d) { return d.name == QLatin1String("MM"); });
    // Stops the test before the iterator is dereferenced when the column is not found.
    ASSERT_NE(mm, cards->columns.end());
    // A column without a declared width counts as 0 here and fails, so the width has to be stated
    // in the dictionary.
    EXPECT_GE(mm->width.value_or(0), 128);
}

// --- on a bill ------------------------------------------------------------------------------------

class SalePricingTest : public lc::test::AccountSetTest {
protected:
    // Shared by the bills of one test and rewritten by newBill() before each document is built
    // from it.
    BillDescriptor descriptor = saleBill();
    // Tests change these settings between bills, and the customer change test even after the
    // engine exists: it sets a new price rule and expects the following re-pricing to use it. The
    // engine therefore has to read the settings when it calculates, not keep values from its
    // construction.
    LoginState login;
    test::ScriptedInteraction ui;
    std::unique_ptr<BillDocument> doc;
    // Built on *doc, so it must not outlive the document. Declaring it after doc makes it go first
    // when the fixture is destroyed, and newBill() resets it before replacing the document.
    std::unique_ptr<SalePricing> pricing;

    void SetUp() override
    {
        AccountSetTest::SetUp();
        // A skip in the base SetUp() only returns from that function. Without this check the
        // seeding below would run although the base class has not prepared the test.
        if (IsSkipped())
            return;
        // The defaults of a test: the fixed day as the server's date and the DJ price rule. Tests
        // that need another rule assign it themselves, before the lines are filled or re-priced.
        login.serverToday = kToday;
        login.salePriceRule = QStringLiteral("DJ");
        db::Database& d = db();
        // Empties the tables that the tests seed or count on being empty, so rows from a shared
        // database can't add a second stock row, a price source or a promotion to a case.
        for (const char* t : {"BM_SP", "BM_WLDW", "SP_PRICE", "TJD_ZB", "TJD_MX", "BM_ZPCX", "KC_KCDTB", "HY_CARD"})
            d.exec(QStringLiteral("delete from ") + QString::fromLatin1(t));
        // A discountable phone; goods that take no discount; goods with a
        // gift promotion and its gift; goods with a cash reduction; goods of
        // a tiered promotion; goods with a points rule; goods of a promotion
        // that has ended.
        goods("A", {{"LSJ", "100"}, {"HYJ", "95"}, {"PFJ", "90"}, {"P5", "60"}, {"JJ", "50"}});
        // DZ_FLAG F marks goods that take no discount. The line fill, the whole-bill discount and
        // mayDiscount() are each tested against it.
        goods("N", {{"LSJ", "50"}, {"HYJ", "45"}, {"DZ_FLAG", "F"}});
        // The promotion code is in lower case here while the promotion is stored as P01, and the
        // gift is still expected: goods and promotion must be matched without regard to case.
        goods("P", {{"LSJ", "50"}, {"ZPCX", "p01"}});
        goods("G", {{"LSJ", "20"}, {"JJ", "5"}, {"BXQX", "2"}});
        // The price is chosen for the edge of the amount threshold of 100: three units make 99.99,
        // which must not reach it, and five make 166.65, which reaches it once.
        goods("R", {{"LSJ", "33.33"}, {"ZPCX", "P02"}});
        // A price of 1 makes the SL of a line equal to its amount, so the tier tests can set an
        // amount such as 199.99 simply by typing it as SL.
        goods("T", {{"LSJ", "1"}, {"ZPCX", "Z01"}});
        goods("X", {{"LSJ", "10"}, {"ZPCX", "P09"}});
        // Its own points rule gives 50% of the amount, so one unit at 200 earns 100 rule points
        // and adds nothing to the points base.
        goods("RP", {{"LSJ", "200"}, {"JFGZ", "3-50"}});
        // The end is stored as midnight at the start of today while promotions are loaded for
        // 10:00, and the gifts are still expected. The last day thus counts as a whole day;
        // comparing the plain timestamps would drop the promotion.
        promotion("P01", "0", kToday.addDays(-10), kToday,
                  {{"MZSL", "2"}, {"ZPSL", "1"}, {"ZPBM", "G"}, {"YSBM", "001"}, {"YSMC", "黑色"}});
        // With MZSL at 0 the units play no part and the amount decides: each full 100 takes 10
        // off, so 266.64 gives 20.
        promotion("P02", "0", kToday.addDays(-10), kToday.addDays(10), {{"MZSL", "0"}, {"MZJE", "100"}, {"ZSJE", "10"}});
        // The third tier has a threshold of 0 and must count as unused. Read as an ordinary
        // threshold it would be reached by any amount and give 50 off, where the tier test expects
        // 15 at 500 and 0 at 50.
        promotion("Z01", "1", kToday.addDays(-10), kToday.addDays(10),
                  {{"JE1", "100"}, {"ZS1", "5"}, {"JE2", "200"}, {"ZS2", "15"}, {"JE3", "0"}, {"ZS3", "50"}});
        // Ended yesterday. One unit would already earn a gift if the end date were ignored, so a
        // single sold unit is enough to show it.
        promotion("P09", "0", kToday.addDays(-10), kToday.addDays(-1), {{"MZSL", "1"}, {"ZPSL", "1"}, {"ZPBM", "G"}});
        test::addPartner(d, QStringLiteral("C0"), QStringLiteral("散客"), 4);
        // A member on the retail price with no discount, so price sources and points can be tested
        // without member terms changing the figures.
        member("M1", "零售价", "100");
    }

    void goods(const char* code, std::initializer_list<std::pair<const char*, const char*>> values)
    {
        db::Values more;
        for (const auto& [f, v] : values)
            more.append({QString::fromLatin1(f), QString::fromUtf8(v)});
        test::addGoods(db(), QString::fromLatin1(code), QStringLiteral("货") + QString::fromLatin1(code), more);
    }
    void promotion(const char* code, const char* kind, const QDate& from, const QDate& to,
                   std::initializer_list<std::pair<const char*, const char*>> values)
    {
        // Both ends of the period are written at midnight, so a caller gives whole days; whether
        // the last day still counts is left to the engine. QY_FLAG is T for each promotion made
        // here.
        db::Values v{{QStringLiteral("BM"), QString::fromLatin1(code)},
                     {QStringLiteral("LX"), QString::fromLatin1(kind)},
                     {QStringLiteral("QSSJ"), QDateTime(from, QTime(0, 0))},
                     {QStringLiteral("JZSJ"), QDateTime(to, QTime(0, 0))},
                     {QStringLiteral("QY_FLAG"), QStringLiteral("T")}};
        for (const auto& [f, val] : values)
            v.append({QString::fromLatin1(f), QString::fromUtf8(val)});
        db().insertRow(QStringLiteral("BM_ZPCX"), v);
    }
    void member(const char* code, const char* priceName, const char* discount, const char* doublePoints = "F")
    {
        // Deleting first lets a test redefine a member that SetUp() or an earlier case created.
        // The points booked on the old row go with it, which the booking test needs to expect
        // exactly 30 afterwards.
        db().exec(QStringLiteral("delete from BM_WLDW where BM=?"), {QString::fromLatin1(code)});
        test::addPartner(db(), QString::fromLatin1(code), QStringLiteral("会员"), 3,
                         {{QStringLiteral("SYJG"), QString::fromUtf8(priceName)},
                          {QStringLiteral("SYZK"), dv(discount)},
                          {QStringLiteral("SB_FLAG"), QString::fromLatin1(doublePoints)}});
    }
    // An approved (or not) price adjustment of one goods for a store or '%'.
    void adjustment(const char* id, const char* store, const QDate& date, const char* goods, const char* price,
                    const QDate& from, const QDate& to, const char* approved = "T")
    {
        // The bill header carries what decides whether the price applies: the store or '%', the
        // bill's date for choosing the newest, the period and the approval. The line below, joined
        // by the same ID, carries the price.
        db().insertRow(QStringLiteral("TJD_ZB"), {{QStringLiteral("ID"), QString::fromLatin1(id)},
                                                  {QStringLiteral("RQ"), QDateTime(date, QTime(9, 30))},
                                                  {QStringLiteral("CKBM"), QString::fromLatin1(store)},
                                                  {QStringLiteral("SSSJ1"), QDateTime(from, QTime(0, 0))},
                                                  {QStringLiteral("SSSJ2"), QDateTime(to, QTime(0, 0))},
                                                  {QStringLiteral("SH"), QString::fromLatin1(approved)}});
        // The price goes into both LSJ and PFJ, so a case gets the same special price whether the
        // customer's terms point at the one column or the other.
        db().insertRow(QStringLiteral("TJD_MX"), {{QStringLiteral("ID"), QString::fromLatin1(id)},
                                                  {QStringLiteral("XH"), 1},
                                                  {QStringLiteral("SPBM"), QString::fromLatin1(goods)},
                                                  {QStringLiteral("LSJ"), dv(price)},
                                                  {QStringLiteral("PFJ"), dv(price)}});
    }

    // A new bill of a sales kind (its tables `kind`_ZB, _MX, _JS) in store
    // 01 for `customer`, its engine with the promotions live at 10:00.
    void newBill(const char* kind, const char* customer)
    {
        // The order matters: the old engine refers to the old document, and assigning doc below
        // destroys that document. The engine has to be gone by then.
        pricing.reset();
        const QString k = QString::fromLatin1(kind);
        descriptor.kind = k;
        descriptor.headerTable = k + QStringLiteral("_ZB");
        descriptor.lineTable = k + QStringLiteral("_MX");
        descriptor.settlementTable = k + QStringLiteral("_JS");
        doc = std::make_unique<BillDocument>(descriptor, &ui);
        // The condition 1=0 gives an empty record set that still has the table's columns. The bill
        // is built in memory from there; no bill has to exist in the database.
        doc->header().open(db(), QStringLiteral("select * from %1 where 1=0").arg(descriptor.headerTable));
        doc->header().appendRow();
        doc->header().setValue(0, QStringLiteral("CKBM"), QStringLiteral("01"));
        doc->header().setValue(0, QStringLiteral("DWBM"), QString::fromLatin1(customer));
        doc->lines().open(db(), QStringLiteral("select * from %1 where 1=0").arg(descriptor.lineTable));
        doc->settlement()->open(db(), QStringLiteral("select * from %1 where 1=0").arg(descriptor.settlementTable));
        pricing = std::make_unique<SalePricing>(db(), login, ui, *doc);
        // Called once per engine, for a given moment rather than the current time. Promotions
        // changed in the table after this call are not what a test should count on; seed them
        // before opening the bill.
        pricing->loadPromotions(QDateTime(kToday, QTime(10, 0)));
    }
    // A new sale for `customer`.
    SalePricing& open(const char* customer = "C0", const char* saleType = "零售")
    {
        // The date and the sale type are set after newBill() and before the terms are loaded,
        // since the sale type is one of the inputs to the customer's terms. Tests that call
        // newBill() directly, for an order or a return, have to load the terms themselves.
        newBill("XSD", customer);
        doc->header().setValue(0, QStringLiteral("RQ"), QDateTime(kToday, QTime(10, 0)));
        doc->header().setValue(0, QStringLiteral("LX"), QString::fromUtf8(saleType));
        // An EXPECT, because the ASSERT macros return without a value and can't be used in a
        // function that returns something.
        EXPECT_TRUE(pricing->loadCustomerTerms());
        return *pricing;
    }
    RecordSet& lines() { return doc->lines(); }
    int add(const char* goods, const char* qty = nullptr)
    {
        // The fill itself sets one unit, so a null qty leaves a line of 1. The returned index
        // holds only as long as no line before it is inserted or removed, and gift and reduction
        // lines come and go during calculations; look a line up with rowsWhere() when in doubt.
        const int row = lines().appendRow();
        EXPECT_TRUE(pricing->fillGoods(row, QString::fromLatin1(goods)));
        if (qty)
            edit(row, "SL", qty);
        return row;
    }
    // What the window does after the user typed into a line.
    void edit(int row, const char* field, const char* value)
    {
        // The order is that of the window: store the value, let recalcBillLine() derive the other
        // fields of the line, then let the engine update costs, promotions and totals from the
        // finished line. Calculating before the line is derived would sum the old amount.
        lines().setValue(row, QString::fromLatin1(field), dv(value));
        recalcBillLine(lines(), row, QString::fromLatin1(field), doc->recalcSwitch(), false, login);
        pricing->calculate(row);
    }
    Decimal cell(int row, const char* field) { return lines().row(row).decimal(QString::fromLatin1(field)); }
    QString text(int row, const char* field) { return lines().row(row).text(QString::fromLatin1(field)); }
    // Reads the one header row. Where a test must tell an empty field from a zero, as for BCJF and
    // ZKJE, it asks isNull() of the row instead of using these helpers.
    Decimal head(const char* field) { return doc->header().row(0).decimal(QString::fromLatin1(field)); }
    QList<int> rowsWhere(const char* field, const char* value)
    {
        // Collects indexes from top to bottom at the moment of the call. An edit may remove or add
        // a gift line, so tests call it again after each change rather than keep an old list.
        QList<int> rows;
        for (int r = 0; r < lines().rowCount(); ++r)
            if (text(r, field) == QString::fromLatin1(value))
                rows << r;
        return rows;
    }
    void pay(int type, const char* amount, const char* redeemed = nullptr)
    {
        // Only adds the settlement line; nothing is summed until checkSettlement(). A null
        // redeemed leaves DXJF empty, which asks the engine to work the points out, whereas a
        // given value stands for points already entered.
        RecordSet& s = *doc->settlement();
        const int r = s.appendRow();
        s.setValue(r, QStringLiteral("XH"), r + 1);
        s.setValue(r, QStringLiteral("LX"), type);
        s.setValue(r, QStringLiteral("JSJE"), dv(amount));
        if (redeemed)
            s.setValue(r, QStringLiteral("DXJF"), dv(redeemed));
    }
};

TEST_P(SalePricingTest, LookUpsPerLineAreIndexed)
{
    // Each query must count exactly one index. PostgreSQL folds unquoted names to lower case and
    // SQLite keeps the case as written, so the SQLite query lowers both sides and the PostgreSQL
    // one only the argument.
    const QString indexSql = GetParam() == db::DbKind::SQLite
                                 ? QStringLiteral("select count(*) from sqlite_master where type='index' and lower(name)=lower(?)")
                                 : QStringLiteral("select count(*) from pg_indexes where indexname=lower(?)");
    for (const char* index : {"INDEX_TJD_MX_SPBM", "INDEX_HY_CARD_KHBM"})
        EXPECT_EQ(db().scalar(indexSql, {QLatin1String(index)}).toInt(), 1) << index;
}

TEST_P(SalePricingTest, ThreePriceSourcesNewestSpecialPriceByDate)
{
    struct Special {
        const char* id;
        const char* store;
        QDate date;
        const char* price;
        QDate from, to;
        const char* approved;
    };
    const QDate mar1(2024, 3, 1), mar5(2024, 3, 5);
    // The sources are tried in order: special price, store price, goods price, and a special price
    // of 0 counts as absent. Among special prices the bill date decides, not how closely the store
    // matches: T2 for '%' dated 5 March beats T1 for store 01 dated 1 March. Its period ends today
    // at midnight and still covers today's sale at 10:00.
    const struct {
        const char* name;
        QList<Special> specials;
        const char* storePrice; // nullptr: no SP_PRICE row
        const char* price;
        bool special;
    } cases[] = {
        {"goods price", {}, nullptr, "100", false},
        {"store price", {}, "90", "90", false},
        {"newest bill wins over the store's own",
         {{"T1", "01", mar1, "80", mar1, kToday.addDays(5), "T"}, {"T2", "%", mar5, "70", mar1, kToday, "T"}},
         "90", "70", true},
        {"store's own is newer",
         {{"T1", "01", mar5, "80", mar1, kToday.addDays(5), "T"}, {"T2", "%", mar1, "70", mar1, kToday, "T"}},
         nullptr, "80", true},
        {"special 0 falls through to the store", {{"T1", "%", mar5, "0", mar1, kToday, "T"}}, "90", "90", false},
        {"special 0 falls through to the goods", {{"T1", "%", mar5, "0", mar1, kToday, "T"}}, nullptr, "100", false},
        {"unapproved bill", {{"T1", "01", mar5, "70", mar1, kToday, "F"}}, nullptr, "100", false},
        {"period over", {{"T1", "01", mar5, "70", mar1, kToday.addDays(-1), "T"}}, nullptr, "100", false},
        {"period not begun", {{"T1", "01", mar5, "70", kToday.addDays(1), kToday.addDays(9), "T"}}, nullptr, "100", false},
        {"another store", {{"T1", "02", mar5, "70", mar1, kToday, "T"}}, nullptr, "100", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases reuse the ids T1 and T2 and the same store and goods, so what one case
        // inserted has to go before the next.
        for (const char* t : {"TJD_ZB", "TJD_MX", "SP_PRICE"})
            db().exec(QStringLiteral("delete from ") + QString::fromLatin1(t));
        for (const Special& s : c.specials)
            adjustment(s.id, s.store, s.date, "A", s.price, s.from, s.to, s.approved);
        if (c.storePrice)
            db().insertRow(QStringLiteral("SP_PRICE"), {{QStringLiteral("CKBM"), QStringLiteral("01")},
                                                        {QStringLiteral("SPBM"), QStringLiteral("A")},
                                                        {QStringLiteral("LSJ"), dv(c.storePrice)}});
        // M1 buys at the retail price without a discount, so the price on the line is the bare
        // result of the three sources. A new bill per case also means a new engine, with nothing
        // kept from the previous prices.
        open("M1");
        const int r = add("A");
        EXPECT_EQ(cell(r, "DJ"), dec(c.price));
        // Retail price as list price: a lower price shows as a discount.
        EXPECT_EQ(cell(r, "YJ"), dec("100"));
        EXPECT_EQ(cell(r, "JE"), dec(c.price));
        // A special price takes no discount and earns no points.
        EXPECT_EQ(text(r, "DZ"), QString::fromLatin1(c.special ? "F" : "T"));
        EXPECT_EQ(text(r, "JF"), QString::fromLatin1(c.special ? "F" : "T"));
        EXPECT_EQ(pricing->pointsBase(), c.special ? Decimal() : dec(c.price));
        // Run without any settlement line. It is called for its effect on the header: this is the
        // step that writes BCJF, which stays empty rather than 0 when the sale earns nothing.
        ASSERT_TRUE(pricing->checkSettlement());
        EXPECT_EQ(doc->header().row(0).isNull(QStringLiteral("BCJF")), c.special);
    }
}

// A back-dated sale takes the special price valid on its own date, when
// goods are entered and when the lines are re-priced; a date no special
// price covers takes the goods' own price.
TEST_P(SalePricingTest, BackDatedSaleTakesTheSpecialPriceOfItsDate)
{
    // 21 February. T1 covers 16 to 22 February at 70 and T2 covers 10 to 17 March at 80, so 2
    // March lies in neither and takes 100. Choosing the newest bill without checking its period
    // against the sale's date would give 80 three times.
    const QDate past = kToday.addDays(-20);
    adjustment("T1", "01", past.addDays(-5), "A", "70", past.addDays(-5), past.addDays(1));
    adjustment("T2", "01", kToday.addDays(-2), "A", "80", kToday.addDays(-2), kToday.addDays(5));
    const struct {
        QDate date;
        const char* price;
    } cases[] = {{kToday, "80"}, {past, "70"}, {kToday.addDays(-10), "100"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.date.toString(Qt::ISODate).toStdString());
        open("M1");
        // open() has set today's date, so the change here comes after the terms are loaded and
        // before goods are entered. It works only if the engine reads the header's date at the
        // moment it prices a line.
        doc->header().setValue(0, QStringLiteral("RQ"), QDateTime(c.date, QTime(15, 0)));
        const int r = add("A");
        EXPECT_EQ(cell(r, "DJ"), dec(c.price));
        // Re-pricing is a second way to the same lookup and must land on the same price, for
        // instance 70 for the sale of 21 February and not today's 80.
        pricing->repriceLines();
        EXPECT_EQ(cell(r, "DJ"), dec(c.price));
    }
}

TEST_P(SalePricingTest, LineFillByMemberLevelAndPriceRule)
{
    // Under DJ the member's column price stays the unit price and the list price follows: 95 / 90%
    // = 105.56. When ZK is 100, the retail price is the list price and ZK is derived: 60 of 100
    // gives 60. Under YJ the column price is the list price and the discount lowers it: 95 x 90% =
    // 85.5. Goods N take no discount, so their 45 stays 45 under both rules.
    const struct {
        const char* rule;
        const char* priceName;
        const char* memberDiscount;
        const char* goods;
        const char* yj;
        const char* zk;
        const char* dj;
    } cases[] = {
        // ZK is 90, so the retail price is not the list price; under this
        // rule the member discount does not lower the price.
        {"DJ", "会员价", "90", "A", "105.56", "90", "95"},
        {"DJ", "售价五", "100", "A", "100", "60", "60"},
        {"DJ", "", "100", "A", "100", "90", "90"}, // PFJ
        {"DJ", "会员价", "90", "N", "50", "90", "45"}, // no discount: ZK 100, then derived
        {"YJ", "会员价", "90", "A", "95", "90", "85.5"},
        {"YJ", "会员价", "90", "N", "45", "100", "45"},
        {"DJ_HS", "会员价", "100", "A", "100", "95", "95"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.rule) + " " + c.priceName + " " + c.goods);
        // Rule and member are set before the bill is opened, because opening loads the customer's
        // terms and the fill then uses both.
        login.salePriceRule = QString::fromLatin1(c.rule);
        member("M2", c.priceName, c.memberDiscount);
        open("M2");
        const int r = add(c.goods);
        EXPECT_EQ(cell(r, "YJ"), dec(c.yj));
        EXPECT_EQ(cell(r, "ZK"), dec(c.zk));
        EXPECT_EQ(cell(r, "DJ"), dec(c.dj));
        EXPECT_EQ(cell(r, "JE"), dec(c.dj));
        EXPECT_EQ(cell(r, "SL"), dec("1"));
    }
}

TEST_P(SalePricingTest, LineFillTakesTheSingleStockRowAndDerivesTotals)
{
    // KCSL is 0 on these rows on purpose: whether a row is the single one depends on the number of
    // rows, not on whether there is stock left.
    const auto stockRow = [this](const char* colour, const char* cost) {
        db().insertRow(QStringLiteral("KC_KCDTB"), {{QStringLiteral("CKBM"), QStringLiteral("01")},
                                                    {QStringLiteral("SPBM"), QStringLiteral("A")},
                                                    {QStringLiteral("YSBM"), QString::fromLatin1(colour)},
                                                    {QStringLiteral("YSMC"), QStringLiteral("黑色")},
                                                    {QStringLiteral("CHKH"), QStringLiteral("")},
                                                    {QStringLiteral("KCSL"), 0},
                                                    {QStringLiteral("CBJJ"), dv(cost)},
                                                    {QStringLiteral("DWBM"), QStringLiteral("S1")}});
    };
    stockRow("001", "0");
    member("M2", "会员价", "90");
    open("M2");
    int r = add("A", "2");
    // One row, empty or not: its colour, supplier and cost (also 0).
    EXPECT_EQ(text(r, "YSBM"), QStringLiteral("001"));
    EXPECT_EQ(text(r, "DWBM"), QStringLiteral("S1"));
    // The row's cost of 0 is taken as a real cost. Treating it as "no cost" would fall back to the
    // purchase price 50 and turn the margin of 190 into 90.
    EXPECT_EQ(cell(r, "CBJJ"), Decimal());
    EXPECT_EQ(cell(r, "DJ_LSJ"), dec("100"));
    // 95 x 2: M2 pays the member price, and under the DJ rule its discount of 90 only raises the
    // list price to 105.56.
    EXPECT_EQ(cell(r, "JE"), dec("190"));
    EXPECT_EQ(cell(r, "ZKJE"), dec("21.12")); // 105.56 x 2 - 190
    EXPECT_EQ(head("ZJE"), dec("190"));
    EXPECT_EQ(head("YHE"), dec("10"));  // retail 200 - 190
    EXPECT_EQ(head("ZML"), dec("190")); // cost 0

    // Two rows: nothing from the stock; the goods' purchase price is the cost.
    stockRow("002", "70");
    // Stock details are taken when goods are entered, so the second stock row shows only on a
    // newly filled line.
    open("M2");
    r = add("A", "2");
    EXPECT_EQ(text(r, "YSBM"), QString());
    EXPECT_EQ(cell(r, "CBJJ"), dec("50"));
    EXPECT_EQ(cell(r, "XSCB"), dec("100"));
    // 190 less the cost of 2 x 50.
    EXPECT_EQ(cell(r, "XSML"), dec("90"));
    EXPECT_EQ(head("ZCB"), dec("100"));

    // A price typed above the list price shows no discount amount.
    edit(r, "DJ", "120");
    EXPECT_EQ(cell(r, "JE"), dec("240"));
    EXPECT_TRUE(lines().row(r).isNull(QStringLiteral("ZKJE")));
    EXPECT_EQ(head("ZZK"), Decimal());
}

// A line that keeps the stock (the order) takes it from the read of the
// stock rows: the single row's, else that of the goods without colour. A
// typed code reads goods, price and stock rows in one statement, a goods row
// found by the line entry reads the stock rows alone: both fill alike.
TEST_P(SalePricingTest, OrderLineTakesTheStockOfItsSingleRowOrWithoutColour)
{
    const auto stockRow = [this](const char* colour, int qty, const char* cost) {
        db().insertRow(QStringLiteral("KC_KCDTB"), {{QStringLiteral("CKBM"), QStringLiteral("01")},
                                                    {QStringLiteral("SPBM"), QStringLiteral("A")},
                                                    {QStringLiteral("YSBM"), QString::fromLatin1(colour)},
                                                    {QStringLiteral("YSMC"), QStringLiteral("色")},
                                                    {QStringLiteral("CHKH"), QStringLiteral("")},
                                                    {QStringLiteral("KCSL"), qty},
                                                    {QStringLiteral("CBJJ"), dv(cost)},
                                                    {QStringLiteral("DWBM"), QStringLiteral("S1")}});
    };
    // The cases build on each other: each one adds a row to the stock left by the one before, so
    // their order must stay. With two or more rows the one without colour supplies the 4, however
    // many coloured rows exist beside it.
    const struct {
        const char* name;
        std::function<void()> stock;
        const char* colour;
        const char* kcsl;
    } cases[] = {
        {"no stock row", [] {}, "", "0"},
        {"one row", [&] { stockRow("001", 3, "40"); }, "001", "3"},
        {"two rows", [&] { stockRow("", 4, "45"); }, "", "4"},
        {"three rows", [&] { stockRow("002", 6, "48"); }, "", "4"},
    };
    // Read once and reused: it plays the goods row that line entry has already found, handed to
    // fillGoodsRow() in place of a typed code.
    RecordSet goods;
    goods.open(db(), QStringLiteral("select * from BM_SP where BM=?"), {QStringLiteral("A")});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.stock();
        for (const bool typed : {true, false}) {
            // Calls newBill() directly because open() makes a sale, and KCSL is checked here on
            // the lines of an order. The terms must then be loaded by hand before the fill.
            newBill("XDD", "C0");
            ASSERT_TRUE(pricing->loadCustomerTerms());
            const int r = lines().appendRow();
            ASSERT_TRUE(typed ? pricing->fillGoods(r, QStringLiteral("A")) : pricing->fillGoodsRow(r, goods.row(0)));
            EXPECT_EQ(text(r, "YSBM"), QString::fromLatin1(c.colour)) << typed;
            EXPECT_EQ(cell(r, "KCSL"), dec(c.kcsl)) << typed;
            EXPECT_EQ(cell(r, "DJ"), dec("100")) << typed;
        }
    }
}

TEST_P(SalePricingTest, LineFillFromASerialInStock)
{
    // Two rows of the same goods that differ in serial and KCSL: 1 can be sold, 0 can't.
    for (const auto& [serial, qty] : {std::pair{"860000000000001", 1}, std::pair{"860000000000002", 0}})
        db().insertRow(QStringLiteral("KC_KCDTB"), {{QStringLiteral("CKBM"), QStringLiteral("01")},
                                                    {QStringLiteral("SPBM"), QStringLiteral("G")},
                                                    {QStringLiteral("YSBM"), QStringLiteral("002")},
                                                    {QStringLiteral("YSMC"), QStringLiteral("白色")},
                                                    {QStringLiteral("CHKH"), QString::fromLatin1(serial)},
                                                    {QStringLiteral("KCSL"), qty},
                                                    {QStringLiteral("CBJJ"), dv("12")},
                                                    {QStringLiteral("DWBM"), QStringLiteral("S2")},
                                                    {QStringLiteral("DWMC"), QStringLiteral("供货商乙")}});
    open();
    // The line is appended by hand instead of through add(), since the refused serial must leave
    // it empty and the second serial then fills the same line.
    const int r = lines().appendRow();
    // Sold already (nothing in stock): refused, the line untouched.
    EXPECT_FALSE(pricing->fillSerial(r, QStringLiteral("860000000000002")));
    EXPECT_EQ(text(r, "SPBM"), QString());
    ASSERT_TRUE(pricing->fillSerial(r, QStringLiteral("860000000000001")));
    EXPECT_EQ(text(r, "SPBM"), QStringLiteral("G"));
    EXPECT_EQ(text(r, "CHKH"), QStringLiteral("860000000000001"));
    EXPECT_EQ(text(r, "YSBM"), QStringLiteral("002"));
    EXPECT_EQ(text(r, "DWMC"), QStringLiteral("供货商乙"));
    // The cost comes from the stock row of this serial, not from the goods' purchase price of 5,
    // so the margin is 20 - 12 = 8.
    EXPECT_EQ(cell(r, "CBJJ"), dec("12"));
    EXPECT_EQ(cell(r, "JE"), dec("20"));
    EXPECT_EQ(cell(r, "XSML"), dec("8"));
    // Two warranty months from a serial are 60 days, not calendar months.
    EXPECT_EQ(lines().row(r).dateTime(QStringLiteral("BXQZ")).date(), kToday.addDays(60));
    // The same goods entered by code instead of serial count calendar months, which ends one day
    // later here: 12 May against 11 May.
    const int byCode = add("G");
    EXPECT_EQ(lines().row(byCode).dateTime(QStringLiteral("BXQZ")).date(), kToday.addMonths(2));
}

TEST_P(SalePricingTest, GiftLineIsUpdatedInPlaceAndRemoved)
{
    open();
    // Three units already earn one gift, so the bill holds a gift line before the second sale line
    // is entered. The units of both lines are then added up (3 + 2 = 5) and the existing gift line
    // goes to 2.
    const int first = add("P", "3");
    const int second = add("P", "2");
    // 5 units on two lines reach the quantity threshold 2 twice.
    auto gifts = rowsWhere("SSSP", "P");
    ASSERT_EQ(gifts.size(), 1);
    int g = gifts.first();
    EXPECT_EQ(text(g, "SPBM"), QStringLiteral("G"));
    EXPECT_EQ(text(g, "ZP"), QStringLiteral("T"));
    EXPECT_EQ(text(g, "JF"), QStringLiteral("F"));
    EXPECT_EQ(text(g, "YSBM"), QStringLiteral("001"));
    EXPECT_EQ(cell(g, "SL"), dec("2"));
    EXPECT_EQ(cell(g, "JE"), Decimal());
    // The gift keeps its retail price while its amount is 0, so the price must not be used to
    // derive the amount again. Its cost of 5 is kept too.
    EXPECT_EQ(cell(g, "DJ"), dec("20"));
    EXPECT_EQ(cell(g, "CBJJ"), dec("5"));
    EXPECT_EQ(lines().row(g).dateTime(QStringLiteral("BXQZ")).date(), kToday.addDays(60));
    // 5 x 50 from the two sale lines; the gift adds nothing to the amount.
    EXPECT_EQ(head("ZJE"), dec("250"));

    // Recalculating again and a change of the units keep the one line.
    pricing->calculate(first);
    // With 3 + 0 units left the threshold is reached once, so the gift falls to 1. The line with 0
    // units itself stays, which makes three rows.
    edit(second, "SL", "0");
    gifts = rowsWhere("SSSP", "P");
    ASSERT_EQ(gifts.size(), 1);
    EXPECT_EQ(cell(gifts.first(), "SL"), dec("1"));
    EXPECT_EQ(lines().rowCount(), 3);

    edit(first, "SL", "1");
    EXPECT_TRUE(rowsWhere("SSSP", "P").isEmpty());
    EXPECT_EQ(lines().rowCount(), 2);
    // Removing a line from within a calculation must leave the record set on a valid row, because
    // the window goes on working with the current one.
    EXPECT_EQ(lines().currentRow() >= 0, true);

    // A promotion that has ended adds nothing.
    add("X", "3");
    EXPECT_TRUE(rowsWhere("SPBM", "G").isEmpty());
}

TEST_P(SalePricingTest, CashReductionLineFollowsTheAmount)
{
    open();
    // 8 x 33.33 = 266.64 gives 2 x 10 off. The reduction is a line of its own with SL 0 and a
    // negative amount, so it lowers the bill's total to 246.64 without counting as sold units.
    const int r = add("R", "8"); // 266.64: the amount threshold 100 twice
    auto off = rowsWhere("ZP", "T");
    ASSERT_EQ(off.size(), 1);
    EXPECT_EQ(text(off.first(), "SPBM"), QStringLiteral("R"));
    EXPECT_EQ(cell(off.first(), "SL"), Decimal());
    EXPECT_EQ(cell(off.first(), "JE"), dec("-20"));
    EXPECT_EQ(cell(off.first(), "HJ"), dec("-20"));
    EXPECT_EQ(head("ZJE"), dec("246.64"));

    edit(r, "SL", "5"); // 166.65: once, the same line
    off = rowsWhere("ZP", "T");
    ASSERT_EQ(off.size(), 1);
    EXPECT_EQ(cell(off.first(), "JE"), dec("-10"));

    // One cent below the threshold: the reduction line must go altogether, not stay with an amount
    // of 0.
    edit(r, "SL", "3"); // 99.99
    EXPECT_TRUE(rowsWhere("ZP", "T").isEmpty());
    EXPECT_EQ(head("ZJE"), dec("99.99"));
}

TEST_P(SalePricingTest, TieredReductionReplacesATypedOne)
{
    // The highest tier reached counts once and is not multiplied: 500 gives 15, although it holds
    // the first threshold five times. Each threshold is tried at its exact value and one cent
    // below it.
    const struct {
        const char* sum;
        const char* reduction;
    } cases[] = {{"50", "0"}, {"99.99", "0"}, {"100", "5"}, {"199.99", "5"}, {"200", "15"}, {"500", "15"}};
    open();
    const int r = add("T");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sum);
        // Typed again before each case, so an expected 0 proves that the calculation clears a
        // manual reduction when no tier is reached, and not merely that nothing was written.
        doc->header().setValue(0, QStringLiteral("TJE"), dv("30")); // typed by hand
        edit(r, "SL", c.sum);
        EXPECT_EQ(cell(r, "JE"), dec(c.sum));
        EXPECT_EQ(head("TJE"), dec(c.reduction));
    }
}

TEST_P(SalePricingTest, PointsEarnedFromBaseAndRules)
{
    // Needed for the cases that pay by points, because settlement refuses that method while the
    // ratio is 0.
    login.pointsPerYuan = Decimal(100);
    // Base points are (amount - paid by points) / amountPerPoint, rounded to the set decimals: 300
    // / 7 = 42.857 gives 42.9 or 43. Rule points are added afterwards, untouched by what was paid
    // in points: 25 + 100 = 125. Doubling comes last and covers both parts, hence 250.
    const struct {
        const char* amountPerPoint;
        int decimals;
        const char* byPoints; // points-to-cash amount, nullptr: none
        const char* doublePoints;
        bool ruleLine;
        const char* earned; // nullptr: BCJF empty
    } cases[] = {
        {"10", 2, "50", "F", false, "25"},   // (300 - 50) / 10
        {"10", 2, "50", "T", false, "50"},   // double points
        {"10", 2, "50", "F", true, "125"},   // + 100 rule points, not reduced
        {"10", 2, "50", "T", true, "250"},
        {"7", 1, nullptr, "F", false, "42.9"}, // 300 / 7
        {"7", 0, nullptr, "F", false, "43"},
        {"10", 2, "300", "F", false, nullptr}, // all paid by points: none
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.amountPerPoint) + " " + std::to_string(c.decimals) + " " + c.doublePoints);
        login.amountPerPoint = dec(c.amountPerPoint);
        login.pointsDecimals = c.decimals;
        member("M1", "零售价", "100", c.doublePoints);
        open("M1");
        add("A", "3");
        if (c.ruleLine)
            add("RP"); // 3-50 on 200
        // Goods with their own points rule are left out of the base, so it stays at 300 with or
        // without the RP line of 200.
        EXPECT_EQ(pricing->pointsBase(), dec("300"));
        EXPECT_EQ(pricing->rulePoints(), c.ruleLine ? dec("100") : Decimal());
        if (c.byPoints)
            pay(3, c.byPoints);
        ASSERT_TRUE(pricing->checkSettlement()) << ui.lastText().toStdString();
        if (c.earned)
            EXPECT_EQ(head("BCJF"), dec(c.earned));
        else
            EXPECT_TRUE(doc->header().row(0).isNull(QStringLiteral("BCJF")));
    }
    // What the sale earned is booked on the member by the engines' routine
    // when the sale is settled.
    login.amountPerPoint = Decimal(10);
    login.pointsDecimals = 2;
    member("M1", "零售价", "100");
    open("M1");
    add("A", "3");
    ASSERT_TRUE(pricing->checkSettlement());
    {
        // Books the points of the header that checkSettlement() has just filled: 300 / 10 = 30.
        // The member was added anew above, so both point fields start without earlier points and
        // must hold exactly 30.
        db::Transaction tr(db());
        updateMemberPoints(db(), QStringLiteral("M1"), MemberBillAmounts::fromRow(doc->header().row(0)), true,
                           MemberRules::from(login));
        tr.commit();
    }
    EXPECT_EQ(Decimal::fromVariant(db().scalar(QStringLiteral("select LJJF from BM_WLDW where BM='M1'"))), dec("30"));
    EXPECT_EQ(Decimal::fromVariant(db().scalar(QStringLiteral("select SYJF from BM_WLDW where BM='M1'"))), dec("30"));

    // A non-member earns nothing.
    open("C0");
    add("A", "3");
    ASSERT_TRUE(pricing->checkSettlement());
    EXPECT_TRUE(doc->header().row(0).isNull(QStringLiteral("BCJF")));
}

// Money paid by an expense method (type 6) earns a sale no base points, as
// money paid by points does not; a return's points (the points taken back)
// count all its money but the points part, its expense part included.
TEST_P(SalePricingTest, MoneyPaidAsAnExpenseEarnsNoPoints)
{
    login.pointsPerYuan = Decimal(100);
    login.amountPerPoint = Decimal(10);
    login.pointsDecimals = 2;
    struct Pay {
        int type;
        const char* amount;
    };
    // Amount 300, ten yuan a point. A deposit still earns: 300 - 50 - 100 leaves 150 and thus 15
    // points. On the return only a points part would be deducted, so the expense part counts and
    // all 30 points are taken back. In a new case keep a payment of type 6 last, since the J6
    // check below looks only at the last payment.
    const struct {
        const char* name;
        const char* kind;
        QList<Pay> pays;
        const char* earned; // nullptr: BCJF empty
    } cases[] = {
        {"cash", "XSD", {{0, "300"}}, "30"},
        {"expense", "XSD", {{6, "300"}}, nullptr},
        {"cash and expense", "XSD", {{0, "200"}, {6, "100"}}, "20"},
        {"deposit, points and expense", "XSD", {{1, "150"}, {3, "50"}, {6, "100"}}, "15"},
        {"return with an expense part", "XTD", {{0, "200"}, {6, "100"}}, "30"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        newBill(c.kind, "M1");
        // Must be set before checkSettlement(), which works out the points. A new engine comes
        // with each bill, so the setting has to be made again for each case.
        pricing->setReturnPoints(QLatin1String(c.kind) == QLatin1String("XTD"));
        ASSERT_TRUE(pricing->loadCustomerTerms());
        add("A", "3");
        for (const Pay& p : c.pays)
            pay(p.type, p.amount);
        ASSERT_TRUE(pricing->checkSettlement()) << ui.lastText().toStdString();
        EXPECT_EQ(head("J6"), c.pays.last().type == 6 ? dec(c.pays.last().amount) : Decimal());
        if (c.earned)
            EXPECT_EQ(head("BCJF"), dec(c.earned));
        else
            EXPECT_TRUE(doc->header().row(0).isNull(QStringLiteral("BCJF")));
    }
}

// Points to cash: the points a settlement line consumes are its amount times
// the points per yuan, truncated to whole points, never rounded up.
TEST_P(SalePricingTest, PointsToCashTruncatesThePointsConsumed)
{
    const struct {
        const char* perYuan;
        const char* amount;
        const char* points;
    } cases[] = {
        {"100", "12.345", "1234"}, // 1234.5
        {"100", "0.019", "1"},     // 1.9
        {"1.5", "33", "49"},       // 49.5
        {"100", "12.5", "1250"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.perYuan) + " x " + c.amount);
        login.pointsPerYuan = dec(c.perYuan);
        open("M1");
        add("A");
        // DXJF is left empty, so the engine fills it, first on the line and then as the header's
        // sum. The payment covers only part of the 100 on the bill, and checkSettlement() still
        // accepts it: comparing the payments with the bill total is no part of this check.
        pay(3, c.amount);
        ASSERT_TRUE(pricing->checkSettlement()) << ui.lastText().toStdString();
        EXPECT_EQ(doc->settlement()->row(0).decimal(QStringLiteral("DXJF")), dec(c.points));
        EXPECT_EQ(head("DXJF"), dec(c.points));
    }
}

TEST_P(SalePricingTest, SettlementSumsAndRefusals)
{
    // The card in use expires today at midnight and must still serve for a payment today, as the
    // M2 case below shows.
    db().insertRow(QStringLiteral("HY_CARD"), {{QStringLiteral("CARD"), QStringLiteral("K2")},
                                               {QStringLiteral("KHBM"), QStringLiteral("M2")},
                                               {QStringLiteral("STATE"), QStringLiteral("在用")},
                                               {QStringLiteral("YXQZ"), QDateTime(kToday, QTime(0, 0))}});
    db().insertRow(QStringLiteral("HY_CARD"), {{QStringLiteral("CARD"), QStringLiteral("K1")},
                                               {QStringLiteral("KHBM"), QStringLiteral("M1")},
                                               {QStringLiteral("STATE"), QStringLiteral("挂失")},
                                               {QStringLiteral("YXQZ"), QDateTime(kToday, QTime(0, 0))}});
    member("M2", "零售价", "100");
    struct Pay {
        int type;
        const char* amount;
        const char* redeemed;
    };
    // The refused rows leave the last two members at nullptr and are never compared with them. A
    // points value already on the line is kept (1000), and only an empty one is worked out: 12.5 x
    // 100 = 1250. The first row puts an allowed payment before the forbidden one, so the check
    // can't stop at the first line.
    const struct {
        const char* customer;
        const char* pointsPerYuan;
        QList<Pay> pays;
        QString refusal;
        const char* redeemedTotal = nullptr;
        const char* firstLineRedeemed = nullptr;
    } cases[] = {
        {"C0", "100", {{0, "60", nullptr}, {2, "40", nullptr}}, QStringLiteral("普通客户不能使用[储值卡]结算方式！")},
        {"C0", "100", {{3, "10", nullptr}}, QStringLiteral("普通客户不能使用[积分兑现金]结算方式！")},
        {"M1", "0", {{3, "10", nullptr}},
         QStringLiteral("系统中没有设置积分兑现金的比例，不能使用[积分兑现金]结算方式！")},
        {"M1", "100", {{3, "12.5", nullptr}, {0, "87.5", nullptr}}, {}, "1250", "1250"},
        {"M1", "100", {{3, "12.5", "1000"}, {0, "87.5", nullptr}}, {}, "1000", "1000"},
        {"M1", "100", {{2, "100", nullptr}}, QStringLiteral("该会员没有在用的会员卡！")}, // its card is lost
        {"M2", "100", {{2, "70", nullptr}, {6, "20", nullptr}, {1, "10", nullptr}}, {}, "0", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.customer) + " " + c.refusal.toStdString());
        login.pointsPerYuan = dec(c.pointsPerYuan);
        open(c.customer);
        add("A");
        // A marker that no payment here adds up to. After a refusal it must still be there, which
        // shows that all lines are checked before the header is written; after a success it must
        // be replaced, with 0 where no cash was paid.
        doc->header().setValue(0, QStringLiteral("J0"), dv("999"));
        for (const Pay& p : c.pays)
            pay(p.type, p.amount, p.redeemed);
        ui.clear();
        const bool ok = pricing->checkSettlement();
        EXPECT_EQ(ok, c.refusal.isEmpty());
        if (!ok) {
            EXPECT_EQ(ui.lastText(), c.refusal);
            EXPECT_EQ(head("J0"), dec("999")); // the header untouched
            // A refused case has no expected sums, so the null pointers below must not be reached.
            continue;
        }
        EXPECT_EQ(head("DXJF"), dec(c.redeemedTotal));
        if (c.firstLineRedeemed) {
            EXPECT_EQ(doc->settlement()->row(0).decimal(QStringLiteral("DXJF")), dec(c.firstLineRedeemed));
        }
        // Indexed by the payment type, so it needs room for the highest one, 6. Types 4 and 5 are
        // not compared: the header has no J4 or J5 among the fields listed in the dictionary test.
        Decimal j[7];
        for (const Pay& p : c.pays)
            j[p.type] += dec(p.amount);
        for (int t : {0, 1, 2, 3, 6})
            EXPECT_EQ(head(QStringLiteral("J%1").arg(t).toLatin1().constData()), j[t]) << "J" << t;
    }
}

TEST_P(SalePricingTest, WholeBillDiscountOnDiscountableLines)
{
    open();
    const int a = add("A");
    const int n = add("N");
    const int r = add("R", "5");
    // Sets ZK on the lines that may be discounted and derives the price from it: A goes to 80, N
    // keeps 100 and its price of 50, and R becomes 33.33 x 80% = 26.66 after rounding to cents.
    pricing->applyBillDiscount(dec("80"));
    EXPECT_EQ(head("ZDZK"), dec("80"));
    EXPECT_EQ(cell(a, "ZK"), dec("80"));
    EXPECT_EQ(cell(a, "DJ"), dec("80"));
    EXPECT_EQ(cell(a, "JE"), dec("80"));
    EXPECT_EQ(cell(n, "ZK"), dec("100"));
    EXPECT_EQ(cell(n, "DJ"), dec("50"));
    EXPECT_EQ(cell(r, "DJ"), dec("26.66"));
    // The reduction line keeps its reduction (133.30 still reaches 100 once).
    const auto off = rowsWhere("ZP", "T");
    ASSERT_EQ(off.size(), 1);
    EXPECT_EQ(cell(off.first(), "JE"), dec("-10"));
    // 80 + 50 + 5 x 26.66 - 10. The amount of R is built from the rounded price, and the reduction
    // itself is not discounted.
    EXPECT_EQ(head("ZJE"), dec("253.3"));
    EXPECT_TRUE(pricing->mayDiscount(a));
    ui.clear();
    // A refusal must also tell the user why, hence the cleared dialog log before it; the allowed
    // line only needs to return true.
    EXPECT_FALSE(pricing->mayDiscount(n));
    EXPECT_EQ(ui.lastText(), QStringLiteral("该商品不允许打折！"));
}

TEST_P(SalePricingTest, AReturnPricesWithTheFieldsItsLinesHave)
{
    // Return lines carry no promotion code, gift owner, retail or floor
    // price: no promotion applies, the rest is priced as on a sale.
    newBill("XTD", "M1");
    ASSERT_TRUE(pricing->loadCustomerTerms());
    // On a sale four units of P would add a gift line and five of R a reduction line, so the count
    // of two rows below shows that neither promotion ran.
    const int r = add("P", "4");
    add("R", "5");
    EXPECT_EQ(cell(r, "JE"), dec("200"));
    EXPECT_EQ(lines().rowCount(), 2);
    EXPECT_TRUE(rowsWhere("ZP", "T").isEmpty());
    EXPECT_EQ(head("ZJE"), dec("366.65"));
    // The same as the amount, because neither of the two goods was seeded with a purchase price or
    // a stock row and their cost is therefore 0.
    EXPECT_EQ(head("ZML"), dec("366.65"));
    ASSERT_TRUE(pricing->checkSettlement());
    // With the points settings left at their defaults the whole 366.65 is earned, one point per
    // yuan.
    EXPECT_EQ(head("BCJF"), dec("366.65"));
}

TEST_P(SalePricingTest, CustomerChangeRepricesEveryLine)
{
    member("M2", "会员价", "90");
    open();
    const int a = add("A", "2");
    add("R", "3"); // 99.99: no reduction yet
    // Changing the customer takes three steps in this order: the header field, the terms read from
    // it, then the re-pricing. Re-pricing before the terms are loaded would use those of the
    // previous customer.
    doc->header().setValue(0, QStringLiteral("DWBM"), QStringLiteral("M2"));
    ASSERT_TRUE(pricing->loadCustomerTerms());
    login.salePriceRule = QStringLiteral("YJ");
    pricing->repriceLines();
    EXPECT_EQ(cell(a, "YJ"), dec("95"));
    EXPECT_EQ(cell(a, "ZK"), dec("90"));
    EXPECT_EQ(cell(a, "JE"), dec("171"));
    // The line of R is read back by index 1, which is right only because 99.99 adds no reduction
    // line. Its amount is compared with itself, so this checks the sum and not the price of R.
    EXPECT_EQ(head("ZJE"), dec("171") + cell(1, "JE"));
}

// The engine keeps each line's share of the totals and runs the sums: after
// every kind of change they are what a fresh engine, summing every line
// once, makes of the same lines.
TEST_P(SalePricingTest, RunningTotalsEqualAFullSumAfterEveryChange)
{
    login.pointsDecimals = 2;
    open("M1");
    static const char* const kSums[] = {"ZSL", "ZJE", "ZSE", "ZHJ", "ZZK", "ZCB", "ZML", "YHE", "TJE"};
    // Runs one engine over the bill's present lines and returns its header sums, points and
    // derived line fields as a list in fixed order, so two engines can be compared in one go.
    const auto sums = [&](SalePricing& engine) {
        {
            // The old sums are wiped so that a value the engine fails to write shows up as a
            // difference instead of passing with what was there before. The inner braces end the
            // guard before the engine starts to calculate.
            const BillDocument::RecalcGuard quiet(*doc);
            for (const char* f : kSums)
                doc->header().setValue(0, QString::fromLatin1(f), QVariant());
        }
        // TJE was cleared with the other sums, so the tiered reduction has to be set again before
        // the totals are taken.
        engine.applyTieredReduction();
        engine.calculate();
        QStringList out;
        for (const char* f : kSums)
            out << doc->header().row(0).text(QString::fromLatin1(f));
        out << engine.pointsBase().toString() << engine.rulePoints().toString();
        for (int r = 0; r < lines().rowCount(); ++r)
            for (const char* f : {"XSCB", "XSML", "ZKJE"})
                out << text(r, f);
        return out;
    };
    const auto check = [&](const char* step) {
        SCOPED_TRACE(step);
        // The order matters, as both engines write to the same document: the results of the
        // running engine are copied out first, and only then does the fresh one overwrite the
        // header.
        const QStringList kept = sums(*pricing);
        SalePricing fresh(db(), login, ui, *doc);
        // Takes over the terms in use instead of loading the customer again, so any difference
        // found comes from the sums and not from the terms.
        fresh.setTerms(pricing->terms());
        fresh.loadPromotions(QDateTime(kToday, QTime(10, 0)));
        EXPECT_EQ(sums(fresh), kept);
    };
    const int cents = add("R", "1");
    check("a line in cents");
    ASSERT_TRUE(lines().deleteRow(cents));
    // The line was deleted in the record set directly, so the engine learns of it only here and
    // has to give back the share it kept for that line.
    pricing->calculate();
    check("the line in cents deleted");
    const int a = add("A", "1.5");
    check("a quantity with a decimal");
    add("P", "2");
    ASSERT_EQ(rowsWhere("SSSP", "P").size(), 1);
    check("a gift line");
    add("RP", "1");
    check("rule points");
    add("T", "120");
    // A, P and RP already bring 450 to the bill, which would reach the second tier. The 5 shows
    // that only the amount of the promotion's own goods, 120, is measured against the tiers.
    EXPECT_EQ(head("TJE"), dec("5"));
    check("a tiered promotion");
    const int r = add("R", "8");
    // The gift line from P and the new reduction line of R both carry ZP T.
    ASSERT_EQ(rowsWhere("ZP", "T").size(), 2);
    check("a reduction line");
    edit(a, "SL", "2");
    check("the decimal quantity gone");
    edit(r, "SL", "3");
    ASSERT_EQ(rowsWhere("ZP", "T").size(), 1);
    check("the reduction line removed");
    // All later indexes shift down with this line, so r must not be used from here on; the T line
    // is looked up by its code below for that reason.
    ASSERT_TRUE(lines().deleteRow(a));
    pricing->calculate();
    check("a line deleted");
    pricing->applyBillDiscount(dec("90"));
    check("the whole-bill discount");
    // The bill discount of 90 is in force, and 250 units still reach the tier of 200 with it, as
    // 250 x 0.9 = 225.
    edit(rowsWhere("SPBM", "T").first(), "SL", "250");
    EXPECT_EQ(head("TJE"), dec("15"));
    check("the next tier");
    const int last = add("A", "3");
    // 3 x 7.125 = 21.375 does not end on a whole cent, so any rounding of a line's cost has to be
    // the same in the kept shares and in a full sum.
    lines().setValue(last, QStringLiteral("CBJJ"), dv("7.125"));
    pricing->calculate(last);
    check("a typed cost");

    // A cost out of range is told on every calculation, as a full walk tells it.
    ui.clear();
    // Three units at this cost go beyond what is accepted. The message must come once for each of
    // the three calculations, also for the two that name no line: an engine that skips unchanged
    // lines would otherwise fall silent after the first.
    lines().setValue(last, QStringLiteral("CBJJ"), dv("9999999999"));
    pricing->calculate(last);
    pricing->calculate();
    pricing->calculate();
    EXPECT_EQ(ui.texts().filter(QStringLiteral("销售成本")).size(), 3) << ui.texts().join(QLatin1Char('\n')).toStdString();
    lines().setValue(last, QStringLiteral("CBJJ"), dv("50"));
    // Cleared after the cost is back in range and before the calculation, so any message found
    // afterwards would come from this calculation alone.
    ui.clear();
    pricing->calculate(last);
    EXPECT_TRUE(ui.texts().isEmpty());
    check("the cost back in range");
}

} // namespace

// The TEST_P cases run only through this instantiation, once per database kind. The plain TESTs at
// the top use no database and don't depend on it.
LC_INSTANTIATE_DB_TESTS(SalePricingTest);
