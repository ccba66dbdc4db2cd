/*
 * Pins down a line-based text format for database tables: a version line, a table name line, a
 * line of name:type columns, then one tab-separated line per row. The same content goes through
 * two routes, the whole-file calls (parse, serialize, read, write) and the row-at-a-time
 * TableFileReader and TableFileWriter, and both must give the same result. sampleTable supplies
 * the values that are hard to store, and readByLine puts raw bytes on disk and collects the
 * reader's rows so that they can be compared with parse. Bad input must end in a TableFileError
 * with the right source, line and Chinese wording. A refused write must leave an existing file
 * byte for byte as it was.
 */
#include "platform/TableFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <stdexcept>

#include "support/TestHelpers.h"

using namespace lc;

namespace {

// Takes the bytes up to the first NUL, so a value with a NUL inside needs the constructor with a
// length, as sampleTable uses for its image column.
QByteArray utf8(const char* s) { return QByteArray(s); }

// A word of English ("cannot", "column"); names and quoted values in
// brackets ([#table 表名], [numeric(8,2)]) are none.
bool tableErrorHasEnglish(const QString& text)
{
    // The brackets go first, because they may quote type names or format keywords that are English
    // by nature. The match ends at the first closing bracket, so "[#lanchuan-table 1]" disappears
    // as a whole.
    static const QRegularExpression named(QStringLiteral("\\[[^\\]]*\\]"));
    // Four letters is the lower limit so that short terms pass: in "不是UTF-8编码的文本" the longest run
    // is "UTF", three letters, and the message counts as free of English.
    static const QRegularExpression word(QStringLiteral("[A-Za-z_]{4,}"));
    return word.match(QString(text).remove(named)).hasMatch();
}

// One column for each way a value is handled: text, numeric, integer, a date carried as text, and
// binary. The expected bytes in SerializesTheDocumentedLayout are written out for exactly this
// data, so a change here has to be made there too.
TableFile sampleTable()
{
    TableFile t;
    t.tableName = "BM_TCBL";
    t.columns = {{"BM", "varchar(2)"}, {"MC", "varchar(20)"}, {"SX", "numeric(16,4)"},
                 {"N", "int"},         {"RQ", "datetime"},    {"PIC", "image"}};
    // Integers are qint64 and numerics are strings, so the 24 digits and the trailing zero of
    // -123456789012345678901234.00010 survive, which no double could hold. The text "\N"
    // (backslash, N) in the last row must not be confused with the NULL mark. The last image value
    // starts with a NUL byte, hence the explicit length of 7.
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
    // Failures of the set-up are std::runtime_error and not TableFileError, so the tests that
    // catch TableFileError can't take a full disk for the parse error they expect. Truncate
    // matters because callers reuse one path for many contents; the tail of a longer earlier one
    // must not remain.
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(content) != content.size())
        throw std::runtime_error("cannot write the test file");
    // Closing writes out what QFile still buffers; the reader opens the path on its own and would
    // otherwise find a short or empty file.
    f.close();
    // Errors can come from here or from next(): the table name and the columns are already
    // available after construction, before any row is asked for. Callers that expect an error must
    // therefore wrap the whole helper.
    TableFileReader reader(path);
    TableFile t;
    t.tableName = reader.tableName();
    t.columns = reader.columns();
    QVariantList row;
    while (reader.next(row))
        t.rows << row;
    // The reader keeps its own count, which has to agree with the number of times next() returned
    // true.
    if (reader.rowCount() != t.rows.size())
        throw std::runtime_error("rowCount differs from the rows read");
    return t;
}

}  // namespace

// Compares bytes, so the format can't drift unnoticed. NULL is written as \N, while a stored
// backslash is doubled, which turns the text "\N" into \\N and keeps the two apart. The second row
// shows empty against NULL: its first, fifth and sixth fields have no characters at all, the three
// between them are \N. Binary is Base64: the seven bytes 00 FF 10 20 62 69 6E become AP8QIGJpbg==.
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
    // ASSERT and not EXPECT for the sizes, since the loops below index both lists by them.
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
            // An empty string or empty byte array is a valid QVariant, and only NULL is an invalid
            // one, so this check catches an empty value that came back as NULL or the other way
            // round.
            EXPECT_EQ(got.isValid(), want.isValid());  // NULL is a null QVariant
            if (want.isNull())
                continue;
            // QVariant can call values of different numeric types equal, for example an int 42 and
            // a qint64 42. Comparing the type as well makes sure that a column keeps its kind.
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
    // The folder "sub" doesn't exist yet; the writer has to create it.
    const QString path = dir.filePath("sub/BM_TCBL.dat");
    {
        // The block ends the writer's life before the file is read back and compared.
        TableFileWriter writer(path, original.tableName, original.columns);
        for (const QVariantList& row : original.rows)
            writer.add(row);
        EXPECT_FALSE(QFileInfo::exists(path)); // only at commit
        writer.commit();
    }
    QFile written(path);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), original.serialize());
    // Masks out the read bits for group and others and expects none of them to be set: the table
    // data is readable by its owner only.
    EXPECT_EQ(QFileInfo(path).permissions() & (QFile::ReadOther | QFile::ReadGroup), QFile::Permissions());

    // Three shapes of input: the serializer's own output, a file as an editor might leave it (byte
    // order mark, CRLF, comments, a blank line, no final line end), and a single column whose
    // blank lines are rows. Lists of QVariantList are compared whole, so a NULL read as empty text
    // by one route shows up.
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
    // The first row fits and the second has text in an integer column, so the refusal comes after
    // a row was already accepted. Since commit is never reached, the target name must not appear.
    TableFileWriter writer(refused, "T", {{"N", "int"}});
    writer.add({qint64(1)});
    EXPECT_THROW(writer.add({QString("x")}), TableFileError);
    EXPECT_FALSE(QFileInfo::exists(refused));
}

// Covers what the reader tolerates but the serializer doesn't write: a byte order mark, CRLF, a
// tab after #table, blank and # lines before the columns, and spaces around the colon of "DM :
// varchar(4)", which must not end up in the name or the type.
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
    // Nothing between two tabs is an empty string, and \N in the next field is NULL, even on a
    // last line without a line end.
    EXPECT_EQ(t.rows[1][1], QString(""));
    EXPECT_FALSE(t.rows[1][2].isValid());
    // Column names are looked up regardless of case; -1 means that there is no such column.
    EXPECT_EQ(t.columnIndex("mc"), 1);
    EXPECT_EQ(t.columnIndex("Nope"), -1);
}

// With one column, an empty line is one empty value and therefore a row. After "A:text" come "",
// "\N" and "", three rows; the last line end closes the third and doesn't start a fourth. With
// several columns the same blank line has too few values, which ReadErrorsNameTheLine checks.
TEST(TableFile, SingleColumnBlankLinesAreEmptyRows)
{
    const TableFile t = TableFile::parse("#lanchuan-table 1\n#table T\nA:text\n\n\\N\n\n", "x");
    ASSERT_EQ(t.rows.size(), 3);
    EXPECT_EQ(t.rows[0][0], QString(""));
    EXPECT_FALSE(t.rows[1][0].isValid());
    EXPECT_EQ(t.rows[2][0], QString(""));
}

// The kind follows from the type's leading word, whatever its case and whatever size or "identity"
// comes after it. "interval" and "pointer" contain "int" but are Text, so a search for a part of
// the name would fail here. Dates are Text as well.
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
        {"", 1, "不是数据表文件（第1行应为[#lanchuan-table 1]）"},
        {"id,name\n1,a\n", 1, "不是数据表文件"},
        {"#lanchuan-table 2\n#table T\nA:int\n", 1, "文件格式版本[2]不能识别"},
        {"#lanchuan-table 1\n", 2, "应为表名行[#table 表名]"},
        {"#lanchuan-table 1\nA:int\n", 2, "应为表名行"},
        {"#lanchuan-table 1\n#table   \nA:int\n", 2, "[#table]后面缺少表名"},
        {"#lanchuan-table 1\n#table T\n# only comments\n", 4, "缺少列名行"},
        {"#lanchuan-table 1\n#table T\nA:int\tB\n", 3, "第2列[B]不是[列名:类型]的形式"},
        {"#lanchuan-table 1\n#table T\nA:int\t:int\n", 3, "不是[列名:类型]的形式"},
        {"#lanchuan-table 1\n#table T\nA:int\ta:text\n", 3, "列[a]重复出现"},
        {head + "1\t2\t\t\n1\t2\t\n", 6, "这一行有3个值，表有4列"},
        {head + "1\t2\t\t\t\n", 5, "这一行有5个值"},
        {head + "1.5\t2\t\t\n", 5, "列[I]的值[1.5]不是整数"},
        {head + " 1\t2\t\t\n", 5, "不是整数"},
        {head + "+1\t2\t\t\n", 5, "不是整数"},
        {head + "99999999999999999999\t2\t\t\n", 5, "不是整数"},
        {head + "\t2\t\t\n", 5, "不是整数"},
        {head + "1\t1e5\t\t\n", 5, "列[N]的值[1e5]不是有效的数字"},
        {head + "1\t1.\t\t\n", 5, "不是有效的数字"},
        {head + "1\t.5\t\t\n", 5, "不是有效的数字"},
        {head + "1\t1,5\t\t\n", 5, "不是有效的数字"},
        {head + "1\t\t\t\n", 5, "不是有效的数字"},
        {head + "1\t2\tYWJ\t\n", 5, "列[B]的值不是有效的二进制数据编码"},
        {head + "1\t2\tYW=J\t\n", 5, "不是有效的二进制数据编码"},
        {head + "1\t2\tYWJ=\t\n", 5, "不是有效的二进制数据编码"},  // stray bits
        {head + "1\t2\tYW Jj\t\n", 5, "不是有效的二进制数据编码"},
        {head + "1\t2\t\tx\\q\n", 5, "列[T]的值中有无效的转义符[\\q]"},
        {head + "1\t2\t\ta\\N\n", 5, "无效的转义符[\\N]"},
        {head + "1\t2\t\tend\\\n", 5, "末尾有单独的反斜杠"},
        {head + "1\t2\t\ta\rb\n", 5, "值中有回车符"},
        {head + "1\t2\t\t\xff\n", 5, "这一行不是UTF-8编码的文本"},
        {QByteArray(head).replace("\n", "\r\n") + "1\t2\t\t\r\n\r\n", 6, "这一行有1个值"},
    };
    QTemporaryDir dir;
    const QString path = dir.filePath("seed.dat");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.content.toStdString());
        try {
            TableFile::parse(c.content, "seed.dat");
            // ADD_FAILURE records the failure and carries on, so one case that is wrongly accepted
            // doesn't hide the rest of the table.
            ADD_FAILURE() << "no error";
        } catch (const TableFileError& e) {
            EXPECT_EQ(e.line(), c.line) << e.what();
            EXPECT_EQ(e.source(), "seed.dat");
            const QString what = QString::fromUtf8(e.what());
            EXPECT_TRUE(what.startsWith(QStringLiteral("文件[seed.dat]第%1行：").arg(c.line))) << e.what();
            EXPECT_TRUE(what.contains(QString::fromUtf8(c.message))) << e.what();
            EXPECT_FALSE(tableErrorHasEnglish(what)) << e.what();
        }
        // The same fault and line when read a line at a time.
        try {
            // Rewrites the same file for each case. Here the source is the real path, whereas
            // parse was given just a label.
            readByLine(path, c.content);
            ADD_FAILURE() << "no error reading by line";
        } catch (const TableFileError& e) {
            EXPECT_EQ(e.line(), c.line) << e.what();
            EXPECT_EQ(e.source(), path);
            EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QString::fromUtf8(c.message))) << e.what();
        }
    }
}

// Each bad table is written over a good file, and one comparison at the end shows that none of the
// attempts touched it.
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
    // Closed so that the open at the end of the test reads what is under the path by then.
    file.close();

    // Each row breaks one rule in a table of four columns. Values aren't converted to fit: a
    // double is refused for a numeric column, which takes decimal text without an exponent, and
    // "eA==" is refused for a binary one even though it is valid Base64, since the bytes
    // themselves are expected. A lone surrogate, or a pair in the wrong order, has no UTF-8 form.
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
        // The bad row follows a good one, so a writer that put rows straight into the target would
        // have damaged it before noticing.
        TableFile bad = good;
        bad.rows.append(r.row);
        EXPECT_THROW(bad.serialize(), TableFileError);
        EXPECT_THROW(bad.write(path), TableFileError);
    }
    {
        TableFile bad = good;
        // 18446744073709551615 is an integer but lies above the qint64 maximum of
        // 9223372036854775807; a plain cast would store it as -1.
        bad.rows.append({std::numeric_limits<quint64>::max(), QString("2"), QByteArray(), QString()});
        EXPECT_THROW(bad.write(path), TableFileError);
    }

    // Names and types have to survive being read back: a tab or line break would split the line, a
    // colon ends the column name, and "A" and "a" are the same column to a lookup. There are no
    // rows in these tables, so the shape alone has to be refused.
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
        EXPECT_EQ(QString::fromUtf8(e.what()), QStringLiteral("表[T]：第2行，列[N]（类型[numeric(8,2)]）：[abc]不是有效的数字"));
    }
}

TEST(TableFile, FilesThatCannotBeReadOrWrittenAreNamedInTheProgramsWords)
{
    QTemporaryDir dir;
    const QString missing = dir.filePath("nothing.dat");
    // An empty ordinary file. Because "plain" is no folder, "plain/sub" can't be created below it,
    // which makes folder creation fail without relying on permissions.
    const QString plain = dir.filePath("plain");
    {
        QFile f(plain);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    const QString underPlain = dir.filePath("plain/sub/T.dat");
    const QList<TableFileColumn> columns{{"A", "int"}};
    const struct {
        const char* what;
        QString path;
        // The lambdas capture by reference, which works because the paths and columns are locals
        // that outlive the loop calling them.
        std::function<void()> act;
        QString expected;
    } cases[] = {
        {"a missing file read whole", missing, [&] { TableFile::read(missing); }, "无法读取（文件不存在）"},
        {"a missing file read by line", missing, [&] { TableFileReader r(missing); }, "无法读取（文件不存在）"},
        {"a folder read as a file", dir.path(), [&] { TableFile::read(dir.path()); },
         "无法读取（这是一个文件夹，不是文件）"},
        {"a folder read by line", dir.path(), [&] { TableFileReader r(dir.path()); },
         "无法读取（这是一个文件夹，不是文件）"},
        {"a folder under a file written whole", underPlain,
         [&] {
             TableFile t;
             t.tableName = "T";
             t.columns = columns;
             t.write(underPlain);
         },
         QStringLiteral("无法创建文件夹[%1]").arg(QDir::toNativeSeparators(dir.filePath("plain/sub")))},
        {"a folder under a file written by row", underPlain, [&] { TableFileWriter w(underPlain, "T", columns); },
         QStringLiteral("无法创建文件夹[%1]").arg(QDir::toNativeSeparators(dir.filePath("plain/sub")))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            c.act();
            ADD_FAILURE() << "no error";
        } catch (const TableFileError& e) {
            EXPECT_EQ(e.source(), c.path);
            EXPECT_EQ(e.line(), 0);
            EXPECT_EQ(QString::fromUtf8(e.what()),
                      QStringLiteral("文件[%1]：%2").arg(QDir::toNativeSeparators(c.path), c.expected));
            EXPECT_FALSE(tableErrorHasEnglish(e.reason())) << e.what();
        }
    }
}
