/*
 * Carries a finished account year into the next one and, as a separate step, clears the old year's
 * data. carryForward checks the year, the right and the set's period, asks about a backup, then
 * lets write() move the period and create the opening bills for stock, accounts and partners in
 * one transaction. Those bills also mark the year as carried: carried() looks for them, so
 * carryForward refuses when they exist and cleanUp when they do not. clear() deletes in its own
 * transaction and ends with a log entry that blocks a second run. A DbError raised on the way
 * becomes a message in carryForward or cleanUp.
 */
#include "accountset/YearEnd.h"

#include "core/BillRegistry.h"
#include "core/Decimal.h"
#include "core/Interaction.h"
#include "core/LoginState.h"
#include "core/Lookups.h"
#include "core/SystemLog.h"
#include "core/db/Database.h"
#include "core/db/Dialect.h"
#include "core/db/Transaction.h"
#include "engines/BillNumbers.h"

#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QTime>

namespace lc::accountset {

namespace {

const QString kAsk = QStringLiteral("提示");
const QString kRight = QStringLiteral("XT_JZ");
const QString kRightCaption = QStringLiteral("年终结转");
const QString kCarried = yearEndSummary();
const QString kDebit = QStringLiteral("借");
const QString kApproved = QStringLiteral("T");
constexpr int kAccountNameWidth = 120; // QCKMD_MX.KMMC

// Tells the hook that work runs while it lives.
class Working {
public:
    explicit Working(const std::function<void(bool)>& hook) : m_hook(hook)
    {
        // An empty hook is allowed and simply skipped. Because the matching false is sent by the
        // destructor, it also goes out when a DbError leaves the scope, before the catch block
        // shows its message.
        if (m_hook)
            m_hook(true);
    }
    ~Working()
    {
        if (m_hook)
            m_hook(false);
    }
    Working(const Working&) = delete;
    Working& operator=(const Working&) = delete;

private:
    // Held by reference, so the function object must outlive the guard; both uses pass the member
    // m_working.
    const std::function<void(bool)>& m_hook;
};

QVariant dayStart(const QDate& d)
{
    // Midnight makes date limits half-open: "RQ>=? and RQ<?" with two day starts takes in every
    // time of day of the first day and nothing of the last.
    return QDateTime(d, QTime(0, 0));
}

// The log entry of a year's clean-up: a second clean-up of the year is refused.
QString cleanUpLogText(int year)
{
    // cleanUp searches GG_LOG for exactly this text and clear() writes it, so a changed wording
    // would no longer match entries already logged and would let an already cleaned year be
    // cleaned again.
    return QStringLiteral("年终结转：已清理%1年数据").arg(year);
}

// The kinds of open amounts carried, in carrying order.
struct OpenAmountKind {
    const char* table;
    const char* caption; // DJLX
    const char* kind;    // KXLX
    const char* settleBy; // the column of JSQZ; nullptr: none
    bool advanceOnly;    // only BJ 'T'
};
// The order fixes the line numbers: writePartners numbers the lines of each entry after those of
// the entries before it. Table and column names go into the SQL text as they stand, so they must
// remain literals.
const OpenAmountKind kOpenAmounts[] = {
    {"RKD_ZB", "采购入库单", "应付账款", "FKQZ", false}, {"THD_ZB", "采购退货单", "应收账款", "SKQZ", false},
    {"XSD_ZB", "销售出库单", "应收账款", "SKQZ", false}, {"XTD_ZB", "销售退货单", "应付账款", "FKQZ", false},
    {"WXD_ZB", "维修单", "应收账款", "SKQZ", false},     {"SKD_ZB", "收款单", "预收账款", nullptr, true},
    {"FKD_ZB", "付款单", "预付账款", nullptr, true},     {"SRD_ZB", "收入单", "应收账款", nullptr, false},
    {"ZCD_ZB", "支出单", "应付账款", nullptr, false}};

// The member totals carried from the partner list, one bill each.
struct MemberTotal {
    const char* kind;      // KXLX
    const char* summary;   // the bill's ZY
    const char* condition; // the column that must be above 0
    const char* due;       // YJS; nullptr: none
    const char* settled;   // EJS; nullptr: none
    const char* open;      // WJS
};
// The position matters: partnerSummaries() lists the summaries in this order after its first
// entry, and writePartners pairs entry i with summary i + 1. A further entry would also need the
// loop limit there and the KXLX exclusions of the copy statement extended.
const MemberTotal kMemberTotals[] = {{"累计消费", "年初结转-累计消费", "LJXF", nullptr, nullptr, "LJXF"},
                                     {"会员充值", "年初结转-会员充值", "CARD_YE", "CARD_CZ", "CARD_XF", "CARD_YE"},
                                     {"会员积分", "年初结转-会员积分", "SYJF", "LJJF", "DXJF", "SYJF"}};

// One line of the opening account-balance bill being built.
struct AccountLine {
    QString kmid, code, name, parent, side;
    QString aux; // FZHS: the column of the auxiliary item (DWBM, CKBM, BMBM, YGBM)
    QHash<QString, QString> items; // auxiliary column -> code
    // Running sums, not yet netted. Only debit - credit is used in the end, so an amount may be
    // added on either side whatever the account's own side is.
    Decimal debit, credit;
    bool root = false;
};

const QStringList& auxColumns()
{
    static const QStringList c{QStringLiteral("DWBM"), QStringLiteral("CKBM"), QStringLiteral("BMBM"),
                               QStringLiteral("YGBM")};
    return c;
}

// The auxiliary item kept by an account: the last flag set of partner,
// warehouse, department, employee.
QString auxColumnOf(const db::Query& q)
{
    // Paired by index with auxColumns(), so both lists must keep the same order. With FZ_DW and
    // FZ_BM both set the loop ends on BMBM.
    const char* flags[] = {"FZ_DW", "FZ_CK", "FZ_BM", "FZ_YG"};
    QString aux;
    for (int i = 0; i < 4; ++i)
        if (q.text(QLatin1String(flags[i])).trimmed() == kApproved)
            aux = auxColumns().at(i);
    return aux;
}

// The lines of the bill under construction, found by account code.
class AccountLines {
public:
    // Returns an index rather than a pointer because append() may move the list's storage; a
    // reference from operator[] must not be used after an append. An empty code is never found.
    int find(const QString& code) const { return code.isEmpty() ? -1 : m_byCode.value(code, -1); }
    int append(AccountLine line)
    {
        m_lines << std::move(line);
        const int at = int(m_lines.size()) - 1;
        // The first line with a code keeps it. A later line with the same code is still in the
        // list and gets written, but movements are added to the first one.
        if (!m_lines[at].code.isEmpty() && !m_byCode.contains(m_lines[at].code))
            m_byCode.insert(m_lines[at].code, at);
        return at;
    }
    AccountLine& operator[](int i) { return m_lines[i]; }
    QList<AccountLine>& lines() { return m_lines; }

private:
    QList<AccountLine> m_lines;
    QHash<QString, int> m_byCode;
};

// One grouped movement of the year's approved vouchers.
struct MovementRow {
    QString levels[3];
    QString fullName;
    QHash<QString, QString> items;
    Decimal debit, credit;
};

// Adds a movement to the line of one level below an account and returns the
// auxiliary column the next level fills (empty: none). `aux` is the column
// set by the level above, `above` the line the level above found or made.
int placeLevel(AccountLines& lines, const MovementRow& m, const QString& code, const QString& aux, int above,
               int indent, QString& nextAux)
{
    // Cleared before any return, so the caller gets an empty column unless an existing line
    // supplies one.
    nextAux.clear();
    if (code.isEmpty())
        return -1;
    int at = lines.find(code);
    if (at >= 0) {
        lines[at].debit += m.debit;
        lines[at].credit += m.credit;
        // When the level above is split by an auxiliary item, this line is that item and nextAux
        // stays empty; otherwise the line is an ordinary account and passes on its own auxiliary
        // column. So no line can be created below an auxiliary item.
        if (!aux.isEmpty())
            lines[at].items.insert(aux, m.items.value(aux));
        else
            nextAux = lines[at].aux;
        return at;
    }
    // Without an auxiliary column or a line above there is nothing to attach a new line to, so the
    // amount stays only in the levels already updated.
    if (aux.isEmpty() || above < 0)
        return -1;
    // An auxiliary item booked one level below its account.
    const AccountLine& owner = lines[above];
    AccountLine l;
    // The new line hangs under its owner: with owner ID "A1" and code "1122K01" it gets ID
    // "A1,1122K01" and parent "A1". Its code is registered by append(), so the next movement with
    // that code adds to it instead of making a second line.
    l.kmid = owner.kmid + QLatin1Char(',') + code;
    l.code = code;
    l.name = QString(QString(indent, QLatin1Char(' ')) + m.fullName).left(kAccountNameWidth);
    l.parent = owner.kmid;
    l.side = owner.side;
    // The item comes from the voucher line's own column, not from the account code. The line's aux
    // stays empty, so FZHS is written as NULL for it.
    l.items.insert(aux, m.items.value(aux));
    l.debit = m.debit;
    l.credit = m.credit;
    return lines.append(std::move(l));
}

} // namespace

YearEnd::YearEnd(db::Database& db, LoginState& state, Interaction& ui) : m_db(db), m_state(state), m_ui(ui) {}

int YearEnd::proposedYear(const QDate& serverToday)
{
    // Falls back to the station's clock when the server gave no valid date. On 5 March 2024 the
    // proposal is 2023.
    const QDate today = serverToday.isValid() ? serverToday : QDate::currentDate();
    return today.year() - 1;
}

QString YearEnd::stockSummary()
{
    return yearEndSummary();
}

QStringList YearEnd::partnerSummaries()
{
    // Must stay first: writePartners takes entry 0 for the bill of open amounts and the rest for
    // the member totals.
    QStringList s{QStringLiteral("年初结转-应收应付")};
    for (const MemberTotal& t : kMemberTotals)
        s << QString::fromUtf8(t.summary);
    return s;
}

std::optional<int> YearEnd::yearOf(const QString& text)
{
    const QString t = text.trimmed();
    if (t.isEmpty()) {
        m_ui.message(kPromptCaption, QStringLiteral("请先填写[结转数据所属年度]!"), MsgIcon::Warning);
        return std::nullopt;
    }
    bool ok = false;
    const int year = t.toInt(&ok);
    // The upper limit leaves room for the following year: 9998 carries into 9999, which still has
    // four digits.
    if (!ok || year < 1900 || year > 9998) {
        m_ui.message(kPromptCaption, QStringLiteral("[结转数据所属年度]应为四位数字的年份！"), MsgIcon::Warning);
        return std::nullopt;
    }
    return year;
}

bool YearEnd::allowed()
{
    // A true answer from checkMenuRight counts as a refusal, hence the negation. It is given m_ui,
    // and the callers return without a message of their own.
    return !checkMenuRight(m_db, m_state, kRight, kRightCaption, m_ui);
}

bool YearEnd::carried(int year)
{
    const QDate d = openingDate(year);
    // Covers the whole opening day, from its midnight up to the next, so a bill with a time of day
    // is found too.
    return yearEndBillsExist(m_db, d, d.addDays(1));
}

QString YearEnd::carryRefusal(int year)
{
    // Stays empty when there is no parameter row or its year is NULL; the period check is then
    // skipped and only the search for existing bills decides.
    std::optional<int> setYear;
    int month = 0;
    {
        db::Query q = m_db.query(QStringLiteral("select QYND, DQYF from GG_XTBL order by ID"));
        if (q.next() && !q.isNull(QStringLiteral("QYND"))) {
            setYear = int(q.integer(QStringLiteral("QYND")));
            month = int(q.integer(QStringLiteral("DQYF")));
        }
    }
    // For 2023 a set standing at 2024 month 1 may still be carried, while 2024 month 2 or any
    // month of 2025 is refused. The update in write() tests the same limits in SQL, so the two
    // must be changed together.
    if (setYear && (*setYear > year + 1 || (*setYear == year + 1 && month > 1)))
        return QStringLiteral("账套已经进入%1年%2月，不能再结转%3年的数据！").arg(*setYear).arg(qMax(month, 1)).arg(year);
    if (carried(year))
        return QStringLiteral("%1年的数据已经结转过了（已有%2的年初结转单据），不能重复结转！")
            .arg(year)
            .arg(openingDate(year).toString(QStringLiteral("yyyy-MM-dd")));
    return {};
}

std::optional<CarryForwardBills> YearEnd::carryForward(const QString& yearText, bool backedUp,
                                                       const std::function<bool()>& offerBackup)
{
    const std::optional<int> year = yearOf(yearText);
    if (!year)
        return std::nullopt;
    try {
        if (!allowed())
            return std::nullopt;
        // An early check, so the user is not asked about a backup for nothing. It holds no lock,
        // which is why write() checks again inside its transaction.
        const QString refusal = carryRefusal(*year);
        if (!refusal.isEmpty()) {
            m_ui.message(kPromptCaption, refusal, MsgIcon::Warning);
            return std::nullopt;
        }
    } catch (const db::DbError& e) {
        m_ui.message(kPromptCaption, e.message(), MsgIcon::Warning);
        return std::nullopt;
    }
    if (!backedUp
        && !m_ui.ask(kAsk,
                     QStringLiteral("为确保数据安全，在结转前应先备份[%1]年帐套，您确信已经备份了吗？").arg(*year),
                     false, MsgIcon::Question)) {
        // Answering no to the question is not yet a cancellation: the caller's offerBackup may
        // make the backup now. Only a missing callback or a false result ends the run.
        if (!offerBackup || !offerBackup()) {
            m_ui.message(kPromptCaption, QStringLiteral("账套没有备份，结转已取消！"), MsgIcon::Warning);
            return std::nullopt;
        }
    }
    try {
        // The lambda limits the guard to the database work, so the hook has been told false before
        // the success message opens.
        const CarryForwardBills bills = [&] {
            Working working(m_working);
            return write(*year);
        }();
        // Changed only after write() has committed, so a failed run leaves the session in its old
        // period. The three values match those the update of GG_XTBL stored.
        m_state.accountYear = *year + 1;
        m_state.startMonth = 1;
        m_state.currentMonth = 1;
        m_ui.message(kPromptCaption, QStringLiteral("帐套结转成功！"), MsgIcon::Information);
        return bills;
    } catch (const db::DbError& e) {
        m_ui.message(kPromptCaption, QStringLiteral("帐套结转失败！原因：") + e.message(), MsgIcon::Warning);
        return std::nullopt;
    }
}

CarryForwardBills YearEnd::write(int year)
{
    CarryForwardBills out;
    db::Transaction tr(m_db);
    // The period moves first: the set's row stays held until the commit, so a
    // second station's carry-forward waits and then finds the bills. Every
    // writer of vouchers holds that row shared while it writes
    // (books::ClosedPeriod::ofSet): the move waits for the writers under
    // way, whose vouchers the year's sums below then count, and the writers
    // coming later find the year closed.
    const int moved = m_db.exec(QStringLiteral("update GG_XTBL set QYND=?, QYYF=?, DQYF=? "
                                               "where ID=(select min(ID) from GG_XTBL) and (QYND is null or QYND<? "
                                               "or (QYND=? and (DQYF is null or DQYF<=?)))"),
                                {year + 1, 1, 1, year + 1, year + 1, 1});
    // No row changed means either that the period is already too far on, which carryRefusal
    // explains, or that GG_XTBL has no row, in which case carryRefusal has nothing to report and
    // the other text is used.
    if (moved != 1)
        throw db::DbError(carryRefusal(year).isEmpty() ? QStringLiteral("账套没有系统参数记录！") : carryRefusal(year));
    // Needed even though the update matched. After another station has carried the same year the
    // row stands at year + 1, month 1, which the update's condition accepts; only the existing
    // bills show that the work is done.
    if (carried(year))
        throw db::DbError(carryRefusal(year));
    writeStock(year, out);
    writeAccounts(year, out);
    writePartners(year, out);
    writeSystemLog(m_db, m_state, QStringLiteral("年终结转：%1年结转到%2年").arg(year).arg(year + 1));
    // The period, the bills, the serials and the log entry become valid together; any DbError
    // thrown above leaves before this line.
    tr.commit();
    return out;
}

QString YearEnd::takeNumber(const QString& kind, const QString& headerTable)
{
    // The series is locked before the free number is looked up, so two stations cannot settle on
    // the same one. The caller must call saveBillSerial once the bill is written, and before it
    // takes another number of that kind.
    lockBillSeries(m_db, m_state, kind);
    const QString no = nextFreeBillNo(m_db, m_state, kind, headerTable);
    // Thrown rather than returned, so running out of serials ends the whole carry-forward instead
    // of leaving out one bill.
    if (no.isEmpty())
        throw db::DbError(billSerialsUsedUpMessage(kind));
    return no;
}

void YearEnd::writeStock(int year, CarryForwardBills& out)
{
    const QString kind = QStringLiteral("QCKCD");
    const QDate d = openingDate(year);
    // Every store's count and totals in one pass.
    struct Totals {
        qint64 rows = 0;
        Decimal quantity, amount;
    };
    QHash<QString, Totals> totals;
    // The condition must stay equal to that of the line insert below, or the header's ZSL and ZJE
    // would no longer be the sums of its lines. There is no date in it: the bill carries the stock
    // as KC_KCDTB holds it at this moment.
    db::Query t = m_db.query(QStringLiteral("select K.CKBM,count(*) as N,sum(K.KCSL) as SL,sum(K.KCJE) as JE "
                                            "from KC_KCDTB K,BM_SP S where K.SPBM=S.BM and (K.KCJE<>0 or K.KCSL<>0) "
                                            "group by K.CKBM"));
    while (t.next())
        totals.insert(t.text(QStringLiteral("CKBM")), {t.integer(QStringLiteral("N")), t.decimal(QStringLiteral("SL"), 4),
                                                       t.decimal(QStringLiteral("JE"), 4)});
    QList<QPair<QString, QString>> stores;
    db::Query s = m_db.query(QStringLiteral("select BM,MC from BM_CK order by BM"));
    while (s.next())
        stores.append({s.text(QStringLiteral("BM")), s.text(QStringLiteral("MC"))});

    const QString lines = QStringLiteral(
        "insert into QCKCD_MX(ID,XH,SPBM,SPMC,PZMC,CDMC,SXMC,JLDW,SXBM,YSBM,YSMC,CHKH,DWBM,DWMC,SL,DJ,JE) "
        "select ?,row_number() over (order by K.SPBM,K.YSBM,K.CHKH),S.BM,S.MC,S.PZMC,S.CDMC,S.SXMC,S.JLDW,"
        "K.SXBM,K.YSBM,K.YSMC,K.CHKH,K.DWBM,K.DWMC,K.KCSL,K.CBJJ,K.KCJE "
        "from KC_KCDTB K,BM_SP S where K.SPBM=S.BM and (K.KCJE<>0 or K.KCSL<>0) and K.CKBM=?");
    for (const auto& [code, name] : stores) {
        const Totals sum = totals.value(code);
        // A store absent from the totals yields a default entry with 0 rows. It is skipped before
        // a number is taken, so it gets no empty bill and uses no serial.
        if (sum.rows == 0)
            continue;
        const QString no = takeNumber(kind, QStringLiteral("QCKCD_ZB"));
        m_db.insertRow(QStringLiteral("QCKCD_ZB"),
                       {{QStringLiteral("ID"), no}, {QStringLiteral("RQ"), dayStart(d)}, {QStringLiteral("CKBM"), code},
                        {QStringLiteral("CKMC"), name}, {QStringLiteral("ZDR"), m_state.operatorName},
                        {QStringLiteral("SHR"), m_state.operatorName}, {QStringLiteral("ZSL"), sum.quantity.toVariant()},
                        {QStringLiteral("ZJE"), sum.amount.toVariant()}, {QStringLiteral("ZY"), stockSummary()},
                        {QStringLiteral("SH"), kApproved}});
        m_db.exec(lines, {no, code});
        saveBillSerial(m_db, m_state, kind, no);
        out.stock << no;
    }
}

void YearEnd::writeAccounts(int year, CarryForwardBills& out)
{
    // The chart with the opening balances of the year.
    QList<SubjectRow> chart;
    QHash<QString, QString> auxOf; // account ID -> auxiliary column
    QSet<QString> roots;
    db::Query c = m_db.query(
        QStringLiteral("select ID,BM,MC,CC,FX,FL,FZ_DW,FZ_CK,FZ_BM,FZ_YG from BM_KM order by ID"));
    while (c.next()) {
        SubjectRow r;
        r.id = c.text(QStringLiteral("ID"));
        r.code = c.text(QStringLiteral("BM"));
        r.name = c.text(QStringLiteral("MC"));
        r.level = int(c.integer(QStringLiteral("CC")));
        r.direction = c.text(QStringLiteral("FX"));
        r.parent = c.text(QStringLiteral("FL"));
        if (r.parent == QStringLiteral("*"))
            roots.insert(r.id);
        auxOf.insert(r.id, auxColumnOf(c));
        chart << r;
    }
    // Marks where the accounts of the chart end. The merge is relied on to keep these rows first
    // and in order and to add its own behind them; the loops below tell the two apart by index
    // alone.
    const int known = int(chart.size());
    chart = mergeSubjectOpeningBalances(m_db, chart, true, year);

    AccountLines lines;
    // Tells whether there is anything to carry: a non-zero opening amount or at least one
    // movement. Otherwise the method returns before taking a number and out.accounts is not set.
    bool any = false;
    for (int i = 0; i < chart.size(); ++i) {
        const SubjectRow& r = chart.at(i);
        AccountLine l;
        l.kmid = r.id;
        l.code = r.code;
        l.name = r.name.left(kAccountNameWidth);
        l.parent = r.parent;
        l.side = r.direction;
        l.root = roots.contains(r.id);
        if (i < known) {
            l.aux = auxOf.value(r.id);
        } else {
            // An auxiliary item's line of the year's opening bill: the item is
            // the code after its account's.
            const QString ownerAux = auxOf.value(r.parent);
            if (!ownerAux.isEmpty()) {
                QString ownerCode;
                for (int j = 0; j < known; ++j)
                    if (chart.at(j).id == r.parent) {
                        ownerCode = chart.at(j).code;
                        break;
                    }
                // With account code "1122" a row coded "1122K01" gives the item "K01". A code that
                // does not begin with the account's is taken whole.
                l.items.insert(ownerAux, r.code.startsWith(ownerCode) ? r.code.mid(ownerCode.size()) : r.code);
            }
        }
        // The year's opening position: its year-start amount and the year's
        // amounts of the opening bill, on the account's side.
        const Decimal net = r.openingDebit - r.openingCredit + r.yearDebit - r.yearCredit;
        if (net.isNegative())
            l.credit = -net;
        else
            l.debit = net;
        any = any || !net.isZero();
        lines.append(std::move(l));
    }

    // The approved vouchers of the year, summed per account and auxiliary item.
    const QDate first(year, 1, 1);
    // Rows are grouped by all three levels and all auxiliary columns, so several of them can reach
    // the same account line, and the loop below adds them up.
    db::Query m = m_db.query(
        QStringLiteral("select M.KM1BM,M.KM2BM,M.KM3BM,M.KMQC,M.DWBM,M.CKBM,M.BMBM,M.YGBM,"
                       "sum(M.JFJE) as JFJE,sum(M.DFJE) as DFJE from JZPZ_ZB Z,JZPZ_MX M,BM_KM B "
                       "where Z.ID=M.ID and M.KM1BM=B.BM and Z.RQ>=? and Z.RQ<? and Z.SH=? "
                       "group by M.KM1BM,M.KM2BM,M.KM3BM,M.KMQC,M.DWBM,M.CKBM,M.BMBM,M.YGBM"),
        {dayStart(first), dayStart(openingDate(year)), kApproved});
    while (m.next()) {
        any = true;
        MovementRow row;
        row.levels[0] = m.text(QStringLiteral("KM1BM")).trimmed();
        row.levels[1] = m.text(QStringLiteral("KM2BM")).trimmed();
        row.levels[2] = m.text(QStringLiteral("KM3BM")).trimmed();
        row.fullName = m.text(QStringLiteral("KMQC"));
        for (const QString& col : auxColumns())
            row.items.insert(col, m.text(col).trimmed());
        row.debit = m.decimal(QStringLiteral("JFJE"), 4);
        row.credit = m.decimal(QStringLiteral("DFJE"), 4);

        const int level1 = lines.find(row.levels[0]);
        if (level1 < 0)
            continue;
        // Each movement is added in full at every level it reaches. A debit of 500 on 1122 with
        // second level 1122K01 raises both lines by 500: the upper line contains the lower one,
        // and the two must not be summed together.
        lines[level1].debit += row.debit;
        lines[level1].credit += row.credit;
        QString aux = lines[level1].aux;
        QString aux2, unused;
        const int level2 = placeLevel(lines, row, row.levels[1], aux, level1, 2, aux2);
        // The third level takes the column the second level's account keeps.
        placeLevel(lines, row, row.levels[2], aux2, level2, 4, unused);
    }
    if (!any)
        return;

    // A class line sums its level-1 accounts.
    QHash<QString, Decimal> classNet;
    // Only lines directly under a class are summed, since their amounts already include the levels
    // below; adding those too would count them twice.
    for (AccountLine& l : lines.lines())
        if (roots.contains(l.parent))
            classNet[l.parent] += l.debit - l.credit;

    const QString no = takeNumber(QStringLiteral("QCKMD"), QStringLiteral("QCKMD_ZB"));
    m_db.insertRow(QStringLiteral("QCKMD_ZB"), {{QStringLiteral("ID"), no},
                                                {QStringLiteral("RQ"), dayStart(openingDate(year))},
                                                {QStringLiteral("ZDR"), m_state.operatorName},
                                                {QStringLiteral("SHR"), m_state.operatorName},
                                                {QStringLiteral("ZY"), kCarried},
                                                {QStringLiteral("SH"), kApproved}});
    // The values are matched by position: the four auxiliary columns must stand here in the order
    // of auxColumns(), followed by FZHS.
    db::BulkInserter insert(m_db, QStringLiteral("QCKMD_MX"),
                            {QStringLiteral("ID"), QStringLiteral("KMID"), QStringLiteral("KMBM"), QStringLiteral("KMMC"),
                             QStringLiteral("FL"), QStringLiteral("FX"), QStringLiteral("NC_JF"), QStringLiteral("NC_DF"),
                             QStringLiteral("YE_JF"), QStringLiteral("YE_DF"), QStringLiteral("DWBM"),
                             QStringLiteral("CKBM"), QStringLiteral("BMBM"), QStringLiteral("YGBM"),
                             QStringLiteral("FZHS")});
    for (const AccountLine& l : lines.lines()) {
        // A class line's own amounts are ignored in favour of the sum of its accounts, which is
        // zero when it has none.
        const Decimal net = l.root ? classNet.value(l.kmid) : l.debit - l.credit;
        QVariant debit = Decimal().toVariant(), credit = Decimal().toVariant();
        // The balance is always written on the account's own side, negative if it runs the other
        // way. Debit 20 and credit 100 on a credit account give credit 80; on a debit account they
        // give debit -80.
        if (l.side == kDebit)
            debit = net.toVariant();
        else
            credit = (-net).toVariant();
        // The same pair fills the NC_ and the YE_ columns.
        QVariantList v{no, l.kmid, l.code, l.name, l.parent, l.side, debit, credit, debit, credit};
        for (const QString& col : auxColumns()) {
            const QString item = l.items.value(col);
            v << (item.isEmpty() ? QVariant() : QVariant(item));
        }
        v << (l.aux.isEmpty() ? QVariant() : QVariant(l.aux));
        insert.add(v);
    }
    // Sends the rows still held by the inserter, so it has to come before the serial is saved and
    // the transaction commits.
    insert.flush();
    saveBillSerial(m_db, m_state, QStringLiteral("QCKMD"), no);
    out.accounts = no;
}

QString YearEnd::partnerHeader(int year, const QString& summary)
{
    // Takes a number but does not save the serial; writePartners does that after adding the lines.
    const QString no = takeNumber(QStringLiteral("QCWLD"), QStringLiteral("QCWLD_ZB"));
    m_db.insertRow(QStringLiteral("QCWLD_ZB"), {{QStringLiteral("ID"), no},
                                                {QStringLiteral("RQ"), dayStart(openingDate(year))},
                                                {QStringLiteral("ZDR"), m_state.operatorName},
                                                {QStringLiteral("SHR"), m_state.operatorName},
                                                {QStringLiteral("ZY"), summary},
                                                {QStringLiteral("SH"), kApproved}});
    return no;
}

void YearEnd::writePartners(int year, CarryForwardBills& out)
{
    const QString kind = QStringLiteral("QCWLD");
    const QVariant from = dayStart(QDate(year, 1, 1));
    const QVariant to = dayStart(openingDate(year));
    const QStringList summaries = partnerSummaries();

    // 应收应付: the open amounts of the year's approved bills, then the still
    // open lines of the year's opening partner bills.
    const QString no = partnerHeader(year, summaries.at(0));
    int xh = 0;
    for (const OpenAmountKind& k : kOpenAmounts) {
        // A kind without a settlement date selects the literal null, which keeps the column list
        // of the insert the same for all kinds.
        const QString settleBy = k.settleBy ? QStringLiteral("K.") + QLatin1String(k.settleBy) : QStringLiteral("null");
        QString sql = QStringLiteral("insert into QCWLD_MX(ID,XH,DJLX,KXLX,JSQZ,DJID,DJRQ,DWBM,DWMC,JBRMC,ZDR,SHR,"
                                     "ZY,BZ,YJS,EJS,WJS) select ?,?+row_number() over (order by K.ID),?,?,")
                      + settleBy
                      + QStringLiteral(",K.ID,K.RQ,K.DWBM,K.DWMC,K.JBRMC,K.ZDR,K.SHR,K.ZY,K.BZ,K.WJS,0,K.WJS from ")
                      + QLatin1String(k.table)
                      + QStringLiteral(" K where K.RQ>=? and K.RQ<? and K.WJS<>0 and K.SH=?");
        db::Params p{no, xh, QString::fromUtf8(k.caption), QString::fromUtf8(k.kind), from, to, kApproved};
        if (k.advanceOnly) {
            sql += QStringLiteral(" and K.BJ=?");
            p << kApproved;
        }
        // The row count moves the numbering on: if the first kind inserts 3 lines, the next one
        // starts at 4.
        xh += m_db.exec(sql, p);
    }
    // Every other column of an opening line is copied as it is.
    QStringList copied;
    // Left out of the copied list because the statement supplies them itself. The open amount
    // becomes the new amount due: a line with 1000 due, 400 settled and 600 open arrives as 600, 0
    // and 600.
    const QStringList fixed{QStringLiteral("ID"), QStringLiteral("XH"), QStringLiteral("YJS"), QStringLiteral("EJS")};
    for (const db::ColumnInfo& col : m_db.columns(QStringLiteral("QCWLD_MX")))
        if (!fixed.contains(col.name, Qt::CaseInsensitive))
            copied << db::Dialect::checkedIdentifier(col.name.toUpper());
    // The three member kinds are excluded because their bills are built afresh from BM_WLDW below.
    // The bill being written is dated on the upper limit itself, so "RQ<?" keeps it from copying
    // its own lines.
    const QString copy = QStringLiteral("insert into QCWLD_MX(ID,XH,YJS,EJS,") + copied.join(u',')
                         + QStringLiteral(") select ?,?+row_number() over (order by M.ID,M.XH),M.WJS,0,M.")
                         + copied.join(QStringLiteral(",M."))
                         + QStringLiteral(" from QCWLD_MX M where M.WJS<>0 and M.KXLX<>? and M.KXLX<>? and M.KXLX<>? "
                                          "and M.ID in (select ID from QCWLD_ZB where RQ>=? and RQ<? and SH=?)");
    m_db.exec(copy, {no, xh, QString::fromUtf8(kMemberTotals[0].kind), QString::fromUtf8(kMemberTotals[1].kind),
                     QString::fromUtf8(kMemberTotals[2].kind), from, to, kApproved});
    saveBillSerial(m_db, m_state, kind, no);
    out.partners << no;

    // The member totals, one bill each, written even without lines.
    for (int i = 0; i < 3; ++i) {
        const MemberTotal& t = kMemberTotals[i];
        const QString bill = partnerHeader(year, summaries.at(i + 1));
        // A missing column becomes a literal 0: accumulated consumption is written with YJS 0, EJS
        // 0 and the total in WJS.
        const auto col = [](const char* c) {
            return c ? QStringLiteral("W.") + QLatin1String(c) : QStringLiteral("0");
        };
        const QString sql = QStringLiteral("insert into QCWLD_MX(ID,XH,DWBM,DWMC,KXLX,YJS,EJS,WJS) "
                                           "select ?,row_number() over (order by W.BM),W.BM,W.MC,?,")
                            + col(t.due) + QLatin1Char(',') + col(t.settled) + QLatin1Char(',') + col(t.open)
                            + QStringLiteral(" from BM_WLDW W where W.") + QLatin1String(t.condition)
                            + QStringLiteral(">0 and W.QY_FLAG=?");
        m_db.exec(sql, {bill, QString::fromUtf8(t.kind), kApproved});
        // Saved within the loop, before the next round takes its number from the same series.
        saveBillSerial(m_db, m_state, kind, bill);
        out.partners << bill;
    }
}

bool YearEnd::cleanUp(const QString& yearText)
{
    const std::optional<int> year = yearOf(yearText);
    if (!year)
        return false;
    try {
        if (!allowed())
            return false;
        // The opening bills must exist first, because the deletion removes the records they were
        // made from.
        if (!carried(*year)) {
            m_ui.message(kPromptCaption,
                         QStringLiteral("%1年的数据还没有结转，不能清理！请先执行[第二步：帐套结转]。").arg(*year),
                         MsgIcon::Warning);
            return false;
        }
        if (m_db.scalar(QStringLiteral("select count(*) from GG_LOG where CONTENT=?"), {cleanUpLogText(*year)}).toInt()
            > 0) {
            m_ui.message(kPromptCaption, QStringLiteral("%1年的数据已经清理过了，不能重复清理！").arg(*year), MsgIcon::Warning);
            return false;
        }
    } catch (const db::DbError& e) {
        m_ui.message(kPromptCaption, e.message(), MsgIcon::Warning);
        return false;
    }
    if (!m_ui.ask(kAsk,
                  QStringLiteral("为确保数据安全，在清理%1年数据前，请您确认已经结转成功，继续吗？").arg(*year), false,
                  MsgIcon::Question))
        return false;
    try {
        // The guard ends with the try block, so the hook is told false before either closing
        // message.
        Working working(m_working);
        clear(*year);
    } catch (const db::DbError& e) {
        m_ui.message(kPromptCaption, QStringLiteral("账套清理失败！原因：") + e.message(), MsgIcon::Warning);
        return false;
    }
    m_ui.message(kPromptCaption, QStringLiteral("帐套清理成功！"), MsgIcon::Information);
    return true;
}

void YearEnd::clear(int year)
{
    // The tables that end with the year, as the dictionary copy marks them.
    QStringList named, tables;
    // The names are only collected here; those that are not plain identifiers or not present in
    // the database are dropped afterwards and never reach the SQL text.
    db::Query q = m_db.query(QStringLiteral("select TableName from GG_TB_ZB where IsEnd=? order by ID"), {kApproved});
    while (q.next())
        named << q.text(QStringLiteral("TableName")).trimmed().toUpper();
    // Checked against the database once the list is read.
    for (const QString& t : std::as_const(named))
        if (db::Dialect::isPlainIdentifier(t) && m_db.tableExists(t))
            tables << t;
    const QVariant d = dayStart(openingDate(year));

    // What the finished year holds: rows dated before 1 January (or undated)
    // of a table with a date, the rows of their bills in a line table; what
    // the new year already holds stays. Tables without either are emptied.
    struct Step {
        QString table, condition;
    };
    QList<Step> lineSteps, rest;
    // Works on the bill's ID, so one line with WTX above 0 keeps all lines of that bill and its
    // header. The header's delete runs after that of the lines and still finds the kept ones.
    const QString prepaidKept = QStringLiteral(" and ID not in (select ID from FSD_MX where WTX>0)");
    for (const QString& t : std::as_const(tables)) {
        const QString table = db::Dialect::checkedIdentifier(t);
        // Prepaid-expense bills with an amount left to amortise stay whole.
        const QString kept = t.startsWith(QStringLiteral("FSD_")) ? prepaidKept : QString();
        // The first of the three columns the table has is used. A line table with a date of its
        // own therefore goes by that date and not by its header's.
        QString dateColumn;
        for (const char* c : {"RQ", "LOGIN_TIME", "BF_TIME"})
            if (m_db.column(t, QLatin1String(c))) {
                dateColumn = QLatin1String(c);
                break;
            }
        if (!dateColumn.isEmpty()) {
            rest << Step{table, QStringLiteral(" where (") + dateColumn + QStringLiteral(" is null or ") + dateColumn
                                    + QStringLiteral("<?)") + kept};
            continue;
        }
        // "XSD_MX" gives "XSD_ZB". The header must itself be on the list and have RQ, and the line
        // table needs an ID; without that link the table falls through to the step that empties
        // it.
        const QString header = t.section(u'_', 0, -2) + QStringLiteral("_ZB");
        if (t.contains(u'_') && header != t && tables.contains(header) && m_db.column(header, QStringLiteral("RQ"))
            && m_db.column(t, QStringLiteral("ID"))) {
            lineSteps << Step{table, QStringLiteral(" where ID in (select ID from ") + db::Dialect::checkedIdentifier(header)
                                     + QStringLiteral(" where RQ is null or RQ<?)") + kept};
            continue;
        }
        // An empty condition deletes every row, including those of the new year. The delete loop
        // also relies on it to pass no parameter; every other condition must hold exactly one
        // placeholder.
        rest << Step{table, QString()};
    }

    db::Transaction tr(m_db);
    // Lines first, while their headers still say which bills are old.
    for (const QList<Step>* group : {&lineSteps, &rest})
        for (const Step& s : *group)
            m_db.exec(QStringLiteral("delete from ") + s.table + s.condition,
                      s.condition.isEmpty() ? db::Params{} : db::Params{d});
    // Cleared here whether or not the dictionary lists them. After cleaning 2023 the opening bills
    // dated 1 January 2024 remain, as they are not before that day, and carried() still finds
    // them. Lines go first because they are chosen through their headers.
    for (const char* kind : {"QCKCD", "QCKMD", "QCWLD"}) {
        const QString head = QLatin1String(kind) + QStringLiteral("_ZB");
        const QString lines = QLatin1String(kind) + QStringLiteral("_MX");
        m_db.exec(QStringLiteral("delete from ") + lines + QStringLiteral(" where ID in (select ID from ") + head
                      + QStringLiteral(" where RQ<?)"),
                  {d});
        m_db.exec(QStringLiteral("delete from ") + head + QStringLiteral(" where RQ<?"), {d});
    }
    // Written after the deletes, so none of them can remove it, and within the transaction, so the
    // year counts as cleaned only if the deletion is committed.
    writeSystemLog(m_db, m_state, cleanUpLogText(year));
    tr.commit();
}

} // namespace lc::accountset
