// Serial numbers scanned one at a time into the serial input dialog of an
// incoming line (TFormInputCHKH1), as a scanner sends them: the number typed
// into the open cell and an Enter through the dialog's own key handling. The
// dialog is the one a purchase receipt opens for its phone line (the window
// shown over its account set, SQLite and, with LANCHUAN_TEST_PG, PostgreSQL),
// so that every key also passes what the receipt window and the program
// install. The event loop runs whenever a frame's time (16 ms) has passed, so
// the windows repaint as they would while a scanner keeps them busy. Against
// a hand-written floor under the same frame rule: a QSet of the numbers and
// the same rows appended to a record set shown in a grid, one by one.
//
// Counters: both times and their ratio, the first and the last thousand
// scans (equal when a scan costs the same however long the list), and the
// time the receipt then takes to spread the numbers over its lines (OK).
#include "bills/BillController.h"
#include "bills/SerialLines.h"
#include "bills/forms/CG_RKDForm.h"
#include "bills/forms/InputCHKH1Form.h"
#include "core/DataModule.h"
#include "core/Interaction.h"
#include "core/RecordSet.h"
#include "core/forms/DataGrid.h"
#include "engines/SerialNumbers.h"
#include "support/ScriptedInteraction.h"
#include "support/SeedRows.h"
#include "support/TestDatabase.h"
#include "support/TestHelpers.h"
#include "support/TestHome.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QList>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSet>
#include <QTableView>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <memory>

using namespace lc;

namespace {

// IMEI-like numbers, every third in lower case and every fifth in full-width
// digits, so the dialog's normal form has work to do.
QStringList scannedNumbers(int count)
{
    QStringList numbers;
    numbers.reserve(count);
    for (int i = 0; i < count; ++i) {
        QString n = QStringLiteral("86%1a").arg(i, 13, 10, QChar(u'0'));
        if (i % 3 == 0)
            n = n.toLower();
        else
            n = n.toUpper();
        if (i % 5 == 0)
            n[2] = QChar(char16_t(0xFF10 + n[2].digitValue()));
        numbers << n;
    }
    return numbers;
}

void showActive(QWidget& w)
{
    w.show();
    QApplication::setActiveWindow(&w);
    w.activateWindow();
    QApplication::processEvents();
}

// Enter as a scanner ends a number: a key press to the focused input (the
// application's event filters see it first, as they do a real key).
void pressEnter(QWidget* target)
{
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    QApplication::sendEvent(target, &release);
}

// The time of a run of scans: the whole, and per thousand scans.
struct ScanTimes {
    double seconds = -1; // -1: a scan was lost
    QList<double> perThousand;
    int frames = 0;
    double eventLoopSeconds = 0; // of `seconds`, in the event loop (repaints)
};

// Runs `scan` for every number, the event loop at most once a frame.
template <typename Scan>
ScanTimes timeScans(const QStringList& numbers, Scan&& scan)
{
    ScanTimes times;
    QElapsedTimer total;
    QElapsedTimer frame;
    QElapsedTimer thousand;
    total.start();
    frame.start();
    thousand.start();
    for (int i = 0; i < numbers.size(); ++i) {
        if (!scan(numbers.at(i)))
            return times;
        if (frame.elapsed() >= 16) {
            QElapsedTimer loop;
            loop.start();
            QApplication::processEvents();
            times.eventLoopSeconds += loop.nsecsElapsed() / 1e9;
            ++times.frames;
            frame.restart();
        }
        if ((i + 1) % 1000 == 0) {
            times.perThousand << thousand.nsecsElapsed() / 1e9;
            thousand.restart();
        }
    }
    QApplication::processEvents();
    times.seconds = total.nsecsElapsed() / 1e9;
    return times;
}

// A purchase receipt window over an account set of its own (a warehouse,
// a supplier, phone goods taking serials), shown, with a new bill whose first
// line holds the phone. Made once per database kind.
class ReceiptWindow {
public:
    explicit ReceiptWindow(db::DbKind kind)
    {
        if (kind == db::DbKind::PostgreSQL && !test::postgresServer())
            return;
        m_set = std::make_unique<test::TestAccountSet>(kind);
        db::Database& d = m_set->db();
        test::addWarehouse(d, QStringLiteral("01"), QStringLiteral("总店"));
        test::addColour(d, QStringLiteral("01"), QStringLiteral("黑色"));
        test::addPartner(d, QStringLiteral("S01"), QStringLiteral("华强供货商"), 1,
                         {{QStringLiteral("QY_FLAG"), QStringLiteral("T")}});
        test::addGoods(d, QStringLiteral("PHONE1"), QStringLiteral("手机"), {{QStringLiteral("SXBM"), QStringLiteral("S")}});
        m_dm = std::make_unique<TFormDM>(m_home.home());
        m_dm->connectMain(m_set->spec());
        LoginState& s = m_dm->state();
        test::loginAsAdmin(s, QDate(2024, 3, 12));
        s.defaultSupplier = QStringLiteral("S01");
        s.defaultWarehouse = QStringLiteral("01");
        installSerialDialogs();
        m_window = std::make_unique<bills::TFormCG_RKD>(*m_dm, m_ui);
        m_window->resize(1300, 700);
        showActive(*m_window);
    }
    ~ReceiptWindow()
    {
        if (m_window && m_window->controller().document().isOpen())
            m_ui.answerYes(8); // the prompts of the bill left unsaved
        m_window.reset();
    }
    bool available() const { return m_window != nullptr; }
    bills::TFormCG_RKD& window() { return *m_window; }
    test::ScriptedInteraction& ui() { return m_ui; }

    // A new bill, its first line the phone; false when that failed.
    bool newBillWithPhone()
    {
        if (m_window->controller().document().isOpen())
            m_ui.answerYes(8);
        m_window->findChild<QAction*>(QStringLiteral("tbADD"))->trigger();
        m_ui.clear();
        DataGrid* grid = m_window->grid();
        const QModelIndex cell = grid->view()->model()->index(0, grid->columnOf(QStringLiteral("SPBM")));
        if (!cell.isValid())
            return false;
        grid->view()->setCurrentIndex(cell);
        grid->view()->edit(cell);
        auto* editor = qobject_cast<QLineEdit*>(grid->view()->indexWidget(cell));
        if (!editor)
            return false;
        editor->insert(QStringLiteral("PHONE1"));
        return grid->commitEditor()
               && m_window->controller().document().lines().row(0).text(QStringLiteral("SPBM")) == QStringLiteral("PHONE1");
    }

private:
    test::TestHome m_home;
    std::unique_ptr<test::TestAccountSet> m_set;
    std::unique_ptr<TFormDM> m_dm;
    test::ScriptedInteraction m_ui;
    std::unique_ptr<bills::TFormCG_RKD> m_window;
};

std::unique_ptr<ReceiptWindow>* receiptWindows()
{
    static std::unique_ptr<ReceiptWindow> windows[2];
    return windows;
}

ReceiptWindow& receiptWindow(db::DbKind kind)
{
    std::unique_ptr<ReceiptWindow>& w = receiptWindows()[kind == db::DbKind::SQLite ? 0 : 1];
    if (!w)
        w = std::make_unique<ReceiptWindow>(kind);
    return *w;
}

// The receipt's serial dialog, opened as the clerk opens it for the phone
// line, the numbers scanned into it and OK; a run whose list or lines come
// out wrong counts as lost. `spread`: the seconds from OK until the receipt
// holds a line per number.
ScanTimes scanIntoDialog(ReceiptWindow& receipt, const QStringList& numbers, double& spread)
{
    ScanTimes times;
    if (!receipt.newBillWithPhone())
        return times;
    bool listed = false;
    QElapsedTimer ok;
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<bills::TFormInputCHKH1*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        QApplication::setActiveWindow(dialog);
        // Enter on the empty first row opens its cell, as a user starting to scan.
        dialog->grid()->view()->setFocus();
        pressEnter(dialog->grid()->view());
        QApplication::processEvents();
        times = timeScans(numbers, [](const QString& n) {
            auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
            if (!editor)
                return false;
            editor->insert(n);
            pressEnter(editor);
            return true;
        });
        // Every number listed, and the empty row for the next one.
        const RecordSet& rows = dialog->records();
        listed = rows.rowCount() == numbers.size() + 1
                 && rows.row(int(numbers.size()) - 1).text(QStringLiteral("CHKH")) == normalSerial(numbers.last());
        ok.start();
        dialog->BitBtn_OKClick();
        if (dialog->isVisible())
            dialog->reject();
    });
    receipt.window().inputSerialsClick();
    spread = ok.isValid() ? ok.nsecsElapsed() / 1e9 : 0;
    const RecordSet& lines = receipt.window().controller().document().lines();
    if (!listed || lines.rowCount() != numbers.size()
        || lines.row(int(numbers.size()) - 1).text(QStringLiteral("CHKH")) != normalSerial(numbers.last()))
        times.seconds = -1;
    return times;
}

// By hand: the numbers in a QSet, one row per scan appended to a record set
// shown in a grid (number, serial, current row), the event loop between.
ScanTimes scanByHand(const QStringList& numbers)
{
    RecordSet set;
    RecordField xh;
    xh.name = QStringLiteral("XH");
    xh.type = FieldType::Integer;
    xh.runtime = true;
    RecordField chkh;
    chkh.name = QStringLiteral("CHKH");
    chkh.type = FieldType::Text;
    chkh.width = 30;
    chkh.runtime = true;
    set.defineField(xh);
    set.defineField(chkh);
    set.openEmpty();
    DataGrid grid;
    grid.setRecordSet(&set);
    grid.resize(480, 400);
    showActive(grid);

    QSet<QString> seen;
    seen.reserve(numbers.size());
    ScanTimes times = timeScans(numbers, [&](const QString& n) {
        const QString number = normalSerial(n);
        if (seen.contains(number))
            return true;
        seen.insert(number);
        const int row = set.appendRow();
        set.setValue(row, 0, qint64(row + 1));
        set.setValue(row, 1, number);
        return true;
    });
    if (set.rowCount() != numbers.size())
        times.seconds = -1;
    return times;
}

void BM_SerialScans(benchmark::State& state, db::DbKind kind)
{
    ReceiptWindow& receipt = receiptWindow(kind);
    if (!receipt.available()) {
        state.SkipWithError("no account set (PostgreSQL: LANCHUAN_TEST_PG unset)");
        return;
    }
    const QStringList numbers = scannedNumbers(int(state.range(0)));
    double project = 0;
    double baseline = 0;
    double firstThousand = 0;
    double lastThousand = 0;
    double spreads = 0;
    double loop = 0, handLoop = 0;
    for (auto _ : state) {
        double spread = 0;
        const ScanTimes p = scanIntoDialog(receipt, numbers, spread);
        const ScanTimes b = scanByHand(numbers);
        if (p.seconds < 0 || b.seconds < 0) {
            state.SkipWithError("a scan was lost");
            return;
        }
        project += p.seconds;
        baseline += b.seconds;
        spreads += spread;
        loop += p.eventLoopSeconds;
        handLoop += b.eventLoopSeconds;
        if (!p.perThousand.isEmpty()) {
            firstThousand += p.perThousand.first();
            lastThousand += p.perThousand.last();
        }
        state.SetIterationTime(p.seconds);
    }
    const double n = double(state.iterations());
    state.counters["project_s"] = project / n;
    state.counters["baseline_s"] = baseline / n;
    state.counters["ratio"] = project / baseline;
    // Each scan should cost the same however long the list is.
    state.counters["first_1000_s"] = firstThousand / n;
    state.counters["last_1000_s"] = lastThousand / n;
    state.counters["spread_to_lines_s"] = spreads / n;
    // The part of each side's time spent in the event loop (repaints).
    state.counters["project_event_loop_s"] = loop / n;
    state.counters["baseline_event_loop_s"] = handLoop / n;
}

} // namespace

int main(int argc, char** argv)
{
    // The windows are shown on the offscreen platform unless another is asked for.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    for (db::DbKind kind : {db::DbKind::SQLite, db::DbKind::PostgreSQL})
        benchmark::RegisterBenchmark(("BM_SerialScans/" + test::kindName(kind).toStdString()).c_str(), BM_SerialScans,
                                     kind)
            ->Arg(1000)
            ->Arg(10000)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (int k = 0; k < 2; ++k)
        receiptWindows()[k].reset();
    test::cleanupDatabases();
    return 0;
}
