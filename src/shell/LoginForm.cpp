/*
 * Asks for an account set, a login name and a password and hands them to LoginService, whose
 * outcome decides whether the dialog is accepted, ends or stays open. The constructor builds the
 * widgets, opens the registry through the service and fills the lists; without a readable
 * registry, the handlers that depend on it return early. Choosing an account set or a login name
 * can fill in a remembered password, and m_chosenLogin tells whose it is. The service reports its
 * progress to showProgress, which drives a timer and a percentage label.
 */
#include "shell/LoginForm.h"

#include "core/DataModule.h"
#include "core/Interaction.h"
#include "core/Passwords.h"
#include "core/Settings.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

namespace lc::shell {

namespace {

// Returned by reference so that setAccountManager can assign to it. The one object is made on
// first use, is shared by the login dialogs of the process, and stays an empty function until it
// is set.
TFormLogin::AccountManager& accountManager()
{
    static TFormLogin::AccountManager manager;
    return manager;
}

// The branding's title drawn in place of a logo picture.
class LogoPanel : public QWidget {
public:
    // Keeps its own copy of the branding, so painting does not depend on how long the caller's
    // object lives.
    LogoPanel(const Branding& branding, QWidget* parent) : QWidget(parent), m_branding(branding)
    {
        setObjectName(QStringLiteral("Image_Logo"));
        setFixedHeight(96);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor base = palette().color(QPalette::Highlight);
        QLinearGradient g(rect().topLeft(), rect().bottomRight());
        g.setColorAt(0, base.darker(135));
        g.setColorAt(1, base.lighter(115));
        p.fillRect(rect(), g);
        if (m_branding.productTitle.isEmpty()) {
            p.setPen(Qt::white);
            p.drawText(rect(), Qt::AlignCenter, QStringLiteral("徽标文件不存在！"));
            return;
        }
        QFont title = font();
        title.setPointSizeF(title.pointSizeF() * 1.9);
        title.setBold(true);
        p.setFont(title);
        p.setPen(Qt::white);
        // Splits the fixed height of 96 in two: the title's area runs from 14 down to 96 - 48 + 8
        // = 56 and is aligned to its bottom, while the line below starts at 48 + 12 = 60 and is
        // aligned to its top. The two texts so stay close together whatever their font sizes.
        const QRect titleRect = rect().adjusted(24, 14, -24, -rect().height() / 2 + 8);
        p.drawText(titleRect, Qt::AlignLeft | Qt::AlignBottom, m_branding.productTitle);
        // Starts again from the widget's font, not from the enlarged bold one above.
        QFont small = font();
        small.setPointSizeF(small.pointSizeF() * 1.05);
        p.setFont(small);
        p.setPen(QColor(255, 255, 255, 215));
        const QRect subRect = rect().adjusted(26, rect().height() / 2 + 12, -24, -10);
        p.drawText(subRect, Qt::AlignLeft | Qt::AlignTop,
                   m_branding.editionLabel + QStringLiteral("  ") + QLatin1String(kProgramVersion));
    }

private:
    Branding m_branding;
};

} // namespace

// To be called before a login dialog is made: the constructor enables the account button by
// whether a manager is set, and nothing enables it later.
void TFormLogin::setAccountManager(AccountManager manager)
{
    accountManager() = std::move(manager);
}

TFormLogin::TFormLogin(TFormDM& dm, Interaction& ui, PasswordStore* passwords, QWidget* parent)
    : QDialog(parent), m_dm(dm), m_ui(ui), m_service(dm, ui, passwords)
{
    setObjectName(QStringLiteral("FormLogin"));
    // Creation: caption, host name, logo, registry, account sets, remembered
    // logins, the last login name, the help panel collapsed.
    setWindowTitle(dm.branding().applicationTitle() + u' ' + QLatin1String(kProgramVersion));
    // Comes first, as the steps below fill these widgets and the progress handler writes to the
    // label and the timer.
    buildWidgets();
    m_service.setProgressHandler([this](int percent) { showProgress(percent); });

    m_registryReadable = m_service.open();
    // Adding the first item to an empty combo box selects it. With signals on, that would run
    // ComboBox_ZTChange and replace the service's own selection with index 0 before it is read
    // below.
    ComboBox_ZT->blockSignals(true);
    for (const AccountSetEntry& e : m_service.accountSets())
        ComboBox_ZT->addItem(e.name);
    ComboBox_ZT->setCurrentIndex(m_service.selectedIndex());
    ComboBox_ZT->blockSignals(false);
    btAccount->setEnabled(m_registryReadable && bool(accountManager()));
    spClearList->setEnabled(m_registryReadable);
    updateRememberNote();
    if (m_registryReadable) {
        fillLoginNames();
        // The name of the last login, or "admin" if none is stored. Setting the text fires
        // LoginNameChange, which fills in the remembered password, so the list and the service
        // must be ready by now.
        DBLookupComboboxEh_LoginName->setEditText(
            dm.defaultIni().readString(QStringLiteral("Public"), QStringLiteral("LoginName"), QStringLiteral("admin")));
    }
    Panel_Bottom->setVisible(false);

    // The focus goes to the first input that still needs typing.
    if (DBLookupComboboxEh_LoginName->currentText().isEmpty())
        DBLookupComboboxEh_LoginName->setFocus();
    else
        Edit_Password->setFocus();
}

// Covers a dialog that ends without TFormLogin::done. After a normal end this is the second call
// to closeRegistry.
TFormLogin::~TFormLogin()
{
    m_dm.closeRegistry();
}

void TFormLogin::buildWidgets()
{
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    // Ties the dialog to its size hint, so it grows and shrinks by itself when the help panel is
    // shown or hidden.
    root->setSizeConstraint(QLayout::SetFixedSize);

    Image_Logo = new LogoPanel(m_dm.branding(), this);
    root->addWidget(Image_Logo);

    auto* body = new QWidget(this);
    auto* bodyLayout = new QVBoxLayout(body);
    bodyLayout->setContentsMargins(28, 18, 28, 12);
    bodyLayout->setSpacing(10);
    root->addWidget(body);

    auto* form = new QFormLayout;
    form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    form->setHorizontalSpacing(10);
    form->setVerticalSpacing(9);

    ComboBox_ZT = new QComboBox(body);
    ComboBox_ZT->setObjectName(QStringLiteral("ComboBox_ZT"));
    ComboBox_ZT->setMinimumWidth(260);
    connect(ComboBox_ZT, &QComboBox::currentIndexChanged, this, &TFormLogin::ComboBox_ZTChange);
    form->addRow(QStringLiteral("账套名称(F1)："), ComboBox_ZT);

    // The remembered logins: login name and employee name.
    DBLookupComboboxEh_LoginName = new QComboBox(body);
    DBLookupComboboxEh_LoginName->setObjectName(QStringLiteral("DBLookupComboboxEh_LoginName"));
    DBLookupComboboxEh_LoginName->setEditable(true);
    // A typed name stays text in the edit and does not become a row of the list, which holds
    // remembered logins only.
    DBLookupComboboxEh_LoginName->setInsertPolicy(QComboBox::NoInsert);
    m_loginModel = new QStandardItemModel(0, 2, this);
    // The usual drop-down list would show one column; the tree view shows the login name and the
    // employee name side by side, while column 0 is what goes into the edit.
    auto* view = new QTreeView(DBLookupComboboxEh_LoginName);
    view->setRootIsDecorated(false);
    view->setHeaderHidden(true);
    view->setAllColumnsShowFocus(true);
    DBLookupComboboxEh_LoginName->setModel(m_loginModel);
    DBLookupComboboxEh_LoginName->setView(view);
    DBLookupComboboxEh_LoginName->setModelColumn(0);
    view->header()->setSectionResizeMode(QHeaderView::Stretch);
    connect(DBLookupComboboxEh_LoginName, &QComboBox::currentTextChanged, this, &TFormLogin::LoginNameChange);
    form->addRow(QStringLiteral("登录名称(F2)："), DBLookupComboboxEh_LoginName);

    Edit_Password = new QLineEdit(body);
    Edit_Password->setObjectName(QStringLiteral("Edit_Password"));
    Edit_Password->setEchoMode(QLineEdit::Password);
    Edit_Password->setMaxLength(12);
    form->addRow(QStringLiteral("登录密码(F3)："), Edit_Password);

    auto* rememberRow = new QHBoxLayout;
    CheckBox_Password = new QCheckBox(QStringLiteral("记住密码"), body);
    CheckBox_Password->setObjectName(QStringLiteral("CheckBox_Password"));
    lbRememberNote = new QLabel(body);
    lbRememberNote->setObjectName(QStringLiteral("lbRememberNote"));
    QPalette notePalette = lbRememberNote->palette();
    notePalette.setColor(QPalette::WindowText, palette().color(QPalette::PlaceholderText));
    lbRememberNote->setPalette(notePalette);
    lbMsg = new QLabel(body);
    lbMsg->setObjectName(QStringLiteral("lbMsg"));
    lbMsg->setMinimumWidth(40);
    lbMsg->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    rememberRow->addWidget(CheckBox_Password);
    rememberRow->addWidget(lbRememberNote);
    rememberRow->addStretch();
    form->addRow(QString(), rememberRow);
    bodyLayout->addLayout(form);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    btLogin = new QPushButton(QStringLiteral("登录[&L]"), body);
    btLogin->setObjectName(QStringLiteral("btLogin"));
    btExit = new QPushButton(QStringLiteral("退出[&E]"), body);
    btExit->setObjectName(QStringLiteral("btExit"));
    btAccount = new QPushButton(QStringLiteral("账套[&A]"), body);
    btAccount->setObjectName(QStringLiteral("btAccount"));
    for (QPushButton* b : {btLogin, btExit, btAccount})
        b->setMinimumWidth(88);
    buttons->addWidget(lbMsg);
    buttons->addStretch();
    buttons->addWidget(btLogin);
    buttons->addWidget(btExit);
    buttons->addWidget(btAccount);
    bodyLayout->addSpacing(4);
    bodyLayout->addLayout(buttons);
    connect(btLogin, &QPushButton::clicked, this, &TFormLogin::btLoginClick);
    connect(btExit, &QPushButton::clicked, this, &TFormLogin::btExitClick);
    connect(btAccount, &QPushButton::clicked, this, &TFormLogin::btAccountClick);

    auto* links = new QHBoxLayout;
    spClearList = new QPushButton(QStringLiteral("<= 清空列表"), body);
    spClearList->setObjectName(QStringLiteral("spClearList"));
    spClearList->setFlat(true);
    spClearList->setAutoDefault(false);
    // Without focus and auto-default, these two links stay out of the Tab and Enter path and a
    // click leaves the cursor in its input.
    spClearList->setFocusPolicy(Qt::NoFocus);
    btHelp = new QPushButton(QStringLiteral("帮助 >>"), body);
    btHelp->setObjectName(QStringLiteral("btHelp"));
    btHelp->setFlat(true);
    btHelp->setAutoDefault(false);
    btHelp->setFocusPolicy(Qt::NoFocus);
    links->addWidget(spClearList);
    links->addStretch();
    links->addWidget(btHelp);
    bodyLayout->addLayout(links);
    connect(spClearList, &QPushButton::clicked, this, &TFormLogin::spClearListClick);
    connect(btHelp, &QPushButton::clicked, this, &TFormLogin::btHelpClick);

    Panel_Bottom = new QWidget(this);
    Panel_Bottom->setObjectName(QStringLiteral("Panel_Bottom"));
    Panel_Bottom->setAutoFillBackground(true);
    QPalette helpPalette = Panel_Bottom->palette();
    helpPalette.setColor(QPalette::Window, palette().color(QPalette::AlternateBase));
    Panel_Bottom->setPalette(helpPalette);
    auto* help = new QVBoxLayout(Panel_Bottom);
    help->setContentsMargins(28, 10, 28, 14);
    // The program's own built-in administrator password is told (its first
    // use sets a new one); one the station set in Default.ini is not: whoever
    // installed the program hands it on.
    const bool ownPassword = m_dm.defaultIni()
                                 .readString(QStringLiteral("Public"), QStringLiteral("AdminDefaultPassword"))
                                 .isEmpty();
    auto* hint1 = new QLabel(
        ownPassword ? QStringLiteral("初次使用：登录名称为admin，登录密码为") + adminDefaultPassword(m_dm.defaultIni())
                          + QStringLiteral("，首次登录时须设置新的管理员密码。")
                    : QStringLiteral("初次使用：登录名称为admin，登录密码为安装人员提供的初始管理员密码，首次登录时须设置新的管理员密码。"),
        Panel_Bottom);
    hint1->setObjectName(QStringLiteral("lbHelp1"));
    auto* hint2 = new QLabel(
        QStringLiteral("登录名称：在软件[基础资料->员工资料]中设置。也可直接使用员工编码(或称工号)。"), Panel_Bottom);
    for (QLabel* l : {hint1, hint2}) {
        l->setWordWrap(true);
        help->addWidget(l);
    }
    root->addWidget(Panel_Bottom);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    // One tick a second, so that ticks can be set against the connection time-out. The timer is
    // started by showProgress, not here.
    Timer1->setInterval(1000);
    connect(Timer1, &QTimer::timeout, this, &TFormLogin::Timer1Timer);

    // This order also steers Enter, since the event filter moves on with focusNextChild: account
    // set, login name, password, then the login button.
    setTabOrder(ComboBox_ZT, DBLookupComboboxEh_LoginName);
    setTabOrder(DBLookupComboboxEh_LoginName, Edit_Password);
    setTabOrder(Edit_Password, btLogin);
    setTabOrder(btLogin, btExit);
    setTabOrder(btExit, btAccount);
    setTabOrder(btAccount, CheckBox_Password);
    btLogin->setDefault(true);

    // Enter moves to the next control in the inputs (on a button it presses it).
    for (QWidget* w : {static_cast<QWidget*>(ComboBox_ZT), static_cast<QWidget*>(DBLookupComboboxEh_LoginName),
                       static_cast<QWidget*>(DBLookupComboboxEh_LoginName->lineEdit()),
                       static_cast<QWidget*>(Edit_Password), static_cast<QWidget*>(CheckBox_Password)})
        w->installEventFilter(this);
}

// Rebuilds the drop-down rows and puts back what was in the edit, because changing the rows and
// the index would otherwise replace it. After a database error the list may be empty, but a name
// can still be typed.
void TFormLogin::fillLoginNames()
{
    const QString typed = DBLookupComboboxEh_LoginName->currentText();
    m_loginModel->removeRows(0, m_loginModel->rowCount());
    try {
        for (const RememberedLogin& r : m_service.rememberedLogins()) {
            auto* login = new QStandardItem(r.loginName);
            auto* name = new QStandardItem(r.name);
            // The model takes ownership of both items.
            m_loginModel->appendRow({login, name});
        }
    } catch (const db::DbError& e) {
        m_ui.message(QStringLiteral("提示"), e.message(), MsgIcon::Warning);
    }
    // Without this, the first row added could stay selected. Signals are not blocked here, so
    // changes of the text reach LoginNameChange.
    DBLookupComboboxEh_LoginName->setCurrentIndex(-1);
    DBLookupComboboxEh_LoginName->setEditText(typed);
}

void TFormLogin::updateRememberNote()
{
    lbRememberNote->setText(m_service.canRememberPasswords() ? QString()
                                                             : QStringLiteral("(无系统密钥环，只记住登录名)"));
}

// Reads the sets again after the account manager has run. If that fails, the user is warned and
// the box is still refilled from what the service holds, so box and service agree.
void TFormLogin::readAccountSetList()
{
    try {
        m_service.readAccountSetList();
    } catch (const db::DbError& e) {
        m_ui.message(QStringLiteral("提示："), QStringLiteral("读取账套配置信息失败！原因：") + e.message(),
                     MsgIcon::Warning);
    }
    // Clearing and refilling would otherwise send passing indexes to selectAccountSet.
    ComboBox_ZT->blockSignals(true);
    ComboBox_ZT->clear();
    for (const AccountSetEntry& e : m_service.accountSets())
        ComboBox_ZT->addItem(e.name);
    ComboBox_ZT->setCurrentIndex(m_service.selectedIndex());
    ComboBox_ZT->blockSignals(false);
}

void TFormLogin::ComboBox_ZTChange(int index)
{
    // The index can be passed straight on because the box is filled in the order of accountSets().
    m_service.selectAccountSet(index);
    // The kept password belongs to the set: look it up again.
    if (CheckBox_Password->isChecked() && !m_chosenLogin.isEmpty())
        Edit_Password->setText(m_service.rememberedPassword(m_chosenLogin));
}

// Runs on each change of the text, by typing or by choice, and tells three cases apart: an unknown
// name forgets the chosen login but leaves the password alone; the login already chosen changes
// nothing, so a password being typed survives; a different remembered login replaces the password
// and the check box.
void TFormLogin::LoginNameChange(const QString& text)
{
    if (!m_registryReadable)
        return;
    std::optional<RememberedLogin> row;
    try {
        row = m_service.rememberedLogin(text);
    } catch (const db::DbError&) {
        // Stays silent, as a message here could come up again with every key typed.
        return;
    }
    if (!row || row->loginName.compare(m_chosenLogin, Qt::CaseInsensitive) == 0) {
        if (!row)
            m_chosenLogin.clear();
        return;
    }
    m_chosenLogin = row->loginName;
    // Cleared first, so that the previous login's password does not remain when the new one has
    // none stored.
    Edit_Password->clear();
    CheckBox_Password->setChecked(row->remember);
    if (row->remember)
        Edit_Password->setText(m_service.rememberedPassword(row->loginName));
}

// A negative value clears the label, 100 or more shows the end, and the values between start the
// count from 0. The number itself is not displayed: the label is worked out from the timer's
// ticks.
void TFormLogin::showProgress(int percent)
{
    if (percent < 0) {
        Timer1->stop();
        lbMsg->clear();
        return;
    }
    if (percent >= 100) {
        Timer1->stop();
        m_progressTicks = m_service.connectTimeOut();
    } else {
        m_progressTicks = 0;
        Timer1->start();
    }
    // Called directly, this only draws the label. The sender is not the timer, so no tick is
    // counted.
    Timer1Timer();
    // The open runs in this thread: show the label before it blocks.
    lbMsg->repaint();
}

// Shows the seconds waited as a share of the time-out. With a time-out of 15, three ticks give 3 *
// 100 / 15 = 20%. The count stops at the time-out, so the label does not pass 100%.
void TFormLogin::Timer1Timer()
{
    // At least 1, because it is the divisor below.
    const int total = qMax(1, m_service.connectTimeOut());
    if (Timer1->isActive() && sender() == Timer1 && m_progressTicks < total)
        ++m_progressTicks;
    lbMsg->setText(QString::number(m_progressTicks * 100 / total) + u'%');
}

void TFormLogin::btLoginClick()
{
    if (m_service.accountSets().isEmpty())
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    LoginService::Outcome outcome;
    {
        // Restores the cursor when the block ends, even if login throws, and before the outcome
        // closes the dialog.
        struct RestoreCursor {
            ~RestoreCursor() { QApplication::restoreOverrideCursor(); }
        } restore;
        outcome = m_service.login(DBLookupComboboxEh_LoginName->currentText(), Edit_Password->text(),
                                  CheckBox_Password->isChecked());
    }
    switch (outcome) {
    case LoginService::Outcome::Accepted:
        accept();
        break;
    case LoginService::Outcome::Cancelled:
        // The qualified call passes by this class's own reject and done, so closeAllData is not
        // called from here and the registry is closed by the destructor.
        QDialog::done(QDialog::Rejected);
        break;
    case LoginService::Outcome::Refused:
        // The connection's progress means nothing after a refusal.
        showProgress(-1);
        break;
    }
}

void TFormLogin::btExitClick()
{
    reject();
}

// The exit button, Esc and the window's close button all end up here. QDialog::reject then calls
// the virtual done, which stops the timer and closes the registry.
void TFormLogin::reject()
{
    // "退出": every connection closed, the program ends.
    m_dm.closeAllData();
    QDialog::reject();
}

// The common end of accept and reject. The registry is closed last, since the lists and remembered
// passwords are read through it while the dialog is in use.
void TFormLogin::done(int result)
{
    Timer1->stop();
    QDialog::done(result);
    m_dm.closeRegistry();
}

void TFormLogin::btAccountClick()
{
    if (!m_registryReadable || !accountManager())
        return;
    accountManager()(this, m_dm);
    // Runs as soon as the manager returns, so the manager has to finish its changes before that.
    readAccountSetList();
}

void TFormLogin::spClearListClick()
{
    if (!m_registryReadable)
        return;
    try {
        // A false result means nothing was cleared, and the list and the chosen login stay as they
        // are.
        if (m_service.clearRememberedLogins()) {
            // Reset before the refill, as the text put back there is compared with this name.
            m_chosenLogin.clear();
            fillLoginNames();
        }
    } catch (const db::DbError& e) {
        m_ui.message(QStringLiteral("提示"), e.message(), MsgIcon::Warning);
    }
}

void TFormLogin::btHelpClick()
{
    const bool opening = !Panel_Bottom->isVisible();
    Panel_Bottom->setVisible(opening);
    // Applies the new size at once, so that the move below acts on the resized window.
    layout()->activate();
    const int h = Panel_Bottom->sizeHint().height();
    // Moves by half the panel's height to keep the dialog's centre in place: a panel of 80 moves
    // it up 40 on opening and down 40 on closing. An odd 81 also gives 40 both ways, so toggling
    // twice returns to the same spot.
    move(x(), y() + (opening ? -h / 2 : h / 2));
    btHelp->setText(opening ? QStringLiteral("帮助 <<") : QStringLiteral("帮助 >>"));
}

// Makes Enter in an input go to the next control. Taking the event keeps it from the dialog, which
// would press the default login button before the password is typed.
bool TFormLogin::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && key->modifiers() == Qt::NoModifier) {
            // An open drop-down list takes Enter itself.
            auto* combo = qobject_cast<QComboBox*>(watched);
            // Keys typed in the editable box arrive at its inner line edit, which is not a combo
            // box itself, so it is mapped back to its owner for the drop-down test.
            if (!combo && watched == DBLookupComboboxEh_LoginName->lineEdit())
                combo = DBLookupComboboxEh_LoginName;
            if (combo && combo->view()->isVisible())
                return false;
            focusNextChild();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// Gets the keys that the focused control leaves unhandled. F1 to F3 jump to the inputs whose
// labels name them, and the two text inputs are selected so that typing replaces them. The rest
// goes to QDialog, which handles Esc.
void TFormLogin::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_F1:
        ComboBox_ZT->setFocus();
        return;
    case Qt::Key_F2:
        DBLookupComboboxEh_LoginName->setFocus();
        DBLookupComboboxEh_LoginName->lineEdit()->selectAll();
        return;
    case Qt::Key_F3:
        Edit_Password->setFocus();
        Edit_Password->selectAll();
        return;
    default:
        QDialog::keyPressEvent(event);
    }
}

} // namespace lc::shell
