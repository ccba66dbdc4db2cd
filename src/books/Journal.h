#pragma once

#include "core/db/Database.h"

#include <QString>

class QIODevice;

namespace lc::books {

// One accounting year of the books as a plain-text journal that general
// ledger programs read (hledger, ledger): an opening transaction on 1 January
// with the approved opening balances of the year's leaf accounts, then every
// audited voucher of the year in date and number order, one posting per line
// (debit positive, credit negative). Accounts are named by their codes from
// the first level down joined by ":" (an auxiliary item's code last), so a
// parent's balance in such a program includes its sub-accounts, as ours does.
// Returns the number of transactions written. Throws db::DbError.
int writeJournal(db::Database& db, int year, QIODevice& out);

// The journal's name of a voucher line's account.
QString journalAccount(const QString& km1, const QString& km2, const QString& km3, const QString& account);

} // namespace lc::books
