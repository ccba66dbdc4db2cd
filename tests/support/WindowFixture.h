#pragma once

// The start of a window test: a program home, a fresh SQLite account set, a
// data module connected to it with the administrator logged in at station 00
// on today(), and the scripted interaction the windows talk through. A
// fixture seeds its rows through db() (see SeedRows.h) after SetUp().
#include "core/DataModule.h"
#include "core/LoginState.h"
#include "support/ScriptedInteraction.h"
#include "support/TestDatabase.h"
#include "support/TestHelpers.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>

#include <memory>

namespace lc::test {

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        set = std::make_unique<TestAccountSet>(db::DbKind::SQLite);
        dm = std::make_unique<TFormDM>(home.home());
        dm->connectMain(set->spec());
        loginAsAdmin(dm->state(), today());
    }

    static QDate today() { return QDate(2024, 3, 12); }
    db::Database& db() { return set->db(); }

    TestHome home;
    std::unique_ptr<TestAccountSet> set;
    std::unique_ptr<TFormDM> dm;
    ScriptedInteraction ui;
};

} // namespace lc::test
