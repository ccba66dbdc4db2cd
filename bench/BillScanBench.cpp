// A wholesale bill scanned line by line: the sales issue window (销售出库单)
// as its menu item opens it, the station's sale type 批发, shown offscreen,
// each scan typed into its scan box key by key and ended by Enter, timed
// until the line is shown (the event loop run once after the Enter), until
// the bill holds 2,000 or 10,000 lines. Scans alternate between an IMEI (a
// phone of the warehouse's stock) and a barcode (an accessory), each to a
// line of its own. Beside it, what a hand-written window does for the same
// scan: the bare look-up (NativeSql.h: the databases' own client libraries,
// statements prepared once) and a row appended to a shown grid. A scan should
// cost the same however many lines the bill already holds:
// first_1000_ms / last_1000_ms are the mean of the first and the last
// thousand scans.
//
// SQLite always; PostgreSQL when LANCHUAN_TEST_PG names a server.
#include "NativeSql.h"
#include "ScanBench.h"

#include "bills/BillController.h"
#include "bills/BillDocument.h"
#include "bills/forms/XS_XSDForm.h"
#include "core/DataModule.h"
#include "core/LoginState.h"
#include "core/RecordSet.h"
#include "core/db/Database.h"
#include "core/db/Transaction.h"
#include "core/forms/DataGrid.h"
#include "platform/IniFile.h"
#include "support/ScriptedInteraction.h"
#include "support/SeedRows.h"
#include "support/TestDatabase.h"
#include "support/TestHelpers.h"
#include "support/TestHome.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>

#include <benchmark/benchmark.h>

#include <chrono>
#include <map>
#include <memory>
#include <numeric>
#include <vector>

using namespace lc;
using lc::bench::percentile;
using lc::bench::typeAndEnter;
using lc::bench::Value;
using lc::db::DbKind;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kPhones = 100;      // P1..P100, 100 serials each in stock
constexpr int kSerials = 10000;
constexpr int kAccessories = 1000; // A1..A1000 by barcode, in stock

std::map<DbKind, std::unique_ptr<test::TestAccountSet>> g_sets;

test::TestAccountSet& scanSet(DbKind kind)
{
    auto& set = g_sets[kind];
    if (set)
        return *set;
    set = std::make_unique<test::TestAccountSet>(kind);
    db::Database& d = set->db();
    db::Transaction tr(d);
    bench::seedScanStore(d);
    test::addPartner(d, QStringLiteral("C1"), QStringLiteral("批发客户"), 2, {{QStringLiteral("QY_FLAG"), QStringLiteral("T")}});
    d.exec(QStringLiteral("insert into BM_SP(BM,MC,JP,TM,LB,QY_FLAG,SXBM,JLDW,LSJ,HYJ,PFJ,JJ,JF_FLAG,DZ_FLAG,ZP_FLAG) "
                          "with recursive n(i) as (select 1 union all select i+1 from n where i<%1) "
                          "select 'P'||i,'手机'||i,'SJ'||i,null,'01','T','S','台',1000+i,990+i,900+i,800+i,'T','T','F' from n")
               .arg(kPhones));
    d.exec(QStringLiteral("insert into BM_SP(BM,MC,JP,TM,LB,QY_FLAG,SXBM,JLDW,LSJ,HYJ,PFJ,JJ,JF_FLAG,DZ_FLAG,ZP_FLAG) "
                          "with recursive n(i) as (select 1 union all select i+1 from n where i<%1) "
                          "select 'A'||i,'配件'||i,'PJ'||i,'69'||substr('00000000000'||i,length('00000000000'||i)-10,11),"
                          "'01','T','P','个',(i%50)+20,(i%50)+19,(i%50)+15,(i%50)+10,'T','T','F' from n")
               .arg(kAccessories));
    d.exec(QStringLiteral("insert into KC_KCDTB(CKBM,SPBM,YSBM,CHKH,YSMC,KCSL,KCJE,CBJJ) "
                          "with recursive n(i) as (select 0 union all select i+1 from n where i<%1) "
                          "select '01','P'||(i/%2+1),'','86'||substr('0000000000000'||i,length('0000000000000'||i)-12,13),"
                          "'',1,800,800 from n")
               .arg(kSerials - 1)
               .arg(kSerials / kPhones));
    d.exec(QStringLiteral("insert into KC_KCDTB(CKBM,SPBM,YSBM,CHKH,YSMC,KCSL,KCJE,CBJJ) "
                          "select '01',BM,'','','',100000,100000*JJ,JJ from BM_SP where SXBM='P'"));
    tr.commit();
    if (kind == DbKind::PostgreSQL)
        for (const char* t : {"BM_SP", "KC_KCDTB"})
            d.exec(QStringLiteral("analyze ") + QString::fromLatin1(t));
    return *set;
}

// A hand-written window's scan: the bare look-up and a row appended to a
// shown grid.
class Baseline {
public:
    explicit Baseline(const db::ConnectionSpec& spec) : m_db(spec)
    {
        m_goods = m_db.prepare("select BM,MC,PFJ,JJ,(select sum(KCSL) from KC_KCDTB K where K.CKBM=$1 and K.SPBM=S.BM "
                               "and K.KCSL>0) from BM_SP S where S.TM=$2 and S.QY_FLAG='T'");
        m_serial = m_db.prepare("select K.SPBM,K.YSBM,K.CBJJ,S.MC,S.PFJ from KC_KCDTB K join BM_SP S on S.BM=K.SPBM "
                                "where K.CHKH=$1 and K.KCSL>0 and K.CKBM=$2");
        for (const char* name : {"SPBM", "SPMC", "CHKH", "SL", "DJ", "JE"}) {
            RecordField f;
            f.name = QString::fromLatin1(name);
            f.type = FieldType::Text;
            f.width = 16;
            f.runtime = true;
            m_lines.defineField(f);
        }
        m_lines.openEmpty();
        m_grid.setRecordSet(&m_lines);
        m_grid.resize(1000, 500);
        m_grid.show();
        QApplication::processEvents();
    }
    bool scan(const QString& text, bool serial)
    {
        QString goods, name, price;
        const std::string t = text.toStdString();
        auto take = [&](const bench::Row& r) {
            goods = QString::fromUtf8(r.text(0));
            name = QString::fromUtf8(r.text(serial ? 3 : 1));
            price = QString::fromUtf8(r.text(serial ? 4 : 2));
        };
        if (serial)
            m_db.run(m_serial, {Value::of(t), Value::of("01")}, take);
        else
            m_db.run(m_goods, {Value::of("01"), Value::of(t)}, take);
        if (goods.isEmpty())
            return false;
        const int row = m_lines.appendRow();
        m_lines.setValue(row, 0, goods);
        m_lines.setValue(row, 1, name);
        m_lines.setValue(row, 2, serial ? text : QString());
        m_lines.setValue(row, 3, QStringLiteral("1"));
        m_lines.setValue(row, 4, price);
        m_lines.setValue(row, 5, price);
        m_lines.setCurrentRow(row);
        QApplication::processEvents();
        return true;
    }

private:
    bench::NativeDb m_db;
    int m_goods = 0;
    int m_serial = 0;
    RecordSet m_lines;
    DataGrid m_grid;
};

double mean(const std::vector<double>& v, std::size_t from, std::size_t to)
{
    return to > from ? std::accumulate(v.begin() + long(from), v.begin() + long(to), 0.0) / double(to - from) : 0;
}

void scanWholesaleBill(benchmark::State& state, DbKind kind)
{
    test::TestAccountSet& set = scanSet(kind);
    const int lines = int(state.range(0));
    test::TestHome home;
    TFormDM dm(home.home());
    dm.connectMain(set.spec());
    LoginState& login = dm.state();
    test::loginAsAdmin(login, QDate(2024, 3, 12));
    login.defaultWarehouse = QStringLiteral("01");
    login.defaultCustomer = QStringLiteral("C1");
    login.defaultSettlement = QStringLiteral("01");
    // The station sells wholesale (the window's sale type box remembers it).
    dm.defaultIni().writeString(QStringLiteral("XSD"), QStringLiteral("LX"), QStringLiteral("批发"));
    test::ScriptedInteraction ui;
    Baseline baseline(set.spec());
    std::vector<double> project, hand;
    for (auto _ : state) {
        project.clear();
        hand.clear();
        bills::TFormXS_XSD w(dm, ui);
        w.resize(1366, 768);
        w.show();
        QApplication::setActiveWindow(&w);
        QApplication::processEvents();
        w.findChild<QAction*>(QStringLiteral("tbADD"))->trigger();
        QApplication::processEvents();
        bills::BillDocument& doc = w.controller().document();
        auto* box = w.findChild<QLineEdit*>(QStringLiteral("Edit_CHKH"));
        if (!box || !doc.isOpen() || doc.text(QStringLiteral("LX")) != QStringLiteral("批发")) {
            state.SkipWithError(
                QString(QStringLiteral("no new wholesale bill: ") + ui.lastText()).toStdString().c_str());
            return;
        }
        for (int i = 0; i < lines; ++i) {
            const bool serial = i % 2 == 0;
            const QString text = serial ? bench::scanSerial(i / 2) : bench::scanBarcode(1 + (i * 37) % kAccessories);
            box->setFocus();
            const auto t0 = Clock::now();
            typeAndEnter(box, text);
            QApplication::processEvents(); // the line laid out and painted
            project.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
            const RecordSet& rs = doc.lines();
            const int row = rs.currentRow();
            if (!box->text().isEmpty() || rs.rowCount() != i + 1 || row != i
                || (serial && rs.row(row).text(QStringLiteral("CHKH")) != text)) {
                state.SkipWithError(QString(QStringLiteral("scan not taken: ") + text + u' ' + ui.lastText())
                                        .toStdString()
                                        .c_str());
                return;
            }
            const auto t1 = Clock::now();
            if (!baseline.scan(text, serial)) {
                state.SkipWithError("baseline found nothing");
                return;
            }
            hand.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t1).count());
        }
        state.SetIterationTime(std::accumulate(project.begin(), project.end(), 0.0) / 1000.0);
        // Closing with the unsaved bill asks first.
        ui.answerYes(8);
        w.close();
    }
    const std::size_t n = project.size(), k = std::min<std::size_t>(1000, n);
    state.counters["scan_median_ms"] = percentile(project, 0.5);
    state.counters["scan_p99_ms"] = percentile(project, 0.99);
    state.counters["first_1000_ms"] = mean(project, 0, k);
    state.counters["last_1000_ms"] = mean(project, n - k, n);
    state.counters["hand_median_ms"] = percentile(hand, 0.5);
    state.counters["hand_last_1000_ms"] = mean(hand, n - k, n);
    state.counters["ratio_median"] = percentile(hand, 0.5) > 0 ? percentile(project, 0.5) / percentile(hand, 0.5) : 0;
    state.counters["ratio_last_1000"] = mean(hand, n - k, n) > 0 ? mean(project, n - k, n) / mean(hand, n - k, n) : 0;
}

} // namespace

int main(int argc, char** argv)
{
    return bench::runScanBenchmarks(
        argc, argv,
        [](DbKind kind, const std::string& name) {
            benchmark::RegisterBenchmark(("WholesaleBillScanned/" + name).c_str(), scanWholesaleBill, kind)
                ->Arg(2000)
                ->Arg(10000)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond)
                ->Iterations(1);
        },
        [] { g_sets.clear(); });
}
