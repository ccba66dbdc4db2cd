#pragma once

#include "books/Vouchers.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

namespace lc {
struct LoginState;
}

namespace lc::books {

// A class of profit-and-loss accounts (BM_KM.LX of a level-1 account) that
// the month-end carry-forward closes onto 本年利润, in closing order. Credit
// classes carry credit minus debit, debit classes debit minus credit.
struct ProfitClass {
    QString name;
    bool credit = false;
};
const QList<ProfitClass>& profitClasses();

// The account role the classes are closed onto.
inline const QString yearProfitRole = QStringLiteral("本年利润");

// One accounting period: a month of a year.
struct AccountingPeriod {
    int year = 0;
    int month = 0;

    bool isValid() const { return year >= 1 && month >= 1 && month <= 12; }
    QDate first() const { return QDate(year, month, 1); }
    QDate last() const { return first().addMonths(1).addDays(-1); }
    AccountingPeriod next() const { return month == 12 ? AccountingPeriod{year + 1, 1} : AccountingPeriod{year, month + 1}; }
    AccountingPeriod previous() const { return month == 1 ? AccountingPeriod{year - 1, 12} : AccountingPeriod{year, month - 1}; }
    // The period a closing voucher names (JZPZ_ZB.SSNY): the year's digits
    // followed by the month's without a leading zero ("20243", "202412").
    QString closingKey() const { return QString::number(year) + QString::number(month); }
    bool operator==(const AccountingPeriod&) const = default;
};

// The month-end profit-and-loss carry-forward. run() closes the current
// period (LoginState::accountYear / currentMonth): one audited voucher per
// class with lines, of kind "JZ", numbered with the carry-forward source
// digit on the period's last day; every level-1 account of the class
// (enabled or not) is closed from the audited vouchers of the period, other
// closing vouchers left out. The vouchers and the move to the next period
// (December to January of the next year, the start month then 1) are written
// in one transaction, which first holds the set's period row
// (ClosedPeriod::ofSet): the stations' writers of vouchers under way commit
// before the closing reads the period, and later ones find it closed; the
// period row is moved by a conditional update, so two stations never close
// one period twice. cancel() removes the closing
// vouchers of the previous period and moves back to it, in one transaction.
// Both update the login state only after the commit. Refusals and database
// failures are thrown as db::DbError with the message to show.
class ProfitCarryForward {
public:
    ProfitCarryForward(db::Database& db, LoginState& state);

    AccountingPeriod period() const;
    // "结转" + month + "月份损益".
    static QString defaultSummary(const AccountingPeriod& period);

    // Vouchers of the period that are not audited yet.
    int unauditedCount();
    // Level-1 accounts under the profit-and-loss root ("5") whose class is
    // none of profitClasses(): "code name" each, in code order. They are
    // not carried.
    QStringList unclassedAccounts();
    // The closing vouchers the period would get now (nothing written).
    QList<Voucher> compose(const QString& word, const QString& summary);

    // Closes the period and moves to the next; returns the vouchers written.
    QList<Voucher> run(const QString& word, const QString& summary);
    // Removes the previous period's closing vouchers and moves back to it;
    // returns how many vouchers were removed.
    int cancel();

private:
    void checkOpen() const;
    // Inside the transaction, first: the set's period row, held alone until
    // it ends; a period another station moved since the session read it is
    // refused.
    void holdPeriod();
    // Moves the stored period from `from` to `to` (the start month too when
    // given); throws when another station moved it meanwhile.
    void movePeriod(const AccountingPeriod& from, const AccountingPeriod& to, int startMonth);

    db::Database& m_db;
    LoginState& m_state;
};

} // namespace lc::books
