// The shipped seed rows on both database kinds: every seed file reaches its
// table whole in a formal and a demonstration set, a formal set gets none of
// the sample or demonstration rows, the options and catalogues a new set
// starts with, and the demonstration shop's goods, stock, partners, members,
// employees and accounts hang together.
#include "accountset/AccountSetCreator.h"
#include "core/Decimal.h"
#include "core/LoginState.h"
#include "core/Passwords.h"
#include "core/Rights.h"
#include "core/Settings.h"
#include "core/db/Database.h"
#include "engines/LinePricing.h"
#include "engines/LinePricing.h"
#include "platform/IniFile.h"
#include "platform/TableFile.h"
#include "support/ScriptedInteraction.h"
#include "support/TestDatabase.h"
#include "support/TestHome.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QTemporaryDir>

#include <algorithm>
#include <memory>

using namespace lc;
using lc::db::Database;
using lc::db::Query;
using lc::test::AccountSetRecipe;
using lc::test::TestAccountSet;

namespace {

// A formal set skips the seed files of these tables (a substring test).
bool isSampleTable(const QString& table)
{
    // Case is ignored because the callers may pass a name in capitals, as the row count test does.
    return accountset::AccountSetCreator::sampleTables().contains(table, Qt::CaseInsensitive);
}

// A parsed seed file with its path relative to the data folder, which the tests print in failure
// messages.
struct SeedFile {
    QString path;
    TableFile data;
};

// The seed files of one folder of the shipped data ("ShareDATA" or "demo").
QList<SeedFile> seedFiles(const QString& folder)
{
    // A folder that is missing or has no .dat file gives an empty list and no error, so a test
    // that loops over the result has to check for that itself.
    QList<SeedFile> files;
    const QDir dir(test::sourceDataDir() + u'/' + folder);
    for (const QString& name : dir.entryList({QStringLiteral("*.dat")}, QDir::Files, QDir::Name))
        files.append({folder + u'/' + name, TableFile::read(dir.filePath(name))});
    return files;
}

// Takes the first file of the table. No file and a file without rows both give 0, which lets the
// callers compare the result directly with a row count in the database.
int rowsOf(const QList<SeedFile>& files, const QString& table)
{
    for (const SeedFile& f : files)
        if (f.data.tableName.compare(table, Qt::CaseInsensitive) == 0)
            return int(f.data.rows.size());
    return 0;
}

// The last argument is appended as it stands after the table name, so it has to bring its own
// "where" and may start with an alias, as in "S where not exists ...".
int count(Database& db, const QString& table, const QString& where = {})
{
    return db.scalar(QStringLiteral("select count(*) from ") + table + (where.isEmpty() ? QString() : u' ' + where))
        .toInt();
}

// Compares the seed files with sets generated from them. A set is created at its first use, so a
// test that needs one kind of set does not pay for the other. GoogleTest makes a new fixture for
// each test, so what one test writes, such as a password hash, is not seen by the next.
class SeedDataTest : public test::DbTest {
protected:
    // The default recipe gives a formal set. Later calls in the same test return the same
    // database.
    Database& formal()
    {
        if (!m_formal)
            m_formal = std::make_unique<TestAccountSet>(kind(), AccountSetRecipe{});
        return m_formal->db();
    }
    Database& demo()
    {
        if (!m_demo) {
            AccountSetRecipe r;
            r.demo = true;
            m_demo = std::make_unique<TestAccountSet>(kind(), r);
        }
        return m_demo->db();
    }

private:
    // Null until formal() or demo() asks for it.
    std::unique_ptr<TestAccountSet> m_formal;
    std::unique_ptr<TestAccountSet> m_demo;
};

} // namespace

// Guards against seed data that gets lost without an error: a file name, table name or column name
// that does not match would leave rows or values out of a new set.
TEST_P(SeedDataTest, EverySeedFileNamesAUsedTableAndOnlyItsColumns)
{
    const auto& dict = test::shippedDictionary();
    for (const QString& folder : {QStringLiteral("ShareDATA"), QStringLiteral("demo")}) {
        const QList<SeedFile> files = seedFiles(folder);
        // Without this an empty or misplaced folder would pass, because the loop below would have
        // nothing to check.
        ASSERT_FALSE(files.isEmpty()) << folder.toStdString();
        for (const SeedFile& f : files) {
            SCOPED_TRACE(f.path.toStdString());
            // The loader goes by the file name; the #table line must agree.
            EXPECT_EQ(QFileInfo(f.path).completeBaseName(), f.data.tableName);
            const schema::TableDef* t = dict.table(f.data.tableName);
            // Has to stop the test here, since t is dereferenced below.
            ASSERT_TRUE(t) << "no such table: a file of an unknown table is never loaded";
            EXPECT_TRUE(t->isUse);
            for (const TableFileColumn& c : f.data.columns) {
                SCOPED_TRACE(c.name.toStdString());
                // This asks the generated table and the search below asks the dictionary, so the
                // column has to be known to both.
                EXPECT_TRUE(demo().column(f.data.tableName, c.name)) << "the loader would drop the column silently";
                // Declared as the dictionary declares it, so values are read as the right kind
                // (a code 01 in a column declared int would arrive as 1).
                const auto def = std::find_if(t->columns.begin(), t->columns.end(), [&](const schema::ColumnDef& d) {
                    return d.name.compare(c.name, Qt::CaseInsensitive) == 0;
                });
                // Stops before the iterator is dereferenced. Column names are matched without
                // regard to case, but the type text has to be the same.
                ASSERT_NE(def, t->columns.end());
                EXPECT_EQ(c.type, def->typeText());
            }
        }
    }
}

// Compares row counts table by table, so a row the loader drops or loads twice shows up under the
// table's name.
TEST_P(SeedDataTest, EachSetHoldsExactlyTheRowsOfTheFilesItLoads)
{
    const QList<SeedFile> share = seedFiles(QStringLiteral("ShareDATA"));
    const QList<SeedFile> demoOnly = seedFiles(QStringLiteral("demo"));
    // Names go in as capitals so that a table with a file in both folders is checked once, even if
    // the files spell it differently.
    QSet<QString> tables;
    for (const auto* files : {&share, &demoOnly})
        for (const SeedFile& f : *files)
            tables.insert(f.data.tableName.toUpper());

    int samples = 0;
    for (const QString& table : tables) {
        SCOPED_TRACE(table.toStdString());
        const bool sample = isSampleTable(table);
        // Adds 1 for a sample table that has rows in ShareDATA. The total is compared below, so a
        // sample list that matches nothing cannot pass unnoticed.
        samples += sample && rowsOf(share, table) > 0;
        // For a table that has rows in the demonstration folder alone, rowsOf(share, table) is 0,
        // so this also proves that none of them reached the formal set.
        EXPECT_EQ(count(formal(), table), sample ? 0 : rowsOf(share, table));
        // A table of the demonstration folder takes its rows in place of the seed rows.
        EXPECT_EQ(count(demo(), table), rowsOf(demoOnly, table) > 0 ? rowsOf(demoOnly, table) : rowsOf(share, table));
    }
    EXPECT_EQ(samples, 4); // goods, goods categories, partners, partner categories

    // Stock must never reach a formal set: it comes from the demonstration folder only.
    EXPECT_EQ(rowsOf(share, QStringLiteral("KC_KCDTB")), 0);
    // Shows that the zero above is not caused by a misspelt table name: the same name does find
    // rows in the other folder.
    EXPECT_GT(rowsOf(demoOnly, QStringLiteral("KC_KCDTB")), 0);
    for (Database* db : {&formal(), &demo()})
        EXPECT_EQ(count(*db, QStringLiteral("GG_XTBL")), 1);
}

// Loads the options through loadSettings, as the program does, and then reads some columns
// directly to see what is stored behind them.
TEST_P(SeedDataTest, ANewSetLoadsTheOptionsOfAShopThatIsNotEnabledYet)
{
    // The ini file lies in an empty temporary folder, so no options saved on this computer take
    // part.
    QTemporaryDir dir;
    IniFile ini(dir.filePath(QStringLiteral("Default.ini")));
    LoginState s;
    // No login runs in this test, so the operator is filled in by hand.
    s.operatorCode = QStringLiteral("000");
    s.operatorName = QStringLiteral("管理员");
    s.loginName = QStringLiteral("admin");
    test::ScriptedInteraction ui;
    ASSERT_TRUE(loadSettings(formal(), s, ini, ui));
    // A complete options row loads without a message to the user.
    EXPECT_TRUE(ui.shown().isEmpty());

    // A new shop's company data is its own to enter; the demonstration set has one.
    EXPECT_TRUE(s.companyName.isEmpty());
    // Starts as a copy of the formal set's state, whose company name was just found empty; a name
    // in it afterwards must come from the demonstration set.
    LoginState d = s;
    ASSERT_TRUE(loadSettings(demo(), d, ini, ui));
    EXPECT_FALSE(d.companyName.isEmpty());
    EXPECT_FALSE(d.companyAddress.isEmpty());
    EXPECT_FALSE(d.companyPhone.isEmpty());
    // The demonstration shop opens enabled for the month it was made, a
    // walk-in sale going to its 零售客户.
    EXPECT_TRUE(d.accountSetEnabled);
    // The demonstration set was created a moment ago by demo(), so today stands for the day it was
    // made.
    const QDate made = QDate::currentDate();
    EXPECT_EQ(d.accountYear, made.year());
    EXPECT_EQ(d.startMonth, made.month());
    EXPECT_EQ(d.currentMonth, made.month());
    EXPECT_EQ(d.defaultCustomer, QStringLiteral("4010001"));
    // The code in the options has to lead to a partner row, otherwise a walk-in sale would name a
    // customer that does not exist.
    EXPECT_EQ(demo().scalar(QStringLiteral("select MC from BM_WLDW where BM=?"), {d.defaultCustomer}).toString(),
              QStringLiteral("零售客户"));
    EXPECT_EQ(s.qtyDecimals, 0);
    EXPECT_EQ(s.priceDecimals, 2);
    EXPECT_EQ(s.discountDecimals, 2);
    EXPECT_EQ(s.pointsDecimals, 0);
    // No tax rate until the shop sets one: a price tag sells as it reads.
    EXPECT_EQ(s.defaultTaxRate, Decimal());
    EXPECT_EQ(d.defaultTaxRate, Decimal());
    // The column is null, not 0, in a formal set; loadSettings has turned it into the zero rate
    // checked above.
    EXPECT_TRUE(formal().scalar(QStringLiteral("select RT from GG_XTBL")).isNull());
    // Looks for goods with a rate of their own, which would tax a sale in spite of the zero
    // default. A null rate is not counted, because null<>0 is not true in SQL.
    EXPECT_EQ(count(demo(), QStringLiteral("BM_SP"), QStringLiteral("where RT<>0")), 0);
    EXPECT_EQ(s.amountPerPoint, Decimal(1));
    EXPECT_EQ(s.pointsPerYuan, Decimal(100));
    EXPECT_EQ(s.purchasePriceRule, QStringLiteral("DJ"));
    EXPECT_EQ(s.salePriceRule, QStringLiteral("DJ"));
    EXPECT_EQ(s.storeDiscountRate, Decimal(100));
    EXPECT_FALSE(s.allowNegativeStock);
    EXPECT_FALSE(s.allowRepeatSerial);
    EXPECT_FALSE(s.accountSetEnabled);
    EXPECT_GE(s.accountYear, 2024);
    // No month has been closed in a new set, so the current month is still the one it starts with.
    EXPECT_EQ(s.startMonth, s.currentMonth);
    // The seeded row already carries the banner, so nothing is written back.
    Query q = formal().query(QStringLiteral("select Adv_Word, Adv_FontName, Adv_FontSize, Adv_FontColor, "
                                            "AdminPassword, SoftVersion from GG_XTBL"));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.text(QStringLiteral("Adv_Word")), QStringLiteral("质量第一.信誉至上.用心服务.顾客满意!"));
    EXPECT_EQ(q.text(QStringLiteral("Adv_FontName")), QStringLiteral("华文新魏"));
    EXPECT_EQ(q.integer(QStringLiteral("Adv_FontSize")), 18);
    EXPECT_EQ(q.text(QStringLiteral("Adv_FontColor")), QStringLiteral("clGreen"));
    // The administrator's default password applies until it is changed.
    EXPECT_TRUE(q.text(QStringLiteral("AdminPassword")).isEmpty());
    // A new set carries the version of the program that made it.
    EXPECT_EQ(q.text(QStringLiteral("SoftVersion")), QString::fromLatin1(kProgramVersion));
}

// The demonstration set's opening account balances agree with what it
// holds: 库存商品 of each warehouse with that warehouse's opening stock, the
// partners' accounts with their balances, and assets with liabilities and
// capital; the approved bill lies in the set's accounting year.
TEST_P(SeedDataTest, TheDemonstrationBooksOpenOnItsStockPartnersAndCapital)
{
    Database& d = demo();
    // Brings each sum into a Decimal, so the comparisons below are made without a tolerance.
    auto amount = [&d](const QString& sql, const db::Params& p = {}) { return Decimal::fromVariant(d.scalar(sql, p)); };
    // The placeholder %1 takes the balance column: YE_JF for asset accounts, YE_DF for liabilities
    // and capital. KMID is compared as a whole, so the query finds the lines of one account and
    // not those of its sub-accounts. Bills that are not approved stay out.
    const QString opening = QStringLiteral("select sum(M.%1) from QCKMD_ZB Z,QCKMD_MX M where Z.ID=M.ID and Z.SH='T' and M.KMID=?");
    QStringList warehouses;
    for (Query q = d.query(QStringLiteral("select BM from BM_CK order by BM")); q.next();)
        warehouses << q.text(QStringLiteral("BM"));
    int held = 0;
    for (const QString& ck : warehouses) {
        // The amount of the warehouse is taken from three places that must agree: the stock rows,
        // the approved opening-stock bills, and the opening balance of the warehouse's own
        // account.
        const Decimal stock = amount(QStringLiteral("select sum(KCJE) from KC_KCDTB where CKBM=?"), {ck});
        EXPECT_EQ(stock, amount(QStringLiteral("select sum(ZJE) from QCKCD_ZB where SH='T' and CKBM=?"), {ck})) << ck.toStdString();
        // The account of a warehouse is 1243 followed by its code, and KMID is the path to it:
        // warehouse 01 gives "1243,124301".
        EXPECT_EQ(amount(opening.arg(QStringLiteral("YE_JF")), {QString(QStringLiteral("1243,1243") + ck)}), stock) << ck.toStdString();
        // Counts the warehouses with stock. At least two are required below, since the comparisons
        // would also hold for empty warehouses, with zero on each side.
        held += stock.isZero() ? 0 : 1;
    }
    EXPECT_GE(held, 2);
    const Decimal stock = amount(QStringLiteral("select sum(KCJE) from KC_KCDTB"));
    // The parent account has lines of its own with the total over the warehouses; the whole-path
    // comparison would not add up the sub-accounts.
    EXPECT_EQ(amount(opening.arg(QStringLiteral("YE_JF")), {QStringLiteral("1243")}), stock);
    // Pairs an account with the partner column whose sum it must show. For 2121 the first digit is
    // not 1, so YE_DF is summed and compared with the sum of YINFYE.
    for (const auto& [account, column] : {std::pair{"1131", "YINSYE"}, std::pair{"2121", "YINFYE"},
                                          std::pair{"2131", "YUSYE"}, std::pair{"1151", "YUFYE"}}) {
        const QString side = QLatin1String(account).startsWith(u'1') ? QStringLiteral("YE_JF") : QStringLiteral("YE_DF");
        EXPECT_EQ(amount(opening.arg(side), {QString::fromLatin1(account)}),
                  amount(QStringLiteral("select sum(%1) from BM_WLDW").arg(QLatin1String(column))))
            << account;
    }
    const Decimal assets = amount(opening.arg(QStringLiteral("YE_JF")), {QStringLiteral("1")});
    // The total of class 1 equals the stock alone. Giving another asset account an opening
    // balance, cash for example, means changing this line as well as the seed data.
    EXPECT_EQ(assets, stock);
    // The balance sheet equation: assets equal liabilities (class 2) plus capital (class 3).
    EXPECT_EQ(assets, amount(opening.arg(QStringLiteral("YE_DF")), {QStringLiteral("2")})
                          + amount(opening.arg(QStringLiteral("YE_DF")), {QStringLiteral("3")}));
    const QDateTime dated = db::parseStoredDateTime(d.scalar(QStringLiteral("select max(RQ) from QCKMD_ZB")));
    // Takes the year of the latest bill, which must be the accounting year in the options.
    EXPECT_EQ(dated.date().year(), d.scalar(QStringLiteral("select QYND from GG_XTBL")).toInt());
}

// A row of GG_TB_XS gives a number of decimals (XSW) to the fields listed in FW. A field in two
// rows could get either number, so the test remembers where it has met each field.
TEST_P(SeedDataTest, EveryDecimalGroupHasOneRowAndNoFieldIsInTwoRows)
{
    // Field name to the XH of the row that lists it.
    QHash<QString, int> rowOfField;
    Query q = formal().query(QStringLiteral("select XH, XSW, FW from GG_TB_XS order by XH"));
    while (q.next()) {
        const QString fw = q.text(QStringLiteral("FW"));
        SCOPED_TRACE(fw.toStdString());
        // The outer commas let the first and last field match too. The commas also keep short
        // names apart: SL alone would be found inside KCSL and YDSL, while ",SL," is not.
        EXPECT_TRUE(fw.startsWith(u',') && fw.endsWith(u',')) << "a field matches by \",NAME,\"";
        const int places = int(q.integer(QStringLiteral("XSW")));
        // Four is the limit because quantities and amounts are stored as numeric(16,4); further
        // decimals would be lost on saving.
        EXPECT_TRUE(places >= 0 && places <= 4);
        // The commas at both ends would otherwise yield empty names, and the second of them would
        // be reported as a repeated field.
        for (const QString& field : fw.split(u',', Qt::SkipEmptyParts)) {
            EXPECT_FALSE(rowOfField.contains(field)) << field.toStdString();
            rowOfField.insert(field, int(q.integer(QStringLiteral("XH"))));
        }
    }
    // Fields that must be covered by some row; which row it is does not matter here.
    for (const char* group : {"SL", "DJ", "ZK", "BCJF", "KCSL", "CBJJ", "LSJ", "YDSL", "WDSL"})
        EXPECT_TRUE(rowOfField.contains(QString::fromLatin1(group))) << group;
}

// Checks both directions: a listed key has exactly one named row, and the row count at the end
// rules out rows beyond the list. Adding a right therefore means adding it here and in the seed
// file.
TEST_P(SeedDataTest, TheRightsCatalogueNamesEveryKeyTheProgramTests)
{
    const char* keys[] = {"SEE_CB", "ChangeBillRQ", "SEE_ALL_DJ", "SEE_ALL_KC", "SEE_ALL_TC", "SEE_GHS", "HY_SEE",
                          "HY_SG", "HY_BJ", "HY_FK", "HY_CZ", "HY_Delete", "HY_DXJF", "HY_DY_DC", "JETJ", "SJTZ",
                          "SPTZ", "TCTZ", "YJDB", "KCTZ", "CanUsePFJ", "CanLowPrice", "CQWFKKHXS", "JZSY", "SetupBL",
                          "SetupHotKey", "SJQL", "SJOUT", "SJIN", "ZTQY", "ZTQXQY", "POS_SEE_KCSL", "POS_SEE_XFJL",
                          "POS_SEE_JJBJL", "POS_DeleteSP", "POS_PrePrint", "POS_ChangeYYY", "POS_AllowArrears"};
    for (const char* key : keys) {
        Query q = formal().query(QStringLiteral("select MC from GG_QX where ZJF=?"), {QString::fromLatin1(key)});
        ASSERT_TRUE(q.next()) << key;
        EXPECT_FALSE(q.text(QStringLiteral("MC")).isEmpty()) << key;
        // A second row with the same key would make it a matter of chance which one a lookup by
        // ZJF returns.
        EXPECT_FALSE(q.next()) << key << " twice";
    }
    // Together with the loop above this makes list and table equal: an extra row raises the count
    // although each listed key was found.
    EXPECT_EQ(count(formal(), QStringLiteral("GG_QX")), int(std::size(keys)));

    // The row the database upgrade inserts, so that upgrading a new set changes nothing.
    Query q = formal().query(QStringLiteral("select BM, MC, XZ from GG_QX where ZJF='ChangeBillRQ'"));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.text(QStringLiteral("BM")), QStringLiteral("56"));
    EXPECT_EQ(q.text(QStringLiteral("MC")), QStringLiteral("修改单据日期权"));
    EXPECT_EQ(q.text(QStringLiteral("XZ")), QString());
}

TEST_P(SeedDataTest, EveryAccountRoleIsFoundOnceAndNamesAnAccountOfTheDemonstrationChart)
{
    // The roles the voucher rules, the fund windows, the wage sheet, the
    // opening balances and the month-end close look up by the end of KMMC.
    const char* roles[] = {"现金", "银行存款", "应收账款", "应付账款", "预收账款", "预付账款", "其它应付款", "组装费用",
                           "主营业务收入", "商品销售收入", "商品调拨收入", "主营业务成本", "库存商品", "待处理财产损溢",
                           "待处理流动资产损溢", "应交税金", "增值税", "进项税额", "销项税额", "财务费用", "现金折扣",
                           "待摊费用", "营业费用", "管理费用", "管理人员工资", "销售人员工资", "应付工资",
                           "主营业务税金及附加", "个人所得税", "本年利润"};
    // A role is matched against the end of KMMC. 现金折扣 begins with 现金 but does not end with it, so
    // it does not disturb the lookup of 现金; a new row ending in 现金 would.
    for (const char* role : roles) {
        SCOPED_TRACE(role);
        Query q = demo().query(QStringLiteral("select KMBM from GG_KM where KMMC like ?"),
                               {QString(u'%' + QString::fromUtf8(role))});
        // Stops the test if there is no row, because the code is read from it next.
        ASSERT_TRUE(q.next());
        const QString code = q.text(QStringLiteral("KMBM"));
        EXPECT_FALSE(q.next()) << "the role matches two rows";
        // Requires a level (CC), which the class roots of the chart do not have, so a role cannot
        // point at a root.
        EXPECT_EQ(count(demo(), QStringLiteral("BM_KM"), QStringLiteral("where BM='%1' and CC is not null").arg(code)), 1)
            << code.toStdString();
    }

    // Settlement methods: the account's full name and path as the chart has them.
    Query m = demo().query(QStringLiteral("select J.BM, J.LX, J.KMBM, J.KMQC, J.KM1BM, J.KM2BM, J.KM3BM, K.ID, K.QC "
                                          "from BM_JSFS J left join BM_KM K on K.BM=J.KMBM order by J.BM"));
    // Collects the types met, so that the end of the test can tell whether one is missing.
    QSet<qint64> types;
    while (m.next()) {
        SCOPED_TRACE(m.text(QStringLiteral("BM")).toStdString());
        types.insert(m.integer(QStringLiteral("LX")));
        // Methods of type 9 have no account. The left join finds no chart row for them, so the
        // checks below do not apply.
        if (m.integer(QStringLiteral("LX")) == 9) {
            EXPECT_TRUE(m.text(QStringLiteral("KMBM")).isEmpty());
            continue;
        }
        // Null means that the left join found no account with the method's code; an inner join
        // would have dropped the method silently.
        ASSERT_FALSE(m.isNull(QStringLiteral("ID")));
        EXPECT_EQ(m.text(QStringLiteral("KMQC")), m.text(QStringLiteral("QC")));
        // The path is split into its levels. "1243,124301" gives 1243 and 124301, and value(2)
        // beyond the end gives an empty text, so the third column has to be empty for an account
        // two levels deep.
        const QStringList path = m.text(QStringLiteral("ID")).split(u',');
        EXPECT_EQ(m.text(QStringLiteral("KM1BM")), path.value(0));
        EXPECT_EQ(m.text(QStringLiteral("KM2BM")), path.value(1));
        EXPECT_EQ(m.text(QStringLiteral("KM3BM")), path.value(2));
    }
    // Compares whole sets: a type without a method fails just as a method of another type does.
    EXPECT_EQ(types, QSet<qint64>({0, 1, 2, 3, 4, 5, 6, 9}));
}

// Five tables store trees in the same way: FL names the parent, "*" marks a top node and CC is the
// level. Each node is compared with its parent's code and level, which proves the whole tree step
// by step.
TEST_P(SeedDataTest, CodeTreesOfTheDemonstrationSetAreConsistent)
{
    struct Tree {
        const char* table;
        // The column by which a child finds its parent.
        const char* parentColumn; // FL holds the parent's code, BM_KM's its ID
    };
    for (const Tree& t : {Tree{"BM_SPLB", "BM"}, Tree{"BM_DWLB", "BM"}, Tree{"BM_CK", "BM"}, Tree{"BM_BM", "BM"},
                          Tree{"BM_KM", "ID"}}) {
        SCOPED_TRACE(t.table);
        const QString table = QString::fromLatin1(t.table);
        // Filled completely before the checks begin, since a child may be read before its parent.
        // A missing level is stored as -1.
        QHash<QString, std::pair<QString, qint64>> nodes; // key -> code, level
        Query all = demo().query(QStringLiteral("select * from %1").arg(table));
        while (all.next())
            nodes.insert(all.text(QString::fromLatin1(t.parentColumn)),
                         {all.text(QStringLiteral("BM")), all.isNull(QStringLiteral("CC")) ? -1 : all.integer(QStringLiteral("CC"))});
        // An empty table would pass the loop below without a single check.
        ASSERT_FALSE(nodes.isEmpty());
        Query q = demo().query(QStringLiteral("select * from %1").arg(table));
        while (q.next()) {
            const QString code = q.text(QStringLiteral("BM"));
            const QString parent = q.text(QStringLiteral("FL"));
            const qint64 level = q.isNull(QStringLiteral("CC")) ? -1 : q.integer(QStringLiteral("CC"));
            SCOPED_TRACE(code.toStdString());
            if (parent == QLatin1String("*")) {
                // The chart's class roots carry no level; every other top node is level 0.
                EXPECT_EQ(level, table == QLatin1String("BM_KM") ? -1 : 0);
                continue;
            }
            // Has to stop here: operator[] below would otherwise add an empty node for the unknown
            // parent, and later children of it would seem to have one.
            ASSERT_TRUE(nodes.contains(parent)) << "parent " << parent.toStdString();
            EXPECT_TRUE(code.startsWith(nodes[parent].first));
            // With -1 for a missing level the same rule fits all the trees: an account below a
            // class root of the chart gets -1 + 1 = 0, and a category below a top node gets 0 + 1
            // = 1.
            EXPECT_EQ(level, nodes[parent].second + 1);
        }
    }
    // A chart account's ID is its path of codes.
    EXPECT_EQ(count(demo(), QStringLiteral("BM_KM"), QStringLiteral("where FL<>'*' and CC=0 and ID<>BM")), 0);
}

// Apart from the spread over the goods kinds, the checks count the rows that break a rule and
// expect none, so a failure tells how many goods are affected.
TEST_P(SeedDataTest, DemonstrationGoodsArePhonesAccessoriesCasesCardsAndFees)
{
    Query q = demo().query(QStringLiteral("select SXBM, count(*) as n from BM_SP group by SXBM"));
    QHash<QString, qint64> perAttribute;
    while (q.next())
        perAttribute.insert(q.text(QStringLiteral("SXBM")), q.integer(QStringLiteral("n")));
    // An attribute without goods is missing from the hash; value() then gives 0 and the check
    // fails.
    for (const char* attribute : {"S", "P", "T", "K", "F"})
        EXPECT_GT(perAttribute.value(QString::fromLatin1(attribute)), 0) << attribute;

    // Goods sit in a leaf category, their code begins with it, and they name
    // an existing brand and unit.
    EXPECT_EQ(count(demo(), QStringLiteral("BM_SP"),
                    QStringLiteral("S where not exists (select 1 from BM_SPLB C where C.BM=S.LB) "
                                   "or exists (select 1 from BM_SPLB C where C.FL=S.LB) "
                                   "or S.BM not like S.LB || '%' "
                                   "or (S.PPBM<>'' and not exists (select 1 from BM_PP P where P.BM=S.PPBM and P.MC=S.PPMC)) "
                                   "or not exists (select 1 from BM_JLDW U where U.MC=S.JLDW)")),
              0);
    // Sale prices are not below the purchase price.
    EXPECT_EQ(count(demo(), QStringLiteral("BM_SP"), QStringLiteral("where LSJ<JJ or HYJ<JJ or PFJ<JJ")), 0);
}

// Goes through the stock row by row for what the goods' attribute demands, then compares stock and
// opening bills in both directions.
TEST_P(SeedDataTest, DemonstrationStockIsOneRowPerSerialAndEqualsTheOpeningStockBills)
{
    Database& db = demo();
    // The inner joins drop a stock row whose goods or warehouse is unknown, and the row count
    // after the loop reveals it. The colour is joined from the left because rows without one are
    // allowed.
    Query q = db.query(QStringLiteral("select K.*, S.SXBM as GOODS_SXBM, Y.MC as COLOUR "
                                      "from KC_KCDTB K join BM_SP S on S.BM=K.SPBM join BM_CK C on C.BM=K.CKBM "
                                      "left join BM_YS Y on Y.BM=K.YSBM"));
    int rows = 0;
    // Serials are collected over the whole stock, so a repeat in another warehouse or under other
    // goods is found too.
    QSet<QString> serials, warehouses;
    while (q.next()) {
        ++rows;
        const QString attribute = q.text(QStringLiteral("GOODS_SXBM"));
        const QString serial = q.text(QStringLiteral("CHKH"));
        const QString colour = q.text(QStringLiteral("YSBM"));
        SCOPED_TRACE(QString(q.text(QStringLiteral("SPBM")) + u' ' + serial).toStdString());
        warehouses.insert(q.text(QStringLiteral("CKBM")));
        // The stock row keeps its own copy of the goods' attribute, and the two must not drift
        // apart.
        EXPECT_EQ(q.text(QStringLiteral("SXBM")), attribute);
        EXPECT_NE(attribute, QStringLiteral("F")) << "fee goods never have stock";
        const Decimal qty = q.decimal(QStringLiteral("KCSL"));
        EXPECT_GT(qty, Decimal(0));
        // Checked without rounding: the amount is exactly quantity times CBJJ.
        EXPECT_EQ(q.decimal(QStringLiteral("KCJE")), qty * q.decimal(QStringLiteral("CBJJ")));
        if (!colour.isEmpty()) {
            EXPECT_EQ(q.text(QStringLiteral("YSMC")), q.text(QStringLiteral("COLOUR")));
        }
        // Goods of these two attributes are tracked piece by piece: one row per serial with a
        // quantity of 1. The others are kept as a quantity and must not carry a serial.
        if (attribute == QLatin1String("S") || attribute == QLatin1String("K")) {
            EXPECT_FALSE(serial.isEmpty());
            EXPECT_EQ(qty, Decimal(1));
            EXPECT_FALSE(serials.contains(serial)) << "serials may not repeat";
            serials.insert(serial);
        } else {
            EXPECT_TRUE(serial.isEmpty());
        }
        // Asks the rule in LinePricing instead of repeating the attributes here, so the test
        // follows if the rule changes.
        if (canEnterColour(attribute, nullptr, false)) {
            // Lines of goods that take a colour are refused without one.
            EXPECT_FALSE(colour.isEmpty()) << "sold, counted and written off by its colour";
        }
        if (attribute == QLatin1String("S")) {
            // An IMEI: 15 digits with a valid check digit.
            ASSERT_EQ(serial.size(), 15);
            // The Luhn sum, taken from the right: the check digit at i = 0 counts as it is and
            // every second digit is doubled. A doubled value above 9 loses 9, so 7 becomes 14 and
            // then 5. The number is valid if the sum is divisible by 10.
            int sum = 0;
            for (int i = 0; i < 15; ++i) {
                int d = serial[14 - i].digitValue();
                // digitValue() gives -1 for a character that is not a digit.
                ASSERT_GE(d, 0);
                if (i % 2 == 1)
                    d = d * 2 > 9 ? d * 2 - 9 : d * 2;
                sum += d;
            }
            EXPECT_EQ(sum % 10, 0);
        }
        if (attribute == QLatin1String("K")) {
            EXPECT_TRUE(colour.isEmpty());
        }
    }
    EXPECT_EQ(rows, count(db, QStringLiteral("KC_KCDTB"))) << "a stock row names unknown goods or warehouse";
    EXPECT_EQ(warehouses.size(), 2);

    // Each row is what its approved opening-stock line posted: quantity,
    // amount, stock-in date and supplier.
    EXPECT_EQ(count(db, QStringLiteral("QCKCD_MX")), rows);
    // An opening bill that is not approved would hold lines that have not become stock.
    EXPECT_EQ(count(db, QStringLiteral("QCKCD_ZB"), QStringLiteral("where SH<>'T'")), 0);
    // Finds stock rows without a matching bill line; the equal row counts checked above exclude
    // surplus lines. Goods without a colour or serial need an empty text on both sides: null is
    // not equal to null in SQL, and such a row would be counted as unmatched.
    EXPECT_EQ(count(db, QStringLiteral("KC_KCDTB"),
                    QStringLiteral("K where not exists (select 1 from QCKCD_ZB Z join QCKCD_MX M on M.ID=Z.ID "
                                   "where Z.CKBM=K.CKBM and M.SPBM=K.SPBM and M.YSBM=K.YSBM and M.CHKH=K.CHKH "
                                   "and M.SL=K.KCSL and M.JE=K.KCJE and Z.RQ=K.RKRQ and M.DWBM=K.DWBM)")),
              0);
    // The totals kept in the bill header must equal the sums of its lines.
    Query totals = db.query(QStringLiteral("select Z.ID, Z.ZSL, Z.ZJE, sum(M.SL) as SL, sum(M.JE) as JE "
                                           "from QCKCD_ZB Z join QCKCD_MX M on M.ID=Z.ID group by Z.ID, Z.ZSL, Z.ZJE"));
    while (totals.next()) {
        EXPECT_EQ(totals.decimal(QStringLiteral("ZSL")), totals.decimal(QStringLiteral("SL")));
        EXPECT_EQ(totals.decimal(QStringLiteral("ZJE")), totals.decimal(QStringLiteral("JE")));
    }
}

// A member's row repeats terms of its level and figures derived from its points, so each copy is
// compared with its source.
TEST_P(SeedDataTest, DemonstrationPartnersAndMembersFollowTheirCategoriesAndLevels)
{
    Database& db = demo();
    // Each partner sits in a category of its own kind and carries its code.
    EXPECT_EQ(count(db, QStringLiteral("BM_WLDW"),
                    QStringLiteral("W where not exists (select 1 from BM_DWLB C where C.BM=W.LB and C.LX=W.DWLX) "
                                   "or W.BM not like W.LB || '%'")),
              0);
    // The four kinds of partner must all occur; kind 3 are the members checked below.
    for (int kind = 1; kind <= 4; ++kind)
        EXPECT_GT(count(db, QStringLiteral("BM_WLDW"), QStringLiteral("where DWLX=%1").arg(kind)), 0) << kind;

    // Members: the level whose band holds the points, its terms, the
    // remaining points, and a card.
    Query q = db.query(QStringLiteral("select W.*, J.SX, J.XX, J.ZK, J.JG, C.CARD from BM_WLDW W "
                                      "left join BM_HYJB J on J.BM=W.HYJB left join HY_CARD C on C.KHBM=W.BM "
                                      "where W.DWLX=3"));
    int members = 0;
    QSet<QString> levels;
    while (q.next()) {
        ++members;
        SCOPED_TRACE(q.text(QStringLiteral("BM")).toStdString());
        // The members' levels are joined from the left, so null here means that HYJB names no
        // level. The comparisons below need the level's band.
        ASSERT_FALSE(q.isNull(QStringLiteral("SX"))) << "unknown level";
        const Decimal points = q.decimal(QStringLiteral("LJJF"));
        const Decimal upper = q.decimal(QStringLiteral("XX"));
        EXPECT_LE(q.decimal(QStringLiteral("SX")), points);
        // The band includes its lower end and excludes its upper one, and an upper end of 0 means
        // there is no limit. With a band from 1000 to 5000, a member with 1000 points is in it and
        // one with 5000 belongs to the next.
        EXPECT_TRUE(upper.isZero() || points < upper);
        // The discount and price rule are copied into the member's row, so changing a level in the
        // seed data means changing its members too.
        EXPECT_EQ(q.decimal(QStringLiteral("SYZK")), q.decimal(QStringLiteral("ZK")));
        EXPECT_EQ(q.text(QStringLiteral("SYJG")), q.text(QStringLiteral("JG")));
        // The remainder is the total less the points used: 1200 collected and 200 used leave 1000.
        EXPECT_EQ(q.decimal(QStringLiteral("SYJF")), points - q.decimal(QStringLiteral("DXJF")));
        EXPECT_FALSE(q.text(QStringLiteral("SR")).isEmpty()) << "birthday";
        EXPECT_FALSE(q.text(QStringLiteral("CARD")).isEmpty()) << "card";
        levels.insert(q.text(QStringLiteral("HYJB")));
    }
    // A card that belongs to no member does not appear in the joined rows and makes the card table
    // longer than the count.
    EXPECT_EQ(members, count(db, QStringLiteral("HY_CARD")));
    // With a single level in use, the check of the bands would prove little.
    EXPECT_GT(levels.size(), 1);
}

// Covers what a login depends on: a unique login name, rights equal to those of the group, a
// default warehouse the employee may use, and the password check.
TEST_P(SeedDataTest, DemonstrationEmployeesLogInWithTheirGroupsRights)
{
    Database& db = demo();
    QSet<QString> logins, otherRights;
    // The inner joins leave out an employee whose group, warehouse, department or position is
    // unknown; comparing the count after the loop with the table brings this to light.
    Query q = db.query(QStringLiteral("select Y.*, G.QX_CD as G_CD, G.QX_DJ as G_DJ, G.QX_CK as G_CK, G.QX_BM as G_BM, "
                                      "G.QX_QT as G_QT from BM_YG Y join BM_QXZ G on G.BM=Y.QXZ "
                                      "join BM_CK C on C.BM=Y.MRCK join BM_BM D on D.BM=Y.SSBM join BM_ZW Z on Z.BM=Y.ZW"));
    int employees = 0;
    while (q.next()) {
        ++employees;
        const QString code = q.text(QStringLiteral("BM"));
        SCOPED_TRACE(code.toStdString());
        // An employee's code begins with the code of the department.
        EXPECT_TRUE(code.startsWith(q.text(QStringLiteral("SSBM"))));
        EXPECT_FALSE(logins.contains(q.text(QStringLiteral("DLMC"))));
        logins.insert(q.text(QStringLiteral("DLMC")));
        // The five lists of rights are stored with the employee as well as the group, so a change
        // to a group in the seed data has to be repeated for its employees.
        for (const char* list : {"CD", "DJ", "CK", "BM", "QT"})
            EXPECT_EQ(q.text(QStringLiteral("QX_") + QLatin1String(list)), q.text(QStringLiteral("G_") + QLatin1String(list)));
        const QStringList warehouses = parseRightsList(q.text(QStringLiteral("QX_CK")), QStringLiteral("仓库"));
        // The default warehouse must be among those the employee has a right to.
        EXPECT_TRUE(warehouses.contains(q.text(QStringLiteral("MRCK"))));
        // Gathered in a set so that a key shared by several employees is looked up once, after the
        // loop.
        for (const QString& key : parseRightsList(q.text(QStringLiteral("QX_QT")), QStringLiteral("其它")))
            otherRights.insert(key);
    }
    EXPECT_EQ(employees, count(db, QStringLiteral("BM_YG"))) << "an employee names an unknown group, warehouse, "
                                                                "department or position";
    // A key without a row in the catalogue would be a right that no name can be shown for.
    for (const QString& key : otherRights)
        EXPECT_EQ(count(db, QStringLiteral("GG_QX"), QStringLiteral("where ZJF='%1'").arg(key)), 1) << key.toStdString();

    // The plain demonstration password is replaced by its hash at the first login.
    const QString manager = QStringLiteral("0101");
    // The order matters. The wrong password is tried while the stored one is still plain text, and
    // 12 is the beginning of 123, so a comparison of the first characters alone would fail here.
    // The correct one then replaces the text with its hash, and the last call checks the same
    // password against that hash.
    EXPECT_FALSE(checkEmployeePassword(db, manager, QStringLiteral("12")));
    EXPECT_TRUE(checkEmployeePassword(db, manager, QStringLiteral("123")));
    EXPECT_TRUE(isPasswordHash(db.scalar(QStringLiteral("select MM from BM_YG where BM=?"), {manager}).toString()));
    EXPECT_TRUE(checkEmployeePassword(db, manager, QStringLiteral("123")));
}

// Runs the tests above once for each database kind.
LC_INSTANTIATE_DB_TESTS(SeedDataTest);
