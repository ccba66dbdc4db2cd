/*
 * Extends the partner list to VIP members through its overridable steps: the base condition, the
 * delete check and the filling of new rows. Change handlers set up in the constructor recompute
 * derived figures and copy a level's terms while a row is edited. The totals reuse the list's own
 * condition, so they follow the same filters as the rows. Terms for new rows are kept in members,
 * so rememberDefaults() has to run on a row before the next one is added if its terms are to carry
 * over.
 */
#include "masterdata/MemberList.h"

#include "core/Interaction.h"
#include "core/LoginState.h"
#include "core/Lunar.h"
#include "core/RecordSet.h"
#include "core/Rights.h"
#include "core/db/Database.h"
#include "core/db/Dialect.h"
#include "masterdata/MemberLevels.h"

namespace lc {

namespace {

const QString kHYJBMC = QStringLiteral("HYJBMC");

Decimal decimalOf(const QVariant& v)
{
    return v.isNull() ? Decimal() : Decimal::fromVariant(v);
}

} // namespace

MemberList::MemberList(db::Database& db, const LoginState& state, Interaction& ui)
    : PartnerList(db, state, ui, Use::Members), m_login(state)
{
    setKind(3);
    RecordSet& rs = records();
    rs.createRuntimeField(kHYJBMC, QStringLiteral("会员级别|名称"), true, 8, 20, 1);
    rs.setReadOnly(kHYJBMC, true);
    rememberDefaults(-1);

    // The figures stay in step: SYJF = LJJF - DXJF, CARD_YE = CARD_CZ - CARD_XF.
    rs.afterChange({QStringLiteral("LJJF"), QStringLiteral("DXJF")}, [](RecordSet& set, const FieldChange& c) {
        // 500 points earned less 120 redeemed give SYJF 380. The handler writes a field it does
        // not listen to, so it does not set itself off again.
        const RecordRow r = set.row(c.row);
        set.setValue(c.row, QStringLiteral("SYJF"),
                     (decimalOf(r.value(QStringLiteral("LJJF"))) - decimalOf(r.value(QStringLiteral("DXJF")))).toVariant());
    });
    rs.afterChange({QStringLiteral("CARD_CZ"), QStringLiteral("CARD_XF")}, [](RecordSet& set, const FieldChange& c) {
        const RecordRow r = set.row(c.row);
        set.setValue(c.row, QStringLiteral("CARD_YE"),
                     (decimalOf(r.value(QStringLiteral("CARD_CZ"))) - decimalOf(r.value(QStringLiteral("CARD_XF"))))
                         .toVariant());
    });
    // A level brings its price column, discount and flags.
    rs.afterChange({QStringLiteral("HYJB")}, [this](RecordSet& set, const FieldChange& c) {
        const QString code = set.row(c.row).text(QStringLiteral("HYJB"));
        set.setValue(c.row, kHYJBMC, levelName(code));
        // A code without a row in BM_HYJB returns early: the name has been updated, but price,
        // discount and flags stay as they were.
        db::Query q = m_db.query(QStringLiteral("select JG,ZK,SB_FLAG,SJ_FLAG from BM_HYJB where BM=?"), {code});
        if (!q.next())
            return;
        set.setValue(c.row, QStringLiteral("SYJG"), q.value(0));
        set.setValue(c.row, QStringLiteral("SYZK"), q.value(1));
        set.setValue(c.row, QStringLiteral("SB_FLAG"), q.value(2));
        set.setValue(c.row, QStringLiteral("SJ_FLAG"), q.value(3));
    });
}

QStringList MemberList::totalFields()
{
    return {QStringLiteral("LJJF"),    QStringLiteral("DXJF"),    QStringLiteral("SYJF"),  QStringLiteral("CARD_CZ"),
            QStringLiteral("CARD_XF"), QStringLiteral("CARD_YE"), QStringLiteral("YUSYE"), QStringLiteral("YINSYE")};
}

void MemberList::setBirthdayFilter(bool on, int leadDays)
{
    m_birthdays = on;
    m_leadDays = leadDays;
}

SqlCondition MemberList::birthdayCondition(const QDate& day)
{
    // For 5 March the pattern is %03-05, which fits an SR of whatever year. The lunar text is
    // likewise cut to its last four digits, and its part is left out when the day has no lunar
    // text.
    SqlCondition c{QStringLiteral("SR like ?"), {QString(QStringLiteral("%") + day.toString(QStringLiteral("MM-dd")))}};
    const QString lunar = lunarDateText(day);
    if (!lunar.isEmpty()) {
        c.text += QStringLiteral(" or SR like ?");
        c.params << QString(QStringLiteral("%") + lunar.right(4));
    }
    return c;
}

// Narrows the partner conditions further. A true answer from checkOtherRight() means the right is
// missing.
SqlCondition MemberList::baseCondition() const
{
    // Only those who may see members get a list.
    if (checkOtherRight(m_login, QStringLiteral("HY_SEE"), nullptr))
        return {QStringLiteral("1=0"), {}};
    SqlCondition c = PartnerList::baseCondition();
    if (m_birthdays) {
        // The server's day comes first, so a wrong workstation clock does not shift the filter.
        // With 3 lead days, 30 December looks for birthdays on 2 January.
        const QDate today = m_login.serverToday.isValid() ? m_login.serverToday : QDate::currentDate();
        c = c && birthdayCondition(today.addDays(m_leadDays));
    }
    return c && m_extra;
}

MemberTotals MemberList::totals()
{
    const QStringList fields = totalFields();
    QString sql = QStringLiteral("select count(*)");
    for (const QString& f : fields)
        sql += QStringLiteral(",sum(") + f + u')';
    const SqlCondition where = listQuery().where;
    sql += QStringLiteral(" from BM_WLDW");
    if (!where.isEmpty())
        sql += QStringLiteral(" where ") + where.text;
    db::Query q = m_db.query(sql, where.params);
    MemberTotals t;
    if (!q.next())
        return t;
    t.records = q.value(0).toLongLong();
    // Column 0 is the count, so field i sits in column i + 1. A sum over no rows is null in SQL
    // and becomes 0 here.
    for (int i = 0; i < fields.size(); ++i)
        t.sums.insert(fields[i], decimalOf(q.value(i + 1)).rounded(2));
    return t;
}

void MemberList::rememberDefaults(int row)
{
    // The default level goes in first and the row overrides it: a row with a sex but no HYJB
    // passes on its sex and keeps the default level, price and discount together.
    const MemberLevel& level = defaultMemberLevel();
    m_defaultSex.clear();
    m_defaultLevel = level.code;
    m_defaultPrice = level.priceKind;
    m_defaultDiscount = level.discount.toVariant();
    if (row < 0 || row >= records().rowCount())
        return;
    const RecordRow r = records().row(row);
    m_defaultSex = r.text(QStringLiteral("XB"));
    if (r.text(QStringLiteral("HYJB")).isEmpty())
        return;
    m_defaultLevel = r.text(QStringLiteral("HYJB"));
    m_defaultPrice = r.text(QStringLiteral("SYJG"));
    m_defaultDiscount = r.value(QStringLiteral("SYZK"));
}

QString MemberList::levelName(const QString& code)
{
    if (code.isEmpty())
        return {};
    auto it = m_levelNames.constFind(code);
    if (it != m_levelNames.constEnd())
        return *it;
    // Looked up once per code and kept as long as the list object, empty answers included, so many
    // members of one level cost one query.
    const QString name = m_db.scalar(QStringLiteral("select MC from BM_HYJB where BM=?"), {code}).toString();
    m_levelNames.insert(code, name);
    return name;
}

void MemberList::showLevelNames()
{
    RecordSet& rs = records();
    const int field = rs.fieldIndex(kHYJBMC);
    const int level = rs.fieldIndex(QStringLiteral("HYJB"));
    if (field < 0 || level < 0)
        return;
    for (int row = 0; row < rs.rowCount(); ++row)
        rs.setValue(row, field, levelName(rs.row(row).value(level).toString()));
}

bool MemberList::mayDelete(int row)
{
    if (!PartnerList::mayDelete(row))
        return false;
    const QString code = records().row(row).text(QStringLiteral("BM"));
    // Read from the database, so unsaved edits in the row do not count. With YUSYE 50 and the
    // other three null the sum is 50 and the delete is refused.
    const Decimal open = decimalOf(m_db.scalar(
        QStringLiteral("select coalesce(YUSYE,0)+coalesce(YUFYE,0)+coalesce(YINSYE,0)+coalesce(YINFYE,0) "
                       "from BM_WLDW where BM=?"),
        {code}));
    if (!open.isZero()) {
        m_ui.message(QStringLiteral("提示"), QStringLiteral("当前行VIP会员往来金额不为零，不能删除！"), MsgIcon::Warning);
        return false;
    }
    return true;
}

void MemberList::fillNewRow(int row)
{
    PartnerList::fillNewRow(row);
    if (isImporting())
        return;
    RecordSet& rs = records();
    if (!m_defaultSex.isEmpty())
        rs.setValue(row, QStringLiteral("XB"), m_defaultSex);
    // The order matters: a change of HYJB copies the level's own terms, so the remembered price
    // and discount follow it to win. A last row with discount 85 hands on 85 even if its level
    // says 90. SB_FLAG is written after it for the same reason.
    rs.setValue(row, QStringLiteral("HYJB"), m_defaultLevel.isEmpty() ? QVariant() : QVariant(m_defaultLevel));
    rs.setValue(row, QStringLiteral("SYJG"), m_defaultPrice);
    rs.setValue(row, QStringLiteral("SYZK"), m_defaultDiscount);
    rs.setValue(row, QStringLiteral("SB_FLAG"), QStringLiteral("F"));
}

QList<std::pair<QString, QString>> memberLevels(db::Database& db)
{
    QList<std::pair<QString, QString>> levels;
    db::Query q = db.query(QStringLiteral("select BM,MC from BM_HYJB order by BM"));
    while (q.next())
        levels.append({q.value(0).toString(), q.value(1).toString()});
    return levels;
}

QList<MemberCategory> memberCategories(db::Database& db)
{
    QList<MemberCategory> categories;
    db::Query q = db.query(QStringLiteral("select BM,MC,CC from BM_DWLB where LX=? and QY_FLAG=? order by BM"),
                           {3, QStringLiteral("T")});
    while (q.next())
        categories.append({q.value(0).toString(), q.value(1).toString(), q.value(2).toInt()});
    return categories;
}

} // namespace lc
