// Serial tracking on both databases: one bill with a serial line in every
// bill kind whose tables the account set has (the list read from the set),
// the transfer's two sides, the opening stock's first match only, equal rows
// once, contained text in any position and any case with wildcards taken
// literally, unapproved bills found, the warehouse rights on each side.
#include "core/BillRegistry.h"
#include "core/LoginState.h"
#include "core/RecordSet.h"
#include "reports/BillQueries.h"
#include "reports/ReportEngine.h"
#include "support/TestDatabase.h"
#include "support/TestHelpers.h"

using namespace lc;
using namespace lc::reports;

namespace {

// The tables of every source of the definition, once.
QList<QPair<QString, QString>> sourceTables(const ReportDefinition& def)
{
    QList<QPair<QString, QString>> l;
    for (const ReportSource& s : def.sources)
        if (!l.contains(qMakePair(s.header, s.lines)))
            l << qMakePair(s.header, s.lines);
    return l;
}

// A bill of `header` with one line per serial; the header's warehouse
// columns, where it has them, name warehouse 01 (the transfer: 01 -> 02).
void addBill(db::Database& db, const QString& header, const QString& lines, const QString& id, const QVariant& summary,
             const QStringList& serials, int day = 1)
{
    db::Values h{{QStringLiteral("ID"), id},
                           {QStringLiteral("RQ"), QDateTime(QDate(2024, 3, day), QTime(9, 0))}};
    auto set = [&](const char* column, const QVariant& v) {
        if (db.column(header, QLatin1String(column)))
            h.append({QString(QLatin1String(column)), v});
    };
    set("ZY", summary);
    set("SH", QStringLiteral("F"));
    set("CKBM", QStringLiteral("01"));
    set("CKMC", QStringLiteral("总仓"));
    set("DCCKBM", QStringLiteral("01"));
    set("DCCKMC", QStringLiteral("总仓"));
    set("DRCKBM", QStringLiteral("02"));
    set("DRCKMC", QStringLiteral("门店"));
    db.insertRow(header, h);
    int xh = 0;
    for (const QString& serial : serials) {
        db::Values m{{QStringLiteral("ID"), id},
                               {QStringLiteral("SPBM"), QStringLiteral("SP1")},
                               {QStringLiteral("SPMC"), QStringLiteral("手机一")},
                               {QStringLiteral("CHKH"), serial}};
        if (db.column(lines, QStringLiteral("XH")))
            m.append({QStringLiteral("XH"), QVariant(++xh)});
        if (db.column(lines, QStringLiteral("YSMC")))
            m.append({QStringLiteral("YSMC"), QVariant(QStringLiteral("黑"))});
        db.insertRow(lines, m);
    }
}

class SerialTrackingTest : public lc::test::AccountSetTest {
protected:
    void SetUp() override
    {
        AccountSetTest::SetUp();
        if (IsSkipped())
            return;
        lc::test::loginAsAdmin(state, QDate(2024, 3, 12));
        def = serialTracking(db());
        for (const auto& [header, lines] : sourceTables(def))
            addBill(db(), header, lines, QStringLiteral("B-") + header.left(header.indexOf(u'_')),
                    QStringLiteral("摘要"), {QStringLiteral("IMEI86012345") + header});
    }

    RecordSet& search(const QString& text)
    {
        ReportEngine engine(db(), state);
        engine.prepareResult(def, result);
        ReportFilters f;
        f.text = text;
        EXPECT_TRUE(engine.run(def, f, result));
        return result;
    }

    QStringList column(const QString& field)
    {
        QStringList l;
        for (int r = 0; r < result.rowCount(); ++r)
            l << result.row(r).value(field).toString();
        return l;
    }

    LoginState state;
    ReportDefinition def;
    RecordSet result;
};

TEST_P(SerialTrackingTest, FindsTheSerialInEveryBillKindOfTheSet)
{
    // The kinds built so far all carry serials; every one is a source.
    QStringList captions;
    for (const auto& [header, lines] : sourceTables(def))
        captions << BillRegistry::find(header)->caption();
    for (const char* kind : {"期初库存单", "采购入库单", "采购退货单", "报损单", "报溢单", "调拨单"})
        EXPECT_TRUE(captions.contains(QString::fromUtf8(kind))) << kind;

    search(QStringLiteral("6012345"));
    // One row a bill, two for the transfer.
    EXPECT_EQ(result.rowCount(), sourceTables(def).size() + 1);
    QStringList expected = captions;
    expected << QStringLiteral("调拨单");
    QStringList got = column(QStringLiteral("LX"));
    expected.sort();
    got.sort();
    EXPECT_EQ(got, expected);
    for (int r = 0; r < result.rowCount(); ++r) {
        const RecordRow row = result.row(r);
        const QString lx = row.value(QStringLiteral("LX")).toString();
        // Each row names its own bill, which the dispatcher finds by the kind text.
        const BillKind* kind = BillRegistry::find(lx);
        ASSERT_TRUE(kind) << lx.toStdString();
        EXPECT_EQ(row.value(QStringLiteral("ID")).toString(), QStringLiteral("B-") + kind->code());
        EXPECT_EQ(row.value(QStringLiteral("CHKH")).toString(), QStringLiteral("IMEI86012345") + kind->table());
        EXPECT_EQ(row.value(QStringLiteral("SPMC")).toString(), QStringLiteral("手机一"));
        EXPECT_EQ(row.value(QStringLiteral("RQ")).toDateTime(), QDateTime(QDate(2024, 3, 1), QTime(9, 0)));
    }
    // The transfer: out of the sending warehouse, into the receiving one.
    QStringList transfer;
    for (int r = 0; r < result.rowCount(); ++r)
        if (result.row(r).value(QStringLiteral("LX")).toString() == QStringLiteral("调拨单"))
            transfer << result.row(r).value(QStringLiteral("ZY")).toString() + QLatin1Char('/')
                            + result.row(r).value(QStringLiteral("CKMC")).toString();
    transfer.sort();
    EXPECT_EQ(transfer, (QStringList{QStringLiteral("摘要-调入/门店"), QStringLiteral("摘要-调出/总仓")}));
}

TEST_P(SerialTrackingTest, MatchesContainedTextOnlyAndListsEqualRowsOnce)
{
    // The opening stock with two matching lines: one row. Equal lines of a
    // receipt: one row. A transfer without a summary: both summaries empty.
    addBill(db(), QStringLiteral("QCKCD_ZB"), QStringLiteral("QCKCD_MX"), QStringLiteral("Q2"), QStringLiteral("期初"),
            {QStringLiteral("abc-777-1"), QStringLiteral("abc-777-2")});
    addBill(db(), QStringLiteral("RKD_ZB"), QStringLiteral("RKD_MX"), QStringLiteral("R2"), QStringLiteral("入库"),
            {QStringLiteral("ABC-777-9"), QStringLiteral("ABC-777-9")}, 2);
    addBill(db(), QStringLiteral("DBD_ZB"), QStringLiteral("DBD_MX"), QStringLiteral("D2"), QVariant(QMetaType(QMetaType::QString)),
            {QStringLiteral("x_777%y")}, 3);

    const struct {
        const char* text;
        QStringList ids;
    } cases[] = {
        {"777", {QStringLiteral("Q2"), QStringLiteral("R2"), QStringLiteral("D2"), QStringLiteral("D2")}},
        {"ABC-777", {QStringLiteral("Q2"), QStringLiteral("R2")}}, // any case
        {"-777-9", {QStringLiteral("R2")}},                       // in the middle and at the end
        {"_777%", {QStringLiteral("D2"), QStringLiteral("D2")}},  // wildcards are plain characters
        {"%", {QStringLiteral("D2"), QStringLiteral("D2")}},
        {"nothing", {}},
        {"", {}},                                                // an empty box finds nothing
        {"  ", {}},                                              // nor one of blanks
        {"ａｂｃ－７７７", {QStringLiteral("Q2"), QStringLiteral("R2")}}, // typed full-width
        {" abc-777 ", {QStringLiteral("Q2"), QStringLiteral("R2")}},    // blanks around
    };
    for (const auto& c : cases) {
        search(QString::fromUtf8(c.text));
        EXPECT_EQ(column(QStringLiteral("ID")), c.ids) << c.text;
    }
    search(QStringLiteral("x_777"));
    EXPECT_EQ(column(QStringLiteral("ZY")), (QStringList{QString(), QString()}));
}

TEST_P(SerialTrackingTest, AppliesTheWarehouseRightsOnEachSide)
{
    state = lc::test::clerkWithBillRights({});
    state.warehouseRights = QStringLiteral("'02'");
    search(QStringLiteral("IMEI"));
    // Only the transfer's receiving side is in warehouse 02; the kinds
    // without a warehouse stay listed.
    QStringList lx = column(QStringLiteral("LX"));
    EXPECT_TRUE(lx.contains(QStringLiteral("调拨单")));
    EXPECT_FALSE(lx.contains(QStringLiteral("采购入库单")));
    EXPECT_EQ(column(QStringLiteral("CKMC")).count(QStringLiteral("总仓")), 0);
    EXPECT_EQ(column(QStringLiteral("CKMC")).count(QStringLiteral("门店")), 1);
}

LC_INSTANTIATE_DB_TESTS(SerialTrackingTest);

} // namespace
