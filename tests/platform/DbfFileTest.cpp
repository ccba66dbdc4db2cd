// dBASE tables through shapelib: GBK text, exact numbers, dates and NULL come
// back as written; a value that does not fit is refused and the older file stays.
#include "platform/DbfFile.h"
#include "platform/GbkCodec.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

using namespace lc;

namespace {

// One row fills every field and one row is NULL throughout. The tests compare against a fresh call
// of this function, so a change to these values changes what they expect to read back.
DbfTable sample()
{
    DbfTable t;
    t.fields = {{QStringLiteral("BM"), DbfFieldType::Text, 6, 0},
                {QStringLiteral("AMOUNT"), DbfFieldType::Number, 18, 4},
                {QStringLiteral("QTY"), DbfFieldType::Number, 20, 0},
                {QStringLiteral("DAY"), DbfFieldType::Date, 8, 0}};
    // The values sit at the limits: 甲乙丙 takes exactly the 6 bytes of BM, and -9007199254740993 is
    // one past 2^53, so a detour through a double would round it and fail the comparison.
    t.rows = {{QStringLiteral("甲乙丙"), QStringLiteral("123456789012.3456"), QStringLiteral("-9007199254740993"),
               QStringLiteral("2024-02-29")},
              {QVariant(), QVariant(), QVariant(), QVariant()}};
    return t;
}

TEST(DbfFileTest, WritesAndReadsBackExactly)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("表.dbf"));
    writeDbf(path, sample());
    // The text is GBK in the file.
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readAll().contains(toGbk(QStringLiteral("甲乙丙"))));

    const DbfTable back = readDbf(path);
    ASSERT_EQ(back.fields.size(), 4);
    EXPECT_EQ(back.fields[1].type, DbfFieldType::Number);
    EXPECT_EQ(back.fields[1].decimals, 4);
    EXPECT_EQ(back.fields[3].type, DbfFieldType::Date);
    // The field was written as AMOUNT; finding it as "amount" shows that the lookup ignores case.
    EXPECT_EQ(back.fieldIndex(QStringLiteral("amount")), 1);
    ASSERT_EQ(back.rows.size(), 2);
    EXPECT_EQ(back.rows[0], sample().rows[0]);
    // NULL must return as NULL in all four columns, numbers and dates included, not as empty text
    // or zero.
    for (const QVariant& v : back.rows[1])
        EXPECT_TRUE(v.isNull());
}

TEST(DbfFileTest, RefusesWhatDoesNotFitAndKeepsTheOlderFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("t.dbf"));
    writeDbf(path, sample());
    const struct {
        const char* what;
        int column;
        QVariant value;
        const char* expected;
    } cases[] = {
        {"a text wider than its field in GBK bytes", 0, QStringLiteral("甲乙丙丁"), "超过了6个字节"},
        {"a character GBK has not", 0, QStringLiteral("😀"), "GBK"},
        {"more decimals than the field", 1, QStringLiteral("1.23456"), "超出了字段的宽度"},
        {"not a number", 2, QStringLiteral("12a"), "不是数字"},
        {"not a date", 3, QStringLiteral("2024-02-30"), "不是日期"},
    };
    // Each case spoils one cell of the NULL row. rows[1] is reported as row 2 because the message
    // counts from one. 甲乙丙丁, for example, needs 8 bytes where BM has 6.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DbfTable t = sample();
        t.rows[1][c.column] = c.value;
        try {
            writeDbf(path, t);
            ADD_FAILURE() << "written";
        } catch (const DbfError& e) {
            EXPECT_TRUE(e.message().startsWith(QStringLiteral("第2行["))) << e.message().toStdString();
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.expected))) << e.message().toStdString();
        }
        // The table written before the loop must still read back whole after each refusal.
        EXPECT_EQ(readDbf(path).rows, sample().rows);
    }
    // Hidden files are counted too, so a temporary file left behind by a refused write would show
    // up here.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
    // The name has 13 characters; a dBASE field name holds at most 10.
    EXPECT_THROW(writeDbf(path, DbfTable{{{QStringLiteral("TOO_LONG_NAME"), DbfFieldType::Text, 4, 0}}, {}}), DbfError);
}

TEST(DbfFileTest, RefusesAFileThatIsNoTableOrCutShort)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("t.dbf"));
    writeDbf(path, sample());
    QFile f(path);
    // A record is 53 bytes, one flag byte and 6 + 18 + 20 + 8 of data, so losing 30 cuts into the
    // last row while the header still announces two.
    ASSERT_TRUE(f.resize(f.size() - 30));
    EXPECT_THROW(readDbf(path), DbfError);
    QFile other(dir.filePath(QStringLiteral("x.dbf")));
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.write("not a table at all");
    // Closing writes out the buffer; before that readDbf could find an empty file instead of the
    // text.
    other.close();
    EXPECT_THROW(readDbf(other.fileName()), DbfError);
    EXPECT_THROW(readDbf(dir.filePath(QStringLiteral("missing.dbf"))), DbfError);
}

} // namespace
