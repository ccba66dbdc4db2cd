#include "platform/SingleInstance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QLockFile>

#include <unistd.h>

namespace lc {

QString SingleInstance::lockPath(const QString& name, const QString& folder)
{
    QString dir = folder;
    if (dir.isEmpty()) {
        // Not through QStandardPaths::RuntimeLocation: it warns and invents a
        // folder when XDG_RUNTIME_DIR is unset.
        dir = qEnvironmentVariable("XDG_RUNTIME_DIR");
        if (dir.isEmpty() || !QFileInfo(dir).isDir())
            dir = QDir::tempPath();
    }
    const QByteArray hash = QCryptographicHash::hash(name.toUtf8(), QCryptographicHash::Sha1).toHex().left(16);
    // The user id keeps the users of a shared temporary folder apart: the
    // guard is per user, like a session's named mutex.
    return QDir(dir).filePath(QStringLiteral("lanchuan-%1-%2.lock").arg(::getuid()).arg(QString::fromLatin1(hash)));
}

SingleInstance::SingleInstance(const QString& name, const QString& folder)
    : m_lock(std::make_unique<QLockFile>(lockPath(name, folder)))
{
    // No age limit: a lock is stale only when the process that wrote it is
    // gone (QLockFile checks the process id and the program name).
    m_lock->setStaleLockTime(0);
}

SingleInstance::~SingleInstance()
{
    release();
}

bool SingleInstance::tryAcquire()
{
    if (m_held)
        return true;
    if (m_lock->tryLock(0)) {
        m_held = true;
        return true;
    }
    if (m_lock->error() == QLockFile::LockFailedError) {
        // Held: by a live process, or a stale lock QLockFile could not clear
        // by itself (written on another host, unreadable contents).
        qint64 pid = 0;
        QString host, app;
        if (!m_lock->getLockInfo(&pid, &host, &app) && m_lock->removeStaleLockFile() && m_lock->tryLock(0)) {
            m_held = true;
            return true;
        }
    }
    return false;
}

void SingleInstance::release()
{
    if (m_held) {
        m_lock->unlock();
        m_held = false;
    }
}

} // namespace lc
