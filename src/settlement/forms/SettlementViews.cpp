/*
 * Fetches the amortisation rows of one prepaid bill and subject into a local record set, labels
 * the fields and shows them in a grid in a dialog that lives on the stack. The query runs first,
 * so a failure ends in a warning and no window is built.
 */
#include "settlement/forms/SettlementViews.h"
#include "core/db/DbError.h"

#include "core/DataModule.h"
#include "core/Interaction.h"
#include "core/RecordSet.h"
#include "core/forms/DataGrid.h"
#include "settlement/PrepaidBills.h"

#include <QDialog>
#include <QVBoxLayout>

namespace lc::settlement {

void showAmortisationHistory(TFormDM& dm, Interaction& ui, const QString& prepaidBill, const QString& subjectCode,
                             QWidget* owner)
{
    // Declared before the dialog so that it is destroyed after it: the grid keeps a pointer to
    // this record set.
    RecordSet history(&ui);
    try {
        openAmortisationHistory(dm.main(), history, prepaidBill, subjectCode);
    } catch (const std::exception& e) {
        ui.message(QStringLiteral("提示："), db::failureText(e), MsgIcon::Warning);
        return;
    }
    const QList<std::pair<const char*, const char*>> titles = {
        {"RQ", "开单日期"}, {"ID", "单据编号"}, {"XTX", "本次摊销"}, {"JBRMC", "经办人"}, {"BZ", "备注"}};
    // A field that is not in this list keeps its own label and is not made read-only here.
    for (const auto& [field, title] : titles) {
        history.setLabel(QLatin1String(field), QString::fromUtf8(title));
        history.setReadOnly(QLatin1String(field), true);
    }
    history.setDisplayFormat(QStringLiteral("RQ"), QStringLiteral("yyyy/MM/dd"));
    QDialog dialog(owner);
    dialog.setObjectName(QStringLiteral("FormCX_TXLC"));
    dialog.setWindowTitle(QStringLiteral("摊销历程"));
    auto* layout = new QVBoxLayout(&dialog);
    auto* grid = new DataGrid(&dialog);
    grid->setObjectName(QStringLiteral("DBGridEh1"));
    grid->setRecordSet(&history);
    grid->setGridFooter(QStringLiteral("RQ"), {QStringLiteral("XTX")}, true);
    grid->setFooterLabelText(QStringLiteral("合 计"));
    layout->addWidget(grid);
    dialog.resize(560, 360);
    // Blocks until the user closes the list, which keeps the locals alive while the grid uses
    // them.
    dialog.exec();
}

} // namespace lc::settlement
