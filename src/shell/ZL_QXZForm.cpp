/*
 * Edits the permission groups of table BM_QXZ in a dialog, through a RecordSet bound to the grid.
 * The constructor defines the fields and hooks the rules onto the set before loading it: a new row
 * gets the next code, and a changed code is refused if already taken. Saving first finishes an
 * open cell edit and turns down blank codes. The exit button, Escape and the title bar's close
 * button all pass through mayClose, and m_closing keeps its question from being asked twice.
 */
#include "shell/ZL_QXZForm.h"

#include "core/Codes.h"
#include "core/DataModule.h"
#include "core/Interaction.h"
#include "core/Lookups.h"
#include "core/RecordSet.h"
#include "core/RightsSetup.h"
#include "core/db/DbError.h"
#include "core/forms/DataGrid.h"
#include "core/forms/FormHelpers.h"
#include "print/forms/PrintOutput.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace lc::shell {

namespace {

const QString kTable = QStringLiteral("BM_QXZ");

// The code after the highest code of the set's rows ("01" for none).
QString nextGroupCode(const RecordSet& set)
{
    // A longer code counts as higher, and text order decides only between equal lengths: "100"
    // beats "99", which a plain text comparison would rank the other way. Blank codes never win,
    // so the row just inserted does not disturb the search.
    QString last;
    for (int i = 0; i < set.rowCount(); ++i) {
        const QString code = set.row(i).text(QStringLiteral("BM"));
        if (code.size() > last.size() || (code.size() == last.size() && code > last))
            last = code;
    }
    if (last.isEmpty())
        return QStringLiteral("01");
    const QString next = incrementSerial(last);
    // Codes have at most four characters. A longer successor gives an empty string, which leaves
    // the code for the user to type; tbSaveClick refuses the row while it stays blank.
    return next.size() <= 4 ? next : QString();
}

} // namespace

TFormZL_QXZ::TFormZL_QXZ(TFormDM& dm, Interaction& ui, QWidget* parent)
    : QDialog(parent), m_dm(dm), m_ui(ui), m_set(new RecordSet(&ui, this))
{
    setObjectName(QStringLiteral("FormZL_QXZ"));
    setWindowTitle(QStringLiteral("权限组定义"));
    auto* buttons = new QHBoxLayout;
    auto button = [this, buttons](const char* name, const char* caption) {
        return addRowButton(this, buttons, name, QString::fromUtf8(caption));
    };
    connect(button("tbAdd", "新增[&A]"), &QPushButton::clicked, this, &TFormZL_QXZ::tbAddClick);
    connect(button("tbDelete", "删除[&D]"), &QPushButton::clicked, this, &TFormZL_QXZ::tbDeleteClick);
    connect(button("tbSave", "保存[&S]"), &QPushButton::clicked, this, &TFormZL_QXZ::tbSaveClick);
    connect(button("tbExport", "导出[&O]"), &QPushButton::clicked, this, &TFormZL_QXZ::tbExportClick);
    connect(button("tbPrint", "打印[&P]"), &QPushButton::clicked, this, &TFormZL_QXZ::tbPrintClick);
    connect(button("tbExit", "退出[&E]"), &QPushButton::clicked, this, &TFormZL_QXZ::reject);
    buttons->addStretch();

    const std::tuple<const char*, const char*, FieldType> fields[] = {
        {"BM", "编码", FieldType::Text}, {"MC", "名称", FieldType::Text}, {"QY_FLAG", "启用", FieldType::Flag}};
    for (const auto& [name, label, type] : fields) {
        RecordField f;
        f.name = QLatin1String(name);
        f.label = QString::fromUtf8(label);
        f.type = type;
        m_set->defineField(f);
    }
    m_set->setUpdateTable(kTable, {QStringLiteral("BM")});
    // tbAddClick only appends a row; its starting values come from here. The code is worked out
    // from the rows in the set, unsaved ones included, so several groups can be added before one
    // save.
    m_set->afterInsert([](RecordSet& s, int row) {
        s.setValue(row, QStringLiteral("BM"), nextGroupCode(s));
        s.setValue(row, QStringLiteral("QY_FLAG"), QStringLiteral("T"));
    });
    m_set->beforeChange({QStringLiteral("BM")}, [this](RecordSet& s, const FieldChange& c) {
        const QString code = c.newValue.toString();
        // A blank code is let through so the cell can be emptied while editing; tbSaveClick is
        // where it is stopped.
        if (code.isEmpty())
            return Verdict::accept();
        // Catches duplicates among rows not yet saved, which a look into the table would miss. The
        // row being changed is skipped so that it cannot clash with itself.
        for (int i = 0; i < s.rowCount(); ++i)
            if (i != c.row && s.row(i).text(QStringLiteral("BM")) == code)
                return Verdict::refuse(QStringLiteral("该编码已存在!"));
        // The table still holds a loaded row's old code until saving, so returning to it must not
        // count as a duplicate. With a row loaded as "03", a change to "05" is looked up in the
        // table, while a change back to "03" equals the original and skips the lookup.
        const QString original = s.row(c.row).originalValue(QStringLiteral("BM")).toString();
        if (code != original && codeExists(m_dm.main(), kTable, code, nullptr))
            return Verdict::refuse(QStringLiteral("该编码已存在!"));
        return Verdict::accept();
    });

    DBGrid1 = new DataGrid(this);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setRecordSet(m_set);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(buttons);
    layout->addWidget(DBGrid1, 1);
    resize(520, 380);

    try {
        openRightsGroups(*m_set, dm.main());
    } catch (const db::DbError& e) {
        // The dialog still opens after a failed load; adding, saving, exporting and printing each
        // test isOpen before they touch the set.
        m_ui.message(QStringLiteral("提示："), QStringLiteral("打开权限组失败！原因：") + e.message(), MsgIcon::Warning);
    }
    DBGrid1->view()->setColumnWidth(0, 80);
    DBGrid1->view()->setColumnWidth(1, 240);
}

TFormZL_QXZ::~TFormZL_QXZ() = default;

void TFormZL_QXZ::tbAddClick()
{
    if (!m_set->isOpen())
        return;
    const int row = m_set->appendRow();
    // A negative result means no row was added, and the current row then stays where it was.
    if (row >= 0)
        m_set->setCurrentRow(row);
}

void TFormZL_QXZ::tbDeleteClick()
{
    const int row = m_set->currentRow();
    if (row >= 0)
        m_set->deleteRow(row);
}

// Returns true only when the set's own save succeeds; a closed set or a blank code gives false
// without writing anything.
bool TFormZL_QXZ::tbSaveClick()
{
    if (!m_set->isOpen())
        return false;
    // Called for its side effect, so the result is ignored. It must come before the loop, or a
    // code still being typed would be read as blank.
    hasPendingChanges(*m_set, this); // writes an open cell editor into the set
    // Stops at the first row whose code is empty or only spaces and makes it current, so the
    // message's "current row" is the one to fill in.
    for (int i = 0; i < m_set->rowCount(); ++i) {
        if (m_set->row(i).text(QStringLiteral("BM")).trimmed().isEmpty()) {
            m_set->setCurrentRow(i);
            m_ui.message(QStringLiteral("提示："), QStringLiteral("当前行[编码]还没有填呢！"), MsgIcon::Warning);
            return false;
        }
    }
    return m_set->save();
}

void TFormZL_QXZ::tbExportClick()
{
    if (m_set->isOpen())
        exportToExcel(*m_set, windowTitle(), m_ui, this, QStringLiteral("黑体"), 18);
}

void TFormZL_QXZ::tbPrintClick()
{
    if (m_set->isOpen())
        print::printDataSetTable(windowTitle(), QString(), QString(), 0, 1, false, 9, *m_set, this);
}

// True when nothing would be lost or the user agrees to lose it. hasPendingChanges also takes in
// an open cell editor, so a half-finished entry counts as a change. Nothing is saved here.
bool TFormZL_QXZ::mayClose()
{
    if (!hasPendingChanges(*m_set, this))
        return true;
    return m_ui.ask(QStringLiteral("提示"), QStringLiteral("数据还没有保存，您确信要退出吗？"), false, MsgIcon::Question);
}

// The exit button is connected here, and QDialog sends Escape here too. The flag is set before the
// base call so that a close event raised by it passes closeEvent without a second question.
void TFormZL_QXZ::reject()
{
    if (mayClose()) {
        m_closing = true;
        QDialog::reject();
    }
}

// Closing from the title bar arrives here without going through reject, so the question has to be
// asked here as well. Ignoring the event keeps the dialog open with its edits.
void TFormZL_QXZ::closeEvent(QCloseEvent* event)
{
    if (m_closing || mayClose()) {
        m_closing = true;
        event->accept();
    } else {
        event->ignore();
    }
}

} // namespace lc::shell
