#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace lc {

class Interaction;
struct LoginState;

namespace db {
class Database;
}

namespace accountset {

// What one carry-forward wrote: the numbers of its opening bills.
struct CarryForwardBills {
    QStringList stock;    // QCKCD, one per store with stock
    QString accounts;     // QCKMD, empty when no account had a balance or movement
    QStringList partners; // QCWLD: 应收应付, 累计消费, 会员充值, 会员积分
};

// "帐套年终结转" (TFormZT_JZ): closes a year Y inside the account set.
//
// carryForward() writes approved opening bills dated 1 January of Y+1 (the
// stock of every store, the account balances, the open partner amounts and
// the member totals, all with the summary "年初结转...") and moves the set to
// Y+1, month 1, in ONE transaction; the bill numbers are taken inside it. It
// is refused when the set is already past the start of Y+1 or opening bills
// "年初结转" of that day exist, so a year is never carried twice.
//
// cleanUp() deletes the finished year's business data (the tables marked
// IsEnd in GG_TB_ZB: their rows dated before 1 January of Y+1, the lines of
// those bills, tables without a date entirely; prepaid-expense bills with an
// amount left to amortise stay) and the opening bills dated before 1 January
// of Y+1, in one transaction. It is refused unless the year was carried and
// refused a second time for the same year (its log entry says so).
//
// Both check the menu right XT_JZ; messages go through `ui`.
class YearEnd {
public:
    YearEnd(db::Database& db, LoginState& state, Interaction& ui);

    // The year the window proposes: the server day's year minus 1.
    static int proposedYear(const QDate& serverToday);
    // 1 January of the year after `year`: the date of the opening bills.
    static QDate openingDate(int year) { return QDate(year + 1, 1, 1); }

    // The refusal of carrying `year`, empty when it may be carried.
    QString carryRefusal(int year);
    // Whether `year` was carried (its opening bills exist).
    bool carried(int year);

    // "第二步：帐套结转". `yearText` is the year box. Unless `backedUp` (a
    // backup was written in this window), the user is asked whether the set
    // is backed up; No opens the backup (`offerBackup` returns whether one
    // was written) and a missing backup stops. Returns the bills written,
    // nullopt when refused or stopped. The login state follows the set.
    std::optional<CarryForwardBills> carryForward(const QString& yearText, bool backedUp,
                                                  const std::function<bool()>& offerBackup);

    // "第三步：清理帐套". Returns whether the data was cleared.
    bool cleanUp(const QString& yearText);

    // Told true when the writing starts (after every question) and false
    // when it ends: the window shows the hour-glass.
    void setWorkingHook(std::function<void(bool)> hook) { m_working = std::move(hook); }

    // The summaries of the bills written.
    static QString stockSummary();
    static QStringList partnerSummaries();

private:
    std::optional<int> yearOf(const QString& text);
    bool allowed();
    CarryForwardBills write(int year);
    QString takeNumber(const QString& kind, const QString& headerTable);
    void writeStock(int year, CarryForwardBills& out);
    void writeAccounts(int year, CarryForwardBills& out);
    void writePartners(int year, CarryForwardBills& out);
    QString partnerHeader(int year, const QString& summary);
    void clear(int year);

    db::Database& m_db;
    LoginState& m_state;
    Interaction& m_ui;
    std::function<void(bool)> m_working;
};

} // namespace accountset
} // namespace lc
