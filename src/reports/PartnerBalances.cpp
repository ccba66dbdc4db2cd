/*
 * Turns the chosen partner kind, debt direction and search text into a condition on BM_WLDW, reads
 * the matching partners page by page into the caller's record set, and writes the text column HJYE
 * from WLYE. The choices are only stored by setChoices; condition() works them out afresh for load
 * and for selectionTotals, so the page and the grand totals follow the same selection. HJYE is
 * filled once after a page opens and again for rows inserted later. What a user may see comes from
 * the access rules of the login state.
 */
#include "reports/PartnerBalances.h"

#include "core/AmountInWords.h"
#include "core/LoginState.h"
#include "core/RecordSet.h"
#include "core/db/Database.h"
#include "masterdata/PartnerList.h"

namespace lc::reports {

namespace {

const QString kNet = QStringLiteral("HJYE");
const QString kWlye = QStringLiteral("WLYE");

// The net balance as the footer and the cells show it: two decimals, 0 empty.
QString money(const Decimal& value)
{
    return formatNumberText(12, 2, false, value);
}

// The number stored in DWLX. All has no number and gives 0, so callers test for All before they
// use the result.
int kindCode(PartnerKindChoice kind)
{
    switch (kind) {
    case PartnerKindChoice::Supplier: return 1;
    case PartnerKindChoice::Dealer: return 2;
    case PartnerKindChoice::Member: return 3;
    case PartnerKindChoice::Customer: return 4;
    case PartnerKindChoice::All: break;
    }
    return 0;
}

} // namespace

// All passes before kindCode is asked, so its 0 never reaches the access check; condition() leaves
// out the hidden kinds itself.
bool maySeePartnerKind(const LoginState& state, PartnerKindChoice kind)
{
    return kind == PartnerKindChoice::All || PartnerKindAccess::of(state).allows(kindCode(kind));
}

// A start code other than 1 or 3 ends at Customer.
PartnerKindChoice firstPartnerKind(const LoginState& state)
{
    switch (startPartnerKind(PartnerKindAccess::of(state))) {
    case 1: return PartnerKindChoice::Supplier;
    case 3: return PartnerKindChoice::Member;
    default: return PartnerKindChoice::Customer;
    }
}

// Holds references to all three arguments, so they must outlive the list. The set in turn keeps a
// handler that calls back into this object, so the list must live as long as rows can be inserted.
PartnerBalanceList::PartnerBalanceList(db::Database& db, const LoginState& state, RecordSet& set)
    : m_db(db), m_state(state), m_set(set)
{
    RecordField net;
    net.name = kNet;
    net.type = FieldType::Text;
    net.label = QStringLiteral("往来余额|合计");
    // HJYE is no column of BM_WLDW and is not in fields(), so the query never asks for it;
    // fillNetTexts supplies the value.
    net.runtime = true;
    net.displayWidth = 12;
    m_set.defineField(net);
    // The rows a view reads on as it scrolls get their HJYE too.
    QObject::connect(&m_set, &RecordSet::rowsInserted, &m_set, [this](int first, int last) { fillNetTexts(first, last); });
}

QStringList PartnerBalanceList::fields()
{
    return {QStringLiteral("BM"),    QStringLiteral("MC"),     QStringLiteral("DZ"),     QStringLiteral("DH"),
            QStringLiteral("SJ"),    QStringLiteral("YUSYE"),  QStringLiteral("YUFYE"),  QStringLiteral("YINSYE"),
            QStringLiteral("YINFYE"), QStringLiteral("XYTS"),  QStringLiteral("XYJE"),   QStringLiteral("WLYE"),
            QStringLiteral("DWLX")};
}

// Call load straight afterwards: isRed and newly inserted rows use the new debt choice at once,
// while rows already filled keep their old HJYE text.
void PartnerBalanceList::setChoices(PartnerKindChoice kind, DebtChoice debt, const QString& searchLabel,
                                    const QString& searchText)
{
    m_kind = kind;
    m_debt = debt;
    m_label = searchLabel;
    m_text = searchText;
}

SqlCondition PartnerBalanceList::condition() const
{
    SqlCondition c;
    if (m_kind != PartnerKindChoice::All) {
        // Returns at once, so neither the debt nor the search part is added to a selection that
        // must stay empty.
        if (!maySeePartnerKind(m_state, m_kind))
            return SqlCondition{QStringLiteral("1=0"), {}};
        c = SqlCondition{QStringLiteral("DWLX=?"), {kindCode(m_kind)}};
    } else {
        // 全部: the kinds the user may see, partners of no kind included.
        QStringList hidden;
        db::Params values;
        for (PartnerKindChoice k : {PartnerKindChoice::Supplier, PartnerKindChoice::Dealer, PartnerKindChoice::Member})
            if (!maySeePartnerKind(m_state, k)) {
                hidden << QStringLiteral("?");
                values << kindCode(k);
            }
        // The null test is needed because in SQL "not in" is not true for a null DWLX. With only
        // suppliers hidden the text is "DWLX is null or DWLX not in (?)" with the value 1.
        if (!hidden.isEmpty())
            c = SqlCondition{QStringLiteral("DWLX is null or DWLX not in (") + hidden.join(QLatin1Char(',')) + u')', values};
    }
    switch (m_debt) {
    case DebtChoice::WeOwe: c = c && SqlCondition{QStringLiteral("WLYE<0"), {}}; break;
    case DebtChoice::TheyOwe: c = c && SqlCondition{QStringLiteral("WLYE>0"), {}}; break;
    case DebtChoice::Even: c = c && SqlCondition{QStringLiteral("WLYE=0 or WLYE is null"), {}}; break;
    case DebtChoice::All: break;
    }
    return c && partnerFilter(m_db.dialect(), m_label, m_text, QString(), 0);
}

void PartnerBalanceList::load(PageState& state)
{
    PagedQuery q;
    q.table = QStringLiteral("BM_WLDW");
    q.keyField = QStringLiteral("BM");
    q.fields = fields();
    q.where = condition();
    openPagedRecordSet(m_set, m_db, q, state);
    // An empty page gives a last row of -1, and the loop in fillNetTexts then does nothing.
    fillNetTexts(0, m_set.rowCount() - 1);
}

void PartnerBalanceList::fillNetTexts(int first, int last)
{
    if (!m_set.isOpen() || m_set.fieldIndex(kNet) < 0)
        return;
    const int net = m_set.fieldIndex(kNet);
    const int wlye = m_set.fieldIndex(kWlye);
    RecordSet::Batch batch(m_set);
    for (int r = first; r <= last && r < m_set.rowCount(); ++r)
        m_set.setValue(r, net, netBalanceText(m_set.row(r).value(wlye), m_debt));
}

PartnerBalanceTotals PartnerBalanceList::loadedTotals() const
{
    PartnerBalanceTotals t;
    for (int r = 0; r < m_set.rowCount(); ++r) {
        const RecordRow row = m_set.row(r);
        t.yusye += Decimal::fromVariant(row.value(QStringLiteral("YUSYE")));
        t.yufye += Decimal::fromVariant(row.value(QStringLiteral("YUFYE")));
        t.yinsye += Decimal::fromVariant(row.value(QStringLiteral("YINSYE")));
        t.yinfye += Decimal::fromVariant(row.value(QStringLiteral("YINFYE")));
        t.wlye += Decimal::fromVariant(row.value(kWlye));
    }
    return t;
}

// Sums in the database, without paging. The where clause is left out when the choices restrict
// nothing.
PartnerBalanceTotals PartnerBalanceList::selectionTotals() const
{
    const SqlCondition c = condition();
    db::Query q = m_db.query(QStringLiteral("select sum(YUSYE),sum(YUFYE),sum(YINSYE),sum(YINFYE),sum(WLYE) from BM_WLDW")
                                 + (c.isEmpty() ? QString() : QStringLiteral(" where ") + c.text),
                             c.params);
    PartnerBalanceTotals t;
    if (q.next()) {
        t.yusye = Decimal::fromVariant(q.value(0)).rounded(2);
        t.yufye = Decimal::fromVariant(q.value(1)).rounded(2);
        t.yinsye = Decimal::fromVariant(q.value(2)).rounded(2);
        t.yinfye = Decimal::fromVariant(q.value(3)).rounded(2);
        t.wlye = Decimal::fromVariant(q.value(4)).rounded(2);
    }
    return t;
}

// WLYE is negative when we owe the partner: -12 reads "(12.00)" under All and "12.00" under WeOwe,
// where the column's meaning already tells the direction.
QString PartnerBalanceList::netBalanceText(const QVariant& wlye, DebtChoice debt)
{
    const Decimal v = Decimal::fromVariant(wlye);
    switch (debt) {
    case DebtChoice::All: return v.signum() < 0 ? QString(u'(' + money(v.abs()) + u')') : money(v);
    case DebtChoice::WeOwe: return money(-v);
    case DebtChoice::TheyOwe: return money(v);
    case DebtChoice::Even: return QString();
    }
    return {};
}

QString PartnerBalanceList::netTotalText(const Decimal& wlye, DebtChoice debt)
{
    return money(debt == DebtChoice::WeOwe ? -wlye : wlye);
}

// Tests WLYE and not HJYE, whose text no longer carries the sign. A row outside the set gives
// false.
bool PartnerBalanceList::isRed(int row) const
{
    if (m_debt != DebtChoice::All || row < 0 || row >= m_set.rowCount())
        return false;
    return Decimal::fromVariant(m_set.row(row).value(kWlye)).signum() < 0;
}

} // namespace lc::reports
