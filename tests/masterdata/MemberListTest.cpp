// The member list and the card keeping on both database kinds: the birthday
// filter by Gregorian and lunar birthdays, disabled members never listed, the
// totals of the whole filtered list, the delete rule, the card issue (new
// member, code drawn from the category, card number checks, the save) and the
// card list paged by card number.
#include "core/LoginState.h"
#include "core/Lunar.h"
#include "core/RecordSet.h"
#include "core/db/Database.h"
#include "masterdata/MemberCardAdmin.h"
#include "masterdata/MemberList.h"
#include "support/ScriptedInteraction.h"
#include "support/TestDatabase.h"

#include <QDateTime>

using namespace lc;
using lc::test::ScriptedInteraction;

namespace {

// Checks the member list, the card issue and the card list against a database emptied of members,
// categories, levels and cards before each test. Tests insert rows straight into the tables
// through member() and card(), let the class under test load or change them, and then compare its
// record set, the messages in ui and the rows left in the database. The login state is shared by
// reference with the classes under test, and its fixed server date decides the birthday matches
// and the card expiry.
class MemberListTest : public lc::test::AccountSetTest {
protected:
    void SetUp() override
    {
        AccountSetTest::SetUp();
        // A skip in the base SetUp only returns from that function, so without this check the
        // lines below would go on to use the database.
        if (IsSkipped())
            return;
        for (const char* t : {"BM_WLDW", "BM_DWLB", "BM_HYJB", "HY_CARD"})
            db().exec(QStringLiteral("delete from ") + QString::fromLatin1(t));
        // The one category the tests use. Its code 301 is the prefix of the member codes drawn
        // from it, as in 3010002.
        db().insertRow(QStringLiteral("BM_DWLB"), {{QStringLiteral("BM"), QStringLiteral("301")},
                                                   {QStringLiteral("MC"), QStringLiteral("金卡会员")},
                                                   {QStringLiteral("LX"), 3},
                                                   {QStringLiteral("FL"), QStringLiteral("*")},
                                                   {QStringLiteral("CC"), 0},
                                                   {QStringLiteral("QY_FLAG"), QStringLiteral("T")}});
        state.loginName = QStringLiteral("admin");
        state.operatorName = QStringLiteral("管理员");
        // A fixed day keeps the expected birthdays and expiry dates independent of the clock.
        state.serverToday = QDate(2026, 3, 1); // lunar 2026-01-13
    }
    // Inserts an enabled member of category 301 unless qy is "F". The extra list alternates field
    // name and value, for example LJJF, 100, CARD_YE, 20.5.
    void member(const char* bm, const char* sr, db::Params extra = {}, const char* qy = "T")
    {
        db::Values row{{QStringLiteral("BM"), QVariant(QString::fromLatin1(bm))},
                       {QStringLiteral("MC"), QVariant(QString(QStringLiteral("会员") + QString::fromLatin1(bm)))},
                       {QStringLiteral("DWLX"), QVariant(3)},
                       {QStringLiteral("LB"), QVariant(QStringLiteral("301"))},
                       {QStringLiteral("SR"), QVariant(QString::fromLatin1(sr))},
                       {QStringLiteral("QY_FLAG"), QVariant(QString::fromLatin1(qy))}};
        // Steps through whole pairs only; a name left without a value at the end is ignored.
        for (int i = 0; i + 1 < extra.size(); i += 2)
            row.append({extra[i].toString(), extra[i + 1]});
        db().insertRow(QStringLiteral("BM_WLDW"), row);
    }
    // Does not check that the member exists, which lets a test create a card whose owner is gone.
    void card(const QString& no, const char* member, const char* state = "在用")
    {
        db().insertRow(QStringLiteral("HY_CARD"), {{QStringLiteral("CARD"), no},
                                                   {QStringLiteral("KHBM"), QString::fromLatin1(member)},
                                                   {QStringLiteral("STATE"), QString::fromUtf8(state)},
                                                   {QStringLiteral("YXQZ"), QDateTime(QDate(2030, 1, 1), QTime(0, 0))}});
    }
    QStringList codes(RecordSet& rs, const char* field = "BM")
    {
        QStringList out;
        for (int i = 0; i < rs.rowCount(); ++i)
            out << rs.row(i).text(QString::fromLatin1(field));
        return out;
    }
    // Loads a page with default paging and returns its codes. It also serves to fill records() for
    // tests that then edit or delete rows.
    QStringList listed(MemberList& l)
    {
        PageState page;
        l.openPage(page);
        return codes(l.records());
    }

    LoginState state;
    ScriptedInteraction ui;
};

TEST_P(MemberListTest, BirthdaysMatchGregorianAndLunarDatesAndDisabledMembersNeverShow)
{
    // Guards the premise of the cases below: if the lunar conversion changed, M2's birthday 0113
    // would no longer be today.
    ASSERT_EQ(lunarDateText(QDate(2026, 3, 1)), QStringLiteral("20260113"));
    member("M1", "1990-03-01");
    member("M2", "19800113");          // lunar birthday on today's lunar day
    member("M3", "1985-03-02");
    member("M4", "1979-03-01", {}, "F"); // disabled
    member("M5", "");

    MemberList l(db(), state, ui);
    // M4 is missing even with no birthday filter, while M5 with an empty birthday is listed.
    EXPECT_EQ(listed(l), (QStringList{QStringLiteral("M1"), QStringLiteral("M2"), QStringLiteral("M3"),
                                      QStringLiteral("M5")}));
    // The lead is an exact number of days, not a range: 1 finds only M3 on 03-02 and leaves out
    // today's M1 and M2. The year of birth plays no part.
    const struct {
        int lead;
        QStringList expected;
    } cases[] = {
        {0, {QStringLiteral("M1"), QStringLiteral("M2")}},
        {1, {QStringLiteral("M3")}},
        {2, {}},
    };
    for (const auto& c : cases) {
        l.setBirthdayFilter(true, c.lead);
        EXPECT_EQ(listed(l), c.expected) << c.lead;
    }
    // Switched off first, so that the extra condition alone decides the next list.
    l.setBirthdayFilter(false, 0);
    l.setExtraCondition({QStringLiteral("SR like ?"), {QStringLiteral("1985%")}});
    EXPECT_EQ(listed(l), QStringList{QStringLiteral("M3")});

    // without HY_SEE nobody is listed
    state.loginName = QStringLiteral("clerk");
    // Changed after the list was built and still effective, so the rights are read at each load.
    // M3 would match the condition that is still set, so the empty result comes from the missing
    // right.
    state.otherRights.clear();
    EXPECT_EQ(listed(l), QStringList());
}

TEST_P(MemberListTest, TotalsCoverTheWholeFilteredListNotThePage)
{
    member("M1", "", {QStringLiteral("LJJF"), 100, QStringLiteral("CARD_YE"), QStringLiteral("20.5")});
    member("M2", "", {QStringLiteral("LJJF"), 50, QStringLiteral("YUSYE"), 30});
    // Disabled, so its 7 must stay out: the LJJF total is 150.00 and not 157.00.
    member("M3", "", {QStringLiteral("LJJF"), 7}, "F");
    MemberList l(db(), state, ui);
    PageState page;
    // One row per page, so totals taken from the loaded page alone would count one record instead
    // of two.
    page.pageSize = 1;
    l.openPage(page);
    ASSERT_EQ(l.records().rowCount(), 1);
    const MemberTotals t = l.totals();
    EXPECT_EQ(t.records, 2);
    EXPECT_EQ(t.sums.value(QStringLiteral("LJJF")).toString(2), QStringLiteral("150.00"));
    // Only M1 was given a CARD_YE, so the member without one adds nothing to the sum.
    EXPECT_EQ(t.sums.value(QStringLiteral("CARD_YE")).toString(2), QStringLiteral("20.50"));
    EXPECT_EQ(t.sums.value(QStringLiteral("YUSYE")).toString(2), QStringLiteral("30.00"));
}

TEST_P(MemberListTest, FiguresFollowTheirPartsWhileEdited)
{
    member("M1", "", {QStringLiteral("LJJF"), 100, QStringLiteral("DXJF"), 20, QStringLiteral("CARD_CZ"), 50});
    MemberList l(db(), state, ui);
    // Called for its effect of loading the rows; the codes it returns are not needed.
    listed(l);
    RecordSet& rs = l.records();
    ASSERT_TRUE(rs.setText(0, QStringLiteral("DXJF"), QStringLiteral("30")));
    // Follows the edit at once, before any save: 100 less the new DXJF of 30 gives 70.00.
    EXPECT_EQ(rs.row(0).decimal(QStringLiteral("SYJF")).toString(2), QStringLiteral("70.00"));
    ASSERT_TRUE(rs.setText(0, QStringLiteral("CARD_XF"), QStringLiteral("12.5")));
    // Likewise 50 in CARD_CZ less 12.5 in CARD_XF gives 37.50.
    EXPECT_EQ(rs.row(0).decimal(QStringLiteral("CARD_YE")).toString(2), QStringLiteral("37.50"));
}

TEST_P(MemberListTest, MembersWithOpenBalancesOrCardsStay)
{
    // Two balances that cancel out when netted, -50 - (-50) = 0. The refusal below shows that each
    // is looked at by itself, and that negative amounts count as open.
    member("M1", "", {QStringLiteral("YUSYE"), 0, QStringLiteral("CARD_YE"), -50, QStringLiteral("YINSYE"), -50});
    member("M2", "");
    member("M3", "");
    card(QStringLiteral("K3"), "M3");
    MemberList l(db(), state, ui);
    listed(l);
    EXPECT_FALSE(l.deleteRow(0));
    EXPECT_EQ(ui.lastText(), QStringLiteral("当前行VIP会员往来金额不为零，不能删除！"));
    ui.clear();
    EXPECT_FALSE(l.deleteRow(2)); // M3 still holds a card
    EXPECT_FALSE(ui.texts().isEmpty());
    // Deleted last, so the row numbers 0 and 2 used above still point to M1 and M3.
    EXPECT_TRUE(l.deleteRow(1)); // M2
    // The deletion reaches the table through save(), which is why the count is read after it.
    ASSERT_TRUE(l.save());
    EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from BM_WLDW where BM='M2'")).toInt(), 0);
}

TEST_P(MemberListTest, CardIssueForANewMemberDrawsTheCodeAndSavesMemberAndCards)
{
    // Occupies number 0001 of category 301, so the next code drawn must be 3010002.
    member("3010001", "");
    MemberCardIssue issue(db(), state, ui, 365);
    // An empty code starts a new member, with one card line still lacking its number.
    issue.load(QString());
    ASSERT_TRUE(issue.isNewMember());
    ASSERT_EQ(issue.cards().rowCount(), 1);
    EXPECT_EQ(issue.cards().row(0).text(QStringLiteral("CARD")), QString());

    // without a category nothing is saved
    EXPECT_FALSE(issue.save(true));
    EXPECT_EQ(ui.lastText(), QStringLiteral("当前行的[会员类别]还没有填写呢！"));

    issue.chooseCategory(QStringLiteral("301"));
    EXPECT_EQ(issue.member().row(0).text(QStringLiteral("BM")), QStringLiteral("3010002"));
    ASSERT_EQ(issue.cards().rowCount(), 1);
    // The drawn code also becomes the number of the blank card line, so there is still one line
    // and not two.
    EXPECT_EQ(issue.cards().row(0).text(QStringLiteral("CARD")), QStringLiteral("3010002"));
    // The 365 days passed to the constructor, counted from the server date 2026-03-01, end on
    // 2027-03-01.
    EXPECT_EQ(issue.cards().row(0).dateTime(QStringLiteral("YXQZ")).date(), QDate(2027, 3, 1));
    EXPECT_EQ(issue.cards().row(0).text(QStringLiteral("STATE")), QStringLiteral("在用"));
    EXPECT_FALSE(issue.save(true));
    EXPECT_EQ(ui.lastText(), QStringLiteral("当前行的[会员名称]还没有填写呢！"));

    // a card of an existing member is refused; the card of a deleted one goes
    card(QStringLiteral("OLD"), "GONE");
    card(QStringLiteral("K1"), "3010001");
    const int second = issue.addCard();
    // Refused while the number is being entered, with a message naming the holder, not first at
    // the save.
    EXPECT_FALSE(issue.cards().setText(second, QStringLiteral("CARD"), QStringLiteral("K1")));
    EXPECT_EQ(ui.lastText(), QStringLiteral("该卡号已被[3010001-会员3010001]使用!"));
    EXPECT_TRUE(issue.cards().setText(second, QStringLiteral("CARD"), QStringLiteral("OLD")));
    // The orphaned row is already gone here, before save(), which makes room for the same number
    // under the new member.
    EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from HY_CARD where CARD='OLD'")).toInt(), 0);
    issue.addCard(); // left without a number: dropped at the save

    ASSERT_TRUE(issue.member().setText(0, QStringLiteral("MC"), QStringLiteral("新会员")));
    ASSERT_TRUE(issue.save(false));
    EXPECT_EQ(ui.lastText(), QStringLiteral("保存成功！"));
    db::Query q = db().query(QStringLiteral("select CARD,KHBM,KHMC,CZY from HY_CARD where KHBM='3010002' order by CARD"));
    QStringList rows;
    while (q.next())
        rows << QStringList{q.value(0).toString(), q.value(1).toString(), q.value(2).toString(), q.value(3).toString()}
                    .join(u'|');
    // Two rows although three lines were open. Each carries the member's code and name and the
    // operator from the login state.
    EXPECT_EQ(rows, (QStringList{QStringLiteral("3010002|3010002|新会员|管理员"),
                                 QStringLiteral("OLD|3010002|新会员|管理员")}));
    // The member type was never entered in this test; the card issue sets it to 3 itself.
    EXPECT_EQ(db().scalar(QStringLiteral("select DWLX from BM_WLDW where BM='3010002'")).toInt(), 3);
}

TEST_P(MemberListTest, CardListPagesByCardNumberAcrossPageEnds)
{
    member("M1", "");
    // Disabled, yet M2's cards count among the seven: the card list does not filter by the
    // member's state.
    member("M2", "", {}, "F");
    // Gives C01 to C07, odd ones to M1 and even ones to M2, with C05 alone in another state. The
    // zero padding keeps text order equal to number order.
    for (int i = 1; i <= 7; ++i)
        card(QStringLiteral("C%1").arg(i, 2, 10, QLatin1Char('0')), i % 2 ? "M1" : "M2", i == 5 ? "挂失" : "在用");
    MemberCardList list(db(), state, ui, {});
    list.page().pageSize = 3;
    // Seven cards at three a page make three pages, the last with one card.
    const struct {
        int page;
        QStringList cards;
    } cases[] = {
        {1, {QStringLiteral("C01"), QStringLiteral("C02"), QStringLiteral("C03")}},
        {2, {QStringLiteral("C04"), QStringLiteral("C05"), QStringLiteral("C06")}},
        {3, {QStringLiteral("C07")}},
    };
    for (const auto& c : cases) {
        list.page().pageNo = c.page;
        list.openPage();
        EXPECT_EQ(codes(list.records(), "CARD"), c.cards) << c.page;
        EXPECT_EQ(list.page().recordCount, 7);
        EXPECT_EQ(list.page().pageCount, 3);
    }
    // the search and the caller's condition narrow every page and the counts
    list.setSearch(QStringLiteral("状态"), QStringLiteral("在用"));
    list.page().pageNo = 2;
    list.openPage();
    // Without C05 the first page is C01 to C03, so the second moves on to C04, C06, C07 and stays
    // full.
    EXPECT_EQ(codes(list.records(), "CARD"), (QStringList{QStringLiteral("C04"), QStringLiteral("C06"),
                                                          QStringLiteral("C07")}));
    EXPECT_EQ(list.page().recordCount, 6);
    // The caller's condition narrows the list to M2, who holds the three even cards.
    MemberCardList own(db(), state, ui, {QStringLiteral("B.BM=?"), {QStringLiteral("M2")}});
    own.openPage();
    EXPECT_EQ(codes(own.records(), "CARD"), (QStringList{QStringLiteral("C02"), QStringLiteral("C04"),
                                                         QStringLiteral("C06")}));
    // a deleted row removes the card only
    ASSERT_TRUE(own.deleteRow(0));
    ASSERT_TRUE(own.save());
    // C02 was deleted, so six of seven cards remain, and its member stays.
    EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from HY_CARD")).toInt(), 6);
    EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from BM_WLDW where BM='M2'")).toInt(), 1);
}

// TEST_P bodies run only for instantiated parameters, so without this line none of the tests above
// would run.
LC_INSTANTIATE_DB_TESTS(MemberListTest);

} // namespace
