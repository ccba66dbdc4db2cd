// The SMS windows as the shop reaches them: the bulk window from the main
// menu, its account settings, members picked in the recipient tree, a phrase
// from the library, and the message sent to a provider on loopback. With
// LANCHUAN_SHOT_DIR set the windows are saved as pictures.
#include "BillMenuTest.h"

#include "core/RecordSet.h"
#include "core/forms/PagerBar.h"
#include "masterdata/Sms.h"
#include "masterdata/forms/MasterDataWindows.h"
#include "masterdata/forms/SendSMSForms.h"
#include "platform/GbkCodec.h"
#include "platform/IniFile.h"
#include "support/FakeSmsProvider.h"
#include "support/ModalSteps.h"
#include "support/SeedRows.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QMdiSubWindow>
#include <QPointer>
#include <QTest>
#include <QTreeWidget>

using namespace lc;

namespace {

// Fixture shared by the SMS tests. Every test gets its own seeded members, a single library phrase
// and a provider on loopback, then opens the windows from the real main menu.
class SmsMenuTest : public test::BillMenuTest {
protected:
    void SetUp() override
    {
        BillMenuTest::SetUp();
        db::Database& d = db();
        // The category carries type 3, the same type the partners below are given, which is what
        // places it under VIP会员 in the recipient tree.
        d.insertRow(QStringLiteral("BM_DWLB"), {{QStringLiteral("BM"), QStringLiteral("301")},
                                                {QStringLiteral("MC"), QStringLiteral("金卡会员")},
                                                {QStringLiteral("LX"), 3},
                                                {QStringLiteral("FL"), QStringLiteral("*")},
                                                {QStringLiteral("QY_FLAG"), QStringLiteral("T")}});
        // 800 in LJXF lies above the 500 used as a filter later and the 100 of the next member
        // lies below it, so the filter has one row to keep and one to drop.
        test::addPartner(d, QStringLiteral("301001"), QStringLiteral("王芳"), 3,
                         {{QStringLiteral("LB"), QStringLiteral("301")}, {QStringLiteral("SJ"), QStringLiteral("13900000001")},
                          {QStringLiteral("LJXF"), 800}});
        // No SJ here: the mobile number stands only in DH, behind a landline prefix, and has to be
        // picked out of that text when the member becomes a recipient.
        test::addPartner(d, QStringLiteral("301002"), QStringLiteral("李强"), 3,
                         {{QStringLiteral("LB"), QStringLiteral("301")}, {QStringLiteral("DH"), QStringLiteral("0571-88 13900000002")},
                          {QStringLiteral("LJXF"), 100}});
        // Belongs to category 302, so a list for 301 that shows three rows instead of two has
        // ignored the category.
        test::addPartner(d, QStringLiteral("302001"), QStringLiteral("赵六"), 3,
                         {{QStringLiteral("LB"), QStringLiteral("302")}, {QStringLiteral("SJ"), QStringLiteral("13900000003")}});
        // Emptied first so that the phrase window holds exactly one category and one phrase, which
        // the tests count on.
        d.exec(QStringLiteral("delete from SMS_ZB"));
        d.exec(QStringLiteral("insert into SMS_ZB (NR,ZZ,LB) values (?,?,?)"),
               {QStringLiteral("新春快乐，全场八折！"), QStringLiteral("管理员"), QStringLiteral("节日祝福")});
        IniFile& ini = dm->defaultIni();
        // Both endpoints lead to the fake, so no choice of provider type can send a message out of
        // the machine. They are set before any window opens.
        ini.writeString(sms::Section, QStringLiteral("SMSEndpointA"), provider.url());
        ini.writeString(sms::Section, QStringLiteral("SMSEndpointB"), provider.url());
        registerMasterDataWindows(windows);
        showMain(1366, 768);
    }
    // A missing child is recorded as a failure but does not stop the test; null comes back, so
    // callers that go on working with the pointer assert on it first.
    template <class T>
    T* child(QWidget* w, const char* name)
    {
        T* c = w->findChild<T*>(QLatin1String(name));
        EXPECT_NE(c, nullptr) << name;
        return c;
    }
    void click(QWidget* w, const char* name)
    {
        auto* b = child<QPushButton>(w, name);
        if (b)
            QTest::mouseClick(b, Qt::LeftButton);
    }
    void shootWidget(QWidget* w, const char* name)
    {
        const QString dir = qEnvironmentVariable("LANCHUAN_SHOT_DIR");
        // Pending layout and paint events, such as those of a resize just before, must be handled
        // or the picture shows the old geometry. This also runs when no picture is wanted.
        QApplication::processEvents();
        if (!dir.isEmpty())
            w->grab().save(QDir(dir).filePath(QLatin1String(name)));
    }

    test::FakeSmsProvider provider;
};

TEST_F(SmsMenuTest, AccountSettingsAreTypedAndStoredWhenTheWindowCloses)
{
    auto* w = openFromMenu<TFormSendSMS>("FZ_SendSMS", "TFormSendSMS");
    ASSERT_NE(w, nullptr);
    // The steps are registered before the click that opens the dialog, because that click returns
    // only once the dialog has closed.
    test::whenShown<TFormSendSMS_Option>([this](TFormSendSMS_Option* d) {
        auto* id = child<QLineEdit>(d, "UserIdEdit");
        // Inside the lambda a failed assertion leaves only the lambda; the test body carries on
        // after it.
        ASSERT_NE(id, nullptr);
        // The defaults of an empty section.
        EXPECT_TRUE(child<QRadioButton>(d, "rbProviderType0")->isChecked());
        EXPECT_TRUE(child<QRadioButton>(d, "rbSendWay10")->isChecked());
        EXPECT_EQ(child<QPlainTextEdit>(d, "RichEdit1")->toPlainText(), sms::defaultTopUpTemplate());
        id->setFocus();
        QTest::keyClicks(id, QStringLiteral("C900"));
        QTest::keyClick(id, Qt::Key_Return); // on to the account name
        // Typed into whatever holds the focus, not into a named field, so the text lands in the
        // account name only if Return really moved on.
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("shop"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        EXPECT_EQ(QApplication::focusWidget(), child<QLineEdit>(d, "PwdMsk"));
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("p&w#1"));
        child<QRadioButton>(d, "rbProviderType1")->click();
        // The last digit is the option and the one before it the setting: rbSendWay22 is stored as
        // SendWay2=2.
        child<QRadioButton>(d, "rbSendWay22")->click();
        // A variable double-clicked after entering the consumption template
        // goes in there.
        auto* consumption = child<QPlainTextEdit>(d, "RichEdit2");
        consumption->setFocus();
        consumption->selectAll();
        // Replaces the selected default text and leaves the cursor at the end, where the variable
        // is then inserted. The two leading spaces are deliberate: the editor keeps them, the
        // stored Content2 has lost them.
        consumption->insertPlainText(QStringLiteral("  谢谢惠顾")); // typed through an input method
        auto* vars = child<QListWidget>(d, "ListBox1");
        // The handler is called directly, so the row it reads must be made current first; row 4,
        // counted from zero, is [卡号尾号].
        vars->setCurrentRow(4);
        d->ListBox1DblClick();
        EXPECT_EQ(consumption->toPlainText(), QStringLiteral("  谢谢惠顾[卡号尾号]"));
        d->resize(1024, 640);
        shootWidget(d, "sms-settings.png");
        // Escape does not discard anything here: the values checked below are stored on this way
        // out as well.
        QTest::keyClick(d, Qt::Key_Escape);
    });
    click(w, "btOption");
    const IniFile& ini = dm->defaultIni();
    EXPECT_EQ(ini.readString(sms::Section, QStringLiteral("UserId")), QStringLiteral("C900"));
    EXPECT_EQ(ini.readString(sms::Section, QStringLiteral("UserName")), QStringLiteral("shop"));
    // The password must not appear in the file as typed, yet loadSettings has to give back exactly
    // the same text, including & and #.
    EXPECT_NE(ini.readString(sms::Section, QStringLiteral("Pwd")), QStringLiteral("p&w#1"));
    // The fallback of -1 is no valid choice, so a key that was never written cannot pass for a
    // stored one.
    EXPECT_EQ(ini.readInteger(sms::Section, QStringLiteral("ProviderType"), -1), 1);
    EXPECT_EQ(ini.readInteger(sms::Section, QStringLiteral("SendWay2"), -1), 2);
    EXPECT_EQ(ini.readString(sms::Section, QStringLiteral("Content2")), QStringLiteral("谢谢惠顾[卡号尾号]"));
    EXPECT_EQ(ini.readString(sms::Section, QStringLiteral("Content1")), sms::defaultTopUpTemplate());
    EXPECT_EQ(sms::loadSettings(ini, nullptr).password, QStringLiteral("p&w#1"));
}

TEST_F(SmsMenuTest, MembersChosenInTheTreeGetAPhraseThroughTheProvider)
{
    sms::Settings s;
    s.userId = QStringLiteral("C900");
    s.password = QStringLiteral("pw");
    s.providerType = 1;
    sms::saveSettings(dm->defaultIni(), nullptr, s);
    // The reply has to be in place before the message is sent; with it the window reports success.
    provider.reply("100");

    auto* w = openFromMenu<TFormSendSMS>("FZ_SendSMS", "TFormSendSMS");
    ASSERT_NE(w, nullptr);
    // Down the tree by keyboard: VIP会员 (choosing it opens its categories),
    // then into its category 金卡会员.
    auto* tree = child<QTreeWidget>(w, "tv1");
    tree->setFocus();
    QTest::keyClick(tree, Qt::Key_Down);
    QTest::keyClick(tree, Qt::Key_Down);
    // Right steps into the child only because the node is already open; on a closed node it would
    // merely expand it and VIP会员 would stay current.
    QTest::keyClick(tree, Qt::Key_Right);
    ASSERT_EQ(tree->currentItem()->text(0), QStringLiteral("金卡会员"));
    ASSERT_EQ(w->partners().rowCount(), 2);
    EXPECT_EQ(child<QLabel>(w, "PanelTitle")->text(), QStringLiteral("<< 当前目录：VIP会员 -> 金卡会员(共2条记录) >>"));

    // 累计消费 大于 500 leaves 王芳; a text that is no number adds nothing.
    child<QLineEdit>(w, "Edit_TJ2")->setText(QStringLiteral("abc"));
    click(w, "BitBtn1");
    EXPECT_EQ(w->partners().rowCount(), 2);
    child<QLineEdit>(w, "Edit_TJ2")->setText(QStringLiteral("500"));
    click(w, "BitBtn1");
    ASSERT_EQ(w->partners().rowCount(), 1);
    // Without clearing the filter and querying again the list would still hold one row, and
    // selecting all would add one recipient instead of two.
    child<QLineEdit>(w, "Edit_TJ2")->clear();
    click(w, "BitBtn1");

    click(w, "btSelectAll");
    click(w, "btADD");
    EXPECT_EQ(w->recipients(), (QStringList{QStringLiteral("13900000001"), QStringLiteral("13900000002")}));
    auto* number = child<QLineEdit>(w, "Edit_ADD");
    number->setFocus();
    QTest::keyClicks(number, QStringLiteral("13900000009"));
    click(w, "tbADD");
    click(w, "tbADD"); // the same number again: selected, not added
    EXPECT_EQ(w->recipients().size(), 3);
    EXPECT_EQ(qobject_cast<QGroupBox*>(child<QListWidget>(w, "tv2")->parentWidget())->title(), QStringLiteral("接收短信号码(3个)"));

    test::whenShown<TFormSendSMS_Choice>([this](TFormSendSMS_Choice* d) {
        auto* categories = child<QListWidget>(d, "tv_lb");
        ASSERT_NE(categories, nullptr);
        // The category is current as soon as the window opens and its phrase is listed, so btOK
        // can take the phrase without a further choice.
        EXPECT_EQ(categories->currentItem()->text(), QStringLiteral("节日祝福"));
        ASSERT_EQ(d->phrases().rowCount(), 1);
        d->resize(800, 480);
        shootWidget(d, "sms-phrases.png");
        click(d, "btOK");
    });
    click(w, "btChoice");
    auto* content = child<QPlainTextEdit>(w, "Memo_Content");
    EXPECT_EQ(content->toPlainText(), QStringLiteral("新春快乐，全场八折！"));
    shoot("sms-bulk-1366.png");
    main->resize(1024, 768);
    shoot("sms-bulk-1024.png");

    // The answer is prepared ahead, since the question comes up while the click on btSend is still
    // being handled.
    ui.answerYes();
    click(w, "btSend");
    // All three recipients travel in one request, joined by commas. This has to be a fatal check
    // because the next line takes the first element.
    ASSERT_EQ(provider.requests.size(), 1);
    const auto& r = provider.requests.at(0);
    EXPECT_EQ(r.raw("mobile"), QByteArray("13900000001,13900000002,13900000009"));
    // The text is sent as GBK and then percent-encoded, so it is undone in reverse: percent signs
    // first, GBK after.
    EXPECT_EQ(fromGbk(QByteArray::fromPercentEncoding(r.raw("content"))), QStringLiteral("新春快乐，全场八折！"));
    EXPECT_TRUE(ui.showed(QStringLiteral("恭喜你第1次成功发送3条短信！")));

    // The same text already exists under 节日祝福; counting only 自定义 shows that saving added a row of
    // its own.
    click(w, "btSave");
    EXPECT_EQ(set->db().scalar(QStringLiteral("select count(*) from SMS_ZB where LB=? and NR=?"),
                               {QStringLiteral("自定义"), QStringLiteral("新春快乐，全场八折！")}).toInt(), 1);
}

// The page size typed into the pager is written when the window closes and
// read again when it opens next: the list then comes in pages of that size.
TEST_F(SmsMenuTest, PageSizeIsRememberedFromOneOpeningToTheNext)
{
    auto* w = openFromMenu<TFormSendSMS>("FZ_SendSMS", "TFormSendSMS");
    ASSERT_NE(w, nullptr);
    auto* pager = w->findChild<PagerBar*>();
    ASSERT_NE(pager, nullptr);
    QLineEdit* size = pager->pageSizeEdit();
    size->setFocus();
    // Selecting everything makes the typed 2 replace the old size; otherwise the digit would be
    // added to it.
    size->selectAll();
    QTest::keyClicks(size, QStringLiteral("2"));
    QTest::keyClick(size, Qt::Key_Return);
    EXPECT_EQ(pager->state().pageSize, 2);
    // Becomes null when the window is destroyed, which proves that the second opening builds a new
    // window and does not bring back the old one.
    QPointer<TFormSendSMS> first(w);
    if (auto* sub = qobject_cast<QMdiSubWindow*>(w->parentWidget()))
        sub->close();
    else
        w->close();
    // Closing only schedules the deletion, and no event loop runs here to carry it out, so the
    // deferred deletes are delivered by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull());
    EXPECT_EQ(dm->defaultIni().readInteger(QStringLiteral("TFormSendSMS"), QStringLiteral("PageSize"), 0), 2);

    // Both w and pager point to destroyed objects by now and must be fetched anew before use.
    w = openFromMenu<TFormSendSMS>("FZ_SendSMS", "TFormSendSMS");
    ASSERT_NE(w, nullptr);
    pager = w->findChild<PagerBar*>();
    EXPECT_EQ(pager->pageSizeEdit()->text(), QStringLiteral("2"));
    EXPECT_EQ(pager->state().pageSize, 2);
}

} // namespace

