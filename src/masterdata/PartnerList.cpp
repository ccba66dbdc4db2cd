/*
 * Lays out and guards the partner list for three uses: the partner window, the picker and the
 * member window. Static field tables feed both the constructor, which defines columns, formats and
 * read-only marks, and listFields(), so the two have to choose their tables alike. The kind set by
 * setKind() steers the rest: it selects the rows, is stamped on new ones and decides whether
 * member rights are asked before saving or deleting. Free functions turn the login's rights into
 * the kinds a user may see and the one to start with.
 */
#include "masterdata/PartnerList.h"

#include "masterdata/CategoryTrees.h"
#include "core/Interaction.h"
#include "core/LoginState.h"
#include "core/NumericEntry.h"
#include "core/RecordSet.h"
#include "core/Rights.h"

namespace lc {

namespace {

// The window's widths in digits; the picker's columns take the dictionary's
// column sizes (DataGrid's default width).
struct PartnerFieldInfo {
    const char* name;
    const char* label;
    int width;
};

// The partner window's grid in column order.
const PartnerFieldInfo kWindowFields[] = {
    {"BM", "编码", 9},         {"MC", "名称", 20},        {"DZ", "地址", 20},
    {"DH", "电话", 12},        {"SJ", "手机", 12},        {"CZ", "传真", 12},
    {"EMAIL", "邮箱", 14},     {"YUSYE", "往来余额|预收账款", 10}, {"YUFYE", "往来余额|预付账款", 10},
    {"YINSYE", "往来余额|应收账款", 10}, {"YINFYE", "往来余额|应付账款", 10}, {"WLYE", "往来余额|合计", 10},
    {"XYTS", "信用天数", 6},   {"XYJE", "信用金额", 10},  {"DJRQ", "登记日期", 10},
    {"DWLX", "单位类型", 4},   {"JP", "简拼", 10},        {"LB", "类别", 8},
    {"QY_FLAG", "启用", 4},
};
// The picker's grid in column order.
const PartnerFieldInfo kPickerFields[] = {
    {"BM", "编码", 10},   {"MC", "名称", 24},      {"XB", "性别", 4},      {"SR", "生日", 10},
    {"DZ", "地址", 24},   {"DH", "电话", 12},      {"SJ", "手机", 12},     {"CZ", "传真", 12},
    {"EMAIL", "邮箱", 14}, {"XYTS", "信用天数", 6}, {"XYJE", "信用金额", 10}, {"DJRQ", "登记日期", 10},
    {"DWLX", "单位类型", 4}, {"JP", "简拼", 10},     {"LB", "类别", 8},      {"QY_FLAG", "启用", 4},
};
// The member window's grid (VIP members only) in column order; the hidden
// ones can be shown through the column set-up.
const PartnerFieldInfo kMemberFields[] = {
    {"BM", "编码", 9},        {"MC", "名称", 14},       {"DZ", "地址", 18},       {"DH", "电话", 12},
    {"SJ", "手机", 12},       {"CZ", "传真", 12},       {"XB", "性别", 4},        {"SR", "生日", 10},
    {"SFZ", "身份证", 18},    {"DWZY", "单位职业", 16}, {"XQAH", "兴趣爱好", 12}, {"HYJB", "会员级别|编码", 6},
    {"SYJG", "适用价格", 8},  {"SYZK", "适用折扣(%)", 8}, {"LJXF", "累计消费", 10}, {"LJJF", "累计积分", 10},
    {"DXJF", "兑现积分", 10}, {"SYJF", "剩余积分", 10}, {"CARD_CZ", "会员卡|累计充值", 10},
    {"CARD_XF", "会员卡|累计消费", 10}, {"CARD_YE", "会员卡|当前余额", 10},
    {"YUSYE", "往来余额|预收账款", 10}, {"YINSYE", "往来余额|应收账款", 10},
    {"ZJXFRQ", "最近一次消费日期", 10}, {"DJRQ", "登记日期", 10}, {"SB_FLAG", "双倍积分", 4},
    {"SJ_FLAG", "自动升级", 4}, {"QY_FLAG", "启用", 4}, {"LB", "类别", 8},
    // kept for the rules, never shown
    {"DWLX", "单位类型", 4}, {"JP", "简拼", 10}, {"XYTS", "信用天数", 6}, {"YUFYE", "预付账款", 10},
    {"YINFYE", "应付账款", 10}, {"BZ", "备注", 30},
};
// Checked by name against kMemberFields: a column named here is still defined, so rules can read
// it, but starts out hidden.
const char* const kMemberHidden[] = {"SJ", "CZ", "XB", "SFZ", "DWZY", "DJRQ", "DWLX", "JP", "XYTS", "YUFYE", "YINFYE", "BZ"};

bool memberColumnShown(const char* name)
{
    for (const char* h : kMemberHidden) {
        if (qstrcmp(h, name) == 0)
            return false;
    }
    return true;
}

// Fields the window edits on its details pages (no grid column).
const PartnerFieldInfo kDetailFields[] = {
    {"XB", "性别", 4},        {"SR", "生日", 10},      {"SFZ", "身份证", 18},   {"LXR", "联系人", 10},
    {"LLR", "联络人", 4},     {"XQAH", "兴趣爱好", 20}, {"DWZY", "单位职业", 20}, {"NSBH", "纳税编号", 20},
    {"ZYYW", "主营业务", 30}, {"KHYH", "开户银行", 20}, {"YHZH", "银行帐号", 20}, {"WEBSITE", "网址", 20},
    {"BZ", "备注", 30},       {"HYJB", "会员级别", 4},  {"SYJG", "适用价格", 8},  {"SYZK", "适用折扣", 8},
    {"SB_FLAG", "双倍积分", 4}, {"SJ_FLAG", "自动升级", 4},
};

template <std::size_t N>
bool listed(const PartnerFieldInfo (&fields)[N], const QString& name)
{
    for (const PartnerFieldInfo& f : fields) {
        if (name == QLatin1String(f.name))
            return true;
    }
    return false;
}

// Used twice: for the two-decimal fields of the spec and for display and entry in the constructor.
// SYZK is a percentage but is treated like the amounts.
const QStringList kPartnerMoney = {QStringLiteral("YUSYE"), QStringLiteral("YUFYE"), QStringLiteral("YINSYE"),
                            QStringLiteral("YINFYE"), QStringLiteral("WLYE"),  QStringLiteral("XYJE"),
                            QStringLiteral("SYZK")};

CodeTableSpec partnerSpec()
{
    CodeTableSpec s;
    s.table = QStringLiteral("BM_WLDW");
    s.caption = QStringLiteral("往来单位");
    s.firstCode = QStringLiteral("0001");
    s.useLabel = QStringLiteral("往来单位");
    // Bills, stock rows and opening balances name the partner in DWBM; member
    // cards, goods and the account set's defaults name it too.
    s.uses = {{{}, QStringLiteral("DWBM")},
              {QStringLiteral("HY_CARD"), QStringLiteral("KHBM")},
              {QStringLiteral("BM_SP"), QStringLiteral("GHSBM")},
              {QStringLiteral("BM_CK"), QStringLiteral("MRKH")},
              {QStringLiteral("GG_XTBL"), QStringLiteral("DEFAULT_GHS")},
              {QStringLiteral("GG_XTBL"), QStringLiteral("DEFAULT_KH")}};
    // The members' point and card figures are not in this list; the constructor adds them to its
    // own money list for the members' use.
    s.twoDecimalFields = kPartnerMoney;
    s.flagFields = {QStringLiteral("QY_FLAG"), QStringLiteral("SB_FLAG"), QStringLiteral("SJ_FLAG")};
    s.hiddenFields = {QStringLiteral("DWLX")};
    return s;
}

} // namespace

QString partnerKindCaption(int kind)
{
    switch (kind) {
    case 1: return QStringLiteral("供货商");
    case 2: return QStringLiteral("经销商");
    case 3: return QStringLiteral("VIP会员");
    case 4: return QStringLiteral("普通客户");
    default: return {};
    }
}

// checkOtherRight() answers true when the right is missing, hence the negation. With a null
// Interaction there is nothing to show a message through, so the question stays quiet.
PartnerKindAccess PartnerKindAccess::of(const LoginState& state)
{
    PartnerKindAccess a;
    a.suppliers = !checkOtherRight(state, QStringLiteral("SEE_GHS"), nullptr);
    a.dealersAndMembers = !checkOtherRight(state, QStringLiteral("HY_SEE"), nullptr);
    return a;
}

// Dealers and members hang on the same right, ordinary customers need none, and a number outside 1
// to 4, such as the 0 of an unset kind, is refused.
bool PartnerKindAccess::allows(int kind) const
{
    switch (kind) {
    case 1: return suppliers;
    case 2:
    case 3: return dealersAndMembers;
    case 4: return true;
    default: return false;
    }
}

// The first kind allowed in the order 1, 3, 4 wins: with HY_SEE but not SEE_GHS the answer is 3,
// with neither it is 4.
int startPartnerKind(const PartnerKindAccess& access)
{
    return access.suppliers ? 1 : access.dealersAndMembers ? 3 : 4;
}

// An unknown request gives 0, which is no kind. A request for suppliers from a user without that
// right ends at 3 or 4, as the start kind does.
int preselectedPartnerKind(const QString& request, const PartnerKindAccess& access)
{
    if (request == QLatin1String("GHS"))
        return startPartnerKind(access);
    if (request == QLatin1String("JXS"))
        return 2;
    if (request == QLatin1String("KH"))
        return access.dealersAndMembers ? 3 : 4;
    return 0;
}

// Fields are defined before formats, entry rules and read-only marks refer to them by name. The
// default level is read once here and serves new rows for the life of the list.
PartnerList::PartnerList(db::Database& db, const LoginState& state, Interaction& ui, Use use)
    : CategorisedList(db, ui, partnerSpec()), m_state(state), m_use(use), m_level(getDefaultMemberLevel(db))
{
    RecordSet& rs = records();
    auto define = [&rs, use](const PartnerFieldInfo& f, bool visible) {
        // DWLX is defined in all three uses, but stays hidden whatever `visible` says.
        rs.defineField(listColumn(f.name, f.label, use == PartnerList::Use::Picker ? 0 : f.width,
                                  visible && QLatin1String(f.name) != QLatin1String("DWLX")));
    };
    if (use == Use::Members) {
        for (const PartnerFieldInfo& f : kMemberFields)
            define(f, memberColumnShown(f.name));
    } else if (use == Use::Picker) {
        for (const PartnerFieldInfo& f : kPickerFields)
            define(f, QLatin1String(f.name) != QLatin1String("DJRQ"));
        for (const PartnerFieldInfo& f : kDetailFields) {
            // XB and SR stand in both tables; without this check the picker's visible columns
            // would be defined a second time as hidden.
            if (!listed(kPickerFields, QString::fromLatin1(f.name)))
                define(f, false);
        }
    } else {
        for (const PartnerFieldInfo& f : kWindowFields)
            define(f, true);
        for (const PartnerFieldInfo& f : kDetailFields)
            define(f, false);
    }
    const QStringList money = use == Use::Members ? kPartnerMoney + memberFigureFields() : kPartnerMoney;
    for (const QString& f : money)
        rs.setDisplayFormat(f, QStringLiteral("0.00"));
    rs.setDisplayFormat(QStringLiteral("DJRQ"), QStringLiteral("yyyy/MM/dd"));
    rs.setDisplayFormat(QStringLiteral("ZJXFRQ"), QStringLiteral("yyyy/MM/dd"));
    attachNumericEntry(rs, money);
    attachIntegerEntry(rs, {QStringLiteral("XYTS")});
    // The balances are the bills' to change; the administrator may correct them.
    for (const QString& f : balanceFields())
        rs.setReadOnly(f, !state.isAdmin());
    if (use == Use::Members) {
        // This block has to follow the loop over balanceFields(): that loop opens YUSYE and YINSYE
        // to the administrator, and the locks below close them again for the member window.
        for (const QString& f : memberFigureFields())
            rs.setReadOnly(f, !state.isAdmin());
        // the balances of the member window stay the bills' alone
        rs.setReadOnly(QStringLiteral("YUSYE"), true);
        rs.setReadOnly(QStringLiteral("YINSYE"), true);
        rs.setReadOnly(QStringLiteral("ZJXFRQ"), true);
    }
    rs.setReadOnly(QStringLiteral("DWLX"), true);
    setCategory(TreeDatum::InUseRoot, QString());
}

QStringList PartnerList::balanceFields()
{
    return {QStringLiteral("YUSYE"), QStringLiteral("YUFYE"), QStringLiteral("YINSYE"), QStringLiteral("YINFYE"),
            QStringLiteral("WLYE")};
}

QStringList PartnerList::memberFigureFields()
{
    return {QStringLiteral("LJXF"), QStringLiteral("LJJF"), QStringLiteral("DXJF"), QStringLiteral("SYJF"),
            QStringLiteral("CARD_CZ"), QStringLiteral("CARD_XF"), QStringLiteral("CARD_YE")};
}

// Follows the constructor's choice of tables and their order. A field given to one and not the
// other would be defined but not listed, or the reverse.
QStringList PartnerList::listFields() const
{
    QStringList out;
    if (m_use == Use::Members) {
        for (const PartnerFieldInfo& f : kMemberFields)
            out << QString::fromLatin1(f.name);
    } else if (m_use == Use::Picker) {
        for (const PartnerFieldInfo& f : kPickerFields)
            out << QString::fromLatin1(f.name);
        for (const PartnerFieldInfo& f : kDetailFields) {
            if (!listed(kPickerFields, QString::fromLatin1(f.name)))
                out << QString::fromLatin1(f.name);
        }
    } else {
        for (const PartnerFieldInfo& f : kWindowFields)
            out << QString::fromLatin1(f.name);
        for (const PartnerFieldInfo& f : kDetailFields)
            out << QString::fromLatin1(f.name);
    }
    return out;
}

void PartnerList::setKind(int kind)
{
    // Setting 5 or -1 stores 0, for which baseCondition() matches no row.
    m_kind = (kind >= 1 && kind <= 4) ? kind : 0;
}

// The 1=0 keeps an unset kind from listing partners of whatever kind. Partners not in use appear
// in the partner window alone, where QY_FLAG is not part of the condition.
SqlCondition PartnerList::baseCondition() const
{
    if (m_kind == 0)
        return {QStringLiteral("1=0"), {}};
    SqlCondition c{QStringLiteral("DWLX=?"), {m_kind}};
    if (m_use != Use::Window)
        c = c && SqlCondition{QStringLiteral("QY_FLAG='T'"), {}};
    return c;
}

SqlCondition PartnerList::searchCondition(const QString& label, const QString& text) const
{
    return partnerFilter(m_db.dialect(), label, text, {}, m_use == Use::Members ? 2 : 0);
}

bool PartnerList::hasSubCategories(const QString& code)
{
    return !loadChildPartnerCategories(m_db, m_kind, code, 1).isEmpty();
}

// Asks for the same right as mayWrite(), but without an Interaction, so a refusal brings up no
// message.
bool PartnerList::offersSave()
{
    return !isMemberKind() || !checkOtherRight(m_state, QStringLiteral("HY_BJ"), nullptr);
}

bool PartnerList::mayWrite()
{
    // The Interaction is passed on here, so a refusal can be shown to the user. For kinds outside
    // isMemberKind() the right is not asked for.
    return !isMemberKind() || !checkOtherRight(m_state, m_db, QStringLiteral("HY_BJ"), &m_ui);
}

bool PartnerList::mayDelete(int)
{
    return !isMemberKind() || !checkOtherRight(m_state, m_db, QStringLiteral("HY_Delete"), &m_ui);
}

void PartnerList::fillNewRow(int row)
{
    CategorisedList::fillNewRow(row);
    RecordSet& rs = records();
    // Set even during an import, because baseCondition() selects by DWLX and the row would
    // otherwise be missing after the next load. The other defaults below are skipped then, so they
    // do not overwrite imported values.
    rs.setValue(row, QStringLiteral("DWLX"), m_kind);
    if (isImporting())
        return;
    rs.setValue(row, QStringLiteral("XYTS"), 360);
    // The registration date is stored as midnight of the day; the workstation's date stands in
    // when the server's is not valid.
    rs.setValue(row, QStringLiteral("DJRQ"), QDateTime(m_state.serverToday.isValid() ? m_state.serverToday
                                                                                     : QDate::currentDate(),
                                                       QTime(0, 0)));
    rs.setValue(row, QStringLiteral("SJ_FLAG"), QStringLiteral("T"));
    rs.setValue(row, QStringLiteral("SB_FLAG"), QStringLiteral("F"));
    // Members take the default level's terms and ordinary customers 100 percent of the retail
    // price; suppliers and dealers get no price terms here. An empty level code is stored as null,
    // not as empty text. MemberList overwrites the member part with its remembered terms.
    if (m_kind == 3) {
        rs.setValue(row, QStringLiteral("HYJB"), m_level.code.isEmpty() ? QVariant() : QVariant(m_level.code));
        rs.setValue(row, QStringLiteral("SYJG"), m_level.priceKind);
        rs.setValue(row, QStringLiteral("SYZK"), m_level.discount.toVariant());
    } else if (m_kind == 4) {
        rs.setValue(row, QStringLiteral("SYZK"), 100);
        rs.setValue(row, QStringLiteral("SYJG"), QStringLiteral("零售价"));
    }
}

QString PartnerList::rowProblem(int row)
{
    // The first gap found is the answer, so a row lacking both code and category is reported for
    // its code.
    const RecordRow r = records().row(row);
    if (r.text(QStringLiteral("BM")).isEmpty())
        return missingFieldText(QStringLiteral("编码"), false);
    if (r.text(QStringLiteral("LB")).isEmpty())
        return missingFieldText(QStringLiteral("类别"), false);
    return {};
}

} // namespace lc
