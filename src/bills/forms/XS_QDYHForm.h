#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QTableWidget;

namespace lc {
class Interaction;
class TFormDM;
} // namespace lc

namespace lc::bills {

class SalesBill;

// 店长签单优惠: a store manager re-prices the lines of a saved sale and signs
// with code and password (SalesBill::signOff checks the signer and saves the
// prices with QDR). 退出 drops the changes.
class TFormXS_QDYH : public QDialog {
    Q_OBJECT
public:
    TFormXS_QDYH(TFormDM& dm, Interaction& ui, SalesBill& sale, QWidget* parent = nullptr);

    QTableWidget* lines() const { return DBGridEh1; }
    void BitBtn1Click(); // 确认[&O]

private:
    TFormDM& m_dm;
    Interaction& m_ui;
    SalesBill& m_sale;
    QTableWidget* DBGridEh1 = nullptr;
    QLineEdit* Edit_UserCode = nullptr;
    QLabel* Edit_UserName = nullptr;
    QLineEdit* Edit_Password = nullptr;
};

} // namespace lc::bills
