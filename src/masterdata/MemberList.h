#pragma once
// The member window's list (empty without the other right HY_SEE): the VIP members in use (BM_WLDW, DWLX 3,
// QY_FLAG 'T') of a category, with the birthday filter (Gregorian "mm-dd"
// or the lunar "yyyymmdd" text of the day), an extra condition, the totals
// of the whole filtered list (one aggregate statement), the figures kept in
// step while edited, the level's terms copied, and the delete rule (no
// open balances).

#include "core/Decimal.h"
#include "masterdata/PartnerList.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QString>

#include <utility>

namespace lc {

struct MemberTotals {
    qint64 records = 0;
    // LJJF, DXJF, SYJF, CARD_CZ, CARD_XF, CARD_YE, YUSYE, YINSYE
    QHash<QString, Decimal> sums;
};

// The member levels (BM_HYJB) as code and name, by code: the level boxes
// and pick lists of the member windows.
QList<std::pair<QString, QString>> memberLevels(db::Database& db);

// A member category in use (BM_DWLB, LX 3) with its depth in the tree.
struct MemberCategory {
    QString code;
    QString name;
    int depth = 0;
};
// The member categories in use, by code.
QList<MemberCategory> memberCategories(db::Database& db);

class MemberList : public PartnerList {
public:
    MemberList(db::Database& db, const LoginState& state, Interaction& ui);

    // The fields the totals add up, in the grid's order.
    static QStringList totalFields();

    // Members whose birthday falls on today + `leadDays` (disabled: none).
    void setBirthdayFilter(bool on, int leadDays);
    // The birthday condition for `day`: SR ending in its "mm-dd" or in the
    // last four digits of its lunar date text. Bound values only.
    static SqlCondition birthdayCondition(const QDate& day);
    // The extra condition of "条件" (bound values), kept for every load.
    void setExtraCondition(const SqlCondition& condition) { m_extra = condition; }
    const SqlCondition& extraCondition() const { return m_extra; }

    // The totals of every member the list's condition finds (not only the page).
    MemberTotals totals();

    // The row scrolled to gives the sex, level, price column and discount of
    // the next new row (the default level when it has none).
    void rememberDefaults(int row);
    // The level's name (runtime HYJBMC) of every loaded row.
    void showLevelNames();

protected:
    SqlCondition baseCondition() const override;
    // HY_Delete, then "当前行VIP会员往来金额不为零，不能删除！" while the
    // member's four balances do not add up to zero.
    bool mayDelete(int row) override;
    void fillNewRow(int row) override;

private:
    QString levelName(const QString& code);

    const LoginState& m_login;
    bool m_birthdays = false;
    int m_leadDays = 0;
    SqlCondition m_extra;
    QString m_defaultSex, m_defaultLevel, m_defaultPrice;
    QVariant m_defaultDiscount;
    QHash<QString, QString> m_levelNames;
};

} // namespace lc
