#pragma once

#include "core/RecordSet.h"
#include "print/PrintJob.h"

#include <memory>

class QWidget;

namespace lc {
class Interaction;
class TFormDM;
struct LoginState;
} // namespace lc

namespace lc::books {

// The printout of one stored voucher: the template over SQL_ZB (the header)
// and SQL_MX (its lines by XH). Names the job cannot bind itself come from
// GetPrintVariable with the credit total as the amount and "记帐凭证" as the
// title. The record sets live as long as the job.
struct VoucherPrintout {
    RecordSet header, lines;
    std::unique_ptr<print::PrintJob> job;
};
std::unique_ptr<VoucherPrintout> makeVoucherPrintout(db::Database& db, const LoginState& state, const QString& id,
                                                     print::ReportTemplate tpl, int rowsPerPage);

// Prints the stored voucher through the "JZPZ" print format (preview first
// when the format says so); "打印完成！" after printing directly.
void printVoucher(TFormDM& dm, Interaction& ui, const QString& id, QWidget* parent);

} // namespace lc::books
