/*
 * Finds out which CPUs this process or another local one may run on, and whether both are held to
 * the same single CPU. allowedCpus asks the scheduler about the calling thread and reads /proc for
 * another process, whose list parseCpuList turns into numbers. An empty list means unknown, and
 * sharesOneCpu answers false for it.
 */
#include "core/db/CpuPlacement.h"

#include <QFile>

#include <algorithm>
#include <charconv>

#ifdef Q_OS_LINUX
#include <sched.h>
#endif

namespace lc::db {

QList<int> parseCpuList(QByteArrayView text)
{
    QList<int> cpus;
    const QByteArrayView list = text.trimmed();
    if (list.isEmpty())
        return {};
    const char* at = list.data();
    const char* const end = at + list.size();
    // Bounds what a malformed range could ask for.
    constexpr int kMaxCpu = 1 << 16;
    while (at < end) {
        int first = 0;
        // For "0-3,6" the first round reads 0 and then 3 after the dash and adds 0 to 3; the
        // second adds 6. from_chars skips no blanks, so "0, 3" is refused.
        std::from_chars_result read = std::from_chars(at, end, first);
        if (read.ec != std::errc() || first < 0 || first > kMaxCpu)
            return {};
        int last = first;
        if (read.ptr < end && *read.ptr == '-') {
            read = std::from_chars(read.ptr + 1, end, last);
            if (read.ec != std::errc() || last < first || last > kMaxCpu)
                return {};
        }
        const char* const next = read.ptr;
        for (int cpu = first; cpu <= last; ++cpu)
            cpus << cpu;
        if (next == end)
            break;
        if (*next != ',')
            return {};
        at = next + 1;
        // A comma with nothing behind it makes the whole text invalid.
        if (at == end)
            return {};
    }
    std::sort(cpus.begin(), cpus.end());
    // Overlapping ranges name a CPU twice: "0-2,1" ends as 0, 1, 2. unique() drops only
    // neighbours, so the sort comes first.
    cpus.erase(std::unique(cpus.begin(), cpus.end()), cpus.end());
    return cpus;
}

QList<int> allowedCpus(qint64 pid, QByteArrayView command)
{
#ifdef Q_OS_LINUX
    if (pid == 0) {
        cpu_set_t set;
        CPU_ZERO(&set);
        if (sched_getaffinity(0, sizeof set, &set) != 0)
            return {};
        QList<int> cpus;
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
            if (CPU_ISSET(cpu, &set))
                cpus << cpu;
        return cpus;
    }
    const QByteArray folder = "/proc/" + QByteArray::number(pid);
    if (!command.isEmpty()) {
        QFile comm(QString::fromLatin1(folder + "/comm"));
        if (!comm.open(QIODevice::ReadOnly) || comm.readAll().trimmed() != command)
            return {};
    }
    QFile status(QString::fromLatin1(folder + "/status"));
    if (!status.open(QIODevice::ReadOnly))
        return {};
    const QByteArray key = "Cpus_allowed_list:";
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(key))
            return parseCpuList(QByteArrayView(line).sliced(key.size()));
    return {};
#else
    Q_UNUSED(pid);
    Q_UNUSED(command);
    return {};
#endif
}

bool sharesOneCpu(const QList<int>& one, const QList<int>& other)
{
    // Testing the size of one list is enough, as the two must be equal: {3} and {3} share, {0,1}
    // and {0,1} do not.
    return one.size() == 1 && one == other;
}

} // namespace lc::db
