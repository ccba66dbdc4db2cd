// The header partner of partner bills on both databases: look-up by code,
// initials, phone and mobile (active only, escaped like), the match list and
// the picker, what the header takes, the fallbacks of a programmatic entry,
// the balances and the overdue check of sales.
#include "SettleFixture.h"

#include "core/Pickers.h"

using namespace lc;
using namespace lc::bills;
using lc::test::dec;
using lc::test::dv;

namespace {

// Drives HeaderPartner against a real bill document and checks the outcome it returns, the header
// fields it writes and the messages it shows. Each test opens a new bill with emptyBill, binds a
// HeaderPartner to its document and enters a partner code or text. The windows a user would see
// are replaced by lambdas in process-wide hooks, which TearDown resets. SetUp replaces all
// partners with five known rows, and the expected codes, terms and balances in the tests are
// derived from them.
class HeaderPartnerTest : public lc::test::SettleTest {
protected:
    void SetUp() override
    {
        lc::test::SettleTest::SetUp();
        // A fatal failure or skip in the base SetUp returns only from that function, so it has to
        // be tested here before the database is used.
        if (HasFatalFailure() || IsSkipped())
            return;
        // Partners already in the account set would add matches to the look-ups and could change
        // which supplier comes first in the fallback test.
        db().exec(QStringLiteral("delete from BM_WLDW"));
        struct P {
            const char* bm;
            const char* mc;
            const char* jp;
            const char* dh;
            const char* sj;
            int dwlx;
            const char* qy;
            const char* llbm;
            const char* llr;
            int xyts;
            const char* yufye;
            const char* yinsye;
        };
        // The rows differ on purpose. S01 has contacts, phone numbers and balances, while S02
        // leaves them empty or zero. S03 is switched off, yet its initials TYGHS contain GHS, so
        // it would show up in that search if inactive partners were not left out. C02 has a
        // literal percent sign in its initials.
        const P partners[] = {
            {"S01", "供货商甲", "GHSJ", "0571-8800", "13900001111", 1, "T", "92", "907", 60, "10", "5"},
            {"S02", "供货商乙", "GHSY", "", "", 1, "T", "", "", 0, "0", "0"},
            {"S03", "停用供货商", "TYGHS", "", "", 1, "F", "", "", 0, "0", "0"},
            {"C01", "客户甲", "KHJ", "", "", 2, "T", "", "", 15, "0", "8"},
            {"C02", "百分之客户", "X%Y", "", "", 2, "T", "", "", 0, "0", "0"},
        };
        for (const P& p : partners)
            db().insertRow(QStringLiteral("BM_WLDW"), {{QStringLiteral("BM"), QString::fromLatin1(p.bm)},
                                                      {QStringLiteral("MC"), QString::fromUtf8(p.mc)},
                                                      {QStringLiteral("JP"), QString::fromLatin1(p.jp)},
                                                      {QStringLiteral("DH"), QString::fromLatin1(p.dh)},
                                                      {QStringLiteral("SJ"), QString::fromLatin1(p.sj)},
                                                      {QStringLiteral("DWLX"), p.dwlx},
                                                      {QStringLiteral("QY_FLAG"), QString::fromLatin1(p.qy)},
                                                      {QStringLiteral("LLBM"), QString::fromLatin1(p.llbm)},
                                                      {QStringLiteral("LLR"), QString::fromLatin1(p.llr)},
                                                      {QStringLiteral("XYTS"), p.xyts},
                                                      {QStringLiteral("YUFYE"), dv(p.yufye)},
                                                      {QStringLiteral("YINSYE"), dv(p.yinsye)}});
    }
    // The hooks outlive the test, and some of the lambdas capture its local variables by
    // reference. Left in place, a later test could call into variables that no longer exist.
    void TearDown() override
    {
        PickerWindows::global().clear();
        overdueListWindow() = nullptr;
        lc::test::SettleTest::TearDown();
    }
    PickerContext ctx() { return PickerContext{db(), state, ui}; }
    std::unique_ptr<BillController> emptyBill(const BillDescriptor& kind)
    {
        auto c = controller(kind);
        EXPECT_TRUE(c->newBill());
        return c;
    }
};

TEST_P(HeaderPartnerTest, TypedTextFindsActivePartnersByCodeInitialsPhoneAndMobile)
{
    state.otherRights = QStringLiteral("'SEE_GHS'");
    // Takes the last row instead of the first, so the GHS case can only give S02 if the choice
    // made in the list is really used.
    PickerWindows::global().partnerMatches = [](const PickerContext&, RecordSet& matches) {
        matches.setCurrentRow(matches.rowCount() - 1);
        return true;
    };
    struct Case {
        const char* text;
        const char* code; // "" not found
    };
    // Initials match in either case (ghsj finds GHSJ), and a part of a number is enough: 8800 lies
    // within 0571-8800 and 00011 within 13900001111. Unescaped, the percent sign would match every
    // partner; as a plain character it is found only in X%Y. That row is a customer, so a purchase
    // bill's look-up is not limited to suppliers here.
    const Case cases[] = {
        {"S01", "S01"}, {"ghsj", "S01"}, {"8800", "S01"}, {"00011", "S01"},
        {"GHS", "S02"},  // S01 and S02 (S03 is not in use): the match list, the last chosen
        {"TYGHS", ""},   // not in use
        {"%", "C02"},    // taken as it is, not as a wildcard
        {"S0", ""},      // a code must be whole
    };
    auto c = emptyBill(lc::test::purchaseKind());
    HeaderPartner partner(ctx(), c->document());
    // All cases share one bill, so the order matters: TYGHS and S0 each follow a successful entry,
    // and the empty DWBM expected after them shows that a failed look-up clears the earlier
    // partner.
    for (const Case& k : cases) {
        SCOPED_TRACE(k.text);
        ui.clear();
        const PartnerOutcome out = partner.enter(QString::fromLatin1(k.text), PartnerEntry::Typed);
        EXPECT_EQ(c->document().text(QStringLiteral("DWBM")), QString::fromLatin1(k.code));
        if (*k.code) {
            EXPECT_EQ(out, PartnerOutcome::Taken);
        } else {
            EXPECT_EQ(out, PartnerOutcome::NotFound);
            EXPECT_EQ(ui.lastText(), QStringLiteral("无符合条件的供货商！"));
        }
    }
    // A cancelled match list changes nothing.
    partner.enter(QStringLiteral("S01"), PartnerEntry::Typed);
    // Returning false stands for closing the list without a choice. Unlike NotFound, which empties
    // the partner, Cancelled must leave S01 in the header.
    PickerWindows::global().partnerMatches = [](const PickerContext&, RecordSet&) { return false; };
    EXPECT_EQ(partner.enter(QStringLiteral("GHS"), PartnerEntry::Typed), PartnerOutcome::Cancelled);
    EXPECT_EQ(c->document().text(QStringLiteral("DWBM")), QStringLiteral("S01"));
    // Programmatic entries take the exact code only.
    EXPECT_EQ(partner.enter(QStringLiteral("S02"), PartnerEntry::Programmatic), PartnerOutcome::Taken);
    EXPECT_EQ(c->document().text(QStringLiteral("DWMC")), QStringLiteral("供货商乙"));
}

TEST_P(HeaderPartnerTest, TheHeaderTakesDepartmentHandlerAndTerm)
{
    struct Case {
        const char* name;
        const BillDescriptor& kind;
        const char* code;
        const char* dept;
        const char* handler;
        const char* termField;
        int term;
    };
    // S01 brings its own LLBM 92 and LLR 907; S02 has neither, so 01 and 001 remain. The term
    // depends on the kind of bill: S01 has XYTS 60, yet the purchase keeps FKQX at 30, whereas
    // C01's XYTS 15 becomes the SKQX of the sale.
    const Case cases[] = {
        {"supplier with contacts", lc::test::purchaseKind(), "S01", "92", "907", "FKQX", 30},
        {"supplier without contacts", lc::test::purchaseKind(), "S02", "01", "001", "FKQX", 30},
        {"customer: the credit days", lc::test::salesKind(), "C01", "01", "001", "SKQX", 15},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        auto c = emptyBill(k.kind);
        HeaderPartner partner(ctx(), c->document());
        ASSERT_EQ(partner.enter(QString::fromLatin1(k.code), PartnerEntry::Typed), PartnerOutcome::Taken);
        BillDocument& doc = c->document();
        EXPECT_EQ(doc.text(QStringLiteral("BMBM")), QString::fromLatin1(k.dept));
        EXPECT_EQ(doc.text(QStringLiteral("JBRBM")), QString::fromLatin1(k.handler));
        EXPECT_EQ(doc.value(QString::fromLatin1(k.termField)).toInt(), k.term);
    }
    // A typed code without a match empties the partner; the operator's department and code stay.
    auto c = emptyBill(lc::test::salesKind());
    HeaderPartner partner(ctx(), c->document());
    // A successful entry comes first so that there is something to clear: SKQX goes from 15 back
    // to 0, and the name and the cached partner row disappear together with the code.
    partner.enter(QStringLiteral("C01"), PartnerEntry::Typed);
    ui.clear();
    EXPECT_EQ(partner.enter(QStringLiteral("NOPE"), PartnerEntry::Typed), PartnerOutcome::NotFound);
    EXPECT_EQ(ui.lastText(), QStringLiteral("无符合条件的客户！"));
    EXPECT_TRUE(c->document().text(QStringLiteral("DWBM")).isEmpty());
    EXPECT_TRUE(c->document().text(QStringLiteral("DWMC")).isEmpty());
    EXPECT_EQ(c->document().text(QStringLiteral("JBRBM")), QStringLiteral("001"));
    EXPECT_EQ(c->document().value(QStringLiteral("SKQX")).toInt(), 0);
    EXPECT_EQ(partner.partner().rowCount(), 0);
}

TEST_P(HeaderPartnerTest, ProgrammaticEntryWithoutMatchFallsBack)
{
    struct Case {
        const char* name;
        const BillDescriptor& kind;
        const char* removeKind; // DWLX removed first ("" none)
        const char* expected;   // "" stays empty
        const char* createdName;
    };
    // The cases run in this order on one database. The first needs the seeded suppliers and gets
    // S01; the second deletes every DWLX 1 row, so 10001 has to be created. The third leaves
    // customer 40001 behind, which the check after the loop relies on. An order has no fallback,
    // so its partner stays empty.
    const Case cases[] = {
        {"first supplier", lc::test::purchaseKind(), "", "S01", ""},
        {"no supplier: created", lc::test::purchaseKind(), "1", "10001", "我的供货商"},
        {"walk-in customer created", lc::test::salesKind(), "", "40001", "零散客户"},
        {"no fallback", lc::test::orderKind(), "", "", ""},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        if (*k.removeKind)
            db().exec(QStringLiteral("delete from BM_WLDW where DWLX=?"), {QString::fromLatin1(k.removeKind).toInt()});
        auto c = emptyBill(k.kind);
        HeaderPartner partner(ctx(), c->document());
        partner.enter(QStringLiteral("NOPE"), PartnerEntry::Programmatic);
        EXPECT_EQ(c->document().text(QStringLiteral("DWBM")), QString::fromLatin1(k.expected));
        if (*k.createdName) {
            db::Query q = db().query(QStringLiteral("select MC,JP,DWLX,QY_FLAG from BM_WLDW where BM=?"),
                                     {QString::fromLatin1(k.expected)});
            ASSERT_TRUE(q.next());
            EXPECT_EQ(q.text(QStringLiteral("MC")), QString::fromUtf8(k.createdName));
            EXPECT_EQ(q.text(QStringLiteral("QY_FLAG")), QStringLiteral("T"));
        }
    }
    // The created walk-in customer is reused, not created twice.
    auto c = emptyBill(lc::test::salesKind());
    HeaderPartner partner(ctx(), c->document());
    partner.enter(QStringLiteral("NOPE2"), PartnerEntry::Programmatic);
    // NOPE2 is another unknown code, so this entry takes the fallback path again; a count of 2
    // would mean it had inserted a second walk-in customer.
    EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from BM_WLDW where DWLX=4")).toInt(), 1);
}

// A supplier's bill shows 预付, 应付, 应收; a customer's 预收, 应收, 应付
// (the customer's advance received, never the advance paid in its place).
TEST_P(HeaderPartnerTest, BalancesFollowThePartnersRoleShowOnlyWhenNotZeroAndToWhoMaySeeThem)
{
    // Each balance gets a different figure so that a mix-up of columns shows. C01 now has 30 in
    // YUSYE and 7 in YUFYE; a 7.00 under 预收余额 would mean the wrong advance was read. Its YINSYE of
    // 8 comes from SetUp.
    db().exec(QStringLiteral("update BM_WLDW set YUSYE=?, YUFYE=?, YINFYE=? where BM=?"),
              {dv("30"), dv("7"), dv("2"), QStringLiteral("C01")});
    using Shown = QList<std::pair<QString, QString>>;
    // Reduces the balances to caption and text pairs, so one comparison covers the order of the
    // boxes, their captions and the formatted amounts.
    auto shown = [](const PartnerBalances& list) {
        Shown out;
        for (const PartnerBalance& b : list)
            out.append({b.caption, b.text});
        return out;
    };
    struct Case {
        const char* name;
        const BillDescriptor& kind;
        const char* partner;
        bool hideCost;
        Shown expected;
    };
    // A zero balance keeps its caption and only its text is empty, as with S01's 应付余额. hideCost
    // blanks all three amounts for a supplier but changes nothing for a customer.
    const Case cases[] = {
        {"supplier", lc::test::purchaseKind(), "S01", false,
         {{"预付余额", "10.00"}, {"应付余额", ""}, {"应收余额", "5.00"}}},
        {"supplier without the cost right", lc::test::purchaseKind(), "S01", true,
         {{"预付余额", ""}, {"应付余额", ""}, {"应收余额", ""}}},
        {"customer", lc::test::salesKind(), "C01", false,
         {{"预收余额", "30.00"}, {"应收余额", "8.00"}, {"应付余额", "2.00"}}},
        {"customer, shown to every user", lc::test::salesKind(), "C01", true,
         {{"预收余额", "30.00"}, {"应收余额", "8.00"}, {"应付余额", "2.00"}}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        state.hideCost = k.hideCost;
        auto c = emptyBill(k.kind);
        HeaderPartner partner(ctx(), c->document());
        EXPECT_EQ(partner.enter(QString::fromLatin1(k.partner), PartnerEntry::Typed), PartnerOutcome::Taken);
        EXPECT_EQ(shown(partner.balances()), k.expected);
        // A loaded bill reads the row again: the same boxes.
        HeaderPartner reread(ctx(), c->document());
        // This object has had no entry of its own, so refresh can find the partner only through
        // the code already stored in the document.
        reread.refresh();
        EXPECT_EQ(shown(reread.balances()), k.expected);
    }
}

TEST_P(HeaderPartnerTest, PickerChoosesByRole)
{
    QString role;
    PickerWindows::global().partner = [&](const PickerContext&, const PartnerRequest& r) {
        // Recorded to show that the request itself asks for suppliers; the picker's answer is
        // fixed and would be S02 for any role.
        role = r.kind;
        return std::optional<CodeChoice>(CodeChoice{QStringLiteral("S02"), QStringLiteral("供货商乙")});
    };
    auto c = emptyBill(lc::test::purchaseKind());
    HeaderPartner partner(ctx(), c->document());
    EXPECT_EQ(partner.choose(), PartnerOutcome::Taken);
    EXPECT_EQ(role, QStringLiteral("GHS"));
    EXPECT_EQ(c->document().text(QStringLiteral("DWBM")), QStringLiteral("S02"));
    // An empty optional means the picker was closed without a choice, so the S02 taken before must
    // survive.
    PickerWindows::global().partner = [](const PickerContext&, const PartnerRequest&) {
        return std::optional<CodeChoice>();
    };
    EXPECT_EQ(partner.choose(), PartnerOutcome::Cancelled);
    EXPECT_EQ(c->document().text(QStringLiteral("DWBM")), QStringLiteral("S02"));
}

TEST_P(HeaderPartnerTest, OverdueCustomerNeedsTheRightToGoOn)
{
    // C01 owes on an approved sales bill due before today; C02 owes nothing overdue.
    db().insertRow(QStringLiteral("XSD_ZB"), {{QStringLiteral("ID"), QStringLiteral("XSD-OLD")},
                                             {QStringLiteral("RQ"), QDateTime(QDate(2024, 2, 1), QTime(9, 0))},
                                             {QStringLiteral("DWBM"), QStringLiteral("C01")},
                                             {QStringLiteral("SH"), QStringLiteral("T")},
                                             {QStringLiteral("SKQZ"), QDateTime(QDate(2024, 3, 1), QTime(0, 0))},
                                             {QStringLiteral("WJS"), dv("10")}});
    // Same approval flag and unpaid amount as the C01 bill, with only the due date moved to 1
    // April. The counts of 1 and 0 therefore depend on serverToday lying after 1 March and not
    // after 1 April 2024.
    db().insertRow(QStringLiteral("XSD_ZB"), {{QStringLiteral("ID"), QStringLiteral("XSD-NEW")},
                                             {QStringLiteral("RQ"), QDateTime(QDate(2024, 2, 1), QTime(9, 0))},
                                             {QStringLiteral("DWBM"), QStringLiteral("C02")},
                                             {QStringLiteral("SH"), QStringLiteral("T")},
                                             {QStringLiteral("SKQZ"), QDateTime(QDate(2024, 4, 1), QTime(0, 0))},
                                             {QStringLiteral("WJS"), dv("10")}});
    EXPECT_EQ(overdueItemCount(db(), QStringLiteral("C01"), state.serverToday), 1);
    EXPECT_EQ(overdueItemCount(db(), QStringLiteral("C02"), state.serverToday), 0);

    auto c = emptyBill(lc::test::salesKind());
    HeaderPartner partner(ctx(), c->document());
    // Puts a partner without overdue bills in the header first, so that a refused C01 can be seen
    // to leave C02 in place.
    ASSERT_EQ(partner.enter(QStringLiteral("C02"), PartnerEntry::Typed), PartnerOutcome::Taken);
    struct Case {
        const char* name;
        bool right;
        bool windowGoesOn;
        PartnerOutcome outcome;
        bool offered;
    };
    // In the first case the window answers yes and the entry is still refused: without the right
    // its answer does not count, and mayContinue is passed as false. With the right, the answer
    // decides.
    const Case cases[] = {
        {"no right: stopped", false, true, PartnerOutcome::Refused, false},
        {"right, stopped in the list", true, false, PartnerOutcome::Refused, true},
        {"right, continued", true, true, PartnerOutcome::Taken, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        state.otherRights = k.right ? QStringLiteral("'CQWFKKHXS'") : QString();
        bool offered = false;
        overdueListWindow() = [&](const PickerContext&, const QString& code, const QString&, bool mayContinue) {
            EXPECT_EQ(code, QStringLiteral("C01"));
            offered = mayContinue;
            return k.windowGoesOn;
        };
        // Starts the accepted case from C02, so that finding C01 afterwards is a real change of
        // the header.
        if (k.outcome == PartnerOutcome::Taken)
            partner.enter(QStringLiteral("C02"), PartnerEntry::Typed);
        EXPECT_EQ(partner.enter(QStringLiteral("C01"), PartnerEntry::Typed), k.outcome);
        EXPECT_EQ(offered, k.offered);
        EXPECT_EQ(c->document().text(QStringLiteral("DWBM")),
                  k.outcome == PartnerOutcome::Taken ? QStringLiteral("C01") : QStringLiteral("C02"));
    }
    // A walk-in customer is never checked.
    db().exec(QStringLiteral("update BM_WLDW set DWLX=4 where BM='C01'"));
    // The old bill is still overdue and the right is now gone, so a check would refuse the entry.
    // The outcome is what proves the exemption, since the header already holds C01 from the last
    // case.
    state.otherRights.clear();
    overdueListWindow() = nullptr;
    EXPECT_EQ(partner.enter(QStringLiteral("C01"), PartnerEntry::Typed), PartnerOutcome::Taken);
}

// The TEST_P bodies above are only patterns; they run once the suite is instantiated with its
// database parameters.
LC_INSTANTIATE_DB_TESTS(HeaderPartnerTest);

} // namespace
