/*
 * Runs single-value reads on a worker thread and brings the answers back to the Database's thread.
 * post() queues a job, work() runs it on the worker's own connection, and deliver(), called
 * through the receiver's event loop, hands out the answer or repeats the read on the Database's
 * connection. The mutex guards the queue, the stop mark and changes of the connection pointer.
 */
#include "core/db/ApartReads.h"

#include <QMetaObject>

namespace lc::db {

ApartRead::~ApartRead()
{
    // Only the mark: the job's callback may be the one running now.
    if (m_job)
        m_job->dropped = true;
}

namespace detail {

ApartReader::ApartReader(Database& db) : m_db(db), m_spec(db.spec())
{
    m_thread = std::thread([this] { work(); });
}

ApartReader::~ApartReader()
{
    {
        // The worker replaces m_connection under this same lock, so the pointer stays good while
        // interrupt() is called through it.
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        m_queue.clear();
        if (m_connection)
            m_connection->interrupt();
    }
    m_wake.notify_all();
    m_thread.join();
    // Answers posted and not delivered go with the receiver.
}

void ApartReader::post(std::shared_ptr<ApartJob> job)
{
    ++m_pending;
    {
        std::lock_guard lock(m_mutex);
        m_queue.push_back(std::move(job));
    }
    m_wake.notify_one();
}

void ApartReader::work()
{
    // Stays set once the connection could not be opened: later jobs go straight back for the
    // fallback.
    bool openFailed = false;
    for (;;) {
        std::shared_ptr<ApartJob> job;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
            if (m_stopping)
                break;
            job = std::move(m_queue.front());
            m_queue.pop_front();
        }
        if (openFailed)
            job->cannotOpen = true;
        else if (!job->dropped) {
            try {
                if (!m_connection) {
                    // Opened without the lock, so that post() does not wait for a slow connect;
                    // only the hand-over of the pointer is locked.
                    auto connection = m_spec.kind == DbKind::PostgreSQL ? openPgApart(m_spec) : openSqliteApart(m_spec);
                    std::lock_guard lock(m_mutex);
                    m_connection = std::move(connection);
                    m_connectionOpen = true;
                }
                job->value = m_connection->scalar(job->sql, job->bound);
                job->ranApart = true;
            } catch (const std::exception&) {
                // Answered on the Database's own connection instead. A
                // connection found broken is opened again for the next
                // read; one that cannot be opened is not tried again.
                openFailed = !m_connection;
                job->cannotOpen = openFailed;
                if (m_connection && !m_connection->usable()) {
                    std::lock_guard lock(m_mutex);
                    m_connection.reset();
                    m_connectionOpen = false;
                }
            }
        }
        QMetaObject::invokeMethod(&m_receiver, [this, job] { deliver(job); }, Qt::QueuedConnection);
    }
    std::lock_guard lock(m_mutex);
    m_connection.reset();
    m_connectionOpen = false;
}

void ApartReader::deliver(const std::shared_ptr<ApartJob>& job)
{
    --m_pending;
    // Noted before the test for a dropped job, so that readsApart() turns false even when nobody
    // waits for this answer.
    if (job->cannotOpen)
        m_db.m_apartFailed = true;
    if (job->dropped)
        return;
    if (job->ranApart) {
        job->done(job->value, nullptr);
        return;
    }
    // The callback for a good value runs outside the try, so an error of its own is not taken for
    // a failed read.
    QVariant value;
    try {
        value = m_db.scalar(job->sql, job->params);
    } catch (const DbError& e) {
        job->done(QVariant(), &e);
        return;
    }
    job->done(value, nullptr);
}

} // namespace detail

} // namespace lc::db
