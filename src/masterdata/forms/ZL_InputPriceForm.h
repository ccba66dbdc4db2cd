#pragma once
// "分仓库(门店)商品售价设置": the sale prices of one goods item per warehouse
// or store, over StorePrices.

#include <QDialog>
#include <QVariantMap>

#include <memory>

class QPushButton;

namespace lc {

class DataGrid;
class Interaction;
class ListToolBar;
class RecordNavigator;
class StorePrices;
class TFormDM;

class TFormZL_InputPrice : public QDialog {
    Q_OBJECT
public:
    TFormZL_InputPrice(TFormDM& dm, Interaction& ui, QWidget* parent = nullptr);
    ~TFormZL_InputPrice() override;

    // CreateForGoods: the goods item's code, name and own prices (PFJ, LSJ,
    // HYJ, P1..P5); the caption names it and its rows open.
    void setGoods(const QString& code, const QString& name, const QVariantMap& prices);
    StorePrices& prices() { return *m_prices; }

    void tbSaveClick();
    void tbBLClick();

    void reject() override; // Esc and the close button ask about unsaved rows

private:
    TFormDM& m_dm;
    Interaction& m_ui;
    std::unique_ptr<StorePrices> m_prices;
    ListToolBar* m_toolBar;
    DataGrid* DBGridEh1;
    RecordNavigator* DBNavigator1;
    QPushButton* BitBtn1;
    QPushButton* BitBtn2;
};

} // namespace lc
