// The till's scan box as a shop runs it: the till window 前台销售 with its
// default settings (检索加速 off, so typed goods are also looked for by their
// initials), shown offscreen, each scan typed into its scan box key by key
// and ended by Enter, timed until the line is shown (the event loop run once
// after the Enter); 100,000 goods and 1,000,000 serials in the store's
// stock. Scans alternate between a barcode (accessory) and an IMEI (phone).
// Beside it, the bare look-up a hand-written till would run for the same
// scan (NativeSql.h: the databases' own client libraries on a connection of
// their own, statements prepared once): the goods by barcode with the store's
// stock of it, or the stock row of the serial. Each run times 2,000 scans one
// by one and reports the median and the 99th percentile of both, in
// milliseconds; the target is at most 20 ms a scan.
//
// SQLite always; PostgreSQL when LANCHUAN_TEST_PG names a server.
#include "bills/BillController.h"
#include "bills/BillDocument.h"
#include "support/SeedRows.h"
#include "core/DataModule.h"
#include "core/LoginState.h"
#include "core/RecordSet.h"
#include "core/db/Database.h"
#include "core/db/Transaction.h"
#include "frontdesk/forms/XS_XSD_POSForm.h"
#include "support/ScriptedInteraction.h"
#include "support/TestDatabase.h"
#include "support/TestHelpers.h"
#include "support/TestHome.h"
#include "NativeSql.h"
#include "ScanBench.h"

#include <QApplication>
#include <QLineEdit>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <stdexcept>
#include <vector>

using namespace lc;
using lc::bench::Value;
using lc::bench::percentile;
using lc::bench::typeAndEnter;
using lc::db::DbKind;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kGoods = 100000;
constexpr int kPhones = 10000;        // goods 1..10000 take serials, 100 each
constexpr int kSerials = 1000000;
// LANCHUAN_BENCH_SCANS changes the number of scans (2,000).
int scanCount()
{
    const int n = qEnvironmentVariableIntValue("LANCHUAN_BENCH_SCANS");
    return n > 0 ? n : 2000;
}
constexpr int kLinesPerBill = 20;     // a new bill (not timed) after so many scans

std::map<DbKind, std::unique_ptr<test::TestAccountSet>> g_sets;

db::Database& scanSet(DbKind kind)
{
    auto& set = g_sets[kind];
    if (set)
        return set->db();
    set = std::make_unique<test::TestAccountSet>(kind);
    db::Database& d = set->db();
    db::Transaction tr(d);
    bench::seedScanStore(d);
    d.exec(QStringLiteral("insert into BM_SP(BM,MC,JP,TM,LB,QY_FLAG,SXBM,JLDW,LSJ,HYJ,PFJ,JJ,JF_FLAG,DZ_FLAG,ZP_FLAG) "
                          "with recursive n(i) as (select 1 union all select i+1 from n where i<%1) "
                          "select 'G'||i,'商品'||i,'SP'||i,'69'||substr('00000000000'||i,length('00000000000'||i)-10,11),'01','T',"
                          "case when i<=%2 then 'S' else 'P' end,'个',(i%500)+10,(i%500)+8,(i%500)+6,(i%500)+3,"
                          "'T','T','F' from n")
               .arg(kGoods)
               .arg(kPhones));
    // 100 serials of each phone; 5 of every accessory.
    d.exec(QStringLiteral("insert into KC_KCDTB(CKBM,SPBM,YSBM,CHKH,YSMC,KCSL,KCJE,CBJJ) "
                          "with recursive n(i) as (select 0 union all select i+1 from n where i<%1) "
                          "select '01','G'||(i/100+1),'','86'||substr('0000000000000'||i,length('0000000000000'||i)-12,13),'',1,3,3 from n")
               .arg(kSerials - 1));
    d.exec(QStringLiteral("insert into KC_KCDTB(CKBM,SPBM,YSBM,CHKH,YSMC,KCSL,KCJE,CBJJ) "
                          "select '01',BM,'','','',5,5*JJ,JJ from BM_SP where SXBM='P'"));
    d.insertRow(QStringLiteral("BM_WLDW"), {{QStringLiteral("BM"), QStringLiteral("C0")},
                                            {QStringLiteral("MC"), QStringLiteral("零散客户")},
                                            {QStringLiteral("DWLX"), 4},
                                            {QStringLiteral("QY_FLAG"), QStringLiteral("T")}});
    tr.commit();
    if (kind == DbKind::PostgreSQL)
        for (const char* t : {"BM_SP", "KC_KCDTB"})
            d.exec(QStringLiteral("analyze ") + QString::fromLatin1(t));
    return d;
}

// The bare look-ups of a hand-written till.
class Baseline {
public:
    explicit Baseline(const db::ConnectionSpec& spec) : m_db(spec)
    {
        m_goods = m_db.prepare("select BM,MC,LSJ,JJ,(select sum(KCSL) from KC_KCDTB K where K.CKBM=$1 and K.SPBM=S.BM "
                               "and K.KCSL>0) from BM_SP S where S.TM=$2 and S.QY_FLAG='T'");
        m_serial = m_db.prepare("select SPBM,YSBM,CBJJ from KC_KCDTB where CHKH=$1 and KCSL>0 and CKBM=$2");
    }
    bool scan(const QString& text, bool serial)
    {
        bool found = false;
        const std::string t = text.toStdString();
        if (serial)
            m_db.run(m_serial, {Value::of(t), Value::of("01")}, [&](const bench::Row&) { found = true; });
        else
            m_db.run(m_goods, {Value::of("01"), Value::of(t)}, [&](const bench::Row&) { found = true; });
        return found;
    }

private:
    bench::NativeDb m_db;
    int m_goods = 0;
    int m_serial = 0;
};

void scanToLine(benchmark::State& state, DbKind kind)
{
    scanSet(kind);
    test::TestHome home;
    TFormDM dm(home.home());
    dm.connectMain(g_sets[kind]->spec());
    LoginState& login = dm.state();
    login = test::clerkWithBillRights({QStringLiteral("XSD")});
    login.defaultCustomer = QStringLiteral("C0");
    login.defaultSettlement = QStringLiteral("01");
    login.salePriceRule = QStringLiteral("DJ");
    test::ScriptedInteraction ui;
    Baseline baseline(g_sets[kind]->spec());
    std::vector<double> project, hand, serials, barcodes;
    for (auto _ : state) {
        project.clear();
        hand.clear();
        serials.clear();
        barcodes.clear();
        // The till as its menu item opens it, with the station's default
        // settings (a fresh program home: 检索加速 off).
        frontdesk::TFormXS_XSD_POS w(dm, ui);
        w.resize(1366, 768);
        w.show();
        QApplication::setActiveWindow(&w);
        QApplication::processEvents();
        bills::BillDocument& doc = w.controller().document();
        auto* box = w.findChild<QLineEdit*>(QStringLiteral("Edit_CHKH"));
        if (!box || !doc.isOpen() || w.pos().options().searchFast) {
            state.SkipWithError(QString(QStringLiteral("the till did not open as shipped: ") + ui.lastText()).toStdString().c_str());
            return;
        }
        for (int i = 0; i < scanCount(); ++i) {
            // A new bill after so many scans (not timed), the scanned one
            // dropped (yes to the question), so that every scan goes into a
            // short bill as at a till.
            if (i > 0 && i % kLinesPerBill == 0) {
                if (w.controller().hasPendingChanges())
                    ui.answerYes();
                if (!w.pos().startNext()) {
                    state.SkipWithError(QString(QStringLiteral("no new bill: ") + ui.lastText()).toStdString().c_str());
                    return;
                }
                QApplication::processEvents();
            }
            const bool serial = i % 2 == 0;
            const QString text = serial ? bench::scanSerial((i * 7919) % kSerials) : bench::scanBarcode(kPhones + 1 + (i * 37) % (kGoods - kPhones));
            box->setFocus();
            const int shown = doc.lines().rowCount();
            const auto t0 = Clock::now();
            typeAndEnter(box, text);
            QApplication::processEvents(); // the line laid out and painted
            project.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
            (serial ? serials : barcodes).push_back(project.back());
            const int row = doc.lines().currentRow();
            const QString taken = row >= 0 ? doc.lines().row(row).text(serial ? QStringLiteral("CHKH") : QStringLiteral("SPBM")) : QString();
            if (!box->text().isEmpty() || taken.isEmpty() || doc.lines().rowCount() < shown) {
                state.SkipWithError(QString(QStringLiteral("scan not taken: ") + text + u' ' + ui.lastText()).toStdString().c_str());
                return;
            }
            const auto t1 = Clock::now();
            if (!baseline.scan(text, serial)) {
                state.SkipWithError("baseline found nothing");
                return;
            }
            hand.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t1).count());
        }
        double total = 0;
        for (double t : project)
            total += t;
        state.SetIterationTime(total / 1000.0);
        // Closing with the unsaved bill asks first.
        if (w.controller().hasPendingChanges())
            ui.answerYes();
        w.close();
    }
    state.counters["scan_median_ms"] = percentile(project, 0.5);
    state.counters["scan_p99_ms"] = percentile(project, 0.99);
    state.counters["imei_median_ms"] = percentile(serials, 0.5);
    state.counters["imei_p99_ms"] = percentile(serials, 0.99);
    state.counters["barcode_median_ms"] = percentile(barcodes, 0.5);
    state.counters["barcode_p99_ms"] = percentile(barcodes, 0.99);
    state.counters["lookup_median_ms"] = percentile(hand, 0.5);
    state.counters["lookup_p99_ms"] = percentile(hand, 0.99);
    state.counters["ratio_median"] = percentile(hand, 0.5) > 0 ? percentile(project, 0.5) / percentile(hand, 0.5) : 0;
    state.counters["ratio_p99"] = percentile(hand, 0.99) > 0 ? percentile(project, 0.99) / percentile(hand, 0.99) : 0;
}

} // namespace

int main(int argc, char** argv)
{
    return bench::runScanBenchmarks(
        argc, argv,
        [](DbKind kind, const std::string& name) {
            benchmark::RegisterBenchmark(("PosScanToLine100000Goods1000000Serials/" + name).c_str(), scanToLine, kind)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond)
                ->Iterations(1);
        },
        [] { g_sets.clear(); });
}
