#pragma once
// Gift promotions (BM_ZPCX) and the goods taking part in them (BM_SP.ZPCX):
// the rules of the windows "赠品促销方案" and "赠品促销管理". A promotion of
// type 0 gives money or a gift goods item once a quantity or amount is
// reached; type 1 takes amounts off at up to three steps.

#include "masterdata/CodeTableList.h"

#include <QDate>
#include <QStringList>

#include <memory>

namespace lc {

class GiftPromotionList : public CodeTableList {
public:
    // The type LX shown as two check columns of the list (fields of the
    // list only): "促销类型|单品" ticked for '0', "促销类型|组合" for '1';
    // ticking one chooses its type, clearing it the other.
    static inline const QString singleTypeField = QStringLiteral("LX_DP");
    static inline const QString combinedTypeField = QStringLiteral("LX_ZH");

    // `today` is the server's date: a new promotion runs from today to today.
    GiftPromotionList(db::Database& db, Interaction& ui, QDate today);

    // The promotions in use (QY_FLAG 'T') ordered by BM. Throws db::DbError.
    void open() override;

    // The goods in use whose code is `text` or whose pinyin initials contain
    // it, ordered by category and code (the codes; the caller picks among
    // several). Throws db::DbError.
    QStringList giftMatches(const QString& text);
    // The same goods as rows of BM_SP in `set` (for the picker among several).
    void openGiftMatches(RecordSet& set, const QString& text);
    // Takes the goods item `code` as the row's gift: code, name,
    // configuration, origin, attribute and unit from the goods, quantity 1;
    // the colour is filled in only when the goods may take one and exactly
    // one colour is in use. False (after "无符合条件的商品！") when no goods
    // item in use has the code. Empty `code` empties the gift fields.
    bool setGift(int row, const QString& code);
    // Empties the trigger and the gift of a type 0 row (after the question
    // "您确信要清空当前赠品促销方案吗?"; false when answered No).
    bool clearSinglePromotion(int row);
    // A colour for the row's gift: refused without a gift ("请先输入赠品编码！")
    // or for goods that take no colour; empty `code` clears it. The colour must
    // exist in BM_YS.
    bool setGiftColour(int row, const QString& code);
    // Whether the row's gift may take a colour now; the refusal is shown
    // ("请先输入赠品编码！", or the attribute's own words for card and fee goods).
    bool giftColourAllowed(int row);
    // The colours a typed text names: code equal to it, or name or pinyin
    // initials containing it (BM, MC), by code. Throws db::DbError.
    QList<QPair<QString, QString>> giftColourMatches(const QString& text);

protected:
    void fillNewRow(int row) override;
    // The code, then the gift's colour (when it takes one), then its quantity.
    QString rowProblem(int row) override;

private:
    static void showPromotionType(RecordSet& set, int row);
    void clearGiftFields(int row);
    bool giftTakesColour(int row) const;
    QDate m_today;
};

// Whether goods of the attribute may take a colour (neither K nor F).
bool giftAttributeTakesColour(const QString& attribute);

// The goods of one promotion's management lists: members (ZPCX = promotion)
// or candidates (any other or no promotion), in use, under a category code
// prefix, ordered by LB, BM. Returns BM codes. Throws db::DbError.
QStringList promotionGoods(db::Database& db, const QString& promotion, const QString& categoryPrefix, bool members);
// Puts each goods item into the promotion, or (empty promotion) takes it out
// of any; each statement on its own, as the list moves one at a time.
// Returns the count written. Throws db::DbError.
int setGoodsPromotion(db::Database& db, const QStringList& goodsCodes, const QString& promotion);

// The price kinds a goods list can be narrowed by: column of BM_SP and caption
// (进价 .. 售价五; item 2, 零售价, is the first choice).
const QList<QPair<QString, QString>>& goodsPriceKinds();

// "汇总条件：" three conditions, the first "等于", the second "大于", the
// third "小于": a price kind (index into goodsPriceKinds) and a number; a
// condition whose text is not a number is left out.
struct PriceCondition {
    int kind = 2;
    QString value;
};

// "赠品促销管理": the goods of the chosen promotion (tab 1) or not in it
// (tab 2) under the chosen category, and moving them one by one or all.
class PromotionGoodsManager {
public:
    PromotionGoodsManager(db::Database& db, Interaction& ui);
    ~PromotionGoodsManager();

    // The promotions in use as "code  name" pairs, ordered by code. Throws db::DbError.
    QList<QPair<QString, QString>> promotions();

    void setPromotion(const QString& code) { m_promotion = code; }
    const QString& promotion() const { return m_promotion; }
    // A category code prefix; the tree root's "%" or "*" means every category.
    void setCategory(const QString& prefix);
    void setMembersTab(bool members) { m_members = members; }
    // "过滤(F1)：" over the loaded rows: those whose column(s) of the goods
    // search label (goodsSearchLabels(0): "全部", "编码", "名称", ...) contain
    // `text`, case ignored; empty text or an unknown label shows all.
    void setFilterText(const QString& label, const QString& text);
    // Up to three conditions ("=", ">", "<" in that order).
    void setPriceConditions(const QList<PriceCondition>& conditions) { m_conditions = conditions; }
    bool membersTab() const { return m_members; }

    // The goods list (BM, MC, PZMC, CDMC, JLDW, JJ, PFJ, LSJ, HYJ, flags; read-only).
    RecordSet& goods() { return *m_goods; }
    // Reads the list again; an empty list while no promotion is chosen. Throws db::DbError.
    void reload();
    // Double-click: asks, then adds the row's goods to the promotion (tab 2)
    // or takes it out (tab 1) at once and reloads. False when not moved.
    bool moveOne(int row);
    // "全部添加[&T]" / "全部移出[&Y]": asks, then moves every listed goods
    // item, last first, each at once. Returns how many were moved.
    int moveAll();

private:
    db::Database& m_db;
    Interaction& m_ui;
    std::unique_ptr<RecordSet> m_goods;
    QString m_promotion;
    QString m_category;
    bool m_members = true;
    QList<PriceCondition> m_conditions;
    QString m_filterField;
    QString m_filterText;
};

} // namespace lc
