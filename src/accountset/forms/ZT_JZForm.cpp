/*
 * A dialog that leads through the year-end in four steps: back up, carry forward, clean up, leave.
 * The carry-forward and clean-up clicks each build a YearEnd on the main connection and pass it
 * the year as typed at that moment, so editing the year between steps changes what the next one
 * works on. The state kept between clicks is m_backedUp, set by a backup from the first step or
 * from the offer made during the second. The buttons stay enabled throughout; their order is not
 * enforced here.
 */
#include "accountset/forms/ZT_JZForm.h"

#include "accountset/YearEnd.h"
#include "accountset/forms/DialogButton.h"
#include "accountset/forms/ZT_ClearInOutForm.h"
#include "core/DataModule.h"
#include "core/Interaction.h"
#include "core/WindowRegistry.h"
#include "core/forms/FormHelpers.h"

#include <QApplication>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace lc::accountset {

namespace {

// The hour-glass while a step writes.
void showBusy(bool busy)
{
    // Override cursors are stacked, so each call with true needs a matching call with false, or
    // the hour-glass stays on.
    if (busy)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

QLabel* stepText(const QString& text, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    l->setWordWrap(true);
    return l;
}

} // namespace

TFormZT_JZ::TFormZT_JZ(TFormDM& dm, Interaction& ui, QWidget* parent) : QDialog(parent), m_dm(dm), m_ui(ui)
{
    setObjectName(QStringLiteral("FormZT_JZ"));
    setWindowTitle(QStringLiteral("帐套年终结转"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    // dm and ui are captured by reference and must outlive this window. setBackupOffer can replace
    // this default.
    m_backupOffer = [this, &dm, &ui] { return runBackupWindow(WindowRegistry::global(), dm, ui, this); };

    auto* intro = stepText(QStringLiteral("年终结转把所选年度的期末库存、科目余额、往来未结算金额和会员累计数据"
                                          "结转为下一年度1月1日的期初单据，并把账套转入新的年度。请按顺序完成以下步骤："),
                           this);
    QFont bold = intro->font();
    bold.setBold(true);
    intro->setFont(bold);

    auto* yearLabel = new QLabel(QStringLiteral("结转数据所属年度："), this);
    Edit_ND = new QLineEdit(this);
    Edit_ND->setObjectName(QStringLiteral("Edit_ND"));
    Edit_ND->setMaxLength(4);
    // The validator stops letters and signs, but an empty edit remains possible while typing. The
    // clicks pass the raw text on, so YearEnd can receive an empty string.
    Edit_ND->setValidator(new QIntValidator(0, 9999, Edit_ND));
    Edit_ND->setMaximumWidth(90);
    Edit_ND->setText(QString::number(YearEnd::proposedYear(dm.state().serverToday)));
    yearLabel->setBuddy(Edit_ND);
    auto* yearRow = new QHBoxLayout;
    yearRow->addWidget(yearLabel);
    yearRow->addWidget(Edit_ND);
    yearRow->addStretch();

    BitBtn1 = dialogButton(this, QStringLiteral("第一步：备份帐套"), QStringLiteral("BitBtn1"));
    BitBtn2 = dialogButton(this, QStringLiteral("第二步：帐套结转"), QStringLiteral("BitBtn2"));
    BitBtn3 = dialogButton(this, QStringLiteral("第三步：清理帐套"), QStringLiteral("BitBtn3"));
    BitBtn4 = dialogButton(this, QStringLiteral("第四步：退    出"), QStringLiteral("BitBtn4"));
    // Texts and buttons are paired by index: texts[1] explains BitBtn2. A new step needs an entry
    // in both arrays and a higher loop limit.
    const QString texts[] = {
        QStringLiteral("备份当前账套。结转或清理失败时，可以用这个备份恢复账套。"),
        QStringLiteral("写入下一年度1月1日的期初库存单、期初科目余额单和期初往来余额单（已审核），"
                       "账套转入下一年度1月份。同一年度只能结转一次。"),
        QStringLiteral("结转成功后，删除所选年度的业务单据、凭证和日志等数据（尚有未摊销金额的待摊费用单保留），"
                       "以及下一年度1月1日以前的期初单据。"),
        QStringLiteral("关闭本窗口。")};
    auto* steps = new QGridLayout;
    steps->setColumnStretch(1, 1);
    steps->setHorizontalSpacing(16);
    steps->setVerticalSpacing(12);
    QPushButton* buttons[] = {BitBtn1, BitBtn2, BitBtn3, BitBtn4};
    for (int i = 0; i < 4; ++i) {
        buttons[i]->setMinimumWidth(160);
        steps->addWidget(buttons[i], i, 0, Qt::AlignTop);
        steps->addWidget(stepText(texts[i], this), i, 1);
    }
    connect(BitBtn1, &QPushButton::clicked, this, &TFormZT_JZ::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &TFormZT_JZ::BitBtn2Click);
    connect(BitBtn3, &QPushButton::clicked, this, &TFormZT_JZ::BitBtn3Click);
    connect(BitBtn4, &QPushButton::clicked, this, &QDialog::reject);

    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    auto* hint = stepText(QStringLiteral("注意：结转前请关闭其他站点的程序。如果结转或清理失败，"
                                         "请用第一步的备份恢复账套后再试。"),
                          this);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(intro);
    layout->addLayout(yearRow);
    layout->addLayout(steps);
    layout->addWidget(line);
    layout->addWidget(hint);
    layout->addStretch(1);
    setMinimumWidth(560);
    // As high as the wrapped texts need at the width it opens with.
    constexpr int width = 620;
    resize(width, layout->hasHeightForWidth() ? layout->totalHeightForWidth(width) : sizeHint().height());
    EnterNavigator::install(this);
}

// m_backedUp is only ever raised: a later offer that is cancelled does not undo an earlier backup.
// The offer is tested first because calling an empty std::function throws.
void TFormZT_JZ::BitBtn1Click()
{
    if (m_backupOffer && m_backupOffer())
        m_backedUp = true;
}

void TFormZT_JZ::BitBtn2Click()
{
    YearEnd yearEnd(m_dm.main(), m_dm.state(), m_ui);
    yearEnd.setWorkingHook(showBusy);
    // Wraps the offer so that a backup written during the carry-forward is remembered by the
    // window. If that attempt then fails, the next click already passes m_backedUp as true.
    const auto offer = [this] {
        const bool written = m_backupOffer && m_backupOffer();
        m_backedUp = m_backedUp || written;
        return written;
    };
    yearEnd.carryForward(Edit_ND->text(), m_backedUp, offer);
}

// Only the year is passed on: unlike the carry-forward, this step hands over neither m_backedUp
// nor a backup offer.
void TFormZT_JZ::BitBtn3Click()
{
    YearEnd yearEnd(m_dm.main(), m_dm.state(), m_ui);
    yearEnd.setWorkingHook(showBusy);
    yearEnd.cleanUp(Edit_ND->text());
}

} // namespace lc::accountset
