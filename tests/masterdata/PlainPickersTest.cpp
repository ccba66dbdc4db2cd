// The picker and input services: each returns the chosen values on OK and
// leaves the caller's values alone on cancel; the plain lists show the rows
// the pickers promise; the two match lists keep their inverted result; a
// registered picker window takes the place of the plain list. On both kinds.
#include "core/LoginState.h"
#include "core/Pickers.h"
#include "core/RecordSet.h"
#include "core/Rights.h"
#include "core/db/Database.h"
#include "masterdata/GoodsLookups.h"
#include "masterdata/PlainPickers.h"
#include "support/ScriptedInteraction.h"
#include "support/TestDatabase.h"
#include "support/TestHelpers.h"

#include <QQueue>

using namespace lc;
using lc::test::ScriptedInteraction;

inline void PrintTo(const QStringList& list, std::ostream* os)
{
    *os << '[' << list.join(QStringLiteral(", ")).toStdString() << ']';
}

namespace {

// Answers the plain lists from a script: the rows whose BM (or the given
// field) has the listed values, or a cancel. Records what each list showed.
class ScriptedChooser final : public ListChooser {
public:
    struct Shown {
        QString caption;
        QStringList codes;  // the key field of the visible rows
        QStringList fields; // the visible fields
        bool multiple = false;
        bool beep = false;
    };

    void pick(const QStringList& codes, const QString& field = QStringLiteral("BM")) { m_answers.enqueue({codes, field}); }
    void cancel() { m_answers.enqueue({}); }

    std::optional<QList<int>> choose(const PickerContext&, const ListPick& pick) override
    {
        Shown s;
        s.caption = pick.caption;
        s.multiple = pick.multiple;
        s.beep = pick.beep;
        RecordSet& rows = *pick.rows;
        const QString key = rows.fieldIndex(QStringLiteral("BM")) >= 0 ? QStringLiteral("BM") : QStringLiteral("SPBM");
        for (int r = 0; r < rows.rowCount(); ++r)
            s.codes << rows.row(r).text(key);
        for (int f = 0; f < rows.fieldCount(); ++f) {
            if (rows.field(f).visible)
                s.fields << rows.field(f).name;
        }
        shown.append(s);
        if (m_answers.isEmpty()) {
            ADD_FAILURE() << "unscripted list " << pick.caption.toStdString();
            return std::nullopt;
        }
        const Answer a = m_answers.dequeue();
        if (a.codes.isEmpty())
            return std::nullopt;
        QList<int> chosen;
        for (const QString& code : a.codes) {
            for (int r = 0; r < rows.rowCount(); ++r) {
                if (rows.row(r).text(a.field) == code)
                    chosen << r;
            }
        }
        return chosen;
    }

    QList<Shown> shown;
    int pending() const { return int(m_answers.size()); }

private:
    struct Answer {
        QStringList codes;
        QString field;
    };
    QQueue<Answer> m_answers;
};

class PickersTest : public lc::test::AccountSetTest {
protected:
    void SetUp() override
    {
        AccountSetTest::SetUp();
        if (IsSkipped())
            return;
        PickerWindows::global().clear();
        installPlainPickers(PickerWindows::global());
        PickerWindows::global().listChooser = &chooser;
        state.loginName = QStringLiteral("zs");
        state.operatorCode = QStringLiteral("001");
        state.warehouseRights = quotedKey(QStringLiteral("01")) + QStringLiteral(",") + quotedKey(QStringLiteral("0101"));
        state.otherRights = quotedKey(QStringLiteral("HY_SEE")) + QStringLiteral(",") + quotedKey(QStringLiteral("SEE_GHS"));

        for (const char* table : {"BM_SP", "BM_WLDW", "BM_CK", "BM_YG", "BM_YS", "KC_KCDTB", "BM_KM", "BM_PZ", "HY_CARD"})
            db().exec(QStringLiteral("delete from ") + QString::fromLatin1(table));
        goods("G01", "手机A", "S01");
        goods("G02", "手机B", "S02");
        goods("G03", "停用机", "S01", "F");
        partner("S01", "供货商一", 1);
        partner("D01", "经销商一", 2);
        partner("M01", "会员一", 3);
        partner("C01", "客户一", 4);
        code("BM_CK", "01", "总店");
        code("BM_CK", "0101", "一号库");
        code("BM_CK", "02", "分店");
        code("BM_PZ", "a1", "标配");
        code("BM_PZ", "b1", "高配a");
        code("BM_PZ", "c1", "低配");
        employee("0001", "张三", "", "01");
        employee("0002", "李四", "01", "02");
        employee("0003", "王五", "0101", "01");
        employee("0004", "赵六", "02", "01");
        employee("0005", "钱七", "0", "01");
        db().insertRow(QStringLiteral("BM_YG"), {{QStringLiteral("BM"), QStringLiteral("0006")},
                                                 {QStringLiteral("MC"), QStringLiteral("孙八")},
                                                 {QStringLiteral("QY_FLAG"), QStringLiteral("T")}});
        code("BM_YS", "R", "红");
        code("BM_YS", "B", "黑");
        stock("01", "G01", "R", "3");
        stock("01", "G02", "", "2");
        stock("02", "G01", "B", "5");
        subject("1", "1", "资产类", "", "*", "", "");
        subject("1001", "1001", "现金", "现金", "1", "F", "F");
        subject("1131", "1131", "应收账款", "应收账款", "1", "T", "F");
        subject("1131,113101", "113101", "甲公司", "应收账款 - 甲公司", "1131", "T", "T");
        subject("2121", "2121", "应付账款", "应付账款", "2", "T", "F");
    }

    void TearDown() override
    {
        PickerWindows::global().clear();
        AccountSetTest::TearDown();
    }

    void goods(const char* bm, const char* mc, const char* supplier, const char* enabled = "T")
    {
        db().insertRow(QStringLiteral("BM_SP"), {{QStringLiteral("BM"), QString::fromUtf8(bm)},
                                                 {QStringLiteral("MC"), QString::fromUtf8(mc)},
                                                 {QStringLiteral("GHSBM"), QString::fromUtf8(supplier)},
                                                 {QStringLiteral("QY_FLAG"), QString::fromUtf8(enabled)}});
    }
    void partner(const char* bm, const char* mc, int kind)
    {
        db().insertRow(QStringLiteral("BM_WLDW"), {{QStringLiteral("BM"), QString::fromUtf8(bm)},
                                                   {QStringLiteral("MC"), QString::fromUtf8(mc)},
                                                   {QStringLiteral("DWLX"), kind},
                                                   {QStringLiteral("QY_FLAG"), QStringLiteral("T")}});
    }
    void code(const char* table, const char* bm, const char* mc)
    {
        db().insertRow(QString::fromLatin1(table), {{QStringLiteral("BM"), QString::fromUtf8(bm)},
                                                    {QStringLiteral("MC"), QString::fromUtf8(mc)},
                                                    {QStringLiteral("QY_FLAG"), QStringLiteral("T")}});
    }
    void employee(const char* bm, const char* mc, const char* warehouse, const char* dept)
    {
        db().insertRow(QStringLiteral("BM_YG"), {{QStringLiteral("BM"), QString::fromUtf8(bm)},
                                                 {QStringLiteral("MC"), QString::fromUtf8(mc)},
                                                 {QStringLiteral("MRCK"), QString::fromUtf8(warehouse)},
                                                 {QStringLiteral("SSBM"), QString::fromUtf8(dept)},
                                                 {QStringLiteral("QY_FLAG"), QStringLiteral("T")}});
    }
    void stock(const char* warehouse, const char* goodsCode, const char* colour, const char* qty)
    {
        // Key columns hold '' for "no colour, no serial", never NULL.
        const QString noText = QStringLiteral("");
        db().insertRow(QStringLiteral("KC_KCDTB"), {{QStringLiteral("CKBM"), QString::fromUtf8(warehouse)},
                                                    {QStringLiteral("SPBM"), QString::fromUtf8(goodsCode)},
                                                    {QStringLiteral("YSBM"), *colour ? QString::fromUtf8(colour) : noText},
                                                    {QStringLiteral("CHKH"), noText},
                                                    {QStringLiteral("KCSL"), QVariant::fromValue(Decimal::fromString(QString::fromUtf8(qty)))}});
    }
    void subject(const char* id, const char* bm, const char* mc, const char* qc, const char* fl, const char* dw,
                 const char* yg)
    {
        db().insertRow(QStringLiteral("BM_KM"), {{QStringLiteral("ID"), QString::fromUtf8(id)},
                                                 {QStringLiteral("BM"), QString::fromUtf8(bm)},
                                                 {QStringLiteral("MC"), QString::fromUtf8(mc)},
                                                 {QStringLiteral("QC"), QString::fromUtf8(qc)},
                                                 {QStringLiteral("FL"), QString::fromUtf8(fl)},
                                                 {QStringLiteral("FZ_DW"), QString::fromUtf8(dw)},
                                                 {QStringLiteral("FZ_CK"), QStringLiteral("F")},
                                                 {QStringLiteral("FZ_BM"), QStringLiteral("F")},
                                                 {QStringLiteral("FZ_YG"), QString::fromUtf8(yg)}});
    }

    PickerContext ctx() { return PickerContext{db(), state, ui, nullptr}; }

    LoginState state;
    ScriptedInteraction ui;
    ScriptedChooser chooser;
};

// What a service hands back, as one comparable value.
struct Out {
    QString a = QStringLiteral("keep-a");
    QString b = QStringLiteral("keep-b");
    QString c = QStringLiteral("keep-c");
    QStringList list{QStringLiteral("keep")};
};

struct ServiceCase {
    const char* name;
    QStringList input; // the list handed in (the goods pickers)
    std::function<bool(const PickerContext&, Out&)> call;
    QStringList pick;          // codes chosen in the list
    QString pickField;         // the field they are looked up in
    QString caption;           // the list's caption
    QStringList listed;        // the codes the list showed
    std::function<void(const Out&)> expect;
};

} // namespace

TEST_P(PickersTest, EveryPickerReturnsTheChoiceOnOkAndLeavesTheValuesOnCancel)
{
    const QList<ServiceCase> cases = {
        {"goods, several", {"", ""},
         [](const PickerContext& c, Out& o) { return chooseGoods(c, o.list); },
         {"G02", "G01"}, "BM", "<<商品资料>>选择", {"G01", "G02"},
         [](const Out& o) { EXPECT_EQ(o.list, (QStringList{"G02", "G01"})); }}, // in the order chosen
        {"goods, single", {"", "0"},
         [](const PickerContext& c, Out& o) { return chooseGoods(c, o.list); },
         {"G01", "G02"}, "BM", "<<商品资料>>选择", {"G01", "G02"},
         [](const Out& o) { EXPECT_EQ(o.list, (QStringList{"G01"})); }},
        {"stock goods of a warehouse", {"01", "CBJJ", "XSD", "0"},
         [](const PickerContext& c, Out& o) { return chooseStockGoods(c, o.list); },
         {"G02"}, "BM", "<<商品资料>>选择", {"G01", "G02"},
         [](const Out& o) { EXPECT_EQ(o.list, (QStringList{"G02"})); }},
        {"customer", {},
         [](const PickerContext& c, Out& o) { return choosePartner(c, o.a, o.b, QStringLiteral("KH")); },
         {"M01"}, "BM", "<<往来单位>>选择", {"C01", "M01"},
         [](const Out& o) {
             EXPECT_EQ(o.a, QStringLiteral("M01"));
             EXPECT_EQ(o.b, QStringLiteral("会员一"));
         }},
        {"code table with a search text", {},
         [](const PickerContext& c, Out& o) {
             return chooseCode(c, o.a, o.b, QStringLiteral("商品配置"), QStringLiteral("BM_PZ"), QStringLiteral("a"));
         },
         {"b1"}, "BM", "<<商品配置>>选择", {"a1", "b1"},
         [](const Out& o) {
             EXPECT_EQ(o.a, QStringLiteral("b1"));
             EXPECT_EQ(o.b, QStringLiteral("高配a"));
         }},
        {"warehouse within the rights", {},
         [](const PickerContext& c, Out& o) { return chooseWarehouse(c, o.a, o.b); },
         {"0101"}, "BM", "<<仓库>>选择窗口", {"01", "0101"},
         [](const Out& o) {
             EXPECT_EQ(o.a, QStringLiteral("0101"));
             EXPECT_EQ(o.b, QStringLiteral("一号库"));
         }},
        {"employee of a warehouse and department", {},
         [](const PickerContext& c, Out& o) {
             return chooseEmployee(c, o.a, o.b, o.c, QStringLiteral("经办人"), QStringLiteral("01"), QStringLiteral("01"));
         },
         {"0003"}, "BM", "<<经办人>>选择", {"0001", "0003"},
         [](const Out& o) {
             EXPECT_EQ(o.a, QStringLiteral("0003"));
             EXPECT_EQ(o.b, QStringLiteral("王五"));
             EXPECT_EQ(o.c, QStringLiteral("01"));
         }},
        {"colour in stock", {},
         [](const PickerContext& c, Out& o) {
             return chooseColour(c, o.a, o.b, QStringLiteral("G01"), QStringLiteral("01"));
         },
         {"R"}, "BM", "<<商品颜色>>选择", {"R"},
         [](const Out& o) {
             EXPECT_EQ(o.a, QStringLiteral("R"));
             EXPECT_EQ(o.b, QStringLiteral("红"));
         }},
        {"auxiliary item", {},
         [](const PickerContext& c, Out& o) { return chooseAuxItem(c, o.a, o.b, QStringLiteral("DW"), QStringLiteral("S01")); },
         {"D01"}, "BM", "辅助核算", {"C01", "D01", "M01", "S01"},
         [](const Out& o) {
             EXPECT_EQ(o.a, QStringLiteral("D01"));
             EXPECT_EQ(o.b, QStringLiteral("经销商一"));
         }},
        {"account subject", {},
         [](const PickerContext& c, Out& o) {
             return chooseAccountSubject(c, QStringLiteral("1"), QStringLiteral("应收账款"), o.a, o.b);
         },
         {"113101"}, "BM", "<<会计科目>>选择", {"1001", "1131", "113101"},
         [](const Out& o) {
             EXPECT_EQ(o.a, QStringLiteral("113101"));
             EXPECT_EQ(o.b, QStringLiteral("应收账款 - 甲公司"));
         }},
        {"account subject path", {},
         [](const PickerContext& c, Out& o) { return chooseAccountSubjectPath(c, QStringLiteral("1"), o.list, o.b, o.c); },
         {"113101"}, "BM", "<<会计科目>>选择", {"1001", "1131", "113101"},
         [](const Out& o) {
             EXPECT_EQ(o.list, (QStringList{"1131", "113101"}));
             EXPECT_EQ(o.b, QStringLiteral("应收账款 - 甲公司"));
             EXPECT_EQ(o.c, QStringLiteral("YG")); // FZ_DW and FZ_YG: the later one wins
         }},
    };
    for (const ServiceCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Cancel: false, values untouched.
        chooser.shown.clear();
        chooser.cancel();
        Out cancelled;
        if (!c.input.isEmpty())
            cancelled.list = c.input;
        const Out before = cancelled;
        EXPECT_FALSE(c.call(ctx(), cancelled));
        EXPECT_EQ(cancelled.a, before.a);
        EXPECT_EQ(cancelled.b, before.b);
        EXPECT_EQ(cancelled.c, before.c);
        EXPECT_EQ(cancelled.list, before.list);
        ASSERT_EQ(chooser.shown.size(), 1);
        EXPECT_EQ(chooser.shown[0].caption, c.caption);
        EXPECT_EQ(chooser.shown[0].codes, c.listed);

        // OK: true and the choice.
        chooser.pick(c.pick, c.pickField);
        Out chosen;
        if (!c.input.isEmpty())
            chosen.list = c.input;
        EXPECT_TRUE(c.call(ctx(), chosen));
        c.expect(chosen);
        EXPECT_EQ(chooser.pending(), 0);
    }
}

TEST_P(PickersTest, ListsFollowRightsOptionsAndStock)
{
    // Without HY_SEE and SEE_GHS members and suppliers are not offered.
    state.otherRights.clear();
    chooser.cancel();
    QString code, name;
    EXPECT_FALSE(choosePartner(ctx(), code, name, QString()));
    EXPECT_EQ(chooser.shown.last().codes, (QStringList{"C01", "D01"}));

    // LimitGoodsBySupplier limits the goods to the supplier's.
    state.limitGoodsBySupplier = true;
    chooser.cancel();
    QStringList list{QStringLiteral("S01")};
    EXPECT_FALSE(chooseGoods(ctx(), list));
    EXPECT_EQ(chooser.shown.last().codes, (QStringList{"G01"}));
    EXPECT_TRUE(chooser.shown.last().multiple);
    chooser.cancel();
    list = QStringList{QStringLiteral("@@AddNewCode@@"), QStringLiteral("0")};
    EXPECT_FALSE(chooseGoods(ctx(), list));
    EXPECT_EQ(chooser.shown.last().codes, (QStringList{"G01", "G02"}));
    EXPECT_FALSE(chooser.shown.last().multiple);

    // Every enabled colour, with its stock, when negative stock is allowed.
    state.allowNegativeStock = true;
    chooser.cancel();
    EXPECT_FALSE(chooseColour(ctx(), code, name, QStringLiteral("G01"), QStringLiteral("01")));
    EXPECT_EQ(chooser.shown.last().codes, (QStringList{"B", "R"}));
    EXPECT_TRUE(chooser.shown.last().fields.contains(QStringLiteral("KCSL")));
    chooser.cancel();
    EXPECT_FALSE(chooseColour(ctx(), code, name, QStringLiteral("G01")));
    EXPECT_FALSE(chooser.shown.last().fields.contains(QStringLiteral("KCSL")));

    // An employee with a default warehouse serves it and those below it.
    chooser.cancel();
    QString dept;
    EXPECT_FALSE(chooseEmployee(ctx(), code, name, dept, QStringLiteral("员工"), QStringLiteral("01")));
    EXPECT_EQ(chooser.shown.last().codes, (QStringList{"0001", "0002", "0003", "0006"}));

    // The stock quantity of a sales delivery needs POS_SEE_KCSL.
    chooser.cancel();
    list = QStringList{QStringLiteral("01"), QStringLiteral("PFJ"), QStringLiteral("XSD")};
    EXPECT_FALSE(chooseStockGoods(ctx(), list));
    EXPECT_FALSE(chooser.shown.last().fields.contains(QStringLiteral("SL")));
    EXPECT_TRUE(chooser.shown.last().fields.contains(QStringLiteral("PFJ")));
    EXPECT_TRUE(chooser.shown.last().multiple);

    // A table name that is no plain identifier never reaches the database.
    EXPECT_THROW(chooseCode(ctx(), code, name, QStringLiteral("x"), QStringLiteral("BM_PZ; drop table BM_SP")),
                 db::DbError);
    EXPECT_THROW(chooseCode(ctx(), code, name, QStringLiteral("x"), QStringLiteral("NO_SUCH_TABLE")), db::DbError);
    EXPECT_EQ(chooser.pending(), 0);
}

TEST_P(PickersTest, RegisteredWindowsTakeThePlaceOfThePlainList)
{
    PartnerRequest seen;
    PickerWindows::global().partner = [&](const PickerContext&, const PartnerRequest& r) -> std::optional<CodeChoice> {
        seen = r;
        if (r.kind == QLatin1String("GHS"))
            return CodeChoice{QStringLiteral("S01"), QStringLiteral("供货商一")};
        return std::nullopt;
    };
    QString code = QStringLiteral("old"), name = QStringLiteral("old");
    EXPECT_FALSE(choosePartner(ctx(), code, name, QStringLiteral("KH")));
    EXPECT_EQ(seen.kind, QStringLiteral("KH"));
    EXPECT_EQ(code, QStringLiteral("old"));
    EXPECT_TRUE(choosePartner(ctx(), code, name, QStringLiteral("GHS")));
    EXPECT_EQ(code, QStringLiteral("S01"));
    EXPECT_TRUE(chooser.shown.isEmpty());

    // A window that returns an empty list chose nothing.
    PickerWindows::global().goods = [](const PickerContext&, const GoodsRequest&) { return std::optional<QStringList>(QStringList{}); };
    QStringList list{QStringLiteral("x")};
    EXPECT_FALSE(chooseGoods(ctx(), list));
    EXPECT_EQ(list, (QStringList{"x"}));

    // Without any list chooser the plain list counts as cancelled.
    PickerWindows::global().listChooser = nullptr;
    EXPECT_FALSE(chooseWarehouse(ctx(), code, name));
    EXPECT_EQ(code, QStringLiteral("S01"));
}

TEST_P(PickersTest, GoodsMatchListReturnsTrueWhenCancelled)
{
    RecordSet matches(&ui);
    const QString sql = QStringLiteral("select * from BM_SP where BM like ? order by BM");
    matches.open(db(), sql, {QStringLiteral("G01")});
    EXPECT_FALSE(pickGoodsFromMatches(ctx(), matches)); // one match: nothing shown
    EXPECT_TRUE(chooser.shown.isEmpty());

    state.allowBeep = true;
    matches.open(db(), sql, {QStringLiteral("G%")});
    chooser.pick({QStringLiteral("G02")});
    EXPECT_FALSE(pickGoodsFromMatches(ctx(), matches, QStringLiteral("PFJ")));
    ASSERT_TRUE(matches.isOpen());
    EXPECT_EQ(matches.current().text(QStringLiteral("BM")), QStringLiteral("G02"));
    const ScriptedChooser::Shown& shown = chooser.shown.last();
    EXPECT_EQ(shown.caption, QStringLiteral("<<商品资料>>选择"));
    EXPECT_TRUE(shown.beep);
    EXPECT_EQ(shown.fields, (QStringList{"BM", "MC", "PZMC", "CDMC", "SXMC", "JLDW", "PFJ", "LSJ"}));
    EXPECT_EQ(matches.field(QStringLiteral("BM")).displayLabel(), QStringLiteral("商品编码"));

    chooser.cancel();
    EXPECT_TRUE(pickGoodsFromMatches(ctx(), matches));
    EXPECT_FALSE(matches.isOpen());
}

TEST_P(PickersTest, PartnerMatchListReopensOnTheChosenPartner)
{
    RecordSet matches(&ui);
    const QString sql = QStringLiteral("select * from BM_WLDW order by BM");
    matches.open(db(), sql);
    chooser.pick({QStringLiteral("M01")});
    EXPECT_FALSE(pickPartnerFromMatches(ctx(), matches));
    ASSERT_EQ(matches.rowCount(), 1);
    EXPECT_EQ(matches.row(0).text(QStringLiteral("BM")), QStringLiteral("M01"));
    EXPECT_EQ(chooser.shown.last().fields, (QStringList{"BM", "MC", "DZ", "DH", "SJ"}));

    // Cancelled: true, and reopened on the row the list stood on.
    matches.open(db(), sql);
    chooser.cancel();
    EXPECT_TRUE(pickPartnerFromMatches(ctx(), matches));
    ASSERT_EQ(matches.rowCount(), 1);
    EXPECT_EQ(matches.row(0).text(QStringLiteral("BM")), QStringLiteral("C01"));

    // Only members matched and members may not be seen: the list opens
    // empty, and cancelling reopens on an empty code.
    state.otherRights = quotedKey(QStringLiteral("SEE_GHS"));
    partner("M02", "会员二", 3);
    matches.open(db(), QStringLiteral("select * from BM_WLDW where DWLX=3 order by BM"));
    chooser.cancel();
    EXPECT_TRUE(pickPartnerFromMatches(ctx(), matches));
    EXPECT_TRUE(chooser.shown.last().codes.isEmpty());
    EXPECT_TRUE(matches.isOpen());
    EXPECT_EQ(matches.rowCount(), 0);
    EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from BM_WLDW where DWLX=3")).toInt(), 2);

    // Fewer than two rows: nothing shown, false.
    const int shownBefore = int(chooser.shown.size());
    matches.open(db(), QStringLiteral("select * from BM_WLDW where BM=?"), {QStringLiteral("C01")});
    EXPECT_FALSE(pickPartnerFromMatches(ctx(), matches));
    EXPECT_EQ(chooser.shown.size(), shownBefore);
}

TEST_P(PickersTest, InputServices)
{
    db().insertRow(QStringLiteral("HY_CARD"), {{QStringLiteral("CARD"), QStringLiteral("8001")},
                                               {QStringLiteral("KHBM"), QStringLiteral("M01")}});
    db().insertRow(QStringLiteral("HY_CARD"), {{QStringLiteral("CARD"), QStringLiteral("8002")},
                                               {QStringLiteral("KHBM"), QString()}});
    QString member = QStringLiteral("old"), card = QStringLiteral("old");
    ui.answerInput(QStringLiteral("9999"));
    EXPECT_FALSE(inputMemberCard(ctx(), member, card));
    EXPECT_EQ(ui.lastText(), QStringLiteral("该会员卡不存在！"));
    ui.answerInput(QStringLiteral("8002")); // a card without a member
    EXPECT_FALSE(inputMemberCard(ctx(), member, card));
    ui.cancelInput();
    EXPECT_FALSE(inputMemberCard(ctx(), member, card));
    EXPECT_EQ(member, QStringLiteral("old"));
    ui.answerInput(QStringLiteral(" 8001 "));
    EXPECT_TRUE(inputMemberCard(ctx(), member, card));
    EXPECT_EQ(member, QStringLiteral("M01"));
    EXPECT_EQ(card, QStringLiteral("8001"));

    // A registered card window that confirms an empty member code chose nothing.
    PickerWindows::global().memberCard = [](const PickerContext&) {
        return std::optional<MemberCardChoice>(MemberCardChoice{QString(), QStringLiteral("8003")});
    };
    EXPECT_FALSE(inputMemberCard(ctx(), member, card));
    EXPECT_EQ(card, QStringLiteral("8001"));

    QString text = QStringLiteral("100");
    ui.cancelInput();
    EXPECT_FALSE(inputText(ctx(), QStringLiteral("整单折扣"), QStringLiteral("请输入整单折扣："), 0, text));
    EXPECT_EQ(text, QStringLiteral("100"));
    ui.answerInput(QStringLiteral("95"));
    EXPECT_TRUE(inputText(ctx(), QStringLiteral("整单折扣"), QStringLiteral("请输入整单折扣："), 0, text));
    EXPECT_EQ(text, QStringLiteral("95"));
    EXPECT_EQ(ui.pendingAnswers(), 0);
}

TEST_P(PickersTest, GoodsSearchWrapsRoundTheLines)
{
    RecordSet lines(&ui);
    lines.defineField(lc::test::field(QStringLiteral("SPBM"), FieldType::Text));
    lines.openEmpty();
    for (const char* code : {"G01", "G02", "G03", "G02"})
        lines.setValue(lines.appendRow(), QStringLiteral("SPBM"), QString::fromUtf8(code));
    lines.setCurrentRow(0);
    ui.answerInput(QStringLiteral("G02"));
    showGoodsSearch(ctx(), lines);
    EXPECT_EQ(lines.currentRow(), 1);
    ui.answerInput(QStringLiteral("G02"));
    showGoodsSearch(ctx(), lines);
    EXPECT_EQ(lines.currentRow(), 3);
    ui.answerInput(QStringLiteral("G02"));
    showGoodsSearch(ctx(), lines);
    EXPECT_EQ(lines.currentRow(), 1);
    ui.answerInput(QStringLiteral("G09"));
    showGoodsSearch(ctx(), lines);
    EXPECT_EQ(lines.currentRow(), 1);
    EXPECT_EQ(ui.lastText(), QStringLiteral("没有搜索到该商品！"));
}

LC_INSTANTIATE_DB_TESTS(PickersTest);
