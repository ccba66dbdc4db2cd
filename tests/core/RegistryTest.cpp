// The station's registry file: generated from the shipped dictionary, kept
// private, refreshed when the dictionary changes; the account-set list.
#include "core/Registry.h"
#include "core/db/Database.h"
#include "support/TestDatabase.h"
#include "support/TestHome.h"

#include <QFile>

using namespace lc;

TEST(RegistryTest, SqlitePathRule)
{
    const QString home = QStringLiteral("/home/shop/lanchuan");
    struct Case {
        const char* typed;
        const char* path;
    };
    // A bare name goes into the DATA folder under home, while an absolute path stays where it is.
    // The .db suffix is added only if the last path component has no extension, so the dot in /x.y
    // does not count and .sqlite is kept.
    const Case cases[] = {
        {"test", "/home/shop/lanchuan/DATA/test.db"},
        {"test.db", "/home/shop/lanchuan/DATA/test.db"},
        {"/x/test", "/x/test.db"},
        {"/x.y/test", "/x.y/test.db"},
        {"/x/test.sqlite", "/x/test.sqlite"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Registry::sqlitePath(home, QString::fromUtf8(c.typed)), QString::fromUtf8(c.path)) << c.typed;

    // The port follows a comma, and 0 comes back when none is given.
    EXPECT_EQ(Registry::splitServerName(QStringLiteral("db.shop.lan,5433")), qMakePair(QStringLiteral("db.shop.lan"), 5433));
    EXPECT_EQ(Registry::splitServerName(QStringLiteral("127.0.0.1")), qMakePair(QStringLiteral("127.0.0.1"), 0));
}

TEST(RegistryTest, IsCreatedPrivateWithTheDictionaryAndRefreshedWhenItChanges)
{
    test::TestHome home;
    const QString path = home.home().registryPath();
    ASSERT_TRUE(QFile::exists(path));
    // Masking out the owner bits leaves only group and other access, which must be empty.
    EXPECT_EQ(QFile::permissions(path) & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
              QFile::Permissions());

    // The expected count is taken from the shipped dictionary, so adding a table there needs no
    // edit here.
    const int tables = int(test::shippedDictionary().tables().size());
    {
        db::Database zt(db::ConnectionSpec::sqlite(path));
        zt.open();
        EXPECT_EQ(zt.scalar(QStringLiteral("select count(*) from TB_ZB")).toInt(), tables);
        EXPECT_EQ(zt.scalar(QStringLiteral("select count(*) from GG_ZT")).toInt(), 0);
        // An older program's dictionary: fewer rows and another checksum.
        zt.exec(QStringLiteral("delete from TB_ZB where TableName='BM_BM'"));
        zt.exec(QStringLiteral("update GG_ZTVER set Z='old'"));
        // This row stands for the station's own data, which the refresh below must not wipe.
        Registry reg(zt);
        AccountSetEntry e = AccountSetEntry::proposed(QDate(2024, 3, 12), 0);
        e.name = QStringLiteral("门店");
        reg.append(e);
    }
    // The file already exists at this point, so this call exercises the refresh of an old
    // registry, not its creation.
    Registry::ensure(home.home(), test::sourceDataDir());
    db::Database zt(db::ConnectionSpec::sqlite(path));
    zt.open();
    EXPECT_EQ(zt.scalar(QStringLiteral("select count(*) from TB_ZB")).toInt(), tables);
    // The station's own rows are kept.
    EXPECT_EQ(zt.scalar(QStringLiteral("select count(*) from GG_ZT")).toInt(), 1);
}

TEST(RegistryTest, AccountSetListKeepsPositionsAndOneDefault)
{
    test::TestHome home;
    db::Database zt(db::ConnectionSpec::sqlite(home.home().registryPath()));
    zt.open();
    Registry reg(zt);
    AccountSetEntry a = AccountSetEntry::proposed(QDate(2024, 3, 12), 0);
    // The proposed date becomes the digits in both names: 2024-03-12 gives 20240312, with the .db
    // suffix only in dbName1.
    EXPECT_EQ(a.dbName1, QStringLiteral("MyDB20240312.db"));
    EXPECT_EQ(a.dbName2, QStringLiteral("MyDB20240312"));
    a.name = QStringLiteral("总店");
    // The apostrophe would end a quoted SQL literal early; reading the value back below shows that
    // it is stored intact.
    a.userPass = QStringLiteral("it's secret");
    AccountSetEntry b = a;
    b.name = QStringLiteral("分店");
    b.dbType = 1;
    b.serverName = QStringLiteral("10.0.0.5,5433");
    // Positions start at 1 and follow the order of appending, even though b shares its database
    // names with a.
    EXPECT_EQ(reg.append(a).xh, 1);
    EXPECT_EQ(reg.append(b).xh, 2);
    // The second call must also clear the mark set by the first, so the order matters: swapped,
    // list[1] would end up as the default.
    reg.setDefault(QStringLiteral("分店"));
    reg.setDefault(QStringLiteral("总店"));
    const auto list = reg.accountSets();
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[0].name, QStringLiteral("总店"));
    EXPECT_TRUE(list[0].isDefault);
    EXPECT_FALSE(list[1].isDefault);
    EXPECT_EQ(list[0].userPass, QStringLiteral("it's secret"));
    EXPECT_EQ(list[1].dbType, 1);
    EXPECT_EQ(list[1].serverName, QStringLiteral("10.0.0.5,5433"));
    // The creation date is the day of the run, not the 2024 date passed to proposed().
    EXPECT_EQ(list[1].created.date(), QDate::currentDate());
}
