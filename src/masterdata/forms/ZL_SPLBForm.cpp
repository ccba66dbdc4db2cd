/*
 * Builds the two category windows on the shared CategoryWindow, one for goods and one for
 * partners. Each constructor hands the base its own rules object and help text, then loads its
 * first tree. The goods window adds a command that writes category defaults to the goods. The
 * partner window keeps a tab bar in step with the kind held by its list: the tab text names the
 * tree's root, and the kind selects the categories.
 */
#include "masterdata/forms/ZL_SPLBForm.h"

#include "core/DataModule.h"
#include "masterdata/forms/CategoryTreeLoads.h"
#include "core/forms/DataGrid.h"
#include "masterdata/GoodsCategories.h"
#include "masterdata/PartnerList.h"
#include "masterdata/PartnerCategories.h"
#include "masterdata/forms/ListWindowParts.h"

#include <QTabBar>

namespace lc {

// --- 商品类别 -------------------------------------------------------------------------------

TFormZL_SPLB::TFormZL_SPLB(TFormDM& dm, Interaction& ui, QWidget* parent)
    : CategoryWindow(dm, ui, std::make_unique<GoodsCategories>(dm.main(), ui), QStringLiteral("商品类别"),
                     QStringLiteral("商品类别"),
                     QStringLiteral(
                         "操作说明：\n\n"
                         "1. 在左侧选择[商品类别]，右侧列出其第一级类别；选择某个类别，右侧列出它的下级类别。\n\n"
                         "2. 点[新增]在所选类别下增加同级类别，编码自动生成：第一级为两位(01、02…)，下级为上级编码后加两位(0101、0102…)。\n\n"
                         "3. 下级类别的编码必须以上级类别的编码开头。\n\n"
                         "4. [价格生成幅度]、[提成率]和[积分规则]是该类商品的默认值，点[更新]可写入该类(含下级类别)的全部商品。\n\n"
                         "5. 有下级类别或有商品的类别不能删除。"),
                     parent)
{
    setObjectName(QStringLiteral("FormZL_SPLB"));
    toolBar()->addCommand(QStringLiteral("tbUpdate"), QStringLiteral("更新[&U]"), [this] { tbUpdateClick(); });
    // Loading waits until the base constructor has finished, because only then does a virtual call
    // such as loadTree reach this class's override.
    reloadTree();
}

GoodsCategories& TFormZL_SPLB::categories()
{
    return static_cast<GoodsCategories&>(list());
}

void TFormZL_SPLB::tbUpdateClick()
{
    // The cell still being edited is committed first, so its value goes along; if the commit
    // fails, nothing is pushed.
    if (grid()->commitEditor())
        categories().pushToGoods();
}

// --- 往来单位类别 -----------------------------------------------------------------------------

TFormZL_DWLB::TFormZL_DWLB(TFormDM& dm, Interaction& ui, QWidget* parent)
    : CategoryWindow(dm, ui, std::make_unique<PartnerCategories>(dm.main(), ui), QStringLiteral("往来单位类别"),
                     QString(), // the tree's root is the kind's tab text
                     QStringLiteral(
                         "操作说明：\n\n"
                         "1. 在上方选择单位类型，左侧列出该类型的类别；选择某个类别，右侧列出它的下级类别。\n\n"
                         "2. 点[新增]增加类别，编码自动生成：第一级为类型编号加两位(供货商101、102…)，下级为上级编码后加两位(10101…)。\n\n"
                         "3. 下级类别的编码必须以上级类别的编码开头。\n\n"
                         "4. 有下级类别或有往来单位的类别不能删除。"),
                     parent)
    , TC(new QTabBar)
{
    setObjectName(QStringLiteral("FormZL_DWLB"));
    TC->setObjectName(QStringLiteral("TC"));
    TC->setExpanding(false);
    for (int kind = 1; kind <= 4; ++kind)
        TC->addTab(partnerKindCaption(kind) + QStringLiteral("类别"));
    setTopWidget(TC);
    // Connected after the tabs are added, since the first addTab already emits currentChanged and
    // would load too early.
    connect(TC, &QTabBar::currentChanged, this, [this](int index) { showKind(index + 1); });
    showKind(1);
}

PartnerCategories& TFormZL_DWLB::categories()
{
    return static_cast<PartnerCategories&>(list());
}

void TFormZL_DWLB::showKind(int kind)
{
    // With tab 0 in front, showKind(3) sets index 2; the signal calls showKind(3) again, which now
    // matches and does the loading once. QTabBar ignores an index without a tab, so showKind(5)
    // does nothing.
    if (TC->currentIndex() != kind - 1) {
        TC->setCurrentIndex(kind - 1); // runs showKind again
        return;
    }
    grid()->commitEditor();
    if (!categories().settlePending()) {
        return;
    }
    // Set before the reload, because loadTree reads the kind back from the list.
    categories().setKind(kind);
    reloadTree();
}

void TFormZL_DWLB::loadTree()
{
    loadPartnerCategoryTree(*tree(), m_dm.main(), TC->tabText(TC->currentIndex()), categories().kind(), 0);
}

void TFormZL_DWLB::expandCurrent()
{
    expandPartnerCategoryNode(NodeLoad::Reload, *tree(), m_dm.main(), categories().kind(), 0);
}

QString TFormZL_DWLB::exportTitle() const
{
    return windowTitle() + u'-' + TC->tabText(TC->currentIndex());
}

} // namespace lc
