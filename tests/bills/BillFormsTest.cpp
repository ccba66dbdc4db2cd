// The two opening bill windows driven as a user would, offscreen: a new bill
// typed into the grid, saved, approved (inputs locked), refused deletion,
// un-approved, and the close prompt.
#include "bills/forms/QC_KCDForm.h"
#include "bills/forms/QC_WLDForm.h"
#include "core/DataModule.h"
#include "core/LoginState.h"
#include "core/forms/DataGrid.h"
#include "core/RecordSetModel.h"
#include "support/ScriptedInteraction.h"
#include "support/TestDatabase.h"
#include "support/TestHelpers.h"
#include "support/TestHome.h"

#include <QAction>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

using namespace lc;
using namespace lc::bills;
using lc::test::ScriptedInteraction;

namespace {

class BillFormsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        set = std::make_unique<test::TestAccountSet>(db::DbKind::SQLite);
        db::Database& d = set->db();
        d.exec(QStringLiteral("delete from BM_CK"));
        d.insertRow(QStringLiteral("BM_CK"), {{QStringLiteral("BM"), QStringLiteral("01")},
                                              {QStringLiteral("MC"), QStringLiteral("总仓")},
                                              {QStringLiteral("QY_FLAG"), QStringLiteral("T")}});
        d.insertRow(QStringLiteral("BM_WLDW"), {{QStringLiteral("BM"), QStringLiteral("C9")},
                                                {QStringLiteral("MC"), QStringLiteral("客户丙")},
                                                {QStringLiteral("DWLX"), 2}});
        dm = std::make_unique<TFormDM>(home.home());
        dm->connectMain(set->spec());
        LoginState& s = dm->state();
        s.loginName = QStringLiteral("admin");
        s.operatorCode = QStringLiteral("000");
        s.operatorName = QStringLiteral("管理员");
        s.stationCode = QStringLiteral("00");
        s.serverToday = QDate(2024, 3, 12);
    }

    static void typeIntoCell(DataGrid* grid, int row, const QString& field, const QString& text)
    {
        const QModelIndex i = grid->view()->model()->index(row, grid->columnOf(field));
        ASSERT_TRUE(i.isValid()) << field.toStdString();
        grid->view()->setCurrentIndex(i);
        grid->view()->edit(i);
        auto* editor = qobject_cast<QLineEdit*>(grid->view()->indexWidget(i));
        ASSERT_NE(editor, nullptr) << field.toStdString();
        editor->clear();
        editor->insert(text);
        ASSERT_TRUE(grid->commitEditor());
    }
    static void trigger(QWidget* w, const char* action)
    {
        auto* a = w->findChild<QAction*>(QLatin1String(action));
        ASSERT_NE(a, nullptr) << action;
        a->trigger();
    }
    template <class T>
    static T* child(QWidget* w, const char* name)
    {
        T* c = w->findChild<T*>(QLatin1String(name));
        EXPECT_NE(c, nullptr) << name;
        return c;
    }
    QString stored(const QString& sql) { return set->db().scalar(sql).toString(); }

    test::TestHome home;
    std::unique_ptr<test::TestAccountSet> set;
    std::unique_ptr<TFormDM> dm;
    ScriptedInteraction ui;
};

TEST_F(BillFormsTest, OpeningStockBillIsTypedSavedApprovedAndLocked)
{
    TFormQC_KCD w(*dm, ui);
    w.resize(1100, 600);
    w.show();
    auto* approve = child<QPushButton>(&w, "btOK");
    auto* unapprove = child<QPushButton>(&w, "btNotOK");
    EXPECT_FALSE(approve->isEnabled());

    trigger(&w, "tbADD");
    const QString no = w.billNumber();
    ASSERT_FALSE(no.isEmpty());
    EXPECT_TRUE(approve->isEnabled());
    auto* ck = child<QComboBox>(&w, "DBLookupComboboxEh_CK");
    ASSERT_EQ(ck->count(), 1);
    ck->setCurrentIndex(0);
    Q_EMIT ck->activated(0);
    EXPECT_EQ(dm->state().defaultWarehouse, QStringLiteral("01"));

    DataGrid* grid = w.grid();
    typeIntoCell(grid, 0, QStringLiteral("SPBM"), QStringLiteral("G1"));
    typeIntoCell(grid, 0, QStringLiteral("YSBM"), QStringLiteral("01"));
    typeIntoCell(grid, 0, QStringLiteral("CHKH"), QStringLiteral("SN1"));
    typeIntoCell(grid, 0, QStringLiteral("SL"), QStringLiteral("1"));
    typeIntoCell(grid, 0, QStringLiteral("DJ"), QStringLiteral("5.5"));
    EXPECT_EQ(grid->footerText(QStringLiteral("JE")), QStringLiteral("5.50"));
    child<QLineEdit>(&w, "Edit_BZ")->setText(QStringLiteral("开账"));

    trigger(&w, "tbSave");
    EXPECT_EQ(ui.lastText(), QStringLiteral("保存成功！"));
    EXPECT_EQ(stored(QStringLiteral("select CKMC from QCKCD_ZB")), QStringLiteral("总仓"));
    EXPECT_EQ(stored(QStringLiteral("select BZ from QCKCD_ZB")), QStringLiteral("开账"));
    EXPECT_EQ(stored(QStringLiteral("select JE from QCKCD_MX")).toDouble(), 5.5);
    EXPECT_EQ(child<QComboBox>(&w, "ComboBox1")->findText(no), 0);

    approve->click();
    EXPECT_EQ(ui.lastText(), QStringLiteral("审核通过成功！"));
    EXPECT_EQ(stored(QStringLiteral("select KCSL from KC_KCDTB where CHKH='SN1'")).toInt(), 1);
    EXPECT_FALSE(approve->isEnabled());
    EXPECT_TRUE(unapprove->isEnabled());
    EXPECT_FALSE(ck->isEnabled());
    EXPECT_FALSE(child<QDateEdit>(&w, "DateTimePicker1")->isEnabled());
    EXPECT_TRUE(grid->model()->recordSet()->field(QStringLiteral("SL")).readOnly);

    trigger(&w, "tbDelete");
    EXPECT_EQ(ui.lastText(), QStringLiteral("该单已审核通过，不能删除！"));
    unapprove->click();
    EXPECT_EQ(ui.lastText(), QStringLiteral("取消审核成功！"));
    EXPECT_EQ(stored(QStringLiteral("select KCSL from KC_KCDTB where CHKH='SN1'")).toInt(), 0);
    EXPECT_TRUE(ck->isEnabled());

    // Unsaved edits: closing asks, No keeps the window.
    typeIntoCell(grid, 0, QStringLiteral("SL"), QStringLiteral("2"));
    ui.answerNo();
    EXPECT_FALSE(w.close());
    EXPECT_EQ(ui.lastText(), bills::discardQuestion());
    ui.answerYes();
    EXPECT_TRUE(w.close());
    EXPECT_EQ(stored(QStringLiteral("select SL from QCKCD_MX")).toInt(), 1);
}

TEST_F(BillFormsTest, OpeningPartnerBillPostsTheBalance)
{
    TFormQC_WLD w(*dm, ui);
    w.resize(1100, 600);
    w.show();
    trigger(&w, "tbADD");
    DataGrid* grid = w.grid();
    typeIntoCell(grid, 0, QStringLiteral("DWBM"), QStringLiteral("C9"));
    typeIntoCell(grid, 0, QStringLiteral("KXLX"), QStringLiteral("应收账款"));
    typeIntoCell(grid, 0, QStringLiteral("YJS"), QStringLiteral("120"));
    EXPECT_EQ(grid->footerText(QStringLiteral("WJS")), QStringLiteral("120.00"));
    child<QPushButton>(&w, "btOK")->click();
    EXPECT_EQ(ui.lastText(), QStringLiteral("审核通过成功！"));
    EXPECT_EQ(stored(QStringLiteral("select YINSYE from BM_WLDW where BM='C9'")).toInt(), 120);
    EXPECT_EQ(stored(QStringLiteral("select SH from QCWLD_ZB")), QStringLiteral("T"));
}

} // namespace
