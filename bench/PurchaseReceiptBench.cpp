// Saving and approving a purchase receipt of 50 lines through its controller
// (store, checks, the goods prices, stock posting, the supplier's payable)
// against a hand-written transaction doing the same writes over the
// databases' own client libraries (NativeSql.h: its own connection, statements
// prepared once), in the same process. Each iteration runs both, the two
// taking turns to go first; the reported time is the project's, the
// counters give both and their ratio.
//
// SQLite always; PostgreSQL when LANCHUAN_TEST_PG names a server.
#include "NativeSql.h"
#include "bills/BillController.h"
#include "bills/PurchaseReceipt.h"
#include "core/LoginState.h"
#include "support/ScriptedInteraction.h"
#include "support/SeedRows.h"
#include "support/TestDatabase.h"
#include "support/TestHelpers.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>


using namespace lc;
using lc::db::DbKind;
using bench::Value;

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
// in one transaction; then the stamp, the goods' purchase prices and the
// stock rows, each one statement over the lines just stored (nothing is read
// back into the program), the supplier's payable by the amount it wrote,
// and the approval's order and identity last.
// PostgreSQL gets the lines in one insert over arrays; SQLite, in process,
// one prepared insert per line.
class Baseline {
public:
    explicit Baseline(const db::ConnectionSpec& spec) : m_db(spec)
    {
        m_header = m_db.prepare(
            "insert into RKD_ZB(ID,RQ,CKBM,CKMC,DWBM,DWMC,BMBM,JBRBM,JSFSBM,ZDR,SH,ZDZK,FKQX,FKQZ,PJLX,ZSL,ZJE,ZSE,"
            "ZHJ,TJE,YJS,XJS,EJS,WJS,ZZK,ZY) values($1,$2,$3,$4,$5,$6,$7,$8,$9,$10,'F',$11,$12,$13,$14,$15,$16,$17,$18,"
            "$19,$20,$21,$22,$23,$24,$25)");
        m_line = m_db.isPostgres()
                     ? m_db.prepare("insert into RKD_MX(ID,XH,SPBM,SPMC,SXBM,YSBM,YSMC,CHKH,SL,YJ,YJ_HS,ZK,DJ,DJ_HS,JE,HJ,SE) "
                                    "select $1,n,g,m,'P','01','黑色','',3,12.5,12.5,100,12.5,12.5,37.5,37.5,0 "
                                    "from unnest(cast($2 as text[]),cast($3 as text[])) with ordinality as l(g,m,n)")
                     : m_db.prepare("insert into RKD_MX(ID,XH,SPBM,SPMC,SXBM,YSBM,YSMC,CHKH,SL,YJ,YJ_HS,ZK,DJ,DJ_HS,JE,HJ,SE) "
                                    "values($1,$2,$3,$4,'P','01','黑色','',3,12.5,12.5,100,12.5,12.5,37.5,37.5,0)");
        m_settlement = m_db.prepare("insert into RKD_JS(ID,XH,BM,MC,JSJE) values($1,1,'01','现金',$2)");
        m_serial = m_db.prepare("update GG_LSH set LSH=$1 where YGBM=$2 and DJLX=$3 and RQ=$4");
        m_stamp = m_db.prepare("update RKD_ZB set SH='T',SHR=$1 where ID=$2 and SH='F'");
        m_goods = m_db.prepare(m_db.isPostgres()
                                   ? "update BM_SP s set GHSBM=$2,GHSMC=$3,GZJ=m.DJ,JJ=m.DJ from RKD_MX m "
                                     "where m.ID=$1 and s.BM=m.SPBM"
                                   : "update BM_SP as s set GHSBM=$2,GHSMC=$3,GZJ=m.DJ,JJ=m.DJ from RKD_MX m "
                                     "where m.ID=$1 and s.BM=m.SPBM");
        m_stock = m_db.prepare(
            "insert into KC_KCDTB(CKBM,SPBM,YSBM,CHKH,YSMC,SXBM,KCSL,KCJE,CBJJ,RKRQ,DWBM,DWMC) "
            "select $2,SPBM,coalesce(YSBM,''),coalesce(CHKH,''),YSMC,SXBM,SL,JE,round(JE/SL,2),$3,$4,$5 "
            "from RKD_MX where ID=$1 on conflict(CKBM,SPBM,YSBM,CHKH) do update set "
            "SXBM=excluded.SXBM,KCSL=KC_KCDTB.KCSL+excluded.KCSL,KCJE=KC_KCDTB.KCJE+excluded.KCJE,"
            "CBJJ=case when KC_KCDTB.KCSL+excluded.KCSL>0 then "
            "round((KC_KCDTB.KCJE+excluded.KCJE)/(KC_KCDTB.KCSL+excluded.KCSL),2) else KC_KCDTB.CBJJ end,"
            "RKRQ=excluded.RKRQ,DWBM=excluded.DWBM,DWMC=excluded.DWMC");
        m_payable = m_db.prepare("update BM_WLDW set YINFYE=coalesce(YINFYE,0)+$1,WLYE=coalesce(YINSYE,0)+"
                                 "coalesce(YUFYE,0)-coalesce(YINFYE,0)-$1-coalesce(YUSYE,0) where BM=$2");
        for (int i = 0; i < kLines; ++i) {
            m_goodsCodes.push_back(goodsCode(i).toStdString());
            m_goodsNames.push_back(QStringLiteral("配件%1").arg(i).toStdString());
        }
    }

    void save(const std::string& no)
    {
        auto n = Value::number;
        m_db.begin();
        m_db.run(m_header, {Value::of(no), Value::of("2024-03-12 00:00:00"), Value::of("01"), Value::of("总店"),
                            Value::of("BS01"), Value::of("供货商"), Value::of("01"), Value::of("001"), Value::of("01"),
                            Value::of("张三"), n("100"), Value::of(30), Value::of("2024-04-11 00:00:00"), Value::of("0"),
                            n("150"), n("1875"), n("0"), n("1875"), n("0"), n("1875"), n("875"), n("875"), n("1000"),
                            Value::null(), Value::of("采购入库[配件0]")});
        m_db.insertGoodsLines(m_line, no, m_goodsCodes, m_goodsNames);
        m_db.run(m_settlement, {Value::of(no), n("875")});
        m_db.run(m_serial, {Value::of(1), Value::of("001"), Value::of("RKD"), Value::of("2024-03-12")});
        m_db.commit();
    }

    void approve(const std::string& no)
    {
        m_db.begin();
        if (m_db.run(m_stamp, {Value::of("张三"), Value::of(no)}) != 1)
            throw std::runtime_error("baseline stamp missed");
        m_db.run(m_goods, {Value::of(no), Value::of("BS01"), Value::of("供货商")});
        m_db.run(m_stock, {Value::of(no), Value::of("01"), Value::of("2024-03-12 00:00:00"), Value::of("BS01"),
                           Value::of("供货商")});
        m_db.run(m_payable, {Value::number("1000"), Value::of("BS01")});
        m_order.number(no);
        m_db.commit();
    }

private:
    bench::NativeDb m_db;
    bench::ApprovalOrder m_order{m_db, "RKD_ZB"};
    int m_header, m_line, m_settlement, m_serial, m_stamp, m_goods, m_stock, m_payable;
    std::vector<std::string> m_goodsCodes, m_goodsNames;
};

void saveAndApprove50(benchmark::State& state, DbKind kind)
{
    db::Database& db = bench::sharedAccountSet(kind).db();
    seed(db);
    LoginState login = test::clerkWithBillRights({QStringLiteral("RKD")});
    test::ScriptedInteraction ui;
    bills::BillController controller(db, login, ui, bills::purchaseReceiptBill());
    Baseline baseline(bench::ownCopy(kind)); // its own file: each side pays its own checkpoints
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
        const std::string no = "BRKD" + std::to_string(++bill);
        // The window's 审核 (approve) saves the new bill first, then approves it.
        if (!times.addInTurns(state, [&] { return controller.approve(); },
                              [&] {
                                  baseline.save(no);
                                  baseline.approve(no);
                              })) {
            state.SkipWithError(ui.lastText().toStdString().c_str());
            return;
        }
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
