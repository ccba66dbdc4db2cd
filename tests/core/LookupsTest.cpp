// List and look-up helpers: warehouse and department lists under the user's
// rights, name and code look-ups, condition shaping and bill summaries, on
// both database kinds.
#include "core/Lookups.h"
#include "core/LoginState.h"
#include "core/RecordSet.h"
#include "core/db/Database.h"
#include "support/ScriptedInteraction.h"
#include "support/TestDatabase.h"

using namespace lc;
using lc::test::ScriptedInteraction;

namespace {

// Seeds the same four warehouses and two departments before each test, so every expected list
// below can be read off SetUp. Changing a seeded row changes the results of several tests at once.
class LookupsTest : public lc::test::AccountSetTest {
protected:
    void SetUp() override
    {
        AccountSetTest::SetUp();
        // GoogleTest's skip only leaves the function that raised it, so a skip in the base SetUp
        // does not stop this one. Without this check the statements below would run against a
        // database that was never prepared.
        if (IsSkipped())
            return;
        // The lists are compared exactly, so rows already in these tables would break the expected
        // results.
        db().exec(QStringLiteral("delete from BM_CK"));
        db().exec(QStringLiteral("delete from BM_BM"));
        addRow(QStringLiteral("BM_CK"), "01", "总店", 0, "T");
        // CC 1 places this row one level down; the list then shows its name behind four blanks.
        addRow(QStringLiteral("BM_CK"), "0101", "一号库", 1, "T");
        addRow(QStringLiteral("BM_CK"), "02", "分店", 0, "T");
        // The disabled row stays out of the warehouse lists but still counts as an existing code
        // and as a value of its columns.
        addRow(QStringLiteral("BM_CK"), "03", "停用店", 0, "F");
        addRow(QStringLiteral("BM_BM"), "01", "销售部", 0, "T");
        addRow(QStringLiteral("BM_BM"), "02", "采购部", 0, "T");
    }

    void addRow(const QString& table, const char* bm, const char* mc, int cc, const char* enabled)
    {
        db().insertRow(table, {{QStringLiteral("BM"), QString::fromUtf8(bm)},
                               {QStringLiteral("MC"), QString::fromUtf8(mc)},
                               {QStringLiteral("CC"), cc},
                               {QStringLiteral("QY_FLAG"), QString::fromUtf8(enabled)}});
    }

    // An opening account-balances bill and its lines (LJ_JF 5 on every line).
    void openingBill(const char* id, const char* date, const char* sh)
    {
        // The opening balance merge selects bills by the year of RQ and by SH being "T".
        db().insertRow(QStringLiteral("QCKMD_ZB"), {{QStringLiteral("ID"), QString::fromLatin1(id)},
                                                    {QStringLiteral("RQ"), QString::fromLatin1(date)},
                                                    {QStringLiteral("SH"), QString::fromLatin1(sh)}});
    }
    // KMID keeps the case it is given while KMBM is its upper-case form, so "k2121" is stored with
    // the code "K2121". A non-empty dwbm is what makes the merged account show as kept by partner.
    void openingLine(const char* id, const char* kmid, const char* fx, const char* fl, int ncJf, int ncDf, int yeJf,
                     int yeDf, const char* dwbm = "")
    {
        db().insertRow(QStringLiteral("QCKMD_MX"),
                       {{QStringLiteral("ID"), QString::fromLatin1(id)}, {QStringLiteral("KMID"), QString::fromLatin1(kmid)},
                        {QStringLiteral("KMBM"), QString::fromLatin1(kmid).toUpper()},
                        {QStringLiteral("KMMC"), QStringLiteral("科目")}, {QStringLiteral("FX"), QString::fromUtf8(fx)},
                        {QStringLiteral("FL"), QString::fromLatin1(fl)}, {QStringLiteral("NC_JF"), ncJf},
                        {QStringLiteral("NC_DF"), ncDf}, {QStringLiteral("LJ_JF"), 5}, {QStringLiteral("LJ_DF"), 0},
                        {QStringLiteral("YE_JF"), yeJf}, {QStringLiteral("YE_DF"), yeDf},
                        {QStringLiteral("DWBM"), QString::fromLatin1(dwbm)}});
    }

    // The rights are given as the text of a quoted, comma-separated list such as '01','0101'. The
    // login is not "admin", so an empty list really means no rights.
    static LoginState user(const QString& warehouses, const QString& departments = {})
    {
        LoginState s;
        s.loginName = QStringLiteral("zs");
        s.operatorCode = QStringLiteral("001");
        s.warehouseRights = warehouses;
        s.departmentRights = departments;
        return s;
    }

    // Keeps the order of the rows, so comparing the result checks the sorting as well as the
    // selection.
    static QStringList codes(const QList<ListRow>& rows)
    {
        QStringList out;
        for (const ListRow& r : rows)
            out << r.code;
        return out;
    }
};

} // namespace

TEST_P(LookupsTest, WarehouseListFollowsTheRightsUnlessTheModeIgnoresThem)
{
    LoginState s = user(QStringLiteral("'02'"));
    EXPECT_EQ(codes(openWarehouseList(db(), s, ListMode::Permitted)), QStringList{QStringLiteral("02")});
    // The list call also writes to the login state: an empty default takes the first permitted
    // warehouse.
    EXPECT_EQ(s.defaultWarehouse, QStringLiteral("02"));

    // Empty rights must give an empty list, not an unrestricted one, and no default is set when
    // there is no row to take it from.
    LoginState none = user(QString());
    EXPECT_TRUE(openWarehouseList(db(), none, ListMode::Permitted).isEmpty());
    EXPECT_TRUE(none.defaultWarehouse.isEmpty());
    const QStringList enabled{QStringLiteral("01"), QStringLiteral("0101"), QStringLiteral("02")};
    // The same user without rights gets the three enabled warehouses in both modes; only 03 is
    // missing, because its QY_FLAG is "F".
    EXPECT_EQ(codes(openWarehouseList(db(), none, ListMode::Unfiltered)), enabled);
    EXPECT_EQ(codes(openWarehouseList(db(), none, ListMode::Import)), enabled);

    // The admin login sees all enabled warehouses in Permitted mode although its rights are empty.
    LoginState admin = user(QString());
    admin.loginName = QStringLiteral("admin");
    admin.defaultWarehouse = QStringLiteral("02"); // a set default is kept
    EXPECT_EQ(codes(openWarehouseList(db(), admin, ListMode::Permitted)), enabled);
    EXPECT_EQ(admin.defaultWarehouse, QStringLiteral("02"));
}

TEST_P(LookupsTest, AllRowComesFirstAndNeverBecomesTheDefault)
{
    LoginState s = user(QStringLiteral("'01','0101'"));
    const QList<ListRow> rows = openWarehouseList(db(), s, ListMode::WithAll);
    // Two permitted warehouses plus the row for all make three. ASSERT ends the test here on a
    // wrong size, before the indexing below could run past the end.
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0].code, QStringLiteral("%"));
    EXPECT_EQ(rows[0].name, QStringLiteral("全部"));
    EXPECT_EQ(rows[2].name, QStringLiteral("    一号库"));
    // The indent belongs to the display name only; plainName carries the name as stored.
    EXPECT_EQ(rows[2].plainName, QStringLiteral("一号库"));
    // The row for all stands first with the code %, yet the default is taken from the first real
    // warehouse.
    EXPECT_EQ(s.defaultWarehouse, QStringLiteral("01"));
}

TEST_P(LookupsTest, DepartmentListIgnoresRightsOnlyForTheRightsSetup)
{
    LoginState s = user(QString(), QStringLiteral("'02'"));
    // Import keeps to the rights here, whereas the warehouse list ignores them in that mode.
    EXPECT_EQ(codes(openDepartmentList(db(), s, ListMode::Import)), QStringList{QStringLiteral("02")});
    // The department list fills operatorDept in the way the warehouse list fills defaultWarehouse.
    EXPECT_EQ(s.operatorDept, QStringLiteral("02"));
    EXPECT_EQ(codes(openDepartmentList(db(), s, ListMode::Unfiltered)),
              (QStringList{QStringLiteral("01"), QStringLiteral("02")}));
    // A malformed rights list is an error, never a wider list.
    LoginState bad = user(QString(), QStringLiteral("02) or (1=1"));
    EXPECT_THROW(openDepartmentList(db(), bad, ListMode::Permitted), db::DbError);
}

TEST_P(LookupsTest, NameAndCodeLookups)
{
    EXPECT_EQ(getNameByCode(db(), QStringLiteral("BM_CK"), QStringLiteral("02")), QStringLiteral("分店"));
    // An unknown code, a null code, a missing table and a malformed table name all end in an empty
    // name instead of an exception. QString treats null and empty as equal, so these checks accept
    // either.
    EXPECT_EQ(getNameByCode(db(), QStringLiteral("BM_CK"), QStringLiteral("99")), QString());
    EXPECT_EQ(getNameByCode(db(), QStringLiteral("BM_CK"), QVariant()), QString());
    EXPECT_EQ(getNameByCode(db(), QStringLiteral("NO_SUCH"), QStringLiteral("01")), QString());
    EXPECT_EQ(getNameByCode(db(), QStringLiteral("BM_CK where 1=1;--"), QStringLiteral("01")), QString());
    // A quote in the code is a value, not SQL.
    EXPECT_EQ(getNameByCode(db(), QStringLiteral("BM_CK"), QStringLiteral("' or ''='")), QString());

    ScriptedInteraction ui;
    // A free code is reported silently; the message appears only when the code is taken. Code 03
    // counts as taken although its warehouse is disabled.
    EXPECT_FALSE(codeExists(db(), QStringLiteral("BM_CK"), QStringLiteral("04"), &ui));
    EXPECT_TRUE(ui.shown().isEmpty());
    EXPECT_TRUE(codeExists(db(), QStringLiteral("BM_CK"), QStringLiteral("03"), &ui));
    ASSERT_EQ(ui.shown().size(), 1);
    EXPECT_EQ(ui.shown()[0].text, QStringLiteral("该编码已存在!"));
    EXPECT_EQ(ui.shown()[0].caption, QStringLiteral("提示："));

    EXPECT_TRUE(recordExists(db(), QStringLiteral("BM_CK"), QStringLiteral("MC"), QStringLiteral("分店")));
    // The comparison is exact: this is only the first character of a stored name and must not
    // match.
    EXPECT_FALSE(recordExists(db(), QStringLiteral("BM_CK"), QStringLiteral("MC"), QStringLiteral("分")));
    // A column name cannot be bound as a parameter, so one that is more than a plain name is
    // refused with an exception. The name look-up above instead returns an empty result for a bad
    // table name.
    EXPECT_THROW(recordExists(db(), QStringLiteral("BM_CK"), QStringLiteral("MC=MC or 1"), 1), db::DbError);

    // SetUp adds no accounts, so these codes come from the data the account set already holds.
    EXPECT_EQ(getAccountCodeByName(db(), QStringLiteral("销项税额")), QStringLiteral("21710102"));
    EXPECT_EQ(getAccountCodeByName(db(), QStringLiteral("现金")), QStringLiteral("1001"));
    EXPECT_EQ(getAccountCodeByName(db(), QStringLiteral("%")), QString()); // no wildcard from the caller
}

TEST_P(LookupsTest, BillSummaryTakesThePrintFormatNameWithoutTheWordBill)
{
    // Emptying the table leaves XSD as the only short name, which guarantees that RKD is not found
    // below.
    db().exec(QStringLiteral("delete from GG_PZ"));
    db().insertRow(QStringLiteral("GG_PZ"), {{QStringLiteral("ID"), 1},
                                             {QStringLiteral("ShortName"), QStringLiteral("XSD")},
                                             {QStringLiteral("FullName"), QStringLiteral("销售出库单")}});
    // The last character of the full name is dropped, turning five characters into four. The
    // optional third argument is then appended in square brackets.
    EXPECT_EQ(billSummary(db(), QStringLiteral("XSD")), QStringLiteral("销售出库"));
    EXPECT_EQ(billSummary(db(), QStringLiteral("XSD"), QStringLiteral("张三")), QStringLiteral("销售出库[张三]"));
    // A missing print format gives no value at all, which callers can tell apart from an empty
    // summary.
    EXPECT_EQ(billSummary(db(), QStringLiteral("RKD")), std::nullopt);
}

LC_INSTANTIATE_DB_TESTS(LookupsTest);

// These tests need no database and so run once, outside the parameterised suite. GoogleTest does
// not let TEST and TEST_P share a suite name, hence the separate one.
TEST(LookupsPlainTest, MakeWhereClauseDropsOnlyALeadingAnd)
{
    struct Case {
        const char* condition;
        const char* result;
    };
    // Leading blanks go first, then the three letters "and" in any case, and " where " is put
    // before the rest. No blank is needed after the word: "andx=?" leaves "x=?". An "and" further
    // on stays, and a blank condition gives an empty clause.
    const Case cases[] = {
        {"", ""},
        {"   ", ""},
        {"  AND CKBM=?", " where  CKBM=?"}, // the blank after the word stays
        {"and a=?", " where  a=?"},
        {"anDa=?", " where a=?"},
        {"CKBM=? and a=?", " where CKBM=? and a=?"},
        {"andx=?", " where x=?"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(makeWhereClause(QString::fromUtf8(c.condition)), QString::fromUtf8(c.result)) << c.condition;

    const SqlFilter f = makeWhereClause(SqlFilter{QStringLiteral(" and BM in (?,?)"), {1, 2}});
    EXPECT_EQ(f.sql, QStringLiteral(" where  BM in (?,?)"));
    EXPECT_EQ(f.params.size(), 2);
    // When the condition is blank its values are dropped too, since they would have no placeholder
    // left to bind to.
    EXPECT_TRUE(makeWhereClause(SqlFilter{QStringLiteral(" "), {1}}).params.isEmpty());
}

TEST(LookupsPlainTest, StripTableAliasesKeepsLongerNames)
{
    // Only Z and M followed by a dot are removed, so the table list "X Z,Y M" stays as it is while
    // "Z.ID=M.ID" becomes "ID=ID".
    EXPECT_EQ(stripTableAliases(QStringLiteral("select Z.DJBH,M.SPBM from X Z,Y M where Z.ID=M.ID")),
              QStringLiteral("select DJBH,SPBM from X Z,Y M where ID=ID"));
    // Both names end in an alias letter before the dot, but the letter in front of it makes them
    // longer names, so nothing is cut.
    EXPECT_EQ(stripTableAliases(QStringLiteral("ZZ.A+SUM.B")), QStringLiteral("ZZ.A+SUM.B"));
}

TEST(LookupsPlainTest, AdminGetsHisOwnRowInTheEmployeeList)
{
    LoginState s;
    s.loginName = QStringLiteral("admin");
    s.operatorCode = QStringLiteral("000");
    s.operatorName = QStringLiteral("管理员");
    const QList<ListRow> rows = withAdminRow({}, s);
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].code, QStringLiteral("000"));
    // The admin login is compared with case, so this spelling adds no row.
    s.loginName = QStringLiteral("Admin");
    EXPECT_TRUE(withAdminRow({}, s).isEmpty());
}

TEST_P(LookupsTest, DistinctValuesSkipEmptyOnesAndBindTheCondition)
{
    // One row has an empty DH and the other three share 110, so a single value shows both that
    // empties are skipped and that duplicates are merged.
    db().exec(QStringLiteral("update BM_CK set DH='' where BM='0101'"));
    db().exec(QStringLiteral("update BM_CK set DH='110' where BM<>'0101'"));
    EXPECT_EQ(distinctValues(db(), QStringLiteral("BM_CK"), QStringLiteral("DH")), QStringList{QStringLiteral("110")});
    // The final true puts the entry for all in front. Only the disabled warehouse meets the bound
    // condition, so one real value follows it.
    EXPECT_EQ(distinctValues(db(), QStringLiteral("BM_CK"), QStringLiteral("MC"),
                             SqlFilter{QStringLiteral(" where QY_FLAG=?"), {QStringLiteral("F")}}, true),
              (QStringList{QStringLiteral("全部"), QStringLiteral("停用店")}));
    EXPECT_THROW(distinctValues(db(), QStringLiteral("BM_CK"), QStringLiteral("MC from BM_YG --")), db::DbError);
}

// The look-up of the bill lines' goods, colour and partner columns: codes
// and bar codes as typed, initials and names contained, case ignored, with
TEST_P(LookupsTest, OpeningBalancesMergeIntoTheChart)
{
    // Only Q1 is both approved and dated in 2026. A line leaking in from Q2 or Q3 would add 7 to
    // the opening debit of K1001 and so be noticed.
    openingBill("Q1", "2026-01-01 00:00:00", "T");
    openingBill("Q2", "2025-01-01 00:00:00", "T"); // another year
    openingBill("Q3", "2026-01-01 00:00:00", "F"); // not approved
    openingLine("Q1", "k1", "借", "*", 999, 0, 999, 0);        // class root: skipped
    openingLine("Q1", "K1001", "借", "k1", 100, 30, 80, 0);
    openingLine("Q1", "k2121", "贷", "k2", 0, 50, 0, 0, "001"); // not in the chart yet
    openingLine("Q2", "K1001", "借", "k1", 7, 0, 7, 0);
    openingLine("Q3", "K1001", "借", "k1", 7, 0, 7, 0);

    SubjectRow cash;
    cash.id = QStringLiteral("k1001"); // matched ignoring case
    cash.name = QStringLiteral("现金");
    cash.level = 1;
    // The given chart row is filled with the figures of its account, and an account found only on
    // the bill is appended after it, which makes two rows. The indent of the name comes from level
    // 1.
    const QList<SubjectRow> rows = mergeSubjectOpeningBalances(db(), {cash}, true, 2026);
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].name, QStringLiteral("  现金"));
    EXPECT_EQ(rows[0].openingDebit, Decimal(100));
    EXPECT_EQ(rows[0].openingCredit, Decimal(30));
    EXPECT_EQ(rows[0].yearDebit, Decimal(5));
    // A debit account takes debit minus credit: 100 - 30 = 70, and 80 - 0 = 80 for the balance.
    EXPECT_EQ(rows[0].opening, Decimal(70));
    EXPECT_EQ(rows[0].balance, Decimal(80));
    EXPECT_EQ(rows[1].id, QStringLiteral("k2121"));
    EXPECT_EQ(rows[1].code, QStringLiteral("K2121"));
    EXPECT_TRUE(rows[1].byPartner);
    EXPECT_FALSE(rows[1].byEmployee);
    EXPECT_EQ(rows[1].opening, Decimal(50)); // credit account: credit minus debit
    EXPECT_TRUE(rows[1].balance.isZero());

    // Without a year the opening stays zero, even though an approved bill holds lines for this
    // account.
    EXPECT_EQ(mergeSubjectOpeningBalances(db(), {cash}, false, std::nullopt)[0].opening, Decimal());
}

// Several approved opening bills of one year for an account: the balances
// are their sums.
TEST_P(LookupsTest, OpeningBalancesOfSeveralBillsAreSummed)
{
    openingBill("Q1", "2026-01-01 00:00:00", "T");
    openingBill("Q4", "2026-02-01 00:00:00", "T");
    openingLine("Q1", "K1001", "借", "k1", 100, 30, 80, 0);
    // The ID differs from the Q1 line only in case, so both must land in one row: debit 100 + 50 =
    // 150, balance 80 + 20 = 100, and 5 + 5 = 10 for the year.
    openingLine("Q4", "k1001", "借", "k1", 50, 0, 20, 0);
    openingLine("Q1", "k2121", "贷", "k2", 0, 50, 0, 15, "001");
    // This line has no partner while the Q1 line has one; the account must still be marked as kept
    // by partner. As a credit account it opens with 50 - 10 = 40.
    openingLine("Q4", "k2121", "贷", "k2", 10, 0, 0, 0);

    SubjectRow cash;
    cash.id = QStringLiteral("K1001");
    const QList<SubjectRow> rows = mergeSubjectOpeningBalances(db(), {cash}, false, 2026);
    // The account missing from the chart appears on two bills but may be added only once.
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].openingDebit, Decimal(150));
    EXPECT_EQ(rows[0].openingCredit, Decimal(30));
    EXPECT_EQ(rows[0].yearDebit, Decimal(10));
    EXPECT_EQ(rows[0].opening, Decimal(120));
    EXPECT_EQ(rows[0].balance, Decimal(100));
    EXPECT_EQ(rows[1].id, QStringLiteral("k2121"));
    EXPECT_TRUE(rows[1].byPartner);
    EXPECT_EQ(rows[1].opening, Decimal(40));
    EXPECT_EQ(rows[1].balance, Decimal(15));
    EXPECT_EQ(rows[1].yearDebit, Decimal(10));
}
