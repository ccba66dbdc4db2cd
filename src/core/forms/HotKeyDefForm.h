#pragma once

#include "core/HotKeys.h"

#include <QDialog>

#include <functional>
#include <memory>

class QComboBox;
class QPushButton;

namespace lc {

class DataGrid;
class HotKeyFilter;
class Interaction;
class RecordSet;
struct LoginState;

namespace db {
class Database;
}

// "热键(快捷键)定义": the hot keys of the commands of one window range (or
// of all, "全部"). The grid shows 序号 and 命令 (read-only), the check boxes
// Ctrl, Alt, Shift, the key chosen by name (其它) and the resulting 热键;
// rows are neither added nor deleted. "保存[&S]" needs the right
// SetupHotKey; "导出[&O]" exports the rows shown; "打印[&P]" prints them
// through the table printer the print layer registers (the button shows
// only then); closing with unsaved changes asks first. Esc closes.
class TFormHotKeyDef : public QDialog {
    Q_OBJECT
public:
    // The table printout of a record set's visible rows with a title (the
    // print layer's PrintDataSetTable); set by the shell at start-up.
    using TablePrinter = std::function<void(const QString& title, RecordSet& rows, QWidget* parent)>;
    static void setTablePrinter(TablePrinter printer);

    // Throws db::DbError when the lists cannot be read.
    TFormHotKeyDef(QWidget* owner, db::Database& db, const LoginState& state, Interaction& ui,
                   const QString& range);
    ~TFormHotKeyDef() override;

    HotKeyDefinitions& definitions() { return *m_defs; }
    QComboBox* rangeBox() const { return m_rangeBox; }
    DataGrid* grid() const { return m_grid; }
    QPushButton* saveButton() const { return m_save; }
    QPushButton* exportButton() const { return m_export; }
    QPushButton* printButton() const { return m_print; }
    QPushButton* exitButton() const { return m_exit; }

    // "保存[&S]".
    bool tbSaveClick();
    // "导出[&O]".
    void tbDCClick();
    // "打印[&P]".
    void tbPrintClick();

    void done(int result) override;

private:
    Interaction& m_ui;
    std::unique_ptr<HotKeyDefinitions> m_defs;
    QComboBox* m_rangeBox;
    DataGrid* m_grid;
    QPushButton* m_save;
    QPushButton* m_export;
    QPushButton* m_print;
    QPushButton* m_exit;
};

// EditHotKeys: the definition dialog for the range, modally; then the
// window's hot keys are read again (when a filter is given), so changes
// take effect at once. A failure to read shows "读取热键定义失败！原因：".
void editHotKeys(QWidget* owner, db::Database& db, const LoginState& state, Interaction& ui, const QString& range,
                 HotKeyFilter* filter = nullptr);

} // namespace lc
