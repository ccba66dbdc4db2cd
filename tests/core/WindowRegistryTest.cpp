// Windows check their own right when the registry builds them, whoever asks:
// a window that a menu item opens is made only for a user holding that
// item's right (the item of the request's mode when several open it), a
// bill dialog only with its kind's right; windows no menu item opens are
// made for anyone.
#include "core/DataModule.h"
#include "core/WindowRegistry.h"
#include "support/ScriptedInteraction.h"
#include "support/TestHelpers.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>

using namespace lc;
using lc::test::ScriptedInteraction;
using lc::test::TestHome;

namespace {

TEST(WindowRegistryTest, FactoriesRunOnlyForAUserHoldingTheRight)
{
    TestHome home;
    TFormDM dm(home.home());
    ScriptedInteraction ui;
    WindowRegistry windows;
    QStringList built;
    auto recording = [&built](const QString& name) {
        return [&built, name](const WindowRequest& r) -> QWidget* {
            built << name + u'/' + r.mode;
            return nullptr;
        };
    };
    for (const char* cls : {"TFormSetupQX", "TFormFA_Change", "TFormCheckError"})
        windows.registerWindow(QLatin1String(cls), recording(QLatin1String(cls)));
    windows.registerBillWindow(QStringLiteral("ZZD"), recording(QStringLiteral("ZZD")));

    WindowRequest request;
    request.dm = &dm;
    request.ui = &ui;
    auto build = [&](const char* cls, const char* mode = "") {
        request.mode = QString::fromUtf8(mode);
        built.clear();
        ui.clear();
        windows.window(QLatin1String(cls))->factory(request);
        return built.join(u',');
    };

    LoginState& user = dm.state();
    user.loginName = QStringLiteral("zs");
    user.operatorCode = QStringLiteral("0001");
    const struct {
        const char* rights;
        const char* cls;
        const char* mode;
        bool made;
        const char* refusedCaption;
    } cases[] = {
        {"", "TFormSetupQX", "", false, "权限设置"},
        {"'XT','XT_Option'", "TFormSetupQX", "", false, "权限设置"},
        {"'XT_QX'", "TFormSetupQX", "", true, nullptr},
        // Three items open the same dialog, one per mode.
        {"'FA_Add'", "TFormFA_Change", "增加", true, nullptr},
        {"'FA_Add'", "TFormFA_Change", "减少", false, "固定资产减少"},
        {"'FA_Cut'", "TFormFA_Change", "减少", true, nullptr},
        // No menu item opens it: its own handlers guard it.
        {"", "TFormCheckError", "", true, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.cls) + " " + c.rights + " " + c.mode);
        user.menuRights = QLatin1String(c.rights);
        EXPECT_EQ(build(c.cls, c.mode), c.made ? QLatin1String(c.cls) + u'/' + QString::fromUtf8(c.mode) : QString());
        if (c.refusedCaption)
            EXPECT_EQ(ui.texts(), QStringList{QStringLiteral("对不起，您没有[") + QString::fromUtf8(c.refusedCaption) +
                                              QStringLiteral("]的使用权限！\n\n请在[系统维护->权限设置->菜单]中设置！")});
        else
            EXPECT_TRUE(ui.shown().isEmpty());
    }

    // The administrator holds every right; a request without a user none.
    user.loginName = QStringLiteral("admin");
    user.menuRights.clear();
    EXPECT_EQ(build("TFormSetupQX"), QStringLiteral("TFormSetupQX/"));
    request.dm = nullptr;
    EXPECT_EQ(build("TFormSetupQX"), QString());
    EXPECT_EQ(build("TFormCheckError"), QStringLiteral("TFormCheckError/"));

    // A bill dialog needs the menu right of its kind.
    request.dm = &dm;
    user.loginName = QStringLiteral("zs");
    request.mode.clear();
    built.clear();
    (*windows.billWindow(QStringLiteral("ZZD")))(request);
    EXPECT_TRUE(built.isEmpty());
    EXPECT_TRUE(ui.lastText().startsWith(QStringLiteral("对不起，您没有[")));
    user.menuRights = QStringLiteral("'JS_ZZD'");
    (*windows.billWindow(QStringLiteral("ZZD")))(request);
    EXPECT_EQ(built, QStringList{QStringLiteral("ZZD/")});
}

} // namespace
