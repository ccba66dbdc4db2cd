/*
 * Turns a choice in the recipient tree into lists of partners or cards whose ticked rows yield
 * mobile numbers, and keeps the stock phrases and company text for messages. A node's kind and
 * code go through recipientCondition, optionally joined with figureConditions, into
 * openRecipientPartners or openRecipientCards. Both fill a RecordSet with an XZ_FLAG tick column,
 * which setAllTicks changes and tickedMobiles reads back. Phrases in SMS_ZB belong to a category
 * in SMS_LB by its name, so adding and deleting touch both tables in one transaction.
 */
#include "masterdata/SmsLists.h"

#include "core/Dates.h"
#include "core/LoginState.h"
#include "core/NumericEntry.h"
#include "core/RecordSet.h"
#include "core/Rights.h"
#include "core/db/Transaction.h"
#include "masterdata/Sms.h"

#include <QRegularExpression>

namespace lc::sms {

namespace {

// With alias "B" and field "SR" this gives "B.SR"; an empty alias leaves the bare name, for
// queries on a single table.
QString col(const QString& alias, const QString& field)
{
    return alias.isEmpty() ? field : alias + u'.' + field;
}

// Indexed by FigureCondition's field, in the same order as figureLabels. Entries 0 to 2 are
// compared as numbers, 3 and 4 as dates, and figureConditions relies on that split, so a new entry
// must keep it.
const char* const FigureFields[] = {"LJXF", "LJJF", "SYJF", "DJRQ", "ZJXFRQ"};
const char* const FigureOps[] = {"=", ">", "<"};

QVariant dayStart(const QDate& d)
{
    return QDateTime(d, QTime(0, 0));
}

// The tick column shows a check box.
void defineTick(RecordSet& set)
{
    RecordField tick;
    tick.name = QStringLiteral("XZ_FLAG");
    tick.type = FieldType::Flag;
    tick.label = QStringLiteral("选择");
    tick.displayWidth = 4;
    set.defineField(tick);
}

// One label table serves both lists, so a field the opened set lacks is skipped: the partner list
// has no CARD, the card list no LJXF. Needs an open set, since it looks the fields up. Everything
// but the tick becomes read-only.
void labelFields(RecordSet& set)
{
    static const QList<QPair<const char*, const char*>> labels{
        {"XZ_FLAG", "选择"}, {"BM", "编码"},       {"MC", "名称"},         {"XB", "性别"},
        {"SR", "生日"},      {"DZ", "地址"},       {"DH", "电话"},         {"SJ", "手机"},
        {"LJXF", "累计消费"}, {"LJJF", "累计积分"}, {"DXJF", "兑现积分"},   {"SYJF", "剩余积分"},
        {"XQAH", "兴趣爱好"}, {"DJRQ", "登记日期"}, {"ZJXFRQ", "最近消费日期"}, {"CARD", "卡号"},
        {"FKRQ", "发卡日期"}, {"YXQZ", "有效期至"}};
    for (const auto& [field, label] : labels)
        if (set.fieldIndex(QString::fromLatin1(field)) >= 0)
            set.setLabel(QString::fromLatin1(field), QString::fromUtf8(label));
    for (int i = 0; i < set.fieldCount(); ++i)
        if (set.field(i).name != QStringLiteral("XZ_FLAG"))
            set.setReadOnly(set.field(i).name, true);
}

} // namespace

// The code "*" stands for the whole kind: recipientCondition then adds no category or level
// filter, and recipientChildren takes it as the parent of the first level.
QList<RecipientNode> recipientTopNodes(int birthdayDays)
{
    return {{1, QStringLiteral("*"), QStringLiteral("供货商")},
            {2, QStringLiteral("*"), QStringLiteral("经销商")},
            {3, QStringLiteral("*"), QStringLiteral("VIP会员")},
            {4, QStringLiteral("*"), QStringLiteral("普通客户")},
            {5, QStringLiteral("*"), QStringLiteral("会员级别")},
            {6, QStringLiteral("*"), QStringLiteral("会员生日提醒(提前%1天)").arg(birthdayDays)},
            {7, QStringLiteral("*"), QStringLiteral("会员卡到期提醒")}};
}

QList<RecipientNode> recipientChildren(db::Database& db, int kind, const QString& code)
{
    QList<RecipientNode> nodes;
    // Member levels form a flat list, so only the "*" node has children; a level itself returns
    // none.
    if (kind == 5) {
        if (code != QStringLiteral("*"))
            return nodes;
        db::Query q = db.query(QStringLiteral("select BM,MC from BM_HYJB where QY_FLAG=? order by BM"), {QStringLiteral("T")});
        while (q.next())
            nodes.append({kind, q.text(QStringLiteral("BM")), q.text(QStringLiteral("MC"))});
        return nodes;
    }
    // Kinds 6 and 7 are views on members, so they browse the categories of type 3. The nodes keep
    // their own kind, because recipientCondition later picks the birthday or expiry filter by it.
    db::Query q = db.query(QStringLiteral("select BM,MC from BM_DWLB where LX=? and FL=? and QY_FLAG=? order by BM"),
                           {kind >= 6 ? 3 : kind, code, QStringLiteral("T")});
    while (q.next())
        nodes.append({kind, q.text(QStringLiteral("BM")), q.text(QStringLiteral("MC"))});
    return nodes;
}

// checkOtherRight yields something truthy when the right is refused, hence the negation. Kind 1
// asks for SEE_GHS, all other kinds for HY_SEE.
bool recipientKindAllowed(const LoginState& state, int kind)
{
    return !checkOtherRight(state, kind == 1 ? QStringLiteral("SEE_GHS") : QStringLiteral("HY_SEE"), nullptr);
}

QStringList figureLabels()
{
    return {QStringLiteral("累计消费"), QStringLiteral("累计积分"), QStringLiteral("剩余积分"), QStringLiteral("登记日期"),
            QStringLiteral("最近一次消费日期")};
}

// Joins the usable rows with "and" and skips blank, out-of-range or unparsable ones, so such a row
// widens the result rather than failing. Field 0, operator 1 and text "500" with alias "B" become
// "B.LJXF>?" with 500 bound.
SqlCondition figureConditions(const QList<FigureCondition>& rows, const QString& alias)
{
    SqlCondition all;
    for (const FigureCondition& r : rows) {
        const QString text = r.text.trimmed();
        if (text.isEmpty() || r.field < 0 || r.field > 4 || r.op < 0 || r.op > 2)
            continue;
        const QString field = col(alias, QString::fromLatin1(FigureFields[r.field]));
        QVariant value;
        if (r.field >= 3) {
            QDate d = QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
            // The second format accepts months and days without a leading zero, such as 2024-5-1.
            if (!d.isValid())
                d = QDate::fromString(text, QStringLiteral("yyyy-M-d"));
            if (!d.isValid())
                continue;
            value = dayStart(d);
        } else {
            if (!isFloatText(text))
                continue;
            value = Decimal::fromString(text).toVariant();
        }
        all = all && SqlCondition{field + QString::fromLatin1(FigureOps[r.op]) + u'?', {value}};
    }
    return all;
}

// Kinds 1 to 4 are partner types themselves; 5 to 7 narrow type 3. Kind 5 with code "02" gives
// DWLX=3 and HYJB="02". An empty code counts as "*".
SqlCondition recipientCondition(int kind, const QString& code, const QDate& today, int birthdayDays,
                                 const QString& alias)
{
    const bool all = code == QStringLiteral("*") || code.isEmpty();
    SqlCondition c{col(alias, QStringLiteral("DWLX")) + QStringLiteral("=?"), {kind <= 4 ? kind : 3}};
    if (kind == 5) {
        if (!all)
            c = c && SqlCondition{col(alias, QStringLiteral("HYJB")) + QStringLiteral("=?"), {code}};
        return c;
    }
    // Categories match by prefix, so code "03" also takes in partners filed under "0301".
    if (!all)
        c = c && SqlCondition{col(alias, QStringLiteral("LB")) + QStringLiteral(" like ?"), {QVariant(code + u'%')}};
    if (kind == 6) {
        // Matches the single day birthdayDays ahead, not the days before it: on 1 May with 3 days,
        // birthdays on 4 May. The leading '%' lets the stored text carry anything before the key,
        // such as a year.
        const BirthdayKeys keys = birthdayKeys(today.addDays(birthdayDays));
        QString text = col(alias, QStringLiteral("SR")) + QStringLiteral(" like ?");
        db::Params params{QVariant(u'%' + keys.solar)};
        // Outside the lunar tables only the solar birthday can match.
        if (!keys.lunar.isEmpty()) {
            text += QStringLiteral(" or ") + col(alias, QStringLiteral("SR")) + QStringLiteral(" like ?");
            params << QVariant(u'%' + keys.lunar);
        }
        c = c && SqlCondition{text, params};
    } else if (kind == 7) {
        // The alias C is fixed, so this condition works only in a query that names the card table
        // C, as openRecipientCards does. A card expiring today is not yet included.
        c = c && SqlCondition{QStringLiteral("C.YXQZ<?"), {dayStart(today)}};
    }
    return c;
}

QStringList partnerListFields()
{
    return {QStringLiteral("XZ_FLAG"), QStringLiteral("BM"),   QStringLiteral("MC"),   QStringLiteral("XB"),
            QStringLiteral("SR"),      QStringLiteral("DZ"),   QStringLiteral("DH"),   QStringLiteral("SJ"),
            QStringLiteral("LJXF"),    QStringLiteral("LJJF"), QStringLiteral("DXJF"), QStringLiteral("SYJF"),
            QStringLiteral("XQAH"),    QStringLiteral("DJRQ"), QStringLiteral("ZJXFRQ")};
}

QStringList cardListFields()
{
    return {QStringLiteral("XZ_FLAG"), QStringLiteral("CARD"), QStringLiteral("FKRQ"), QStringLiteral("YXQZ"),
            QStringLiteral("BM"),      QStringLiteral("MC"),   QStringLiteral("XB"),   QStringLiteral("SR"),
            QStringLiteral("DZ"),      QStringLiteral("DH"),   QStringLiteral("SJ"),   QStringLiteral("XQAH"),
            QStringLiteral("DJRQ"),    QStringLiteral("ZJXFRQ")};
}

void openRecipientPartners(RecordSet& set, db::Database& db, const SqlCondition& where, PageState& state)
{
    set.close();
    defineTick(set);
    const SqlCondition active = where && SqlCondition{QStringLiteral("QY_FLAG=?"), {QStringLiteral("T")}};
    openPagedRecordSet(set, db, PagedQuery{QStringLiteral("BM_WLDW"), QStringLiteral("BM"), partnerListFields(), active},
                       state);
    set.fetchAll(); // the ticks and the numbers need every row of the page
    // A page size of zero or less means everything in one page, so the counts come from the loaded
    // rows: one page, or none when the list is empty.
    if (state.pageSize <= 0) {
        state.recordCount = set.rowCount();
        state.pageCount = set.rowCount() > 0 ? 1 : 0;
    }
    labelFields(set);
    // Overwrites whatever XZ_FLAG was read from the table, so a freshly opened list starts with
    // nothing ticked.
    setAllTicks(set, false);
}

void openRecipientCards(RecordSet& set, db::Database& db, const SqlCondition& where, PageState& state)
{
    set.close();
    defineTick(set);
    const SqlCondition active = where && SqlCondition{QStringLiteral("B.QY_FLAG=?"), {QStringLiteral("T")}};
    // The count and the page query share this text and the same parameters, which keeps the page
    // count in step with the rows listed.
    const QString from = QStringLiteral(" from HY_CARD C join BM_WLDW B on C.KHBM=B.BM where ") + active.text;
    const QString fields = QStringLiteral("B.XZ_FLAG,C.CARD,C.FKRQ,C.YXQZ,B.BM,B.MC,B.XB,B.SR,B.DZ,B.DH,B.SJ,B.XQAH,"
                                          "B.DJRQ,B.ZJXFRQ");
    QString sql = QStringLiteral("select ") + fields + from + QStringLiteral(" order by C.CARD");
    if (state.pageSize > 0) {
        state.recordCount = db.scalar(QStringLiteral("select count(*)") + from, active.params).toLongLong();
        state.pageCount = pageCountFor(state.recordCount, state.pageSize);
        // Clamped before the offset is computed: with 5 pages of 20, page 9 becomes 5 and the
        // offset 80. With no rows the page stays 1, so the offset never goes negative.
        state.pageNo = qBound(1, state.pageNo, qMax(1, state.pageCount));
        sql += db.dialect().limit(state.pageSize, (state.pageNo - 1) * state.pageSize);
    }
    set.open(db, sql, active.params);
    if (state.pageSize <= 0) {
        state.recordCount = set.rowCount();
        state.pageCount = set.rowCount() > 0 ? 1 : 0;
    }
    labelFields(set);
    setAllTicks(set, false);
}

// Returns the first part that passes isMobileNumber, trying SJ before DH, or an empty string.
// Either field may hold several numbers separated by blanks or '|'.
QString pickMobile(const QString& sj, const QString& dh)
{
    static const QRegularExpression separators(QStringLiteral("[\\s|]+"));
    for (const QString& part : QString(sj + u' ' + dh).split(separators, Qt::SkipEmptyParts))
        if (isMobileNumber(part.trimmed()))
            return part.trimmed();
    return {};
}

// Ticked rows without a usable mobile number are left out, so the list can be shorter than the
// ticks. Two rows sharing a number give it twice.
QStringList tickedMobiles(const RecordSet& set)
{
    QStringList numbers;
    for (int r = 0; r < set.rowCount(); ++r) {
        const RecordRow row = set.row(r);
        if (row.text(QStringLiteral("XZ_FLAG")) != QStringLiteral("T"))
            continue;
        const QString number = pickMobile(row.text(QStringLiteral("SJ")), row.text(QStringLiteral("DH")));
        if (!number.isEmpty())
            numbers << number;
    }
    return numbers;
}

// Changes the rows loaded in the set; without an XZ_FLAG column it does nothing.
void setAllTicks(RecordSet& set, bool ticked)
{
    const int field = set.fieldIndex(QStringLiteral("XZ_FLAG"));
    if (field < 0)
        return;
    const QString value = ticked ? QStringLiteral("T") : QStringLiteral("F");
    for (int r = 0; r < set.rowCount(); ++r)
        set.setValue(r, field, value);
}

QStringList phraseCategories(db::Database& db)
{
    QStringList names;
    db::Query q = db.query(QStringLiteral("select MC from SMS_LB order by ID"));
    while (q.next())
        names << q.text(QStringLiteral("MC"));
    return names;
}

// A blank name or one already present leaves the table unchanged, so callers such as savePhrase
// can call it without checking first.
void addPhraseCategory(db::Database& db, const QString& name)
{
    const QString n = name.trimmed();
    if (n.isEmpty() || db.scalar(QStringLiteral("select count(*) from SMS_LB where MC=?"), {n}).toInt() > 0)
        return;
    db.exec(QStringLiteral("insert into SMS_LB (MC) values (?)"), {n});
}

// The phrases refer to their category by name, so they go in the same transaction and none is left
// under a deleted category.
void deletePhraseCategory(db::Database& db, const QString& name)
{
    db::Transaction t(db);
    db.exec(QStringLiteral("delete from SMS_ZB where LB=?"), {name});
    db.exec(QStringLiteral("delete from SMS_LB where MC=?"), {name});
    t.commit();
}

// Returns the handle of the insert hook, to be passed back as previousHook on the next call; zero
// or less means there is none yet.
int openPhrases(RecordSet& set, db::Database& db, const QString& category, const QString& operatorName,
                int previousHook)
{
    // Without this, the hook of the category shown before would stay on the set and also run on
    // new rows, writing its old category.
    if (previousHook > 0)
        set.removeHook(previousHook);
    set.close();
    set.setUpdateTable(QStringLiteral("SMS_ZB"), {QStringLiteral("ID")});
    set.open(db, QStringLiteral("select ID,NR,ZZ,LB from SMS_ZB where LB=? order by ID"), {category});
    set.setLabel(QStringLiteral("ID"), QStringLiteral("序号"));
    set.setLabel(QStringLiteral("NR"), QStringLiteral("内容"));
    set.setLabel(QStringLiteral("ZZ"), QStringLiteral("作者"));
    set.setLabel(QStringLiteral("LB"), QStringLiteral("类别"));
    set.setReadOnly(QStringLiteral("ID"), true);
    set.setReadOnly(QStringLiteral("NR"), true); // edited in the text box below the grid
    // Hidden but still selected, because the insert hook writes the category into it.
    set.setVisible(QStringLiteral("LB"), false);
    return set.afterInsert([category, operatorName](RecordSet& s, int row) {
        s.setValue(row, QStringLiteral("LB"), category);
        s.setValue(row, QStringLiteral("ZZ"), operatorName.left(10));
    });
}

// Ensures the fixed category exists and adds the phrase in one transaction. The text is cut to 255
// characters and the operator name to 10, as in the insert hook of openPhrases.
void savePhrase(db::Database& db, const QString& text, const QString& operatorName)
{
    const QString category = QStringLiteral("自定义");
    db::Transaction t(db);
    addPhraseCategory(db, category);
    db.exec(QStringLiteral("insert into SMS_ZB (NR,ZZ,LB) values (?,?,?)"), {text.left(255), operatorName.left(10), category});
    t.commit();
}

namespace {

struct Company {
    QString shortName, address, phone;
};

// Uses the first row; with an empty table all three texts are empty, and the callers then return
// their fixed labels with nothing after them.
Company company(db::Database& db)
{
    db::Query q = db.query(QStringLiteral("select DWJC,DZ,DH from GG_XTBL"));
    if (!q.next())
        return {};
    return {q.text(QStringLiteral("DWJC")), q.text(QStringLiteral("DZ")), q.text(QStringLiteral("DH"))};
}

} // namespace

QString companySignature(db::Database& db)
{
    const Company c = company(db);
    return QStringLiteral("  ") + c.shortName + QStringLiteral(" 地址：") + c.address + QStringLiteral(" 电话：") + c.phone +
           QStringLiteral("。");
}

// The same three details as companySignature, but as separate pieces, each starting with a blank
// so it can follow other text, and without the closing full stop.
QStringList companyInsertions(db::Database& db)
{
    const Company c = company(db);
    return {u' ' + c.shortName, QStringLiteral(" 地址：") + c.address, QStringLiteral(" 电话：") + c.phone};
}

} // namespace lc::sms
