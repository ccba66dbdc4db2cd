#pragma once

#include "core/UserSwitch.h"

#include <QDialog>

#include <memory>

class QLineEdit;
class QPushButton;

namespace lc {
class Interaction;
class TFormDM;
} // namespace lc

namespace lc::shell {

// "用户切换(新用户登录)": another user takes over the running program. The
// dialog only gathers the name and password; UserSwitch holds the rules.
// Accepted = the new user is logged in; rejected = "退出[&E]" or the third
// wrong password (the previous user stays).
class TFormReLogin : public QDialog {
    Q_OBJECT
public:
    TFormReLogin(TFormDM& dm, Interaction& ui, QWidget* parent = nullptr);
    ~TFormReLogin() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private Q_SLOTS:
    void BitBtn1Click();

private:
    TFormDM& m_dm;
    Interaction& m_ui;
    std::unique_ptr<UserSwitch> m_switch;

    QLineEdit* LabeledEdit1 = nullptr; // 登录名称
    QLineEdit* LabeledEdit2 = nullptr; // 登录密码
    QPushButton* BitBtn1 = nullptr;    // 确定
    QPushButton* BitBtn2 = nullptr;    // 退出
};

} // namespace lc::shell
