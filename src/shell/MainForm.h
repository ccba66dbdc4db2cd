#pragma once

#include "core/BillRegistry.h"
#include "core/WindowRegistry.h"

#include <QHash>
#include <QMainWindow>
#include <QPointer>

#include <functional>

class QAction;
class QLabel;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QTabBar;
class QToolBar;

namespace lc {
class Interaction;
class TFormDM;
struct MenuItemDef;
} // namespace lc

namespace lc::shell {

class TFormNavigator;

// The main window: the menu bar with every window of the program, the tool
// bar, the tab bar, the multiple-document work area and the status bar with
// the login information.
//
// Child windows (the business windows) are single per window class: the
// first choice makes one through the window registry, places it, gives it a
// tab; a second choice brings it to the front. Tabs are keyed by window:
// tab 0 belongs to the navigator page, every other tab to one child window.
// Picking a tab shows its window, activating a window selects its tab, and
// closing a window removes only its own tab (the active window stays active;
// closing the active window activates the tab to its left). Dialogs are
// made for each use, shown modally and freed.
//
// Menu rights: every item is enabled only when the user holds its right
// (the administrator holds all) and its window is part of the program (the
// registry has it); top-level menus and separators are never disabled.
// Every route to a handler (menu, tool button, shortcut, navigator link,
// runMenuItem) ends in the same handler, which first tests that its own item
// is enabled, so a missing right cannot be got past by any of them.
//
// Closing asks the exit question, closes the child windows (one that keeps
// unsaved edits stops the exit) and runs the shut-down.
class TFormMain : public QMainWindow, public WindowHost, public BillWindowOpener {
    Q_OBJECT
public:
    TFormMain(TFormDM& dm, Interaction& ui, QWidget* parent = nullptr);
    TFormMain(TFormDM& dm, Interaction& ui, WindowRegistry& windows, QWidget* parent = nullptr);
    ~TFormMain() override;

    QMdiArea* workArea() const { return m_workArea; }
    QTabBar* tabBar() const { return Pc; }
    QToolBar* toolBar() const { return ToolBar2; }

    // Caption, status panels, the 账套启用 caption, the visibility of 调入确认
    // and the member-birthday notice from the login state. writeLog: also
    // the log entry "进入系统(后台)", which belongs to a change of user or
    // account set only (the login writes the first one itself).
    void RefreshSessionInfo(bool writeLog = false);
    // Enables every menu item by the user's menu rights (and whether its
    // window exists), and the tool buttons with them.
    void ApplyMenuRights();
    // (Re)creates the navigator page on tab 0 and hides the child windows.
    void ShowNavigator();
    // Positions a child window (the widget a factory made, or its frame):
    // "F" fills the work area and follows its size (without a caption bar:
    // its tab carries the caption and the close button), "C" centres it, "L"
    // centres it at the top, "LT" puts it at the top left; flag "N" removes
    // the caption bar.
    void PlaceForm(QWidget* form, const QString& position, const QString& flag);
    // The bill dispatcher: opens a bill by a type text and its number.
    void OpenBillByType(const QString& typeText, const QString& billNo);

    // The menu item of a name ("CG_RKD"; top-level menus and submenu entries
    // too); nullptr for an unknown name.
    QAction* menuAction(const QString& name) const;
    // Whether the user holds the item's right (whatever its window).
    bool menuRight(const QString& name) const;
    // Whether the item's window (or action) is part of the program.
    bool itemAvailable(const QString& name) const;
    // The items that stay disabled because their window is not part of the
    // program yet, in menu order.
    QStringList unavailableItems() const;

    // The open child window of a class (the widget its factory made), or
    // nullptr.
    QWidget* childWindow(const QString& windowClass) const;
    // The open child windows, the navigator page not counted.
    int childWindowCount() const;
    TFormNavigator* navigator() const;
    // The window that the current tab shows (the navigator page on tab 0),
    // nullptr when none.
    QWidget* currentTabWindow() const;

    // The backup menu item; disabled (no right, or a failed account-set
    // switch) the window closes without any question.
    QAction* backupAction() const { return XT_Backup; }
    // Whether the user confirmed an upgrade (软件升级) during this run.
    bool upgradeRequested() const { return m_upgradeMark; }

    // The answer of the three-way exit question.
    enum class ExitAnswer { Backup, Close, Stay };

    // --- WindowHost ---
    void openBillByType(const QString& typeText, const QString& billNo) override;
    bool runMenuItem(const QString& item) override;
    void placeForm(QWidget* form, const QString& position, const QString& flag) override;
    void applyMenuRights() override { ApplyMenuRights(); }
    void refreshSessionInfo() override { RefreshSessionInfo(); }

    // --- BillWindowOpener ---
    BillLoader* findBillWindow(const BillKind& kind) override;
    BillLoader* showBillWindow(const BillKind& kind) override;
    bool runBillDialog(const BillKind& kind, const QString& billNo) override;

public Q_SLOTS:
    // The handlers that do more than open their window.
    void XT_OptionClick();
    void XT_RestoreClick();
    void XT_ChangeZTClick();
    void XT_ZTQYClick();
    void XT_JZClick();
    void ZW_JZClick();
    void XT_UpdateDBClick();
    void XT_UpdateSoftClick();
    void XT_ReLoginClick();
    void FZ_JBClick();
    void XT_PrinterSetupClick();
    void XT_ProtectClick();
    void FZ_JSQClick();
    void Help_HelpClick();
    // The operation guide; like the other help items it has no right test
    // of its own, so the start-up can open it for any user.
    void Help_OperationGuideClick();
    void TB_ExitClick();

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    // The exit question with a backup offer
    // "退出时备份数据吗(是-备份；否-不备份；取消-不退出)?" (Yes/No/Cancel, No preselected).
    virtual ExitAnswer askExitWithBackup();

private:
    void buildMenus();
    void buildMenuItems(QMenu* menu, const QList<MenuItemDef>& items);
    void buildToolBar();
    void buildStatusBar();
    void syncToolBar();
    bool itemEnabled(const QString& name) const;
    bool actionAvailable(const QString& name) const;

    // Child windows and tabs.
    QMdiSubWindow* openChild(const QString& windowClass);
    void showChild(QMdiSubWindow* sub);
    void closeChild(QMdiSubWindow* sub);
    void closeNavigator();
    void AddFormTab(QMdiSubWindow* sub);
    int tabIndexOf(const QMdiSubWindow* sub) const;
    QMdiSubWindow* tabWindow(int index) const;
    void showTab(int index);
    void hideChildren();
    // Gives the window's page the focus (its last input, else its first)
    // unless the focus is already inside it.
    void focusPage(QMdiSubWindow* sub);
    void fillWorkArea();
    void PcChange(int index);
    void onSubWindowActivated(QMdiSubWindow* sub);

    // Dialogs: made through the factory, shown modally, freed. `after` sees
    // the dialog and its result before it is freed. False when there is no
    // such window.
    bool runDialog(const WindowFactory& factory, const QString& mode, const QString& billNo,
                   const std::function<void(QWidget*, int)>& after = {});
    bool runDialogOf(const QString& windowClass, const QString& mode = {},
                     const std::function<void(QWidget*, int)>& after = {});
    WindowRequest request(const QString& mode = {}, const QString& billNo = {});

    // LoadSettings after a dialog changed the account set; false when it
    // refused (its message shown).
    bool reloadSettings();
    void showOperatorAfterSwitch();

    bool FormCloseQuery();
    void FormClose();
    bool closeChildrenForExit();

    TFormDM& m_dm;
    Interaction& m_ui;
    WindowRegistry& m_windows;

    QMdiArea* m_workArea = nullptr;
    QTabBar* Pc = nullptr;
    QToolBar* ToolBar2 = nullptr;
    QAction* XT_Backup = nullptr;
    QAction* XT_ZTQY = nullptr;
    QAction* KC_DRQR = nullptr;
    QLabel* m_panels[5] = {};

    QHash<QString, QAction*> m_actions;                    // every menu item by name
    QList<QAction*> m_toolActions;                          // the tool buttons (data: the item)
    QHash<QString, QPointer<QMdiSubWindow>> m_children;     // the open child window of each class
    QPointer<QMdiSubWindow> m_navigator;
    int m_guard = 0;            // tab and window changes made here, not by the user
    bool m_backupOff = false;   // a failed account-set switch closes without the exit question
    bool m_endNow = false;      // the program ends without any question or shut-down step
    bool m_upgradeMark = false; // 软件升级 confirmed
    bool m_shutDown = false;
    bool m_maximiseChecked = false;
};

} // namespace lc::shell
