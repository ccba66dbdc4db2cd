#pragma once

#include <functional>

#include "core/WindowRegistry.h"

#include <QList>
#include <QString>

#include <optional>

namespace lc {

struct LoginState;

// What choosing a menu item does.
enum class MenuItemKind {
    Submenu,   // opens a submenu (its items are in `items`)
    Separator, // a line; never disabled
    Child,     // opens the single multiple-document window of `windowClass`
    Dialog,    // opens a modal `windowClass` made for this use
    Action,    // runs a handler of the main window (printer set-up, upgrade, ...)
};

// One item of the main menu. Its name is the key of the menu-rights list
// (BM_YG.QX_CD) and the name of its handler (name + "Click").
struct MenuItemDef {
    QString name;        // "CG_RKD"; empty for a separator
    QString caption;     // "采购入库单(&R)"
    MenuItemKind kind = MenuItemKind::Action;
    QString windowClass; // Child and Dialog items: "TFormCG_RKD"
    QString shortcut;    // portable key text ("Ctrl+Alt+R"), empty for none
    QString mode;        // the window's mode argument ("增加", "后台"), else empty
    // Whether the handler itself tests that its item is enabled. The few
    // items without it are reached only through their own menu entry.
    bool ownTest = true;
    QList<MenuItemDef> items; // Submenu: its items in order

    bool isSeparator() const { return kind == MenuItemKind::Separator; }
    bool opensWindow() const { return kind == MenuItemKind::Child || kind == MenuItemKind::Dialog; }
    WindowKind windowKind() const { return kind == MenuItemKind::Child ? WindowKind::Child : WindowKind::Dialog; }
};

// A button of the main tool bar: its hint and the menu item whose handler
// it runs ("TB_Exit" closes the main window).
struct ToolButtonDef {
    QString hint;
    QString item;
};

// A keyboard shortcut of the main window and the item it runs.
struct ShortcutDef {
    QString keys;    // "Ctrl+Alt+R"
    QString caption; // the action's caption ("锁屏" for the screen lock)
    QString item;
};

// The main menu as data: the eight top-level menus with every item, the
// tool bar and the shortcuts. The main window builds its menus from it; the
// rights setup lists the same items.
class MenuTree {
public:
    static const QList<MenuItemDef>& menus();
    // An item of any level (top-level menus included) by name; nullptr when
    // there is none.
    static const MenuItemDef* find(const QString& name);
    // Every item below the top level, submenu entries included and
    // separators left out, in menu order.
    static QList<const MenuItemDef*> items();
    // The top-level menu that holds an item (nullptr for unknown names and
    // for the top-level menus themselves).
    static const MenuItemDef* topMenuOf(const QString& name);
    static const QList<ToolButtonDef>& toolButtons();
    static const QList<ShortcutDef>& shortcuts();
};

// Whether the user holds the menu right of an item: the login "admin"
// (exactly) holds every one; any other user holds those whose quoted name
// occurs in the menu-rights list, so an empty list holds none.
bool menuRightHeld(const LoginState& state, const QString& item);

// --- the navigator page ------------------------------------------------------
// The navigator page's links: an address containing "ShowForm" runs the
// handler of the menu item that its last four characters name.

struct NavigatorLink {
    int code;     // four digits; the first gives the area (1 purchasing .. 9 master data and queries)
    QString item; // the menu item whose handler runs
};

// The 95 link codes.
const QList<NavigatorLink>& navigatorLinks();
// The menu item of a link code; empty when the code is not in the table.
QString navigatorItem(int code);
// nullopt when the address does not contain "ShowForm" (a plain link the
// page follows); otherwise the code its last four characters give, 0 when
// they are not a number. A ShowForm address never navigates.
std::optional<int> navigatorLinkCode(const QString& address);
// The panel the navigator shows in the page's element "onlineWaitor".
QString navigatorPanelHtml();
// The page with the panel put inside its element whose id is
// "onlineWaitor" (replacing what the element held); a page without such an
// element comes back unchanged.
QString injectNavigatorPanel(const QString& html);
// The page with every ShowForm link whose menu item `enabled` refuses (and
// every code the table does not know) drawn as plain grey text: no link,
// so no pointer and nothing to click, as its menu item is greyed.
QString disableNavigatorLinks(const QString& html, const std::function<bool(const QString& item)>& enabled);
// The colour of such a link's text.
inline const QString DisabledLinkColour = QStringLiteral("#9a9a9a");

} // namespace lc
