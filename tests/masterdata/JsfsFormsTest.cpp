// The settlement-method and pinyin windows driven as a user would, offscreen:
// a row added through each window (the account picked by double-click, the
// type from its pick list) is found in the database.
#include "core/DataModule.h"
#include "core/LoginState.h"
#include "core/Pickers.h"
#include "core/RecordSet.h"
#include "core/db/Database.h"
#include "core/forms/DataGrid.h"
#include "masterdata/SettlementMethods.h"
#include "masterdata/forms/ListWindowParts.h"
#include "masterdata/forms/ZL_JSFSForm.h"
#include "support/GridInput.h"
#include "support/ScriptedInteraction.h"
#include "support/TestDatabase.h"
#include "support/TestHome.h"

#include <QAction>
#include <QComboBox>
#include <QPushButton>
#include <QTableView>
#include <QTest>

using namespace lc;
using lc::test::ScriptedInteraction;

namespace {

// The plain account list: takes the row whose BM is `wanted`.
class CodeChooser final : public ListChooser {
public:
    // Answers with the index of the first matching row in the list offered, not with its code. No
    // list or no match gives nullopt, which means nothing was picked.
    std::optional<QList<int>> choose(const PickerContext&, const ListPick& pick) override
    {
        for (int i = 0; pick.rows && i < pick.rows->rowCount(); ++i) {
            if (pick.rows->row(i).text(QStringLiteral("BM")) == wanted)
                return QList<int>{i};
        }
        return std::nullopt;
    }
    // Must be set before the step that opens the picker, as choose() reads it at that moment.
    QString wanted;
};

// The test prepares and checks rows through the account set, while the window works through the
// data module connected to the same database. What stored() finds has therefore really been saved
// and is not just shown in the grid.
class JsfsFormsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        set = std::make_unique<test::TestAccountSet>(db::DbKind::SQLite);
        // Emptied before the windows open, so the first inserted row is row 0 of the grid.
        for (const char* t : {"BM_JSFS", "GG_HZ"})
            set->db().exec(QStringLiteral("delete from ") + QString::fromLatin1(t));
        dm = std::make_unique<TFormDM>(home.home());
        dm->connectMain(set->spec());
        dm->state().loginName = QStringLiteral("admin");
        dm->state().operatorCode = QStringLiteral("000");
        // The chooser is registered in a global object but belongs to this fixture, so TearDown
        // has to take it out again; otherwise the next test would be left with a dangling pointer.
        PickerWindows::global().listChooser = &chooser;
    }
    void TearDown() override { PickerWindows::global().listChooser = nullptr; }
    // The ASSERT macros need a function returning void. A failure here ends only this helper and
    // the calling test goes on, so the field name in the message tells where it began.
    static void typeIntoCell(DataGrid* grid, int row, const QString& field, const QString& text)
    {
        ASSERT_NE(test::typeIntoEditor(grid, row, field, text), nullptr) << field.toStdString();
        ASSERT_TRUE(grid->commitEditor());
    }
    static void trigger(QWidget* w, const char* action)
    {
        auto* a = w->findChild<QAction*>(QLatin1String(action));
        ASSERT_NE(a, nullptr) << action;
        a->trigger();
    }
    QString stored(const QString& sql) { return set->db().scalar(sql).toString(); }

    // Members are destroyed in reverse order, so the data module goes before the account set it is
    // connected to, and the home folder goes last.
    test::TestHome home;
    std::unique_ptr<test::TestAccountSet> set;
    std::unique_ptr<TFormDM> dm;
    ScriptedInteraction ui;
    CodeChooser chooser;
};

} // namespace

TEST_F(JsfsFormsTest, MethodAddedWithItsTypeAndAPickedAccount)
{
    // With the table emptied, the account below is the only one that can be offered or stored.
    set->db().exec(QStringLiteral("delete from BM_KM"));
    set->db().insertRow(QStringLiteral("BM_KM"), {{QStringLiteral("ID"), QStringLiteral("1002")},
                                                  {QStringLiteral("BM"), QStringLiteral("1002")},
                                                  {QStringLiteral("MC"), QStringLiteral("银行存款")},
                                                  {QStringLiteral("QC"), QStringLiteral("银行存款")},
                                                  {QStringLiteral("FL"), QStringLiteral("1")},
                                                  {QStringLiteral("CC"), 0},
                                                  {QStringLiteral("QY_FLAG"), QStringLiteral("T")}});
    TFormZL_JSFS form(*dm, ui);
    form.show();
    // The mouse events further down need a window that is shown and laid out, or the cell
    // positions would mean nothing.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    EXPECT_EQ(form.windowTitle(), QStringLiteral("结算方式"));
    form.navigator()->insertButton()->click();
    ASSERT_EQ(form.list().records().rowCount(), 1);
    typeIntoCell(form.grid(), 0, QStringLiteral("MC"), QStringLiteral("银联刷卡"));

    // The type from its pick list.
    QTableView* view = form.grid()->view();
    const QModelIndex type = view->model()->index(0, form.grid()->columnOf(QStringLiteral("LX")));
    view->setCurrentIndex(type);
    // Opening the editor puts the combo box into the cell, where indexWidget() finds it; before
    // this call there is none.
    view->edit(type);
    auto* box = qobject_cast<QComboBox*>(view->indexWidget(type));
    ASSERT_NE(box, nullptr);
    box->setCurrentText(QStringLiteral("1"));
    ASSERT_TRUE(form.grid()->commitEditor());
    const QModelIndex typeName = view->model()->index(0, form.grid()->columnOf(QStringLiteral("LXMC")));
    // Nobody typed this text: the type name follows from the code 1 once the editor is committed.
    EXPECT_EQ(typeName.data().toString(), QStringLiteral("存款"));

    // Double-click: the account picker.
    chooser.wanted = QStringLiteral("1002");
    // visualRect() gives viewport coordinates, so the events go to the viewport and not to the
    // view. The single click comes first, as it does with a real mouse.
    const QRect cell = view->visualRect(typeName);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, cell.center());
    trigger(&form, "tbSave");
    EXPECT_TRUE(ui.showed(QStringLiteral("保存成功！")));
    // In SQLite a null in any part makes the whole joined text null, so this one comparison proves
    // that every column was filled. Only the name and the type were entered; the account columns
    // come from the pick, and the code 1 and the flag T from the program.
    EXPECT_EQ(stored(QStringLiteral("select MC||'/'||LX||'/'||KMBM||'/'||KMQC||'/'||KM1BM||'/'||QY_FLAG from BM_JSFS where BM='1'")),
              QStringLiteral("银联刷卡/1/1002/银行存款/1002/T"));

    // Unsaved rows: the close question, No keeps the window.
    form.navigator()->insertButton()->click();
    // The answer must be queued before close(), because the question is asked and answered inside
    // that call.
    ui.answerNo();
    EXPECT_FALSE(form.close());
    EXPECT_TRUE(ui.showed(QStringLiteral("数据还没有保存，您确信要退出吗？")));
}

TEST_F(JsfsFormsTest, PinyinCharacterAddedThroughItsDialog)
{
    TFormZL_PY form(*dm, ui);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    EXPECT_EQ(form.windowTitle(), QStringLiteral("拼音首字"));
    form.navigator()->insertButton()->click();
    typeIntoCell(form.grid(), 0, QStringLiteral("HZ"), QStringLiteral("丂"));
    // Typed in lower case on purpose: the stored letter checked below is the capital K.
    typeIntoCell(form.grid(), 0, QStringLiteral("SZM"), QStringLiteral("k"));
    trigger(&form, "tbSave");
    EXPECT_EQ(stored(QStringLiteral("select SZM from GG_HZ where HZ='丂'")), QStringLiteral("K"));
}
