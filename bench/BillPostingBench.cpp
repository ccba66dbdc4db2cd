// Saving and approving bills through the bill framework (store, controller,
// stock posting) against a hand-written baseline doing the same writes over
// the databases' own client libraries (NativeSql.h: its own connection to the
// same account set, every statement prepared once), in the same process.
// Each iteration runs both (the 50-line bill's, the two taking turns to go
// first); the reported time is the project's, the counters give both and
// their ratio.
//
// SQLite always; PostgreSQL when LANCHUAN_TEST_PG names a server (as for the
// tests: "host=/tmp/dir port=55471 user=postgres").
#include "bills/BillController.h"
#include "bills/OpeningBills.h"
#include "stock/StockBills.h"
#include "core/LoginState.h"
#include "core/db/Database.h"
#include "NativeSql.h"
#include "support/ScriptedInteraction.h"
#include "support/TestDatabase.h"
#include "support/TestHelpers.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <stdexcept>

using namespace lc;
using lc::db::DbKind;
using bench::Value;

namespace {

LoginState clerk()
{
    return test::clerkWithBillRights({QStringLiteral("QCKCD"), QStringLiteral("DBD")});
}

// The hand-written side: header, lines and the number series in one
// transaction; then the stamp and the stock rows, set-based from the lines
// just stored (one upsert over them; nothing is read back into the program).
// PostgreSQL gets the lines in one insert over arrays; SQLite, in process,
// one prepared insert per line. The checked approval also reads the header
// back and asks once whether a serial is now in stock twice.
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
        m_readHeader = m_db.prepare("select * from QCKCD_ZB where ID=$1");
        m_repeats = m_db.prepare("select 1 from KC_KCDTB k join QCKCD_MX m on k.SPBM=m.SPBM and k.CHKH=m.CHKH "
                                 "where m.ID=$1 and k.KCSL>0 group by k.SPBM,k.CHKH having sum(k.KCSL)>1");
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

    // The stamp, then every line into its stock row in one statement
    // (checked: with the header read back and the repeated-serial query).
    void approve(const std::string& no, bool checked = false)
    {
        m_db.begin();
        if (m_db.run(m_stamp, {Value::of("张三"), Value::of(no)}) != 1)
            throw std::runtime_error("baseline stamp missed");
        if (checked)
            m_db.run(m_readHeader, {Value::of(no)}, [](const bench::Row&) {});
        m_db.run(m_stock, {Value::of(no), Value::of("01"), Value::of("2024-03-12 00:00:00")});
        bool repeated = false;
        if (checked)
            m_db.run(m_repeats, {Value::of(no)}, [&repeated](const bench::Row&) { repeated = true; });
        if (repeated)
            throw std::runtime_error("baseline posting repeated a serial");
        m_db.commit();
    }

private:
    bench::NativeDb m_db;
    int m_header, m_line, m_serial, m_stamp, m_stock, m_readHeader, m_repeats;
};

// Line `r` of an opening stock bill as the window fills it (the serial when
// the line has one).
void fillLine(RecordSet& rs, int r, const Baseline::Line& l)
{
    const QString serial = QString::fromStdString(l.serial);
    rs.setValue(r, QStringLiteral("SPBM"), QString::fromStdString(l.goods));
    rs.setValue(r, QStringLiteral("SPMC"), QString::fromStdString(l.name));
    rs.setValue(r, QStringLiteral("SXBM"), serial.isEmpty() ? QStringLiteral("P") : QStringLiteral("S"));
    rs.setValue(r, QStringLiteral("YSBM"), QStringLiteral("01"));
    rs.setValue(r, QStringLiteral("YSMC"), QStringLiteral("黑色"));
    if (!serial.isEmpty())
        rs.setValue(r, QStringLiteral("CHKH"), serial);
    rs.setValue(r, QStringLiteral("SL"), QVariant::fromValue(Decimal::fromString(QString::fromStdString(l.quantity))));
    rs.setValue(r, QStringLiteral("DJ"), QVariant::fromValue(Decimal::fromString(QString::fromStdString(l.price))));
    rs.setValue(r, QStringLiteral("DWBM"), QStringLiteral("S01"));
}

// What the cases use: the kind's account set, a clerk, the controller and
// the baseline on its own native connection to the same set, or (`ownCopy`:
// a case whose baseline needs nothing written after this) to a copy of it.
struct Setup {
    explicit Setup(DbKind kind, const bills::BillDescriptor& kindOfBill = bills::openingStockBill(),
                   bool ownCopy = false)
        : db(bench::sharedAccountSet(kind).db()), controller(db, login, ui, kindOfBill),
          baseline(ownCopy ? bench::ownCopy(kind) : bench::sharedAccountSet(kind).spec())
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
    Setup setup(kind, bills::openingStockBill(), true); // each side pays its own checkpoints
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
            fillLine(rs, i, lines[std::size_t(i)]);
        }
        const std::string no = "BASE" + std::to_string(++bill);
        // The window's 审核 (approve) saves the new bill first, then approves it.
        if (!times.addInTurns(state, [&] { return controller.approve(); },
                              [&] {
                                  baseline.save(no, lines, "1875", "150");
                                  baseline.approve(no);
                              })) {
            state.SkipWithError(ui.lastText().toStdString().c_str());
            return;
        }
    }
    times.report(state, "ms", 1000);
    state.counters["project_bills_per_s"] = double(state.iterations()) / times.project;
    state.counters["baseline_bills_per_s"] = double(state.iterations()) / times.hand;
}

// 10,000 phones of one goods, one IMEI each (quantity 1, distinct serials
// per run).
std::vector<Baseline::Line> imeiLines(int run)
{
    std::vector<Baseline::Line> out;
    out.reserve(10000);
    for (int i = 0; i < 10000; ++i)
        out.push_back({"PHONE1", "手机",
                       QStringLiteral("86%1%2").arg(run, 5, 10, QLatin1Char('0')).arg(i, 8, 10, QLatin1Char('0')).toStdString(),
                       "1", "1999", "1999"});
    return out;
}

// Runs `round(project, hand)` (seconds of each side; false when the project
// failed, its message the last one shown) once untimed (a fresh server first
// makes its log files and fills its caches) and then once per iteration, and
// reports both times in seconds and their ratio. The untimed round's times
// are reported too (first_round_*): run alone, the case's first round is the
// process's first such bill, whose memory is all fresh, as a clerk's first
// large bill after starting the program.
template <typename Round>
void timedRounds(benchmark::State& state, const test::ScriptedInteraction& ui, Round&& round)
{
    bench::PairedTimes times;
    double p = 0, h = 0;
    if (!round(p, h)) {
        state.SkipWithError(ui.lastText().toStdString().c_str());
        return;
    }
    const double firstProject = p, firstHand = h;
    for (auto _ : state) {
        if (!round(p, h)) {
            state.SkipWithError(ui.lastText().toStdString().c_str());
            return;
        }
        times.add(state, p, h);
    }
    times.report(state, "s", 1);
    state.counters["first_round_project_s"] = firstProject;
    state.counters["first_round_baseline_s"] = firstHand;
}

// Saving and approving a new bill of 10,000 phones as the window's 审核 does:
// BillController::approve on the unsaved, filled bill saves it first (checks,
// store) and then approves it (stamp, reload, stock posting). Filling the
// bill is not timed. The baseline saves the same lines and posts them
// set-based, checked (Baseline::approve).
void saveApprove10000Imei(benchmark::State& state, DbKind kind)
{
    Setup setup(kind);
    test::ScriptedInteraction& ui = setup.ui;
    bills::BillController& controller = setup.controller;
    Baseline& baseline = setup.baseline;
    static int run = 0;
    // One round: the project's save and approval and the baseline's.
    auto round = [&](double& project, double& hand) {
        ++run;
        const std::vector<Baseline::Line> lines = imeiLines(run);
        ui.clear();
        if (!controller.newBill())
            return false;
        RecordSet& rs = controller.document().lines();
        rs.appendRows(int(lines.size()) - rs.rowCount(), {});
        for (int i = 0; i < int(lines.size()); ++i)
            fillLine(rs, i, lines[std::size_t(i)]);
        if (!bench::timedStep(project, [&] { return controller.approve(); }))
            return false;
        const std::string baseNo = "IMEIB" + std::to_string(run);
        const std::vector<Baseline::Line> baseLines = imeiLines(50000 + run);
        hand = bench::timed([&] {
            baseline.save(baseNo, baseLines, "19990000", "10000");
            baseline.approve(baseNo, true);
        });
        return true;
    };
    timedRounds(state, ui, round);
}

// --- the transfer (DBD) --------------------------------------------------------------------

constexpr int kTransferLines = 10000;

// 10,000 phones of one goods in warehouse 01, one IMEI each, serials from
// `base` + 1 (one set-based insert; not timed).
void stockPhones(db::Database& db, int base)
{
    db.exec(QStringLiteral("with recursive n(i) as (select 1 union all select i+1 from n where i<?) "
                           "insert into KC_KCDTB(CKBM,SPBM,YSBM,YSMC,CHKH,SXBM,KCSL,KCJE,CBJJ) "
                           "select '01','PHONE1','01','黑色','86'||(?+i),'S',1,1999,1999 from n"),
            {kTransferLines, base});
}

QString phoneSerial(int base, int i)
{
    return QStringLiteral("86%1").arg(base + i + 1);
}

// One transfer line as the window's scan fills it: goods, colour, serial,
// quantity, cost and price (the hooks derive JE, DBCB, DBCE and the totals).
void fillTransferLine(RecordSet& rs, int r, const QString& serial)
{
    static const Decimal one(1), cost = Decimal::fromString(u"1999");
    rs.setValue(r, QStringLiteral("SPBM"), QStringLiteral("PHONE1"));
    rs.setValue(r, QStringLiteral("SPMC"), QStringLiteral("手机"));
    rs.setValue(r, QStringLiteral("SXBM"), QStringLiteral("S"));
    rs.setValue(r, QStringLiteral("YSBM"), QStringLiteral("01"));
    rs.setValue(r, QStringLiteral("YSMC"), QStringLiteral("黑色"));
    rs.setValue(r, QStringLiteral("CHKH"), serial);
    rs.setValue(r, QStringLiteral("SL"), QVariant::fromValue(one));
    rs.setValue(r, QStringLiteral("CBJJ"), QVariant::fromValue(cost));
    rs.setValue(r, QStringLiteral("DJ"), QVariant::fromValue(cost));
}

// A new transfer from 01 to 02 with its header filled.
bool newTransfer(bills::BillController& c)
{
    if (!c.newBill())
        return false;
    bills::BillDocument& doc = c.document();
    doc.setValue(QStringLiteral("BMBM"), QStringLiteral("01"));
    doc.setValue(QStringLiteral("JBRBM"), QStringLiteral("001"));
    doc.setValue(QStringLiteral("DRCKBM"), QStringLiteral("02"));
    return true;
}

// Appends (line after line, each through the document's own row append and
// filled as a scan fills it) the 10,000 lines of a transfer: the kind's
// hooks price each line and the totals follow. The baseline appends the
// same lines to a bare record set of the line table (no hooks, no totals).
// Counters: both times, the ratio and the time of the first and the last
// thousand lines (equal when a line costs the same however long the bill).
void transferAppend10000(benchmark::State& state, DbKind kind)
{
    Setup setup(kind, stock::transferBill());
    db::Database& db = setup.db;
    test::ScriptedInteraction& ui = setup.ui;
    bills::BillController& controller = setup.controller;
    bench::PairedTimes times;
    double first = 0, last = 0;
    for (auto _ : state) {
        if (!newTransfer(controller)) {
            state.SkipWithError(ui.lastText().toStdString().c_str());
            return;
        }
        RecordSet& rs = controller.document().lines();
        double firstThousand = 0, lastThousand = 0;
        const double p = bench::timed([&] {
            auto t0 = std::chrono::steady_clock::now();
            for (int i = 0; i < kTransferLines; ++i) {
                const int r = i == 0 ? 0 : rs.appendRow();
                fillTransferLine(rs, r, phoneSerial(0, i));
                if (i == 999 || i == kTransferLines - 1001 || i == kTransferLines - 1) {
                    const auto t1 = std::chrono::steady_clock::now();
                    if (i == 999)
                        firstThousand = std::chrono::duration<double>(t1 - t0).count();
                    else if (i == kTransferLines - 1)
                        lastThousand = std::chrono::duration<double>(t1 - t0).count();
                    t0 = t1;
                }
            }
        });
        if (controller.document().header().row(0).decimal(QStringLiteral("ZSL")) != Decimal(kTransferLines)) {
            state.SkipWithError("the transfer's total quantity is wrong");
            return;
        }
        RecordSet bare;
        bare.open(db, QStringLiteral("select * from DBD_MX where 1=0"));
        const double h = bench::timed([&] {
            for (int i = 0; i < kTransferLines; ++i)
                fillTransferLine(bare, bare.appendRow(), phoneSerial(0, i));
        });
        times.add(state, p, h);
        first += firstThousand;
        last += lastThousand;
        controller.document().close();
    }
    times.report(state, "s", 1);
    const double n = double(state.iterations());
    state.counters["first_1000_lines_ms"] = first * 1000 / n;
    state.counters["last_1000_lines_ms"] = last * 1000 / n;
}

// The hand-written form of saving and approving a transfer, statements
// prepared once. SQLite, in process: one insert per line, then per line an
// update of the sending stock row and an upsert of the receiving one.
// PostgreSQL, where each statement is a round trip: the lines in one insert
// over arrays, the approval set-based from the lines just stored (one update
// of the sending rows that counts the lines it found them for, one upsert of
// the receiving rows).
class TransferByHand {
public:
    explicit TransferByHand(const db::ConnectionSpec& spec) : m_db(spec)
    {
        m_header = m_db.prepare("insert into DBD_ZB(ID,RQ,DCCKBM,DRCKBM,BMBM,JBRBM,ZDR,SH,QR,ZY,ZSL,ZJE,ZCB,ZCE) "
                                "values($1,$2,'01','02','01','001',$3,'F','F',$4,$5,$6,$7,$8)");
        m_serial = m_db.prepare("update GG_LSH set LSH=$1 where YGBM=$2 and DJLX=$3 and RQ=$4");
        m_stamp = m_db.prepare("update DBD_ZB set SH='T',SHR=$1 where ID=$2 and SH='F'");
        m_confirm = m_db.prepare("update DBD_ZB set QR='T' where ID=$1");
        if (m_db.isPostgres()) {
            m_line = m_db.prepare("insert into DBD_MX(ID,XH,SPBM,SPMC,SXBM,YSBM,YSMC,CHKH,SL,CBJJ,DJ,JE,DBCB,DBCE) "
                                  "select $1,n,'PHONE1','手机','S','01','黑色',c,1,$2,$2,$2,$2,0 "
                                  "from unnest(cast($3 as text[])) with ordinality as l(c,n)");
            // The lines summed by stock row, the sending rows taken down
            // where they hold enough; the two counts tell whether every
            // line found its row.
            m_out = m_db.prepare(
                "with M as (select SPBM,YSBM,CHKH,sum(SL) as SL,sum(DBCB) as CB from DBD_MX where ID=$1 "
                "group by SPBM,YSBM,CHKH), U as (update KC_KCDTB K set KCSL=K.KCSL-M.SL,KCJE=K.KCJE-M.CB from M "
                "where K.CKBM='01' and K.SPBM=M.SPBM and K.YSBM=M.YSBM and K.CHKH=M.CHKH and K.KCSL>=M.SL "
                "returning 1) select (select count(*) from M),(select count(*) from U)");
            m_in = m_db.prepare(
                "insert into KC_KCDTB(CKBM,SPBM,YSBM,CHKH,YSMC,SXBM,KCSL,KCJE,CBJJ,DBRQ) "
                "select '02',SPBM,YSBM,CHKH,max(YSMC),max(SXBM),sum(SL),sum(JE),$2,$3 from DBD_MX where ID=$1 "
                "group by SPBM,YSBM,CHKH on conflict(CKBM,SPBM,YSBM,CHKH) do update set "
                "KCSL=KC_KCDTB.KCSL+excluded.KCSL,KCJE=KC_KCDTB.KCJE+excluded.KCJE,CBJJ=excluded.CBJJ,"
                "DBRQ=excluded.DBRQ");
        } else {
            m_line = m_db.prepare("insert into DBD_MX(ID,XH,SPBM,SPMC,SXBM,YSBM,YSMC,CHKH,SL,CBJJ,DJ,JE,DBCB,DBCE) "
                                  "values($1,$2,'PHONE1','手机','S','01','黑色',$3,1,$4,$5,$6,$7,0)");
            m_readLines = m_db.prepare("select SPBM,YSBM,YSMC,CHKH,SXBM,SL,JE,DBCB from DBD_MX where ID=$1 order by XH");
            m_out = m_db.prepare("update KC_KCDTB set KCSL=KCSL-$1,KCJE=KCJE-$2 where CKBM='01' and SPBM=$3 and YSBM=$4 "
                                 "and CHKH=$5 and KCSL>=$6");
            m_in = m_db.prepare(
                "insert into KC_KCDTB(CKBM,SPBM,YSBM,CHKH,YSMC,SXBM,KCSL,KCJE,CBJJ,DBRQ) "
                "values('02',$1,$2,$3,$4,$5,$6,$7,$8,$9) "
                "on conflict(CKBM,SPBM,YSBM,CHKH) do update set KCSL=KC_KCDTB.KCSL+excluded.KCSL,"
                "KCJE=KC_KCDTB.KCJE+excluded.KCJE,CBJJ=excluded.CBJJ,DBRQ=excluded.DBRQ");
        }
    }

    void saveAndApprove(const std::string& no, int base)
    {
        save(no, base);
        approve(no);
    }

    void save(const std::string& no, int base)
    {
        const Value cost = Value::number("1999");
        const std::string total = std::to_string(1999LL * kTransferLines);
        m_db.begin();
        m_db.run(m_header, {Value::of(no), Value::of("2024-03-12 00:00:00"), Value::of("张三"), Value::of("调拨[手机]"),
                            Value::number(std::to_string(kTransferLines)), Value::number(total), Value::number(total),
                            Value::number("0")});
        if (m_db.isPostgres()) {
            std::vector<std::string> serials;
            serials.reserve(kTransferLines);
            for (int i = 0; i < kTransferLines; ++i)
                serials.push_back(phoneSerial(base, i).toStdString());
            m_db.run(m_line, {Value::of(no), cost, Value::of(bench::NativeDb::array(serials))});
        } else {
            for (int i = 0; i < kTransferLines; ++i)
                m_db.run(m_line, {Value::of(no), Value::of((long long)(i + 1)),
                                  Value::of(phoneSerial(base, i).toStdString()), cost, cost, cost, cost});
        }
        m_db.run(m_serial, {Value::of(1), Value::of("001"), Value::of("DBD"), Value::of("2024-03-12")});
        m_db.commit();
    }

    void approve(const std::string& no)
    {
        m_db.begin();
        if (m_db.run(m_stamp, {Value::of("张三"), Value::of(no)}) != 1)
            throw std::runtime_error("hand-written stamp missed");
        if (m_db.isPostgres())
            approveSetBased(no);
        else
            approveRowByRow(no);
        m_db.run(m_confirm, {Value::of(no)});
        m_order.number(no);
        m_db.commit();
    }

private:
    void approveSetBased(const std::string& no)
    {
        bool found = false;
        m_db.run(m_out, {Value::of(no)}, [&found](const bench::Row& r) {
            found = std::string(r.text(0)) == r.text(1);
        });
        if (!found)
            throw std::runtime_error("hand-written transfer found no stock");
        m_db.run(m_in, {Value::of(no), Value::number("1999"), Value::of("2024-03-12 00:00:00")});
    }

    void approveRowByRow(const std::string& no)
    {
        const Value cost = Value::number("1999");
        std::vector<std::vector<std::string>> rows;
        m_db.run(m_readLines, {Value::of(no)}, [&rows](const bench::Row& r) {
            std::vector<std::string> l;
            for (int c = 0; c < 8; ++c)
                l.push_back(r.text(c) ? r.text(c) : "");
            rows.push_back(std::move(l));
        });
        for (auto it = rows.crbegin(); it != rows.crend(); ++it) {
            const std::vector<std::string>& l = *it;
            if (m_db.run(m_out, {Value::number(l[5]), Value::number(l[7]), Value::of(l[0]), Value::of(l[1]),
                                 Value::of(l[3]), Value::number(l[5])}) != 1)
                throw std::runtime_error("hand-written transfer found no stock");
            m_db.run(m_in, {Value::of(l[0]), Value::of(l[1]), Value::of(l[3]), Value::of(l[2]), Value::of(l[4]),
                            Value::number(l[5]), Value::number(l[6]), cost, Value::of("2024-03-12 00:00:00")});
        }
    }

    bench::NativeDb m_db;
    int m_header, m_line, m_serial, m_stamp, m_readLines = 0, m_out, m_in, m_confirm;
    bench::ApprovalOrder m_order{m_db, "DBD_ZB"};
};

// Stocks the phones of both forms (from `base` and `baseBase`) and fills a
// new transfer of 10,000 of the project's phones; untimed.
bool stockAndFillTransfer(Setup& setup, int base, int baseBase)
{
    stockPhones(setup.db, base);
    stockPhones(setup.db, baseBase);
    // The planner's statistics, as a shop's set has them once ANALYZE (or
    // PRAGMA optimize) has run, taken again as the stock grows.
    setup.db.exec(QStringLiteral("analyze"));
    setup.ui.clear();
    if (!newTransfer(setup.controller))
        return false;
    RecordSet& rs = setup.controller.document().lines();
    rs.appendRows(kTransferLines - rs.rowCount(), {});
    for (int i = 0; i < kTransferLines; ++i)
        fillTransferLine(rs, i, phoneSerial(base, i));
    return true;
}

// Saving and approving a filled transfer of 10,000 phones through
// BillController::approve (save first, then both stock sides) against the
// hand-written form above. Stocking the phones and filling the bill are not
// timed.
void transferSaveApprove10000(benchmark::State& state, DbKind kind)
{
    Setup setup(kind, stock::transferBill());
    bills::BillController& controller = setup.controller;
    TransferByHand byHand(bench::sharedAccountSet(kind).spec());
    static int run = 0;
    // One round: the project's save and approval and the hand-written form's.
    auto round = [&](double& project, double& hand) {
        const int base = ++run * 100000, baseBase = base + 50000;
        if (!stockAndFillTransfer(setup, base, baseBase))
            return false;
        if (!bench::timedStep(project, [&] { return controller.approve(); }))
            return false;
        const std::string no = "DBB" + std::to_string(run);
        hand = bench::timed([&] { byHand.saveAndApprove(no, baseBase); });
        return true;
    };
    timedRounds(state, setup.ui, round);
}

// Approving a transfer of 10,000 phones saved earlier and opened again, as
// the clerk approves a stored bill (BillController::approve: the checks, the
// stamp, the bill read back, both stock sides), against the hand-written
// form's approval alone. Stocking, filling, saving and opening are not timed.
void transferApproveSaved10000(benchmark::State& state, DbKind kind)
{
    Setup setup(kind, stock::transferBill());
    bills::BillController& controller = setup.controller;
    TransferByHand byHand(bench::sharedAccountSet(kind).spec());
    static int run = 0;
    auto round = [&](double& project, double& hand) {
        const int base = ++run * 100000 + 5000000, baseBase = base + 50000;
        if (!stockAndFillTransfer(setup, base, baseBase))
            return false;
        if (!controller.save(true))
            return false;
        const QString number = controller.document().number();
        controller.document().close();
        if (!controller.moveTo(number) || controller.document().lines().rowCount() != kTransferLines)
            return false;
        if (!bench::timedStep(project, [&] { return controller.approve(); }))
            return false;
        const std::string no = "DBS" + std::to_string(run);
        byHand.save(no, baseBase);
        hand = bench::timed([&] { byHand.approve(no); });
        return true;
    };
    timedRounds(state, setup.ui, round);
}

} // namespace

int main(int argc, char** argv)
{
    return bench::runBillBenchmarks(argc, argv, [](DbKind kind, const std::string& name) {
        benchmark::RegisterBenchmark(("SaveApprove50Lines/" + name).c_str(), saveAndApprove50, kind)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->MinTime(2.0);
        benchmark::RegisterBenchmark(("SaveApprove10000Imei/" + name).c_str(), saveApprove10000Imei, kind)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(3);
        benchmark::RegisterBenchmark(("TransferAppend10000/" + name).c_str(), transferAppend10000, kind)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(3);
        benchmark::RegisterBenchmark(("TransferSaveApprove10000/" + name).c_str(), transferSaveApprove10000, kind)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(3);
        benchmark::RegisterBenchmark(("TransferApproveSaved10000/" + name).c_str(), transferApproveSaved10000, kind)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(3);
    });
}
