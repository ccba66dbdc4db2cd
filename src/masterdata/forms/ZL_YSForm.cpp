/*
 * Sets up the shared code-table dialog on the colours table; everything but the object name comes
 * from TFormCodeTable.
 */
#include "masterdata/forms/ZL_YSForm.h"

#include "core/DataModule.h"
#include "masterdata/SmallCodeTables.h"

namespace lc {

TFormZL_YS::TFormZL_YS(TFormDM& dm, Interaction& ui, QWidget* parent)
    : TFormCodeTable(dm, ui, std::make_unique<SmallCodeTableList>(dm.main(), ui, SmallCodeTable::Colours), parent)
{
    setObjectName(QStringLiteral("FormZL_YS"));
}

} // namespace lc
