/*
 * Runs the goods list: its columns, the handling of typed cells, the pickers, the defaults of new
 * rows, the save checks, the finishing of an import, and copy and paste. The constructor defines
 * the columns first and then attaches handlers, which write the final values themselves with
 * setValue() and answer accept or refuse. Brand, attribute and supplier are each kept as a code
 * and a shown name, and the code here sets both halves together. An import brings names only, so
 * importEnded() derives the attribute and brand codes afterwards, before rowProblem() judges the
 * rows.
 */
#include "masterdata/GoodsList.h"

#include "masterdata/CategoryTrees.h"
#include "core/Codes.h"
#include "core/GridLayouts.h"
#include "core/Interaction.h"
#include "core/LoginState.h"
#include "core/Lookups.h"
#include "core/NumericEntry.h"
#include "core/Pickers.h"
#include "core/Rights.h"
#include "core/db/Database.h"
#include "masterdata/GoodsBarcodes.h"

namespace lc {

namespace {


// One column of the goods grid. Names are plain ASCII and labels UTF-8, so they are converted
// differently. Entries may leave out the width, which then stays 0.
struct GoodsFieldInfo {
    const char* name;
    const char* label;
    bool visible;
    int width = 0; // grid width in digits; 0: by type
};

// Grid order: the columns shown by default, those a layout can show, then
// the fields of the property pages and the codes behind shown names.
const GoodsFieldInfo kGoodsFields[] = {
    {"BM", "商品编码", true, 10},      {"TM", "商品条码", true, 14},      {"MC", "商品名称", true, 22},
    {"PZMC", "配置", true, 13},        {"CDMC", "产地", true, 10},        {"PPMC", "品牌", true, 10},
    {"SXMC", "属性", true, 6},        {"BXQX", "保修期(月)", true, 6},  {"JLDW", "单位", true, 7},
    {"MJSL", "每件数量", false, 8},   {"MIN_KC", "最低库存", false, 8}, {"MAX_KC", "最高库存", false, 8},
    {"RT", "税率(%)", false, 8},      {"SF", "上浮(%)", false, 8},      {"JJ", "进价", true, 8},
    {"PFJ", "批发价", true, 8},       {"LSJ", "零售价", true, 8},       {"HYJ", "会员价", true, 8},
    {"P1", "售价一", false, 8},       {"P2", "售价二", false, 8},       {"P3", "售价三", false, 8},
    {"P4", "售价四", false, 8},       {"P5", "售价五", false, 8},       {"ZDJ", "最低价", true, 8},
    {"GZJ", "跟踪价", false, 8},      {"ZP_FLAG", "赠品", true},     {"DZ_FLAG", "打折", true},
    {"JF_FLAG", "积分", true},     {"JFGZ", "积分规则", false, 7},   {"HWBH", "货位编号", false, 7},
    {"JP", "简拼", true, 10},          {"LB", "类别", true, 6},          {"QY_FLAG", "启用", true},
    {"PPBM", "品牌编码", false},   {"SXBM", "商品属性", false},   {"FD_PFJ", "批发价幅度(%)", false},
    {"FD_LSJ", "零售价幅度(%)", false}, {"FD_HYJ", "会员价幅度(%)", false}, {"FD1", "售价一幅度(%)", false},
    {"FD2", "售价二幅度(%)", false}, {"FD3", "售价三幅度(%)", false}, {"FD4", "售价四幅度(%)", false},
    {"FD5", "售价五幅度(%)", false}, {"TCL_LR", "提成率利润(%)", false}, {"TCL_JE", "提成率销售额(%)", false},
    {"TCL_SL", "提成额数量", false}, {"ZPCX", "赠品促销方案", false}, {"GHSBM", "供货商编码", false},
    {"GHSMC", "最近一次供货商", false}, {"HH", "货号", false},
};

// The columns whose typed text must pass as a number. The list is built on the first call and then
// shared, so the returned reference stays valid.
const QStringList& numericFields()
{
    static const QStringList names = [] {
        QStringList n;
        for (const char* f : {"BXQX", "MJSL", "MIN_KC", "MAX_KC", "RT", "SF", "JJ", "PFJ", "LSJ", "HYJ", "P1", "P2",
                              "P3", "P4", "P5", "ZDJ", "GZJ", "FD_PFJ", "FD_LSJ", "FD_HYJ", "FD1", "FD2", "FD3",
                              "FD4", "FD5", "TCL_LR", "TCL_JE", "TCL_SL"})
            n << QString::fromLatin1(f);
        return n;
    }();
    return names;
}

// Columns a new row takes over from an existing one. Brand and attribute appear with both code and
// name, so that a copied row does not show one and store another.
const QStringList kRemembered = {QStringLiteral("PZMC"), QStringLiteral("CDMC"), QStringLiteral("PPBM"),
                                 QStringLiteral("PPMC"), QStringLiteral("SXBM"), QStringLiteral("SXMC"),
                                 QStringLiteral("JLDW")};

CodeTableSpec goodsSpec()
{
    CodeTableSpec s;
    s.table = QStringLiteral("BM_SP");
    s.caption = QStringLiteral("商品资料");
    s.firstCode = QStringLiteral("0001");
    s.useLabel = QStringLiteral("商品");
    s.uses = {{{}, QStringLiteral("SPBM"), false}};
    return s;
}

struct CodeName {
    QString code;
    QString name;
};

// The rows of `table` whose code is the text or whose name or initials
// contain it.
QList<CodeName> lookUp(db::Database& db, const QString& table, const QString& text)
{
    // The code must match in full, while name and initials may contain the text anywhere. The text
    // is therefore bound once as typed and twice as a pattern, in the order of the placeholders.
    // The table name cannot be bound and goes through checkedIdentifier() instead.
    const db::Dialect& d = db.dialect();
    const QString pattern = db::Dialect::likePattern(text, db::LikeMatch::Contains);
    db::Query q = db.query(QStringLiteral("select BM,MC from ") + db::Dialect::checkedIdentifier(table)
                               + QStringLiteral(" where BM=? or ") + d.likeCi(QStringLiteral("MC")) + QStringLiteral(" or ")
                               + d.likeCi(QStringLiteral("JP")) + QStringLiteral(" order by BM"),
                           {text, pattern, pattern});
    QList<CodeName> rows;
    while (q.next())
        rows.append({q.text(QStringLiteral("BM")), q.text(QStringLiteral("MC"))});
    return rows;
}

} // namespace

// The fixed set of goods attributes, as code letter and shown name. Keep the letters in upper
// case: typeAttribute() raises the typed text before comparing. A new entry also needs the hint
// text there extended.
const QList<GoodsAttribute>& goodsAttributes()
{
    static const QList<GoodsAttribute> list{
        {QStringLiteral("S"), QStringLiteral("手机")}, {QStringLiteral("P"), QStringLiteral("配件")},
        {QStringLiteral("T"), QStringLiteral("机套")}, {QStringLiteral("K"), QStringLiteral("卡号")},
        {QStringLiteral("F"), QStringLiteral("费用")}, {QStringLiteral("Q"), QStringLiteral("其它")},
    };
    return list;
}

// Turns an attribute name from an import into its letter, ignoring blanks around it. Besides the
// listed names it takes two other spellings, 套类 for T and 卡类 for K. An unknown name gives an empty
// string, which importEnded() takes as "leave the code alone".
QString attributeCodeOfImportedName(const QString& name)
{
    const QString n = name.trimmed();
    for (const GoodsAttribute& a : goodsAttributes()) {
        if (a.name == n)
            return a.code;
    }
    if (n == QStringLiteral("套类"))
        return QStringLiteral("T");
    if (n == QStringLiteral("卡类"))
        return QStringLiteral("K");
    return {};
}

QStringList GoodsList::listFields()
{
    QStringList names;
    for (const GoodsFieldInfo& f : kGoodsFields)
        names << QString::fromLatin1(f.name);
    return names;
}

// Finds the label without regard to case; a field that is not in the table is its own label.
QString GoodsList::fieldLabel(const QString& field)
{
    for (const GoodsFieldInfo& f : kGoodsFields) {
        if (field.compare(QLatin1String(f.name), Qt::CaseInsensitive) == 0)
            return QString::fromUtf8(f.label);
    }
    return field;
}

GoodsList::GoodsList(db::Database& db, LoginState& state, Interaction& ui)
    : CategorisedList(db, ui, goodsSpec()), m_state(state)
{
    setCategory(TreeDatum::InUseRoot, QStringLiteral("商品类别"));
    RecordSet& rs = records();
    for (const GoodsFieldInfo& f : kGoodsFields) {
        RecordField def = listColumn(f.name, f.label, f.width, f.visible);
        // Months and counts are whole numbers on screen.
        if (def.name == QLatin1String("BXQX") || def.name == QLatin1String("MJSL")) {
            // Shows these two columns without decimals; the tag below keeps the format from being
            // replaced.
            def.displayFormat = QStringLiteral("0");
            def.tag = gridtag::OwnFormat; // not the account set's decimals
        }
        rs.defineField(def);
    }

    // The handler stores the number itself through setNumericFieldText(); text it does not take is
    // refused.
    rs.onSetText(numericFields(), [](RecordSet& set, const FieldChange& c) {
        return setNumericFieldText(set, c.row, c.fieldName, c.newValue.toString()) ? Verdict::accept()
                                                                                    : Verdict::refuse();
    });
    rs.onSetText({QStringLiteral("TM")}, [this](RecordSet& set, const FieldChange& c) { return typeBarcode(set, c); });
    // Configuration and origin share one handler, since both keep only a name and allow free text.
    // Brand, unit and promotion have their own because their value must come from the table.
    rs.onSetText({QStringLiteral("PZMC")}, [this](RecordSet& set, const FieldChange& c) {
        return lookUpName(set, c, QStringLiteral("BM_PZ"), QStringLiteral("商品配置"));
    });
    rs.onSetText({QStringLiteral("CDMC")}, [this](RecordSet& set, const FieldChange& c) {
        return lookUpName(set, c, QStringLiteral("BM_CD"), QStringLiteral("商品产地"));
    });
    rs.onSetText({QStringLiteral("PPMC")}, [this](RecordSet& set, const FieldChange& c) { return lookUpBrand(set, c); });
    rs.onSetText({QStringLiteral("JLDW")}, [this](RecordSet& set, const FieldChange& c) { return lookUpUnit(set, c); });
    rs.onSetText({QStringLiteral("SXMC")}, [this](RecordSet& set, const FieldChange& c) { return typeAttribute(set, c); });
    rs.onSetText({QStringLiteral("ZPCX")}, [this](RecordSet& set, const FieldChange& c) { return lookUpPromotion(set, c); });
    rs.onSetText({QStringLiteral("GHSBM")}, [this](RecordSet& set, const FieldChange& c) { return lookUpSupplier(set, c); });

    // The tracking price follows the purchase price typed here.
    rs.afterChange({QStringLiteral("JJ")}, [](RecordSet& set, const FieldChange& c) {
        set.setValue(c.row, QStringLiteral("GZJ"), c.newValue);
    });
}

// --- the list -----------------------------------------------------------------------

SqlCondition GoodsList::baseCondition() const
{
    // An empty condition puts no limit on the list; otherwise only rows with QY_FLAG 'T' are read.
    return m_hideDisabled ? SqlCondition{QStringLiteral("QY_FLAG='T'"), {}} : SqlCondition{};
}

SqlCondition GoodsList::searchCondition(const QString& label, const QString& text) const
{
    return goodsFilter(m_db.dialect(), label, text, {}, 0);
}

// --- new rows ---------------------------------------------------------------------------

bool GoodsList::hasSubCategories(const QString& code)
{
    return !loadChildCategories(m_db, QStringLiteral("BM_SPLB"), code, 1).isEmpty();
}

// Gives a new row its starting values on top of those of the base class. An import stops after the
// base part, so values from neighbouring rows do not mix with the imported ones.
void GoodsList::fillNewRow(int row)
{
    CategorisedList::fillNewRow(row);
    if (isImporting())
        return;
    RecordSet& rs = records();
    // Takes the last row that is not the new one. With five rows and the new one at index 4 the
    // source is row 3; with the new one at index 1 it is row 4. A source of -1 means the new row
    // is alone.
    int source = -1;
    for (int i = rs.rowCount() - 1; i >= 0; --i) {
        if (i != row) {
            source = i;
            break;
        }
    }
    for (const QString& f : kRemembered) {
        if (source >= 0)
            rs.setValue(row, f, rs.row(source).value(f));
    }
    // With no row to copy from, the attribute still needs a value, because rowProblem() refuses an
    // empty SXBM.
    if (source < 0) {
        rs.setValue(row, QStringLiteral("SXBM"), defaultAttribute().code);
        rs.setValue(row, QStringLiteral("SXMC"), defaultAttribute().name);
    }
    // The flags do not follow the source row: each new item starts as no gift, open to discount
    // and earning points.
    rs.setValue(row, QStringLiteral("ZP_FLAG"), QStringLiteral("F"));
    rs.setValue(row, QStringLiteral("DZ_FLAG"), QStringLiteral("T"));
    rs.setValue(row, QStringLiteral("JF_FLAG"), QStringLiteral("T"));
}

// --- saving ---------------------------------------------------------------------------------

QString GoodsList::rowProblem(int row)
{
    const RecordRow r = records().row(row);
    if (r.text(QStringLiteral("BM")).isEmpty())
        return missingFieldText(QStringLiteral("商品编码"), false);
    if (r.text(QStringLiteral("SXBM")).isEmpty())
        return missingFieldText(QStringLiteral("商品属性"), false);
    if (r.text(QStringLiteral("LB")).isEmpty())
        return missingFieldText(QStringLiteral("类别"), false);
    return {};
}

// A true result of checkOtherRight() means the write must not go on, hence the negation.
bool GoodsList::mayWrite()
{
    return !checkOtherRight(m_state, m_db, QStringLiteral("SPTZ"), &m_ui);
}

// --- typed fields -------------------------------------------------------------------------------

Verdict GoodsList::typeBarcode(RecordSet& set, const FieldChange& c)
{
    const QString barcode = c.newValue.toString().trimmed();
    if (barcode.isEmpty()) {
        set.setValue(c.row, c.field, QString());
        return Verdict::accept();
    }
    QVariantMap libraryRow;
    const QString code = set.row(c.row).text(QStringLiteral("BM"));
    // False means nothing stands against the barcode, so it is stored trimmed.
    if (!checkGoodsBarcode(m_db, m_spec.table, code, barcode, &m_ui, m_barcodeLibrary, &libraryRow)) {
        set.setValue(c.row, c.field, barcode);
        return Verdict::accept();
    }
    // True has two meanings, and only the library row tells them apart: it is empty when another
    // item holds the barcode and the user did not confirm it.
    if (libraryRow.isEmpty())
        return Verdict::refuse(); // the user declined a barcode of another item
    // The library knows the item: its columns fill the row; the code and the
    // category stay those of the list.
    for (auto it = libraryRow.constBegin(); it != libraryRow.constEnd(); ++it) {
        // Library column names may come in any case. Columns the list does not have are passed
        // over, and so are null values below, which would wipe what the row already holds.
        const QString name = it.key().toUpper();
        if (name == QLatin1String("BM") || name == QLatin1String("LB") || set.fieldIndex(name) < 0)
            continue;
        if (it.value().isNull())
            continue;
        // As the library holds it: no look-up or picker runs on these.
        set.setValue(c.row, name, it.value());
    }
    // The library row may lack TM or write it differently, so the barcode as typed has the last
    // word.
    if (set.row(c.row).text(QStringLiteral("TM")) != barcode)
        set.setValue(c.row, QStringLiteral("TM"), barcode);
    return Verdict::accept();
}

// Resolves typed text against a code table for columns that keep only the name. No match stores
// the text itself, one match stores that row's name, and several open the picker. Typing the full
// code of an entry therefore puts its name in the cell. Leaving the picker without a choice
// refuses the input.
Verdict GoodsList::lookUpName(RecordSet& set, const FieldChange& c, const QString& table, const QString& title)
{
    const QString text = c.newValue.toString().trimmed();
    if (text.isEmpty()) {
        set.setValue(c.row, c.field, QString());
        return Verdict::accept();
    }
    const QList<CodeName> rows = lookUp(m_db, table, text);
    if (rows.isEmpty()) {
        set.setValue(c.row, c.field, text); // a free text
        return Verdict::accept();
    }
    if (rows.size() == 1) {
        set.setValue(c.row, c.field, rows.first().name);
        return Verdict::accept();
    }
    QString code;
    QString name;
    PickerContext ctx{m_db, m_state, m_ui, m_owner};
    if (!chooseCode(ctx, code, name, title, table, text))
        return Verdict::refuse();
    set.setValue(c.row, c.field, name);
    return Verdict::accept();
}

// Like lookUpName(), but without free text, since a brand needs a code in PPBM beside its name.
// Clearing the cell empties both columns.
Verdict GoodsList::lookUpBrand(RecordSet& set, const FieldChange& c)
{
    const QString text = c.newValue.toString().trimmed();
    if (text.isEmpty()) {
        set.setValue(c.row, QStringLiteral("PPBM"), QString());
        set.setValue(c.row, QStringLiteral("PPMC"), QString());
        return Verdict::accept();
    }
    const QList<CodeName> rows = lookUp(m_db, QStringLiteral("BM_PP"), text);
    CodeName chosen;
    if (rows.size() == 1) {
        chosen = rows.first();
    } else {
        // Reached with no match or with several. Text that matched nothing is not handed to the
        // picker, as it would find nothing there either.
        PickerContext ctx{m_db, m_state, m_ui, m_owner};
        if (!chooseCode(ctx, chosen.code, chosen.name, QStringLiteral("商品品牌"), QStringLiteral("BM_PP"),
                        rows.isEmpty() ? QString() : text))
            return Verdict::refuse();
    }
    set.setValue(c.row, QStringLiteral("PPBM"), chosen.code);
    set.setValue(c.row, QStringLiteral("PPMC"), chosen.name);
    return Verdict::accept();
}

// The unit cannot be cleared by typing: empty text is refused. Other text must lead to an entry of
// BM_JLDW, directly or through the picker, and only its name is stored.
Verdict GoodsList::lookUpUnit(RecordSet& set, const FieldChange& c)
{
    const QString text = c.newValue.toString().trimmed();
    if (text.isEmpty())
        return Verdict::refuse(); // the unit stays
    const QList<CodeName> rows = lookUp(m_db, QStringLiteral("BM_JLDW"), text);
    QString name;
    if (rows.size() == 1) {
        name = rows.first().name;
    } else {
        QString code;
        PickerContext ctx{m_db, m_state, m_ui, m_owner};
        if (!chooseCode(ctx, code, name, QStringLiteral("计量单位"), QStringLiteral("BM_JLDW"),
                        rows.isEmpty() ? QString() : text))
            return Verdict::refuse();
    }
    set.setValue(c.row, QStringLiteral("JLDW"), name);
    return Verdict::accept();
}

// Stores the code of the promotion, not its name, unlike the unit and the origin; promotionName()
// supplies the name for display. Empty text removes the promotion from the item.
Verdict GoodsList::lookUpPromotion(RecordSet& set, const FieldChange& c)
{
    const QString text = c.newValue.toString().trimmed();
    if (text.isEmpty()) {
        set.setValue(c.row, QStringLiteral("ZPCX"), QString());
        return Verdict::accept();
    }
    const QList<CodeName> rows = lookUp(m_db, QStringLiteral("BM_ZPCX"), text);
    QString code;
    if (rows.size() == 1) {
        code = rows.first().code;
    } else {
        QString name;
        PickerContext ctx{m_db, m_state, m_ui, m_owner};
        if (!chooseCode(ctx, code, name, QStringLiteral("赠品促销方案"), QStringLiteral("BM_ZPCX"),
                        rows.isEmpty() ? QString() : text))
            return Verdict::refuse();
    }
    set.setValue(c.row, QStringLiteral("ZPCX"), code);
    return Verdict::accept();
}

// Finds the supplier by full code or by part of the initials; the name is not searched. Several
// matches open no picker: the lowest code is taken. Empty text is refused, so code and name both
// stay.
Verdict GoodsList::lookUpSupplier(RecordSet& set, const FieldChange& c)
{
    const QString text = c.newValue.toString().trimmed();
    if (text.isEmpty())
        return Verdict::refuse();
    db::Query q = m_db.query(QStringLiteral("select BM,MC from BM_WLDW where BM=? or ")
                                 + m_db.dialect().likeCi(QStringLiteral("JP")) + QStringLiteral(" order by BM")
                                 + m_db.dialect().limit(1),
                             {text, db::Dialect::likePattern(text, db::LikeMatch::Contains)});
    if (q.next()) {
        set.setValue(c.row, QStringLiteral("GHSBM"), q.text(QStringLiteral("BM")));
        set.setValue(c.row, QStringLiteral("GHSMC"), q.text(QStringLiteral("MC")));
        return Verdict::accept();
    }
    // Without a match the user is told and both columns are emptied, so no name is left standing
    // beside a code it does not belong to.
    m_ui.message(kPromptCaption, QStringLiteral("无符合条件的供货商！"), MsgIcon::Information);
    set.setValue(c.row, QStringLiteral("GHSBM"), QString());
    set.setValue(c.row, QStringLiteral("GHSMC"), QString());
    return Verdict::accept();
}

// Accepts either the full attribute name or its letter in any case, so "手机", "S" and "s" all give
// SXBM = S and SXMC = 手机. Anything else, empty text included, brings up the hint and is refused.
Verdict GoodsList::typeAttribute(RecordSet& set, const FieldChange& c)
{
    const QString text = c.newValue.toString().trimmed();
    for (const GoodsAttribute& a : goodsAttributes()) {
        if (a.name == text) {
            set.setValue(c.row, QStringLiteral("SXBM"), a.code);
            set.setValue(c.row, QStringLiteral("SXMC"), a.name);
            return Verdict::accept();
        }
    }
    const QString letter = text.toUpper();
    for (const GoodsAttribute& a : goodsAttributes()) {
        if (a.code == letter) {
            set.setValue(c.row, QStringLiteral("SXBM"), a.code);
            set.setValue(c.row, QStringLiteral("SXMC"), a.name);
            return Verdict::accept();
        }
    }
    m_ui.message(QStringLiteral("输入提示："),
                 QStringLiteral("请输入[S.P.T.K,F,Q]六个字母之中的一个！\n"
                                "[S]代表[手机]；[P]代表[配件]；[T]代表[机套]；\n"
                                "[K]代表[卡号]；[F]代表[费用]；[Q]代表[其它]"),
                 MsgIcon::Information);
    return Verdict::refuse();
}

// --- pickers -----------------------------------------------------------------------------------------

bool GoodsList::pickFor(int row, const QString& field)
{
    const QString f = field.toUpper();
    QString table;
    QString title;
    if (f == QLatin1String("PZMC")) {
        table = QStringLiteral("BM_PZ");
        title = QStringLiteral("商品配置");
    } else if (f == QLatin1String("CDMC")) {
        table = QStringLiteral("BM_CD");
        title = QStringLiteral("商品产地");
    } else if (f == QLatin1String("PPMC")) {
        table = QStringLiteral("BM_PP");
        title = QStringLiteral("商品品牌");
    } else if (f == QLatin1String("JLDW")) {
        table = QStringLiteral("BM_JLDW");
        title = QStringLiteral("计量单位");
    } else {
        return false;
    }
    QString code;
    QString name;
    PickerContext ctx{m_db, m_state, m_ui, m_owner};
    if (!chooseCode(ctx, code, name, title, table))
        return false;
    RecordSet& rs = records();
    // Of the four columns only the brand also stores its code; the others would lose it, as they
    // have no code column.
    if (f == QLatin1String("PPMC"))
        rs.setValue(row, QStringLiteral("PPBM"), code);
    rs.setValue(row, f, name);
    return true;
}

// Picks the supplier from the partners of kind GHS and writes code and name together, as
// lookUpSupplier() does.
bool GoodsList::pickSupplier(int row)
{
    QString code;
    QString name;
    PickerContext ctx{m_db, m_state, m_ui, m_owner};
    if (!choosePartner(ctx, code, name, QStringLiteral("GHS")))
        return false;
    records().setValue(row, QStringLiteral("GHSBM"), code);
    records().setValue(row, QStringLiteral("GHSMC"), name);
    return true;
}

bool GoodsList::pickPromotion(int row)
{
    QString code;
    QString name;
    PickerContext ctx{m_db, m_state, m_ui, m_owner};
    if (!chooseCode(ctx, code, name, QStringLiteral("赠品促销方案"), QStringLiteral("BM_ZPCX")))
        return false;
    records().setValue(row, QStringLiteral("ZPCX"), code);
    return true;
}

// Reads the name for the stored promotion code. A row outside the list, such as -1 when none is
// selected, gives an empty name.
QString GoodsList::promotionName(int row)
{
    if (row < 0 || row >= records().rowCount())
        return {};
    return getNameByCode(m_db, QStringLiteral("BM_ZPCX"), records().row(row).value(QStringLiteral("ZPCX")));
}

// --- import ----------------------------------------------------------------------------------------------

void GoodsList::importEnded()
{
    RecordSet& rs = records();
    for (int i = 0; i < rs.rowCount(); ++i) {
        const QString code = attributeCodeOfImportedName(rs.row(i).text(QStringLiteral("SXMC")));
        if (!code.isEmpty())
            rs.setValue(i, QStringLiteral("SXBM"), code);
    }
    // The brands are read completely first, so the query is closed before any row changes.
    QList<CodeName> brands;
    {
        db::Query q = m_db.query(QStringLiteral("select BM,MC from BM_PP order by BM"));
        while (q.next())
            brands.append({q.text(QStringLiteral("BM")), q.text(QStringLiteral("MC"))});
    }
    // Names must match exactly, and a brand without a name is passed over so that it does not
    // claim rows with an empty PPMC. If two brands share a name, the one with the higher code is
    // written last and stays.
    for (const CodeName& brand : std::as_const(brands)) {
        for (int i = 0; i < rs.rowCount(); ++i) {
            if (!brand.name.isEmpty() && rs.row(i).text(QStringLiteral("PPMC")) == brand.name)
                rs.setValue(i, QStringLiteral("PPBM"), brand.code);
        }
    }
}

// --- copy and paste -----------------------------------------------------------------------------------------

void GoodsList::copyRow(int row)
{
    RecordSet& rs = records();
    if (row < 0 || row >= rs.rowCount())
        return;
    m_copied.clear();
    const RecordRow r = rs.row(row);
    // Field 0 is left out, which puts the value of field i at position i - 1; pasteRow() counts
    // the same way.
    for (int i = 1; i < rs.fieldCount(); ++i)
        m_copied << r.value(i);
}

// Overwrites the target row with the copied values except field 0 and the barcode. Without a copy,
// or with a row outside the list, nothing happens.
void GoodsList::pasteRow(int row)
{
    RecordSet& rs = records();
    if (m_copied.isEmpty() || row < 0 || row >= rs.rowCount())
        return;
    const int barcode = rs.fieldIndex(QStringLiteral("TM"));
    // The second bound keeps the index inside the copy should the list have more fields than were
    // copied.
    for (int i = 1; i < rs.fieldCount() && i - 1 < m_copied.size(); ++i) {
        if (i == barcode)
            rs.setValue(row, i, QString()); // never two items with one barcode
        else
            rs.setValue(row, i, m_copied.at(i - 1));
    }
}

} // namespace lc
