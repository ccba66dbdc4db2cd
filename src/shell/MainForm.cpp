#include "shell/MainForm.h"

#include "core/DataModule.h"
#include "core/Interaction.h"
#include "core/LoginService.h"
#include "core/Rights.h"
#include "core/SystemLog.h"

#include <QAction>
#include <QCloseEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMessageBox>
#include <QPushButton>
#include <QStatusBar>

namespace lc::shell {

namespace {
const char* const kPanelNames[5] = {"StatusAccountSet", "StatusOperator", "StatusMachine", "StatusPeriod",
                                    "StatusBirthday"};
}

TFormMain::TFormMain(TFormDM& dm, Interaction& ui, QWidget* parent)
    : QMainWindow(parent), m_dm(dm), m_ui(ui), m_workArea(new QMdiArea(this))
{
    setObjectName(QStringLiteral("FormMain"));
    m_workArea->setViewMode(QMdiArea::TabbedView);
    m_workArea->setTabsClosable(true);
    m_workArea->setDocumentMode(true);
    m_workArea->setBackground(QColor(0, 128, 128));
    setCentralWidget(m_workArea);

    XT_Backup = new QAction(QStringLiteral("数据备份"), this);
    XT_Backup->setObjectName(QStringLiteral("XT_Backup"));
    XT_ZTQY = new QAction(QStringLiteral("账套启用"), this);
    XT_ZTQY->setObjectName(QStringLiteral("XT_ZTQY"));
    const LoginState& s = dm.state();
    XT_Backup->setEnabled(s.loginName == QLatin1String("admin") ||
                          rightsListHolds(s.menuRights, QStringLiteral("XT_Backup")));

    // Account set, operator, machine, accounting period, member birthdays.
    const int widths[5] = {220, 150, 200, 190, 0};
    for (int i = 0; i < 5; ++i) {
        auto* label = new QLabel(this);
        label->setObjectName(QLatin1String(kPanelNames[i]));
        label->setContentsMargins(4, 0, 4, 0);
        label->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
        if (widths[i] > 0) {
            label->setMinimumWidth(widths[i]);
            statusBar()->addWidget(label);
        } else {
            statusBar()->addWidget(label, 1);
        }
        m_panels[i] = label;
    }
    // The member-birthday notice needs the lunar calendar; until then its
    // panel stays hidden.
    m_panels[4]->hide();
    resize(1024, 700);
    RefreshSessionInfo(false);
}

void TFormMain::RefreshSessionInfo(bool writeLog)
{
    const SessionInfo info = describeSession(m_dm);
    setWindowTitle(info.caption);
    m_panels[0]->setText(info.accountSetPanel);
    m_panels[1]->setText(info.operatorPanel);
    m_panels[2]->setText(info.machinePanel);
    m_panels[3]->setText(info.periodPanel);
    XT_ZTQY->setText(info.enableMenuCaption);
    if (writeLog && m_dm.isConnected())
        writeSystemLog(m_dm.main(), m_dm.state(), QStringLiteral("进入系统(后台)"));
}

TFormMain::ExitAnswer TFormMain::askExitWithBackup()
{
    QMessageBox box(QMessageBox::Question, QStringLiteral("提示"),
                    QStringLiteral("退出时备份数据吗(是-备份；否-不备份；取消-不退出)?"),
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, this);
    box.button(QMessageBox::Yes)->setText(QStringLiteral("是(&Y)"));
    box.button(QMessageBox::No)->setText(QStringLiteral("否(&N)"));
    box.button(QMessageBox::Cancel)->setText(QStringLiteral("取消"));
    box.setDefaultButton(QMessageBox::No);
    box.setEscapeButton(QMessageBox::Cancel);
    switch (box.exec()) {
    case QMessageBox::Yes:
        return ExitAnswer::Backup;
    case QMessageBox::No:
        return ExitAnswer::Close;
    default:
        return ExitAnswer::Stay;
    }
}

bool TFormMain::FormCloseQuery()
{
    if (!XT_Backup->isEnabled())
        return true;
    bool offer = false;
    try {
        offer = m_dm.backupMayBeOffered();
    } catch (const std::exception&) {
        offer = false;
    }
    if (offer) {
        // Backup: the backup window is not part of this program yet, so the
        // answer closes like No.
        return askExitWithBackup() != ExitAnswer::Stay;
    }
    return m_ui.ask(QStringLiteral("提示"), QStringLiteral("您确认要退出系统吗?"), true, MsgIcon::Question);
}

void TFormMain::FormClose()
{
    m_dm.shutDown();
}

void TFormMain::closeEvent(QCloseEvent* event)
{
    if (!m_shutDown) {
        if (!FormCloseQuery()) {
            event->ignore();
            return;
        }
        m_shutDown = true;
        FormClose();
    }
    event->accept();
}

} // namespace lc::shell
