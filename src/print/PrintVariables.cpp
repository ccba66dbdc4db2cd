/*
 * Turns a template variable's name into printable text for a bill. Dotted names go to
 * relatedField, which reads a header or line value or one column of a related table; plain names
 * are compared one after another and answered from the login state, the two record sets or a
 * query. Values from the sets pass through small helpers that turn a null or closed set, a missing
 * field or a missing row into empty text or zero, so the formulas need no checks of their own. No
 * answers are cached, so each request for a query-backed name queries the database again.
 */
#include "print/PrintVariables.h"

#include "core/AmountInWords.h"
#include "core/LoginState.h"
#include "core/RecordSet.h"
#include "core/db/Database.h"
#include "print/DataSource.h"

#include <QDateTime>
#include <QRegularExpression>

namespace lc::print {

namespace {

QString numberText(const Decimal& d)
{
    return d.normalized().toString();
}

bool hasField(const RecordSet* set, const QString& name)
{
    return set && set->isOpen() && set->fieldIndex(name) >= 0;
}

// A negative row means the set's current row, and a row past the end gives an invalid record,
// which fieldValue turns into an invalid value.
RecordRow rowOf(const RecordSet* set, int row = -1)
{
    if (!set || !set->isOpen())
        return {};
    if (row < 0)
        return set->current();
    return row < set->rowCount() ? set->row(row) : RecordRow();
}

QVariant fieldValue(const RecordSet* set, const QString& name, int row = -1)
{
    if (!hasField(set, name))
        return {};
    const RecordRow r = rowOf(set, row);
    return r.isValid() ? r.value(name) : QVariant();
}

QString fieldText(const RecordSet* set, const QString& name, int row = -1)
{
    const QVariant v = fieldValue(set, name, row);
    if (v.metaType() == QMetaType::fromType<Decimal>())
        return numberText(v.value<Decimal>());
    return valueText(v);
}

// Anything missing or not readable as a number counts as zero, so a sum still works when the bill
// lacks one of its fields.
Decimal fieldDecimal(const RecordSet* set, const QString& name, int row = -1)
{
    const QVariant v = fieldValue(set, name, row);
    if (v.metaType() == QMetaType::fromType<Decimal>())
        return v.value<Decimal>();
    return Decimal::tryParse(valueText(v)).value_or(Decimal());
}

// A query's first value as text; numbers of numeric columns shortest.
QString scalarText(const QVariant& v, bool numeric)
{
    if (!v.isValid() || v.isNull())
        return {};
    // Whether the result is a number is the caller's decision, not guessed from the text: a card
    // number such as 00120 would lose its leading zeros if it were treated as one.
    if (numeric)
        if (const auto d = Decimal::tryParse(v.toString()))
            return numberText(*d);
    if (v.typeId() == QMetaType::QDateTime)
        return valueText(v);
    return v.toString();
}

// No row, a null and unreadable text all give zero; other values are rounded to 4 decimals.
Decimal scalarDecimal(db::Database& db, const QString& sql, const db::Params& params)
{
    const QVariant v = db.scalar(sql, params);
    if (!v.isValid() || v.isNull())
        return {};
    return Decimal::tryParse(v.toString()).value_or(Decimal()).rounded(4);
}

// Splits one line's quantity into full packs and a rest. With SL 25 and MJSL 10, 25 / 10 = 2.5 is
// cut to 2 packs, leaving 25 - 20 = 5 loose. Each call runs one query.
Packs packsOfRow(db::Database& db, const RecordSet& lines, int row)
{
    const Decimal sl = fieldDecimal(&lines, QStringLiteral("SL"), row);
    const Decimal perPack =
        scalarDecimal(db, QStringLiteral("select MJSL from BM_SP where BM=?"), {fieldText(&lines, QStringLiteral("SPBM"), row)});
    Packs p;
    // Goods without a record or pack size arrive here as zero, so this test also prevents a
    // division by zero.
    if (perPack.signum() > 0) {
        p.packs = (sl / perPack).truncated(0);
        p.loose = sl - perPack * p.packs;
    } else {
        p.loose = sl;
    }
    return p;
}

// SOURCE."FIELD": a column of one of the bill's related rows.
QString relatedField(db::Database& db, RecordSet* header, RecordSet* lines, const QString& name)
{
    // Only capitals are matched, which relies on getPrintVariable having upper-cased the name. The
    // field may be quoted, with blanks inside the quotes, or bare; capture 2 holds the first form
    // and capture 3 the second.
    static const QRegularExpression re(
        QStringLiteral("^\\s*([A-Z_][A-Z0-9_]*)\\s*\\.\\s*(?:\"\\s*([A-Z_][A-Z0-9_]*)\\s*\"|([A-Z_][A-Z0-9_]*))\\s*$"));
    const auto m = re.match(name);
    if (!m.hasMatch())
        return QString::fromLatin1(EmptyVariable);
    const QString source = m.captured(1);
    const QString field = m.captured(2).isEmpty() ? m.captured(3) : m.captured(2);
    if (!db::Dialect::isPlainIdentifier(source) || !db::Dialect::isPlainIdentifier(field))
        return QString::fromLatin1(EmptyVariable);

    // Header fields come from the open record set, not from a query, so they show what the window
    // holds.
    if (source == QLatin1String("SQL_ZB"))
        return hasField(header, field) ? fieldText(header, field) : QString::fromLatin1(EmptyVariable);
    // TZMC is the one line field answered here, and it is read from JJMC.
    if (source == QLatin1String("SQL_MX"))
        return field == QLatin1String("TZMC") ? fieldText(lines, QStringLiteral("JJMC"))
                                              : QString::fromLatin1(EmptyVariable);

    QString table, keyField;
    // The related row's code comes from the header unless the source is BM_SP, which belongs to
    // the current line.
    const RecordSet* keySet = header;
    if (source == QLatin1String("BM_WLDW")) {
        table = source;
        keyField = QStringLiteral("DWBM");
    } else if (source == QLatin1String("BM_CK")) {
        table = QStringLiteral("BM_CK");
        keyField = QStringLiteral("CKBM");
    } else if (source == QLatin1String("BM_DCCK")) {
        // BM_DCCK and BM_DRCK are not tables of their own: both read BM_CK and differ in the
        // header field that supplies the code, so one bill can print two warehouses.
        table = QStringLiteral("BM_CK");
        keyField = QStringLiteral("DCCKBM");
    } else if (source == QLatin1String("BM_DRCK")) {
        table = QStringLiteral("BM_CK");
        keyField = QStringLiteral("DRCKBM");
    } else if (source == QLatin1String("BM_SP")) {
        table = source;
        keyField = QStringLiteral("SPBM");
        keySet = lines;
    } else if (source == QLatin1String("GG_XTBL")) {
        // The key field stays empty, so the query below has no where clause and yields the first
        // value found.
        table = source;
    } else {
        return QString::fromLatin1(EmptyVariable);
    }
    // Only a real column of the table is read, never a secret; the code is a
    // bound value.
    const auto column = db.column(table, field);
    if (!column || field.contains(QLatin1String("PASSWORD")) || field.contains(QLatin1String("PWD")))
        return QString::fromLatin1(EmptyVariable);
    // Identifiers cannot be bound as parameters, so they are checked and put into the text. The
    // column name is the one the database reported, not the template's spelling.
    const QString sql = QStringLiteral("select %1 from %2").arg(db::Dialect::checkedIdentifier(column->name),
                                                                db::Dialect::checkedIdentifier(table));
    QVariant v;
    if (keyField.isEmpty())
        v = db.scalar(sql);
    else
        v = db.scalar(sql + QStringLiteral(" where BM=?"), {fieldText(keySet, keyField)});
    // A code without a matching row gives empty text here, unlike the word returned for a name
    // that is not accepted.
    return scalarText(v, column->isNumeric());
}

} // namespace

Packs splitPacks(db::Database& db, const RecordSet& lines)
{
    return packsOfRow(db, lines, -1);
}

// Two kinds of nothing must be kept apart: an unknown name returns the EmptyVariable word, while a
// known name without data returns empty text or zero. Names are trimmed and upper-cased first, so
// the comparisons below must use capitals.
QString getPrintVariable(db::Database& db, const LoginState& state, RecordSet* header, RecordSet* lines,
                         const QString& variableName, const Decimal& amount, const QString& extraText)
{
    const QString name = variableName.trimmed().toUpper();
    // Tested first, as no plain name contains a dot.
    if (name.contains(u'.'))
        return relatedField(db, header, lines, name);

    // These shorthands give zero for a missing field, so a formula such as ZHJ + ZZK still yields
    // ZHJ when ZZK is absent.
    auto h = [&](const char* f) { return fieldDecimal(header, QLatin1String(f)); };
    auto l = [&](const char* f) { return fieldDecimal(lines, QLatin1String(f)); };
    const QString partner = fieldText(header, QStringLiteral("DWBM"));

    if (name == QLatin1String("TITLE"))
        return state.companyShortName + extraText;
    if (name == QLatin1String("DXJE"))
        return QStringLiteral("合计：") + amountInWords(amount) + QStringLiteral(" ￥") + formatNumberText(12, 2, false, amount);
    if (name == QLatin1String("DX"))
        return amountInWords(amount);
    if (name == QLatin1String("JQH"))
        return state.hostName;
    // A print job asks its callback before using its own NOW, so when a window passes the name on
    // to here, this format is the one printed.
    if (name == QLatin1String("NOW"))
        return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (name == QLatin1String("CZYBM"))
        return state.operatorCode;
    if (name == QLatin1String("RECORDCOUNT"))
        return QString::number(lines && lines->isOpen() ? lines->rowCount() : 0);
    if (name == QLatin1String("PJLX")) {
        // Compared as text, which works for a decimal field too because fieldText writes it in its
        // shortest form. Other kinds give the EmptyVariable word.
        const QString kind = fieldText(header, QStringLiteral("PJLX"));
        if (kind == QLatin1String("0"))
            return QStringLiteral("收据");
        if (kind == QLatin1String("1"))
            return QStringLiteral("普通发票");
        if (kind == QLatin1String("2"))
            return QStringLiteral("增值税发票");
        return QString::fromLatin1(EmptyVariable);
    }
    if (name == QLatin1String("ZQHJ") || name == QLatin1String("YJHJ"))
        return numberText(h("ZHJ") + h("ZZK"));
    // With ZHJ 100, ZSE 13 and YHE 2 this gives 100 - 13 + 2 = 89.
    if (name == QLatin1String("LSJHJ"))
        return numberText(h("ZHJ") - h("ZSE") + h("YHE"));
    if (name == QLatin1String("ZK_ADD_TJ"))
        return numberText(h("ZZK") + h("TJE"));
    if (name == QLatin1String("HY_ZKL")) {
        // The price as a percentage of DJ_LSJ: DJ 45 against 60 gives 75. When DJ_LSJ is missing
        // or not positive, the line's own ZK is printed instead, which also avoids dividing by
        // zero.
        const Decimal retail = l("DJ_LSJ");
        if (retail.signum() > 0)
            return numberText((l("DJ") / retail * Decimal(100)).rounded(4));
        return numberText(l("ZK"));
    }
    // The product is rounded to 2 decimals before JE is taken off: 3 x 9.99 = 29.97, less a JE of
    // 27, gives 2.97.
    if (name == QLatin1String("HY_ZKE"))
        return numberText((l("SL") * l("DJ_LSJ")).rounded(2) - l("JE"));
    if (name == QLatin1String("QZ_ALL") || name == QLatin1String("QZ_PRIOR")) {
        const Decimal balance = scalarDecimal(db, QStringLiteral("select WLYE from BM_WLDW where BM=?"), {partner});
        // QZ_PRIOR takes this bill's WJS off the stored balance: 500 with a WJS of 120 gives 380.
        // The CZ pair below does the same with CARD_YE and HJ.
        return numberText(name == QLatin1String("QZ_ALL") ? balance : balance - h("WJS"));
    }
    if (name == QLatin1String("CZ_ALL") || name == QLatin1String("CZ_PRIOR")) {
        const Decimal balance = scalarDecimal(db, QStringLiteral("select CARD_YE from BM_WLDW where BM=?"), {partner});
        return numberText(name == QLatin1String("CZ_ALL") ? balance : balance - h("HJ"));
    }
    // A partner may have several cards; the ordering makes the choice repeatable, and the first
    // one is printed.
    if (name == QLatin1String("HYKH"))
        return scalarText(db.scalar(QStringLiteral("select CARD from HY_CARD where KHBM=? order by CARD") + db.dialect().limit(1),
                                    {partner}),
                          false);
    // The join drops a partner whose LB has no match in BM_DWLB, and the text is then empty. HYJB
    // below behaves the same way.
    if (name == QLatin1String("DWLB"))
        return scalarText(db.scalar(QStringLiteral("select L.MC from BM_WLDW W,BM_DWLB L where W.LB=L.BM and W.BM=?"),
                                    {partner}),
                          false);
    if (name == QLatin1String("HYJB"))
        return scalarText(db.scalar(QStringLiteral("select J.MC from BM_WLDW W,BM_HYJB J where W.HYJB=J.BM and W.BM=?"),
                                    {partner}),
                          false);
    if (name == QLatin1String("KCSL")) {
        const QVariant v = db.scalar(QStringLiteral("select sum(KCSL) from KC_KCDTB where CKBM=? and SPBM=?"),
                                     {fieldText(header, QStringLiteral("CKBM")), fieldText(lines, QStringLiteral("SPBM"))});
        // In SQL a sum over no rows is null, so goods without a stock row print nothing, while a
        // stock that adds up to zero prints 0.
        if (!v.isValid() || v.isNull())
            return {};
        return numberText(Decimal::tryParse(v.toString()).value_or(Decimal()).rounded(4));
    }
    if (name == QLatin1String("BZSL_JS") || name == QLatin1String("BZSL_SS") || name == QLatin1String("BZSL_DW")) {
        // splitPacks takes a reference, so a null set has to be stopped here; a closed set simply
        // counts as zero.
        if (!lines)
            return QString::fromLatin1(EmptyVariable);
        const Packs p = splitPacks(db, *lines);
        if (name == QLatin1String("BZSL_JS"))
            return numberText(p.packs);
        if (name == QLatin1String("BZSL_SS"))
            return numberText(p.loose);
        // With 2 packs, 5 loose and a JLDW of 盒 this reads 2件5盒.
        return numberText(p.packs) + QStringLiteral("件") + numberText(p.loose) + fieldText(lines, QStringLiteral("JLDW"));
    }
    if (name == QLatin1String("BZSLHJ")) {
        Decimal packs, loose;
        // Rows are read by index rather than through the current row, with one query per line.
        if (lines && lines->isOpen())
            for (int r = 0; r < lines->rowCount(); ++r) {
                const Packs p = packsOfRow(db, *lines, r);
                // Packs and loose pieces are added separately and never carried over: rests of 5
                // and 7 from packs of 10 total 12 loose, not one more pack.
                packs += p.packs;
                loose += p.loose;
            }
        return QStringLiteral("整件数合计:") + numberText(packs) + QStringLiteral("  散装数合计:") + numberText(loose);
    }
    return QString::fromLatin1(EmptyVariable);
}

} // namespace lc::print
