// The master-data windows driven as a user would, offscreen, on a fresh
// account set: a goods item added through the goods window, a brand through
// its dialog, and the refusals a user meets on the way.
#include "core/CodeTree.h"
#include "core/DataModule.h"
#include "core/LoginState.h"
#include "core/forms/CategoryTree.h"
#include "core/forms/DataGrid.h"
#include "core/forms/PagerBar.h"
#include "core/forms/SearchBar.h"
#include "platform/IniFile.h"
#include "masterdata/GoodsList.h"
#include "masterdata/forms/CodeTableForm.h"
#include "masterdata/forms/ListWindowParts.h"
#include "masterdata/GoodsCategories.h"
#include "masterdata/PartnerCategories.h"
#include "masterdata/forms/ZL_SPForm.h"
#include "masterdata/forms/ZL_SPLBForm.h"
#include "masterdata/forms/ZL_WLDWForm.h"
#include "masterdata/forms/ZL_YGForm.h"
#include "masterdata/forms/ListWindowBase.h"
#include "core/WindowRegistry.h"
#include <QComboBox>
#include <QDir>
#include <QFile>
#include "bills/forms/QC_WLDForm.h"
#include "bills/BillController.h"
#include "bills/BillDocument.h"
#include "core/RecordSet.h"
#include <QApplication>
#include <QTabWidget>
#include "support/GridInput.h"
#include "support/SeedRows.h"
#include "support/WindowFixture.h"
#include "support/ScriptedInteraction.h"
#include "support/TestDatabase.h"
#include "support/TestHelpers.h"
#include "support/TestHome.h"

#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QRadioButton>
#include <QScrollBar>
#include <QHeaderView>
#include <QStyledItemDelegate>
#include <QTabBar>
#include <QTest>
#include <QTimer>

using namespace lc;
using lc::test::ScriptedInteraction;
using lc::test::trigger;
using lc::test::typeIntoCell;

namespace {

// Each test starts from empty goods and brand tables and two goods categories, builds a window
// over the shared dm and ui, and drives it by clicks, keys and menu actions. What the user sees is
// checked through the window's record set and ui's texts; what was saved is read back from the
// account set's database with stored().
class MasterDataFormsTest : public test::WindowTest {
protected:
    // The inherited SetUp comes first because the lines after it already write to the account
    // set's database.
    void SetUp() override
    {
        test::WindowTest::SetUp();
        db::Database& d = set->db();
        // Emptying the tables makes the codes the windows hand out predictable: the first goods
        // item in 0101 becomes 01010001 and the first brand 01.
        for (const char* t : {"BM_SP", "BM_SPLB", "BM_PP"})
            d.exec(QStringLiteral("delete from ") + QString::fromLatin1(t));
        // FL holds the parent's code, with "*" for a top-level category, so 0101 hangs under 01.
        // The names go through fromUtf8 because they are Chinese; the codes are plain ASCII.
        for (const auto& [bm, mc, fl] : {std::tuple{"01", "手机", "*"}, std::tuple{"0101", "华为手机", "01"}})
            d.insertRow(QStringLiteral("BM_SPLB"), {{QStringLiteral("BM"), QString::fromLatin1(bm)},
                                                   {QStringLiteral("MC"), QString::fromUtf8(mc)},
                                                   {QStringLiteral("FL"), QString::fromLatin1(fl)},
                                                   {QStringLiteral("QY_FLAG"), QStringLiteral("T")}});
    }

    // Types into a grid cell through its editor and commits it.
    QString stored(const QString& sql) { return set->db().scalar(sql).toString(); }
    // Partner categories 101 (suppliers) and 301 (members), no partners.
    void seedPartnerCategories()
    {
        // Tests that need partners call this before they build a window, so that the window finds
        // these categories when it loads its tree.
        db::Database& d = set->db();
        d.exec(QStringLiteral("delete from BM_WLDW"));
        d.exec(QStringLiteral("delete from BM_DWLB"));
        // LX is the partner kind, the same number that kindButton() and chooseKind() take. The
        // category codes begin with it too: 101 has kind 1, 301 has kind 3. CC 0 and FL "*" mark
        // both as top level.
        for (const auto& [bm, lx] : {std::pair{"101", 1}, std::pair{"301", 3}})
            d.insertRow(QStringLiteral("BM_DWLB"), {{QStringLiteral("BM"), QString::fromLatin1(bm)},
                                                   {QStringLiteral("MC"), QStringLiteral("第一类")},
                                                   {QStringLiteral("LX"), lx},
                                                   {QStringLiteral("FL"), QStringLiteral("*")},
                                                   {QStringLiteral("CC"), 0},
                                                   {QStringLiteral("QY_FLAG"), QStringLiteral("T")}});
    }

};

} // namespace

// Follows one goods item from the refused insert at the root through typing, saving and copying to
// the question on closing. The steps build on each other: row 0 stays in the window to the end,
// and the last count in the database relies on the pasted row having been left unsaved.
TEST_F(MasterDataFormsTest, GoodsItemAddedThroughTheWindow)
{
    TFormZL_SP form(*dm, ui, nullptr);
    form.resize(1280, 640);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    // The filter starts switched on, so the list leaves out goods whose QY_FLAG is F until the
    // user unticks it.
    EXPECT_TRUE(form.hideDisabled()->isChecked());
    auto* insert = form.findChild<QPushButton*>(QStringLiteral("btInsert"));
    ASSERT_NE(insert, nullptr);

    // The root refuses a new row.
    QTest::mouseClick(insert, Qt::LeftButton);
    // Comparing the whole list of texts, not just the last one, also proves that the click brought
    // up a single message.
    EXPECT_EQ(ui.texts(), QStringList{QStringLiteral("请先在左侧窗口中选择具体的[商品类别]！")});
    EXPECT_EQ(form.goods().records().rowCount(), 0);

    // Open 01 and choose 0101.
    CategoryTreeView* tree = form.tree();
    // Categories below the top level enter the tree when their parent is opened, so 01 has to be
    // expanded before findNode can return 0101.
    QTreeWidgetItem* phones = tree->findNode(QStringLiteral("01"));
    ASSERT_NE(phones, nullptr);
    tree->expandItem(phones);
    QTreeWidgetItem* leaf = tree->findNode(QStringLiteral("0101"));
    ASSERT_NE(leaf, nullptr);
    tree->setCurrentItem(leaf);
    // Choosing the node sets the category of the goods list, which the next insert uses for the
    // new row's code and LB.
    EXPECT_EQ(form.goods().category(), QStringLiteral("0101"));

    // The refusal from the root is cleared so that a failure of the next assertion prints just the
    // messages of this second click.
    ui.clear();
    QTest::mouseClick(insert, Qt::LeftButton);
    ASSERT_EQ(form.goods().records().rowCount(), 1) << ui.texts().join(u'|').toStdString();
    // The code is the category followed by a four-digit number: 0101 and 0001 give 01010001, as
    // the table was empty.
    EXPECT_EQ(form.goods().records().row(0).text(QStringLiteral("BM")), QStringLiteral("01010001"));
    typeIntoCell(form.grid(), 0, QStringLiteral("MC"), QStringLiteral("华为Mate60"));
    typeIntoCell(form.grid(), 0, QStringLiteral("LSJ"), QStringLiteral("5999"));
    // JP was filled from the typed name without being entered: 华 and 为 give their pinyin initials
    // H and W, and the Latin letters and digits stay as they are, which makes HWMate60.
    EXPECT_EQ(form.goods().records().row(0).text(QStringLiteral("JP")), QStringLiteral("HWMate60"));

    // The property page edits write to the row.
    auto* margin = form.findChild<QLineEdit*>(QStringLiteral("Edit_FD_LSJ"));
    ASSERT_NE(margin, nullptr);
    // setText does not send editingFinished, which Qt gives on Return or when the field loses the
    // focus. The test emits it by hand so that the window takes the value into the row.
    margin->setText(QStringLiteral("15"));
    Q_EMIT margin->editingFinished();

    ui.clear();
    trigger(&form, "tbSave");
    EXPECT_EQ(ui.texts(), QStringList{QStringLiteral("保存成功！")});
    EXPECT_EQ(stored(QStringLiteral("select MC from BM_SP where BM='01010001'")), QStringLiteral("华为Mate60"));
    // Neither LB nor SXBM was typed: the new row got the chosen category and the value S by
    // itself. Joined with JP the three read 0101, S and HWMate60.
    EXPECT_EQ(stored(QStringLiteral("select LB||SXBM||JP from BM_SP where BM='01010001'")),
              QStringLiteral("0101SHWMate60"));
    // Compared as a number, so that the way the database writes 15 as text does not matter. No
    // condition is needed while the table holds this single row.
    EXPECT_EQ(set->db().scalar(QStringLiteral("select FD_LSJ from BM_SP")).toString().toDouble(), 15.0);

    // A goods item not in use is drawn in the grey text colour.
    const QModelIndex name = form.grid()->view()->model()->index(0, form.grid()->columnOf(QStringLiteral("MC")));
    EXPECT_FALSE(name.data(Qt::ForegroundRole).isValid());
    form.goods().records().setValue(0, QStringLiteral("QY_FLAG"), QStringLiteral("F"));
    EXPECT_EQ(name.data(Qt::ForegroundRole).value<QBrush>().color(), form.palette().color(QPalette::Disabled, QPalette::Text));
    // Setting the flag back shows that the colour follows the row's present value and is not kept
    // from the time it was grey.
    form.goods().records().setValue(0, QStringLiteral("QY_FLAG"), QStringLiteral("T"));
    EXPECT_FALSE(name.data(Qt::ForegroundRole).isValid());

    // Copy and paste: the pasted row has no barcode; closing with it unsaved asks.
    form.goods().records().setValue(0, QStringLiteral("TM"), QStringLiteral("6900000000001"));
    QTest::mouseClick(form.findChild<QPushButton*>(QStringLiteral("sbCopy")), Qt::LeftButton);
    auto* paste = form.findChild<QPushButton*>(QStringLiteral("sbPaste"));
    EXPECT_TRUE(paste->isEnabled());
    // Paste fills the current row, so a new one is inserted first. That row keeps its own code
    // 01010002 and takes the copied name.
    QTest::mouseClick(insert, Qt::LeftButton);
    QTest::mouseClick(paste, Qt::LeftButton);
    EXPECT_EQ(form.goods().records().row(1).text(QStringLiteral("BM")), QStringLiteral("01010002"));
    EXPECT_EQ(form.goods().records().row(1).text(QStringLiteral("TM")), QString());
    EXPECT_EQ(form.goods().records().row(1).text(QStringLiteral("MC")), QStringLiteral("华为Mate60"));
    ui.clear();
    // The scripted answer has to be set before close(), which asks its question while it runs.
    // With No the window refuses and close() returns false; the Yes set further down lets it go.
    ui.answerNo();
    EXPECT_FALSE(form.close());
    EXPECT_EQ(ui.texts(), QStringList{QStringLiteral("数据还没有保存，您确信要退出吗？")});
    ui.answerYes();
    EXPECT_TRUE(form.close());
    // Leaving with Yes drops the pasted row, so the database still holds just the item saved
    // earlier.
    EXPECT_EQ(stored(QStringLiteral("select count(*) from BM_SP")), QStringLiteral("1"));
}

// The brand window has no category tree, so its first insert succeeds at once and the codes are
// plain two-digit numbers starting at 01.
TEST_F(MasterDataFormsTest, BrandAddedThroughItsDialog)
{
    TFormZL_PP form(*dm, ui);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    QTest::mouseClick(form.navigator()->insertButton(), Qt::LeftButton);
    ASSERT_EQ(form.list().records().rowCount(), 1);
    EXPECT_EQ(form.list().records().row(0).text(QStringLiteral("BM")), QStringLiteral("01"));
    typeIntoCell(form.grid(), 0, QStringLiteral("MC"), QStringLiteral("小米"));
    trigger(&form, "tbSave");
    EXPECT_EQ(ui.lastText(), QStringLiteral("保存成功！"));
    // MC and JP are read as one string: 小米 followed by its initials XM, which the window derived
    // from the name.
    EXPECT_EQ(stored(QStringLiteral("select MC||JP from BM_PP where BM='01'")), QStringLiteral("小米XM"));
    // Esc on a saved list closes without a question.
    ui.clear();
    // The list was saved just before, so Esc finds no pending change; an empty list of texts shows
    // that no question was asked.
    QTest::keyClick(&form, Qt::Key_Escape);
    EXPECT_FALSE(form.isVisible());
    EXPECT_TRUE(ui.texts().isEmpty());
}

// A stored page size of 0 means the whole list on one page. When paging is forced, the limit from
// pageSizes replaces it, and the window must open with pages of that size.
TEST_F(MasterDataFormsTest, ForcedPagingCapsAStoredPageSizeOfZero)
{
    // Five goods, 01010001 to 01010005, make three pages of two, with a single row left for the
    // last page.
    for (int i = 1; i <= 5; ++i)
        set->db().insertRow(QStringLiteral("BM_SP"), {{QStringLiteral("BM"), QStringLiteral("0101000%1").arg(i)},
                                                      {QStringLiteral("LB"), QStringLiteral("0101")},
                                                      {QStringLiteral("SXBM"), QStringLiteral("S")},
                                                      {QStringLiteral("QY_FLAG"), QStringLiteral("T")}});
    // The limits and the stored size must be in place before the window is built, since its page
    // size and first page are checked straight after construction.
    dm->state().forcePaging = true;
    dm->state().pageSizes[0] = 2;
    dm->defaultIni().writeInteger(QStringLiteral("FormZL_SP"), QStringLiteral("PageSize"), 0);
    TFormZL_SP form(*dm, ui, nullptr);
    EXPECT_EQ(form.pager()->state().pageSize, 2);
    EXPECT_EQ(form.goods().records().rowCount(), 2);
    // The total is counted apart from the first page. The page count and the button for the last
    // page depend on it, so the test waits for it before using either.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form.pager()->state().countPending; }, 30000));
    EXPECT_EQ(form.pager()->state().pageCount, 3);
    QTest::mouseClick(form.pager()->lastButton(), Qt::LeftButton);
    ASSERT_EQ(form.goods().records().rowCount(), 1);
    // Pages of two hold 1 and 2, then 3 and 4, so the third page shows item 5 alone.
    EXPECT_EQ(form.goods().records().row(0).text(QStringLiteral("BM")), QStringLiteral("01010005"));
    EXPECT_TRUE(ui.texts().isEmpty()) << ui.texts().join(u'|').toStdString();
}

// Live search belongs to a list that is not paged. The test first shows that a paged window
// searches on Enter, then types into an unpaged one and counts the statements that really run.
TEST_F(MasterDataFormsTest, LiveSearchWaitsForAPauseAndRunsOnceForTheLastText)
{
    // The number is padded to four digits, giving 01010001 to 01010012. That leaves three codes
    // starting with 0101001 and one equal to 01010011, so a search run too early would leave a
    // different list.
    for (int i = 1; i <= 12; ++i)
        set->db().insertRow(QStringLiteral("BM_SP"), {{QStringLiteral("BM"), QStringLiteral("0101%1").arg(i, 4, 10, QChar(u'0'))},
                                                      {QStringLiteral("MC"), QStringLiteral("商品%1").arg(i)},
                                                      {QStringLiteral("LB"), QStringLiteral("0101")},
                                                      {QStringLiteral("SXBM"), QStringLiteral("S")},
                                                      {QStringLiteral("QY_FLAG"), QStringLiteral("T")}});
    {
        // No stored page size: pages of the default size, and Enter searches.
        TFormZL_SP paged(*dm, ui, nullptr);
        // The twelve goods fit on one page of the default size, so this window shows them all even
        // though it is paged.
        EXPECT_EQ(paged.pager()->state().pageSize, DefaultListPageSize);
        EXPECT_FALSE(paged.searchBar()->isLive());
        EXPECT_EQ(paged.goods().records().rowCount(), 12);
    }
    // The first window is gone by the end of its block; the new setting is then read by the window
    // built next.
    dm->defaultIni().writeInteger(QStringLiteral("FormZL_SP"), QStringLiteral("PageSize"), 0);
    TFormZL_SP form(*dm, ui, nullptr);
    form.resize(1280, 640);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    SearchBar* search = form.searchBar();
    ASSERT_TRUE(search->isLive());
    EXPECT_EQ(form.goods().records().rowCount(), 12);

    // Collects the paged list statements while it is alive. The observer holds a pointer to this
    // object, so the destructor must take it away again; otherwise later statements would be
    // written to a destroyed list. It is created after the window has opened, which keeps the
    // opening query out of the count.
    struct Log {
        Log() { setPagedStatementObserver([this](const QString& sql) { statements << sql; }); }
        ~Log() { setPagedStatementObserver({}); }
        QStringList statements;
    } log;
    search->textEdit()->setFocus();
    // The keys are sent without a delay between them, so no pause long enough to start a search
    // falls inside the text.
    QTest::keyClicks(search->textEdit(), QStringLiteral("0101001"));
    // Still typing: nothing has run, the list is as it was.
    EXPECT_TRUE(search->isSearchPending());
    EXPECT_TRUE(log.statements.isEmpty());
    EXPECT_EQ(form.goods().records().rowCount(), 12);
    // The next key replaces the search still waiting.
    QTest::keyClick(search->textEdit(), Qt::Key_1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !search->isSearchPending(); }));
    // Two statements would mean that the shorter text had been searched as well.
    EXPECT_EQ(log.statements.size(), 1) << log.statements.join(u'\n').toStdString();
    ASSERT_EQ(form.goods().records().rowCount(), 1);
    EXPECT_EQ(form.goods().records().row(0).text(QStringLiteral("BM")), QStringLiteral("01010011"));
    EXPECT_TRUE(ui.texts().isEmpty()) << ui.texts().join(u'|').toStdString();
}

// Adds one category at the top level and one under 01, saving after each, to show that the chosen
// node decides the parent, the code and the level of the new row.
TEST_F(MasterDataFormsTest, CategoriesAddedUnderTheChosenNode)
{
    TFormZL_SPLB form(*dm, ui);
    form.resize(1100, 600);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    auto* insert = form.findChild<QPushButton*>(QStringLiteral("btInsert"));
    ASSERT_NE(insert, nullptr);
    // The root lists the top level: a new sibling of 01.
    EXPECT_EQ(form.categories().records().rowCount(), 1);
    QTest::mouseClick(insert, Qt::LeftButton);
    EXPECT_EQ(form.categories().records().row(1).text(QStringLiteral("BM")), QStringLiteral("02"));
    typeIntoCell(form.grid(), 1, QStringLiteral("MC"), QStringLiteral("配件"));
    trigger(&form, "tbSave");
    EXPECT_EQ(ui.lastText(), QStringLiteral("保存成功！"));
    EXPECT_NE(form.tree()->findNode(QStringLiteral("02")), nullptr); // the tree shows it

    // Under 01 the next child follows 0101 and gets level 1.
    form.tree()->setCurrentItem(form.tree()->findNode(QStringLiteral("01")));
    EXPECT_EQ(form.categories().parentCode(), QStringLiteral("01"));
    QTest::mouseClick(insert, Qt::LeftButton);
    // The new row is the last one. Under 01 the list held 0101 alone, so this gives 1.
    const int row = form.categories().records().rowCount() - 1;
    EXPECT_EQ(form.categories().records().row(row).text(QStringLiteral("BM")), QStringLiteral("0102"));
    typeIntoCell(form.grid(), row, QStringLiteral("MC"), QStringLiteral("小米手机"));
    ui.clear();
    trigger(&form, "tbSave");
    EXPECT_EQ(ui.texts(), QStringList{QStringLiteral("保存成功！")});
    // FL is the parent's code and CC the level below the top, which makes 01/1 for 0102.
    EXPECT_EQ(stored(QStringLiteral("select FL||'/'||CC from BM_SPLB where BM='0102'")), QStringLiteral("01/1"));
}

// Walks a supplier from the insert to the saved row and then switches to the members. The window
// shows one partner kind at a time, and the tree, the list and the details page must change
// together.
TEST_F(MasterDataFormsTest, PartnerAddedThroughTheWindow)
{
    seedPartnerCategories();
    TFormZL_WLDW form(*dm, ui, nullptr);
    form.resize(1366, 768);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    // The administrator starts on the suppliers; the root refuses a new row.
    EXPECT_TRUE(form.kindButton(1)->isChecked());
    // The title of the root follows the kind, and the refusal below names the same title, so both
    // show which kind is active.
    EXPECT_EQ(form.tree()->rootNode()->text(0), QStringLiteral("供货商类别"));
    auto* insert = form.findChild<QPushButton*>(QStringLiteral("btInsert"));
    ASSERT_NE(insert, nullptr);
    QTest::mouseClick(insert, Qt::LeftButton);
    EXPECT_EQ(ui.lastText(), QStringLiteral("请先在左侧窗口中选择具体的[供货商类别]！"));

    // Category 101 stands directly under the root, so no node has to be opened first as with the
    // goods.
    form.tree()->setCurrentItem(form.tree()->findNode(QStringLiteral("101")));
    QTest::mouseClick(insert, Qt::LeftButton);
    // This reference is used again after the switch to members; it counts on the list refilling
    // the same record set when the kind changes.
    RecordSet& rows = form.partners().records();
    ASSERT_EQ(rows.rowCount(), 1);
    // Category 101 followed by the four-digit number 0001 gives seven characters, one fewer than a
    // goods code.
    EXPECT_EQ(rows.row(0).text(QStringLiteral("BM")), QStringLiteral("1010001"));
    typeIntoCell(form.grid(), 0, QStringLiteral("MC"), QStringLiteral("鸿联通信"));
    typeIntoCell(form.grid(), 0, QStringLiteral("DH"), QStringLiteral("0571-86690321"));
    auto* bank = form.findChild<QLineEdit*>(QStringLiteral("Edit_KHYH"));
    ASSERT_NE(bank, nullptr);
    bank->setText(QStringLiteral("工商银行"));
    // The bank is edited on the details page, which takes the value on editingFinished; setText
    // alone does not send that signal.
    Q_EMIT bank->editingFinished();
    ui.clear();
    trigger(&form, "tbSave");
    EXPECT_EQ(ui.lastText(), QStringLiteral("保存成功！"));
    EXPECT_EQ(stored(QStringLiteral("select MC from BM_WLDW where BM='1010001'")), QStringLiteral("鸿联通信"));
    // The initials of the four characters 鸿联通信 are H, L, T and X.
    EXPECT_EQ(stored(QStringLiteral("select JP from BM_WLDW where BM='1010001'")), QStringLiteral("HLTX"));
    EXPECT_EQ(stored(QStringLiteral("select KHYH from BM_WLDW where BM='1010001'")), QStringLiteral("工商银行"));
    // The kind and the category were not typed. They come from the active kind button and the
    // chosen tree node.
    EXPECT_EQ(stored(QStringLiteral("select DWLX from BM_WLDW where BM='1010001'")), QStringLiteral("1"));
    EXPECT_EQ(stored(QStringLiteral("select LB from BM_WLDW where BM='1010001'")), QStringLiteral("101"));

    // Members: their tree, their details page, no suppliers listed.
    QTest::mouseClick(form.kindButton(3), Qt::LeftButton);
    EXPECT_EQ(form.partners().kind(), 3);
    EXPECT_EQ(form.tree()->rootNode()->text(0), QStringLiteral("VIP会员类别"));
    // The supplier just saved must vanish from the list, and no member has been seeded, so nothing
    // is left.
    EXPECT_EQ(rows.rowCount(), 0);
    EXPECT_TRUE(form.pages()->isTabVisible(1));
    EXPECT_FALSE(form.pages()->isTabVisible(0));
    EXPECT_EQ(form.pages()->tabText(1), QStringLiteral("VIP会员详细信息"));
}

// Rows are added by keys in the goods and the partner window as with the
// navigator's button: Insert, and Down on the last row (once a name is
// typed: a new row left blank is not followed by another). The cursor is in
// the name of the new row each time, and the rows are saved.
TEST_F(MasterDataFormsTest, InsertAndDownOnTheLastRowAddRows)
{
    seedPartnerCategories();
    // Both windows run through the same steps; the table supplies what differs: the category to
    // choose, the two codes expected for it, and the table read after saving.
    const struct {
        const char* name;
        const char* category;
        const char* firstCode;
        const char* secondCode;
        const char* table;
    } cases[] = {{"goods", "0101", "01010001", "01010002", "BM_SP"},
                 {"partners", "101", "1010001", "1010002", "BM_WLDW"}};
    // Each key to the control that has the focus (the first letter opens the cell's editor).
    const auto typeKeys = [](const QString& text) {
        // The focus is looked up again for each character, because the first one opens the cell's
        // editor and the focus moves into it. Keys sent to the view after that would miss the
        // editor. toLatin1 limits the helper to Latin text.
        for (const QChar ch : text)
            QTest::keyClick(QApplication::focusWidget(), ch.toLatin1());
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The shared base type gives access to the tree, list and grid of either window, so the
        // steps below need no case of their own.
        std::unique_ptr<ListWindowBase> form;
        if (QLatin1String(c.name) == QLatin1String("goods"))
            form = std::make_unique<TFormZL_SP>(*dm, ui, nullptr);
        else
            form = std::make_unique<TFormZL_WLDW>(*dm, ui, nullptr);
        form->resize(1024, 768);
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        CategoryTreeView* tree = form->tree();
        // For 0101 the first two characters are 01, a node that has to be opened. For 101 they are
        // 10, which no node has, so findNode gives null and the step is skipped.
        if (QTreeWidgetItem* parent = tree->findNode(QLatin1String(c.category).left(2)))
            tree->expandItem(parent); // a goods category's children come when it opens
        ASSERT_NE(tree->findNode(QLatin1String(c.category)), nullptr);
        tree->setCurrentItem(tree->findNode(QLatin1String(c.category)));
        RecordSet& rows = form->list().records();
        ASSERT_EQ(rows.rowCount(), 0);
        QTableView* view = form->grid()->view();
        // The shortcuts belong to the grid's view, so it needs the focus before the first key is
        // sent.
        view->setFocus();
        const int name = form->grid()->columnOf(QStringLiteral("MC"));

        // Besides adding the row, Insert must place the cursor in the name column, or the letters
        // typed next would land in another cell.
        QTest::keyClick(view, Qt::Key_Insert);
        ASSERT_EQ(rows.rowCount(), 1) << ui.lastText().toStdString();
        EXPECT_EQ(rows.row(0).text(QStringLiteral("BM")), QLatin1String(c.firstCode));
        EXPECT_EQ(view->currentIndex().row(), 0);
        EXPECT_EQ(view->currentIndex().column(), name);
        QTest::keyClick(view, Qt::Key_Down); // nothing typed yet: no second row
        EXPECT_EQ(rows.rowCount(), 1);
        typeKeys(QStringLiteral("Alpha"));
        // Down has to do two things from inside the editor: commit Alpha to row 0 and then add row
        // 1, since row 0 was the last one.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down); // from the open editor
        ASSERT_EQ(rows.rowCount(), 2);
        EXPECT_EQ(rows.row(0).text(QStringLiteral("MC")), QStringLiteral("Alpha"));
        EXPECT_EQ(rows.row(1).text(QStringLiteral("BM")), QLatin1String(c.secondCode));
        EXPECT_EQ(view->currentIndex().row(), 1);
        EXPECT_EQ(view->currentIndex().column(), name);
        typeKeys(QStringLiteral("Beta"));
        // Up commits Beta and leaves row 1. The Down after it starts from row 0, which is no
        // longer the last row, so it moves the cursor and the count stays at two.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up); // not the last row: Up only moves
        EXPECT_EQ(view->currentIndex().row(), 0);
        QTest::keyClick(view, Qt::Key_Down);
        EXPECT_EQ(rows.rowCount(), 2);
        EXPECT_EQ(view->currentIndex().row(), 1);

        ui.clear();
        trigger(form.get(), "tbSave");
        EXPECT_EQ(ui.lastText(), QStringLiteral("保存成功！"));
        // Both names are read back, which shows that the text committed by the arrow keys, and not
        // just the new rows, reached the database.
        EXPECT_EQ(stored(QStringLiteral("select MC from %1 where BM='%2'").arg(QLatin1String(c.table), QLatin1String(c.firstCode))),
                  QStringLiteral("Alpha"));
        EXPECT_EQ(stored(QStringLiteral("select MC from %1 where BM='%2'").arg(QLatin1String(c.table), QLatin1String(c.secondCode))),
                  QStringLiteral("Beta"));
    }
}

// A clerk tabs from the search box into the goods grid: the current cell
// (the code, in the frozen column) is drawn unlike the cell below it, and so
// is each cell Tab moves to, across the right edge and on to the next row.
TEST_F(MasterDataFormsTest, CurrentCellIsMarkedWhenTabReachesTheGoodsGrid)
{
    db::Database& d = set->db();
    // More than one row is needed: each current cell is compared with the cell of another row in
    // the same column.
    for (int i = 1; i <= 3; ++i)
        d.insertRow(QStringLiteral("BM_SP"), {{QStringLiteral("BM"), QStringLiteral("0101000%1").arg(i)},
                                              {QStringLiteral("MC"), QStringLiteral("商品%1").arg(i)},
                                              {QStringLiteral("LB"), QStringLiteral("0101")},
                                              {QStringLiteral("SXBM"), QStringLiteral("S")},
                                              {QStringLiteral("QY_FLAG"), QStringLiteral("T")}});
    TFormZL_SP form(*dm, ui, nullptr);
    form.resize(1024, 768);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    ASSERT_EQ(form.goods().records().rowCount(), 3); // every category's goods, as the window opens
    DataGrid* grid = form.grid();
    QTableView* view = grid->view();

    form.searchBar()->textEdit()->setFocus();
    // Tab goes to whatever has the focus, so the test does not depend on which controls lie
    // between the search box and the grid. Ten presses are the limit; the assertion after the loop
    // fails if the view was not reached.
    for (int i = 0; i < 10 && QApplication::focusWidget() != view; ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), view);

    // Where a cell is seen: a frozen one stands where it would be unscrolled.
    const int code = grid->columnOf(QStringLiteral("BM"));
    // visualRect moves with the horizontal scrolling, while the code column stays in place. Adding
    // the scroll bar's value undoes the shift: scrolled by 200 pixels, a column starting at 0 is
    // reported at -200 and brought back to 0. This relies on the bar counting in pixels.
    const auto seenAt = [view, code](const QModelIndex& cell) {
        QRect r = view->visualRect(cell);
        if (cell.column() == code)
            r.moveLeft(r.left() + view->horizontalScrollBar()->value());
        return r;
    };
    // The background of a cell as the grid draws it, a little inside its
    // top left corner.
    const auto background = [grid, view, seenAt](const QImage& shot, int row, int column) {
        // The picture is of the whole grid, so the point is mapped from the viewport to the grid
        // first. Three pixels inward keep the sample off the cell's border. The colour is returned
        // as a #rrggbb name, which reads well in a failure message.
        const QRect r = seenAt(view->model()->index(row, column));
        return shot.pixelColor(view->viewport()->mapTo(grid, r.topLeft() + QPoint(3, 3))).name();
    };
    // Eighty steps bound the loop in case Tab stops moving on. Leaving it that way fails the final
    // check, since row 1 was not reached.
    for (int step = 0; step < 80; ++step) {
        const QModelIndex cur = view->currentIndex();
        ASSERT_TRUE(cur.isValid());
        SCOPED_TRACE(view->model()->headerData(cur.column(), Qt::Horizontal).toString().toStdString());
        // The cell compared with is in the same column of row 1, or of row 0 once the cursor has
        // moved to row 1, so a column's own colouring cannot account for the difference.
        const int other = cur.row() == 0 ? 1 : 0;
        // Tabbing to a column beyond the right edge must scroll it into view completely; a cell
        // outside the viewport would also give a meaningless colour sample.
        EXPECT_TRUE(view->viewport()->rect().contains(seenAt(cur)));
        const QImage shot = grid->grab().toImage();
        EXPECT_NE(background(shot, cur.row(), cur.column()), background(shot, other, cur.column()));
        // The break comes after the checks so that the first cell reached in the new row is tested
        // as well.
        if (cur.row() == 1)
            break; // on from the last column to the next row
        QTest::keyClick(view, Qt::Key_Tab);
    }
    EXPECT_EQ(view->currentIndex().row(), 1);
}

// Covers which partner kind a user without full rights starts on, and then the page limits of the
// window and the picker. Each window is built after the state has been changed, since the rights
// and limits are applied as it opens.
TEST_F(MasterDataFormsTest, PartnerWindowOpensOnTheKindTheRightsAllow)
{
    seedPartnerCategories();
    dm->state().loginName = QStringLiteral("clerk");
    // The rights are kept as text with each name in single quotes. With HY_SEE alone the suppliers
    // are disabled and the window opens on the members, kind 3.
    dm->state().otherRights = QStringLiteral("'HY_SEE'");
    TFormZL_WLDW form(*dm, ui, nullptr);
    EXPECT_FALSE(form.kindButton(1)->isEnabled());
    EXPECT_TRUE(form.kindButton(3)->isChecked());
    // Without any right the window falls back to kind 4, the ordinary customers, and kind 2 is
    // disabled.
    dm->state().otherRights.clear();
    TFormZL_WLDW plain(*dm, ui, nullptr);
    EXPECT_TRUE(plain.kindButton(4)->isChecked());
    EXPECT_FALSE(plain.kindButton(2)->isEnabled());

    // Forced paging caps the window and the picker by their own limits.
    dm->state().forcePaging = true;
    // Entry 2 limits the partner window and entry 3 the picker. The picker's stored size of 500 is
    // cut to 50, while the window gets 100, so a mix-up of the two entries would show.
    dm->state().pageSizes[2] = 100;
    dm->state().pageSizes[3] = 50;
    dm->defaultIni().writeInteger(QStringLiteral("FormChoiceWldw"), QStringLiteral("PageSize"), 500);
    TFormZL_WLDW paged(*dm, ui, nullptr);
    EXPECT_EQ(paged.pager()->state().pageSize, 100);
    TFormChoiceWldw picker(*dm, ui, QStringLiteral("GHS"));
    EXPECT_EQ(picker.panel()->pager()->state().pageSize, 50);
}

// Partner categories are added at the root, unlike partners, which need a category. The kind
// chosen in the list of kinds decides the code and the LX of the new row.
TEST_F(MasterDataFormsTest, PartnerCategoryAddedUnderItsKind)
{
    seedPartnerCategories();
    TFormZL_DWLB form(*dm, ui);
    form.resize(1100, 600);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    EXPECT_EQ(form.tree()->rootNode()->text(0), QStringLiteral("供货商类别"));
    // The list of kinds is counted from 0 and the kinds from 1, so index 2 selects kind 3.
    form.kinds()->setCurrentIndex(2); // VIP会员类别
    EXPECT_EQ(form.categories().kind(), 3);
    EXPECT_EQ(form.tree()->rootNode()->text(0), QStringLiteral("VIP会员类别"));
    auto* insert = form.findChild<QPushButton*>(QStringLiteral("btInsert"));
    QTest::mouseClick(insert, Qt::LeftButton);
    const int row = form.categories().records().rowCount() - 1;
    // The seeded 301 is the highest code of this kind, so the next one is 302.
    EXPECT_EQ(form.categories().records().row(row).text(QStringLiteral("BM")), QStringLiteral("302"));
    typeIntoCell(form.grid(), row, QStringLiteral("MC"), QStringLiteral("企业会员"));
    trigger(&form, "tbSave");
    EXPECT_EQ(ui.lastText(), QStringLiteral("保存成功！"));
    EXPECT_EQ(stored(QStringLiteral("select LX from BM_DWLB where BM='302'")), QStringLiteral("3"));
    EXPECT_EQ(stored(QStringLiteral("select FL from BM_DWLB where BM='302'")), QStringLiteral("*"));
    EXPECT_NE(form.tree()->findNode(QStringLiteral("302")), nullptr);
}

TEST_F(MasterDataFormsTest, PartnerPickedIntoAnOpeningBalanceLine)
{
    seedPartnerCategories();
    db::Database& d = set->db();
    // One supplier in use, one supplier not in use and one member. A picker opened for suppliers
    // must list just the first, so the count below checks both the kind filter and the QY_FLAG
    // filter.
    for (const auto& [bm, mc, lx, lb, qy] : {std::tuple{"1010001", "鸿联通信", 1, "101", "T"},
                                             std::tuple{"1010002", "停用商行", 1, "101", "F"},
                                             std::tuple{"3010001", "林晓东", 3, "301", "T"}})
        d.insertRow(QStringLiteral("BM_WLDW"), {{QStringLiteral("BM"), QString::fromLatin1(bm)},
                                                {QStringLiteral("MC"), QString::fromUtf8(mc)},
                                                {QStringLiteral("DWLX"), lx},
                                                {QStringLiteral("LB"), QString::fromLatin1(lb)},
                                                {QStringLiteral("QY_FLAG"), QString::fromLatin1(qy)}});
    test::loginAsAdmin(dm->state(), QDate(2024, 3, 12));
    // The registry of pickers is shared by the whole process and this entry uses the test's own
    // dm. It is cleared after the pick so that later tests do not meet it.
    registerPartnerPicker(PickerWindows::global(), *dm);
    bills::TFormQC_WLD w(*dm, ui);
    w.resize(1100, 600);
    w.show();
    trigger(&w, "tbADD");

    // Starting values that fail the checks below if the lambda never gets as far as reading the
    // picker.
    int listed = -1;
    bool supplierKind = false;
    // The picker is modal, so the signal emitted below does not return until it closes. The timer
    // is set first and fires inside the picker's own event loop, where it can choose a row and
    // close it. An ASSERT in the lambda leaves just the lambda.
    QTimer::singleShot(0, [&] {
        auto* picker = qobject_cast<TFormChoiceWldw*>(QApplication::activeModalWidget());
        ASSERT_NE(picker, nullptr);
        TFormZL_WLDW* panel = picker->panel();
        supplierKind = panel->kindButton(1)->isChecked(); // "GHS" preselects suppliers
        listed = panel->partners().records().rowCount(); // partners in use only
        panel->partners().records().setCurrentRow(0);
        panel->tbChoiceClick();
    });
    // Row 0 is the line that tbADD made ready; the signal stands for a click on the button in its
    // partner cell.
    Q_EMIT w.grid()->buttonClicked(0, QStringLiteral("DWBM"));
    PickerWindows::global().clear();
    EXPECT_TRUE(supplierKind);
    EXPECT_EQ(listed, 1);
    RecordSet& lines = w.controller().document().lines();
    // The pick fills two fields of the line: the partner's BM goes to DWBM and its MC to DWMC.
    EXPECT_EQ(lines.row(0).text(QStringLiteral("DWBM")), QStringLiteral("1010001"));
    EXPECT_EQ(lines.row(0).text(QStringLiteral("DWMC")), QStringLiteral("鸿联通信"));

    // A customer typed into the search and taken with Enter; "KH" falls back
    // to ordinary customers without HY_SEE.
    dm->state().loginName = QStringLiteral("clerk");
    TFormChoiceWldw picker(*dm, ui, QStringLiteral("KH"));
    picker.show();
    EXPECT_TRUE(picker.panel()->kindButton(4)->isChecked());
    QTest::mouseClick(picker.panel()->kindButton(3), Qt::LeftButton); // disabled: stays on customers
    EXPECT_EQ(picker.panel()->partners().kind(), 4);
    // The clerk had kind 3 disabled, so the login name is changed back before the members are
    // chosen.
    dm->state().loginName = QStringLiteral("admin");
    picker.panel()->chooseKind(3);
    QLineEdit* search = picker.panel()->searchBar()->textEdit();
    // 林 matches the single member seeded. Return then runs the search and takes the one row found,
    // so the picker is accepted without a click in the list.
    search->setText(QStringLiteral("林"));
    QTest::keyClick(search, Qt::Key_Return);
    EXPECT_EQ(picker.result(), QDialog::Accepted);
    EXPECT_EQ(picker.choice().code, QStringLiteral("3010001"));
}

// The keys of the partner list (the menu's window and the picker), pressed
// where the focus is: F2 to the list, F3 to the categories, F1 back to the
// search text; F2 in the list edits its cell.
TEST_F(MasterDataFormsTest, PartnerListKeysMoveTheFocus)
{
    seedPartnerCategories();
    test::addPartner(db(), QStringLiteral("1010001"), QStringLiteral("鸿联通信"), 1,
                     {{QStringLiteral("LB"), QStringLiteral("101")}});
    TFormZL_WLDW menuWindow(*dm, ui, nullptr);
    TFormChoiceWldw picker(*dm, ui, QStringLiteral("GHS"));
    // Both windows contain the same partner panel: the menu's window is that panel itself, and the
    // picker holds one inside.
    for (QWidget* window : {static_cast<QWidget*>(&menuWindow), static_cast<QWidget*>(&picker)}) {
        SCOPED_TRACE(window->metaObject()->className());
        TFormZL_WLDW* panel = window == &picker ? picker.panel() : &menuWindow;
        window->show();
        // Qt gives a focus widget just for the active window, so without this the key steps could
        // find none to send to.
        QApplication::setActiveWindow(window);
        QWidget* search = panel->searchBar()->textEdit();
        QAbstractItemView* list = panel->grid()->view();
        search->setFocus();
        // The steps form a chain, each starting where the one before ended. F2 comes twice to show
        // that it works again after F1 has returned to the search text.
        const struct {
            Qt::Key key;
            QWidget* focus;
        } steps[] = {{Qt::Key_F2, list}, {Qt::Key_F3, panel->tree()}, {Qt::Key_F1, search}, {Qt::Key_F2, list}};
        for (const auto& step : steps) {
            SCOPED_TRACE(QKeySequence(step.key).toString().toStdString());
            QWidget* from = QApplication::focusWidget();
            ASSERT_NE(from, nullptr);
            QTest::keyClick(from, step.key);
            EXPECT_EQ(QApplication::focusWidget(), step.focus);
        }
        if (window == &menuWindow) { // the list is edited in place here
            // The focus is already on the list after the last step, so F2 now has its second
            // meaning and opens the editor of the current cell. A current cell has to be set for
            // that.
            panel->partners().records().setCurrentRow(0);
            list->setCurrentIndex(list->model()->index(0, panel->grid()->columnOf(QStringLiteral("MC"))));
            QTest::keyClick(list, Qt::Key_F2);
            EXPECT_NE(list->indexWidget(list->currentIndex()), nullptr); // the cell's editor is open
        }
        // Hidden before the next round, so that the following window can take the activation and
        // the focus.
        window->hide();
    }
}

namespace {

// Records the menu items a window runs.
class RecordingHost : public WindowHost {
public:
    // The overrides with empty bodies are there because the interface asks for them; the test
    // looks at menu items alone.
    void openBillByType(const QString&, const QString&) override {}
    bool runMenuItem(const QString& item) override
    {
        // Notes the item and reports it as run without opening anything, so the caller goes on as
        // after a success.
        items << item;
        return true;
    }
    void placeForm(QWidget*, const QString&, const QString&) override {}
    void applyMenuRights() override {}
    void refreshSessionInfo() override {}
    QStringList items;
};

} // namespace

TEST_F(MasterDataFormsTest, EmployeeAddedThroughTheWindowWithRightsAndFingerprint)
{
    db::Database& d = set->db();
    // With no employee left, the first one added in department 01 gets the code 0101.
    d.exec(QStringLiteral("delete from BM_YG"));
    d.exec(QStringLiteral("delete from BM_BM"));
    d.exec(QStringLiteral("delete from BM_ZW"));
    // The grid offers this position by its name 店长, while its code 01 is what the employee's row
    // must store.
    d.insertRow(QStringLiteral("BM_ZW"), {{QStringLiteral("BM"), QStringLiteral("01")},
                                          {QStringLiteral("MC"), QStringLiteral("店长")},
                                          {QStringLiteral("QY_FLAG"), QStringLiteral("T")}});
    d.insertRow(QStringLiteral("BM_BM"), {{QStringLiteral("BM"), QStringLiteral("01")},
                                          {QStringLiteral("MC"), QStringLiteral("门店")},
                                          {QStringLiteral("FL"), QStringLiteral("*")},
                                          {QStringLiteral("CC"), 0},
                                          {QStringLiteral("QY_FLAG"), QStringLiteral("T")}});
    // The stand-in enrolment program, named by Default.ini.
    const QString program = QDir(home.home().root()).filePath(QStringLiteral("fp/Fingerprint"));
    // QFile::copy does not create folders, so the path is made first. The program is copied into
    // the test's home and named in the ini before the fingerprint action is used.
    QDir().mkpath(QFileInfo(program).path());
    ASSERT_TRUE(QFile::copy(QStringLiteral(FAKE_FINGERPRINT), program));
    dm->defaultIni().writeString(QStringLiteral("Fingerprint"), QStringLiteral("Program"), program);

    // Declared before the window that keeps a pointer to it, so it is destroyed after the window.
    RecordingHost host;
    TFormZL_YG form(*dm, ui, &host);
    form.resize(1366, 768);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    EXPECT_EQ(form.tree()->rootNode()->text(0), QStringLiteral("所属部门"));
    EXPECT_EQ(form.searchBar()->fieldBox()->itemText(0), QStringLiteral("编码"));
    auto* insert = form.findChild<QPushButton*>(QStringLiteral("btInsert"));
    ASSERT_NE(insert, nullptr);
    QTest::mouseClick(insert, Qt::LeftButton);
    EXPECT_EQ(ui.lastText(), QStringLiteral("请先在左侧窗口中选择具体的[所属部门]！"));

    form.tree()->setCurrentItem(form.tree()->findNode(QStringLiteral("01")));
    QTest::mouseClick(insert, Qt::LeftButton);
    RecordSet& rows = form.employees().records();
    ASSERT_EQ(rows.rowCount(), 1);
    // Employee codes add two digits to the department's code, so 01 and 01 make 0101.
    EXPECT_EQ(rows.row(0).text(QStringLiteral("BM")), QStringLiteral("0101"));
    typeIntoCell(form.grid(), 0, QStringLiteral("MC"), QStringLiteral("张三"));
    typeIntoCell(form.grid(), 0, QStringLiteral("DH"), QStringLiteral("13800000000"));
    // DLMC is filled from the name by its initials: 张三 gives ZS.
    EXPECT_EQ(rows.row(0).text(QStringLiteral("DLMC")), QStringLiteral("ZS"));

    // 职务 drops down the position names; the cell shows the name, the row keeps the code.
    DataGrid* grid = form.grid();
    const QModelIndex zw = grid->view()->model()->index(0, grid->columnOf(QStringLiteral("ZW")));
    grid->view()->setCurrentIndex(zw);
    // The editor is opened directly and fetched as the cell's index widget. The choice reaches the
    // row through commitEditor; changing the index of the box alone does not end the editing.
    grid->view()->edit(zw);
    auto* positions = qobject_cast<QComboBox*>(grid->view()->indexWidget(zw));
    ASSERT_NE(positions, nullptr);
    const int manager = positions->findText(QStringLiteral("店长"));
    ASSERT_GE(manager, 0);
    positions->setCurrentIndex(manager);
    ASSERT_TRUE(grid->commitEditor());
    EXPECT_EQ(rows.row(0).text(QStringLiteral("ZW")), QStringLiteral("01"));
    // The model's data is the stored code; the name appears when the delegate turns it into
    // display text. Asking the delegate therefore checks what the user sees. A cell with another
    // kind of delegate gives an empty string and fails the comparison.
    const auto shown = [grid](const QModelIndex& i) {
        auto* delegate = qobject_cast<QStyledItemDelegate*>(grid->view()->itemDelegateForIndex(i));
        return delegate ? delegate->displayText(i.data(), QLocale()) : QString();
    };
    EXPECT_EQ(shown(zw), QStringLiteral("店长"));
    // The print formats are tick boxes 自定义/全局, placed before 所属部门.
    const int ssbm = grid->columnPosition(grid->columnOf(QStringLiteral("SSBM")));
    const QStringList boxes = EmployeeList::formatBoxFields();
    for (int i = 0; i < boxes.size(); ++i) {
        // The boxes fill the places just before SSBM in their own order. If there were four and
        // SSBM stood at 10, they would be at 6, 7, 8 and 9.
        EXPECT_EQ(grid->columnPosition(grid->columnOf(boxes[i])), ssbm - boxes.size() + i) << i;
        EXPECT_TRUE(grid->isColumnShown(grid->columnOf(boxes[i])));
    }
    EXPECT_EQ(grid->columnTitle(grid->columnOf(QStringLiteral("DJ_QJ"))), QStringLiteral("单据格式|全局"));
    // The field that holds the format as a number stays hidden, as the tick boxes stand for it.
    EXPECT_FALSE(grid->isColumnShown(grid->columnOf(QStringLiteral("PrintFormatDJ"))));
    const QModelIndex own = grid->view()->model()->index(0, grid->columnOf(QStringLiteral("BB_ZDY")));
    EXPECT_EQ(own.data(Qt::CheckStateRole).toInt(), Qt::Unchecked);
    // Only the report box BB_ZDY is ticked; the bill format is left alone. After saving,
    // PrintFormatBB is 1 and PrintFormatDJ still has 2, so the two boxes and the untouched default
    // can be told apart.
    ASSERT_TRUE(grid->view()->model()->setData(own, Qt::Checked, Qt::CheckStateRole));

    // The fingerprint needs a saved employee.
    ui.clear();
    // The row exists in the window but not yet in the database, so the action is refused with a
    // message.
    trigger(&form, "tbFingerprint");
    EXPECT_EQ(ui.lastText(), QStringLiteral("请先保存当前员工！"));

    ui.clear();
    trigger(&form, "tbSave");
    EXPECT_EQ(ui.lastText(), QStringLiteral("保存成功！"));
    EXPECT_EQ(stored(QStringLiteral("select MC from BM_YG where BM='0101'")), QStringLiteral("张三"));
    EXPECT_EQ(stored(QStringLiteral("select DLMC from BM_YG where BM='0101'")), QStringLiteral("ZS"));
    EXPECT_EQ(stored(QStringLiteral("select SSBM from BM_YG where BM='0101'")), QStringLiteral("01"));
    EXPECT_EQ(stored(QStringLiteral("select PrintFormatDJ from BM_YG where BM='0101'")), QStringLiteral("2"));
    EXPECT_EQ(stored(QStringLiteral("select PrintFormatBB from BM_YG where BM='0101'")), QStringLiteral("1"));
    EXPECT_EQ(stored(QStringLiteral("select ZW from BM_YG where BM='0101'")), QStringLiteral("01"));
    EXPECT_TRUE(stored(QStringLiteral("select MM from BM_YG where BM='0101'")).isEmpty());

    qputenv("FAKE_FINGERPRINT_MODE", "enrol");
    trigger(&form, "tbFingerprint");
    EXPECT_EQ(stored(QStringLiteral("select Fingerprint from BM_YG where BM='0101'")), QStringLiteral("TPL-0123456789AB"));
    // The fingerprint is in the database although the list was not saved again, and the row must
    // not count as changed, or closing the window would ask about it.
    EXPECT_FALSE(form.employees().hasPendingChanges());

    // "权限[&Q]" runs the rights setup's menu item.
    trigger(&form, "tbQX");
    // The window hands the item to its host and opens nothing itself, so the recorded name is all
    // there is to check.
    EXPECT_EQ(host.items, QStringList{QStringLiteral("XT_QX")});
}

namespace {

// The goods window on either kind: 12 goods in use (7 in 0101, 5 in 0102)
// and 2 not in use, two to a page.
class GoodsWindowCountTest : public test::AccountSetTest {
protected:
    // Prepares data whose totals differ by filter and a page size small enough that a count is
    // needed, then opens the data module on it.
    void SetUp() override
    {
        AccountSetTest::SetUp();
        // A skip in the inherited SetUp returns from that function alone. Without this check the
        // code would go on to use an account set that may not exist.
        if (IsSkipped())
            return;
        db::Database& d = db();
        d.exec(QStringLiteral("delete from BM_SP"));
        d.exec(QStringLiteral("delete from BM_SPLB"));
        for (const auto& [bm, fl] : {std::pair{"01", "*"}, std::pair{"0101", "01"}, std::pair{"0102", "01"}})
            d.insertRow(QStringLiteral("BM_SPLB"), {{QStringLiteral("BM"), QString::fromLatin1(bm)},
                                                   {QStringLiteral("MC"), QStringLiteral("类别")},
                                                   {QStringLiteral("FL"), QString::fromLatin1(fl)},
                                                   {QStringLiteral("QY_FLAG"), QStringLiteral("T")}});
        // The order of these fields is the order in which each row's values are added below.
        db::BulkInserter goods(d, QStringLiteral("BM_SP"),
                               {QStringLiteral("BM"), QStringLiteral("MC"), QStringLiteral("LB"), QStringLiteral("SXBM"),
                                QStringLiteral("QY_FLAG")});
        for (int i = 1; i <= 14; ++i) {
            // Numbers 1 to 7 and 13 to 14 go to 0101, 8 to 12 to 0102, and those above 12 are not
            // in use. Number 8 becomes 01020008, and number 13 becomes 01010013 with the flag F.
            const QString category = i <= 7 || i > 12 ? QStringLiteral("0101") : QStringLiteral("0102");
            const QString code = category + QStringLiteral("%1").arg(i, 4, 10, QChar(u'0'));
            goods.add(QVariantList{code, QStringLiteral("商品%1").arg(i),
                       category, QStringLiteral("S"), i > 12 ? QStringLiteral("F") : QStringLiteral("T")});
        }
        // Writes the rows still held in the inserter, so that the windows find all 14.
        goods.flush();
        dm = std::make_unique<TFormDM>(home.home());
        dm->connectMain(set->spec());
        test::loginAsAdmin(dm->state(), QDate(2024, 3, 12));
        // With two to a page, the 12 goods in use make 6 pages and the full 14 make 7. A count for
        // the wrong filter is thus visible in both numbers.
        dm->defaultIni().writeInteger(QStringLiteral("FormZL_SP"), QStringLiteral("PageSize"), 2);
        // The counts go apart on a SQLite file also when the tests run on one CPU.
        db::Database::setReadsApartOnOneCpuForTests(true);
    }
    void TearDown() override
    {
        // The switch is global to the process, so it is put back for the tests that follow.
        db::Database::setReadsApartOnOneCpuForTests(false);
        AccountSetTest::TearDown();
    }
    // Until every count taken apart was handed back (or dropped).
    bool settled()
    {
        // Gives false if counts are still pending after 30 seconds. The tests run processEvents
        // afterwards, so that results already queued for a window are handled before its label is
        // read.
        return QTest::qWaitFor([&] { return dm->main().apartReadsPending() == 0; }, 30000);
    }

    // Declared before dm, which is built on this home, so that it is destroyed after it.
    test::TestHome home;
    std::unique_ptr<TFormDM> dm;
    ScriptedInteraction ui;
};

} // namespace

// The window must be usable before its total is known, and the pager must fill in the total later
// without a reload of the page.
TEST_P(GoodsWindowCountTest, PageOneFirstAndTheCountInThePagerWhenItArrives)
{
    TFormZL_SP form(*dm, ui, nullptr);
    PagerBar* pager = form.pager();
    // Page 1 is there before the count: no totals, 下页 after a full page, no 尾页.
    ASSERT_EQ(form.goods().records().rowCount(), 2);
    EXPECT_EQ(pager->pageLabel()->text(), QStringLiteral("第1页 共?页 记录总数：?"));
    // The page is full with two rows, so a next one may exist and the button is on. Where the last
    // page lies is known only with the total, so that button stays off.
    EXPECT_TRUE(pager->nextButton()->isEnabled());
    EXPECT_FALSE(pager->lastButton()->isEnabled());
    form.resize(1280, 640);
    form.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !pager->state().countPending; }, 30000));
    EXPECT_EQ(pager->pageLabel()->text(), QStringLiteral("第1页 共6页 记录总数：12"));
    // Laid out again for its totals (the bars around it in turn): the
    // whole text is shown.
    EXPECT_TRUE(QTest::qWaitFor([&] { return pager->pageLabel()->width() >= pager->pageLabel()->sizeHint().width(); }, 5000));
    EXPECT_TRUE(pager->lastButton()->isEnabled());
    // 尾页 then opens the last page with its counts at once.
    QTest::mouseClick(pager->lastButton(), Qt::LeftButton);
    // The counts are already known, so turning the page shows them at once and no question mark
    // returns.
    EXPECT_EQ(pager->pageLabel()->text(), QStringLiteral("第6页 共6页 记录总数：12"));
    EXPECT_EQ(form.goods().records().rowCount(), 2);
    EXPECT_TRUE(ui.texts().isEmpty()) << ui.texts().join(u'|').toStdString();
}

// Changes the filter twice while a count is still on its way. Whatever order the results arrive
// in, the pager must end with the total of the newest filter.
TEST_P(GoodsWindowCountTest, AFilterChangedBeforeTheCountArrivesEndsWithTheNewerCount)
{
    TFormZL_SP form(*dm, ui, nullptr);
    form.resize(1280, 640);
    form.show();
    PagerBar* pager = form.pager();
    // Before the count of the goods in use arrives: every goods item.
    ASSERT_TRUE(pager->state().countPending);
    // The count already on its way would give 12; the one for the changed filter gives 14. If the
    // older result were accepted, the label could show 6 pages instead of 7.
    form.hideDisabled()->setChecked(false);
    ASSERT_TRUE(settled());
    QCoreApplication::processEvents();
    EXPECT_EQ(pager->pageLabel()->text(), QStringLiteral("第1页 共7页 记录总数：14"));
    // Then a node whose page 1 is the whole list: counted at once; the
    // count still to come for the whole tree changes nothing.
    form.hideDisabled()->setChecked(true);
    ASSERT_TRUE(pager->state().countPending);
    // The text matches one item, fewer than the page size of two. The first page is then the
    // complete list, and its total of 1 is known without a separate count.
    form.searchBar()->textEdit()->setText(QStringLiteral("01020008"));
    form.reloadList();
    EXPECT_FALSE(pager->state().countPending);
    ASSERT_TRUE(settled());
    QCoreApplication::processEvents();
    EXPECT_EQ(pager->pageLabel()->text(), QStringLiteral("第1页 共1页 记录总数：1"));
    EXPECT_EQ(form.goods().records().rowCount(), 1);
    EXPECT_TRUE(ui.texts().isEmpty()) << ui.texts().join(u'|').toStdString();
}

// Closes windows while their counts are pending. The late results must not reach a destroyed
// window or raise a message, and the connection used for counting must be shared and not opened
// once per window.
TEST_P(GoodsWindowCountTest, AWindowClosedBeforeItsCountArrivesLeavesNothingBehind)
{
    // Counts the client sessions on the current database. The view exists on PostgreSQL only, so
    // the query is run for that kind alone and the number stays 0 for the other.
    const QString sessions = QStringLiteral(
        "select count(*) from pg_stat_activity where datname=current_database() and backend_type='client backend'");
    const int before = GetParam() == db::DbKind::PostgreSQL ? db().scalar(sessions).toInt() : 0;
    for (int i = 0; i < 3; ++i) {
        auto form = std::make_unique<TFormZL_SP>(*dm, ui, nullptr);
        // The case is real only while the count is still pending, hence the assertion before
        // closing.
        ASSERT_TRUE(form->pager()->state().countPending);
        EXPECT_TRUE(form->close());
        form.reset();
    }
    ASSERT_TRUE(settled());
    QCoreApplication::processEvents();
    EXPECT_TRUE(ui.texts().isEmpty()) << ui.texts().join(u'|').toStdString();
    // One connection of its own, kept for the next window.
    EXPECT_TRUE(dm->main().apartConnectionOpen());
    if (GetParam() == db::DbKind::PostgreSQL) {
        // Three windows were opened, yet one session more than before is expected: the counts
        // share a single extra connection.
        EXPECT_EQ(db().scalar(sessions).toInt(), before + 1);
    }
    // A new window after the three closed ones must still get its own total, which shows that the
    // dropped counts did not block the shared connection.
    TFormZL_SP again(*dm, ui, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !again.pager()->state().countPending; }, 30000));
    EXPECT_EQ(again.pager()->state().recordCount, 12);
}

// Supplies the database kinds that GetParam() returns; the TEST_P bodies above run once for each
// kind given.
LC_INSTANTIATE_DB_TESTS(GoodsWindowCountTest);
