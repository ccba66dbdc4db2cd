#pragma once
// The category windows: the categories of the node chosen in the tree, in a
// grid with the record navigator, built on CategoryWindow; "商品类别"
// (TFormZL_SPLB) adds the push of margins, commission rates and points rules
// to the goods; "往来单位类别" (TFormZL_DWLB) one tree per partner kind.
// The rules are those of GoodsCategories and PartnerCategories.

#include "masterdata/forms/CategoryWindow.h"

class QTabBar;

namespace lc {

class GoodsCategories;
class PartnerCategories;

class TFormZL_SPLB : public CategoryWindow {
    Q_OBJECT
public:
    TFormZL_SPLB(TFormDM& dm, Interaction& ui, QWidget* parent = nullptr);

    GoodsCategories& categories();
    void tbUpdateClick();
};

class TFormZL_DWLB : public CategoryWindow {
    Q_OBJECT
public:
    TFormZL_DWLB(TFormDM& dm, Interaction& ui, QWidget* parent = nullptr);

    PartnerCategories& categories();
    QTabBar* kinds() const { return TC; }
    // The tab of a partner kind (1..4): its tree and its top level.
    void showKind(int kind);

protected:
    void loadTree() override;
    void expandCurrent() override;
    QString exportTitle() const override;

private:
    QTabBar* TC;
};

} // namespace lc
