// Saving and approving bills through the bill framework (store, controller,
// stock posting) against a hand-written baseline doing the same writes over
// the databases' own client libraries (NativeSql.h: its own connection to the
// same account set, every statement prepared once), in the same process.
// Each iteration runs both; the reported time is the project's, the counters
// give both and their ratio.
//
// SQLite always; PostgreSQL when LANCHUAN_TEST_PG names a server (as for the
// tests: "host=/tmp/dir port=55471 user=postgres").
#include "bills/BillController.h"
#include "bills/OpeningBills.h"
#include "core/LoginState.h"
#include "core/db/Database.h"
#include "NativeSql.h"
#include "support/ScriptedInteraction.h"
#include "support/TestDatabase.h"
#include "support/TestHelpers.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <memory>
#include <stdexcept>

using namespace lc;
using lc::db::DbKind;
using bench::Value;

namespace {

LoginState clerk()
{
    return test::clerkWithBillRights({QStringLiteral("QCKCD")});
}

// The hand-written side: header, lines and the number series in one
// transaction; then the stamp and the stock rows, set-based from the lines
// just stored (one upsert over them; nothing is read back into the program).
// PostgreSQL gets the lines in one insert over arrays; SQLite, in process,
// one prepared insert per line.
class Baseline {
public:
    explicit Baseline(const db::ConnectionSpec& spec) : m_db(spec)
    {
        m_header = m_db.prepare("insert into QCKCD_ZB(ID,RQ,CKBM,ZDR,SH,ZY,ZSL,ZJE) values($1,$2,$3,$4,'F',$5,$6,$7)");
        m_line = m_db.isPostgres()
                     ? m_db.prepare("insert into QCKCD_MX(ID,XH,SPBM,SPMC,SXBM,YSBM,YSMC,CHKH,SL,DJ,JE,DWBM) "
                                    "select $1,n,g,m,$2,$3,$4,c,cast(q as numeric),cast(p as numeric),cast(a as numeric),$5 "
                                    "from unnest(cast($6 as text[]),cast($7 as text[]),cast($8 as text[]),"
                                    "cast($9 as text[]),cast($10 as text[]),cast($11 as text[])) with ordinality "
                                    "as l(g,m,c,q,p,a,n)")
                     : m_db.prepare("insert into QCKCD_MX(ID,XH,SPBM,SPMC,SXBM,YSBM,YSMC,CHKH,SL,DJ,JE,DWBM) "
                                    "values($1,$2,$3,$4,$5,$6,$7,$8,$9,$10,$11,$12)");
        m_serial = m_db.prepare("update GG_LSH set LSH=$1 where YGBM=$2 and DJLX=$3 and RQ=$4");
        m_stamp = m_db.prepare("update QCKCD_ZB set SH='T',SHR=$1 where ID=$2 and SH='F'");
        m_stock = m_db.prepare(
            "insert into KC_KCDTB(CKBM,SPBM,YSBM,CHKH,YSMC,SXBM,KCSL,KCJE,CBJJ,RKRQ,DWBM) "
            "select $2,SPBM,coalesce(YSBM,''),coalesce(CHKH,''),YSMC,SXBM,SL,JE,round(JE/SL,2),$3,DWBM "
            "from QCKCD_MX where ID=$1 on conflict(CKBM,SPBM,YSBM,CHKH) do update set "
            "SXBM=excluded.SXBM,KCSL=KC_KCDTB.KCSL+excluded.KCSL,KCJE=KC_KCDTB.KCJE+excluded.KCJE,"
            "CBJJ=case when KC_KCDTB.KCSL+excluded.KCSL>0 then "
            "round((KC_KCDTB.KCJE+excluded.KCJE)/(KC_KCDTB.KCSL+excluded.KCSL),2) else KC_KCDTB.CBJJ end,"
            "RKRQ=excluded.RKRQ,DWBM=excluded.DWBM");
    }

    struct Line {
        std::string goods, name, serial, quantity, price, amount;
    };

    // Header, lines and the number series in one transaction.
    void save(const std::string& no, const std::vector<Line>& lines, const std::string& total,
              const std::string& quantity)
    {
        m_db.begin();
        m_db.run(m_header, {Value::of(no), Value::of("2024-03-12 00:00:00"), Value::of("01"), Value::of("张三"),
                            Value::of("期初库存[" + lines.front().name + "]"), Value::number(quantity),
                            Value::number(total)});
        if (m_db.isPostgres()) {
            std::vector<std::string> g, m, c, q, p, a;
            for (const Line& l : lines) {
                g.push_back(l.goods);
                m.push_back(l.name);
                c.push_back(l.serial);
                q.push_back(l.quantity);
                p.push_back(l.price);
                a.push_back(l.amount);
            }
            using D = bench::NativeDb;
            m_db.run(m_line, {Value::of(no), Value::of(lines.front().serial.empty() ? "P" : "S"), Value::of("01"),
                              Value::of("黑色"), Value::of("S01"), Value::of(D::array(g)), Value::of(D::array(m)),
                              Value::of(D::array(c)), Value::of(D::array(q)), Value::of(D::array(p)),
                              Value::of(D::array(a))});
        } else {
            long long xh = 0;
            for (const Line& l : lines)
                m_db.run(m_line, {Value::of(no), Value::of(++xh), Value::of(l.goods), Value::of(l.name),
                                  Value::of(l.serial.empty() ? "P" : "S"), Value::of("01"), Value::of("黑色"),
                                  Value::of(l.serial), Value::number(l.quantity), Value::number(l.price),
                                  Value::number(l.amount), Value::of("S01")});
        }
        m_db.run(m_serial, {Value::of(1), Value::of("001"), Value::of("QCKCD"), Value::of("2024-03-12")});
        m_db.commit();
    }

    // The stamp, then every line into its stock row in one statement.
    void approve(const std::string& no)
    {
        m_db.begin();
        if (m_db.run(m_stamp, {Value::of("张三"), Value::of(no)}) != 1)
            throw std::runtime_error("baseline stamp missed");
        m_db.run(m_stock, {Value::of(no), Value::of("01"), Value::of("2024-03-12 00:00:00")});
        m_db.commit();
    }

private:
    bench::NativeDb m_db;
    int m_header, m_line, m_serial, m_stamp, m_stock;
};

// What both cases use: the kind's account set, a clerk, the controller and
// the baseline on its own native connection to the same set.
struct Setup {
    explicit Setup(DbKind kind)
        : db(bench::sharedAccountSet(kind).db()), controller(db, login, ui, bills::openingStockBill()),
          baseline(bench::sharedAccountSet(kind).spec())
    {
    }
    db::Database& db;
    LoginState login = clerk();
    test::ScriptedInteraction ui;
    bills::BillController controller;
    Baseline baseline;
};

// Save and approve an opening stock bill of 50 accessory lines: the
// project saves and approves the bill filled as the window would through the
// controller; the baseline writes and posts the same lines.
void saveAndApprove50(benchmark::State& state, DbKind kind)
{
    Setup setup(kind);
    test::ScriptedInteraction& ui = setup.ui;
    bills::BillController& controller = setup.controller;
    Baseline& baseline = setup.baseline;
    std::vector<Baseline::Line> lines;
    for (int i = 0; i < 50; ++i)
        lines.push_back({QStringLiteral("G%1").arg(i, 3, 10, QLatin1Char('0')).toStdString(),
                         QStringLiteral("配件%1").arg(i).toStdString(), "", "3", "12.5", "37.5"});
    bench::PairedTimes times;
    static int bill = 0; // the function runs more than once
    for (auto _ : state) {
        // Filling the bill (as the window does, line by line) is not timed.
        ui.clear();
        if (!controller.newBill()) {
            state.SkipWithError(ui.lastText().toStdString().c_str());
            return;
        }
        RecordSet& rs = controller.document().lines();
        for (int i = 0; i < int(lines.size()); ++i) {
            if (i > 0)
                rs.appendRow();
            const Baseline::Line& l = lines[std::size_t(i)];
            rs.setValue(i, QStringLiteral("SPBM"), QString::fromStdString(l.goods));
            rs.setValue(i, QStringLiteral("SPMC"), QString::fromStdString(l.name));
            rs.setValue(i, QStringLiteral("SXBM"), QStringLiteral("P"));
            rs.setValue(i, QStringLiteral("YSBM"), QStringLiteral("01"));
            rs.setValue(i, QStringLiteral("YSMC"), QStringLiteral("黑色"));
            rs.setValue(i, QStringLiteral("SL"), QVariant::fromValue(Decimal(3)));
            rs.setValue(i, QStringLiteral("DJ"), QVariant::fromValue(Decimal::fromString(u"12.5")));
            rs.setValue(i, QStringLiteral("DWBM"), QStringLiteral("S01"));
        }
        double p = 0;
        if (!bench::timedStep(p, [&] { return controller.save(true) && controller.approve(); })) {
            state.SkipWithError(ui.lastText().toStdString().c_str());
            return;
        }
        const std::string no = "BASE" + std::to_string(++bill);
        times.add(state, p, bench::timed([&] {
                      baseline.save(no, lines, "1875", "150");
                      baseline.approve(no);
                  }));
    }
    times.report(state, "ms", 1000);
    state.counters["project_bills_per_s"] = double(state.iterations()) / times.project;
    state.counters["baseline_bills_per_s"] = double(state.iterations()) / times.hand;
}

// Approve a saved bill of 10,000 phones, one IMEI each (quantity 1, distinct
// serials). Saving and opening the bill are not timed.
void approve10000Imei(benchmark::State& state, DbKind kind)
{
    Setup setup(kind);
    test::ScriptedInteraction& ui = setup.ui;
    bills::BillController& controller = setup.controller;
    Baseline& baseline = setup.baseline;
    auto imeiLines = [&](int run) {
        std::vector<Baseline::Line> out;
        out.reserve(10000);
        for (int i = 0; i < 10000; ++i)
            out.push_back({"PHONE1", "手机",
                           QStringLiteral("86%1%2").arg(run, 5, 10, QLatin1Char('0')).arg(i, 8, 10, QLatin1Char('0')).toStdString(),
                           "1", "1999", "1999"});
        return out;
    };
    bench::PairedTimes times;
    static int run = 0;
    for (auto _ : state) {
        const std::string no = "IMEI" + std::to_string(++run);
        baseline.save(no, imeiLines(run), "19990000", "10000");
        controller.loadBill(QString::fromStdString(no));
        ui.clear();
        double p = 0;
        if (!bench::timedStep(p, [&] { return controller.approve(); })) {
            state.SkipWithError(ui.lastText().toStdString().c_str());
            return;
        }
        const std::string baseNo = "IMEIB" + std::to_string(run);
        baseline.save(baseNo, imeiLines(50000 + run), "19990000", "10000");
        times.add(state, p, bench::timed([&] { baseline.approve(baseNo); }));
    }
    times.report(state, "s", 1);
}

} // namespace

int main(int argc, char** argv)
{
    return bench::runBillBenchmarks(argc, argv, [](DbKind kind, const std::string& name) {
        benchmark::RegisterBenchmark(("SaveApprove50Lines/" + name).c_str(), saveAndApprove50, kind)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->MinTime(2.0);
        benchmark::RegisterBenchmark(("Approve10000Imei/" + name).c_str(), approve10000Imei, kind)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(3);
    });
}
