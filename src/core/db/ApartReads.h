#pragma once
// Reads run apart (Database::scalarApart): a worker thread with a
// connection of its own to the same database, opened on its first read,
// kept for the next ones and closed with the Database. Internal to core/db.
#include "core/db/Database.h"

#include <QObject>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace lc::db::detail {

// The worker's own connection; used on the worker thread only, but for
// interrupt().
class ApartConnection {
public:
    virtual ~ApartConnection() = default;
    // The first column of the first row (a null value when there is none):
    // a whole number as qlonglong, a real as double, anything else as its
    // text. The values are bound as they are (Database::bindable already
    // applied). Throws DbError.
    virtual QVariant scalar(const QString& sql, const Params& params) = 0;
    // From any thread: stops the statement running now, if any.
    virtual void interrupt() = 0;
    // Whether it still serves reads after one failed.
    virtual bool usable() const { return true; }
};

// A read-only connection to the SQLite file of `spec` (in WAL, as the
// Database set it up), and a connection to the PostgreSQL database of
// `spec` with the session the Database sets up. Throw DbError.
std::unique_ptr<ApartConnection> openSqliteApart(const ConnectionSpec& spec);
std::unique_ptr<ApartConnection> openPgApart(const ConnectionSpec& spec);

// One read handed to the worker.
struct ApartJob {
    QString sql;
    Params params; // as given, for the fallback on the Database's own connection
    Params bound;  // as bound (Database::bindable), for the worker
    std::function<void(const QVariant&, const DbError*)> done;
    std::atomic<bool> dropped{false};
    // Set by the worker before it posts the job back.
    QVariant value;
    bool ranApart = false;
    bool cannotOpen = false; // the worker's connection could not be opened
};

class ApartReader {
public:
    explicit ApartReader(Database& db);
    // Stops the statement running (if any), drops what waits, ends the
    // thread and closes its connection.
    ~ApartReader();
    ApartReader(const ApartReader&) = delete;
    ApartReader& operator=(const ApartReader&) = delete;

    void post(std::shared_ptr<ApartJob> job);
    // Jobs posted and not yet handed back (for tests).
    int pending() const { return m_pending.load(); }
    bool connectionOpen() const { return m_connectionOpen.load(); }

private:
    void work();
    // On the Database's thread: the job's answer, or its read on the
    // Database's own connection when the worker could not run it.
    void deliver(const std::shared_ptr<ApartJob>& job);

    Database& m_db;
    ConnectionSpec m_spec;
    QObject m_receiver; // lives on the Database's thread: the answers are posted to it
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::shared_ptr<ApartJob>> m_queue;
    bool m_stopping = false;
    std::unique_ptr<ApartConnection> m_connection; // the worker's; reset under m_mutex
    std::atomic<int> m_pending{0};
    std::atomic<bool> m_connectionOpen{false};
    std::thread m_thread;
};

} // namespace lc::db::detail
