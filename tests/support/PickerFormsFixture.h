/*
 * Each test gets its own fresh account set whose warehouse rows are replaced before the body runs,
 * plus a login state and a scripted interaction. The global picker registry outlives a single
 * test, so it is cleared on both sides of each one.
 */
#pragma once

// The picker windows' tests: an account set with three warehouses (01 总店,
// 0101 一号库, 02 分店), a login allowed 01 and 02, and no picker service
// installed before or after a test.
#include "core/LoginState.h"
#include "core/Pickers.h"
#include "core/Rights.h"
#include "core/db/Database.h"
#include "support/ScriptedInteraction.h"
#include "support/TestDatabase.h"

#include <memory>
#include <utility>

namespace lc::test {

class PickerFormsFixture : public DbTest {
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        // A skip raised in the base SetUp returns only from that function, so it has to be tested
        // here before an account set is built.
        if (IsSkipped())
            return;
        account = std::make_unique<TestAccountSet>(kind());
        db::Database& db = account->db();
        // Removes rows that creation may have seeded, so the three below are the whole table.
        db.exec(QStringLiteral("delete from BM_CK"));
        for (const auto& [bm, mc] : {std::pair{"01", "总店"}, {"0101", "一号库"}, {"02", "分店"}}) {
            db.insertRow(QStringLiteral("BM_CK"), {{QStringLiteral("BM"), QString::fromUtf8(bm)},
                                                   {QStringLiteral("MC"), QString::fromUtf8(mc)},
                                                   {QStringLiteral("QY_FLAG"), QStringLiteral("T")}});
        }
        state.loginName = QStringLiteral("zs");
        state.operatorCode = QStringLiteral("001");
        // 0101 gets no entry of its own, although its code begins with the permitted 01.
        state.warehouseRights = quotedKey(QStringLiteral("01")) + QStringLiteral(",") + quotedKey(QStringLiteral("02"));
        PickerWindows::global().clear();
    }
    // Runs after a skipped SetUp too, when account is still null, so it touches only the registry.
    void TearDown() override { PickerWindows::global().clear(); }

    db::Database& db() { return account->db(); }

    std::unique_ptr<TestAccountSet> account;
    ScriptedInteraction ui;
    LoginState state;
};

} // namespace lc::test
