// The account-set options (GG_XTBL, GG_TB_XS, GG_KM and the station keys of
// Default.ini) and the enabling of the account set, on both database kinds.
#include "SessionFixture.h"

#include "accountset/AccountSetOptions.h"
#include "core/Pickers.h"
#include "core/RecordSet.h"
#include "platform/IniFile.h"

using namespace lc;
using namespace lc::accountset;
using lc::test::LoggedInSessionTest;

namespace {

// Runs on a logged-in session. The tests edit through AccountSetOptions and check with SQL or a
// freshly loaded object, so that a value held only in memory does not pass for a stored one.
class AccountSetOptionsTest : public LoggedInSessionTest {
protected:
    void TearDown() override
    {
        // A test may leave a picker that refers to its own locals in this global object, so it is
        // emptied before the base class tears the session down.
        PickerWindows::global().clear();
        LoggedInSessionTest::TearDown();
    }
    // Gives a new object loaded from the database and Default.ini, sharing the session's state and
    // ui. A second call after save() therefore shows what was stored.
    std::unique_ptr<AccountSetOptions> openOptions()
    {
        auto o = std::make_unique<AccountSetOptions>(dm->main(), dm->state(), dm->defaultIni(), ui);
        o->load();
        return o;
    }
    void addPartner(const QString& code, const QString& name, const QString& jp, int kind = 1)
    {
        dm->main().insertRow(QStringLiteral("BM_WLDW"), {{QStringLiteral("BM"), code},
                                                         {QStringLiteral("MC"), name},
                                                         {QStringLiteral("JP"), jp},
                                                         {QStringLiteral("DWLX"), kind}});
    }
    // Reads a column of GG_XTBL past AccountSetOptions. The name is pasted into the SQL, so it
    // must be a real column name; a null comes back as an empty string.
    QString stored(const QString& column)
    {
        return dm->main().scalar(QStringLiteral("select ") + column + QStringLiteral(" from GG_XTBL order by ID")).toString();
    }
};

// Every column and station key written by save() reads back the same, and the
// settings load sees them at once.
TEST_P(AccountSetOptionsTest, EveryFieldRoundTrips)
{
    auto options = openOptions();
    QHash<QString, QVariant> written;
    // The counter makes the values differ from column to column, so two swapped columns are
    // noticed: the third column gets 值3, 3.25 or 21, depending on its kind.
    int i = 0;
    for (const OptionColumn& c : optionColumns()) {
        ++i;
        QVariant v;
        switch (c.kind) {
        case OptionKind::Text:
            v = QStringLiteral("值%1").arg(i);
            break;
        case OptionKind::Flag:
            // A flag has just two values, so the opposite of the loaded one is written; a flag
            // that save() skipped would read back unchanged and fail.
            v = !options->flag(c.name);
            break;
        case OptionKind::Decimal:
            v = QStringLiteral("%1.25").arg(i);
            break;
        case OptionKind::Integer:
            v = QString::number(i * 7);
            break;
        }
        ASSERT_TRUE(options->setValue(c.name, v)) << c.name.toStdString();
        written.insert(c.name, v);
    }
    StationOptions& st = options->station();
    // st refers to the options' own station record, so this assignment is the edit itself. The
    // values go by member position; the single false is posAutoNumber, so a mix-up with its
    // neighbours shows.
    st = StationOptions{0, 1, QStringLiteral("lib.db"), QStringLiteral("拼音"), QStringLiteral("02"),
                        QStringLiteral("COM3"), QStringLiteral("4800"), drawerCommands().at(1), QStringLiteral("VT-LED8CV"),
                        QStringLiteral("COM2"), QStringLiteral("YLE4442"), QStringLiteral("USB"), true, false, true,
                        true, true, true};
    ASSERT_TRUE(options->decimalPlaces().setText(1, QStringLiteral("XSW"), QStringLiteral("3")));
    ASSERT_TRUE(options->decimalPlaces().setText(1, QStringLiteral("FW"), QStringLiteral(",DJ,JJ,")));
    ASSERT_TRUE(options->accountRoles().setText(0, QStringLiteral("KMBM"), QStringLiteral("100101")));

    ASSERT_TRUE(options->save()) << ui.texts().join(u'|').toStdString();
    EXPECT_EQ(ui.lastText(), QStringLiteral("保存成功！"));

    auto again = openOptions();
    for (const OptionColumn& c : optionColumns()) {
        const QVariant& w = written.value(c.name);
        switch (c.kind) {
        case OptionKind::Flag:
            EXPECT_EQ(again->flag(c.name), w.toBool()) << c.name.toStdString();
            EXPECT_EQ(stored(c.name), w.toBool() ? QStringLiteral("T") : QStringLiteral("F")) << c.name.toStdString();
            break;
        case OptionKind::Decimal:
            EXPECT_EQ(again->decimal(c.name), Decimal::fromString(w.toString())) << c.name.toStdString();
            break;
        default:
            EXPECT_EQ(again->text(c.name), w.toString()) << c.name.toStdString();
        }
    }
    const StationOptions& back = again->station();
    EXPECT_EQ(back.amountPrecision, 0);
    EXPECT_EQ(back.pictureStorage, 1);
    EXPECT_EQ(back.barcodeLibrary, QStringLiteral("lib.db"));
    EXPECT_EQ(back.inputMethod, QStringLiteral("拼音"));
    EXPECT_EQ(back.settlement, QStringLiteral("02"));
    EXPECT_EQ(back.drawerChannel, QStringLiteral("COM3"));
    EXPECT_EQ(back.drawerBaud, QStringLiteral("4800"));
    EXPECT_EQ(back.drawerCommand, drawerCommands().at(1));
    EXPECT_EQ(back.displayType, QStringLiteral("VT-LED8CV"));
    EXPECT_EQ(back.displayPort, QStringLiteral("COM2"));
    EXPECT_EQ(back.cardReaderType, QStringLiteral("YLE4442"));
    EXPECT_EQ(back.cardReaderPort, QStringLiteral("USB"));
    EXPECT_TRUE(back.autoSerialInput);
    EXPECT_FALSE(back.posAutoNumber);
    EXPECT_TRUE(back.posAutoDrawer && back.posAutoPrint && back.posMergeSame && back.posSalesmanRequired);
    EXPECT_EQ(again->decimalPlaces().row(1).value(QStringLiteral("XSW")).toInt(), 3);
    EXPECT_EQ(again->decimalPlaces().row(1).text(QStringLiteral("FW")), QStringLiteral(",DJ,JJ,"));
    EXPECT_EQ(again->accountRoles().row(0).text(QStringLiteral("KMBM")), QStringLiteral("100101"));

    // The settings were loaded again.
    const LoginState& s = dm->state();
    EXPECT_EQ(s.companyName, written.value(QStringLiteral("DWMC")).toString());
    EXPECT_EQ(s.allowNegativeStock, written.value(QStringLiteral("ALLOW_FKC")).toBool());
    EXPECT_EQ(s.amountDecimals, 0);
    EXPECT_EQ(s.priceDecimals, 3);
    EXPECT_EQ(s.drawerChannel, QStringLiteral("COM3"));
}

// A refused row rolls the whole save back; the station keys stay written.
TEST_P(AccountSetOptionsTest, AFailedSaveWritesNoTable)
{
    auto options = openOptions();
    const QString before = stored(QStringLiteral("DWMC"));
    ASSERT_TRUE(options->setValue(QStringLiteral("DWMC"), QStringLiteral("新名称")));
    ASSERT_TRUE(options->setValue(QStringLiteral("DH"), QString(30, u'8'))); // the column holds 20
    // Row 0 is the record with XH 1. Its change is valid and goes along to show that the failing
    // DH undoes it too.
    ASSERT_TRUE(options->decimalPlaces().setText(0, QStringLiteral("XSW"), QStringLiteral("4")));
    options->station().drawerChannel = QStringLiteral("COM5");
    EXPECT_FALSE(options->save());
    EXPECT_TRUE(ui.lastText().startsWith(QStringLiteral("保存失败！原因："))) << ui.lastText().toStdString();
    EXPECT_EQ(stored(QStringLiteral("DWMC")), before);
    EXPECT_NE(dm->main().scalar(QStringLiteral("select XSW from GG_TB_XS where XH=1")).toInt(), 4);
    EXPECT_EQ(IniFile(home->home().defaultIni()).readString(QStringLiteral("Public"), QStringLiteral("QXFS")),
              QStringLiteral("COM5"));
    // Corrected, the same edits are saved.
    ASSERT_TRUE(options->setValue(QStringLiteral("DH"), QStringLiteral("0571-1234")));
    // A failed save leaves the edits in the object: only DH is typed again, and DWMC and XSW are
    // stored with it.
    EXPECT_TRUE(options->save());
    EXPECT_EQ(stored(QStringLiteral("DWMC")), QStringLiteral("新名称"));
    EXPECT_EQ(dm->main().scalar(QStringLiteral("select XSW from GG_TB_XS where XH=1")).toInt(), 4);
}

TEST_P(AccountSetOptionsTest, AmountPrecisionDefaultsToTheSettingsDefault)
{
    // Before the key is written the precision is 2; after that the key wins. Both checks open a
    // new object, because the key is read by load().
    EXPECT_EQ(openOptions()->station().amountPrecision, 2);
    IniFile(home->home().defaultIni()).writeInteger(QStringLiteral("Public"), QStringLiteral("JD"), 1);
    EXPECT_EQ(openOptions()->station().amountPrecision, 1);
}

TEST_P(AccountSetOptionsTest, DecimalPlacesAreCheckedAndMayBeCleared)
{
    auto options = openOptions();
    RecordSet& xs = options->decimalPlaces();
    struct Case {
        QString typed;
        bool accepted;
        QString message;
    };
    // The range is 0 to 4: one value above, one below, one that is no number, then the upper limit
    // and an empty text. The empty one must stay last, because the save after the loop expects a
    // cleared field.
    const Case cases[] = {
        {QStringLiteral("9"), false, QStringLiteral("[保留小数位位数]的值[9]超出允许范围[0 - 4]！")},
        {QStringLiteral("-1"), false, QStringLiteral("[保留小数位位数]的值[-1]超出允许范围[0 - 4]！")},
        {QStringLiteral("x2"), false, QStringLiteral("[保留小数位位数]的值[x2]不是合法的整数！")},
        {QStringLiteral("4"), true, {}},
        {QString(), true, {}},
    };
    for (const Case& c : cases) {
        ui.clear();
        EXPECT_EQ(xs.setText(0, QStringLiteral("XSW"), c.typed), c.accepted) << c.typed.toStdString();
        if (!c.accepted) {
            EXPECT_EQ(ui.lastText(), c.message);
        }
    }
    ASSERT_TRUE(options->save());
    // isNull() and not toInt(), which would give 0 for a null too and so hide the difference
    // between no setting and zero decimals.
    EXPECT_TRUE(dm->main().scalar(QStringLiteral("select XSW from GG_TB_XS where XH=1")).isNull());
    EXPECT_TRUE(xs.setText(0, QStringLiteral("XSW"), QStringLiteral("2")));
    ASSERT_TRUE(options->save());
    EXPECT_EQ(dm->main().scalar(QStringLiteral("select XSW from GG_TB_XS where XH=1")).toInt(), 2);
}

TEST_P(AccountSetOptionsTest, DefaultPartnersAreTheAccountSetsOwn)
{
    // The three pinyin codes share GYS, so the lower-case part gys typed later finds them; the
    // customer's ZKH does not match.
    addPartner(QStringLiteral("P01"), QStringLiteral("甲供应商"), QStringLiteral("JGYS"));
    addPartner(QStringLiteral("P02"), QStringLiteral("乙供应商"), QStringLiteral("YGYS"));
    addPartner(QStringLiteral("P03"), QStringLiteral("丙供应商"), QStringLiteral("BGYS"));
    addPartner(QStringLiteral("C09"), QStringLiteral("张客户"), QStringLiteral("ZKH"), 4);
    // The operator's own default customer is not the account set's.
    addEmployee(dm->main(), QStringLiteral("0001"), QStringLiteral("张三"), QStringLiteral("zs"), QStringLiteral("pw"));
    dm->main().exec(QStringLiteral("update BM_YG set MRKH='C09' where BM='0001'"));
    // The two defaults differ on purpose: the employee gets C09 and the account set P02.
    // loadSettings() puts the employee's into the state, so options that took their value from the
    // state would show C09 below.
    dm->main().exec(QStringLiteral("update GG_XTBL set DEFAULT_KH='P02'"));
    dm->state().operatorCode = QStringLiteral("0001");
    dm->state().loginName = QStringLiteral("zs");
    dm->state().otherRights = QStringLiteral("'SEE_GHS'"); // suppliers are shown in match lists
    ASSERT_TRUE(loadSettings(dm->main(), dm->state(), dm->defaultIni(), ui));
    ASSERT_EQ(dm->state().defaultCustomer, QStringLiteral("C09"));

    auto options = openOptions();
    EXPECT_EQ(options->text(QStringLiteral("DEFAULT_KH")), QStringLiteral("P02"));

    // Three matches of a pinyin part: the match list offers them.
    int offered = 0;
    // Takes the place of the match window: it notes how many rows were offered and picks the
    // second, P02. Returning true means that a choice was made.
    PickerWindows::global().partnerMatches = [&offered](const PickerContext&, RecordSet& matches) {
        offered = matches.rowCount();
        matches.setCurrentRow(1);
        return true;
    };
    PartnerMatch m = options->lookUpDefaultPartner(QStringLiteral("DEFAULT_GHS"), QStringLiteral("gys"));
    EXPECT_EQ(offered, 3);
    EXPECT_EQ(m.code, QStringLiteral("P02"));
    EXPECT_EQ(m.name, QStringLiteral("乙供应商"));
    EXPECT_EQ(options->text(QStringLiteral("DEFAULT_GHS")), QStringLiteral("P02"));

    // None: the message, and the field is cleared.
    m = options->lookUpDefaultPartner(QStringLiteral("DEFAULT_GHS"), QStringLiteral("zzz"));
    EXPECT_EQ(ui.lastText(), QStringLiteral("无符合条件的供货商！"));
    EXPECT_TRUE(m.code.isEmpty());
    EXPECT_TRUE(options->text(QStringLiteral("DEFAULT_GHS")).isEmpty());
    ui.clear();
    options->lookUpDefaultPartner(QStringLiteral("DEFAULT_KH"), QStringLiteral("C09"));
    EXPECT_TRUE(ui.texts().isEmpty());
    EXPECT_EQ(options->text(QStringLiteral("DEFAULT_KH")), QStringLiteral("C09"));

    ASSERT_TRUE(options->save());
    EXPECT_EQ(stored(QStringLiteral("DEFAULT_KH")), QStringLiteral("C09"));
    EXPECT_EQ(stored(QStringLiteral("DEFAULT_GHS")), QString());
}

TEST_P(AccountSetOptionsTest, BadNumbersAreRefused)
{
    auto options = openOptions();
    EXPECT_FALSE(options->setValue(QStringLiteral("RT"), QStringLiteral("1.2.3")));
    // The message names the field by its caption, not by its column: RT appears as 税率(%).
    EXPECT_EQ(ui.lastText(), QStringLiteral("[税率(%)]的值[1.2.3]不是合法的数字！"));
    EXPECT_FALSE(options->setValue(QStringLiteral("PageSize1"), QStringLiteral("ab")));
    EXPECT_EQ(ui.lastText(), QStringLiteral("[商品资料输入窗口]的值[ab]不是合法的整数！"));
    EXPECT_TRUE(options->setValue(QStringLiteral("PageSize1"), QString()));
    // An emptied number becomes an invalid QVariant, not 0.
    EXPECT_FALSE(options->value(QStringLiteral("PageSize1")).isValid());
}

// --- enabling --------------------------------------------------------------------------------

TEST_P(AccountSetOptionsTest, EnablingNeedsItsRightAndSetsTheMonths)
{
    addEmployee(dm->main(), QStringLiteral("0001"), QStringLiteral("张三"), QStringLiteral("zs"), QStringLiteral("pw"));
    LoginState& s = dm->state();
    s.operatorCode = QStringLiteral("0001");
    s.loginName = QStringLiteral("zs");
    s.otherRights = QStringLiteral("'ZTQXQY'");
    AccountSetEnabling enabling(dm->main(), s, ui);
    ASSERT_FALSE(s.accountSetEnabled);
    EXPECT_EQ(enabling.actionCaption(), QStringLiteral("账套启用"));

    // Without ZTQY: refused, nothing asked, nothing changed.
    EXPECT_FALSE(enabling.run(QStringLiteral("2025"), QStringLiteral("3")));
    EXPECT_EQ(stored(QStringLiteral("QYBJ")), QStringLiteral("F"));
    EXPECT_EQ(ui.pendingAnswers(), 0);

    s.otherRights = QStringLiteral("'ZTQY','ZTQXQY'");
    ui.clear();
    // No answer is queued here: month 13 is refused before the confirmation is asked.
    EXPECT_FALSE(enabling.run(QStringLiteral("2025"), QStringLiteral("13")));
    EXPECT_EQ(ui.lastText(), QStringLiteral("[启用月份]的值[13]超出允许范围[1 - 12]！"));
    ui.answerNo();
    EXPECT_FALSE(enabling.run(QStringLiteral("2025"), QStringLiteral("3")));
    EXPECT_EQ(stored(QStringLiteral("QYBJ")), QStringLiteral("F"));

    ui.answerYes();
    ASSERT_TRUE(enabling.run(QStringLiteral("2025"), QStringLiteral("3")));
    EXPECT_TRUE(ui.showed(QStringLiteral("您确信要[账套启用]吗?")));
    EXPECT_EQ(ui.lastText(), QStringLiteral("账套启用成功！"));
    EXPECT_EQ(stored(QStringLiteral("QYBJ")), QStringLiteral("T"));
    EXPECT_EQ(stored(QStringLiteral("QYND")).toInt(), 2025);
    EXPECT_EQ(stored(QStringLiteral("QYYF")).toInt(), 3);
    EXPECT_EQ(stored(QStringLiteral("DQYF")).toInt(), 3);
    EXPECT_TRUE(s.accountSetEnabled);
    EXPECT_EQ(s.accountYear, 2025);
    EXPECT_EQ(s.startMonth, 3);
    EXPECT_EQ(s.currentMonth, 3);

    // The periods moved on; cancelling the enabling goes back to the enabling month.
    dm->main().exec(QStringLiteral("update GG_XTBL set DQYF=7"));
    // The database and the state are both moved to month 7, so that the cancelling has to bring
    // both back to 3.
    s.currentMonth = 7;
    EXPECT_EQ(enabling.actionCaption(), QStringLiteral("账套取消启用"));
    ui.answerYes();
    // run() serves both directions and goes by whether the set is enabled: the same call that
    // enabled it now cancels.
    ASSERT_TRUE(enabling.run(QStringLiteral("2025"), QStringLiteral("3")));
    EXPECT_EQ(ui.lastText(), QStringLiteral("账套取消启用成功！"));
    EXPECT_EQ(stored(QStringLiteral("QYBJ")), QStringLiteral("F"));
    EXPECT_EQ(stored(QStringLiteral("DQYF")).toInt(), 3);
    EXPECT_FALSE(s.accountSetEnabled);
    EXPECT_EQ(s.currentMonth, 3);
}

// Without this line the TEST_P bodies above would not run; it instantiates them for the database
// kinds.
LC_INSTANTIATE_DB_TESTS(AccountSetOptionsTest);

} // namespace
