#pragma once

#include <QDialog>

class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace lc {
class Interaction;
class TFormDM;
} // namespace lc

namespace lc::books {

// 月末结转损益: closes the current period's profit-and-loss accounts onto
// 本年利润 and moves to the next period, or cancels the previous period's
// carry-forward (ProfitCarryForward). Both buttons need the enabled account
// set (until then the dialog says so under them); the main window shows the
// new period when the dialog closes.
class TFormZW_JZ : public QDialog {
    Q_OBJECT
public:
    TFormZW_JZ(TFormDM& dm, Interaction& ui, QWidget* parent = nullptr);

    QComboBox* ComboBox1 = nullptr;   // 凭证字
    QLineEdit* Edit1 = nullptr;       // 摘要
    QLineEdit* Edit2 = nullptr;       // 会计年度
    QLineEdit* Edit3 = nullptr;       // 会计期间
    QDateEdit* DateTimePicker1 = nullptr; // 结转日期
    QPlainTextEdit* Memo1 = nullptr;
    QPushButton* BitBtn1 = nullptr;   // 开始结转本期损益
    QPushButton* BitBtn2 = nullptr;   // 取消上期损益结转
    QLabel* lbState = nullptr;        // why the buttons are disabled (set not enabled)

    // The text shown while the account set is not enabled.
    static QString notEnabledText();

    void BitBtn1Click();
    void BitBtn2Click();

private:
    void fillFields();
    // The account set is enabled and the user holds the right JZSY (a
    // refusal is shown).
    bool mayCarryForward();

    TFormDM& m_dm;
    Interaction& m_ui;
};

} // namespace lc::books
