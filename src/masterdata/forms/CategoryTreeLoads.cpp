/*
 * Connects the shared category tree to the database by building a category source, by code table
 * or by partner kind, and handing it to core's overloads, which do the actual filling.
 */
#include "masterdata/forms/CategoryTreeLoads.h"

#include "masterdata/CategoryTrees.h"

namespace lc {

void loadCategoryTree(CategoryTreeView& tree, db::Database& db, const QString& rootCaption, int mode,
                      const QString& table)
{
    loadCategoryTree(tree, rootCaption, mode, codeCategorySource(db, table, mode));
}

void loadPartnerCategoryTree(CategoryTreeView& tree, db::Database& db, const QString& rootCaption, int partnerKind,
                             int mode)
{
    loadCategoryTree(tree, rootCaption, mode, partnerCategorySource(db, partnerKind, mode));
}

void expandCategoryNode(NodeLoad load, CategoryTreeView& tree, db::Database& db, const QString& table, int mode)
{
    // Opening a node needs only the source's children reader. Pass the table and mode the tree was
    // loaded with, so that the deeper levels follow the same rules as the first.
    expandCategoryNode(load, tree, codeCategorySource(db, table, mode).children);
}

void expandPartnerCategoryNode(NodeLoad load, CategoryTreeView& tree, db::Database& db, int partnerKind, int mode)
{
    expandCategoryNode(load, tree, partnerCategorySource(db, partnerKind, mode).children);
}

} // namespace lc
