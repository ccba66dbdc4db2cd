#pragma once

#include "core/Pickers.h"

#include <QDialog>

class QLineEdit;
class QPushButton;
class QToolButton;

namespace lc {

class DataGrid;
class RecordSet;

namespace bills {

// "从[采购入库单]中选取商品": the lines of one purchase receipt, each marked
// (选择) or not for label printing. "全选"/"全撤" mark all or none; "确定[&O]"
// writes the changed marks and returns the receipt number; the button beside
// the number box chooses the receipt in the reference-bill picker. Lines are
// neither added nor removed here. The rules are in bills/ReferenceBills.
class TFormCX_RKD : public QDialog {
    Q_OBJECT
public:
    explicit TFormCX_RKD(const PickerContext& ctx);
    ~TFormCX_RKD() override;

    // The receipt number the dialog closed with.
    QString number() const { return m_number; }
    RecordSet& records() const { return *SQL_MX; }

    // Leaving the number box with a number: its lines.
    void Edit_IDExit();
    // The picture button: the reference-bill picker over the receipts (mode 1).
    void btCKClick();
    void btAllClick();
    void btNoneClick();
    // "确定[&O]": nothing without a number; else the marks are written (a
    // database refusal is rolled back silently) and the dialog closes with OK.
    void btOKClick();

private:
    void loadLines(const QString& number);

    PickerContext m_ctx;
    QString m_number;
    QString m_loaded;
    bool m_loading = false;

    RecordSet* SQL_MX = nullptr;
    QLineEdit* Edit_ID = nullptr;
    QToolButton* btCK = nullptr;
    QPushButton* btAll = nullptr;
    QPushButton* btNone = nullptr;
    QPushButton* btOK = nullptr;
    QPushButton* btExit = nullptr;
    DataGrid* DBGridEh1 = nullptr;
};

} // namespace bills
} // namespace lc
