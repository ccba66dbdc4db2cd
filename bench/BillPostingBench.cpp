// Saving and approving bills through the bill framework (store, controller,
// stock posting) against a hand-written baseline that does the same writes
// and reads over Qt SQL with every statement prepared once, on the same
// connection, in the same process. Each iteration runs both; the reported
// time is the project's, the counters give both and their ratio.
//
// SQLite always; PostgreSQL when LANCHUAN_TEST_PG names a server (as for the
// tests: "host=/tmp/dir port=55471 user=postgres").
#include "bills/BillController.h"
#include "bills/OpeningBills.h"
#include "stock/StockBills.h"
#include "core/LoginState.h"
#include "core/db/Database.h"
#include "PreparedSql.h"
#include "support/ScriptedInteraction.h"
#include "support/SeedRows.h"
#include "support/TestDatabase.h"
#include "support/TestHelpers.h"

#include <QCoreApplication>
#include <QSqlError>
#include <QSqlQuery>

#include <benchmark/benchmark.h>

#include <chrono>
#include <map>
#include <memory>
#include <stdexcept>

using namespace lc;
using lc::db::DbKind;

namespace {


LoginState clerk()
{
    return test::clerkWithBillRights({QStringLiteral("QCKCD"), QStringLiteral("DBD")});
}

// The hand-written side: Qt SQL on the project's connection, each statement
// prepared once.
class Baseline {
public:
    explicit Baseline(db::Database& db) : m_sql(db), m_pg(db.kind() == DbKind::PostgreSQL)
    {
        m_header = prepared("insert into QCKCD_ZB(ID,RQ,CKBM,ZDR,SH,ZY,ZSL,ZJE) values(?,?,?,?,'F',?,?,?)");
        m_line = prepared("insert into QCKCD_MX(ID,XH,SPBM,SPMC,SXBM,YSBM,YSMC,CHKH,SL,DJ,JE,DWBM) "
                          "values(?,?,?,?,?,?,?,?,?,?,?,?)");
        m_serial = prepared("update GG_LSH set LSH=? where YGBM=? and DJLX=? and RQ=?");
        m_stamp = prepared("update QCKCD_ZB set SH='T',SHR=? where ID=? and SH='F'");
        m_readHeader = prepared("select * from QCKCD_ZB where ID=?");
        m_readLines = prepared("select * from QCKCD_MX where ID=? order by XH");
        m_stock = prepared(
            "insert into KC_KCDTB(CKBM,SPBM,YSBM,CHKH,YSMC,SXBM,KCSL,KCJE,CBJJ,RKRQ,DWBM,DWMC) "
            "values(?,?,?,?,?,?,?,?,?,?,?,?) on conflict(CKBM,SPBM,YSBM,CHKH) do update set "
            "SXBM=excluded.SXBM,KCSL=KC_KCDTB.KCSL+excluded.KCSL,KCJE=KC_KCDTB.KCJE+excluded.KCJE,"
            "CBJJ=case when KC_KCDTB.KCSL+excluded.KCSL>0 then "
            "round((KC_KCDTB.KCJE+excluded.KCJE)/(KC_KCDTB.KCSL+excluded.KCSL),2) else KC_KCDTB.CBJJ end,"
            "RKRQ=excluded.RKRQ,DWBM=excluded.DWBM,DWMC=excluded.DWMC returning KCSL");
    }

    QVariant number(const char* text) const { return m_sql.number(QString::fromLatin1(text)); }

    struct Line {
        QString goods, name, attribute, colour, colourName, serial;
        QVariant quantity, price, amount;
    };

    // Header, lines and the number series in one transaction.
    void save(const QString& no, const QList<Line>& lines)
    {
        Decimal quantity, amount;
        for (const Line& l : lines) {
            quantity += Decimal::fromVariant(l.quantity);
            amount += Decimal::fromVariant(l.amount);
        }
        m_sql.begin();
        bind(m_header, {no, QStringLiteral("2024-03-12 00:00:00"), QStringLiteral("01"), QStringLiteral("张三"),
                        QStringLiteral("期初库存[%1]").arg(lines.first().name),
                        number(quantity.toString().toLatin1().constData()),
                        number(amount.toString().toLatin1().constData())});
        int xh = 0;
        for (const Line& l : lines)
            bind(m_line, {no, ++xh, l.goods, l.name, l.attribute, l.colour, l.colourName, l.serial, l.quantity,
                          l.price, l.amount, QStringLiteral("S01")});
        bind(m_serial, {1, QStringLiteral("001"), QStringLiteral("QCKCD"), QStringLiteral("2024-03-12")});
        m_sql.commit();
    }

    // The stamp, the stored header and lines read back, one stock upsert
    // per line.
    void approve(const QString& no)
    {
        m_sql.begin();
        bind(m_stamp, {QStringLiteral("张三"), no});
        if (m_stamp.numRowsAffected() != 1)
            throw std::runtime_error("baseline stamp missed");
        bind(m_readHeader, {no});
        while (m_readHeader.next()) {
        }
        bind(m_readLines, {no});
        QList<QVariantList> rows;
        const QSqlRecord r = m_readLines.record();
        const int spbm = r.indexOf(QStringLiteral("SPBM")), ysbm = r.indexOf(QStringLiteral("YSBM")),
                  ysmc = r.indexOf(QStringLiteral("YSMC")), chkh = r.indexOf(QStringLiteral("CHKH")),
                  sxbm = r.indexOf(QStringLiteral("SXBM")), sl = r.indexOf(QStringLiteral("SL")),
                  je = r.indexOf(QStringLiteral("JE")), dwbm = r.indexOf(QStringLiteral("DWBM"));
        while (m_readLines.next())
            rows.append({m_readLines.value(spbm), m_readLines.value(ysbm), m_readLines.value(ysmc),
                         m_readLines.value(chkh), m_readLines.value(sxbm), m_readLines.value(sl),
                         m_readLines.value(je), m_readLines.value(dwbm)});
        m_readLines.finish();
        for (const QVariantList& l : rows) {
            const double q = l[5].toDouble();
            const QVariant cost = m_pg ? QVariant(QString::number(l[6].toDouble() / q, 'f', 2))
                                       : QVariant(l[6].toDouble() / q);
            bind(m_stock, {QStringLiteral("01"), l[0], l[1], l[3], l[2], l[4], l[5], l[6], cost,
                           QStringLiteral("2024-03-12 00:00:00"), l[7], QString()});
            m_stock.finish();
        }
        m_sql.commit();
    }

private:
    QSqlQuery prepared(const char* sql) { return m_sql.prepared(sql); }
    static void bind(QSqlQuery& q, const QVariantList& values) { bench::PreparedSql::bind(q, values); }

    bench::PreparedSql m_sql;
    bool m_pg;
    QSqlQuery m_header, m_line, m_serial, m_stamp, m_readHeader, m_readLines, m_stock;
};

// Line `r` of an opening stock bill as the window fills it (the serial when
// the line has one).
void fillLine(RecordSet& rs, int r, const Baseline::Line& l, const Decimal& quantity, const Decimal& price)
{
    rs.setValue(r, QStringLiteral("SPBM"), l.goods);
    rs.setValue(r, QStringLiteral("SPMC"), l.name);
    rs.setValue(r, QStringLiteral("SXBM"), l.attribute);
    rs.setValue(r, QStringLiteral("YSBM"), l.colour);
    rs.setValue(r, QStringLiteral("YSMC"), l.colourName);
    if (!l.serial.isEmpty())
        rs.setValue(r, QStringLiteral("CHKH"), l.serial);
    rs.setValue(r, QStringLiteral("SL"), QVariant::fromValue(quantity));
    rs.setValue(r, QStringLiteral("DJ"), QVariant::fromValue(price));
    rs.setValue(r, QStringLiteral("DWBM"), QStringLiteral("S01"));
}

// What both cases use: the kind's account set, a clerk, the controller and
// the baseline on the same connection.
struct Setup {
    explicit Setup(DbKind kind, const bills::BillDescriptor& kindOfBill = bills::openingStockBill())
        : db(bench::sharedAccountSet(kind).db()), controller(db, login, ui, kindOfBill), baseline(db)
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
    QList<Baseline::Line> lines;
    for (int i = 0; i < 50; ++i)
        lines.append({QStringLiteral("G%1").arg(i, 3, 10, QLatin1Char('0')), QStringLiteral("配件%1").arg(i),
                      QStringLiteral("P"), QStringLiteral("01"), QStringLiteral("黑色"), QStringLiteral(""),
                      baseline.number("3"), baseline.number("12.5"), baseline.number("37.5")});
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
        for (int i = 0; i < lines.size(); ++i) {
            if (i > 0)
                rs.appendRow();
            fillLine(rs, i, lines[i], Decimal(3), Decimal::fromString(u"12.5"));
        }
        double p = 0;
        if (!bench::timedStep(p, [&] { return controller.save(true) && controller.approve(); })) {
            state.SkipWithError(ui.lastText().toStdString().c_str());
            return;
        }
        const QString no = QStringLiteral("BASE%1").arg(++bill);
        times.add(state, p, bench::timed([&] {
                      baseline.save(no, lines);
                      baseline.approve(no);
                  }));
    }
    times.report(state, "ms", 1000);
    state.counters["project_bills_per_s"] = double(state.iterations()) / times.project;
    state.counters["baseline_bills_per_s"] = double(state.iterations()) / times.hand;
}

// The careful programmer's set-based form of saving and approving an opening
// stock bill: header, lines in multi-row inserts of 500 (the full chunk's
// statement prepared once) and the number series in one transaction; then
// the stamp, the header read back, one upsert of every stock row straight
// from the stored lines and one query for a serial now in stock twice.
class SetBased {
public:
    static constexpr int kChunk = 500;
    explicit SetBased(db::Database& db) : m_sql(db)
    {
        m_header = m_sql.prepared("insert into QCKCD_ZB(ID,RQ,CKBM,ZDR,SH,ZY,ZSL,ZJE) values(?,?,?,?,'F',?,?,?)");
        QByteArray lines = "insert into QCKCD_MX(ID,XH,SPBM,SPMC,SXBM,YSBM,YSMC,CHKH,SL,DJ,JE,DWBM) values";
        for (int i = 0; i < kChunk; ++i)
            lines += i ? ",(?,?,?,?,?,?,?,?,?,?,?,?)" : "(?,?,?,?,?,?,?,?,?,?,?,?)";
        m_lines = m_sql.prepared(lines.constData());
        m_serial = m_sql.prepared("update GG_LSH set LSH=? where YGBM=? and DJLX=? and RQ=?");
        m_stamp = m_sql.prepared("update QCKCD_ZB set SH='T',SHR=? where ID=? and SH='F'");
        m_readHeader = m_sql.prepared("select * from QCKCD_ZB where ID=?");
        m_stock = m_sql.prepared(
            QByteArray("insert into KC_KCDTB(CKBM,SPBM,YSBM,CHKH,YSMC,SXBM,KCSL,KCJE,CBJJ,RKRQ,DWBM,DWMC) "
                       "select ?,SPBM,YSBM,CHKH,YSMC,SXBM,SL,JE,round(JE/SL,2),?,DWBM,'' from QCKCD_MX where ID=? and SL<>0 on conflict(CKBM,SPBM,YSBM,CHKH) do update set "
                        "SXBM=excluded.SXBM,KCSL=KC_KCDTB.KCSL+excluded.KCSL,KCJE=KC_KCDTB.KCJE+excluded.KCJE,"
                        "CBJJ=case when KC_KCDTB.KCSL+excluded.KCSL>0 then "
                        "round((KC_KCDTB.KCJE+excluded.KCJE)/(KC_KCDTB.KCSL+excluded.KCSL),2) else KC_KCDTB.CBJJ end,"
                        "RKRQ=excluded.RKRQ,DWBM=excluded.DWBM,DWMC=excluded.DWMC")
                .constData());
        m_repeats = m_sql.prepared("select 1 from KC_KCDTB k join QCKCD_MX m on k.SPBM=m.SPBM and k.CHKH=m.CHKH "
                                   "where m.ID=? and k.KCSL>0 group by k.SPBM,k.CHKH having sum(k.KCSL)>1");
    }

    void save(const QString& no, const QList<Baseline::Line>& lines)
    {
        Decimal quantity, amount;
        for (const Baseline::Line& l : lines) {
            quantity += Decimal::fromVariant(l.quantity);
            amount += Decimal::fromVariant(l.amount);
        }
        m_sql.begin();
        bench::PreparedSql::bind(m_header, {no, QStringLiteral("2024-03-12 00:00:00"), QStringLiteral("01"),
                                            QStringLiteral("张三"), QStringLiteral("期初库存[%1]").arg(lines.first().name),
                                            m_sql.number(quantity.toString()), m_sql.number(amount.toString())});
        QVariantList values;
        auto flush = [&](QSqlQuery& q) {
            bench::PreparedSql::bind(q, values);
            q.finish();
            values.clear();
        };
        int xh = 0;
        const int full = int(lines.size()) / kChunk * kChunk;
        for (const Baseline::Line& l : lines) {
            values << no << ++xh << l.goods << l.name << l.attribute << l.colour << l.colourName << l.serial
                   << l.quantity << l.price << l.amount << QStringLiteral("S01");
            if (xh <= full && xh % kChunk == 0)
                flush(m_lines);
        }
        if (!values.isEmpty()) { // the rest in one statement of its own size
            QByteArray sql = "insert into QCKCD_MX(ID,XH,SPBM,SPMC,SXBM,YSBM,YSMC,CHKH,SL,DJ,JE,DWBM) values";
            for (int i = 0; i < values.size() / 12; ++i)
                sql += i ? ",(?,?,?,?,?,?,?,?,?,?,?,?)" : "(?,?,?,?,?,?,?,?,?,?,?,?)";
            QSqlQuery rest = m_sql.prepared(sql.constData());
            flush(rest);
        }
        bench::PreparedSql::bind(m_serial, {1, QStringLiteral("001"), QStringLiteral("QCKCD"), QStringLiteral("2024-03-12")});
        m_sql.commit();
    }

    void approve(const QString& no)
    {
        m_sql.begin();
        bench::PreparedSql::bind(m_stamp, {QStringLiteral("张三"), no});
        if (m_stamp.numRowsAffected() != 1)
            throw std::runtime_error("set-based stamp missed");
        bench::PreparedSql::bind(m_readHeader, {no});
        while (m_readHeader.next()) {
        }
        bench::PreparedSql::bind(m_stock, {QStringLiteral("01"), QStringLiteral("2024-03-12 00:00:00"), no});
        m_stock.finish();
        bench::PreparedSql::bind(m_repeats, {no});
        if (m_repeats.next())
            throw std::runtime_error("set-based posting repeated a serial");
        m_repeats.finish();
        m_sql.commit();
    }

private:
    bench::PreparedSql m_sql;
    QSqlQuery m_header, m_lines, m_serial, m_stamp, m_readHeader, m_stock, m_repeats;
};

// 10,000 phones of one goods, one IMEI each (quantity 1, distinct serials
// per run).
QList<Baseline::Line> imeiLines(Baseline& baseline, int run)
{
    QList<Baseline::Line> out;
    out.reserve(10000);
    for (int i = 0; i < 10000; ++i)
        out.append({QStringLiteral("PHONE1"), QStringLiteral("手机"), QStringLiteral("S"), QStringLiteral("01"),
                    QStringLiteral("黑色"),
                    QStringLiteral("86%1%2").arg(run, 5, 10, QLatin1Char('0')).arg(i, 8, 10, QLatin1Char('0')),
                    baseline.number("1"), baseline.number("1999"), baseline.number("1999")});
    return out;
}

// Runs `round(project, hand)` (seconds of each side; false when the project
// failed, its message the last one shown) once untimed (a fresh server first
// makes its log files and fills its caches) and then once per iteration, and
// reports both times in seconds and their ratio.
template <typename Round>
void timedRounds(benchmark::State& state, const test::ScriptedInteraction& ui, Round&& round)
{
    bench::PairedTimes times;
    double p = 0, h = 0;
    if (!round(p, h)) {
        state.SkipWithError(ui.lastText().toStdString().c_str());
        return;
    }
    for (auto _ : state) {
        if (!round(p, h)) {
            state.SkipWithError(ui.lastText().toStdString().c_str());
            return;
        }
        times.add(state, p, h);
    }
    times.report(state, "s", 1);
}

// Saving and approving a new bill of 10,000 phones as the window's 审核 does:
// BillController::approve on the unsaved, filled bill saves it first (checks,
// store) and then approves it (stamp, reload, stock posting). Filling the
// bill is not timed. The baseline is the set-based form above.
void saveApprove10000Imei(benchmark::State& state, DbKind kind)
{
    Setup setup(kind);
    test::ScriptedInteraction& ui = setup.ui;
    bills::BillController& controller = setup.controller;
    SetBased setBased(setup.db);
    static int run = 0;
    // One round: the project's save and approval and the baseline's.
    auto round = [&](double& project, double& hand) {
        ++run;
        const QList<Baseline::Line> lines = imeiLines(setup.baseline, run);
        ui.clear();
        if (!controller.newBill())
            return false;
        RecordSet& rs = controller.document().lines();
        const Decimal one(1), price = Decimal::fromString(u"1999");
        rs.appendRows(int(lines.size()) - rs.rowCount(), {});
        for (int i = 0; i < lines.size(); ++i)
            fillLine(rs, i, lines[i], one, price);
        if (!bench::timedStep(project, [&] { return controller.approve(); }))
            return false;
        const QString baseNo = QStringLiteral("IMEIB%1").arg(run);
        const QList<Baseline::Line> baseLines = imeiLines(setup.baseline, 50000 + run);
        hand = bench::timed([&] {
            setBased.save(baseNo, baseLines);
            setBased.approve(baseNo);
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

// The hand-written row-by-row form of saving and approving a transfer: one
// prepared insert per line, then per line an update of the sending stock
// row and an upsert of the receiving one (statements prepared once).
class TransferRowByRow {
public:
    explicit TransferRowByRow(db::Database& db) : m_sql(db)
    {
        m_header = m_sql.prepared("insert into DBD_ZB(ID,RQ,DCCKBM,DRCKBM,BMBM,JBRBM,ZDR,SH,QR,ZY,ZSL,ZJE,ZCB,ZCE) "
                                  "values(?,?,'01','02','01','001',?,'F','F',?,?,?,?,?)");
        m_line = m_sql.prepared("insert into DBD_MX(ID,XH,SPBM,SPMC,SXBM,YSBM,YSMC,CHKH,SL,CBJJ,DJ,JE,DBCB,DBCE) "
                                "values(?,?,'PHONE1','手机','S','01','黑色',?,1,?,?,?,?,0)");
        m_serial = m_sql.prepared("update GG_LSH set LSH=? where YGBM=? and DJLX=? and RQ=?");
        m_stamp = m_sql.prepared("update DBD_ZB set SH='T',SHR=? where ID=? and SH='F'");
        m_readLines = m_sql.prepared("select SPBM,YSBM,YSMC,CHKH,SXBM,SL,JE,DBCB from DBD_MX where ID=? order by XH");
        m_out = m_sql.prepared("update KC_KCDTB set KCSL=KCSL-?,KCJE=KCJE-? where CKBM='01' and SPBM=? and YSBM=? "
                               "and CHKH=? and KCSL>=?");
        m_in = m_sql.prepared(
            "insert into KC_KCDTB(CKBM,SPBM,YSBM,CHKH,YSMC,SXBM,KCSL,KCJE,CBJJ,DBRQ) values('02',?,?,?,?,?,?,?,?,?) "
            "on conflict(CKBM,SPBM,YSBM,CHKH) do update set KCSL=KC_KCDTB.KCSL+excluded.KCSL,"
            "KCJE=KC_KCDTB.KCJE+excluded.KCJE,CBJJ=excluded.CBJJ,DBRQ=excluded.DBRQ");
        m_confirm = m_sql.prepared("update DBD_ZB set QR='T' where ID=?");
    }

    void saveAndApprove(const QString& no, int base)
    {
        const QVariant cost = m_sql.number(QStringLiteral("1999"));
        const QString total = QString::number(1999LL * kTransferLines);
        m_sql.begin();
        bench::PreparedSql::bind(m_header, {no, QStringLiteral("2024-03-12 00:00:00"), QStringLiteral("张三"),
                                            QStringLiteral("调拨[手机]"), m_sql.number(QString::number(kTransferLines)),
                                            m_sql.number(total), m_sql.number(total), m_sql.number(QStringLiteral("0"))});
        for (int i = 0; i < kTransferLines; ++i)
            bench::PreparedSql::bind(m_line, {no, i + 1, phoneSerial(base, i), cost, cost, cost, cost});
        bench::PreparedSql::bind(m_serial, {1, QStringLiteral("001"), QStringLiteral("DBD"), QStringLiteral("2024-03-12")});
        m_sql.commit();

        m_sql.begin();
        bench::PreparedSql::bind(m_stamp, {QStringLiteral("张三"), no});
        if (m_stamp.numRowsAffected() != 1)
            throw std::runtime_error("row-by-row stamp missed");
        bench::PreparedSql::bind(m_readLines, {no});
        QList<QVariantList> rows;
        while (m_readLines.next()) {
            QVariantList r;
            for (int c = 0; c < 8; ++c)
                r << m_readLines.value(c);
            rows << r;
        }
        m_readLines.finish();
        for (auto it = rows.crbegin(); it != rows.crend(); ++it) {
            const QVariantList& l = *it;
            bench::PreparedSql::bind(m_out, {l[5], l[7], l[0], l[1], l[3], l[5]});
            if (m_out.numRowsAffected() != 1)
                throw std::runtime_error("row-by-row transfer found no stock");
            bench::PreparedSql::bind(m_in, {l[0], l[1], l[3], l[2], l[4], l[5], l[6], cost,
                                            QStringLiteral("2024-03-12 00:00:00")});
            m_in.finish();
        }
        bench::PreparedSql::bind(m_confirm, {no});
        m_sql.commit();
    }

private:
    bench::PreparedSql m_sql;
    QSqlQuery m_header, m_line, m_serial, m_stamp, m_readLines, m_out, m_in, m_confirm;
};

// Saving and approving a filled transfer of 10,000 phones through
// BillController::approve (save first, then both stock sides) against the
// row-by-row form above. Stocking the phones and filling the bill are not
// timed.
void transferSaveApprove10000(benchmark::State& state, DbKind kind)
{
    Setup setup(kind, stock::transferBill());
    db::Database& db = setup.db;
    test::ScriptedInteraction& ui = setup.ui;
    bills::BillController& controller = setup.controller;
    TransferRowByRow rowByRow(db);
    static int run = 0;
    // One round: the project's save and approval and the row-by-row form's.
    auto round = [&](double& project, double& hand) {
        const int base = ++run * 100000, baseBase = base + 50000;
        stockPhones(db, base);
        stockPhones(db, baseBase);
        ui.clear();
        if (!newTransfer(controller))
            return false;
        RecordSet& rs = controller.document().lines();
        rs.appendRows(kTransferLines - rs.rowCount(), {});
        for (int i = 0; i < kTransferLines; ++i)
            fillTransferLine(rs, i, phoneSerial(base, i));
        if (!bench::timedStep(project, [&] { return controller.approve(); }))
            return false;
        const QString no = QStringLiteral("DBB%1").arg(run);
        hand = bench::timed([&] { rowByRow.saveAndApprove(no, baseBase); });
        return true;
    };
    timedRounds(state, ui, round);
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
    });
}
