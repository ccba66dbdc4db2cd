#pragma once

#include "stock/forms/StockBillWindow.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

namespace lc {
class DataGrid;
class RecordSet;
} // namespace lc

namespace lc::stock {

// 盘点单: book against counted quantity of one warehouse; the two counting
// procedures (the preparation rows, or the book with the counted quantities
// typed), the selection and the missed-goods list.
class TFormKC_PDD : public TStockBillWindow {
    Q_OBJECT
public:
    TFormKC_PDD(TFormDM& dm, Interaction& ui, QWidget* parent = nullptr);
    ~TFormKC_PDD() override;

    void btPdzbbClick();
    void btGenerate1Click();
    void btGenerate2Click();
    void choice(bool value);
    void sbLPSPClick();
    QString valuationField() const { return m_valuation; }

protected:
    void runHotKey(const QString& action) override;

private:
    QString m_valuation;
    QPushButton* btPdzbb = nullptr;
    QPushButton* btGenerate1 = nullptr;
    QPushButton* btGenerate2 = nullptr;
    QComboBox* DBLookupComboboxEh_LB = nullptr;
    QLineEdit* Edit_HWBH = nullptr;
    QCheckBox* cbFKC = nullptr;
    QCheckBox* cbCheckBook = nullptr;
};

// 登记盘点准备表: the preparation rows of one warehouse (scan box, quantity
// box, the data-collector import, the missed goods).
class TFormKC_Pdzbb : public QDialog {
    Q_OBJECT
public:
    TFormKC_Pdzbb(TFormDM& dm, Interaction& ui, const QString& warehouse, const QString& warehouseName,
                  QWidget* parent = nullptr);
    RecordSet& rows() { return *SQL_ZB; }

    void tbSaveClick();
    void BitBtn1Click(); // 清空
    void BitBtn2Click(); // 导入盘点机数据
    void BitBtn3Click(); // 查看漏盘商品
    void scan(const QString& text);
    void pickGoods();     // the goods picker on the goods-code column
    void tbHotKeyClick(); // the window's keys

protected:
    void reject() override;

private:
    void focusGoodsColumn();

    TFormDM& m_dm;
    Interaction& m_ui;
    QString m_warehouse;
    RecordSet* SQL_ZB = nullptr;
    DataGrid* DBGridEh1 = nullptr;
    QLineEdit* Edit_TM = nullptr;
    QLineEdit* Edit_SL = nullptr;
};

// 漏盘商品明细表: of the preparation rows (no bill number) or of a count bill.
class TFormKC_LPMX : public QDialog {
    Q_OBJECT
public:
    TFormKC_LPMX(TFormDM& dm, Interaction& ui, const QString& warehouse, const QString& billNo,
                 QWidget* parent = nullptr);
    RecordSet& rows() { return *SQL_ZB; }
    void tbHZClick();

private:
    TFormDM& m_dm;
    Interaction& m_ui;
    QString m_warehouse;
    QString m_billNo;
    RecordSet* SQL_ZB = nullptr;
    DataGrid* DBGridEh1 = nullptr;
    QComboBox* DBLookupComboboxEh_LB = nullptr;
    QLineEdit* Edit_HWBH = nullptr;
};

} // namespace lc::stock
