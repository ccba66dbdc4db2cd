// The member card rule on both databases: validity through the YXQZ day,
// the state, the password (a salted hash, a plain one of old data upgraded
// after its first use), the member's card in use, and the default validity.
#include "core/LoginState.h"
#include "core/Passwords.h"
#include "core/RecordSet.h"
#include "engines/CardStation.h"
#include "engines/MemberCards.h"
#include "platform/IniFile.h"
#include "support/ScriptedInteraction.h"
#include "support/TestDatabase.h"
#include "support/TestHelpers.h"

#include <QDateTime>
#include <QTemporaryDir>

using namespace lc;

namespace {

// The rules take the current day as an argument, so a fixed date keeps the expiry cases
// independent of the clock.
const QDate kToday(2024, 3, 12);

class MemberCardsTest : public lc::test::AccountSetTest {
protected:
    // A skip in the base SetUp() returns from that function alone, so it has to be asked for here
    // before the database is touched. Emptying HY_CARD makes each test see just its own cards.
    void SetUp() override
    {
        AccountSetTest::SetUp();
        if (IsSkipped())
            return;
        db().exec(QStringLiteral("delete from HY_CARD"));
    }
    // Inserts directly, bypassing setCardPassword(), so mm lands in MM exactly as given; that is
    // how a plain password is set up. YXQZ is stored at midnight, so a card valid through today
    // needs a comparison by day and not by time.
    void card(const char* no, const char* member, const QDate& validUntil, const char* state, const QString& mm = {})
    {
        db().insertRow(QStringLiteral("HY_CARD"), {{QStringLiteral("CARD"), QString::fromLatin1(no)},
                                                   {QStringLiteral("KHBM"), QString::fromLatin1(member)},
                                                   {QStringLiteral("YXQZ"), QDateTime(validUntil, QTime(0, 0))},
                                                   {QStringLiteral("STATE"), QString::fromUtf8(state)},
                                                   {QStringLiteral("MM"), mm}});
    }
    // An empty result means the card may be used. A missing card also returns empty, but has
    // failed the expectation first, and the conditional avoids reading an empty optional. The call
    // may write: a correct plain password is replaced in the database.
    QString refusal(const char* no, const QString& typed = {})
    {
        const auto c = findMemberCard(db(), QString::fromLatin1(no));
        EXPECT_TRUE(c.has_value());
        return c ? memberCardRefusal(db(), *c, kToday, typed) : QString();
    }
};

TEST_P(MemberCardsTest, UsabilityRuleChecksValidityStateAndPassword)
{
    // C1 and C2 are one day apart around the limit: expiry on the day itself passes, the day
    // before is refused.
    card("C1", "M1", kToday, "在用");
    card("C2", "M1", kToday.addDays(-1), "在用");
    card("C3", "M1", kToday.addDays(30), "挂失");
    card("C4", "M1", kToday.addDays(30), "停用");
    card("C5", "M2", kToday.addDays(30), "在用");
    // The card row must exist before its password is set. C5 is then the one card that asks for a
    // password, so typing nothing is refused there, while C1 ignores whatever is typed.
    setCardPassword(db(), QStringLiteral("C5"), QStringLiteral("2468"));

    const struct {
        const char* card;
        QString typed;
        QString expected;
    } cases[] = {
        {"C1", {}, {}}, // valid through its YXQZ day, no password asked
        {"C1", QStringLiteral("anything"), {}},
        {"C2", {}, QStringLiteral("该会员卡已过有效期！")},
        {"C3", {}, QStringLiteral("该会员卡已[挂失]，不能使用！")},
        {"C4", {}, QStringLiteral("该会员卡已[停用]，不能使用！")},
        {"C5", QStringLiteral("2468"), {}},
        {"C5", QStringLiteral("2469"), QStringLiteral("会员卡密码错误！")},
        {"C5", {}, QStringLiteral("会员卡密码错误！")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(refusal(c.card, c.typed), c.expected) << c.card << " " << c.typed.toStdString();

    // The password is kept as a salted hash, never as typed.
    const QString stored = db().scalar(QStringLiteral("select MM from HY_CARD where CARD='C5'")).toString();
    EXPECT_TRUE(isPasswordHash(stored));
    EXPECT_FALSE(stored.contains(QStringLiteral("2468")));
}

TEST_P(MemberCardsTest, PlainPasswordOfOldDataIsReplacedByItsHash)
{
    card("C1", "M1", kToday, "在用", QStringLiteral("old1"));
    // A wrong attempt must leave the stored text alone, which the next line checks; replacing it
    // here would lock the owner out with a hash of the wrong password.
    EXPECT_EQ(refusal("C1", QStringLiteral("old")), QStringLiteral("会员卡密码错误！"));
    EXPECT_EQ(db().scalar(QStringLiteral("select MM from HY_CARD where CARD='C1'")).toString(), QStringLiteral("old1"));
    EXPECT_EQ(refusal("C1", QStringLiteral("old1")), QString());
    EXPECT_TRUE(isPasswordHash(db().scalar(QStringLiteral("select MM from HY_CARD where CARD='C1'")).toString()));
    // The same password is now checked against the hash written by the call before, so the
    // replacement has to keep it usable.
    EXPECT_EQ(refusal("C1", QStringLiteral("old1")), QString());
    // An unknown card fails even with an empty password; it is not treated as a card without one.
    EXPECT_FALSE(checkCardPassword(db(), QStringLiteral("NONE"), QString()));
}

TEST_P(MemberCardsTest, MembersCardInUse)
{
    card("C2", "M1", kToday, "挂失");
    // M1 has a card, but one reported lost, and that does not count as in use.
    EXPECT_FALSE(memberCardInUse(db(), QStringLiteral("M1")));
    card("C3", "M1", kToday, "在用");
    card("C9", "M1", kToday, "在用");
    const auto c = memberCardInUse(db(), QStringLiteral("M1"));
    ASSERT_TRUE(c);
    // C3 and C9 are both in use and the lost C2 is passed over, so C3 is the one expected.
    EXPECT_EQ(c->cardNo, QStringLiteral("C3"));
    EXPECT_FALSE(findMemberCard(db(), QStringLiteral("C7")));
}

TEST_P(MemberCardsTest, DefaultValidityOfNewCards)
{
    // A fresh directory means that no validity has been stored yet, so the first read returns the
    // built-in 365 days.
    QTemporaryDir dir;
    IniFile ini(dir.filePath(QStringLiteral("Default.ini")));
    EXPECT_EQ(cardValidityDays(ini), 365);
    // A user's edit of one card's expiry becomes the default of later cards.
    rememberCardValidity(ini, cardValidityDays(QDate(2024, 3, 12), QDate(2024, 1, 12)));
    // The expiry is the first argument and the start the second: 12 January to 12 March 2024 is 19
    // + 29 + 12 = 60 days, with the leap day.
    EXPECT_EQ(cardValidityDays(ini), 60);

    RecordSet cards;
    // The condition matches no row, so the set has the real columns of the table and is still
    // empty.
    cards.open(db(), QStringLiteral("select * from HY_CARD where 1=0"));
    const int row = cards.appendRow();
    setNewCardDefaults(cards, row, kToday, cardValidityDays(ini), QStringLiteral("张三"));
    EXPECT_EQ(cards.row(row).dateTime(QStringLiteral("FKRQ")).date(), kToday);
    EXPECT_EQ(cards.row(row).dateTime(QStringLiteral("YXQZ")).date(), kToday.addDays(60));
    EXPECT_EQ(cards.row(row).text(QStringLiteral("STATE")), QStringLiteral("在用"));
    EXPECT_EQ(cards.row(row).text(QStringLiteral("CZY")), QStringLiteral("张三"));
}

} // namespace

TEST_P(MemberCardsTest, CardDialogCheckCutsSwipedTextAndNamesTheRefusal)
{
    card("K1", "M1", kToday, "在用");
    card("K2", "M1", kToday.addDays(-1), "在用");
    card("K3", "M1", kToday.addDays(9), "挂失");
    const struct {
        const char* typed;
        // The number the check worked with, returned even when the card is refused. It differs
        // from the typed text when both track marks were cut off.
        const char* looked;
        QString refusal;
    } cases[] = {
        {"K1", "K1", {}},               // valid through today
        {";K1?", "K1", {}},             // a swiped track: the marks go
        {";K1", ";K1", QStringLiteral("该会员卡号不存在！")}, // no closing mark: taken as it is
        {"K2", "K2", QStringLiteral("该会员卡号已过期！\r\r有效期至：") + kToday.addDays(-1).toString(Qt::ISODate)},
        {"K3", "K3", QStringLiteral("该会员卡号已挂失！")},
        {"K9", "K9", QStringLiteral("该会员卡号不存在！")},
    };
    for (const auto& c : cases) {
        const CardInputCheck check = checkCardInput(db(), QString::fromLatin1(c.typed), kToday);
        EXPECT_EQ(check.cardNo, QString::fromLatin1(c.looked)) << c.typed;
        EXPECT_EQ(check.refusal, c.refusal) << c.typed;
        EXPECT_EQ(check.accepted(), c.refusal.isEmpty()) << c.typed;
    }
}

LC_INSTANTIATE_DB_TESTS(MemberCardsTest);

// A reader the tests steer: what open, read and write report.
class ScriptedReader : public CardReader {
public:
    // Kept outside the reader because the factory creates the reader and hands over its ownership;
    // the test steers and inspects this object, which must outlive the readers that refer to it.
    struct Script {
        CardOutcome open, read, write;
        QString cardNo;
        QString openedPort, written;
        bool closed = false;
    };
    explicit ScriptedReader(Script& s) : m_s(s) {}
    CardOutcome open(QString& port) override
    {
        m_s.openedPort = port;
        return m_s.open;
    }
    CardOutcome read(QString& cardNo) override
    {
        // The number is emptied when the read fails, so an old one cannot pass for a result.
        cardNo = m_s.read.ok ? m_s.cardNo : QString();
        return m_s.read;
    }
    CardOutcome write(const QString& cardNo, const QString& member) override
    {
        m_s.written = cardNo + u'/' + member;
        return m_s.write;
    }
    void close() override { m_s.closed = true; }

private:
    Script& m_s;
};

TEST(CardStation, ReadsAndWritesThroughTheConfiguredReaderWithItsMessages)
{
    ScriptedReader::Script script;
    QString madeFor;
    // The factory is shared beyond this test and captures local variables by reference, so the
    // last statement of the test has to take it out again.
    setCardReaderFactory([&](const CardReaderSettings& s) -> std::unique_ptr<CardReader> {
        madeFor = s.type + u'@' + s.port + u'/' + s.securityCode;
        return std::make_unique<ScriptedReader>(script);
    });
    QTemporaryDir dir;
    IniFile ini(dir.filePath(QStringLiteral("Default.ini")));
    ini.writeString(QStringLiteral("Public"), QStringLiteral("CardSecurityCode"), QStringLiteral("123456"));
    LoginState state;
    lc::test::ScriptedInteraction ui;

    // no port: no reader, nothing to complain about
    state.cardReaderType = QStringLiteral("YLE4442");
    // A reader type without a port is not enough. madeFor stays empty, which proves that the
    // factory was not even called.
    EXPECT_EQ(readCardNo(state, ini, ui), QString());
    EXPECT_TRUE(ui.texts().isEmpty());
    EXPECT_TRUE(madeFor.isEmpty());

    // "COM3" is port 3 from now on; the station's security code goes along
    state.cardReaderPort = QStringLiteral("COM3");
    script.cardNo = QStringLiteral(" 0001 ");
    // The padded " 0001 " comes back trimmed, and the shortened port "3" is written back into the
    // state as well as passed to the factory.
    EXPECT_EQ(readCardNo(state, ini, ui), QStringLiteral("0001"));
    EXPECT_EQ(state.cardReaderPort, QStringLiteral("3"));
    EXPECT_EQ(madeFor, QStringLiteral("YLE4442@3/123456"));
    EXPECT_TRUE(script.closed);

    // an open failure shows its reason and reads nothing
    script.open = CardOutcome::failed(QStringLiteral("打开读卡器失败,请检查设备！"));
    EXPECT_EQ(readCardNo(state, ini, ui), QString());
    EXPECT_EQ(ui.lastText(), QStringLiteral("打开读卡器失败,请检查设备！"));
    // Writing opens the reader first, so the failed open stops it before anything reaches the
    // card.
    EXPECT_FALSE(writeCardNo(state, ini, ui, QStringLiteral("0001"), QStringLiteral("M1")));
    EXPECT_TRUE(script.written.isEmpty());

    // writing reports its own result
    script.open = {};
    EXPECT_TRUE(writeCardNo(state, ini, ui, QStringLiteral("0001"), QStringLiteral("M1")));
    EXPECT_EQ(script.written, QStringLiteral("0001/M1"));
    EXPECT_EQ(ui.lastText(), QStringLiteral("写卡成功！"));
    // This failure carries no reason, so the general text for a failed write is expected, whereas
    // the failed open above showed its own.
    script.write = CardOutcome::failed();
    EXPECT_FALSE(writeCardNo(state, ini, ui, QStringLiteral("0001"), QStringLiteral("M1")));
    EXPECT_EQ(ui.lastText(), QStringLiteral("写卡失败！"));
    setCardReaderFactory({});
}
