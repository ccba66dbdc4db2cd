#pragma once
// The category trees of the master-data windows: core's CategoryTreeView
// filled from the readers of masterdata/CategoryTrees.h.

#include "core/forms/CategoryTree.h"

#include <QString>

namespace lc {

namespace db {
class Database;
}

// Clears the tree and builds its first level (see the modes of
// loadTopCategories; an empty table first gets "第一类"). The root is
// captioned rootCaption and carries "%" (mode > 0) or "*"; mode 1 adds the
// uncategorised nodes (goods trees, table BM_SPLB) and the command nodes;
// mode 3 lists every category in use flat under the root, and its nodes do
// not open. The root ends expanded and current. Throws db::DbError; the
// tree is left empty then. The tree keeps `db` for opening its nodes.
void loadCategoryTree(CategoryTreeView& tree, db::Database& db, const QString& rootCaption, int mode,
                      const QString& table);
void loadPartnerCategoryTree(CategoryTreeView& tree, db::Database& db, const QString& rootCaption, int partnerKind,
                             int mode);

// Reads the children of the tree's current category node (under its code)
// and opens it. Other nodes are left alone.
void expandCategoryNode(NodeLoad load, CategoryTreeView& tree, db::Database& db, const QString& table, int mode);
void expandPartnerCategoryNode(NodeLoad load, CategoryTreeView& tree, db::Database& db, int partnerKind, int mode);

} // namespace lc
