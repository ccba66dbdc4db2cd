#pragma once

#include <QWidget>

#include <functional>

class QAction;
class QComboBox;
class QDateEdit;
class QRadioButton;

namespace lc {

class DataGrid;
class Interaction;
class RecordSet;
class TFormDM;
class WindowHost;

namespace print {
class PrintJob;
}

namespace books {

// 凭证查询: the voucher headers of a date range, narrowed by voucher word
// and audit state (openVoucherList); prints the listed vouchers one by one
// from the current row with the voucher print format, exports the list,
// opens a voucher (the ellipsis of 凭证编号) or, on a double click, the bill
// it was generated from through the dispatcher.
class TFormZW_JzpzQuery : public QWidget {
    Q_OBJECT
public:
    TFormZW_JzpzQuery(TFormDM& dm, Interaction& ui, WindowHost* host, QWidget* parent = nullptr);

    RecordSet& list() const { return *m_list; }
    bool isListed() const { return m_listed; }

    void tbHZClick();
    void tbPrintClick();
    void tbPrintFormatClick();
    void tbDCClick();
    void openVoucherOfRow(int row);
    void DBGridEh1DblClick();

    // Where a prepared voucher printout goes (the preview or the printer);
    // tests take the jobs here.
    std::function<void(print::PrintJob& job, bool preview)> printOutput;

    QDateEdit* DateTimePicker1 = nullptr;
    QDateEdit* DateTimePicker2 = nullptr;
    QComboBox* ComboBox_sd = nullptr;
    QComboBox* ComboBox1 = nullptr; // 凭证字
    QRadioButton* RadioAll = nullptr;
    QRadioButton* RadioAudited = nullptr;
    QRadioButton* RadioUnaudited = nullptr;
    DataGrid* DBGridEh1 = nullptr;
    QAction* tbHZ = nullptr;
    QAction* tbPrint = nullptr;
    QAction* tbPrintFormat = nullptr;
    QAction* tbDC = nullptr;
    QAction* tbExit = nullptr;

private:
    void printVoucher(const QString& id, const QString& templateFile, bool preview);

    TFormDM& m_dm;
    Interaction& m_ui;
    WindowHost* m_host;
    RecordSet* m_list = nullptr;
    bool m_listed = false;
};

} // namespace books
} // namespace lc
