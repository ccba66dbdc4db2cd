#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;

namespace lc {

class Interaction;
class TFormDM;

namespace accountset {

// "账套启用状态设置": enables the account set (year and month of the first
// period) or cancels the enabling; the rules are AccountSetEnabling's.
class TFormZT_QY : public QDialog {
    Q_OBJECT
public:
    TFormZT_QY(TFormDM& dm, Interaction& ui, QWidget* parent = nullptr);

    QLineEdit* yearEdit() const { return Edit_QYND; }
    QLineEdit* monthEdit() const { return Edit_QYYF; }
    QLineEdit* currentMonthEdit() const { return Edit_DQYF; }
    QPushButton* actionButton() const { return btnAction; }
    QLabel* statusLabel() const { return lbStatus; }
    QTabWidget* tabs() const { return PageControl1; }

    void btnActionClick();

private:
    void showState();

    TFormDM& m_dm;
    Interaction& m_ui;
    QTabWidget* PageControl1;
    QWidget* m_enablePage;
    QWidget* m_cancelPage;
    QLineEdit* Edit_QYND;
    QLineEdit* Edit_QYYF;
    QLineEdit* Edit_DQYF;
    QLabel* lbStatus;
    QPushButton* btnAction;
    QPushButton* btnExit;
};

} // namespace accountset
} // namespace lc
