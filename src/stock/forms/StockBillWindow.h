#pragma once

#include "bills/forms/GoodsBillWindow.h"

class QComboBox;

namespace lc::db {
class Database;
}

namespace lc::stock {

// The goods-category box of the stock windows ("DBLookupComboboxEh_LB"):
// the active categories as a tree, "全部" ('%') first and chosen.
QComboBox* goodsCategoryBox(QWidget* owner, db::Database& db);

// The window frame of the stock bills: the goods-bill window with the
// department and handler boxes after the kind's warehouse boxes (the handler
// list follows the department). Header names follow codes set by default.
class TStockBillWindow : public bills::TGoodsBillWindow {
    Q_OBJECT
public:
    TStockBillWindow(TFormDM& dm, Interaction& ui, const bills::BillDescriptor& descriptor,
                     const bills::BillLayout& layout, QWidget* parent = nullptr);

    QComboBox* departmentCombo() const { return DBLookupComboboxEh_BM; }
    QComboBox* handlerCombo() const { return DBLookupComboboxEh_JBR; }

protected:
    void runHotKey(const QString& action) override;
    // Inserts a widget into the header row before its closing stretch.
    void addHeaderWidget(QWidget* widget);

private:
    void fillHandlers(const QString& department);
    // The department's handlers with the bill's own, selected.
    void showHandlers();
    // A code set by default (no name yet) takes its name from its table.
    void nameDefaultCodes();
    void departmentChosen();
    void handlerChosen();

    QComboBox* DBLookupComboboxEh_BM = nullptr;
    QComboBox* DBLookupComboboxEh_JBR = nullptr;
};

} // namespace lc::stock
