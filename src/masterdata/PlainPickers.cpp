/*
 * Offers master-data records for choice in a plain list and returns the result as codes or small
 * structs. A picker builds a select from its request and the user's rights, loads it into a record
 * set and lets choosePlainRows() show it. The goods pickers pass through codesOf(), which can
 * return several codes; the other lists pass through chooseOne() and give one record. An empty
 * optional means that nothing was chosen, whether by a cancel or because the row has no code.
 * installPlainPickers() puts the functions into slots that are still empty.
 */
#include "masterdata/PlainPickers.h"

#include "core/GridColumn.h"
#include "core/LoginState.h"
#include "core/Pickers.h"
#include "core/RecordSet.h"
#include "core/Rights.h"
#include "core/db/Database.h"
#include "engines/MemberCards.h"
#include "masterdata/CodePickers.h"
#include "masterdata/GoodsLookups.h"

#include <QHash>
#include <QSet>

#include <memory>
#include <optional>

namespace lc {

namespace {

// A supplier equal to this marker is not used as a filter by plainGoods(), which then lists the
// goods of every supplier.
const QString kAddNewMarker = QStringLiteral("@@AddNewCode@@");
const QString kYes = QStringLiteral("T");

// A plain list: read-only columns defined before the query runs.
std::unique_ptr<RecordSet> openList(const PickerContext& ctx, const QString& sql, const db::Params& params,
                                    const QList<GridColumn>& columns)
{
    auto rs = std::make_unique<RecordSet>(&ctx.ui);
    applyGridColumns(*rs, std::span(columns.constData(), size_t(columns.size())));
    rs->open(ctx.db, sql, params);
    return rs;
}

// One row chosen from a list with its search preset; nullopt when cancelled.
std::optional<RecordRow> chooseOne(const PickerContext& ctx, RecordSet& rows, const QString& caption,
                                   const QStringList& searchFields = {}, const QString& searchText = {})
{
    if (!searchText.isEmpty())
        applyListSearch(rows, searchFields, searchText);
    ListPick pick;
    pick.caption = caption;
    pick.rows = &rows;
    pick.searchFields = searchFields;
    pick.searchText = searchText;
    const std::optional<QList<int>> chosen = choosePlainRows(ctx, pick);
    if (!chosen)
        return std::nullopt;
    // An accepted choice must hold at least one row number, because first() is not defined on an
    // empty list.
    rows.setCurrentRow(chosen->first());
    return rows.row(chosen->first());
}

// Turns a chosen row into code and name. A row without BM counts as no choice, so a returned value
// has a code that is not empty.
std::optional<CodeChoice> codeChoiceOf(const std::optional<RecordRow>& row)
{
    if (!row)
        return std::nullopt;
    CodeChoice c{row->text(QStringLiteral("BM")), row->text(QStringLiteral("MC"))};
    if (c.code.isEmpty())
        return std::nullopt;
    return c;
}

// Returns the codes in the order the chooser gives the rows, without blanks or repeats: rows with
// A, A, an empty code and B give A, B. If nothing remains, the result is the same as for a cancel,
// so a returned list has at least one code.
std::optional<QStringList> codesOf(const PickerContext& ctx, RecordSet& rows, const QString& caption, bool multiple)
{
    ListPick pick;
    pick.caption = caption;
    pick.rows = &rows;
    pick.multiple = multiple;
    pick.searchFields = {QStringLiteral("BM"), QStringLiteral("MC")};
    const std::optional<QList<int>> chosen = choosePlainRows(ctx, pick);
    if (!chosen)
        return std::nullopt;
    QStringList codes;
    for (int row : *chosen) {
        const QString code = rows.row(row).text(QStringLiteral("BM"));
        if (!code.isEmpty() && !codes.contains(code))
            codes.append(code);
    }
    if (codes.isEmpty())
        return std::nullopt;
    if (!multiple)
        codes = codes.mid(0, 1);
    return codes;
}

// --- the plain pickers ----------------------------------------------------------------------

std::optional<QStringList> plainGoods(const PickerContext& ctx, const GoodsRequest& req)
{
    // Goods in use, limited to one supplier only when the login state demands it and the request
    // names one. Each added condition appends its value in the same step, which keeps params in
    // the order of the question marks.
    QString sql = QStringLiteral("select BM,TM,MC,PZMC,CDMC,SXMC,JLDW from BM_SP where QY_FLAG=?");
    db::Params params{kYes};
    if (ctx.state.limitGoodsBySupplier && !req.supplier.isEmpty() && req.supplier != kAddNewMarker) {
        sql += QStringLiteral(" and GHSBM=?");
        params << req.supplier;
    }
    sql += QStringLiteral(" order by BM");
    auto rows = openList(ctx, sql, params,
                         {{"BM", "商品编码", 15}, {"TM", "商品条码", 15}, {"MC", "商品名称", 30}, {"PZMC", "配置", 15},
                          {"CDMC", "产地", 15}, {"SXMC", "属性", 8}, {"JLDW", "单位", 6}});
    return codesOf(ctx, *rows, QStringLiteral("<<商品资料>>选择"), !req.single);
}

// Lists goods whose stock, summed over the requested warehouse or those the rights leave, is not
// zero. Quantities of 5 and -5 in two warehouses cancel out and hide the goods, while a negative
// sum stays in the list.
std::optional<QStringList> plainStockGoods(const PickerContext& ctx, const StockGoodsRequest& req)
{
    static const QStringList prices{QStringLiteral("PFJ"), QStringLiteral("LSJ"), QStringLiteral("HYJ"),
                                    QStringLiteral("P1"),  QStringLiteral("P2"),  QStringLiteral("P3"),
                                    QStringLiteral("P4"),  QStringLiteral("P5")};
    QString price = req.priceColumn.trimmed().toUpper();
    if (price == QLatin1String("CBJJ"))
        price = QStringLiteral("LSJ");
    // The column name is joined into the SQL text, where it cannot be a bound value, so only names
    // from the fixed list get through. Any other name drops the price column.
    if (!prices.contains(price))
        price.clear();

    db::Params params;
    QString stock = QStringLiteral("select SPBM,sum(KCSL) as SL from KC_KCDTB");
    if (!req.warehouse.isEmpty()) {
        stock += QStringLiteral(" where CKBM=?");
        params << req.warehouse;
    } else {
        warehouseRightFilter(ctx.state, QStringLiteral("CKBM"), QStringLiteral("where")).appendTo(stock, params);
    }
    stock += QStringLiteral(" group by SPBM");
    QString sql = QStringLiteral("select s.BM,s.TM,s.MC,s.PZMC,s.CDMC,s.JLDW,k.SL");
    if (!price.isEmpty())
        sql += QStringLiteral(",s.") + price;
    sql += QStringLiteral(" from BM_SP s join (") + stock +
           QStringLiteral(") k on k.SPBM=s.BM where s.QY_FLAG=? and k.SL<>0 order by s.BM");
    // The stock subquery comes first in the text, so its warehouse values are already in params
    // and the flag value has to follow them.
    params << kYes;

    QList<GridColumn> columns{{"BM", "商品编码", 15}, {"TM", "商品条码", 15}, {"MC", "商品名称", 30},
                          {"PZMC", "配置", 15},   {"CDMC", "产地", 15},   {"JLDW", "单位", 6}};
    // Sales delivery hides the stock quantity from users without POS_SEE_KCSL.
    const bool hideQuantity = req.billKind.compare(QLatin1String("XSD"), Qt::CaseInsensitive) == 0 &&
                              checkOtherRight(ctx.state, QStringLiteral("POS_SEE_KCSL"), nullptr);
    // checkOtherRight() answers true when the right is refused. The quantity is still queried
    // then, only its column is not shown.
    columns.append({.field = "SL", .title = "数量", .width = 10, .shown = !hideQuantity});
    auto rows = openList(ctx, sql, params, columns);
    if (!price.isEmpty()) {
        static const QHash<QString, QString> labels{
            {QStringLiteral("PFJ"), QStringLiteral("批发价")}, {QStringLiteral("LSJ"), QStringLiteral("零售价")},
            {QStringLiteral("HYJ"), QStringLiteral("会员价")}, {QStringLiteral("P1"), QStringLiteral("售价一")},
            {QStringLiteral("P2"), QStringLiteral("售价二")},  {QStringLiteral("P3"), QStringLiteral("售价三")},
            {QStringLiteral("P4"), QStringLiteral("售价四")},  {QStringLiteral("P5"), QStringLiteral("售价五")}};
        rows->setLabel(price, labels.value(price));
        rows->setReadOnly(price, true);
    }
    return codesOf(ctx, *rows, QStringLiteral("<<商品资料>>选择"), !req.single);
}

// Partners in use, narrowed by the requested kind: GHS gives type 1, JXS type 2 and KH types 3 and
// 4. Another or an empty kind adds no condition.
std::optional<CodeChoice> plainPartner(const PickerContext& ctx, const PartnerRequest& req)
{
    QString sql = QStringLiteral("select BM,MC,DZ,DH,SJ,DWLX from BM_WLDW where QY_FLAG=?");
    db::Params params{kYes};
    const QString kind = req.kind.trimmed().toUpper();
    if (kind == QLatin1String("GHS"))
        sql += QStringLiteral(" and DWLX=1");
    else if (kind == QLatin1String("JXS"))
        sql += QStringLiteral(" and DWLX=2");
    else if (kind == QLatin1String("KH"))
        sql += QStringLiteral(" and DWLX in (3,4)");
    // These conditions join the one for the kind, so asking for a hidden kind gives an empty list.
    // The null test is needed because in SQL DWLX<>? is not true for a null, which would drop
    // partners without a type.
    for (int hidden : hiddenPartnerKinds(ctx.state)) {
        sql += QStringLiteral(" and (DWLX is null or DWLX<>?)");
        params << hidden;
    }
    sql += QStringLiteral(" order by BM");
    auto rows = openList(ctx, sql, params,
                         {{"BM", "编码", 12}, {"MC", "名称", 30}, {"DZ", "地址", 30}, {"DH", "电话", 15},
                          {"SJ", "手机", 15}, {.field = "DWLX", .title = "单位类型", .width = 4, .shown = false}});
    return codeChoiceOf(chooseOne(ctx, *rows, QStringLiteral("<<往来单位>>选择"),
                                  {QStringLiteral("BM"), QStringLiteral("MC"), QStringLiteral("DH"), QStringLiteral("SJ")}));
}

// Works for a table that has BM and MC; JP is shown and searched only where the table has it. A
// missing table throws a DbError, which the caller has to handle.
std::optional<CodeChoice> plainCode(const PickerContext& ctx, const CodeRequest& req)
{
    // The table name becomes part of the SQL text, so it must pass the identifier check before it
    // is used.
    const QString table = db::Dialect::checkedIdentifier(req.table);
    if (!ctx.db.tableExists(table))
        throw db::DbError(QStringLiteral("表[%1]不存在").arg(table));
    const bool hasPinyin = ctx.db.column(table, QStringLiteral("JP")).has_value();
    const QString sql = QStringLiteral("select BM,MC%1 from %2 order by BM")
                            .arg(hasPinyin ? QStringLiteral(",JP") : QString(), table);
    QList<GridColumn> columns{{"BM", "编码", 10}, {"MC", "名称", 30}};
    if (hasPinyin)
        columns.append({"JP", "简拼", 10});
    auto rows = openList(ctx, sql, {}, columns);
    QStringList search{QStringLiteral("BM"), QStringLiteral("MC")};
    if (hasPinyin)
        search << QStringLiteral("JP");
    return codeChoiceOf(chooseOne(ctx, *rows, QStringLiteral("<<%1>>选择").arg(req.title), search, req.filterText));
}

std::optional<CodeChoice> plainWarehouse(const PickerContext& ctx)
{
    QString sql = QStringLiteral("select BM,MC from BM_CK where QY_FLAG=?");
    db::Params params{kYes};
    warehouseRightFilter(ctx.state, QStringLiteral("BM"), QStringLiteral("and")).appendTo(sql, params);
    sql += QStringLiteral(" order by BM");
    auto rows = openList(ctx, sql, params, {{"BM", "编码", 10}, {"MC", "名称", 30}});
    return codeChoiceOf(chooseOne(ctx, *rows, QStringLiteral("<<仓库>>选择窗口"),
                                  {QStringLiteral("BM"), QStringLiteral("MC")}));
}

std::optional<EmployeeChoice> plainEmployee(const PickerContext& ctx, const EmployeeRequest& req)
{
    auto rows = openEmployeePickList(ctx, req);
    const std::optional<RecordRow> row =
        chooseOne(ctx, *rows, QStringLiteral("<<%1>>选择").arg(req.title),
                  {QStringLiteral("BM"), QStringLiteral("MC"), QStringLiteral("DLMC")}, req.filterText);
    if (!row || row->text(QStringLiteral("BM")).isEmpty())
        return std::nullopt;
    return EmployeeChoice{row->text(QStringLiteral("BM")), row->text(QStringLiteral("MC")),
                          row->text(QStringLiteral("SSBM"))};
}

std::optional<CodeChoice> plainColour(const PickerContext& ctx, const ColourRequest& req)
{
    auto rows = openList(ctx, QStringLiteral("select BM,MC,JP from BM_YS where QY_FLAG=? order by BM"), {kYes},
                         {{"BM", "编码", 8}, {"MC", "名称", 20}, {"JP", "简拼", 10}});
    // Stock is filled only for a given warehouse. Without one there is no KCSL to test, so all
    // colours in use are offered even when negative stock is not allowed.
    if (!req.warehouse.isEmpty()) {
        fillColourStock(ctx, *rows, req);
        // Without negative stock only the colours in stock may be taken.
        if (!ctx.state.allowNegativeStock)
            rows->setFilter([](const RecordRow& r) { return !r.isNull(QStringLiteral("KCSL")); });
        rows->first();
    }
    return codeChoiceOf(chooseOne(ctx, *rows, QStringLiteral("<<商品颜色>>选择"),
                                  {QStringLiteral("BM"), QStringLiteral("MC"), QStringLiteral("JP")}, req.filterText));
}

// The kind selects the table; a value other than CK, BM, YG or DW returns like a cancel, without
// showing a list. Every branch binds the same flag value first, and only warehouses are filtered
// by rights as well.
std::optional<CodeChoice> plainAuxItem(const PickerContext& ctx, const AuxItemRequest& req)
{
    const QString kind = req.kind.trimmed().toUpper();
    QString sql;
    db::Params params{kYes};
    if (kind == QLatin1String("CK")) {
        sql = QStringLiteral("select BM,MC from BM_CK where QY_FLAG=?");
        warehouseRightFilter(ctx.state, QStringLiteral("BM"), QStringLiteral("and")).appendTo(sql, params);
    } else if (kind == QLatin1String("BM")) {
        sql = QStringLiteral("select BM,MC from BM_BM where QY_FLAG=?");
    } else if (kind == QLatin1String("YG")) {
        sql = QStringLiteral("select BM,MC from BM_YG where QY_FLAG=?");
    } else if (kind == QLatin1String("DW")) {
        sql = QStringLiteral("select BM,MC from BM_WLDW where QY_FLAG=?");
    } else {
        return std::nullopt;
    }
    sql += QStringLiteral(" order by BM");
    auto rows = openList(ctx, sql, params, {{"BM", "编码", 12}, {"MC", "名称", 30}});
    if (!req.code.isEmpty())
        rows->locate({QStringLiteral("BM")}, {req.code});
    return codeChoiceOf(chooseOne(ctx, *rows, QStringLiteral("辅助核算"), {QStringLiteral("BM"), QStringLiteral("MC")}));
}

// Offers the subjects of one class with their lower levels. The first query collects the codes
// whose FL is the class, 1 if the request names none from 1 to 5. The second loads all subjects,
// and a filter keeps those that belong under a collected code.
std::optional<SubjectChoice> plainSubject(const PickerContext& ctx, const SubjectRequest& req)
{
    static const QStringList classes{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"),
                                     QStringLiteral("4"), QStringLiteral("5")};
    const QString classNo = classes.contains(req.classNo.trimmed()) ? req.classNo.trimmed() : QStringLiteral("1");
    QSet<QString> firstLevel;
    QString presetId;
    db::Query q = ctx.db.query(QStringLiteral("select BM,MC,ID from BM_KM where FL=? order by BM"), {classNo});
    while (q.next()) {
        firstLevel.insert(q.text(QStringLiteral("BM")));
        // If several subjects have the preset name, the last one in code order wins.
        if (!req.presetName.isEmpty() && q.text(QStringLiteral("MC")) == req.presetName)
            presetId = q.text(QStringLiteral("ID"));
    }
    auto rows = openList(ctx, QStringLiteral("select ID,BM,MC,QC,FZ_DW,FZ_CK,FZ_BM,FZ_YG from BM_KM order by ID"), {},
                         {{.field = "ID", .title = "科目", .width = 20, .shown = false},
                          {"BM", "编码", 12},
                          {"MC", "名称", 20},
                          {"QC", "全称", 40},
                          {.field = "FZ_DW", .title = "往来单位", .width = 4, .shown = false},
                          {.field = "FZ_CK", .title = "仓库", .width = 4, .shown = false},
                          {.field = "FZ_BM", .title = "部门", .width = 4, .shown = false},
                          {.field = "FZ_YG", .title = "员工", .width = 4, .shown = false}});
    // The part of ID before the first comma decides: for an ID of 1001,02 that is 1001, and the
    // row stays if 1001 was collected above. The set is captured by value because the record set
    // keeps the filter.
    rows->setFilter([firstLevel](const RecordRow& r) {
        return firstLevel.contains(r.text(QStringLiteral("ID")).section(QLatin1Char(','), 0, 0));
    });
    if (!presetId.isEmpty())
        rows->locate({QStringLiteral("ID")}, {presetId});
    else
        rows->first();
    const std::optional<RecordRow> row = chooseOne(ctx, *rows, QStringLiteral("<<会计科目>>选择"),
                                                   {QStringLiteral("BM"), QStringLiteral("MC"), QStringLiteral("QC")});
    if (!row || row->text(QStringLiteral("ID")).isEmpty())
        return std::nullopt;
    SubjectChoice c;
    c.id = row->text(QStringLiteral("ID"));
    c.fullName = row->text(QStringLiteral("QC"));
    const std::pair<const char*, const char*> flags[] = {{"FZ_DW", "DW"}, {"FZ_CK", "CK"}, {"FZ_BM", "BM"}, {"FZ_YG", "YG"}};
    // A later flag overwrites an earlier one: with FZ_DW and FZ_YG both set, the kind is YG. With
    // none set, auxKind keeps its initial value.
    for (const auto& [field, kind] : flags) {
        if (row->text(QString::fromLatin1(field)) == kYes)
            c.auxKind = QString::fromLatin1(kind);
    }
    return c;
}

} // namespace

// Each slot is tested on its own, so a program can bring some windows and still get plain lists
// for the rest. The member card slot gets typedMemberCard() instead of a list.
void installPlainPickers(PickerWindows& windows)
{
    if (!windows.goods)
        windows.goods = plainGoods;
    if (!windows.stockGoods)
        windows.stockGoods = plainStockGoods;
    if (!windows.partner)
        windows.partner = plainPartner;
    if (!windows.code)
        windows.code = plainCode;
    if (!windows.warehouse)
        windows.warehouse = plainWarehouse;
    if (!windows.employee)
        windows.employee = plainEmployee;
    if (!windows.colour)
        windows.colour = plainColour;
    if (!windows.auxItem)
        windows.auxItem = plainAuxItem;
    if (!windows.subject)
        windows.subject = plainSubject;
    if (!windows.memberCard)
        windows.memberCard = typedMemberCard;
}

} // namespace lc
