#pragma once
// "仓库(门店)资料" and "部门资料" (CategoryWindow: a tree of the table on
// the left, the children of the selected node in the grid) and "职务资料" and
// "提成比例" (modal code-table dialogs). The rules are those of OrgTables.

#include "masterdata/forms/CategoryWindow.h"
#include "masterdata/forms/CodeTableForm.h"

namespace lc {

class TFormZL_CK : public CategoryWindow {
    Q_OBJECT
public:
    TFormZL_CK(TFormDM& dm, Interaction& ui, QWidget* parent = nullptr);
};

class TFormZL_BM : public CategoryWindow {
    Q_OBJECT
public:
    TFormZL_BM(TFormDM& dm, Interaction& ui, QWidget* parent = nullptr);
};

class TFormZL_ZW : public TFormCodeTable {
    Q_OBJECT
public:
    TFormZL_ZW(TFormDM& dm, Interaction& ui, QWidget* parent = nullptr);
};

class TFormZL_TCBL : public TFormCodeTable {
    Q_OBJECT
public:
    TFormZL_TCBL(TFormDM& dm, Interaction& ui, QWidget* parent = nullptr);
};

} // namespace lc
