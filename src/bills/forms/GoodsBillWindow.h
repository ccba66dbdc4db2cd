#pragma once

#include "bills/LineEntry.h"
#include "bills/forms/BillLayout.h"
#include "bills/forms/BillWindow.h"
#include "bills/forms/HeaderBinder.h"

#include <QHash>

#include <exception>

class QComboBox;

namespace lc::bills {

// The frame of every bill window with goods lines: it takes the window's
// declared layout (grid columns, header inputs) and binds the line entry
// service to the grid: typed goods (SPBM), colour (YSBM), serial (CHKH) and
// line supplier (DWBM), their column buttons, the hot keys 402 (goods
// picker), 403 (colour list), 405 (serial dialog), the import button. The
// rules are the service's; the window keeps layout and binding only.
class TGoodsBillWindow : public TBillWindow {
    Q_OBJECT
public:
    TGoodsBillWindow(TFormDM& dm, Interaction& ui, const BillDescriptor& descriptor, const BillLayout& layout,
                     QWidget* parent = nullptr);

    LineEntry& lineEntry() { return m_entry; }
    // A header input of the layout by its field ("CKBM"), null when none.
    QComboBox* headerCombo(const QString& field) const { return m_headerCombos.value(field); }

    // The column buttons and hot keys (public for tests).
    void pickGoodsClick();
    void pickColourClick();
    void inputSerialsClick();
    void pickSupplierClick();
    // "导入[&I]": lines from a sheet, completed from the goods and colours.
    void tbImportClick();

protected:
    // Runs an action with its failures (database errors) shown.
    void run(const std::function<void()>& action);
    void prepareGrid() override;
    void runHotKey(const QString& action) override;

private:
    void buildHeader();
    void bindEntryColumns();
    void headerChosen(const BillHeaderField& field, QComboBox* combo);
    // A typed entry with its failures shown; false refuses it.
    bool typed(const std::function<bool()>& entry);
    // A column button or hot key on an editable bill, the cell in edit closed first.
    void lineAction(bool workingLine, const std::function<void(int row)>& action);
    void showError(const std::exception& e);
    void focusWanted(int row, const QString& field);

    BillLayout m_layout;
    LineEntry m_entry;
    QHash<QString, QComboBox*> m_headerCombos;
};

} // namespace lc::bills
