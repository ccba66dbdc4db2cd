#pragma once

#include "books/Vouchers.h"

#include <QHash>

namespace lc::books {

// An auxiliary item booked one level below an account: a partner, a
// warehouse, a department or an employee.
struct AuxItem {
    enum class Kind { None, Partner, Warehouse, Department, Employee };
    Kind kind = Kind::None;
    QString code, name;
};

// Fills the account columns of voucher lines from the chart of accounts
// (BM_KM): KM1BM..KM3BM from the account's path, KMBM its code, KMQC its full
// name; an auxiliary item is one more level (code appended to the account's,
// " - name(code)" to the full name) and goes into its own column. Account
// roles (GG_KM) are found by their exact name. Look-ups are cached.
class AccountLines {
public:
    explicit AccountLines(db::Database& db) : m_db(db) {}

    // The account code of a role, empty when the role is not set.
    QString roleCode(const QString& role);
    // Whether the chart holds the account.
    bool exists(const QString& account);
    // The auxiliary accounting of an account: "DW", "CK", "BM" or "YG" for
    // the last of FZ_DW, FZ_CK, FZ_BM, FZ_YG that is set; empty for none.
    QString auxKind(const QString& account);
    static AuxItem::Kind auxItemKind(const QString& auxKind);
    // Throws db::DbError when the account is not in the chart.
    void place(VoucherLine& line, const QString& account, const AuxItem& item = {});

private:
    struct Account {
        QStringList path;
        QString fullName;
        QString auxKind;
        bool found = false;
    };
    const Account& account(const QString& code);

    db::Database& m_db;
    QHash<QString, QString> m_roles;
    QHash<QString, Account> m_accounts;
};

} // namespace lc::books
