// The window "导入外部数据" over a grid: the map lists the grid's columns, a
// sheet written by our own exporter is read and its rows land in the grid's
// record set through the set's own rules.
#include "support/TestHelpers.h"
#include "core/RecordSet.h"
#include "core/db/Database.h"
#include "core/forms/DataGrid.h"
#include "core/forms/FormHelpers.h"
#include "core/forms/ImportDataForm.h"
#include "platform/XlsxWriter.h"
#include "support/ScriptedInteraction.h"
#include "support/TestDatabase.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace lc;
using namespace lc::literals;
using lc::test::ScriptedInteraction;
using lc::test::TestAccountSet;

namespace {

// Stands in for the file dialogs: both calls return the preset answer, so the form under test
// never waits for a real dialog. Until a test sets the answer it is an empty string, which reads
// as a cancelled dialog. The captions are kept so that a test can check which dialog was asked
// for.
class ImportStubChooser : public FileChooser {
public:
    QString saveFileName(QWidget*, const QString& caption, const QString& proposed, const QString&) override
    {
        captions << caption;
        proposals << proposed;
        return answer;
    }
    QString openFileName(QWidget*, const QString& caption, const QString&, const QString&) override
    {
        captions << caption;
        return answer;
    }
    QString answer;
    QStringList captions;
    QStringList proposals;
};

using lc::test::field;

// The goods sheet a user fills: the header in row 1 (an export without a
// title), codes as text, prices as numbers.
void writeGoodsSheet(const QString& path)
{
    SheetTable t;
    // The price column has three decimals while the grid's price field, defined in the fixture,
    // has two. A price such as 39.995 therefore reaches the import unrounded and has to be rounded
    // there.
    t.columns = {{QStringLiteral("编码"), SheetColumnType::Text},
                 {QStringLiteral("名称"), SheetColumnType::Text},
                 {QStringLiteral("数量"), SheetColumnType::Decimal, 2},
                 {QStringLiteral("单价"), SheetColumnType::Decimal, 3},
                 {QStringLiteral("赠品"), SheetColumnType::Text}};
    // The last column covers three cases for a flag field: 否 for false, 是 for true and an empty
    // cell, which must stay null instead of turning into false.
    t.rows = {{QStringLiteral("0001"), QStringLiteral("手机壳"), QStringLiteral("3"), QStringLiteral("12.5"),
               QStringLiteral("否")},
              {QStringLiteral("0002"), QStringLiteral("充电器"), QStringLiteral("2"), QStringLiteral("39.995"),
               QStringLiteral("是")},
              {QStringLiteral("0003"), QStringLiteral("数据线"), QStringLiteral("10"), QStringLiteral("0.1"),
               QVariant()}};
    writeXlsxTable(path, t);
}

// Holds a seven-field record set shown in a grid, the form's source and target at once. The
// members are declared in order of use: the record set is built with the address of ui and the
// grid later points at the record set, so destruction in reverse order never leaves either with a
// dead pointer.
class ImportDataFormTest : public lc::test::DbTest {
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        // A skip in the base class ends only the base SetUp, so it has to be checked here before
        // an account set is created for that database kind.
        if (IsSkipped())
            return;
        account = std::make_unique<TestAccountSet>(kind());
        RecordField code = field(QStringLiteral("BM"), FieldType::Text, QStringLiteral("编码"));
        code.width = 10;
        lines.defineField(code);
        lines.defineField(field(QStringLiteral("MC"), FieldType::Text, QStringLiteral("名称")));
        lines.defineField(field(QStringLiteral("SL"), FieldType::Decimal, QStringLiteral("数量"), 2));
        lines.defineField(field(QStringLiteral("DJ"), FieldType::Decimal, QStringLiteral("单价"), 2));
        lines.defineField(field(QStringLiteral("JE"), FieldType::Decimal, QStringLiteral("金额"), 2));
        lines.defineField(field(QStringLiteral("ZP"), FieldType::Flag, QStringLiteral("赠品")));
        lines.defineField(field(QStringLiteral("ID"), FieldType::Integer, QStringLiteral("内码")));
        lines.openEmpty();
        // The rule watches quantity and price and writes the amount. The amount is not among the
        // watched fields, so writing it does not start the rule again. With quantity 3 and price
        // 12.5 it stores 37.50.
        lines.afterChange({QStringLiteral("SL"), QStringLiteral("DJ")}, [](RecordSet& s, const FieldChange& c) {
            const RecordRow r = s.row(c.row);
            s.setDecimal(c.row, QStringLiteral("JE"),
                         (r.decimal(QStringLiteral("SL")) * r.decimal(QStringLiteral("DJ"))).rounded(2));
        });
        grid.setRecordSet(&lines);
        lines.setVisible(QStringLiteral("ID"), false);
        // The new title differs from both the field's label and the sheet's header, 名称, so the
        // map's caption can be traced to the grid.
        grid.setColumnTitle(grid.columnOf(QStringLiteral("MC")), QStringLiteral("品名"));
        grid.moveColumn(grid.columnOf(QStringLiteral("MC")), 0);
        grid.setGridFooter(QStringLiteral("BM"), {QStringLiteral("JE")});
        // The chooser is registered globally but belongs to this fixture, so TearDown must
        // unregister it before the fixture is destroyed.
        setFileChooser(&chooser);
    }
    void TearDown() override { setFileChooser(nullptr); }

    std::unique_ptr<TestAccountSet> account;
    ScriptedInteraction ui;
    RecordSet lines{&ui};
    DataGrid grid;
    ImportStubChooser chooser;
    QTemporaryDir dir;
};

} // namespace

TEST_P(ImportDataFormTest, SheetRowsAreImportedIntoTheGrid)
{
    const QString path = dir.filePath(QStringLiteral("商品.xlsx"));
    writeGoodsSheet(path);
    {
        // The form lives in an inner block, so the checks after the block read the record set and
        // the grid once the form is gone.
        ImportDataForm form(account->db(), ui, QStringLiteral("ZL_SP"), grid);
        EXPECT_EQ(form.windowTitle(), QStringLiteral("导入外部数据"));
        form.open();
        // The map lists the shown columns in the grid's order under its titles.
        const QList<ImportMapItem>& items = form.dataImport().map().items();
        // Seven fields are defined, but ID was hidden in SetUp and gets no entry, which leaves
        // six. With MC moved to the front the order is MC, BM, SL, DJ, JE, ZP.
        ASSERT_EQ(items.size(), 6);
        EXPECT_EQ(items[0].field, QStringLiteral("MC"));
        EXPECT_EQ(items[0].caption, QStringLiteral("品名"));
        EXPECT_EQ(items[1].field, QStringLiteral("BM"));
        EXPECT_EQ(form.mapView()->model()->rowCount(), 6);

        // Without a sheet, then with the one chosen in the file dialog.
        QTest::mouseClick(form.importButton(), Qt::LeftButton);
        EXPECT_EQ(ui.lastText(), QStringLiteral("请先选择[数据源文件]！"));
        chooser.answer = path;
        QTest::mouseClick(form.browseButton(), Qt::LeftButton);
        EXPECT_EQ(chooser.captions.last(), QStringLiteral("选择数据源"));
        EXPECT_EQ(form.sourceEdit()->text(), path);
        EXPECT_EQ(form.dataImport().sourceColumns(),
                  (QStringList{QStringLiteral("编码"), QStringLiteral("名称"), QStringLiteral("数量"),
                               QStringLiteral("单价"), QStringLiteral("赠品")}));

        // The first argument is the position in the map, not in the sheet: 0 is MC, which the
        // sheet holds in its second column. Position 4, the amount, is left without a source so
        // that the record set's own rule fills it.
        form.setSheetColumn(0, QStringLiteral("名称"));
        form.setSheetColumn(1, QStringLiteral("编码"));
        form.setSheetColumn(2, QStringLiteral("数量"));
        form.setSheetColumn(3, QStringLiteral("单价"));
        form.setSheetColumn(5, QStringLiteral("赠品"));
        // Giving an entry a sheet column also ticks it. The reference taken after open() sees the
        // change because it refers to the form's own list.
        EXPECT_TRUE(items[0].selected);
        EXPECT_FALSE(items[4].selected);
        // The answer has to be queued before the click, since the question is asked while the
        // click is being handled. The later check for zero pending answers shows that it was used
        // up.
        ui.answerYes(); // "您确信要导入数据吗?"
        QTest::mouseClick(form.importButton(), Qt::LeftButton);
        EXPECT_EQ(ui.lastText(), QStringLiteral("导入成功！"));
        EXPECT_EQ(ui.pendingAnswers(), 0);

        // The same opened sheet has nothing left to give.
        ui.answerYes();
        form.importRows();
        EXPECT_EQ(lines.rowCount(), 3);

        // This stores the map that the second form at the end of the test reads back under the
        // same key.
        QTest::mouseClick(form.saveButton(), Qt::LeftButton);
        EXPECT_EQ(ui.lastText(), QStringLiteral("保存成功！"));
        QTest::mouseClick(form.exitButton(), Qt::LeftButton);
        EXPECT_FALSE(form.isVisible());
    }

    // An assertion, because the checks below read rows 0 to 2 directly.
    ASSERT_EQ(lines.rowCount(), 3);
    const RecordRow first = lines.row(0);
    EXPECT_EQ(first.text(QStringLiteral("BM")), QStringLiteral("0001"));
    EXPECT_EQ(first.text(QStringLiteral("MC")), QStringLiteral("手机壳"));
    EXPECT_EQ(first.decimal(QStringLiteral("JE")), 37.5_dec); // the window's own pricing ran
    EXPECT_FALSE(first.flag(QStringLiteral("ZP")));
    EXPECT_EQ(lines.row(1).decimal(QStringLiteral("DJ")), 40_dec); // rounded to the field
    EXPECT_TRUE(lines.row(1).flag(QStringLiteral("ZP")));
    EXPECT_TRUE(lines.row(2).isNull(QStringLiteral("ZP")));
    // The sum is 37.50 + 80.00 + 1.00. The second row gives 2 × 40.00 because the price is rounded
    // before the rule multiplies; with 39.995 it would be 79.99 and the footer 118.49.
    EXPECT_EQ(grid.footerText(QStringLiteral("JE")), QStringLiteral("118.50"));
    EXPECT_EQ(grid.footerText(QStringLiteral("BM")), QStringLiteral("合计(记录:3)"));

    // The saved map comes back for the next import.
    ImportDataForm again(account->db(), ui, QStringLiteral("ZL_SP"), grid);
    // The second form is never opened, so the saved map must already be there once the constructor
    // has run.
    EXPECT_EQ(again.dataImport().map().items()[1].sheetColumn, QStringLiteral("编码"));
    EXPECT_TRUE(again.dataImport().map().items()[5].selected);
}

LC_INSTANTIATE_DB_TESTS(ImportDataFormTest);
