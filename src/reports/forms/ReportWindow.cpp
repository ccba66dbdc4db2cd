/*
 * Runs a report window whose whole shape comes from a ReportDefinition: the constructor creates
 * just the buttons, filter boxes and goods list the definition asks for, and later code tests the
 * optional ones for null. Summing gathers the controls into a ReportFilters, has ReportEngine fill
 * ClientDataSet1, then ranks the rows and lays out the grid. Export, print, chart and double click
 * all work on that same record set. The dates and text of the last successful run are kept apart
 * from the controls, so a printout describes the rows shown. The free functions at the top do
 * steps that need no window of their own.
 */
#include "reports/forms/ReportWindow.h"

#include "core/DataModule.h"
#include "core/Dates.h"
#include "core/Interaction.h"
#include "core/LoginState.h"
#include "core/Lookups.h"
#include "core/PagedList.h"
#include "core/Pickers.h"
#include "core/RecordSet.h"
#include "core/WindowRegistry.h"
#include "core/db/DbError.h"
#include "core/forms/DataGrid.h"
#include "core/forms/FormHelpers.h"
#include "core/forms/GridLayout.h"
#include "core/forms/SearchBar.h"
#include "print/PrintFormats.h"
#include "print/TablePrint.h"
#include "print/forms/PrintFormat_ALLForm.h"
#include "print/forms/PrintOutput.h"
#include "reports/ReportEngine.h"
#include "reports/ReportLists.h"
#include "reports/forms/CX_TJForm.h"
#include "reports/forms/ChartForm.h"

#include <QApplication>
#include <QButtonGroup>
#include <QGroupBox>
#include <QRadioButton>

#include <algorithm>
#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTableView>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

namespace lc::reports {

// Shows the name and stores the code as the item's data, which is where comboCode reads it back.
// Clearing first lets a list be filled again without doubling its entries.
void fillCodeCombo(QComboBox* box, const QList<ListRow>& rows)
{
    box->clear();
    for (const ListRow& r : rows)
        box->addItem(r.name, r.code);
    // The first row is preselected. With no rows there is no current item, and comboCode then
    // yields an empty code.
    box->setCurrentIndex(0);
}

QDateEdit* reportDateEdit(QWidget* parent, const QDate& date)
{
    auto* e = new QDateEdit(date, parent);
    e->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    e->setCalendarPopup(true);
    return e;
}

// Joins the names of the cost columns, each in brackets: columns A and B give "[A][B]", and a
// definition without cost columns gives an empty string. The brackets keep a name distinct from a
// longer one that contains it.
QString costFieldList(const ReportDefinition& def)
{
    QString l;
    for (const ReportColumn& c : def.columns)
        if (c.cost)
            l += QLatin1Char('[') + c.name + QLatin1Char(']');
    return l;
}

void applyPeriodChoice(const QComboBox* periods, QDateEdit* from, QDateEdit* to, const QDate& today)
{
    // Both dates start from what the boxes show and are written back only when setPeriodDates
    // returns true, so a choice it does not accept leaves the boxes untouched.
    QDate a = from->date(), b = to->date();
    if (setPeriodDates(periods->currentText(), today, a, b)) {
        from->setDate(a);
        to->setDate(b);
    }
}

// Takes a function that makes the job instead of the finished job, so that a failure while
// building it is caught and reported in the same place as one while printing.
void showReportPrintout(const std::function<std::unique_ptr<print::PrintJob>()>& makeJob, Interaction& ui,
                        QWidget* parent)
{
    try {
        std::unique_ptr<print::PrintJob> job = makeJob();
        print::showPrintout(*job, true, 1, parent, &ui);
    } catch (const std::exception& e) {
        ui.message(QStringLiteral("提示："), db::failureText(e), MsgIcon::Warning);
    }
}

QGroupBox* rankingChoice(const ReportDefinition& def, const LoginState& state, QWidget* parent, QButtonGroup*& buttons)
{
    auto* group = new QGroupBox(QStringLiteral("排行榜类型"), parent);
    group->setObjectName(QStringLiteral("RadioGroup1"));
    auto* radios = new QHBoxLayout(group);
    radios->setContentsMargins(4, 0, 4, 0);
    // Each button's id is its index in def.rankings, so a checked id can be used directly to look
    // up the ranking. The button group is a child of the box and is deleted with it.
    buttons = new QButtonGroup(group);
    for (int i = 0; i < def.rankings.size(); ++i) {
        auto* b = new QRadioButton(def.rankings[i].caption, group);
        const ReportColumn* c = def.column(def.rankings[i].field);
        // A ranking is greyed out only if its field is a known column, that column is a cost
        // column and the user may not see costs. A field that is no column of the report stays
        // selectable.
        b->setEnabled(!(c && c->cost && state.hideCost));
        buttons->addButton(b, i);
        radios->addWidget(b);
    }
    return group;
}

void applyReportRanking(RecordSet& set, const ReportDefinition& def, const QString& field)
{
    if (!field.isEmpty()) {
        ReportEngine::rank(set, field);
        return;
    }
    // No ranking: by the key, the totals row first; the places stay.
    QList<SortKey> order;
    // The Sort key is used only if the result has such a column; it goes first in the order so
    // that it outweighs the key column.
    if (set.fieldIndex(QStringLiteral("Sort")) >= 0)
        order << SortKey{QStringLiteral("Sort"), true};
    // A report without groupings sorts by its first key column, one with groupings by its first
    // displayed column. On an empty list value(0) gives a default entry, whose empty name simply
    // adds no sort key.
    const QString keyColumn = def.groupings.isEmpty() ? def.keys.value(0).column : def.columns.value(0).name;
    if (!keyColumn.isEmpty())
        order << SortKey{keyColumn, true};
    set.sort(order);
    set.first();
}

// Returns true only if the engine ran and `done` finished without a database error. `done` is
// called inside the try and under the wait cursor, and not at all when the engine reports failure.
bool runReportInto(db::Database& db, const LoginState& state, Interaction& ui, const ReportDefinition& def,
                   const ReportFilters& filters, RecordSet& set, const std::function<void()>& done)
{
    // Equal dates pass, which is what a single-date window relies on, since filters() sets both
    // ends to the same day.
    if (filters.from > filters.to) {
        ui.message(QStringLiteral("提示："), QStringLiteral("起始日期不能晚于截止日期！"), MsgIcon::Warning);
        return false;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QString error;
    bool ran = false;
    try {
        ReportEngine engine(db, state);
        ReportEngine::applyGroupingTitles(def, set, filters.grouping);
        ran = engine.run(def, filters, set, &error);
        if (ran && done)
            done();
    } catch (const db::DbError& e) {
        // The error may come from `done` after the engine had already succeeded, so the flag has
        // to be taken back here.
        ran = false;
        error = QStringLiteral("查询失败！原因：") + e.message();
    }
    // The cursor is restored before any message, otherwise the message box would appear under the
    // wait cursor.
    QApplication::restoreOverrideCursor();
    if (!error.isEmpty())
        ui.message(QStringLiteral("提示："), error, MsgIcon::Warning);
    return ran;
}

ReportWindow::ReportWindow(const ReportDefinition& def, TFormDM& dm, Interaction& ui, WindowHost* host, QWidget* parent)
    : QWidget(parent), m_def(def), m_dm(dm), m_ui(ui), m_host(host)
{
    setObjectName(def.windowClass);
    setWindowTitle(def.caption);

    auto* layout = new QVBoxLayout(this);
    auto* bar = new QToolBar(this);
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    tbHZ = bar->addAction(QStringLiteral("汇总[&H]"), this, &ReportWindow::tbHZClick);
    if (!def.chartValue.isEmpty())
        tbChart = bar->addAction(QStringLiteral("图表[&C]"), this, &ReportWindow::tbChartClick);
    if (!def.conditionKey.isEmpty())
        tbTJ = bar->addAction(QStringLiteral("条件[&T]"), this, &ReportWindow::tbTJClick);
    tbDC = bar->addAction(QStringLiteral("导出[&O]"), this, &ReportWindow::tbDCClick);
    tbPrint = bar->addAction(QStringLiteral("打印[&P]"), this, &ReportWindow::tbPrintClick);
    if (def.printFormat)
        tbPrintFormat = bar->addAction(QStringLiteral("格式[&G]"), this, &ReportWindow::tbPrintFormatClick);
    if (def.columnSetup)
        tbBL = bar->addAction(QStringLiteral("表栏[&B]"), this, &ReportWindow::tbBLClick);
    tbExit = bar->addAction(QStringLiteral("退出[&E]"), this, &QWidget::close);
    layout->addWidget(bar);

    auto* panel = new QWidget(this);
    // Builds the combo boxes and radios first: the lists filled further down need the boxes, and
    // groupingText() needs the grouping box to prepare the result.
    buildFilters(panel);
    layout->addWidget(panel);

    if (!def.filters.goods.isEmpty()) {
        GoodsSearch = new SearchBar(this);
        GoodsSearch->setFields(SearchBar::Kind::Goods, 0);
        GoodsSearch->setLive(!dm.state().forcePaging);
        connect(GoodsSearch, &SearchBar::searchRequested, this, &ReportWindow::searchGoodsList);
        layout->addWidget(GoodsSearch);
        SQL_BM_SP = new RecordSet(&ui, this);
        GoodsGrid = new DataGrid(this);
        GoodsGrid->setToolTip(QStringLiteral("双击查询"));
        layout->addWidget(GoodsGrid, 1);
        connect(GoodsGrid->view(), &QTableView::doubleClicked, this, [this] { tbHZClick(); });
    }

    ClientDataSet1 = new RecordSet(&ui, this);
    DBGridEh1 = new DataGrid(this);
    layout->addWidget(DBGridEh1, 2);
    // A gridHint in the definition wins over the drill's own hint: it turns the switch value into
    // None, so the default branch shows it. Without one, the Bill and GoodsPicture texts apply and
    // other kinds get an empty tooltip.
    switch (def.gridHint.isEmpty() ? def.drill.kind : DrillKind::None) {
    case DrillKind::Bill: DBGridEh1->setToolTip(QStringLiteral("双击－打开单据")); break;
    case DrillKind::GoodsPicture: DBGridEh1->setToolTip(QStringLiteral("双击－显示商品图例(片) ")); break;
    default: DBGridEh1->setToolTip(def.gridHint); break;
    }
    // A result is read, never typed into; a double click acts once the
    // click is over, so the window it opens stays in front.
    DBGridEh1->setViewOnly(true);
    // The window is the timer's context object, so a call still pending when the window is
    // destroyed is dropped.
    connect(DBGridEh1->view(), &QTableView::doubleClicked, this,
            [this] { QTimer::singleShot(0, this, &ReportWindow::gridDoubleClick); });

    fillLists();
    ReportEngine engine(dm.main(), dm.state());
    // The order is prepare the set, attach it to the grid, then apply the layout, so that the
    // layout meets the columns of this definition. setDefinition repeats the same three steps.
    engine.prepareResult(m_def, *ClientDataSet1, groupingText());
    DBGridEh1->setRecordSet(ClientDataSet1);
    DBGridEh1->applyGridLayout(dm.main(), dm.state(), layoutName(), costFieldList(m_def));
    if (GoodsGrid) {
        loadGoodsList(dm.main(), {}, {}, *SQL_BM_SP);
        GoodsGrid->setRecordSet(SQL_BM_SP);
    }
}

ReportWindow::~ReportWindow() = default;

// Adds a control only where the definition names its filter. It runs before ClientDataSet1 exists,
// so nothing in it may touch the result.
void ReportWindow::buildFilters(QWidget* panel)
{
    auto* rows = new QVBoxLayout(panel);
    rows->setContentsMargins(0, 0, 0, 0);
    m_filterRows = rows;
    auto* row = new QHBoxLayout;
    m_filterRow = row;
    rows->addLayout(row);
    // The server's date is preferred; the machine's own clock is used only when the login state
    // holds no valid date.
    const QDate today = m_dm.state().serverToday.isValid() ? m_dm.state().serverToday : QDate::currentDate();
    // The price history starts on 1 January; the others on today.
    const QDate start = m_def.filters.goods.isEmpty() && !m_def.startOfYear ? today : QDate(today.year(), 1, 1);
    if (!m_def.filters.contains.isEmpty()) {
        auto* label = new QLabel(m_def.filters.containsCaption, panel);
        TextBox = new QLineEdit(panel);
        TextBox->setObjectName(m_def.filters.containsBox);
        TextBox->setMinimumWidth(220);
        label->setBuddy(TextBox);
        connect(TextBox, &QLineEdit::returnPressed, this, &ReportWindow::tbHZClick);
        row->addWidget(label);
        row->addWidget(TextBox);
    }
    if (!m_def.filters.date.isEmpty()) {
        row->addWidget(new QLabel(m_def.dateLabel, panel));
        DateTimePicker1 = reportDateEdit(panel, start);
        row->addWidget(DateTimePicker1);
    }
    // The end date and the period box come as a pair, and only for a range. With singleDate both
    // are left out, and filters() uses the start date for both ends.
    if (!m_def.filters.date.isEmpty() && !m_def.singleDate) {
        row->addWidget(new QLabel(QStringLiteral("至"), panel));
        DateTimePicker2 = reportDateEdit(panel, today);
        row->addWidget(DateTimePicker2);
        ComboBox_sd = new QComboBox(panel);
        ComboBox_sd->addItems(fillPeriodCombo());
        ComboBox_sd->setMaxVisibleItems(PeriodComboVisibleItems);
        connect(ComboBox_sd, &QComboBox::activated, this, &ReportWindow::periodChanged);
        row->addWidget(ComboBox_sd);
    }
    if (!m_def.groupings.isEmpty()) {
        row->addWidget(new QLabel(QStringLiteral("汇总方式："), panel));
        ComboBox1 = new QComboBox(panel);
        ComboBox1->addItems(m_def.groupingCaptions());
        if (!m_def.preselected.isEmpty())
            ComboBox1->setCurrentText(m_def.preselected);
        connect(ComboBox1, &QComboBox::activated, this, &ReportWindow::ComboBox1Change);
        row->addWidget(ComboBox1);
    }
    auto addCombo = [&](const QString& caption, QComboBox*& box) {
        row->addWidget(new QLabel(caption, panel));
        box = new QComboBox(panel);
        box->setMinimumContentsLength(8);
        row->addWidget(box);
    };
    if (!m_def.filters.warehouse.isEmpty() && m_def.filters.chooseWarehouse)
        addCombo(QStringLiteral("仓库："), DBLookupComboBox_CK);
    if (!m_def.filters.category.isEmpty())
        addCombo(QStringLiteral("类别："), DBLookupComboBox_LB);
    if (!m_def.filters.brand.isEmpty())
        addCombo(QStringLiteral("品牌："), DBLookupComboBox_PP);
    if (!m_def.rankings.isEmpty()) {
        // 排行榜类型: the last item preselected; without the cost right the
        // items ranking by a cost column are not offered.
        RadioGroup1 = rankingChoice(m_def, m_dm.state(), panel, m_rankButtons);
        m_rankButtons->button(int(m_def.rankings.size()) - 1)->setChecked(true);
        // idClicked fires for a user's click and not for setChecked, so preselecting the last item
        // above does not call applyRanking while there is still no record set.
        connect(m_rankButtons, &QButtonGroup::idClicked, this, [this] { applyRanking(); });
        // On a line of its own, so that narrow screens keep every item whole.
        auto* second = new QHBoxLayout;
        second->addWidget(RadioGroup1);
        second->addStretch(1);
        rows->addLayout(second);
    }
    row->addStretch(1);
}

// Creates the extra row at the first call and hands out the same one afterwards. It is placed
// below whatever filter rows exist at that moment.
QHBoxLayout* ReportWindow::secondFilterRow()
{
    if (!m_secondRow) {
        m_secondRow = new QHBoxLayout;
        m_filterRows->addLayout(m_secondRow);
    }
    return m_secondRow;
}

// Gives -1 both for a window without ranking buttons and for a group with none checked; otherwise
// the index into the definition's rankings.
int ReportWindow::rankingIndex() const
{
    return m_rankButtons ? m_rankButtons->checkedId() : -1;
}

void ReportWindow::setRankingIndex(int index)
{
    if (!m_rankButtons)
        return;
    // An index out of range goes to the nearest end: with three rankings, 7 becomes 2 and -4
    // becomes 0.
    QAbstractButton* b = m_rankButtons->button(std::clamp(index, 0, int(m_def.rankings.size()) - 1));
    b->setChecked(true);
    // Has to be called explicitly, because setChecked does not raise the idClicked signal that
    // normally triggers the ranking.
    applyRanking();
}

// A checked radio decides the order, and its empty field means key order. The definition's fixed
// rankBy counts only when no radio is checked. With neither, the rows stay in the order the engine
// left them.
void ReportWindow::applyRanking()
{
    const int i = rankingIndex();
    if (!ClientDataSet1->isOpen() || ClientDataSet1->rowCount() == 0)
        return;
    if (i >= 0)
        applyReportRanking(*ClientDataSet1, m_def, m_def.rankings[i].field);
    else if (!m_def.rankBy.isEmpty())
        ReportEngine::rank(*ClientDataSet1, m_def.rankBy);
}

// Exchanges the definition behind the result and the grid, but not the controls, which stay as the
// constructor built them. If there are ranking buttons, the new definition therefore needs a
// ranking for each of their ids, since applyRanking indexes the list with them.
void ReportWindow::setDefinition(const ReportDefinition& def)
{
    m_def = def;
    ReportEngine(m_dm.main(), m_dm.state()).prepareResult(m_def, *ClientDataSet1, groupingText());
    DBGridEh1->setRecordSet(ClientDataSet1);
    DBGridEh1->applyGridLayout(m_dm.main(), m_dm.state(), layoutName(), costFieldList(m_def));
}

void ReportWindow::fillLists()
{
    // One try covers the three lists: the first database error gives one message and leaves the
    // remaining boxes unfilled, but the window still opens.
    try {
        if (DBLookupComboBox_CK)
            fillCodeCombo(DBLookupComboBox_CK, openWarehouseList(m_dm.main(), m_dm.state(), ListMode::WithAll));
        if (DBLookupComboBox_LB)
            fillCodeCombo(DBLookupComboBox_LB, categoryList(m_dm.main()));
        if (DBLookupComboBox_PP)
            fillCodeCombo(DBLookupComboBox_PP, brandList(m_dm.main()));
    } catch (const db::DbError& e) {
        m_ui.message(QStringLiteral("提示："), e.message(), MsgIcon::Warning);
    }
}

// A null box, meaning a filter this report does not have, gives an empty code, so filters() can
// ask for each box without testing it.
QString ReportWindow::comboCode(QComboBox* box) const
{
    return box ? box->currentData().toString() : QString();
}

QString ReportWindow::groupingText() const
{
    return ComboBox1 ? ComboBox1->currentText() : QString();
}

ReportFilters ReportWindow::filters() const
{
    ReportFilters f;
    if (DateTimePicker1) {
        f.from = DateTimePicker1->date();
        f.to = DateTimePicker2 ? DateTimePicker2->date() : f.from;
    }
    if (TextBox)
        f.text = TextBox->text();
    f.grouping = groupingText();
    f.warehouse = comboCode(DBLookupComboBox_CK);
    f.category = comboCode(DBLookupComboBox_LB);
    f.brand = comboCode(DBLookupComboBox_PP);
    if (SQL_BM_SP && SQL_BM_SP->isOpen()) {
        // The goods filter is the current row of the goods list, not the text in the search bar.
        // If there is no current row the code is empty.
        const RecordRow r = SQL_BM_SP->current();
        f.goods = r.isValid() ? r.value(QStringLiteral("BM")).toString() : QString();
    }
    f.condition = m_condition;
    // Called last, so a derived window sees the common values already filled in and can add to
    // them or replace them.
    addFilterValues(f);
    return f;
}

void ReportWindow::periodChanged()
{
    applyPeriodChoice(ComboBox_sd, DateTimePicker1, DateTimePicker2, m_dm.state().serverToday);
}

void ReportWindow::ComboBox1Change()
{
    // The chosen dates stay as they are whatever the grouping.
    ReportEngine::applyGroupingTitles(m_def, *ClientDataSet1, groupingText());
    // The rows were summed under the former grouping and would not fit the new titles. They are
    // dropped here, and new ones come only with the next summing.
    ClientDataSet1->clearRows();
}

// Derived windows can stop the run through maySum() before any filter is read, and act on a
// finished result through afterSumming().
void ReportWindow::tbHZClick()
{
    if (!maySum())
        return;
    // Taken once, so the values remembered below are exactly those the engine ran with.
    const ReportFilters f = filters();
    // A search box with nothing in it: nothing to look for.
    if (TextBox && f.text.isEmpty())
        return;
    runReportInto(m_dm.main(), m_dm.state(), m_ui, m_def, f, *ClientDataSet1, [&] {
        // Remembered only on success, for printJob. If the user sums May, then sets the boxes to
        // June without summing, the printout still says May; a failed run also keeps the earlier
        // values.
        m_from = f.from;
        m_to = f.to;
        m_searched = f.text;
        m_ran = true;
        // Ranking comes before the layout, and afterSumming() comes last, so a derived window
        // finds the rows in order and the grid laid out.
        applyRanking();
        DBGridEh1->applyGridLayout(m_dm.main(), m_dm.state(), layoutName(), costFieldList(m_def));
        afterSumming();
    });
}

void ReportWindow::tbChartClick()
{
    if (m_def.chartValue.isEmpty())
        return;
    TFormChart chart(m_def.chartTitle, m_def.chartLabel, m_def.chartValue, *ClientDataSet1, m_dm.state().hideCost,
                     this);
    chart.exec();
}

void ReportWindow::tbTJClick()
{
    if (m_def.conditionKey.isEmpty())
        return;
    TFormCX_TJ dialog(m_dm, m_ui, m_def.conditionKey, this);
    // Cancelling keeps the previous condition. An accepted one is only stored, and takes effect
    // when filters() is next called for a summing.
    if (dialog.exec() != QDialog::Rejected)
        m_condition = dialog.conditionFilter();
}

// With titleWithGrouping and a grouping chosen, the two are joined by a hyphen: caption A and
// grouping B give "A-B". In other cases it is the caption alone.
QString ReportWindow::printTitle() const
{
    return m_def.titleWithGrouping && !groupingText().isEmpty() ? m_def.caption + QLatin1Char('-') + groupingText()
                                                                : m_def.caption;
}

bool ReportWindow::hasResult() const
{
    // A search window has nothing to give before its first search.
    return ClientDataSet1->isOpen() && (!TextBox || m_ran);
}

void ReportWindow::tbDCClick()
{
    if (!hasResult())
        return;
    exportToExcel(*ClientDataSet1, printTitle(), m_ui, this, QStringLiteral("黑体"), 18);
}

// Uses the print format stored for the report key if the definition allows formats and one can be
// loaded; otherwise it falls through to a plain table laid out from the definition. Callers should
// check hasResult() first, as tbPrintClick does.
std::unique_ptr<print::PrintJob> ReportWindow::printJob()
{
    // Both dates are those of the last successful run and print as empty text before the first
    // one.
    const QString from = m_from.isValid() ? m_from.toString(QStringLiteral("yyyy-MM-dd")) : QString();
    const QString to = m_to.isValid() ? m_to.toString(QStringLiteral("yyyy-MM-dd")) : QString();
    std::unique_ptr<print::PrintJob> job;
    if (m_def.printFormat && !m_def.reportKey.isEmpty()) {
        print::PrintFormats formats(m_dm.main(), m_dm.state(), m_dm.home(), m_dm.printFormatIni());
        print::ResolvedFormat resolved;
        std::optional<print::ReportTemplate> tpl = formats.loadReportPrintFormat(m_def.reportKey, &resolved);
        if (tpl) {
            job = std::make_unique<print::PrintJob>(std::move(*tpl));
            job->addRecordSet(QStringLiteral("DS_ZB"), *ClientDataSet1);
            // These names are what a print format uses to fetch the values, so changing one here
            // leaves formats that refer to it without their value.
            job->setVariable(QStringLiteral("TITLE"), printTitle());
            job->setVariable(QStringLiteral("起始日期"), from);
            job->setVariable(QStringLiteral("截止日期"), to);
            job->setVariable(QStringLiteral("名称"), groupingText());
            job->setVariable(QStringLiteral("仓库"), DBLookupComboBox_CK ? DBLookupComboBox_CK->currentText().trimmed() : QString());
            addPrintVariables(*job);
            return job;
        }
    }
    print::TableOptions o;
    o.title = printTitle();
    if (TextBox) {
        // The searched text heads each page; A3 landscape, the page number alone below.
        QString label = m_def.filters.containsCaption;
        // Removes the keyboard shortcut mark from the caption, as in "名称(&M)：", which becomes
        // "名称：". The pattern matches exactly one character after the ampersand.
        label.remove(QRegularExpression(QStringLiteral("\\(&.\\)")));
        o.pageHeader = label + m_searched;
        o.titleAlignment = 1;
        o.landscape = true;
        o.paperSize = 8;
        ClientDataSet1->first();
        return print::tableJob(std::make_shared<print::RecordSetSource>(*ClientDataSet1), o);
    }
    if (!m_def.filters.goods.isEmpty()) {
        o.titleAlignment = 1;
        o.landscape = true;
    } else if (!m_def.periodLabel.isEmpty()) {
        // One day: its start; a period: both ends.
        o.pageHeader = m_def.singleDate ? QString(m_def.periodLabel + from + QStringLiteral(" 00:00:00"))
                                        : QString(m_def.periodLabel + from + QStringLiteral("至") + to);
        o.titleAlignment = m_def.landscape ? 1 : 0;
        o.headerAlignment = 0;
        o.landscape = m_def.landscape;
    } else {
        // No page header: the title centred, the orientation as defined.
        o.landscape = m_def.landscape;
    }
    o.pageFooter = m_def.footerLabel + m_dm.state().serverToday.toString(QStringLiteral("yyyy-MM-dd"));
    o.paperSize = m_def.paperSize;
    ClientDataSet1->first();
    return print::tableJob(std::make_shared<print::RecordSetSource>(*ClientDataSet1), o);
}

void ReportWindow::tbPrintClick()
{
    // printJob() is passed as a lambda so that it runs inside showReportPrintout's try.
    if (hasResult())
        showReportPrintout([this] { return printJob(); }, m_ui, this);
}

void ReportWindow::tbPrintFormatClick()
{
    if (m_def.printFormat)
        print::openPrintFormatSetup(m_dm, m_ui, QStringLiteral("BB"), m_def.reportKey, this);
}

// The saved layout's name is the window class without its first letter, so TFormCG001 gives
// FormCG001. Without column setup the name is empty.
QString ReportWindow::layoutName() const
{
    return m_def.columnSetup ? m_def.windowClass.mid(1) : QString();
}

void ReportWindow::tbBLClick()
{
    if (m_def.columnSetup)
        showGridSetup(*DBGridEh1, m_dm.main(), m_dm.state(), m_ui, layoutName(), costFieldList(m_def), this);
}

// Acts on the record set's current row as it is when the delayed call runs, and does nothing if
// there is none.
void ReportWindow::gridDoubleClick()
{
    const RecordRow r = ClientDataSet1->current();
    if (!r.isValid())
        return;
    switch (m_def.drill.kind) {
    case DrillKind::Bill: {
        // Reports that mix bill types name a column holding the type; the others carry one fixed
        // type in the definition.
        const QString type = m_def.drill.typeColumn.isEmpty() ? m_def.drill.fixedType
                                                              : r.value(m_def.drill.typeColumn).toString();
        const QString number = r.value(m_def.drill.numberColumn).toString();
        // A row lacking a type or a number, or a window without a host, opens nothing.
        if (m_host && !type.isEmpty() && !number.isEmpty())
            m_host->openBillByType(type, number);
        break;
    }
    case DrillKind::GoodsPicture: {
        const QString goods = r.value(m_def.drill.numberColumn).toString();
        if (!goods.isEmpty())
            showGoodsPicture(PickerContext{m_dm.main(), m_dm.state(), m_ui, this}, goods);
        break;
    }
    // The double click counts as pressing the summing button, with the filters as they stand now.
    case DrillKind::Rerun: tbHZClick(); break;
    case DrillKind::None: break;
    }
}

// Reloads only the goods list. The result below keeps its rows until the next summing, which takes
// its goods code from the row then current.
void ReportWindow::searchGoodsList()
{
    if (!SQL_BM_SP)
        return;
    try {
        loadGoodsList(m_dm.main(), GoodsSearch->fieldLabel(), GoodsSearch->text(), *SQL_BM_SP);
    } catch (const db::DbError& e) {
        m_ui.message(QStringLiteral("提示："), e.message(), MsgIcon::Warning);
    }
}

} // namespace lc::reports
