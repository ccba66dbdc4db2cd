// Not a test: the main window with the goods window open on a demonstration
// account set, left on screen for a few seconds so that it can be looked at
// (a screenshot under Xvfb). Arguments: the seconds to stay (default 8),
// "more" to show the property pages, "categories" to show the category
// window instead, "levels" to open the member-level dialog, "partners" the
// partner window, "partnercats" the partner category window, "picker" the
// partner picker over the main window ("partners members": the members);
// "employees" the employee window; "goodspicker" the goods picker (at the
// screenshot size); "shot=FILE"
// saves the main window as a PNG after a second and quits (works offscreen,
// at the size "size=WxH", default 1366x768).
#include "core/DataModule.h"
#include "core/WindowRegistry.h"
#include "core/forms/CategoryTree.h"
#include "masterdata/forms/ChoiceSPForm.h"
#include "masterdata/forms/CodeTableForm.h"
#include "masterdata/forms/MasterDataWindows.h"
#include "masterdata/forms/ZL_SPForm.h"
#include "masterdata/forms/ZL_WLDWForm.h"
#include "platform/IniFile.h"
#include "shell/MainForm.h"
#include "shell/Startup.h"
#include "support/ScriptedInteraction.h"
#include "support/TestDatabase.h"
#include "support/TestHome.h"

#include <QApplication>
#include <QCheckBox>
#include <QMdiSubWindow>
#include <QTimer>

using namespace lc;

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int seconds = args.size() > 1 ? qMax(1, args[1].toInt()) : 8;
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
    s.operatorName = QStringLiteral("管理员");
    s.loginName = QStringLiteral("admin");
    s.accountSetName = QStringLiteral("演示账套");
    s.companyName = QStringLiteral("蓝川通讯");
    s.serverToday = QDate::currentDate();
    if (args.contains(QStringLiteral("more")))
        dm.defaultIni().writeBool(QStringLiteral("FormZL_SP"), QStringLiteral("MoreProperty"), true);

    WindowRegistry windows;
    registerMasterDataWindows(windows);
    test::ScriptedInteraction ui;
    shell::TFormMain main(dm, ui, windows);
    main.showMaximized();
    if (args.contains(QStringLiteral("partners"))) {
        main.runMenuItem(QStringLiteral("ZL_WLDW"));
        if (auto* partners = main.findChild<TFormZL_WLDW*>(); partners && args.contains(QStringLiteral("members")))
            partners->chooseKind(3);
    } else if (args.contains(QStringLiteral("employees"))) {
        main.runMenuItem(QStringLiteral("ZL_YG"));
    } else if (args.contains(QStringLiteral("partnercats"))) {
        main.runMenuItem(QStringLiteral("ZL_DWLB"));
    } else if (args.contains(QStringLiteral("categories"))) {
        main.runMenuItem(QStringLiteral("ZL_SPLB"));
    } else {
        main.runMenuItem(QStringLiteral("ZL_SPZL"));
        if (auto* goods = main.findChild<TFormZL_SP*>()) {
            CategoryTreeView* tree = goods->tree();
            if (QTreeWidgetItem* node = tree->findNode(QStringLiteral("01"))) {
                tree->expandItem(node);
                if (QTreeWidgetItem* leaf = tree->findNode(QStringLiteral("0101")))
                    tree->setCurrentItem(leaf);
            }
        }
    }
    if (args.contains(QStringLiteral("levels"))) {
        QTimer::singleShot(300, &app, [&] {
            auto* levels = new TFormZL_HYJB(dm, ui, &main);
            levels->setAttribute(Qt::WA_DeleteOnClose);
            levels->show();
        });
    }
    QString shot;
    QSize size(1366, 768);
    for (const QString& a : args) {
        if (a.startsWith(QLatin1String("shot=")))
            shot = a.mid(5);
        if (a.startsWith(QLatin1String("size=")) && a.contains(u'x'))
            size = QSize(a.mid(5).section(u'x', 0, 0).toInt(), a.mid(5).section(u'x', 1, 1).toInt());
    }
    std::unique_ptr<TFormChoiceWldw> picker;
    if (args.contains(QStringLiteral("picker"))) {
        picker = std::make_unique<TFormChoiceWldw>(dm, ui, QStringLiteral("GHS"), &main);
        picker->show();
    }
    std::unique_ptr<TFormChoiceSP> goodsPicker;
    if (args.contains(QStringLiteral("goodspicker"))) {
        goodsPicker = std::make_unique<TFormChoiceSP>(dm, ui, GoodsRequest{}, &main);
        goodsPicker->setWindowState(Qt::WindowNoState);
        goodsPicker->resize(size);
        goodsPicker->show();
        if (QTreeWidgetItem* node = goodsPicker->panel()->tree()->findNode(QStringLiteral("01")))
            goodsPicker->panel()->tree()->expandItem(node);
    }
    if (!shot.isEmpty()) {
        if (goodsPicker) {
            QTimer::singleShot(1000, &app, [&goodsPicker, shot] {
                goodsPicker->grab().save(shot);
                QApplication::quit();
            });
            return app.exec();
        }
        main.showNormal();
        main.resize(size);
        QTimer::singleShot(1000, &app, [&main, &picker, shot] {
            (picker ? picker->grab() : main.grab()).save(shot);
            QApplication::quit();
        });
    } else {
        QTimer::singleShot(seconds * 1000, &app, [&main] { main.hide(); QApplication::quit(); });
    }
    return app.exec();
}
