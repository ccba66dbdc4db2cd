/*
 * Prints small templates through PrintJob and checks what comes out, either the text read back
 * from a PDF or the pixels of a rendered page. Each test prepares a template, gives the job the
 * data it names in brackets, and then writes or renders. In the bill tests SQL_ZB supplies the
 * header and SQL_MX the lines; names the job cannot resolve go to a callback. PDF text is squeezed
 * before it is compared, so the spacing of the layout does not matter. The pixel tests turn
 * millimetres into pixels at their own resolution and add the 10 mm margin.
 */
#include "PdfText.h"

#include "core/Decimal.h"
#include "core/RecordSet.h"
#include "print/PrintJob.h"
#include "support/TestHelpers.h"
#include "support/TestHome.h"

#include <QBuffer>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace lc;
using namespace lc::print;
using lc::test::field;

namespace {

// A bill header and its lines as a bill window holds them.
struct Bill {
    // The job works on these sets themselves and moves the current row of lines while it prints,
    // so a Bill has to outlive the job it is given to.
    RecordSet header;
    RecordSet lines;

    // Line i has quantity i and price 10.50, so sums can be checked by hand: n lines come to 10.50
    // times n(n+1)/2, which is 577.50 for ten.
    explicit Bill(int lineCount)
    {
        header.defineField(field(QStringLiteral("ID"), FieldType::Text));
        header.defineField(field(QStringLiteral("RQ"), FieldType::DateTime));
        header.defineField(field(QStringLiteral("ZY"), FieldType::Text));
        header.defineField(field(QStringLiteral("ZDR"), FieldType::Text));
        header.openEmpty();
        header.appendRow();
        header.setValue(0, QStringLiteral("ID"), QStringLiteral("2403120010010001"));
        header.setValue(0, QStringLiteral("RQ"), QDateTime(QDate(2024, 3, 12), QTime(9, 30)));
        header.setValue(0, QStringLiteral("ZY"), QStringLiteral("春季补货"));
        header.setValue(0, QStringLiteral("ZDR"), QStringLiteral("张三"));

        lines.defineField(field(QStringLiteral("SPBM"), FieldType::Text));
        lines.defineField(field(QStringLiteral("SPMC"), FieldType::Text));
        lines.defineField(field(QStringLiteral("JLDW"), FieldType::Text));
        lines.defineField(field(QStringLiteral("SL"), FieldType::Decimal, {}, 2));
        lines.defineField(field(QStringLiteral("DJ"), FieldType::Decimal, {}, 2));
        lines.defineField(field(QStringLiteral("JE"), FieldType::Decimal, {}, 2));
        lines.defineField(field(QStringLiteral("LB"), FieldType::Text));
        lines.openEmpty();
        for (int i = 1; i <= lineCount; ++i) {
            const int r = lines.appendRow();
            // Padded to three digits: 1 gives SP001 and 10 gives SP010.
            lines.setValue(r, QStringLiteral("SPBM"), QStringLiteral("SP%1").arg(i, 3, 10, QLatin1Char('0')));
            lines.setValue(r, QStringLiteral("SPMC"), QStringLiteral("商品%1号").arg(i));
            lines.setValue(r, QStringLiteral("JLDW"), QStringLiteral("个"));
            lines.setDecimal(r, QStringLiteral("SL"), Decimal(i));
            // Read from text, so the price does not pass through a binary double on its way into
            // the Decimal.
            lines.setDecimal(r, QStringLiteral("DJ"), Decimal::fromString(u"10.50"));
            lines.setDecimal(r, QStringLiteral("JE"), Decimal(i) * Decimal::fromString(u"10.50"));
            // Rows of one LB stand together, 1 to 3 and then the rest. Groups are formed in row
            // order, so each value makes a single group.
            lines.setValue(r, QStringLiteral("LB"), i <= 3 ? QStringLiteral("甲类") : QStringLiteral("乙类"));
        }
        lines.first();
    }
};

// Loads the template from the source data, so a change to its labels or columns also changes what
// the tests below must expect.
ReportTemplate billTemplate()
{
    return ReportTemplate::load(lc::test::sourceDataDir() + QStringLiteral("/Print/通用单据.lct"));
}

} // namespace

// Ten lines at four a page give pages of 4, 4 and 2. Each page carries two subtotals, the
// template's own and one kept here through the events, and both must show the same sum.
TEST(PrintJobTest, BillRendersToPdfWithPageSubtotals)
{
    Bill bill(10); // JE: 10.50, 21.00, ... 105.00; total 577.50
    ReportTemplate tpl = billTemplate();
    // A subtotal kept by the window through the page events.
    Band* footer = tpl.band(BandType::PageFooter);
    // No record set supplies YMXJ and YMHS, so they are asked of the variable callback when the
    // footer is printed.
    ReportObject own;
    own.x = 0, own.y = 0, own.width = 100, own.height = 7;
    own.text = QStringLiteral("窗口小计：[YMXJ] 行[YMHS]");
    footer->objects.append(own);

    PrintJob job(tpl);
    job.addRecordSet(QStringLiteral("SQL_ZB"), bill.header);
    job.addRecordSet(QStringLiteral("SQL_MX"), bill.lines);
    // A fixed number of rows makes the page breaks independent of the band heights in the
    // template.
    job.setRowsPerPage(4);
    Decimal pageSum;
    int pageRows = 0;
    QList<PageEvent> ends;
    // The sum is cleared at the start of a page, grows with each row and is read by the callback
    // at the footer, so it relies on that order of events. Without the reset, page 2 would show
    // 378.00 instead of 273.00.
    job.onPageBegin([&](const PageEvent&) { pageSum = Decimal(); pageRows = 0; });
    job.onRow([&](int row, const PrintContext& ctx) {
        // Since the job moves the set along, a row handler can read any column of the printed line
        // directly from it.
        EXPECT_EQ(bill.lines.currentRow(), row) << "the line set stands on the printed row";
        EXPECT_EQ(ctx.band, BandType::MasterData);
        pageSum += bill.lines.row(row).decimal(QStringLiteral("JE"));
        ++pageRows;
    });
    job.onPageEnd([&](const PageEvent& e) { ends.append(e); });
    QStringList asked;
    // Names arrive without their brackets but with inner quotes kept, as in BM_WLDW."MC".
    // Returning nullopt leaves a name unanswered, whereas an empty string would count as a value.
    job.setVariableCallback([&](const QString& name, const PrintContext&) -> std::optional<QString> {
        asked.append(name);
        if (name == QLatin1String("TITLE"))
            return QStringLiteral("测试商店销售出库单");
        if (name == QLatin1String("YMXJ"))
            return pageSum.toString(2);
        if (name == QLatin1String("YMHS"))
            return QString::number(pageRows);
        if (name == QLatin1String("DXJE"))
            return QStringLiteral("合计：伍佰柒拾柒元伍角 ￥577.50");
        if (name == QLatin1String("BM_WLDW.\"MC\""))
            return QStringLiteral("东方贸易公司");
        return std::nullopt;
    });
    EXPECT_EQ(job.pageCount(), 3);

    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("bill.pdf"));
    job.writePdf(pdf);
    const QStringList pages = lc::test::pdfPages(pdf);
    ASSERT_EQ(pages.size(), 3);
    for (int i = 0; i < 3; ++i) {
        const QString p = lc::test::squeezed(pages[i]);
        SCOPED_TRACE(p.toStdString());
        EXPECT_TRUE(p.contains(QStringLiteral("测试商店销售出库单")));
        EXPECT_TRUE(p.contains(QStringLiteral("单据编号：2403120010010001")));
        EXPECT_TRUE(p.contains(QStringLiteral("日期：2024-03-12")));
        EXPECT_TRUE(p.contains(QStringLiteral("往来单位：东方贸易公司")));
        EXPECT_TRUE(p.contains(QStringLiteral("第%1页/共3页").arg(i + 1)));
        EXPECT_TRUE(p.contains(QStringLiteral("商品编码"))) << "column header on every page";
        EXPECT_TRUE(p.contains(QStringLiteral("制单人：张三")));
    }
    // Page 1: lines 1-4 (105.00); page 2: 5-8 (273.00); page 3: 9-10 (199.50).
    const char* subtotals[] = {"105.00", "273.00", "199.50"};
    const char* rows[] = {"4", "4", "2"};
    for (int i = 0; i < 3; ++i) {
        const QString p = lc::test::squeezed(pages[i]);
        EXPECT_TRUE(p.contains(QStringLiteral("本页小计：") + QLatin1String(subtotals[i]))) << p.toStdString();
        EXPECT_TRUE(p.contains(QStringLiteral("窗口小计：%1 行%2").arg(QLatin1String(subtotals[i]), QLatin1String(rows[i]))))
            << p.toStdString();
    }
    EXPECT_TRUE(lc::test::squeezed(pages[0]).contains(QStringLiteral("1 SP001 商品1号 个 1.00 10.50 10.50")));
    EXPECT_TRUE(lc::test::squeezed(pages[2]).contains(QStringLiteral("10 SP010 商品10号 个 10.00 10.50 105.00")));
    EXPECT_FALSE(lc::test::squeezed(pages[0]).contains(QStringLiteral("合计：伍佰"))) << "the total only after the last line";
    // 55.00 is the sum of the quantities 1 to 10 and 577.50 that of the amounts, so the closing
    // total covers all pages and not just the last.
    EXPECT_TRUE(lc::test::squeezed(pages[2]).contains(QStringLiteral("合计 55.00 577.50")));
    EXPECT_TRUE(lc::test::squeezed(pages[2]).contains(QStringLiteral("合计：伍佰柒拾柒元伍角 ￥577.50")));

    // The fonts travel with the file: a CJK face and a Latin one, both embedded.
    const QStringList fonts = lc::test::pdfFonts(pdf);
    ASSERT_FALSE(fonts.isEmpty());
    EXPECT_TRUE(fonts.join(u'\n').contains(QStringLiteral("CJK"))) << fonts.join(u'\n').toStdString();
    // The embedded flag is looked up as the fifth word from the end, so the number of words before
    // it does not matter. For a line with too few words value() gives an empty string, and the
    // check fails without reading out of range.
    for (const QString& line : fonts)
        EXPECT_EQ(line.simplified().split(u' ').value(line.simplified().split(u' ').size() - 5), QStringLiteral("yes"))
            << "not embedded: " << line.toStdString();

    // Three ends in all: pageCount() followed by writePdf() reports each page once.
    ASSERT_EQ(ends.size(), 3);
    EXPECT_EQ(ends[1].firstRow, 4);
    EXPECT_EQ(ends[1].lastRow, 7);
    EXPECT_EQ(ends[2].totalPages, 3);
    EXPECT_TRUE(asked.contains(QStringLiteral("BM_WLDW.\"MC\""))) << "unknown sets go to the callback";
    EXPECT_EQ(bill.lines.currentRow(), 0) << "the line set is put back";
}

// Three lines fit on one page, so two copies give two pages with the same text.
TEST(PrintJobTest, CopiesRepeatEveryPage)
{
    Bill bill(3);
    PrintJob job(billTemplate());
    job.addRecordSet(QStringLiteral("SQL_ZB"), bill.header);
    job.addRecordSet(QStringLiteral("SQL_MX"), bill.lines);
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("copies.pdf"));
    job.writePdf(pdf, 2);
    const QStringList pages = lc::test::pdfPages(pdf);
    ASSERT_EQ(pages.size(), 2);
    // The print time is cut off because the clock may move on between the copies. The pattern
    // takes the rest of the line with it, so text after the label is not compared.
    EXPECT_EQ(lc::test::squeezed(pages[0]).remove(QRegularExpression(QStringLiteral("打印时间：.*"))),
              lc::test::squeezed(pages[1]).remove(QRegularExpression(QStringLiteral("打印时间：.*"))));
}

// One template is printed twice, first with all rows and then with the current row only. This
// shows that groups and sums follow the rows actually printed, not the whole record set.
TEST(PrintJobTest, CurrentRowOnlyAndGroups)
{
    Bill bill(5);
    ReportTemplate tpl;
    Band group;
    group.type = BandType::GroupHeader;
    // A new group begins when this value differs from that of the row before, here between SP003
    // and SP004.
    group.condition = QStringLiteral("[SQL_MX.\"LB\"]");
    ReportObject gh;
    gh.width = 100;
    gh.text = QStringLiteral("类别：[SQL_MX.\"LB\"]");
    group.objects.append(gh);
    tpl.bands.append(group);
    Band master;
    master.type = BandType::MasterData;
    ReportObject line;
    line.width = 100;
    line.text = QStringLiteral("[LINE#]/[SQL_MX.SPBM] [SQL_MX.JE]");
    master.objects.append(line);
    tpl.bands.append(master);
    Band gf;
    gf.type = BandType::GroupFooter;
    ReportObject sum;
    sum.width = 100;
    // The band decides what SUM covers. In the group footer it gives 63.00 for 10.50 + 21.00 +
    // 31.50 and then 94.50; the same SUM in the summary gives 157.50.
    sum.text = QStringLiteral("类别合计[SUM(SQL_MX.JE)] 共[COUNT(SQL_MX)]行");
    gf.objects.append(sum);
    tpl.bands.append(gf);
    Band summary;
    summary.type = BandType::Summary;
    ReportObject all;
    all.width = 100;
    // The part after the colon is the number format, with grouped thousands and two decimals.
    all.text = QStringLiteral("总计[SUM(SQL_MX.JE):#,##0.00]");
    summary.objects.append(all);
    tpl.bands.append(summary);

    QTemporaryDir dir;
    {
        PrintJob job(tpl);
        job.addRecordSet(QStringLiteral("SQL_MX"), bill.lines);
        const QString pdf = dir.filePath(QStringLiteral("groups.pdf"));
        job.writePdf(pdf);
        // The pages are joined into one text, so the expected order holds wherever a page break
        // falls.
        const QString text = lc::test::squeezed(lc::test::pdfPages(pdf).join(u' '));
        EXPECT_TRUE(text.contains(QStringLiteral("类别：甲类 1/SP001 10.50 2/SP002 21.00 3/SP003 31.50 类别合计63.00 共3行 "
                                                 "类别：乙类 4/SP004 42.00 5/SP005 52.50 类别合计94.50 共2行 总计157.50")))
            << text.toStdString();
    }
    {
        // Row 3 is SP004. LINE# still prints 1 for it, because it counts printed lines, and the
        // group and overall sums both come to its 42.00.
        bill.lines.setCurrentRow(3);
        PrintJob job(tpl);
        job.addRecordSet(QStringLiteral("SQL_MX"), bill.lines);
        job.setCurrentRowOnly(true);
        const QString pdf = dir.filePath(QStringLiteral("current.pdf"));
        job.writePdf(pdf);
        const QString text = lc::test::squeezed(lc::test::pdfPages(pdf).join(u' '));
        EXPECT_EQ(text, QStringLiteral("类别：乙类 1/SP004 42.00 类别合计42.00 共1行 总计42.00"));
    }
}

TEST(PrintJobTest, BarcodesAndPicturesAreDrawn)
{
    ReportTemplate tpl;
    Band title;
    title.type = BandType::Title;
    title.height = 40;
    ReportObject code;
    code.type = ObjectType::Barcode;
    code.width = 60, code.height = 20;
    // The code is a bracketed name, filled in from the variable set on the job below.
    code.text = QStringLiteral("[CODE]");
    title.objects.append(code);
    // A text that cannot be an EAN-13 shares the page, which must still render. The checks below
    // look only at the first barcode and the picture.
    ReportObject bad = code;
    bad.x = 100;
    bad.symbology = QStringLiteral("ean13");
    bad.text = QStringLiteral("not digits");
    title.objects.append(bad);
    QImage red(10, 10, QImage::Format_RGB32);
    red.fill(Qt::red);
    QByteArray png;
    // The buffer writes straight into png, so the array holds the whole image file once save
    // returns.
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    red.save(&buffer, "PNG");
    ReportObject pic;
    pic.type = ObjectType::Picture;
    pic.y = 25, pic.width = 10, pic.height = 10;
    pic.imageData = png;
    title.objects.append(pic);
    tpl.bands.append(title);

    PrintJob job(tpl);
    job.setVariable(QStringLiteral("CODE"), QStringLiteral("6901234567892"));
    const QImage img = job.renderPage(0, 100);
    // Counts the dark pixels in an area given in millimetres from the page edge. At 100 dpi a
    // millimetre is about 3.94 pixels, so the area checked below has some 11,000 pixels, and more
    // than 500 dark ones is a low bar that blank paper still fails.
    auto dark = [&](const QRectF& mm) {
        int n = 0;
        const double k = 100 / 25.4;
        for (int y = int(mm.top() * k); y < int(mm.bottom() * k); ++y)
            for (int x = int(mm.left() * k); x < int(mm.right() * k); ++x)
                n += qGray(img.pixel(x, y)) < 100;
        return n;
    };
    // Margins 10 mm: the bars lie in x 10..70, y 10..~25.
    EXPECT_GT(dark(QRectF(10, 10, 60, 12)), 500);
    // The picture starts at y 25 in the band, so with the margins it covers x 10 to 20 and y 35 to
    // 45 on the page. Its centre, 15 by 40 mm, is pixel (59, 157), well away from edges that
    // scaling could blur.
    EXPECT_EQ(img.pixelColor(qRound(15 * 100 / 25.4), qRound(40 * 100 / 25.4)), QColor(Qt::red));
}

// A single line longer than its box (a serial in a narrow column) prints
// whole in a smaller size, not cut at the box's edge: every stroke of
// "111…1" is drawn inside the box; a line that fits keeps its size.
TEST(PrintJobTest, ALineTooLongForItsBoxPrintsWholeAndSmaller)
{
    // A 1 crosses the middle of the line as a single upright stroke, so the number of strokes
    // equals the number of digits.
    const QString ones(15, u'1');
    const double dpi = 300, k = dpi / 25.4;
    struct Case {
        double width; // mm
        HAlign align;
    };
    // The narrow box is tried with both alignments because an overlong line would lose digits at
    // opposite ends. The 60 mm box has room for the line as it is.
    for (const Case& c : {Case{18, HAlign::Left}, Case{18, HAlign::Right}, Case{60, HAlign::Left}}) {
        SCOPED_TRACE(c.width);
        ReportTemplate tpl;
        Band title;
        title.type = BandType::Title;
        title.height = 20;
        ReportObject text;
        text.text = ones;
        text.width = c.width;
        text.height = 8;
        text.hAlign = c.align;
        title.objects.append(text);
        tpl.bands.append(title);
        PrintJob job(tpl);
        const QImage img = job.renderPage(0, dpi);
        // The strokes crossed by the box's middle line (margins 10 mm).
        const int y = qRound((10 + 4) * k);
        // The scan runs 5 pixels past the box on either side, from 113 to 336 for the 18 mm box,
        // so it takes in strokes right at the edges.
        const int left = qRound(10 * k) - 5, right = qRound((10 + c.width) * k) + 5;
        int strokes = 0;
        bool ink = false;
        for (int x = left; x <= right; ++x) {
            const bool dark = qGray(img.pixel(x, y)) < 128;
            // Counts only the step from light to dark, so the width of a stroke in pixels does not
            // matter. Digits that are cut off or run into each other would bring the count below
            // 15.
            strokes += dark && !ink;
            ink = dark;
        }
        EXPECT_EQ(strokes, 15);
    }
}
