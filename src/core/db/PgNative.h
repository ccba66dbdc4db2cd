#pragma once
// PostgreSQL statements run through libpq on the connection Qt's driver
// opened (Database::readPostgres and the writes of Database::write/exec).
#include "core/db/Database.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

namespace lc::db {

struct Database::PgNative {
    void* conn = nullptr;              // PGconn* of the open connection (Qt's; not closed here)
    QHash<QString, QByteArray> names;  // statement text -> the name it is prepared under
    QList<QByteArray> stale;           // prepared names to deallocate once the connection is idle
    quint64 counter = 0;               // names are "lc_pq_<n>", never reused on a connection
};

// Whether a text only reads (a select without effects), so that running it
// again on a reopened connection changes nothing.
bool isPlainRead(const QString& sql);

} // namespace lc::db
