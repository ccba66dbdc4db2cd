// The voucher list on both databases: the date range in whole days, the
// exact voucher word, the audit state, the order by date and id across the
// steps a long list is read in; the source bill of a voucher; the one-by-one
// printing walk; a stored voucher read for its printouts and export.
#include "books/VoucherQuery.h"
#include "books/Vouchers.h"
#include "core/PagedList.h"
#include "core/RecordSet.h"
#include "core/db/Transaction.h"
#include "support/TestDatabase.h"

#include <QDateTime>

using namespace lc;
using namespace lc::books;

namespace {

class VoucherQueryTest : public lc::test::AccountSetTest {
public:
    void header(const QString& id, const QDateTime& rq, const QString& word, bool audited)
    {
        db().insertRow(QStringLiteral("JZPZ_ZB"), {{QStringLiteral("ID"), id},
                                                  {QStringLiteral("RQ"), rq},
                                                  {QStringLiteral("PZZ"), word},
                                                  {QStringLiteral("SH"), audited ? QStringLiteral("T") : QStringLiteral("F")}});
    }

    QStringList ids(const VoucherFilter& f)
    {
        RecordSet set;
        openVoucherList(set, db(), f);
        set.fetchAll();
        QStringList out;
        for (int r = 0; r < set.rowCount(); ++r)
            out << set.row(r).value(QStringLiteral("ID")).toString();
        return out;
    }
};

TEST_P(VoucherQueryTest, ListsTheRangeByWordAndState)
{
    const QDate d(2024, 3, 10);
    header(QStringLiteral("B"), QDateTime(d, QTime(0, 0)), QStringLiteral("记"), true);
    header(QStringLiteral("A"), QDateTime(d, QTime(0, 0)), QStringLiteral("记帐"), false);
    header(QStringLiteral("C"), QDateTime(d.addDays(1), QTime(15, 30)), QStringLiteral("收"), false);
    header(QStringLiteral("D"), QDateTime(d.addDays(-1), QTime(0, 0)), QStringLiteral("记"), true);
    header(QStringLiteral("E"), QDateTime(d.addDays(2), QTime(0, 0)), QStringLiteral("记"), true);
    const struct {
        const char* word;
        VoucherState state;
        QStringList expected;
    } cases[] = {
        {"", VoucherState::All, {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}},
        {"记", VoucherState::All, {QStringLiteral("B")}}, // 记帐 only without a word
        {"", VoucherState::Audited, {QStringLiteral("B")}},
        {"", VoucherState::Unaudited, {QStringLiteral("A"), QStringLiteral("C")}},
        {"收", VoucherState::Audited, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.word);
        EXPECT_EQ(ids({d, d.addDays(1), QString::fromUtf8(c.word), c.state}), c.expected);
    }
}

// A stored voucher as the printouts and the export read it: the header, the
// lines by XH from the first, the debit and credit totals (a null amount
// adds nothing); another voucher's lines stay out.
TEST_P(VoucherQueryTest, OpensAStoredVoucherWithItsTotals)
{
    header(QStringLiteral("P1"), QDateTime(QDate(2024, 3, 10), QTime(0, 0)), QStringLiteral("记"), false);
    const struct {
        const char* id;
        int xh;
        const char* debit;
        const char* credit;
    } lines[] = {{"P1", 2, nullptr, "30.25"}, {"P1", 1, "100.50", nullptr}, {"P1", 3, nullptr, "70.25"}, {"P2", 1, "9", "9"}};
    for (const auto& l : lines)
        db().insertRow(QStringLiteral("JZPZ_MX"),
                       {{QStringLiteral("ID"), QString::fromLatin1(l.id)},
                        {QStringLiteral("XH"), l.xh},
                        {QStringLiteral("ZY"), QStringLiteral("摘要%1").arg(l.xh)},
                        {QStringLiteral("JFJE"), l.debit ? QVariant(QString::fromLatin1(l.debit)) : QVariant()},
                        {QStringLiteral("DFJE"), l.credit ? QVariant(QString::fromLatin1(l.credit)) : QVariant()}});

    RecordSet head, rows;
    const VoucherTotals totals = openStoredVoucher(head, rows, db(), QStringLiteral("P1"));
    ASSERT_EQ(head.rowCount(), 1);
    EXPECT_EQ(head.row(0).text(QStringLiteral("PZZ")), QStringLiteral("记"));
    ASSERT_EQ(rows.rowCount(), 3);
    EXPECT_EQ(rows.currentRow(), 0);
    for (int r = 0; r < 3; ++r)
        EXPECT_EQ(rows.row(r).value(QStringLiteral("XH")).toInt(), r + 1);
    EXPECT_EQ(totals.debit, Decimal::fromString(u"100.50"));
    EXPECT_EQ(totals.credit, Decimal::fromString(u"100.50"));

    RecordSet exported;
    openVoucherExportLines(exported, db(), QStringLiteral("P1"));
    ASSERT_EQ(exported.rowCount(), 3);
    EXPECT_EQ(exported.row(0).text(QStringLiteral("摘要")), QStringLiteral("摘要1"));
    EXPECT_EQ(exported.row(2).text(QStringLiteral("贷方金额")), QStringLiteral("70.25"));
}

// More vouchers than one step reads, several on one day: every voucher once,
// by date and then id.
TEST_P(VoucherQueryTest, ReadsLongListsInStepsByDateAndId)
{
    const int n = LazyListStep * 2 + 7;
    QStringList expected;
    {
        db::Transaction tr(db());
        db::BulkInserter rows(db(), QStringLiteral("JZPZ_ZB"), {QStringLiteral("ID"), QStringLiteral("RQ"), QStringLiteral("SH")});
        for (int i = 0; i < n; ++i) {
            // Days 1..3, ids falling as the day rises.
            const QString id = QStringLiteral("V%1").arg(n - i, 5, 10, QLatin1Char('0'));
            rows.add({id, QDateTime(QDate(2024, 5, 1 + i % 3), QTime(0, 0)), QStringLiteral("T")});
        }
        rows.flush();
        tr.commit();
    }
    for (int day = 1; day <= 3; ++day) {
        QStringList ofDay;
        for (int i = 0; i < n; ++i)
            if (1 + i % 3 == day)
                ofDay << QStringLiteral("V%1").arg(n - i, 5, 10, QLatin1Char('0'));
        ofDay.sort();
        expected += ofDay;
    }
    RecordSet set;
    openVoucherList(set, db(), {QDate(2024, 5, 1), QDate(2024, 5, 3), {}, VoucherState::All});
    EXPECT_EQ(set.rowCount(), LazyListStep);
    EXPECT_EQ(ids({QDate(2024, 5, 1), QDate(2024, 5, 3), {}, VoucherState::All}), expected);
}

TEST(VoucherQueryRules, SourceBillAndPrintWalk)
{
    EXPECT_EQ(voucherSourceBill(QStringLiteral("XSD"), QStringLiteral("X1")).table, QStringLiteral("XSD_ZB"));
    for (const char* manual : {"SG", "JZ", "JTGZ", "ZFGZ", ""})
        EXPECT_TRUE(voucherSourceBill(QLatin1String(manual), QStringLiteral("X1")).isEmpty()) << manual;
    EXPECT_TRUE(voucherSourceBill(QStringLiteral("XSD"), QString()).isEmpty());

    // From row 1 of 4: No before the third voucher stops on the second.
    QList<int> printed;
    QList<bool> answers{true, false};
    int asked = 0;
    VoucherPrintWalk w = printVoucherRows(1, 4, [&] { return answers.value(asked++); }, [&](int r) { printed << r; });
    EXPECT_EQ(printed, (QList<int>{1, 2}));
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(w.lastRow, 2);
    EXPECT_TRUE(w.stopped);
    // On the last row: one voucher, nothing asked.
    printed.clear();
    asked = 0;
    w = printVoucherRows(3, 4, [&] { return ++asked, true; }, [&](int r) { printed << r; });
    EXPECT_EQ(printed, QList<int>{3});
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(w.printed, 1);
    EXPECT_FALSE(w.stopped);
}

} // namespace

LC_INSTANTIATE_DB_TESTS(VoucherQueryTest);
