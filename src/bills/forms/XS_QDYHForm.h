#pragma once

#include <QDialog>

#include <memory>

class QLineEdit;
class QPushButton;

namespace lc {
class DataGrid;
class Interaction;
class TFormDM;
} // namespace lc

namespace lc::bills {

class SaleSignOff;
class SalesBill;

// 店长签单优惠: a store manager re-prices the lines of a saved sale (original
// price, discount, price or amount; the bill's pricing engine keeps each line
// consistent, the footers sum quantity and amount) and signs with code and
// password. The signer is typed (a code or part of a login name, the store's
// employees only) or picked with btYG; SaleSignOff checks the signer and
// saves the prices with QDR. 退出 drops the changes. The discount column
// has up/down buttons; 表栏[&B] sets the dialog's own column layout. All rules are
// SaleSignOff's.
class TFormXS_QDYH : public QDialog {
    Q_OBJECT
public:
    TFormXS_QDYH(TFormDM& dm, Interaction& ui, SalesBill& sale, QWidget* parent = nullptr);
    ~TFormXS_QDYH() override;

    DataGrid* lines() const { return DBGridEh1; }
    SaleSignOff& signOff() { return *m_signOff; }
    void BitBtn1Click(); // 确认[&O]
    void BitBtn2Click(); // 退出[&E]
    void btYGClick();
    void tbSZBLClick(); // 表栏[&B]: the dialog's column layout
    void Edit_UserCodeExit();

    void reject() override;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    TFormDM& m_dm;
    Interaction& m_ui;
    std::unique_ptr<SaleSignOff> m_signOff;
    bool m_codeChanged = false;
    DataGrid* DBGridEh1 = nullptr;
    QLineEdit* Edit_UserCode = nullptr;
    QPushButton* btYG = nullptr;
    QLineEdit* Edit_UserName = nullptr;
    QLineEdit* Edit_Password = nullptr;
};

} // namespace lc::bills
