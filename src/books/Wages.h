#pragma once

#include "books/Vouchers.h"
#include "core/Decimal.h"

#include <QDate>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace lc {
class Interaction;
class RecordSet;
struct LoginState;
} // namespace lc

namespace lc::books {

// Cost types of a wage row: the administration rows are booked on 管理费用,
// every other row on 营业费用.
inline const QString adminCostType = QStringLiteral("管理费用");
inline const QString salesCostType = QStringLiteral("营业费用");

// The monthly allowance taken off the income before the tax brackets apply.
inline const Decimal wageTaxAllowance = Decimal(3500);

// How many income (F1..) and deduction (K1..) columns a wage row has.
constexpr int wageSlotsPerGroup = 30;

// One wage item (GZ_XM). `slot` is the GZ_MX column holding its amounts for
// the item's whole life ("F3", "K1"); `order` (XH) only orders the sheet.
struct WageItem {
    QString slot;
    int order = 0;
    QString name;
    bool deduction = false;
    bool shown = true;
};

// Whether the text names a wage column: F or K followed by 1..wageSlotsPerGroup.
bool isWageSlot(const QString& slot);
// The items of the sheet: income items in XH order, then deduction items in
// XH order (ties by slot).
QList<WageItem> wageItems(db::Database& db);

// `value` rounded to `places` decimals with a tie going to the even digit.
Decimal roundHalfEven(const Decimal& value, int places);
// The income tax of one month's taxable amount: 0 when it is not above 0;
// otherwise the first bracket of GZ_SL (in JS order) whose lower bound XX is
// not above it and whose upper bound SX is not below it (SX 0: no upper
// bound), taxable x SL / 100 - SSKCS rounded to the cent with ties to even;
// 0 when no bracket holds it. A tax is never below 0.
Decimal incomeTax(db::Database& db, const Decimal& taxable);
// Why a bracket cannot be read: its lower bound XX above its upper bound SX
// (SX not 0), as bounds entered the other way round are. The message names
// the bracket (级数); empty when it can be read.
QString taxBracketProblem(qint64 js, const Decimal& lower, const Decimal& upper);
// The first stored bracket (in JS order) that cannot be read, as above;
// empty when the table can be used.
QString taxBracketsProblem(db::Database& db);

// 工资项目: the item list edited in place. A new item is an income item shown
// on the sheet. save() checks every row (the first row missing 项目名称 or 序号
// stops it, 序号 reported when both are missing), gives new items the next
// never-used column of their group, refuses to delete an item or move it to
// the other group while a wage row holds an amount in its column, and
// writes everything in one transaction.
class WageItemList {
public:
    WageItemList(db::Database& db, Interaction& ui);
    ~WageItemList();

    RecordSet& rows() { return *m_rows; }
    void open();
    bool save();

private:
    bool hasAmounts(const QString& slot);
    QString nextSlot(bool deduction);

    db::Database& m_db;
    Interaction& m_ui;
    std::unique_ptr<RecordSet> m_rows;
};

// 个人所得税税率: the brackets edited in place; a new bracket is numbered one
// above the row count. save() refuses a bracket that cannot be read
// (taxBracketProblem), making it the current row, and writes nothing.
class TaxRateList {
public:
    TaxRateList(db::Database& db, Interaction& ui);
    ~TaxRateList();

    RecordSet& rows() { return *m_rows; }
    void open();
    bool save();

private:
    db::Database& m_db;
    std::unique_ptr<RecordSet> m_rows;
};

// The header of one month's sheet (GZ_ZB).
struct WageMonth {
    QString year, month;
    bool stored = false; // a GZ_ZB row exists
    QString maker, auditor;
    bool audited = false, accrued = false, paid = false;
    QString accrualVoucher, paymentVoucher;
    Decimal total, admin, sales, tax;
};

// Where a month stands.
enum class WageMonthState { None, NotAudited, Audited, Accrued, Paid };

// An account wages may be paid from: the cash and bank accounts in use.
struct PayAccount {
    QString id;   // the code path
    QString code; // BM
    QString name; // MC
    QString fullName;
    int level = 0;
    // The name indented two blanks per level.
    QString caption() const { return QString(level * 2, u' ') + name; }
};

// 工资管理: one month of wages. The rows (GZ_MX) are a record set the window
// shows; every rule is here: items to columns, the calculation with the
// income tax, save, audit, the accrual and payment vouchers (stored audited,
// through the closed-period check), copy and paste, clearing, fetching the
// employees. Messages go through the Interaction; every refusal and failure
// returns false with its message shown.
class WageSheet {
public:
    WageSheet(db::Database& db, LoginState& state, Interaction& ui);
    ~WageSheet();

    // 计提个人所得税: without it the tax is 0.
    void setTaxEnabled(bool on) { m_taxEnabled = on; }
    bool taxEnabled() const { return m_taxEnabled; }

    // Reads the items again (after the item list was edited); the month is
    // closed and must be loaded again.
    void readItems();
    const QList<WageItem>& items() const { return m_items; }
    // The amount columns in sheet order: income slots, YFXMHJ, deduction
    // slots, SDS, KCXMHJ, SFGZ (the ones the footer sums).
    QStringList amountFields() const;

    // Loads a month ("请输入年度！", "请输入月份！" when empty); a month without
    // a header starts one in memory. Unsaved changes of the shown month are dropped.
    bool load(const QString& year, const QString& month);
    bool isLoaded() const { return m_loaded; }
    const WageMonth& month() const { return m_month; }
    WageMonthState state() const;
    RecordSet& rows() { return *m_rows; }
    bool hasPendingChanges() const;

    // Appends the employees in use (login name other than "sa") not on the
    // sheet yet, in code order; returns how many.
    int fetchEmployees();
    // Computes totals, tax and net pay of every row (not on an audited month).
    bool calculate();
    // Checks and writes header and rows in one transaction (not on an
    // audited month); "保存成功！" unless silent.
    bool save(bool silent = false);
    bool audit();
    bool unaudit();

    // The voucher dates: the accrual on the month's last day, or today when
    // that day is still ahead; the payment today.
    QDate accrualDate() const;
    QDate paymentDate() const;
    bool makeAccrualVoucher();
    bool deleteAccrualVoucher();
    bool makePaymentVoucher(const QString& accountCode);
    bool deletePaymentVoucher();
    // The vouchers a month would get now (nothing written); for tests and
    // the window's preview of accounts.
    Voucher composeAccrualVoucher(const QString& id);
    Voucher composePaymentVoucher(const QString& id, const QString& accountCode);
    // The account of the stored payment voucher's credit line.
    QString paymentAccount();
    QList<PayAccount> payAccounts();

    // Copy and paste: the source month remembered, its rows appended to the
    // shown month (not into an audited one; asks when the month has rows).
    void copy();
    bool hasCopy() const { return !m_copyYear.isEmpty(); }
    bool paste();
    // 清除本月数据 / 清除本月所有数据: in memory, saved by the next save.
    bool clearAmounts();
    bool clearRows();
    // 清除所有未审核数据: every month not audited, rows and headers in one
    // transaction; the shown month is loaded again.
    bool clearUnaudited();

private:
    void openRows();
    bool refuseAudited(const QString& message);
    bool checkRows();
    void writeHeader();
    bool setVoucher(bool accrual, const Voucher* v, const QString& number);
    bool removeVoucher(bool accrual);
    QString periodRefusal(const QDate& date, const QString& action) const;
    void failed(const QString& action, const QString& reason);
    void told(const QString& text);
    void warn(const QString& text);

    db::Database& m_db;
    LoginState& m_state;
    Interaction& m_ui;
    std::unique_ptr<RecordSet> m_rows;
    QList<WageItem> m_items;
    WageMonth m_month;
    bool m_loaded = false;
    bool m_headerDirty = false;
    bool m_taxEnabled = false;
    QString m_copyYear, m_copyMonth;
};

// 工资汇总表: the audited months of one year.
struct WageSummaryRow {
    QString code, name;          // per employee
    QString month;               // per month
    std::optional<Decimal> months[12];
    std::optional<Decimal> total; // HJ or ZJE
};
// Per employee: one row per code and name with the net pay of each month
// (empty when 0) and the year's total, in code order, then "合计".
QList<WageSummaryRow> wageSummaryByEmployee(db::Database& db, const QString& year);
// Per month: one row per audited month with its total net pay, months in
// the order of their text ("1", "10", "11", "12", "2", ...), then "合计".
QList<WageSummaryRow> wageSummaryByMonth(db::Database& db, const QString& year);

} // namespace lc::books
