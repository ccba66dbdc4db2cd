#pragma once
// 调入确认: the receiving warehouse books an approved transfer in (or takes
// it out again), GUI-free.

#include <QDate>
#include <QString>

namespace lc {
class Interaction;
class RecordSet;
struct LoginState;
namespace db {
class Database;
}
} // namespace lc

namespace lc::stock {

struct TransferListFilter {
    QDate from, to;
    // A receiving warehouse code: transfers into warehouses whose codes
    // begin with it; "%" or empty: every warehouse. The operator's warehouse
    // rights apply in both cases.
    QString warehouse;
    bool confirmed = false; // false: waiting (QR 'F'), true: confirmed (QR 'T')
};

// Approved transfers into the operator's warehouses, by date and number.
void openTransfersToConfirm(db::Database& db, const LoginState& state, RecordSet& out, const TransferListFilter& f);
// The lines of one transfer, by XH.
void openTransferLines(db::Database& db, RecordSet& out, const QString& number);

// "确认调入" (on) or "取消确认" (off) of an approved transfer: the transfer's
// approve right (un-approve right to cancel), the question, then one
// transaction that locks the header, stamps QR/QRR only while QR is the
// other way round, and posts the receiving side into DRCKBM (or back).
// Shows its outcome; true when committed.
bool confirmTransfer(db::Database& db, const LoginState& state, Interaction& ui, const QString& number, bool on);

QString confirmAction(bool on); // "确认调入" / "取消确认"

} // namespace lc::stock
