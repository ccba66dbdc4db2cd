/*
 * Maps vouchers to their header and line rows and hands out voucher numbers. VoucherStore pairs
 * each column list with a function giving the values in the same order; loading reads the columns
 * back by name. VoucherNumbers keeps a prefix and the highest serial known so far in memory:
 * refresh raises that serial from the stored rows and next counts on from it. The constructor
 * doesn't read the table and the serial starts at 0, so refresh has to come before the first next.
 */
#include "books/Vouchers.h"

#include <algorithm>

#include "core/db/Transaction.h"

namespace lc::books {

namespace {

// Empty text is written as null, so the optional text columns hold no empty strings.
QVariant textOrNull(const QString& s)
{
    return s.isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(s);
}

// Null stands for a side that isn't set, while zero is written as an amount; readAmount turns null
// back into an unset side.
QVariant amountValue(const std::optional<Decimal>& d)
{
    return d ? d->toVariant() : QVariant(QMetaType(QMetaType::QString));
}

std::optional<Decimal> readAmount(const db::Query& q, const QString& column)
{
    if (q.isNull(column))
        return std::nullopt;
    return q.decimal(column);
}

} // namespace

const QStringList& VoucherStore::headerColumns()
{
    // Positions count here: headerValues must list its values in this order, and a column added to
    // one needs its place in the other.
    static const QStringList c{QStringLiteral("ID"),   QStringLiteral("RQ"),   QStringLiteral("PZZ"),
                               QStringLiteral("FJS"),  QStringLiteral("ZDR"),  QStringLiteral("SHR"),
                               QStringLiteral("SH"),   QStringLiteral("DJLX"), QStringLiteral("DJMC"),
                               QStringLiteral("DJID"), QStringLiteral("PZH")};
    return c;
}

const QStringList& VoucherStore::lineColumns()
{
    static const QStringList c{QStringLiteral("ID"),    QStringLiteral("XH"),    QStringLiteral("ZY"),
                               QStringLiteral("KM1BM"), QStringLiteral("KM2BM"), QStringLiteral("KM3BM"),
                               QStringLiteral("KMBM"),  QStringLiteral("KMQC"),  QStringLiteral("JFJE"),
                               QStringLiteral("DFJE"),  QStringLiteral("DWBM"),  QStringLiteral("CKBM"),
                               QStringLiteral("BMBM"),  QStringLiteral("YGBM")};
    return c;
}

QVariantList VoucherStore::headerValues(const Voucher& v)
{
    return {v.id,
            QDateTime(v.date, QTime(0, 0)),
            textOrNull(v.word),
            v.attachments,
            textOrNull(v.maker),
            textOrNull(v.auditor),
            v.audited ? QStringLiteral("T") : QStringLiteral("F"),
            textOrNull(v.source),
            textOrNull(v.sourceName),
            textOrNull(v.sourceBill),
            textOrNull(v.number)};
}

const QStringList& VoucherStore::itemLineColumns()
{
    // Cuts the list before BMBM, which leaves the twelve columns from ID to CKBM. A new column
    // placed before BMBM therefore also needs a value in itemLineValues, one placed after it a
    // value in lineValues.
    static const QStringList c = lineColumns().mid(0, lineColumns().indexOf(QStringLiteral("BMBM")));
    return c;
}

QVariantList VoucherStore::lineValues(const QString& id, const VoucherLine& l)
{
    // Builds on the shorter list, so the two line forms can't drift apart in their shared columns.
    QVariantList v = itemLineValues(id, l);
    v << textOrNull(l.department) << textOrNull(l.employee);
    return v;
}

QVariantList VoucherStore::itemLineValues(const QString& id, const VoucherLine& l)
{
    return {id,
            l.xh,
            textOrNull(l.summary),
            textOrNull(l.km1),
            textOrNull(l.km2),
            textOrNull(l.km3),
            textOrNull(l.account),
            textOrNull(l.fullName),
            amountValue(l.debit),
            amountValue(l.credit),
            textOrNull(l.partner),
            textOrNull(l.warehouse)};
}

std::optional<Voucher> VoucherStore::load(const QString& id)
{
    db::Query h = m_db.query(QStringLiteral("select * from JZPZ_ZB where ID=?"), {id});
    // Without a header row the result is empty, and the lines aren't queried.
    if (!h.next())
        return std::nullopt;
    Voucher v;
    v.id = h.text(QStringLiteral("ID"));
    v.date = h.dateTime(QStringLiteral("RQ")).date();
    v.word = h.text(QStringLiteral("PZZ"));
    v.attachments = int(h.integer(QStringLiteral("FJS")));
    v.maker = h.text(QStringLiteral("ZDR"));
    v.auditor = h.text(QStringLiteral("SHR"));
    v.audited = h.text(QStringLiteral("SH")) == QStringLiteral("T");
    v.source = h.text(QStringLiteral("DJLX"));
    v.sourceName = h.text(QStringLiteral("DJMC"));
    v.sourceBill = h.text(QStringLiteral("DJID"));
    v.number = h.text(QStringLiteral("PZH"));
    db::Query q = m_db.query(QStringLiteral("select * from JZPZ_MX where ID=? order by XH"), {id});
    while (q.next()) {
        VoucherLine l;
        l.xh = int(q.integer(QStringLiteral("XH")));
        l.summary = q.text(QStringLiteral("ZY"));
        l.km1 = q.text(QStringLiteral("KM1BM"));
        l.km2 = q.text(QStringLiteral("KM2BM"));
        l.km3 = q.text(QStringLiteral("KM3BM"));
        l.account = q.text(QStringLiteral("KMBM"));
        l.fullName = q.text(QStringLiteral("KMQC"));
        l.debit = readAmount(q, QStringLiteral("JFJE"));
        l.credit = readAmount(q, QStringLiteral("DFJE"));
        l.partner = q.text(QStringLiteral("DWBM"));
        l.warehouse = q.text(QStringLiteral("CKBM"));
        l.department = q.text(QStringLiteral("BMBM"));
        l.employee = q.text(QStringLiteral("YGBM"));
        v.lines << l;
    }
    return v;
}

void VoucherStore::save(const Voucher& v)
{
    db::Transaction tr(m_db);
    write(v);
    tr.commit();
}

// Replaces the voucher by deleting and inserting, so an id not stored yet works the same way. The
// caller must hold a transaction, or a failed insert could leave the old voucher deleted. Lines
// keep the xh they come with; nothing is renumbered here.
void VoucherStore::write(const Voucher& v)
{
    m_db.exec(QStringLiteral("delete from JZPZ_MX where ID=?"), {v.id});
    m_db.exec(QStringLiteral("delete from JZPZ_ZB where ID=?"), {v.id});
    db::RowInserter(m_db, QStringLiteral("JZPZ_ZB"), headerColumns()).insert(headerValues(v));
    db::BulkInserter lines(m_db, QStringLiteral("JZPZ_MX"), lineColumns());
    for (const VoucherLine& l : v.lines)
        lines.add(lineValues(v.id, l));
    lines.flush();
}

void VoucherStore::remove(const QString& id)
{
    db::Transaction tr(m_db);
    m_db.exec(QStringLiteral("delete from JZPZ_MX where ID=?"), {id});
    m_db.exec(QStringLiteral("delete from JZPZ_ZB where ID=?"), {id});
    tr.commit();
}

// One number can belong to several vouchers whose ids differ by a suffix, such as -1 and -2; an
// unknown number gives an empty list.
QStringList VoucherStore::idsForNumber(const QString& number)
{
    QStringList ids;
    db::Query q = m_db.query(QStringLiteral("select ID from JZPZ_ZB where PZH=? order by ID"), {number});
    while (q.next())
        ids << q.value(0).toString();
    return ids;
}

VoucherNumbers::VoucherNumbers(db::Database& db, const QDate& date, const QString& operatorCode, Source source)
    : m_db(db), m_prefix(prefixFor(date, operatorCode, source))
{
}

QString VoucherNumbers::prefixFor(const QDate& date, const QString& operatorCode, Source source)
{
    // Operator code 000123 contributes 0123, but code 7 contributes just 7. The prefix is thus 11
    // characters long for codes of four or more and shorter otherwise, which is why refresh works
    // from its actual length.
    return date.toString(QStringLiteral("yyMMdd")) + operatorCode.right(4) + QChar(char(source));
}

void VoucherNumbers::refresh()
{
    // A range on the prefix of the exact length: a longer operator code whose
    // characters continue this prefix is another series.
    const QVariant top = m_db.scalar(
        QStringLiteral("select max(PZH) from JZPZ_ZB where PZH>=? and PZH<=? and length(PZH)=?"),
        db::Params{QString(m_prefix + QStringLiteral("00000")), QString(m_prefix + QStringLiteral("99999")),
                   int(m_prefix.size() + 5)});
    // The maximum is null when no number with this prefix is stored. The serial is only ever
    // raised, so numbers handed out but not yet stored aren't given again.
    if (!top.isNull()) {
        bool ok = false;
        const int stored = top.toString().right(5).toInt(&ok);
        if (ok && stored > m_serial)
            m_serial = stored;
    }
    // A voucher typed by hand (no PZH) may carry an id of this form, the
    // number alone or with a sale's "-1" / "-2": the next number runs past
    // it too, so that a typed id never stands in a make's way.
    const qsizetype n = m_prefix.size();
    // The upper bound ends in -9 because an id like 99999-1 sorts after plain 99999. The two
    // lengths admit the bare number and the number with a dash and one more character.
    db::Query q = m_db.query(QStringLiteral("select ID from JZPZ_ZB where ID>=? and ID<=? and (length(ID)=? or length(ID)=?) "
                                            "order by ID desc"),
                             db::Params{QString(m_prefix + QStringLiteral("00000")), QString(m_prefix + QStringLiteral("99999-9")),
                                        int(n + 5), int(n + 7)});
    while (q.next()) {
        const QString id = q.value(0).toString();
        // At the longer length, the character after the serial must be the dash; otherwise the id
        // has another form and says nothing about this series.
        if (id.size() == n + 7 && id.at(n + 5) != u'-')
            continue;
        const QString serial = id.mid(n, 5);
        // The text range also lets through ids with other characters among the five, such as
        // 12a45, so each one is checked for being a digit.
        if (!std::all_of(serial.begin(), serial.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
            continue;
        m_serial = std::max(m_serial, serial.toInt());
        // Ids come in descending order and serials have a fixed width, so the first well-formed
        // one holds the highest serial and the rest needn't be read.
        break;
    }
}

QString VoucherNumbers::next()
{
    // Tested before counting up, so the serial stays at the limit and later calls throw as well.
    if (m_serial >= maxSerial)
        throw db::DbError(QStringLiteral("凭证号%1的流水号已用到%2，不能再编制凭证！").arg(m_prefix).arg(maxSerial));
    ++m_serial;
    QString serial = QString::number(m_serial);
    // Padded with zeros to five digits, 42 becoming 00042, so that the text comparisons and max in
    // refresh agree with numeric order.
    return m_prefix + QString(5 - serial.size(), u'0') + serial;
}

} // namespace lc::books
