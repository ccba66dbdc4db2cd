// The chart of accounts on both database kinds: the class roots, the code
// proposals, the save checks in their precedence, the derived ID path, full
// name and level, the auxiliary-flag rule, the use checks and the
// extraction of partners as sub-accounts.
#include "core/db/Database.h"
#include "masterdata/ChartOfAccounts.h"
#include "support/ScriptedInteraction.h"
#include "support/TestDatabase.h"

using namespace lc;
using lc::test::ScriptedInteraction;

namespace {

// Runs ChartOfAccounts against the database without a window. A test writes accounts or class
// roots, chooses a parent with selectParent, changes the records below it and calls save, and then
// reads the stored rows or the last message. Selecting a parent comes first, because the
// proposals, checks and derived fields depend on it. Refusals come back as false, -1 or 0, with
// the reason in the scripted interaction, so the tests check both.
class ChartOfAccountsTest : public lc::test::AccountSetTest {
protected:
    void SetUp() override
    {
        AccountSetTest::SetUp();
        if (IsSkipped())
            return;
        // The chart itself is emptied, so a test starts even without class roots. The opening
        // balances and settlement methods go too, because a row there could make an account count
        // as used.
        for (const char* t : {"BM_KM", "QCKMD_MX", "BM_JSFS", "BM_WLDW", "GG_KM"})
            db().exec(QStringLiteral("delete from ") + QString::fromLatin1(t));
    }
    // Writes the row directly, past the checks and derivations of ChartOfAccounts, so the
    // arguments have to agree with each other. For a second-level account that means ID
    // "1002,100201", BM "100201", FL "1002" and level 1.
    void account(const QString& id, const QString& bm, const QString& mc, const QString& qc, const QString& fl, int cc)
    {
        db().insertRow(QStringLiteral("BM_KM"), {{QStringLiteral("ID"), id},
                                                 {QStringLiteral("BM"), bm},
                                                 {QStringLiteral("MC"), mc},
                                                 {QStringLiteral("QC"), qc},
                                                 {QStringLiteral("FL"), fl},
                                                 {QStringLiteral("CC"), cc},
                                                 {QStringLiteral("FX"), QStringLiteral("借")},
                                                 {QStringLiteral("QY_FLAG"), QStringLiteral("T")}});
    }
    // The kind 1 is a supplier, and 2, 3 and 4 count as customers in the extraction. The last
    // argument is the in-use flag, "T" or "F".
    void partner(const char* bm, const char* mc, int kind, const char* used)
    {
        db().insertRow(QStringLiteral("BM_WLDW"), {{QStringLiteral("BM"), QString::fromUtf8(bm)},
                                                   {QStringLiteral("MC"), QString::fromUtf8(mc)},
                                                   {QStringLiteral("DWLX"), kind},
                                                   {QStringLiteral("QY_FLAG"), QString::fromLatin1(used)}});
    }
    // Reads the record set and not the table, so rows that are not saved yet are seen as well.
    static QString text(ChartOfAccounts& chart, int row, const char* field)
    {
        return chart.records().row(row).text(QString::fromLatin1(field));
    }
    // The statement needs exactly one placeholder, which takes the value.
    QString stored(const QString& sql, const QVariant& value) { return db().scalar(sql, {value}).toString(); }

    ScriptedInteraction ui;
};

} // namespace

TEST_P(ChartOfAccountsTest, ClassRootsAreWrittenOnceWithTheirSides)
{
    ChartOfAccounts chart(db(), ui);
    EXPECT_EQ(chart.ensureClassRoots(), 5);
    // The return value counts the roots written by this call, so a second call on a complete chart
    // gives 0 and it can be repeated freely.
    EXPECT_EQ(chart.ensureClassRoots(), 0);
    EXPECT_EQ(stored(QStringLiteral("select count(*) from BM_KM where FL=?"), QStringLiteral("*")), QStringLiteral("5"));
    EXPECT_EQ(stored(QStringLiteral("select MC from BM_KM where ID=?"), QStringLiteral("2")), QStringLiteral("负债类"));
    EXPECT_EQ(stored(QStringLiteral("select FX from BM_KM where ID=?"), QStringLiteral("5")), QStringLiteral("贷"));
    // A class root has no level at all. That sets it apart from a first-level account, whose level
    // is 0.
    EXPECT_TRUE(db().scalar(QStringLiteral("select CC from BM_KM where ID='1'")).isNull());
}

TEST_P(ChartOfAccountsTest, CodesAreProposedBelowTheParentAndCountOn)
{
    ChartOfAccounts chart(db(), ui);
    chart.ensureClassRoots();
    ASSERT_TRUE(chart.selectParent(QStringLiteral("1")));
    const int first = chart.addRow();
    // Class 1 has no accounts yet, so the count starts at 001 behind the class code: 1001.
    EXPECT_EQ(text(chart, first, "BM"), QStringLiteral("1001"));
    EXPECT_EQ(text(chart, first, "FL"), QStringLiteral("1"));
    // The side comes from the class, and asset accounts are debit accounts. The auxiliary flag
    // starts off and the account starts in use.
    EXPECT_EQ(text(chart, first, "FX"), QStringLiteral("借"));
    EXPECT_EQ(text(chart, first, "FZ_DW"), QStringLiteral("F"));
    EXPECT_EQ(text(chart, first, "QY_FLAG"), QStringLiteral("T"));
    chart.records().setValue(first, QStringLiteral("MC"), QStringLiteral("库存现金"));
    // Saved because the account is chosen as a parent next.
    ASSERT_TRUE(chart.save());

    ASSERT_TRUE(chart.selectParent(QStringLiteral("1001")));
    EXPECT_EQ(text(chart, chart.addRow(), "BM"), QStringLiteral("1001001"));
    // Drops the proposed row before the parent changes, so that it is not carried along as a
    // pending change.
    chart.records().rejectChanges();

    account(QStringLiteral("1009"), QStringLiteral("1009"), QStringLiteral("其它货币资金"), QStringLiteral("其它货币资金"),
            QStringLiteral("1"), 0);
    // Choosing the parent again reads its accounts anew, as 1009 was written past the record set.
    ASSERT_TRUE(chart.selectParent(QStringLiteral("1")));
    // The proposal counts on from the highest code: 1009 gives 1010, and the gap from 1002 to 1008
    // stays open.
    EXPECT_EQ(text(chart, chart.addRow(), "BM"), QStringLiteral("1010"));
}

TEST_P(ChartOfAccountsTest, SaveChecksRunInOrderAndTheLastFailingOneSpeaks)
{
    ChartOfAccounts chart(db(), ui);
    chart.ensureClassRoots();
    ASSERT_TRUE(chart.selectParent(QStringLiteral("5")));
    // Several cases break more than one rule, and the expected message shows which one wins. "23"
    // has no side and a wrong first digit, and the digit is reported. With neither code nor side,
    // the missing code is reported. "5" has the right first digit but is the class code itself.
    struct Case {
        QString code;
        QString side;
        QString message;
    } cases[] = {
        {QStringLiteral("5101"), QString(), QStringLiteral("当前行[余额方向]还没有填呢！")},
        {QStringLiteral("1"), QStringLiteral("贷"), QStringLiteral("当前行[编码]的前1位必须是[5]！")},
        {QStringLiteral("23"), QString(), QStringLiteral("当前行[编码]的前1位必须是[5]！")},
        {QStringLiteral("45"), QStringLiteral("贷"), QStringLiteral("当前行[编码]的前1位必须是[5]！")},
        {QStringLiteral("5"), QStringLiteral("贷"), QStringLiteral("当前行[编码]不能为[5]！")},
        {QStringLiteral("6001"), QStringLiteral("贷"), QStringLiteral("当前行[编码]的前1位必须是[5]！")},
        {QString(), QString(), QStringLiteral("当前行[编码]还没有填呢！")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code.toStdString());
        // Takes away the refused row of the case before, so that save() judges a single row.
        chart.records().rejectChanges();
        const int row = chart.addRow();
        chart.records().setValue(row, QStringLiteral("BM"), c.code);
        // addRow fills in the side from the class, so the empty value has to be written over it to
        // get a row without one.
        chart.records().setValue(row, QStringLiteral("FX"), c.side);
        EXPECT_FALSE(chart.save());
        EXPECT_EQ(ui.lastText(), c.message);
    }
    // Not one of the refused rows may have reached the table.
    EXPECT_EQ(stored(QStringLiteral("select count(*) from BM_KM where FL=?"), QStringLiteral("5")), QStringLiteral("0"));

    // Under class 1 the code 12345 itself is refused as a run of the class codes.
    ASSERT_TRUE(chart.selectParent(QStringLiteral("1")));
    const int row = chart.addRow();
    // The code starts with 1, so it passes the check on the first digit and the refusal has to
    // come from the other rule.
    chart.records().setValue(row, QStringLiteral("BM"), QStringLiteral("12345"));
    EXPECT_FALSE(chart.save());
    EXPECT_EQ(ui.lastText(), QStringLiteral("当前行[编码]不能为[12345]！"));
}

TEST_P(ChartOfAccountsTest, SubAccountGetsItsPathFullNameAndLevel)
{
    account(QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("资产类"), QString(), QStringLiteral("*"), 0);
    // account() takes a number for the level, so the NULL of a class root is put in afterwards.
    // The root is the only row at this point; a later update would hit 1001 too.
    db().exec(QStringLiteral("update BM_KM set CC=null"));
    account(QStringLiteral("1001"), QStringLiteral("1001"), QStringLiteral("库存现金"), QStringLiteral("库存现金"),
            QStringLiteral("1"), 0);
    ChartOfAccounts chart(db(), ui);
    ASSERT_TRUE(chart.selectParent(QStringLiteral("1001")));
    // The stored level counts from 0 and parentLevel() from 1, so 1001 with CC 0 answers 1. That
    // is also the CC its sub-accounts get.
    EXPECT_EQ(chart.parentLevel(), 1);
    const int row = chart.addRow();
    // The proposal would be 1001001. A typed code with a shorter number is accepted as long as it
    // begins with the parent's code.
    chart.records().setValue(row, QStringLiteral("BM"), QStringLiteral("100101"));
    chart.records().setValue(row, QStringLiteral("MC"), QStringLiteral("现金"));
    ASSERT_TRUE(chart.save());
    // ID, full name and level were not set by the test, so save() derived them: 1001 and 100101
    // give the path, 库存现金 and 现金 the name.
    EXPECT_EQ(stored(QStringLiteral("select ID from BM_KM where BM=?"), QStringLiteral("100101")), QStringLiteral("1001,100101"));
    EXPECT_EQ(stored(QStringLiteral("select QC from BM_KM where BM=?"), QStringLiteral("100101")), QStringLiteral("库存现金 - 现金"));
    EXPECT_EQ(stored(QStringLiteral("select CC from BM_KM where BM=?"), QStringLiteral("100101")), QStringLiteral("1"));

    // A typed code the chart already has is refused and the field keeps its value.
    const int again = chart.addRow();
    // The check answers at once, when the value is set, and does not wait for save().
    EXPECT_FALSE(chart.records().setText(again, QStringLiteral("BM"), QStringLiteral("100101")));
    EXPECT_EQ(ui.lastText(), QStringLiteral("该编码已存在!"));

    // Third level is the deepest.
    chart.records().rejectChanges();
    account(QStringLiteral("1001,100101,10010101"), QStringLiteral("10010101"), QStringLiteral("零钱"),
            QStringLiteral("库存现金 - 现金 - 零钱"), QStringLiteral("1001,100101"), 2);
    // Level 2 is the third one counted from 0. The account may be chosen as a parent, but addRow()
    // answers -1 and adds nothing.
    ASSERT_TRUE(chart.selectParent(QStringLiteral("1001,100101,10010101")));
    EXPECT_EQ(chart.addRow(), -1);
    EXPECT_EQ(ui.lastText(), QStringLiteral("科目编码不能超过三级！"));
}

TEST_P(ChartOfAccountsTest, AuxiliaryFlagsExcludeEachOther)
{
    ChartOfAccounts chart(db(), ui);
    chart.ensureClassRoots();
    ASSERT_TRUE(chart.selectParent(QStringLiteral("1")));
    const int row = chart.addRow();
    RecordSet& rs = chart.records();
    rs.setValue(row, QStringLiteral("FZ_DW"), QStringLiteral("T"));
    // Turning the second flag on turns the first one off as the value is set, without a save in
    // between.
    rs.setValue(row, QStringLiteral("FZ_CK"), QStringLiteral("T"));
    EXPECT_EQ(text(chart, row, "FZ_DW"), QStringLiteral("F"));
    EXPECT_EQ(text(chart, row, "FZ_CK"), QStringLiteral("T"));
    rs.setValue(row, QStringLiteral("FZ_CK"), QStringLiteral("F"));
    EXPECT_EQ(text(chart, row, "FZ_DW"), QStringLiteral("F")); // clearing sets nothing
}

TEST_P(ChartOfAccountsTest, UsedAccountsAndParentsCannotBeDeletedOrCleared)
{
    ChartOfAccounts chart(db(), ui);
    chart.ensureClassRoots();
    account(QStringLiteral("1001"), QStringLiteral("1001"), QStringLiteral("库存现金"), QStringLiteral("库存现金"),
            QStringLiteral("1"), 0);
    account(QStringLiteral("1002"), QStringLiteral("1002"), QStringLiteral("银行存款"), QStringLiteral("银行存款"),
            QStringLiteral("1"), 0);
    account(QStringLiteral("1002,100201"), QStringLiteral("100201"), QStringLiteral("工行"), QStringLiteral("银行存款 - 工行"),
            QStringLiteral("1002"), 1);
    account(QStringLiteral("1003"), QStringLiteral("1003"), QStringLiteral("备用金"), QStringLiteral("备用金"),
            QStringLiteral("1"), 0);
    // Each of the three accounts below class 1 has one reason against deletion: 1001 is in an
    // opening balance, 1002 has a sub-account and 1003 belongs to a settlement method. So each
    // message can be tied to one check.
    db().insertRow(QStringLiteral("QCKMD_MX"), {{QStringLiteral("ID"), QStringLiteral("QC0001")},
                                                {QStringLiteral("KMID"), QStringLiteral("1001")}});
    db().insertRow(QStringLiteral("BM_JSFS"), {{QStringLiteral("BM"), QStringLiteral("1")},
                                               {QStringLiteral("KMBM"), QStringLiteral("1003")}});
    ASSERT_TRUE(chart.selectParent(QStringLiteral("1")));
    // The list holds the direct children only, so 100201 is not in it. The row numbers below count
    // on 1001, 1002 and 1003 in this order.
    ASSERT_EQ(chart.records().rowCount(), 3);
    EXPECT_FALSE(chart.deleteRow(0));
    EXPECT_EQ(ui.lastText(), QStringLiteral("当前科目在[期初科目余额单]中已使用，不能删除！"));
    EXPECT_FALSE(chart.deleteRow(1));
    EXPECT_EQ(ui.lastText(), QStringLiteral("请先删除当前科目所属的子科目(明细科目)！"));
    EXPECT_FALSE(chart.deleteRow(2));
    EXPECT_EQ(ui.lastText(), QStringLiteral("当前科目在[结算方式]中已使用，不能删除！"));
    // A used account keeps its code.
    EXPECT_FALSE(chart.records().setText(0, QStringLiteral("BM"), QStringLiteral("1009")));

    // Clearing stops at the first used row and deletes nothing.
    ui.answerYes();
    EXPECT_EQ(chart.clearAccounts(), 0);
    EXPECT_EQ(chart.records().rowCount(), 3);
    // No row may stay marked as deleted after the stop, or the next save would carry out half of
    // the clearing.
    EXPECT_FALSE(chart.hasPendingChanges());

    // A used leaf account does not get sub-accounts.
    ASSERT_TRUE(chart.selectParent(QStringLiteral("1001")));
    // 1001 has no sub-accounts yet and is already used, so it has to stay a leaf.
    EXPECT_EQ(chart.addRow(), -1);
    EXPECT_EQ(ui.lastText(), QStringLiteral("当前科目在[期初科目余额单]中已使用，不能再增加明细科目！"));

    // An unused leaf's sub-accounts can be cleared.
    ASSERT_TRUE(chart.selectParent(QStringLiteral("1002")));
    ui.answerYes();
    // The count is that of the rows removed. The table is checked only after save().
    EXPECT_EQ(chart.clearAccounts(), 1);
    ASSERT_TRUE(chart.save());
    EXPECT_EQ(stored(QStringLiteral("select count(*) from BM_KM where FL=?"), QStringLiteral("1002")), QStringLiteral("0"));
}

TEST_P(ChartOfAccountsTest, ExtractionTakesPartnersInUseOnceOnly)
{
    ChartOfAccounts chart(db(), ui);
    chart.ensureClassRoots();
    account(QStringLiteral("2121"), QStringLiteral("2121"), QStringLiteral("应付账款"), QStringLiteral("应付账款"),
            QStringLiteral("2"), 0);
    account(QStringLiteral("1131"), QStringLiteral("1131"), QStringLiteral("应收账款"), QStringLiteral("应收账款"),
            QStringLiteral("1"), 0);
    partner("01", "华强供应", 1, "T");
    // A supplier out of use, which the extraction has to pass over.
    partner("02", "停用供应", 1, "F");
    partner("03", "张三", 3, "T");
    partner("04", "零售客户", 4, "T");
    partner("05", "经销甲", 2, "T");

    ASSERT_TRUE(chart.selectParent(QStringLiteral("2121")));
    ui.answerNo();
    // Answering No to the question takes nothing, although a matching supplier exists.
    EXPECT_EQ(chart.extractSubAccounts(AccountSource::Suppliers), 0);
    ui.answerYes();
    // Of the five partners only 01 is both a supplier and in use.
    EXPECT_EQ(chart.extractSubAccounts(AccountSource::Suppliers), 1);
    // The code is 2121 followed by 01, which is also the partner's code here.
    EXPECT_EQ(text(chart, 0, "BM"), QStringLiteral("212101"));
    EXPECT_EQ(text(chart, 0, "MC"), QStringLiteral("华强供应"));
    ui.answerYes();
    // The row taken before is still unsaved, so the check for duplicates has to look at the record
    // set and not just at the table.
    EXPECT_EQ(chart.extractSubAccounts(AccountSource::Suppliers), 0); // no duplicates before the save
    ASSERT_TRUE(chart.save());
    ui.answerYes();
    EXPECT_EQ(chart.extractSubAccounts(AccountSource::Suppliers), 0); // nor after it
    // Extracted rows go through the same save as typed ones and get their path and full name
    // there.
    EXPECT_EQ(stored(QStringLiteral("select QC from BM_KM where ID=?"), QStringLiteral("2121,212101")),
              QStringLiteral("应付账款 - 华强供应"));

    ASSERT_TRUE(chart.selectParent(QStringLiteral("1131")));
    ui.answerYes();
    EXPECT_EQ(chart.extractSubAccounts(AccountSource::Customers), 3); // kinds 2, 3 and 4
    ASSERT_TRUE(chart.save());
    // 03, 04 and 05 are all stored directly below 1131.
    EXPECT_EQ(stored(QStringLiteral("select count(*) from BM_KM where FL=?"), QStringLiteral("1131")), QStringLiteral("3"));
}

LC_INSTANTIATE_DB_TESTS(ChartOfAccountsTest);
