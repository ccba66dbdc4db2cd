// Spreadsheet files: the export writer (.xlsx through libxlsxwriter) and the
// reader of the first sheet of .xls (FreeXL) and .xlsx (our zip and XML reader).
#include "platform/SheetReader.h"
#include "platform/XlsxWriter.h"

#include "core/Decimal.h"
#include "lanchuan_config.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTime>

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <ostream>

#include "support/FileBytes.h"
#include "support/PeakMemory.h"
#include "support/TestHelpers.h"

using namespace lc;
using namespace lc::literals;
using lc::test::readBytes;
using lc::test::writeBytes;

namespace {

QString sampleXls()
{
    // The path is joined at compile time, so LANCHUAN_SOURCE_DATA_DIR must expand to a string
    // literal. The sample is found from the source tree, whatever the working directory of the
    // test run.
    return QStringLiteral(LANCHUAN_SOURCE_DATA_DIR "/../tests/platform/data/import-sample.xls");
}

// ---- a minimal zip writer, to build workbooks part by part ------------------

void put16(QByteArray& b, quint16 v)
{
    // Zip stores its integers low byte first, so the bytes are split by hand and the result does
    // not depend on the machine's byte order.
    b.append(char(v & 0xff));
    b.append(char(v >> 8));
}

void put32(QByteArray& b, quint32 v)
{
    // The low half goes first, so 0x04034b50 is written as 50 4B 03 04, which is "PK" followed by
    // 3 and 4.
    put16(b, quint16(v & 0xffff));
    put16(b, quint16(v >> 16));
}

// A part's bytes: `data`, then `filler` `times` times, then `tail` (a part
// that inflates far beyond what the test holds).
struct Part {
    QString name;
    QByteArray data;
    // The defaults let an ordinary part be written as just {name, data}. A filler with `times`
    // left at 0 adds nothing.
    QByteArray filler = {};
    qint64 times = 0;
    QByteArray tail = {};
};

// The part deflated a piece at a time, with its check sum and size.
QByteArray packPart(const Part& p, quint32& crc, quint32& size)
{
    z_stream zs;
    // The zeroed structure leaves zalloc, zfree and opaque null, which tells zlib to use its own
    // allocator. This must come before deflateInit2.
    std::memset(&zs, 0, sizeof zs);
    // Negative window bits give a raw deflate stream without the zlib header and trailer. Zip
    // method 8 expects exactly that, because the check sum and sizes stand in the zip headers.
    deflateInit2(&zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    QByteArray out;
    uLong sum = crc32(0L, Z_NULL, 0);
    qint64 total = 0;
    char buffer[1 << 16];
    const auto feed = [&](const QByteArray& piece, int flush) {
        // The sum runs over the uncompressed bytes, as zip requires. An empty piece still needs a
        // non-null pointer, which QByteArray gives: crc32 with a null buffer returns the start
        // value and would lose the sum so far.
        sum = crc32(sum, reinterpret_cast<const Bytef*>(piece.constData()), uInt(piece.size()));
        total += piece.size();
        // zlib's next_in is not const in its usual declaration, hence the cast. deflate only reads
        // from it.
        zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(piece.constData()));
        zs.avail_in = uInt(piece.size());
        // A full output buffer means deflate may hold more output, so it is called again until
        // some room is left. By then the piece is wholly consumed and `buffer` and `piece` can be
        // reused. An empty piece without a flush makes one call that adds nothing.
        do {
            zs.next_out = reinterpret_cast<Bytef*>(buffer);
            zs.avail_out = sizeof buffer;
            deflate(&zs, flush);
            out.append(buffer, qsizetype(sizeof buffer - zs.avail_out));
        } while (zs.avail_out == 0);
    };
    feed(p.data, Z_NO_FLUSH);
    // The same small filler is fed again and again, so a part of hundreds of megabytes is
    // compressed without ever being held in memory.
    for (qint64 i = 0; i < p.times; ++i)
        feed(p.filler, Z_NO_FLUSH);
    // The tail is fed even when it is empty, because Z_FINISH is what makes deflate write its last
    // block. Without it the stream would be cut short.
    feed(p.tail, Z_FINISH);
    deflateEnd(&zs);
    crc = quint32(sum);
    // The zip fields hold 32 bits, so a part must stay below 4 GiB. The largest one built here is
    // about 270 MiB.
    size = quint32(total);
    return out;
}

// Builds the archive in one pass: each part's local header and data go straight into `zip`, while
// its directory entry collects in `directory` and is appended after the last part. The order of
// the parts is kept, and tests that patch the last entry rely on that.
QByteArray makeZip(const QList<Part>& parts)
{
    QByteArray zip;
    QByteArray directory;
    for (const Part& p : parts) {
        const QByteArray name = p.name.toUtf8();
        quint32 crc = 0;
        quint32 size = 0;
        const QByteArray packed = packPart(p, crc, size);
        // The offset is taken before the local header is appended, since the directory entry must
        // point at the header's first byte and not at the data.
        const quint32 offset = quint32(zip.size());
        // The local header holds the signature, version needed, flags, method 8 (deflate), time
        // and date, check sum, packed size, full size, name length and extra length. Flags of 0
        // mean the sizes stand here and not in a record after the data.
        put32(zip, 0x04034b50);
        put16(zip, 20);
        put16(zip, 0);
        put16(zip, 8);
        // One 32-bit zero fills the two 16-bit fields for time and date.
        put32(zip, 0);
        put32(zip, crc);
        put32(zip, quint32(packed.size()));
        put32(zip, size);
        // The length counts UTF-8 bytes and not characters, so it is taken from the encoded name.
        put16(zip, quint16(name.size()));
        put16(zip, 0);
        zip += name + packed;

        // The directory entry repeats the local header's values but has two version fields at its
        // start. That puts the check sum at byte 16: 4 for the signature, then four 2-byte fields,
        // then 4 for time and date.
        put32(directory, 0x02014b50);
        put16(directory, 20);
        put16(directory, 20);
        put16(directory, 0);
        put16(directory, 8);
        put32(directory, 0);
        put32(directory, crc);
        put32(directory, quint32(packed.size()));
        put32(directory, size);
        put16(directory, quint16(name.size()));
        // These zeros are the extra length, comment length, disk number and internal attributes,
        // followed by the 4-byte external attributes.
        put16(directory, 0);
        put16(directory, 0);
        put16(directory, 0);
        put16(directory, 0);
        put32(directory, 0);
        put32(directory, offset);
        directory += name;
    }
    // Taken before the directory is appended, so it is the offset of the first directory entry
    // that the end record must give.
    const quint32 dirOffset = quint32(zip.size());
    zip += directory;
    // The end record is 22 bytes with its empty comment. A reader finds the directory through it,
    // so cutting the end off a file makes the directory unreachable.
    put32(zip, 0x06054b50);
    put16(zip, 0);
    put16(zip, 0);
    // The number of parts is written twice: the entries on this disk and the entries in all. They
    // are the same for an archive in one piece.
    put16(zip, quint16(parts.size()));
    put16(zip, quint16(parts.size()));
    put32(zip, quint32(directory.size()));
    put32(zip, dirOffset);
    put16(zip, 0);
    return zip;
}

const char* const kRootRels =
    R"(<?xml version="1.0" encoding="UTF-8"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">
<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/>
</Relationships>)";

// A workbook whose first tab ("资料") is the part sheet2.xml, with the given
// shared strings, styles and worksheet XML.
QList<Part> workbookParts(const QByteArray& sheetXml, const QByteArray& sharedStrings, const QByteArray& styles,
                          bool date1904 = false)
{
    // The first tab has sheetId 2 and refers to rId7, while the second tab is called Sheet1 and
    // has rId1. Going by sheetId or by part name would thus pick the wrong sheet; only the tab
    // order followed through the relationship gives the right one.
    const QByteArray workbook =
        QByteArray(R"(<?xml version="1.0" encoding="UTF-8"?>
<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)")
        + (date1904 ? R"(<workbookPr date1904="1"/>)" : "")
        + R"(<sheets><sheet name="资料" sheetId="2" r:id="rId7"/><sheet name="Sheet1" sheetId="1" r:id="rId1"/></sheets></workbook>)";
    // The two worksheet targets are written differently: "worksheets/sheet1.xml" is relative to
    // the workbook's folder, while "/xl/worksheets/sheet2.xml" starts at the root of the package.
    // The tests need the second form resolved to reach their sheet.
    const QByteArray rels = R"(<?xml version="1.0" encoding="UTF-8"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">
<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/>
<Relationship Id="rId7" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="/xl/worksheets/sheet2.xml"/>
<Relationship Id="rId8" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" Target="sharedStrings.xml"/>
<Relationship Id="rId9" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/>
</Relationships>)";
    // A decoy: if the second tab were read by mistake, A1 would hold 99 and the expected cells
    // would not match.
    const QByteArray otherSheet = R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData><row r="1"><c r="A1"><v>99</v></c></row></sheetData></worksheet>)";
    // Tests use these positions: 1 is the workbook, 4 the shared strings, 5 the styles, and the
    // tested worksheet is last. A part added or moved here means changing those places too.
    return {{QStringLiteral("_rels/.rels"), kRootRels},
            {QStringLiteral("xl/workbook.xml"), workbook},
            {QStringLiteral("xl/_rels/workbook.xml.rels"), rels},
            {QStringLiteral("xl/worksheets/sheet1.xml"), otherSheet},
            {QStringLiteral("xl/sharedStrings.xml"), sharedStrings},
            {QStringLiteral("xl/styles.xml"), styles},
            {QStringLiteral("xl/worksheets/sheet2.xml"), sheetXml}};
}

// A cell's s attribute is an index into cellXfs: 0 is general, 1 the custom date with 年月日, 2, 3
// and 4 the built-in formats 14 (date), 21 (time) and 22 (date and time), and 5 the custom amount
// in 元. The built-in ones have no format code in the file, so the reader has to know them.
const QByteArray kStyles = R"(<?xml version="1.0" encoding="UTF-8"?>
<styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">
<numFmts count="2"><numFmt numFmtId="164" formatCode="yyyy&quot;年&quot;m&quot;月&quot;d&quot;日&quot;"/><numFmt numFmtId="165" formatCode="0.00&quot;元&quot;"/></numFmts>
<cellXfs count="6"><xf numFmtId="0"/><xf numFmtId="164"/><xf numFmtId="14"/><xf numFmtId="21"/><xf numFmtId="22"/><xf numFmtId="165"/></cellXfs>
</styleSheet>)";

// Index 0 is plain text, 1 is rich text in two runs with a phonetic run after them, and 2 is
// empty. The first run ends in a space that xml:space="preserve" keeps, so the joined text is "华为
// 手机". An index of 3 or more is out of range.
const QByteArray kSharedStrings = R"(<?xml version="1.0" encoding="UTF-8"?>
<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" count="3" uniqueCount="3">
<si><t>编码</t></si>
<si><r><rPr><b/></rPr><t xml:space="preserve">华为 </t></r><r><t>手机</t></r><rPh sb="0" eb="2"><t>ホアウェイ</t></rPh></si>
<si><t></t></si>
</sst>)";

// GoogleTest makes a new fixture object for each test, so every test starts with an empty folder
// of its own and its files go away with it.
class SpreadsheetTest : public testing::Test {
protected:
    QString file(const QString& name) const { return dir.filePath(name); }

    // The reader's error for a file with these bytes ("" when it was read).
    QString readError(const QByteArray& bytes)
    {
        // The name ends in .xlsx whatever the bytes are, even for .xls content. The errors
        // expected for such bytes therefore depend on the content being looked at, not the
        // extension.
        const QString path = file(QStringLiteral("damaged.xlsx"));
        writeBytes(path, bytes);
        // Only SheetReadError is turned into text. An exception of another type passes through and
        // fails the calling test.
        try {
            readFirstSheet(path);
        } catch (const SheetReadError& e) {
            return e.message();
        }
        return {};
    }
    // The same through the row-by-row read.
    QString rowReadError(const QByteArray& bytes)
    {
        const QString path = file(QStringLiteral("damaged.xlsx"));
        writeBytes(path, bytes);
        try {
            // The callback asks to go on after each row, so the read runs to the end of the sheet
            // and damage behind the first rows is reached as well.
            forEachSheetRow(path, [](int, const SheetRow&) { return true; });
        } catch (const SheetReadError& e) {
            return e.message();
        }
        return {};
    }

    QTemporaryDir dir;
};

// Gives a row's texts without the empty ones at its end, so rows compare equal whatever the width
// of their sheets. Gaps inside the row stay: "x", "", "3", "" becomes "x", "", "3".
QStringList rowTexts(const Sheet& sheet, int row)
{
    QStringList texts;
    for (int c = 0; c < sheet.columnCount(); ++c)
        texts << sheet.cell(row, c).text;
    while (!texts.isEmpty() && texts.last().isEmpty())
        texts.removeLast();
    return texts;
}

} // namespace

// ---- export ---------------------------------------------------------------------

TEST_F(SpreadsheetTest, ExportedTableReadsBackWithoutItsTitle)
{
    SheetTable table;
    table.title = QStringLiteral("商品资料");
    // The number after a Decimal type is its count of places, which the cell formats expected
    // below reflect: 2 gives "0.00" and 4 gives "0.0000".
    table.columns = {{QStringLiteral("编码"), SheetColumnType::Text},
                     {QStringLiteral("名称"), SheetColumnType::Text},
                     {QStringLiteral("数量"), SheetColumnType::Integer},
                     {QStringLiteral("单价"), SheetColumnType::Decimal, 2},
                     {QStringLiteral("折扣率"), SheetColumnType::Decimal, 4},
                     {QStringLiteral("日期"), SheetColumnType::Date},
                     {QStringLiteral("制单时间"), SheetColumnType::DateTime},
                     {QStringLiteral("时刻"), SheetColumnType::Time}};
    const QDateTime stamp(QDate(2024, 3, 12), QTime(14, 5, 9));
    // The third row gives text to a decimal and a date column, and a date to a date-time column;
    // these are expected back as a number, a date and midnight of that day. 1900-01-01 and
    // 1900-03-01 lie on either side of the 29 February 1900 that Excel's day count wrongly
    // includes. The last row has 19 digits, more than a double holds exactly, and a day before
    // Excel's first date.
    table.rows = {
        {QStringLiteral("001"), QStringLiteral("华为 Mate 60 \"旗舰\""), 12, (1999.5_dec).toVariant(),
         (0.0125_dec).toVariant(), QDate(2024, 2, 29), stamp, QTime(23, 59, 59)},
        // Empty cells of every kind; a short row.
        {QVariant(), QString(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant()},
        {QStringLiteral("6901234567890"), QStringLiteral("负数"), -7, (-0.1_dec).toVariant(), QStringLiteral("3.14159"),
         QStringLiteral("1900-03-01"), QDate(1900, 1, 1)},
        // Values a number or date column cannot hold as such go in as text.
        {QStringLiteral("x"), QString(), qint64(1234567890123456789LL), QStringLiteral("待定"), 0.5,
         QDate(1899, 12, 31)},
    };
    const QString path = file(QStringLiteral("商品资料.xlsx"));
    writeXlsxTable(path, table);

    const Sheet sheet = readFirstSheet(path);
    EXPECT_EQ(sheet.name, QStringLiteral("Sheet1"));
    // Eight columns run from A to H, so the title's merged range ends at H1.
    EXPECT_EQ(sheet.mergedRanges, QStringList{QStringLiteral("A1:H1")});
    EXPECT_EQ(sheet.cell(0, 0).text, QStringLiteral("商品资料"));
    EXPECT_EQ(rowTexts(sheet, 1), (QStringList{QStringLiteral("编码"), QStringLiteral("名称"), QStringLiteral("数量"),
                                               QStringLiteral("单价"), QStringLiteral("折扣率"), QStringLiteral("日期"),
                                               QStringLiteral("制单时间"), QStringLiteral("时刻")}));
    // Title, header and four data rows. The row without values still takes its place because a row
    // follows it. The check is fatal since the loop below relies on these rows.
    ASSERT_EQ(sheet.rows.size(), 6);

    struct Expected {
        SheetCellType type;
        QString text;
        QString format;
    };
    // The texts are the stored values, not what the format would show: -0.1 under "0.00" stays
    // "-0.1" and 3.14159 under "0.0000" keeps all its digits. Values that went in as text carry
    // the format "@", and the empty inner list stands for a row in which no column has a value.
    const QList<QList<Expected>> expected = {
        {{SheetCellType::Text, QStringLiteral("001"), QStringLiteral("@")},
         {SheetCellType::Text, QStringLiteral("华为 Mate 60 \"旗舰\""), QStringLiteral("@")},
         {SheetCellType::Number, QStringLiteral("12"), QStringLiteral("0_ ")},
         {SheetCellType::Number, QStringLiteral("1999.5"), QStringLiteral("0.00")},
         {SheetCellType::Number, QStringLiteral("0.0125"), QStringLiteral("0.0000")},
         {SheetCellType::Date, QStringLiteral("2024-02-29"), QStringLiteral("yyyy-mm-dd")},
         {SheetCellType::DateTime, QStringLiteral("2024-03-12 14:05:09"), QStringLiteral("yyyy-mm-dd hh:mm:ss")},
         {SheetCellType::Time, QStringLiteral("23:59:59"), QStringLiteral("hh:mm:ss")}},
        {},
        {{SheetCellType::Text, QStringLiteral("6901234567890"), QStringLiteral("@")},
         {SheetCellType::Text, QStringLiteral("负数"), QStringLiteral("@")},
         {SheetCellType::Number, QStringLiteral("-7"), QStringLiteral("0_ ")},
         {SheetCellType::Number, QStringLiteral("-0.1"), QStringLiteral("0.00")},
         {SheetCellType::Number, QStringLiteral("3.14159"), QStringLiteral("0.0000")},
         {SheetCellType::Date, QStringLiteral("1900-03-01"), QStringLiteral("yyyy-mm-dd")},
         {SheetCellType::DateTime, QStringLiteral("1900-01-01 00:00:00"), QStringLiteral("yyyy-mm-dd hh:mm:ss")}},
        {{SheetCellType::Text, QStringLiteral("x"), QStringLiteral("@")},
         {SheetCellType::Empty, QString(), QString()},
         {SheetCellType::Text, QStringLiteral("1234567890123456789"), QStringLiteral("@")},
         {SheetCellType::Text, QStringLiteral("待定"), QStringLiteral("@")},
         {SheetCellType::Number, QStringLiteral("0.5"), QStringLiteral("0.0000")},
         {SheetCellType::Text, QStringLiteral("1899-12-31"), QStringLiteral("@")}},
    };
    for (int r = 0; r < expected.size(); ++r) {
        // The loop goes over all the table's columns and not just the expected ones, so columns
        // that a short row left out are checked to be empty.
        for (int c = 0; c < table.columns.size(); ++c) {
            SCOPED_TRACE(testing::Message() << "data row " << r << " column " << c);
            // Data starts two rows down, below the title and the header.
            const SheetCell& cell = sheet.cell(r + 2, c);
            if (c >= expected[r].size()) {
                EXPECT_TRUE(cell.isEmpty()) << cell.text.toStdString();
                continue;
            }
            EXPECT_EQ(cell.type, expected[r][c].type);
            EXPECT_EQ(cell.text, expected[r][c].text);
            EXPECT_EQ(cell.format, expected[r][c].format);
        }
    }
    // A decimal comes back as the same exact value.
    EXPECT_EQ(Decimal::fromString(sheet.cell(2, 3).text), 1999.50_dec);
}

// A table written a row at a time reads back as the one written whole, and
// a sheet read a row at a time gives the rows with a value, in order, until
// the reader stops.
TEST_F(SpreadsheetTest, RowAtATimeWritesAndReadsTheSameCells)
{
    SheetTable table;
    table.title = QStringLiteral("库存");
    table.columns = {{QStringLiteral("编码"), SheetColumnType::Text},
                     {QStringLiteral("数量"), SheetColumnType::Integer},
                     {QStringLiteral("金额"), SheetColumnType::Decimal, 4},
                     {QStringLiteral("入库日期"), SheetColumnType::DateTime}};
    // Every seventh quantity is missing, which leaves gaps inside rows. Amounts go in as text such
    // as "12.2500", and i % 365 keeps the dates between 1 January and 30 December 2024.
    for (int i = 0; i < 3000; ++i)
        table.rows << QVariantList{QStringLiteral("G%1").arg(i), i % 7 == 0 ? QVariant() : QVariant(i),
                                   QStringLiteral("%1.2500").arg(i),
                                   QDateTime(QDate(2024, 1, 1).addDays(i % 365), QTime(8, 30, 0))};
    table.rows[5] = {QVariant(), QString(), QVariant(), QVariant()}; // a row with no value
    const QString whole = file(QStringLiteral("whole.xlsx"));
    const QString byRow = file(QStringLiteral("rows.xlsx"));
    writeXlsxTable(whole, table);
    {
        // The whole table is passed in, rows included. As the row counts compared below must
        // agree, the constructor may take the title and columns from it but must not write the
        // rows itself.
        XlsxTableWriter writer(byRow, table);
        for (const QVariantList& row : table.rows)
            writer.add(row);
        EXPECT_FALSE(QFileInfo::exists(byRow)); // only at commit
        writer.commit();
    }
    const Sheet expected = readFirstSheet(whole);
    const Sheet written = readFirstSheet(byRow);
    // Fatal, because the loop below uses the same row index for both sheets.
    ASSERT_EQ(written.rows.size(), expected.rows.size());
    for (int r = 0; r < expected.rows.size(); ++r)
        EXPECT_EQ(rowTexts(written, r), rowTexts(expected, r)) << r;

    // Collects the row numbers given to the callback. They count from 0 at the top of the sheet,
    // so 0 is the title and 1 the header.
    QList<int> seen;
    forEachSheetRow(byRow, [&](int r, const SheetRow& cells) {
        seen << r;
        // The single row is wrapped in a sheet of its own so that rowTexts can be used on it. Its
        // width may differ from the full sheet's, which the trimming of empty ends evens out.
        Sheet one;
        one.rows << cells;
        EXPECT_EQ(rowTexts(one, 0), rowTexts(expected, r)) << r;
        return true;
    });
    // 3002 rows stand in the sheet, so 3001 calls are expected.
    ASSERT_EQ(seen.size(), expected.rows.size() - 1); // all but the row with no value
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    // Table row 5 is sheet row 7 after the title and header, and it must be the one that was
    // passed over.
    EXPECT_FALSE(seen.contains(2 + 5));
    int read = 0;
    // The first call makes `read` 1 and asks for more; the second makes it 2 and returns false. A
    // third call would show up as 3.
    forEachSheetRow(byRow, [&](int, const SheetRow&) { return ++read < 2; });
    EXPECT_EQ(read, 2);

    // Rows out of order can be read whole, not a row at a time.
    const QByteArray backwards = makeZip(workbookParts(
        R"(<worksheet><sheetData><row r="3"><c r="A3"><v>3</v></c></row><row r="2"><c r="A2"><v>2</v></c></row></sheetData></worksheet>)",
        kSharedStrings, kStyles));
    EXPECT_EQ(readError(backwards), QString());
    // Once row 3 has been handed to the callback, row 2 can no longer come before it, so the
    // row-by-row read must refuse the sheet with an error naming both rows.
    EXPECT_TRUE(rowReadError(backwards).contains(QStringLiteral("第2行在第3行之后"))) << rowReadError(backwards).toStdString();
}

TEST_F(SpreadsheetTest, TitleSpansExactlyTheColumnsGiven)
{
    // 0 and 1 are the cases without a merged range, since a range of one cell is nothing to merge.
    // 3 gives A1:C1.
    for (int columns : {0, 1, 3}) {
        SCOPED_TRACE(columns);
        SheetTable table;
        table.title = QStringLiteral("标题");
        for (int c = 0; c < columns; ++c)
            table.columns.append({QStringLiteral("列%1").arg(c + 1)});
        const QString path = file(QStringLiteral("t%1.xlsx").arg(columns));
        writeXlsxTable(path, table);
        const Sheet sheet = readFirstSheet(path);
        EXPECT_EQ(sheet.cell(0, 0).text, QStringLiteral("标题"));
        EXPECT_EQ(sheet.mergedRanges, columns > 1 ? QStringList{QStringLiteral("A1:C1")} : QStringList());
        // With no columns at all, the title in A1 still makes the sheet one column wide.
        EXPECT_EQ(sheet.columnCount(), std::max(columns, 1));
    }
}

TEST_F(SpreadsheetTest, FailedExportNamesTheFileAndKeepsTheOldOne)
{
    SheetTable table;
    table.title = QStringLiteral("旧");
    table.columns = {{QStringLiteral("名称")}};
    const QString path = file(QStringLiteral("导出.xlsx"));
    writeXlsxTable(path, table);
    const QByteArray before = readBytes(path);

    table.title = QStringLiteral("新");
    // 40000 characters exceed the 32767 that an Excel cell can hold. The cell is A3, below the
    // title in row 1 and the header in row 2, which is what the error has to name.
    table.rows = {{QString(40000, u'长')}};
    try {
        writeXlsxTable(path, table);
        FAIL() << "an over-long cell was written";
    } catch (const XlsxWriteError& e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("保存Excel文件[") + path + QStringLiteral("]失败！原因：")))
            << e.message().toStdString();
        EXPECT_TRUE(e.message().contains(QStringLiteral("A3"))) << e.message().toStdString();
    }
    // The earlier export must survive byte for byte, so a failed write may not touch the target
    // file.
    EXPECT_EQ(readBytes(path), before);
    // Hidden files are listed too, so a temporary file left behind by the failed write would be
    // noticed even if its name began with a dot.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("导出.xlsx")});

    // The table still holds the over-long cell, yet the error expected here is about the missing
    // folder, so that problem has to be reported ahead of the cell.
    const QString nowhere = file(QStringLiteral("没有/导出.xlsx"));
    try {
        writeXlsxTable(nowhere, table);
        FAIL() << "wrote into a missing folder";
    } catch (const XlsxWriteError& e) {
        EXPECT_TRUE(e.message().contains(nowhere)) << e.message().toStdString();
        EXPECT_TRUE(e.message().contains(QStringLiteral("不存在"))) << e.message().toStdString();
    }
}

TEST(SpreadsheetExport, FileNameFromTitle)
{
    EXPECT_EQ(exportFileName(QStringLiteral("商品资料")), QStringLiteral("商品资料.xlsx"));
    // The outer spaces are trimmed and the three characters that file names cannot hold on Windows
    // become underscores: "销售/退货:汇总?" gives "销售_退货_汇总_". An empty title falls back to "导出".
    EXPECT_EQ(exportFileName(QStringLiteral(" 销售/退货:汇总? ")), QStringLiteral("销售_退货_汇总_.xlsx"));
    EXPECT_EQ(exportFileName(QString()), QStringLiteral("导出.xlsx"));
}

// ---- reading ----------------------------------------------------------------------

TEST(SpreadsheetNumbers, ShownAsPlainDigitsWithFifteenSignificantDigits)
{
    // Rounding to 15 digits removes the noise of binary fractions: 0.1 + 0.2 is
    // 0.30000000000000004 as a double and shows as "0.3". Very large and very small values must
    // come without an exponent, and negative zero without its sign. 123456789012.345 has exactly
    // 15 digits and keeps them all.
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {6901234567890.0, "6901234567890"},
        {6920000000017.0, "6920000000017"},
        {1.2345e18, "1234500000000000000"},
        {2.2999999999999998, "2.3"},
        {0.1 + 0.2, "0.3"},
        {-0.5, "-0.5"},
        {1e-7, "0.0000001"},
        {-0.0, "0"},
        {123456789012.345, "123456789012.345"},
        {5999.5, "5999.5"},
        {100, "100"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sheetNumberText(c.value), QString::fromLatin1(c.text)) << c.text;
    // NaN has no digits to show and gives an empty text.
    EXPECT_TRUE(sheetNumberText(std::numeric_limits<double>::quiet_NaN()).isEmpty());
}

TEST(SpreadsheetRead, XlsFirstSheetWithCodesDatesAndEmptyRows)
{
    const Sheet sheet = readFirstSheet(sampleXls());
    EXPECT_EQ(sheet.name, QStringLiteral("Sheet1"));
    // Fatal, because the checks below index rows directly.
    ASSERT_EQ(sheet.rows.size(), 6);
    EXPECT_EQ(rowTexts(sheet, 0), (QStringList{QStringLiteral("编码"), QStringLiteral("名称"), QStringLiteral("条码"),
                                               QStringLiteral("单价"), QStringLiteral("数量"), QStringLiteral("日期"),
                                               QStringLiteral("备注")}));
    EXPECT_EQ(rowTexts(sheet, 1), (QStringList{QStringLiteral("001"), QStringLiteral("华为 Mate 60"),
                                               QStringLiteral("6901234567890"), QStringLiteral("5999.5"),
                                               QStringLiteral("2"), QStringLiteral("2024-03-12"), QStringLiteral("首批")}));
    // A blank row between others is kept as an empty row, so the index in `rows` stays the row's
    // position in the sheet.
    EXPECT_TRUE(sheet.rows[2].isEmpty());
    EXPECT_EQ(sheet.cell(3, 2).type, SheetCellType::Number);
    EXPECT_TRUE(sheet.cell(3, 2).isInteger());
    // A 13-digit barcode stored as a number has to come out in full digits, not as 6.92E+12.
    EXPECT_EQ(sheet.cell(3, 2).text, QStringLiteral("6920000000017"));
    EXPECT_EQ(sheet.cell(3, 3).text, QStringLiteral("0.1"));
    EXPECT_EQ(sheet.cell(3, 5).type, SheetCellType::DateTime);
    EXPECT_EQ(sheet.cell(3, 5).text, QStringLiteral("2024-03-13 10:30:00"));
    EXPECT_EQ(sheet.cell(1, 5).type, SheetCellType::Date);
    EXPECT_TRUE(sheet.rows[4].isEmpty());
    EXPECT_EQ(sheet.cell(5, 0).type, SheetCellType::Number);
    EXPECT_EQ(sheet.cell(5, 2).type, SheetCellType::Text);
    // This code is stored as text, so its leading zeros must survive.
    EXPECT_EQ(sheet.cell(5, 2).text, QStringLiteral("00123"));
}

TEST_F(SpreadsheetTest, XlsxCellKindsStylesAndReferences)
{
    // The tags carry the prefix x:, so elements must be found whatever their prefix. In row 5 the
    // first five cells have no reference and take columns A to E in turn, then AB5 jumps to index
    // 27 (1 × 26 + 2, counted from 0). The last row has no number and follows as row 6. C2 holds a
    // formula, whose stored result is the value to read.
    const QByteArray sheetXml = R"(<?xml version="1.0" encoding="UTF-8"?>
<x:worksheet xmlns:x="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><x:sheetData>
<x:row r="1"><x:c r="A1" t="s"><x:v>0</x:v></x:c><x:c r="C1" t="s"><x:v>1</x:v></x:c><x:c r="D1" t="s"><x:v>2</x:v></x:c></x:row>
<x:row r="2"><x:c r="A2"><x:v>6.9012345678900E+12</x:v></x:c><x:c r="B2" t="inlineStr"><x:is><x:t>行内</x:t></x:is></x:c>
  <x:c r="C2" t="str"><x:f>A1&amp;"x"</x:f><x:v>编码x</x:v></x:c><x:c r="D2" t="b"><x:v>1</x:v></x:c><x:c r="E2" t="e"><x:v>#N/A</x:v></x:c></x:row>
<x:row r="5"><x:c s="1"><x:v>45363</x:v></x:c><x:c s="2"><x:v>45363.5</x:v></x:c><x:c s="3"><x:v>0.75</x:v></x:c>
  <x:c s="4"><x:v>45363.25</x:v></x:c><x:c s="5"><x:v>2.2999999999999998</x:v></x:c><x:c r="AB5"><x:v>-1E-3</x:v></x:c></x:row>
<x:row><x:c r="A6" s="1"/><x:c r="B6" t="s"><x:v>2</x:v></x:c></x:row>
</x:sheetData><x:mergeCells count="1"><x:mergeCell ref="A1:B1"/></x:mergeCells></x:worksheet>)";
    const QString path = file(QStringLiteral("kinds.xlsx"));
    writeBytes(path, makeZip(workbookParts(sheetXml, kSharedStrings, kStyles)));

    const Sheet sheet = readFirstSheet(path);
    EXPECT_EQ(sheet.name, QStringLiteral("资料")); // the first tab, not the part named sheet1
    EXPECT_EQ(sheet.mergedRanges, QStringList{QStringLiteral("A1:B1")});
    ASSERT_EQ(sheet.rows.size(), 5); // row 6 holds only empty cells

    // Serial 45363 is 2024-03-12 and its fraction is the time of day, so .25 is 06:00 and 0.75 is
    // 18:00. The cell with 45363.5 has a plain date format, yet its fraction makes it a DateTime.
    // Rows 3 and 4 are absent from the XML and read as empty.
    const struct {
        int row, column;
        SheetCellType type;
        const char* text;
    } cells[] = {
        {0, 0, SheetCellType::Text, "编码"},
        {0, 1, SheetCellType::Empty, ""},
        {0, 2, SheetCellType::Text, "华为 手机"}, // runs joined, the phonetic run left out
        {0, 3, SheetCellType::Empty, ""},         // an empty shared string
        {1, 0, SheetCellType::Number, "6901234567890"},
        {1, 1, SheetCellType::Text, "行内"},
        {1, 2, SheetCellType::Text, "编码x"},
        {1, 3, SheetCellType::Boolean, "TRUE"},
        {1, 4, SheetCellType::Error, "#N/A"},
        {2, 0, SheetCellType::Empty, ""},
        {4, 0, SheetCellType::Date, "2024-03-12"},
        {4, 1, SheetCellType::DateTime, "2024-03-12 12:00:00"},
        {4, 2, SheetCellType::Time, "18:00:00"},
        {4, 3, SheetCellType::DateTime, "2024-03-12 06:00:00"},
        {4, 4, SheetCellType::Number, "2.3"},
        {4, 27, SheetCellType::Number, "-0.001"},
    };
    for (const auto& c : cells) {
        SCOPED_TRACE(testing::Message() << "row " << c.row << " column " << c.column);
        EXPECT_EQ(sheet.cell(c.row, c.column).type, c.type);
        EXPECT_EQ(sheet.cell(c.row, c.column).text, QString::fromUtf8(c.text));
    }
    EXPECT_EQ(sheet.cell(4, 4).format, QStringLiteral("0.00\"元\""));
    // Up to AB the row has 28 cells, so the gap from F to AA is filled with empty ones.
    EXPECT_EQ(sheet.rows[4].size(), 28);
}

TEST_F(SpreadsheetTest, Xlsx1904DateSystem)
{
    // In this system day 0 is 1904-01-01, which is 1462 days later than in the 1900 system.
    // 2024-03-12 is therefore 45363 - 1462 = 43901.
    const QByteArray sheetXml = R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>
<row r="1"><c r="A1" s="2"><v>0</v></c><c r="B1" s="2"><v>43901</v></c></row></sheetData></worksheet>)";
    const QString path = file(QStringLiteral("1904.xlsx"));
    writeBytes(path, makeZip(workbookParts(sheetXml, kSharedStrings, kStyles, true)));
    const Sheet sheet = readFirstSheet(path);
    EXPECT_EQ(sheet.cell(0, 0).text, QStringLiteral("1904-01-01"));
    EXPECT_EQ(sheet.cell(0, 1).text, QStringLiteral("2024-03-12"));
}

TEST_F(SpreadsheetTest, DamagedFilesAreRefusedWithAClearReason)
{
    SheetTable table;
    table.title = QStringLiteral("完好");
    table.columns = {{QStringLiteral("名称")}};
    table.rows = {{QStringLiteral("值")}};
    const QString good = file(QStringLiteral("good.xlsx"));
    writeXlsxTable(good, table);
    const QByteArray xlsx = readBytes(good);
    const QByteArray xls = readBytes(sampleXls());
    // If either file came back empty, the truncated cases below would merely repeat the empty-file
    // case, so the test stops here.
    ASSERT_FALSE(xlsx.isEmpty());
    ASSERT_FALSE(xls.isEmpty());

    const QByteArray goodSheet = R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData><row r="1"><c r="A1"><v>1</v></c></row></sheetData></worksheet>)";
    // A zip whose last part's compressed data is flipped.
    QByteArray flipped = makeZip(workbookParts(goodSheet, kSharedStrings, kStyles));
    {
        // The search runs backwards from the first directory entry, so it finds the name in the
        // part's local header and not its copy in the directory.
        const qsizetype at = flipped.lastIndexOf("xl/worksheets/sheet2.xml", flipped.indexOf("PK\x01\x02"));
        // The name is 24 bytes long and no extra field follows it, so at + 24 is the first byte of
        // compressed data. Ten bytes are inverted there, while the headers stay intact.
        for (qsizetype i = at + 24; i < at + 34; ++i)
            flipped[i] = char(~flipped[i]);
    }
    QList<Part> noWorkbook = workbookParts(goodSheet, kSharedStrings, kStyles);
    // Position 1 is xl/workbook.xml. The relationships still point to it.
    noWorkbook.removeAt(1);

    // Each reason is a piece of the full message. Cutting 30 bytes removes the 22-byte end record
    // and thus the way to the directory, while the changed signature leaves the end record intact
    // but spoils the entries. String index 7 is beyond the three shared strings, and A0 is no cell
    // because rows count from 1.
    const struct {
        const char* what;
        QByteArray bytes;
        const char* reason;
    } cases[] = {
        {"empty file", QByteArray(), "不是Excel工作簿"},
        {"text file", QByteArray("编码,名称\n001,手机\n"), "不是Excel工作簿"},
        {"truncated xlsx", xlsx.left(xlsx.size() - 30), "找不到压缩目录"},
        {"zip head only", xlsx.left(100), "找不到压缩目录"},
        {"broken directory", QByteArray(xlsx).replace("PK\x01\x02", "PK\x01\x09"), "压缩目录损坏"},
        {"flipped data", flipped, "xl/worksheets/sheet2.xml"},
        {"no workbook", makeZip(noWorkbook), "缺少工作簿"},
        {"bad XML", makeZip(workbookParts("<worksheet><sheetData><row><c><v>1</v></row>", kSharedStrings, kStyles)),
         "xl/worksheets/sheet2.xml第1行：XML格式不正确"},
        {"bad string index",
         makeZip(workbookParts(R"(<worksheet><sheetData><row><c t="s"><v>7</v></c></row></sheetData></worksheet>)",
                               kSharedStrings, kStyles)),
         "共享字符串编号[7]"},
        {"bad reference",
         makeZip(workbookParts(R"(<worksheet><sheetData><row><c r="A0"><v>1</v></c></row></sheetData></worksheet>)",
                               kSharedStrings, kStyles)),
         "单元格引用[A0]"},
        {"bad number",
         makeZip(workbookParts(R"(<worksheet><sheetData><row><c r="B2"><v>12abc</v></c></row></sheetData></worksheet>)",
                               kSharedStrings, kStyles)),
         "B2的数值[12abc]"},
        {"truncated xls", xls.left(1536), "文件已损坏"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString error = readError(c.bytes);
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.reason))) << error.toStdString();
        // Both ways of reading must give the same reason for the same damage.
        const QString rowError = rowReadError(c.bytes);
        EXPECT_TRUE(rowError.contains(QString::fromUtf8(c.reason))) << rowError.toStdString();
    }
    // Read a row at a time, a sheet part cut short or with a wrong check sum
    // is refused too (the whole part is not unpacked first).
    QByteArray wrongSum = makeZip(workbookParts(goodSheet, kSharedStrings, kStyles));
    {
        // The last directory entry belongs to the tested worksheet, and its check sum starts at
        // byte 16. The local header keeps the right value, so the refusal depends on the sum in
        // the directory. An inverted byte is certain to differ from the original.
        const qsizetype entry = wrongSum.lastIndexOf("PK\x01\x02");
        wrongSum[entry + 16] = char(~wrongSum[entry + 16]);
    }
    EXPECT_TRUE(rowReadError(wrongSum).contains(QStringLiteral("xl/worksheets/sheet2.xml校验失败")))
        << rowReadError(wrongSum).toStdString();

    try {
        readFirstSheet(file(QStringLiteral("missing.xlsx")));
        FAIL() << "read a missing file";
    } catch (const SheetReadError& e) {
        // Compared whole, not by a part: the message is the reason alone, without the path.
        EXPECT_EQ(e.message(), QStringLiteral("文件不存在"));
    }
}

// A small workbook whose parts inflate to hundreds of megabytes (one text,
// a comment or CDATA section, shared strings, a row, styles) is refused
// with a reason, in little memory, whether read whole or a row at a time;
// Excel's longest cell still reads.
TEST_F(SpreadsheetTest, InflatingWorkbooksAreRefusedInLittleMemory)
{
    constexpr qint64 kMiB = 1024 * 1024;
    const QByteArray head = R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData><row r="1">)";
    const QByteArray end = "</row></sheetData></worksheet>";
    // The worksheet `head` + filler x times + `end`, with the test's shared strings and styles.
    const auto workbook = [&](const QByteArray& start, const QByteArray& filler, qint64 times, const QByteArray& tail,
                              const QByteArray& shared = kSharedStrings, const QByteArray& styles = kStyles) {
        // `start` becomes the worksheet's data. The worksheet is the last part, so the filler and
        // tail go there and are inflated only when a reader unpacks it.
        QList<Part> parts = workbookParts(start, shared, styles);
        parts.last().filler = filler;
        parts.last().times = times;
        parts.last().tail = tail;
        return makeZip(parts);
    };
    const QByteArray cellStart = R"(<c t="inlineStr"><is><t>)";
    const QByteArray cellEnd = "</t></is></c>";
    QList<Part> manyStrings = workbookParts(head + R"(<c t="s"><v>0</v></c>)" + end, "<sst>", kStyles);
    // One string stays below the 4MB allowed for a single piece, so it is the total that must be
    // refused. 90 strings of 3 MiB are 270 MiB in the file and about 540 MiB as UTF-16 text.
    manyStrings[4].filler = "<si><t>" + QByteArray(3 * kMiB, 'S') + "</t></si>";
    manyStrings[4].times = 90;
    manyStrings[4].tail = "</sst>";
    QList<Part> manyStyles = workbookParts(head + end, kSharedStrings, "<styleSheet><cellXfs>");
    manyStyles[5].filler = R"(<xf numFmtId="0"/>)";
    // 70000 short entries make only about 1.4 MB, so this is refused for their number (over 65536)
    // and not for their size.
    manyStyles[5].times = 70000;
    manyStyles[5].tail = "</cellXfs></styleSheet>";
    // At 3.5 MiB a cell passes the limit for one piece. Twenty of them make 70 MiB of characters
    // in one row, which only a limit on the sum can catch.
    const QByteArray wideCell = cellStart + QByteArray(3 * kMiB + kMiB / 2, 'W') + cellEnd;

    // The first three cases hold 64 to 66 MiB in one piece. Tags inside a comment or a CDATA
    // section are plain text, so they do not divide it. The document type is tiny and is refused
    // just for being there.
    const struct {
        const char* what;
        QByteArray bytes;
        const char* reason;     // read whole
        const char* rowReason;  // read a row at a time
        qint64 mostMb;          // the most the read may take
    } cases[] = {
        {"a text of 64 MB", workbook(head + cellStart, QByteArray(kMiB, 'A'), 64, cellEnd + end),
         "xl/worksheets/sheet2.xml中有一段内容超过了4MB", "xl/worksheets/sheet2.xml中有一段内容超过了4MB", 48},
        {"a comment holding tags", workbook(head + "<!--", "<a><b/></a>", 6 * kMiB, "-->" + end),
         "中有一段内容超过了4MB", "中有一段内容超过了4MB", 48},
        {"a CDATA section holding tags", workbook(head + cellStart + "<![CDATA[", "<a>", 22 * kMiB, "]]>" + cellEnd + end),
         "中有一段内容超过了4MB", "中有一段内容超过了4MB", 48},
        {"a document type", workbook("<!DOCTYPE worksheet [<!ENTITY a \"aaaa\">]>" + head, {}, 0, end),
         "xl/worksheets/sheet2.xml含有文档类型声明", "xl/worksheets/sheet2.xml含有文档类型声明", 48},
        {"shared strings of 540 MB", makeZip(manyStrings), "共享文字太多（超过256MB）", "共享文字太多（超过256MB）", 320},
        {"a row of 70 million characters", workbook(head, wideCell, 20, end), "工作表的内容太多",
         "第1行的内容太多", 200},
        {"70000 styles", makeZip(manyStyles), "xl/styles.xml的条目超过了65536个", "xl/styles.xml的条目超过了65536个", 48},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The files must really be small, so that the memory measured comes from unpacking and not
        // from the compressed bytes.
        ASSERT_LT(c.bytes.size(), 2 * kMiB);
        const QString path = file(QStringLiteral("inflating.xlsx"));
        writeBytes(path, c.bytes);
        for (const bool rows : {false, true}) {
            SCOPED_TRACE(rows ? "a row at a time" : "whole");
            // False means the peak could not be reset here. The error is still checked then, and
            // only the memory limit is left out.
            const bool measured = test::resetPeakMemory();
            // The baseline takes out what the test itself already holds, such as the packed
            // workbooks of all the cases.
            const qint64 before = test::memoryNowKb();
            QString error;
            try {
                if (rows)
                    forEachSheetRow(path, [](int, const SheetRow&) { return true; });
                else
                    readFirstSheet(path);
            } catch (const SheetReadError& e) {
                error = e.message();
            }
            EXPECT_TRUE(error.contains(QString::fromUtf8(rows ? c.rowReason : c.reason))) << error.toStdString();
            if (measured) {
                // The memory helpers count in KB, so a limit of 48 becomes 49152.
                EXPECT_LT(test::peakMemoryKb() - before, c.mostMb * 1024);
            }
        }
    }

    // Excel's longest cell (32767 characters) is no piece too long.
    const QByteArray longest = QByteArray(32767, 'L');
    writeBytes(file(QStringLiteral("longest.xlsx")),
               makeZip(workbookParts(head + cellStart + longest + cellEnd + end, kSharedStrings, kStyles)));
    EXPECT_EQ(readFirstSheet(file(QStringLiteral("longest.xlsx"))).cell(0, 0).text, QString::fromLatin1(longest));
}

// .xls files are read by lanchuan-xlsread in a child process: whatever goes
// wrong there (a crash, a hang, a flood or garbage on its output, a missing
// program) is the reader's ordinary error, and the next read works again.
TEST_F(SpreadsheetTest, XlsHelperFailuresBecomeReadErrors)
{
    const QString xls = file(QStringLiteral("sample.xls"));
    writeBytes(xls, readBytes(sampleXls()));
    // The settings are shared by later reads in this process, so a copy is kept to put back after
    // the broken helpers.
    const XlsReaderSettings saved = xlsReaderSettings();
    // Writes a shell script, makes it executable for its owner and returns its path, to be run in
    // place of the real helper. The first line must be the "#!" line for the system to start it
    // directly.
    auto script = [this](const char* name, const QByteArray& body) {
        const QString path = file(QString::fromLatin1(name));
        writeBytes(path, "#!/bin/sh\n" + body + "\n");
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    };
    // The good prefix of a stream is "LCXLS1" and a line feed, then records of a letter, a 4-byte
    // length with the low byte first, and the content. The oversized record claims 0x7fffffff
    // bytes but sends 3. The exit code case sends its Z record and still has to fail. `exec` in
    // the last scripts replaces the shell, so stopping the child stops cat or sleep itself.
    const struct {
        const char* what;
        QString program;
        const char* reason;
    } cases[] = {
        {"crash", script("crash.sh", "kill -SEGV $$"), "读取xls文件的程序异常结束"},
        {"exit code", script("exit.sh", "printf 'LCXLS1\\nZ\\0\\0\\0\\0'; exit 3"), "退出代码3"},
        {"garbage", script("garbage.sh", "printf 'not a cell stream'"), "返回了无效的结果"},
        {"oversized record", script("long.sh", "printf 'LCXLS1\\nC\\377\\377\\377\\177abc'"), "返回了无效的结果"},
        {"cell outside the sheet",
         script("outside.sh", "printf 'LCXLS1\\nD\\10\\0\\0\\0\\1\\0\\0\\0\\1\\0\\0\\0"
                              "C\\12\\0\\0\\0\\5\\0\\0\\0\\0\\0\\0\\0\\3x'"),
         "返回了无效的结果"},
        {"no end record", script("cut.sh", "printf 'LCXLS1\\nN\\1\\0\\0\\0S'"), "返回了无效的结果"},
        {"reader's error", script("error.sh", "printf 'LCXLS1\\nE\\10\\0\\0\\0\\5\\0\\0\\0\\0\\0\\0\\0Z\\0\\0\\0\\0'"),
         "文件有密码保护"},
        {"endless output", script("flood.sh", "printf 'LCXLS1\\n'; exec cat /dev/zero"), "工作表太大"},
        {"hang", script("hang.sh", "exec sleep 60"), "读取xls文件超时"},
        {"missing program", file(QStringLiteral("no-such-helper")), "找不到读取xls文件的程序"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        xlsReaderSettings().program = c.program;
        // Two seconds is far less than the 60 the hanging script sleeps, and 1 MiB of output is
        // soon passed by the endless one, so both cases end quickly.
        xlsReaderSettings().timeoutMs = 2000;
        xlsReaderSettings().maxOutputBytes = 1024 * 1024;
        try {
            readFirstSheet(xls);
            // This does not leave the test as FAIL would, so the saved settings below are still
            // restored.
            ADD_FAILURE() << "read through a broken helper";
        } catch (const SheetReadError& e) {
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.reason))) << e.message().toStdString();
        }
    }
    xlsReaderSettings() = saved;
    // With the real helper back in place, the same file must read normally, so nothing of the
    // failed runs may linger.
    EXPECT_EQ(readFirstSheet(xls).name, QStringLiteral("Sheet1"));
}
