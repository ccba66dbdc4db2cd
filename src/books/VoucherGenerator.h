#pragma once

#include "books/AccountLines.h"
#include "books/ClosedPeriod.h"
#include "books/VoucherRules.h"
#include "books/Vouchers.h"

#include <QSet>

#include <functional>

namespace lc {
struct LoginState;
}

namespace lc::books {

// The kinds the generation dialog ticks at first: the bill kinds whose
// GG_PZ row says IsMake = 'T'.
QSet<QString> kindsMadeByDefault(db::Database& db);

// What one kind of a run did.
struct KindOutcome {
    QString code, name;
    int bills = 0;   // bills booked (or un-booked)
    QString error;   // the full message when the kind failed; empty on success
    bool ok() const { return error.isEmpty(); }
};

// Books approved bills into vouchers and takes them back, one transaction per
// kind: a kind that fails is rolled back alone and the run goes on. A bill is
// stamped by a conditional update (PZH still empty, still approved) that must
// hit it exactly once, so two stations never book one bill twice. On
// PostgreSQL a kind's run waits for another station's run to commit (an
// advisory lock), then books what is left; SQLite's transaction takes the
// write lock at its start. An un-make reads its vouchers once and takes back
// exactly those.
class VoucherGenerator {
public:
    // Vouchers dated in the closed period are neither made nor taken back:
    // generate and unmake throw db::DbError with the refusal.
    VoucherGenerator(db::Database& db, const QString& operatorCode, const QString& operatorName,
                     const ClosedPeriod& period);
    // The operator and the closed period of the session.
    VoucherGenerator(db::Database& db, const LoginState& state);

    // The approved bills of each kind (codes of voucherKinds(), list order
    // kept as given) dated on or before the make date (any time of that day)
    // and not booked yet.
    QList<KindOutcome> generate(const QDate& makeDate, const QStringList& kinds);
    // Deletes the vouchers of each kind dated `date` and clears their bills'
    // stamps: the vouchers found at the start, whatever another station
    // commits meanwhile.
    QList<KindOutcome> unmake(const QDate& date, const QStringList& kinds);
    // The date of the newest generated voucher, or an invalid date.
    QDate lastMakeDate();

    // When the account set's period is open, the refusal of a date outside
    // it ("当前会计期间是..."), with `label` naming the date; empty otherwise.
    static QString periodRefusal(const LoginState& state, const QDate& date, const QString& label);

    // Progress: called before each kind with "正在编制<name>..." and the like.
    std::function<void(const QString&)> progress;
    // For tests: called inside a kind's transaction after its bills were read.
    std::function<void(const QString& kind)> afterBillsReadForTests;

private:
    // Runs `step` for each known kind in its own try, with the progress text
    // before it and the failure text (from the kind's name) before a
    // failure's message.
    QList<KindOutcome> eachKind(const QStringList& kinds, const QString& progressText,
                                const std::function<QString(const QString& name)>& failedText,
                                const std::function<int(const KindRule&)>& step);
    void refuseClosedPeriod(const QDate& date, const QString& action) const;
    int bookKind(const KindRule& rule, const QDate& makeDate, VoucherNumbers& numbers);

    db::Database& m_db;
    QString m_operatorCode, m_operatorName;
    ClosedPeriod m_period;
    AccountLines m_accounts;
};

} // namespace lc::books
