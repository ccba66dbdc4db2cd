#include "bills/forms/QC_KCDForm.h"

#include "bills/OpeningBills.h"
#include "core/DataModule.h"
#include "core/Interaction.h"
#include "core/LinePricing.h"
#include "core/LoginState.h"
#include "core/Pickers.h"
#include "core/db/Database.h"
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

    lines.onSetText({QStringLiteral("SPBM")}, [this](RecordSet&, const FieldChange& c) {
        return SQL_MXSPBMSetText(c.row, c.newValue.toString(), false) ? Verdict::accept() : Verdict::refuse();
    });
    connect(DBGridEh1, &DataGrid::buttonClicked, this, [this](int, const QString& field) {
        if (field == QLatin1String("SPBM"))
            DBGridEh1Columns1EditButtonClick();
    });
}

bool TFormQC_KCD::SQL_MXSPBMSetText(int row, const QString& text, bool fromPicker)
{
    RecordSet& lines = m_controller.document().lines();
    const QString code = text.trimmed();
    if (code.isEmpty())
        return lines.setValue(row, QStringLiteral("SPBM"), QVariant());
    const PickerContext ctx{m_dm.main(), m_dm.state(), m_ui, this};
    RecordSet goods;
    if (fromPicker) {
        goods.open(m_dm.main(), QStringLiteral("select * from BM_SP where BM=? and QY_FLAG='T' order by LB,BM"), {code});
    } else {
        goods.open(m_dm.main(),
                   QStringLiteral("select * from BM_SP where (TM=? or BM=? or JP like ?) and QY_FLAG='T' order by LB,BM"),
                   {code, code, QString(QLatin1Char('%') + code + QLatin1Char('%'))});
    }
    if (goods.rowCount() == 0) {
        if (fromPicker)
            return false; // a chosen code that is gone (or inactive) is not offered for adding again
        if (!m_ui.ask(QStringLiteral("提示："), QStringLiteral("无符合条件的商品,您打算现在添加吗?"), false))
            return false;
        QStringList selection{QStringLiteral("@@AddNewCode@@"), QStringLiteral("0")};
        if (!chooseGoods(ctx, selection) || selection.isEmpty())
            return false;
        return SQL_MXSPBMSetText(row, selection.first(), true);
    }
    if (goods.rowCount() > 1 && pickGoodsFromMatches(ctx, goods))
        return false; // the match list was cancelled
    const int chosen = goods.currentRow() < 0 ? 0 : goods.currentRow();
    takeGoods(row, goods.row(chosen));
    return true;
}

void TFormQC_KCD::takeGoods(int row, const RecordRow& goods)
{
    BillDocument& doc = m_controller.document();
    RecordSet& lines = doc.lines();
    {
        BillDocument::RecalcGuard quiet(doc);
        lines.setValue(row, QStringLiteral("SPBM"), goods.value(QStringLiteral("BM")));
        lines.setValue(row, QStringLiteral("SPMC"), goods.value(QStringLiteral("MC")));
        for (const char* f : {"PZMC", "CDMC", "SXBM", "SXMC", "JLDW"})
            lines.setValue(row, QString::fromLatin1(f), goods.value(QString::fromLatin1(f)));
        for (const char* f : {"YSBM", "YSMC", "CHKH"})
            lines.setValue(row, QString::fromLatin1(f), QVariant());
        lines.setValue(row, QStringLiteral("SL"), 1);
        if (canEnterColour(goods.text(QStringLiteral("SXBM")), nullptr, false)) {
            RecordSet colour;
            colour.open(m_dm.main(), QStringLiteral("select BM,MC from BM_YS where QY_FLAG='T' order by BM"));
            if (colour.rowCount() > 0) {
                lines.setValue(row, QStringLiteral("YSBM"), colour.row(0).value(QStringLiteral("BM")));
                lines.setValue(row, QStringLiteral("YSMC"), colour.row(0).value(QStringLiteral("MC")));
            }
        }
    }
    // With the totals on again, the purchase price sets the amount and the totals.
    lines.setValue(row, QStringLiteral("DJ"), goods.value(QStringLiteral("JJ")));
}

void TFormQC_KCD::DBGridEh1Columns1EditButtonClick()
{
    BillDocument& doc = m_controller.document();
    if (!doc.isOpen() || doc.isApproved())
        return;
    DBGridEh1->commitEditor();
    const PickerContext ctx{m_dm.main(), m_dm.state(), m_ui, this};
    QStringList selection;
    if (!chooseGoods(ctx, selection))
        return;
    RecordSet& lines = doc.lines();
    int row = lines.currentRow();
    if (row < 0)
        row = lines.appendRow();
    for (int i = 0; i < selection.size(); ++i) {
        if (i > 0)
            row = lines.appendRow();
        if (row < 0)
            return;
        SQL_MXSPBMSetText(row, selection.at(i), true);
    }
}

void TFormQC_KCD::runHotKey(const QString& action)
{
    if (action == QLatin1String("pickGoods"))
        DBGridEh1Columns1EditButtonClick();
    else
        TBillWindow::runHotKey(action);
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
