#pragma once

#include "core/GridLayouts.h"

#include <QDialog>

#include <memory>

class QLineEdit;
class QPushButton;

namespace lc {

class DataGrid;
class Interaction;
class RecordSet;
struct LoginState;

namespace db {
class Database;
}

// "表栏设置": one grid's layout for the logged-in operator. The rows are the
// stored layout (widths and places refreshed from the grid) or, without one,
// one row per grid column not tagged 1; 序号 and 栏名|默认 are read-only,
// 栏名|自定义, 栏宽 and 显示 editable (blue titles); rows cannot be added.
// "保存[&S]" and "清空[&D]" need the right SetupBL (asked once). Closing
// checks the frozen count against the shown rows, then applies the titles
// and the frozen count, and with SetupBL the widths, places and visibility,
// to the grid (saved or not). An operator without SEE_CB cannot tick a cost
// column. Messages use the caption "提示：".
class GridSetupDialog : public QDialog {
    Q_OBJECT
public:
    // Throws db::DbError when the stored layout cannot be read.
    GridSetupDialog(DataGrid& grid, db::Database& db, const LoginState& state, Interaction& ui,
                    const QString& layoutName, const QString& extraCostList = {}, QWidget* parent = nullptr);
    ~GridSetupDialog() override;

    RecordSet& rows() const { return *m_rows; }
    DataGrid* rowsGrid() const { return m_rowsGrid; }
    QLineEdit* frozenEdit() const { return m_frozenEdit; }
    QPushButton* saveButton() const { return m_save; }
    QPushButton* clearButton() const { return m_clear; }
    QPushButton* exitButton() const { return m_exit; }

    // The rows as they stand in the dialog.
    GridLayoutData layout() const;
    // "保存[&S]" / "清空[&D]".
    bool saveLayout();
    void clearLayout();
    // The closing check and what closing applies; false when refused.
    bool tryClose();

    void done(int result) override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    bool mayChange();
    void fillRows(const GridLayoutData& rows);

    DataGrid& m_grid;
    db::Database& m_db;
    const LoginState& m_state;
    Interaction& m_ui;
    QString m_layoutName;
    QString m_extraCost;
    QList<GridColumnInfo> m_columns;
    std::unique_ptr<RecordSet> m_rows;
    DataGrid* m_rowsGrid = nullptr;
    QLineEdit* m_frozenEdit = nullptr;
    QPushButton* m_save = nullptr;
    QPushButton* m_clear = nullptr;
    QPushButton* m_exit = nullptr;
    bool m_granted = false;
    bool m_closing = false;
};

// Opens the dialog modally for the grid, then frees it; a failure to read the
// layout is shown with "读取表栏设置失败！原因：".
void showGridSetup(DataGrid& grid, db::Database& db, const LoginState& state, Interaction& ui,
                   const QString& layoutName, const QString& extraCostList = {}, QWidget* parent = nullptr);

} // namespace lc
