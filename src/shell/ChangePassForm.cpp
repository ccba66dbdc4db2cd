/*
 * Shows three masked inputs for the old, the new and the repeated password and passes their text
 * to changeOperatorPassword, which gets the database, the settings and the session state along
 * with it. The dialog makes no checks of its own and does not look at a result.
 */
#include "shell/ChangePassForm.h"

#include "core/DataModule.h"
#include "core/PasswordChange.h"
#include "core/forms/FormHelpers.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace lc::shell {

TFormChangePass::TFormChangePass(TFormDM& dm, Interaction& ui, QWidget* parent)
    : QDialog(parent), m_dm(dm), m_ui(ui)
{
    setObjectName(QStringLiteral("FormChangePass"));
    setWindowTitle(QStringLiteral("登录密码修改 - ") + dm.state().operatorName);
    // Makes the three inputs alike, so that the masking and the length limit cannot differ between
    // them.
    auto makeEdit = [this](const char* name) {
        auto* e = new QLineEdit(this);
        e->setObjectName(QLatin1String(name));
        e->setEchoMode(QLineEdit::Password);
        e->setMaxLength(MaxPasswordLength);
        e->setMinimumWidth(180);
        return e;
    };
    Edit_Old = makeEdit("Edit_Old");
    Edit_New = makeEdit("Edit_New");
    Edit_Confirm = makeEdit("Edit_Confirm");
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("原 密 码："), Edit_Old);
    form->addRow(QStringLiteral("新 密 码："), Edit_New);
    form->addRow(QStringLiteral("验证密码："), Edit_Confirm);

    btnOK = new QPushButton(QStringLiteral("确定[&O]"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    // Buttons in a QDialog are auto-default from the start, so Enter in an input would press one.
    // Switching that off on both leaves Enter to the navigator.
    btnOK->setAutoDefault(false);
    btnExit = new QPushButton(QStringLiteral("退出[&E]"), this);
    btnExit->setObjectName(QStringLiteral("btnExit"));
    btnExit->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOK);
    buttons->addWidget(btnExit);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);

    connect(btnOK, &QPushButton::clicked, this, &TFormChangePass::btnOKClick);
    connect(btnExit, &QPushButton::clicked, this, &QDialog::reject);
    // Installed last, when the inputs and buttons exist.
    EnterNavigator::install(this);
}

void TFormChangePass::btnOKClick()
{
    // The texts go over exactly as typed, without trimming, and the inputs keep them afterwards.
    changeOperatorPassword(m_dm.main(), m_dm.defaultIni(), m_dm.state(), Edit_Old->text(), Edit_New->text(),
                           Edit_Confirm->text(), m_ui);
}

} // namespace lc::shell
