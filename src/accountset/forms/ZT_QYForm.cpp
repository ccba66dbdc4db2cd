/*
 * Shows whether the account set is enabled, with its start year, start month and current month,
 * and offers one button that switches the state. The constructor fills the fields from the stored
 * period, and showState() adapts tab, fields and captions to the login state. A click passes the
 * typed year and month to AccountSetEnabling; on success the fields and showState() are refreshed
 * from the same login state.
 */
#include "accountset/forms/ZT_QYForm.h"

#include "accountset/AccountSetOptions.h"
#include "core/DataModule.h"
#include "core/Interaction.h"
#include "core/forms/FormHelpers.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace lc::accountset {

namespace {
// Builds the text that serves as a whole tab page; word wrap lets it follow the width of the
// dialog.
QLabel* explanation(const QString& text)
{
    auto* l = new QLabel(text);
    l->setWordWrap(true);
    l->setMargin(8);
    return l;
}
} // namespace

TFormZT_QY::TFormZT_QY(TFormDM& dm, Interaction& ui, QWidget* parent) : QDialog(parent), m_dm(dm), m_ui(ui)
{
    setObjectName(QStringLiteral("FormZT_QY"));
    setWindowTitle(QStringLiteral("账套启用状态设置"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    PageControl1 = new QTabWidget(this);
    // Both pages are created once and kept, since showState() swaps them in and out of the tab
    // widget.
    m_enablePage = explanation(
        QStringLiteral("期初数据(期初库存、期初往来余额、期初科目余额)录入并审核完毕后，请启用账套。\n"
                       "启用后会计期间从启用年度的启用月份开始，当前月份随月末结账向后推移。"));
    m_cancelPage = explanation(
        QStringLiteral("取消启用后账套回到期初状态，可以继续修改期初数据；当前月份回到启用月份。\n"
                       "已经发生的业务数据不会被删除。"));

    Edit_QYND = new QLineEdit(this);
    Edit_QYND->setObjectName(QStringLiteral("Edit_QYND"));
    Edit_QYND->setMaxLength(4);
    Edit_QYND->setValidator(new QIntValidator(0, 9999, Edit_QYND));
    Edit_QYYF = new QLineEdit(this);
    Edit_QYYF->setObjectName(QStringLiteral("Edit_QYYF"));
    Edit_QYYF->setMaxLength(2);
    // The validator limits typing to whole numbers but lets 0 or 13 through, and text() can also
    // be empty. The form does no further check and hands the raw text to run().
    Edit_QYYF->setValidator(new QIntValidator(0, 99, Edit_QYYF));
    Edit_DQYF = new QLineEdit(this);
    Edit_DQYF->setObjectName(QStringLiteral("Edit_DQYF"));
    // The current month is for display only and is not passed to run().
    Edit_DQYF->setReadOnly(true);
    for (QLineEdit* e : {Edit_QYND, Edit_QYYF, Edit_DQYF})
        e->setMaximumWidth(80);
    lbStatus = new QLabel(this);
    lbStatus->setObjectName(QStringLiteral("lbStatus"));
    QFont bold = lbStatus->font();
    bold.setBold(true);
    lbStatus->setFont(bold);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("账套状态："), lbStatus);
    form->addRow(QStringLiteral("启用年度："), Edit_QYND);
    form->addRow(QStringLiteral("启用月份："), Edit_QYYF);
    form->addRow(QStringLiteral("当前月份："), Edit_DQYF);

    btnAction = new QPushButton(this);
    btnAction->setObjectName(QStringLiteral("btnAction"));
    btnExit = new QPushButton(QStringLiteral("退出[&E]"), this);
    btnExit->setObjectName(QStringLiteral("btnExit"));
    for (QPushButton* b : {btnAction, btnExit}) {
        b->setAutoDefault(false);
        b->setMinimumWidth(110);
    }
    connect(btnAction, &QPushButton::clicked, this, &TFormZT_QY::btnActionClick);
    connect(btnExit, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnAction);
    buttons->addWidget(btnExit);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(PageControl1);
    layout->addLayout(form);
    layout->addLayout(buttons);
    setMinimumWidth(460);

    // The stored period, or the server's month for a set never enabled.
    const LoginState& s = dm.state();
    // The login state supplies the starting values, and a stored period replaces all three. If
    // none is stored or the read fails, the login values remain and the dialog still opens.
    int year = s.accountYear, start = s.startMonth, current = s.currentMonth;
    try {
        if (const std::optional<StoredEnabling> stored = readStoredEnabling(dm.main())) {
            year = stored->year;
            start = stored->startMonth;
            current = stored->currentMonth;
        }
    } catch (const db::DbError& e) {
        m_ui.message(QStringLiteral("提示"), e.message(), MsgIcon::Warning);
    }
    const QDate today = s.serverToday.isValid() ? s.serverToday : QDate::currentDate();
    // Year and month fall back separately. With zeros throughout and a server date in March, the
    // start month shows 3, while the current month stays blank because it has no default.
    Edit_QYND->setText(QString::number(year > 0 ? year : today.year()));
    Edit_QYYF->setText(QString::number(start > 0 ? start : today.month()));
    Edit_DQYF->setText(current > 0 ? QString::number(current) : QString());
    showState();
    EnterNavigator::install(this);
}

// Can be called repeatedly; it derives everything from the enabled flag in the login state, so it
// must run again after that flag changes.
void TFormZT_QY::showState()
{
    const bool enabled = m_dm.state().accountSetEnabled;
    // clear() takes the page out without deleting it, so the same label can be added again later.
    PageControl1->clear();
    if (enabled)
        PageControl1->addTab(m_cancelPage, QStringLiteral("账套取消启用"));
    else
        PageControl1->addTab(m_enablePage, QStringLiteral("账套启用"));
    // Year and month can be edited only while the set is not enabled.
    Edit_QYND->setReadOnly(enabled);
    Edit_QYYF->setReadOnly(enabled);
    lbStatus->setText(enabled ? QStringLiteral("账套已启用") : QStringLiteral("账套未启用"));
    btnAction->setText(enabled ? QStringLiteral("账套取消启用") : QStringLiteral("账套启用"));
}

void TFormZT_QY::btnActionClick()
{
    // The same call serves enabling and cancelling; the form does not pass the direction. If run()
    // returns false, the typed values stay in the fields.
    AccountSetEnabling enabling(m_dm.main(), m_dm.state(), m_ui);
    if (!enabling.run(Edit_QYND->text(), Edit_QYYF->text()))
        return;
    const LoginState& s = m_dm.state();
    // The fields are rewritten from the state, not from the entry, so a month typed as 03 reads 3
    // when the state holds 3.
    Edit_QYND->setText(QString::number(s.accountYear));
    Edit_QYYF->setText(QString::number(s.startMonth));
    Edit_DQYF->setText(QString::number(s.currentMonth));
    showState();
}

} // namespace lc::accountset
