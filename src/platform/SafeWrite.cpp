#include "platform/SafeWrite.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lc {

SafeWriteError::SafeWriteError(const QString& path, const QString& reason)
    : std::runtime_error(QStringLiteral("无法写入文件[%1]：%2").arg(QDir::toNativeSeparators(path), reason).toStdString()),
      m_path(path),
      m_reason(reason)
{
}

QString SafeWriteError::message() const
{
    return QString::fromUtf8(what());
}

namespace {

QByteArray encoded(const QString& path)
{
    return QFile::encodeName(path);
}

// Opens path, retrying when a signal interrupts.
int openFile(const QString& path, int flags, mode_t mode = 0)
{
    int fd;
    do {
        fd = ::open(encoded(path).constData(), flags | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// Closes fd; the error of the close (some file systems report failed writes
// only there) or 0.
int closeFile(int fd)
{
    return ::close(fd) == 0 || errno == EINTR ? 0 : errno;
}

}  // namespace

QString PendingFile::reasonText(int error)
{
    QString what;
    switch (error) {
    case ENOSPC:
    case EDQUOT:
        what = QStringLiteral("磁盘空间不足");
        break;
    case EFBIG:
        what = QStringLiteral("文件超出了允许的大小");
        break;
    case EACCES:
    case EPERM:
        what = QStringLiteral("没有写入权限");
        break;
    case EROFS:
        what = QStringLiteral("磁盘是只读的");
        break;
    case ENOENT:
    case ENOTDIR:
        what = QStringLiteral("文件夹不存在");
        break;
    case EISDIR:
        what = QStringLiteral("同名的文件夹已存在");
        break;
    case EIO:
        what = QStringLiteral("磁盘读写错误");
        break;
    default:
        break;
    }
    // The system's own (English) text goes to the log only.
    qWarning("lanchuan: file: %s (errno %d)", std::strerror(error), error);
    return what.isEmpty() ? QStringLiteral("操作系统报告了错误（错误代码%1）").arg(error) : what;
}

PendingFile::PendingFile(const QString& path, FileAccess access)
    : m_access(access)
{
    if (path.isEmpty())
        throw SafeWriteError(path, QStringLiteral("文件名为空"));
    const QFileInfo given(path);
    // A link stays a link: the file it points to is what gets replaced.
    m_target = given.isSymLink() ? given.symLinkTarget() : given.absoluteFilePath();
    const QFileInfo target(m_target);
    if (target.isDir())
        fail(EISDIR);

    // A replaced file's mode is applied at commit; until then the new file is
    // private whenever the final mode is not known to be the umask's.
    struct stat st {};
    const bool exists = ::stat(encoded(m_target).constData(), &st) == 0;
    const mode_t createMode = access == FileAccess::Keep && !exists ? 0666 : 0600;

    // The new file's name must stay within NAME_MAX (255 bytes) however long
    // the target's is.
    QString base = target.fileName();
    while (base.toUtf8().size() > 200)
        base.chop(base.back().isLowSurrogate() ? 2 : 1);
    const QString prefix = target.absolutePath() + QStringLiteral("/.") + base + u'.';
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString candidate =
            prefix + QString::number(QRandomGenerator::global()->generate(), 36) + QStringLiteral(".part");
        const int fd = openFile(candidate, O_WRONLY | O_CREAT | O_EXCL, createMode);
        if (fd >= 0) {
            m_temporary = candidate;
            if (const int error = closeFile(fd)) {
                ::unlink(encoded(m_temporary).constData());
                m_temporary.clear();
                fail(error);
            }
            return;
        }
        if (errno != EEXIST)
            fail(errno);
    }
    fail(EEXIST);
}

PendingFile::~PendingFile()
{
    if (!m_done && !m_temporary.isEmpty())
        ::unlink(encoded(m_temporary).constData());
}

void PendingFile::fail(int error) const
{
    throw SafeWriteError(m_target.isEmpty() ? m_temporary : m_target, reasonText(error));
}

void PendingFile::write(const QByteArray& bytes)
{
    const int fd = openFile(m_temporary, O_WRONLY | O_TRUNC);
    if (fd < 0)
        fail(errno);
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, data, size_t(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            const int error = n < 0 ? errno : ENOSPC;
            ::close(fd);
            fail(error);
        }
        data += n;
        left -= n;
    }
    if (::fsync(fd) != 0) {
        const int error = errno;
        ::close(fd);
        fail(error);
    }
    if (const int error = closeFile(fd))
        fail(error);
}

void PendingFile::sync()
{
    // A writer that replaced the temporary file (by its own rename) left a
    // new file at the path: open it by name.
    const int fd = openFile(m_temporary, O_RDONLY);
    if (fd < 0)
        fail(errno);
    int error = 0;
    struct stat st {};
    if (m_access == FileAccess::Private) {
        if (::fchmod(fd, 0600) != 0)
            error = errno;
    } else if (::stat(encoded(m_target).constData(), &st) == 0) {
        if (::fchmod(fd, st.st_mode & 07777) != 0)
            error = errno;
    }
    if (error == 0 && ::fsync(fd) != 0)
        error = errno;
    if (error != 0) {
        ::close(fd);
        fail(error);
    }
    if (const int closeError = closeFile(fd))
        fail(closeError);
}

void PendingFile::syncFolder() const
{
    // Makes the rename itself durable. The new content is complete either
    // way, so a folder that cannot be synced is no failure.
    const int fd = openFile(QFileInfo(m_target).absolutePath(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

void PendingFile::commit()
{
    sync();
    if (::rename(encoded(m_temporary).constData(), encoded(m_target).constData()) != 0)
        fail(errno);
    m_done = true;
    syncFolder();
}

bool PendingFile::commitIfMissing()
{
    sync();
    const QByteArray from = encoded(m_temporary);
    const QByteArray to = encoded(m_target);
    int rc = ::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE);
    if (rc != 0 && (errno == EINVAL || errno == ENOSYS)) {
        // A file system without the flag: a hard link is just as exclusive.
        rc = ::link(from.constData(), to.constData());
        if (rc == 0)
            ::unlink(from.constData());
    }
    if (rc != 0) {
        if (errno == EEXIST)
            return false;  // the destructor removes the temporary file
        fail(errno);
    }
    m_done = true;
    syncFolder();
    return true;
}

void writeFileSafely(const QString& path, const QByteArray& bytes, FileAccess access)
{
    PendingFile file(path, access);
    file.write(bytes);
    file.commit();
}

bool writeNewFileSafely(const QString& path, const QByteArray& bytes, FileAccess access)
{
    if (QFileInfo::exists(path))
        return false;
    PendingFile file(path, access);
    file.write(bytes);
    return file.commitIfMissing();
}

bool createPrivateFile(const QString& path)
{
    const int fd = openFile(path, O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (fd < 0)
        return errno == EEXIST;
    return closeFile(fd) == 0;
}

}  // namespace lc
