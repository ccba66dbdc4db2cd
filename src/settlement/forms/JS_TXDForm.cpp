/*
 * Builds the window that charges prepaid expenses to a chosen account, one amount per open prepaid
 * line. A new bill gets its lines from fetchOpenPrepaidLines, and of the titled columns XTX alone
 * is left open for typing. The account chosen in the header is written by setSubject into the
 * header record, and the binder shows its code and name. Database failures while filling or
 * choosing are reported in a message, and the window stays open.
 */
#include "settlement/forms/JS_TXDForm.h"
#include "core/db/DbError.h"

#include "bills/BillDocument.h"
#include "bills/forms/HeaderBinder.h"
#include "bills/forms/PartnerBillHeader.h"
#include "core/DataModule.h"
#include "core/Interaction.h"
#include "core/NumericEntry.h"
#include "core/RecordSet.h"
#include "core/forms/DataGrid.h"
#include "core/forms/MemoBox.h"
#include "settlement/OtherBills.h"
#include "settlement/PrepaidBills.h"
#include "settlement/forms/HeaderBoxes.h"

#include <QAction>
#include <QComboBox>
#include <QToolBar>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace lc::settlement {

using bills::BillDocument;
using bills::PartnerBillHeader;

TFormJS_TXD::TFormJS_TXD(TFormDM& dm, Interaction& ui, QWidget* parent)
    : TBillWindow(dm, ui, amortisationBill(), parent)
{
    setObjectName(QStringLiteral("FormJS_TXD"));
    auto* root = static_cast<QVBoxLayout*>(layout());
    BillDocument& doc = m_controller.document();
    m_boxes = new HeaderBoxes(dm, doc, binder(), this);
    // The action is looked up by object name, and a tool bar without it is simply left as it is.
    if (QAction* dc = ToolBar1->findChild<QAction*>(QStringLiteral("tbDC")))
        dc->setVisible(false); // no export
    headerRow()->addStretch(1);

    DBLookupComboboxEh_KM = PartnerBillHeader::combo(this, "DBLookupComboboxEh_KM", 24);
    // A failed read leaves the account list empty, and the window still opens.
    try {
        // Each entry shows code and name but carries the code alone as its data: code 5502 with
        // name X reads "5502 X" and hands "5502" to setSubject.
        for (const SubjectRow& r : accountsOfRoles(dm.main(), amortisationRoles()))
            DBLookupComboboxEh_KM->addItem(r.code + QLatin1Char(' ') + r.name, r.code);
    } catch (const std::exception&) {
    }
    stKMQC = new QLabel(this);
    auto* row2 = new QHBoxLayout;
    PartnerBillHeader::labelled(row2, "摊销帐户：", DBLookupComboboxEh_KM);
    row2->addWidget(stKMQC);
    PartnerBillHeader::labelled(row2, "部门：", m_boxes->department());
    PartnerBillHeader::labelled(row2, "经办人：", m_boxes->handler());
    row2->addStretch(1);
    root->insertLayout(2, row2);

    RecordSet& lines = doc.lines();
    const QList<std::pair<const char*, const char*>> titles = {
        {"XH", "序号"},          {"DJID", "单据编号"},        {"DJRQ", "开单日期"},      {"ZY", "摘要"},
        {"KMBM", "费用(科目)编码"}, {"KMQC", "费用(科目)全称"}, {"DTX", "待摊销金额"},     {"ETX", "已摊销金额"},
        {"WTX", "未摊销金额"},    {"XTX", "本次摊销金额"},     {"BMMC", "部门"},          {"JBRMC", "经办人"},
        {"ZDR", "制单人"},        {"SHR", "审核人"},           {"BZ", "备注"}};
    // One pass sets both title and write protection: the second argument is true for every listed
    // field except XTX, so a field added to this table becomes read-only unless the condition is
    // changed too.
    for (const auto& [field, title] : titles) {
        lines.setLabel(QLatin1String(field), QString::fromUtf8(title));
        lines.setReadOnly(QLatin1String(field), QLatin1String(field) != QLatin1String("XTX"));
    }
    // These fields stay in the record set and are merely hidden from the grid.
    for (const char* f : {"ID", "KM1BM", "KM2BM", "KM3BM"})
        lines.setVisible(QLatin1String(f), false);
    lines.setDisplayFormat(QStringLiteral("DJRQ"), QStringLiteral("yyyy/MM/dd"));
    attachNumericEntry(lines, {QStringLiteral("XTX")}, QStringLiteral("本次摊销金额"));

    // `activated` fires when the user picks an entry, not when code changes the index, so the
    // binder can show a bill's account without triggering a write. A bill that is not editable is
    // left alone.
    connect(DBLookupComboboxEh_KM, &QComboBox::activated, this, [this] {
        if (!editable() || DBLookupComboboxEh_KM->currentIndex() < 0)
            return;
        try {
            // The header is a record set too, and its row 0 holds the bill's head; the empty
            // prefix addresses the plain KMBM and KMQC fields bound below.
            setSubject(m_dm.main(), m_controller.document().header(), 0, QString(),
                       DBLookupComboboxEh_KM->currentData().toString());
        } catch (const std::exception& e) {
            m_ui.message(QStringLiteral("提示："), db::failureText(e), MsgIcon::Warning);
        }
    });
    binder().codeShown(DBLookupComboboxEh_KM, QStringLiteral("KMBM"));
    binder().text(stKMQC, QStringLiteral("KMQC"));
    SetState();
}

// A failed fetch is reported here and not passed on, so the caller continues with the new bill.
void TFormJS_TXD::fillNewBill()
{
    // A new bill lists the open prepaid lines once.
    try {
        fetchOpenPrepaidLines(m_dm.main(), m_controller.document());
    } catch (const std::exception& e) {
        m_ui.message(QStringLiteral("提示："), db::failureText(e), MsgIcon::Warning);
    }
}

void TFormJS_TXD::prepareGrid()
{
    const QList<std::pair<const char*, int>> widths = {{"XH", 36},   {"DJID", 120}, {"DJRQ", 76},  {"ZY", 150},
                                                       {"KMBM", 100}, {"KMQC", 150}, {"DTX", 80},   {"ETX", 80},
                                                       {"WTX", 80},  {"XTX", 90},   {"BMMC", 70},  {"JBRMC", 60}};
    // Designed widths come before applyGridLayout, so that a stored layout can override them.
    // Names without a column in the grid give a negative index and are passed over.
    for (const auto& [field, width] : widths)
        if (const int c = DBGridEh1->columnOf(QLatin1String(field)); c >= 0)
            DBGridEh1->setColumnWidth(c, width);
    try {
        DBGridEh1->applyGridLayout(m_dm.main(), m_dm.state(), QStringLiteral("TXD"), QString());
    } catch (const std::exception&) {
        // the designed layout stays
    }
    // Runs after the layout step whether or not that step failed, so the marking is applied to the
    // columns as finally arranged.
    DBGridEh1->markEditableColumns();
    DBGridEh1->setFooterLabelText(QStringLiteral("合 计"));
}

void TFormJS_TXD::runHotKey(const QString& action)
{
    // The amount column lies in the grid, so it is reached through focusLineColumn and not through
    // the widget table below.
    if (action == QLatin1String("focusAmountColumn")) {
        focusLineColumn(QStringLiteral("XTX"));
        return;
    }
    const QList<std::pair<const char*, QWidget*>> focus = {{"focusAccount", DBLookupComboboxEh_KM},
                                                           {"focusDepartment", m_boxes->department()},
                                                           {"focusHandler", m_boxes->handler()},
                                                           {"focusSummary", Edit_ZY},
                                                           {"focusRemark", Edit_BZ}};
    for (const auto& [name, widget] : focus)
        if (action == QLatin1String(name)) {
            widget->setFocus();
            return;
        }
    // Actions that match no name here are left to the base window.
    TBillWindow::runHotKey(action);
}

} // namespace lc::settlement
