// Not a test: the settlement-method and pinyin windows on a demonstration
// account set, each grabbed into a PNG in the folder given as the first
// argument (run offscreen).
#include "core/DataModule.h"
#include "masterdata/forms/ZL_JSFSForm.h"
#include "shell/Startup.h"
#include "support/ScriptedInteraction.h"
#include "support/TestDatabase.h"
#include "support/TestHome.h"

#include <QApplication>
#include <QDir>
#include <QTest>

using namespace lc;

namespace {

void grab(QWidget& w, const QString& folder, const QString& name)
{
    w.show();
    (void)QTest::qWaitForWindowExposed(&w);
    QTest::qWait(100);
    w.grab().save(QDir(folder).filePath(name + QStringLiteral(".png")));
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QString folder = app.arguments().value(1, QStringLiteral("."));
    shell::applyLocaleFormats();
    test::TestHome home;
    test::AccountSetRecipe recipe;
    recipe.demo = true;
    test::TestAccountSet set(db::DbKind::SQLite, recipe);
    TFormDM dm(home.home());
    shell::applySkin(dm.branding().brandNo);
    dm.connectMain(set.spec());
    LoginState& s = dm.state();
    s.operatorCode = QStringLiteral("000");
    s.loginName = QStringLiteral("admin");
    test::ScriptedInteraction ui;
    {
        TFormZL_JSFS w(dm, ui);
        w.resize(820, 420);
        grab(w, folder, QStringLiteral("ZL_JSFS"));
    }
    {
        TFormZL_PY w(dm, ui);
        grab(w, folder, QStringLiteral("ZL_PY"));
    }
    return 0;
}
