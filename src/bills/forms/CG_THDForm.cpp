/*
 * Builds the window for returning goods to a supplier, with the same frame as the receipt: a
 * shared partner header, a row for term and invoice, a money row and the goods lines. Inputs are
 * tied to document fields by the binder, so the handlers work on the document and not on the
 * widgets. It differs in collecting money instead of paying it, in a single reference source
 * without a menu, and in keeping only the invoice kind between windows. Presets and cost
 * restrictions come before the binding, and SetState() closes the construction.
 */
#include "bills/forms/CG_THDForm.h"
#include "core/db/DbError.h"

#include "bills/Allocation.h"
#include "bills/GoodsKinds.h"
#include "bills/PurchaseReturn.h"
#include "bills/SourceBills.h"
#include "bills/forms/PartnerPanel.h"
#include "bills/forms/HeaderBinder.h"
#include "bills/forms/PartnerBillHeader.h"
#include "core/DataModule.h"
#include "platform/IniFile.h"
#include "core/Interaction.h"
#include "core/LoginState.h"
#include "core/Pickers.h"
#include "core/RecordSet.h"
#include "core/forms/DataGrid.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolBar>
#include <QVBoxLayout>

namespace lc::bills {

namespace {
// Read in the constructor and written in closeEvent(); its own section keeps the return's invoice
// kind apart from the receipt's.
const QString kThdSection = QStringLiteral("THD");


// The lines' columns in their designed order (the receipt's without sale
// prices); an operator's layout overrides order and widths.
constexpr GridColumn kThdColumns[] = {
    {.field = "XH", .title = "序号", .width = 3},
    {.field = "SPBM", .title = "商品编码", .width = 11, .editable = true, .button = true},
    {.field = "SPMC", .title = "商品名称", .width = 15},
    {.field = "PZMC", .title = "配置", .width = 8},
    {.field = "CDMC", .title = "产地", .width = 6},
    {.field = "YSBM", .title = "颜色|编码", .width = 6, .editable = true, .button = true},
    {.field = "YSMC", .title = "颜色|名称", .width = 7},
    {.field = "JLDW", .title = "单位", .width = 4},
    {.field = "CHKH", .title = "串号卡号", .width = 18, .editable = true, .button = true},
    {.field = "SL", .title = "数量", .width = 7, .editable = true, .footer = true, .numeric = true},
    {.field = "YJ", .title = "原价", .width = 8, .editable = true, .shown = false, .cost = true, .numeric = true},
    {.field = "YJ_HS", .title = "含税原价", .width = 8, .editable = true, .shown = false, .cost = true, .numeric = true},
    {.field = "ZK", .title = "折扣", .width = 6, .editable = true, .shown = false, .numeric = true},
    {.field = "DJ", .title = "单价", .width = 8, .editable = true, .cost = true, .numeric = true},
    {.field = "DJ_HS", .title = "含税单价", .width = 8, .editable = true, .shown = false, .cost = true, .numeric = true},
    {.field = "JE", .title = "金额", .width = 9, .editable = true, .footer = true, .cost = true, .numeric = true},
    {.field = "RT", .title = "税率", .width = 5, .editable = true, .shown = false, .numeric = true},
    {.field = "SE", .title = "税额", .width = 8, .editable = true, .shown = false, .footer = true, .cost = true, .numeric = true},
    {.field = "HJ", .title = "价税合计", .width = 9, .editable = true, .shown = false, .footer = true, .cost = true, .numeric = true},
    {.field = "ZKJE", .title = "折扣额", .width = 8, .shown = false, .cost = true},
    {.field = "ID", .shown = false},
    {.field = "SXBM", .shown = false},
    {.field = "SXMC", .shown = false},
};

// The warehouse is described as data and left to the base window; the remaining header inputs are
// created in the constructor.
constexpr BillHeaderField kThdHeader[] = {
    {.kind = BillHeaderField::Kind::Warehouse,
     .field = "CKBM",
     .nameField = "CKMC",
     .caption = "仓库：",
     .objectName = "DBLookupComboboxEh_CK",
     .width = 12,
     .remembersDefault = true,
     .hotKeyAction = "focusWarehouse"},
};

// importButton is not set here, unlike in the receipt's layout.
constexpr BillLayout kThdLayout{.columns = kThdColumns, .header = kThdHeader};
} // namespace

TFormCG_THD::TFormCG_THD(TFormDM& dm, Interaction& ui, QWidget* parent)
    : TGoodsBillWindow(dm, ui, purchaseReturnBill(), kThdLayout, parent)
{
    setObjectName(QStringLiteral("FormCG_THD"));
    // Relies on the base window having a QVBoxLayout as its top layout; the cast does not check
    // it.
    auto* root = static_cast<QVBoxLayout*>(layout());
    BillDocument& doc = m_controller.document();
    m_header = new PartnerBillHeader(dm, ui, doc, binder(), this, purchaseReturnBill().settlementMethodTypes);
    // Index 0 makes the supplier the first input of the header row, whereas the receipt places it
    // at index 4.
    headerRow()->insertWidget(0, m_header->partner());

    auto* row2 = new QHBoxLayout;
    PartnerBillHeader::labelled(row2, "部门：", m_header->department());
    PartnerBillHeader::labelled(row2, "经办人：", m_header->handler());
    DBComboBox_QX = PartnerBillHeader::termBox(this);
    PartnerBillHeader::labelled(row2, "收款期限：", DBComboBox_QX);
    // Creates both invoice widgets and sets the two members, which are null until this call.
    PartnerBillHeader::addInvoiceInputs(row2, this, ComboBox_PJLX, DBEdit_PJHM, 14);
    row2->addStretch(1);
    root->insertLayout(2, row2);

    auto* row3 = new QHBoxLayout;
    DBEdit_HJ = PartnerBillHeader::amount(this, "DBEdit_HJ");
    PartnerBillHeader::labelled(row3, "合计：", DBEdit_HJ);
    DBEdit_TJ = PartnerBillHeader::edit(this, "DBEdit_TJ", 10);
    PartnerBillHeader::labelled(row3, "调减：", DBEdit_TJ);
    DBEdit_YS = PartnerBillHeader::amount(this, "DBEdit_YS");
    PartnerBillHeader::labelled(row3, "应收：", DBEdit_YS);
    DBEdit_XS = PartnerBillHeader::edit(this, "DBEdit_XS", 10);
    PartnerBillHeader::labelled(row3, "本次现收：", DBEdit_XS);
    PartnerBillHeader::labelled(row3, "结算方式：", m_header->settlement());
    btAssignJE = PartnerBillHeader::allocationButton(this, false);
    row3->addWidget(btAssignJE);
    row3->addStretch(1);
    CheckBox_Price = m_header->lastPriceBox(lineEntry());
    row3->addWidget(CheckBox_Price);
    // Goes in just before the last item of the layout, so that item remains at the bottom.
    root->insertLayout(root->count() - 1, row3);

    QAction* reference = lineToolBar()->addAction(QStringLiteral("参考[&K]"));
    reference->setObjectName(QStringLiteral("tbCK"));
    // The property marks the action as one that changes lines. tbCKClick() still checks editable()
    // itself, so it does not depend on the action's enabled state.
    reference->setProperty(kEditsLines, true);
    connect(reference, &QAction::triggered, this, &TFormCG_THD::tbCKClick);

    const LoginState& state = dm.state();
    // Clamped to the indexes 0 to 2: a stored 5 selects the last entry, a missing setting the
    // first.
    ComboBox_PJLX->setCurrentIndex(qBound(0, dm.defaultIni().readInteger(kThdSection, QStringLiteral("PJLX"), 0), 2));
    // All three amounts are hidden, including the input for money received now, which is also left
    // unbound below. The receipt disables its counterpart instead.
    if (state.hideCost) {
        DBEdit_HJ->setVisible(false);
        DBEdit_YS->setVisible(false);
        DBEdit_XS->setVisible(false);
    }
    // Without the right the reduction can still be focused and read, but not typed into.
    DBEdit_TJ->setReadOnly(!mayChangeReduction(state));
    // The combo box already holds the station's choice at this point, so the preset comes before
    // the tie to the document.
    HeaderBinder& b = binder();
    b.number(DBComboBox_QX, QStringLiteral("SKQX"));
    b.index(ComboBox_PJLX, QStringLiteral("PJLX"));
    b.text(DBEdit_PJHM, QStringLiteral("PJHM"));
    b.money(DBEdit_HJ, QStringLiteral("ZHJ"));
    b.money(DBEdit_TJ, QStringLiteral("TJE"), QStringLiteral("调减"));
    b.money(DBEdit_YS, QStringLiteral("YJS"));
    if (!state.hideCost)
        b.money(DBEdit_XS, QStringLiteral("XJS"), QStringLiteral("本次现收"));
    m_header->followBillDiscount(b, lineEntry());
    connect(btAssignJE, &QPushButton::clicked, this, &TFormCG_THD::btAssignJEClick);
    // Runs after the last widget, binding and connection, so the state is applied to a complete
    // window.
    SetState();
}

// Copies the combo box's current index into the new bill as text, for example "2" for the third
// entry, then lets the shared header add its own starting values.
void TFormCG_THD::fillNewBill()
{
    m_controller.document().setValue(QStringLiteral("PJLX"), QString::number(ComboBox_PJLX->currentIndex()));
    m_header->fillNewBill();
}

// Lets the user pick a bill and adds its lines. No derivation is passed, so the copy takes its
// default way of filling a line.
void TFormCG_THD::tbCKClick()
{
    if (!editable())
        return;
    // Ends an edit in progress before lines are added, so the typed value is in the document when
    // the copy starts.
    DBGridEh1->commitEditor();
    // The first source registered for this kind of bill is taken without asking, so at(0) needs
    // that list to be non-empty. Exceptions from the copy are shown as a warning here instead of
    // leaving the slot, since Qt does not support exceptions passing through its event loop.
    try {
        // The receipt's lines as stored, without their serial numbers.
        copyFromChosenBill(PickerContext{m_dm.main(), m_dm.state(), m_ui, this}, m_controller.document(),
                           copySourcesFor(m_controller.descriptor().kind).at(0), &m_dm.defaultIni());
    } catch (const std::exception& e) {
        m_ui.message(QStringLiteral("提示："), db::failureText(e), MsgIcon::Warning);
    }
}

// Hands the open document to the allocation. On success the focus goes to OK, provided it is
// enabled, so the bill can be confirmed from the keyboard.
void TFormCG_THD::btAssignJEClick()
{
    if (!m_controller.document().isOpen())
        return;
    if (allocateSettlement(PickerContext{m_dm.main(), m_dm.state(), m_ui, this}, m_controller.document())
        && btOK->isEnabled())
        btOK->setFocus();
}

// Offers the action to the shared header with this window's focus targets. "focusPaidNow" points
// at the money received here, so the receipt's action name serves both windows.
void TFormCG_THD::runHotKey(const QString& action)
{
    if (!m_header->runHotKey(action, {{"focusCollectionTerm", DBComboBox_QX}, {"focusInvoiceKind", ComboBox_PJLX},
                                {"focusInvoiceNumber", DBEdit_PJHM}, {"focusReduction", DBEdit_TJ},
                                {"focusPaidNow", DBEdit_XS}, {"focusSummary", Edit_ZY}}))
        TGoodsBillWindow::runHotKey(action);
}

// The event is examined after the base class has handled it, because only then is it known whether
// the window really closes; a refused close leaves the stored choice as it was.
void TFormCG_THD::closeEvent(QCloseEvent* event)
{
    TGoodsBillWindow::closeEvent(event);
    if (event->isAccepted())
        m_dm.defaultIni().writeInteger(kThdSection, QStringLiteral("PJLX"), ComboBox_PJLX->currentIndex());
}

} // namespace lc::bills
