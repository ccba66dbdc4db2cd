#include "masterdata/forms/OrgForms.h"

#include "core/DataModule.h"
#include "core/forms/DataGrid.h"
#include "masterdata/OrgTables.h"
#include "masterdata/forms/ListWindowParts.h"

namespace lc {

namespace {

// The help beside the grid of a warehouse or department tree: how rows are
// added at the same level or below, and which cannot be deleted.
QString treeHelp(OrgTable kind)
{
    return QStringLiteral("操作说明：\n\n"
                          "1. 在左侧选择[%2]，右侧列出第一级%1；选择某个%1，右侧列出它的下级%1。\n\n"
                          "2. 点[新增]在所选节点下增加%1，编码自动生成：第一级为两位(01、02…)，"
                          "下级为上级编码后加两位(0101、0102…)。\n\n"
                          "3. 下级%1的编码必须以上级%1的编码开头。\n\n"
                          "4. 有下级%1的%1，以及单据、库存、余额或员工中已使用的%1不能删除。")
        .arg(orgTableSpec(kind).useLabel, orgTreeTitle(kind));
}

} // namespace

// --- the four windows -------------------------------------------------------------------------

TFormZL_CK::TFormZL_CK(TFormDM& dm, Interaction& ui, QWidget* parent)
    : CategoryWindow(dm, ui, std::make_unique<OrgTree>(dm.main(), ui, OrgTable::Warehouses),
                     orgTableSpec(OrgTable::Warehouses).caption, orgTreeTitle(OrgTable::Warehouses),
                     treeHelp(OrgTable::Warehouses), parent)
{
    setObjectName(QStringLiteral("FormZL_CK"));
    reloadTree();
    resize(1100, 560);
}

TFormZL_BM::TFormZL_BM(TFormDM& dm, Interaction& ui, QWidget* parent)
    : CategoryWindow(dm, ui, std::make_unique<OrgTree>(dm.main(), ui, OrgTable::Departments),
                     orgTableSpec(OrgTable::Departments).caption, orgTreeTitle(OrgTable::Departments),
                     treeHelp(OrgTable::Departments), parent)
{
    setObjectName(QStringLiteral("FormZL_BM"));
    reloadTree();
    resize(1100, 560);
}

TFormZL_ZW::TFormZL_ZW(TFormDM& dm, Interaction& ui, QWidget* parent)
    : TFormCodeTable(dm, ui, std::make_unique<OrgList>(dm.main(), ui, OrgTable::Positions), parent)
{
    setObjectName(QStringLiteral("FormZL_ZW"));
    resize(460, 420);
}

TFormZL_TCBL::TFormZL_TCBL(TFormDM& dm, Interaction& ui, QWidget* parent)
    : TFormCodeTable(dm, ui, std::make_unique<OrgList>(dm.main(), ui, OrgTable::CommissionRates), parent)
{
    setObjectName(QStringLiteral("FormZL_TCBL"));
    // The percent goes up and down by one in its spin box.
    setSpinColumn(*grid(), QStringLiteral("BL"), 2, 0, 100);
    resize(620, 420);
}

} // namespace lc
