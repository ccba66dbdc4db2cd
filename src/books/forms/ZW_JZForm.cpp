#include "books/forms/ZW_JZForm.h"

#include "books/CarryForward.h"
#include "core/DataModule.h"
#include "core/Interaction.h"
#include "core/LoginState.h"
#include "core/Rights.h"
#include "core/db/DbError.h"
#include "core/forms/FormHelpers.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace lc::books {

namespace {


// Runs `step` under the wait cursor; a refusal or failure is shown with
// `failure` before the reason (refusals of the rules are shown as they are).
template <typename Step>
bool runStep(Interaction& ui, const QString& failure, Step step)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        step();
    } catch (const db::DbError& e) {
        QApplication::restoreOverrideCursor();
        ui.message(kPromptCaption, failure + e.message(), MsgIcon::Warning);
        return false;
    }
    QApplication::restoreOverrideCursor();
    return true;
}

} // namespace

TFormZW_JZ::TFormZW_JZ(TFormDM& dm, Interaction& ui, QWidget* parent) : QDialog(parent), m_dm(dm), m_ui(ui)
{
    setObjectName(QStringLiteral("FormZW_JZ"));
    setWindowTitle(QStringLiteral("月末结转损益"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    ComboBox1 = new QComboBox(this);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox1->setEditable(true);
    ComboBox1->addItems({QStringLiteral("记"), QStringLiteral("收"), QStringLiteral("付"), QStringLiteral("转")});
    ComboBox1->setCurrentIndex(0);
    Edit1 = new QLineEdit(QStringLiteral("结转损益"), this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setMaxLength(50);
    Edit2 = new QLineEdit(this);
    Edit2->setObjectName(QStringLiteral("Edit2"));
    Edit3 = new QLineEdit(this);
    Edit3->setObjectName(QStringLiteral("Edit3"));
    for (QLineEdit* e : {Edit2, Edit3})
        e->setReadOnly(true);
    DateTimePicker1 = new QDateEdit(this);
    DateTimePicker1->setObjectName(QStringLiteral("DateTimePicker1"));
    DateTimePicker1->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    DateTimePicker1->setEnabled(false);
    form->addRow(QStringLiteral("凭 证 字："), ComboBox1);
    form->addRow(QStringLiteral("摘    要："), Edit1);
    form->addRow(QStringLiteral("会计年度："), Edit2);
    form->addRow(QStringLiteral("会计期间："), Edit3);
    form->addRow(QStringLiteral("结转日期："), DateTimePicker1);
    layout->addLayout(form);
    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    Memo1->setPlainText(QStringLiteral(
        "1、本模块结转损益类科目，自动生成结转凭证。\n"
        "2、期末时，将损益类科目的余额转入\"本年利润\"科目，以反映本期的利润或亏损。\n"
        "3、结转前请先审核本期的全部凭证，否则不能结转。\n"
        "4、结转后系统进入下一会计期间，原期间不能再录入凭证，账簿也不能再修改。"));
    layout->addWidget(Memo1, 1);
    auto* buttons = new QHBoxLayout;
    BitBtn1 = new QPushButton(QStringLiteral("开始结转本期损益"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn2 = new QPushButton(QStringLiteral("取消上期损益结转"), this);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    for (QPushButton* b : {BitBtn1, BitBtn2}) {
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    layout->addLayout(buttons);
    lbState = new QLabel(this);
    lbState->setObjectName(QStringLiteral("lbState"));
    lbState->setWordWrap(true);
    layout->addWidget(lbState);
    connect(BitBtn1, &QPushButton::clicked, this, &TFormZW_JZ::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &TFormZW_JZ::BitBtn2Click);
    EnterNavigator::install(this);
    resize(460, 420);

    const bool enabled = dm.state().accountSetEnabled;
    BitBtn1->setEnabled(enabled);
    BitBtn2->setEnabled(enabled);
    // Disabled buttons say why where the clerk looks.
    const QString why = enabled ? QString() : notEnabledText();
    lbState->setText(why);
    lbState->setVisible(!enabled);
    BitBtn1->setToolTip(why);
    BitBtn2->setToolTip(why);
    fillFields();
}

QString TFormZW_JZ::notEnabledText()
{
    return QStringLiteral("账套未启用，不能结转损益：请先在[系统维护－账套启用]中启用账套。");
}

void TFormZW_JZ::fillFields()
{
    const LoginState& s = m_dm.state();
    const AccountingPeriod p{s.accountYear, s.currentMonth};
    if (!s.accountSetEnabled)
        return;
    if (!p.isValid()) {
        Edit1->clear();
        Edit2->clear();
        Edit3->clear();
        return;
    }
    Edit1->setText(ProfitCarryForward::defaultSummary(p));
    Edit2->setText(QString::number(p.year));
    Edit3->setText(QString::number(p.month));
    DateTimePicker1->setDate(p.last());
}

bool TFormZW_JZ::mayCarryForward()
{
    if (!m_dm.state().accountSetEnabled)
        return false;
    try {
        return !checkOtherRight(m_dm.state(), m_dm.main(), QStringLiteral("JZSY"), &m_ui);
    } catch (const db::DbError& e) {
        m_ui.message(kPromptCaption, e.message(), MsgIcon::Warning);
        return false;
    }
}

void TFormZW_JZ::BitBtn1Click()
{
    if (!mayCarryForward())
        return;
    if (ComboBox1->currentText().trimmed().isEmpty()) {
        m_ui.message(kPromptCaption, QStringLiteral("还没有填写[凭证字]呢！"), MsgIcon::Warning);
        ComboBox1->setFocus();
        return;
    }
    if (Edit1->text().trimmed().isEmpty()) {
        m_ui.message(kPromptCaption, QStringLiteral("还没有填写[摘要]呢！"), MsgIcon::Warning);
        Edit1->setFocus();
        return;
    }
    ProfitCarryForward carry(m_dm.main(), m_dm.state());
    int open = 0;
    QStringList unclassed;
    if (!runStep(m_ui, QString(), [&] {
            open = carry.unauditedCount();
            unclassed = carry.unclassedAccounts();
        }))
        return;
    if (open > 0) {
        m_ui.message(kPromptCaption, QStringLiteral("本期还有%1张凭证没有审核，请先审核后再结转损益！").arg(open), MsgIcon::Warning);
        return;
    }
    if (!unclassed.isEmpty())
        m_ui.message(kPromptCaption,
                     QStringLiteral("以下损益类科目没有设置科目类型，不会被结转：\n") + unclassed.join(u'\n'),
                     MsgIcon::Warning);
    if (!m_ui.ask(kPromptCaption, QStringLiteral("您确信要结转本期损益吗?"), false, MsgIcon::Question))
        return;
    if (!runStep(m_ui, QStringLiteral("结转损益失败！原因："),
                 [&] { carry.run(ComboBox1->currentText().trimmed(), Edit1->text().trimmed()); }))
        return;
    fillFields();
    m_ui.message(kPromptCaption, QStringLiteral("结转损益成功！"), MsgIcon::Information);
}

void TFormZW_JZ::BitBtn2Click()
{
    if (!mayCarryForward())
        return;
    if (!m_ui.ask(kPromptCaption, QStringLiteral("您确信要取消上期结转损益吗?"), false, MsgIcon::Question))
        return;
    ProfitCarryForward carry(m_dm.main(), m_dm.state());
    if (!runStep(m_ui, QStringLiteral("取消上期损益结转失败！原因："), [&] { carry.cancel(); }))
        return;
    fillFields();
    m_ui.message(kPromptCaption, QStringLiteral("取消上期损益结转成功！"), MsgIcon::Information);
}

} // namespace lc::books
