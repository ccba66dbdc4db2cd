#pragma once

// The process's resident memory as the system tells it (Linux), for tests
// that bound what a step takes.
#include <QByteArray>
#include <QFile>
#include <QIODevice>
#include <QList>
#include <QString>

#include <malloc.h>

namespace lc::test {

// A size of /proc/self/status ("VmHWM:"), in kB (0 when the system does
// not say).
inline qint64 statusKb(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qsizetype(qstrlen(field))).trimmed().split(' ').value(0).toLongLong();
    return 0;
}

// The largest resident size the process reached since resetPeakMemory, in kB.
inline qint64 peakMemoryKb() { return statusKb("VmHWM:"); }

// The resident size now, in kB.
inline qint64 memoryNowKb() { return statusKb("VmRSS:"); }

// Makes the peak resident size the present one, after handing the heap's
// free memory back to the system (so that what an earlier step freed does
// not hide what the next one takes); false when the system cannot.
inline bool resetPeakMemory()
{
    malloc_trim(0);
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1 && clear.flush();
}

} // namespace lc::test
