/*
 * Carries base data and bills between stores and the head office, through exchange files or over a
 * direct link. Exports fill a fresh file; receipts check a file and then either merge it as store
 * business data or replace base tables with it. The direct link uses the same steps: upload writes
 * a scratch file and merges that, and downloadBase replaces tables straight from the head office's
 * database. A run starts with the rights check and gathers its report lines in m_memo, which is
 * cleared at its start. Helpers that show their own failure message return false or null, and the
 * caller then just stops.
 */
#include "interchange/Interchange.h"

#include "core/Interaction.h"
#include "core/LoginState.h"
#include "core/MenuTree.h"
#include "core/Rights.h"
#include "core/db/Dialect.h"
#include "core/db/Transaction.h"
#include "interchange/ExchangeSettings.h"
#include "interchange/StoreMerge.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>

namespace lc::interchange {

using db::Dialect;

namespace {
const QString kExchangeCaption = QStringLiteral("提示：");
const QString PriceBills = QStringLiteral("调价(促销)单");

// Both ends are included: the same day given twice covers 00:00:00 to 23:59:59 of it. The two
// values stand in the order of the placeholders in the "between ? and ?" conditions.
db::Params dateRange(const QDate& from, const QDate& to)
{
    return {QDateTime(from, QTime(0, 0, 0)), QDateTime(to, QTime(23, 59, 59))};
}

// Begins with a blank so it can be appended right after a table name, also inside a sub-select.
// Each use of it needs one dateRange for its two placeholders.
QString approvedInRange()
{
    return QStringLiteral(" where RQ between ? and ? and SH='T'");
}

// The lines table of a business table by the flag's position: "RKD_ZB" and
// "MX" give "RKD_MX".
QString companion(const QString& table, const QString& suffix)
{
    // For "RKD_ZB" the underscore is at 3, so left(4) keeps "RKD_". A name without an underscore
    // gives -1 and left(0), which leaves just the suffix.
    const int cut = table.indexOf(u'_');
    return table.left(cut + 1) + suffix;
}

// Position 0 stands for the MX lines and position 1 for the JS settlements. "10" moves the lines
// alone, "11" both; a flag too short for the position counts as no.
bool travels(const QString& flag, int position)
{
    return flag.size() > position && flag.at(position) == u'1';
}
} // namespace

Interchange::Interchange(db::Database& main, const LoginState& state, const IniFile& defaultIni, Interaction& ui)
    : m_main(main), m_state(state), m_ini(defaultIni), m_ui(ui), m_connections(main, ui)
{
}

bool Interchange::allowed()
{
    if (menuRightHeld(m_state, QStringLiteral("XT_JK")))
        return true;
    m_ui.message(kExchangeCaption, QStringLiteral("对不起，您没有[数据接口]的使用权限！"), MsgIcon::Warning);
    return false;
}

void Interchange::add(const QString& line)
{
    // The empty string after each line sets the entries apart, so one add grows m_memo by two.
    m_memo << line << QString();
}

void Interchange::addCount(const QString& caption, int count)
{
    add(caption + QStringLiteral(": ") + QString::number(count) + QStringLiteral(" 条"));
}

bool Interchange::checkExportFile(const QString& file)
{
    if (file.trimmed().isEmpty()) {
        m_ui.message(kExchangeCaption, QStringLiteral("[导出数据文件]还没有填写！"), MsgIcon::Warning);
        return false;
    }
    // Just the folder has to exist, as the file is made by the export. A name without a folder is
    // taken relative to the current directory.
    const QString folder = QFileInfo(file).absolutePath();
    if (!QDir(folder).exists()) {
        m_ui.message(kExchangeCaption, QStringLiteral("导出数据文件位置[") + QDir::toNativeSeparators(folder)
                                  + QStringLiteral("]不存在。请重新设置！"),
                     MsgIcon::Warning);
        return false;
    }
    return true;
}

bool Interchange::checkReceiveFile(const QString& file)
{
    if (file.trimmed().isEmpty()) {
        m_ui.message(kExchangeCaption, QStringLiteral("[接收数据文件]还没有填写！"), MsgIcon::Warning);
        return false;
    }
    // isFile also turns down a folder that bears the given name.
    if (!QFileInfo(file).isFile()) {
        m_ui.message(kExchangeCaption, QStringLiteral("[接收数据文件]不存在。请重新设置！"), MsgIcon::Warning);
        return false;
    }
    return true;
}

// Why `file` is not the kind of exchange file a receipt takes (`wanted`:
// a store's upload at the head office, base data at a store), or empty: a
// file of the other kind, an empty file, or one holding none of the ticked
// tables (nor `alsoTaken`): nothing of it would be received. A store's
// business file taken for base data would replace whole tables (the
// partner list) by the few rows it carries.
QString Interchange::fileRefusal(db::Database& file, ExchangeFileKind wanted, const QList<CatalogueRow>& tables,
                                 const QString& alsoTaken)
{
    const bool business = wanted == ExchangeFileKind::Business;
    const QString subject = business ? QStringLiteral("上传数据文件") : QStringLiteral("[接收数据文件]");
    const QString storeData = QStringLiteral("门店导出的业务数据"), baseData = QStringLiteral("总店导出的基础数据");
    const QString& expected = business ? storeData : baseData;
    try {
        // The kind is judged before the tables, because a partner table alone would pass the test
        // for ticked tables below. A database error on the way is turned into a refusal text as
        // well, so callers handle one result.
        const ExchangeFileKind kind = exchangeFileKind(m_main, file);
        if (kind == ExchangeFileKind::Empty)
            return subject + QStringLiteral("中没有任何数据，不是") + expected + u'！';
        // Either passes here, since its tables do not tell the kind; whether it holds something
        // useful is left to the table test below.
        if (kind != wanted && kind != ExchangeFileKind::Either)
            return subject + u'是' + (business ? baseData : storeData) + QStringLiteral("，不是") + expected + u'！';
        // This table is enough by itself: a file with price bills and none of the ticked tables is
        // still taken when price bills are wanted.
        if (!alsoTaken.isEmpty() && file.tableExists(alsoTaken))
            return {};
        for (const CatalogueRow& t : tables)
            if (t.ticked && file.tableExists(t.tableName))
                return {};
        return subject + QStringLiteral("中没有所选的") + (business ? QStringLiteral("业务数据") : QStringLiteral("基础数据"))
               + u'！';
    } catch (const db::DbError& e) {
        return (business ? QStringLiteral("打开上传数据文件失败！原因：") : QStringLiteral("数据库链接失败！原因："))
               + e.message();
    }
}

// --- exports -----------------------------------------------------------------------

bool Interchange::exportBase(const QString& path, const QList<CatalogueRow>& tables, bool withPriceBills)
{
    if (!allowed() || !checkExportFile(path))
        return false;
    m_memo.clear();
    // From here on a former file at this path is gone, even if a later step fails. The checks
    // above therefore have to come first.
    std::unique_ptr<db::Database> file = m_connections.createFile(path);
    if (!file)
        return false;
    try {
        markExchangeFile(*file, ExchangeFileKind::Base);
        // One transaction spans all tables. The early returns below leave it without a commit, so
        // a table that cannot be created ends the whole export.
        db::Transaction tr(*file);
        for (const CatalogueRow& t : tables) {
            if (!t.ticked)
                continue;
            if (!m_connections.createTable(*file, t.tableName))
                return false;
            // No condition: the whole table travels. An empty table is still created in the file
            // though it gets no memo line, and a store receiving that file then empties its own
            // table, because replaceTable deletes before it copies.
            const int n = copyRows(m_main, *file, t.tableName);
            if (n > 0)
                addCount(t.displayName, n);
        }
        if (withPriceBills) {
            if (!m_connections.createTable(*file, QStringLiteral("TJD_ZB"))
                || !m_connections.createTable(*file, QStringLiteral("TJD_MX")))
                return false;
            // The last seven days up to the end of today: a bill approved
            // today travels too.
            const db::Params range = dateRange(m_state.serverToday.addDays(-7), m_state.serverToday);
            const int n = copyRows(m_main, *file, QStringLiteral("TJD_ZB"), approvedInRange(), range);
            // The lines have no date of their own to test here, so they are picked through their
            // bills. The sub-select repeats the condition above with the same range, which keeps
            // bills and lines matched.
            copyRows(m_main, *file, QStringLiteral("TJD_MX"),
                     QStringLiteral(" where ID in (select ID from TJD_ZB") + approvedInRange() + u')', range);
            // Counts the bills and not their lines, and is written for 0 too, unlike the ticked
            // tables.
            addCount(PriceBills, n);
        }
        tr.commit();
    } catch (const db::DbError& e) {
        m_ui.message(kExchangeCaption, QStringLiteral("导出失败！原因：") + e.message(), MsgIcon::Warning);
        return false;
    }
    // Closed before success is told, so that the file is finished when the user goes on to copy or
    // send it.
    file->close();
    m_ui.message(kExchangeCaption, QStringLiteral("导出成功！"));
    return true;
}

bool Interchange::exportBusiness(const QString& path, const QList<CatalogueRow>& tables, const QDate& from,
                                 const QDate& to, bool withPartners)
{
    if (!allowed() || !checkExportFile(path))
        return false;
    m_memo.clear();
    std::unique_ptr<db::Database> file = m_connections.createFile(path);
    if (!file || !writeBusiness(*file, tables, from, to, withPartners))
        return false;
    file->close();
    m_ui.message(kExchangeCaption, QStringLiteral("导出成功！"));
    return true;
}

bool Interchange::writeBusiness(db::Database& file, const QList<CatalogueRow>& tables, const QDate& from,
                                const QDate& to, bool withPartners)
{
    // Shared by exportBusiness and upload, which make the file and also close it. On failure the
    // message has been shown already, so they return without a second one.
    const db::Params range = dateRange(from, to);
    try {
        markExchangeFile(file, ExchangeFileKind::Business);
        db::Transaction tr(file);
        for (const CatalogueRow& t : tables) {
            if (!t.ticked)
                continue;
            // A flag naming a companion table the set does not have moves nothing.
            const bool lines = travels(t.upDownFlag, 0)
                               && m_main.tableExists(companion(t.tableName, QStringLiteral("MX")));
            // With the flag "11", RKD_ZB takes RKD_MX and RKD_JS along; with "10" it takes RKD_MX
            // alone.
            const bool settlements = travels(t.upDownFlag, 1)
                                     && m_main.tableExists(companion(t.tableName, QStringLiteral("JS")));
            // All tables of a bill type are created before any row is copied. The chain stops at
            // the first failure, which createTable has reported by then.
            if (!m_connections.createTable(file, t.tableName)
                || (lines && !m_connections.createTable(file, companion(t.tableName, QStringLiteral("MX"))))
                || (settlements && !m_connections.createTable(file, companion(t.tableName, QStringLiteral("JS")))))
                return false;
            // Every approved bill of the range, with its lines.
            const int n = copyRows(m_main, file, t.tableName, approvedInRange(), range);
            // A table name cannot be a bound parameter, so it is joined into the SQL text and must
            // pass checkedIdentifier first. The same text serves both lines and settlements, each
            // time with the same range.
            const QString ofBills = QStringLiteral(" where ID in (select ID from ")
                                    + Dialect::checkedIdentifier(t.tableName) + approvedInRange() + u')';
            if (lines)
                copyRows(m_main, file, companion(t.tableName, QStringLiteral("MX")), ofBills, range);
            if (settlements)
                copyRows(m_main, file, companion(t.tableName, QStringLiteral("JS")), ofBills, range);
            if (n > 0)
                addCount(t.displayName, n);
        }
        if (withPartners) {
            if (!m_connections.createTable(file, QStringLiteral("BM_WLDW")))
                return false;
            // Partners are chosen by DJRQ and the cards below by FKRQ, in the same date range as
            // the bills but with no approval test. Their counts are reported even when 0.
            addCount(QStringLiteral("往来单位"), copyRows(m_main, file, QStringLiteral("BM_WLDW"),
                                                      QStringLiteral(" where DJRQ between ? and ?"), range));
            if (!m_connections.createTable(file, QStringLiteral("HY_CARD")))
                return false;
            addCount(QStringLiteral("会员卡"), copyRows(m_main, file, QStringLiteral("HY_CARD"),
                                                    QStringLiteral(" where FKRQ between ? and ?"), range));
        }
        tr.commit();
        return true;
    } catch (const db::DbError& e) {
        m_ui.message(kExchangeCaption, QStringLiteral("导出失败！原因：") + e.message(), MsgIcon::Warning);
        return false;
    }
}

// --- the merge at the head office ----------------------------------------------------

QString Interchange::mergeStore(db::Database& source, db::Database& headOffice, const QList<CatalogueRow>& tables,
                                bool withPartners)
{
    // Gives back an empty text on success and the reason otherwise. A DbError is not caught here;
    // receiveStores and upload both catch it and treat its message like a returned reason.
    StoreMerge merge(source, headOffice);
    merge.setReceiveNewPartners(withPartners);
    const MergeResult result = merge.merge(ExchangeCatalogue::exchanged(tables));
    if (!result.ok) // rolled back: only the reason is told
        return result.error.isEmpty() ? QStringLiteral("合并失败") : result.error;
    // The merge's own lines reach the memo only after it has succeeded, so a failed store shows no
    // counts for rows it did not bring.
    for (const QString& line : result.memo)
        add(line);
    return {};
}

bool Interchange::receiveStores(const QList<StoreRow>& stores, const QList<CatalogueRow>& tables, bool withPartners)
{
    if (!allowed())
        return false;
    QList<StoreRow> chosen;
    for (const StoreRow& s : stores)
        if (s.ticked)
            chosen << s;
    if (chosen.isEmpty()) {
        m_ui.message(kExchangeCaption, QStringLiteral("请先选择要接收的门店！"), MsgIcon::Warning);
        return false;
    }
    // Codes are compared as text, so "10" comes before "2". Stores with equal codes keep their
    // order from the grid.
    std::stable_sort(chosen.begin(), chosen.end(), [](const StoreRow& a, const StoreRow& b) { return a.code < b.code; });
    m_memo.clear();
    QStringList failed;
    // Stores are handled one by one: a failure is noted in the memo and in `failed`, and the loop
    // goes on. What other stores brought stays merged.
    for (const StoreRow& s : chosen) {
        const QString label = s.code + u'-' + s.name.trimmed();
        if (s.dataFile.trimmed().isEmpty() || !QFileInfo(s.dataFile).isFile()) {
            add(u'<' + label + QStringLiteral("> 上传数据文件不存在！"));
            failed << label;
            continue;
        }
        std::unique_ptr<db::Database> file = m_connections.openFile(s.dataFile);
        if (!file) {
            add(u'<' + label + QStringLiteral("> 打开上传数据文件失败！"));
            failed << label;
            continue;
        }
        // Tested before the merge, so a refused file changes nothing at the head office. It is
        // closed here because the normal end of the loop body is skipped.
        if (const QString refusal = fileRefusal(*file, ExchangeFileKind::Business, tables); !refusal.isEmpty()) {
            add(u'<' + label + QStringLiteral("> ") + refusal);
            failed << label;
            file->close();
            continue;
        }
        add(QStringLiteral("接收<<") + label + QStringLiteral(">>数据开始=========="));
        QString error;
        try {
            error = mergeStore(*file, m_main, tables, withPartners);
        } catch (const db::DbError& e) {
            error = e.message();
        }
        // Reached by both kinds of failure, the returned reason and the caught exception. The
        // closing and the end line follow either way, so each start line in the memo has its end
        // line.
        if (!error.isEmpty()) {
            add(u'<' + label + QStringLiteral("> ") + error);
            failed << label;
        }
        file->close();
        add(QStringLiteral("接收<<") + label + QStringLiteral(">>数据结束=========="));
    }
    // One failed store is enough for a false result, even when the others were received; the
    // message names just the failed ones.
    if (!failed.isEmpty()) {
        m_ui.message(kExchangeCaption, QStringLiteral("以下门店接收失败：") + failed.join(QStringLiteral("，")), MsgIcon::Warning);
        return false;
    }
    m_ui.message(kExchangeCaption, QStringLiteral("接收成功！"));
    return true;
}

bool Interchange::upload(const ExchangeSettings& link, const QList<CatalogueRow>& tables, const QDate& from,
                         const QDate& to, bool withPartners)
{
    if (!allowed())
        return false;
    m_memo.clear();
    // Opened before the scratch file is written, so without a link no export work is done.
    std::unique_ptr<db::Database> headOffice = m_connections.connectHeadOffice(link, m_state, m_ini);
    if (!headOffice)
        return false;
    // The bills of the range go through a scratch exchange file, so that the
    // head office replays exactly what a file of the same range would bring.
    QTemporaryDir scratch;
    // The folder is removed with `scratch` at the end of the function. `file` is declared after it
    // and so is destroyed first, on the early returns too. An invalid folder gives a null file and
    // ends the run.
    std::unique_ptr<db::Database> file =
        scratch.isValid() ? m_connections.createFile(scratch.filePath(QStringLiteral("upload.db"))) : nullptr;
    if (!file || !writeBusiness(*file, tables, from, to, withPartners))
        return false;
    // writeBusiness has filled the memo with its export counts. They are dropped so that the
    // report holds only what the merge brought to the head office.
    m_memo.clear();
    QString error;
    try {
        error = mergeStore(*file, *headOffice, tables, withPartners);
    } catch (const db::DbError& e) {
        error = e.message();
    }
    // Both databases are closed before the outcome is looked at, so success and failure share the
    // same clean-up.
    file->close();
    headOffice->close();
    if (!error.isEmpty()) {
        add(error);
        m_ui.message(kExchangeCaption, QStringLiteral("自动上传失败！原因：") + error, MsgIcon::Warning);
        return false;
    }
    m_ui.message(kExchangeCaption, QStringLiteral("自动上传成功！"));
    return true;
}

// --- base data at the store ----------------------------------------------------------

int Interchange::replaceTable(db::Database& source, const QString& table, bool limitToWarehouses)
{
    // Deletes the old rows and copies the new ones in one transaction, so a failed copy does not
    // leave the table committed half empty. Errors go up to the caller as DbError.
    const QString name = Dialect::checkedIdentifier(table);
    SqlFilter filter;
    // The filter needs CKBM on both sides, as the delete runs on the local table and the select on
    // the source. Otherwise it stays empty and the whole table is replaced.
    if (limitToWarehouses && m_main.column(name, QStringLiteral("CKBM")) && source.column(name, QStringLiteral("CKBM")))
        filter = warehouseRightFilter(m_state, QStringLiteral("CKBM"), QStringLiteral("where"));
    db::Transaction tr(m_main);
    // Delete and copy must use the same filter. For a user limited to warehouse 01, only rows of
    // 01 go and only rows of 01 come; a wider copy would bring rows again that were never deleted.
    m_main.exec(QStringLiteral("delete from ") + name + filter.sql, filter.params);
    const int n = copyRows(source, m_main, name, filter.sql, filter.params);
    // Identity values came along: the next generated one must follow them.
    {
        // The set's dictionary names the identity columns of the table; one without any runs the
        // loop zero times. The block ends the query before the commit.
        db::Query q = m_main.query(QStringLiteral("select MC from GG_TB_MX where TableName=? and LX='identity'"), {table});
        while (q.next())
            m_main.followIdentity(name, q.text(QStringLiteral("MC")).trimmed());
    }
    tr.commit();
    return n;
}

void Interchange::receivePriceBills(db::Database& source, const QString& condition, const db::Params& params)
{
    // All bills of one receipt are committed together, so an error on a late bill takes the
    // earlier ones back as well.
    db::Transaction tr(m_main);
    QStringList numbers;
    {
        // The numbers are gathered first, which finishes this query before copyRows starts reading
        // from the same source.
        db::Query q = source.query(QStringLiteral("select ID from TJD_ZB") + condition, params);
        while (q.next())
            numbers << q.text(QStringLiteral("ID"));
    }
    int count = 0;
    for (const QString& id : numbers) {
        // An invalid result means no row was found. Bills copied earlier in this transaction are
        // seen too, so a number that comes up twice is handled once.
        if (m_main.scalar(QStringLiteral("select 1 from TJD_ZB where ID=?"), {id}).isValid())
            continue; // the store's own copy stays as it is
        copyRows(source, m_main, QStringLiteral("TJD_ZB"), QStringLiteral(" where ID=?"), {id});
        // A source without the lines table still delivers its bills, just without lines.
        if (source.tableExists(QStringLiteral("TJD_MX")))
            copyRows(source, m_main, QStringLiteral("TJD_MX"), QStringLiteral(" where ID=?"), {id});
        ++count;
    }
    tr.commit();
    // Added after the commit, so a failed receipt reports no count. Bills skipped as already
    // present are not counted.
    addCount(PriceBills, count);
}

bool Interchange::receiveBase(const QString& path, const QList<CatalogueRow>& tables, bool withPriceBills)
{
    if (!allowed() || !checkReceiveFile(path))
        return false;
    m_memo.clear();
    std::unique_ptr<db::Database> file = m_connections.openFile(path);
    if (!file)
        return false;
    // Price bills count as useful content only when they are wanted; with an empty name the file
    // must hold at least one ticked table.
    if (const QString refusal = fileRefusal(*file, ExchangeFileKind::Base, tables,
                                                withPriceBills ? QStringLiteral("TJD_ZB") : QString()); !refusal.isEmpty()) {
        file->close();
        m_ui.message(kExchangeCaption, refusal, MsgIcon::Warning);
        return false;
    }
    for (const CatalogueRow& t : tables) {
        if (!t.ticked || !file->tableExists(t.tableName))
            continue;
        try {
            // Each table is committed on its own. If the third one fails, the first two are
            // already replaced and stay so. With false, the user's warehouse limits are not
            // applied to a file.
            const int n = replaceTable(*file, t.tableName, false);
            if (n > 0)
                addCount(t.displayName, n);
        } catch (const db::DbError& e) {
            m_ui.message(kExchangeCaption, QStringLiteral("接收") + t.displayName + QStringLiteral("失败！原因：") + e.message(),
                         MsgIcon::Warning);
            return false;
        }
    }
    if (withPriceBills && file->tableExists(QStringLiteral("TJD_ZB"))) {
        try {
            // No condition: every bill in the file is considered. exportBase has already narrowed
            // its choice to approved bills of its date range.
            receivePriceBills(*file, {}, {});
        } catch (const db::DbError& e) {
            m_ui.message(kExchangeCaption, QStringLiteral("下载调价(促销)单失败！原因：") + e.message(), MsgIcon::Warning);
        }
    }
    file->close();
    m_ui.message(kExchangeCaption, QStringLiteral("接收成功！"));
    return true;
}

bool Interchange::downloadBase(const ExchangeSettings& link, const QList<CatalogueRow>& tables, bool withPriceBills)
{
    if (!allowed())
        return false;
    m_memo.clear();
    std::unique_ptr<db::Database> headOffice = m_connections.connectHeadOffice(link, m_state, m_ini);
    // A false result from downloadFrom has been reported there, so nothing more is shown here.
    if (!headOffice || !downloadFrom(*headOffice, tables, withPriceBills))
        return false;
    headOffice->close();
    m_ui.message(kExchangeCaption, QStringLiteral("自动下载成功！"));
    return true;
}

bool Interchange::downloadFrom(db::Database& headOffice, const QList<CatalogueRow>& tables, bool withPriceBills)
{
    // Cleared here too, so that a call with an already open database also starts its report
    // afresh.
    m_memo.clear();
    for (const CatalogueRow& t : tables) {
        // No test of the kind is made as for a file: a ticked table the head office lacks is
        // passed over, and the local one keeps its rows.
        if (!t.ticked || !headOffice.tableExists(t.tableName))
            continue;
        try {
            // A user limited to some warehouses replaces only their rows.
            const int n = replaceTable(headOffice, t.tableName, true);
            if (n > 0)
                addCount(t.displayName, n);
        } catch (const db::DbError& e) {
            m_ui.message(kExchangeCaption, QStringLiteral("下载") + t.displayName + QStringLiteral("失败！原因：") + e.message(),
                         MsgIcon::Warning);
            return false;
        }
    }
    if (withPriceBills && headOffice.tableExists(QStringLiteral("TJD_ZB"))) {
        try {
            // The head office holds bills of any age and state, so the condition exportBase uses
            // for a file is applied while reading. On day 20 of a month it runs from day 13 at
            // 00:00:00 to day 20 at 23:59:59.
            receivePriceBills(headOffice, approvedInRange(),
                              dateRange(m_state.serverToday.addDays(-7), m_state.serverToday));
        } catch (const db::DbError& e) {
            m_ui.message(kExchangeCaption, QStringLiteral("下载调价(促销)单失败！原因：") + e.message(), MsgIcon::Warning);
        }
    }
    // The database is left open for the caller to close, and the success message is the caller's
    // as well.
    return true;
}

} // namespace lc::interchange
