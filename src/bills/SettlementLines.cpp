/*
 * Builds a bill's settlement lines from the chosen settlement method and checks that they add up
 * to the bill's settled amount. A change of JSFSBM in the header runs the hook from
 * attachSettlementHooks, which calls rebuildSettlementLines; that looks up the method, decides
 * which methods get a line and passes them to fillSettlementLines. On the save side,
 * settledAmountCheck first writes the sums by type into the header and then compares the total.
 * The lines are the shared state, and the document's settlement lock keeps them from being
 * rebuilt, added to or deleted.
 */
#include "bills/SettlementLines.h"

#include "bills/BillDocument.h"
#include "core/LoginState.h"
#include "core/RecordSet.h"
#include "core/db/Database.h"
#include "core/db/DbError.h"
#include "core/db/ReadRows.h"

#include <QSqlRecord>

namespace lc::bills {

namespace {

const QString kJsje = QStringLiteral("JSJE");
const QString kLx = QStringLiteral("LX");

// Column names are put in upper case here because fillSettlementLines compares them with exact
// upper-case literals.
SettlementMethod methodFrom(db::Query& q)
{
    SettlementMethod m;
    const QSqlRecord rec = q.record();
    for (int i = 0; i < rec.count(); ++i)
        m.columns.insert(rec.fieldName(i).toUpper(), q.value(i));
    m.code = q.text(QStringLiteral("BM"));
    m.name = q.text(QStringLiteral("MC"));
    m.type = int(q.integer(QStringLiteral("LX")));
    return m;
}

bool hasField(const RecordSet& set, const QString& field)
{
    return set.fieldIndex(field) >= 0;
}

} // namespace

// Parameters are added in the order of their question marks. Types {0, 1, 9} with withoutSeveral
// give "LX in (?,?) and LX<>?" with T, 0, 1, 9. The second condition matters when `types` is empty
// and there is no list to drop type 9 from.
QList<SettlementMethod> settlementMethods(db::Database& db, const QList<int>& types, bool withoutSeveral)
{
    QString sql = QStringLiteral("select * from BM_JSFS where QY_FLAG=?");
    db::Params params{QStringLiteral("T")};
    QStringList marks;
    for (int t : types) {
        if (withoutSeveral && t == MethodType::SeveralAccounts)
            continue;
        marks << QStringLiteral("?");
        params << t;
    }
    if (!marks.isEmpty())
        sql += QStringLiteral(" and LX in (") + marks.join(QLatin1Char(',')) + QLatin1Char(')');
    if (withoutSeveral) {
        sql += QStringLiteral(" and LX<>?");
        params << MethodType::SeveralAccounts;
    }
    sql += QStringLiteral(" order by BM");
    QList<SettlementMethod> out;
    db::Query q = db.query(sql, params);
    while (q.next())
        out << methodFrom(q);
    return out;
}

// A blank code returns at once without a query. QY_FLAG is not tested, so a bill can still find a
// method that is no longer offered.
std::optional<SettlementMethod> settlementMethod(db::Database& db, const QString& code)
{
    if (code.trimmed().isEmpty())
        return std::nullopt;
    const db::ReusedPlans byKey(db);
    db::Query q = db.query(QStringLiteral("select * from BM_JSFS where BM=?"), {code});
    if (!q.next())
        return std::nullopt;
    return methodFrom(q);
}

// The lock is not tested here; rebuildSettlementLines does that before it calls. With no methods,
// an ordinary kind loses its lines, while a kind with exactly one line keeps it unchanged.
void fillSettlementLines(BillDocument& doc, const QList<SettlementMethod>& methods, const QVariant& amount,
                         const QList<int>& numbers)
{
    RecordSet* js = doc.settlement();
    if (!js || !js->isOpen())
        return;
    // A kind with exactly one line keeps it and takes the method into it.
    const bool one = doc.descriptor().settlementLines == SettlementLines::ExactlyOne;
    // From the last row up, so a deletion does not shift the rows still to be deleted.
    if (!one)
        for (int r = js->rowCount() - 1; r >= 0; --r)
            js->deleteRow(r);
    int made = 0;
    for (const SettlementMethod& m : methods) {
        if (one && made > 0)
            break;
        // A kind with exactly one line reuses row 0 and appends only when there is no row yet.
        const int r = one && js->rowCount() > 0 ? 0 : js->appendRow();
        if (r < 0)
            break;
        // Methods beyond the end of `numbers` fall back to their own position, so an empty list
        // gives 1, 2, 3 and so on.
        const int xh = made < numbers.size() ? numbers.at(made) : made + 1;
        ++made;
        js->setValue(r, QStringLiteral("ID"), doc.number());
        js->setValue(r, QStringLiteral("XH"), xh);
        for (auto it = m.columns.cbegin(); it != m.columns.cend(); ++it) {
            // ID and XH were set above for this bill and must not be overwritten by the method's
            // columns.
            if (it.key() == QLatin1String("ID") || it.key() == QLatin1String("XH") || it.key() == QLatin1String("QY_FLAG")
                || !hasField(*js, it.key()))
                continue;
            js->setValue(r, it.key(), it.value());
        }
        // After the column copy, so neither a value from the method nor the old one of a reused
        // line remains.
        if (hasField(*js, QStringLiteral("PH")))
            js->setValue(r, QStringLiteral("PH"), QString());
        // The amount follows the XH number, not the position among the lines made.
        if (xh == 1)
            js->setValue(r, kJsje, amount);
    }
    if (js->rowCount() > 0)
        js->setCurrentRow(0);
}

// All database reads come before fillSettlementLines, so a DbError leaves the existing lines as
// they were. An unknown code still goes through with an empty method list, which clears the lines.
// The nullopt result therefore has two meanings: the rebuild was not allowed, or the code names no
// method.
std::optional<SettlementMethod> rebuildSettlementLines(db::Database& db, BillDocument& doc, const QString& methodCode)
{
    RecordSet* js = doc.settlement();
    if (!doc.isOpen() || doc.isApproved() || !js || !js->isOpen() || doc.settlementLocked())
        return std::nullopt;
    const std::optional<SettlementMethod> chosen = settlementMethod(db, methodCode);
    QList<SettlementMethod> methods;
    QList<int> numbers;
    const BillDescriptor& d = doc.descriptor();
    if (chosen && chosen->type == MethodType::SeveralAccounts && d.settlementLinesNumberedByMethodPlace) {
        // Each line numbered by its method's place in the offered list, the
        // places of several-accounts methods left out.
        const QList<SettlementMethod> offered = settlementMethods(db, d.settlementMethodTypes, false);
        // Type 9 is fetched as well because it takes up a place: offered types 0, 9, 1 give two
        // lines numbered 1 and 3.
        for (qsizetype i = 0; i < offered.size(); ++i) {
            if (offered.at(i).type == MethodType::SeveralAccounts)
                continue;
            methods << offered.at(i);
            numbers << int(i + 1);
        }
    } else if (chosen && chosen->type == MethodType::SeveralAccounts) {
        methods = settlementMethods(db, d.settlementMethodTypes, true);
    } else if (chosen) {
        methods = {*chosen};
    }
    const QString amountField = d.settledAmountField;
    // A kind without a settled amount field passes an invalid value, so the line numbered 1 gets
    // no amount.
    const QVariant amount = amountField.isEmpty() ? QVariant() : doc.value(amountField);
    fillSettlementLines(doc, methods, amount, numbers);
    return chosen;
}

Decimal settlementTotal(const BillDocument& doc)
{
    Decimal sum;
    // The cast is there to call settlement() on a const document; the lines are only read.
    const RecordSet* js = const_cast<BillDocument&>(doc).settlement();
    if (!js || !js->isOpen())
        return sum;
    for (int r = 0; r < js->rowCount(); ++r)
        sum += js->row(r).decimal(kJsje);
    return sum;
}

// Two lines of LX 0 with 30 and 20 and one of LX 2 with 50 give J0 = 50 and J2 = 50, the rest 0.
// Every J field the header has is written, even without lines, so no sum of deleted lines remains.
void sumSettlementByType(BillDocument& doc)
{
    RecordSet* js = doc.settlement();
    if (!doc.isOpen() || !js || !js->isOpen())
        return;
    RecordSet& h = doc.header();
    Decimal sums[7];
    if (hasField(*js, kLx)) {
        for (int r = 0; r < js->rowCount(); ++r) {
            if (js->row(r).isNull(kLx))
                continue;
            const qint64 type = js->row(r).integer(kLx);
            // Keeps the index inside the seven sums; a line of another type, such as 9, is left
            // out.
            if (type >= 0 && type <= 6)
                sums[type] += js->row(r).decimal(kJsje);
        }
    }
    for (int t = 0; t <= 6; ++t) {
        const QString field = QStringLiteral("J%1").arg(t);
        if (hasField(h, field))
            h.setDecimal(0, field, sums[t]);
    }
    // The points the lines redeem.
    const QString points = QStringLiteral("DXJF");
    if (hasField(h, points) && hasField(*js, points)) {
        Decimal used;
        for (int r = 0; r < js->rowCount(); ++r)
            used += js->row(r).decimal(points);
        h.setDecimal(0, points, used);
    }
}

QString settledAmountMismatch(const BillDocument& doc)
{
    BillDocument& d = const_cast<BillDocument&>(doc);
    const QString field = doc.descriptor().settledAmountField;
    if (!doc.isOpen() || field.isEmpty() || !d.settlement() || !d.settlement()->isOpen()
        || !hasField(d.header(), field))
        return {};
    const Decimal amount = d.header().row(0).decimal(field);
    const Decimal total = settlementTotal(doc);
    // Compares the full values; rounding to two decimals happens only in the message. An amount of
    // 100 against lines of 60 and 30 reports 90.00 and 100.00.
    if (Decimal::compare(amount, total) == 0)
        return {};
    return QStringLiteral("各[结算方式]的[结算金额]合计(") + total.toString(2) + QStringLiteral(")与本单的结算金额(")
           + amount.toString(2) + QStringLiteral(")不相等，请重新分配！");
}

BillCheck settledAmountCheck()
{
    return [](const BillCheckContext& ctx) -> BillRefusal {
        // Runs before the comparison, so J0..J6 are current even when the bill is then refused.
        sumSettlementByType(ctx.doc);
        return {settledAmountMismatch(ctx.doc), ctx.doc.descriptor().settledAmountField};
    };
}

void attachSettlementHooks(BillDocument& doc, db::Database& db)
{
    RecordSet* js = doc.settlement();
    if (!js)
        return;
    // The hooks keep plain pointers to the document and the database, so both must outlive them.
    BillDocument* d = &doc;
    const QString locked = QStringLiteral("结算金额分配中，不能增加或删除结算明细！");
    // The lock is read at each insert or delete, not when the hook is installed.
    js->beforeInsert([d, locked](RecordSet&, int) { return d->settlementLocked() ? Verdict::refuse(locked) : Verdict::accept(); });
    js->beforeDelete([d, locked](RecordSet&, int) { return d->settlementLocked() ? Verdict::refuse(locked) : Verdict::accept(); });
    db::Database* conn = &db;
    doc.header().afterChange({QStringLiteral("JSFSBM")}, [d, conn](RecordSet& h, const FieldChange& c) {
        if (!d->isOpen() || d->isApproved())
            return;
        std::optional<SettlementMethod> m;
        try {
            const QString code = h.row(c.row).text(QStringLiteral("JSFSBM"));
            // Returns nothing for locked lines as well as for an unknown code; the second lookup
            // tells the two apart.
            m = rebuildSettlementLines(*conn, *d, code);
            if (!m) // locked lines are not rebuilt, the name still follows
                m = settlementMethod(*conn, code);
        } catch (const db::DbError&) {
            // JSFSMC is not written either, so it keeps its previous text.
            return; // the lines stay as they were; the save checks them
        }
        // An unknown or blank code clears the name. This hook listens to JSFSBM alone, so the
        // write does not start it again.
        if (h.fieldIndex(QStringLiteral("JSFSMC")) >= 0)
            h.setValue(c.row, QStringLiteral("JSFSMC"), m ? m->name : QString());
    });
}

} // namespace lc::bills
