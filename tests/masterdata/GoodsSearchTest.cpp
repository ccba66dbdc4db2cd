// Finding goods for the bill search on both databases (code, or initials
// containing the text, case-insensitive and with like characters taken
// literally) and walking the lines for the next one with the goods.
#include "core/RecordSet.h"
#include "core/db/Database.h"
#include "masterdata/GoodsSearch.h"
#include "support/SeedRows.h"
#include "support/TestHelpers.h"
#include "support/TestDatabase.h"

using namespace lc;

namespace {

// Four goods are chosen so that each search rule gives a different list, and found() runs a search
// and returns the codes in the order of the records. The walk over bill lines needs no database
// and is tested apart, on a record set built in memory.
class GoodsSearchTest : public test::AccountSetTest {
protected:
    void SetUp() override
    {
        AccountSetTest::SetUp();
        // The skip in the base class does not end this function, so it has to return by itself.
        if (IsSkipped())
            return;
        db().exec(QStringLiteral("delete from BM_SP"));
        // A1 and A2 match "SJ" by initials, A2 in lower case; SJ matches by its code only, and A3
        // has a percent sign in its initials.
        const struct {
            const char *bm, *jp, *lb;
        } goods[] = {{"A1", "SJHW", "02"}, {"A2", "sjxm", "01"}, {"SJ", "QT", "03"}, {"A3", "X%Y", "01"}};
        for (const auto& g : goods)
            test::addGoods(db(), QString::fromLatin1(g.bm), QString::fromLatin1(g.bm),
                           {{QStringLiteral("JP"), QString::fromLatin1(g.jp)},
                            {QStringLiteral("LB"), QString::fromLatin1(g.lb)}});
    }
    QStringList found(const QString& text, bool byCodeOnly)
    {
        RecordSet set;
        findGoodsForSearch(db(), set, text, byCodeOnly);
        QStringList codes;
        for (int i = 0; i < set.rowCount(); ++i)
            codes << set.row(i).text(QStringLiteral("BM"));
        return codes;
    }
};

} // namespace

TEST_P(GoodsSearchTest, CodeOrInitialsOrderedByCategory)
{
    // Categories 01, 02, 03 put A2 before A1; sorting by code alone would give A1 first.
    EXPECT_EQ(found(QStringLiteral("SJ"), false), (QStringList{"A2", "A1", "SJ"}));
    EXPECT_EQ(found(QStringLiteral("SJ"), true), QStringList{"SJ"});
    // Taken as a wildcard, the percent sign would match all four goods.
    EXPECT_EQ(found(QStringLiteral("%"), false), QStringList{"A3"}); // the like character is literal
    EXPECT_TRUE(found(QStringLiteral("ZZ"), false).isEmpty());
}

LC_INSTANTIATE_DB_TESTS(GoodsSearchTest);

TEST(GoodsSearchLines, NextLineFromStartOrAfterTheCurrentOne)
{
    RecordSet lines;
    lines.defineField(test::field(QStringLiteral("SPBM"), FieldType::Text));
    lines.openEmpty();
    // The goods G stand in rows 1 and 4, counted from 0.
    for (const char* code : {"B", "G", "B", "B", "G"})
        lines.setValue(lines.appendRow(), QStringLiteral("SPBM"), QString::fromLatin1(code));
    lines.setCurrentRow(1);
    EXPECT_EQ(nextLineWithGoods(lines, QStringLiteral("G"), true), 1);
    // With false the search begins after the current row, so the match in row 1 itself is passed
    // over and row 4 is found.
    EXPECT_EQ(nextLineWithGoods(lines, QStringLiteral("G"), false), 4);
    lines.setCurrentRow(4);
    EXPECT_EQ(nextLineWithGoods(lines, QStringLiteral("G"), false), -1); // no wrap here
    EXPECT_EQ(nextLineWithGoods(lines, QStringLiteral("g"), true), -1);  // exact match
    // An empty code finds nothing, even with the search from the start.
    EXPECT_EQ(nextLineWithGoods(lines, QString(), true), -1);
}
