#include "accountset/AccountSetCreator.h"
#include "core/db/DbError.h"

#include "core/Interaction.h"
#include "core/LoginState.h"
#include "core/Lookups.h"
#include "core/ServerClock.h"
#include "core/db/Transaction.h"
#include "core/schema/DdlGenerator.h"
#include "engines/ApprovalOrder.h"
#include "masterdata/GoodsLookups.h"
#include "platform/SafeWrite.h"
#include "platform/TableFile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>

namespace lc::accountset {

using db::Database;
using db::DbError;
using db::DbKind;
using db::Dialect;
using db::Transaction;

namespace {
}

AccountSetCreator::AccountSetCreator(const schema::SchemaDictionary& dictionary, Interaction& ui)
    : m_dict(dictionary), m_ui(ui)
{
}

const QStringList& AccountSetCreator::extraColumnTables()
{
    static const QStringList tables = {
        QStringLiteral("DHD_MX"), QStringLiteral("RKD_MX"), QStringLiteral("THD_MX"), QStringLiteral("XDD_MX"),
        QStringLiteral("XSD_MX"), QStringLiteral("XTD_MX"), QStringLiteral("BHD_MX"), QStringLiteral("SFD_MX"),
        QStringLiteral("BSD_MX"), QStringLiteral("BYD_MX"), QStringLiteral("DBD_MX"), QStringLiteral("PDD_MX"),
        QStringLiteral("PDD_FB"), QStringLiteral("QCKCD_MX"), QStringLiteral("KC_KCDTB")};
    return tables;
}

QString AccountSetCreator::sampleTables()
{
    return QStringLiteral("BM_SP,BM_CP,BM_YP,BM_SCCJ,BM_WLDW,BM_GHS,BM_DWLB,BM_GHSLB,BM_SPLB,BM_CPLB,BM_YPLB");
}

const QList<std::pair<QString, std::pair<QString, QString>>>& AccountSetCreator::fixedIndexes()
{
    static const QList<std::pair<QString, std::pair<QString, QString>>> list = [] {
        QList<std::pair<QString, std::pair<QString, QString>>> l = {
            {QStringLiteral("INDEX_BM_YP_JP"), {QStringLiteral("BM_YP"), QStringLiteral("JP")}},
            {QStringLiteral("INDEX_BM_SP_JP"), {QStringLiteral("BM_SP"), QStringLiteral("JP")}},
            {QStringLiteral("INDEX_BM_SP_HH"), {QStringLiteral("BM_SP"), QStringLiteral("HH")}},
            {QStringLiteral("INDEX_BM_YP_TM"), {QStringLiteral("BM_YP"), QStringLiteral("TM")}},
            {QStringLiteral("INDEX_BM_SP_TM"), {QStringLiteral("BM_SP"), QStringLiteral("TM")}},
            // The goods window's tree finds the categories of goods that have
            // no category row through it, without reading every goods row.
            {QStringLiteral("INDEX_BM_SP_LB"), {QStringLiteral("BM_SP"), QStringLiteral("LB")}},
            // The partner windows' trees the same way, within one kind of partner.
            {QStringLiteral("INDEX_BM_WLDW_DWLX_LB"), {QStringLiteral("BM_WLDW"), QStringLiteral("DWLX,LB")}},
            {QStringLiteral("INDEX_BM_CP_TM"), {QStringLiteral("BM_CP"), QStringLiteral("TM")}},
            {QStringLiteral("INDEX_XSD_ZB_ZDR"), {QStringLiteral("XSD_ZB"), QStringLiteral("ZDR")}},
            {QStringLiteral("INDEX_XTD_ZB_ZDR"), {QStringLiteral("XTD_ZB"), QStringLiteral("ZDR")}},
            {QStringLiteral("INDEX_GG_QX_ZJF"), {QStringLiteral("GG_QX"), QStringLiteral("ZJF")}},
            {QStringLiteral("INDEX_XSD_ZB_DWBM"), {QStringLiteral("XSD_ZB"), QStringLiteral("DWBM")}},
            // Sale pricing: a line's special price by goods, a member's card in use.
            {QStringLiteral("INDEX_TJD_MX_SPBM"), {QStringLiteral("TJD_MX"), QStringLiteral("SPBM")}},
            {QStringLiteral("INDEX_HY_CARD_KHBM"), {QStringLiteral("HY_CARD"), QStringLiteral("KHBM")}},
            // A serial's stock rows in every warehouse and colour (the repeated-serial
            // check of each stock posting) and a scanned serial's row (serial first).
            {QStringLiteral("INDEX_KC_KCDTB_CHKH_SPBM"), {QStringLiteral("KC_KCDTB"), QStringLiteral("CHKH,SPBM")}},
            // Vouchers: the query lists them by date and id; a bill's stamp
            // finds its vouchers by number, the numbering reads the highest.
            {QStringLiteral("INDEX_JZPZ_ZB_RQ_ID"), {QStringLiteral("JZPZ_ZB"), QStringLiteral("RQ,ID")}},
            {QStringLiteral("INDEX_JZPZ_ZB_PZH"), {QStringLiteral("JZPZ_ZB"), QStringLiteral("PZH")}},
            // The ledgers and statements: audited vouchers by date, and their
            // lines with every column the balances sum (the sums are read from
            // the index alone); one account's lines by each level's code.
            {QStringLiteral("INDEX_JZPZ_ZB_RQ"), {QStringLiteral("JZPZ_ZB"), QStringLiteral("RQ,SH,DJLX,ID")}},
            {QStringLiteral("INDEX_JZPZ_MX_SUMS"),
             {QStringLiteral("JZPZ_MX"), QStringLiteral("ID,KM1BM,KM2BM,KM3BM,KMBM,JFJE,DFJE")}},
            {QStringLiteral("INDEX_JZPZ_MX_KM1BM"), {QStringLiteral("JZPZ_MX"), QStringLiteral("KM1BM,ID")}},
            {QStringLiteral("INDEX_JZPZ_MX_KM2BM"), {QStringLiteral("JZPZ_MX"), QStringLiteral("KM2BM,ID")}},
            {QStringLiteral("INDEX_JZPZ_MX_KM3BM"), {QStringLiteral("JZPZ_MX"), QStringLiteral("KM3BM,ID")}},
        };
        // The purchasing, sales and repair bills: reports and lookups read the
        // headers by date, by partner and date and by warehouse and date, the
        // lines by goods and by serial number (each where the table has the
        // columns: an order has no warehouse, some lines no serial).
        for (const char* kind : {"DHD", "RKD", "THD", "XDD", "XSD", "XTD", "BHD", "WXD"}) {
            const QString k = QLatin1String(kind);
            l.append({QStringLiteral("INDEX_%1_ZB_RQ").arg(k), {k + QStringLiteral("_ZB"), QStringLiteral("RQ")}});
            if (k != QLatin1String("BHD")) // a replenishment request has no partner
                l.append({QStringLiteral("INDEX_%1_ZB_DWBM_RQ").arg(k),
                          {k + QStringLiteral("_ZB"), QStringLiteral("DWBM,RQ")}});
            l.append({QStringLiteral("INDEX_%1_ZB_CKBM_RQ").arg(k), {k + QStringLiteral("_ZB"), QStringLiteral("CKBM,RQ")}});
            l.append({QStringLiteral("INDEX_%1_MX_SPBM").arg(k), {k + QStringLiteral("_MX"), QStringLiteral("SPBM")}});
            l.append({QStringLiteral("INDEX_%1_MX_CHKH").arg(k), {k + QStringLiteral("_MX"), QStringLiteral("CHKH")}});
        }
        // Serial tracking reads every line table with serials through its
        // serial index (the opening stock and the stock bills too).
        for (const char* kind : {"QCKCD", "BSD", "BYD", "DBD", "PDD", "ASS", "CLD"}) {
            const QString k = QLatin1String(kind);
            l.append({QStringLiteral("INDEX_%1_MX_CHKH").arg(k), {k + QStringLiteral("_MX"), QStringLiteral("CHKH")}});
        }
        // The stock movement reports read the stock bills' headers by date and
        // the goods ledger one goods item's lines of every kind.
        for (const char* kind : {"QCKCD", "BSD", "BYD", "DBD", "PDD", "GBD", "TZD"}) {
            const QString k = QLatin1String(kind);
            l.append({QStringLiteral("INDEX_%1_ZB_RQ").arg(k), {k + QStringLiteral("_ZB"), QStringLiteral("RQ")}});
            l.append({QStringLiteral("INDEX_%1_MX_SPBM").arg(k), {k + QStringLiteral("_MX"), QStringLiteral("SPBM")}});
        }
        // The member bills are read by member and date (the consumption
        // record, the redemption history).
        for (const char* kind : {"CZD", "DFD"}) {
            const QString k = QLatin1String(kind);
            l.append({QStringLiteral("INDEX_%1_ZB_DWBM_RQ").arg(k), {k + QStringLiteral("_ZB"), QStringLiteral("DWBM,RQ")}});
        }
        // The shift handover and its views find an operator's bills not yet
        // handed over (SHR, ID_JBD empty) among all his earlier ones.
        for (const char* kind : {"XSD", "XTD", "CZD"}) {
            const QString k = QLatin1String(kind);
            l.append({QStringLiteral("INDEX_%1_ZB_SHR_JBD").arg(k), {k + QStringLiteral("_ZB"), QStringLiteral("SHR,ID_JBD")}});
        }
        // Every kind the vouchers book: the un-make finds the bills stamped
        // with a day's voucher numbers by their stamp (the books' tests keep
        // this list in step with the kinds).
        for (const char* kind : {"DHD", "RKD", "THD", "XDD", "XSD", "XTD", "WXD", "ASS", "DBD", "BSD", "BYD", "PDD", "TZD",
                                 "SKD", "FKD", "HXD", "CZD", "SRD", "ZCD", "ZZD", "FSD", "TXD", "GBD", "GFD", "KBD", "KFD"}) {
            const QString k = QLatin1String(kind);
            l.append({QStringLiteral("INDEX_%1_ZB_PZH").arg(k), {k + QStringLiteral("_ZB"), QStringLiteral("PZH")}});
        }
        return l;
    }();
    return list;
}

bool AccountSetCreator::hasColumns(Database& db, const QString& table, const QString& columns)
{
    for (const QString& c : columns.split(QLatin1Char(',')))
        if (!db.column(table, c.trimmed()))
            return false;
    return true;
}

void AccountSetCreator::addExtraLineColumns(Database& db, const QString& table, int count)
{
    const schema::DdlGenerator ddl(db.kind());
    schema::ColumnDef cmfb;
    cmfb.name = QStringLiteral("CMFB");
    cmfb.type = QStringLiteral("varchar");
    cmfb.width = 200;
    if (!db.column(table, cmfb.name))
        db.exec(ddl.addColumn(table, cmfb));
    for (int k = 1; k <= count; ++k) {
        schema::ColumnDef c;
        c.name = QStringLiteral("C%1").arg(k);
        c.type = QStringLiteral("int");
        if (!db.column(table, c.name))
            db.exec(ddl.addColumn(table, c));
    }
}

void AccountSetCreator::failed(const QString& error)
{
    m_ui.message(kShortPromptCaption, QStringLiteral("创建数据库失败！原因：") + error, MsgIcon::Warning);
}

// --- SQLite -------------------------------------------------------------------

bool AccountSetCreator::createSqlite(const QString& path, const CreationOptions& options)
{
    if (path.trimmed().isEmpty()) {
        m_ui.message(kShortPromptCaption, QStringLiteral("[数据库文件]没有填写！"), MsgIcon::Warning);
        return false;
    }
    if (QFileInfo::exists(path)
        && !m_ui.ask(kShortPromptCaption, QStringLiteral("数据库") + path + QStringLiteral("已存在，您确信要重新创建吗?")))
        return false;

    const QString temp = path + QStringLiteral(".new");
    QDir().mkpath(QFileInfo(path).path());
    QFile::remove(temp);
    bool built = false;
    try {
        db::ConnectionSpec spec = db::ConnectionSpec::sqlite(temp, true);
        spec.writeAheadLog = false;
        Database db(spec);
        db.open();
        built = build(db, options);
        db.close();
    } catch (const DbError& e) {
        QFile::remove(temp);
        failed(e.message());
        return false;
    } catch (const std::exception& e) {
        QFile::remove(temp);
        failed(db::failureText(e));
        return false;
    }
    if (!built) {
        QFile::remove(temp);
        return false;
    }
    // The old file's journal files must not outlive it; the file itself is
    // replaced in one step (the new one was created 0600 by Database::open).
    for (const QString& suffix : {QStringLiteral("-wal"), QStringLiteral("-shm")})
        QFile::remove(path + suffix);
    if (std::rename(QFile::encodeName(temp).constData(), QFile::encodeName(path).constData()) != 0) {
        const int error = errno;
        QFile::remove(temp);
        failed(QStringLiteral("无法写入") + path + QStringLiteral("：") + PendingFile::reasonText(error));
        return false;
    }
    return true;
}

// --- PostgreSQL ---------------------------------------------------------------

bool AccountSetCreator::createPostgres(const db::ConnectionSpec& serverSpec, const QString& databaseName,
                                       const CreationOptions& options)
{
    const QString name = databaseName.trimmed();
    if (name.isEmpty()) {
        m_ui.message(kShortPromptCaption, QStringLiteral("[数据库]没有填写！"), MsgIcon::Warning);
        return false;
    }
    if (!Dialect::isPlainIdentifier(name) || name.size() > 50) {
        m_ui.message(kShortPromptCaption, QStringLiteral("[数据库]名称只能由字母、数字和下划线组成，且不能以数字开头！"),
                     MsgIcon::Warning);
        return false;
    }
    db::ConnectionSpec maint = serverSpec;
    // Not a branch: a set on a server is made through a PostgreSQL connection.
    maint.kind = DbKind::PostgreSQL;
    maint.databaseName = QStringLiteral("postgres");
    Database server(maint);
    try {
        server.open();
    } catch (const DbError& e) {
        m_ui.message(kShortPromptCaption, QStringLiteral("数据库连接失败！原因：") + e.message(), MsgIcon::Warning);
        return false;
    }

    const QString temp = name + QStringLiteral("_new");
    try {
        const bool exists =
            server.scalar(QStringLiteral("select count(*) from pg_database where datname=?"), {name}).toInt() > 0;
        if (exists
            && !m_ui.ask(kShortPromptCaption, QStringLiteral("数据库") + name + QStringLiteral("已存在，您确信要重新创建吗?")))
            return false;
        server.exec(QStringLiteral("drop database if exists ") + Dialect::quotedDatabaseName(temp));
        server.exec(QStringLiteral("create database %1 template template0 encoding 'UTF8' "
                                   "lc_collate 'C' lc_ctype 'C'")
                        .arg(Dialect::quotedDatabaseName(temp)));
    } catch (const DbError& e) {
        failed(e.message());
        return false;
    }

    bool built = false;
    QString error;
    try {
        db::ConnectionSpec spec = serverSpec;
        // Not a branch: the new database on that server.
        spec.kind = DbKind::PostgreSQL;
        spec.databaseName = temp;
        Database db(spec);
        db.open();
        built = build(db, options);
        db.close();
    } catch (const DbError& e) {
        error = e.message();
    } catch (const std::exception& e) {
        error = db::failureText(e);
    }

    try {
        if (built) {
            server.execWhenFree(QStringLiteral("drop database if exists ") + Dialect::quotedDatabaseName(name));
            server.execWhenFree(QStringLiteral("alter database %1 rename to %2")
                                     .arg(Dialect::quotedDatabaseName(temp), Dialect::quotedDatabaseName(name)));
            return true;
        }
        server.execWhenFree(QStringLiteral("drop database if exists ") + Dialect::quotedDatabaseName(temp));
    } catch (const DbError& e) {
        if (error.isEmpty())
            error = e.message();
    }
    if (!error.isEmpty())
        failed(error);
    return false;
}

// --- the generation steps -------------------------------------------------------

bool AccountSetCreator::build(Database& db, const CreationOptions& options)
{
    Transaction tr(db);
    if (!createTables(db, options))
        return false;
    if (!loadSeeds(db, options))
        return false;
    ensureApprovalSequence(db);
    copyDictionary(db);
    tr.commit();
    return true;
}

bool AccountSetCreator::createTables(Database& db, const CreationOptions& options)
{
    const schema::DdlGenerator ddl(db.kind());
    for (const schema::TableDef& t : m_dict.tables()) {
        if (!t.isUse)
            continue;
        try {
            Transaction step(db);
            db.exec(ddl.dropTableIfExists(t.name));
            db.exec(ddl.createTable(t));
            step.commit();
        } catch (const DbError& e) {
            if (!m_ui.ask(kShortPromptCaption, QStringLiteral("创建系统表") + t.name + QStringLiteral("失败！原因：")
                                        + e.message() + QStringLiteral("继续吗？")))
                return false;
        }
    }
    // Indexes and extra columns of tables this dictionary does not generate
    // are simply left out.
    for (const auto& [index, target] : fixedIndexes()) {
        if (!hasColumns(db, target.first, target.second))
            continue;
        Transaction step(db);
        db.exec(ddl.createIndex(index, target.first, target.second));
        step.commit();
    }
    ensureGoodsInitialsIndex(db);
    if (options.cmMax > 0) {
        for (const QString& table : extraColumnTables()) {
            if (db.tableExists(table))
                addExtraLineColumns(db, table, options.cmMax);
        }
    }
    return true;
}

bool AccountSetCreator::loadSeeds(Database& db, const CreationOptions& options)
{
    if (!loadFolder(db, options.shareDataDir, !options.demo, false))
        return false;
    if (options.demo && !options.demoDataDir.isEmpty()) {
        if (!loadFolder(db, options.demoDataDir, false, true))
            return false;
        LoginState clock;
        openDemoBooks(db, getServerDateTime(db, clock).date());
    }
    return true;
}

void openDemoBooks(Database& db, const QDate& today)
{
    const QDate first(today.year(), today.month(), 1);
    if (db.tableExists(QStringLiteral("GG_XTBL")))
        db.exec(QStringLiteral("update GG_XTBL set QYND=?,QYYF=?,DQYF=?"), {first.year(), first.month(), first.month()});
    if (db.tableExists(QStringLiteral("QCKMD_ZB")))
        db.exec(QStringLiteral("update QCKMD_ZB set RQ=?"), {QDateTime(first, QTime(0, 0))});
}

bool AccountSetCreator::loadFolder(Database& db, const QString& folder, bool skipSamples, bool replace)
{
    if (folder.isEmpty())
        return true;
    const QString samples = sampleTables();
    for (const schema::TableDef& t : m_dict.tables()) {
        if (!t.isUse)
            continue;
        if (t.name.compare(QLatin1String("GG_TB_ZB"), Qt::CaseInsensitive) == 0
            || t.name.compare(QLatin1String("GG_TB_MX"), Qt::CaseInsensitive) == 0)
            continue;
        if (skipSamples && samples.contains(t.name, Qt::CaseInsensitive))
            continue;
        const QString file = QDir(folder).filePath(t.name + QStringLiteral(".dat"));
        if (!QFileInfo::exists(file))
            continue;
        try {
            Transaction step(db);
            if (replace)
                db.exec(QStringLiteral("delete from ") + Dialect::checkedIdentifier(t.name));
            loadSeedFile(db, t.name, file);
            step.commit();
        } catch (const std::exception& e) {
            const QString why = db::failureText(e);
            if (!m_ui.ask(kShortPromptCaption, QStringLiteral("导入") + t.name + QStringLiteral("失败！原因：") + why
                                        + QStringLiteral("。继续吗？")))
                return false;
        }
    }
    return true;
}

void AccountSetCreator::loadSeedFile(Database& db, const QString& table, const QString& file)
{
    const TableFile data = TableFile::read(file);
    // Fields the table does not have are dropped.
    QStringList columns;
    QList<int> sourceIndex;
    for (int i = 0; i < data.columns.size(); ++i) {
        if (const auto c = db.column(table, data.columns[i].name)) {
            columns << c->name;
            sourceIndex << i;
        }
    }
    if (columns.isEmpty())
        return;
    db::RowInserter ins(db, table, columns);
    for (const QVariantList& row : data.rows) {
        QVariantList values;
        values.reserve(sourceIndex.size());
        for (int i : sourceIndex)
            values << row.value(i);
        ins.insert(values);
    }
    // Rows loaded with their own identity values must not collide with the
    // next generated one.
    if (const schema::TableDef* t = m_dict.table(table))
        resyncIdentityColumns(db, *t, columns);
}

void resyncIdentityColumns(Database& db, const schema::TableDef& table, const QStringList& columns)
{
    for (const schema::ColumnDef& c : table.columns)
        if (c.isIdentity() && columns.contains(c.name, Qt::CaseInsensitive))
            db.followIdentity(table.name, c.name);
}

void AccountSetCreator::copyDictionary(Database& db)
{
    if (!db.tableExists(QStringLiteral("GG_TB_ZB")) || !db.tableExists(QStringLiteral("GG_TB_MX")))
        return;
    m_dict.writeToDatabase(db, QStringLiteral("GG_TB_ZB"), QStringLiteral("GG_TB_MX"), false);
}

} // namespace lc::accountset
