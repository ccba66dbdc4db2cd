/*
 * Supplies the steps from which an exchange between the main database and SQLite files is built.
 * The catalogue in GG_TB_ZB tells which tables take part and which are ticked; ExchangeConnections
 * makes or opens the file, creates its tables and links to the head office server. A table has to
 * exist in the target before copyRows can fill it, since the target's columns decide what is
 * copied. markExchangeFile stamps a file's kind and exchangeFileKind reads it back.
 * ExchangeConnections reports database errors to the user and returns null or false, while the
 * catalogue, store and copy functions leave them to the caller.
 */
#include "interchange/ExchangeFiles.h"
#include "core/db/DbError.h"

#include "accountset/AccountSetCreator.h"
#include "core/Interaction.h"
#include "core/LoginState.h"
#include "core/Registry.h"
#include "core/Station.h"
#include "core/db/Dialect.h"
#include "core/db/Transaction.h"
#include "core/schema/DdlGenerator.h"
#include "core/schema/SchemaDictionary.h"
#include "interchange/ExchangeSettings.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

namespace lc::interchange {

using db::Dialect;

namespace {
const QString Caption = QStringLiteral("提示：");

} // namespace

bool isHeadOfficePage(ExchangePage page)
{
    return page == ExchangePage::StoreReceipt || page == ExchangePage::BaseExport;
}

// StoreReceipt passes both this test and isHeadOfficePage; StoreExport passes this one alone, and
// BaseExport the other alone.
bool isBusinessPage(ExchangePage page)
{
    return page == ExchangePage::StoreReceipt || page == ExchangePage::StoreExport;
}

// --- the catalogue -----------------------------------------------------------------

QList<CatalogueRow> ExchangeCatalogue::rows(bool business)
{
    // Business tables are type '2' with a non-empty flag; coalesce makes a null flag count as
    // empty. Base tables are type '1', whatever their flag.
    const QString where = business ? QStringLiteral("length(coalesce(UpDownFlag,''))>0 and IsType='2'")
                                   : QStringLiteral("IsType='1'");
    const QString select = QStringLiteral("select TableName,DisplayName,BillName,UpDownFlag,IsExecute from GG_TB_ZB where ")
                           + where + QStringLiteral(" order by ID,TableName");
    // Loading the list also writes to it, so the read and the corrections share one transaction.
    // The update's condition leaves rows alone whose tick is set and whose caption already
    // matches.
    db::Transaction tr(m_db);
    QList<CatalogueRow> out;
    {
        // The enclosing block ends the query before the updates run on the same connection.
        db::Query q = m_db.query(select);
        while (q.next()) {
            CatalogueRow r;
            r.tableName = q.text(QStringLiteral("TableName")).trimmed();
            r.displayName = q.text(QStringLiteral("DisplayName"));
            const QString billName = q.text(QStringLiteral("BillName")).trimmed();
            const QString tick = q.text(QStringLiteral("IsExecute")).trimmed();
            r.upDownFlag = q.text(QStringLiteral("UpDownFlag")).trimmed();
            // Anything but 'T', null included, reads as not ticked.
            r.ticked = tick == QLatin1String("T");
            // A non-empty BillName replaces the caption, and the update below then stores it as
            // DisplayName.
            if (!billName.isEmpty() && billName != r.displayName)
                r.displayName = billName;
            out << r;
        }
    }
    // Store what the list shows: an empty tick as 'F', the bill caption as
    // the table's caption.
    for (const CatalogueRow& r : out)
        m_db.exec(QStringLiteral("update GG_TB_ZB set IsExecute=?, DisplayName=? where TableName=? and "
                                 "(IsExecute is null or IsExecute='' or DisplayName is null or DisplayName<>?)"),
                  {r.ticked ? QStringLiteral("T") : QStringLiteral("F"), r.displayName, r.tableName, r.displayName});
    tr.commit();
    return out;
}

void ExchangeCatalogue::setTicked(const QString& table, bool ticked)
{
    // Written at once, in the same 'T' and 'F' that rows() reads back.
    m_db.exec(QStringLiteral("update GG_TB_ZB set IsExecute=? where TableName=?"),
              {ticked ? QStringLiteral("T") : QStringLiteral("F"), table});
}

QVector<ExchangedTable> ExchangeCatalogue::exchanged(const QList<CatalogueRow>& rows)
{
    QVector<ExchangedTable> out;
    // Keeps the order of the given rows, which rows() sorts by ID and then table name.
    for (const CatalogueRow& r : rows)
        if (r.ticked)
            out.push_back({r.tableName, r.displayName, r.upDownFlag});
    return out;
}

// --- stores ------------------------------------------------------------------------

QList<StoreRow> loadStores(db::Database& main)
{
    QList<StoreRow> out;
    db::Query q = main.query(QStringLiteral("select BM,MC,CC,DataFile from BM_CK order by BM"));
    while (q.next()) {
        StoreRow s;
        // The trimmed code is also the key with which saveStoreFiles finds the store again.
        s.code = q.text(QStringLiteral("BM")).trimmed();
        s.name = q.text(QStringLiteral("MC")).trimmed();
        s.level = int(q.integer(QStringLiteral("CC")));
        s.dataFile = q.text(QStringLiteral("DataFile")).trimmed();
        out << s;
    }
    return out;
}

void saveStoreFiles(db::Database& main, const QList<StoreRow>& stores)
{
    // One commit covers all the stores. A store with a blank path is skipped, so its stored
    // DataFile stays as it is.
    db::Transaction tr(main);
    for (const StoreRow& s : stores)
        if (!s.dataFile.trimmed().isEmpty())
            main.exec(QStringLiteral("update BM_CK set DataFile=? where BM=?"), {s.dataFile.trimmed(), s.code});
    tr.commit();
}

// --- connections and files ---------------------------------------------------------

std::unique_ptr<db::Database> ExchangeConnections::createFile(const QString& path)
{
    try {
        // An existing file is deleted first, so no old tables or kind mark survive. If it cannot
        // be deleted, the throw lands in the catch below and is reported like a failed open.
        if (QFileInfo::exists(path) && !QFile::remove(path))
            throw db::DbError(QStringLiteral("无法删除旧文件") + path);
        db::ConnectionSpec spec = db::ConnectionSpec::sqlite(path, true);
        spec.writeAheadLog = false; // one file to carry, nothing beside it
        auto file = std::make_unique<db::Database>(spec);
        file->open();
        return file;
    } catch (const db::DbError& e) {
        m_ui.message(Caption, QStringLiteral("创建数据库失败！原因：") + e.message(), MsgIcon::Warning);
        return nullptr;
    }
}

std::unique_ptr<db::Database> ExchangeConnections::openFile(const QString& path)
{
    try {
        db::ConnectionSpec spec = db::ConnectionSpec::sqlite(path, false);
        spec.writeAheadLog = false;
        auto file = std::make_unique<db::Database>(spec);
        // SQLite does not read a file's content on opening, so a file that is no database shows
        // itself only at the first read, which is the count below.
        file->open();
        file->scalar(QStringLiteral("select count(*) from sqlite_master")); // refuses a file of another kind
        return file;
    } catch (const db::DbError& e) {
        m_ui.message(Caption, QStringLiteral("数据库链接失败！原因：") + e.message());
        return nullptr;
    }
}

// Rebuilds one table in the file from the data dictionary. Failures, an unknown table among them,
// end in a message and false.
bool ExchangeConnections::createTable(db::Database& file, const QString& table)
{
    try {
        // Loaded from the main database on first use and kept for later tables, so dictionary
        // changes made after that are not seen by this object.
        if (!m_dictionary)
            m_dictionary = std::make_unique<schema::SchemaDictionary>(schema::SchemaDictionary::fromDatabase(
                m_main, QStringLiteral("GG_TB_ZB"), QStringLiteral("GG_TB_MX")));
        const schema::TableDef* def = m_dictionary->table(table);
        if (!def || def->columns.isEmpty())
            throw db::DbError(QStringLiteral("数据字典中没有表") + table);
        // The DDL follows the engine of the target file, which may differ from that of the main
        // database.
        const schema::DdlGenerator ddl(file.kind());
        // Dropping first lets the call be repeated on the same file, at the cost of the rows the
        // table held.
        file.exec(ddl.dropTableIfExists(def->name));
        file.exec(ddl.createTable(*def));
        // The extra line columns the set was made with travel as well.
        if (accountset::AccountSetCreator::extraColumnTables().contains(def->name, Qt::CaseInsensitive)) {
            // Matches C followed by digits alone. The highest number counts, not how many columns
            // there are: C1, C2 and C12 give 12, while CMFB does not match and is looked for
            // separately.
            static const QRegularExpression extra(QStringLiteral("^C(\\d+)$"), QRegularExpression::CaseInsensitiveOption);
            int count = 0;
            bool hasCmfb = false;
            for (const db::ColumnInfo& c : m_main.columns(def->name)) {
                const auto m = extra.match(c.name);
                if (m.hasMatch())
                    count = qMax(count, m.captured(1).toInt());
                hasCmfb = hasCmfb || c.name.compare(QLatin1String("CMFB"), Qt::CaseInsensitive) == 0;
            }
            // With CMFB present but no numbered column, the call is still made, with a count of 0.
            if (hasCmfb || count > 0)
                accountset::AccountSetCreator::addExtraLineColumns(file, def->name, count);
        }
        return true;
    } catch (const std::exception& e) {
        const QString reason = db::failureText(e);
        m_ui.message(Caption, QStringLiteral("创建") + table + QStringLiteral("失败！原因：") + reason + QStringLiteral("。"),
                     MsgIcon::Warning);
        return false;
    }
}

std::unique_ptr<db::Database> ExchangeConnections::connectHeadOffice(const ExchangeSettings& settings,
                                                                      const LoginState& state, const IniFile& defaultIni)
{
    QString server = settings.server.trimmed();
    const QString dbName = settings.dbName.trimmed();
    // Both names are required; when both are blank, the message names the server.
    if (server.isEmpty() || dbName.isEmpty()) {
        m_ui.message(Caption, QStringLiteral("[") + (server.isEmpty() ? QStringLiteral("服务器") : QStringLiteral("数据库"))
                                  + QStringLiteral("]还没有配置！"));
        return nullptr;
    }
    // Works on the whole server text, before it is split into host and port. A non-zero result
    // ends the attempt.
    if (resolveServerDynIp(server, state.serviceBaseUrl, serviceTimeoutMs(defaultIni)) != 0)
        return nullptr;
    const auto [host, port] = Registry::splitServerName(server);
    // Without a user name the password stays empty and databasePassword is not asked.
    const QString password =
        settings.user.isEmpty() ? QString() : databasePassword(settings.user, settings.password, defaultIni);
    // A port of 0 or less becomes 5432, PostgreSQL's default. The open link belongs to the caller.
    try {
        auto link = std::make_unique<db::Database>(
            db::ConnectionSpec::postgres(host, port > 0 ? port : 5432, dbName, settings.user, password));
        link->open();
        return link;
    } catch (const db::DbError& e) {
        m_ui.message(Caption, QStringLiteral("数据库链接失败！原因：") + e.message());
        return nullptr;
    }
}

// --- the kind of a file ------------------------------------------------------------

namespace {
// The marks in the application id of an exchange file's SQLite header.
constexpr qint64 BusinessMark = 0x4C435342; // a store's business data
// SQLite keeps the application id as a signed 32-bit number. Both marks lie below 0x80000000, so
// they read back unchanged.
constexpr qint64 BaseMark = 0x4C43424A;     // the head office's base data
} // namespace

void markExchangeFile(db::Database& file, ExchangeFileKind kind)
{
    // Any other kind writes 0, SQLite's own default, so the file counts as unmarked and
    // exchangeFileKind judges it by its tables.
    const qint64 mark = kind == ExchangeFileKind::Business ? BusinessMark
                        : kind == ExchangeFileKind::Base   ? BaseMark
                                                           : 0;
    file.exec(QStringLiteral("pragma application_id=") + QString::number(mark));
}

// Trusts the mark when there is one and otherwise compares the file's tables with the catalogue in
// the main database.
ExchangeFileKind exchangeFileKind(db::Database& main, db::Database& file)
{
    const qint64 mark = file.scalar(QStringLiteral("pragma application_id")).toLongLong();
    if (mark == BusinessMark)
        return ExchangeFileKind::Business;
    if (mark == BaseMark)
        return ExchangeFileKind::Base;
    // Names are trimmed and upper-cased here and in the catalogue loop, so the comparison ignores
    // case.
    QSet<QString> held;
    {
        db::Query q = file.query(QStringLiteral("select name from sqlite_master where type='table'"));
        while (q.next())
            held.insert(q.value(0).toString().trimmed().toUpper());
    }
    if (held.isEmpty())
        return ExchangeFileKind::Empty;
    // Tables either kind may carry: price bills go with the base data, new
    // partners and cards with a store's bills.
    static const QSet<QString> shared = {QStringLiteral("TJD_ZB"), QStringLiteral("BM_WLDW"), QStringLiteral("HY_CARD")};
    // A base table is only remembered, because a business table later in the catalogue still
    // decides. A file with one of each is Business in whichever order they come.
    bool base = false;
    db::Query q = main.query(QStringLiteral("select TableName,IsType,UpDownFlag from GG_TB_ZB"));
    while (q.next()) {
        const QString table = q.text(QStringLiteral("TableName")).trimmed().toUpper();
        if (!held.contains(table) || shared.contains(table))
            continue;
        const QString type = q.text(QStringLiteral("IsType")).trimmed();
        // Same rule as the business list of rows(): type '2' without a flag decides nothing.
        if (type == QLatin1String("2") && !q.text(QStringLiteral("UpDownFlag")).trimmed().isEmpty())
            return ExchangeFileKind::Business;
        base = base || type == QLatin1String("1");
    }
    // Either is left for files whose tables are all shared, unknown to the catalogue or undecided
    // by it.
    return base ? ExchangeFileKind::Base : ExchangeFileKind::Either;
}

// --- the row copy ------------------------------------------------------------------

int copyRows(db::Database& source, db::Database& target, const QString& table, const QString& condition,
             const db::Params& params)
{
    // Table and column names are joined into the SQL text, so they are checked first. The
    // condition is appended as given: it needs its own leading space and "where", with values
    // passed through params.
    const QString name = Dialect::checkedIdentifier(table);
    // Copies the columns both sides have, in the target's order. With A, B, C in the target and A,
    // C, D in the source, A and C are copied, B is not supplied and D is dropped.
    QStringList columns;
    for (const db::ColumnInfo& c : target.columns(name))
        if (source.column(name, c.name))
            columns << Dialect::checkedIdentifier(c.name);
    // No common column gives 0, the same result as a source without matching rows.
    if (columns.isEmpty())
        return 0;
    db::BulkInserter insert(target, name, columns);
    int count = 0;
    db::Query q = source.query(QStringLiteral("select ") + columns.join(u',') + QStringLiteral(" from ") + name
                                   + condition,
                               params);
    QVariantList row;
    row.reserve(columns.size());
    while (q.next()) {
        row.clear();
        // Values go by position, which works because the select and the inserter use the same
        // column list.
        for (int i = 0; i < columns.size(); ++i)
            row << q.value(i);
        insert.add(row);
        ++count;
    }
    // Hands over rows the inserter may still hold; without it the end of the table could be
    // missing. No transaction is opened here, so that is up to the caller.
    insert.flush();
    return count;
}

} // namespace lc::interchange
