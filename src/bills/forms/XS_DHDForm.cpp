/*
 * Runs two goods bill windows on a shared base: the sales order, and the replenishment request
 * generated from an approved order. The order window adds its own header rows, bound through the
 * header binder, and a side grid with the customer's earlier sales of the goods on the current
 * line. Header and line signals all lead to one refresh method, which queries again only when the
 * customer and goods pair has changed. The sale type is kept in the ini file from one order window
 * to the next. A request opens modally, either straight after generation or as the last one shown.
 */
#include "bills/forms/XS_DHDForm.h"

#include "bills/forms/PartnerPanel.h"
#include "bills/forms/HeaderBinder.h"
#include "bills/forms/PartnerBillHeader.h"
#include "bills/forms/SalesWindowParts.h"
#include "core/DataModule.h"
#include "core/GridColumn.h"
#include "core/Interaction.h"
#include "core/LoginState.h"
#include "core/RecordSet.h"
#include "core/Rights.h"
#include "core/forms/DataGrid.h"
#include "core/forms/FormHelpers.h"
#include "platform/IniFile.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace lc::bills {

namespace {
// The ini section holding the sale type: the constructor reads it and an accepted close writes it
// back.
const QString kXddSection = QStringLiteral("XDD");

// Columns with `.shown = false` start hidden but still belong to the layout; some, such as the tax
// columns, carry titles and widths, while ID, SXBM, SXMC and JFGZ have neither.
constexpr GridColumn kOrderColumns[] = {
    {.field = "XH", .title = "序号", .width = 3},
    {.field = "SPBM", .title = "商品编码", .width = 11, .editable = true, .button = true},
    {.field = "SPMC", .title = "商品名称", .width = 15},
    {.field = "PZMC", .title = "配置", .width = 8},
    {.field = "CDMC", .title = "产地", .width = 6},
    {.field = "YSBM", .title = "颜色|编码", .width = 6, .editable = true, .button = true},
    {.field = "YSMC", .title = "颜色|名称", .width = 7},
    {.field = "JLDW", .title = "单位", .width = 4},
    {.field = "SL", .title = "数量", .width = 6, .editable = true, .footer = true, .numeric = true},
    {.field = "YJ", .title = "原价", .width = 8, .editable = true, .numeric = true},
    {.field = "YJ_HS", .title = "含税原价", .width = 8, .editable = true, .shown = false, .numeric = true},
    {.field = "ZK", .title = "折扣", .width = 5, .editable = true, .numeric = true},
    {.field = "DJ", .title = "单价", .width = 8, .editable = true, .numeric = true},
    {.field = "DJ_HS", .title = "含税单价", .width = 8, .editable = true, .shown = false, .numeric = true},
    {.field = "JE", .title = "金额", .width = 9, .editable = true, .footer = true, .numeric = true},
    {.field = "KCSL", .title = "库存数量", .width = 7},
    {.field = "RT", .title = "税率", .width = 5, .editable = true, .shown = false, .numeric = true},
    {.field = "SE", .title = "税额", .width = 8, .editable = true, .shown = false, .footer = true, .numeric = true},
    {.field = "HJ", .title = "价税合计", .width = 9, .editable = true, .shown = false, .footer = true, .numeric = true},
    {.field = "ZP", .title = "赠品", .width = 4, .editable = true, .shown = false},
    {.field = "DZ", .title = "打折", .width = 4, .editable = true, .shown = false},
    {.field = "JF", .title = "积分", .width = 4, .editable = true, .shown = false},
    {.field = "DJ_LSJ", .title = "零售价", .width = 8, .shown = false},
    {.field = "DJ_ZDJ", .title = "最低价", .width = 8, .shown = false},
    {.field = "BXQX", .title = "保修期(月)", .width = 6, .shown = false},
    {.field = "ID", .shown = false},
    {.field = "SXBM", .shown = false},
    {.field = "SXMC", .shown = false},
    {.field = "JFGZ", .shown = false},
};

// A shorter set than the order's: one price without discount, tax, gift or stock columns. Only the
// goods, colour, quantity, price and amount can be edited.
constexpr GridColumn kRequestColumns[] = {
    {.field = "XH", .title = "序号", .width = 3},
    {.field = "SPBM", .title = "商品编码", .width = 11, .editable = true, .button = true},
    {.field = "SPMC", .title = "商品名称", .width = 15},
    {.field = "PZMC", .title = "配置", .width = 8},
    {.field = "CDMC", .title = "产地", .width = 6},
    {.field = "YSBM", .title = "颜色|编码", .width = 6, .editable = true, .button = true},
    {.field = "YSMC", .title = "颜色|名称", .width = 7},
    {.field = "JLDW", .title = "单位", .width = 4},
    {.field = "SL", .title = "数量", .width = 7, .editable = true, .footer = true, .numeric = true},
    {.field = "DJ", .title = "单价", .width = 8, .editable = true, .numeric = true},
    {.field = "JE", .title = "金额", .width = 9, .editable = true, .footer = true, .numeric = true},
    {.field = "ID", .shown = false},
    {.field = "SXBM", .shown = false},
    {.field = "SXMC", .shown = false},
};

constexpr BillLayout kOrderLayout{.columns = kOrderColumns, .header = kSalesWarehouse};
constexpr BillLayout kRequestLayout{.columns = kRequestColumns, .header = kSalesWarehouse};
} // namespace

// Builds the header from the top down, then the binder links and the history grid. The controls
// must exist before they are bound or connected, and `SetState` comes last because it needs the
// finished window.
TFormXS_DHD::TFormXS_DHD(TFormDM& dm, Interaction& ui, QWidget* parent)
    : TGoodsBillWindow(dm, ui, salesOrderBill(), kOrderLayout, parent)
{
    setObjectName(QStringLiteral("FormXS_DHD"));
    // Created before the header controls because `bindSaleType` below takes it by reference. The
    // type last used is set here, with "零售" when the ini has none.
    m_sales = std::make_unique<SalesBill>(m_controller);
    m_sales->setSaleType(dm.defaultIni().readString(kXddSection, QStringLiteral("LX"), QStringLiteral("零售")));
    // The cast is unchecked: it relies on the base window having installed a vertical box as its
    // top layout.
    auto* root = static_cast<QVBoxLayout*>(layout());
    BillDocument& doc = m_controller.document();
    m_header = new PartnerBillHeader(dm, ui, doc, binder(), this, salesOrderBill().settlementMethodTypes);
    headerRow()->insertWidget(0, m_header->partner());
    lockCustomerCode(*m_header, dm.state()); // the sales issue's rights apply to the order too

    auto* row2 = new QHBoxLayout;
    PartnerBillHeader::labelled(row2, "部  门：", m_header->department());
    PartnerBillHeader::labelled(row2, "经办人：", m_header->handler());
    DBComboBox_LX = addSaleTypeBox(row2, this, dm.state());
    row2->addStretch(1);
    root->insertLayout(2, row2);

    auto* row3 = new QHBoxLayout;
    DBEdit_HJ = PartnerBillHeader::amount(this, "DBEdit_HJ");
    PartnerBillHeader::labelled(row3, "总 合 计：", DBEdit_HJ);
    DBEdit_YS = PartnerBillHeader::edit(this, "DBEdit_YS", 10);
    PartnerBillHeader::labelled(row3, "预收：", DBEdit_YS);
    PartnerBillHeader::labelled(row3, "结算方式：", m_header->settlement());
    btGenerate = new QPushButton(QStringLiteral("生成补货单(&B)"), this);
    btGenerate->setObjectName(QStringLiteral("btGenerate"));
    row3->addWidget(btGenerate);
    row3->addStretch(1);
    // `count()` already includes row2, so this row lands just above the last item: with 6 items it
    // goes in at index 5 and the last one moves to 6.
    root->insertLayout(root->count() - 1, row3);

    HeaderBinder& b = binder();
    bindSaleType(b, *m_sales, DBComboBox_LX);
    b.money(DBEdit_HJ, QStringLiteral("ZHJ"));
    b.money(DBEdit_YS, QStringLiteral("YJS"), QStringLiteral("预收"));
    // Ties the button to the approval field, so a request can be generated only from an open,
    // approved order.
    b.watch({QStringLiteral("SH")}, [this] {
        const BillDocument& d = m_controller.document();
        btGenerate->setEnabled(d.isOpen() && d.isApproved());
    });
    connect(btGenerate, &QPushButton::clicked, this, &TFormXS_DHD::btGenerateClick);

    // 销售记录: the customer's last sales of the current line's goods.
    m_history = std::make_unique<RecordSet>(&ui);
    static constexpr GridColumn history[] = {
        {.field = "RQ", .title = "日期", .width = 10, .format = ColumnFormat::Date},
        {.field = "SL", .title = "数量", .width = 6},
        {.field = "DJ", .title = "单价", .width = 8},
        {.field = "JE", .title = "金额", .width = 9},
        {.field = "JBRMC", .title = "经办人", .width = 6},
        {.field = "ID", .title = "单号", .width = 15},
        {.field = "BZ", .title = "备注", .width = 12},
        {.field = "SE", .title = "税额", .shown = false},
        {.field = "HJ", .title = "价税合计", .shown = false}};
    applyGridColumns(*m_history, history);
    DBGridEh2 = new DataGrid(this);
    DBGridEh2->setObjectName(QStringLiteral("DBGridEh2"));
    DBGridEh2->setToolTip(QStringLiteral("销售记录"));
    DBGridEh2->setViewOnly(true);
    auto* side = new QVBoxLayout;
    side->addWidget(DBGridEh2);
    placeBesideLines(side);
    // Header changes of other kinds arrive here too; the key check in the slot makes those calls
    // cheap.
    connect(m_header, &PartnerBillHeader::changed, this, &TFormXS_DHD::DBEdit_SPBMChange);
    RecordSet& lines = doc.lines();
    connect(&lines, &RecordSet::currentRowChanged, this, &TFormXS_DHD::DBEdit_SPBMChange);
    // Edits in other rows can't change which goods the history is about. Changing the quantity in
    // the current row does get through, but the key stays the same and no query runs.
    connect(&lines, &RecordSet::valueChanged, this, [this](int row, int) {
        if (row == m_controller.document().lines().currentRow())
            DBEdit_SPBMChange();
    });
    connect(&lines, &RecordSet::valuesChanged, this, [this](int, int) { DBEdit_SPBMChange(); });
    SetState();
}

TFormXS_DHD::~TFormXS_DHD()
{
    // The grid is a child widget, deleted only by the base destructor, after the member
    // `m_history` is gone. Detaching it here keeps it from holding a dead record set.
    DBGridEh2->setRecordSet(nullptr);
}

void TFormXS_DHD::billShown()
{
    // A built key contains at least the line break, so an empty one never matches and the history
    // is read again even for the same customer and goods.
    m_historyKey.clear();
    DBEdit_SPBMChange();
}

// Builds a key from the customer and the current line's goods and reloads the history when it
// differs from the last one. A closed bill or no current row counts as an empty code, which leaves
// the grid without data.
void TFormXS_DHD::DBEdit_SPBMChange()
{
    const BillDocument& doc = m_controller.document();
    const RecordSet& lines = doc.lines();
    const int row = lines.currentRow();
    const QString customer = doc.isOpen() ? doc.text(QStringLiteral("DWBM")).trimmed() : QString();
    const QString goods = lines.isOpen() && row >= 0 ? lines.row(row).text(QStringLiteral("SPBM")).trimmed() : QString();
    // The line break keeps pairs apart: customer "12" with goods "3" differs from customer "1"
    // with goods "23".
    const QString key = customer + u'\n' + goods;
    if (key == m_historyKey)
        return;
    // Stored before the query, so a failed read isn't repeated on each further signal, only after
    // the pair changes or a bill is shown again.
    m_historyKey = key;
    // The grid lets go of the set before it is closed and refilled, and gets it back only once the
    // query has succeeded.
    DBGridEh2->setRecordSet(nullptr);
    m_history->close();
    if (customer.isEmpty() || goods.isEmpty())
        return;
    try {
        openCustomerSalesHistory(m_dm.main(), *m_history, customer, goods);
        DBGridEh2->setRecordSet(m_history.get());
    } catch (const std::exception&) {
        // the history only informs: it stays empty
    }
}

void TFormXS_DHD::fillNewBill()
{
    fillNewSale(m_controller.document(), *m_header, *m_sales, m_dm.state(), true);
}

void TFormXS_DHD::btGenerateClick()
{
    BillDocument& doc = m_controller.document();
    // Checked again here, so the rule also holds when the method is called other than through the
    // button.
    if (!doc.isOpen() || !doc.isApproved())
        return;
    const QString request = generateReplenishment(m_dm.main(), m_dm.state(), m_ui, doc.number());
    // An empty number means there is no request to show, so no window opens.
    if (request.isEmpty())
        return;
    // The window deletes itself on closing, so `w` must not be used after `execModal` returns.
    auto* w = new TFormXS_BHD(m_dm, m_ui, this);
    w->setAttribute(Qt::WA_DeleteOnClose);
    w->loadBill(request);
    w->execModal();
}

void TFormXS_DHD::runHotKey(const QString& action)
{
    // The header gets the key first, with this window's own focus targets; what it doesn't handle
    // goes on to the base window.
    if (!m_header->runHotKey(action, {{"focusAdvance", DBEdit_YS}, {"focusSaleType", DBComboBox_LX},
                                      {"focusSummary", Edit_ZY}}))
        TGoodsBillWindow::runHotKey(action);
}

void TFormXS_DHD::closeEvent(QCloseEvent* event)
{
    // The base decides whether the window may close. When it refuses, the event isn't accepted and
    // the ini keeps its old sale type.
    TGoodsBillWindow::closeEvent(event);
    if (event->isAccepted())
        m_dm.defaultIni().writeString(kXddSection, QStringLiteral("LX"), m_sales->saleType());
}

TFormXS_BHD::TFormXS_BHD(TFormDM& dm, Interaction& ui, QWidget* parent)
    : TGoodsBillWindow(dm, ui, replenishmentBill(), kRequestLayout, parent)
{
    setObjectName(QStringLiteral("FormXS_BHD"));
    SetState();
}

// Opens the request whose number was kept last, or the window with no bill loaded when there is
// none. The number on display at the end is kept for the next call, so moving to another bill in
// the window changes what opens next time.
void showLastReplenishmentRequest(TFormDM& dm, Interaction& ui, QWidget* parent)
{
    const QString section = QStringLiteral("XSD");
    auto* w = new TFormXS_BHD(dm, ui, parent);
    const QString last = dm.defaultIni().readString(section, QStringLiteral("ID_BHD"));
    if (!last.isEmpty())
        w->loadBill(last);
    // The modal loop handles events, and the window can be destroyed meanwhile, for instance along
    // with its parent. The guarded pointer then turns null and the number is not written.
    QPointer<TFormXS_BHD> alive(w);
    w->execModal();
    if (!alive)
        return;
    dm.defaultIni().writeString(section, QStringLiteral("ID_BHD"), w->billNumber());
    // Deleted by hand rather than on closing, because `billNumber` is still read after the modal
    // loop ends.
    w->deleteLater();
}

} // namespace lc::bills
