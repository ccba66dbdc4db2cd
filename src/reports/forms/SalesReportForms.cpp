#include "reports/forms/SalesReportForms.h"

#include "core/DataModule.h"
#include "core/Interaction.h"
#include "core/LoginState.h"
#include "core/RecordSet.h"
#include "core/WindowRegistry.h"
#include "core/forms/DataGrid.h"
#include "core/forms/FormHelpers.h"
#include "print/TablePrint.h"
#include "reports/SalesReports.h"

#include <QAction>
#include <QButtonGroup>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QRadioButton>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>

namespace lc::reports {

TFormXS001::TFormXS001(TFormDM& dm, Interaction& ui, WindowHost* host, QWidget* parent)
    : ReportWindow(salesOrderSummary(), dm, ui, host, parent)
{
}

TFormXS002::TFormXS002(TFormDM& dm, Interaction& ui, WindowHost* host, QWidget* parent)
    : ReportWindow(salesOrderDetail(), dm, ui, host, parent)
{
}

TFormXS101::TFormXS101(TFormDM& dm, Interaction& ui, WindowHost* host, QWidget* parent)
    : ReportWindow(salesSummary(), dm, ui, host, parent)
{
}

TFormXS102::TFormXS102(TFormDM& dm, Interaction& ui, WindowHost* host, QWidget* parent)
    : ReportWindow(salesDetail(), dm, ui, host, parent)
{
    // The window sees the keys before the grid: F1 is the colour ranking.
    grid()->view()->installEventFilter(this);
}

bool TFormXS102::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_F1) {
        showColourRanking();
        return true;
    }
    return ReportWindow::eventFilter(watched, event);
}

void TFormXS102::showColourRanking()
{
    const RecordRow r = result().current();
    if (!r.isValid() || !lastFrom().isValid())
        return;
    const QString goods = r.value(QStringLiteral("SPBM")).toString();
    if (goods.isEmpty())
        return;
    const QString warehouse = DBLookupComboBox_CK ? DBLookupComboBox_CK->currentData().toString() : QString();
    TFormXS103 dialog(dataModule().main(), dataModule().state(), interaction(), lastFrom(), lastTo(), warehouse, goods,
                      r.value(QStringLiteral("SPMC")).toString(), rankingIndex(), this);
    dialog.exec();
}

namespace {
ReportFilters colourFilters(const QDate& from, const QDate& to, const QString& warehouse, const QString& goods)
{
    ReportFilters f;
    f.from = from;
    f.to = to;
    f.warehouse = warehouse;
    f.goods = goods;
    return f;
}
} // namespace

TFormXS103::TFormXS103(db::Database& db, const LoginState& state, Interaction& ui, const QDate& from, const QDate& to,
                       const QString& warehouse, const QString& goods, const QString& goodsName, int rankingIndex,
                       QWidget* parent)
    : ReportDialog(colourRanking(), colourFilters(from, to, warehouse, goods), db, state, ui, parent)
{
    setWindowTitle(goodsName + QStringLiteral(" - 分颜色销售情况排行榜"));
    auto* top = new QHBoxLayout;
    RadioGroup1 = rankingChoice(m_def, state, this, m_buttons);
    top->addWidget(RadioGroup1);
    auto* bar = new QToolBar(this);
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    tbPrint = bar->addAction(QStringLiteral("打印[&P]"), this, &TFormXS103::tbPrintClick);
    tbDC = bar->addAction(QStringLiteral("导出[&O]"), this, &TFormXS103::tbDCClick);
    tbExit = bar->addAction(QStringLiteral("退出[&E]"), this, &QDialog::reject);
    top->addStretch(1);
    top->addWidget(bar);
    static_cast<QVBoxLayout*>(layout())->insertLayout(0, top);
    setRankingIndex(rankingIndex);
    connect(m_buttons, &QButtonGroup::idClicked, this, &TFormXS103::setRankingIndex);
    resize(1000, 400);
}

int TFormXS103::rankingIndex() const
{
    return m_buttons->checkedId();
}

void TFormXS103::setRankingIndex(int index)
{
    index = std::clamp(index, 0, int(m_def.rankings.size()) - 1);
    m_buttons->button(index)->setChecked(true);
    applyReportRanking(*ClientDataSet1, m_def, m_def.rankings[index].field);
}

void TFormXS103::tbPrintClick()
{
    showReportPrintout(
        [this] {
            print::TableOptions o;
            o.title = windowTitle();
            o.pageFooter = QStringLiteral("制表日期：") + m_state.serverToday.toString(QStringLiteral("yyyy-MM-dd"));
            o.titleAlignment = 1;
            o.landscape = true;
            o.paperSize = 9;
            ClientDataSet1->first();
            return print::tableJob(std::make_shared<print::RecordSetSource>(*ClientDataSet1), o);
        },
        m_ui, this);
}

void TFormXS103::tbDCClick()
{
    exportToExcel(*ClientDataSet1, windowTitle(), m_ui, this, QStringLiteral("黑体"), 18);
}

void registerSalesReportWindows(WindowRegistry& registry)
{
    registry.registerWindow(QStringLiteral("TFormXS001"), reportWindowFactory<TFormXS001>());
    registry.registerWindow(QStringLiteral("TFormXS002"), reportWindowFactory<TFormXS002>());
    registry.registerWindow(QStringLiteral("TFormXS101"), reportWindowFactory<TFormXS101>());
    registry.registerWindow(QStringLiteral("TFormXS102"), reportWindowFactory<TFormXS102>());
}

} // namespace lc::reports
