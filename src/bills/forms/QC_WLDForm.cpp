#include "bills/forms/QC_WLDForm.h"

#include "bills/OpeningBills.h"
#include "core/DataModule.h"
#include "core/forms/DataGrid.h"

#include <QLabel>
#include <QLayout>

namespace lc::bills {

TFormQC_WLD::TFormQC_WLD(TFormDM& dm, Interaction& ui, QWidget* parent)
    : TBillWindow(dm, ui, openingPartnerBill(), parent)
{
    setObjectName(QStringLiteral("FormQC_WLD"));
    RecordSet& lines = m_controller.document().lines();
    const QList<std::pair<const char*, const char*>> titles = {
        {"XH", "序号"},          {"DJLX", "单据类型"},      {"DJID", "单据编号"},     {"DJRQ", "开单日期"},
        {"DWBM", "往来单位|编码"}, {"DWMC", "往来单位|名称"}, {"KXLX", "款项类型"},     {"YJS", "应结算金额"},
        {"EJS", "已结算金额"},    {"WJS", "未结算金额"},     {"JSQZ", "结算期至"},     {"BMMC", "部门"},
        {"JBRMC", "经办人"},      {"BZ", "备注"}};
    for (const auto& [field, title] : titles)
        lines.setLabel(QString::fromLatin1(field), QString::fromUtf8(title));
    for (const char* f : {"ID", "DJLX", "DJID", "DJRQ", "ZY", "ZDR", "SHR"})
        lines.setVisible(QString::fromLatin1(f), false);
    for (const char* f : {"XH", "DWMC"})
        lines.setReadOnly(QString::fromLatin1(f), true);
    for (const char* f : {"DJRQ", "JSQZ"})
        lines.setDisplayFormat(QString::fromLatin1(f), QStringLiteral("yyyy/MM/dd"));
    headerRow()->addStretch(1);
    auto* note = new QLabel(
        QStringLiteral("当[款项类型]为[累计消费]时,[应结算金额]、[已结算金额]及[结算期至]没有意义,[未结算金额]表示[累计消费]。\n"
                       "当[款项类型]为[会员充值]时,[应结算金额]表示[累计充值]、[已结算金额]表示[累计消费],[未结算金额]表示[当前余额],[结算期至]没有意义。\n"
                       "当[款项类型]为[会员积分]时,[应结算金额]表示[累计积分]、[已结算金额]表示[兑现积分],[未结算金额]表示[剩余积分],[结算期至]没有意义。"),
        this);
    note->setWordWrap(true);
    layout()->addWidget(note);
}

void TFormQC_WLD::prepareGrid()
{
    try {
        DBGridEh1->applyGridLayout(m_dm.main(), m_dm.state(), m_controller.descriptor().kind, QString());
    } catch (const std::exception&) {
        // the designed layout stays
    }
    DBGridEh1->markEditableColumns();
    DBGridEh1->setGridFooter(QStringLiteral("DWBM"), {QStringLiteral("WJS")}, true);
    DBGridEh1->setButtonColumn(QStringLiteral("DWBM"));
}

} // namespace lc::bills
