#include "settlement/forms/JS_HXDForm.h"

#include "bills/forms/PartnerPanel.h"
#include "bills/forms/HeaderBinder.h"
#include "bills/forms/PartnerBillHeader.h"
#include "core/DataModule.h"
#include "core/Interaction.h"
#include "core/LinePricing.h"
#include "core/RecordSet.h"
#include "core/forms/DataGrid.h"
#include "settlement/SettlementBills.h"
#include "settlement/forms/JS_SKDForm.h"

#include <QAction>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolBar>
#include <QVBoxLayout>

#include <tuple>

namespace lc::settlement {

using bills::BillDocument;
using bills::PartnerBillHeader;

TFormJS_HXD::TFormJS_HXD(TFormDM& dm, Interaction& ui, QWidget* parent)
    : TBillWindow(dm, ui, writeOffBill(), parent)
{
    setObjectName(QStringLiteral("FormJS_HXD"));
    auto* root = static_cast<QVBoxLayout*>(layout());
    BillDocument& doc = m_controller.document();
    m_header = new PartnerBillHeader(dm, ui, doc, binder(), this, {});
    m_header->settlement()->hide();
    headerRow()->insertWidget(0, m_header->partner());
    if (QAction* dc = ToolBar1->findChild<QAction*>(QStringLiteral("tbDC")))
        dc->setVisible(false); // a write-off is not exported

    auto* row2 = new QHBoxLayout;
    PartnerBillHeader::labelled(row2, "部门：", m_header->department());
    PartnerBillHeader::labelled(row2, "经办人：", m_header->handler());
    ComboBox_LX = PartnerBillHeader::combo(this, "ComboBox_LX", 10);
    ComboBox_LX->addItems(writeOffKindCaptions());
    PartnerBillHeader::labelled(row2, "核销类型：", ComboBox_LX);
    row2->addStretch(1);
    root->insertLayout(2, row2);

    auto* row3 = new QHBoxLayout;
    stLeft = PartnerBillHeader::amount(this, "stLeft");
    PartnerBillHeader::labelled(row3, "左方核销：", stLeft);
    stRight = PartnerBillHeader::amount(this, "stRight");
    PartnerBillHeader::labelled(row3, "右方核销：", stRight);
    row3->addStretch(1);
    root->insertLayout(root->count() - 1, row3);

    // Each side has its automatic assignment and its refresh; 刷新[&R]
    // builds both sides again.
    const QList<std::tuple<const char*, const char*, void (TFormJS_HXD::*)()>> actions = {
        {"tbAuto1", "自动分配(左)", &TFormJS_HXD::tbAuto1Click},
        {"tbRefresh1", "刷新(左)", &TFormJS_HXD::tbRefresh1Click},
        {"tbAuto2", "自动分配(右)", &TFormJS_HXD::tbAuto2Click},
        {"tbRefresh2", "刷新(右)", &TFormJS_HXD::tbRefresh2Click},
        {"tbRefresh", "刷新[&R]", &TFormJS_HXD::tbRefreshClick}};
    for (const auto& [name, text, handler] : actions) {
        QAction* a = lineToolBar()->addAction(QString::fromUtf8(text));
        a->setObjectName(QLatin1String(name));
        a->setProperty(kEditsLines, true);
        connect(a, &QAction::triggered, this, handler);
    }

    RecordSet& lines = doc.lines();
    const QList<std::pair<const char*, const char*>> titles = {
        {"POS", "方向"},        {"XH", "序号"},         {"DJRQ", "单据日期"}, {"DJID", "单据编号"},
        {"ZY", "摘要"},         {"YJS", "应结算金额"},  {"EJS", "已结算金额"}, {"WJS", "未结算金额"},
        {"XJS", "本次核销金额"}, {"BMMC", "部门"},       {"JBRMC", "经办人"},   {"ZDR", "制单人"},
        {"SHR", "审核人"},      {"BZ", "备注"}};
    for (const auto& [field, title] : titles)
        lines.setLabel(QString::fromLatin1(field), QString::fromUtf8(title));
    for (const char* f : {"ID", "DJLX"})
        lines.setVisible(QString::fromLatin1(f), false);
    for (const char* f : {"POS", "XH", "DJRQ", "DJID", "ZY", "YJS", "EJS", "WJS", "BMMC", "JBRMC", "ZDR", "SHR", "BZ"})
        lines.setReadOnly(QString::fromLatin1(f), true);
    lines.setDisplayFormat(QStringLiteral("DJRQ"), QStringLiteral("yyyy/MM/dd"));
    attachNumericEntry(lines, {QStringLiteral("XJS")}, QStringLiteral("本次核销金额"));
    lines.beforeInsert([this](RecordSet&, int) { return m_building ? Verdict::accept() : Verdict::refuse(); });

    binder().index(ComboBox_LX, QStringLiteral("LX")); // stored before the sides are built again
    connect(m_header->partner(), &bills::PartnerPanel::partnerTaken, this, [this] { rebuild(); });
    connect(ComboBox_LX, &QComboBox::activated, this, &TFormJS_HXD::ComboBox_LXChange);
    connect(&lines, &RecordSet::valueChanged, this, &TFormJS_HXD::showTotals);
    SetState();
}

void TFormJS_HXD::showTotals()
{
    const BillDocument& doc = m_controller.document();
    auto text = [](const Decimal& d) { return d.isZero() ? QString() : d.rounded(2).toString(2); };
    stLeft->setText(text(allocatedTotal(doc, 1)));
    stRight->setText(text(allocatedTotal(doc, 2)));
}

void TFormJS_HXD::rebuild(int side)
{
    if (!editable())
        return;
    DBGridEh1->commitEditor();
    m_building = true;
    try {
        buildWriteOffSides(m_dm.main(), m_controller.document(), side);
    } catch (const std::exception& e) {
        m_ui.message(QStringLiteral("提示："), QString::fromLocal8Bit(e.what()), MsgIcon::Warning);
    }
    m_building = false;
    showTotals();
}

void TFormJS_HXD::ComboBox_LXChange()
{
    rebuild();
}

void TFormJS_HXD::tbRefreshClick()
{
    rebuild();
}

void TFormJS_HXD::tbRefresh1Click()
{
    rebuild(1);
}

void TFormJS_HXD::tbRefresh2Click()
{
    rebuild(2);
}

void TFormJS_HXD::tbAuto1Click()
{
    if (!editable())
        return;
    DBGridEh1->commitEditor();
    autoAssignWriteOff(m_controller.document(), 1);
    showTotals();
}

void TFormJS_HXD::tbAuto2Click()
{
    if (!editable())
        return;
    DBGridEh1->commitEditor();
    autoAssignWriteOff(m_controller.document(), 2);
    showTotals();
}

void TFormJS_HXD::billShown()
{
    ComboBox_LX->setEnabled(editable());
    showTotals();
}

void TFormJS_HXD::prepareGrid()
{
    designedListWidths(DBGridEh1);
    try {
        DBGridEh1->applyGridLayout(m_dm.main(), m_dm.state(), QStringLiteral("HXD"), QString());
    } catch (const std::exception&) {
        // the designed layout stays
    }
    // The kind of each listed document beside its number: a sale and a
    // return of the same day look alike otherwise.
    const int kindColumn = DBGridEh1->columnOf(QStringLiteral("DJLXMC"));
    const int numberColumn = DBGridEh1->columnOf(QStringLiteral("DJID"));
    if (kindColumn >= 0 && numberColumn >= 0
        && DBGridEh1->columnPosition(kindColumn) != DBGridEh1->columnPosition(numberColumn) + 1)
        DBGridEh1->moveColumn(kindColumn, DBGridEh1->columnPosition(numberColumn) + 1);
    DBGridEh1->markEditableColumns();
    DBGridEh1->setGridFooter(QStringLiteral("DJID"), {}, true);
    DBGridEh1->setFooterLabelText(QString());
}

void TFormJS_HXD::runHotKey(const QString& action)
{
    if (!m_header->runHotKey(action, {{"focusDepartment", m_header->department()},
                                      {"focusSummary", Edit_ZY},
                                      {"focusRemark", Edit_BZ}}))
        TBillWindow::runHotKey(action);
}

} // namespace lc::settlement
