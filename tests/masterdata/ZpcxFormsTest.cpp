// The gift-promotion windows driven as a user would: a promotion added with
// a gift typed by its pinyin initials and saved; goods added to and taken
// out of a promotion in the management window.
#include "core/DataModule.h"
#include "core/LoginState.h"
#include "core/PagedList.h"
#include "core/Pickers.h"
#include "core/RecordSet.h"
#include "core/forms/CategoryTree.h"
#include "core/forms/DataGrid.h"
#include "core/forms/RecordNavigator.h"
#include "masterdata/GiftPromotions.h"
#include "masterdata/forms/ZpcxForms.h"
#include "support/GridInput.h"
#include "support/WindowFixture.h"
#include "support/ScriptedInteraction.h"
#include "support/TestDatabase.h"
#include "support/TestHome.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTest>

using namespace lc;
using lc::test::ScriptedInteraction;
using lc::test::trigger;
using lc::test::typeIntoCell;

namespace {

// Drives the two gift-promotion windows with real key and mouse events and checks what reaches the
// record sets and the tables. SetUp leaves one colour and three goods, each in a different
// position towards the promotions; tests add promotions or more colours as they need them. A test
// shows its window and waits for it to be exposed before it sends events. Message boxes are
// answered from the scripted ui, so an answer has to be set before the action that asks.
class ZpcxFormsTest : public test::WindowTest {
protected:
    void SetUp() override
    {
        test::WindowTest::SetUp();
        dm->state().serverToday = QDate(2026, 12, 14);
        db::Database& db = set->db();
        // The tests count on exact codes and row counts. The first promotion added, for example,
        // gets the code 01 only because the table is empty.
        for (const char* t : {"BM_SP", "BM_YS", "BM_ZPCX"})
            db.exec(QStringLiteral("delete from ") + QString::fromLatin1(t));
        // One goods item is free, one belongs to promotion 02, and one, of the card kind, belongs
        // to promotion 01. The manager tests list goods by just this difference.
        goods("0101001", "P", "HWSJ", nullptr);
        goods("0101002", "P", "HWXJ", "02");
        goods("0201001", "K", "CZK", "01");
        // With a single colour in use the form can fill it in along with the gift. The colour test
        // adds two more to take that away.
        db.insertRow(QStringLiteral("BM_YS"), {{QStringLiteral("BM"), QStringLiteral("01")},
                                               {QStringLiteral("MC"), QStringLiteral("黑色")},
                                               {QStringLiteral("QY_FLAG"), QStringLiteral("T")}});
    }
    // The category is the first four characters of the code, 0101 for 0101001, and the name is
    // made from the code as well, so a test can tell the goods by either.
    void goods(const char* bm, const char* sx, const char* jp, const char* zpcx)
    {
        const QString code = QString::fromUtf8(bm);
        const QString category = code.left(4);
        const QString name = QStringLiteral("货") + code;
        db::Values v = {{QStringLiteral("BM"), code},
                        {QStringLiteral("LB"), category},
                        {QStringLiteral("MC"), name},
                        {QStringLiteral("SXBM"), QString::fromUtf8(sx)},
                        {QStringLiteral("JP"), QString::fromUtf8(jp)},
                        {QStringLiteral("QY_FLAG"), QStringLiteral("T")}};
        // Without a promotion the column is left out of the insert and keeps the table's default.
        if (zpcx)
            v.append({QStringLiteral("ZPCX"), QString::fromUtf8(zpcx)});
        set->db().insertRow(QStringLiteral("BM_SP"), v);
    }
    void promotion(const char* bm, const char* mc)
    {
        set->db().insertRow(QStringLiteral("BM_ZPCX"), {{QStringLiteral("BM"), QString::fromUtf8(bm)},
                                                        {QStringLiteral("MC"), QString::fromUtf8(mc)},
                                                        {QStringLiteral("LX"), QStringLiteral("0")},
                                                        {QStringLiteral("QY_FLAG"), QStringLiteral("T")}});
    }
    QString stored(const QString& sql) { return set->db().scalar(sql).toString(); }
    // Selects the old text so that the typing replaces it, and ends with Return, which makes the
    // form take the value. Being an assertion in a helper, a missing box ends only this function,
    // not the test. Only Latin text goes through keyClicks; the colour test sends Chinese
    // characters itself.
    static void type(QWidget* form, const char* name, const QString& text)
    {
        auto* edit = form->findChild<QLineEdit*>(QString::fromLatin1(name));
        ASSERT_NE(edit, nullptr) << name;
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, text);
        QTest::keyClick(edit, Qt::Key_Return);
    }

};

} // namespace

TEST_F(ZpcxFormsTest, PromotionAddedWithAGiftTypedByItsInitialsIsSaved)
{
    TFormZL_ZPCX form(*dm, ui);
    form.show();
    // Focus and mouse events need a window that is really on the screen.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    QTest::mouseClick(form.navigator()->insertButton(), Qt::LeftButton);
    // This is the form's own record set, so it shows each value as soon as the form takes it,
    // before any save.
    RecordSet& rs = form.promotions().records();
    ASSERT_EQ(rs.rowCount(), 1);
    EXPECT_EQ(rs.row(0).text(QStringLiteral("BM")), QStringLiteral("01"));
    typeIntoCell(form.grid(), 0, QStringLiteral("MC"), QStringLiteral("买手机送手机"));
    // The page title follows the name of the promotion while it is still unsaved.
    EXPECT_EQ(form.pages()->tabText(0), QStringLiteral("促销方案定义(买手机送手机)"));
    type(&form, "Edit_MZSL", QStringLiteral("2"));
    // Initials are matched in any case: hwsj finds the goods stored with HWSJ. The gift brings its
    // name with it, and its colour too, because just one is in use.
    type(&form, "Edit_ZPBM", QStringLiteral("hwsj"));
    EXPECT_EQ(form.findChild<QLineEdit*>(QStringLiteral("Edit_ZPMC"))->text(), QStringLiteral("货0101001"));
    EXPECT_EQ(form.findChild<QLineEdit*>(QStringLiteral("Edit_YSMC"))->text(), QStringLiteral("黑色"));

    // With the variable set, a picture of the window is written there. It has no part in the
    // result of the test.
    const QString screenshot = qEnvironmentVariable("LANCHUAN_ZPCX_PNG");
    if (!screenshot.isEmpty())
        form.grab().save(screenshot);

    // An unknown gift is refused and the gift stays.
    type(&form, "Edit_ZPBM", QStringLiteral("nothing"));
    EXPECT_EQ(ui.lastText(), QStringLiteral("无符合条件的商品！"));
    EXPECT_EQ(rs.row(0).text(QStringLiteral("ZPBM")), QStringLiteral("0101001"));

    trigger(&form, "tbSave");
    EXPECT_EQ(ui.lastText(), QStringLiteral("保存成功！"));
    // Read from the table, because the record set would show the same values even if the save had
    // written nothing.
    EXPECT_EQ(stored(QStringLiteral("select ZPBM from BM_ZPCX where BM='01'")), QStringLiteral("0101001"));
    EXPECT_EQ(stored(QStringLiteral("select YSBM from BM_ZPCX where BM='01'")), QStringLiteral("01"));
    // Compared as a number, so the decimals the database keeps do not matter.
    EXPECT_EQ(stored(QStringLiteral("select MZSL from BM_ZPCX where BM='01'")).toDouble(), 2.0);
    // The boxes show numbers with the set's decimals, not as stored ("2.0000").
    EXPECT_EQ(form.findChild<QLineEdit*>(QStringLiteral("Edit_MZSL"))->text(), QStringLiteral("2.00"));
    // Nothing was typed into this box: the quantity of 1 is filled in for a new promotion.
    EXPECT_EQ(form.findChild<QLineEdit*>(QStringLiteral("Edit_ZPSL"))->text(), QStringLiteral("1"));

    // The type is two check columns after the name, not the raw code;
    // ticking 组合 makes the promotion combined, with its own page only.
    DataGrid* g = form.grid();
    QTableView* view = g->view();
    // LX stays in the grid as a hidden column, so it can still be looked up by name.
    EXPECT_FALSE(g->isColumnShown(g->columnOf(QStringLiteral("LX"))));
    // Both columns show the one field LX, and the names are looked up in the grid only. The
    // assertions below stop the test if one is missing, before its number is used as an index.
    const int single = g->columnOf(QStringLiteral("LX_DP"));
    const int combined = g->columnOf(QStringLiteral("LX_ZH"));
    ASSERT_GE(single, 0);
    ASSERT_GE(combined, 0);
    EXPECT_EQ(g->designedTitle(single), QStringLiteral("促销类型|单品"));
    EXPECT_EQ(g->designedTitle(combined), QStringLiteral("促销类型|组合"));
    // Positions on the screen are compared, not column numbers, since the two need not agree.
    EXPECT_EQ(g->columnPosition(single), g->columnPosition(g->columnOf(QStringLiteral("MC"))) + 1);
    EXPECT_EQ(g->columnPosition(combined), g->columnPosition(single) + 1);
    // Asks the model for the check state of the first row, which is what the view draws from.
    const auto checked = [view](int column) {
        return view->model()->index(0, column).data(Qt::CheckStateRole).toInt() == Qt::Checked;
    };
    EXPECT_TRUE(checked(single));
    EXPECT_FALSE(checked(combined));
    // The rectangle is in viewport coordinates, so the click has to go to the viewport and not to
    // the view.
    const QRect cell = view->visualRect(view->model()->index(0, combined));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, cell.center());
    // One click changes LX from single to combined. As both ticks are read from that one field,
    // the other goes out by itself and the two can never be set together.
    EXPECT_EQ(rs.row(0).text(QStringLiteral("LX")), QStringLiteral("1"));
    EXPECT_TRUE(checked(combined));
    EXPECT_FALSE(checked(single));
    EXPECT_FALSE(form.pages()->isTabVisible(0));
    EXPECT_TRUE(form.pages()->isTabVisible(1));
    type(&form, "Edit_JE1", QStringLiteral("300"));
    type(&form, "Edit_JE2", QStringLiteral("100"));
    // Return has already put the amount into the record set; the table gets it with the next save.
    EXPECT_EQ(rs.row(0).value(QStringLiteral("JE1")).toDouble(), 300.0);
    trigger(&form, "tbSave");
    EXPECT_EQ(ui.lastText(), QStringLiteral("保存成功！"));
    EXPECT_EQ(stored(QStringLiteral("select JE2 from BM_ZPCX where BM='01'")).toDouble(), 100.0);
    // The type changed by the tick is saved together with the amounts.
    EXPECT_EQ(stored(QStringLiteral("select LX from BM_ZPCX where BM='01'")), QStringLiteral("1"));
}

// Follows three goods through the window: 0101001 is free, 0101002 belongs to promotion 02 and
// 0201001 to 01. Promotion 01 takes 0101002 over from 02, then loses all its goods at once.
TEST_F(ZpcxFormsTest, ManagerAddsAndRemovesGoodsOfThePromotion)
{
    promotion("01", "买手机送壳");
    promotion("02", "其他");
    TFormZpcxManager form(*dm, ui);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    EXPECT_EQ(form.grid()->recordSet()->rowCount(), 0); // no promotion chosen
    QComboBox* box = form.promotionBox();
    // Chosen by the code kept with the entry, so the wording of the entry does not matter.
    box->setCurrentIndex(box->findData(QStringLiteral("01")));
    // The reference stays on the same record set, so the counts below follow each change of tab,
    // filter or promotion.
    RecordSet& goods = form.manager().goods();
    ASSERT_EQ(goods.rowCount(), 1); // tab 1: the card goods
    EXPECT_EQ(goods.row(0).text(QStringLiteral("BM")), QStringLiteral("0201001"));

    // The second tab lists the goods that are not in the chosen promotion, here 0101001 and
    // 0101002. The same button adds on this tab and removes on the first.
    form.tabs()->setCurrentIndex(1);
    auto* all = form.findChild<QPushButton*>(QStringLiteral("btAddOrMoveAll"));
    EXPECT_EQ(all->text(), QStringLiteral("全部添加[&T]"));
    ASSERT_EQ(goods.rowCount(), 2); // the goods of the other promotion too
    // The filter narrows the loaded rows and lets them all back.
    auto* filter = form.findChild<QLineEdit*>(QStringLiteral("Edit_FilterContent"));
    // The rows are narrowed while typing, without Return. The text may stand anywhere in the
    // value: 1002 is the end of 0101002 and does not occur in 0101001.
    QTest::keyClicks(filter, QStringLiteral("1002"));
    ASSERT_EQ(goods.rowCount(), 1);
    EXPECT_EQ(goods.row(0).text(QStringLiteral("BM")), QStringLiteral("0101002"));
    filter->clear();
    ASSERT_EQ(goods.rowCount(), 2);

    const QString screenshot = qEnvironmentVariable("LANCHUAN_ZPCX_MANAGER_PNG");
    if (!screenshot.isEmpty())
        form.grab().save(screenshot);

    // Double-click the second row (the other promotion's goods), Yes.
    QTableView* view = form.grid()->view();
    // With the filter cleared, the second row is 0101002 again.
    const QRect cell = view->visualRect(view->model()->index(1, 1));
    ui.answerYes();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, cell.center());
    EXPECT_EQ(ui.lastText(), QStringLiteral("您确信要将本品添加到当前方案吗?"));
    // A goods item holds one promotion code, so joining 01 overwrites the 02 it had.
    EXPECT_EQ(stored(QStringLiteral("select ZPCX from BM_SP where BM='0101002'")), QStringLiteral("01"));
    // The goods added leave this tab at once; only the free 0101001 remains.
    EXPECT_EQ(goods.rowCount(), 1);

    // Back on tab 1, everything out (No first keeps them).
    form.tabs()->setCurrentIndex(0);
    // The card goods and the phone just added.
    ASSERT_EQ(goods.rowCount(), 2);
    // Retail price above 500 on tab 1: only the phone.
    set->db().exec(QStringLiteral("update BM_SP set LSJ=800 where BM='0101002'"));
    // The price was written straight to the table, behind the rows already loaded. That the phone
    // is found shows that Return queries the database again.
    auto* above = form.findChild<QLineEdit*>(QStringLiteral("Edit_JG2"));
    QTest::keyClicks(above, QStringLiteral("500"));
    QTest::keyClick(above, Qt::Key_Return);
    ASSERT_EQ(goods.rowCount(), 1);
    EXPECT_EQ(goods.row(0).text(QStringLiteral("BM")), QStringLiteral("0101002"));
    above->clear();
    // Queries once more with the price box empty, which brings back both goods. They must both be
    // listed before everything is taken out.
    QTest::mouseClick(form.findChild<QPushButton*>(QStringLiteral("btHZ")), Qt::LeftButton);
    ASSERT_EQ(goods.rowCount(), 2);
    // The same button is pressed twice with different answers: No must change nothing, Yes empties
    // the list.
    ui.answerNo();
    QTest::mouseClick(all, Qt::LeftButton);
    EXPECT_EQ(goods.rowCount(), 2);
    ui.answerYes();
    QTest::mouseClick(all, Qt::LeftButton);
    EXPECT_EQ(goods.rowCount(), 0);
    // Taking goods out clears their promotion code in the table as well, for the card goods and
    // the phone alike.
    EXPECT_EQ(stored(QStringLiteral("select count(*) from BM_SP where ZPCX='01'")), QStringLiteral("0"));
}

// The gift's colour typed by code, name or initials: one colour named is
// taken, several open the colour picker on the typed text, as the picker
// button does with none; card goods take no colour.
TEST_F(ZpcxFormsTest, GiftColourIsFoundByCodeNameInitialsOrPicker)
{
    db::Database& d = set->db();
    // 白色 and 银白 share the character 白, so that text names two colours, while the initials BS
    // belong to one only.
    d.insertRow(QStringLiteral("BM_YS"), {{QStringLiteral("BM"), QStringLiteral("02")}, {QStringLiteral("MC"), QStringLiteral("白色")},
                                          {QStringLiteral("JP"), QStringLiteral("BS")}, {QStringLiteral("QY_FLAG"), QStringLiteral("T")}});
    d.insertRow(QStringLiteral("BM_YS"), {{QStringLiteral("BM"), QStringLiteral("03")}, {QStringLiteral("MC"), QStringLiteral("银白")},
                                          {QStringLiteral("JP"), QStringLiteral("YB")}, {QStringLiteral("QY_FLAG"), QStringLiteral("T")}});
    QStringList asked; // the picker's caption and text, each time it opens
    // Stands in for the picker window: it notes what it was asked and always chooses 03. The note
    // is kept by reference, so the function must not outlive the list.
    PickerWindows::global().code = [&asked](const PickerContext&, const CodeRequest& r) -> std::optional<CodeChoice> {
        asked << r.title + u'|' + r.filterText;
        return CodeChoice{QStringLiteral("03"), QStringLiteral("银白")};
    };
    // Clears the global hook even when an assertion leaves the test early; otherwise later tests
    // would call a function whose list is gone. Being declared after the list, it is destroyed
    // before it.
    struct Reset {
        ~Reset() { PickerWindows::global().clear(); }
    } reset;

    TFormZL_ZPCX form(*dm, ui);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    QTest::mouseClick(form.navigator()->insertButton(), Qt::LeftButton);
    RecordSet& rs = form.promotions().records();
    ASSERT_EQ(rs.rowCount(), 1);
    type(&form, "Edit_ZPBM", QStringLiteral("hwsj"));
    ASSERT_EQ(rs.row(0).text(QStringLiteral("ZPBM")), QStringLiteral("0101001"));
    EXPECT_TRUE(rs.row(0).text(QStringLiteral("YSBM")).isEmpty()); // three colours in use

    // 黑 is part of one name, bs is the initials of one colour in lower case, and 01 is a code:
    // each is taken without asking. 白 fits two colours and 蓝 fits none, and both open the picker
    // on the typed text, which answers 03.
    const struct {
        const char* typed;
        const char* code;
        const char* picked; // the picker's text, when it opens
    } cases[] = {
        {"黑", "01", nullptr}, {"bs", "02", nullptr}, {"白", "03", "白"}, {"01", "01", nullptr}, {"蓝", "03", "蓝"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        // Picker calls and messages are cleared for each case, so each one answers for its own
        // input only.
        asked.clear();
        ui.clear();
        // Each character as the key that types it.
        auto* colour = form.findChild<QLineEdit*>(QStringLiteral("Edit_YSBM"));
        colour->setFocus();
        colour->selectAll();
        // The box takes the text of the event, so one and the same key code serves for every
        // character.
        for (const QChar ch : QString::fromUtf8(c.typed))
            QTest::sendKeyEvent(QTest::Click, colour, Qt::Key_A, QString(ch), Qt::NoModifier);
        QTest::keyClick(colour, Qt::Key_Return);
        EXPECT_EQ(rs.row(0).text(QStringLiteral("YSBM")), QLatin1String(c.code));
        EXPECT_EQ(form.findChild<QLineEdit*>(QStringLiteral("Edit_YSMC"))->text(), rs.row(0).text(QStringLiteral("YSMC")));
        // Compares the whole list, so a picker that opens twice, or opens when one colour was
        // found, fails the case.
        EXPECT_EQ(asked, c.picked ? QStringList{QStringLiteral("商品颜色|") + QString::fromUtf8(c.picked)} : QStringList());
        // Even 蓝, which fits no colour, must lead to the picker and not to a message.
        EXPECT_TRUE(ui.shown().isEmpty()) << ui.lastText().toStdString();
    }

    // The picker button, pressed from the keyboard, opens the picker with no text.
    asked.clear();
    // The last case left 03 in the row. Setting 01 first makes sure that the 03 checked below
    // comes from the button. The box then holds 01, yet the picker must open with no text.
    type(&form, "Edit_YSBM", QStringLiteral("01"));
    auto* button = form.findChild<QPushButton*>(QStringLiteral("btChoiceColor"));
    ASSERT_NE(button, nullptr);
    button->setFocus();
    QTest::keyClick(button, Qt::Key_Space);
    EXPECT_EQ(asked, QStringList{QStringLiteral("商品颜色|")});
    EXPECT_EQ(rs.row(0).text(QStringLiteral("YSBM")), QStringLiteral("03"));

    // Card goods as the gift take no colour, in the attribute's words.
    type(&form, "Edit_ZPBM", QStringLiteral("czk"));
    // czk finds the card goods by their initials, as hwsj found the phone.
    ASSERT_EQ(rs.row(0).text(QStringLiteral("ZPBM")), QStringLiteral("0201001"));
    // Drops earlier messages, so the refusal below can only come from the colour typed next.
    ui.clear();
    type(&form, "Edit_YSBM", QStringLiteral("01"));
    EXPECT_EQ(ui.lastText(), QStringLiteral("[卡号]类商品不允许输入[颜色]"));
    // The 03 picked for the former gift must not stay behind on one that takes no colour.
    EXPECT_TRUE(rs.row(0).text(QStringLiteral("YSBM")).isEmpty());
}

// The management grid shows the goods' three flags; its filter offers the
// goods search fields and searches the chosen one.
TEST_F(ZpcxFormsTest, ManagerShowsTheGoodsFlagsAndFiltersByTheSearchFields)
{
    promotion("01", "买手机送壳");
    // The flags are set differently from each other, so that columns mixed up would show, and the
    // shelf number gives the filter cases something to find.
    set->db().exec(QStringLiteral("update BM_SP set ZP_FLAG='T', DZ_FLAG='F', JF_FLAG='T', HWBH='A-07' where BM='0101002'"));
    TFormZpcxManager form(*dm, ui);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    // A widget has the focus only in the active window, and the F1 check below asks for it.
    QApplication::setActiveWindow(&form);
    QComboBox* box = form.promotionBox();
    box->setCurrentIndex(box->findData(QStringLiteral("01")));
    // On this tab both phones are listed, which gives the filter cases their starting count of
    // two.
    form.tabs()->setCurrentIndex(1);
    RecordSet& goods = form.manager().goods();
    ASSERT_EQ(goods.rowCount(), 2);

    DataGrid* g = form.grid();
    // Hidden columns are left out, since the check is about what the user sees.
    QStringList titles;
    for (int c = 0; c < g->view()->model()->columnCount(); ++c)
        if (g->isColumnShown(c))
            titles << g->columnTitle(c);
    for (const QString& flag : {QStringLiteral("赠品"), QStringLiteral("打折"), QStringLiteral("积分")})
        EXPECT_TRUE(titles.contains(flag)) << flag.toStdString();
    EXPECT_FALSE(titles.contains(QStringLiteral("启用")));
    // Looks the row up by code, so the test does not depend on the order of the goods. The
    // assertion keeps a failed search from being used as a row number.
    const int row = goods.locate({QStringLiteral("BM")}, {QStringLiteral("0101002")});
    ASSERT_GE(row, 0);
    const auto ticked = [&](const char* field) {
        return g->view()->model()->index(row, g->columnOf(QLatin1String(field))).data(Qt::CheckStateRole).toInt()
               == Qt::Checked;
    };
    EXPECT_TRUE(ticked("ZP_FLAG"));
    EXPECT_FALSE(ticked("DZ_FLAG"));
    EXPECT_TRUE(ticked("JF_FLAG"));

    auto* fields = form.findChild<QComboBox*>(QStringLiteral("ComboBox_FilterItems"));
    ASSERT_NE(fields, nullptr);
    QStringList offered;
    for (int i = 0; i < fields->count(); ++i)
        offered << fields->itemText(i);
    // The list must match the shared labels in order as well as in wording.
    EXPECT_EQ(offered, goodsSearchLabels(0));
    // 全部 finds the shelf number A-07, typed in lower case. 0101 under 简拼 finds nothing although
    // both codes contain it, which shows that only the chosen field is searched; under 编码 it finds
    // both.
    const struct {
        const char* label;
        const char* text;
        int rows;
    } cases[] = {{"全部", "a-07", 1}, {"简拼", "hwxj", 1}, {"简拼", "0101", 0}, {"货位编号", "A-0", 1}, {"编码", "0101", 2}};
    auto* filter = form.findChild<QLineEdit*>(QStringLiteral("Edit_FilterContent"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        fields->setFocus();
        fields->setCurrentIndex(fields->findText(QString::fromUtf8(c.label)));
        // F1 in the field list moves on to the text box. Without the focus there the typing would
        // not be what a user does, so the case stops.
        QTest::keyClick(fields, Qt::Key_F1);
        ASSERT_TRUE(filter->hasFocus());
        QTest::keyClicks(filter, QString::fromUtf8(c.text));
        EXPECT_EQ(goods.rowCount(), c.rows);
        // Clearing brings all rows back, so the next case starts from the full list.
        filter->clear();
    }
}
