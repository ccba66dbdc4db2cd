// The picker services with nothing registered: every chooser and input is
// cancelled and leaves the caller's values alone, without showing the plain
// list and without reading a table (the database here has none).
#include "core/LoginState.h"
#include "core/Pickers.h"
#include "core/RecordSet.h"
#include "core/db/Database.h"
#include "support/ScriptedInteraction.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

using namespace lc;

namespace {

// Counts the plain lists shown; chooses the first row of each.
class CountingChooser final : public ListChooser {
public:
    std::optional<QList<int>> choose(const PickerContext&, const ListPick&) override
    {
        ++shown;
        return QList<int>{0};
    }
    int shown = 0;
};

} // namespace

TEST(PickerSeam, EmptySlotsAreCancelledWithoutReadingATable)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    db::Database db(db::ConnectionSpec::sqlite(dir.filePath(QStringLiteral("empty.db")), true));
    LoginState state;
    test::ScriptedInteraction ui;
    const PickerContext ctx{db, state, ui, nullptr};
    PickerWindows::global().clear();
    CountingChooser chooser;
    PickerWindows::global().listChooser = &chooser;

    QString a = QStringLiteral("keep"), b = QStringLiteral("keep"), c = QStringLiteral("keep");
    QStringList list{QStringLiteral("keep")};
    const QList<std::pair<const char*, std::function<bool()>>> services = {
        {"goods", [&] { return chooseGoods(ctx, list); }},
        {"stock goods", [&] { return chooseStockGoods(ctx, list); }},
        {"partner", [&] { return choosePartner(ctx, a, b, QStringLiteral("KH")); }},
        {"code", [&] { return chooseCode(ctx, a, b, QStringLiteral("配置"), QStringLiteral("BM_PZ")); }},
        {"warehouse", [&] { return chooseWarehouse(ctx, a, b); }},
        {"employee", [&] { return chooseEmployee(ctx, a, b, c, QStringLiteral("员工")); }},
        {"colour", [&] { return chooseColour(ctx, a, b, QStringLiteral("G01"), QStringLiteral("01")); }},
        {"auxiliary item", [&] { return chooseAuxItem(ctx, a, b, QStringLiteral("DW")); }},
        {"subject", [&] { return chooseAccountSubject(ctx, QStringLiteral("1"), QString(), a, b); }},
        {"subject path", [&] { return chooseAccountSubjectPath(ctx, QStringLiteral("1"), list, b, c); }},
        {"member card", [&] { return inputMemberCard(ctx, a, b); }},
    };
    for (const auto& [name, call] : services) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(call());
    }
    EXPECT_EQ(a, QStringLiteral("keep"));
    EXPECT_EQ(b, QStringLiteral("keep"));
    EXPECT_EQ(c, QStringLiteral("keep"));
    EXPECT_EQ(list, QStringList{QStringLiteral("keep")});
    EXPECT_EQ(chooser.shown, 0);
    EXPECT_TRUE(ui.texts().isEmpty()); // no input box, no message
    PickerWindows::global().clear();
}
