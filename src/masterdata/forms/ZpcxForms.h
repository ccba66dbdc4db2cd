#pragma once
// "赠品促销方案" (a modal dialog over the promotions in use, with the pages
// of a single-goods and a combined promotion) and "赠品促销管理" (a child
// window: which goods belong to a promotion). The rules are GiftPromotions'.

#include "masterdata/forms/CodeTableForm.h"

#include <QWidget>

#include <memory>

class QComboBox;
class QLineEdit;
class QPushButton;
class QTabBar;
class QTabWidget;

namespace lc {

class CategoryTreeView;
class GiftPromotionList;
class PromotionGoodsManager;

class TFormZL_ZPCX : public TFormCodeTable {
    Q_OBJECT
public:
    TFormZL_ZPCX(TFormDM& dm, Interaction& ui, QWidget* parent = nullptr);

    GiftPromotionList& promotions() { return *m_promotions; }
    QTabWidget* pages() const { return PageControl1; }

    // The gift code typed: one match is taken, several are offered.
    void giftCodeEntered(const QString& text);
    // The gift colour typed: code, name or initials naming one colour take
    // it; none or several open the colour picker on the text.
    void giftColourEntered(const QString& text);
    void btChoiceCodeClick();
    void btChoiceColorClick();
    void btClearClick();

private:
    QLineEdit* addEdit(QWidget* page, const QString& field, bool readOnly = false);
    void showCurrentRow();
    void editFinished(QLineEdit* edit, const QString& field);
    int row() const;

    GiftPromotionList* m_promotions;
    QTabWidget* PageControl1;
    QList<std::pair<QLineEdit*, QString>> m_edits;
};

class TFormZpcxManager : public QWidget {
    Q_OBJECT
public:
    TFormZpcxManager(TFormDM& dm, Interaction& ui, QWidget* parent = nullptr);
    ~TFormZpcxManager() override;

    PromotionGoodsManager& manager() { return *m_manager; }
    QComboBox* promotionBox() const { return DBLookupComboboxEh_FA; }
    QTabBar* tabs() const { return TC; }
    DataGrid* grid() const { return DBGridEh1; }
    CategoryTreeView* tree() const { return tv_lb; }

    void btHZClick();
    void btAddOrMoveAllClick();
    void btModifyClick();

private:
    void loadPromotions();
    void promotionChosen();
    void tabChanged(int tab);
    void moveCurrent();

    TFormDM& m_dm;
    Interaction& m_ui;
    std::unique_ptr<PromotionGoodsManager> m_manager;
    void applyConditions();

    QComboBox* DBLookupComboboxEh_FA;
    QTabBar* TC;
    QWidget* m_conditionPanel;
    QComboBox* ComboBox_FilterItems;
    QLineEdit* Edit_FilterContent;
    QList<std::pair<QComboBox*, QLineEdit*>> m_conditions;
    QPushButton* btAddOrMoveAll;
    DataGrid* DBGridEh1;
    CategoryTreeView* tv_lb;
};

} // namespace lc
