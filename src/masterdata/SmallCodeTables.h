#pragma once
// The small code tables of goods and members: brands (BM_PP), units
// (BM_JLDW), member levels (BM_HYJB) and top-up kinds (BM_CZLX), and the
// colours (BM_YS). One list class each, all of the CodeTableList build.

#include "masterdata/CodeTableList.h"

namespace lc {

enum class SmallCodeTable { Brands, Units, MemberLevels, TopUpKinds, Colours };

// The table, caption, first code, pinyin rule, use check and close question
// of each.
CodeTableSpec smallCodeTableSpec(SmallCodeTable kind);

// Brands, units, top-up kinds and colours: the shared build as it is.
// Member levels and top-up kinds check typed amounts (range and decimals).
class SmallCodeTableList : public CodeTableList {
public:
    SmallCodeTableList(db::Database& db, Interaction& ui, SmallCodeTable kind);
    SmallCodeTable kind() const { return m_kind; }

protected:
    void fillNewRow(int row) override;

private:
    SmallCodeTable m_kind;
};

// The eight price names a member level can apply (BM_HYJB.JG).
QStringList memberPriceNames();

// Member levels: a new level has discount 100, price "零售价", double points
// off and automatic upgrade on; "更新[&U]" pushes the levels' terms to the
// members that carry them.
class MemberLevelList : public SmallCodeTableList {
public:
    MemberLevelList(db::Database& db, Interaction& ui);

    // Asks "您确信要更新会员资料中的[适用价格]、[适用折扣]及[双倍积分]等信息吗?"
    // (No ends it), then, for every listed level from the last to the first,
    // sets SYZK, SYJG, SB_FLAG and SJ_FLAG of every BM_WLDW row whose HYJB is
    // the level's code (values as listed, saved or not). All levels are
    // written in one transaction; "更新成功！" or "更新失败！原因：" + the error.
    bool pushToMembers();
};

} // namespace lc
