// Not a test: the receipt summary by supplier with its chart, on the
// purchasing history of the tests, saved as PNG files for a look (offscreen
// or under Xvfb): reports_preview OUTDIR
#include "PurchaseFixture.h"

#include "core/DataModule.h"
#include "core/LoginState.h"
#include "reports/forms/ChartForm.h"
#include "reports/forms/BillFinderForm.h"
#include "reports/forms/BillQueryForms.h"
#include "reports/forms/PurchaseReportForms.h"
#include "support/ScriptedInteraction.h"
#include "support/TestDatabase.h"
#include "support/TestHome.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPixmap>
#include <QTimer>

using namespace lc;

// Seeds a throwaway SQLite account set, logs a data module in to it and drives five report forms
// plus a chart by calling their handlers directly. The queries run one after another before the
// event loop starts. Timers then grab the filled windows as pictures and end the program. The
// account set, data module and interaction object are shared by the forms, so they are declared
// first and destroyed last.
int main(int argc, char** argv)
{
    // Must exist before any widget. It also removes Qt's own options from argc and argv, so with
    // "-platform offscreen shots" argv[1] below is "shots".
    QApplication app(argc, argv);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("/tmp");
    test::TestHome home;
    test::TestAccountSet set(db::DbKind::SQLite);
    test::seedPurchases(set.db());
    TFormDM dm(home.home());
    dm.connectMain(set.spec());
    dm.state().loginName = QStringLiteral("admin");
    dm.state().operatorCode = QStringLiteral("000");
    dm.state().operatorName = QStringLiteral("管理员");
    dm.state().serverToday = QDate(2024, 3, 12);
    test::ScriptedInteraction ui;
    reports::TFormCG101 w(dm, ui, nullptr);
    w.resize(1200, 420);
    w.show();
    w.DateTimePicker1->setDate(QDate(2024, 3, 1));
    w.DateTimePicker2->setDate(QDate(2024, 3, 10));
    w.ComboBox1->setCurrentText(QStringLiteral("供货商"));
    w.ComboBox1Change();
    w.tbHZClick();
    // Takes the result of w, so the query above has to run first. The chart is a stack object with
    // w as parent: declared after w, it is destroyed first and leaves w's child list, so w does
    // not delete it a second time.
    reports::TFormChart chart(QStringLiteral("采购开单情况"), QStringLiteral("MC"), QStringLiteral("SRJE"), w.result(),
                              false, &w);
    chart.show();
    reports::TFormCG103 prices(dm, ui, nullptr);
    prices.resize(1000, 560);
    prices.show();
    prices.tbHZClick();
    reports::TFormCG102 detail(dm, ui, nullptr);
    detail.resize(1200, 420);
    detail.show();
    detail.DateTimePicker1->setDate(QDate(2024, 3, 1));
    detail.tbHZClick();
    // A phone received, transferred and sold back: serial tracking.
    for (const char* id : {"R1", "R2"})
        set.db().insertRow(QStringLiteral("RKD_MX"), {{QStringLiteral("ID"), QString(QLatin1String(id))}, {QStringLiteral("XH"), 9},
                                                      {QStringLiteral("SPBM"), QStringLiteral("SP1")},
                                                      {QStringLiteral("SPMC"), QStringLiteral("手机一")},
                                                      {QStringLiteral("YSMC"), QStringLiteral("黑色")},
                                                      {QStringLiteral("CHKH"), QString(QStringLiteral("86012345678901") + QLatin1String(id).right(1))}});
    // Header and line are tied by the same ID. The transfer goes in after the three forms above
    // have run their queries, but before the serial search that is to show it.
    set.db().insertRow(QStringLiteral("DBD_ZB"), {{QStringLiteral("ID"), QStringLiteral("DB20240304001")},
                                                  {QStringLiteral("RQ"), QDateTime(QDate(2024, 3, 4), QTime(10, 0))},
                                                  {QStringLiteral("ZY"), QStringLiteral("调拨单[手机一]")},
                                                  {QStringLiteral("DCCKBM"), QStringLiteral("01")}, {QStringLiteral("DCCKMC"), QStringLiteral("总仓")},
                                                  {QStringLiteral("DRCKBM"), QStringLiteral("02")}, {QStringLiteral("DRCKMC"), QStringLiteral("门店")},
                                                  {QStringLiteral("SH"), QStringLiteral("T")}});
    // The receipt loop appends the last character of the ID to 14 digits, giving 860123456789011
    // for R1 and 860123456789012 for R2. This line repeats the first, so only R1's phone is
    // transferred.
    set.db().insertRow(QStringLiteral("DBD_MX"), {{QStringLiteral("ID"), QStringLiteral("DB20240304001")}, {QStringLiteral("XH"), 1},
                                                  {QStringLiteral("SPBM"), QStringLiteral("SP1")},
                                                  {QStringLiteral("SPMC"), QStringLiteral("手机一")},
                                                  {QStringLiteral("YSMC"), QStringLiteral("黑色")},
                                                  {QStringLiteral("CHKH"), QStringLiteral("860123456789011")}});
    reports::TFormCX_FindCH serials(dm, ui, nullptr);
    serials.resize(1200, 360);
    serials.show();
    // These ten digits stand inside both serials, after 8601 and before the final 1 or 2, so the
    // text entered is a fragment and not a whole number.
    serials.TextBox->setText(QStringLiteral("2345678901"));
    serials.tbHZClick();
    // The bill finder at 1366x768 on the purchase receipts of March.
    reports::TFormCX_FindDJ finder(dm, ui, nullptr);
    finder.resize(1366, 768);
    finder.show();
    finder.DateTimePicker1->setDate(QDate(2024, 3, 1));
    finder.tbHZClick();
    // Fires only once exec() runs, which gives the windows half a second of event handling first.
    // Capturing by reference is sound because main stays inside exec() until quit.
    QTimer::singleShot(500, [&] {
        // The .png suffix selects the image format.
        finder.grab().save(out + QStringLiteral("/cx_finddj.png"));
        serials.grab().save(out + QStringLiteral("/cx_findch.png"));
        w.grab().save(out + QStringLiteral("/cg101.png"));
        chart.grab().save(out + QStringLiteral("/cg101_chart.png"));
        prices.grab().save(out + QStringLiteral("/cg103.png"));
        detail.grab().save(out + QStringLiteral("/cg102.png"));
        // Switched only after the first chart picture is saved, since both pictures come from the
        // same window.
        chart.setKind(reports::TFormChart::Pie);
        // Returns to the event loop so the pie can be drawn before it is grabbed. The captures
        // refer to main's own variables, so they outlive the outer lambda.
        QTimer::singleShot(300, [&] {
            chart.grab().save(out + QStringLiteral("/cg101_pie.png"));
            // Quits from the inner timer, about 800 ms after the loop starts; quitting earlier
            // would lose the pie picture.
            app.quit();
        });
    });
    return app.exec();
}
