// Paged lists and search bars: page sizes per station, page counting and
// the pager, the page query and the search conditions on both kinds.
#include "core/PagedList.h"

#include "core/LoginState.h"
#include "core/RecordSet.h"
#include "core/db/Transaction.h"
#include "core/db/Dialect.h"
#include "platform/IniFile.h"
#include "support/TestDatabase.h"
#include "support/TestHome.h"

#include <QSet>
#include <QTemporaryDir>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTimer>

#include <optional>

using namespace lc;
using lc::db::DbKind;

TEST(PagedListSizes, ForcedPagingCapsTheStoredSize)
{
    // A size of 0 means no paging. Without force the stored size stands, and a negative one counts
    // as 0. With force the limit replaces a size that is 0, negative or too large, so 35 becomes
    // 20 while 10 stays 10. A limit of 0 leaves the list unpaged even under force.
    struct Case { int stored; bool force; int limit; int expected; };
    const Case cases[] = {
        {0, false, 20, 0}, {35, false, 20, 35}, {0, true, 20, 20},  {35, true, 20, 20},
        {10, true, 20, 10}, {0, true, 0, 0},    {-5, false, 20, 0}, {-5, true, 20, 20},
    };
    for (const Case& c : cases)
        EXPECT_EQ(effectivePageSize(c.stored, c.force, c.limit), c.expected)
            << c.stored << ' ' << c.force << ' ' << c.limit;
}

TEST(PagedListSizes, ReadsTheWindowSectionAndTheKindsLimit)
{
    QTemporaryDir dir;
    IniFile ini(dir.filePath(QStringLiteral("Default.ini")));
    // Each window has a section of its own; this one stores 0, so it stays unpaged until paging is
    // forced.
    savePageSize(ini, QStringLiteral("FormZL_WLDW"), 0);
    savePageSize(ini, QStringLiteral("FormChoiceWldw"), 500);
    LoginState login;
    // The limits are picked by list kind. The used slots differ in value, so reading the wrong one
    // fails the test: PartnerInput gives 30, PartnerPicker 40 and SmsSending 70.
    login.pageSizes = {10, 20, 30, 40, 50, 60, 70, 0, 0};
    // Without forced paging the stored 500 passes although the limit for this kind is 40; under
    // force, below, the same window gets 40.
    EXPECT_EQ(loadPageSize(ini, QStringLiteral("FormChoiceWldw"), login, PagedListKind::PartnerPicker), 500);
    // A window with nothing stored reads as 0, the whole list.
    EXPECT_EQ(loadPageSize(ini, QStringLiteral("Missing"), login, PagedListKind::PartnerInput), 0);
    login.forcePaging = true;
    EXPECT_EQ(loadPageSize(ini, QStringLiteral("FormZL_WLDW"), login, PagedListKind::PartnerInput), 30);
    EXPECT_EQ(loadPageSize(ini, QStringLiteral("FormChoiceWldw"), login, PagedListKind::PartnerPicker), 40);
    EXPECT_EQ(loadPageSize(ini, QStringLiteral("Missing"), login, PagedListKind::SmsSending), 70);
}

TEST(Pager, ButtonsAndLabel)
{
    // The state holds page size, page number, page count and record count, in that order. Page
    // size 0 hides the label and disables the four buttons. On page 4 of 0 the backward buttons
    // are off too, although the page number is above 1.
    struct Case { PageState s; bool first, prior, next, last, visible; const char* label; };
    const Case cases[] = {
        {{0, 1, 5, 41}, false, false, false, false, false, ""},
        {{20, 1, 1, 5}, false, false, false, false, true, "第1页 共1页 记录总数：5"},
        {{20, 1, 3, 41}, false, false, true, true, true, "第1页 共3页 记录总数：41"},
        {{20, 2, 3, 41}, true, true, true, true, true, "第2页 共3页 记录总数：41"},
        {{20, 3, 3, 41}, true, true, false, false, true, "第3页 共3页 记录总数：41"},
        {{20, 4, 0, 0}, false, false, false, false, true, "第4页 共0页 记录总数：0"},
    };
    for (const Case& c : cases) {
        const PagerView v = pagerView(c.s);
        EXPECT_EQ(v.firstEnabled, c.first) << c.label;
        EXPECT_EQ(v.priorEnabled, c.prior) << c.label;
        EXPECT_EQ(v.nextEnabled, c.next) << c.label;
        EXPECT_EQ(v.lastEnabled, c.last) << c.label;
        EXPECT_EQ(v.labelVisible, c.visible) << c.label;
        EXPECT_EQ(v.labelText, QString::fromUtf8(c.label));
    }
}

TEST(Pager, CountsAndMoves)
{
    // The division rounds up: 41 rows at 20 a page need a third page for the last row, 40 rows
    // fill two. A page size of 0 gives 0 pages instead of a division by zero.
    EXPECT_EQ(pageCountFor(41, 20), 3);
    EXPECT_EQ(pageCountFor(40, 20), 2);
    EXPECT_EQ(pageCountFor(0, 20), 0);
    EXPECT_EQ(pageCountFor(41, 0), 0);
    const PageState s{20, 2, 3, 41};
    EXPECT_EQ(movedPage(s, PageMove::First), 1);
    EXPECT_EQ(movedPage(s, PageMove::Prior), 1);
    EXPECT_EQ(movedPage(s, PageMove::Next), 3);
    EXPECT_EQ(movedPage(s, PageMove::Last), 3);
    // Moves stop at the ends: Next on the last page and Prior on the first stay where they are.
    EXPECT_EQ(movedPage({20, 3, 3, 41}, PageMove::Next), 3);
    EXPECT_EQ(movedPage({20, 1, 3, 41}, PageMove::Prior), 1);
}

TEST(SearchBars, LabelsPerMode)
{
    // The partner modes add their labels at the end, so the shared ones keep their positions.
    const QString base = QStringLiteral("全部,编码,名称,地址,电话,手机,传真,简拼");
    EXPECT_EQ(partnerSearchLabels(0).join(u','), base);
    EXPECT_EQ(partnerSearchLabels(1).join(u','), base + QStringLiteral(",卡号,状态"));
    EXPECT_EQ(partnerSearchLabels(2).join(u','), base + QStringLiteral(",生日"));
    EXPECT_EQ(goodsSearchLabels(0).join(u','), QStringLiteral("全部,编码,名称,简拼,配置,产地,货位编号"));
    // Mode 1 puts its extra label before the last one, so position 6 is 货位编号 in mode 0 but 串号卡号
    // here. Code that keeps a position instead of the label would search another column.
    EXPECT_EQ(goodsSearchLabels(1).join(u','), QStringLiteral("全部,编码,名称,简拼,配置,产地,串号卡号,货位编号"));
}

TEST(SearchBars, ConditionsAreBoundAndEscaped)
{
    const db::Dialect d(DbKind::SQLite);
    // Empty search text and an unknown label both give an empty condition, which filters nothing.
    EXPECT_TRUE(partnerFilter(d, QStringLiteral("名称"), QString(), {}, 0).isEmpty());
    EXPECT_TRUE(partnerFilter(d, QStringLiteral("颜色"), QStringLiteral("x"), {}, 0).isEmpty());

    // The alias A becomes the column prefix. The typed text travels as a parameter, so its quote
    // needs no doubling, but its percent sign is a wildcard and gets a backslash: 5% becomes 5\%
    // between the two added wildcards.
    const SqlCondition one = goodsFilter(d, QStringLiteral("名称"), QStringLiteral("O'Neil 5%"), QStringLiteral("A"), 0);
    EXPECT_EQ(one.text, d.likeCi(QStringLiteral("A.MC")));
    ASSERT_EQ(one.params.size(), 1);
    EXPECT_EQ(one.params[0].toString(), QStringLiteral("%O'Neil 5\\%%"));

    // 全部 joins the searchable columns with "or" and binds the text once for each. Partner mode 2
    // has nine labels, and without 全部 itself that leaves eight parameters; the goods modes give
    // seven and six in the same way.
    const SqlCondition all = partnerFilter(d, QStringLiteral("全部"), QStringLiteral("1"), {}, 2);
    EXPECT_EQ(all.params.size(), 8);
    EXPECT_TRUE(all.text.startsWith(d.likeCi(QStringLiteral("BM")) + QStringLiteral(" or ")));
    EXPECT_TRUE(all.text.endsWith(d.likeCi(QStringLiteral("SR"))));
    EXPECT_EQ(goodsFilter(d, QStringLiteral("全部"), QStringLiteral("1"), {}, 1).params.size(), 7);
    EXPECT_EQ(goodsFilter(d, QStringLiteral("全部"), QStringLiteral("1"), {}, 0).params.size(), 6);
    // A single label maps to its column whatever the mode.
    EXPECT_EQ(partnerFilter(d, QStringLiteral("卡号"), QStringLiteral("1"), {}, 0).text, d.likeCi(QStringLiteral("CARD")));
    // The alias is written into the statement and cannot be bound as a value, so one that is no
    // plain name is refused with an exception.
    EXPECT_THROW(goodsFilter(d, QStringLiteral("名称"), QStringLiteral("x"), QStringLiteral("A;drop"), 0), db::DbError);
}

class PagedListDbTest : public lc::test::AccountSetTest {
protected:
    void SetUp() override
    {
        AccountSetTest::SetUp();
        // A skip in the base SetUp() returns from that function alone, so this one has to stop by
        // itself before it touches the database.
        if (IsSkipped())
            return;
        // Departments already in the table would upset the exact counts below. The codes are
        // padded to three digits so that their text order is their number order.
        db().exec(QStringLiteral("delete from BM_BM"));
        // 41 departments named 部门 plus 3 others; codes 001..044.
        for (int i = 1; i <= 44; ++i)
            db().insertRow(QStringLiteral("BM_BM"),
                           {{QStringLiteral("BM"), QStringLiteral("%1").arg(i, 3, 10, QChar(u'0'))},
                            {QStringLiteral("MC"), i <= 41 ? QStringLiteral("部门%1").arg(i) : QStringLiteral("仓库")},
                            {QStringLiteral("FL"), QStringLiteral("*")}});
    }
    // Reads the query to its end and keeps the order of the rows, so that tests can compare
    // sequences of codes.
    QStringList codes(db::Query q)
    {
        QStringList out;
        while (q.next())
            out << q.text(QStringLiteral("BM"));
        return out;
    }
    // The condition matches the 41 rows whose name contains 部门 and leaves out the three others.
    // The test parameter picks the dialect, so the comparison is written for the database in use.
    PagedQuery departments() const
    {
        PagedQuery q{QStringLiteral("BM_BM"), QStringLiteral("BM"), {QStringLiteral("BM"), QStringLiteral("MC")}, {}};
        q.where.text = db::Dialect(GetParam()).likeCi(QStringLiteral("MC"));
        q.where.params << db::Dialect::likePattern(QStringLiteral("部门"));
        return q;
    }
};

TEST_P(PagedListDbTest, PagesAmongMatchingRowsOnly)
{
    // The totals start at 0 and are filled in by the call, which changes the state it is given.
    PageState s{20, 1, 0, 0};
    EXPECT_EQ(codes(openPagedQuery(db(), departments(), s)).size(), 20);
    EXPECT_EQ(s.recordCount, 41);
    EXPECT_EQ(s.pageCount, 3);
    s.pageNo = 3;
    // Page 3 skips 40 matching rows and holds the one left. Paging without the filter would also
    // return 042 to 044.
    EXPECT_EQ(codes(openPagedQuery(db(), departments(), s)), QStringList{QStringLiteral("041")});
    EXPECT_FALSE(pagerView(s).nextEnabled);
    s.pageNo = 2;
    const QStringList page2 = codes(openPagedQuery(db(), departments(), s));
    EXPECT_EQ(page2.first(), QStringLiteral("021"));
    EXPECT_EQ(page2.last(), QStringLiteral("040"));
}

TEST_P(PagedListDbTest, PageBeyondTheEndAndTheWholeList)
{
    // Page 4 would start after row 60 of 41. The result is empty, and the totals passed in as 3
    // and 41 are set back to 0.
    PageState s{20, 4, 3, 41};
    EXPECT_TRUE(codes(openPagedQuery(db(), departments(), s)).isEmpty());
    EXPECT_EQ(s.pageCount, 0);
    EXPECT_EQ(s.recordCount, 0);
    EXPECT_EQ(pagerView(s).labelText, QStringLiteral("第4页 共0页 记录总数：0"));

    // Page size 0 reads the whole list. The totals 7 and 99 are deliberately wrong, so the test
    // sees whether the call overwrites them.
    PageState whole{0, 1, 7, 99};
    PagedQuery all = departments();
    all.where = {};
    EXPECT_EQ(codes(openPagedQuery(db(), all, whole)).size(), 44);
    EXPECT_EQ(whole.pageCount, 7); // untouched
    EXPECT_EQ(whole.recordCount, 99);
    all.where.text = QStringLiteral("BM=?");
    all.where.params << QStringLiteral("none");
    EXPECT_TRUE(codes(openPagedQuery(db(), all, whole)).isEmpty());
    // An empty result clears the totals in this mode as well; a list with rows leaves them as they
    // were.
    EXPECT_EQ(whole.recordCount, 0);
}

LC_INSTANTIATE_DB_TESTS(PagedListDbTest);

namespace {

// The statements the paged-list routines run while it lives.
struct StatementLog {
    StatementLog()
    {
        // The observer keeps a pointer to this object, so the log must stay where it was built
        // while it listens.
        setPagedStatementObserver([this](const QString& sql) { statements << sql; });
    }
    // Takes the observer away again; left in place, it would write into a destroyed list at the
    // next statement.
    ~StatementLog() { setPagedStatementObserver({}); }
    QStringList statements;
};

} // namespace

TEST_P(PagedListDbTest, PagesOpenWithTheCountAndThePageOnly)
{
    RecordSet set;
    StatementLog log;
    // Every page, the last one too: the count, then the page; nothing thrown away.
    for (const auto& [pageNo, first, rows] : {std::tuple{3, "041", 1}, std::tuple{1, "001", 20}}) {
        // Cleared on each round so that the count of two belongs to one page.
        log.statements.clear();
        PageState s{20, pageNo, 0, 0};
        openPagedRecordSet(set, db(), departments(), s);
        EXPECT_EQ(log.statements.size(), 2) << log.statements.join(u'\n').toStdString();
        EXPECT_TRUE(log.statements.value(0).startsWith(QStringLiteral("select count(*)")));
        // An assert, because the next line reads row 0.
        ASSERT_EQ(set.rowCount(), rows);
        EXPECT_EQ(set.row(0).text(QStringLiteral("BM")), QString::fromLatin1(first));
        EXPECT_EQ(s.recordCount, 41);
        EXPECT_EQ(s.pageCount, 3);
    }
    // Beyond the end: an empty page and no counts.
    PageState beyond{20, 4, 3, 41};
    openPagedRecordSet(set, db(), departments(), beyond);
    EXPECT_EQ(set.rowCount(), 0);
    EXPECT_EQ(beyond.recordCount, 0);
    EXPECT_EQ(beyond.pageCount, 0);

    // Without paging: the rows themselves, no probe before them; an empty
    // list clears the counts, a list with rows keeps them.
    log.statements.clear();
    PageState whole{0, 1, 7, 99};
    openPagedRecordSet(set, db(), departments(), whole);
    EXPECT_EQ(log.statements.size(), 1);
    EXPECT_EQ(set.rowCount(), 41);
    EXPECT_EQ(whole.recordCount, 99);
    // 41 rows are fewer than one reading step, so the first read already has them all.
    EXPECT_FALSE(set.canFetchMore());
    PagedQuery none = departments();
    // Joins a second condition to the first and keeps both parameters. No department has the code
    // "none", so the list is empty, and the totals in the reused state go to 0.
    none.where = none.where && SqlCondition{QStringLiteral("BM=?"), {QStringLiteral("none")}};
    openPagedRecordSet(set, db(), none, whole);
    EXPECT_EQ(set.rowCount(), 0);
    EXPECT_EQ(whole.recordCount, 0);
    EXPECT_EQ(whole.pageCount, 0);
}

TEST_P(PagedListDbTest, AWholeListHoldsEveryRowHoweverLong)
{
    // More rows than a list once stopped at without a word.
    constexpr int extra = 50600;
    // The database makes the rows itself with a counting query, in place of 50600 separate
    // inserts. The codes run from 100001 to 150600, clear of the three-digit ones.
    db().exec(QStringLiteral("with recursive n(i) as (select 1 union all select i+1 from n where i<%1) "
                             "insert into BM_BM (BM,MC,FL) select cast(100000+i as varchar(10)), "
                             "'部门' || cast(i as varchar(10)), '*' from n")
                  .arg(extra));
    // A plain count gives the expected number independently of the paging code: 50600 new rows and
    // the 41 from SetUp().
    const qint64 all =
        db().scalar(QStringLiteral("select count(*) from BM_BM where MC like ?"), {QStringLiteral("部门%")}).toLongLong();
    ASSERT_GT(all, extra);
    RecordSet set;
    PageState whole;
    openPagedRecordSet(set, db(), departments(), whole);
    // Opening reads just the first step, so without this call the row count would stop there.
    set.fetchAll(); // as export and print do
    EXPECT_EQ(set.rowCount(), all);
    EXPECT_FALSE(set.canFetchMore());
}

TEST_P(PagedListDbTest, AWholeListIsReadInStepsAfterTheLastKey)
{
    {
        // One transaction spares a commit for each of the 1206 rows.
        db::Transaction tx(db());
        // The four-digit codes sort among the three-digit ones as text: 0045 comes between 004 and
        // 005. The steps therefore have to follow the key's text order, not its number.
        for (int i = 45; i <= 1250; ++i)
            db().insertRow(QStringLiteral("BM_BM"), {{QStringLiteral("BM"), QStringLiteral("%1").arg(i, 4, 10, QChar(u'0'))},
                                                     {QStringLiteral("MC"), QStringLiteral("部门%1").arg(i)},
                                                     {QStringLiteral("FL"), QStringLiteral("*")}});
        tx.commit();
    }
    // 41 + 1206 departments: 500 at first, then 500 and the last 247.
    RecordSet set;
    StatementLog log;
    PageState whole;
    openPagedRecordSet(set, db(), departments(), whole);
    EXPECT_EQ(set.rowCount(), LazyListStep);
    ASSERT_TRUE(set.canFetchMore());
    int inserts = 0;
    // With a step of 500, the second read must announce rows 500 to 999 in one signal, since views
    // rely on that range.
    QObject::connect(&set, &RecordSet::rowsInserted, [&](int first, int last) {
        ++inserts;
        EXPECT_EQ(first, LazyListStep);
        EXPECT_EQ(last, 2 * LazyListStep - 1);
    });
    set.fetchMore();
    EXPECT_EQ(inserts, 1);
    EXPECT_EQ(set.rowCount(), 2 * LazyListStep);
    // The handler expects just that range, so it goes before the sort brings in the remaining
    // rows.
    QObject::disconnect(&set, &RecordSet::rowsInserted, nullptr, nullptr);
    // A sort needs every row: the rest comes first, then every row is there once.
    set.sort({{QStringLiteral("BM"), false}});
    EXPECT_FALSE(set.canFetchMore());
    ASSERT_EQ(set.rowCount(), 1247);
    // Descending text order puts 1250 first and 001 last.
    EXPECT_EQ(set.row(0).text(QStringLiteral("BM")), QStringLiteral("1250"));
    EXPECT_EQ(set.row(1246).text(QStringLiteral("BM")), QStringLiteral("001"));
    QSet<QString> seen;
    for (int r = 0; r < set.rowCount(); ++r)
        seen.insert(set.row(r).text(QStringLiteral("BM")));
    // As many different codes as rows: a step that began at the wrong key would repeat some or
    // leave some out.
    EXPECT_EQ(seen.size(), 1247);
    // Three reads of 500, 500 and 247 rows, and no count among them. The second one goes on after
    // the last key read instead of skipping rows by number.
    EXPECT_EQ(log.statements.size(), 3);
    EXPECT_TRUE(log.statements.value(1).contains(QStringLiteral("BM>?")));
}

namespace {

// Runs the event loop until `done` holds or the time (generous) is up.
template <class Done>
bool waitFor(const Done& done)
{
    QDeadlineTimer deadline(30000);
    // Without a timer the loop could sleep in processEvents() with no event due, and neither the
    // condition nor the deadline would be looked at again.
    QTimer tick; // wakes the loop to look again
    tick.start(5);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    // Asked once more, so a condition that came true just at the deadline still counts.
    return done();
}

// What a count taken apart handed back.
struct CountArrival {
    std::optional<PageState> state;
    QString error;
    int calls = 0;
    // The returned function writes into this object, which must therefore outlive the read or have
    // the read dropped first. An error comes as a pointer that is null on success.
    PagesCounted callback()
    {
        return [this](const PageState& s, const db::DbError* e) {
            ++calls;
            state = s;
            if (e)
                error = e->message();
        };
    }
};

} // namespace

// Reads go apart also when the tests run on one CPU (a SQLite file; a
// PostgreSQL server of this machine held there with them).
struct ApartOnOneCpu {
    // The switch belongs to the Database class, not to one connection. Resetting it in the
    // destructor also covers a test that leaves early through a failed assert. It is set to false,
    // not to its former value, so nested objects would turn it off too soon.
    ApartOnOneCpu() { db::Database::setReadsApartOnOneCpuForTests(true); }
    ~ApartOnOneCpu() { db::Database::setReadsApartOnOneCpuForTests(false); }
};

TEST_P(PagedListDbTest, ACountTakenApartEqualsThePlainCountAndFallsBackInATransaction)
{
    ApartOnOneCpu oneCpu;
    RecordSet set;
    StatementLog log;
    // Page 1 at once, without its totals; the count arrives later.
    CountArrival arrival;
    PageState s{20, 1, 0, 0};
    // The handle has to be kept while the count is awaited, since destroying it cancels the
    // delivery. Null means that nothing is pending and the totals are already in the state.
    std::unique_ptr<db::ApartRead> pending =
        openPagedRecordSetCountingApart(set, db(), departments(), s, arrival.callback());
    ASSERT_NE(pending, nullptr);
    ASSERT_EQ(set.rowCount(), 20);
    EXPECT_EQ(set.row(0).text(QStringLiteral("BM")), QStringLiteral("001"));
    EXPECT_TRUE(s.countPending);
    const PagerView waiting = pagerView(s);
    EXPECT_EQ(waiting.labelText, QStringLiteral("第1页 共?页 记录总数：?"));
    // Page 1 is full, so Next is offered although the total is unknown. Last has no page number to
    // go to yet: it is disabled, and movedPage() stays on page 1.
    EXPECT_TRUE(waiting.nextEnabled);
    EXPECT_FALSE(waiting.lastEnabled);
    EXPECT_EQ(movedPage(s, PageMove::Next), 2);
    EXPECT_EQ(movedPage(s, PageMove::Last), 1);
    EXPECT_EQ(log.statements.size(), 2);
    // The result is delivered while the event loop runs, so the test has to keep it turning. The
    // assert also makes sure that the state read below has been set.
    ASSERT_TRUE(waitFor([&] { return arrival.calls > 0; }));
    EXPECT_TRUE(arrival.error.isEmpty()) << arrival.error.toStdString();
    EXPECT_FALSE(arrival.state->countPending);
    EXPECT_EQ(arrival.state->recordCount, 41);
    EXPECT_EQ(arrival.state->pageCount, 3);
    EXPECT_TRUE(db().apartConnectionOpen()); // taken on a connection of its own

    // A page 1 that is not full is the whole list: counted at once.
    PagedQuery few = departments();
    // The codes 001 to 005 are left. Five rows on a page of 20 settle both totals, 5 and 1, so the
    // call returns no handle.
    few.where = few.where && SqlCondition{QStringLiteral("BM<?"), {QStringLiteral("006")}};
    PageState small{20, 1, 0, 0};
    CountArrival never;
    EXPECT_EQ(openPagedRecordSetCountingApart(set, db(), few, small, never.callback()), nullptr);
    EXPECT_FALSE(small.countPending);
    EXPECT_EQ(small.recordCount, 5);
    EXPECT_EQ(small.pageCount, 1);

    // Inside a transaction a second connection would not see its rows: the
    // count runs here, at once, and counts them.
    {
        db::Transaction tx(db());
        db().insertRow(QStringLiteral("BM_BM"), {{QStringLiteral("BM"), QStringLiteral("045")},
                                                 {QStringLiteral("MC"), QStringLiteral("部门45")},
                                                 {QStringLiteral("FL"), QStringLiteral("*")}});
        // The uncommitted row 045 makes 42, which proves that the count ran on this connection.
        PageState inside{20, 1, 0, 0};
        EXPECT_FALSE(db().readsApart());
        EXPECT_EQ(openPagedRecordSetCountingApart(set, db(), departments(), inside, never.callback()), nullptr);
        EXPECT_FALSE(inside.countPending);
        EXPECT_EQ(inside.recordCount, 42);
        // Taken back so that the later reads find the 41 departments again.
        tx.rollback();
    }
    // A count dropped before it arrives is never handed over.
    PageState dropped{20, 1, 0, 0};
    // The handle is destroyed as soon as it is returned, while the worker may still be counting.
    openPagedRecordSetCountingApart(set, db(), departments(), dropped, never.callback()).reset();
    ASSERT_TRUE(waitFor([&] { return db().apartReadsPending() == 0; }));
    // One more turn of the loop gives a delivery already queued its chance to arrive before the
    // check.
    QCoreApplication::processEvents();
    // The same receiver was passed to the two calls that counted at once, so this also shows that
    // they did not use the callback.
    EXPECT_EQ(never.calls, 0);
}

TEST_P(PagedListDbTest, AReadTheWorkerCannotRunIsAnsweredHere)
{
    ApartOnOneCpu oneCpu;
    // A temporary table is this connection's own: the worker's connection
    // fails on it, and the read runs here with the same answer.
    db().exec(QStringLiteral("create temporary table APART_T (N integer)"));
    for (int i = 1; i <= 3; ++i)
        db().exec(QStringLiteral("insert into APART_T (N) values (?)"), {i});
    struct Answer {
        QVariant value;
        QString error;
        bool arrived = false;
    };
    // Starts a read and waits for its answer, so the calls below run one after another. The answer
    // is shared with the callback, which keeps it alive for as long as the callback exists, and
    // the handle is held until the wait is over.
    auto ask = [this](const QString& sql, const db::Params& params) {
        auto answer = std::make_shared<Answer>();
        auto read = db().scalarApart(sql, params, [answer](const QVariant& v, const db::DbError* e) {
            answer->arrived = true;
            answer->value = v;
            if (e)
                answer->error = e->message();
        });
        EXPECT_TRUE(waitFor([&] { return answer->arrived; })) << sql.toStdString();
        return *answer;
    };
    // If reads did not go apart, they would run here from the start and the way back from the
    // worker would go untested.
    ASSERT_TRUE(db().readsApart());
    const Answer own = ask(QStringLiteral("select count(*) from APART_T where N>=?"), {2});
    EXPECT_TRUE(own.error.isEmpty()) << own.error.toStdString();
    // Of the values 1 to 3, two are at least 2. The failure on the worker's side does not reach
    // the caller.
    EXPECT_EQ(own.value.toLongLong(), 2);
    // The worker goes on after a failed read: a shared table is read there.
    const Answer shared = ask(QStringLiteral("select count(*) from BM_BM where MC like ?"), {QStringLiteral("部门%")});
    EXPECT_EQ(shared.value.toLongLong(), 41);
    EXPECT_TRUE(db().apartConnectionOpen());
    // An error here too is handed over as the error.
    const Answer wrong = ask(QStringLiteral("select count(*) from NO_SUCH_TABLE"), {});
    EXPECT_FALSE(wrong.error.isEmpty());
    // On an error the value stays invalid, so a caller can tell it from a count of 0.
    EXPECT_FALSE(wrong.value.isValid());
    // Closing the connection closes the worker's.
    db().close();
    EXPECT_FALSE(db().apartConnectionOpen());
    // Opened again so that the test leaves the connection as it found it.
    db().open();
}
