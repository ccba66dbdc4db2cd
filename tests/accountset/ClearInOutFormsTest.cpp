// The clearing and the import/export windows driven as a user would
// (offscreen), opened through the window registry as the menu opens them.
#include "ModalDialogs.h"
#include "SessionFixture.h"

#include "accountset/forms/TableChoicePanel.h"
#include "accountset/forms/ZT_BackupForm.h"
#include "accountset/forms/ZT_ClearInOutForm.h"
#include "accountset/forms/ZT_ToolWindows.h"
#include "accountset/forms/ZT_SetupForm.h"
#include "core/WindowRegistry.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace lc;
using namespace lc::accountset;
using lc::test::LoggedInSessionTest;
using lc::test::whenShown;

namespace {

class ClearInOutFormsTest : public LoggedInSessionTest {
protected:
    // A skip in the base SetUp returns only from that function, so it has to be asked about here
    // before going on.
    void SetUp() override
    {
        LoggedInSessionTest::SetUp();
        if (IsSkipped())
            return;
        registerAccountSetToolWindows(windows);
    }
    // The login manager is held by the class and not by a window, so it would outlive this test.
    // It is emptied before the base fixture takes the session down.
    void TearDown() override
    {
        TFormZT_Setup::setLoginManager({});
        LoggedInSessionTest::TearDown();
    }
    // The window as the menu makes it.
    template <typename Form>
    std::unique_ptr<Form> open(const QString& windowClass)
    {
        // The request carries plain pointers to the fixture's dm and ui, so a window has to be
        // gone before TearDown. The returned pointer owns the window: a test may close() it, but
        // the window must not delete itself on closing.
        WindowRequest r;
        r.dm = dm.get();
        r.ui = &ui;
        QWidget* w = windows.window(windowClass)->factory(r);
        auto* form = qobject_cast<Form*>(w);
        EXPECT_TRUE(form);
        form->show();
        return std::unique_ptr<Form>(form);
    }
    // Gives the grid row whose cell text is exactly the table name, or -1 when the panel does not
    // offer that table. Tests use the -1 to prove a table is left out.
    int rowOf(TableChoicePanel* panel, const QString& table)
    {
        const QList<QTableWidgetItem*> found = panel->grid()->findItems(table, Qt::MatchExactly);
        return found.isEmpty() ? -1 : found.first()->row();
    }
    int count(const QString& table)
    {
        // A table name cannot be bound as a parameter, so it goes through checkedIdentifier before
        // it is joined to the SQL.
        return dm->main().scalar(QStringLiteral("select count(*) from ") + db::Dialect::checkedIdentifier(table)).toInt();
    }
    void addPartner(const QString& code)
    {
        // Besides text, the row holds a decimal and a date, so an export and import has more than
        // strings to carry. The 88.8 is compared again after the import.
        dm->main().insertRow(QStringLiteral("BM_WLDW"), {{QStringLiteral("BM"), code},
                                                         {QStringLiteral("MC"), QStringLiteral("客户甲")},
                                                         {QStringLiteral("YINSYE"), QStringLiteral("88.8")},
                                                         {QStringLiteral("DJRQ"), QStringLiteral("2025-01-02 00:00:00")}});
    }

    WindowRegistry windows;
};

// Walks the whole path of the clearing window: tick a category, untick one table, make the backup,
// clear, then delete unused goods in the same window.
TEST_P(ClearInOutFormsTest, ClearingWindowBacksUpThenEmptiesTheTickedTables)
{
    addPartner(QStringLiteral("P01"));
    // BM_JSFS is the table that must survive. It needs rows from the start, or the equal count at
    // the end would also hold for a table that was emptied.
    const int settlementMethods = count(QStringLiteral("BM_JSFS"));
    ASSERT_GT(settlementMethods, 0);
    auto form = open<TFormZT_Clear>(QStringLiteral("TFormZT_Clear"));
    TableChoicePanel* panel = form->tablePanel();
    EXPECT_EQ(rowOf(panel, QStringLiteral("GG_XTBL")), -1);
    EXPECT_FALSE(panel->categoryBox(9)); // system tables have no box here

    // 基础数据 warns, then ticks its tables; the user unticks one of them.
    panel->categoryBox(1)->click();
    EXPECT_EQ(ui.lastText(), QStringLiteral("建议非特殊情况不要选择[基础数据]项,否则会大大增加您建账的工作量！"));
    const int partners = rowOf(panel, QStringLiteral("BM_WLDW"));
    const int methods = rowOf(panel, QStringLiteral("BM_JSFS"));
    EXPECT_EQ(panel->grid()->item(partners, 2)->checkState(), Qt::Checked);
    panel->setTicked(methods, false);

    // Yes to the backup: the backup window opens and writes one.
    whenShown<TFormZT_Backup>([](TFormZT_Backup* backup) {
        // Runs when the backup window appears during the click on the start button, so it has to
        // be arranged before that click. accept() ends the backup window and lets the clearing go
        // on.
        backup->fileNameEdit()->setText(QStringLiteral("清理前"));
        backup->backupButton()->click();
        backup->accept();
    });
    // The first Yes is for the backup, the second for the final question before clearing.
    ui.answerYes(2);
    QTest::mouseClick(form->startButton(), Qt::LeftButton);
    EXPECT_EQ(ui.lastText(), QStringLiteral("账套数据清理成功！")) << ui.texts().join(u'|').toStdString();
    // The name was typed without a suffix; ".bak" is added to it.
    EXPECT_TRUE(QFileInfo(home->home().backupDir() + QStringLiteral("/清理前.bak")).isFile());
    EXPECT_EQ(count(QStringLiteral("BM_WLDW")), 0);
    EXPECT_EQ(count(QStringLiteral("BM_JSFS")), settlementMethods);
    EXPECT_EQ(form->progressBar()->value(), form->progressBar()->maximum());

    // Unused disabled goods.
    dm->main().insertRow(QStringLiteral("BM_SP"), {{QStringLiteral("BM"), QStringLiteral("G1")},
                                                   {QStringLiteral("QY_FLAG"), QStringLiteral("F")}});
    // The clearing above emptied BM_SP with the rest of its category, so G1 is the only row, and a
    // count of 0 means that it was deleted.
    ui.answerYes();
    QTest::mouseClick(form->deleteGoodsButton(), Qt::LeftButton);
    EXPECT_EQ(count(QStringLiteral("BM_SP")), 0);
}

// Exports two partners to a DBF file, empties the table and imports them again, then checks that a
// new window remembers the folder.
TEST_P(ClearInOutFormsTest, TransferWindowExportsAndImportsTheTickedTables)
{
    addPartner(QStringLiteral("P01"));
    addPartner(QStringLiteral("P02"));
    QTemporaryDir folder;
    {
        auto form = open<TFormZT_InOut>(QStringLiteral("TFormZT_InOut"));
        TableChoicePanel* panel = form->tablePanel();
        // Unlike the clearing window, this one does offer category 9, the system tables.
        EXPECT_TRUE(panel->categoryBox(9));
        // With no folder kept yet, the window starts with the backup folder.
        EXPECT_EQ(form->folderEdit()->text(), home->home().backupDir());
        panel->setTicked(rowOf(panel, QStringLiteral("BM_WLDW")), true);
        form->folderEdit()->setText(folder.path());
        // The enum values serve as the button ids in both groups, so changing one without the
        // other breaks these lookups.
        form->fileTypeGroup()->button(int(TransferFileType::Dbf))->click();
        form->operationGroup()->button(int(TransferOperation::Export))->click();
        ui.answerYes();
        QTest::mouseClick(form->startButton(), Qt::LeftButton);
        EXPECT_EQ(ui.lastText(), QStringLiteral("导出成功！")) << ui.texts().join(u'|').toStdString();
        EXPECT_TRUE(QFileInfo(folder.filePath(QStringLiteral("BM_WLDW.dbf"))).isFile());

        // An append to an empty table: the 2 rows counted afterwards can only come from the file.
        dm->main().exec(QStringLiteral("delete from BM_WLDW"));
        form->operationGroup()->button(int(TransferOperation::ImportAppend))->click();
        ui.answerYes();
        QTest::mouseClick(form->startButton(), Qt::LeftButton);
        EXPECT_EQ(ui.lastText(), QStringLiteral("导入成功！")) << ui.texts().join(u'|').toStdString();
        // The bar counts the rows imported, of the rows in the files.
        EXPECT_EQ(form->progressBar()->maximum(), 2);
        EXPECT_EQ(form->progressBar()->value(), 2);
        EXPECT_EQ(form->progressBar()->text(), QStringLiteral("2/2"));
        // The window is closed here and destroyed at the end of the block, so the folder shown by
        // the next one must have been stored outside it.
        form->close();
    }
    EXPECT_EQ(count(QStringLiteral("BM_WLDW")), 2);
    EXPECT_EQ(dm->main().scalar(QStringLiteral("select YINSYE from BM_WLDW where BM='P02'")).toString().toDouble(), 88.8);
    // The folder is kept for the next time.
    auto again = open<TFormZT_InOut>(QStringLiteral("TFormZT_InOut"));
    EXPECT_EQ(again->folderEdit()->text(), folder.path());
}

LC_INSTANTIATE_DB_TESTS(ClearInOutFormsTest);

// Needs no database: the windows are registered and looked up, but none is made.
TEST(ClearInOutWindowsTest, TheMenuDialogsAreRegistered)
{
    WindowRegistry registry;
    registerAccountSetToolWindows(registry);
    EXPECT_TRUE(registry.hasWindow(QStringLiteral("TFormZT_Clear")));
    EXPECT_TRUE(registry.hasWindow(QStringLiteral("TFormZT_InOut")));
    // There is no fixture here whose TearDown would empty the login manager.
    TFormZT_Setup::setLoginManager({});
}

} // namespace
