#include "bills/forms/QC_KCDForm.h"

#include "bills/OpeningBills.h"
#include "bills/SerialLines.h"
#include "core/DataModule.h"
#include "core/Interaction.h"
#include "core/LinePricing.h"
#include "core/LoginState.h"
#include "core/Pickers.h"
#include "core/db/Database.h"
#include "core/db/DbError.h"
#include "core/Lookups.h"
#include "core/forms/DataGrid.h"
#include "core/forms/FormHelpers.h"
#include "core/forms/ImportDataForm.h"

#include <QAction>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>
#include <QToolBar>

namespace lc::bills {

namespace {
// The lines' columns in their designed order, with titles and widths in
// characters that show a whole line on a common screen; an operator's
// layout overrides order and widths.
struct Column {
    const char* field;
    const char* title;
    int width;
};
constexpr Column kColumns[] = {
    {"XH", "序号", 3},         {"SPBM", "商品编码", 11},      {"SPMC", "商品名称", 15}, {"PZMC", "配置", 8},
    {"CDMC", "产地", 6},       {"YSBM", "颜色|编码", 6},      {"YSMC", "颜色|名称", 7}, {"JLDW", "单位", 4},
    {"CHKH", "串号卡号", 18},  {"SL", "数量", 7},             {"DJ", "单价", 8},        {"JE", "金额", 9},
    {"DWBM", "供货商|编码", 7}, {"DWMC", "供货商|名称", 14}};
} // namespace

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
    for (const Column& c : kColumns) {
        RecordField f;
        f.name = QString::fromLatin1(c.field);
        f.label = QString::fromUtf8(c.title);
        f.displayWidth = c.width;
        lines.defineField(f);
    }
    for (const char* f : {"SPMC", "PZMC", "CDMC", "YSMC", "DWMC", "JLDW", "XH"})
        lines.setReadOnly(QString::fromLatin1(f), true);
    for (const char* f : {"ID", "SXBM", "SXMC"})
        lines.setVisible(QString::fromLatin1(f), false);

    // A refused typed entry keeps the cell in edit for another try.
    lines.onSetText({QStringLiteral("SPBM")}, [this](RecordSet&, const FieldChange& c) {
        try {
            return SQL_MXSPBMSetText(c.row, c.newValue.toString(), false) ? Verdict::accept() : Verdict::refuse();
        } catch (const std::exception& e) {
            showError(e); // a failed look-up must not escape into the grid's editing
            return Verdict::refuse();
        }
    });
    lines.onSetText({QStringLiteral("YSBM")}, [this](RecordSet&, const FieldChange& c) {
        return SQL_MXYSBMSetText(c.row, c.newValue.toString()) ? Verdict::accept() : Verdict::refuse();
    });
    lines.onSetText({QStringLiteral("CHKH")}, [this](RecordSet&, const FieldChange& c) {
        return SQL_MXCHKHSetText(c.row, c.newValue.toString()) ? Verdict::accept() : Verdict::refuse();
    });
    lines.onSetText({QStringLiteral("DWBM")}, [this](RecordSet&, const FieldChange& c) {
        return SQL_MXDWBMSetText(c.row, c.newValue.toString(), false) ? Verdict::accept() : Verdict::refuse();
    });
    attachNumericEntry(lines, {QStringLiteral("DJ"), QStringLiteral("JE")});
    connect(DBGridEh1, &DataGrid::buttonClicked, this, [this](int, const QString& field) {
        if (field == QLatin1String("SPBM"))
            DBGridEh1Columns1EditButtonClick();
        else if (field == QLatin1String("YSBM"))
            DBGridEh1Columns5EditButtonClick();
        else if (field == QLatin1String("CHKH"))
            DBGridEh1Columns8EditButtonClick();
        else if (field == QLatin1String("DWBM"))
            DBGridEh1Columns12EditButtonClick();
    });

    QAction* import = lineToolBar()->addAction(QStringLiteral("导入[&I]"));
    import->setObjectName(QStringLiteral("tbImport"));
    import->setProperty(kEditsLines, true);
    connect(import, &QAction::triggered, this, &TFormQC_KCD::tbImportClick);
    SetState();
}

void TFormQC_KCD::showError(const std::exception& e)
{
    const auto* dbError = dynamic_cast<const db::DbError*>(&e);
    m_ui.message(QStringLiteral("提示："), dbError ? dbError->message() : QString::fromLocal8Bit(e.what()),
                 MsgIcon::Warning);
}

bool TFormQC_KCD::goodsMissing(int row)
{
    if (!m_controller.document().lines().row(row).text(QStringLiteral("SPBM")).isEmpty())
        return false;
    m_ui.message(QStringLiteral("提示："), QStringLiteral("请先输入[商品编码]！"), MsgIcon::Warning);
    // Moved to once the cell being written (if any) has closed.
    QTimer::singleShot(0, this, [this, row] {
        RecordSet& lines = m_controller.document().lines();
        if (row < lines.rowCount()) {
            lines.setCurrentRow(row);
            focusLineColumn(QStringLiteral("SPBM"));
        }
    });
    return true;
}

void TFormQC_KCD::recalcTotals()
{
    m_controller.recalcTotals();
}

bool TFormQC_KCD::SQL_MXSPBMSetText(int row, const QString& text, bool fromPicker)
{
    RecordSet& lines = m_controller.document().lines();
    const QString code = text.trimmed();
    if (code.isEmpty())
        return lines.setValue(row, QStringLiteral("SPBM"), QVariant());
    const PickerContext ctx{m_dm.main(), m_dm.state(), m_ui, this};
    RecordSet goods;
    openLookupMatches(m_dm.main(), goods, goodsLookup(), code, fromPicker ? LookupBy::Code : LookupBy::Typed);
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
            if (const std::optional<ListRow> colour = firstEnabledRow(m_dm.main(), QStringLiteral("BM_YS"))) {
                lines.setValue(row, QStringLiteral("YSBM"), colour->code);
                lines.setValue(row, QStringLiteral("YSMC"), colour->plainName);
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

// --- colour -----------------------------------------------------------------------------

bool TFormQC_KCD::SQL_MXYSBMSetText(int row, const QString& text)
{
    RecordSet& lines = m_controller.document().lines();
    if (goodsMissing(row))
        return true; // nothing stored; the goods column comes first
    if (!canEnterColour(lines.row(row), &m_ui, true))
        return true; // the goods take no colour, whatever is typed
    const QString t = text.trimmed();
    if (t.isEmpty()) {
        lines.setValue(row, QStringLiteral("YSBM"), QVariant());
        lines.setValue(row, QStringLiteral("YSMC"), QVariant());
        return true;
    }
    try {
        RecordSet colours;
        openLookupMatches(m_dm.main(), colours, colourLookup(), t, LookupBy::Typed);
        QString code;
        QString name;
        if (colours.rowCount() == 1) {
            code = colours.row(0).text(QStringLiteral("BM"));
            name = colours.row(0).text(QStringLiteral("MC"));
        } else {
            const PickerContext ctx{m_dm.main(), m_dm.state(), m_ui, this};
            if (!chooseCode(ctx, code, name, QStringLiteral("商品颜色"), QStringLiteral("BM_YS"), t) || code.isEmpty())
                return false;
        }
        takeColour(row, code, name);
    } catch (const std::exception& e) {
        showError(e);
        return false;
    }
    return true;
}

void TFormQC_KCD::DBGridEh1Columns5EditButtonClick()
{
    if (!editable())
        return;
    DBGridEh1->commitEditor();
    const int row = workingRow();
    if (row < 0 || goodsMissing(row))
        return;
    RecordSet& lines = m_controller.document().lines();
    if (!canEnterColour(lines.row(row), &m_ui, true))
        return;
    try {
        const PickerContext ctx{m_dm.main(), m_dm.state(), m_ui, this};
        QString code;
        QString name;
        if (chooseCode(ctx, code, name, QStringLiteral("商品颜色"), QStringLiteral("BM_YS")) && !code.isEmpty())
            takeColour(row, code, name);
    } catch (const std::exception& e) {
        showError(e);
    }
}

void TFormQC_KCD::takeColour(int row, const QString& code, const QString& name)
{
    RecordSet& lines = m_controller.document().lines();
    lines.setValue(row, QStringLiteral("YSBM"), code);
    lines.setValue(row, QStringLiteral("YSMC"), name);
    if (m_dm.state().autoSerialInput)
        inputSerialsForLine(row);
}

// --- serial or card number -----------------------------------------------------------------

bool TFormQC_KCD::SQL_MXCHKHSetText(int row, const QString& text)
{
    RecordSet& lines = m_controller.document().lines();
    if (goodsMissing(row))
        return true;
    if (!canEnterSerialNo(lines.row(row), &m_ui, true))
        return true; // the goods take no serial; nothing is stored
    const QString t = text.trimmed();
    return lines.setValue(row, QStringLiteral("CHKH"), t.isEmpty() ? QVariant() : QVariant(t));
}

void TFormQC_KCD::InputCHKH()
{
    if (!editable())
        return;
    DBGridEh1->commitEditor();
    inputSerialsForLine(workingRow());
}

void TFormQC_KCD::inputSerialsForLine(int row)
{
    BillDocument& doc = m_controller.document();
    RecordSet& lines = doc.lines();
    if (!editable() || row < 0 || row >= lines.rowCount() || goodsMissing(row))
        return;
    if (!canEnterSerialNo(lines.row(row), nullptr, false))
        return;
    const PickerContext ctx{m_dm.main(), m_dm.state(), m_ui, this};
    QStringList serials;
    if (!inputSerials(ctx, lines.row(row).text(QStringLiteral("SXBM")), lines.row(row).text(QStringLiteral("CHKH")),
                      serials))
        return;
    spreadSerialNumbers(doc, row, serials);
    recalcTotals();
}

// --- supplier ---------------------------------------------------------------------------------

bool TFormQC_KCD::SQL_MXDWBMSetText(int row, const QString& text, bool fromPicker)
{
    RecordSet& lines = m_controller.document().lines();
    const QString code = text.trimmed();
    auto setSupplier = [&](const QVariant& bm, const QVariant& mc) {
        lines.setValue(row, QStringLiteral("DWBM"), bm);
        lines.setValue(row, QStringLiteral("DWMC"), mc);
    };
    if (code.isEmpty()) {
        setSupplier(QVariant(), QVariant());
        return true;
    }
    try {
        RecordSet partners;
        openPartnerMatches(partners, code, fromPicker);
        if (partners.rowCount() == 0) {
            if (fromPicker)
                return false; // a chosen partner that is gone leaves the line as it was
            m_ui.message(QStringLiteral("提示："), QStringLiteral("无符合条件的供货商！"), MsgIcon::Warning);
            setSupplier(QVariant(), QVariant());
            return false;
        }
        if (partners.rowCount() > 1) {
            const PickerContext ctx{m_dm.main(), m_dm.state(), m_ui, this};
            // A cancelled list leaves the line as it was rather than taking
            // whichever partner the list was reopened on.
            if (pickPartnerFromMatches(ctx, partners) || partners.rowCount() == 0)
                return false;
        }
        const RecordRow partner = partners.row(partners.currentRow() < 0 ? 0 : partners.currentRow());
        setSupplier(partner.value(QStringLiteral("BM")), partner.value(QStringLiteral("MC")));
    } catch (const std::exception& e) {
        showError(e);
        return false;
    }
    return true;
}

void TFormQC_KCD::DBGridEh1Columns12EditButtonClick()
{
    const QString code = choosePartnerCode(QStringLiteral("GHS"));
    if (code.isEmpty())
        return;
    const int row = workingRow();
    if (row >= 0)
        SQL_MXDWBMSetText(row, code, true);
}

// --- import -----------------------------------------------------------------------------------

void TFormQC_KCD::tbImportClick()
{
    if (!editable())
        return;
    DBGridEh1->commitEditor();
    BillDocument& doc = m_controller.document();
    RecordSet& lines = doc.lines();
    const int before = lines.rowCount();
    {
        BillDocument::RecalcGuard quiet(doc);
        showImportData(m_dm.main(), m_ui, m_controller.descriptor().kind, *DBGridEh1, this);
        if (lines.rowCount() != before)
            completeImportedLines();
    }
    if (lines.rowCount() != before)
        recalcTotals();
}

void TFormQC_KCD::completeImportedLines()
{
    try {
        completeImportedStockLines(m_dm.main(), m_controller.document().lines());
    } catch (const std::exception& e) {
        showError(e);
    }
}

// --- hot keys --------------------------------------------------------------------------------

void TFormQC_KCD::runHotKey(const QString& action)
{
    if (action == QLatin1String("focusWarehouse")) {
        if (ComboBox_CK->isEnabled())
            ComboBox_CK->setFocus();
        return;
    }
    const bool goods = action == QLatin1String("pickGoods") || action == QLatin1String("focusGoodsColumn");
    const bool colour = action == QLatin1String("pickColour");
    const bool serial = action == QLatin1String("inputSerial");
    if (!goods && !colour && !serial) {
        TBillWindow::runHotKey(action);
        return;
    }
    if (!DBGridEh1->commitEditor())
        return; // the cell being typed was refused and stays in edit
    focusLineColumn(goods ? QStringLiteral("SPBM") : colour ? QStringLiteral("YSBM") : QStringLiteral("CHKH"));
    if (action == QLatin1String("pickGoods"))
        DBGridEh1Columns1EditButtonClick();
    else if (colour)
        DBGridEh1Columns5EditButtonClick();
    else if (serial)
        InputCHKH();
}

void TFormQC_KCD::prepareGrid()
{
    for (int i = 0; i < int(std::size(kColumns)); ++i)
        DBGridEh1->moveColumn(DBGridEh1->columnOf(QString::fromLatin1(kColumns[i].field)), i);
    try {
        DBGridEh1->applyGridLayout(m_dm.main(), m_dm.state(), m_controller.descriptor().kind, QStringLiteral("[DJ][JE]"));
    } catch (const std::exception&) {
        // the designed layout stays
    }
    DBGridEh1->markEditableColumns();
    DBGridEh1->setGridFooter(QStringLiteral("SPBM"), {QStringLiteral("SL"), QStringLiteral("JE")}, true);
    DBGridEh1->setFooterLabelText(QStringLiteral("合  计"));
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
