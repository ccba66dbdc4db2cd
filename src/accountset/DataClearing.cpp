/*
 * Empties chosen tables of an account set and deletes disabled goods that nothing refers to.
 * listDictionaryTables reads the candidate tables, TableChoice keeps one tick for each of them,
 * and the names from tickedTables have the form that DataClearing::clear takes. Both deleting
 * methods check the right and ask first, then delete and write the system log in one transaction.
 * A db::DbError in their database steps ends as a message and a result of false or -1.
 */
#include "accountset/DataClearing.h"

#include "accountset/AccountSetOptions.h"
#include "core/Interaction.h"
#include "core/LoginState.h"
#include "core/Rights.h"
#include "core/SystemLog.h"
#include "core/db/Database.h"
#include "core/db/Transaction.h"

namespace lc::accountset {

namespace {

// clear() starts a new log entry before the text would pass this length, counted as
// QString::size() counts.
constexpr int kLogTextLength = 200; // GG_LOG.CONTENT

using db::Dialect;

} // namespace

// Type 5 has no entry here; categoryCaption supplies its caption. The list is built on the first
// call and then kept, so the reference stays valid.
const QList<TableCategory>& tableCategories()
{
    static const QList<TableCategory> list{
        {1, QStringLiteral("基础数据")}, {2, QStringLiteral("业务数据")}, {3, QStringLiteral("库存数据")},
        {4, QStringLiteral("帐务数据")}, {6, QStringLiteral("资产数据")}, {7, QStringLiteral("工资数据")},
        {8, QStringLiteral("期初数据")}, {9, QStringLiteral("系统数据")},
    };
    return list;
}

// A type that is neither listed nor 5 comes back as its number: 12 gives "12".
QString categoryCaption(int type)
{
    for (const TableCategory& c : tableCategories())
        if (c.type == type)
            return c.caption;
    return type == 5 ? QStringLiteral("系统字典") : QString::number(type);
}

QList<DictionaryTable> listDictionaryTables(db::Database& db, TableListKind kind)
{
    // A row with a null IsType fails the <> test, so the Clearing list leaves it out while the
    // Transfer list can hold it.
    const QString sql = kind == TableListKind::Clearing
                            ? QStringLiteral("select TableName, DisplayName, IsType from GG_TB_ZB where IsType<>? "
                                             "order by IsType, ID, TableName")
                            : QStringLiteral("select TableName, DisplayName, IsType from GG_TB_ZB "
                                             "order by IsType, ID, TableName");
    const db::Params params = kind == TableListKind::Clearing ? db::Params{QStringLiteral("5")} : db::Params{};
    QList<DictionaryTable> rows;
    db::Query q = db.query(sql, params);
    while (q.next()) {
        DictionaryTable t;
        t.name = q.text(QStringLiteral("TableName")).trimmed();
        t.displayName = q.text(QStringLiteral("DisplayName"));
        // Text that is not a number becomes 0, a type that tableCategories() does not hold.
        t.category = q.text(QStringLiteral("IsType")).trimmed().toInt();
        rows << t;
    }
    // Checked against the database once the list is read.
    QList<DictionaryTable> list;
    // The name test comes first, so tableExists is asked only about plain identifiers. clear()
    // takes its permitted tables from this result.
    for (const DictionaryTable& t : rows)
        if (Dialect::isPlainIdentifier(t.name) && db.tableExists(t.name))
            list << t;
    return list;
}

// --- ticks ------------------------------------------------------------------------------

TableChoice::TableChoice(QList<DictionaryTable> tables) : m_tables(std::move(tables))
{
    // m_ticked runs parallel to m_tables, with the same index for the same table. The size comes
    // from the member because the parameter has already been moved from.
    m_ticked.fill(false, m_tables.size());
}

void TableChoice::setTicked(int row, bool ticked)
{
    // A row outside the list, such as -1, is ignored.
    if (row >= 0 && row < m_ticked.size())
        m_ticked[row] = ticked;
}

void TableChoice::setCategory(int type, bool ticked)
{
    // Overwrites ticks set row by row within this category; the other categories keep theirs.
    for (int i = 0; i < m_tables.size(); ++i)
        if (m_tables[i].category == type)
            m_ticked[i] = ticked;
}

// The names keep the order of the list, and clear() deletes in the order it is given.
QStringList TableChoice::tickedTables() const
{
    QStringList names;
    for (int i = 0; i < m_tables.size(); ++i)
        if (m_ticked[i])
            names << m_tables[i].name;
    return names;
}

// --- clearing ------------------------------------------------------------------------------

DataClearing::DataClearing(db::Database& main, const LoginState& state, Interaction& ui)
    : m_db(main), m_state(state), m_ui(ui)
{
}

bool DataClearing::accountSetEnabled()
{
    // Only a true login state settles the question; a false one may be out of date. No stored
    // value counts as not enabled.
    if (m_state.accountSetEnabled)
        return true;
    const std::optional<StoredEnabling> stored = readStoredEnabling(m_db);
    return stored && stored->enabled;
}

void DataClearing::categoryClicked(TableChoice& choice, int type, bool ticked)
{
    // The warning does not stop the click: the ticks are set either way.
    if (type == 1 && ticked)
        m_ui.message(kShortPromptCaption, QStringLiteral("建议非特殊情况不要选择[基础数据]项,否则会大大增加您建账的工作量！"),
                     MsgIcon::Warning);
    choice.setCategory(type, ticked);
}

bool DataClearing::clear(const QStringList& tables, const std::function<bool()>& offerBackup,
                         const std::function<void(int, int)>& progress)
{
    try {
        if (accountSetEnabled()) {
            m_ui.message(kShortPromptCaption, QStringLiteral("该账套已启用，不能再执行数据清理操作！"), MsgIcon::Warning);
            return false;
        }
        // A true result means stop, hence no negation.
        if (checkOtherRight(m_state, m_db, QStringLiteral("SJQL"), &m_ui))
            return false;
        if (tables.isEmpty()) {
            m_ui.message(kShortPromptCaption, QStringLiteral("请先选择要清理的数据！"), MsgIcon::Warning);
            return false;
        }
        // Only tables the dictionary lists for clearing reach the statement.
        QStringList allowed;
        // Read afresh here, so a table that has left the clearing list since the window was filled
        // is refused.
        for (const DictionaryTable& t : listDictionaryTables(m_db, TableListKind::Clearing))
            allowed << t.name;
        // One name that is not permitted refuses the whole request; it is not just skipped.
        for (const QString& t : tables) {
            if (!allowed.contains(t, Qt::CaseInsensitive)) {
                m_ui.message(kShortPromptCaption, QStringLiteral("表[%1]不能清理！").arg(t), MsgIcon::Warning);
                return false;
            }
        }
    } catch (const db::DbError& e) {
        m_ui.message(kShortPromptCaption, e.message(), MsgIcon::Warning);
        return false;
    }

    // Answering no leads straight to the final question. Answering yes makes the backup a
    // condition: an empty offerBackup, or one that returns false, cancels the clearing.
    if (m_ui.ask(kShortPromptCaption, QStringLiteral("清理之前建议先备份数据，现在备份吗?"), true, MsgIcon::Question)) {
        if (!offerBackup || !offerBackup()) {
            m_ui.message(kShortPromptCaption, QStringLiteral("数据没有备份，清理已取消！"), MsgIcon::Warning);
            return false;
        }
    }
    if (!m_ui.ask(kShortPromptCaption, QStringLiteral("您确信要清理吗?"), false, MsgIcon::Question))
        return false;

    try {
        db::Transaction tr(m_db);
        int done = 0;
        for (const QString& t : tables) {
            // A table name cannot be a bound parameter, so it enters the statement text through
            // checkedIdentifier.
            m_db.exec(QStringLiteral("delete from ") + Dialect::checkedIdentifier(t));
            // Reported before the commit: with three tables the last call is (3, 3), yet an error
            // after it still makes the run fail.
            if (progress)
                progress(++done, int(tables.size()));
        }
        // The log names every table, over as many entries as it takes.
        const QString prefix = QStringLiteral("账套数据清理：");
        QString entry = prefix;
        // With the 7-character prefix and names of 10 characters, 17 names give 7 + 10 + 16 * 11 =
        // 193. The 18th would make 204, so the entry is written and the next one starts with that
        // name, without a comma.
        for (const QString& t : tables) {
            const QString item = (entry == prefix ? QString() : QStringLiteral(",")) + t;
            if (entry.size() + item.size() > kLogTextLength) {
                writeSystemLog(m_db, m_state, entry);
                entry = prefix + t;
            } else {
                entry += item;
            }
        }
        // The loop leaves the last entry unwritten. It must go out before the commit so that log
        // and deletions take effect together.
        writeSystemLog(m_db, m_state, entry);
        tr.commit();
    } catch (const db::DbError& e) {
        m_ui.message(kShortPromptCaption, QStringLiteral("账套数据清理失败！原因：") + e.message(), MsgIcon::Warning);
        return false;
    }
    m_ui.message(kShortPromptCaption, QStringLiteral("账套数据清理成功！"), MsgIcon::Information);
    return true;
}

// --- unused goods ---------------------------------------------------------------------------

QStringList DataClearing::goodsUseTables()
{
    QStringList names;
    {
        db::Query q = m_db.query(QStringLiteral("select distinct TableName from GG_TB_MX where MC=? order by TableName"),
                                 {QStringLiteral("SPBM")});
        while (q.next())
            names << q.value(0).toString().trimmed();
    }
    // The schema look-ups run only after the list is read: a second
    // statement on the connection may end an open result on PostgreSQL.
    QStringList list;
    for (const QString& t : names) {
        const bool lineTable = t.contains(QLatin1String("_MX"), Qt::CaseInsensitive);
        const bool stock = t.compare(QLatin1String("KC_KCDTB"), Qt::CaseInsensitive) == 0;
        // KC_KCDTB has no "_MX" in its name and is let in by its full name. The column must exist
        // in the database too, because deleteUnusedGoods compares it in a subquery for each table.
        if ((lineTable || stock) && Dialect::isPlainIdentifier(t) && m_db.column(t, QStringLiteral("SPBM")))
            list << t;
    }
    return list;
}

int DataClearing::deleteUnusedGoods()
{
    try {
        if (checkOtherRight(m_state, m_db, QStringLiteral("SJQL"), &m_ui))
            return -1;
    } catch (const db::DbError& e) {
        m_ui.message(kShortPromptCaption, e.message(), MsgIcon::Warning);
        return -1;
    }
    if (!m_ui.ask(kShortPromptCaption, QStringLiteral("您确信要删除吗?"), false, MsgIcon::Question))
        return -1;

    int deleted = 0;
    try {
        // The goods to delete, as one condition on BM_SP: disabled and named
        // by no line table and no stock row.
        QString unused = QStringLiteral("QY_FLAG=?");
        // Each table adds one "not exists" tied to BM_SP.BM, so a statement using the condition
        // needs BM_SP in scope under that name. The only placeholder is the one for QY_FLAG, so
        // one parameter list serves all the deletes.
        for (const QString& t : goodsUseTables()) {
            const QString table = Dialect::checkedIdentifier(t);
            unused += QStringLiteral(" and not exists (select 1 from %1 where %1.SPBM=BM_SP.BM)").arg(table);
        }
        const db::Params flag{QStringLiteral("F")};
        db::Transaction tr(m_db);
        // These rows go before the goods: their subquery reads BM_SP and would no longer find the
        // items once those were deleted.
        for (const char* satellite : {"SP_PRICE", "SP_TMDY", "SP_JQDY", "SP_PIC"}) {
            const QString s = QString::fromLatin1(satellite);
            if (!m_db.column(s, QStringLiteral("SPBM")))
                continue;
            m_db.exec(QStringLiteral("delete from %1 where SPBM in (select BM from BM_SP where %2)").arg(s, unused), flag);
        }
        // Only the goods rows are counted, not the satellite rows. The count goes to the log, the
        // message and the caller; 0 means that nothing matched.
        deleted = m_db.exec(QStringLiteral("delete from BM_SP where ") + unused, flag);
        writeSystemLog(m_db, m_state, QStringLiteral("删除未启用且未使用的商品资料%1条").arg(deleted));
        tr.commit();
    } catch (const db::DbError& e) {
        m_ui.message(kShortPromptCaption, QStringLiteral("删除失败！原因：") + e.message(), MsgIcon::Warning);
        return -1;
    }
    m_ui.message(kShortPromptCaption, QStringLiteral("删除成功！共删除%1条商品资料。").arg(deleted), MsgIcon::Information);
    return deleted;
}

} // namespace lc::accountset
