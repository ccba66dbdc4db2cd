/*
 * Builds the windows of two header-only member bills and a read-only history dialog. The shared
 * base hides the bill frame's line grid, creates the member panel and the handler list and binds
 * them; each derived constructor then inserts its own rows below the member, binds its inputs and
 * calls SetState last. Inputs and watches all work on the controller's document, so a change made
 * there reaches the panel, the labels and the lock on the amount box. Windows are opened either
 * modally for a given member or through factories that the window registry holds. A database error
 * while a selection list is filled is swallowed, so the window still opens.
 */
#include "bills/forms/MemberBillForms.h"

#include "bills/BillDocument.h"
#include "bills/HeaderPartner.h"
#include "bills/MemberBills.h"
#include "bills/SalesBills.h"
#include "bills/SettlementLines.h"
#include "bills/forms/BillWindows.h"
#include "bills/forms/HeaderBinder.h"
#include "bills/forms/PartnerBillHeader.h"
#include "bills/forms/PartnerPanel.h"
#include "bills/forms/SalesWindowParts.h"
#include "core/DataModule.h"
#include "core/Interaction.h"
#include "core/LoginState.h"
#include "core/Lookups.h"
#include "core/Pickers.h"
#include "core/WindowRegistry.h"
#include "core/forms/DataGrid.h"
#include "core/forms/MemoBox.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QCompleter>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QToolBar>
#include <QVBoxLayout>

namespace lc::bills {

namespace {

// Rounds to two decimals before printing, so the text does not depend on how toString treats
// further digits.
QString pointsText(const Decimal& d)
{
    return d.rounded(2).toString(2);
}

} // namespace

// --- the shared frame ----------------------------------------------------------------

MemberBillWindow::MemberBillWindow(TFormDM& dm, Interaction& ui, const BillDescriptor& descriptor, QWidget* parent)
    : TBillWindow(dm, ui, descriptor, parent)
{
    // A header only: no lines, no export; 热键[&H] moves to the main tool bar.
    DBGridEh1->hide();
    // The tool bar is hidden but not deleted, because the hot-key action remains its child. Adding
    // the action to ToolBar1 shows it there without moving its ownership.
    ToolBar2->hide();
    if (QAction* hotKey = ToolBar2->findChild<QAction*>(QStringLiteral("tbHotKey")))
        ToolBar1->addAction(hotKey);
    if (QAction* dc = ToolBar1->findChild<QAction*>(QStringLiteral("tbDC")))
        dc->setVisible(false);
    headerRow()->addStretch(1);

    // The panel works on the controller's document, so a member entered in it is seen by the
    // binder and by the derived windows' watches as well.
    m_member = new PartnerPanel(PickerContext{dm.main(), dm.state(), ui, this}, m_controller.document(), this);
    // Without HY_SG the member comes only from the picker.
    if (!holdsSalesRight(dm.state(), SalesRights::memberEntry))
        lockInput(m_member->codeBox());
    DBLookupComboboxEh_JBR = PartnerBillHeader::combo(this, "DBLookupComboboxEh_JBR", 8);
    try {
        for (const auto& [code, name] : memberBillChoices(dm.main(), MemberBillList::Handlers))
            DBLookupComboboxEh_JBR->addItem(code + QLatin1Char(' ') + name, code);
        // findData gives -1 for a code the list lacks. The logged-in operator is then appended, so
        // that a bill under that code has an entry to select. This sits inside the try and is
        // skipped when reading the list throws.
        if (DBLookupComboboxEh_JBR->findData(dm.state().operatorCode) < 0) // the administrator
            DBLookupComboboxEh_JBR->addItem(dm.state().operatorCode + QLatin1Char(' ') + dm.state().operatorName,
                                            dm.state().operatorCode);
    } catch (const std::exception&) {
        // the list stays empty; the check names what is missing
    }
    auto* memberRow = new QHBoxLayout;
    memberRow->addWidget(m_member, 1); // the panel has its own caption
    // The member row takes index 2, and the derived constructors insert at 3 and 4 counting on it.
    // Another row put in before it would shift their positions.
    rows()->insertLayout(2, memberRow);
    rows()->addStretch(1); // the header stays together; the space goes below

    // The handler box serves a pair of fields, code and name. The watch covers both member fields,
    // so the panel is redrawn whether the member came from typing, from the picker or from
    // setMember.
    HeaderBinder& b = binder();
    b.code(DBLookupComboboxEh_JBR, QStringLiteral("JBRBM"), QStringLiteral("JBRMC"));
    b.watch({QStringLiteral("DWBM"), QStringLiteral("DWMC")}, [this] { m_member->showPartner(); });
    b.focusInput(m_member->codeBox(), QStringLiteral("DWBM"));
}

// static_cast checks nothing at run time, so the bill frame must keep a QVBoxLayout as its top
// layout.
QVBoxLayout* MemberBillWindow::rows() const
{
    return static_cast<QVBoxLayout*>(layout());
}

// An empty code or a bill that cannot be edited is silently ignored, so a new bill must have been
// started before this is called. The code goes through the panel's service instead of being
// written into the fields directly.
void MemberBillWindow::setMember(const QString& code)
{
    if (code.isEmpty() || !editable())
        return;
    m_member->service().enter(code, PartnerEntry::Programmatic);
    showHeader();
}

// Names unknown here go on to the bill frame. TFormJS_CZD tests its own names first and ends up
// here for the rest.
void MemberBillWindow::runHotKey(const QString& action)
{
    if (action == QLatin1String("focusPartner")) {
        m_member->codeBox()->setFocus();
    } else if (action == QLatin1String("pickPartner")) {
        // The picker can change the member, so the header is shown again once it returns.
        m_member->btTSClick();
        showHeader();
    } else if (action == QLatin1String("focusHandler")) {
        DBLookupComboboxEh_JBR->setFocus();
    } else if (action == QLatin1String("focusRemark")) {
        Edit_BZ->setFocus();
    } else {
        TBillWindow::runHotKey(action);
    }
}

void MemberBillWindow::closeEvent(QCloseEvent* event)
{
    // The bill frame decides first whether the window may close. Its verdict is left in the
    // event's accepted state, which the test below reads; a refused close must not take the
    // surrounding dialog with it.
    TBillWindow::closeEvent(event);
    // Shown inside a dialog frame (from the menu), the frame closes with it.
    // A window of its own (execModal over the dialog that opened it, such as
    // the card dialog) leaves its opener open.
    if (event->isAccepted() && !isWindow())
        if (auto* frame = qobject_cast<QDialog*>(parentWidget()))
            frame->reject();
}

// --- 充值单 ---------------------------------------------------------------------------

TFormJS_CZD::TFormJS_CZD(TFormDM& dm, Interaction& ui, QWidget* parent)
    : MemberBillWindow(dm, ui, topUpBill(), parent)
{
    setObjectName(QStringLiteral("FormJS_CZD"));
    setWindowTitle(QStringLiteral("充值单"));
    DBLookupComboboxEh_LX = PartnerBillHeader::combo(this, "DBLookupComboboxEh_LX", 14);
    DBLookupComboboxEh_JSFS = PartnerBillHeader::combo(this, "DBLookupComboboxEh_JSFS", 10);
    // Both lists share one try. If reading the kinds throws, both boxes stay empty; if only the
    // settlement methods fail, the kinds already added remain.
    try {
        for (const auto& [code, name] : memberBillChoices(dm.main(), MemberBillList::TopUpKinds))
            DBLookupComboboxEh_LX->addItem(code + QLatin1Char(' ') + name, code);
        for (const SettlementMethod& m : settlementMethods(dm.main(), topUpBill().settlementMethodTypes))
            DBLookupComboboxEh_JSFS->addItem(m.code + QLatin1Char(' ') + m.name, m.code);
    } catch (const std::exception&) {
    }
    DBEdit_JE = PartnerBillHeader::edit(this, "DBEdit_JE", 12);
    DBEdit_JE->setMaxLength(12);
    // Bonus and total are labels, so the user can read but not type them; they are filled from ZS
    // and HJ through the binder.
    DBEdit_ZS = PartnerBillHeader::amount(this, "DBEdit_ZS");
    DBEdit_HJ = PartnerBillHeader::amount(this, "DBEdit_HJ");

    auto* money = new QHBoxLayout;
    PartnerBillHeader::labelled(money, "充值类型：", DBLookupComboboxEh_LX);
    PartnerBillHeader::labelled(money, "充值金额：", DBEdit_JE);
    PartnerBillHeader::labelled(money, "赠送金额：", DBEdit_ZS);
    PartnerBillHeader::labelled(money, "合计：", DBEdit_HJ);
    money->addStretch(1);
    auto* people = new QHBoxLayout;
    PartnerBillHeader::labelled(people, "结算方式：", DBLookupComboboxEh_JSFS);
    PartnerBillHeader::labelled(people, "经办人：", DBLookupComboboxEh_JBR);
    people->addStretch(1);
    // These rows land directly below the member row and above the stretch that the base
    // constructor appended.
    rows()->insertLayout(3, money);
    rows()->insertLayout(4, people);

    HeaderBinder& b = binder();
    b.code(DBLookupComboboxEh_LX, QStringLiteral("LXBM"));
    b.code(DBLookupComboboxEh_JSFS, QStringLiteral("JSFSBM"), QStringLiteral("JSFSMC"));
    b.money(DBEdit_JE, QStringLiteral("JE"), QStringLiteral("充值金额"));
    b.money(DBEdit_ZS, QStringLiteral("ZS"));
    b.money(DBEdit_HJ, QStringLiteral("HJ"));
    // A kind with a bonus fixes the amount.
    b.watch({QStringLiteral("ZS")}, [this] { billShown(); });
    // Enter and Tab walk the top-up's inputs in their order on the form:
    // kind, amount, settlement method, handler.
    setTabOrder(DBLookupComboboxEh_LX, DBEdit_JE);
    // setTabOrder places its second widget directly behind its first, so each call builds on the
    // one before and their sequence matters.
    setTabOrder(DBEdit_JE, DBLookupComboboxEh_JSFS);
    setTabOrder(DBLookupComboboxEh_JSFS, DBLookupComboboxEh_JBR);
    resize(720, 320);
    // By now the inputs exist and are bound. During the base constructor a virtual call such as
    // billShown would not yet reach this class.
    SetState();
}

// The lock is worked out anew from the document on each call, so it is released as well as set.
// Read-only stops typing, NoFocus takes the box out of the Tab chain, and an empty style sheet
// brings back the normal look.
void TFormJS_CZD::billShown()
{
    const bool locked = topUpAmountLocked(m_controller.document());
    DBEdit_JE->setReadOnly(locked);
    DBEdit_JE->setFocusPolicy(locked ? Qt::NoFocus : Qt::StrongFocus);
    DBEdit_JE->setStyleSheet(locked ? QStringLiteral("background: #e0e0e0") : QString());
}

void TFormJS_CZD::runHotKey(const QString& action)
{
    if (action == QLatin1String("focusTopUpKind"))
        DBLookupComboboxEh_LX->setFocus();
    else if (action == QLatin1String("focusAmount"))
        DBEdit_JE->setFocus();
    else if (action == QLatin1String("focusSettlement"))
        DBLookupComboboxEh_JSFS->setFocus();
    else
        MemberBillWindow::runHotKey(action);
}

// --- 兑现积分单 -----------------------------------------------------------------------

TFormHY_DFD::TFormHY_DFD(TFormDM& dm, Interaction& ui, QWidget* parent)
    : MemberBillWindow(dm, ui, redemptionBill(), parent)
{
    setObjectName(QStringLiteral("FormHY_DFD"));
    setWindowTitle(QStringLiteral("兑现积分单"));
    // The panel's own balances are switched off here; the remaining points get a separate label in
    // the row below.
    m_member->setBalancesVisible(false);
    stSYJF = PartnerBillHeader::amount(this, "stSYJF");
    DBEdit_DXJF = PartnerBillHeader::edit(this, "DBEdit_DXJF", 10);
    DBEdit_DXJF->setMaxLength(10);
    DBComboBox_DXNR = PartnerBillHeader::edit(this, "DBComboBox_DXNR", 30);
    DBComboBox_DXNR->setMaximumWidth(QWIDGETSIZE_MAX);
    try {
        // The suggestions are the distinct values already stored in DXNR, and other text can still
        // be typed. The completer is a child of the box and is deleted with it. If the query
        // throws, the box simply works without suggestions.
        auto* completer = new QCompleter(distinctValues(dm.main(), QStringLiteral("DFD_ZB"), QStringLiteral("DXNR")),
                                         DBComboBox_DXNR);
        DBComboBox_DXNR->setCompleter(completer);
    } catch (const std::exception&) {
    }
    btDXLC = new QPushButton(QStringLiteral("兑现历程(&H)"), this);
    btDXLC->setObjectName(QStringLiteral("btDXLC"));

    auto* points = new QHBoxLayout;
    points->addWidget(new QLabel(QStringLiteral("剩余积分："), this));
    points->addWidget(stSYJF);
    PartnerBillHeader::labelled(points, "兑现积分：", DBEdit_DXJF);
    PartnerBillHeader::labelled(points, "经办人：", DBLookupComboboxEh_JBR);
    points->addWidget(btDXLC);
    points->addStretch(1);
    auto* content = new QHBoxLayout;
    PartnerBillHeader::labelled(content, "兑现内容：", DBComboBox_DXNR);
    rows()->insertLayout(3, points);
    rows()->insertLayout(4, content);

    HeaderBinder& b = binder();
    b.money(DBEdit_DXJF, QStringLiteral("DXJF"), QStringLiteral("兑现积分"));
    b.text(DBComboBox_DXNR, QStringLiteral("DXNR"));
    // The points are queried again whenever the member code changes. Without a member, or when the
    // query fails, the label is emptied, so it cannot go on showing the previous member's points.
    b.watch({QStringLiteral("DWBM")}, [this] {
        const QString code = m_controller.document().text(QStringLiteral("DWBM"));
        try {
            stSYJF->setText(code.isEmpty() ? QString() : pointsText(remainingPoints(m_dm.main(), code)));
        } catch (const std::exception&) {
            stSYJF->clear();
        }
    });
    connect(btDXLC, &QPushButton::clicked, this, &TFormHY_DFD::btDXLCClick);
    resize(720, 320);
    SetState();
}

// The history is looked up by member code, so an open bill with a member is required; otherwise
// the click does nothing. The dialog is a local object: exec() blocks until it is closed, and it
// is destroyed on return.
void TFormHY_DFD::btDXLCClick()
{
    const BillDocument& doc = m_controller.document();
    if (!doc.isOpen() || doc.text(QStringLiteral("DWBM")).isEmpty())
        return;
    TFormHY_Dxjf history(m_dm, doc.text(QStringLiteral("DWBM")), doc.text(QStringLiteral("DWMC")), this);
    history.exec();
}

void TFormHY_DFD::runHotKey(const QString& action)
{
    MemberBillWindow::runHotKey(action);
}

// --- 兑现积分历程 ---------------------------------------------------------------------

TFormHY_Dxjf::TFormHY_Dxjf(TFormDM& dm, const QString& memberCode, const QString& memberName, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("FormHY_Dxjf"));
    setWindowTitle(QStringLiteral("兑现积分历程 - ") + memberName);
    DBGridEh1 = new QTableWidget(this);
    DBGridEh1->setObjectName(QStringLiteral("DBGridEh1"));
    DBGridEh1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGridEh1->setSelectionBehavior(QAbstractItemView::SelectRows);
    const QStringList titles = {QStringLiteral("单据日期"), QStringLiteral("单据类型"), QStringLiteral("单据编号"),
                                QStringLiteral("兑现积分"), QStringLiteral("兑现现金"), QStringLiteral("兑现内容"),
                                QStringLiteral("经办人"),   QStringLiteral("备注")};
    DBGridEh1->setColumnCount(titles.size());
    DBGridEh1->setHorizontalHeaderLabels(titles);
    // The history is read once, during construction. Nothing refreshes it later, so each opening
    // shows the state of that moment.
    const QList<RedemptionRow> rows = redemptionHistory(dm.main(), memberCode);
    // The row and column counts come before the cells, since setItem has no effect outside the
    // table's bounds.
    DBGridEh1->setRowCount(rows.size());
    for (int r = 0; r < rows.size(); ++r) {
        const RedemptionRow& row = rows[r];
        // The cells follow the order of the titles one for one, so a new column must go into both
        // lists at the same place. A null date and a row without cash give blank cells, which
        // keeps "no cash" apart from an amount of zero.
        const QStringList cells = {row.date.isNull() ? QString() : row.date.date().toString(QStringLiteral("yyyy-MM-dd")),
                                   row.kind,
                                   row.billNo,
                                   pointsText(row.points),
                                   row.hasCash ? pointsText(row.cash) : QString(),
                                   row.content,
                                   row.handler,
                                   row.remark};
        for (int c = 0; c < cells.size(); ++c) {
            auto* item = new QTableWidgetItem(cells[c]);
            // 3 and 4 are the positions of points and cash in the list above and must move along
            // if the columns do.
            if (c == 3 || c == 4)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            // The table takes ownership of the item, so nothing is freed here.
            DBGridEh1->setItem(r, c, item);
        }
    }
    DBGridEh1->resizeColumnsToContents();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(DBGridEh1);
    resize(760, 400);
}

// --- opening ---------------------------------------------------------------------------

namespace {

// The order is binding: tbADDClick starts the bill, and only then does setMember find one it can
// edit. With WA_DeleteOnClose the form deletes itself once closed, so the pointer must not be used
// after execModal returns.
template <typename Form>
void openForMember(TFormDM& dm, Interaction& ui, const QString& memberCode, QWidget* parent)
{
    auto* form = new Form(dm, ui, parent);
    form->setAttribute(Qt::WA_DeleteOnClose);
    form->tbADDClick();
    form->setMember(memberCode);
    form->execModal();
}

// The lambda captures nothing and takes all it needs from the request, so the registry can keep it
// for as long as it likes. An empty bill number starts a new bill; otherwise that bill is loaded.
// The form is returned without being shown here.
template <typename Form>
WindowFactory memberBillFactory()
{
    return [](const WindowRequest& r) -> QWidget* {
        auto* form = new Form(*r.dm, *r.ui, r.parent);
        if (r.billNo.isEmpty())
            form->tbADDClick();
        else
            form->loadBill(r.billNo);
        return form;
    };
}

} // namespace

void openTopUpForMember(TFormDM& dm, Interaction& ui, const QString& memberCode, QWidget* parent)
{
    openForMember<TFormJS_CZD>(dm, ui, memberCode, parent);
}

void openRedemptionForMember(TFormDM& dm, Interaction& ui, const QString& memberCode, QWidget* parent)
{
    openForMember<TFormHY_DFD>(dm, ui, memberCode, parent);
}

// Both forms are registered twice, under the class name and under the bill code. The factory is
// the same for both, so either route can start a new bill or load an existing one.
void registerMemberBillWindows(WindowRegistry& windows)
{
    windows.registerWindow(QStringLiteral("TFormJS_CZD"), memberBillFactory<TFormJS_CZD>());
    windows.registerBillWindow(QStringLiteral("CZD"), memberBillFactory<TFormJS_CZD>());
    windows.registerWindow(QStringLiteral("TFormHY_DFD"), memberBillFactory<TFormHY_DFD>());
    windows.registerBillWindow(QStringLiteral("DFD"), memberBillFactory<TFormHY_DFD>());
}

} // namespace lc::bills
