#include "shell/LockScreenForm.h"

#include "core/DataModule.h"
#include "core/Interaction.h"
#include "core/PasswordChange.h"
#include "core/db/DbError.h"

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
    bool ok = false;
    try {
        ok = checkCurrentPassword(m_dm.main(), m_dm.defaultIni(), m_dm.state(), Edit_Pass->text());
    } catch (const db::DbError& e) {
        m_ui.message(QStringLiteral("提示："), e.message(), MsgIcon::Warning);
    }
    if (ok) {
        m_unlocked = true;
        accept();
        return;
    }
    m_ui.message(QStringLiteral("提示："), QStringLiteral("密码错,请重新填写！"), MsgIcon::Warning);
    Edit_Pass->selectAll();
    Edit_Pass->setFocus();
}

void TFormLockScreen::reject()
{
    // Esc does not unlock.
}

void TFormLockScreen::closeEvent(QCloseEvent* event)
{
    if (m_unlocked)
        event->accept();
    else
        event->ignore();
}

} // namespace lc::shell
