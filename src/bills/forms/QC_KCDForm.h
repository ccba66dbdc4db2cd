#pragma once

#include "bills/forms/BillWindow.h"

#include <exception>

namespace lc::bills {

// 期初商品库存单: the opening stock of one warehouse.
class TFormQC_KCD : public TBillWindow {
    Q_OBJECT
public:
    TFormQC_KCD(TFormDM& dm, Interaction& ui, QWidget* parent = nullptr);

    // The warehouse chosen: it becomes the operator's default warehouse.
    void DBLookupComboboxEh_CKKeyValueChanged();
    // Goods code entered into a line: typed text is looked up by bar code,
    // code or initials; a code from the picker by code. Returns whether the
    // line took the goods.
    bool SQL_MXSPBMSetText(int row, const QString& text, bool fromPicker);
    // The goods column's button: the goods picker; each chosen code goes into
    // a line of its own.
    void DBGridEh1Columns1EditButtonClick();

    // Colour typed into a line: looked up by code, name or initials; one
    // match is taken, anything else opens the colour list. False when the
    // entry was refused (the cell stays in edit for another try).
    bool SQL_MXYSBMSetText(int row, const QString& text);
    // The colour column's button: the colour list without a preset text.
    void DBGridEh1Columns5EditButtonClick();
    // Serial or card number typed into a line.
    bool SQL_MXCHKHSetText(int row, const QString& text);
    // The serial input for the current line: the first number stays on the
    // line, every further one gets a copy of the line with quantity 1.
    void InputCHKH();
    // The serial column's button.
    void DBGridEh1Columns8EditButtonClick() { InputCHKH(); }
    // Supplier typed (by code or initials) or chosen (by code); an empty
    // entry empties it. False when refused.
    bool SQL_MXDWBMSetText(int row, const QString& text, bool fromPicker);
    // The supplier column's button: the partner picker for suppliers.
    void DBGridEh1Columns12EditButtonClick();
    // "导入[&I]": lines from a sheet, completed from the goods and colours.
    void tbImportClick();

protected:
    void readHeader() override;
    void prepareGrid() override;
    void runHotKey(const QString& action) override;

private:
    void takeGoods(int row, const RecordRow& goods);
    void takeColour(int row, const QString& code, const QString& name);
    void inputSerialsForLine(int row);
    // "请先输入[商品编码]！" for a line without goods, then the goods column.
    bool goodsMissing(int row);
    void completeImportedLines();
    // ZSL and ZJE from the lines, after lines were filled with the totals off.
    void recalcTotals();
    void showError(const std::exception& e);

    QComboBox* ComboBox_CK = nullptr;
};

} // namespace lc::bills
