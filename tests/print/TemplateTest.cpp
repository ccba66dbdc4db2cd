/*
 * Checks the print templates from file to printed value: reading and writing XML, the compressed
 * stored form, the expression syntax and the formatting of values. One sample template, built in
 * code, is the base for the round trips and for the refusal tests, which replace its first text
 * object. Errors are expected as exceptions: ExpressionError from the expression parser,
 * TemplateError from loading or unpacking. The table-driven tests report a failing row and go on
 * to the next, with the row's text in the trace.
 */
#include "print/DataSource.h"
#include "print/Expression.h"
#include "print/ReportTemplate.h"
#include "support/TestHelpers.h"
#include "support/TestHome.h"

#include "core/Decimal.h"

#include <QDateTime>
#include <QTemporaryDir>
#include <functional>

#include <gtest/gtest.h>

using namespace lc;
using namespace lc::print;

namespace {

// Sets many properties away from plain values, so that one lost in writing or reading makes the
// comparison fail. The order matters: the refusal test reaches the title as the first object of
// the first band.
ReportTemplate sampleTemplate()
{
    ReportTemplate t;
    t.title = QStringLiteral("销售出库单");
    t.page.setPaper(QStringLiteral("A5"));
    t.page.landscape = true;
    t.page.leftMargin = 12.5;
    Band header;
    header.type = BandType::PageHeader;
    header.height = 20;
    ReportObject title;
    title.name = QStringLiteral("Title");
    // Mixes the three things a text can hold: a variable, plain characters, and doubled brackets
    // that stand for literal ones.
    title.text = QStringLiteral("[TITLE] 第[PAGE#]页 [[注]]");
    title.fontFamily = QStringLiteral("黑体");
    title.fontSize = 16;
    title.bold = true;
    title.hAlign = HAlign::Center;
    title.vAlign = VAlign::Top;
    title.wordWrap = true;
    title.frameSides = FrameLeft | FrameBottom;
    title.color = QColor(Qt::darkBlue);
    header.objects.append(title);
    ReportObject line;
    line.type = ObjectType::Line;
    line.x = 0, line.y = 19, line.width = 190, line.height = 0, line.lineWidth = 0.5;
    header.objects.append(line);
    ReportObject frame;
    frame.type = ObjectType::Frame;
    frame.width = 40;
    header.objects.append(frame);
    ReportObject picture;
    picture.type = ObjectType::Picture;
    // The length is passed explicitly: 8 signature bytes and 10 of text make 18. This is no real
    // picture, so the round trip has to carry the raw bytes without decoding them.
    picture.imageData = QByteArray("\x89PNG\r\n\x1a\nnot really", 18);
    header.objects.append(picture);
    ReportObject barcode;
    barcode.type = ObjectType::Barcode;
    barcode.text = QStringLiteral("[SQL_ZB.\"ID\"]");
    barcode.symbology = QStringLiteral("qrcode");
    barcode.showBarcodeText = false;
    header.objects.append(barcode);
    t.bands.append(header);
    Band master;
    master.type = BandType::MasterData;
    master.dataSet = QStringLiteral("SQL_MX");
    ReportObject je;
    // One text with three expressions: a field with its own number format, a sum over a field and
    // a count over the whole data set.
    je.text = QStringLiteral("[SQL_MX.\"JE\":#,##0.00] [SUM(SQL_MX.JE)] [COUNT(SQL_MX)]");
    je.hAlign = HAlign::Right;
    master.objects.append(je);
    t.bands.append(master);
    Band group;
    group.type = BandType::GroupHeader;
    group.condition = QStringLiteral("[SQL_MX.\"LB\"]");
    t.bands.append(group);
    return t;
}

} // namespace

TEST(TemplateTest, RoundTripsThroughXmlFileAndStoredForm)
{
    const ReportTemplate t = sampleTemplate();
    // Compares whole templates. A property added to the template needs writing, reading and
    // comparing, or a loss would go unnoticed here.
    EXPECT_EQ(ReportTemplate::fromXml(t.toXml()), t);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("单据.lct"));
    t.save(path);
    EXPECT_EQ(ReportTemplate::load(path), t);

    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    // The path is passed along with the bytes because the file name decides whether they are
    // compressed; the receipt test below shows a .jcf name leaving them alone.
    const QByteArray stored = toStoredBytes(bytes, path);
    EXPECT_TRUE(isCompressedTemplate(stored));
    EXPECT_LT(stored.size(), bytes.size());
    // Unpacking must return the exact file bytes, not just an equal template.
    EXPECT_EQ(fromStoredBytes(stored), bytes);
    EXPECT_EQ(toStoredBytes(stored, path), stored) << "compressing twice changes nothing";

    // A file holding the stored form loads as well.
    const QString storedPath = dir.filePath(QStringLiteral("stored.lct"));
    QFile out(storedPath);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(stored);
    // Closing flushes the buffered bytes; loading before that could read an incomplete file.
    out.close();
    EXPECT_EQ(ReportTemplate::load(storedPath), t);
}

TEST(TemplateTest, OtherFilesAreStoredAsTheyAre)
{
    const QByteArray receipt("[Title]\nLine1=abc\n");
    EXPECT_EQ(toStoredBytes(receipt, QStringLiteral("小票.jcf")), receipt);
    // Bytes that are not in the compressed form pass through unchanged, so a reader can call this
    // without checking first.
    EXPECT_EQ(fromStoredBytes(receipt), receipt);
    // The upper-case ending must count as a template too. If it did not, the bytes would stay
    // plain XML, pass through unpacking unchanged, and the throw expected below would not come.
    QByteArray damaged = toStoredBytes(sampleTemplate().toXml(), QStringLiteral("a.LCT"));
    // Cutting the last 5 bytes leaves a recognisable but incomplete stream, which has to raise an
    // error and not return part of the content.
    damaged.chop(5);
    EXPECT_THROW(fromStoredBytes(damaged), TemplateError);
}

TEST(TemplateTest, ShippedTemplatesLoad)
{
    for (const char* name : {"Print/通用单据.lct", "Print/通用表格.lct"}) {
        const QString path = lc::test::sourceDataDir() + u'/' + QString::fromUtf8(name);
        SCOPED_TRACE(name);
        // Declared outside the macro so that the loaded template can still be examined after the
        // no-throw check.
        ReportTemplate t;
        ASSERT_NO_THROW(t = ReportTemplate::load(path));
        EXPECT_NE(t.band(BandType::MasterData), nullptr);
        EXPECT_NE(t.band(BandType::ColumnHeader), nullptr);
    }
}

TEST(TemplateTest, ExpressionsAreFieldsVariablesAndSumsOnly)
{
    // Blanks around the parts are dropped and names are raised to upper case, so this becomes
    // SQL_ZB and ID, and callbackName puts the two together again with the field in quotes.
    const Expression f = parseExpression(QStringLiteral(" sql_zb . \"id\" "));
    EXPECT_EQ(f.kind, Expression::Field);
    EXPECT_EQ(f.source, QStringLiteral("SQL_ZB"));
    EXPECT_EQ(f.field, QStringLiteral("ID"));
    EXPECT_EQ(f.callbackName(), QStringLiteral("SQL_ZB.\"ID\""));
    const Expression v = parseExpression(QStringLiteral("page#"));
    EXPECT_EQ(v.kind, Expression::Variable);
    EXPECT_EQ(v.name, QStringLiteral("PAGE#"));
    // The format follows the closing bracket of the call, after a colon, and does not become part
    // of the field name.
    const Expression s = parseExpression(QStringLiteral("PageSum(SQL_MX.\"JE\"):0.00"));
    EXPECT_EQ(s.kind, Expression::PageSum);
    EXPECT_EQ(s.field, QStringLiteral("JE"));
    EXPECT_EQ(s.format, QStringLiteral("0.00"));
    // The format has a colon of its own. Only the first one separates it from the field, so HH:mm
    // stays whole.
    const Expression d = parseExpression(QStringLiteral("SQL_ZB.\"RQ\":yyyy-MM-dd HH:mm"));
    EXPECT_EQ(d.format, QStringLiteral("yyyy-MM-dd HH:mm"));

    // Doubled brackets are joined to the text around them: a, [b] and c form one literal, and X is
    // the second part.
    const auto parts = parseTemplateText(QStringLiteral("a[[b]]c[X]"));
    ASSERT_EQ(parts.size(), 2);
    EXPECT_EQ(parts[0].literal, QStringLiteral("a[b]c"));
    EXPECT_TRUE(parts[1].isExpression);
}

TEST(TemplateTest, NamesThatAreNotIdentifiersAreRefused)
{
    const char* bad[] = {
        "[SQL_ZB.\"I D\"]",           // a blank inside a field name
        "[SQL_ZB.\"ID\" or 1=1]",     // anything after the field
        "[BM_WLDW.\"MC;drop table BM_YG\"]",
        "[SQL_ZB.\"1ID\"]",           // starts with a digit
        "[SQL ZB.\"ID\"]",
        "[SUM(JE)]",                   // a sum needs a data-set field
        "[COUNT(SQL_MX.JE)]",
        "[DXJE()]",                    // no calls but the three aggregates
        "[a+b]",
        "[]",
        "[SQL_ZB.\"ID\"",              // unclosed
        "x]",                          // stray bracket
        "[[SQL_ZB.ID]",                // "[[" is a literal bracket, "]" then stray
    };
    // Each text is tried twice: on the parser alone, and inside a template read from XML, where
    // the refusal must arrive as a TemplateError.
    for (const char* text : bad) {
        SCOPED_TRACE(text);
        EXPECT_THROW(parseTemplateText(QString::fromUtf8(text)), ExpressionError);
        ReportTemplate t = sampleTemplate();
        // The object gets a name of its own so that the check below can tell whether the message
        // says which object is wrong.
        t.bands[0].objects[0].name = QStringLiteral("单号");
        t.bands[0].objects[0].text = QString::fromUtf8(text);
        try {
            ReportTemplate::fromXml(t.toXml());
            // Records the failure without leaving the loop, so the remaining texts are still
            // tried.
            ADD_FAILURE() << "accepted";
        } catch (const TemplateError& e) {
            EXPECT_TRUE(e.message().contains(QStringLiteral("单号"))) << e.message().toStdString();
        }
    }
}

TEST(TemplateTest, BrokenFilesGiveClearErrors)
{
    // The entries fail for different reasons: wrong root element, unknown version, unknown band
    // type, a height that is no number, an unknown element, a data set name with a blank, bad
    // frame sides and an unclosed band.
    const char* bad[] = {
        "<html/>",
        "<template version=\"2\"/>",
        "<template version=\"1\"><band type=\"Nowhere\"/></template>",
        "<template version=\"1\"><band type=\"Title\" height=\"abc\"/></template>",
        "<template version=\"1\"><band type=\"Title\"><script>x</script></band></template>",
        "<template version=\"1\"><band type=\"MasterData\" dataset=\"SQL MX\"/></template>",
        "<template version=\"1\"><band type=\"Title\"><text frame=\"xyz\">a</text></band></template>",
        "<template version=\"1\"><band type=\"Title\">",
    };
    for (const char* xml : bad) {
        SCOPED_TRACE(xml);
        EXPECT_THROW(ReportTemplate::fromXml(QByteArray(xml)), TemplateError);
    }
    EXPECT_THROW(ReportTemplate::load(QStringLiteral("/nonexistent/x.lct")), TemplateError);

    // What the parser and the file system say comes in the program's words.
    const struct {
        // Holding the call as a function lets rows with different calls share one loop and one set
        // of checks.
        std::function<void()> act;
        QString expected;
    } told[] = {
        {[] { ReportTemplate::fromXml(QByteArray("<template version=\"1\"><band type=\"Title\">")); },
         QStringLiteral("内容不完整")},
        {[] { ReportTemplate::fromXml(QByteArray("<template version=\"1\"><band type=\"Title\"></x>")); },
         QStringLiteral("XML格式不正确")},
        {[] { ReportTemplate::load(QStringLiteral("/nonexistent/x.lct")); },
         QStringLiteral("无法打开打印模板/nonexistent/x.lct：文件不存在")},
    };
    for (const auto& t : told) {
        SCOPED_TRACE(t.expected.toStdString());
        try {
            t.act();
            ADD_FAILURE() << "no error";
        } catch (const TemplateError& e) {
            // Only the end of the message is fixed, so text may stand before it, such as where the
            // error occurred.
            EXPECT_TRUE(e.message().endsWith(t.expected)) << e.what();
        }
    }
}

// Positive halves round up: 1234567.125 gives 1,234,567.13 and 0.005 gives 0.01. A format that is
// just the digit 2 means two places, so 12.345 becomes 12.35. With 0.#### the value -0.12504 is
// first cut to four places, -0.1250, and then loses its last zero. Text that is no number passes
// unchanged, a null gives nothing, and without a format a time of midnight is left out.
TEST(TemplateTest, ValuesAreFormattedExactly)
{
    struct Case {
        QVariant value;
        const char* format;
        const char* expected;
    } cases[] = {
        {QVariant::fromValue(Decimal::fromString(u"1234567.125")), "#,##0.00", "1,234,567.13"},
        {QVariant::fromValue(Decimal::fromString(u"-1234.5")), "#,##0.00", "-1,234.50"},
        {QVariant::fromValue(Decimal::fromString(u"0.005")), "0.00", "0.01"},
        {QVariant::fromValue(Decimal::fromString(u"2.50")), "", "2.50"},
        {QVariant::fromValue(Decimal::fromString(u"2.5")), "0", "3"},
        {QVariant(QStringLiteral("12.345")), "2", "12.35"},
        {QVariant(QStringLiteral("abc")), "0.00", "abc"},
        {QVariant(qint64(42)), "0.0", "42.0"},
        // "#" places only when needed: quantities print as 3, 2.5, 0.125.
        {QVariant::fromValue(Decimal::fromString(u"3.0000")), "0.####", "3"},
        {QVariant::fromValue(Decimal::fromString(u"2.5000")), "0.####", "2.5"},
        {QVariant::fromValue(Decimal::fromString(u"-0.12504")), "0.####", "-0.125"},
        {QVariant::fromValue(Decimal::fromString(u"1234.1")), "#,##0.0#", "1,234.1"},
        {QVariant::fromValue(Decimal::fromString(u"1234")), "#,##0.0#", "1,234.0"},
        {QVariant(QDateTime(QDate(2024, 3, 12), QTime(0, 0))), "", "2024-03-12"},
        {QVariant(QDateTime(QDate(2024, 3, 12), QTime(8, 5))), "", "2024-03-12 08:05:00"},
        {QVariant(QDateTime(QDate(2024, 3, 12), QTime(8, 5))), "yyyy年M月d日", "2024年3月12日"},
        {QVariant(), "0.00", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(formatValue(c.value, QString::fromUtf8(c.format)), QString::fromUtf8(c.expected));
    }
}
