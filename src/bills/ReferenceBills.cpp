/*
 * Fills the record sets of two pickers. Both bill lists check the table name, select the columns
 * that table has and hand their where clause to openInSteps, which reads one step and leaves a
 * fetcher in the set to continue after the last RQ, ID. Receipt lines are instead read in one go,
 * marked in memory and written back in a transaction. Table and column names are put into the SQL
 * as text, while filter values are bound.
 */
#include "bills/ReferenceBills.h"

#include "core/GridColumn.h"
#include "core/LoginState.h"
#include "core/RecordSet.h"
#include "core/db/Database.h"
#include "core/db/DbError.h"
#include "core/db/Dialect.h"
#include "core/db/Transaction.h"
#include "platform/IniFile.h"

#include <memory>

namespace lc::bills {

namespace {

using db::Dialect;

const QString kRq = QStringLiteral("RQ");
const QString kRefId = QStringLiteral("ID");
const QString kFlag = QStringLiteral("FLAG");

// The picker's columns in their order; a table shows those it has. The
// partner's title depends on the table (partnerCaption).
constexpr GridColumn kColumns[] = {
    {.field = "ID", .title = "单据编号", .width = 16},
    {.field = "RQ", .title = "单据日期", .width = 10, .format = ColumnFormat::Date},
    {.field = "CKMC", .title = "仓库", .width = 12},
    {.field = "DCCKMC", .title = "调出仓库", .width = 12},
    {.field = "DRCKMC", .title = "调入仓库", .width = 12},
    {.field = "DWMC", .title = "往来单位", .width = 50},
    {.field = "ZSL", .title = "总数量"},
    {.field = "ZJE", .title = "总金额", .cost = true, .decimals = 2},
    {.field = "ZSE", .title = "总税额", .cost = true, .decimals = 2},
    {.field = "ZHJ", .title = "总合计", .cost = true, .decimals = 2},
    {.field = "JBRMC", .title = "经办人", .width = 8},
    {.field = "ZDR", .title = "制单人", .width = 8},
    {.field = "SHR", .title = "审核人", .width = 8},
    {.field = "BZ", .title = "备注", .width = 250},
};

// The prefix test is case-sensitive, so it relies on the spelling checkedTable returns. Tables
// other than DHD and RKD get the customer title.
QString partnerCaption(const QString& table)
{
    return table.startsWith(QLatin1String("DHD")) || table.startsWith(QLatin1String("RKD")) ? QStringLiteral("供货商")
                                                                                              : QStringLiteral("客户");
}

// Returns the list's own spelling, not the caller's: "rkd_zb" comes back as "RKD_ZB". The exact
// comparisons in partnerCaption and prepareColumns need that, and since a table name cannot be
// bound as a parameter, this check decides what may enter the SQL.
QString checkedTable(const QString& table)
{
    for (const QString& t : referenceBillTables())
        if (t.compare(table, Qt::CaseInsensitive) == 0)
            return t;
    throw db::DbError(QStringLiteral("不能参考的单据表：%1").arg(table));
}

// The select list of the table's known columns, and their looks in the set.
QString prepareColumns(RecordSet& set, db::Database& db, const LoginState& state, const QString& table)
{
    // The header tables differ in their columns; naming one that a table lacks would make the
    // whole select fail.
    QList<GridColumn> present;
    for (const GridColumn& c : kColumns)
        if (db.column(table, c.fieldName()))
            present << c;
    set.close();
    GridColumnRules rules;
    rules.hideCost = state.hideCost && table == QLatin1String("RKD_ZB");
    const std::span<const GridColumn> columns(present.constData(), size_t(present.size()));
    applyGridColumns(set, columns, rules);
    // The names come from the columns without the rules, so cost columns are still selected when
    // they are hidden.
    const QStringList names = gridFieldNames(columns);
    if (names.contains(QStringLiteral("DWMC")))
        set.setLabel(QStringLiteral("DWMC"), partnerCaption(table));
    return names.join(QLatin1Char(','));
}

// Opens the first step of `sql` (a where clause without order) and lets the
// set read the next ones after the last RQ, ID it holds.
void openInSteps(RecordSet& set, db::Database& db, const QString& select, const QString& where,
                 const db::Params& params)
{
    // The fetcher's condition below assumes exactly this sort order; changing one without the
    // other would skip or repeat rows.
    const QString order = QStringLiteral(" order by RQ,ID") + db.dialect().limit(ReferenceBillStep);
    set.open(db, select + where + order, params);
    // A short first step is already the whole list, so no fetcher is set. With exactly 200 rows
    // one is set, and its first read may bring nothing.
    if (set.rowCount() < ReferenceBillStep)
        return;
    struct Reading {
        QVariant rq, id;
    };
    // Shared because the fetcher outlives this function: `remember` and the fetcher each hold a
    // copy of the pointer and so see the same position.
    auto last = std::make_shared<Reading>();
    const auto remember = [last](const RecordSet& rs) {
        const RecordRow r = rs.lastRead();
        last->rq = r.value(kRq);
        last->id = r.value(kRefId);
    };
    remember(set);
    // A step can end in the middle of a day, so RQ alone is not enough. After a last row of 5
    // March with ID 0007, this reads the bills of 5 March with a higher ID, then those of later
    // dates. `where` must already hold a condition, as this begins with "and".
    const QString next = select + where + QStringLiteral(" and (RQ>? or (RQ=? and ID>?))") + order;
    set.setFetcher([next, params, last, remember](RecordSet& rs) {
        db::Database* conn = rs.database();
        if (!conn)
            return false;
        // Values follow the order of the placeholders: the filter's first, then RQ twice and ID
        // once.
        db::Query q = conn->query(next, params + db::Params{last->rq, last->rq, last->id});
        const int n = rs.appendFetched(q);
        // An empty read leaves the position where it was.
        if (n > 0)
            remember(rs);
        // Only a full step suggests that more rows may follow; a shorter one ends the reading.
        return n == ReferenceBillStep;
    });
}

} // namespace

// The single list that both isReferenceBillTable and checkedTable consult; a table added here
// becomes selectable in both bill lists.
const QStringList& referenceBillTables()
{
    static const QStringList tables{QStringLiteral("DHD_ZB"), QStringLiteral("RKD_ZB"), QStringLiteral("XDD_ZB"),
                                    QStringLiteral("XSD_ZB"), QStringLiteral("BHD_ZB"), QStringLiteral("DBD_ZB")};
    return tables;
}

bool isReferenceBillTable(const QString& table)
{
    return referenceBillTables().contains(table, Qt::CaseInsensitive);
}

void openReferenceBills(RecordSet& set, db::Database& db, const LoginState& state, const ReferenceBillFilter& filter)
{
    const QString table = checkedTable(filter.table);
    const QString select = QStringLiteral("select %1 from %2").arg(prepareColumns(set, db, state, table), table);
    // "between" includes both ends, so the range runs from 00:00:00 of `from` to 23:59:59 of `to`.
    // The same day in both gives that one day; `to` before `from` gives an empty list.
    QString where = QStringLiteral(" where RQ between ? and ? and SH=?");
    db::Params params{QDateTime(filter.from, QTime(0, 0, 0)), QDateTime(filter.to, QTime(23, 59, 59)),
                      QStringLiteral("T")};
    if (filter.limitPartner && !filter.partner.isEmpty()) {
        where += QStringLiteral(" and DWBM=?");
        // Added together with its condition, so that values and placeholders stay in step.
        params << filter.partner;
    }
    openInSteps(set, db, select, where, params);
}

void openReferenceBillsByNumber(RecordSet& set, db::Database& db, const LoginState& state, const QString& table,
                                const QString& prefix)
{
    const QString checked = checkedTable(table);
    const QString select = QStringLiteral("select %1 from %2").arg(prepareColumns(set, db, state, checked), checked);
    openInSteps(set, db, select, QStringLiteral(" where ") + db.dialect().likeCi(kRefId),
                {Dialect::likePattern(prefix, db::LikeMatch::StartsWith)});
}

bool limitPartnerSetting(const IniFile& defaultIni)
{
    return defaultIni.readBool(QStringLiteral("Public"), QStringLiteral("LIMIT_WLDW"), false);
}

void saveLimitPartnerSetting(IniFile& defaultIni, bool limit)
{
    defaultIni.writeBool(QStringLiteral("Public"), QStringLiteral("LIMIT_WLDW"), limit);
}

void openReceiptLines(RecordSet& set, db::Database& db, const QString& number)
{
    set.close();
    // ID and XH together identify a line when marks are written back, so both must be in the
    // select below.
    set.setUpdateTable(QStringLiteral("RKD_MX"), {kRefId, QStringLiteral("XH")});
    static constexpr GridColumn shown[] = {
        {.field = "XH", .title = "序号", .width = 4},       {.field = "SPBM", .title = "商品编码", .width = 12},
        {.field = "TM", .title = "商品条码", .width = 14},   {.field = "SPMC", .title = "商品名称", .width = 24},
        {.field = "PZMC", .title = "配置", .width = 10},    {.field = "CDMC", .title = "产地", .width = 10},
        {.field = "JLDW", .title = "单位", .width = 4},     {.field = "SL", .title = "数量", .width = 8}};
    applyGridColumns(set, shown);
    RecordField mark;
    mark.name = kFlag;
    mark.label = QStringLiteral("选择");
    mark.type = FieldType::Flag;
    mark.displayWidth = 4;
    set.defineField(mark);
    // Defined only to stay out of sight: ID is needed as part of the update key.
    RecordField id;
    id.name = kRefId;
    id.visible = false;
    set.defineField(id);

    set.open(db,
             QStringLiteral("select M.ID,M.XH,M.SPBM,S.TM,M.SPMC,M.PZMC,M.CDMC,M.JLDW,M.SL,M.FLAG from RKD_MX M "
                            "inner join BM_SP S on M.SPBM=S.BM where M.ID=? order by M.XH"),
             {number});
    const int flag = set.fieldIndex(kFlag);
    // Anything other than T or F, an empty mark included, becomes F, so each line shows a definite
    // choice.
    for (int r = 0; r < set.rowCount(); ++r) {
        const QString f = set.row(r).text(kFlag);
        if (f != QLatin1String("T") && f != QLatin1String("F"))
            set.setValue(r, flag, QStringLiteral("F"));
    }
    set.first();
}

// Changes the marks in memory only; saveReceiptMarks writes them. A set without the FLAG field is
// left alone.
void markAllReceiptLines(RecordSet& set, bool mark)
{
    const int flag = set.fieldIndex(kFlag);
    if (flag < 0)
        return;
    RecordSet::Batch batch(set);
    const QString value = mark ? QStringLiteral("T") : QStringLiteral("F");
    for (int r = 0; r < set.rowCount(); ++r)
        set.setValue(r, flag, value);
}

// Having no connection or no changes counts as success, so a caller can call this without checking
// first.
bool saveReceiptMarks(RecordSet& set)
{
    db::Database* conn = set.database();
    if (!conn || !set.hasPendingChanges())
        return true;
    try {
        // An exception before commit leaves this scope with the transaction uncommitted, so no
        // part of the marks is kept.
        db::Transaction t(*conn);
        set.writeChanges();
        t.commit();
    } catch (const db::DbError&) {
        return false;
    } catch (const RecordSetError&) {
        return false;
    }
    // Comes after the commit on purpose: accepting earlier would lose track of the changes if the
    // write failed, and a retry would find nothing to save.
    set.acceptChanges();
    return true;
}

} // namespace lc::bills
