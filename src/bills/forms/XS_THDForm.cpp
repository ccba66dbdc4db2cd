/*
 * Builds the sales return window on top of TGoodsBillWindow, adding the customer header, two rows
 * of inputs and a button that copies an earlier sale. HeaderBinder ties the inputs to document
 * fields, while a SalesBill over the base window's controller handles the sale type, copied lines
 * and member cards. The sale type and invoice kind are read from Default.ini when the window is
 * built, used for new bills, and written back once the window really closes.
 */
#include "bills/forms/XS_THDForm.h"

#include "bills/Allocation.h"
#include "bills/GoodsKinds.h"
#include "bills/SourceBills.h"
#include "bills/forms/PartnerPanel.h"
#include "bills/forms/HeaderBinder.h"
#include "bills/forms/PartnerBillHeader.h"
#include "bills/forms/SalesWindowParts.h"
#include "core/DataModule.h"
#include "core/Interaction.h"
#include "core/LoginState.h"
#include "core/Pickers.h"
#include "core/RecordSet.h"
#include "core/Rights.h"
#include "core/forms/DataGrid.h"
#include "core/forms/FormHelpers.h"
#include "platform/IniFile.h"

#include <QAction>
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
// Section of Default.ini for this window; the sales issue uses another one, so each window
// remembers its own sale type and invoice kind.
const QString kXtdSection = QStringLiteral("XTD");

// Columns with shown set to false start hidden even when editable, as the tax columns do. The cost
// mark sits on the average cost, cost of sales and margin, the columns withheld without the cost
// right, so a new column that reveals cost needs it too.
constexpr GridColumn kXtdColumns[] = {
    {.field = "XH", .title = "序号", .width = 3},
    {.field = "SPBM", .title = "商品编码", .width = 11, .editable = true, .button = true},
    {.field = "SPMC", .title = "商品名称", .width = 15},
    {.field = "PZMC", .title = "配置", .width = 8},
    {.field = "CDMC", .title = "产地", .width = 6},
    {.field = "YSBM", .title = "颜色|编码", .width = 6, .editable = true, .button = true},
    {.field = "YSMC", .title = "颜色|名称", .width = 7},
    {.field = "JLDW", .title = "单位", .width = 4},
    {.field = "CHKH", .title = "串号卡号", .width = 16, .editable = true, .button = true},
    {.field = "SL", .title = "数量", .width = 6, .editable = true, .footer = true, .numeric = true},
    {.field = "YJ", .title = "原价", .width = 8, .editable = true, .numeric = true},
    {.field = "YJ_HS", .title = "含税原价", .width = 8, .editable = true, .shown = false, .numeric = true},
    {.field = "ZK", .title = "折扣", .width = 5, .editable = true, .numeric = true},
    {.field = "DJ", .title = "单价", .width = 8, .editable = true, .numeric = true},
    {.field = "DJ_HS", .title = "含税单价", .width = 8, .editable = true, .shown = false, .numeric = true},
    {.field = "JE", .title = "金额", .width = 9, .editable = true, .footer = true, .numeric = true},
    {.field = "RT", .title = "税率", .width = 5, .editable = true, .shown = false, .numeric = true},
    {.field = "SE", .title = "税额", .width = 8, .editable = true, .shown = false, .footer = true, .numeric = true},
    {.field = "HJ", .title = "价税合计", .width = 9, .editable = true, .shown = false, .footer = true, .numeric = true},
    {.field = "ZP", .title = "赠品", .width = 4, .editable = true, .shown = false},
    {.field = "DZ", .title = "打折", .width = 4, .editable = true, .shown = false},
    {.field = "JF", .title = "积分", .width = 4, .editable = true, .shown = false},
    {.field = "ZKJE", .title = "折扣额", .width = 8, .shown = false, .footer = true},
    {.field = "CBJJ", .title = "成本均价", .width = 8, .shown = false, .cost = true},
    {.field = "XSCB", .title = "销售成本", .width = 8, .shown = false, .footer = true, .cost = true},
    {.field = "XSML", .title = "销售毛利", .width = 8, .shown = false, .footer = true, .cost = true},
    {.field = "DWMC", .title = "供货商", .width = 12, .shown = false},
    {.field = "ID", .shown = false},
    {.field = "SXBM", .shown = false},
    {.field = "SXMC", .shown = false},
    {.field = "JFGZ", .shown = false},
    {.field = "DWBM", .shown = false},
};

constexpr BillLayout kXtdLayout{.columns = kXtdColumns, .header = kSalesWarehouse};

} // namespace

TFormXS_THD::TFormXS_THD(TFormDM& dm, Interaction& ui, QWidget* parent)
    : TGoodsBillWindow(dm, ui, salesReturnBill(), kXtdLayout, parent)
{
    setObjectName(QStringLiteral("FormXS_THD"));
    // The controller belongs to the base window, which is fully constructed by now, so SalesBill
    // can be built on it.
    m_sales = std::make_unique<SalesBill>(m_controller);
    const LoginState& state = dm.state();
    // Falls back to retail when nothing has been stored yet.
    m_sales->setSaleType(dm.defaultIni().readString(kXtdSection, QStringLiteral("LX"), QStringLiteral("零售")));
    // The cast is unchecked: it relies on the base window having installed a QVBoxLayout.
    auto* root = static_cast<QVBoxLayout*>(layout());
    BillDocument& doc = m_controller.document();
    // Must exist before the rows below, which place its department, handler and settlement
    // widgets.
    m_header = new PartnerBillHeader(dm, ui, doc, binder(), this, salesReturnBill().settlementMethodTypes);
    headerRow()->insertWidget(0, m_header->partner());
    lockCustomerCode(*m_header, state);

    auto* row2 = new QHBoxLayout;
    PartnerBillHeader::labelled(row2, "部  门：", m_header->department());
    PartnerBillHeader::labelled(row2, "经办人：", m_header->handler());
    DBComboBox_LX = addSaleTypeBox(row2, this, state);
    DBComboBox_QX = PartnerBillHeader::termBox(this);
    PartnerBillHeader::labelled(row2, "付款期限：", DBComboBox_QX);
    row2->addWidget(new QLabel(QStringLiteral("天"), this));
    PartnerBillHeader::addInvoiceInputs(row2, this, ComboBox_PJLX, DBEdit_PJHM, 12);
    row2->addStretch(1);
    // A fixed position counted among the base window's own layout items; if those change, this
    // index has to follow.
    root->insertLayout(2, row2);

    auto* row3 = new QHBoxLayout;
    DBEdit12 = PartnerBillHeader::amount(this, "DBEdit12");
    PartnerBillHeader::labelled(row3, "总 合 计：", DBEdit12);
    DBEdit_TJ = PartnerBillHeader::edit(this, "DBEdit_TJ", 8);
    PartnerBillHeader::labelled(row3, "调减：", DBEdit_TJ);
    DBEdit13 = PartnerBillHeader::amount(this, "DBEdit13");
    PartnerBillHeader::labelled(row3, "应付：", DBEdit13);
    DBEdit_XF = PartnerBillHeader::edit(this, "DBEdit_XF", 8);
    PartnerBillHeader::labelled(row3, "本次现付：", DBEdit_XF);
    PartnerBillHeader::labelled(row3, "结算方式：", m_header->settlement());
    btAssignJE = PartnerBillHeader::allocationButton(this, true);
    row3->addWidget(btAssignJE);
    row3->addStretch(1);
    // Goes just above whatever item is last. With five items the row enters at index 4 and the
    // former last item moves to 5.
    root->insertLayout(root->count() - 1, row3);
    // Without the right the reduction stays visible and bound, but cannot be typed.
    if (!mayChangeReduction(state))
        DBEdit_TJ->setReadOnly(true);

    QAction* reference = lineToolBar()->addAction(QStringLiteral("参考[&K]"));
    reference->setObjectName(QStringLiteral("tbCK"));
    reference->setProperty(kEditsLines, true);
    connect(reference, &QAction::triggered, this, &TFormXS_THD::tbCKClick);
    // The customer code is read when the lambda is called, not now, so it follows the bill on show
    // at that moment.
    addConsumptionButton(lineToolBar(), dm, ui, this,
                         [this] { return m_controller.document().text(QStringLiteral("DWBM")); });

    // A stored value outside the list is pulled to its nearest end: 7 becomes 2 and -1 becomes 0.
    // A missing one gives 0. Unbounded, it would leave the box with no selection, and fillNewBill
    // would write -1 into the bill.
    ComboBox_PJLX->setCurrentIndex(qBound(0, dm.defaultIni().readInteger(kXtdSection, QStringLiteral("PJLX"), 0), 2));
    HeaderBinder& b = binder();
    bindSaleType(b, *m_sales, DBComboBox_LX);
    b.number(DBComboBox_QX, QStringLiteral("FKQX"));
    b.index(ComboBox_PJLX, QStringLiteral("PJLX"));
    b.text(DBEdit_PJHM, QStringLiteral("PJHM"));
    // Amounts shown in labels are bound without a caption; the two that can be typed, TJE and XJS,
    // pass one.
    b.money(DBEdit12, QStringLiteral("ZHJ"));
    b.money(DBEdit_TJ, QStringLiteral("TJE"), QStringLiteral("调减"));
    b.money(DBEdit13, QStringLiteral("YJS"));
    b.money(DBEdit_XF, QStringLiteral("XJS"), QStringLiteral("本次现付"));
    connect(btAssignJE, &QPushButton::clicked, this, &TFormXS_THD::btAssignJEClick);
    // Comes last, when the inputs exist and are bound, so that the state is applied to the
    // complete window.
    SetState();
}

// Members of this class are destroyed before the base window, so m_sales goes before the
// controller it was built on.
TFormXS_THD::~TFormXS_THD() = default;

// The invoice kind is taken from the box, so the choice made for the last bill carries over to the
// new one.
void TFormXS_THD::fillNewBill()
{
    BillDocument& doc = m_controller.document();
    doc.setValue(QStringLiteral("PJLX"), QString::number(ComboBox_PJLX->currentIndex()));
    // A return never makes a walk-in customer.
    fillNewSale(doc, *m_header, *m_sales, m_dm.state(), false);
}

void TFormXS_THD::tbCKClick()
{
    if (!editable())
        return;
    DBGridEh1->commitEditor();
    // The bill kind selects the list of sources and the first entry is used, so that list must not
    // be empty for returns.
    copyChosenSale(m_dm, m_ui, this, *m_sales, copySourcesFor(m_controller.descriptor().kind).at(0));
}

void TFormXS_THD::btAssignJEClick()
{
    if (!m_controller.document().isOpen())
        return;
    // The focus moves to OK only after a completed allocation and while the button can be pressed;
    // otherwise it is left alone.
    if (allocateSettlement(PickerContext{m_dm.main(), m_dm.state(), m_ui, this}, m_controller.document())
        && btOK->isEnabled())
        btOK->setFocus();
}

void TFormXS_THD::runHotKey(const QString& action)
{
    // The header is asked first, with a table from action names to this window's inputs. Only what
    // it does not handle goes on: the member card is dealt with here because it needs m_sales, and
    // the rest goes to the base window.
    if (!m_header->runHotKey(action, {{"focusPaymentTerm", DBComboBox_QX}, {"focusInvoiceKind", ComboBox_PJLX},
                                      {"focusInvoiceNumber", DBEdit_PJHM}, {"focusReduction", DBEdit_TJ},
                                      {"focusPaidNow", DBEdit_XF}, {"focusSaleType", DBComboBox_LX},
                                      {"focusSummary", Edit_ZY}})) {
        if (action == QLatin1String("memberCard"))
            takeMemberCard(PickerContext{m_dm.main(), m_dm.state(), m_ui, this}, *m_header, *m_sales);
        else
            TGoodsBillWindow::runHotKey(action);
    }
}

void TFormXS_THD::closeEvent(QCloseEvent* event)
{
    // The base class decides first and may refuse to close; the choices are then not written. On
    // acceptance the event is still accepted here and both values are stored for the next window.
    TGoodsBillWindow::closeEvent(event);
    if (!event->isAccepted())
        return;
    m_dm.defaultIni().writeInteger(kXtdSection, QStringLiteral("PJLX"), ComboBox_PJLX->currentIndex());
    m_dm.defaultIni().writeString(kXtdSection, QStringLiteral("LX"), m_sales->saleType());
}

} // namespace lc::bills
