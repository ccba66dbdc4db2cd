// Importing spreadsheet rows into a window's rows: the column map kept in
// GG_IMPORT, the source sheet, value conversion and the messages of the import.
#include "core/Decimal.h"
#include "core/ImportMap.h"
#include "core/db/Database.h"
#include "lanchuan_config.h"
#include "support/ScriptedInteraction.h"
#include "support/TestDatabase.h"

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>
#include <QTime>

#include <gtest/gtest.h>
#include <xlsxwriter.h>

#include <functional>
#include <new>
#include <ostream>

#include "support/TestHelpers.h"

using namespace lc;
using namespace lc::literals;
using lc::test::ScriptedInteraction;
using lc::test::TestAccountSet;

namespace {

// A window's rows as the import sees them.
class TestTarget : public ImportTarget {
public:
    // The initialisers run name, caption, type, decimal places, length limit, visible. Text fields
    // put -1 in the decimals slot only to reach the length behind it, and the false on ID hides
    // that field, so a new map lists six of these seven.
    QList<ImportField> importFields() const override
    {
        return {{QStringLiteral("BM"), QStringLiteral("编码"), ImportFieldType::Text, -1, 10},
                {QStringLiteral("MC"), QStringLiteral("名称"), ImportFieldType::Text, -1, 20},
                {QStringLiteral("ID"), QStringLiteral("内码"), ImportFieldType::Integer, -1, 0, false},
                {QStringLiteral("TM"), QStringLiteral("条码"), ImportFieldType::Text, -1, 20},
                {QStringLiteral("DJ"), QStringLiteral("单价"), ImportFieldType::Decimal, 2},
                {QStringLiteral("SL"), QStringLiteral("数量"), ImportFieldType::Integer},
                {QStringLiteral("RQ"), QStringLiteral("日期"), ImportFieldType::Date}};
    }
    void beginImport() override { ++begun; }
    void endImport() override { ++ended; }
    // Asks the refuse hook first, so a refused row leaves no trace in rows. The return value is
    // the opposite of the hook's: refuse returning true makes appendRow return false, with the
    // reason already written to *error. An exception from the hook passes straight through to the
    // import.
    bool appendRow(const QVariantMap& values, QString* error) override
    {
        if (refuse && refuse(values, error))
            return false;
        rows.append(values);
        return true;
    }

    QList<QVariantMap> rows;
    // Left empty by default, which takes every row. Returning true refuses the row, and a test may
    // also throw from here to imitate a failing window.
    std::function<bool(const QVariantMap&, QString*)> refuse;
    // Counts accumulate over the life of the fixture; clearing rows does not reset them, so
    // expectations on them must add up every import of the test.
    int begun = 0;
    int ended = 0;
};

QString sampleXls()
{
    return QStringLiteral(LANCHUAN_SOURCE_DATA_DIR "/../tests/platform/data/import-sample.xls");
}

// The sample sheet (the same rows as import-sample.xls) written by
// libxlsxwriter: a header, codes as text and as numbers, empty rows, dates.
// `badPrice` puts a text that is no number into the third data row.
void writeSampleXlsx(const QString& path, const char* badPrice = nullptr)
{
    // libxlsxwriter counts rows and columns from 0, so the data at rows 1, 3 and 5 below are sheet
    // rows 2, 4 and 6, the numbers the import's messages use. Rows 2 and 4 are never written and
    // form the gaps the import has to skip.
    lxw_workbook* wb = workbook_new(QFile::encodeName(path).constData());
    lxw_worksheet* ws = workbook_add_worksheet(wb, nullptr);
    lxw_format* date = workbook_add_format(wb);
    format_set_num_format(date, "yyyy-mm-dd");
    lxw_format* dateTime = workbook_add_format(wb);
    format_set_num_format(dateTime, "yyyy-mm-dd hh:mm:ss");
    const char* header[] = {"编码", "名称", "条码", "单价", "数量", "日期", "备注"};
    for (int c = 0; c < 7; ++c)
        worksheet_write_string(ws, 0, lxw_col_t(c), header[c], nullptr);
    worksheet_write_string(ws, 1, 0, "001", nullptr);
    worksheet_write_string(ws, 1, 1, "华为 Mate 60", nullptr);
    // The barcode goes in as a double. Its 13 digits lie well below 2^53, so it is held exactly
    // and can be expected back as the text 6901234567890, without exponent or decimal point.
    worksheet_write_number(ws, 1, 2, 6901234567890.0, nullptr);
    worksheet_write_number(ws, 1, 3, 5999.5, nullptr);
    worksheet_write_number(ws, 1, 4, 2, nullptr);
    lxw_datetime d1 = {2024, 3, 12, 0, 0, 0};
    worksheet_write_datetime(ws, 1, 5, &d1, date);
    worksheet_write_string(ws, 1, 6, "首批", nullptr);
    worksheet_write_string(ws, 3, 0, "002", nullptr);
    worksheet_write_string(ws, 3, 1, "小米14", nullptr);
    worksheet_write_number(ws, 3, 2, 6920000000017.0, nullptr);
    worksheet_write_number(ws, 3, 3, 0.1, nullptr);
    worksheet_write_number(ws, 3, 4, 10, nullptr);
    // Carries a time of day on purpose: the target field is a plain date, so 10:30 has to be
    // dropped and 2024-03-13 remain.
    lxw_datetime d2 = {2024, 3, 13, 10, 30, 0};
    worksheet_write_datetime(ws, 3, 5, &d2, dateTime);
    worksheet_write_number(ws, 5, 0, 3, nullptr);
    worksheet_write_string(ws, 5, 1, "O'Brien \"quoted\"", nullptr);
    worksheet_write_string(ws, 5, 2, "00123", nullptr);
    // Both variants are text cells. The default 12.345 has one decimal more than the field keeps
    // and must arrive as 12.35; a badPrice such as "abc" makes sheet row 6 fail while rows 2 and 4
    // stay importable.
    worksheet_write_string(ws, 5, 3, badPrice ? badPrice : "12.345", nullptr);
    worksheet_write_string(ws, 5, 4, "7", nullptr);
    worksheet_write_string(ws, 5, 5, "2024/3/14", nullptr);
    // Closing is what writes the file and frees the workbook, so nothing can be read from path
    // before this. A failed ASSERT returns from this helper only; the calling test carries on.
    ASSERT_EQ(workbook_close(wb), LXW_NO_ERROR);
}

// 编码, 名称, 条码, 单价, 数量, 日期 to BM, MC, TM, DJ, SL, RQ; 备注 unmapped.
void mapSampleColumns(ImportMap& map)
{
    // Keyed by field name, not by position, so the order of the map's items does not matter. An
    // item missing here would get an empty column name, which also unticks it.
    const QHash<QString, QString> columnOf = {
        {QStringLiteral("BM"), QStringLiteral("编码")}, {QStringLiteral("MC"), QStringLiteral("名称")},
        {QStringLiteral("TM"), QStringLiteral("条码")}, {QStringLiteral("DJ"), QStringLiteral("单价")},
        {QStringLiteral("SL"), QStringLiteral("数量")}, {QStringLiteral("RQ"), QStringLiteral("日期")}};
    for (int i = 0; i < map.items().size(); ++i)
        map.setSheetColumn(i, columnOf.value(map.items()[i].field));
}

QVariantMap sampleRow(const QString& bm, const QString& mc, const QString& tm, const Decimal& dj, qint64 sl,
                      const QDate& rq)
{
    // The keys must be exactly the mapped fields, because expectRows compares the key lists. The
    // quantity is a qint64 since the variant's type is compared too; a plain int would fail there.
    return {{QStringLiteral("BM"), bm},
            {QStringLiteral("MC"), mc},
            {QStringLiteral("TM"), tm},
            {QStringLiteral("DJ"), dj.toVariant()},
            {QStringLiteral("SL"), sl},
            {QStringLiteral("RQ"), rq}};
}

const QList<QVariantMap>& expectedSampleRows()
{
    // Built once on the first call and shared afterwards, which is why a reference can be
    // returned.
    static const QList<QVariantMap> rows = {
        sampleRow(QStringLiteral("001"), QStringLiteral("华为 Mate 60"), QStringLiteral("6901234567890"), 5999.50_dec, 2,
                  QDate(2024, 3, 12)),
        sampleRow(QStringLiteral("002"), QStringLiteral("小米14"), QStringLiteral("6920000000017"), 0.10_dec, 10,
                  QDate(2024, 3, 13)),
        // A code stored as a number, a text code with leading zeros, numbers
        // and a date typed as text; the price rounded to the field's 2 places.
        sampleRow(QStringLiteral("3"), QStringLiteral("O'Brien \"quoted\""), QStringLiteral("00123"), 12.35_dec, 7,
                  QDate(2024, 3, 14)),
    };
    return rows;
}

// Compares row by row and reports the row and field of a mismatch. Types are checked as well as
// values, because a QVariant holding an int can equal one holding a qint64.
void expectRows(const QList<QVariantMap>& got, const QList<QVariantMap>& want)
{
    // Must be an ASSERT: the loop indexes got by the size of want, so a shorter result would be
    // read past its end.
    ASSERT_EQ(got.size(), want.size());
    for (int r = 0; r < want.size(); ++r) {
        // QVariantMap keeps its keys sorted, so this ignores insertion order yet catches a field
        // too many, which the loop over want alone would miss.
        EXPECT_EQ(got[r].keys(), want[r].keys()) << "row " << r;
        for (auto it = want[r].cbegin(); it != want[r].cend(); ++it) {
            SCOPED_TRACE(testing::Message() << "row " << r << " field " << it.key().toStdString());
            const QVariant& v = got[r].value(it.key());
            if (it->typeId() == QMetaType::fromType<Decimal>().id()) {
                ASSERT_EQ(v.typeId(), QMetaType::fromType<Decimal>().id());
                EXPECT_EQ(v.value<Decimal>(), it->value<Decimal>());
                // The scale is checked apart from the value: a cell holding 5999.5 has to arrive
                // with the field's 2 places, as 5999.50.
                EXPECT_EQ(v.value<Decimal>().scale(), 2);
            } else {
                EXPECT_EQ(v.typeId(), it->typeId());
                EXPECT_EQ(v, *it);
            }
        }
    }
}

// Runs once for each database kind the suite is instantiated with. googletest builds a new fixture
// for each case, so the directory, target and scripted answers start empty every time.
class ImportMapTest : public lc::test::DbTest {
protected:
    // Reads GG_IMPORT directly rather than through ImportMap, so a test can tell what is really
    // stored from what the map holds in memory.
    qint64 storedRows(db::Database& db, const QString& name)
    {
        return db.scalar(QStringLiteral("select count(*) from GG_IMPORT where BBName=?"), {name}).toLongLong();
    }

    QTemporaryDir dir;
    // The tests hand target and ui to a DataImport and look at them afterwards. As fixture members
    // they outlive each DataImport made in a test body.
    TestTarget target;
    ScriptedInteraction ui;
};

} // namespace

TEST_P(ImportMapTest, NewNameListsVisibleColumnsAndIsStoredOnlyOnSave)
{
    // A DataImport lives only in the inner block, so what is loaded after it has to come from the
    // database and not from the object that was edited.
    TestAccountSet set(kind());
    const QString name = QStringLiteral("ZL_SP");
    {
        DataImport import(set.db(), ui, name, target);
        // A reference to the map's own list, not a copy: the edits made further down are checked
        // through it.
        const QList<ImportMapItem>& items = import.map().items();
        ASSERT_EQ(items.size(), 6); // the hidden ID is not listed
        const QStringList fields{QStringLiteral("BM"), QStringLiteral("MC"), QStringLiteral("TM"),
                                 QStringLiteral("DJ"), QStringLiteral("SL"), QStringLiteral("RQ")};
        for (int i = 0; i < items.size(); ++i) {
            EXPECT_EQ(items[i].xh, i + 1);
            EXPECT_EQ(items[i].field, fields[i]);
            EXPECT_FALSE(items[i].selected);
            EXPECT_TRUE(items[i].sheetColumn.isEmpty());
        }
        // SL is the sixth field of the target but item 4 here, since the hidden ID takes no place
        // in the list. Item indexes and field indexes therefore differ from the third field on.
        EXPECT_EQ(items[4].caption, QStringLiteral("数量"));
        EXPECT_EQ(storedRows(set.db(), name), 0);

        // Choosing a sheet column ticks the row, clearing it unticks it.
        import.map().setSheetColumn(0, QStringLiteral("编码"));
        import.map().setSheetColumn(1, QStringLiteral("名称"));
        import.map().setSheetColumn(1, QString());
        EXPECT_TRUE(items[0].selected);
        EXPECT_FALSE(items[1].selected);
        import.map().selectAll();
        import.map().setSelected(2, false);
        // At this point item 0 is ticked with a column, item 1 is ticked without one, and item 2
        // is unticked. These three states are looked for again after loading.
        EXPECT_TRUE(import.saveMap());
        EXPECT_EQ(ui.lastText(), QStringLiteral("保存成功！"));
        EXPECT_EQ(ui.shown().last().caption, QStringLiteral("提示："));
    }

    // Nothing is passed in the last argument, yet six items with their captions must come back, so
    // they are taken from the stored rows.
    const ImportMap stored = ImportMap::load(set.db(), name, {});
    ASSERT_EQ(stored.items().size(), 6);
    EXPECT_EQ(stored.items()[0].sheetColumn, QStringLiteral("编码"));
    EXPECT_TRUE(stored.items()[0].selected);
    EXPECT_TRUE(stored.items()[1].selected); // ticked by 全选 without a sheet column
    EXPECT_FALSE(stored.items()[2].selected);
    EXPECT_EQ(stored.items()[5].field, QStringLiteral("RQ"));
    EXPECT_EQ(stored.items()[5].caption, QStringLiteral("日期"));
    // Maps are kept per name: saving ZL_SP must not create rows under another one.
    EXPECT_EQ(storedRows(set.db(), QStringLiteral("WLDW")), 0);

    // A failed save rolls back and keeps the stored map.
    ImportMap failing = stored;
    // The 60-character column name is what makes the save fail. It sits on the fourth item, behind
    // three that are fine, so a save that stopped halfway would show up in the row count or in
    // item 0 below.
    failing.setSheetColumn(3, QString(60, u'列'));
    ui.clear();
    EXPECT_FALSE(failing.save(set.db(), ui));
    EXPECT_TRUE(ui.lastText().startsWith(QStringLiteral("保存失败！原因："))) << ui.lastText().toStdString();
    EXPECT_EQ(ui.shown().last().icon, MsgIcon::Warning);
    EXPECT_EQ(ImportMap::load(set.db(), name, {}).items()[0].sheetColumn, QStringLiteral("编码"));
    EXPECT_EQ(storedRows(set.db(), name), 6);

    // 清空定义 removes the stored rows on the next save.
    ImportMap cleared = stored;
    cleared.clear();
    EXPECT_TRUE(cleared.items().isEmpty());
    EXPECT_TRUE(cleared.save(set.db(), ui));
    EXPECT_EQ(storedRows(set.db(), name), 0);
}

TEST_P(ImportMapTest, SheetRowsAreAppendedToTheTarget)
{
    // Both file formats go through the same steps and must give identical rows. The target is
    // shared by the two passes, so its rows are cleared in each.
    TestAccountSet set(kind());
    const QString xlsx = dir.filePath(QStringLiteral("商品.xlsx"));
    writeSampleXlsx(xlsx);

    for (const QString& path : {sampleXls(), xlsx}) {
        SCOPED_TRACE(path.toStdString());
        target.rows.clear();
        ui.clear();
        DataImport import(set.db(), ui, QStringLiteral("ZL_SP"), target);
        ASSERT_TRUE(import.openSource(path)) << ui.lastText().toStdString();
        // Every header is offered, including 备注, which no field is mapped to; leaving it unmapped
        // must not disturb the import.
        EXPECT_EQ(import.sourceColumns(),
                  (QStringList{QStringLiteral("编码"), QStringLiteral("名称"), QStringLiteral("条码"), QStringLiteral("单价"),
                               QStringLiteral("数量"), QStringLiteral("日期"), QStringLiteral("备注")}));
        EXPECT_EQ(import.remainingRows(), 3); // the empty rows are skipped
        mapSampleColumns(import.map());

        // The answer has to be queued before importRows, which asks its question in the middle of
        // the call. Each later import needs an answer of its own.
        ui.answerYes();
        EXPECT_TRUE(import.importRows());
        EXPECT_EQ(ui.texts(), (QStringList{QStringLiteral("您确信要导入数据吗?"), QStringLiteral("导入成功！")}));
        EXPECT_EQ(ui.shown().first().kind, lc::test::ShownText::Question);
        EXPECT_EQ(ui.shown().first().caption, QStringLiteral("提示："));
        expectRows(target.rows, expectedSampleRows());
        EXPECT_EQ(import.importedRows(), 3);

        // The sheet is at its end: a second import appends nothing ...
        ui.answerYes();
        // Nothing left to read counts as success, and importedRows tells only of the latest
        // import, so it falls from 3 to 0 while the target keeps its 3 rows.
        EXPECT_TRUE(import.importRows());
        EXPECT_EQ(import.importedRows(), 0);
        EXPECT_EQ(target.rows.size(), 3);
        // ... until the file is chosen again.
        ASSERT_TRUE(import.openSource(path));
        // The columns are not mapped again: reopening the file rewinds the rows but keeps the map.
        // The same 3 rows go in a second time, giving 6.
        ui.answerYes();
        EXPECT_TRUE(import.importRows());
        EXPECT_EQ(target.rows.size(), 6);
    }
    // Two files with three imports each make 6. The import that found no rows is counted too, so
    // begin and end are paired even when nothing is appended.
    EXPECT_EQ(target.begun, 6);
    EXPECT_EQ(target.ended, 6);
}

// Memory run out while a row goes in (the target's allocation fails) stops
// the import in the program's words, naming the row, never as the
// library's "std::bad_alloc".
TEST_P(ImportMapTest, MemoryRunOutStopsTheImportInTheProgramsWords)
{
    TestAccountSet set(kind());
    const QString xlsx = dir.filePath(QStringLiteral("商品.xlsx"));
    writeSampleXlsx(xlsx);
    // Counts calls of the hook. The first row is let through and the second throws, which leaves
    // exactly one row in the target.
    int appended = 0;
    target.refuse = [&](const QVariantMap&, QString*) -> bool {
        if (++appended == 2)
            throw std::bad_alloc();
        return false;
    };
    DataImport import(set.db(), ui, QStringLiteral("ZL_SP"), target);
    ASSERT_TRUE(import.openSource(xlsx));
    mapSampleColumns(import.map());
    ui.answerYes();
    EXPECT_FALSE(import.importRows());
    EXPECT_TRUE(ui.lastText().startsWith(QStringLiteral("导入失败！原因：第"))) << ui.lastText().toStdString();
    EXPECT_TRUE(ui.lastText().contains(QStringLiteral("内存不足"))) << ui.lastText().toStdString();
    EXPECT_FALSE(ui.lastText().contains(QStringLiteral("alloc"))) << ui.lastText().toStdString();
    EXPECT_EQ(target.rows.size(), 1);
}

TEST_P(ImportMapTest, MapErrorsStopBeforeAnyRow)
{
    TestAccountSet set(kind());
    const QString xlsx = dir.filePath(QStringLiteral("商品.xlsx"));
    writeSampleXlsx(xlsx);
    DataImport import(set.db(), ui, QStringLiteral("ZL_SP"), target);

    // No answer is queued here: without a source the import has to stop before it asks for
    // confirmation.
    EXPECT_FALSE(import.importRows());
    EXPECT_EQ(ui.lastText(), QStringLiteral("请先选择[数据源文件]！"));
    ASSERT_TRUE(import.openSource(xlsx));

    // No: nothing happens.
    ui.clear();
    // The columns are mapped correctly, so the answer No is the only thing that can stop this
    // import, and the question must stay the only message.
    ui.answerNo();
    mapSampleColumns(import.map());
    EXPECT_FALSE(import.importRows());
    EXPECT_EQ(ui.texts(), QStringList{QStringLiteral("您确信要导入数据吗?")});

    // A selected row naming a column the sheet lacks blocks the whole import;
    // an unselected one does not count.
    import.map().setSheetColumn(3, QStringLiteral("售价"));
    // Item 3 was ticked by setting its column, and 售价 is not among the sheet's headers. One such
    // item is enough to stop the import although the other five are valid.
    ui.answerYes();
    EXPECT_FALSE(import.importRows());
    EXPECT_EQ(ui.lastText(), QStringLiteral("当前行的[数据源文件表栏]在[数据源文件]中不存在！"));
    EXPECT_EQ(ui.shown().last().icon, MsgIcon::Warning);
    import.map().setSelected(3, false);

    // Nothing selected.
    import.map().unselectAll();
    // Item 3 still names 售价 but is unticked. The message about missing settings, instead of the
    // one about an unknown column, shows that unticked items are passed over.
    ui.answerYes();
    EXPECT_FALSE(import.importRows());
    EXPECT_EQ(ui.lastText(), QStringLiteral("请先设置[数据源文件表栏]，然后再导入！"));
    EXPECT_TRUE(target.rows.isEmpty());
    // The attempts stopped so far must not use up any rows, otherwise the import below would find
    // fewer than 3.
    EXPECT_EQ(import.remainingRows(), 3);

    // A later row for the same sheet column replaces an earlier one: 编码
    // goes to MC only.
    import.map().setSheetColumn(0, QStringLiteral("编码"));
    import.map().setSheetColumn(1, QStringLiteral("编码"));
    // Only items 0 and 1 are ticked now, each by its setSheetColumn call after everything was
    // unticked. Both name 编码, so each target row holds the single key MC.
    ui.answerYes();
    EXPECT_TRUE(import.importRows());
    ASSERT_EQ(target.rows.size(), 3);
    EXPECT_EQ(target.rows[0], (QVariantMap{{QStringLiteral("MC"), QStringLiteral("001")}}));
}

TEST_P(ImportMapTest, BadRowStopsTheImportAndKeepsTheRowsBefore)
{
    TestAccountSet set(kind());
    const QString xlsx = dir.filePath(QStringLiteral("坏.xlsx"));
    // The bad price is in the last of the three data rows, so two good rows go in before the
    // import fails.
    writeSampleXlsx(xlsx, "abc");
    DataImport import(set.db(), ui, QStringLiteral("ZL_SP"), target);
    ASSERT_TRUE(import.openSource(xlsx));
    mapSampleColumns(import.map());

    ui.answerYes();
    EXPECT_FALSE(import.importRows());
    // The row number is that of the sheet, counting from 1 with the header and the blank rows
    // included: the third data row is row 6.
    EXPECT_EQ(ui.lastText(), QStringLiteral("导入失败！原因：第6行[单价]的值[abc]不是有效的数字！"));
    EXPECT_EQ(ui.shown().last().icon, MsgIcon::Warning);
    EXPECT_EQ(target.rows.size(), 2);
    EXPECT_EQ(import.importedRows(), 2);
    // endImport must be called on failure as well, or the target would be left in the middle of an
    // import.
    EXPECT_EQ(target.begun, 1);
    EXPECT_EQ(target.ended, 1);
    // The next import starts again at the failing row.
    EXPECT_EQ(import.remainingRows(), 1);
    ui.answerYes();
    // The failing row is not skipped on a retry. It fails again at once and the two rows already
    // taken are not appended a second time.
    EXPECT_FALSE(import.importRows());
    EXPECT_EQ(target.rows.size(), 2);

    // A row the target refuses stops the import with the target's reason.
    target.rows.clear();
    // Lets 001 through and refuses 002, which stands in sheet row 4. The import puts the row
    // number in front of the text written to *error and stops there, so one row remains and the
    // bad price in row 6 is not reached.
    target.refuse = [](const QVariantMap& values, QString* error) {
        if (values.value(QStringLiteral("BM")) != QStringLiteral("002"))
            return false;
        *error = QStringLiteral("编码[002]重复");
        return true;
    };
    ASSERT_TRUE(import.openSource(xlsx));
    ui.answerYes();
    EXPECT_FALSE(import.importRows());
    EXPECT_EQ(ui.lastText(), QStringLiteral("导入失败！原因：第4行：编码[002]重复"));
    EXPECT_EQ(target.rows.size(), 1);

    // So does an exception thrown by the target's field rules.
    target.rows.clear();
    // Throws on the first data row, sheet row 2. The exception's own text is passed on as the
    // reason, unlike std::bad_alloc, which is reported in other words.
    target.refuse = [](const QVariantMap&, QString*) -> bool { throw std::runtime_error("Field 'DJ' is read-only"); };
    ASSERT_TRUE(import.openSource(xlsx));
    ui.answerYes();
    EXPECT_FALSE(import.importRows());
    EXPECT_EQ(ui.lastText(), QStringLiteral("导入失败！原因：第2行：Field 'DJ' is read-only"));
    EXPECT_TRUE(target.rows.isEmpty());
}

TEST_P(ImportMapTest, SourceFileMessages)
{
    TestAccountSet set(kind());
    DataImport import(set.db(), ui, QStringLiteral("ZL_SP"), target);

    EXPECT_FALSE(import.openSource(dir.filePath(QStringLiteral("没有.xls"))));
    EXPECT_EQ(ui.lastText(), QStringLiteral("[数据源文件]不存在！"));

    const QString damaged = dir.filePath(QStringLiteral("坏.xls"));
    {
        // Plain comma-separated text under an .xls name: the extension alone must not make it a
        // workbook. The inner block closes the file, so its content is on disk before openSource
        // reads it.
        QFile f(damaged);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("编码,名称\n001,手机\n");
    }
    EXPECT_FALSE(import.openSource(damaged));
    EXPECT_EQ(ui.lastText(), QStringLiteral("打开数据源文件失败！\n\n失败原因：文件不是Excel工作簿（.xls或.xlsx）\n\n"
                                            "解决方法：请先关闭[")
                                 + damaged + QStringLiteral("]，然后再尝试导入!"));
    EXPECT_EQ(ui.shown().last().icon, MsgIcon::Warning);
    EXPECT_EQ(ui.shown().last().caption, QStringLiteral("提示："));

    // A sheet without any value.
    const QString empty = dir.filePath(QStringLiteral("空.xlsx"));
    lxw_workbook* wb = workbook_new(QFile::encodeName(empty).constData());
    workbook_add_worksheet(wb, nullptr);
    ASSERT_EQ(workbook_close(wb), LXW_NO_ERROR);
    // A good file is opened first so that the failing call after it has a source to close. Without
    // this, hasSource would be false anyway and prove nothing.
    ASSERT_TRUE(import.openSource(sampleXls()));
    EXPECT_FALSE(import.openSource(empty));
    EXPECT_EQ(ui.lastText(), QStringLiteral("[数据源文件]无数据！"));
    EXPECT_FALSE(import.hasSource()); // the file chosen before is closed too
    ui.clear();
    // After the failed choice the import behaves as if no file had ever been chosen, rather than
    // falling back on the earlier sheet.
    EXPECT_FALSE(import.importRows());
    EXPECT_EQ(ui.lastText(), QStringLiteral("请先选择[数据源文件]！"));
}

// Supplies the parameters for the TEST_P cases above; without an instantiation googletest runs
// none of them. The TEST cases below need no database and stay outside it.
LC_INSTANTIATE_DB_TESTS(ImportMapTest);

TEST(ImportSheet, HeaderNamesUsedRangeAndEmptyRows)
{
    auto text = [](const char* t) { return SheetCell{SheetCellType::Text, QString::fromUtf8(t), {}}; };
    auto number = [](const char* t) { return SheetCell{SheetCellType::Number, QString::fromUtf8(t), {}}; };
    Sheet sheet;
    // The rows differ in length on purpose. The used range starts at column B, where the header
    // begins, and reaches to G only because of the last row.
    sheet.rows = {
        {},                                                                           // row 1: empty
        {SheetCell(), text(" 名称 "), SheetCell(), text("名称"), number("2024"), text("名称")}, // header in row 2 from column B
        {SheetCell(), text("a"), number("1")},
        {SheetCell(), SheetCell(), SheetCell()},                                      // only empty cells
        {},
        {SheetCell(), SheetCell(), SheetCell(), SheetCell(), SheetCell(), SheetCell(), text("beyond")},
    };
    const ImportSheet source = ImportSheet::fromSheet(sheet);
    // Column B becomes index 0 and its name is trimmed. A column without a header is named F plus
    // its position in the used range: C is F2 and G is F6. Repeated names get a number, so 名称 in
    // B, D and F turns into 名称, 名称1 and 名称2.
    EXPECT_EQ(source.columns(), (QStringList{QStringLiteral("名称"), QStringLiteral("F2"), QStringLiteral("名称1"),
                                             QStringLiteral("2024"), QStringLiteral("名称2"), QStringLiteral("F6")}));
    // Row 4 holds only empty cells and row 5 none at all; both are dropped, but the rows kept
    // remember their place in the sheet, here 3 and 6.
    ASSERT_EQ(source.rows().size(), 2);
    EXPECT_EQ(source.rows()[0].sheetRow, 3);
    EXPECT_EQ(source.rows()[0].cells[1].text, QStringLiteral("1"));
    EXPECT_EQ(source.rows()[1].sheetRow, 6);
    EXPECT_EQ(source.rows()[1].cells[5].text, QStringLiteral("beyond"));
    // Names are looked up without regard to case, so f6 finds F6.
    EXPECT_EQ(source.columnIndex(QStringLiteral("f6")), 5);
    EXPECT_TRUE(ImportSheet::fromSheet(Sheet{}).columns().isEmpty());
}

TEST(ImportValue, CellsBecomeValuesOfTheFieldType)
{
    // The limit of 5 counts characters, not UTF-8 bytes, and is inclusive: 12345 fits, the six
    // characters of 条码太长了吧 do not.
    const ImportField text{QStringLiteral("TM"), QStringLiteral("条码"), ImportFieldType::Text, -1, 5};
    const ImportField integer{QStringLiteral("SL"), QStringLiteral("数量"), ImportFieldType::Integer};
    const ImportField price{QStringLiteral("DJ"), QStringLiteral("单价"), ImportFieldType::Decimal, 2};
    const ImportField date{QStringLiteral("RQ"), QStringLiteral("日期"), ImportFieldType::Date};
    const ImportField stamp{QStringLiteral("ZDSJ"), QStringLiteral("制单时间"), ImportFieldType::DateTime};
    const ImportField time{QStringLiteral("SJ"), QStringLiteral("时间"), ImportFieldType::Time};
    const ImportField flag{QStringLiteral("TY"), QStringLiteral("停用"), ImportFieldType::Flag};
    // Same name and caption as the first field but no length given, so a 13-digit barcode is taken
    // whole.
    const ImportField longText{QStringLiteral("TM"), QStringLiteral("条码"), ImportFieldType::Text};

    using T = SheetCellType;
    // One line per conversion; a null reason means the cell is taken. Halves round away from zero
    // on the decimal digits, so 0.125 gives 0.13 and -1.005 gives -1.01. A date field drops the
    // time of a date-time cell, and a date-time field fills in midnight for a bare date. 1e400 is
    // refused as out of range, not as a malformed number.
    const struct {
        T type;
        const char* cell;
        // A reference to one of the fields declared above, which therefore have to outlive the
        // table.
        const ImportField& field;
        // For an empty cell this is an invalid QVariant: the cell is taken and yields no value,
        // which differs from the empty optional of a refusal.
        QVariant value;     // when taken
        const char* reason; // when refused
    } cases[] = {
        {T::Empty, "", price, QVariant(), nullptr},
        {T::Number, "6901234567890", longText, QStringLiteral("6901234567890"), nullptr},
        {T::Number, "12345", text, QStringLiteral("12345"), nullptr},
        {T::Text, "条码太长了吧", text, {}, "[条码]的值[条码太长了吧]超过了5个字符！"},
        {T::Date, "2024-03-12", longText, QStringLiteral("2024-03-12"), nullptr},
        {T::Boolean, "TRUE", longText, QStringLiteral("TRUE"), nullptr},
        {T::Error, "#N/A", text, {}, "[条码]的值[#N/A]是Excel的错误值！"},
        {T::Number, "12", integer, qint64(12), nullptr},
        {T::Text, " 12 ", integer, qint64(12), nullptr},
        {T::Text, "12.0", integer, qint64(12), nullptr},
        {T::Number, "2.5", integer, {}, "[数量]的值[2.5]不是整数！"},
        {T::Number, "99999999999999999999", integer, {}, "[数量]的值[99999999999999999999]超出允许范围！"},
        {T::Number, "0.125", price, (0.13_dec).toVariant(), nullptr},
        {T::Text, "-1.005", price, (-1.01_dec).toVariant(), nullptr},
        {T::Text, "1,200", price, {}, "[单价]的值[1,200]不是有效的数字！"},
        {T::Text, "1e400", price, {}, "[单价]的值[1e400]超出允许范围！"},
        {T::Boolean, "TRUE", price, {}, "[单价]的值[TRUE]不是有效的数字！"},
        {T::Date, "2024-03-12", date, QDate(2024, 3, 12), nullptr},
        {T::DateTime, "2024-03-13 10:30:00", date, QDate(2024, 3, 13), nullptr},
        {T::Text, "2024年3月14日", date, QDate(2024, 3, 14), nullptr},
        {T::Text, "20240315", date, QDate(2024, 3, 15), nullptr},
        {T::Text, "2024-02-30", date, {}, "[日期]的值[2024-02-30]不是有效的日期！"},
        {T::Number, "45363", date, {}, "[日期]的值[45363]不是有效的日期！"},
        {T::Date, "2024-03-12", stamp, QDateTime(QDate(2024, 3, 12), QTime(0, 0)), nullptr},
        {T::Text, "2024/3/12 8:05", stamp, QDateTime(QDate(2024, 3, 12), QTime(8, 5)), nullptr},
        {T::Time, "18:00:00", time, QTime(18, 0), nullptr},
        {T::DateTime, "2024-03-13 10:30:00", time, QTime(10, 30), nullptr},
        {T::Boolean, "FALSE", flag, false, nullptr},
        {T::Text, "是", flag, true, nullptr},
        {T::Text, "t", flag, true, nullptr},
        {T::Text, "也许", flag, {}, "[停用]的值[也许]不是有效的是否值！"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.cell << " -> " << c.field.name.toStdString());
        QString reason;
        const std::optional<QVariant> value =
            importValue(SheetCell{c.type, QString::fromUtf8(c.cell), {}}, c.field, &reason);
        if (c.reason) {
            EXPECT_FALSE(value.has_value());
            EXPECT_EQ(reason, QString::fromUtf8(c.reason));
            continue;
        }
        // Stops the whole test, not just this case, because the lines below dereference value.
        ASSERT_TRUE(value.has_value()) << reason.toStdString();
        // Checked before the value, as variants of different number types can compare equal: 12
        // must come back as qint64.
        EXPECT_EQ(value->typeId(), c.value.typeId());
        if (c.value.typeId() == QMetaType::fromType<Decimal>().id()) {
            EXPECT_EQ(value->value<Decimal>(), c.value.value<Decimal>());
            EXPECT_EQ(value->value<Decimal>().scale(), 2);
        } else {
            EXPECT_EQ(*value, c.value);
        }
    }
}
