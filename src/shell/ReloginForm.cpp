/*
 * Asks for a login name and password and hands them to a UserSwitch, whose answer decides whether
 * the dialog closes. BitBtn1Click() creates that object on the first confirmation and keeps it for
 * later ones, so repeated tries go to the same instance. An event filter on the two fields and two
 * buttons turns Enter into a step forward or a click.
 */
#include "shell/ReloginForm.h"

#include "core/DataModule.h"
#include "core/Interaction.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace lc::shell {

// dm and ui are held by reference and used at each confirmation, so both must outlive the dialog.
TFormReLogin::TFormReLogin(TFormDM& dm, Interaction& ui, QWidget* parent) : QDialog(parent), m_dm(dm), m_ui(ui)
{
    setObjectName(QStringLiteral("FormReLogin"));
    setWindowTitle(QStringLiteral("用户切换(新用户登录)"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    auto* banner = new QLabel(QStringLiteral("请输入新用户的登录名称和登录密码"), this);
    banner->setObjectName(QStringLiteral("lbBanner"));
    banner->setStyleSheet(QStringLiteral("QLabel{padding:10px 14px;color:white;font-weight:bold;"
                                         "background:qlineargradient(x1:0,y1:0,x2:1,y2:0,stop:0 #1f5f8b,stop:1 #3a8fc7);}"));

    LabeledEdit1 = new QLineEdit(this);
    LabeledEdit1->setObjectName(QStringLiteral("LabeledEdit1"));
    LabeledEdit2 = new QLineEdit(this);
    LabeledEdit2->setObjectName(QStringLiteral("LabeledEdit2"));
    LabeledEdit2->setEchoMode(QLineEdit::Password);
    // The field takes 12 characters at most; a longer pasted text is cut to that length.
    LabeledEdit2->setMaxLength(12);
    auto* form = new QFormLayout;
    form->setContentsMargins(20, 14, 20, 6);
    form->setVerticalSpacing(10);
    form->addRow(QStringLiteral("登录名称："), LabeledEdit1);
    form->addRow(QStringLiteral("登录密码："), LabeledEdit2);

    BitBtn1 = new QPushButton(QStringLiteral("确定[&O]"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn2 = new QPushButton(QStringLiteral("退出[&E]"), this);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    for (QPushButton* b : {BitBtn1, BitBtn2}) {
        // Enter on the buttons is handled in eventFilter(), so the dialog's own auto-default
        // handling is switched off.
        b->setAutoDefault(false);
        b->setMinimumWidth(88);
    }
    connect(BitBtn1, &QPushButton::clicked, this, &TFormReLogin::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(20, 6, 20, 16);
    buttons->addStretch();
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(banner);
    layout->addLayout(form);
    layout->addLayout(buttons);
    setMinimumWidth(340);

    // Enter moves from the name to the password and on to the buttons.
    for (QWidget* w : {static_cast<QWidget*>(LabeledEdit1), static_cast<QWidget*>(LabeledEdit2),
                       static_cast<QWidget*>(BitBtn1), static_cast<QWidget*>(BitBtn2)})
        w->installEventFilter(this);
    LabeledEdit1->setFocus();
}

TFormReLogin::~TFormReLogin() = default;

// Sees key presses before the watched widget does. Returning true consumes the key, so neither the
// widget nor QDialog reacts to it a second time. Enter with a modifier such as Shift takes the
// normal path.
bool TFormReLogin::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && key->modifiers() == Qt::NoModifier) {
            if (auto* button = qobject_cast<QPushButton*>(watched)) {
                button->click();
                return true;
            }
            // Focus follows the tab order, which is the order of creation: name, password, confirm
            // button. Three presses from the name field therefore confirm the login.
            focusNextChild();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TFormReLogin::BitBtn1Click()
{
    // If the constructor throws, m_switch stays null and the next click tries again with the typed
    // text still in place.
    if (!m_switch) {
        try {
            m_switch = std::make_unique<UserSwitch>(m_dm.main(), m_dm.state(), m_dm.defaultIni(), m_ui);
        } catch (const db::DbError& e) {
            m_ui.message(QStringLiteral("提示"), e.message(), MsgIcon::Warning);
            return;
        }
    }
    switch (m_switch->check(LabeledEdit1->text(), LabeledEdit2->text())) {
    case UserSwitch::Outcome::Switched:
        accept();
        break;
    case UserSwitch::Outcome::Cancelled:
        reject();
        break;
    // The dialog stays open for another try. An empty name puts the cursor in the name field;
    // otherwise the password is selected, so typing replaces it.
    case UserSwitch::Outcome::Refused:
        if (LabeledEdit1->text().isEmpty()) {
            LabeledEdit1->setFocus();
        } else {
            LabeledEdit2->setFocus();
            LabeledEdit2->selectAll();
        }
        break;
    }
}

} // namespace lc::shell
