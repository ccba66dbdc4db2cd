#pragma once
// A code table kept as a tree (goods categories, warehouses, departments):
// the rows of one parent, a child's code beginning with its parent's code.
// New rows get the next code among the parent's children (the parent's code
// + "01" for the first, "01" at the top level), FL = the parent and CC = the
// level; the save walk checks the prefix, the empty code and "*", and the
// rows that pass get CC = the level.

#include "masterdata/CodeTableList.h"

namespace lc {

class CodeTreeList : public CodeTableList {
public:
    CodeTreeList(db::Database& db, Interaction& ui, CodeTableSpec spec);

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
    QString proposeCode(int newRow) override;
    void fillNewRow(int row) override;
    QString rowProblem(int row) override;

    // Whether a saved row has children; `refusal` is shown when it has.
    bool hasChildren(int row, const QString& refusal);

private:
    QString m_parent = QStringLiteral("*");
    int m_level = 0;
};

} // namespace lc
