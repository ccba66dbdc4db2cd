/*
 * Builds the account-set switching dialog in code and hands what the user picks and types to
 * m_switch, which holds the selected set and carries out the login. The combo box mirrors the
 * switch's list by position, so an index means the same set in both. readAccountSetList fills the
 * two together, and afterwards the box's change signal passes each new choice on. A login press
 * ends in accept, in reject or with the dialog still open for another try, and the caller then
 * reads the result through the header's switchState, which asks m_switch.
 */
#include "accountset/forms/ChangeZTForm.h"

#include "core/DataModule.h"
#include "core/Interaction.h"
#include "core/WindowRegistry.h"
#include "core/forms/FormHelpers.h"

#include <QApplication>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace lc::accountset {

TFormChangeZT::TFormChangeZT(TFormDM& dm, Interaction& ui, QWidget* parent)
    : QDialog(parent), m_dm(dm), m_ui(ui), m_switch(dm, ui)
{
    setObjectName(QStringLiteral("FormChangeZT"));
    setWindowTitle(QStringLiteral("账套切换(断网重连)"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    auto* banner = new QLabel(QStringLiteral("请选择要进入的账套，并输入登录名称和登录密码"), this);
    banner->setStyleSheet(QStringLiteral("QLabel{padding:10px 14px;color:white;font-weight:bold;"
                                         "background:qlineargradient(x1:0,y1:0,x2:1,y2:0,stop:0 #1f5f8b,stop:1 #3a8fc7);}"));
    ComboBox_ZT = new QComboBox(this);
    ComboBox_ZT->setObjectName(QStringLiteral("ComboBox_ZT"));
    ComboBox_ZT->setMinimumWidth(220);
    // The current login name is filled in, so at the end of the constructor the focus goes to the
    // password box unless this name is empty.
    Edit_LoginName = new QLineEdit(dm.state().loginName, this);
    Edit_LoginName->setObjectName(QStringLiteral("Edit_LoginName"));
    Edit_Password = new QLineEdit(this);
    Edit_Password->setObjectName(QStringLiteral("Edit_Password"));
    Edit_Password->setEchoMode(QLineEdit::Password);
    lbMsg = new QLabel(this);
    lbMsg->setObjectName(QStringLiteral("lbMsg"));
    btnAccountSets = new QPushButton(QStringLiteral("账套[&A]"), this);
    btnAccountSets->setObjectName(QStringLiteral("btnAccountSets"));
    // Without a registered TFormZT_Setup there is nothing to open, so the button is greyed out.
    btnAccountSets->setEnabled(WindowRegistry::global().hasWindow(QStringLiteral("TFormZT_Setup")));

    auto* form = new QFormLayout;
    form->setContentsMargins(20, 14, 20, 6);
    form->setVerticalSpacing(10);
    auto* setRow = new QHBoxLayout;
    setRow->addWidget(ComboBox_ZT, 1);
    setRow->addWidget(btnAccountSets);
    form->addRow(QStringLiteral("账套名称："), setRow);
    form->addRow(QStringLiteral("登录名称："), Edit_LoginName);
    form->addRow(QStringLiteral("登录密码："), Edit_Password);
    form->addRow(QString(), lbMsg);

    btnLogin = new QPushButton(QStringLiteral("登录[&L]"), this);
    btnLogin->setObjectName(QStringLiteral("btnLogin"));
    btnExit = new QPushButton(QStringLiteral("退出[&E]"), this);
    btnExit->setObjectName(QStringLiteral("btnExit"));
    // Push buttons in a QDialog are auto-default, so Enter in an input would press one of them;
    // switching that off leaves Enter to EnterNavigator.
    for (QPushButton* b : {btnLogin, btnExit, btnAccountSets})
        b->setAutoDefault(false);
    btnLogin->setMinimumWidth(88);
    btnExit->setMinimumWidth(88);
    connect(btnLogin, &QPushButton::clicked, this, &TFormChangeZT::btnLoginClick);
    connect(btnExit, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnAccountSets, &QPushButton::clicked, this, &TFormChangeZT::btnAccountSetsClick);
    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(20, 6, 20, 16);
    buttons->addStretch();
    buttons->addWidget(btnLogin);
    buttons->addWidget(btnExit);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(banner);
    layout->addLayout(form);
    layout->addLayout(buttons);
    setMinimumWidth(400);

    // The login runs inside the click slot, so the label would not repaint until it ended;
    // processEvents lets it. User input is held back meanwhile, so a second click cannot start
    // another login in the middle of the first. A percent of 45 shows "(45%)", a negative one
    // empties the label.
    m_switch.setProgressHandler([this](int percent) {
        lbMsg->setText(percent < 0 ? QString() : QStringLiteral("(%1%)").arg(percent));
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    });
    connect(ComboBox_ZT, &QComboBox::currentIndexChanged, this, [this](int i) { m_switch.selectAccountSet(i); });
    readAccountSetList();
    EnterNavigator::install(this);
    (Edit_LoginName->text().isEmpty() ? Edit_LoginName : Edit_Password)->setFocus();
}

void TFormChangeZT::readAccountSetList()
{
    // clear() moves the current index to -1 and the first addItem moves it to 0. Unblocked, both
    // changes would reach selectAccountSet and overwrite the selection the switch made while
    // reading its list.
    const QSignalBlocker block(ComboBox_ZT);
    ComboBox_ZT->clear();
    try {
        m_switch.readAccountSetList();
    } catch (const db::DbError& e) {
        // The box was emptied before the read, so after a failure it offers no set.
        m_ui.message(QStringLiteral("提示："), QStringLiteral("读取账套配置信息失败！原因：") + e.message(), MsgIcon::Warning);
        return;
    }
    for (const AccountSetEntry& e : m_switch.accountSets())
        ComboBox_ZT->addItem(e.name);
    // Without a default row the open set is proposed.
    if (m_switch.selectedIndex() < 0)
        m_switch.selectAccountSet(ComboBox_ZT->findText(m_dm.state().accountSetName));
    // findText gives -1 when the open set is not in the list. The index is read back from the
    // switch, so the box shows what is really selected there; setting -1 also removes the row 0
    // that addItem had made current.
    ComboBox_ZT->setCurrentIndex(m_switch.selectedIndex());
}

void TFormChangeZT::btnAccountSetsClick()
{
    const WindowRegistry::Entry* entry = WindowRegistry::global().window(QStringLiteral("TFormZT_Setup"));
    if (!entry)
        return;
    WindowRequest request;
    request.dm = &m_dm;
    request.ui = &m_ui;
    request.parent = this;
    // The factory may return null, for instance after it has reported a registry error itself;
    // then only the list is read again.
    if (QWidget* w = entry->factory(request)) {
        if (auto* dialog = qobject_cast<QDialog*>(w))
            dialog->exec();
        // The window has this dialog as its parent and would otherwise live until the dialog is
        // destroyed, one more for each press.
        delete w;
    }
    readAccountSetList();
}

void TFormChangeZT::btnLoginClick()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Blanks around the name are dropped, while the password goes on exactly as typed.
    const AccountSetSwitch::Outcome outcome = m_switch.login(Edit_LoginName->text().trimmed(), Edit_Password->text());
    QApplication::restoreOverrideCursor();
    switch (outcome) {
    case AccountSetSwitch::Outcome::Switched:
        accept();
        break;
    case AccountSetSwitch::Outcome::EndProgram:
        // SwitchState stays 1: the main window ends the program.
        reject();
        break;
    case AccountSetSwitch::Outcome::Refused:
        // The dialog stays open and the focus goes to the input to correct: the name if it is
        // blank, otherwise the password, selected so that typing replaces it.
        if (Edit_LoginName->text().trimmed().isEmpty()) {
            Edit_LoginName->setFocus();
        } else {
            Edit_Password->setFocus();
            Edit_Password->selectAll();
        }
        break;
    }
}

} // namespace lc::accountset
