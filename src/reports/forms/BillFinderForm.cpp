/*
 * Finds business bills: the user picks a bill kind at the left, sets dates, warehouse, goods,
 * partner and approval state, and runs a summary whose rows open their bill on a double click.
 * selectKind() loads the kind's report definition and gives the grid an empty result set of its
 * own. tbHZClick() then runs that definition into the set with the values filters() collects.
 * m_ran tells that a run of the present kind has finished, and printing and export do nothing
 * before that. The other actions rely on m_def and m_result, so the constructor calls for a
 * selectKind() even when no kinds could be loaded.
 */
#include "reports/forms/BillFinderForm.h"

#include "core/DataModule.h"
#include "core/Dates.h"
#include "core/Interaction.h"
#include "core/LoginState.h"
#include "core/Lookups.h"
#include "core/Pickers.h"
#include "core/RecordSet.h"
#include "core/Rights.h"
#include "core/WindowRegistry.h"
#include "core/db/DbError.h"
#include "core/forms/DataGrid.h"
#include "core/forms/FormHelpers.h"
#include "print/TablePrint.h"
#include "print/forms/PrintOutput.h"
#include "reports/ReportEngine.h"
#include "reports/ReportLists.h"
#include "reports/forms/CX_TJForm.h"
#include "reports/forms/ReportWindow.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QSplitter>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace lc::reports {

// Builds the widgets first, then loads the warehouses and bill kinds, and selects a kind last,
// because selectKind() enables, clears and fills widgets that must exist by then.
TFormCX_FindDJ::TFormCX_FindDJ(TFormDM& dm, Interaction& ui, WindowHost* host, QWidget* parent)
    : QWidget(parent), m_dm(dm), m_ui(ui), m_host(host)
{
    setObjectName(QStringLiteral("TFormCX_FindDJ"));
    setWindowTitle(QStringLiteral("业务单据查找"));
    auto* layout = new QVBoxLayout(this);

    auto* bar = new QToolBar(this);
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    tbHZ = bar->addAction(QStringLiteral("汇总[&H]"), this, &TFormCX_FindDJ::tbHZClick);
    tbTJ = bar->addAction(QStringLiteral("条件[&T]"), this, &TFormCX_FindDJ::tbTJClick);
    tbPrint = bar->addAction(QStringLiteral("打印[&P]"), this, &TFormCX_FindDJ::tbPrintClick);
    tbDC = bar->addAction(QStringLiteral("导出[&O]"), this, &TFormCX_FindDJ::tbDCClick);
    tbExit = bar->addAction(QStringLiteral("退出[&E]"), this, &QWidget::close);
    layout->addWidget(bar);

    // Filters in two rows, so that the window fits 1366 pixels.
    const QDate today = dm.state().serverToday.isValid() ? dm.state().serverToday : QDate::currentDate();
    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("开单日期："), this));
    DateTimePicker1 = reportDateEdit(this, today);
    DateTimePicker2 = reportDateEdit(this, today);
    ComboBox_sd = new QComboBox(this);
    ComboBox_sd->addItems(fillPeriodCombo());
    ComboBox_sd->setMaxVisibleItems(PeriodComboVisibleItems);
    // activated fires on a user's choice and not on a change made by code, so the two dates keep
    // today's value until a period is picked.
    connect(ComboBox_sd, &QComboBox::activated, this, &TFormCX_FindDJ::periodChanged);
    top->addWidget(DateTimePicker1);
    top->addWidget(new QLabel(QStringLiteral("至"), this));
    top->addWidget(DateTimePicker2);
    top->addWidget(ComboBox_sd);
    top->addSpacing(12);
    top->addWidget(new QLabel(QStringLiteral("仓库："), this));
    DBLookupComboBox_CK = new QComboBox(this);
    DBLookupComboBox_CK->setMinimumContentsLength(10);
    top->addWidget(DBLookupComboBox_CK);
    top->addSpacing(12);
    auto* state = new QGroupBox(QStringLiteral("单据状态"), this);
    auto* stateRow = new QHBoxLayout(state);
    stateRow->setContentsMargins(6, 0, 6, 0);
    // The three buttons share the group box as parent, which makes them exclusive. filters() can
    // therefore test two of them and take the third as the remaining case.
    RadioAll = new QRadioButton(QStringLiteral("全部"), state);
    RadioApproved = new QRadioButton(QStringLiteral("已审核"), state);
    RadioWaiting = new QRadioButton(QStringLiteral("待审核"), state);
    RadioAll->setChecked(true);
    stateRow->addWidget(RadioAll);
    stateRow->addWidget(RadioApproved);
    stateRow->addWidget(RadioWaiting);
    top->addWidget(state);
    top->addStretch(1);
    layout->addLayout(top);

    auto* second = new QHBoxLayout;
    // Builds one code entry (caption, edit, pick button, name label) and stores the widgets in the
    // members passed by reference. The calls below must come before the connects that use those
    // members.
    auto entry = [&](const QString& caption, QLineEdit*& edit, QLabel*& name, QToolButton*& button) {
        second->addWidget(new QLabel(caption, this));
        edit = new QLineEdit(this);
        edit->setMaximumWidth(140);
        button = new QToolButton(this);
        button->setText(QStringLiteral("..."));
        name = new QLabel(this);
        name->setMinimumWidth(160);
        name->setFrameShape(QFrame::StyledPanel);
        second->addWidget(edit);
        second->addWidget(button);
        second->addWidget(name);
        second->addSpacing(12);
    };
    entry(QStringLiteral("商品名称："), Edit_SPBM, stSPMC, btCode);
    entry(QStringLiteral("往来单位："), Edit_WLDW, stWLDW, btWLDW);
    second->addStretch(1);
    layout->addLayout(second);
    Edit_SPBM->setObjectName(QStringLiteral("Edit_SPBM"));
    Edit_WLDW->setObjectName(QStringLiteral("Edit_WLDW"));
    // textEdited comes from typing and not from setText(), so a typed change drops the name of the
    // former code at once, while a code set by the pick buttons leaves the label alone.
    connect(Edit_SPBM, &QLineEdit::textEdited, stSPMC, &QLabel::clear);
    connect(Edit_WLDW, &QLineEdit::textEdited, stWLDW, &QLabel::clear);
    // Leaving the field or pressing Enter looks the typed text up; goodsExit(true) is kept for a
    // code that came from the picker.
    connect(Edit_SPBM, &QLineEdit::editingFinished, this, [this] { goodsExit(false); });
    connect(Edit_WLDW, &QLineEdit::editingFinished, this, &TFormCX_FindDJ::partnerExit);
    connect(btCode, &QToolButton::clicked, this, &TFormCX_FindDJ::btCodeClick);
    connect(btWLDW, &QToolButton::clicked, this, &TFormCX_FindDJ::btWLDWClick);

    auto* splitter = new QSplitter(Qt::Horizontal, this);
    auto* kinds = new QWidget(splitter);
    auto* kindsColumn = new QVBoxLayout(kinds);
    kindsColumn->setContentsMargins(0, 0, 0, 0);
    kindsColumn->setSpacing(2);
    kindsColumn->addWidget(new QLabel(QStringLiteral("单据类型"), kinds));
    DBGridEh1 = new QListWidget(kinds);
    kindsColumn->addWidget(DBGridEh1, 1);
    DBGridEh1->setObjectName(QStringLiteral("DBGridEh1"));
    DBGridEh1->setToolTip(QStringLiteral("双击 － 汇总"));
    DBGridEh2 = new DataGrid(splitter);
    DBGridEh2->setToolTip(QStringLiteral("双击 － 打开单据"));
    splitter->setStretchFactor(0, 0);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({150, 1200});
    layout->addWidget(splitter, 1);
    connect(DBGridEh2->view(), &QTableView::doubleClicked, this, &TFormCX_FindDJ::gridDoubleClick);
    connect(DBGridEh1, &QListWidget::itemDoubleClicked, this, [this] { tbHZClick(); });

    // A database error is shown and the window still opens. If the warehouse list fails, the kinds
    // are not read either, so m_kinds stays empty and the summary has nothing to run.
    try {
        const QList<ListRow> warehouses = openWarehouseList(dm.main(), dm.state(), ListMode::WithAll);
        for (const ListRow& r : warehouses)
            DBLookupComboBox_CK->addItem(r.name, r.code);
        m_kinds = billFinderKinds(dm.main());
    } catch (const db::DbError& e) {
        ui.message(QStringLiteral("提示："), e.message(), MsgIcon::Warning);
    }
    // List rows follow the order of m_kinds, and selectKind() uses the row number as an index into
    // it. Sorting or filtering the list would break that match.
    for (const BillFinderKind& k : m_kinds)
        DBGridEh1->addItem(k.caption);
    // The column is as wide as its longest caption plus 28 pixels, but at least 120: a hint of 80
    // gives 108 and so 120, a hint of 150 gives 178.
    const int width = DBGridEh1->sizeHintForColumn(0) + 28;
    DBGridEh1->setMinimumWidth(std::max(width, 120));
    // Connected before the first row is set, so that setCurrentRow(0) runs selectKind(0). An empty
    // list sends no such signal, hence the direct call with -1.
    connect(DBGridEh1, &QListWidget::currentRowChanged, this, &TFormCX_FindDJ::selectKind);
    if (!m_kinds.isEmpty())
        DBGridEh1->setCurrentRow(0);
    else
        selectKind(-1);
}

TFormCX_FindDJ::~TFormCX_FindDJ() = default;

// Switches the window to another bill kind. The extra condition is dropped because it names
// columns of the former kind, and m_ran goes back to false because the new set has no rows to
// print or export.
void TFormCX_FindDJ::selectKind(int row)
{
    m_condition = SqlFilter();
    m_ran = false;
    // A row outside the list, such as -1, gives an empty table name, which tbHZClick() takes as
    // nothing to run.
    m_table = row >= 0 && row < m_kinds.size() ? m_kinds[row].table : QString();
    try {
        m_def = billFinder(m_dm.main(), m_table);
    } catch (const db::DbError& e) {
        // A failed load leaves an empty definition instead of the former kind's. Its empty sources
        // stop both the summary and the condition dialog.
        m_def = ReportDefinition();
        m_ui.message(QStringLiteral("提示："), e.message(), MsgIcon::Warning);
    }
    const BillFinderScope scope = billFinderScope(m_def);
    // A kind without a warehouse goes back to the first entry before the box is disabled, so no
    // choice that has no effect stays on view.
    if (!scope.warehouse)
        DBLookupComboBox_CK->setCurrentIndex(0);
    DBLookupComboBox_CK->setEnabled(scope.warehouse);
    for (auto [on, edit, name, button] : {std::tuple{scope.goods, Edit_SPBM, stSPMC, btCode},
                                          std::tuple{scope.partner, Edit_WLDW, stWLDW, btWLDW}}) {
        edit->setEnabled(on);
        button->setEnabled(on);
        // Text left from another kind would look like an active filter, so code and name are both
        // cleared. They stay empty when the user returns to a kind that has the entry.
        if (!on) {
            edit->clear();
            name->clear();
        }
    }
    // A set of its own for each kind: the kind's columns, no rows.
    RecordSet* old = m_result;
    // The new set is prepared and handed to the grid before the old one is deleted; deleting first
    // would leave the grid pointing at a destroyed set.
    m_result = new RecordSet(&m_ui, this);
    ReportEngine(m_dm.main(), m_dm.state()).prepareResult(m_def, *m_result);
    DBGridEh2->setRecordSet(m_result);
    DBGridEh2->applyGridLayout(m_dm.main(), m_dm.state(), {}, costFieldList(m_def));
    delete old;
}

// Collects the window's values for one run. A disabled entry counts as an empty string whatever it
// holds, and the condition from the dialog is added last, since billFinderFilters() is not given
// it.
ReportFilters TFormCX_FindDJ::filters() const
{
    const BillApproval approval = RadioApproved->isChecked() ? BillApproval::Approved
                                  : RadioWaiting->isChecked() ? BillApproval::Waiting
                                                              : BillApproval::All;
    ReportFilters f = billFinderFilters(DateTimePicker1->date(), DateTimePicker2->date(),
                                        DBLookupComboBox_CK->isEnabled() ? DBLookupComboBox_CK->currentData().toString()
                                                                         : QString(),
                                        Edit_SPBM->isEnabled() ? Edit_SPBM->text().trimmed() : QString(),
                                        Edit_WLDW->isEnabled() ? Edit_WLDW->text().trimmed() : QString(), approval);
    f.condition = m_condition;
    return f;
}

void TFormCX_FindDJ::periodChanged()
{
    applyPeriodChoice(ComboBox_sd, DateTimePicker1, DateTimePicker2, m_dm.state().serverToday);
}

// Runs the summary of the selected kind into m_result. checkBillRight() returns true when the
// action must stop, so a true answer leaves the present rows as they are.
void TFormCX_FindDJ::tbHZClick()
{
    if (m_table.isEmpty() || m_def.sources.isEmpty())
        return;
    if (checkBillRight(m_dm.state(), m_table, QStringLiteral("See"), &m_ui))
        return;
    // The lambda holds what needs the finished rows: it sets m_ran, labels the totals row and lays
    // out the grid again.
    runReportInto(m_dm.main(), m_dm.state(), m_ui, m_def, filters(), *m_result, [this] {
        m_ran = true;
        // The totals row (no date) counts the bills.
        for (int r = 0; r < m_result->rowCount(); ++r)
            if (m_result->row(r).value(QStringLiteral("RQ")).isNull()) {
                // The totals row is itself in the row count, so one is taken off: 13 rows give
                // "合计(记录:12)". Without a row lacking RQ no label is written.
                m_result->setValue(r, m_result->fieldIndex(QStringLiteral("ID")),
                                   QStringLiteral("合计(记录:%1)").arg(m_result->rowCount() - 1));
                m_result->acceptChanges();
                break;
            }
        // Puts the set back on its first row, as gridDoubleClick() reads the current row.
        m_result->first();
        DBGridEh2->applyGridLayout(m_dm.main(), m_dm.state(), {}, costFieldList(m_def));
    });
}

// Lets the user build an extra condition on the kind's columns. It takes effect at the next
// summary; the rows on view do not change. Cancelling keeps the former condition.
void TFormCX_FindDJ::tbTJClick()
{
    if (m_def.sources.isEmpty())
        return;
    // The kind's own columns, as the header table has them (amounts and costs only with the cost right).
    const ReportEngine engine(m_dm.main(), m_dm.state());
    QList<QPair<QString, QString>> fields;
    const ReportSource& source = m_def.sources.first();
    for (const ReportColumn& c : m_def.columns) {
        // A column is offered when the first source lists it as a target, or has it as a key read
        // straight from Z under the same name. A key column RQ with the expression "Z.RQ" and no
        // decode passes; with a decode it does not, unless it is also a target.
        bool stored = source.targets.contains(c.name);
        for (const KeyColumn& k : source.keys)
            stored = stored || (k.column == c.name && !k.decode && k.expr == QStringLiteral("Z.") + c.name);
        // The bar in captions is replaced for the dialog's list, so "A|B" is offered as "A-B".
        if (stored && engine.shows(c))
            fields << qMakePair(c.name, QString(c.caption).replace(QLatin1Char('|'), QLatin1Char('-')));
    }
    TFormCX_TJ dialog(m_dm, m_ui, QString(), this, fields);
    if (dialog.exec() != QDialog::Rejected)
        m_condition = dialog.conditionFilter();
}

// Builds the print job from the rows of the last run, in landscape with the server's date in the
// footer. The set is moved to its first row beforehand.
std::unique_ptr<print::PrintJob> TFormCX_FindDJ::printJob()
{
    print::TableOptions o;
    o.title = windowTitle();
    o.titleAlignment = 0;
    o.headerAlignment = 0;
    o.landscape = true;
    o.paperSize = 9;
    o.pageFooter = QStringLiteral("制表日期：") + m_dm.state().serverToday.toString(QStringLiteral("yyyy-MM-dd"));
    m_result->first();
    return print::tableJob(std::make_shared<print::RecordSetSource>(*m_result), o);
}

void TFormCX_FindDJ::tbPrintClick()
{
    // m_ran is tested first, so before a run the button does nothing and the right is not even
    // checked. The export below keeps the same order.
    if (!m_ran || checkBillRight(m_dm.state(), m_table, QStringLiteral("Print"), &m_ui))
        return;
    // The job is passed as a function and not ready-made, so the printout code calls printJob()
    // when it needs one.
    showReportPrintout([this] { return printJob(); }, m_ui, this);
}

void TFormCX_FindDJ::tbDCClick()
{
    if (!m_ran || checkBillRight(m_dm.state(), m_table, QStringLiteral("Export"), &m_ui))
        return;
    exportToExcel(*m_result, windowTitle(), m_ui, this, QStringLiteral("黑体"), 18);
}

// Opens the bill of the current row. The definition's drill part names both the column holding the
// bill number and the bill type; without a host, or with an empty number, nothing happens.
void TFormCX_FindDJ::gridDoubleClick()
{
    const RecordRow r = m_result->current();
    // The totals row has no date and names no bill.
    if (!r.isValid() || r.value(QStringLiteral("RQ")).isNull() || !m_host)
        return;
    const QString number = r.value(m_def.drill.numberColumn).toString();
    if (!number.isEmpty())
        m_host->openBillByType(m_def.drill.fixedType, number);
}

// Resolves the goods entry and shows its name in stSPMC. byCode is true for a code taken from the
// picker, which is looked up as a code; typed text goes through the lookup for typed entries.
void TFormCX_FindDJ::goodsExit(bool byCode)
{
    lookUpEntry(PickerContext{m_dm.main(), m_dm.state(), m_ui, this}, Edit_SPBM, stSPMC, billFinderGoodsLookup(), false,
                QStringLiteral("无符合条件的商品！"), byCode ? LookupBy::Code : LookupBy::Typed);
}

void TFormCX_FindDJ::partnerExit()
{
    lookUpEntry(PickerContext{m_dm.main(), m_dm.state(), m_ui, this}, Edit_WLDW, stWLDW, billFinderPartnerLookup(), true,
                QStringLiteral("无符合条件的往来单位！"), LookupBy::Typed);
}

void TFormCX_FindDJ::btCodeClick()
{
    QStringList chosen{QString(), QStringLiteral("0")};
    if (chooseGoods(PickerContext{m_dm.main(), m_dm.state(), m_ui, this}, chosen) && !chosen.isEmpty()) {
        // setText() does not raise textEdited or editingFinished, so the lookup that fills the
        // name must be called here.
        Edit_SPBM->setText(chosen.first());
        goodsExit(true);
    }
}

// The partner picker returns the name along with the code, so no lookup follows, unlike
// btCodeClick(). A cancelled pick leaves both as they were.
void TFormCX_FindDJ::btWLDWClick()
{
    QString code = Edit_WLDW->text(), name;
    if (choosePartner(PickerContext{m_dm.main(), m_dm.state(), m_ui, this}, code, name, QStringLiteral("GHS"))) {
        Edit_WLDW->setText(code);
        stWLDW->setText(name);
    }
}

void registerBillFinderWindow(WindowRegistry& registry)
{
    // The request must carry a data module and an interaction object, as both are dereferenced.
    // The host may be null, in which case a double click opens no bill.
    registry.registerWindow(QStringLiteral("TFormCX_FindDJ"), [](const WindowRequest& r) -> QWidget* {
        return new TFormCX_FindDJ(*r.dm, *r.ui, r.host, r.parent);
    });
}

} // namespace lc::reports
