/*
 * Builds the receipts and payments report windows and the partner balance analysis, and carries a
 * user from a summary row to the detail behind it. The windows based on ReportWindow supply a
 * definition, extra filter boxes and filter values, while TFormJS106 is a plain widget that runs
 * its own query, grid, export and printing. A drill-down goes through the host's menu item, then
 * finds the window through a file-level pointer set in its constructor, fills the filters and sums
 * last. In the list boxes "%" stands for no restriction, and that convention links the boxes, the
 * filters and the copying between windows.
 */
#include "reports/forms/MoneyReportForms.h"

#include "core/DataModule.h"
#include "core/Dates.h"
#include "core/Interaction.h"
#include "core/LoginState.h"
#include "core/Lookups.h"
#include "core/Pickers.h"
#include "core/RecordSet.h"
#include "core/WindowRegistry.h"
#include "core/db/DbError.h"
#include "core/forms/DataGrid.h"
#include "core/forms/FormHelpers.h"
#include "masterdata/GoodsLookups.h"
#include "print/PrintFormats.h"
#include "print/PrintJob.h"
#include "print/TablePrint.h"
#include "print/forms/PrintFormat_ALLForm.h"
#include "reports/ReportLists.h"
#include "reports/forms/CX_TJForm.h"

#include <QAction>
#include <QApplication>
#include <QColor>
#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QSignalBlocker>
#include <QTableView>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <utility>

namespace lc::reports {

namespace {

// Set by the window's constructor and read through instance(). QPointer turns null by itself when
// the window is destroyed, so the destructor has nothing to reset.
QPointer<TFormJS106> g_partnerAnalysis;
QPointer<TFormJS107> g_moneyAnalysis;

// The code of the unrestricted choice. boxCode() also falls back to it, and copyInto() and
// shownName() test for it.
const QString kAll = QStringLiteral("%");

QString dateText(const QDate& d)
{
    return d.toString(QStringLiteral("yyyy-MM-dd"));
}

// The server's date wins over the local clock, which serves only while the login state holds no
// valid date.
QDate today(TFormDM& dm)
{
    return dm.state().serverToday.isValid() ? dm.state().serverToday : QDate::currentDate();
}

// A missing box, or one with no current entry (index -1), counts as "no restriction" and not as an
// empty code that would match nothing.
QString boxCode(const QComboBox* box)
{
    return box && box->currentIndex() >= 0 ? box->currentData().toString() : kAll;
}

// A labelled list on a filter row, filled with `rows` ("全部" first).
QComboBox* listBox(QWidget* owner, QHBoxLayout* row, int at, const QString& caption, const QString& name,
                   const QList<ListRow>& rows)
{
    auto* label = new QLabel(caption, owner);
    auto* box = new QComboBox(owner);
    box->setObjectName(name);
    box->setMinimumContentsLength(6);
    label->setBuddy(box);
    // The label and its box take two places, `at` and `at + 1`, so a caller placing several lists
    // in a row steps by two.
    row->insertWidget(at, label);
    row->insertWidget(at + 1, box);
    fillCodeCombo(box, rows);
    return box;
}

// A failed read is reported and gives an empty list, so the window can still be built and used
// without person filters.
QList<ListRow> employees(TFormDM& dm, Interaction& ui)
{
    try {
        return employeeList(dm.main());
    } catch (const db::DbError& e) {
        ui.message(QStringLiteral("提示："), e.message(), MsgIcon::Warning);
        return {};
    }
}

// The three person lists after the row's last widget but the stretch.
PersonBoxes addPersonBoxes(QWidget* owner, QHBoxLayout* row, const QList<ListRow>& people)
{
    PersonBoxes b;
    // The row must already end with its stretch: count() - 1 is the stretch's index, and each
    // insertion pushes it further right. With 3 items the stretch is at 2; the three pairs then
    // fill 2 to 7 and the stretch ends at 8.
    int at = row->count() - 1;
    b.handler = listBox(owner, row, at, QStringLiteral("经办人："), QStringLiteral("DBLookupComboBox_JBR"), people);
    b.maker = listBox(owner, row, at + 2, QStringLiteral("制单人："), QStringLiteral("DBLookupComboBox_ZDR"), people);
    b.approver = listBox(owner, row, at + 4, QStringLiteral("审核人："), QStringLiteral("DBLookupComboBox_SHR"), people);
    return b;
}

// Bills store the maker and approver by name: the name shown is compared.
QString shownName(const QComboBox* box)
{
    // The unrestricted entry must yield "%" and not its caption, which would otherwise be compared
    // as if it were a person's name.
    return boxCode(box) == kAll ? kAll : box->currentText();
}

// A code the list lacks leaves the current choice as it is; passing findData's -1 on would clear
// the box.
void chooseCode(QComboBox* box, const QString& code)
{
    const int i = box->findData(code);
    if (i >= 0)
        box->setCurrentIndex(i);
}

} // namespace

// The handler is filtered by code, the other two by shown name, so the three values are not
// interchangeable.
MoneyPersons PersonBoxes::persons() const
{
    return MoneyPersons{boxCode(handler), shownName(maker), shownName(approver)};
}

// Only the chosen lists are carried over. With handler "007" and the other two at "%", the
// target's handler moves to "007" while its maker and approver keep what they show. The struct
// holds pointers, so this changes the target window's real boxes even when `other` is a local
// copy.
void PersonBoxes::copyInto(PersonBoxes& other) const
{
    const QList<std::pair<QComboBox*, QComboBox*>> pairs = {
        {handler, other.handler}, {maker, other.maker}, {approver, other.approver}};
    for (const auto& [from, to] : pairs)
        if (boxCode(from) != kAll)
            chooseCode(to, boxCode(from));
}

// ---- 收款付款情况汇总表 ----

TFormJS101::TFormJS101(TFormDM& dm, Interaction& ui, WindowHost* host, QWidget* parent)
    : ReportWindow(moneySummary(), dm, ui, host, parent)
{
}

// ---- 收款付款情况明细表 ----

TFormJS102::TFormJS102(TFormDM& dm, Interaction& ui, WindowHost* host, QWidget* parent)
    : ReportWindow(moneyByMethod(), dm, ui, host, parent), m_host(host)
{
    // The lists are added to the row the base window has already built, which is why they go in
    // front of its last item.
    const PersonBoxes b = addPersonBoxes(this, filterRow(), employees(dm, ui));
    DBLookupComboBox_JBR = b.handler;
    DBLookupComboBox_ZDR = b.maker;
    DBLookupComboBox_SHR = b.approver;
}

void TFormJS102::addFilterValues(ReportFilters& f) const
{
    // The three boxes are regrouped on the fly, so the filters take the choices as they stand when
    // this is called.
    addMoneyPersons(f, PersonBoxes{DBLookupComboBox_JBR, DBLookupComboBox_ZDR, DBLookupComboBox_SHR}.persons());
}

void TFormJS102::gridDoubleClick()
{
    const RecordRow r = result().current();
    // Needs a current record and a valid lastFrom(); without either there is nothing to open.
    if (!r.isValid() || !lastFrom().isValid())
        return;
    const QString method = r.value(QStringLiteral("BM")).toString();
    if (method.isEmpty())
        return; // the totals row
    // The codes of the chosen persons travel as boxes, not as MoneyPersons, because that struct
    // holds names for the maker and approver, while the target lists are searched by code.
    TFormJS107::showForMethod(m_host, method, PersonBoxes{DBLookupComboBox_JBR, DBLookupComboBox_ZDR, DBLookupComboBox_SHR},
                              DateTimePicker1->date(), DateTimePicker2->date());
}

// ---- 收款付款情况分析表 ----

TFormJS107::TFormJS107(TFormDM& dm, Interaction& ui, WindowHost* host, QWidget* parent)
    : ReportWindow(moneyAnalysis(), dm, ui, host, parent)
{
    // Must be set during construction: showForMethod() asks instance() for the window right after
    // the menu item has run.
    g_moneyAnalysis = this;
    QHBoxLayout* row = filterRow();
    // Index of the row's last item, which stays last. With 8 items the label goes to 7, the box to
    // 8, and the old last item moves to 9.
    int at = row->count() - 1;
    auto* kindLabel = new QLabel(QStringLiteral("单据类型："), this);
    ComboBox_DJLX = new QComboBox(this);
    ComboBox_DJLX->setObjectName(QStringLiteral("ComboBox_DJLX"));
    ComboBox_DJLX->addItems(moneyAnalysisKindItems());
    ComboBox_DJLX->setCurrentIndex(0);
    kindLabel->setBuddy(ComboBox_DJLX);
    row->insertWidget(at++, kindLabel);
    row->insertWidget(at++, ComboBox_DJLX);
    QList<ListRow> methods;
    // Without the methods the window still opens; the list then has no methods to offer, but
    // setMethod() can still filter by code.
    try {
        methods = singleAccountMethodList(dm.main());
    } catch (const db::DbError& e) {
        ui.message(QStringLiteral("提示："), e.message(), MsgIcon::Warning);
    }
    // The method and the persons on a second line, so that narrow screens
    // keep the dates whole.
    auto* second = new QHBoxLayout;
    // The stretch goes in first because addPersonBoxes() inserts before the last item. The method
    // pair then takes places 0 and 1, and the persons start at 2.
    second->addStretch(1);
    // A nested layout's parent is the layout that contains it, so the second line lands in the
    // same box as the first.
    if (auto* rows = qobject_cast<QBoxLayout*>(row->parent()))
        rows->addLayout(second);
    DBLookupComboBox_JSFS = listBox(this, second, 0, QStringLiteral("结算方式："), QStringLiteral("DBLookupComboBox_JSFS"), methods);
    // activated fires only when the user picks an entry, not on setCurrentIndex(). A code stored
    // by setMethod() therefore survives until the user makes a choice, which then takes over.
    connect(DBLookupComboBox_JSFS, &QComboBox::activated, this, [this] { m_method.clear(); });
    const PersonBoxes b = addPersonBoxes(this, second, employees(dm, ui));
    DBLookupComboBox_JBR = b.handler;
    DBLookupComboBox_ZDR = b.maker;
    DBLookupComboBox_SHR = b.approver;
}

TFormJS107::~TFormJS107() = default;

// Null while no such window exists, so callers must check the result.
TFormJS107* TFormJS107::instance()
{
    return g_moneyAnalysis.data();
}

PersonBoxes TFormJS107::personBoxes() const
{
    return PersonBoxes{DBLookupComboBox_JBR, DBLookupComboBox_ZDR, DBLookupComboBox_SHR};
}

// Either the list or m_method carries the filter, not both: a code found in the list empties
// m_method. For a code not found, index -1 deselects the box, which boxCode() would read as "%",
// so the code has to be kept separately.
void TFormJS107::setMethod(const QString& code)
{
    const int i = DBLookupComboBox_JSFS->findData(code);
    DBLookupComboBox_JSFS->setCurrentIndex(i);
    // A method the list does not offer (disabled, or spread over several
    // accounts) shows no name but still filters.
    m_method = i < 0 ? code : QString();
}

void TFormJS107::addFilterValues(ReportFilters& f) const
{
    // A stored code takes precedence over the box, which in that case has no selection.
    f.values.insert(QStringLiteral("method"), m_method.isEmpty() ? boxCode(DBLookupComboBox_JSFS) : m_method);
    addMoneyPersons(f, personBoxes().persons());
}

bool TFormJS107::maySum()
{
    // The kind choice decides the sources.
    const QString kind = moneyKindCode(ComboBox_DJLX->currentText());
    // The definition is rebuilt only when the kind has changed. m_kind starts empty, so a kind
    // code that is itself empty would look unchanged; the test for missing sources still gets a
    // definition built then.
    if (kind != m_kind || definition().sources.isEmpty()) {
        m_kind = kind;
        setDefinition(moneyAnalysis(kind));
    }
    return true;
}

void TFormJS107::addPrintVariables(print::PrintJob& job) const
{
    // The template receives the texts on screen, not the codes used for filtering.
    job.setVariable(QStringLiteral("起始日期"), dateText(DateTimePicker1->date()));
    job.setVariable(QStringLiteral("截止日期"), dateText(DateTimePicker2->date()));
    job.setVariable(QStringLiteral("单据类型"), ComboBox_DJLX->currentText());
    job.setVariable(QStringLiteral("结算方式"), DBLookupComboBox_JSFS->currentText());
    job.setVariable(QStringLiteral("经办人"), DBLookupComboBox_JBR->currentText());
    job.setVariable(QStringLiteral("制单人"), DBLookupComboBox_ZDR->currentText());
    job.setVariable(QStringLiteral("审核人"), DBLookupComboBox_SHR->currentText());
}

void TFormJS107::showForMethod(WindowHost* host, const QString& method, const PersonBoxes& persons, const QDate& from,
                               const QDate& to)
{
    // An empty method, no host or a refused menu item ends the call before any window is touched.
    if (method.isEmpty() || !host || !host->runMenuItem(QStringLiteral("JS_SFKFXB")))
        return;
    // Fetched only after the menu item has run, since the window may have been created by it.
    TFormJS107* w = instance();
    if (!w)
        return;
    // Pending events are handled first, so that the filters are set on a window that has finished
    // opening.
    QApplication::processEvents();
    PersonBoxes mine = w->personBoxes();
    persons.copyInto(mine);
    w->DateTimePicker1->setDate(from);
    w->DateTimePicker2->setDate(to);
    w->setMethod(method);
    // Comes last, because summing reads the dates, persons and method set above.
    w->tbHZClick();
}

// ---- 应收应付账款分析表 ----

TFormJS106::TFormJS106(TFormDM& dm, Interaction& ui, WindowHost* host, QWidget* parent)
    : QWidget(parent), m_dm(dm), m_ui(ui), m_host(host)
{
    // showForPartner() finds the window through this pointer as soon as the menu item returns.
    g_partnerAnalysis = this;
    setObjectName(QStringLiteral("TFormJS106"));
    setWindowTitle(QStringLiteral("应收应付账款分析表"));
    auto* layout = new QVBoxLayout(this);
    auto* bar = new QToolBar(this);
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    tbHZ = bar->addAction(QStringLiteral("汇总[&H]"), this, &TFormJS106::tbHZClick);
    tbDC = bar->addAction(QStringLiteral("导出[&O]"), this, &TFormJS106::tbDCClick);
    tbPrint = bar->addAction(QStringLiteral("打印[&P]"), this, &TFormJS106::tbPrintClick);
    tbPrintFormat = bar->addAction(QStringLiteral("格式[&G]"), this, &TFormJS106::tbPrintFormatClick);
    tbExit = bar->addAction(QStringLiteral("退出[&E]"), this, &QWidget::close);
    layout->addWidget(bar);

    auto* row = new QHBoxLayout;
    // Both dates start on the same day, so a new window covers a single day until a period is
    // chosen.
    const QDate now = today(dm);
    row->addWidget(new QLabel(QStringLiteral("开单日期："), this));
    DateTimePicker1 = reportDateEdit(this, now);
    DateTimePicker1->setObjectName(QStringLiteral("DateTimePicker1"));
    row->addWidget(DateTimePicker1);
    row->addWidget(new QLabel(QStringLiteral("至"), this));
    DateTimePicker2 = reportDateEdit(this, now);
    DateTimePicker2->setObjectName(QStringLiteral("DateTimePicker2"));
    row->addWidget(DateTimePicker2);
    ComboBox_sd = new QComboBox(this);
    ComboBox_sd->setObjectName(QStringLiteral("ComboBox_sd"));
    ComboBox_sd->addItems(fillPeriodCombo());
    ComboBox_sd->setMaxVisibleItems(PeriodComboVisibleItems);
    // Listens to activated, so only a choice by the user moves the dates. The day is read again at
    // each choice, not kept from construction.
    connect(ComboBox_sd, &QComboBox::activated, this,
            [this] { applyPeriodChoice(ComboBox_sd, DateTimePicker1, DateTimePicker2, today(m_dm)); });
    row->addWidget(ComboBox_sd);
    auto* partnerLabel = new QLabel(QStringLiteral("往来单位："), this);
    Edit_WLDW = new QLineEdit(this);
    Edit_WLDW->setObjectName(QStringLiteral("Edit_WLDW"));
    Edit_WLDW->setMaximumWidth(140);
    partnerLabel->setBuddy(Edit_WLDW);
    btWLDW = new QToolButton(this);
    btWLDW->setObjectName(QStringLiteral("btWLDW"));
    btWLDW->setText(QStringLiteral("..."));
    stWLDW = new QLabel(this);
    stWLDW->setObjectName(QStringLiteral("stWLDW"));
    stWLDW->setMinimumWidth(160);
    row->addWidget(partnerLabel);
    row->addWidget(Edit_WLDW);
    row->addWidget(btWLDW);
    row->addWidget(stWLDW);
    row->addStretch(1);
    layout->addLayout(row);

    // Both the record set and the grid are children of the window and go with it.
    ClientDataSet1 = new RecordSet(&ui, this);
    DBGridEh1 = new DataGrid(this);
    DBGridEh1->setViewOnly(true);
    DBGridEh1->setToolTip(QStringLiteral("双击－打开单据"));
    layout->addWidget(DBGridEh1, 1);

    // An empty name label marks a code that has not been looked up, and Edit_WLDWExit() relies on
    // it. textEdited comes from typing only, so setText() does not wipe a name.
    connect(Edit_WLDW, &QLineEdit::textEdited, stWLDW, &QLabel::clear);
    connect(Edit_WLDW, &QLineEdit::editingFinished, this, &TFormJS106::Edit_WLDWExit);
    connect(btWLDW, &QToolButton::clicked, this, &TFormJS106::btWLDWClick);
    // The zero timer puts the opening off until the view has finished handling its own double
    // click. With the window as context, the call is dropped if the window is gone by then.
    connect(DBGridEh1->view(), &QTableView::doubleClicked, this,
            [this] { QTimer::singleShot(0, this, &TFormJS106::gridDoubleClick); });
    preparePartnerAnalysis(*ClientDataSet1);
    DBGridEh1->setRecordSet(ClientDataSet1);
    // A bill with an unsettled remainder shows in red.
    DBGridEh1->setRowTextColour([this](int r) {
        // The row number is checked because the grid may ask about a row the record set no longer
        // has. An invalid QColor leaves the normal text colour. The test is for zero, not for
        // sign: 0 stays normal, while 50 and -50 both turn red.
        if (r < 0 || r >= ClientDataSet1->rowCount())
            return QColor();
        return Decimal::fromVariant(ClientDataSet1->row(r).value(QStringLiteral("BDWJS"))).isZero() ? QColor()
                                                                                                    : QColor(Qt::red);
    });
    DBGridEh1->applyGridLayout(dm.main(), dm.state(), {}, {});
}

TFormJS106::~TFormJS106() = default;

TFormJS106* TFormJS106::instance()
{
    return g_partnerAnalysis.data();
}

void TFormJS106::showForPartner(WindowHost* host, const QString& code, const QString& name)
{
    if (code.trimmed().isEmpty() || !host)
        return;
    // Remembered before the menu item runs, to tell a window opened by this call from one that was
    // already there. With none open this is null, so the new window differs and gets its dates.
    const TFormJS106* before = instance();
    if (!host->runMenuItem(QStringLiteral("JS_YSYFKFXB")))
        return;
    TFormJS106* w = instance();
    if (!w)
        return;
    if (w != before) {
        // A new window: this month.
        QDate a, b;
        if (setPeriodDates(QStringLiteral("本月"), today(w->m_dm), a, b)) {
            w->DateTimePicker1->setDate(a);
            w->DateTimePicker2->setDate(b);
        }
    }
    QApplication::processEvents();
    {
        // Set by code: not looked up again.
        const QSignalBlocker block(w->Edit_WLDW);
        w->Edit_WLDW->setText(code.trimmed());
    }
    // A filled name also makes Edit_WLDWExit() return early, so the code set here is not looked up
    // when the box loses focus.
    w->stWLDW->setText(name);
    w->tbHZClick();
}

void TFormJS106::Edit_WLDWExit()
{
    // Runs at each Return or loss of focus, so it leaves at once when the box is empty or the code
    // already has its name.
    if (Edit_WLDW->text().trimmed().isEmpty() || !stWLDW->text().isEmpty())
        return;
    lookUpEntry(PickerContext{m_dm.main(), m_dm.state(), m_ui, this}, Edit_WLDW, stWLDW, partnerLookup(), true,
                QStringLiteral("无符合条件的往来单位！"), LookupBy::Typed);
    // Nothing chosen: no partner (every partner's bills).
    if (stWLDW->text().isEmpty()) {
        const QSignalBlocker block(Edit_WLDW);
        Edit_WLDW->clear();
    }
}

void TFormJS106::btWLDWClick()
{
    QString code, name;
    // Cancelling the choice leaves both code and name as they were.
    if (choosePartner(PickerContext{m_dm.main(), m_dm.state(), m_ui, this}, code, name, QStringLiteral("GHS"))) {
        const QSignalBlocker block(Edit_WLDW);
        Edit_WLDW->setText(code);
        stWLDW->setText(name);
    }
}

void TFormJS106::tbHZClick()
{
    // Equal dates pass and cover one day.
    if (DateTimePicker1->date() > DateTimePicker2->date()) {
        m_ui.message(QStringLiteral("提示："), QStringLiteral("起始日期不能晚于截止日期！"), MsgIcon::Warning);
        return;
    }
    PartnerAnalysisFilters f{DateTimePicker1->date(), DateTimePicker2->date(), Edit_WLDW->text().trimmed()};
    QString error;
    bool ok = false;
    // Override cursors stack, so this one needs its restore. The query's DbError is caught in
    // between, which lets the restore run after a failed query too.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        ok = openPartnerAnalysis(m_dm.main(), m_dm.state(), f, QDate::currentDate(), *ClientDataSet1, &m_net, &error);
    } catch (const db::DbError& e) {
        error = QStringLiteral("查询失败！原因：") + e.message();
    }
    QApplication::restoreOverrideCursor();
    // Export and print depend on this flag: a failed run switches them off even if an earlier one
    // had succeeded.
    m_summed = ok;
    DBGridEh1->applyGridLayout(m_dm.main(), m_dm.state(), {}, {});
    // Shown after the cursor is restored. The text comes either from the caught exception or from
    // openPartnerAnalysis() itself.
    if (!error.isEmpty())
        m_ui.message(QStringLiteral("提示："), error, MsgIcon::Warning);
}

void TFormJS106::gridDoubleClick()
{
    const RecordRow r = ClientDataSet1->current();
    if (!r.isValid() || !m_host)
        return;
    const QString id = r.value(QStringLiteral("ID")).toString();
    // Rows without an ID stand for no bill and open nothing.
    if (!id.isEmpty())
        m_host->openBillByType(r.value(QStringLiteral("LX")).toString(), id);
}

void TFormJS106::tbDCClick()
{
    if (m_summed)
        exportToExcel(*ClientDataSet1, windowTitle(), m_ui, this, QStringLiteral("黑体"), 18);
}

std::unique_ptr<print::PrintJob> TFormJS106::printJob()
{
    print::PrintFormats formats(m_dm.main(), m_dm.state(), m_dm.home(), m_dm.printFormatIni());
    print::ResolvedFormat resolved;
    // A stored print format is used when there is one; otherwise the plain table below is printed.
    if (std::optional<print::ReportTemplate> tpl = formats.loadReportPrintFormat(QStringLiteral("JS106"), &resolved)) {
        auto job = std::make_unique<print::PrintJob>(std::move(*tpl));
        job->addRecordSet(QStringLiteral("DS_ZB"), *ClientDataSet1);
        const QString from = dateText(DateTimePicker1->date()), to = dateText(DateTimePicker2->date());
        job->setVariable(QStringLiteral("起始日期"), from);
        job->setVariable(QStringLiteral("截止日期"), to);
        // The balance comes from the last summing, while the dates and the partner are read from
        // the boxes at the time of printing.
        job->setVariable(QStringLiteral("往来余额"), m_net.toString());
        job->setVariable(QStringLiteral("往来单位"), stWLDW->text());
        // Template expressions name variables in ASCII.
        job->setVariable(QStringLiteral("QSRQ"), from);
        job->setVariable(QStringLiteral("JZRQ"), to);
        job->setVariable(QStringLiteral("WLYE"), m_net.toString());
        job->setVariable(QStringLiteral("WLDW"), stWLDW->text());
        return job;
    }
    print::TableOptions o;
    o.title = windowTitle();
    o.titleAlignment = 1;
    o.headerAlignment = 0;
    o.pageFooter = QStringLiteral("制表日期：") + dateText(QDate::currentDate());
    o.landscape = true;
    o.paperSize = 8;
    // Back to the first record before the table source is built on the set.
    ClientDataSet1->first();
    return print::tableJob(std::make_shared<print::RecordSetSource>(*ClientDataSet1), o);
}

void TFormJS106::tbPrintClick()
{
    // The job is handed over as a function, so it is built when the printout asks for it and not
    // here.
    if (m_summed)
        showReportPrintout([this] { return printJob(); }, m_ui, this);
}

void TFormJS106::tbPrintFormatClick()
{
    print::openPrintFormatSetup(m_dm, m_ui, QStringLiteral("BB"), QStringLiteral("JS106"), this);
}

void registerMoneyReportWindows(WindowRegistry& registry)
{
    // The string is the key the registry holds the window's factory under, so it has to stay in
    // step with whatever opens the window by that name.
    registry.registerWindow(QStringLiteral("TFormJS101"), reportWindowFactory<TFormJS101>());
    registry.registerWindow(QStringLiteral("TFormJS102"), reportWindowFactory<TFormJS102>());
    registry.registerWindow(QStringLiteral("TFormJS106"), reportWindowFactory<TFormJS106>());
    registry.registerWindow(QStringLiteral("TFormJS107"), reportWindowFactory<TFormJS107>());
}

} // namespace lc::reports
