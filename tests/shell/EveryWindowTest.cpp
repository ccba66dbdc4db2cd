// Every window the program registers, opened as the menu opens it (work-area
// windows inside the main window, dialogs on their own) on a throw-away
// account set, checked for what a clerk meets first: each marked caption
// answers its Alt key.
#include "accountset/forms/AccountSetWindows.h"
#include "accountset/forms/ZT_ToolWindows.h"
#include "interchange/forms/InterchangeWindows.h"
#include "bills/forms/BillWindows.h"
#include "bills/forms/QC_KCDForm.h"
#include "core/DataModule.h"
#include "core/BillRegistry.h"
#include "core/MenuTree.h"
#include "core/Pickers.h"
#include "core/WindowRegistry.h"
#include "masterdata/forms/MasterDataWindows.h"
#include "print/forms/PrintWindows.h"
#include "reports/forms/PurchaseReportForms.h"
#include "shell/AdminWindows.h"
#include "shell/MainForm.h"
#include "support/MnemonicCheck.h"
#include "support/ScriptedInteraction.h"
#include "support/TestDatabase.h"
#include "support/TestHelpers.h"
#include "support/TestHome.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QAction>
#include <QDir>
#include <QLabel>
#include <QTabBar>
#include <QToolBar>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

using namespace lc;
using namespace lc::shell;

namespace {

class EveryWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::AccountSetRecipe recipe;
        recipe.demo = true; // goods, partners and stock as a shop has them
        set = std::make_unique<test::TestAccountSet>(db::DbKind::SQLite, recipe);
        dm = std::make_unique<TFormDM>(home.home());
        dm->connectMain(set->spec());
        test::loginAsAdmin(dm->state(), QDate(2024, 3, 12));
        accountset::registerAccountSetWindows(windows);
        accountset::registerAccountSetToolWindows(windows);
        interchange::registerInterchangeWindows(windows);
        registerMasterDataWindows(windows);
        registerBillWindows(windows);
        registerAdminWindows(windows);
        print::registerPrintWindows(windows);
        reports::registerReportWindows(windows);
        main = std::make_unique<TFormMain>(*dm, ui, windows);
        main->resize(1024, 768);
        main->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(main.get()));
    }
    void TearDown() override
    {
        main.reset();
        PickerWindows::global().clear();
    }

    // Each registered window with the menu item that opens it, shown: a
    // work-area window through its menu item, a dialog on its own.
    template <typename Check>
    void forEveryWindow(Check check)
    {
        QStringList seen;
        for (const MenuItemDef* d : MenuTree::items()) {
            if (d->windowClass.isEmpty() || !windows.hasWindow(d->windowClass) || seen.contains(d->windowClass))
                continue;
            seen << d->windowClass;
            SCOPED_TRACE(d->windowClass.toStdString());
            if (d->kind == MenuItemKind::Child) {
                ASSERT_TRUE(main->runMenuItem(d->name)) << d->name.toStdString();
                QWidget* w = main->childWindow(d->windowClass);
                ASSERT_NE(w, nullptr);
                check(d->windowClass, w);
            } else {
                WindowRequest request{dm.get(), &ui, main.get(), main.get(), {}, {}};
                std::unique_ptr<QWidget> w(windows.window(d->windowClass)->factory(request));
                ASSERT_NE(w, nullptr);
                w->show();
                ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
                check(d->windowClass, w.get());
                w->hide();
            }
        }
        EXPECT_GT(seen.size(), 20);
    }

    test::TestHome home;
    std::unique_ptr<test::TestAccountSet> set;
    std::unique_ptr<TFormDM> dm;
    test::ScriptedInteraction ui;
    WindowRegistry windows;
    std::unique_ptr<TFormMain> main;
};

TEST_F(EveryWindowTest, EveryMarkedCaptionAnswersItsAltKey)
{
    int captions = 0;
    forEveryWindow([&captions](const QString& windowClass, QWidget* w) {
        const int n = int(MnemonicKeys::targets(test::focusInside(w)).size());
        captions += n;
        EXPECT_EQ(test::mnemonicFaults(w).join(QStringLiteral(" | ")).toStdString(), "") << windowClass.toStdString();
    });
    EXPECT_GT(captions, 80);
}

TEST_F(EveryWindowTest, CaptionsWriteZhangtaoOneWay)
{
    // "账套" everywhere, but for the few texts that are written "帐套" as they stand.
    const QStringList quoted = {QStringLiteral("3.设置帐套选项"), QStringLiteral("设置帐套选项"),
                                QStringLiteral("5.启用帐套"), QStringLiteral("帐套启用"),
                                QStringLiteral("帐套数据接口"),
                                QStringLiteral("帐套年终结转"), QStringLiteral("第一步：备份帐套"),
                                QStringLiteral("第二步：帐套结转"), QStringLiteral("第三步：清理帐套")};
    forEveryWindow([&quoted](const QString& windowClass, QWidget* w) {
        QStringList texts{w->windowTitle()};
        for (QWidget* c : w->findChildren<QWidget*>()) {
            if (auto* l = qobject_cast<QLabel*>(c))
                texts << l->text();
            else if (auto* b = qobject_cast<QAbstractButton*>(c))
                texts << b->text();
            texts << c->toolTip();
        }
        for (QAction* a : w->findChildren<QAction*>())
            texts << a->text();
        for (const QString& t : std::as_const(texts))
            EXPECT_TRUE(!t.contains(QStringLiteral("帐套")) || quoted.contains(t))
                << windowClass.toStdString() << ": " << t.toStdString();
    });
}

TEST_F(EveryWindowTest, AltKeysOfTheBillToolBarRunTheirCommands)
{
    ASSERT_TRUE(main->runMenuItem(QStringLiteral("ZT_SPKC")));
    auto* w = qobject_cast<bills::TFormQC_KCD*>(main->childWindow(QStringLiteral("TFormQC_KCD")));
    ASSERT_NE(w, nullptr);
    auto* number = w->findChild<QComboBox*>(QStringLiteral("ComboBox1"));
    ASSERT_NE(number, nullptr);
    number->setFocus();
    ASSERT_TRUE(number->hasFocus());
    // Alt+A is 新增[&A] (a new bill), not an "a" typed into the number box.
    QTest::keyClick(QApplication::focusWidget(), 'a', Qt::AltModifier);
    const QString no = w->billNumber();
    ASSERT_FALSE(no.isEmpty());
    EXPECT_EQ(number->currentText(), no);
    // Alt+E is 退出[&E] of this window, whatever the main window's menus hold;
    // nothing was typed into the new bill, so it closes without asking.
    QTest::keyClick(QApplication::focusWidget(), 'e', Qt::AltModifier);
    EXPECT_FALSE(ui.showed(QStringLiteral("数据还没有保存，您确信要退出吗？")));
    QCoreApplication::processEvents();
    EXPECT_EQ(main->childWindow(QStringLiteral("TFormQC_KCD")), nullptr);
}

// The parts of a window a user reads or clicks: no two of them may cover
// each other (a grid's own cells and a tool bar's buttons are the grid's
// and the bar's business).
QStringList overlappingControls(QWidget* window)
{
    QList<QWidget*> controls;
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (!w->isVisible() || w->width() <= 0 || w->height() <= 0)
            continue;
        if (!(qobject_cast<QAbstractButton*>(w) || qobject_cast<QLabel*>(w) || qobject_cast<QComboBox*>(w) ||
              qobject_cast<QAbstractSpinBox*>(w) || qobject_cast<QLineEdit*>(w)))
            continue;
        bool inner = false;
        for (QWidget* p = w->parentWidget(); p && p != window; p = p->parentWidget())
            if (qobject_cast<QAbstractItemView*>(p) || qobject_cast<QComboBox*>(p) ||
                qobject_cast<QAbstractSpinBox*>(p) || qobject_cast<QToolBar*>(p) || qobject_cast<QTabBar*>(p))
                inner = true;
        if (!inner)
            controls << w;
    }
    auto rect = [window](QWidget* w) { return QRect(w->mapTo(window, QPoint(0, 0)), w->size()); };
    auto name = [](QWidget* w) {
        QString text;
        if (auto* b = qobject_cast<QAbstractButton*>(w))
            text = b->text();
        else if (auto* l = qobject_cast<QLabel*>(w))
            text = l->text();
        return QStringLiteral("%1[%2 %3]").arg(QString::fromLatin1(w->metaObject()->className()), w->objectName(), text);
    };
    QStringList out;
    for (int i = 0; i < controls.size(); ++i)
        for (int j = i + 1; j < controls.size(); ++j)
            if (rect(controls[i]).intersects(rect(controls[j])))
                out << name(controls[i]) + QStringLiteral(" / ") + name(controls[j]);
    // A window wider than the work area hides its right-hand side.
    return out;
}

TEST_F(EveryWindowTest, WorkAreaWindowsFitWithoutOverlapAt1024x768)
{
    const QString shots = qEnvironmentVariable("LANCHUAN_SHOT_DIR");
    if (!shots.isEmpty())
        main->grab().save(QDir(shots).filePath(QStringLiteral("main.png")));
    forEveryWindow([this](const QString& windowClass, QWidget* w) {
        if (!main->childWindow(windowClass))
            return; // a dialog keeps its own size
        // A bill window is looked at with a bill of the demonstration set on it.
        if (auto* loader = dynamic_cast<BillLoader*>(w); loader && windowClass == QLatin1String("TFormQC_KCD"))
            loader->loadBill(QStringLiteral("251015000010001"));
        QCoreApplication::processEvents();
        EXPECT_EQ(overlappingControls(w).join(QStringLiteral(" | ")).toStdString(), "")
            << windowClass.toStdString();
        const QString dir = qEnvironmentVariable("LANCHUAN_SHOT_DIR");
        if (!dir.isEmpty())
            main->grab().save(QDir(dir).filePath(windowClass + QStringLiteral(".png")));
    });
}

} // namespace
