/*
 * Keeps the numbers that order approvals, held in a PostgreSQL sequence or in the GG_SHXH counter
 * row. ensureApprovalSequence creates the sequence from the counter, hasApprovalSequence tells
 * which of the two is in use, and followApprovalOrder raises that one after rows were copied in.
 * The answer about the sequence is remembered per thread.
 */
#include "engines/ApprovalOrder.h"

#include "core/db/Database.h"
#include "core/db/SchemaLookups.h"
#include "core/db/Transaction.h"

#include <algorithm>

namespace lc {

QString approvalSequenceName()
{
    return QStringLiteral("GG_SHXH_XH");
}

namespace {

bool approvalSequenceOnServer(db::Database& db)
{
    // The name is lowered because PostgreSQL folds unquoted names to lower case, and only the
    // current schema is searched.
    return db.scalar(QStringLiteral("select count(*) from pg_class C join pg_namespace N on N.oid=C.relnamespace "
                                    "where C.relkind='S' and N.nspname=current_schema() and C.relname=lower(?)"),
                     {approvalSequenceName()})
               .toInt()
           > 0;
}

// What this thread last found, for one connection while its look-ups hold.
struct SequenceFound {
    // Serves only to recognise the connection; it is not used to reach it.
    const db::Database* db = nullptr;
    quint64 lookups = 0;
    bool exists = false;
};
thread_local SequenceFound t_sequenceFound;

} // namespace

bool hasApprovalSequence(db::Database& db)
{
    if (db.dialect().isSqlite())
        return false;
    const quint64 lookups = db::schemaLookupGeneration();
    SequenceFound& found = t_sequenceFound;
    // Another connection or a new look-up generation makes the answer stale, so the server is
    // asked again.
    if (found.db != &db || found.lookups != lookups)
        found = {&db, lookups, approvalSequenceOnServer(db)};
    return found.exists;
}

bool ensureApprovalSequence(db::Database& db, bool* made)
{
    if (made)
        *made = false;
    if (db.dialect().isSqlite() || !db.findColumn(QStringLiteral("GG_SHXH"), QStringLiteral("XH")))
        return false;
    db::Transaction step(db);
    // No approval takes a number from the counter meanwhile.
    db.exec(QStringLiteral("lock table GG_SHXH in share row exclusive mode"));
    // Asked directly and after the lock, so a sequence made by another session while this one
    // waited is seen and not created twice.
    if (approvalSequenceOnServer(db))
        return true;
    const QString sequence = approvalSequenceName();
    db.exec(QStringLiteral("create sequence %1 owned by GG_SHXH.XH").arg(sequence));
    // With false, setval hands out the given number itself next: a counter at 41 makes 42 the
    // first, an empty one 1.
    db.query(QStringLiteral("select setval('%1', coalesce((select max(XH) from GG_SHXH), 0) + 1, false)").arg(sequence));
    step.commit();
    if (made)
        *made = true;
    return true;
}

void followApprovalOrder(db::Database& db, const QStringList& tables)
{
    const QString counter = QStringLiteral("GG_SHXH");
    if (!db.findColumn(counter, QStringLiteral("XH")))
        return;
    // Without rows max is NULL, which reads as 0.
    qint64 top = db.scalar(QStringLiteral("select max(XH) from GG_SHXH")).toLongLong();
    for (const QString& table : tables)
        if (table.compare(counter, Qt::CaseInsensitive) != 0 && db.findColumn(table, QStringLiteral("SHXH")))
            top = std::max(top, db.scalar(QStringLiteral("select max(SHXH) from %1")
                                              .arg(db::Dialect::checkedIdentifier(table)))
                                    .toLongLong());
    if (top <= 0)
        return;
    if (hasApprovalSequence(db)) {
        // The sequence's last number taken (none yet: one below its start).
        db.query(QStringLiteral("select setval('%1', ?, true) from %1 where ? > "
                                "case when is_called then last_value else last_value - 1 end")
                     .arg(approvalSequenceName()),
                 {top, top});
        return;
    }
    // Creates the counter row where it is missing and otherwise keeps the greater number.
    db.exec(QStringLiteral("insert into GG_SHXH(ID,XH) values(1,?) on conflict(ID) do update set "
                           "XH=case when GG_SHXH.XH<excluded.XH then excluded.XH else GG_SHXH.XH end"),
            {top});
}

} // namespace lc
