/*
 * Builds query conditions from a catalogue in GG_CXXM, keeps them in memory and turns them into
 * SQL text with bound values. A load fills the items first and then the operator's stored
 * conditions, because a condition is tied to its item by caption alone. add() checks the input and
 * picks the symbol, and filter() later chooses the SQL form from that symbol and the item's kind.
 * Field and table names cannot be bound, so they are checked as identifiers before they enter the
 * SQL. save() replaces the operator's rows for the key in one transaction.
 */
#include "reports/Conditions.h"

#include "core/LoginState.h"
#include "reports/ReportLists.h"
#include "core/db/DbError.h"
#include "core/db/Transaction.h"
#include "platform/IniFile.h"

#include <QRegularExpression>

namespace lc::reports {

using db::Dialect;

namespace {

const QString kPublic = QStringLiteral("PUBLIC");
// add() writes date values in this format and filter() parses them with it, also after they were
// stored, so changing it makes stored date conditions unreadable.
const QString kDateTimeFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");

// Accepts "DWBM" or "Z.DWBM" and throws for an empty name or one with more than two parts. The
// result is pasted into the SQL text, so each part must pass the identifier check.
QString checkedField(const QString& expr)
{
    const QStringList parts = expr.trimmed().split(QLatin1Char('.'));
    if (expr.trimmed().isEmpty() || parts.size() > 2)
        throw db::DbError(QStringLiteral("查询条件项目的列不允许：%1").arg(expr));
    for (const QString& p : parts)
        Dialect::checkedIdentifier(p);
    return expr.trimmed();
}

// The caption is kept as read, blanks included, because item() compares it exactly; table and
// field are trimmed.
ConditionItem itemFromQuery(db::Query& q)
{
    ConditionItem it;
    it.caption = q.text(QStringLiteral("XM"));
    it.kind = inputKind(q.text(QStringLiteral("LX")));
    it.table = q.text(QStringLiteral("Z1")).trimmed();
    it.choices = q.text(QStringLiteral("Z2"));
    it.field = q.text(QStringLiteral("ZD")).trimmed();
    return it;
}

// Purchase prices, amounts and costs: an operator without SEE_CB may not
// test them either (a condition on a hidden figure would reveal it).
bool isCostField(const QString& field)
{
    static const QStringList cost = {QStringLiteral("DJ"),  QStringLiteral("JE"),   QStringLiteral("SE"),
                                     QStringLiteral("HJ"),  QStringLiteral("JJ"),   QStringLiteral("GZJ"),
                                     QStringLiteral("CBJJ"), QStringLiteral("KCJE"), QStringLiteral("XSCB"),
                                     QStringLiteral("XSML"), QStringLiteral("XSMLL")};
    // The part after the last dot decides, so "M.DJ" counts as "DJ".
    return cost.contains(field.section(QLatin1Char('.'), -1).trimmed(), Qt::CaseInsensitive);
}

} // namespace

InputKind inputKind(const QString& lx)
{
    // The keys must be lower case, since the text is lowered before the lookup.
    static const QHash<QString, InputKind> kinds = {
        {QStringLiteral("lookup1"), InputKind::Lookup1}, {QStringLiteral("lookup2"), InputKind::Lookup2},
        {QStringLiteral("lookup3"), InputKind::Lookup3}, {QStringLiteral("lookup4"), InputKind::Lookup4},
        {QStringLiteral("choice1"), InputKind::Partner}, {QStringLiteral("choice2"), InputKind::Goods},
        {QStringLiteral("numeric"), InputKind::Numeric}, {QStringLiteral("string"), InputKind::Text},
        {QStringLiteral("date"), InputKind::Date},
    };
    return kinds.value(lx.trimmed().toLower(), InputKind::Unknown);
}

// Its texts can be read back by inputKind(), which ignores case; Unknown gives a null string.
QString inputKindText(InputKind kind)
{
    switch (kind) {
    case InputKind::Lookup1: return QStringLiteral("Lookup1");
    case InputKind::Lookup2: return QStringLiteral("Lookup2");
    case InputKind::Lookup3: return QStringLiteral("Lookup3");
    case InputKind::Lookup4: return QStringLiteral("Lookup4");
    case InputKind::Partner: return QStringLiteral("choice1");
    case InputKind::Goods: return QStringLiteral("choice2");
    case InputKind::Numeric: return QStringLiteral("numeric");
    case InputKind::Text: return QStringLiteral("string");
    case InputKind::Date: return QStringLiteral("date");
    case InputKind::Unknown: break;
    }
    return {};
}

// The database and the login state are held by reference and must outlive the builder.
ConditionBuilder::ConditionBuilder(db::Database& db, const LoginState& state, const QString& key)
    : m_db(db), m_state(state), m_key(key.trimmed().isEmpty() ? kPublic : key.trimmed()), m_public(key.trimmed().isEmpty())
{
}

void ConditionBuilder::load()
{
    m_items.clear();
    db::Query q = m_db.query(QStringLiteral("select XM,LX,Z1,Z2,ZD from GG_CXXM where BB=? order by XH"), {m_key});
    while (q.next()) {
        ConditionItem it = itemFromQuery(q);
        // Cost items are left out before the stored conditions are read, so a stored condition on
        // one of them finds no item by its caption and is dropped as well.
        if (!(m_state.hideCost && isCostField(it.field)))
            m_items << it;
    }
    loadStored();
}

void ConditionBuilder::loadForFields(const QList<QPair<QString, QString>>& fields)
{
    QList<ConditionItem> pub;
    db::Query q = m_db.query(QStringLiteral("select XM,LX,Z1,Z2,ZD from GG_CXXM where BB=? order by XH"), {kPublic});
    while (q.next())
        pub << itemFromQuery(q);
    m_items.clear();
    for (const auto& [name, title] : fields) {
        // An empty title has to be skipped because contains() is true for it, and the field would
        // take the first PUBLIC item.
        if (title == QStringLiteral("单位") || title.isEmpty())
            continue;
        for (const ConditionItem& p : pub) {
            if (!p.caption.contains(title))
                continue;
            ConditionItem it = p;
            it.caption = title;
            // An item field that already names its table is left as it is.
            if (it.field.isEmpty())
                it.field = name;
            else if (!it.field.contains(QLatin1Char('.')) && name.contains(QLatin1Char('.')))
                it.field = name.section(QLatin1Char('.'), 0, 0) + QLatin1Char('.') + it.field; // the field's own table
            if (!(m_state.hideCost && isCostField(it.field)))
                m_items << it;
            // The first match by XH wins, and the search ends even if that item was dropped as a
            // cost, so a field yields one item at most.
            break;
        }
    }
    loadStored();
}

void ConditionBuilder::loadStored()
{
    // Conditions not yet saved are lost on every load.
    m_conditions.clear();
    db::Query c = m_db.query(QStringLiteral("select XM,FH,Z1,Z2 from GG_CXTJ where CZYBM=? and BB=? order by XH"),
                             {m_state.operatorCode, m_key});
    while (c.next()) {
        Condition cond{c.text(QStringLiteral("XM")), c.text(QStringLiteral("FH")), c.text(QStringLiteral("Z1")),
                       c.text(QStringLiteral("Z2"))};
        if (item(cond.caption))
            m_conditions << cond;
    }
}

// Returns the first item with that caption, or null. The pointer goes into m_items and is invalid
// after the next load.
const ConditionItem* ConditionBuilder::item(const QString& caption) const
{
    for (const ConditionItem& it : m_items)
        if (it.caption == caption)
            return &it;
    return nullptr;
}

QList<ListRow> ConditionBuilder::valueList(const ConditionItem& item)
{
    QList<ListRow> rows;
    if (item.kind == InputKind::Lookup1) {
        QStringList entries = item.choices.split(QLatin1Char(';'));
        // "1-A;2-B;" splits into three entries, the last one empty. Even an empty text splits into
        // one entry, so there is one to remove.
        entries.removeLast(); // the text after the last ";" is no entry
        for (const QString& e : entries) {
            // The first dash separates: "01-A-B" gives code "01" and name "A-B", and an entry
            // without a dash is all code.
            const int dash = e.indexOf(QLatin1Char('-'));
            ListRow r;
            r.code = dash < 0 ? e : e.left(dash);
            r.name = r.plainName = dash < 0 ? QString() : e.mid(dash + 1);
            rows << r;
        }
        return rows;
    }
    if (item.kind != InputKind::Lookup2 && item.kind != InputKind::Lookup3 && item.kind != InputKind::Lookup4)
        return rows;
    const QString table = Dialect::checkedIdentifier(item.table);
    // The same flag selects the CC column and tells readCodeRows to expect it; the two must agree.
    const bool tree = item.kind == InputKind::Lookup4;
    QString sql = QStringLiteral("select BM,MC") + (tree ? QStringLiteral(",CC") : QString()) + QStringLiteral(" from ")
                  + table + QStringLiteral(" where QY_FLAG=?");
    QVariantList params{QStringLiteral("T")};
    // The rights filter goes in after the QY_FLAG test and before the sort, which keeps the bound
    // values in the order of their marks.
    if (table.compare(QLatin1String("BM_CK"), Qt::CaseInsensitive) == 0)
        warehouseRightFilter(m_state, QStringLiteral("BM"), QStringLiteral("and")).appendTo(sql, params);
    sql += QStringLiteral(" order by BM");
    db::Query q = m_db.query(sql, params);
    return treeListRows(readCodeRows(q, tree), false);
}

// Empty or incomplete input returns false without a message; a bad number or an overlong value
// also sets the error text, if a pointer was given.
bool ConditionBuilder::add(const ConditionItem& item, const ConditionInput& input, QString* error)
{
    auto refuse = [&](const QString& message) {
        if (error)
            *error = message;
        return false;
    };
    // Values go to GG_CXTJ.Z1 (50) and Z2 (100).
    auto tooLong = [](const QString& shown, const QString& value) { return shown.size() > 50 || value.size() > 100; };
    Condition c;
    c.caption = item.caption;
    switch (item.kind) {
    case InputKind::Lookup1:
    case InputKind::Lookup2:
    case InputKind::Lookup3:
    case InputKind::Lookup4:
    case InputKind::Partner:
    case InputKind::Goods:
        if (input.code.trimmed().isEmpty())
            return false;
        // "属于" becomes a starts-with test in filter(), so choosing "01" also takes codes such as
        // "0102".
        c.symbol = item.kind == InputKind::Lookup4 ? QStringLiteral("属于") : QStringLiteral("=");
        c.shown = input.name.trimmed();
        // Lookup3 tests the name, so its field must hold names; the other kinds here test the
        // code.
        c.value = item.kind == InputKind::Lookup3 ? input.name.trimmed() : input.code.trimmed();
        break;
    case InputKind::Numeric: {
        static const QRegularExpression digits(QStringLiteral("^[0-9.]+$"));
        const QString n = input.number.trimmed();
        if (n.isEmpty())
            return false;
        // The pattern refuses signs and exponents, so "-5" is rejected. "1.2.3" passes it and is
        // left to tryParse.
        if (!digits.match(n).hasMatch() || !Decimal::tryParse(n))
            return refuse(QStringLiteral("[%1]不是有效的数字！").arg(n));
        if (input.numberSymbol != QLatin1String("=") && input.numberSymbol != QLatin1String("<")
            && input.numberSymbol != QLatin1String(">"))
            return false;
        c.symbol = input.numberSymbol;
        c.shown = c.value = n;
        break;
    }
    case InputKind::Text:
        // The text is not trimmed, so a single blank counts as a condition and is searched for.
        if (input.text.isEmpty())
            return false;
        c.symbol = QStringLiteral("包含");
        c.shown = c.value = input.text;
        break;
    case InputKind::Date: {
        if (!input.from.isValid() || !input.to.isValid())
            return false;
        // Whole days are covered: 1 to 5 March becomes >= 03-01 00:00:00 and <= 03-05 23:59:59.
        // These are two separate conditions, so remove() takes away one bound at a time.
        const QString from = QDateTime(input.from, QTime(0, 0, 0)).toString(kDateTimeFormat);
        const QString to = QDateTime(input.to, QTime(23, 59, 59)).toString(kDateTimeFormat);
        m_conditions << Condition{item.caption, QStringLiteral(">="), from, from}
                     << Condition{item.caption, QStringLiteral("<="), to, to};
        return true;
    }
    case InputKind::Unknown:
        return false;
    }
    // Counts characters against the column sizes before anything is added. Dates returned earlier,
    // their text being 19 characters long.
    if (tooLong(c.shown, c.value))
        return refuse(QStringLiteral("条件的值太长！"));
    m_conditions << c;
    return true;
}

void ConditionBuilder::remove(int index)
{
    if (index >= 0 && index < m_conditions.size())
        m_conditions.removeAt(index);
}

// Each condition adds its SQL part and its value together, so the values stay in the order of
// their marks. A condition whose item is not offered is skipped.
SqlFilter ConditionBuilder::filter() const
{
    SqlFilter f;
    QStringList parts;
    const Dialect& d = m_db.dialect();
    for (const Condition& c : m_conditions) {
        const ConditionItem* it = item(c.caption);
        if (!it)
            continue;
        const QString field = checkedField(it->field);
        // The stored symbol is compared with fixed texts before it is used, so no other text from
        // the store can reach the SQL; an unlisted symbol adds nothing.
        if (c.symbol == QStringLiteral("属于")) {
            parts << d.likeCi(field);
            f.params << Dialect::likePattern(c.value, db::LikeMatch::StartsWith);
        } else if (c.symbol == QStringLiteral("包含")) {
            parts << d.likeCi(field);
            f.params << Dialect::likePattern(c.value, db::LikeMatch::Contains);
        } else if (c.symbol == QLatin1String(">=") || c.symbol == QLatin1String("<=")) {
            const QDateTime when = QDateTime::fromString(c.value, kDateTimeFormat);
            // A value that does not parse leaves its bound out of the filter.
            if (!when.isValid())
                continue;
            parts << field + c.symbol + QLatin1Char('?');
            f.params << when;
        } else if (c.symbol == QLatin1String("=") || c.symbol == QLatin1String("<") || c.symbol == QLatin1String(">")) {
            if (it->kind == InputKind::Numeric) {
                const auto n = Decimal::tryParse(c.value);
                if (!n)
                    continue;
                parts << field + c.symbol + d.decimalParam();
                f.params << n->toVariant();
            } else {
                // For kinds other than Numeric, add() produces just "=" among these symbols, so it
                // is written out here.
                parts << field + QStringLiteral("=?");
                f.params << c.value;
            }
        }
    }
    // The text starts with "and", so the query it is appended to must already have a where clause.
    if (!parts.isEmpty())
        f.sql = QStringLiteral(" and (") + parts.join(QStringLiteral(" and ")) + QLatin1Char(')');
    return f;
}

// The old rows are deleted in every case, so saving with autoSave off clears the store while the
// conditions in memory stay. Exceptions other than DbError pass through to the caller.
bool ConditionBuilder::save(bool autoSave)
{
    try {
        db::Transaction t(m_db);
        m_db.exec(QStringLiteral("delete from GG_CXTJ where CZYBM=? and BB=?"), {m_state.operatorCode, m_key});
        if (autoSave && !m_public) {
            // XH restarts at 1 and keeps the list order, which loadStored() reads back by sorting
            // on it.
            int xh = 1;
            for (const Condition& c : m_conditions)
                m_db.insertRow(QStringLiteral("GG_CXTJ"), {{QStringLiteral("CZYBM"), m_state.operatorCode},
                                                           {QStringLiteral("BB"), m_key},
                                                           {QStringLiteral("XH"), xh++},
                                                           {QStringLiteral("XM"), c.caption.left(20)},
                                                           {QStringLiteral("FH"), c.symbol},
                                                           {QStringLiteral("Z1"), c.shown},
                                                           {QStringLiteral("Z2"), c.value}});
        }
        t.commit();
        return true;
    } catch (const db::DbError&) {
        return false;
    }
}

// Without an entry in the file the setting reads as off. Section and key must match those in
// writeAutoSaveSetting().
bool ConditionBuilder::autoSaveSetting(const IniFile& ini)
{
    return ini.readBool(QStringLiteral("CX_TJ"), QStringLiteral("AutoSave"), false);
}

void ConditionBuilder::writeAutoSaveSetting(IniFile& ini, bool on)
{
    ini.writeBool(QStringLiteral("CX_TJ"), QStringLiteral("AutoSave"), on);
}

} // namespace lc::reports
