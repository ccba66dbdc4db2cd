/*
 * Shows the hot key definitions of a chosen window range in an editable grid, with saving, export
 * and optional printing. A HotKeyDefinitions object holds the ranges, key names and command rows;
 * the grid displays its record set directly, and picking another range makes that object reselect
 * the rows. Save, export and print first commit the open cell, since they work on the records and
 * not on the editor. The printer is a function shared by all dialogs and may be unset.
 */
#include "core/forms/HotKeyDefForm.h"

#include "core/Interaction.h"
#include "core/RecordSet.h"
#include "core/forms/DataGrid.h"
#include "core/forms/FormHelpers.h"
#include "core/forms/HotKeyFilter.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>

namespace lc {

namespace {


TFormHotKeyDef::TablePrinter& tablePrinter()
{
    // One printer for the whole program, empty until setTablePrinter assigns it through the
    // returned reference. Being a local static, it is created on first use and does not depend on
    // the start-up order of other globals.
    static TFormHotKeyDef::TablePrinter printer;
    return printer;
}

// The key column: a drop-down of the key names (and an empty item for no key).
class KeyNameDelegate : public QStyledItemDelegate {
public:
    KeyNameDelegate(QStringList names, QObject* parent) : QStyledItemDelegate(parent), m_names(std::move(names)) {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        auto* box = new QComboBox(parent);
        // The empty item must stay first: setEditorData falls back to index 0 when the cell's text
        // is not among the names.
        box->addItem(QString());
        box->addItems(m_names);
        box->setMaxVisibleItems(20);
        return box;
    }
    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        auto* box = static_cast<QComboBox*>(editor);
        const int i = box->findText(index.data(Qt::EditRole).toString());
        box->setCurrentIndex(i < 0 ? 0 : i);
    }
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override
    {
        const QString text = static_cast<QComboBox*>(editor)->currentText();
        // Writes back just a real change, so opening the list and leaving it again does not touch
        // the record.
        if (text != index.data(Qt::EditRole).toString())
            model->setData(index, text, Qt::EditRole);
    }

private:
    QStringList m_names;
};

} // namespace

TFormHotKeyDef::TFormHotKeyDef(QWidget* owner, db::Database& db, const LoginState& state, Interaction& ui,
                               const QString& range)
    : QDialog(owner), m_ui(ui), m_defs(std::make_unique<HotKeyDefinitions>(db, state, ui))
{
    setWindowTitle(QStringLiteral("热键(快捷键)定义"));
    // Opening comes first because the grid, the key names and the range list below are all read
    // from m_defs. A database error leaves the constructor from here.
    m_defs->open();

    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    auto* rangeLabel = new QLabel(QStringLiteral("适用范围："), this);
    m_rangeBox = new QComboBox(this);
    m_rangeBox->setMinimumContentsLength(16);
    m_rangeBox->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    rangeLabel->setBuddy(m_rangeBox);
    m_save = new QPushButton(QStringLiteral("保存[&S]"), this);
    m_export = new QPushButton(QStringLiteral("导出[&O]"), this);
    m_print = new QPushButton(QStringLiteral("打印[&P]"), this);
    // Decided once, when the dialog is built: a printer registered later does not make the button
    // appear in a dialog that is already open.
    m_print->setVisible(bool(tablePrinter()));
    m_exit = new QPushButton(QStringLiteral("退出[&E]"), this);
    for (QPushButton* b : {m_save, m_export, m_print, m_exit})
        b->setAutoDefault(false);
    top->addWidget(rangeLabel);
    top->addWidget(m_rangeBox);
    top->addStretch(1);
    top->addWidget(m_save);
    top->addWidget(m_export);
    top->addWidget(m_print);
    top->addWidget(m_exit);
    layout->addLayout(top);

    m_grid = new DataGrid(this);
    m_grid->setRecordSet(&m_defs->commands());
    m_grid->markEditableColumns();
    layout->addWidget(m_grid, 1);

    QStringList names;
    for (const HotKeyName& k : m_defs->keys())
        names << k.name;
    // 其它 (the key by name) stands before the resulting 热键.
    const int keyColumn = m_grid->columnOf(QStringLiteral("KEY_NAME"));
    const int listColumn = m_grid->columnOf(QStringLiteral("KEY_LIST"));
    if (keyColumn >= 0) {
        m_grid->view()->setItemDelegateForColumn(keyColumn, new KeyNameDelegate(names, m_grid));
        // moveColumn takes the column and a display position, so the position of KEY_LIST is
        // looked up first. The key choice lands in that place, and the move is skipped when either
        // column is missing.
        if (listColumn >= 0)
            m_grid->moveColumn(keyColumn, m_grid->columnPosition(listColumn));
        m_grid->setColumnWidth(keyColumn, 110);
    }
    m_grid->setColumnWidth(m_grid->columnOf(QStringLiteral("XH")), 56);
    m_grid->setColumnWidth(m_grid->columnOf(QStringLiteral("ITEM")), 300);
    for (const char* flag : {"CTRL", "ALT", "SHIFT"})
        m_grid->setColumnWidth(m_grid->columnOf(QString::fromLatin1(flag)), 52);
    m_grid->setColumnWidth(listColumn, 150);

    // The range list, then the window's own range.
    for (const HotKeyRange& r : m_defs->ranges())
        m_rangeBox->addItem(r.caption, r.code);
    // The range asked for may not be in the box yet. With 5 items filled in above and a result of
    // 5, the entry at index 5 is added here, so that setCurrentIndex has an item to select.
    const int selected = m_defs->selectRange(range);
    if (selected >= m_rangeBox->count())
        m_rangeBox->addItem(m_defs->ranges().at(selected).caption, m_defs->ranges().at(selected).code);
    m_rangeBox->setCurrentIndex(selected);
    // Connected after the first selection, so that setting the start index does not select the
    // range a second time.
    connect(m_rangeBox, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index >= 0) {
            // The open cell belongs to the rows of the range being left, so it is committed before
            // the rows change.
            m_grid->commitEditor();
            m_defs->selectRange(m_rangeBox->itemData(index).toString());
        }
    });

    connect(m_save, &QPushButton::clicked, this, [this] { tbSaveClick(); });
    connect(m_export, &QPushButton::clicked, this, [this] { tbDCClick(); });
    connect(m_print, &QPushButton::clicked, this, [this] { tbPrintClick(); });
    connect(m_exit, &QPushButton::clicked, this, &QDialog::reject);
    resize(880, 560);
}

TFormHotKeyDef::~TFormHotKeyDef() = default;

// False means either that the open cell refused its value, in which case nothing was saved, or
// that the save itself did not succeed.
bool TFormHotKeyDef::tbSaveClick()
{
    if (!m_grid->commitEditor())
        return false;
    return m_defs->save();
}

void TFormHotKeyDef::tbDCClick()
{
    // A refused commit does not stop the export; it goes on with the records as they stand.
    m_grid->commitEditor();
    exportToExcel(m_defs->commands(), windowTitle(), m_ui, this, QStringLiteral("黑体"), 18);
}

// Replaces any printer set before, for every dialog of this class. An empty function switches
// printing off.
void TFormHotKeyDef::setTablePrinter(TablePrinter printer)
{
    tablePrinter() = std::move(printer);
}

void TFormHotKeyDef::tbPrintClick()
{
    m_grid->commitEditor();
    // Checked again because this method is public and can be called while the button is hidden;
    // without a printer it does nothing more.
    if (tablePrinter())
        tablePrinter()(windowTitle(), m_defs->commands(), this);
}

// Save does not close the dialog, so this question covers every way out, Esc and the window's
// close button included. Returning without calling the base keeps the dialog open with its
// changes.
void TFormHotKeyDef::done(int result)
{
    if (m_grid->hasPendingChanges() &&
        !askMessageBox(m_ui, QStringLiteral("数据还没有保存，您确信要退出吗？"), QStringLiteral("提示"), false)) {
        return;
    }
    QDialog::done(result);
}

void editHotKeys(QWidget* owner, db::Database& db, const LoginState& state, Interaction& ui, const QString& range,
                 HotKeyFilter* filter)
{
    // The reload stands inside the try as well, so a failure there is reported like one while
    // opening. It runs whatever way the dialog ended, saved or not.
    try {
        TFormHotKeyDef dialog(owner, db, state, ui, range);
        dialog.exec();
        if (filter)
            filter->reload();
    } catch (const db::DbError& e) {
        ui.message(kPromptCaption, QStringLiteral("读取热键定义失败！原因：") + e.message(), MsgIcon::Warning);
    }
}

} // namespace lc
