// Rights checks: bill and other rights by quoted key, the administrator, the
// refusal messages, and the warehouse and department filters run on both
// database kinds.
#include "core/LoginState.h"
#include "core/Rights.h"
#include "core/db/Database.h"
#include "support/ScriptedInteraction.h"
#include "support/TestDatabase.h"

using namespace lc;
using lc::test::ScriptedInteraction;
using lc::test::TestAccountSet;

namespace {

// An ordinary user with no rights at all. A test fills just the list it is about, and passes
// "admin" to get the user who skips the checks.
LoginState user(const QString& loginName = QStringLiteral("zs"))
{
    LoginState s;
    s.operatorCode = QStringLiteral("001");
    s.loginName = loginName;
    return s;
}

// Builds the full expected refusal, including the blank line before the hint, so a change of
// wording or of the named settings page shows up as a failure.
QString billRefusal(const char* caption)
{
    return QStringLiteral("对不起，您没有该单据的[") + QString::fromUtf8(caption)
        + QStringLiteral("]！\n\n请在[系统维护->权限设置->单据]中设置！");
}

// This text points to the page for other rights instead of the one for bills. An empty caption
// still gives the brackets, which the catalogue test relies on.
QString otherRefusal(const QString& caption)
{
    return QStringLiteral("对不起，您没有[") + caption + QStringLiteral("]！\n\n请在[系统维护->权限设置->其它]中设置！");
}

} // namespace

TEST(RightsTest, QuotedKeysAreFoundAsWholeItemsOnly)
{
    struct Case {
        const char* list;
        const char* key;
        bool held;
    };
    const Case cases[] = {
        {"'XSD1','XSD2','RKD6'", "XSD2", true},
        {"'XSD10'", "XSD1", false},          // no match inside a longer key
        {"'XSD1'", "XSD10", false},
        {"'SEE_CB','HY_SEE'", "SEE", false},
        {"'SEE_CB'", "see_cb", false},       // case matters
        {"'O''K','X'", "O'K", true},         // inner quotes doubled
        {"", "XSD1", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(rightsListHolds(QString::fromUtf8(c.list), QString::fromUtf8(c.key)), c.held)
            << c.list << " / " << c.key;
    }
    // The key gets the same quoting as the stored list before the two are compared: O'K becomes
    // 'O''K'. The closing quote belongs to the search, which is why 'XSD1' is not found in
    // 'XSD10'.
    EXPECT_EQ(quotedKey(QStringLiteral("O'K")), QStringLiteral("'O''K'"));
}

// The key is built from the code up to its first underscore plus the digit of the action.
// XTD_POS_TH with "Not OK" gives XTD and 7, so 'XTD7' is looked up; a code without an underscore,
// such as JZPZ, is used whole.
TEST(RightsTest, BillRightsUseTheKindBeforeTheFirstUnderscoreAndTheActionDigit)
{
    struct Case {
        const char* rights;
        const char* code;
        const char* action;
        // True means the right is missing, which is also what checkBillRight returns. Callers stop
        // on true.
        bool missing;
    };
    const Case cases[] = {
        {"'XSD6'", "XSD_POS", "OK", false},     // the POS window shares the sales-bill rights
        {"'XSD6'", "XSD_ZB", "OK", false},
        {"'JZPZ5'", "JZPZ", "Print", false},
        {"'XTD7'", "XTD_POS_TH", "Not OK", false},
        {"'XSD10'", "XSD_ZB", "See", true},     // 'XSD1' is not inside 'XSD10'
        {"'RKD6'", "XSD_ZB", "OK", true},
        {"'XSD6'", "XSD", "Add", true},
    };
    for (const Case& c : cases) {
        LoginState s = user();
        s.billRights = QString::fromUtf8(c.rights);
        ScriptedInteraction ui;
        EXPECT_EQ(checkBillRight(s, QString::fromUtf8(c.code), QString::fromUtf8(c.action), &ui), c.missing)
            << c.rights << " " << c.code << " " << c.action;
        // A refusal shows one message and a granted right shows none. The interaction is new for
        // each case, so the count cannot include earlier ones.
        EXPECT_EQ(ui.shown().size(), c.missing ? 1 : 0) << c.code << " " << c.action;
    }
}

TEST(RightsTest, EveryActionHasItsDigitAndItsCaptionInTheRefusal)
{
    struct Case {
        const char* action;
        BillAction value;
        const char* caption;
    };
    const Case cases[] = {
        {"See", BillAction::See, "查看权"},       {"Add", BillAction::Add, "新增权"},
        {"Delete", BillAction::Delete, "删除权"}, {"Export", BillAction::Export, "导出权"},
        {"Print", BillAction::Print, "打印权"},   {"OK", BillAction::OK, "审核权"},
        {"Not OK", BillAction::NotOK, "反审权(取消审核权)"},
    };
    for (const Case& c : cases) {
        const QString action = QString::fromUtf8(c.action);
        LoginState holder = user();
        // The digit is the integer value of the enumerator. Renumbering BillAction would give the
        // lists already stored another meaning.
        holder.billRights = QStringLiteral("'RKD%1'").arg(int(c.value));
        EXPECT_FALSE(checkBillRight(holder, QStringLiteral("RKD_ZB"), action, nullptr)) << c.action;

        LoginState lacking = user();
        // The list holds the digits just outside the range for the right kind, and the right digit
        // for another kind. Neither may count, so kind and digit have to match together.
        lacking.billRights = QStringLiteral("'RKD0','RKD8','XSD%1'").arg(int(c.value));
        ScriptedInteraction ui;
        EXPECT_TRUE(checkBillRight(lacking, QStringLiteral("RKD_ZB"), action, &ui)) << c.action;
        ASSERT_EQ(ui.shown().size(), 1) << c.action;
        EXPECT_EQ(ui.shown()[0].caption, QStringLiteral("提示："));
        EXPECT_EQ(ui.shown()[0].text, billRefusal(c.caption));
        EXPECT_EQ(ui.shown()[0].icon, MsgIcon::Warning);

        // The typed form is the same check.
        EXPECT_EQ(billActionFromText(action), c.value);
        EXPECT_FALSE(checkBillRight(holder, QStringLiteral("RKD"), c.value, nullptr));
    }
}

TEST(RightsTest, UnknownActionTextIsARightsErrorForAllButTheAdministrator)
{
    // Action texts match exactly: another case, a missing space and empty text are all unknown.
    for (const char* action : {"Approve", "ok", "NotOK", ""}) {
        LoginState s = user();
        // All seven rights are held, so the refusal can come only from the unreadable action and
        // not from a missing key.
        s.billRights = QStringLiteral("'XSD1','XSD2','XSD3','XSD4','XSD5','XSD6','XSD7'");
        ScriptedInteraction ui;
        EXPECT_TRUE(checkBillRight(s, QStringLiteral("XSD"), QString::fromUtf8(action), &ui)) << action;
        ASSERT_EQ(ui.shown().size(), 1);
        EXPECT_EQ(ui.shown()[0].text, QStringLiteral("权限错误！"));
        EXPECT_EQ(ui.shown()[0].caption, QStringLiteral("提示："));
        EXPECT_EQ(ui.shown()[0].icon, MsgIcon::Warning);
    }
    ScriptedInteraction ui;
    // The administrator is let through before the action text matters, so even an unknown one
    // gives no message.
    EXPECT_FALSE(checkBillRight(user(QStringLiteral("admin")), QStringLiteral("XSD"), QStringLiteral("Approve"), &ui));
    EXPECT_TRUE(ui.shown().isEmpty());
}

TEST(RightsTest, OnlyTheExactLoginAdminHoldsEveryRight)
{
    ScriptedInteraction ui;
    const LoginState admin = user(QStringLiteral("admin"));
    EXPECT_FALSE(checkBillRight(admin, QStringLiteral("XSD_ZB"), BillAction::NotOK, &ui));
    EXPECT_FALSE(checkOtherRight(admin, QStringLiteral("SEE_CB"), &ui));
    // An empty filter adds nothing to the query, so the administrator sees every row. An empty
    // rights list is the opposite case and must not end up here.
    EXPECT_TRUE(warehouseRightFilter(admin, QStringLiteral("CKBM"), QStringLiteral("and")).isEmpty());
    EXPECT_TRUE(departmentRightFilter(admin, QStringLiteral("BMBM"), QStringLiteral("where")).isEmpty());
    EXPECT_TRUE(ui.shown().isEmpty());

    // "Admin" is an ordinary login name with (here) no rights at all.
    const LoginState other = user(QStringLiteral("Admin"));
    EXPECT_TRUE(checkBillRight(other, QStringLiteral("XSD_ZB"), BillAction::See, nullptr));
    EXPECT_TRUE(checkOtherRight(other, QStringLiteral("SEE_CB"), nullptr));
    // With no warehouses granted, the filter compares the field with empty text. That shuts out
    // every row that has a code, where leaving the condition away would show them all.
    EXPECT_EQ(warehouseRightFilter(other, QStringLiteral("CKBM"), QStringLiteral("and")).sql,
              QStringLiteral(" and CKBM=''"));
}

TEST(RightsTest, OtherRightWithoutAnInteractionIsSilent)
{
    LoginState s = user();
    s.otherRights = QStringLiteral("'SEE_CB','HY_SEE'");
    EXPECT_FALSE(checkOtherRight(s, QStringLiteral("SEE_CB"), nullptr));
    EXPECT_TRUE(checkOtherRight(s, QStringLiteral("ChangeBillRQ"), nullptr));
    // SEE is part of both stored keys but is not one of them, so it counts as missing.
    EXPECT_TRUE(checkOtherRight(s, QStringLiteral("SEE"), nullptr));

    ScriptedInteraction ui;
    EXPECT_TRUE(checkOtherRight(s, QStringLiteral("HY_SG"), &ui));
    ASSERT_EQ(ui.shown().size(), 1);
    // Without a database there is no catalogue to ask, so the message shows the bare key in place
    // of a caption.
    EXPECT_EQ(ui.shown()[0].text, otherRefusal(QStringLiteral("HY_SG")));
}

TEST(RightsTest, FiltersBindTheCodesAndRefuseWhatIsNoListFieldOrConjunction)
{
    LoginState s = user();
    s.warehouseRights = QStringLiteral("'A01','A02'");
    s.departmentRights = QStringLiteral("'01'");

    const SqlFilter w = warehouseRightFilter(s, QStringLiteral("CKBM"), QStringLiteral("and"));
    // The warehouse filter adds the code '%' to the granted ones. Inside "in" it is a plain value
    // and no wildcard, so it lets through rows whose code is exactly "%". The department filter
    // below has no such extra.
    EXPECT_EQ(w.sql, QStringLiteral(" and CKBM in (?,?,'%')"));
    EXPECT_EQ(w.params, QVariantList({QStringLiteral("A01"), QStringLiteral("A02")}));
    const SqlFilter d = departmentRightFilter(s, QStringLiteral("a.BMBM"), QStringLiteral("where"));
    EXPECT_EQ(d.sql, QStringLiteral(" where a.BMBM in (?)"));
    EXPECT_EQ(d.params, QVariantList({QStringLiteral("01")}));

    s.departmentRights.clear();
    EXPECT_EQ(departmentRightFilter(s, QStringLiteral("BMBM"), QStringLiteral("and")).sql,
              QStringLiteral(" and BMBM=''"));

    // A list that is not quoted keys joined by commas never reaches SQL.
    for (const char* bad : {"A01", "'A01',", "'A01'x", "'A01') or (1=1", "'A01", ",'A01'"}) {
        // Several of these begin with a valid key. The whole list must parse or the call throws;
        // it is not cut down to the part that could be read.
        s.warehouseRights = QString::fromUtf8(bad);
        EXPECT_THROW(warehouseRightFilter(s, QStringLiteral("CKBM"), QStringLiteral("and")), RightsListError)
            << bad;
    }
    // Reading is more lenient than writing: spaces around the comma are accepted. The doubled
    // quote is undone, so the bound value is B'1.
    s.warehouseRights = QStringLiteral("'A01' , 'B''1'");
    EXPECT_EQ(warehouseRightFilter(s, QStringLiteral("CKBM"), QStringLiteral("and")).params,
              QVariantList({QStringLiteral("A01"), QStringLiteral("B'1")}));

    // The field name goes into the SQL text and cannot be bound, so its form is checked. A name
    // with one qualifier such as a.BMBM passes, while two dots, an expression or empty text throw.
    for (const char* field : {"CKBM=1 or 1", "a.b.c", ""})
        EXPECT_THROW(warehouseRightFilter(s, QString::fromUtf8(field), QStringLiteral("and")), db::DbError) << field;
    // The conjunction is also part of the SQL text. An "or" would widen the query instead of
    // narrowing it.
    EXPECT_THROW(warehouseRightFilter(s, QStringLiteral("CKBM"), QStringLiteral("or")), db::DbError);
}

// --- on both database kinds ---------------------------------------------------

namespace {

class RightsDbTest : public lc::test::AccountSetTest {
protected:

    // Runs the filter against the real table, so both its SQL and the order of its bound values
    // are tested. appendTo extends the text and the parameters together.
    QStringList visibleWarehouses(const LoginState& s)
    {
        QString sql = QStringLiteral("select BM from BM_CK");
        db::Params params;
        warehouseRightFilter(s, QStringLiteral("BM"), QStringLiteral("where")).appendTo(sql, params);
        db::Query q = db().query(sql, params);
        QStringList codes;
        while (q.next())
            codes << q.text(QStringLiteral("BM"));
        // The query has no "order by", so the rows may come in any order. Sorting makes the
        // comparison the same on each database.
        codes.sort();
        return codes;
    }

};

} // namespace

TEST_P(RightsDbTest, RefusalNamesTheOtherRightByItsCatalogueCaption)
{
    // The catalogue is emptied first so that it holds exactly the one caption inserted here.
    db().exec(QStringLiteral("delete from GG_QX"));
    db().insertRow(QStringLiteral("GG_QX"), {{QStringLiteral("BM"), QStringLiteral("01")},
                                             {QStringLiteral("MC"), QStringLiteral("查看成本价")},
                                             {QStringLiteral("ZJF"), QStringLiteral("SEE_CB")}});
    LoginState s = user();
    s.otherRights = QStringLiteral("'SEE_ALL_DJ'");

    ScriptedInteraction ui;
    EXPECT_TRUE(checkOtherRight(s, db(), QStringLiteral("SEE_CB"), &ui));
    // The key contains a quote, so the lookup must cope with it as data. No row is found, and the
    // caption in the message is empty.
    EXPECT_TRUE(checkOtherRight(s, db(), QStringLiteral("SJ'QL"), &ui)); // not in the catalogue
    EXPECT_FALSE(checkOtherRight(s, db(), QStringLiteral("SEE_ALL_DJ"), &ui));
    ASSERT_EQ(ui.shown().size(), 2);
    EXPECT_EQ(ui.shown()[0].caption, QStringLiteral("提示："));
    EXPECT_EQ(ui.shown()[0].icon, MsgIcon::Warning);
    EXPECT_EQ(ui.shown()[0].text, otherRefusal(QStringLiteral("查看成本价")));
    EXPECT_EQ(ui.shown()[1].text, otherRefusal(QString()));

    // Silent checks do not need the catalogue.
    db().exec(QStringLiteral("drop table GG_QX"));
    EXPECT_TRUE(checkOtherRight(s, db(), QStringLiteral("SEE_CB"), nullptr));
    // With an interaction the refusal needs its caption, so the lookup runs and fails on the
    // dropped table. The silent check above returns its answer without reading it.
    EXPECT_THROW(checkOtherRight(s, db(), QStringLiteral("SEE_CB"), &ui), db::DbError);
}

TEST_P(RightsDbTest, WarehouseFilterInItsThreeForms)
{
    for (const QString& code : {QStringLiteral("%"), QStringLiteral("A01"), QStringLiteral("A02"),
                                QStringLiteral("A03"), QStringLiteral("O'1")})
        db().insertRow(QStringLiteral("BM_CK"), {{QStringLiteral("BM"), code}});

    LoginState s = user();
    s.warehouseRights = QStringLiteral("'A01','O''1'");
    EXPECT_EQ(visibleWarehouses(s), QStringList({QStringLiteral("%"), QStringLiteral("A01"), QStringLiteral("O'1")}));

    s.warehouseRights.clear();
    // With an empty list even the row with code "%" is hidden, since the extra '%' is added only
    // next to granted codes.
    EXPECT_TRUE(visibleWarehouses(s).isEmpty());

    s.loginName = QStringLiteral("admin");
    EXPECT_EQ(visibleWarehouses(s).size(), 5);
}

LC_INSTANTIATE_DB_TESTS(RightsDbTest);
