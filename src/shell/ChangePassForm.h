#pragma once

#include <QDialog>

class QLineEdit;
class QPushButton;

namespace lc {
class Interaction;
class TFormDM;
} // namespace lc

namespace lc::shell {

// 登录密码修改: the logged-in operator changes the password the login checks
// (core/PasswordChange.h). The dialog stays open after a change; "退出[&E]"
// and Esc close it; Enter moves to the next control.
class TFormChangePass : public QDialog {
    Q_OBJECT
public:
    TFormChangePass(TFormDM& dm, Interaction& ui, QWidget* parent = nullptr);

    QLineEdit* oldEdit() const { return Edit_Old; }
    QLineEdit* newEdit() const { return Edit_New; }
    QLineEdit* confirmEdit() const { return Edit_Confirm; }

public Q_SLOTS:
    void btnOKClick();

private:
    TFormDM& m_dm;
    Interaction& m_ui;
    QLineEdit* Edit_Old;
    QLineEdit* Edit_New;
    QLineEdit* Edit_Confirm;
    QPushButton* btnOK;
    QPushButton* btnExit;
};

} // namespace lc::shell
