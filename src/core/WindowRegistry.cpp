#include "core/WindowRegistry.h"

#include <algorithm>

namespace lc {

WindowRegistry& WindowRegistry::global()
{
    static WindowRegistry registry;
    return registry;
}

void WindowRegistry::registerWindow(const QString& windowClass, WindowFactory factory, WindowPlacement placement)
{
    m_windows.insert(windowClass, Entry{std::move(factory), std::move(placement)});
}

void WindowRegistry::registerBillWindow(const QString& billKind, WindowFactory factory)
{
    m_billWindows.insert(billKind, std::move(factory));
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
    QStringList list = m_windows.keys();
    std::sort(list.begin(), list.end());
    return list;
}

} // namespace lc
