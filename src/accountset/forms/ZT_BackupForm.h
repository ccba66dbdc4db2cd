#pragma once

#include "accountset/Backup.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace lc {

class Interaction;
class TFormDM;

namespace accountset {

// "数据备份": writes a backup of the open account set into a folder of this
// station (the program home's backup folder unless another is chosen) and
// logs it. The folder is kept in Default.ini when the window closes.
// Opened with mode BackupAtExitMode (the backup the exit question offers) it
// closes itself once a backup succeeded.
inline constexpr char BackupAtExitMode[] = "退出";

class TFormZT_Backup : public QDialog {
    Q_OBJECT
public:
    TFormZT_Backup(TFormDM& dm, Interaction& ui, QWidget* parent = nullptr);
    ~TFormZT_Backup() override;

    QLineEdit* fileNameEdit() const { return Edit_FileName; }
    QLineEdit* folderEdit() const { return Edit_Path; }
    QPushButton* backupButton() const { return btnBackup; }

    // "备份[&B]". A written backup's path is kept in the property "BackupFile".
    bool btnBackupClick();
    void setCloseAfterBackup(bool close) { m_closeAfterBackup = close; }

protected:
    void done(int result) override;

private:
    Interaction& m_ui;
    Backup m_backup;
    bool m_closeAfterBackup = false;
    QLineEdit* Edit_FileName;
    QLineEdit* Edit_Path;
    QPushButton* btnBackup;
    QPushButton* btnExit;
};

// "数据恢复": the backup log with ticks, deleting chosen backups and their
// files, and restoring the open account set from a chosen file.
class TFormZT_Restore : public QDialog {
    Q_OBJECT
public:
    TFormZT_Restore(TFormDM& dm, Interaction& ui, QWidget* parent = nullptr);
    ~TFormZT_Restore() override;

    QTableWidget* logGrid() const { return DBGrid1; }
    QLineEdit* fileEdit() const { return Edit_File; }
    // Whether a restore replaced the data during this window.
    bool restored() const { return m_restored; }

    void setTicked(int row, bool ticked);
    void tickAll(bool ticked);
    // "删除备份日志及文件[&D]".
    void btnDeleteClick();
    // "恢复[&H]".
    bool btnRestoreClick();

private:
    void readLog();

    Interaction& m_ui;
    Backup m_backup;
    QList<BackupLogRow> m_rows;
    QTableWidget* DBGrid1;
    QLineEdit* Edit_File;
    bool m_restored = false;
    bool m_filling = false;
};

} // namespace accountset
} // namespace lc
