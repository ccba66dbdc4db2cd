// The opening account balances bill on both databases: lines of a new bill,
// entry on leaves only, the roll-up along the tree on debit and credit
// accounts, the trial balance and its messages, the fetch from approved
// opening partner and stock bills, approval that only marks the bill.
#include "bills/BillController.h"
#include "bills/OpeningAccounts.h"
#include "core/LoginState.h"
#include "core/Lookups.h"
#include "support/ScriptedInteraction.h"
#include "support/TestDatabase.h"
#include "support/TestHelpers.h"

using namespace lc;
using namespace lc::bills;
using lc::test::dec;
using lc::test::ScriptedInteraction;

namespace {

// Exercises the opening balance bill on a small chart of accounts whose ids are comma-separated
// paths from the class root down. A new bill takes its lines from that chart; amounts typed on a
// leaf change its balance columns and those of every ancestor, and the trial balance is then read
// from the same lines. The helpers find lines by account id, never by a fixed row, because lines
// can be added and deleted. Other tests store and approve bills, sum them for the ledger, and fill
// lines from approved partner and stock bills. SetUp must have replaced the chart before a bill is
// created, since line counts and totals are checked exactly.
class OpeningAccountsTest : public lc::test::AccountSetTest {
protected:
    LoginState state;
    ScriptedInteraction ui;

    void SetUp() override
    {
        AccountSetTest::SetUp();
        // A skip in the base SetUp does not end this function, and without an account set the
        // statements below would have nothing to run on.
        if (IsSkipped())
            return;
        state.operatorCode = QStringLiteral("001");
        state.operatorName = QStringLiteral("张三");
        state.loginName = QStringLiteral("zs");
        state.stationCode = QStringLiteral("00");
        state.serverToday = QDate(2024, 3, 12);
        QStringList rights;
        // Rights are held as quoted names in one comma-separated string, here 'QCKMD1' to
        // 'QCKMD7'.
        for (int i = 1; i <= 7; ++i)
            rights << QStringLiteral("'QCKMD%1'").arg(i);
        state.billRights = rights.join(QLatin1Char(','));
        // Accounts already in the table would add lines to every new bill and upset the exact row
        // counts.
        db().exec(QStringLiteral("delete from BM_KM"));
        // id is the full path and fl the id of the parent, with * for a class root. For example
        // 1,1001,100101 has the parent 1,1001.
        struct Account {
            const char *id, *bm, *mc, *fl, *fx, *inUse, *perPartner;
            // Depth below the class root's children; -1 marks a class root and is stored as null.
            int level;
        };
        // Thirteen accounts under three class roots. 1601 is not in use, so it gets no line by
        // itself, and 1122 is the only one kept per partner. 1405 has one sub-account, which the
        // stock fetch needs.
        const Account chart[] = {
            {"1", "1", "资产类", "*", "借", "T", "F", -1},
            {"1,1001", "1001", "现金", "1", "借", "T", "F", 0},
            {"1,1001,100101", "100101", "人民币", "1,1001", "借", "T", "F", 1},
            {"1,1001,100101,10010101", "10010101", "零钱", "1,1001,100101", "借", "T", "F", 2},
            {"1,1001,100102", "100102", "备用金", "1,1001", "借", "T", "F", 1},
            {"1,1122", "1122", "应收账款", "1", "借", "T", "T", 0},
            {"1,1405", "1405", "库存商品", "1", "借", "T", "F", 0},
            {"1,1405,140501", "140501", "一号仓", "1,1405", "借", "T", "F", 1},
            {"1,1601", "1601", "固定资产", "1", "借", "F", "F", 0},
            {"2", "2", "负债类", "*", "贷", "T", "F", -1},
            {"2,2202", "2202", "应付账款", "2", "贷", "T", "F", 0},
            {"3", "3", "权益类", "*", "贷", "T", "F", -1},
            {"3,4001", "4001", "实收资本", "3", "贷", "T", "F", 0},
        };
        for (const Account& a : chart)
            db().insertRow(QStringLiteral("BM_KM"),
                           {{QStringLiteral("ID"), QString::fromUtf8(a.id)},
                            {QStringLiteral("BM"), QString::fromUtf8(a.bm)},
                            {QStringLiteral("MC"), QString::fromUtf8(a.mc)},
                            {QStringLiteral("FL"), QString::fromUtf8(a.fl)},
                            {QStringLiteral("FX"), QString::fromUtf8(a.fx)},
                            {QStringLiteral("CC"), a.level < 0 ? QVariant() : QVariant(a.level)},
                            {QStringLiteral("QY_FLAG"), QString::fromUtf8(a.inUse)},
                            {QStringLiteral("FZ_DW"), QString::fromUtf8(a.perPartner)},
                            {QStringLiteral("FZ_CK"), QStringLiteral("F")}});
        db().exec(QStringLiteral("delete from GG_KM"));
        // The ids follow the order of the roles, 1 to 3, and the updates below address the rows by
        // them.
        int n = 0;
        for (const char* role : {"应收账款", "应付账款", "库存商品"})
            db().insertRow(QStringLiteral("GG_KM"), {{QStringLiteral("ID"), ++n},
                                                     {QStringLiteral("KMMC"), QString::fromUtf8(role)},
                                                     {QStringLiteral("KMBM"), QString()}});
        // Ties each role to an account code; the fetch of opening balances is later asked for by
        // role name.
        db().exec(QStringLiteral("update GG_KM set KMBM='1122' where ID=1"));
        db().exec(QStringLiteral("update GG_KM set KMBM='2202' where ID=2"));
        db().exec(QStringLiteral("update GG_KM set KMBM='1405' where ID=3"));
    }

    // The check is non-fatal because a fatal gtest assertion cannot be used in a function that
    // returns a value. The caller owns the controller, which works on the fixture's database,
    // state and ui.
    std::unique_ptr<BillController> newBill()
    {
        auto c = std::make_unique<BillController>(db(), state, ui, openingAccountBill());
        EXPECT_TRUE(c->newBill()) << ui.lastText().toStdString();
        return c;
    }
    // Gives -1 when the account has no line. Look the row up again after lines were added or
    // deleted rather than keeping it.
    static int rowOf(const RecordSet& lines, const char* id)
    {
        return openingAccountRow(lines, QString::fromLatin1(id));
    }
    // Keeps three outcomes apart: a marker text for a missing line, an empty string for a null
    // amount, and two decimals otherwise. The tests rely on this to tell an emptied amount from
    // 0.00.
    static QString amount(const RecordSet& lines, const char* id, const char* field)
    {
        const int r = rowOf(lines, id);
        if (r < 0)
            return QStringLiteral("<no line>");
        const RecordRow row = lines.row(r);
        return row.isNull(QString::fromLatin1(field)) ? QString() : row.decimal(QString::fromLatin1(field)).toString(2);
    }
    // Goes through setText, as typing in the grid would, so parsing and refusals apply; the result
    // is false when the entry was refused.
    bool type(RecordSet& lines, const char* id, const char* field, const char* text)
    {
        return lines.setText(rowOf(lines, id), QString::fromLatin1(field), QString::fromUtf8(text));
    }
};

// Covers lines made from the chart, a line added later for an account not in use, and the order in
// which a bill comes back from the database.
TEST_P(OpeningAccountsTest, NewBillListsTheAccountsInUseAndSavesInAccountOrder)
{
    auto c = newBill();
    RecordSet& lines = c->document().lines();
    EXPECT_EQ(c->document().text(QStringLiteral("ZY")), QStringLiteral("期初会计科目余额"));
    // The thirteen accounts of the chart less 1601.
    EXPECT_EQ(lines.rowCount(), 12);
    EXPECT_EQ(rowOf(lines, "1,1601"), -1); // not in use
    // Names are indented by four spaces per level, so level 2 gets eight; class roots have none.
    EXPECT_EQ(lines.row(rowOf(lines, "1,1001,100101,10010101")).text(QStringLiteral("KMMC")),
              QStringLiteral("        零钱"));
    EXPECT_EQ(lines.row(rowOf(lines, "1")).text(QStringLiteral("KMMC")), QStringLiteral("资产类"));

    // The tree's selection of an account without a line appends it in order.
    const int added = ensureOpeningAccountLine(db(), lines, c->document().number(), QStringLiteral("1,1601"));
    EXPECT_EQ(lines.row(added).text(QStringLiteral("KMID")), QStringLiteral("1,1601"));
    // In path order 1,1601 follows 1,1405,140501 and comes before the root 2, so the new line
    // belongs right there.
    EXPECT_EQ(lines.row(added - 1).text(QStringLiteral("KMID")), QStringLiteral("1,1405,140501"));
    // An account that is not in the chart gets no line.
    EXPECT_EQ(ensureOpeningAccountLine(db(), lines, c->document().number(), QStringLiteral("9,9")), -1);

    ASSERT_TRUE(type(lines, "1,1001,100102", "NC_JF", "12.5"));
    ASSERT_TRUE(c->save(true)) << ui.lastText().toStdString();
    const QString no = c->document().number();
    // A second controller reads the bill afresh, so the checks see what was stored and not what
    // the first one still holds.
    BillController again(db(), state, ui, openingAccountBill());
    again.loadBill(no);
    const RecordSet& stored = again.document().lines();
    ASSERT_EQ(stored.rowCount(), 13);
    // Strictly ascending ids also rule out two lines for one account.
    for (int r = 1; r < stored.rowCount(); ++r)
        EXPECT_LT(stored.row(r - 1).text(QStringLiteral("KMID")), stored.row(r).text(QStringLiteral("KMID")));
    // The amount rolled up to the class root was stored too, not only the typed leaf.
    EXPECT_EQ(amount(stored, "1", "NC_JF"), QStringLiteral("12.50"));
}

// Follows amounts typed on two leaves of different depth up to their common root, then takes them
// out again, first by typing zero and then by deleting a line.
TEST_P(OpeningAccountsTest, LeafEntryRollsUpToTheClassRootAndZeroEmptiesTheChain)
{
    auto c = newBill();
    RecordSet& lines = c->document().lines();
    // Rolling up writes to other lines; starting from a known row lets the test show that the
    // user's position is kept.
    lines.setCurrentRow(0);
    ASSERT_TRUE(type(lines, "1,1001,100101,10010101", "NC_JF", "100"));
    ASSERT_TRUE(type(lines, "1,1001,100102", "LJ_DF", "30"));
    for (const char* id : {"1,1001,100101,10010101", "1,1001,100101", "1,1001", "1"})
        EXPECT_EQ(amount(lines, id, "NC_JF"), QStringLiteral("100.00")) << id;
    EXPECT_EQ(amount(lines, "1,1001,100101", "YE_JF"), QStringLiteral("100.00"));
    EXPECT_EQ(amount(lines, "1,1001", "LJ_DF"), QStringLiteral("30.00"));
    // The parent nets both children: 100 opening debit less 30 credit gives 70 on the debit side.
    EXPECT_EQ(amount(lines, "1,1001", "YE_JF"), QStringLiteral("70.00"));
    // The leaf alone stands at 0 - 30, and a negative balance is shown as a positive amount on the
    // opposite side.
    EXPECT_EQ(amount(lines, "1,1001,100102", "YE_DF"), QStringLiteral("30.00")); // a debit account below zero
    EXPECT_EQ(amount(lines, "1", "YE_JF"), QStringLiteral("70.00"));
    EXPECT_EQ(lines.currentRow(), 0); // the current line stays

    // A parent refuses typed amounts; a bad number stores nothing.
    ui.clear();
    EXPECT_FALSE(type(lines, "1,1001", "NC_JF", "5"));
    EXPECT_TRUE(ui.showed(QStringLiteral("非末级科目，不能直接填写数字！")));
    // The entry is refused as a whole and the reason is left in lastError; the totals above stay
    // at 100.
    EXPECT_FALSE(type(lines, "1,1001,100102", "NC_JF", "abc"));
    EXPECT_EQ(lines.lastError(), QStringLiteral("[本年年初(借方)]的值[abc]不是合法的数字！"));
    EXPECT_EQ(amount(lines, "1,1001", "NC_JF"), QStringLiteral("100.00"));

    // Zero empties the amount to null along the whole chain instead of leaving 0.00 behind.
    ASSERT_TRUE(type(lines, "1,1001,100101,10010101", "NC_JF", "0"));
    for (const char* id : {"1,1001,100101,10010101", "1,1001,100101", "1,1001", "1"})
        EXPECT_EQ(amount(lines, id, "NC_JF"), QString()) << id;
    EXPECT_EQ(amount(lines, "1,1001,100101", "YE_JF"), QString());
    // Only the 30 credit of the other leaf is left, so the root's balance changes sides.
    EXPECT_EQ(amount(lines, "1", "YE_DF"), QStringLiteral("30.00"));

    // Deleting a line gives its amounts back first.
    ASSERT_TRUE(lines.deleteRow(rowOf(lines, "1,1001,100102")));
    // The deleted leaf held the last amount, so its ancestors become empty again.
    EXPECT_EQ(amount(lines, "1,1001", "LJ_DF"), QString());
    EXPECT_EQ(amount(lines, "1", "YE_DF"), QString());
}

// On a credit account the balance is credit less debit, so the same figures fall on the other side
// than for an asset. The second half feeds the three class roots into the trial balance.
TEST_P(OpeningAccountsTest, CreditAccountsAndTheTrialBalance)
{
    auto c = newBill();
    RecordSet& lines = c->document().lines();
    ASSERT_TRUE(type(lines, "2,2202", "NC_JF", "50"));
    ASSERT_TRUE(type(lines, "2,2202", "NC_DF", "20"));
    // 20 credit less 50 debit is -30, which a credit account shows as 30 on the debit side.
    EXPECT_EQ(amount(lines, "2,2202", "YE_JF"), QStringLiteral("30.00"));
    EXPECT_EQ(amount(lines, "2,2202", "YE_DF"), QString());
    EXPECT_EQ(amount(lines, "2", "YE_JF"), QStringLiteral("30.00"));

    struct Case {
        const char *assets, *liabilities, *equity, *difference;
        bool balanced;
    };
    // The difference is assets less liabilities less equity: 1000 - 600 - 400 = 0.00, and 1000 -
    // 600 - 400.01 = -0.01. A single cent is enough to be out of balance.
    const Case cases[] = {{"1000", "600", "400", "0.00", true}, {"1000", "600", "400.01", "-0.01", false}};
    for (const Case& k : cases) {
        // Clears the 50 typed above; left in place, it would bring liabilities of 600 down to 550.
        ASSERT_TRUE(type(lines, "2,2202", "NC_JF", "0"));
        ASSERT_TRUE(type(lines, "1,1001,100102", "NC_JF", k.assets));
        ASSERT_TRUE(type(lines, "2,2202", "NC_DF", k.liabilities));
        ASSERT_TRUE(type(lines, "3,4001", "NC_DF", k.equity));
        const TrialBalance t = trialBalance(lines);
        EXPECT_EQ(t.assets, dec(k.assets));
        EXPECT_EQ(t.liabilities, dec(k.liabilities));
        EXPECT_EQ(t.equity, dec(k.equity));
        EXPECT_EQ(t.difference.toString(2), QString::fromLatin1(k.difference));
        EXPECT_EQ(t.balanced(), k.balanced);
        EXPECT_EQ(t.message(), k.balanced ? QStringLiteral("恭喜您，期初会计科目余额平衡！")
                                          : QStringLiteral("期初会计科目余额不平,请认真核对！"));
    }
}

// One debit of 10 with nothing against it makes the bill unbalanced. That leads to a question
// instead of a refusal, and the answer decides.
TEST_P(OpeningAccountsTest, UnbalancedApprovalAsksAndOnlyMarksTheBill)
{
    auto c = newBill();
    RecordSet& lines = c->document().lines();
    ASSERT_TRUE(type(lines, "1,1001,100102", "NC_JF", "10"));
    // Saved beforehand, so that after the No there is a stored row whose SH can be seen to be
    // still F.
    ASSERT_TRUE(c->save(true));
    const QString no = c->document().number();
    ui.answerNo();
    EXPECT_FALSE(c->approve());
    EXPECT_TRUE(ui.showed(QStringLiteral("期初余额不平,您确信要审核通过吗?")));
    EXPECT_EQ(db().scalar(QStringLiteral("select SH from QCKMD_ZB where ID=?"), {no}).toString(), QStringLiteral("F"));
    ui.answerYes();
    EXPECT_TRUE(c->approve()) << ui.lastText().toStdString();
    EXPECT_EQ(db().scalar(QStringLiteral("select SH from QCKMD_ZB where ID=?"), {no}).toString(), QStringLiteral("T"));
    EXPECT_EQ(db().scalar(QStringLiteral("select SHR from QCKMD_ZB where ID=?"), {no}).toString(), QStringLiteral("张三"));
}

// Three bills hold the same account with 10, 15 and 99. Only approved ones may count, so the
// ledger's opening is 10 + 15 = 25.
TEST_P(OpeningAccountsTest, LedgersSumTheAccountOverEveryApprovedBillOfTheYear)
{
    for (const char* amount : {"10", "15", "99"}) {
        auto c = newBill();
        ASSERT_TRUE(type(c->document().lines(), "1,1001,100102", "NC_JF", amount));
        ASSERT_TRUE(c->save(true));
        // Wrapped in QByteArray to compare the text; two char pointers would be compared by
        // address.
        if (QByteArray(amount) != "99") { // the last one stays unapproved
            // Each bill has a debit only and is unbalanced, so every approval needs its own Yes.
            ui.answerYes();
            ASSERT_TRUE(c->approve()) << ui.lastText().toStdString();
        }
    }
    SubjectRow cash;
    cash.id = QStringLiteral("1,1001,100102");
    cash.code = QStringLiteral("100102");
    cash.direction = QStringLiteral("借");
    cash.parent = QStringLiteral("1,1001");
    // The year matches the login's day in 2024, when the bills above were made.
    const QList<SubjectRow> merged = mergeSubjectOpeningBalances(db(), {cash}, false, 2024);
    // Fatal, since first() on an empty list is undefined.
    ASSERT_EQ(merged.size() >= 1, true);
    EXPECT_EQ(merged.first().openingDebit, dec("25"));
    // For a debit account without credits the opening balance equals the opening debit.
    EXPECT_EQ(merged.first().opening, dec("25"));
}

// Sets up source bills that should and should not count, then fetches per role. Later totals build
// on earlier fetches, so the order of the calls matters.
TEST_P(OpeningAccountsTest, FetchFromApprovedOpeningPartnerAndStockBills)
{
    // Runs on across all bills, so no two partner lines share a number.
    int xh = 0;
    // The header is inserted only when the bill is named for the first time, so its approval state
    // comes from the first call and later calls just add lines.
    auto partnerLine = [&](const char* bill, const char* sh, const char* partner, const char* kind, const char* owed) {
        if (db().scalar(QStringLiteral("select count(*) from QCWLD_ZB where ID=?"), {QString::fromLatin1(bill)}).toInt() == 0)
            db().insertRow(QStringLiteral("QCWLD_ZB"), {{QStringLiteral("ID"), QString::fromLatin1(bill)},
                                                        {QStringLiteral("SH"), QString::fromLatin1(sh)}});
        db().insertRow(QStringLiteral("QCWLD_MX"), {{QStringLiteral("ID"), QString::fromLatin1(bill)},
                                                    {QStringLiteral("XH"), ++xh},
                                                    {QStringLiteral("DWBM"), QString::fromLatin1(partner)},
                                                    {QStringLiteral("DWMC"), QString(QStringLiteral("客户") + QString::fromLatin1(partner))},
                                                    {QStringLiteral("KXLX"), QString::fromUtf8(kind)},
                                                    {QStringLiteral("WJS"), lc::test::dv(owed)}});
    };
    partnerLine("W1", "T", "C1", "应收账款", "100");
    partnerLine("W1", "T", "C2", "应收账款", "40");
    partnerLine("W1", "T", "C3", "应付账款", "900"); // another kind
    partnerLine("W2", "T", "C1", "应收账款", "25");  // summed over every approved bill
    partnerLine("W3", "F", "C2", "应收账款", "999"); // not approved
    auto stockBill = [&](const char* id, const char* sh, const char* wh, const char* total) {
        db().insertRow(QStringLiteral("QCKCD_ZB"), {{QStringLiteral("ID"), QString::fromLatin1(id)},
                                                    {QStringLiteral("SH"), QString::fromLatin1(sh)},
                                                    {QStringLiteral("CKBM"), QString::fromLatin1(wh)},
                                                    {QStringLiteral("CKMC"), QStringLiteral("仓")},
                                                    {QStringLiteral("ZJE"), lc::test::dv(total)}});
    };
    // Two approved bills of one warehouse, to be added up: 300 + 200 = 500.
    stockBill("K1", "T", "01", "300");
    stockBill("K2", "T", "01", "200");
    stockBill("K3", "T", "02", "50"); // no sub-account and not kept per warehouse
    stockBill("K4", "F", "01", "7");

    auto c = newBill();
    RecordSet& lines = c->document().lines();
    const QString no = c->document().number();
    EXPECT_EQ(fetchCaption(QStringLiteral("应收账款")), QStringLiteral("从[期初往来余额单]中提取期初[应收账款]"));
    EXPECT_EQ(fetchCaption(QStringLiteral("库存商品")), QStringLiteral("从[期初商品库存单]中提取期初[库存商品]"));
    // The role name must match exactly; an indented name gets no caption, and neither does an
    // account without a source bill.
    EXPECT_EQ(fetchCaption(QStringLiteral("    应收账款")), QString());
    EXPECT_EQ(fetchCaption(QStringLiteral("现金")), QString());

    // Returns the row of the role's account, not that of a sub-line, and makes it the current
    // line.
    const int receivables = fetchOpeningFor(db(), lines, no, QStringLiteral("应收账款"), &ui);
    ASSERT_GE(receivables, 0);
    EXPECT_EQ(lines.row(receivables).text(QStringLiteral("KMID")), QStringLiteral("1,1122"));
    EXPECT_EQ(lines.currentRow(), receivables);
    // C1 is summed over both approved bills, 100 + 25. C2 keeps its 40, since the 999 sits on an
    // unapproved one.
    EXPECT_EQ(amount(lines, "1,1122,1122C1", "NC_JF"), QStringLiteral("125.00"));
    EXPECT_EQ(amount(lines, "1,1122,1122C1", "YE_JF"), QStringLiteral("125.00"));
    EXPECT_EQ(amount(lines, "1,1122,1122C2", "NC_JF"), QStringLiteral("40.00"));
    // 1122 is kept per partner, so the fetch creates lines that are not in the chart: the code is
    // the account's followed by the partner's, and the id hangs it below 1,1122.
    const RecordRow sub = lines.row(rowOf(lines, "1,1122,1122C1"));
    EXPECT_EQ(sub.text(QStringLiteral("KMMC")), QStringLiteral("    客户C1"));
    EXPECT_EQ(sub.text(QStringLiteral("DWBM")), QStringLiteral("C1"));
    EXPECT_EQ(sub.text(QStringLiteral("FL")), QStringLiteral("1,1122"));
    EXPECT_EQ(sub.text(QStringLiteral("KMBM")), QStringLiteral("1122C1"));
    // 125 + 40 = 165; the payable of 900 is of another kind and stays out.
    EXPECT_EQ(amount(lines, "1,1122", "NC_JF"), QStringLiteral("165.00"));
    EXPECT_EQ(amount(lines, "1", "YE_JF"), QStringLiteral("165.00"));

    // Not kept per partner and without sub-accounts: nothing changes.
    const int before = lines.rowCount();
    // The account is still found, so the row is valid even though nothing is fetched into it.
    EXPECT_GE(fetchOpeningFor(db(), lines, no, QStringLiteral("应付账款"), &ui), 0);
    EXPECT_EQ(lines.rowCount(), before);
    EXPECT_EQ(amount(lines, "2,2202", "NC_DF"), QString());

    EXPECT_GE(fetchOpeningFor(db(), lines, no, QStringLiteral("库存商品"), &ui), 0);
    EXPECT_EQ(lines.rowCount(), before);
    // The 500 of warehouse 01 lands on the existing sub-account; the 50 of warehouse 02 has none
    // and is left out.
    EXPECT_EQ(amount(lines, "1,1405,140501", "NC_JF"), QStringLiteral("500.00"));
    EXPECT_EQ(amount(lines, "1,1405", "NC_JF"), QStringLiteral("500.00"));
    // The root holds both fetches: 165 receivables + 500 stock = 665.
    EXPECT_EQ(amount(lines, "1", "NC_JF"), QStringLiteral("665.00"));

    // Fetching again replaces rather than adds.
    fetchOpeningFor(db(), lines, no, QStringLiteral("应收账款"), &ui);
    EXPECT_EQ(lines.rowCount(), before);
    EXPECT_EQ(amount(lines, "1", "NC_JF"), QStringLiteral("665.00"));
    // The bill must also be storable with the partner lines that exist only on the bill and not in
    // the chart.
    ASSERT_TRUE(c->save(true)) << ui.lastText().toStdString();
}

} // namespace

// Without this the parameterized tests above would be defined but not run on either database.
LC_INSTANTIATE_DB_TESTS(OpeningAccountsTest);
