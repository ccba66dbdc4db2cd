#pragma once
// The partner categories (BM_DWLB) of one partner kind and one parent, as the
// category window lists them: top-level codes are the kind digit + two
// digits ("101"), a child's code its parent's + two digits ("10101").

#include "masterdata/GoodsCategories.h"

namespace lc {

class PartnerCategories : public CategoryCodeList {
public:
    PartnerCategories(db::Database& db, Interaction& ui);

    // The tree the list belongs to: 1..4 (BM_DWLB.LX).
    void setKind(int kind) { m_kind = kind; }
    int kind() const { return m_kind; }

    // "select * from BM_DWLB where LX=? and FL=? order by BM".
    void open() override;

protected:
    QString proposeCode(int newRow) override;
    void fillNewRow(int row) override;
    // A category that partners still name (LB) cannot go.
    QString usesOf(const QString& code) override;

private:
    int m_kind = 1;
};

} // namespace lc
