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

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace lc::reports {

ReportDialog::ReportDialog(const ReportDefinition& def, const ReportFilters& filters, db::Database& db,
                           const LoginState& state, Interaction& ui, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(def.windowClass);
    setWindowTitle(def.caption);
    auto* layout = new QVBoxLayout(this);
    ClientDataSet1 = new RecordSet(&ui, this);
    DBGridEh1 = new DataGrid(this);
    layout->addWidget(DBGridEh1, 1);
    ReportEngine engine(db, state);
    engine.prepareResult(def, *ClientDataSet1);
    try {
        engine.run(def, filters, *ClientDataSet1);
    } catch (const db::DbError& e) {
        ui.message(QStringLiteral("提示："), QStringLiteral("查询失败！原因：") + e.message(), MsgIcon::Warning);
    }
    DBGridEh1->setRecordSet(ClientDataSet1);
    DBGridEh1->applyGridLayout(db, state, {});
    ClientDataSet1->first();
    resize(760, 360);
}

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
    BitBtn1->setVisible(mayContinue);
    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::accept);
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);
    static_cast<QVBoxLayout*>(layout())->addLayout(buttons);
    resize(900, 360);
}

bool TFormCX_CQWFKJL::hasOverdueItems() const
{
    return ClientDataSet1->rowCount() > 0;
}

void installBillQueryViewers()
{
    bills::setSettlementHistoryViewer([](TFormDM& dm, Interaction& ui, bills::BillController& bill, QWidget* parent) {
        TFormCX_JSLC window(dm.main(), dm.state(), ui, bill.descriptor().kind, bill.document().number(), parent);
        window.exec();
    });
    bills::overdueListWindow() = [](const PickerContext& ctx, const QString& code, const QString& name, bool mayContinue) {
        TFormCX_CQWFKJL window(ctx.db, ctx.state, ctx.ui, code, name, mayContinue, ctx.owner);
        // Nothing found after all: the sale goes on.
        if (!window.hasOverdueItems())
            return true;
        return window.exec() == QDialog::Accepted;
    };
}

} // namespace lc::reports
