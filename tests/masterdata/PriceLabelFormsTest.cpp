// The two label windows driven as a user would, offscreen, with the
// database checked; the shipped label template printed to PDF and its
// barcodes read back from the rendered pages (pdftoppm, zbarimg); the
// template designer placing a barcode on a label.
#include "bills/forms/CX_CKDJForm.h"
#include "bills/forms/CX_RKDForm.h"
#include "core/Pickers.h"
#include "core/RecordSet.h"
#include "core/db/Database.h"
#include "core/forms/DataGrid.h"
#include "masterdata/PriceLabels.h"
#include "core/WindowRegistry.h"
#include "masterdata/forms/MasterDataWindows.h"
#include "masterdata/forms/PrintJQForm.h"
#include "masterdata/forms/PrintTMForm.h"
#include "platform/IniFile.h"
#include "print/PrintJob.h"
#include "print/ReportTemplate.h"
#include "print/forms/ReportDesignerForm.h"
#include "../print/PdfText.h"
#include "support/GridInput.h"
#include "support/ModalSteps.h"
#include "support/SeedRows.h"
#include "support/WindowFixture.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

using namespace lc;
using lc::test::namedChild;
using lc::test::trigger;
using lc::test::typeIntoCell;
using lc::test::whenShown;

namespace {

// Each test starts from one fixed set of goods, stock and prices, and its expected values can be
// worked out from SetUp. A window is driven through its buttons, keys and cells. The outcome is
// then read from three places: the line records in memory, the queue table in the database, and
// the printed PDF. A changed seed row therefore shifts quantities, prices and barcodes in several
// tests at once.
class PriceLabelFormsTest : public lc::test::WindowTest {
protected:
    void SetUp() override
    {
        // The base fixture has to run first, since db(), dm and ui are used from here on.
        WindowTest::SetUp();
        // The picker registry is global to the process, so an entry left by an earlier test is
        // dropped before the reference pickers are installed.
        PickerWindows::global().clear();
        installReferencePickers();
        // Emptying these tables makes the row counts and the queue contents below exact. The
        // receipt tables are included because one test inserts receipt RK1 itself.
        for (const char* t : {"BM_SP", "BM_CK", "SP_PRICE", "KC_KCDTB", "SP_JQDY", "SP_TMDY", "RKD_ZB", "RKD_MX"})
            db().exec(QStringLiteral("delete from ") + QString::fromLatin1(t));
        test::addWarehouse(db(), QStringLiteral("01"), QStringLiteral("总店"), {{QStringLiteral("FL"), QStringLiteral("*")}});
        test::addWarehouse(db(), QStringLiteral("02"), QStringLiteral("分店"), {{QStringLiteral("FL"), QStringLiteral("*")}});
        // The three goods cover the three barcode cases: 1001 has none, 1002 has a valid 13-digit
        // number, and 1003 has text that cannot be an EAN-13.
        goods("1001", "华为 Mate 60", "", 6999);
        goods("1002", "小米 14", "6901234567892", 3999);
        goods("1003", "蓝牙耳机", "ABC-123", 199);
        // Stock is two of 1001 and one of 1003, both in warehouse 01. Goods 1002 has none, which
        // exercises the fallback quantity of 1.
        for (const auto& [sp, qty] : {std::pair{"1001", 2}, std::pair{"1003", 1}})
            db().insertRow(QStringLiteral("KC_KCDTB"), {{QStringLiteral("CKBM"), QStringLiteral("01")},
                                                        {QStringLiteral("SPBM"), QString::fromLatin1(sp)},
                                                        {QStringLiteral("YSBM"), QStringLiteral("")},
                                                        {QStringLiteral("CHKH"), QStringLiteral("")},
                                                        {QStringLiteral("KCSL"), qty}});
        // Store 02 has its own price for 1002, 3799 against the general 3999. The other goods have
        // no row here, so their general price applies in that store too.
        db().insertRow(QStringLiteral("SP_PRICE"), {{QStringLiteral("CKBM"), QStringLiteral("02")},
                                                    {QStringLiteral("SPBM"), QStringLiteral("1002")},
                                                    {QStringLiteral("LSJ"), 3799}});
        // The windows take their preselected warehouse from this state, so it must be set before a
        // form is built.
        dm->state().defaultWarehouse = QStringLiteral("01");
    }
    // Clearing here also drops the goods picker that the price-tag test puts in place, so it
    // cannot answer in a later test.
    void TearDown() override { PickerWindows::global().clear(); }

    // Names are decoded as UTF-8 because they hold Chinese text, while codes and barcodes are
    // plain Latin-1. The other two prices are derived from lsj: 3999 gives a PFJ of 3899 and an
    // HYJ of 3949, so a label showing the wrong price field is noticeable.
    void goods(const char* bm, const char* mc, const char* tm, int lsj)
    {
        test::addGoods(db(), QString::fromLatin1(bm), QString::fromUtf8(mc),
                       {{QStringLiteral("TM"), QString::fromLatin1(tm)},
                        {QStringLiteral("JLDW"), QStringLiteral("台")},
                        {QStringLiteral("PZMC"), QStringLiteral("8+256G")},
                        {QStringLiteral("CDMC"), QStringLiteral("深圳")},
                        {QStringLiteral("PFJ"), lsj - 100},
                        {QStringLiteral("LSJ"), lsj},
                        {QStringLiteral("HYJ"), lsj - 50}});
    }
    QString stored(const QString& sql) { return db().scalar(sql).toString(); }
    // Reads the saved queue, the rows with ID '000', in line order and as compact text: goods 1002
    // with quantity 1 becomes "1002x1". One list comparison thus checks goods, quantities and
    // order together. The table name is put into the SQL as text because a name cannot be a bound
    // value.
    QStringList queued(const char* table)
    {
        QStringList out;
        db::Query q = db().query(QStringLiteral("select SPBM,SL from %1 where ID='000' order by XH").arg(QLatin1String(table)));
        while (q.next())
            out << q.text(QStringLiteral("SPBM")) + u'x' + q.text(QStringLiteral("SL"));
        return out;
    }
    // The barcodes zbarimg reads on each page of a PDF rendered at 300 dpi.
    static QStringList decodedPages(const QString& pdf, int pages)
    {
        // The page images land beside the PDF, so they vanish with the caller's temporary
        // directory.
        const QString prefix = pdf + QStringLiteral("-page");
        QProcess render;
        render.start(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("300"), QStringLiteral("-gray"),
                                                  QStringLiteral("-png"), pdf, prefix});
        // waitForFinished also returns false when the program could not be started, so a missing
        // pdftoppm ends up here as well.
        if (!render.waitForFinished(60000) || render.exitCode() != 0)
            return {QStringLiteral("pdftoppm failed")};
        QStringList decoded;
        for (int page = 1; page <= pages; ++page) {
            QProcess zbar;
            // The quiet option drops zbarimg's summary, leaving just the decoded lines to compare.
            zbar.start(QStringLiteral("zbarimg"), {QStringLiteral("--quiet"), prefix + QStringLiteral("-%1.png").arg(page)});
            if (!zbar.waitForFinished(60000))
                return {QStringLiteral("zbarimg (zbar-tools) is missing")};
            decoded << QString::fromUtf8(zbar.readAllStandardOutput()).trimmed();
        }
        return decoded;
    }
};

} // namespace

TEST_F(PriceLabelFormsTest, PrintedLabelsDecodeToTheQueuedBarcodes)
{
    // The queue is used here without its window, which keeps this test to the template and the
    // barcode drawing.
    LabelQueue labels(db(), dm->state(), ui, LabelKind::Barcode);
    labels.open();
    for (const char* code : {"1001", "1002", "1003"}) {
        const int row = labels.addLine();
        // Setting the goods code makes the queue look up the goods and fill the line, including
        // the barcode where there is one. A refused code returns false and ends the test.
        ASSERT_TRUE(labels.records().setText(row, QStringLiteral("SPBM"), QString::fromLatin1(code)));
        labels.records().setValue(row, QStringLiteral("SL"), 1);
    }
    // Goods 1001 has no barcode, so the line is given one by hand. Its last digit is a correct
    // EAN-13 check digit: the digits in odd places add up to 3, those in even places to 1, and 3 +
    // 3 × 1 = 6 needs 4 to reach 10.
    labels.records().setValue(0, QStringLiteral("SPTM"), QStringLiteral("2010010000004"));
    // The administrator prints with the shipped global format.
    const LabelQueue::Format format = labels.printFormat(dm->home(), dm->printFormatIni());
    // An empty file name means no format was found, and the format's own problem text then
    // explains the failure.
    ASSERT_FALSE(format.fileName.isEmpty()) << format.problem.toStdString();
    EXPECT_TRUE(format.preview);
    std::optional<LabelPrintout> out = labels.preparePrintout(print::ReportTemplate::load(format.fileName));
    ASSERT_TRUE(out);
    // Three lines with quantity 1 make three pages, one label to a page.
    ASSERT_EQ(out->job->pageCount(), 3);
    EXPECT_EQ(out->job->pageSizeMm(), QSizeF(40, 30));

    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("labels.pdf"));
    out->job->writePdf(pdf);
    // When this variable names a directory, the PDF is kept there for viewing. The old copy is
    // removed first because QFile::copy does not overwrite an existing file.
    const QString keep = qEnvironmentVariable("LANCHUAN_TEST_KEEP");
    if (!keep.isEmpty()) {
        QFile::remove(keep + QStringLiteral("/labels.pdf"));
        QFile::copy(pdf, keep + QStringLiteral("/labels.pdf"));
    }
    // EAN-13 for the in-store and the maker's numbers, Code 128 for any other.
    EXPECT_EQ(decodedPages(pdf, 3), (QStringList{"EAN-13:2010010000004", "EAN-13:6901234567892", "CODE-128:ABC-123"}));
}

TEST_F(PriceLabelFormsTest, BarcodeWindowFillsGeneratesSavesAndPrints)
{
    auto form = std::make_unique<TFormPrintTM>(*dm, ui);
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    EXPECT_EQ(form->windowTitle(), QStringLiteral("商品条码打印"));
    EXPECT_EQ(namedChild<QComboBox>(form.get(), "DBLookupComboboxEh_CK")->currentData().toString(), QStringLiteral("01"));
    auto* limit = namedChild<QCheckBox>(form.get(), "CheckBox1");
    EXPECT_TRUE(limit->isChecked());

    // A typed barcode finds its goods; the quantity is the stock (none: 1).
    DataGrid* grid = form->grid();
    RecordSet& lines = form->queue().records();
    QTest::mouseClick(namedChild<QPushButton>(form.get(), "btInsert"), Qt::LeftButton);
    ASSERT_EQ(lines.rowCount(), 1);
    // The goods code cell also accepts a barcode and replaces it with the code of the goods it
    // belongs to.
    typeIntoCell(grid, 0, QStringLiteral("SPBM"), QStringLiteral("6901234567892"));
    EXPECT_EQ(lines.row(0).text(QStringLiteral("SPBM")), QStringLiteral("1002"));
    EXPECT_EQ(lines.row(0).integer(QStringLiteral("SL")), 1);

    // From stock: goods without a barcode (the limit) of warehouse 01.
    QTest::mouseClick(namedChild<QPushButton>(form.get(), "btGenerate"), Qt::LeftButton);
    // Goods 1003 is in stock too but already has a barcode, so the limit leaves it out and one
    // line is added to the typed one.
    ASSERT_EQ(lines.rowCount(), 2);
    EXPECT_EQ(lines.row(1).text(QStringLiteral("SPBM")), QStringLiteral("1001"));
    EXPECT_EQ(lines.row(1).integer(QStringLiteral("SL")), 2);

    // From a purchase receipt: its marked lines with the received quantity.
    db().insertRow(QStringLiteral("RKD_ZB"), {{QStringLiteral("ID"), QStringLiteral("RK1")}});
    for (int xh = 1; xh <= 2; ++xh)
        db().insertRow(QStringLiteral("RKD_MX"), {{QStringLiteral("ID"), QStringLiteral("RK1")},
                                                  {QStringLiteral("XH"), xh},
                                                  {QStringLiteral("SPBM"), xh == 1 ? QStringLiteral("1001") : QStringLiteral("1003")},
                                                  {QStringLiteral("SL"), xh == 1 ? 4 : 3},
                                                  {QStringLiteral("FLAG"), QStringLiteral("F")}});
    // The steps are registered before the click, because the dialog is modal and the click does
    // not return until it has closed.
    whenShown<bills::TFormCX_RKD>([](bills::TFormCX_RKD* d) {
        auto* number = namedChild<QLineEdit>(d, "Edit_ID");
        number->setText(QStringLiteral("RK1"));
        // Setting the text from code does not move the focus, so the handler for leaving the field
        // is called directly to load the receipt's lines.
        d->Edit_IDExit();
        ASSERT_EQ(d->records().rowCount(), 2);
        // Both lines were stored with the flag F. Marking just the second brings over 1003 with
        // its 3 pieces and leaves 1001 behind. The barcode limit, still checked, does not hold
        // 1003 back here.
        d->records().setText(1, QStringLiteral("FLAG"), QStringLiteral("T"));
        QTest::mouseClick(namedChild<QPushButton>(d, "btOK"), Qt::LeftButton);
    });
    QTest::mouseClick(namedChild<QPushButton>(form.get(), "btReference"), Qt::LeftButton);
    ASSERT_EQ(lines.rowCount(), 3);
    EXPECT_EQ(lines.row(2).text(QStringLiteral("SPBM")), QStringLiteral("1003"));
    EXPECT_EQ(lines.row(2).integer(QStringLiteral("SL")), 3);

    if (const QString keep = qEnvironmentVariable("LANCHUAN_TEST_KEEP"); !keep.isEmpty()) {
        form->resize(1024, 600);
        form->grab().save(keep + QStringLiteral("/PrintTM.png"));
    }

    // Generating gives 1001 its in-store barcode and saves the queue.
    ui.answerYes();
    trigger(form.get(), "tbGenerate");
    // The number is 20, the goods code, six zeros and the EAN-13 check digit: 20 1001 000000 4.
    // Generating also replaces the barcodes that 1002 and 1003 already had, so the maker's number
    // of 1002 is gone from its goods record afterwards.
    EXPECT_EQ(stored(QStringLiteral("select TM from BM_SP where BM='1001'")), QStringLiteral("2010010000004"));
    EXPECT_EQ(stored(QStringLiteral("select TM from BM_SP where BM='1003'")), QStringLiteral("2010030000008"));
    EXPECT_EQ(stored(QStringLiteral("select TM from BM_SP where BM='1002'")), QStringLiteral("2010020000001"));
    EXPECT_EQ(queued("SP_TMDY"), (QStringList{"1002x1", "1001x2", "1003x3"}));

    // A changed quantity is saved; printing without a preview prints one page per label.
    typeIntoCell(grid, 2, QStringLiteral("SL"), QStringLiteral("0"));
    trigger(form.get(), "tbSave");
    EXPECT_EQ(ui.lastText(), QStringLiteral("保存成功！"));
    EXPECT_EQ(queued("SP_TMDY"), (QStringList{"1002x1", "1001x2", "1003x0"}));
    // The shipped format has the preview switched on. It is turned off in the database before
    // printing, so that the pages go straight to the printer set below.
    db().exec(QStringLiteral("update GG_PZ set Preview='F' where ShortName='SPTM'"));
    QTemporaryDir dir;
    QPrinter printer;
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(dir.filePath(QStringLiteral("printed.pdf")));
    form->setPrinter(&printer);
    trigger(form.get(), "tbPrint");
    EXPECT_EQ(ui.lastText(), QStringLiteral("打印完成！"));
    // Quantities 1, 2 and 0 give three pages, in queue order and with the newly generated numbers.
    EXPECT_EQ(decodedPages(dir.filePath(QStringLiteral("printed.pdf")), 3),
              (QStringList{"EAN-13:2010020000001", "EAN-13:2010010000004", "EAN-13:2010010000004"}));

    // The limit is kept for the next opening.
    limit->setChecked(false);
    form->close();
    // The default passed is true, so a setting that was never written would fail this check.
    EXPECT_FALSE(dm->defaultIni().readBool(QStringLiteral("SPTM"), QStringLiteral("Limit"), true));
}

// 新增 of the price-tag window (from its menu entry's registration) puts the
// cursor into the new line's goods code, where typing goes on.
TEST_F(PriceLabelFormsTest, NewLinePutsTheCursorIntoTheGoodsCode)
{
    WindowRegistry registry;
    registerMasterDataWindows(registry);
    const WindowRegistry::Entry* entry = registry.window(QStringLiteral("TFormPrintJQ"));
    ASSERT_NE(entry, nullptr);
    WindowRequest request;
    request.dm = dm.get();
    request.ui = &ui;
    // The factory hands back a bare pointer, and the test takes ownership of the window.
    std::unique_ptr<QWidget> form(entry->factory(request));
    ASSERT_NE(form, nullptr);
    form->show();
    form->activateWindow();
    // Keyboard focus needs an active window; being exposed is not enough for the hasFocus check
    // below.
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    auto* jq = qobject_cast<TFormPrintJQ*>(form.get());
    ASSERT_NE(jq, nullptr);
    RecordSet& lines = jq->queue().records();
    QTest::mouseClick(namedChild<QPushButton>(form.get(), "btInsert"), Qt::LeftButton);
    // Events still waiting after the click are handled first, so the focus and the current cell
    // have settled before they are checked.
    QApplication::processEvents();
    ASSERT_EQ(lines.rowCount(), 1);
    QTableView* view = jq->grid()->view();
    EXPECT_TRUE(view->hasFocus());
    EXPECT_EQ(view->currentIndex().row(), 0);
    EXPECT_EQ(view->currentIndex().column(), jq->grid()->columnOf(QStringLiteral("SPBM")));
    test::typeIntoCell(jq->grid(), 0, QStringLiteral("SPBM"), QStringLiteral("1002"));
    EXPECT_EQ(lines.row(0).text(QStringLiteral("SPBM")), QStringLiteral("1002"));
    trigger(form.get(), "tbSave");
    // Goods 1002 has no stock, so the new line is saved with a quantity of 1.
    EXPECT_EQ(queued("SP_JQDY"), QStringList{QStringLiteral("1002x1")});
}

TEST_F(PriceLabelFormsTest, PriceTagWindowTakesTheStorePricesAndAnswersItsHotKeys)
{
    // Stands in for the goods dialog and returns two codes at once. The expectation inside
    // confirms that the window asks for a multiple choice. It replaces the picker from SetUp and
    // must be in place before F2 is pressed.
    PickerWindows::global().goods = [](const PickerContext&, const GoodsRequest& r) -> std::optional<QStringList> {
        EXPECT_FALSE(r.single);
        return QStringList{QStringLiteral("1002"), QStringLiteral("1003")};
    };
    TFormPrintJQ form(*dm, ui);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    EXPECT_EQ(form.windowTitle(), QStringLiteral("商品价签打印"));
    RecordSet& lines = form.queue().records();

    // "提取": goods with stock in warehouse 01.
    QTest::mouseClick(namedChild<QPushButton>(&form, "btGenerate"), Qt::LeftButton);
    // Both stocked goods are taken, 1003 included: having a barcode does not matter for price
    // tags.
    ASSERT_EQ(lines.rowCount(), 2);
    EXPECT_EQ(lines.row(1).text(QStringLiteral("SPBM")), QStringLiteral("1003"));

    // In store 02, F2 picks goods: the first into the current line, the next appended.
    auto* store = namedChild<QComboBox>(&form, "DBLookupComboboxEh_CK");
    store->setCurrentIndex(store->findData(QStringLiteral("02")));
    // The second line, 1003 so far, is the one the first picked goods will overwrite. The pick
    // thus turns the two lines into 1001, 1002 and 1003.
    lines.setCurrentRow(1);
    QTableView* view = form.grid()->view();
    view->setFocus();
    QTest::keyClick(view, Qt::Key_F2);
    ASSERT_EQ(lines.rowCount(), 3);
    EXPECT_EQ(lines.row(1).text(QStringLiteral("SPBM")), QStringLiteral("1002"));
    EXPECT_EQ(lines.row(1).decimal(QStringLiteral("LSJ")), Decimal(3799)); // the store's price
    // Store 02 has no price of its own for 1003, so the general price is used.
    EXPECT_EQ(lines.row(2).decimal(QStringLiteral("LSJ")), Decimal(199));

    // An unknown code is refused and stays in the cell's editor to be mended.
    ui.clear();
    QLineEdit* editor = test::typeIntoEditor(form.grid(), 0, QStringLiteral("SPBM"), QStringLiteral("9999"));
    ASSERT_NE(editor, nullptr);
    EXPECT_FALSE(form.grid()->commitEditor());
    EXPECT_EQ(ui.lastText(), QStringLiteral("无符合条件的商品！"));
    EXPECT_EQ(lines.row(0).text(QStringLiteral("SPBM")), QStringLiteral("1001"));
    EXPECT_TRUE(form.grid()->isEditing());
    editor->clear();
    editor->insert(QStringLiteral("1001"));
    ASSERT_TRUE(form.grid()->commitEditor());
    // Ctrl+Delete removes the current line.
    lines.setCurrentRow(2);
    view->setFocus();
    QTest::keyClick(view, Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(lines.rowCount(), 2);
    trigger(&form, "tbSave");
    // Goods 1001 has two pieces in stock but is queued with one tag.
    EXPECT_EQ(queued("SP_JQDY"), (QStringList{"1001x1", "1002x1"}));
    // The store price is saved with the queue line, not just shown in the window. It is compared
    // as a number so that the stored decimal places do not matter.
    EXPECT_EQ(stored(QStringLiteral("select LSJ from SP_JQDY where XH=2")).toDouble(), 3799);

    // The tags print with the store's price, one page per tag.
    db().exec(QStringLiteral("update GG_PZ set Preview='F' where ShortName='SPJQ'"));
    QTemporaryDir dir;
    QPrinter printer;
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(dir.filePath(QStringLiteral("tags.pdf")));
    form.setPrinter(&printer);
    trigger(&form, "tbPrint");
    EXPECT_EQ(ui.lastText(), QStringLiteral("打印完成！"));
    // Tags are checked by the text on their pages, as they carry the price in words and figures a
    // PDF reader can extract. The second page belongs to 1002.
    const QStringList pages = test::pdfPages(dir.filePath(QStringLiteral("tags.pdf")));
    ASSERT_EQ(pages.size(), 2);
    EXPECT_TRUE(pages[1].contains(QStringLiteral("8+256G")) && pages[1].contains(QStringLiteral("3799.00"))) << pages[1].toStdString();

    // "删除" empties the queue after asking.
    ui.answerYes();
    trigger(&form, "tbDelete");
    EXPECT_EQ(ui.lastText(), QStringLiteral("删除成功！"));
    // Both the saved rows and the lines in the window must be gone.
    EXPECT_TRUE(queued("SP_JQDY").isEmpty());
    EXPECT_EQ(lines.rowCount(), 0);
}

TEST_F(PriceLabelFormsTest, DesignerPlacesABarcodeOnTheLabel)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("label.lct"));
    // The designer works on a copy in the temporary directory, so saving leaves the shipped
    // template unchanged.
    print::ReportTemplate::load(test::sourceDataDir() + QStringLiteral("/PrintFormatDJ/商品条码/商品条码.lct")).save(path);
    print::TFormReportDesigner designer(nullptr, ui);
    ASSERT_TRUE(designer.openFile(path));
    designer.show();
    designer.select(0);
    QAction* barcode = nullptr;
    // The action is found by its caption, so renaming it in the designer makes the assertion below
    // fail.
    for (QAction* a : designer.findChildren<QAction*>())
        if (a->text() == QStringLiteral("条码"))
            barcode = a;
    ASSERT_NE(barcode, nullptr);
    barcode->trigger();
    const int object = designer.selectedObject();
    // The new barcode is selected as soon as it is placed, so the edits that follow apply to it.
    // Its index, 3 counted from zero, finds it again in the first band of the saved file and
    // depends on what the shipped label contains.
    ASSERT_EQ(object, 3);
    designer.Edit_Text->selectAll();
    designer.Edit_Text->insert(QStringLiteral("[SQL_MX.\"SPBM\"]"));
    designer.cbSymbology->setCurrentIndex(designer.cbSymbology->findText(QStringLiteral("ean13")));
    ASSERT_TRUE(designer.save());
    // The file is loaded afresh, so the checks cover writing and reading the template and not just
    // the designer's memory.
    const print::ReportTemplate saved = print::ReportTemplate::load(path);
    const print::ReportObject& o = saved.bands[0].objects[object];
    EXPECT_EQ(o.type, print::ObjectType::Barcode);
    EXPECT_EQ(o.text, QStringLiteral("[SQL_MX.\"SPBM\"]"));
    EXPECT_EQ(o.symbology, QStringLiteral("ean13"));
    // A yes is ready before closing, in case the designer asks something on the way out.
    ui.answerYes();
    designer.reject();
}
