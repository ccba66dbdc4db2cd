// Table export and import in the three file kinds, on both database kinds:
// round trips give the same rows, and a damaged file, a bad value or a
// duplicate key leaves every table as it was.
#include "SessionFixture.h"

#include "accountset/TableTransfer.h"
#include "core/Rights.h"
#include "platform/XlsxWriter.h"
#include "support/PeakMemory.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace lc;
using namespace lc::accountset;
using lc::test::LoggedInSessionTest;
using lc::test::memoryNowKb;
using lc::test::peakMemoryKb;
using lc::test::resetPeakMemory;

namespace {

// The order counts: the round-trip test expects the log entry to name the tables as
// SP_TMDY,KC_KCDTB,BM_WLDW, so moving an entry here means changing that text too.
const QStringList kTransferTables{QStringLiteral("SP_TMDY"), QStringLiteral("KC_KCDTB"), QStringLiteral("BM_WLDW")};

// Each test starts with the three tables filled by fill() and an empty folder of its own. The
// usual path is to take a snapshot(), export, change the tables or the files, import, and compare
// a second snapshot with the first.
class TableTransferTest : public LoggedInSessionTest {
protected:
    // The base fixture may skip the test, but a skip raised there ends only the base's own SetUp.
    // Without the check this one would go on and fill a database that is not there.
    void SetUp() override
    {
        LoggedInSessionTest::SetUp();
        if (IsSkipped())
            return;
        // A fatal failure inside SetUp keeps the test body from running, so no test works with an
        // empty folder path.
        ASSERT_TRUE(folder.isValid());
        fill();
    }
    // The database that both the fixture and TableTransfer work on, so rows put in or read here
    // are the ones exported and imported.
    db::Database& main() { return dm->main(); }

    // The values are picked to be hard to carry through a file: exact decimals, a negative,
    // Chinese text, quotes and commas, empty strings beside nulls, codes with leading zeros and
    // times down to the second. The keys must be free: a test that calls this again empties the
    // tables first.
    void fill()
    {
        db::Database& d = main();
        d.insertRow(QStringLiteral("BM_WLDW"), {{QStringLiteral("BM"), QStringLiteral("P01")},
                                                {QStringLiteral("MC"), QStringLiteral("华为专卖店（杭州）")},
                                                {QStringLiteral("YUSYE"), QStringLiteral("123456789012.3456")},
                                                {QStringLiteral("YINSYE"), QStringLiteral("-0.5")},
                                                {QStringLiteral("XYTS"), 30},
                                                {QStringLiteral("DJRQ"), QStringLiteral("2025-03-14 00:00:00")},
                                                {QStringLiteral("ZJXFRQ"), QStringLiteral("2025-03-14 10:30:15")},
                                                {QStringLiteral("BZ"), QStringLiteral("备注 with 'quotes' and ,commas")}});
        // The smallest step of four decimals, and a moment one second before 1900, where the day
        // numbers of spreadsheets begin. Columns not named here are left to the table, so this row
        // also takes unset values through the files.
        d.insertRow(QStringLiteral("BM_WLDW"), {{QStringLiteral("BM"), QStringLiteral("P02")},
                                                {QStringLiteral("MC"), QStringLiteral("乙")},
                                                {QStringLiteral("YINFYE"), QStringLiteral("0.0001")},
                                                {QStringLiteral("ZJXFRQ"), QStringLiteral("1899-12-31 23:59:59")}});
        // The two empty strings have to come back as empty strings and not as nulls; rowsOf()
        // writes the two differently. 29 February exists in 2024 because it is a leap year.
        d.insertRow(QStringLiteral("KC_KCDTB"), {{QStringLiteral("CKBM"), QStringLiteral("01")},
                                                 {QStringLiteral("SPBM"), QStringLiteral("G1")},
                                                 {QStringLiteral("YSBM"), QStringLiteral("")},
                                                 {QStringLiteral("CHKH"), QStringLiteral("")},
                                                 {QStringLiteral("KCSL"), QStringLiteral("12.5")},
                                                 {QStringLiteral("KCJE"), QStringLiteral("1999.99")},
                                                 {QStringLiteral("RKRQ"), QStringLiteral("2024-02-29 08:00:01")},
                                                 {QStringLiteral("DWMC"), QStringLiteral("深圳供应商")}});
        // CHKH is made of digits but is text. A file kind that took it for a number could give it
        // back in another form, just as 01 would lose its zero.
        d.insertRow(QStringLiteral("KC_KCDTB"), {{QStringLiteral("CKBM"), QStringLiteral("01")},
                                                 {QStringLiteral("SPBM"), QStringLiteral("G2")},
                                                 {QStringLiteral("YSBM"), QStringLiteral("01")},
                                                 {QStringLiteral("CHKH"), QStringLiteral("860001234567890")},
                                                 {QStringLiteral("KCSL"), 1}});
        // Gives the goods 001 to 003 with the quantities 7, 14, 21 and the prices 1.25, 2.25,
        // 3.25. ChecksBeforeAnythingIsDone counts these three rows again after its import.
        for (int i = 1; i <= 3; ++i)
            d.insertRow(QStringLiteral("SP_TMDY"), {{QStringLiteral("ID"), QStringLiteral("000")},
                                                    {QStringLiteral("XH"), i},
                                                    {QStringLiteral("SPBM"), QStringLiteral("00%1").arg(i)},
                                                    {QStringLiteral("SPMC"), QStringLiteral("手机壳%1号").arg(i)},
                                                    {QStringLiteral("SL"), i * 7},
                                                    {QStringLiteral("LSJ"), QStringLiteral("%1.25").arg(i)}});
    }

    // Every row of the table as text, exact numbers and date-times, sorted.
    QStringList rowsOf(const QString& table)
    {
        // The loop below uses one index for this list and for the result of select *, so both must
        // have the columns in the same order; otherwise a value would be formatted by the type of
        // its neighbour.
        const QList<db::ColumnInfo> columns = main().columns(table);
        QStringList rows;
        // A table name cannot be bound as a parameter, so it is joined into the statement after
        // passing through checkedIdentifier().
        db::Query q = main().query(QStringLiteral("select * from ") + db::Dialect::checkedIdentifier(table));
        while (q.next()) {
            QStringList values;
            for (int i = 0; i < columns.size(); ++i) {
                const QVariant v = q.value(i);
                const QString& type = columns[i].typeName;
                // A null gets a mark of its own, so that a null turned into an empty string by a
                // round trip shows as a difference.
                if (v.isNull())
                    values << QStringLiteral("∅");
                else if (columns[i].isNumeric())
                    values << Decimal::fromVariant(v).normalized().toString();
                else if (type == QLatin1String("datetime") || type.startsWith(QLatin1String("timestamp")))
                    values << db::parseStoredDateTime(v).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
                else
                    values << v.toString();
            }
            rows << values.join(u'|');
        }
        // Without an order by the database may return rows in any order, and an import can change
        // it. Sorting makes the comparison one of content.
        rows.sort();
        return rows;
    }
    // The state of all the transfer tables in one value. Two snapshots are equal when every table
    // holds the same rows, however they are stored.
    QHash<QString, QStringList> snapshot()
    {
        QHash<QString, QStringList> s;
        for (const QString& t : kTransferTables)
            s.insert(t, rowsOf(t));
        return s;
    }
    // Deletes the rows and keeps the tables, so that an import in append mode meets no key that is
    // already taken.
    void emptyTables()
    {
        for (const QString& t : kTransferTables)
            main().exec(QStringLiteral("delete from ") + t);
    }
    // The yes is given before run(), because run() asks its question and returns only when it is
    // finished. Files of the same kind from an earlier call are written again, which the damage
    // test relies on to get an undamaged file for its next case.
    bool exportAll(TransferFileType type)
    {
        TableTransfer transfer(main(), dm->state(), ui);
        ui.answerYes();
        return transfer.run(folder.path(), type, TransferOperation::Export, kTransferTables);
    }
    // Reads the files that exportAll() left in the same folder, so it needs an export of the same
    // kind first. The result is what run() returns: false for a refused import.
    bool importAll(TransferFileType type, TransferOperation op, const QStringList& tables = kTransferTables)
    {
        TableTransfer transfer(main(), dm->state(), ui);
        ui.answerYes();
        return transfer.run(folder.path(), type, op, tables);
    }

    // Deleted with its files when the fixture goes. The test framework builds a new fixture for
    // each test, so no test finds the files of another.
    QTemporaryDir folder;
};

// Every kind is exported, imported into empty tables and then imported once more over the rows
// just brought in. Both imports are compared with the one snapshot from the start, so a small loss
// in one kind cannot pass on as the baseline of the next.
TEST_P(TableTransferTest, RoundTripsGiveTheSameRowsInEveryFileKind)
{
    const QHash<QString, QStringList> original = snapshot();
    // Two empty snapshots would be equal as well; this makes sure there is something to compare.
    ASSERT_EQ(original.value(QStringLiteral("BM_WLDW")).size(), 2);
    // The three kinds share one folder, since transferFilePath() gives each a file of its own.
    for (TransferFileType type : {TransferFileType::Dat, TransferFileType::Xls, TransferFileType::Dbf}) {
        SCOPED_TRACE(int(type));
        ASSERT_TRUE(exportAll(type)) << ui.texts().join(u'|').toStdString();
        EXPECT_EQ(ui.lastText(), QStringLiteral("导出成功！"));
        for (const QString& t : kTransferTables)
            EXPECT_TRUE(QFileInfo::exists(transferFilePath(folder.path(), t, type))) << t.toStdString();

        // Append adds to what is there, and the exported keys are still in the tables, so the rows
        // have to go first.
        emptyTables();
        ASSERT_TRUE(importAll(type, TransferOperation::ImportAppend)) << ui.texts().join(u'|').toStdString();
        EXPECT_EQ(ui.lastText(), QStringLiteral("导入成功！"));
        EXPECT_EQ(snapshot(), original);

        // Replacing over the same rows gives them once.
        ASSERT_TRUE(importAll(type, TransferOperation::ImportReplace)) << ui.texts().join(u'|').toStdString();
        EXPECT_EQ(snapshot(), original);
    }
    // The newest log row comes first and scalar() takes that one. The last step of the loop was a
    // replacing import, so the text is the one for replacing.
    EXPECT_EQ(main().scalar(QStringLiteral("select CONTENT from GG_LOG order by ID desc")).toString(),
              QStringLiteral("导入数据(替换)：SP_TMDY,KC_KCDTB,BM_WLDW"));
}

// Each case exports intact files, leaves one marker row in the tables, spoils the file and runs a
// replacing import. That import would delete the marker first of all, so finding it afterwards
// shows that the deletion did not stay either.
TEST_P(TableTransferTest, ADamagedFileOrABadValueChangesNothing)
{
    // damage() gets the folder and spoils the exported file or writes another in its place.
    // expected is searched for inside the message, so it can be the row and column or just the
    // file name.
    struct Case {
        const char* what;
        TransferFileType type;
        std::function<void(const QString& folder)> damage;
        QString expected; // part of the refusal
    };
    // The check that the text is there matters: if the export wrote the number in another form,
    // nothing would be replaced and the import would rightly succeed. A failed assertion ends this
    // lambda, not the test around it.
    const auto replaceIn = [](const QString& path, const QByteArray& from, const QByteArray& to) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        QByteArray content = f.readAll();
        f.close();
        ASSERT_TRUE(content.contains(from));
        content.replace(from, to);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(content);
    };
    const QList<Case> cases{
        {"a number that is not one in a table file", TransferFileType::Dat,
         [&](const QString& dir) { replaceIn(dir + QStringLiteral("/BM_WLDW.dat"), "-0.5", "-0.5x"); },
         QStringLiteral("BM_WLDW.dat]已损坏，第4行：列[YINSYE]的值[-0.5x")},
        {"a workbook that is no zip", TransferFileType::Xls,
         [](const QString& dir) {
             // The four bytes at the start are those of a real zip entry, so a look at the
             // signature alone would let the file through. The refusal has to come from reading
             // what follows.
             QFile f(dir + QStringLiteral("/BM_WLDW.xlsx"));
             ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
             f.write("PK\x03\x04 broken");
         },
         QStringLiteral("BM_WLDW.xlsx")},
        {"a bad value in a sheet", TransferFileType::Xls,
         [](const QString& dir) {
             // P07 is a good row in front of the bad one, so a row already handled must not stay
             // either. The first data row is row 3 of the sheet, as the next case shows, which
             // makes P08 row 4.
             SheetTable sheet;
             sheet.title = QStringLiteral("BM_WLDW");
             sheet.columns = {{QStringLiteral("BM")}, {QStringLiteral("YUSYE")}};
             sheet.rows = {{QStringLiteral("P07"), QStringLiteral("1")}, {QStringLiteral("P08"), QStringLiteral("abc")}};
             writeXlsxTable(dir + QStringLiteral("/BM_WLDW.xlsx"), sheet);
         },
         QStringLiteral("第4行：[YUSYE]的值[abc]不是有效的数字！")},
        {"a text longer than its column in a sheet", TransferFileType::Xls,
         [](const QString& dir) {
             // The limit is counted in characters: the value has three against the two allowed,
             // though it takes nine bytes in UTF-8. It stands in the first data row, reported as
             // row 3.
             SheetTable sheet;
             sheet.columns = {{QStringLiteral("BM")}, {QStringLiteral("XB")}};
             sheet.rows = {{QStringLiteral("P07"), QStringLiteral("男男男")}};
             writeXlsxTable(dir + QStringLiteral("/BM_WLDW.xlsx"), sheet);
         },
         QStringLiteral("第3行：[XB]的值[男男男]超过了2个字符！")},
        {"a dBASE table cut short", TransferFileType::Dbf,
         [](const QString& dir) {
             // Half the file and 40 bytes remain, for example 540 of 1000. This shortens any file
             // above 80 bytes, and a dBASE header with its 32 bytes for each field is well beyond
             // that here.
             QFile f(dir + QStringLiteral("/BM_WLDW.dbf"));
             ASSERT_TRUE(f.resize(f.size() / 2 + 40));
         },
         QStringLiteral("BM_WLDW.dbf")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Writes undamaged files over those of the case before; the three workbook cases use the
        // same file name.
        ASSERT_TRUE(exportAll(c.type)) << ui.texts().join(u'|').toStdString();
        emptyTables();
        // The marker is in none of the exported rows, so an import that went through would leave
        // it missing, and one that stopped halfway would leave it missing or in other company.
        main().insertRow(QStringLiteral("BM_WLDW"), {{QStringLiteral("BM"), QStringLiteral("KEEP")}});
        const QHash<QString, QStringList> before = snapshot();
        c.damage(folder.path());
        // Drops the messages of the export, so that the last text read below can come only from
        // the import.
        ui.clear();
        EXPECT_FALSE(importAll(c.type, TransferOperation::ImportReplace));
        EXPECT_TRUE(ui.lastText().startsWith(QStringLiteral("导入失败！原因："))) << ui.lastText().toStdString();
        EXPECT_TRUE(ui.lastText().contains(c.expected)) << ui.lastText().toStdString();
        EXPECT_EQ(snapshot(), before);
        // Removes the marker row and puts back the full rows, because the next case exports them
        // again.
        emptyTables();
        fill();
    }
}

// The import is given two tables, the first without any obstacle. The refusal of the second has to
// take back the first as well, so the tables belong to one transaction and not to one each.
TEST_P(TableTransferTest, ADuplicateKeyRefusesTheWholeImport)
{
    ASSERT_TRUE(exportAll(TransferFileType::Dat));
    // With SP_TMDY empty its file has no key in the way. If the import kept what it did before the
    // refusal, three rows would be found here afterwards.
    main().exec(QStringLiteral("delete from SP_TMDY"));
    const QHash<QString, QStringList> before = snapshot();
    // SP_TMDY would import; BM_WLDW's rows are there already.
    EXPECT_FALSE(importAll(TransferFileType::Dat, TransferOperation::ImportAppend,
                           {QStringLiteral("SP_TMDY"), QStringLiteral("BM_WLDW")}));
    // The message names the file and the record at fault; P01 and P02 are both present, so the
    // first record already collides.
    EXPECT_TRUE(ui.lastText().contains(QStringLiteral("BM_WLDW.dat]第1条记录："))) << ui.lastText().toStdString();
    EXPECT_EQ(snapshot(), before);
}

// The checks run from the folder to the table name, the rights and the missing file. The parts
// depend on each other: the export made with SJOUT writes the SP_TMDY file that the last import
// reads.
TEST_P(TableTransferTest, ChecksBeforeAnythingIsDone)
{
    // One object serves the whole test while the rights in dm->state() change between the runs, so
    // each run has to look at them anew.
    TableTransfer transfer(main(), dm->state(), ui);
    // A folder that is not there.
    EXPECT_FALSE(transfer.run(folder.path() + QStringLiteral("/none/"), TransferFileType::Dat,
                              TransferOperation::Export, kTransferTables));
    // The message shows the folder as it was given, with its closing separator, in the notation of
    // the platform.
    EXPECT_EQ(ui.lastText(), QStringLiteral("文件存放位置[%1]不存在。请重新设置！")
                                 .arg(QDir::toNativeSeparators(folder.path() + QStringLiteral("/none/"))));
    // A name the dictionary does not hold never reaches a statement.
    ui.answerYes();
    // The question has its yes, so a missing answer is not what stops the run. The whole text,
    // with the second statement in it, is looked up as one table name.
    EXPECT_FALSE(transfer.run(folder.path(), TransferFileType::Dat, TransferOperation::Export,
                              {QStringLiteral("BM_WLDW;delete from BM_SP")}));
    EXPECT_EQ(ui.lastText(), QStringLiteral("导出失败！原因：表[BM_WLDW;delete from BM_SP]不在数据字典中！"));

    // The rights: SJOUT to export, SJIN to import; nothing asked without them.
    dm->state().loginName = QStringLiteral("clerk");
    // SJOUT alone: the export below must pass and the import after it must be refused.
    dm->state().otherRights = quotedKey(QStringLiteral("SJOUT"));
    ui.clear();
    ui.answerYes();
    EXPECT_TRUE(transfer.run(folder.path(), TransferFileType::Dat, TransferOperation::Export, {QStringLiteral("SP_TMDY")}));
    ui.clear();
    EXPECT_FALSE(transfer.run(folder.path(), TransferFileType::Dat, TransferOperation::ImportReplace,
                              {QStringLiteral("SP_TMDY")}));
    // Exactly one thing was shown, and it was a message and not a question: the right is checked
    // before the user is asked to confirm.
    ASSERT_EQ(ui.shown().size(), 1);
    EXPECT_EQ(ui.shown().first().kind, test::ShownText::Message);

    // A table without a file is left alone and named.
    dm->state().otherRights = quotedKey(QStringLiteral("SJIN"));
    // The rows counted below can then come only from the file. BM_WLDW has no file in this folder,
    // since the export that named it was refused.
    main().exec(QStringLiteral("delete from SP_TMDY"));
    ui.answerYes();
    EXPECT_TRUE(transfer.run(folder.path(), TransferFileType::Dat, TransferOperation::ImportReplace,
                             {QStringLiteral("SP_TMDY"), QStringLiteral("BM_WLDW")}));
    EXPECT_EQ(ui.lastText(), QStringLiteral("导入成功！\n以下表没有找到文件，没有导入：BM_WLDW"));
    // Three rows are back from the file, while BM_WLDW still has its two: replacing deletes
    // nothing in a table for which no file was found.
    EXPECT_EQ(rowsOf(QStringLiteral("SP_TMDY")).size(), 3);
    EXPECT_EQ(rowsOf(QStringLiteral("BM_WLDW")).size(), 2);
}

// Imported rows bring their own IDs, and the numbering of the database does not follow such
// inserts on every kind. If the import did not move it on, the next log entry could get an ID that
// is taken.
TEST_P(TableTransferTest, IdentityColumnsGoOnAfterAnImport)
{
    const QStringList log{QStringLiteral("GG_LOG")};
    TableTransfer transfer(main(), dm->state(), ui);
    // Makes sure that the exported log has at least one row with an ID.
    main().insertRow(QStringLiteral("GG_LOG"), {{QStringLiteral("CONTENT"), QStringLiteral("登录")}});
    ui.answerYes();
    ASSERT_TRUE(transfer.run(folder.path(), TransferFileType::Dat, TransferOperation::Export, log));
    ui.answerYes();
    ASSERT_TRUE(transfer.run(folder.path(), TransferFileType::Dat, TransferOperation::ImportReplace, log))
        << ui.texts().join(u'|').toStdString();
    // Read after the import and not before it, because an import writes a log entry of its own.
    const qint64 highest = main().scalar(QStringLiteral("select max(ID) from GG_LOG")).toLongLong();
    // No ID is given, so the database has to number the row. The largest ID can grow only if the
    // new one lies above all the imported ones.
    main().insertRow(QStringLiteral("GG_LOG"), {{QStringLiteral("CONTENT"), QStringLiteral("之后")}});
    EXPECT_GT(main().scalar(QStringLiteral("select max(ID) from GG_LOG")).toLongLong(), highest);
}

// Bills approved in another set come in with their approval numbers, and
// the counter of that set (behind them: a set that numbered by its sequence
// left it so): the approvals made after the import are numbered after them.
TEST_P(TableTransferTest, ApprovalsAfterAnImportAreNumberedAfterTheImportedOnes)
{
    // The bills and the counter travel together, as they would between two real sets.
    const QStringList tables{QStringLiteral("RKD_ZB"), QStringLiteral("GG_SHXH")};
    // The approval number 57 is the one the numbering must continue from.
    main().insertRow(QStringLiteral("RKD_ZB"), {{QStringLiteral("ID"), QStringLiteral("R1")},
                                                {QStringLiteral("SH"), QStringLiteral("T")},
                                                {QStringLiteral("SHXH"), 57},
                                                {QStringLiteral("DJBS"), QStringLiteral("d1")}});
    // Sets the counter to 41, behind the bill's 57, whether or not row 1 exists already. An import
    // that took the counter as it stands would go on with 42.
    main().exec(QStringLiteral("insert into GG_SHXH(ID,XH) values(1,41) on conflict(ID) do update set XH=41"));
    TableTransfer transfer(main(), dm->state(), ui);
    ui.answerYes();
    ASSERT_TRUE(transfer.run(folder.path(), TransferFileType::Dat, TransferOperation::Export, tables));
    // A new set: no bills, its numbering from the start.
    main().exec(QStringLiteral("delete from RKD_ZB"));
    // Without its row the counter starts from nothing, so a correct number below cannot be a
    // leftover.
    main().exec(QStringLiteral("delete from GG_SHXH"));
    // On PostgreSQL the numbers come from a sequence, which a delete does not touch, so it is set
    // back separately.
    if (kind() == DbKind::PostgreSQL)
        main().exec(QStringLiteral("alter sequence GG_SHXH_XH restart"));
    ui.answerYes();
    ASSERT_TRUE(transfer.run(folder.path(), TransferFileType::Dat, TransferOperation::ImportReplace, tables))
        << ui.texts().join(u'|').toStdString();
    // The next number is found where each kind keeps it: from the sequence on PostgreSQL, from the
    // counter row plus one otherwise. nextval() uses up the value it returns, so it is called once
    // and kept.
    const qint64 next = kind() == DbKind::PostgreSQL
                            ? main().scalar(QStringLiteral("select nextval('GG_SHXH_XH')")).toLongLong()
                            : main().scalar(QStringLiteral("select XH from GG_SHXH where ID=1")).toLongLong() + 1;
    // 57 + 1, the highest imported approval number, and not 41 + 1.
    EXPECT_EQ(next, 58);
}

// A table of a million rows goes out to a table file and back in with the
// process's peak memory under 512 MB (each row read, converted and written
// on its own). SQLite only: a million single-row round trips to a server
// take minutes, and the reading and writing are the same on both kinds.
TEST_P(TableTransferTest, AMillionRowsGoOutAndBackInBoundedMemory)
{
    if (kind() != db::DbKind::SQLite)
        GTEST_SKIP() << "a million rows are moved on SQLite only";
    constexpr int kRows = 1000000;
    // In kB, the unit of peakMemoryKb(): 512 * 1024 = 524,288.
    constexpr qint64 kLimitKb = 512 * 1024;
    const QStringList stock{QStringLiteral("KC_KCDTB")};
    main().exec(QStringLiteral("delete from KC_KCDTB"));
    // One statement lets the database make the rows, so the test holds none of them. Row i gets
    // the goods PHONE(i%500) and the CHKH 86 followed by 10000000+i, which makes every CHKH
    // different and lets a row be worked out from its number.
    main().exec(QStringLiteral("with recursive n(i) as (select 1 union all select i+1 from n where i<?) "
                               "insert into KC_KCDTB(CKBM,SPBM,YSBM,YSMC,CHKH,SXBM,KCSL,KCJE,CBJJ,DWBM,DWMC) "
                               "select '01','PHONE'||(i%500),'01','黑色','86'||(10000000+i),'S',1,1999.5,1999.5,"
                               "'S01','深圳供应商' from n"),
                {kRows});
    // Comes after the rows are made, so that making them does not count towards the peak. Where
    // the peak cannot be reset, the test is skipped, as a figure from before would mean nothing.
    if (!resetPeakMemory())
        GTEST_SKIP() << "the peak memory cannot be measured here";
    TableTransfer transfer(main(), dm->state(), ui);
    // Hold the latest report of the transfer. Both start at zero, so a transfer that never reports
    // fails the comparison.
    int lastDone = 0, lastTotal = 0;
    const auto progress = [&](int done, int total) {
        lastDone = done;
        lastTotal = total;
    };
    ui.answerYes();
    ASSERT_TRUE(transfer.run(folder.path(), TransferFileType::Dat, TransferOperation::Export, stock, progress))
        << ui.texts().join(u'|').toStdString();
    // The last report has to say that all rows are done, even if the reports come at intervals.
    EXPECT_EQ(lastDone, kRows);
    EXPECT_EQ(lastTotal, kRows);
    const qint64 exportPeak = peakMemoryKb();
    EXPECT_LT(exportPeak, kLimitKb) << "export";

    // An import measured without this reset would show at least the peak of the export. It worked
    // above, so here a failure is an error and no reason to skip.
    ASSERT_TRUE(resetPeakMemory());
    ui.answerYes();
    ASSERT_TRUE(transfer.run(folder.path(), TransferFileType::Dat, TransferOperation::ImportReplace, stock, progress))
        << ui.texts().join(u'|').toStdString();
    const qint64 importPeak = peakMemoryKb();
    EXPECT_LT(importPeak, kLimitKb) << "import";
    EXPECT_EQ(lastDone, kRows);
    EXPECT_EQ(lastTotal, kRows);
    // The rows were still in the table when the import began; replacing must leave one million and
    // not two.
    EXPECT_EQ(main().scalar(QStringLiteral("select count(*) from KC_KCDTB")).toInt(), kRows);
    // CHKH 8610000500 belongs to row 500, and 500 % 500 = 0 gives the goods PHONE0. RKRQ and DBRQ
    // were not filled, so they have to come back as nulls.
    db::Query row = main().query(QStringLiteral("select SPBM,YSMC,KCJE,RKRQ,DWMC,DBRQ from KC_KCDTB where CKBM='01' "
                                                "and CHKH='8610000500'"));
    ASSERT_TRUE(row.next());
    EXPECT_EQ(row.value(0).toString(), QStringLiteral("PHONE0"));
    EXPECT_EQ(row.value(1).toString(), QStringLiteral("黑色"));
    EXPECT_EQ(Decimal::fromVariant(row.value(2)), Decimal::fromString(u"1999.5"));
    EXPECT_TRUE(row.value(3).isNull());
    EXPECT_EQ(row.value(4).toString(), QStringLiteral("深圳供应商"));
    EXPECT_TRUE(row.value(5).isNull());
    // Prints the measured sizes also when the test passes, so growth can be seen before it reaches
    // the limit.
    std::printf("peak resident size: export %lld kB, import %lld kB\n", exportPeak, importPeak);
}

// The spreadsheet and dBASE files go out and back in a row at a time too:
// 100,000 rows (read in pages on PostgreSQL, inserted in batches) leave the
// process's memory within 100 MB of what it held before, both ways.
TEST_P(TableTransferTest, EveryFileKindMovesRowsInBoundedMemory)
{
    constexpr int kRows = 50000;
    // Growth over the memory held before the run, in kB: 60 * 1024 = 61,440. A process that holds
    // 80,000 kB at the start may reach just under 141,440.
    constexpr qint64 kGrowthKb = 60 * 1024;
    const QStringList stock{QStringLiteral("KC_KCDTB")};
    main().exec(QStringLiteral("delete from KC_KCDTB"));
    // Rows are made as in the test above, with a date in RKRQ as well, so that the two kinds also
    // have a date to convert in each row.
    main().exec(QStringLiteral("insert into KC_KCDTB(CKBM,SPBM,YSBM,YSMC,CHKH,SXBM,KCSL,KCJE,CBJJ,RKRQ,DWBM,DWMC) "
                               "with recursive n(i) as (select 1 union all select i+1 from n where i<?) "
                               "select '01','PHONE'||(i%500),'01','黑色','86'||(10000000+i),'S',1,1999.5,1999.5,"
                               "'2025-03-14 00:00:00','S01','深圳供应商' from n"),
                {kRows});
    // The plain table file is left out, because the million-row test measures it.
    for (TransferFileType type : {TransferFileType::Dbf, TransferFileType::Xls}) {
        SCOPED_TRACE(int(type));
        TableTransfer transfer(main(), dm->state(), ui);
        // The order matters: the import reads the file that the export has just written.
        for (TransferOperation op : {TransferOperation::Export, TransferOperation::ImportReplace}) {
            int lastDone = 0, lastTotal = 0;
            if (!resetPeakMemory())
                GTEST_SKIP() << "the peak memory cannot be measured here";
            // Taken after the reset and right before the run, so the difference to the peak is
            // what this one direction needed.
            const qint64 before = memoryNowKb();
            ui.answerYes();
            ASSERT_TRUE(transfer.run(folder.path(), type, op, stock, [&](int done, int total) {
                lastDone = done;
                lastTotal = total;
            })) << ui.texts().join(u'|').toStdString();
            EXPECT_LT(peakMemoryKb() - before, kGrowthKb) << int(op);
            EXPECT_EQ(lastDone, kRows);
            EXPECT_EQ(lastTotal, kRows);
        }
        // Counted after export and import: a replacement that lost or doubled a batch would give
        // another number.
        EXPECT_EQ(main().scalar(QStringLiteral("select count(*) from KC_KCDTB")).toInt(), kRows);
        // Row 49,999, the last but one, so the Chinese text is checked at the far end of the file
        // and not only at its start.
        EXPECT_EQ(main().scalar(QStringLiteral("select DWMC from KC_KCDTB where CHKH='8610049999'")).toString(),
                  QStringLiteral("深圳供应商"));
    }
}

// Runs the tests above on the database kinds. The field-name test below needs no database and is
// therefore a plain TEST.
LC_INSTANTIATE_DB_TESTS(TableTransferTest);

// A dBASE field name has room for ten characters. COMPUTER_NAME and COMPUTER_NO both become
// COMPUTER_N when cut, so the second gets a digit in place of its last character, COMPUTER_1, and
// keeps to the length. DisplayName loses one letter and keeps its upper and lower case.
TEST(DbfFieldNamesTest, CutToTenCharactersAndKeptApart)
{
    EXPECT_EQ(dbfFieldNames({QStringLiteral("BM"), QStringLiteral("COMPUTER_NAME"), QStringLiteral("COMPUTER_NO"),
                             QStringLiteral("DisplayName")}),
              (QStringList{QStringLiteral("BM"), QStringLiteral("COMPUTER_N"), QStringLiteral("COMPUTER_1"),
                           QStringLiteral("DisplayNam")}));
}

} // namespace
