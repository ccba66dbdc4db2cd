#include "books/VoucherGenerator.h"
#include "core/db/DbError.h"

#include "core/LoginState.h"
#include "core/Lookups.h"
#include "core/db/Transaction.h"

#include <QHash>

namespace lc::books {

QSet<QString> kindsMadeByDefault(db::Database& db)
{
    QSet<QString> kinds;
    db::Query q = db.query(QStringLiteral("select ShortName from GG_PZ where IsMake = 'T'"));
    while (q.next())
        kinds.insert(q.text(QStringLiteral("ShortName")));
    return kinds;
}

namespace {

using db::Dialect;

// A row copied onto a voucher line: an account as stored and an amount.
struct CopiedRow {
    QString km1, km2, km3, account, fullName;
    Decimal amount;
};

// A warehouse and an amount (the warehouse sums of detail rows).
struct WarehouseSum {
    QString code, name;
    Decimal amount;
};

// The header values a kind's rule reads, per bill, in the order of the
// kind's column lists (BillColumns).
struct Bill {
    QList<QString> texts;
    QList<Decimal> amounts;
};

// The header columns a kind's rule reads: texts first, then amounts, as
// selected; a bill's values are looked up by column name through here.
struct BillColumns {
    QStringList texts, amounts;
    QString text(const Bill& b, const QString& c) const
    {
        const qsizetype i = texts.indexOf(c);
        return i < 0 ? QString() : b.texts.at(i);
    }
    Decimal amount(const Bill& b, const QString& c) const
    {
        const qsizetype i = amounts.indexOf(c);
        return i < 0 ? Decimal() : b.amounts.at(i);
    }
};

// Bills stamped by one statement.
constexpr int kStampChunk = 200;

// The advisory lock of voucher runs on PostgreSQL (the first of its two keys:
// the voucher header table's dictionary number).
constexpr int kVoucherRunLock = 6000;

const QStringList accountColumns{QStringLiteral("KM1BM"), QStringLiteral("KM2BM"), QStringLiteral("KM3BM"),
                                 QStringLiteral("KMBM"), QStringLiteral("KMQC")};

// Bills of the kind to book: approved, not stamped, dated before the day
// after the make date, and the kind's own condition.
struct Selection {
    QString where;
    db::Params params;
};

Selection selectionFor(const KindRule& rule, const QDate& makeDate)
{
    Selection s;
    // The stamp tested through coalesce: the PZH index (for the un-make)
    // would lead the planner to walk every unstamped bill.
    s.where = QStringLiteral("RQ<? and coalesce(PZH,'')='' and SH=?");
    s.params << QDateTime(makeDate.addDays(1), QTime(0, 0)) << QStringLiteral("T");
    if (rule.selection) {
        s.where += QStringLiteral(" and ") + Dialect::checkedIdentifier(rule.selection->column)
                   + (rule.selectionLess ? QStringLiteral("<?") : QStringLiteral("=?"));
        s.params << rule.selection->value;
    }
    return s;
}

void collectColumns(const KindRule& rule, QStringList& texts, QStringList& amounts)
{
    texts << QStringLiteral("ID") << QStringLiteral("ZY");
    for (const VoucherPart& p : rule.parts) {
        if (!p.onlyWhenNonZero.isEmpty())
            amounts << p.onlyWhenNonZero;
        for (const LineRule& l : p.lines) {
            if (!l.plus.isEmpty())
                amounts << l.plus;
            if (!l.minus.isEmpty())
                amounts << l.minus;
            if (l.guard)
                texts << l.guard->column;
            switch (l.shape) {
            case Shape::Partner: texts << QStringLiteral("DWBM") << QStringLiteral("DWMC"); break;
            case Shape::Warehouse: texts << l.column << l.name; break;
            case Shape::HeaderAccount:
                for (const QString& c : accountColumns)
                    texts << l.column + c;
                break;
            default: break;
            }
        }
    }
    texts.removeDuplicates();
    amounts.removeDuplicates();
}

// Vouchers (or their numbers) taken back by one statement.
constexpr qsizetype kUnmakeChunk = 500;

QString placeholders(qsizetype count)
{
    QString out;
    out.reserve(count * 2);
    for (qsizetype i = 0; i < count; ++i)
        out += i ? QStringLiteral(",?") : QStringLiteral("?");
    return out;
}

// What the clerk reads after "...失败！原因：". The program's own refusals
// stand as they are; a failure the server reports (it carries the server's
// code) is told in the program's words and its text goes to the log.
QString voucherRunFailureText(const std::exception& e)
{
    auto* d = dynamic_cast<const db::DbError*>(&e);
    if (!d)
        return db::failureText(e);
    // A text of our own, or a failure the database layer already put in the
    // program's words (and logged): told as it is; a voucher's number taken
    // says so.
    const bool logged = d->message() != d->serverText();
    if (d->code().isEmpty() || db::Database::isConnectionFailure(d->message()))
        return d->message();
    if (!logged)
        qWarning("lanchuan: a voucher run failed: %s (%s) in: %s", qUtf8Printable(d->message()),
                 qUtf8Printable(d->code()), qUtf8Printable(d->sql()));
    if (d->isUniqueViolation())
        return QStringLiteral("要写入的凭证已经存在，详细原因已写入日志！");
    if (logged)
        return d->message();
    if (d->isLockConflict())
        return QStringLiteral("其他站点正在处理相同的数据，请稍后再试！");
    return QStringLiteral("数据库没有完成这次操作，详细原因已写入日志！");
}

// The vouchers of a number: the number itself or the number and a suffix
// ("-1", "-2").
bool isVoucherOfNumber(const QString& id, const QString& number)
{
    return id.startsWith(number) && (id.size() == number.size() || id.at(number.size()) == u'-');
}

} // namespace

VoucherGenerator::VoucherGenerator(db::Database& db, const QString& operatorCode, const QString& operatorName,
                                   const ClosedPeriod& period)
    : m_db(db), m_operatorCode(operatorCode), m_operatorName(operatorName), m_period(period), m_accounts(db)
{
}

VoucherGenerator::VoucherGenerator(db::Database& db, LoginState& state)
    : VoucherGenerator(db, state.operatorCode, state.operatorName, ClosedPeriod(state))
{
    m_state = &state;
}

QList<KindOutcome> VoucherGenerator::eachKind(const QStringList& kinds, const QString& progressText,
                                              const std::function<QString(const QString& name)>& failedText,
                                              const std::function<int(const KindRule&)>& step)
{
    QList<KindOutcome> out;
    for (const QString& code : kinds) {
        const KindRule* rule = voucherKind(code);
        if (!rule)
            continue;
        KindOutcome o{rule->code, rule->name, 0, {}, {}};
        if (progress)
            progress(progressText + rule->name + QStringLiteral("..."));
        try {
            m_notices.clear();
            o.bills = step(*rule);
            o.notices = m_notices;
        } catch (const std::exception& e) {
            o.error = failedText(rule->name) + voucherRunFailureText(e);
        }
        m_notices.clear();
        out << o;
    }
    return out;
}

void VoucherGenerator::refuseClosedPeriod(const QDate& date, const QString& action) const
{
    const QString refusal = m_period.refusal(date, action);
    if (!refusal.isEmpty())
        throw db::DbError(refusal);
}

void VoucherGenerator::refuseClosedInSet(const QDate& date, const QString& action)
{
    const QString refusal = ClosedPeriod::ofSet(m_db, m_state).refusal(date, action);
    if (!refusal.isEmpty())
        throw db::DbError(refusal);
}

void VoucherGenerator::takeRunLock()
{
    // One voucher run at a time among the stations, makes and un-makes
    // alike: a second station waits here until the first has committed and
    // then reads what the first left. (SQLite's transaction takes the write
    // lock at its start anyway.)
    if (const QString lock = m_db.dialect().transactionLock(); !lock.isEmpty())
        m_db.query(lock, {kVoucherRunLock, 1});
}

void VoucherGenerator::dropHeaderlessLines(const QStringList& numbers)
{
    if (numbers.isEmpty())
        return;
    // The numbers run on from the highest header of the prefix, so lines
    // found under them lost their header in a broken run (an older version's
    // un-make); left there they would refuse this run's lines for good.
    QStringList lost;
    const QSet<QString> ours(numbers.begin(), numbers.end());
    const qsizetype numberLength = numbers.first().size();
    {
        db::Query q = m_db.query(QStringLiteral("select distinct M.ID from JZPZ_MX M where M.ID>=? and M.ID<=? and not exists "
                                                "(select 1 from JZPZ_ZB Z where Z.ID=M.ID)"),
                                 {numbers.first(), QString(numbers.last() + QStringLiteral("-9"))});
        while (q.next()) {
            const QString id = q.value(0).toString();
            const QString number = id.left(numberLength);
            if (ours.contains(number) && isVoucherOfNumber(id, number))
                lost << id;
        }
    }
    for (qsizetype at = 0; at < lost.size(); at += kUnmakeChunk) {
        const QStringList chunk = lost.mid(at, kUnmakeChunk);
        m_db.exec(QStringLiteral("delete from JZPZ_MX where ID in (%1)").arg(placeholders(chunk.size())),
                  db::Params(chunk.begin(), chunk.end()));
    }
    for (const QString& id : lost)
        m_notices << QStringLiteral("凭证[%1]只有分录没有凭证头，已删除这些分录。").arg(id);
}

QList<KindOutcome> VoucherGenerator::generate(const QDate& makeDate, const QStringList& kinds)
{
    refuseClosedPeriod(makeDate, QStringLiteral("编制凭证"));
    VoucherNumbers numbers(m_db, makeDate, m_operatorCode, VoucherNumbers::Source::Bills);
    return eachKind(
        kinds, QStringLiteral("正在编制"),
        [](const QString& name) -> QString { return QStringLiteral("根据[") + name + QStringLiteral("]编制记帐凭证失败！原因："); },
        [&](const KindRule& rule) { return bookKind(rule, makeDate, numbers); });
}

int VoucherGenerator::bookKind(const KindRule& rule, const QDate& makeDate, VoucherNumbers& numbers)
{
    const QString table = rule.headerTable();
    if (!m_db.tableExists(table))
        throw db::DbError(QStringLiteral("账套中没有%1表，不能编制%2的凭证！").arg(table, rule.name));
    for (const QString& r : rule.requiredRoles()) {
        const QString code = m_accounts.roleCode(r);
        if (code.isEmpty())
            throw db::DbError(QStringLiteral("没有设置科目[%1]，请先在科目设置中指定它的科目编码！").arg(r));
        if (!m_accounts.exists(code))
            throw db::DbError(QStringLiteral("科目[%1]的编码%2在会计科目中不存在！").arg(r, code));
    }

    db::Transaction tr(m_db);
    takeRunLock();
    refuseClosedInSet(makeDate, QStringLiteral("编制凭证"));
    numbers.refresh();
    const Selection sel = selectionFor(rule, makeDate);
    const QString t = Dialect::checkedIdentifier(table);

    BillColumns columns;
    collectColumns(rule, columns.texts, columns.amounts);
    QList<Bill> bills;
    {
        QStringList cols;
        for (const QString& c : columns.texts + columns.amounts)
            cols << Dialect::checkedIdentifier(c);
        db::Query q = m_db.query(QStringLiteral("select %1 from %2 where %3 order by RQ,ID").arg(cols.join(u','), t, sel.where),
                                 sel.params);
        // Read by position: the texts, then the amounts.
        const int textCount = int(columns.texts.size());
        while (q.next()) {
            Bill b;
            b.texts.reserve(textCount);
            for (int i = 0; i < textCount; ++i)
                b.texts << q.value(i).toString();
            b.amounts.reserve(columns.amounts.size());
            for (int i = 0; i < columns.amounts.size(); ++i)
                b.amounts << Decimal::fromVariant(q.value(textCount + i));
            bills << b;
        }
    }
    if (afterBillsReadForTests)
        afterBillsReadForTests(rule.code);
    if (bills.isEmpty()) {
        tr.commit();
        return 0;
    }

    // The rows the lines copy, read once for the kind and grouped by bill.
    const QString inBills = QStringLiteral(" where ID in (select ID from %1 where %2)").arg(t, sel.where);
    auto copiedRows = [&](const QString& sourceTable, const QString& amountColumn, const QString& extra) {
        QHash<QString, QList<CopiedRow>> rows;
        db::Query q = m_db.query(QStringLiteral("select ID,KM1BM,KM2BM,KM3BM,KMBM,KMQC,%1 as AMOUNT from %2")
                                         .arg(Dialect::checkedIdentifier(amountColumn), Dialect::checkedIdentifier(sourceTable))
                                     + inBills + extra + QStringLiteral(" order by ID,XH"),
                                 sel.params);
        while (q.next())
            rows[q.text(QStringLiteral("ID"))] << CopiedRow{q.text(QStringLiteral("KM1BM")), q.text(QStringLiteral("KM2BM")),
                                                            q.text(QStringLiteral("KM3BM")), q.text(QStringLiteral("KMBM")),
                                                            q.text(QStringLiteral("KMQC")), q.decimal(QStringLiteral("AMOUNT"))};
        return rows;
    };
    QHash<QString, QList<CopiedRow>> settlementRows, detailRows;
    QHash<QString, QList<WarehouseSum>> warehouseSums;
    if (rule.uses(Shape::Settlement))
        settlementRows = copiedRows(rule.code + QStringLiteral("_JS"), QStringLiteral("JSJE"), QStringLiteral(" and JSJE<>0"));
    for (const VoucherPart& p : rule.parts)
        for (const LineRule& l : p.lines)
            if (l.shape == Shape::Details)
                detailRows = copiedRows(rule.code + QStringLiteral("_MX"), l.column, {});
    if (rule.uses(Shape::WarehouseSums)) {
        db::Query q = m_db.query(QStringLiteral("select ID,CKBM,CKMC,sum(JE) as ZJE from %1").arg(
                                     Dialect::checkedIdentifier(rule.code + QStringLiteral("_MX")))
                                     + inBills + QStringLiteral(" group by ID,CKBM,CKMC order by ID,CKBM"),
                                 sel.params);
        while (q.next())
            warehouseSums[q.text(QStringLiteral("ID"))] << WarehouseSum{
                q.text(QStringLiteral("CKBM")), q.text(QStringLiteral("CKMC")), q.decimal(QStringLiteral("ZJE"), 4)};
    }

    // Bills are stamped in chunks: one conditional update per chunk that
    // must hit every bill of it (still unstamped, still approved).
    QList<QPair<QString, QString>> pendingStamps; // bill, number
    auto stampPending = [&] {
        if (pendingStamps.isEmpty())
            return;
        QString cases, ids;
        db::Params params;
        for (const auto& [bill, number] : pendingStamps) {
            cases += QStringLiteral(" when ? then ?");
            params << bill << number;
        }
        for (const auto& p : pendingStamps) {
            ids += ids.isEmpty() ? QStringLiteral("?") : QStringLiteral(",?");
            params << p.first;
        }
        params << QStringLiteral("T");
        const int hit = m_db.exec(QStringLiteral("update %1 set PZH=case ID%2 end where ID in (%3) and coalesce(PZH,'')='' "
                                                 "and SH=?")
                                      .arg(t, cases, ids),
                                  params);
        if (hit != pendingStamps.size()) {
            // Name the first bill another station booked or un-approved meanwhile.
            QString taken = pendingStamps.first().first;
            for (const auto& p : pendingStamps)
                if (m_db.scalar(QStringLiteral("select PZH from %1 where ID=?").arg(t), {p.first}).toString() != p.second) {
                    taken = p.first;
                    break;
                }
            throw db::DbError(QStringLiteral("单据[%1]已被其他站点编制凭证或已取消审核！").arg(taken));
        }
        pendingStamps.clear();
    };
    db::BulkInserter headers(m_db, QStringLiteral("JZPZ_ZB"), VoucherStore::headerColumns());
    // Generated lines carry a partner or a warehouse, never a department
    // or an employee: those columns stay empty.
    db::BulkInserter lines(m_db, QStringLiteral("JZPZ_MX"), VoucherStore::itemLineColumns());
    const QString stockCode = m_accounts.roleCode(role::stock);
    // What every voucher header of the kind shares, made once (the date's
    // conversion costs more than the rest of a header).
    Voucher voucherTemplate;
    voucherTemplate.date = makeDate;
    voucherTemplate.word = rule.word;
    voucherTemplate.maker = voucherTemplate.auditor = m_operatorName;
    voucherTemplate.audited = true;
    voucherTemplate.source = rule.code;
    voucherTemplate.sourceName = rule.name;
    const QVariantList headerTemplate = VoucherStore::headerValues(voucherTemplate);
    const QStringList& headerColumns = VoucherStore::headerColumns();
    const qsizetype headerId = headerColumns.indexOf(QStringLiteral("ID"));
    const qsizetype headerBill = headerColumns.indexOf(QStringLiteral("DJID"));
    const qsizetype headerNumber = headerColumns.indexOf(QStringLiteral("PZH"));

    QStringList billNumbers;
    billNumbers.reserve(bills.size());
    for (qsizetype i = 0; i < bills.size(); ++i)
        billNumbers << numbers.next();
    dropHeaderlessLines(billNumbers);

    for (qsizetype b = 0; b < bills.size(); ++b) {
        const Bill& bill = bills.at(b);
        const QString id = columns.text(bill, QStringLiteral("ID"));
        const QString& number = billNumbers.at(b);
        pendingStamps << qMakePair(id, number);
        if (pendingStamps.size() == kStampChunk)
            stampPending();
        const QString summary = columns.text(bill, QStringLiteral("ZY"));
        for (const VoucherPart& part : rule.parts) {
            if (!part.onlyWhenNonZero.isEmpty() && columns.amount(bill, part.onlyWhenNonZero).isZero())
                continue;
            Voucher v = voucherTemplate;
            v.id = number + part.suffix;
            v.sourceBill = id;
            v.number = number;
            QVariantList header = headerTemplate;
            header[headerId] = v.id;
            header[headerBill] = v.sourceBill;
            header[headerNumber] = v.number;
            headers.add(header);
            int counter = 0;
            auto write = [&](VoucherLine& vl, Side side, const Decimal& a, int fixed) {
                vl.summary = summary;
                switch (side) {
                case Side::Debit: vl.debit = a; break;
                case Side::Credit: vl.credit = a; break;
                case Side::BySign: a.signum() > 0 ? void(vl.debit = a) : void(vl.credit = -a); break;
                case Side::AgainstSign: a.signum() > 0 ? void(vl.credit = a) : void(vl.debit = -a); break;
                }
                vl.xh = fixed ? fixed : ++counter;
                lines.add(VoucherStore::itemLineValues(v.id, vl));
            };
            auto copy = [&](const CopiedRow& r, Side side) {
                VoucherLine vl;
                vl.km1 = r.km1;
                vl.km2 = r.km2;
                vl.km3 = r.km3;
                vl.account = r.account;
                vl.fullName = r.fullName;
                write(vl, side, r.amount, 0);
            };
            for (const LineRule& l : part.lines) {
                if (l.guard && (columns.text(bill, l.guard->column) == l.guard->value) != l.guard->equal)
                    continue;
                Decimal amount;
                if (!l.plus.isEmpty())
                    amount = columns.amount(bill, l.plus);
                if (!l.minus.isEmpty())
                    amount -= columns.amount(bill, l.minus);
                if (l.when == When::NonZero && amount.isZero()
                    && (l.shape != Shape::Details && l.shape != Shape::WarehouseSums))
                    continue;
                VoucherLine vl;
                switch (l.shape) {
                case Shape::Partner:
                    m_accounts.place(vl, m_accounts.roleCode(l.role),
                                     {AuxItem::Kind::Partner, columns.text(bill, QStringLiteral("DWBM")).trimmed(),
                                      columns.text(bill, QStringLiteral("DWMC"))});
                    break;
                case Shape::Warehouse:
                    m_accounts.place(vl, stockCode,
                                     {AuxItem::Kind::Warehouse, columns.text(bill, l.column).trimmed(), columns.text(bill, l.name)});
                    break;
                case Shape::Role: m_accounts.place(vl, m_accounts.roleCode(l.role)); break;
                case Shape::Tax: {
                    const QString own = m_accounts.roleCode(l.role);
                    m_accounts.place(vl, m_accounts.exists(own) ? own : m_accounts.roleCode(l.name));
                    break;
                }
                case Shape::HeaderAccount:
                    vl.km1 = columns.text(bill, l.column + accountColumns[0]);
                    vl.km2 = columns.text(bill, l.column + accountColumns[1]);
                    vl.km3 = columns.text(bill, l.column + accountColumns[2]);
                    vl.account = columns.text(bill, l.column + accountColumns[3]);
                    vl.fullName = columns.text(bill, l.column + accountColumns[4]);
                    break;
                case Shape::Settlement:
                    for (const CopiedRow& r : settlementRows.value(id))
                        copy(r, l.side);
                    continue;
                case Shape::Details:
                    for (const CopiedRow& r : detailRows.value(id))
                        copy(r, l.side);
                    continue;
                case Shape::WarehouseSums:
                    for (const WarehouseSum& s : warehouseSums.value(id)) {
                        VoucherLine wl;
                        m_accounts.place(wl, stockCode, {AuxItem::Kind::Warehouse, s.code.trimmed(), s.name});
                        write(wl, l.side, s.amount, 0);
                    }
                    continue;
                }
                write(vl, l.side, amount, l.xh);
            }
        }
    }
    stampPending();
    headers.flush();
    lines.flush();
    tr.commit();
    return int(bills.size());
}

QList<KindOutcome> VoucherGenerator::unmake(const QDate& date, const QStringList& kinds)
{
    refuseClosedPeriod(date, QStringLiteral("反编制凭证"));
    return eachKind(
        kinds, QStringLiteral("正在反编制"),
        [](const QString& name) -> QString { return name + QStringLiteral("反制作记帐凭证失败！原因："); },
        [&](const KindRule& rule) { return unmakeKind(rule, date); });
}

int VoucherGenerator::unmakeKind(const KindRule& rule, const QDate& date)
{
    db::Transaction tr(m_db);
    // Before anything is read: no other station's run can commit between
    // the statements below, so the stamps cleared and the vouchers deleted
    // are the same vouchers, and a number freed here is taken again only by
    // a run that starts after this one has committed.
    takeRunLock();
    refuseClosedInSet(date, QStringLiteral("反编制凭证"));
    const db::Params day{QDateTime(date, QTime(0, 0)), QDateTime(date.addDays(1), QTime(0, 0)), rule.code};
    QStringList ids;
    QHash<QString, QString> numberOf; // voucher -> number
    {
        db::Query q = m_db.query(QStringLiteral("select ID,PZH from JZPZ_ZB where RQ>=? and RQ<? and DJLX=?"), day);
        while (q.next()) {
            const QString id = q.text(QStringLiteral("ID"));
            ids << id;
            numberOf.insert(id, q.text(QStringLiteral("PZH")));
        }
    }
    if (unmakeStepForTests)
        unmakeStepForTests(UnmakeStep::VouchersRead);

    int bills = 0;
    if (m_db.tableExists(rule.headerTable())) {
        const QString billTable = Dialect::checkedIdentifier(rule.headerTable());
        QSet<QString> numbers;
        for (const QString& n : std::as_const(numberOf))
            if (!n.isEmpty())
                numbers.insert(n);
        // A stamp made on the date whose voucher is gone is mended only
        // where no year-end has carried the date's year: the clean-up after
        // it removes the year's vouchers and keeps the bills still in use
        // (prepaid expenses) stamped, and those stay as they are. (An
        // enabled set refuses a date before its period anyway.)
        const bool mends = !yearEndBillsExist(m_db, date.addDays(1), QDate(9999, 12, 31));
        // The kind's bills carrying the day's numbers, read in one pass over
        // the bills (a number begins with the yymmdd of its make date); a
        // number not made for the day (stored otherwise) by its own list.
        QStringList freed; // bills whose stamps are cleared
        QSet<QString> stamped;
        QHash<QString, QStringList> strays; // a number of the day without a voucher of the day -> its bills
        auto collect = [&](db::Query& q) {
            while (q.next()) {
                const QString number = q.text(QStringLiteral("PZH"));
                const QString bill = q.text(QStringLiteral("ID"));
                if (numbers.contains(number)) {
                    freed << bill;
                    stamped.insert(number);
                } else if (mends && !number.isEmpty()) {
                    strays[number] << bill;
                }
            }
        };
        const QString dayPrefix = date.toString(QStringLiteral("yyMMdd"));
        if (!numbers.isEmpty() || mends) {
            db::Query q = m_db.query(QStringLiteral("select ID,PZH from %1 where PZH>=? and PZH<?").arg(billTable),
                                     {dayPrefix, date.addDays(1).toString(QStringLiteral("yyMMdd"))});
            collect(q);
        }
        QStringList otherNumbers;
        for (const QString& n : std::as_const(numbers))
            if (!n.startsWith(dayPrefix))
                otherNumbers << n;
        for (qsizetype at = 0; at < otherNumbers.size(); at += kUnmakeChunk) {
            const QStringList chunk = otherNumbers.mid(at, kUnmakeChunk);
            db::Query q = m_db.query(
                QStringLiteral("select ID,PZH from %1 where PZH in (%2)").arg(billTable, placeholders(chunk.size())),
                db::Params(chunk.begin(), chunk.end()));
            collect(q);
        }
        // A voucher of the day whose number no bill carries lost its bill.
        QStringList billless;
        for (const QString& id : std::as_const(ids))
            if (!stamped.contains(numberOf.value(id)))
                billless << id;
        billless.sort();
        for (const QString& id : std::as_const(billless))
            m_notices << QStringLiteral("凭证[%1]没有对应的单据，已删除。").arg(id);

        // Bills stamped with a number of the day that no voucher carries (a
        // broken run's): freed, so that they can be un-approved or booked
        // again. A number some voucher still carries stays.
        const QStringList strayNumbers = strays.keys();
        QStringList gone;
        for (qsizetype at = 0; at < strayNumbers.size(); at += kUnmakeChunk) {
            const QStringList chunk = strayNumbers.mid(at, kUnmakeChunk);
            QSet<QString> kept;
            db::Query q = m_db.query(
                QStringLiteral("select distinct PZH from JZPZ_ZB where PZH in (%1)").arg(placeholders(chunk.size())),
                db::Params(chunk.begin(), chunk.end()));
            while (q.next())
                kept.insert(q.text(QStringLiteral("PZH")));
            for (const QString& n : chunk)
                if (!kept.contains(n))
                    gone << n;
        }
        gone.sort();
        for (const QString& number : std::as_const(gone)) {
            QStringList of = strays.value(number);
            of.sort();
            for (const QString& bill : std::as_const(of)) {
                m_notices << QStringLiteral("单据[%1]的凭证[%2]已不存在，已清除该单据的凭证号，可以重新编制凭证。").arg(bill, number);
                freed << bill;
            }
        }
        for (qsizetype at = 0; at < freed.size(); at += kUnmakeChunk) {
            const QStringList chunk = freed.mid(at, kUnmakeChunk);
            bills += m_db.exec(QStringLiteral("update %1 set PZH=null where ID in (%2)").arg(billTable, placeholders(chunk.size())),
                               db::Params(chunk.begin(), chunk.end()));
        }
        // The lines the gone vouchers left without their header.
        for (qsizetype at = 0; at < gone.size(); at += kUnmakeChunk) {
            db::Params p;
            for (const QString& n : gone.mid(at, kUnmakeChunk))
                p << n << QString(n + QStringLiteral("-1")) << QString(n + QStringLiteral("-2"));
            m_db.exec(QStringLiteral("delete from JZPZ_MX where ID in (%1) and not exists (select 1 from JZPZ_ZB Z where "
                                     "Z.ID=JZPZ_MX.ID)")
                          .arg(placeholders(p.size())),
                      p);
        }
    }
    if (unmakeStepForTests)
        unmakeStepForTests(UnmakeStep::StampsCleared);
    for (qsizetype at = 0; at < ids.size(); at += kUnmakeChunk) {
        const QStringList chunk = ids.mid(at, kUnmakeChunk);
        const db::Params p(chunk.begin(), chunk.end());
        m_db.exec(QStringLiteral("delete from JZPZ_MX where ID in (%1)").arg(placeholders(chunk.size())), p);
        m_db.exec(QStringLiteral("delete from JZPZ_ZB where ID in (%1)").arg(placeholders(chunk.size())), p);
    }
    tr.commit();
    return bills;
}

QDate VoucherGenerator::lastMakeDate()
{
    const QVariant v = m_db.scalar(QStringLiteral("select max(RQ) from JZPZ_ZB where DJLX not in (?,?,?,?)"),
                                   {QStringLiteral("SG"), QStringLiteral("JZ"), QStringLiteral("JTGZ"), QStringLiteral("ZFGZ")});
    if (v.isNull())
        return {};
    return db::parseStoredDateTime(v).date();
}

QString VoucherGenerator::periodRefusal(const LoginState& state, const QDate& date, const QString& label)
{
    if (!state.accountSetEnabled)
        return {};
    const QDate first(state.accountYear, state.currentMonth, 1);
    if (!first.isValid())
        return {};
    const QDate last = first.addMonths(1).addDays(-1);
    if (date >= first && date <= last)
        return {};
    const QString f = QStringLiteral("yyyy-MM-dd");
    return QStringLiteral("当前会计期间是%1年%2月。\r\n\r\n[%3]应该介于%4至%5之间。")
        .arg(state.accountYear)
        .arg(state.currentMonth)
        .arg(label, first.toString(f), last.toString(f));
}

} // namespace lc::books
