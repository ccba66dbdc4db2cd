#pragma once

#include <QMainWindow>

class QAction;
class QLabel;
class QMdiArea;

namespace lc {
class Interaction;
class TFormDM;
} // namespace lc

namespace lc::shell {

// The main window: a multiple-document work area with the business windows
// as tabs, the status bar with the login information. Closing it asks the
// exit question and runs the shut-down.
class TFormMain : public QMainWindow {
    Q_OBJECT
public:
    TFormMain(TFormDM& dm, Interaction& ui, QWidget* parent = nullptr);

    QMdiArea* workArea() const { return m_workArea; }

    // Caption and status panels from the login state. writeLog: also the log
    // entry "进入系统(后台)" (the login has written it for the first showing).
    void RefreshSessionInfo(bool writeLog = true);

    // The backup menu item; disabled (no right, or a failed account-set
    // switch) the window closes without any question.
    QAction* backupAction() const { return XT_Backup; }

    // The answer of the three-way exit question.
    enum class ExitAnswer { Backup, Close, Stay };

protected:
    void closeEvent(QCloseEvent* event) override;
    // The exit question with a backup offer
    // "退出时备份数据吗(是-备份；否-不备份；取消-不退出)?" (Yes/No/Cancel, No preselected).
    virtual ExitAnswer askExitWithBackup();

private:
    bool FormCloseQuery();
    void FormClose();

    TFormDM& m_dm;
    Interaction& m_ui;
    QMdiArea* m_workArea;
    QAction* XT_Backup;
    QAction* XT_ZTQY;
    QLabel* m_panels[5] = {};
    bool m_shutDown = false;
};

} // namespace lc::shell
