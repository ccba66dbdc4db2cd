// Record sets and the grid: lines appended with the grid attached (an
// offscreen window) against the same appends with the grid detached; and
// 10,000 IMEIs turned into lines of an opening stock bill by the bill's
// GUI-free rule (spreadSerialNumbers, with the kind's line hooks and the
// totals after it) against hand-written line structs; and 2,000 imported
// lines completed by the line entry service (goods fields, colour, price,
// totals) against a hand-written loop over one prepared statement.
#include "BenchDatabases.h"

#include "bills/BillDocument.h"
#include "bills/BillTotals.h"
#include "bills/LineEntry.h"
#include "bills/OpeningBills.h"
#include "bills/SerialLines.h"
#include "core/LoginState.h"
#include "core/RecordSet.h"
#include "core/forms/DataGrid.h"

#include <QApplication>
#include <QElapsedTimer>

#include <malloc.h>

#include <benchmark/benchmark.h>

#include <vector>

using namespace lc;

namespace {

RecordField field(const char* name, FieldType type, int scale = -1)
{
    RecordField f;
    f.name = QString::fromLatin1(name);
    f.label = f.name;
    f.type = type;
    f.scale = scale;
    return f;
}

void defineLines(RecordSet& set)
{
    set.defineField(field("XH", FieldType::Integer));
    set.defineField(field("SPBM", FieldType::Text));
    set.defineField(field("SPMC", FieldType::Text));
    set.defineField(field("CHKH", FieldType::Text));
    set.defineField(field("SL", FieldType::Decimal, 2));
    set.defineField(field("DJ", FieldType::Decimal, 2));
    set.defineField(field("JE", FieldType::Decimal, 2));
    set.defineField(field("ZP", FieldType::Flag));
}

// Appends `rows` filled lines in one batch.
void appendLines(RecordSet& set, int rows)
{
    const QVariant name = QStringLiteral("华为 Mate 60 Pro");
    const QVariant price = QVariant::fromValue(Decimal::fromString(u"5999.00"));
    const QVariant one = QVariant::fromValue(Decimal(1));
    set.appendRows(rows, [&](RecordSet& s, int r, int i) {
        s.setValue(r, 0, qint64(r + 1));
        s.setValue(r, 1, QStringLiteral("0101%1").arg(i % 10000, 4, 10, QChar(u'0')));
        s.setValue(r, 2, name);
        s.setValue(r, 3, QStringLiteral("86%1").arg(i, 13, 10, QChar(u'0')));
        s.setValue(r, 4, one);
        s.setValue(r, 5, price);
        s.setValue(r, 6, price);
        s.setValue(r, 7, QStringLiteral("F"));
    });
}

void BM_GridAppend(benchmark::State& state)
{
    const int rows = int(state.range(0));
    RecordSet set;
    defineLines(set);
    set.openEmpty();
    DataGrid grid;
    grid.setRecordSet(&set);
    grid.setGridFooter(QStringLiteral("SPBM"), {QStringLiteral("SL"), QStringLiteral("JE")});
    grid.setFrozenColumns(2);
    grid.resize(1000, 700);
    grid.show();
    QApplication::processEvents();
    double attached = 0;
    double detached = 0;
    QElapsedTimer t;
    // Both timed runs start from a set that held the rows before (the
    // allocator holds their memory): otherwise the first attached run alone
    // pays for fresh pages, which weighed more than the grid itself. The
    // allocator keeps what is freed for the whole case: otherwise it gave
    // the heap's top back to the system whenever the rows and the views'
    // row titles were freed in the order that allowed it (reopening the set
    // with the grid attached did), and the attached run alone took some
    // 1,800 page faults (7 MB of fresh pages) each time, whose cost grows
    // with the machine's load.
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    appendLines(set, rows);
    for (auto _ : state) {
        set.openEmpty();
        QApplication::processEvents(); // the reset laid out and painted, not timed
        t.start();
        appendLines(set, rows);
        QApplication::processEvents(); // the grid lays out and paints the batch
        attached += t.nsecsElapsed() / 1e9;

        grid.setRecordSet(nullptr);
        set.openEmpty();
        t.start();
        appendLines(set, rows);
        detached += t.nsecsElapsed() / 1e9;
        grid.setRecordSet(&set);
        QApplication::processEvents();
    }
    mallopt(M_TRIM_THRESHOLD, 128 * 1024); // glibc's default again
    const double n = double(state.iterations());
    state.counters["attached_rows_per_s"] = rows * n / attached;
    state.counters["detached_rows_per_s"] = rows * n / detached;
    state.counters["ratio"] = attached / detached;
}
BENCHMARK(BM_GridAppend)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// 10,000 IMEIs on one opening stock bill.
void BM_SerialLines(benchmark::State& state)
{
    const int count = int(state.range(0));
    db::Database* db = bench::benchAccountSet(db::DbKind::SQLite);
    if (!db) {
        state.SkipWithError("no account set");
        return;
    }
    SilentInteraction ui;
    LoginState login;
    bills::BillDocument doc(bills::openingStockBill(), &ui);
    doc.header().open(*db, QStringLiteral("select * from QCKCD_ZB where 1=0"));
    doc.header().appendRow();
    doc.header().acceptChanges();
    bills::openingStockBill().attachHooks(doc, *db, login, ui);
    QStringList numbers;
    for (int i = 0; i < count; ++i)
        numbers << QStringLiteral("86012345%1").arg(i, 7, 10, QChar(u'0'));
    const auto startLine = [&] {
        RecordSet& lines = doc.lines();
        lines.open(*db, QStringLiteral("select * from QCKCD_MX where 1=0"));
        const int r = lines.appendRow();
        lines.setValue(r, QStringLiteral("SPBM"), QStringLiteral("01010001"));
        lines.setValue(r, QStringLiteral("SPMC"), QStringLiteral("华为 Mate 60 Pro"));
        lines.setValue(r, QStringLiteral("PZMC"), QStringLiteral("12+512G"));
        lines.setValue(r, QStringLiteral("CDMC"), QStringLiteral("深圳"));
        lines.setValue(r, QStringLiteral("SXBM"), QStringLiteral("S"));
        lines.setValue(r, QStringLiteral("SXMC"), QStringLiteral("手机"));
        lines.setValue(r, QStringLiteral("JLDW"), QStringLiteral("台"));
        lines.setValue(r, QStringLiteral("DWBM"), QStringLiteral("0001"));
        lines.setValue(r, QStringLiteral("DWMC"), QStringLiteral("华为深圳供应商"));
        lines.setText(r, QStringLiteral("DJ"), QStringLiteral("5999"));
        lines.setText(r, QStringLiteral("SL"), QStringLiteral("1"));
    };

    // By hand: one struct per line, the pattern copied, the total summed.
    struct Line {
        std::vector<QVariant> values;
        QString chkh;
        Decimal sl;
        Decimal je;
    };
    double project = 0;
    double baseline = 0;
    QElapsedTimer t;
    for (auto _ : state) {
        startLine();
        t.start();
        bills::spreadSerialNumbers(doc, 0, numbers);
        bills::recalcBillTotals(doc, &ui);
        project += t.nsecsElapsed() / 1e9;

        t.start();
        std::vector<QVariant> pattern;
        for (int f = 0; f < doc.lines().fieldCount(); ++f)
            pattern.push_back(doc.lines().row(0).value(f));
        const Decimal price = Decimal::fromString(u"5999");
        std::vector<Line> lines;
        lines.reserve(size_t(count));
        Decimal total;
        for (const QString& n : std::as_const(numbers)) {
            lines.push_back(Line{pattern, n, Decimal(1), price});
            total += lines.back().je;
        }
        benchmark::DoNotOptimize(total);
        baseline += t.nsecsElapsed() / 1e9;
    }
    if (doc.lines().rowCount() != count)
        state.SkipWithError("wrong number of lines");
    const double n = double(state.iterations());
    state.counters["lines"] = doc.lines().rowCount();
    state.counters["project_s"] = project / n;
    state.counters["baseline_s"] = baseline / n;
    state.counters["ratio"] = project / baseline;
}
BENCHMARK(BM_SerialLines)->Arg(10000)->Unit(benchmark::kMillisecond);

// 2,000 imported lines of 200 goods completed from the goods and colours.
void BM_ImportCompletion(benchmark::State& state)
{
    const int count = int(state.range(0));
    db::Database* db = bench::benchAccountSet(db::DbKind::SQLite);
    if (!db) {
        state.SkipWithError("no account set");
        return;
    }
    constexpr int kGoods = 200;
    db->exec(QStringLiteral("delete from BM_SP where BM like 'BI%'"));
    db->exec(QStringLiteral("delete from BM_YS where BM='BI'"));
    db->insertRow(QStringLiteral("BM_YS"), {{QStringLiteral("BM"), QStringLiteral("BI")},
                                            {QStringLiteral("MC"), QStringLiteral("基准黑")},
                                            {QStringLiteral("QY_FLAG"), QStringLiteral("T")}});
    for (int i = 0; i < kGoods; ++i)
        db->insertRow(QStringLiteral("BM_SP"), {{QStringLiteral("BM"), QStringLiteral("BI%1").arg(i, 4, 10, QChar(u'0'))},
                                                {QStringLiteral("LB"), QStringLiteral("01")},
                                                {QStringLiteral("MC"), QStringLiteral("华为 Mate 60 Pro")},
                                                {QStringLiteral("PZMC"), QStringLiteral("12+512G")},
                                                {QStringLiteral("CDMC"), QStringLiteral("深圳")},
                                                {QStringLiteral("SXBM"), QStringLiteral("S")},
                                                {QStringLiteral("SXMC"), QStringLiteral("手机")},
                                                {QStringLiteral("JLDW"), QStringLiteral("台")},
                                                {QStringLiteral("JJ"), QVariant::fromValue(Decimal(5999))},
                                                {QStringLiteral("QY_FLAG"), QStringLiteral("T")}});
    SilentInteraction ui;
    LoginState login;
    bills::BillDocument doc(bills::openingStockBill(), &ui);
    doc.header().open(*db, QStringLiteral("select * from QCKCD_ZB where 1=0"));
    doc.header().appendRow();
    doc.header().setValue(0, QStringLiteral("SH"), QStringLiteral("F"));
    bills::openingStockBill().attachHooks(doc, *db, login, ui);
    bills::LineEntry entry(*db, login, ui, doc);
    const auto importedLines = [&] {
        RecordSet& lines = doc.lines();
        lines.open(*db, QStringLiteral("select * from QCKCD_MX where 1=0"));
        bills::BillDocument::RecalcGuard quiet(doc);
        lines.appendRows(count, [&](RecordSet& set, int r, int i) {
            set.setValue(r, QStringLiteral("SPBM"), QStringLiteral("BI%1").arg(i % kGoods, 4, 10, QChar(u'0')));
            set.setValue(r, QStringLiteral("YSMC"), QStringLiteral("基准黑"));
            set.setValue(r, QStringLiteral("SL"), qint64(1));
        });
    };

    // By hand: one prepared goods statement per line into plain structs.
    struct Line {
        QString spbm, spmc, pzmc, cdmc, sxbm, sxmc, jldw, ysbm;
        Decimal sl, dj, je;
    };
    double project = 0;
    double baseline = 0;
    QElapsedTimer t;
    for (auto _ : state) {
        importedLines();
        t.start();
        entry.completeImported(0);
        project += t.nsecsElapsed() / 1e9;

        t.start();
        std::vector<Line> lines(static_cast<size_t>(count));
        Decimal total;
        for (int i = 0; i < count; ++i) {
            Line& l = lines[size_t(i)];
            l.spbm = QStringLiteral("BI%1").arg(i % kGoods, 4, 10, QChar(u'0'));
            l.sl = Decimal(1);
            db::Query g = db->query(QStringLiteral("select * from BM_SP where BM=?"), {l.spbm});
            if (g.next()) {
                l.spmc = g.text(QStringLiteral("MC"));
                l.pzmc = g.text(QStringLiteral("PZMC"));
                l.cdmc = g.text(QStringLiteral("CDMC"));
                l.sxbm = g.text(QStringLiteral("SXBM"));
                l.sxmc = g.text(QStringLiteral("SXMC"));
                l.jldw = g.text(QStringLiteral("JLDW"));
                l.dj = g.decimal(QStringLiteral("JJ"));
            }
            db::Query c = db->query(QStringLiteral("select BM from BM_YS where MC=?"), {QStringLiteral("基准黑")});
            if (c.next())
                l.ysbm = c.text(QStringLiteral("BM"));
            l.je = l.sl * l.dj;
            total += l.je;
        }
        benchmark::DoNotOptimize(total);
        baseline += t.nsecsElapsed() / 1e9;
    }
    if (doc.lines().row(count - 1).text(QStringLiteral("YSBM")) != QLatin1String("BI"))
        state.SkipWithError("lines not completed");
    const double n = double(state.iterations());
    state.counters["lines"] = count;
    state.counters["project_s"] = project / n;
    state.counters["baseline_s"] = baseline / n;
    state.counters["ratio"] = project / baseline;
}
BENCHMARK(BM_ImportCompletion)->Arg(2000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    bench::dropBenchAccountSet();
    return 0;
}
