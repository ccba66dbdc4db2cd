/*
 * Builds the stock report windows and drives them: a window reads its filter widgets, has a query
 * function refill its own record set, binds that set to a grid, and then exports or prints from
 * the same set. Two of the reports are one class switched by Kind. The ledger also follows the
 * goods item picked in its left-hand list and can write a new cost back, after which it sums
 * again. What the last summing used is stored apart from the live widgets, so printed dates come
 * from that run and not from the date boxes. Database errors from the list and report queries end
 * up as messages.
 */
#include "reports/forms/StockMovementForms.h"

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
#include "core/forms/SearchBar.h"
#include "print/PrintFormats.h"
#include "print/TablePrint.h"
#include "print/forms/PrintFormat_ALLForm.h"
#include "print/forms/PrintOutput.h"
#include "reports/ReportLists.h"
#include "reports/forms/ReportWindow.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSplitter>
#include <QTableView>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

namespace lc::reports {

namespace {

// A box with no selection, such as one whose list failed to load, gives "%", the same code the
// queries receive for an unrestricted filter. A null box is treated the same way.
QString comboCode(const QComboBox* box)
{
    return box && box->currentIndex() >= 0 ? box->currentData().toString() : QStringLiteral("%");
}

// An invalid date gives an empty string, so a heading built from one shows a gap instead of
// failing.
QString movementDateText(const QDate& d)
{
    return d.toString(QStringLiteral("yyyy-MM-dd"));
}

// The date boxes and the period list on a filter row.
void addDates(QWidget* owner, QHBoxLayout* row, const QString& caption, const QDate& from, const QDate& to,
              QDateEdit*& first, QDateEdit*& second, QComboBox*& periods, const QDate& dmToday)
{
    row->addWidget(new QLabel(caption, owner));
    // The edits are handed back through the reference parameters, and they must be assigned before
    // the connect below, because its lambda copies the pointers as they are at that moment.
    first = reportDateEdit(owner, from);
    row->addWidget(first);
    row->addWidget(new QLabel(QStringLiteral("至"), owner));
    second = reportDateEdit(owner, to);
    row->addWidget(second);
    periods = new QComboBox(owner);
    periods->addItems(fillPeriodCombo());
    periods->setMaxVisibleItems(PeriodComboVisibleItems);
    // Reacts to activated, which Qt emits on a user's choice only, so filling the list or setting
    // its index in code leaves the dates alone. The day passed in as today is copied into the
    // lambda and stays the same for the life of the window.
    QObject::connect(periods, &QComboBox::activated, owner,
                     [periods, first, second, dmToday] { applyPeriodChoice(periods, first, second, dmToday); });
    row->addWidget(periods);
}

// Returns the box empty; the constructors fill it later inside their try blocks, so the layout
// stands even when the lists cannot be read.
QComboBox* addCombo(QWidget* owner, QHBoxLayout* row, const QString& caption)
{
    auto* label = new QLabel(caption, owner);
    auto* box = new QComboBox(owner);
    box->setMinimumContentsLength(8);
    label->setBuddy(box);
    row->addWidget(label);
    row->addWidget(box);
    return box;
}

QToolBar* toolBar(QWidget* owner)
{
    auto* bar = new QToolBar(owner);
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    return bar;
}

// The report's print format, else the plain table.
std::unique_ptr<print::PrintJob> reportJob(TFormDM& dm, RecordSet& set, const QString& key, const QString& title,
                                           const QDate& from, const QDate& to, const QString& warehouse,
                                           const QList<QPair<QString, QString>>& more, bool landscape)
{
    print::PrintFormats formats(dm.main(), dm.state(), dm.home(), dm.printFormatIni());
    print::ResolvedFormat resolved;
    // When a template is found under the key, the set goes in as DS_ZB and the headings as named
    // variables. Those names are what a template refers to, so renaming one here breaks the stored
    // formats that use it.
    if (std::optional<print::ReportTemplate> tpl = formats.loadReportPrintFormat(key, &resolved)) {
        auto job = std::make_unique<print::PrintJob>(std::move(*tpl));
        job->addRecordSet(QStringLiteral("DS_ZB"), set);
        job->setVariable(QStringLiteral("TITLE"), title);
        job->setVariable(QStringLiteral("起始日期"), movementDateText(from));
        job->setVariable(QStringLiteral("截止日期"), movementDateText(to));
        job->setVariable(QStringLiteral("仓库"), warehouse);
        // The extra pairs are set after the fixed ones, so a pair should not reuse one of the
        // names above.
        for (const auto& [name, value] : more)
            job->setVariable(name, value);
        return job;
    }
    // Without a template the heading carries only the title and the dates. The warehouse and the
    // extra pairs reach a template only, and the landscape flag counts only here.
    print::TableOptions o;
    o.title = title;
    o.pageHeader = QStringLiteral("日期范围:") + movementDateText(from) + QStringLiteral("至") + movementDateText(to);
    o.pageFooter = QStringLiteral("制表日期：") + movementDateText(dm.state().serverToday);
    o.titleAlignment = 0;
    o.headerAlignment = 0;
    o.landscape = landscape;
    o.paperSize = 9;
    // Goes back to the first record before the source is built. This is the window's own set and
    // not a copy, so printing moves its current record.
    set.first();
    return print::tableJob(std::make_shared<print::RecordSetSource>(set), o);
}

// Prefers the server's day so that default ranges do not depend on the workstation clock, which
// serves only while the server's day is not valid.
QDate dmToday(TFormDM& dm)
{
    return dm.state().serverToday.isValid() ? dm.state().serverToday : QDate::currentDate();
}

// The one ledger window. A QPointer turns null by itself when the window is destroyed, so
// instance() then returns null and not a stale address.
QPointer<TFormCX_TZ> g_ledger;

// The hour-glass while a report sums.
struct WaitCursor {
    // Qt keeps override cursors on a stack, so each set needs exactly one restore. Doing it in the
    // destructor keeps the pair matched even when an exception leaves the block, and copying is
    // deleted because a copy would restore a second time.
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

} // namespace

// ---- 商品库存分析表, 商品增减变动表 ----

StockMovementWindow::StockMovementWindow(Kind kind, TFormDM& dm, Interaction& ui, WindowHost* host, QWidget* parent)
    : QWidget(parent), m_kind(kind), m_dm(dm), m_ui(ui), m_host(host)
{
    const bool analysis = kind == Kind::Analysis;
    setObjectName(analysis ? QStringLiteral("TFormKc005") : QStringLiteral("TFormKc007"));
    setWindowTitle(analysis ? QStringLiteral("商品库存分析表") : QStringLiteral("商品增减变动情况表"));
    auto* layout = new QVBoxLayout(this);
    QToolBar* bar = toolBar(this);
    tbHZ = bar->addAction(QStringLiteral("汇总[&H]"), this, &StockMovementWindow::tbHZClick);
    // Only the analysis has a ledger button; for the other kind tbTZ stays null, so code that uses
    // it must check first.
    if (analysis)
        tbTZ = bar->addAction(QStringLiteral("台帐[&T]"), this, &StockMovementWindow::tbTZClick);
    tbDC = bar->addAction(QStringLiteral("导出[&O]"), this, &StockMovementWindow::tbDCClick);
    tbPrint = bar->addAction(QStringLiteral("打印[&P]"), this, &StockMovementWindow::tbPrintClick);
    tbPrintFormat = bar->addAction(QStringLiteral("格式[&G]"), this, [this] {
        print::openPrintFormatSetup(m_dm, m_ui, QStringLiteral("BB"), reportKey(), this);
    });
    tbExit = bar->addAction(QStringLiteral("退出[&E]"), this, &QWidget::close);
    layout->addWidget(bar);

    // The range starts at the first of the current month: opened on the 17th, it runs from the 1st
    // to the 17th.
    const QDate now = dmToday(dm);
    auto* row = new QHBoxLayout;
    addDates(this, row, QStringLiteral("日期范围："), QDate(now.year(), now.month(), 1), now, DateTimePicker1,
             DateTimePicker2, ComboBox_sd, now);
    DBLookupComboBox_CK = addCombo(this, row, QStringLiteral("仓    库："));
    DBLookupComboBox_LB = addCombo(this, row, QStringLiteral("商品类别："));
    DBLookupComboBox_PP = addCombo(this, row, QStringLiteral("商品品牌："));
    row->addStretch(1);
    layout->addLayout(row);

    RadioGroup1 = new QGroupBox(analysis ? QStringLiteral("显示类型") : QStringLiteral("汇总方式"), this);
    auto* radios = new QHBoxLayout(RadioGroup1);
    radioItems = new QButtonGroup(this);
    const QStringList items = analysis ? stockAnalysisDisplayItems() : stockChangesModes();
    // The button id is the item's index, and the rest of the class relies on that: choice()
    // returns it, applyStockAnalysisDisplay receives it, and id 1 selects the second mode of the
    // changes report. Reordering the item lists therefore changes behaviour.
    for (int i = 0; i < items.size(); ++i) {
        auto* b = new QRadioButton(items[i], RadioGroup1);
        radioItems->addButton(b, i);
        radios->addWidget(b);
    }
    radios->addStretch(1);
    // The analysis starts on its second item and the changes report on its first. This has to come
    // before the columns are opened below, since choice() is read there.
    radioItems->button(analysis ? 1 : 0)->setChecked(true);
    // For the analysis a click changes the display of the loaded result at once, without a query.
    // For the changes report the buttons are not connected, so a new mode takes effect at the next
    // summing. setChecked above does not emit idClicked, so nothing runs before ClientDataSet1
    // exists.
    if (analysis)
        connect(radioItems, &QButtonGroup::idClicked, this,
                [this](int id) { applyStockAnalysisDisplay(*ClientDataSet1, id); });
    layout->addWidget(RadioGroup1);

    ClientDataSet1 = new RecordSet(&ui, this);
    DBGridEh1 = new DataGrid(this);
    DBGridEh1->setViewOnly(true);
    DBGridEh1->setToolTip(QStringLiteral("双击－显示商品图例(片) "));
    layout->addWidget(DBGridEh1, 1);
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setRange(0, 25);
    ProgressBar1->setValue(0);
    ProgressBar1->setTextVisible(false);
    ProgressBar1->setMaximumHeight(10);
    layout->addWidget(ProgressBar1);
    connect(DBGridEh1->view(), &QTableView::doubleClicked, this, [this] {
        // The picture opens from a zero-delay timer, after the view has finished handling the
        // double click. The row is read when the timer fires, and with this as context the call is
        // dropped if the window has gone by then.
        QTimer::singleShot(0, this, [this] {
            const QString code = ClientDataSet1->current().value(QStringLiteral("SPBM")).toString();
            if (!code.isEmpty())
                showGoodsPicture(PickerContext{m_dm.main(), m_dm.state(), m_ui, this}, code);
        });
    });
    // The first failing list ends the block and leaves the remaining boxes empty. The window still
    // opens, and comboCode() gives "%" for those boxes.
    try {
        fillCodeCombo(DBLookupComboBox_CK, openWarehouseList(dm.main(), dm.state(), ListMode::WithAll));
        fillCodeCombo(DBLookupComboBox_LB, categoryList(dm.main()));
        fillCodeCombo(DBLookupComboBox_PP, brandList(dm.main()));
    } catch (const db::DbError& e) {
        m_ui.message(QStringLiteral("提示："), e.message(), MsgIcon::Warning);
    }
    // The columns show before the first summing.
    if (m_kind == Kind::Analysis)
        openStockAnalysisColumns(dm.state(), *ClientDataSet1);
    else
        openStockChangesColumns(dm.state(), choice() == 1 && !dm.state().hideCost, *ClientDataSet1);
    // Bound after the columns are opened, so the grid has headings to show while there are no
    // figures yet.
    DBGridEh1->setRecordSet(ClientDataSet1);
    DBGridEh1->setFrozenColumns(2);
}

// Format setup and printing both take the key from here, so a format saved through tbPrintFormat
// is looked up under the same key when printing.
QString StockMovementWindow::reportKey() const
{
    return m_kind == Kind::Analysis ? QStringLiteral("KC005") : QStringLiteral("KC007");
}

// checkedId() is -1 when no button is checked; the lower bound turns that into 0, the first item.
int StockMovementWindow::choice() const
{
    return std::max(radioItems->checkedId(), 0);
}

// Reads the widgets as they stand now. These values can differ from m_from and m_to, which belong
// to the figures on show.
MovementFilters StockMovementWindow::filters() const
{
    MovementFilters f;
    f.from = DateTimePicker1->date();
    f.to = DateTimePicker2->date();
    f.warehouse = comboCode(DBLookupComboBox_CK);
    f.category = comboCode(DBLookupComboBox_LB);
    f.brand = comboCode(DBLookupComboBox_PP);
    return f;
}

// Sums with the current filters and refreshes the grid. The filters are read once at the top, so
// the dates stored later are exactly those the query was given.
void StockMovementWindow::tbHZClick()
{
    const MovementFilters f = filters();
    QString error;
    bool ok = false;
    ProgressBar1->setValue(0);
    {
        // The inner block ends the hour-glass before a message can appear; otherwise the message
        // box would open under the wait cursor.
        WaitCursor wait;
        try {
            ok = m_kind == Kind::Analysis
                     ? openStockAnalysis(m_dm.main(), m_dm.state(), f, m_dm.state().serverToday, *ClientDataSet1, &error)
                     : openStockChanges(m_dm.main(), m_dm.state(), f, choice() == 1, *ClientDataSet1, &error);
        } catch (const db::DbError& e) {
            error = e.message();
        }
    }
    // A failed run still refreshes the grid as long as the set is open, because its earlier
    // contents can remain on show. Only a set that is closed after a failure skips this part.
    if (ok || ClientDataSet1->isOpen()) {
        // A refused amount summary leaves the result shown as it was.
        if (ok) {
            // Stored on success only, so a failed run keeps the dates that belong to the result
            // still shown. m_summed never goes back to false, which keeps export and print
            // available after a later failure.
            m_summed = true;
            m_from = f.from;
            m_to = f.to;
        }
        // The query refills the set without regard to the display choice, so the checked type is
        // applied again after each run.
        if (m_kind == Kind::Analysis)
            applyStockAnalysisDisplay(*ClientDataSet1, choice());
        // The layout affects only how the grid looks, so a database error while reading it is
        // ignored and the figures stay visible.
        try {
            DBGridEh1->setRecordSet(ClientDataSet1);
            DBGridEh1->applyGridLayout(m_dm.main(), m_dm.state(), {});
        } catch (const db::DbError&) {
        }
    }
    // The bar jumps from 0 to its maximum of 25 in this method, with no steps between, and it also
    // fills after a failure.
    ProgressBar1->setValue(ProgressBar1->maximum());
    if (!ok)
        m_ui.message(QStringLiteral("提示："), error, MsgIcon::Warning);
}

// Opens the ledger for the current row with the warehouse and dates now in the boxes, not those of
// the last summing. A row without a goods code does nothing, and the colour is passed empty so the
// ledger uses its own current one.
void StockMovementWindow::tbTZClick()
{
    const QString code = ClientDataSet1->current().value(QStringLiteral("SPBM")).toString();
    if (code.isEmpty())
        return;
    TFormCX_TZ::showForGoods(m_host, code, comboCode(DBLookupComboBox_CK), {}, DateTimePicker1->date(), DateTimePicker2->date());
}

// The changes report adds the checked mode to its title. checkedButton() can be used without a
// null test because the constructor checks one button and an exclusive group does not let a click
// uncheck it.
QString StockMovementWindow::printTitle() const
{
    if (m_kind == Kind::Changes)
        return windowTitle() + QLatin1Char('-') + radioItems->checkedButton()->text();
    return windowTitle();
}

// Does nothing until a summing has succeeded, since before that the set holds columns but no
// figures.
void StockMovementWindow::tbDCClick()
{
    if (m_summed)
        exportToExcel(*ClientDataSet1, windowTitle(), m_ui, this, QStringLiteral("黑体"), 18);
}

// Builds a fresh job on each call from the set as it is now. The dates are those of the last
// successful summing, while the warehouse name and the mode are read from the widgets.
std::unique_ptr<print::PrintJob> StockMovementWindow::printJob()
{
    QList<QPair<QString, QString>> more;
    if (m_kind == Kind::Changes)
        more.append({QStringLiteral("汇总方式"), radioItems->checkedButton()->text()});
    return reportJob(m_dm, *ClientDataSet1, reportKey(), printTitle(), m_from, m_to,
                     DBLookupComboBox_CK->currentText().trimmed(), more, true);
}

void StockMovementWindow::tbPrintClick()
{
    // showReportPrintout receives a function instead of a finished job, so building the job is
    // left to it.
    if (m_summed)
        showReportPrintout([this] { return printJob(); }, m_ui, this);
}

// Fixes the kind and adds nothing else; the separate type lets the registry create this report
// under its own class name.
TFormKc005::TFormKc005(TFormDM& dm, Interaction& ui, WindowHost* host, QWidget* parent)
    : StockMovementWindow(Kind::Analysis, dm, ui, host, parent)
{
}

TFormKc007::TFormKc007(TFormDM& dm, Interaction& ui, WindowHost* host, QWidget* parent)
    : StockMovementWindow(Kind::Changes, dm, ui, host, parent)
{
}

// ---- 商品调拨明细表 ----

TFormKc009::TFormKc009(TFormDM& dm, Interaction& ui, WindowHost*, QWidget* parent)
    : QWidget(parent), m_dm(dm), m_ui(ui)
{
    // The host parameter is unnamed because this window opens no ledger and no bills, so it has
    // nothing to ask of the host.
    setObjectName(QStringLiteral("TFormKc009"));
    setWindowTitle(QStringLiteral("商品调拨明细表"));
    auto* layout = new QVBoxLayout(this);
    QToolBar* bar = toolBar(this);
    tbHZ = bar->addAction(QStringLiteral("汇总[&H]"), this, &TFormKc009::tbHZClick);
    tbDC = bar->addAction(QStringLiteral("导出[&O]"), this, [this] {
        exportToExcel(*ClientDataSet1, windowTitle(), m_ui, this, QStringLiteral("黑体"), 18);
    });
    tbPrint = bar->addAction(QStringLiteral("打印[&P]"), this, [this] {
        // m_from stays an invalid date until tbHZClick has run, so printing does nothing before
        // the first summing.
        if (m_from.isValid())
            showReportPrintout([this] { return printJob(); }, m_ui, this);
    });
    tbPrintFormat = bar->addAction(QStringLiteral("格式[&G]"), this, [this] {
        print::openPrintFormatSetup(m_dm, m_ui, QStringLiteral("BB"), QStringLiteral("KC009"), this);
    });
    tbExit = bar->addAction(QStringLiteral("退出[&E]"), this, &QWidget::close);
    layout->addWidget(bar);
    const QDate now = dmToday(dm);
    auto* row = new QHBoxLayout;
    // Both dates start at today, unlike the other windows here, which begin at the first of the
    // month.
    addDates(this, row, QStringLiteral("开单日期："), now, now, DateTimePicker1, DateTimePicker2, ComboBox_sd, now);
    DBLookupComboBox_DCCK = addCombo(this, row, QStringLiteral("调出仓库："));
    DBLookupComboBox_DRCK = addCombo(this, row, QStringLiteral("调入仓库："));
    DBLookupComboBox_LB = addCombo(this, row, QStringLiteral("商品类别："));
    row->addStretch(1);
    layout->addLayout(row);
    ClientDataSet1 = new RecordSet(&ui, this);
    DBGridEh1 = new DataGrid(this);
    DBGridEh1->setViewOnly(true);
    DBGridEh1->setToolTip(QStringLiteral("双击－显示商品图例(片)"));
    layout->addWidget(DBGridEh1, 1);
    connect(DBGridEh1->view(), &QTableView::doubleClicked, this, [this] {
        QTimer::singleShot(0, this, [this] {
            const QString code = ClientDataSet1->current().value(QStringLiteral("SPBM")).toString();
            if (!code.isEmpty())
                showGoodsPicture(PickerContext{m_dm.main(), m_dm.state(), m_ui, this}, code);
        });
    });
    try {
        // One fetched list fills both warehouse boxes, which saves a query and keeps their choices
        // the same.
        const QList<ListRow> warehouses = openWarehouseList(dm.main(), dm.state(), ListMode::WithAll);
        fillCodeCombo(DBLookupComboBox_DCCK, warehouses);
        fillCodeCombo(DBLookupComboBox_DRCK, warehouses);
        fillCodeCombo(DBLookupComboBox_LB, categoryList(dm.main()));
    } catch (const db::DbError& e) {
        m_ui.message(QStringLiteral("提示："), e.message(), MsgIcon::Warning);
    }
    DBGridEh1->setRecordSet(ClientDataSet1);
}

// Passes both warehouses and the category to the query; a box left without a selection goes in as
// "%". The grid is bound again and its layout applied after the run, before any error is shown.
void TFormKc009::tbHZClick()
{
    QString error;
    bool ok = false;
    {
        WaitCursor wait;
        try {
            ok = openTransferDetail(m_dm.main(), m_dm.state(), DateTimePicker1->date(), DateTimePicker2->date(),
                                    comboCode(DBLookupComboBox_DCCK), comboCode(DBLookupComboBox_DRCK),
                                    comboCode(DBLookupComboBox_LB), *ClientDataSet1, &error);
        } catch (const db::DbError& e) {
            error = e.message();
        }
    }
    m_from = DateTimePicker1->date();
    m_to = DateTimePicker2->date();
    DBGridEh1->setRecordSet(ClientDataSet1);
    try {
        DBGridEh1->applyGridLayout(m_dm.main(), m_dm.state(), {}, QStringLiteral("[DBJE][DBCB][DBCE]"));
    } catch (const db::DbError&) {
    }
    if (!ok)
        m_ui.message(QStringLiteral("提示："), error, MsgIcon::Warning);
}

std::unique_ptr<print::PrintJob> TFormKc009::printJob()
{
    // The single warehouse stays empty since a transfer has two; a template gets them as 调出仓库 and
    // 调入仓库. The plain table leaves both out and prints upright.
    return reportJob(m_dm, *ClientDataSet1, QStringLiteral("KC009"), windowTitle(), m_from, m_to, QString(),
                     {{QStringLiteral("调出仓库"), DBLookupComboBox_DCCK->currentText()},
                      {QStringLiteral("调入仓库"), DBLookupComboBox_DRCK->currentText()}},
                     false);
}

// ---- 商品进销存台帐 ----

TFormCX_TZ::TFormCX_TZ(TFormDM& dm, Interaction& ui, WindowHost* host, QWidget* parent)
    : QWidget(parent), m_dm(dm), m_ui(ui), m_host(host)
{
    // Makes this window the one instance() returns. showForGoods relies on that right after the
    // menu item has run.
    g_ledger = this;
    setObjectName(QStringLiteral("TFormCX_TZ"));
    setWindowTitle(QStringLiteral("商品进销存台帐"));
    auto* layout = new QVBoxLayout(this);
    QToolBar* bar = toolBar(this);
    tbHZ = bar->addAction(QStringLiteral("汇总[&H]"), this, &TFormCX_TZ::tbHZClick);
    tbPrint = bar->addAction(QStringLiteral("打印[&P]"), this, &TFormCX_TZ::tbPrintClick);
    tbDC = bar->addAction(QStringLiteral("导出[&O]"), this, &TFormCX_TZ::tbDCClick);
    tbUpdateCB = bar->addAction(QStringLiteral("重摊成本[&C]"), this, &TFormCX_TZ::tbUpdateCBClick);
    tbExit = bar->addAction(QStringLiteral("退出[&E]"), this, &QWidget::close);
    layout->addWidget(bar);

    // The top panel: 商品过滤 and 汇总条件.
    auto* top = new QHBoxLayout;
    auto* filterBox = new QGroupBox(QStringLiteral("商品过滤"), this);
    auto* filterRow = new QHBoxLayout(filterBox);
    GoodsFilter = new SearchBar(filterBox);
    GoodsFilter->setFields(SearchBar::Kind::Goods, 0);
    // The search bar works live unless forcePaging is set.
    GoodsFilter->setLive(!dm.state().forcePaging);
    connect(GoodsFilter, &SearchBar::searchRequested, this, &TFormCX_TZ::searchGoods);
    filterRow->addWidget(GoodsFilter);
    top->addWidget(filterBox, 1);
    auto* sumBox = new QGroupBox(QStringLiteral("汇总条件"), this);
    auto* sumRow = new QHBoxLayout(sumBox);
    DBLookupComboBox_CK = addCombo(sumBox, sumRow, QStringLiteral("仓库："));
    const QDate now = dmToday(dm);
    // addDates always builds a period box, but this window does not offer one. The box goes into a
    // local and is hidden below; its parent widget still owns and deletes it.
    QComboBox* periods = nullptr;
    addDates(sumBox, sumRow, QStringLiteral("日期："), QDate(now.year(), now.month(), 1), now, DateTimePicker1,
             DateTimePicker2, periods, now);
    periods->hide();
    top->addWidget(sumBox);
    layout->addLayout(top);

    auto* split = new QSplitter(Qt::Horizontal, this);
    auto* left = new QWidget(split);
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    SQL_BM_SP = new RecordSet(&ui, this);
    DBGridEh1 = new DataGrid(left);
    DBGridEh1->setViewOnly(true);
    DBGridEh1->setToolTip(QStringLiteral("双击查询"));
    leftLayout->addWidget(DBGridEh1, 1);
    SQL_YS = new RecordSet(&ui, this);
    DBGridEh3 = new DataGrid(left);
    DBGridEh3->setObjectName(QStringLiteral("DBGridEh3"));
    DBGridEh3->setViewOnly(true);
    DBGridEh3->setToolTip(QStringLiteral("双击查询"));
    DBGridEh3->setMaximumHeight(150);
    leftLayout->addWidget(DBGridEh3);
    auto* serialRow = new QHBoxLayout;
    LabeledEdit_CHKH = new QLineEdit(left);
    LabeledEdit_CHKH->setObjectName(QStringLiteral("LabeledEdit_CHKH"));
    auto* serialLabel = new QLabel(QStringLiteral("串号卡号："), left);
    serialLabel->setBuddy(LabeledEdit_CHKH);
    serialRow->addWidget(serialLabel);
    serialRow->addWidget(LabeledEdit_CHKH, 1);
    leftLayout->addLayout(serialRow);
    ClientDataSet1 = new RecordSet(&ui, this);
    DBGridEh2 = new DataGrid(split);
    DBGridEh2->setViewOnly(true);
    DBGridEh2->setToolTip(QStringLiteral("双击－打开单据"));
    split->addWidget(left);
    split->addWidget(DBGridEh2);
    split->setStretchFactor(0, 0);
    split->setStretchFactor(1, 1);
    left->setMaximumWidth(240);
    layout->addWidget(split, 1);
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setRange(0, 14);
    ProgressBar1->setValue(0);
    ProgressBar1->setTextVisible(false);
    ProgressBar1->setMaximumHeight(10);
    layout->addWidget(ProgressBar1);

    // A double click in the goods or the colour list sums at once. The zero delay lets the view
    // finish with the mouse event before tbHZClick changes the grids.
    connect(DBGridEh1->view(), &QTableView::doubleClicked, this, [this] { QTimer::singleShot(0, this, &TFormCX_TZ::tbHZClick); });
    connect(DBGridEh3->view(), &QTableView::doubleClicked, this, [this] { QTimer::singleShot(0, this, &TFormCX_TZ::tbHZClick); });
    connect(LabeledEdit_CHKH, &QLineEdit::returnPressed, this, &TFormCX_TZ::tbHZClick);
    connect(DBGridEh2->view(), &QTableView::doubleClicked, this, [this] {
        QTimer::singleShot(0, this, [this] {
            // LX and ID of the row name the bill to open. A row whose SORT is 99 is left out, and
            // nothing happens without a current row or a host.
            const RecordRow r = ClientDataSet1->current();
            if (!r.isValid() || r.value(QStringLiteral("SORT")).toInt() == 99 || !m_host)
                return;
            m_host->openBillByType(r.value(QStringLiteral("LX")).toString(), r.value(QStringLiteral("ID")).toString());
        });
    });
    try {
        fillCodeCombo(DBLookupComboBox_CK, openWarehouseList(dm.main(), dm.state(), ListMode::WithAll));
        loadGoodsList(dm.main(), {}, {}, *SQL_BM_SP);
        // Called before any goods item is chosen, with default filters and no place for an error
        // text. m_ran is not set here, so print and export stay off until a real summing.
        openGoodsLedger(dm.main(), dm.state(), {}, *ClientDataSet1, nullptr);
    } catch (const db::DbError& e) {
        m_ui.message(QStringLiteral("提示："), e.message(), MsgIcon::Warning);
    }
    DBGridEh1->setRecordSet(SQL_BM_SP);
    DBGridEh2->setRecordSet(ClientDataSet1);
    // Connected after the binding above, because a Qt view gets a new selection model whenever a
    // model is set on it, and a connection to the old one would go quiet. searchGoods refills the
    // same set without binding it again.
    connect(DBGridEh1->view()->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this] { QTimer::singleShot(0, this, &TFormCX_TZ::goodsChanged); });
    // The connection above reports later moves only, so the colours of the first row are loaded by
    // a direct call.
    goodsChanged();
}

// g_ledger needs no reset here; the QPointer clears itself when the object goes.
TFormCX_TZ::~TFormCX_TZ() = default;

TFormCX_TZ* TFormCX_TZ::instance()
{
    return g_ledger.data();
}

void TFormCX_TZ::showForGoods(WindowHost* host, const QString& code, const QString& warehouse, const QString& colour,
                              const QDate& from, const QDate& to)
{
    // The menu item creates or raises the window and may refuse, in which case nothing more
    // happens. That is why instance() is asked only afterwards.
    if (code.isEmpty() || !host || !host->runMenuItem(QStringLiteral("KC_TZ")))
        return;
    TFormCX_TZ* w = instance();
    if (!w)
        return;
    // Works off events already queued, including any delayed goodsChanged call, before the filters
    // are changed below.
    QApplication::processEvents();
    // The dates are taken as a pair: if either is invalid, both boxes keep what they show.
    if (from.isValid() && to.isValid()) {
        w->DateTimePicker1->setDate(from);
        w->DateTimePicker2->setDate(to);
    }
    // "%" or an empty code leaves the warehouse box as it stands.
    if (warehouse != QLatin1String("%") && !warehouse.isEmpty())
        w->setWarehouse(warehouse);
    // Has to come before the colour is located, because choosing the goods item is what loads its
    // colours into SQL_YS. A colour not in that list leaves the current one in use.
    w->chooseGoods(code);
    if (!colour.isEmpty())
        w->SQL_YS->locate({QStringLiteral("YSBM")}, {colour});
    w->tbHZClick();
}

void TFormCX_TZ::setWarehouse(const QString& code)
{
    // findData gives -1 for a code that is not listed, and the box then keeps its selection.
    const int i = DBLookupComboBox_CK->findData(code);
    if (i >= 0)
        DBLookupComboBox_CK->setCurrentIndex(i);
}

// Refills the goods list from the search bar. goodsChanged follows even after an error, so the
// colours match whichever row is current by then.
void TFormCX_TZ::searchGoods()
{
    try {
        loadGoodsList(m_dm.main(), GoodsFilter->fieldLabel(), GoodsFilter->text(), *SQL_BM_SP);
    } catch (const db::DbError& e) {
        m_ui.message(QStringLiteral("提示："), e.message(), MsgIcon::Warning);
    }
    goodsChanged();
}

void TFormCX_TZ::chooseGoods(const QString& code)
{
    {
        // Setting the field and the text would otherwise let a live search bar start searches of
        // its own, one of them with the new field and the old text. The blockers end with this
        // block, and a single search follows.
        const QSignalBlocker fields(GoodsFilter->fieldBox());
        const QSignalBlocker text(GoodsFilter->textEdit());
        GoodsFilter->fieldBox()->setCurrentText(QStringLiteral("编码"));
        GoodsFilter->textEdit()->setText(code);
    }
    searchGoods();
    // The search may list more than the wanted item, so the row is chosen by an exact match on BM.
    // Without a match the current row stays as the search left it.
    for (int r = 0; r < SQL_BM_SP->rowCount(); ++r)
        if (SQL_BM_SP->row(r).value(QStringLiteral("BM")).toString() == code) {
            SQL_BM_SP->setCurrentRow(r);
            break;
        }
    // searchGoods already loaded colours, but for the row that was current before the loop; this
    // loads them for the row now chosen.
    goodsChanged();
}

// Brings the colour list into line with the current goods row. The serial number is cleared
// because it was typed for the previous item and would wrongly narrow the next summing.
void TFormCX_TZ::goodsChanged()
{
    const QString code = SQL_BM_SP->current().value(QStringLiteral("BM")).toString();
    LabeledEdit_CHKH->clear();
    try {
        openLedgerColours(m_dm.main(), code, *SQL_YS);
    } catch (const db::DbError& e) {
        m_ui.message(QStringLiteral("提示："), e.message(), MsgIcon::Warning);
    }
    DBGridEh3->setRecordSet(SQL_YS);
}

void TFormCX_TZ::tbHZClick()
{
    const RecordRow goods = SQL_BM_SP->current();
    LedgerFilters f;
    f.from = DateTimePicker1->date();
    f.to = DateTimePicker2->date();
    f.warehouse = comboCode(DBLookupComboBox_CK);
    f.goods = goods.isValid() ? goods.value(QStringLiteral("BM")).toString() : QString();
    const RecordRow colour = SQL_YS->current();
    // With no colour row the filter becomes "%", so the colour does not restrict the result.
    f.colour = colour.isValid() ? colour.value(QStringLiteral("YSBM")).toString() : QStringLiteral("%");
    f.serial = LabeledEdit_CHKH->text().trimmed();
    // Without a goods item the method leaves before touching anything, so the earlier ledger and
    // m_ran stay together.
    if (f.goods.isEmpty())
        return;
    QString error;
    bool ok = false;
    ProgressBar1->setValue(0);
    {
        WaitCursor wait;
        try {
            ok = openGoodsLedger(m_dm.main(), m_dm.state(), f, *ClientDataSet1, &error);
        } catch (const db::DbError& e) {
            error = e.message();
        }
    }
    ProgressBar1->setValue(ProgressBar1->maximum());
    // Keeps the filters and the name this run used. The user can pick another item on the left
    // without summing, and print, export and the respread must still speak of the ledger shown on
    // the right.
    m_ran = f;
    m_goodsName = goods.value(QStringLiteral("MC")).toString();
    DBGridEh2->setRecordSet(ClientDataSet1);
    try {
        DBGridEh2->applyGridLayout(m_dm.main(), m_dm.state(), {});
    } catch (const db::DbError&) {
    }
    if (!ok)
        m_ui.message(QStringLiteral("提示："), error, MsgIcon::Warning);
}

// Writes a new cost for the bill on the current row, then sums again. Each check below ends the
// method before anything is written.
void TFormCX_TZ::tbUpdateCBClick()
{
    const int row = ClientDataSet1->currentRow();
    if (row < 0 || ClientDataSet1->rowCount() == 0)
        return;
    // A true result means stop; the Interaction is passed along for any message the check has to
    // give.
    if (checkOtherRight(m_dm.state(), m_dm.main(), QStringLiteral("KCTZ"), &m_ui))
        return;
    const RecordRow r = ClientDataSet1->row(row);
    const QString caption = r.value(QStringLiteral("LX")).toString();
    if (!respreadApplies(caption)) {
        m_ui.message(QStringLiteral("提示："), QStringLiteral("[重摊成本]仅适用于") + respreadKindsText() + QStringLiteral("！"),
                     MsgIcon::Warning);
        return;
    }
    // The proposed cost is worked out from the loaded rows and the current position. An empty
    // optional ends the method without a message, whereas text that is not a number gets one.
    const std::optional<QString> typed = m_ui.inputText(QStringLiteral("重新分摊成本"), QStringLiteral("请输入新分摊的成本均价："),
                                                        proposedRespreadCost(*ClientDataSet1, row));
    if (!typed)
        return;
    const std::optional<Decimal> cost = Decimal::tryParse(typed->trimmed());
    if (!cost) {
        m_ui.message(QStringLiteral("提示："),
                     QStringLiteral("数值转换失败！原因：'%1' is not a valid floating point value").arg(*typed), MsgIcon::Warning);
        return;
    }
    const QString bill = r.value(QStringLiteral("ID")).toString();
    // The goods code comes from m_ran and not from the left-hand list, whose selection may have
    // moved since the ledger was summed.
    Respread request{caption, bill, m_ran.goods, r.value(QStringLiteral("YSBM")).toString(),
                     r.value(QStringLiteral("CHKH")).toString(), *cost};
    QString error;
    bool ok = false;
    try {
        ok = respreadCost(m_dm.main(), m_dm.state(), request, &error);
    } catch (const db::DbError& e) {
        error = e.message();
    }
    if (!ok) {
        m_ui.message(QStringLiteral("提示："), QStringLiteral("重新分摊成本失败！原因：") + error, MsgIcon::Warning);
        return;
    }
    m_ui.message(QStringLiteral("提示："), QStringLiteral("重新分摊成本成功！"));
    // Shows the new figures by summing again. This refills the set, so the row is found afterwards
    // through the copies of LX and ID, not through its old index.
    tbHZClick();
    // The first row with the same LX and ID becomes current, even if the bill has several. If none
    // matches, the position stays where the summing left it.
    for (int i = 0; i < ClientDataSet1->rowCount(); ++i) {
        const RecordRow x = ClientDataSet1->row(i);
        if (x.value(QStringLiteral("LX")).toString() == caption && x.value(QStringLiteral("ID")).toString() == bill) {
            ClientDataSet1->setCurrentRow(i);
            break;
        }
    }
}

// An empty goods code in m_ran means no ledger has been summed yet, so there is nothing to export.
void TFormCX_TZ::tbDCClick()
{
    if (!m_ran.goods.isEmpty())
        exportToExcel(*ClientDataSet1, windowTitle(), m_ui, this, QStringLiteral("黑体"), 18);
}

void TFormCX_TZ::tbPrintClick()
{
    if (m_ran.goods.isEmpty())
        return;
    showReportPrintout(
        [this] {
            // Unlike the other reports, the ledger looks up no print format and prints the plain
            // table. Its headings come from m_ran and m_goodsName, so they name the item that was
            // summed.
            print::TableOptions o;
            o.title = windowTitle();
            o.titleAlignment = 1;
            o.pageHeader = QStringLiteral("商品编码：") + m_ran.goods + QStringLiteral("  商品名称：") + m_goodsName;
            o.headerAlignment = 0;
            o.pageFooter = QStringLiteral("日期:") + movementDateText(m_ran.from) + QStringLiteral("至") + movementDateText(m_ran.to);
            o.landscape = true;
            o.paperSize = 8;
            ClientDataSet1->first();
            return print::tableJob(std::make_shared<print::RecordSetSource>(*ClientDataSet1), o);
        },
        m_ui, this);
}

void registerStockMovementWindows(WindowRegistry& registry)
{
    // The names are the same strings the constructors set as object names, so the two places
    // should change together.
    registry.registerWindow(QStringLiteral("TFormKc005"), reportWindowFactory<TFormKc005>());
    registry.registerWindow(QStringLiteral("TFormKc007"), reportWindowFactory<TFormKc007>());
    registry.registerWindow(QStringLiteral("TFormKc009"), reportWindowFactory<TFormKc009>());
    registry.registerWindow(QStringLiteral("TFormCX_TZ"), reportWindowFactory<TFormCX_TZ>());
}

} // namespace lc::reports
