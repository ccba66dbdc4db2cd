#pragma once
// A sound player for announcer tests: records the names of the files it
// "plays" (without ".wav") and the thread it plays on, taking a little time
// over each so that announcements that overlapped would interleave.

#include "platform/VoiceAnnouncer.h"

#include <QFileInfo>
#include <QStringList>
#include <QThread>

#include <memory>
#include <mutex>

namespace lc::test {

struct PlayLog {
    std::mutex mutex;
    QStringList names;
    bool playedOnCallerThread = false;

    QStringList played()
    {
        std::lock_guard lock(mutex);
        return names;
    }
};

class RecordingSoundPlayer : public SoundPlayer {
public:
    explicit RecordingSoundPlayer(std::shared_ptr<PlayLog> log, QThread* callerThread = QThread::currentThread())
        : m_log(std::move(log)), m_caller(callerThread)
    {
    }
    bool play(const QString& file) override
    {
        QThread::msleep(5);
        std::lock_guard lock(m_log->mutex);
        m_log->names << QFileInfo(file).completeBaseName();
        if (QThread::currentThread() == m_caller)
            m_log->playedOnCallerThread = true;
        return true;
    }

private:
    std::shared_ptr<PlayLog> m_log;
    QThread* m_caller;
};

} // namespace lc::test
