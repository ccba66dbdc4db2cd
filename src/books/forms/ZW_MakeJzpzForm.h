#pragma once

#include <QDialog>

class QDateEdit;
class QLabel;
class QPushButton;
class QTableWidget;

namespace lc {
class Interaction;
class TFormDM;
} // namespace lc

namespace lc::books {

struct KindOutcome;
class VoucherGenerator;

// 编制记账凭证: the bookable kinds with their ticks, the make date and the
// last make date; 编制 books the ticked kinds, 反编制 takes back the last
// make date's vouchers of the ticked kinds (VoucherGenerator).
class TFormZW_MakeJzpz : public QDialog {
    Q_OBJECT
public:
    TFormZW_MakeJzpz(TFormDM& dm, Interaction& ui, QWidget* parent = nullptr);

    QDateEdit* DateTimePicker_rq1 = nullptr; // 编制日期
    QDateEdit* DateTimePicker_rq2 = nullptr; // 上次编制日期 (shown only)
    QTableWidget* DBGridEh1 = nullptr;       // 单据名称, 选择
    QLabel* lbTS = nullptr;
    QPushButton* btJG = nullptr;
    QPushButton* btFJG = nullptr;
    QPushButton* BitBtn1 = nullptr; // 全选
    QPushButton* BitBtn2 = nullptr; // 全撤
    QPushButton* btExit = nullptr;

    void btJGClick();
    void btFJGClick();
    void setAllTicks(bool on);
    QStringList tickedKinds() const;

private:
    void showLastMakeDate();
    void report(const QList<KindOutcome>& outcomes);
    void run(const QDate& date, const QString& label,
             QList<KindOutcome> (VoucherGenerator::*step)(const QDate&, const QStringList&));

    TFormDM& m_dm;
    Interaction& m_ui;
};

} // namespace lc::books
