/*
 * Edits the chart of accounts (BM_KM) one parent at a time, keeping each account's ID as a
 * comma-separated path of codes. selectParent() loads the parent's code, name, side and level,
 * which all later steps rely on: the insert check, the proposed code, the values of a new row, the
 * prefix check and the paths that save() builds. Since other tables refer to accounts by path or
 * by code, isSubjectInUse() guards both deletes and code changes. Bulk work sets m_bulk to step
 * past the per-row hooks, after making checks of its own.
 */
#include "masterdata/ChartOfAccounts.h"

#include "core/Codes.h"
#include "core/Interaction.h"
#include "core/db/Database.h"
#include "core/db/DbError.h"

#include <QSet>

#include <functional>

namespace lc {

namespace {

const QString kTable = QStringLiteral("BM_KM");
const QString kID = QStringLiteral("ID");
const QString kBM = QStringLiteral("BM");
const QString kMC = QStringLiteral("MC");
const QString kQC = QStringLiteral("QC");
const QString kFL = QStringLiteral("FL");
const QString kCC = QStringLiteral("CC");
const QString kFX = QStringLiteral("FX");
const QString kLX = QStringLiteral("LX");
const QString kQY = QStringLiteral("QY_FLAG");
const QStringList kFlagFields = {QStringLiteral("FZ_DW"), QStringLiteral("FZ_CK"), QStringLiteral("FZ_BM"),
                                 QStringLiteral("FZ_YG")};
const QString kClassCodes = QStringLiteral("12345");

CodeTableSpec chartSpec()
{
    CodeTableSpec s;
    s.table = kTable;
    s.caption = QStringLiteral("会计科目");
    s.firstCode = QStringLiteral("001");
    s.hasPinyin = false;
    s.useLabel = QStringLiteral("会计科目");
    s.labels = {{kBM, QStringLiteral("编码")},
                {kMC, QStringLiteral("名称")},
                {kFX, QStringLiteral("余额方向")},
                {kLX, QStringLiteral("科目类型")},
                {QStringLiteral("FZ_DW"), QStringLiteral("辅助核算|往来单位")},
                {QStringLiteral("FZ_CK"), QStringLiteral("辅助核算|仓库或库房")},
                {QStringLiteral("FZ_BM"), QStringLiteral("辅助核算|部门")},
                {QStringLiteral("FZ_YG"), QStringLiteral("辅助核算|员工")},
                {kQY, QStringLiteral("启用")}};
    s.hiddenFields = {kID, kQC, kFL, kCC, QStringLiteral("FZ_BM")};
    s.flagFields = kFlagFields;
    // QY_FLAG is a check box too but stays out of kFlagFields, whose members switch one another
    // off.
    s.flagFields << kQY;
    s.widths = {{kBM, 10}, {kMC, 20}, {kFX, 6}, {kLX, 12}};
    return s;
}

// Where an account may still be referred to: by its ID path or by its code.
struct AccountUse {
    QString table;
    QString column;
    // True when the column holds the ID path, such as "1001,100101"; false when it holds the plain
    // code "100101".
    bool byPath;
    QString label; // the name in the refusal
    bool keepsLeaf; // amounts are booked on it: it gets no sub-accounts
};

// The order matters for the message: accountUsedIn() stops at the first match and names that
// place.
const QList<AccountUse>& accountUses()
{
    static const QList<AccountUse> uses = {
        {QStringLiteral("QCKMD_MX"), QStringLiteral("KMID"), true, QStringLiteral("期初科目余额单"), true},
        {QStringLiteral("BM_JSFS"), QStringLiteral("KMBM"), false, QStringLiteral("结算方式"), true},
        {QStringLiteral("GG_KM"), QStringLiteral("KMBM"), false, QStringLiteral("科目设置"), false},
    };
    return uses;
}

// The label of the first place the account (path `id`, code `code`) is used
// in, or "" when none; `leafOnly`: only the uses that keep it a leaf. The
// account roles (GG_KM) name an account without booking on it.
QString accountUsedIn(db::Database& db, const QString& id, const QString& code, bool leafOnly = false)
{
    for (const AccountUse& use : accountUses()) {
        if (leafOnly && !use.keepsLeaf)
            continue;
        const QString value = use.byPath ? id : code;
        // A table this database does not have counts as no use. An empty key is not looked up, as
        // it could match rows that name no account.
        if (value.isEmpty() || !db.tableExists(use.table))
            continue;
        const QString sql = QStringLiteral("select 1 from ") + db::Dialect::checkedIdentifier(use.table)
            + QStringLiteral(" where ") + db::Dialect::checkedIdentifier(use.column) + QStringLiteral("=?")
            + db.dialect().limit(1);
        // The query selects the constant 1, so a null result can only mean that no row matched.
        if (!db.scalar(sql, {value}).isNull())
            return use.label;
    }
    return {};
}

} // namespace

const QVector<AccountClass>& accountClasses()
{
    static const QVector<AccountClass> classes = {
        {QStringLiteral("1"), QStringLiteral("资产类"), QStringLiteral("借"), QStringLiteral("&1.资产类")},
        {QStringLiteral("2"), QStringLiteral("负债类"), QStringLiteral("贷"), QStringLiteral("&2.负债类")},
        {QStringLiteral("3"), QStringLiteral("权益类"), QStringLiteral("贷"), QStringLiteral("&3.权益类")},
        {QStringLiteral("4"), QStringLiteral("成本类"), QStringLiteral("借"), QStringLiteral("&4.成本类")},
        {QStringLiteral("5"), QStringLiteral("损益类"), QStringLiteral("贷"), QStringLiteral("&5.损益类")}};
    return classes;
}

const QStringList& accountTypes()
{
    static const QStringList types = {
        QStringLiteral("流动资产"), QStringLiteral("长期资产"),   QStringLiteral("流动负债"),
        QStringLiteral("长期负债"), QStringLiteral("所有者权益"), QStringLiteral("成本"),
        QStringLiteral("营业收入"), QStringLiteral("营业成本及税金"), QStringLiteral("期间费用"),
        QStringLiteral("其它收益"), QStringLiteral("其它损失"),   QStringLiteral("所得税"),
        QStringLiteral("其它类型")};
    return types;
}

ChartOfAccounts::ChartOfAccounts(db::Database& db, Interaction& ui) : CodeTableList(db, ui, chartSpec())
{
    RecordSet& rs = records();
    rs.onSetText({kBM}, [this](RecordSet& set, const FieldChange& c) {
        const QString code = c.newValue.toString().trimmed();
        if (m_checkTypedCodes) {
            const Verdict v = checkTypedCode(m_db, m_ui, set, c.row, kTable, code);
            if (!v.accepted())
                return v;
        }
        // A saved account that is referred to or has sub-accounts keeps its
        // code: the paths stored elsewhere would point nowhere.
        const RecordRow r = set.row(c.row);
        // Compared with the saved code, so typing the old code back is accepted without a look at
        // its uses. New rows are exempt, as nothing can refer to them yet.
        if (r.state() != RowState::Inserted && r.originalValue(kBM).toString() != code && isSubjectInUse(c.row))
            return Verdict::refuse();
        // Stores the trimmed text in place of what was typed.
        return set.setValue(c.row, c.field, code) ? Verdict::accept() : Verdict::refuse();
    });
    // Keeps at most one auxiliary flag on after an edit. Only a change to 'T' acts, so the 'F'
    // values written to the others do not set off further changes.
    rs.afterChange(kFlagFields, [](RecordSet& set, const FieldChange& c) {
        if (c.newValue.toString() != QLatin1String("T"))
            return;
        for (const QString& other : kFlagFields) {
            if (other.compare(c.fieldName, Qt::CaseInsensitive) != 0)
                set.setValue(c.row, other, QStringLiteral("F"));
        }
    });
    // mayInsert() and isSubjectInUse() show their own messages, so both hooks refuse without a
    // text.
    rs.beforeInsert([this](RecordSet&, int) { return m_bulk || mayInsert() ? Verdict::accept() : Verdict::refuse(); });
    rs.beforeDelete([this](RecordSet&, int row) {
        return m_bulk || !isSubjectInUse(row) ? Verdict::accept() : Verdict::refuse();
    });
}

// Can be run repeatedly: only classes whose ID is missing are inserted, and the number written is
// returned.
int ChartOfAccounts::ensureClassRoots()
{
    int written = 0;
    for (const AccountClass& c : accountClasses()) {
        if (!m_db.scalar(QStringLiteral("select 1 from BM_KM where ID=?"), {c.id}).isNull())
            continue;
        // FL "*" marks a class. QC and CC can stay unset, because selectParent() takes level 0
        // from the "*" and accounts directly under a class use their own name as full name.
        m_db.insertRow(kTable, {{kID, c.id}, {kBM, c.id}, {kMC, c.name}, {kFL, QStringLiteral("*")},
                                {kFX, c.side}, {kQY, QStringLiteral("T")}});
        ++written;
    }
    return written;
}

// An unknown id returns before any member is changed, so the earlier parent and its list stay in
// force.
bool ChartOfAccounts::selectParent(const QString& id)
{
    db::Query q = m_db.query(QStringLiteral("select BM,QC,FX,FL,CC from BM_KM where ID=?"), {id});
    if (!q.next())
        return false;
    m_parentId = id;
    m_parentCode = q.text(kBM);
    m_parentFullName = q.text(kQC);
    m_parentSide = q.text(kFX);
    // The level is the CC its children will get. Class "1" gives 0, so account "1001" is saved
    // with CC 0; selecting that gives 1, its sub-account gives 2, and the next one down gives 3,
    // where mayInsert() refuses.
    m_parentLevel = q.text(kFL) == QLatin1String("*") ? 0 : q.value(kCC).toInt() + 1;
    open();
    return true;
}

// Reads the table directly and leaves the selected parent and the open list alone, so a node can
// be expanded while rows are being edited.
QVector<AccountNode> ChartOfAccounts::childrenOf(const QString& id)
{
    QVector<AccountNode> nodes;
    db::Query q = m_db.query(QStringLiteral("select BM,MC,ID from BM_KM where FL=? order by BM"), {id});
    while (q.next())
        nodes.append({q.text(kID), q.text(kBM), q.text(kMC)});
    return nodes;
}

void ChartOfAccounts::open()
{
    records().open(m_db, QStringLiteral("select * from BM_KM where FL=? order by BM"), {m_parentId});
}

bool ChartOfAccounts::mayInsert()
{
    if (m_parentLevel >= 3) {
        warn(QStringLiteral("科目编码不能超过三级！"));
        return false;
    }
    // A leaf account already in use keeps its leaf status: the amounts booked
    // on it would otherwise sit on an account with sub-accounts.
    if (m_parentLevel > 0 && records().rowCount() == 0) {
        const QString usedIn = accountUsedIn(m_db, m_parentId, m_parentCode, true);
        if (!usedIn.isEmpty()) {
            warn(QStringLiteral("当前科目在[") + usedIn + QStringLiteral("]中已使用，不能再增加明细科目！"));
            return false;
        }
    }
    return true;
}

QString ChartOfAccounts::proposeCode(int newRow)
{
    if (m_bulk)
        return {};
    // Seeded by the last row of the list, so that several unsaved rows count on instead of getting
    // the same code.
    return getNextCode(m_db, lastCode(newRow), m_parentCode, QStringLiteral("001"), CodeFilter::Parent, kTable);
}

void ChartOfAccounts::fillNewRow(int row)
{
    RecordSet& rs = records();
    rs.setValue(row, kFL, m_parentId);
    // A parent without a side leaves the field null rather than filling in a guess; rowProblem()
    // has a message for that case.
    rs.setValue(row, kFX, m_parentSide.isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(m_parentSide));
    for (const QString& f : kFlagFields)
        rs.setValue(row, f, QStringLiteral("F"));
}

QString ChartOfAccounts::rowProblem(int row)
{
    const RecordRow r = records().row(row);
    const QString code = r.text(kBM);
    // Each failing check replaces the message of an earlier one.
    QString problem;
    if (r.text(kFX).isEmpty())
        problem = QStringLiteral("当前行[余额方向]还没有填呢！");
    if (!code.isEmpty() && kClassCodes.contains(code))
        problem = QStringLiteral("当前行[编码]不能为[") + code + QStringLiteral("]！");
    if (!code.startsWith(m_parentCode))
        problem = QStringLiteral("当前行[编码]的前") + QString::number(m_parentCode.size()) + QStringLiteral("位必须是[")
            + m_parentCode + QStringLiteral("]！");
    // Comes last because an empty code also fails the prefix test: under parent "1001" the user
    // should read that the code is missing, not that its first 4 characters are wrong.
    if (code.isEmpty())
        problem = missingFieldText(QStringLiteral("编码"), true);
    return problem;
}

bool ChartOfAccounts::save()
{
    // The checks run before any derived field is set, because the paths below are built from the
    // codes and must not be built from an empty or wrongly prefixed one.
    if (!mayWrite() || !checkRows())
        return false;
    RecordSet& rs = records();
    const int current = rs.currentRow();
    for (int i = 0; i < rs.rowCount(); ++i) {
        const RecordRow r = rs.row(i);
        // Rows that were not touched keep their stored path and full name.
        if (r.state() == RowState::Unchanged)
            continue;
        const QString code = r.text(kBM);
        const QString name = r.text(kMC);
        if (parentIsClass()) {
            // The class is not part of the path: "1001" under class "1" gets the ID "1001", not
            // "1,1001".
            rs.setValue(i, kID, code);
            rs.setValue(i, kQC, name);
        } else {
            // Parent "1001" and code "100101" give the ID "1001,100101"; the full name joins the
            // parent's full name and this name with " - " in the same way.
            rs.setValue(i, kID, QString(m_parentId + QLatin1Char(',') + code));
            rs.setValue(i, kQC, QString(m_parentFullName + QStringLiteral(" - ") + name));
        }
        rs.setValue(i, kCC, m_parentLevel);
    }
    rs.setCurrentRow(current);
    return rs.save();
}

// Shows the reason itself when it returns true, so callers only have to stop. A row that was never
// saved is not in use.
bool ChartOfAccounts::isSubjectInUse(int row)
{
    const RecordRow r = records().row(row);
    if (r.state() == RowState::Inserted)
        return false;
    // The saved values are looked up, not the ones in the grid, because other tables refer to the
    // account as it was last saved.
    const QString id = r.originalValue(kID).toString();
    const QString usedIn = accountUsedIn(m_db, id, r.originalValue(kBM).toString());
    if (!usedIn.isEmpty()) {
        warn(QStringLiteral("当前科目在[") + usedIn + QStringLiteral("]中已使用，不能删除！"));
        return true;
    }
    // Sub-accounts carry the parent's ID path in FL, so one match is enough to keep this account.
    if (!id.isEmpty() && !m_db.scalar(QStringLiteral("select 1 from BM_KM where FL=?") + m_db.dialect().limit(1), {id}).isNull()) {
        warn(QStringLiteral("请先删除当前科目所属的子科目(明细科目)！"));
        return true;
    }
    return false;
}

int ChartOfAccounts::extractSubAccounts(AccountSource source)
{
    QString sql;
    QString word;
    switch (source) {
    case AccountSource::Suppliers:
        sql = QStringLiteral("select BM,MC from BM_WLDW where DWLX=1");
        word = QStringLiteral("供货商");
        break;
    case AccountSource::Customers:
        sql = QStringLiteral("select BM,MC from BM_WLDW where DWLX>1");
        word = QStringLiteral("客户");
        break;
    case AccountSource::Employees:
        // The condition 1=1 is there so that the filter on QY_FLAG can be appended with "and", as
        // for the partner queries.
        sql = QStringLiteral("select BM,MC from BM_YG where 1=1");
        word = QStringLiteral("员工");
        break;
    case AccountSource::Warehouses:
        sql = QStringLiteral("select BM,MC from BM_CK where 1=1");
        word = QStringLiteral("仓库或库房");
        break;
    }
    if (!m_ui.ask(kPromptCaption, QStringLiteral("您确信要提取") + word + QStringLiteral("吗?"), false, MsgIcon::Question))
        return 0;
    // Asked here because the rows are appended with m_bulk set, which bypasses the level check in
    // mayInsert().
    if (m_parentLevel >= 3) {
        warn(QStringLiteral("科目编码不能超过三级！"));
        return 0;
    }
    // Codes already taken: in the list (case-insensitively) and anywhere in
    // the chart (codes are unique in the whole table).
    QSet<QString> taken;
    RecordSet& rs = records();
    for (int i = 0; i < rs.rowCount(); ++i)
        taken.insert(rs.row(i).text(kBM).toUpper());
    {
        db::Query q = m_db.query(QStringLiteral("select BM from BM_KM"));
        while (q.next())
            taken.insert(q.text(kBM).toUpper());
    }
    struct Source {
        QString code;
        QString name;
    };
    QVector<Source> rows;
    {
        db::Query q = m_db.query(sql + QStringLiteral(" and QY_FLAG='T' order by BM"));
        while (q.next()) {
            // Parent "1122" and customer "0005" give the account "11220005". Codes already taken
            // are skipped, so a repeated extraction adds only what is new.
            const QString code = m_parentCode + q.text(kBM);
            if (taken.contains(code.toUpper()))
                continue;
            // Recorded at once, so that two source codes differing only in case do not both become
            // accounts.
            taken.insert(code.toUpper());
            rows.append({code, q.text(kMC)});
        }
    }
    if (rows.isEmpty())
        return 0;
    // While this is set the insert hook lets the rows through and proposeCode() returns nothing,
    // as the codes are already known.
    m_bulk = true;
    const int added = rs.appendRows(int(rows.size()), [&rows](RecordSet& set, int row, int index) {
        // Only code and name are given here; ID, full name and level follow in save().
        set.setValue(row, kBM, rows.at(index).code);
        set.setValue(row, kMC, rows.at(index).name);
    });
    m_bulk = false;
    if (rs.rowCount() > 0)
        rs.setCurrentRow(0);
    return added;
}

namespace {

// Takes a function for reading a flag so that a query row and a grid row can share it. Returns ""
// when no flag is 'T'; if several are, the last in the table below wins.
QString auxKindOf(const std::function<QString(const QString&)>& flag)
{
    static const std::pair<const char*, const char*> kinds[] = {{"FZ_DW", "DW"}, {"FZ_CK", "CK"}, {"FZ_BM", "BM"}, {"FZ_YG", "YG"}};
    QString kind;
    for (const auto& [field, name] : kinds) {
        if (flag(QString::fromLatin1(field)) == QLatin1String("T"))
            kind = QString::fromLatin1(name);
    }
    return kind;
}

} // namespace

std::optional<ChartOfAccounts::Pick> ChartOfAccounts::accountById(const QString& id)
{
    db::Query q = m_db.query(QStringLiteral("select ID,QC,FL,FZ_DW,FZ_CK,FZ_BM,FZ_YG from BM_KM where ID=?"), {id});
    // A class only groups accounts and cannot be picked, so it is treated like an unknown id.
    if (!q.next() || q.text(kFL) == QLatin1String("*"))
        return std::nullopt;
    return Pick{q.text(kID), q.text(kQC), auxKindOf([&q](const QString& f) { return q.text(f); })};
}

std::optional<ChartOfAccounts::Pick> ChartOfAccounts::accountOfRow(int row) const
{
    if (row < 0 || row >= m_records->rowCount())
        return std::nullopt;
    const RecordRow r = m_records->row(row);
    // A new row has no ID until save() builds its path, so it cannot be picked before that.
    if (r.text(kID).isEmpty())
        return std::nullopt;
    return Pick{r.text(kID), r.text(kQC), auxKindOf([&r](const QString& f) { return r.text(f); })};
}

int ChartOfAccounts::clearAccounts()
{
    if (!m_ui.ask(kPromptCaption, QStringLiteral("您确信要清空科目吗?"), false, MsgIcon::Question))
        return 0;
    RecordSet& rs = records();
    // All rows are tested before the first is deleted, so one account in use leaves the whole list
    // as it was, with the cursor on that account.
    for (int i = 0; i < rs.rowCount(); ++i) {
        if (isSubjectInUse(i)) {
            rs.setCurrentRow(i);
            return 0;
        }
    }
    // Every row has just been tested, so the delete hook need not query its uses again.
    m_bulk = true;
    int deleted = 0;
    // Runs from the end so that a deletion does not shift the rows still to be visited.
    for (int i = rs.rowCount() - 1; i >= 0; --i) {
        if (rs.deleteRow(i))
            ++deleted;
    }
    m_bulk = false;
    return deleted;
}

} // namespace lc
