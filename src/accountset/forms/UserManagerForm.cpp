/*
 * Builds a dialog with two tabs, one to create a database login and one to change a login's
 * password, and passes the typed texts to DbLogins. The form compares and checks nothing itself:
 * DbLogins receives the password together with its repetition, and its yes or no decides only
 * whether the password boxes are emptied. The dialog stays open after either action, so several
 * logins can be handled in a row. Both exit buttons call reject, so the dialog's result code does
 * not tell whether anything was created or changed.
 */
#include "accountset/forms/UserManagerForm.h"

#include "accountset/DbLogins.h"
#include "core/db/Database.h"
#include "core/forms/FormHelpers.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace lc::accountset {

namespace {
// Makes one input for either tab. The length limit also cuts pasted text: of 15 characters the
// first 12 stay.
QLineEdit* edit(QWidget* parent, const QString& name, bool secret)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setMaxLength(12);
    if (secret)
        e->setEchoMode(QLineEdit::Password);
    return e;
}
} // namespace

// The answer comes from DbLogins, the class that also does the work behind both tabs, so the
// condition is kept in one place and can be asked before a dialog is built.
bool TFormUserManager::availableFor(const db::Database& connection)
{
    return DbLogins::existOn(connection);
}

// Only references to the connection and the interaction are kept, and each press uses them again,
// so both must outlive the dialog.
TFormUserManager::TFormUserManager(db::Database& connection, Interaction& ui, QWidget* parent)
    : QDialog(parent), m_db(connection), m_ui(ui)
{
    setObjectName(QStringLiteral("FormUserManager"));
    setWindowTitle(QStringLiteral("PostgreSQL数据库登录用户维护"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    auto* hint = new QLabel(QStringLiteral("建议为每个账套新建一个专用的数据库登录用户(用户名中含有\"md5\"时，"
                                           "数据库中保存的是密码的MD5摘要)，各站点使用该用户登录，"
                                           "不要使用数据库管理员(如postgres)登录。"),
                            this);
    hint->setWordWrap(true);
    hint->setMargin(6);

    PageControl1 = new QTabWidget(this);
    // The page is created without a parent; addTab below hands it to the tab widget, which then
    // owns it and its inputs.
    auto* newPage = new QWidget;
    LabeledEdit_N1 = edit(newPage, QStringLiteral("LabeledEdit_N1"), false);
    LabeledEdit_P1 = edit(newPage, QStringLiteral("LabeledEdit_P1"), true);
    LabeledEdit_V1 = edit(newPage, QStringLiteral("LabeledEdit_V1"), true);
    btnNew = new QPushButton(QStringLiteral("新建[&N]"), newPage);
    btnNew->setObjectName(QStringLiteral("btnNew"));
    auto* exit1 = new QPushButton(QStringLiteral("退出[&E]"), newPage);
    auto* f1 = new QFormLayout;
    f1->addRow(QStringLiteral("用户名："), LabeledEdit_N1);
    f1->addRow(QStringLiteral("密  码："), LabeledEdit_P1);
    f1->addRow(QStringLiteral("验证密码："), LabeledEdit_V1);
    auto* b1 = new QHBoxLayout;
    b1->addStretch();
    b1->addWidget(btnNew);
    b1->addWidget(exit1);
    auto* l1 = new QVBoxLayout(newPage);
    l1->addLayout(f1);
    l1->addStretch();
    l1->addLayout(b1);
    PageControl1->addTab(newPage, QStringLiteral("新建用户"));

    auto* modifyPage = new QWidget;
    LabeledEdit_N2 = edit(modifyPage, QStringLiteral("LabeledEdit_N2"), false);
    LabeledEdit_O = edit(modifyPage, QStringLiteral("LabeledEdit_O"), true);
    LabeledEdit_N = edit(modifyPage, QStringLiteral("LabeledEdit_N"), true);
    LabeledEdit_V2 = edit(modifyPage, QStringLiteral("LabeledEdit_V2"), true);
    btnModify = new QPushButton(QStringLiteral("修改[&M]"), modifyPage);
    btnModify->setObjectName(QStringLiteral("btnModify"));
    auto* exit2 = new QPushButton(QStringLiteral("退出[&E]"), modifyPage);
    auto* f2 = new QFormLayout;
    f2->addRow(QStringLiteral("用户名："), LabeledEdit_N2);
    f2->addRow(QStringLiteral("原密码："), LabeledEdit_O);
    f2->addRow(QStringLiteral("新密码："), LabeledEdit_N);
    f2->addRow(QStringLiteral("验证密码："), LabeledEdit_V2);
    auto* b2 = new QHBoxLayout;
    b2->addStretch();
    b2->addWidget(btnModify);
    b2->addWidget(exit2);
    auto* l2 = new QVBoxLayout(modifyPage);
    l2->addLayout(f2);
    l2->addStretch();
    l2->addLayout(b2);
    PageControl1->addTab(modifyPage, QStringLiteral("修改密码"));

    // Auto-default is switched off so that Enter in an input does not press a button and start a
    // creation or password change by accident.
    for (QPushButton* b : {btnNew, exit1, btnModify, exit2}) {
        b->setAutoDefault(false);
        b->setMinimumWidth(88);
    }
    connect(btnNew, &QPushButton::clicked, this, &TFormUserManager::btnNewClick);
    connect(btnModify, &QPushButton::clicked, this, &TFormUserManager::btnModifyClick);
    connect(exit1, &QPushButton::clicked, this, &QDialog::reject);
    connect(exit2, &QPushButton::clicked, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(hint);
    layout->addWidget(PageControl1);
    setMinimumWidth(420);
    EnterNavigator::install(this);
}

void TFormUserManager::btnNewClick()
{
    DbLogins logins(m_db, m_ui);
    // Blanks around the name are dropped, so " anna " becomes "anna", but blanks in the passwords
    // count. After success only the passwords are cleared and the name stays visible; after a
    // refusal everything stays for correction.
    if (logins.createUser(LabeledEdit_N1->text().trimmed(), LabeledEdit_P1->text(), LabeledEdit_V1->text())) {
        LabeledEdit_P1->clear();
        LabeledEdit_V1->clear();
    }
}

void TFormUserManager::btnModifyClick()
{
    DbLogins logins(m_db, m_ui);
    // The order is name, old password, new password, repetition. All four are plain strings, so
    // the compiler would not notice two of them being swapped.
    if (logins.changePassword(LabeledEdit_N2->text().trimmed(), LabeledEdit_O->text(), LabeledEdit_N->text(),
                              LabeledEdit_V2->text())) {
        // Clearing the old password as well means that a further change needs the password now in
        // force to be typed again.
        LabeledEdit_O->clear();
        LabeledEdit_N->clear();
        LabeledEdit_V2->clear();
    }
}

} // namespace lc::accountset
