#pragma once

// A program home with a fresh account set of the test's kind, registered in
// the home's registry, and a data module connected to it with a logged-in
// user: what the account-set tools work on.
#include "core/DataModule.h"
#include "core/LoginState.h"
#include "core/Registry.h"
#include "core/Settings.h"
#include "core/db/Database.h"
#include "support/ScriptedInteraction.h"
#include "support/TestDatabase.h"
#include "support/TestHelpers.h"
#include "support/TestHome.h"

#include <memory>

namespace lc::test {

class SessionTest : public DbTest {
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        if (IsSkipped())
            return;
        home = std::make_unique<TestHome>();
        set = std::make_unique<TestAccountSet>(kind());
        dm = std::make_unique<TFormDM>(home->home());
    }
    void TearDown() override
    {
        dm.reset();
        set.reset();
    }

    db::Database& db() { return set->db(); }

    // The registry entry of an account set of the test's kind.
    AccountSetEntry entry(const QString& name, const db::ConnectionSpec& spec) const
    {
        AccountSetEntry e = AccountSetEntry::proposed(QDate::currentDate(), 0);
        e.name = name;
        if (spec.kind == db::DbKind::SQLite) {
            e.dbType = 0;
            e.dbName1 = spec.filePath;
        } else {
            e.dbType = 1;
            e.dbName2 = spec.databaseName;
            e.serverName = spec.host + (spec.port > 0 ? QStringLiteral(",%1").arg(spec.port) : QString());
            e.userId = spec.userName;
            e.userPass = spec.password;
        }
        return e;
    }

    // Appends entries to the registry; the last one becomes the default.
    void registerSets(const QList<AccountSetEntry>& entries)
    {
        Registry registry(dm->registry());
        for (const AccountSetEntry& e : entries)
            registry.append(e);
        if (!entries.isEmpty())
            registry.setDefault(entries.last().name);
    }

    void addEmployee(db::Database& target, const QString& code, const QString& name, const QString& login,
                     const QString& password, const QString& otherRights = {})
    {
        target.insertRow(QStringLiteral("BM_YG"), {{QStringLiteral("BM"), code},
                                                   {QStringLiteral("MC"), name},
                                                   {QStringLiteral("DLMC"), login},
                                                   {QStringLiteral("QY_FLAG"), QStringLiteral("T")},
                                                   {QStringLiteral("MM"), password},
                                                   {QStringLiteral("SSBM"), QStringLiteral("01")},
                                                   {QStringLiteral("MRCK"), QStringLiteral("02")},
                                                   {QStringLiteral("QX_QT"), otherRights}});
    }

    // Connects the data module to the test's set as `login` (an employee
    // code or "admin") and loads the settings, as the login does.
    void logIn(const QString& operatorCode = QStringLiteral("000"), const QString& loginName = QStringLiteral("admin"),
               const QString& otherRights = {})
    {
        dm->connectMain(set->spec());
        LoginState& s = dm->state();
        s.accountSetName = QStringLiteral("测试账套");
        s.dbType = kind() == db::DbKind::SQLite ? 0 : 1;
        s.dbName = kind() == db::DbKind::SQLite ? set->spec().filePath : set->spec().databaseName;
        s.operatorCode = operatorCode;
        s.loginName = loginName;
        s.operatorName = loginName;
        s.otherRights = otherRights;
        s.hostName = QStringLiteral("pc-test");
        ASSERT_TRUE(loadSettings(dm->main(), s, dm->defaultIni(), ui));
    }

    std::unique_ptr<TestHome> home;
    std::unique_ptr<TestAccountSet> set;
    std::unique_ptr<TFormDM> dm;
    ScriptedInteraction ui;
};

// A SessionTest whose data module is logged in as the administrator.
class LoggedInSessionTest : public SessionTest {
protected:
    void SetUp() override
    {
        SessionTest::SetUp();
        if (IsSkipped())
            return;
        logIn();
    }
};

} // namespace lc::test
