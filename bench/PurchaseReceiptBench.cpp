// Saving and approving a purchase receipt of 50 lines through its controller
// (store, checks, the goods prices, stock posting, the supplier's payable)
// against a hand-written transaction doing the same writes with statements
// prepared once, on the same connection, in the same process. Each
// iteration runs both; the reported time is the project's, the counters
// give both and their ratio.
//
// SQLite always; PostgreSQL when LANCHUAN_TEST_PG names a server.
#include "PreparedSql.h"
#include "bills/BillController.h"
#include "bills/PurchaseReceipt.h"
#include "core/LoginState.h"
#include "support/ScriptedInteraction.h"
#include "support/SeedRows.h"
#include "support/TestDatabase.h"
#include "support/TestHelpers.h"

#include <QCoreApplication>
#include <QSqlRecord>

#include <benchmark/benchmark.h>


using namespace lc;
using lc::db::DbKind;

namespace {

constexpr int kLines = 50;

QString goodsCode(int i)
{
    return QStringLiteral("RG%1").arg(i, 3, 10, QLatin1Char('0'));
}

// The master rows both sides write to: the supplier and the goods.
void seed(db::Database& db)
{
    if (db.scalar(QStringLiteral("select count(*) from BM_WLDW where BM='BS01'")).toInt() > 0)
        return;
    test::addPartner(db, QStringLiteral("BS01"), QStringLiteral("供货商"), 1);
    for (int i = 0; i < kLines; ++i)
        test::addGoods(db, goodsCode(i), QStringLiteral("配件%1").arg(i), {{QStringLiteral("SXBM"), QStringLiteral("P")}});
}

// The hand-written side: header, lines, settlement line and number series
// in one transaction; then the stamp, the stored bill read back, and per
// line the stock upsert and the goods' prices, then the supplier's payable.
class Baseline {
public:
    explicit Baseline(db::Database& db) : m_sql(db)
    {
        m_header = m_sql.prepared(
            "insert into RKD_ZB(ID,RQ,CKBM,CKMC,DWBM,DWMC,BMBM,JBRBM,JSFSBM,ZDR,SH,ZDZK,FKQX,FKQZ,PJLX,ZSL,ZJE,ZSE,"
            "ZHJ,TJE,YJS,XJS,EJS,WJS,ZZK,ZY) values(?,?,?,?,?,?,?,?,?,?,'F',?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
        m_line = m_sql.prepared("insert into RKD_MX(ID,XH,SPBM,SPMC,SXBM,YSBM,YSMC,CHKH,SL,YJ,YJ_HS,ZK,DJ,DJ_HS,JE,HJ,SE) "
                                "values(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
        m_settlement = m_sql.prepared("insert into RKD_JS(ID,XH,BM,MC,JSJE) values(?,?,?,?,?)");
        m_serial = m_sql.prepared("update GG_LSH set LSH=? where YGBM=? and DJLX=? and RQ=?");
        m_stamp = m_sql.prepared("update RKD_ZB set SH='T',SHR=? where ID=? and SH='F'");
        m_readHeader = m_sql.prepared("select * from RKD_ZB where ID=?");
        m_readLines = m_sql.prepared("select * from RKD_MX where ID=? order by XH");
        m_goods = m_sql.prepared("update BM_SP set GHSBM=?,GHSMC=?,GZJ=?,JJ=? where BM=?");
        m_stock = m_sql.prepared(
            "insert into KC_KCDTB(CKBM,SPBM,YSBM,CHKH,YSMC,SXBM,KCSL,KCJE,CBJJ,RKRQ,DWBM,DWMC) "
            "values(?,?,?,?,?,?,?,?,?,?,?,?) on conflict(CKBM,SPBM,YSBM,CHKH) do update set "
            "SXBM=excluded.SXBM,KCSL=KC_KCDTB.KCSL+excluded.KCSL,KCJE=KC_KCDTB.KCJE+excluded.KCJE,"
            "CBJJ=case when KC_KCDTB.KCSL+excluded.KCSL>0 then "
            "round((KC_KCDTB.KCJE+excluded.KCJE)/(KC_KCDTB.KCSL+excluded.KCSL),2) else KC_KCDTB.CBJJ end,"
            "RKRQ=excluded.RKRQ,DWBM=excluded.DWBM,DWMC=excluded.DWMC returning KCSL");
        m_payable = m_sql.prepared("update BM_WLDW set YINFYE=coalesce(YINFYE,0)+?,WLYE=coalesce(YINSYE,0)+"
                                   "coalesce(YUFYE,0)-coalesce(YINFYE,0)-?-coalesce(YUSYE,0) where BM=?");
    }

    QVariant number(const char* text) const { return m_sql.number(QString::fromLatin1(text)); }

    void save(const QString& no)
    {
        const QString day = QStringLiteral("2024-03-12 00:00:00");
        m_sql.begin();
        bench::PreparedSql::bind(
            m_header, {no, day, QStringLiteral("01"), QStringLiteral("总店"), QStringLiteral("BS01"),
                       QStringLiteral("供货商"), QStringLiteral("01"), QStringLiteral("001"), QStringLiteral("01"),
                       QStringLiteral("张三"), number("100"), 30, QStringLiteral("2024-04-11 00:00:00"),
                       QStringLiteral("0"), number("150"), number("1875"), number("0"), number("1875"), number("0"),
                       number("1875"), number("875"), number("875"), number("1000"), QVariant(),
                       QStringLiteral("采购入库[配件0]")});
        for (int i = 0; i < kLines; ++i)
            bench::PreparedSql::bind(m_line, {no, i + 1, goodsCode(i), QStringLiteral("配件%1").arg(i),
                                              QStringLiteral("P"), QStringLiteral("01"), QStringLiteral("黑色"),
                                              QStringLiteral(""), number("3"), number("12.5"),
                                              number("12.5"), number("100"), number("12.5"), number("12.5"),
                                              number("37.5"), number("37.5"), number("0")});
        bench::PreparedSql::bind(m_settlement, {no, 1, QStringLiteral("01"), QStringLiteral("现金"), number("875")});
        bench::PreparedSql::bind(m_serial, {1, QStringLiteral("001"), QStringLiteral("RKD"), QStringLiteral("2024-03-12")});
        m_sql.commit();
    }

    void approve(const QString& no)
    {
        m_sql.begin();
        bench::PreparedSql::bind(m_stamp, {QStringLiteral("张三"), no});
        if (m_stamp.numRowsAffected() != 1)
            throw std::runtime_error("baseline stamp missed");
        bench::PreparedSql::bind(m_readHeader, {no});
        QVariant unsettled;
        if (m_readHeader.next())
            unsettled = m_readHeader.value(m_readHeader.record().indexOf(QStringLiteral("WJS")));
        m_readHeader.finish();
        bench::PreparedSql::bind(m_readLines, {no});
        QList<QVariantList> rows;
        const QSqlRecord r = m_readLines.record();
        const int spbm = r.indexOf(QStringLiteral("SPBM")), sxbm = r.indexOf(QStringLiteral("SXBM")),
                  ysbm = r.indexOf(QStringLiteral("YSBM")), ysmc = r.indexOf(QStringLiteral("YSMC")),
                  chkh = r.indexOf(QStringLiteral("CHKH")),
                  sl = r.indexOf(QStringLiteral("SL")), je = r.indexOf(QStringLiteral("JE")),
                  dj = r.indexOf(QStringLiteral("DJ"));
        while (m_readLines.next())
            rows.append({m_readLines.value(spbm), m_readLines.value(sxbm), m_readLines.value(sl),
                         m_readLines.value(je), m_readLines.value(dj), m_readLines.value(ysbm),
                         m_readLines.value(ysmc), m_readLines.value(chkh)});
        m_readLines.finish();
        const QString day = QStringLiteral("2024-03-12 00:00:00");
        for (auto l = rows.crbegin(); l != rows.crend(); ++l) {
            const QVariantList& line = *l;
            bench::PreparedSql::bind(m_goods,
                                     {QStringLiteral("BS01"), QStringLiteral("供货商"), line[4], line[4], line[0]});
            const double q = line[2].toDouble();
            const QVariant cost = m_sql.isPostgres() ? QVariant(QString::number(line[3].toDouble() / q, 'f', 2))
                                                     : QVariant(line[3].toDouble() / q);
            bench::PreparedSql::bind(m_stock, {QStringLiteral("01"), line[0], line[5], line[7], line[6], line[1],
                                               line[2], line[3], cost, day, QStringLiteral("BS01"),
                                               QStringLiteral("供货商")});
            m_stock.finish();
        }
        bench::PreparedSql::bind(m_payable, {unsettled, unsettled, QStringLiteral("BS01")});
        m_sql.commit();
    }

private:
    bench::PreparedSql m_sql;
    QSqlQuery m_header, m_line, m_settlement, m_serial, m_stamp, m_readHeader, m_readLines, m_goods, m_stock, m_payable;
};

void saveAndApprove50(benchmark::State& state, DbKind kind)
{
    db::Database& db = bench::sharedAccountSet(kind).db();
    seed(db);
    LoginState login = test::clerkWithBillRights({QStringLiteral("RKD")});
    test::ScriptedInteraction ui;
    bills::BillController controller(db, login, ui, bills::purchaseReceiptBill());
    Baseline baseline(db);
    bench::PairedTimes times;
    static int bill = 0; // the function runs more than once
    for (auto _ : state) {
        // Filling the bill (as the window does, line by line) is not timed.
        ui.clear();
        if (!controller.newBill()) {
            state.SkipWithError(ui.lastText().toStdString().c_str());
            return;
        }
        bills::BillDocument& doc = controller.document();
        doc.setValue(QStringLiteral("DWBM"), QStringLiteral("BS01"));
        doc.setValue(QStringLiteral("DWMC"), QStringLiteral("供货商"));
        doc.setValue(QStringLiteral("CKMC"), QStringLiteral("总店"));
        doc.setValue(QStringLiteral("BMBM"), QStringLiteral("01"));
        doc.setValue(QStringLiteral("JBRBM"), QStringLiteral("001"));
        doc.setValue(QStringLiteral("JSFSBM"), QStringLiteral("01"));
        if (doc.settlement()->rowCount() != 1) { // the method made its one line
            state.SkipWithError("no settlement line");
            return;
        }
        RecordSet& rs = doc.lines();
        for (int i = 0; i < kLines; ++i) {
            if (i > 0)
                rs.appendRow();
            rs.setValue(i, QStringLiteral("SPBM"), goodsCode(i));
            rs.setValue(i, QStringLiteral("SPMC"), QStringLiteral("配件%1").arg(i));
            rs.setValue(i, QStringLiteral("SXBM"), QStringLiteral("P"));
            rs.setValue(i, QStringLiteral("YSBM"), QStringLiteral("01"));
            rs.setValue(i, QStringLiteral("YSMC"), QStringLiteral("黑色"));
            rs.setValue(i, QStringLiteral("SL"), QVariant::fromValue(Decimal(3)));
            rs.setValue(i, QStringLiteral("DJ"), QVariant::fromValue(Decimal::fromString(u"12.5")));
        }
        doc.setValue(QStringLiteral("XJS"), QVariant::fromValue(Decimal(875)));
        double p = 0;
        if (!bench::timedStep(p, [&] { return controller.save(true) && controller.approve(); })) {
            state.SkipWithError(ui.lastText().toStdString().c_str());
            return;
        }
        const QString no = QStringLiteral("BRKD%1").arg(++bill);
        times.add(state, p, bench::timed([&] {
                      baseline.save(no);
                      baseline.approve(no);
                  }));
    }
    times.report(state, "ms", 1000);
}

} // namespace

int main(int argc, char** argv)
{
    return bench::runBillBenchmarks(argc, argv, [](DbKind kind, const std::string& name) {
        benchmark::RegisterBenchmark(("PurchaseReceipt50Lines/" + name).c_str(), saveAndApprove50, kind)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->MinTime(2.0);
    });
}
