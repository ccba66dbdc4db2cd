// The maintenance windows on a throw-away demonstration account set, left on
// screen for a few seconds so that they can be looked at (a screenshot under
// Xvfb). Arguments: the window ("rights", "groups", "guide", "log", "console",
// "qa", "password", "about"), then the seconds to stay (default 8).
#include "core/DataModule.h"
#include "core/SystemLog.h"
#include "core/WindowRegistry.h"
#include "shell/AboutForm.h"
#include "shell/AdminWindows.h"
#include "shell/ChangePassForm.h"
#include "shell/MainForm.h"
#include "shell/OperationGuideForm.h"
#include "shell/SetupQXForm.h"
#include "shell/Startup.h"
#include "shell/ZL_QXZForm.h"
#include "support/ScriptedInteraction.h"
#include "support/TestDatabase.h"
#include "support/TestHome.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>

using namespace lc;

// Shows one chosen shell window over a temporary SQLite demo account set and lets a timer end the
// program. The recipe shapes the account set, the data module connects to it, and the login state
// is filled by hand instead of by a login. The main window then opens the menu windows, while the
// dialogs are created directly with it as parent. Everything lives on this stack frame, so
// declaration order is lifetime order: the main window goes before the data module, and that
// before the account set.
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString what = args.size() > 1 ? args[1] : QStringLiteral("rights");
    // A missing argument gives 8 seconds. Zero, a negative number or text that toInt reads as 0 is
    // raised to 1.
    const int seconds = args.size() > 2 ? qMax(1, args[2].toInt()) : 8;
    shell::applyLocaleFormats();

    test::TestHome home;
    test::AccountSetRecipe recipe;
    recipe.demo = true;
    test::TestAccountSet set(db::DbKind::SQLite, recipe);
    TFormDM dm(home.home());
    shell::applySkin(dm.branding().brandNo);
    dm.connectMain(set.spec());
    // A reference, so these assignments change the data module's own state, which the log entries
    // and the main window below work with.
    LoginState& s = dm.state();
    s.operatorCode = QStringLiteral("000");
    s.operatorName = QStringLiteral("管理员");
    s.loginName = QStringLiteral("admin");
    s.accountSetName = QStringLiteral("演示账套");
    s.hostName = QStringLiteral("pos-1");
    s.hostIp = QStringLiteral("10.0.0.8");
    s.serverToday = QDate::currentDate();
    for (const char* text : {"进入系统(后台)", "保存单据XS24031000001", "审核单据XS24031000001", "数据备份"})
        writeSystemLog(dm.main(), s, QString::fromUtf8(text));

    WindowRegistry windows;
    shell::registerAdminWindows(windows);
    lc::test::ScriptedInteraction ui;
    shell::TFormMain main(dm, ui, windows);
    main.showMaximized();
    // Stays null for windows the main window opens itself, and also when the word matches no
    // branch, which leaves the main window alone on screen.
    QWidget* extra = nullptr;
    if (what == QLatin1String("rights") || what == QLatin1String("groups")) {
        main.runMenuItem(QStringLiteral("XT_QX"));
        auto* w = qobject_cast<shell::TFormSetupQX*>(main.childWindow(QStringLiteral("TFormSetupQX")));
        if (w) {
            QTreeWidget* tree = w->holderTree();
            // Takes the second top-level entry and selects its first child. With fewer than two
            // entries, or no child, the selection is left as it is.
            QTreeWidgetItem* first = tree->topLevelItemCount() > 1 ? tree->topLevelItem(1) : nullptr;
            if (first && first->childCount() > 0)
                tree->setCurrentItem(first->child(0));
            // The page index follows the seconds: "rights 8 4" opens the page with index 4.
            if (args.size() > 3)
                w->pages()->setCurrentIndex(args[3].toInt());
            if (what == QLatin1String("groups")) {
                auto* g = new shell::TFormZL_QXZ(dm, ui, &main);
                g->show();
                extra = g;
            }
        }
    } else if (what == QLatin1String("guide")) {
        auto* g = new shell::TFormOperationGuide(dm, &main);
        g->show();
        if (args.size() > 3)
            g->showStep(args[3].toInt());
        extra = g;
    } else if (what == QLatin1String("log")) {
        main.runMenuItem(QStringLiteral("FZ_LOG"));
        if (QWidget* w = main.childWindow(QStringLiteral("TFormSystemLog")))
            if (auto* b = w->findChild<QPushButton*>(QStringLiteral("tbHZ")))
                b->click();
    } else if (what == QLatin1String("console")) {
        main.runMenuItem(QStringLiteral("FZ_FXQ"));
        if (QWidget* w = main.childWindow(QStringLiteral("TFormFxq"))) {
            auto* in = w->findChild<QPlainTextEdit*>(QStringLiteral("Memo1"));
            // The first text is arithmetic, the second a statement, which an ordinary operator is
            // refused; hence the admin login above.
            for (const char* text : {"1+1", "select BM,MC,DLMC from BM_YG order by BM"}) {
                in->setPlainText(QString::fromUtf8(text));
                w->findChild<QPushButton*>(QStringLiteral("tbRun"))->click();
            }
        }
    } else if (what == QLatin1String("qa")) {
        main.runMenuItem(QStringLiteral("Help_Rjyl"));
    } else if (what == QLatin1String("password")) {
        auto* p = new shell::TFormChangePass(dm, ui, &main);
        p->show();
        extra = p;
    } else if (what == QLatin1String("about")) {
        auto* a = new shell::TFormAbout(dm, &main);
        a->show();
        extra = a;
    }
    // The lambda may hold a reference to main because exec() keeps this frame alive until quit().
    // It copies the extra pointer, which is a local too. With the default, 8 * 1000 gives 8000 ms.
    QTimer::singleShot(seconds * 1000, &app, [&main, extra] {
        if (extra)
            extra->hide();
        main.hide();
        QApplication::quit();
    });
    return app.exec();
}
