#pragma once

#include "bills/OpeningAccounts.h"
#include "bills/forms/BillWindow.h"

class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace lc::bills {

// 期初会计科目余额单: the opening balance of every account; amounts are typed
// on leaf accounts and summed up the tree; a trial balance compares assets
// with liabilities and equity.
class TFormQC_KMD : public TBillWindow {
    Q_OBJECT
public:
    TFormQC_KMD(TFormDM& dm, Interaction& ui, QWidget* parent = nullptr);

    // "试算平衡(&P)": the four boxes, then the verdict (only with `tell`).
    TrialBalance ButtonTestClick(bool tell = true);
    // "提取数据(&T)": the current first-level account's amounts from the
    // approved opening partner or stock bills.
    void btGetDataClick();
    // The fetch button follows the current line.
    void SQL_MXAfterScroll();
    // The tree: loading a node's child accounts; selecting one makes its line
    // current (appending it when the bill has none).
    void tv_kmClick(QTreeWidgetItem* item);
    void tv_kmChange(QTreeWidgetItem* item);

    QTreeWidget* tv_km = nullptr;
    QPushButton* btGetData = nullptr;
    QPushButton* ButtonTest = nullptr;
    QLineEdit* Edit_ZC = nullptr;
    QLineEdit* Edit_FZ = nullptr;
    QLineEdit* Edit_QY = nullptr;
    QLineEdit* Edit_CE = nullptr;

protected:
    void prepareGrid() override;
    void runHotKey(const QString& action) override;

private:
    void buildTree();
};

} // namespace lc::bills
