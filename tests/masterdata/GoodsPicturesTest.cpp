// The goods picture rows on both databases: JPEG data and file names are
// written into one SP_PIC row per goods, a user without SPTZ changes
// nothing, deleting leaves no row; the window size has its minimum.
#include "core/LoginState.h"
#include "core/db/Database.h"
#include "masterdata/GoodsPictures.h"
#include "platform/IniFile.h"
#include "support/ScriptedInteraction.h"
#include "support/TestDatabase.h"

#include <QTemporaryDir>

using namespace lc;

namespace {

// Each test starts with an empty picture table and two logins that differ only in their name.
// Pictures are stored and deleted through one login or the other and then read back, while the
// scripted interaction collects the messages shown, so a test can tell a refusal from a call that
// had nothing to do.
class GoodsPicturesTest : public test::AccountSetTest {
protected:
    void SetUp() override
    {
        AccountSetTest::SetUp();
        if (IsSkipped())
            return;
        db().exec(QStringLiteral("delete from SP_PIC"));
        admin.loginName = QStringLiteral("admin");
        clerk.loginName = QStringLiteral("clerk");
    }
    // Reading the picture back only tells whether there is a row; the count also shows a second
    // one for the same goods.
    int rows() { return db().scalar(QStringLiteral("select count(*) from SP_PIC where SPBM='G1'")).toInt(); }

    LoginState admin;
    LoginState clerk;
    test::ScriptedInteraction ui;
    const QString goods = QStringLiteral("G1");
};

} // namespace

TEST_P(GoodsPicturesTest, DataAndFileNameShareOneRowAndDeleteRemovesIt)
{
    const QByteArray jpeg("\xFF\xD8\xFF\x00binary\x00data\xFF\xD9", 16);
    EXPECT_FALSE(readStoredPicture(db(), goods).hasRow);
    ASSERT_TRUE(storePictureData(db(), admin, &ui, goods, jpeg));
    ASSERT_TRUE(storePictureData(db(), admin, &ui, goods, jpeg + "x")); // replaces, no second row
    ASSERT_TRUE(storePictureFile(db(), admin, &ui, goods, QStringLiteral("/pics/g1.jpg")));
    EXPECT_EQ(rows(), 1);
    const StoredPicture stored = readStoredPicture(db(), goods);
    EXPECT_TRUE(stored.hasRow);
    // The file name was stored after the data, so finding both here proves that writing the name
    // leaves the data column alone.
    EXPECT_EQ(stored.data, jpeg + "x");
    EXPECT_EQ(stored.fileName, QStringLiteral("/pics/g1.jpg"));

    EXPECT_TRUE(deleteStoredPicture(db(), admin, &ui, goods));
    EXPECT_EQ(rows(), 0);
    EXPECT_FALSE(deleteStoredPicture(db(), admin, &ui, goods)); // no row: nothing to do
    // The second delete returned false without a message, so false alone does not mean that the
    // user was refused.
    EXPECT_TRUE(ui.shown().isEmpty());
}

TEST_P(GoodsPicturesTest, WithoutTheRightOrWithTooLongAPathNothingChanges)
{
    // A row must exist first, or the refused calls below would have nothing they could change.
    ASSERT_TRUE(storePictureFile(db(), admin, &ui, goods, QStringLiteral("a.jpg")));
    EXPECT_FALSE(storePictureData(db(), clerk, &ui, goods, QByteArray("x")));
    EXPECT_FALSE(storePictureFile(db(), clerk, &ui, goods, QStringLiteral("b.jpg")));
    EXPECT_FALSE(deleteStoredPicture(db(), clerk, &ui, goods));
    EXPECT_EQ(ui.shown().size(), 3); // each refusal shown
    // A path longer than the column is refused, not cut.
    EXPECT_FALSE(storePictureFile(db(), admin, &ui, goods, QStringLiteral("/p/") + QString(250, QLatin1Char('x'))));
    // The fourth message goes to admin, who has the right: the length of the path (3 + 250 = 253
    // characters) is checked apart from the right.
    EXPECT_EQ(ui.shown().size(), 4);
    const StoredPicture stored = readStoredPicture(db(), goods);
    // The row still has its first name, and no data, since the only attempt to store some was the
    // clerk's.
    EXPECT_EQ(stored.fileName, QStringLiteral("a.jpg"));
    EXPECT_TRUE(stored.data.isEmpty());
}

LC_INSTANTIATE_DB_TESTS(GoodsPicturesTest);

TEST(GoodsPictureFiles, PathAndWindowSize)
{
    const QString dir = QStringLiteral("/home/Picture");
    // No stored name gives the goods code with .JPG in the picture folder, and a bare name is
    // looked up there too. An absolute path is kept, and one with a drive letter counts as
    // absolute, with its backslashes turned into slashes.
    const struct {
        const char* stored;
        const char* expected;
    } cases[] = {{"", "/home/Picture/G1.JPG"},
                 {"g1.png", "/home/Picture/g1.png"},
                 {"/abs/g1.jpg", "/abs/g1.jpg"},
                 {"C:\\pics\\g1.jpg", "C:/pics/g1.jpg"}};
    for (const auto& c : cases) {
        StoredPicture s;
        s.fileName = QString::fromUtf8(c.stored);
        EXPECT_EQ(pictureFilePath(s, QStringLiteral("G1"), dir), QString::fromUtf8(c.expected)) << c.stored;
    }

    // A fresh folder means the ini file has no entries yet, so the first size read is the default.
    QTemporaryDir tmp;
    IniFile ini(tmp.filePath(QStringLiteral("Default.ini")));
    EXPECT_EQ(pictureWindowSize(ini), QSize(512, 391));
    ini.writeInteger(QStringLiteral("FormShowPicture"), QStringLiteral("width"), 300);
    ini.writeInteger(QStringLiteral("FormShowPicture"), QStringLiteral("height"), 600);
    // The stored width of 300 is raised to 512 while the height of 600 stays: each side is treated
    // on its own.
    EXPECT_EQ(pictureWindowSize(ini), QSize(512, 600));
    savePictureWindowSize(ini, QSize(700, 500));
    EXPECT_EQ(pictureWindowSize(ini), QSize(700, 500));
}
