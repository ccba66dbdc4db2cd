// Clearing tables by category and deleting unused goods, on both kinds: what
// is emptied, what stays, the refusals and the log.
#include "SessionFixture.h"

#include "accountset/DataClearing.h"

using namespace lc;
using namespace lc::accountset;
using lc::test::LoggedInSessionTest;

namespace {

class DataClearingTest : public LoggedInSessionTest {
protected:
    db::Database& main() { return dm->main(); }
    int count(const QString& table)
    {
        return main().scalar(QStringLiteral("select count(*) from ") + db::Dialect::checkedIdentifier(table)).toInt();
    }
    // Takes a snapshot of the row counts by table name, to compare with the state after a
    // clearing.
    QHash<QString, int> counts(const QList<DictionaryTable>& tables)
    {
        QHash<QString, int> c;
        for (const DictionaryTable& t : tables)
            c.insert(t.name, count(t.name));
        return c;
    }
    // Writes the goods row together with a price row. The price row must go when the goods are
    // deleted, yet must not itself count as a use of them.
    void addGoods(const QString& code, const QString& enabled)
    {
        main().insertRow(QStringLiteral("BM_SP"), {{QStringLiteral("BM"), code},
                                                   {QStringLiteral("MC"), QString(QStringLiteral("商品") + code)},
                                                   {QStringLiteral("QY_FLAG"), enabled}});
        main().insertRow(QStringLiteral("SP_PRICE"), {{QStringLiteral("CKBM"), QStringLiteral("01")},
                                                      {QStringLiteral("SPBM"), code},
                                                      {QStringLiteral("LSJ"), QStringLiteral("9.5")}});
    }
    QStringList goods()
    {
        QStringList list;
        db::Query q = main().query(QStringLiteral("select BM from BM_SP order by BM"));
        while (q.next())
            list << q.text(QStringLiteral("BM"));
        return list;
    }
    // scalar() gives the first row, so the descending order by ID makes it the newest entry.
    QString lastLog() { return main().scalar(QStringLiteral("select CONTENT from GG_LOG order by ID desc")).toString(); }
};

// Clears category 1 alone and compares the listed tables with their counts from before: those of
// category 1 must be empty, the others unchanged.
TEST_P(DataClearingTest, ClearingACategoryEmptiesItsTablesOnlyAndLogsThem)
{
    addGoods(QStringLiteral("G1"), QStringLiteral("T"));
    // Gives a table that will not be ticked a row to lose; without it, a clearing that went too
    // far could pass unnoticed here.
    main().insertRow(QStringLiteral("KC_KCDTB"), {{QStringLiteral("CKBM"), QStringLiteral("01")},
                                                  {QStringLiteral("SPBM"), QStringLiteral("G1")},
                                                  {QStringLiteral("YSBM"), QStringLiteral("")},
                                                  {QStringLiteral("CHKH"), QStringLiteral("")},
                                                  {QStringLiteral("KCSL"), 3}});
    const QList<DictionaryTable> listed = listDictionaryTables(main(), TableListKind::Clearing);
    for (const DictionaryTable& t : listed)
        EXPECT_NE(t.category, 5) << t.name.toStdString(); // the dictionary and system variables are never listed
    const QHash<QString, int> before = counts(listed);
    ASSERT_GT(before.value(QStringLiteral("BM_SP")), 0);

    DataClearing clearing(main(), dm->state(), ui);
    TableChoice choice(listed);
    clearing.categoryClicked(choice, 1, true); // 基础数据 warns first
    EXPECT_EQ(ui.lastText(), QStringLiteral("建议非特殊情况不要选择[基础数据]项,否则会大大增加您建账的工作量！"));
    // Ticking a category and unticking it again must leave nothing of it behind in the choice. A
    // leftover tick would show in the counts compared below.
    clearing.categoryClicked(choice, 3, true);
    clearing.categoryClicked(choice, 3, false);
    const QStringList ticked = choice.tickedTables();
    ASSERT_TRUE(ticked.contains(QStringLiteral("BM_SP")));
    ASSERT_FALSE(ticked.contains(QStringLiteral("KC_KCDTB")));

    ui.answerNo();  // no backup
    ui.answerYes(); // 您确信要清理吗?
    int steps = 0;
    // The backup was declined, so no backup callback is needed and an empty one is passed. The
    // progress callback keeps the last step reported, which must equal the number of ticked
    // tables: one step for each.
    EXPECT_TRUE(clearing.clear(ticked, {}, [&steps](int done, int total) { steps = done; EXPECT_LE(done, total); }));
    EXPECT_EQ(ui.lastText(), QStringLiteral("账套数据清理成功！"));
    EXPECT_EQ(steps, ticked.size());
    for (const DictionaryTable& t : listed) {
        // GG_LOG is left out of the comparison because the clearing writes its own entries there.
        if (t.category == 1) {
            EXPECT_EQ(count(t.name), 0) << t.name.toStdString();
        } else if (t.name != QLatin1String("GG_LOG")) {
            EXPECT_EQ(count(t.name), before.value(t.name)) << t.name.toStdString();
        }
    }
    EXPECT_GT(count(QStringLiteral("GG_XTBL")), 0);
    // The log names every table emptied, over as many entries as it takes.
    QString logged;
    db::Query q = main().query(QStringLiteral("select CONTENT from GG_LOG where CONTENT like ?"),
                               {QStringLiteral("账套数据清理：%")});
    // The prefix "账套数据清理：" is 7 characters long, so mid(7) turns "账套数据清理：BM_SP" into "BM_SP". The
    // comma added after each entry keeps its last name apart from the first name of the next one.
    // The split then compares whole names, so a longer name that merely contains a ticked one does
    // not count.
    while (q.next())
        logged += q.value(0).toString().mid(7) + u',';
    for (const QString& t : ticked)
        EXPECT_TRUE(logged.split(u',').contains(t)) << t.toStdString();
}

// Goes through the refusals in the order the checks are made, with one goods row that has to
// survive them, and ends with a clearing that succeeds.
TEST_P(DataClearingTest, RefusalsLeaveEveryTableAsItWas)
{
    addGoods(QStringLiteral("G1"), QStringLiteral("T"));
    DataClearing clearing(main(), dm->state(), ui);
    const QStringList goodsOnly{QStringLiteral("BM_SP")};

    // An enabled set is refused before the right is checked or anything asked.
    dm->state().otherRights.clear();
    // Both reasons to refuse hold at once here, so the single text shown tells which check comes
    // first.
    dm->state().loginName = QStringLiteral("clerk");
    main().exec(QStringLiteral("update GG_XTBL set QYBJ='T'"));
    EXPECT_FALSE(clearing.clear(goodsOnly, {}));
    EXPECT_EQ(ui.texts(), QStringList{QStringLiteral("该账套已启用，不能再执行数据清理操作！")});
    // The set is put back to not enabled, so that the next refusal can only come from the missing
    // right.
    main().exec(QStringLiteral("update GG_XTBL set QYBJ='F'"));

    // Without the right SJQL.
    ui.clear();
    EXPECT_FALSE(clearing.clear(goodsOnly, {}));
    // Exactly one text, and a message rather than a question: the user is not asked about a backup
    // he could not use.
    ASSERT_EQ(ui.shown().size(), 1);
    EXPECT_EQ(ui.shown().first().kind, test::ShownText::Message);
    // otherRights stays empty from here on; this login name passes the check without it.
    dm->state().loginName = QStringLiteral("admin");

    // Tables the clearing list does not hold, and names that are no tables.
    for (const char* name : {"GG_XTBL", "GG_TB_ZB", "BM_SP;delete from GG_QX", "NO_SUCH"}) {
        // No answers are queued for these names. The text repeats the name as it was given,
        // including the one with a second statement in it.
        ui.clear();
        EXPECT_FALSE(clearing.clear({QString::fromLatin1(name)}, {}));
        EXPECT_EQ(ui.lastText(), QStringLiteral("表[%1]不能清理！").arg(QLatin1String(name)));
    }

    // The backup is wanted but not made: nothing is cleared.
    ui.clear();
    ui.answerYes();
    bool offered = false;
    // The comma expression sets offered and then returns false, which stands for a backup window
    // left without a backup.
    EXPECT_FALSE(clearing.clear(goodsOnly, [&offered] { return offered = true, false; }));
    EXPECT_TRUE(offered);
    EXPECT_EQ(ui.lastText(), QStringLiteral("数据没有备份，清理已取消！"));
    // The final question answered No.
    ui.answerYes();
    // The Yes is used up by the backup question, and the callback reports a backup made; the No
    // then meets the final question.
    ui.answerNo();
    EXPECT_FALSE(clearing.clear(goodsOnly, [] { return true; }));
    EXPECT_EQ(count(QStringLiteral("BM_SP")), 1);
    EXPECT_EQ(count(QStringLiteral("GG_XTBL")), 1);
    // No answer is left over, which shows that the questions they were queued for were really
    // asked.
    EXPECT_EQ(ui.pendingAnswers(), 0);

    // A made backup lets the clearing go on.
    ui.answerYes(2);
    EXPECT_TRUE(clearing.clear(goodsOnly, [] { return true; }));
    EXPECT_EQ(count(QStringLiteral("BM_SP")), 0);
    EXPECT_EQ(lastLog(), QStringLiteral("账套数据清理：BM_SP"));
}

// Sets up four goods, of which one is both disabled and unused: UNUSED. INLINE stands in a
// document line, INSTOCK in the stock table, and ENABLED is kept by its flag alone.
TEST_P(DataClearingTest, UnusedDisabledGoodsGoWithTheirSatelliteRowsUsedOnesStay)
{
    addGoods(QStringLiteral("UNUSED"), QStringLiteral("F"));
    addGoods(QStringLiteral("INLINE"), QStringLiteral("F"));
    addGoods(QStringLiteral("INSTOCK"), QStringLiteral("F"));
    addGoods(QStringLiteral("ENABLED"), QStringLiteral("T"));
    // This row names UNUSED but is no use of it; it has to be deleted with the goods.
    main().insertRow(QStringLiteral("SP_TMDY"), {{QStringLiteral("ID"), QStringLiteral("000")},
                                                 {QStringLiteral("XH"), 1},
                                                 {QStringLiteral("SPBM"), QStringLiteral("UNUSED")}});
    main().insertRow(QStringLiteral("QCKCD_MX"), {{QStringLiteral("ID"), QStringLiteral("QC1")},
                                                  {QStringLiteral("XH"), 1},
                                                  {QStringLiteral("SPBM"), QStringLiteral("INLINE")}});
    // No quantity is given: the row alone is enough to make INSTOCK count as used.
    main().insertRow(QStringLiteral("KC_KCDTB"), {{QStringLiteral("CKBM"), QStringLiteral("01")},
                                                  {QStringLiteral("SPBM"), QStringLiteral("INSTOCK")},
                                                  {QStringLiteral("YSBM"), QStringLiteral("")},
                                                  {QStringLiteral("CHKH"), QStringLiteral("")}});

    DataClearing clearing(main(), dm->state(), ui);
    // The tables whose rows count as use. SP_PRICE must not be among them, since addGoods() gives
    // each goods a price and nothing could then be deleted.
    const QStringList useTables = clearing.goodsUseTables();
    EXPECT_TRUE(useTables.contains(QStringLiteral("QCKCD_MX"))) << useTables.join(u',').toStdString();
    EXPECT_TRUE(useTables.contains(QStringLiteral("KC_KCDTB")));
    EXPECT_FALSE(useTables.contains(QStringLiteral("SP_PRICE")));

    ui.answerNo();
    // -1 means that nothing was carried out, as after a No; otherwise the result is the number of
    // goods deleted.
    EXPECT_EQ(clearing.deleteUnusedGoods(), -1);
    EXPECT_EQ(goods().size(), 4);

    ui.answerYes();
    EXPECT_EQ(clearing.deleteUnusedGoods(), 1);
    EXPECT_EQ(goods(), (QStringList{QStringLiteral("ENABLED"), QStringLiteral("INLINE"), QStringLiteral("INSTOCK")}));
    EXPECT_EQ(main().scalar(QStringLiteral("select count(*) from SP_PRICE where SPBM=?"), {QStringLiteral("UNUSED")}).toInt(), 0);
    EXPECT_EQ(main().scalar(QStringLiteral("select count(*) from SP_TMDY where SPBM=?"), {QStringLiteral("UNUSED")}).toInt(), 0);
    // Four prices were written, one for each goods, and only that of UNUSED is gone.
    EXPECT_EQ(count(QStringLiteral("SP_PRICE")), 3);
    EXPECT_EQ(lastLog(), QStringLiteral("删除未启用且未使用的商品资料1条"));

    // Without the right nothing is asked or deleted.
    dm->state().loginName = QStringLiteral("clerk");
    dm->state().otherRights.clear();
    // With its document line deleted, INLINE is now disabled and unused. It would go if the right
    // were not checked, so the count of 3 proves the refusal.
    main().exec(QStringLiteral("delete from QCKCD_MX"));
    EXPECT_EQ(clearing.deleteUnusedGoods(), -1);
    EXPECT_EQ(goods().size(), 3);
}

LC_INSTANTIATE_DB_TESTS(DataClearingTest);

} // namespace
