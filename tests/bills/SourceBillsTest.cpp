// Copying lines from a source bill on both databases: the receipt's two
// sources (orders by open quantity, receipts by quantity) with their header
// link and the kind's re-derivation, the open-quantity filter, where lines
// go, header fields, goods totals, refusals, and the catalogue of sources
// against the schema.
#include "bills/BillController.h"
#include "bills/SourceBills.h"
#include "core/LoginState.h"
#include "core/Pickers.h"
#include "engines/LinePricing.h"
#include "support/ScriptedInteraction.h"
#include "support/SeedRows.h"
#include "support/TestDatabase.h"
#include "support/TestHelpers.h"

using namespace lc;
using namespace lc::bills;
using lc::test::dec;
using lc::test::dv;
using lc::test::ScriptedInteraction;

namespace {

const QString kSpbm = QStringLiteral("SPBM");
const QString kSl = QStringLiteral("SL");

// A receipt made of a descriptor only: its tables, goods lines, totals.
BillDescriptor receiptKind()
{
    BillDescriptor d;
    d.kind = QStringLiteral("RKD");
    d.caption = QStringLiteral("采购入库单");
    d.headerTable = QStringLiteral("RKD_ZB");
    d.lineTable = QStringLiteral("RKD_MX");
    d.lineKeyField = kSpbm;
    d.newBillDefaults = [](BillDocument& doc, const LoginState&) { doc.lines().appendRow(); };
    d.recalcTotals = [](BillDocument& doc) {
        if (!doc.recalcAllowed())
            return;
        Decimal sl;
        for (int r = 0; r < doc.lines().rowCount(); ++r)
            sl += doc.lines().row(r).decimal(kSl);
        doc.setValue(QStringLiteral("ZSL"), QVariant::fromValue(sl));
    };
    return d;
}

class SourceBillsTest : public lc::test::AccountSetTest {
protected:
    void SetUp() override
    {
        AccountSetTest::SetUp();
        if (IsSkipped())
            return;
        state = lc::test::clerkWithBillRights({QStringLiteral("RKD")});
        test::addGoods(db(), QStringLiteral("G1"), QStringLiteral("手机"),
                       {{QStringLiteral("PFJ"), dv("1100")}, {QStringLiteral("LSJ"), dv("1299")},
                        {QStringLiteral("HYJ"), dv("1250")}, {QStringLiteral("TM"), QStringLiteral("690001")}});
        test::addGoods(db(), QStringLiteral("G2"), QStringLiteral("耳机"), {{QStringLiteral("PFJ"), dv("20")}});
        // Order DH1: G1 ordered 5 of which 3 still open, G2 fully delivered.
        header(QStringLiteral("DHD_ZB"), QStringLiteral("DH1"));
        line(QStringLiteral("DHD_MX"), QStringLiteral("DH1"), 1, "G1", "5",
             {{QStringLiteral("WDSL"), dv("3")}, {QStringLiteral("YDSL"), dv("2")}});
        line(QStringLiteral("DHD_MX"), QStringLiteral("DH1"), 2, "G2", "2",
             {{QStringLiteral("WDSL"), dv("0")}, {QStringLiteral("YDSL"), dv("2")}});
        // Receipt RK1: G1 with a serial number and its own tax rate.
        header(QStringLiteral("RKD_ZB"), QStringLiteral("RK1"));
        line(QStringLiteral("RKD_MX"), QStringLiteral("RK1"), 1, "G1", "4",
             {{QStringLiteral("CHKH"), QStringLiteral("IMEI1")}, {QStringLiteral("RT"), dv("13")}});
        line(QStringLiteral("RKD_MX"), QStringLiteral("RK1"), 2, "G1", "1", {{QStringLiteral("YSBM"), QStringLiteral("02")}});
    }

    void header(const QString& table, const QString& id)
    {
        db().insertRow(table, {{QStringLiteral("ID"), id},
                               {QStringLiteral("RQ"), QDateTime(QDate(2024, 3, 12), QTime(9, 0))},
                               {QStringLiteral("DWBM"), QStringLiteral("S01")},
                               {QStringLiteral("DWMC"), QStringLiteral("供货商一")},
                               {QStringLiteral("SH"), QStringLiteral("T")}});
    }
    void line(const QString& table, const QString& id, int xh, const char* goods, const char* qty, db::Values more = {})
    {
        db::Values v{{QStringLiteral("ID"), id},
                     {QStringLiteral("XH"), xh},
                     {kSpbm, QString::fromLatin1(goods)},
                     {QStringLiteral("SPMC"), QString(QStringLiteral("商品") + QString::fromLatin1(goods))},
                     {QStringLiteral("SXBM"), QStringLiteral("S")},
                     {QStringLiteral("YSBM"), QStringLiteral("01")},
                     {QStringLiteral("YSMC"), QStringLiteral("黑色")},
                     {QStringLiteral("JLDW"), QStringLiteral("台")},
                     {kSl, dv(qty)},
                     {QStringLiteral("YJ"), dv("1000")},
                     {QStringLiteral("YJ_HS"), dv("1170")},
                     {QStringLiteral("ZK"), dv("90")},
                     {QStringLiteral("DJ"), dv("900")},
                     {QStringLiteral("DJ_HS"), dv("1053")}};
        for (const auto& [column, value] : more) {
            auto it = std::find_if(v.begin(), v.end(), [&](const auto& c) { return c.first == column; });
            if (it != v.end())
                it->second = value;
            else
                v.append({column, value});
        }
        db().insertRow(table, v);
    }

    std::unique_ptr<BillController> newReceipt()
    {
        auto c = std::make_unique<BillController>(db(), state, ui, descriptor);
        EXPECT_TRUE(c->newBill()) << ui.lastText().toStdString();
        return c;
    }

    // The receipt's own derivation: the amounts from the quantity, and the
    // goods' current sale prices.
    LineDerivation receiptDerivation()
    {
        return [this](BillDocument& doc, int row, const RecordRow&) {
            ++derived;
            RecordSet& lines = doc.lines();
            recalcBillLine(lines, row, kSl, doc.recalcSwitch(), true, state);
            db::Query q = db().query(QStringLiteral("select PFJ,LSJ,HYJ from BM_SP where BM=?"),
                                     {lines.row(row).text(kSpbm)});
            if (q.next()) {
                for (const QString& f : {QStringLiteral("PFJ"), QStringLiteral("LSJ"), QStringLiteral("HYJ")})
                    lines.setValue(row, f, q.value(f));
            }
        };
    }

    QStringList column(const RecordSet& set, const QString& field)
    {
        QStringList values;
        for (int r = 0; r < set.rowCount(); ++r)
            values << set.row(r).text(field);
        return values;
    }

    LoginState state;
    ScriptedInteraction ui;
    BillDescriptor descriptor = receiptKind();
    int derived = 0;
};

// The receipt's two sources: the order gives its open quantity (0 too) and
// links itself, a receipt gives its quantity and unlinks; neither gives the
// serial number or the tax rate; the empty first line is reused; every line
// is re-derived; the totals follow.
TEST_P(SourceBillsTest, ReceiptCopiesOrdersAndReceipts)
{
    const QList<CopySource> sources = copySourcesFor(QStringLiteral("RKD"));
    ASSERT_EQ(sources.size(), 2);
    const struct {
        int source;
        const char* number;
        QStringList quantities;
        QString link;
        QStringList amounts;
    } cases[] = {
        {0, "DH1", {"3.0000", "0.0000"}, QStringLiteral("DH1"), {"2700.00", "0.00"}},
        {1, "RK1", {"4.0000", "1.0000"}, QString(), {"3600.00", "900.00"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.number);
        auto ctl = newReceipt();
        BillDocument& doc = ctl->document();
        doc.setValue(QStringLiteral("ID_DHD"), QStringLiteral("OLD"));
        derived = 0;
        EXPECT_EQ(copyLinesFrom(db(), doc, sources.at(c.source), QString::fromLatin1(c.number), receiptDerivation()), 2);
        RecordSet& lines = doc.lines();
        ASSERT_EQ(lines.rowCount(), 2);
        EXPECT_EQ(derived, 2);
        for (int r = 0; r < 2; ++r) {
            const RecordRow l = lines.row(r);
            const QString quantity = c.quantities.at(r);
            EXPECT_EQ(l.decimal(kSl), Decimal::fromString(quantity));
            EXPECT_EQ(l.decimal(QStringLiteral("JE")), Decimal::fromString(c.amounts.at(r)));
            EXPECT_EQ(l.decimal(QStringLiteral("DJ_HS")), dec("1053"));
            EXPECT_EQ(l.decimal(QStringLiteral("ZK")), dec("90"));
            EXPECT_EQ(l.text(QStringLiteral("JLDW")), QStringLiteral("台"));
            EXPECT_TRUE(l.text(QStringLiteral("CHKH")).isEmpty());
            EXPECT_TRUE(l.isNull(QStringLiteral("RT")));
        }
        EXPECT_EQ(lines.row(0).decimal(QStringLiteral("PFJ")), dec("1100"));
        EXPECT_EQ(lines.row(0).decimal(QStringLiteral("HYJ")), dec("1250"));
        EXPECT_EQ(doc.text(QStringLiteral("ID_DHD")), c.link);
        EXPECT_EQ(doc.value(QStringLiteral("ZSL")).value<Decimal>(),
                  Decimal::fromString(c.quantities.at(0)) + Decimal::fromString(c.quantities.at(1)));
        EXPECT_EQ(lines.currentRow(), 0);
    }
}

// The open-quantity filter as a declared option; a bill with goods keeps its
// lines and gets the copies after them; an always-appending source never
// reuses an empty current line.
TEST_P(SourceBillsTest, FilterAndPlacement)
{
    CopySource order = copySourcesFor(QStringLiteral("RKD")).at(0);
    order.positiveOnly = QStringLiteral("WDSL");
    {
        auto ctl = newReceipt();
        RecordSet& lines = ctl->document().lines();
        lines.setValue(0, kSpbm, QStringLiteral("G2"));
        lines.setValue(0, kSl, dv("7"));
        EXPECT_EQ(copyLinesFrom(db(), ctl->document(), order, QStringLiteral("DH1")), 1);
        EXPECT_EQ(column(lines, kSpbm), (QStringList{QStringLiteral("G2"), QStringLiteral("G1")}));
        EXPECT_EQ(column(lines, kSl), (QStringList{QStringLiteral("7.0000"), QStringLiteral("3.0000")}));
    }
    {
        CopySource appending = copySourcesFor(QStringLiteral("RKD")).at(1);
        appending.placement = LinePlacement::AlwaysAppend;
        auto ctl = newReceipt();
        EXPECT_EQ(copyLinesFrom(db(), ctl->document(), appending, QStringLiteral("RK1")), 2);
        EXPECT_EQ(column(ctl->document().lines(), kSpbm), (QStringList{QString(), QStringLiteral("G1"), QStringLiteral("G1")}));
    }
}

// Header fields of the source go into the header; goods totals sum each
// goods and colour and take the goods' names from the goods list.
TEST_P(SourceBillsTest, HeaderFieldsAndGoodsTotals)
{
    db().exec(QStringLiteral("update RKD_ZB set DWMC=? where ID=?"), {QStringLiteral("新名称"), QStringLiteral("RK1")});
    line(QStringLiteral("RKD_MX"), QStringLiteral("RK1"), 3, "G1", "2");
    CopySource totals;
    totals.headerTable = QStringLiteral("RKD_ZB");
    totals.lineTable = QStringLiteral("RKD_MX");
    totals.shape = SourceShape::GoodsTotals;
    totals.fields = {{QStringLiteral("BM"), kSpbm}, {QStringLiteral("MC"), QStringLiteral("SPMC")},
                     {QStringLiteral("YSBM"), QStringLiteral("YSBM")}, {kSl, kSl}};
    totals.headerFields = {{QStringLiteral("DWBM"), QStringLiteral("DWBM")}, {QStringLiteral("DWMC"), QStringLiteral("DWMC")}};
    auto ctl = newReceipt();
    BillDocument& doc = ctl->document();
    EXPECT_EQ(copyLinesFrom(db(), doc, totals, QStringLiteral("RK1")), 2);
    EXPECT_EQ(column(doc.lines(), QStringLiteral("YSBM")), (QStringList{QStringLiteral("01"), QStringLiteral("02")}));
    EXPECT_EQ(column(doc.lines(), kSl), (QStringList{QStringLiteral("6.0000"), QStringLiteral("1.0000")}));
    EXPECT_EQ(column(doc.lines(), QStringLiteral("SPMC")), (QStringList{QStringLiteral("手机"), QStringLiteral("手机")}));
    EXPECT_EQ(doc.text(QStringLiteral("DWMC")), QStringLiteral("新名称"));
    EXPECT_EQ(doc.text(QStringLiteral("DWBM")), QStringLiteral("S01"));
}

// Nothing is copied from an unknown bill (a quote in the number is only a
// value), into an approved bill, or for an empty number.
TEST_P(SourceBillsTest, CopiesNothingWhereItMayNot)
{
    const CopySource receipt = copySourcesFor(QStringLiteral("RKD")).at(1);
    auto ctl = newReceipt();
    BillDocument& doc = ctl->document();
    doc.setValue(QStringLiteral("ID_DHD"), QStringLiteral("OLD"));
    EXPECT_EQ(copyLinesFrom(db(), doc, receipt, QStringLiteral("RK1' or '1'='1")), 0);
    EXPECT_EQ(copyLinesFrom(db(), doc, receipt, QString()), 0);
    EXPECT_EQ(doc.lines().rowCount(), 1);
    EXPECT_EQ(doc.text(QStringLiteral("ID_DHD")), QStringLiteral("OLD"));
    doc.header().setValue(0, QStringLiteral("SH"), QStringLiteral("T"));
    EXPECT_EQ(copyLinesFrom(db(), doc, receipt, QStringLiteral("RK1")), 0);
    EXPECT_EQ(doc.lines().rowCount(), 1);
}

// The window's "参考": the picker is asked for the source's bills of the
// bill's partner; cancelling copies nothing, a choice copies its lines.
TEST_P(SourceBillsTest, CopiesTheBillChosenInThePicker)
{
    QList<ReferenceBillRequest> asked;
    QString answer;
    struct Uninstall {
        ~Uninstall() { PickerWindows::global().clear(); }
    } uninstall; // before the slot's captures go
    PickerWindows::global().referenceBill = [&](const PickerContext&, const ReferenceBillRequest& r) -> std::optional<QString> {
        asked << r;
        if (answer.isEmpty())
            return std::nullopt;
        return answer;
    };
    const CopySource order = copySourcesFor(QStringLiteral("RKD")).at(0);
    auto ctl = newReceipt();
    BillDocument& doc = ctl->document();
    doc.setValue(QStringLiteral("DWBM"), QStringLiteral("S01"));
    const PickerContext ctx{db(), state, ui, nullptr};
    EXPECT_EQ(copyFromChosenBill(ctx, doc, order, nullptr), -1);
    EXPECT_EQ(doc.lines().rowCount(), 1);
    answer = QStringLiteral("DH1");
    EXPECT_EQ(copyFromChosenBill(ctx, doc, order, nullptr, {}, 2), 2);
    ASSERT_EQ(asked.size(), 2);
    EXPECT_EQ(asked.at(1).partner, QStringLiteral("S01"));
    EXPECT_EQ(asked.at(1).headerTable, QStringLiteral("DHD_ZB"));
    EXPECT_EQ(asked.at(1).caption, QStringLiteral("采购订货单"));
    EXPECT_EQ(asked.at(1).mode, 2);
    EXPECT_EQ(doc.text(QStringLiteral("ID_DHD")), QStringLiteral("DH1"));
    // An approved bill does not even open the picker.
    doc.header().setValue(0, QStringLiteral("SH"), QStringLiteral("T"));
    EXPECT_EQ(copyFromChosenBill(ctx, doc, order, nullptr), -1);
    EXPECT_EQ(asked.size(), 2);
}

// Every source the kinds offer names fields their tables have (kinds whose
// tables are not in the schema yet are left out).
TEST_P(SourceBillsTest, CatalogueMatchesTheSchema)
{
    int checked = 0;
    for (const char* kind : {"RKD", "THD", "DHD", "XSD", "XTD", "XDD", "DBD"}) {
        const QString k = QString::fromLatin1(kind);
        const QString targetLines = k + QStringLiteral("_MX");
        if (!db().tableExists(targetLines))
            continue;
        for (const CopySource& s : copySourcesFor(k)) {
            if (!db().tableExists(s.lineTable))
                continue;
            SCOPED_TRACE(QString(k + u' ' + s.lineTable).toStdString());
            ++checked;
            for (const FieldCopy& f : s.fields) {
                const QString from = s.shape == SourceShape::GoodsTotals && !QStringList{"SPBM", "YSBM", "YSMC", "SL"}.contains(f.source)
                                         ? QStringLiteral("BM_SP")
                                         : s.lineTable;
                EXPECT_TRUE(db().column(from, f.source).has_value()) << f.source.toStdString();
                EXPECT_TRUE(db().column(targetLines, f.target).has_value()) << f.target.toStdString();
            }
            for (const FieldCopy& f : s.headerFields + s.headerToLines)
                EXPECT_TRUE(db().column(s.headerTable, f.source).has_value()) << f.source.toStdString();
            if (!s.linkField.isEmpty()) {
                EXPECT_TRUE(db().column(k + QStringLiteral("_ZB"), s.linkField).has_value());
            }
        }
    }
    EXPECT_GE(checked, 2);
}

} // namespace

LC_INSTANTIATE_DB_TESTS(SourceBillsTest);
