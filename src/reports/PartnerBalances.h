#pragma once
// The partner balances list (应收应付账款明细表, TFormJS103), GUI-free: the
// partners of BM_WLDW with their four balances and the net balance WLYE, by
// partner kind, direction of the debt and a search text, a page at a time.

#include "core/Decimal.h"
#include "core/PagedList.h"

#include <QString>

namespace lc {
class RecordSet;
struct LoginState;
namespace db {
class Database;
}
} // namespace lc

namespace lc::reports {

// 单位类型 (BM_WLDW.DWLX 1 supplier, 2 dealer, 3 member, 4 ordinary customer).
enum class PartnerKindChoice { All, Supplier, Dealer, Member, Customer };
// 欠款类型: 全部, 我欠对方 (WLYE < 0), 对方欠我 (WLYE > 0), 互不欠款 (0 or none).
enum class DebtChoice { All, WeOwe, TheyOwe, Even };

// Whether the user may see partners of the kind: suppliers need SEE_GHS,
// dealers and members HY_SEE; ordinary customers are open to all.
bool maySeePartnerKind(const LoginState& state, PartnerKindChoice kind);
// The kind the window opens on: 供货商 when allowed, else VIP会员, else 普通客户.
PartnerKindChoice firstPartnerKind(const LoginState& state);

// The five totals of the footer: 预收, 预付, 应收, 应付 and the net balance.
struct PartnerBalanceTotals {
    Decimal yusye, yufye, yinsye, yinfye, wlye;
};

// The list's rules over a record set the window shows.
class PartnerBalanceList {
public:
    PartnerBalanceList(db::Database& db, const LoginState& state, RecordSet& set);

    // The choices; the next load uses them.
    void setChoices(PartnerKindChoice kind, DebtChoice debt, const QString& searchLabel, const QString& searchText);
    DebtChoice debt() const { return m_debt; }
    // The condition of the choices: the kind (under 全部 the kinds the user
    // may not see are left out; a kind the user may not see gives nothing),
    // the direction of the debt and the search (bound values only).
    SqlCondition condition() const;

    // Opens page state.pageNo (everything with page size 0, read in steps as
    // the view scrolls) in BM order and sets the counts; HJYE is filled for
    // every row read. Throws db::DbError.
    void load(PageState& state);
    // The totals over the rows read so far (the current page) ...
    PartnerBalanceTotals loadedTotals() const;
    // ... and over the whole selection, all pages. Throws db::DbError.
    PartnerBalanceTotals selectionTotals() const;

    // HJYE of a net balance as the debt choice shows it (two decimals, 0 and
    // none empty): 全部 a debt to the partner in brackets "(12.00)";
    // 我欠对方 negated; 对方欠我 as it is; 互不欠款 empty.
    static QString netBalanceText(const QVariant& wlye, DebtChoice debt);
    // The footer under HJYE: the net total, negated under 我欠对方.
    static QString netTotalText(const Decimal& wlye, DebtChoice debt);
    // Whether the row's HJYE is painted red: 全部 and WLYE below 0.
    bool isRed(int row) const;

    // The fields read (BM_WLDW), and the runtime field HJYE after them.
    static QStringList fields();

private:
    void fillNetTexts(int first, int last);

    db::Database& m_db;
    const LoginState& m_state;
    RecordSet& m_set;
    PartnerKindChoice m_kind = PartnerKindChoice::All;
    DebtChoice m_debt = DebtChoice::All;
    QString m_label;
    QString m_text;
};

} // namespace lc::reports
