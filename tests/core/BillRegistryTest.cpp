// The bill registry and the bill dispatcher: which kind a type text picks
// (first match in the registry's order), the menu right read from the
// database at the moment of opening, the See right of the kinds without a
// menu item, and what happens to a bill window that is already open.
#include "core/BillRegistry.h"
#include "core/LoginState.h"
#include "core/MenuTree.h"
#include "core/db/Database.h"
#include "support/ScriptedInteraction.h"
#include "support/TestDatabase.h"

#include <QHash>

using namespace lc;
using lc::test::ScriptedInteraction;
using lc::test::TestAccountSet;

namespace {

const QString kRefusalRkd =
    QStringLiteral("对不起，您没有[采购入库单]操作权限！\n\n请在[系统维护->权限设置->菜单]中设置！");
const QString kUnsaved = QStringLiteral("数据还没有保存，您确信要退出吗？");

// A bill window: what its number box shows and whether it holds edits.
class FakeBillWindow final : public BillLoader {
public:
    QString number;
    bool pending = false;
    QStringList loads;

    QString billNumber() const override { return number; }
    bool hasPendingChanges() const override { return pending; }
    void loadBill(const QString& billNo) override
    {
        loads << billNo;
        number = billNo;
        pending = false;
    }
};

// The window side: the classes that have windows, the open ones, the
// dialogs shown.
class FakeOpener final : public BillWindowOpener {
public:
    QSet<QString> classes;     // windows the program has
    QSet<QString> dialogKinds; // bill dialogs the program has
    QHash<QString, FakeBillWindow*> open;
    std::vector<std::unique_ptr<FakeBillWindow>> owned;
    QStringList shown;   // classes brought to the front or made
    QStringList dialogs; // "kind:number"

    BillLoader* findBillWindow(const BillKind& kind) override { return open.value(kind.windowClass); }
    BillLoader* showBillWindow(const BillKind& kind) override
    {
        if (!classes.contains(kind.windowClass))
            return nullptr;
        shown << kind.windowClass;
        if (!open.contains(kind.windowClass)) {
            owned.push_back(std::make_unique<FakeBillWindow>());
            open.insert(kind.windowClass, owned.back().get());
        }
        return open.value(kind.windowClass);
    }
    bool runBillDialog(const BillKind& kind, const QString& billNo) override
    {
        if (!dialogKinds.contains(kind.code()))
            return false;
        dialogs << kind.code() + u':' + billNo;
        return true;
    }
};

} // namespace

TEST(BillRegistryTest, TypeTextPicksTheFirstMatchingRow)
{
    ASSERT_EQ(BillRegistry::kinds().size(), 30);
    const struct {
        const char* text;
        int row; // 0: no row
    } cases[] = {
        {"RKD_ZB", 3},   {"RKD", 3},           {"采购入库单", 3}, {"记账凭证", 30},   {"JZPZ", 30},
        {"单", 1},       {"ZB", 1},            {"_ZB", 1},        {"ZB,报", 9},       {"THD", 4},
        {"XTD_ZB", 7},   {"销售", 5},          {"转账单", 21},    {"DFD", 28},        {"JBD_ZB,交接班单", 29},
        {"库存调整单", 13}, {"库存成本差额调整单", 0}, {"rkd", 0}, {"RKD_ZB,采购入库单,", 0}, {"", 0},
    };
    for (const auto& c : cases) {
        const BillKind* kind = BillRegistry::find(QString::fromUtf8(c.text));
        EXPECT_EQ(kind ? kind->row : 0, c.row) << c.text;
    }
}

// Every kind with a menu item opens the same window as that item, so the
// menu and the dispatcher share one window per class.
TEST(BillRegistryTest, KindsAgreeWithTheMenu)
{
    int withoutItem = 0;
    for (const BillKind& kind : BillRegistry::kinds()) {
        EXPECT_EQ(kind.table(), kind.code() + QStringLiteral("_ZB")) << kind.row;
        if (kind.rightItem.isEmpty()) {
            ++withoutItem;
            EXPECT_EQ(kind.kind, WindowKind::Dialog) << kind.row;
            continue;
        }
        const MenuItemDef* item = MenuTree::find(kind.rightItem);
        ASSERT_NE(item, nullptr) << kind.rightItem.toStdString();
        EXPECT_EQ(item->windowClass, kind.windowClass) << kind.row;
        EXPECT_EQ(item->windowKind(), kind.kind) << kind.row;
        EXPECT_EQ(kind.loadStep == BillLoadStep::Constructor, kind.kind == WindowKind::Dialog) << kind.row;
    }
    EXPECT_EQ(withoutItem, 4);
    EXPECT_EQ(BillRegistry::byRow(1)->loadStep, BillLoadStep::ComboBox);
    EXPECT_EQ(BillRegistry::byRow(30)->rightCaption, QStringLiteral("登记记账凭证"));
    EXPECT_EQ(BillRegistry::byRow(31), nullptr);
}

namespace {

class BillDispatchTest : public lc::test::AccountSetTest {
protected:
    void SetUp() override
    {
        AccountSetTest::SetUp();
        if (IsSkipped())
            return;
        addEmployee(QStringLiteral("0001"), QStringLiteral("'CG_RKD','ZT_SPKC','JS_ZZD'"));
        state.operatorCode = QStringLiteral("0001");
        state.operatorName = QStringLiteral("张三");
        state.loginName = QStringLiteral("zs");
        opener.classes = {QStringLiteral("TFormCG_RKD"), QStringLiteral("TFormQC_KCD"), QStringLiteral("TFormXS_XSD")};
        opener.dialogKinds = {QStringLiteral("ZZD"), QStringLiteral("BHD")};
    }

    void addEmployee(const QString& code, const QString& menuRights)
    {
        set->db().insertRow(QStringLiteral("BM_YG"), {{QStringLiteral("BM"), code},
                                                      {QStringLiteral("MC"), QStringLiteral("张三")},
                                                      {QStringLiteral("QX_CD"), menuRights}});
    }
    void setStoredRights(const QString& rights)
    {
        set->db().exec(QStringLiteral("update BM_YG set QX_CD=? where BM='0001'"), {rights});
    }
    OpenBillResult open(const QString& type, const QString& no)
    {
        return openBillByType(set->db(), state, ui, opener, type, no);
    }

    LoginState state;
    ScriptedInteraction ui;
    FakeOpener opener;
};

} // namespace

TEST_P(BillDispatchTest, MenuRightIsReadFromTheDatabase)
{
    // Granted at login, removed since: refused, and nothing opens.
    state.menuRights = QStringLiteral("'CG_RKD','XS_XSD'");
    setStoredRights(QStringLiteral("'ZT_SPKC'"));
    EXPECT_EQ(open(QStringLiteral("RKD_ZB"), QStringLiteral("RK001")), OpenBillResult::Refused);
    EXPECT_EQ(ui.texts(), QStringList{kRefusalRkd});
    EXPECT_TRUE(opener.shown.isEmpty());

    // Granted since the login: allowed at once.
    ui.clear();
    state.menuRights.clear();
    setStoredRights(QStringLiteral("'XS_XSD','CG_RKD'"));
    EXPECT_EQ(open(QStringLiteral("采购入库单"), QStringLiteral("RK001")), OpenBillResult::Loaded);
    EXPECT_TRUE(ui.shown().isEmpty());
    EXPECT_EQ(opener.open.value(QStringLiteral("TFormCG_RKD"))->loads, QStringList{QStringLiteral("RK001")});

    // 'CG_RK' is not 'CG_RKD'; an employee without a row holds nothing.
    setStoredRights(QStringLiteral("'CG_RK'"));
    EXPECT_EQ(open(QStringLiteral("RKD"), QStringLiteral("RK002")), OpenBillResult::Refused);
    state.operatorCode = QStringLiteral("0999");
    EXPECT_EQ(open(QStringLiteral("RKD"), QStringLiteral("RK002")), OpenBillResult::Refused);

    // The administrator passes without a row of his own.
    state.loginName = QStringLiteral("admin");
    state.operatorCode = QStringLiteral("000");
    EXPECT_EQ(open(QStringLiteral("XSD"), QStringLiteral("XS001")), OpenBillResult::Loaded);
    // "Admin" is an ordinary login name.
    state.loginName = QStringLiteral("Admin");
    EXPECT_EQ(open(QStringLiteral("XSD"), QStringLiteral("XS002")), OpenBillResult::Refused);
}

TEST_P(BillDispatchTest, NothingHappensWithoutTextNumberOrMatch)
{
    for (const auto& [type, no] : {std::pair{QString(), QStringLiteral("1")}, std::pair{QStringLiteral("RKD"), QString()},
                                   std::pair{QStringLiteral("库存成本差额调整单"), QStringLiteral("1")}}) {
        EXPECT_EQ(open(type, no), OpenBillResult::Ignored);
    }
    EXPECT_TRUE(ui.shown().isEmpty());
    EXPECT_TRUE(opener.shown.isEmpty());
    // A kind whose window the program does not have yet.
    EXPECT_EQ(open(QStringLiteral("采购订货单"), QStringLiteral("1")), OpenBillResult::Refused); // no right first
    setStoredRights(QStringLiteral("'CG_DHD'"));
    EXPECT_EQ(open(QStringLiteral("采购订货单"), QStringLiteral("1")), OpenBillResult::Unavailable);
}

TEST_P(BillDispatchTest, KindsWithoutMenuItemNeedTheSeeRight)
{
    // 销售补货单 has no menu item: its See right decides.
    EXPECT_EQ(open(QStringLiteral("BHD"), QStringLiteral("BH001")), OpenBillResult::Refused);
    ASSERT_EQ(ui.shown().size(), 1);
    EXPECT_TRUE(opener.dialogs.isEmpty());
    state.billRights = QStringLiteral("'BHD2','BHD1'");
    EXPECT_EQ(open(QStringLiteral("BHD"), QStringLiteral("BH001")), OpenBillResult::DialogShown);
    // A dialog kind with a menu item: its menu right.
    EXPECT_EQ(open(QStringLiteral("转账单"), QStringLiteral("ZZ001")), OpenBillResult::DialogShown);
    EXPECT_EQ(opener.dialogs, (QStringList{QStringLiteral("BHD:BH001"), QStringLiteral("ZZD:ZZ001")}));
    // 交接班单: right held, but no such dialog in the program.
    state.billRights = QStringLiteral("'JBD1'");
    EXPECT_EQ(open(QStringLiteral("交接班单"), QStringLiteral("JB001")), OpenBillResult::Unavailable);
}

TEST_P(BillDispatchTest, OpenWindowKeepsItsBillAndItsEdits)
{
    ASSERT_EQ(open(QStringLiteral("RKD"), QStringLiteral("RK001")), OpenBillResult::Loaded);
    FakeBillWindow* window = opener.open.value(QStringLiteral("TFormCG_RKD"));

    // The same number: brought to the front, not reloaded.
    window->pending = true;
    EXPECT_EQ(open(QStringLiteral("RKD"), QStringLiteral("RK001")), OpenBillResult::Shown);
    EXPECT_EQ(window->loads.size(), 1);
    EXPECT_TRUE(ui.shown().isEmpty());

    // Another number over unsaved edits: asked first; No keeps them.
    ui.answerNo();
    EXPECT_EQ(open(QStringLiteral("RKD"), QStringLiteral("RK002")), OpenBillResult::Kept);
    EXPECT_EQ(ui.lastText(), kUnsaved);
    EXPECT_EQ(window->number, QStringLiteral("RK001"));
    EXPECT_TRUE(window->pending);
    EXPECT_EQ(opener.shown.last(), QStringLiteral("TFormCG_RKD"));
    ui.answerYes();
    EXPECT_EQ(open(QStringLiteral("RKD"), QStringLiteral("RK002")), OpenBillResult::Loaded);
    EXPECT_EQ(window->loads, (QStringList{QStringLiteral("RK001"), QStringLiteral("RK002")}));

    // Without edits no question.
    ui.clear();
    EXPECT_EQ(open(QStringLiteral("RKD"), QStringLiteral("RK003")), OpenBillResult::Loaded);
    EXPECT_TRUE(ui.shown().isEmpty());
    EXPECT_EQ(opener.owned.size(), 1u); // one window of the class throughout
}

TEST_P(BillDispatchTest, OpeningStockWindowAlwaysReloads)
{
    ASSERT_EQ(open(QStringLiteral("期初库存单"), QStringLiteral("QC001")), OpenBillResult::Loaded);
    FakeBillWindow* window = opener.open.value(QStringLiteral("TFormQC_KCD"));
    EXPECT_EQ(open(QStringLiteral("QCKCD"), QStringLiteral("QC001")), OpenBillResult::Loaded);
    EXPECT_EQ(window->loads.size(), 2);
    window->pending = true;
    ui.answerNo();
    EXPECT_EQ(open(QStringLiteral("QCKCD"), QStringLiteral("QC001")), OpenBillResult::Kept);
    EXPECT_EQ(window->loads.size(), 2);
}

LC_INSTANTIATE_DB_TESTS(BillDispatchTest);
