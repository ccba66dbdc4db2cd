#pragma once

#include <QDialog>

#include <memory>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

namespace lc {
class DataGrid;
class Interaction;
class TFormDM;
class WindowHost;
} // namespace lc

namespace lc::frontdesk {

class ShiftHandover;

// 交接班单: a thin view over ShiftHandover. The summary (开单情况) and the
// method lines (结算情况), the cash (本班现金), the receiver and his password
// (身份验证) and the buttons 确认交班, 打印交(接)班单, the three shift views,
// 删除挂单, 格式 and 退出. Closed after a handover it hands the program to the
// receiver and ends accepted.
class TFormXS_JBD : public QDialog {
    Q_OBJECT
public:
    // CreateForDesk: `desk` is the label of the log texts ("后台").
    TFormXS_JBD(TFormDM& dm, Interaction& ui, const QString& desk, WindowHost* host = nullptr,
                QWidget* parent = nullptr);
    ~TFormXS_JBD() override;

    ShiftHandover& shift() { return *m_shift; }

    void btJBClick();
    void btPrintClick();
    void btGSClick();
    void btSCGDClick();
    void btJBJLClick();
    void btDJMXClick();
    void btSPMXClick();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void done(int result) override;

private:
    void bindMoney(QLineEdit* box, const QString& field);
    bool commitTyped();
    void showHeader();

    TFormDM& m_dm;
    Interaction& m_ui;
    QString m_desk;
    WindowHost* m_host;
    std::unique_ptr<ShiftHandover> m_shift;
    bool m_built = false;
    bool m_handedOver = false;
    QList<std::pair<QLineEdit*, QString>> m_money;
    QLineEdit* Edit_ID = nullptr;
    QLineEdit* DBEdit_RQ = nullptr;
    QLineEdit* DBEdit_BZ = nullptr;
    DataGrid* DBGridEh1 = nullptr;
    DataGrid* DBGridEh2 = nullptr;
    QLineEdit* DBEdit_CSJE = nullptr;
    QLineEdit* DBEdit_YYJE = nullptr;
    QLineEdit* DBEdit_QXJE = nullptr;
    QLineEdit* DBEdit_LCXJ = nullptr;
    QComboBox* DBLookupComboboxEh_GBR = nullptr;
    QLineEdit* DBEdit_GBR = nullptr;
    QLineEdit* Edit_Password = nullptr;
    QPushButton* btJB = nullptr;
    QPushButton* btPrint = nullptr;
    QCheckBox* CheckBox1 = nullptr;
    QPushButton* btJBJL = nullptr;
    QPushButton* btDJMX = nullptr;
    QPushButton* btSPMX = nullptr;
    QPushButton* btSCGD = nullptr;
    QPushButton* btGS = nullptr;
    QPushButton* btTC = nullptr;
};

} // namespace lc::frontdesk
