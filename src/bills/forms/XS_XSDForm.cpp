/*
 * Builds the sales issue window on top of TGoodsBillWindow: customer header, amounts, money
 * received and change, a scan box and buttons for copying and replenishment. HeaderBinder ties the
 * inputs to document fields. Scanning, copying, package choice and member cards all work through
 * one SalesBill built over the base window's controller. Manager sign-off saves the bill first and
 * then hands the same SalesBill to TFormXS_QDYH, so the dialog works on the bill this window
 * shows. Sale type and invoice kind pass from one window to the next through Default.ini.
 */
#include "bills/forms/XS_XSDForm.h"
#include "core/db/DbError.h"

#include "bills/Allocation.h"
#include "bills/GoodsKinds.h"
#include "bills/SourceBills.h"
#include "bills/forms/HeaderBinder.h"
#include "bills/forms/PartnerPanel.h"
#include "bills/forms/PartnerBillHeader.h"
#include "bills/forms/XS_DHDForm.h"
#include "bills/forms/XS_QDYHForm.h"
#include "bills/forms/SalesWindowParts.h"
#include "core/DataModule.h"
#include "core/GridLayouts.h"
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
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QToolBar>
#include <QVBoxLayout>

namespace lc::bills {

namespace {
// Section of Default.ini for this window. The number of the last replenishment request, ID_BHD, is
// kept under the same section name by showLastReplenishmentRequest, so a rename here would part
// the two.
const QString kXsdSection = QStringLiteral("XSD");

// Widths in digits, narrow enough that a line's price and amount show on a
// 1024x768 screen without scrolling the grid sideways.
constexpr GridColumn kXsdColumns[] = {
    {.field = "XH", .title = "序号", .width = 3},
    {.field = "SPBM", .title = "商品编码", .width = 9, .editable = true, .button = true},
    {.field = "SPMC", .title = "商品名称", .width = 10},
    {.field = "PZMC", .title = "配置", .width = 5},
    {.field = "CDMC", .title = "产地", .width = 4},
    {.field = "YSBM", .title = "颜色|编码", .width = 6, .editable = true, .button = true},
    {.field = "YSMC", .title = "颜色|名称", .width = 7},
    {.field = "JLDW", .title = "单位", .width = 4},
    {.field = "CHKH", .title = "串号卡号", .width = 16, .editable = true, .button = true},
    {.field = "SL", .title = "数量", .width = 5, .editable = true, .footer = true, .numeric = true},
    {.field = "YJ", .title = "原价", .width = 7, .editable = true, .numeric = true},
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
    {.field = "BXQX", .title = "保修期(月)", .width = 6, .decimals = 0, .tag = gridtag::OwnFormat},
    {.field = "BXQZ", .title = "保修期至", .width = 10},
    {.field = "SJHM", .title = "手机号码", .width = 11, .editable = true, .shown = false, .tag = gridtag::KeepReadOnly},
    {.field = "TCBM", .title = "套餐|编码", .width = 5, .editable = true, .shown = false, .button = true,
     .tag = gridtag::KeepReadOnly},
    {.field = "TCMC", .title = "套餐|名称", .width = 8, .shown = false},
    {.field = "DJ_LSJ", .title = "零售价", .width = 8, .shown = false},
    {.field = "DJ_ZDJ", .title = "最低价", .width = 8, .shown = false},
    {.field = "DWMC", .title = "供货商", .width = 12, .shown = false},
    {.field = "ID", .shown = false},
    {.field = "SXBM", .shown = false},
    {.field = "SXMC", .shown = false},
    {.field = "JFGZ", .shown = false},
    {.field = "ZPCX", .shown = false},
    {.field = "SSSP", .shown = false},
    {.field = "DWBM", .shown = false},
};

constexpr BillLayout kXsdLayout{.columns = kXsdColumns, .header = kSalesWarehouse};

} // namespace

// The order matters: the SalesBill comes first, then the header, whose widgets the rows use, then
// the rows, and last the bindings, which need the finished inputs.
TFormXS_XSD::TFormXS_XSD(TFormDM& dm, Interaction& ui, QWidget* parent)
    : TGoodsBillWindow(dm, ui, salesIssueBill(), kXsdLayout, parent)
{
    setObjectName(QStringLiteral("FormXS_XSD"));
    m_sales = std::make_unique<SalesBill>(m_controller);
    const LoginState& state = dm.state();
    // The sale type of the last closed window, or retail when none is stored. It is set before
    // bindSaleType below connects the box to it.
    m_sales->setSaleType(dm.defaultIni().readString(kXsdSection, QStringLiteral("LX"), QStringLiteral("零售")));
    // Promotions are loaded for the moment the window is built. Failing to load them must not keep
    // the window from opening, so any standard exception is swallowed.
    try {
        m_sales->pricing().loadPromotions(QDateTime::currentDateTime());
    } catch (const std::exception&) {
        // no promotions: prices as listed
    }
    // Unchecked cast: the base window must have installed a QVBoxLayout, or the row insertions
    // below act on the wrong type.
    auto* root = static_cast<QVBoxLayout*>(layout());
    BillDocument& doc = m_controller.document();
    m_header = new PartnerBillHeader(dm, ui, doc, binder(), this, salesIssueBill().settlementMethodTypes);
    // Position 0 puts the customer ahead of what the base window already placed in its header row.
    headerRow()->insertWidget(0, m_header->partner());
    // Without HY_SG the customer comes from the picker or a member card.
    lockCustomerCode(*m_header, state);

    auto* row2 = new QHBoxLayout;
    PartnerBillHeader::labelled(row2, "部  门：", m_header->department());
    PartnerBillHeader::labelled(row2, "经办人：", m_header->handler());
    DBComboBox_LX = addSaleTypeBox(row2, this, state);
    DBComboBox_QX = PartnerBillHeader::termBox(this);
    PartnerBillHeader::labelled(row2, "收款期限：", DBComboBox_QX);
    row2->addWidget(new QLabel(QStringLiteral("天"), this));
    row2->addStretch(1);
    // Index 2 counts the base window's layout items, so a change to their order there moves this
    // row.
    root->insertLayout(2, row2);

    auto* row3 = new QHBoxLayout;
    DBEdit12 = PartnerBillHeader::amount(this, "DBEdit12");
    PartnerBillHeader::labelled(row3, "总 合 计：", DBEdit12);
    DBEdit_TJ = PartnerBillHeader::edit(this, "DBEdit_TJ", 10);
    PartnerBillHeader::labelled(row3, "调减：", DBEdit_TJ);
    DBEdit_YS = PartnerBillHeader::edit(this, "DBEdit_YS", 10);
    PartnerBillHeader::labelled(row3, "应收：", DBEdit_YS);
    DBEdit14 = PartnerBillHeader::amount(this, "DBEdit14");
    PartnerBillHeader::labelled(row3, "本次现收：", DBEdit14);
    PartnerBillHeader::labelled(row3, "结算方式：", m_header->settlement());
    btAssignJE = PartnerBillHeader::allocationButton(this, true);
    row3->addWidget(btAssignJE);
    row3->addStretch(1);
    // The money received and the scan box on a row of their own, so that
    // no amount is squeezed on a narrow screen.
    auto* row4 = new QHBoxLayout;
    DBEdit_SK = PartnerBillHeader::edit(this, "DBEdit_SK", 10);
    PartnerBillHeader::labelled(row4, "收    款：", DBEdit_SK);
    DBEdit15 = PartnerBillHeader::amount(this, "DBEdit15");
    PartnerBillHeader::labelled(row4, "找零：", DBEdit15);
    PartnerBillHeader::addInvoiceInputs(row4, this, ComboBox_PJLX, DBEdit_PJHM, 12);
    row4->addStretch(1);
    Edit_CHKH = PartnerBillHeader::edit(this, "Edit_CHKH", 20);
    keepDigitsVisible(Edit_CHKH, 16); // an IMEI and a digit to spare
    setWidgetTag(Edit_CHKH, 8);
    PartnerBillHeader::labelled(row4, "串号卡号：", Edit_CHKH);
    // Raising the minimum to the maximum fixes the width of these four boxes, so the layout cannot
    // shrink them when a row gets tight.
    for (QLineEdit* box : {DBEdit_TJ, DBEdit_YS, DBEdit_SK, Edit_CHKH})
        box->setMinimumWidth(box->maximumWidth());
    // Both rows go in above the last item, and the second call counts the first row. With six
    // items row3 enters at 5, the count becomes 7, and row4 enters at 6: between row3 and the item
    // that stays last.
    root->insertLayout(root->count() - 1, row3);
    root->insertLayout(root->count() - 1, row4);
    // Without JETJ the reduction and the amount due are shown, not typed.
    if (!mayChangeReduction(state))
        for (QLineEdit* box : {DBEdit_TJ, DBEdit_YS})
            lockInput(box);

    // 参考 with its two sources; 消费 waits for its window; 补货 (Alt+U: Alt+H is the hot-key list) shows the request.
    QAction* reference = lineToolBar()->addAction(QStringLiteral("参考[&K]"));
    reference->setObjectName(QStringLiteral("tbCK"));
    reference->setProperty(kEditsLines, true);
    auto* menu = new QMenu(this);
    QAction* fromOrder = menu->addAction(QStringLiteral("销售订货单(&D)"));
    fromOrder->setObjectName(QStringLiteral("PopupMenu1_DHD"));
    QAction* fromSale = menu->addAction(QStringLiteral("销售出库单(&C)"));
    fromSale->setObjectName(QStringLiteral("PopupMenu1_XSD"));
    reference->setMenu(menu);
    // Pressing the button itself does the same as its first menu entry. The numbers are positions
    // in the list from copySourcesFor, so the menu entries must keep the order of that list.
    connect(reference, &QAction::triggered, this, [this] { copyFrom(0); });
    connect(fromOrder, &QAction::triggered, this, [this] { copyFrom(0); });
    connect(fromSale, &QAction::triggered, this, [this] { copyFrom(1); });
    // The lambda looks up the customer at the time of the call, so the button follows a change of
    // bill or customer.
    addConsumptionButton(lineToolBar(), dm, ui, this,
                         [this] { return m_controller.document().text(QStringLiteral("DWBM")); });
    // Unlike the copy button this one does not get the kEditsLines property, since it opens
    // another bill and leaves these lines alone.
    QAction* replenish = lineToolBar()->addAction(QStringLiteral("补货[&U]"));
    replenish->setObjectName(QStringLiteral("tbBH"));
    connect(replenish, &QAction::triggered, this, &TFormXS_XSD::tbBHClick);

    // Keeps a damaged or outdated setting within the list: 5 becomes 2, -3 becomes 0, and a
    // missing value gives 0. An index outside the list would clear the selection, which
    // fillNewBill then copies into the document.
    ComboBox_PJLX->setCurrentIndex(qBound(0, dm.defaultIni().readInteger(kXsdSection, QStringLiteral("PJLX"), 0), 2));
    HeaderBinder& b = binder();
    bindSaleType(b, *m_sales, DBComboBox_LX);
    // The term goes to SKQX here, whereas the sales return binds its own term box to FKQX.
    b.number(DBComboBox_QX, QStringLiteral("SKQX"));
    b.index(ComboBox_PJLX, QStringLiteral("PJLX"));
    b.text(DBEdit_PJHM, QStringLiteral("PJHM"));
    b.money(DBEdit12, QStringLiteral("ZHJ"));
    b.money(DBEdit_TJ, QStringLiteral("TJE"), QStringLiteral("调减"));
    b.money(DBEdit_YS, QStringLiteral("YJS"), QStringLiteral("应收"));
    // The cash amount XJS is a label on this window, while on the sales return it is typed. Here
    // the user types the money received, SK, and the change, ZL, is shown.
    b.money(DBEdit14, QStringLiteral("XJS"));
    b.money(DBEdit_SK, QStringLiteral("SK"), QStringLiteral("收款"));
    b.money(DBEdit15, QStringLiteral("ZL"));
    connect(btAssignJE, &QPushButton::clicked, this, &TFormXS_XSD::btAssignJEClick);
    connect(Edit_CHKH, &QLineEdit::returnPressed, this, &TFormXS_XSD::Edit_CHKHReturn);
    // Handles the package column only; other button columns pass by without effect here. The
    // editor is committed first, so that pickPackage does not work on a row with an edit pending,
    // and a refused commit cancels the choice.
    connect(DBGridEh1, &DataGrid::buttonClicked, this, [this](int row, const QString& field) {
        if (field == QLatin1String("TCBM") && DBGridEh1->commitEditor())
            run([&] { m_sales->pickPackage(row); });
    });
    // Last step, because it has to find the inputs created and bound.
    SetState();
}

TFormXS_XSD::~TFormXS_XSD() = default;

// Starts the new bill with the invoice kind left in the box. The final true allows a walk-in
// customer to be made, which the sales return forbids by passing false.
void TFormXS_XSD::fillNewBill()
{
    BillDocument& doc = m_controller.document();
    doc.setValue(QStringLiteral("PJLX"), QString::number(ComboBox_PJLX->currentIndex()));
    fillNewSale(doc, *m_header, *m_sales, m_dm.state(), true);
}

// source is an index into the copy sources for this bill kind: 0 for the sales order, 1 for an
// earlier sales issue. An index past the end of that list is not caught here. On a bill that
// cannot be edited the call does nothing.
void TFormXS_XSD::copyFrom(int source)
{
    if (!editable())
        return;
    // Closes the cell editor first, so that no half-typed value is pending while lines are copied
    // in.
    DBGridEh1->commitEditor();
    copyChosenSale(m_dm, m_ui, this, *m_sales, copySourcesFor(m_controller.descriptor().kind).at(source));
}

// There is no check for editable(), so the request can also be looked at from a bill that is
// locked for changes.
void TFormXS_XSD::tbBHClick()
{
    showLastReplenishmentRequest(m_dm, m_ui, this);
}

// Needs an open document to allocate to. After a completed allocation the focus goes to OK, so
// that Enter can finish the bill; a cancelled one, or a disabled OK, leaves the focus where it is.
void TFormXS_XSD::btAssignJEClick()
{
    if (!m_controller.document().isOpen())
        return;
    if (allocateSettlement(PickerContext{m_dm.main(), m_dm.state(), m_ui, this}, m_controller.document())
        && btOK->isEnabled())
        btOK->setFocus();
}

// Takes one scanned or typed number when Enter arrives, which many scanners send after the code.
// The box is cleared only if scan() reports success; a number that was refused or raised an error
// stays there to be corrected.
void TFormXS_XSD::Edit_CHKHReturn()
{
    if (!editable())
        return;
    DBGridEh1->commitEditor();
    try {
        // Goods are looked up as the goods column looks them up.
        if (m_sales->scan(Edit_CHKH->text(), &lineEntry()))
            Edit_CHKH->clear();
    } catch (const std::exception& e) {
        // Errors end here as a warning, since an exception must not escape from a slot into Qt's
        // event loop.
        m_ui.message(QStringLiteral("提示："), db::failureText(e), MsgIcon::Warning);
    }
    // Reached after success, refusal and error alike, so the next number can be scanned without
    // touching the mouse.
    Edit_CHKH->setFocus();
}

void TFormXS_XSD::runHotKey(const QString& action)
{
    // The header tries the action first, using this table of names and inputs. What it leaves is
    // compared with the two actions that need the SalesBill, and anything else falls through to
    // the base window.
    if (!m_header->runHotKey(action, {{"focusCollectionTerm", DBComboBox_QX}, {"focusInvoiceKind", ComboBox_PJLX},
                                      {"focusInvoiceNumber", DBEdit_PJHM}, {"focusReduction", DBEdit_TJ},
                                      {"focusReceived", DBEdit_SK}, {"focusScan", Edit_CHKH},
                                      {"focusSaleType", DBComboBox_LX}, {"focusSummary", Edit_ZY}})) {
        if (action == QLatin1String("memberCard")) {
            takeMemberCard(PickerContext{m_dm.main(), m_dm.state(), m_ui, this}, *m_header, *m_sales);
            return;
        }
        if (action == QLatin1String("managerSignOff")) {
            // Saved first; the manager's prices and QDR are saved by the dialog.
            DBGridEh1->commitEditor();
            // If the save fails or is refused, the dialog is not opened, so the manager never
            // signs prices for a bill that is not stored.
            if (!m_controller.save(true))
                return;
            // The dialog lives on the stack and exec() blocks, so m_sales stays valid for as long
            // as the dialog uses it.
            TFormXS_QDYH dialog(m_dm, m_ui, *m_sales, this);
            dialog.exec();
            // The result of exec() is not tested: the header is redrawn after a confirmation and
            // after a cancel, so it matches the document either way.
            showHeader();
            return;
        }
        TGoodsBillWindow::runHotKey(action);
    }
}

// The base class runs first because it can refuse to close the window, and the settings must then
// stay as they were.
void TFormXS_XSD::closeEvent(QCloseEvent* event)
{
    TGoodsBillWindow::closeEvent(event);
    if (!event->isAccepted())
        return;
    m_dm.defaultIni().writeInteger(kXsdSection, QStringLiteral("PJLX"), ComboBox_PJLX->currentIndex());
    // The sale type is taken from m_sales, the same object the constructor set it on, and not from
    // the text of the box.
    m_dm.defaultIni().writeString(kXsdSection, QStringLiteral("LX"), m_sales->saleType());
}

} // namespace lc::bills
