// The barcode check of a goods row, the barcode library, and the member
// level a new member gets.
#include "masterdata/GoodsBarcodes.h"
#include "masterdata/MemberLevels.h"

#include "core/db/Database.h"
#include "platform/IniFile.h"
#include "support/ScriptedInteraction.h"
#include "support/SeedRows.h"
#include "support/TestDatabase.h"

#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

using namespace lc;
using lc::test::ScriptedInteraction;

namespace {

// Fixture for the goods and member level tests. It empties BM_SP and BM_HYJB before each test, so
// a barcode conflict or a member level can only come from rows the test itself inserted.
class GoodsBarcodesTest : public lc::test::AccountSetTest {
protected:
    void SetUp() override
    {
        AccountSetTest::SetUp();
        // A skip in the base SetUp() leaves only that function, so control still comes back here.
        // Without this check the deletes would run for a database kind that was skipped.
        if (IsSkipped())
            return;
        for (const char* t : {"BM_SP", "BM_HYJB"})
            db().exec(QStringLiteral("delete from ") + QString::fromLatin1(t));
    }
};

} // namespace

TEST_P(GoodsBarcodesTest, BarcodeOfAnotherGoodsItemNeedsConfirmation)
{
    // This item owns 6901234567892 under code 01010001. The checks below vary either the asking
    // code or the barcode against it.
    lc::test::addGoods(db(), QStringLiteral("01010001"), QStringLiteral("可乐"),
                       {{QStringLiteral("LB"), QStringLiteral("0101")}, {QStringLiteral("TM"), QStringLiteral("6901234567892")}});
    ScriptedInteraction ui;
    // Same item, free barcodes, 12 and 13 digits: no question.
    EXPECT_FALSE(checkGoodsBarcode(db(), QStringLiteral("BM_SP"), QStringLiteral("01010001"), QStringLiteral("6901234567892"), &ui));
    // These 12 digits are the start of the stored 13-digit barcode, so the lookup has to compare
    // whole barcodes and not prefixes.
    EXPECT_FALSE(checkGoodsBarcode(db(), QStringLiteral("BM_SP"), QStringLiteral("01010002"), QStringLiteral("690123456789"), &ui));
    EXPECT_FALSE(checkGoodsBarcode(db(), QStringLiteral("BM_SP"), QStringLiteral("01010002"), QStringLiteral("6900000000000"), &ui));
    EXPECT_TRUE(ui.shown().isEmpty());

    // Answers are queued before the call that asks. A result of true means the caller must not
    // store the typed barcode, which is what No leads to; Yes gives false.
    ui.answerNo();
    EXPECT_TRUE(checkGoodsBarcode(db(), QStringLiteral("BM_SP"), QStringLiteral("01010002"), QStringLiteral("6901234567892"), &ui));
    EXPECT_EQ(ui.lastText(), QStringLiteral("该条码已被[可乐(01010001)]使用，您确信输入正确吗?"));
    ui.answerYes();
    EXPECT_FALSE(checkGoodsBarcode(db(), QStringLiteral("BM_SP"), QStringLiteral("01010002"), QStringLiteral("6901234567892"), &ui));
    // Zero left proves that both conflicting calls really asked, one answer each.
    EXPECT_EQ(ui.pendingAnswers(), 0);
    // Nobody to ask: the barcode is not stored.
    EXPECT_TRUE(checkGoodsBarcode(db(), QStringLiteral("BM_SP"), QStringLiteral("01010002"), QStringLiteral("6901234567892"), nullptr));
}

TEST_P(GoodsBarcodesTest, BarcodeLibraryFillsTheGoodsRow)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString library = dir.filePath(QStringLiteral("DB_Codebar.db"));
    {
        // The library is built on its own named connection inside a block. Qt wants the database
        // handle and the query destroyed before removeDatabase() is called for that name, and the
        // closing brace does this.
        QSqlDatabase lib = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("make-library"));
        lib.setDatabaseName(library);
        ASSERT_TRUE(lib.open());
        QSqlQuery q(lib);
        ASSERT_TRUE(q.exec(QStringLiteral("create table CodeBar (TM varchar(20) primary key, MC varchar(50), GG varchar(50))")));
        ASSERT_TRUE(q.exec(QStringLiteral("insert into CodeBar values ('6901234567892','可乐','330ml')")));
        lib.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("make-library"));

    // Where the setting points.
    IniFile ini(dir.filePath(QStringLiteral("Default.ini")));
    // With no setting written yet, the path falls back to DB_Codebar.db in the given folder.
    EXPECT_EQ(barcodeLibraryPath(ini, dir.path()), library);
    // A bare name such as shop becomes shop.db in the folder, while an absolute path is kept with
    // its own extension. A key that is present but empty gives an empty path, unlike a missing
    // key, which gives the default.
    ini.writeString(QStringLiteral("Public"), QStringLiteral("CodeBarStorage"), QStringLiteral("shop"));
    EXPECT_EQ(barcodeLibraryPath(ini, dir.path()), dir.filePath(QStringLiteral("shop.db")));
    ini.writeString(QStringLiteral("Public"), QStringLiteral("CodeBarStorage"), QStringLiteral("/srv/codes.lib"));
    EXPECT_EQ(barcodeLibraryPath(ini, dir.path()), QStringLiteral("/srv/codes.lib"));
    ini.writeString(QStringLiteral("Public"), QStringLiteral("CodeBarStorage"), QString());
    EXPECT_EQ(barcodeLibraryPath(ini, dir.path()), QString());

    QVariantMap row;
    ScriptedInteraction ui;
    // Here true does not mean a conflict: the library listed the barcode and the name and barcode
    // were put into row, so the caller has nothing left to store. No question is asked on this
    // path.
    EXPECT_TRUE(checkGoodsBarcode(db(), QStringLiteral("BM_SP"), QStringLiteral("01"), QStringLiteral("6901234567892"), &ui,
                                  library, &row));
    EXPECT_EQ(row.value(QStringLiteral("MC")).toString(), QStringLiteral("可乐"));
    EXPECT_EQ(row.value(QStringLiteral("TM")).toString(), QStringLiteral("6901234567892"));
    EXPECT_TRUE(ui.shown().isEmpty());
    // Not listed, not 13 characters, a missing file or one that is no library: taken as typed.
    row.clear();
    // The four pairs change one thing at a time: an unlisted 13-digit code, a 12-digit code, a
    // path without a file, and a text file in place of a database.
    for (const auto& [path, code] : {std::pair{library, QStringLiteral("6900000000000")},
                                     std::pair{library, QStringLiteral("690123456789")},
                                     std::pair{dir.filePath(QStringLiteral("none.db")), QStringLiteral("6901234567892")},
                                     std::pair{dir.filePath(QStringLiteral("Default.ini")), QStringLiteral("6901234567892")}})
        EXPECT_FALSE(checkGoodsBarcode(db(), QStringLiteral("BM_SP"), QStringLiteral("01"), code, &ui, path, &row))
            << path.toStdString() << " " << code.toStdString();
    // The row is not cleared between the four cases, so one check covers them together.
    EXPECT_TRUE(row.isEmpty());
    // Looking up never creates a library.
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("none.db"))));
}

TEST_P(GoodsBarcodesTest, DefaultMemberLevelHasTheLargestDiscountPercentage)
{
    // BM_HYJB is still empty here, so the code passed in comes back with the retail price kind and
    // 100 percent.
    MemberLevel none = getDefaultMemberLevel(db(), QStringLiteral("9"));
    EXPECT_EQ(none.code, QStringLiteral("9"));
    EXPECT_EQ(none.priceKind, QStringLiteral("零售价"));
    EXPECT_EQ(none.discount, Decimal(100));

    auto level = [&](const char* bm, const char* jg, int zk) {
        db().insertRow(QStringLiteral("BM_HYJB"), {{QStringLiteral("BM"), QString::fromLatin1(bm)},
                                                   {QStringLiteral("JG"), QString::fromUtf8(jg)},
                                                   {QStringLiteral("ZK"), zk}});
    };
    // Level 3 loses with 90 against 95. Levels 2 and 1 tie at 95 and the lower code 1 wins,
    // although it is inserted last.
    level("3", "会员价", 90);
    level("2", "批发价", 95);
    level("1", "零售价", 95);
    const MemberLevel l = getDefaultMemberLevel(db());
    EXPECT_EQ(l.code, QStringLiteral("1"));
    EXPECT_EQ(l.discount, Decimal(95));
}

LC_INSTANTIATE_DB_TESTS(GoodsBarcodesTest);
