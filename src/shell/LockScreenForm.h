#pragma once

#include <QDialog>

class QLineEdit;
class QPushButton;

namespace lc {
class Interaction;
class TFormDM;
} // namespace lc

namespace lc::shell {

// 屏幕锁定: covers the program until the current operator's password is
// typed. The password is checked against the stored one (so after a
// password change the new one unlocks); the dialog has no other way to
// close (no title-bar buttons, Esc ignored).
class TFormLockScreen : public QDialog {
    Q_OBJECT
public:
    TFormLockScreen(TFormDM& dm, Interaction& ui, QWidget* parent = nullptr);

    QLineEdit* passwordEdit() const { return Edit_Pass; }

public Q_SLOTS:
    void btnOKClick();
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    TFormDM& m_dm;
    Interaction& m_ui;
    QLineEdit* Edit_Pass;
    QPushButton* btnOK;
    bool m_unlocked = false;
};

} // namespace lc::shell
