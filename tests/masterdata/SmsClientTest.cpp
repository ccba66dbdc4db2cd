// The SMS client against a provider on loopback: both kinds of provider,
// batches, the bytes on the wire, every kind of reply, redirects, the
// time-out and an unreachable host; the settings, the texts and the
// automatic member messages.
#include "masterdata/Sms.h"

#include "core/LoginState.h"
#include "core/Passwords.h"
#include "platform/GbkCodec.h"
#include "platform/HttpClient.h"
#include "platform/IniFile.h"
#include "platform/Keyring.h"
#include "support/FakeSmsProvider.h"
#include "support/ScriptedInteraction.h"
#include "support/SeedRows.h"
#include "support/TestDatabase.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTcpServer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace lc;

namespace {

QStringList numbers(int count)
{
    QStringList list;
    for (int i = 0; i < count; ++i)
        list << QStringLiteral("1380000%1").arg(i, 4, 10, QLatin1Char('0'));
    return list;
}

class SmsClientTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ini = std::make_unique<IniFile>(dir.filePath(QStringLiteral("Default.ini")));
        account(0, QStringLiteral("p&w#d+1"));
    }
    void account(int provider, const QString& password)
    {
        sms::Settings s;
        s.userId = QStringLiteral("C01");
        s.userName = QStringLiteral("shop");
        s.password = password;
        s.providerType = provider;
        sms::saveSettings(*ini, nullptr, s);
        ini->writeString(sms::Section, QStringLiteral("SMSEndpointA"), provider_.url() + QStringLiteral("/"));
        ini->writeString(sms::Section, QStringLiteral("SMSEndpointB"), provider_.url());
    }
    sms::SendResult send(const QStringList& list, const QString& text = QStringLiteral("你好 A&B"),
                         const QString& time = {})
    {
        sms::Client client(*ini, ui, http);
        return client.sendToNumbers(list, text, time);
    }
    QStringList shownTexts() const { return ui.texts(); }

    QTemporaryDir dir;
    std::unique_ptr<IniFile> ini;
    test::FakeSmsProvider provider_;
    test::ScriptedInteraction ui;
    HttpClient http;
};

TEST(GbkFormEncode, KeepsLettersEncodesEveryOtherByteInLowerCase)
{
    EXPECT_EQ(gbkFormEncode(QStringLiteral("aZ09!$'()*-.@_")), QByteArray("aZ09!$'()*-.@_"));
    EXPECT_EQ(gbkFormEncode(QStringLiteral("a b&c=d#e+f%")), QByteArray("a+b%26c%3dd%23e%2bf%25"));
    EXPECT_EQ(gbkFormEncode(QStringLiteral("你")), QByteArray("%c4%e3")); // GBK C4E3
}

TEST_F(SmsClientTest, ProviderASendsBatchesOfAHundredByGetWithTheValuesEncoded)
{
    const sms::SendResult r = send(numbers(250), QStringLiteral("你好 A&B"), QStringLiteral("2024-03-12 08:00:00"));
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.sent, 250);
    ASSERT_EQ(provider_.requests.size(), 3);
    const auto& first = provider_.requests.at(0);
    EXPECT_EQ(first.method, QByteArray("GET"));
    EXPECT_EQ(first.path(), QByteArray("/"));
    EXPECT_EQ(first.raw("CORPID"), QByteArray("C01"));
    EXPECT_EQ(first.raw("USERNAME"), QByteArray("shop"));
    // The network layer writes escapes in upper case (the same bytes to any
    // form decoder).
    EXPECT_EQ(first.raw("PASSWORD"), QByteArray("p%26w%23d%2B1")); // cannot add a key
    EXPECT_EQ(first.raw("CONTENT"), QByteArray("%C4%E3%BA%C3+A%26B"));
    EXPECT_EQ(first.raw("sendtime"), QByteArray("2024-03-12+08%3A00%3A00"));
    EXPECT_TRUE(first.target.endsWith(QByteArray("&MOBILE=" + numbers(100).join(u',').toLatin1())));
    EXPECT_EQ(provider_.requests.at(2).raw("MOBILE").count(',') + 1, 50);
    EXPECT_EQ(shownTexts(), (QStringList{QStringLiteral("恭喜你第1次成功发送100条短信！"),
                                         QStringLiteral("恭喜你第2次成功发送100条短信！"),
                                         QStringLiteral("恭喜你第3次成功发送50条短信！")}));
}

TEST_F(SmsClientTest, ProviderBPostsAnEmptyFormInBatchesOfTwoHundredWithTheDigest)
{
    account(1, QStringLiteral("secret"));
    provider_.reply("100|ok");
    const sms::SendResult r = send(numbers(250));
    EXPECT_TRUE(r.ok);
    ASSERT_EQ(provider_.requests.size(), 2);
    const auto& first = provider_.requests.at(0);
    EXPECT_EQ(first.method, QByteArray("POST"));
    EXPECT_EQ(first.path(), QByteArray("/tx/"));
    EXPECT_EQ(first.contentType, QByteArray("application/x-www-form-urlencoded"));
    EXPECT_TRUE(first.body.isEmpty());
    EXPECT_EQ(first.raw("uid"), QByteArray("C01"));
    EXPECT_EQ(first.raw("pwd"), md5HexUpper(QStringLiteral("secret")).toLatin1());
    EXPECT_TRUE(first.raw("sendtime").isEmpty());
    EXPECT_EQ(first.raw("mobile").count(',') + 1, 200);
    EXPECT_EQ(provider_.requests.at(1).raw("mobile").count(',') + 1, 50);
}

TEST_F(SmsClientTest, RepliesDecideWhetherABatchWasSent)
{
    struct Case {
        int provider;
        QByteArray reply;
        int status;
        bool ok;
        QString shown; // the last text shown
    };
    const Case cases[] = {
        {0, "1", 200, true, QStringLiteral("恭喜你第1次成功发送1条短信！")},
        {0, "-2:余额不足", 200, false, QStringLiteral("不好意思，余额不足")},
        {1, "100", 200, true, QStringLiteral("恭喜你第1次成功发送1条短信！")},
        {1, "102|x", 200, false, QStringLiteral("不好意思，短信不足")},
        {1, "114", 200, false, QStringLiteral("不好意思，账号被锁，10分钟后登录")},
        {1, "999", 200, false, QStringLiteral("不好意思，")},
        {1, "busy", 200, false, QStringLiteral("不好意思，")},
        {1, "", 200, false, QStringLiteral("提交数据失败！原因：短信服务没有回答！")}, // no receipt
        {0, "1", 500, false, QStringLiteral("提交数据失败！原因：服务器返回HTTP 500")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply.toStdString() + " " + std::to_string(c.status));
        account(c.provider, QStringLiteral("pw"));
        provider_.reply(toGbk(QString::fromUtf8(c.reply)), c.status);
        provider_.requests.clear();
        ui.clear();
        const sms::SendResult r = send({QStringLiteral("13912345678")});
        EXPECT_EQ(r.ok, c.ok);
        EXPECT_EQ(provider_.requests.size(), 1);
        if (c.shown.isEmpty())
            EXPECT_TRUE(ui.shown().isEmpty());
        else
            EXPECT_TRUE(ui.lastText().startsWith(c.shown)) << ui.lastText().toStdString();
    }
}

// The provider closes the connection without answering: the batch may have
// gone out, so it is not sent again (by the network layer either) and the
// send fails with the reason shown.
TEST_F(SmsClientTest, AHangUpIsAFailureAndTheBatchIsNotSentAgain)
{
    for (int provider : {0, 1}) {
        SCOPED_TRACE(provider);
        account(provider, QStringLiteral("pw"));
        provider_.replies = {{"", 200, {}, false, true}, {provider == 0 ? "1" : "100"}};
        provider_.requests.clear();
        ui.clear();
        const sms::SendResult r = send(numbers(150));
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.sent, 0);
        EXPECT_EQ(provider_.requests.size(), 1);
        EXPECT_TRUE(ui.lastText().startsWith(QStringLiteral("提交数据失败！原因：服务器关闭了连接")))
            << ui.lastText().toStdString();
    }
}

TEST_F(SmsClientTest, ARefusedBatchStopsTheRest)
{
    account(1, QStringLiteral("pw"));
    provider_.reply("102");
    const sms::SendResult r = send(numbers(450));
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.sent, 0);
    EXPECT_EQ(provider_.requests.size(), 1);
    EXPECT_EQ(ui.texts(), QStringList{QStringLiteral("不好意思，短信不足")});
}

TEST_F(SmsClientTest, NumbersThatAreNoMobileNumbersAreListedAndLeftOut)
{
    const sms::SendResult r = send({QStringLiteral("1391234567"), QStringLiteral("12912345678"),
                                    QStringLiteral("13912345678"), QStringLiteral("139123456a8"),
                                    QStringLiteral("13912345678&X=1")});
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.sent, 1);
    EXPECT_EQ(r.refused.size(), 4);
    ASSERT_EQ(provider_.requests.size(), 1);
    EXPECT_EQ(provider_.requests.at(0).raw("MOBILE"), QByteArray("13912345678"));
    EXPECT_TRUE(ui.texts().value(0).contains(QStringLiteral("12912345678")));
}

TEST_F(SmsClientTest, RedirectsAreFollowed)
{
    provider_.replies = {{"", 302, "/moved/?x=1"}, {"1"}};
    EXPECT_TRUE(send({QStringLiteral("13912345678")}).ok);
    ASSERT_EQ(provider_.requests.size(), 2);
    EXPECT_EQ(provider_.requests.at(1).target, QByteArray("/moved/?x=1"));
}

TEST_F(SmsClientTest, ASilentProviderTimesOutAndNoFailureShowsThePassword)
{
    ini->writeInteger(sms::Section, QStringLiteral("TimeoutSeconds"), 1);
    provider_.replies = {{"", 200, {}, true}};
    QElapsedTimer clock;
    clock.start();
    const sms::SendResult r = send({QStringLiteral("13912345678")});
    EXPECT_FALSE(r.ok);
    EXPECT_LT(clock.elapsed(), 10000);
    ASSERT_FALSE(ui.shown().isEmpty());
    const QString shown = ui.texts().join(u'\n');
    EXPECT_TRUE(shown.startsWith(QStringLiteral("提交数据失败！原因："))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("127.0.0.1")));
    EXPECT_FALSE(shown.contains(QStringLiteral("p&w#d+1")));
    EXPECT_FALSE(shown.contains(QStringLiteral("p%26w")));
    EXPECT_FALSE(shown.contains(QStringLiteral("PASSWORD")));
}

TEST_F(SmsClientTest, AnUnreachableHostIsAFailure)
{
    QTcpServer closed;
    closed.listen(QHostAddress::LocalHost);
    const quint16 port = closed.serverPort();
    closed.close();
    ini->writeString(sms::Section, QStringLiteral("SMSEndpointA"), QStringLiteral("http://127.0.0.1:%1").arg(port));
    const sms::SendResult r = send({QStringLiteral("13912345678")});
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(ui.lastText(), QStringLiteral("提交数据失败！原因：连接被拒绝（127.0.0.1:%1）").arg(port));
}

TEST_F(SmsClientTest, NoAccountOpensTheSettingsAndSendsNothingWhenStillEmpty)
{
    ini->writeString(sms::Section, QStringLiteral("UserId"), QString());
    int opened = 0;
    sms::Client client(*ini, ui, http);
    client.setSettingsOpener([&] { ++opened; });
    const sms::SendResult r = client.sendToNumbers({QStringLiteral("13912345678")}, QStringLiteral("x"), {});
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(opened, 1);
    EXPECT_TRUE(provider_.requests.isEmpty());
}

TEST_F(SmsClientTest, CountBalanceAndPasswordChange)
{
    sms::Client a(*ini, ui, http);
    a.showSentCount();
    EXPECT_EQ(ui.lastText(), QStringLiteral("不好意思，暂不支持该功能!"));
    provider_.reply("1200");
    a.showBalance();
    EXPECT_EQ(ui.lastText(), QStringLiteral("到目前为止,您还剩余短信1200条。"));
    EXPECT_EQ(provider_.requests.last().path(), QByteArray("/Balance.asp"));
    provider_.reply(toGbk(QStringLiteral("-1:帐号不存在")));
    a.showBalance();
    EXPECT_EQ(ui.lastText(), QStringLiteral("帐号不存在。"));
    provider_.reply("-5");
    ui.answerInput(QStringLiteral("n&ew"));
    a.changePassword();
    EXPECT_EQ(ui.lastText(), QStringLiteral("不好意思，验证失败!可能帐号或密码填写错误。"));
    EXPECT_EQ(provider_.requests.last().raw("NEWPASSWORD"), QByteArray("n%26ew"));

    account(1, QStringLiteral("pw"));
    sms::Client b(*ini, ui, http);
    provider_.reply("100|x|37");
    b.showSentCount();
    EXPECT_EQ(ui.lastText(), QStringLiteral("到目前为止,您已发短信37条。"));
    EXPECT_EQ(provider_.requests.last().raw("cmd"), QByteArray("send"));
    b.showBalance();
    EXPECT_EQ(ui.lastText(), QStringLiteral("到目前为止,您还剩余短信37条。"));
    provider_.reply("103");
    ui.answerInput(QString());
    b.changePassword();
    EXPECT_EQ(ui.lastText(), QStringLiteral("请填写新密码!"));
    EXPECT_EQ(provider_.requests.last().path(), QByteArray("/pw/"));
    // The password kept is not changed.
    EXPECT_EQ(sms::loadSettings(*ini, nullptr).password, QStringLiteral("pw"));
}

class MemoryStore : public PasswordStore {
public:
    bool available() override { return true; }
    bool store(const QString& set, const QString& login, const QString& password) override
    {
        values[set + u'/' + login] = password;
        return true;
    }
    std::optional<QString> lookup(const QString& set, const QString& login) override
    {
        const QString key = set + u'/' + login;
        return values.contains(key) ? std::optional<QString>(values.value(key)) : std::nullopt;
    }
    bool clear(const QString&, const QString&) override { return true; }
    QHash<QString, QString> values;
};

TEST_F(SmsClientTest, ThePasswordIsScrambledInAnOwnerOnlyFileOrKeptInTheKeyring)
{
    QFile file(ini->path());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    file.close();
    EXPECT_FALSE(text.contains("p&w#d+1"));
    EXPECT_EQ(QFile::permissions(ini->path()) & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
    EXPECT_EQ(sms::loadSettings(*ini, nullptr).password, QStringLiteral("p&w#d+1"));

    MemoryStore keyring;
    sms::Settings s = sms::loadSettings(*ini, nullptr);
    s.password = QStringLiteral("in-keyring");
    sms::saveSettings(*ini, &keyring, s);
    EXPECT_TRUE(ini->readString(sms::Section, QStringLiteral("Pwd")).isEmpty());
    EXPECT_EQ(sms::loadSettings(*ini, &keyring).password, QStringLiteral("in-keyring"));
}

TEST(SmsTexts, RepliesSplitAtTheSeparatorAndAtBlanksOutsideQuotes)
{
    EXPECT_EQ(sms::splitReply(QStringLiteral("-1:余额 不足"), u':'),
              (QStringList{QStringLiteral("-1"), QStringLiteral("余额"), QStringLiteral("不足")}));
    EXPECT_EQ(sms::splitReply(QStringLiteral("100|\"a b\"|3|"), u'|'),
              (QStringList{QStringLiteral("100"), QStringLiteral("a b"), QStringLiteral("3"), QString()}));
    EXPECT_TRUE(sms::splitReply(QString(), u'|').isEmpty());
}

TEST(SmsTexts, MobileNumbers)
{
    for (const char* good : {"13012345678", "19912345678"})
        EXPECT_TRUE(sms::isMobileNumber(QString::fromLatin1(good))) << good;
    for (const char* bad : {"1301234567", "12912345678", "130123456789", "1301234567a", "23012345678", ""})
        EXPECT_FALSE(sms::isMobileNumber(QString::fromLatin1(bad))) << bad;
}

TEST(SmsTexts, LengthCheckCountsCharactersAndParts)
{
    const QString r65 = sms::lengthReport(QString(60, u'字') + QStringLiteral("abcde"));
    EXPECT_TRUE(r65.startsWith(QStringLiteral("检查结果：当前短信内容一共包含65个字。移动手机按2条发送；电信和联通手机按1条发送。")));
    const QString r281 = sms::lengthReport(QString(281, u'字'));
    EXPECT_TRUE(r281.contains(QStringLiteral("281个字\n\n，超出规定长度1个字，需要精简。")));
    EXPECT_TRUE(r281.contains(QStringLiteral("计费标准：1.移动手机")));
    EXPECT_TRUE(sms::lengthReport(QString()).isEmpty());
}

TEST(SmsTexts, TemplatesFillTheirOwnVariables)
{
    const sms::Member m{QStringLiteral("M1"), QStringLiteral("王芳"), QStringLiteral("女"), QStringLiteral("13912345678"),
                        Decimal::fromString(u"350.5"), Decimal::fromString(u"90"), Decimal::fromString(u"60")};
    const QDateTime at(QDate(2024, 3, 12), QTime(9, 30));
    const QString tpl = QStringLiteral("[会员姓氏][会员称谓][充值金额][消费金额][卡号尾号][充值余额][剩余积分][业务时间]");
    EXPECT_EQ(sms::fillTemplate(tpl, sms::MessageKind::TopUp, m, QStringLiteral("K0012345"), Decimal::fromString(u"120"),
                                Decimal(), QStringLiteral("蓝川"), at),
              QStringLiteral("王女士120[消费金额]2345350.5[剩余积分]2024-03-12 09:30:00"));
    EXPECT_EQ(sms::fillTemplate(QStringLiteral("[会员称谓][本次积分][累计积分][公司简称]"), sms::MessageKind::Consumption,
                                {QStringLiteral("M2"), QStringLiteral("Li"), QStringLiteral("男"), {}, {}, {}, {}}, {}, Decimal(),
                                Decimal::fromString(u"12"), QStringLiteral("蓝川"), at),
              QStringLiteral("先生120蓝川"));
}

class MemberSmsTest : public SmsClientTest {
protected:
    void SetUp() override
    {
        SmsClientTest::SetUp();
        set = std::make_unique<test::TestAccountSet>(db::DbKind::SQLite);
        test::addPartner(set->db(), QStringLiteral("M1"), QStringLiteral("王芳"), 3,
                         {{QStringLiteral("XB"), QStringLiteral("女")}, {QStringLiteral("SJ"), QStringLiteral("13912345678")},
                          {QStringLiteral("CARD_YE"), 80}});
        test::addPartner(set->db(), QStringLiteral("M2"), QStringLiteral("李"), 3,
                         {{QStringLiteral("SJ"), QStringLiteral("1391234567")}});
        set->db().insertRow(QStringLiteral("HY_CARD"), {{QStringLiteral("CARD"), QStringLiteral("K0009876")},
                                                        {QStringLiteral("KHBM"), QStringLiteral("M1")}});
        state.companyName = QStringLiteral("蓝川");
        ini->writeString(sms::Section, QStringLiteral("Content1"), QStringLiteral("[会员姓氏][会员称谓][充值金额][卡号尾号]"));
        ini->writeInteger(sms::Section, QStringLiteral("SendWay1"), sms::Direct);
    }
    QString sentText()
    {
        return fromGbk(QByteArray::fromPercentEncoding(provider_.requests.value(0).raw("CONTENT").replace('+', ' ')));
    }
    std::unique_ptr<test::TestAccountSet> set;
    LoginState state;
};

TEST_F(MemberSmsTest, TopUpMessageGoesOutWithoutHoldingTheCaller)
{
    sms::SmsMemberMessages messages(*ini, ui, state);
    messages.sendTopUp(set->db(), QStringLiteral("M1"), Decimal::fromString(u"120"));
    EXPECT_TRUE(provider_.requests.isEmpty()); // not yet: the caller goes on
    ASSERT_TRUE(messages.waitForPending(5000));
    ASSERT_EQ(provider_.requests.size(), 1);
    EXPECT_EQ(sentText(), QStringLiteral("王女士1209876"));
    EXPECT_EQ(provider_.requests.at(0).raw("MOBILE"), QByteArray("13912345678"));
    EXPECT_TRUE(ui.shown().isEmpty());
}

TEST_F(MemberSmsTest, NothingIsSentWhenOffRefusedOrNoMobileNumber)
{
    sms::SmsMemberMessages messages(*ini, ui, state);
    messages.sendTopUp(set->db(), QStringLiteral("M2"), Decimal::fromString(u"10")); // 10 characters
    ini->writeInteger(sms::Section, QStringLiteral("SendWay1"), sms::AskFirst);
    ui.answerNo();
    messages.sendTopUp(set->db(), QStringLiteral("M1"), Decimal::fromString(u"10"));
    EXPECT_TRUE(ui.showed(QStringLiteral("需要短信提示吗?")));
    ini->writeString(sms::Section, QStringLiteral("Content1"), QStringLiteral("   "));
    ini->writeInteger(sms::Section, QStringLiteral("SendWay1"), sms::Direct);
    messages.sendTopUp(set->db(), QStringLiteral("M1"), Decimal::fromString(u"10")); // empty template: off
    messages.waitForPending(2000);
    EXPECT_TRUE(provider_.requests.isEmpty());
}

TEST_F(MemberSmsTest, AFailureIsReportedAfterwards)
{
    ini->writeString(sms::Section, QStringLiteral("Content2"), QStringLiteral("[消费金额]"));
    ini->writeInteger(sms::Section, QStringLiteral("SendWay2"), sms::Direct);
    provider_.reply(toGbk(QStringLiteral("-3:黑名单")));
    sms::SmsMemberMessages messages(*ini, ui, state);
    messages.sendConsumption(set->db(), QStringLiteral("M1"), {}, Decimal::fromString(u"99"), Decimal());
    ASSERT_TRUE(messages.waitForPending(5000));
    EXPECT_EQ(ui.lastText(), QStringLiteral("发送短信失败！原因：不好意思，黑名单"));
}

} // namespace
