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
    // What the kind's run met that a broken run had left and mended, one text
    // each naming the voucher (a voucher's lines without their header, a
    // voucher without its bill, a stamp whose voucher is gone). A header
    // without lines is not told: the rules write one for a bill of no amounts;
    // the un-make deletes it with the day's other vouchers.
    QStringList notices;
    bool ok() const { return error.isEmpty(); }
};

// Books approved bills into vouchers and takes them back, one transaction per
// kind: a kind that fails is rolled back alone and the run goes on. A bill is
// stamped by a conditional update (PZH still empty, still approved) that must
// hit it exactly once, so two stations never book one bill twice. Makes and
// un-makes of the stations run one after the other: on PostgreSQL each kind's
// transaction first takes the voucher runs' advisory lock, so a run waits for
// another station's to commit and then reads what that one left (the bills
// still unbooked, the numbers taken or freed); SQLite's transaction takes the
// write lock at its start. Each kind's transaction reads the period from the
// account set and holds it (ClosedPeriod::ofSet), so no voucher goes into a
// month another station has closed meanwhile. A failure the server reports
// is told in the program's words; the server's text goes to the log.
class VoucherGenerator {
public:
    // Vouchers dated in the closed period (the session's, and inside each
    // kind the set's) are neither made nor taken back: generate and unmake
    // throw db::DbError with the refusal of the session's period, a kind
    // fails with the set's.
    VoucherGenerator(db::Database& db, const QString& operatorCode, const QString& operatorName,
                     const ClosedPeriod& period);
    // The operator and the closed period of the session, which follows the
    // set's period as each kind reads it.
    VoucherGenerator(db::Database& db, LoginState& state);

    // The approved bills of each kind (codes of voucherKinds(), list order
    // kept as given) dated on or before the make date (any time of that day)
    // and not booked yet.
    QList<KindOutcome> generate(const QDate& makeDate, const QStringList& kinds);
    // Deletes the vouchers of each kind dated `date` and clears their bills'
    // stamps, and nothing else. A broken older run may have left bills of the
    // kind stamped with a number made on `date` whose voucher is gone: those
    // are freed too, with their lines left without a header, unless a
    // year-end carried the date's year (its clean-up removes the year's
    // vouchers and keeps some of their bills stamped on purpose).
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
    // For tests: called inside an un-make's transaction of a kind after its
    // vouchers were read and again after the bills' stamps were cleared.
    enum class UnmakeStep { VouchersRead, StampsCleared };
    std::function<void(UnmakeStep)> unmakeStepForTests;

private:
    // Runs `step` for each known kind in its own try, with the progress text
    // before it and the failure text (from the kind's name) before a
    // failure's message.
    QList<KindOutcome> eachKind(const QStringList& kinds, const QString& progressText,
                                const std::function<QString(const QString& name)>& failedText,
                                const std::function<int(const KindRule&)>& step);
    void refuseClosedPeriod(const QDate& date, const QString& action) const;
    // Inside a kind's transaction: the set's period, held until it ends;
    // throws the refusal when `date` lies before it.
    void refuseClosedInSet(const QDate& date, const QString& action);
    // Waits for another station's voucher run to commit (inside the kind's
    // transaction).
    void takeRunLock();
    int bookKind(const KindRule& rule, const QDate& makeDate, VoucherNumbers& numbers);
    // Deletes the lines without a header of the numbers about to be written.
    void dropHeaderlessLines(const QStringList& numbers);
    int unmakeKind(const KindRule& rule, const QDate& date);

    db::Database& m_db;
    QString m_operatorCode, m_operatorName;
    ClosedPeriod m_period;
    LoginState* m_state = nullptr; // the session, when there is one
    AccountLines m_accounts;
    // What the running kind met and mended (KindOutcome::notices).
    QStringList m_notices;
};

} // namespace lc::books
