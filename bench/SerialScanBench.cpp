// Serial numbers scanned one at a time into the serial input dialog of an
// incoming line (TFormInputCHKH1), as a scanner sends them: the number typed
// into the open cell and an Enter through the dialog's own key handling. The
// event loop runs whenever a frame's time (16 ms) has passed, so the window
// repaints as it would while a scanner keeps it busy. Against a hand-written
// floor under the same frame rule: a QSet of the numbers and the same rows
// appended to a record set shown in a grid, one by one.
//
// The dialog keeps its list in memory and reads no database, so there is one
// case, without an account set.
#include "bills/SerialLines.h"
#include "bills/forms/InputCHKH1Form.h"
#include "core/Interaction.h"
#include "core/RecordSet.h"
#include "core/SerialNumbers.h"
#include "core/forms/DataGrid.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QList>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSet>
#include <QTableView>

#include <benchmark/benchmark.h>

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
            QApplication::processEvents();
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

// The dialog; a run whose list comes out wrong counts as lost.
ScanTimes scanIntoDialog(const QStringList& numbers)
{
    SilentInteraction ui;
    auto dialog = bills::TFormInputCHKH1::CreateForLine(nullptr, ui, QStringLiteral("S"), QString());
    showActive(*dialog);
    // Enter on the empty first row opens its cell, as a user starting to scan.
    dialog->grid()->view()->setFocus();
    pressEnter(dialog->grid()->view());
    QApplication::processEvents();

    ScanTimes times = timeScans(numbers, [](const QString& n) {
        auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        if (!editor)
            return false;
        editor->insert(n);
        pressEnter(editor);
        return true;
    });
    // Every number listed, and the empty row for the next one.
    const RecordSet& rows = dialog->records();
    if (rows.rowCount() != numbers.size() + 1
        || rows.row(int(numbers.size()) - 1).text(QStringLiteral("CHKH")) != normalSerial(numbers.last()))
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

void BM_SerialScans(benchmark::State& state)
{
    const QStringList numbers = scannedNumbers(int(state.range(0)));
    double project = 0;
    double baseline = 0;
    double firstThousand = 0;
    double lastThousand = 0;
    for (auto _ : state) {
        const ScanTimes p = scanIntoDialog(numbers);
        const ScanTimes b = scanByHand(numbers);
        if (p.seconds < 0 || b.seconds < 0) {
            state.SkipWithError("a scan was lost");
            return;
        }
        project += p.seconds;
        baseline += b.seconds;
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
}
BENCHMARK(BM_SerialScans)->Arg(1000)->Arg(10000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    // The dialog is shown on the offscreen platform unless another is asked for.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
