// The purchase receipt window: opened from its menu entry, a new bill takes
// the station's supplier, warehouse and settlement method; a sale price
// typed on a line reaches the goods on approval; the amount paid now goes
// to the settlement line; the price switches are remembered in Default.ini.
#include "bills/forms/BillPrint.h"
#include "bills/forms/BillWindows.h"
#include "bills/forms/CG_RKDForm.h"
#include "bills/forms/CG_THDForm.h"
#include "bills/forms/PartnerPanel.h"
#include "core/MenuTree.h"
#include "core/Pickers.h"
#include "core/RecordSet.h"
#include "core/WindowRegistry.h"
#include "core/forms/DataGrid.h"
#include "core/forms/MemoBox.h"
#include "platform/IniFile.h"
#include "support/GridInput.h"
#include "support/SeedRows.h"
#include "support/WindowFixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>

using namespace lc;
using namespace lc::bills;
using lc::test::dec;
using lc::test::dv;
using lc::test::trigger;
using lc::test::typeIntoCell;

namespace {

template <typename T>
T* child(QWidget* w, const char* name)
{
    auto* c = w->findChild<T*>(QLatin1String(name));
    EXPECT_NE(c, nullptr) << name;
    return c;
}

class CG_RKDFormTest : public test::WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        db::Database& d = db();
        test::addWarehouse(d, QStringLiteral("01"), QStringLiteral("总店"));
        test::addColour(d, QStringLiteral("01"), QStringLiteral("黑色"));
        test::addPartner(d, QStringLiteral("S01"), QStringLiteral("华强供货商"), 1,
                         {{QStringLiteral("QY_FLAG"), QStringLiteral("T")}});
        test::addGoods(d, QStringLiteral("G1"), QStringLiteral("数据线"),
                       {{QStringLiteral("SXBM"), QStringLiteral("P")}, {QStringLiteral("LSJ"), dv("20")}});
        d.exec(QStringLiteral("insert into BM_BM(BM,MC,QY_FLAG) values('01','采购部','T')"));
        LoginState& s = dm->state();
        s.defaultSupplier = QStringLiteral("S01");
        s.defaultSettlement = QStringLiteral("01");
        s.defaultWarehouse = QStringLiteral("01");
        s.operatorDept = QStringLiteral("01");
    }
    QVariant stored(const QString& sql) { return db().scalar(sql); }

    // The window the menu item 采购入库单 opens.
    std::unique_ptr<QWidget> openFromMenu()
    {
        WindowRegistry windows;
        registerBillWindows(windows);
        const MenuItemDef* item = MenuTree::find(QStringLiteral("CG_RKD"));
        const WindowRegistry::Entry* entry = item ? windows.window(item->windowClass) : nullptr;
        EXPECT_NE(entry, nullptr);
        if (!entry)
            return nullptr;
        WindowRequest request;
        request.dm = dm.get();
        request.ui = &ui;
        return std::unique_ptr<QWidget>(entry->factory(request));
    }
};

TEST_F(CG_RKDFormTest, NewReceiptSavesAndApprovesWithTypedSalePrice)
{
    std::unique_ptr<QWidget> opened = openFromMenu();
    auto* w = qobject_cast<TFormCG_RKD*>(opened.get());
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("采购入库单"));
    w->resize(1300, 700);
    w->show();

    trigger(w, "tbADD");
    // The kind's printout treats as costs what its grid hides.
    EXPECT_EQ(w->grid()->extraCostList(), kindCostList(QStringLiteral("RKD")));
    // The station's defaults with their names and the settlement line.
    EXPECT_EQ(child<QLineEdit>(w, "DBEdit_DW")->text(), QStringLiteral("S01"));
    EXPECT_EQ(child<QComboBox>(w, "DBLookupComboboxEh_CK")->currentData().toString(), QStringLiteral("01"));
    EXPECT_EQ(child<QComboBox>(w, "DBLookupComboboxEh_JSFS")->currentData().toString(), QStringLiteral("01"));
    BillDocument& doc = w->controller().document();
    EXPECT_EQ(doc.text(QStringLiteral("DWMC")), QStringLiteral("华强供货商"));
    EXPECT_EQ(doc.text(QStringLiteral("BMBM")), QStringLiteral("01"));
    ASSERT_EQ(doc.settlement()->rowCount(), 1);

    // Goods typed into a line: its colour and proposed sale prices come
    // along; then quantity, price, a typed retail price and the amount paid now.
    RecordSet& lines = doc.lines();
    typeIntoCell(w->grid(), 0, QStringLiteral("SPBM"), QStringLiteral("G1"));
    EXPECT_EQ(lines.row(0).text(QStringLiteral("YSBM")), QStringLiteral("01"));
    EXPECT_EQ(lines.row(0).decimal(QStringLiteral("LSJ")), dec("20"));
    typeIntoCell(w->grid(), 0, QStringLiteral("SL"), QStringLiteral("4"));
    typeIntoCell(w->grid(), 0, QStringLiteral("DJ"), QStringLiteral("2.5"));
    typeIntoCell(w->grid(), 0, QStringLiteral("LSJ"), QStringLiteral("6"));
    EXPECT_EQ(lines.row(0).decimal(QStringLiteral("JE")), dec("10"));
    child<QLineEdit>(w, "DBEdit_XF")->setText(QStringLiteral("4"));
    trigger(w, "tbSave");
    EXPECT_EQ(ui.lastText(), QStringLiteral("保存成功！"));
    EXPECT_EQ(Decimal::fromVariant(stored(QStringLiteral("select WJS from RKD_ZB"))), dec("6"));
    EXPECT_EQ(Decimal::fromVariant(stored(QStringLiteral("select JSJE from RKD_JS"))), dec("4"));

    child<QPushButton>(w, "btOK")->click();
    EXPECT_EQ(ui.lastText(), QStringLiteral("审核通过成功！"));
    EXPECT_EQ(stored(QStringLiteral("select SH from RKD_ZB")).toString(), QStringLiteral("T"));
    EXPECT_EQ(Decimal::fromVariant(stored(QStringLiteral("select LSJ from BM_SP where BM='G1'"))), dec("6"));
    EXPECT_FALSE(child<QLineEdit>(w, "DBEdit_XF")->isEnabled());

    // The price switches are the station's.
    child<QCheckBox>(w, "CheckBox_Price2")->setChecked(true);
    child<QComboBox>(w, "ComboBox_PJLX")->setCurrentIndex(2);
    w->close();
    EXPECT_TRUE(dm->defaultIni().readBool(QStringLiteral("RKD"), QStringLiteral("DJ2"), false));
    EXPECT_EQ(dm->defaultIni().readInteger(QStringLiteral("RKD"), QStringLiteral("PJLX"), 0), 2);
}

// Cash typed into 本次现付, then a settlement method chosen (the bottom bar
// read left to right): the amount is the bill's as it is typed, the refresh
// the method brings keeps it, and the save stores it.
TEST_F(CG_RKDFormTest, PaidNowTypedBeforeTheMethodIsKept)
{
    std::unique_ptr<QWidget> opened = openFromMenu();
    auto* w = qobject_cast<TFormCG_RKD*>(opened.get());
    ASSERT_NE(w, nullptr);
    w->resize(1300, 700);
    w->show();
    trigger(w, "tbADD");
    BillDocument& doc = w->controller().document();
    typeIntoCell(w->grid(), 0, QStringLiteral("SPBM"), QStringLiteral("G1"));
    typeIntoCell(w->grid(), 0, QStringLiteral("SL"), QStringLiteral("4"));
    typeIntoCell(w->grid(), 0, QStringLiteral("DJ"), QStringLiteral("2.5"));

    auto* paid = child<QLineEdit>(w, "DBEdit_XF");
    paid->setFocus();
    QTest::keyClicks(paid, QStringLiteral("4"));
    EXPECT_EQ(doc.header().row(0).decimal(QStringLiteral("XJS")), dec("4"));
    auto* method = child<QComboBox>(w, "DBLookupComboboxEh_JSFS");
    method->setFocus();
    const int card = method->findData(QStringLiteral("02"));
    ASSERT_GE(card, 0);
    method->setCurrentIndex(card);
    Q_EMIT method->activated(card);
    EXPECT_EQ(Decimal::tryParse(paid->text()).value_or(Decimal()), dec("4"));
    EXPECT_EQ(doc.header().row(0).decimal(QStringLiteral("XJS")), dec("4"));

    trigger(w, "tbSave");
    EXPECT_EQ(ui.lastText(), QStringLiteral("保存成功！"));
    EXPECT_EQ(Decimal::fromVariant(stored(QStringLiteral("select XJS from RKD_ZB"))), dec("4"));
    EXPECT_EQ(Decimal::fromVariant(stored(QStringLiteral("select WJS from RKD_ZB"))), dec("6"));
    EXPECT_EQ(stored(QStringLiteral("select JSFSBM from RKD_ZB")).toString(), QStringLiteral("02"));
    EXPECT_EQ(Decimal::fromVariant(stored(QStringLiteral("select sum(JSJE) from RKD_JS"))), dec("4"));

    // A text that is no amount yet stays in the box through a refresh and is
    // refused with its message at the save.
    paid->clear();
    QTest::keyClicks(paid, QStringLiteral("4x"));
    method->setCurrentIndex(method->findData(QStringLiteral("01")));
    Q_EMIT method->activated(method->currentIndex());
    EXPECT_EQ(paid->text(), QStringLiteral("4x"));
    trigger(w, "tbSave");
    EXPECT_EQ(ui.lastText(), QStringLiteral("[本次现付]的值[4x]不是合法的数字！"));
    EXPECT_EQ(paid->text(), QStringLiteral("4x"));
    EXPECT_EQ(Decimal::fromVariant(stored(QStringLiteral("select XJS from RKD_ZB"))), dec("4"));
}

// Two IMEI phones through the serial dialog and a cable, part paid in cash
// and the rest on account: approval books the stock, the supplier's payable
// and the phones' purchase price and last supplier.
TEST_F(CG_RKDFormTest, TwoPhonesAndACablePaidPartlyInCash)
{
    test::addGoods(db(), QStringLiteral("G2"), QStringLiteral("华为手机"), {{QStringLiteral("SXBM"), QStringLiteral("S")}});
    std::unique_ptr<QWidget> opened = openFromMenu();
    auto* w = qobject_cast<TFormCG_RKD*>(opened.get());
    ASSERT_NE(w, nullptr);
    w->resize(1366, 768);
    w->show();
    trigger(w, "tbADD");
    BillDocument& doc = w->controller().document();
    RecordSet& lines = doc.lines();

    typeIntoCell(w->grid(), 0, QStringLiteral("SPBM"), QStringLiteral("G2"));
    typeIntoCell(w->grid(), 0, QStringLiteral("DJ"), QStringLiteral("3000"));
    PickerWindows& pickers = PickerWindows::global();
    const auto saved = pickers.serialInput;
    pickers.serialInput = [](const PickerContext&, const SerialInputRequest&) {
        return std::optional<QStringList>(QStringList{QStringLiteral("861234567890123"), QStringLiteral("861234567890124")});
    };
    lines.setCurrentRow(0);
    w->inputSerialsClick();
    pickers.serialInput = saved;
    ASSERT_EQ(lines.rowCount(), 2);
    const int cable = lines.appendRow();
    typeIntoCell(w->grid(), cable, QStringLiteral("SPBM"), QStringLiteral("G1"));
    typeIntoCell(w->grid(), cable, QStringLiteral("SL"), QStringLiteral("10"));
    typeIntoCell(w->grid(), cable, QStringLiteral("DJ"), QStringLiteral("2.5"));
    EXPECT_EQ(doc.value(QStringLiteral("ZHJ")).value<Decimal>(), dec("6025"));
    child<QLineEdit>(w, "DBEdit_XF")->setText(QStringLiteral("1000"));

    child<QPushButton>(w, "btOK")->click(); // saves first
    EXPECT_EQ(ui.lastText(), QStringLiteral("审核通过成功！"));
    for (const char* imei : {"861234567890123", "861234567890124"})
        EXPECT_EQ(Decimal::fromVariant(db().scalar(QStringLiteral("select KCSL from KC_KCDTB where SPBM='G2' and CHKH=?"),
                                                   {QString::fromLatin1(imei)})),
                  dec("1"))
            << imei;
    EXPECT_EQ(Decimal::fromVariant(stored(QStringLiteral("select KCSL from KC_KCDTB where SPBM='G1'"))), dec("10"));
    EXPECT_EQ(Decimal::fromVariant(stored(QStringLiteral("select YINFYE from BM_WLDW where BM='S01'"))), dec("5025"));
    EXPECT_EQ(Decimal::fromVariant(stored(QStringLiteral("select JSJE from RKD_JS"))), dec("1000"));
    EXPECT_EQ(Decimal::fromVariant(stored(QStringLiteral("select GZJ from BM_SP where BM='G2'"))), dec("3000"));
    EXPECT_EQ(Decimal::fromVariant(stored(QStringLiteral("select JJ from BM_SP where BM='G1'"))), dec("2.5"));
    EXPECT_EQ(stored(QStringLiteral("select GHSBM from BM_SP where BM='G2'")).toString(), QStringLiteral("S01"));
}

TEST_F(CG_RKDFormTest, TypedSupplierIsLookedUpAndFillsTheHeader)
{
    TFormCG_RKD w(*dm, ui);
    w.show();
    trigger(&w, "tbADD");
    PartnerPanel* partner = w.partnerPanel();
    partner->codeBox()->setText(QStringLiteral("NOSUCH"));
    EXPECT_EQ(partner->DBEdit_DWExit(), PartnerOutcome::NotFound);
    EXPECT_EQ(ui.lastText(), QStringLiteral("无符合条件的供货商！"));
    EXPECT_TRUE(w.controller().document().text(QStringLiteral("DWBM")).isEmpty());
    partner->codeBox()->setText(QStringLiteral("S01"));
    EXPECT_EQ(partner->DBEdit_DWExit(), PartnerOutcome::Taken);
    EXPECT_EQ(w.controller().document().text(QStringLiteral("DWMC")), QStringLiteral("华强供货商"));
    // The department follows the supplier (here the operator's) in the window's list.
    EXPECT_EQ(child<QComboBox>(&w, "DBLookupComboboxEh_BM")->currentData().toString(), QStringLiteral("01"));
    ui.answerYes(); // the close prompt of the unsaved bill
}

TEST_F(CG_RKDFormTest, ReferenceMenuCopiesTheChosenOrder)
{
    db().insertRow(QStringLiteral("DHD_ZB"), {{QStringLiteral("ID"), QStringLiteral("D1")},
                                             {QStringLiteral("DWBM"), QStringLiteral("S01")},
                                             {QStringLiteral("SH"), QStringLiteral("T")}});
    db().insertRow(QStringLiteral("DHD_MX"), {{QStringLiteral("ID"), QStringLiteral("D1")},
                                             {QStringLiteral("XH"), 1},
                                             {QStringLiteral("SPBM"), QStringLiteral("G1")},
                                             {QStringLiteral("SXBM"), QStringLiteral("P")},
                                             {QStringLiteral("YSBM"), QStringLiteral("01")},
                                             {QStringLiteral("DJ"), dv("3")},
                                             {QStringLiteral("DJ_HS"), dv("3")},
                                             {QStringLiteral("WDSL"), dv("5")}});
    PickerWindows& pickers = PickerWindows::global();
    const auto saved = pickers.referenceBill;
    QString listed;
    pickers.referenceBill = [&listed](const PickerContext&, const ReferenceBillRequest& r) -> std::optional<QString> {
        listed = r.headerTable;
        return QStringLiteral("D1");
    };
    TFormCG_RKD w(*dm, ui);
    w.show();
    trigger(&w, "tbADD");
    trigger(&w, "PopupMenu1_DHD");
    pickers.referenceBill = saved;
    EXPECT_EQ(listed, QStringLiteral("DHD_ZB"));
    const BillDocument& doc = w.controller().document();
    EXPECT_EQ(doc.text(QStringLiteral("ID_DHD")), QStringLiteral("D1"));
    ASSERT_EQ(doc.lines().rowCount(), 1);
    EXPECT_EQ(doc.lines().row(0).decimal(QStringLiteral("JE")), dec("15"));
    EXPECT_EQ(doc.lines().row(0).decimal(QStringLiteral("LSJ")), dec("20")); // the goods' retail price
    ui.answerYes(); // the close prompt of the unsaved bill
}

TEST_F(CG_RKDFormTest, ClerkWithoutCostOrReductionRightsSeesNeither)
{
    LoginState& st = dm->state();
    st.loginName = QStringLiteral("zs");
    st.hideCost = true;
    st.otherRights.clear();
    TFormCG_RKD w(*dm, ui);
    w.show();
    auto* reduction = child<QLineEdit>(&w, "DBEdit_TJ");
    EXPECT_TRUE(reduction->isReadOnly());
    EXPECT_EQ(reduction->focusPolicy(), Qt::NoFocus);
    EXPECT_FALSE(child<QLineEdit>(&w, "DBEdit_XF")->isEnabled());
}

// A refused save puts the cursor where the refusal names: the header input
// of a missing header field (the supplier's code box, the warehouse of the
// layout, a list of the shared partner header), or the grid cell of the line
// and field. The save is pressed as its key (Alt+S) from the remark box.
TEST_F(CG_RKDFormTest, RefusedSaveFocusesTheNamedInput)
{
    const struct {
        const char* field;   // the header field left empty, or the line field
        bool line;
        const char* message;
        const char* target;  // the header input's object name
    } cases[] = {
        {"DWBM", false, "还没有填写[供货商]呢！", "DBEdit_DW"},
        {"CKBM", false, "还没有填写[仓库]呢！", "DBLookupComboboxEh_CK"},
        {"BMBM", false, "还没有填写[部门]呢！", "DBLookupComboboxEh_BM"},
        {"JSFSBM", false, "还没有填写[结算方式]呢！", "DBLookupComboboxEh_JSFS"},
        {"SL", true, "当前行的[数量]还没有填写呢！", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        const QString field = QString::fromLatin1(c.field);
        std::unique_ptr<QWidget> opened = openFromMenu();
        auto* w = qobject_cast<TFormCG_RKD*>(opened.get());
        ASSERT_NE(w, nullptr);
        w->resize(1300, 700);
        w->show();
        w->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(w));
        trigger(w, "tbADD");
        BillDocument& doc = w->controller().document();
        ASSERT_TRUE(doc.isOpen());
        typeIntoCell(w->grid(), 0, QStringLiteral("SPBM"), QStringLiteral("G1"));
        typeIntoCell(w->grid(), 0, QStringLiteral("SL"), c.line ? QStringLiteral("0") : QStringLiteral("2"));
        typeIntoCell(w->grid(), 0, QStringLiteral("DJ"), QStringLiteral("3"));
        if (!c.line)
            doc.setValue(field, QVariant());

        auto* remark = child<MemoBox>(w, "Edit_BZ");
        remark->setFocus();
        ASSERT_TRUE(remark->hasFocus());
        const int before = stored(QStringLiteral("select count(*) from RKD_ZB")).toInt();
        ui.clear();
        QTest::keyClick(remark, Qt::Key_S, Qt::AltModifier);
        QTest::qWait(0); // a line's cell is entered once the event loop runs
        EXPECT_EQ(ui.lastText(), QString::fromUtf8(c.message));
        EXPECT_EQ(stored(QStringLiteral("select count(*) from RKD_ZB")).toInt(), before);

        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        if (!c.line) {
            EXPECT_EQ(focus->objectName(), QString::fromLatin1(c.target)) << focus->metaObject()->className();
        } else {
            QTableView* view = w->grid()->view();
            EXPECT_TRUE(focus == view || view->isAncestorOf(focus)) << focus->metaObject()->className();
            EXPECT_EQ(view->currentIndex().row(), 0);
            EXPECT_EQ(view->currentIndex().column(), w->grid()->columnOf(field));
        }
        ui.answerYes(); // the close prompt of the unsaved bill
        w->close();
    }
}

// The reduction box of the receipt and the return follows the other right
// JETJ as the rights lists hold it (a quoted key; a key that merely contains
// the letters is another right), asked of the logic layer by both windows.
TEST_F(CG_RKDFormTest, ReductionBoxFollowsTheRightOnReceiptAndReturn)
{
    const struct {
        const char* rights;
        bool editable;
    } cases[] = {{"", false}, {"'JETJ'", true}, {"'SJTZ','JETJ'", true}, {"'NOJETJ'", false}};
    LoginState& st = dm->state();
    st.loginName = QStringLiteral("zs");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rights);
        st.otherRights = QString::fromLatin1(c.rights);
        TFormCG_RKD receipt(*dm, ui);
        TFormCG_THD goodsReturn(*dm, ui);
        for (QWidget* w : {static_cast<QWidget*>(&receipt), static_cast<QWidget*>(&goodsReturn)}) {
            SCOPED_TRACE(w->metaObject()->className());
            EXPECT_EQ(child<QLineEdit>(w, "DBEdit_TJ")->isReadOnly(), !c.editable);
        }
    }
}

} // namespace
