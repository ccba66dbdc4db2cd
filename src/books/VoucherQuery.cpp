/*
 * Reads stored vouchers for the list, the printouts and the export, with parameterised SELECTs on
 * JZPZ_ZB and JZPZ_MX. The list opens with one step of rows and leaves a fetcher on the record set
 * that continues after the last row read, so the sort order and the continuation condition must
 * change together. The print walk touches no database and leaves asking and printing to its
 * callbacks.
 */
#include "books/VoucherQuery.h"

#include "books/VoucherRules.h"
#include "core/PagedList.h"
#include "core/RecordSet.h"

#include <QDateTime>

#include <memory>

namespace lc::books {

namespace {

// RQ and ID must stay in this list: openVoucherList reads both from the last row to know where the
// next step begins.
const QString listColumns = QStringLiteral("ID,RQ,PZZ,FJS,ZDR,SHR,DJMC,DJID,SH,DJLX,PZH");

} // namespace

void openVoucherList(RecordSet& set, db::Database& db, const VoucherFilter& f)
{
    // The upper bound is midnight after the last day and is excluded, so a voucher with a time of
    // day on `to` still counts. From and to both 5 March reads 5 March 00:00 up to, but without, 6
    // March 00:00.
    QString where = QStringLiteral(" where RQ>=? and RQ<?");
    db::Params params{QDateTime(f.from, QTime(0, 0)), QDateTime(f.to.addDays(1), QTime(0, 0))};
    if (!f.word.isEmpty()) {
        where += QStringLiteral(" and PZZ=?");
        params << f.word;
    }
    // Unaudited has to name null itself: in SQL a null SH fails SH<>'T' as well as SH='T', so such
    // vouchers would appear in neither state.
    if (f.state == VoucherState::Audited) {
        where += QStringLiteral(" and SH=?");
        params << QStringLiteral("T");
    } else if (f.state == VoucherState::Unaudited) {
        where += QStringLiteral(" and (SH is null or SH<>?)");
        params << QStringLiteral("T");
    }
    const QString select = QStringLiteral("select %1 from JZPZ_ZB").arg(listColumns);
    const QString order = QStringLiteral(" order by RQ,ID") + db.dialect().limit(LazyListStep);
    set.open(db, select + where + order, params);
    if (set.rowCount() < LazyListStep)
        return;
    // The next rows come after the last one read, by date and then id.
    struct Reading {
        QString sql;
        db::Params params;
        QVariant rq, id;
    };
    // Shared because the fetcher runs after this function has returned. After a last row of 5
    // March with id B come the ids above B of 5 March, then the later dates; the parentheses keep
    // the filter in force for both branches.
    auto reading = std::make_shared<Reading>(
        Reading{select + where + QStringLiteral(" and (RQ>? or (RQ=? and ID>?))") + order, params, {}, {}});
    auto remember = [reading](const RecordSet& rs) {
        const RecordRow last = rs.lastRead();
        reading->rq = last.value(QStringLiteral("RQ"));
        reading->id = last.value(QStringLiteral("ID"));
    };
    remember(set);
    set.setFetcher([reading, remember](RecordSet& rs) {
        db::Database* conn = rs.database();
        if (!conn)
            return false;
        // Values follow the order of the placeholders: the filter's first, then the date twice and
        // the id.
        db::Query next = conn->query(reading->sql, reading->params + db::Params{reading->rq, reading->rq, reading->id});
        const int n = rs.appendFetched(next);
        if (n > 0)
            remember(rs);
        // A full step may have more behind it; a list that ends exactly on a step costs one more
        // query, which finds nothing.
        return n == LazyListStep;
    });
}

VoucherSource voucherSourceBill(const QString& sourceKind, const QString& billId)
{
    const KindRule* kind = voucherKind(sourceKind.trimmed());
    if (!kind || billId.trimmed().isEmpty())
        return {};
    return {kind->headerTable(), billId.trimmed()};
}

VoucherPrintWalk printVoucherRows(int from, int rowCount, const std::function<bool()>& askNext,
                                  const std::function<void(int row)>& print)
{
    VoucherPrintWalk w;
    for (int row = std::max(from, 0); row < rowCount; ++row) {
        // Asks by vouchers printed, not by row, so a start in mid-list prints at once. From row 3
        // of 6 with a No at the second question, rows 3 and 4 are printed and lastRow is 4.
        if (w.printed > 0 && !askNext()) {
            w.stopped = true;
            break;
        }
        print(row);
        ++w.printed;
        w.lastRow = row;
    }
    return w;
}

VoucherTotals openStoredVoucher(RecordSet& header, RecordSet& lines, db::Database& db, const QString& id)
{
    header.open(db, QStringLiteral("select * from JZPZ_ZB where ID=?"), {id});
    lines.open(db, QStringLiteral("select * from JZPZ_MX where ID=? order by XH"), {id});
    VoucherTotals totals;
    const QString debit = QStringLiteral("JFJE"), credit = QStringLiteral("DFJE");
    for (int r = 0; r < lines.rowCount(); ++r) {
        const RecordRow line = lines.row(r);
        if (!line.isNull(debit))
            totals.debit += line.decimal(debit);
        if (!line.isNull(credit))
            totals.credit += line.decimal(credit);
    }
    lines.first();
    return totals;
}

void openVoucherExportLines(RecordSet& set, db::Database& db, const QString& id)
{
    set.open(db,
             QStringLiteral("select ZY as 摘要, KMBM as 科目编码, KMQC as 科目全称, JFJE as 借方金额, DFJE as 贷方金额 "
                            "from JZPZ_MX where ID=? order by XH"),
             {id});
}

QString voucherNumberOf(db::Database& db, const QString& id)
{
    return db.scalar(QStringLiteral("select PZH from JZPZ_ZB where ID=?"), {id}).toString().trimmed();
}

} // namespace lc::books
