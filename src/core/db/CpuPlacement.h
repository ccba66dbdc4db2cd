#pragma once
// Where this process and a process of the same machine (a local
// PostgreSQL server's backend) may run: the CPUs each is allowed on, and
// whether the two can run at the same time at all. Linux reads them from
// the scheduler and /proc; elsewhere nothing is known.
#include <QByteArrayView>
#include <QList>

namespace lc::db {

// The CPUs of a Linux CPU list ("3", "0-3,6", as in Cpus_allowed_list),
// ascending; empty when the text is not such a list.
QList<int> parseCpuList(QByteArrayView text);

// The CPUs this process may run on (pid 0), or those of the process `pid`
// of this machine whose command is `command`; empty when unknown (another
// command under that id, a process not visible from here).
QList<int> allowedCpus(qint64 pid = 0, QByteArrayView command = {});

// Whether both sets are one and the same single CPU: the two processes
// only ever take turns. False when either is unknown.
bool sharesOneCpu(const QList<int>& one, const QList<int>& other);

} // namespace lc::db
