/*
 * Edits the global print formats of one kind, bills or reports, in a grid over one record set that
 * the window owns. The constructor defines the fields for the kind, loads the rows and then binds
 * the grid. Browsing writes a path into a row, designing opens the current row's file, and saving
 * refreshes the stored file data before it writes the rows. Designing, saving and closing first
 * commit the open cell editor, so that a value still being typed counts.
 */
#include "print/forms/PrintFormatListForm.h"

#include "core/DataModule.h"
#include "core/Interaction.h"
#include "core/RecordSet.h"
#include "core/db/DbError.h"
#include "core/forms/DataGrid.h"
#include "core/forms/FormHelpers.h"
#include "print/PrintFormatSetup.h"
#include "print/forms/PrintFormat_ALLForm.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace lc::print {

namespace {

RecordField fieldOf(const QString& name, FieldType type, const QString& label = {}, bool visible = true,
                    bool readOnly = false, int displayWidth = 0)
{
    RecordField f;
    f.name = name;
    f.type = type;
    f.label = label;
    f.visible = visible;
    f.readOnly = readOnly;
    f.displayWidth = displayWidth;
    return f;
}

} // namespace

PrintFormatListForm::PrintFormatListForm(FormatKind kind, TFormDM& dm, Interaction& ui, QWidget* parent)
    : QWidget(parent), m_kind(kind), m_dm(dm), m_ui(ui), m_set(std::make_unique<RecordSet>(&ui))
{
    const bool bill = kind == FormatKind::Bill;
    setObjectName(bill ? QStringLiteral("FormPrintFormat_DJ") : QStringLiteral("FormPrintFormat_BB"));
    setWindowTitle(bill ? QStringLiteral("单据打印格式设置 ( 全局打印格式 )")
                        : QStringLiteral("业务报表打印格式设置 ( 全局打印格式 )"));
    RecordSet& s = *m_set;
    s.defineField(fieldOf(QStringLiteral("ID"), FieldType::Integer, {}, false));
    s.defineField(fieldOf(QStringLiteral("ShortName"), FieldType::Text, {}, false));
    // Hidden for bills, where DJMC shows the name instead, but still defined: folderOf, browseFile
    // and btDesignClick read it for both kinds.
    s.defineField(fieldOf(QStringLiteral("FullName"), FieldType::Text, bill ? QString() : QStringLiteral("报表名称"),
                          !bill, true, 24));
    if (bill) {
        s.defineField(fieldOf(QStringLiteral("Attribute"), FieldType::Text, {}, false));
        s.defineField(fieldOf(QStringLiteral("DJMC"), FieldType::Text, QStringLiteral("单据名称"), true, true, 24));
    }
    s.defineField(fieldOf(QStringLiteral("FileName"), FieldType::Text, QStringLiteral("打印格式文件"), true, false, 40));
    if (bill) {
        s.defineField(fieldOf(QStringLiteral("AllCopies"), FieldType::Integer, QStringLiteral("打印份数"), true, false, 8));
        s.defineField(fieldOf(QStringLiteral("AllRows"), FieldType::Integer, QStringLiteral("每页行数"), true, false, 8));
    }
    s.defineField(fieldOf(QStringLiteral("Preview"), FieldType::Flag, QStringLiteral("预览"), true, false, 6));
    s.defineField(fieldOf(QStringLiteral("AddDate"), FieldType::DateTime, QStringLiteral("添加日期"), true, true, 18));
    s.defineField(fieldOf(QStringLiteral("FileData"), FieldType::Binary, {}, false));
    s.setUpdateTable(formatTable(kind), {QStringLiteral("ID")});
    s.beforeInsert([](RecordSet&, int) { return Verdict::refuse(); });
    s.beforeDelete([](RecordSet&, int) { return Verdict::refuse(); });

    m_grid = new DataGrid(this);
    btSave = new QPushButton(QStringLiteral("保存[&S]"), this);
    btDesign = new QPushButton(QStringLiteral("设计[&D]"), this);
    btExit = new QPushButton(QStringLiteral("退出[&E]"), this);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btSave);
    buttons->addWidget(btDesign);
    buttons->addStretch();
    buttons->addWidget(btExit);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(buttons);
    layout->addWidget(m_grid, 1);

    connect(btSave, &QPushButton::clicked, this, &PrintFormatListForm::btSaveClick);
    connect(btDesign, &QPushButton::clicked, this, &PrintFormatListForm::btDesignClick);
    connect(btExit, &QPushButton::clicked, this, &QWidget::close);
    // The column name is ignored because FileName is the one column that gets a button below.
    connect(m_grid, &DataGrid::buttonClicked, this, [this](int row, const QString&) { browseFile(row); });
    connect(m_grid->view(), &QTableView::doubleClicked, this, [this](const QModelIndex& index) {
        // btDesignClick works on the set's current row, so the clicked row has to become current
        // first.
        m_set->setCurrentRow(index.row());
        btDesignClick();
    });
    // reload catches database errors itself, so the grid is bound and the window opens even when
    // reading fails.
    reload();
    m_grid->setRecordSet(m_set.get());
    m_grid->setButtonColumn(QStringLiteral("FileName"));
    resize(900, 500);
}

// Defined here because the header only forward-declares RecordSet, and unique_ptr needs the full
// type to delete it.
PrintFormatListForm::~PrintFormatListForm() = default;

// A database error ends in a message box and is not passed on, so a caller cannot tell from the
// call whether the rows were read.
void PrintFormatListForm::reload()
{
    try {
        openGlobalFormatList(*m_set, m_dm.main(), m_kind);
    } catch (const db::DbError& e) {
        showReasonBox(m_ui, QStringLiteral("读取打印格式失败！"), e.message(), QStringLiteral("提示"));
    }
}

// The folder depends on the kind and on the row's FullName. A row outside the set gives an empty
// string.
QString PrintFormatListForm::folderOf(int row) const
{
    if (row < 0 || row >= m_set->rowCount())
        return {};
    return formatFolder(m_dm.home(), m_kind, m_set->row(row).text(QStringLiteral("FullName")));
}

// The path goes into the set as a pending edit and reaches the database with the next save. A
// cancelled dialog returns an empty path and leaves the old value alone.
void PrintFormatListForm::browseFile(int row)
{
    if (row < 0 || row >= m_set->rowCount())
        return;
    const QString fullName = m_set->row(row).text(QStringLiteral("FullName"));
    const QString path = fileChooser().openFileName(this, QStringLiteral("选择“") + fullName + QStringLiteral("”打印格式文件"),
                                                    folderOf(row), formatFileFilter(m_kind));
    if (!path.isEmpty())
        m_set->setValue(row, QStringLiteral("FileName"), path);
}

// Does nothing when no row is current or the file name is blank after trimming.
void PrintFormatListForm::btDesignClick()
{
    m_grid->commitEditor();
    const int row = m_set->currentRow();
    if (row < 0)
        return;
    const RecordRow r = m_set->row(row);
    const QString name = r.text(QStringLiteral("FileName")).trimmed();
    if (name.isEmpty())
        return;
    // When the name cannot be resolved to a file, the name as typed is passed on, so that
    // designFormatFile can show it in its message about the missing file.
    QString path = resolveFormatFile(folderOf(row), name);
    if (path.isEmpty())
        path = name;
    designFormatFile(this, m_ui, r.text(QStringLiteral("FullName")), path);
}

// Returns true only after the rows were written. A database error while refreshing the file data
// stops the method before anything is saved.
bool PrintFormatListForm::btSaveClick()
{
    m_grid->commitEditor();
    try {
        // Has to run before save, so that the file data and the server's time are written together
        // with the user's edits.
        refreshFileData(*m_set, m_dm.home(), m_kind, serverNow(m_dm.main()));
    } catch (const db::DbError& e) {
        showReasonBox(m_ui, QStringLiteral("保存失败！"), e.message(), QStringLiteral("提示："));
        return false;
    }
    // No message is added here when save fails; the set was built with the same Interaction as
    // this window.
    if (!m_set->save(true))
        return false;
    m_ui.message(QStringLiteral("提示："), QStringLiteral("保存成功！"), MsgIcon::Information);
    return true;
}

void PrintFormatListForm::closeEvent(QCloseEvent* event)
{
    // Committed before the check, since a value still in the editor would otherwise not count as a
    // pending change.
    m_grid->commitEditor();
    if (m_set->hasPendingChanges()
        && !m_ui.ask(QStringLiteral("提示"), QStringLiteral("数据还没有保存，您确信要退出吗？"), false)) {
        // Ignoring the event keeps the window open with its edits intact.
        event->ignore();
        return;
    }
    event->accept();
}

} // namespace lc::print
