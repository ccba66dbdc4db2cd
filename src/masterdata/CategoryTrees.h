#pragma once
// The category trees of the master-data tables: the categories of a code
// table (BM_SPLB goods, BM_BM departments, BM_CK ...) or the partner
// categories of one partner kind (BM_DWLB), the nodes of goods or partners
// not yet categorised, and the readers a category tree widget is given
// (core's CategorySource). Modes: 0 every category; 1 and other positive
// values only categories in use; 3 (plain tables only) every category in use
// flat, whatever its level.

#include "core/CodeTree.h"

#include <QList>
#include <QString>

namespace lc {

namespace db {
class Database;
}

// An empty table first gets the category "01" 第一类 (kind + "01" for
// partner categories). table is a category table's name (checked).
QList<CategoryRow> loadTopCategories(db::Database& db, const QString& table, int mode);
QList<CategoryRow> loadChildCategories(db::Database& db, const QString& table, const QString& parentCode,
                                       int mode);
// Partner categories (BM_DWLB) of one partner kind.
QList<CategoryRow> loadTopPartnerCategories(db::Database& db, int partnerKind, int mode);
QList<CategoryRow> loadChildPartnerCategories(db::Database& db, int partnerKind, const QString& parentCode,
                                              int mode);

// The "not yet categorised" nodes of mode 1: one per distinct category text
// that names no category, captioned text + ".请归类" ("??" for none, "@@"
// for "%"). Goods (table BM_SPLB) only; other tables have none.
QList<TreeNodeItem> uncategorisedNodes(db::Database& db, const QString& table);
QList<TreeNodeItem> uncategorisedPartnerNodes(db::Database& db, int partnerKind);

// The readers of a tree over a code table's categories (mode 3: nodes do not
// open) and over one partner kind's. The readers keep `db`, which must
// outlive the tree or its next load.
CategorySource codeCategorySource(db::Database& db, const QString& table, int mode);
CategorySource partnerCategorySource(db::Database& db, int partnerKind, int mode);

} // namespace lc
