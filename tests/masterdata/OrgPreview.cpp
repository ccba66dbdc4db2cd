// Not a test: the warehouse, department, position and commission-band
// windows and the five pickers on a demonstration account set, each grabbed
// into a PNG in the folder given as the first argument (run offscreen).
#include "core/DataModule.h"
#include "core/Pickers.h"
#include "core/forms/CategoryTree.h"
#include "masterdata/forms/ChoiceForms.h"
#include "masterdata/forms/FingerprintDialog.h"
#include "masterdata/forms/OrgForms.h"
#include "masterdata/forms/ZL_SPLBForm.h"
#include "masterdata/forms/ZL_JSFSForm.h"
#include "masterdata/forms/PriceManagerForm.h"
#include "shell/Startup.h"
#include "support/ScriptedInteraction.h"
#include "support/TestDatabase.h"
#include "support/TestHome.h"

#include <QApplication>
#include <QDir>
#include <QTest>

using namespace lc;

namespace {

// Shows the window, lets it settle and writes its picture as name.png. The folder must already
// exist, since saving a pixmap does not create it.
void grab(QWidget& w, const QString& folder, const QString& name)
{
    w.show();
    (void)QTest::qWaitForWindowExposed(&w);
    // Keeps processing events for 100 ms, so pending layout and paint work can finish before the
    // picture is taken.
    QTest::qWait(100);
    w.grab().save(QDir(folder).filePath(name + QStringLiteral(".png")));
}

} // namespace

// Builds one demonstration account set and shows the windows one after another. Each window lives
// in its own block and is destroyed before the next is built. There is no app.exec(): events run
// during the waits inside grab().
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // Argument 0 is the program itself; without argument 1 the pictures go to the current folder.
    const QString folder = app.arguments().value(1, QStringLiteral("."));
    shell::applyLocaleFormats();
    // The order of these locals matters on exit: they are destroyed in reverse, so dm goes before
    // the account set it is connected to.
    test::TestHome home;
    test::AccountSetRecipe recipe;
    recipe.demo = true;
    test::TestAccountSet set(db::DbKind::SQLite, recipe);
    TFormDM dm(home.home());
    shell::applySkin(dm.branding().brandNo);
    dm.connectMain(set.spec());
    // A reference into dm, so setting the operator here takes the place of a login for the windows
    // built from dm afterwards.
    LoginState& s = dm.state();
    s.operatorCode = QStringLiteral("000");
    s.loginName = QStringLiteral("admin");
    test::ScriptedInteraction ui;

    {
        TFormZL_CK w(dm, ui);
        w.resize(1100, 520);
        grab(w, folder, QStringLiteral("ZL_CK"));
    }
    {
        TFormZL_BM w(dm, ui);
        w.resize(1000, 480);
        grab(w, folder, QStringLiteral("ZL_BM"));
    }
    {
        TFormZL_SPLB w(dm, ui);
        grab(w, folder, QStringLiteral("ZL_SPLB"));
    }
    {
        TFormZL_ZW w(dm, ui);
        grab(w, folder, QStringLiteral("ZL_ZW"));
    }
    {
        TFormZL_TCBL w(dm, ui);
        // The row is added but not saved, so it appears in this picture without changing the
        // account set.
        w.list().addRow();
        grab(w, folder, QStringLiteral("ZL_TCBL"));
    }
    {
        TFormZL_JSFS w(dm, ui);
        w.resize(820, 420);
        grab(w, folder, QStringLiteral("ZL_JSFS"));
    }
    {
        TFormPriceManager w(dm, ui);
        w.resize(1366, 768);
        grab(w, folder, QStringLiteral("PriceManager"));
    }
    {
        TFormZL_PY w(dm, ui);
        grab(w, folder, QStringLiteral("ZL_PY"));
    }
    const PickerContext ctx{dm.main(), dm.state(), ui, nullptr};
    {
        TFormChoiceCode w(ctx, CodeRequest{QStringLiteral("商品配置"), QStringLiteral("BM_PZ"), {}});
        grab(w, folder, QStringLiteral("ChoiceCode"));
    }
    {
        TFormChoiceYG w(ctx, EmployeeRequest{QStringLiteral("员工"), {}, {}, {}});
        grab(w, folder, QStringLiteral("ChoiceYG"));
    }
    {
        TFormChoiceCK w(ctx);
        grab(w, folder, QStringLiteral("ChoiceCK"));
    }
    {
        // Takes the lowest goods code that has a stock row in warehouse "01", the same warehouse
        // passed to the colour picker below. Without such a row min() yields NULL and the code
        // would be empty.
        const QString goods = dm.main().scalar(QStringLiteral("select min(SPBM) from KC_KCDTB where CKBM='01'")).toString();
        TFormChoiceYS w(ctx, ColourRequest{goods, QStringLiteral("01"), {}});
        grab(w, folder, QStringLiteral("ChoiceYS"));
    }
    {
        TFormChoiceFzhs w(ctx, AuxItemRequest{QStringLiteral("BM"), QStringLiteral("01")});
        grab(w, folder, QStringLiteral("ChoiceFzhs"));
    }
    {
        FingerprintWaitDialog w;
        w.begin(QStringLiteral("请按指纹程序的提示操作，完成后本窗口自动关闭……"));
        grab(w, folder, QStringLiteral("FingerprintWait"));
    }
    return 0;
}
