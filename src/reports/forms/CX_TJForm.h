#pragma once

#include "core/Rights.h"
#include "reports/Conditions.h"

#include <QDialog>

#include <memory>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QStackedWidget;
class QTableWidget;

namespace lc {

class Interaction;
class TFormDM;
struct PickerContext;

namespace reports {

// "设置查询.检索.汇总条件": puts conditions together from the items of a
// condition key and hands the report the joined condition. The rules live in
// ConditionBuilder; the dialog shows the input page of the current item's
// kind and the list of defined conditions.
// Leaving a goods or partner code edit: looks the text up (by code, or as
// typed through `lookup`'s code and initials columns); none found shows
// `notFound` and keeps the text; several let the user choose. The edit then
// takes the chosen BM and `name` its MC.
void lookUpEntry(const PickerContext& ctx, QLineEdit* edit, QLabel* name, const CodeLookup& lookup, bool partner,
                 const QString& notFound, LookupBy by);

class TFormCX_TJ : public QDialog {
    Q_OBJECT
public:
    // An empty key works under "PUBLIC" with automatic saving off. With
    // `fields` (name, title) the items come from a result's fields.
    TFormCX_TJ(TFormDM& dm, Interaction& ui, const QString& key, QWidget* parent = nullptr,
               const QList<QPair<QString, QString>>& fields = {});
    ~TFormCX_TJ() override;

    ConditionBuilder& builder() { return *m_builder; }
    // The condition the dialog closed with (OK).
    SqlFilter conditionFilter() const { return m_filter; }

    // Makes the item of the list row current and shows its input page.
    void ListBoxClick();
    void btAddClick();
    void btDelClick();
    void btClearClick();
    void btOKClick();
    // Leaving the partner or goods code edit: looks the code up.
    void Edit_DWBMExit();
    void Edit_SPBMExit();
    void btDWClick();
    void btSPClick();

    QListWidget* ListBox = nullptr;
    QLabel* LabelItem = nullptr;
    QStackedWidget* Pages = nullptr;
    QComboBox* DBLookupComboBox1 = nullptr;
    QLineEdit* Edit_DWBM = nullptr;
    QLabel* StaticText_DWMC = nullptr;
    QLineEdit* Edit_SPBM = nullptr;
    QLabel* StaticText_SPMC = nullptr;
    QLineEdit* Edit_Number = nullptr;
    QComboBox* ComboBox_FH = nullptr;
    QLineEdit* Edit_Text = nullptr;
    QDateEdit* DateTimePicker1 = nullptr;
    QDateEdit* DateTimePicker2 = nullptr;
    QComboBox* ComboBox_sd = nullptr;
    QTableWidget* Grid = nullptr;
    QCheckBox* CheckBox_AutoSave = nullptr;
    QPushButton* btAdd = nullptr;
    QPushButton* btDel = nullptr;
    QPushButton* btClear = nullptr;
    QPushButton* btOK = nullptr;
    QPushButton* btCancel = nullptr;

private:
    void showConditions();
    const ConditionItem* currentItem() const;
    // Looks the typed code (or initials) up; with byCode the code alone.
    void lookUp(QLineEdit* edit, QLabel* name, bool partner, const QString& notFound, bool byCode = false);

    TFormDM& m_dm;
    Interaction& m_ui;
    std::unique_ptr<ConditionBuilder> m_builder;
    SqlFilter m_filter;
};

} // namespace reports
} // namespace lc
