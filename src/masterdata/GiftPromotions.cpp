/*
 * Keeps the list of gift promotions and decides which goods belong to each. GiftPromotionList
 * edits BM_ZPCX rows: change handlers keep the type LX and its two check columns in step, setGift
 * and setGiftColour fill the gift's fields, and rowProblem names what a row still lacks.
 * PromotionGoodsManager works on the other side, the ZPCX column of BM_SP. Its setters for
 * promotion, category, tab and price conditions just store the choice; reload turns them into one
 * select, so it has to follow them before goods() shows the new choice. The moves write ZPCX at
 * once and then reload.
 */
#include "masterdata/GiftPromotions.h"

#include "core/Decimal.h"
#include "core/Interaction.h"
#include "core/PagedList.h"
#include "core/RecordSet.h"
#include "core/db/Database.h"
#include "core/db/Dialect.h"
#include "engines/LinePricing.h"

#include <QDateTime>

#include <algorithm>

namespace lc {

namespace {

const QString kGiftBM = QStringLiteral("BM");
const QString kZPBM = QStringLiteral("ZPBM");
const QString kZPSL = QStringLiteral("ZPSL");
const QString kSXBM = QStringLiteral("SXBM");
const QString kYSBM = QStringLiteral("YSBM");
const QString kYSMC = QStringLiteral("YSMC");
const QString kGiftLX = QStringLiteral("LX");
const QString& kTypeSingle = GiftPromotionList::singleTypeField;
const QString& kTypeCombined = GiftPromotionList::combinedTypeField;
// The gift goods' fields, emptied together.
const QStringList kGiftFields = {kZPBM,
                                 QStringLiteral("ZPMC"),
                                 QStringLiteral("PZMC"),
                                 QStringLiteral("CDMC"),
                                 kSXBM,
                                 QStringLiteral("SXMC"),
                                 kYSBM,
                                 kYSMC,
                                 QStringLiteral("JLDW"),
                                 kZPSL};
const QStringList kSingleTriggers = {QStringLiteral("MZSL"), QStringLiteral("MZJE"), QStringLiteral("ZSJE")};

// A null that still carries the string type, for emptying text fields. The gift quantity and the
// trigger fields are emptied with an untyped QVariant() instead.
QVariant nullText()
{
    return QVariant(QMetaType(QMetaType::QString));
}

CodeTableSpec promotionSpec()
{
    CodeTableSpec s;
    s.table = QStringLiteral("BM_ZPCX");
    s.caption = QStringLiteral("赠品促销方案");
    s.firstCode = QStringLiteral("01");
    s.useLabel = QStringLiteral("赠品促销方案");
    s.uses = {{QStringLiteral("BM_SP"), QStringLiteral("ZPCX")}};
    s.closeQuestion = QStringLiteral("数据没有保存，您确信要退出吗");
    s.hiddenFields = {kGiftLX}; // shown as the two check columns
    s.labels = {{kGiftBM, QStringLiteral("方案 编码")},     {QStringLiteral("MC"), QStringLiteral("方案 名称")},
                {QStringLiteral("LX"), QStringLiteral("促销类型")}, {QStringLiteral("QSSJ"), QStringLiteral("起始日期")},
                {QStringLiteral("JZSJ"), QStringLiteral("截止日期")}, {QStringLiteral("JP"), QStringLiteral("简拼")},
                {QStringLiteral("QY_FLAG"), QStringLiteral("启用")}};
    s.widths = {{kGiftBM, 6}, {QStringLiteral("MC"), 20}, {QStringLiteral("JP"), 10}};
    // The trigger and the reward are edited on the pages under the grid.
    s.hiddenFields += kGiftFields + kSingleTriggers;
    // These join the list begun with LX above. Assigning here instead of appending would bring LX,
    // the gift fields and the triggers back into the grid.
    for (const char* f : {"JE1", "JE2", "JE3", "ZS1", "ZS2", "ZS3"})
        s.hiddenFields.append(QString::fromLatin1(f));
    return s;
}

} // namespace

// Compares after trimming and upper-casing, so " k " counts as K. An empty attribute is neither K
// nor F and therefore takes a colour, which makes rowProblem ask for one.
bool giftAttributeTakesColour(const QString& attribute)
{
    const QString a = attribute.trimmed().toUpper();
    return a != QLatin1String("K") && a != QLatin1String("F");
}

// Adds the two check columns and ties them to LX in both directions. The handlers write fields
// that other handlers here watch, so each write is preceded by a comparison; without these a
// change could keep setting off the next one.
GiftPromotionList::GiftPromotionList(db::Database& db, Interaction& ui, QDate today)
    : CodeTableList(db, ui, promotionSpec()), m_today(today)
{
    RecordSet& rs = records();
    // The type as two check columns: 单品 ticked for '0', 组合 for '1'.
    for (const auto& [name, label] : {std::pair{kTypeSingle, QStringLiteral("促销类型|单品")},
                                      std::pair{kTypeCombined, QStringLiteral("促销类型|组合")}}) {
        // The column exists in this list and not in BM_ZPCX, hence the runtime mark; its value is
        // always worked out from LX.
        RecordField f;
        f.name = name;
        f.label = label;
        f.type = FieldType::Flag;
        f.runtime = true;
        f.displayWidth = 4;
        rs.defineField(f);
    }
    rs.afterChange({kGiftLX}, [](RecordSet& set, const FieldChange& c) { showPromotionType(set, c.row); });
    rs.afterChange({kTypeSingle, kTypeCombined}, [](RecordSet& set, const FieldChange& c) {
        // Ticking one column chooses its type; clearing it chooses the other.
        const bool ticked = c.newValue.toString() == QLatin1String("T");
        // Both columns reduce to one question, whether the type is single. Ticking LX_ZH gives
        // ticked = true, single = false and so type "1"; clearing LX_ZH gives single = true and
        // type "0".
        const bool single = c.is(kTypeSingle) ? ticked : !ticked;
        const QString type = single ? QStringLiteral("0") : QStringLiteral("1");
        if (set.row(c.row).text(kGiftLX) != type)
            set.setValue(c.row, kGiftLX, type);
        // Runs even when LX already had the right value, because the edited column's partner may
        // still need to be set to its opposite.
        showPromotionType(set, c.row);
    });
}

// Derives both check columns from LX. Just "1" counts as combined; any other value, an empty one
// included, is shown as single, so exactly one column is ticked afterwards.
void GiftPromotionList::showPromotionType(RecordSet& set, int row)
{
    const bool combined = set.row(row).text(kGiftLX) == QLatin1String("1");
    const QString single = combined ? QStringLiteral("F") : QStringLiteral("T");
    const QString other = combined ? QStringLiteral("T") : QStringLiteral("F");
    if (set.row(row).text(kTypeSingle) != single)
        set.setValue(row, kTypeSingle, single);
    if (set.row(row).text(kTypeCombined) != other)
        set.setValue(row, kTypeCombined, other);
}

// The select cannot deliver the two check columns, so they are filled row by row once the rows are
// loaded.
void GiftPromotionList::open()
{
    RecordSet& rs = records();
    rs.open(m_db, QStringLiteral("select * from BM_ZPCX where QY_FLAG='T' order by BM"));
    for (int r = 0; r < rs.rowCount(); ++r)
        showPromotionType(rs, r);
}

// Type "0" with both dates at midnight of m_today, so the period starts and ends on the same day
// until the user changes it. Setting LX goes through the constructor's handler, which is why the
// check columns are not set here.
void GiftPromotionList::fillNewRow(int row)
{
    RecordSet& rs = records();
    const QDateTime day(m_today, QTime(0, 0));
    rs.setValue(row, QStringLiteral("LX"), QStringLiteral("0"));
    rs.setValue(row, QStringLiteral("QSSJ"), day);
    rs.setValue(row, QStringLiteral("JZSJ"), day);
}

// Returns the first problem found, or an empty string when the row may be saved. Colour and
// quantity are asked for when a gift code is present, so a promotion that gives money or has no
// gift passes with the code alone.
QString GiftPromotionList::rowProblem(int row)
{
    const RecordRow r = records().row(row);
    if (r.text(kGiftBM).isEmpty())
        return missingFieldText(QStringLiteral("方案编码"), true);
    if (!r.text(kZPBM).isEmpty()) {
        if (giftAttributeTakesColour(r.text(kSXBM)) && r.text(kYSBM).isEmpty())
            return missingFieldText(QStringLiteral("赠品颜色"), true);
        if (r.value(kZPSL).isNull() || r.text(kZPSL).isEmpty())
            return missingFieldText(QStringLiteral("赠品数量"), true);
    }
    return {};
}

// The code must match exactly, the initials by pattern. The brackets around the two tests matter:
// without them the QY_FLAG condition would bind to the second test alone and goods out of use
// could be found by code.
void GiftPromotionList::openGiftMatches(RecordSet& set, const QString& text)
{
    const QString t = text.trimmed();
    set.open(m_db,
             QStringLiteral("select * from BM_SP where (BM=? or ") + m_db.dialect().likeCi(QStringLiteral("JP")) +
                 QStringLiteral(") and QY_FLAG='T' order by LB,BM"),
             {t, db::Dialect::likePattern(t)});
    // Loads the whole result, so that a caller counting rows sees every match.
    set.fetchAll();
}

// Blank text gives an empty list without a query. Otherwise the codes come in the order of
// openGiftMatches, by category and then code.
QStringList GiftPromotionList::giftMatches(const QString& text)
{
    QStringList codes;
    if (text.trimmed().isEmpty())
        return codes;
    RecordSet set;
    openGiftMatches(set, text);
    for (int i = 0; i < set.rowCount(); ++i)
        codes.append(set.row(i).text(kGiftBM));
    return codes;
}

// Empties the colour and attribute along with the goods fields, so no part of an earlier gift
// stays behind in the row.
void GiftPromotionList::clearGiftFields(int row)
{
    for (const QString& f : kGiftFields)
        records().setValue(row, f, f == kZPSL ? QVariant() : nullText());
}

// The goods item is looked up before anything is written, so a code that is not found leaves the
// row's present gift as it was. A blank code is a valid request to clear and returns true.
bool GiftPromotionList::setGift(int row, const QString& code)
{
    RecordSet& rs = records();
    const QString c = code.trimmed();
    if (c.isEmpty()) {
        clearGiftFields(row);
        return true;
    }
    db::Query q = m_db.query(
        QStringLiteral("select BM,MC,PZMC,CDMC,SXBM,SXMC,JLDW from BM_SP where BM=? and QY_FLAG='T'"), {c});
    if (!q.next()) {
        m_ui.message(kPromptCaption, QStringLiteral("无符合条件的商品！"));
        return false;
    }
    // The two lists pair up by position: BM goes to ZPBM and MC to ZPMC, the others keep their
    // name. A field added to one list needs its partner at the same index in the other, and must
    // be in the select above.
    const QStringList from = {kGiftBM, QStringLiteral("MC"), QStringLiteral("PZMC"), QStringLiteral("CDMC"), kSXBM,
                              QStringLiteral("SXMC"), QStringLiteral("JLDW")};
    const QStringList to = {kZPBM, QStringLiteral("ZPMC"), QStringLiteral("PZMC"), QStringLiteral("CDMC"), kSXBM,
                            QStringLiteral("SXMC"), QStringLiteral("JLDW")};
    for (int i = 0; i < from.size(); ++i)
        rs.setValue(row, to.at(i), q.text(from.at(i)));
    // The colour belonged to the previous gift and is dropped even if the new one takes a colour
    // too.
    rs.setValue(row, kYSBM, nullText());
    rs.setValue(row, kYSMC, nullText());
    rs.setValue(row, kZPSL, 1);
    // Reads the attribute from the row, so it must come after the copy loop has written SXBM.
    if (giftTakesColour(row)) {
        db::Query colours = m_db.query(QStringLiteral("select BM,MC from BM_YS where QY_FLAG='T' order by BM"));
        QString bm, mc;
        int n = 0;
        // Two rows are enough to tell "exactly one" from "several", so reading stops there. With a
        // single colour in use n ends at 1 and that colour is filled in; with none or with two or
        // more the colour stays empty for the user to choose.
        while (n < 2 && colours.next()) {
            ++n;
            bm = colours.text(kGiftBM);
            mc = colours.text(QStringLiteral("MC"));
        }
        if (n == 1) {
            rs.setValue(row, kYSBM, bm);
            rs.setValue(row, kYSMC, mc);
        }
    }
    return true;
}

bool GiftPromotionList::giftTakesColour(int row) const
{
    return giftAttributeTakesColour(m_records->row(row).text(kSXBM));
}

// Nothing is written until the question is answered with yes. The code, name, dates and type of
// the promotion are kept, as are JE1 to JE3 and ZS1 to ZS3.
bool GiftPromotionList::clearSinglePromotion(int row)
{
    if (!m_ui.ask(kPromptCaption, QStringLiteral("您确信要清空当前赠品促销方案吗?")))
        return false;
    for (const QString& f : kSingleTriggers)
        records().setValue(row, f, QVariant());
    clearGiftFields(row);
    return true;
}

// The gift code is tested first, since without a gift there is no attribute to judge. The
// attribute is then trimmed and upper-cased as in giftAttributeTakesColour, and canEnterColour
// receives the user interface along with it.
bool GiftPromotionList::giftColourAllowed(int row)
{
    const RecordRow r = records().row(row);
    if (r.text(kZPBM).isEmpty()) {
        m_ui.message(kPromptCaption, QStringLiteral("请先输入赠品编码！"));
        return false;
    }
    return canEnterColour(r.text(kSXBM).trimmed().toUpper(), &m_ui, true);
}

QList<QPair<QString, QString>> GiftPromotionList::giftColourMatches(const QString& text)
{
    const db::Dialect& d = m_db.dialect();
    // The three values are bound in the order of the placeholders: the text as typed for BM, then
    // the same pattern for MC and for JP.
    const QString pattern = db::Dialect::likePattern(text);
    db::Query q = m_db.query(QStringLiteral("select BM,MC from BM_YS where BM=? or ") + d.likeCi(QStringLiteral("MC"))
                                 + QStringLiteral(" or ") + d.likeCi(QStringLiteral("JP")) + QStringLiteral(" order by BM"),
                             {text, pattern, pattern});
    QList<QPair<QString, QString>> rows;
    while (q.next())
        rows.append({q.text(kGiftBM), q.text(QStringLiteral("MC"))});
    return rows;
}

// The gift is checked before the code is looked at, so even clearing the colour is refused for a
// row without a gift. On each refusal the row keeps its present colour.
bool GiftPromotionList::setGiftColour(int row, const QString& code)
{
    RecordSet& rs = records();
    if (!giftColourAllowed(row))
        return false;
    const QString c = code.trimmed();
    if (c.isEmpty()) {
        rs.setValue(row, kYSBM, nullText());
        rs.setValue(row, kYSMC, nullText());
        return true;
    }
    const QVariant name = m_db.scalar(QStringLiteral("select MC from BM_YS where BM=?"), {c});
    // A null result stands for "no such colour"; the code and name are written together, after
    // this test, so they cannot come apart.
    if (name.isNull()) {
        m_ui.message(kPromptCaption, QStringLiteral("颜色[") + c + QStringLiteral("]不存在！"));
        return false;
    }
    rs.setValue(row, kYSBM, c);
    rs.setValue(row, kYSMC, name.toString());
    return true;
}

namespace {

// The goods of a promotion's lists: `columns` of BM_SP in use under the
// category, narrowed by `extra` (conditions with bound values after the two
// of promotionGoodsParams).
QString promotionGoodsSql(const QString& columns, bool members, const QString& extra = {})
{
    QString sql = QStringLiteral("select ") + columns + QStringLiteral(" from BM_SP where LB like ? escape '\\' and ");
    // Goods in no promotion have a null ZPCX, and in SQL null <> 'x' is not true. Without the "is
    // null" test they would be missing from the candidates.
    sql += members ? QStringLiteral("ZPCX=?") : QStringLiteral("(ZPCX is null or ZPCX<>?)");
    sql += extra;
    sql += QStringLiteral(" and QY_FLAG='T' order by LB,BM");
    return sql;
}

// The order follows the placeholders of promotionGoodsSql: category first, promotion second.
// Values for its extra conditions are appended after these.
db::Params promotionGoodsParams(const QString& promotion, const QString& categoryPrefix)
{
    return {db::Dialect::likePattern(categoryPrefix, db::LikeMatch::StartsWith), promotion};
}

} // namespace

// PriceCondition::kind is an index into this list and its default of 2 means LSJ, so reordering
// the entries changes what stored indexes select. The first member of each pair goes into the SQL
// as a column name and must exist in BM_SP.
const QList<QPair<QString, QString>>& goodsPriceKinds()
{
    static const QList<QPair<QString, QString>> kinds = {
        {QStringLiteral("JJ"), QStringLiteral("进价")},   {QStringLiteral("PFJ"), QStringLiteral("批发价")},
        {QStringLiteral("LSJ"), QStringLiteral("零售价")}, {QStringLiteral("HYJ"), QStringLiteral("会员价")},
        {QStringLiteral("P1"), QStringLiteral("售价一")},  {QStringLiteral("P2"), QStringLiteral("售价二")},
        {QStringLiteral("P3"), QStringLiteral("售价三")},  {QStringLiteral("P4"), QStringLiteral("售价四")},
        {QStringLiteral("P5"), QStringLiteral("售价五")}};
    return kinds;
}

QStringList promotionGoods(db::Database& db, const QString& promotion, const QString& categoryPrefix, bool members)
{
    db::Query q = db.query(promotionGoodsSql(QStringLiteral("BM"), members), promotionGoodsParams(promotion, categoryPrefix));
    QStringList codes;
    while (q.next())
        codes.append(q.text(QStringLiteral("BM")));
    return codes;
}

int setGoodsPromotion(db::Database& db, const QStringList& goodsCodes, const QString& promotion)
{
    // Taking goods out writes null rather than an empty string, the same state as goods that were
    // never in a promotion.
    const QVariant value = promotion.isEmpty() ? nullText() : QVariant(promotion);
    int written = 0;
    // One update per code, with the counts added up. If a statement throws, the loop ends there
    // and the count is lost, which is why moveAll reloads to find out what was done.
    for (const QString& code : goodsCodes)
        written += db.exec(QStringLiteral("update BM_SP set ZPCX=? where BM=?"), {value, code});
    return written;
}

PromotionGoodsManager::PromotionGoodsManager(db::Database& db, Interaction& ui)
    : m_db(db), m_ui(ui), m_goods(std::make_unique<RecordSet>(&ui))
{
    // The list is only read: every column is read-only, LB is not shown.
    const QList<QPair<QString, QString>> labels = {
        {kGiftBM, QStringLiteral("编码")},          {QStringLiteral("MC"), QStringLiteral("品名")},
        {QStringLiteral("PZMC"), QStringLiteral("配置")}, {QStringLiteral("CDMC"), QStringLiteral("产地")},
        {QStringLiteral("JLDW"), QStringLiteral("单位")}, {QStringLiteral("JJ"), QStringLiteral("进价")},
        {QStringLiteral("PFJ"), QStringLiteral("批发价")}, {QStringLiteral("LSJ"), QStringLiteral("零售价")},
        {QStringLiteral("HYJ"), QStringLiteral("会员价")},   {QStringLiteral("ZP_FLAG"), QStringLiteral("赠品")},
        {QStringLiteral("DZ_FLAG"), QStringLiteral("打折")}, {QStringLiteral("JF_FLAG"), QStringLiteral("积分")},
        {QStringLiteral("JP"), QString()},                 {QStringLiteral("HWBH"), QString()},
        {QStringLiteral("LB"), QString()}};
    for (const auto& [name, label] : labels) {
        RecordField f;
        f.name = name;
        f.label = label;
        // An empty label marks a column that is loaded but not shown. JP and HWBH have to be
        // loaded all the same, because goodsSearchColumns lets the filter look in them.
        f.visible = !label.isEmpty();
        f.readOnly = true;
        if (name.endsWith(QLatin1String("_FLAG")))
            f.type = FieldType::Flag;
        m_goods->defineField(f);
    }
}

PromotionGoodsManager::~PromotionGoodsManager() = default;

// The root's wildcard becomes an empty prefix, which combined with the starts-with pattern leaves
// the category open. The new category shows after the next reload.
void PromotionGoodsManager::setCategory(const QString& prefix)
{
    m_category = (prefix == QLatin1String("%") || prefix == QLatin1String("*")) ? QString() : prefix;
}

QList<QPair<QString, QString>> PromotionGoodsManager::promotions()
{
    QList<QPair<QString, QString>> list;
    db::Query q = m_db.query(QStringLiteral("select BM,MC from BM_ZPCX where QY_FLAG='T' order by BM"));
    while (q.next())
        list.append({q.text(kGiftBM), q.text(QStringLiteral("MC"))});
    return list;
}

void PromotionGoodsManager::reload()
{
    static const QString columns =
        QStringLiteral("BM,MC,PZMC,CDMC,JLDW,JJ,PFJ,LSJ,HYJ,ZP_FLAG,DZ_FLAG,JF_FLAG,JP,HWBH,LB");
    if (m_promotion.isEmpty()) // the columns, no rows
        m_goods->open(m_db, QStringLiteral("select ") + columns + QStringLiteral(" from BM_SP where 1=0"));
    else {
        // The columns come from the fixed price-kind list, the numbers are bound.
        static const QStringList ops = {QStringLiteral("="), QStringLiteral(">"), QStringLiteral("<")};
        QString extra;
        db::Params params = promotionGoodsParams(m_promotion, m_category);
        // The operator comes from the position, not from how many conditions were accepted. With
        // {2, "100"}, {0, "abc"}, {3, "50"} the second is skipped and the result is " and LSJ=?
        // and HYJ<?" with 100 and 50 bound. Conditions after the third are ignored.
        for (int i = 0; i < m_conditions.size() && i < ops.size(); ++i) {
            const PriceCondition& c = m_conditions.at(i);
            const std::optional<Decimal> value = Decimal::tryParse(c.value.trimmed());
            if (!value || c.kind < 0 || c.kind >= goodsPriceKinds().size())
                continue;
            // The text and the bound value must be added together; a placeholder without its value
            // would shift all that follow.
            extra += QStringLiteral(" and ") + goodsPriceKinds().at(c.kind).first + ops.at(i) + QStringLiteral("?");
            params.append(QVariant::fromValue(*value));
        }
        m_goods->open(m_db, promotionGoodsSql(columns, m_members, extra), params);
    }
    m_goods->fetchAll();
    // Applies the remembered filter to the new rows, so a search survives a move or a change of
    // tab.
    setFilterText(m_filterField, m_filterText);
}

namespace {

// The goods columns a search label of mode 0 stands for (goodsSearchLabels:
// "全部" every one of them, in the order goodsFilter ORs them).
QStringList goodsSearchColumns(const QString& label)
{
    static const QList<QPair<QString, QString>> columns = {
        {QStringLiteral("编码"), QStringLiteral("BM")},   {QStringLiteral("名称"), QStringLiteral("MC")},
        {QStringLiteral("简拼"), QStringLiteral("JP")},   {QStringLiteral("配置"), QStringLiteral("PZMC")},
        {QStringLiteral("产地"), QStringLiteral("CDMC")}, {QStringLiteral("货位编号"), QStringLiteral("HWBH")}};
    QStringList found;
    for (const auto& [caption, column] : columns)
        if (label == AllFieldsLabel || label == caption)
            found << column;
    return found;
}

} // namespace

// Stores label and text before the early return, because reload calls this again with the stored
// pair. Clearing the search is thus remembered as well. The filter works on rows already loaded
// and runs no query.
void PromotionGoodsManager::setFilterText(const QString& label, const QString& text)
{
    m_filterField = label;
    m_filterText = text.trimmed();
    const QStringList columns = goodsSearchColumns(label);
    if (m_filterText.isEmpty() || columns.isEmpty()) {
        m_goods->setFilter({});
        return;
    }
    const QString t = m_filterText;
    // Columns and text are captured by value, since the filter is still needed after this call has
    // returned and the locals are gone.
    m_goods->setFilter([columns, t](const RecordRow& r) {
        return std::any_of(columns.cbegin(), columns.cend(),
                           [&](const QString& c) { return r.text(c).contains(t, Qt::CaseInsensitive); });
    });
}

bool PromotionGoodsManager::moveOne(int row)
{
    if (m_promotion.isEmpty() || row < 0 || row >= m_goods->rowCount())
        return false;
    // The code is taken from the row before the reload, after which the same index may mean other
    // goods.
    const QString code = m_goods->row(row).text(kGiftBM);
    if (code.isEmpty())
        return false;
    if (!m_ui.ask(kPromptCaption, m_members ? QStringLiteral("您确信要将本品移出当前方案吗?")
                                     : QStringLiteral("您确信要将本品添加到当前方案吗?")))
        return false;
    // An empty promotion takes the goods out, so the open tab alone decides the direction.
    setGoodsPromotion(m_db, {code}, m_members ? QString() : m_promotion);
    reload();
    return true;
}

int PromotionGoodsManager::moveAll()
{
    if (m_promotion.isEmpty() || m_goods->rowCount() == 0)
        return 0;
    if (!m_ui.ask(kPromptCaption, m_members ? QStringLiteral("您确信要将全部商品移出当前方案吗?")
                                     : QStringLiteral("您确信要将全部商品添加到当前方案吗?")))
        return 0;
    // All codes are collected before the first write, so the moves do not depend on the list while
    // it changes. Going from the end, rows A, B, C are written as C, B, A.
    QStringList codes;
    for (int i = m_goods->rowCount() - 1; i >= 0; --i)
        codes.append(m_goods->row(i).text(kGiftBM));
    int moved = 0;
    try {
        moved = setGoodsPromotion(m_db, codes, m_members ? QString() : m_promotion);
    } catch (...) {
        // Brings the list in line with the database before the error goes on to the caller.
        reload(); // the goods already moved stay moved
        throw;
    }
    reload();
    return moved;
}

} // namespace lc
