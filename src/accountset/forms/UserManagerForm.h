#pragma once

#include <QDialog>

class QLineEdit;
class QPushButton;
class QTabWidget;

namespace lc {

class Interaction;

namespace db {
class Database;
}

namespace accountset {

// "PostgreSQL数据库登录用户维护": creates a database login that owns the
// account set (through the set's group role) and changes a login's password.
// Opened by the account-set management window on a connection to the set's
// database made as its administrator; every statement runs on that
// connection. Only PostgreSQL sets have such logins (availableFor).
class TFormUserManager : public QDialog {
    Q_OBJECT
public:
    TFormUserManager(db::Database& connection, Interaction& ui, QWidget* parent = nullptr);

    // Whether the window applies to a connection (PostgreSQL only).
    static bool availableFor(const db::Database& connection);

    QTabWidget* tabs() const { return PageControl1; }
    QLineEdit* LabeledEdit_N1 = nullptr;
    QLineEdit* LabeledEdit_P1 = nullptr;
    QLineEdit* LabeledEdit_V1 = nullptr;
    QLineEdit* LabeledEdit_N2 = nullptr;
    QLineEdit* LabeledEdit_O = nullptr;
    QLineEdit* LabeledEdit_N = nullptr;
    QLineEdit* LabeledEdit_V2 = nullptr;
    QPushButton* btnNew = nullptr;
    QPushButton* btnModify = nullptr;

    void btnNewClick();
    void btnModifyClick();

private:
    db::Database& m_db;
    Interaction& m_ui;
    QTabWidget* PageControl1;
};

} // namespace accountset
} // namespace lc
