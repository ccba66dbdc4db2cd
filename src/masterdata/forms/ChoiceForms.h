#pragma once
// The master-data picker windows: the code-table picker (TFormChoiceCode),
// the colour picker (TFormChoiceYS), the employee picker (TFormChoiceYG),
// the warehouse picker (TFormChoiceCK) and the auxiliary-item picker
// (TFormChoiceFzhs). Each lives for one pick; the rules and the rows come
// from masterdata/CodePickers. registerMasterDataPickers() puts them into
// PickerWindows::global().

#include "core/Pickers.h"
#include "masterdata/CodePickers.h"

#include <QDialog>

#include <functional>
#include <memory>
#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace lc {

class DataGrid;
class RecordNavigator;

// The list every picker but the auxiliary one is built on: the filter row
// ("过滤：", the search field, the search edit), the grid, the commands and
// the hint at the bottom. Choosing takes the current row's BM and MC (and
// SSBM where the rows have it); the result counts only with a code.
class TFormChoiceList : public QDialog {
    Q_OBJECT
public:
    ~TFormChoiceList() override;

    QLineEdit* searchEdit() const { return m_search; }
    QComboBox* searchField() const { return m_field; }
    DataGrid* grid() const { return DBGridEh1; }
    QPushButton* chooseButton() const { return m_choose; }
    QCheckBox* doubleClickBox() const { return m_doubleClick; }
    RecordNavigator* navigator() const { return DBNavigator1; }

    // "选中[&O]": the current row becomes the result; OK when it has a code.
    bool choose();
    const std::optional<EmployeeChoice>& result() const { return m_result; }

    void reject() override;

protected:
    struct Setup {
        QString caption;
        RecordSet* rows = nullptr;
        QStringList searchItems;   // after "全部"; empty: no filter row
        std::function<void(PickSearchField, const QString&)> search;
        CodeTableList* editable = nullptr; // navigator, 保存, 简拼
        bool doubleClickOption = false;    // "双击选中" decides whether a double click chooses
        bool enterAlwaysChooses = false;
        QString hint;
        db::Database* db = nullptr; // the set's decimal formats for the numbers shown
    };
    TFormChoiceList(QWidget* owner, Interaction& ui, Setup setup);
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showSaveCommands(bool shown);
    // The grid lets go of the rows (before a subclass frees them).
    void detachRows();

private:
    void applySearch();
    void save();
    void regeneratePinyin();
    bool mayClose();

    Interaction& m_ui;
    Setup m_setup;
    QComboBox* m_field = nullptr;
    QLineEdit* m_search = nullptr;
    DataGrid* DBGridEh1;
    RecordNavigator* DBNavigator1 = nullptr;
    QPushButton* m_save = nullptr;
    QPushButton* m_pinyin = nullptr;
    QCheckBox* m_doubleClick = nullptr;
    QPushButton* m_choose;
    QPushButton* m_exit;
    std::optional<EmployeeChoice> m_result;
    bool m_closing = false;
};

class TFormChoiceCode : public TFormChoiceList {
    Q_OBJECT
public:
    // Throws db::DbError for a table that is no plain identifier or missing.
    TFormChoiceCode(const PickerContext& ctx, const CodeRequest& request);
    ~TFormChoiceCode() override;
    CodePickList& list() { return *m_list; }

private:
    TFormChoiceCode(const PickerContext& ctx, const CodeRequest& request, std::unique_ptr<CodePickList> list);
    std::unique_ptr<CodePickList> m_list;
};

class TFormChoiceYS : public TFormChoiceList {
    Q_OBJECT
public:
    TFormChoiceYS(const PickerContext& ctx, const ColourRequest& request);
    ~TFormChoiceYS() override;
    ColourPickList& list() { return *m_list; }

private:
    TFormChoiceYS(const PickerContext& ctx, const ColourRequest& request, std::unique_ptr<ColourPickList> list);
    std::unique_ptr<ColourPickList> m_list;
};

class TFormChoiceYG : public TFormChoiceList {
    Q_OBJECT
public:
    TFormChoiceYG(const PickerContext& ctx, const EmployeeRequest& request);
    ~TFormChoiceYG() override;

private:
    TFormChoiceYG(const PickerContext& ctx, const EmployeeRequest& request, std::unique_ptr<RecordSet> rows);
    std::unique_ptr<RecordSet> m_rows;
};

class TFormChoiceCK : public TFormChoiceList {
    Q_OBJECT
public:
    explicit TFormChoiceCK(const PickerContext& ctx);
    ~TFormChoiceCK() override;

private:
    TFormChoiceCK(const PickerContext& ctx, std::unique_ptr<RecordSet> rows);
    std::unique_ptr<RecordSet> m_rows;
};

// "辅助核算": one code of warehouses, departments, employees or partners,
// typed into Edit_BM (looked up when the edit is left) or browsed.
class TFormChoiceFzhs : public QDialog {
    Q_OBJECT
public:
    TFormChoiceFzhs(const PickerContext& ctx, const AuxItemRequest& request);

    QLineEdit* codeEdit() const { return Edit_BM; }
    QLabel* nameLabel() const { return stMC; }
    // Leaving Edit_BM: the typed code's row, or both fields empty (with
    // "无符合条件的…！" when `tell`).
    void lookUp(bool tell);
    void btSelectClick();
    void btChoiceClick();
    std::optional<CodeChoice> result() const { return m_result; }

private:
    PickerContext m_ctx;
    QString m_kind;
    AuxItemKind m_item;
    QLabel* lbXM;
    QLineEdit* Edit_BM;
    QLabel* stMC;
    std::optional<CodeChoice> m_result;
};

// Registers the five pickers in PickerWindows::global().
void registerMasterDataPickers();

} // namespace lc
