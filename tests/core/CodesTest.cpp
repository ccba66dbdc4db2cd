// Next codes, pinyin initials and code-in-use checks, on both database kinds
// where SQL is involved.
#include "core/Codes.h"
#include "core/db/Database.h"
#include "platform/GbkCodec.h"
#include "support/ScriptedInteraction.h"
#include "support/TestDatabase.h"

#include <QRegularExpression>

using namespace lc;
using lc::test::ScriptedInteraction;

namespace {

// Exercises the next-code calculation, the pinyin initials, the rebuilding of stored initials and
// the check that a code is still referenced. The database cases share one fixture that empties the
// tables involved before each test, so each test inserts the rows its expected results depend on.
// Cases that need no database are plain tests: the digit increment and the comparison of built-in
// initials with an external dictionary. A separate fixture leaves a new account set untouched,
// because its test reads the rows shipped with it. Bytes given as hex are decoded from GBK, which
// lets a test address an exact code position.
QString gbk(const char* hex)
{
    return fromGbk(QByteArray::fromHex(hex));
}

class CodesTest : public lc::test::AccountSetTest {
protected:
    // The base set-up has to come first because it provides db(). A skip inside it only returns
    // from the base function, so IsSkipped() must be asked here before the connection is used.
    // GG_HZ is emptied as well, otherwise shipped characters could supply initials that a test
    // expects to be absent.
    void SetUp() override
    {
        AccountSetTest::SetUp();
        if (IsSkipped())
            return;
        for (const char* t : {"BM_SP", "BM_SPLB", "BM_YS", "BM_DWLB", "BM_HYJB", "GG_HZ"})
            db().exec(QStringLiteral("delete from ") + QString::fromLatin1(t));
    }

    // Inserts one goods row with its code in BM and its category in LB. The two are independent,
    // so a test can file a code under a category that is not its prefix.
    void addGoods(const char* bm, const char* lb, const char* tm = "", const char* mc = "货")
    {
        db().insertRow(QStringLiteral("BM_SP"), {{QStringLiteral("BM"), QString::fromUtf8(bm)},
                                                 {QStringLiteral("LB"), QString::fromUtf8(lb)},
                                                 {QStringLiteral("TM"), QString::fromUtf8(tm)},
                                                 {QStringLiteral("MC"), QString::fromUtf8(mc)}});
    }
    // Inserts a row of a code tree. FL holds the parent's code, and the default "*" puts the row
    // at the top level.
    void addCode(const char* table, const char* bm, const char* fl = "*")
    {
        db().insertRow(QString::fromLatin1(table), {{QStringLiteral("BM"), QString::fromUtf8(bm)},
                                                    {QStringLiteral("FL"), QString::fromUtf8(fl)}});
    }
};

} // namespace

TEST(CodesPlainTest, SerialsGrowExactlyAndRefuseText)
{
    struct Case {
        const char* in;
        const char* out;
    };
    // An empty result means the input was refused: letters, a trailing blank, a sign and a decimal
    // point are all rejected, as is empty text. Leading zeros keep the width (0009 gives 0010),
    // and a code of nines grows by one digit (999 gives 1000).
    const Case cases[] = {
        {"0009", "0010"}, {"999", "1000"}, {"1", "2"}, {"0001", "0002"},
        {"12345678901234567890123", "12345678901234567890124"}, // no precision loss on long codes
        {"", ""}, {"A01", ""}, {"01 ", ""}, {"-1", ""}, {"1.5", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(incrementSerial(QString::fromLatin1(c.in)), QString::fromLatin1(c.out)) << c.in;
}

TEST_P(CodesTest, NextGoodsCodeOfACategory)
{
    const QString cat = QStringLiteral("0101");
    const QString first = QStringLiteral("0001");
    // With no goods stored, the result is the category followed by the first serial: 0101 and 0001
    // give 01010001.
    EXPECT_EQ(getNextCode(db(), {}, cat, first, CodeFilter::Category, QStringLiteral("BM_SP")), QStringLiteral("01010001"));
    addGoods("01010009", "0101");
    addGoods("01020050", "0102"); // another category does not count
    const QString next = getNextCode(db(), {}, cat, first, CodeFilter::Category, QStringLiteral("BM_SP"));
    // The highest code in category 0101 is 01010009, so the next is 01010010. Had the row of
    // category 0102 counted, the result would have followed 01020050.
    EXPECT_EQ(next, QStringLiteral("01010010"));
    // A second new row before saving continues from the first proposal.
    EXPECT_EQ(getNextCode(db(), next, cat, first, CodeFilter::Category, QStringLiteral("BM_SP")), QStringLiteral("01010011"));
    // A proposal below the stored maximum is ignored.
    EXPECT_EQ(getNextCode(db(), QStringLiteral("01010002"), cat, first, CodeFilter::Category, QStringLiteral("BM_SP")),
              QStringLiteral("01010010"));
    // A proposal that is already taken (another category's code range) gives none.
    addGoods("01010010", "0102");
    // The row just added belongs to 0102, so the highest code of 0101 is still 01010009 and the
    // candidate is again 01010010. That code now exists, and the result is empty instead of
    // skipping on to 01010011.
    EXPECT_EQ(getNextCode(db(), {}, cat, first, CodeFilter::Category, QStringLiteral("BM_SP")), QString());
    // A pattern character in the category is no wildcard.
    EXPECT_EQ(getNextCode(db(), {}, QStringLiteral("01%"), first, CodeFilter::Category, QStringLiteral("BM_SP")),
              QStringLiteral("01%0001"));
}

TEST_P(CodesTest, NextCodesOfTreesAndPlainTables)
{
    // The top-level parent "*" adds no prefix, so an empty tree starts at the bare first serial.
    EXPECT_EQ(getNextCode(db(), {}, QStringLiteral("*"), QStringLiteral("01"), CodeFilter::Parent, QStringLiteral("BM_SPLB")),
              QStringLiteral("01"));
    addCode("BM_SPLB", "01");
    addCode("BM_SPLB", "09");
    addCode("BM_SPLB", "0901", "09");
    // Only direct children of the parent count: 01 and 09 give 10, while 0901 sits under 09 and is
    // left out.
    EXPECT_EQ(getNextCode(db(), {}, QStringLiteral("*"), QStringLiteral("01"), CodeFilter::Parent, QStringLiteral("BM_SPLB")),
              QStringLiteral("10"));
    EXPECT_EQ(getNextCode(db(), {}, QStringLiteral("09"), QStringLiteral("01"), CodeFilter::Parent, QStringLiteral("BM_SPLB")),
              QStringLiteral("0902"));
    // Parent 01 has no children yet, so its own code is followed by the first serial.
    EXPECT_EQ(getNextCode(db(), {}, QStringLiteral("01"), QStringLiteral("01"), CodeFilter::Parent, QStringLiteral("BM_SPLB")),
              QStringLiteral("0101"));

    db().insertRow(QStringLiteral("BM_YS"), {{QStringLiteral("BM"), QStringLiteral("A99")}});
    // The stored code A99 is not all digits and cannot be incremented. The result is empty; it
    // does not fall back to the first serial 001.
    EXPECT_EQ(getNextCode(db(), {}, {}, QStringLiteral("001"), CodeFilter::None, QStringLiteral("BM_YS")), QString());

    db().insertRow(QStringLiteral("BM_DWLB"), {{QStringLiteral("BM"), QStringLiteral("205")}, {QStringLiteral("LX"), 2}});
    // Here the filter value 2 is matched against the number column LX, and the stored 205 leads to
    // 206.
    EXPECT_EQ(getNextCode(db(), {}, QStringLiteral("2"), QStringLiteral("01"), CodeFilter::Kind, QStringLiteral("BM_DWLB")),
              QStringLiteral("206"));
    // A table name cannot be bound as a parameter, so one that is no plain identifier must raise
    // an error.
    EXPECT_THROW(getNextCode(db(), {}, {}, QStringLiteral("1"), CodeFilter::None, QStringLiteral("BM_YS;drop")), db::DbError);
}

TEST_P(CodesTest, PinyinInitials)
{
    // These two rows are the whole of GG_HZ for this test: one extension character and one
    // punctuation mark, each with an initial chosen to show that the table was consulted.
    db().insertRow(QStringLiteral("GG_HZ"), {{QStringLiteral("HZ"), gbk("8140")}, {QStringLiteral("SZM"), QStringLiteral("K")}});
    db().insertRow(QStringLiteral("GG_HZ"), {{QStringLiteral("HZ"), gbk("a1a2")}, {QStringLiteral("SZM"), QStringLiteral("J")}});
    struct Case {
        QString text;
        const char* initials;
    };
    // ASCII passes through unchanged, case and blanks included, and a character without a known
    // initial is dropped. The pairs b0c4 and b0c5 straddle the border between the A and B ranges,
    // which is why they give A and B.
    const Case cases[] = {
        {QStringLiteral("abc 12-XY"), "abc 12-XY"},
        {QStringLiteral("张三a1蓝川"), "ZSa1LC"},
        {gbk("b2ce"), "S"},  // the exception in the C range
        {gbk("c5b6"), "O"},
        {gbk("d7f9"), "Z"},
        {gbk("b0a1") + gbk("b0c4") + gbk("b0c5"), "AAB"},
        {QStringLiteral("，"), ""},      // full-width punctuation not listed
        {gbk("a1a2"), "J"},              // ... unless GG_HZ lists it
        {gbk("d8a1") + gbk("f7fe"), "CZ"}, // second level: first and last character
        {gbk("8140"), "K"},              // an extension character listed in GG_HZ
        {gbk("8141"), ""},               // ... and one that is not
        {gbk("b040") + gbk("b140"), ""}, // extension characters in first-level rows are not guessed
    };
    for (const Case& c : cases)
        EXPECT_EQ(getPinyinInitials(&db(), c.text), QString::fromLatin1(c.initials)) << c.text.toStdString();
    // Without a database the built-in ranges still answer, but GG_HZ cannot be read, so 8140
    // yields nothing and three letters remain.
    EXPECT_EQ(getPinyinInitials(nullptr, QStringLiteral("a张") + gbk("d8a1") + gbk("8140")), QStringLiteral("aZC"));
}

// Every second-level GB2312 character against an independent pinyin
// dictionary (go-pinyin's, shipped by Debian): the built-in initial must be
// the initial of one of the character's readings there.
TEST(CodesPlainTest, SecondLevelInitialsAgreeWithAPinyinDictionary)
{
    QFile file(QStringLiteral("/usr/share/gocode/src/github.com/mozillazg/go-pinyin/pinyin_dict.go"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly))
        << "the pinyin dictionary of golang-github-mozillazg-go-pinyin-dev is missing (scripts/setup installs it)";
    // Maps a code point to the upper-case first letters of all its readings, since a character may
    // have several.
    QHash<uint, QSet<QChar>> initials;
    const QRegularExpression entry(QStringLiteral("0x([0-9A-F]+): \"([^\"]*)\""));
    for (auto it = entry.globalMatch(QString::fromUtf8(file.readAll())); it.hasNext();) {
        const auto m = it.next();
        QSet<QChar>& set = initials[m.captured(1).toUInt(nullptr, 16)];
        // Decomposition splits a toned vowel into its base letter and a combining mark, so a
        // reading that starts with ā is filed under A.
        for (const QString& reading : m.captured(2).split(u','))
            set.insert(reading.normalized(QString::NormalizationForm_D).at(0).toUpper());
    }
    // Guards against a pattern that no longer fits the dictionary's format: with few entries read,
    // nearly every character below would be skipped and the comparison would prove nothing.
    ASSERT_GT(initials.size(), 20000);
    int checked = 0;
    QStringList wrong;
    // Lead bytes D8 to F7 and trail bytes A1 to FE make 32 rows of 94, or 3008 characters.
    for (int lead = 0xD8; lead <= 0xF7; ++lead) {
        for (int trail = 0xA1; trail <= 0xFE; ++trail) {
            QByteArray pair;
            pair.append(char(lead)).append(char(trail));
            const QString ch = fromGbk(pair);
            ASSERT_EQ(ch.size(), 1);
            const char mine = gb2312LevelTwoInitial(uchar(lead), uchar(trail));
            const auto known = initials.constFind(ch.at(0).unicode());
            if (known == initials.constEnd())
                continue;
            ++checked;
            if (!known->contains(QLatin1Char(mine)))
                wrong << ch + QLatin1Char(mine);
        }
    }
    // Characters missing from the dictionary are skipped, and this bound allows at most 107 of the
    // 3008 to be.
    EXPECT_GT(checked, 2900);
    EXPECT_TRUE(wrong.isEmpty()) << wrong.join(u' ').toStdString();
    // One step outside the area on either side, a trail byte below A1 or a lead byte above F7,
    // gives 0.
    EXPECT_EQ(gb2312LevelTwoInitial(0xD8, 0xA0), 0);
    EXPECT_EQ(gb2312LevelTwoInitial(0xF8, 0xA1), 0);
}

TEST_P(CodesTest, RegeneratingInitialsRewritesEveryRowOrNone)
{
    addGoods("01", "01", "", "可乐");
    addGoods("02", "01", "", "Cola 雪碧");
    ScriptedInteraction ui;
    // The answer is queued before the call that asks the question. Declining must leave JP empty.
    ui.answerNo();
    EXPECT_FALSE(regeneratePinyinCodes(db(), QStringLiteral("BM_SP"), QStringLiteral("BM"), QStringLiteral("MC"),
                                       QStringLiteral("JP"), ui));
    EXPECT_TRUE(db().scalar(QStringLiteral("select JP from BM_SP where BM='01'")).toString().isEmpty());
    EXPECT_EQ(ui.shown().last().caption, QStringLiteral("提示"));

    ui.answerYes();
    EXPECT_TRUE(regeneratePinyinCodes(db(), QStringLiteral("BM_SP"), QStringLiteral("BM"), QStringLiteral("MC"),
                                      QStringLiteral("JP"), ui));
    EXPECT_EQ(ui.lastText(), QStringLiteral("生成简拼成功！"));
    EXPECT_EQ(db().scalar(QStringLiteral("select JP from BM_SP where BM='01'")).toString(), QStringLiteral("KL"));
    // Latin text in a name is kept as written, so only the two Chinese characters turn into
    // initials.
    EXPECT_EQ(db().scalar(QStringLiteral("select JP from BM_SP where BM='02'")).toString(), QStringLiteral("Cola XB"));

    // A failure is reported and leaves the rows as they were.
    ui.answerYes();
    EXPECT_FALSE(regeneratePinyinCodes(db(), QStringLiteral("BM_SP"), QStringLiteral("BM"), QStringLiteral("MC"),
                                       QStringLiteral("NO_SUCH_COLUMN"), ui));
    EXPECT_TRUE(ui.lastText().startsWith(QStringLiteral("生成简拼失败！原因：")));
    EXPECT_EQ(ui.shown().last().icon, MsgIcon::Warning);
    // KL comes from the successful run above, so the failed run neither cleared nor changed it.
    EXPECT_EQ(db().scalar(QStringLiteral("select JP from BM_SP where BM='01'")).toString(), QStringLiteral("KL"));
}

TEST_P(CodesTest, CodeInUseNamesTheTableThatHoldsIt)
{
    addGoods("01010001", "0101");
    ScriptedInteraction ui;
    // An unused code returns false and shows no message.
    EXPECT_FALSE(isCodeInUse(db(), QStringLiteral("LB"), QStringLiteral("0102"), QStringLiteral("类别"), &ui));
    EXPECT_TRUE(ui.shown().isEmpty());
    EXPECT_TRUE(isCodeInUse(db(), QStringLiteral("LB"), QStringLiteral("0101"), QStringLiteral("类别"), &ui));
    EXPECT_EQ(ui.lastText(), QStringLiteral("该[类别]在[商品资料]中已使用，不能删除！"));
    EXPECT_EQ(ui.shown().last().caption, QStringLiteral("提示："));
    // A text value against number columns of the same name is no error.
    EXPECT_FALSE(isCodeInUse(db(), QStringLiteral("LX"), QStringLiteral("0101"), QStringLiteral("x"), nullptr));
    // The field name becomes part of the SQL text, so anything but a plain identifier raises an
    // error.
    EXPECT_THROW(isCodeInUse(db(), QStringLiteral("LB=LB or 1"), 1, QStringLiteral("x"), nullptr), db::DbError);
}

// Kept apart from CodesTest because that fixture empties GG_HZ, whose shipped rows are what this
// one checks.
class PinyinSeedTest : public lc::test::AccountSetTest {};

// New account sets ship the extension characters common in names.
TEST_P(PinyinSeedTest, ExtensionCharactersOfNamesHaveInitials)
{
    EXPECT_EQ(getPinyinInitials(&db(), QStringLiteral("王喆堃镕")), QStringLiteral("WZKR"));
}
LC_INSTANTIATE_DB_TESTS(PinyinSeedTest);

LC_INSTANTIATE_DB_TESTS(CodesTest);
