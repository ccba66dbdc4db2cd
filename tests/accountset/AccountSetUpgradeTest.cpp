// The database upgrade on both kinds: an account set made from an older
// dictionary (tables and columns missing, narrower text columns, extra line
// columns and rows of its own) is brought to the current dictionary and
// stamped; a second run changes nothing; a failing script line is reported
// and leaves the stamp alone; the script's markers choose the target.
#include "accountset/AccountSetUpgrade.h"
#include "accountset/DbLogins.h"
#include "core/Lookups.h"
#include "core/Registry.h"
#include "core/Settings.h"
#include "core/db/Database.h"
#include "engines/ApprovalOrder.h"
#include "masterdata/GoodsLookups.h"
#include "support/ScriptedInteraction.h"
#include "support/TestDatabase.h"
#include "support/TestHelpers.h"
#include "support/TestHome.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>

using namespace lc;
using namespace lc::accountset;
using lc::db::Database;
using lc::db::DbKind;
using lc::test::ScriptedInteraction;

namespace {

QString shippedText()
{
    QString text;
    QDir dir(test::sourceDataDir() + QStringLiteral("/schema/accountset"));
    for (const QString& f : dir.entryList({QStringLiteral("*.schema")}, QDir::Files, QDir::Name)) {
        QFile file(dir.filePath(f));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        text += QString::fromUtf8(file.readAll()) + u'\n';
    }
    return text;
}

// The text of one table's block.
QString& block(QString& text, const QString& table, QString& scratch)
{
    const QRegularExpression re(QStringLiteral("\\[%1\\]\\n.*?(?=\\n\\[|$)").arg(table),
                                QRegularExpression::DotMatchesEverythingOption);
    const auto m = re.match(text);
    EXPECT_TRUE(m.hasMatch()) << table.toStdString();
    scratch = m.captured(0);
    return scratch;
}

void editBlock(QString& text, const QString& table, const std::function<void(QString&)>& edit)
{
    QString scratch;
    const QString before = block(text, table, scratch);
    QString after = before;
    edit(after);
    EXPECT_NE(before, after) << table.toStdString();
    text.replace(before, after);
}

void dropColumn(QString& b, const QString& column)
{
    b.remove(QRegularExpression(QStringLiteral("\\n%1\\s*\\|[^\\n]*").arg(column)));
}

void setWidth(QString& b, const QString& column, int width)
{
    b.replace(QRegularExpression(QStringLiteral("(\\n%1\\s*\\|\\s*)varchar\\(\\d+\\)").arg(column)),
              QStringLiteral("\\1varchar(%1)").arg(width));
}

// The dictionary of an older program: three tables (one a bill line table)
// and some columns missing, text columns narrower (one of them in a key).
const schema::SchemaDictionary& olderDictionary()
{
    static const schema::SchemaDictionary dict = [] {
        QString text = shippedText();
        for (const QString& table : {QStringLiteral("BM_TCBL"), QStringLiteral("XSD_TZ"), QStringLiteral("RKD_MX")}) {
            QString scratch;
            text.remove(block(text, table, scratch));
        }
        editBlock(text, QStringLiteral("KC_KCDTB"), [](QString& b) {
            dropColumn(b, QStringLiteral("RKRQ"));
            dropColumn(b, QStringLiteral("DBRQ"));
            setWidth(b, QStringLiteral("YSMC"), 8);
        });
        editBlock(text, QStringLiteral("BM_YG"), [](QString& b) {
            dropColumn(b, QStringLiteral("Fingerprint"));
            dropColumn(b, QStringLiteral("PrintFormatBB"));
        });
        editBlock(text, QStringLiteral("GG_LSH"), [](QString& b) { setWidth(b, QStringLiteral("YGBM"), 4); });
        // Voucher numbers and account names of an older set, shorter than
        // the numbers and composed names the voucher generation writes.
        editBlock(text, QStringLiteral("XSD_ZB"), [](QString& b) { setWidth(b, QStringLiteral("PZH"), 15); });
        editBlock(text, QStringLiteral("JZPZ_ZB"), [](QString& b) { setWidth(b, QStringLiteral("PZH"), 15); });
        editBlock(text, QStringLiteral("JZPZ_MX"), [](QString& b) { setWidth(b, QStringLiteral("KMQC"), 100); });
        auto d = schema::SchemaDictionary::parse(text, QStringLiteral("older"));
        d.validate();
        return d;
    }();
    return dict;
}

// What a run could change: every column of the dictionary's tables, the
// indexes, and the rows of the tables the upgrade writes.
QStringList snapshot(Database& db)
{
    QStringList out;
    for (const schema::TableDef& t : test::shippedDictionary().tables()) {
        if (!db.tableExists(t.name))
            continue;
        for (const db::ColumnInfo& c : db.columns(t.name))
            out << QStringLiteral("%1.%2 %3(%4,%5)").arg(t.name, c.name, c.typeName).arg(c.width).arg(c.scale);
    }
    const QString indexes = db.kind() == DbKind::SQLite
                                ? QStringLiteral("select name from sqlite_master where type='index' order by name")
                                : QStringLiteral("select indexname from pg_indexes where schemaname=current_schema() "
                                                 "order by indexname");
    for (db::Query q = db.query(indexes); q.next();)
        out << q.value(0).toString();
    for (const QString& sql :
         {QStringLiteral("select count(*) from GG_TB_ZB"), QStringLiteral("select count(*) from GG_TB_MX"),
          QStringLiteral("select count(*) from GG_QX"), QStringLiteral("select count(*) from GG_BB"),
          QStringLiteral("select count(*) from GG_CXXM"), QStringLiteral("select SoftVersion from GG_XTBL"),
          QStringLiteral("select count(*) from BM_YG where PrintFormatDJ='1'"),
          QStringLiteral("select YSMC from KC_KCDTB order by SPBM")})
        out << sql + u'=' + db.scalar(sql).toString();
    return out;
}

class AccountSetUpgradeTest : public test::AccountSetTest {
protected:
    test::AccountSetRecipe recipe() const override
    {
        test::AccountSetRecipe r;
        r.dictionary = &olderDictionary();
        r.cmMax = 2;
        return r;
    }
    void SetUp() override
    {
        AccountSetTest::SetUp();
        if (IsSkipped())
            return;
        zt = std::make_unique<Database>(db::ConnectionSpec::sqlite(home.home().registryPath()));
        zt->open();
    }
    AccountSetUpgrade upgrade(bool withRegistry = true)
    {
        return AccountSetUpgrade(db(), withRegistry ? zt.get() : nullptr, test::shippedDictionary(), home.root());
    }
    QString stamp() { return db().scalar(QStringLiteral("select SoftVersion from GG_XTBL")).toString(); }
    void setStamp(const QVariant& v) { db().exec(QStringLiteral("update GG_XTBL set SoftVersion=?"), {v}); }

    test::TestHome home;
    std::unique_ptr<Database> zt;
    ScriptedInteraction ui;
};

TEST_P(AccountSetUpgradeTest, AnOlderSetReachesTheDictionaryAndASecondRunChangesNothing)
{
    // Rows of the older set, one in a table that SQLite has to rebuild.
    db().insertRow(QStringLiteral("KC_KCDTB"), {{QStringLiteral("CKBM"), QStringLiteral("01")},
                                                {QStringLiteral("SPBM"), QStringLiteral("P1")},
                                                {QStringLiteral("YSBM"), QStringLiteral("")},
                                                {QStringLiteral("CHKH"), QStringLiteral("SN1")},
                                                {QStringLiteral("YSMC"), QStringLiteral("红色")},
                                                {QStringLiteral("KCSL"), 3},
                                                {QStringLiteral("C1"), 7}});
    db().insertRow(QStringLiteral("BM_YG"), {{QStringLiteral("BM"), QStringLiteral("0001")},
                                             {QStringLiteral("MC"), QStringLiteral("张三")},
                                             {QStringLiteral("PrintFormatDJ"), QStringLiteral("")}});
    db().insertRow(QStringLiteral("GG_LSH"), {{QStringLiteral("YGBM"), QStringLiteral("0001")},
                                              {QStringLiteral("DJLX"), QStringLiteral("XSD")},
                                              {QStringLiteral("RQ"), QStringLiteral("20240312")},
                                              {QStringLiteral("LSH"), 5}});
    db().exec(QStringLiteral("delete from GG_QX where ZJF='ChangeBillRQ'"));
    // A set older than the purchase reports' condition items, one item changed by its user.
    db().exec(QStringLiteral("delete from GG_CXXM where BB='CG_101'"));
    db().exec(QStringLiteral("update GG_CXXM set XM='往来单位' where BB='CG_102' and XH=1"));
    // A set older than some shipped print formats, and one whose row never got its template.
    db().exec(QStringLiteral("delete from GG_BB where ShortName='XS104'"));
    db().exec(QStringLiteral("delete from GG_PZ where ShortName='WXD'"));
    db().exec(QStringLiteral("update GG_BB set FileData=null, AddDate=null where ShortName='KC004'"));
    // A set older than the statement definitions.
    db().exec(QStringLiteral("drop table GG_LRB"));
    db().exec(QStringLiteral("delete from GG_ZCFZB"));
    // A set older than the index behind the goods' initials search.
    const bool sqlite = kind() == DbKind::SQLite;
    for (const char* t : {"AI", "AD", "AU", "AT"})
        db().exec(QStringLiteral("drop trigger if exists BM_SP_JP_%1").arg(QLatin1String(t))
                  + (sqlite ? QString() : QStringLiteral(" on BM_SP")));
    db().exec(QStringLiteral("drop table BM_SP_JP"));
    if (!sqlite)
        db().exec(QStringLiteral("drop function BM_SP_JP_SYNC()"));
    db().insertRow(QStringLiteral("BM_SP"), {{QStringLiteral("BM"), QStringLiteral("P1")},
                                             {QStringLiteral("MC"), QStringLiteral("货")},
                                             {QStringLiteral("JP"), QStringLiteral("ABCDE")}});
    // A set older than the category trees' indexes.
    db().exec(QStringLiteral("drop index if exists INDEX_BM_SP_LB"));
    db().exec(QStringLiteral("drop index if exists INDEX_BM_WLDW_DWLX_LB"));
    setStamp(QStringLiteral("Ver23.0101"));
    Registry(*zt).append([] {
        AccountSetEntry e = AccountSetEntry::proposed(QDate::currentDate(), 0);
        e.name = QStringLiteral("我的帐套");
        return e;
    }());
    // A print format kept in the old folder layout.
    const QString formats = home.root() + QStringLiteral("/PrintFormatBB/");
    const QString bill = db().scalar(QStringLiteral("select FullName from GG_BB where FullName<>'' order by ID")).toString();
    ASSERT_FALSE(bill.isEmpty());
    QDir().mkpath(formats + bill);
    QFile f(formats + bill + QStringLiteral("/a.lrt"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();

    ASSERT_TRUE(upgrade().runAndReport(AccountSetUpgrade::builtInScript(), ui)) << ui.texts().join(u'\n').toStdString();
    EXPECT_EQ(ui.lastText(), QStringLiteral("账套升级成功！"));
    db().clearSchemaCache();

    EXPECT_TRUE(db().tableExists(QStringLiteral("BM_TCBL")));
    EXPECT_TRUE(db().tableExists(QStringLiteral("XSD_TZ")));
    // The missing bill line table comes with its key, its own fields, the
    // extra line columns the set's other line tables have, and its index.
    ASSERT_TRUE(db().tableExists(QStringLiteral("RKD_MX")));
    for (const char* column : {"PFJ", "FLAG", "CHKH", "CMFB", "C1", "C2"})
        EXPECT_TRUE(db().column(QStringLiteral("RKD_MX"), QLatin1String(column))) << column;
    EXPECT_FALSE(db().column(QStringLiteral("RKD_MX"), QStringLiteral("C3")));
    const QString rkdLine = QStringLiteral("insert into RKD_MX (ID, XH, SPBM) values ('RK1', 1, 'P1')");
    db().exec(rkdLine);
    EXPECT_THROW(db().exec(rkdLine), db::DbError);
    EXPECT_TRUE(snapshot(db()).contains(QStringLiteral("index_rkd_mx_spbm"), Qt::CaseInsensitive));
    for (const char* index : {"index_bm_sp_lb", "index_bm_wldw_dwlx_lb"})
        EXPECT_TRUE(snapshot(db()).contains(QLatin1String(index), Qt::CaseInsensitive)) << index;
    for (const auto& [table, column] : {std::pair{QStringLiteral("KC_KCDTB"), QStringLiteral("RKRQ")},
                                        {QStringLiteral("KC_KCDTB"), QStringLiteral("DBRQ")},
                                        {QStringLiteral("BM_YG"), QStringLiteral("Fingerprint")},
                                        {QStringLiteral("BM_YG"), QStringLiteral("PrintFormatBB")}})
        EXPECT_TRUE(db().column(table, column)) << QString(table + column).toStdString();
    EXPECT_EQ(db().column(QStringLiteral("KC_KCDTB"), QStringLiteral("YSMC"))->width, 20);
    EXPECT_EQ(db().column(QStringLiteral("GG_LSH"), QStringLiteral("YGBM"))->width, 10);
    // Rows, extra line columns and keys survive; the wider columns take wider text.
    EXPECT_EQ(db().scalar(QStringLiteral("select C1 from KC_KCDTB where CHKH='SN1'")).toInt(), 7);
    EXPECT_EQ(db().scalar(QStringLiteral("select YSMC from KC_KCDTB where CHKH='SN1'")).toString(),
              QStringLiteral("红色"));
    db().exec(QStringLiteral("update KC_KCDTB set YSMC=? where CHKH='SN1'"), {QStringLiteral("深海蓝色限量版十二字")});
    db().insertRow(QStringLiteral("GG_LSH"), {{QStringLiteral("YGBM"), QStringLiteral("0001002")},
                                              {QStringLiteral("DJLX"), QStringLiteral("XSD")},
                                              {QStringLiteral("RQ"), QStringLiteral("20240312")}});
    EXPECT_THROW(db().insertRow(QStringLiteral("GG_LSH"), {{QStringLiteral("YGBM"), QStringLiteral("0001")},
                                                           {QStringLiteral("DJLX"), QStringLiteral("XSD")},
                                                           {QStringLiteral("RQ"), QStringLiteral("20240312")}}),
                 db::DbError);
    // The set's dictionary copy is the current one; the fixed changes are made.
    EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from GG_TB_ZB where TableName='BM_TCBL'")).toInt(), 1);
    EXPECT_EQ(db().scalar(QStringLiteral("select PrintFormatDJ from BM_YG where BM='0001'")).toString(),
              QStringLiteral("1"));
    EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from GG_QX where ZJF='ChangeBillRQ'")).toInt(), 1);
    EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from GG_CXXM where BB='CG_101'")).toInt(), 15);
    EXPECT_EQ(db().scalar(QStringLiteral("select XM from GG_CXXM where BB='CG_102' and XH=1")).toString(),
              QStringLiteral("往来单位"));
    for (const char* sql : {"select count(*) from GG_BB where ShortName='XS104' and FileData is not null",
                            "select count(*) from GG_PZ where ShortName='WXD' and FileData is not null",
                            "select count(*) from GG_BB where ShortName='KC004' and FileData is not null and AddDate is not null"})
        EXPECT_EQ(db().scalar(QLatin1String(sql)).toInt(), 1) << sql;
    EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from GG_LRB")).toInt(), 14);
    EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from GG_ZCFZB")).toInt(), 12);
    EXPECT_EQ(stamp(), QLatin1String(kProgramVersion));
    EXPECT_EQ(Registry(*zt).accountSets().last().name, QStringLiteral("我的账套"));
    EXPECT_TRUE(QFile::exists(formats + QStringLiteral("自定义打印格式/") + bill + QStringLiteral("/a.lrt")));
    EXPECT_FALSE(QFileInfo::exists(formats + bill));
    // The index is there, made from the goods, whole (a second look makes nothing).
    bool made = true;
    EXPECT_TRUE(ensureGoodsInitialsIndex(db(), &made));
    EXPECT_FALSE(made);
    db::Params params;
    const QString found = goodsInitialsKeys(db(), QStringLiteral("BM"), QStringLiteral("bcd"), false, params);
    EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from (%1) X").arg(found), params).toInt(), 1);

    const QStringList after = snapshot(db());
    const UpgradeReport second = upgrade().run(AccountSetUpgrade::builtInScript());
    EXPECT_TRUE(second.failures.isEmpty());
    EXPECT_EQ(second.changes, 0);
    db().clearSchemaCache();
    EXPECT_EQ(snapshot(db()), after);
}

// A set whose voucher number and account name columns are shorter gets them
// widened: a 16-character number with its "-1" and a long composed account
// name are then stored whole, and booked bills keep their numbers.
TEST_P(AccountSetUpgradeTest, ShortVoucherColumnsAreWidened)
{
    db().insertRow(QStringLiteral("XSD_ZB"), {{QStringLiteral("ID"), QStringLiteral("XS1")},
                                              {QStringLiteral("PZH"), QStringLiteral("240312000900001")}});
    ASSERT_TRUE(upgrade().runAndReport(AccountSetUpgrade::builtInScript(), ui)) << ui.texts().join(u'\n').toStdString();
    db().clearSchemaCache();
    EXPECT_EQ(db().column(QStringLiteral("XSD_ZB"), QStringLiteral("PZH"))->width, 30);
    EXPECT_EQ(db().column(QStringLiteral("JZPZ_ZB"), QStringLiteral("PZH"))->width, 30);
    EXPECT_EQ(db().column(QStringLiteral("JZPZ_MX"), QStringLiteral("KMQC"))->width, 200);
    EXPECT_EQ(db().scalar(QStringLiteral("select PZH from XSD_ZB where ID='XS1'")).toString(), QStringLiteral("240312000900001"));

    const QString number = QStringLiteral("2403120001900001-1") + QString(12, u'9'); // 30 characters
    const QString name = QStringLiteral("应收账款 - ") + QString(150, QChar(0x534E)) + QStringLiteral("(S01)");
    db().exec(QStringLiteral("update XSD_ZB set PZH=? where ID='XS1'"), {number});
    db().insertRow(QStringLiteral("JZPZ_ZB"), {{QStringLiteral("ID"), number}, {QStringLiteral("PZH"), number}});
    db().insertRow(QStringLiteral("JZPZ_MX"), {{QStringLiteral("ID"), number}, {QStringLiteral("XH"), 1},
                                               {QStringLiteral("KMQC"), name}});
    EXPECT_EQ(db().scalar(QStringLiteral("select PZH from XSD_ZB where ID='XS1'")).toString(), number);
    EXPECT_EQ(db().scalar(QStringLiteral("select PZH from JZPZ_ZB")).toString(), number);
    EXPECT_EQ(db().scalar(QStringLiteral("select KMQC from JZPZ_MX")).toString(), name);
}

// A settled sales bill stored with an empty open amount reads 0 after the
// upgrade; a held (unapproved) bill and an open amount are left as they are.
TEST_P(AccountSetUpgradeTest, SettledSalesBillsWithAnEmptyOpenAmountReadZero)
{
    const struct {
        const char* id;
        const char* approved;
        QVariant open;
        QVariant after;
    } bills[] = {{"XS1", "T", QVariant(), 0}, {"XS2", "F", QVariant(), QVariant()}, {"XS3", "T", 30, 30}};
    for (const auto& b : bills) {
        db().insertRow(QStringLiteral("XSD_ZB"), {{QStringLiteral("ID"), QLatin1String(b.id)},
                                                  {QStringLiteral("SH"), QLatin1String(b.approved)},
                                                  {QStringLiteral("YJS"), 50}});
        db().exec(QStringLiteral("update XSD_ZB set WJS=? where ID=?"), {b.open, QLatin1String(b.id)});
    }
    ASSERT_TRUE(upgrade().runAndReport(AccountSetUpgrade::builtInScript(), ui)) << ui.texts().join(u'\n').toStdString();
    for (const auto& b : bills) {
        const QVariant open = db().scalar(QStringLiteral("select WJS from XSD_ZB where ID=?"), {QLatin1String(b.id)});
        EXPECT_EQ(open.isNull(), b.after.isNull()) << b.id;
        if (!b.after.isNull())
            EXPECT_EQ(open.toDouble(), b.after.toDouble()) << b.id;
    }
}

// Stations log in with logins of the set's owner group. An upgrade run by one
// of them makes tables that belong to the group, so the other logins use them;
// a table an earlier upgrade left to the login goes to the group as well.
TEST_P(AccountSetUpgradeTest, WhatALoginCreatesBelongsToTheSetsOwnerGroup)
{
    if (kind() != DbKind::PostgreSQL)
        GTEST_SKIP() << "database logins are PostgreSQL roles";
    const QString tag = QString::number(QCoreApplication::applicationPid() % 100000);
    const QString first = QStringLiteral("ua") + tag, second = QStringLiteral("ub") + tag;
    const QString group = DbLogins::groupRoleName(set->spec().databaseName);
    struct DropRoles {
        std::unique_ptr<test::TestAccountSet>& set;
        QStringList roles;
        ~DropRoles()
        {
            set.reset();
            Database maint(*test::postgresServer());
            maint.open();
            for (const QString& role : roles)
                maint.exec(QStringLiteral("drop role if exists \"%1\"").arg(role));
        }
    } dropRoles{set, {first, second, group}};
    DbLogins logins(db(), ui);
    ASSERT_TRUE(logins.createUser(first, QStringLiteral("pw1"), QStringLiteral("pw1"))) << ui.lastText().toStdString();
    ASSERT_TRUE(logins.createUser(second, QStringLiteral("pw2"), QStringLiteral("pw2"))) << ui.lastText().toStdString();
    auto connectAs = [&](const QString& user, const QString& password) {
        db::ConnectionSpec spec = set->spec();
        spec.userName = user;
        spec.password = password;
        auto c = std::make_unique<Database>(spec);
        c->open();
        return c;
    };
    auto station = connectAs(first, QStringLiteral("pw1"));
    // Left behind by an upgrade that ran as the login.
    station->exec(QStringLiteral("create table LC_OLD_STEP(A integer)"));

    AccountSetUpgrade byStation(*station, nullptr, test::shippedDictionary(), home.root());
    ASSERT_TRUE(byStation.runAndReport(AccountSetUpgrade::builtInScript(), ui)) << ui.texts().join(u'\n').toStdString();
    EXPECT_EQ(station->scalar(QStringLiteral("select current_user")).toString(), first); // acts as itself again

    auto other = connectAs(second, QStringLiteral("pw2"));
    for (const QString& table : {QStringLiteral("bm_tcbl"), QStringLiteral("xsd_tz"), QStringLiteral("lc_old_step")})
        EXPECT_EQ(other->scalar(QStringLiteral("select tableowner from pg_tables where tablename=?"), {table})
                      .toString()
                      .toStdString(),
                  group.toStdString())
            << table.toStdString();
    EXPECT_EQ(other->scalar(QStringLiteral("select count(*) from BM_TCBL")).toInt(), 0);
    other->exec(QStringLiteral("insert into LC_OLD_STEP(A) values(1)"));
    // The approvals' sequence went with its table: every login numbers.
    EXPECT_GT(other->scalar(QStringLiteral("select nextval('GG_SHXH_XH')")).toLongLong(), 0);
}

// A PostgreSQL set from before the approvals' sequence numbered them by the
// counter: the upgrade makes the sequence, its numbers going on past the
// counter's; a second run leaves it be. SQLite keeps the counter.
TEST_P(AccountSetUpgradeTest, AnOlderSetsApprovalNumbersGoOnPastItsCounter)
{
    db().exec(QStringLiteral("insert into GG_SHXH(ID,XH) values(1,41) on conflict(ID) do update set XH=41"));
    if (kind() == DbKind::PostgreSQL)
        db().exec(QStringLiteral("drop sequence GG_SHXH_XH"));
    QList<UpgradeFailure> failures;
    upgrade().bringSchemaUpToDate(failures);
    EXPECT_TRUE(failures.isEmpty()) << failures.value(0).reason.toStdString();
    if (kind() == DbKind::SQLite) {
        EXPECT_FALSE(ensureApprovalSequence(db()));
        return;
    }
    EXPECT_EQ(db().scalar(QStringLiteral("select nextval('GG_SHXH_XH')")).toLongLong(), 42);
    bool made = true;
    EXPECT_TRUE(ensureApprovalSequence(db(), &made));
    EXPECT_FALSE(made);
    EXPECT_EQ(db().scalar(QStringLiteral("select nextval('GG_SHXH_XH')")).toLongLong(), 43);
}

TEST_P(AccountSetUpgradeTest, AFailingLineIsReportedAndTheVersionIsNotStamped)
{
    setStamp(QVariant());
    const QString script = QStringLiteral("[DB]\n"
                                          "create table GG_QX(BM varchar(2))\n" // exists: ignored
                                          "update NO_SUCH_TABLE set X=1\n"
                                          "update BM_YG set MC='x' where 1=0\n");
    EXPECT_FALSE(upgrade().runAndReport(script, ui));
    ASSERT_EQ(ui.shown().size(), 1);
    EXPECT_TRUE(ui.lastText().startsWith(QStringLiteral("账套升级失败！数据库版本没有更新。")));
    EXPECT_TRUE(ui.lastText().contains(QStringLiteral("第3行：update NO_SUCH_TABLE set X=1\n原因：")));
    EXPECT_FALSE(ui.lastText().contains(QStringLiteral("GG_QX")));
    EXPECT_TRUE(db().scalar(QStringLiteral("select SoftVersion from GG_XTBL")).isNull());

    // Without the failing line the same run stamps.
    ui.clear();
    EXPECT_TRUE(upgrade().runAndReport(QStringLiteral("create table GG_QX(BM varchar(2))\n"), ui));
    EXPECT_EQ(stamp(), QLatin1String(kProgramVersion));
}

TEST_P(AccountSetUpgradeTest, MarkersChooseTheTargetAndOnlyOurOlderStampsChange)
{
    AccountSetEntry e = AccountSetEntry::proposed(QDate::currentDate(), 0);
    e.name = QStringLiteral("甲");
    Registry(*zt).append(e);
    const QString script = QStringLiteral("update GG_XTBL set DWMC='总店'\n"
                                          "[ZT]\n"
                                          "update GG_ZT set Detail='升级过'\n"
                                          " [DB]\n" // not a marker: a failing statement
                                          "-- update GG_ZT set Detail='注释'\n"
                                          "[DB]\n"
                                          "update GG_XTBL set DWJC='店'\n");
    std::vector<UpgradeFailure> failures;
    for (const bool withRegistry : {false, true}) {
        QList<UpgradeFailure> f;
        upgrade(withRegistry).runScript(script, f);
        failures.insert(failures.end(), f.begin(), f.end());
        EXPECT_EQ(Registry(*zt).accountSets().at(0).detail, withRegistry ? QStringLiteral("升级过") : QString());
    }
    ASSERT_EQ(failures.size(), 1u); // the blank-led marker, run against the registry only
    EXPECT_EQ(failures[0].line, 4);
    EXPECT_EQ(db().scalar(QStringLiteral("select DWMC from GG_XTBL")).toString(), QStringLiteral("总店"));
    EXPECT_EQ(db().scalar(QStringLiteral("select DWJC from GG_XTBL")).toString(), QStringLiteral("店"));

    const struct {
        QVariant before;
        QString after;
    } stamps[] = {
        {QVariant(), QLatin1String(kProgramVersion)},
        {QString(), QLatin1String(kProgramVersion)},
        {QStringLiteral("Ver23.1201"), QLatin1String(kProgramVersion)},
        {QStringLiteral("Ver99.0101"), QStringLiteral("Ver99.0101")},
        {QStringLiteral("V8"), QStringLiteral("V8")},
    };
    for (const auto& s : stamps) {
        setStamp(s.before);
        upgrade().stampVersion();
        EXPECT_EQ(stamp(), s.after) << s.before.toString().toStdString();
    }
}

LC_INSTANTIATE_DB_TESTS(AccountSetUpgradeTest);

} // namespace
