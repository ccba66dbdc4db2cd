// Statements over a million lines inside a transaction (year-end, data
// clearing, table transfer, store merge and upgrades run such statements in
// one transaction): an update of every voucher line, an insert of a whole
// goods list into a million-row stock. On SQLite such a statement's undo
// journal outgrows memory and moves to a temporary file. The million-line set
// is made once, by bulk statements, and every case leaves it as it found it.
#include "core/db/Database.h"
#include "core/db/Transaction.h"
#include "support/TestDatabase.h"

#include <memory>

using namespace lc;
using namespace lc::db;
using lc::test::TestAccountSet;

namespace {

constexpr int kLines = 1000000;
constexpr int kGoods = 100000;
constexpr int kAccessories = 90000; // goods without serials (SXBM 'P'); every tenth is a phone

class LargeStatementsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        set = std::make_unique<TestAccountSet>(DbKind::SQLite);
        Database& d = set->db();
        Transaction tr(d);
        d.exec(QStringLiteral("delete from JZPZ_MX"));
        d.exec(QStringLiteral("delete from KC_KCDTB"));
        d.exec(QStringLiteral("delete from BM_SP"));
        // 100,000 vouchers of ten lines. Codes of one width: the rows come
        // in the order of their keys, which keeps the set's making cheap.
        d.exec(QStringLiteral("insert into JZPZ_MX(ID,XH,ZY,KM1BM,KMBM,KMQC,JFJE,DFJE) "
                              "with recursive n(i) as (select 0 union all select i+1 from n where i<?) "
                              "select printf('PZ%06d',i/10),i%10+1,'摘要'||i,'1001','1001'||(i%97),'现金',i%1000,0 from n"),
               {kLines - 1});
        d.exec(QStringLiteral("insert into BM_SP(BM,MC,TM,LB,QY_FLAG,SXBM,JLDW,JJ) "
                              "with recursive n(i) as (select 1 union all select i+1 from n where i<?) "
                              "select printf('G%06d',i),'商品'||i,printf('69%011d',i),'01','T',"
                              "case when i%10=0 then 'S' else 'P' end,'个',i%500+3 from n"),
               {kGoods});
        // A million serials: a hundred of each phone (every tenth goods), so
        // that the accessories' rows fall between them all over the stock's key.
        d.exec(QStringLiteral("insert into KC_KCDTB(CKBM,SPBM,YSBM,CHKH,YSMC,KCSL,KCJE,CBJJ) "
                              "with recursive n(i) as (select 0 union all select i+1 from n where i<?) "
                              "select '01',printf('G%06d',(i/100+1)*10),'',printf('86%013d',i),'',1,3,3 from n"),
               {kLines - 1});
        tr.commit();
    }
    static void TearDownTestSuite() { set.reset(); }

    Database& db() { return set->db(); }
    static std::unique_ptr<TestAccountSet> set;
};

std::unique_ptr<TestAccountSet> LargeStatementsTest::set;

TEST_F(LargeStatementsTest, OneStatementOverAMillionLinesInsideATransaction)
{
    Transaction tr(db());
    db().insertRow(QStringLiteral("JZPZ_ZB"), {{QStringLiteral("ID"), QStringLiteral("NEW1")},
                                               {QStringLiteral("PZZ"), QStringLiteral("记")}});
    EXPECT_EQ(db().exec(QStringLiteral("update JZPZ_MX set ZY=?"), {QStringLiteral("年末结转")}), kLines);
    EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from JZPZ_MX where ZY=?"), {QStringLiteral("年末结转")})
                  .toInt(),
              kLines);
    tr.rollback();
    EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from JZPZ_ZB where ID='NEW1'")).toInt(), 0);
}

TEST_F(LargeStatementsTest, TheGoodsListInsertedIntoAMillionRowStock)
{
    Transaction tr(db());
    db().exec(QStringLiteral("update BM_SP set MC='手机' where BM='G000010'"));
    EXPECT_EQ(db().exec(QStringLiteral("insert into KC_KCDTB(CKBM,SPBM,YSBM,CHKH,YSMC,KCSL,KCJE,CBJJ) "
                                       "select '01',BM,'','','',5,5*JJ,JJ from BM_SP where SXBM='P'")),
              kAccessories);
    EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from KC_KCDTB")).toInt(), kLines + kAccessories);
    tr.rollback();
}

// A statement refused at its last line (the text there is no JSON) undoes
// its own rows from the journal in the temporary file and leaves the
// transaction's earlier write.
TEST_F(LargeStatementsTest, AStatementRefusedAtItsLastLineIsUndoneFromItsTemporaryJournal)
{
    Transaction tr(db());
    db().insertRow(QStringLiteral("JZPZ_ZB"), {{QStringLiteral("ID"), QStringLiteral("NEW2")}});
    EXPECT_THROW(db().exec(QStringLiteral("update JZPZ_MX set ZY=case when ID=? and XH=10 then json('{') else ? end"),
                           {QStringLiteral("PZ%1").arg(kLines / 10 - 1, 6, 10, QChar(u'0')), QStringLiteral("年末结转")}),
                 DbError);
    EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from JZPZ_MX where ZY=?"), {QStringLiteral("年末结转")}).toInt(), 0);
    EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from JZPZ_ZB where ID='NEW2'")).toInt(), 1);
    tr.rollback();
}

} // namespace
