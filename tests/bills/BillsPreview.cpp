// Not a test: the two opening bill windows on a fresh set with one line each,
// saved as PNG files for a look (run under Xvfb): bills_preview OUTDIR
#include "bills/forms/QC_KCDForm.h"
#include "bills/forms/QC_WLDForm.h"
#include "core/DataModule.h"
#include "core/LoginState.h"
#include "support/ScriptedInteraction.h"
#include "support/TestDatabase.h"
#include "support/TestHome.h"

#include <QApplication>
#include <QPixmap>
#include <QTimer>

using namespace lc;

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("/tmp");
    test::TestHome home;
    test::TestAccountSet set(db::DbKind::SQLite);
    TFormDM dm(home.home());
    dm.connectMain(set.spec());
    dm.state().loginName = QStringLiteral("admin");
    dm.state().operatorCode = QStringLiteral("000");
    dm.state().operatorName = QStringLiteral("管理员");
    dm.state().serverToday = QDate(2024, 3, 12);
    test::ScriptedInteraction ui;
    bills::TFormQC_KCD kcd(dm, ui);
    kcd.resize(1200, 520);
    kcd.show();
    kcd.tbADDClick();
    RecordSet& l = kcd.controller().document().lines();
    l.setValue(0, QStringLiteral("SPBM"), QStringLiteral("0101001"));
    l.setValue(0, QStringLiteral("SPMC"), QStringLiteral("华为手机 Mate 60"));
    l.setValue(0, QStringLiteral("YSBM"), QStringLiteral("01"));
    l.setValue(0, QStringLiteral("YSMC"), QStringLiteral("黑色"));
    l.setValue(0, QStringLiteral("SL"), QVariant::fromValue(Decimal(2)));
    l.setValue(0, QStringLiteral("DJ"), QVariant::fromValue(Decimal(3999)));
    bills::TFormQC_WLD wld(dm, ui);
    wld.resize(1200, 520);
    wld.show();
    wld.tbADDClick();
    QTimer::singleShot(500, [&] {
        kcd.grab().save(out + QStringLiteral("/qckcd.png"));
        wld.grab().save(out + QStringLiteral("/qcwld.png"));
        ui.answerYes(2);
        app.quit();
    });
    return app.exec();
}
