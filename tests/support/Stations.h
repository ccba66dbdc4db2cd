#pragma once
// Two stations at once in one test: waiting for the other station's thread
// to end, or to stand waiting for a lock.

#include "books/VoucherEditor.h"
#include "core/Interaction.h"
#include "core/LoginState.h"
#include "core/db/Database.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

namespace lc::test {

// Until `done` or `limit` tries of 20 ms have passed.
inline bool waitFor(const std::function<bool()>& done, int limit = 500)
{
    for (int i = 0; i < limit; ++i) {
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return done();
}

// Sessions of the test's database waiting for a lock (PostgreSQL). The
// server keeps what a transaction read of the sessions until it ends: read
// afresh.
inline int waitingSessions(db::Database& d)
{
    d.query(QStringLiteral("select pg_stat_clear_snapshot()"));
    return d.scalar(QStringLiteral("select count(*) from pg_stat_activity where datname=current_database() "
                                   "and wait_event_type='Lock'"))
        .toInt();
}

// A station's hand voucher of two lines, `amount` on `debit` against
// `credit`, saved and audited in the station's session; false when refused
// (the text is the last one `ui` was told).
inline bool auditHandVoucher(db::Database& db, LoginState& session, Interaction& ui, const QString& id, const QDate& date,
                             const char* debit, const char* credit, const char* amount)
{
    books::VoucherEditor e(db, session, ui);
    if (!e.open(id, date))
        return false;
    for (const auto& [account, side] : {std::pair{debit, books::VoucherEditor::Side::Debit},
                                        std::pair{credit, books::VoucherEditor::Side::Credit}}) {
        const int row = e.appendLine();
        e.setSummary(row, QStringLiteral("收款"));
        if (!e.setAccount(row, QString::fromLatin1(account)))
            return false;
        e.setAmount(row, side, Decimal::fromString(QString::fromLatin1(amount)));
    }
    return e.audit();
}

// Runs `work` on a thread of its own from inside another station's
// transaction (`hold`), returning once `work` has ended or, on PostgreSQL,
// stands waiting for a lock (SQLite: after a moment, in which it waits for
// the write lock); join() waits for its end.
class Meanwhile {
public:
    explicit Meanwhile(std::function<void()> work) : m_work(std::move(work)) {}
    ~Meanwhile() { join(); }
    void start(db::DbKind kind, db::Database& watcher)
    {
        m_thread = std::thread([this] {
            m_work();
            m_done = true;
        });
        if (kind == db::DbKind::PostgreSQL)
            waitFor([&] { return m_done || waitingSessions(watcher) >= 1; });
        else
            waitFor([&] { return m_done.load(); }, 15);
    }
    void join()
    {
        if (m_thread.joinable())
            m_thread.join();
    }
    bool done() const { return m_done; }

private:
    std::function<void()> m_work;
    std::thread m_thread;
    std::atomic<bool> m_done{false};
};

} // namespace lc::test
