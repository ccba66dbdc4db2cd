// The fixed-asset register on both databases: the card's depreciation
// parameters, the change vouchers' sides, straight-line and workload
// depreciation over a whole life with worked figures (also for an asset
// entered with periods taken), the order of the periods, and the audit and
// its reversal restoring the card exactly.
#include "books/FixedAssets.h"
#include "books/Vouchers.h"
#include "core/LoginState.h"
#include "core/RecordSet.h"
#include "support/ScriptedInteraction.h"
#include "support/TestDatabase.h"
#include "support/TestHelpers.h"

using namespace lc;
using namespace lc::books;
using lc::test::dec;

namespace {

// Chinese texts stand in the tests as narrow literals and have to be decoded as UTF-8. Codes and
// figures are plain ASCII and go through fromLatin1 or QStringLiteral.
QString str(const char* t)
{
    return QString::fromUtf8(t);
}

// The figures of one test asset, kept as texts because addAsset types them into the card.
// Designated initialisers must follow the order of declaration, so a new field goes where the
// callers can still name it in order.
struct AssetSpec {
    const char* code;
    const char* method = "平均年限法";
    const char* org = "10000";
    const char* net = "0";
    const char* life = "48";
    // Empty means that addAsset leaves the field alone, which is not the same as entering a zero.
    const char* lastPeriods = "";
    const char* lastValue = "";
    // An asset is left out of the generation of its entry month, so with this date the first
    // period that depreciates it is 202402.
    QDate inDate = QDate(2024, 1, 15);
};

// Gives every test a fresh login state and scripted interaction, so answers and shown texts of one
// test do not reach the next. The helpers read figures back from the tables, not from an editor,
// and so check what was really stored.
class FixedAssetsTest : public lc::test::AccountSetTest {
protected:
    void SetUp() override
    {
        AccountSetTest::SetUp();
        // A skip in the base SetUp only returns from that function, so this one has to stop by
        // itself before it touches the database.
        if (IsSkipped())
            return;
        // The voucher numbers expected below begin with 240312, this login day, even where the
        // voucher itself carries another date.
        lc::test::loginAsAdmin(state, QDate(2024, 3, 12));
        db().insertRow(QStringLiteral("FA_Type"), {{QStringLiteral("BM"), QStringLiteral("01")},
                                                   {QStringLiteral("MC"), str("办公设备")},
                                                   {QStringLiteral("QY_FLAG"), QStringLiteral("T")}});
    }

    // Adds an asset through the card as the window does.
    void addAsset(const AssetSpec& a)
    {
        AssetCardEditor card(db(), state, ui, AssetMode::Add);
        ASSERT_TRUE(card.load(QString::fromLatin1(a.code)));
        RecordSet& c = card.card();
        // An ASSERT inside a lambda leaves only the lambda: a refused field marks the test as
        // failed, but the remaining fields are still set and the save is still tried.
        auto set = [&](const char* f, const QString& v) {
            if (!v.isEmpty()) {
                ASSERT_TRUE(c.setText(0, QString::fromLatin1(f), v)) << f << c.lastError().toStdString();
            }
        };
        set("NAME", str("电脑"));
        set("TYPECODE", QStringLiteral("01"));
        set("USEDEPT", str("总店"));
        set("DEPMODE", str(a.method));
        c.setValue(0, QStringLiteral("INDATE"), QDateTime(a.inDate, QTime(0, 0)));
        set("FASUBCODE", QStringLiteral("1501"));
        set("ACCDEPSUBCODE", QStringLiteral("1502"));
        set("DEPEXPSUBCODE", QStringLiteral("5501"));
        set("ORGVALUE", QString::fromLatin1(a.org));
        set("LASTDEPPERID", QString::fromLatin1(a.lastPeriods));
        set("LASTDEPVALUE", QString::fromLatin1(a.lastValue));
        set("NETVALUE", QString::fromLatin1(a.net));
        set("LIFESPAN", QString::fromLatin1(a.life));
        ASSERT_TRUE(card.save(true)) << ui.lastText().toStdString();
    }

    // The column name is put into the SQL text because an identifier cannot be bound as a
    // parameter; the asset code is bound.
    Decimal cardValue(const char* code, const char* column)
    {
        return Decimal::fromVariant(db().scalar(QStringLiteral("select %1 from FA_Info where Code=?").arg(QLatin1String(column)),
                                                {QString::fromLatin1(code)}))
            ;
    }
    // Periods taken, accumulated depreciation and remaining value in one text, so that a single
    // comparison covers the three figures an audit moves, for example 14.00/3000.00/7000.00.
    QString cardFigures(const char* code)
    {
        return QStringLiteral("%1/%2/%3")
            .arg(cardValue(code, "AccDepPerid").toString(2), cardValue(code, "AccDepValue").toString(2),
                 cardValue(code, "RemainderValue").toString(2));
    }
    QString rowDep(const QString& period, const char* code)
    {
        return Decimal::fromVariant(db().scalar(QStringLiteral("select CurDepValue from FA_Depreciation where Period=? and FaCode=?"),
                                                {period, QString::fromLatin1(code)}))
            .toString(2);
    }
    // True for exactly one row, so where a row is expected a duplicate fails the test just as a
    // missing row does.
    bool hasRow(const QString& period, const char* code)
    {
        return db().scalar(QStringLiteral("select count(*) from FA_Depreciation where Period=? and FaCode=?"),
                           {period, QString::fromLatin1(code)})
                   .toInt()
            == 1;
    }
    // Generates and audits one period.
    void runMonth(AssetDepreciation& d, const QString& period)
    {
        ASSERT_TRUE(d.generate(period)) << ui.lastText().toStdString();
        // The answer must be waiting before audit is called, since nothing can reply while the
        // call runs. Generating gets no scripted answer.
        ui.answerYes();
        ASSERT_TRUE(d.audit(period)) << ui.lastText().toStdString();
    }
    // Counts from the first day of the month, so the year turns by itself: 202412 and one month
    // give 202501.
    static QString periodAfter(const QString& p, int months)
    {
        const QDate d = QDate(p.left(4).toInt(), p.mid(4).toInt(), 1).addMonths(months);
        return d.toString(QStringLiteral("yyyyMM"));
    }

    LoginState state;
    lc::test::ScriptedInteraction ui;
};

// The derived fields of the card are worked out again after each input, without a save in between.
// The test enters the inputs one by one and checks the results against figures worked by hand.
TEST_P(FixedAssetsTest, CardParametersFollowTheValuationInputs)
{
    AssetCardEditor card(db(), state, ui, AssetMode::Add);
    ASSERT_TRUE(card.load(QStringLiteral("A1")));
    RecordSet& c = card.card();
    // Nothing has been entered yet, so these are the values that load itself gives a new card.
    const RecordRow r = c.row(0);
    EXPECT_EQ(r.text(QStringLiteral("ADDMODE")), str("购入"));
    EXPECT_EQ(r.text(QStringLiteral("USESTATE")), str("使用中"));
    EXPECT_EQ(r.text(QStringLiteral("INSTATE")), str("在册"));
    EXPECT_EQ(r.text(QStringLiteral("DEPMODE")), str("平均年限法"));
    EXPECT_EQ(r.dateTime(QStringLiteral("INDATE")).date(), state.serverToday);

    c.setText(0, QStringLiteral("ORGVALUE"), QStringLiteral("10000"));
    c.setText(0, QStringLiteral("NETVALUE"), QStringLiteral("400"));
    c.setText(0, QStringLiteral("LIFESPAN"), QStringLiteral("48"));
    // (10000 - 400) / 48 = 200: the residual is taken off before dividing by the life.
    EXPECT_EQ(c.row(0).decimal(QStringLiteral("PERVALUE")), dec("200"));
    // A percentage of the depreciable amount, not of the gross value: 200 / 9600 is 2.08 after
    // rounding, while 200 / 10000 would give 2.
    EXPECT_EQ(c.row(0).decimal(QStringLiteral("PERRATE")), dec("2.08"));
    // The residual as a percentage of the gross value: 400 / 10000.
    EXPECT_EQ(c.row(0).decimal(QStringLiteral("NETRATE")), dec("4"));
    // The remaining value is gross less accumulated depreciation. The residual of 400 does not
    // lower it.
    EXPECT_EQ(c.row(0).decimal(QStringLiteral("REMAINDERVALUE")), dec("10000"));

    c.setText(0, QStringLiteral("LASTDEPVALUE"), QStringLiteral("3000"));
    // Depreciation taken before entry counts as accumulated at once, and so the remaining value
    // falls to 10000 - 3000.
    EXPECT_EQ(c.row(0).decimal(QStringLiteral("ACCDEPVALUE")), dec("3000"));
    EXPECT_EQ(c.row(0).decimal(QStringLiteral("REMAINDERVALUE")), dec("7000"));
    // The life counts the periods from entry on, so the divisor stays 48 although depreciation has
    // been taken before.
    EXPECT_EQ(c.row(0).decimal(QStringLiteral("PERVALUE")), dec("137.5")); // (7000 - 400) / 48

    c.setText(0, QStringLiteral("NETVALUE"), QStringLiteral("7000")); // nothing left to depreciate
    // 10000 - 3000 - 7000 leaves 0, and the two fields become null instead of showing a zero.
    EXPECT_TRUE(c.row(0).isNull(QStringLiteral("PERVALUE")));
    EXPECT_TRUE(c.row(0).isNull(QStringLiteral("PERRATE")));

    // A new card of the same window takes the category last set.
    c.setText(0, QStringLiteral("TYPECODE"), QStringLiteral("01"));
    // A1 was never saved, so the category comes from the editor's own memory and not from a stored
    // card. That is why the same editor object is loaded again here.
    ASSERT_TRUE(card.load(QStringLiteral("A2")));
    EXPECT_EQ(card.card().row(0).text(QStringLiteral("TYPECODE")), QStringLiteral("01"));
}

// Each refused save names the first thing still missing. The test then fills in just enough to
// reach the next check: category, accumulated depreciation account, life.
TEST_P(FixedAssetsTest, SaveChecksInOrderAndSkipsAccountsWithoutDepreciation)
{
    AssetCardEditor card(db(), state, ui, AssetMode::Add);
    ASSERT_TRUE(card.load(QStringLiteral("A1")));
    RecordSet& c = card.card();
    EXPECT_FALSE(card.save(true));
    EXPECT_TRUE(ui.showed(str("还没有填写[资产类别]呢！")));
    c.setText(0, QStringLiteral("TYPECODE"), QStringLiteral("01"));
    c.setText(0, QStringLiteral("USEDEPT"), str("总店"));
    c.setText(0, QStringLiteral("FASUBCODE"), QStringLiteral("1501"));
    EXPECT_FALSE(card.save(true));
    EXPECT_TRUE(ui.showed(str("还没有填写[固累计折旧科目]呢！")));
    c.setText(0, QStringLiteral("ACCDEPSUBCODE"), QStringLiteral("1502"));
    c.setText(0, QStringLiteral("DEPEXPSUBCODE"), QStringLiteral("5501"));
    c.setText(0, QStringLiteral("ORGVALUE"), QStringLiteral("100"));
    EXPECT_FALSE(card.save(true));
    EXPECT_TRUE(ui.showed(str("还没有填写[从入账日期起预计使用期间数]呢！")));
    // None of the three refused saves has left a card behind.
    EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from FA_Info")).toInt(), 0);
    // With the method that takes no depreciation, neither the accumulated depreciation account nor
    // the life is required: the account is emptied again below and the life was never entered, yet
    // the save passes.
    c.setText(0, QStringLiteral("DEPMODE"), str("不计提折旧"));
    c.setValue(0, QStringLiteral("ACCDEPSUBCODE"), QVariant());
    EXPECT_TRUE(card.save(true));
    // Saving a new card also writes its change row. The type is joined from the kind of change and
    // the way of acquisition, here the default the card started with.
    EXPECT_EQ(db().scalar(QStringLiteral("select ChangeType from FA_Change where FaCode='A1'")).toString(), str("增加:购入"));
}

// An addition debits the gross value and credits the depreciation taken
// before entry on the contra account; the retirement credits the gross value
// and debits the accumulated depreciation, dated on the retirement.
TEST_P(FixedAssetsTest, ChangeVouchersBookAccumulatedDepreciationAsContraAccount)
{
    addAsset({.code = "A1", .org = "10000", .life = "48", .lastPeriods = "12", .lastValue = "3000"});
    AssetCardEditor edit(db(), state, ui, AssetMode::Edit);
    ASSERT_TRUE(edit.load(QStringLiteral("A1")));
    const QString first = edit.makeVoucher();
    ASSERT_FALSE(first.isEmpty()) << ui.lastText().toStdString();
    // The last five digits are a serial: the retirement voucher further down gets 00002.
    EXPECT_EQ(first, QStringLiteral("240312000400001"));
    VoucherStore store(db());
    auto v = store.load(first);
    ASSERT_TRUE(v);
    // The voucher is dated on the asset's entry date, while its number carries the login day.
    EXPECT_EQ(v->date, QDate(2024, 1, 15));
    EXPECT_EQ(v->source, QStringLiteral("SG"));
    EXPECT_FALSE(v->audited);
    ASSERT_EQ(v->lines.size(), 2);
    EXPECT_EQ(v->lines[0].account, QStringLiteral("1501"));
    EXPECT_EQ(v->lines[0].debit, dec("10000"));
    // The unused side of a line is unset, not zero, and code reading vouchers tells debit from
    // credit by that.
    EXPECT_FALSE(v->lines[0].credit);
    EXPECT_EQ(v->lines[1].account, QStringLiteral("1502"));
    EXPECT_EQ(v->lines[1].credit, dec("3000"));
    EXPECT_FALSE(v->lines[1].debit);
    // The wording follows the mode of the editor, a modification here, although the stored change
    // is the addition.
    EXPECT_EQ(v->lines[0].summary, str("固定资产修改:购入"));
    // Pressed again: the same voucher, refreshed.
    EXPECT_EQ(edit.makeVoucher(), first);
    // Making the voucher again replaces its lines; were they appended, there would be four.
    EXPECT_EQ(store.load(first)->lines.size(), 2);

    AssetCardEditor cut(db(), state, ui, AssetMode::Cut);
    ASSERT_TRUE(cut.load(QStringLiteral("A1")));
    cut.card().setValue(0, QStringLiteral("CUTDATE"), QDateTime(QDate(2024, 3, 1), QTime(0, 0)));
    // Without a way of retirement no voucher is made and an empty number comes back. The refusal
    // uses up no serial, as the next voucher is 00002.
    EXPECT_FALSE(cut.makeVoucher().size());
    EXPECT_TRUE(ui.showed(str("还没有填写[减少方式]呢！")));
    ASSERT_TRUE(cut.card().setText(0, QStringLiteral("CUTMODE"), str("报废")));
    // In this mode making the voucher also carries out the retirement. The test calls no save, yet
    // the checks below find the card retired and the change row stamped with the number.
    const QString second = cut.makeVoucher();
    EXPECT_EQ(second, QStringLiteral("240312000400002"));
    v = store.load(second);
    ASSERT_TRUE(v);
    EXPECT_EQ(v->date, QDate(2024, 3, 1));
    ASSERT_EQ(v->lines.size(), 2);
    // The sides are the reverse of the addition: gross value credited here, the 3000 taken so far
    // debited on the next line.
    EXPECT_EQ(v->lines[0].credit, dec("10000"));
    EXPECT_EQ(v->lines[1].account, QStringLiteral("1502"));
    EXPECT_EQ(v->lines[1].debit, dec("3000"));
    EXPECT_EQ(db().scalar(QStringLiteral("select InState from FA_Info where Code='A1'")).toString(), str("退役"));
    EXPECT_EQ(db().scalar(QStringLiteral("select VoucherNumber from FA_Change where FaCode='A1' and ChangeType=?"),
                          {str("减少:报废")})
                  .toString(),
              second);
    // A retired asset is not retired twice.
    AssetCardEditor again(db(), state, ui, AssetMode::Cut);
    // A retired asset is turned away by load already, before anything can be entered.
    EXPECT_FALSE(again.load(QStringLiteral("A1")));
    EXPECT_TRUE(ui.showed(str("该[固定资产编号]已退役！")));
}

// Straight line over the whole life: the last period takes the rounding
// remainder and nothing is generated after it. An asset entered with ten
// periods taken still depreciates its seven periods after entry.
TEST_P(FixedAssetsTest, StraightLineRunsItsWholeLifeToTheResidual)
{
    // 1000 / 3 is rounded to 333.33. Three such periods would give 999.99, so the third takes
    // 333.34.
    addAsset({.code = "S1", .org = "1000", .net = "0", .life = "3"});
    // 9500 is spread over the seven periods from entry. Six of 1357.14 make 8142.84 and leave
    // 1357.16 for the last. The ten earlier periods must not shorten the life, or the asset would
    // get no row at all.
    addAsset({.code = "S2", .org = "12000", .net = "500", .life = "7", .lastPeriods = "10", .lastValue = "2000"});
    EXPECT_EQ(cardValue("S1", "PerValue").toString(2), QStringLiteral("333.33"));
    EXPECT_EQ(cardValue("S2", "PerValue").toString(2), QStringLiteral("1357.14")); // (12000 - 2000 - 500) / 7
    AssetDepreciation d(db(), state, ui);
    QString p = QStringLiteral("202402");
    const QStringList s1{QStringLiteral("333.33"), QStringLiteral("333.33"), QStringLiteral("333.34")};
    // Runs 202402 to 202408. Each month has to be audited before the next is generated, as the
    // card's accumulated figures move on with the audit. After the loop p is 202409.
    for (int m = 0; m < 7; ++m, p = periodAfter(p, 1)) {
        runMonth(d, p);
        if (m < 3)
            EXPECT_EQ(rowDep(p, "S1"), s1[m]) << m;
        else
            EXPECT_FALSE(hasRow(p, "S1")) << m;
        EXPECT_EQ(rowDep(p, "S2"), m < 6 ? QStringLiteral("1357.14") : QStringLiteral("1357.16")) << m;
    }
    EXPECT_EQ(cardFigures("S1"), QStringLiteral("3.00/1000.00/0.00"));
    // 10 + 7 periods and 2000 + 9500 of depreciation; what remains is exactly the residual of 500.
    EXPECT_EQ(cardFigures("S2"), QStringLiteral("17.00/11500.00/500.00"));
    // Both lives are over, and generating still succeeds: a period without rows is not an error.
    ASSERT_TRUE(d.generate(p));
    EXPECT_FALSE(hasRow(p, "S1"));
    EXPECT_FALSE(hasRow(p, "S2"));
}

// Workload: the amount per unit times the month's workload; the month that
// completes the life (or would pass the residual) takes what is left.
TEST_P(FixedAssetsTest, WorkloadRunsToTheResidualAndNeverBelow)
{
    // For this method the life is a number of work units, not months: (10000 - 1000) / 700 =
    // 12.857, rounded to 12.86 per unit.
    addAsset({.code = "W1", .method = "工作量法", .org = "10000", .net = "1000", .life = "700"});
    EXPECT_EQ(cardValue("W1", "PerValue").toString(2), QStringLiteral("12.86"));
    AssetDepreciation d(db(), state, ui);
    struct Month {
        const char* period;
        const char* work;
        const char* dep;
        const char* card; // AccDepPerid/AccDepValue/RemainderValue after the audit
    };
    // The first two months are plain products, 300 * 12.86 = 3858. In the third, 150 * 12.86 =
    // 1929 would bring the total to 9645, past the depreciable 9000, so it takes 9000 - 7716 =
    // 1284. The workload itself is not cut: the card ends at 750 units although the life is 700.
    const Month months[] = {
        {"202402", "300", "3858.00", "300.00/3858.00/6142.00"},
        {"202403", "300", "3858.00", "600.00/7716.00/2284.00"},
        {"202404", "150", "1284.00", "750.00/9000.00/1000.00"},
    };
    for (const Month& m : months) {
        const QString period = QString::fromLatin1(m.period);
        ASSERT_TRUE(d.generate(period, true)) << ui.lastText().toStdString();
        RecordSet rows(&ui);
        d.open(rows, period, true);
        ASSERT_EQ(rows.rowCount(), 1);
        // Entering the workload recalculates the amount in the open row at once, before anything
        // is saved.
        ASSERT_TRUE(rows.setText(0, QStringLiteral("CURWORK"), QString::fromLatin1(m.work)));
        EXPECT_EQ(rows.row(0).decimal(QStringLiteral("CURDEPVALUE")).toString(2), QString::fromLatin1(m.dep));
        // The audit is given only the period, not these rows, so the workload has to be stored
        // first or the audit would not see it.
        ASSERT_TRUE(d.saveWorkload(rows, true));
        ui.answerYes();
        ASSERT_TRUE(d.audit(period));
        EXPECT_EQ(cardFigures("W1"), QString::fromLatin1(m.card)) << m.period;
        // An audited row keeps its workload.
        d.open(rows, period, true);
        EXPECT_FALSE(rows.setText(0, QStringLiteral("CURWORK"), QStringLiteral("1")));
    }
    ASSERT_TRUE(d.generate(QStringLiteral("202405")));
    EXPECT_FALSE(hasRow(QStringLiteral("202405"), "W1"));
}

// Periods may be skipped but not filled in afterwards, and a generated period has to be audited
// before a later one is generated. The test walks through these rules on one asset.
TEST_P(FixedAssetsTest, PeriodsAreGeneratedInOrderAndMonthsCheck)
{
    addAsset({.code = "A1", .org = "10000", .net = "400", .life = "48"});
    AssetDepreciation d(db(), state, ui);
    // A month outside 1 to 12 or an empty one gives no period. A single digit is padded, so 3
    // becomes 202403.
    EXPECT_FALSE(d.period(QStringLiteral("2024"), QStringLiteral("13")));
    EXPECT_FALSE(d.period(QStringLiteral("2024"), QStringLiteral("0")));
    EXPECT_FALSE(d.period(QStringLiteral("2024"), QString()));
    EXPECT_TRUE(ui.showed(str("请输入月份！")));
    EXPECT_EQ(d.period(QStringLiteral("2024"), QStringLiteral("3")), QStringLiteral("202403"));

    // Entered in January: not in January's generation, in February's.
    ASSERT_TRUE(d.generate(QStringLiteral("202401")));
    EXPECT_FALSE(hasRow(QStringLiteral("202401"), "A1"));
    // January produced no rows, so there is nothing in it that waits for an audit, and February
    // can follow directly.
    ASSERT_TRUE(d.generate(QStringLiteral("202402")));
    EXPECT_TRUE(hasRow(QStringLiteral("202402"), "A1"));
    EXPECT_FALSE(d.generate(QStringLiteral("202402")));
    EXPECT_TRUE(ui.showed(str("本期折旧已经生成，不能再生成！")));
    EXPECT_FALSE(d.generate(QStringLiteral("202403")));
    EXPECT_TRUE(ui.showed(str("202402期的固定资产折旧记录还没有审核，不能生成本期折旧！")));
    // The refused generation has written nothing.
    EXPECT_FALSE(hasRow(QStringLiteral("202403"), "A1"));
    ui.answerYes();
    ASSERT_TRUE(d.audit(QStringLiteral("202402")));
    // Leaving out 202403 is accepted, because the earlier period that does have rows is audited by
    // now.
    ASSERT_TRUE(d.generate(QStringLiteral("202404")));
    // A skipped month cannot come after a later one.
    EXPECT_FALSE(d.generate(QStringLiteral("202403")));
    EXPECT_TRUE(ui.showed(str("202404期的固定资产折旧已经生成，不能再生成以前期间的折旧！")));
    ui.answerYes();
    // Removing the later period, which is not audited yet, opens the way for the skipped one.
    ASSERT_TRUE(d.removePeriod(QStringLiteral("202404")));
    ASSERT_TRUE(d.generate(QStringLiteral("202403")));
    EXPECT_EQ(rowDep(QStringLiteral("202403"), "A1"), QStringLiteral("200.00"));
}

// An audit adds the period's row to the card and its reversal takes the same figures off again.
// The test follows one asset there and back, with the things that are refused in between.
TEST_P(FixedAssetsTest, AuditAndItsReversalRestoreTheCardExactly)
{
    addAsset({.code = "A1", .org = "10000", .net = "400", .life = "34", .lastPeriods = "14", .lastValue = "3000"});
    // (10000 - 3000 - 400) / 34 = 194.1176, rounded.
    EXPECT_EQ(cardValue("A1", "PerValue").toString(2), QStringLiteral("194.12"));
    // Written straight to the table, past the card, which would work the amount out again. The
    // generation then has to use the stored 200 and not a recalculated 194.12.
    db().exec(QStringLiteral("update FA_Info set PerValue=200 where Code='A1'")); // a round amount per period
    AssetDepreciation d(db(), state, ui);
    const QString before = cardFigures("A1");
    EXPECT_EQ(before, QStringLiteral("14.00/3000.00/7000.00"));
    ASSERT_TRUE(d.generate(QStringLiteral("202402")));
    EXPECT_EQ(rowDep(QStringLiteral("202402"), "A1"), QStringLiteral("200.00"));
    ui.answerYes();
    ASSERT_TRUE(d.audit(QStringLiteral("202402")));
    // One period more, 3000 + 200 accumulated, 7000 - 200 remaining.
    EXPECT_EQ(cardFigures("A1"), QStringLiteral("15.00/3200.00/6800.00"));
    EXPECT_FALSE(d.audit(QStringLiteral("202402")));
    EXPECT_TRUE(ui.showed(str("本期固定资产折旧记录已审核，不能重复审核！")));
    EXPECT_FALSE(d.removePeriod(QStringLiteral("202402")));

    // The card's valuation is locked, and the asset cannot be deleted.
    AssetCardEditor edit(db(), state, ui, AssetMode::Edit);
    ASSERT_TRUE(edit.load(QStringLiteral("A1")));
    // Once depreciation has been audited the valuation inputs refuse changes, since the figures
    // already posted rest on them. Descriptive fields such as the name stay open.
    EXPECT_TRUE(edit.valuationLocked());
    EXPECT_FALSE(edit.card().setText(0, QStringLiteral("ORGVALUE"), QStringLiteral("1")));
    EXPECT_TRUE(edit.card().setText(0, QStringLiteral("NAME"), str("新电脑")));
    EXPECT_FALSE(edit.remove());
    EXPECT_TRUE(ui.showed(str("该固定资产已计提折旧，不能删除！")));

    // A later period keeps this one audited.
    ASSERT_TRUE(d.generate(QStringLiteral("202403")));
    // The later period blocks the reversal by merely being generated; it has not been audited. It
    // must be removed first, and each of the two steps gets its own scripted answer.
    EXPECT_FALSE(d.unaudit(QStringLiteral("202402")));
    ui.answerYes();
    ASSERT_TRUE(d.removePeriod(QStringLiteral("202403")));
    ui.answerYes();
    ASSERT_TRUE(d.unaudit(QStringLiteral("202402")));
    // Compared as the same text taken before the audit, so periods, accumulated and remaining
    // value must all three be back.
    EXPECT_EQ(cardFigures("A1"), before);
    // The reversal keeps the period's row and only takes back its audit mark.
    EXPECT_EQ(db().scalar(QStringLiteral("select Audit from FA_Depreciation where Period='202402'")).toString(),
              QStringLiteral("F"));
}

// A period counts as booked only after its voucher has been audited. makeVoucher creates the
// voucher, and settleVoucher later decides by the audit mark whether to stamp its number on the
// rows or to remove it.
TEST_P(FixedAssetsTest, DepreciationVoucherStampsThePeriodOnlyWhenAudited)
{
    addAsset({.code = "A1", .org = "10000", .net = "400", .life = "48"});
    // 4800 / 48 = 100 per period, unlike the 200 of A1, so the lines of the two assets can be told
    // apart.
    addAsset({.code = "A2", .org = "4800", .net = "0", .life = "48"});
    AssetDepreciation d(db(), state, ui);
    EXPECT_TRUE(d.generate(QStringLiteral("202402")));
    EXPECT_TRUE(d.makeVoucher(QStringLiteral("202402")).isEmpty());
    EXPECT_TRUE(ui.showed(str("本期固定资产折旧记录还没有审核，不能生成凭证！")));
    ui.answerYes();
    ASSERT_TRUE(d.audit(QStringLiteral("202402")));
    QString number = d.makeVoucher(QStringLiteral("202402"));
    EXPECT_EQ(number, QStringLiteral("240312000500001"));
    VoucherStore store(db());
    auto v = store.load(number);
    ASSERT_TRUE(v);
    // The assets share their accounts but are not summed up: the debits of 200 and 100 come first,
    // and the credits start at index 2.
    ASSERT_EQ(v->lines.size(), 4);
    EXPECT_EQ(v->lines[0].account, QStringLiteral("5501"));
    EXPECT_EQ(v->lines[0].debit, dec("200"));
    EXPECT_EQ(v->lines[1].debit, dec("100"));
    EXPECT_EQ(v->lines[2].account, QStringLiteral("1502"));
    EXPECT_EQ(v->lines[2].credit, dec("200"));
    EXPECT_EQ(v->lines[3].summary, str("计提固定资产折旧"));
    // Closed without auditing: removed, the period stays unbooked.
    d.settleVoucher(QStringLiteral("202402"), number);
    EXPECT_FALSE(store.load(number));
    // max skips nulls, so a null result means that no row carries a voucher number.
    EXPECT_TRUE(db().scalar(QStringLiteral("select max(VoucherNumber) from FA_Depreciation")).isNull());
    number = d.makeVoucher(QStringLiteral("202402"));
    // The audit mark is set directly in the voucher table; settleVoucher finds it there and this
    // time keeps the voucher.
    db().exec(QStringLiteral("update JZPZ_ZB set SH='T' where ID=?"), {number});
    d.settleVoucher(QStringLiteral("202402"), number);
    EXPECT_EQ(db().scalar(QStringLiteral("select min(VoucherNumber) from FA_Depreciation")).toString(), number);
    // The stamp closes the period: its audit can no longer be reversed while the voucher number
    // stands.
    EXPECT_FALSE(d.unaudit(QStringLiteral("202402")));
    EXPECT_TRUE(ui.showed(str("本期固定资产折旧记录已经生成凭证，不能取消审核！")));
}

TEST_P(FixedAssetsTest, DeletingAnAssetTakesItsAttachmentsAlong)
{
    addAsset({.code = "A1"});
    {
        // The first editor is gone at the end of this block, so the one below works from what was
        // stored.
        AssetCardEditor edit(db(), state, ui, AssetMode::Edit);
        ASSERT_TRUE(edit.load(QStringLiteral("A1")));
        RecordSet& a = edit.attachments();
        EXPECT_EQ(a.field(a.fieldIndex(QStringLiteral("NAME"))).label, str("设备名称"));
        // The owner's code is a hidden column. The test does not fill it in, yet the rows are
        // found under A1 after the save.
        EXPECT_FALSE(a.field(a.fieldIndex(QStringLiteral("FACODE"))).visible);
        a.appendRow();
        a.setText(0, QStringLiteral("NAME"), str("显示器"));
        a.appendRow();
        a.setText(1, QStringLiteral("NAME"), str("键盘"));
        ASSERT_TRUE(edit.save(true));
    }
    // No serial was entered either; the rows are numbered without help, the second one getting 2.
    EXPECT_EQ(db().scalar(QStringLiteral("select max(SN) from FA_Attachment where FaCode='A1'")).toInt(), 2);
    AssetCardEditor edit(db(), state, ui, AssetMode::Edit);
    ASSERT_TRUE(edit.load(QStringLiteral("A1")));
    ui.answerYes();
    // Deleting is possible because no depreciation has been generated for this asset. The change
    // row written with the addition goes as well.
    ASSERT_TRUE(edit.remove());
    for (const char* t : {"FA_Info", "FA_Change", "FA_Attachment"})
        EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from %1").arg(QLatin1String(t))).toInt(), 0) << t;
}

TEST_P(FixedAssetsTest, ListsFilterByStateAndVoucher)
{
    addAsset({.code = "A1"});
    addAsset({.code = "A2"});
    AssetCardEditor cut(db(), state, ui, AssetMode::Cut);
    ASSERT_TRUE(cut.load(QStringLiteral("A2")));
    cut.card().setText(0, QStringLiteral("CUTMODE"), str("出售"));
    // Making the voucher is what retires A2, and the lists below depend on that.
    ASSERT_TRUE(cut.makeVoucher().size());
    RecordSet rows(&ui);
    const QString all = str("全部");
    // With the flags true and false the retired A2 is left out; with both true, or both false, it
    // is listed too. The same record set is opened again each time, and its rows are replaced, not
    // added to.
    openAssetList(db(), rows, QStringLiteral("%"), all, all, true, false);
    EXPECT_EQ(rows.rowCount(), 1);
    openAssetList(db(), rows, QStringLiteral("01"), all, all, true, true);
    EXPECT_EQ(rows.rowCount(), 2);
    openAssetList(db(), rows, QStringLiteral("%"), all, all, false, false);
    EXPECT_EQ(rows.rowCount(), 2);
    openAssetChanges(db(), rows, QDate(2024, 1, 1), QDate(2024, 3, 12), QStringLiteral("%"), false);
    // Two additions and one retirement. The test sets no retirement date; the default falls within
    // the range, which ends on the login day.
    EXPECT_EQ(rows.rowCount(), 3);
    openAssetChanges(db(), rows, QDate(2024, 1, 1), QDate(2024, 3, 12), QStringLiteral("%"), true);
    EXPECT_EQ(rows.rowCount(), 2); // the retirement has its voucher
}

} // namespace

// TEST_P only defines the tests; without this instantiation none of them would run on any
// database.
LC_INSTANTIATE_DB_TESTS(FixedAssetsTest);
