/*
 * Builds the purchase order window on top of the general goods bill window: extra header rows, a
 * panel about the current line's goods, and menus that fill the order. Header inputs reach the
 * document through the HeaderBinder, while line signals, a change in the partner header and the
 * day count all end in DBEdit_SPBMChange, which queries the panel afresh. The menu handlers commit
 * the open cell, add lines to the document and then call showHeader. Station choices travel
 * through Default.ini: closeEvent writes them, and the constructor and fillNewBill read them for
 * the next order.
 */
#include "bills/forms/CG_DHDForm.h"
#include "core/db/DbError.h"

#include "bills/PurchaseOrder.h"
#include "bills/forms/CG_DHD_ReferForm.h"
#include "bills/forms/PartnerPanel.h"
#include "bills/forms/HeaderBinder.h"
#include "bills/forms/PartnerBillHeader.h"
#include "core/DataModule.h"
#include "core/GridColumn.h"
#include "core/Interaction.h"
#include "core/LoginState.h"
#include "core/Pickers.h"
#include "core/RecordSet.h"
#include "core/forms/DataGrid.h"
#include "core/forms/FormHelpers.h"
#include "platform/IniFile.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace lc::bills {

namespace {
// The ini section shared by the constructor, fillNewBill and closeEvent; reading and writing must
// use the same name, or the saved choices are no longer found.
const QString kSection = QStringLiteral("DHD");

// Prices, amounts and tax carry the cost mark, while the discount ZK and the rate RT do not. YDSL
// and WDSL are not editable, so the operator sees them but cannot type into them. The last three
// fields have no title and are not shown.
constexpr GridColumn kDhdColumns[] = {
    {.field = "XH", .title = "序号", .width = 3},
    {.field = "SPBM", .title = "商品编码", .width = 11, .editable = true, .button = true},
    {.field = "SPMC", .title = "商品名称", .width = 15},
    {.field = "PZMC", .title = "配置", .width = 8},
    {.field = "CDMC", .title = "产地", .width = 6},
    {.field = "YSBM", .title = "颜色|编码", .width = 6, .editable = true, .button = true},
    {.field = "YSMC", .title = "颜色|名称", .width = 7},
    {.field = "JLDW", .title = "单位", .width = 4},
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
    {.field = "YDSL", .title = "已到货数量", .width = 7, .footer = true},
    {.field = "WDSL", .title = "未到货数量", .width = 7, .footer = true},
    {.field = "ID", .shown = false},
    {.field = "SXBM", .shown = false},
    {.field = "SXMC", .shown = false},
};

// The header list stays empty because the constructor builds and binds this window's extra header
// inputs itself.
constexpr BillLayout kDhdLayout{.columns = kDhdColumns, .header = {}, .importButton = true};


// Zero becomes empty text, so a goods code without stock or sales shows a blank box and not a row
// of zeros.
QString quantityText(const Decimal& value, int decimals)
{
    return value.isZero() ? QString() : value.toString(decimals);
}
} // namespace

// The order of the steps matters: widgets first, then the saved choices, then the bindings and
// signal connections, and SetState last.
TFormCG_DHD::TFormCG_DHD(TFormDM& dm, Interaction& ui, QWidget* parent)
    : TGoodsBillWindow(dm, ui, purchaseOrderBill(), kDhdLayout, parent)
    , m_history(std::make_unique<RecordSet>(&ui))
{
    setObjectName(QStringLiteral("FormCG_DHD"));
    // The cast is unchecked: it relies on the base constructor having installed a QVBoxLayout, and
    // the row positions used below count on the items the base put there.
    auto* root = static_cast<QVBoxLayout*>(layout());
    BillDocument& doc = m_controller.document();
    m_header = new PartnerBillHeader(dm, ui, doc, binder(), this, purchaseOrderBill().settlementMethodTypes);
    headerRow()->insertWidget(0, m_header->partner());
    DBEdit1 = PartnerBillHeader::edit(this, "DBEdit1", 8);
    DBEdit2 = PartnerBillHeader::edit(this, "DBEdit2", 12);
    // Position 0 holds the partner panel, so the pairs start at 1: the contact's label goes to 1
    // and its input to 2, the phone's label to 3 and its input to 4. The stretch or widgets
    // already in the row move to the right.
    int at = 1;
    for (auto [text, edit] : {std::pair{"联系人：", DBEdit1}, std::pair{"联系电话：", DBEdit2}}) {
        auto* label = new QLabel(QString::fromUtf8(text), this);
        label->setBuddy(edit);
        headerRow()->insertWidget(at++, label);
        headerRow()->insertWidget(at++, edit);
    }

    auto* row2 = new QHBoxLayout;
    PartnerBillHeader::labelled(row2, "部门：", m_header->department());
    PartnerBillHeader::labelled(row2, "经办人：", m_header->handler());
    DBEdit3 = PartnerBillHeader::edit(this, "DBEdit3", 12);
    PartnerBillHeader::labelled(row2, "合同号：", DBEdit3);
    DateTimePicker_JH = new QDateEdit(this);
    DateTimePicker_JH->setObjectName(QStringLiteral("DateTimePicker_JH"));
    DateTimePicker_JH->setCalendarPopup(true);
    DateTimePicker_JH->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    setWidgetTag(DateTimePicker_JH, 9);
    PartnerBillHeader::labelled(row2, "交货日期：", DateTimePicker_JH);
    DBEdit4 = PartnerBillHeader::edit(this, "DBEdit4", 24);
    PartnerBillHeader::labelled(row2, "到货地点：", DBEdit4);
    row2->addStretch(1);
    // A fixed position: the row goes behind the first two items of the base layout, so a change in
    // the order of those items moves it.
    root->insertLayout(2, row2);

    // The side panel beside the lines: purchase history, stock, sales.
    auto* side = new QVBoxLayout;
    DBGridEh2 = new DataGrid(this);
    DBGridEh2->setObjectName(QStringLiteral("DBGridEh2"));
    DBGridEh2->setToolTip(QStringLiteral("采购记录"));
    side->addWidget(DBGridEh2, 1);
    auto* stockRow = new QHBoxLayout;
    Edit_KCSL = new QLineEdit(this);
    Edit_KCSL->setObjectName(QStringLiteral("Edit_KCSL"));
    Edit_KCSL->setReadOnly(true);
    PartnerBillHeader::labelled(stockRow, "当前库存数量：", Edit_KCSL);
    side->addLayout(stockRow);
    auto* salesRow = new QHBoxLayout;
    // The day count is kept as text and handed to goodsSoldQuantity as typed; 30 applies when the
    // station has saved none.
    Edit_Days = new QLineEdit(dm.defaultIni().readString(kSection, QStringLiteral("Days1"), QStringLiteral("30")), this);
    Edit_Days->setObjectName(QStringLiteral("Edit_Days"));
    // Six digits in the box's own font set the width limit; it bounds the widget and not the
    // number of characters that can be typed.
    Edit_Days->setMaximumWidth(Edit_Days->fontMetrics().horizontalAdvance(QStringLiteral("000000")));
    PartnerBillHeader::labelled(salesRow, "近", Edit_Days);
    Edit_XSSL = new QLineEdit(this);
    Edit_XSSL->setObjectName(QStringLiteral("Edit_XSSL"));
    Edit_XSSL->setReadOnly(true);
    PartnerBillHeader::labelled(salesRow, "天销售数量：", Edit_XSSL);
    side->addLayout(salesRow);
    placeBesideLines(side);

    auto* row3 = new QHBoxLayout;
    DBEdit_HJ = PartnerBillHeader::amount(this, "DBEdit_HJ");
    PartnerBillHeader::labelled(row3, "总合计：", DBEdit_HJ);
    DBEdit_YF = PartnerBillHeader::edit(this, "DBEdit_YF", 10);
    PartnerBillHeader::labelled(row3, "预付：", DBEdit_YF);
    PartnerBillHeader::labelled(row3, "结算方式：", m_header->settlement());
    DBCheckBox_Terminated = new QCheckBox(QStringLiteral("整单终止"), this);
    DBCheckBox_Terminated->setObjectName(QStringLiteral("DBCheckBox_Terminated"));
    row3->addWidget(DBCheckBox_Terminated);
    row3->addStretch(1);
    CheckBox_Price = m_header->lastPriceBox(lineEntry());
    row3->addWidget(CheckBox_Price);
    // Inserts before the item that is last at this moment: with six items the index is 5, and the
    // former last one moves to 6.
    root->insertLayout(root->count() - 1, row3);

    // 参考: another order or a replenishment request; 智能订货: suggestions.
    QAction* reference = addReferenceMenu([this](const CopySource& source) { PopupMenu1_Click(source); });
    PopupMenu1 = reference->menu();
    PopupMenu2 = new QMenu(this);
    QAction* bySales = PopupMenu2->addAction(QStringLiteral("根据期间销售数量生成订单(&B)"));
    bySales->setObjectName(QStringLiteral("MenuItem_Sales"));
    connect(bySales, &QAction::triggered, this, [this] { suggestLines(SuggestionBasis::Sales); });
    QAction* byStock = PopupMenu2->addAction(QStringLiteral("根据最高与最低库存设置生成订单(&C)"));
    byStock->setObjectName(QStringLiteral("MenuItem_Stocks"));
    connect(byStock, &QAction::triggered, this, [this] { suggestLines(SuggestionBasis::StockLimits); });
    QAction* order = lineToolBar()->addAction(QStringLiteral("智能订货"));
    order->setObjectName(QStringLiteral("tbOrder"));
    order->setMenu(PopupMenu2);
    // The property ties the button to the bill's state; suggestLines still tests editable() itself
    // before it touches the lines.
    order->setProperty(kEditsLines, true);
    // The order action has no triggered handler, only a menu, so a click on its button has to open
    // that menu at once.
    for (QAction* a : {reference, order})
        if (auto* button = qobject_cast<QToolButton*>(lineToolBar()->widgetForAction(a)))
            button->setPopupMode(QToolButton::InstantPopup);

    const LoginState& state = dm.state();
    IniFile& ini = dm.defaultIni();
    CheckBox_Price->setChecked(ini.readBool(kSection, QStringLiteral("DJ"), false));
    // The line entry is told the restored choice directly, so that it agrees with the box before
    // the first line is entered.
    lineEntry().setSupplierLastPrice(CheckBox_Price->isChecked());
    DBEdit_HJ->setVisible(!state.hideCost);
    DBGridEh2->setCostRule(state.hideCost, QStringLiteral("[DJ][JE]"));
    static constexpr GridColumn history[] = {
        {.field = "RQ", .title = "日期", .width = 10, .format = ColumnFormat::Date},
        {.field = "SL", .title = "数量", .width = 6},
        {.field = "DJ", .title = "单价", .width = 8},
        {.field = "JE", .title = "金额", .width = 9},
        {.field = "DWMC", .title = "供货商", .width = 12},
        {.field = "JBRMC", .title = "经办人", .width = 6},
        {.field = "ID", .title = "单号", .width = 15},
        {.field = "BZ", .title = "备注", .width = 12},
        {.field = "SE", .title = "税额", .shown = false},
        {.field = "HJ", .title = "价税合计", .shown = false}};
    // The columns belong to the record set and are applied once here; DBEdit_SPBMChange opens and
    // closes this same set for one goods code after another.
    applyGridColumns(*m_history, history);

    HeaderBinder& b = binder();
    b.text(DBEdit1, QStringLiteral("LXR"));
    b.text(DBEdit2, QStringLiteral("LXDH"));
    b.text(DBEdit3, QStringLiteral("HTH"));
    b.text(DBEdit4, QStringLiteral("DHDD"));
    b.date(DateTimePicker_JH, QStringLiteral("JHRQ"));
    b.money(DBEdit_HJ, QStringLiteral("ZHJ"));
    b.money(DBEdit_YF, QStringLiteral("YJS"), QStringLiteral("预付"));
    // An approved order is terminated through its own handler (a field write).
    b.check(DBCheckBox_Terminated, QStringLiteral("ZZ"));
    // The goods code of the current line is unchanged here, so without clearing m_panelGoods the
    // refresh would return early and keep the old figures.
    connect(m_header, &PartnerBillHeader::changed, this, [this] { // another supplier: the panel again
        m_panelGoods.clear();
        DBEdit_SPBMChange();
    });
    // Qt emits clicked for the operator's action but not for setChecked, so showing a loaded
    // order's ZZ in the box does not write it back.
    connect(DBCheckBox_Terminated, &QCheckBox::clicked, this, &TFormCG_DHD::DBCheckBox_TerminatedClick);
    RecordSet& lines = doc.lines();
    connect(&lines, &RecordSet::currentRowChanged, this, &TFormCG_DHD::DBEdit_SPBMChange);
    // The panel describes the current line only, so edits in other rows are ignored.
    connect(&lines, &RecordSet::valueChanged, this, [this](int row, int) {
        if (row == m_controller.document().lines().currentRow())
            DBEdit_SPBMChange();
    });
    // A change of several values is not tested by row; the comparison with m_panelGoods keeps the
    // extra calls from querying again.
    connect(&lines, &RecordSet::valuesChanged, this, [this](int, int) { DBEdit_SPBMChange(); });
    // The sales figure depends on the day count, which m_panelGoods does not record, so the
    // remembered code is dropped to force a new query.
    connect(Edit_Days, &QLineEdit::editingFinished, this, [this] {
        m_panelGoods.clear();
        DBEdit_SPBMChange();
    });
    // Comes last, once the inputs and tool-bar actions added above exist.
    SetState();
}

TFormCG_DHD::~TFormCG_DHD()
{
    // m_history is a member and is destroyed before QWidget deletes its child widgets, so the grid
    // would outlive the record set it points to. It has to let go first.
    DBGridEh2->setRecordSet(nullptr);
}

// Field names and ini keys are the same here, so each value goes straight into the field it was
// saved from; the partner header adds its own defaults afterwards.
void TFormCG_DHD::fillNewBill()
{
    BillDocument& doc = m_controller.document();
    const IniFile& ini = m_dm.defaultIni();
    for (const char* field : {"DHDD", "LXR", "LXDH"})
        doc.setValue(QString::fromLatin1(field), ini.readString(kSection, QString::fromLatin1(field)));
    m_header->fillNewBill();
}

// The termination box is enabled on any open order, approved ones included, since an order can be
// terminated after approval. The remembered goods code is cleared because another bill may start
// with the same goods and the panel should still be queried anew.
void TFormCG_DHD::billShown()
{
    DBCheckBox_Terminated->setEnabled(m_controller.document().isOpen());
    m_panelGoods.clear();
    DBEdit_SPBMChange();
}

// Takes one of two ways: an order not yet approved only gets the new ZZ value in the document,
// while an approved one has the field written at once through the controller.
void TFormCG_DHD::DBCheckBox_TerminatedClick(bool checked)
{
    BillDocument& doc = m_controller.document();
    if (!doc.isOpen())
        return;
    const QString flag = checked ? QStringLiteral("T") : QStringLiteral("F");
    if (!doc.isApproved()) {
        doc.setValue(QStringLiteral("ZZ"), flag); // saved with the order
        return;
    }
    m_controller.writeHeaderFields(QStringLiteral("terminate"), {{QStringLiteral("ZZ"), flag}});
    binder().showAll(); // a refusal: the box shows the order's value again
}

// Does nothing on a closed or approved order. A failure while copying is shown as a warning, and
// showHeader is then skipped.
void TFormCG_DHD::PopupMenu1_Click(const CopySource& source)
{
    if (!editable())
        return;
    // Brings a cell still being edited into the document before new lines are added to it.
    DBGridEh1->commitEditor();
    try {
        // A request gives goods and quantities: the order prices them.
        const bool request = source.shape == SourceShape::GoodsTotals;
        // A GoodsTotals source gets the replenishment derivation, which works from the login
        // state; any other source gets an empty LineDerivation.
        copyFromChosenBill(PickerContext{m_dm.main(), m_dm.state(), m_ui, this}, m_controller.document(), source,
                           &m_dm.defaultIni(), request ? replenishmentLineDerivation(m_dm.state()) : LineDerivation());
        showHeader();
    } catch (const std::exception& e) {
        m_ui.message(kPromptCaption, db::failureText(e), MsgIcon::Warning);
    }
}

void TFormCG_DHD::suggestLines(SuggestionBasis basis)
{
    if (!editable())
        return;
    DBGridEh1->commitEditor();
    // The dialog receives the order's DWBM as it stands now, so the partner should be chosen
    // before suggestions are asked for.
    TFormCG_DHD_Refer dialog(m_dm, m_ui, basis, m_controller.document().text(QStringLiteral("DWBM")), this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    addSuggestedLines(m_controller.document(), dialog.proposal(), m_dm.state());
    showHeader();
}

// Refreshes the panel for the current line and can be called as often as wanted: with the same
// goods code as last time it returns before any query. A caller that needs a fresh query for the
// same goods clears m_panelGoods first.
void TFormCG_DHD::DBEdit_SPBMChange()
{
    const RecordSet& lines = m_controller.document().lines();
    const int row = lines.currentRow();
    // No open lines, no current row and a blank code all give an empty string, which the code
    // below treats as nothing to show.
    const QString goods = lines.isOpen() && row >= 0 ? lines.row(row).text(QStringLiteral("SPBM")).trimmed() : QString();
    // The empty case must go on. Say the grid shows the history of A1, a caller clears
    // m_panelGoods and the current line has no goods: both strings are then empty, and returning
    // here would leave A1's history on display.
    if (goods == m_panelGoods && !goods.isEmpty())
        return;
    // Remembered before the queries run, so a failing query is not repeated on each edit of the
    // same line; another goods code or a cleared m_panelGoods tries again.
    m_panelGoods = goods;
    Edit_KCSL->clear();
    Edit_XSSL->clear();
    try {
        if (goods.isEmpty()) {
            // The grid is detached before the set is closed, so it does not show a closed set.
            DBGridEh2->setRecordSet(nullptr);
            m_history->close();
            return;
        }
        openPurchaseHistory(m_dm.main(), *m_history, goods);
        DBGridEh2->setRecordSet(m_history.get());
        // The cost rule is given again after the record set is attached, so that DJ and JE follow
        // hideCost for the newly opened history too.
        DBGridEh2->setCostRule(m_dm.state().hideCost, QStringLiteral("[DJ][JE]"));
        const int decimals = m_dm.state().qtyDecimals;
        Edit_KCSL->setText(quantityText(goodsStockTotal(m_dm.main(), goods), decimals));
        // Without a result the box keeps the blank set above. The period is reckoned from the
        // login state's serverToday and not from the station's clock.
        if (const std::optional<Decimal> sold =
                goodsSoldQuantity(m_dm.main(), goods, Edit_Days->text(), m_dm.state().serverToday))
            Edit_XSSL->setText(quantityText(*sold, decimals));
    } catch (const std::exception&) {
        // the panel stays empty; it only informs
    }
}

// The partner header tries the action first, with focusPrepayment added as this window's own entry
// leading to DBEdit_YF; what it does not handle goes on to the base window.
void TFormCG_DHD::runHotKey(const QString& action)
{
    if (!m_header->runHotKey(action, {{"focusPrepayment", DBEdit_YF}}))
        TGoodsBillWindow::runHotKey(action);
}

void TFormCG_DHD::closeEvent(QCloseEvent* event)
{
    // The base decides first whether the window may close; if the event is not accepted, the
    // window stays open and nothing is written.
    TGoodsBillWindow::closeEvent(event);
    if (!event->isAccepted())
        return;
    IniFile& ini = m_dm.defaultIni(); // the station's choices for the next order
    const BillDocument& doc = m_controller.document();
    // The place of delivery and the contact are kept only from an order that is no longer new, so
    // closing an order never stored leaves the earlier defaults alone.
    if (doc.isOpen() && !doc.isNew()) {
        ini.writeString(kSection, QStringLiteral("DHDD"), doc.text(QStringLiteral("DHDD")));
        ini.writeString(kSection, QStringLiteral("LXR"), doc.text(QStringLiteral("LXR")));
        ini.writeString(kSection, QStringLiteral("LXDH"), doc.text(QStringLiteral("LXDH")));
    }
    // The day count and the price choice belong to the window and not to an order, so they are
    // saved even when no bill is open.
    ini.writeString(kSection, QStringLiteral("Days1"), Edit_Days->text());
    ini.writeBool(kSection, QStringLiteral("DJ"), CheckBox_Price->isChecked());
}

} // namespace lc::bills
