/*
 * Shows one small code table in a dialog and passes the tool bar and navigator clicks on to
 * ListCommands, which works on the list and the grid. The constructor opens the list and binds the
 * grid to its records. The subclasses supply their list and an object name, and TFormZL_HYJB adds
 * an update command and a pick list. The exit button, Esc and the close box meet in closeEvent,
 * where ListCommands decides whether the window may go.
 */
#include "masterdata/forms/CodeTableForm.h"

#include "core/DataModule.h"
#include "core/Interaction.h"
#include "core/db/DbError.h"
#include "core/forms/DataGrid.h"
#include "core/forms/FormHelpers.h"
#include "masterdata/SmallCodeTables.h"
#include "masterdata/forms/ListWindowParts.h"

#include <QCloseEvent>
#include <QHeaderView>
#include <QTableView>
#include <QVBoxLayout>

namespace lc {

// m_commands is built from *m_list and *DBGridEh1, so both must stay declared before it in the
// class: members are initialised in declaration order, whatever the order here.
TFormCodeTable::TFormCodeTable(TFormDM& dm, Interaction& ui, std::unique_ptr<CodeTableList> list, QWidget* parent)
    : QDialog(parent)
    , m_dm(dm)
    , m_ui(ui)
    , m_list(std::move(list))
    , m_toolBar(new ListToolBar(this))
    , DBGridEh1(new DataGrid)
    , DBNavigator1(new RecordNavigator(DBGridEh1))
    , m_commands(*m_list, *DBGridEh1, ui, this)
{
    const CodeTableSpec& spec = m_list->spec();
    setWindowTitle(spec.caption);
    DBGridEh1->setObjectName(QStringLiteral("DBGridEh1"));

    m_toolBar->addCommand(QStringLiteral("tbSave"), QStringLiteral("保存[&S]"), [this] { tbSaveClick(); });
    m_toolBar->addCommand(QStringLiteral("tbDC"), QStringLiteral("导出[&O]"), [this] { tbDCClick(); });
    m_toolBar->addCommand(QStringLiteral("tbPrint"), QStringLiteral("打印[&P]"), [this] { tbPrintClick(); });
    if (spec.hasPinyin)
        m_toolBar->addCommand(QStringLiteral("tbJP"), QStringLiteral("简拼[&J]"), [this] { tbJPClick(); });
    m_toolBar->addCommand(QStringLiteral("tbExit"), QStringLiteral("退出[&E]"), [this] { tbExitClick(); });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 4, 6, 6);
    layout->setSpacing(4);
    layout->addWidget(m_toolBar);
    layout->addWidget(DBGridEh1, 1);
    layout->addWidget(DBNavigator1, 0, Qt::AlignLeft);
    DBNavigator1->onInsert([this] { insertRow(); });
    DBNavigator1->onDelete([this] { deleteRow(); });

    // If open() throws, the grid is never bound and the dialog still appears, empty, after the
    // message.
    try {
        m_list->open();
        DBGridEh1->setRecordSet(&m_list->records());
        DBGridEh1->applyGridLayout(m_dm.main(), m_dm.state(), {});
        for (const QString& f : spec.twoDecimalFields)
            m_list->records().setDisplayFormat(f, QStringLiteral("0.00"));
    } catch (const db::DbError& e) {
        m_ui.message(QStringLiteral("提示："), QStringLiteral("打开[") + spec.caption + QStringLiteral("]失败！原因：") + e.message(),
                     MsgIcon::Warning);
    }
    DBGridEh1->markEditableColumns();
    resize(640, 460);
}

TFormCodeTable::~TFormCodeTable()
{
    // The grid is a child widget, deleted by the QWidget base after m_list has gone. Unbinding it
    // here keeps it from pointing at destroyed records.
    DBGridEh1->setRecordSet(nullptr);
}

void TFormCodeTable::tbSaveClick()
{
    m_commands.save();
}

void TFormCodeTable::tbDCClick()
{
    m_commands.exportList(windowTitle());
}

void TFormCodeTable::tbPrintClick()
{
    m_commands.printList(windowTitle(), true, 9);
}

void TFormCodeTable::tbJPClick()
{
    m_commands.regeneratePinyin();
}

void TFormCodeTable::tbExitClick()
{
    close();
}

void TFormCodeTable::insertRow()
{
    m_commands.insertRow();
}

void TFormCodeTable::deleteRow()
{
    m_commands.deleteRow();
}

void TFormCodeTable::reject()
{
    // Esc goes through close() so that it meets the same question in closeEvent.
    close();
}

void TFormCodeTable::closeEvent(QCloseEvent* event)
{
    if (m_closing) {
        event->accept();
        return;
    }
    if (!m_commands.confirmClose()) {
        event->ignore();
        return;
    }
    // Set before the reject below, so a further close event is accepted at once and the user is
    // not asked twice. The base reject() is named explicitly because the override would call
    // close() again.
    m_closing = true;
    event->accept();
    QDialog::reject();
}

// --- the four small tables ---------------------------------------------------------

TFormZL_PP::TFormZL_PP(TFormDM& dm, Interaction& ui, QWidget* parent)
    : TFormCodeTable(dm, ui, std::make_unique<SmallCodeTableList>(dm.main(), ui, SmallCodeTable::Brands), parent)
{
    setObjectName(QStringLiteral("FormZL_PP"));
}

TFormZL_JLDW::TFormZL_JLDW(TFormDM& dm, Interaction& ui, QWidget* parent)
    : TFormCodeTable(dm, ui, std::make_unique<SmallCodeTableList>(dm.main(), ui, SmallCodeTable::Units), parent)
{
    setObjectName(QStringLiteral("FormZL_JLDW"));
}

TFormZL_HYJB::TFormZL_HYJB(TFormDM& dm, Interaction& ui, QWidget* parent)
    : TFormCodeTable(dm, ui, std::make_unique<MemberLevelList>(dm.main(), ui), parent)
{
    setObjectName(QStringLiteral("FormZL_HYJB"));
    toolBar()->addCommand(QStringLiteral("tbUpdate"), QStringLiteral("更新[&U]"), [this] { tbUpdateClick(); });
    setPickList(*grid(), QStringLiteral("JG"), memberPriceNames());
    // Runs after the base constructor and so replaces its 640 by 460.
    resize(820, 460);
}

void TFormZL_HYJB::tbUpdateClick()
{
    if (!grid()->commitEditor())
        return;
    // The cast holds because this class's constructor passes a MemberLevelList to the base. The
    // editor is committed first so that the value being typed is in the records.
    static_cast<MemberLevelList&>(list()).pushToMembers();
}

TFormZL_CZLX::TFormZL_CZLX(TFormDM& dm, Interaction& ui, QWidget* parent)
    : TFormCodeTable(dm, ui, std::make_unique<SmallCodeTableList>(dm.main(), ui, SmallCodeTable::TopUpKinds), parent)
{
    setObjectName(QStringLiteral("FormZL_CZLX"));
}

} // namespace lc
