/*
 * Binds the employee list to the shared list window and adds two commands of its own. The
 * constructor gives the base an EmployeeList, fills the tool bar, search box and help text, calls
 * start(), and only then arranges the grid's columns. Saving, export, printing and column setup go
 * to handlers this class does not define itself. Rights are opened through the window host. A
 * fingerprint skips the normal save and is written straight to the database under the employee's
 * stored code. Database errors are caught where they occur and shown with a prefix naming the
 * failed step.
 */
#include "masterdata/forms/ZL_YGForm.h"

#include "core/DataModule.h"
#include "core/Interaction.h"
#include "core/RecordSet.h"
#include "core/WindowRegistry.h"
#include "core/db/DbError.h"
#include "masterdata/forms/CategoryTreeLoads.h"
#include "core/forms/DataGrid.h"
#include "masterdata/Fingerprint.h"
#include "masterdata/forms/FingerprintDialog.h"
#include "masterdata/forms/ListWindowParts.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QLabel>
#include <QTableView>

namespace lc {

namespace {

const char* kEmployeeHelp =
    "<b>登录名称：</b>员工登录软件时输入登录名称(或员工编码)；新增员工时由名称的拼音首字自动生成，可以改写。"
    "&nbsp;&nbsp;<b>默认仓库(门店)：</b>新开单据时自动填入。"
    "&nbsp;&nbsp;<b>新增员工</b>没有密码，也没有任何权限：员工用登录名称登录后自己设置密码，"
    "权限由系统管理员在[权限]中设置。在左侧选择最下一级部门后再新增；已在单据中使用的员工不能删除。";

ListWindowBase::Setup employeeSetup()
{
    return {QStringLiteral("FormZL_YG"), QStringLiteral("员工资料"), PagedListKind::PartnerInput, 0,
            SearchBar::Kind::Partners, QStringLiteral("读取员工资料失败！原因：")};
}

} // namespace

TFormZL_YG::TFormZL_YG(TFormDM& dm, Interaction& ui, WindowHost* host, QWidget* parent)
    : ListWindowBase(dm, ui, host, std::make_unique<EmployeeList>(dm.main(), dm.state(), ui), employeeSetup(),
                     parent)
{
    tree()->setObjectName(QStringLiteral("tv_bm"));

    ListToolBar* bar = toolBar();
    bar->addCommand(QStringLiteral("tbSave"), QStringLiteral("保存[&S]"), [this] { tbSaveClick(); });
    bar->addCommand(QStringLiteral("tbDC"), QStringLiteral("导出[&O]"), [this] { tbExportClick(); });
    bar->addCommand(QStringLiteral("tbPrint"), QStringLiteral("打印[&P]"), [this] { tbPrintClick(); });
    bar->addCommand(QStringLiteral("tbQX"), QStringLiteral("权限[&Q]"), [this] { tbQXClick(); });
    bar->addCommand(QStringLiteral("tbFingerprint"), QStringLiteral("指纹[&F]"), [this] { tbFingerprintClick(); });
    bar->addCommand(QStringLiteral("tbSZBL"), QStringLiteral("表栏[&B]"), [this] { tbBLClick(); });
    bar->addCommand(QStringLiteral("tbExit"), QStringLiteral("退出[&E]"), [this] { close(); });

    // The employee fields to search by.
    QComboBox* fields = searchBar()->fieldBox();
    fields->clear();
    fields->addItems(employeeSearchLabels());

    auto* help = new QLabel(QString::fromUtf8(kEmployeeHelp));
    help->setObjectName(QStringLiteral("Memo1"));
    help->setWordWrap(true);
    help->setTextInteractionFlags(Qt::TextSelectableByMouse);
    rightSide()->addWidget(help);

    // Called here and not left to the base constructor: only from this point does a virtual call
    // such as loadTree() reach this class's override.
    start();

    DataGrid* grid = this->grid();
    // The print-format tick boxes stand where the formats are, before 所属部门.
    const int place = grid->columnPosition(grid->columnOf(QStringLiteral("SSBM")));
    // The target position is read once, before any column moves, and box i goes to place + i. With
    // SSBM at position 6, the first box is sent to 6 and the second to 7, so the boxes keep the
    // order of formatBoxFields().
    const QStringList boxes = EmployeeList::formatBoxFields();
    for (int i = 0; i < boxes.size(); ++i)
        grid->moveColumn(grid->columnOf(boxes[i]), place + i);
    // 职务 and the default warehouse show names and drop down their lists.
    const auto codeNames = [](const QList<ListRow>& rows) {
        QList<std::pair<QString, QString>> out;
        for (const ListRow& r : rows)
            out.append({r.code, r.name});
        return out;
    };
    // A failed read costs only the drop-down lists. The window still opens, and if the positions
    // were read but the warehouses were not, ZW keeps its list and MRCK goes without.
    try {
        setCodeNamePickList(*grid, QStringLiteral("ZW"), codeNames(employees().positionChoices()));
        setCodeNamePickList(*grid, QStringLiteral("MRCK"), codeNames(employees().warehouseChoices()), 20);
    } catch (const db::DbError& e) {
        showError(QStringLiteral("读取职务或仓库失败！原因："), e.message());
    }
    grid->markEditableColumns();
    grid->setFrozenColumns(2);
}

TFormZL_YG::~TFormZL_YG() = default;

// The cast is unchecked. It holds because the constructor hands the base an EmployeeList; passing
// another list type there would break it.
EmployeeList& TFormZL_YG::employees()
{
    return static_cast<EmployeeList&>(list());
}

// An error is reported here and goes no further, so a failed department read does not stop the
// window.
void TFormZL_YG::loadTree()
{
    try {
        loadCategoryTree(*tree(), m_dm.main(), QStringLiteral("所属部门"), 2, QStringLiteral("BM_BM"));
    } catch (const db::DbError& e) {
        showError(QStringLiteral("读取部门失败！原因："), e.message());
    }
}

// Goes through the host's menu item, so without a host the button does nothing.
void TFormZL_YG::tbQXClick()
{
    if (m_host)
        m_host->runMenuItem(QStringLiteral("XT_QX"));
}

void TFormZL_YG::tbFingerprintClick()
{
    // An open cell editor is closed first, so its text is in the record before the row is
    // examined. If the editor refuses, enrolment does not start.
    if (!grid()->commitEditor())
        return;
    RecordSet& rs = employees().records();
    const int row = rs.currentRow();
    if (row < 0)
        return;
    const RecordRow r = rs.row(row);
    // The template is stored at once, so the employee must be saved first.
    const QVariant saved = r.state() == RowState::Inserted ? QVariant() : r.originalValue(QStringLiteral("BM"));
    const QString code = saved.toString();
    if (code.isEmpty()) {
        m_ui.message(QStringLiteral("提示："), QStringLiteral("请先保存当前员工！"), MsgIcon::Warning);
        return;
    }
    // A failed enrolment or an empty template ends here with nothing written, so an existing
    // fingerprint stays.
    const FingerprintResult result = enrollFingerprint(this, fingerprintSettings(m_dm.defaultIni(), m_dm.home()), m_ui);
    if (!result.ok() || result.fingerprint.isEmpty())
        return;
    try {
        storeEmployeeFingerprint(m_dm.main(), code, result.fingerprint);
    } catch (const db::DbError& e) {
        showError(QStringLiteral("保存失败！原因："), e.message());
    }
}

} // namespace lc
