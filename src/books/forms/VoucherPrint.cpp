/*
 * Prints one stored voucher: its header and lines are read into record sets, a print job is bound
 * to both, and the job is previewed or sent straight to the printer as the format says.
 * printVoucher looks up the format first and stops with a message when there is none. Database,
 * template and print errors on the way also end as a message.
 */
#include "books/forms/VoucherPrint.h"

#include "bills/forms/BillPrint.h"
#include "books/VoucherQuery.h"
#include "core/DataModule.h"
#include "core/Interaction.h"
#include "core/LoginState.h"
#include "print/PrintVariables.h"
#include "print/forms/PrintOutput.h"

namespace lc::books {

namespace {
const QString caption = QStringLiteral("提示：");
}

std::unique_ptr<VoucherPrintout> makeVoucherPrintout(db::Database& db, const LoginState& state, const QString& id,
                                                     print::ReportTemplate tpl, int rowsPerPage)
{
    auto out = std::make_unique<VoucherPrintout>();
    // RQ is defined as a date-time field before the header is handed to openStoredVoucher.
    RecordField date;
    date.name = QStringLiteral("RQ");
    date.type = FieldType::DateTime;
    out->header.defineField(date);
    const Decimal credit = openStoredVoucher(out->header, out->lines, db, id).credit;
    out->job = std::make_unique<print::PrintJob>(std::move(tpl));
    out->job->addRecordSet(QStringLiteral("SQL_ZB"), out->header);
    out->job->addRecordSet(QStringLiteral("SQL_MX"), out->lines);
    out->job->setRowsPerPage(rowsPerPage);
    // The callback keeps a plain pointer to the printout, which owns the job; a reference to the
    // local out would not outlive this function. db and state are captured by reference, so they
    // must outlive the job.
    VoucherPrintout* p = out.get();
    out->job->setVariableCallback([&db, &state, p, credit](const QString& name,
                                                           const print::PrintContext&) -> std::optional<QString> {
        try {
            const QString v = print::getPrintVariable(db, state, &p->header, &p->lines, name, credit,
                                                      QStringLiteral("记帐凭证"));
            // The literal text "empty" counts as no value and must not reach the paper.
            if (v == QStringLiteral("empty"))
                return std::nullopt;
            return v;
        } catch (const db::DbError&) {
            return std::nullopt; // drawn inside paint events: print it empty
        }
    });
    return out;
}

void printVoucher(TFormDM& dm, Interaction& ui, const QString& id, QWidget* parent)
{
    try {
        const bills::BillPrintFormat format =
            bills::billPrintFormat(dm.main(), dm.state(), dm.home(), dm.printFormatIni(), QStringLiteral("JZPZ"));
        if (format.fileName.isEmpty()) {
            ui.message(caption,
                       format.problem.isEmpty() ? QStringLiteral("请先设置[记账凭证]的打印格式！")
                                                : QStringLiteral("打印失败！原因：") + format.problem,
                       MsgIcon::Warning);
            return;
        }
        auto printout = makeVoucherPrintout(dm.main(), dm.state(), id, print::ReportTemplate::load(format.fileName),
                                            format.rowsPerPage);
        // Layout comes before both branches and inside the try, so its errors are reported like
        // those of printing.
        printout->job->layout();
        if (format.preview)
            print::showPrintout(*printout->job, true, format.copies, parent, &ui);
        else if (print::printDocument(*printout->job, parent, format.copies, false, nullptr, &ui))
            ui.message(caption, QStringLiteral("打印完成！"));
    } catch (const db::DbError& e) {
        ui.message(caption, QStringLiteral("打印失败！原因：") + e.message(), MsgIcon::Warning);
    } catch (const print::TemplateError& e) {
        ui.message(caption, QStringLiteral("打印失败！原因：") + e.message(), MsgIcon::Warning);
    } catch (const print::PrintError& e) {
        ui.message(caption, QStringLiteral("打印失败！原因：") + e.message(), MsgIcon::Warning);
    }
}

} // namespace lc::books
