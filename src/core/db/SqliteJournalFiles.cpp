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

// The other methods of a temporary journal are those of the file behind it.
template <auto Method, typename... Args>
int onRealFile(sqlite3_file* f, Args... args)
{
    sqlite3_file* real = realOf(f);
    return (real->pMethods->*Method)(real, args...);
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
    onRealFile<&sqlite3_io_methods::xTruncate>,
    onRealFile<&sqlite3_io_methods::xSync>,
    onRealFile<&sqlite3_io_methods::xFileSize>,
    onRealFile<&sqlite3_io_methods::xLock>,
    onRealFile<&sqlite3_io_methods::xUnlock>,
    onRealFile<&sqlite3_io_methods::xCheckReservedLock>,
    onRealFile<&sqlite3_io_methods::xFileControl>,
    onRealFile<&sqlite3_io_methods::xSectorSize>,
    onRealFile<&sqlite3_io_methods::xDeviceCharacteristics>,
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

// Everything but opening a file is the default layer's own.
template <auto Method, typename R, typename... Args>
R onRealLayer(sqlite3_vfs*, Args... args)
{
    return (g_real->*Method)(g_real, args...);
}

// Points a method of ours at the default layer's, where that has one.
template <auto Method>
void forward()
{
    if (g_real->*Method)
        g_vfs.*Method = onRealLayer<Method>;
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
    forward<&sqlite3_vfs::xDelete>();
    forward<&sqlite3_vfs::xAccess>();
    forward<&sqlite3_vfs::xFullPathname>();
    forward<&sqlite3_vfs::xDlOpen>();
    forward<&sqlite3_vfs::xDlError>();
    forward<&sqlite3_vfs::xDlSym>();
    forward<&sqlite3_vfs::xDlClose>();
    forward<&sqlite3_vfs::xRandomness>();
    forward<&sqlite3_vfs::xSleep>();
    forward<&sqlite3_vfs::xCurrentTime>();
    forward<&sqlite3_vfs::xGetLastError>();
    if (g_vfs.iVersion >= 2)
        forward<&sqlite3_vfs::xCurrentTimeInt64>();
    if (g_vfs.iVersion >= 3) {
        forward<&sqlite3_vfs::xSetSystemCall>();
        forward<&sqlite3_vfs::xGetSystemCall>();
        forward<&sqlite3_vfs::xNextSystemCall>();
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
