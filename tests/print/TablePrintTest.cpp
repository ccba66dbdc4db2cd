/*
 * Prints tables to PDF files and reads the text of the pages back, so the layout is judged by what
 * reaches the paper. A record set or any Qt item model is wrapped in a source, tableJob turns
 * source and options into a print job, and printPages returns one string per page. The
 * expectations are then plain searches in those strings. The 60 goods rows are shared by both
 * tests: they force a page break in the first and feed the grid model in the second.
 */
#include "PdfText.h"

#include "core/RecordSet.h"
#include "core/RecordSetModel.h"
#include "print/TablePrint.h"
#include "support/TestHelpers.h"

#include <QStandardItemModel>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace lc;
using namespace lc::print;
using lc::test::field;

namespace {

// 60 goods rows: more than one A4 page holds.
void fillGoods(RecordSet& set)
{
    set.defineField(field(QStringLiteral("BM"), FieldType::Text, QStringLiteral("编码")));
    set.defineField(field(QStringLiteral("MC"), FieldType::Text, QStringLiteral("名称")));
    set.defineField(field(QStringLiteral("JE"), FieldType::Decimal, QStringLiteral("金额"), 2));
    // The hidden column has the same value 777 in all rows. The amounts run from 3 to 180, so
    // finding 777 on a page can only mean that the column leaked.
    RecordField hidden = field(QStringLiteral("CBJ"), FieldType::Decimal, QStringLiteral("成本价"), 2);
    hidden.visible = false;
    set.defineField(hidden);
    set.openEmpty();
    for (int i = 1; i <= 60; ++i) {
        const int r = set.appendRow();
        // Padding to three digits gives G001 to G060, so each code starts with G0 and rows can be
        // counted by that prefix.
        set.setValue(r, QStringLiteral("BM"), QStringLiteral("G%1").arg(i, 3, 10, QLatin1Char('0')));
        // The brackets look like a template expression; they must come out as plain text.
        set.setValue(r, QStringLiteral("MC"), QStringLiteral("商品[%1]").arg(i));
        set.setDecimal(r, QStringLiteral("JE"), Decimal(i * 3));
        set.setDecimal(r, QStringLiteral("CBJ"), Decimal(777));
    }
    set.first();
}

// The PDF lives in a temporary folder that is deleted on return, so the page texts are collected
// before that. The squeezed texts let the tests write expected cells with single blanks between
// them.
QStringList printPages(PrintJob& job, const QString& name)
{
    QTemporaryDir dir;
    const QString pdf = dir.filePath(name);
    job.writePdf(pdf);
    QStringList pages;
    for (const QString& p : lc::test::pdfPages(pdf))
        pages.append(lc::test::squeezed(p));
    return pages;
}

} // namespace

TEST(TablePrintTest, TwoPageTableRepeatsItsHeader)
{
    RecordSet goods;
    fillGoods(goods);
    TableOptions options;
    options.title = QStringLiteral("商品资料[全部]");
    options.pageHeader = QStringLiteral("打印人：张三");
    options.pageFooter = QStringLiteral("测试商店");
    auto job = tableJob(std::make_shared<RecordSetSource>(goods), options);
    const QStringList pages = printPages(*job, QStringLiteral("table.pdf"));
    // Stops here on another page count, since the loop and the checks below index pages 0 and 1.
    ASSERT_EQ(pages.size(), 2);
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(pages[i].toStdString());
        EXPECT_TRUE(pages[i].contains(QStringLiteral("编码 名称 金额"))) << "the header on every page";
        EXPECT_TRUE(pages[i].contains(QStringLiteral("打印人：张三")));
        EXPECT_TRUE(pages[i].contains(QStringLiteral("测试商店 第%1页").arg(i + 1)));
        EXPECT_FALSE(pages[i].contains(QStringLiteral("成本价"))) << "hidden fields stay hidden";
        EXPECT_FALSE(pages[i].contains(QStringLiteral("777")));
    }
    EXPECT_TRUE(pages[0].startsWith(QStringLiteral("商品资料[全部]"))) << "titles are text, never expressions";
    EXPECT_FALSE(pages[1].contains(QStringLiteral("商品资料[全部]"))) << "the title on the first page only";
    EXPECT_TRUE(pages[0].contains(QStringLiteral("G001 商品[1] 3.00")));
    EXPECT_TRUE(pages[1].contains(QStringLiteral("G060 商品[60] 180.00")));
    // The blank before G0 ties the match to the start of a cell. Header text precedes the first
    // row on each page, so that row is counted as well.
    const int onFirst = int(pages[0].count(QStringLiteral(" G0")));
    EXPECT_GT(onFirst, 30);
    EXPECT_EQ(onFirst + pages[1].count(QStringLiteral(" G0")), 60) << "every row once";
}

TEST(TablePrintTest, AnyModelPrintsWithItsHeaderTexts)
{
    QStandardItemModel model(3, 2);
    model.setHorizontalHeaderLabels({QStringLiteral("操作员 (名称)"), QStringLiteral("事件")});
    for (int r = 0; r < 3; ++r) {
        // The model takes ownership of the items, so nothing has to be deleted here.
        model.setItem(r, 0, new QStandardItem(QStringLiteral("员工%1").arg(r)));
        model.setItem(r, 1, new QStandardItem(QStringLiteral("登录系统")));
    }
    TableOptions options;
    options.title = QStringLiteral("系统日志");
    options.landscape = true;
    options.paperSize = 8;
    auto job = tableJob(std::make_shared<ModelSource>(model), options);
    // Paper size 8 turned to landscape must give a page 420 mm wide; the job answers this before
    // anything is printed.
    EXPECT_DOUBLE_EQ(job->pageSizeMm().width(), 420);
    const QStringList pages = printPages(*job, QStringLiteral("model.pdf"));
    ASSERT_EQ(pages.size(), 1);
    EXPECT_TRUE(pages[0].contains(QStringLiteral("操作员 (名称) 事件 员工0 登录系统 员工1 登录系统 员工2 登录系统 第1页")))
        << pages[0].toStdString();

    // A record set's grid model: fields by name, labels as titles.
    RecordSet goods;
    fillGoods(goods);
    RecordSetModel gridModel(&goods);
    auto gridJob = tableJob(std::make_shared<ModelSource>(gridModel), options);
    const QStringList gridPages = printPages(*gridJob, QStringLiteral("grid.pdf"));
    ASSERT_FALSE(gridPages.isEmpty());
    // The grid model must give the same header and first row as the record set itself, with the
    // hidden cost column left out here too.
    EXPECT_TRUE(gridPages[0].contains(QStringLiteral("编码 名称 金额 G001 商品[1] 3.00")));
    EXPECT_FALSE(gridPages[0].contains(QStringLiteral("成本价")));
}
