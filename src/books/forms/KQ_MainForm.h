#pragma once

#include "books/Attendance.h"

#include <QDateTime>
#include <QDialog>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QStandardItemModel;
class QTimer;

namespace lc {
class Interaction;
class TFormDM;
} // namespace lc

namespace lc::books {

// 考勤管理: the attendance clock of the station's store. The clock box shows
// the server's time, read every second; the shift nearest to the time is
// preselected when the window opens and whenever the sign type changes.
// "签到(&Q)" hands the inputs to AttendanceClock::sign with the fingerprint
// check (masterdata's verifyFingerprint); the buttons open the record list,
// the summary and the shift list.
class TFormKQ_Main : public QDialog {
    Q_OBJECT
public:
    TFormKQ_Main(TFormDM& dm, Interaction& ui, QWidget* parent = nullptr);
    ~TFormKQ_Main() override;

    AttendanceClock& clock() { return m_clock; }
    // The code of the shift the shift box shows ("" when none).
    QString shiftCode() const;
    void selectShift(const QString& code);

    QLineEdit* Edit_Time = nullptr;                 // 签到时间
    QComboBox* DBLookupComboboxEh_BC = nullptr;     // 签到班次
    QLineEdit* Edit_BM = nullptr;                   // 工号
    QLineEdit* Edit_MC = nullptr;                   // 姓名
    QRadioButton* RB_SB = nullptr;                  // 上班签到
    QRadioButton* RB_XB = nullptr;                  // 下班签到
    QCheckBox* CB_KG = nullptr;                     // 旷工(F4)
    QCheckBox* CB_QJ = nullptr;                     // 请假(F5)
    QComboBox* ComboBox_SY = nullptr;               // 请假事由
    QLineEdit* Edit_BZ = nullptr;                   // 备注
    QPushButton* btSignIn = nullptr;                // 签到(&Q)
    QPushButton* BitBtn1 = nullptr;                 // 考勤记录
    QPushButton* BitBtn2 = nullptr;                 // 考勤汇总
    QPushButton* BitBtn3 = nullptr;                 // 班次设置
    QPushButton* btExit = nullptr;                  // 退    出

    void btSignInClick();
    void BitBtn1Click();
    void BitBtn2Click();
    void BitBtn3Click();
    // One tick of the clock (skipped while the last one still runs).
    void tick();

private:
    void fillShifts();
    void preselect();
    void numberEdited();
    void numberLeft();
    void leaveToggled(bool on);
    SignType signType() const;

    TFormDM& m_dm;
    Interaction& m_ui;
    AttendanceClock m_clock;
    QStandardItemModel* m_shiftModel = nullptr;
    QTimer* m_timer = nullptr;
    QDateTime m_time; // the clock's last reading
    bool m_busy = false;
};

} // namespace lc::books
