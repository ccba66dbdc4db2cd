#pragma once

#include "accountset/AccountSetSwitch.h"

#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace lc {

class Interaction;
class TFormDM;
class WindowHost;

namespace accountset {

// "账套切换(断网重连)": moves the running program to another account set, or
// to the same one again. The caller reads the property SwitchState after the
// dialog closed (0 nothing pressed, 1 pressed without success: the program
// must end, 2 switched).
class TFormChangeZT : public QDialog {
    Q_OBJECT
    Q_PROPERTY(int SwitchState READ switchState)
public:
    TFormChangeZT(TFormDM& dm, Interaction& ui, QWidget* parent = nullptr);

    int switchState() const { return m_switch.switchState(); }
    AccountSetSwitch& logic() { return m_switch; }
    QComboBox* accountSetBox() const { return ComboBox_ZT; }
    QLineEdit* loginNameEdit() const { return Edit_LoginName; }
    QLineEdit* passwordEdit() const { return Edit_Password; }
    QLabel* progressLabel() const { return lbMsg; }
    QPushButton* loginButton() const { return btnLogin; }

    // "登录[&L]".
    void btnLoginClick();
    // "账套[&A]": the account-set management window, then the list again.
    void btnAccountSetsClick();

private:
    void readAccountSetList();

    TFormDM& m_dm;
    Interaction& m_ui;
    AccountSetSwitch m_switch;
    QComboBox* ComboBox_ZT;
    QLineEdit* Edit_LoginName;
    QLineEdit* Edit_Password;
    QLabel* lbMsg;
    QPushButton* btnLogin;
    QPushButton* btnExit;
    QPushButton* btnAccountSets;
};

} // namespace accountset
} // namespace lc
