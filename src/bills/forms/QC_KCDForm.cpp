#include "bills/forms/QC_KCDForm.h"

#include "bills/OpeningBills.h"
#include "core/DataModule.h"
#include "core/LoginState.h"
#include "core/Lookups.h"
#include "core/forms/DataGrid.h"
#include "core/forms/FormHelpers.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>

namespace lc::bills {

TFormQC_KCD::TFormQC_KCD(TFormDM& dm, Interaction& ui, QWidget* parent)
    : TBillWindow(dm, ui, openingStockBill(), parent)
{
    setObjectName(QStringLiteral("FormQC_KCD"));
    headerRow()->addWidget(new QLabel(QStringLiteral("仓库："), this));
    ComboBox_CK = new QComboBox(this);
    ComboBox_CK->setObjectName(QStringLiteral("DBLookupComboboxEh_CK"));
    ComboBox_CK->setMinimumContentsLength(14);
    setWidgetTag(ComboBox_CK, 5);
    try {
        for (const ListRow& row : openWarehouseList(dm.main(), dm.state(), ListMode::Permitted))
            ComboBox_CK->addItem(row.code + QLatin1Char(' ') + row.plainName, row.code);
    } catch (const std::exception&) {
    }
    ComboBox_CK->setCurrentIndex(-1);
    headerRow()->addWidget(ComboBox_CK);
    headerRow()->addStretch(1);
    connect(ComboBox_CK, &QComboBox::activated, this, &TFormQC_KCD::DBLookupComboboxEh_CKKeyValueChanged);

    RecordSet& lines = m_controller.document().lines();
    const QList<std::pair<const char*, const char*>> titles = {
        {"XH", "序号"},     {"SPBM", "商品编码"},  {"SPMC", "商品名称"},       {"PZMC", "配置"},
        {"CDMC", "产地"},   {"YSBM", "颜色|编码"}, {"YSMC", "颜色|名称"},      {"JLDW", "单位"},
        {"CHKH", "串号卡号"}, {"SL", "数量"},       {"DJ", "单价"},            {"JE", "金额"},
        {"DWBM", "供货商|编码"}, {"DWMC", "供货商|名称"}};
    for (const auto& [field, title] : titles)
        lines.setLabel(QString::fromLatin1(field), QString::fromUtf8(title));
    for (const char* f : {"SPMC", "PZMC", "CDMC", "YSMC", "DWMC", "JLDW", "XH"})
        lines.setReadOnly(QString::fromLatin1(f), true);
    for (const char* f : {"ID", "SXBM", "SXMC"})
        lines.setVisible(QString::fromLatin1(f), false);
}

void TFormQC_KCD::prepareGrid()
{
    try {
        DBGridEh1->applyGridLayout(m_dm.main(), m_dm.state(), m_controller.descriptor().kind, QStringLiteral("[DJ][JE]"));
    } catch (const std::exception&) {
        // the designed layout stays
    }
    DBGridEh1->markEditableColumns();
    DBGridEh1->setGridFooter(QStringLiteral("SPBM"), {QStringLiteral("SL"), QStringLiteral("JE")}, true);
    for (const char* f : {"SPBM", "YSBM", "CHKH", "DWBM"})
        DBGridEh1->setButtonColumn(QString::fromLatin1(f));
}

void TFormQC_KCD::readHeader()
{
    TBillWindow::readHeader();
    const QString code = m_controller.document().text(QStringLiteral("CKBM"));
    ComboBox_CK->setCurrentIndex(ComboBox_CK->findData(code));
}

void TFormQC_KCD::DBLookupComboboxEh_CKKeyValueChanged()
{
    BillDocument& doc = m_controller.document();
    if (!doc.isOpen() || doc.isApproved() || ComboBox_CK->currentIndex() < 0)
        return;
    const QString code = ComboBox_CK->currentData().toString();
    m_dm.state().defaultWarehouse = code;
    doc.setValue(QStringLiteral("CKBM"), code);
    doc.setValue(QStringLiteral("CKMC"), getNameByCode(m_dm.main(), QStringLiteral("BM_CK"), code));
}

} // namespace lc::bills
