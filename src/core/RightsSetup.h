#pragma once

#include "core/CodeTree.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <optional>

namespace lc {

class RecordSet;
struct LoginState;
struct MenuItemDef;
namespace db {
class Database;
}

// The editing side of the rights window (操作权限设置): the five rights lists
// of an employee (BM_YG) or a permission group (BM_QXZ), the pages that show
// them and the writes. Every list is written in the one form the checks of
// core/Rights.h read: each key as a quoted SQL literal, joined by "," without
// spaces and without a trailing comma; an empty list is empty text.

// The keys as a rights list: 'A','B','C'.
QString joinRightsList(const QStringList& keys);

// A menu caption as the rights tree shows it: cut before "(&" when that
// occurs after the first character ("打印(&P)" -> "打印"; "(&X)..." stays).
QString rightsTreeCaption(const QString& caption);

// The front-desk node (POS, "前台") and its eight functions.
struct FrontDeskFunction {
    QString code;
    QString caption;
};
const QList<FrontDeskFunction>& frontDeskFunctions();
inline const QString FrontDeskNode = QStringLiteral("POS");

// Whether a menu item is shown (the main window hides some items at run
// time); an empty predicate shows every item.
using MenuItemShown = std::function<bool(const MenuItemDef&)>;

// The menu-rights tree: every item of `menus` except separators and hidden
// items, under its parent, captioned by rightsTreeCaption and keyed by its
// name (depth first, in menu order); then the node "前台" (POS) with its
// eight functions. Any previous nodes are dropped.
void buildMenuRightsTree(CheckTree& tree, const QList<MenuItemDef>& menus, const MenuItemShown& shown = {});

// A bill kind of the "单据" page with its seven action ticks (1 view, 2 add,
// 3 delete, 4 export, 5 print, 6 approve, 7 un-approve).
struct BillRightsRow {
    QString kind;    // "XSD"
    QString caption; // "销售出库单"
    std::array<bool, 7> actions{};
};

// The bill kinds offered: every GG_TB_ZB row with a BillName, in ID order
// (kind = the first three characters of TableName), then WXD, QCKCD, QCWLD,
// QCKMD and JZPZ. Database errors throw db::DbError.
QList<BillRightsRow> billRightKinds(db::Database& db);

// A row of the "仓库", "部门" and "其它" pages: key BM (warehouses,
// departments) or ZJF (other rights), the caption shown and its tick.
struct RightsCheckRow {
    QString key;
    QString caption;
    bool checked = false;
};

// The five lists of one employee or group.
struct RightsLists {
    QString menus;       // QX_CD
    QString bills;       // QX_DJ
    QString warehouses;  // QX_CK
    QString departments; // QX_BM
    QString others;      // QX_QT

    bool operator==(const RightsLists&) const = default;
};

// Whose rights the window edits.
enum class RightsHolder { Employee, Group };

// A node of the window's left tree: departments (no key) with their
// employees, or the groups. Captions "BM.MC".
struct RightsTreeNode {
    QString caption;
    QString key; // employee or group code; empty for a department node
    QList<RightsTreeNode> children;
};

// "全体员工" (every employee) first, then the top-level departments with
// their employees.
QList<RightsTreeNode> employeeRightsTree(db::Database& db);
// Every group, in code order.
QList<RightsTreeNode> groupRightsTree(db::Database& db);

// The groups in use for the employee's group combo, in code order, followed
// by "未分配权限组" with an empty code.
struct RightsGroupChoice {
    QString code;
    QString caption;
};
QList<RightsGroupChoice> rightsGroupChoices(db::Database& db);
inline const QString NoRightsGroupCaption = QStringLiteral("未分配权限组");

// The groups as the group window edits them (BM, MC, QY_FLAG), in code
// order, into `set` (fields defined beforehand keep their types). Throws
// db::DbError.
void openRightsGroups(RecordSet& set, db::Database& db);

// The stored lists of an employee or group; nullopt when there is no such
// row. `group` receives the employee's BM_YG.QXZ (empty for a group).
std::optional<RightsLists> readRightsLists(db::Database& db, RightsHolder holder, const QString& code,
                                           QString* group = nullptr);

// Gives every employee whose QXZ is the group the group's lists as stored
// (one transaction). Returns how many employees got them; 0 for an unknown
// group. Database errors throw db::DbError (nothing is written then).
int pushGroupRights(db::Database& db, const QString& groupCode);

// Reloads the operator's five lists from BM_YG (by operatorCode) into the
// state and recomputes hideCost (SEE_CB missing) and noBillDateChange
// (ChangeBillRQ missing). An operator without a BM_YG row (the
// administrator) keeps the lists. Database errors throw db::DbError.
void reloadOperatorRights(db::Database& db, LoginState& state);

// The pages of the rights window for one employee or group, GUI-free: the
// window shows them and forwards the user's ticks here.
class RightsEditor {
public:
    // Builds the pages: the menu tree from `menus` (see buildMenuRightsTree),
    // the bill kinds, the warehouses and departments in use (all of them,
    // names indented by level) and the other rights of GG_QX. Throws
    // db::DbError.
    RightsEditor(db::Database& db, const QList<MenuItemDef>& menus, const MenuItemShown& shown = {});

    void setHolder(RightsHolder holder);
    RightsHolder holder() const { return m_holder; }

    // Opens an employee or group (by the holder kind) and fills the pages
    // from its stored lists. An empty key (a department node) or an unknown
    // code clears the pages and leaves nothing selected. Returns whether a
    // row was opened.
    bool select(const QString& key);
    bool hasSelection() const { return !m_key.isEmpty(); }
    const QString& selectedKey() const { return m_key; }
    // The employee's group as the combo shows it (empty = none).
    const QString& groupCode() const { return m_group; }

    // The user chose a group for the opened employee: its five lists fill the
    // pages and the group becomes the employee's (nothing is written until
    // save). An empty code stands for "未分配权限组" and only clears the
    // group. Returns false when not in employee mode, nothing is selected or
    // the group does not exist.
    bool chooseGroup(const QString& groupCode);

    // The pages.
    CheckTree& menuTree() { return m_menus; }
    const CheckTree& menuTree() const { return m_menus; }
    const QList<BillRightsRow>& billRows() const { return m_bills; }
    const QList<RightsCheckRow>& warehouses() const { return m_warehouses; }
    const QList<RightsCheckRow>& departments() const { return m_departments; }
    const QList<RightsCheckRow>& otherRights() const { return m_others; }

    // A tick on the 单据 page: action 1 (查看权) carries the other six with it.
    void setBillAction(int row, int action, bool checked);
    // Ticks on the other pages.
    void setWarehouse(int row, bool checked);
    void setDepartment(int row, bool checked);
    void setOtherRight(int row, bool checked);
    // 全选 / 全撤 of a page.
    enum class Page { Menus, Bills, Warehouses, Departments, Others };
    void setAll(Page page, bool checked);

    // The lists as the pages stand. Keys of the loaded lists that no page
    // shows (a bill kind whose tables this set lacks, a hidden menu item, a
    // warehouse no longer listed) are kept as loaded, in their places.
    RightsLists lists() const;
    // Fills the pages from lists.
    void load(const RightsLists& lists);

    // Writes the pages' lists (and, for an employee, the group) into the
    // opened row. False when nothing is selected (nothing is written).
    // Database errors throw db::DbError.
    bool save();

private:
    void clearPages();

    db::Database& m_db;
    RightsHolder m_holder = RightsHolder::Employee;
    QString m_key;
    QString m_group;
    RightsLists m_loaded; // the lists the pages were last filled from
    CheckTree m_menus;
    QList<BillRightsRow> m_bills;
    QList<RightsCheckRow> m_warehouses;
    QList<RightsCheckRow> m_departments;
    QList<RightsCheckRow> m_others;
};

} // namespace lc
