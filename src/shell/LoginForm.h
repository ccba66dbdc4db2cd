#pragma once

#include "core/LoginService.h"

#include <QDialog>

#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStandardItemModel;
class QTimer;
class QWidget;

namespace lc {
class Interaction;
class PasswordStore;
class TFormDM;
} // namespace lc

namespace lc::shell {

// The login dialog shown once at start: account set, login name, password.
// It only gathers the input and shows the results; LoginService holds the
// rules. Accepted = the user is logged in and the settings are loaded;
// rejected = the program ends.
class TFormLogin : public QDialog {
    Q_OBJECT
public:
    TFormLogin(TFormDM& dm, Interaction& ui, PasswordStore* passwords, QWidget* parent = nullptr);
    ~TFormLogin() override;

    // The account-set management window, provided by the account-set tools;
    // "账套[&A]" stays disabled while none is registered.
    using AccountManager = std::function<void(QWidget* parent, TFormDM& dm)>;
    static void setAccountManager(AccountManager manager);

    LoginService& service() { return m_service; }

public Q_SLOTS:
    void reject() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void done(int result) override;

private Q_SLOTS:
    void btLoginClick();
    void btExitClick();
    void btAccountClick();
    void btHelpClick();
    void spClearListClick();
    void ComboBox_ZTChange(int index);
    void LoginNameChange(const QString& text);
    void Timer1Timer();

private:
    void buildWidgets();
    void readAccountSetList();
    void fillLoginNames();
    void showProgress(int percent);
    void updateRememberNote();

    TFormDM& m_dm;
    Interaction& m_ui;
    LoginService m_service;
    bool m_registryReadable = false;
    QString m_chosenLogin; // the GG_DL row the login name box last matched
    int m_progressTicks = 0;

    QComboBox* ComboBox_ZT = nullptr;
    QComboBox* DBLookupComboboxEh_LoginName = nullptr;
    QStandardItemModel* m_loginModel = nullptr;
    QLineEdit* Edit_Password = nullptr;
    QCheckBox* CheckBox_Password = nullptr;
    QLabel* lbRememberNote = nullptr;
    QLabel* lbMsg = nullptr;
    QTimer* Timer1 = nullptr;
    QPushButton* btLogin = nullptr;
    QPushButton* btExit = nullptr;
    QPushButton* btAccount = nullptr;
    QPushButton* btHelp = nullptr;
    QPushButton* spClearList = nullptr;
    QWidget* Panel_Bottom = nullptr;
    QWidget* Image_Logo = nullptr;
};

} // namespace lc::shell
