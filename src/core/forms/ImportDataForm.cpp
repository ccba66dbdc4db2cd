/*
 * Imports rows from an Excel sheet into a grid or another target, after the user has matched the
 * target's fields to sheet columns. A DataImport object does the work and owns the column map; the
 * table model reads and writes that map directly, and the form adds the file choice, the buttons
 * and the closing of the source. For a grid, an adapter lists the fields as the grid shows them
 * and holds back repainting during the import. Code that changes the map without going through the
 * model must call refresh() afterwards, or the view shows old values.
 */
#include "core/forms/ImportDataForm.h"

#include "core/GridLayouts.h"
#include "core/Interaction.h"
#include "core/RecordSet.h"
#include "core/db/Database.h"
#include "core/forms/DataGrid.h"
#include "core/forms/FormHelpers.h"

#include <QAbstractTableModel>
#include <QComboBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

namespace lc {

namespace {


// These values are the model's column numbers, so their order is the order on screen. ColCount has
// to stay last, since it serves as the number of columns.
enum MapColumn { ColXh, ColCaption, ColSheet, ColSelected, ColCount };

// The record set of a grid, listed in the grid's column order under the
// titles it shows; the grid stops repainting while rows come in.
class GridImportTarget final : public RecordSetImportTarget {
public:
    GridImportTarget(DataGrid& grid, ImportRowRules rules)
        : RecordSetImportTarget(*grid.recordSet(), std::move(rules)), m_grid(grid)
    {
    }

    QList<ImportField> importFields() const override
    {
        QList<ImportField> fields = RecordSetImportTarget::importFields();
        for (ImportField& f : fields) {
            // Name, type and the rest come from the record set; just the title and visibility are
            // replaced by what the grid shows at this moment.
            const int column = m_grid.columnOf(f.name);
            f.label = m_grid.columnTitle(column);
            f.visible = m_grid.isColumnShown(column);
        }
        // Sorts by display position, so columns the user has moved are listed where they now
        // stand. Fields with equal positions keep the record set's order.
        std::stable_sort(fields.begin(), fields.end(), [this](const ImportField& a, const ImportField& b) {
            return m_grid.columnPosition(m_grid.columnOf(a.name)) < m_grid.columnPosition(m_grid.columnOf(b.name));
        });
        return fields;
    }
    void beginImport() override
    {
        // A cell still being edited is committed before new rows arrive, so its value goes to the
        // row it was typed in.
        m_grid.commitEditor();
        m_grid.setUpdatesEnabled(false);
    }
    // Must follow each beginImport, also when the import fails; otherwise the grid stays without
    // repainting.
    void endImport() override { m_grid.setUpdatesEnabled(true); }

private:
    DataGrid& m_grid;
};

// The sheet-column choices of a map row.
class SheetColumnDelegate final : public QStyledItemDelegate {
public:
    SheetColumnDelegate(DataImport& import, QObject* parent) : QStyledItemDelegate(parent), m_import(import) {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        auto* combo = new QComboBox(parent);
        // The empty item stands for no sheet column and must stay first, because setEditorData
        // falls back to index 0. The names are read anew for each editor, so a newly opened file
        // shows its own columns.
        combo->addItem(QString());
        combo->addItems(m_import.sourceColumns());
        return combo;
    }
    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        auto* combo = static_cast<QComboBox*>(editor);
        // MatchFixedString ignores case, so a map entry "name" still selects the sheet column
        // "Name". A missing entry gives -1, which max turns into 0, the empty item.
        const int i = combo->findText(index.data(Qt::EditRole).toString(), Qt::MatchFixedString);
        combo->setCurrentIndex(std::max(i, 0));
    }
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override
    {
        model->setData(index, static_cast<QComboBox*>(editor)->currentText(), Qt::EditRole);
    }

private:
    DataImport& m_import;
};

} // namespace

namespace detail {

// The column map as the grid "定义导入项目" shows it.
class ImportMapModel final : public QAbstractTableModel {
public:
    ImportMapModel(DataImport& import, QObject* parent) : QAbstractTableModel(parent), m_import(import) {}

    int rowCount(const QModelIndex& parent = {}) const override
    {
        // Reads the live map, with no copy in the model. A valid parent has no children, as Qt
        // expects of a flat table.
        return parent.isValid() ? 0 : int(m_import.map().items().size());
    }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : ColCount; }

    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid() || index.row() >= rowCount())
            return {};
        const ImportMapItem& item = m_import.map().items().at(index.row());
        switch (role) {
        case Qt::DisplayRole:
        case Qt::EditRole:
            switch (index.column()) {
            case ColXh: return item.xh;
            case ColCaption: return item.caption;
            case ColSheet: return item.sheetColumn;
            // The tick column has no text; its state is given under CheckStateRole below.
            default: return {};
            }
        case Qt::CheckStateRole:
            if (index.column() == ColSelected)
                return item.selected ? Qt::Checked : Qt::Unchecked;
            return {};
        case Qt::TextAlignmentRole:
            if (index.column() == ColXh)
                return int(Qt::AlignRight | Qt::AlignVCenter);
            if (index.column() == ColSelected)
                return int(Qt::AlignCenter);
            return {};
        default:
            return {};
        }
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation == Qt::Vertical)
            return role == Qt::DisplayRole ? QVariant(section + 1) : QVariant();
        if (role == Qt::DisplayRole) {
            switch (section) {
            case ColXh: return QStringLiteral("序号");
            case ColCaption: return QStringLiteral("导入项目");
            case ColSheet: return QStringLiteral("数据源文件表栏");
            case ColSelected: return QStringLiteral("选择");
            default: return {};
            }
        }
        // Colours the titles of the two columns the user can change, the same two that flags()
        // opens for editing or ticking.
        if (role == Qt::ForegroundRole && (section == ColSheet || section == ColSelected))
            return QBrush(DataGrid::editableTitleColor());
        return {};
    }

    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
        if (index.column() == ColSheet)
            f |= Qt::ItemIsEditable;
        // Makes the box itself clickable; the column needs no editor, so it does not get
        // ItemIsEditable.
        if (index.column() == ColSelected)
            f |= Qt::ItemIsUserCheckable;
        return f;
    }

    bool setData(const QModelIndex& index, const QVariant& value, int role) override
    {
        if (!index.isValid())
            return false;
        if (index.column() == ColSheet && role == Qt::EditRole) {
            m_import.map().setSheetColumn(index.row(), value.toString());
            // Announces the whole row, not just this cell, so that whatever else setSheetColumn
            // changes in the row is redrawn too.
            Q_EMIT dataChanged(this->index(index.row(), 0), this->index(index.row(), ColCount - 1));
            return true;
        }
        if (index.column() == ColSelected && role == Qt::CheckStateRole) {
            // The view passes the check state as a number: Qt::Checked is 2 and selects the row, 0
            // clears it.
            m_import.map().setSelected(index.row(), value.toInt() == Qt::Checked);
            Q_EMIT dataChanged(index, index);
            return true;
        }
        return false;
    }

    // For map changes made outside setData. The reset makes the view read the row count and all
    // cells again; it also drops the current cell and any open editor.
    void refresh()
    {
        beginResetModel();
        endResetModel();
    }

private:
    DataImport& m_import;
};

} // namespace detail

// The grid must already have a record set, because the adapter dereferences it while being built;
// showImportData tests this first. The form owns the adapter.
ImportDataForm::ImportDataForm(db::Database& db, Interaction& ui, const QString& importName, DataGrid& grid,
                               QWidget* parent, ImportRowRules rules)
    : ImportDataForm(db, ui, importName, std::make_unique<GridImportTarget>(grid, std::move(rules)), nullptr, parent)
{
}

// The target stays the caller's and has to remain alive while the form uses it.
ImportDataForm::ImportDataForm(db::Database& db, Interaction& ui, const QString& importName, ImportTarget& target,
                               QWidget* parent)
    : ImportDataForm(db, ui, importName, nullptr, &target, parent)
{
}

// The two public constructors meet here, and exactly one of owned and target is set. A given
// target is used as it is, otherwise the owned one.
ImportDataForm::ImportDataForm(db::Database& db, Interaction& ui, const QString& importName,
                               std::unique_ptr<ImportTarget> owned, ImportTarget* target, QWidget* parent)
    : QDialog(parent), m_ownedTarget(std::move(owned))
{
    // Has to exist before build(), which hands references to it to the model and the delegate.
    m_import = std::make_unique<DataImport>(db, ui, importName, target ? *target : *m_ownedTarget);
    build();
}

ImportDataForm::~ImportDataForm()
{
    // Covers a form that is destroyed without having been closed through done(). After a normal
    // close this is a second call, so closeSource must put up with a source that is already
    // closed.
    if (m_import)
        m_import->closeSource();
}

void ImportDataForm::build()
{
    setWindowTitle(QStringLiteral("导入外部数据"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    m_source = new QLineEdit(this);
    // The path can be set through browse() or openSource() but not typed, so the box does not show
    // a name that no one tried to open.
    m_source->setReadOnly(true);
    m_browse = new QPushButton(QStringLiteral("浏览..."), this);
    auto* sourceRow = new QHBoxLayout;
    sourceRow->addWidget(new QLabel(QStringLiteral("数据源文件(Excel)："), this));
    sourceRow->addWidget(m_source, 1);
    sourceRow->addWidget(m_browse);

    auto* note = new QLabel(QStringLiteral("说明：读取数据源文件的第一个工作表，第一行为栏名，从第二行起为数据，"
                                           "中间不要留空行。"),
                            this);
    note->setWordWrap(true);

    m_model = new detail::ImportMapModel(*m_import, this);
    m_mapView = new QTableView(this);
    m_mapView->setModel(m_model);
    m_mapView->setItemDelegateForColumn(ColSheet, new SheetColumnDelegate(*m_import, m_mapView));
    // With all triggers on, making a cell current is enough to open its drop-down; no double click
    // is needed.
    m_mapView->setEditTriggers(QAbstractItemView::AllEditTriggers);
    m_mapView->setSelectionMode(QAbstractItemView::SingleSelection);
    m_mapView->verticalHeader()->hide();
    // The vertical header is hidden but still sets the row height. The 8 extra pixels give the
    // drop-down room around the text.
    m_mapView->verticalHeader()->setDefaultSectionSize(m_mapView->fontMetrics().height() + 8);
    m_mapView->setColumnWidth(ColXh, 50);
    m_mapView->setColumnWidth(ColCaption, 160);
    m_mapView->setColumnWidth(ColSheet, 180);
    m_mapView->horizontalHeader()->setStretchLastSection(true);
    auto* group = new QGroupBox(QStringLiteral("定义导入项目"), this);
    auto* groupLayout = new QVBoxLayout(group);
    groupLayout->addWidget(m_mapView);

    m_selectAll = new QPushButton(QStringLiteral("全选"), this);
    m_unselectAll = new QPushButton(QStringLiteral("全撤"), this);
    m_saveMap = new QPushButton(QStringLiteral("保存定义[&S]"), this);
    m_clearMap = new QPushButton(QStringLiteral("清空定义[&D]"), this);
    m_importButton = new QPushButton(QStringLiteral("导入[&I]"), this);
    m_exit = new QPushButton(QStringLiteral("退出[&E]"), this);
    auto* buttons = new QHBoxLayout;
    // Buttons for the map go left of the stretch, import and exit right of it. Auto-default is off
    // so that Enter in the table does not press one.
    for (QPushButton* b : {m_selectAll, m_unselectAll, m_saveMap, m_clearMap}) {
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    buttons->addStretch();
    for (QPushButton* b : {m_importButton, m_exit}) {
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }

    connect(m_browse, &QPushButton::clicked, this, [this] { browse(); });
    connect(m_selectAll, &QPushButton::clicked, this, [this] {
        // Changes the map behind the model's back, so the refresh must follow; the same holds for
        // the next two map buttons.
        m_import->map().selectAll();
        m_model->refresh();
    });
    connect(m_unselectAll, &QPushButton::clicked, this, [this] {
        m_import->map().unselectAll();
        m_model->refresh();
    });
    connect(m_saveMap, &QPushButton::clicked, this, [this] { m_import->saveMap(); });
    connect(m_clearMap, &QPushButton::clicked, this, [this] {
        m_import->map().clear();
        m_model->refresh();
    });
    connect(m_importButton, &QPushButton::clicked, this, [this] { importRows(); });
    connect(m_exit, &QPushButton::clicked, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(sourceRow);
    layout->addWidget(note);
    layout->addWidget(group, 1);
    layout->addLayout(buttons);
    resize(620, 460);
}

// Starts the file dialog at the present path. Cancelling returns an empty path and leaves the
// source and the map as they are.
bool ImportDataForm::browse()
{
    const QString path = fileChooser().openFileName(this, QStringLiteral("选择数据源"), m_source->text(),
                                                    QStringLiteral("Excel 文件 (*.xls *.xlsx)"));
    if (path.isEmpty())
        return false;
    return openSource(path);
}

bool ImportDataForm::openSource(const QString& path)
{
    m_source->setText(path);
    const bool ok = m_import->openSource(path);
    // Runs even when opening failed, since the map may have changed by then. The path stays in the
    // box in both cases, so the user sees which file was tried.
    m_model->refresh();
    return ok;
}

void ImportDataForm::setSheetColumn(int row, const QString& column)
{
    // Goes through the model and not straight to the map, so the view is told. A row out of range
    // gives an invalid index, which setData refuses without a change.
    m_model->setData(m_model->index(row, ColSheet), column, Qt::EditRole);
}

bool ImportDataForm::importRows()
{
    // A choice still sitting in an open drop-down is not yet in the map. It is written there by
    // the delegate first, so the import uses what the user sees. Without an open editor there is
    // no widget and nothing to do.
    if (QWidget* editor = m_mapView->indexWidget(m_mapView->currentIndex())) {
        m_mapView->itemDelegateForIndex(m_mapView->currentIndex())->setModelData(editor, m_model,
                                                                                 m_mapView->currentIndex());
    }
    return m_import->importRows();
}

// Accept, reject and the window's close button all pass through here, so the file is let go as
// soon as the dialog closes, not when the form is destroyed.
void ImportDataForm::done(int result)
{
    m_import->closeSource();
    QDialog::done(result);
}

bool showImportData(db::Database& db, Interaction& ui, const QString& importName, DataGrid& grid, QWidget* parent,
                    ImportRowRules rules)
{
    // Tested before the form is built, because the grid adapter needs the record set.
    if (!grid.recordSet())
        return false;
    std::unique_ptr<ImportDataForm> form;
    try {
        form = std::make_unique<ImportDataForm>(db, ui, importName, grid, parent ? parent : grid.window(),
                                                std::move(rules));
    } catch (const db::DbError& e) {
        ui.message(kPromptCaption, QStringLiteral("读取导入定义失败！原因：") + e.message(), MsgIcon::Warning);
        return false;
    }
    form->exec();
    // The answer depends on the rows imported, not on how the dialog was closed, as leaving by the
    // exit button counts as a reject. The form outlives exec(), so the count can still be read.
    return form->dataImport().importedRows() > 0;
}

} // namespace lc
