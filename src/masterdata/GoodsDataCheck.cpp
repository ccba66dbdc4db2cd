/*
 * Reads the account set for goods codes without a goods row and for barcodes held by several
 * goods, and lists the partners a goods item came from. The report first collects the tables to
 * look at from the dictionary, then runs one query per table, and finally one over BM_SP alone.
 * Each section is built from its own query and adds its heading only when there is something to
 * list, so an empty result means nothing was found.
 */
#include "masterdata/GoodsDataCheck.h"

#include "core/db/Database.h"
#include "core/db/Dialect.h"

namespace lc {

namespace {

// The dictionary tables with a goods-code column that exist in the database.
QStringList tablesWithGoodsCode(db::Database& db)
{
    QStringList listed;
    {
        // Read to the end before other statements run on the connection.
        db::Query q = db.query(QStringLiteral("select distinct TableName from GG_TB_MX where ")
                                   + db.dialect().equalsCi(QStringLiteral("MC")) + QStringLiteral(" order by TableName"),
                               {QStringLiteral("SPBM")});
        while (q.next())
            listed << q.value(0).toString().trimmed();
    }
    QStringList tables;
    for (const QString& table : std::as_const(listed)) {
        // The dictionary may name tables or columns that the database lacks, so each entry is
        // checked before its name goes into SQL text.
        if (db::Dialect::isPlainIdentifier(table) && db.tableExists(table) && db.column(table, QStringLiteral("SPBM")))
            tables << table;
    }
    return tables;
}

} // namespace

QStringList goodsDataCheckReport(db::Database& db, const std::function<void(int, int)>& progress)
{
    QStringList lines;
    const QStringList tables = tablesWithGoodsCode(db);
    for (int i = 0; i < tables.size(); ++i) {
        const QString& table = tables.at(i);
        // Told before BM_SP is skipped, so the position still runs up to the full count.
        if (progress)
            progress(i + 1, int(tables.size()));
        // The goods table is the reference and is not compared with itself.
        if (table.compare(QLatin1String("BM_SP"), Qt::CaseInsensitive) == 0)
            continue;
        const QString t = db::Dialect::checkedIdentifier(table);
        const bool hasName = db.column(table, QStringLiteral("SPMC")).has_value();
        QStringList found;
        {
            // Distinct applies to the code and name together: a missing code 0007 stored under two
            // names gives two lines. The inner block ends this query before the display name is
            // read.
            db::Query q = db.query(QStringLiteral("select distinct T.SPBM") + (hasName ? QStringLiteral(",T.SPMC") : QString())
                                   + QStringLiteral(" from ") + t
                                   + QStringLiteral(" T where T.SPBM is not null and not exists "
                                                    "(select 1 from BM_SP B where B.BM=T.SPBM) order by T.SPBM")
                                   + (hasName ? QStringLiteral(",T.SPMC") : QString()));
            while (q.next()) {
                QString line = QStringLiteral("商品编码：") + q.value(0).toString();
                if (hasName)
                    line += QStringLiteral(" 商品名称：") + q.value(1).toString();
                found << line;
            }
        }
        if (found.isEmpty())
            continue;
        QString displayName = db.scalar(QStringLiteral("select DisplayName from GG_TB_ZB where ")
                                            + db.dialect().equalsCi(QStringLiteral("TableName")),
                                        {table})
                                  .toString();
        // A table without a display name appears under its own name.
        if (displayName.isEmpty())
            displayName = table;
        lines << QString() << QStringLiteral("=>在[") + displayName + QStringLiteral("]有，在[商品编码表]不存在的商品：");
        lines << found;
    }

    // The inner select finds barcodes used more than once, and the join brings back each holder.
    // Three goods sharing one barcode give three neighbouring lines.
    db::Query q = db.query(QStringLiteral(
        "select BM_SP.BM,BM_SP.MC,T.TM from BM_SP inner join "
        "(select TM,count(*) as SL from BM_SP where TM is not null group by TM having count(*)>1) T "
        "on BM_SP.TM=T.TM order by T.TM,BM_SP.BM"));
    bool first = true;
    while (q.next()) {
        if (first)
            lines << QString() << QStringLiteral("=>在[商品编码表]中[条码]重复的商品：");
        first = false;
        lines << QStringLiteral("商品编码：") + q.value(0).toString() + QStringLiteral("  商品名称：")
                + q.value(1).toString() + QStringLiteral("  商品条码：") + q.value(2).toString();
    }
    return lines;
}

// Joins receipt headers to their lines by ID. Distinct covers code and name, so a partner received
// from under two names appears twice.
QList<GoodsSupplier> goodsSuppliers(db::Database& db, const QString& goodsCode)
{
    QList<GoodsSupplier> result;
    if (!db.tableExists(QStringLiteral("RKD_ZB")) || !db.tableExists(QStringLiteral("RKD_MX")))
        return result; // an account set without purchase receipts has no suppliers yet
    db::Query q = db.query(QStringLiteral("select distinct Z.DWBM,Z.DWMC from RKD_ZB Z,RKD_MX M "
                                          "where Z.ID=M.ID and M.SPBM=? order by Z.DWBM,Z.DWMC"),
                           {goodsCode});
    while (q.next())
        result << GoodsSupplier{q.value(0).toString(), q.value(1).toString()};
    return result;
}

} // namespace lc
