#pragma once

#include <QDialog>

class QComboBox;
class QTableWidget;

namespace lc::db {
class Database;
}

namespace lc::books {

// 调阅记账凭证: the vouchers stamped with one number (a bill's PZH), read-only;
// the list chooses the voucher whose lines the grid shows, with their sums.
class TFormCX_JZPZ : public QDialog {
    Q_OBJECT
public:
    TFormCX_JZPZ(db::Database& db, const QString& number, QWidget* parent = nullptr);

    QComboBox* ComboBox_ID = nullptr;
    QTableWidget* DBGridEh1 = nullptr;

    void ComboBox_IDChange();
    // Chooses the voucher `id` in the list (added when the number did not
    // list it: a voucher without a number).
    void showVoucher(const QString& id);

private:
    db::Database& m_db;
};

} // namespace lc::books
