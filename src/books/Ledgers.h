#pragma once

#include "books/AccountLines.h"
#include "core/Decimal.h"
#include "core/db/Database.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QString>

#include <optional>
#include <stdexcept>

namespace lc::books {

// A refusal of the ledger and statement services, with the text shown to
// the user ("请选择科目！", "日期范围不能跨年度！", a formula's fault).
class BooksError : public std::runtime_error {
public:
    explicit BooksError(const QString& message) : std::runtime_error(message.toStdString()), m_message(message) {}
    const QString& message() const { return m_message; }

private:
    QString m_message;
};

// An amount that shows blank when it is zero.
using Amount = std::optional<Decimal>;
inline Amount shown(const Decimal& d)
{
    return d.isZero() ? Amount() : Amount(d);
}

// One account of the chart (BM_KM).
struct Account {
    QString path;     // ID: the codes from the first level joined by ","
    QString code;     // BM
    QString name;     // MC
    QString fullName; // QC
    QString side;     // FX: 借 or 贷
    int level = 0;    // CC: 0 for level 1
    bool flagPartner = false, flagWarehouse = false, flagDepartment = false, flagEmployee = false;
    bool debit() const;
};

// The debit and credit sums of a set of voucher lines.
struct Movement {
    Decimal debit, credit;
    Movement& operator+=(const Movement& m)
    {
        debit += m.debit;
        credit += m.credit;
        return *this;
    }
};

// One row of a ledger: the opening, a day (general ledger) or a voucher line
// (detail ledger), the period row or the closing row.
struct LedgerRow {
    QDate date;
    QString voucher; // detail ledger: the voucher's ID
    QString summary;
    Amount debit, credit;
    QString side;    // the account's side, or "平" when the balance is zero
    Amount balance;  // on the account's side; negative against it
    QString sourceName, sourceBill; // detail ledger: DJMC, DJID
};

struct LedgerRequest {
    QString account;              // BM_KM.BM
    AuxItem item;                 // optional: one auxiliary item below the account
    QDate from, to;
    bool detail = false;          // one row per voucher line, else one per day
};

struct Ledger {
    QString accountName; // QC, with " - " + the item's name
    QList<LedgerRow> rows;
};

// One row of the account balance table (every level, rolled up).
struct BalanceRow {
    QString code, name; // name indented by two blanks per level
    QString side;
    int level = 0;      // CC; -1 for an auxiliary item's row of the opening bill
    Amount yearStartDebit, yearStartCredit;   // NCYE
    Amount beforeDebit, beforeCredit;         // QCFS: the opening bill's year amounts and the movements before the range
    Amount openingDebit, openingCredit;       // QCYE
    Amount periodDebit, periodCredit;         // BQFS
    Amount closingDebit, closingCredit;       // QMYE
    Amount yearDebit, yearCredit;             // BNLJ
};

// One row of the level-1 trial balance; the last row is the totals row
// ("99999", "合 计").
struct TrialRow {
    QString code, name, side;
    Amount openingDebit, openingCredit; // QCJFYE, QCDFYE
    Amount periodDebit, periodCredit;   // BQJFJE, BQDFJE
    Amount closingDebit, closingCredit; // QMJFYE, QMDFYE
};

// One line of the income statement definition (GG_LRB) with its amounts.
struct IncomeLine {
    int id = 0;
    QString item;       // XM
    std::optional<int> line; // HC
    QString account;    // KMBM
    QString op;         // YSF
    Amount period, year; // BQ, LJ
};

// One side of a balance-sheet row (GG_ZCFZB ...1 or ...2).
struct SheetLine {
    QString accounts;  // KMBM: codes separated by ","
    QString name;      // KMMC
    std::optional<int> line; // HC
    QString formula;   // GS
    QString side;      // FX, from the last account of the line
    Amount yearStart, debit, credit, closing; // NC, JF, DF, YE
};
struct SheetRow {
    int id = 0;
    SheetLine left, right;
};

// The ledgers, the balance tables and the statements, GUI-free. Every figure
// is summed in SQL over audited vouchers (JZPZ_ZB.SH 'T') and the approved
// opening-balance bills of the year; C++ only rolls grouped sums up the
// account tree and runs the running balances and formulas. A range must lie
// in one calendar year.
class Ledgers {
public:
    explicit Ledgers(db::Database& db) : m_db(db) {}

    std::optional<Account> account(const QString& code);
    // The kind of auxiliary item the account is kept by: the last flag set of
    // partner, warehouse, department, employee; None without flags.
    static AuxItem::Kind auxKind(const Account& a);

    Ledger ledger(const LedgerRequest& request);
    QList<BalanceRow> balanceTable(const QDate& from, const QDate& to);
    QList<TrialRow> trialBalance(const QDate& from, const QDate& to);

    // The definitions as stored (GG_LRB, GG_ZCFZB by ID) and saved back in
    // one transaction (only the definition columns; throws db::DbError).
    QList<IncomeLine> incomeDefinition();
    void saveIncomeDefinition(const QList<IncomeLine>& lines);
    QList<SheetRow> sheetDefinition();
    void saveSheetDefinition(const QList<SheetRow>& rows);

    // The statements computed on the definition. The income statement leaves
    // the carry-forward vouchers (DJLX "JZ") out; the balance sheet counts
    // them. A formula term that is no number or names a line its side does
    // not have throws BooksError.
    QList<IncomeLine> incomeStatement(const QDate& from, const QDate& to);
    QList<SheetRow> balanceSheet(const QDate& cutOff);

    // The debit and credit sums of audited voucher lines dated from..to (days
    // included), grouped and rolled up: every code of a line's levels (KM1BM,
    // KM2BM, KM3BM and a deeper KMBM) gets the line's amounts.
    QHash<QString, Movement> movements(const QDate& from, const QDate& to, bool withCarryForward = true);

    // "日期范围不能跨年度！" unless both dates lie in one year.
    static void checkRange(const QDate& from, const QDate& to);

private:
    db::Database& m_db;
};

} // namespace lc::books
