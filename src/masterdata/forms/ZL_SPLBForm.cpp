#include "masterdata/forms/ZL_SPLBForm.h"

#include "core/DataModule.h"
#include "core/forms/DataGrid.h"
#include "masterdata/GoodsCategories.h"

namespace lc {

TFormZL_SPLB::TFormZL_SPLB(TFormDM& dm, Interaction& ui, QWidget* parent)
    : TFormCodeTree(dm, ui, std::make_unique<GoodsCategories>(dm.main(), ui), QStringLiteral("商品类别"),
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
    addCommand(QStringLiteral("tbUpdate"), QStringLiteral("更新[&U]"), [this] { tbUpdateClick(); });
}

GoodsCategories& TFormZL_SPLB::categories()
{
    return static_cast<GoodsCategories&>(list());
}

void TFormZL_SPLB::tbUpdateClick()
{
    if (grid()->commitEditor())
        categories().pushToGoods();
}

} // namespace lc
