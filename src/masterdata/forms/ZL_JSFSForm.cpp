/*
 * Edits the settlement methods in a grid window and supplies a pinyin code-table dialog. The
 * constructor opens the list, hands its records to the grid and then adds the pick lists. After
 * that saving, exporting, printing, row changes and the question on closing go through one
 * ListCommands object that works on the same list and grid. A double-click runs the account picker
 * and writes the chosen path into the current row. Database errors met while opening or picking
 * are turned into messages.
 */
#include "masterdata/forms/ZL_JSFSForm.h"

#include "core/DataModule.h"
#include "core/Interaction.h"
#include "core/Pickers.h"
#include "core/db/DbError.h"
#include "core/forms/DataGrid.h"
#include "core/forms/GridLayout.h"
#include "masterdata/SettlementMethods.h"
#include "masterdata/forms/ListWindowParts.h"

#include <QCloseEvent>
#include <QShortcut>
#include <QTableView>
#include <QVBoxLayout>

namespace lc {

namespace {

// Doubles as the object name and as the key of the grid layout, so applying the layout and setting
// it up must use the same value.
const QString kWindowName = QStringLiteral("FormZL_JSFS");

} // namespace

// Members are initialised in the order the header declares them; m_commands stands last there
// because it takes references to the list and the grid.
TFormZL_JSFS::TFormZL_JSFS(TFormDM& dm, Interaction& ui, QWidget* parent)
    : QWidget(parent)
    , m_dm(dm)
    , m_ui(ui)
    , m_list(std::make_unique<SettlementMethodList>(dm.main(), ui))
    , m_toolBar(new ListToolBar(this))
    , DBGridEh1(new DataGrid)
    , DBNavigator1(new RecordNavigator(DBGridEh1))
    , m_commands(std::make_unique<ListCommands>(*m_list, *DBGridEh1, ui, this))
{
    setObjectName(kWindowName);
    setWindowTitle(m_list->spec().caption);
    DBGridEh1->setObjectName(QStringLiteral("DBGridEh1"));

    m_toolBar->addCommand(QStringLiteral("tbSave"), QStringLiteral("保存[&S]"), [this] { tbSaveClick(); });
    m_toolBar->addCommand(QStringLiteral("tbDC"), QStringLiteral("导出[&O]"), [this] { tbDCClick(); });
    m_toolBar->addCommand(QStringLiteral("tbPrint"), QStringLiteral("打印[&P]"), [this] { tbPrintClick(); });
    m_toolBar->addCommand(QStringLiteral("tbBL"), QStringLiteral("表栏[&B]"), [this] { tbBLClick(); });
    m_toolBar->addCommand(QStringLiteral("tbExit"), QStringLiteral("退出[&E]"), [this] { close(); });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 4, 6, 6);
    layout->setSpacing(4);
    layout->addWidget(m_toolBar);
    layout->addWidget(DBGridEh1, 1);
    layout->addWidget(DBNavigator1, 0, Qt::AlignLeft);
    DBNavigator1->onInsert([this] { m_commands->insertRow(); });
    DBNavigator1->onDelete([this] { m_commands->deleteRow(); });
    // A plain QWidget does not close on Esc by itself as a QDialog does.
    new QShortcut(QKeySequence(Qt::Key_Escape), this, [this] { close(); });
    connect(DBGridEh1->view(), &QTableView::doubleClicked, this, [this] { ShowKM(); });

    try {
        m_list->open();
        DBGridEh1->setRecordSet(&m_list->records());
        // The type's name beside its code (a stored layout may place it elsewhere).
        const int typeCode = DBGridEh1->columnOf(QStringLiteral("LX"));
        // With LX shown at position 2, LXMC goes to position 3.
        DBGridEh1->moveColumn(DBGridEh1->columnOf(QStringLiteral("LXMC")), DBGridEh1->columnPosition(typeCode) + 1);
        DBGridEh1->applyGridLayout(m_dm.main(), m_dm.state(), kWindowName);
    } catch (const db::DbError& e) {
        m_ui.message(QStringLiteral("提示："), QStringLiteral("打开[结算方式]失败！原因：") + e.message(), MsgIcon::Warning);
    }
    // The look-ups: the type codes and the accounts' codes.
    QStringList types;
    for (const SettlementType& t : settlementTypes())
        types << QString::number(t.code);
    setPickList(*DBGridEh1, QStringLiteral("LX"), types);
    QStringList accounts;
    // Code and name are joined by two spaces, such as "1001  现金".
    for (const SettlementAccount& a : m_list->accounts())
        accounts << a.code + QStringLiteral("  ") + a.name;
    setPickList(*DBGridEh1, QStringLiteral("KMBM"), accounts);
    DBGridEh1->markEditableColumns();
    resize(900, 520);
}

TFormZL_JSFS::~TFormZL_JSFS()
{
    // The grid is a child widget, freed by the QWidget destructor after the m_list member is gone,
    // so it has to let go of the records first.
    DBGridEh1->setRecordSet(nullptr);
}

void TFormZL_JSFS::tbSaveClick()
{
    m_commands->save();
}

void TFormZL_JSFS::tbDCClick()
{
    m_commands->exportList(windowTitle());
}

void TFormZL_JSFS::tbPrintClick()
{
    m_commands->printList(windowTitle(), false, 9);
}

void TFormZL_JSFS::tbBLClick()
{
    DBGridEh1->commitEditor();
    showGridSetup(*DBGridEh1, m_dm.main(), m_dm.state(), m_ui, kWindowName, {}, this);
}

void TFormZL_JSFS::ShowKM()
{
    // A refused edit stops here, before the picker opens; the current row is read only after the
    // commit.
    if (!DBGridEh1->commitEditor())
        return;
    const int row = m_list->records().currentRow();
    if (row < 0)
        return;
    QStringList path;
    QString fullName;
    QString auxKind;
    const PickerContext ctx{m_dm.main(), m_dm.state(), m_ui, this};
    try {
        // A cancelled picker or an empty path leaves the row as it was. auxKind is filled by the
        // call but not used here.
        if (chooseAccountSubjectPath(ctx, QStringLiteral("1"), path, fullName, auxKind) && !path.isEmpty())
            m_list->setAccount(row, path, fullName);
    } catch (const db::DbError& e) {
        m_ui.message(QStringLiteral("提示："), e.message(), MsgIcon::Warning);
    }
}

void TFormZL_JSFS::closeEvent(QCloseEvent* event)
{
    // The exit command and Esc both call close() and so arrive here too, which puts the question
    // about unsaved rows in one place.
    if (!m_commands->confirmClose()) {
        event->ignore();
        return;
    }
    event->accept();
}

// --- the pinyin table ------------------------------------------------------------------------

TFormZL_PY::TFormZL_PY(TFormDM& dm, Interaction& ui, QWidget* parent)
    : TFormCodeTable(dm, ui, std::make_unique<PinyinCharList>(dm.main(), ui), parent)
{
    setObjectName(QStringLiteral("FormZL_PY"));
    resize(360, 480);
}

} // namespace lc
