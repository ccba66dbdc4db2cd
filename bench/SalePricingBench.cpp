// Pricing a 50-line sale against 100,000 goods through the sale pricing
// engine (goods, special price, store price and the stock row looked up per
// line, the line filled and recalculated, the promotions and totals after
// every line, the settlement check at the end) against a hand-written
// baseline that reads the same rows over the databases' own client libraries
// (NativeSql.h: its own connection, every statement prepared once) and does
// the same arithmetic in plain structures, in the same process. Each iteration runs both; the
// reported time is the project's, the counters give lines per second of both
// and the ratio of the times (project / baseline).
//
// SQLite always; PostgreSQL when LANCHUAN_TEST_PG names a server.
#include "bills/BillDocument.h"
#include "bills/SalePricing.h"
#include "core/LoginState.h"
#include "core/db/Database.h"
#include "core/db/Transaction.h"
#include "support/ScriptedInteraction.h"
#include "support/TestDatabase.h"
#include "NativeSql.h"
#include "engines/LinePricing.h"

#include <QCoreApplication>
#include <QDateTime>

#include <benchmark/benchmark.h>

#include <chrono>
#include <map>
#include <memory>
#include <stdexcept>

using namespace lc;
using lc::db::DbKind;
using lc::bench::Value;

namespace {

using Clock = std::chrono::steady_clock;

// Raising kLines past 50 makes the i * 1999 step in lineGoods() wrap round this count; the codes
// would stay distinct, since 1999 and 100000 share no factor.
constexpr int kGoods = 100000;
constexpr int kLines = 50;
// Baseline::price() passes this day as the literal "2024-03-12 00:00:00", so the two must be
// changed together.
const QDate kToday(2024, 3, 12);

double secondsSince(Clock::time_point t0)
{
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

// Kept between calls because the benchmark library calls priceSale() several times while it
// settles the iteration count. pricedSet() fills an entry on first use and main() clears the map.
std::map<DbKind, std::unique_ptr<test::TestAccountSet>> g_sets;

// The goods of line i, spread over the whole list.
QString lineGoods(int i)
{
    return QStringLiteral("G%1").arg((i * 1999) % kGoods + 1);
}

// 100,000 goods (every tenth with a gift promotion, every tenth with the
// tiered one), store prices and stock rows for some, approved special
// prices for others; filled once per database.
db::Database& pricedSet(DbKind kind)
{
    // A reference into the map: operator[] creates a null entry, and the assignment below fills
    // that same entry.
    auto& set = g_sets[kind];
    if (set)
        return set->db();
    set = std::make_unique<test::TestAccountSet>(kind);
    db::Database& d = set->db();
    db::Transaction tr(d);
    for (const char* t : {"BM_SP", "SP_PRICE", "TJD_ZB", "TJD_MX", "BM_ZPCX", "KC_KCDTB", "BM_WLDW"})
        d.exec(QStringLiteral("delete from ") + QString::fromLatin1(t));
    // Prices repeat every 500 goods. G1 gets LSJ 11 and JJ 4, G2000 gets LSJ 10 and JJ 3. Goods
    // ending in neither 0 nor 1 get a null ZPCX, as the case has no else.
    d.exec(QStringLiteral("insert into BM_SP(BM,MC,LB,QY_FLAG,SXBM,JLDW,LSJ,HYJ,PFJ,JJ,ZPCX,JF_FLAG,DZ_FLAG,ZP_FLAG) "
                          "with recursive n(i) as (select 1 union all select i+1 from n where i<%1) "
                          "select 'G'||i,'商品'||i,'01','T','P','个',(i%500)+10,(i%500)+8,(i%500)+6,(i%500)+3,"
                          "case when i%10=0 then 'P01' when i%10=1 then 'Z01' end,'T','T','F' from n")
               .arg(kGoods));
    // JJ 4 to 6 means i%500 is 1 to 3, so 600 goods get a store price one below LSJ. Of the sale's
    // goods only G1 is among them.
    d.exec(QStringLiteral("insert into SP_PRICE(CKBM,SPBM,LSJ) select '01',BM,LSJ-1 from BM_SP where LB='01' and "
                          "(JJ=4 or JJ=5 or JJ=6)"));
    // One row per goods, which is what the baseline needs to take colour and cost from stock. JJ
    // below 100 covers 19,400 goods, among them G1 and G2000 of the sale.
    d.exec(QStringLiteral("insert into KC_KCDTB(CKBM,SPBM,YSBM,CHKH,YSMC,KCSL,CBJJ,DWBM,DWMC) select '01',BM,'001','',"
                          "'黑色',5,JJ,'S1','供货商' from BM_SP where JJ<100"));
    const QDateTime from(kToday.addDays(-30), QTime(0, 0)), to(kToday.addDays(30), QTime(0, 0));
    // Three overlapping documents list the same goods at 8, 9 and 10, the second for every
    // warehouse ('%'). The first is the newest, so a look-up that takes the latest RQ must find 8.
    for (int b = 1; b <= 3; ++b) {
        const QString id = QStringLiteral("TJD%1").arg(b);
        d.insertRow(QStringLiteral("TJD_ZB"), {{QStringLiteral("ID"), id},
                                               {QStringLiteral("RQ"), QDateTime(kToday.addDays(-b), QTime(9, 0))},
                                               {QStringLiteral("CKBM"), b == 2 ? QStringLiteral("%") : QStringLiteral("01")},
                                               {QStringLiteral("SSSJ1"), from},
                                               {QStringLiteral("SSSJ2"), to},
                                               {QStringLiteral("SH"), QStringLiteral("T")}});
        // Every fourth line of the sale, 13 goods in all, gets a special price; XH runs 1, 5, 9 up
        // to 49.
        for (int i = 0; i < kLines; i += 4)
            d.insertRow(QStringLiteral("TJD_MX"), {{QStringLiteral("ID"), id},
                                                   {QStringLiteral("XH"), i + 1},
                                                   {QStringLiteral("SPBM"), lineGoods(i)},
                                                   {QStringLiteral("LSJ"), 7 + b}});
    }
    const QDateTime pFrom(kToday.addDays(-5), QTime(0, 0)), pTo(kToday.addDays(5), QTime(0, 0));
    // Baseline::promote() has this promotion written in as constants (P01, two units, one G1), so
    // a change here must be made there too.
    d.insertRow(QStringLiteral("BM_ZPCX"), {{QStringLiteral("BM"), QStringLiteral("P01")},
                                            {QStringLiteral("LX"), QStringLiteral("0")},
                                            {QStringLiteral("QSSJ"), pFrom},
                                            {QStringLiteral("JZSJ"), pTo},
                                            {QStringLiteral("MZSL"), 2},
                                            {QStringLiteral("ZPSL"), 1},
                                            {QStringLiteral("ZPBM"), QStringLiteral("G1")},
                                            {QStringLiteral("QY_FLAG"), QStringLiteral("T")}});
    // The baseline knows this one only by its code: totals() adds up the amounts of the lines
    // marked Z01.
    d.insertRow(QStringLiteral("BM_ZPCX"), {{QStringLiteral("BM"), QStringLiteral("Z01")},
                                            {QStringLiteral("LX"), QStringLiteral("1")},
                                            {QStringLiteral("QSSJ"), pFrom},
                                            {QStringLiteral("JZSJ"), pTo},
                                            {QStringLiteral("JE1"), 100},
                                            {QStringLiteral("ZS1"), 5},
                                            {QStringLiteral("JE2"), 1000},
                                            {QStringLiteral("ZS2"), 60},
                                            {QStringLiteral("QY_FLAG"), QStringLiteral("T")}});
    // The customer that priceSale() puts in the bill's DWBM.
    d.insertRow(QStringLiteral("BM_WLDW"), {{QStringLiteral("BM"), QStringLiteral("C0")},
                                            {QStringLiteral("MC"), QStringLiteral("散客")},
                                            {QStringLiteral("DWLX"), 4}});
    // Must come before a Baseline is used: it reads over its own connection, which can't see
    // uncommitted rows.
    tr.commit();
    return d;
}

// The hand-written side: the four look-ups per line prepared once over the
// databases' own client libraries (its own connection to the same set), the
// walk-in customer's retail column, the net-price rule, the gift promotion
// and the totals in plain structures.
class Baseline {
public:
    explicit Baseline(const db::ConnectionSpec& spec) : m_db(spec)
    {
        // price() reads these columns by position (0, 1, 3 and 5), so their order matters.
        m_goods = m_db.prepare("select LSJ,JJ,RT,ZPCX,DZ_FLAG,JF_FLAG,ZP_FLAG from BM_SP where BM=$1");
        // '%' is compared as a plain value here, not as a pattern. Sorting by RQ downwards with
        // limit 1 picks the newest document in force.
        m_special = m_db.prepare("select M.LSJ from TJD_ZB Z join TJD_MX M on Z.ID=M.ID where (Z.CKBM=$1 or Z.CKBM='%') "
                                 "and M.SPBM=$2 and Z.SH='T' and $3 between Z.SSSJ1 and Z.SSSJ2 order by Z.RQ desc limit 1");
        m_store = m_db.prepare("select LSJ from SP_PRICE where CKBM=$1 and SPBM=$2");
        // Two rows are enough to tell a single stock row from several, so no more are fetched.
        m_stock = m_db.prepare("select YSBM,CBJJ from KC_KCDTB where CKBM=$1 and SPBM=$2 limit 2");
    }

    struct Line {
        // On a gift line, promotion holds the code of the goods that earned the gift, not a
        // promotion code; promote() finds the line again by it.
        QString goods, promotion, colour;
        Decimal qty, list, price, discount, amount, cost, margin;
        bool gift = false, points = true;
    };

    // Returns the bill's amount, so the work cannot be dropped.
    Decimal price(int lines)
    {
        QList<Line> bill;
        // The extra room is for gift lines; the 50-line sale adds five.
        bill.reserve(lines + 8);
        Decimal total;
        for (int i = 0; i < lines; ++i) {
            Line l;
            l.goods = lineGoods(i);
            const std::string goods = l.goods.toStdString();
            bool found = false;
            m_db.run(m_goods, {Value::of(goods)}, [&](const bench::Row& r) {
                found = true;
                l.list = decimalOf(r.text(0));
                l.cost = decimalOf(r.text(1));
                // A null ZPCX becomes an empty string, which matches neither P01 nor Z01.
                l.promotion = QString::fromUtf8(r.text(3));
                l.points = r.text(5) && r.text(5)[0] == 'T';
            });
            if (!found)
                throw std::runtime_error("baseline goods missing");
            // Colour and cost come from stock only when there is exactly one row. With none or
            // several, the line keeps the cost read from the goods and no colour.
            int stockRows = 0;
            QString colour;
            Decimal cost;
            m_db.run(m_stock, {Value::of("01"), Value::of(goods)}, [&](const bench::Row& r) {
                if (++stockRows == 1) {
                    colour = QString::fromUtf8(r.text(0));
                    cost = decimalOf(r.text(1));
                }
            });
            if (stockRows == 1) {
                l.colour = colour;
                l.cost = cost;
            }
            // Price order: special price, then store price, then list price. G1 has list 11 and
            // special 8, so it sells at 8 and earns no points; G2000 has neither special nor store
            // price and sells at its list price of 10.
            Decimal p;
            m_db.run(m_special, {Value::of("01"), Value::of(goods), Value::of("2024-03-12 00:00:00")},
                     [&p](const bench::Row& r) { p = decimalOf(r.text(0)); });
            if (p > Decimal()) {
                l.points = false;
            } else {
                // Drops a special price that is zero or negative, so that a missing store row
                // leaves p at zero and the list price is used.
                p = Decimal();
                m_db.run(m_store, {Value::of("01"), Value::of(goods)},
                         [&p](const bench::Row& r) { p = decimalOf(r.text(0)); });
                if (p.isZero())
                    p = l.list;
            }
            l.qty = Decimal(2);
            l.price = p;
            // A zero list price would mean dividing by zero, so the discount is set to 100. For G1
            // it is 8 * 100 / 11, about 72.73, and the amount is 16.
            l.discount = l.list.isZero() ? Decimal(100) : Decimal::divide(p * Decimal(100), l.list, 2);
            l.amount = (l.qty * p).rounded(2);
            bill.append(l);
            // Both calls go over the whole bill again after each line, gift lines included, so the
            // work per line grows with the bill.
            promote(bill, l.goods);
            total = totals(bill);
        }
        return total;
    }

private:
    static Decimal decimalOf(const char* text)
    {
        // SQL null arrives as a null pointer and counts as zero.
        return text ? Decimal::fromString(QString::fromLatin1(text)) : Decimal();
    }

    // Gift promotion P01: one gift G1 per two units of the goods.
    static void promote(QList<Line>& bill, const QString& goods)
    {
        Decimal qty;
        QString promotion;
        // Adds up all sold lines of the goods, so two lines of 2 units would earn one gift line of
        // 2. Gift lines are left out, as G1 is both sold and given away.
        for (const Line& l : bill)
            if (l.goods == goods && !l.gift) {
                qty += l.qty;
                promotion = l.promotion;
            }
        if (promotion != QLatin1String("P01") || qty < Decimal(2))
            return;
        // An existing gift line gets the new quantity; without this search, entering the same
        // goods again would add a second one.
        for (Line& l : bill)
            if (l.gift && l.promotion == goods) {
                l.qty = Decimal::divide(qty, Decimal(2), 0);
                return;
            }
        Line g;
        g.goods = QStringLiteral("G1");
        g.promotion = goods;
        g.gift = true;
        g.qty = Decimal::divide(qty, Decimal(2), 0);
        bill.append(g);
    }
    static Decimal totals(QList<Line>& bill)
    {
        Decimal qty, amount, cost, margin, points, tiered;
        for (Line& l : bill) {
            // A gift line has zero amount and cost, so it adds to the quantity only. For G1 as
            // sold the margin is 16 - 4 * 2 = 8.
            l.margin = l.amount - (l.cost * l.qty).rounded(2);
            qty += l.qty;
            amount += l.amount;
            cost += (l.cost * l.qty).rounded(2);
            margin += l.margin;
            if (l.points)
                points += l.amount;
            if (l.promotion == QLatin1String("Z01"))
                tiered += l.amount;
        }
        // Not a figure of the bill: the sums are added together so that the result depends on them
        // and the compiler must compute them.
        return amount + margin + qty + points + tiered;
    }

    bench::NativeDb m_db;
    int m_goods, m_special, m_store, m_stock;
};

void priceSale(benchmark::State& state, DbKind kind)
{
    // Has to run before g_sets[kind] is used for the baseline below, as it creates that entry.
    db::Database& d = pricedSet(kind);
    LoginState login;
    login.serverToday = kToday;
    login.salePriceRule = QStringLiteral("DJ");
    test::ScriptedInteraction ui;
    bills::BillDescriptor descriptor;
    descriptor.kind = QStringLiteral("XSD");
    descriptor.headerTable = QStringLiteral("XSD_ZB");
    descriptor.lineTable = QStringLiteral("XSD_MX");
    descriptor.settlementTable = QStringLiteral("XSD_JS");
    // Built outside the loop, so connecting and preparing statements is in neither time.
    Baseline baseline(g_sets[kind]->spec());
    double project = 0, hand = 0;
    for (auto _ : state) {
        // A new document for each iteration, so every run starts from an empty bill and lines
        // don't pile up.
        bills::BillDocument doc(descriptor, &ui);
        // The condition is never true: the record set gets its columns but no rows, and the header
        // row is then appended by hand.
        doc.header().open(d, QStringLiteral("select * from XSD_ZB where 1=0"));
        doc.header().appendRow();
        // The same warehouse the baseline passes as the literal "01" in its look-ups.
        doc.header().setValue(0, QStringLiteral("CKBM"), QStringLiteral("01"));
        doc.header().setValue(0, QStringLiteral("DWBM"), QStringLiteral("C0"));
        doc.header().setValue(0, QStringLiteral("RQ"), QDateTime(kToday, QTime(10, 0)));
        doc.lines().open(d, QStringLiteral("select * from XSD_MX where 1=0"));
        doc.settlement()->open(d, QStringLiteral("select * from XSD_JS where 1=0"));
        bills::SalePricing pricing(d, login, ui, doc);
        // Promotions and customer terms are loaded before the clock starts, so the project's time
        // covers the lines and the settlement check only.
        pricing.loadPromotions(QDateTime(kToday, QTime(10, 0)));
        pricing.loadCustomerTerms();

        const auto t0 = Clock::now();
        RecordSet& lines = doc.lines();
        for (int i = 0; i < kLines; ++i) {
            const int row = lines.appendRow();
            if (!pricing.fillGoods(row, lineGoods(i))) {
                state.SkipWithError("goods missing");
                return;
            }
            // The quantity is set after the goods are filled in and before the recalculation,
            // which is told that SL is the changed field; calculate() then works on the finished
            // line.
            lines.setValue(row, QStringLiteral("SL"), QVariant::fromValue(Decimal(2)));
            recalcBillLine(lines, row, QStringLiteral("SL"), doc.recalcSwitch(), false, login);
            pricing.calculate(row);
        }
        pricing.checkSettlement();
        const double p = secondsSince(t0);
        // Reads the header total after the clock has stopped, so the read isn't counted.
        benchmark::DoNotOptimize(doc.header().row(0).decimal(QStringLiteral("ZJE")));

        const auto t1 = Clock::now();
        benchmark::DoNotOptimize(baseline.price(kLines));
        const double b = secondsSince(t1);

        // Only the project's time is handed to the library; the baseline's goes into the counters
        // alone.
        state.SetIterationTime(p);
        project += p;
        hand += b;
    }
    const double n = double(state.iterations());
    // Totals over all iterations: 10 iterations taking 0.1 s together give 10 * 50 / 0.1 = 5000
    // lines per second.
    state.counters["project_lines_per_s"] = n * kLines / project;
    state.counters["baseline_lines_per_s"] = n * kLines / hand;
    // Above 1 the project is slower than the baseline: 10 ms against 5 ms gives 2.
    state.counters["ratio"] = hand > 0 ? project / hand : 0;
}

} // namespace

int main(int argc, char** argv)
{
    // Created before any database is opened, since Qt loads its SQL drivers as plugins and expects
    // an application object.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    QList<DbKind> kinds{DbKind::SQLite};
    if (test::postgresServer())
        kinds << DbKind::PostgreSQL;
    for (DbKind kind : kinds) {
        const std::string name = test::kindName(kind).toStdString();
        // UseManualTime makes the library take the value from SetIterationTime(). The two seconds
        // of MinTime count that time only, so a run lasts longer by the clock, with setup and
        // baseline on top.
        benchmark::RegisterBenchmark(("PriceSale50LinesOf100000Goods/" + name).c_str(), priceSale, kind)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->MinTime(2.0);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The account sets go before their databases are cleaned up, and while app still exists; left
    // to static destruction they would outlive both.
    g_sets.clear();
    test::cleanupDatabases();
    return 0;
}
