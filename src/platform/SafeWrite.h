#pragma once

#include <QByteArray>
#include <QString>

#include <stdexcept>

namespace lc {

// A file could not be written. The file on disk is as it was before: its
// old content, or no file when there was none.
class SafeWriteError : public std::runtime_error {
public:
    SafeWriteError(const QString& path, const QString& reason);
    const QString& path() const { return m_path; }
    // What went wrong, for the user: "磁盘空间不足" (the system's text goes
    // to the log).
    const QString& reason() const { return m_reason; }
    // "无法写入文件[path]：reason"
    QString message() const;

private:
    QString m_path;
    QString m_reason;
};

// The mode a written file gets.
enum class FileAccess {
    // A replaced file keeps its mode; a new one gets 0666 less the umask.
    Keep,
    // 0600, whatever the old file had: account data and exports.
    Private,
};

// The one way the program writes a whole file. The content goes to a new
// file beside the target (in the same folder, so the rename below cannot
// cross file systems); every write is checked, the file is flushed to disk
// (fsync) and closed with its error checked, and only then renamed over the
// target, after which the folder is synced. On any error the new file is
// removed and SafeWriteError thrown, so the target keeps its old content.
// A symbolic link at the path is followed: its target is replaced.
//
// For writers that produce the file themselves through a path (a library,
// another IniFile): write to temporaryPath(), then commit().
class PendingFile {
public:
    explicit PendingFile(const QString& path, FileAccess access = FileAccess::Keep);
    ~PendingFile();  // removes the temporary file unless committed
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    // The file that replaces the target; it exists (empty) from the start.
    const QString& temporaryPath() const { return m_temporary; }
    const QString& targetPath() const { return m_target; }

    // Replaces the temporary file's content by bytes, checking every write.
    void write(const QByteArray& bytes);

    // Syncs the temporary file and renames it over the target.
    void commit();
    // The same, but an existing target is left alone: false when the path
    // exists (tested atomically by the rename), true when the file was made.
    bool commitIfMissing();

    // A user's text for errno (see SafeWriteError::reason).
    static QString reasonText(int error);

private:
    void sync();
    void syncFolder() const;
    [[noreturn]] void fail(int error) const;

    QString m_target;
    QString m_temporary;
    FileAccess m_access;
    bool m_done = false;
};

// writes bytes to path through a PendingFile.
void writeFileSafely(const QString& path, const QByteArray& bytes, FileAccess access = FileAccess::Keep);
// The same for a file that must not be replaced: false when path exists.
bool writeNewFileSafely(const QString& path, const QByteArray& bytes, FileAccess access = FileAccess::Keep);

// Creates path as an empty file with mode 0600 unless something is there
// already (a database about to be made in it: SQLite would create it with
// 0666 less the umask, and its -wal and -shm files take the main file's
// mode). False when it could not be created.
bool createPrivateFile(const QString& path);

}  // namespace lc
