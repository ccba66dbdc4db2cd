#pragma once
// The goods categories (BM_SPLB) of one parent, as the category window lists
// them: codes that extend the parent's code, the save checks, the delete
// checks and the push of margins, commissions and points rules to the goods.

#include "masterdata/CodeTableList.h"

namespace lc {

// The categories of one parent in a category table (BM_SPLB, BM_DWLB): a
// new row's code extends the parent's code, the save walk, the level CC of
// the saved rows and the refusal to delete a category with sub-categories.
class CategoryCodeList : public CodeTableList {
public:
    CategoryCodeList(db::Database& db, Interaction& ui, CodeTableSpec spec);

    // The parent whose children are listed ("*" = the top level) and its
    // level in the tree (0 at the root); new rows and saves follow them.
    void setParent(const QString& parentCode, int level);
    const QString& parentCode() const { return m_parent; }
    int level() const { return m_level; }

    // The walk of the save: for each row the last of these problems that
    // applies stops it: the code does not begin with the parent's code, the
    // code is empty, the code is "*". Rows that pass get CC = level().
    bool save() override;

protected:
    // A saved category may be deleted (no sub-categories: "请先删除该类别的
    // 下级类别！", then usesOf); shows the refusal.
    bool mayDelete(int row) override;
    // The further refusal of a delete ("" = none) for a saved code.
    virtual QString usesOf(const QString&) { return {}; }
    QString proposeCode(int newRow) override;
    void fillNewRow(int row) override;
    QString rowProblem(int row) override;

    QString m_parent = QStringLiteral("*");
    int m_level = 0;
};

class GoodsCategories : public CategoryCodeList {
public:
    GoodsCategories(db::Database& db, Interaction& ui);

    // "select * from BM_SPLB where FL=? order by BM" with the parent.
    void open() override;

    // "更新[&U]": asks, then for every listed category (last to first)
    // writes the margins, commission rates and points rule that are set (0
    // counts as set) to every goods item whose LB begins with its code. All
    // in one transaction; "更新成功！" or "更新失败！原因：" + the error.
    bool pushToGoods();

    // The columns pushed, in order.
    static QStringList pushedColumns();

protected:
    QString usesOf(const QString& code) override;
};

} // namespace lc
