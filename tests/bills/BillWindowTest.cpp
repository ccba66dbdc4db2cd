// The bill window frame, offscreen: the line tool bar (navigator, 表栏,
// 热键), the hot keys pressed as keys, prior/next bill, Enter and Esc, and
// printing (the job written to a PDF, the window's print button through the
// preview, and its refusals).
#include "bills/BillController.h"
#include "bills/forms/BillPrint.h"
#include "bills/forms/BillViewers.h"
#include "bills/forms/BillWindow.h"
#include "bills/forms/QC_KCDForm.h"
#include "bills/forms/QC_WLDForm.h"
#include "core/DataModule.h"
#include "core/LoginState.h"
#include "core/Pickers.h"
#include "core/forms/DataGrid.h"
#include "core/forms/GridLayout.h"
#include "core/forms/HotKeyDefForm.h"
#include "core/forms/MemoBox.h"
#include "platform/IniFile.h"
#include "print/ReportTemplate.h"
#include "print/forms/PrintPreviewForm.h"
#include "print/PdfText.h"
#include "support/ScriptedInteraction.h"
#include "support/SeedRows.h"
#include "support/TestDatabase.h"
#include "support/TestHelpers.h"
#include "support/TestHome.h"
#include "support/WindowFixture.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>

using namespace lc;
using namespace lc::bills;
using lc::test::ScriptedInteraction;

using lc::test::dv;

namespace {

// A kind that prints: the opening stock tables, no hooks, its own hot-key
// range and print kind.
const BillDescriptor& printingKind()
{
    // Built once on the first call and kept until the program ends, so the returned reference
    // stays valid however long a window or controller uses it.
    static const BillDescriptor d = [] {
        BillDescriptor k;
        k.kind = QStringLiteral("TSTD");
        k.caption = QStringLiteral("测试单");
        k.headerTable = QStringLiteral("QCKCD_ZB");
        k.lineTable = QStringLiteral("QCKCD_MX");
        k.lineKeyField = QStringLiteral("SPBM");
        // A line is incomplete while its SL is null, and the returned text names the missing
        // field. PrintButtonRefusals sees it between the brackets of 当前行的[数量]还没有填写呢！. A quantity
        // of zero is not null and so passes here; an empty result means nothing is missing.
        k.lineMissing = [](const BillDocument& doc, int r) {
            return doc.lines().row(r).isNull(QStringLiteral("SL")) ? QStringLiteral("数量") : QString();
        };
        k.noLinesMessage = QStringLiteral("还没有填写商品明细呢！");
        // A new bill starts with one blank line, which is why the tests below write to row 0
        // without appending it first.
        k.newBillDefaults = [](BillDocument& doc, const LoginState&) { doc.lines().appendRow(); };
        k.printKind = QStringLiteral("TSTD");
        k.printTitle = QStringLiteral("测试单");
        // The amount in words comes from this header field and not from adding up the printed
        // lines, so a stored bill must carry a correct ZJE. storeBill writes the sum of its lines
        // there.
        k.printAmountField = QStringLiteral("ZJE");
        using W = BillHotKey::When;
        // The numbers are XH values of GG_KEY_HOT, whose rows SetUp extends to the TSTD range; a
        // command listed here needs its row there too. OpenNotApproved keeps a key from acting on
        // an approved bill, while Open lets the picture and the search work on one.
        k.hotKeys = {{101, W::Always, QStringLiteral("focusNumber")},
                     {361, W::OpenNotApproved, QStringLiteral("focusGoodsColumn")},
                     {406, W::Open, QStringLiteral("goodsPicture")},
                     {407, W::Open, QStringLiteral("goodsSearch")},
                     {801, W::OpenNotApproved, QStringLiteral("deleteLine")}};
        return k;
    }();
    return d;
}

// A template over the header and the lines: title, number, one text per
// line, the amount in words on the last page.
QByteArray billTemplateXml()
{
    // The suffixes after the colon set the decimals: quantity 1 prints as 1 and amount 5.5 as
    // 5.50. BillPrintsToPdf looks for exactly these texts, so a change of wording or spacing here
    // must be made there as well.
    return QByteArrayLiteral(
        R"(<?xml version="1.0" encoding="UTF-8"?>
<template version="1" title="测试单">
  <page paper="A4" width="210" height="297" orientation="portrait" left="10" top="10" right="10" bottom="10"/>
  <band type="PageHeader" height="16">
    <text x="0" y="0" width="190" height="8">[TITLE] No.[SQL_ZB."ID"]</text>
    <text x="0" y="8" width="190" height="7">PAGE [PAGE#]/[TOTALPAGES]</text>
  </band>
  <band type="MasterData" dataset="SQL_MX" height="7">
    <text x="0" y="0" width="190" height="7">LINE [LINE#] [SQL_MX."SPBM"] [SQL_MX."SL":0] [SQL_MX."JE":0.00]</text>
  </band>
  <band type="Summary" height="8">
    <text x="0" y="0" width="190" height="7">[DXJE]</text>
  </band>
</template>
)");
}

// Runs `act` on the modal dialog of type D as soon as one is up, then
// rejects it; stops looking when the scope ends.
class ModalScript {
public:
    // Must be called before the action that opens the dialog, because that action blocks in the
    // dialog's own event loop and only the timer still runs. The result must be held in a variable
    // until then: destroying it destroys the timer and ends the watch.
    template <class D>
    static std::unique_ptr<ModalScript> on(std::function<void(D*)> act)
    {
        // The constructor is private, so std::make_unique could not reach it.
        auto script = std::unique_ptr<ModalScript>(new ModalScript);
        // The unique_ptr moves to the caller but the object stays where it is, so the slot can
        // hold the bare pointer. The timer is a member, so no timeout can arrive after the script
        // is gone.
        ModalScript* self = script.get();
        QObject::connect(&self->m_timer, &QTimer::timeout, [self, act] {
            // No dialog is up yet, so the timer keeps running and looks again on the next tick.
            QWidget* w = QApplication::activeModalWidget();
            if (!w)
                return;
            // Stopped before act runs: act may process events itself, and a further timeout would
            // then run it a second time on the same dialog.
            self->m_timer.stop();
            self->m_className = QString::fromLatin1(w->metaObject()->className());
            // A dialog of another type is not handed to act but is still rejected below. The
            // blocked call then returns and the test fails on seen(), with className() telling
            // which dialog came up instead.
            if (auto* d = qobject_cast<D*>(w)) {
                self->m_seen = true;
                act(d);
            }
            // The act may already have closed the dialog, so only a visible one is rejected.
            if (auto* dialog = qobject_cast<QDialog*>(w); dialog && dialog->isVisible())
                dialog->reject();
        });
        self->m_timer.start(10);
        return script;
    }
    bool seen() const { return m_seen; }
    QString className() const { return m_className; }

private:
    // Private, so that a script can only come from on(), with its timer connected and started.
    ModalScript() = default;
    QTimer m_timer;
    bool m_seen = false;
    QString m_className;
};

// Fixture for all tests here. The data module, the scripted interaction and the database set are
// inherited; this class adds the test kind's keys, the company's data, stored bills and helpers
// that drive the window by actions and key presses.
class BillWindowTest : public test::WindowTest {
protected:
    void SetUp() override
    {
        // The base comes first, because the database and the data module used below are ready only
        // after it.
        WindowTest::SetUp();
        db::Database& d = db();
        // C9 is the partner that the partner bill tests enter in their lines or have the picker
        // return.
        test::addPartner(d, QStringLiteral("C9"), QStringLiteral("客户丙"), 2);
        // The test kind's keys: the shipped commands it uses, and prior/next.
        d.exec(QStringLiteral("update GG_KEY_HOT set RANGE=RANGE || 'TSTD,' where XH in (101,361,406,407,701,702,801)"));
        // Printing is refused while the company's data is incomplete, as PrintButtonRefusals shows
        // by clearing the phone. The short name also heads the printed title.
        LoginState& s = dm->state();
        s.companyName = QStringLiteral("兰川测试商店有限公司");
        s.companyShortName = QStringLiteral("兰川店");
        s.companyAddress = QStringLiteral("南京路1号");
        s.companyPhone = QStringLiteral("12345678");
    }

    // The picker registry is global and the tests register lambdas that hold references to their
    // own local variables. Left in place, these would point at dead variables in the next test.
    void TearDown() override { PickerWindows::global().clear(); }

    // A stored bill of the test kind with `lines` lines G1..Gn, quantity i, amount 5.5 x i.
    void storeBill(const QString& id, int lines, const char* sh = "F")
    {
        db::Database& d = set->db();
        Decimal total;
        for (int i = 1; i <= lines; ++i) {
            // Calculated in Decimal from a string, so the amounts are exact. Three lines give 5.5,
            // 11 and 16.5, and a total of 33.
            const Decimal je = Decimal::fromString(QStringLiteral("5.5")) * Decimal(i);
            total += je;
            d.insertRow(QStringLiteral("QCKCD_MX"), {{QStringLiteral("ID"), id},
                                                     {QStringLiteral("XH"), i},
                                                     {QStringLiteral("SPBM"), QStringLiteral("G%1").arg(i)},
                                                     {QStringLiteral("SPMC"), QStringLiteral("货%1").arg(i)},
                                                     {QStringLiteral("SL"), QVariant::fromValue(Decimal(i))},
                                                     {QStringLiteral("JE"), QVariant::fromValue(je)}});
        }
        // The header is written after the lines because the loop adds up its ZJE. An sh of "T"
        // stores the bill as already approved.
        d.insertRow(QStringLiteral("QCKCD_ZB"), {{QStringLiteral("ID"), id},
                                                 {QStringLiteral("RQ"), QDateTime(QDate(2024, 3, 1), QTime(0, 0))},
                                                 {QStringLiteral("ZDR"), QStringLiteral("管理员")},
                                                 {QStringLiteral("ZJE"), QVariant::fromValue(total)},
                                                 {QStringLiteral("SH"), QString::fromLatin1(sh)}});
    }

    // The administrator's global format of the test kind, stored in GG_PZ.
    void storePrintFormat(bool preview, int rows)
    {
        // Earlier formats of the kind are removed, so the row inserted next is the only one
        // whatever the database held before. Until this helper is called, a test can rely on the
        // missing format being refused.
        set->db().exec(QStringLiteral("delete from GG_PZ where ShortName='TSTD'"));
        set->db().insertRow(QStringLiteral("GG_PZ"),
                            {{QStringLiteral("ID"), 901},
                             {QStringLiteral("ShortName"), QStringLiteral("TSTD")},
                             {QStringLiteral("FullName"), QStringLiteral("测试单")},
                             {QStringLiteral("FileName"), QStringLiteral("测试单.lct")},
                             {QStringLiteral("Preview"), preview ? QStringLiteral("T") : QStringLiteral("F")},
                             {QStringLiteral("AllRows"), rows},
                             {QStringLiteral("AllCopies"), 0},
                             {QStringLiteral("IsPrint"), QStringLiteral("T")},
                             {QStringLiteral("FileData"), print::toStoredBytes(billTemplateXml(), QStringLiteral("x.lct"))},
                             {QStringLiteral("AddDate"), QDateTime::currentDateTime().addDays(1)}});
    }

    static void show(QWidget& w)
    {
        w.resize(1100, 600);
        w.show();
        w.activateWindow();
        // Widgets get the keyboard focus only in an active window, and press() depends on that
        // focus. A failure here leaves only this helper; the test itself runs on.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    }
    static QAction* action(QWidget* w, const char* name)
    {
        // A function that returns a value cannot use ASSERT_NE, so a missing action is recorded as
        // a failure and null is returned.
        auto* a = w->findChild<QAction*>(QLatin1String(name));
        EXPECT_NE(a, nullptr) << name;
        return a;
    }
    static QStringList actionNames(QToolBar* bar)
    {
        // Object names in tool bar order, without the separators, so the tests can compare both
        // the set of commands and their sequence.
        QStringList names;
        for (QAction* a : bar->actions())
            if (!a->isSeparator())
                names << a->objectName();
        return names;
    }
    // A key as the user presses it, to whatever has the focus.
    static void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // The key goes to the focused widget and not straight to the window, so it takes the same
        // way as a typed one and the window has to catch it before the input uses it up.
        QWidget* target = QApplication::focusWidget();
        ASSERT_NE(target, nullptr);
        QTest::keyClick(target, key, modifiers);
    }
    static QString focusedField(TBillWindow& w)
    {
        // Gives the field name of the current cell, or an empty string when the grid itself lacks
        // the focus or has no current cell. An expected name therefore checks focus and column
        // together.
        QTableView* view = w.grid()->view();
        if (!view->hasFocus() || !view->currentIndex().isValid())
            return {};
        // The view's column number serves as the field index of the record set, which holds only
        // while both have the same order.
        return w.grid()->recordSet()->field(view->currentIndex().column()).name;
    }
};

// Takes one partner bill through its stages: no bill, a new bill with three lines, then approved.
// The state of the actions is checked at the first and the last stage, the moves and the deletion
// in between.
TEST_F(BillWindowTest, LineToolBarNavigatesTheLinesAndLeavesAnApprovedBillAlone)
{
    TFormQC_WLD w(*dm, ui);
    show(w);
    QToolBar* bar = w.findChild<QToolBar*>(QStringLiteral("ToolBar2"));
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(actionNames(bar), (QStringList{QStringLiteral("nvFirst"), QStringLiteral("nvPrior"),
                                             QStringLiteral("nvNext"), QStringLiteral("nvLast"),
                                             QStringLiteral("nvInsert"), QStringLiteral("nvDelete"),
                                             QStringLiteral("tbSZBL"), QStringLiteral("tbHotKey")}));
    EXPECT_EQ(action(&w, "nvFirst")->toolTip(), QStringLiteral("首行"));
    EXPECT_FALSE(action(&w, "nvInsert")->isEnabled()) << "no bill, no lines";
    EXPECT_FALSE(action(&w, "tbSZBL")->isEnabled());
    EXPECT_EQ(w.findChild<QAction*>(QStringLiteral("tbPrint")), nullptr) << "the opening bills do not print";

    // The new bill brings its first line along, so the two inserts that follow make three.
    action(&w, "tbADD")->trigger();
    RecordSet& lines = w.controller().document().lines();
    ASSERT_EQ(lines.rowCount(), 1);
    action(&w, "nvInsert")->trigger();
    action(&w, "nvInsert")->trigger();
    ASSERT_EQ(lines.rowCount(), 3);
    EXPECT_EQ(focusedField(w), QStringLiteral("DWBM")) << "a new line is entered at its partner";
    // The remark numbers each line, so that after a deletion the test can tell which lines are
    // left.
    for (int r = 0; r < 3; ++r) {
        lines.setValue(r, QStringLiteral("DWBM"), QStringLiteral("C9"));
        lines.setValue(r, QStringLiteral("DWMC"), QStringLiteral("客户丙"));
        lines.setValue(r, QStringLiteral("BZ"), QStringLiteral("第%1行").arg(r + 1));
    }
    // Rows count from 0, so the last of the three is row 2 and the step back lands on row 1.
    action(&w, "nvLast")->trigger();
    EXPECT_EQ(lines.currentRow(), 2);
    action(&w, "nvPrior")->trigger();
    EXPECT_EQ(lines.currentRow(), 1);
    // Row 1, remarked 第2行, is deleted and the third line moves up into its place.
    action(&w, "nvDelete")->trigger();
    ASSERT_EQ(lines.rowCount(), 2);
    EXPECT_EQ(lines.row(1).text(QStringLiteral("BZ")), QStringLiteral("第3行"));
    action(&w, "nvFirst")->trigger();
    EXPECT_EQ(lines.currentRow(), 0);
    action(&w, "nvNext")->trigger();
    EXPECT_EQ(lines.currentRow(), 1);

    lines.setValue(0, QStringLiteral("KXLX"), QStringLiteral("应收账款"));
    lines.setValue(0, QStringLiteral("YJS"), dv("100"));
    lines.setValue(1, QStringLiteral("KXLX"), QStringLiteral("预收账款"));
    lines.setValue(1, QStringLiteral("YJS"), dv("30"));
    // btOK approves the bill. The check after it is an ASSERT because the rest of the test makes
    // sense only on an approved bill.
    w.findChild<QPushButton*>(QStringLiteral("btOK"))->click();
    ASSERT_EQ(ui.lastText(), QStringLiteral("审核通过成功！"));

    // Approved: the navigator still moves, but lines are neither inserted nor deleted.
    EXPECT_FALSE(action(&w, "nvInsert")->isEnabled());
    EXPECT_FALSE(action(&w, "nvDelete")->isEnabled());
    EXPECT_TRUE(action(&w, "nvLast")->isEnabled());
    // A disabled action ignores trigger(), so the handlers are called directly to show that they
    // refuse an approved bill on their own and do not lean on the disabled buttons.
    w.nvInsertClick();
    w.nvDeleteClick();
    EXPECT_EQ(lines.rowCount(), 2);
    action(&w, "nvLast")->trigger();
    EXPECT_EQ(lines.currentRow(), 1);
    // The stored lines are counted too, since an unchanged grid alone would not show that the
    // table was left alone.
    EXPECT_EQ(set->db().scalar(QStringLiteral("select count(*) from QCWLD_MX")).toInt(), 2);
}

TEST_F(BillWindowTest, GridSetupTakesTheKindsCostColumns)
{
    // An operator who may not see costs: a cost column cannot be ticked in
    // the column set-up. 单价 is a cost column of the opening stock bill
    // only; the partner bill has none.
    dm->state().hideCost = true;
    // Holds a factory rather than a window, so each case gets a fresh window, built after hideCost
    // was set.
    struct Case {
        const char* name;
        std::function<TBillWindow*()> make;
        const char* field;
        bool tickable;
    };
    const QList<Case> cases = {
        {"stock bill, 单价", [&] { return new TFormQC_KCD(*dm, ui); }, "DJ", false},
        {"stock bill, 数量", [&] { return new TFormQC_KCD(*dm, ui); }, "SL", true},
        {"partner bill, 应结算金额", [&] { return new TFormQC_WLD(*dm, ui); }, "YJS", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<TBillWindow> w(c.make());
        show(*w);
        action(w.get(), "tbADD")->trigger();
        ASSERT_TRUE(action(w.get(), "tbSZBL")->isEnabled());
        // Three outcomes must be told apart: no row for the field (empty), tick refused (false)
        // and tick taken (true). A plain bool would let a misspelt field name pass for a refusal.
        std::optional<bool> ticked;
        // The captures by reference are sound because the trigger below returns only after the
        // dialog has closed, while these variables are still alive.
        auto script = ModalScript::on<GridSetupDialog>([&](GridSetupDialog* d) {
            RecordSet& rows = d->rows();
            for (int r = 0; r < rows.rowCount(); ++r) {
                if (rows.row(r).text(QStringLiteral("FieldName")).compare(QLatin1String(c.field), Qt::CaseInsensitive) == 0) {
                    // Cleared first, so that setting T is a real change even for a column that was
                    // shown already. The result of the second setValue tells whether the tick was
                    // accepted.
                    rows.setValue(r, QStringLiteral("AllowDisplay"), QStringLiteral("F"));
                    ticked = rows.setValue(r, QStringLiteral("AllowDisplay"), QStringLiteral("T"));
                }
            }
        });
        action(w.get(), "tbSZBL")->trigger();
        EXPECT_TRUE(script->seen()) << script->className().toStdString();
        ASSERT_TRUE(ticked.has_value()) << "the field has a row in the set-up";
        EXPECT_EQ(*ticked, c.tickable);
        ui.answerYes(); // closing asks about the new bill's lines
        w->close();
    }
}

TEST_F(BillWindowTest, HotKeyButtonEditsTheKindsKeysAndTheyApplyAtOnce)
{
    TFormQC_WLD w(*dm, ui);
    show(w);
    action(&w, "tbADD")->trigger();
    QString range;
    // The act writes to the key table itself and the script then rejects the dialog. The window
    // must therefore read its keys again after the dialog has closed, whatever the dialog's
    // result.
    auto script = ModalScript::on<TFormHotKeyDef>([&](TFormHotKeyDef* d) {
        // The set-up dialog is expected to open on the range of the bill it was called from, so
        // the preselected entry is read before anything else happens.
        range = d->rangeBox()->currentData().toString();
        // What saving the dialog would store: 352 (focus the remark) on F11.
        set->db().exec(QStringLiteral("update GG_KEY_HOT set KEY_VALUE=122, MOD_VALUE=0, CTRL='F', ALT='F', SHIFT='F' "
                                      "where XH=352"));
    });
    action(&w, "tbHotKey")->trigger();
    ASSERT_TRUE(script->seen()) << script->className().toStdString();
    EXPECT_EQ(range, QStringLiteral("QCWLD"));
    // The dialog had taken the activation, and without getting it back the window could not
    // receive the key press below.
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));

    // The focus starts in the grid, so finding it in the remark afterwards can only come from the
    // key.
    w.grid()->view()->setFocus();
    press(Qt::Key_F11);
    EXPECT_TRUE(w.findChild<MemoBox*>(QStringLiteral("Edit_BZ"))->hasFocus()) << "the key was read again";
}

// Presses each key of the stock bill on an open, unapproved bill of three lines, G1 to G3. The
// steps build on each other: each one starts from the current line and the focus that the step
// before it left or set.
TEST_F(BillWindowTest, HotKeysPressedInTheStockBill)
{
    storeBill(QStringLiteral("K1"), 3);
    QStringList pictures;
    int searches = 0;
    // Stands in for the picture window and only records the goods code it was asked for, so the
    // test can see which line was taken as current.
    PickerWindows::global().goodsPicture = [&](const PickerContext&, const QString& goods) { pictures << goods; };
    PickerWindows::global().goodsSearch = [&](const PickerContext&, RecordSet& lines, const QString&) {
        ++searches;
        lines.setCurrentRow(2); // the search leaves the lines on the goods found
    };
    TFormQC_KCD w(*dm, ui);
    show(w);
    w.loadBill(QStringLiteral("K1"));
    RecordSet& lines = w.controller().document().lines();
    ASSERT_EQ(lines.rowCount(), 3);

    // F6 (361): the grid on the goods column of the current line.
    w.findChild<MemoBox*>(QStringLiteral("Edit_BZ"))->setFocus();
    // Row 1 holds G2. F6 must change the column and the focus but keep this row, and the picture
    // asked for next depends on it.
    lines.setCurrentRow(1);
    press(Qt::Key_F6);
    EXPECT_EQ(focusedField(w), QStringLiteral("SPBM"));
    EXPECT_EQ(w.grid()->currentRow(), 1);

    // F8 (406): the current line's picture; F7 (407): the search over the lines.
    press(Qt::Key_F8);
    EXPECT_EQ(pictures, QStringList{QStringLiteral("G2")});
    press(Qt::Key_F7);
    EXPECT_EQ(searches, 1);
    EXPECT_EQ(lines.currentRow(), 2);

    // A double-click on a line shows its picture too.
    QTableView* view = w.grid()->view();
    // The cell's rectangle is known only because the window is shown and laid out. Row 0 is chosen
    // since it is not the current line, so the picture of G1 proves that the clicked line counts.
    const QRect cell = view->visualRect(view->model()->index(0, w.grid()->columnOf(QStringLiteral("SPMC"))));
    // A real double-click starts with a single click, so both are sent. Item views take mouse
    // events on their viewport and not on the view itself.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, cell.center());
    // value(1) gives an empty string when no second picture was asked for, so the check fails
    // cleanly where an index would run past the end.
    EXPECT_EQ(pictures.value(1), QStringLiteral("G1"));

    // Ctrl+Delete (801): the current line goes.
    lines.setCurrentRow(2);
    view->setFocus();
    press(Qt::Key_Delete, Qt::ControlModifier);
    ASSERT_EQ(lines.rowCount(), 2);
    // G3 was the current line and is gone, so G2 is now the last one.
    EXPECT_EQ(lines.row(1).text(QStringLiteral("SPBM")), QStringLiteral("G2"));

    // F1 (101): the number box, always.
    press(Qt::Key_F1);
    EXPECT_TRUE(w.findChild<QComboBox*>(QStringLiteral("ComboBox1"))->hasFocus());
    ui.answerYes(); // the deleted line is an unsaved change
    w.close();
}

// The counterpart on an approved bill: Ctrl+Delete must do nothing, without even a message, while
// the picture key still works.
TEST_F(BillWindowTest, HotKeysOfAnApprovedBillOnlyShowIt)
{
    storeBill(QStringLiteral("K2"), 2, "T");
    QStringList pictures;
    PickerWindows::global().goodsPicture = [&](const PickerContext&, const QString& goods) { pictures << goods; };
    TFormQC_KCD w(*dm, ui);
    show(w);
    w.loadBill(QStringLiteral("K2"));
    ASSERT_TRUE(w.controller().document().isApproved());
    QTableView* view = w.grid()->view();
    view->setFocus();
    // The second line is made current through the view, as a user would do it, and F8 must then
    // ask for G2.
    view->setCurrentIndex(view->model()->index(1, w.grid()->columnOf(QStringLiteral("SPMC"))));
    press(Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(w.controller().document().lines().rowCount(), 2);
    press(Qt::Key_F8);
    EXPECT_EQ(pictures, QStringList{QStringLiteral("G2")});
    EXPECT_TRUE(ui.texts().isEmpty()) << ui.texts().join(u'|').toStdString();
}

TEST_F(BillWindowTest, PartnerKeysOfThePartnerBill)
{
    // The picker answers at once with a fixed choice, so no window opens and the test needs no
    // modal script.
    PickerWindows::global().partner = [](const PickerContext&, const PartnerRequest&) {
        return std::optional<CodeChoice>(CodeChoice{QStringLiteral("C9"), QStringLiteral("客户丙")});
    };
    TFormQC_WLD w(*dm, ui);
    show(w);
    action(&w, "tbADD")->trigger();
    RecordSet& lines = w.controller().document().lines();

    // F6 (361): the grid on the partner column.
    w.findChild<MemoBox*>(QStringLiteral("Edit_BZ"))->setFocus();
    press(Qt::Key_F6);
    EXPECT_EQ(focusedField(w), QStringLiteral("DWBM"));

    // F3 (401): the partner column and the partner picker.
    w.findChild<MemoBox*>(QStringLiteral("Edit_BZ"))->setFocus();
    press(Qt::Key_F3);
    EXPECT_EQ(focusedField(w), QStringLiteral("DWBM"));
    EXPECT_EQ(lines.row(0).text(QStringLiteral("DWBM")), QStringLiteral("C9"));
    // The picker returned only a code and a name; the type of the amount is filled in by the bill
    // when the partner is set.
    EXPECT_EQ(lines.row(0).text(QStringLiteral("KXLX")), QStringLiteral("应收账款"));
    ui.answerYes();
    w.close();
}

TEST_F(BillWindowTest, PartnerBillOpensOnTheLatestBill)
{
    // Latest by date, then by number: W1 (the later of the two on the 5th).
    const QList<std::pair<const char*, QDate>> bills = {
        {"W1", QDate(2024, 3, 5)}, {"W2", QDate(2024, 3, 1)}, {"W0", QDate(2024, 3, 5)}};
    // The three bills separate the possible orders: W2 has the highest number but the earliest
    // date, W0 was inserted last, and W1 and W0 share the latest date, so only date and then
    // number leads to W1.
    for (const auto& [id, day] : bills)
        set->db().insertRow(QStringLiteral("QCWLD_ZB"), {{QStringLiteral("ID"), QString::fromLatin1(id)},
                                                         {QStringLiteral("RQ"), QDateTime(day, QTime(0, 0))},
                                                         {QStringLiteral("ZDR"), QStringLiteral("管理员")},
                                                         {QStringLiteral("SH"), QStringLiteral("F")}});
    TFormQC_WLD w(*dm, ui);
    // The window is neither shown nor told to load anything, so the bill must have been opened
    // while it was constructed.
    EXPECT_EQ(w.billNumber(), QStringLiteral("W1"));
    EXPECT_TRUE(w.controller().document().isOpen());
    EXPECT_EQ(w.findChild<QComboBox*>(QStringLiteral("ComboBox1"))->currentText(), QStringLiteral("W1"));
    EXPECT_EQ(w.findChild<QDateEdit*>(QStringLiteral("DateTimePicker1"))->date(), QDate(2024, 3, 5));
}

TEST_F(BillWindowTest, KeysOfTheSkeleton)
{
    // 352 on a plain letter: its character never reaches the input it was typed in.
    set->db().exec(QStringLiteral("update GG_KEY_HOT set KEY_VALUE=81, MOD_VALUE=0, CTRL='F', ALT='F', SHIFT='F' "
                                  "where XH=352"));
    // Created after the key row was changed, so the plain Q is in force from the start.
    TFormQC_WLD w(*dm, ui);
    show(w);
    action(&w, "tbADD")->trigger();
    auto* number = w.findChild<QComboBox*>(QStringLiteral("ComboBox1"));
    auto* date = w.findChild<QDateEdit*>(QStringLiteral("DateTimePicker1"));
    auto* remark = w.findChild<MemoBox*>(QStringLiteral("Edit_BZ"));
    const QString no = number->currentText();

    number->setFocus();
    // The cursor goes to the end with nothing selected, so a letter that slipped through would be
    // appended and make the text differ from the number noted before.
    number->lineEdit()->end(false);
    QTest::keyClicks(number->lineEdit(), QStringLiteral("q"));
    EXPECT_TRUE(remark->hasFocus());
    // Neither the box the letter was typed in nor the remark that received the focus may show it.
    // A changed number would also have closed the bill.
    EXPECT_EQ(number->currentText(), no);
    EXPECT_TRUE(remark->text().isEmpty());
    EXPECT_TRUE(w.controller().document().isOpen()) << "the number box saw no change";

    // Enter moves to the next input, not inside the grid. (A click puts
    // the focus into the number box.)
    QTest::mouseClick(number->lineEdit(), Qt::LeftButton);
    ASSERT_TRUE(number->hasFocus());
    press(Qt::Key_Return);
    // A date edit may pass its focus to the line edit inside it, so either of the two counts as
    // having arrived.
    EXPECT_TRUE(date->hasFocus() || date->isAncestorOf(QApplication::focusWidget()))
        << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "none") << " "
        << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "");
    // Enter on an unchanged number only moves on and leaves the new bill as it was.
    EXPECT_EQ(w.billNumber(), no);
    QTableView* view = w.grid()->view();
    view->setFocus();
    press(Qt::Key_Return);
    // In the grid, Enter may move the cell or open an editor, so a child of the view holding the
    // focus is accepted too.
    EXPECT_TRUE(view->hasFocus() || view->isAncestorOf(QApplication::focusWidget()));

    // Esc does not close the window, in an input or in the grid.
    remark->setFocus();
    press(Qt::Key_Escape);
    view->setFocus();
    press(Qt::Key_Escape);
    // Sent to the window itself as well, in case an input had used up the key before the window
    // could react to it.
    QTest::keyClick(&w, Qt::Key_Escape);
    EXPECT_TRUE(w.isVisible());
    EXPECT_TRUE(ui.texts().isEmpty()) << ui.texts().join(u'|').toStdString();
    ui.answerYes();
    w.close();
}

// Steps through three stored bills by key, then repeats the step with an unsaved edit, and finally
// goes to a bill by typing its number. The keys are pressed from the remark, so they have to work
// from within an input.
TEST_F(BillWindowTest, PriorAndNextBill)
{
    for (const char* id : {"A1", "A2", "A3"})
        storeBill(QString::fromLatin1(id), 1);
    TBillWindow w(*dm, ui, printingKind());
    show(w);
    w.loadBill(QStringLiteral("A2"));
    auto* number = w.findChild<QComboBox*>(QStringLiteral("ComboBox1"));
    auto* remark = w.findChild<MemoBox*>(QStringLiteral("Edit_BZ"));
    remark->setFocus();

    press(Qt::Key_PageDown, Qt::ControlModifier);
    EXPECT_EQ(w.billNumber(), QStringLiteral("A3"));
    EXPECT_EQ(number->currentText(), QStringLiteral("A3"));
    press(Qt::Key_PageUp, Qt::ControlModifier);
    // The first press goes from A3 back to A2 and this one on to A1, where the next attempt finds
    // no earlier bill.
    press(Qt::Key_PageUp, Qt::ControlModifier);
    EXPECT_EQ(w.billNumber(), QStringLiteral("A1"));
    EXPECT_EQ(w.controller().document().lines().row(0).text(QStringLiteral("SPBM")), QStringLiteral("G1"));

    // Nothing before the first: the message, and the bill stays.
    press(Qt::Key_PageUp, Qt::ControlModifier);
    EXPECT_EQ(ui.lastText(), QStringLiteral("不好意思，前面已经没有单据了！"));
    EXPECT_EQ(w.billNumber(), QStringLiteral("A1"));
    EXPECT_TRUE(w.controller().document().isOpen());

    // An edited bill: asked first; No keeps the bill and the edit.
    remark->setFocus();
    remark->setText(QStringLiteral("改过"));
    // The answer is set before the key press, because the question comes up and is answered while
    // the key is being handled.
    ui.answerNo();
    press(Qt::Key_PageDown, Qt::ControlModifier);
    EXPECT_EQ(ui.lastText(), discardQuestion());
    EXPECT_EQ(w.billNumber(), QStringLiteral("A1"));
    EXPECT_EQ(remark->text(), QStringLiteral("改过"));
    ui.answerYes();
    press(Qt::Key_PageDown, Qt::ControlModifier);
    EXPECT_EQ(w.billNumber(), QStringLiteral("A2"));
    // A2 has no remark of its own, so an empty box shows that the discarded text did not travel
    // along to the next bill.
    EXPECT_TRUE(remark->text().isEmpty());
    // Answering Yes discards the edit; it must not have been saved to A1 on the way.
    EXPECT_TRUE(set->db().scalar(QStringLiteral("select BZ from QCKCD_ZB where ID='A1'")).toString().isEmpty());

    // A number typed into the box and Enter: that bill, and on to the next input.
    number->setFocus();
    // Everything is selected so that the typed number replaces A2 and is not added to it.
    number->lineEdit()->selectAll();
    QTest::keyClicks(number, QStringLiteral("A1"));
    EXPECT_FALSE(w.controller().document().isOpen()) << "a changed number closes the bill";
    press(Qt::Key_Return);
    EXPECT_EQ(w.billNumber(), QStringLiteral("A1"));
    EXPECT_TRUE(w.controller().document().isOpen());
    EXPECT_EQ(w.controller().document().lines().rowCount(), 1);
    EXPECT_FALSE(number->hasFocus());
    EXPECT_TRUE(w.isAncestorOf(QApplication::focusWidget()));
    // storeBill dates each bill the same, so this shows that the header was loaded together with
    // the lines.
    EXPECT_EQ(w.findChild<QDateEdit*>(QStringLiteral("DateTimePicker1"))->date(), QDate(2024, 3, 1));
}

TEST_F(BillWindowTest, NumberBoxTakesTheColumnWidthAndShowsTheNumberTheSaveTook)
{
    TBillWindow w(*dm, ui, printingKind());
    show(w);
    auto* number = w.findChild<QComboBox*>(QStringLiteral("ComboBox1"));
    EXPECT_EQ(number->lineEdit()->maxLength(), 30); // QCKCD_ZB.ID
    number->setFocus();
    // Forty digits are typed and the box keeps the first thirty, so a number longer than its
    // column cannot be entered.
    QTest::keyClicks(number, QString(40, QLatin1Char('9')));
    EXPECT_EQ(number->currentText().size(), 30);

    // New bill; another station saves a bill under the same number first.
    action(&w, "tbADD")->trigger();
    const QString drawn = number->currentText();
    ASSERT_TRUE(w.controller().document().isNew());
    // A second connection to the same database plays the other station, so its row lies outside
    // anything the window holds in memory.
    std::unique_ptr<db::Database> other = set->connectAgain();
    other->insertRow(QStringLiteral("QCKCD_ZB"), {{QStringLiteral("ID"), drawn}, {QStringLiteral("SH"), QStringLiteral("F")}});
    RecordSet& lines = w.controller().document().lines();
    lines.setValue(0, QStringLiteral("SPBM"), QStringLiteral("G1"));
    lines.setValue(0, QStringLiteral("SL"), dv("2"));
    // The number noted above is taken by now, so the save has to draw another one, report it and
    // carry it into the box. Setting the box text must not count as the user typing a number,
    // which would close the bill.
    action(&w, "tbSave")->trigger();
    const QString savedAs = w.controller().document().number();
    EXPECT_NE(savedAs, drawn);
    EXPECT_EQ(ui.lastText(), BillStore::renumberedMessage(drawn, savedAs));
    EXPECT_EQ(number->currentText(), savedAs);
    EXPECT_GE(number->findText(savedAs), 0);
    EXPECT_TRUE(w.controller().document().isOpen()); // the box change did not close the bill
    // The line must be stored under the new number and not under the one that now belongs to the
    // other bill.
    EXPECT_EQ(set->db().scalar(QStringLiteral("select count(*) from QCKCD_MX where ID=?"), {savedAs}).toInt(), 1);
    w.close();
}

// A kind with a voucher number on its header (the assembly tables), the two
// viewer buttons and declared footers.
const BillDescriptor& viewedKind()
{
    // Uses the same kind name as the printing kind but other tables, and no default line, so a
    // test that starts a new bill of this kind has to append its first line itself.
    static const BillDescriptor d = [] {
        BillDescriptor k;
        k.kind = QStringLiteral("TSTD");
        k.caption = QStringLiteral("测试单");
        k.headerTable = QStringLiteral("ASS_ZB");
        k.lineTable = QStringLiteral("ASS_MX");
        k.lineKeyField = QStringLiteral("SPBM");
        k.noLinesMessage = QStringLiteral("还没有填写商品明细呢！");
        // Footers only: the header's SL and JE are the assembled item's own.
        k.totals = {{QStringLiteral("SL"), {}, {}, FooterFormat::Quantity},
                    {QStringLiteral("JE"), {}, {}, FooterFormat::Money}};
        // This flag and the next one put btDYPZ and btJSLC on the window. Whether they can be used
        // depends on the registered viewers and on the loaded bill.
        k.voucherButton = true;
        k.settlementHistoryButton = true;
        k.dialogStyle = true;
        return k;
    }();
    return d;
}

TEST_F(BillWindowTest, ViewerButtonsWaitForTheirViewersAndFootersFollowTheTotals)
{
    db::Database& d = set->db();
    // The three bills separate the conditions: V1 is approved with a voucher number, V2 is
    // approved without one, and V3 has a number but is not approved.
    for (const auto& [id, sh, pzh] : {std::tuple{"V1", "T", "记-1"}, std::tuple{"V2", "T", ""}, std::tuple{"V3", "F", "记-3"}}) {
        d.insertRow(QStringLiteral("ASS_ZB"), {{QStringLiteral("ID"), QString::fromLatin1(id)},
                                               {QStringLiteral("SH"), QString::fromLatin1(sh)},
                                               {QStringLiteral("PZH"), QString::fromUtf8(pzh)}});
        // Two equal lines make the footers easy to check: 2 x 1.5 is 3.0 and 2 x 2.25 is 4.50.
        for (int i = 1; i <= 2; ++i)
            d.insertRow(QStringLiteral("ASS_MX"), {{QStringLiteral("ID"), QString::fromLatin1(id)},
                                                   {QStringLiteral("XH"), i},
                                                   {QStringLiteral("SPBM"), QStringLiteral("G%1").arg(i)},
                                                   {QStringLiteral("SL"), dv("1.5")},
                                                   {QStringLiteral("JE"), dv("2.25")}});
    }
    // Set before the window is created. The quantity footer then shows one decimal, 3.0, while the
    // money footer keeps its two.
    dm->state().qtyDecimals = 1;
    TBillWindow w(*dm, ui, viewedKind());
    show(w);
    auto* voucher = w.findChild<QPushButton*>(QStringLiteral("btDYPZ"));
    auto* history = w.findChild<QPushButton*>(QStringLiteral("btJSLC"));
    ASSERT_NE(voucher, nullptr);
    ASSERT_NE(history, nullptr);
    EXPECT_EQ(voucher->text(), QStringLiteral("调阅凭证(&L)"));
    EXPECT_EQ(history->text(), QStringLiteral("结算历程(&H)"));

    // Nothing registered: both stay disabled, also on an approved, booked bill.
    w.loadBill(QStringLiteral("V1"));
    EXPECT_FALSE(voucher->isEnabled());
    EXPECT_FALSE(history->isEnabled());
    EXPECT_EQ(w.grid()->footerText(QStringLiteral("SL")), QStringLiteral("3.0"));
    EXPECT_EQ(w.grid()->footerText(QStringLiteral("JE")), QStringLiteral("4.50"));
    EXPECT_EQ(w.grid()->footerText(QStringLiteral("SPBM")), QStringLiteral("合  计"));

    QStringList opened;
    // Viewers are registered for the whole program and the setter returns the one before, which is
    // kept to be put back. The lambda refers to the local list, so it must not stay registered
    // after this test.
    const BillViewer before = setVoucherViewer([&opened](TFormDM&, Interaction&, BillController& c, QWidget*) {
        opened << QStringLiteral("voucher ") + c.document().text(QStringLiteral("PZH"));
    });
    const BillViewer beforeHistory = setSettlementHistoryViewer(
        [&opened](TFormDM&, Interaction&, BillController& c, QWidget*) { opened << QStringLiteral("history ") + c.document().number(); });
    struct Case {
        const char* bill;
        bool voucher;
        bool history;
    };
    // The voucher button needs an approved bill with a voucher number, the history button only an
    // approved bill. V2 is the case where they differ.
    for (const Case& k : {Case{"V1", true, true}, Case{"V2", false, true}, Case{"V3", false, false}}) {
        SCOPED_TRACE(k.bill);
        w.loadBill(QString::fromLatin1(k.bill));
        EXPECT_EQ(voucher->isEnabled(), k.voucher);
        EXPECT_EQ(history->isEnabled(), k.history);
    }
    w.loadBill(QStringLiteral("V1"));
    QTest::mouseClick(voucher, Qt::LeftButton);
    QTest::mouseClick(history, Qt::LeftButton);
    EXPECT_EQ(opened, QStringList({QStringLiteral("voucher 记-1"), QStringLiteral("history V1")}));
    // Only the registration changes here; the buttons are worked out again when a bill is loaded.
    setVoucherViewer(before);
    setSettlementHistoryViewer(beforeHistory);
    // V1 is still open, so going by way of V2 makes it a fresh load, now without viewers.
    w.loadBill(QStringLiteral("V2"));
    w.loadBill(QStringLiteral("V1"));
    EXPECT_FALSE(voucher->isEnabled());
    w.close();
}

TEST_F(BillWindowTest, DialogStyleBillRunsModallyUntilClosed)
{
    // Allocated with new because WA_DeleteOnClose deletes the window; an object on the stack would
    // be destroyed twice.
    auto* w = new TBillWindow(*dm, ui, viewedKind());
    w->setAttribute(Qt::WA_DeleteOnClose);
    // Turns null by itself when the window is deleted, which is how the end of the test can tell
    // without touching the dead object.
    QPointer<TBillWindow> guard(w);
    bool wasModal = false;
    // Queued before execModal, which blocks. The timer fires inside its event loop, so the whole
    // dialogue with the window happens while it is modal.
    QTimer::singleShot(0, [&] {
        wasModal = QApplication::activeModalWidget() == w;
        w->loadBill(QStringLiteral("M1")); // a new bill, saved before closing
        RecordSet& lines = w->controller().document().lines();
        // This kind has no defaults for a new bill, so there is no row 0 until one is appended.
        lines.appendRow();
        lines.setValue(0, QStringLiteral("SPBM"), QStringLiteral("G1"));
        lines.setValue(0, QStringLiteral("SL"), dv("1"));
        action(w, "tbSave")->trigger();
        // The bill was saved just before, so closing asks no question, and execModal returns.
        w->close();
    });
    w->execModal();
    EXPECT_TRUE(wasModal);
    QApplication::processEvents();
    // processEvents leaves deferred deletions alone, so they are sent explicitly; otherwise the
    // window would still exist at the check below.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(guard.isNull());
    EXPECT_EQ(set->db().scalar(QStringLiteral("select count(*) from ASS_MX where ID='M1'")).toInt(), 1);
}

TEST_F(BillWindowTest, BillPrintsToPdf)
{
    storeBill(QStringLiteral("P1"), 3);
    // A controller without a window is enough here, because the print job is made from the
    // document alone.
    BillController c(set->db(), dm->state(), ui, printingKind());
    c.loadBill(QStringLiteral("P1"));
    ASSERT_TRUE(c.document().isOpen());
    // The last argument is the number of lines per page: three lines at two a page make two pages.
    auto job = makeBillPrintJob(set->db(), dm->state(), c.document(),
                                print::ReportTemplate::fromXml(billTemplateXml()), 2);
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("bill.pdf"));
    job->writePdf(pdf);
    const QStringList pages = test::pdfPages(pdf);
    ASSERT_EQ(pages.size(), 2) << "two lines a page";
    const QString first = test::squeezed(pages[0]);
    const QString second = test::squeezed(pages[1]);
    // The title is put together from the company's short name and the kind's print title, 兰川店 and
    // 测试单.
    EXPECT_TRUE(first.contains(QStringLiteral("兰川店测试单 No.P1"))) << first.toStdString();
    EXPECT_TRUE(first.contains(QStringLiteral("PAGE 1/2")));
    EXPECT_TRUE(first.contains(QStringLiteral("LINE 1 G1 1 5.50")));
    EXPECT_TRUE(first.contains(QStringLiteral("LINE 2 G2 2 11.00")));
    // The third line opens the second page and the line number runs on from the first page. Its
    // amount is 3 x 5.5, shown as 16.50.
    EXPECT_TRUE(second.contains(QStringLiteral("LINE 3 G3 3 16.50"))) << second.toStdString();
    // The amount due is the header's ZJE (33.00), in words.
    EXPECT_TRUE(second.contains(QStringLiteral("合计：叁拾叁元整 ￥33.00"))) << second.toStdString();
}

TEST_F(BillWindowTest, PrintButtonSavesThenPreviews)
{
    storePrintFormat(true, 0);
    TBillWindow w(*dm, ui, printingKind());
    show(w);
    QAction* printAction = action(&w, "tbPrint");
    ASSERT_NE(printAction, nullptr);
    EXPECT_EQ(printAction->text(), QStringLiteral("打印[&P]"));
    // The first tool bar found is the main one; its fourth to sixth commands are compared, which
    // fixes the place of the print button just before the exit.
    EXPECT_EQ(actionNames(w.findChild<QToolBar*>()).mid(3, 3),
              (QStringList{QStringLiteral("tbDC"), QStringLiteral("tbPrint"), QStringLiteral("tbExit")}));
    EXPECT_FALSE(printAction->isEnabled()) << "no bill";

    // A new bill of eight lines: printing saves it first, then previews it
    // with 7 lines a page (the format row's 0).
    w.loadBill(QStringLiteral("N1"));
    RecordSet& lines = w.controller().document().lines();
    // Row 0 came with the new bill, so only the seven further rows are appended.
    for (int r = 0; r < 8; ++r) {
        if (r > 0)
            lines.appendRow();
        lines.setValue(r, QStringLiteral("SPBM"), QStringLiteral("G%1").arg(r + 1));
        lines.setValue(r, QStringLiteral("SL"), dv("1"));
        lines.setValue(r, QStringLiteral("JE"), dv("2"));
    }
    int pages = 0;
    // Counts the pages while the preview is open, after which the script closes it and the trigger
    // below can return.
    auto script = ModalScript::on<print::TFormPrintPreview>([&](print::TFormPrintPreview* p) { pages = p->pageCount(); });
    printAction->trigger();
    EXPECT_TRUE(script->seen()) << script->className().toStdString() << " " << ui.texts().join(u'|').toStdString();
    // Eight lines at seven a page: seven on the first page and one on the second.
    EXPECT_EQ(pages, 2);
    EXPECT_EQ(set->db().scalar(QStringLiteral("select count(*) from QCKCD_MX where ID='N1'")).toInt(), 8);
    // The bill now counts as stored, and its number has joined the list of the number box without
    // any message to the user.
    EXPECT_FALSE(w.controller().document().isNew());
    EXPECT_GE(w.findChild<QComboBox*>(QStringLiteral("ComboBox1"))->findText(QStringLiteral("N1")), 0);
    EXPECT_TRUE(ui.texts().isEmpty()) << "a quiet save";
}

// Goes through the refusals one after another on the same bill, repairing the earlier cause each
// time, so that each message can only come from the check being tested.
TEST_F(BillWindowTest, PrintButtonRefusals)
{
    storeBill(QStringLiteral("R1"), 1);
    TBillWindow w(*dm, ui, printingKind());
    show(w);

    // No format for the kind.
    w.loadBill(QStringLiteral("R1"));
    // The handler is called directly, so the refusals are tested whether or not the button is
    // enabled at that moment.
    w.tbPrintClick();
    EXPECT_EQ(ui.lastText(), QStringLiteral("请先设置[测试单]的打印格式！"));

    // A bill that does not pass the save check prints nothing.
    storePrintFormat(true, 0);
    // Watches from here to the end of the test and does nothing with a preview but note it. One
    // script covers all the refusals that follow.
    auto script = ModalScript::on<print::TFormPrintPreview>([](print::TFormPrintPreview*) {});
    // A null quantity is what lineMissing of the printing kind reports, so the save that comes
    // before printing stops here.
    w.controller().document().lines().setValue(0, QStringLiteral("SL"), QVariant());
    w.tbPrintClick();
    EXPECT_EQ(ui.lastText(), QStringLiteral("当前行的[数量]还没有填写呢！"));

    // Without the company's data nothing prints.
    w.controller().document().lines().setValue(0, QStringLiteral("SL"), dv("1"));
    // One missing entry of the four is enough for the refusal.
    dm->state().companyPhone.clear();
    w.tbPrintClick();
    EXPECT_EQ(ui.lastText(), QStringLiteral("请先在[系统维护->帐套选项->常规]中设置本单位的全称、简称、地址及电话！"));

    // Without the right Print nothing is saved or printed.
    dm->state().loginName = QStringLiteral("zs");
    // This user's rights do not include printing the kind, and the message has to name the missing
    // right.
    dm->state().billRights = QStringLiteral("'TSTD1'");
    // The 7 exists only in the window. The stored quantity must still be 1 afterwards, which
    // proves that the right is checked before the save and not just before the printing.
    w.controller().document().lines().setValue(0, QStringLiteral("SL"), dv("7"));
    w.tbPrintClick();
    EXPECT_TRUE(ui.lastText().contains(QStringLiteral("[打印权]"))) << ui.lastText().toStdString();
    EXPECT_EQ(set->db().scalar(QStringLiteral("select SL from QCKCD_MX where ID='R1'")).toInt(), 1);
    // The script looks every 10 ms, so this wait gives it several turns to notice a preview that
    // opened late. Without it, the check that none was seen would prove little.
    QTest::qWait(50);
    EXPECT_FALSE(script->seen());
    ui.answerYes();
    w.close();
}

} // namespace
