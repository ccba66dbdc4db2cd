/*
 * Builds the transfer bill window with its price kind, whole-stock transfer, scan box, copy menu
 * and confirmation label. The price kind is the shared state: m_priceKind, the combo and the line
 * entry's sale price column are set together in applyPriceKind, whether the kind comes from the
 * ini, the user or an opened bill. Actions that change lines first check that the bill is
 * editable, then commit the open cell editor, then call the stock functions on the document, and
 * show database errors as warnings.
 */
#include "stock/forms/KC_DBDForm.h"

#include "bills/SourceBills.h"
#include "core/DataModule.h"
#include "core/Interaction.h"
#include "core/LoginState.h"
#include "core/Pickers.h"
#include "core/db/DbError.h"
#include "core/forms/DataGrid.h"
#include "core/forms/FormHelpers.h"
#include "platform/IniFile.h"
#include "stock/StockBills.h"
#include "stock/forms/StockLayouts.h"

#include <QAction>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QToolBar>
#include <QToolButton>

namespace lc::stock {

using namespace lc::bills;

namespace {
// The three cost columns start hidden and carry the cost mark; of these, only transfer cost and
// difference are totalled in the footer, since an average price has no meaningful sum.
constexpr GridColumn kDbdColumns[] = {
    LC_STOCK_GOODS_COLUMNS,
    {.field = "CBJJ", .title = "成本均价", .width = 8, .shown = false, .cost = true},
    {.field = "DBCB", .title = "调拨成本", .width = 9, .shown = false, .footer = true, .cost = true},
    {.field = "DBCE", .title = "调拨差额", .width = 9, .shown = false, .footer = true, .cost = true},
    LC_STOCK_HIDDEN_COLUMNS,
    {.field = "RKRQ", .shown = false},
    {.field = "DWBM", .shown = false},
    {.field = "DWMC", .shown = false},
};

// Only the receiving warehouse sets everyWarehouse; the sending one keeps the default.
constexpr BillHeaderField kHeader[] = {
    {.kind = BillHeaderField::Kind::Warehouse,
     .field = "DCCKBM",
     .nameField = "DCCKMC",
     .caption = "调出仓库：",
     .objectName = "DBLookupComboboxEh_DCCK",
     .width = 10,
     .hotKeyAction = "focusWarehouseOut"},
    {.kind = BillHeaderField::Kind::Warehouse,
     .field = "DRCKBM",
     .nameField = "DRCKMC",
     .caption = "调入仓库：",
     .objectName = "DBLookupComboboxEh_DRCK",
     .width = 10,
     .hotKeyAction = "focusWarehouseIn",
     .everyWarehouse = true},
};

constexpr BillLayout kDbdLayout{.columns = kDbdColumns, .header = kHeader};

// Section and key of the remembered price kind in the default ini. SYJG is also the name of the
// bill field that holds it.
const QString kSection = QStringLiteral("DBD");
const QString kKey = QStringLiteral("SYJG");
} // namespace

TFormKC_DBD::TFormKC_DBD(TFormDM& dm, Interaction& ui, QWidget* parent)
    : TStockBillWindow(dm, ui, transferBill(), kDbdLayout, parent)
{
    setObjectName(QStringLiteral("FormKC_DBD"));
    QToolBar* bar = lineToolBar();

    bar->addSeparator();
    bar->addWidget(new QLabel(QStringLiteral("适用价格："), this));
    DBComboBox_JG = new QComboBox(this);
    DBComboBox_JG->setObjectName(QStringLiteral("DBComboBox_JG"));
    DBComboBox_JG->addItems(transferPriceKinds());
    DBComboBox_JG->setToolTip(
        QStringLiteral("若选择[成本价(即进价)],则该调拨单属[同价调拨单],否则属[异价或变价调拨单]。"));
    bar->addWidget(DBComboBox_JG);
    // With nothing remembered the ini read yields the cost kind. The result still passes through
    // startingPriceKind with the login state, so a remembered kind is not taken over unchecked.
    m_priceKind = startingPriceKind(m_dm.state(), m_dm.defaultIni().readString(kSection, kKey, costPriceKind()));
    if (mayTransferAtOtherPrice(m_dm.state())) {
        setWidgetTag(DBComboBox_JG, 9);
    } else {
        DBComboBox_JG->setEnabled(false); // for good: transfers at cost only
        setWidgetTag(DBComboBox_JG, 0);
    }
    applyPriceKind(m_priceKind);
    // QComboBox emits activated only when the user picks an item. The setCurrentText call in
    // applyPriceKind therefore does not come back here and reprice the lines of a bill that is
    // merely being opened.
    connect(DBComboBox_JG, &QComboBox::activated, this, [this] { DBComboBox_JGClick(DBComboBox_JG->currentText()); });

    bar->addSeparator();
    bar->addWidget(new QLabel(QStringLiteral("商品类别："), this));
    DBLookupComboboxEh_LB = goodsCategoryBox(this, m_dm.main());
    setWidgetTag(DBLookupComboboxEh_LB, 9);
    bar->addWidget(DBLookupComboboxEh_LB);
    btALL = new QPushButton(QStringLiteral("全部调拨"), this);
    btALL->setObjectName(QStringLiteral("btALL"));
    setWidgetTag(btALL, 9);
    bar->addWidget(btALL);
    connect(btALL, &QPushButton::clicked, this, &TFormKC_DBD::btALLClick);

    bar->addSeparator();
    bar->addWidget(new QLabel(QStringLiteral("串号卡号："), this));
    Edit_CHKH = new QLineEdit(this);
    Edit_CHKH->setObjectName(QStringLiteral("Edit_CHKH"));
    Edit_CHKH->setMaximumWidth(170);
    keepDigitsVisible(Edit_CHKH, 16); // an IMEI and a digit to spare
    setWidgetTag(Edit_CHKH, KeepEnterTag);
    bar->addWidget(Edit_CHKH);
    connect(Edit_CHKH, &QLineEdit::returnPressed, this, &TFormKC_DBD::Edit_CHKHEnter);

    // Stays empty until the QR watch below gives it a text.
    lbMessage = new QLabel(this);
    lbMessage->setObjectName(QStringLiteral("lbMessage"));
    lbMessage->setStyleSheet(QStringLiteral("color: red;"));
    addHeaderWidget(lbMessage);

    // "参考[&K]": a receipt or another transfer.
    auto* tbCK = new QToolButton(this);
    tbCK->setObjectName(QStringLiteral("tbCK"));
    tbCK->setText(QStringLiteral("参考[&K]"));
    tbCK->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(tbCK);
    const QList<CopySource> sources = copySourcesFor(QStringLiteral("DBD"));
    // The index is handed to copyFrom, which fetches the same source list again, so the order of
    // that list decides what each entry copies: 0 is the receipt, 1 the other transfer.
    for (int i = 0; i < sources.size(); ++i) {
        QAction* a = menu->addAction(sources.at(i).menuCaption);
        a->setObjectName(i == 0 ? QStringLiteral("PopupMenu1_RKD") : QStringLiteral("PopupMenu1_DBD"));
        connect(a, &QAction::triggered, this, [this, i] { copyFrom(i); });
    }
    tbCK->setMenu(menu);
    // Goes in front of the toolbar's third action. On a shorter toolbar value(2) is null, and Qt
    // then appends the button at the end.
    QAction* ck = ToolBar1->insertWidget(ToolBar1->actions().value(2), tbCK);
    ck->setProperty(kEditsLines, true);
    // The price kind and the confirmation follow the bill.
    binder().watch({QStringLiteral("SYJG")}, [this] {
        const BillDocument& doc = m_controller.document();
        if (doc.isOpen() && !doc.text(QStringLiteral("SYJG")).isEmpty())
            applyPriceKind(doc.text(QStringLiteral("SYJG")));
    });
    binder().watch({QStringLiteral("QR")}, [this] {
        const BillDocument& doc = m_controller.document();
        if (!doc.isOpen())
            return;
        // The label is blank for a new bill and wherever confirmation of transfers is switched
        // off. Otherwise QR 'T' shows as received and any other value as not yet received.
        const bool confirming = m_dm.state().confirmTransferIn && !doc.isNew();
        lbMessage->setText(!confirming ? QString()
                           : doc.text(QStringLiteral("QR")) == QLatin1String("T") ? QStringLiteral("【已确认收货】")
                                                                                  : QStringLiteral("【未确认收货】"));
    });
    SetState();
}

TFormKC_DBD::~TFormKC_DBD()
{
    // Opening a bill can change m_priceKind through the SYJG watch without writing the ini, so the
    // current kind is written once more on closing.
    rememberPriceKind();
}

void TFormKC_DBD::rememberPriceKind()
{
    // This also runs in the destructor, where an escaping exception would end the program.
    try {
        m_dm.defaultIni().writeString(kSection, kKey, m_priceKind);
    } catch (const std::exception&) {
        // not remembered; the next window starts at cost
    }
}

void TFormKC_DBD::applyPriceKind(const QString& kind)
{
    // A kind that is not in the list falls back to cost. Without this, the combo would ignore the
    // unknown text and go on showing a kind other than the one in m_priceKind.
    m_priceKind = transferPriceKinds().contains(kind) ? kind : costPriceKind();
    DBComboBox_JG->setCurrentText(m_priceKind);
    lineEntry().setSalePriceColumn(transferSaleColumn(m_priceKind));
}

void TFormKC_DBD::DBComboBox_JGClick(const QString& kind)
{
    if (!mayTransferAtOtherPrice(m_dm.state()))
        return;
    applyPriceKind(kind);
    rememberPriceKind();
    // By now the kind is applied and remembered, so a choice made on a bill that cannot be edited
    // changes the window's kind but none of its lines.
    if (!editable())
        return;
    DBGridEh1->commitEditor();
    try {
        repriceTransfer(m_dm.main(), m_controller.document(), m_priceKind, &m_ui);
    } catch (const db::DbError& e) {
        m_ui.message(QStringLiteral("提示："), e.message(), MsgIcon::Warning);
    }
}

void TFormKC_DBD::fillNewBill()
{
    // A new bill takes the window's price kind.
    BillDocument& doc = m_controller.document();
    if (doc.text(QStringLiteral("SYJG")) != m_priceKind)
        doc.setValue(QStringLiteral("SYJG"), m_priceKind);
    // Called directly as well, because a bill that already holds this kind has no value set above
    // that could prompt the watch.
    applyPriceKind(m_priceKind);
}

void TFormKC_DBD::prepareGrid()
{
    // The base call comes first so that showing DJ below has the last word on its visibility.
    TStockBillWindow::prepareGrid();
    // The price stays visible to a user who may transfer at sale prices.
    if (m_dm.state().hideCost && mayTransferAtOtherPrice(m_dm.state()))
        m_controller.document().lines().setVisible(QStringLiteral("DJ"), true);
}

void TFormKC_DBD::btALLClick()
{
    if (!editable())
        return;
    DBGridEh1->commitEditor();
    BillDocument& doc = m_controller.document();
    // The lines come from the sending warehouse's stock, so without that warehouse there is
    // nothing to list. The user is told and the focus moves to its combo, if the header has one.
    if (doc.text(QStringLiteral("DCCKBM")).isEmpty()) {
        m_ui.message(QStringLiteral("提示："), QStringLiteral("请先填写[调出仓库]！"), MsgIcon::Warning);
        if (QComboBox* out = headerCombo(QStringLiteral("DCCKBM")))
            out->setFocus();
        return;
    }
    try {
        transferAll(m_dm.main(), doc, DBLookupComboboxEh_LB->currentData().toString(), m_priceKind, &m_ui);
    } catch (const db::DbError& e) {
        m_ui.message(QStringLiteral("提示："), e.message(), MsgIcon::Warning);
    }
}

void TFormKC_DBD::Edit_CHKHEnter()
{
    const QString text = Edit_CHKH->text().trimmed();
    if (!editable() || text.isEmpty())
        return;
    DBGridEh1->commitEditor();
    try {
        lineEntry().scan(-1, text);
    } catch (const db::DbError& e) {
        m_ui.message(QStringLiteral("提示："), e.message(), MsgIcon::Warning);
    }
    // Cleared after a database error too, so the next scan is not appended to the old text.
    Edit_CHKH->clear();
}

void TFormKC_DBD::copyFrom(int source)
{
    if (!editable())
        return;
    const QList<CopySource> sources = copySourcesFor(QStringLiteral("DBD"));
    if (source < 0 || source >= sources.size())
        return;
    DBGridEh1->commitEditor();
    const PickerContext ctx{m_dm.main(), m_dm.state(), m_ui, this};
    try {
        // The last argument of the derivation is true only for source 0, the receipt, so lines
        // from a receipt and from another transfer can be priced differently under the same price
        // kind.
        copyFromChosenBill(ctx, m_controller.document(), sources.at(source), &m_dm.defaultIni(),
                           transferCopyDerivation(m_dm.main(), m_priceKind, source == 0));
    } catch (const db::DbError& e) {
        m_ui.message(QStringLiteral("提示："), e.message(), MsgIcon::Warning);
    }
}

void TFormKC_DBD::runHotKey(const QString& action)
{
    // Only the scan box is handled here. Other actions, such as focusWarehouseOut from the header
    // fields, go on to the base window.
    if (action == QLatin1String("focusScan")) {
        Edit_CHKH->setFocus();
        return;
    }
    TStockBillWindow::runHotKey(action);
}

} // namespace lc::stock
