/*
 * Describes five small code tables as specs for the shared CodeTableList and adds the rules that a
 * spec cannot hold. The constructor picks the spec by kind and hooks value checks for amounts and
 * for the price name of a member level; fillNewRow() supplies starting values that fit those
 * checks. MemberLevelList can also copy the terms of the listed levels to the members in BM_WLDW,
 * matched by level code, in one transaction.
 */
#include "masterdata/SmallCodeTables.h"

#include "core/Interaction.h"
#include "core/NumericEntry.h"
#include "core/db/Database.h"
#include "core/db/DbError.h"
#include "core/db/Transaction.h"

namespace lc {

// The labels and widths common to all kinds are set first, and the cases extend them with +=; a
// plain assignment there would lose the shared columns. Brands, units and colours leave hasPinyin
// at the spec's default, while member levels and top-up kinds turn it off.
CodeTableSpec smallCodeTableSpec(SmallCodeTable kind)
{
    CodeTableSpec s;
    s.labels = {{QStringLiteral("BM"), QStringLiteral("编码")}, {QStringLiteral("MC"), QStringLiteral("名称")},
                {QStringLiteral("JP"), QStringLiteral("简拼")}, {QStringLiteral("QY_FLAG"), QStringLiteral("启用")}};
    s.widths = {{QStringLiteral("BM"), 6}, {QStringLiteral("MC"), 20}, {QStringLiteral("JP"), 12}};
    switch (kind) {
    case SmallCodeTable::Brands:
        s.table = QStringLiteral("BM_PP");
        s.caption = QStringLiteral("商品品牌");
        s.firstCode = QStringLiteral("01");
        s.useLabel = QStringLiteral("品牌");
        s.uses = {{{}, QStringLiteral("PPBM"), false}};
        break;
    case SmallCodeTable::Units:
        s.table = QStringLiteral("BM_JLDW");
        s.caption = QStringLiteral("计量单位");
        s.firstCode = QStringLiteral("01");
        s.useLabel = QStringLiteral("计量单位");
        // Goods and lines keep the unit's name.
        s.uses = {{{}, QStringLiteral("JLDW"), true}};
        break;
    case SmallCodeTable::MemberLevels:
        s.table = QStringLiteral("BM_HYJB");
        s.caption = QStringLiteral("会员级别");
        s.firstCode = QStringLiteral("1");
        s.hasPinyin = false;
        s.useLabel = QStringLiteral("会员级别");
        s.uses = {{{}, QStringLiteral("HYJB"), false}};
        s.labels += {{QStringLiteral("SX"), QStringLiteral("最低积分")},   {QStringLiteral("XX"), QStringLiteral("最高积分")},
                     {QStringLiteral("ZK"), QStringLiteral("适用折扣(%)")}, {QStringLiteral("JG"), QStringLiteral("适用价格")},
                     {QStringLiteral("SB_FLAG"), QStringLiteral("双倍积分")}, {QStringLiteral("SJ_FLAG"), QStringLiteral("自动升级")}};
        s.twoDecimalFields = {QStringLiteral("SX"), QStringLiteral("XX"), QStringLiteral("ZK")};
        // Added to the flag fields the spec already has, so the shared ones stay in force.
        s.flagFields += {QStringLiteral("SB_FLAG"), QStringLiteral("SJ_FLAG")};
        s.widths += {{QStringLiteral("JG"), 10}, {QStringLiteral("MC"), 12}};
        break;
    case SmallCodeTable::TopUpKinds:
        s.table = QStringLiteral("BM_CZLX");
        s.caption = QStringLiteral("充值类型");
        s.firstCode = QStringLiteral("01");
        s.hasPinyin = false;
        s.useLabel = QStringLiteral("充值类型");
        // LXBM means other kinds elsewhere: only the top-up bill counts.
        s.uses = {{QStringLiteral("CZD_ZB"), QStringLiteral("LXBM"), false}};
        s.closeQuestion = QStringLiteral("数据没有保存，您确信要退出吗");
        s.labels += {{QStringLiteral("CZJE"), QStringLiteral("充值金额")}, {QStringLiteral("ZSJE"), QStringLiteral("赠送金额")}};
        s.twoDecimalFields = {QStringLiteral("CZJE"), QStringLiteral("ZSJE")};
        break;
    case SmallCodeTable::Colours:
        s.table = QStringLiteral("BM_YS");
        s.caption = QStringLiteral("商品颜色");
        s.firstCode = QStringLiteral("001");
        s.useLabel = QStringLiteral("颜色");
        s.uses = {{{}, QStringLiteral("YSBM"), false}};
        break;
    }
    return s;
}

SmallCodeTableList::SmallCodeTableList(db::Database& db, Interaction& ui, SmallCodeTable kind)
    : CodeTableList(db, ui, smallCodeTableSpec(kind)), m_kind(kind)
{
    // These names repeat the spec's twoDecimalFields for the two kinds that have amounts, so a new
    // amount column belongs in both places. For other kinds the list stays empty and no handler is
    // hooked.
    QStringList amounts;
    if (kind == SmallCodeTable::MemberLevels)
        amounts = {QStringLiteral("SX"), QStringLiteral("XX"), QStringLiteral("ZK")};
    else if (kind == SmallCodeTable::TopUpKinds)
        amounts = {QStringLiteral("CZJE"), QStringLiteral("ZSJE")};
    if (kind == SmallCodeTable::MemberLevels) {
        // The price a level applies must be one of the goods prices.
        records().beforeChange({QStringLiteral("JG")}, [](RecordSet&, const FieldChange& c) {
            // JG holds the price name itself, so the text must match an entry of
            // memberPriceNames() exactly. An empty value passes, which lets the user clear the
            // field.
            const QString price = c.newValue.toString();
            if (price.isEmpty() || memberPriceNames().contains(price))
                return Verdict::accept();
            return Verdict::refuse(QStringLiteral("[适用价格]只能是[") + memberPriceNames().join(QStringLiteral("、"))
                                   + QStringLiteral("]之一！"));
        });
    }
    if (!amounts.isEmpty()) {
        // One handler serves all amount fields through c.fieldName. setNumericFieldText() stores
        // the value itself, and its result decides whether the entry is accepted.
        records().onSetText(amounts, [](RecordSet& set, const FieldChange& c) {
            return setNumericFieldText(set, c.row, c.fieldName, c.newValue.toString()) ? Verdict::accept()
                                                                                        : Verdict::refuse();
        });
    }
}

// The fields set here belong to BM_HYJB, so the other kinds return before touching the row.
void SmallCodeTableList::fillNewRow(int row)
{
    if (m_kind != SmallCodeTable::MemberLevels)
        return;
    RecordSet& rs = records();
    // ZK is a percentage, so 100 means the full price.
    rs.setValue(row, QStringLiteral("ZK"), QVariant::fromValue(Decimal(100)));
    // This default has to be one of memberPriceNames(), the values the JG check accepts.
    rs.setValue(row, QStringLiteral("JG"), QStringLiteral("零售价"));
    rs.setValue(row, QStringLiteral("SB_FLAG"), QStringLiteral("F"));
    rs.setValue(row, QStringLiteral("SJ_FLAG"), QStringLiteral("T"));
}

// These texts are data as well as captions: they are stored in BM_HYJB.JG and copied to
// BM_WLDW.SYJG. Changing one would make the check refuse the new spelling's predecessor, which
// existing rows may still hold.
QStringList memberPriceNames()
{
    return {QStringLiteral("批发价"), QStringLiteral("零售价"), QStringLiteral("会员价"), QStringLiteral("售价一"),
            QStringLiteral("售价二"), QStringLiteral("售价三"), QStringLiteral("售价四"), QStringLiteral("售价五")};
}

MemberLevelList::MemberLevelList(db::Database& db, Interaction& ui)
    : SmallCodeTableList(db, ui, SmallCodeTable::MemberLevels)
{
}

// Returns false both when the user says no and when the update fails; the warning is what tells
// the two apart.
bool MemberLevelList::pushToMembers()
{
    if (!m_ui.ask(QStringLiteral("提示："),
                  QStringLiteral("您确信要更新会员资料中的[适用价格]、[适用折扣]及[双倍积分]等信息吗?"), false,
                  MsgIcon::Question))
        return false;
    RecordSet& rs = records();
    try {
        // Opened inside the try block, so a DbError on one level skips the commit for all levels
        // and ends at the warning below.
        db::Transaction tx(m_db);
        for (int i = rs.rowCount() - 1; i >= 0; --i) {
            const RecordRow r = rs.row(i);
            // A row without a code, such as one just added, would otherwise give its terms to
            // members whose HYJB is empty.
            if (r.text(QStringLiteral("BM")).isEmpty())
                continue;
            // The level code selects the members: level 2 with ZK 95 and JG 会员价 sets SYZK to 95
            // and SYJG to 会员价 in the rows whose HYJB is 2. Values a member had before in these
            // four columns are overwritten.
            m_db.updateRows(QStringLiteral("BM_WLDW"),
                            {{QStringLiteral("SYZK"), r.value(QStringLiteral("ZK"))},
                             {QStringLiteral("SYJG"), r.text(QStringLiteral("JG"))},
                             {QStringLiteral("SB_FLAG"), r.text(QStringLiteral("SB_FLAG"))},
                             {QStringLiteral("SJ_FLAG"), r.text(QStringLiteral("SJ_FLAG"))}},
                            {{QStringLiteral("HYJB"), r.text(QStringLiteral("BM"))}});
        }
        tx.commit();
    } catch (const db::DbError& e) {
        warn(QStringLiteral("更新失败！原因：") + e.message());
        return false;
    }
    m_ui.message(QStringLiteral("提示："), QStringLiteral("更新成功！"), MsgIcon::Information);
    return true;
}

} // namespace lc
