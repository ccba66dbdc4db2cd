#pragma once
// A code table kept as a tree, listed one parent at a time: goods categories
// (BM_SPLB), partner categories (BM_DWLB), warehouses (BM_CK) and departments
// (BM_BM). A child's code begins with its parent's code; new rows get the
// next code among the parent's children (the parent's code + "01" for the
// first, "01" at the top level), FL = the parent and CC = the level; the save
// walk checks the prefix, the empty code and "*", and the rows that pass get
// CC = the level. A saved row with children cannot be deleted.

#include "masterdata/CodeTableList.h"

namespace lc {

class CategoryCodeList : public CodeTableList {
public:
    CategoryCodeList(db::Database& db, Interaction& ui, CodeTableSpec spec);

    // The parent whose children are listed ("*" = the top level) and its
    // level in the tree (0 at the root); new rows and saves follow them.
    void setParent(const QString& parentCode, int level);
    const QString& parentCode() const { return m_parent; }
    int level() const { return m_level; }

    // "select * from <table> where FL=? order by BM" with the parent.
    void open() override;

    // The walk of the save: for each row the last of these problems that
    // applies stops it: the code does not begin with the parent's code, the
    // code is empty, the code is "*". Rows that pass get CC = level().
    bool save() override;

protected:
    // A saved row may be deleted when it has no children (else
    // childrenRefusal()), then when usesOf finds nothing; shows the refusal.
    // The table's use checks (CodeTableList::isUsed) follow.
    bool mayDelete(int row) override;
    // The refusal of a delete of a row with children.
    virtual QString childrenRefusal() const { return QStringLiteral("请先删除该类别的下级类别！"); }
    // The further refusal of a delete ("" = none) for a saved code.
    virtual QString usesOf(const QString&) { return {}; }
    QString proposeCode(int newRow) override;
    void fillNewRow(int row) override;
    QString rowProblem(int row) override;

    QString m_parent = QStringLiteral("*");
    int m_level = 0;
};

} // namespace lc
