/*
 * Brings an existing account set up to the current dictionary, seed data and folder layout, then
 * stamps it with the program version. The schema comes first because the script and the seed rows
 * write to tables and columns it may have just made. The stages share one failure list and go on
 * after most errors, so a failed run can leave part of its changes in place. The stamp is written
 * only while that list is empty. The schema and seed stages look at what is there before they
 * change it, so a later run picks up what is left.
 */
#include "accountset/AccountSetUpgrade.h"

#include "accountset/AccountSetCreator.h"
#include "accountset/DbLogins.h"
#include "core/Lookups.h"
#include "core/Settings.h"
#include "core/db/Transaction.h"
#include "core/schema/DdlGenerator.h"
#include "engines/ApprovalOrder.h"
#include "masterdata/GoodsLookups.h"
#include "platform/TableFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <optional>

namespace lc::accountset {

using db::Database;
using db::DbError;
using db::DbKind;
using db::Dialect;
using db::Transaction;
using schema::ColumnDef;
using schema::TableDef;

namespace {

bool isVarchar(const ColumnDef& c)
{
    // Only these two types are ever widened; a width difference in a column of another type is
    // left alone.
    return c.type == QLatin1String("varchar") || c.type == QLatin1String("nvarchar");
}

// A column added to a table that has rows cannot join its key: it comes
// nullable.
ColumnDef addable(ColumnDef c)
{
    // The parameter is a copy, so the dictionary keeps its own nullability and only the added
    // column is loosened.
    c.allowNull = true;
    return c;
}

bool constantDefault(const QString& clause)
{
    // Accepts an optional "default" word followed by a number or a quoted text without inner
    // quotes. "default 0", "-1.50" and "'T'" match; "current_timestamp" and "'it''s'" do not. An
    // empty clause also counts as constant, as there is no default to add.
    static const QRegularExpression constant(
        QStringLiteral("^\\s*(default\\s+)?(-?[0-9]+(\\.[0-9]+)?|'[^']*')\\s*$"), QRegularExpression::CaseInsensitiveOption);
    return clause.trimmed().isEmpty() || constant.match(clause).hasMatch();
}

bool sameColumns(const QList<ColumnDef>& a, const QList<ColumnDef>& b)
{
    // Columns are compared by position, so the same columns in another order count as different.
    if (a.size() != b.size())
        return false;
    for (int i = 0; i < a.size(); ++i) {
        const ColumnDef& x = a[i];
        const ColumnDef& y = b[i];
        if (x.xh != y.xh || x.name != y.name || x.type != y.type || x.width != y.width || x.scale != y.scale
            || x.allowNull != y.allowNull || x.defaultClause != y.defaultClause || x.remark != y.remark)
            return false;
    }
    return true;
}

// The account set's copy has no IsUse: it is left out of the comparison.
bool sameDictionary(const schema::SchemaDictionary& a, const schema::SchemaDictionary& b)
{
    // Position matters here too: one moved table or one changed remark is enough to have the whole
    // copy written again.
    if (a.tables().size() != b.tables().size())
        return false;
    for (int i = 0; i < a.tables().size(); ++i) {
        const TableDef& x = a.tables()[i];
        const TableDef& y = b.tables()[i];
        if (x.id != y.id || x.name != y.name || x.displayName != y.displayName || x.isType != y.isType
            || x.isExecute != y.isExecute || x.isEnd != y.isEnd || x.upDownFlag != y.upDownFlag
            || x.billName != y.billName || !sameColumns(x.columns, y.columns))
            return false;
    }
    return true;
}

// A folder name taken from the data: a plain name only.
bool plainFolderName(const QString& name)
{
    // The name becomes a direct child of a print-format folder. A separator, as in "a/b", or ".."
    // would make the path point to some other folder.
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") && !name.contains(u'/')
           && !name.contains(u'\\');
}

} // namespace

// The registry may be null; runScript then skips the statements under [ZT] and still runs those
// under [DB].
AccountSetUpgrade::AccountSetUpgrade(Database& set, Database* registry, const schema::SchemaDictionary& dictionary,
                                     const QString& programHome)
    : m_set(set), m_registry(registry), m_dict(dictionary), m_home(programHome)
{
}

// runScript takes each line as one complete statement, so a statement spread over two literals
// must have its \n at the very end only. The section lines choose the database: the registry after
// [ZT], the account set after [DB].
QString AccountSetUpgrade::builtInScript()
{
    // Every line can run again: the inserts test for their row, the
    // updates find nothing the second time.
    return QStringLiteral(
        "-- 账套名称\n"
        "[ZT]\n"
        "update GG_ZT set MC='我的账套' where MC='我的帐套'\n"
        "update GG_ZT set MC='演示账套' where MC='演示帐套'\n"
        "update GG_ZT set MC='联网账套' where MC='联网帐套'\n"
        "[DB]\n"
        "-- 打印格式名称\n"
        "update GG_PZ set FullName='调价单' where ShortName='TJD' and (FullName is null or FullName<>'调价单')\n"
        "update GG_PZ set FullName='转账单' where ShortName='ZZD' and (FullName is null or FullName<>'转账单')\n"
        "update GG_PZ set FullName='交接班单' where ShortName='JBD' and (FullName is null or FullName<>'交接班单')\n"
        "update GG_PZ set FullName='记账凭证' where ShortName='JZPZ' and (FullName is null or FullName<>'记账凭证')\n"
        "-- 报表格式、权限和查询条件项目\n"
        "insert into GG_BB(ID,ShortName,FullName,FileName,Preview) select 33,'KC004','手机库龄分析表',"
        "'手机库龄分析表1.lct','T' where not exists(select 1 from GG_BB where ID=33)\n"
        "insert into GG_QX(BM,MC,ZJF,XZ) select '56','修改单据日期权','ChangeBillRQ','' "
        "where not exists(select 1 from GG_QX where BM='56' or ZJF='ChangeBillRQ')\n"
        "insert into GG_CXXM(BB,XH,XM,LX,Z1,Z2,ZD) select 'HYGL',8,'登记日期','date','','','DJRQ' "
        "where not exists(select 1 from GG_CXXM where BB='HYGL' and XH=8)\n"
        "-- 员工的打印格式\n"
        "update BM_YG set PrintFormatDJ='1' where PrintFormatDJ is null or PrintFormatDJ=''\n"
        "update BM_YG set PrintFormatBB='1' where PrintFormatBB is null or PrintFormatBB=''\n"
        "-- 已结算的销售单：未结算金额为0\n"
        "update XSD_ZB set WJS=0 where SH='T' and WJS is null\n"
        "-- 热键\n"
        "update GG_KEY_HOT set CTRL='T',KEY_LIST='CTRL+\u2013' where ITEM='输入焦点定位：调减' and KEY_LIST='\u2013'\n");
}

// Decides from the server's wording, in English or Chinese, whether an error only says that the
// object or row is there already. SQLite's "duplicate column name: X" matches "duplicate column",
// for instance. A message in another language matches nothing and is reported as a failure.
bool AccountSetUpgrade::isAlreadyExists(const QString& message)
{
    static const QStringList words = {
        QStringLiteral("already exists"),   QStringLiteral("duplicate column"),
        QStringLiteral("duplicate key"),    QStringLiteral("unique constraint failed"),
        QStringLiteral("已经存在"),         QStringLiteral("已存在"),
        QStringLiteral("重复键"),
    };
    for (const QString& w : words)
        if (message.contains(w, Qt::CaseInsensitive))
            return true;
    return false;
}

// --- the schema ---------------------------------------------------------------------

bool AccountSetUpgrade::indexExists(const QString& index)
{
    return m_set.scalar(m_set.dialect().indexCountQuery(), {index}).toInt() > 0;
}

int AccountSetUpgrade::extraLineColumnCount()
{
    // The first table that exists and has CMFB serves as the model for the others. Counting stops
    // at the first gap: with C1, C2, C3 and C5 the result is 3.
    for (const QString& table : AccountSetCreator::extraColumnTables()) {
        if (!m_set.tableExists(table) || !m_set.column(table, QStringLiteral("CMFB")))
            continue;
        int count = 0;
        while (m_set.column(table, QStringLiteral("C%1").arg(count + 1)))
            ++count;
        return count;
    }
    // Differs from 0, which means that a model table was found but has no C1. With -1 the caller
    // adds no extra columns at all.
    return -1;
}

int AccountSetUpgrade::bringSchemaUpToDate(QList<UpgradeFailure>& failures)
{
    int changes = 0;
    // Read before the loop creates anything, so the number comes from the tables the set already
    // had and not from a line table made a moment ago that still lacks its extra columns.
    const int extraColumns = extraLineColumnCount();
    for (const TableDef& t : m_dict.tables()) {
        if (!t.isUse)
            continue;
        try {
            // Each table has its own transaction: an error undoes the work on that table alone, is
            // recorded under its name, and the loop goes on with the next one.
            Transaction tr(m_set);
            const bool existed = m_set.tableExists(t.name);
            changes += upgradeTable(t);
            // A line table made now gets the extra line columns the set's
            // other line tables have.
            if (!existed && extraColumns >= 0 && AccountSetCreator::extraColumnTables().contains(t.name))
                AccountSetCreator::addExtraLineColumns(m_set, t.name, extraColumns);
            tr.commit();
        } catch (const DbError& e) {
            failures << UpgradeFailure{0, QStringLiteral("表") + t.name, e.message()};
        }
    }
    const schema::DdlGenerator ddl(m_set.kind());
    // Must follow the table loop: an index needs its columns, and a SQLite table that was rebuilt
    // lost its indexes when the old copy was dropped. They are made again here.
    for (const auto& [index, target] : AccountSetCreator::fixedIndexes()) {
        try {
            // An index whose table or columns are absent is passed over without a failure, just
            // like one that exists.
            if (!AccountSetCreator::hasColumns(m_set, target.first, target.second) || indexExists(index))
                continue;
            m_set.exec(ddl.createIndex(index, target.first, target.second));
            ++changes;
        } catch (const DbError& e) {
            // Covers an index that appears between the test above and the create, for example from
            // another connection; the wanted result is there, so it is no failure.
            if (!isAlreadyExists(e.serverText()))
                failures << UpgradeFailure{0, QStringLiteral("索引") + index, e.message()};
        }
    }
    // An older PostgreSQL set numbers its approvals by the counter until now.
    try {
        bool made = false;
        ensureApprovalSequence(m_set, &made);
        changes += made ? 1 : 0;
    } catch (const DbError& e) {
        failures << UpgradeFailure{0, QStringLiteral("序列") + approvalSequenceName(), e.message()};
    }
    // Made now, or again after the goods table was rebuilt above.
    try {
        bool made = false;
        ensureGoodsInitialsIndex(m_set, &made);
        changes += made ? 1 : 0;
    } catch (const DbError& e) {
        failures << UpgradeFailure{0, QStringLiteral("索引INDEX_BM_SP_JP"), e.message()};
    }
    try {
        // Runs even if tables above failed, since it writes the dictionary's content and not the
        // actual state of the tables.
        changes += refreshDictionaryCopy();
    } catch (const DbError& e) {
        failures << UpgradeFailure{0, QStringLiteral("表GG_TB_ZB/GG_TB_MX"), e.message()};
    } catch (const schema::SchemaError& e) {
        failures << UpgradeFailure{0, QStringLiteral("表GG_TB_ZB/GG_TB_MX"), e.message()};
    }
    return changes;
}

// Sorts the differences into missing and too narrow columns first and changes the table only
// afterwards, because one column can decide that the whole table is rebuilt. Returns 1 for a
// created or rebuilt table, otherwise the number of columns added or widened. Columns that only
// the set has are no reason for a change.
int AccountSetUpgrade::upgradeTable(const TableDef& t)
{
    const schema::DdlGenerator ddl(m_set.kind());
    if (!m_set.tableExists(t.name)) {
        m_set.exec(ddl.createTable(t));
        return 1;
    }
    const bool inPlace = m_set.dialect().altersColumns();
    QList<ColumnDef> missing;
    QList<ColumnDef> narrow;
    bool rebuild = false;
    for (const ColumnDef& c : t.columns) {
        const auto info = m_set.column(t.name, c.name);
        if (!info) {
            // The exception ends the work on this table before any column was added;
            // bringSchemaUpToDate turns it into a failure entry, which also keeps the version
            // stamp from being written.
            if (c.isIdentity())
                throw DbError(QStringLiteral("表%1缺少自增列%2，不能自动添加").arg(t.name, c.name));
            // SQLite adds no column whose default is not a constant.
            if (!inPlace && !constantDefault(c.defaultClause))
                rebuild = true;
            missing << c;
            continue;
        }
        // Columns only grow. With 50 in the dictionary, a width of 30 is listed and a width of 80
        // stays, so no stored text is cut. A negative width from the database is not compared.
        if (isVarchar(c) && c.width && info->width >= 0 && info->width < *c.width)
            narrow << c;
    }
    if (missing.isEmpty() && narrow.isEmpty())
        return 0;
    // Where columns cannot be altered in place, one narrow column or one computed default is
    // enough for a rebuild, which brings in the missing columns as well. Missing columns with
    // constant defaults alone still take the cheaper path below.
    if (!inPlace && (rebuild || !narrow.isEmpty())) {
        rebuildSqliteTable(t);
        return 1;
    }
    int changes = 0;
    for (const ColumnDef& c : missing) {
        m_set.exec(ddl.addColumn(t.name, addable(c)));
        ++changes;
    }
    for (const ColumnDef& c : narrow) {
        // Reached only where the dialect alters columns. An nvarchar of the dictionary is written
        // as varchar too, since PostgreSQL has no nvarchar type. The width is present because only
        // columns with one were put in this list.
        m_set.exec(QStringLiteral("alter table %1 alter column %2 type varchar(%3)")
                       .arg(Dialect::checkedIdentifier(t.name), Dialect::checkedIdentifier(c.name))
                       .arg(*c.width));
        ++changes;
    }
    return changes;
}

// Opens no transaction of its own, so it has to be called inside one: between the rename and the
// final insert the rows exist only in the table that was moved aside.
void AccountSetUpgrade::rebuildSqliteTable(const TableDef& t)
{
    // The old table moves aside, the new one is made from the dictionary,
    // columns the dictionary does not know (the extra line columns) are
    // carried over, then the rows; a failure rolls the caller's transaction
    // back and leaves the table as it was.
    const QString name = Dialect::checkedIdentifier(t.name);
    const QString old = Dialect::checkedIdentifier(t.name + QStringLiteral("_UPGRADE_OLD"));
    struct Existing {
        QString name, type, defaultValue;
    };
    QList<Existing> existing;
    {
        // Read before the rename, because afterwards the name belongs to the new table. The inner
        // scope also ends the query before the table is altered; SQLite can refuse to drop a table
        // while a statement is still open.
        db::Query q = m_set.query(QStringLiteral("select name, type, dflt_value from pragma_table_info(?)"), {t.name});
        while (q.next())
            existing << Existing{q.value(0).toString(), q.value(1).toString(), q.value(2).toString()};
    }
    // The rename below would fail if a table of this name were already there.
    m_set.exec(QStringLiteral("drop table if exists ") + old);
    m_set.exec(QStringLiteral("alter table %1 rename to %2").arg(name, old));
    // Not a branch: this rebuild runs on SQLite only.
    const schema::DdlGenerator ddl(DbKind::SQLite);
    m_set.exec(ddl.createTable(t));
    // The type text is put into the statement as it stands, so only plain forms such as
    // "VARCHAR(30)" or "DECIMAL(18, 2)" are taken. Another text is left out and the column is
    // added without a type, which SQLite allows.
    static const QRegularExpression typeWord(QStringLiteral("^[A-Za-z ]+(\\(\\s*\\d+\\s*(,\\s*\\d+\\s*)?\\))?$"));
    QStringList copied;
    for (const Existing& e : existing) {
        const QString column = Dialect::checkedIdentifier(e.name);
        // Only the type and a constant default are carried over for such a column. A NOT NULL is
        // not, as SQLite refuses to add one without a default.
        if (!t.column(e.name)) {
            QString definition = column;
            if (typeWord.match(e.type).hasMatch())
                definition += u' ' + e.type;
            if (!e.defaultValue.isEmpty() && constantDefault(e.defaultValue))
                definition += QStringLiteral(" default ") + e.defaultValue;
            m_set.exec(QStringLiteral("alter table %1 add column %2").arg(name, definition));
        }
        copied << column;
    }
    // Both sides use the same list of names, so the new table may order its columns differently.
    // Columns that are new in the dictionary are not in the list and take their defaults.
    m_set.exec(QStringLiteral("insert into %1(%3) select %3 from %2").arg(name, old, copied.join(u',')));
    m_set.exec(QStringLiteral("drop table ") + old);
}

int AccountSetUpgrade::refreshDictionaryCopy()
{
    const QString zb = QStringLiteral("GG_TB_ZB");
    const QString mx = QStringLiteral("GG_TB_MX");
    if (!m_set.tableExists(zb) || !m_set.tableExists(mx))
        return 0;
    // Comparing first keeps a current copy untouched and the change count at 0 when there is
    // nothing to do.
    if (sameDictionary(schema::SchemaDictionary::fromDatabase(m_set, zb, mx), m_dict))
        return 0;
    // Both deletes and the new rows belong together: if writing fails, the old copy comes back
    // instead of two empty tables.
    Transaction tr(m_set);
    m_set.exec(QStringLiteral("delete from GG_TB_ZB"));
    m_set.exec(QStringLiteral("delete from GG_TB_MX"));
    m_dict.writeToDatabase(m_set, zb, mx, false);
    tr.commit();
    return 1;
}

// --- the script -----------------------------------------------------------------------

int AccountSetUpgrade::runScript(const QString& script, QList<UpgradeFailure>& failures)
{
    int changes = 0;
    // Statements before the first section line go to the account set.
    Database* target = &m_set;
    const QStringList lines = script.split(u'\n');
    for (int i = 0; i < lines.size(); ++i) {
        QString line = lines[i];
        // Scripts with Windows line ends leave a \r after the split; without this cut the exact
        // comparisons with [ZT] and [DB] below would not match.
        if (line.endsWith(u'\r'))
            line.chop(1);
        if (line == QLatin1String("[ZT]")) {
            target = m_registry;
            continue;
        }
        if (line == QLatin1String("[DB]")) {
            target = &m_set;
            continue;
        }
        const QString statement = line.trimmed();
        // With a null registry every statement after [ZT] ends here, until a [DB] line sets the
        // target again.
        if (statement.isEmpty() || statement.startsWith(QLatin1String("--")) || !target)
            continue;
        try {
            // No transaction surrounds the script: each statement stands by itself, and an error
            // leaves the effects of the earlier ones in place while the later ones still run.
            const int rows = target->exec(statement);
            // A negative row count must not lower the total.
            if (rows > 0)
                changes += rows;
        } catch (const DbError& e) {
            if (!isAlreadyExists(e.serverText()))
                failures << UpgradeFailure{i + 1, statement, e.message()};
        }
    }
    return changes;
}

// --- the print-format folders ---------------------------------------------------------

int AccountSetUpgrade::arrangePrintFormatFolders()
{
    int changes = 0;
    // Pairs each format table with the folder of its files. A format named 转账单 in GG_PZ has its
    // files moved from PrintFormatDJ/转账单 to PrintFormatDJ/自定义打印格式/转账单.
    const QList<std::pair<QString, QString>> kinds = {
        {QStringLiteral("GG_PZ"), QStringLiteral("PrintFormatDJ")},
        {QStringLiteral("GG_BB"), QStringLiteral("PrintFormatBB")},
    };
    for (const auto& [table, folder] : kinds) {
        if (!m_set.column(table, QStringLiteral("FullName")))
            continue;
        const QDir base(m_home + u'/' + folder);
        const QString custom = base.filePath(QStringLiteral("自定义打印格式"));
        // Only folders that are really created count as changes, so a second run over arranged
        // folders adds nothing.
        if (!QFileInfo(custom).isDir() && QDir().mkpath(custom))
            ++changes;
        QStringList names;
        db::Query q = m_set.query(QStringLiteral("select FullName from %1 order by ID").arg(table));
        while (q.next())
            names << q.text(QStringLiteral("FullName")).trimmed();
        names.removeDuplicates();
        for (const QString& n : names) {
            if (!plainFolderName(n))
                continue;
            const QString target = QDir(custom).filePath(n);
            if (!QFileInfo(target).isDir() && QDir().mkpath(target))
                ++changes;
            const QString source = base.filePath(n);
            if (!QFileInfo(source).isDir())
                continue;
            const QDir from(source);
            for (const QString& f : from.entryList(QDir::Files | QDir::Hidden)) {
                const QString to = QDir(target).filePath(f);
                // A file already at the new place wins and is not overwritten. The old one then
                // stays where it is, and its folder survives the rmdir below because it is not
                // empty.
                if (!QFileInfo::exists(to) && QFile::rename(from.filePath(f), to))
                    ++changes;
            }
            QDir().rmdir(source); // only when it is empty now
        }
    }
    return changes;
}

// --- the stamp ---------------------------------------------------------------------------

int AccountSetUpgrade::addMissingSeedRows(const QString& table, const QList<QStringList>& keys,
                                           QList<UpgradeFailure>& failures, const QStringList& fillEmpty)
{
    // Each entry of keys is an alternative way to recognise a row, while the columns inside one
    // entry must match together. With {{ShortName}, {ID}}, a shipped row counts as present if
    // either its ShortName or its ID is found. Without the shipped file or the table there is
    // nothing to do, and no failure is recorded.
    const QString path = m_home + QStringLiteral("/ShareDATA/") + table + QStringLiteral(".dat");
    if (!QFileInfo::exists(path) || !m_set.tableExists(table))
        return 0;
    int changes = 0;
    try {
        const TableFile file = TableFile::read(path);
        QList<QList<int>> keyColumns;
        for (const QStringList& key : keys) {
            QList<int> columns;
            for (const QString& name : key)
                columns << file.columnIndex(name);
            // A file without one of the key columns cannot be matched against the set, so the
            // table is skipped before any row is read or written.
            if (columns.contains(-1))
                return 0;
            keyColumns << columns;
        }
        QList<int> fill;
        for (const QString& name : fillEmpty)
            fill << file.columnIndex(name);
        // One absent fill column switches off the filling only; missing rows are still inserted.
        if (fill.contains(-1))
            fill.clear();
        Transaction t(m_set);
        for (const QVariantList& row : file.rows) {
            bool present = false;
            for (int k = 0; k < keys.size() && !present; ++k) {
                QStringList test;
                QVariantList values;
                for (int i = 0; i < keys[k].size(); ++i) {
                    test << keys[k][i] + QStringLiteral("=?");
                    values << row[keyColumns[k][i]];
                }
                present = m_set.scalar(QStringLiteral("select count(*) from %1 where %2").arg(table, test.join(QStringLiteral(" and "))),
                                       values).toInt() > 0;
            }
            if (present) {
                // A row the set has (by the first key) whose first fill column
                // is still NULL takes the shipped values.
                if (!fill.isEmpty() && !row[fill.first()].isNull()) {
                    QStringList set, test;
                    QVariantList values;
                    for (int i = 0; i < fill.size(); ++i) {
                        set << fillEmpty[i] + QStringLiteral("=?");
                        values << row[fill[i]];
                    }
                    // The update uses the first key even when a later key found the row. A row
                    // that matches by ID but has another ShortName is therefore not filled. The
                    // key values are appended after the fill values, in the order of the question
                    // marks.
                    for (int i = 0; i < keys[0].size(); ++i) {
                        test << keys[0][i] + QStringLiteral("=?");
                        values << row[keyColumns[0][i]];
                    }
                    // The first fill column decides for all of them: once it holds a value, none
                    // of the others is written.
                    changes += m_set.exec(QStringLiteral("update %1 set %2 where %3 and %4 is null")
                                              .arg(table, set.join(u','), test.join(QStringLiteral(" and ")), fillEmpty.first()),
                                          values);
                }
                continue;
            }
            db::Values values;
            for (int c = 0; c < file.columns.size(); ++c)
                values.append({file.columns[c].name, row[c]});
            m_set.insertRow(table, values);
            ++changes;
        }
        t.commit();
    } catch (const DbError& e) {
        failures << UpgradeFailure{0, QStringLiteral("表") + table, e.message()};
        // Returns 0 and not the count so far, as the rollback has taken back every row of this
        // table.
        return 0;
    } catch (const TableFileError& e) {
        failures << UpgradeFailure{0, QStringLiteral("表") + table, QString::fromUtf8(e.what())};
        return 0;
    }
    return changes;
}

int AccountSetUpgrade::addMissingConditionItems(QList<UpgradeFailure>& failures)
{
    // BB and XH form one key together, so the same XH under another BB is a different item. No
    // fill columns are given, so existing items keep their content.
    return addMissingSeedRows(QStringLiteral("GG_CXXM"), {{QStringLiteral("BB"), QStringLiteral("XH")}}, failures);
}

int AccountSetUpgrade::addMissingPrintFormats(QList<UpgradeFailure>& failures)
{
    int changes = 0;
    // Two separate keys: a format is inserted only if both its ShortName and its ID are unused.
    // FileData decides whether an existing row is filled, and AddDate goes along with it.
    for (const QString& table : {QStringLiteral("GG_PZ"), QStringLiteral("GG_BB")})
        changes += addMissingSeedRows(table, {{QStringLiteral("ShortName")}, {QStringLiteral("ID")}}, failures,
                                      {QStringLiteral("FileData"), QStringLiteral("AddDate")});
    return changes;
}

int AccountSetUpgrade::seedEmptyStatementDefinitions(QList<UpgradeFailure>& failures)
{
    int changes = 0;
    for (const QString& table : {QStringLiteral("GG_LRB"), QStringLiteral("GG_ZCFZB")}) {
        const QString path = m_home + QStringLiteral("/ShareDATA/") + table + QStringLiteral(".dat");
        if (!QFileInfo::exists(path) || !m_set.tableExists(table))
            continue;
        try {
            // Only a completely empty table is filled. A single row is enough to leave the
            // definitions as they are, since seed rows mixed with existing ones would not give one
            // consistent statement.
            if (m_set.scalar(QStringLiteral("select count(*) from ") + table).toInt() > 0)
                continue;
            const TableFile file = TableFile::read(path);
            Transaction t(m_set);
            for (const QVariantList& row : file.rows) {
                db::Values values;
                for (int c = 0; c < file.columns.size(); ++c)
                    values.append({file.columns[c].name, row[c]});
                m_set.insertRow(table, values);
                ++changes;
            }
            t.commit();
        } catch (const DbError& e) {
            failures << UpgradeFailure{0, QStringLiteral("表") + table, e.message()};
        } catch (const TableFileError& e) {
            failures << UpgradeFailure{0, QStringLiteral("表") + table, QString::fromUtf8(e.what())};
        }
    }
    return changes;
}

int AccountSetUpgrade::stampVersion()
{
    if (!m_set.column(QStringLiteral("GG_XTBL"), QStringLiteral("SoftVersion")))
        return 0;
    const QString version = QLatin1String(kProgramVersion);
    // The IDs are collected first and the updates follow after the query has gone out of scope, so
    // no row is changed while the same table is being read.
    QVariantList ids;
    {
        db::Query q = m_set.query(QStringLiteral("select ID, SoftVersion from GG_XTBL"));
        while (q.next()) {
            const QString stamp = q.text(QStringLiteral("SoftVersion")).trimmed();
            // A stamp of another kind, the same version or a newer program's
            // stays as it is.
            const bool ours = stamp.isEmpty() || stamp.startsWith(QLatin1String("Ver"));
            if (ours && stamp != version && !versionStampIsNewer(stamp))
                ids << q.value(0);
        }
    }
    // One transaction for all rows, so an error leaves every stamp at its old value.
    Transaction tr(m_set);
    for (const QVariant& id : ids)
        m_set.exec(QStringLiteral("update GG_XTBL set SoftVersion=? where ID=?"), {version, id});
    tr.commit();
    return int(ids.size());
}

// --- the whole run ---------------------------------------------------------------------------

UpgradeReport AccountSetUpgrade::run(const QString& script)
{
    UpgradeReport r;
    // Whichever login runs it, what the upgrade creates belongs to the set's
    // owner group.
    std::optional<OwnerRole> owner;
    try {
        // The object stays alive until run() returns, so all later stages work under it. If it
        // cannot be set up, the run ends before anything in the set was changed.
        owner.emplace(m_set);
    } catch (const DbError& e) {
        r.failures << UpgradeFailure{0, QStringLiteral("账套所有者角色"), e.message()};
        return r;
    }
    r.changes += bringSchemaUpToDate(r.failures);
    // Runs even when the schema step recorded failures, so that one report shows the problems of
    // all stages together.
    r.changes += runScript(script, r.failures);
    m_set.clearStatementCache(); // statements prepared before the tables changed
    r.changes += addMissingConditionItems(r.failures);
    r.changes += addMissingPrintFormats(r.failures);
    r.changes += seedEmptyStatementDefinitions(r.failures);
    r.changes += arrangePrintFormatFolders();
    // One failure from any stage keeps the old version stamp. The changes made so far remain and
    // are still counted in the report.
    if (!r.failures.isEmpty())
        return r;
    try {
        r.changes += stampVersion();
        // Also true when no row needed a new stamp; it says that the step went through, not that
        // something was written.
        r.stamped = true;
    } catch (const DbError& e) {
        r.failures << UpgradeFailure{0, QStringLiteral("GG_XTBL.SoftVersion"), e.message()};
    }
    return r;
}

QString AccountSetUpgrade::failureText(const UpgradeReport& report)
{
    QStringList parts;
    // Keeps the message box readable: with 13 failures the first ten are listed and the closing
    // line gives the total of 13.
    const int shown = qMin(int(report.failures.size()), 10);
    for (int i = 0; i < shown; ++i) {
        const UpgradeFailure& f = report.failures[i];
        const QString where = f.line > 0 ? QStringLiteral("第%1行：").arg(f.line) : QString();
        parts << where + f.statement + QStringLiteral("\n原因：") + f.reason;
    }
    if (report.failures.size() > shown)
        parts << QStringLiteral("……共%1处错误").arg(report.failures.size());
    return QStringLiteral("账套升级失败！数据库版本没有更新。\n\n") + parts.join(QStringLiteral("\n\n"));
}

// Success depends on the failure list alone, so a run that found nothing to change also reports
// success and returns true.
bool AccountSetUpgrade::runAndReport(const QString& script, Interaction& ui)
{
    const UpgradeReport r = run(script);
    if (!r.failures.isEmpty()) {
        ui.message(QStringLiteral("提示："), failureText(r), MsgIcon::Warning);
        return false;
    }
    ui.message(QStringLiteral("提示："), QStringLiteral("账套升级成功！"), MsgIcon::Information);
    return true;
}

} // namespace lc::accountset
