#include "PdfText.h"

#include "core/DataModule.h"
#include "core/RecordSet.h"
#include "core/forms/DataGrid.h"
#include "core/forms/FormHelpers.h"
#include "print/PrintJob.h"
#include "print/forms/PrintFormat_ALLForm.h"
#include "print/forms/PrintFormat_DJForm.h"
#include "print/forms/PrintPreviewForm.h"
#include "print/forms/ReportDesignerForm.h"
#include "support/ScriptedInteraction.h"
#include "support/TestDatabase.h"
#include "support/TestHelpers.h"
#include "support/TestHome.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPrinter>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <gtest/gtest.h>

using namespace lc;
using namespace lc::print;

namespace {

// Answers at once with a string set beforehand, so no modal dialog blocks the test. Only the open
// call notes its arguments; the save call leaves the noted ones as they were. Until a test sets
// answer, both return a null string, which is also what QFileDialog returns on cancel.
class StubChooser : public FileChooser {
public:
    QString saveFileName(QWidget*, const QString&, const QString&, const QString&) override { return answer; }
    QString openFileName(QWidget*, const QString& caption, const QString& directory, const QString& filter) override
    {
        caption_ = caption;
        directory_ = directory;
        filter_ = filter;
        return answer;
    }
    QString answer, caption_, directory_, filter_;
};

// Types text the way a keyboard with an input method does (any characters).
void typeText(QWidget* widget, const QString& text)
{
    // Chinese characters have no Qt key code, so the character travels as the text of a
    // Key_unknown event. One press and release goes out per QChar, which means a character outside
    // the BMP would arrive as two halves.
    for (QChar c : text) {
        QTest::sendKeyEvent(QTest::Press, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

// Makes the folders first because QFile::open does not create them, and replaces a file that is
// already there. ASSERT_TRUE leaves only this helper: after a failed open the test is marked
// failed, but its body runs on.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

class PrintFormsTest : public lc::test::AccountSetTest {
protected:
    void SetUp() override
    {
        AccountSetTest::SetUp();
        // A skip in the base SetUp returns from that function alone, so it has to be asked for
        // here before the account set is used.
        if (IsSkipped())
            return;
        dm = std::make_unique<TFormDM>(home.home());
        dm->connectMain(set->spec());
        // Operator 001 ties the session to the BM_YG row inserted next. In that row 2 holds the
        // employee to the global formats, so he starts with formats of his own for DJ and without
        // them for BB.
        dm->state().loginName = QStringLiteral("zhang");
        dm->state().operatorCode = QStringLiteral("001");
        db().insertRow(QStringLiteral("BM_YG"), {{QStringLiteral("BM"), QStringLiteral("001")},
                                                  {QStringLiteral("PrintFormatDJ"), QStringLiteral("1")},
                                                  {QStringLiteral("PrintFormatBB"), QStringLiteral("2")}});
        // Removes formats the account set may have come with, so ids 1 and 2 are free and the
        // global list shows exactly two rows.
        db().exec(QStringLiteral("delete from GG_PZ"));
        addFormat(1, QStringLiteral("XSD"), QStringLiteral("销售出库单"), QStringLiteral("销售单.lct"));
        addFormat(2, QStringLiteral("JSD"), QStringLiteral("结算单"), QStringLiteral("结算.lct"));
        setFileChooser(&chooser);
    }
    void TearDown() override
    {
        // Both hooks are set program-wide and outlive a single test, while the chooser lives in
        // this fixture and the receipt opener captures a local of its test. They are withdrawn
        // first, so nothing later can reach objects that are gone.
        setFileChooser(nullptr);
        setReceiptDesignerOpener(nullptr);
        // dm is null when SetUp stopped at a skip. Otherwise its data is closed before the base
        // class deals with the account set it is connected to.
        if (dm)
            dm->closeAllData();
        AccountSetTest::TearDown();
    }

    // AllCopies, FileData and AddDate are left out on purpose of the tests: they count on these
    // reading as zero or null until a form saves.
    void addFormat(int id, const QString& shortName, const QString& fullName, const QString& fileName)
    {
        db().insertRow(QStringLiteral("GG_PZ"), {{QStringLiteral("ID"), id},
                                                  {QStringLiteral("ShortName"), shortName},
                                                  {QStringLiteral("FullName"), fullName},
                                                  {QStringLiteral("FileName"), fileName},
                                                  {QStringLiteral("Preview"), QStringLiteral("T")},
                                                  {QStringLiteral("AllRows"), 7},
                                                  {QStringLiteral("IsPrint"), QStringLiteral("T")}});
    }

    // Builds the dialog directly, so the permission check in openPrintFormatSetup is not involved.
    // The form works with dm's own connection, state and ini and must not outlive the fixture.
    std::unique_ptr<TFormPrintFormat_ALL> setupForm(const QString& shortName)
    {
        return std::make_unique<TFormPrintFormat_ALL>(nullptr, QStringLiteral("DJ"), shortName, dm->main(), dm->state(),
                                                      dm->home(), dm->printFormatIni(), ui);
    }
    // Asks the database each time, so it shows what was stored and not what a form still holds.
    // The column name is put into the SQL text because a placeholder can bind only values; the id
    // is bound.
    QVariant column(const QString& col, int id = 1)
    {
        return db().scalar(QStringLiteral("select %1 from GG_PZ where ID=?").arg(col), {id});
    }

    // Declared before dm, which is built on it: members are destroyed in reverse order, so home
    // outlasts dm.
    lc::test::TestHome home;
    std::unique_ptr<TFormDM> dm;
    lc::test::ScriptedInteraction ui;
    StubChooser chooser;
};

} // namespace

// An ordinary user's settings go to the ini section named after the format, XSD here, and the
// GG_PZ row keeps its seeded values. The click on btExit is what stores them.
TEST_P(PrintFormsTest, UserChangesOnlyTheStationsIni)
{
    auto form = setupForm(QStringLiteral("XSD"));
    EXPECT_EQ(form->windowTitle(), QStringLiteral("<<销售出库单>>打印格式设置 ( 自定义打印格式 )"));
    // The last folder is the format's FullName, not its ShortName.
    EXPECT_EQ(form->lbFolder->text(), home.path(QStringLiteral("PrintFormatDJ/自定义打印格式/销售出库单")));
    EXPECT_EQ(form->Edit_FileName->text(), QStringLiteral("销售单.lct"));
    EXPECT_TRUE(form->cbPreview->isChecked());
    // The form is never shown, so isVisible() would be false for every widget. isHidden() is true
    // only for a widget that was hidden explicitly.
    EXPECT_FALSE(form->Edit_AllRows->isHidden());
    EXPECT_FALSE(form->Edit_AllCopies->isHidden());

    // The chosen file lies outside the format's folder, so it is kept with its full path, in the
    // edit and later in the ini.
    chooser.answer = home.path(QStringLiteral("mine/我的销售单.lct"));
    QTest::mouseClick(form->btBrowse, Qt::LeftButton);
    EXPECT_EQ(chooser.caption_, QStringLiteral("选择“销售出库单”打印格式文件"));
    EXPECT_EQ(chooser.directory_, form->lbFolder->text());
    EXPECT_EQ(form->Edit_FileName->text(), chooser.answer);
    form->cbPreview->setChecked(false);
    form->Edit_AllRows->setValue(9);
    form->Edit_AllCopies->setValue(2);
    QTest::mouseClick(form->btExit, Qt::LeftButton);

    IniFile& ini = dm->printFormatIni();
    EXPECT_EQ(ini.readString(QStringLiteral("XSD"), QStringLiteral("FileName")), chooser.answer);
    // An unchecked box is 0 in the ini but F in GG_PZ, as the administrator test shows.
    EXPECT_EQ(ini.readString(QStringLiteral("XSD"), QStringLiteral("Preview")), QStringLiteral("0"));
    EXPECT_EQ(ini.readInteger(QStringLiteral("XSD"), QStringLiteral("AllRows"), 0), 9);
    EXPECT_EQ(ini.readInteger(QStringLiteral("XSD"), QStringLiteral("AllCopies"), 0), 2);
    EXPECT_EQ(column(QStringLiteral("FileName")).toString(), QStringLiteral("销售单.lct")) << "GG_PZ untouched";
    EXPECT_EQ(column(QStringLiteral("Preview")).toString(), QStringLiteral("T"));
}

// For the administrator the dialog writes GG_PZ itself. The name is stored even when no such file
// exists, but FileData and AddDate are filled only once the file is there, so the test saves twice
// and creates the file in between.
TEST_P(PrintFormsTest, AdministratorStoresTheFileOnlyWhenItExists)
{
    dm->state().loginName = QStringLiteral("Admin");
    {
        auto form = setupForm(QStringLiteral("JSD"));
        EXPECT_EQ(form->windowTitle(), QStringLiteral("<<结算单>>打印格式设置 ( 全局打印格式 )"));
        EXPECT_TRUE(form->Edit_AllRows->isHidden()) << "kinds outside the lists have no rows or copies";
        EXPECT_TRUE(form->Edit_AllCopies->isHidden());
        form->Edit_FileName->setText(QStringLiteral("不存在.lct"));
        form->cbPreview->setChecked(false);
        // Leaving through reject stores the edits as well, just like a click on btExit.
        form->reject();
    }
    EXPECT_EQ(column(QStringLiteral("FileName"), 2).toString(), QStringLiteral("不存在.lct"));
    EXPECT_EQ(column(QStringLiteral("Preview"), 2).toString(), QStringLiteral("F"));
    EXPECT_TRUE(column(QStringLiteral("FileData"), 2).isNull());
    EXPECT_TRUE(column(QStringLiteral("AddDate"), 2).isNull());

    // This is the folder the form derives for 结算单, so the bare name typed below leads to this
    // file.
    const QString file = home.path(QStringLiteral("PrintFormatDJ/自定义打印格式/结算单/结算.lct"));
    ReportTemplate tpl;
    tpl.title = QStringLiteral("结算单");
    tpl.save(file);
    {
        auto form = setupForm(QStringLiteral("JSD"));
        form->Edit_FileName->setText(QStringLiteral("结算.lct"));
        QTest::mouseClick(form->btExit, Qt::LeftButton);
    }
    // Comparing the parsed templates checks the content without depending on how the XML is laid
    // out or compressed.
    const QByteArray stored = column(QStringLiteral("FileData"), 2).toByteArray();
    EXPECT_TRUE(isCompressedTemplate(stored));
    EXPECT_EQ(ReportTemplate::fromXml(fromStoredBytes(stored)), tpl);
    EXPECT_FALSE(column(QStringLiteral("AddDate"), 2).isNull());
}

TEST_P(PrintFormsTest, SetupIsRefusedToUsersOfGlobalFormats)
{
    // dm was connected before this update, so the refusal shows that the setting is read when the
    // setup is opened.
    db().updateRows(QStringLiteral("BM_YG"), {{QStringLiteral("PrintFormatDJ"), QStringLiteral("2")}},
                    {{QStringLiteral("BM"), QStringLiteral("001")}});
    EXPECT_FALSE(openPrintFormatSetup(*dm, ui, QStringLiteral("DJ"), QStringLiteral("XSD")));
    ASSERT_EQ(ui.shown().size(), 1);
    EXPECT_EQ(ui.shown()[0].caption, QStringLiteral("提示"));
    EXPECT_EQ(ui.shown()[0].text, QStringLiteral("您在[基础资料->员工资料->单据打印格式]中设置的是使用[全局打印格式]。\n\n"
                                                  "您无权进行[打印格式设置(即自定义格式)]操作！"));
    // ui keeps its messages until cleared. BB needs no update, since SetUp already gave
    // PrintFormatBB the value 2.
    ui.clear();
    EXPECT_FALSE(openPrintFormatSetup(*dm, ui, QStringLiteral("BB"), QStringLiteral("KC004")));
    EXPECT_TRUE(ui.lastText().contains(QStringLiteral("业务报表打印格式")));
}

// A .jcf name goes to the receipt designer. The button is tried in three states: a missing file
// gives a message with the full path, an existing one reaches the opener, and an empty name stays
// silent.
TEST_P(PrintFormsTest, DesignOpensTheDesignerOfTheFileKind)
{
    auto form = setupForm(QStringLiteral("XSD"));
    form->Edit_FileName->setText(QStringLiteral("小票.jcf"));
    QTest::mouseClick(form->btDesign, Qt::LeftButton);
    const QString missing = home.path(QStringLiteral("PrintFormatDJ/自定义打印格式/销售出库单/小票.jcf"));
    EXPECT_EQ(ui.lastText(), QStringLiteral("销售出库单格式文件(") + missing + QStringLiteral(")不存在！"));
    EXPECT_EQ(ui.shown().last().caption, QStringLiteral("提示："));

    writeFile(missing, "[Title]\n");
    QString opened;
    setReceiptDesignerOpener([&](QWidget*, const QString& path) { opened = path; });
    QTest::mouseClick(form->btDesign, Qt::LeftButton);
    EXPECT_EQ(opened, missing);
    form->Edit_FileName->clear();
    ui.clear();
    QTest::mouseClick(form->btDesign, Qt::LeftButton);
    EXPECT_TRUE(ui.shown().isEmpty()) << "an empty name does nothing";
}

// One click on btSave stores the files of both rows. Row 1 is edited and row 0 is then made
// current, so a save that handled only the current row would fail here.
TEST_P(PrintFormsTest, GlobalListSaveStoresEveryExistingFile)
{
    dm->state().loginName = QStringLiteral("admin");
    // Row 2 starts with an old date, so a year after 2020 at the end shows that saving renewed it.
    // Row 1 starts with none.
    db().updateRows(QStringLiteral("GG_PZ"), {{QStringLiteral("AddDate"), QDateTime(QDate(2020, 1, 1), QTime(0, 0))}},
                    {{QStringLiteral("ID"), 2}});
    writeFile(home.path(QStringLiteral("PrintFormatDJ/自定义打印格式/销售出库单/销售单.lct")), ReportTemplate().toXml());
    const QString other = home.path(QStringLiteral("elsewhere/结算.lct"));
    writeFile(other, "<template version=\"1\"/>");
    TFormPrintFormat_DJ form(*dm, ui);
    EXPECT_EQ(form.windowTitle(), QStringLiteral("单据打印格式设置 ( 全局打印格式 )"));
    RecordSet& rows = form.formats();
    ASSERT_EQ(rows.rowCount(), 2);
    EXPECT_EQ(rows.row(0).text(QStringLiteral("DJMC")), QStringLiteral("销售出库单"));
    // A refusal comes back as a value, -1 or false, and leaves the two rows in place for the steps
    // below.
    EXPECT_EQ(rows.appendRow(), -1) << "rows cannot be added";
    EXPECT_FALSE(rows.deleteRow(0)) << "nor deleted";

    chooser.answer = other;
    // Row 1 is id 2. The dialog starts in that format's own folder, although the file picked lies
    // elsewhere.
    form.browseFile(1);
    EXPECT_EQ(chooser.directory_, home.path(QStringLiteral("PrintFormatDJ/自定义打印格式/结算单")));
    rows.setCurrentRow(0);
    QTest::mouseClick(form.btSave, Qt::LeftButton);
    EXPECT_EQ(ui.lastText(), QStringLiteral("保存成功！"));
    EXPECT_EQ(column(QStringLiteral("FileName"), 2).toString(), other);
    for (int id : {1, 2}) {
        SCOPED_TRACE(id);
        EXPECT_TRUE(isCompressedTemplate(column(QStringLiteral("FileData"), id).toByteArray()));
        EXPECT_GT(db::parseStoredDateTime(column(QStringLiteral("AddDate"), id)).date().year(), 2020);
    }
    // Byte for byte the file written above: storing packs the content and does not reformat it.
    EXPECT_EQ(fromStoredBytes(column(QStringLiteral("FileData"), 2).toByteArray()), QByteArray("<template version=\"1\"/>"));
}

// No keeps the form open and Yes closes it without saving. Each answer is set before close(),
// because the question is asked inside that call.
TEST_P(PrintFormsTest, GlobalListAsksBeforeDroppingEdits)
{
    TFormPrintFormat_DJ form(*dm, ui);
    form.show();
    form.formats().setValue(0, QStringLiteral("AllCopies"), 3);
    ui.answerNo();
    EXPECT_FALSE(form.close());
    EXPECT_EQ(ui.lastText(), QStringLiteral("数据还没有保存，您确信要退出吗？"));
    ui.answerYes();
    EXPECT_TRUE(form.close());
    // AllCopies was never seeded and reads as 0; a 3 would mean the dropped edit had reached the
    // table.
    EXPECT_EQ(column(QStringLiteral("AllCopies")).toInt(), 0);
}

// Without this instantiation googletest has no parameters for the TEST_P bodies above and would
// run none of them.
LC_INSTANTIATE_DB_TESTS(PrintFormsTest);

TEST(PrintPreviewTest, PagesNavigateAndPrint)
{
    ReportTemplate tpl;
    Band master;
    master.type = BandType::MasterData;
    master.dataSet = QStringLiteral("ROWS");
    // Two bands of 100 mm fit on a page and a third does not, so the five rows fall into pages of
    // 2, 2 and 1.
    master.height = 100;
    ReportObject o;
    o.text = QStringLiteral("第[PAGE#]页 [ROWS.N]");
    master.objects.append(o);
    tpl.bands.append(master);
    PrintJob job(tpl);
    job.addDataSource(QStringLiteral("ROWS"), std::make_shared<ListSource>(QStringList{QStringLiteral("N")},
                                                                           QList<QVariantList>{{1}, {2}, {3}, {4}, {5}}));
    lc::test::ScriptedInteraction ui;
    TFormPrintPreview form(job, 2, nullptr, &ui);
    form.show();
    EXPECT_EQ(form.pageCount(), 3);
    EXPECT_EQ(form.lbPage->text(), QStringLiteral("第 1 / 3 页"));
    EXPECT_FALSE(form.btPrior->isEnabled());
    QTest::mouseClick(form.btNext, Qt::LeftButton);
    QTest::mouseClick(form.btNext, Qt::LeftButton);
    // currentPage() counts from 0 while the label counts from 1, so 2 is the last of the three
    // pages.
    EXPECT_EQ(form.currentPage(), 2);
    EXPECT_FALSE(form.btNext->isEnabled());
    QTest::keyClick(&form, Qt::Key_Home);
    EXPECT_EQ(form.currentPage(), 0);

    // Printing goes to a PDF whose text can be read back. The printer is set before the click, so
    // btPrint uses it.
    QTemporaryDir dir;
    QPrinter printer;
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(dir.filePath(QStringLiteral("printed.pdf")));
    form.setPrinter(&printer);
    QTest::mouseClick(form.btPrint, Qt::LeftButton);
    const QStringList pages = lc::test::pdfPages(dir.filePath(QStringLiteral("printed.pdf")));
    ASSERT_EQ(pages.size(), 6) << "three pages, two copies";
    // Index 3 is the first page of the second copy: the pages come as 1 2 3 1 2 3, and PAGE#
    // starts again with each copy.
    EXPECT_EQ(lc::test::squeezed(pages[3]), QStringLiteral("第1页 1 第1页 2"));
}

TEST(ReportDesignerTest, ObjectsAddedAndEditedAreSaved)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("设计.lct"));
    // The designer works on a copy in a temporary folder, so saving leaves the source template
    // alone.
    ReportTemplate::load(lc::test::sourceDataDir() + QStringLiteral("/Print/通用单据.lct")).save(path);
    lc::test::ScriptedInteraction ui;
    TFormReportDesigner designer(nullptr, ui);
    ASSERT_TRUE(designer.openFile(path));
    designer.show();
    // addBand returns the place the band was sorted into, which is ahead of the page footer and so
    // not the end of the list.
    const int footer = designer.addBand(BandType::Summary);
    EXPECT_EQ(designer.reportTemplate().bands[footer].type, BandType::Summary);
    EXPECT_EQ(designer.reportTemplate().bands.last().type, BandType::PageFooter) << "bands stay in printing order";
    // The new object lands in the band just added and is selected, so the property edits below
    // apply to it.
    designer.addObject(ObjectType::Text);
    // With everything selected, the first typed character replaces the existing text instead of
    // adding to it.
    designer.Edit_Text->selectAll();
    typeText(designer.Edit_Text, QStringLiteral("签收人：[SQL_ZB.\"SHR\"]"));
    designer.Edit_X->setValue(20.5);
    designer.cbBold->setChecked(true);
    EXPECT_TRUE(designer.isModified());
    ASSERT_TRUE(designer.save());
    const ReportTemplate saved = ReportTemplate::load(path);
    ASSERT_EQ(saved.bands[footer].objects.size(), 1);
    const ReportObject& o = saved.bands[footer].objects[0];
    EXPECT_EQ(o.text, QStringLiteral("签收人：[SQL_ZB.\"SHR\"]"));
    EXPECT_DOUBLE_EQ(o.x, 20.5);
    EXPECT_TRUE(o.bold);

    // A text that is no expression is refused and the file stays as it was.
    designer.Edit_Text->selectAll();
    typeText(designer.Edit_Text, QStringLiteral("[SQL_ZB.\"SHR\" or 1]"));
    // The text is checked before anything is written: the file must still load equal to the
    // template saved above.
    EXPECT_FALSE(designer.save());
    EXPECT_TRUE(ui.lastText().startsWith(QStringLiteral("保存失败！原因：")));
    EXPECT_EQ(ReportTemplate::load(path), saved);

    // The object is still selected after the refused save. This change is not saved either, so the
    // answer is set ahead of reject, ready for a question asked inside it.
    designer.deleteSelected();
    EXPECT_TRUE(designer.reportTemplate().bands[footer].objects.isEmpty());
    ui.answerYes();
    designer.reject();
    EXPECT_FALSE(designer.isVisible());
}
