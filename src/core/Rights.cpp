/*
 * Decides what a logged-in user may do, from the rights lists kept as text in LoginState. The
 * check functions return true when the right is missing and the action must be refused, and show a
 * message if they are given an Interaction. Rights for bills and other functions are found by
 * searching the list for a quoted key. Warehouse and department lists are parsed into codes
 * instead and become an SQL condition with bound parameters. The login that holds all rights
 * passes the checks and gets an empty filter.
 */
#include "core/Rights.h"

#include "core/Interaction.h"
#include "core/LoginState.h"
#include "core/db/Database.h"

namespace lc {

namespace {


// Every check lets exactly this login name pass; "Admin" is an ordinary name.
bool holdsAllRights(const LoginState& state)
{
    return state.loginName == QLatin1String("admin");
}

// Shared by the message box and otherRightRefusal(), so both show the same wording.
QString otherRightText(const QString& rightCaption)
{
    return QStringLiteral("对不起，您没有[") + rightCaption + QStringLiteral("]！\n\n")
           + QStringLiteral("请在[系统维护->权限设置->其它]中设置！");
}

void showOtherRightRefusal(Interaction& ui, const QString& rightCaption)
{
    ui.message(kPromptCaption, otherRightText(rightCaption), MsgIcon::Warning);
}

QString rightCaptionOf(db::Database& main, const QString& key)
{
    return main.scalar(QStringLiteral("select MC from GG_QX where ZJF=%1").arg(main.dialect().textParam()), {key})
        .toString();
}

// A column name, optionally qualified by a table or alias ("a.CKBM").
QString checkedField(const QString& field)
{
    const QStringList parts = field.split(u'.');
    if (parts.size() > 2)
        throw db::DbError(QStringLiteral("非法的名称：%1").arg(field));
    for (const QString& p : parts)
        db::Dialect::checkedIdentifier(p);
    return field;
}

// Only "and" and "where" are accepted, in upper or lower case, since the word also goes straight
// into the SQL text.
QString checkedConjunction(const QString& conjunction)
{
    if (conjunction.compare(QLatin1String("and"), Qt::CaseInsensitive) != 0
        && conjunction.compare(QLatin1String("where"), Qt::CaseInsensitive) != 0)
        throw db::DbError(QStringLiteral("非法的连接词：%1").arg(conjunction));
    return conjunction;
}

// The codes 01 and 02 with "and" on a.CKBM give " and a.CKBM in (?,?)" with both codes as
// parameters. The leading space lets callers append the text directly to a statement.
SqlFilter rightFilter(const LoginState& state, const QString& list, const QString& what,
                      const QString& field, const QString& conjunction, bool allRowsItem)
{
    // Checked before the login is looked at, so a wrong name or conjunction throws for the login
    // with all rights too.
    const QString f = checkedField(field);
    const QString c = checkedConjunction(conjunction);
    if (holdsAllRights(state))
        return {};
    SqlFilter filter;
    const QStringList codes = parseRightsList(list, what);
    // No codes must not mean no filter, which would let all rows through, and an empty "in ()" is
    // not valid in standard SQL. Comparing with '' leaves only rows whose field is empty.
    if (codes.isEmpty()) {
        filter.sql = u' ' + c + u' ' + f + QStringLiteral("=''");
        return filter;
    }
    QStringList marks;
    for (const QString& code : codes) {
        marks << QStringLiteral("?");
        filter.params << code;
    }
    // in compares literally, so '%' is no wildcard here: it adds rows whose field holds exactly
    // that character.
    if (allRowsItem)
        marks << QStringLiteral("'%'");
    filter.sql = u' ' + c + u' ' + f + QStringLiteral(" in (") + marks.join(u',') + u')';
    return filter;
}

} // namespace

// A quote inside the key is doubled, so O'B becomes 'O''B'. parseRightsList() undoes the same
// rule.
QString quotedKey(const QString& key)
{
    QString doubled = key;
    doubled.replace(u'\'', QLatin1String("''"));
    return u'\'' + doubled + u'\'';
}

// The quotes are part of the search, so key 1 is not found inside '11'. The list is not parsed,
// and a malformed one does not throw here.
bool rightsListHolds(const QString& list, const QString& key)
{
    return list.contains(quotedKey(key), Qt::CaseSensitive);
}

// Reads quoted keys separated by commas, with blanks and tabs allowed around them: 'A', 'B''C'
// gives A and B'C. A blank list gives no keys. Any other shape throws RightsListError with `what`
// in its text, so a damaged list is not taken for a shorter one.
QStringList parseRightsList(const QString& list, const QString& what)
{
    QStringList keys;
    const qsizetype n = list.size();
    auto skipBlanks = [&](qsizetype i) {
        while (i < n && (list[i] == u' ' || list[i] == u'\t'))
            ++i;
        return i;
    };
    auto malformed = [&]() {
        return RightsListError(QStringLiteral("%1权限的数据格式不正确，请在[系统维护->权限设置->%1]中重新设置！")
                                   .arg(what));
    };
    qsizetype i = skipBlanks(0);
    if (i == n)
        return keys;
    for (;;) {
        // i is below n whenever the loop gets here, so the character can be read without another
        // test.
        if (list[i] != u'\'')
            throw malformed();
        ++i;
        QString key;
        for (;;) {
            // The list ended before the closing quote.
            if (i >= n)
                throw malformed();
            if (list[i] == u'\'') {
                // Two quotes in a row are one quote inside the key; a single one closes it.
                if (i + 1 < n && list[i + 1] == u'\'') {
                    key += u'\'';
                    i += 2;
                    continue;
                }
                ++i;
                break;
            }
            key += list[i++];
        }
        keys << key;
        i = skipBlanks(i);
        if (i == n)
            return keys;
        if (list[i] != u',')
            throw malformed();
        i = skipBlanks(i + 1);
        if (i == n)
            throw malformed(); // a trailing comma
    }
}

// The text must match exactly, including case and the space in "Not OK". Other text gives nullopt,
// which checkBillRight() treats as a refusal.
std::optional<BillAction> billActionFromText(const QString& text)
{
    static const struct {
        const char* text;
        BillAction action;
    } table[] = {
        {"See", BillAction::See},       {"Add", BillAction::Add},     {"Delete", BillAction::Delete},
        {"Export", BillAction::Export}, {"Print", BillAction::Print}, {"OK", BillAction::OK},
        {"Not OK", BillAction::NotOK},
    };
    for (const auto& row : table) {
        if (text == QLatin1String(row.text))
            return row.action;
    }
    return std::nullopt;
}

QString billActionCaption(BillAction action)
{
    switch (action) {
    case BillAction::See: return QStringLiteral("查看权");
    case BillAction::Add: return QStringLiteral("新增权");
    case BillAction::Delete: return QStringLiteral("删除权");
    case BillAction::Export: return QStringLiteral("导出权");
    case BillAction::Print: return QStringLiteral("打印权");
    case BillAction::OK: return QStringLiteral("审核权");
    case BillAction::NotOK: return QStringLiteral("反审权(取消审核权)");
    }
    // Reached only for a number that is none of the enumerators.
    return {};
}

// "AB_01" gives AB, cut at the first underscore; a text without one is taken whole.
QString billKindOf(const QString& kindOrCode)
{
    const qsizetype cut = kindOrCode.indexOf(u'_');
    return cut < 0 ? kindOrCode : kindOrCode.left(cut);
}

// Without a database to ask, the key itself serves as the caption in the message.
bool checkOtherRight(const LoginState& state, const QString& key, Interaction* ui)
{
    if (holdsAllRights(state) || rightsListHolds(state.otherRights, key))
        return false;
    if (ui)
        showOtherRightRefusal(*ui, key);
    return true;
}

bool checkOtherRight(const LoginState& state, db::Database& main, const QString& key, Interaction* ui)
{
    if (holdsAllRights(state) || rightsListHolds(state.otherRights, key))
        return false;
    // The caption is queried only when a refusal is really shown, so a passed check costs no
    // database access.
    if (ui)
        showOtherRightRefusal(*ui, rightCaptionOf(main, key));
    return true;
}

QString otherRightRefusal(db::Database& main, const QString& key)
{
    return otherRightText(rightCaptionOf(main, key));
}

bool checkBillRight(const LoginState& state, const QString& kindOrCode, const QString& action,
                    Interaction* ui)
{
    // This comes before the action text is read, so the login with all rights passes even with an
    // unknown action.
    if (holdsAllRights(state))
        return false;
    const std::optional<BillAction> a = billActionFromText(action);
    if (!a) {
        if (ui)
            ui->message(kPromptCaption, QStringLiteral("权限错误！"), MsgIcon::Warning);
        return true;
    }
    return checkBillRight(state, kindOrCode, *a, ui);
}

bool checkBillRight(const LoginState& state, const QString& kindOrCode, BillAction action, Interaction* ui)
{
    if (holdsAllRights(state))
        return false;
    // The key is the bill kind followed by the action's number, so kind AB with an action numbered
    // 3 looks for 'AB3'. Renumbering BillAction would change the meaning of rights lists already
    // stored.
    const QString key = billKindOf(kindOrCode) + QString::number(int(action));
    if (rightsListHolds(state.billRights, key))
        return false;
    if (ui) {
        ui->message(kPromptCaption,
                    QStringLiteral("对不起，您没有该单据的[") + billActionCaption(action) + QStringLiteral("]！\n\n")
                        + QStringLiteral("请在[系统维护->权限设置->单据]中设置！"),
                    MsgIcon::Warning);
    }
    return true;
}

// Unlike the department filter, this one also lets rows through whose field is '%', provided the
// user has at least one code.
SqlFilter warehouseRightFilter(const LoginState& state, const QString& field, const QString& conjunction)
{
    return rightFilter(state, state.warehouseRights, QStringLiteral("仓库"), field, conjunction, true);
}

SqlFilter departmentRightFilter(const LoginState& state, const QString& field, const QString& conjunction)
{
    return rightFilter(state, state.departmentRights, QStringLiteral("部门"), field, conjunction, false);
}

} // namespace lc
