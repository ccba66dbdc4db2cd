#pragma once
// The fixture of the books windows' tests: an account set with the warehouse
// 01 and the administrator logged in on 2024-03-12, the main window with the
// bill, stock and books windows registered, its menu items and the pictures
// taken with LANCHUAN_SHOT_DIR set.
#include "bills/forms/BillWindows.h"
#include "books/forms/BooksWindows.h"
#include "core/DataModule.h"
#include "core/LoginState.h"
#include "core/Pickers.h"
#include "core/WindowRegistry.h"
#include "shell/MainForm.h"
#include "stock/forms/StockWindows.h"
#include "support/ScriptedInteraction.h"
#include "support/SeedRows.h"
#include "support/TestDatabase.h"
#include "support/TestHelpers.h"
#include "support/TestHome.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QPixmap>

namespace lc::test {

inline QDate today()
{
    return QDate(2024, 3, 12);
}

class BooksWindowsTest : public lc::test::AccountSetTest {
protected:
    void SetUp() override
    {
        AccountSetTest::SetUp();
        if (IsSkipped())
            return;
        dm = std::make_unique<TFormDM>(home.home());
        dm->connectMain(set->spec());
        lc::test::loginAsAdmin(dm->state(), today());
        lc::test::addWarehouse(db(), QStringLiteral("01"), QStringLiteral("总店"));
    }
    void TearDown() override
    {
        main.reset();
        PickerWindows::global().clear(); // the bill windows install their dialogs
    }

    void showMain(int width = 1366, int height = 768)
    {
        registerBillWindows(windows);
        registerStockWindows(windows);
        books::registerBooksWindows(windows);
        main = std::make_unique<shell::TFormMain>(*dm, ui, windows);
        main->resize(width, height);
        main->show();
    }

    QAction* menuItem(const char* name)
    {
        QAction* action = main->menuAction(QLatin1String(name));
        EXPECT_NE(action, nullptr) << name;
        if (action) {
            EXPECT_TRUE(action->isEnabled()) << name;
        }
        return action;
    }

    // With LANCHUAN_SHOT_DIR set: the dialog over the main window, centred
    // as it opens (a child window: the main window as it is), at 1366x768
    // and at 1024x768 (<name>-1366.png, -1024.png).
    void shoot(QWidget* dialog, const char* name)
    {
        const QString dir = qEnvironmentVariable("LANCHUAN_SHOT_DIR");
        if (dir.isEmpty())
            return;
        const QSize size = main->size();
        for (const QSize& s : {QSize(1366, 768), QSize(1024, 768)}) {
            main->resize(s);
            QApplication::processEvents();
            QPixmap screen = main->grab();
            if (dialog->isWindow()) {
                const QPixmap front = dialog->grab();
                QPainter painter(&screen);
                painter.drawPixmap((s.width() - front.width()) / 2, (s.height() - front.height()) / 2, front);
                painter.end();
            }
            screen.save(QDir(dir).filePath(QStringLiteral("%1-%2.png").arg(QLatin1String(name)).arg(s.width())));
        }
        main->resize(size);
    }

    lc::test::TestHome home;
    std::unique_ptr<TFormDM> dm;
    lc::test::ScriptedInteraction ui;
    WindowRegistry windows;
    std::unique_ptr<shell::TFormMain> main;
};

} // namespace lc::test
