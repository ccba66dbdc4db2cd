/*
 * Reads and writes voucher templates as one header row in BM_PZMB plus numbered lines in JZPZ_MB,
 * both tied together by the template code. Listing reads headers alone, while loading adds the
 * lines in XH order. Saving checks the code, clears the old rows and inserts header and lines
 * afresh, all within one transaction, so line numbers are made new at each save and not kept from
 * the caller.
 */
#include "books/VoucherTemplates.h"

#include "core/Codes.h"
#include "core/db/Transaction.h"

#include <algorithm>

namespace lc::books {

namespace {

// The order must match the nine values that save adds for each line.
const QStringList lineColumns{QStringLiteral("BM"),    QStringLiteral("XH"),    QStringLiteral("KM1BM"),
                              QStringLiteral("KM2BM"), QStringLiteral("KM3BM"), QStringLiteral("KMBM"),
                              QStringLiteral("KMQC"),  QStringLiteral("JFJE"),  QStringLiteral("DFJE")};

// An unset side is bound as null, which keeps it apart from an amount of zero; load tests for null
// before it sets debit or credit.
QVariant amount(const std::optional<Decimal>& d)
{
    return d ? d->toVariant() : QVariant(QMetaType(QMetaType::QString));
}

VoucherTemplate header(const db::Query& q)
{
    VoucherTemplate t;
    t.code = q.text(QStringLiteral("BM"));
    t.name = q.text(QStringLiteral("MC"));
    t.summary = q.text(QStringLiteral("ZY"));
    // Any flag other than F counts as in use, an empty one included; save writes just T or F.
    t.inUse = q.text(QStringLiteral("QY_FLAG")) != QStringLiteral("F");
    return t;
}

} // namespace

QList<VoucherTemplate> VoucherTemplates::list(bool inUseOnly)
{
    QList<VoucherTemplate> out;
    db::Query q = inUseOnly ? m_db.query(QStringLiteral("select * from BM_PZMB where QY_FLAG=? order by BM"), {QStringLiteral("T")})
                            : m_db.query(QStringLiteral("select * from BM_PZMB order by BM"));
    while (q.next())
        out << header(q);
    return out;
}

std::optional<VoucherTemplate> VoucherTemplates::load(const QString& code)
{
    db::Query h = m_db.query(QStringLiteral("select * from BM_PZMB where BM=?"), {code});
    if (!h.next())
        return std::nullopt;
    VoucherTemplate t = header(h);
    db::Query q = m_db.query(QStringLiteral("select * from JZPZ_MB where BM=? order by XH"), {code});
    while (q.next()) {
        VoucherLine l;
        l.xh = int(q.integer(QStringLiteral("XH")));
        l.km1 = q.text(QStringLiteral("KM1BM"));
        l.km2 = q.text(QStringLiteral("KM2BM"));
        l.km3 = q.text(QStringLiteral("KM3BM"));
        l.account = q.text(QStringLiteral("KMBM"));
        l.fullName = q.text(QStringLiteral("KMQC"));
        if (!q.isNull(QStringLiteral("JFJE")))
            l.debit = q.decimal(QStringLiteral("JFJE"));
        if (!q.isNull(QStringLiteral("DFJE")))
            l.credit = q.decimal(QStringLiteral("DFJE"));
        t.lines << l;
    }
    return t;
}

bool VoucherTemplates::exists(const QString& code)
{
    return m_db.scalar(QStringLiteral("select count(*) from BM_PZMB where BM=?"), {code}).toInt() > 0;
}

QList<TemplateAccount> VoucherTemplates::accounts()
{
    QList<TemplateAccount> out;
    db::Query q = m_db.query(QStringLiteral("select BM,MC,CC from BM_KM where CC>=0 order by BM"));
    while (q.next()) {
        const QString name = q.text(QStringLiteral("MC"));
        // The level is limited to 0..20, so a name gets at most 40 blanks in front; level 2 gives
        // four.
        const int level = std::clamp(int(q.integer(QStringLiteral("CC"))), 0, 20);
        out.append({q.text(QStringLiteral("BM")), QString(2 * level, u' ') + name});
    }
    return out;
}

QString VoucherTemplates::nextCode(const QString& remembered)
{
    return getNextCode(m_db, remembered, QStringLiteral("*"), QStringLiteral("01"), CodeFilter::None,
                       QStringLiteral("BM_PZMB"));
}

void VoucherTemplates::save(const VoucherTemplate& t, const QString& oldCode)
{
    const QString code = t.code.trimmed();
    if (code.isEmpty())
        throw db::DbError(QStringLiteral("当前行[编码]还没有填呢！"));
    db::Transaction tr(m_db);
    // Keeping its own code passes without a look-up; a clash throws before anything is deleted.
    if (code != oldCode && exists(code))
        throw db::DbError(QStringLiteral("该编码已存在!"));
    // Clears both codes: changing 05 to 07 removes the rows of 05 before the insert under 07. With
    // equal codes the second pass finds nothing left to delete.
    for (const QString& c : {oldCode, code}) {
        if (c.isEmpty())
            continue;
        m_db.exec(QStringLiteral("delete from JZPZ_MB where BM=?"), {c});
        m_db.exec(QStringLiteral("delete from BM_PZMB where BM=?"), {c});
    }
    db::RowInserter(m_db, QStringLiteral("BM_PZMB"),
                    {QStringLiteral("BM"), QStringLiteral("MC"), QStringLiteral("ZY"), QStringLiteral("QY_FLAG")})
        .insert({code, t.name, t.summary, t.inUse ? QStringLiteral("T") : QStringLiteral("F")});
    db::BulkInserter lines(m_db, QStringLiteral("JZPZ_MB"), lineColumns);
    int xh = 0;
    for (const VoucherLine& l : t.lines) {
        if (l.account.trimmed().isEmpty())
            continue;
        // The counter rises after the skip, so dropped lines leave no gap: accounts A, blank, B
        // are numbered 1 and 2.
        lines.add({code, ++xh, l.km1, l.km2, l.km3, l.account, l.fullName, amount(l.debit), amount(l.credit)});
    }
    // Flushed before the commit, so that the lines belong to the same transaction as their header.
    lines.flush();
    tr.commit();
}

void VoucherTemplates::remove(const QString& code)
{
    db::Transaction tr(m_db);
    m_db.exec(QStringLiteral("delete from JZPZ_MB where BM=?"), {code});
    m_db.exec(QStringLiteral("delete from BM_PZMB where BM=?"), {code});
    tr.commit();
}

} // namespace lc::books
