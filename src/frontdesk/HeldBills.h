#pragma once
// The list of held sales bills (提单): every unapproved XSD_ZB row of the
// period, whichever window saved it, optionally only the operator's and only
// the station's default store's, by date ascending and, within one date and
// time, by number descending; filtered in memory by one field or all.

#include <QDate>
#include <QString>
#include <QStringList>

namespace lc {
class RecordSet;
struct LoginState;
namespace db {
class Database;
}
} // namespace lc

namespace lc::frontdesk {

struct HeldBillQuery {
    QDate from;
    QDate to;
    bool ownOnly = true;   // 仅提取当前操作员的挂单 ([Public] LIMIT_CZY)
    bool storeOnly = true; // 仅提取当前默认门店的挂单 ([Public] LIMIT_CK)
};

// The list's columns in order (RQ, ID, ZY, DWMC, ZSL, ZJE, ZSE, ZHJ, ZZK,
// CKMC, JBRMC, BZ) and their captions.
QStringList heldBillColumns();
QStringList heldBillCaptions();

// Opens `into` on the held bills. Throws db::DbError.
void openHeldBills(db::Database& db, const LoginState& state, const HeldBillQuery& query, RecordSet& into);

// The filter fields "全部", "单号", "客户", "经办人", "总数量", "总金额".
QStringList heldBillFilterFields();
// Filters the loaded list (no new query): "全部" matches customer, number or
// handler containing the text and, when the text is a number, a total
// quantity or amount equal to it; "总数量"/"总金额" only when the text is a
// number (else no condition). An empty text shows every row.
void filterHeldBills(RecordSet& rows, const QString& field, const QString& text);

} // namespace lc::frontdesk
