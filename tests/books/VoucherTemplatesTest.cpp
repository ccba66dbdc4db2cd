// Voucher templates on both databases: codes, the lines kept and numbered,
// the refusals, the delete of a template with its lines, and a template
// applied to a hand-made voucher.
#include "books/VoucherEditor.h"
#include "books/VoucherTemplates.h"
#include "core/LoginState.h"
#include "support/ScriptedInteraction.h"
#include "support/TestDatabase.h"
#include "support/TestHelpers.h"

using namespace lc;
using namespace lc::books;
using lc::test::dec;

namespace {

// Checks template storage two ways, by reading a template back and by counting rows straight in
// BM_PZMB and JZPZ_MB, so rows left behind would show. Three of the four cases start from rent(),
// a sample of three lines, one of them without an account. The last case hands the stored template
// to VoucherEditor, where scripted answers decide whether its lines reach the voucher.
QString qtext(const char* t)
{
    return QString::fromUtf8(t);
}

class VoucherTemplatesTest : public lc::test::AccountSetTest {
protected:
    // The path lists the account levels from the top: "5502,550203" fills km1 and km2, leaves km3
    // empty and takes the deepest level, 550203, as the account. An empty path leaves all four
    // fields empty.
    VoucherLine line(const char* path, const char* fullName, std::optional<Decimal> debit = {},
                     std::optional<Decimal> credit = {})
    {
        VoucherLine l;
        const QStringList levels = QString::fromLatin1(path).split(u',', Qt::SkipEmptyParts);
        l.km1 = levels.value(0);
        l.km2 = levels.value(1);
        l.km3 = levels.value(2);
        l.account = levels.isEmpty() ? QString() : levels.last();
        l.fullName = qtext(fullName);
        l.debit = debit;
        l.credit = credit;
        return l;
    }
    // Debit and credit balance at 3000 only without the middle line; if it were kept, the debit
    // total would be 3001.
    VoucherTemplate rent()
    {
        return {QStringLiteral("01"), qtext("付房租"), qtext("支付房租"), true,
                {line("5502,550203", "管理费用 - 房租水电", dec("3000")), line("", "", dec("1")),
                 line("1002", "银行存款", {}, dec("3000"))}};
    }
    int count(const char* table, const char* code)
    {
        return db().scalar(QStringLiteral("select count(*) from %1 where BM=?").arg(QLatin1String(table)),
                           {QString::fromLatin1(code)})
            .toInt();
    }
};

TEST_P(VoucherTemplatesTest, CodesFollowTheHighestStored)
{
    VoucherTemplates t(db());
    EXPECT_EQ(t.nextCode(), QStringLiteral("01"));
    EXPECT_EQ(t.nextCode(QStringLiteral("01")), QStringLiteral("02")); // proposed, not saved yet
    // A single row coded 09 tells the highest code from the row count: counting would propose 02.
    t.save({QStringLiteral("09"), qtext("九"), {}, true, {}});
    EXPECT_EQ(t.nextCode(), QStringLiteral("10"));
}

TEST_P(VoucherTemplatesTest, SaveKeepsAccountLinesAndRefusesBadCodes)
{
    VoucherTemplates t(db());
    t.save(rent());
    const auto stored = t.load(QStringLiteral("01"));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->summary, qtext("支付房租"));
    ASSERT_EQ(stored->lines.size(), 2); // the line without an account is dropped
    EXPECT_EQ(stored->lines[0].xh, 1);
    EXPECT_EQ(stored->lines[0].km2, QStringLiteral("550203"));
    EXPECT_EQ(stored->lines[0].debit, dec("3000"));
    EXPECT_FALSE(stored->lines[0].credit);
    // The bank line was third in rent() but gets number 2, so numbering follows the dropping of
    // lines and leaves no gap.
    EXPECT_EQ(stored->lines[1].xh, 2);
    EXPECT_EQ(stored->lines[1].credit, dec("3000"));

    // An empty result means that the save went through; otherwise it is the text of the DbError.
    // An empty oldCode saves a new template, a filled one names the stored template being edited.
    auto refusal = [&](VoucherTemplate x, const QString& oldCode) {
        try {
            t.save(x, oldCode);
        } catch (const db::DbError& e) {
            return e.message();
        }
        return QString();
    };
    VoucherTemplate other = rent();
    other.code = QStringLiteral(" ");
    EXPECT_EQ(refusal(other, {}), qtext("当前行[编码]还没有填呢！"));
    other.code = QStringLiteral("02");
    EXPECT_EQ(refusal(other, {}), QString());
    other.code = QStringLiteral("01");
    // Code 01 belongs to the template saved first, so renaming 02 to it is refused, and 02 must
    // still be there afterwards.
    EXPECT_EQ(refusal(other, QStringLiteral("02")), qtext("该编码已存在!"));
    EXPECT_EQ(count("BM_PZMB", "02"), 1);

    // Renamed: the lines move with the template.
    other.code = QStringLiteral("03");
    other.inUse = false;
    EXPECT_EQ(refusal(other, QStringLiteral("02")), QString());
    EXPECT_EQ(count("BM_PZMB", "02") + count("JZPZ_MB", "02"), 0);
    EXPECT_EQ(count("JZPZ_MB", "03"), 2);
    // Template 03 was just taken out of use, so only 01 is listed here, while list(false) gives
    // both.
    EXPECT_EQ(t.list(true).size(), 1);
    EXPECT_EQ(t.list(false).size(), 2);
}

TEST_P(VoucherTemplatesTest, RemoveTakesTheTemplateAndItsLinesTogether)
{
    VoucherTemplates t(db());
    t.save(rent());
    t.remove(QStringLiteral("01"));
    EXPECT_EQ(count("BM_PZMB", "01"), 0);
    // Two lines were stored under this code, so zero shows that the delete reached the second
    // table too.
    EXPECT_EQ(count("JZPZ_MB", "01"), 0);
}

TEST_P(VoucherTemplatesTest, AppliedToAVoucherReplacesItsLines)
{
    VoucherTemplates(db()).save(rent());
    LoginState login;
    lc::test::loginAsAdmin(login, QDate(2024, 3, 12));
    lc::test::ScriptedInteraction ui;
    VoucherEditor editor(db(), login, ui);
    ASSERT_TRUE(editor.open(QStringLiteral("V1"), QDate(2024, 3, 12)));

    // The answer is queued before the call that asks the question.
    ui.answerNo();
    EXPECT_FALSE(editor.applyTemplate(QStringLiteral("01")));
    EXPECT_EQ(ui.lastText(), qtext("您确信要使用[付房租]模板吗?"));
    EXPECT_TRUE(editor.lines().isEmpty());

    ui.answerYes();
    ASSERT_TRUE(editor.applyTemplate(QStringLiteral("01")));
    ASSERT_EQ(editor.lines().size(), 2);
    EXPECT_EQ(editor.lines()[0].summary, qtext("支付房租"));
    EXPECT_EQ(editor.lines()[1].account, QStringLiteral("1002"));
    EXPECT_EQ(editor.debitTotal(), dec("3000"));
    EXPECT_EQ(editor.rememberedSummary(), qtext("支付房租"));
    // The added line starts with the summary remembered from the template. It has no account or
    // amount, and the save below must still succeed.
    EXPECT_EQ(editor.lines()[editor.appendLine()].summary, qtext("支付房租"));
    ASSERT_TRUE(editor.save());

    // Unsaved edits: the question is whether to drop them.
    editor.setAmount(0, VoucherEditor::Side::Debit, dec("10"));
    ui.answerNo();
    EXPECT_FALSE(editor.applyTemplate(QStringLiteral("01")));
    EXPECT_EQ(ui.lastText(), qtext("数据还没有保存，您确信要放弃修改吗？"));
    EXPECT_EQ(editor.lines()[0].debit, dec("10"));
}

} // namespace

LC_INSTANTIATE_DB_TESTS(VoucherTemplatesTest);
