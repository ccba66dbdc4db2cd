#include "engines/BillNumbers.h"

#include "core/Interaction.h"
#include "core/LoginState.h"
#include "core/Rights.h"
#include "core/ServerClock.h"
#include "core/db/Database.h"
#include "core/db/Transaction.h"

#include <QSet>

#include <stdexcept>

namespace lc {

namespace {

const QString kSerialTable = QStringLiteral("GG_LSH");

QString serialText(int serial)
{
    return QStringLiteral("%1").arg(serial, 4, 10, QLatin1Char('0'));
}

// The serial of a number of the series with this prefix; 0 when the number
// is not one (another prefix, a tail that is not four digits).
int serialOf(const QString& billNo, const QString& prefix)
{
    if (billNo.size() != prefix.size() + 4 || !billNo.startsWith(prefix))
        return 0;
    int n = 0;
    for (QChar c : QStringView(billNo).right(4)) {
        if (c < u'0' || c > u'9')
            return 0;
        n = n * 10 + (c.unicode() - u'0');
    }
    return n;
}

// Keeps the one row of the operator, kind and day; its LSH starts at 0.
void ensureSerialRow(db::Database& db, const LoginState& state, const QString& kind, const QString& day)
{
    const QStringList key{QStringLiteral("YGBM"), QStringLiteral("DJLX"), QStringLiteral("RQ")};
    db.exec(db.dialect().upsert(kSerialTable, key, key), {state.operatorCode, kind, day});
}

} // namespace

QString billNumberPrefix(const LoginState& state)
{
    return dateText(state.serverToday).mid(2) + state.operatorCode + state.stationCode;
}

QString billWarehouseColumn(const QString& kind)
{
    static const QSet<QString> stockKinds = {
        QStringLiteral("RKD"), QStringLiteral("THD"), QStringLiteral("XDD"), QStringLiteral("XSD"),
        QStringLiteral("XTD"), QStringLiteral("BHD"), QStringLiteral("BSD"), QStringLiteral("BYD"),
        QStringLiteral("CLD"), QStringLiteral("ASS"), QStringLiteral("PDD"), QStringLiteral("GBD"),
        QStringLiteral("GFD"), QStringLiteral("KBD"), QStringLiteral("KFD")};
    if (stockKinds.contains(kind))
        return QStringLiteral("CKBM");
    if (kind == QLatin1String("DBD"))
        return QStringLiteral("DCCKBM");
    return {};
}

namespace {

// The first serial from `serial` on that no header of the series holds
// (typed, received from a store, or saved by a station that drew the same
// number); past 9999 when the series is used up.
int firstFreeSerial(db::Database& db, const QString& table, const QString& prefix, int serial)
{
    if (serial > kMaxBillSerial)
        return serial;
    QSet<int> taken;
    db::Query q = db.query(QStringLiteral("select ID from %1 where ID>=? and ID<=?").arg(table),
                           {QString(prefix + serialText(serial)), QString(prefix + serialText(kMaxBillSerial))});
    while (q.next()) {
        const int n = serialOf(q.value(0).toString(), prefix);
        if (n > 0)
            taken.insert(n);
    }
    while (serial <= kMaxBillSerial && taken.contains(serial))
        ++serial;
    return serial;
}

int savedSerial(db::Database& db, const LoginState& state, const QString& kind, const QString& day)
{
    return int(db.scalar(QStringLiteral("select LSH from GG_LSH where YGBM=? and DJLX=? and RQ=?"),
                         {state.operatorCode, kind, day})
                   .toLongLong());
}

QString checkedDay(const LoginState& state)
{
    if (!state.serverToday.isValid())
        throw db::DbError(QStringLiteral("还没有读取服务器日期，无法生成单据号！"));
    return dateText(state.serverToday);
}

} // namespace

QString billSerialsUsedUpMessage(const QString& kind)
{
    return QStringLiteral("不好意思，今天的[%1]单据流水号已经用完了(每天最多%2张)，不能再新增单据！")
        .arg(kind)
        .arg(kMaxBillSerial);
}

QString getNextBillNo(db::Database& db, const LoginState& state, const QString& kind,
                      const QString& headerTable, Interaction* ui)
{
    const QString table = db::Dialect::checkedIdentifier(headerTable);
    const QString day = checkedDay(state);
    const QString prefix = billNumberPrefix(state);

    db::Transaction tr(db);
    db.exec(QStringLiteral("delete from GG_LSH where YGBM=? and DJLX=? and RQ<?"), {state.operatorCode, kind, day});
    ensureSerialRow(db, state, kind, day);
    const int serial = firstFreeSerial(db, table, prefix, std::max(savedSerial(db, state, kind, day), 0) + 1);
    tr.commit();

    if (serial > kMaxBillSerial) {
        if (ui)
            ui->message(QStringLiteral("提示"), billSerialsUsedUpMessage(kind), MsgIcon::Warning);
        return {};
    }
    return prefix + serialText(serial);
}

QString nextFreeBillNo(db::Database& db, const LoginState& state, const QString& kind, const QString& headerTable)
{
    const QString table = db::Dialect::checkedIdentifier(headerTable);
    const QString prefix = billNumberPrefix(state);
    const int serial = firstFreeSerial(db, table, prefix, std::max(savedSerial(db, state, kind, checkedDay(state)), 0) + 1);
    return serial > kMaxBillSerial ? QString() : prefix + serialText(serial);
}

namespace {

// One statement, held where writes are held: the day's row made when
// missing, else raised to `serial` where that is higher (of two saves at once
// the higher serial stays). On PostgreSQL the conflict locks the row until
// the transaction ends, raised or not.
void raiseSerialHeld(db::Database& db, const LoginState& state, const QString& kind, const QString& day, int serial)
{
    db.execHeld(QStringLiteral("insert into GG_LSH(YGBM,DJLX,RQ,LSH) values(?,?,?,?) on conflict(YGBM,DJLX,RQ) "
                               "do update set LSH=excluded.LSH where GG_LSH.LSH is null or GG_LSH.LSH<excluded.LSH"),
                {state.operatorCode, kind, day, serial});
}

} // namespace

bool lockBillSeries(db::Database& db, const LoginState& state, const QString& kind, const QString& billNo)
{
    if (!state.serverToday.isValid())
        return false;
    if (db.transactionDepth() == 0)
        throw std::logic_error("lockBillSeries must run inside the caller's transaction");
    const QString day = dateText(state.serverToday);
    const int serial = billNo.isEmpty() ? 0 : serialOf(billNo, billNumberPrefix(state));
    if (serial > 0) {
        // saveBillSerial's upsert: its conflict locks the row whether or
        // not it raises it.
        raiseSerialHeld(db, state, kind, day, serial);
        return true;
    }
    // One statement: the row made when missing, else locked by an update
    // that changes nothing (held until the caller's commit). On SQLite the
    // write transaction holds the database already.
    db.execHeld(QStringLiteral("insert into GG_LSH(YGBM,DJLX,RQ) values(?,?,?) on conflict(YGBM,DJLX,RQ) "
                               "do update set LSH=GG_LSH.LSH"),
                {state.operatorCode, kind, day});
    return false;
}

void saveBillSerial(db::Database& db, const LoginState& state, const QString& kind, const QString& billNo)
{
    if (!state.serverToday.isValid())
        return;
    const int serial = serialOf(billNo, billNumberPrefix(state));
    if (serial <= 0)
        return;
    raiseSerialHeld(db, state, kind, dateText(state.serverToday), serial);
}

QString getAdjacentBillNo(db::Database& db, const LoginState& state, const QString& kind,
                          const QString& headerTable, const QString& current, BillDirection direction,
                          Interaction* ui)
{
    const QString table = db::Dialect::checkedIdentifier(headerTable);
    if (current.isEmpty())
        return {};
    const bool prior = direction == BillDirection::Prior;

    QString sql = QStringLiteral("select ID from %1 where ID%2?")
                      .arg(table, prior ? QStringLiteral("<") : QStringLiteral(">"));
    db::Params params{current};
    if (checkOtherRight(state, QStringLiteral("SEE_ALL_DJ"), nullptr)) {
        sql += QStringLiteral(" and ZDR=?");
        params << state.operatorName;
    }
    const QString warehouseColumn = billWarehouseColumn(kind);
    if (!warehouseColumn.isEmpty())
        warehouseRightFilter(state, warehouseColumn, QStringLiteral("and")).appendTo(sql, params);
    sql += prior ? QStringLiteral(" order by ID desc") : QStringLiteral(" order by ID");
    sql += db.dialect().limit(1);

    db::Query q = db.query(sql, params);
    if (q.next())
        return q.value(0).toString();

    // No such bill: step inside today's own series.
    const QString prefix = billNumberPrefix(state);
    const auto nothingThere = [&](const QString& text) {
        if (ui)
            ui->message(QStringLiteral("提示"), text);
        return current;
    };
    if (!current.startsWith(prefix)) {
        if (prior)
            return nothingThere(QStringLiteral("不好意思，前面已经没有单据了！"));
        return prefix + serialText(1);
    }
    bool ok = false;
    int n = current.right(4).toInt(&ok);
    if (!ok)
        n = 1;
    if (prior) {
        if (n <= 1)
            return nothingThere(QStringLiteral("不好意思，前面已经没有单据了！"));
        return prefix + serialText(std::min(n - 1, kMaxBillSerial));
    }
    if (n >= kMaxBillSerial)
        return nothingThere(QStringLiteral("不好意思，后面已经没有单据了！"));
    return prefix + serialText(std::max(n + 1, 1));
}

} // namespace lc
