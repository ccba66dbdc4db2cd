// The partner analysis and the receipts and payments reports on both
// databases over a partner with every bill that moves money or its
// accounts: the analysis's rows and closing balances agree with the
// partner's four balances, before and after the range, with and without the
// year of an opening bill; the partner kinds the operator may not see stay
// out; the summary, the detail by method and the bill-by-bill analysis agree
// with one another and follow their filters.
#include "MoneyFixture.h"

#include "core/LoginState.h"
#include "core/RecordSet.h"
#include "reports/MoneyReports.h"
#include "reports/ReportEngine.h"
#include "support/TestDatabase.h"
#include "support/TestHelpers.h"

#include <memory>
#include <vector>

using namespace lc;
using namespace lc::reports;

namespace {

class MoneyReportsTest : public lc::test::AccountSetTest {
protected:
    void SetUp() override
    {
        AccountSetTest::SetUp();
        if (IsSkipped())
            return;
        lc::test::loginAsAdmin(state, QDate(2024, 3, 31));
        lc::test::seedMoney(db());
    }

    static QString cell(RecordSet& set, int row, const QString& field)
    {
        const QVariant v = set.row(row).value(field);
        return v.isNull() ? QString() : Decimal::fromVariant(v).normalized().toString();
    }

    // The row's non-empty figures as "field=value".
    static QString figures(RecordSet& set, int row)
    {
        QStringList cells;
        for (const char* f : {"YS_ZJ", "YS_JS", "YS_YE", "YF_ZJ", "YF_JS", "YF_YE", "US_ZJ", "US_JS", "US_YE", "UF_ZJ",
                              "UF_JS", "UF_YE", "BDWJS"}) {
            const QString v = cell(set, row, QLatin1String(f));
            if (!v.isEmpty())
                cells << QLatin1String(f) + QLatin1Char('=') + v;
        }
        return cells.join(QLatin1Char(' '));
    }

    static QString kinds(RecordSet& set)
    {
        QStringList l;
        for (int r = 0; r < set.rowCount(); ++r)
            l << set.row(r).value(QStringLiteral("ID")).toString();
        return l.join(QLatin1Char(','));
    }

    QStringList storedBalances(const char* partner = "P1")
    {
        db::Query q = db().query(QStringLiteral("select YINSYE,YINFYE,YUSYE,YUFYE from BM_WLDW where BM=?"),
                                 {QString::fromLatin1(partner)});
        EXPECT_TRUE(q.next());
        QStringList l;
        for (const char* c : {"YINSYE", "YINFYE", "YUSYE", "YUFYE"})
            l << q.decimal(QLatin1String(c)).normalized().toString();
        return l;
    }

    static QStringList closing(RecordSet& set)
    {
        const int last = set.rowCount() - 1;
        return {cell(set, last, QStringLiteral("YS_YE")), cell(set, last, QStringLiteral("YF_YE")),
                cell(set, last, QStringLiteral("US_YE")), cell(set, last, QStringLiteral("UF_YE"))};
    }

    bool analyse(const QDate& from, const QDate& to, const QString& partner, Decimal* net = nullptr,
                 QString* error = nullptr)
    {
        return openPartnerAnalysis(db(), state, {from, to, partner}, QDate(2024, 3, 31), result, net, error);
    }

    LoginState state;
    RecordSet result;
};

TEST_P(MoneyReportsTest, PartnerAnalysisRebuildsTheFourBalances)
{
    Decimal net;
    ASSERT_TRUE(analyse(QDate(2024, 3, 1), QDate(2024, 3, 31), QStringLiteral("P1"), &net));
    // The opening row, every March bill in date and kind order, the
    // unapproved receipt and the order without an advance left out, the
    // prepaid expense not a partner bill; then the period and cumulative rows.
    EXPECT_EQ(kinds(result), QStringLiteral(",T1,S1,X1,K1,K2,F1,F2,H1,H2,C1,I1,E1,W1,D1,O1,,"));
    const int n = result.rowCount();
    EXPECT_EQ(result.row(0).value(QStringLiteral("LX")).toString(), QStringLiteral("期初发生额及余额"));
    EXPECT_TRUE(result.row(0).value(QStringLiteral("RQ")).isNull());
    // Q1's four kinds of amount and February's purchase receipt.
    EXPECT_EQ(figures(result, 0), QStringLiteral("YS_ZJ=100 YS_YE=100 YF_ZJ=350 YF_JS=100 YF_YE=250 US_ZJ=20 US_YE=20 "
                                                 "UF_ZJ=10 UF_YE=10"));
    EXPECT_EQ(result.row(n - 2).value(QStringLiteral("LX")).toString(), QStringLiteral("本期发生额"));
    EXPECT_EQ(result.row(n - 1).value(QStringLiteral("LX")).toString(), QStringLiteral("累计发生额及余额"));
    EXPECT_EQ(closing(result), storedBalances());
    EXPECT_EQ(net.normalized().toString(), QStringLiteral("-101")); // 320 - 175 - 329 + 83

    struct Case {
        const char* id;
        const char* figures;
    } cases[] = {
        // A sale: its day only, the settled part off the receivable, its
        // remainder unsettled.
        {"S1", "YS_ZJ=500 YS_JS=200 YS_YE=430 BDWJS=300"},
        {"X1", "YF_ZJ=60 YF_JS=60 YF_YE=250"},
        // An advance receipt opens advance received and stays unsettled;
        // an allocation receipt lowers receivable and advance paid.
        {"K1", "US_ZJ=80 US_YE=100 BDWJS=80"},
        {"K2", "YS_JS=120 YS_YE=310 UF_JS=30 UF_YE=-20"},
        {"F2", "YF_JS=90 YF_YE=160"},
        // Write-offs by kind: advance received against receivable, then
        // receivable against payable.
        {"H1", "YS_JS=15 YS_YE=295 US_JS=15 US_YE=85"},
        {"H2", "YS_JS=5 YS_YE=290 YF_JS=5 YF_YE=155"},
        {"C1", "US_ZJ=200 US_YE=285"},
        {"D1", "UF_ZJ=33 UF_YE=83 BDWJS=33"},
    };
    for (const Case& c : cases) {
        int row = -1;
        for (int r = 0; r < n; ++r)
            if (result.row(r).value(QStringLiteral("ID")).toString() == QLatin1String(c.id))
                row = r;
        ASSERT_GE(row, 0) << c.id;
        EXPECT_EQ(figures(result, row), QLatin1String(c.figures)) << c.id;
    }
    const int s1 = 2;
    EXPECT_EQ(result.row(s1).value(QStringLiteral("RQ")).toDateTime(), QDateTime(QDate(2024, 3, 3), QTime(0, 0)));
    EXPECT_EQ(figures(result, n - 2), QStringLiteral("YS_ZJ=615 YS_JS=395 YF_ZJ=85 YF_JS=160 US_ZJ=324 US_JS=15 "
                                                     "UF_ZJ=103 UF_JS=30"));
}

TEST_P(MoneyReportsTest, TheRangeSplitsTheOpeningRowAndTheYearBindsIt)
{
    // From the 6th: the bills before it fold into the opening row, the
    // closing stays the same.
    ASSERT_TRUE(analyse(QDate(2024, 3, 6), QDate(2024, 3, 31), QStringLiteral("P1")));
    EXPECT_EQ(kinds(result), QStringLiteral(",K2,F1,F2,H1,H2,C1,I1,E1,W1,D1,O1,,"));
    EXPECT_EQ(cell(result, 0, QStringLiteral("YS_YE")), QStringLiteral("430"));
    EXPECT_EQ(closing(result), storedBalances());

    // 2024 has an opening bill: a range from 2023 is refused.
    QString error;
    EXPECT_FALSE(analyse(QDate(2023, 12, 1), QDate(2024, 3, 31), QStringLiteral("P1"), nullptr, &error));
    EXPECT_EQ(error, QStringLiteral("日期范围不能跨年度！"));
    EXPECT_EQ(result.rowCount(), 0);

    // 2025 has none: everything since the start of the books is opening, and
    // a range from 2024 is accepted.
    ASSERT_TRUE(analyse(QDate(2025, 1, 1), QDate(2025, 1, 31), QStringLiteral("P1")));
    EXPECT_EQ(kinds(result), QStringLiteral(",,"));
    EXPECT_EQ(closing(result), storedBalances());
    ASSERT_TRUE(analyse(QDate(2024, 12, 1), QDate(2025, 1, 31), QStringLiteral("P1")));

    // A partner code that names no partner: the three closing rows alone.
    ASSERT_TRUE(analyse(QDate(2024, 3, 1), QDate(2024, 3, 31), QStringLiteral("NOONE")));
    EXPECT_EQ(kinds(result), QStringLiteral(",,"));
}

TEST_P(MoneyReportsTest, AllPartnersLeaveOutBillsWithoutPartnerAndKindsNotToBeSeen)
{
    auto yjs = [](int y) {
        return db::Values{{QStringLiteral("YJS"), lc::test::money(y)}, {QStringLiteral("XJS"), lc::test::money(0)},
                          {QStringLiteral("WJS"), lc::test::money(y)}};
    };
    // A supplier's receipt, a receipt and an income without partner.
    lc::test::addMoneyBill(db(), {"RKD", "R2", lc::test::moneyDay(3, 20), yjs(70), {}, "P2"});
    lc::test::addMoneyBill(db(), {"RKD", "R3", lc::test::moneyDay(3, 21), yjs(7), {}, nullptr});
    lc::test::addMoneyBill(db(), {"SRD", "I3", lc::test::moneyDay(3, 21),
                                  {{QStringLiteral("ZJE"), lc::test::money(9)}, {QStringLiteral("WJS"), lc::test::money(9)}},
                                  {}, nullptr});
    ASSERT_TRUE(analyse(QDate(2024, 3, 1), QDate(2024, 3, 31), QString()));
    EXPECT_TRUE(kinds(result).endsWith(QStringLiteral("D1,O1,R2,R3,,"))) << kinds(result).toStdString();

    // Without SEE_GHS the supplier's bills are not shown; with the right
    // (any right granted) they are.
    state.loginName = QStringLiteral("clerk");
    state.otherRights = QStringLiteral("'HY_SEE'");
    ASSERT_TRUE(analyse(QDate(2024, 3, 1), QDate(2024, 3, 31), QString()));
    EXPECT_TRUE(kinds(result).endsWith(QStringLiteral("D1,O1,R3,,"))) << kinds(result).toStdString();
    state.otherRights = QStringLiteral("'HY_SEE','SEE_GHS'");
    ASSERT_TRUE(analyse(QDate(2024, 3, 1), QDate(2024, 3, 31), QString()));
    EXPECT_TRUE(kinds(result).endsWith(QStringLiteral("R2,R3,,"))) << kinds(result).toStdString();
}

// --- Receipts and payments ---------------------------------------------------

class MoneyTotalsTest : public MoneyReportsTest {
protected:
    ReportFilters march(const lc::reports::MoneyPersons& persons = {QStringLiteral("%"), QStringLiteral("%"), QStringLiteral("%")},
                        const QString& method = QStringLiteral("%"))
    {
        ReportFilters f;
        f.from = QDate(2024, 3, 1);
        f.to = QDate(2024, 3, 31);
        f.grouping = QStringLiteral("经办人");
        addMoneyPersons(f, persons);
        f.values.insert(QStringLiteral("method"), method);
        return f;
    }

    RecordSet& run(const ReportDefinition& d, const ReportFilters& f)
    {
        sets.push_back(std::make_unique<RecordSet>());
        RecordSet& set = *sets.back();
        ReportEngine engine(db(), state);
        engine.prepareResult(d, set, f.grouping);
        QString error;
        EXPECT_TRUE(engine.run(d, f, set, &error)) << error.toStdString();
        return set;
    }
    std::vector<std::unique_ptr<RecordSet>> sets;

    // "key:column=value" for the non-empty amounts of each row.
    static QStringList rows(RecordSet& set, const QString& key, const QStringList& columns)
    {
        QStringList out;
        for (int r = 0; r < set.rowCount(); ++r) {
            QStringList cells{set.row(r).value(key).toString()};
            for (const QString& c : columns) {
                const QString v = cell(set, r, c);
                if (!v.isEmpty())
                    cells << c + QLatin1Char('=') + v;
            }
            out << cells.join(QLatin1Char(' '));
        }
        return out;
    }
};

TEST_P(MoneyTotalsTest, SummaryDetailAndAnalysisAgree)
{
    const QStringList amounts = {QStringLiteral("SK_XSD"), QStringLiteral("SK_SKD"), QStringLiteral("SK_CZD"),
                                 QStringLiteral("SK_HJ"),  QStringLiteral("FK_FKD"), QStringLiteral("FK_FSD"),
                                 QStringLiteral("FK_HJ"),  QStringLiteral("SFKJE")};
    RecordSet& summary = run(moneySummary(), march());
    // The totals row first, then the one handler; the unapproved receipt's
    // line never counts.
    EXPECT_EQ(rows(summary, QStringLiteral("MC"), amounts),
              QStringList({QStringLiteral("合  计 SK_XSD=200 SK_SKD=150 SK_CZD=200 SK_HJ=550 FK_FKD=90 FK_FSD=12 FK_HJ=102 SFKJE=448"),
                           QStringLiteral("张三 SK_XSD=200 SK_SKD=150 SK_CZD=200 SK_HJ=550 FK_FKD=90 FK_FSD=12 FK_HJ=102 SFKJE=448")}));

    // By method: a method used only on payments has a negative balance; the
    // totals are the summary's.
    RecordSet& byMethod = run(moneyByMethod(), march());
    EXPECT_EQ(rows(byMethod, QStringLiteral("BM"), amounts),
              QStringList({QStringLiteral(" SK_XSD=200 SK_SKD=150 SK_CZD=200 SK_HJ=550 FK_FKD=90 FK_FSD=12 FK_HJ=102 SFKJE=448"),
                           QStringLiteral("01 SK_XSD=150 SK_SKD=150 SK_CZD=200 SK_HJ=500 FK_FSD=12 FK_HJ=12 SFKJE=488"),
                           QStringLiteral("02 SK_XSD=50 SK_HJ=50 FK_FKD=90 FK_HJ=90 SFKJE=-40")}));

    // Bill by bill: a sale over two methods is one row; the totals row last.
    RecordSet& analysis = run(moneyAnalysis(), march());
    EXPECT_EQ(rows(analysis, QStringLiteral("ID"), {QStringLiteral("ZJ"), QStringLiteral("JS")}),
              QStringList({QStringLiteral("S1 ZJ=200"), QStringLiteral("K2 ZJ=150"), QStringLiteral("F2 JS=90"),
                           QStringLiteral("C1 ZJ=200"), QStringLiteral("P9 JS=12"), QStringLiteral(" ZJ=550 JS=102")}));
    EXPECT_EQ(analysis.row(5).value(QStringLiteral("LX")).toString(), QStringLiteral("合 计"));
    EXPECT_EQ(analysis.row(0).value(QStringLiteral("LX")).toString(), QStringLiteral("销售出库单"));
    EXPECT_EQ(analysis.row(0).value(QStringLiteral("DWMC")).toString(), QStringLiteral("单位P1"));
    EXPECT_TRUE(analysis.row(4).value(QStringLiteral("DWMC")).toString().isEmpty());
}

TEST_P(MoneyTotalsTest, AnalysisFollowsMethodKindAndPersons)
{
    const QStringList amounts = {QStringLiteral("ZJ"), QStringLiteral("JS")};
    // One method: only that method's line of the sale.
    RecordSet& bank = run(moneyAnalysis(), march({QStringLiteral("%"), QStringLiteral("%"), QStringLiteral("%")}, QStringLiteral("02")));
    EXPECT_EQ(rows(bank, QStringLiteral("ID"), amounts),
              QStringList({QStringLiteral("S1 ZJ=50"), QStringLiteral("F2 JS=90"), QStringLiteral(" ZJ=50 JS=90")}));
    // One kind.
    RecordSet& receipts = run(moneyAnalysis(QStringLiteral("SKD")), march());
    EXPECT_EQ(rows(receipts, QStringLiteral("ID"), amounts), QStringList({QStringLiteral("K2 ZJ=150"), QStringLiteral(" ZJ=150")}));
    // The maker and approver compare the names the bills store.
    db().exec(QStringLiteral("update SKD_ZB set ZDR=? where ID=?"), {QStringLiteral("王五"), QStringLiteral("K2")});
    RecordSet& byMaker = run(moneyAnalysis(), march({QStringLiteral("%"), QStringLiteral("张三"), QStringLiteral("李四")}));
    EXPECT_EQ(rows(byMaker, QStringLiteral("ID"), amounts).join(QLatin1Char(';')),
              QStringLiteral("S1 ZJ=200;F2 JS=90;C1 ZJ=200;P9 JS=12; ZJ=400 JS=102"));
    RecordSet& byHandler = run(moneyByMethod(), march({QStringLiteral("002"), QStringLiteral("%"), QStringLiteral("%")}));
    EXPECT_EQ(rows(byHandler, QStringLiteral("MC"), {QStringLiteral("SK_HJ")}), QStringList({QStringLiteral("合  计")}));
}

LC_INSTANTIATE_DB_TESTS(MoneyReportsTest);
LC_INSTANTIATE_DB_TESTS(MoneyTotalsTest);

} // namespace
