#pragma once

#include "core/ImportMap.h"

#include <QDialog>

#include <memory>

class QLineEdit;
class QPushButton;
class QTableView;

namespace lc {

class DataGrid;
class Interaction;

namespace db {
class Database;
}

namespace detail {
class ImportMapModel;
}

// "导入外部数据": fills a window's grid from the first sheet of an Excel file
// (.xls or .xlsx) through the column map of an import name (GG_IMPORT). The
// rows are appended to the grid's record set only; saving them is the
// window's business. The rules and every message are those of DataImport;
// this dialog gathers the choices. Esc closes; closing closes the sheet.
class ImportDataForm : public QDialog {
    Q_OBJECT
public:
    // For a grid: a new map lists the grid's shown columns in their order,
    // under their titles; `rules` check each row (RecordSetImportTarget).
    // Throws db::DbError when the map cannot be read.
    ImportDataForm(db::Database& db, Interaction& ui, const QString& importName, DataGrid& grid,
                   QWidget* parent = nullptr, ImportRowRules rules = {});
    // For any target.
    ImportDataForm(db::Database& db, Interaction& ui, const QString& importName, ImportTarget& target,
                   QWidget* parent = nullptr);
    ~ImportDataForm() override;

    DataImport& dataImport() { return *m_import; }

    QTableView* mapView() const { return m_mapView; }
    QLineEdit* sourceEdit() const { return m_source; }
    QPushButton* browseButton() const { return m_browse; }
    QPushButton* selectAllButton() const { return m_selectAll; }
    QPushButton* unselectAllButton() const { return m_unselectAll; }
    QPushButton* saveButton() const { return m_saveMap; }
    QPushButton* clearButton() const { return m_clearMap; }
    QPushButton* importButton() const { return m_importButton; }
    QPushButton* exitButton() const { return m_exit; }

    // "浏览...": the file dialog "选择数据源", then openSource.
    bool browse();
    bool openSource(const QString& path);
    // The map row's sheet column (ticks or unticks the row).
    void setSheetColumn(int row, const QString& column);
    // "导入[&I]".
    bool importRows();

    void done(int result) override;

private:
    ImportDataForm(db::Database& db, Interaction& ui, const QString& importName,
                   std::unique_ptr<ImportTarget> owned, ImportTarget* target, QWidget* parent);
    void build();

    std::unique_ptr<ImportTarget> m_ownedTarget;
    std::unique_ptr<DataImport> m_import;
    detail::ImportMapModel* m_model = nullptr;
    QTableView* m_mapView = nullptr;
    QLineEdit* m_source = nullptr;
    QPushButton* m_browse = nullptr;
    QPushButton* m_selectAll = nullptr;
    QPushButton* m_unselectAll = nullptr;
    QPushButton* m_saveMap = nullptr;
    QPushButton* m_clearMap = nullptr;
    QPushButton* m_importButton = nullptr;
    QPushButton* m_exit = nullptr;
};

// Opens the dialog modally for the grid and frees it; a map that cannot be
// read is shown with "读取导入定义失败！原因：". Returns whether any row was
// imported.
bool showImportData(db::Database& db, Interaction& ui, const QString& importName, DataGrid& grid,
                    QWidget* parent = nullptr, ImportRowRules rules = {});

} // namespace lc
