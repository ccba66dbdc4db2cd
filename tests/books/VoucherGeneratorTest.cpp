// Voucher generation on both databases: the exact vouchers of every kind from
// approved bill rows, and of a purchase, a sales, a stock and a settlement
// kind from bills approved through their own services; the refusals, one
// transaction per kind, two stations' runs at once, the serial limit and the
// un-make by date and kind (also while another station's run commits).
#include "bills/BillController.h"
#include "bills/PurchaseReceipt.h"
#include "bills/PurchaseReturn.h"
#include "bills/SalesBills.h"
#include "books/VoucherGenerator.h"
#include "core/LoginState.h"
#include "core/db/Transaction.h"
#include "settlement/OtherBills.h"
#include "stock/StockBills.h"
#include "support/ScriptedInteraction.h"
#include "support/SeedRows.h"
#include "support/Stations.h"
#include "support/TestDatabase.h"
#include "support/TestHelpers.h"

#include <atomic>
#include <cstdio>
#include <memory>
#include <vector>
#include <chrono>
#include <thread>

using namespace lc;
using namespace lc::books;
using lc::test::dv;

namespace {

// The fixtures and expected texts hold Chinese, so their literals are decoded as UTF-8. Plain
// codes and column names go through fromLatin1 or QStringLiteral elsewhere; a Chinese text passed
// that way through fromLatin1 would come out as one wrong character per byte.
QString qt(const char* t)
{
    return QString::fromUtf8(t);
}

// Day on which the tests make their vouchers. The prefix below repeats it as 240312, so the two
// constants have to change together, or num() would expect numbers of another day.
const QDate makeDate(2024, 3, 12);
const QString prefix = QStringLiteral("2403120019"); // yymmdd, operator 001, bills

// Builds the full voucher number expected for a serial: num("00001") is 240312001900001. Nothing
// is padded here, so callers write all five digits themselves; the serial test passes six on
// purpose.
QString num(const char* serial)
{
    return prefix + QString::fromLatin1(serial);
}

class VoucherGeneratorTest : public lc::test::AccountSetTest {
public:
    // Gives the account set the two warehouses that the bill rows name. The expected stock
    // accounts end in their codes, 124301 for warehouse 01 and 124302 for warehouse 02.
    void SetUp() override
    {
        AccountSetTest::SetUp();
        // A skip raised in the base SetUp only returns from that function, so without this check
        // the inserts below would still run for a test that is being skipped.
        if (IsSkipped())
            return;
        lc::test::addWarehouse(db(), QStringLiteral("01"), qt("总店"));
        lc::test::addWarehouse(db(), QStringLiteral("02"), qt("东门店"));
    }

    // Public here because the lambdas of the case tables call it through a plain
    // VoucherGeneratorTest reference. The classes TEST_P derives could not reach a protected
    // member that way.
    db::Database& db() { return AccountSetTest::db(); }

    // The default operator 001 is the one in the number prefix, so num() matches what this
    // generator stamps. Another code, such as 002 in the two-station test, numbers in a series of
    // its own. With ClosedPeriod::none() no date is refused as belonging to a closed period.
    VoucherGenerator generator(db::Database& d, const char* op = "001")
    {
        return VoucherGenerator(d, QString::fromLatin1(op), qt("张三"), ClosedPeriod::none());
    }

    // An approved bill row of the kind: ID, RQ (the make date unless given), SH 'T'.
    void bill(const char* kind, const char* id, db::Values more, const QDateTime& rq = QDateTime(makeDate, QTime(0, 0)))
    {
        // These four columns are set for each bill, so `more` should bring only others. A test
        // that needs another SH inserts its row directly, as the selection test does for its bill
        // L4.
        db::Values v{{QStringLiteral("ID"), QString::fromLatin1(id)}, {QStringLiteral("RQ"), rq},
                     {QStringLiteral("SH"), QStringLiteral("T")}, {QStringLiteral("ZY"), qt("摘要")}};
        v += more;
        db().insertRow(QString::fromLatin1(kind) + QStringLiteral("_ZB"), v);
    }

    // Adds one row of money paid or received for a bill. The account goes into both KM1BM and
    // KMBM, so this fits accounts of a single level such as 1001 or 1002; accountRow takes a path
    // with a second level.
    void settlementRow(const char* kind, const char* id, int xh, const char* amount, const char* account = "1001",
                       const char* name = "现金")
    {
        db().insertRow(QString::fromLatin1(kind) + QStringLiteral("_JS"),
                       {{QStringLiteral("ID"), QString::fromLatin1(id)}, {QStringLiteral("XH"), xh},
                        {QStringLiteral("KM1BM"), QString::fromLatin1(account)},
                        {QStringLiteral("KMBM"), QString::fromLatin1(account)}, {QStringLiteral("KMQC"), qt(name)},
                        {QStringLiteral("JSJE"), dv(amount)}});
    }

    // A row of a detail or settlement table naming an account of the chart
    // by its path ("5502,550202"), with its amount in `column`.
    void accountRow(const QString& table, const char* id, int xh, const char* path, const char* fullName,
                    const char* column, const char* amount, db::Values more = {})
    {
        // The first level fills KM1BM and the last one KMBM: "5502,550202" gives 5502 and 550202,
        // while "5601" gives 5601 in both.
        const QStringList levels = QString::fromLatin1(path).split(u',');
        db::Values v{{QStringLiteral("ID"), QString::fromLatin1(id)}, {QStringLiteral("XH"), xh},
                     {QStringLiteral("KM1BM"), levels.value(0)}, {QStringLiteral("KMBM"), levels.last()},
                     {QStringLiteral("KMQC"), qt(fullName)}, {QString::fromLatin1(column), dv(amount)}};
        // KM2BM is left out for an account of one level, which then shows as an empty part in the
        // voucher text, as in "5601// 5601".
        if (levels.size() > 1)
            v << qMakePair(QStringLiteral("KM2BM"), levels.value(1));
        v += more;
        db().insertRow(table, v);
    }

    // The vouchers stamped on a bill, one text per line:
    // "voucher: XH side KM1/KM2/KM3 KMBM KMQC amount [partner|warehouse]".
    QStringList vouchersOf(const char* kind, const char* id)
    {
        // The lookup starts from the stamp on the bill, not from the voucher's source columns, so
        // a voucher whose number never reached its bill would be missing from the result and fail
        // the comparison.
        const QString pzh = db().scalar(QStringLiteral("select PZH from %1_ZB where ID=?").arg(QLatin1String(kind)),
                                        {QString::fromLatin1(id)})
                                .toString();
        QStringList out;
        VoucherStore store(db());
        for (const QString& vid : store.idsForNumber(pzh)) {
            const auto v = store.load(vid);
            // What follows the number in a voucher's ID tells the vouchers of one bill apart. A
            // sale stamped 240312001900003 has the IDs 240312001900003-1 and 240312001900003-2,
            // shown as "-1" and "-2"; an ID equal to the number is shown as "=".
            QString suffix = vid.mid(pzh.size());
            out << QStringLiteral("%1 %2 %3 %4").arg(v->word, v->source, v->sourceBill, suffix.isEmpty() ? QStringLiteral("=") : suffix);
            for (const VoucherLine& l : v->lines) {
                // The side is taken from which amount is present, not from its sign or size. A
                // credit of -10.00 therefore still prints as a credit, and a debit of 0.00 as a
                // debit.
                const bool debit = l.debit.has_value();
                // Partner and warehouse share the last place of the text. When a line has neither,
                // the blank before that place remains, which is why many expected lines end in a
                // space.
                out << QStringLiteral("  %1 %2 %3/%4/%5 %6 %7 %8 %9")
                           .arg(l.xh)
                           .arg(debit ? qt("借") : qt("贷"))
                           .arg(l.km1, l.km2, l.km3, l.account, l.fullName)
                           .arg((debit ? *l.debit : *l.credit).toString(2))
                           .arg(l.partner + l.warehouse);
            }
        }
        return out;
    }

    // Approved stock losses L<from>..L<count>, bill i worth i yuan.
    void losses(int count, int from = 1)
    {
        // `count` is the last bill number, not how many are added: losses(2) adds L1 and L2,
        // losses(4, 3) adds L3 and L4, and losses(3, 3) adds L3 alone. As each bill has another
        // amount, a voucher tied to the wrong bill shows up in the sums of lossVoucherFaults.
        for (int i = from; i <= count; ++i)
            bill("BSD", QStringLiteral("L%1").arg(i).toLatin1().constData(),
                 {{QStringLiteral("CKBM"), QStringLiteral("01")}, {QStringLiteral("CKMC"), qt("总店")},
                  {QStringLiteral("ZJE"), QVariant::fromValue(Decimal(i))}});
    }

    // What breaks the books between the stock losses and the vouchers, one
    // text each: a stamp without its voucher, a voucher whose lines do not
    // sum to its bill, a bill under two numbers, a voucher without its bill,
    // a header without lines, lines without a header.
    QStringList lossVoucherFaults(db::Database& d)
    {
        // Collects texts instead of asserting, so that one failed comparison with an empty list
        // prints all that is wrong at once. An empty result means the books are whole.
        QStringList faults;
        // Runs one query and adds a text for each row it returns, made of `what` and the first
        // column. The queries below therefore select the offending ID and return no row when all
        // is well.
        auto each = [&](const QString& what, const QString& sql, const db::Params& p = {}) {
            db::Query q = d.query(sql, p);
            while (q.next())
                faults << what + q.value(0).toString();
        };
        const QString bsd = QStringLiteral("BSD");
        // Number, bill and kind must all agree: a header that has the stamp's number but belongs
        // to another bill does not count as its voucher.
        each(QStringLiteral("stamp without voucher: "),
             QStringLiteral("select B.ID from BSD_ZB B where B.PZH<>'' and not exists (select 1 from JZPZ_ZB Z "
                            "where Z.PZH=B.PZH and Z.DJID=B.ID and Z.DJLX=?)"),
             {bsd});
        {
            // Adds up debit and credit of all lines under the bill's number. For L2, worth 2, both
            // sums must be 2; lines written twice would give 4. This fits the loss, whose voucher
            // moves just the bill's amount; a sale with tax and cost would not pass.
            db::Query q = d.query(QStringLiteral(
                "select B.ID,B.ZJE,(select sum(M.JFJE) from JZPZ_ZB Z join JZPZ_MX M on M.ID=Z.ID where Z.PZH=B.PZH) as JF,"
                "(select sum(M.DFJE) from JZPZ_ZB Z join JZPZ_MX M on M.ID=Z.ID where Z.PZH=B.PZH) as DF "
                "from BSD_ZB B where B.PZH<>''"));
            while (q.next()) {
                const Decimal amount = q.decimal(QStringLiteral("ZJE"));
                if (q.decimal(QStringLiteral("JF")) != amount || q.decimal(QStringLiteral("DF")) != amount)
                    faults << QStringLiteral("lines not the bill's amount: ") + q.text(QStringLiteral("ID"));
            }
        }
        // Counts distinct numbers, not headers, so two vouchers under the same number would not be
        // reported here, while one bill booked under two numbers is.
        each(QStringLiteral("bill booked twice: "),
             QStringLiteral("select DJID from JZPZ_ZB where DJLX=? group by DJID having count(distinct PZH)>1"), {bsd});
        // The opposite direction to the first check: it starts from the voucher and wants a bill
        // that still carries its number. It finds what is left when a stamp was cleared but the
        // voucher stayed.
        each(QStringLiteral("voucher without its bill: "),
             QStringLiteral("select Z.ID from JZPZ_ZB Z where Z.DJLX=? and not exists (select 1 from BSD_ZB B "
                            "where B.ID=Z.DJID and B.PZH=Z.PZH)"),
             {bsd});
        // This check and the next look at the whole voucher tables and not just at losses, so a
        // test that calls this function must not leave incomplete vouchers of other kinds in them.
        each(QStringLiteral("header without lines: "),
             QStringLiteral("select Z.ID from JZPZ_ZB Z where not exists (select 1 from JZPZ_MX M where M.ID=Z.ID)"));
        each(QStringLiteral("lines without header: "),
             QStringLiteral("select distinct M.ID from JZPZ_MX M where not exists (select 1 from JZPZ_ZB Z where Z.ID=M.ID)"));
        return faults;
    }
};

using lc::test::waitFor;
using lc::test::waitingSessions;

// One station's voucher run on a thread of its own with its own connection.
class StationRun {
public:
    using Step = std::function<QList<KindOutcome>(VoucherGenerator&)>;
    // The thread starts while the object is still being built and keeps `this`, so the object must
    // stay where it is; the tests that store one hold it in a unique_ptr. What the step captures
    // by reference has to live until join().
    StationRun(const db::ConnectionSpec& spec, Step step)
        : m_thread([this, spec, step] {
              // An exception that leaves a thread's function ends the whole program. It is caught
              // here and turned into an outcome with the exception's text as error, so that the
              // test reports it like any other failed run.
              try {
                  // The connection is opened and closed within this block. By the time `done` is
                  // set it is gone, also when the step has thrown.
                  db::Database own(spec);
                  own.open();
                  VoucherGenerator g(own, QStringLiteral("001"), qt("张三"), ClosedPeriod::none());
                  out = step(g);
              } catch (const std::exception& e) {
                  out = {KindOutcome{{}, {}, 0, QString::fromUtf8(e.what()), {}}};
              }
              // Set last, after `out` is complete, also on the exception path. Without it settle()
              // would go on waiting for a run that has already ended.
              done = true;
          })
    {
    }
    // Destroying a std::thread that was not joined ends the program. Joining here covers a test
    // that leaves early through a failed ASSERT, and keeps the locals the step refers to alive
    // until the thread is through.
    ~StationRun() { join(); }
    void join()
    {
        // Makes a second call harmless: the tests join explicitly to read the results, and the
        // destructor joins again.
        if (m_thread.joinable())
            m_thread.join();
    }
    // Until the run has ended or, on PostgreSQL, `waiting` sessions wait
    // for a lock (SQLite: a moment; a writer waits for the write lock).
    void settle(db::DbKind kind, db::Database& watcher, int waiting)
    {
        // `waiting` counts the waiting sessions in total, not just this run's. A test that has one
        // station waiting already passes 2 for the next, or the wait would end before the new run
        // has reached its lock.
        if (kind == db::DbKind::PostgreSQL)
            waitFor([&] { return done || waitingSessions(watcher) >= waiting; });
        else
            waitFor([&] { return done.load(); }, 10);
    }

    // Written by the thread without a lock, so read it only after join(). That `done` is true
    // tells settle() enough, but the tests still join first.
    QList<KindOutcome> out;
    std::atomic<bool> done{false};

private:
    // Has to stay the last member. Members are initialised in the order of their declaration, so
    // `out` and `done` exist before the thread that writes them starts; declared earlier, the
    // thread could write to members not yet constructed.
    std::thread m_thread;
};

// The warnings logged while it lives.
struct CapturedWarnings {
    // Qt has one message handler for the whole process, so keep one of these alive at a time: a
    // second would clear the texts of the first. Create it after the test's setup, so that only
    // warnings of the run under test are counted.
    CapturedWarnings()
    {
        texts.clear();
        previous = qInstallMessageHandler(&CapturedWarnings::keep);
    }
    // Puts the earlier handler back, also when an ASSERT leaves the test early; otherwise later
    // tests would lose their messages into `texts`.
    ~CapturedWarnings() { qInstallMessageHandler(previous); }
    // Swallows all messages while it is installed: warnings are kept and the others dropped, none
    // are passed on to the previous handler. It takes no lock, so it belongs in tests whose
    // generator runs on the test's own thread.
    static void keep(QtMsgType type, const QMessageLogContext&, const QString& text)
    {
        if (type == QtWarningMsg)
            texts << text;
    }
    // Static because Qt takes a plain function pointer as handler, and such a function has no
    // object to store the texts in.
    static inline QStringList texts;
    QtMessageHandler previous = nullptr;
};

// Saves and approves bills through their services for the tests below.
struct BillMaker {
    // The three are references to the test's own objects, which must outlive the maker. They are
    // filled by position, so their order matters to the braces that create it.
    db::Database& db;
    LoginState& state;
    lc::test::ScriptedInteraction& ui;

    // Puts goods into warehouse 01 in colour 01, the colour goodsLine enters. Nothing is
    // calculated here: the caller gives an amount that equals quantity times cost, such as 10
    // pieces at 20 for 200.
    void stock(const char* goods, const char* qty, const char* amount, const char* cost)
    {
        db.insertRow(QStringLiteral("KC_KCDTB"), {{QStringLiteral("CKBM"), QStringLiteral("01")},
                                                  {QStringLiteral("SPBM"), QString::fromLatin1(goods)},
                                                  {QStringLiteral("YSBM"), QStringLiteral("01")},
                                                  {QStringLiteral("YSMC"), qt("黑色")},
                                                  {QStringLiteral("CHKH"), QStringLiteral("")},
                                                  {QStringLiteral("DWBM"), QStringLiteral("S01")},
                                                  {QStringLiteral("KCSL"), dv(qty)},
                                                  {QStringLiteral("KCJE"), dv(amount)},
                                                  {QStringLiteral("CBJJ"), dv(cost)}});
    }
    // Department, handler and, when a partner is given, the partner and cash.
    static void header(bills::BillDocument& doc, const char* partner, const char* partnerName = nullptr)
    {
        doc.setValue(QStringLiteral("BMBM"), QStringLiteral("01"));
        doc.setValue(QStringLiteral("JBRBM"), QStringLiteral("001"));
        // A stock loss has no partner and no payment, so the test passes null and the header ends
        // with department and handler.
        if (!partner)
            return;
        doc.setValue(QStringLiteral("DWBM"), QString::fromLatin1(partner));
        doc.setValue(QStringLiteral("DWMC"), qt(partnerName));
        doc.setValue(QStringLiteral("JSFSBM"), QStringLiteral("01"));
    }
    // Fills the first line of the bill and no other, so a second call on the same bill overwrites
    // the first goods instead of adding a line.
    static void goodsLine(bills::BillDocument& doc, const char* goods, const char* qty, const char* price)
    {
        RecordSet& l = doc.lines();
        // Works whether or not the new bill came with an empty line. Appending without the check
        // could leave a blank line after the filled one.
        if (l.rowCount() == 0)
            l.appendRow();
        l.setValue(0, QStringLiteral("SPBM"), QString::fromLatin1(goods));
        l.setValue(0, QStringLiteral("SPMC"), QString::fromLatin1(goods));
        l.setValue(0, QStringLiteral("SXBM"), QStringLiteral("P"));
        l.setValue(0, QStringLiteral("YSBM"), QStringLiteral("01"));
        l.setValue(0, QStringLiteral("YSMC"), qt("黑色"));
        l.setValue(0, QStringLiteral("SL"), dv(qty));
        l.setValue(0, QStringLiteral("DJ"), dv(price));
    }
    // Returns the bill's number, or an empty string when the approval did not reach the database.
    // It uses EXPECT because the ASSERT macros need a function that returns void; the caller
    // therefore checks the result for an empty string before going on.
    QString saveAndApprove(bills::BillController& c)
    {
        EXPECT_TRUE(c.save(true)) << ui.lastText().toStdString();
        EXPECT_TRUE(c.approve()) << ui.lastText().toStdString();
        // Asks the stored row rather than the document in memory, since the generator reads its
        // bills from the database too.
        return db.scalar(QStringLiteral("select SH from %1 where ID=?").arg(c.document().descriptor().headerTable),
                         {c.document().number()})
                       .toString()
                   == QStringLiteral("T")
            ? c.document().number()
            : QString();
    }
};

// One row of the table below: `fixture` writes the bill with its detail and settlement rows,
// `kind` and `id` find it again, and `expected` is compared with the text from vouchersOf, blanks
// included.
struct KindCase {
    const char* name;
    std::function<void(VoucherGeneratorTest&)> fixture;
    const char* kind;
    const char* id;
    QStringList expected;
};

// Decodes the literals as UTF-8, because the expected voucher texts are mostly Chinese.
QStringList lines(std::initializer_list<const char*> l)
{
    QStringList out;
    for (const char* t : l)
        out << QString::fromUtf8(t);
    return out;
}

// Every kind's vouchers from one bill: lines, sides, accounts, amounts and
// numbering, with negative amounts kept on their side, the cost voucher only
// when the cost is not zero and lines without a partner.
TEST_P(VoucherGeneratorTest, KindsGiveTheirExactVouchers)
{
    using T = VoucherGeneratorTest;
    // The same partner serves as supplier and customer. The names in the expected lines, such as
    // 华强(S01), come from these columns of the bill; this test adds no partner of its own.
    const db::Values supplier{{QStringLiteral("DWBM"), QStringLiteral("S01")}, {QStringLiteral("DWMC"), qt("华强")}};
    const db::Values store{{QStringLiteral("CKBM"), QStringLiteral("01")}, {QStringLiteral("CKMC"), qt("总店")}};
    auto amounts = [](std::initializer_list<std::pair<const char*, const char*>> a) {
        db::Values v;
        for (const auto& [c, x] : a)
            v << qMakePair(QString::fromLatin1(c), dv(x));
        return v;
    };
    // The cases share one database and run in order. Within a kind the bill IDs must differ, as S1
    // and S2 do for the sale; a run stamps its bill, so the next case of that kind meets only its
    // own.
    const KindCase cases[] = {
        {"purchase receipt, part paid, discount, paid more than due on another",
         [&](T& t) {
             // Goods 100 plus tax 17 less discount 2 makes 115 due. With 40 paid, 75 stays
             // payable. The voucher balances at 117: debits 100 and 17, credits 75, 40 and 2.
             t.bill("RKD", "R1", supplier + store + amounts({{"ZJE", "100"}, {"ZSE", "17"}, {"TJE", "2"}, {"YJS", "115"}, {"XJS", "40"}}));
             t.settlementRow("RKD", "R1", 1, "40");
             // A settlement row of 0 writes no line: the bank account 1002 is absent from the
             // expected voucher.
             t.settlementRow("RKD", "R1", 2, "0", "1002", "银行存款");
         },
         "RKD", "R1",
         lines({"记帐 RKD R1 =", "  1 借 1243/124301/ 124301 库存商品 - 总店(01) 100.00 01",
                "  2 借 2171/217101/21710101 21710101 应交税金 - 增值税 - 进项税额 17.00 ",
                "  3 贷 2121/2121S01/ 2121S01 应付账款 - 华强(S01) 75.00 S01", "  4 贷 1001// 1001 现金 40.00 ",
                "  5 贷 5503/550301/ 550301 财务费用 - 现金折扣 2.00 "})},
        {"purchase receipt paid more than due: negative payable stays a credit",
         [&](T& t) {
             // Due 50 less paid 60 gives a payable of -10. It stays a credit instead of becoming a
             // debit of 10, and the credits -10 and 60 still add up to the debit of 50. No tax and
             // no discount are set, so those lines are absent.
             t.bill("RKD", "R2", supplier + store + amounts({{"ZJE", "50"}, {"YJS", "50"}, {"XJS", "60"}}));
             t.settlementRow("RKD", "R2", 1, "60");
         },
         "RKD", "R2",
         lines({"记帐 RKD R2 =", "  1 借 1243/124301/ 124301 库存商品 - 总店(01) 50.00 01",
                "  2 贷 2121/2121S01/ 2121S01 应付账款 - 华强(S01) -10.00 S01", "  3 贷 1001// 1001 现金 60.00 "})},
        {"sale with cost: revenue voucher and cost voucher",
         [&](T& t) {
             // Revenue 200 and tax 34 make the receivable of 234. The cost of 150 goes into a
             // second voucher under the same number, whose lines start from 1 again. The bill is
             // dated 15:30, so a time of day must not keep it out of the run.
             t.bill("XSD", "S1", supplier + store + amounts({{"ZJE", "200"}, {"ZSE", "34"}, {"YJS", "234"}, {"XJS", "0"}, {"ZCB", "150"}}),
                    QDateTime(makeDate, QTime(15, 30)));
         },
         "XSD", "S1",
         lines({"记帐 XSD S1 -1", "  1 借 1131/1131S01/ 1131S01 应收账款 - 华强(S01) 234.00 S01",
                "  2 贷 5101/510101/ 510101 主营业务收入 - 商品销售收入 200.00 ",
                "  3 贷 2171/217101/21710102 21710102 应交税金 - 增值税 - 销项税额 34.00 ", "记帐 XSD S1 -2",
                "  1 借 5401// 5401 主营业务成本 150.00 ", "  2 贷 1243/124301/ 124301 库存商品 - 总店(01) 150.00 01"})},
        {"sale without cost: no cost voucher",
         [&](T& t) { t.bill("XSD", "S2", supplier + store + amounts({{"ZJE", "10"}, {"YJS", "10"}, {"XJS", "10"}})); t.settlementRow("XSD", "S2", 1, "10"); },
         "XSD", "S2",
         lines({"记帐 XSD S2 -1", "  1 借 1001// 1001 现金 10.00 ", "  2 贷 5101/510101/ 510101 主营业务收入 - 商品销售收入 10.00 "})},
        {"sales return owes the customer on payables",
         [&](T& t) { t.bill("XTD", "T1", supplier + store + amounts({{"ZJE", "30"}, {"YJS", "30"}, {"XJS", "0"}, {"ZCB", "20"}})); },
         "XTD", "T1",
         lines({"记帐 XTD T1 -1", "  1 借 5101/510101/ 510101 主营业务收入 - 商品销售收入 30.00 ",
                "  2 贷 2121/2121S01/ 2121S01 应付账款 - 华强(S01) 30.00 S01", "记帐 XTD T1 -2",
                "  1 借 1243/124301/ 124301 库存商品 - 总店(01) 20.00 01", "  2 贷 5401// 5401 主营业务成本 20.00 "})},
        {"purchase order with nothing due still gets its prepayment line",
         [&](T& t) { t.bill("DHD", "D1", supplier + amounts({{"YJS", "0"}})); },
         "DHD", "D1", lines({"收 DHD D1 =", "  1 借 1151/1151S01/ 1151S01 预付账款 - 华强(S01) 0.00 S01"})},
        {"count loss: warehouse credited, difference debited",
         [&](T& t) { t.bill("PDD", "P1", store + amounts({{"ZJE", "-120"}})); },
         "PDD", "P1",
         lines({"记帐 PDD P1 =", "  1 贷 1243/124301/ 124301 库存商品 - 总店(01) 120.00 01",
                "  2 借 1911/191101/ 191101 待处理财产损溢 - 待处理流动资产损溢 120.00 "})},
        {"transfer at a selling price: revenue on a third line",
         [&](T& t) {
             // The receiving warehouse is debited with the transfer price of 110, the giving one
             // credited with the cost of 100, and the difference of 10 is revenue. QR has to be T,
             // because an unconfirmed transfer is not picked up.
             t.bill("DBD", "B1", {{QStringLiteral("DRCKBM"), QStringLiteral("02")}, {QStringLiteral("DRCKMC"), qt("东门店")},
                                  {QStringLiteral("DCCKBM"), QStringLiteral("01")}, {QStringLiteral("DCCKMC"), qt("总店")},
                                  {QStringLiteral("QR"), QStringLiteral("T")}, {QStringLiteral("ZJE"), dv("110")},
                                  {QStringLiteral("ZCB"), dv("100")}, {QStringLiteral("ZCE"), dv("10")}});
         },
         "DBD", "B1",
         lines({"记帐 DBD B1 =", "  1 借 1243/124302/ 124302 库存商品 - 东门店(02) 110.00 02",
                "  2 贷 1243/124301/ 124301 库存商品 - 总店(01) 100.00 01",
                "  3 贷 5101/510102/ 510102 主营业务收入 - 商品调拨收入 10.00 "})},
        {"receipt that is not an advance: receivable and advance paid",
         [&](T& t) {
             // The money of 480 and the discount of 20 are debited, 500 together. The credit is
             // split as the bill says: YSE 300 on the receivable and YFE 200 on the advance paid.
             t.bill("SKD", "K1", supplier + amounts({{"ZJE", "480"}, {"TJE", "20"}, {"YSE", "300"}, {"YFE", "200"}}));
             t.settlementRow("SKD", "K1", 1, "480");
         },
         "SKD", "K1",
         lines({"收 SKD K1 =", "  1 借 1001// 1001 现金 480.00 ", "  2 借 5503/550301/ 550301 财务费用 - 现金折扣 20.00 ",
                "  3 贷 1131/1131S01/ 1131S01 应收账款 - 华强(S01) 300.00 S01",
                "  4 贷 1151/1151S01/ 1151S01 预付账款 - 华强(S01) 200.00 S01"})},
        {"write-off of kind 1: credit line first",
         [&](T& t) { t.bill("HXD", "H1", supplier + amounts({{"ZJE", "70"}}) + db::Values{{QStringLiteral("LX"), QStringLiteral("1")}}); },
         "HXD", "H1",
         lines({"转 HXD H1 =", "  1 贷 1151/1151S01/ 1151S01 预付账款 - 华强(S01) 70.00 S01",
                "  2 借 2121/2121S01/ 2121S01 应付账款 - 华强(S01) 70.00 S01"})},
        {"income without a partner: the receivable on the bare account",
         [&](T& t) {
             // Without DWBM the receivable goes to 1131 itself, with no partner account below it
             // and no partner name in the text. Nothing is received, so the full 90 is open.
             t.bill("SRD", "I1", amounts({{"ZJE", "90"}, {"XJS", "0"}}));
             t.db().insertRow(QStringLiteral("SRD_MX"),
                              {{QStringLiteral("ID"), QStringLiteral("I1")}, {QStringLiteral("XH"), 1},
                               {QStringLiteral("KM1BM"), QStringLiteral("5102")}, {QStringLiteral("KMBM"), QStringLiteral("5102")},
                               {QStringLiteral("KMQC"), qt("其它业务收入")}, {QStringLiteral("JE"), dv("90")}});
         },
         "SRD", "I1",
         lines({"收 SRD I1 =", "  1 借 1131// 1131 应收账款 90.00 ", "  2 贷 5102// 5102 其它业务收入 90.00 "})},
        {"purchase return, part paid, discount received: the receipt reversed",
         [&](T& t) {
             // The same amounts as receipt R1 with the sides exchanged: 115 due less 40 refunded
             // leaves 75, now a receivable, and both sides again come to 117. The debit lines are
             // written first, so the order differs from the receipt as well.
             t.bill("THD", "R3", supplier + store + amounts({{"ZJE", "100"}, {"ZSE", "17"}, {"TJE", "2"}, {"YJS", "115"}, {"XJS", "40"}}));
             t.settlementRow("THD", "R3", 1, "40");
         },
         "THD", "R3",
         lines({"记帐 THD R3 =", "  1 借 1131/1131S01/ 1131S01 应收账款 - 华强(S01) 75.00 S01", "  2 借 1001// 1001 现金 40.00 ",
                "  3 借 5503/550301/ 550301 财务费用 - 现金折扣 2.00 ",
                "  4 贷 1243/124301/ 124301 库存商品 - 总店(01) 100.00 01",
                "  5 贷 2171/217101/21710101 21710101 应交税金 - 增值税 - 进项税额 17.00 "})},
        {"sales order: the advance's money debited, the advance credited",
         [&](T& t) {
             // The debit comes from the settlement row and the credit from YJS on the header, so
             // both have to say 300 for the voucher to balance.
             t.bill("XDD", "O1", supplier + amounts({{"YJS", "300"}}));
             t.settlementRow("XDD", "O1", 1, "300", "1002", "银行存款");
         },
         "XDD", "O1",
         lines({"收 XDD O1 =", "  1 借 1002// 1002 银行存款 300.00 ", "  2 贷 2131/2131S01/ 2131S01 预收账款 - 华强(S01) 300.00 S01"})},
        {"sales order with nothing due still gets its advance line",
         [&](T& t) { t.bill("XDD", "O2", supplier + amounts({{"YJS", "0"}})); },
         "XDD", "O2", lines({"收 XDD O2 =", "  1 贷 2131/2131S01/ 2131S01 预收账款 - 华强(S01) 0.00 S01"})},
        {"repair with parts cost: no tax line, cost voucher numbered from 1",
         [&](T& t) {
             // Of the 80 due 30 is paid, so 50 stays receivable. The parts cost of 25 is booked by
             // a second voucher, as for a sale.
             t.bill("WXD", "W1", supplier + store + amounts({{"ZJE", "80"}, {"YJS", "80"}, {"XJS", "30"}, {"ZCB", "25"}}),
                    QDateTime(makeDate, QTime(15, 30)));
             t.settlementRow("WXD", "W1", 1, "30");
         },
         "WXD", "W1",
         lines({"记帐 WXD W1 -1", "  1 借 1131/1131S01/ 1131S01 应收账款 - 华强(S01) 50.00 S01", "  2 借 1001// 1001 现金 30.00 ",
                "  3 贷 5101/510101/ 510101 主营业务收入 - 商品销售收入 80.00 ", "记帐 WXD W1 -2",
                "  1 借 5401// 5401 主营业务成本 25.00 ", "  2 贷 1243/124301/ 124301 库存商品 - 总店(01) 25.00 01"})},
        {"assembly: credit line numbered 1 though written second",
         [&](T& t) { t.bill("ASS", "A1", store + amounts({{"FY", "60"}})); },
         "ASS", "A1",
         lines({"记帐 ASS A1 =", "  1 贷 2181/218101/ 218101 其它应付款 - 组装费用 60.00 ",
                "  2 借 1243/124301/ 124301 库存商品 - 总店(01) 60.00 01"})},
        {"loss of nothing: both lines with 0",
         [&](T& t) { t.bill("BSD", "L9", store + amounts({{"ZJE", "0"}})); },
         "BSD", "L9",
         lines({"记帐 BSD L9 =", "  1 借 1911/191101/ 191101 待处理财产损溢 - 待处理流动资产损溢 0.00 ",
                "  2 贷 1243/124301/ 124301 库存商品 - 总店(01) 0.00 01"})},
        {"overflow: warehouse debited, difference credited",
         [&](T& t) { t.bill("BYD", "Y1", store + amounts({{"ZJE", "35"}})); },
         "BYD", "Y1",
         lines({"记帐 BYD Y1 =", "  1 借 1243/124301/ 124301 库存商品 - 总店(01) 35.00 01",
                "  2 贷 1911/191101/ 191101 待处理财产损溢 - 待处理流动资产损溢 35.00 "})},
        {"negative cost adjustment keeps its sides",
         [&](T& t) { t.bill("TZD", "Z1", store + amounts({{"ZJE", "-8"}})); },
         "TZD", "Z1",
         lines({"记帐 TZD Z1 =", "  1 借 5401// 5401 主营业务成本 -8.00 ", "  2 贷 1243/124301/ 124301 库存商品 - 总店(01) -8.00 01"})},
        {"payment, not an advance, with a reduction: the partner side first",
         [&](T& t) {
             // With BJ F the part in YFE, 500, settles the payable, paid by 480 of money and 20 of
             // discount. YSE is 0 and gives no line for the advance.
             t.bill("FKD", "F1", supplier + amounts({{"ZJE", "480"}, {"TJE", "20"}, {"YFE", "500"}, {"YSE", "0"}})
                                     + db::Values{{QStringLiteral("BJ"), QStringLiteral("F")}});
             t.settlementRow("FKD", "F1", 1, "480", "1002", "银行存款");
         },
         "FKD", "F1",
         lines({"付 FKD F1 =", "  1 借 2121/2121S01/ 2121S01 应付账款 - 华强(S01) 500.00 S01",
                "  2 贷 1002// 1002 银行存款 480.00 ", "  3 贷 5503/550301/ 550301 财务费用 - 现金折扣 20.00 "})},
        {"advance payment: advance paid whatever the parts hold",
         [&](T& t) {
             // With BJ T the whole 1000 is booked as advance paid. YFE 300 and YSE 200 are filled
             // to show that they are ignored; using them would bring in other accounts and a sum
             // of 500.
             t.bill("FKD", "F2", supplier + amounts({{"ZJE", "1000"}, {"YFE", "300"}, {"YSE", "200"}})
                                     + db::Values{{QStringLiteral("BJ"), QStringLiteral("T")}});
             t.settlementRow("FKD", "F2", 1, "1000");
         },
         "FKD", "F2",
         lines({"付 FKD F2 =", "  1 借 1151/1151S01/ 1151S01 预付账款 - 华强(S01) 1000.00 S01", "  2 贷 1001// 1001 现金 1000.00 "})},
        {"expense part paid: detail debits, payable and settlement credits",
         [&](T& t) {
             // The two details add up to 150.5. With 100 paid, 50.5 goes to the supplier's
             // payable. One detail has a two-level account and the other a single level, so both
             // forms of the path are covered.
             t.bill("ZCD", "E1", supplier + amounts({{"ZJE", "150.5"}, {"XJS", "100"}}));
             t.accountRow(QStringLiteral("ZCD_MX"), "E1", 1, "5502,550202", "管理费用 - 办公费", "JE", "100");
             t.accountRow(QStringLiteral("ZCD_MX"), "E1", 2, "5601", "营业外支出", "JE", "50.5");
             t.settlementRow("ZCD", "E1", 1, "100");
         },
         "ZCD", "E1",
         lines({"付 ZCD E1 =", "  1 借 5502/550202/ 550202 管理费用 - 办公费 100.00 ", "  2 借 5601// 5601 营业外支出 50.50 ",
                "  3 贷 2121/2121S01/ 2121S01 应付账款 - 华强(S01) 50.50 S01", "  4 贷 1001// 1001 现金 100.00 "})},
        {"fund transfer: receiving account debited, paying account credited",
         [&](T& t) {
             // Both accounts are on the header itself, so this kind needs no detail or settlement
             // rows: ZR_ names the account debited and ZC_ the one credited.
             t.bill("ZZD", "M1", {{QStringLiteral("ZR_KM1BM"), QStringLiteral("1002")}, {QStringLiteral("ZR_KMBM"), QStringLiteral("1002")},
                                  {QStringLiteral("ZR_KMQC"), qt("银行存款")}, {QStringLiteral("ZC_KM1BM"), QStringLiteral("1001")},
                                  {QStringLiteral("ZC_KMBM"), QStringLiteral("1001")}, {QStringLiteral("ZC_KMQC"), qt("现金")},
                                  {QStringLiteral("JE"), dv("500")}});
         },
         "ZZD", "M1", lines({"转 ZZD M1 =", "  1 借 1002// 1002 银行存款 500.00 ", "  2 贷 1001// 1001 现金 500.00 "})},
        {"prepaid expense incurred: every detail row, also one of 0",
         [&](T& t) {
             // The header has no amount at all. The debits come from DTX of the detail rows and
             // the credit from the settlement row, 1200 on both sides.
             t.bill("FSD", "P1", {});
             t.accountRow(QStringLiteral("FSD_MX"), "P1", 1, "1301,130101", "待摊费用 - 房租", "DTX", "1200");
             // Unlike a settlement row of 0, a detail row of 0 still writes its line, here a debit
             // of 0.00.
             t.accountRow(QStringLiteral("FSD_MX"), "P1", 2, "1301,130102", "待摊费用 - 装修费", "DTX", "0");
             t.settlementRow("FSD", "P1", 1, "1200", "1002", "银行存款");
         },
         "FSD", "P1",
         lines({"付 FSD P1 =", "  1 借 1301/130101/ 130101 待摊费用 - 房租 1200.00 ", "  2 借 1301/130102/ 130102 待摊费用 - 装修费 0.00 ",
                "  3 贷 1002// 1002 银行存款 1200.00 "})},
        {"amortisation: header expense debited, every line credited, also one of 0",
         [&](T& t) {
             // The expense account is taken from the header, with its second level in KM2BM, and
             // debited with ZJE. The detail rows supply the credits, so their XTX amounts have to
             // add up to the same 100.
             t.bill("TXD", "X1", {{QStringLiteral("KM1BM"), QStringLiteral("5502")}, {QStringLiteral("KM2BM"), QStringLiteral("550203")},
                                  {QStringLiteral("KMBM"), QStringLiteral("550203")}, {QStringLiteral("KMQC"), qt("管理费用 - 房租水电")},
                                  {QStringLiteral("ZJE"), dv("100")}});
             t.accountRow(QStringLiteral("TXD_MX"), "X1", 1, "1301,130101", "待摊费用 - 房租", "XTX", "100");
             t.accountRow(QStringLiteral("TXD_MX"), "X1", 2, "1301,130102", "待摊费用 - 装修费", "XTX", "0");
         },
         "TXD", "X1",
         lines({"记帐 TXD X1 =", "  1 借 5502/550203/ 550203 管理费用 - 房租水电 100.00 ",
                "  2 贷 1301/130101/ 130101 待摊费用 - 房租 100.00 ", "  3 贷 1301/130102/ 130102 待摊费用 - 装修费 0.00 "})},
        {"supplier price protection over two warehouses: one credit per warehouse with its sum",
         [&](T& t) {
             t.bill("GBD", "G1", supplier + amounts({{"ZJE", "30"}, {"XJS", "0"}}));
             // Warehouse 02 comes twice and first. The voucher must give each warehouse one
             // credit, 15 for 01 and 10 + 5 = 15 for 02, in the order of the codes and not of the
             // rows.
             const char* rows[][3] = {{"02", "东门店", "10"}, {"01", "总店", "15"}, {"02", "东门店", "5"}};
             int xh = 0;
             for (const auto& r : rows)
                 t.db().insertRow(QStringLiteral("GBD_MX"), {{QStringLiteral("ID"), QStringLiteral("G1")}, {QStringLiteral("XH"), ++xh},
                                                             {QStringLiteral("CKBM"), QString::fromLatin1(r[0])},
                                                             {QStringLiteral("CKMC"), qt(r[1])}, {QStringLiteral("JE"), dv(r[2])}});
         },
         "GBD", "G1",
         lines({"收 GBD G1 =", "  1 借 1131/1131S01/ 1131S01 应收账款 - 华强(S01) 30.00 S01",
                "  2 贷 1243/124301/ 124301 库存商品 - 总店(01) 15.00 01", "  3 贷 1243/124302/ 124302 库存商品 - 东门店(02) 15.00 02"})},
        {"supplier rebate settled at once: no receivable line",
         [&](T& t) {
             // Everything is settled, so 50 - 50 = 0 leaves no receivable and its line is dropped.
             // The orders D1 and O2 differ here: they keep their partner line even at 0.
             t.bill("GFD", "B2", supplier + amounts({{"ZJE", "50"}, {"XJS", "50"}}));
             t.settlementRow("GFD", "B2", 1, "50");
         },
         "GFD", "B2",
         lines({"收 GFD B2 =", "  1 借 1001// 1001 现金 50.00 ", "  2 贷 5101/510101/ 510101 主营业务收入 - 商品销售收入 50.00 "})},
        {"dealer price protection part paid",
         [&](T& t) {
             // Of the 40 granted 10 is paid in cash, and the remaining 30 is credited to the
             // dealer's receivable.
             t.bill("KBD", "K2", supplier + amounts({{"ZJE", "40"}, {"XJS", "10"}}));
             t.settlementRow("KBD", "K2", 1, "10");
         },
         "KBD", "K2",
         lines({"付 KBD K2 =", "  1 借 5101/510101/ 510101 主营业务收入 - 商品销售收入 40.00 ",
                "  2 贷 1131/1131S01/ 1131S01 应收账款 - 华强(S01) 30.00 S01", "  3 贷 1001// 1001 现金 10.00 "})},
        {"dealer rebate on account: no settlement rows read",
         [&](T& t) {
             t.bill("KFD", "K3", supplier + amounts({{"ZJE", "20"}, {"XJS", "0"}}));
             // This row contradicts XJS 0 on purpose. The voucher has to follow the header and
             // credit the whole 20 to the receivable; reading the row as well would add a cash
             // credit and unbalance it.
             t.settlementRow("KFD", "K3", 1, "20");
         },
         "KFD", "K3",
         lines({"付 KFD K3 =", "  1 借 5101/510101/ 510101 主营业务收入 - 商品销售收入 20.00 ",
                "  2 贷 1131/1131S01/ 1131S01 应收账款 - 华强(S01) 20.00 S01"})},
        {"member top-up with a bonus: the card credited with the total",
         [&](T& t) {
             // The member pays 100 and gets 20 on top. The bonus is debited as a discount, so the
             // debits 100 and 20 match the total HJ of 120 credited to the member's advance
             // account.
             t.bill("CZD", "C1", {{QStringLiteral("DWBM"), QStringLiteral("M01")}, {QStringLiteral("DWMC"), qt("会员甲")},
                                  {QStringLiteral("ZS"), dv("20")}, {QStringLiteral("HJ"), dv("120")}});
             t.settlementRow("CZD", "C1", 1, "100");
         },
         "CZD", "C1",
         lines({"收 CZD C1 =", "  1 借 1001// 1001 现金 100.00 ", "  2 借 5503/550301/ 550301 财务费用 - 现金折扣 20.00 ",
                "  3 贷 2131/2131M01/ 2131M01 预收账款 - 会员甲(M01) 120.00 M01"})},
    };
    // Each case writes its bill and runs its kind alone. SCOPED_TRACE puts the case's name into
    // failures, which would otherwise all point to the same lines.
    for (const KindCase& c : cases) {
        SCOPED_TRACE(c.name);
        c.fixture(*this);
        auto g = generator(db());
        const auto out = g.generate(makeDate, {QString::fromLatin1(c.kind)});
        // An ASSERT, because the next line reads the first outcome and must not do so on an empty
        // list.
        ASSERT_EQ(out.size(), 1);
        EXPECT_TRUE(out[0].ok()) << out[0].error.toStdString();
        EXPECT_EQ(vouchersOf(c.kind, c.id), c.expected);
    }
}

// A purchase receipt saved and approved through its own controller is booked
// from what the approval stored; its number and stamp follow the series.
TEST_P(VoucherGeneratorTest, ApprovedReceiptIsBookedAndStamped)
{
    // The clerk gets rights for this bill kind alone, since the receipt is created, saved and
    // approved through the controller like a real one.
    LoginState state = lc::test::clerkWithBillRights({QStringLiteral("RKD")});
    lc::test::ScriptedInteraction ui;
    lc::test::addColour(db(), QStringLiteral("01"), qt("黑色"));
    lc::test::addPartner(db(), QStringLiteral("S01"), qt("华强供货商"), 1);
    lc::test::addGoods(db(), QStringLiteral("G1"), qt("手机壳"), {{QStringLiteral("SXBM"), QStringLiteral("P")}});
    bills::BillController c(db(), state, ui, bills::purchaseReceiptBill());
    ASSERT_TRUE(c.newBill()) << ui.lastText().toStdString();
    bills::BillDocument& doc = c.document();
    doc.setValue(QStringLiteral("DWBM"), QStringLiteral("S01"));
    doc.setValue(QStringLiteral("DWMC"), qt("华强供货商"));
    doc.setValue(QStringLiteral("CKMC"), qt("总店"));
    doc.setValue(QStringLiteral("BMBM"), QStringLiteral("01"));
    doc.setValue(QStringLiteral("JBRBM"), QStringLiteral("001"));
    doc.setValue(QStringLiteral("JSFSBM"), QStringLiteral("01"));
    RecordSet& rs = doc.lines();
    rs.setValue(0, QStringLiteral("SPBM"), QStringLiteral("G1"));
    rs.setValue(0, QStringLiteral("SPMC"), qt("手机壳"));
    rs.setValue(0, QStringLiteral("SXBM"), QStringLiteral("P"));
    rs.setValue(0, QStringLiteral("YSBM"), QStringLiteral("01"));
    // Three pieces at 40 make 120 of goods. With the 50 paid that is entered below, the voucher
    // must show a payable of 70.
    rs.setValue(0, QStringLiteral("SL"), dv("3"));
    rs.setValue(0, QStringLiteral("DJ"), dv("40"));
    doc.setValue(QStringLiteral("XJS"), dv("50"));
    ASSERT_TRUE(c.save(true)) << ui.lastText().toStdString();
    ASSERT_TRUE(c.approve()) << ui.lastText().toStdString();
    // Kept in a variable because vouchersOf takes a plain character pointer, which needs the bytes
    // to stay alive.
    const QByteArray id = doc.number().toLatin1();

    auto g = generator(db());
    const auto out = g.generate(makeDate, {QStringLiteral("RKD")});
    ASSERT_TRUE(out[0].ok()) << out[0].error.toStdString();
    EXPECT_EQ(out[0].bills, 1);
    EXPECT_EQ(db().scalar(QStringLiteral("select PZH from RKD_ZB where ID=?"), {doc.number()}).toString(),
              num("00001"));
    // The bill's number is known only at run time, so the header line is completed afterwards. The
    // replaced text occurs in that first line alone; the voucher lines stay as written.
    EXPECT_EQ(vouchersOf("RKD", id.constData()),
              lines({"记帐 RKD", "  1 借 1243/124301/ 124301 库存商品 - 总店(01) 120.00 01",
                     "  2 贷 2121/2121S01/ 2121S01 应付账款 - 华强供货商(S01) 70.00 S01", "  3 贷 1001// 1001 现金 50.00 "})
                  .replaceInStrings(QStringLiteral("记帐 RKD"), QStringLiteral("记帐 RKD ") + doc.number() + QStringLiteral(" =")));
    // A second run books nothing again.
    EXPECT_EQ(g.generate(makeDate, {QStringLiteral("RKD")})[0].bills, 0);
}

// A bill saved and approved through its kind's own service.
struct ServiceCase {
    // The approve function creates the bill through its service and returns the number, empty when
    // that failed. The number is not known beforehand, so the expected texts hold "#" where it
    // belongs.
    const char* name;
    const char* kind;
    std::function<QString(VoucherGeneratorTest&, BillMaker&)> approve; // the bill's number
    QStringList expected; // "#" stands for the bill's number
};

// Bills of a sales, a purchase, a stock and a settlement kind, each saved and
// approved through its own service, are booked from what the approval
// stored, and only once.
TEST_P(VoucherGeneratorTest, BillsApprovedThroughTheirServicesAreBooked)
{
    using T = VoucherGeneratorTest;
    lc::test::ScriptedInteraction ui;
    LoginState state = lc::test::clerkWithBillRights(
        {QStringLiteral("XSD"), QStringLiteral("THD"), QStringLiteral("BSD"), QStringLiteral("ZCD")});
    // The rights and codes of the clerk are set before the maker is built on this state. Warehouse
    // and other rights are lists of quoted codes separated by commas, and the quotes belong to the
    // value.
    state.operatorDept = QStringLiteral("01");
    state.defaultSettlement = QStringLiteral("01");
    state.warehouseRights = QStringLiteral("'01','02'");
    state.otherRights = QStringLiteral("'SJTZ','JETJ','SEE_ALL_DJ'");
    BillMaker maker{db(), state, ui};
    lc::test::addColour(db(), QStringLiteral("01"), qt("黑色"));
    lc::test::addPartner(db(), QStringLiteral("S01"), qt("华强供货商"), 1);
    lc::test::addPartner(db(), QStringLiteral("C1"), qt("客户乙"), 2);
    lc::test::addGoods(db(), QStringLiteral("CS"), qt("手机套"), {{QStringLiteral("SXBM"), QStringLiteral("P")}, {QStringLiteral("LSJ"), dv("50")}});
    lc::test::addGoods(db(), QStringLiteral("G1"), qt("耳机"), {{QStringLiteral("SXBM"), QStringLiteral("P")}});
    // Ten pieces at a cost of 20 and five at 100. The sale takes 2 of the first goods; the return
    // and the loss take 2 each of the second, so five are enough for both.
    maker.stock("CS", "10", "200", "20");
    maker.stock("G1", "5", "500", "100");

    const ServiceCase cases[] = {
        {"sales issue: part received, cost voucher", "XSD",
         [](T& t, BillMaker& m) {
             bills::SalesBill sale(t.db(), m.state, m.ui, bills::salesIssueBill());
             EXPECT_TRUE(sale.controller().newBill()) << m.ui.lastText().toStdString();
             bills::BillDocument& doc = sale.document();
             m.header(doc, "C1", "客户乙");
             // Just the quantity is set after this call. The expected revenue of 100 is 2 times
             // the 50 given as LSJ when the goods were added, so the price has to come from
             // entering the goods.
             EXPECT_TRUE(sale.enterGoods(0, QStringLiteral("CS"))) << m.ui.lastText().toStdString();
             doc.lines().setValue(0, QStringLiteral("SL"), dv("2"));
             // Of the 100 due 40 is received, which leaves a receivable of 60. The cost voucher
             // shows 40 too, but by another way: 2 pieces at the stock cost of 20.
             EXPECT_TRUE(doc.header().setText(0, QStringLiteral("SK"), QStringLiteral("40")));
             return m.saveAndApprove(sale.controller());
         },
         lines({"记帐 XSD # -1", "  1 借 1131/1131C1/ 1131C1 应收账款 - 客户乙(C1) 60.00 C1", "  2 借 1001// 1001 现金 40.00 ",
                "  3 贷 5101/510101/ 510101 主营业务收入 - 商品销售收入 100.00 ", "记帐 XSD # -2",
                "  1 借 5401// 5401 主营业务成本 40.00 ", "  2 贷 1243/124301/ 124301 库存商品 - 总店(01) 40.00 01"})},
        {"purchase return: part refunded at once", "THD",
         [](T& t, BillMaker& m) {
             bills::BillController c(t.db(), m.state, m.ui, bills::purchaseReturnBill());
             EXPECT_TRUE(c.newBill()) << m.ui.lastText().toStdString();
             bills::BillDocument& doc = c.document();
             m.header(doc, "S01", "华强供货商");
             // Two pieces at 120 make 240, of which 40 is refunded at once and 200 stays
             // receivable. The warehouse is credited with these 240, the price of the return,
             // although two pieces stand in the stock at 200.
             m.goodsLine(doc, "G1", "2", "120");
             doc.setValue(QStringLiteral("XJS"), dv("40"));
             return m.saveAndApprove(c);
         },
         lines({"记帐 THD # =", "  1 借 1131/1131S01/ 1131S01 应收账款 - 华强供货商(S01) 200.00 S01", "  2 借 1001// 1001 现金 40.00 ",
                "  3 贷 1243/124301/ 124301 库存商品 - 总店(01) 240.00 01"})},
        {"stock loss at the stock cost", "BSD",
         [](T& t, BillMaker& m) {
             bills::BillController c(t.db(), m.state, m.ui, stock::lossBill());
             EXPECT_TRUE(c.newBill()) << m.ui.lastText().toStdString();
             bills::BillDocument& doc = c.document();
             m.header(doc, nullptr);
             // Two pieces at 100 give the 200 on both voucher lines, the same as their cost in the
             // stock row.
             m.goodsLine(doc, "G1", "2", "100");
             return m.saveAndApprove(c);
         },
         lines({"记帐 BSD # =", "  1 借 1911/191101/ 191101 待处理财产损溢 - 待处理流动资产损溢 200.00 ",
                "  2 贷 1243/124301/ 124301 库存商品 - 总店(01) 200.00 01"})},
        {"expense part paid to a supplier", "ZCD",
         [](T& t, BillMaker& m) {
             bills::BillController c(t.db(), m.state, m.ui, settlement::expenseBill());
             EXPECT_TRUE(c.newBill()) << m.ui.lastText().toStdString();
             bills::BillDocument& doc = c.document();
             doc.setValue(QStringLiteral("DWBM"), QStringLiteral("S01"));
             doc.setValue(QStringLiteral("DWMC"), qt("华强供货商"));
             // One subject of two levels and one of a single level. Only the code is given, and
             // setSubject has to supply the account levels and the full name that the voucher
             // shows.
             for (const auto& [subject, amount] : {std::pair{"550202", "100"}, std::pair{"5601", "50.5"}}) {
                 const int r = doc.lines().appendRow();
                 EXPECT_TRUE(settlement::setSubject(t.db(), doc.lines(), r, QString(), QString::fromLatin1(subject)));
                 doc.lines().setValue(r, QStringLiteral("JE"), dv(amount));
             }
             // The details come to 150.5, so paying 100 leaves the 50.5 credited to the supplier.
             doc.setValue(QStringLiteral("XJS"), dv("100"));
             return m.saveAndApprove(c);
         },
         lines({"付 ZCD # =", "  1 借 5502/550202/ 550202 管理费用 - 办公费 100.00 ", "  2 借 5601// 5601 营业外支出 50.50 ",
                "  3 贷 2121/2121S01/ 2121S01 应付账款 - 华强供货商(S01) 50.50 S01", "  4 贷 1001// 1001 现金 100.00 "})},
    };
    for (const ServiceCase& c : cases) {
        SCOPED_TRACE(c.name);
        const QString id = c.approve(*this, maker);
        // Stops here when the approval failed. With an empty number the placeholder would vanish
        // from the expected texts, and the queries below would look for a bill without an ID.
        ASSERT_FALSE(id.isEmpty());
        auto g = generator(db());
        const auto out = g.generate(makeDate, {QString::fromLatin1(c.kind)});
        ASSERT_TRUE(out[0].ok()) << out[0].error.toStdString();
        EXPECT_EQ(out[0].bills, 1);
        QStringList expected = c.expected;
        expected.replaceInStrings(QStringLiteral("#"), id);
        EXPECT_EQ(vouchersOf(c.kind, id.toLatin1().constData()), expected);
        // Every voucher line carries the bill's summary, which its save wrote.
        const QString summary =
            db().scalar(QStringLiteral("select ZY from %1_ZB where ID=?").arg(QLatin1String(c.kind)), {id}).toString();
        // Without this check the comparison below would also pass if the summary were empty on the
        // bill and on the lines alike.
        EXPECT_FALSE(summary.isEmpty());
        const QString pzh =
            db().scalar(QStringLiteral("select PZH from %1_ZB where ID=?").arg(QLatin1String(c.kind)), {id}).toString();
        // Gathers the different summaries of all lines, over both vouchers in the case of a sale.
        // One entry equal to the bill's summary then proves that no line differs.
        QStringList lineSummaries;
        VoucherStore store(db());
        for (const QString& vid : store.idsForNumber(pzh)) {
            const auto v = store.load(vid);
            for (const VoucherLine& l : v->lines)
                if (!lineSummaries.contains(l.summary))
                    lineSummaries << l.summary;
        }
        EXPECT_EQ(lineSummaries, QStringList{summary});
        EXPECT_EQ(g.generate(makeDate, {QString::fromLatin1(c.kind)})[0].bills, 0);
    }
}

// What is booked: approved, unstamped, dated up to any time of the make date,
// the transfer only once confirmed, the write-off only of kinds 0 to 2.
TEST_P(VoucherGeneratorTest, SelectsApprovedUnbookedBillsOfTheMakeDate)
{
    // One set of columns for the loss bills L1 to L3, which then differ just in date or stamp.
    // Whatever is left out of the run is left out for that reason alone.
    const db::Values store{{QStringLiteral("CKBM"), QStringLiteral("01")}, {QStringLiteral("CKMC"), qt("总店")},
                           {QStringLiteral("ZJE"), dv("5")}};
    bill("BSD", "L1", store, QDateTime(makeDate, QTime(18, 45)));          // time of day: booked
    bill("BSD", "L2", store, QDateTime(makeDate.addDays(1), QTime(0, 0))); // later: not booked
    bill("BSD", "L3", store + db::Values{{QStringLiteral("PZH"), QStringLiteral("X")}}); // booked already
    // Inserted directly because bill() marks its rows as approved, and this one must not be.
    db().insertRow(QStringLiteral("BSD_ZB"), {{QStringLiteral("ID"), QStringLiteral("L4")},
                                              {QStringLiteral("RQ"), QDateTime(makeDate, QTime(0, 0))},
                                              {QStringLiteral("SH"), QStringLiteral("F")}});
    // An unconfirmed transfer and a write-off of kind 3. Both are approved and dated on the make
    // date, so nothing but QR and LX keeps them out.
    bill("DBD", "B1", {{QStringLiteral("QR"), QStringLiteral("F")}});
    bill("HXD", "H3", {{QStringLiteral("LX"), QStringLiteral("3")}});
    auto g = generator(db());
    const auto out = g.generate(makeDate, {QStringLiteral("BSD"), QStringLiteral("DBD"), QStringLiteral("HXD")});
    ASSERT_EQ(out.size(), 3);
    // The outcomes come in the order in which the kinds were asked for. A kind with nothing to
    // book still gets its outcome, with 0 bills.
    EXPECT_EQ(out[0].bills, 1);
    EXPECT_EQ(out[1].bills, 0);
    EXPECT_EQ(out[2].bills, 0);
    // The two are L1, stamped by this run, and L3, which kept its X. L2 and L4 must still be
    // without a stamp.
    EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from BSD_ZB where PZH is not null")).toInt(), 2);
    EXPECT_EQ(db().scalar(QStringLiteral("select PZH from BSD_ZB where ID='L1'")).toString(), num("00001"));
}

// A kind whose role is not set is refused with the role's name and books
// nothing; the kinds before and after it are booked. A role is found by its
// exact name, not by its ending.
TEST_P(VoucherGeneratorTest, KindFailingRollsBackAlone)
{
    const db::Values store{{QStringLiteral("CKBM"), QStringLiteral("01")}, {QStringLiteral("CKMC"), qt("总店")},
                           {QStringLiteral("ZJE"), dv("5")}};
    bill("BSD", "L1", store);
    bill("TZD", "A1", store);
    bill("BYD", "Y1", store);
    // The new name ends in the old one, so a search by ending would still find the account. The
    // role counts as unset only if the whole name is compared.
    db().exec(QStringLiteral("update GG_KM set KMMC=? where KMMC=?"), {qt("其它主营业务成本"), qt("主营业务成本")});
    auto g = generator(db());
    const auto out = g.generate(makeDate, {QStringLiteral("BSD"), QStringLiteral("TZD"), QStringLiteral("BYD")});
    ASSERT_EQ(out.size(), 3);
    EXPECT_TRUE(out[0].ok());
    EXPECT_EQ(out[1].error, qt("根据[库存成本差异调整单]编制记帐凭证失败！原因：没有设置科目[主营业务成本]，请先在科目设置中指定它的科目编码！"));
    EXPECT_TRUE(out[2].ok());
    // The table holds the single bill A1, so no condition is needed. It must be left without a
    // stamp for a later run.
    EXPECT_TRUE(db().scalar(QStringLiteral("select PZH from TZD_ZB")).isNull());
    // The vouchers of L1 and Y1, the kinds before and after the refused one.
    EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from JZPZ_ZB")).toInt(), 2);

    // A failure inside the kind's transaction (a unique key of the voucher
    // table that a voucher already there holds for L3) rolls back its stamps
    // and vouchers too. The server's refusal is told in the program's words;
    // its text goes to the log.
    db().insertRow(QStringLiteral("JZPZ_ZB"), {{QStringLiteral("ID"), QStringLiteral("H1")},
                                               {QStringLiteral("DJLX"), QStringLiteral("SG")},
                                               {QStringLiteral("DJID"), QStringLiteral("L3")}});
    // The vouchers present belong to L1, Y1 and L3, all different, so the index can be created.
    // The row H1 has another DJLX and so is no voucher of a loss, yet it blocks the number L3 in
    // DJID.
    db().exec(QStringLiteral("create unique index LC_ONE_VOUCHER_PER_BILL on JZPZ_ZB(DJID)"));
    // L2 can be booked and L3 cannot. Both are in the same run of one kind, so the stamp and
    // voucher of L2 have to disappear together with the failure of L3.
    bill("BSD", "L2", store);
    bill("BSD", "L3", store);
    CapturedWarnings log;
    const auto again = g.generate(makeDate, {QStringLiteral("BSD")});
    EXPECT_EQ(again[0].error, qt("根据[报损单]编制记帐凭证失败！原因：要写入的凭证已经存在，详细原因已写入日志！"));
    EXPECT_EQ(log.texts.size(), 1);
    // The first text is PostgreSQL's wording for a repeated key and the second SQLite's.
    EXPECT_TRUE(log.texts.value(0).contains(QStringLiteral("duplicate key"))
                || log.texts.value(0).contains(QStringLiteral("UNIQUE constraint failed")))
        << log.texts.join(u'|').toStdString();
    // Still L1 alone, from the first run; L2 has lost its stamp again. The three vouchers counted
    // next are those of L1 and Y1 and the row H1 inserted above.
    EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from BSD_ZB where PZH is not null")).toInt(), 1);
    EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from JZPZ_ZB")).toInt(), 3);
}

// A refusal the database layer already tells in the program's words (here a
// check on the voucher table) reaches the clerk in those words, not the run's
// generic text; the server's own text stays in the log.
TEST_P(VoucherGeneratorTest, FailureAlreadyInTheProgramsWordsIsToldAsIs)
{
    // Both branches make any insert into the voucher headers fail as a violated check of the same
    // name. PostgreSQL gets a real constraint that no row with an ID can meet; for SQLite a
    // trigger raises the text of such a failure.
    if (kind() == db::DbKind::PostgreSQL)
        db().exec(QStringLiteral("alter table JZPZ_ZB add constraint lc_vouchers_closed check (ID is null) not valid"));
    else
        db().exec(QStringLiteral("create trigger lc_vouchers_closed before insert on JZPZ_ZB begin "
                                 "select raise(abort, 'CHECK constraint failed: lc_vouchers_closed'); end"));
    const db::Values store{{QStringLiteral("CKBM"), QStringLiteral("01")}, {QStringLiteral("CKMC"), qt("总店")},
                           {QStringLiteral("ZJE"), dv("5")}};
    bill("BSD", "L1", store);
    CapturedWarnings log;
    const auto out = generator(db()).generate(makeDate, {QStringLiteral("BSD")});
    ASSERT_EQ(out.size(), 1);
    EXPECT_EQ(out[0].error, qt("根据[报损单]编制记帐凭证失败！原因：数据不符合数据库的检查条件[lc_vouchers_closed]，"
                               "没有保存。请检查输入的内容。"));
    // The clerk's message names the constraint as well, so this looks at the log on its own: the
    // server's text must have been written there too.
    EXPECT_TRUE(log.texts.join(u'|').contains(QStringLiteral("lc_vouchers_closed"))) << log.texts.join(u'|').toStdString();
    EXPECT_TRUE(db().scalar(QStringLiteral("select PZH from BSD_ZB")).isNull());
    EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from JZPZ_ZB")).toInt(), 0);
}

// Two stations generating the same kind at once: the second station's run has
// read its bills when the first starts. The first waits for the second's run
// and then finds nothing left to book: both runs succeed, each bill is booked
// once, under one number.
TEST_P(VoucherGeneratorTest, TwoStationsAtOnceBothSucceedAndBookEachBillOnce)
{
    const db::Values store{{QStringLiteral("CKBM"), QStringLiteral("01")}, {QStringLiteral("CKMC"), qt("总店")},
                           {QStringLiteral("ZJE"), dv("5")}};
    // All three bills are there before either station starts, so the bills booked by both runs
    // together must come to exactly three.
    for (const char* id : {"L1", "L2", "L3"})
        bill("BSD", id, store);
    std::atomic<bool> firstDone{false};
    QList<KindOutcome> firstOut;
    std::thread first;
    auto second = generator(db());
    // The generator calls this after it has read the bills of a kind and before it goes on.
    // Starting the other station here makes the overlap certain instead of leaving it to timing.
    second.afterBillsReadForTests = [&](const QString& k) {
        // The kind is copied because the thread may outlive this call and the string passed to it.
        // The other names refer to locals of the test, which joins the thread before it ends.
        first = std::thread([&, k] {
            db::Database own(set->spec());
            own.open();
            // Operator 002 numbers in another series, so equal numbers cannot be what stops a
            // double booking here; the runs themselves must keep apart.
            firstOut = generator(own, "002").generate(makeDate, {k});
            firstDone = true;
        });
        // Goes on as soon as the other run is blocked. Waiting for its end alone would hang up
        // both, since it waits for the run that is calling this hook.
        if (kind() == db::DbKind::PostgreSQL)
            waitFor([&] { return firstDone || waitingSessions(db()) > 0; });
        else
            waitFor([&] { return firstDone.load(); }, 10); // SQLite: it waits for the write lock
    };
    const auto secondOut = second.generate(makeDate, {QStringLiteral("BSD")});
    // Must come before firstOut is read, as the thread fills it without a lock.
    first.join();
    ASSERT_EQ(firstOut.size(), 1);
    EXPECT_TRUE(secondOut[0].ok()) << secondOut[0].error.toStdString();
    EXPECT_TRUE(firstOut[0].ok()) << firstOut[0].error.toStdString();
    // Which station books the bills is left open. A sum of 3 rules out both a bill booked twice
    // and one left over.
    EXPECT_EQ(secondOut[0].bills + firstOut[0].bills, 3);
    EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from JZPZ_ZB")).toInt(), 3);
    EXPECT_EQ(db().scalar(QStringLiteral("select count(distinct PZH) from BSD_ZB where PZH in (select PZH from JZPZ_ZB)")).toInt(), 3);
}

// Station B un-makes a day's vouchers while station C un-makes the same day
// and station A makes it again under the same numbers, in the order that
// lost vouchers for good: B reads the day's vouchers; C takes them back; B
// clears the stamps; A books the bills again; B deletes what it read. A later
// station waits for the run before it: no stamp loses its voucher, no voucher
// its bill.
TEST_P(VoucherGeneratorTest, MakeBetweenTwoUnmakesOfTheDayLosesNoVoucher)
{
    losses(3);
    // The bills L1 to L3 are booked first, so that there is something for both un-makes to take
    // back.
    ASSERT_TRUE(generator(db()).generate(makeDate, {QStringLiteral("BSD")})[0].ok());

    const QStringList kinds{QStringLiteral("BSD")};
    // Declared outside the hook because the runs go on after it returns: they can finish only once
    // B has ended its own.
    std::unique_ptr<StationRun> c, a;
    auto b = generator(db());
    // Called twice during B's run. After B has read the vouchers C is started, and at the later
    // step A. Each is given time to reach its lock, which produces the order described above.
    b.unmakeStepForTests = [&](VoucherGenerator::UnmakeStep step) {
        if (step == VoucherGenerator::UnmakeStep::VouchersRead) {
            c = std::make_unique<StationRun>(set->spec(), [&](VoucherGenerator& g) { return g.unmake(makeDate, kinds); });
            c->settle(kind(), db(), 1);
        } else {
            a = std::make_unique<StationRun>(set->spec(), [&](VoucherGenerator& g) { return g.generate(makeDate, kinds); });
            // C is already waiting, so two sessions have to wait before A is known to be blocked
            // as well.
            a->settle(kind(), db(), 2);
        }
    };
    const auto bOut = b.unmake(makeDate, kinds);
    // Proves that both steps were reached. Otherwise the test could pass without any overlap, or
    // use a null pointer below.
    ASSERT_TRUE(c && a);
    c->join();
    a->join();
    ASSERT_TRUE(bOut[0].ok()) << bOut[0].error.toStdString();
    ASSERT_TRUE(c->out[0].ok()) << c->out[0].error.toStdString();
    ASSERT_TRUE(a->out[0].ok()) << a->out[0].error.toStdString();
    // B takes back the three vouchers, which leaves all three bills for A to book again, whichever
    // of the waiting stations goes first.
    EXPECT_EQ(bOut[0].bills, 3);
    EXPECT_EQ(a->out[0].bills, 3);
    // C came before A (nothing left to take back) or after (A's three).
    EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from BSD_ZB where PZH<>''")).toInt(), 3 - c->out[0].bills);
    EXPECT_EQ(lossVoucherFaults(db()), QStringList());
}

// A positive whole number from the environment, or `fallback`.
int countFromEnvironment(const char* name, int fallback)
{
    // An unset variable or one that is no number leaves `ok` false; 0 and negative values are
    // turned down by the second condition. In each case the fallback applies, so there is always
    // at least one station and one round.
    bool ok = false;
    const int n = qEnvironmentVariableIntValue(name, &ok);
    return ok && n > 0 ? n : fallback;
}

// Stations making and un-making the same day's vouchers at once, each with its
// own connection: station 0, 3, 6... makes, the others un-make, a few runs
// each per round. After every round each stamp has its voucher, whose lines
// sum to the bill; no bill is booked twice; no voucher is left without its
// bill; and no run failed. LANCHUAN_VOUCHER_STATIONS and
// LANCHUAN_VOUCHER_ROUNDS set its size (8 stations, 3 rounds by default).
TEST_P(VoucherGeneratorTest, StationsMakingAndUnmakingAtOnceKeepTheBooksWhole)
{
    // With the default of 8, stations 0, 3 and 6 make and the other five un-make. At three runs
    // each that is 24 runs in a round.
    const int stations = countFromEnvironment("LANCHUAN_VOUCHER_STATIONS", 8);
    const int rounds = countFromEnvironment("LANCHUAN_VOUCHER_ROUNDS", 3);
    constexpr int runsPerRound = 3;
    losses(12);
    const QStringList kinds{QStringLiteral("BSD")};
    std::atomic<int> booked{0}, unbooked{0};
    int failed = 0;
    for (int round = 0; round < rounds; ++round) {
        std::vector<std::unique_ptr<StationRun>> runs;
        for (int s = 0; s < stations; ++s) {
            const bool maker = s % 3 == 0;
            // `maker` is copied because it ends with the loop pass while the thread still runs.
            // The counters are shared by all threads and therefore atomic.
            runs.push_back(std::make_unique<StationRun>(set->spec(), [&, maker](VoucherGenerator& g) {
                QList<KindOutcome> out;
                for (int i = 0; i < runsPerRound; ++i) {
                    const KindOutcome o = (maker ? g.generate(makeDate, kinds) : g.unmake(makeDate, kinds)).value(0);
                    (maker ? booked : unbooked) += o.bills;
                    out << o;
                }
                return out;
            }));
        }
        // The results are checked on the test's thread, each after its own join. That is why
        // `failed` can be a plain int, unlike the two counters above.
        for (auto& r : runs) {
            r->join();
            for (const KindOutcome& o : r->out) {
                EXPECT_TRUE(o.ok()) << "round " << round << ": " << o.error.toStdString();
                failed += o.ok() ? 0 : 1;
            }
        }
        // Read after all stations of the round have ended, so the queries do not see work in
        // progress. The ASSERT stops at the first bad round, whose remains would otherwise spoil
        // the later ones.
        const QStringList faults = lossVoucherFaults(db());
        ASSERT_EQ(faults, QStringList()) << "round " << round;
    }
    std::printf("%s: %d stations, %d rounds of %d runs: %d bills booked, %d taken back, %d runs failed\n",
                qPrintable(lc::test::kindName(kind())), stations, rounds, runsPerRound, booked.load(), unbooked.load(), failed);
}

// A station un-makes a day's vouchers of a kind (held at its delete of the
// voucher lines by a row lock of a third connection) while another station
// makes that day and kind: the make waits for the un-make to commit and then
// books every bill, the two taken back among them.
TEST_P(VoucherGeneratorTest, MakeWaitsForAnUnmakeHeldMidway)
{
    if (kind() == db::DbKind::SQLite)
        GTEST_SKIP() << "SQLite lets one station write at a time";
    const QStringList kinds{QStringLiteral("BSD")};
    losses(2);
    ASSERT_TRUE(generator(db()).generate(makeDate, kinds)[0].ok());
    // Added after the first run, so L1 and L2 are booked under 00001 and 00002 while L3 and L4 are
    // still open.
    losses(4, 3);

    auto blocker = set->connectAgain();
    auto holding = std::make_unique<db::Transaction>(*blocker);
    // Locks the lines of L1's voucher inside the open transaction. The un-make has to delete these
    // lines, so it stops there, in the middle of its work, until the rollback further down.
    blocker->query(QStringLiteral("select XH from JZPZ_MX where ID=? for update"), {num("00001")});
    StationRun unmaking(set->spec(), [&](VoucherGenerator& g) { return g.unmake(makeDate, kinds); });
    // The un-make must be blocked before the make is started, or the make might run first and the
    // test would show nothing. The next call waits for two sessions for the same reason.
    unmaking.settle(kind(), db(), 1);
    StationRun making(set->spec(), [&](VoucherGenerator& g) { return g.generate(makeDate, kinds); });
    making.settle(kind(), db(), 2);
    // Releases the row lock and changes nothing. The un-make can now finish, and after it the
    // make.
    holding->rollback();
    unmaking.join();
    making.join();

    ASSERT_TRUE(unmaking.out[0].ok()) << unmaking.out[0].error.toStdString();
    EXPECT_EQ(unmaking.out[0].bills, 2);
    ASSERT_TRUE(making.out[0].ok()) << making.out[0].error.toStdString();
    // L3 and L4 plus the freed L1 and L2. A make that had not waited would have found only the two
    // open bills.
    EXPECT_EQ(making.out[0].bills, 4);
    EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from JZPZ_ZB")).toInt(), 4);
    EXPECT_EQ(lossVoucherFaults(db()), QStringList());
}

// What a broken run of an older version left: the run that meets it names the
// voucher and mends it, and the books are whole again (the bills it frees are
// booked by the next make).
TEST_P(VoucherGeneratorTest, RunsMendWhatABrokenRunLeft)
{
    const QStringList kinds{QStringLiteral("BSD")};
    auto sql = [this](const char* statement) { db().exec(QString::fromLatin1(statement)); };
    // breakBooks damages the books after two losses were booked; `make` picks the run that meets
    // the damage. That run has to tell exactly these notices and report `bills`, and the make
    // after it `bookedAfter`.
    struct OrphanCase {
        const char* name;
        std::function<void()> breakBooks;
        bool make; // else un-make
        QStringList notices;
        int bills;        // booked or taken back by that run
        int bookedAfter;  // by the make after it
    };
    const OrphanCase cases[] = {
        {"lines kept without their header at the next number",
         [&] {
             // L1 and L2 hold 00001 and 00002, so the bill L3 added below is due for 00003. The
             // stray lines already sit there and would end up mixed with its voucher if they were
             // not removed first.
             for (int xh : {1, 2})
                 db().insertRow(QStringLiteral("JZPZ_MX"), {{QStringLiteral("ID"), num("00003")}, {QStringLiteral("XH"), xh},
                                                            {QStringLiteral("JFJE"), dv("9")}});
             losses(3, 3);
         },
         true, QStringList{qt("凭证[%1]只有分录没有凭证头，已删除这些分录。").arg(num("00003"))}, 1, 0},
        // As the rules write for a bill of no amounts: taken back with the
        // day's vouchers, nothing to tell.
        {"a header without lines", [&] { db().exec(QStringLiteral("delete from JZPZ_MX where ID=?"), {num("00002")}); },
         false, QStringList(), 2, 2},
        {"stamps whose vouchers are gone, one with its lines left",
         [&] {
             // All headers go, and of the lines just those of L2. The stamp of L1 thus still has
             // lines behind it and that of L2 nothing; both must be reported and cleared.
             sql("delete from JZPZ_ZB");
             db().exec(QStringLiteral("delete from JZPZ_MX where ID=?"), {num("00002")});
         },
         false,
         QStringList{qt("单据[L1]的凭证[%1]已不存在，已清除该单据的凭证号，可以重新编制凭证。").arg(num("00001")),
                     qt("单据[L2]的凭证[%1]已不存在，已清除该单据的凭证号，可以重新编制凭证。").arg(num("00002"))},
         2, 2},
        {"a voucher whose bill lost its stamp", [&] { sql("update BSD_ZB set PZH=null where ID='L2'"); }, false,
         QStringList{qt("凭证[%1]没有对应的单据，已删除。").arg(num("00002"))}, 1, 2},
    };
    for (const OrphanCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from empty tables. The first two losses then get the numbers 00001 and
        // 00002 again, on which the notices rely.
        sql("delete from JZPZ_MX");
        sql("delete from JZPZ_ZB");
        sql("delete from BSD_ZB");
        losses(2);
        auto g = generator(db());
        ASSERT_EQ(g.generate(makeDate, kinds)[0].bills, 2);
        c.breakBooks();
        const auto out = c.make ? g.generate(makeDate, kinds) : g.unmake(makeDate, kinds);
        ASSERT_TRUE(out[0].ok()) << out[0].error.toStdString();
        EXPECT_EQ(out[0].notices, c.notices);
        EXPECT_EQ(out[0].bills, c.bills);
        EXPECT_EQ(lossVoucherFaults(db()), QStringList());
        // A further make on the mended books has nothing more to tell. It books what the run
        // before it has freed, and none in the first case, where that run was itself a make.
        const auto next = g.generate(makeDate, kinds);
        EXPECT_EQ(next[0].bills, c.bookedAfter);
        EXPECT_EQ(next[0].notices, QStringList());
        EXPECT_EQ(lossVoucherFaults(db()), QStringList());
    }
}

// Numbers run on from the highest of the prefix; beyond 99999 the run is
// refused, never repeated; a longer operator code is another series.
TEST_P(VoucherGeneratorTest, SerialsContinueAndStopAtTheLimit)
{
    // The highest number of operator 001's series so far, so the next one has to end in 00042.
    db().insertRow(QStringLiteral("JZPZ_ZB"), {{QStringLiteral("ID"), num("00041")},
                                               {QStringLiteral("PZH"), num("00041")}});
    // This number is 2403120019900007. It starts with the same ten characters but belongs to
    // operator 0019: 240312, 0019, 9, 00007. If it were counted, the series of 001 would go on
    // from the wrong place.
    db().insertRow(QStringLiteral("JZPZ_ZB"), {{QStringLiteral("ID"), QStringLiteral("24031200199")},
                                               {QStringLiteral("PZH"), num("900007")}});
    VoucherNumbers n(db(), makeDate, QStringLiteral("001"), VoucherNumbers::Source::Bills);
    // Looks up the highest number in the table. It is called again below because the row with
    // 99999 was inserted without this object knowing of it.
    n.refresh();
    EXPECT_EQ(n.next(), num("00042"));
    db().insertRow(QStringLiteral("JZPZ_ZB"), {{QStringLiteral("ID"), num("99999")},
                                               {QStringLiteral("PZH"), num("99999")}});
    n.refresh();
    EXPECT_THROW(n.next(), db::DbError);
    const db::Values store{{QStringLiteral("CKBM"), QStringLiteral("01")}, {QStringLiteral("ZJE"), dv("5")}};
    bill("BSD", "L1", store);
    // The limit that makes next() throw reaches the caller of generate() as the error of the
    // kind's outcome, and the bill stays without a stamp.
    const auto out = generator(db()).generate(makeDate, {QStringLiteral("BSD")});
    EXPECT_TRUE(out[0].error.contains(qt("流水号"))) << out[0].error.toStdString();
    EXPECT_TRUE(db().scalar(QStringLiteral("select PZH from BSD_ZB")).isNull());
}

// The un-make removes the vouchers of the kinds and date it names, both of a
// sale's vouchers, and clears their stamps; the last make date falls back.
TEST_P(VoucherGeneratorTest, UnmakeRemovesOnlyItsDateAndKinds)
{
    // The cost of 3 gives each sale a second voucher, so the un-make has to remove both vouchers
    // of one bill.
    const db::Values sale{{QStringLiteral("CKBM"), QStringLiteral("01")}, {QStringLiteral("ZJE"), dv("5")},
                          {QStringLiteral("YJS"), dv("5")}, {QStringLiteral("ZCB"), dv("3")}};
    bill("XSD", "S1", sale, QDateTime(makeDate.addDays(-1), QTime(0, 0)));
    auto g = generator(db());
    g.generate(makeDate.addDays(-1), {QStringLiteral("XSD")});
    bill("XSD", "S2", sale);
    bill("BSD", "L1", {{QStringLiteral("CKBM"), QStringLiteral("01")}, {QStringLiteral("ZJE"), dv("5")}});
    g.generate(makeDate, {QStringLiteral("XSD"), QStringLiteral("BSD")});
    EXPECT_EQ(g.lastMakeDate(), makeDate);
    // Two vouchers each for the sales S1 and S2 and one for the loss L1.
    EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from JZPZ_ZB")).toInt(), 5);

    const auto out = g.unmake(makeDate, {QStringLiteral("XSD")});
    EXPECT_TRUE(out[0].ok());
    // Counts bills, not vouchers: the one sale S2 loses two vouchers, which brings the five down
    // to three.
    EXPECT_EQ(out[0].bills, 1);
    EXPECT_TRUE(db().scalar(QStringLiteral("select PZH from XSD_ZB where ID='S2'")).isNull());
    EXPECT_FALSE(db().scalar(QStringLiteral("select PZH from XSD_ZB where ID='S1'")).isNull());
    EXPECT_FALSE(db().scalar(QStringLiteral("select PZH from BSD_ZB where ID='L1'")).isNull());
    EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from JZPZ_ZB")).toInt(), 3);
    // Lines left without a header would be picked up by no voucher but stay in the table, so the
    // un-make must delete them together with the headers.
    EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from JZPZ_MX where ID not in (select ID from JZPZ_ZB)")).toInt(), 0);
    g.unmake(makeDate, {QStringLiteral("BSD")});
    // With the loss taken back too, the vouchers of S1 are the last ones left, and they were made
    // a day earlier.
    EXPECT_EQ(g.lastMakeDate(), makeDate.addDays(-1));
}

// The books closed before March 2024: vouchers of February are neither made
// nor taken back; the session's period passes through the generator.
TEST_P(VoucherGeneratorTest, ClosedPeriodRefusesMakingAndUnmaking)
{
    const db::Values loss{{QStringLiteral("CKBM"), QStringLiteral("01")}, {QStringLiteral("ZJE"), dv("5")}};
    const QDate feb(2024, 2, 29);
    // L0 is booked by a generator without a closed period and L1 is left open. So there is a
    // voucher that could be taken back and a bill that could be booked, and each refusal has
    // something to protect.
    bill("BSD", "L0", loss, QDateTime(feb, QTime(0, 0)));
    generator(db()).generate(feb, {QStringLiteral("BSD")});
    ASSERT_EQ(db().scalar(QStringLiteral("select count(*) from JZPZ_ZB")).toInt(), 1);
    bill("BSD", "L1", loss, QDateTime(feb, QTime(0, 0)));

    // An enabled account set in March 2024 makes 2024-03-01 the first open day. The generator
    // below gets its closed period from this state, not as an argument of its own.
    LoginState st;
    st.operatorCode = QStringLiteral("001");
    st.operatorName = qt("张三");
    st.accountSetEnabled = true;
    st.accountYear = 2024;
    st.currentMonth = 3;
    VoucherGenerator g(db(), st);
    const QString refusal = qt("记帐凭证的日期2024-02-29早于当前会计期间(从2024-03-01开始)，以前的期间已经结账，不能%1！");
    // A closed period is refused for the run as a whole, by an exception. Errors of a single kind
    // come back in its outcome instead, as the other tests show. ADD_FAILURE is reached only if
    // nothing was thrown.
    try {
        g.generate(feb, {QStringLiteral("BSD")});
        ADD_FAILURE() << "generated into a closed period";
    } catch (const db::DbError& e) {
        EXPECT_EQ(e.message(), refusal.arg(qt("编制凭证")));
    }
    try {
        g.unmake(feb, {QStringLiteral("BSD")});
        ADD_FAILURE() << "took back vouchers of a closed period";
    } catch (const db::DbError& e) {
        EXPECT_EQ(e.message(), refusal.arg(qt("反编制凭证")));
    }
    EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from JZPZ_ZB")).toInt(), 1);
    EXPECT_TRUE(db().scalar(QStringLiteral("select PZH from BSD_ZB where ID='L1'")).isNull());
    EXPECT_FALSE(db().scalar(QStringLiteral("select PZH from BSD_ZB where ID='L0'")).isNull());

    // The open period books the rest.
    const auto out = g.generate(QDate(2024, 3, 1), {QStringLiteral("BSD")});
    ASSERT_TRUE(out[0].ok()) << out[0].error.toStdString();
    // This is L1, although it is dated 29 February. The closed period limits the date of the
    // voucher, and a run takes up open bills from before its make date as well.
    EXPECT_EQ(out[0].bills, 1);
}

TEST(VoucherPeriod, RefusesADateOutsideTheOpenPeriod)
{
    // A state as created has no account set enabled. Any date is then accepted, even one in 2030,
    // and the refusal is empty.
    LoginState st;
    EXPECT_EQ(VoucherGenerator::periodRefusal(st, QDate(2030, 1, 1), qt("编制日期")), QString());
    st.accountSetEnabled = true;
    st.accountYear = 2024;
    st.currentMonth = 2;
    // The last day of the period still belongs to it; in the leap year 2024 that is 29 February.
    // The day after is refused with a text that names the field and both ends of the period.
    EXPECT_EQ(VoucherGenerator::periodRefusal(st, QDate(2024, 2, 29), qt("编制日期")), QString());
    EXPECT_EQ(VoucherGenerator::periodRefusal(st, QDate(2024, 3, 1), qt("编制日期")),
              qt("当前会计期间是2024年2月。\r\n\r\n[编制日期]应该介于2024-02-01至2024-02-29之间。"));
}

} // namespace

// Supplies the database kinds as parameters, so each TEST_P above runs on both of them. The plain
// TEST before it needs no database and runs once.
LC_INSTANTIATE_DB_TESTS(VoucherGeneratorTest);
