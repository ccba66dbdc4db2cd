/*
 * Loads the five rights lists of an employee or a permission group into tick pages and turns the
 * ticks back into lists to be stored. The RightsEditor constructor fixes the rows of the pages,
 * select() or chooseGroup() reads a database row, and load() sets the ticks from it. Setters
 * change ticks in memory only, until save() collects them through lists() and updates the selected
 * row. The lists as last loaded are remembered beside the ticks, because keys without a row on a
 * page can only be carried over from there. Pushing a group to its employees and refreshing the
 * operator's login state work on stored rows, not on an editor's pending ticks.
 */
#include "core/RightsSetup.h"

#include "core/LoginState.h"
#include "core/Lookups.h"
#include "core/MenuTree.h"
#include "core/RecordSet.h"
#include "core/Rights.h"
#include "core/db/Database.h"
#include "core/db/Transaction.h"

#include <QHash>
#include <QSet>

namespace lc {

namespace {

const QString kEmployees = QStringLiteral("BM_YG");
const QString kGroups = QStringLiteral("BM_QXZ");

const QStringList& listColumns()
{
    static const QStringList columns = {QStringLiteral("QX_CD"), QStringLiteral("QX_DJ"), QStringLiteral("QX_CK"),
                                        QStringLiteral("QX_BM"), QStringLiteral("QX_QT")};
    return columns;
}

// BM_YG and BM_QXZ use the same five column names, so one set of values serves employee saves,
// group saves and the push to a group's employees.
db::Values listValues(const RightsLists& l)
{
    return {{QStringLiteral("QX_CD"), l.menus},
            {QStringLiteral("QX_DJ"), l.bills},
            {QStringLiteral("QX_CK"), l.warehouses},
            {QStringLiteral("QX_BM"), l.departments},
            {QStringLiteral("QX_QT"), l.others}};
}

// The query must already stand on a row, as after a successful next(). Columns are read by name,
// so their order in listColumns() does not matter here.
RightsLists listsOf(const db::Query& q)
{
    RightsLists l;
    l.menus = q.text(QStringLiteral("QX_CD"));
    l.bills = q.text(QStringLiteral("QX_DJ"));
    l.warehouses = q.text(QStringLiteral("QX_CK"));
    l.departments = q.text(QStringLiteral("QX_BM"));
    l.others = q.text(QStringLiteral("QX_QT"));
    return l;
}

// A parent is added before its children, which gives node indexes the depth-first order that
// lists() relies on. Refusing a submenu drops its whole branch, since the recursion never enters
// it.
void addMenuItems(CheckTree& tree, int parent, const QList<MenuItemDef>& items, const MenuItemShown& shown)
{
    for (const MenuItemDef& d : items) {
        // The predicate is tested before it is called because calling an empty std::function
        // throws.
        if (d.isSeparator() || d.caption == QLatin1String("-") || (shown && !shown(d)))
            continue;
        const int node = tree.addNode(parent, d.name, rightsTreeCaption(d.caption));
        if (d.kind == MenuItemKind::Submenu)
            addMenuItems(tree, node, d.items, shown);
    }
}

QList<RightsCheckRow> checkRows(const QList<ListRow>& rows)
{
    QList<RightsCheckRow> out;
    for (const ListRow& r : rows)
        out << RightsCheckRow{r.code, r.name, false};
    return out;
}

// Every row is overwritten, so no tick of a previously opened employee or group survives.
void tick(QList<RightsCheckRow>& rows, const QString& list)
{
    for (RightsCheckRow& r : rows)
        r.checked = rightsListHolds(list, r.key);
}

QStringList tickedKeys(const QList<RightsCheckRow>& rows)
{
    QStringList keys;
    for (const RightsCheckRow& r : rows)
        if (r.checked)
            keys << r.key;
    return keys;
}

// Unticked rows count too: an unticked key is then known as shown and leaves the list, while a key
// without a row is kept.
QSet<QString> rowKeys(const QList<RightsCheckRow>& rows)
{
    QSet<QString> keys;
    for (const RightsCheckRow& r : rows)
        keys.insert(r.key);
    return keys;
}

// The list a page writes: the page's ticked keys in page order, with every
// key of the stored list the page does not show (`shown` false) kept where it
// stood, after the ticked key it followed. A stored list that is not a list of
// quoted keys keeps nothing; the page alone is written then.
QString mergedRightsList(const QString& stored, const QStringList& ticked,
                         const std::function<bool(const QString&)>& shown)
{
    QStringList storedKeys;
    try {
        storedKeys = parseRightsList(stored, QString());
    } catch (const RightsListError&) {
        return joinRightsList(ticked);
    }
    // Example: stored A,H1,B,H2 with H1 and H2 hidden, and the page now ticks A and C. A becomes
    // the anchor and takes H1; B is shown but unticked, so the anchor stays A and H2 follows it
    // too. The result is A,H1,H2,C.
    const QSet<QString> tickedSet(ticked.cbegin(), ticked.cend());
    QStringList atStart;
    QHash<QString, QStringList> after; // hidden keys by the ticked key they follow
    QString anchor;
    for (const QString& key : std::as_const(storedKeys)) {
        if (shown(key)) {
            if (tickedSet.contains(key))
                anchor = key;
        } else {
            (anchor.isNull() ? atStart : after[anchor]) << key;
        }
    }
    QStringList out = atStart;
    for (const QString& key : ticked) {
        out << key;
        out << after.value(key);
    }
    // Keeps the first occurrence of each key, for instance when two ticked rows of a page carry
    // the same key.
    out.removeDuplicates();
    return joinRightsList(out);
}

} // namespace

// No keys give empty text. The keys A and O'K give 'A','O''K'.
QString joinRightsList(const QStringList& keys)
{
    QStringList quoted;
    quoted.reserve(keys.size());
    for (const QString& k : keys)
        quoted << quotedKey(k);
    return quoted.join(u',');
}

QString rightsTreeCaption(const QString& caption)
{
    // indexOf gives -1 when there is no mnemonic and 0 when the caption starts with one; both keep
    // the caption whole, so a node never gets an empty caption by cutting.
    const qsizetype at = caption.indexOf(QLatin1String("(&"));
    return at > 0 ? caption.left(at) : caption;
}

const QList<FrontDeskFunction>& frontDeskFunctions()
{
    static const QList<FrontDeskFunction> list = {
        {QStringLiteral("QT_XS"), QStringLiteral("前台销售")},  {QStringLiteral("QT_TH"), QStringLiteral("前台退货")},
        {QStringLiteral("QT_JB"), QStringLiteral("前台交班")},  {QStringLiteral("QT_XSMX"), QStringLiteral("销售明细")},
        {QStringLiteral("QT_HYGL"), QStringLiteral("会员管理")}, {QStringLiteral("QT_XGMM"), QStringLiteral("修改密码")},
        {QStringLiteral("QT_SCXZ"), QStringLiteral("上传下载")}, {QStringLiteral("QT_CSPZ"), QStringLiteral("参数配置")},
    };
    return list;
}

void buildMenuRightsTree(CheckTree& tree, const QList<MenuItemDef>& menus, const MenuItemShown& shown)
{
    tree = CheckTree();
    addMenuItems(tree, CheckTree::NoParent, menus, shown);
    // The front-desk codes join the same tree as the menu names, so their ticks are stored in the
    // menu list.
    const int pos = tree.addNode(CheckTree::NoParent, FrontDeskNode, QStringLiteral("前台"));
    for (const FrontDeskFunction& f : frontDeskFunctions())
        tree.addNode(pos, f.code, f.caption);
}

QList<BillRightsRow> billRightKinds(db::Database& db)
{
    QList<BillRightsRow> rows;
    db::Query q = db.query(QStringLiteral("select TableName,BillName from GG_TB_ZB "
                                          "where BillName is not null and BillName<>'' order by ID"));
    // XSD_ZB gives the kind XSD. The empty braces leave all seven actions unticked until load()
    // runs.
    while (q.next())
        rows << BillRightsRow{q.text(QStringLiteral("TableName")).left(3), q.text(QStringLiteral("BillName")), {}};
    const std::pair<const char*, const char*> extra[] = {
        {"WXD", "维修单"}, {"QCKCD", "期初库存单"}, {"QCWLD", "期初往来单"}, {"QCKMD", "期初科目单"}, {"JZPZ", "记帐凭证(单)"}};
    // These kinds are used whole, not cut to three characters, so the keys of JZPZ run from JZPZ1
    // to JZPZ7.
    for (const auto& [kind, caption] : extra)
        rows << BillRightsRow{QString::fromUtf8(kind), QString::fromUtf8(caption), {}};
    return rows;
}

QList<RightsTreeNode> employeeRightsTree(db::Database& db)
{
    // A null department, as opposed to an empty one, selects the query without a condition and so
    // lists all employees.
    auto employees = [&db](const QString& dept) {
        QList<RightsTreeNode> list;
        db::Query q = dept.isNull()
                          ? db.query(QStringLiteral("select BM,MC from BM_YG order by SSBM,BM"))
                          : db.query(QStringLiteral("select BM,MC from BM_YG where SSBM=? order by SSBM,BM"), {dept});
        while (q.next()) {
            const QString code = q.text(QStringLiteral("BM"));
            list << RightsTreeNode{code + u'.' + q.text(QStringLiteral("MC")), code, {}};
        }
        return list;
    };
    QList<RightsTreeNode> roots;
    roots << RightsTreeNode{QStringLiteral("全体员工"), {}, employees(QString())};
    QList<std::pair<QString, QString>> departments;
    // Only departments with FL '*' get a node, and employees match by exact SSBM. Someone assigned
    // to another department appears only under the first node.
    db::Query q = db.query(QStringLiteral("select BM,MC from BM_BM where FL=? order by BM"), {QStringLiteral("*")});
    while (q.next())
        departments.append({q.text(QStringLiteral("BM")), q.text(QStringLiteral("MC"))});
    for (const auto& [code, name] : std::as_const(departments))
        roots << RightsTreeNode{name, {}, employees(code)};
    return roots;
}

QList<RightsTreeNode> groupRightsTree(db::Database& db)
{
    QList<RightsTreeNode> list;
    db::Query q = db.query(QStringLiteral("select BM,MC from BM_QXZ order by BM"));
    while (q.next()) {
        const QString code = q.text(QStringLiteral("BM"));
        list << RightsTreeNode{code + u'.' + q.text(QStringLiteral("MC")), code, {}};
    }
    return list;
}

QList<RightsGroupChoice> rightsGroupChoices(db::Database& db)
{
    QList<RightsGroupChoice> list;
    db::Query q = db.query(QStringLiteral("select BM,MC from BM_QXZ where QY_FLAG='T' order by BM"));
    while (q.next())
        list << RightsGroupChoice{q.text(QStringLiteral("BM")), q.text(QStringLiteral("MC"))};
    // The empty code is what chooseGroup() takes as leaving the group.
    list << RightsGroupChoice{QString(), NoRightsGroupCaption};
    return list;
}

void openRightsGroups(RecordSet& set, db::Database& db)
{
    set.open(db, QStringLiteral("select BM,MC,QY_FLAG from BM_QXZ order by BM"));
}

std::optional<RightsLists> readRightsLists(db::Database& db, RightsHolder holder, const QString& code,
                                           QString* group)
{
    const bool employee = holder == RightsHolder::Employee;
    // Only the employee query asks for QXZ, so it may be read from the result only in that case.
    db::Query q = db.query(QStringLiteral("select ") + listColumns().join(u',') +
                               (employee ? QStringLiteral(",QXZ from BM_YG") : QStringLiteral(" from BM_QXZ")) +
                               QStringLiteral(" where BM=?"),
                           {code});
    // Without a row, `group` is left untouched; a caller that reuses a variable has to clear it
    // first, as select() does.
    if (!q.next())
        return std::nullopt;
    if (group)
        *group = employee ? q.text(QStringLiteral("QXZ")) : QString();
    return listsOf(q);
}

int pushGroupRights(db::Database& db, const QString& groupCode)
{
    const std::optional<RightsLists> lists = readRightsLists(db, RightsHolder::Group, groupCode);
    // The empty code is refused because the update below would otherwise match employees whose QXZ
    // is empty, that is, those without a group.
    if (!lists || groupCode.isEmpty())
        return 0;
    db::Transaction t(db);
    const int n = db.updateRows(kEmployees, listValues(*lists), {{QStringLiteral("QXZ"), groupCode}});
    t.commit();
    return n;
}

void reloadOperatorRights(db::Database& db, LoginState& state)
{
    const std::optional<RightsLists> l = readRightsLists(db, RightsHolder::Employee, state.operatorCode);
    if (l) {
        state.menuRights = l->menus;
        state.billRights = l->bills;
        state.warehouseRights = l->warehouses;
        state.departmentRights = l->departments;
        state.otherRights = l->others;
    }
    // The check returns true for a missing right, so its result is the flag itself: a list holding
    // 'SEE_CB' gives hideCost false. Both flags are recomputed even when no row was found, from
    // the lists already in the state. The null Interaction keeps the checks silent.
    state.hideCost = checkOtherRight(state, QStringLiteral("SEE_CB"), nullptr);
    state.noBillDateChange = checkOtherRight(state, QStringLiteral("ChangeBillRQ"), nullptr);
}

// --- RightsEditor ------------------------------------------------------------------------------------

RightsEditor::RightsEditor(db::Database& db, const QList<MenuItemDef>& menus, const MenuItemShown& shown)
    : m_db(db)
{
    // The rows built here stay for the editor's lifetime; later calls change only their ticks.
    // Nothing is selected yet, so save() returns false until select() succeeds.
    buildMenuRightsTree(m_menus, menus, shown);
    m_bills = billRightKinds(db);
    LoginState unrestricted; // the lists of the rights setup ignore the operator's own rights
    m_warehouses = checkRows(openWarehouseList(db, unrestricted, ListMode::Unfiltered));
    m_departments = checkRows(openDepartmentList(db, unrestricted, ListMode::Unfiltered));
    db::Query q = db.query(QStringLiteral("select BM,MC,ZJF from GG_QX order by BM"));
    while (q.next())
        m_others << RightsCheckRow{q.text(QStringLiteral("ZJF")), q.text(QStringLiteral("MC")), false};
}

void RightsEditor::setHolder(RightsHolder holder)
{
    // A code belongs to one table only, so the selection is dropped with the change of holder;
    // otherwise save() could write to a row of the other table with the same code.
    m_holder = holder;
    m_key.clear();
    m_group.clear();
    clearPages();
}

void RightsEditor::clearPages()
{
    // Loading empty lists also resets the remembered ones, so hidden keys of the previous
    // selection cannot reach the next.
    load(RightsLists{});
}

bool RightsEditor::select(const QString& key)
{
    // The key is cleared before the read and set only after it succeeds, so a database error
    // leaves nothing selected for save() to write.
    m_key.clear();
    m_group.clear();
    std::optional<RightsLists> l;
    if (!key.isEmpty())
        l = readRightsLists(m_db, m_holder, key, &m_group);
    if (!l) {
        clearPages();
        return false;
    }
    m_key = key;
    load(*l);
    return true;
}

bool RightsEditor::chooseGroup(const QString& groupCode)
{
    if (m_holder != RightsHolder::Employee || m_key.isEmpty())
        return false;
    // Leaving the group keeps the ticks as they stand; only the stored group code changes at the
    // next save.
    if (groupCode.isEmpty()) {
        m_group.clear();
        return true;
    }
    const std::optional<RightsLists> l = readRightsLists(m_db, RightsHolder::Group, groupCode);
    if (!l)
        return false;
    m_group = groupCode;
    // This replaces pending ticks and the remembered lists alike, so hidden keys saved afterwards
    // are the group's and no longer the employee's own.
    load(*l);
    return true;
}

void RightsEditor::setBillAction(int row, int action, bool checked)
{
    if (row < 0 || row >= m_bills.size() || action < 1 || action > 7)
        return;
    BillRightsRow& r = m_bills[row];
    // View carries the others both ways: setting action 1 to false clears all seven. Any other
    // action stands alone, so action 3 touches only actions[2] and does not tick view.
    if (action == 1)
        r.actions.fill(checked);
    else
        r.actions[action - 1] = checked;
}

void RightsEditor::setWarehouse(int row, bool checked)
{
    // A row outside the page, such as -1 for no current row, is ignored.
    if (row >= 0 && row < m_warehouses.size())
        m_warehouses[row].checked = checked;
}

void RightsEditor::setDepartment(int row, bool checked)
{
    if (row >= 0 && row < m_departments.size())
        m_departments[row].checked = checked;
}

void RightsEditor::setOtherRight(int row, bool checked)
{
    if (row >= 0 && row < m_others.size())
        m_others[row].checked = checked;
}

// Only keys with a row are affected. After clearing a whole page, lists() still returns the hidden
// keys that were loaded.
void RightsEditor::setAll(Page page, bool checked)
{
    switch (page) {
    case Page::Menus:
        for (int i = 0; i < m_menus.size(); ++i)
            m_menus.setChecked(i, checked);
        break;
    case Page::Bills:
        // Going through action 1 sets all seven ticks of the row in one call.
        for (int i = 0; i < m_bills.size(); ++i)
            setBillAction(i, 1, checked);
        break;
    case Page::Warehouses:
        for (RightsCheckRow& r : m_warehouses)
            r.checked = checked;
        break;
    case Page::Departments:
        for (RightsCheckRow& r : m_departments)
            r.checked = checked;
        break;
    case Page::Others:
        for (RightsCheckRow& r : m_others)
            r.checked = checked;
        break;
    }
}

RightsLists RightsEditor::lists() const
{
    // Keys the pages do not show (bill kinds whose tables this set lacks,
    // menu items hidden here, warehouses no longer listed ...) are kept as
    // stored: the window cannot have changed them.
    auto shownIn = [](const QSet<QString>& keys) {
        // The returned predicate refers to the set without copying it, so the set must outlive it;
        // the key sets below are therefore locals of lists().
        return [&keys](const QString& key) { return keys.contains(key); };
    };
    RightsLists l;
    // The nodes were added depth first, so insertion order is tree order.
    QSet<QString> menuKeys;
    for (int i = 0; i < m_menus.size(); ++i)
        menuKeys.insert(m_menus.code(i));
    l.menus = mergedRightsList(m_loaded.menus, m_menus.checkedCodes(), shownIn(menuKeys));
    QStringList bills;
    QSet<QString> kinds;
    for (const BillRightsRow& r : m_bills) {
        kinds.insert(r.kind);
        // Actions count from 1 and the array from 0: XSD with actions[0] and actions[1] ticked
        // gives XSD1 and XSD2.
        for (int n = 1; n <= 7; ++n)
            if (r.actions[n - 1])
                bills << r.kind + QString::number(n);
    }
    // A bill key is its kind followed by the action's digit.
    auto billShown = [&kinds](const QString& key) {
        // For XSD3 the scan stops at 3, leaving the kind XSD to look up. A key without a final
        // digit counts as not shown and is kept.
        qsizetype digits = key.size();
        while (digits > 0 && key[digits - 1].isDigit())
            --digits;
        return digits < key.size() && kinds.contains(key.left(digits));
    };
    l.bills = mergedRightsList(m_loaded.bills, bills, billShown);
    const QSet<QString> warehouses = rowKeys(m_warehouses);
    const QSet<QString> departments = rowKeys(m_departments);
    const QSet<QString> others = rowKeys(m_others);
    l.warehouses = mergedRightsList(m_loaded.warehouses, tickedKeys(m_warehouses), shownIn(warehouses));
    l.departments = mergedRightsList(m_loaded.departments, tickedKeys(m_departments), shownIn(departments));
    l.others = mergedRightsList(m_loaded.others, tickedKeys(m_others), shownIn(others));
    return l;
}

void RightsEditor::load(const RightsLists& l)
{
    // Keys without a row leave no trace in the ticks, so this copy is their only source when
    // lists() merges.
    m_loaded = l;
    for (int i = 0; i < m_menus.size(); ++i)
        m_menus.setChecked(i, rightsListHolds(l.menus, m_menus.code(i)));
    // Ticks follow the stored keys one by one: a list with XSD1 but not XSD2 shows view without
    // add, because the carry-over of view belongs to setBillAction().
    for (BillRightsRow& r : m_bills)
        for (int n = 1; n <= 7; ++n)
            r.actions[n - 1] = rightsListHolds(l.bills, r.kind + QString::number(n));
    tick(m_warehouses, l.warehouses);
    tick(m_departments, l.departments);
    tick(m_others, l.others);
}

bool RightsEditor::save()
{
    if (m_key.isEmpty())
        return false;
    db::Values values = listValues(lists());
    // The group is written even when empty, which is how an employee is taken out of a group.
    // BM_QXZ rows get only the five lists.
    if (m_holder == RightsHolder::Employee)
        values << qMakePair(QStringLiteral("QXZ"), QVariant(m_group));
    db::Transaction t(m_db);
    // Restricting the update by BM changes the selected row alone; saving a group does not reach
    // its employees, which is the work of pushGroupRights().
    m_db.updateRows(m_holder == RightsHolder::Employee ? kEmployees : kGroups, values,
                    {{QStringLiteral("BM"), m_key}});
    t.commit();
    return true;
}

} // namespace lc
