// The master-data pickers opened through the picker services, offscreen, and
// driven as a user would: a code table row added and chosen, an employee
// picked by warehouse, the restricted colour list, the warehouse list and the
// auxiliary item.
#include "core/LoginState.h"
#include "core/Pickers.h"
#include "core/RecordSet.h"
#include "core/db/Database.h"
#include "core/forms/DataGrid.h"
#include "masterdata/forms/ChoiceForms.h"
#include "masterdata/forms/ListWindowParts.h"
#include "support/GridInput.h"
#include "support/ModalSteps.h"
#include "support/ScriptedInteraction.h"
#include "support/TestDatabase.h"
#include "support/TestHelpers.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>

using namespace lc;
using lc::test::ScriptedInteraction;
using lc::test::whenShown;

namespace {

// Runs each picker's modal window against a SQLite account set, with the user's actions prepared
// in advance. A test fills the tables, hands whenShown a step for the window type it expects, then
// calls a choose function, which returns once that step has closed the window. The outputs, the
// database and the message log are checked after that. The account set, login state and scripted
// messages belong to the fixture and reach the windows through ctx(), so what a picker says or
// asks can be read from ui.
class ChoiceFormsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The account set has to exist first, because db() dereferences it.
        set = std::make_unique<test::TestAccountSet>(db::DbKind::SQLite);
        // Emptied so that row counts and proposed codes follow from a test's own rows alone.
        for (const char* t : {"BM_PZ", "BM_YG", "BM_CK", "BM_YS", "KC_KCDTB", "BM_BM", "BM_WLDW"})
            db().exec(QStringLiteral("delete from ") + QString::fromLatin1(t));
        state.loginName = QStringLiteral("admin");
        state.operatorCode = QStringLiteral("000");
        // The picker registry is global to the process, so it is cleared before registering and
        // again in TearDown; no registration then carries over between tests.
        PickerWindows::global().clear();
        registerMasterDataPickers();
    }
    void TearDown() override { PickerWindows::global().clear(); }

    db::Database& db() { return set->db(); }
    // Column names are plain ASCII, while a literal value becomes a QVariant, which decodes it as
    // UTF-8. That is why Chinese names can be written here as ordinary string literals.
    void add(const char* table, const QList<QPair<const char*, QVariant>>& values)
    {
        db::Values v;
        for (const auto& [k, val] : values)
            v.append({QString::fromLatin1(k), val});
        db().insertRow(QString::fromLatin1(table), v);
    }
    PickerContext ctx() { return PickerContext{db(), state, ui, nullptr}; }

    std::unique_ptr<test::TestAccountSet> set;
    LoginState state;
    ScriptedInteraction ui;
};


// Counts the rows of the view's model, that is, what is left after filtering, not the rows of the
// table.
int shownRows(TFormChoiceList* dialog)
{
    return dialog->grid()->view()->model()->rowCount();
}

} // namespace

TEST_F(ChoiceFormsTest, CodePickerAddsARowAndChoosesIt)
{
    add("BM_PZ", {{"BM", "01"}, {"MC", "标配"}, {"JP", "BP"}, {"QY_FLAG", "T"}});
    add("BM_PZ", {{"BM", "02"}, {"MC", "高配"}, {"JP", "GP"}, {"QY_FLAG", "T"}});
    QString caption;
    // Starts at a value no list can have, so a step that did not run fails the check below.
    int filtered = -1;
    whenShown<TFormChoiceCode>([&](TFormChoiceCode* dialog) {
        caption = dialog->windowTitle();
        filtered = shownRows(dialog); // the preset filter "G" is applied
        // The filter is lifted before the insert, since a new row without name or initials would
        // not match "G".
        dialog->searchEdit()->clear();
        dialog->navigator()->insertButton()->click();
        // Read after the click, because inserting makes the new row the current one.
        const int row = dialog->list().records().currentRow();
        test::typeIntoEditor(dialog->grid(), row, QStringLiteral("MC"), QStringLiteral("顶配"));
        // click() does not move the focus, so an editor still open would not commit by losing it.
        // The text has to reach the record before btSave is clicked.
        dialog->grid()->commitEditor();
        dialog->findChild<QPushButton*>(QStringLiteral("btSave"))->click();
        dialog->chooseButton()->click();
    });
    QString code, name;
    // The lambda above runs inside this call; the locals it captures by reference are still alive
    // then.
    ASSERT_TRUE(chooseCode(ctx(), code, name, QStringLiteral("商品配置"), QStringLiteral("BM_PZ"), QStringLiteral("G")));
    EXPECT_EQ(caption, QStringLiteral("<<商品配置>>选择"));
    EXPECT_EQ(filtered, 1);
    // The stored codes are 01 and 02, so the added row was proposed 03, and it is also the row
    // chosen.
    EXPECT_EQ(code, QStringLiteral("03"));
    EXPECT_EQ(name, QStringLiteral("顶配"));
    EXPECT_EQ(db().scalar(QStringLiteral("select MC from BM_PZ where BM='03'")).toString(), QStringLiteral("顶配"));
    EXPECT_TRUE(ui.showed(QStringLiteral("保存成功！")));

    // Esc with an unsaved row asks; No keeps the window, Yes closes it.
    whenShown<TFormChoiceCode>([&](TFormChoiceCode* dialog) {
        dialog->navigator()->insertButton()->click();
        // The answer is set before the key press, because the question is asked and answered while
        // keyClick is still running.
        ui.answerNo();
        QTest::keyClick(dialog->grid()->view(), Qt::Key_Escape);
        EXPECT_TRUE(dialog->isVisible());
        ui.answerYes();
        QTest::keyClick(dialog->grid()->view(), Qt::Key_Escape);
    });
    EXPECT_FALSE(chooseCode(ctx(), code, name, QStringLiteral("商品配置"), QStringLiteral("BM_PZ")));
    EXPECT_TRUE(ui.showed(QStringLiteral("数据还没有保存，您确信要退出吗？")));
    // 01, 02 and the saved 03; the row inserted before Esc was not written.
    EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from BM_PZ")).toInt(), 3);
}

TEST_F(ChoiceFormsTest, EmployeePickerByWarehouseEnterChooses)
{
    add("BM_YG", {{"BM", "0001"}, {"MC", "张三"}, {"DLMC", "zs"}, {"MRCK", "01"}, {"SSBM", "01"}, {"QY_FLAG", "T"}});
    add("BM_YG", {{"BM", "0002"}, {"MC", "李四"}, {"DLMC", "ls"}, {"MRCK", "02"}, {"SSBM", "01"}, {"QY_FLAG", "T"}});
    // An empty MRCK ties the employee to no single warehouse, so 0003 is listed for warehouse 01
    // as well.
    add("BM_YG", {{"BM", "0003"}, {"MC", "王五"}, {"DLMC", "ww"}, {"MRCK", ""}, {"SSBM", "02"}, {"QY_FLAG", "T"}});
    int listed = -1;
    whenShown<TFormChoiceYG>([&](TFormChoiceYG* dialog) {
        listed = shownRows(dialog);
        dialog->searchField()->setCurrentIndex(3); // 登录名称
        // Only the login name "ww" matches. With one row left, the single Return that follows is
        // enough to choose it and close the window.
        QTest::keyClicks(dialog->searchEdit(), QStringLiteral("w"));
        QTest::keyClick(dialog->searchEdit(), Qt::Key_Return);
    });
    // The code starts filled to show that a choice overwrites it; the cancelled call further down
    // has to leave 0003 in place.
    QString code = QStringLiteral("keep"), name, department;
    ASSERT_TRUE(chooseEmployee(ctx(), code, name, department, QStringLiteral("经手人"), QStringLiteral("01")));
    EXPECT_EQ(listed, 2); // 0001 (warehouse 01) and 0003 (every warehouse)
    EXPECT_EQ(code, QStringLiteral("0003"));
    EXPECT_EQ(name, QStringLiteral("王五"));
    EXPECT_EQ(department, QStringLiteral("02"));

    whenShown<TFormChoiceYG>([](TFormChoiceYG* dialog) { dialog->findChild<QPushButton*>(QStringLiteral("btExit"))->click(); });
    EXPECT_FALSE(chooseEmployee(ctx(), code, name, department, QStringLiteral("员工")));
    EXPECT_EQ(code, QStringLiteral("0003"));
}

TEST_F(ChoiceFormsTest, RestrictedColourListAndWarehouseList)
{
    add("BM_YS", {{"BM", "001"}, {"MC", "红色"}, {"JP", "HS"}, {"QY_FLAG", "T"}});
    add("BM_YS", {{"BM", "002"}, {"MC", "黑色"}, {"JP", "HS"}, {"QY_FLAG", "T"}});
    // Only colour 002 has a stock row for goods G1 in warehouse 01, so one of the two colours is
    // listed.
    add("KC_KCDTB", {{"CKBM", "01"}, {"SPBM", "G1"}, {"YSBM", "002"}, {"KCSL", 3}, {"CHKH", ""}});
    bool saveShown = true;
    int listed = -1;
    whenShown<TFormChoiceYS>([&](TFormChoiceYS* dialog) {
        listed = shownRows(dialog);
        saveShown = dialog->findChild<QPushButton*>(QStringLiteral("btSave"))->isVisible();
        dialog->navigator()->insertButton()->click(); // refused silently
        // The plus key chooses the current row; no other step here closes the window.
        QTest::keyClick(dialog->grid()->view(), Qt::Key_Plus);
    });
    QString code, name;
    ASSERT_TRUE(chooseColour(ctx(), code, name, QStringLiteral("G1"), QStringLiteral("01")));
    EXPECT_EQ(listed, 1);
    EXPECT_FALSE(saveShown);
    EXPECT_EQ(code, QStringLiteral("002"));
    // Neither the refused insert nor the choice shows a message.
    EXPECT_TRUE(ui.texts().isEmpty());

    add("BM_CK", {{"BM", "01"}, {"MC", "总店"}, {"FL", "*"}, {"CC", 0}, {"QY_FLAG", "T"}});
    // A warehouse below 01, one level down. The list indents it, and the name handed back must not
    // carry that indentation.
    add("BM_CK", {{"BM", "0101"}, {"MC", "柜台"}, {"FL", "01"}, {"CC", 1}, {"QY_FLAG", "T"}});
    whenShown<TFormChoiceCK>([](TFormChoiceCK* dialog) {
        dialog->grid()->view()->setCurrentIndex(dialog->grid()->view()->model()->index(1, 0));
        QTest::keyClick(dialog->grid()->view(), Qt::Key_Return);
    });
    ASSERT_TRUE(chooseWarehouse(ctx(), code, name));
    EXPECT_EQ(code, QStringLiteral("0101"));
    EXPECT_EQ(name, QStringLiteral("柜台")); // without the indentation
}

// The restricted colour list (a till's line, stock per colour) is chosen
// from by keys: Enter from the search box into the list, Down, Enter.
TEST_F(ChoiceFormsTest, RestrictedColourListChoosesByEnter)
{
    add("BM_YS", {{"BM", "001"}, {"MC", "红色"}, {"JP", "HS"}, {"QY_FLAG", "T"}});
    add("BM_YS", {{"BM", "002"}, {"MC", "黑色"}, {"JP", "HS"}, {"QY_FLAG", "T"}});
    add("KC_KCDTB", {{"CKBM", "01"}, {"SPBM", "G1"}, {"YSBM", "001"}, {"KCSL", 1}, {"CHKH", ""}});
    // Both colours have stock here, so the list has two rows and Down has somewhere to go.
    add("KC_KCDTB", {{"CKBM", "01"}, {"SPBM", "G1"}, {"YSBM", "002"}, {"KCSL", 3}, {"CHKH", ""}});
    QStringList walked; // where each key went
    whenShown<TFormChoiceYS>([&walked](TFormChoiceYS* dialog) {
        for (const Qt::Key k : {Qt::Key_Return, Qt::Key_Down, Qt::Key_Return}) {
            // Keys go to whatever has the focus, not to a named widget, so the test also fails if
            // Enter does not move the focus into the list.
            QWidget* f = QApplication::focusWidget();
            ASSERT_NE(f, nullptr);
            walked << f->objectName() + u'/' + QString::fromLatin1(f->metaObject()->className());
            QTest::keyClick(f, k);
            // Stops once the window has closed, so that no key is sent to some other widget.
            if (!dialog->isVisible())
                break;
        }
        if (dialog->isVisible())
            dialog->reject(); // not chosen: fail below, but never hang
    });
    QString code, name;
    ASSERT_TRUE(chooseColour(ctx(), code, name, QStringLiteral("G1"), QStringLiteral("01"))) << walked.join(u',').toStdString();
    // 001 comes first, so 002 shows that Down took effect before the second Enter.
    EXPECT_EQ(code, QStringLiteral("002"));
    EXPECT_EQ(name, QStringLiteral("黑色"));
}

TEST_F(ChoiceFormsTest, AuxItemTypedOrUnknown)
{
    add("BM_BM", {{"BM", "01"}, {"MC", "销售部"}, {"FL", "*"}, {"CC", 0}, {"QY_FLAG", "T"}});
    {
        // An unknown initial code starts empty, without a message.
        TFormChoiceFzhs dialog(ctx(), AuxItemRequest{QStringLiteral("DW"), QStringLiteral("nobody")});
        // This window is built directly and not shown; the initial code is looked up in the
        // constructor.
        EXPECT_TRUE(dialog.codeEdit()->text().isEmpty());
        EXPECT_TRUE(dialog.nameLabel()->text().isEmpty());
        EXPECT_TRUE(ui.texts().isEmpty());
        EXPECT_EQ(dialog.findChild<QLabel*>(QStringLiteral("lbXM"))->text(), QStringLiteral("往来单位："));
    }
    whenShown<TFormChoiceFzhs>([&](TFormChoiceFzhs* dialog) {
        QTest::keyClicks(dialog->codeEdit(), QStringLiteral("09"));
        dialog->lookUp(true);
        // The failed lookup empties the box. Otherwise the next keys would be appended and give
        // "0901".
        EXPECT_TRUE(dialog->codeEdit()->text().isEmpty());
        QTest::keyClicks(dialog->codeEdit(), QStringLiteral("01"));
        dialog->lookUp(true);
        dialog->findChild<QPushButton*>(QStringLiteral("btChoice"))->click();
    });
    QString code, name;
    ASSERT_TRUE(chooseAuxItem(ctx(), code, name, QStringLiteral("BM")));
    EXPECT_EQ(code, QStringLiteral("01"));
    EXPECT_EQ(name, QStringLiteral("销售部"));
    // The one message comes from "09"; looking up and choosing "01" adds none.
    EXPECT_EQ(ui.texts(), QStringList{QStringLiteral("无符合条件的部门！")});
}
