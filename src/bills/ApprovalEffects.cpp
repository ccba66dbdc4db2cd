#include "bills/ApprovalEffects.h"

#include "bills/BillDocument.h"
#include "core/Balances.h"
#include "core/LoginState.h"
#include "core/db/Database.h"

namespace lc::bills {

ApprovalEffect stockPostingEffect(LineMovement lineMovement)
{
    return [lineMovement](ApprovalContext& ctx) {
        QList<StockMovement> moves;
        const BillDescriptor& d = ctx.doc.descriptor();
        for (int r : d.approvalRows(ctx.doc.lines().rowCount())) {
            std::optional<StockMovement> m = lineMovement(ctx.doc, r);
            if (m)
                moves.append(ctx.approve ? *m : m->reversed());
        }
        StockPosting(ctx.db, StockRules::from(ctx.state)).post(moves, ctx.actionText);
    };
}

namespace {

struct KindColumns {
    QString kind;
    QList<QPair<QString, QString>> adds; // partner column <- line field
};

const QList<KindColumns>& partnerKinds()
{
    static const QList<KindColumns> kinds = {
        {QStringLiteral("应收账款"), {{QStringLiteral("YINSYE"), QStringLiteral("WJS")}}},
        {QStringLiteral("应付账款"), {{QStringLiteral("YINFYE"), QStringLiteral("WJS")}}},
        {QStringLiteral("预收账款"), {{QStringLiteral("YUSYE"), QStringLiteral("WJS")}}},
        {QStringLiteral("预付账款"), {{QStringLiteral("YUFYE"), QStringLiteral("WJS")}}},
        {QStringLiteral("会员充值"),
         {{QStringLiteral("CARD_CZ"), QStringLiteral("YJS")},
          {QStringLiteral("CARD_XF"), QStringLiteral("EJS")},
          {QStringLiteral("CARD_YE"), QStringLiteral("WJS")},
          {QStringLiteral("YUSYE"), QStringLiteral("WJS")}}},
        {QStringLiteral("会员积分"),
         {{QStringLiteral("LJJF"), QStringLiteral("YJS")},
          {QStringLiteral("DXJF"), QStringLiteral("EJS")},
          {QStringLiteral("SYJF"), QStringLiteral("WJS")}}},
        {QStringLiteral("累计消费"), {{QStringLiteral("LJXF"), QStringLiteral("WJS")}}},
    };
    return kinds;
}

Decimal lineDecimal(const RecordRow& row, const QString& field)
{
    return row.isNull(field) ? Decimal() : row.decimal(field);
}

} // namespace

ApprovalEffect openingPartnerBalanceEffect()
{
    return [](ApprovalContext& ctx) {
        const RecordSet& lines = ctx.doc.lines();
        for (int r : ctx.doc.descriptor().approvalRows(lines.rowCount())) {
            const RecordRow line = lines.row(r);
            const QString partner = line.text(QStringLiteral("DWBM"));
            if (partner.isEmpty())
                continue;
            const QString kind = line.text(QStringLiteral("KXLX"));
            for (const KindColumns& k : partnerKinds()) {
                if (k.kind != kind)
                    continue;
                for (const auto& [column, field] : k.adds) {
                    const Decimal amount = lineDecimal(line, field);
                    if (amount.isZero())
                        continue;
                    if (balanceFieldFromColumn(column)) {
                        // The four balance columns: WLYE is recomputed under the row lock.
                        adjustPartnerBalance(ctx.db, partner, column, ctx.approve, amount);
                    } else {
                        const auto scale = ctx.db.column(QStringLiteral("BM_WLDW"), column);
                        ctx.db.exec(QStringLiteral("update BM_WLDW set %1=%2 where BM=?")
                                        .arg(column, ctx.db.dialect().addTo(column, scale ? scale->scale : 4)),
                                    {QVariant::fromValue(ctx.approve ? amount : -amount), partner});
                    }
                }
            }
        }
    };
}

} // namespace lc::bills
