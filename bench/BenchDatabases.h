#pragma once
// The account sets the list benchmarks run on: a SQLite set in a temporary
// folder, and a PostgreSQL set on the server LANCHUAN_TEST_PG names (as the
// tests read it, through the tests' own lc::test::postgresServer);
// the PostgreSQL cases are skipped without it.

#include "accountset/AccountSetCreator.h"
#include "core/Interaction.h"
#include "core/db/Database.h"
#include "core/schema/SchemaDictionary.h"
#include "support/TestDatabase.h"

#include <QCoreApplication>
#include <QString>
#include <QTemporaryDir>

#include <memory>
#include <optional>

namespace lc::bench {

// A fresh account set of the shipped dictionary, made once per kind and
// process; nullptr for PostgreSQL without a server.
inline std::unique_ptr<db::Database>* benchSets()
{
    static std::unique_ptr<db::Database> sets[2];
    return sets;
}

inline db::Database* benchAccountSet(db::DbKind kind)
{
    std::unique_ptr<db::Database>* sets = benchSets();
    static QTemporaryDir dir;
    static bool tried[2] = {false, false};
    const int k = kind == db::DbKind::SQLite ? 0 : 1;
    if (tried[k])
        return sets[k].get();
    tried[k] = true;
    static const schema::SchemaDictionary dict =
        schema::SchemaDictionary::loadFolder(QStringLiteral(LANCHUAN_SOURCE_DATA_DIR "/schema/accountset"));
    SilentInteraction ui;
    accountset::AccountSetCreator creator(dict, ui);
    accountset::CreationOptions options;
    options.shareDataDir = QStringLiteral(LANCHUAN_SOURCE_DATA_DIR "/ShareDATA");
    if (k == 0) {
        const QString path = dir.filePath(QStringLiteral("bench.db"));
        if (!creator.createSqlite(path, options))
            return nullptr;
        sets[k] = std::make_unique<db::Database>(db::ConnectionSpec::sqlite(path));
        sets[k]->open();
    } else {
        const auto server = test::postgresServer();
        if (!server)
            return nullptr;
        const QString name = QStringLiteral("lc_bench_%1").arg(QCoreApplication::applicationPid());
        if (!creator.createPostgres(*server, name, options))
            return nullptr;
        db::ConnectionSpec spec = *server;
        spec.databaseName = name;
        sets[k] = std::make_unique<db::Database>(spec);
        sets[k]->open();
    }
    return sets[k].get();
}

// Drops the PostgreSQL set of benchAccountSet (at the end of main).
inline void dropBenchAccountSet()
{
    for (int k = 0; k < 2; ++k)
        benchSets()[k].reset();
    const auto server = test::postgresServer();
    if (!server)
        return;
    try {
        db::Database maint(*server);
        maint.open();
        maint.exec(QStringLiteral("drop database if exists lc_bench_%1").arg(QCoreApplication::applicationPid()));
    } catch (...) {
    }
}

} // namespace lc::bench
