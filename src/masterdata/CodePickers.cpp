/*
 * Supplies the rows and rules behind the picker windows. Two editable lists derive from
 * CodeTableList and hand its constructor a spec built here, while employees and warehouses come
 * back as read-only record sets owned by the caller. Searches turn into predicates over rows
 * already loaded, so a new search text needs no new query. For colours the order matters: the rows
 * are loaded, then the stock is filled in, then the filter is applied, because the restricted
 * filter reads the stock field.
 */
#include "masterdata/CodePickers.h"

#include "core/GridColumn.h"
#include "core/Interaction.h"
#include "core/LoginState.h"
#include "core/Lookups.h"
#include "core/Rights.h"
#include "core/db/Database.h"
#include "core/db/DbError.h"
#include "masterdata/OrgTables.h"
#include "masterdata/SmallCodeTables.h"

#include <QHash>

#include <memory>
#include <span>

namespace lc {

namespace {

const QString kCodeBM = QStringLiteral("BM");
const QString kCodeMC = QStringLiteral("MC");

// Both filters pass trimmed, non-empty text; an empty one would match every row, as
// QString::contains finds it everywhere.
bool has(const RecordRow& r, const char* field, const QString& text)
{
    return r.text(QLatin1String(field)).contains(text, Qt::CaseInsensitive);
}

// Evaluated in the initializer of CodePickList, before the base list exists, so a throw here means
// that no list is created. The name goes through checkedIdentifier first because the list later
// joins it into SQL text, where a table name cannot be bound.
CodeTableSpec pickSpec(db::Database& db, const QString& table)
{
    CodeTableSpec s;
    s.table = db::Dialect::checkedIdentifier(table);
    if (!db.tableExists(s.table))
        throw db::DbError(QStringLiteral("表[%1]不存在").arg(s.table));
    s.firstCode = QStringLiteral("01");
    // Without a JP column this is false, and the base list then derives no pinyin on a name change
    // and regeneratePinyin does nothing.
    s.hasPinyin = db.column(s.table, QStringLiteral("JP")).has_value();
    s.labels = {{kCodeBM, QStringLiteral("编码")}, {kCodeMC, QStringLiteral("名称")}, {QStringLiteral("JP"), QStringLiteral("简拼")},
                {QStringLiteral("QY_FLAG"), QStringLiteral("启用")}};
    // The designed widths, replaced by the dictionary's where it has them.
    s.widths = {{kCodeBM, 10}, {kCodeMC, 50}, {QStringLiteral("JP"), 10}};
    for (const auto& [column, width] : dictionaryWidths(db, s.table)) {
        // Dropping the designed entry first leaves one width per column: a dictionary width of 20
        // for MC replaces 50 instead of standing beside it. The comparison is case-sensitive and
        // works because dictionaryWidths returns names in upper case.
        s.widths.removeIf([&column](const QPair<QString, int>& w) { return w.first == column; });
        s.widths.append({column, width});
    }
    // A table with a window of its own keeps that window's use checks.
    QList<CodeTableSpec> owners{orgTableSpec(OrgTable::Departments), orgTableSpec(OrgTable::Warehouses),
                                orgTableSpec(OrgTable::Positions)};
    for (SmallCodeTable kind : {SmallCodeTable::Brands, SmallCodeTable::Units, SmallCodeTable::MemberLevels,
                                SmallCodeTable::TopUpKinds, SmallCodeTable::Colours})
        owners.append(smallCodeTableSpec(kind));
    // Just the use label and the use checks are taken over; labels, widths and first code stay as
    // set above. A table that matches no owner keeps the spec's default uses.
    for (const CodeTableSpec& owner : std::as_const(owners)) {
        if (owner.table.compare(s.table, Qt::CaseInsensitive) == 0) {
            s.useLabel = owner.useLabel;
            s.uses = owner.uses;
        }
    }
    return s;
}

} // namespace

// The returned predicate holds copies of the text and of `also`, so it stays valid after the
// arguments are gone. Blank text returns `also` itself, which may be an empty filter.
RecordSet::Filter codePickFilter(PickSearchField field, const QString& text, RecordSet::Filter also)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return also;
    return [field, t, also](const RecordRow& r) {
        // Tested before the search field is looked at, so an extra condition such as the stock
        // restriction holds whichever field is searched.
        if (also && !also(r))
            return false;
        switch (field) {
        case PickSearchField::Code:
            return r.text(kCodeBM).startsWith(t, Qt::CaseInsensitive);
        case PickSearchField::Name:
            return has(r, "MC", t);
        case PickSearchField::Third:
            return has(r, "JP", t);
        case PickSearchField::All:
            break;
        }
        // With the text "01", code "0102" passes by its beginning, while "1001" passes only if its
        // name or pinyin contains "01".
        return r.text(kCodeBM).startsWith(t, Qt::CaseInsensitive) || has(r, "MC", t) || has(r, "JP", t);
    };
}

// Unlike in codePickFilter, a code matches anywhere: "01" finds "1001" as well as "0102". Blank
// text gives an empty filter.
RecordSet::Filter employeePickFilter(PickSearchField field, const QString& text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return {};
    return [field, t](const RecordRow& r) {
        switch (field) {
        case PickSearchField::Code:
            return has(r, "BM", t);
        case PickSearchField::Name:
            return has(r, "MC", t);
        case PickSearchField::Third:
            return has(r, "DLMC", t);
        case PickSearchField::All:
            break;
        }
        return has(r, "BM", t) || has(r, "MC", t) || has(r, "DLMC", t);
    };
}

// Names come back in upper case so that they compare equal to the upper-case column names of a
// spec. The query sorts nothing; if a column occurs twice, pickSpec lets the later entry win.
QList<QPair<QString, int>> dictionaryWidths(db::Database& db, const QString& table)
{
    QList<QPair<QString, int>> widths;
    db::Query q = db.query(QStringLiteral("select MC,KD from GG_TB_MX where ")
                               + db.dialect().equalsCi(QStringLiteral("TableName")),
                           {table});
    while (q.next()) {
        // A null or non-numeric KD converts to 0 and is dropped by the test below.
        const int width = q.value(QStringLiteral("KD")).toInt();
        if (width > 0 && !q.text(QStringLiteral("MC")).isEmpty())
            widths.append({q.text(QStringLiteral("MC")).toUpper(), width});
    }
    return widths;
}

// --- the code-table picker ---------------------------------------------------------------

CodePickList::CodePickList(db::Database& db, Interaction& ui, const QString& table)
    : CodeTableList(db, ui, pickSpec(db, table))
{
}

// The name is tested first and the code second, so with both empty the later assignment wins and
// the message names 编码. This replaces the base rule, which tests the code alone.
QString CodePickList::rowProblem(int row)
{
    const RecordRow r = records().row(row);
    QString missing;
    if (r.text(kCodeMC).isEmpty())
        missing = QStringLiteral("名称");
    if (r.text(kCodeBM).isEmpty())
        missing = QStringLiteral("编码");
    return missing.isEmpty() ? QString() : missingFieldText(missing, false);
}

// --- the colour picker -------------------------------------------------------------------------

namespace {

// Takes its values as parameters because the constructor needs the answer before the members
// exist, for the base's spec, and again for m_restricted.
bool isRestricted(const LoginState& state, const ColourRequest& request)
{
    return !request.warehouse.isEmpty() && !state.allowNegativeStock;
}

// The colour table's spec; the restricted list deletes nothing, so it has no
// use check to run (its refusal is silent).
CodeTableSpec colourSpec(bool restricted)
{
    CodeTableSpec s = smallCodeTableSpec(SmallCodeTable::Colours);
    if (restricted)
        s.uses.clear();
    return s;
}

} // namespace

// The initializer order matters: the base reads `request` before it is moved into m_request, and
// m_restricted reads m_state and m_request, which are declared ahead of it. The login state is
// held by reference and must outlive the list.
ColourPickList::ColourPickList(db::Database& db, Interaction& ui, const LoginState& state, ColourRequest request)
    : CodeTableList(db, ui, colourSpec(isRestricted(state, request)))
    , m_state(state)
    , m_request(std::move(request))
    , m_restricted(isRestricted(m_state, m_request))
{
    RecordSet& rs = records();
    if (!m_request.warehouse.isEmpty())
        rs.createRuntimeField(QStringLiteral("KCSL"), QStringLiteral("库存数量"), true, 10, 0, 8);
    // The restricted list takes no new rows and loses none.
    rs.beforeInsert([this](RecordSet&, int) { return m_restricted ? Verdict::refuse() : Verdict::accept(); });
    rs.beforeDelete([this](RecordSet&, int) { return m_restricted ? Verdict::refuse() : Verdict::accept(); });
    // open() repeats this lock, so that it also covers the fields the set has after the query.
    if (m_restricted) {
        for (int i = 0; i < rs.fieldCount(); ++i)
            rs.setReadOnly(rs.field(i).name, true);
    }
}

// Replaces the base query, which would list disabled colours as well. A reload also clears the
// search, since the last step applies an empty text; the restriction stays, because applySearch
// adds it itself.
void ColourPickList::open()
{
    RecordSet& rs = records();
    rs.open(m_db, QStringLiteral("select * from BM_YS where QY_FLAG=? order by BM"), {QStringLiteral("T")});
    const PickerContext ctx{m_db, m_state, m_ui, nullptr};
    // Must come before applySearch: the restricted filter keeps rows with a KCSL value, and
    // without this fill it would find none.
    fillColourStock(ctx, rs, m_request);
    rs.setVisible(QStringLiteral("QY_FLAG"), false); // only enabled colours are listed
    if (m_restricted) {
        for (int i = 0; i < rs.fieldCount(); ++i)
            rs.setReadOnly(rs.field(i).name, true);
    }
    applySearch(PickSearchField::All, {});
}

// fillColourStock leaves KCSL untouched for a colour without a stock row, and the resulting null
// is what removes it from the restricted list.
void ColourPickList::applySearch(PickSearchField field, const QString& text)
{
    RecordSet::Filter inStock;
    if (m_restricted)
        inStock = [](const RecordRow& r) { return !r.isNull(QStringLiteral("KCSL")); };
    records().setFilter(codePickFilter(field, text, inStock));
    records().first();
}

// A restricted list returns false at once, with no message and no write.
bool ColourPickList::save()
{
    return !m_restricted && CodeTableList::save();
}

// --- the warehouse picker -------------------------------------------------------------------

std::unique_ptr<RecordSet> openWarehousePickList(db::Database& db, const LoginState& state, Interaction* ui)
{
    auto rows = std::make_unique<RecordSet>(ui);
    const std::pair<const char*, const char*> fields[] = {{"BM", "编码"}, {"MC", "名称"}, {"CC", ""}};
    for (const auto& [name, label] : fields) {
        RecordField f;
        f.name = QString::fromLatin1(name);
        // The labels hold Chinese text, which needs the UTF-8 conversion; the field names are
        // plain ASCII, so Latin-1 is enough for them.
        f.label = QString::fromUtf8(label);
        f.type = f.name == QLatin1String("CC") ? FieldType::Integer : FieldType::Text;
        f.visible = f.name != QLatin1String("CC");
        f.readOnly = true;
        f.displayWidth = f.name == QLatin1String("MC") ? 30 : 10;
        rows->defineField(f);
    }
    rows->openEmpty();
    QList<ListRow> list;
    LoginState copy = state; // the list fills an empty default warehouse; the caller's state stays
    // If the call throws, `list` is never assigned and the picker opens empty. The handler covers
    // RightsListError; unrelated exceptions pass to the caller.
    try {
        list = openWarehouseList(db, copy, ListMode::Permitted);
    } catch (const RightsListError& e) {
        // A rights list that cannot be read grants nothing.
        if (ui)
            ui->message(QStringLiteral("提示："), e.message(), MsgIcon::Warning);
    }
    rows->appendRows(int(list.size()), [&list](RecordSet& set, int row, int index) {
        const ListRow& r = list.at(index);
        set.setValue(row, kCodeBM, r.code);
        set.setValue(row, kCodeMC, r.name);
        set.setValue(row, QStringLiteral("CC"), qint64(r.level));
    });
    // Marks the appended rows as unchanged, so the picker does not start with pending inserts.
    rows->acceptChanges();
    rows->first();
    return rows;
}

// --- the auxiliary-item picker --------------------------------------------------------------

std::optional<AuxItemKind> auxItemKind(const QString& kind)
{
    // Normalised first, so " ck " selects BM_CK just as "CK" does.
    const QString k = kind.trimmed().toUpper();
    if (k == QLatin1String("CK"))
        return AuxItemKind{QStringLiteral("仓库"), QStringLiteral("BM_CK")};
    if (k == QLatin1String("BM"))
        return AuxItemKind{QStringLiteral("部门"), QStringLiteral("BM_BM")};
    if (k == QLatin1String("YG"))
        return AuxItemKind{QStringLiteral("员工"), QStringLiteral("BM_YG")};
    if (k == QLatin1String("DW"))
        return AuxItemKind{QStringLiteral("往来单位"), QStringLiteral("BM_WLDW")};
    return std::nullopt;
}

std::optional<CodeChoice> lookupAuxItem(db::Database& db, const QString& kind, const QString& code)
{
    const std::optional<AuxItemKind> k = auxItemKind(kind);
    // Both guards return before any SQL is built. The code is trimmed for the test and for the
    // bound value alike, so " 01 " looks up "01".
    if (!k || code.trimmed().isEmpty())
        return std::nullopt;
    // The table comes from the fixed list above, the code is bound.
    db::Query q = db.query(QStringLiteral("select BM,MC from ") + db::Dialect::checkedIdentifier(k->table)
                               + QStringLiteral(" where BM=?"),
                           {code.trimmed()});
    if (!q.next())
        return std::nullopt;
    return CodeChoice{q.text(kCodeBM), q.text(kCodeMC)};
}

namespace {
// A picker's read-only rows: the columns defined before the query runs.
std::unique_ptr<RecordSet> openPickRows(const PickerContext& ctx, const QString& sql, const db::Params& params,
                                        const QList<GridColumn>& columns)
{
    auto rs = std::make_unique<RecordSet>(&ctx.ui);
    applyGridColumns(*rs, std::span(columns.constData(), size_t(columns.size())));
    rs->open(ctx.db, sql, params);
    return rs;
}
} // namespace

std::unique_ptr<RecordSet> openEmployeePickList(const PickerContext& ctx, const EmployeeRequest& req)
{
    // Text and params grow together, and the values must be pushed in the order of their
    // placeholders. With warehouse "01" and department "02" they are T, the empty string, the
    // pattern for "01", then "02".
    QString sql = QStringLiteral("select BM,MC,DLMC,SSBM from BM_YG where QY_FLAG=?");
    db::Params params{QStringLiteral("T")};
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
    return openPickRows(ctx, sql, params,
                    {{"BM", "编码", 8}, {"MC", "名称", 15}, {"DLMC", "登录名称", 12}, {.field = "SSBM", .title = "部门", .width = 10, .shown = false}});
}

void fillColourStock(const PickerContext& ctx, RecordSet& colours, const ColourRequest& req)
{
    if (req.warehouse.isEmpty())
        return;
    if (colours.fieldIndex(QStringLiteral("KCSL")) < 0)
        colours.createRuntimeField(QStringLiteral("KCSL"), QStringLiteral("库存数量"), true, 10, 0, 8);
    // One grouped query covers all colours instead of one query per row: stock lines of 3 and 5
    // for the same colour arrive as a single 8.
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

} // namespace lc
