// Not a test: the stock bill windows and the transfer-in confirmation at
// 1366x768 on a fresh set with a few lines, saved as PNG files for a look
// (offscreen): stock_preview OUTDIR
#include "core/DataModule.h"
#include "core/LoginState.h"
#include "core/RecordSet.h"
#include "stock/forms/KC_BSDForm.h"
#include "stock/forms/KC_BYDForm.h"
#include "stock/forms/KC_DBDForm.h"
#include "stock/forms/KC_DRQRForm.h"
#include "stock/forms/KC_KCTZForm.h"
#include "stock/forms/KC_PDDForm.h"
#include "stock/forms/KC_TJDForm.h"
#include "stock/forms/KC_TZDForm.h"
#include "support/ScriptedInteraction.h"
#include "support/SeedRows.h"
#include "support/TestDatabase.h"
#include "support/TestHelpers.h"
#include "support/TestHome.h"

#include <QApplication>
#include <QPixmap>
#include <tuple>

using namespace lc;

namespace {
// Puts three sample lines into a bill: two phones with one serial each and a cable without a
// serial. The first loop index picks both the goods and the serial, and transfer adds the cost
// field CBJJ with the same figure as the price DJ, 3999 or 12.
void fill(bills::BillDocument& doc, bool transfer)
{
    RecordSet& l = doc.lines();
    const QStringList serials{QStringLiteral("861234567890123"), QStringLiteral("861234567890124")};
    for (int i = 0; i < 3; ++i) {
        // Rows the bill already has are overwritten first and a new one is appended only when they
        // run out, so a bill that opens with one blank row ends with three rows, not four.
        const int r = i < l.rowCount() ? i : l.appendRow();
        const bool phone = i < 2;
        // Every pair deduces to two const char pointers, which the braced list needs to have a
        // single type. Field names are plain Latin-1, while the values hold Chinese text and must
        // go through fromUtf8.
        for (const auto& [f, v] : {std::pair{"SPBM", phone ? "0101001" : "0201003"},
                                   std::pair{"SPMC", phone ? "华为手机 Mate 60" : "快充数据线 1米"},
                                   std::pair{"PZMC", phone ? "12G+512G" : ""}, std::pair{"CDMC", "深圳"},
                                   std::pair{"YSBM", "001"}, std::pair{"YSMC", phone ? "雅丹黑" : "白色"},
                                   std::pair{"JLDW", phone ? "台" : "条"}, std::pair{"SXBM", phone ? "S" : "P"}})
            l.setValue(r, QString::fromLatin1(f), QString::fromUtf8(v));
        // This condition also keeps the index within the two serials; the third line leaves CHKH
        // unset.
        if (phone)
            l.setValue(r, QStringLiteral("CHKH"), serials.at(i));
        // A line with a serial stands for one piece, so phones get 1 and the cable 20.
        l.setValue(r, QStringLiteral("SL"), QVariant::fromValue(Decimal(phone ? 1 : 20)));
        if (transfer)
            l.setValue(r, QStringLiteral("CBJJ"), QVariant::fromValue(Decimal(phone ? 3999 : 12)));
        l.setValue(r, QStringLiteral("DJ"), QVariant::fromValue(Decimal(phone ? 3999 : 12)));
        // Not every bill's line set has BSYY; the index is negative where it is missing, which
        // lets one function serve all the bills.
        if (l.fieldIndex(QStringLiteral("BSYY")) >= 0)
            l.setValue(r, QStringLiteral("BSYY"), phone ? QStringLiteral("屏幕破损") : QStringLiteral("包装丢失"));
    }
}
} // namespace

int main(int argc, char** argv)
{
    // Must exist before the first widget is constructed.
    QApplication app(argc, argv);
    // The folder has to exist already, because saving a pixmap does not create it.
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("/tmp");
    // Locals are destroyed in reverse order, so the windows go first, then the data module, the
    // account set and this home.
    test::TestHome home;
    test::TestAccountSet set(db::DbKind::SQLite);
    TFormDM dm(home.home());
    dm.connectMain(set.spec());
    test::loginAsAdmin(dm.state(), QDate(2024, 3, 12));
    dm.state().confirmTransferIn = true;
    // Nothing here adds stock before the transfer below is approved, so that approval relies on
    // this setting.
    dm.state().allowNegativeStock = true;
    test::addWarehouse(set.db(), QStringLiteral("01"), QStringLiteral("总店"));
    test::addWarehouse(set.db(), QStringLiteral("02"), QStringLiteral("东门分店"));
    set.db().insertRow(QStringLiteral("BM_BM"), {{QStringLiteral("BM"), QStringLiteral("01")},
                                                 {QStringLiteral("MC"), QStringLiteral("业务部")},
                                                 {QStringLiteral("QY_FLAG"), QStringLiteral("T")}});
    dm.state().defaultWarehouse = QStringLiteral("01");
    test::ScriptedInteraction ui;

    // Takes one picture at the fixed size. The window stays open afterwards, so the same one can
    // be shot again in a later state, as the transfer bill is.
    auto shoot = [&](QWidget& w, const char* name) {
        w.resize(1366, 768);
        w.show();
        // Lets the pending show and resize events run before the window is grabbed.
        QApplication::processEvents();
        w.grab().save(out + QLatin1Char('/') + QString::fromLatin1(name));
    };
    stock::TFormKC_BSD bsd(dm, ui);
    bsd.tbADDClick();
    fill(bsd.controller().document(), false);
    shoot(bsd, "kc_bsd.png");
    stock::TFormKC_BYD byd(dm, ui);
    byd.tbADDClick();
    fill(byd.controller().document(), false);
    shoot(byd, "kc_byd.png");
    stock::TFormKC_DBD dbd(dm, ui);
    dbd.tbADDClick();
    fill(dbd.controller().document(), true);
    shoot(dbd, "kc_dbd.png");
    // A transfer waiting for its confirmation.
    dbd.controller().document().setValue(QStringLiteral("DRCKBM"), QStringLiteral("02"));
    // Matches the BM_BM row inserted above; both header fields are set before the approval.
    dbd.controller().document().setValue(QStringLiteral("BMBM"), QStringLiteral("01"));
    dbd.btOKClick();
    shoot(dbd, "kc_dbd_approved.png");
    // Built only after the approval, so the waiting transfer is already in the set.
    stock::TFormKC_DRQR drqr(dm, ui);
    shoot(drqr, "kc_drqr.png");

    // The count from the book, one counted quantity typed; its preparation
    // rows and missed goods; the cost-difference adjustment.
    test::addGoods(set.db(), QStringLiteral("0101001"), QStringLiteral("华为手机 Mate 60"),
                   {{QStringLiteral("SXBM"), QStringLiteral("S")}, {QStringLiteral("TM"), QStringLiteral("6901")}});
    test::addGoods(set.db(), QStringLiteral("0201003"), QStringLiteral("快充数据线 1米"),
                   {{QStringLiteral("SXBM"), QStringLiteral("P")}, {QStringLiteral("TM"), QStringLiteral("6902")}});
    // Clears whatever the approval left, so the book holds just the four rows below.
    set.db().exec(QStringLiteral("delete from KC_KCDTB"));
    // The first element names the tuple type and the others convert to it. The cable's 240 for 20
    // gives 12 each, the price used in fill; the last row has an amount of 0.05 with no quantity.
    for (const auto& [goods, serial, qty, amount] :
         {std::tuple{"0101001", "861234567890123", "1", "3999"}, {"0101001", "861234567890124", "1", "3999"},
          {"0201003", "", "20", "240"}, {"0201003", "X", "0", "0.05"}})
        set.db().insertRow(QStringLiteral("KC_KCDTB"),
                           {{QStringLiteral("CKBM"), QStringLiteral("01")},
                            {QStringLiteral("SPBM"), QString::fromLatin1(goods)},
                            {QStringLiteral("YSBM"), QStringLiteral("001")},
                            {QStringLiteral("YSMC"), QStringLiteral("雅丹黑")},
                            {QStringLiteral("CHKH"), QString::fromLatin1(serial)},
                            {QStringLiteral("KCSL"), QVariant::fromValue(Decimal::fromString(QString::fromLatin1(qty)))},
                            {QStringLiteral("KCJE"), QVariant::fromValue(Decimal::fromString(QString::fromLatin1(amount)))}});
    stock::TFormKC_PDD pdd(dm, ui);
    pdd.tbADDClick();
    pdd.btGenerate2Click();
    // Index 2 needs at least three generated lines.
    pdd.controller().document().lines().setValue(2, QStringLiteral("SPSL"), QVariant::fromValue(Decimal(18)));
    shoot(pdd, "kc_pdd.png");
    stock::TFormKC_Pdzbb prep(dm, ui, QStringLiteral("01"), QStringLiteral("总店"));
    // The scanned codes are the TM values given to the two goods above, so those goods must be
    // added first.
    prep.scan(QStringLiteral("6902"));
    prep.scan(QStringLiteral("6901"));
    shoot(prep, "kc_pdzbb.png");
    stock::TFormKC_LPMX missed(dm, ui, QStringLiteral("01"), QString());
    missed.tbHZClick();
    shoot(missed, "kc_lpmx1.png");
    stock::TFormKC_TZD tzd(dm, ui);
    tzd.tbADDClick();
    tzd.warehouseChosen();
    shoot(tzd, "kc_tzd.png");
    stock::TFormKC_TJD tjd(dm, ui);
    tjd.tbADDClick();
    // The answer has to be queued before the click that asks for it.
    ui.answerYes();
    tjd.BitBtn1Click();
    shoot(tjd, "kc_tjd.png");
    // The four key parts, with an empty serial, point at the cable's row of 20 and not at the one
    // with serial X.
    stock::TFormKC_KCTZ kctz(dm, ui, {QStringLiteral("01"), QStringLiteral("0201003"), QStringLiteral("001"), QString()},
                             QStringLiteral("总店"), QStringLiteral("快充数据线 1米"));
    // Shown without shoot, so this window keeps its own size.
    kctz.show();
    QApplication::processEvents();
    kctz.grab().save(out + QStringLiteral("/kc_kctz.png"));
    return 0;
}
