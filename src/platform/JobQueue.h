#pragma once

#include <QString>

#include <functional>
#include <memory>

// A worker thread that runs the jobs posted to it one at a time, in the order
// they were posted. Posting never waits for the worker. The thread has a Qt
// event dispatcher, so a job may use objects that need one (serial ports,
// sound effects, local event loops); such objects must be created and
// destroyed inside jobs.
namespace lc {

class JobQueue {
public:
    explicit JobQueue(const QString& name);
    // Runs the jobs still queued (unless discardPending() was called), then
    // ends the thread and waits for it.
    ~JobQueue();
    JobQueue(const JobQueue&) = delete;
    JobQueue& operator=(const JobQueue&) = delete;

    void post(std::function<void()> job);
    // Drops the jobs that have not started; the running one goes on.
    void discardPending();
    // Waits until every job posted so far has run.
    void waitUntilIdle();

private:
    class Worker;
    std::unique_ptr<Worker> m_worker;
};

} // namespace lc
