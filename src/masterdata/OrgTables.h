#pragma once
// Warehouses and stores (BM_CK), departments (BM_BM), positions (BM_ZW) and
// commission-rate bands (BM_TCBL): the rules of their four windows.
// Warehouses and departments are trees (CodeTreeList); a saved one with
// children, or one that bills, stock rows, balances, employees or partners
// still use, cannot be deleted (the refusal names where it is used).

#include "masterdata/CodeTreeList.h"

namespace lc {

enum class OrgTable { Warehouses, Departments, Positions, CommissionRates };

// Table, caption, first code, labels, widths, use checks and close question.
CodeTableSpec orgTableSpec(OrgTable kind);

// BM_CK or BM_BM of one parent.
class OrgTree : public CodeTreeList {
public:
    OrgTree(db::Database& db, Interaction& ui, OrgTable kind);
    OrgTable kind() const { return m_kind; }
    // The tree's root title: "仓库资料" / "部门资料".
    QString treeTitle() const;

protected:
    bool mayDelete(int row) override;

private:
    OrgTable m_kind;
};

// BM_ZW or BM_TCBL: the flat lists, checked only for an empty code.
class OrgList : public CodeTableList {
public:
    OrgList(db::Database& db, Interaction& ui, OrgTable kind);
};

} // namespace lc
