// The bill finder on both databases: every kind of the set's dictionary with
// a header table listed with its own column set, one bill of each found and
// opened through the dispatcher by the kind's table name; the period, the
// approval state, the warehouse (with the rights), goods and partner filters;
// the cost columns and the totals of the kinds.
#include "core/BillRegistry.h"
#include "core/LoginState.h"
#include "core/RecordSet.h"
#include "reports/BillQueries.h"
#include "reports/ReportEngine.h"
#include "support/ScriptedInteraction.h"
#include "support/TestDatabase.h"
#include "support/TestHelpers.h"

#include <QSet>

#include <memory>

using namespace lc;
using namespace lc::reports;

namespace {

// All dates lie in March 2024, so a test names just the day; the hour matters only at the edges of
// a period.
QDateTime at(int day, int hour = 9) { return QDateTime(QDate(2024, 3, day), QTime(hour, 0)); }

// Records what the dispatcher asked of the windows; every class and dialog exists.
class AnyWindow final : public BillWindowOpener, public BillLoader {
public:
    QStringList opened;
    QString number;
    // Says that no window is open yet, so the dispatcher has to ask for a new one and the request
    // is recorded.
    BillLoader* findBillWindow(const BillKind&) override { return nullptr; }
    // One object plays both roles: returning itself as the loader brings the following loadBill
    // call back here.
    BillLoader* showBillWindow(const BillKind& kind) override
    {
        opened << kind.table();
        return this;
    }
    // Kinds shown as a dialog are noted in the same list, so a test can look for a table without
    // knowing which way it was opened.
    bool runBillDialog(const BillKind& kind, const QString&) override
    {
        opened << kind.table();
        return true;
    }
    QString billNumber() const override { return {}; }
    // With no pending changes and no bill number, this window gives the dispatcher no unsaved work
    // to consider.
    bool hasPendingChanges() const override { return false; }
    void loadBill(const QString& billNo) override { number = billNo; }
};

// Runs against each configured database, with an administrator logged in on a fixed day. A test
// puts headers in with bill(), queries them with rows(), and then looks at the kept result for
// labels and visible columns.
class BillFinderTest : public lc::test::AccountSetTest {
protected:
    void SetUp() override
    {
        AccountSetTest::SetUp();
        // A skip in the base class does not stop this function by itself. Without the check the
        // login would go on with no account set ready.
        if (IsSkipped())
            return;
        lc::test::loginAsAdmin(state, QDate(2024, 3, 12));
    }

    // A bill of `table` with whichever of the columns the header has.
    void bill(const QString& table, const QString& id, const QDateTime& when, const char* sh,
              const QList<QPair<const char*, QVariant>>& values = {})
    {
        db::Values row{{QStringLiteral("ID"), id}, {QStringLiteral("RQ"), when}};
        // Columns the table lacks are left out silently, which lets one helper serve kinds with
        // different headers. A mistyped column name is dropped the same way and shows only as a
        // missing value later.
        auto set = [&](const QString& column, const QVariant& v) {
            if (db().column(table, column))
                row.append({column, v});
        };
        set(QStringLiteral("SH"), QString::fromLatin1(sh));
        for (const auto& [column, v] : values)
            set(QLatin1String(column), v);
        db().insertRow(table, row);
    }

    // Runs a definition and returns each row as its cells joined by a bar, such as R1|2|100|95.
    // The filled set stays in result until the next call replaces it, so checks on fields have to
    // come before another call.
    QStringList rows(const ReportDefinition& def, const ReportFilters& filters, const QStringList& fields)
    {
        ReportEngine engine(db(), state);
        // A set of its own per kind: runtime fields stay with the set they were made on.
        result = std::make_unique<RecordSet>();
        // The fields are prepared on the new set before the query fills it.
        engine.prepareResult(def, *result);
        // An ASSERT can't be used here because it returns without a value and this function
        // returns a list.
        EXPECT_TRUE(engine.run(def, filters, *result));
        QStringList l;
        for (int r = 0; r < result->rowCount(); ++r) {
            QStringList cells;
            for (const QString& f : fields) {
                const QVariant v = result->row(r).value(f);
                // Decimals lose trailing zeros, so 10.00 and 10 compare equal whatever scale a
                // database returns. A null decimal falls through to an empty cell, and date-times
                // are cut to the day.
                cells << (result->field(f).type == FieldType::Decimal && !v.isNull()
                              ? Decimal::fromVariant(v).normalized().toString()
                              : result->field(f).type == FieldType::DateTime ? v.toDateTime().date().toString(Qt::ISODate)
                                                                            : v.toString());
            }
            l << cells.join(QLatin1Char('|'));
        }
        return l;
    }

    // The usual filter: all of March 2024, % for any warehouse, and no goods or partner. Tests
    // that narrow one of these call billFinderFilters themselves.
    static ReportFilters period(BillApproval approval = BillApproval::All)
    {
        return billFinderFilters(QDate(2024, 3, 1), QDate(2024, 3, 31), QStringLiteral("%"), {}, {}, approval);
    }

    // Works on the set left by the last rows() call and must not be called before one, as result
    // is still null then.
    QStringList visibleFields() const
    {
        QStringList l;
        for (int i = 0; i < result->fieldCount(); ++i)
            if (result->field(i).visible)
                l << result->field(i).name;
        return l;
    }

    LoginState state;
    std::unique_ptr<RecordSet> result;
};

TEST_P(BillFinderTest, ListsEveryKindWithItsColumnsAndOpensItsBillsThroughTheDispatcher)
{
    const QList<BillFinderKind> kinds = billFinderKinds(db());
    QStringList tables;
    for (const BillFinderKind& k : kinds)
        tables << k.table;
    // The kinds built so far, in the dictionary's order; the repair bill among them.
    for (const char* t : {"DHD_ZB", "RKD_ZB", "THD_ZB", "XDD_ZB", "XSD_ZB", "XTD_ZB", "BSD_ZB", "DBD_ZB", "SKD_ZB",
                          "FKD_ZB", "HXD_ZB", "WXD_ZB"})
        EXPECT_TRUE(tables.contains(QLatin1String(t))) << t;
    for (const QString& t : tables)
        EXPECT_TRUE(db().tableExists(t)) << t.toStdString();
    // If the table is missing, indexOf gives -1 and value() returns an empty kind, so the test
    // fails on the caption and does not crash.
    EXPECT_EQ(kinds.value(tables.indexOf(QStringLiteral("RKD_ZB"))).caption, QStringLiteral("采购入库单"));

    lc::test::ScriptedInteraction ui;
    AnyWindow windows;
    for (const BillFinderKind& k : kinds) {
        SCOPED_TRACE(k.table.toStdString());
        // One unapproved bill per kind, numbered after its table, such as B-RKD_ZB, so a row from
        // the wrong table would be noticed.
        bill(k.table, QStringLiteral("B-") + k.table, at(3), "F");
        const ReportDefinition def = billFinder(db(), k.table);
        const QStringList shown = rows(def, period(), {QStringLiteral("RQ"), QStringLiteral("ID")});
        // Two rows are the total and the one bill. The ASSERT protects the indexing below.
        ASSERT_EQ(shown.size(), 2) << shown.join(QLatin1Char(';')).toStdString();
        // The total comes first, with no date and its caption in the number column; this is why
        // the bill is read from row 1 from here on.
        EXPECT_EQ(shown[0], QStringLiteral("|合计"));
        EXPECT_EQ(shown[1], QStringLiteral("2024-03-03|B-") + k.table);
        const QStringList fields = visibleFields();
        EXPECT_EQ(fields.mid(0, 2), (QStringList{QStringLiteral("RQ"), QStringLiteral("ID")}));
        // The state column is third where the header has an SH column, with JBD_ZB as the
        // exception. The stored F must be shown as waiting for approval.
        if (k.table != QLatin1String("JBD_ZB") && db().column(k.table, QStringLiteral("SH"))) {
            EXPECT_EQ(fields.value(2), QStringLiteral("SHMC"));
            EXPECT_EQ(result->row(1).value(QStringLiteral("SHMC")).toString(), QStringLiteral("待审核"));
        }
        // The row's bill goes to the dispatcher by the table name; kinds it does not hold open nothing.
        const OpenBillResult opened = openBillByType(db(), state, ui, windows, def.drill.fixedType,
                                                     result->row(1).value(def.drill.numberColumn).toString());
        // The registry decides what to expect, so a kind that is registered later moves to the
        // first branch without a change here.
        if (BillRegistry::find(k.table))
            EXPECT_TRUE(opened == OpenBillResult::Loaded || opened == OpenBillResult::DialogShown);
        else
            EXPECT_EQ(opened, OpenBillResult::Ignored);
    }
    EXPECT_TRUE(windows.opened.contains(QStringLiteral("RKD_ZB")));
    // The repair bill is listed by the finder but does not open, which shows that the two sets of
    // kinds are separate.
    EXPECT_FALSE(windows.opened.contains(QStringLiteral("WXD_ZB")));

    // Column sets: the receipt's in full, the transfer's and the sales delivery's titles.
    rows(billFinder(db(), QStringLiteral("RKD_ZB")), period(), {QStringLiteral("ID")});
    // Fixes the full order of the visible columns; adding or moving one in the finder means
    // changing this list.
    EXPECT_EQ(visibleFields(),
              QStringLiteral("RQ ID SHMC CKMC DWMC ZSL ZJE ZSE ZHJ TJE YJS XJS EJS WJS ZZK JSFSMC JBRMC ZDR SHR PZH ZDZK "
                             "FKQZ PJLXMC PJHM BZ")
                  .split(QLatin1Char(' ')));
    // The same field is titled supplier on a purchase receipt and customer on a sales delivery, so
    // the title depends on the kind.
    EXPECT_EQ(result->field(QStringLiteral("DWMC")).label, QStringLiteral("供货商"));
    rows(billFinder(db(), QStringLiteral("XSD_ZB")), period(), {QStringLiteral("ID")});
    EXPECT_EQ(result->field(QStringLiteral("DWMC")).label, QStringLiteral("客户"));
    EXPECT_TRUE(visibleFields().contains(QStringLiteral("ZML")));
    rows(billFinder(db(), QStringLiteral("DBD_ZB")), period(), {QStringLiteral("ID")});
    // Skips the date and number, then checks that the transfer names both an outgoing and an
    // incoming warehouse.
    EXPECT_EQ(visibleFields().mid(2, 4),
              (QStringList{QStringLiteral("SHMC"), QStringLiteral("QRMC"), QStringLiteral("DCCKMC"), QStringLiteral("DRCKMC")}));
    // A table the finder has no column set for, or one the set lacks: nothing to query.
    EXPECT_TRUE(billFinder(db(), QStringLiteral("BM_SP")).sources.isEmpty());
    // A definition without sources is how the finder says it has nothing to query; it doesn't
    // throw for an unknown table.
    EXPECT_TRUE(billFinder(db(), QStringLiteral("NOSUCH_ZB")).sources.isEmpty());
}

TEST_P(BillFinderTest, FiltersByPeriodStateWarehouseGoodsAndPartner)
{
    // R2 is the one bill with a goods line, so the goods filter below must find it and no other.
    db().insertRow(QStringLiteral("RKD_MX"), {{QStringLiteral("ID"), QStringLiteral("R2")}, {QStringLiteral("XH"), 1},
                                              {QStringLiteral("SPBM"), QStringLiteral("SP1")}});
    // Fills warehouse, partner and invoice type per bill. The amount is always 10, so the total
    // tells how many bills were counted.
    const auto r = [](const char* ck, const char* dw, const char* pjlx) {
        return QList<QPair<const char*, QVariant>>{{"CKBM", QString::fromLatin1(ck)}, {"CKMC", QStringLiteral("仓")},
                                                  {"DWBM", QString::fromLatin1(dw)}, {"DWMC", QStringLiteral("单位")},
                                                  {"PJLX", QString::fromLatin1(pjlx)}, {"ZJE", Decimal(10).toVariant()}};
    };
    // R1 sits on the very first moment of the period and R2 late on its last day; both must be
    // found.
    bill(QStringLiteral("RKD_ZB"), QStringLiteral("R1"), at(1, 0), "T", r("01", "G1", "1"));
    bill(QStringLiteral("RKD_ZB"), QStringLiteral("R2"), at(31, 23), "F", r("0101", "G2", "2"));
    bill(QStringLiteral("RKD_ZB"), QStringLiteral("R3"), at(2), "t", r("02", "G1", "7"));
    // Midnight of 1 April is the first moment after the period. It guards against an end date that
    // takes in the start of the next day.
    bill(QStringLiteral("RKD_ZB"), QStringLiteral("R0"), QDateTime(QDate(2024, 4, 1), QTime(0, 0)), "T", r("01", "G1", "0"));
    const ReportDefinition def = billFinder(db(), QStringLiteral("RKD_ZB"));
    const QStringList fields{QStringLiteral("ID"), QStringLiteral("SHMC"), QStringLiteral("PJLXMC"), QStringLiteral("ZJE")};
    // Three bills of 10 give the total of 30, and the rows follow the date: the 1st, the 2nd, the
    // 31st. Invoice type 7 has no caption, so R3's cell is empty and the bill is still listed.
    EXPECT_EQ(rows(def, period(), fields),
              (QStringList{QStringLiteral("合计|||30"), QStringLiteral("R1|已审核|普通发票|10"),
                           QStringLiteral("R3|已审核||10"), QStringLiteral("R2|待审核|增值税发票|10")}));
    const struct {
        const char* name;
        ReportFilters filters;
        const char* ids;
    } cases[] = {
        {"approved", period(BillApproval::Approved), "R1"},
        {"waiting", period(BillApproval::Waiting), "R2"},
        {"warehouse prefix", billFinderFilters(QDate(2024, 3, 1), QDate(2024, 3, 31), QStringLiteral("01"), {}, {}, BillApproval::All), "R1 R2"},
        {"goods", billFinderFilters(QDate(2024, 3, 1), QDate(2024, 3, 31), QStringLiteral("%"), QStringLiteral("SP1"), {}, BillApproval::All), "R2"},
        {"goods not found", billFinderFilters(QDate(2024, 3, 1), QDate(2024, 3, 31), QStringLiteral("%"), QStringLiteral("SP'9"), {}, BillApproval::All), ""},
        {"partner", billFinderFilters(QDate(2024, 3, 1), QDate(2024, 3, 31), QStringLiteral("%"), {}, QStringLiteral("G1"), BillApproval::All), "R1 R3"},
        {"one day", billFinderFilters(QDate(2024, 3, 31), QDate(2024, 3, 31), QStringLiteral("%"), {}, {}, BillApproval::All), "R2"},
    };
    // The total row is removed and the numbers sorted, so these cases test which bills are found
    // and not their order. Warehouse 01 also takes 0101 below it, hence R1 and R2. The goods code
    // with a quote in it must simply match nothing and not break the query.
    for (const auto& c : cases) {
        QStringList ids = rows(def, c.filters, {QStringLiteral("ID")});
        ids.removeAll(QStringLiteral("合计"));
        ids.sort();
        EXPECT_EQ(ids.join(QLatin1Char(' ')), QLatin1String(c.ids)) << c.name;
    }
    // The warehouse rights hold on "全部".
    state = lc::test::clerkWithBillRights({QStringLiteral("RKD")});
    // The rights are a list of quoted codes. Although the filter asks for all warehouses, only R3
    // in warehouse 02 may remain.
    state.warehouseRights = QStringLiteral("'02'");
    EXPECT_EQ(rows(def, period(), {QStringLiteral("ID")}), (QStringList{QStringLiteral("合计"), QStringLiteral("R3")}));

    // Kinds without a warehouse take none (the transfer), or no goods or partner.
    EXPECT_FALSE(billFinderScope(billFinder(db(), QStringLiteral("DBD_ZB"))).warehouse);
    EXPECT_TRUE(billFinderScope(billFinder(db(), QStringLiteral("DBD_ZB"))).goods);
    EXPECT_FALSE(billFinderScope(billFinder(db(), QStringLiteral("DBD_ZB"))).partner);
    const BillFinderScope receipt = billFinderScope(def);
    EXPECT_TRUE(receipt.warehouse && receipt.goods && receipt.partner);
    // A payment concerns a partner but no goods or warehouse, so only that one filter is offered.
    const BillFinderScope payment = billFinderScope(billFinder(db(), QStringLiteral("FKD_ZB")));
    EXPECT_TRUE(!payment.warehouse && !payment.goods && payment.partner);
}

TEST_P(BillFinderTest, CostsHiddenWithoutTheRightAndTotalsAsTheFooterSums)
{
    // The 95 in ZDZK must appear on the bill's row and stay blank in the total, as this column is
    // not summed.
    bill(QStringLiteral("RKD_ZB"), QStringLiteral("R1"), at(2), "T",
         {{"ZJE", Decimal(100).toVariant()}, {"ZSL", Decimal(2).toVariant()}, {"ZDZK", Decimal(95).toVariant()}});
    bill(QStringLiteral("XSD_ZB"), QStringLiteral("X1"), at(2), "T",
         {{"ZJE", Decimal(150).toVariant()}, {"ZCB", Decimal(100).toVariant()}, {"ZML", Decimal(50).toVariant()}});
    const QStringList purchase{QStringLiteral("ID"), QStringLiteral("ZSL"), QStringLiteral("ZJE"), QStringLiteral("ZDZK")};
    EXPECT_EQ(rows(billFinder(db(), QStringLiteral("RKD_ZB")), period(), purchase),
              (QStringList{QStringLiteral("合计|2|100|"), QStringLiteral("R1|2|100|95")}));
    const QStringList sales{QStringLiteral("ID"), QStringLiteral("ZJE"), QStringLiteral("ZCB"), QStringLiteral("ZML")};
    // Index 1 is the bill after the total row; value() gives an empty text if it is missing, so
    // the comparison fails cleanly.
    EXPECT_EQ(rows(billFinder(db(), QStringLiteral("XSD_ZB")), period(), sales).value(1), QStringLiteral("X1|150|100|50"));

    // Set between two runs of the same queries. rows() makes a new engine from the state each
    // time, so the change takes effect with the next call.
    state.hideCost = true;
    // On a receipt the amount itself is the cost, so it goes blank in both the total and the row,
    // while the quantity and ZDZK stay.
    EXPECT_EQ(rows(billFinder(db(), QStringLiteral("RKD_ZB")), period(), purchase),
              (QStringList{QStringLiteral("合计|2||"), QStringLiteral("R1|2||95")}));
    EXPECT_FALSE(result->field(QStringLiteral("ZJE")).visible);
    EXPECT_TRUE(result->field(QStringLiteral("ZSL")).visible);
    // On a sale the amount stays, but the margin has to go with the cost: 150 less a margin of 50
    // would give the cost of 100 away.
    EXPECT_EQ(rows(billFinder(db(), QStringLiteral("XSD_ZB")), period(), sales).value(1), QStringLiteral("X1|150||"));
    EXPECT_FALSE(result->field(QStringLiteral("ZML")).visible);
    // ZJE is visible here and was hidden for the receipt, so hiding goes by kind and column, not
    // by the field name alone.
    EXPECT_TRUE(result->field(QStringLiteral("ZJE")).visible);
}

// Parameterised tests run only once the suite is instantiated with its parameters, here the
// databases.
LC_INSTANTIATE_DB_TESTS(BillFinderTest);

} // namespace
