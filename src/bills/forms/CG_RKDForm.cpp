/*
 * Builds the receipt window on top of the shared goods window: it adds the header and money rows,
 * binds their inputs to document fields and connects the price switches, the reference menu and
 * the payment allocation. Edits reach the document through the binder, and the totals are shown
 * from it. Station choices are read from the ini file before the signals are connected and written
 * back once a close has been accepted. The order in the constructor matters: widgets are created,
 * preset, restricted by the user's rights, bound, connected, and only then does SetState() run.
 */
#include "bills/forms/CG_RKDForm.h"

#include "bills/Allocation.h"
#include "bills/GoodsKinds.h"
#include "bills/PurchaseReceipt.h"
#include "bills/forms/PartnerPanel.h"
#include "bills/forms/HeaderBinder.h"
#include "bills/forms/PartnerBillHeader.h"
#include "core/DataModule.h"
#include "core/Interaction.h"
#include "core/LoginState.h"
#include "core/NumericEntry.h"
#include "core/Pickers.h"
#include "core/forms/DataGrid.h"
#include "core/forms/FormHelpers.h"
#include "platform/IniFile.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QToolBar>
#include <QVBoxLayout>

namespace lc::bills {

namespace {
const QString kRkdSection = QStringLiteral("RKD");

using C = GridColumn;
// The designed column order. Columns with .shown = false and a title are ones hidden by default;
// those without a title carry only a field name. A "|" in a title separates a group from its
// column, as in the two colour columns.
constexpr C kRkdColumns[] = {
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
    {.field = "ZK", .title = "折扣", .width = 6, .editable = true, .shown = false, .cost = true, .numeric = true},
    {.field = "DJ", .title = "单价", .width = 8, .editable = true, .cost = true, .numeric = true},
    {.field = "DJ_HS", .title = "含税单价", .width = 8, .editable = true, .shown = false, .cost = true, .numeric = true},
    {.field = "JE", .title = "金额", .width = 9, .editable = true, .footer = true, .cost = true, .numeric = true},
    {.field = "RT", .title = "税率", .width = 5, .editable = true, .shown = false, .numeric = true},
    {.field = "SE", .title = "税额", .width = 8, .editable = true, .shown = false, .footer = true, .numeric = true},
    {.field = "HJ", .title = "价税合计", .width = 9, .editable = true, .shown = false, .footer = true, .cost = true,
     .numeric = true},
    {.field = "ZKJE", .title = "折扣额", .width = 8, .shown = false, .footer = true},
    {.field = "PFJ", .title = "批发价", .width = 8, .editable = true, .shown = false},
    {.field = "LSJ", .title = "零售价", .width = 8, .editable = true, .shown = false},
    {.field = "HYJ", .title = "会员价", .width = 8, .editable = true, .shown = false},
    {.field = "ID", .shown = false},
    {.field = "SXBM", .shown = false},
    {.field = "SXMC", .shown = false},
    {.field = "FLAG", .shown = false}, // the label printing's mark
};
// The only header input described as data; the others are made by hand in the constructor.
constexpr BillHeaderField kHeader[] = {{.kind = BillHeaderField::Kind::Warehouse,
                                        .field = "CKBM",
                                        .nameField = "CKMC",
                                        .caption = "仓库：",
                                        .objectName = "DBLookupComboboxEh_CK",
                                        .width = 12,
                                        .remembersDefault = true,
                                        .hotKeyAction = "focusWarehouse"}};
constexpr BillLayout kRkdLayout{.columns = kRkdColumns, .header = kHeader, .importButton = true};
} // namespace

TFormCG_RKD::TFormCG_RKD(TFormDM& dm, Interaction& ui, QWidget* parent)
    : TGoodsBillWindow(dm, ui, purchaseReceiptBill(), kRkdLayout, parent)
{
    setObjectName(QStringLiteral("FormCG_RKD"));
    // The cast is unchecked: it holds as long as the base window installs a QVBoxLayout as its top
    // layout.
    auto* root = static_cast<QVBoxLayout*>(layout());
    BillDocument& doc = m_controller.document();
    // Made before the rows, since the partner, department, handler and settlement inputs placed
    // below all come from it.
    m_header = new PartnerBillHeader(dm, ui, doc, binder(), this, purchaseReceiptBill().settlementMethodTypes);
    headerRow()->insertWidget(4, m_header->partner()); // after number and date, before the warehouse

    auto* row2 = new QHBoxLayout;
    PartnerBillHeader::labelled(row2, "部门：", m_header->department());
    PartnerBillHeader::labelled(row2, "经办人：", m_header->handler());
    DBComboBox_QX = PartnerBillHeader::termBox(this);
    PartnerBillHeader::labelled(row2, "付款期限：", DBComboBox_QX);
    // The two members are still null here; the call creates the widgets and sets them, so nothing
    // may use them earlier.
    PartnerBillHeader::addInvoiceInputs(row2, this, ComboBox_PJLX, DBEdit_PJHM, 14);
    row2->addStretch(1);
    // Index 2 puts the row after the first two items of the base window's layout; another item
    // added above would shift it.
    root->insertLayout(2, row2);

    auto* row3 = new QHBoxLayout;
    Label_ZHJ = PartnerBillHeader::amount(this, "Label_ZHJ");
    PartnerBillHeader::labelled(row3, "合计：", Label_ZHJ);
    DBEdit_TJ = PartnerBillHeader::edit(this, "DBEdit_TJ", 10);
    PartnerBillHeader::labelled(row3, "调减：", DBEdit_TJ);
    Label_YJS = PartnerBillHeader::amount(this, "Label_YJS");
    PartnerBillHeader::labelled(row3, "应付：", Label_YJS);
    DBEdit_XF = PartnerBillHeader::edit(this, "DBEdit_XF", 10);
    PartnerBillHeader::labelled(row3, "本次现付：", DBEdit_XF);
    PartnerBillHeader::labelled(row3, "结算方式：", m_header->settlement());
    btAssignJE = PartnerBillHeader::allocationButton(this, false);
    row3->addWidget(btAssignJE);
    row3->addStretch(1);
    // Created with the money row but not added to it; the box goes into the line tool bar further
    // down.
    CheckBox_Price1 = m_header->lastPriceBox(lineEntry());
    CheckBox_Price1->setObjectName(QStringLiteral("CheckBox_Price1"));
    CheckBox_Price2 = new QCheckBox(QStringLiteral("分仓库(门店)填写售价"), this);
    CheckBox_Price2->setObjectName(QStringLiteral("CheckBox_Price2"));
    // Inserts before the layout's last item, which stays last: with five items the row takes index
    // 4 and the old item moves to 5.
    root->insertLayout(root->count() - 1, row3);

    // 参考: the lines of an order or of an earlier receipt.
    PopupMenu1 = addReferenceMenu([this](const CopySource& source) { PopupMenu1_DHDClick(source); })->menu();
    // The sale-price switches work on the lines: beside the line tools,
    // where the money row leaves them room on a small screen.
    auto* priceSwitches = new QWidget(this);
    auto* switchRow = new QHBoxLayout(priceSwitches);
    switchRow->setContentsMargins(8, 0, 0, 0);
    switchRow->addWidget(CheckBox_Price1);
    switchRow->addWidget(CheckBox_Price2);
    lineToolBar()->addSeparator();
    lineToolBar()->addWidget(priceSwitches);

    // The station's settings and the user's rights.
    const LoginState& state = dm.state();
    IniFile& ini = dm.defaultIni();
    // The stored index is clamped to the three choices, so a damaged setting of 7 selects 2 and -1
    // selects 0.
    ComboBox_PJLX->setCurrentIndex(qBound(0, ini.readInteger(kRkdSection, QStringLiteral("PJLX"), 0), 2));
    CheckBox_Price1->setChecked(ini.readBool(kRkdSection, QStringLiteral("DJ1"), false));
    CheckBox_Price2->setChecked(ini.readBool(kRkdSection, QStringLiteral("DJ2"), false));
    CheckBox_Price2->setVisible(!state.autoSalePrices);
    // The toggled handler is connected only later, so restoring the check mark triggers nothing
    // and the starting value has to be passed on by hand. Document flag and line entry must carry
    // the same value.
    doc.setFlag(perStorePricesFlag(), CheckBox_Price2->isChecked(), BillDocument::FlagLife::Window);
    lineEntry().setPerStoreSalePrices(CheckBox_Price2->isChecked());
    // Read-only stops typing; the focus policy also takes the field out of the tab order and away
    // from mouse clicks, and the grey shows why.
    if (!mayChangeReduction(state)) { // no reduction without the right
        DBEdit_TJ->setReadOnly(true);
        DBEdit_TJ->setFocusPolicy(Qt::NoFocus);
        DBEdit_TJ->setStyleSheet(QStringLiteral("background: #e0e0e0"));
    }
    // The label captions stay and only the amounts disappear. The paid-now input is disabled, and
    // below it is not bound either, so it never shows the stored amount.
    if (state.hideCost) { // totals and the amount paid stay empty
        Label_ZHJ->setVisible(false);
        Label_YJS->setVisible(false);
        DBEdit_XF->setEnabled(false);
        setWidgetTag(DBEdit_XF, 0);
    }
    // Binding comes after the presets: the invoice kind already holds the station's choice when it
    // is tied to its field.
    HeaderBinder& b = binder();
    b.number(DBComboBox_QX, QStringLiteral("FKQX"));
    b.index(ComboBox_PJLX, QStringLiteral("PJLX"));
    b.text(DBEdit_PJHM, QStringLiteral("PJHM"));
    b.money(Label_ZHJ, QStringLiteral("ZHJ"));
    b.money(DBEdit_TJ, QStringLiteral("TJE"), QStringLiteral("调减"));
    b.money(Label_YJS, QStringLiteral("YJS"));
    if (!state.hideCost)
        b.money(DBEdit_XF, QStringLiteral("XJS"), QStringLiteral("本次现付"));
    m_header->followBillDiscount(b, lineEntry());

    // A typed sale price is taken as a number and marks the bill's prices as typed.
    doc.lines().onSetText({QStringLiteral("PFJ"), QStringLiteral("LSJ"), QStringLiteral("HYJ")},
                          [this](RecordSet& set, const FieldChange& c) {
                              // Refusing leaves the edit unaccepted when the text cannot be stored
                              // as a number. The flag is set only after a successful store, so a
                              // rejected entry does not mark the prices as typed.
                              if (!setNumericFieldText(set, c.row, c.fieldName, c.newValue.toString()))
                                  return Verdict::refuse();
                              m_controller.document().setFlag(salePricesEditedFlag(), true);
                              return Verdict::accept();
                          });
    // A supplier taken while prices come from its last receipt re-prices the lines.
    connect(partnerPanel(), &PartnerPanel::partnerTaken, this, [this] {
        // The box is read when the supplier is taken, so ticking it afterwards does not re-price
        // through this handler. run() wraps the work, as it does for the reference copy.
        if (CheckBox_Price1->isChecked())
            run([this] { repriceForSupplier(m_dm.main(), m_dm.state(), lineEntry()); });
    });
    // Repeats for every later change what was done once for the restored value; a change to one of
    // the two places belongs in both.
    connect(CheckBox_Price2, &QCheckBox::toggled, this, [this](bool on) {
        m_controller.document().setFlag(perStorePricesFlag(), on, BillDocument::FlagLife::Window);
        lineEntry().setPerStoreSalePrices(on);
    });
    connect(btAssignJE, &QPushButton::clicked, this, &TFormCG_RKD::btAssignJEClick);
    // Last on purpose: it runs when all inputs exist and their rights and bindings are settled.
    SetState();
}

// A new bill starts with the invoice kind now in the combo box, passed as the text of its index,
// so the second entry gives "1". The shared header then fills its own part.
void TFormCG_RKD::fillNewBill()
{
    m_controller.document().setValue(QStringLiteral("PJLX"), QString::number(ComboBox_PJLX->currentIndex()));
    m_header->fillNewBill();
}

PartnerPanel* TFormCG_RKD::partnerPanel() const
{
    return m_header->partner();
}

// Needs an open document. Focus moves to OK only when the allocation reports success and the
// button is enabled; after a cancelled or refused allocation it stays where it was.
void TFormCG_RKD::btAssignJEClick()
{
    if (!m_controller.document().isOpen())
        return;
    if (allocateSettlement(PickerContext{m_dm.main(), m_dm.state(), m_ui, this}, m_controller.document())
        && btOK->isEnabled())
        btOK->setFocus();
}

// Copies lines from a bill the user picks. Unlike the return's plain copy, it passes a line
// derivation, which is given the database, login state and user interaction.
void TFormCG_RKD::PopupMenu1_DHDClick(const CopySource& source)
{
    if (!editable())
        return;
    // A cell still being edited is written to its line first; otherwise its text would be pending
    // while the copy changes the lines.
    DBGridEh1->commitEditor();
    // The source is captured by reference, which holds only because run() is to finish the lambda
    // before this method returns.
    run([this, &source] {
        copyFromChosenBill(PickerContext{m_dm.main(), m_dm.state(), m_ui, this}, m_controller.document(), source,
                           &m_dm.defaultIni(), receiptLineDerivation(m_dm.main(), m_dm.state(), m_ui));
    });
}

// The shared header gets the action first, together with this window's own focus targets; the base
// window sees only what the header did not take.
void TFormCG_RKD::runHotKey(const QString& action)
{
    if (!m_header->runHotKey(action, {{"focusPaymentTerm", DBComboBox_QX}, {"focusInvoiceKind", ComboBox_PJLX},
                                      {"focusInvoiceNumber", DBEdit_PJHM}, {"focusReduction", DBEdit_TJ},
                                      {"focusPaidNow", DBEdit_XF}, {"focusSummary", Edit_ZY}}))
        TGoodsBillWindow::runHotKey(action);
}

// The base class decides first, as it may keep the window open by ignoring the event. Nothing is
// saved for a close that did not happen.
void TFormCG_RKD::closeEvent(QCloseEvent* event)
{
    TGoodsBillWindow::closeEvent(event);
    if (!event->isAccepted())
        return;
    IniFile& ini = m_dm.defaultIni(); // the station's choices for the next window
    ini.writeInteger(kRkdSection, QStringLiteral("PJLX"), ComboBox_PJLX->currentIndex());
    ini.writeBool(kRkdSection, QStringLiteral("DJ1"), CheckBox_Price1->isChecked());
    ini.writeBool(kRkdSection, QStringLiteral("DJ2"), CheckBox_Price2->isChecked());
}

} // namespace lc::bills
