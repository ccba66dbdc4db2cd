/*
 * Issues member cards and lists the cards already issued. MemberCardIssue holds one member row and
 * that member's cards in two record sets; load fills both, the choose methods and the field
 * handlers adjust them, and save writes both in one transaction. MemberCardList shows cards joined
 * with their members, page by page: setSearch only stores a condition, which the next openPage
 * combines with the fixed one from the constructor. Its rows are read-only, and deleting one needs
 * a right of its own.
 */
#include "masterdata/MemberCardAdmin.h"

#include "core/Codes.h"
#include "core/Interaction.h"
#include "core/LoginState.h"
#include "core/RecordSet.h"
#include "core/Rights.h"
#include "core/db/Database.h"
#include "core/db/DbError.h"
#include "core/db/Dialect.h"
#include "core/db/Transaction.h"
#include "engines/MemberCards.h"
#include "masterdata/CategorisedList.h"
#include "masterdata/MemberLevels.h"

#include <algorithm>
#include <limits>

namespace lc {

namespace {


// The server's date goes first so that issue dates do not depend on the station's clock, which
// serves only when no server date is known.
QDate todayOf(const LoginState& state)
{
    return state.serverToday.isValid() ? state.serverToday : QDate::currentDate();
}

} // namespace

// --- the card issue ---------------------------------------------------------------------

MemberCardIssue::MemberCardIssue(db::Database& db, const LoginState& state, Interaction& ui, int validityDays)
    : m_db(db)
    , m_state(state)
    , m_ui(ui)
    , m_validityDays(validityDays)
    , m_member(std::make_unique<RecordSet>(&ui))
    , m_cards(std::make_unique<RecordSet>(&ui))
{
    m_member->setUpdateTable(QStringLiteral("BM_WLDW"), {QStringLiteral("BM")});
    m_cards->setUpdateTable(QStringLiteral("HY_CARD"), {QStringLiteral("CARD")});
    const struct {
        const char* name;
        const char* label;
        int width;
    } cardColumns[] = {{"CARD", "会员卡号", 14}, {"FKRQ", "发卡日期", 10}, {"YXQZ", "有效期至", 10},
                       {"STATE", "状态", 6},     {"BZ", "备注", 20}};
    for (const auto& c : cardColumns)
        m_cards->defineField(listColumn(c.name, c.label, c.width));
    // These fields come along with "select *" and are kept out of view; save still fills KHBM and
    // KHMC.
    for (const char* hidden : {"KHBM", "KHMC", "CZY", "MM"})
        m_cards->defineField(listColumn(hidden, "", 0, false));
    m_cards->setDisplayFormat(QStringLiteral("FKRQ"), QStringLiteral("yyyy/MM/dd"));
    m_cards->setDisplayFormat(QStringLiteral("YXQZ"), QStringLiteral("yyyy/MM/dd"));

    // The name gives the pinyin initials.
    m_member->afterChange({QStringLiteral("MC")}, [this](RecordSet& set, const FieldChange& c) {
        set.setValue(c.row, QStringLiteral("JP"), getPinyinInitials(&m_db, c.newValue.toString()));
    });
    // A typed card number must be free; the card of a member that no longer
    // exists is removed at once.
    m_cards->onSetText({QStringLiteral("CARD")}, [this](RecordSet& set, const FieldChange& c) {
        const QString card = c.newValue.toString().trimmed();
        if (card.isEmpty())
            return Verdict::refuse();
        db::Query q = m_db.query(QStringLiteral("select C.KHBM,B.MC,B.BM from HY_CARD C left join BM_WLDW B "
                                                "on B.BM=C.KHBM where C.CARD=?"),
                                 {card});
        if (q.next()) {
            // The left join keeps a card whose member is gone, with B.BM null. The test is on the
            // code and not the name, since an existing member's name may be null too.
            if (!q.value(2).isNull()) {
                m_ui.message(kPromptCaption,
                             QStringLiteral("该卡号已被[%1-%2]使用!").arg(q.value(0).toString(), q.value(1).toString()),
                             MsgIcon::Warning);
                return Verdict::refuse();
            }
            m_db.exec(QStringLiteral("delete from HY_CARD where CARD=?"), {card});
        }
        // The trimmed number is what gets stored, so " 100 " is kept as "100", the same text the
        // query above looked for.
        set.setValue(c.row, QStringLiteral("CARD"), card);
        return Verdict::accept();
    });
    // A new expiry becomes the validity of later cards.
    m_cards->afterChange({QStringLiteral("YXQZ")}, [this](RecordSet& set, const FieldChange& c) {
        const RecordRow r = set.row(c.row);
        const QDate issued = r.dateTime(QStringLiteral("FKRQ")).date();
        const QDate until = r.dateTime(QStringLiteral("YXQZ")).date();
        // Clearing either date leaves the validity as it was. addCard uses the new value for the
        // next card; cards already in the set are not recalculated.
        if (issued.isValid() && until.isValid())
            m_validityDays = cardValidityDays(issued, until);
    });
}

// Defined here, where RecordSet is a complete type, as unique_ptr needs for deleting it.
MemberCardIssue::~MemberCardIssue() = default;

bool MemberCardIssue::hasPendingChanges() const
{
    return m_member->hasPendingChanges() || m_cards->hasPendingChanges();
}

void MemberCardIssue::load(const QString& code)
{
    m_newMember = false;
    m_member->open(m_db, QStringLiteral("select * from BM_WLDW where BM=?"), {code});
    // An unknown code is not an error: it starts a new member in memory, which reaches the
    // database only through save. m_newMember then lets chooseCategory give it another code.
    if (m_member->rowCount() == 0) {
        const MemberLevel level = getDefaultMemberLevel(m_db);
        const int row = m_member->appendRow();
        m_member->setValue(row, QStringLiteral("BM"), code);
        m_member->setValue(row, QStringLiteral("LB"), m_category);
        m_member->setValue(row, QStringLiteral("DWLX"), 3);
        // Without a default level code HYJB stays unset, but the price kind and discount of the
        // returned level are still taken over.
        if (!level.code.isEmpty())
            m_member->setValue(row, QStringLiteral("HYJB"), level.code);
        m_member->setValue(row, QStringLiteral("SYJG"), level.priceKind);
        m_member->setValue(row, QStringLiteral("SYZK"), level.discount.toVariant());
        m_member->setValue(row, QStringLiteral("DJRQ"), QDateTime(todayOf(m_state), QTime(0, 0)));
        m_member->setValue(row, QStringLiteral("XYTS"), 360);
        m_member->setValue(row, QStringLiteral("SJ_FLAG"), QStringLiteral("T"));
        m_member->setValue(row, QStringLiteral("QY_FLAG"), QStringLiteral("T"));
        m_newMember = true;
    }
    loadCards(code);
}

void MemberCardIssue::loadCards(const QString& code)
{
    m_cards->open(m_db, QStringLiteral("select * from HY_CARD where KHBM=? order by CARD"), {code});
    // There is at least one row to fill in: a member without cards gets one numbered like the
    // member, so code "0010001" proposes card "0010001". With an empty code the number stays
    // blank, and save drops such a row.
    if (m_cards->rowCount() == 0) {
        const int row = addCard();
        if (!code.isEmpty())
            m_cards->setValue(row, QStringLiteral("CARD"), code);
    }
}

int MemberCardIssue::addCard()
{
    const int row = m_cards->appendRow();
    // appendRow gives a negative row when nothing was added; the defaults are skipped then and the
    // caller gets that value.
    if (row >= 0)
        setNewCardDefaults(*m_cards, row, todayOf(m_state), m_validityDays, m_state.operatorName);
    return row;
}

void MemberCardIssue::chooseCategory(const QString& category)
{
    // An existing member keeps its category and code here, because its cards refer to the code
    // through KHBM.
    if (!m_newMember || category.isEmpty())
        return;
    m_category = category;
    m_member->setValue(0, QStringLiteral("LB"), category);
    const QString code =
        getNextCode(m_db, QString(), category, QStringLiteral("0001"), CodeFilter::Category, QStringLiteral("BM_WLDW"));
    m_member->setValue(0, QStringLiteral("BM"), code);
    // The cards are opened again for the new code, which replaces the rows prepared for the
    // earlier one.
    loadCards(code);
}

void MemberCardIssue::chooseLevel(const QString& level)
{
    if (m_member->rowCount() == 0)
        return;
    m_member->setValue(0, QStringLiteral("HYJB"), level);
    db::Query q = m_db.query(QStringLiteral("select JG,ZK from BM_HYJB where BM=?"), {level});
    // A level not found in BM_HYJB is still entered in HYJB, but price kind and discount keep
    // their earlier values.
    if (q.next()) {
        m_member->setValue(0, QStringLiteral("SYJG"), q.value(0));
        m_member->setValue(0, QStringLiteral("SYZK"), q.value(1));
    }
}

bool MemberCardIssue::save(bool silent, QString* missingField)
{
    if (!m_member->isOpen() || m_member->rowCount() == 0)
        return false;
    const RecordRow m = m_member->row(0);
    const struct {
        const char* field;
        const char* label;
    } required[] = {{"LB", "会员类别"}, {"BM", "会员编码"}, {"MC", "会员名称"}};
    // Stops at the first empty field in the order category, code, name, so one message is shown
    // and missingField names the field to go to. On success missingField is left untouched.
    for (const auto& r : required) {
        if (m.text(QString::fromLatin1(r.field)).trimmed().isEmpty()) {
            m_ui.message(kPromptCaption, QStringLiteral("当前行的[%1]还没有填写呢！").arg(QString::fromUtf8(r.label)),
                         MsgIcon::Warning);
            if (missingField)
                *missingField = QString::fromLatin1(r.field);
            return false;
        }
    }
    const QString code = m.text(QStringLiteral("BM"));
    const QString name = m.text(QStringLiteral("MC"));
    // Runs from the last row up because deleteRow moves the later rows: with rows 0 to 3, deleting
    // 2 leaves 0 and 1 in place for the steps still to come.
    for (int row = m_cards->rowCount() - 1; row >= 0; --row) {
        if (m_cards->row(row).text(QStringLiteral("CARD")).trimmed().isEmpty()) {
            m_cards->deleteRow(row);
            continue;
        }
        // Code and name may have changed since the card row was made, so both are brought into
        // line with the member before writing. Rows that already agree are left alone.
        if (m_cards->row(row).text(QStringLiteral("KHBM")) != code)
            m_cards->setValue(row, QStringLiteral("KHBM"), code);
        if (m_cards->row(row).text(QStringLiteral("KHMC")) != name)
            m_cards->setValue(row, QStringLiteral("KHMC"), name);
    }
    try {
        // Cards and member are committed together, so neither is stored without the other; an
        // exception leaves the block before commit.
        db::Transaction tx(m_db);
        m_cards->writeChanges();
        m_member->writeChanges();
        tx.commit();
    } catch (const std::exception& e) {
        m_ui.message(kPromptCaption, QStringLiteral("保存失败！原因：") + db::failureText(e), MsgIcon::Warning);
        return false;
    }
    // The changes are accepted only after the commit. After a failure this point is not reached,
    // and m_newMember also keeps its value, so the user can correct the entry and save again.
    m_cards->acceptChanges();
    m_member->acceptChanges();
    m_newMember = false;
    if (!silent)
        m_ui.message(kPromptCaption, QStringLiteral("保存成功！"), MsgIcon::Information);
    return true;
}

// --- the card list ----------------------------------------------------------------------

namespace {

const QString kListFields = QStringLiteral(
    "C.CARD,B.BM,B.MC,B.DZ,B.DH,B.SJ,B.CZ,B.XB,B.SR,B.XQAH,B.DWZY,B.ZJXFRQ,B.JP,C.FKRQ,C.YXQZ,C.STATE,C.CZY,C.BZ");
// The join leaves out cards whose member does not exist, in the list as well as in the count. It
// already ends in a where clause, so further conditions must begin with "and".
const QString kFrom = QStringLiteral(" from HY_CARD C,BM_WLDW B where C.KHBM=B.BM");

// The brackets keep an "or" inside the condition: "x or y" becomes " and (x or y)", where a bare
// "or y" would get round the join and pair cards with unrelated members.
QString andWhere(const SqlCondition& c)
{
    return c.isEmpty() ? QString() : QStringLiteral(" and (") + c.text + u')';
}

} // namespace

std::optional<MemberCardFigures> readMemberCardFigures(db::Database& db, const QString& memberCode)
{
    db::Query q = db.query(QStringLiteral("select MC,CARD_CZ,CARD_XF,CARD_YE,LJJF,DXJF,SYJF from BM_WLDW where BM=?"),
                           {memberCode});
    if (!q.next())
        return std::nullopt;
    MemberCardFigures m;
    m.name = q.text(QStringLiteral("MC"));
    for (const char* field : {"CARD_CZ", "CARD_XF", "CARD_YE", "LJJF", "DXJF", "SYJF"}) {
        const QString name = QLatin1String(field);
        // A null figure is entered as a default Decimal, so each of the six names is present in
        // the result. An unknown member gives nullopt instead.
        m.figures.insert(name, q.isNull(name) ? Decimal() : q.decimal(name));
    }
    return m;
}

MemberCardList::MemberCardList(db::Database& db, const LoginState& state, Interaction& ui, const SqlCondition& fixed)
    : m_db(db), m_state(state), m_ui(ui), m_fixed(fixed), m_records(std::make_unique<RecordSet>(&ui))
{
    // The rows come from two tables, but changes go to HY_CARD alone, found by CARD; deleting a
    // row here does not delete the member.
    m_records->setUpdateTable(QStringLiteral("HY_CARD"), {QStringLiteral("CARD")});
    const struct {
        const char* name;
        const char* label;
        int width;
    } columns[] = {{"CARD", "会员卡号", 12}, {"BM", "会员编码", 10},  {"MC", "会员名称", 14},
                   {"DZ", "地址", 16},       {"DH", "电话", 12},      {"SJ", "手机", 12},
                   {"CZ", "传真", 10},       {"XB", "性别", 4},       {"SR", "生日", 10},
                   {"XQAH", "兴趣爱好", 10}, {"DWZY", "单位职业", 10}, {"ZJXFRQ", "最近一次消费日期", 10},
                   {"JP", "简拼", 8},        {"FKRQ", "发卡日期", 10}, {"YXQZ", "有效期至", 10},
                   {"STATE", "状态", 6},     {"CZY", "操作员", 8},     {"BZ", "备注", 16}};
    for (const auto& c : columns) {
        // JP is defined like the other columns but passed as not visible.
        RecordField f = listColumn(c.name, c.label, c.width, qstrcmp(c.name, "JP") != 0);
        f.readOnly = true;
        m_records->defineField(f);
    }
    for (const char* d : {"ZJXFRQ", "FKRQ", "YXQZ"})
        m_records->setDisplayFormat(QString::fromLatin1(d), QStringLiteral("yyyy/MM/dd"));
}

MemberCardList::~MemberCardList() = default;

void MemberCardList::setSearch(const QString& label, const QString& text)
{
    m_search = partnerFilter(m_db.dialect(), label, text, QString(), 1);
}

SqlCondition MemberCardList::where() const
{
    SqlCondition c;
    // The texts and the parameters must be joined in the same order, search before fixed, because
    // the placeholders are filled by position.
    c.text = andWhere(m_search) + andWhere(m_fixed);
    c.params = m_search.params + m_fixed.params;
    return c;
}

void MemberCardList::openPage()
{
    const SqlCondition w = where();
    const db::Dialect& d = m_db.dialect();
    const QString select = QStringLiteral("select ") + kListFields + kFrom + w.text;
    const QString order = QStringLiteral(" order by C.CARD");
    const int size = m_page.pageSize;
    // A page size of 0 or less means no paging: the whole list is opened, and the counts come from
    // the rows read rather than from a query.
    if (size <= 0) {
        m_records->open(m_db, select + order, w.params);
        m_page.recordCount = m_records->rowCount();
        m_page.pageCount = m_page.recordCount > 0 ? 1 : 0;
        return;
    }
    const qint64 records = m_db.scalar(QStringLiteral("select count(*)") + kFrom + w.text, w.params).toLongLong();
    m_page.recordCount = records;
    m_page.pageCount = pageCountFor(records, size);
    // The count may have shrunk since the page was chosen: with 3 pages left, page 9 becomes page
    // 3. The inner max keeps the upper bound at 1 for an empty list, since clamp needs a lower
    // bound no greater than the upper.
    m_page.pageNo = std::clamp(m_page.pageNo, 1, std::max(m_page.pageCount, 1));
    if (m_page.pageNo == 1) {
        m_records->open(m_db, select + order + d.limit(size), w.params);
        return;
    }
    // The last card number before the page, then the page after it.
    const qint64 before = qint64(m_page.pageNo - 1) * size;
    // limit takes an int, so a larger row count must be stopped before the cast below.
    if (before > std::numeric_limits<int>::max())
        throw db::DbError(QStringLiteral("页码超出范围：%1").arg(m_page.pageNo));
    // With 50 rows a page, page 3 has 100 rows before it: this takes the highest card number among
    // the first 100, and the page is the next 50 cards above it. It works because CARD is both the
    // sort order and the key, so no two rows share the boundary value.
    const QVariant last = m_db.scalar(QStringLiteral("select max(CARD) from (select C.CARD") + kFrom + w.text + order +
                                          d.limit(int(before)) + QStringLiteral(") T"),
                                      w.params);
    db::Params params = w.params;
    params << last;
    // The boundary is the last placeholder in the text, so its value is appended after those of
    // the conditions.
    m_records->open(m_db, select + QStringLiteral(" and C.CARD>?") + order + d.limit(size), params);
}

bool MemberCardList::deleteRow(int row)
{
    if (row < 0 || row >= m_records->rowCount())
        return false;
    // True means the right is refused, and the refusal goes to the user through m_ui. The row
    // range is tested first, so a call without a valid row shows nothing.
    if (checkOtherRight(m_state, m_db, QStringLiteral("HY_Delete"), &m_ui))
        return false;
    return m_records->deleteRow(row);
}

bool MemberCardList::save()
{
    return m_records->save();
}

} // namespace lc
