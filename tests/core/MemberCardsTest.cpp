// The member card rule on both databases: validity through the YXQZ day,
// the state, the password (a salted hash, a plain one of old data upgraded
// after its first use), the member's card in use, and the default validity.
#include "core/MemberCards.h"
#include "core/Passwords.h"
#include "core/RecordSet.h"
#include "platform/IniFile.h"
#include "support/ScriptedInteraction.h"
#include "support/TestDatabase.h"
#include "support/TestHelpers.h"

#include <QDateTime>
#include <QTemporaryDir>

using namespace lc;

namespace {

// The tests pass this fixed day as the current date, so their results do not depend on the clock,
// and card dates are set relative to it.
const QDate kToday(2024, 3, 12);

class MemberCardsTest : public lc::test::AccountSetTest {
protected:
    void SetUp() override
    {
        AccountSetTest::SetUp();
        // A skip in the base SetUp only returns from that function, so it has to be checked here
        // before the database is used.
        if (IsSkipped())
            return;
        db().exec(QStringLiteral("delete from HY_CARD"));
    }
    // Writes the row directly, bypassing the card functions, so a test can store any state or a
    // plain password. YXQZ is stored as midnight at the start of its day; the state is read as
    // UTF-8 because it holds Chinese text.
    void card(const char* no, const char* member, const QDate& validUntil, const char* state, const QString& mm = {})
    {
        db().insertRow(QStringLiteral("HY_CARD"), {{QStringLiteral("CARD"), QString::fromLatin1(no)},
                                                   {QStringLiteral("KHBM"), QString::fromLatin1(member)},
                                                   {QStringLiteral("YXQZ"), QDateTime(validUntil, QTime(0, 0))},
                                                   {QStringLiteral("STATE"), QString::fromUtf8(state)},
                                                   {QStringLiteral("MM"), mm}});
    }
    // Returns the refusal message, empty when the card is accepted. The card is looked up again on
    // every call, so a password changed by an earlier call is seen by the next one. A missing card
    // fails the test here, and the empty result then means nothing.
    QString refusal(const char* no, const QString& typed = {})
    {
        const auto c = findMemberCard(db(), QString::fromLatin1(no));
        EXPECT_TRUE(c.has_value());
        return c ? memberCardRefusal(db(), *c, kToday, typed) : QString();
    }
};

TEST_P(MemberCardsTest, UsabilityRuleChecksValidityStateAndPassword)
{
    // C1 and C2 bracket the expiry boundary: with today at 12 March, a YXQZ of 12 March is still
    // accepted and 11 March is refused. C3 and C4 have 30 days left, so only their state can
    // refuse them.
    card("C1", "M1", kToday, "在用");
    card("C2", "M1", kToday.addDays(-1), "在用");
    card("C3", "M1", kToday.addDays(30), "挂失");
    card("C4", "M1", kToday.addDays(30), "停用");
    card("C5", "M2", kToday.addDays(30), "在用");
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
    // A wrong entry, here a mere prefix of the password, is refused and must leave the stored
    // plain text as it was.
    EXPECT_EQ(refusal("C1", QStringLiteral("old")), QStringLiteral("会员卡密码错误！"));
    EXPECT_EQ(db().scalar(QStringLiteral("select MM from HY_CARD where CARD='C1'")).toString(), QStringLiteral("old1"));
    EXPECT_EQ(refusal("C1", QStringLiteral("old1")), QString());
    EXPECT_TRUE(isPasswordHash(db().scalar(QStringLiteral("select MM from HY_CARD where CARD='C1'")).toString()));
    // The same password must still work now that it is compared with the hash instead of the plain
    // text.
    EXPECT_EQ(refusal("C1", QStringLiteral("old1")), QString());
    // An unknown card number fails even with an empty password; it is not treated as a card
    // without one.
    EXPECT_FALSE(checkCardPassword(db(), QStringLiteral("NONE"), QString()));
}

TEST_P(MemberCardsTest, MembersCardInUse)
{
    card("C2", "M1", kToday, "挂失");
    EXPECT_FALSE(memberCardInUse(db(), QStringLiteral("M1")));
    card("C3", "M1", kToday, "在用");
    card("C9", "M1", kToday, "在用");
    // With two cards in use, C3 is expected rather than C9, and the lost C2 is passed over.
    const auto c = memberCardInUse(db(), QStringLiteral("M1"));
    ASSERT_TRUE(c);
    EXPECT_EQ(c->cardNo, QStringLiteral("C3"));
    EXPECT_FALSE(findMemberCard(db(), QStringLiteral("C7")));
}

TEST_P(MemberCardsTest, DefaultValidityOfNewCards)
{
    QTemporaryDir dir;
    IniFile ini(dir.filePath(QStringLiteral("Default.ini")));
    // The ini file does not exist yet in the new directory, so this is the built-in default.
    EXPECT_EQ(cardValidityDays(ini), 365);
    // A user's edit of one card's expiry becomes the default of later cards.
    rememberCardValidity(ini, cardValidityDays(QDate(2024, 3, 12), QDate(2024, 1, 12)));
    // From 12 January to 12 March 2024 is 31 + 29 = 60 days, as 2024 is a leap year.
    EXPECT_EQ(cardValidityDays(ini), 60);

    RecordSet cards;
    // The condition matches no row, so the record set gets the table's columns but starts empty.
    cards.open(db(), QStringLiteral("select * from HY_CARD where 1=0"));
    const int row = cards.appendRow();
    setNewCardDefaults(cards, row, kToday, cardValidityDays(ini), QStringLiteral("张三"));
    EXPECT_EQ(cards.row(row).dateTime(QStringLiteral("FKRQ")).date(), kToday);
    EXPECT_EQ(cards.row(row).dateTime(QStringLiteral("YXQZ")).date(), kToday.addDays(60));
    EXPECT_EQ(cards.row(row).text(QStringLiteral("STATE")), QStringLiteral("在用"));
    EXPECT_EQ(cards.row(row).text(QStringLiteral("CZY")), QStringLiteral("张三"));
}

} // namespace

LC_INSTANTIATE_DB_TESTS(MemberCardsTest);
