// The chart-of-accounts window and the account picker driven as a user
// would on the seeded chart: a sub-account added under an account, the
// picker opening on a preset account and handing back paths and kinds.
#include "core/DataModule.h"
#include "core/LoginState.h"
#include "core/Pickers.h"
#include "core/RecordSet.h"
#include "core/forms/DataGrid.h"
#include "core/forms/RecordNavigator.h"
#include "masterdata/ChartOfAccounts.h"
#include "masterdata/forms/ZL_KMForm.h"
#include "support/GridInput.h"
#include "support/WindowFixture.h"
#include "support/ScriptedInteraction.h"
#include "support/TestDatabase.h"
#include "support/TestHome.h"

#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <QTreeWidget>

using namespace lc;
using lc::test::ScriptedInteraction;
using lc::test::trigger;
using lc::test::typeIntoCell;

namespace {

// Drives the chart window and the account picker with mouse, keyboard and cell input on the seeded
// chart. Both windows hold a ChartPanel, whose tabs choose the account class, whose tree chooses
// the parent account and whose grid shows the accounts below it. The tests move the tree's current
// item, act on the grid or a button, and then read the result from the record set, the database
// and the messages kept by the scripted interaction. An answer to a question has to be set before
// the step that asks it.
class ChartOfAccountsFormTest : public test::WindowTest {
protected:
    void SetUp() override
    {
        test::WindowTest::SetUp();
    }
    // Returns the first column of the first row as text, with NULL as an empty string.
    QString stored(const QString& sql) { return set->db().scalar(sql).toString(); }
    // Finds a node by the ID path kept in its user role. It walks only the items that exist in the
    // tree, so a level that has not been read yet gives a null pointer until its parent is chosen
    // or clicked.
    static QTreeWidgetItem* node(QTreeWidget* tree, const QString& id)
    {
        QTreeWidgetItemIterator it(tree);
        for (; *it; ++it) {
            if ((*it)->data(0, Qt::UserRole).toString() == id)
                return *it;
        }
        return nullptr;
    }

};

} // namespace

TEST_F(ChartOfAccountsFormTest, SubAccountAddedUnderTheChosenAccount)
{
    TFormZL_KM form(*dm, ui);
    form.resize(1100, 600);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    ChartPanel* panel = form.panel();
    EXPECT_EQ(panel->tabs()->count(), 5);
    EXPECT_EQ(panel->tree()->topLevelItem(0)->text(0), QStringLiteral("全部(资产类)"));
    // A lower bound, so that the seeded chart may hold further assets without breaking the test.
    EXPECT_GT(panel->chart().records().rowCount(), 3); // the seeded first-level assets

    // The picture is written only if the variable names a target path; an ordinary run leaves no
    // file behind.
    const QString screenshot = qEnvironmentVariable("LANCHUAN_CHART_PNG");
    if (!screenshot.isEmpty())
        form.grab().save(screenshot);

    // Cash is the seeded settlement method's account: it stays a leaf.
    QPushButton* insert = panel->navigator()->insertButton();
    QTreeWidgetItem* seededCash = node(panel->tree(), QStringLiteral("1001"));
    ASSERT_NE(seededCash, nullptr);
    panel->tree()->setCurrentItem(seededCash);
    QTest::mouseClick(insert, Qt::LeftButton);
    // The refusal comes before a row is made, and 1001 has no sub-accounts, so the grid stays
    // empty.
    EXPECT_EQ(panel->chart().records().rowCount(), 0);
    EXPECT_EQ(ui.lastText(), QStringLiteral("当前科目在[结算方式]中已使用，不能再增加明细科目！"));
    EXPECT_FALSE(panel->grid()->isColumnShown(panel->grid()->columnOf(QStringLiteral("LX"))));
    EXPECT_TRUE(panel->grid()->isColumnShown(panel->grid()->columnOf(QStringLiteral("FZ_DW"))));

    // Account 1501 is not used by the settlement method, so the same button works here.
    QTreeWidgetItem* cash = node(panel->tree(), QStringLiteral("1501"));
    ASSERT_NE(cash, nullptr);
    panel->tree()->setCurrentItem(cash);
    EXPECT_EQ(panel->chart().parentId(), QStringLiteral("1501"));
    QTest::mouseClick(insert, Qt::LeftButton);
    RecordSet& rs = panel->chart().records();
    // On failure the messages shown so far are printed, as a refused insert gives its reason
    // there.
    ASSERT_EQ(rs.rowCount(), 1) << ui.texts().join(u'|').toStdString();
    // The proposal is the parent's code and a three-digit number: 1501 and 001 make 1501001.
    EXPECT_EQ(rs.row(0).text(QStringLiteral("BM")), QStringLiteral("1501001"));
    typeIntoCell(panel->grid(), 0, QStringLiteral("MC"), QStringLiteral("电脑设备"));
    trigger(&form, "tbSave");
    EXPECT_EQ(ui.lastText(), QStringLiteral("保存成功！"));
    // The ID is the parent's ID, a comma and the code. The full name joins the parent's full name
    // and the new name with " - ".
    EXPECT_EQ(stored(QStringLiteral("select QC from BM_KM where ID='1501,1501001'")), QStringLiteral("固定资产 - 电脑设备"));
    // The item found before the save is used again, so saving has to add the child to the existing
    // tree instead of building a new one.
    ASSERT_EQ(cash->childCount(), 1);
    EXPECT_EQ(cash->child(0)->text(0), QStringLiteral("1501001.电脑设备"));

    // Another class through its tab.
    panel->tabs()->setCurrentIndex(4);
    EXPECT_EQ(panel->tree()->topLevelItem(0)->text(0), QStringLiteral("全部(损益类)"));
    // With the class root current, the parent is the class code itself: the fifth tab, index 4,
    // gives "5".
    EXPECT_EQ(panel->chart().parentId(), QStringLiteral("5"));
}

TEST_F(ChartOfAccountsFormTest, PickerOpensOnThePresetAndHandsBackPathAndKind)
{
    db::Database& d = set->db();
    // Set before the picker is created. This flag is what auxKind() reports as DW at the end of
    // the test.
    d.exec(QStringLiteral("update BM_KM set FZ_DW='T' where ID='1501'"));
    // Two rows written directly, so the path has to be right by hand: FL is the parent's whole ID,
    // and the row's own ID is FL, a comma and BM. CC counts from 0 for a first-level account, so
    // these are the second and third level.
    for (const auto& [id, bm, fl, cc] : {std::tuple{"1501,150101", "150101", "1501", 1},
                                         std::tuple{"1501,150101,15010101", "15010101", "1501,150101", 2}})
        d.insertRow(QStringLiteral("BM_KM"), {{QStringLiteral("ID"), QString::fromLatin1(id)},
                                             {QStringLiteral("BM"), QString::fromLatin1(bm)},
                                             {QStringLiteral("MC"), QStringLiteral("设备")},
                                             {QStringLiteral("QC"), QStringLiteral("固定资产 - 设备")},
                                             {QStringLiteral("FL"), QString::fromLatin1(fl)},
                                             {QStringLiteral("CC"), cc},
                                             {QStringLiteral("FX"), QStringLiteral("借")},
                                             {QStringLiteral("QY_FLAG"), QStringLiteral("T")}});
    const PickerContext ctx{dm->main(), dm->state(), ui, nullptr};
    TFormChoiceKM picker(ctx, QStringLiteral("1"), QStringLiteral("固定资产"));
    picker.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&picker));
    ChartPanel* panel = picker.panel();
    EXPECT_EQ(panel->tabs()->currentIndex(), 0);
    ASSERT_NE(panel->tree()->currentItem(), nullptr);
    // The picker was given a name, 固定资产, and has to find the account 1501 for it.
    EXPECT_EQ(panel->tree()->currentItem()->data(0, Qt::UserRole).toString(), QStringLiteral("1501"));

    // The class root chooses nothing.
    panel->tree()->setCurrentItem(panel->tree()->topLevelItem(0));
    picker.tbChoiceClick(true);
    // Zero is the result of a dialog that has not been accepted, so the choice was ignored.
    EXPECT_EQ(picker.result(), 0);

    // A row added and not saved chooses nothing either.
    const int row = panel->chart().addRow();
    ASSERT_GE(row, 0);
    picker.tbChoiceClick(false);
    EXPECT_EQ(picker.result(), 0);
    // Esc with the unsaved row asks; No keeps the picker open.
    ui.answerNo();
    QTest::keyClick(&picker, Qt::Key_Escape);
    EXPECT_EQ(ui.lastText(), QStringLiteral("数据还没有保存，您确信要退出吗？"));
    EXPECT_TRUE(picker.isVisible());
    // Drops the unsaved row, so that the steps below start without pending changes.
    panel->chart().records().rejectChanges();

    // A third-level node, its parents opened by clicks: the whole path.
    QTreeWidgetItem* fixed = node(panel->tree(), QStringLiteral("1501"));
    ASSERT_NE(fixed, nullptr);
    panel->tree()->setCurrentItem(fixed);
    EXPECT_EQ(panel->chart().records().rowCount(), 1); // its sub-account in the grid
    QTreeWidgetItem* second = node(panel->tree(), QStringLiteral("1501,150101"));
    ASSERT_NE(second, nullptr);
    panel->tree()->setCurrentItem(second);
    // Setting the current item in code does not send itemClicked, and the third level is looked up
    // only after that signal. It is therefore sent by hand.
    Q_EMIT panel->tree()->itemClicked(second, 0);
    QTreeWidgetItem* third = node(panel->tree(), QStringLiteral("1501,150101,15010101"));
    ASSERT_NE(third, nullptr);
    panel->tree()->setCurrentItem(third);
    picker.tbChoiceClick(true);
    EXPECT_EQ(picker.path(), QStringLiteral("1501,150101,15010101"));
    // 1501 at the top of this path has FZ_DW set, but the kind is taken from the chosen account
    // and not inherited.
    EXPECT_EQ(picker.auxKind(), QString());
    // Cleared so that Accepted below can only come from the second choice.
    picker.setResult(0);

    ASSERT_NE(fixed, nullptr);
    panel->tree()->setCurrentItem(fixed);
    picker.tbChoiceClick(true);
    EXPECT_EQ(picker.result(), int(QDialog::Accepted));
    EXPECT_EQ(picker.path(), QStringLiteral("1501"));
    EXPECT_EQ(picker.fullName(), QStringLiteral("固定资产"));
    // The kind is the flag's name without its FZ_ prefix.
    EXPECT_EQ(picker.auxKind(), QStringLiteral("DW"));
}
