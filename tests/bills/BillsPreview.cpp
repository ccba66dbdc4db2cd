// Not a test: the two opening bill windows and the purchase receipt on a fresh
// set with a few lines each, saved as PNG files for a look (run under Xvfb or
// offscreen): bills_preview OUTDIR
#include "bills/forms/CG_RKDForm.h"
#include "bills/forms/QC_KCDForm.h"
#include "bills/forms/QC_WLDForm.h"
#include "bills/forms/XS_XSDForm.h"
#include "core/DataModule.h"
#include "core/LoginState.h"
#include "support/ScriptedInteraction.h"
#include "support/TestDatabase.h"
#include "support/TestHome.h"

#include <QApplication>
#include <QPixmap>
#include <QTimer>

using namespace lc;

// Builds four bill windows over one temporary SQLite account set, fills three of them with sample
// lines and saves a picture of each as PNG. Every window takes the same data module and scripted
// interaction, is sized, shown and put into a new bill by tbADDClick, and only then has its lines
// written straight into its controller's document. The pictures wait for a single-shot timer that
// runs inside the event loop, which then ends the program. The windows are declared after the
// objects they use, so they are destroyed before them.
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // The argument arrives in the local 8-bit encoding, hence fromLocal8Bit. QPixmap::save creates
    // no directories, so the output directory must already exist.
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("/tmp");
    test::TestHome home;
    test::TestAccountSet set(db::DbKind::SQLite);
    TFormDM dm(home.home());
    dm.connectMain(set.spec());
    dm.state().loginName = QStringLiteral("admin");
    dm.state().operatorCode = QStringLiteral("000");
    dm.state().operatorName = QStringLiteral("管理员");
    // A fixed day instead of the clock, so that whatever is drawn from serverToday does not change
    // from run to run.
    dm.state().serverToday = QDate(2024, 3, 12);
    test::ScriptedInteraction ui;
    bills::TFormQC_KCD kcd(dm, ui);
    kcd.resize(1200, 520);
    kcd.show();
    kcd.tbADDClick();
    RecordSet& l = kcd.controller().document().lines();
    // Lines as the serial input leaves them: one per number, with colour and supplier.
    const QStringList serials{QStringLiteral("861234567890123"), QStringLiteral("861234567890124")};
    for (int i = 0; i < serials.size(); ++i) {
        // The first serial goes into row 0, which has to be there after tbADDClick; only the
        // second appends a row.
        const int r = i == 0 ? 0 : l.appendRow();
        // All pairs must deduce to the same type, two C strings, for the braced list to compile,
        // so quantity and price are set separately below as Decimal.
        for (const auto& [f, v] : {std::pair{"SPBM", "0101001"}, std::pair{"SPMC", "华为手机 Mate 60"},
                                   std::pair{"PZMC", "12G+512G"}, std::pair{"CDMC", "深圳"},
                                   std::pair{"YSBM", "001"}, std::pair{"YSMC", "雅丹黑"}, std::pair{"JLDW", "台"},
                                   std::pair{"DWBM", "GHS001"}, std::pair{"DWMC", "深圳市通讯器材有限公司"}})
            l.setValue(r, QString::fromLatin1(f), QString::fromUtf8(v));
        l.setValue(r, QStringLiteral("CHKH"), serials.at(i));
        l.setValue(r, QStringLiteral("SL"), QVariant::fromValue(Decimal(1)));
        l.setValue(r, QStringLiteral("DJ"), QVariant::fromValue(Decimal(3999)));
    }
    const int acc = l.appendRow();
    for (const auto& [f, v] : {std::pair{"SPBM", "0201003"}, std::pair{"SPMC", "快充数据线 1米"},
                               std::pair{"YSBM", "002"}, std::pair{"YSMC", "白色"}, std::pair{"JLDW", "条"},
                               std::pair{"DWBM", "GHS002"}, std::pair{"DWMC", "广州配件批发部"}})
        l.setValue(acc, QString::fromLatin1(f), QString::fromUtf8(v));
    l.setValue(acc, QStringLiteral("SL"), QVariant::fromValue(Decimal(20)));
    // Parsed from text, so 12.5 never passes through a double.
    l.setValue(acc, QStringLiteral("DJ"), QVariant::fromValue(Decimal::fromString(QStringLiteral("12.5"))));
    bills::TFormQC_WLD wld(dm, ui);
    wld.resize(1200, 520);
    wld.show();
    // No lines are written here, so the picture shows the new bill as tbADDClick leaves it.
    wld.tbADDClick();
    // The purchase receipt at a common laptop size: two phones and a cable.
    bills::TFormCG_RKD rkd(dm, ui);
    rkd.resize(1366, 768);
    rkd.show();
    rkd.tbADDClick();
    RecordSet& rl = rkd.controller().document().lines();
    // A remark of two lines (Ctrl+Enter in the box).
    rkd.controller().document().header().setText(0, QStringLiteral("BZ"), QStringLiteral("到货 3 箱，外箱完好\n发票随后补寄"));
    // Rows 0 and 1 are phones, quantity 1 at 3999 each; row 2 is the cable, quantity 20 at 12.5.
    for (int i = 0; i < 3; ++i) {
        const int r = i == 0 ? 0 : rl.appendRow();
        const bool phone = i < 2;
        for (const auto& [f, v] : {std::pair{"SPBM", phone ? "0101001" : "0201003"},
                                   std::pair{"SPMC", phone ? "华为手机 Mate 60" : "快充数据线 1米"},
                                   std::pair{"PZMC", phone ? "12G+512G" : ""}, std::pair{"CDMC", "深圳"},
                                   std::pair{"SXBM", phone ? "S" : "P"},
                                   std::pair{"YSBM", phone ? "001" : "002"}, std::pair{"YSMC", phone ? "雅丹黑" : "白色"},
                                   std::pair{"JLDW", phone ? "台" : "条"}})
            rl.setValue(r, QString::fromLatin1(f), QString::fromUtf8(v));
        // serials holds two entries, so the cable at i = 2 must not index it.
        if (phone)
            rl.setValue(r, QStringLiteral("CHKH"), serials.at(i));
        rl.setValue(r, QStringLiteral("SL"), QVariant::fromValue(Decimal(phone ? 1 : 20)));
        rl.setValue(r, QStringLiteral("DJ"), QVariant::fromValue(phone ? Decimal(3999) : Decimal::fromString(QStringLiteral("12.5"))));
        rl.setValue(r, QStringLiteral("LSJ"), QVariant::fromValue(phone ? Decimal(4599) : Decimal(25)));
    }
    // The sales issue at the same size: a new bill with one cable line.
    bills::TFormXS_XSD xsd(dm, ui);
    xsd.resize(1366, 768);
    xsd.show();
    xsd.tbADDClick();
    RecordSet& xl = xsd.controller().document().lines();
    for (const auto& [f, v] : {std::pair{"SPBM", "0201003"}, std::pair{"SPMC", "快充数据线 1米"},
                               std::pair{"YSBM", "002"}, std::pair{"YSMC", "白色"}, std::pair{"JLDW", "条"}})
        xl.setValue(0, QString::fromLatin1(f), QString::fromUtf8(v));
    xl.setValue(0, QStringLiteral("SL"), QVariant::fromValue(Decimal(2)));
    xl.setValue(0, QStringLiteral("DJ"), QVariant::fromValue(Decimal(25)));
    // The delay counts only once exec runs, leaving the loop half a second to lay out and paint
    // the windows. Capturing by reference works because main stays in exec until quit.
    QTimer::singleShot(500, [&] {
        xsd.grab().save(out + QStringLiteral("/xsxsd.png"));
        rkd.grab().save(out + QStringLiteral("/cgrkd.png"));
        kcd.grab().save(out + QStringLiteral("/qckcd.png"));
        wld.grab().save(out + QStringLiteral("/qcwld.png"));
        // Four yes answers, one per open window, have to be queued before quit for any question
        // asked on closing.
        ui.answerYes(4);
        app.quit();
    });
    return app.exec();
}
