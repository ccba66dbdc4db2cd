#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace lc::books {

// How the bills of one kind become vouchers, as data: for each voucher of a
// bill, the lines in writing order, each saying which amount goes to which
// account on which side, and whether it is written always or only when its
// amount is not zero. The generator runs these tables; no kind has code of
// its own.

enum class Side {
    Debit,
    Credit,
    BySign,      // debit when the amount is positive, else credit with the amount negated
    AgainstSign, // credit when the amount is positive, else debit with the amount negated
};

enum class Shape {
    Partner,       // the role's account, the bill's partner (DWBM, DWMC) one level down
    Warehouse,     // 库存商品, the warehouse of columns code/name one level down
    Role,          // the role's account
    Tax,           // the role's account, or the fallback role's when the role is not set
    Settlement,    // one copied line per settlement row (K_JS) with JSJE not 0
    Details,       // one copied line per detail row (K_MX), amount from column `column`
    HeaderAccount, // copied from the header's account columns with prefix `column`
    WarehouseSums, // one warehouse line per warehouse of the detail rows, with its sum of JE
};

enum class When { Always, NonZero };

// A header condition: column (compared as text) equal, or not equal, to value.
struct Guard {
    QString column, value;
    bool equal = true;
};

struct LineRule {
    Side side = Side::Debit;
    Shape shape = Shape::Role;
    QString role;       // Partner, Role, Tax
    QString plus;       // header amount column (Partner, Warehouse, Role, Tax, HeaderAccount)
    QString minus;      // subtracted from plus when set
    When when = When::NonZero; // for Settlement: NonZero reads the rows only when `plus` is not 0
    QString column;     // Warehouse: the code column (name: `name`); Details: amount; HeaderAccount: prefix
    QString name;       // Warehouse: the name column; Tax: the fallback role
    std::optional<Guard> guard;
    int xh = 0;         // a fixed line number; 0: the next one
};

struct VoucherPart {
    QString suffix;          // appended to the number for the voucher's ID ("-1", "-2"), or empty
    QString onlyWhenNonZero; // a header amount column: no voucher when it is 0
    QList<LineRule> lines;
};

struct KindRule {
    QString code, name, word; // bill kind, its name (DJMC), the voucher word (PZZ)
    std::optional<Guard> selection; // extra bill condition (only equality or "less than" on text)
    bool selectionLess = false;     // the selection compares column < value
    QList<VoucherPart> parts;

    QString headerTable() const { return code + QStringLiteral("_ZB"); }
    // The roles its lines need (a Tax line's fallback, not its own role).
    QStringList requiredRoles() const;
    bool uses(Shape shape) const;
};

// The bookable kinds in list order.
const QList<KindRule>& voucherKinds();
const KindRule* voucherKind(const QString& code);

// Role names.
namespace role {
inline const QString receivable = QStringLiteral("应收账款");
inline const QString payable = QStringLiteral("应付账款");
inline const QString advanceReceived = QStringLiteral("预收账款");
inline const QString advancePaid = QStringLiteral("预付账款");
inline const QString assemblyFees = QStringLiteral("组装费用");
inline const QString salesRevenue = QStringLiteral("商品销售收入");
inline const QString transferRevenue = QStringLiteral("商品调拨收入");
inline const QString costOfSales = QStringLiteral("主营业务成本");
inline const QString stock = QStringLiteral("库存商品");
inline const QString stockDifference = QStringLiteral("待处理流动资产损溢");
inline const QString vat = QStringLiteral("增值税");
inline const QString inputVat = QStringLiteral("进项税额");
inline const QString outputVat = QStringLiteral("销项税额");
inline const QString cashDiscount = QStringLiteral("现金折扣");
} // namespace role

} // namespace lc::books
