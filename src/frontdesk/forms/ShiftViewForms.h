#pragma once
// The shift views (frontdesk/ShiftViews.h), each a modal window made per
// use: 交接班记录 (TFormXS201), 单据明细表 (TFormXS202), 商品明细表 (TFormXS203)
// and the settlement lines of one handover (TFormXS204). None writes.

#include <QDialog>

#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QRadioButton;
class QToolBar;

namespace lc {
class DataGrid;
class Interaction;
class RecordSet;
class TFormDM;
class WindowHost;
} // namespace lc

namespace lc::frontdesk {

// The frame the four share: a tool bar, the grid over its record set,
// printing (the shown rows as a table) and export, Esc closes.
class ShiftViewWindow : public QDialog {
    Q_OBJECT
public:
    RecordSet& rows() { return *m_rows; }
    DataGrid* grid() const { return DBGridEh1; }

    void tbPrintClick();
    void tbDCClick();

protected:
    ShiftViewWindow(TFormDM& dm, Interaction& ui, const QString& caption, QWidget* parent);
    ~ShiftViewWindow() override;
    QAction* addTool(const char* name, const QString& caption);
    void finishTools(); // 打印, 导出, 退出
    void showRows(const QStringList& sums, const QString& labelField = QStringLiteral("ID"));
    // Runs a list's build; a database error is shown and leaves the old rows.
    bool run(const std::function<void()>& build);
    virtual QString pageHeader() const { return {}; }
    virtual bool landscape() const { return false; }
    virtual bool built() const { return true; }

    TFormDM& m_dm;
    Interaction& m_ui;
    std::unique_ptr<RecordSet> m_rows;
    QToolBar* m_tools = nullptr;
    DataGrid* DBGridEh1 = nullptr;
};

// 交接班记录: the handover bills of a period and store; 打开 shows a bill's
// settlement lines.
class TFormXS201 : public ShiftViewWindow {
    Q_OBJECT
public:
    TFormXS201(TFormDM& dm, Interaction& ui, QWidget* parent = nullptr);
    void tbHZClick();
    void tbOpenClick();

protected:
    QString pageHeader() const override;
    bool landscape() const override { return true; }

private:
    QComboBox* ComboBox_sd = nullptr;
    QDateEdit* DateTimePicker1 = nullptr;
    QDateEdit* DateTimePicker2 = nullptr;
    QComboBox* DBLookupComboBox_CK = nullptr;
};

// 单据明细表: the operator's sales, returns or top-ups of the shift or of
// today; a double click opens the bill in its own window.
class TFormXS202 : public ShiftViewWindow {
    Q_OBJECT
public:
    TFormXS202(TFormDM& dm, Interaction& ui, WindowHost* host = nullptr, QWidget* parent = nullptr);
    void tbHZClick();
    void RadioGroup2Click();
    void DBGridEh1DblClick();

protected:
    bool built() const override { return m_built; }

private:
    int kind() const;
    WindowHost* m_host;
    bool m_built = false;
    int m_shownKind = 0;
    QRadioButton* m_unhanded = nullptr;
    QRadioButton* m_today = nullptr;
    QList<QRadioButton*> m_kinds;
    QCheckBox* CheckBox1 = nullptr;
};

// 商品明细表: the goods of the shift or of today with net sales, cost,
// margin and margin rate, filtered by category and brand.
class TFormXS203 : public ShiftViewWindow {
    Q_OBJECT
public:
    TFormXS203(TFormDM& dm, Interaction& ui, QWidget* parent = nullptr);
    void tbHZClick();

protected:
    bool landscape() const override { return true; }

private:
    QRadioButton* m_unhanded = nullptr;
    QRadioButton* m_today = nullptr;
    QComboBox* m_category = nullptr;
    QComboBox* m_brand = nullptr;
};

// 交(接)班单结算情况: the settlement lines of one handover (CreateForBill).
class TFormXS204 : public ShiftViewWindow {
    Q_OBJECT
public:
    TFormXS204(TFormDM& dm, Interaction& ui, const QString& number, QWidget* parent = nullptr);
};

// Opens the front-desk return window on a return bill. The one place the
// shift views open a return.
void openShiftReturnBill(TFormDM& dm, Interaction& ui, WindowHost* host, QWidget* owner, const QString& billId);

} // namespace lc::frontdesk
