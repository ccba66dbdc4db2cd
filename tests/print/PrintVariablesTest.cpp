/*
 * Checks the text that print templates get for each variable name, against a small trading account
 * set built in a database. The fixture first inserts partner, card, goods and stock rows, then
 * builds a one-row bill header and two bill lines in memory whose codes point at those rows. Each
 * lookup passes the header, the lines, the login state and a fixed amount to getPrintVariable, so
 * a result can come from memory, from the database or from both. The current row of the lines
 * decides which goods a line-level variable describes, so the tests move it on purpose.
 */
#include "core/LoginState.h"
#include "core/RecordSet.h"
#include "print/PrintVariables.h"
#include "support/TestDatabase.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

using namespace lc;
using namespace lc::print;
using lc::test::field;

namespace {

class PrintVariablesTest : public lc::test::AccountSetTest {
protected:
    // The codes form a chain the lookups follow: header DWBM T01 finds the partner, whose LB T9
    // finds its category name. Header CKBM 01 with line SPBM SPA finds the stock. Changing one
    // code here breaks the expected values of several variables at once.
    void SetUp() override
    {
        AccountSetTest::SetUp();
        // A skip raised in the base SetUp returns from that function only, so this one has to stop
        // by itself before it touches db().
        if (IsSkipped())
            return;
        state.companyShortName = QStringLiteral("测试商店");
        state.operatorCode = QStringLiteral("001");
        state.hostName = QStringLiteral("station1");
        db().insertRow(QStringLiteral("BM_DWLB"), {{QStringLiteral("BM"), QStringLiteral("T9")}, {QStringLiteral("MC"), QStringLiteral("批发客户")}});
        // The balances are picked to differ from the bill's own figures: WLYE 1500.25 less the
        // header's WJS 200 gives QZ_PRIOR 1300.25, and CARD_YE 80 less HJ 30 gives CZ_PRIOR 50.
        db().insertRow(QStringLiteral("BM_WLDW"), {{QStringLiteral("BM"), QStringLiteral("T01")},
                                                    {QStringLiteral("MC"), QStringLiteral("东方贸易")},
                                                    {QStringLiteral("LB"), QStringLiteral("T9")},
                                                    {QStringLiteral("WLYE"), Decimal::fromString(u"1500.25").toVariant()},
                                                    {QStringLiteral("CARD_YE"), Decimal::fromString(u"80").toVariant()}});
        // Two cards belong to the same partner, and the higher number goes in first. HYKH must
        // still give C001, so the result can't depend on insertion order.
        db().insertRow(QStringLiteral("HY_CARD"), {{QStringLiteral("CARD"), QStringLiteral("C002")}, {QStringLiteral("KHBM"), QStringLiteral("T01")}});
        db().insertRow(QStringLiteral("HY_CARD"), {{QStringLiteral("CARD"), QStringLiteral("C001")}, {QStringLiteral("KHBM"), QStringLiteral("T01")}});
        // MJSL is the pack size. SPA has 12 to a pack, while SPB has 0, the case where a division
        // must not happen and the whole quantity counts as loose.
        db().insertRow(QStringLiteral("BM_SP"), {{QStringLiteral("BM"), QStringLiteral("SPA")}, {QStringLiteral("MC"), QStringLiteral("整件货")},
                                                  {QStringLiteral("MJSL"), Decimal(12).toVariant()}});
        db().insertRow(QStringLiteral("BM_SP"), {{QStringLiteral("BM"), QStringLiteral("SPB")}, {QStringLiteral("MC"), QStringLiteral("散货")},
                                                  {QStringLiteral("MJSL"), Decimal(0).toVariant()}});
        db().insertRow(QStringLiteral("KC_KCDTB"), {{QStringLiteral("CKBM"), QStringLiteral("01")}, {QStringLiteral("SPBM"), QStringLiteral("SPA")},
                                                     {QStringLiteral("YSBM"), QStringLiteral("")}, {QStringLiteral("CHKH"), QStringLiteral("")},
                                                     {QStringLiteral("KCSL"), Decimal(30).toVariant()}});
        // Second stock row for the same warehouse and goods, differing in YSBM. KCSL has to add
        // both: 30 + 2.5 = 32.5.
        db().insertRow(QStringLiteral("KC_KCDTB"), {{QStringLiteral("CKBM"), QStringLiteral("01")}, {QStringLiteral("SPBM"), QStringLiteral("SPA")},
                                                     {QStringLiteral("YSBM"), QStringLiteral("R")}, {QStringLiteral("CHKH"), QStringLiteral("")},
                                                     {QStringLiteral("KCSL"), Decimal::fromString(u"2.5").toVariant()}});

        header.defineField(field(QStringLiteral("ID"), FieldType::Text));
        header.defineField(field(QStringLiteral("DWBM"), FieldType::Text));
        header.defineField(field(QStringLiteral("CKBM"), FieldType::Text));
        header.defineField(field(QStringLiteral("PJLX"), FieldType::Integer));
        header.defineField(field(QStringLiteral("ZHJ"), FieldType::Decimal, {}, 2));
        header.defineField(field(QStringLiteral("ZZK"), FieldType::Decimal, {}, 2));
        header.defineField(field(QStringLiteral("WJS"), FieldType::Decimal, {}, 2));
        header.defineField(field(QStringLiteral("HJ"), FieldType::Decimal, {}, 2));
        header.openEmpty();
        header.appendRow();
        header.setValue(0, QStringLiteral("ID"), QStringLiteral("XS001"));
        header.setValue(0, QStringLiteral("DWBM"), QStringLiteral("T01"));
        header.setValue(0, QStringLiteral("CKBM"), QStringLiteral("01"));
        header.setValue(0, QStringLiteral("PJLX"), 1);
        header.setDecimal(0, QStringLiteral("ZHJ"), Decimal::fromString(u"100.50"));
        header.setDecimal(0, QStringLiteral("ZZK"), Decimal::fromString(u"4.50"));
        header.setDecimal(0, QStringLiteral("WJS"), Decimal::fromString(u"200"));
        header.setDecimal(0, QStringLiteral("HJ"), Decimal::fromString(u"30"));

        lines.defineField(field(QStringLiteral("SPBM"), FieldType::Text));
        lines.defineField(field(QStringLiteral("JJMC"), FieldType::Text));
        lines.defineField(field(QStringLiteral("JLDW"), FieldType::Text));
        lines.defineField(field(QStringLiteral("SL"), FieldType::Decimal, {}, 2));
        lines.defineField(field(QStringLiteral("DJ"), FieldType::Decimal, {}, 2));
        lines.defineField(field(QStringLiteral("DJ_LSJ"), FieldType::Decimal, {}, 2));
        lines.defineField(field(QStringLiteral("ZK"), FieldType::Decimal, {}, 2));
        lines.defineField(field(QStringLiteral("JE"), FieldType::Decimal, {}, 2));
        lines.openEmpty();
        addLine(QStringLiteral("SPA"), u"25", u"8", u"12", u"200");
        // A retail price (DJ_LSJ) of 0 makes the price ratio impossible for this line, so HY_ZKL
        // must take the line's ZK, 95, instead.
        addLine(QStringLiteral("SPB"), u"7", u"3", u"0", u"21");
        lines.setCurrentRow(0);
    }

    // The numbers come as text so that they reach Decimal exactly. JJMC, JLDW and ZK are the same
    // on both lines; TZMC is expected to print the JJMC value.
    void addLine(const QString& spbm, const char16_t* sl, const char16_t* dj, const char16_t* lsj, const char16_t* je)
    {
        const int r = lines.appendRow();
        lines.setValue(r, QStringLiteral("SPBM"), spbm);
        lines.setValue(r, QStringLiteral("JJMC"), QStringLiteral("特价"));
        lines.setValue(r, QStringLiteral("JLDW"), QStringLiteral("瓶"));
        lines.setDecimal(r, QStringLiteral("SL"), Decimal::fromString(sl));
        lines.setDecimal(r, QStringLiteral("DJ"), Decimal::fromString(dj));
        lines.setDecimal(r, QStringLiteral("DJ_LSJ"), Decimal::fromString(lsj));
        lines.setDecimal(r, QStringLiteral("ZK"), Decimal::fromString(u"95"));
        lines.setDecimal(r, QStringLiteral("JE"), Decimal::fromString(je));
    }

    // The amount 1234.5 and the title 销售单 are fixed here. They explain the DX and DXJE texts and
    // the second half of TITLE, which follows the company's short name.
    QString var(const QString& name)
    {
        return getPrintVariable(db(), state, &header, &lines, name, Decimal::fromString(u"1234.5"), QStringLiteral("销售单"));
    }

    LoginState state;
    RecordSet header;
    RecordSet lines;
};

} // namespace

TEST_P(PrintVariablesTest, NamedValues)
{
    // Worked values for the first line: ZQHJ is 100.50 + 4.50 = 105, HY_ZKL is 8 / 12 as a
    // percentage, 66.6667, and HY_ZKE is (12 - 8) * 25 = 100. For BZSLHJ, 25 pieces make 2 packs
    // and 1 loose, and the second line adds 7 loose, which gives 2 and 8. Unknown names yield the
    // word "empty", whereas a blank string is a different result.
    struct Case {
        const char* name;
        const char* expected;
    } cases[] = {
        {"sql_zb.\"id\"", "XS001"},
        {"SQL_ZB.\"ZHJ\"", "100.5"},
        {"SQL_ZB.\"NOSUCH\"", "empty"},
        {"SQL_MX.\"TZMC\"", "特价"},
        {"SQL_MX.\"SPBM\"", "empty"},
        {"BM_WLDW.\"MC\"", "东方贸易"},
        {"bm_wldw.\"wlye\"", "1500.25"},
        {"BM_CK.\"MC\"", ""},
        {"BM_SP.\"MC\"", "整件货"},
        {"TITLE", "测试商店销售单"},
        {"DXJE", "合计：壹仟贰佰叁拾肆元伍角 ￥1234.50"},
        {"DX", "壹仟贰佰叁拾肆元伍角"},
        {"JQH", "station1"},
        {"CZYBM", "001"},
        {"RECORDCOUNT", "2"},
        {"PJLX", "普通发票"},
        {"ZQHJ", "105"},
        {"YJHJ", "105"},
        {"HY_ZKL", "66.6667"},
        {"HY_ZKE", "100"},
        {"QZ_ALL", "1500.25"},
        {"QZ_PRIOR", "1300.25"},
        {"CZ_ALL", "80"},
        {"CZ_PRIOR", "50"},
        {"HYKH", "C001"},
        {"DWLB", "批发客户"},
        {"KCSL", "32.5"},
        {"BZSL_JS", "2"},
        {"BZSL_SS", "1"},
        {"BZSL_DW", "2件1瓶"},
        {"BZSLHJ", "整件数合计:2  散装数合计:8"},
        {"NOSUCHNAME", "empty"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(var(QString::fromUtf8(c.name)), QString::fromUtf8(c.expected));
    }
    // BZSLHJ needs figures from both lines, so a lookup that walks the rows has to put the current
    // row back. Otherwise later variables would describe the wrong goods.
    EXPECT_EQ(lines.currentRow(), 0) << "the current line stays";
    lines.setCurrentRow(1);
    EXPECT_EQ(var(QStringLiteral("HY_ZKL")), QStringLiteral("95")) << "no retail price: the line's discount";
}

TEST_P(PrintVariablesTest, FieldNamesMustBeColumnsOfTheNamedTable)
{
    // Names that carry more than one plain column name must give the same "empty" as a name that
    // doesn't exist. A quoted part with SQL text after a valid column, a leading digit, an extra
    // dot and an empty name are each covered.
    const char* refused[] = {
        "BM_WLDW.\"MC from BM_YG --\"",
        "BM_WLDW.\"MC,(select MM from BM_YG)\"",
        "BM_WLDW.\"1MC\"",
        "BM_WLDW.\"NOSUCH\"",       // an identifier, but no column of BM_WLDW
        "BM_YG.\"MM\"",            // not one of the tables a template may read
        "GG_XTBL.\"AdminPassword\"",
        "BM_WLDW.MC.X",
        "BM_WLDW.\"\"",
    };
    for (const char* name : refused) {
        SCOPED_TRACE(name);
        EXPECT_EQ(var(QString::fromUtf8(name)), QStringLiteral("empty"));
    }
}

TEST_P(PrintVariablesTest, SplitPacks)
{
    // splitPacks works on the current row: 25 pieces at 12 a pack are 2 packs and 1 loose. After
    // the move to SPB, with pack size 0, the 7 pieces stay loose and packs is 0.
    Packs p = splitPacks(db(), lines);
    EXPECT_EQ(p.packs, Decimal(2));
    EXPECT_EQ(p.loose, Decimal(1));
    lines.setCurrentRow(1);
    p = splitPacks(db(), lines);
    EXPECT_EQ(p.packs, Decimal(0));
    EXPECT_EQ(p.loose, Decimal(7));
}

// The TEST_P cases above need this instantiation to get their database parameter and run.
LC_INSTANTIATE_DB_TESTS(PrintVariablesTest);
