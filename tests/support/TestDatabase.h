#pragma once

#include "core/db/Database.h"
#include "core/schema/SchemaDictionary.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <memory>
#include <optional>

namespace lc::test {

using db::DbKind;

// The PostgreSQL server of the test run, from LANCHUAN_TEST_PG
// ("host=/tmp/dir port=5432 user=admin [password=...]"), set by
// scripts/test (scripts/pg-env: password authentication, a role that is no
// superuser); nullopt when unset.
std::optional<db::ConnectionSpec> postgresServer();
QString kindName(DbKind kind);

// The shipped account-set dictionary (data/schema/accountset).
const schema::SchemaDictionary& shippedDictionary();

// How to make an account set.
struct AccountSetRecipe {
    const schema::SchemaDictionary* dictionary = nullptr; // nullptr: the shipped one
    bool demo = false;
    int cmMax = 0;
    QString shareDataDir; // empty: the shipped ShareDATA
};

// A fresh account set made by the creation engine. The first set of a recipe
// is generated once and kept as a template (shared by the test processes of
// one run); every further set is a copy of it. Removed when the object goes.
class TestAccountSet {
public:
    explicit TestAccountSet(DbKind kind, const AccountSetRecipe& recipe = {});
    ~TestAccountSet();
    TestAccountSet(const TestAccountSet&) = delete;
    TestAccountSet& operator=(const TestAccountSet&) = delete;

    db::Database& db() { return *m_db; }
    const db::ConnectionSpec& spec() const { return m_spec; }
    // A second connection to the same set (for concurrency tests).
    std::unique_ptr<db::Database> connectAgain() const;

private:
    db::ConnectionSpec m_spec;
    std::unique_ptr<db::Database> m_db;
    QString m_sqliteDir;
};

// A test run once per database kind; the PostgreSQL run is skipped when no
// server was given.
class DbTest : public ::testing::TestWithParam<DbKind> {
protected:
    void SetUp() override;
    DbKind kind() const { return GetParam(); }
};

// A DbTest with a fresh account set for every test: the shipped dictionary
// and seeds unless recipe() says otherwise.
class AccountSetTest : public DbTest {
protected:
    void SetUp() override;
    virtual AccountSetRecipe recipe() const { return {}; }
    db::Database& db() { return set->db(); }
    std::unique_ptr<TestAccountSet> set;
};

// Drops the PostgreSQL databases this process made; called at exit.
void cleanupDatabases();

// Drops a test database on the server maint is connected to, ending what
// still holds it. An ordinary role may not end an autovacuum worker, so when
// forcing is refused the plain drop waits for the worker to go.
void dropTestDatabase(db::Database& maint, const QString& name);

} // namespace lc::test

#define LC_INSTANTIATE_DB_TESTS(Suite)                                                                   \
    INSTANTIATE_TEST_SUITE_P(Db, Suite,                                                                  \
                             ::testing::Values(lc::db::DbKind::SQLite, lc::db::DbKind::PostgreSQL),       \
                             [](const ::testing::TestParamInfo<lc::db::DbKind>& i) {                     \
                                 return lc::test::kindName(i.param).toStdString();                       \
                             })
