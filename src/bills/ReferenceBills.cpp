#include "bills/ReferenceBills.h"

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
const QString kId = QStringLiteral("ID");
const QString kFlag = QStringLiteral("FLAG");

struct Column {
    const char* name;
    const char* label;
    int width; // characters shown; 0: the view's choice
    bool money;
};

// The picker's columns in their order; a table shows those it has.
const QList<Column>& columns()
{
    static const QList<Column> list{
        {"ID", "单据编号", 16, false},   {"RQ", "单据日期", 10, false},     {"CKMC", "仓库", 12, false},
        {"DCCKMC", "调出仓库", 12, false}, {"DRCKMC", "调入仓库", 12, false}, {"DWMC", "", 50, false},
        {"ZSL", "总数量", 0, false},     {"ZJE", "总金额", 0, true},       {"ZSE", "总税额", 0, true},
        {"ZHJ", "总合计", 0, true},      {"JBRMC", "经办人", 8, false},    {"ZDR", "制单人", 8, false},
        {"SHR", "审核人", 8, false},     {"BZ", "备注", 250, false},
    };
    return list;
}

QString partnerCaption(const QString& table)
{
    return table.startsWith(QLatin1String("DHD")) || table.startsWith(QLatin1String("RKD")) ? QStringLiteral("供货商")
                                                                                              : QStringLiteral("客户");
}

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
    QStringList names;
    const bool hideCost = state.hideCost && table == QLatin1String("RKD_ZB");
    set.close();
    for (const Column& c : columns()) {
        const QString name = QString::fromLatin1(c.name);
        if (!db.column(table, name))
            continue;
        names << name;
        RecordField f;
        f.name = name;
        f.label = *c.label ? QString::fromUtf8(c.label) : partnerCaption(table);
        f.displayWidth = c.width;
        f.readOnly = true;
        if (c.money) {
            f.displayFormat = QStringLiteral("0.00");
            f.visible = !hideCost;
        }
        if (name == kRq)
            f.displayFormat = QStringLiteral("yyyy-MM-dd");
        set.defineField(f);
    }
    return names.join(QLatin1Char(','));
}

// Opens the first step of `sql` (a where clause without order) and lets the
// set read the next ones after the last RQ, ID it holds.
void openInSteps(RecordSet& set, db::Database& db, const QString& select, const QString& where,
                 const db::Params& params)
{
    const QString order = QStringLiteral(" order by RQ,ID") + db.dialect().limit(ReferenceBillStep);
    set.open(db, select + where + order, params);
    if (set.rowCount() < ReferenceBillStep)
        return;
    struct Reading {
        QVariant rq, id;
    };
    auto last = std::make_shared<Reading>();
    const auto remember = [last](const RecordSet& rs) {
        const RecordRow r = rs.lastRead();
        last->rq = r.value(kRq);
        last->id = r.value(kId);
    };
    remember(set);
    const QString next = select + where + QStringLiteral(" and (RQ>? or (RQ=? and ID>?))") + order;
    set.setFetcher([next, params, last, remember](RecordSet& rs) {
        db::Database* conn = rs.database();
        if (!conn)
            return false;
        db::Query q = conn->query(next, params + db::Params{last->rq, last->rq, last->id});
        const int n = rs.appendFetched(q);
        if (n > 0)
            remember(rs);
        return n == ReferenceBillStep;
    });
}

} // namespace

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
    QString where = QStringLiteral(" where RQ between ? and ? and SH=?");
    db::Params params{QDateTime(filter.from, QTime(0, 0, 0)), QDateTime(filter.to, QTime(23, 59, 59)),
                      QStringLiteral("T")};
    if (filter.limitPartner && !filter.partner.isEmpty()) {
        where += QStringLiteral(" and DWBM=?");
        params << filter.partner;
    }
    openInSteps(set, db, select, where, params);
}

void openReferenceBillsByNumber(RecordSet& set, db::Database& db, const LoginState& state, const QString& table,
                                const QString& prefix)
{
    const QString checked = checkedTable(table);
    const QString select = QStringLiteral("select %1 from %2").arg(prepareColumns(set, db, state, checked), checked);
    openInSteps(set, db, select, QStringLiteral(" where ") + db.dialect().likeCi(kId),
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
    set.setUpdateTable(QStringLiteral("RKD_MX"), {kId, QStringLiteral("XH")});
    const struct {
        const char* name;
        const char* label;
        int width;
    } shown[] = {{"XH", "序号", 4},     {"SPBM", "商品编码", 12}, {"TM", "商品条码", 14}, {"SPMC", "商品名称", 24},
                 {"PZMC", "配置", 10},  {"CDMC", "产地", 10},     {"JLDW", "单位", 4},    {"SL", "数量", 8}};
    for (const auto& c : shown) {
        RecordField f;
        f.name = QString::fromLatin1(c.name);
        f.label = QString::fromUtf8(c.label);
        f.displayWidth = c.width;
        f.readOnly = true;
        set.defineField(f);
    }
    RecordField mark;
    mark.name = kFlag;
    mark.label = QStringLiteral("选择");
    mark.type = FieldType::Flag;
    mark.displayWidth = 4;
    set.defineField(mark);
    RecordField id;
    id.name = kId;
    id.visible = false;
    set.defineField(id);

    set.open(db,
             QStringLiteral("select M.ID,M.XH,M.SPBM,S.TM,M.SPMC,M.PZMC,M.CDMC,M.JLDW,M.SL,M.FLAG from RKD_MX M "
                            "inner join BM_SP S on M.SPBM=S.BM where M.ID=? order by M.XH"),
             {number});
    const int flag = set.fieldIndex(kFlag);
    for (int r = 0; r < set.rowCount(); ++r) {
        const QString f = set.row(r).text(kFlag);
        if (f != QLatin1String("T") && f != QLatin1String("F"))
            set.setValue(r, flag, QStringLiteral("F"));
    }
    set.first();
}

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

bool saveReceiptMarks(RecordSet& set)
{
    db::Database* conn = set.database();
    if (!conn || !set.hasPendingChanges())
        return true;
    try {
        db::Transaction t(*conn);
        set.writeChanges();
        t.commit();
    } catch (const db::DbError&) {
        return false;
    } catch (const RecordSetError&) {
        return false;
    }
    set.acceptChanges();
    return true;
}

} // namespace lc::bills
