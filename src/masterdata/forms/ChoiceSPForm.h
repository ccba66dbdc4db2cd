#pragma once
// "<<商品资料>>选择": the goods picker of chooseGoods (TFormChoiceSP, a small
// goods editor as well) and the read-only goods-with-stock picker of
// chooseStockGoods (TFormChoiceSP_KC). One panel serves both: category tree,
// search, paged grid with the tick column "选择", "选中[&O]", the row menu.
// The rules are GoodsPickList's, StockGoodsPickList's and TickedCodes'.

#include "core/Pickers.h"
#include "masterdata/GoodsPickers.h"
#include "masterdata/forms/ListWindowBase.h"

#include <QDialog>

class QAction;
class QCheckBox;
class QMenu;
class QPushButton;

namespace lc {

class GoodsPickPanel : public ListWindowBase {
    Q_OBJECT
public:
    // The goods picker (editable; add-new mode without pager).
    GoodsPickPanel(TFormDM& dm, Interaction& ui, const GoodsRequest& request, QWidget* parent = nullptr);
    // The goods-with-stock picker (read-only).
    GoodsPickPanel(TFormDM& dm, Interaction& ui, const StockGoodsRequest& request, QWidget* parent = nullptr);
    ~GoodsPickPanel() override;

    bool singleChoice() const { return m_single; }
    const TickedCodes& ticks() const { return m_ticks; }
    // Ticks or unticks the row's goods (the check column's click).
    void toggleRow(int row);
    // "选中[&O]": the ticked codes, else the current one (a new or changed
    // current row of the goods picker is saved first, so a bill never gets
    // an unsaved code). Nothing without a code.
    void tbChoiceClick();
    void spChoiceAllClick();
    void spRemoveAllClick();
    void sbCopyClick();
    void sbPasteClick();
    const QStringList& choice() const { return m_choice; }

    QPushButton* chooseAllButton() const { return m_all; }
    QPushButton* removeAllButton() const { return m_none; }
    QPushButton* pasteButton() const { return m_paste; }
    QCheckBox* doubleClickChooses() const { return m_doubleClick; }
    QMenu* rowMenu() const { return m_menu; }

Q_SIGNALS:
    void chosen();
    void exitRequested();

protected:
    void loadTree() override;
    void exitWindow() override { Q_EMIT exitRequested(); }

private:
    GoodsPickPanel(TFormDM& dm, Interaction& ui, std::unique_ptr<GoodsList> list, Setup setup, bool single,
                   bool stock, bool addNew);
    void showTicks();
    QString currentCode();

    GoodsList& m_goods;
    bool m_single;
    bool m_stock;
    TickedCodes m_ticks;
    QStringList m_choice;
    QPushButton* m_all = nullptr;
    QPushButton* m_none = nullptr;
    QPushButton* m_paste = nullptr;
    QCheckBox* m_doubleClick = nullptr;
    QMenu* m_menu = nullptr;
    bool m_filling = false;
};

// The modal windows around the panel.
class TFormChoiceSP : public QDialog {
    Q_OBJECT
public:
    TFormChoiceSP(TFormDM& dm, Interaction& ui, const GoodsRequest& request, QWidget* parent = nullptr);
    TFormChoiceSP(TFormDM& dm, Interaction& ui, const StockGoodsRequest& request, QWidget* parent = nullptr);
    GoodsPickPanel* panel() const { return m_panel; }
    void done(int result) override;

private:
    void wrap();
    GoodsPickPanel* m_panel;
};
using TFormChoiceSP_KC = TFormChoiceSP;

// Fills the goods and stockGoods slots of the picker services.
void registerGoodsPickers(PickerWindows& pickers, TFormDM& dm);

} // namespace lc
