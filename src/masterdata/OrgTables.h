#pragma once
// Warehouses and stores (BM_CK), departments (BM_BM), positions (BM_ZW) and
// commission-rate bands (BM_TCBL): the rules of their four windows.
// Warehouses and departments are trees (CategoryCodeList, as the goods and
// partner categories); a saved one with children, or one that bills, stock
// rows, balances, employees or partners still use, cannot be deleted (the
// refusal names where it is used).

#include "masterdata/CategoryCodeList.h"

namespace lc {

enum class OrgTable { Warehouses, Departments, Positions, CommissionRates };

// Table, caption, first code, labels, widths, use checks and close question.
CodeTableSpec orgTableSpec(OrgTable kind);

// The root title of the warehouse or department tree: "仓库资料" / "部门资料".
QString orgTreeTitle(OrgTable kind);

// BM_CK or BM_BM of one parent.
class OrgTree : public CategoryCodeList {
public:
    OrgTree(db::Database& db, Interaction& ui, OrgTable kind);
    OrgTable kind() const { return m_kind; }

protected:
    // "请先删除该仓库的下级仓库！" / "请先删除该部门的下级部门！".
    QString childrenRefusal() const override;

private:
    OrgTable m_kind;
};

// BM_ZW or BM_TCBL: the flat lists, checked for an empty code; a band of
// BM_TCBL whose margin range overlaps another row's is refused, so that a
// margin has one rate.
class OrgList : public CodeTableList {
public:
    OrgList(db::Database& db, Interaction& ui, OrgTable kind);

protected:
    QString rowProblem(int row) override;

private:
    OrgTable m_kind;
};

} // namespace lc
