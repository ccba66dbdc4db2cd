// The match lists and the goods picture window opened offscreen through the
// picker services: "+" and Enter choose the highlighted row, Esc cancels; a
// picture loaded from a PNG is stored as JPEG data, an unreadable file is
// refused and changes nothing, deleting removes the row; in file mode the
// picture of the Picture folder is shown without a row. Screenshots go to
// LANCHUAN_SHOTS when it is set.
#include "core/DataModule.h"
#include "core/LoginState.h"
#include "core/Pickers.h"
#include "core/RecordSet.h"
#include "core/forms/DataGrid.h"
#include "core/forms/ListPickerDialog.h"
#include "masterdata/forms/ChoiceSPForm.h"
#include "masterdata/GoodsLookups.h"
#include "masterdata/forms/SearchSPForm.h"
#include "masterdata/forms/ShowMatchForms.h"
#include "support/ModalSteps.h"
#include "support/SeedRows.h"
#include "support/TestHelpers.h"
#include "support/WindowFixture.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

using namespace lc;

namespace {

// Drives the match lists, the picture window and the search window offscreen on a test database
// that each test starts with goods G1 to G3. A match list runs inside the picker call, so a test
// first registers a whenShown step, which reads the dialog and sends the key that ends it while
// the call is still running. The picture and search windows are built directly and operated
// through child widgets found by object name. Outcomes are read from the record set's current row,
// from SP_PIC, from the ini values and from the messages collected by ui.
void shootPicture(QWidget* w, const QString& name)
{
    // Unset or empty means no screenshot. The result of save is not checked, so an unwritable
    // folder costs the picture but not the test.
    const QString dir = qEnvironmentVariable("LANCHUAN_SHOTS");
    if (!dir.isEmpty())
        w->grab().save(QDir(dir).filePath(name));
}

class MatchPictureFormsTest : public test::WindowTest {
protected:
    void SetUp() override
    {
        // Has to come first: the statements below already use db() and dm.
        WindowTest::SetUp();
        // Both tables start empty because the tests count all rows of SP_PIC and rely on G1, G2,
        // G3 being rows 0, 1, 2 of the match list.
        db().exec(QStringLiteral("delete from BM_SP"));
        db().exec(QStringLiteral("delete from SP_PIC"));
        for (int i = 1; i <= 3; ++i)
            test::addGoods(db(), QStringLiteral("G%1").arg(i), QStringLiteral("手机%1").arg(i),
                           {{QStringLiteral("JLDW"), QStringLiteral("台")}});
        registerGoodsPickers(PickerWindows::global(), *dm);
    }
    // The picker registry is global while dm belongs to one test, so it is emptied before the next
    // test registers its own.
    void TearDown() override { PickerWindows::global().clear(); }
    // Passes the scripted ui along, so a test can read the messages a window raises and prepare
    // the answers to its questions.
    PickerContext ctx() { return {db(), dm->state(), ui, nullptr}; }

    // Writes a real PNG into the temporary folder and returns its full path. That the source is
    // not a JPEG matters to the test which checks the stored format.
    QString writePng(const QString& name)
    {
        QImage image(80, 60, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        // The painter is a temporary that ends with this statement, so painting is finished before
        // the image is saved.
        QPainter(&image).fillRect(10, 10, 30, 20, Qt::yellow);
        const QString path = tmp.filePath(name);
        image.save(path, "PNG");
        return path;
    }
    // Removed with its contents when the fixture goes, so files written by one test are not seen
    // by another.
    QTemporaryDir tmp;
};

} // namespace

TEST_F(MatchPictureFormsTest, GoodsMatchListChoosesWithPlusAndCancelsWithEsc)
{
    RecordSet matches;
    matches.open(db(), QStringLiteral("select * from BM_SP order by BM"));
    // Registered before the pick, since control does not come back to the test until the dialog
    // has closed.
    test::whenShown<TFormShowMatches>([](TFormShowMatches* w) {
        EXPECT_EQ(w->windowTitle(), QStringLiteral("<<商品资料>>选择"));
        QTableView* view = w->grid()->view();
        // Moves from G1 to G2, so the result shows that the highlighted row is taken and not
        // simply the first.
        QTest::keyClick(view, Qt::Key_Down);
        // Taken before the plus key, which closes the window.
        shootPicture(w, QStringLiteral("goods-matches.png"));
        QTest::keyClick(view, Qt::Key_Plus);
    });
    // False means a row was chosen, true means cancelled. The choice itself is handed back as the
    // current row of the still open set.
    EXPECT_FALSE(pickGoodsFromMatches(ctx(), matches));
    ASSERT_TRUE(matches.isOpen());
    EXPECT_EQ(matches.current().text(QStringLiteral("BM")), QStringLiteral("G2"));

    test::whenShown<TFormShowMatches>([](TFormShowMatches* w) { QTest::keyClick(w->grid()->view(), Qt::Key_Escape); });
    EXPECT_TRUE(pickGoodsFromMatches(ctx(), matches)); // cancelled: the set is closed
    EXPECT_FALSE(matches.isOpen());
}

// The pickers show numbers with the set's decimals (prices two places,
// quantities none), not as stored ("38.0000").
TEST_F(MatchPictureFormsTest, PickersShowNumbersWithTheSetsDecimals)
{
    db().exec(QStringLiteral("update BM_SP set JJ=38, MIN_KC=9"));
    // Reads the display text of the first row, which is what the user sees, rather than the value
    // in the record set.
    const auto cellOf = [](DataGrid* g, const char* field) {
        return g->view()->model()->index(0, g->columnOf(QLatin1String(field))).data().toString();
    };
    RecordSet matches;
    matches.open(db(), QStringLiteral("select BM,MC,JJ,MIN_KC from BM_SP order by BM"));
    QStringList shown;
    // The texts are collected inside the step because the grid exists only while the dialog is
    // open.
    test::whenShown<TFormShowMatches>([&](TFormShowMatches* w) {
        shown << cellOf(w->grid(), "JJ") << cellOf(w->grid(), "MIN_KC");
        QTest::keyClick(w->grid()->view(), Qt::Key_Escape);
    });
    pickGoodsFromMatches(ctx(), matches);
    // Both columns are expected with two places here, so 38 reads 38.00 and the MIN_KC value 9
    // reads 9.00.
    EXPECT_EQ(shown, (QStringList{QStringLiteral("38.00"), QStringLiteral("9.00")}));

    // The plain list of any other pick.
    RecordSet rows;
    rows.open(db(), QStringLiteral("select BM,MC,JJ from BM_SP order by BM"));
    // Emptied so that the last comparison sees only the text from the second dialog.
    shown.clear();
    test::whenShown<ListPickerDialog>([&](ListPickerDialog* d) {
        shown << cellOf(d->grid(), "JJ");
        d->reject();
    });
    DialogListChooser chooser;
    ListPick pick;
    pick.caption = QStringLiteral("选择");
    // The pick holds only a pointer, so rows must stay alive until choose returns.
    pick.rows = &rows;
    chooser.choose(ctx(), pick);
    EXPECT_EQ(shown, QStringList{QStringLiteral("38.00")});
}

TEST_F(MatchPictureFormsTest, PartnerMatchListChoosesWithEnter)
{
    // Leaves P1 and P2 as the only partners, so one step down from the first row lands on P2.
    db().exec(QStringLiteral("delete from BM_WLDW"));
    test::addPartner(db(), QStringLiteral("P1"), QStringLiteral("甲商行"), 1);
    test::addPartner(db(), QStringLiteral("P2"), QStringLiteral("乙商行"), 1);
    RecordSet matches;
    matches.open(db(), QStringLiteral("select * from BM_WLDW order by BM"));
    test::whenShown<TFormShowMatches>([](TFormShowMatches* w) {
        EXPECT_EQ(w->windowTitle(), QStringLiteral("<<往来单位>>选择"));
        QTest::keyClick(w->grid()->view(), Qt::Key_Down);
        QTest::keyClick(w->grid()->view(), Qt::Key_Return);
    });
    EXPECT_FALSE(pickPartnerFromMatches(ctx(), matches));
    EXPECT_EQ(matches.current().text(QStringLiteral("BM")), QStringLiteral("P2"));
}

TEST_F(MatchPictureFormsTest, PictureLoadedStoredAsJpegBadFileRefusedDeleteRemovesRow)
{
    // With 0 the picture bytes go into the PIC column, with 1 only the path is kept in FileName.
    // It is set before the window is built.
    dm->state().pictureStorage = 0;
    const PickerContext c = ctx();
    TFormShowPicture w(*dm, c, QStringLiteral("G1"));
    w.show();
    EXPECT_FALSE(w.hasPicture());
    auto* choose = w.findChild<QPushButton*>(QStringLiteral("BitBtn2"));

    // Not an image: a clear message, nothing stored.
    const QString bad = tmp.filePath(QStringLiteral("note.jpg"));
    QFile f(bad);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The name ends in .jpg but the content is text, so a check of the extension alone would let
    // it through.
    f.write("plain text, no picture");
    // Closing flushes the text to disk before the window tries to read the file.
    f.close();
    // Stands in for the file dialog, so the click gets this path without waiting for a user.
    w.setFileChooser([bad] { return bad; });
    choose->click();
    EXPECT_TRUE(ui.lastText().contains(QStringLiteral("无法读取图片文件"))) << ui.lastText().toStdString();
    EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from SP_PIC")).toInt(), 0);
    EXPECT_FALSE(w.hasPicture());

    // A missing file is refused the same way.
    w.setFileChooser([this] { return tmp.filePath(QStringLiteral("gone.png")); });
    // Drops the earlier refusal, so the count of one below belongs to this click alone.
    ui.clear();
    choose->click();
    EXPECT_EQ(ui.shown().size(), 1);

    const QString png = writePng(QStringLiteral("g1.png"));
    w.setFileChooser([png] { return png; });
    choose->click();
    EXPECT_TRUE(w.hasPicture());
    db::Query q = db().query(QStringLiteral("select PIC from SP_PIC where SPBM=?"), {QStringLiteral("G1")});
    ASSERT_TRUE(q.next());
    // FF D8 are the first two bytes of a JPEG stream. The chosen file was a PNG, so finding them
    // proves the picture was converted before storing.
    EXPECT_TRUE(q.bytes(QStringLiteral("PIC")).startsWith("\xFF\xD8")); // JPEG
    shootPicture(&w, QStringLiteral("goods-picture.png"));

    // Opened again, the stored picture shows.
    TFormShowPicture again(*dm, c, QStringLiteral("G1"));
    // True without show(), so the stored picture is already read during construction.
    EXPECT_TRUE(again.hasPicture());

    w.findChild<QPushButton*>(QStringLiteral("BitBtn3"))->click();
    EXPECT_FALSE(w.hasPicture());
    EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from SP_PIC")).toInt(), 0);
}

TEST_F(MatchPictureFormsTest, FileModeShowsThePictureFolderFileAndStoresThePath)
{
    dm->state().pictureStorage = 1;
    const PickerContext c = ctx();
    {
        // Neither a row nor a file exists yet, which shows that the later hit comes from the file
        // written below.
        TFormShowPicture w(*dm, c, QStringLiteral("G2"));
        EXPECT_FALSE(w.hasPicture());
    }
    QDir().mkpath(dm->home().path(QStringLiteral("Picture")));
    // The file is looked up by goods code, so G2 is found as Picture/G2.JPG under the home folder.
    QImage(40, 40, QImage::Format_RGB32).save(dm->home().path(QStringLiteral("Picture/G2.JPG")), "JPG");
    // A new window is built because the file was written after the first one had looked.
    TFormShowPicture w(*dm, c, QStringLiteral("G2"));
    EXPECT_TRUE(w.hasPicture()); // no row, the code's file

    const QString png = writePng(QStringLiteral("other.png"));
    w.setFileChooser([png] { return png; });
    w.findChild<QPushButton*>(QStringLiteral("BitBtn2"))->click();
    EXPECT_EQ(db().scalar(QStringLiteral("select FileName from SP_PIC where SPBM='G2'")).toString(), png);
    EXPECT_TRUE(QFile::exists(png)); // never copied nor moved
}

TEST_F(MatchPictureFormsTest, PictureWindowKeepsItsSizeOnlyWhenResized)
{
    // A marker unlike the real width: if closing without a resize saved anything, 300 would be
    // replaced.
    dm->defaultIni().writeInteger(QStringLiteral("FormShowPicture"), QStringLiteral("width"), 300);
    const PickerContext c = ctx();
    {
        TFormShowPicture w(*dm, c, QStringLiteral("G1"));
        w.show();
        // The window opens 512 wide although the ini holds 300.
        EXPECT_EQ(w.width(), 512);
        // Moving alone must not count as a resize.
        w.move(w.pos() + QPoint(20, 20));
        w.reject();
    }
    EXPECT_EQ(dm->defaultIni().readInteger(QStringLiteral("FormShowPicture"), QStringLiteral("width"), 0), 300);
    {
        TFormShowPicture w(*dm, c, QStringLiteral("G1"));
        w.show();
        w.resize(640, 480);
        // Lets pending resize events reach the window before it is closed.
        QApplication::processEvents();
        w.reject();
    }
    EXPECT_EQ(dm->defaultIni().readInteger(QStringLiteral("FormShowPicture"), QStringLiteral("width"), 0), 640);
}

namespace {

// Fills the caller's set in memory, one row per code with SPSL left unset, and returns a pointer
// to that same set. The caller keeps ownership.
RecordSet* billLines(RecordSet& lines, std::initializer_list<const char*> codes)
{
    lines.defineField(test::field(QStringLiteral("SPBM"), FieldType::Text));
    lines.defineField(test::field(QStringLiteral("SPSL"), FieldType::Decimal, {}, 2));
    lines.openEmpty();
    for (const char* code : codes)
        lines.setValue(lines.appendRow(), QStringLiteral("SPBM"), QString::fromLatin1(code));
    // Puts the set on its first row, so every search starts from a known place.
    lines.setCurrentRow(0);
    return &lines;
}

// Types at the cursor without clearing, so a caller must empty the field first if it still holds a
// code.
void typeCode(TFormSearchSP* w, const QString& text)
{
    auto* edit = w->findChild<QLineEdit*>(QStringLiteral("Edit_SPBM"));
    edit->setFocus();
    QTest::keyClicks(edit, text);
    QTest::keyClick(edit, Qt::Key_Return);
}

} // namespace

TEST_F(MatchPictureFormsTest, SearchStopsOnEachLineAndStartsOverOnYes)
{
    RecordSet lines;
    // G2 stands on rows 1 and 4, so the clicks go to 1, then 4, then past the end and back to 1.
    billLines(lines, {"G1", "G2", "G3", "G1", "G2"});
    TFormSearchSP w(ctx(), lines, QString());
    w.show();
    auto* button = w.findChild<QPushButton*>(QStringLiteral("BitBtn1"));
    button->click();
    // With no code entered the search only asks for one.
    EXPECT_EQ(ui.lastText(), QStringLiteral("请先选择商品！"));

    typeCode(&w, QStringLiteral("G2"));
    EXPECT_EQ(w.findChild<QLabel*>(QStringLiteral("stSPMC"))->text(), QStringLiteral("手机2"));
    button->click();
    EXPECT_EQ(lines.currentRow(), 1);
    EXPECT_EQ(button->text(), QStringLiteral("搜索下一处[&N]"));
    button->click();
    EXPECT_EQ(lines.currentRow(), 4);
    ui.clear();
    // The answer must be prepared before the click, because the question is asked during it.
    ui.answerYes();
    button->click();
    EXPECT_EQ(ui.lastText(), QStringLiteral("已到结尾，没有搜索到该商品。是否从开始处搜索？"));
    EXPECT_EQ(lines.currentRow(), 1);

    // Typing starts over; a goods item not on the bill is reported.
    auto* edit = w.findChild<QLineEdit*>(QStringLiteral("Edit_SPBM"));
    edit->clear();
    // G9 has to exist as goods for the code to be accepted; it is only missing from the bill.
    test::addGoods(db(), QStringLiteral("G9"), QStringLiteral("手机9"));
    typeCode(&w, QStringLiteral("G9"));
    EXPECT_EQ(button->text(), QStringLiteral("从开始处搜索[&S]"));
    button->click();
    EXPECT_EQ(ui.lastText(), QStringLiteral("没有搜索到该商品！"));
    // A failed search empties the code field but leaves the bill on the row where it was.
    EXPECT_TRUE(edit->text().isEmpty());
    EXPECT_EQ(lines.currentRow(), 1);

    // Needs no clear(), since the failed search already emptied the field. This code matches no
    // goods at all, which gives a different message from goods not on the bill.
    typeCode(&w, QStringLiteral("nothing"));
    EXPECT_EQ(ui.lastText(), QStringLiteral("无符合条件的商品！"));
}

TEST_F(MatchPictureFormsTest, StocktakeSearchBindsTheQuantityOfTheFoundLine)
{
    RecordSet lines;
    billLines(lines, {"G1", "G3"});
    TFormSearchSP w(ctx(), lines, QStringLiteral("PDD"));
    w.show();
    auto* qty = w.findChild<QLineEdit*>(QStringLiteral("DBEdit_SPSL"));
    ASSERT_NE(qty, nullptr);
    typeCode(&w, QStringLiteral("G3"));
    // In this mode Enter alone moves to the line, with no click on the search button.
    EXPECT_EQ(lines.currentRow(), 1);
    EXPECT_EQ(w.quantityRow(), 1);
    shootPicture(&w, QStringLiteral("goods-search.png"));
    qty->setFocus();
    QTest::keyClicks(qty, QStringLiteral("7"));
    QTest::keyClick(qty, Qt::Key_Return);
    // The typed 7 reaches row 1 of the bill and reads 7.00, as SPSL was defined with two decimals.
    EXPECT_EQ(lines.row(1).text(QStringLiteral("SPSL")), QStringLiteral("7.00"));

    auto* edit = w.findChild<QLineEdit*>(QStringLiteral("Edit_SPBM"));
    edit->clear();
    typeCode(&w, QStringLiteral("G2")); // not on the bill
    // With no line found the field is bound to none and disabled, so a quantity cannot land on the
    // line found before.
    EXPECT_EQ(w.quantityRow(), -1);
    EXPECT_FALSE(qty->isEnabled());
    EXPECT_EQ(lines.row(1).text(QStringLiteral("SPSL")), QStringLiteral("7.00"));
}
