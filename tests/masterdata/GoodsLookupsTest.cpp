// Typed goods, colour and partner codes, bar codes and initials find their
// rows, through the goods' initials index as through one like; the goods and
// partner searches; on both database kinds.
#include "masterdata/GoodsLookups.h"

#include "core/Lookups.h"
#include "core/RecordSet.h"
#include "core/db/Database.h"
#include "core/db/DbError.h"
#include "support/TestDatabase.h"

#include <string>

using namespace lc;

namespace {

// Each test fills the code tables itself and compares the BM codes a lookup or search returns, in
// order, with an exact list. Two tests go through openLookupMatches, which fills a RecordSet from
// a CodeLookup, a text and a LookupBy. The last one reads the queries of openPartnerSearch and
// searchGoods through codes(). Since whole lists are compared, a test must empty its tables before
// it inserts rows.
class GoodsLookupsTest : public lc::test::AccountSetTest {
protected:
    QStringList codes(db::Query q)
    {
        QStringList out;
        while (q.next())
            out << q.text(QStringLiteral("BM"));
        return out;
    }
};

// "%" and "_" taken literally; a picker's code by the code alone.
TEST_P(GoodsLookupsTest, TypedCodesBarcodesAndInitialsFindTheirRows)
{
    // Any row already in these tables could match a typed text and lengthen an expected list, or
    // come before G1 in firstEnabledRow.
    for (const char* table : {"BM_SP", "BM_YS", "BM_WLDW"})
        db().exec(QStringLiteral("delete from %1").arg(QLatin1String(table)));
    auto goods = [&](const char* bm, const char* tm, const char* jp, const char* lb, const char* enabled) {
        db().insertRow(QStringLiteral("BM_SP"), {{QStringLiteral("BM"), QString::fromLatin1(bm)},
                                                 {QStringLiteral("MC"), QString(QStringLiteral("货") + QLatin1String(bm))},
                                                 {QStringLiteral("TM"), QString::fromLatin1(tm)},
                                                 {QStringLiteral("JP"), QString::fromLatin1(jp)},
                                                 {QStringLiteral("LB"), QString::fromLatin1(lb)},
                                                 {QStringLiteral("QY_FLAG"), QString::fromLatin1(enabled)}});
    };
    // The categories run against the codes on purpose: G3 is in 01, G1 in 02 and G5 in 03, so "zg"
    // must give G3, G1, G5. Sorting by code alone would put G1 first.
    goods("G1", "6901", "ZGSJ", "02", "T");
    goods("G2", "6902", "A_B", "02", "T");
    goods("G3", "6903", "ZGXX", "01", "T");
    goods("G4", "6904", "ZGTY", "01", "F"); // not enabled
    goods("G5", "zgs", "ZGSQ", "03", "T"); // its bar code is initials of others too
    // Names are Chinese, so mc is read as UTF-8, while codes and initials are plain ASCII.
    auto coded = [&](const char* table, const char* bm, const char* mc, const char* jp) {
        db().insertRow(QString::fromLatin1(table), {{QStringLiteral("BM"), QString::fromLatin1(bm)},
                                                    {QStringLiteral("MC"), QString::fromUtf8(mc)},
                                                    {QStringLiteral("JP"), QString::fromLatin1(jp)}});
    };
    coded("BM_YS", "01", "黑色", "HS");
    coded("BM_YS", "02", "红色", "HONGS");
    coded("BM_WLDW", "C1", "张三公司", "ZSGS");
    coded("BM_WLDW", "C2", "李四公司", "LSGS");
    coded("BM_WLDW", "C3", "百分%店", "BF%D");

    // The lookup is held by reference, so whatever a case names must live until the loop below
    // ends; this is why exact is declared before the table.
    struct Case {
        const CodeLookup& lookup;
        const char* text;
        LookupBy by;
        QStringList codes;
    };
    // A changed copy: without initials columns only the equal code or bar code is left, so "6903"
    // still finds G3 while "zg" finds nothing.
    CodeLookup exact = goodsLookup();
    exact.initialsColumns.clear();
    const auto list = [](std::initializer_list<const char*> codes) {
        QStringList out;
        for (const char* c : codes)
            out << QString::fromLatin1(c);
        return out;
    };
    // As a wildcard "_" would match every good with initials, but taken literally it is only in
    // A_B, hence G2 alone. "%" is in no good's initials but is in partner C3's BF%D. "hs" finds
    // colour 01 only, because HONGS has no H directly before an S.
    const Case cases[] = {
        {goodsLookup(), "zg", LookupBy::Typed, list({"G3", "G1", "G5"})}, // lower case; by category, then code
        {goodsLookup(), "6902", LookupBy::Typed, list({"G2"})},      // bar code
        {goodsLookup(), "G1", LookupBy::Typed, list({"G1"})},
        {goodsLookup(), "_", LookupBy::Typed, list({"G2"})},        // a character, no wildcard
        {goodsLookup(), "%", LookupBy::Typed, {}},
        {goodsLookup(), "zgs", LookupBy::Typed, list({"G1", "G5"})}, // bar code and initials: once
        {goodsLookup(), "GXX", LookupBy::Typed, list({"G3"})},       // three letters or more, any case
        {goodsLookup(), "ZGT", LookupBy::Typed, {}},                  // not enabled
        {exact, "6903", LookupBy::Typed, list({"G3"})},
        {exact, "zg", LookupBy::Typed, {}},
        {goodsLookup(), "G1", LookupBy::Code, list({"G1"})},
        {goodsLookup(), "6901", LookupBy::Code, {}},                 // a picker hands back codes only
        {goodsLookup(), "G4", LookupBy::Code, {}},
        {colourLookup(), "红", LookupBy::Typed, list({"02"})},       // by name
        {colourLookup(), "hs", LookupBy::Typed, list({"01"})},
        {partnerLookup(), "gs", LookupBy::Typed, list({"C1", "C2"})},
        {partnerLookup(), "%", LookupBy::Typed, list({"C3"})},
        {partnerLookup(), "C2", LookupBy::Code, list({"C2"})},
    };
    for (const Case& c : cases) {
        // Names the table and the text in a failure message, since all cases share the one
        // EXPECT_EQ below.
        SCOPED_TRACE(std::string(c.lookup.table.toStdString()) + " " + c.text);
        RecordSet matches;
        openLookupMatches(db(), matches, c.lookup, QString::fromUtf8(c.text), c.by);
        QStringList codes;
        for (int r = 0; r < matches.rowCount(); ++r)
            codes << matches.row(r).text(QStringLiteral("BM"));
        EXPECT_EQ(codes, c.codes);
    }
    // G3 has the lower category, so a first row taken in the picker's order of category and code
    // would be G3, not G1.
    EXPECT_EQ(firstEnabledRow(db(), QStringLiteral("BM_SP"))->code, QStringLiteral("G1"));
    EXPECT_EQ(getCodeByName(db(), QStringLiteral("BM_YS"), QStringLiteral("红色")), QStringLiteral("02"));
    EXPECT_TRUE(getCodeByName(db(), QStringLiteral("BM_YS"), QStringLiteral("白色")).isEmpty());
    // A sort order that carries a second statement must end in a DbError. The text C1 is a
    // partner's code, so with the usual order this same call would find a row.
    CodeLookup bad = partnerLookup();
    bad.orderBy = QStringLiteral("BM; drop table BM_SP");
    RecordSet none;
    EXPECT_THROW(openLookupMatches(db(), none, bad, QStringLiteral("C1"), LookupBy::Typed), db::DbError);
}

// A typed text finds the same goods as the one OR over every goods row,
// whether its trigrams are rare or shared by thousands of goods (a brand's
// initials), in any case, with the like's own characters taken as they are.
TEST_P(GoodsLookupsTest, TypedGoodsTextFindsWhatTheLikeFinds)
{
    db::Database& d = db();
    d.exec(QStringLiteral("delete from BM_SP"));
    // Both spellings build the same 2500 goods. Row 1234, for example, becomes G1234 with bar code
    // 691234, initials HWSJ1234 and category 02 (1234 % 7 = 2). Every fiftieth row is not enabled,
    // which leaves 2450 that may be found.
    const QString many = d.dialect().isSqlite()
        ? QStringLiteral("with recursive N(I) as (select 1 union all select I+1 from N where I<2500) "
                         "insert into BM_SP(BM,MC,TM,JP,LB,QY_FLAG) select printf('G%04d',I),'货'||I,'69'||I,"
                         "'HWSJ'||I,printf('%02d',I%7),case when I%50=0 then 'F' else 'T' end from N")
        : QStringLiteral("insert into BM_SP(BM,MC,TM,JP,LB,QY_FLAG) select 'G'||lpad(I::text,4,'0'),'货'||I,'69'||I,"
                         "'HWSJ'||I,lpad((I%7)::text,2,'0'),case when I%50=0 then 'F' else 'T' end "
                         "from generate_series(1,2500) I");
    d.exec(many);
    // X1 has as its bar code a text that is also part of other goods' initials, and has both like
    // characters in its own initials. X2 has initials in mixed case.
    d.exec(QStringLiteral("insert into BM_SP(BM,MC,TM,JP,LB,QY_FLAG) values('X1','甲','hwsj12','A_B%C','01','T'),"
                          "('X2','乙','X9','hwsJ1234x','01','T')"));
    // The plain query that sets the expected result: equal bar code, equal code or initials
    // containing the text, enabled rows only. It sorts by LB and BM because the lists are compared
    // in order.
    const QString oneOr = QStringLiteral("select BM from BM_SP where (TM=? or BM=? or ") + d.dialect().likeCi(QStringLiteral("JP"))
        + QStringLiteral(") and QY_FLAG='T' order by LB,BM");
    // "hwsj" is shared by 2451 enabled goods, the 2450 generated ones and X2. "HWSJ1234" is in
    // two, X2 in category 01 and then G1234 in category 02. "_b%" is only in X1, and "X9" and
    // "G0007" are found by bar code and by code.
    for (const char* text : {"hwsj", "HWSJ1234", "hwsj12", "sj12", "wsj2499", "1234", "sj1", "_b%", "X9", "zzz", "G0007"}) {
        SCOPED_TRACE(text);
        const QString t = QString::fromLatin1(text);
        QStringList expected;
        // The values follow the order of the placeholders: bar code, code, then the pattern for
        // the initials.
        db::Query q = d.query(oneOr, {t, t, db::Dialect::likePattern(t, db::LikeMatch::Contains)});
        while (q.next())
            expected << q.value(0).toString();
        RecordSet matches;
        openLookupMatches(d, matches, goodsLookup(), t, LookupBy::Typed);
        QStringList codes;
        for (int r = 0; r < matches.rowCount(); ++r)
            codes << matches.row(r).text(QStringLiteral("BM"));
        EXPECT_EQ(codes, expected);
        // Two empty lists would compare equal, so every text but "zzz" must find something for the
        // comparison to mean anything.
        EXPECT_FALSE(expected.isEmpty() && QByteArray(text) != "zzz");
    }
}

TEST_P(GoodsLookupsTest, PartnerAndGoodsSearches)
{
    db().exec(QStringLiteral("delete from BM_WLDW"));
    db().exec(QStringLiteral("delete from BM_SP"));
    // The apostrophes in the name check that a quote in the data or the typed text does not break
    // the statement.
    db().insertRow(QStringLiteral("BM_WLDW"), {{QStringLiteral("BM"), QStringLiteral("1001")},
                                               {QStringLiteral("MC"), QStringLiteral("O'Brien's 商行")},
                                               {QStringLiteral("DWLX"), 1}});
    // Matches "o'brien" as well, but its DWLX is 2, so a search for type 1 must leave it out.
    db().insertRow(QStringLiteral("BM_WLDW"), {{QStringLiteral("BM"), QStringLiteral("2001")},
                                               {QStringLiteral("MC"), QStringLiteral("O'Brien's 客户")},
                                               {QStringLiteral("DWLX"), 2}});
    db().insertRow(QStringLiteral("BM_WLDW"), {{QStringLiteral("BM"), QStringLiteral("1002")},
                                               {QStringLiteral("DH"), QStringLiteral("100%")},
                                               {QStringLiteral("DWLX"), 1}});
    EXPECT_EQ(codes(openPartnerSearch(db(), QStringLiteral("名称"), QStringLiteral("o'brien"), 1)),
              QStringList{QStringLiteral("1001")});
    // Only 1002 has a percent sign, and it is in DH, so this search has to look beyond the name
    // and take the sign literally.
    EXPECT_EQ(codes(openPartnerSearch(db(), QStringLiteral("全部"), QStringLiteral("%"), 1)),
              QStringList{QStringLiteral("1002")});
    // An empty text sets no condition besides the type: 1001 and 1002 are listed, 2001 is not.
    EXPECT_EQ(codes(openPartnerSearch(db(), QStringLiteral("全部"), QString(), 1)).size(), 2);

    // Codes are padded to three digits, SP001 to SP060, so that "sp06" fits SP060 alone and not
    // SP006. Sixty rows must stay at least GoodsSearchLimit, or the size check below could not
    // hold.
    for (int i = 1; i <= 60; ++i)
        db().insertRow(QStringLiteral("BM_SP"), {{QStringLiteral("BM"), QStringLiteral("SP%1").arg(i, 3, 10, QChar(u'0'))},
                                                 {QStringLiteral("MC"), QStringLiteral("商品")}});
    EXPECT_EQ(codes(searchGoods(db(), QStringLiteral("全部"), QString())).size(), GoodsSearchLimit);
    EXPECT_EQ(codes(searchGoods(db(), QStringLiteral("编码"), QStringLiteral("sp06"))),
              QStringList{QStringLiteral("SP060")});
}

// The TEST_P cases above run only through this instantiation, which gives them their database
// parameter.
LC_INSTANTIATE_DB_TESTS(GoodsLookupsTest);

} // namespace
