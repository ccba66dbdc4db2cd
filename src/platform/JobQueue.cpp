/*
 * Runs posted jobs one at a time, in the order of posting, on a single worker thread. JobQueue
 * forwards its calls to Worker, whose queue and two flags are guarded by one mutex and announced
 * through one condition variable. Destroying the queue blocks until the jobs still waiting have
 * run; discardPending() beforehand drops those not yet started.
 */
#include "platform/JobQueue.h"

#include <QThread>

#include <condition_variable>
#include <deque>
#include <mutex>

namespace lc {

class JobQueue::Worker : public QThread {
public:
    void post(std::function<void()> job)
    {
        {
            std::lock_guard lock(m_mutex);
            m_jobs.push_back(std::move(job));
        }
        // The worker and the callers of waitUntilIdle() sleep on the same condition, so
        // notify_one() could wake the wrong one.
        m_changed.notify_all();
    }

    void discardPending()
    {
        std::lock_guard lock(m_mutex);
        m_jobs.clear();
    }

    void waitUntilIdle()
    {
        std::unique_lock lock(m_mutex);
        // An empty queue is not enough, as the last job may still be running. A job must not call
        // this itself: it would wait for its own end.
        m_changed.wait(lock, [this] { return m_jobs.empty() && !m_busy; });
    }

    void finish()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_changed.notify_all();
        wait();
    }

protected:
    void run() override
    {
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock lock(m_mutex);
                m_changed.wait(lock, [this] { return !m_jobs.empty() || m_stopping; });
                // Stops only once the queue is empty, so finish() lets the remaining jobs run.
                if (m_jobs.empty())
                    return;
                job = std::move(m_jobs.front());
                m_jobs.pop_front();
                m_busy = true;
            }
            try {
                job();
            } catch (...) {
                // A job reports its own failures; one that throws must not
                // end the worker and strand the jobs behind it.
            }
            {
                std::lock_guard lock(m_mutex);
                m_busy = false;
            }
            m_changed.notify_all();
        }
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::function<void()>> m_jobs;
    bool m_busy = false;
    bool m_stopping = false;
};

JobQueue::JobQueue(const QString& name)
    : m_worker(std::make_unique<Worker>())
{
    m_worker->setObjectName(name);
    m_worker->start();
}

JobQueue::~JobQueue()
{
    m_worker->finish();
}

void JobQueue::post(std::function<void()> job)
{
    m_worker->post(std::move(job));
}

void JobQueue::discardPending()
{
    m_worker->discardPending();
}

void JobQueue::waitUntilIdle()
{
    m_worker->waitUntilIdle();
}

} // namespace lc
