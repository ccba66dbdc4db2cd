/*
 * Declares the Qt windows through which fixed assets are entered, depreciated and listed. The card
 * window works on an AssetCardEditor it owns, and ties its widgets to fields through a list of
 * bindings and a hash by field name. The depreciation and workload windows each hold an
 * AssetPeriodFrame, which keeps the period, the grid and the AssetDepreciation object. The two
 * lists derive from AssetListWindow instead and fill in its query and its filter fields.
 */
#pragma once
// The fixed-asset windows: the category list, the asset card (add, retire,
// modify), the depreciation window, the workload entry and the two lists.
// They gather input and show results; the rules are books/FixedAssets.h.

#include "books/FixedAssets.h"

#include <QDialog>
#include <QHash>
#include <QWidget>

#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QAction;

namespace lc {
class DataGrid;
class Interaction;
class RecordNavigator;
class RecordSet;
class TFormDM;
class WindowHost;
class WindowRegistry;
} // namespace lc

namespace lc::books {

// Registers the asset windows with the main menu's registry.
void registerAssetWindows(WindowRegistry& registry);

// 固定资产分类: the category code list.
QDialog* makeAssetTypeWindow(TFormDM& dm, Interaction& ui, QWidget* parent);

// 固定资产 + mode: one asset card.
class TFormFA_Change : public QDialog {
    Q_OBJECT
public:
    TFormFA_Change(TFormDM& dm, Interaction& ui, const QString& modeText, const QString& faCode,
                   QWidget* parent = nullptr);
    // Binding is only declared in this header, and destroying m_bindings needs its full
    // definition, so the destructor has to be defined where that is known.
    ~TFormFA_Change() override;

    // Lends the editor by reference; m_editor keeps ownership, so the reference must not outlive
    // the window.
    AssetCardEditor& editor() { return *m_editor; }

    void Edit_CodeExit();
    void btSaveClick();
    void btVoucherClick();
    void btDeleteClick();
    void btEditTypeClick();
    void chooseAccount(int which);

    QLineEdit* Edit_Code = nullptr;
    QTabWidget* PC1 = nullptr;
    QTabWidget* PC2 = nullptr;
    QComboBox* ComboBox_Type = nullptr;
    QDateEdit* Date_In = nullptr;
    QDateEdit* Date_Use = nullptr;
    QDateEdit* Date_Cut = nullptr;
    QPushButton* btSave = nullptr;
    QPushButton* btVoucher = nullptr;
    QPushButton* btDelete = nullptr;
    QPushButton* btExit = nullptr;
    DataGrid* gridAttachments = nullptr;
    RecordNavigator* navAttachments = nullptr;
    // Bound inputs by field (upper case).
    QWidget* input(const QString& field) const { return m_inputs.value(field.toUpper()); }

private:
    struct Binding;
    void bindText(QWidget* w, const QString& field, int kind);
    void showAll();
    void showField(int field);
    void take(Binding& b);
    void applyLayout(const AssetCardEditor::Layout& layout);
    void fillCategories();
    void followDepMode();

    TFormDM& m_dm;
    Interaction& m_ui;
    std::unique_ptr<AssetCardEditor> m_editor;
    // Held through pointers so that a Binding keeps its address when the vector grows; a reference
    // or pointer to one stays good while others are added.
    std::vector<std::unique_ptr<Binding>> m_bindings;
    QHash<QString, QWidget*> m_inputs;
    QList<QLabel*> m_depCaptions;
    QList<QWidget*> m_displays;
    QLabel* m_netIn = nullptr;
    bool m_dirty = false;
    bool m_showing = false;
};

// The shared frame of the depreciation and workload windows.
class AssetPeriodFrame : public QWidget {
    Q_OBJECT
public:
    AssetPeriodFrame(TFormDM& dm, Interaction& ui, bool workload, QWidget* parent);

    QLineEdit* Edit_Year = nullptr;
    QSpinBox* Edit_Month = nullptr;
    QLineEdit* Edit_Filter = nullptr;
    DataGrid* grid = nullptr;
    RecordNavigator* navigator = nullptr;
    RecordSet* rows = nullptr;

    // Gives the stored period and does not read the boxes.
    QString period() const { return m_period; }
    // Rebuilds the period from the boxes and shows it; false when refused.
    bool loadPeriod();
    void applyFilter();
    void exportRows();
    void printRows();
    AssetDepreciation& depreciation() { return m_dep; }

protected:
    TFormDM& m_dm;
    Interaction& m_ui;
    // Held by value, so what depreciation() returns lives exactly as long as the frame. It is
    // declared after m_dm and m_ui, which are therefore set before it is constructed.
    AssetDepreciation m_dep;
    bool m_workload;
    QString m_period;
    QString title() const;
};

// 固定资产折旧: a child window of the work area.
class TFormFA_Depreciation : public QWidget {
    Q_OBJECT
public:
    TFormFA_Depreciation(TFormDM& dm, Interaction& ui, QWidget* parent = nullptr);

    void tbGenerateClick();
    void tbDeleteClick();
    void tbAduitClick();
    void tbNotAuditClick();
    void btCreateClick();
    void deleteCurrentRow();
    void openVoucherOfRow(int row);

    AssetPeriodFrame* frame = nullptr;

private:
    TFormDM& m_dm;
    Interaction& m_ui;
};

// 月工作量输入: modal.
class TFormFA_InputWork : public QDialog {
    Q_OBJECT
public:
    TFormFA_InputWork(TFormDM& dm, Interaction& ui, QWidget* parent = nullptr);

    bool tbSaveClick(bool silent = false);
    AssetPeriodFrame* frame = nullptr;

    // Qt sends both Escape and the closing of a visible dialog's window through reject(), so this
    // one override covers both ways out.
    void reject() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Interaction& m_ui;
};

// The frame of the two asset lists.
class AssetListWindow : public QWidget {
    Q_OBJECT
public:
    AssetListWindow(TFormDM& dm, Interaction& ui, const QString& caption, const QString& name,
                    const QList<AssetListColumn>& columns, QWidget* parent);

    void tbHZClick();
    void openCard(const QString& mode, const QString& code);

    QComboBox* ComboBox_Type = nullptr;
    QLineEdit* Edit_Filter = nullptr;
    DataGrid* grid = nullptr;
    RecordSet* rows = nullptr;
    bool loaded() const { return m_loaded; }

protected:
    // Pure virtual, so the base constructor cannot run the query: the derived part does not exist
    // yet at that point.
    virtual void runQuery() = 0;
    virtual QStringList filterFields() const = 0;
    QString typeCode() const;
    QHBoxLayout* m_inputs = nullptr;
    TFormDM& m_dm;
    Interaction& m_ui;

private:
    // A reference, not a copy: the column list given to the constructor must outlive the window,
    // so a temporary must not be passed.
    const QList<AssetListColumn>& m_columns;
    bool m_loaded = false;
};

// Adds two date boxes, a combo box and a check box to the shared list frame, and supplies the
// query and the filter fields.
class TFormFA_Changes : public AssetListWindow {
    Q_OBJECT
public:
    TFormFA_Changes(TFormDM& dm, Interaction& ui, QWidget* parent = nullptr);
    QDateEdit* DateTimePicker1 = nullptr;
    QDateEdit* DateTimePicker2 = nullptr;
    QComboBox* ComboBox_sd = nullptr;
    QCheckBox* CheckBox1 = nullptr;

protected:
    void runQuery() override;
    QStringList filterFields() const override;
};

// Built on the same frame as TFormFA_Changes, but with two combo boxes and two check boxes in
// place of the dates.
class TFormFA_List : public AssetListWindow {
    Q_OBJECT
public:
    TFormFA_List(TFormDM& dm, Interaction& ui, QWidget* parent = nullptr);
    QComboBox* ComboBox__UseState = nullptr;
    QComboBox* ComboBox_Dept = nullptr;
    QCheckBox* CheckBox1 = nullptr;
    QCheckBox* CheckBox2 = nullptr;

protected:
    void runQuery() override;
    QStringList filterFields() const override;
};

} // namespace lc::books
