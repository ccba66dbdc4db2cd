/*
 * Fills caller-owned record sets for the views around a shift: past handovers and their lines, the
 * operator's bills of one kind, and a per-goods summary of sales and returns. Bills and goods take
 * their period condition from the same helper, which for the shift uses the handover's own
 * condition, so the views and the handover select by one rule. SQL text and bound values grow side
 * by side, so each added condition must append its values in marker order. Fixed column tables
 * supply both the select list and the captions, while the goods summary is computed in memory and
 * written into runtime fields.
 */
#include "frontdesk/ShiftViews.h"

#include "core/Decimal.h"
#include "core/LoginState.h"
#include "core/RecordSet.h"
#include "core/Rights.h"
#include "core/ServerClock.h"
#include "core/db/Database.h"
#include "frontdesk/ShiftHandover.h"

#include <QDateTime>
#include <QHash>

#include <array>

namespace lc::frontdesk {

namespace {

// The most goods codes bound in one IN list. The stock query binds the warehouse as well, so a
// full chunk carries 501 values; 1201 goods take three queries of 500, 500 and 201 codes.
constexpr int kInChunk = 500;

// The name serves as SQL column and as record set field, so both must agree. The caption is read
// as UTF-8.
struct Column {
    const char* name;
    const char* caption;
};

// Must run after the set is opened, because labels go only to fields that exist; a column the set
// lacks is passed over.
void applyCaptions(RecordSet& set, std::initializer_list<Column> columns)
{
    for (const Column& c : columns)
        if (set.fieldIndex(QLatin1String(c.name)) >= 0)
            set.setLabel(QLatin1String(c.name), QString::fromUtf8(c.caption));
}

// The names enter the SQL text unquoted and in list order, which makes that the field order too.
// Meant for the fixed tables below, not for input.
QString columnList(std::initializer_list<Column> columns)
{
    QStringList names;
    for (const Column& c : columns)
        names << QLatin1String(c.name);
    return names.join(u',');
}

// The day of `today` as a bound range on a date-time column.
void appendToday(QString& sql, db::Params& params, const QString& column, const QDate& today)
{
    // Begins with "and", so a condition must already stand before it. Both ends are included:
    // bills at 00:00:00 and at 23:59:59 count.
    sql += QStringLiteral(" and ") + column + QStringLiteral(" between ? and ?");
    params << QDateTime(today, QTime(0, 0, 0)) << QDateTime(today, QTime(23, 59, 59));
}

// The server's day now for 今日单据 (a till left logged in past midnight
// lists the new day's bills, not those of the day it logged in); none for
// the shift.
QDate shiftPeriodDay(db::Database& db, ShiftPeriod period)
{
    // The server is asked only for today's bills. The null date returned for the shift is never
    // read, since appendPeriod ignores the day in that branch.
    return period == ShiftPeriod::Today ? readServerDateTime(db).date() : QDate();
}

// The operator's approved bills of the shift (not handed over) or of `today`.
void appendPeriod(QString& sql, db::Params& params, ShiftPeriod period, const QString& alias, const LoginState& state,
                  const QDate& today)
{
    // Adds no leading "and", so it must come first after "where". The day's branch does not test
    // ID_JBD, so bills already handed over stay listed there, while the shift's branch leaves them
    // out.
    if (period == ShiftPeriod::Today) {
        sql += alias + QStringLiteral("SHR=? and ") + alias + QStringLiteral("SH='T'");
        params << state.operatorName;
        appendToday(sql, params, alias + QStringLiteral("RQ"), today);
    } else {
        sql += shiftCondition(alias);
        params << shiftParams(state);
    }
}

// As with the other column tables, the list object at namespace scope keeps its backing array
// alive for the whole run, so passing the list by value or reference is sound.
const std::initializer_list<Column> kHandoverColumns = {
    {"ID", "单据编号"},       {"SJ", "交班时间"},         {"JBR", "交班人"},          {"GBR", "接班人"},
    {"SL1", "销售出库单|数量"}, {"XJ1", "销售出库单|收现金"}, {"SL2", "销售退货单|数量"}, {"XJ2", "销售退货单|退现金"},
    {"SL3", "会员充值单|数量"}, {"XJ3", "会员充值单|充现金"}, {"CSJE", "初始现金"},        {"YYJE", "营业现金"},
    {"QXJE", "现金合计"},      {"BBYE", "留存现金"},        {"BZ", "备注"}};

const std::initializer_list<Column> kSalesColumns = {
    {"RQ", "单据日期"},  {"ID", "单据编号"},   {"ZY", "摘要"},      {"CKMC", "门店"},     {"DWMC", "客户"},
    {"ZSL", "总数量"},   {"ZJE", "总金额"},    {"ZSE", "总税额"},   {"ZHJ", "总合计"},    {"TJE", "调减额"},
    {"YJS", "应结算"},   {"XJS", "本次现付"},  {"EJS", "已结算"},   {"WJS", "未结算"},    {"ZZK", "总折扣"},
    {"JSFSMC", "结算方式"}, {"JBRMC", "经办人"}, {"ZDR", "制单人"}, {"SHR", "审核人"},    {"ZDZK", "整单折扣"},
    {"SKQZ", "收款期至"}, {"BZ", "备注"}};
// Matches the sales table except for FKQZ in place of SKQZ.
const std::initializer_list<Column> kReturnColumns = {
    {"RQ", "单据日期"},  {"ID", "单据编号"},   {"ZY", "摘要"},      {"CKMC", "门店"},     {"DWMC", "客户"},
    {"ZSL", "总数量"},   {"ZJE", "总金额"},    {"ZSE", "总税额"},   {"ZHJ", "总合计"},    {"TJE", "调减额"},
    {"YJS", "应结算"},   {"XJS", "本次现付"},  {"EJS", "已结算"},   {"WJS", "未结算"},    {"ZZK", "总折扣"},
    {"JSFSMC", "结算方式"}, {"JBRMC", "经办人"}, {"ZDR", "制单人"}, {"SHR", "审核人"},    {"ZDZK", "整单折扣"},
    {"FKQZ", "付款期至"}, {"BZ", "备注"}};
const std::initializer_list<Column> kTopUpColumns = {
    {"RQ", "单据日期"}, {"ID", "单据编号"},    {"ZY", "摘要"},      {"DWMC", "客户"},   {"JE", "充值金额"},
    {"ZS", "赠送金额"}, {"HJ", "合计"},        {"JSFSMC", "结算方式"}, {"JBRMC", "经办人"}, {"ZDR", "制单人"},
    {"SHR", "审核人"},  {"BZ", "备注"}};

const std::initializer_list<Column>& billColumns(int kind)
{
    return kind == 2 ? kTopUpColumns : kind == 1 ? kReturnColumns : kSalesColumns;
}

const std::initializer_list<Column> kLineColumns = {
    {"BM", "结算方式|编码"}, {"MC", "结算方式|名称"}, {"SK", "收款"}, {"TK", "退款"}, {"YE", "余额"}};

// The goods summary's decimal fields 5..14 in order.
const QStringList kGoodsFigures = {QStringLiteral("XSSL"), QStringLiteral("XSJE"), QStringLiteral("THSL"),
                                   QStringLiteral("THJE"), QStringLiteral("SXSL"), QStringLiteral("SXJE"),
                                   QStringLiteral("XSCB"), QStringLiteral("XSML")};

// Turns zero into null, so a figure without a value leaves its cell empty rather than showing 0.
QVariant orNullAmount(const Decimal& value)
{
    return value.isZero() ? QVariant() : QVariant::fromValue(value);
}

// The margin rate in percent to two places: the hundredfold value plus one
// half, cut toward zero. Null unless the net amount is above 0.
QVariant marginRate(const Decimal& margin, const Decimal& amount)
{
    // Also keeps the division below from a zero divisor. Goods returned for more than they sold
    // for have a negative net amount and get no rate.
    if (!(amount > Decimal()))
        return {};
    // Worked through: margin 2 on amount 3 gives 20000 / 3 = 6666.67, plus 0.5 is 6667.17, cut to
    // 6667, divided by 100 is 66.67. A margin of -2 on 3 gives -6666.17, cut to -6666, hence
    // -66.66.
    const Decimal hundredfold = Decimal::divide(margin * Decimal(10000), amount, 6);
    const Decimal rate = Decimal::divide((hundredfold + Decimal::fromString(QStringLiteral("0.5"))).truncated(0),
                                         Decimal(100), 2);
    return orNullAmount(rate);
}

} // namespace

// Both days count in full, from midnight to 23:59:59. A store code matches as a prefix, so longer
// codes beginning with it are included; "%" stands for no particular store and leaves the choice
// to the operator's warehouse rights.
void openHandoverList(db::Database& db, const LoginState& state, const QDate& from, const QDate& to,
                      const QString& store, RecordSet& into)
{
    QString sql = QStringLiteral("select ") + columnList(kHandoverColumns) +
                  QStringLiteral(" from JBD_ZB where RQ between ? and ?");
    db::Params params{QDateTime(from, QTime(0, 0, 0)), QDateTime(to, QTime(23, 59, 59))};
    if (store != QLatin1String("%")) {
        sql += QStringLiteral(" and ") + db.dialect().likeCi(QStringLiteral("CKBM"));
        params << db::Dialect::likePattern(store, db::LikeMatch::StartsWith);
    } else {
        warehouseRightFilter(state, QStringLiteral("CKBM"), QStringLiteral("and")).appendTo(sql, params);
    }
    sql += QStringLiteral(" order by RQ,ID");
    into.open(db, sql, params);
    applyCaptions(into, kHandoverColumns);
    // Hidden but still selected, so the field remains available to handoverListSums, which names
    // it.
    into.setVisible(QStringLiteral("XJ3"), false);
}

QStringList handoverListSums()
{
    return {QStringLiteral("XJ1"), QStringLiteral("XJ2"), QStringLiteral("XJ3"), QStringLiteral("YYJE")};
}

void openShiftBills(db::Database& db, const LoginState& state, const ShiftBillQuery& query, RecordSet& into)
{
    // Clamped so that table, columns and filter agree on one kind: -1 is read as 0 and 7 as 2.
    const int kind = qBound(0, query.kind, kShiftKinds - 1);
    QString sql = QStringLiteral("select ") + columnList(billColumns(kind)) + QStringLiteral(" from ") +
                  shiftHeaderTable(kind) + QStringLiteral(" where ");
    db::Params params;
    appendPeriod(sql, params, query.period, QString(), state, shiftPeriodDay(db, query.period));
    // Top-ups have no WJS among their columns, so the debt filter is ignored for them instead of
    // breaking the query.
    if (query.debtOnly && kind < 2)
        sql += QStringLiteral(" and WJS>0");
    sql += QStringLiteral(" order by RQ,ID");
    into.close();
    into.open(db, sql, params);
    applyCaptions(into, billColumns(kind));
}

QStringList shiftBillSums(int kind)
{
    if (kind == 2)
        return {QStringLiteral("ZS")};
    return {QStringLiteral("ZSL"), QStringLiteral("ZJE"), QStringLiteral("ZSE"), QStringLiteral("ZHJ"),
            QStringLiteral("TJE"), QStringLiteral("YJS"), QStringLiteral("EJS"), QStringLiteral("WJS"),
            QStringLiteral("ZZK")};
}

// Stands in SPMC of the summary's total row, which gets no goods code; this text is what marks
// that row.
QString shiftGoodsTotalCaption()
{
    return QStringLiteral("合  计");
}

// Creates the fields only on a set that has none, so repeated calls keep the layout and just empty
// the rows. It can be called alone to show an empty grid; buildShiftGoods calls it before filling.
void prepareShiftGoods(const LoginState& state, RecordSet& into)
{
    if (into.fieldCount() == 0) {
        into.createRuntimeField(QStringLiteral("SPBM"), QStringLiteral("商品编码"), true, 0, 30, 1);
        into.createRuntimeField(QStringLiteral("SPMC"), QStringLiteral("商品名称"), true, 0, 50, 1);
        into.createRuntimeField(QStringLiteral("PZMC"), QStringLiteral("配置"), true, 0, 20, 1);
        into.createRuntimeField(QStringLiteral("CDMC"), QStringLiteral("产地"), true, 0, 20, 1);
        into.createRuntimeField(QStringLiteral("JLDW"), QStringLiteral("单位"), true, 0, 4, 1);
        const QStringList labels = {QStringLiteral("销售|数量"),     QStringLiteral("销售|金额"),
                                    QStringLiteral("退货|数量"),     QStringLiteral("退货|金额"),
                                    QStringLiteral("实际销售|数量"), QStringLiteral("实际销售|金额"),
                                    QStringLiteral("实际销售|成本"), QStringLiteral("实际销售|毛利")};
        // Labels and kGoodsFigures are paired by index, so a change to one order needs the same
        // change in the other and in the figures built in buildShiftGoods.
        for (int i = 0; i < kGoodsFigures.size(); ++i)
            into.createRuntimeField(kGoodsFigures.at(i), labels.at(i), true, 0, 0, 8);
        into.createRuntimeField(QStringLiteral("XSMLL"), QStringLiteral("实际销售|毛利率(%)"), true, 0, 0, 8);
        into.createRuntimeField(QStringLiteral("KCSL"), QStringLiteral("库存数量"), true, 0, 0, 8);
    }
    into.openEmpty();
    // A true result hides the stock column. Only visibility changes: the field exists either way
    // and is filled either way.
    into.setVisible(QStringLiteral("KCSL"), !checkOtherRight(state, QStringLiteral("POS_SEE_KCSL"), nullptr));
}

void buildShiftGoods(db::Database& db, const LoginState& state, const ShiftGoodsQuery& query, RecordSet& into)
{
    // One entry per goods code, merged from both passes. Quantities and amounts of sales and
    // returns stay apart, while cost and margin are held net of returns.
    struct Goods {
        QString code, name, config, origin, unit;
        Decimal soldQty, soldAmount, returnedQty, returnedAmount, cost, margin, stock;
    };
    QList<Goods> goods;
    // Maps a goods code to its index in the list. An index stays valid as the list grows, where a
    // reference could dangle.
    QHash<QString, int> place;
    // Read once before the loop, so sales and returns cover the same day even if midnight passes
    // between their queries.
    const QDate today = shiftPeriodDay(db, query.period);

    for (int kind = 0; kind < 2; ++kind) {
        const QString prefix = kind == 0 ? QStringLiteral("XSD") : QStringLiteral("XTD");
        // The inner joins drop bill lines whose goods code is not in BM_SP.
        QString sql = QStringLiteral("select S.BM,S.MC,S.PZMC,S.CDMC,S.JLDW,sum(M.SL) as SL,sum(M.JE) as JE,"
                                     "sum(M.XSCB) as XSCB,sum(M.XSML) as XSML from %1_ZB Z join %1_MX M on Z.ID=M.ID "
                                     "join BM_SP S on M.SPBM=S.BM where ")
                          .arg(prefix);
        db::Params params;
        appendPeriod(sql, params, query.period, QStringLiteral("Z."), state, today);
        // Empty and "%" both mean no filter. A category matches as a prefix and so takes in the
        // codes beneath it; a brand must match exactly.
        if (!query.category.isEmpty() && query.category != QLatin1String("%")) {
            sql += QStringLiteral(" and ") + db.dialect().likeCi(QStringLiteral("S.LB"));
            params << db::Dialect::likePattern(query.category, db::LikeMatch::StartsWith);
        }
        if (!query.brand.isEmpty() && query.brand != QLatin1String("%")) {
            sql += QStringLiteral(" and S.PPBM=?");
            params << query.brand;
        }
        sql += QStringLiteral(" group by S.BM,S.MC,S.PZMC,S.CDMC,S.JLDW");
        db::Query q = db.query(sql, params);
        while (q.next()) {
            const QString code = q.text(QStringLiteral("BM"));
            // Goods sold and returned share one entry. Goods that were only returned get theirs in
            // the second pass, with sold figures of zero and a negative net.
            auto it = place.constFind(code);
            if (it == place.cend()) {
                it = place.insert(code, int(goods.size()));
                goods.append({code, q.text(QStringLiteral("MC")), q.text(QStringLiteral("PZMC")),
                              q.text(QStringLiteral("CDMC")), q.text(QStringLiteral("JLDW")), {}, {}, {}, {}, {}, {}, {}});
            }
            Goods& g = goods[*it];
            const Decimal qty = q.decimal(QStringLiteral("SL"), 4);
            const Decimal amount = q.decimal(QStringLiteral("JE"), 4);
            const Decimal cost = q.decimal(QStringLiteral("XSCB"), 4);
            const Decimal margin = q.decimal(QStringLiteral("XSML"), 4);
            if (kind == 0) {
                // Plain assignment relies on one row per code in each pass, which the grouping
                // gives while BM is unique in BM_SP. Cost and margin accumulate across passes: 60
                // sold and 20 returned leave a cost of 40.
                g.soldQty = qty;
                g.soldAmount = amount;
                g.cost += cost;
                g.margin += margin;
            } else {
                g.returnedQty = qty;
                g.returnedAmount = amount;
                g.cost -= cost;
                g.margin -= margin;
            }
        }
    }

    // The stock of the listed goods in the operator's default warehouse.
    for (qsizetype from = 0; from < goods.size(); from += kInChunk) {
        QStringList marks;
        // The warehouse is bound first because its marker precedes the IN list.
        db::Params params{state.defaultWarehouse};
        for (qsizetype i = from; i < qMin(goods.size(), from + kInChunk); ++i) {
            marks << QStringLiteral("?");
            params << goods.at(i).code;
        }
        db::Query q = db.query(QStringLiteral("select SPBM,sum(KCSL) as KCSL from KC_KCDTB where CKBM=? and SPBM in (") +
                                   marks.join(u',') + QStringLiteral(") group by SPBM"),
                               params);
        // Goods without a stock row keep zero and so show an empty cell.
        while (q.next())
            if (const auto it = place.constFind(q.text(QStringLiteral("SPBM"))); it != place.cend())
                goods[*it].stock = q.decimal(QStringLiteral("KCSL"), 4);
    }

    // The set is emptied only after the queries, so one that throws leaves the earlier rows in
    // place.
    prepareShiftGoods(state, into);
    std::array<Decimal, 8> totals{};
    // Writes one row's figures and its rate, for goods and total alike. The total row must pass
    // false: its figures are the totals array itself, and adding would double it.
    const auto fill = [&totals](RecordSet& set, int row, const std::array<Decimal, 8>& figures, bool addToTotals) {
        for (int i = 0; i < 8; ++i) {
            set.setValue(row, kGoodsFigures.at(i), orNullAmount(figures[size_t(i)]));
            if (addToTotals)
                totals[size_t(i)] += figures[size_t(i)];
        }
        // Index 7 is the margin and 5 the net amount. The total's rate comes from the sums, not
        // from adding rates: margins 10 on 100 and 30 on 50 give 40 on 150, or 26.67.
        set.setValue(row, QStringLiteral("XSMLL"), marginRate(figures[7], figures[5]));
    };
    into.appendRows(int(goods.size()), [&](RecordSet& set, int row, int index) {
        const Goods& g = goods.at(index);
        set.setValue(row, QStringLiteral("SPBM"), g.code);
        set.setValue(row, QStringLiteral("SPMC"), g.name);
        set.setValue(row, QStringLiteral("PZMC"), g.config);
        set.setValue(row, QStringLiteral("CDMC"), g.origin);
        set.setValue(row, QStringLiteral("JLDW"), g.unit);
        fill(set, row,
             {g.soldQty, g.soldAmount, g.returnedQty, g.returnedAmount, g.soldQty - g.returnedQty,
              g.soldAmount - g.returnedAmount, g.cost, g.margin},
             true);
        set.setValue(row, QStringLiteral("KCSL"), orNullAmount(g.stock));
    });
    // Appended after the goods rows, when the totals are complete. Without goods it is the only
    // row, with empty figures.
    const int total = into.appendRow();
    into.setValue(total, QStringLiteral("SPMC"), shiftGoodsTotalCaption());
    fill(into, total, totals, false);
    // Sorting may move rows, so the index held in total is not to be used after this.
    into.sort({{QStringLiteral("SPBM"), true}});
    into.setCurrentRow(0);
}

// Lists only categories with QY_FLAG 'T', in code order, and passes CC along as each row's number.
QList<ListRow> shiftCategoryList(db::Database& db)
{
    QList<ListRow> rows;
    db::Query q = db.query(QStringLiteral("select BM,MC,CC from BM_SPLB where QY_FLAG='T' order by BM"));
    while (q.next())
        rows.append({q.text(QStringLiteral("BM")), {}, q.text(QStringLiteral("MC")), int(q.integer(QStringLiteral("CC")))});
    return treeListRows(rows, true);
}

// Brands carry a constant 0 where categories carry CC, so all of them are listed alike.
QList<ListRow> shiftBrandList(db::Database& db)
{
    QList<ListRow> rows;
    db::Query q = db.query(QStringLiteral("select BM,MC from BM_PP order by BM"));
    while (q.next())
        rows.append({q.text(QStringLiteral("BM")), {}, q.text(QStringLiteral("MC")), 0});
    return treeListRows(rows, true);
}

// Lines come in XH order; a number without lines gives an empty set.
void openHandoverLines(db::Database& db, const QString& number, RecordSet& into)
{
    into.open(db, QStringLiteral("select ") + columnList(kLineColumns) + QStringLiteral(" from JBD_MX where ID=? order by XH"),
              {number});
    applyCaptions(into, kLineColumns);
}

} // namespace lc::frontdesk
