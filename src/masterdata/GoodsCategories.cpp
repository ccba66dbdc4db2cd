/*
 * Lists the goods categories of one parent with their margin, commission and points-rule columns,
 * and copies those columns to the goods on request. categorySpec() describes the table to the
 * shared list code, and the constructor adds number checking for typed values. pushedColumns()
 * feeds the grid widths, the number checks and the push, so its order matters to all three. Goods
 * are tied to a category by code prefix, on which both usesOf() and pushToGoods() rely.
 */
#include "masterdata/GoodsCategories.h"

#include "core/Codes.h"
#include "core/Interaction.h"
#include "core/NumericEntry.h"
#include "core/db/Database.h"
#include "core/db/DbError.h"
#include "core/db/Transaction.h"

namespace lc {

namespace {


CodeTableSpec categorySpec()
{
    CodeTableSpec s;
    s.table = QStringLiteral("BM_SPLB");
    s.caption = QStringLiteral("商品类别");
    s.firstCode = QStringLiteral("01");
    s.hasPinyin = false;
    s.labels = {{QStringLiteral("BM"), QStringLiteral("编码")},        {QStringLiteral("MC"), QStringLiteral("名称")},
                {QStringLiteral("FD_PFJ"), QStringLiteral("批发价(%)")},  {QStringLiteral("FD_LSJ"), QStringLiteral("零售价(%)")},
                {QStringLiteral("FD_HYJ"), QStringLiteral("会员价(%)")},  {QStringLiteral("FD1"), QStringLiteral("售价一(%)")},
                {QStringLiteral("FD2"), QStringLiteral("售价二(%)")},     {QStringLiteral("FD3"), QStringLiteral("售价三(%)")},
                {QStringLiteral("FD4"), QStringLiteral("售价四(%)")},     {QStringLiteral("FD5"), QStringLiteral("售价五(%)")},
                {QStringLiteral("TCL_LR"), QStringLiteral("提成毛利(%)")}, {QStringLiteral("TCL_JE"), QStringLiteral("提成销售额(%)")},
                {QStringLiteral("TCL_SL"), QStringLiteral("提成数量")},    {QStringLiteral("JFGZ"), QStringLiteral("积分规则")},
                {QStringLiteral("QY_FLAG"), QStringLiteral("启用")}};
    s.hiddenFields = {QStringLiteral("FL"), QStringLiteral("CC")};
    s.widths = {{QStringLiteral("BM"), 8}, {QStringLiteral("MC"), 18}, {QStringLiteral("JFGZ"), 8}};
    // The first 11 pushed columns are the margins and commission figures; the twelfth, JFGZ, got
    // its width above.
    for (const QString& f : GoodsCategories::pushedColumns().mid(0, 11))
        s.widths += {f, 7};
    return s;
}

} // namespace

GoodsCategories::GoodsCategories(db::Database& db, Interaction& ui) : CategoryCodeList(db, ui, categorySpec())
{
    // JFGZ is left out, so a points rule need not be a number. A new numeric column placed before
    // JFGZ needs the 11 raised here and in categorySpec().
    records().onSetText(pushedColumns().mid(0, 11), [](RecordSet& set, const FieldChange& c) {
        return setNumericFieldText(set, c.row, c.fieldName, c.newValue.toString()) ? Verdict::accept()
                                                                                    : Verdict::refuse();
    });
}

// One matching goods row is enough to refuse. The prefix match also counts goods of deeper
// categories: code 01 is held by an item whose LB is 0103.
QString GoodsCategories::usesOf(const QString& code)
{
    // A category whose goods remain cannot go.
    const QVariant goods = m_db.scalar(QStringLiteral("select 1 from BM_SP where ")
                                           + QStringLiteral("LB like ? escape '\\'") + m_db.dialect().limit(1),
                                       {db::Dialect::likePattern(code, db::LikeMatch::StartsWith)});
    return goods.isNull() ? QString() : QStringLiteral("请先删除该商品类别所属的商品资料！");
}

QStringList GoodsCategories::pushedColumns()
{
    return {QStringLiteral("FD_PFJ"), QStringLiteral("FD_LSJ"), QStringLiteral("FD_HYJ"), QStringLiteral("FD1"),
            QStringLiteral("FD2"),    QStringLiteral("FD3"),    QStringLiteral("FD4"),    QStringLiteral("FD5"),
            QStringLiteral("TCL_LR"), QStringLiteral("TCL_JE"), QStringLiteral("TCL_SL"), QStringLiteral("JFGZ")};
}

bool GoodsCategories::pushToGoods()
{
    if (!m_ui.ask(kPromptCaption, QStringLiteral("您确信要更新商品资料中的[价格生成幅度]、[提成率]及[积分规则]吗?"), false,
                  MsgIcon::Question))
        return false;
    RecordSet& rs = records();
    try {
        db::Transaction tx(m_db);
        for (int i = rs.rowCount() - 1; i >= 0; --i) {
            const RecordRow r = rs.row(i);
            const QString code = r.text(QStringLiteral("BM"));
            // An empty code would turn into a prefix that matches every filled LB.
            if (code.isEmpty())
                continue;
            QStringList sets;
            db::Params params;
            // Only set columns enter the statement, so the goods keep their own values elsewhere.
            // With FD1 = 15, TCL_JE = 0 and the rest unset, it reads "set FD1=?,TCL_JE=?".
            for (const QString& column : pushedColumns()) {
                // An emptied points rule counts as not set, like NULL.
                if (r.isNull(column) || r.text(column).isEmpty())
                    continue;
                sets << column + QStringLiteral("=?");
                params << r.value(column);
            }
            if (sets.isEmpty())
                continue;
            // The pattern is added after the column values because its placeholder comes last in
            // the statement.
            params << db::Dialect::likePattern(code, db::LikeMatch::StartsWith);
            m_db.exec(QStringLiteral("update BM_SP set ") + sets.join(u',') + QStringLiteral(" where LB like ? escape '\\'"),
                      params);
        }
        tx.commit();
    } catch (const db::DbError& e) {
        // An error in any update jumps past commit(), so the success message is not reached.
        warn(QStringLiteral("更新失败！原因：") + e.message());
        return false;
    }
    m_ui.message(kPromptCaption, QStringLiteral("更新成功！"), MsgIcon::Information);
    return true;
}

} // namespace lc
