// The interchange window opened from the main menu at a head office and at
// a store, driven by keyboard: exports, receipts, the store grid and the
// link's set-up; pictures with LANCHUAN_SHOT_DIR.
#include "InterchangeTestSupport.h"

#include "core/WindowRegistry.h"
#include "interchange/Interchange.h"
#include "interchange/forms/InterchangeWindows.h"
#include "interchange/forms/ZT_JKForm.h"
#include "platform/IniFile.h"
#include "shell/MainForm.h"
#include "support/ModalSteps.h"
#include "support/SeedRows.h"
#include "support/WindowFixture.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>

using namespace lc;
using namespace lc::interchange;
using namespace lc::test;

namespace {

class InterchangeFormsTest : public WindowTest {
protected:
    // The main window on the fixture's set, or on another set's data module.
    void showMain(int width, int height, TFormDM* on = nullptr)
    {
        if (!windows.hasWindow(QStringLiteral("TFormZT_JK")))
            registerInterchangeWindows(windows);
        main.reset();
        main = std::make_unique<shell::TFormMain>(on ? *on : *dm, ui, windows);
        main->resize(width, height);
        main->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(main.get()));
    }
    TFormZT_JK* openFromMenu()
    {
        QAction* action = main->menuAction(QStringLiteral("XT_JK"));
        EXPECT_NE(action, nullptr);
        if (!action)
            return nullptr;
        EXPECT_TRUE(action->isEnabled());
        action->trigger();
        return qobject_cast<TFormZT_JK*>(main->childWindow(QStringLiteral("TFormZT_JK")));
    }
    template <class W>
    W* on(TFormZT_JK* form, ExchangePage page, const char* name)
    {
        auto* w = form->pageControl()->widget(int(page))->findChild<W*>(QLatin1String(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    // Types a path into a page's file box, as a clerk would.
    void typeFile(TFormZT_JK* form, ExchangePage page, const QString& file)
    {
        auto* box = on<QLineEdit>(form, page, "FileBox");
        box->setFocus();
        box->selectAll();
        QTest::keyClicks(box, file);
    }
    void altKey(char key)
    {
        QTest::keyClick(QApplication::focusWidget(), key, Qt::AltModifier);
        QCoreApplication::processEvents();
    }
    void shoot(const QString& name, int width, int height)
    {
        const QString dir = qEnvironmentVariable("LANCHUAN_SHOT_DIR");
        if (dir.isEmpty())
            return;
        main->resize(width, height);
        QCoreApplication::processEvents();
        main->grab().save(QDir(dir).filePath(name + QStringLiteral("-%1.png").arg(width)));
    }
    // Leaves only `tables` ticked in the page's list, by its boxes.
    void tickOnly(TFormZT_JK* form, ExchangePage page, const QStringList& tables)
    {
        auto* all = on<QCheckBox>(form, page, "CheckAll");
        auto* list = on<QTableWidget>(form, page, "TableList");
        if (all->isChecked())
            all->click(); // clears every row
        else {
            all->click();
            all->click();
        }
        for (const QString& table : tables) {
            const auto found = list->findItems(table, Qt::MatchExactly);
            ASSERT_EQ(found.size(), 1) << table.toStdString();
            list->item(found.first()->row(), 2)->setCheckState(Qt::Checked);
        }
    }
    // Ticks a box from the keyboard when it is not ticked yet.
    void tickByKey(QCheckBox* box)
    {
        if (box->isChecked())
            return;
        box->setFocus();
        QTest::keyClick(box, Qt::Key_Space);
        EXPECT_TRUE(box->isChecked());
    }
    void TearDown() override { main.reset(); }

    QTemporaryDir dir;
    WindowRegistry windows;
    std::unique_ptr<shell::TFormMain> main;
};

TEST_F(InterchangeFormsTest, HeadOfficeExportsBaseDataAndReceivesStoreFilesFromTheMenu)
{
    dm->state().accountSetType = 0;
    addGoods(db(), QStringLiteral("G1"), QStringLiteral("总店商品"));
    db().exec(QStringLiteral("delete from BM_CK"));
    addWarehouse(db(), QStringLiteral("01"), QStringLiteral("一店"));
    addWarehouse(db(), QStringLiteral("02"), QStringLiteral("二店"));
    // A store's upload file to receive.
    addSale(db(), QStringLiteral("XSD002403120001"), QDateTime(today(), QTime(10, 0)), true);
    const QString storeFile = dir.filePath(QStringLiteral("BusinessData02.db"));
    ASSERT_TRUE(Interchange(db(), dm->state(), dm->defaultIni(), ui)
                    .exportBusiness(storeFile, tickedRows(db(), true, {QStringLiteral("XSD_ZB")}), today(), today(), true));
    ui.clear();

    ASSERT_NO_FATAL_FAILURE(showMain(1366, 768));
    TFormZT_JK* form = openFromMenu();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->windowTitle(), QStringLiteral("帐套数据接口"));
    QTabWidget* pages = form->pageControl();
    EXPECT_TRUE(pages->isTabVisible(0));
    EXPECT_TRUE(pages->isTabVisible(1));
    EXPECT_FALSE(pages->isTabVisible(2));
    EXPECT_FALSE(pages->isTabVisible(3));
    EXPECT_EQ(form->activePage(), ExchangePage::StoreReceipt);

    // The store grid: a path ticks its store.
    auto* grid = on<QTableWidget>(form, ExchangePage::StoreReceipt, "StoreGrid");
    ASSERT_EQ(grid->rowCount(), 2);
    EXPECT_EQ(grid->item(1, 2)->text(), QStringLiteral("二店"));
    grid->item(1, 3)->setText(storeFile);
    EXPECT_EQ(grid->item(1, 0)->checkState(), Qt::Checked);
    EXPECT_EQ(grid->item(0, 0)->checkState(), Qt::Unchecked);
    shoot(QStringLiteral("interchange-head"), 1366, 768);
    shoot(QStringLiteral("interchange-head"), 1024, 768);
    grid->setFocus();
    altKey('r');
    auto* memo = on<QPlainTextEdit>(form, ExchangePage::StoreReceipt, "Memo");
    EXPECT_TRUE(memo->toPlainText().contains(QStringLiteral("接收<<02-二店>>数据开始==========")))
        << memo->toPlainText().toStdString();
    EXPECT_TRUE(memo->toPlainText().contains(QStringLiteral("接收<<02-二店>>数据结束==========")));
    EXPECT_FALSE(memo->toPlainText().contains(QStringLiteral("01-一店"))); // not ticked

    // The base export to a typed file.
    pages->setCurrentIndex(int(ExchangePage::BaseExport));
    tickOnly(form, ExchangePage::BaseExport, {QStringLiteral("BM_SP")});
    const QString baseFile = dir.filePath(QStringLiteral("BaseData.db"));
    typeFile(form, ExchangePage::BaseExport, baseFile);
    ui.clear();
    altKey('o');
    EXPECT_TRUE(ui.showed(QStringLiteral("导出成功！"))) << ui.lastText().toStdString();
    {
        db::Database file(db::ConnectionSpec::sqlite(baseFile));
        file.open();
        EXPECT_EQ(column(file, QStringLiteral("select BM from BM_SP")), QStringList{QStringLiteral("G1")});
    }
    shoot(QStringLiteral("interchange-head-export"), 1366, 768);

    // Esc closes: the file, the page and the store's upload file are kept.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QCoreApplication::processEvents();
    EXPECT_EQ(main->childWindow(QStringLiteral("TFormZT_JK")), nullptr);
    EXPECT_EQ(dm->defaultIni().readString(QStringLiteral("JK"), QStringLiteral("File2")), baseFile);
    EXPECT_EQ(dm->defaultIni().readInteger(QStringLiteral("JK"), QStringLiteral("ActivePageIndex"), -1), 1);
    EXPECT_EQ(column(db(), QStringLiteral("select DataFile from BM_CK where BM='02'")), QStringList{storeFile});
}

TEST_F(InterchangeFormsTest, StoreExportsItsBillsAndReceivesBaseDataFromTheMenu)
{
    dm->state().accountSetType = 1;
    dm->defaultIni().writeInteger(QStringLiteral("JK"), QStringLiteral("ActivePageIndex"), 1); // a head-office page
    addSale(db(), QStringLiteral("XSD012403120001"), QDateTime(today(), QTime(10, 0)), true);
    addSale(db(), QStringLiteral("XSD012403120002"), QDateTime(today(), QTime(11, 0)), false);
    addGoods(db(), QStringLiteral("S1"), QStringLiteral("门店商品"));
    // The head office's base file.
    TestAccountSet head(db::DbKind::SQLite);
    addGoods(head.db(), QStringLiteral("H1"), QStringLiteral("总店商品一"));
    addGoods(head.db(), QStringLiteral("H2"), QStringLiteral("总店商品二"));
    const QString baseFile = dir.filePath(QStringLiteral("BaseData.db"));
    ASSERT_TRUE(Interchange(head.db(), dm->state(), dm->defaultIni(), ui)
                    .exportBase(baseFile, tickedRows(head.db(), false, {QStringLiteral("BM_SP")}), false));
    ui.clear();

    ASSERT_NO_FATAL_FAILURE(showMain(1366, 768));
    TFormZT_JK* form = openFromMenu();
    ASSERT_NE(form, nullptr);
    QTabWidget* pages = form->pageControl();
    EXPECT_FALSE(pages->isTabVisible(0));
    EXPECT_FALSE(pages->isTabVisible(1));
    EXPECT_EQ(form->activePage(), ExchangePage::StoreExport);

    tickOnly(form, ExchangePage::StoreExport, {QStringLiteral("XSD_ZB")});
    const QString exportFile = dir.filePath(QStringLiteral("BusinessData01.db"));
    typeFile(form, ExchangePage::StoreExport, exportFile);
    altKey('o');
    EXPECT_TRUE(ui.showed(QStringLiteral("导出成功！"))) << ui.lastText().toStdString();
    {
        db::Database file(db::ConnectionSpec::sqlite(exportFile));
        file.open();
        EXPECT_EQ(column(file, QStringLiteral("select ID from XSD_ZB")), QStringList{QStringLiteral("XSD012403120001")});
    }
    EXPECT_TRUE(on<QPlainTextEdit>(form, ExchangePage::StoreExport, "Memo")
                    ->toPlainText()
                    .contains(QStringLiteral("销售出库单: 1 条")));
    shoot(QStringLiteral("interchange-store"), 1366, 768);
    shoot(QStringLiteral("interchange-store"), 1024, 768);

    // The link's set-up: Enter moves on, 保存[&S] keeps the password out of the file.
    whenShown<TFormZT_JK_Database>([this](TFormZT_JK_Database* d) {
        // Under load a late activation of the window below can take the
        // focus back after the dialog showed: make the dialog active again.
        for (int i = 0; i < 50 && !d->serverEdit()->hasFocus(); ++i) {
            d->activateWindow();
            (void)QTest::qWaitForWindowActive(d, 100); // tried again until the edit has the focus
            d->serverEdit()->setFocus();
        }
        ASSERT_TRUE(d->serverEdit()->hasFocus());
        QTest::keyClicks(d->serverEdit(), QStringLiteral("10.0.0.5,5433"));
        QTest::keyClick(d->serverEdit(), Qt::Key_Return);
        EXPECT_TRUE(d->userEdit()->hasFocus());
        QTest::keyClicks(d->userEdit(), QStringLiteral("shop"));
        QTest::keyClick(d->userEdit(), Qt::Key_Return);
        QTest::keyClicks(d->passwordEdit(), QStringLiteral("Secret-42"));
        QTest::keyClick(d->passwordEdit(), Qt::Key_Return);
        QTest::keyClicks(d->dbNameEdit(), QStringLiteral("head"));
        if (const QString shots = qEnvironmentVariable("LANCHUAN_SHOT_DIR"); !shots.isEmpty())
            d->grab().save(QDir(shots).filePath(QStringLiteral("interchange-link.png")));
        // The keys go to the dialog's own input: under load the application's
        // focus may still lie in the window below, whose Alt+S opens this
        // dialog again.
        QWidget* input = d->focusWidget() ? d->focusWidget() : d;
        QTest::keyClick(input, 's', Qt::AltModifier);
        EXPECT_TRUE(ui.showed(QStringLiteral("保存成功！")));
        QTest::keyClick(d->focusWidget() ? d->focusWidget() : d, Qt::Key_Escape);
    });
    on<QPushButton>(form, ExchangePage::StoreExport, "BtnSetup3")->setFocus();
    altKey('s');
    EXPECT_EQ(dm->defaultIni().readString(QStringLiteral("JK"), QStringLiteral("Server")), QStringLiteral("10.0.0.5,5433"));
    EXPECT_EQ(dm->defaultIni().readString(QStringLiteral("JK"), QStringLiteral("Dbname")), QStringLiteral("head"));
    {
        QFile raw(dm->defaultIni().path());
        ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
        EXPECT_FALSE(QString::fromUtf8(raw.readAll()).contains(QStringLiteral("Secret-42")));
    }

    // The base receipt from the head office's file.
    main->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(main.get()));
    pages->setCurrentIndex(int(ExchangePage::BaseReceipt));
    tickOnly(form, ExchangePage::BaseReceipt, {QStringLiteral("BM_SP")});
    typeFile(form, ExchangePage::BaseReceipt, baseFile);
    ui.clear();
    altKey('i');
    EXPECT_EQ(ui.lastText(), QStringLiteral("接收成功！"));
    EXPECT_EQ(column(db(), QStringLiteral("select BM from BM_SP order by BM")),
              (QStringList{QStringLiteral("H1"), QStringLiteral("H2")}));
    EXPECT_TRUE(on<QPlainTextEdit>(form, ExchangePage::BaseReceipt, "Memo")
                    ->toPlainText()
                    .contains(QStringLiteral("商品资料: 2 条")));
    shoot(QStringLiteral("interchange-store-receipt"), 1024, 768);
}

// A store exports its day from its own set and the head office receives the
// file at its set, each from its main menu by keyboard: the head office's
// books hold the store's day, its new supplier and card once.
TEST_F(InterchangeFormsTest, StoreDayTravelsFromTheStoresWindowToTheHeadOfficesByKeyboard)
{
    TestAccountSet storeSet(db::DbKind::SQLite);
    seedStoreDay(storeSet.db(), QStringLiteral("01"), QDateTime(today(), QTime(9, 0)));
    TFormDM storeDm(home.home());
    storeDm.connectMain(storeSet.spec());
    loginAsAdmin(storeDm.state(), today());
    storeDm.state().accountSetType = 1;

    ASSERT_NO_FATAL_FAILURE(showMain(1366, 768, &storeDm));
    TFormZT_JK* form = openFromMenu();
    ASSERT_NE(form, nullptr);
    ASSERT_EQ(form->activePage(), ExchangePage::StoreExport);
    tickOnly(form, ExchangePage::StoreExport, StoreDayTables);
    tickByKey(on<QCheckBox>(form, ExchangePage::StoreExport, "ExtraTick"));
    const QString file = dir.filePath(QStringLiteral("BusinessData01.db"));
    typeFile(form, ExchangePage::StoreExport, file);
    altKey('o');
    ASSERT_TRUE(ui.showed(QStringLiteral("导出成功！"))) << ui.lastText().toStdString();
    main.reset();

    // The head office: its store 01 and the goods and supplier it knows.
    dm->state().accountSetType = 0;
    db().exec(QStringLiteral("delete from BM_CK"));
    addWarehouse(db(), QStringLiteral("01"), QStringLiteral("一店"));
    seedCommon(db());
    ASSERT_NO_FATAL_FAILURE(showMain(1366, 768));
    form = openFromMenu();
    ASSERT_NE(form, nullptr);
    ASSERT_EQ(form->activePage(), ExchangePage::StoreReceipt);
    tickOnly(form, ExchangePage::StoreReceipt, StoreDayTables);
    tickByKey(on<QCheckBox>(form, ExchangePage::StoreReceipt, "ExtraTick"));
    // The file typed into the store's cell ticks the store.
    auto* grid = on<QTableWidget>(form, ExchangePage::StoreReceipt, "StoreGrid");
    main->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(main.get()));
    grid->setFocus();
    grid->setCurrentCell(0, 3);
    QTest::keyClick(grid, Qt::Key_F2);
    auto* cell = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_NE(cell, nullptr);
    QTest::keyClicks(cell, file);
    QTest::keyClick(cell, Qt::Key_Return);
    QCoreApplication::processEvents(); // the grid takes the typed text after the key
    ASSERT_EQ(grid->rowCount(), 1);
    EXPECT_EQ(grid->item(0, 3)->text(), file);
    EXPECT_EQ(grid->item(0, 0)->checkState(), Qt::Checked);
    ui.clear();
    altKey('r');
    EXPECT_EQ(ui.lastText(), QStringLiteral("接收成功！"));
    EXPECT_EQ(books(db()), storeDayBooks());
    const QString memo = on<QPlainTextEdit>(form, ExchangePage::StoreReceipt, "Memo")->toPlainText();
    EXPECT_TRUE(memo.startsWith(QStringLiteral("接收<<01-一店>>数据开始==========\n\n"))) << memo.toStdString();
    EXPECT_EQ(memo.count(QStringLiteral("往来单位: 1 条")), 1);
    shoot(QStringLiteral("interchange-head-received"), 1366, 768);
    shoot(QStringLiteral("interchange-head-received"), 1024, 768);
}

} // namespace
