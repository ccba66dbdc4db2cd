#pragma once

#include "core/Decimal.h"
#include "core/db/Database.h"

#include <QDate>
#include <QString>

#include <functional>

namespace lc {
class RecordSet;
}

namespace lc::books {

// The audit states the voucher list can be narrowed to (凭证状态).
enum class VoucherState { All, Audited, Unaudited };

struct VoucherFilter {
    QDate from, to;  // whole days
    QString word;    // 凭证字, exactly; empty: every word
    VoucherState state = VoucherState::All;
};

// Opens the voucher headers (JZPZ_ZB) of the filter into `set`, ordered by
// date and id. Long lists are read in steps as the grid scrolls (keyed on
// date and id); export and print read them all. Throws db::DbError.
void openVoucherList(RecordSet& set, db::Database& db, const VoucherFilter& filter);

// The business bill a voucher was generated from: the header table of its
// kind and the bill's number, when the source is a bookable kind; empty for
// manual, closing, wage and asset vouchers.
struct VoucherSource {
    QString table, id;
    bool isEmpty() const { return table.isEmpty() || id.isEmpty(); }
};
VoucherSource voucherSourceBill(const QString& sourceKind, const QString& billId);

// A stored voucher as its printouts read it: the header (JZPZ_ZB) into
// `header`, its lines (JZPZ_MX by XH) into `lines` with the first line
// current, and the totals of the lines' debit (JFJE) and credit (DFJE).
// Fields defined on the sets beforehand keep their types. Throws db::DbError.
struct VoucherTotals {
    Decimal debit, credit;
};
VoucherTotals openStoredVoucher(RecordSet& header, RecordSet& lines, db::Database& db, const QString& id);

// The lines of the voucher `id` by XH as the voucher window exports them:
// 摘要, 科目编码, 科目全称, 借方金额, 贷方金额. Throws db::DbError.
void openVoucherExportLines(RecordSet& set, db::Database& db, const QString& id);

// The voucher number (PZH) of the voucher `id`, empty when there is none.
QString voucherNumberOf(db::Database& db, const QString& id);

// Printing the listed vouchers one by one from the current row to the end:
// `askNext` is asked before every voucher but the first; a No stops on the
// last voucher printed. `print` prints the voucher of a row.
struct VoucherPrintWalk {
    int printed = 0;
    int lastRow = -1; // the row to stand on afterwards
    bool stopped = false;
};
VoucherPrintWalk printVoucherRows(int from, int rowCount, const std::function<bool()>& askNext,
                                  const std::function<void(int row)>& print);

} // namespace lc::books
