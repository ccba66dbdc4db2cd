/*
 * Shows query results in modal grids and hands those dialogs to the bill windows through callback
 * slots. ReportDialog runs its definition while it is being constructed, so a derived constructor
 * adds titles, buttons or filter controls around a grid that already has its result. The goods
 * dialog can later rerun the same definition with other dates and hide rows in the view.
 * installBillQueryViewers fills the slots; its callbacks build each dialog on the stack, and the
 * overdue one turns the user's choice into a yes or no for the sale.
 */
#include "reports/forms/BillQueryDialogs.h"

#include "bills/BillController.h"
#include "bills/HeaderPartner.h"
#include "bills/forms/BillViewers.h"
#include "core/DataModule.h"
#include "core/Interaction.h"
#include "core/LoginState.h"
#include "core/RecordSet.h"
#include "core/db/DbError.h"
#include "core/forms/DataGrid.h"
#include "reports/BillQueries.h"
#include "reports/ReportEngine.h"

#include "core/forms/FormHelpers.h"

#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QPushButton>
#include <QVBoxLayout>

namespace lc::reports {

// The definition is copied so that run can use it after construction, while db, state and ui are
// kept as references and must outlive the dialog. The query runs before the grid gets the record
// set, and first() then puts the cursor on the first row.
ReportDialog::ReportDialog(const ReportDefinition& def, const ReportFilters& filters, db::Database& db,
                           const LoginState& state, Interaction& ui, QWidget* parent)
    : QDialog(parent), m_def(def), m_db(db), m_state(state), m_ui(ui)
{
    setObjectName(def.windowClass);
    setWindowTitle(def.caption);
    auto* layout = new QVBoxLayout(this);
    ClientDataSet1 = new RecordSet(&ui, this);
    DBGridEh1 = new DataGrid(this);
    layout->addWidget(DBGridEh1, 1);
    ReportEngine(db, state).prepareResult(def, *ClientDataSet1);
    run(filters);
    DBGridEh1->setRecordSet(ClientDataSet1);
    DBGridEh1->applyGridLayout(db, state, {});
    ClientDataSet1->first();
    resize(760, 360);
}

// Refills the same ClientDataSet1, so a grid already attached to it keeps its source. A DbError
// ends here as a message and is not passed on, so the constructors that depend on this call still
// finish.
void ReportDialog::run(const ReportFilters& filters)
{
    try {
        ReportEngine(m_db, m_state).run(m_def, filters, *ClientDataSet1);
    } catch (const db::DbError& e) {
        m_ui.message(QStringLiteral("提示："), QStringLiteral("查询失败！原因：") + e.message(), MsgIcon::Warning);
    }
}

// Definition and filters are made from the same kind code and must stay paired; the base class
// does the rest.
TFormCX_JSLC::TFormCX_JSLC(db::Database& db, const LoginState& state, Interaction& ui, const QString& kind,
                           const QString& billNo, QWidget* parent)
    : ReportDialog(settlementHistory(db, kind), settlementHistoryFilters(kind, billNo), db, state, ui, parent)
{
}

TFormCX_CQWFKJL::TFormCX_CQWFKJL(db::Database& db, const LoginState& state, Interaction& ui, const QString& partner,
                                 const QString& name, bool mayContinue, QWidget* parent)
    : ReportDialog(overdueItems(db), overdueFilters(db, partner, state.serverToday), db, state, ui, parent)
{
    setWindowTitle(windowTitle() + QLatin1Char('-') + name);
    DBGridEh1->setGridFooter(QStringLiteral("ID"), {QStringLiteral("YJS"), QStringLiteral("EJS"), QStringLiteral("WJS")});
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    BitBtn1 = new QPushButton(QStringLiteral("继续销售(&O)"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn2 = new QPushButton(QStringLiteral("停止销售(&C)"), this);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    // When the sale may not continue the button is hidden, which leaves the user only the ways out
    // that reject.
    BitBtn1->setVisible(mayContinue);
    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::accept);
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);
    // The cast relies on the base constructor installing a QVBoxLayout; the buttons go below the
    // grid.
    static_cast<QVBoxLayout*>(layout())->addLayout(buttons);
    resize(900, 360);
}

bool TFormCX_CQWFKJL::hasOverdueItems() const
{
    return ClientDataSet1->rowCount() > 0;
}

// The first query runs in the base constructor, before the date pickers exist, so its period is
// worked out here from serverToday and repeated for the pickers below. With a server day of 17 May
// both give 1 January to 17 May. A record other than Purchases is treated as sales.
TFormCX_GoodsRecords::TFormCX_GoodsRecords(db::Database& db, const LoginState& state, Interaction& ui,
                                           const GoodsRecordRequest& request, QWidget* parent)
    : ReportDialog(goodsRecords(request.record == GoodsRecord::Purchases ? GoodsRecordKind::Purchase : GoodsRecordKind::Sales),
                   goodsRecordFilters(request.warehouse, request.goods, request.colour, QDate(state.serverToday.year(), 1, 1),
                                      state.serverToday),
                   db, state, ui, parent),
      m_request(request)
{
    const bool purchase = request.record == GoodsRecord::Purchases;
    setWindowTitle(windowTitle() + QStringLiteral("(仓库:") + request.warehouseName + QStringLiteral("  商品:")
                   + request.goodsName + QStringLiteral("  颜色:") + request.colourName + QLatin1Char(')'));
    auto* bar = new QHBoxLayout;
    bar->addWidget(new QLabel(QStringLiteral("日期："), this));
    DateTimePicker1 = new QDateEdit(QDate(state.serverToday.year(), 1, 1), this);
    DateTimePicker2 = new QDateEdit(state.serverToday, this);
    for (QDateEdit* e : {DateTimePicker1, DateTimePicker2}) {
        e->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        e->setCalendarPopup(true);
    }
    bar->addWidget(DateTimePicker1);
    bar->addWidget(new QLabel(QStringLiteral("至"), this));
    bar->addWidget(DateTimePicker2);
    auto* hz = new QPushButton(QStringLiteral("汇总[&H]"), this);
    hz->setObjectName(QStringLiteral("tbHZ"));
    connect(hz, &QPushButton::clicked, this, &TFormCX_GoodsRecords::tbHZClick);
    bar->addWidget(hz);
    bar->addWidget(new QLabel(purchase ? QStringLiteral("过滤[供货商]：") : QStringLiteral("过滤[客户]："), this));
    Edit_Filter = new QLineEdit(this);
    connect(Edit_Filter, &QLineEdit::textChanged, this, &TFormCX_GoodsRecords::filterChanged);
    bar->addWidget(Edit_Filter);
    bar->addStretch(1);
    auto* dc = new QPushButton(QStringLiteral("导出[&O]"), this);
    dc->setObjectName(QStringLiteral("tbDC"));
    connect(dc, &QPushButton::clicked, this, &TFormCX_GoodsRecords::tbDCClick);
    bar->addWidget(dc);
    auto* exit = new QPushButton(QStringLiteral("退出[&E]"), this);
    connect(exit, &QPushButton::clicked, this, &QDialog::reject);
    bar->addWidget(exit);
    static_cast<QVBoxLayout*>(layout())->insertLayout(0, bar);
    resize(980, 420);
}

// Goods, warehouse and colour stay as requested; only the period comes from the pickers. Rows are
// hidden by position in the view, so the filter has to be worked out again for the new rows.
void TFormCX_GoodsRecords::tbHZClick()
{
    run(goodsRecordFilters(m_request.warehouse, m_request.goods, m_request.colour, DateTimePicker1->date(),
                           DateTimePicker2->date()));
    filterChanged();
}

void TFormCX_GoodsRecords::filterChanged()
{
    // The totals row has no partner name: hidden while a text filters.
    const QString text = Edit_Filter->text();
    // Each row is set to hidden or shown on every pass, so shortening the text brings rows back.
    // The match is case-sensitive and may lie anywhere: "AB" keeps "XABY" and hides "Xaby".
    for (int r = 0; r < ClientDataSet1->rowCount(); ++r)
        DBGridEh1->view()->setRowHidden(
            r, !text.isEmpty() && !ClientDataSet1->row(r).value(QStringLiteral("DWMC")).toString().contains(text));
}

void TFormCX_GoodsRecords::tbDCClick()
{
    // The record set is passed, not the grid, and hiding rows in the view leaves the record set
    // unchanged.
    exportToExcel(*ClientDataSet1,
                  m_request.record == GoodsRecord::Purchases ? QStringLiteral("采购入库记录") : QStringLiteral("销售出库记录"),
                  m_ui, this, QStringLiteral("黑体"), 18);
}

TFormKc006::TFormKc006(db::Database& db, const LoginState& state, Interaction& ui, const GoodsRecordRequest& request,
                       QWidget* parent)
    : ReportDialog(stockDistribution(state), stockDistributionFilters(request.goods), db, state, ui, parent)
{
    setWindowTitle(windowTitle() + QStringLiteral("(商品:") + request.goodsName + QLatin1Char(')'));
    resize(420, 320);
}

void installBillQueryViewers()
{
    PickerWindows::global().goodsRecord = [](const PickerContext& ctx, const GoodsRecordRequest& request) {
        if (request.record == GoodsRecord::StockDistribution) {
            TFormKc006 window(ctx.db, ctx.state, ctx.ui, request, ctx.owner);
            window.exec();
        } else {
            TFormCX_GoodsRecords window(ctx.db, ctx.state, ctx.ui, request, ctx.owner);
            window.exec();
        }
    };
    bills::setSettlementHistoryViewer([](TFormDM& dm, Interaction& ui, bills::BillController& bill, QWidget* parent) {
        TFormCX_JSLC window(dm.main(), dm.state(), ui, bill.descriptor().kind, bill.document().number(), parent);
        window.exec();
    });
    // The return value tells the caller whether the sale goes on. The constructor has already run
    // the query when hasOverdueItems is asked, so the window can be skipped without being shown.
    bills::overdueListWindow() = [](const PickerContext& ctx, const QString& code, const QString& name, bool mayContinue) {
        TFormCX_CQWFKJL window(ctx.db, ctx.state, ctx.ui, code, name, mayContinue, ctx.owner);
        // Nothing found after all: the sale goes on.
        if (!window.hasOverdueItems())
            return true;
        return window.exec() == QDialog::Accepted;
    };
}

} // namespace lc::reports
