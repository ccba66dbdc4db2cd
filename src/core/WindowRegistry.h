#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

namespace lc {

class Interaction;
class TFormDM;

// How a window is opened: Child = the single multiple-document window of its
// class (made once, brought to the front when chosen again, a tab of its
// own); Dialog = a modal window made for each use and freed after it closes.
enum class WindowKind { Child, Dialog };

// What the main window offers the windows it opens: the bill dispatcher, the
// menu handlers and the placement of child windows. The window layers reach
// the main window only through this interface (the shell implements it), so
// a report can open a bill without knowing the shell.
class WindowHost {
public:
    virtual ~WindowHost() = default;

    // Opens a bill of any registered kind by a type text and its number
    // (OpenBillByType; the menu right of the kind applies).
    virtual void openBillByType(const QString& typeText, const QString& billNo) = 0;
    // Runs the handler of a menu item as if it had been chosen from the menu:
    // a disabled item (no right, or no window yet) does nothing. Returns
    // whether the handler ran.
    virtual bool runMenuItem(const QString& item) = 0;
    // Positions a child window in the work area: position "F" fills it and
    // follows its size, "C" centres, "L" centres at the top, "LT" puts the
    // window at the top left; flag "N" removes the window's caption bar.
    virtual void placeForm(QWidget* form, const QString& position, const QString& flag) = 0;
    // Applies the menu-rights list again (the rights window after a change).
    virtual void applyMenuRights() = 0;
    // Shows the login information again (caption and status bar).
    virtual void refreshSessionInfo() = 0;
};

// What a window factory is given.
struct WindowRequest {
    TFormDM* dm = nullptr;
    Interaction* ui = nullptr;
    WindowHost* host = nullptr;
    QWidget* parent = nullptr; // the owner; the main window adds child windows to its work area itself
    QString mode;              // the constructor's mode text ("增加", "减少", "修改", "后台"), else empty
    QString billNo;            // a bill window made for one bill: its number; empty starts a new bill
};

// Makes one window. Child windows are returned unparented or parented to
// request.parent; the main window takes them into its work area. Dialogs
// are shown modally by the caller and deleted after they close.
using WindowFactory = std::function<QWidget*(const WindowRequest&)>;

// Whether the user of `request` lacks the right to the window of
// `windowClass` (see WindowRegistry); shows the refusal through request.ui
// when so. A request without a data module has no user and lacks every
// right a window needs.
bool windowRightMissing(const QString& windowClass, const WindowRequest& request);

// The factory of a window made as Form(data module, interaction, parent).
template <typename Form>
WindowFactory dialogFactory()
{
    return [](const WindowRequest& r) -> QWidget* { return new Form(*r.dm, *r.ui, r.parent); };
}

// Where a child window goes when it is opened (see WindowHost::placeForm).
struct WindowPlacement {
    QString position = QStringLiteral("F");
    QString flag = QStringLiteral("H");
};

// The windows the program has: each window layer registers a factory per
// window class (TFormCG_RKD, TFormZL_SP, ...) and, for the bill dialogs that
// load one bill by number, per bill kind (BHD, CZD, ZZD, DFD, JBD). The shell
// wires the layers in at start-up; the core never links them. A menu item or
// bill kind whose window is not registered stays unavailable.
//
// Every window checks its own right when it is built, whoever builds it (the
// menu, a tool button, another window, a link): the registry keeps each
// factory behind windowRightMissing, so a window that a menu item opens is
// made only for a user who holds that item's menu right (one of them when
// several items open it; the one of the request's mode when one matches),
// and a bill dialog only for a user who holds its kind's menu right.
// Otherwise the factory shows "对不起，您没有[...]的使用权限！" and returns
// nullptr. Windows no menu item opens (pickers, the account-set management)
// guard their own actions.
class WindowRegistry {
public:
    struct Entry {
        WindowFactory factory;
        WindowPlacement placement;
    };

    // The program's registry.
    static WindowRegistry& global();

    // Registers (or replaces) the factory of a window class.
    void registerWindow(const QString& windowClass, WindowFactory factory, WindowPlacement placement = {});
    // Registers (or replaces) the factory of the bill dialog of a bill kind
    // (the kind code: "BHD", "ZZD", ...). The request carries the number.
    void registerBillWindow(const QString& billKind, WindowFactory factory);
    void unregisterWindow(const QString& windowClass);
    void unregisterBillWindow(const QString& billKind);
    void clear();

    bool hasWindow(const QString& windowClass) const { return m_windows.contains(windowClass); }
    bool hasBillWindow(const QString& billKind) const { return m_billWindows.contains(billKind); }
    // nullptr when the class is not registered.
    const Entry* window(const QString& windowClass) const;
    const WindowFactory* billWindow(const QString& billKind) const;
    QStringList windowClasses() const;

private:
    QHash<QString, Entry> m_windows;
    QHash<QString, WindowFactory> m_billWindows;
};

} // namespace lc
