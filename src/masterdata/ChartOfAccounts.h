#pragma once
// The chart of accounts (BM_KM): five class roots ("1".."5") and below each
// at most three levels of accounts. An account's ID is the path of codes
// from the first level down joined by ","; QC its full name (the parent's
// QC + " - " + MC). The list holds the children of one parent (a class
// root or an account) and carries the rules of the window "会计科目" and
// of the account picker: code proposal, the save checks and derived
// fields, the auxiliary-flag rule, the use check and the extraction of
// partners, employees and warehouses as sub-accounts.

#include "masterdata/CodeTableList.h"

#include <optional>

namespace lc {

struct AccountClass {
    QString id;      // "1".."5"
    QString name;    // 资产类
    QString side;    // 借 / 贷
    QString caption; // the tab caption "&1.资产类"
};
const QVector<AccountClass>& accountClasses();
// The 13 account types (LX) of first-level accounts, in pick-list order.
const QStringList& accountTypes();

// The extraction sources of the grid's popup commands.
enum class AccountSource { Suppliers, Customers, Employees, Warehouses };

// A node of the accounts' tree.
struct AccountNode {
    QString id;
    QString code;
    QString name;
};

class ChartOfAccounts : public CodeTableList {
public:
    ChartOfAccounts(db::Database& db, Interaction& ui);

    // Writes the class roots that are missing (one row each); returns how
    // many were written. Throws db::DbError.
    int ensureClassRoots();

    // Makes an account or class root (by ID) the current parent and loads
    // its children. The parent's level: 0 a class root, 1..3 an account of
    // the first..third level. False when no such row exists. Throws db::DbError.
    bool selectParent(const QString& id);
    void open() override; // reloads the current parent's children

    // The children of an account or class root (by ID), ordered by code.
    // Throws db::DbError.
    QVector<AccountNode> childrenOf(const QString& id);

    QString parentId() const { return m_parentId; }
    QString parentCode() const { return m_parentCode; }
    int parentLevel() const { return m_parentLevel; }
    bool parentIsClass() const { return m_parentLevel == 0; }

    // Whether a new row may be added under the parent (refused below a
    // third-level account with "科目编码不能超过三级！").
    bool mayInsert();

    // Whether the row may be deleted: false (after the refusal) when the
    // account is used by an opening balance, a settlement method or an
    // account role, or has sub-accounts.
    bool isSubjectInUse(int row);

    // The popup commands: ask first, then append/delete in the list; the
    // changes are written by save(). Return the rows appended / deleted.
    int extractSubAccounts(AccountSource source);
    int clearAccounts();

    bool save() override;

    // What the picker hands back: the ID path, the full name and the
    // auxiliary kind ("DW", "CK", "BM", "YG" by the flags, a later 'T'
    // winning; empty without one).
    struct Pick {
        QString id;
        QString fullName;
        QString auxKind;
    };
    // The saved account of that ID (nothing for a class root or an unknown ID).
    std::optional<Pick> accountById(const QString& id);
    // The list's row (nothing for a row not saved yet: its ID is empty).
    std::optional<Pick> accountOfRow(int row) const;

    // Whether a typed code is checked against the table (the window) or
    // stored as typed (the picker).
    void setCheckTypedCodes(bool on) { m_checkTypedCodes = on; }

protected:
    QString proposeCode(int newRow) override;
    void fillNewRow(int row) override;
    QString rowProblem(int row) override;

private:
    void fillAccountRow(int row);
    QString m_parentId;
    QString m_parentCode;
    QString m_parentFullName;
    QString m_parentSide;
    int m_parentLevel = 0;
    bool m_bulk = false;
    bool m_checkTypedCodes = true;
};

} // namespace lc
