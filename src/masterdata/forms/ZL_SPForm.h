#pragma once
// "商品资料": the goods window. A category tree on the left; on the right
// the search bar, the paged grid of goods, the record navigator with row
// copy and paste, and the property pages below. Every rule is GoodsList's;
// this window binds the widgets to it.

#include "masterdata/forms/ListWindowBase.h"

#include <functional>
#include <memory>

class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;

namespace lc {

class DataGrid;
class GoodsList;

// The goods grid's columns as the goods window and the goods picker set
// them up: rows not in use in grey, the look-up buttons of PZMC, CDMC, PPMC
// and JLDW (`picked` runs after a pick), the attribute pick list, the
// editable titles.
void setUpGoodsGrid(DataGrid& grid, GoodsList& goods, const std::function<void()>& picked);
// "整行复制(&F)" and "整行粘贴(&N)" on the grid's current row; the copy
// returns whether a paste is possible now.
bool copyCurrentGoodsRow(DataGrid& grid, GoodsList& goods);
bool pasteCurrentGoodsRow(DataGrid& grid, GoodsList& goods);

class TFormZL_SP : public ListWindowBase {
    Q_OBJECT
public:
    TFormZL_SP(TFormDM& dm, Interaction& ui, WindowHost* host, QWidget* parent = nullptr);
    ~TFormZL_SP() override;

    GoodsList& goods();
    QTabWidget* pages() const { return PC; }
    QCheckBox* moreProperties() const { return CheckBox1; }
    QCheckBox* hideDisabled() const { return CheckBox2; }

    // The window's own commands (save, export, print, pinyin, layout, insert
    // and delete are the base's).
    void tbImportClick();
    void rbJCClick();
    void showStorePrices();
    void sbCopyClick();
    void sbPasteClick();

protected:
    void loadTree() override;
    void addCategory() override;
    void applyFilters() override;
    void saveSettings(IniFile& ini) override;
    void currentRowShown(int row) override;

private:
    void buildPages();

    QCheckBox* CheckBox1;
    QCheckBox* CheckBox2;
    QPushButton* sbCopy;
    QPushButton* sbPaste;
    QPushButton* spGHS;
    QTabWidget* PC;
    QLabel* m_promotionName = nullptr;
};

} // namespace lc
