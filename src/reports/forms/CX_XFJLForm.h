#pragma once
// 客户消费记录 (TFormCX_XFJL): one partner's record of the year as a modal
// dialog, built once when it is made; the figures are ConsumptionRecord.h's.
#include "reports/ConsumptionRecord.h"

#include <QDialog>

class QLabel;
class QPlainTextEdit;
class QTableWidget;

namespace lc {
class TFormDM;
}

namespace lc::reports {

class TFormCX_XFJL : public QDialog {
    Q_OBJECT
public:
    TFormCX_XFJL(TFormDM& dm, const QString& partnerCode, QWidget* parent = nullptr);
    QTableWidget* bills() const { return DBGridEh1; }
    QTableWidget* lines() const { return DBGridEh2; }
    QLabel* consumption() const { return lbLJXF; }
    QPlainTextEdit* points() const { return Memo1; }
    QPlainTextEdit* card() const { return Memo2; }

private:
    void showLines(int row);

    TFormDM& m_dm;
    ConsumptionRecord m_record;
    QTableWidget* DBGridEh1 = nullptr;
    QTableWidget* DBGridEh2 = nullptr;
    QLabel* lbLJXF = nullptr;
    QPlainTextEdit* Memo1 = nullptr;
    QPlainTextEdit* Memo2 = nullptr;
};

// Makes the record the window behind "消费[&X]" of the sales windows and the
// member list's double-click.
void installConsumptionRecordWindow();

} // namespace lc::reports
