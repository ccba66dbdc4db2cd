/*
 * Runs the opening partner balance bill, where a line names a partner and the amounts settled and
 * unsettled. Text typed into the partner column and a code from the picker both end in
 * SQL_MXDWBMSetText, which finds the partner and fills the line's code, name, money type,
 * department and handler. The constructor sets up columns and connections, then opens the latest
 * bill; prepareGrid applies the operator's layout before adding the footer and the button column.
 */
#include "bills/forms/QC_WLDForm.h"

#include "bills/OpeningBills.h"
#include "core/DataModule.h"
#include "core/Interaction.h"
#include "core/Lookups.h"
#include "core/NumericEntry.h"
#include "core/Pickers.h"
#include "core/db/Database.h"
#include "core/forms/DataGrid.h"
#include "masterdata/GoodsLookups.h"

#include <QComboBox>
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
    // BMMC and JBRMC start hidden, although choosing a partner fills them.
    for (const char* f : {"ID", "DJLX", "DJID", "DJRQ", "ZY", "BMMC", "JBRMC", "ZDR", "SHR"})
        lines.setVisible(QString::fromLatin1(f), false);
    for (const char* f : {"XH", "DWMC", "EJS"})
        lines.setReadOnly(QString::fromLatin1(f), true);
    attachNumericEntry(lines, {QStringLiteral("YJS"), QStringLiteral("EJS"), QStringLiteral("WJS")});
    for (const char* f : {"DJRQ", "JSQZ"})
        lines.setDisplayFormat(QString::fromLatin1(f), QStringLiteral("yyyy/MM/dd"));
    headerRow()->addStretch(1);
    // The money type in KXLX changes what YJS, EJS and WJS mean on a line, so the window spells
    // this out for the member types.
    auto* note = new QLabel(
        QStringLiteral("当[款项类型]为[累计消费]时,[应结算金额]、[已结算金额]及[结算期至]没有意义,[未结算金额]表示[累计消费]。\n"
                       "当[款项类型]为[会员充值]时,[应结算金额]表示[累计充值]、[已结算金额]表示[累计消费],[未结算金额]表示[当前余额],[结算期至]没有意义。\n"
                       "当[款项类型]为[会员积分]时,[应结算金额]表示[累计积分]、[已结算金额]表示[兑现积分],[未结算金额]表示[剩余积分],[结算期至]没有意义。"),
        this);
    note->setWordWrap(true);
    layout()->addWidget(note);

    // Text typed into DWBM must pass the partner lookup; a false result refuses the entry. The row
    // comes from the change itself, which need not be the current one.
    lines.onSetText({QStringLiteral("DWBM")}, [this](RecordSet&, const FieldChange& c) {
        return SQL_MXDWBMSetText(c.row, c.newValue.toString(), false) ? Verdict::accept() : Verdict::refuse();
    });
    connect(DBGridEh1, &DataGrid::buttonClicked, this, [this](int, const QString& field) {
        if (field == QLatin1String("DWBM"))
            DBGridEh1Columns4EditButtonClick();
    });

    // The window opens on the latest bill (the list is ordered by date, then number).
    if (ComboBox1->count() > 0 && ComboBox1->currentText().isEmpty())
        loadBill(ComboBox1->itemText(ComboBox1->count() - 1));
}

// The number of matches decides the outcome: none is refused, one is taken at once, and several
// are offered in a list. Apart from the blank entry, true is returned only after the partner's
// fields have been written to the line.
bool TFormQC_WLD::SQL_MXDWBMSetText(int row, const QString& text, bool fromPicker)
{
    const QString code = text.trimmed();
    if (code.isEmpty())
        return true; // an empty entry changes nothing
    RecordSet& lines = m_controller.document().lines();
    RecordSet partners;
    openPartnerMatches(partners, code, fromPicker);
    if (partners.rowCount() == 0) {
        // A code from the picker that finds nothing fails quietly; only typed text gets the
        // message and has the line's partner cleared.
        if (fromPicker)
            return false;
        m_ui.message(QStringLiteral("提示："), QStringLiteral("无符合条件的往来单位！"), MsgIcon::Warning);
        lines.setValue(row, QStringLiteral("DWBM"), QVariant());
        // The name is cleared together with the code, so the line does not show the name of a
        // partner it no longer has.
        lines.setValue(row, QStringLiteral("DWMC"), QVariant());
        return false; // the cell stays in edit for another try
    }
    if (partners.rowCount() > 1) {
        const PickerContext ctx{m_dm.main(), m_dm.state(), m_ui, this};
        // A cancelled list leaves the line as it was rather than taking
        // whichever partner the list was reopened on.
        if (pickPartnerFromMatches(ctx, partners) || partners.rowCount() == 0)
            return false;
    }
    // A set without a current row falls back to row 0, which exists because the empty case has
    // returned above.
    const RecordRow partner = partners.row(partners.currentRow() < 0 ? 0 : partners.currentRow());
    lines.setValue(row, QStringLiteral("DWBM"), partner.value(QStringLiteral("BM")));
    lines.setValue(row, QStringLiteral("DWMC"), partner.value(QStringLiteral("MC")));
    // DWLX 1 makes the line a payable (应付账款); any other value makes it a receivable (应收账款).
    lines.setValue(row, QStringLiteral("KXLX"),
                   partner.value(QStringLiteral("DWLX")).toInt() == 1 ? QStringLiteral("应付账款")
                                                                      : QStringLiteral("应收账款"));
    // The partner row holds only codes for department and handler, so their names are looked up in
    // BM_BM and BM_YG.
    lines.setValue(row, QStringLiteral("BMMC"),
                   getNameByCode(m_dm.main(), QStringLiteral("BM_BM"), partner.text(QStringLiteral("LLBM"))));
    lines.setValue(row, QStringLiteral("JBRMC"),
                   getNameByCode(m_dm.main(), QStringLiteral("BM_YG"), partner.text(QStringLiteral("LLR"))));
    return true;
}

// Cancelling the picker gives an empty code and leaves the line untouched. The chosen code then
// goes through the same lookup as typed text, with `fromPicker` set.
void TFormQC_WLD::DBGridEh1Columns4EditButtonClick()
{
    const QString code = choosePartnerCode(QStringLiteral("GHS"));
    if (code.isEmpty())
        return;
    // The row is asked for only after a choice, so a cancelled picker does not call workingRow; a
    // negative row means there is no line to fill.
    const int row = workingRow();
    if (row >= 0)
        SQL_MXDWBMSetText(row, code, true);
}

void TFormQC_WLD::runHotKey(const QString& action)
{
    // The column is focused first, so the picker works from the partner cell; other actions go to
    // the base window.
    if (action == QLatin1String("pickPartner")) {
        // 401: the grid on the partner column, then the partner picker.
        focusLineColumn(QStringLiteral("DWBM"));
        DBGridEh1Columns4EditButtonClick();
    } else {
        TBillWindow::runHotKey(action);
    }
}

void TFormQC_WLD::prepareGrid()
{
    // A layout that cannot be loaded must not keep the bill from opening, so the failure is
    // dropped without a message.
    try {
        DBGridEh1->applyGridLayout(m_dm.main(), m_dm.state(), m_controller.descriptor().kind, QString());
    } catch (const std::exception&) {
        // the designed layout stays
    }
    DBGridEh1->markEditableColumns();
    // The footer totals WJS, with its label under the partner code column.
    DBGridEh1->setGridFooter(QStringLiteral("DWBM"), {QStringLiteral("WJS")}, true);
    DBGridEh1->setFooterLabelText(QStringLiteral("合 计"));
    DBGridEh1->setButtonColumn(QStringLiteral("DWBM"));
}

} // namespace lc::bills
