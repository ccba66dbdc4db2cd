/*
 * Holds the user in a dialog until unlockScreen accepts the typed password. The flag m_unlocked
 * links the parts: btnOKClick sets it on success, and closeEvent refuses to close while it is
 * false.
 */
#include "shell/LockScreenForm.h"

#include "core/DataModule.h"
#include "core/Interaction.h"
#include "core/PasswordChange.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace lc::shell {

TFormLockScreen::TFormLockScreen(TFormDM& dm, Interaction& ui, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), m_dm(dm), m_ui(ui)
{
    setObjectName(QStringLiteral("FormLockScreen"));
    setWindowTitle(QStringLiteral("屏幕锁定"));
    auto* label = new QLabel(QStringLiteral("请输入当前操作员的[登录密码]以解除屏幕锁定!"), this);
    Edit_Pass = new QLineEdit(this);
    Edit_Pass->setObjectName(QStringLiteral("Edit_Pass"));
    Edit_Pass->setEchoMode(QLineEdit::Password);
    Edit_Pass->setMaxLength(MaxPasswordLength);
    btnOK = new QPushButton(QStringLiteral("确定[&O]"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    auto* row = new QHBoxLayout;
    row->addWidget(Edit_Pass, 1);
    row->addWidget(btnOK);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addLayout(row);
    connect(btnOK, &QPushButton::clicked, this, &TFormLockScreen::btnOKClick);
    connect(Edit_Pass, &QLineEdit::returnPressed, this, &TFormLockScreen::btnOKClick);
}

void TFormLockScreen::btnOKClick()
{
    if (unlockScreen(m_dm, Edit_Pass->text(), m_ui)) {
        // Set before accept, so that a close event raised while the dialog ends is let through.
        m_unlocked = true;
        accept();
        return;
    }
    // Selects the refused text so that the next typing replaces it.
    Edit_Pass->selectAll();
    Edit_Pass->setFocus();
}

// QDialog sends Esc through this virtual method, so the empty body is what keeps the lock up.
void TFormLockScreen::reject()
{
    // Esc does not unlock.
}

void TFormLockScreen::closeEvent(QCloseEvent* event)
{
    // Catches close requests that come from outside the dialog, such as the window manager's.
    if (m_unlocked)
        event->accept();
    else
        event->ignore();
}

} // namespace lc::shell
