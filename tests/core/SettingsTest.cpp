// Loading the station and account-set settings into the login state, on both
// database kinds: Default.ini defaults, the options row, the version stamp,
// the employee's default customer, the decimal groups and read failures.
#include "core/GridLayouts.h"
#include "core/Interaction.h"
#include "core/RecordSet.h"
#include "core/Rounding.h"
#include "core/LoginState.h"
#include "core/Settings.h"
#include "core/db/Database.h"
#include "platform/IniFile.h"
#include "platform/ReceiptPort.h"
#include "support/ScriptedInteraction.h"
#include "support/TestDatabase.h"

#include <QTemporaryDir>

using namespace lc;
using namespace lc::literals;
using lc::test::ScriptedInteraction;
using lc::test::TestAccountSet;

namespace {

const QString kPublicSection = QStringLiteral("Public");
const QString kUpgradeText = QStringLiteral("当前软件版本过低！\n为了保证数据的一致性，请您升级到最新版本。");

QVariant decValue(const Decimal& d)
{
    return QVariant::fromValue(d);
}

// Each test writes the options row and decimal groups it needs.
void clearSeedRows(db::Database& db)
{
    db.exec(QStringLiteral("delete from GG_XTBL"));
    db.exec(QStringLiteral("delete from GG_TB_XS"));
}

// Runs each test on a database kind given as parameter, with one employee logged in and no options
// row, decimal groups or ini file to start from. A test writes the rows and ini keys it needs,
// calls load and reads the result from state, or from the database where loading writes back.
// State is kept between the loads of a test, so a second load also shows whether old values are
// replaced.
class SettingsTest : public lc::test::AccountSetTest {
protected:
    void SetUp() override
    {
        AccountSetTest::SetUp();
        // A skip raised in the base SetUp ends just that function, so without this check the code
        // below would go on and use a database that was not set up.
        if (IsSkipped())
            return;
        clearSeedRows(db());
        // Just the path is set here; the file appears with the first write, and until then reads
        // give the defaults.
        ini = std::make_unique<IniFile>(dir.filePath(QStringLiteral("Default.ini")));
        state.operatorCode = QStringLiteral("001");
        state.operatorName = QStringLiteral("张三");
        state.loginName = QStringLiteral("zs");
    }

    // Sets columns of the options row, creating it when there is none.
    void setOptions(const db::Values& values)
    {
        // Columns not named keep what an earlier call gave them, since later calls update the row.
        // The empty condition covers the whole table, which holds that one row.
        if (db().scalar(QStringLiteral("select count(*) from GG_XTBL")).toInt() == 0)
            db().insertRow(QStringLiteral("GG_XTBL"), values);
        else
            db().updateRows(QStringLiteral("GG_XTBL"), values, {});
    }
    void addEmployee(const QString& code, const QString& defaultCustomer)
    {
        db().insertRow(QStringLiteral("BM_YG"), {{QStringLiteral("BM"), code},
                                                 {QStringLiteral("MC"), QString(QStringLiteral("员工") + code)},
                                                 {QStringLiteral("MRKH"), defaultCustomer}});
    }
    // fields is a list of field names with a comma at both ends, so a name can be found as ,SL,
    // without hitting KCSL. places may be null, which stands for a cleared entry.
    void addDecimalGroup(int xh, const QVariant& places, const QString& fields)
    {
        db().insertRow(QStringLiteral("GG_TB_XS"), {{QStringLiteral("XH"), xh},
                                                    {QStringLiteral("XM"), QStringLiteral("项目%1").arg(xh)},
                                                    {QStringLiteral("XSW"), places},
                                                    {QStringLiteral("FW"), fields}});
    }
    bool load() { return loadSettings(db(), state, *ini, ui); }

    // Declared before ini, so the directory outlives the object that points into it.
    QTemporaryDir dir;
    std::unique_ptr<IniFile> ini;
    LoginState state;
    ScriptedInteraction ui;
};

} // namespace

TEST_P(SettingsTest, ShippedAccountSetIsAccepted)
{
    TestAccountSet shipped(kind());
    ASSERT_TRUE(loadSettings(shipped.db(), state, *ini, ui));
    EXPECT_TRUE(ui.shown().isEmpty());
}

TEST_P(SettingsTest, MissingDefaultIniAndEmptyOptionsTableGiveTheDefaultsAndStillTheRightsFlags)
{
    // The employee holds just this right, so noBillDateChange must come out clear and hideCost
    // set. The three values after it are leftovers that loading has to overwrite with the
    // defaults.
    state.otherRights = QStringLiteral("'ChangeBillRQ'");
    state.drawerBaud = QStringLiteral("stale");
    state.receiptSepLeft.clear();
    state.amountDecimals = 0;

    ASSERT_TRUE(load());
    EXPECT_TRUE(ui.shown().isEmpty());
    EXPECT_EQ(state.drawerBaud, QStringLiteral("9600"));
    EXPECT_EQ(state.receiptSepLeft, QStringLiteral("["));
    EXPECT_EQ(state.receiptSepRight, QStringLiteral("]"));
    EXPECT_EQ(state.amountDecimals, 2);
    EXPECT_EQ(state.pictureStorage, 0);
    EXPECT_TRUE(state.inputImeName.isEmpty());
    EXPECT_FALSE(state.autoSerialInput);
    EXPECT_FALSE(state.allowBeep);
    EXPECT_TRUE(state.companyName.isEmpty());
    EXPECT_EQ(state.qtyDecimals, 2);
    EXPECT_EQ(state.priceDecimals, 2);
    // No GG_XTBL row: the rights flags are computed all the same.
    EXPECT_TRUE(state.hideCost);
    EXPECT_FALSE(state.noBillDateChange);
    EXPECT_FALSE(QFile::exists(ini->path())); // reading creates nothing

    // The rights list stays as it was; hideCost turns off because of the administrator's login
    // alone.
    state.loginName = QStringLiteral("admin");
    state.operatorCode = QStringLiteral("000");
    ASSERT_TRUE(load());
    EXPECT_FALSE(state.hideCost);
    EXPECT_FALSE(state.noBillDateChange);
}

TEST_P(SettingsTest, StationValuesComeFromDefaultIniAndAChangedPrecisionCountsAtOnce)
{
    // Numbers and flags are stored as text too and turned into int and bool on loading. SeparatorL
    // is written empty, which counts as missing and gives the default [, while SeparatorR keeps
    // its given value.
    const QList<QPair<const char*, const char*>> keys = {
        {"SRF", "拼音"},     {"JSFS", "01"},           {"FS", "1"},          {"QXFS", "COM1"},
        {"QXBTL", "4800"},   {"QXSTR", "27,112,0"},    {"GXType", "无顾显"}, {"GXPort", "COM2"},
        {"CardType", "M1"},  {"CardPort", "COM3"},     {"JD", "1"},          {"SeparatorL", ""},
        {"SeparatorR", "}"}, {"Input_Auto", "1"},      {"Allow_Beep", "1"},
    };
    for (const auto& [key, value] : keys)
        ini->writeString(kPublicSection, QString::fromUtf8(key), QString::fromUtf8(value));

    ASSERT_TRUE(load());
    EXPECT_EQ(state.inputImeName, QStringLiteral("拼音"));
    EXPECT_EQ(state.defaultSettlement, QStringLiteral("01"));
    EXPECT_EQ(state.pictureStorage, 1);
    EXPECT_EQ(state.drawerChannel, QStringLiteral("COM1"));
    EXPECT_EQ(state.drawerBaud, QStringLiteral("4800"));
    EXPECT_EQ(state.drawerCommand, QStringLiteral("27,112,0"));
    EXPECT_TRUE(state.displayType.isEmpty()); // "无顾显" means no display
    EXPECT_EQ(state.displayPort, QStringLiteral("COM2"));
    EXPECT_EQ(state.cardReaderType, QStringLiteral("M1"));
    EXPECT_EQ(state.cardReaderPort, QStringLiteral("COM3"));
    EXPECT_EQ(state.amountDecimals, 1);
    EXPECT_EQ(state.receiptSepLeft, QStringLiteral("["));
    EXPECT_EQ(state.receiptSepRight, QStringLiteral("}"));
    EXPECT_TRUE(state.autoSerialInput);
    EXPECT_TRUE(state.allowBeep);

    // The options window writes the ini; the next load sees it.
    ini->writeInteger(kPublicSection, QStringLiteral("JD"), 0);
    ini->writeString(kPublicSection, QStringLiteral("GXType"), QStringLiteral("CD7110"));
    ASSERT_TRUE(load());
    EXPECT_EQ(state.amountDecimals, 0);
    EXPECT_EQ(state.displayType, QStringLiteral("CD7110"));

    // A precision that is no amount precision keeps the default.
    ini->writeInteger(kPublicSection, QStringLiteral("JD"), -1);
    ASSERT_TRUE(load());
    EXPECT_EQ(state.amountDecimals, 2);
}

TEST_P(SettingsTest, OptionsRowFillsTheAccountSetValues)
{
    // Two of the values are no plain copies: JG_AUTO is null, which reads as false, and SJ_GZFS is
    // empty, which reads as DJ. The SoftVersion stamp equals the program's own version, which is
    // accepted.
    setOptions({{QStringLiteral("DWMC"), QStringLiteral("蓝川通讯有限公司")},
                {QStringLiteral("DWJC"), QStringLiteral("蓝川")},
                {QStringLiteral("DZ"), QStringLiteral("中山路1号")},
                {QStringLiteral("DH"), QStringLiteral("0571-1234567")},
                {QStringLiteral("DEFAULT_GHS"), QStringLiteral("G01")},
                {QStringLiteral("DEFAULT_KH"), QStringLiteral("K01")},
                {QStringLiteral("ALLOW_FKC"), QStringLiteral("T")},
                {QStringLiteral("ALLOW_Repeat"), QStringLiteral("F")},
                {QStringLiteral("LIMIT_GHS"), QStringLiteral("T")},
                {QStringLiteral("TS_AUTO"), QStringLiteral("T")},
                {QStringLiteral("JG_AUTO"), QVariant()},
                {QStringLiteral("QR_DBD"), QStringLiteral("T")},
                {QStringLiteral("JJ_GZFS"), QStringLiteral("YJ_HS")},
                {QStringLiteral("SJ_GZFS"), QString()},
                {QStringLiteral("RT"), decValue(17.5_dec)},
                {QStringLiteral("DX"), decValue(100_dec)},
                {QStringLiteral("JF"), decValue(0.5_dec)},
                {QStringLiteral("ForcePage"), QStringLiteral("T")},
                {QStringLiteral("PageSize1"), 50},
                {QStringLiteral("PageSize7"), 200},
                {QStringLiteral("QYBJ"), QStringLiteral("T")},
                {QStringLiteral("QYND"), 2024},
                {QStringLiteral("QYYF"), 3},
                {QStringLiteral("DQYF"), 5},
                {QStringLiteral("SoftVersion"), QString::fromLatin1(kProgramVersion)}});

    ASSERT_TRUE(load());
    EXPECT_TRUE(ui.shown().isEmpty());
    EXPECT_EQ(state.companyName, QStringLiteral("蓝川通讯有限公司"));
    EXPECT_EQ(state.companyShortName, QStringLiteral("蓝川"));
    EXPECT_EQ(state.companyAddress, QStringLiteral("中山路1号"));
    EXPECT_EQ(state.companyPhone, QStringLiteral("0571-1234567"));
    EXPECT_EQ(state.defaultSupplier, QStringLiteral("G01"));
    EXPECT_EQ(state.defaultCustomer, QStringLiteral("K01"));
    EXPECT_TRUE(state.allowNegativeStock);
    EXPECT_FALSE(state.allowRepeatSerial);
    EXPECT_TRUE(state.limitGoodsBySupplier);
    EXPECT_TRUE(state.warnBelowCost);
    EXPECT_FALSE(state.autoSalePrices);
    EXPECT_TRUE(state.confirmTransferIn);
    EXPECT_EQ(state.purchasePriceRule, QStringLiteral("YJ_HS"));
    EXPECT_EQ(state.salePriceRule, QStringLiteral("DJ")); // empty means DJ
    EXPECT_EQ(state.defaultTaxRate, 17.5_dec);
    EXPECT_EQ(state.pointsPerYuan, 100_dec);
    EXPECT_EQ(state.amountPerPoint, 0.5_dec);
    EXPECT_EQ(state.storeDiscountRate, 100_dec);
    EXPECT_TRUE(state.forcePaging);
    // PageSize1 lands at index 0 and PageSize7 at index 6; a page size not given is 0.
    EXPECT_EQ(state.pageSizes, (std::array<int, 9>{50, 0, 0, 0, 0, 0, 200, 0, 0}));
    EXPECT_TRUE(state.accountSetEnabled);
    EXPECT_EQ(state.accountYear, 2024);
    EXPECT_EQ(state.startMonth, 3);
    EXPECT_EQ(state.currentMonth, 5);
    // No GG_TB_XS rows: every group keeps 2 places, never 0.
    EXPECT_EQ(state.qtyDecimals, 2);
    EXPECT_EQ(state.priceDecimals, 2);
    EXPECT_EQ(state.discountDecimals, 2);
    EXPECT_EQ(state.pointsDecimals, 2);
}

TEST_P(SettingsTest, PointsAndStoreDiscountRules)
{
    struct Case {
        Decimal jf;
        const char* qcdzQy;
        Decimal qcdzBl;
        Decimal amountPerPoint;
        Decimal storeDiscount;
    };
    // The rate counts only when it is enabled and above 0: F with 85 gives 100, T with 85 gives
    // 85, T with 0 or -5 gives 100. 0.5 stays 0.5, so a small rate is not taken for a missing one.
    const Case cases[] = {
        {0_dec, "F", 85_dec, 1_dec, 100_dec},       // 0 yuan per point is read as 1
        {2.5_dec, "F", 85_dec, 2.5_dec, 100_dec},   // discount not enabled: the rate is ignored
        {10_dec, "T", 85_dec, 10_dec, 85_dec},
        {10_dec, "T", 0.5_dec, 10_dec, 0.5_dec},
        {10_dec, "T", 0_dec, 10_dec, 100_dec},      // enabled without a rate
        {10_dec, "T", -5_dec, 10_dec, 100_dec},
    };
    for (const Case& c : cases) {
        // All three columns are set for each case, as the row is updated from the second case on
        // and would otherwise keep the previous values.
        setOptions({{QStringLiteral("JF"), decValue(c.jf)},
                    {QStringLiteral("QCDZ_QY"), QString::fromLatin1(c.qcdzQy)},
                    {QStringLiteral("QCDZ_BL"), decValue(c.qcdzBl)}});
        ASSERT_TRUE(load());
        EXPECT_EQ(state.amountPerPoint, c.amountPerPoint) << c.jf << " " << c.qcdzQy << " " << c.qcdzBl;
        EXPECT_EQ(state.storeDiscountRate, c.storeDiscount) << c.jf << " " << c.qcdzQy << " " << c.qcdzBl;
    }
}

TEST_P(SettingsTest, NewerVersionStampRefusesTheAccountSetAndChangesNothing)
{
    struct Case {
        QVariant stamp;
        bool accepted;
    };
    // The border lies just above Ver24.0312: that stamp passes and Ver24.0313 does not. An empty
    // or null stamp passes as well. The literals go with kProgramVersion; once that is raised to
    // Ver24.0313 or later, the refused cases have to move up with it.
    const Case cases[] = {
        {QStringLiteral("Ver24.0312"), true}, {QStringLiteral("Ver23.1201"), true},
        {QString(""), true},                  {QVariant(), true},
        {QStringLiteral("24.0313"), true},    // no "Ver": not a stamp
        {QStringLiteral("Ver24.0313"), false}, {QStringLiteral("Ver25.0101"), false},
    };
    // Gives the ini a value other than the default, so the 9600 expected after a refusal shows
    // that the station settings were held back too.
    ini->writeString(kPublicSection, QStringLiteral("QXBTL"), QStringLiteral("4800"));
    for (const Case& c : cases) {
        const QString label = c.stamp.isNull() ? QStringLiteral("null") : c.stamp.toString();
        setOptions({{QStringLiteral("DWMC"), QStringLiteral("新公司")}, {QStringLiteral("SoftVersion"), c.stamp}});
        // A fresh state for each case; what an accepted load filled in would otherwise hide a
        // value changed by a refused one.
        state = LoginState();
        state.operatorCode = QStringLiteral("001");
        state.loginName = QStringLiteral("zs");
        state.companyName = QStringLiteral("旧公司");
        ui.clear();

        EXPECT_EQ(load(), c.accepted) << qPrintable(label);
        if (c.accepted) {
            EXPECT_TRUE(ui.shown().isEmpty()) << qPrintable(label);
            EXPECT_EQ(state.companyName, QStringLiteral("新公司"));
            EXPECT_TRUE(state.hideCost);
            continue;
        }
        // An ASSERT, because the lines below index the first message.
        ASSERT_EQ(ui.shown().size(), 1) << qPrintable(label);
        EXPECT_EQ(ui.shown()[0].caption, QStringLiteral("升级提示"));
        EXPECT_EQ(ui.shown()[0].text, kUpgradeText);
        EXPECT_EQ(ui.shown()[0].icon, MsgIcon::Warning);
        EXPECT_EQ(state.companyName, QStringLiteral("旧公司")) << qPrintable(label);
        EXPECT_EQ(state.drawerBaud, QStringLiteral("9600"));
        // An accepted load computes hideCost as true for this employee, so false means the rights
        // flags were not touched.
        EXPECT_FALSE(state.hideCost);
    }
}

TEST_P(SettingsTest, EmptyBannerGetsTheDefaultBannerAndAGivenOneIsKept)
{
    setOptions({{QStringLiteral("DWMC"), QStringLiteral("A")}});
    ASSERT_TRUE(load());
    // The banner is checked in the table, not in state: loading writes the default text, font,
    // size and colour into the options row when it has no banner text.
    db::Query q = db().query(QStringLiteral("select Adv_Word, Adv_FontName, Adv_FontSize, Adv_FontColor from GG_XTBL"));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.text(QStringLiteral("Adv_Word")), QStringLiteral("质量第一.信誉至上.用心服务.顾客满意!"));
    EXPECT_EQ(q.text(QStringLiteral("Adv_FontName")), QStringLiteral("华文新魏"));
    EXPECT_EQ(q.integer(QStringLiteral("Adv_FontSize")), 18);
    EXPECT_EQ(q.text(QStringLiteral("Adv_FontColor")), QStringLiteral("clGreen"));

    // The row already holds the default banner from the first load. Size 12 instead of 18 shows
    // that a banner with a text is not filled in again.
    setOptions({{QStringLiteral("Adv_Word"), QStringLiteral("欢迎光临")}, {QStringLiteral("Adv_FontSize"), 12}});
    ASSERT_TRUE(load());
    EXPECT_EQ(db().scalar(QStringLiteral("select Adv_Word from GG_XTBL")).toString(), QStringLiteral("欢迎光临"));
    EXPECT_EQ(db().scalar(QStringLiteral("select Adv_FontSize from GG_XTBL")).toInt(), 12);
}

TEST_P(SettingsTest, EmployeesDefaultCustomerReplacesTheAccountSetsOnlyWhenGiven)
{
    setOptions({{QStringLiteral("DEFAULT_KH"), QStringLiteral("K01")}});
    addEmployee(QStringLiteral("001"), QStringLiteral("K77"));
    addEmployee(QStringLiteral("002"), QString());

    struct Case {
        const char* operatorCode;
        const char* loginName;
        const char* customer;
    };
    // 001 comes first and leaves K77 in state, so 002, whose own entry is empty, must bring back
    // K01 from the options row. 000 has no row in BM_YG, and loading must not fail over that.
    const Case cases[] = {
        {"001", "zs", "K77"},
        {"002", "ls", "K01"},
        {"000", "admin", "K01"}, // the administrator has no employee row
    };
    for (const Case& c : cases) {
        state.operatorCode = QString::fromLatin1(c.operatorCode);
        state.loginName = QString::fromLatin1(c.loginName);
        ASSERT_TRUE(load());
        EXPECT_EQ(state.defaultCustomer, QString::fromLatin1(c.customer)) << c.operatorCode;
    }
}

TEST_P(SettingsTest, DecimalGroupsTakeTheFirstRowNamingTheGroupElseTwoPlaces)
{
    setOptions({{QStringLiteral("DWMC"), QStringLiteral("A")}});
    // A plain search for SL would hit this row and give 0 places; matching the whole name passes
    // over it to the 3 places of the next row.
    addDecimalGroup(1, 0, QStringLiteral(",KCSL,KCJE,")); // names KCSL, not SL
    addDecimalGroup(2, 3, QStringLiteral(",SL,KCSL,"));
    addDecimalGroup(3, 4, QStringLiteral(",DJ,CBJ,"));
    addDecimalGroup(4, 0, QStringLiteral(",SL,"));         // a later row for SL does not count
    addDecimalGroup(5, QVariant(), QStringLiteral(",ZK,")); // cleared
    ASSERT_TRUE(load());
    EXPECT_EQ(state.qtyDecimals, 3);
    EXPECT_EQ(state.priceDecimals, 4);
    EXPECT_EQ(state.discountDecimals, 2);
    EXPECT_EQ(state.pointsDecimals, 2); // no BCJF row

    // A stored 0 is kept as 0, unlike the null of ZK, which becomes 2.
    addDecimalGroup(6, 0, QStringLiteral(",BCJF,"));
    ASSERT_TRUE(load());
    EXPECT_EQ(state.pointsDecimals, 0);
}

// A price is computed with the decimals of the login state and shown with
// the grid's format of its field: both read the same count, also a cleared
// or impossible one.
TEST_P(SettingsTest, PricesAreShownWithTheDecimalsTheyAreComputedWith)
{
    setOptions({{QStringLiteral("DWMC"), QStringLiteral("A")}});
    struct Case {
        QVariant stored;
        int places;
        const char* shown;
    };
    // 12.345 at 2 places becomes 12.35, the half being rounded up; at 0 places it is 12 and at 4
    // it is padded to 12.3450. Null, 7 and -1 are no usable counts and give 2 places on both the
    // computing and the showing side.
    const Case cases[] = {{QVariant(), 2, "12.35"}, {0, 0, "12"},      {3, 3, "12.345"},
                          {4, 4, "12.3450"},       {7, 2, "12.35"}, {-1, 2, "12.35"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored.isNull() ? std::string("null") : c.stored.toString().toStdString());
        // The first row naming a group wins, so the previous case's row has to go before the new
        // one is added.
        db().exec(QStringLiteral("delete from GG_TB_XS"));
        addDecimalGroup(1, c.stored, QStringLiteral(",DJ,YJ,"));
        ASSERT_TRUE(load());
        EXPECT_EQ(state.priceDecimals, c.places);
        const Decimal price = roundToDecimals(state.priceDecimals, QStringLiteral("单价"), 12.345_dec, &ui);
        RecordField field;
        field.name = QStringLiteral("DJ");
        field.type = FieldType::Decimal;
        field.scale = 4;
        // The formats are read from the database again, not taken from state, so the two readings
        // of GG_TB_XS are checked against each other.
        field.displayFormat = DecimalFormats::load(db()).formatFor(field.name);
        EXPECT_EQ(formatFieldValue(field, QVariant::fromValue(price)), QString::fromLatin1(c.shown));
    }
}

TEST_P(SettingsTest, OlderSetsWithoutThePeriodColumnsKeepThoseValues)
{
    for (const char* column : {"QYBJ", "QYND", "QYYF", "DQYF"})
        db().exec(QStringLiteral("alter table GG_XTBL drop column %1").arg(QLatin1String(column)));
    setOptions({{QStringLiteral("DWMC"), QStringLiteral("老帐套")}});
    // Set by hand beforehand: if these are still there afterwards, the absent columns were passed
    // over and the fields not reset.
    state.accountSetEnabled = true;
    state.accountYear = 2019;
    state.startMonth = 1;
    state.currentMonth = 12;

    ASSERT_TRUE(load());
    EXPECT_EQ(state.companyName, QStringLiteral("老帐套"));
    EXPECT_TRUE(state.accountSetEnabled);
    EXPECT_EQ(state.accountYear, 2019);
    EXPECT_EQ(state.startMonth, 1);
    EXPECT_EQ(state.currentMonth, 12);
}

TEST_P(SettingsTest, AnyOtherFailingReadThrowsAndLeavesTheStateAsItWas)
{
    // Each one makes a different read fail. A dropped ForcePage is an error although the four
    // period columns may be absent, so the tolerance for older sets does not cover it.
    const char* breakages[] = {
        "drop table GG_TB_XS",
        "drop table BM_YG",
        "drop table GG_XTBL",
        "alter table GG_XTBL drop column ForcePage",
    };
    for (const char* breakage : breakages) {
        // A new account set for each breakage, since a dropped table or column stays dropped and
        // would make the next case fail for the wrong reason.
        TestAccountSet fresh(kind());
        clearSeedRows(fresh.db());
        // The row goes in before the damage, so a loader that filled the state while reading could
        // already have replaced the company name when a later read fails.
        fresh.db().insertRow(QStringLiteral("GG_XTBL"), {{QStringLiteral("DWMC"), QStringLiteral("新公司")}});
        fresh.db().exec(QString::fromLatin1(breakage));
        LoginState s;
        s.operatorCode = QStringLiteral("001");
        s.loginName = QStringLiteral("zs");
        s.companyName = QStringLiteral("旧公司");
        EXPECT_THROW(loadSettings(fresh.db(), s, *ini, ui), db::DbError) << breakage;
        EXPECT_EQ(s.companyName, QStringLiteral("旧公司")) << breakage;
        EXPECT_FALSE(s.hideCost) << breakage;
    }
    // A failed read is reported by the exception alone; no message is shown to the user.
    EXPECT_TRUE(ui.shown().isEmpty());
}

LC_INSTANTIATE_DB_TESTS(SettingsTest);

TEST(PortDevicesSettings, ReadFromTheDevicesSection)
{
    QTemporaryDir dir;
    IniFile ini(dir.filePath(QStringLiteral("Default.ini")));
    // The file does not exist yet, so these are the built-in devices. The arrays count from 0:
    // lpt[0] belongs to LPT1, as LPT2 below ends up in lpt[1].
    PortDevices d = readPortDevices(ini);
    EXPECT_EQ(d.lpt[0], QStringLiteral("/dev/lp0"));
    EXPECT_EQ(d.com[7], QStringLiteral("/dev/ttyS7"));
    EXPECT_EQ(d.lpProgram, QStringLiteral("lp"));
    EXPECT_EQ(d.usb[0], QStringLiteral("/dev/usb/lp0"));
    EXPECT_TRUE(d.usbLibrary.isEmpty()); // the USB channels use the device files

    ini.writeString(QStringLiteral("Devices"), QStringLiteral("LPT2"), QStringLiteral("/dev/usb/lp0"));
    // An empty value is not the same as a missing key: a missing one gets the built-in device, an
    // empty one leaves the port without any.
    ini.writeString(QStringLiteral("Devices"), QStringLiteral("COM1"), QString());
    ini.writeString(QStringLiteral("Devices"), QStringLiteral("USB2"), QStringLiteral("/dev/ttyUSB0"));
    ini.writeString(QStringLiteral("Devices"), QStringLiteral("Printer"), QStringLiteral("Receipt"));
    ini.writeString(QStringLiteral("Devices"), QStringLiteral("PortApi"), QStringLiteral("/opt/pos/libPortApi.so"));
    // PortDevices is a snapshot, so it must be read again to see the writes above.
    d = readPortDevices(ini);
    EXPECT_EQ(d.lpt[1], QStringLiteral("/dev/usb/lp0"));
    EXPECT_FALSE(comDevice(d, QStringLiteral("COM1")).has_value()); // emptied: not mapped
    EXPECT_EQ(d.printer, QStringLiteral("Receipt"));
    EXPECT_EQ(usbDevice(d, QStringLiteral("USB2")), QStringLiteral("/dev/ttyUSB0"));
    EXPECT_EQ(d.usbLibrary, QStringLiteral("/opt/pos/libPortApi.so"));
}
