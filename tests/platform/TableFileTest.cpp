#include "platform/TableFile.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <ostream>
#include <stdexcept>

#include "support/TestHelpers.h"

using namespace lc;

namespace {

QByteArray utf8(const char* s) { return QByteArray(s); }

TableFile sampleTable()
{
    TableFile t;
    t.tableName = "BM_TCBL";
    t.columns = {{"BM", "varchar(2)"}, {"MC", "varchar(20)"}, {"SX", "numeric(16,4)"},
                 {"N", "int"},         {"RQ", "datetime"},    {"PIC", "image"}};
    t.rows = {
        {QString("01"), QString::fromUtf8("一级"), QString("0.5"), qint64(42), QString("2024-03-12 10:00:00"), QVariant()},
        // NULL and empty are different in every kind.
        {QString(""), QVariant(), QVariant(), QVariant(), QString(""), QByteArray("")},
        {QString("a\tb\nc\rd\\e"), QString("\\N"), QString("-123456789012345678901234.00010"),
         qint64(std::numeric_limits<qint64>::min()), QString(" spaced "), QByteArray("\x00\xff\x10 bin", 7)},
    };
    return t;
}

// `content` as a file at `path`, read back a line at a time by
// TableFileReader into a TableFile.
TableFile readByLine(const QString& path, const QByteArray& content)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(content) != content.size())
        throw std::runtime_error("cannot write the test file");
    f.close();
    TableFileReader reader(path);
    TableFile t;
    t.tableName = reader.tableName();
    t.columns = reader.columns();
    QVariantList row;
    while (reader.next(row))
        t.rows << row;
    if (reader.rowCount() != t.rows.size())
        throw std::runtime_error("rowCount differs from the rows read");
    return t;
}

}  // namespace

TEST(TableFile, SerializesTheDocumentedLayout)
{
    EXPECT_EQ(sampleTable().serialize(),
              utf8("#lanchuan-table 1\n"
                   "#table BM_TCBL\n"
                   "BM:varchar(2)\tMC:varchar(20)\tSX:numeric(16,4)\tN:int\tRQ:datetime\tPIC:image\n"
                   "01\t\xe4\xb8\x80\xe7\xba\xa7\t0.5\t42\t2024-03-12 10:00:00\t\\N\n"
                   "\t\\N\t\\N\t\\N\t\t\n"
                   "a\\tb\\nc\\rd\\\\e\t\\\\N\t-123456789012345678901234.00010\t-9223372036854775808\t spaced \tAP8QIGJpbg==\n"));
}

TEST(TableFile, RoundTripKeepsValuesKindsAndNulls)
{
    const TableFile original = sampleTable();
    const TableFile back = TableFile::parse(original.serialize(), "memory");
    EXPECT_EQ(back.tableName, original.tableName);
    ASSERT_EQ(back.columns.size(), original.columns.size());
    for (qsizetype c = 0; c < back.columns.size(); ++c) {
        EXPECT_EQ(back.columns[c].name, original.columns[c].name);
        EXPECT_EQ(back.columns[c].type, original.columns[c].type);
    }
    ASSERT_EQ(back.rows.size(), original.rows.size());
    for (qsizetype r = 0; r < back.rows.size(); ++r) {
        for (qsizetype c = 0; c < back.columns.size(); ++c) {
            SCOPED_TRACE(testing::Message() << "row " << r << " column " << c);
            const QVariant& want = original.rows[r][c];
            const QVariant& got = back.rows[r][c];
            EXPECT_EQ(got.isNull(), want.isNull());
            EXPECT_EQ(got.isValid(), want.isValid());  // NULL is a null QVariant
            if (want.isNull())
                continue;
            EXPECT_EQ(got.typeId(), want.typeId());
            EXPECT_EQ(got, want);
        }
    }
}

// The line-at-a-time reader and writer give what parse and serialize give.
TEST(TableFile, ReaderAndWriterMatchTheWholeFileForms)
{
    QTemporaryDir dir;
    const TableFile original = sampleTable();
    const QString path = dir.filePath("sub/BM_TCBL.dat");
    {
        TableFileWriter writer(path, original.tableName, original.columns);
        for (const QVariantList& row : original.rows)
            writer.add(row);
        EXPECT_FALSE(QFileInfo::exists(path)); // only at commit
        writer.commit();
    }
    QFile written(path);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), original.serialize());
    EXPECT_EQ(QFileInfo(path).permissions() & (QFile::ReadOther | QFile::ReadGroup), QFile::Permissions());

    for (const QByteArray& content :
         {original.serialize(), QByteArray("\xEF\xBB\xBF#lanchuan-table 1\r\n#table\tSP_DW\r\n# units\r\n\r\n"
                                           "DM:varchar(4)\tJS:numeric\r\n01\t1\r\n#02\t\\N"),
          QByteArray("#lanchuan-table 1\n#table T\nA:text\n\n\\N\n\n")}) {
        SCOPED_TRACE(content.toStdString());
        const TableFile whole = TableFile::parse(content, "x");
        const TableFile byLine = readByLine(dir.filePath("x.dat"), content);
        EXPECT_EQ(byLine.tableName, whole.tableName);
        ASSERT_EQ(byLine.columns.size(), whole.columns.size());
        EXPECT_EQ(byLine.rows, whole.rows);
    }
    // A row that does not fit refuses the write, naming it; nothing is left.
    const QString refused = dir.filePath("refused.dat");
    TableFileWriter writer(refused, "T", {{"N", "int"}});
    writer.add({qint64(1)});
    EXPECT_THROW(writer.add({QString("x")}), TableFileError);
    EXPECT_FALSE(QFileInfo::exists(refused));
}

TEST(TableFile, ReadsAHandWrittenFile)
{
    const QByteArray content = "\xEF\xBB\xBF#lanchuan-table 1\r\n"
                               "#table\tSP_DW\r\n"
                               "# units of measure\r\n"
                               "\r\n"
                               "#\r\n"
                               "DM : varchar(4)\tMC:varchar(20)\tJS:numeric\r\n"
                               "01\t\xe4\xb8\xaa\t1\r\n"
                               "#02\t\t\\N";  // after the column line '#' is data; no final line end
    const TableFile t = TableFile::parse(content, "SP_DW.dat");
    EXPECT_EQ(t.tableName, "SP_DW");
    ASSERT_EQ(t.columns.size(), 3);
    EXPECT_EQ(t.columns[0].name, "DM");
    EXPECT_EQ(t.columns[0].type, "varchar(4)");
    ASSERT_EQ(t.rows.size(), 2);
    EXPECT_EQ(t.rows[0], (QVariantList{QString("01"), QString::fromUtf8("个"), QString("1")}));
    EXPECT_EQ(t.rows[1][0], QString("#02"));
    EXPECT_EQ(t.rows[1][1], QString(""));
    EXPECT_FALSE(t.rows[1][2].isValid());
    EXPECT_EQ(t.columnIndex("mc"), 1);
    EXPECT_EQ(t.columnIndex("Nope"), -1);
}

TEST(TableFile, SingleColumnBlankLinesAreEmptyRows)
{
    const TableFile t = TableFile::parse("#lanchuan-table 1\n#table T\nA:text\n\n\\N\n\n", "x");
    ASSERT_EQ(t.rows.size(), 3);
    EXPECT_EQ(t.rows[0][0], QString(""));
    EXPECT_FALSE(t.rows[1][0].isValid());
    EXPECT_EQ(t.rows[2][0], QString(""));
}

TEST(TableFile, KindOfType)
{
    const struct {
        const char* type;
        TableFileKind kind;
    } cases[] = {
        {"int", TableFileKind::Integer},       {"IDENTITY", TableFileKind::Integer},  {"bigint", TableFileKind::Integer},
        {"smallint", TableFileKind::Integer},  {"tinyint", TableFileKind::Integer},   {"bit", TableFileKind::Integer},
        {"integer", TableFileKind::Integer},   {"int identity", TableFileKind::Integer},
        {"numeric(16,4)", TableFileKind::Numeric}, {"Decimal (10, 2)", TableFileKind::Numeric},
        {"float", TableFileKind::Numeric},     {"real", TableFileKind::Numeric},      {"money", TableFileKind::Numeric},
        {"image", TableFileKind::Binary},      {"blob", TableFileKind::Binary},       {"bytea", TableFileKind::Binary},
        {"varbinary(max)", TableFileKind::Binary},
        {"varchar(20)", TableFileKind::Text},  {"datetime", TableFileKind::Text},     {"text", TableFileKind::Text},
        {"char(1)", TableFileKind::Text},      {"interval", TableFileKind::Text},     {"pointer", TableFileKind::Text},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TableFile::kindOf(c.type), c.kind) << c.type;
}

TEST(TableFile, ReadErrorsNameTheLine)
{
    const QByteArray head = "#lanchuan-table 1\n#table T\n# comment\nI:int\tN:numeric(8,2)\tB:image\tT:varchar(9)\n";
    const struct {
        QByteArray content;
        int line;
        const char* message;
    } cases[] = {
        {"", 1, "first line must be"},
        {"id,name\n1,a\n", 1, "first line must be"},
        {"#lanchuan-table 2\n#table T\nA:int\n", 1, "version \"2\" is not supported"},
        {"#lanchuan-table 1\n", 2, "#table NAME"},
        {"#lanchuan-table 1\nA:int\n", 2, "#table NAME"},
        {"#lanchuan-table 1\n#table   \nA:int\n", 2, "table name is missing"},
        {"#lanchuan-table 1\n#table T\n# only comments\n", 4, "column line"},
        {"#lanchuan-table 1\n#table T\nA:int\tB\n", 3, "column 2 \"B\" is not name:type"},
        {"#lanchuan-table 1\n#table T\nA:int\t:int\n", 3, "not name:type"},
        {"#lanchuan-table 1\n#table T\nA:int\ta:text\n", 3, "appears twice"},
        {head + "1\t2\t\t\n1\t2\t\n", 6, "the row has 3 fields, the table has 4 columns"},
        {head + "1\t2\t\t\t\n", 5, "the row has 5 fields"},
        {head + "1.5\t2\t\t\n", 5, "column I: \"1.5\" is not an integer"},
        {head + " 1\t2\t\t\n", 5, "not an integer"},
        {head + "+1\t2\t\t\n", 5, "not an integer"},
        {head + "99999999999999999999\t2\t\t\n", 5, "not an integer"},
        {head + "\t2\t\t\n", 5, "not an integer"},
        {head + "1\t1e5\t\t\n", 5, "column N: \"1e5\" is not a plain decimal number"},
        {head + "1\t1.\t\t\n", 5, "not a plain decimal"},
        {head + "1\t.5\t\t\n", 5, "not a plain decimal"},
        {head + "1\t1,5\t\t\n", 5, "not a plain decimal"},
        {head + "1\t\t\t\n", 5, "not a plain decimal"},
        {head + "1\t2\tYWJ\t\n", 5, "column B: the field is not valid base64"},
        {head + "1\t2\tYW=J\t\n", 5, "not valid base64"},
        {head + "1\t2\tYWJ=\t\n", 5, "not valid base64"},  // stray bits
        {head + "1\t2\tYW Jj\t\n", 5, "not valid base64"},
        {head + "1\t2\t\tx\\q\n", 5, "column T: bad escape \\q"},
        {head + "1\t2\t\ta\\N\n", 5, "bad escape \\N"},
        {head + "1\t2\t\tend\\\n", 5, "lone backslash"},
        {head + "1\t2\t\ta\rb\n", 5, "carriage return inside a field"},
        {head + "1\t2\t\t\xff\n", 5, "not valid UTF-8"},
        {QByteArray(head).replace("\n", "\r\n") + "1\t2\t\t\r\n\r\n", 6, "the row has 1 fields"},
    };
    QTemporaryDir dir;
    const QString path = dir.filePath("seed.dat");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.content.toStdString());
        try {
            TableFile::parse(c.content, "seed.dat");
            ADD_FAILURE() << "no error";
        } catch (const TableFileError& e) {
            EXPECT_EQ(e.line(), c.line) << e.what();
            EXPECT_EQ(e.source(), "seed.dat");
            const QString what = QString::fromUtf8(e.what());
            EXPECT_TRUE(what.startsWith(QStringLiteral("seed.dat:%1: ").arg(c.line))) << e.what();
            EXPECT_TRUE(what.contains(QString::fromUtf8(c.message))) << e.what();
        }
        // The same fault and line when read a line at a time.
        try {
            readByLine(path, c.content);
            ADD_FAILURE() << "no error reading by line";
        } catch (const TableFileError& e) {
            EXPECT_EQ(e.line(), c.line) << e.what();
            EXPECT_EQ(e.source(), path);
            EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QString::fromUtf8(c.message))) << e.what();
        }
    }
}

TEST(TableFile, WriteRefusesWhatCannotBeStoredAndKeepsTheOldFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("ShareDATA/T.dat");
    TableFile good;
    good.tableName = "T";
    good.columns = {{"I", "int"}, {"N", "numeric(8,2)"}, {"B", "image"}, {"S", "varchar(9)"}};
    good.rows = {{qint64(1), QString("2.50"), QByteArray("x"), QString("s")}};
    good.write(path);  // creates ShareDATA/
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    file.close();

    const struct {
        const char* why;
        QVariantList row;
    } rows[] = {
        {"too few values", {qint64(1), QString("2"), QByteArray()}},
        {"too many values", {qint64(1), QString("2"), QByteArray(), QString(), QString()}},
        {"text in an integer column", {QString("1"), QString("2"), QByteArray(), QString()}},
        {"double in an integer column", {1.0, QString("2"), QByteArray(), QString()}},
        {"double in a numeric column", {qint64(1), 2.5, QByteArray(), QString()}},
        {"exponent in a numeric column", {qint64(1), QString("2e3"), QByteArray(), QString()}},
        {"bool in a numeric column", {qint64(1), true, QByteArray(), QString()}},
        {"text in a binary column", {qint64(1), QString("2"), QString("eA=="), QString()}},
        {"integer in a text column", {qint64(1), QString("2"), QByteArray(), 5}},
        {"broken surrogate", {qint64(1), QString("2"), QByteArray(), QString(QChar(0xD800))}},
        {"broken surrogate pair", {qint64(1), QString("2"), QByteArray(), QString(QString(QChar(0xDC00)) + QChar(0xD800))}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.why);
        TableFile bad = good;
        bad.rows.append(r.row);
        EXPECT_THROW(bad.serialize(), TableFileError);
        EXPECT_THROW(bad.write(path), TableFileError);
    }
    {
        TableFile bad = good;
        bad.rows.append({std::numeric_limits<quint64>::max(), QString("2"), QByteArray(), QString()});
        EXPECT_THROW(bad.write(path), TableFileError);
    }

    const struct {
        const char* why;
        QString table;
        QList<TableFileColumn> columns;
    } shapes[] = {
        {"no table name", "", {{"A", "int"}}},
        {"table name with a tab", "A\tB", {{"A", "int"}}},
        {"table name with spaces around", " T", {{"A", "int"}}},
        {"no columns", "T", {}},
        {"duplicate column", "T", {{"A", "int"}, {"a", "text"}}},
        {"colon in a column name", "T", {{"A:B", "int"}}},
        {"empty type", "T", {{"A", ""}}},
        {"line break in a type", "T", {{"A", "varchar\n(2)"}}},
    };
    for (const auto& s : shapes) {
        SCOPED_TRACE(s.why);
        TableFile bad;
        bad.tableName = s.table;
        bad.columns = s.columns;
        EXPECT_THROW(bad.write(path), TableFileError);
    }

    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), before);
    const TableFile back = TableFile::read(path);
    EXPECT_EQ(back.rows, good.rows);
}

TEST(TableFile, WriteErrorsSayWhichRowAndColumn)
{
    TableFile t;
    t.tableName = "T";
    t.columns = {{"I", "int"}, {"N", "numeric(8,2)"}};
    t.rows = {{qint64(1), QString("1")}, {qint64(2), QString("abc")}};
    try {
        t.serialize();
        FAIL() << "no error";
    } catch (const TableFileError& e) {
        EXPECT_STREQ(e.what(), "table T: row 2, column N (numeric(8,2)): \"abc\" is not a plain decimal number");
    }
}

TEST(TableFile, ReadOfAMissingFileNamesIt)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("nothing.dat");
    try {
        TableFile::read(path);
        FAIL() << "no error";
    } catch (const TableFileError& e) {
        EXPECT_EQ(e.source(), path);
        EXPECT_TRUE(QString::fromUtf8(e.what()).startsWith(path + ": cannot read")) << e.what();
    }
}
