/*
 * Keeps the factories that build the program's windows and puts a menu-right check in front of
 * each. Registration wraps a factory with guarded(), so the check runs whenever the factory is
 * called, not when it is registered. The check finds the menu items behind a window class or bill
 * kind and asks the login state for their rights; it then either refuses with a message and
 * nullptr or calls the real factory.
 */
#include "core/WindowRegistry.h"

#include "core/BillRegistry.h"
#include "core/DataModule.h"
#include "core/Interaction.h"
#include "core/MenuTree.h"

#include <QRegularExpression>

#include <algorithm>

namespace lc {

WindowRegistry& WindowRegistry::global()
{
    static WindowRegistry registry;
    return registry;
}

namespace {

// "权限设置(&Q)" -> "权限设置".
QString plainCaption(QString caption)
{
    static const QRegularExpression accelerator(QStringLiteral("[(\\[]&.[)\\]]"));
    caption.remove(accelerator);
    // A mark without brackets loses only its sign: "&Open" becomes "Open".
    caption.remove(u'&');
    return caption.trimmed();
}

// The menu items a window stands behind: those that open it, narrowed to
// the ones of the request's mode when any matches; or the menu item of the
// bill kind a bill dialog loads.
QList<const MenuItemDef*> rightItems(const QString& windowClass, const QString& mode, bool billKind)
{
    QList<const MenuItemDef*> items;
    if (billKind) {
        // Kinds without a right item, or with one the menu tree does not know, add nothing;
        // rightMissing() reads an empty list as no right needed.
        for (const BillKind& k : BillRegistry::kinds())
            if (k.code() == windowClass && !k.rightItem.isEmpty())
                if (const MenuItemDef* item = MenuTree::find(k.rightItem))
                    items << item;
        return items;
    }
    for (const MenuItemDef* item : MenuTree::items())
        if (item->opensWindow() && item->windowClass == windowClass)
            items << item;
    QList<const MenuItemDef*> ofMode;
    for (const MenuItemDef* item : std::as_const(items))
        if (item->mode == mode)
            ofMode << item;
    // A mode that matches none of the items does not lock the window: the right to any one of its
    // items then counts.
    return ofMode.isEmpty() ? items : ofMode;
}

// One held right is enough. A refusal names only the first item, and without an Interaction it is
// silent.
bool rightMissing(const QList<const MenuItemDef*>& items, const WindowRequest& request)
{
    if (items.isEmpty())
        return false;
    if (request.dm) {
        for (const MenuItemDef* item : items)
            if (menuRightHeld(request.dm->state(), item->name))
                return false;
    }
    if (request.ui)
        request.ui->message(QStringLiteral("提示："),
                            QStringLiteral("对不起，您没有[") + plainCaption(items.first()->caption) +
                                QStringLiteral("]的使用权限！\n\n请在[系统维护->权限设置->菜单]中设置！"),
                            MsgIcon::Warning);
    return true;
}

WindowFactory guarded(QList<const MenuItemDef*> (*items)(const QString&, const QString&), const QString& name,
                      WindowFactory factory)
{
    // The items are looked up at each call, since they depend on the mode of that request.
    return [items, name, factory = std::move(factory)](const WindowRequest& r) -> QWidget* {
        if (rightMissing(items(name, r.mode), r))
            return nullptr;
        return factory(r);
    };
}

QList<const MenuItemDef*> windowItems(const QString& windowClass, const QString& mode)
{
    return rightItems(windowClass, mode, false);
}

// The unnamed mode parameter is there only to give this function the signature guarded() takes.
QList<const MenuItemDef*> billItems(const QString& billKind, const QString&)
{
    return rightItems(billKind, {}, true);
}

} // namespace

bool windowRightMissing(const QString& windowClass, const WindowRequest& request)
{
    return rightMissing(windowItems(windowClass, request.mode), request);
}

void WindowRegistry::registerWindow(const QString& windowClass, WindowFactory factory, WindowPlacement placement)
{
    m_windows.insert(windowClass, Entry{guarded(&windowItems, windowClass, std::move(factory)), std::move(placement)});
}

void WindowRegistry::registerBillWindow(const QString& billKind, WindowFactory factory)
{
    m_billWindows.insert(billKind, guarded(&billItems, billKind, std::move(factory)));
}

void WindowRegistry::unregisterWindow(const QString& windowClass)
{
    m_windows.remove(windowClass);
}

void WindowRegistry::unregisterBillWindow(const QString& billKind)
{
    m_billWindows.remove(billKind);
}

void WindowRegistry::clear()
{
    m_windows.clear();
    m_billWindows.clear();
}

// The pointer leads into the hash, so registering or removing a window can end it; use it at once
// and do not keep it.
const WindowRegistry::Entry* WindowRegistry::window(const QString& windowClass) const
{
    const auto it = m_windows.constFind(windowClass);
    return it == m_windows.cend() ? nullptr : &*it;
}

const WindowFactory* WindowRegistry::billWindow(const QString& billKind) const
{
    const auto it = m_billWindows.constFind(billKind);
    return it == m_billWindows.cend() ? nullptr : &*it;
}

QStringList WindowRegistry::windowClasses() const
{
    // A QHash gives its keys in no fixed order, hence the sort.
    QStringList list = m_windows.keys();
    std::sort(list.begin(), list.end());
    return list;
}

} // namespace lc
