#pragma once

#include "accountset/AccountSetSetup.h"

#include <QDialog>

#include <functional>
#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QTableView;
class QWidget;

namespace lc::accountset {

class AccountSetListModel;

// "账套管理": the station's list of account sets (every edit stored in the
// registry at once) and the tools that prepare their databases: connection
// test, formal and demonstration creation, maintenance, the upgrade window
// and the database-login window. AccountSetSetup holds the rules.
class TFormZT_Setup : public QDialog {
    Q_OBJECT
public:
    // `user` is the logged-in user (origin LoggedIn), else nullptr.
    TFormZT_Setup(const ProgramHome& home, db::Database& registry, const IniFile& defaultIni, Interaction& ui,
                  SetupOrigin origin, const LoginState* user = nullptr, QWidget* parent = nullptr);
    ~TFormZT_Setup() override;

    // The window that keeps the database logins of a PostgreSQL set
    // (TFormUserManager), provided by the shell; the button stays disabled
    // while none is set.
    using LoginManager = std::function<void(QWidget* parent, db::Database& db, Interaction& ui)>;
    static void setLoginManager(LoginManager manager);

    AccountSetSetup& setup() { return *m_setup; }
    // The current row (after the edits of the tabs are stored).
    AccountSetEntry currentEntry();
    void selectRow(int row);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void done(int result) override;

private Q_SLOTS:
    void btAddClick();
    void btDeleteClick();
    void btBrowseClick();
    void btTestClick();
    void btCreateClick();
    void btMaintainClick();
    void btUpgradeClick();
    void btUserManagerClick();
    void currentRowChanged();

private:
    void buildWidgets();
    void reload(int keepRow);
    void ShowDatabase();
    void fillEdits();
    void commitEdits();
    int currentRow() const;

    std::unique_ptr<AccountSetSetup> m_setup;
    QList<AccountSetEntry> m_entries;
    AccountSetListModel* m_model = nullptr;
    bool m_filling = false;

    QTableView* Grid_ZT = nullptr;
    QPushButton* btAdd = nullptr;
    QPushButton* btDelete = nullptr;
    QTabWidget* PageControl1 = nullptr;
    QWidget* TabSheet_SQLite = nullptr;
    QWidget* TabSheet_PostgreSQL = nullptr;
    QWidget* TabSheet_Help = nullptr;
    QLabel* lbDataFolder = nullptr;
    QLineEdit* Edit_DBName1 = nullptr;
    QPushButton* btBrowse = nullptr;
    QLineEdit* Edit_Server = nullptr;
    QLineEdit* Edit_User = nullptr;
    QLineEdit* Edit_Pass = nullptr;
    QLineEdit* Edit_DBName2 = nullptr;
    QSpinBox* Edit_TimeOut = nullptr;
    QComboBox* Combo_LineNo = nullptr;
    QPlainTextEdit* Memo_Host = nullptr;
    QPushButton* btUserManager = nullptr;
    QWidget* Panel_Button = nullptr;
    QPushButton* btCreateFormal = nullptr;
    QPushButton* btCreateDemo = nullptr;
    QPushButton* btMaintain = nullptr;
    QPushButton* btUpgrade = nullptr;
    QPushButton* btTest = nullptr;
    QPushButton* btClose = nullptr;

    friend class AccountSetListModel;
};

} // namespace lc::accountset
