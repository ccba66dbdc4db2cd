/*
 * Runs the repair desk window with three tabs: devices in repair, devices waiting for collection,
 * and a query over registered bills. PcMainChange reads the visible tab's list from the desk into
 * m_rows, fillGrid copies it into that tab's record set, and rowChanged sets buttons and boxes for
 * the current bill. A measure or repairer typed on the first tab stays pending, tied to the bill
 * in m_editId, until writePendingEdit stores it. The step buttons call the desk, and a successful
 * step reloads the list.
 */
#include "bills/forms/WX_MainForm.h"

#include "bills/forms/WX_RepairForms.h"
#include "core/DataModule.h"
#include "core/Dates.h"
#include "core/GridColumn.h"
#include "print/forms/PrintFormat_ALLForm.h"
#include "core/Interaction.h"
#include "core/Pickers.h"
#include "core/RecordSet.h"
#include "core/db/DbError.h"
#include "core/forms/DataGrid.h"
#include "core/forms/FormHelpers.h"
#include "core/forms/GridLayout.h"
#include "platform/XlsxWriter.h"
#include "print/forms/PrintOutput.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

namespace lc::bills {

namespace {


// The list columns (all read-only fields of the set); tab 2 adds the charge,
// tab 3 the money and the hand-back.
constexpr GridColumn kRepairColumns[] = {
    {.field = "RQ", .title = "登记日期", .width = 10, .format = ColumnFormat::Date},
    {.field = "ID", .title = "单据编号", .width = 17},
    {.field = "CKMC", .title = "门店", .width = 8},
    {.field = "SPMC", .title = "商品名称", .width = 13},
    {.field = "PZMC", .title = "配置", .width = 7},
    {.field = "CDMC", .title = "产地", .width = 6},
    {.field = "YSMC", .title = "颜色", .width = 6},
    {.field = "CHKH", .title = "串号卡号", .width = 16},
    {.field = "JLDW", .title = "单位", .width = 4},
    {.field = "SPSL", .title = "数量", .width = 5, .format = ColumnFormat::Number},
    {.field = "WXZT", .title = "维修状态", .width = 8},
    {.field = "FCZT", .title = "返厂状态", .width = 8},
    {.field = "FCRQ", .title = "返厂日期", .width = 10, .format = ColumnFormat::Date},
    {.field = "FHRQ", .title = "返回日期", .width = 10, .format = ColumnFormat::Date},
    {.field = "DWMC", .title = "客户", .width = 10},
    {.field = "DWDZ", .title = "地址", .width = 14},
    {.field = "LXDH", .title = "电话", .width = 12},
    {.field = "ZDR", .title = "登记人", .width = 7},
    {.field = "JBRMC", .title = "维修人", .width = 7},
    {.field = "BZ", .title = "备注", .width = 14}};
// These follow the shared columns on the second tab only; the query tab has its own list, which
// repeats ZJE and QJRQ.
constexpr GridColumn kWaitingColumns[] = {
    {.field = "ZJE", .title = "维修费用", .width = 9, .format = ColumnFormat::Number},
    {.field = "QJRQ", .title = "取机日期", .width = 10, .format = ColumnFormat::Date}};
constexpr GridColumn kQueryColumns[] = {
    {.field = "ZJE", .title = "维修费用", .width = 9, .format = ColumnFormat::Number},
    {.field = "TJE", .title = "调减额", .width = 8, .format = ColumnFormat::Number},
    {.field = "YJS", .title = "应结算", .width = 9, .format = ColumnFormat::Number},
    {.field = "XJS", .title = "本次现付", .width = 9, .format = ColumnFormat::Number},
    {.field = "EJS", .title = "已结算", .width = 9, .format = ColumnFormat::Number},
    {.field = "WJS", .title = "未结算", .width = 9, .format = ColumnFormat::Number},
    {.field = "QJZT", .title = "取机状态", .width = 8},
    {.field = "QJRQ", .title = "取机日期", .width = 10, .format = ColumnFormat::Date}};
// Read by the quick filter, not shown.
constexpr GridColumn kHiddenColumns[] = {
    {.field = "SPBM", .title = "商品编码", .shown = false, .tag = gridtag::NoLayout}};
// The operator's column layouts of the three grids.
const char* const kLayoutNames[] = {"SH_WX", "SH_QJ", "SH_CX"};
// The quick filter's items and the fields each one looks in ("全部": all).
const std::pair<const char*, const char*> kFilterItems[] = {
    {"单据编号", "ID"}, {"商品编码", "SPBM"}, {"商品名称", "SPMC"}, {"串号卡号", "CHKH"}, {"客户名称", "DWMC"}, {"联系电话", "LXDH"}};

// `tab` counts from 0, while captions and comments count from 1. Tab 0 gets the 20 shared columns
// and the hidden one, 21 in all; tab 1 gets 23 and tab 2 gets 29. The same list defines the set
// and later drives its filling, so the two stay in step.
QList<GridColumn> columnsOf(int tab)
{
    QList<GridColumn> cols(std::begin(kRepairColumns), std::end(kRepairColumns));
    if (tab == 1)
        cols += QList<GridColumn>(std::begin(kWaitingColumns), std::end(kWaitingColumns));
    if (tab == 2)
        cols += QList<GridColumn>(std::begin(kQueryColumns), std::end(kQueryColumns));
    return cols + QList<GridColumn>(std::begin(kHiddenColumns), std::end(kHiddenColumns));
}

// The list's fields, all of the set only (the desk writes through RepairDesk).
void defineColumns(RecordSet& set, int tab)
{
    const QList<GridColumn> cols = columnsOf(tab);
    GridColumnRules rules;
    rules.readOnly = true;
    rules.runtime = true;
    applyGridColumns(set, std::span(cols.constData(), size_t(cols.size())), rules);
    // The set is open from the start, though empty; fillGrid later only swaps its rows.
    set.openEmpty();
}

// A list value as its field holds it: dates from the text the databases
// give, numbers as exact decimals.
QVariant fieldValue(ColumnFormat format, const QVariant& v)
{
    // A null stays null rather than turning into a zero or an empty text.
    if (v.isNull())
        return {};
    switch (format) {
    case ColumnFormat::Date: {
        if (v.typeId() == QMetaType::QDateTime)
            return v;
        // A plain date becomes midnight of that day, so the field holds one type whatever the
        // database returned.
        if (v.typeId() == QMetaType::QDate)
            return QDateTime(v.toDate(), QTime(0, 0));
        // Only the first ten characters count: "2024-03-05 14:20:00" gives 2024-03-05 at midnight.
        // Text that is no such date becomes null.
        const QDate d = QDate::fromString(v.toString().left(10), QStringLiteral("yyyy-MM-dd"));
        return d.isValid() ? QVariant(QDateTime(d, QTime(0, 0))) : QVariant();
    }
    case ColumnFormat::Number: return Decimal::fromVariant(v).toVariant();
    case ColumnFormat::Field:
    case ColumnFormat::Flag: return v.toString();
    }
    return {};
}

QPushButton* button(const char* name, const char* text, QWidget* parent)
{
    auto* b = new QPushButton(QString::fromUtf8(text), parent);
    b->setObjectName(QLatin1String(name));
    return b;
}

// "全部" always sits at index 0, and PcMainChange takes index 0 as no limit. For the other items the
// caption itself is sent as the filter value, so they must be the exact state texts from `repair`.
QComboBox* stateCombo(const char* name, std::initializer_list<QString> items, QWidget* parent)
{
    auto* c = new QComboBox(parent);
    c->setObjectName(QLatin1String(name));
    c->addItem(QStringLiteral("全部"));
    for (const QString& i : items)
        c->addItem(i);
    return c;
}

} // namespace

// Asks for a single date. `item` serves as both title and label, so 返厂日期 gives "请输入返厂日期" and
// "返厂日期：". Without a valid `today` the computer's own date is offered.
TFormSH_InputDate::TFormSH_InputDate(const QString& item, const QDate& today, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TFormSH_InputDate"));
    setWindowTitle(QStringLiteral("请输入") + item);
    auto* form = new QFormLayout(this);
    m_date = new QDateEdit(today.isValid() ? today : QDate::currentDate(), this);
    m_date->setCalendarPopup(true);
    m_date->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    form->addRow(item + QStringLiteral("："), m_date);
    auto* buttons = new QDialogButtonBox(this);
    auto* ok = button("btOK", "确定(&O)", this);
    auto* cancel = button("btCancel", "取消(&C)", this);
    // The roles tie the custom buttons to the box's accepted and rejected signals, which close the
    // dialog below.
    buttons->addButton(ok, QDialogButtonBox::AcceptRole);
    buttons->addButton(cancel, QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    form->addRow(buttons);
}

QDate TFormSH_InputDate::date() const { return m_date->date(); }

// Sets, grids and layout names share one index, the tab number from 0. Grids and quick filters are
// made first and placed on their pages afterwards; the signals that load lists are connected near
// the end, once everything rowChanged touches exists.
TFormSH_Main::TFormSH_Main(TFormDM& dm, Interaction& ui, QWidget* parent)
    : QWidget(parent), m_dm(dm), m_ui(ui), m_desk(dm.main(), dm.state(), ui)
{
    setObjectName(QStringLiteral("TFormSH_Main"));
    setWindowTitle(QStringLiteral("售后维修"));
    auto* top = new QVBoxLayout(this);
    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("PcMain"));
    top->addWidget(m_tabs);
    for (int t = 0; t < 3; ++t) {
        m_sets[t] = new RecordSet(&ui, this);
        defineColumns(*m_sets[t], t);
        auto* g = new DataGrid(this);
        g->setObjectName(QStringLiteral("DBGridEh%1").arg(t + 1));
        g->setRecordSet(m_sets[t]);
        g->view()->setEditTriggers(QAbstractItemView::NoEditTriggers);
        g->view()->setSelectionBehavior(QAbstractItemView::SelectRows);
        // A layout that fails to load is reported, but the grid keeps its defined columns and the
        // window still opens.
        try {
            g->applyGridLayout(dm.main(), dm.state(), QLatin1String(kLayoutNames[t]));
        } catch (const db::DbError& e) {
            ui.message(kPromptCaption, e.message(), MsgIcon::Warning);
        }
        // rowChanged works on the visible tab, so a change in a hidden tab's set is ignored.
        // Before the first page is added currentIndex() is -1, and nothing passes.
        connect(m_sets[t], &RecordSet::currentRowChanged, this, [this, t] {
            if (m_tabs->currentIndex() == t)
                rowChanged();
        });
        m_grids[t] = g;
    }
    // Handed back with money still owed: red.
    m_grids[2]->setRowTextColour([this](int row) {
        const RecordRow r = m_sets[2]->row(row);
        return r.isValid() && r.text(QStringLiteral("QJZT")) == repair::collected()
                       && r.decimal(QStringLiteral("WJS")) != Decimal()
                   ? QColor(Qt::red)
                   : QColor();
    });
    m_grids[2]->setGridFooter(QStringLiteral("ID"), {QStringLiteral("ZJE"), QStringLiteral("YJS"), QStringLiteral("XJS"),
                                                     QStringLiteral("EJS"), QStringLiteral("WJS")});
    // The quick filters of tabs 1 and 2.
    for (int t = 0; t < 2; ++t) {
        m_filterItems[t] = new QComboBox(this);
        m_filterItems[t]->setObjectName(QStringLiteral("ComboBox_FilterItems%1").arg(t + 1));
        m_filterItems[t]->addItem(QStringLiteral("全部"));
        // The item data holds the field to search. "全部" has none, which applyQuickFilter reads as
        // all of the listed fields.
        for (const auto& [caption, field] : kFilterItems)
            m_filterItems[t]->addItem(QString::fromUtf8(caption), QLatin1String(field));
        m_filterTexts[t] = new QLineEdit(this);
        m_filterTexts[t]->setObjectName(QStringLiteral("Edit_FilterContent%1").arg(t + 1));
        connect(m_filterTexts[t], &QLineEdit::textChanged, this, [this, t] { applyQuickFilter(t); });
        // Connected after the items are in, because adding the first item to an empty box already
        // changes its index.
        connect(m_filterItems[t], &QComboBox::currentIndexChanged, this, [this, t] { applyQuickFilter(t); });
    }

    // Tab 1: the devices in repair.
    auto* page1 = new QWidget;
    auto* l1 = new QVBoxLayout(page1);
    auto* filters = new QHBoxLayout;
    m_stateFilter = stateCombo("rgWXZT", {repair::waiting(), repair::inRepair()}, page1);
    m_factoryFilter = stateCombo("ComboBox_FCZT", {repair::notSent(), repair::atFactory(), repair::returned()}, page1);
    auto* refresh = button("btRefresh", "刷新", page1);
    filters->addWidget(new QLabel(QStringLiteral("维修状态"), page1));
    filters->addWidget(m_stateFilter);
    filters->addWidget(new QLabel(QStringLiteral("返厂状态"), page1));
    filters->addWidget(m_factoryFilter);
    filters->addWidget(new QLabel(QStringLiteral("快速过滤"), page1));
    filters->addWidget(m_filterItems[0]);
    filters->addWidget(m_filterTexts[0], 1);
    filters->addWidget(refresh);
    l1->addLayout(filters);
    l1->addWidget(m_grids[0], 1);
    // The current row's customer statement and fault, for reading only.
    auto* said = new QHBoxLayout;
    m_statement = new QLineEdit(page1);
    m_statement->setObjectName(QStringLiteral("DBEdit_KHSM"));
    m_fault = new QLineEdit(page1);
    m_fault->setObjectName(QStringLiteral("DBEdit_GZMS"));
    // These two boxes take focus by click only: Tab skips them, yet their text can still be
    // selected and copied.
    for (QLineEdit* e : {m_statement, m_fault}) {
        e->setReadOnly(true);
        e->setFocusPolicy(Qt::ClickFocus);
    }
    said->addWidget(new QLabel(QStringLiteral("客户申明"), page1));
    said->addWidget(m_statement, 1);
    said->addWidget(new QLabel(QStringLiteral("故障描述"), page1));
    said->addWidget(m_fault, 1);
    l1->addLayout(said);
    auto* detail = new QHBoxLayout;
    m_measure = new QLineEdit(page1);
    m_measure->setObjectName(QStringLiteral("DBEdit_WXCS"));
    m_measure->setMaxLength(250);
    m_repairerCode = new QLineEdit(page1);
    m_repairerCode->setObjectName(QStringLiteral("DBEdit_JBRBM"));
    m_repairerCode->setMaximumWidth(70);
    m_repairerName = new QLabel(page1);
    m_repairerName->setMinimumWidth(70);
    m_pickRepairerButton = button("btChoiceWXRY", "…", page1);
    m_pickMeasureButton = button("btChoiceWXCS", "…", page1);
    for (QPushButton* b : {m_pickRepairerButton, m_pickMeasureButton}) {
        b->setFixedWidth(26);
        b->setAutoDefault(false);
    }
    detail->addWidget(new QLabel(QStringLiteral("维修措施"), page1));
    detail->addWidget(m_measure, 1);
    detail->addWidget(m_pickMeasureButton);
    detail->addWidget(new QLabel(QStringLiteral("维修人"), page1));
    detail->addWidget(m_repairerCode);
    detail->addWidget(m_pickRepairerButton);
    detail->addWidget(m_repairerName);
    l1->addLayout(detail);
    auto* steps = new QHBoxLayout;
    auto* add = button("btAdd", "维修登记(&A)", page1);
    m_assignButton = button("btAssign", "派工(开始维修)", page1);
    m_sendToFactoryButton = button("btSendFactory", "返厂维修", page1);
    m_backFromFactoryButton = button("btComeFromFactory", "返厂返回", page1);
    m_partsButton = button("btGetGoods", "维修领料", page1);
    m_finishButton = button("btRepairFinished", "维修完成", page1);
    m_cancelRepairButton = button("btCancelRepair", "取消维修", page1);
    m_deleteButton = button("btDelete", "删除单据", page1);
    auto* print1 = button("btWX_PrintBill", "打印单据", page1);
    for (QPushButton* b : {add, m_assignButton, m_sendToFactoryButton, m_backFromFactoryButton, m_partsButton, m_finishButton,
                           m_cancelRepairButton, print1, m_deleteButton})
        steps->addWidget(b);
    steps->addStretch();
    l1->addLayout(steps);
    m_tabs->addTab(page1, QStringLiteral("&1.维修中心"));

    // Tab 2: finished, waiting to be collected.
    auto* page2 = new QWidget;
    auto* l2 = new QVBoxLayout(page2);
    auto* filter2 = new QHBoxLayout;
    filter2->addWidget(new QLabel(QStringLiteral("快速过滤"), page2));
    filter2->addWidget(m_filterItems[1]);
    filter2->addWidget(m_filterTexts[1], 1);
    l2->addLayout(filter2);
    l2->addWidget(m_grids[1], 1);
    auto* b2 = new QHBoxLayout;
    m_collectButton = button("btReceiveMoney", "收款取机", page2);
    m_collectOnCreditButton = button("btNoneMoney", "欠款取机", page2);
    m_repairAgainButton = button("btRepairAgain", "重新修理", page2);
    m_chargesButton = button("btGoodsDetail", "费用明细", page2);
    auto* print2 = button("btQJ_PrintBill", "打印维修单", page2);
    for (QPushButton* b : {m_collectButton, m_collectOnCreditButton, print2, m_repairAgainButton, m_chargesButton})
        b2->addWidget(b);
    b2->addStretch();
    l2->addLayout(b2);
    m_tabs->addTab(page2, QStringLiteral("&2.取机中心"));

    // Tab 3: the query.
    auto* page3 = new QWidget;
    auto* l3 = new QVBoxLayout(page3);
    auto* q = new QHBoxLayout;
    const QDate today = dm.state().serverToday.isValid() ? dm.state().serverToday : QDate::currentDate();
    // The query starts with the current month: on 2024-08-15 it runs from 2024-08-01 to
    // 2024-08-15.
    m_queryFrom = new QDateEdit(QDate(today.year(), today.month(), 1), page3);
    m_queryTo = new QDateEdit(today, page3);
    for (QDateEdit* d : {m_queryFrom, m_queryTo}) {
        d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        d->setCalendarPopup(true);
    }
    m_queryFrom->setObjectName(QStringLiteral("DateTimePicker1"));
    m_queryTo->setObjectName(QStringLiteral("DateTimePicker2"));
    m_queryStore = new QComboBox(page3);
    m_queryStore->setObjectName(QStringLiteral("DBLookupComboboxEh_CK"));
    // "全部" carries an empty store code. If the stores cannot be read it remains the only choice,
    // and the query can still be used.
    m_queryStore->addItem(QStringLiteral("全部"), QString());
    try {
        for (const QVariantMap& s : m_desk.stores())
            m_queryStore->addItem(s.value(QStringLiteral("MC")).toString(), s.value(QStringLiteral("BM")));
    } catch (const db::DbError&) {
    }
    m_queryRepairState = stateCombo("rgCX_WXZT", {repair::waiting(), repair::inRepair(), repair::finished()}, page3);
    m_queryFactoryState = stateCombo("rgCX_FCZT", {repair::notSent(), repair::atFactory(), repair::returned()}, page3);
    m_queryCollectState = stateCombo("rgCX_QJZT", {repair::notCollected(), repair::collected()}, page3);
    auto* run = button("btQuery", "开始汇总", page3);
    auto* period = new QComboBox(page3);
    period->setObjectName(QStringLiteral("ComboBox_sd"));
    for (const char* p : {"时段选择", "今天", "昨天", "上旬", "中旬", "下旬", "本月", "上月", "本年"})
        period->addItem(QString::fromUtf8(p));
    // Choosing a period only sets the two dates; the list is read when the query button is
    // pressed.
    connect(period, &QComboBox::currentTextChanged, this, &TFormSH_Main::ComboBox_sdChange);
    q->addWidget(period);
    q->addWidget(new QLabel(QStringLiteral("登记日期"), page3));
    q->addWidget(m_queryFrom);
    q->addWidget(new QLabel(QStringLiteral("至"), page3));
    q->addWidget(m_queryTo);
    q->addWidget(new QLabel(QStringLiteral("门店"), page3));
    q->addWidget(m_queryStore);
    q->addWidget(new QLabel(QStringLiteral("维修"), page3));
    q->addWidget(m_queryRepairState);
    q->addWidget(new QLabel(QStringLiteral("返厂"), page3));
    q->addWidget(m_queryFactoryState);
    q->addWidget(new QLabel(QStringLiteral("取机"), page3));
    q->addWidget(m_queryCollectState);
    q->addWidget(run);
    q->addStretch();
    l3->addLayout(q);
    l3->addWidget(m_grids[2], 1);
    auto* b3 = new QHBoxLayout;
    m_queryChargesButton = button("btCostDetail", "费用明细", page3);
    m_cancelCollectButton = button("btCancelGive", "取消取机", page3);
    b3->addWidget(m_queryChargesButton);
    b3->addWidget(m_cancelCollectButton);
    b3->addStretch();
    l3->addLayout(b3);
    m_tabs->addTab(page3, QStringLiteral("&3.查询中心"));

    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    auto* print = button("btPrintReport", "打印(&P)", this);
    auto* exportList = button("btExportReport", "导出(&D)", this);
    auto* columns = button("btTableColumn", "表栏(&B)", this);
    auto* formats = button("btPrintFormat", "格式(&G)", this);
    bottom->addWidget(columns);
    bottom->addWidget(formats);
    connect(columns, &QPushButton::clicked, this, &TFormSH_Main::btTableColumnClick);
    connect(formats, &QPushButton::clicked, this,
            [this] { print::openPrintFormatSetup(m_dm, m_ui, QStringLiteral("DJ"), QStringLiteral("WXD"), this); });
    auto* exit = button("btExit", "退出[&E]", this);
    bottom->addWidget(print);
    bottom->addWidget(exportList);
    bottom->addWidget(exit);
    connect(print, &QPushButton::clicked, this, &TFormSH_Main::btPrintReportClick);
    connect(exportList, &QPushButton::clicked, this, [this] { btExportReportClick(); });
    connect(m_repairerCode, &QLineEdit::editingFinished, this, &TFormSH_Main::repairerEntered);
    // Runs when the box is left or Enter is pressed. One match in BM_WXCS replaces the typed text
    // with its full name, and several open the picker. With no match the text stays as typed, so a
    // measure need not be in the table.
    connect(m_measure, &QLineEdit::editingFinished, this, [this] {
        const QString text = m_measure->text().trimmed();
        if (text.isEmpty() || m_editId.isEmpty())
            return;
        try {
            const QList<QVariantMap> rows = m_desk.lookupNames(QStringLiteral("BM_WXCS"), text);
            QString code, name = rows.size() == 1 ? rows.first().value(QStringLiteral("MC")).toString() : QString();
            if (rows.size() > 1
                && !chooseCode(PickerContext{m_dm.main(), m_dm.state(), m_ui, this}, code, name,
                               QStringLiteral("维修措施"), QStringLiteral("BM_WXCS"), text))
                name.clear();
            // A cancelled picker has cleared the name, so the typed text is kept here.
            if (!name.isEmpty())
                m_measure->setText(name);
        } catch (const db::DbError& e) {
            m_ui.message(kPromptCaption, e.message(), MsgIcon::Warning);
        }
    });
    top->addLayout(bottom);

    // Connected only now, since adding the first page already changes the current tab and would
    // load a list before the other pages exist.
    connect(m_tabs, &QTabWidget::currentChanged, this, [this] { PcMainChange(); });
    // The state boxes read the list again from the desk, whereas the quick filter only hides rows
    // already loaded.
    for (QComboBox* c : {m_stateFilter, m_factoryFilter})
        connect(c, &QComboBox::currentIndexChanged, this, [this] { PcMainChange(); });
    connect(refresh, &QPushButton::clicked, this, &TFormSH_Main::PcMainChange);
    connect(run, &QPushButton::clicked, this, &TFormSH_Main::PcMainChange);
    connect(add, &QPushButton::clicked, this, &TFormSH_Main::btAddClick);
    connect(m_grids[0]->view(), &QAbstractItemView::doubleClicked, this, [this] { openRegistration(currentId()); });
    connect(m_grids[1]->view(), &QAbstractItemView::doubleClicked, this, &TFormSH_Main::btGoodsDetailClick);
    connect(m_grids[2]->view(), &QAbstractItemView::doubleClicked, this, &TFormSH_Main::btGoodsDetailClick);
    connect(m_assignButton, &QPushButton::clicked, this, &TFormSH_Main::btAssignClick);
    connect(m_sendToFactoryButton, &QPushButton::clicked, this, &TFormSH_Main::btSendFactoryClick);
    connect(m_backFromFactoryButton, &QPushButton::clicked, this, &TFormSH_Main::btComeFromFactoryClick);
    connect(m_partsButton, &QPushButton::clicked, this, &TFormSH_Main::btGetGoodsClick);
    connect(m_finishButton, &QPushButton::clicked, this, &TFormSH_Main::btRepairFinishedClick);
    connect(m_cancelRepairButton, &QPushButton::clicked, this, &TFormSH_Main::btCancelRepairClick);
    connect(m_deleteButton, &QPushButton::clicked, this, &TFormSH_Main::btDeleteClick);
    connect(m_collectButton, &QPushButton::clicked, this, &TFormSH_Main::btReceiveMoneyClick);
    connect(m_collectOnCreditButton, &QPushButton::clicked, this, &TFormSH_Main::btNoneMoneyClick);
    connect(m_repairAgainButton, &QPushButton::clicked, this, &TFormSH_Main::btRepairAgainClick);
    connect(m_chargesButton, &QPushButton::clicked, this, &TFormSH_Main::btGoodsDetailClick);
    connect(m_queryChargesButton, &QPushButton::clicked, this, &TFormSH_Main::btGoodsDetailClick);
    connect(m_cancelCollectButton, &QPushButton::clicked, this, &TFormSH_Main::btCancelGiveClick);
    connect(m_pickRepairerButton, &QPushButton::clicked, this, &TFormSH_Main::btChoiceWXRYClick);
    connect(m_pickMeasureButton, &QPushButton::clicked, this, &TFormSH_Main::btChoiceWXCSClick);
    connect(exit, &QPushButton::clicked, this, &QWidget::close);
    // Both print buttons use the current bill of the visible tab, so one handler serves the two
    // pages.
    for (QPushButton* b : {print1, print2})
        connect(b, &QPushButton::clicked, this, [this] { printRepairBill(m_dm, m_ui, currentId(), this); });
    // The first load: the first tab is current and gets its rows and button states here.
    PcMainChange();
}

TFormSH_Main::~TFormSH_Main() = default;

// Reloads the visible tab only; the others keep their rows until they are shown. It serves tab
// changes, the refresh and query buttons and the state filters, and the step handlers call it to
// show a bill's new state.
void TFormSH_Main::PcMainChange()
{
    const int tab = m_tabs->currentIndex();
    try {
        if (tab == 0) {
            // Written before the list is read, so the rows that come back already contain the
            // edit.
            writePendingEdit();
            RepairListFilter f;
            f.repairState = m_stateFilter->currentIndex() > 0 ? m_stateFilter->currentText() : QString();
            f.factoryState = m_factoryFilter->currentIndex() > 0 ? m_factoryFilter->currentText() : QString();
            m_rows[0] = m_desk.list(RepairList::InRepair, f);
            // Clearing the text would otherwise run applyQuickFilter, and with it rowChanged,
            // while the record set still holds the old rows and m_rows the new ones.
            const QSignalBlocker quiet(m_filterTexts[0]);
            m_filterTexts[0]->clear();
        } else if (tab == 1) {
            m_rows[1] = m_desk.list(RepairList::Waiting);
        } else {
            RepairListFilter f;
            // Dates and store always go into the query; a state box left on its first item sends
            // an empty text.
            f.from = m_queryFrom->date();
            f.to = m_queryTo->date();
            f.warehouse = m_queryStore->currentData().toString();
            f.repairState = m_queryRepairState->currentIndex() > 0 ? m_queryRepairState->currentText() : QString();
            f.factoryState = m_queryFactoryState->currentIndex() > 0 ? m_queryFactoryState->currentText() : QString();
            f.collectState = m_queryCollectState->currentIndex() > 0 ? m_queryCollectState->currentText() : QString();
            m_rows[2] = m_desk.list(RepairList::All, f);
        }
    } catch (const db::DbError& e) {
        m_ui.message(kPromptCaption, QStringLiteral("打开失败！原因：") + e.message(), MsgIcon::Warning);
        // After a failure the tab is emptied, so no button acts on rows from an earlier load.
        m_rows[tab].clear();
    }
    fillGrid(tab, m_rows[tab]);
}

// Replaces the rows of one tab and returns to the bill that was current. `rows` is the tab's own
// m_rows entry, which must already hold the new list, because row changes raised on the way look
// bills up there.
void TFormSH_Main::fillGrid(int tab, const QList<QVariantMap>& rows)
{
    RecordSet& set = *m_sets[tab];
    // Remembered by bill number, because clearing the rows loses the current one and its position
    // may differ in the new list.
    const QString keep = currentId();
    const QList<GridColumn> cols = columnsOf(tab);
    // With no bill owning the boxes, row changes during the refill cannot write their old text
    // back.
    if (tab == 0)
        m_editId.clear(); // written before the reload; the boxes show the reloaded row
    // The filter is lifted while the rows are replaced; tabs 0 and 1 get it back below from what
    // their filter box holds.
    set.setFilter({});
    set.clearRows();
    set.appendRows(int(rows.size()), [&](RecordSet& rs, int row, int index) {
        for (const GridColumn& c : cols)
            rs.setValue(row, QLatin1String(c.field), fieldValue(c.format, rows[index].value(QLatin1String(c.field))));
    });
    if (tab < 2)
        applyQuickFilter(tab);
    // The first row is the fallback for when the remembered bill is no longer in the list, for
    // instance after its repair was finished.
    set.first();
    if (!keep.isEmpty())
        selectBill(keep);
    // Called directly because the current row number may be the same as before although the bill
    // or its state has changed.
    rowChanged();
}

// Hides loaded rows without asking the desk. Text is matched anywhere in a field, ignoring case:
// with "全部", "138" keeps a row whose bill number or phone contains it, while with 客户名称 only DWMC
// is searched. Blank text shows all rows.
void TFormSH_Main::applyQuickFilter(int tab)
{
    RecordSet& set = *m_sets[tab];
    const QString text = m_filterTexts[tab]->text().trimmed();
    const QString only = m_filterItems[tab]->currentData().toString();
    if (text.isEmpty()) {
        set.setFilter({});
    } else {
        QStringList fields;
        for (const auto& [caption, field] : kFilterItems)
            if (only.isEmpty() || only == QLatin1String(field))
                fields << QLatin1String(field);
        // Field list and text are captured by value, since the set keeps the filter after this
        // call has returned.
        set.setFilter([fields, text](const RecordRow& r) {
            for (const QString& f : fields)
                if (r.text(f).contains(text, Qt::CaseInsensitive))
                    return true;
            return false;
        });
    }
    // If the filter leaves no current row, the first visible one is taken, so the buttons have a
    // bill to work on.
    if (set.rowCount() > 0 && set.currentRow() < 0)
        set.first();
    if (m_tabs->currentIndex() == tab)
        rowChanged();
}

int TFormSH_Main::rowCount(int tab) const { return m_sets[tab]->rowCount(); }

// The current bill of the visible tab, or an empty text without one; the handlers check for that
// before acting.
QString TFormSH_Main::currentId() const
{
    const RecordRow r = m_sets[m_tabs->currentIndex()]->current();
    return r.isValid() ? r.text(QStringLiteral("ID")) : QString();
}

void TFormSH_Main::selectBill(const QString& id)
{
    RecordSet& set = *m_sets[m_tabs->currentIndex()];
    // Nothing moves when the bill is not found.
    const int row = set.locate({QStringLiteral("ID")}, {id});
    if (row >= 0)
        set.setCurrentRow(row);
}

// Brings buttons and boxes in line with the current bill of the visible tab. Without a current row
// the boxes are emptied, and the buttons that need a bill are disabled.
void TFormSH_Main::rowChanged()
{
    const int tab = m_tabs->currentIndex();
    const QString id = currentId();
    const QVariantMap* row = nullptr;
    // Matched by number, not position, as the quick filter shifts positions. The cached map is
    // used because KHSM, GZMS, WXCS and JBRBM are not columns of the grid's set.
    for (const QVariantMap& r : m_rows[tab])
        if (r.value(QStringLiteral("ID")).toString() == id)
            row = &r;
    if (tab == 0) {
        // The boxes still hold the previous bill's text here, so it must be stored before they are
        // filled again. When the same bill is shown again nothing is written.
        if (m_editId != id)
            writePendingEdit();
        const QString wxzt = row ? row->value(QStringLiteral("WXZT")).toString() : QString();
        const QString fczt = row ? row->value(QStringLiteral("FCZT")).toString() : QString();
        const bool waiting = wxzt == repair::waiting(), inRepair = wxzt == repair::inRepair();
        m_assignButton->setEnabled(waiting);
        // A waiting device can be sent off at once. One in repair can be sent only while its
        // factory state is still "not sent", so a device that is away or has returned cannot go
        // again.
        m_sendToFactoryButton->setEnabled(waiting || (inRepair && fczt == repair::notSent()));
        m_backFromFactoryButton->setEnabled(inRepair && fczt == repair::atFactory());
        m_partsButton->setEnabled(inRepair);
        m_finishButton->setEnabled(inRepair);
        m_cancelRepairButton->setEnabled(inRepair);
        m_deleteButton->setEnabled(waiting);
        for (QWidget* w : std::initializer_list<QWidget*>{m_measure, m_repairerCode, m_pickMeasureButton, m_pickRepairerButton})
            w->setEnabled(waiting || inRepair);
        // From here on the boxes belong to this bill, and writePendingEdit stores their text under
        // its number.
        m_editId = id;
        m_statement->setText(row ? row->value(QStringLiteral("KHSM")).toString() : QString());
        m_fault->setText(row ? row->value(QStringLiteral("GZMS")).toString() : QString());
        m_measure->setText(row ? row->value(QStringLiteral("WXCS")).toString() : QString());
        m_repairerCode->setText(row ? row->value(QStringLiteral("JBRBM")).toString() : QString());
        m_repairerName->setText(row ? row->value(QStringLiteral("JBRMC")).toString() : QString());
    } else if (tab == 1) {
        for (QPushButton* b : {m_collectButton, m_collectOnCreditButton, m_repairAgainButton, m_chargesButton})
            b->setEnabled(row != nullptr);
    } else {
        m_queryChargesButton->setEnabled(row != nullptr);
        // Only a device that has been collected can have its collection undone.
        m_cancelCollectButton->setEnabled(row && row->value(QStringLiteral("QJZT")).toString() == repair::collected());
    }
}

// Stores the first tab's boxes if they differ from the cached row. It returns true when there is
// nothing to write: no bill owns the boxes, the bill is not in the list, or nothing changed. False
// means the desk did not save, and the step handlers that check it then stop.
bool TFormSH_Main::writePendingEdit()
{
    if (m_editId.isEmpty())
        return true;
    for (const QVariantMap& r : m_rows[0])
        if (r.value(QStringLiteral("ID")).toString() == m_editId) {
            if (r.value(QStringLiteral("WXCS")).toString() == m_measure->text()
                && r.value(QStringLiteral("JBRBM")).toString() == m_repairerCode->text()
                && r.value(QStringLiteral("JBRMC")).toString() == m_repairerName->text())
                return true;
            if (!m_desk.saveDeskFields(m_editId, m_measure->text(), m_repairerCode->text(), m_repairerName->text()))
                return false;
            // The cached row takes the saved values, so the next comparison finds no difference
            // and returning to this bill shows the new text without a reload.
            QVariantMap& row = const_cast<QVariantMap&>(r);
            row[QStringLiteral("WXCS")] = m_measure->text();
            row[QStringLiteral("JBRBM")] = m_repairerCode->text();
            row[QStringLiteral("JBRMC")] = m_repairerName->text();
            return true;
        }
    return true;
}

// A cancelled dialog gives nullopt, so callers can tell it from a chosen date and drop the step.
std::optional<QDate> TFormSH_Main::askDate(const QString& item)
{
    TFormSH_InputDate dialog(item, m_dm.state().serverToday, this);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.date();
}

void TFormSH_Main::btAddClick() { openRegistration(QString()); }

void TFormSH_Main::openRegistration(const QString& id)
{
    // The form may change the bill, so a pending edit is stored before it opens. An empty `id`
    // registers a new device.
    writePendingEdit();
    {
        // The inner block destroys the form before the list is reloaded. A form without a bill
        // number is not shown.
        TFormSH_InputWXD form(m_dm, m_ui, id, this);
        if (!form.billNo().isEmpty())
            form.exec();
    }
    PcMainChange();
}

// Passes the store of the current bill to the employee picker. The choice only fills the boxes; it
// is stored by the next writePendingEdit, as typed text would be.
void TFormSH_Main::btChoiceWXRYClick()
{
    const QString id = currentId();
    QString store;
    for (const QVariantMap& r : m_rows[0])
        if (r.value(QStringLiteral("ID")).toString() == id)
            store = r.value(QStringLiteral("CKBM")).toString();
    QString code, name, dept;
    if (chooseEmployee(PickerContext{m_dm.main(), m_dm.state(), m_ui, this}, code, name, dept,
                       QStringLiteral("维修人员"), store)) {
        m_repairerCode->setText(code);
        m_repairerName->setText(name);
    }
}

// Runs when the repairer box is left or Enter is pressed. Exactly one match fills code and name
// straight away; none or several open the picker with the typed text. A blank code, or no current
// bill, does nothing.
void TFormSH_Main::repairerEntered()
{
    const QString text = m_repairerCode->text().trimmed();
    if (text.isEmpty() || m_editId.isEmpty())
        return;
    try {
        const QList<QVariantMap> rows = m_desk.findRepairers(text);
        if (rows.size() == 1) {
            m_repairerCode->setText(rows.first().value(QStringLiteral("BM")).toString());
            m_repairerName->setText(rows.first().value(QStringLiteral("MC")).toString());
            return;
        }
        QString code, name, dept;
        if (chooseEmployee(PickerContext{m_dm.main(), m_dm.state(), m_ui, this}, code, name, dept,
                           QStringLiteral("维修人员"), QString(), QString(), text)) {
            m_repairerCode->setText(code);
            m_repairerName->setText(name);
        }
    } catch (const db::DbError& e) {
        m_ui.message(kPromptCaption, e.message(), MsgIcon::Warning);
    }
}

QString TFormSH_Main::listTitle() const
{
    const QString titles[] = {QStringLiteral("在修商品记录"), QStringLiteral("待取商品记录"),
                              QStringLiteral("维修商品记录")};
    return titles[m_tabs->currentIndex()];
}

// Counts from the server's date when it is known. 本年 is worked out here: on 2024-08-15 it gives
// 2024-01-01 to 2024-08-15. Other texts go to setPeriodDates, and one it does not take leaves both
// dates alone.
void TFormSH_Main::ComboBox_sdChange(const QString& period)
{
    const QDate today = m_dm.state().serverToday.isValid() ? m_dm.state().serverToday : QDate::currentDate();
    QDate from = m_queryFrom->date(), to = m_queryTo->date();
    if (period == QStringLiteral("本年")) {
        from = QDate(today.year(), 1, 1);
        to = today;
    } else if (!setPeriodDates(period, today, from, to)) {
        return;
    }
    m_queryFrom->setDate(from);
    m_queryTo->setDate(to);
}

QDate TFormSH_Main::queryFrom() const { return m_queryFrom->date(); }
QDate TFormSH_Main::queryTo() const { return m_queryTo->date(); }

void TFormSH_Main::btPrintReportClick()
{
    print::TableOptions options;
    options.title = listTitle();
    options.pageFooter = QStringLiteral("制表日期:") + m_dm.state().serverToday.toString(QStringLiteral("yyyy-MM-dd"));
    options.landscape = true;
    options.paperSize = 9;
    // The table comes from the model of the visible tab's grid, under the title listTitle gives
    // for that tab.
    print::printDataSetTable(options, *m_grids[m_tabs->currentIndex()]->view()->model(), this);
}

// A given path skips the file dialog. The result is true only once the file is written; a
// cancelled dialog gives false without a message, a failed write gives false with one.
bool TFormSH_Main::btExportReportClick(const QString& given)
{
    QString path = given;
    if (path.isEmpty())
        path = fileChooser().saveFileName(this, QStringLiteral("另存为"), exportFileName(listTitle()),
                                          QStringLiteral("*.xlsx"));
    if (path.isEmpty())
        return false;
    try {
        writeXlsxTable(path, recordSetSheet(*m_sets[m_tabs->currentIndex()], listTitle(), QStringLiteral("黑体"), 18));
        return true;
    } catch (const std::exception& e) {
        m_ui.message(kPromptCaption, QStringLiteral("导出失败！原因：") + db::failureText(e), MsgIcon::Warning);
        return false;
    }
}

void TFormSH_Main::btTableColumnClick()
{
    const int tab = m_tabs->currentIndex();
    // The setup works under the same layout name the constructor used to load this grid's columns.
    showGridSetup(*m_grids[tab], m_dm.main(), m_dm.state(), m_ui, QLatin1String(kLayoutNames[tab]), {}, this);
}

void TFormSH_Main::btChoiceWXCSClick()
{
    // The measure box is enabled only for waiting and in-repair bills, so this check holds the
    // picker to the same states.
    if (m_editId.isEmpty() || !m_measure->isEnabled())
        return;
    QString code, name;
    try {
        if (chooseCode(PickerContext{m_dm.main(), m_dm.state(), m_ui, this}, code, name, QStringLiteral("维修措施"),
                       QStringLiteral("BM_WXCS")))
            m_measure->setText(name);
    } catch (const db::DbError& e) {
        m_ui.message(kPromptCaption, e.message(), MsgIcon::Warning);
    }
}

void TFormSH_Main::btAssignClick()
{
    const QString id = currentId();
    if (id.isEmpty() || !writePendingEdit())
        return;
    // The repairer comes from the boxes, which writePendingEdit has just stored. If the desk does
    // not assign the bill, the cursor goes to the repairer code and the list is left as it is.
    if (!m_desk.assign(id, m_repairerCode->text(), m_repairerName->text())) {
        m_repairerCode->setFocus();
        return;
    }
    PcMainChange();
}

// Each stage runs only if the one before it passed: a current bill, the stored edit, the
// confirmation, then the date. Cancelling the date dialog ends the step with the bill's state
// unchanged.
void TFormSH_Main::btSendFactoryClick()
{
    const QString id = currentId();
    if (id.isEmpty() || !writePendingEdit() || !m_ui.ask(kPromptCaption, QStringLiteral("您确信要返厂维修吗?"), true))
        return;
    if (const auto date = askDate(QStringLiteral("返厂日期")); date && m_desk.sendToFactory(id, *date))
        PcMainChange();
}

void TFormSH_Main::btComeFromFactoryClick()
{
    const QString id = currentId();
    if (id.isEmpty() || !writePendingEdit() || !m_ui.ask(kPromptCaption, QStringLiteral("您确信已经返回了吗?"), true))
        return;
    // The list is reloaded only if a date was given and the desk accepted the return.
    if (const auto date = askDate(QStringLiteral("返回日期")); date && m_desk.backFromFactory(id, *date))
        PcMainChange();
}

void TFormSH_Main::btGetGoodsClick()
{
    const QString id = currentId();
    if (id.isEmpty() || !writePendingEdit())
        return;
    {
        TFormSH_GetGoods form(m_dm, m_ui, id, true, this);
        form.exec();
    }
    // Reloaded however the form was closed, since its result is not looked at.
    PcMainChange();
}

void TFormSH_Main::btRepairFinishedClick()
{
    const QString id = currentId();
    if (id.isEmpty() || !writePendingEdit())
        return;
    // A repair cannot be finished without a measure. The text is trimmed, so spaces alone count as
    // blank, and the cursor is put where the entry is missing.
    if (m_measure->text().trimmed().isEmpty()) {
        m_ui.message(kPromptCaption, QStringLiteral("还没有填写[维修措施]呢！"), MsgIcon::Warning);
        m_measure->setFocus();
        return;
    }
    if (!m_ui.ask(kPromptCaption, QStringLiteral("您确信已经完成维修工作了吗?"), true))
        return;
    if (m_desk.finish(id))
        PcMainChange();
}

void TFormSH_Main::btCancelRepairClick()
{
    const QString id = currentId();
    if (id.isEmpty() || !writePendingEdit() || !m_ui.ask(kPromptCaption, QStringLiteral("您确信要取消维修吗?"), false))
        return;
    // When the desk does not cancel the repair, the list and the current row stay as they were.
    if (m_desk.cancelRepair(id))
        PcMainChange();
}

// Pending text is not written first, as the bill it belongs to is about to go.
void TFormSH_Main::btDeleteClick()
{
    const QString id = currentId();
    if (id.isEmpty() || !m_ui.ask(kPromptCaption, QStringLiteral("您确信要删除当前行维修单吗?"), false))
        return;
    if (m_desk.remove(id)) {
        // The boxes still hold the deleted bill's text; without an owner, the reload does not try
        // to store it.
        m_editId.clear();
        m_ui.message(kPromptCaption, QStringLiteral("删除成功！"));
        PcMainChange();
    }
}

void TFormSH_Main::btReceiveMoneyClick()
{
    const QString id = currentId();
    if (id.isEmpty())
        return;
    {
        TFormSH_ReceiveMoney form(m_dm, m_ui, id, this);
        form.exec();
    }
    // Reloaded whether or not money was taken; a bill that has been collected should then leave
    // this list.
    PcMainChange();
}

void TFormSH_Main::btNoneMoneyClick()
{
    const QString id = currentId();
    if (id.isEmpty() || !m_ui.ask(kPromptCaption, QStringLiteral("您确信要欠款取机吗?"), false))
        return;
    // No payment form opens here: after the confirmation the desk hands the device back with the
    // amount still owed.
    if (m_desk.handBackOnCredit(id))
        PcMainChange();
}

void TFormSH_Main::btRepairAgainClick()
{
    const QString id = currentId();
    if (id.isEmpty() || !m_ui.ask(kPromptCaption, QStringLiteral("您确信要重新修理吗?"), false))
        return;
    if (m_desk.repairAgain(id))
        PcMainChange();
}

// Serves the second and third tabs, by button and by double-click. It opens the same form as
// btGetGoodsClick with the flag off, and no reload follows.
void TFormSH_Main::btGoodsDetailClick()
{
    const QString id = currentId();
    if (id.isEmpty())
        return;
    TFormSH_GetGoods form(m_dm, m_ui, id, false, this);
    form.exec();
}

void TFormSH_Main::btCancelGiveClick()
{
    const QString id = currentId();
    if (id.isEmpty()
        || !m_ui.ask(kPromptCaption, QStringLiteral("您确信要取消取机(即恢复至未取机状态)吗?"), false))
        return;
    // Reloading runs the query again with its present limits, so a bill that no longer fits the
    // chosen collection state drops out.
    if (m_desk.cancelHandBack(id))
        PcMainChange();
}

void TFormSH_Main::closeEvent(QCloseEvent* event)
{
    // A failed write of the pending edit is shown by the desk; the window
    // closes all the same.
    writePendingEdit();
    event->accept();
}

} // namespace lc::bills
