#pragma once

#include "stock/CostAdjustment.h"

#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace lc {
class Interaction;
class TFormDM;
} // namespace lc

namespace lc::stock {

// 库存调整: one stock row edited directly (quantity, cost, amount, serial,
// colour); a change of quantity or cost recomputes the amount, a typed
// amount stays. The save needs the other right KCTZ and is logged.
class TFormKC_KCTZ : public QDialog {
    Q_OBJECT
public:
    TFormKC_KCTZ(TFormDM& dm, Interaction& ui, const StockRowKey& key, const QString& warehouseName,
                 const QString& goodsName, QWidget* parent = nullptr);

    bool loaded() const { return m_loaded; }
    // true once a save went through (the caller's list is out of date then)
    bool saved() const { return m_saved; }
    void BitBtn1Click(); // 保存

private:
    void recomputeAmount();
    StockRowValues values() const;

    TFormDM& m_dm;
    Interaction& m_ui;
    StockRowKey m_key;
    bool m_loaded = false;
    bool m_saved = false;
    QComboBox* DBLookupComboboxEh_YS = nullptr;
    QLabel* Label_YSMC = nullptr;
    QLineEdit* DBEdit_CHKH = nullptr;
    QLineEdit* DBEdit_KCSL = nullptr;
    QLineEdit* DBEdit_CBJJ = nullptr;
    QLineEdit* DBEdit_KCJE = nullptr;
};

} // namespace lc::stock
