/*
 * Edits one grid's column titles, widths and visibility as rows of a second grid, stores them per
 * operator and layout name, and applies them to the live grid on closing. The constructor merges
 * the grid's columns with the stored layout into a record set; layout() turns those records back
 * into layout data for both saving and closing. Saving writes to the store and leaves the live
 * grid alone, while closing changes the live grid and writes nothing. Every edit sits in the
 * record set, so an open cell editor has to be committed before layout() is read.
 */
#include "core/forms/GridLayout.h"

#include "core/Interaction.h"
#include "core/LoginState.h"
#include "core/RecordSet.h"
#include "core/Rights.h"
#include "core/db/Database.h"
#include "core/forms/DataGrid.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace lc {

namespace {

const QString kXh = QStringLiteral("XH");
const QString kOld = QStringLiteral("DisplayName_Old");
const QString kNew = QStringLiteral("DisplayName_New");
const QString kWidth = QStringLiteral("DisplayWidth");
const QString kShown = QStringLiteral("AllowDisplay");
const QString kField = QStringLiteral("FieldName");
const QString kSetupRight = QStringLiteral("SetupBL");

RecordField makeField(const QString& name, FieldType type, const QString& label, bool readOnly, int width = -1,
                      int displayWidth = 0)
{
    RecordField f;
    f.name = name;
    f.type = type;
    f.label = label;
    f.readOnly = readOnly;
    f.width = width;
    f.displayWidth = displayWidth;
    return f;
}

} // namespace

GridSetupDialog::GridSetupDialog(DataGrid& grid, db::Database& db, const LoginState& state, Interaction& ui,
                                 const QString& layoutName, const QString& extraCostList, QWidget* parent)
    : QDialog(parent),
      m_grid(grid),
      m_db(db),
      m_state(state),
      m_ui(ui),
      m_layoutName(layoutName),
      m_extraCost(extraCostList),
      m_rows(std::make_unique<RecordSet>(&ui))
{
    setWindowTitle(QStringLiteral("表栏设置"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    m_rows->defineField(makeField(kXh, FieldType::Integer, QStringLiteral("序号"), true, -1, 5));
    m_rows->defineField(makeField(kOld, FieldType::Text, QStringLiteral("栏名|默认"), true, 50, 16));
    m_rows->defineField(makeField(kNew, FieldType::Text, QStringLiteral("栏名|自定义"), false, 50, 16));
    m_rows->defineField(makeField(kWidth, FieldType::Integer, QStringLiteral("栏宽"), false, -1, 6));
    m_rows->defineField(makeField(kShown, FieldType::Flag, QStringLiteral("显示"), false));
    // Carries the grid's field name behind each row. The tick check needs it to recognise a cost
    // column, because the titles can be changed by the operator.
    RecordField hidden = makeField(kField, FieldType::Text, QString(), true);
    hidden.visible = false;
    m_rows->defineField(hidden);
    m_rows->openEmpty();

    m_columns = grid.columnInfos();
    const GridLayoutData stored = GridLayoutStore::load(db, state.operatorCode, layoutName);
    // Filling comes before the two hooks below are set, so neither of them acts on these rows.
    // That is why fillRows makes the cost check itself.
    fillRows(gridSetupRows(m_columns, stored, grid.frozenColumns()));

    // Rows come only from the grid; cost columns stay unticked for an
    // operator who may not see costs.
    m_rows->beforeInsert([](RecordSet&, int) { return Verdict::refuse(); });
    // Looks just at a change to "T": taking a tick away is accepted for cost columns too.
    m_rows->beforeChange({kShown}, [this](RecordSet& set, const FieldChange& change) {
        if (change.newValue.toString() == QLatin1String("T")
            && hidesCostField(m_state, set.row(change.row).text(kField), m_extraCost))
            return Verdict::refuse();
        return Verdict::accept();
    });

    m_rowsGrid = new DataGrid(this);
    m_rowsGrid->setRecordSet(m_rows.get());
    m_rowsGrid->markEditableColumns();
    m_rowsGrid->view()->setMinimumWidth(480);

    m_frozenEdit = new QLineEdit(this);
    // The validator keeps typed numbers within 0 to 999, but the box can still be left empty;
    // layout() reads that as 0.
    m_frozenEdit->setValidator(new QIntValidator(0, 999, m_frozenEdit));
    m_frozenEdit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_frozenEdit->setMaximumWidth(60);
    // The frozen count comes from the same merge that filled the rows. Without a count the box
    // starts at 0.
    m_frozenEdit->setText(QString::number(gridSetupRows(m_columns, stored, grid.frozenColumns()).frozen.value_or(0)));
    auto* frozenLabel = new QLabel(QStringLiteral("锁定栏数："), this);
    frozenLabel->setBuddy(m_frozenEdit);

    m_save = new QPushButton(QStringLiteral("保存[&S]"), this);
    m_clear = new QPushButton(QStringLiteral("清空[&D]"), this);
    m_exit = new QPushButton(QStringLiteral("退出[&E]"), this);
    // Auto-default buttons in a dialog react to Enter. Turning that off keeps Enter in a cell or
    // in the count box from pressing one of them.
    for (QPushButton* b : {m_save, m_clear, m_exit})
        b->setAutoDefault(false);
    connect(m_save, &QPushButton::clicked, this, [this] { saveLayout(); });
    connect(m_clear, &QPushButton::clicked, this, [this] { clearLayout(); });
    // Leaving goes through reject(), which ends in done(), so the closing check runs for this
    // button as well.
    connect(m_exit, &QPushButton::clicked, this, &QDialog::reject);

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(frozenLabel);
    bottom->addWidget(m_frozenEdit);
    bottom->addStretch();
    bottom->addWidget(m_save);
    bottom->addWidget(m_clear);
    bottom->addWidget(m_exit);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_rowsGrid, 1);
    layout->addLayout(bottom);
    resize(560, 420);
}

GridSetupDialog::~GridSetupDialog()
{
    // Members are destroyed before QObject deletes child widgets. Left to its parent, the grid
    // would outlive m_rows, to which it was given a plain pointer.
    delete m_rowsGrid; // before the rows it shows
    m_rowsGrid = nullptr;
}

// Writes one record per layout row. columnOfLayoutRow links a row to its grid column; when it
// gives a negative index the row is kept, with an empty field name.
void GridSetupDialog::fillRows(const GridLayoutData& rows)
{
    for (qsizetype r = 0; r < rows.columns.size(); ++r) {
        const GridColumnLayout& c = rows.columns[r];
        const int row = m_rows->appendRow();
        const int column = columnOfLayoutRow(m_columns, rows, int(r));
        const QString field = column >= 0 ? m_columns[column].field : QString();
        m_rows->setValue(row, kXh, c.xh);
        m_rows->setValue(row, kOld, c.oldTitle);
        m_rows->setValue(row, kNew, c.newTitle);
        m_rows->setValue(row, kWidth, c.width);
        // A column stored as shown still starts as "F" when the cost check hides it, so a later
        // save or close works with the unticked value.
        m_rows->setValue(row, kShown, c.shown && !hidesCostField(m_state, field, m_extraCost) ? QStringLiteral("T")
                                                                                          : QStringLiteral("F"));
        m_rows->setValue(row, kField, field);
    }
    if (m_rows->rowCount() > 0)
        m_rows->setCurrentRow(0);
}

GridLayoutData GridSetupDialog::layout() const
{
    GridLayoutData out;
    for (int r = 0; r < m_rows->rowCount(); ++r) {
        const RecordRow row = m_rows->row(r);
        GridColumnLayout c;
        c.xh = int(row.integer(kXh));
        c.oldTitle = row.text(kOld);
        c.newTitle = row.text(kNew).trimmed();
        c.width = int(row.integer(kWidth));
        c.shown = row.flag(kShown);
        out.columns << c;
    }
    // Orders the columns by their number. The sort is stable, so equal numbers keep their row
    // order: 3, 1, 3 becomes 1, then the first 3, then the second. Positions in the result can
    // therefore differ from row numbers in m_rows.
    std::stable_sort(out.columns.begin(), out.columns.end(),
                     [](const GridColumnLayout& a, const GridColumnLayout& b) { return a.xh < b.xh; });
    out.frozen = m_frozenEdit ? m_frozenEdit->text().toInt() : 0;
    return out;
}

// checkOtherRight returns true when the right is refused, hence the inverted test. A grant is
// remembered for the life of the dialog, a refusal is not, so the next attempt asks again. A
// database error is shown and counts as a refusal.
bool GridSetupDialog::mayChange()
{
    if (m_granted)
        return true;
    try {
        if (checkOtherRight(m_state, m_db, kSetupRight, &m_ui))
            return false;
    } catch (const db::DbError& e) {
        m_ui.message(kPromptCaption, e.message(), MsgIcon::Warning);
        return false;
    }
    m_granted = true;
    return true;
}

bool GridSetupDialog::saveLayout()
{
    // Brings a value still being typed into the records first; if the cell refuses it, nothing is
    // saved.
    if (m_rowsGrid && !m_rowsGrid->commitEditor())
        return false;
    if (!mayChange())
        return false;
    return GridLayoutStore::save(m_db, m_ui, m_state.operatorCode, m_layoutName, layout());
}

void GridSetupDialog::clearLayout()
{
    if (!mayChange())
        return;
    // The result is ignored because the rows are about to be deleted anyway. What matters is that
    // no editor stays open on a row that goes away.
    if (m_rowsGrid)
        m_rowsGrid->commitEditor();
    // Deletes from the end, so the remaining row numbers stay valid. The stored layout is not
    // touched here; it takes a save to write the emptied one.
    while (m_rows->rowCount() > 0)
        m_rows->deleteRow(m_rows->rowCount() - 1);
}

// Commits, checks, then applies. Both refusals come before the first change to the live grid, so a
// false result leaves that grid as it was and the dialog open.
bool GridSetupDialog::tryClose()
{
    if (m_rowsGrid && !m_rowsGrid->commitEditor())
        return false;
    const GridLayoutData rows = layout();
    const QString refusal = checkFrozenCount(rows);
    if (!refusal.isEmpty()) {
        m_ui.message(kPromptCaption, refusal, MsgIcon::Warning);
        return false;
    }
    const QList<GridColumnInfo> columns = m_grid.columnInfos();
    // A right granted earlier settles the question. Otherwise it is checked without an
    // Interaction, so there is nothing to ask the operator through while closing.
    const bool mayLayOut = m_granted || !checkOtherRight(m_state, kSetupRight, nullptr);
    if (mayLayOut) {
        GridLayoutData applied = rows;
        // The count is taken out of the copy because setFrozenColumns sets it below, after the
        // columns are placed and for both branches.
        applied.frozen.reset();
        m_grid.applyPlacement(placeGridColumns(columns, applied, m_state, m_extraCost));
    } else {
        // Without the right just the titles are applied. An empty custom title leaves the grid's
        // present one, and rows without a grid column are skipped.
        for (qsizetype r = 0; r < rows.columns.size(); ++r) {
            const int column = columnOfLayoutRow(columns, rows, int(r));
            if (column >= 0 && !rows.columns[r].newTitle.isEmpty())
                m_grid.setColumnTitle(column, rows.columns[r].newTitle);
        }
    }
    m_grid.setFrozenColumns(rows.frozen.value_or(0));
    return true;
}

// Accepting, rejecting and Esc all arrive here. When tryClose refuses, returning early keeps the
// dialog open; once it has succeeded, m_closing stops a second call from applying the layout
// again.
void GridSetupDialog::done(int result)
{
    if (!m_closing) {
        if (!tryClose())
            return;
        m_closing = true;
    }
    QDialog::done(result);
}

void GridSetupDialog::closeEvent(QCloseEvent* event)
{
    // QDialog's handler calls reject() for a visible dialog and ignores the event if it is still
    // visible afterwards, so the window's close button obeys the same check.
    QDialog::closeEvent(event);
}

// The dialog has a parent but is owned by the unique_ptr, so it is destroyed on return instead of
// staying with the parent until that goes.
void showGridSetup(DataGrid& grid, db::Database& db, const LoginState& state, Interaction& ui,
                   const QString& layoutName, const QString& extraCostList, QWidget* parent)
{
    std::unique_ptr<GridSetupDialog> dialog;
    try {
        dialog = std::make_unique<GridSetupDialog>(grid, db, state, ui, layoutName, extraCostList,
                                                   parent ? parent : grid.window());
    } catch (const db::DbError& e) {
        ui.message(kPromptCaption, QStringLiteral("读取表栏设置失败！原因：") + e.message(), MsgIcon::Warning);
        return;
    }
    dialog->exec();
}

} // namespace lc
