#pragma once

#include "accountset/DataClearing.h"
#include "accountset/TableTransfer.h"

#include <QDialog>

#include <functional>

class QButtonGroup;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace lc {

class Interaction;
class TFormDM;
class WindowRegistry;

namespace accountset {

class TableChoicePanel;

// Shows the backup window of `registry` (TFormZT_Backup) modally; returns
// whether a backup was written while it was open.
bool runBackupWindow(const WindowRegistry& registry, TFormDM& dm, Interaction& ui, QWidget* parent);

// "账套数据清理": ticks tables by category or one by one, then empties them;
// and deletes disabled goods that nothing uses.
class TFormZT_Clear : public QDialog {
    Q_OBJECT
public:
    TFormZT_Clear(TFormDM& dm, Interaction& ui, QWidget* parent = nullptr);
    ~TFormZT_Clear() override;

    // What "开始[&K]" offers before clearing: by default the backup window
    // of the program's window registry.
    void setBackupOffer(std::function<bool()> offer) { m_backupOffer = std::move(offer); }

    TableChoicePanel* tablePanel() const { return m_panel; }
    QPushButton* startButton() const { return btnStart; }
    QPushButton* deleteGoodsButton() const { return btnDeleteGoods; }
    QProgressBar* progressBar() const { return ProgressBar1; }

    // "开始[&K]".
    bool btnStartClick();
    // "删除未启用且未在业务单据中使用的商品资料".
    void btnDeleteGoodsClick();

private:
    DataClearing m_clearing;
    TableChoice m_choice;
    std::function<bool()> m_backupOffer;
    TableChoicePanel* m_panel;
    QProgressBar* ProgressBar1;
    QPushButton* btnStart;
    QPushButton* btnDeleteGoods;
};

// "数据导入导出": copies chosen tables to files of a folder and back.
class TFormZT_InOut : public QDialog {
    Q_OBJECT
public:
    TFormZT_InOut(TFormDM& dm, Interaction& ui, QWidget* parent = nullptr);
    ~TFormZT_InOut() override;

    TableChoicePanel* tablePanel() const { return m_panel; }
    QLineEdit* folderEdit() const { return Edit_Path; }
    QButtonGroup* fileTypeGroup() const { return RadioGroup1; }
    QButtonGroup* operationGroup() const { return RadioGroup2; }
    QPushButton* startButton() const { return btnStart; }
    QProgressBar* progressBar() const { return ProgressBar1; }

    // "开始[&K]".
    bool btnStartClick();

protected:
    void done(int result) override;

private:
    TFormDM& m_dm;
    TableTransfer m_transfer;
    TableChoice m_choice;
    TableChoicePanel* m_panel;
    QLineEdit* Edit_Path;
    QButtonGroup* RadioGroup1;
    QButtonGroup* RadioGroup2;
    QProgressBar* ProgressBar1;
    QPushButton* btnStart;
};

} // namespace accountset
} // namespace lc
