// Eight stations approving and un-approving a mix of bills on one PostgreSQL
// database: purchase receipts, sales issues and transfers over the same few
// goods, suppliers and customers, lines in random order. Each station is a
// thread with its own connection and its own controllers, as a program on
// its own machine would be. Prints the approvals and un-approvals done, the
// failures per thousand (target 0) and the failure texts, and how many of
// them the stations made a second together (the time each spent in them).
//
// Not a Google Benchmark: what matters is how often an action fails, not how
// fast it is. PostgreSQL from LANCHUAN_TEST_PG (as for the tests); without it
// the program says so and ends. LANCHUAN_STRESS_STATIONS (8) and
// LANCHUAN_STRESS_BILLS (bills per station, 60) size the run;
// LANCHUAN_STRESS_COUNTER=1 runs it on a set that numbers its approvals
// through the old counter row (one made before the sequence, not upgraded).
#include "bills/BillController.h"
#include "bills/PurchaseReceipt.h"
#include "bills/SalesBills.h"
#include "core/Interaction.h"
#include "core/LoginState.h"
#include "core/db/Database.h"
#include "stock/StockBills.h"
#include "support/SeedRows.h"
#include "support/TestDatabase.h"
#include "support/TestHelpers.h"

#include <QCoreApplication>
#include <QMap>

#include <algorithm>
#include <barrier>
#include <chrono>
#include <cstdio>
#include <functional>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

using namespace lc;
using namespace lc::bills;

namespace {

int envNumber(const char* name, int fallback)
{
    bool ok = false;
    const int n = qEnvironmentVariableIntValue(name, &ok);
    return ok && n > 0 ? n : fallback;
}

// Answers every question yes (below cost, print) and keeps the last text.
class StationInteraction final : public Interaction {
public:
    void message(const QString&, const QString& text, MsgIcon) override { m_last = text; }
    bool ask(const QString&, const QString&, bool, MsgIcon) override { return true; }
    std::optional<QString> inputText(const QString&, const QString&, const QString&, bool) override
    {
        return std::nullopt;
    }
    const QString& last() const { return m_last; }

private:
    QString m_last;
};

const QStringList kGoods{QStringLiteral("G1"), QStringLiteral("G2"), QStringLiteral("G3"), QStringLiteral("G4")};

void seed(db::Database& db)
{
    for (const char* w : {"01", "02"})
        test::addWarehouse(db, QString::fromLatin1(w), QStringLiteral("仓库") + QString::fromLatin1(w));
    test::addColour(db, QStringLiteral("01"), QStringLiteral("黑色"));
    for (const char* s : {"S1", "S2"})
        test::addPartner(db, QString::fromLatin1(s), QStringLiteral("供货商") + QString::fromLatin1(s), 1);
    for (const char* c : {"C1", "C2"})
        test::addPartner(db, QString::fromLatin1(c), QStringLiteral("客户") + QString::fromLatin1(c), 2);
    for (const QString& g : kGoods)
        test::addGoods(db, g, QStringLiteral("配件") + g,
                       {{QStringLiteral("SXBM"), QStringLiteral("P")},
                        {QStringLiteral("LSJ"), QVariant::fromValue(Decimal(20))},
                        {QStringLiteral("PFJ"), QVariant::fromValue(Decimal(18))}});
    // Stock to sell and move from the start: 1,000 of each goods in each warehouse at 10.
    for (const char* w : {"01", "02"})
        for (const QString& g : kGoods)
            db.insertRow(QStringLiteral("KC_KCDTB"),
                         {{QStringLiteral("CKBM"), QString::fromLatin1(w)}, {QStringLiteral("SPBM"), g},
                          {QStringLiteral("YSBM"), QStringLiteral("01")}, {QStringLiteral("YSMC"), QStringLiteral("黑色")},
                          {QStringLiteral("CHKH"), QStringLiteral("")}, {QStringLiteral("SXBM"), QStringLiteral("P")},
                          {QStringLiteral("KCSL"), QVariant::fromValue(Decimal(1000))},
                          {QStringLiteral("KCJE"), QVariant::fromValue(Decimal(10000))},
                          {QStringLiteral("CBJJ"), QVariant::fromValue(Decimal(10))}});
}

struct Tally {
    std::mutex guard;
    int actions = 0;
    int failures = 0;
    int unsaved = 0;
    double stampSeconds = 0; // every station's time in its approvals and un-approvals
    QMap<QString, int> texts;
    QMap<QString, int> unsavedTexts;

    void add(bool ok, const QString& text, double seconds)
    {
        const std::lock_guard lock(guard);
        ++actions;
        stampSeconds += seconds;
        if (!ok) {
            ++failures;
            ++texts[text];
        }
    }
    void notSaved(const QString& text)
    {
        const std::lock_guard lock(guard);
        ++unsaved;
        ++unsavedTexts[text];
    }
};

// One station: `bills` bills, each saved, approved, and every other one
// un-approved again at once; the others are un-approved at the end.
void station(const db::ConnectionSpec& spec, int number, int bills, std::barrier<>& start, Tally& tally)
{
    db::Database db(spec);
    db.open();
    LoginState state = test::clerkWithBillRights({QStringLiteral("RKD"), QStringLiteral("XSD"), QStringLiteral("DBD")});
    state.stationCode = QStringLiteral("%1").arg(number, 2, 10, QLatin1Char('0'));
    state.allowNegativeStock = true;
    state.otherRights = QStringLiteral("'SJTZ','JETJ','CanUsePFJ'");
    StationInteraction ui;
    BillController receipt(db, state, ui, purchaseReceiptBill());
    SalesBill sale(db, state, ui, salesIssueBill());
    BillController transfer(db, state, ui, stock::transferBill());
    std::mt19937 random(1234u + unsigned(number));
    auto pick = [&random](int n) { return int(random() % unsigned(n)); };
    auto someGoods = [&] {
        QStringList goods = kGoods;
        std::shuffle(goods.begin(), goods.end(), random);
        return goods.mid(0, 2 + pick(2));
    };
    struct Kept {
        BillController* controller;
        QString number;
    };
    std::vector<Kept> kept;
    // An approval or un-approval, timed.
    const auto stamp = [&tally, &ui](const std::function<bool()>& action) {
        const auto t0 = std::chrono::steady_clock::now();
        const bool ok = action();
        tally.add(ok, ui.last(), std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        return ok;
    };
    start.arrive_and_wait();
    for (int i = 0; i < bills; ++i) {
        const int kind = i % 3;
        BillController& c = kind == 0 ? receipt : kind == 1 ? sale.controller() : transfer;
        if (!c.newBill()) {
            tally.notSaved(ui.last());
            continue;
        }
        BillDocument& doc = c.document();
        const QStringList goods = someGoods();
        if (kind == 0) {
            doc.setValue(QStringLiteral("DWBM"), pick(2) ? QStringLiteral("S1") : QStringLiteral("S2"));
        } else if (kind == 1) {
            doc.setValue(QStringLiteral("DWBM"), pick(2) ? QStringLiteral("C1") : QStringLiteral("C2"));
        } else {
            const bool outOfFirst = pick(2) == 0;
            doc.setValue(QStringLiteral("DCCKBM"), outOfFirst ? QStringLiteral("01") : QStringLiteral("02"));
            doc.setValue(QStringLiteral("DRCKBM"), outOfFirst ? QStringLiteral("02") : QStringLiteral("01"));
        }
        doc.setValue(QStringLiteral("BMBM"), QStringLiteral("01"));
        doc.setValue(QStringLiteral("JBRBM"), QStringLiteral("001"));
        if (kind != 2)
            doc.setValue(QStringLiteral("JSFSBM"), QStringLiteral("01"));
        RecordSet& lines = doc.lines();
        for (int r = 0; r < goods.size(); ++r) {
            if (r > 0)
                lines.appendRow();
            if (kind == 1) {
                sale.enterGoods(r, goods[r]);
            } else {
                lines.setValue(r, QStringLiteral("SPBM"), goods[r]);
                lines.setValue(r, QStringLiteral("SPMC"), goods[r]);
                lines.setValue(r, QStringLiteral("SXBM"), QStringLiteral("P"));
                lines.setValue(r, QStringLiteral("DJ"), QVariant::fromValue(Decimal(10)));
            }
            lines.setValue(r, QStringLiteral("YSBM"), QStringLiteral("01"));
            lines.setValue(r, QStringLiteral("SL"), QVariant::fromValue(Decimal(1 + pick(3))));
        }
        if (!c.save(true)) {
            tally.notSaved(c.descriptor().kind + QStringLiteral(": ") + ui.last());
            continue;
        }
        if (!stamp([&c] { return c.approve(); }))
            continue;
        if (i % 2 == 0)
            stamp([&c] { return c.unapprove(); });
        else
            kept.push_back({&c, doc.number()});
    }
    // The bills still approved are taken back, all stations at once.
    start.arrive_and_wait();
    for (const Kept& k : kept) {
        k.controller->loadBill(k.number);
        stamp([&k] { return k.controller->unapprove(); });
    }
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (!test::postgresServer()) {
        std::printf("approval stress: no PostgreSQL server (LANCHUAN_TEST_PG), nothing run\n");
        return 0;
    }
    const int stations = envNumber("LANCHUAN_STRESS_STATIONS", 8);
    const int bills = envNumber("LANCHUAN_STRESS_BILLS", 60);
    Tally tally;
    double seconds = 0;
    {
        test::TestAccountSet set(db::DbKind::PostgreSQL);
        seed(set.db());
        // A set from before the approvals' sequence, not upgraded yet: every
        // approval numbers through the one counter row.
        if (qEnvironmentVariableIntValue("LANCHUAN_STRESS_COUNTER") == 1)
            set.db().exec(QStringLiteral("drop sequence GG_SHXH_XH"));
        std::barrier start(stations);
        const auto t0 = std::chrono::steady_clock::now();
        std::vector<std::thread> threads;
        for (int s = 1; s <= stations; ++s)
            threads.emplace_back(station, set.spec(), s, bills, std::ref(start), std::ref(tally));
        for (std::thread& t : threads)
            t.join();
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    test::cleanupDatabases();
    std::printf("approval stress on PostgreSQL: %d stations, %d bills each (receipts, sales issues, transfers)\n",
                stations, bills);
    std::printf("approvals and un-approvals: %d in %.1f s; bills not saved: %d\n", tally.actions, seconds,
                tally.unsaved);
    // Each station spends stampSeconds / stations in them: the stations
    // together make stations * actions / stampSeconds a second.
    if (tally.stampSeconds > 0)
        std::printf("approvals and un-approvals a second, %d stations together: %.0f (%.1f ms each)\n", stations,
                    stations * tally.actions / tally.stampSeconds, 1000.0 * tally.stampSeconds / tally.actions);
    std::printf("failures: %d (%.1f per thousand; target 0)\n", tally.failures,
                tally.actions ? 1000.0 * tally.failures / tally.actions : 0.0);
    for (auto it = tally.texts.cbegin(); it != tally.texts.cend(); ++it)
        std::printf("  %5d x %s\n", it.value(), it.key().toUtf8().constData());
    for (auto it = tally.unsavedTexts.cbegin(); it != tally.unsavedTexts.cend(); ++it)
        std::printf("  not saved %5d x %s\n", it.value(), it.key().toUtf8().constData());
    return 0;
}
