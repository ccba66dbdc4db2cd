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
#include "core/LoginState.h"
#include "core/db/Database.h"
#include "PreparedSql.h"
#include "support/ScriptedInteraction.h"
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
    return test::clerkWithBillRights({QStringLiteral("QCKCD")});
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

// What both cases use: the kind's account set, a clerk, the controller and
// the baseline on the same connection.
struct Setup {
    explicit Setup(DbKind kind)
        : db(bench::sharedAccountSet(kind).db()), controller(db, login, ui, bills::openingStockBill()), baseline(db)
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
            const Baseline::Line& l = lines[i];
            rs.setValue(i, QStringLiteral("SPBM"), l.goods);
            rs.setValue(i, QStringLiteral("SPMC"), l.name);
            rs.setValue(i, QStringLiteral("SXBM"), l.attribute);
            rs.setValue(i, QStringLiteral("YSBM"), l.colour);
            rs.setValue(i, QStringLiteral("YSMC"), l.colourName);
            rs.setValue(i, QStringLiteral("SL"), QVariant::fromValue(Decimal(3)));
            rs.setValue(i, QStringLiteral("DJ"), QVariant::fromValue(Decimal::fromString(u"12.5")));
            rs.setValue(i, QStringLiteral("DWBM"), QStringLiteral("S01"));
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

// Approve a saved bill of 10,000 phones, one IMEI each (quantity 1, distinct
// serials). Saving and opening the bill are not timed.
void approve10000Imei(benchmark::State& state, DbKind kind)
{
    Setup setup(kind);
    test::ScriptedInteraction& ui = setup.ui;
    bills::BillController& controller = setup.controller;
    Baseline& baseline = setup.baseline;
    auto imeiLines = [&](int run) {
        QList<Baseline::Line> out;
        out.reserve(10000);
        for (int i = 0; i < 10000; ++i)
            out.append({QStringLiteral("PHONE1"), QStringLiteral("手机"), QStringLiteral("S"), QStringLiteral("01"),
                        QStringLiteral("黑色"), QStringLiteral("86%1%2").arg(run, 5, 10, QLatin1Char('0')).arg(i, 8, 10, QLatin1Char('0')),
                        baseline.number("1"), baseline.number("1999"), baseline.number("1999")});
        return out;
    };
    bench::PairedTimes times;
    static int run = 0;
    for (auto _ : state) {
        const QString no = QStringLiteral("IMEI%1").arg(++run);
        baseline.save(no, imeiLines(run));
        controller.loadBill(no);
        ui.clear();
        double p = 0;
        if (!bench::timedStep(p, [&] { return controller.approve(); })) {
            state.SkipWithError(ui.lastText().toStdString().c_str());
            return;
        }
        const QString baseNo = QStringLiteral("IMEIB%1").arg(run);
        baseline.save(baseNo, imeiLines(50000 + run));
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
