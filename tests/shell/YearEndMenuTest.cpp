// The year-end as the shop's administrator runs it from the main menu on a
// throw-away demonstration set: backup, carry-forward, clean-up, exit. With
// LANCHUAN_SHOT_DIR set the window is saved as a picture over the main window.
#include "accountset/AccountSetCreator.h"
#include "accountset/forms/ZT_BackupForm.h"
#include "accountset/forms/ZT_JZForm.h"
#include "accountset/forms/ZT_SetupForm.h"
#include "accountset/forms/ZT_ToolWindows.h"
#include "core/DataModule.h"
#include "core/LoginState.h"
#include "support/ModalSteps.h"
#include "BillMenuTest.h"

#include <QAction>
#include <QFileInfo>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace lc;
using namespace lc::accountset;
using lc::test::whenShown;

namespace {

class YearEndMenuTest : public test::BillMenuTest {
protected:
    void SetUp() override
    {
        test::AccountSetRecipe demo;
        demo.demo = true;
        set = std::make_unique<test::TestAccountSet>(db::DbKind::SQLite, demo);
        // The set as made on the day of the login: its books in January 2026.
        openDemoBooks(set->db(), QDate(2026, 1, 5));
        dm = std::make_unique<TFormDM>(home.home());
        dm->connectMain(set->spec());
        test::loginAsAdmin(dm->state(), QDate(2026, 1, 5));
        registerAccountSetToolWindows(windows);
    }
    void TearDown() override
    {
        BillMenuTest::TearDown();
        TFormZT_Setup::setLoginManager({});
    }
    int count(const char* sql) { return set->db().scalar(QLatin1String(sql)).toInt(); }

    // The dialog drawn over the main window where it shows, saved as a picture.
    void shootDialog(QWidget* dialog, const char* name)
    {
        const QString dir = qEnvironmentVariable("LANCHUAN_SHOT_DIR");
        if (dir.isEmpty())
            return;
        QApplication::processEvents();
        QPixmap screen = main->grab();
        QPainter p(&screen);
        const QPixmap shown = dialog->grab();
        p.drawPixmap((screen.width() - shown.width()) / 2, (screen.height() - shown.height()) / 2, shown);
        p.end();
        screen.save(QDir(dir).filePath(QLatin1String(name)));
    }
};

TEST_F(YearEndMenuTest, TheWholeYearEndFromTheMenuOnTheDemoSet)
{
    showMain(1366, 768);
    ASSERT_GT(count("select count(*) from QCKCD_ZB"), 0);
    const int stockRows = count("select count(*) from KC_KCDTB where KCSL<>0 or KCJE<>0");
    ASSERT_GT(stockRows, 0);

    bool ran = false;
    whenShown<TFormZT_JZ>([&](TFormZT_JZ* form) {
        ran = true;
        EXPECT_EQ(form->windowTitle(), QStringLiteral("帐套年终结转"));
        EXPECT_EQ(form->yearEdit()->text(), QStringLiteral("2025"));
        shootDialog(form, "year-end-1366x768.png");

        // Step 1: the backup window writes a backup and closes.
        whenShown<TFormZT_Backup>([](TFormZT_Backup* backup) {
            backup->fileNameEdit()->setText(QStringLiteral("年终结转前"));
            backup->backupButton()->click();
            if (backup->isVisible())
                backup->accept();
        });
        QTest::mouseClick(form->backupButton(), Qt::LeftButton);
        EXPECT_TRUE(QFileInfo(home.home().backupDir() + QStringLiteral("/年终结转前.bak")).isFile());

        // The year typed as a clerk would, then step 2 (the backup is known).
        form->yearEdit()->setFocus();
        form->yearEdit()->selectAll();
        QTest::keyClicks(form->yearEdit(), QStringLiteral("2025"));
        QTest::keyClick(form->yearEdit(), Qt::Key_Return); // Enter moves on
        EXPECT_FALSE(form->yearEdit()->hasFocus());
        QTest::mouseClick(form->carryButton(), Qt::LeftButton);
        EXPECT_EQ(ui.lastText(), QStringLiteral("帐套结转成功！")) << ui.texts().join(u'|').toStdString();

        // A second carry of the year is refused.
        QTest::mouseClick(form->carryButton(), Qt::LeftButton);
        EXPECT_TRUE(ui.lastText().contains(QStringLiteral("不能重复结转"))) << ui.lastText().toStdString();

        // Step 3 after its question.
        ui.answerYes();
        QTest::mouseClick(form->cleanUpButton(), Qt::LeftButton);
        EXPECT_EQ(ui.lastText(), QStringLiteral("帐套清理成功！")) << ui.texts().join(u'|').toStdString();

        QTest::mouseClick(form->exitButton(), Qt::LeftButton);
    });
    QAction* item = main->menuAction(QStringLiteral("XT_JZ"));
    ASSERT_NE(item, nullptr);
    ASSERT_TRUE(item->isEnabled());
    item->trigger();
    ASSERT_TRUE(ran);

    // The new year: the period, the login state, the opening stock of every
    // store with stock dated 1 January, the old opening bills gone.
    EXPECT_EQ(count("select QYND from GG_XTBL"), 2026);
    EXPECT_EQ(count("select DQYF from GG_XTBL"), 1);
    EXPECT_EQ(dm->state().accountYear, 2026);
    EXPECT_EQ(count("select count(*) from QCKCD_ZB where RQ<'2026-01-01'"), 0);
    EXPECT_EQ(count("select count(*) from QCKCD_MX"), stockRows);
    EXPECT_EQ(count("select count(*) from QCWLD_ZB"), 4);
    EXPECT_EQ(count("select count(*) from KC_KCDTB where KCSL<>0 or KCJE<>0"), stockRows);
}

TEST_F(YearEndMenuTest, TheWindowAtTheSmallScreenClosesOnItsFourthStep)
{
    showMain(1024, 768);
    bool ran = false;
    whenShown<TFormZT_JZ>([&](TFormZT_JZ* form) {
        ran = true;
        EXPECT_LE(form->width(), 1024);
        shootDialog(form, "year-end-1024x768.png");
        form->exitButton()->setFocus();
        QTest::keyClick(form->exitButton(), Qt::Key_Space);
        EXPECT_FALSE(form->isVisible());
    });
    main->menuAction(QStringLiteral("XT_JZ"))->trigger();
    EXPECT_TRUE(ran);
    EXPECT_EQ(count("select QYND from GG_XTBL"), 2026);
    EXPECT_EQ(count("select count(*) from QCKCD_ZB where RQ>='2026-01-01'"), 0);
}

} // namespace
