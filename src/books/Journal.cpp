/*
 * Turns one year's approved opening bills and audited vouchers into journal text, gathered in a
 * byte buffer and written to the device in blocks. writeJournal sums the openings per account and
 * writes the leaves as one transaction, then walks the voucher lines in a single ordered query and
 * starts a transaction whenever the voucher ID changes. journalAccount names the voucher postings,
 * while an opening line takes its name from the account path in the bill.
 */
#include "books/Journal.h"

#include "core/Decimal.h"
#include "core/db/Dialect.h"

#include <QDateTime>
#include <QIODevice>
#include <QSet>

namespace lc::books {

// Empty codes and repeats drop out, so an account that already stands in a level column is not
// named twice: 1002, 100201, empty, 100201 gives "1002:100201".
QString journalAccount(const QString& km1, const QString& km2, const QString& km3, const QString& account)
{
    QStringList parts;
    for (const QString& c : {km1, km2, km3, account}) {
        const QString t = c.trimmed();
        if (!t.isEmpty() && !parts.contains(t))
            parts << t;
    }
    return parts.join(QLatin1Char(':'));
}

namespace {

// A summary as one journal line: no line breaks, no comment marks.
QString oneLine(QString s)
{
    s.replace(QLatin1Char('\n'), QLatin1Char(' '));
    s.replace(QLatin1Char('\r'), QLatin1Char(' '));
    // A semicolon starts a comment in the journal format, so what follows it in the summary would
    // be lost to the reader.
    s.replace(QLatin1Char(';'), QLatin1Char(','));
    return s.simplified();
}

} // namespace

int writeJournal(db::Database& db, int year, QIODevice& out)
{
    int written = 0;
    QByteArray buf;
    // Empties the buffer once it has passed 1 MiB, so a large year does not pile up in memory;
    // force writes whatever is left at the end.
    auto flush = [&out, &buf](bool force) {
        if (force || buf.size() > (1 << 20)) {
            out.write(buf);
            buf.clear();
        }
    };

    // The opening: the approved opening bills' lines summed per account; only
    // the leaves, since a parent's line carries its children's sums.
    struct Opening {
        QString path, parent;
        Decimal amount;
    };
    QList<Opening> openings;
    QSet<QString> parents;
    {
        db::Query q = db.query(
            QStringLiteral("select upper(M.KMID) as KMID,max(M.FL) as FL,sum(M.NC_JF) as NC_JF,sum(M.NC_DF) as NC_DF,"
                           "sum(M.LJ_JF) as LJ_JF,sum(M.LJ_DF) as LJ_DF from QCKMD_ZB Z join QCKMD_MX M on Z.ID=M.ID "
                           "where ")
                + db.dialect().datePart(db::DatePart::Year, QStringLiteral("Z.RQ"))
                + QStringLiteral("=? and Z.SH=? and (M.FL is null or M.FL<>?) group by upper(M.KMID) order by 1"),
            {year, QStringLiteral("T"), QStringLiteral("*")});
        while (q.next()) {
            Opening o{q.text(QStringLiteral("KMID")), q.text(QStringLiteral("FL")).toUpper(),
                      q.decimal(QStringLiteral("NC_JF"), 2) - q.decimal(QStringLiteral("NC_DF"), 2)
                          + q.decimal(QStringLiteral("LJ_JF"), 2) - q.decimal(QStringLiteral("LJ_DF"), 2)};
            // Which accounts are leaves is known only after the last row, hence the second pass
            // over the openings below.
            parents.insert(o.parent);
            openings << o;
        }
    }
    QByteArray open;
    Decimal rest;
    for (const Opening& o : openings) {
        if (parents.contains(o.path) || o.amount.isZero())
            continue;
        open += "    " + QString(o.path).replace(QLatin1Char(','), QLatin1Char(':')).toUtf8() + "  "
            + o.amount.toString().toUtf8() + '\n';
        // Runs opposite to the postings: leaves of 100 and -80 leave -20, and that posting brings
        // the transaction to zero.
        rest -= o.amount;
    }
    if (!open.isEmpty()) {
        buf += QDate(year, 1, 1).toString(QStringLiteral("yyyy-MM-dd")).toUtf8() + " opening balances\n" + open;
        // Opening balances that do not balance keep their difference apart.
        if (!rest.isZero())
            buf += "    opening-difference  " + rest.toString().toUtf8() + '\n';
        buf += '\n';
        ++written;
    }

    // The order keeps the lines of one voucher together, which the ID comparison below relies on.
    // The upper bound is 1 January of the next year, exclusive, so a voucher with a time on 31
    // December still counts.
    db::Query q = db.query(
        QStringLiteral("select Z.ID,Z.RQ,M.ZY,M.KM1BM,M.KM2BM,M.KM3BM,M.KMBM,M.JFJE,M.DFJE from JZPZ_ZB Z "
                       "join JZPZ_MX M on Z.ID=M.ID where Z.SH=? and Z.RQ>=? and Z.RQ<? order by Z.RQ,Z.ID,M.XH"),
        {QStringLiteral("T"), QDateTime(QDate(year, 1, 1), QTime(0, 0)), QDateTime(QDate(year + 1, 1, 1), QTime(0, 0))});
    QString current;
    while (q.next()) {
        const QString id = q.value(0).toString();
        if (id != current) {
            if (!current.isEmpty())
                buf += '\n';
            current = id;
            ++written;
            buf += q.dateTime(QStringLiteral("RQ")).date().toString(QStringLiteral("yyyy-MM-dd")).toUtf8() + " ("
                + oneLine(id).toUtf8() + ") " + oneLine(q.text(QStringLiteral("ZY"))).toUtf8() + '\n';
            flush(false);
        }
        const Decimal amount = q.decimal(QStringLiteral("JFJE")) - q.decimal(QStringLiteral("DFJE"));
        buf += "    "
            + journalAccount(q.text(QStringLiteral("KM1BM")), q.text(QStringLiteral("KM2BM")),
                             q.text(QStringLiteral("KM3BM")), q.text(QStringLiteral("KMBM")))
                  .toUtf8()
            + "  " + amount.toString().toUtf8() + '\n';
    }
    if (!current.isEmpty())
        buf += '\n';
    flush(true);
    return written;
}

} // namespace lc::books
