// The menu tree as data (names are rights keys, so they must be unique and
// every route must name a real item), the menu-right test, and the
// navigator's link codes and panel.
#include "core/LoginState.h"
#include "core/MenuTree.h"

#include <gtest/gtest.h>

#include <QSet>

using namespace lc;

// The names of the top menus go into the set first, so an item that reuses a top menu's name fails
// just as two items with one name do. The lookup comes before the insert; the other way round,
// each item would collide with itself.
TEST(MenuTreeTest, NamesAreUniqueAndEveryRouteNamesAnItem)
{
    QSet<QString> names;
    int windows = 0;
    for (const MenuItemDef& top : MenuTree::menus())
        names.insert(top.name);
    for (const MenuItemDef* d : MenuTree::items()) {
        EXPECT_FALSE(d->name.isEmpty());
        EXPECT_FALSE(names.contains(d->name)) << d->name.toStdString();
        names.insert(d->name);
        EXPECT_FALSE(d->caption.isEmpty()) << d->name.toStdString();
        // The class name and opensWindow() have to agree: an item that opens a window names a
        // TForm class, and one that opens none leaves the class empty.
        if (d->opensWindow()) {
            ++windows;
            EXPECT_TRUE(d->windowClass.startsWith(QLatin1String("TForm"))) << d->name.toStdString();
        } else {
            EXPECT_TRUE(d->windowClass.isEmpty()) << d->name.toStdString();
        }
        if (d->kind == MenuItemKind::Submenu) {
            EXPECT_FALSE(d->items.isEmpty());
        }
    }
    EXPECT_EQ(MenuTree::menus().size(), 8);
    // A set drops duplicates, so its size equals the 8 top menus plus the items exactly when all
    // these names differ.
    EXPECT_EQ(names.size(), 8 + MenuTree::items().size());
    EXPECT_GT(windows, 120);

    // TB_Exit is the one button item that may be absent from the tree; the others must resolve to
    // a menu item.
    for (const ToolButtonDef& b : MenuTree::toolButtons())
        EXPECT_TRUE(b.item == QLatin1String("TB_Exit") || MenuTree::find(b.item)) << b.item.toStdString();
    // Shortcuts sit on their menu items.
    for (const ShortcutDef& s : MenuTree::shortcuts()) {
        const MenuItemDef* d = MenuTree::find(s.item);
        // The assert ends the test on an unknown item, because the next check reads through the
        // pointer.
        ASSERT_NE(d, nullptr) << s.item.toStdString();
        EXPECT_EQ(d->shortcut, s.keys);
    }
    QSet<int> codes;
    for (const NavigatorLink& link : navigatorLinks()) {
        EXPECT_NE(MenuTree::find(link.item), nullptr) << link.code;
        EXPECT_FALSE(codes.contains(link.code)) << link.code;
        codes.insert(link.code);
    }
    // The exact count makes a link added to or dropped from the navigator table show up here.
    EXPECT_EQ(codes.size(), 95);
}

TEST(MenuTreeTest, ItemsKeepTheirPlaceKindAndMode)
{
    const MenuItemDef* spkc = MenuTree::find(QStringLiteral("ZT_SPKC"));
    ASSERT_NE(spkc, nullptr);
    EXPECT_EQ(spkc->windowClass, QStringLiteral("TFormQC_KCD"));
    EXPECT_EQ(spkc->kind, MenuItemKind::Child);
    // topMenuOf() answers for an item anywhere below a top menu. Asked for a top menu itself, as
    // with XT two lines down, it returns null, so callers must check before they use the result.
    EXPECT_EQ(MenuTree::topMenuOf(QStringLiteral("ZT_SPKC"))->name, QStringLiteral("XT"));
    EXPECT_EQ(MenuTree::topMenuOf(QStringLiteral("CX_LSZ_JXS_FL"))->name, QStringLiteral("BB"));
    EXPECT_EQ(MenuTree::topMenuOf(QStringLiteral("XT")), nullptr);
    EXPECT_EQ(MenuTree::find(QStringLiteral("CG_RKD"))->caption, QStringLiteral("采购入库单(&R)"));
    EXPECT_EQ(MenuTree::find(QStringLiteral("JS_ZZD"))->kind, MenuItemKind::Dialog);
    EXPECT_EQ(MenuTree::find(QStringLiteral("FA_Cut"))->mode, QStringLiteral("减少"));
    EXPECT_EQ(MenuTree::find(QStringLiteral("FZ_JB"))->mode, QStringLiteral("后台"));
    EXPECT_FALSE(MenuTree::find(QStringLiteral("FZ_KQ"))->ownTest);
    EXPECT_TRUE(MenuTree::find(QStringLiteral("FZ_MSG"))->ownTest);
    // Unknown and empty names both give null rather than a default item.
    EXPECT_EQ(MenuTree::find(QStringLiteral("NoSuchItem")), nullptr);
    EXPECT_EQ(MenuTree::find(QString()), nullptr);
}

TEST(MenuTreeTest, MenuRightNeedsTheQuotedNameOrTheAdministrator)
{
    LoginState s;
    s.loginName = QStringLiteral("zs");
    // The rights are one string of names in single quotes, parted by commas. A name counts only
    // together with its quotes: CG_RK is the start of CG_RKD and RKD its end, yet neither is held.
    s.menuRights = QStringLiteral("'CG_RKD','XT_QCJZ'");
    EXPECT_TRUE(menuRightHeld(s, QStringLiteral("CG_RKD")));
    EXPECT_TRUE(menuRightHeld(s, QStringLiteral("XT_QCJZ")));
    EXPECT_FALSE(menuRightHeld(s, QStringLiteral("CG_RK")));
    EXPECT_FALSE(menuRightHeld(s, QStringLiteral("RKD")));
    // With the list emptied, zs loses the right while admin, tested next on the same empty list,
    // still has it.
    s.menuRights.clear();
    EXPECT_FALSE(menuRightHeld(s, QStringLiteral("CG_RKD")));
    s.loginName = QStringLiteral("admin");
    EXPECT_TRUE(menuRightHeld(s, QStringLiteral("CG_RKD")));
    s.loginName = QStringLiteral("ADMIN"); // only the exact name holds every right
    EXPECT_FALSE(menuRightHeld(s, QStringLiteral("CG_RKD")));
}

TEST(MenuTreeTest, NavigatorLinkCodes)
{
    // The expected codes fit a reading of the last four characters, which must all be digits:
    // ShowForm12345 gives 2345, while " 102" and "-102" give 0 although a number parser might
    // accept them. The word ShowForm is matched with its case.
    const struct {
        const char* address;
        int code; // -1: not a ShowForm link
    } cases[] = {
        {"ShowForm1102", 1102},
        {"javascript:ShowForm1102", 1102},
        {"http://x/Navigator/ShowForm12345", 2345},
        {"ShowFormXYZ1", 0},
        {"ShowForm 102", 0},
        {"ShowForm-102", 0},
        {"ShowForm", 0},
        {"index.htm#ShowForm", 0},
        {"buy.htm", -1},
        {"showform1102", -1},
    };
    for (const auto& c : cases) {
        // An address without ShowForm gives no value, and value_or turns that into -1. It stays
        // distinct from 0, which is a ShowForm link without a usable code.
        const std::optional<int> code = navigatorLinkCode(QString::fromUtf8(c.address));
        EXPECT_EQ(code.value_or(-1), c.code) << c.address;
    }
    EXPECT_EQ(navigatorItem(1102), QStringLiteral("CG_RKD"));
    EXPECT_EQ(navigatorItem(1203), navigatorItem(4102)); // both the payment bill
    EXPECT_EQ(navigatorItem(2345), QString());
    EXPECT_EQ(navigatorItem(0), QString());
}

TEST(MenuTreeTest, PanelGoesIntoTheOnlineWaitorElement)
{
    const QString panel = navigatorPanelHtml();
    EXPECT_FALSE(panel.contains(u'"'));
    EXPECT_TRUE(panel.contains(QStringLiteral("href='ShowForm9999'")));
    EXPECT_TRUE(panel.contains(QStringLiteral("class='TD_Help_List'")));
    // The angle brackets of the caption must be escaped, or a browser would read them as markup.
    EXPECT_TRUE(panel.contains(QStringLiteral("&lt;&lt;短信群发&gt;&gt;")));

    // The panel replaces what stands between the start tag and its matching end tag. In the third
    // case the depth goes 1, 2, 1, and the self-closed inner div does not raise it, so the next
    // end tag closes the element and "after" survives. A self-closed target is opened up; one
    // without an end tag keeps its text behind the panel. The attribute name ignores case, its
    // value does not.
    const struct {
        const char* page;
        const char* expected; // PANEL stands for the panel
    } cases[] = {
        {R"(<p>a</p><div id="onlineWaitor">old</div><p>b</p>)", R"(<p>a</p><div id="onlineWaitor">PANEL</div><p>b</p>)"},
        {R"(<td ID='onlineWaitor' class=x>x</td>)", R"(<td ID='onlineWaitor' class=x>PANEL</td>)"},
        {R"(<div id=onlineWaitor><div>in</div><div/>tail</div><div>after</div>)",
         R"(<div id=onlineWaitor>PANEL</div><div>after</div>)"},
        {R"(<span id="onlineWaitor"/>)", R"(<span id="onlineWaitor">PANEL</span>)"},
        {R"(<div id="onlineWaitor">never closed)", R"(<div id="onlineWaitor">PANELnever closed)"},
        {R"(<div id="onlinewaitor">x</div>)", R"(<div id="onlinewaitor">x</div>)"},
        {R"(<div id="onlineWaitor2">x</div>)", R"(<div id="onlineWaitor2">x</div>)"},
        {R"(<div data-id="x">onlineWaitor</div>)", R"(<div data-id="x">onlineWaitor</div>)"},
    };
    for (const auto& c : cases) {
        QString expected = QString::fromUtf8(c.expected);
        // Pages without the element have no PANEL in their expected text, so they must come back
        // unchanged.
        expected.replace(QStringLiteral("PANEL"), panel);
        EXPECT_EQ(injectNavigatorPanel(QString::fromUtf8(c.page)), expected) << c.page;
    }
}
