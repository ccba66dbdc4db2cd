/*
 * Lists unapproved sales bills by building one parameterised select and loading it into a record
 * set, which later filtering narrows without another query. The column list feeds the select, and
 * the captions match it by position. The filter fields likewise act by position, since
 * filterHeldBills turns the chosen name into an index.
 */
#include "frontdesk/HeldBills.h"

#include "core/Decimal.h"
#include "core/LoginState.h"
#include "core/RecordSet.h"
#include "core/db/Database.h"

#include <optional>

namespace lc::frontdesk {

QStringList heldBillColumns()
{
    // These names are joined straight into the select, so each must be a column of XSD_ZB; a
    // change here needs the same change, at the same place, in the captions.
    return QStringLiteral("RQ,ID,ZY,DWMC,ZSL,ZJE,ZSE,ZHJ,ZZK,CKMC,JBRMC,BZ").split(u',');
}

QStringList heldBillCaptions()
{
    return {QStringLiteral("单据日期"), QStringLiteral("单据编号"), QStringLiteral("摘要"), QStringLiteral("客户"),
            QStringLiteral("总数量"),   QStringLiteral("总金额"),   QStringLiteral("总税额"), QStringLiteral("总合计"),
            QStringLiteral("总折扣"),   QStringLiteral("门店"),     QStringLiteral("经办人"), QStringLiteral("备注")};
}

void openHeldBills(db::Database& db, const LoginState& state, const HeldBillQuery& query, RecordSet& into)
{
    QString sql = QStringLiteral("select ") + heldBillColumns().join(u',')
                  + QStringLiteral(" from XSD_ZB where RQ between ? and ?");
    // Both end days count in full, from 00:00:00 to 23:59:59. Parameters are bound by position, so
    // each condition added below appends its value in the same step.
    db::Params params{QDateTime(query.from, QTime(0, 0, 0)), QDateTime(query.to, QTime(23, 59, 59))};
    if (query.ownOnly) {
        sql += QStringLiteral(" and ZDR=?");
        params << state.operatorName;
    }
    if (query.storeOnly) {
        sql += QStringLiteral(" and CKBM=?");
        params << state.defaultWarehouse;
    }
    // `desc` applies to ID alone; RQ stays ascending.
    sql += QStringLiteral(" and SH=? order by RQ,ID desc");
    params << QStringLiteral("F");
    into.open(db, sql, params);
}

QStringList heldBillFilterFields()
{
    return {QStringLiteral("全部"), QStringLiteral("单号"), QStringLiteral("客户"),
            QStringLiteral("经办人"), QStringLiteral("总数量"), QStringLiteral("总金额")};
}

void filterHeldBills(RecordSet& rows, const QString& field, const QString& input)
{
    const QString text = input.trimmed();
    if (text.isEmpty()) {
        rows.setFilter({});
        return;
    }
    const std::optional<Decimal> number = Decimal::tryParse(text);
    const auto contains = [&text](const RecordRow& r, const char* f) {
        return r.text(QLatin1String(f)).contains(text, Qt::CaseInsensitive);
    };
    // A null total matches nothing, and neither does text that is not a number.
    const auto equals = [&number](const RecordRow& r, const char* f) {
        return number && !r.isNull(QLatin1String(f)) && r.decimal(QLatin1String(f)) == *number;
    };
    // An unknown field gives -1 and lands in the default case, just as "全部" (0) does.
    const int which = int(heldBillFilterFields().indexOf(field));
    if ((which == 4 || which == 5) && !number) {
        rows.setFilter({});
        return;
    }
    rows.setFilter([=](const RecordRow& r) {
        switch (which) {
        case 1: return contains(r, "ID");
        case 2: return contains(r, "DWMC");
        case 3: return contains(r, "JBRMC");
        case 4: return equals(r, "ZSL");
        case 5: return equals(r, "ZJE");
        default:
            // Typing 12 finds a bill number containing 12, or a total of exactly 12, but not a
            // total of 120.
            return contains(r, "DWMC") || contains(r, "ID") || contains(r, "JBRMC") || equals(r, "ZSL")
                   || equals(r, "ZJE");
        }
    });
}

} // namespace lc::frontdesk
