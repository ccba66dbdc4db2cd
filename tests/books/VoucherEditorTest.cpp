// The hand-made voucher editor on both databases: the header and line checks
// and which message wins when several fail, the line numbering, balancing,
// audit and un-audit (a generated voucher stays audited), delete, and the
// refusal of every change of an audited voucher in the editor itself.
#include "books/ClosedPeriod.h"
#include "books/VoucherEditor.h"
#include "core/LoginState.h"
#include "support/ScriptedInteraction.h"
#include "support/TestDatabase.h"
#include "support/TestHelpers.h"

#include <functional>

using namespace lc;
using namespace lc::books;
using lc::test::dec;

namespace {

using Side = VoucherEditor::Side;
using State = VoucherEditor::State;

// The literals in this test hold Chinese text in UTF-8; fromLatin1, which serves for the codes and
// SQL, would turn each of their bytes into a character of its own.
QString qs(const char* t)
{
    return QString::fromUtf8(t);
}

// Login date and the date of new vouchers. It lies in March 2024, so it stays in the open period
// when the closed-period test makes March the current month.
const QDate day(2024, 3, 12);

// The members are public because the fill functions of CheckCase reach addLine and editor through
// a VoucherEditorTest&. The test classes derive from this one, and protected members could not be
// used through a reference to the base.
class VoucherEditorTest : public lc::test::AccountSetTest {
public:
    void SetUp() override
    {
        // A skip in the base SetUp returns only from that function, so it is asked for again here,
        // before anything touches db().
        AccountSetTest::SetUp();
        if (IsSkipped())
            return;
        lc::test::loginAsAdmin(login, day);
        editor = std::make_unique<VoucherEditor>(db(), login, ui);
    }

    // A new voucher with lines "account debit credit summary" (empty
    // fields as "-").
    void newVoucher(const QString& id, std::initializer_list<std::tuple<const char*, const char*, const char*, const char*>> lines)
    {
        // A failing ASSERT in this helper ends the helper, not the test that called it. The id
        // must not be stored yet: opening a stored number loads that voucher, and its state is
        // then not New.
        ASSERT_TRUE(editor->open(id, day));
        ASSERT_EQ(editor->state(), State::New);
        for (const auto& [account, debit, credit, summary] : lines)
            addLine(account, debit, credit, summary);
    }

    // "-" leaves a field out, while "0" goes through setAmount as a real zero. Tests use both to
    // show that a zero amount counts as none.
    void addLine(const char* account, const char* debit, const char* credit, const char* summary)
    {
        const int row = editor->appendLine();
        ASSERT_GE(row, 0);
        // A missing summary is set to empty outright, so the line has none whatever appendLine
        // starts it with.
        if (QLatin1String(summary) != QLatin1String("-"))
            editor->setSummary(row, qs(summary));
        else
            editor->setSummary(row, {});
        if (QLatin1String(account) != QLatin1String("-")) {
            ASSERT_TRUE(editor->setAccount(row, QString::fromLatin1(account)));
        }
        if (QLatin1String(debit) != QLatin1String("-"))
            editor->setAmount(row, Side::Debit, dec(debit));
        if (QLatin1String(credit) != QLatin1String("-"))
            editor->setAmount(row, Side::Credit, dec(credit));
    }

    // Takes SQL with one placeholder, bound to the voucher number. The value comes back as text,
    // so counts, flags and names are all compared as strings.
    QString stored(const char* sql, const QString& id)
    {
        return db().scalar(QString::fromLatin1(sql), {id}).toString();
    }

    // login and ui are declared before editor and so destroyed after it, since the editor is built
    // on both.
    LoginState login;
    lc::test::ScriptedInteraction ui;
    std::unique_ptr<VoucherEditor> editor;
};

// One voucher and the outcome of its save. fill runs on a new, empty voucher, and row counts from
// 0 among the lines left once empty ones are dropped.
struct CheckCase {
    const char* name;
    std::function<void(VoucherEditorTest&)> fill;
    const char* message; // empty: the save passes
    int row;             // the failing line, -1 for none
};

// Each case opens a new voucher, fills it and saves it. A passing one must be stored and
// Unaudited; a failing one must show its message, stay New and leave no header row behind.
TEST_P(VoucherEditorTest, ChecksReportTheirMessagesInOrder)
{
    const QList<CheckCase> cases{
        {"balanced voucher passes", [](VoucherEditorTest& t) {
             t.addLine("1001", "100", "-", "收款");
             t.addLine("1002", "-", "100", "收款");
         }, "", -1},
        {"empty voucher word first, before any line", [](VoucherEditorTest& t) {
             // Two things are wrong here, the word and the lack of any filled line; the message
             // about the word has to win.
             t.editor->setWord({});
             t.addLine("-", "-", "-", "-");
         }, "还没有填写[凭证字]呢！", -1},
        {"no line left", [](VoucherEditorTest& t) { t.addLine("-", "-", "-", "摘要"); }, "还没有填写记帐凭证明细呢！", -1},
        {"amounts without an account are refused", [](VoucherEditorTest& t) {
             // The second line has an amount but no account. That does not make it an empty line
             // to be dropped, so it fails as row 1.
             t.addLine("1001", "100", "-", "收款");
             t.addLine("-", "-", "100", "收款");
         }, "当前行的[科目编码]还没有填写呢！", 1},
        {"no amount", [](VoucherEditorTest& t) { t.addLine("1001", "0", "-", "收款"); },
         "当前行的借方或贷方金额还没有填写呢！", 0},
        {"both amounts", [](VoucherEditorTest& t) { t.addLine("1001", "5", "5", "收款"); },
         "当前行的借方和贷方金额同时不为零是错误的！", 0},
        {"no summary wins over no amount", [](VoucherEditorTest& t) { t.addLine("1001", "-", "-", "-"); },
         "当前行[摘要]还没有填写呢！", 0},
        {"no summary wins over a missing account", [](VoucherEditorTest& t) { t.addLine("-", "3", "-", "-"); },
         "当前行[摘要]还没有填写呢！", 0},
        {"the first failing line stops the walk", [](VoucherEditorTest& t) {
             // Row 1 lacks its amount and row 2 lacks summary and amount. Within one line the
             // summary is checked first, but the walk ends at row 1, so the amount message is the
             // one shown.
             t.addLine("1001", "100", "-", "收款");
             t.addLine("1002", "-", "-", "收款");
             t.addLine("1002", "-", "-", "-");
         }, "当前行的借方或贷方金额还没有填写呢！", 1},
        {"an empty line between is dropped, the next one reported at its new place", [](VoucherEditorTest& t) {
             // The middle line has a summary but neither account nor amount, which counts as
             // empty. Once it is dropped, the third line moves from row 2 to row 1 and is reported
             // there.
             t.addLine("1001", "100", "-", "收款");
             t.addLine("-", "-", "-", "收款");
             t.addLine("1002", "1", "1", "收款");
         }, "当前行的借方和贷方金额同时不为零是错误的！", 1},
        {"totals a cent apart", [](VoucherEditorTest& t) {
             // 100.01 against 100 differs by 0.01, which is enough to refuse. No single line is at
             // fault, so the row is -1.
             t.addLine("1001", "100.01", "-", "收款");
             t.addLine("1002", "-", "100", "收款");
         }, "借方和贷方金额合计不相等！", -1},
        {"amounts past two decimals are rounded before the totals", [](VoucherEditorTest& t) {
             // 100.004 becomes 100.00 when it is set and so equals the credit of 100; compared
             // unrounded, the totals would differ by 0.004.
             t.addLine("1001", "100.004", "-", "收款");
             t.addLine("1002", "-", "100", "收款");
         }, "", -1},
    };
    int n = 0;
    for (const CheckCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this, lastText() could still return the message of the case before.
        ui.clear();
        // Every case needs a number of its own: a case that passes leaves its voucher stored, and
        // opening that number again would give Unaudited instead of New.
        const QString id = QStringLiteral("T%1").arg(++n);
        newVoucher(id, {});
        c.fill(*this);
        const bool saved = editor->save();
        if (QLatin1String(c.message).isEmpty()) {
            EXPECT_TRUE(saved) << ui.lastText().toStdString();
            EXPECT_EQ(ui.lastText(), qs("保存成功！"));
            EXPECT_EQ(editor->state(), State::Unaudited);
            EXPECT_EQ(stored("select count(*) from JZPZ_ZB where ID=?", id), QStringLiteral("1"));
        } else {
            EXPECT_FALSE(saved);
            EXPECT_EQ(ui.lastText(), qs(c.message));
            // save() returns only a bool, so the failing row is found by running check() on the
            // voucher the editor still holds.
            const VoucherEditor::Problem p = editor->check();
            EXPECT_EQ(p.row, c.row);
            EXPECT_EQ(editor->state(), State::New);
            EXPECT_EQ(stored("select count(*) from JZPZ_ZB where ID=?", id), QStringLiteral("0"));
        }
    }
}

// An amount the line's column cannot hold is refused with its message and
// leaves the line as it was, whoever sets it; one that fits is taken. Lines
// given such an amount another way (a template's lines) fail the save's check
// and nothing is stored.
TEST_P(VoucherEditorTest, AmountsOutsideTheColumnAreRefused)
{
    newVoucher(QStringLiteral("R1"), {{"1001", "5", "-", "收款"}});
    struct AmountCase {
        const char* amount;
        Side side;
        const char* refusal; // empty: taken
    };
    // The cases run one after another on the same line, each starting from what the last accepted
    // one left. 9999999999 is taken and 9999999999.99 is not, so the digits before the point do
    // not decide alone.
    const AmountCase cases[] = {
        {"1000000000000000000000000000000", Side::Debit, "[借方金额]的值[1000000000000000000000000000000]超出允许范围！"},
        {"-12345678901", Side::Credit, "[贷方金额]的值[-12345678901]超出允许范围！"},
        {"9999999999.99", Side::Debit, "[借方金额]的值[9999999999.99]超出允许范围！"},
        {"9999999999", Side::Debit, ""},
        {"999999999.99", Side::Credit, ""},
        {"99999999.999", Side::Debit, ""}, // 100000000 once rounded
    };
    for (const AmountCase& c : cases) {
        SCOPED_TRACE(c.amount);
        ui.clear();
        // const auto makes a copy, so the value survives the setAmount call below and can be
        // compared with the line afterwards.
        const auto before = c.side == Side::Debit ? editor->lines()[0].debit : editor->lines()[0].credit;
        const bool taken = editor->setAmount(0, c.side, dec(c.amount));
        const auto after = c.side == Side::Debit ? editor->lines()[0].debit : editor->lines()[0].credit;
        if (QLatin1String(c.refusal).isEmpty()) {
            EXPECT_TRUE(taken);
            // The line holds the rounded amount: 99999999.999 is kept as 100000000.
            EXPECT_EQ(after, dec(c.amount).rounded(2));
        } else {
            EXPECT_FALSE(taken);
            EXPECT_EQ(ui.lastText(), qs(c.refusal));
            EXPECT_EQ(after, before);
        }
    }

    VoucherLine big;
    big.account = QStringLiteral("1001");
    big.km1 = QStringLiteral("1001");
    big.debit = dec("1000000000000");
    // The second line carries the same amount as a credit, so the two balance and the range is the
    // only thing left for the save to refuse.
    VoucherLine other = big;
    other.debit.reset();
    other.credit = big.debit;
    // replaceLines accepts amounts that setAmount would refuse, which is how they get as far as
    // the save. The summary passed here goes to both lines; without it the missing summary would
    // be reported first.
    ASSERT_TRUE(editor->replaceLines({big, other}, qs("收款")));
    ui.clear();
    EXPECT_FALSE(editor->save());
    EXPECT_EQ(ui.lastText(), qs("[借方金额]的值[1000000000000]超出允许范围！"));
    EXPECT_EQ(stored("select count(*) from JZPZ_ZB where ID=?", QStringLiteral("R1")), QStringLiteral("0"));
}

TEST_P(VoucherEditorTest, SaveNumbersTheLinesAndKeepsTheHeader)
{
    // The line is added only to be removed again. Of the five lines added after it, the first and
    // third are empty (no account, and no amount or zeros), so three are stored, numbered 1 to 3
    // without gaps.
    newVoucher(QStringLiteral("V1"), {{"1001", "-", "-", "-"}});
    editor->removeLine(0);
    addLine("-", "-", "-", "-");
    addLine("5502", "30", "-", "办公");
    addLine("-", "0", "0", "办公");
    addLine("1131", "70", "-", "办公");
    addLine("1002", "-", "100", "办公");
    ASSERT_TRUE(editor->save()) << ui.lastText().toStdString();

    // Read back through the store, so the checks below see what the database holds and not what
    // the editor has in memory.
    const auto v = VoucherStore(db()).load(QStringLiteral("V1"));
    ASSERT_TRUE(v);
    // The test sets neither word, attachment count, maker nor source: these are the values a new
    // voucher starts with, the maker being the user logged in.
    EXPECT_EQ(v->word, qs("记帐"));
    EXPECT_EQ(v->attachments, 1);
    EXPECT_EQ(v->maker, qs("管理员"));
    EXPECT_EQ(v->source, QStringLiteral("SG"));
    EXPECT_FALSE(v->audited);
    EXPECT_EQ(v->date, day);
    ASSERT_EQ(v->lines.size(), 3);
    QStringList got;
    for (const VoucherLine& l : v->lines)
        got << QStringLiteral("%1 %2 %3").arg(l.xh).arg(l.account, l.fullName);
    EXPECT_EQ(got, (QStringList{qs("1 5502 管理费用"), qs("2 1131 应收账款"), qs("3 1002 银行存款")}));

    // Saved again under the same number it replaces its lines; a second new
    // voucher of that number fails on the stored one.
    ASSERT_TRUE(editor->removeLine(1));
    ASSERT_TRUE(editor->setAmount(0, Side::Debit, dec("100")));
    ASSERT_TRUE(editor->save());
    EXPECT_EQ(stored("select count(*) from JZPZ_MX where ID=?", QStringLiteral("V1")), QStringLiteral("2"));
    // Opening a number that is stored loads that voucher: the second editor gets the two saved
    // lines and the state Unaudited, not a new voucher.
    VoucherEditor other(db(), login, ui);
    ASSERT_TRUE(other.open(QStringLiteral("V1"), day));
    EXPECT_EQ(other.state(), State::Unaudited);
    EXPECT_EQ(other.lines().size(), 2);
}

TEST_P(VoucherEditorTest, AccountsFillTheirLevelsAndItems)
{
    newVoucher(QStringLiteral("V1"), {{"21710101", "1", "-", "税"}});
    // Each level's code begins with the code of the level above, so 21710101 is a third-level
    // account below 2171. Changing to 2171 must clear the deeper levels, or the line would keep
    // parts of the old account.
    EXPECT_EQ(editor->lines()[0].km3, QStringLiteral("21710101"));
    ASSERT_TRUE(editor->setAccount(0, QStringLiteral("2171")));
    const VoucherLine& l = editor->lines()[0];
    EXPECT_EQ(l.km1, QStringLiteral("2171"));
    EXPECT_TRUE(l.km2.isEmpty());
    EXPECT_TRUE(l.km3.isEmpty());
    // The item's code is appended to the account's: 1131 with partner 0001 is booked on 11310001
    // at level two, and the full name gains the partner's name and code.
    ASSERT_TRUE(editor->setAccount(0, QStringLiteral("1131"), {AuxItem::Kind::Partner, QStringLiteral("0001"), qs("华强")}));
    EXPECT_EQ(editor->lines()[0].km2, QStringLiteral("11310001"));
    EXPECT_EQ(editor->lines()[0].account, QStringLiteral("11310001"));
    EXPECT_EQ(editor->lines()[0].partner, QStringLiteral("0001"));
    EXPECT_EQ(editor->lines()[0].fullName, qs("应收账款 - 华强(0001)"));
    // The new account takes a warehouse, so the partner of the former one must go. The code
    // becomes 1243 plus 01, that is 124301, and the unknown account tried below leaves it in
    // place.
    ASSERT_TRUE(editor->setAccount(0, QStringLiteral("1243"), {AuxItem::Kind::Warehouse, QStringLiteral("01"), qs("总店")}));
    EXPECT_TRUE(editor->lines()[0].partner.isEmpty());
    EXPECT_EQ(editor->lines()[0].warehouse, QStringLiteral("01"));

    EXPECT_FALSE(editor->setAccount(0, QStringLiteral("9999")));
    EXPECT_EQ(ui.lastText(), qs("会计科目中没有编码为[9999]的科目！"));
    EXPECT_EQ(editor->lines()[0].account, QStringLiteral("124301"));
}

TEST_P(VoucherEditorTest, BalancingFillsTheFirstEmptyLineOrANewOne)
{
    // The debit is 100 and the credit 60. Row 1 holds a zero credit, which counts as empty, so it
    // takes the missing 40, and balance() returns the row it filled.
    newVoucher(QStringLiteral("V1"), {{"5502", "100", "-", "办公"}, {"1001", "-", "0", "办公"}, {"1002", "-", "60", "办公"}});
    EXPECT_EQ(editor->balance(), 1);
    EXPECT_EQ(editor->lines()[1].credit, dec("40"));
    EXPECT_EQ(editor->balance(), -1); // balanced: nothing to do

    // Now the debit is 10 against credits of 40 and 60, and no line is empty. The missing 90 goes
    // on a new row 3, with the summary of the last line and the account left open.
    ASSERT_TRUE(editor->setAmount(0, Side::Debit, dec("10")));
    editor->setSummary(2, qs("找平"));
    EXPECT_EQ(editor->balance(), 3);
    ASSERT_EQ(editor->lines().size(), 4);
    EXPECT_EQ(editor->lines()[3].debit, dec("90"));
    EXPECT_EQ(editor->lines()[3].summary, qs("找平"));
    EXPECT_TRUE(editor->lines()[3].account.isEmpty());
    EXPECT_EQ(editor->debitTotal(), editor->creditTotal());
}

TEST_P(VoucherEditorTest, AuditedVoucherRefusesEveryChange)
{
    newVoucher(QStringLiteral("V1"), {{"1001", "100", "-", "收款"}, {"1002", "-", "100", "收款"}});
    // The voucher has not been saved yet: audit() stores it first and then sets the flag and the
    // auditor's name.
    ASSERT_TRUE(editor->audit()) << ui.lastText().toStdString();
    EXPECT_EQ(ui.lastText(), qs("审核通过成功！"));
    EXPECT_EQ(editor->state(), State::Audited);
    EXPECT_EQ(stored("select SH from JZPZ_ZB where ID=?", QStringLiteral("V1")), QStringLiteral("T"));
    EXPECT_EQ(stored("select SHR from JZPZ_ZB where ID=?", QStringLiteral("V1")), qs("管理员"));

    // Refusals show in the return value: false from the setters, -1 from the methods that return a
    // row. The summary read at the end proves that the line kept its content.
    EXPECT_FALSE(editor->setDate(day.addDays(1)));
    EXPECT_FALSE(editor->setWord(qs("收")));
    EXPECT_FALSE(editor->setAttachments(3));
    EXPECT_EQ(editor->appendLine(), -1);
    EXPECT_EQ(editor->insertLine(0), -1);
    EXPECT_FALSE(editor->removeLine(0));
    EXPECT_FALSE(editor->setSummary(0, qs("改")));
    EXPECT_FALSE(editor->setAccount(0, QStringLiteral("1131")));
    EXPECT_FALSE(editor->setAmount(0, Side::Debit, dec("1")));
    EXPECT_FALSE(editor->replaceLines({}, qs("改")));
    EXPECT_EQ(editor->balance(), -1);
    EXPECT_FALSE(editor->save());
    EXPECT_FALSE(editor->audit());
    EXPECT_EQ(editor->lines()[0].summary, qs("收款"));

    ui.clear();
    EXPECT_FALSE(editor->remove());
    EXPECT_EQ(ui.lastText(), qs("该记帐凭证已审核通过，不能删除！"));

    // Un-audited, the hand-made voucher is editable again.
    ASSERT_TRUE(editor->unaudit());
    EXPECT_EQ(ui.lastText(), qs("取消审核成功！"));
    EXPECT_EQ(stored("select SH from JZPZ_ZB where ID=?", QStringLiteral("V1")), QStringLiteral("F"));
    EXPECT_TRUE(editor->setWord(qs("收")));

    // Another station audits it meanwhile: this one's save is refused.
    db().exec(QStringLiteral("update JZPZ_ZB set SH='T' where ID=?"), {QStringLiteral("V1")});
    // The editor still holds the voucher as un-audited, because the flag was changed directly in
    // the table. The save therefore has to go by the stored flag, and it puts the reason after its
    // own failure text.
    EXPECT_FALSE(editor->save());
    EXPECT_EQ(ui.lastText(), qs("保存失败！原因：该记帐凭证已审核通过，不能修改！"));
}

TEST_P(VoucherEditorTest, GeneratedVouchersCannotBeUnauditedHere)
{
    // Sources other than SG, the one a hand-made voucher gets.
    for (const char* source : {"CGD", "JTGZ", "JZ"}) {
        SCOPED_TRACE(source);
        Voucher v;
        v.id = QStringLiteral("G-") + QString::fromLatin1(source);
        v.date = day;
        v.word = qs("记");
        v.audited = true;
        v.source = QString::fromLatin1(source);
        // The store writes the voucher as given, audited flag included and without the editor's
        // checks; this one has no lines, which the editor's own save would refuse.
        VoucherStore(db()).save(v);
        ASSERT_TRUE(editor->open(v.id, day));
        EXPECT_EQ(editor->state(), State::Audited);
        EXPECT_FALSE(editor->unaudit());
        EXPECT_EQ(ui.lastText(), qs("该凭证是机制凭证,不能在此取消审核！"));
        EXPECT_EQ(stored("select SH from JZPZ_ZB where ID=?", v.id), QStringLiteral("T"));
    }
}

TEST_P(VoucherEditorTest, AuditSavesFirstAndAFailingCheckStopsIt)
{
    // 100 against 90 does not balance. audit() runs the save's check first, so its message appears
    // and not even the header is stored.
    newVoucher(QStringLiteral("V1"), {{"1001", "100", "-", "收款"}, {"1002", "-", "90", "收款"}});
    EXPECT_FALSE(editor->audit());
    EXPECT_EQ(ui.lastText(), qs("借方和贷方金额合计不相等！"));
    EXPECT_EQ(stored("select count(*) from JZPZ_ZB where ID=?", QStringLiteral("V1")), QStringLiteral("0"));
}

TEST_P(VoucherEditorTest, RightsAndDelete)
{
    newVoucher(QStringLiteral("V1"), {{"1001", "100", "-", "收款"}, {"1002", "-", "100", "收款"}});
    ASSERT_TRUE(editor->save());

    // A clerk with no voucher rights sees nothing and makes nothing.
    LoginState clerk = lc::test::clerkWithBillRights({QStringLiteral("XSD")});
    VoucherEditor refused(db(), clerk, ui);
    ui.clear();
    EXPECT_FALSE(refused.open(QStringLiteral("V1"), day));
    EXPECT_EQ(refused.state(), State::None);
    EXPECT_FALSE(ui.texts().isEmpty());

    // With the voucher rights but not SEE_ALL_DJ: another maker's voucher
    // stays closed, a new number opens.
    LoginState bookkeeper = lc::test::clerkWithBillRights({QStringLiteral("JZPZ")});
    // The same number is refused and a fresh one accepted, so the refusal depends on who made the
    // voucher and not on the right to enter vouchers.
    VoucherEditor own(db(), bookkeeper, ui);
    EXPECT_FALSE(own.open(QStringLiteral("V1"), day));
    EXPECT_TRUE(own.open(QStringLiteral("V2"), day));
    EXPECT_EQ(own.voucher().maker, qs("张三"));

    // The answer is queued before the call that asks. No keeps the voucher; Yes removes the header
    // and its lines together and leaves the editor with no voucher open.
    ui.answerNo();
    EXPECT_FALSE(editor->remove());
    EXPECT_EQ(stored("select count(*) from JZPZ_ZB where ID=?", QStringLiteral("V1")), QStringLiteral("1"));
    ui.answerYes();
    EXPECT_TRUE(editor->remove());
    EXPECT_EQ(ui.lastText(), qs("删除成功！"));
    EXPECT_EQ(editor->state(), State::None);
    EXPECT_EQ(stored("select count(*) from JZPZ_ZB where ID=?", QStringLiteral("V1")), QStringLiteral("0"));
    EXPECT_EQ(stored("select count(*) from JZPZ_MX where ID=?", QStringLiteral("V1")), QStringLiteral("0"));
}

// With the account set enabled in March 2024, February is closed: nothing
// dated there is saved, audited, un-audited or deleted, whether the voucher
// is moved there or stored there; March stays open.
TEST_P(VoucherEditorTest, ClosedPeriodRefusesEveryChange)
{
    login.accountSetEnabled = true;
    login.accountYear = 2024;
    login.currentMonth = 3;
    // The login state and the table are set to the same period, March 2024, so that they agree
    // whichever of them is read.
    db().exec(QStringLiteral("update GG_XTBL set QYBJ='T', QYND=2024, QYYF=1, DQYF=3"));
    // The last day before the period starts, 2024 being a leap year, so the test sits right on the
    // boundary.
    const QDate feb(2024, 2, 29);
    // %1 stays open for the action refused: save, delete or un-audit.
    const QString refusal = qs("记帐凭证的日期2024-02-29早于当前会计期间(从2024-03-01开始)，以前的期间已经结账，不能%1！");
    // Writes straight through the store, past the editor's period check; this is how a voucher
    // dated in the closed month gets into the database at all.
    auto storedVoucher = [&](const char* id, bool audited) {
        Voucher v;
        v.id = QString::fromLatin1(id);
        v.date = feb;
        v.word = qs("记");
        v.audited = audited;
        v.source = QStringLiteral("SG");
        // The fields go by position: line number, summary, the three account levels, the account
        // booked, its full name, debit, credit. This line has its amount in the debit place, the
        // next one in the credit place.
        v.lines << VoucherLine{1, qs("收款"), QStringLiteral("1001"), {}, {}, QStringLiteral("1001"), qs("现金"), dec("5"), {}, {}, {}, {}, {}};
        v.lines << VoucherLine{2, qs("收款"), QStringLiteral("1002"), {}, {}, QStringLiteral("1002"), qs("银行存款"), {}, dec("5"), {}, {}, {}, {}};
        VoucherStore(db()).save(v);
    };

    // A new voucher dated in February, and one moved there from March.
    ASSERT_TRUE(editor->open(QStringLiteral("N1"), feb));
    addLine("1001", "5", "-", "收款");
    addLine("1002", "-", "5", "收款");
    EXPECT_FALSE(editor->save());
    EXPECT_EQ(ui.lastText(), refusal.arg(qs("保存")));
    EXPECT_FALSE(editor->audit());
    // Moved to March, the same voucher saves, so only the date stood in the way. Moved back it is
    // refused, and the stored row keeps its March date, as the count of earlier vouchers shows.
    ASSERT_TRUE(editor->setDate(day));
    ASSERT_TRUE(editor->save());
    ASSERT_TRUE(editor->setDate(feb));
    EXPECT_FALSE(editor->save());
    EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from JZPZ_ZB where RQ<?"), {QDateTime(day, QTime(0, 0))}).toInt(), 0);

    // Stored in February: moving it to March is a change of February too.
    storedVoucher("F1", false);
    // The date passed to open() does not replace that of a stored voucher. After setDate the
    // voucher is dated in March, yet the refusal names 2024-02-29, so the stored date is checked
    // as well as the new one.
    ASSERT_TRUE(editor->open(QStringLiteral("F1"), day));
    ASSERT_TRUE(editor->setDate(day));
    EXPECT_FALSE(editor->save());
    EXPECT_EQ(ui.lastText(), refusal.arg(qs("保存")));
    EXPECT_FALSE(editor->audit());
    EXPECT_FALSE(editor->remove()); // refused before the question
    EXPECT_EQ(ui.lastText(), refusal.arg(qs("删除")));
    EXPECT_EQ(stored("select SH from JZPZ_ZB where ID=?", QStringLiteral("F1")), QStringLiteral("F"));

    storedVoucher("F2", true);
    ASSERT_TRUE(editor->open(QStringLiteral("F2"), day));
    EXPECT_FALSE(editor->unaudit());
    EXPECT_EQ(ui.lastText(), refusal.arg(qs("取消审核")));
    EXPECT_EQ(stored("select SH from JZPZ_ZB where ID=?", QStringLiteral("F2")), QStringLiteral("T"));
}

// Pure date logic without a database, hence a plain TEST. The first three periods close nothing:
// none at all, a set not enabled, and one without year and month.
TEST(ClosedPeriodTest, ClosesBeforeTheCurrentPeriodOfAnEnabledSet)
{
    EXPECT_FALSE(ClosedPeriod::none().isClosed(QDate(2000, 1, 1)));
    EXPECT_FALSE(ClosedPeriod(false, 2024, 3).isClosed(QDate(2024, 2, 1)));
    EXPECT_FALSE(ClosedPeriod(true, 0, 0).isClosed(QDate(2024, 2, 1))); // period never set
    const ClosedPeriod p(true, 2024, 3);
    EXPECT_TRUE(p.isClosed(QDate(2024, 2, 29)));
    // The first day of the current period is already open; the closed range ends the day before.
    EXPECT_FALSE(p.isClosed(QDate(2024, 3, 1)));
    EXPECT_FALSE(p.isClosed(QDate(2024, 4, 1))); // later periods are open
    EXPECT_TRUE(p.refusal(QDate(2024, 3, 1), qs("删除")).isEmpty());
    // December 2024 is closed although its month number, 12, is greater than the period's 1, so
    // the year has to count before the month. For an open date refusal() returns an empty text, as
    // the line above shows.
    EXPECT_EQ(ClosedPeriod(true, 2025, 1).refusal(QDate(2024, 12, 31), qs("删除")),
              qs("记帐凭证的日期2024-12-31早于当前会计期间(从2025-01-01开始)，以前的期间已经结账，不能删除！"));
}

} // namespace

// A TEST_P suite runs only once it is instantiated; this gives each test above a run per database.
// ClosedPeriodTest does not need it.
LC_INSTANTIATE_DB_TESTS(VoucherEditorTest);
