#pragma once
// The window both label queues share ("商品价签打印" TFormPrintJQ in
// PrintJQForm.h, "商品条码打印" TFormPrintTM in PrintTMForm.h): tool bar, warehouse and category boxes, the
// fill buttons, the queue grid and its navigator. The rules are LabelQueue's.

#include "masterdata/PriceLabels.h"

#include <QWidget>

#include <memory>

class QCheckBox;
class QComboBox;
class QPrinter;
class QPushButton;

namespace lc {

class DataGrid;
class HotKeyFilter;
class Interaction;
class ListToolBar;
class RecordNavigator;
class TFormDM;

class LabelWindow : public QWidget {
    Q_OBJECT
public:
    LabelWindow(TFormDM& dm, Interaction& ui, LabelKind kind, QWidget* parent = nullptr);
    ~LabelWindow() override;

    LabelQueue& queue() { return *m_queue; }
    DataGrid* grid() const { return DBGridEh1; }
    // Printing without a preview goes to this printer instead of the default one (tests).
    void setPrinter(QPrinter* printer) { m_printer = printer; }

    void tbSaveClick();
    void tbDeleteClick();
    void tbPrintClick();
    void tbPrintFormatClick();
    void tbGenerateClick();
    void tbSZBLClick();
    void tbHotKeyClick();
    void btGenerateClick();
    void btReferenceClick();
    // The window's hot-key commands (402 goods picker, picture, search, 801 delete the line).
    void runHotKey(int command);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void focusGoodsCell(int row);
    void showPicture();

    TFormDM& m_dm;
    Interaction& m_ui;
    std::unique_ptr<LabelQueue> m_queue;
    QPrinter* m_printer = nullptr;
    HotKeyFilter* m_hotKeys = nullptr;
    ListToolBar* m_toolBar;
    QComboBox* DBLookupComboboxEh_CK;
    QComboBox* DBLookupComboboxEh_LB;
    QCheckBox* CheckBox1;
    QPushButton* btGenerate;
    QPushButton* btReference = nullptr;
    DataGrid* DBGridEh1;
    RecordNavigator* DBNavigator1;
};

} // namespace lc
