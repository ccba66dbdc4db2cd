// Not a test: the print windows on a throw-away account set, left on screen
// for looking at (screenshots). Usage: print_windows_preview preview|setup|list|designer
#include "core/DataModule.h"
#include "core/RecordSet.h"
#include "core/forms/DialogInteraction.h"
#include "print/PrintJob.h"
#include "print/forms/PrintFormat_ALLForm.h"
#include "print/forms/PrintFormat_DJForm.h"
#include "print/forms/PrintPreviewForm.h"
#include "print/forms/ReportDesignerForm.h"
#include "support/TestDatabase.h"
#include "support/TestHome.h"

#include <QApplication>
#include <QTimer>

using namespace lc;
using namespace lc::print;

// The first argument picks the window. The preview and the designer work from a template file and
// data in memory, so they return before an account set is created. An argument that matches none
// of the named modes ends in the list window at the bottom.
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QString which = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("preview");
    DialogInteraction ui;
    const QString billFile = test::sourceDataDir() + QStringLiteral("/Print/通用单据.lct");
    if (which == QLatin1String("preview") || which == QLatin1String("designer")) {
        if (which == QLatin1String("designer")) {
            TFormReportDesigner designer(nullptr, ui);
            designer.openFile(billFile);
            designer.select(2, 2);
            designer.showMaximized();
            return app.exec();
        }
        RecordSet header, lines;
        // One field object is reused for both record sets, with its name and type overwritten on
        // each pass. The header fields are defined before the scale is set to 2 for the lines.
        RecordField f;
        for (const char* n : {"ID", "ZY", "ZDR"}) {
            f.name = QLatin1String(n);
            f.type = FieldType::Text;
            header.defineField(f);
        }
        header.openEmpty();
        header.appendRow();
        header.setValue(0, QStringLiteral("ID"), QStringLiteral("2403120010010001"));
        header.setValue(0, QStringLiteral("ZY"), QStringLiteral("春季补货"));
        header.setValue(0, QStringLiteral("ZDR"), QStringLiteral("张三"));
        for (const char* n : {"SPBM", "SPMC", "JLDW", "SL", "DJ", "JE"}) {
            f.name = QLatin1String(n);
            // The length of the name picks the type: SL, DJ and JE have two characters and become
            // decimals, while the four-character names become text. A new column with a
            // two-character name would turn decimal as well.
            f.type = QByteArray(n).size() == 2 ? FieldType::Decimal : FieldType::Text;
            f.scale = 2;
            lines.defineField(f);
        }
        lines.openEmpty();
        // Codes are padded to three digits, so the first is SP001. JE is 10.5 times the row
        // number, up to 94.5 on row 9.
        for (int i = 1; i <= 9; ++i) {
            const int r = lines.appendRow();
            lines.setValue(r, QStringLiteral("SPBM"), QStringLiteral("SP%1").arg(i, 3, 10, QLatin1Char('0')));
            lines.setValue(r, QStringLiteral("SPMC"), QStringLiteral("商品%1号").arg(i));
            lines.setValue(r, QStringLiteral("JLDW"), QStringLiteral("个"));
            lines.setDecimal(r, QStringLiteral("SL"), Decimal(i));
            lines.setDecimal(r, QStringLiteral("DJ"), Decimal::fromString(u"10.5"));
            lines.setDecimal(r, QStringLiteral("JE"), Decimal::fromString(u"10.5") * Decimal(i));
        }
        PrintJob job(ReportTemplate::load(billFile));
        job.addRecordSet(QStringLiteral("SQL_ZB"), header);
        job.addRecordSet(QStringLiteral("SQL_MX"), lines);
        // Nine lines at seven a page spill over, so the preview has a second page to show.
        job.setRowsPerPage(7);
        job.setVariable(QStringLiteral("TITLE"), QStringLiteral("测试商店销售出库单"));
        TFormPrintPreview form(job, 1, nullptr, &ui);
        form.showMaximized();
        // exec() blocks until the window closes, which keeps the job and the record sets of this
        // block alive as long as the form uses them.
        return form.exec();
    }
    // The order of declaration matters: objects are destroyed in reverse, so the data module goes
    // before the account set and the home directory it was given.
    test::TestHome home;
    test::TestAccountSet set(db::DbKind::SQLite);
    TFormDM dm(home.home());
    dm.connectMain(set.spec());
    dm.state().loginName = QStringLiteral("admin");
    // Clears the rows the account set already has, so the IDs from 1 up are free and the list
    // shows just the four kinds below.
    set.db().exec(QStringLiteral("delete from GG_PZ"));
    // Short name and full name of each bill kind. The file name is built from the full name, for
    // example 销售出库单.lct, and the setup window below opens the kind with short name XSD, so that
    // row must stay.
    const char* kinds[][2] = {{"XSD", "销售出库单"}, {"RKD", "采购入库单"}, {"THD", "采购退货单"}, {"DBD", "调拨单"}};
    int id = 1;
    for (const auto& k : kinds)
        set.db().insertRow(QStringLiteral("GG_PZ"), {{QStringLiteral("ID"), id++},
                                                      {QStringLiteral("ShortName"), QString::fromUtf8(k[0])},
                                                      {QStringLiteral("FullName"), QString::fromUtf8(k[1])},
                                                      {QStringLiteral("FileName"), QString(QString::fromUtf8(k[1]) + QStringLiteral(".lct"))},
                                                      {QStringLiteral("Preview"), QStringLiteral("T")},
                                                      {QStringLiteral("AllRows"), 7},
                                                      {QStringLiteral("AllCopies"), 1},
                                                      {QStringLiteral("IsPrint"), QStringLiteral("T")}});
    if (which == QLatin1String("setup")) {
        TFormPrintFormat_ALL form(nullptr, QStringLiteral("DJ"), QStringLiteral("XSD"), dm.main(), dm.state(), dm.home(),
                                  dm.printFormatIni(), ui);
        form.show();
        return form.exec();
    }
    TFormPrintFormat_DJ form(dm, ui);
    form.resize(1000, 500);
    form.show();
    return app.exec();
}
