#include "core/db/SqliteJournalFiles.h"

#include <sqlite3.h>

#include <algorithm>
#include <mutex>

namespace lc::db {

namespace {

// A statement that writes several rows inside a transaction (a bill's lines
// in one insert) keeps the pages it changes in a statement journal, so that
// a refused row undoes only that statement. SQLite holds such a journal in
// memory up to 64 KiB and then in a temporary file: a 50-line bill's insert
// created, wrote, read back and removed a file on every save. The journal
// stays in memory up to a size no bill's chunk of lines reaches; it is freed
// when the statement ends.
constexpr int kJournalInMemory = 16 << 20;

// A statement larger than that (an update of a million voucher lines, an
// insert of a whole goods list into the stock) moves its journal to a
// temporary file, and SQLite writes the part held in memory there in ONE
// write of that size. The unix file layer writes at most 128 KiB in one call
// (it keeps only the low 17 bits of the length) and takes the short write
// for a full disk: the statement failed with "database or disk is full"
// whatever the free space. The default file layer is therefore wrapped: the
// temporary journals it opens cut a longer write into pieces it takes whole.
constexpr int kLargestPiece = 64 * 1024;

sqlite3_vfs* g_real = nullptr;
sqlite3_vfs g_vfs{};

struct JournalFile {
    sqlite3_file base;
    sqlite3_file* real; // placed right behind this object
};

sqlite3_file* realOf(sqlite3_file* f)
{
    return reinterpret_cast<JournalFile*>(f)->real;
}

int journalClose(sqlite3_file* f)
{
    sqlite3_file* real = realOf(f);
    const int rc = real->pMethods ? real->pMethods->xClose(real) : SQLITE_OK;
    f->pMethods = nullptr;
    return rc;
}

int journalRead(sqlite3_file* f, void* to, int amount, sqlite3_int64 offset)
{
    sqlite3_file* real = realOf(f);
    return real->pMethods->xRead(real, to, amount, offset);
}

int journalWrite(sqlite3_file* f, const void* from, int amount, sqlite3_int64 offset)
{
    sqlite3_file* real = realOf(f);
    const auto* bytes = static_cast<const char*>(from);
    do {
        const int piece = std::min(amount, kLargestPiece);
        const int rc = real->pMethods->xWrite(real, bytes, piece, offset);
        if (rc != SQLITE_OK)
            return rc;
        bytes += piece;
        offset += piece;
        amount -= piece;
    } while (amount > 0);
    return SQLITE_OK;
}

int journalTruncate(sqlite3_file* f, sqlite3_int64 size)
{
    sqlite3_file* real = realOf(f);
    return real->pMethods->xTruncate(real, size);
}

int journalSync(sqlite3_file* f, int flags)
{
    sqlite3_file* real = realOf(f);
    return real->pMethods->xSync(real, flags);
}

int journalFileSize(sqlite3_file* f, sqlite3_int64* size)
{
    sqlite3_file* real = realOf(f);
    return real->pMethods->xFileSize(real, size);
}

int journalLock(sqlite3_file* f, int level)
{
    sqlite3_file* real = realOf(f);
    return real->pMethods->xLock(real, level);
}

int journalUnlock(sqlite3_file* f, int level)
{
    sqlite3_file* real = realOf(f);
    return real->pMethods->xUnlock(real, level);
}

int journalCheckReservedLock(sqlite3_file* f, int* out)
{
    sqlite3_file* real = realOf(f);
    return real->pMethods->xCheckReservedLock(real, out);
}

int journalFileControl(sqlite3_file* f, int op, void* arg)
{
    sqlite3_file* real = realOf(f);
    return real->pMethods->xFileControl(real, op, arg);
}

int journalSectorSize(sqlite3_file* f)
{
    sqlite3_file* real = realOf(f);
    return real->pMethods->xSectorSize(real);
}

int journalDeviceCharacteristics(sqlite3_file* f)
{
    sqlite3_file* real = realOf(f);
    return real->pMethods->xDeviceCharacteristics(real);
}

// Temporary files map no shared memory; reads of a sort's run may map the
// file where the layer below can.
int journalFetch(sqlite3_file* f, sqlite3_int64 offset, int amount, void** out)
{
    sqlite3_file* real = realOf(f);
    if (real->pMethods->iVersion < 3 || !real->pMethods->xFetch) {
        *out = nullptr;
        return SQLITE_OK;
    }
    return real->pMethods->xFetch(real, offset, amount, out);
}

int journalUnfetch(sqlite3_file* f, sqlite3_int64 offset, void* at)
{
    sqlite3_file* real = realOf(f);
    if (real->pMethods->iVersion < 3 || !real->pMethods->xUnfetch)
        return SQLITE_OK;
    return real->pMethods->xUnfetch(real, offset, at);
}

const sqlite3_io_methods kJournalMethods = {
    3,
    journalClose,
    journalRead,
    journalWrite,
    journalTruncate,
    journalSync,
    journalFileSize,
    journalLock,
    journalUnlock,
    journalCheckReservedLock,
    journalFileControl,
    journalSectorSize,
    journalDeviceCharacteristics,
    nullptr, // xShmMap
    nullptr, // xShmLock
    nullptr, // xShmBarrier
    nullptr, // xShmUnmap
    journalFetch,
    journalUnfetch,
};

int openFile(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags)
{
    // Statement journals and the journals of temporary tables are the files
    // an in-memory journal moves to; every other file is the layer's own.
    if (!(flags & (SQLITE_OPEN_SUBJOURNAL | SQLITE_OPEN_TEMP_JOURNAL)))
        return g_real->xOpen(g_real, name, file, flags, outFlags);
    auto* wrapped = reinterpret_cast<JournalFile*>(file);
    wrapped->base.pMethods = nullptr;
    wrapped->real = reinterpret_cast<sqlite3_file*>(wrapped + 1);
    wrapped->real->pMethods = nullptr;
    const int rc = g_real->xOpen(g_real, name, wrapped->real, flags, outFlags);
    // A file the layer below left with methods is closed through them, even
    // when its opening failed.
    if (wrapped->real->pMethods)
        wrapped->base.pMethods = &kJournalMethods;
    return rc;
}

int deleteFile(sqlite3_vfs*, const char* name, int syncDir)
{
    return g_real->xDelete(g_real, name, syncDir);
}

int access(sqlite3_vfs*, const char* name, int flags, int* out)
{
    return g_real->xAccess(g_real, name, flags, out);
}

int fullPathname(sqlite3_vfs*, const char* name, int size, char* out)
{
    return g_real->xFullPathname(g_real, name, size, out);
}

void* dlOpen(sqlite3_vfs*, const char* name)
{
    return g_real->xDlOpen(g_real, name);
}

void dlError(sqlite3_vfs*, int size, char* out)
{
    g_real->xDlError(g_real, size, out);
}

void (*dlSym(sqlite3_vfs*, void* handle, const char* symbol))(void)
{
    return g_real->xDlSym(g_real, handle, symbol);
}

void dlClose(sqlite3_vfs*, void* handle)
{
    g_real->xDlClose(g_real, handle);
}

int randomness(sqlite3_vfs*, int size, char* out)
{
    return g_real->xRandomness(g_real, size, out);
}

int sleepFor(sqlite3_vfs*, int microseconds)
{
    return g_real->xSleep(g_real, microseconds);
}

int currentTime(sqlite3_vfs*, double* out)
{
    return g_real->xCurrentTime(g_real, out);
}

int lastError(sqlite3_vfs*, int size, char* out)
{
    return g_real->xGetLastError ? g_real->xGetLastError(g_real, size, out) : 0;
}

int currentTimeInt64(sqlite3_vfs*, sqlite3_int64* out)
{
    return g_real->xCurrentTimeInt64(g_real, out);
}

int setSystemCall(sqlite3_vfs*, const char* name, sqlite3_syscall_ptr call)
{
    return g_real->xSetSystemCall(g_real, name, call);
}

sqlite3_syscall_ptr getSystemCall(sqlite3_vfs*, const char* name)
{
    return g_real->xGetSystemCall(g_real, name);
}

const char* nextSystemCall(sqlite3_vfs*, const char* name)
{
    return g_real->xNextSystemCall(g_real, name);
}

void wrapDefaultFiles()
{
    g_real = sqlite3_vfs_find(nullptr);
    if (!g_real)
        return;
    g_vfs.iVersion = std::min(g_real->iVersion, 3);
    g_vfs.szOsFile = int(sizeof(JournalFile)) + g_real->szOsFile;
    g_vfs.mxPathname = g_real->mxPathname;
    g_vfs.zName = "lanchuan-journals";
    g_vfs.xOpen = openFile;
    g_vfs.xDelete = deleteFile;
    g_vfs.xAccess = access;
    g_vfs.xFullPathname = fullPathname;
    g_vfs.xDlOpen = g_real->xDlOpen ? dlOpen : nullptr;
    g_vfs.xDlError = g_real->xDlError ? dlError : nullptr;
    g_vfs.xDlSym = g_real->xDlSym ? dlSym : nullptr;
    g_vfs.xDlClose = g_real->xDlClose ? dlClose : nullptr;
    g_vfs.xRandomness = randomness;
    g_vfs.xSleep = sleepFor;
    g_vfs.xCurrentTime = currentTime;
    g_vfs.xGetLastError = lastError;
    if (g_vfs.iVersion >= 2)
        g_vfs.xCurrentTimeInt64 = g_real->xCurrentTimeInt64 ? currentTimeInt64 : nullptr;
    if (g_vfs.iVersion >= 3) {
        g_vfs.xSetSystemCall = g_real->xSetSystemCall ? setSystemCall : nullptr;
        g_vfs.xGetSystemCall = g_real->xGetSystemCall ? getSystemCall : nullptr;
        g_vfs.xNextSystemCall = g_real->xNextSystemCall ? nextSystemCall : nullptr;
    }
    sqlite3_vfs_register(&g_vfs, 1);
}

} // namespace

void setUpSqliteJournals()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // Before the library starts: registering the files below starts it.
        sqlite3_config(SQLITE_CONFIG_STMTJRNL_SPILL, kJournalInMemory);
        wrapDefaultFiles();
    });
}

} // namespace lc::db
