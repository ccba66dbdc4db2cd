#include "core/Pickers.h"

#include "core/GridColumn.h"
#include "core/GridLayouts.h"
#include "core/Interaction.h"
#include "core/LoginState.h"
#include "core/RecordSet.h"
#include "core/Rights.h"
#include "core/db/Database.h"

#include <QHash>
#include <QSet>

#include <memory>
#include <tuple>

namespace lc {

namespace {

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

// The plain list through the installed chooser; nullopt when cancelled or
// when no chooser is installed.
std::optional<QList<int>> showList(const PickerContext& ctx, const ListPick& pick)
{
    ListChooser* chooser = PickerWindows::global().listChooser;
    if (chooser == nullptr || pick.rows == nullptr)
        return std::nullopt;
    std::optional<QList<int>> chosen = chooser->choose(ctx, pick);
    if (!chosen || chosen->isEmpty())
        return std::nullopt;
    for (int row : *chosen) {
        if (row < 0 || row >= pick.rows->rowCount())
            return std::nullopt;
    }
    return chosen;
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
    const std::optional<QList<int>> chosen = showList(ctx, pick);
    if (!chosen)
        return std::nullopt;
    rows.setCurrentRow(chosen->first());
    return rows.row(chosen->first());
}

std::optional<CodeChoice> codeChoiceOf(const std::optional<RecordRow>& row)
{
    if (!row)
        return std::nullopt;
    CodeChoice c{row->text(QStringLiteral("BM")), row->text(QStringLiteral("MC"))};
    if (c.code.isEmpty())
        return std::nullopt;
    return c;
}

std::optional<QStringList> codesOf(const PickerContext& ctx, RecordSet& rows, const QString& caption, bool multiple)
{
    ListPick pick;
    pick.caption = caption;
    pick.rows = &rows;
    pick.multiple = multiple;
    pick.searchFields = {QStringLiteral("BM"), QStringLiteral("MC")};
    const std::optional<QList<int>> chosen = showList(ctx, pick);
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

std::optional<QStringList> plainStockGoods(const PickerContext& ctx, const StockGoodsRequest& req)
{
    static const QStringList prices{QStringLiteral("PFJ"), QStringLiteral("LSJ"), QStringLiteral("HYJ"),
                                    QStringLiteral("P1"),  QStringLiteral("P2"),  QStringLiteral("P3"),
                                    QStringLiteral("P4"),  QStringLiteral("P5")};
    QString price = req.priceColumn.trimmed().toUpper();
    if (price == QLatin1String("CBJJ"))
        price = QStringLiteral("LSJ");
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
    params << kYes;

    QList<GridColumn> columns{{"BM", "商品编码", 15}, {"TM", "商品条码", 15}, {"MC", "商品名称", 30},
                          {"PZMC", "配置", 15},   {"CDMC", "产地", 15},   {"JLDW", "单位", 6}};
    // Sales delivery hides the stock quantity from users without POS_SEE_KCSL.
    const bool hideQuantity = req.billKind.compare(QLatin1String("XSD"), Qt::CaseInsensitive) == 0 &&
                              checkOtherRight(ctx.state, QStringLiteral("POS_SEE_KCSL"), nullptr);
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

// The partner kinds the user may not see (members without HY_SEE,
// suppliers without SEE_GHS).
QList<int> hiddenPartnerKinds(const LoginState& state)
{
    QList<int> hidden;
    if (checkOtherRight(state, QStringLiteral("HY_SEE"), nullptr))
        hidden << 3;
    if (checkOtherRight(state, QStringLiteral("SEE_GHS"), nullptr))
        hidden << 1;
    return hidden;
}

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

std::optional<CodeChoice> plainCode(const PickerContext& ctx, const CodeRequest& req)
{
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
    for (const auto& [field, kind] : flags) {
        if (row->text(QString::fromLatin1(field)) == kYes)
            c.auxKind = QString::fromLatin1(kind);
    }
    return c;
}

// TFormShowSP / TFormShowWLDW: the match list on the prepared set.
bool showMatches(const PickerContext& ctx, RecordSet& matches, const QString& caption, bool beep,
                 const std::function<bool(const PickerContext&, RecordSet&)>& window)
{
    if (window)
        return window(ctx, matches);
    ListPick pick;
    pick.caption = caption;
    pick.rows = &matches;
    pick.beep = beep;
    const std::optional<QList<int>> chosen = showList(ctx, pick);
    if (!chosen)
        return false;
    matches.setCurrentRow(chosen->first());
    return true;
}

void showOnly(RecordSet& set, const QStringList& fields)
{
    for (int i = 0; i < set.fieldCount(); ++i) {
        const QString name = set.field(i).name;
        set.setVisible(name, fields.contains(name, Qt::CaseInsensitive));
    }
}

void labelField(RecordSet& set, const QString& field, const QString& label, int width)
{
    const int i = set.fieldIndex(field);
    if (i < 0)
        return;
    RecordField f = set.field(i);
    f.label = label;
    if (width > 0)
        f.displayWidth = width;
    set.defineField(f);
    set.setLabel(f.name, label);
}

} // namespace

std::unique_ptr<RecordSet> openEmployeePickList(const PickerContext& ctx, const EmployeeRequest& req)
{
    QString sql = QStringLiteral("select BM,MC,DLMC,SSBM from BM_YG where QY_FLAG=?");
    db::Params params{kYes};
    if (!req.warehouse.isEmpty()) {
        // An employee without a default warehouse serves every warehouse; one
        // with a warehouse serves it and the warehouses below it.
        sql += QStringLiteral(" and (MRCK=? or MRCK is null or ") + ctx.db.dialect().likeCi(QStringLiteral("MRCK")) +
               QStringLiteral(")");
        params << QStringLiteral("") << db::Dialect::likePattern(req.warehouse, db::LikeMatch::StartsWith);
    }
    if (!req.department.isEmpty()) {
        sql += QStringLiteral(" and SSBM=?");
        params << req.department;
    }
    sql += QStringLiteral(" order by BM");
    return openList(ctx, sql, params,
                    {{"BM", "编码", 8}, {"MC", "名称", 15}, {"DLMC", "登录名称", 12}, {.field = "SSBM", .title = "部门", .width = 10, .shown = false}});
}

void fillColourStock(const PickerContext& ctx, RecordSet& colours, const ColourRequest& req)
{
    if (req.warehouse.isEmpty())
        return;
    if (colours.fieldIndex(QStringLiteral("KCSL")) < 0)
        colours.createRuntimeField(QStringLiteral("KCSL"), QStringLiteral("库存数量"), true, 10, 0, 8);
    QHash<QString, Decimal> stock;
    db::Query q = ctx.db.query(QStringLiteral("select YSBM,sum(KCSL) as KCSL from KC_KCDTB "
                                              "where CKBM=? and SPBM=? and KCSL<>0 group by YSBM"),
                               {req.warehouse, req.goods});
    while (q.next())
        stock.insert(q.text(QStringLiteral("YSBM")), q.decimal(QStringLiteral("KCSL"), 4));
    for (int row = 0; row < colours.rowCount(); ++row) {
        const auto it = stock.constFind(colours.row(row).text(QStringLiteral("BM")));
        if (it != stock.constEnd())
            colours.setDecimal(row, QStringLiteral("KCSL"), *it);
    }
}

PickerWindows& PickerWindows::global()
{
    static PickerWindows windows;
    return windows;
}

void applyListSearch(RecordSet& rows, const QStringList& fields, const QString& text)
{
    const QString t = text.trimmed();
    if (t.isEmpty() || fields.isEmpty()) {
        rows.setFilter({});
        return;
    }
    QStringList present;
    for (const QString& f : fields) {
        if (rows.fieldIndex(f) >= 0)
            present << f;
    }
    rows.setFilter([present, t](const RecordRow& r) {
        for (int i = 0; i < present.size(); ++i) {
            const QString value = r.text(present[i]);
            if (i == 0 ? value.startsWith(t, Qt::CaseInsensitive) : value.contains(t, Qt::CaseInsensitive))
                return true;
        }
        return false;
    });
    rows.first();
}

bool chooseGoods(const PickerContext& ctx, QStringList& selection)
{
    GoodsRequest req;
    req.supplier = selection.value(0);
    req.single = selection.value(1) == QLatin1String("0");
    const auto& window = PickerWindows::global().goods;
    const std::optional<QStringList> codes = window ? window(ctx, req) : plainGoods(ctx, req);
    if (!codes || codes->isEmpty())
        return false;
    selection = *codes;
    return true;
}

bool chooseStockGoods(const PickerContext& ctx, QStringList& selection)
{
    StockGoodsRequest req;
    req.warehouse = selection.value(0);
    req.priceColumn = selection.value(1);
    req.billKind = selection.value(2);
    req.single = selection.value(3) == QLatin1String("0");
    const auto& window = PickerWindows::global().stockGoods;
    const std::optional<QStringList> codes = window ? window(ctx, req) : plainStockGoods(ctx, req);
    if (!codes || codes->isEmpty())
        return false;
    selection = *codes;
    return true;
}

namespace {
bool takeCode(const std::optional<CodeChoice>& choice, QString& code, QString& name)
{
    if (!choice || choice->code.isEmpty())
        return false;
    code = choice->code;
    name = choice->name;
    return true;
}
} // namespace

bool choosePartner(const PickerContext& ctx, QString& code, QString& name, const QString& kind)
{
    const auto& window = PickerWindows::global().partner;
    const PartnerRequest req{kind};
    return takeCode(window ? window(ctx, req) : plainPartner(ctx, req), code, name);
}

bool chooseCode(const PickerContext& ctx, QString& code, QString& name, const QString& title, const QString& table,
                const QString& filterText)
{
    const CodeRequest req{title, db::Dialect::checkedIdentifier(table), filterText};
    const auto& window = PickerWindows::global().code;
    return takeCode(window ? window(ctx, req) : plainCode(ctx, req), code, name);
}

bool chooseWarehouse(const PickerContext& ctx, QString& code, QString& name)
{
    const auto& window = PickerWindows::global().warehouse;
    return takeCode(window ? window(ctx) : plainWarehouse(ctx), code, name);
}

bool chooseEmployee(const PickerContext& ctx, QString& code, QString& name, QString& department, const QString& title,
                    const QString& warehouse, const QString& inDepartment, const QString& filterText)
{
    const EmployeeRequest req{title, warehouse, inDepartment, filterText};
    const auto& window = PickerWindows::global().employee;
    const std::optional<EmployeeChoice> choice = window ? window(ctx, req) : plainEmployee(ctx, req);
    if (!choice || choice->code.isEmpty())
        return false;
    code = choice->code;
    name = choice->name;
    department = choice->department;
    return true;
}

bool chooseColour(const PickerContext& ctx, QString& code, QString& name, const QString& goods,
                  const QString& warehouse, const QString& filterText)
{
    const ColourRequest req{goods, warehouse, filterText};
    const auto& window = PickerWindows::global().colour;
    return takeCode(window ? window(ctx, req) : plainColour(ctx, req), code, name);
}

bool chooseAuxItem(const PickerContext& ctx, QString& code, QString& name, const QString& kind,
                   const QString& initialCode)
{
    const AuxItemRequest req{kind, initialCode};
    const auto& window = PickerWindows::global().auxItem;
    return takeCode(window ? window(ctx, req) : plainAuxItem(ctx, req), code, name);
}

namespace {
std::optional<SubjectChoice> pickSubject(const PickerContext& ctx, const SubjectRequest& req)
{
    const auto& window = PickerWindows::global().subject;
    std::optional<SubjectChoice> choice = window ? window(ctx, req) : plainSubject(ctx, req);
    if (!choice || choice->id.isEmpty())
        return std::nullopt;
    return choice;
}
} // namespace

bool chooseAccountSubject(const PickerContext& ctx, const QString& classNo, const QString& presetName, QString& code,
                          QString& fullName)
{
    const std::optional<SubjectChoice> choice = pickSubject(ctx, {classNo, presetName});
    if (!choice)
        return false;
    code = choice->id.split(QLatin1Char(',')).last().trimmed();
    fullName = choice->fullName;
    return true;
}

bool chooseAccountSubjectPath(const PickerContext& ctx, const QString& classNo, QStringList& path, QString& fullName,
                              QString& auxKind)
{
    const std::optional<SubjectChoice> choice = pickSubject(ctx, {classNo, QString()});
    if (!choice)
        return false;
    path.clear();
    for (const QString& item : choice->id.split(QLatin1Char(',')))
        path << item.trimmed();
    fullName = choice->fullName;
    auxKind = choice->auxKind;
    return true;
}

bool pickGoodsFromMatches(const PickerContext& ctx, RecordSet& matches, const std::optional<QString>& priceColumns)
{
    if (!matches.isOpen() || matches.rowCount() < 2)
        return false;
    const int bm = matches.fieldIndex(QStringLiteral("BM"));
    if (bm >= 0 && matches.field(bm).displayLabel() == QLatin1String("BM")) {
        const QList<std::tuple<const char*, const char*, int>> labels{
            {"BM", "商品编码", 15}, {"MC", "商品名称", 30}, {"PZMC", "配置", 15},
            {"CDMC", "产地", 15},   {"SXMC", "属性", 15},   {"JLDW", "单位", 4}};
        QStringList shown;
        for (const auto& [field, label, width] : labels) {
            labelField(matches, QString::fromLatin1(field), QString::fromUtf8(label), width);
            shown << QString::fromLatin1(field);
        }
        showOnly(matches, shown);
    }
    if (priceColumns)
        showPriceFields(matches, *priceColumns + QStringLiteral(",LSJ"), ctx.state);
    const bool ok = showMatches(ctx, matches, QStringLiteral("<<商品资料>>选择"), ctx.state.allowBeep,
                                PickerWindows::global().goodsMatches);
    if (!ok) {
        matches.close();
        return true;
    }
    return false;
}

bool pickPartnerFromMatches(const PickerContext& ctx, RecordSet& matches)
{
    if (!matches.isOpen() || matches.rowCount() < 2)
        return false;
    const QList<int> hidden = hiddenPartnerKinds(ctx.state);
    if (!hidden.isEmpty() && matches.fieldIndex(QStringLiteral("DWLX")) >= 0) {
        // Only the rows shown lose them, never BM_WLDW.
        matches.setFilter([hidden](const RecordRow& r) {
            return r.isNull(QStringLiteral("DWLX")) || !hidden.contains(int(r.integer(QStringLiteral("DWLX"))));
        });
        matches.first();
    }
    const QList<std::tuple<const char*, const char*, int>> labels{
        {"BM", "编码", 0}, {"MC", "名称", 30}, {"DZ", "地址", 30}, {"DH", "电话", 20}, {"SJ", "手机", 20}};
    QStringList shown;
    for (const auto& [field, label, width] : labels) {
        labelField(matches, QString::fromLatin1(field), QString::fromUtf8(label), width);
        shown << QString::fromLatin1(field);
    }
    showOnly(matches, shown);
    const bool ok = showMatches(ctx, matches, QStringLiteral("<<往来单位>>选择"), false,
                                PickerWindows::global().partnerMatches);
    const RecordRow current = matches.current();
    const QString code = current.isValid() ? current.text(QStringLiteral("BM")) : QString();
    db::Database* db = matches.database() ? matches.database() : &ctx.db;
    matches.setFilter({});
    matches.open(*db, QStringLiteral("select * from BM_WLDW where BM=?"), {code});
    return !ok;
}

void showGoodsSearch(const PickerContext& ctx, RecordSet& lines, const QString& mode)
{
    if (const auto& window = PickerWindows::global().goodsSearch) {
        window(ctx, lines, mode);
        return;
    }
    if (!lines.isOpen() || lines.fieldIndex(QStringLiteral("SPBM")) < 0)
        return;
    const std::optional<QString> typed =
        ctx.ui.inputText(QStringLiteral("搜索商品"), QStringLiteral("商品编码："), QString(), false);
    const QString code = typed ? typed->trimmed() : QString();
    if (code.isEmpty())
        return;
    // From the line after the current one, round to the line before it.
    const int count = lines.rowCount();
    const int start = lines.currentRow() < 0 ? 0 : lines.currentRow() + 1;
    for (int i = 0; i < count; ++i) {
        const int row = (start + i) % count;
        if (lines.row(row).text(QStringLiteral("SPBM")) == code) {
            lines.setCurrentRow(row);
            return;
        }
    }
    ctx.ui.message(QStringLiteral("提示："), QStringLiteral("没有搜索到该商品！"), MsgIcon::Information);
}

void showGoodsPicture(const PickerContext& ctx, const QString& goods)
{
    if (goods.isEmpty())
        return;
    if (const auto& window = PickerWindows::global().goodsPicture)
        window(ctx, goods);
}

StoredPicture readStoredPicture(db::Database& db, const QString& goods)
{
    StoredPicture stored;
    db::Query q = db.query(QStringLiteral("select FileName,PIC from SP_PIC where SPBM=?"), {goods});
    if (q.next()) {
        stored.hasRow = true;
        stored.fileName = q.text(QStringLiteral("FileName"));
        if (!q.isNull(QStringLiteral("PIC")))
            stored.data = q.bytes(QStringLiteral("PIC"));
    }
    return stored;
}

bool showGoodsRecord(const PickerContext& ctx, const GoodsRecordRequest& request)
{
    const auto& window = PickerWindows::global().goodsRecord;
    if (request.goods.isEmpty() || !window)
        return false;
    if (request.record == GoodsRecord::Purchases && ctx.state.hideCost)
        return false;
    window(ctx, request);
    return true;
}

bool inputSerials(const PickerContext& ctx, const QString& attribute, const QString& current, QStringList& serials)
{
    const auto& window = PickerWindows::global().serialInput;
    if (!window)
        return false;
    std::optional<QStringList> chosen = window(ctx, SerialInputRequest{attribute, current});
    if (!chosen)
        return false;
    serials = *chosen;
    return true;
}

bool pickStockSerials(const PickerContext& ctx, const SerialPickRequest& request, QList<SerialStockRow>& rows)
{
    const auto& window = PickerWindows::global().serialPick;
    if (!window)
        return false;
    std::optional<QList<SerialStockRow>> chosen = window(ctx, request);
    if (!chosen)
        return false;
    rows = *chosen;
    return true;
}

bool chooseReferenceBill(const PickerContext& ctx, const ReferenceBillRequest& request, QString& number)
{
    const auto& window = PickerWindows::global().referenceBill;
    if (!window)
        return false;
    const std::optional<QString> chosen = window(ctx, request);
    if (!chosen || chosen->isEmpty())
        return false;
    number = *chosen;
    return true;
}

bool pickReceiptLines(const PickerContext& ctx, QString& number)
{
    const auto& window = PickerWindows::global().receiptLines;
    if (!window)
        return false;
    const std::optional<QString> chosen = window(ctx);
    if (!chosen || chosen->isEmpty())
        return false;
    number = *chosen;
    return true;
}

bool inputMemberCard(const PickerContext& ctx, QString& memberCode, QString& cardNo)
{
    std::optional<MemberCardChoice> choice;
    if (const auto& window = PickerWindows::global().memberCard) {
        choice = window(ctx);
    } else {
        const std::optional<QString> typed =
            ctx.ui.inputText(QStringLiteral("会员卡号输入"), QStringLiteral("请输入会员卡号："), QString(), false);
        const QString card = typed ? typed->trimmed() : QString();
        if (card.isEmpty())
            return false;
        const QVariant member = ctx.db.scalar(QStringLiteral("select KHBM from HY_CARD where CARD=?"), {card});
        if (member.isNull()) {
            ctx.ui.message(QStringLiteral("提示："), QStringLiteral("该会员卡不存在！"), MsgIcon::Warning);
            return false;
        }
        choice = MemberCardChoice{member.toString(), card};
    }
    if (!choice || choice->memberCode.isEmpty())
        return false;
    memberCode = choice->memberCode;
    cardNo = choice->cardNo;
    return true;
}

bool inputText(const PickerContext& ctx, const QString& caption, const QString& prompt, int mode, QString& text)
{
    std::optional<QString> result;
    if (const auto& window = PickerWindows::global().inputText)
        result = window(ctx, InputTextRequest{caption, prompt, mode, text});
    else
        result = ctx.ui.inputText(caption, prompt, text, mode == 1);
    if (!result)
        return false;
    text = *result;
    return true;
}

} // namespace lc
