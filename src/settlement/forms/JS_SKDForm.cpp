/*
 * Runs receipts and payments through one window class, with a MoneyBillKind choosing the bill
 * description, the captions and some widget names. Taking a partner or refreshing has
 * buildMoneyBillList fill the lines with open documents, and amounts then go into XJS by typing or
 * by autoAllocate. The header field BJ holds T for an advance; billShown reads it to set the tick,
 * the reduction box and the total. As in the write-off window, m_building must be set while lines
 * are built, since other inserts are refused.
 */
#include "settlement/forms/JS_SKDForm.h"
#include "core/db/DbError.h"

#include "bills/forms/PartnerPanel.h"
#include "bills/forms/HeaderBinder.h"
#include "bills/forms/PartnerBillHeader.h"
#include "core/DataModule.h"
#include "core/Interaction.h"
#include "core/LoginState.h"
#include "core/NumericEntry.h"
#include "core/RecordSet.h"
#include "core/Rights.h"
#include "core/forms/DataGrid.h"
#include "core/forms/MemoBox.h"
#include "settlement/SettlementBills.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolBar>
#include <QVBoxLayout>

namespace lc::settlement {

using bills::BillDocument;
using bills::PartnerBillHeader;

TFormJS_SKD::TFormJS_SKD(TFormDM& dm, Interaction& ui, QWidget* parent)
    : TFormJS_SKD(dm, ui, receiptKind(), parent)
{
}

// Every kind but SKD is given the payment description, so a third kind would need its own branch
// here and at the widget names below.
TFormJS_SKD::TFormJS_SKD(TFormDM& dm, Interaction& ui, const MoneyBillKind& kind, QWidget* parent)
    : TBillWindow(dm, ui, kind.kind == QLatin1String("SKD") ? receiptBill() : paymentBill(), parent)
    , m_kind(kind)
{
    setObjectName(QStringLiteral("FormJS_") + kind.kind);
    auto* root = static_cast<QVBoxLayout*>(layout());
    BillDocument& doc = m_controller.document();
    m_header = new PartnerBillHeader(dm, ui, doc, binder(), this, m_controller.descriptor().settlementMethodTypes);
    headerRow()->insertWidget(0, m_header->partner());

    auto* row2 = new QHBoxLayout;
    PartnerBillHeader::labelled(row2, "部门：", m_header->department());
    PartnerBillHeader::labelled(row2, "经办人：", m_header->handler());
    CheckBox1 = new QCheckBox(kind.advanceLabel, this);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    row2->addWidget(CheckBox1);
    row2->addStretch(1);
    root->insertLayout(2, row2);

    auto* row3 = new QHBoxLayout;
    // The object name follows the kind, DBEdit_SS or DBEdit_SF, but the member is DBEdit_SS for
    // both; look the widget up by the right name from outside.
    DBEdit_SS = PartnerBillHeader::edit(this, kind.kind == QLatin1String("SKD") ? "DBEdit_SS" : "DBEdit_SF", 10);
    DBEdit_SS->setMaxLength(10);
    // The byte array behind constData() lives only until the end of this statement, so the pointer
    // is good for the call itself and no longer.
    PartnerBillHeader::labelled(row3, (kind.amountLabel + QStringLiteral("：")).toUtf8().constData(), DBEdit_SS);
    stSKHJ = PartnerBillHeader::amount(this, kind.kind == QLatin1String("SKD") ? "stSKHJ" : "stFKHJ");
    PartnerBillHeader::labelled(row3, (kind.totalLabel + QStringLiteral("：")).toUtf8().constData(), stSKHJ);
    DBEdit_TJ = PartnerBillHeader::edit(this, "DBEdit_TJ", 10);
    PartnerBillHeader::labelled(row3, "调减：", DBEdit_TJ);
    PartnerBillHeader::labelled(row3, "结算方式：", m_header->settlement());
    row3->addStretch(1);
    root->insertLayout(root->count() - 1, row3);

    QAction* refresh = lineToolBar()->addAction(QStringLiteral("刷新[&R]"));
    refresh->setObjectName(QStringLiteral("tbRefresh"));
    refresh->setProperty(kEditsLines, true);
    connect(refresh, &QAction::triggered, this, &TFormJS_SKD::tbRefreshClick);
    QAction* autoAllocation = lineToolBar()->addAction(QStringLiteral("自动分配[&K]"));
    autoAllocation->setObjectName(QStringLiteral("tbAuto"));
    autoAllocation->setProperty(kEditsLines, true);
    connect(autoAllocation, &QAction::triggered, this, &TFormJS_SKD::tbAutoClick);

    RecordSet& lines = doc.lines();
    const QList<std::pair<const char*, QString>> titles = {
        {"XH", QStringLiteral("序号")},       {"DJRQ", QStringLiteral("单据日期")}, {"DJID", QStringLiteral("单据编号")},
        {"ZY", QStringLiteral("摘要")},       {"YJS", QStringLiteral("应结算金额")}, {"EJS", QStringLiteral("已结算金额")},
        {"WJS", QStringLiteral("未结算金额")}, {"XJS", kind.lineLabel},             {"BMMC", QStringLiteral("部门")},
        {"JBRMC", QStringLiteral("经办人")},  {"ZDR", QStringLiteral("制单人")},    {"SHR", QStringLiteral("审核人")},
        {"BZ", QStringLiteral("备注")}};
    for (const auto& [field, title] : titles)
        lines.setLabel(QString::fromLatin1(field), title);
    for (const char* f : {"ID", "DJLX"})
        lines.setVisible(QString::fromLatin1(f), false);
    // XJS is left out on purpose: it is the amount the operator types. The other listed columns
    // come from the open documents.
    for (const char* f : {"XH", "DJRQ", "DJID", "ZY", "YJS", "EJS", "WJS", "BMMC", "JBRMC", "ZDR", "SHR", "BZ"})
        lines.setReadOnly(QString::fromLatin1(f), true);
    lines.setDisplayFormat(QStringLiteral("DJRQ"), QStringLiteral("yyyy/MM/dd"));
    attachNumericEntry(lines, {QStringLiteral("XJS")}, kind.lineLabel);
    lines.beforeInsert([this](RecordSet&, int) {
        // Lines come only from the list of open documents.
        return m_building ? Verdict::accept() : Verdict::refuse();
    });

    bills::HeaderBinder& b = binder();
    b.money(DBEdit_SS, QStringLiteral("ZJE"), kind.amountLabel);
    b.money(DBEdit_TJ, QStringLiteral("TJE"), QStringLiteral("调减"));
    // The tick, the reduction box and the total depend on BJ, so a change of that field runs
    // billShown again.
    b.watch({QStringLiteral("BJ")}, [this] { billShown(); });
    connect(m_header->partner(), &bills::PartnerPanel::partnerTaken, this, &TFormJS_SKD::tbRefreshClick);
    // The clicked signal comes from the operator's action and not from setChecked, so billShown
    // can set the tick without starting CheckBox1Click.
    connect(CheckBox1, &QCheckBox::clicked, this, &TFormJS_SKD::CheckBox1Click);
    // An allocation taken back shows the partner's open documents again,
    // the amounts it released among them, to be allocated anew.
    connect(btNotOK, &QPushButton::clicked, this, [this] {
        // Slots run in the order they were connected, so whatever the base constructor tied to
        // this button has run by now. A bill still approved at this point, or an advance, is not
        // listed again.
        const BillDocument& d = m_controller.document();
        if (d.isOpen() && !d.isApproved() && d.text(QStringLiteral("BJ")) != QLatin1String("T"))
            tbRefreshClick();
    });
    connect(&lines, &RecordSet::valueChanged, this, &TFormJS_SKD::showTotals);
    // 结算历程: only an advance is settled by other bills; on an allocation
    // the button does nothing.
    if (btJSLC) {
        // Drops every connection from this click to the window, the base's included. Otherwise an
        // inherited handler would also run on an allocation, and a second time on an advance.
        disconnect(btJSLC, &QPushButton::clicked, this, nullptr);
        connect(btJSLC, &QPushButton::clicked, this, [this] {
            if (m_controller.document().text(QStringLiteral("BJ")) == QLatin1String("T"))
                btJSLCClick();
        });
    }
    SetState();
}

void TFormJS_SKD::showTotals()
{
    // Summed from the document's lines at each call and not kept anywhere, so it can be called at
    // any time; a zero total leaves the label empty.
    const Decimal total = allocatedTotal(m_controller.document());
    stSKHJ->setText(total.isZero() ? QString() : total.rounded(2).toString(2));
}

void TFormJS_SKD::billShown()
{
    // An advance takes no reduction; the box and the tick follow the bill.
    const BillDocument& doc = m_controller.document();
    // A closed document counts as no advance, and its BJ is not read.
    const bool advance = doc.isOpen() && doc.text(QStringLiteral("BJ")) == QLatin1String("T");
    CheckBox1->setChecked(advance);
    CheckBox1->setEnabled(editable());
    // Mind the negation: checkOtherRight returning true for JETJ bars the reduction. On an advance
    // the box is barred whatever the right says.
    const bool reduction = !advance && !checkOtherRight(m_dm.state(), QStringLiteral("JETJ"), nullptr);
    DBEdit_TJ->setReadOnly(!reduction || !editable());
    // A barred box also drops out of the tab order. On a bill that is merely not editable it is
    // read-only but can still take the focus.
    DBEdit_TJ->setFocusPolicy(reduction ? Qt::StrongFocus : Qt::NoFocus);
    showTotals();
}

// Designed widths, so that 本次收款 (the one column typed) stays in sight at
// 1024x768; the operator's layout still wins.
void designedListWidths(DataGrid* grid)
{
    // The table serves the write-off window too. A field without a column in the given grid yields
    // -1 and is skipped, so entries such as POS do no harm here.
    const QList<std::pair<const char*, int>> widths = {
        {"POS", 40},  {"XH", 40},  {"DJID", 130}, {"DJLXMC", 80}, {"DJRQ", 80}, {"ZY", 130}, {"YJS", 88},
        {"EJS", 88}, {"WJS", 88}, {"XJS", 88},   {"BMMC", 70},   {"JBRMC", 60}, {"ZDR", 60}, {"SHR", 60}};
    for (const auto& [field, width] : widths)
        if (const int c = grid->columnOf(QLatin1String(field)); c >= 0)
            grid->setColumnWidth(c, width);
}

void TFormJS_SKD::prepareGrid()
{
    // Must come before applyGridLayout, whose widths are to win; when that call throws, these stay
    // in force.
    designedListWidths(DBGridEh1);
    try {
        DBGridEh1->applyGridLayout(m_dm.main(), m_dm.state(), m_kind.kind, QString());
    } catch (const std::exception&) {
        // the designed layout stays
    }
    // Done after the layout has been applied, so the marking works on the columns as they finally
    // stand.
    DBGridEh1->markEditableColumns();
    DBGridEh1->setGridFooter(QStringLiteral("DJID"), {QStringLiteral("XJS")}, true);
    DBGridEh1->setFooterLabelText(QStringLiteral("合 计"));
}

void TFormJS_SKD::CheckBox1Click()
{
    if (!editable())
        return;
    // setAdvance builds the list again for the new state of the tick, and beforeInsert would
    // refuse its rows without this flag.
    m_building = true;
    setAdvance(m_dm.main(), m_controller.document(), CheckBox1->isChecked());
    m_building = false;
    billShown(); // the list was built again
}

// Serves the toolbar action, a newly taken partner and the button that takes an approval back, so
// it checks for itself that the bill can be edited.
void TFormJS_SKD::tbRefreshClick()
{
    if (!editable())
        return;
    m_building = true;
    try {
        // A failure ends in a message and not in an exception to the caller; the insert guard is
        // closed and the window redrawn on both paths.
        buildMoneyBillList(m_dm.main(), m_controller.document());
    } catch (const std::exception& e) {
        m_ui.message(QStringLiteral("提示："), db::failureText(e), MsgIcon::Warning);
    }
    m_building = false;
    billShown();
}

void TFormJS_SKD::tbAutoClick()
{
    if (!editable())
        return;
    // Stores an amount still being typed before the allocation reads the lines; left in the
    // editor, it would not be counted.
    DBGridEh1->commitEditor();
    autoAllocate(m_controller.document());
    billShown();
}

void TFormJS_SKD::runHotKey(const QString& action)
{
    // The amount column belongs to the lines and not to the header, so this action is dealt with
    // before the header is asked. What neither takes goes to the base window.
    if (action == QLatin1String("focusAmountColumn")) {
        focusLineColumn(QStringLiteral("XJS"));
        return;
    }
    if (!m_header->runHotKey(action, {{"focusReduction", DBEdit_TJ},
                                      {"focusAmount", DBEdit_SS},
                                      {"focusSettlementMethod", m_header->settlement()},
                                      {"focusDepartment", m_header->department()},
                                      {"focusSummary", Edit_ZY},
                                      {"focusRemark", Edit_BZ}}))
        TBillWindow::runHotKey(action);
}

// Payments differ only by the kind passed on; the behaviour is all in the shared constructor and
// methods, so a change there reaches both windows.
TFormJS_FKD::TFormJS_FKD(TFormDM& dm, Interaction& ui, QWidget* parent)
    : TFormJS_SKD(dm, ui, paymentKind(), parent)
{
}

} // namespace lc::settlement
