// The lists behind the reference-bill and receipt-line pickers on both
// databases: approved bills of a period and partner, the number search with
// its literal wildcards, reading in steps by date and number, the cost
// columns, and the receipt lines' marks.
#include "bills/ReferenceBills.h"
#include "core/LoginState.h"
#include "core/RecordSet.h"
#include "core/db/DbError.h"
#include "support/SeedRows.h"
#include "support/TestDatabase.h"
#include "support/TestHelpers.h"

using namespace lc;
using namespace lc::bills;
using lc::test::dv;

namespace {

QStringList ids(const RecordSet& set)
{
    QStringList values;
    for (int r = 0; r < set.rowCount(); ++r)
        values << set.row(r).text(QStringLiteral("ID"));
    return values;
}

class ReferenceBillsTest : public lc::test::AccountSetTest {
protected:
    void SetUp() override
    {
        AccountSetTest::SetUp();
        if (IsSkipped())
            return;
        state.serverToday = QDate(2024, 3, 12);
    }

    void bill(const QString& table, const QString& id, const QDate& day, const char* partner, const char* sh,
              const QTime& time = QTime(10, 0))
    {
        db().insertRow(table, {{QStringLiteral("ID"), id},
                               {QStringLiteral("RQ"), QDateTime(day, time)},
                               {QStringLiteral("DWBM"), QString::fromLatin1(partner)},
                               {QStringLiteral("SH"), QString::fromLatin1(sh)},
                               {QStringLiteral("ZJE"), dv("100")}});
    }

    LoginState state;
};

// The period is whole days, only approved bills, the partner only when
// asked; the number search takes the typed text as a prefix, ignores case,
// dates, approval and partner, and takes % and _ literally.
TEST_P(ReferenceBillsTest, ListsByPeriodPartnerAndNumber)
{
    const QDate d11(2024, 3, 11), d12(2024, 3, 12), d13(2024, 3, 13);
    const QString t = QStringLiteral("RKD_ZB");
    bill(t, QStringLiteral("RK2"), d12, "S02", "T", QTime(0, 0, 0));
    bill(t, QStringLiteral("RK1"), d12, "S01", "T", QTime(23, 59, 59));
    bill(t, QStringLiteral("RK3"), d11, "S01", "T");
    bill(t, QStringLiteral("RK4"), d12, "S01", "F");
    bill(t, QStringLiteral("RK5"), d13, "S01", "T");
    bill(t, QStringLiteral("rk1_a"), d13, "S02", "F", QTime(11, 0));
    bill(QStringLiteral("DHD_ZB"), QStringLiteral("RK9"), d12, "S01", "T");

    const struct {
        QDate from, to;
        const char* partner;
        bool limit;
        QStringList expected;
    } periods[] = {
        {d12, d12, "S01", false, {"RK2", "RK1"}},          // RQ, then ID: the earlier time first
        {d12, d12, "S01", true, {"RK1"}},
        {d12, d12, "", true, {"RK2", "RK1"}},              // no partner: the tick limits nothing
        {d11, d13, "S01", true, {"RK3", "RK1", "RK5"}},
        {d13, d11, "", false, {}},
    };
    RecordSet set;
    for (const auto& p : periods) {
        SCOPED_TRACE(p.expected.join(u',').toStdString());
        openReferenceBills(set, db(), state, {t, p.from, p.to, QString::fromLatin1(p.partner), p.limit});
        EXPECT_EQ(ids(set), p.expected);
    }

    const struct {
        const char* prefix;
        QStringList expected;
    } numbers[] = {
        {"RK1", {"RK1", "rk1_a"}},
        {"rk", {"RK3", "RK2", "RK4", "RK1", "RK5", "rk1_a"}},
        {"RK_", {}},
        {"%", {}},
        {"RK1' or '1'='1", {}},
    };
    for (const auto& n : numbers) {
        SCOPED_TRACE(n.prefix);
        openReferenceBillsByNumber(set, db(), state, t, QString::fromLatin1(n.prefix));
        EXPECT_EQ(ids(set), n.expected);
    }
    EXPECT_THROW(openReferenceBillsByNumber(set, db(), state, QStringLiteral("BM_CZY"), QStringLiteral("1")),
                 db::DbError);
}

// A long list is read in steps ordered by date and number, and the steps
// together give every bill once.
TEST_P(ReferenceBillsTest, ReadsLongListsInSteps)
{
    const int total = ReferenceBillStep + 7;
    QStringList expected;
    for (int i = 0; i < total; ++i) {
        // Two days, numbers not in date order.
        const QString id = QStringLiteral("DH%1").arg(total - i, 4, 10, QLatin1Char('0'));
        bill(QStringLiteral("DHD_ZB"), id, i % 2 ? QDate(2024, 3, 12) : QDate(2024, 3, 11), "S01", "T");
    }
    RecordSet all;
    all.open(db(), QStringLiteral("select ID from DHD_ZB order by RQ,ID"));
    expected = ids(all);

    RecordSet set;
    openReferenceBills(set, db(), state, {QStringLiteral("DHD_ZB"), QDate(2024, 3, 1), QDate(2024, 3, 31), {}, false});
    EXPECT_EQ(set.rowCount(), ReferenceBillStep);
    ASSERT_TRUE(set.canFetchMore());
    set.fetchAll();
    EXPECT_EQ(ids(set), expected);
}

// The amounts of purchase receipts are hidden from a user without the cost
// right; other kinds show theirs. Known columns carry their captions.
TEST_P(ReferenceBillsTest, HidesReceiptCostsWithoutTheRight)
{
    const struct {
        const char* table;
        bool hideCost;
        bool amountsShown;
        const char* partnerCaption;
    } cases[] = {
        {"RKD_ZB", true, false, "供货商"},
        {"RKD_ZB", false, true, "供货商"},
        {"XSD_ZB", true, true, "客户"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.table);
        state.hideCost = c.hideCost;
        RecordSet set;
        openReferenceBills(set, db(), state, {QString::fromLatin1(c.table), state.serverToday, state.serverToday, {}, false});
        for (const char* f : {"ZJE", "ZSE", "ZHJ"})
            EXPECT_EQ(set.field(QString::fromLatin1(f)).visible, c.amountsShown) << f;
        EXPECT_EQ(set.field(QStringLiteral("ID")).label, QStringLiteral("单据编号"));
        EXPECT_EQ(set.field(QStringLiteral("DWMC")).label, QString::fromUtf8(c.partnerCaption));
    }
}

// Receipt lines come with the goods' barcode; a line never marked reads
// 'F', a stored mark stays; all/none and the save write only RKD_MX.FLAG.
TEST_P(ReferenceBillsTest, ReceiptLineMarks)
{
    test::addGoods(db(), QStringLiteral("G1"), QStringLiteral("手机"), {{QStringLiteral("TM"), QStringLiteral("690001")}});
    test::addGoods(db(), QStringLiteral("G2"), QStringLiteral("耳机"));
    const auto line = [this](int xh, const char* goods, const QVariant& flag) {
        db().insertRow(QStringLiteral("RKD_MX"), {{QStringLiteral("ID"), QStringLiteral("RK1")},
                                                  {QStringLiteral("XH"), xh},
                                                  {QStringLiteral("SPBM"), QString::fromLatin1(goods)},
                                                  {QStringLiteral("SL"), dv("2")},
                                                  {QStringLiteral("FLAG"), flag}});
    };
    line(1, "G1", QVariant());
    line(2, "G2", QStringLiteral("T"));
    line(3, "GONE", QStringLiteral("T")); // goods no longer listed

    RecordSet set;
    openReceiptLines(set, db(), QStringLiteral("RK1"));
    ASSERT_EQ(set.rowCount(), 2);
    EXPECT_EQ(set.row(0).text(QStringLiteral("TM")), QStringLiteral("690001"));
    EXPECT_EQ(set.row(0).text(QStringLiteral("FLAG")), QStringLiteral("F"));
    EXPECT_EQ(set.row(1).text(QStringLiteral("FLAG")), QStringLiteral("T"));
    EXPECT_TRUE(set.field(QStringLiteral("SL")).readOnly);

    markAllReceiptLines(set, true);
    ASSERT_TRUE(saveReceiptMarks(set));
    const auto stored = [this] {
        QStringList flags;
        db::Query q = db().query(QStringLiteral("select FLAG from RKD_MX where ID=? order by XH"), {QStringLiteral("RK1")});
        while (q.next())
            flags << q.text(QStringLiteral("FLAG"));
        return flags;
    };
    EXPECT_EQ(stored(), (QStringList{"T", "T", "T"}));
    markAllReceiptLines(set, false);
    ASSERT_TRUE(saveReceiptMarks(set));
    EXPECT_EQ(stored(), (QStringList{"F", "F", "T"}));
    // A receipt that does not exist lists nothing.
    openReceiptLines(set, db(), QStringLiteral("NONE"));
    EXPECT_EQ(set.rowCount(), 0);
}

} // namespace

LC_INSTANTIATE_DB_TESTS(ReferenceBillsTest);
