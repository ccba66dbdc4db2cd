/*
 * Ends an operator's shift and passes the till to the next one. build() gathers the operator's
 * approved bills that carry no handover number, adds up their amounts and settlement lines, and
 * fills the header; chooseReceiver() names the successor; confirm() checks his password and saves
 * everything in one transaction; handOver() then switches the login. The bill numbers and money
 * kept by build() tie the steps together: confirm() stamps just those bills and compares them with
 * the money counted, so amounts changed in between stop the handover. deleteHeldBills() and
 * shiftMenuRightMissing() stand apart from this path.
 */
#include "frontdesk/ShiftHandover.h"
#include "core/db/DbError.h"

#include "core/Interaction.h"
#include "core/LoginService.h"
#include "core/Lookups.h"
#include "core/RecordSet.h"
#include "core/Rights.h"
#include "core/Settings.h"
#include "core/SystemLog.h"
#include "core/db/Database.h"
#include "core/db/Transaction.h"
#include "engines/BillNumbers.h"
#include "print/PrintVariables.h"

#include <QDateTime>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <tuple>

namespace lc::frontdesk {

namespace {

const QString kKind = QStringLiteral("JBD");
const QString kTable = QStringLiteral("JBD_ZB");
const QString kCaptionColon = QStringLiteral("提示：");

// The header's stored columns. SJ is left to its column default (the time
// the handover was saved).
const QString kHeaderColumns = QStringLiteral(
    "ID,RQ,SH,JBR,GBR,CKBM,CKMC,SL1,SL2,SL3,YJS1,EJS1,WJS1,TJE1,ZZK1,YJS2,EJS2,WJS2,TJE2,ZZK2,"
    "XJ1,XJ2,XJ3,CSJE,YYJE,QXJE,BBYE,BZ");
// The five header sums of the sales and returns.
const QStringList kSums = {QStringLiteral("YJS"), QStringLiteral("EJS"), QStringLiteral("WJS"),
                           QStringLiteral("TJE"), QStringLiteral("ZZK")};

// Databases limit the parameters one statement can bind, so long lists are stamped in parts: 1200
// bills make updates of 500, 500 and 200, each with two parameters more for the number and the
// operator.
constexpr int kStampChunk = 500;

QVariant orNull(const Decimal& value)
{
    // Zero is stored as empty, so printVariable() gives no text for it instead of 0.00.
    return value.isZero() ? QVariant() : QVariant::fromValue(value);
}

// "?,?,?" for an in-list of n values.
QString shiftIdMarks(qsizetype n)
{
    QStringList marks;
    marks.reserve(n);
    for (qsizetype i = 0; i < n; ++i)
        marks << QStringLiteral("?");
    return marks.join(u',');
}

QString settlementTable(int kind)
{
    // The first three letters are the bill kind: XSD_ZB gives XSD_JS. A new header table has to
    // follow this pattern.
    return shiftHeaderTable(kind).left(3) + QStringLiteral("_JS");
}

using BillMoney = ShiftHandover::BillMoney;

// The money check's pieces: a header's sums (none on top-ups), a settlement
// line, and the lines sorted once all are read (their order does not count).
void readShiftSums(const db::Query& q, bool withSums, BillMoney& money)
{
    // Top-ups keep five zero sums, so their comparison rests on the settlement lines alone.
    if (withSums)
        for (int i = 0; i < 5; ++i)
            money.sums[size_t(i)] = q.decimal(kSums.at(i));
}

BillMoney::Line shiftMoneyLine(const db::Query& q)
{
    // A missing type becomes -1 because toInt() of a null value is 0, and 0 means cash in
    // buildMethods().
    const QVariant type = q.value(QStringLiteral("LX"));
    return {q.text(QStringLiteral("BM")), q.text(QStringLiteral("MC")), type.isNull() ? -1 : type.toInt(),
            q.decimal(QStringLiteral("JSJE"))};
}

void sortShiftMoneyLines(QHash<QString, BillMoney>& money)
{
    for (BillMoney& m : money)
        std::sort(m.lines.begin(), m.lines.end(), [](const BillMoney::Line& a, const BillMoney::Line& b) {
            // All four fields take part, so two lists with the same lines end in the same order
            // however the statements delivered them. With a field left out, equal bills could
            // compare as changed.
            return std::tie(a.code, a.name, a.type, a.amount) < std::tie(b.code, b.name, b.type, b.amount);
        });
}

// The money of one kind's bills that `where` (on the header Z) picks, by
// bill number, as build() read it of the counted bills.
QHash<QString, BillMoney> shiftMoneyOfBills(db::Database& db, int kind, const QString& where, const db::Params& params)
{
    // The first statement makes an entry for each bill, also for one without settlement lines; the
    // second adds the lines. `where` goes into both, so it may name only columns of Z.
    QHash<QString, BillMoney> money;
    const bool withSums = kind < 2;
    {
        db::Query q = db.query(QStringLiteral("select Z.ID") +
                                   (withSums ? QStringLiteral(",Z.YJS,Z.EJS,Z.WJS,Z.TJE,Z.ZZK") : QString()) +
                                   QStringLiteral(" from ") + shiftHeaderTable(kind) + QStringLiteral(" Z where ") + where,
                               params);
        while (q.next())
            readShiftSums(q, withSums, money[q.text(QStringLiteral("ID"))]);
    }
    db::Query q = db.query(QStringLiteral("select J.ID,J.BM,J.MC,J.LX,J.JSJE from ") + shiftHeaderTable(kind) +
                               QStringLiteral(" Z,") + settlementTable(kind) + QStringLiteral(" J where Z.ID=J.ID and ") +
                               where,
                           params);
    while (q.next())
        money[q.text(QStringLiteral("ID"))].lines << shiftMoneyLine(q);
    sortShiftMoneyLines(money);
    return money;
}

} // namespace

QString shiftHeaderTable(int kind)
{
    // The index is the bill kind used all through: 0 sales, 1 returns, 2 top-ups. Column suffixes
    // are one higher, so returns fill SL2, YJS2 and XJ2. An unknown kind gives an empty name.
    static const QStringList tables = {QStringLiteral("XSD_ZB"), QStringLiteral("XTD_ZB"), QStringLiteral("CZD_ZB")};
    return tables.value(kind);
}

QString shiftKindCaption(int kind)
{
    static const QStringList captions = {QStringLiteral("销售出库单"), QStringLiteral("销售退货单"),
                                         QStringLiteral("会员充值单")};
    return captions.value(kind);
}

QString shiftCondition(const QString& a)
{
    // `a` is the table prefix of each column. `and` binds tighter than `or`, so the operator test
    // is repeated in both halves; the number may be null or empty in a bill without a handover.
    return a + QStringLiteral("SH='T' and (") + a + QStringLiteral("SHR=? and ") + a + QStringLiteral("ID_JBD is null or ") +
           a + QStringLiteral("SHR=? and ") + a + QStringLiteral("ID_JBD='')");
}

QVariantList shiftParams(const LoginState& state)
{
    // The name appears twice because shiftCondition() has two marks for it; the two functions must
    // change together.
    return {state.operatorName, state.operatorName};
}

ShiftHandover::ShiftHandover(db::Database& db, LoginState& state, const IniFile& defaultIni, Interaction& ui)
    : m_db(db), m_state(state), m_defaultIni(defaultIni), m_ui(ui), m_header(std::make_unique<RecordSet>(&ui)),
      m_summary(std::make_unique<RecordSet>(&ui)), m_methods(std::make_unique<RecordSet>(&ui)),
      m_receivers(std::make_unique<RecordSet>(&ui))
{
}

ShiftHandover::~ShiftHandover() = default;

QString ShiftHandover::number() const
{
    return m_number;
}

RecordSet& ShiftHandover::header()
{
    return *m_header;
}

RecordSet& ShiftHandover::summary()
{
    return *m_summary;
}

RecordSet& ShiftHandover::methods()
{
    return *m_methods;
}

RecordSet& ShiftHandover::receivers()
{
    return *m_receivers;
}

QStringList ShiftHandover::countedBills(int kind) const
{
    return kind >= 0 && kind < kShiftKinds ? m_counted[size_t(kind)] : QStringList();
}

bool ShiftHandover::build()
{
    // Cleared first, so a confirmation of an earlier build() cannot be handed over after a new
    // count has begun.
    m_done = false;
    // The number is only provisional. Another station can save it while the window is open, which
    // takeFreeNumber() settles at saving.
    m_number = getNextBillNo(m_db, m_state, kKind, kTable, &m_ui);
    if (m_number.isEmpty())
        return false;

    // The operator is left out, so he cannot hand over to himself. DLMC is hidden below but still
    // needed: confirm() logs the receiver in with it.
    m_receivers->open(m_db,
                      QStringLiteral("select BM,MC,DLMC from BM_YG where BM<>? and QY_FLAG='T' order by BM"),
                      {m_state.operatorCode});
    m_receivers->setLabel(QStringLiteral("BM"), QStringLiteral("编码"));
    m_receivers->setLabel(QStringLiteral("MC"), QStringLiteral("名称"));
    m_receivers->setVisible(QStringLiteral("DLMC"), false);

    m_header->close();
    m_header->setUpdateTable(kTable, {QStringLiteral("ID")});
    m_header->open(m_db, QStringLiteral("select ") + kHeaderColumns + QStringLiteral(" from JBD_ZB where ID=?"),
                   {m_number});
    const int row = m_header->appendRow();
    m_header->setValue(row, QStringLiteral("ID"), m_number);
    m_header->setValue(row, QStringLiteral("SH"), QStringLiteral("T"));
    m_header->setValue(row, QStringLiteral("RQ"), QDateTime(m_state.serverToday, QTime(0, 0)));
    m_header->setValue(row, QStringLiteral("JBR"), m_state.operatorName);
    m_header->setValue(row, QStringLiteral("CKBM"), m_state.defaultWarehouse);
    m_header->setValue(row, QStringLiteral("CKMC"), getNameByCode(m_db, QStringLiteral("BM_CK"), m_state.defaultWarehouse));

    m_methods->close();
    m_methods->setUpdateTable(QStringLiteral("JBD_MX"), {QStringLiteral("ID"), QStringLiteral("XH")});
    m_methods->open(m_db, QStringLiteral("select ID,XH,BM,MC,SK,TK,YE from JBD_MX where ID=? order by XH"), {m_number});

    // The order matters: buildSummary() decides which bills are counted, buildMethods() adds their
    // settlement lines and the cash XJ1 to XJ3, and the business cash below is made from these.
    buildSummary();
    buildMethods();

    // The float: an employee with a stored float starts with it, locked;
    // one without types the float of the shift.
    m_storedFloat = Decimal::fromVariant(
        m_db.scalar(QStringLiteral("select CSJE from BM_YG where BM=?"), {m_state.operatorCode}));
    const RecordRow h = m_header->row(row);
    // Cash from sales less cash refunded plus cash from top-ups: 1000 - 150 + 200 gives 1050, and
    // with a float of 300 QXJE becomes 1350.
    const Decimal business = h.decimal(QStringLiteral("XJ1")) - h.decimal(QStringLiteral("XJ2")) +
                             h.decimal(QStringLiteral("XJ3"));
    m_header->setValue(row, QStringLiteral("YYJE"), orNull(business));
    // Keeps QXJE at float plus business cash when the float is typed later; the field itself is
    // read-only.
    m_header->afterChange({QStringLiteral("CSJE"), QStringLiteral("YYJE")}, [](RecordSet& set, const FieldChange& c) {
        const RecordRow r = set.row(c.row);
        set.setValue(c.row, QStringLiteral("QXJE"),
                     orNull(r.decimal(QStringLiteral("CSJE")) + r.decimal(QStringLiteral("YYJE"))));
    });
    m_header->setValue(row, QStringLiteral("CSJE"), orNull(m_storedFloat));
    m_header->setValue(row, QStringLiteral("QXJE"), orNull(m_storedFloat + business));
    m_header->setReadOnly(QStringLiteral("YYJE"), true);
    m_header->setReadOnly(QStringLiteral("QXJE"), true);
    m_header->setReadOnly(QStringLiteral("CSJE"), !floatEditable());
    m_header->setCurrentRow(row);
    m_summary->setCurrentRow(0);
    // The new header row has no receiver yet, so the code of an earlier choice must go too.
    m_receiverCode.clear();
    return true;
}

void ShiftHandover::buildSummary()
{
    if (m_summary->fieldCount() == 0) {
        m_summary->createRuntimeField(QStringLiteral("MC"), QStringLiteral("单据类型"), true, 0, 15, 1);
        m_summary->createRuntimeField(QStringLiteral("SL"), QStringLiteral("开单数量"), true, 0, 0, 3);
        const QStringList money = {QStringLiteral("SXJ"), QStringLiteral("TXJ"), QStringLiteral("YJS"),
                                   QStringLiteral("EJS"), QStringLiteral("WJS"), QStringLiteral("TJE"),
                                   QStringLiteral("ZZK")};
        const QStringList labels = {QStringLiteral("收现金"), QStringLiteral("退现金"), QStringLiteral("应结算"),
                                    QStringLiteral("已结算"), QStringLiteral("未结算"), QStringLiteral("调减额"),
                                    QStringLiteral("总折扣")};
        for (int i = 0; i < money.size(); ++i)
            m_summary->createRuntimeField(money.at(i), labels.at(i), true, 10, 0, 8);
    }
    m_summary->openEmpty();
    // build() sets the current row only at its end, so row 0, the only header row, serves until
    // then.
    const int hrow = m_header->currentRow() >= 0 ? m_header->currentRow() : 0;
    for (int kind = 0; kind < kShiftKinds; ++kind) {
        const QString table = shiftHeaderTable(kind);
        const bool withSums = kind < 2;
        const QString suffix = QString::number(kind + 1);
        const int srow = m_summary->appendRow();
        m_summary->setValue(srow, QStringLiteral("MC"), shiftKindCaption(kind));

        // The counted bills and their header sums, read in one statement.
        QStringList& ids = m_counted[size_t(kind)];
        ids.clear();
        QHash<QString, BillMoney>& money = m_countedMoney[size_t(kind)];
        money.clear();
        std::array<Decimal, 5> sums{};
        {
            db::Query q = m_db.query(QStringLiteral("select Z.ID") +
                                         (withSums ? QStringLiteral(",Z.YJS,Z.EJS,Z.WJS,Z.TJE,Z.ZZK") : QString()) +
                                         QStringLiteral(" from ") + table + QStringLiteral(" Z where ") +
                                         shiftCondition() + QStringLiteral(" order by Z.ID"),
                                     shiftParams(m_state));
            while (q.next()) {
                ids << q.text(QStringLiteral("ID"));
                // The entry is made even for a bill with all sums zero, so each counted bill has
                // something to compare later.
                BillMoney& bill = money[ids.last()];
                readShiftSums(q, withSums, bill);
                for (int i = 0; i < 5; ++i)
                    sums[size_t(i)] += bill.sums[size_t(i)];
            }
        }
        if (!ids.isEmpty()) {
            m_header->setValue(hrow, QStringLiteral("SL") + suffix, int(ids.size()));
            m_summary->setValue(srow, QStringLiteral("SL"), int(ids.size()));
        }
        if (withSums) {
            for (int i = 0; i < 5; ++i) {
                if (sums[size_t(i)].isZero())
                    continue;
                m_header->setValue(hrow, kSums.at(i) + suffix, QVariant::fromValue(sums[size_t(i)]));
                m_summary->setValue(srow, kSums.at(i), QVariant::fromValue(sums[size_t(i)]));
            }
        }
    }
}

// The settlement lines of the counted bills: cash (type 0) into XJ1..XJ3,
// every method into the method lines. Lines of bills approved after the
// count are left out, so the figures belong to the bills to be stamped.
void ShiftHandover::buildMethods()
{
    struct Line {
        QString code;
        QString name;
        Decimal received;
        Decimal refunded;
    };
    QList<Line> lines;
    const int hrow = m_header->currentRow() >= 0 ? m_header->currentRow() : 0;
    for (int kind = 0; kind < kShiftKinds; ++kind) {
        const QSet<QString> counted(m_counted[size_t(kind)].cbegin(), m_counted[size_t(kind)].cend());
        Decimal cash;
        // (code, name) sums of this kind in code and name order.
        QList<Line> groups;
        QHash<QString, BillMoney>& money = m_countedMoney[size_t(kind)];
        if (!counted.isEmpty()) {
            db::Query q = m_db.query(QStringLiteral("select J.ID,J.BM,J.MC,J.LX,J.JSJE from ") + shiftHeaderTable(kind) +
                                         QStringLiteral(" Z,") + settlementTable(kind) +
                                         QStringLiteral(" J where Z.ID=J.ID and ") + shiftCondition() +
                                         QStringLiteral(" order by J.BM,J.MC"),
                                     shiftParams(m_state));
            while (q.next()) {
                const QString id = q.text(QStringLiteral("ID"));
                if (!counted.contains(id))
                    continue;
                // This `lines` hides the method list of the same name: it belongs to the one bill
                // and is kept for checkStampedMoney().
                QList<BillMoney::Line>& lines = money[id].lines;
                lines << shiftMoneyLine(q);
                const BillMoney::Line& l = lines.last();
                if (l.type == 0)
                    cash += l.amount;
                // Comparing with the last group is enough only because the statement sorts by code
                // and name; unsorted rows would split one method into several groups.
                if (groups.isEmpty() || groups.last().code != l.code || groups.last().name != l.name)
                    groups.append({l.code, l.name, {}, {}});
                // `received` holds the plain sum for each kind here; the loop below moves it to
                // `refunded` for returns.
                groups.last().received += l.amount;
            }
        }
        sortShiftMoneyLines(money);
        if (!cash.isZero()) {
            m_header->setValue(hrow, QStringLiteral("XJ") + QString::number(kind + 1), QVariant::fromValue(cash));
            // The kind serves as row number because buildSummary() appended the rows in that
            // order. Returns go to TXJ, the other two to SXJ.
            m_summary->setValue(kind, kind == 1 ? QStringLiteral("TXJ") : QStringLiteral("SXJ"),
                                QVariant::fromValue(cash));
        }
        for (const Line& g : groups) {
            // Groups of sales are taken as they are, so one code sold under two names gives two
            // lines.
            if (kind == 0) {
                lines.append(g);
                continue;
            }
            // Returns and top-ups go to the first line of the same code.
            auto it = std::find_if(lines.begin(), lines.end(), [&g](const Line& l) {
                // The name is ignored and case does not count, so a refund under a renamed method
                // still meets the sales line of its code.
                return l.code.compare(g.code, Qt::CaseInsensitive) == 0;
            });
            if (it == lines.end()) {
                lines.append({g.code, g.name, {}, {}});
                // append() can move the list's storage, so the old iterator is replaced before it
                // is written through.
                it = lines.end() - 1;
            }
            (kind == 1 ? it->refunded : it->received) += g.received;
        }
    }
    m_methods->appendRows(int(lines.size()), [&](RecordSet& set, int row, int index) {
        const Line& l = lines.at(index);
        set.setValue(row, QStringLiteral("ID"), m_number);
        set.setValue(row, QStringLiteral("XH"), index + 1);
        set.setValue(row, QStringLiteral("BM"), l.code);
        set.setValue(row, QStringLiteral("MC"), l.name);
        set.setValue(row, QStringLiteral("SK"), orNull(l.received));
        set.setValue(row, QStringLiteral("TK"), orNull(l.refunded));
        // The net of the method: 1000 received and 150 refunded give 850. A method used only for
        // refunds goes negative.
        set.setValue(row, QStringLiteral("YE"), orNull(l.received - l.refunded));
    });
    if (m_methods->rowCount() > 0)
        m_methods->setCurrentRow(0);
}

bool ShiftHandover::chooseReceiver(const QString& code)
{
    const int hrow = m_header->currentRow();
    // An empty or unknown code clears the stored code as well as GBR, so a failed choice never
    // leaves the earlier receiver in place.
    const int r = code.isEmpty() ? -1 : m_receivers->locate({QStringLiteral("BM")}, {code});
    m_receiverCode = r >= 0 ? code : QString();
    if (hrow >= 0)
        m_header->setValue(hrow, QStringLiteral("GBR"),
                           r >= 0 ? m_receivers->row(r).value(QStringLiteral("MC")) : QVariant());
    return r >= 0;
}

bool ShiftHandover::confirm(const QString& password)
{
    // A saved handover waits for handOver() and is not saved again, and one that was never built
    // has no header to save.
    if (m_done || !m_header->isOpen())
        return false;
    const int hrow = m_header->currentRow();
    const int r = m_receiverCode.isEmpty() ? -1 : m_receivers->locate({QStringLiteral("BM")}, {m_receiverCode});
    if (r < 0 || m_header->row(hrow).text(QStringLiteral("GBR")).isEmpty()) {
        m_ui.message(kShortPromptCaption, QStringLiteral("请先填写[接班人]！"), MsgIcon::Warning);
        return false;
    }
    // The receiver logs in as at the login: his login name (else his code)
    // and password through the login's own check, then the settings load.
    const RecordRow receiver = m_receivers->row(r);
    const QString loginName = receiver.text(QStringLiteral("DLMC")).isEmpty() ? m_receiverCode
                                                                               : receiver.text(QStringLiteral("DLMC"));
    // The login works on a copy. If the password or the settings fail, the present operator's
    // state is untouched; handOver() puts the copy in force.
    LoginState next = m_state;
    try {
        const UserCheck check = checkUser(m_db, m_defaultIni, loginName, password, next, m_ui, kShortPromptCaption);
        if (check == UserCheck::Refused)
            return false;
        // The login name must lead to the very employee chosen, and an administrator is turned
        // away. Both get the text for a wrong password.
        if (check == UserCheck::WrongPassword || next.operatorCode != m_receiverCode || next.isAdmin()) {
            m_ui.message(kShortPromptCaption, QStringLiteral("[密码]错,请重新填写!"), MsgIcon::Warning);
            return false;
        }
        if (!loadSettings(m_db, next, m_defaultIni, m_ui))
            return false;
    } catch (const std::exception& e) {
        m_ui.message(kCaptionColon, QStringLiteral("交(接)班失败！原因：") + db::failureText(e), MsgIcon::Warning);
        return false;
    }
    // Asked before the transaction opens, so no lock is held while the operator thinks.
    if (!m_ui.ask(kShortPromptCaption, QStringLiteral("您确信要交班吗？"), false, MsgIcon::Question))
        return false;

    try {
        db::Transaction t(m_db);
        // The number comes first because the stamps and both record sets carry it; the money check
        // comes after the stamps because it finds the bills by them.
        const QString number = takeFreeNumber();
        stampCounted(number);
        checkStampedMoney(number);
        m_db.exec(QStringLiteral("update BM_YG set CSJE=0 where BM=?"), {m_state.operatorCode});
        // BBYE is passed on as the receiver's stored float, which his own build() starts from: 300
        // here gives him a CSJE of 300. An empty BBYE leaves his stored float as it was.
        const QVariant kept = m_header->row(hrow).value(QStringLiteral("BBYE"));
        if (!kept.isNull())
            m_db.exec(QStringLiteral("update BM_YG set CSJE=? where BM=?"), {kept, m_receiverCode});
        m_header->writeChanges();
        m_methods->writeChanges();
        saveBillSerial(m_db, m_state, kKind, number);
        t.commit();
    } catch (const std::exception& e) {
        const auto* setError = dynamic_cast<const RecordSetError*>(&e);
        const QString reason = setError ? setError->message() : db::failureText(e);
        m_ui.message(kCaptionColon, QStringLiteral("交(接)班失败！原因：") + reason, MsgIcon::Warning);
        return false;
    }
    // Only after the commit: had the save failed, the rows would still count as unsaved and
    // confirm() could write them again.
    m_header->acceptChanges();
    m_methods->acceptChanges();
    m_next = std::move(next);
    m_done = true;
    return true;
}

// The handover's number inside the saving transaction: the series is held,
// and a number another station saved meanwhile gives way to the next free one.
QString ShiftHandover::takeFreeNumber()
{
    lockBillSeries(m_db, m_state, kKind);
    if (m_db.scalar(QStringLiteral("select count(*) from JBD_ZB where ID=?"), {m_number}).toInt() == 0)
        return m_number;
    const QString free = nextFreeBillNo(m_db, m_state, kKind, kTable);
    if (free.isEmpty())
        throw db::DbError(billSerialsUsedUpMessage(kKind));
    // The header row and each method row already hold the old number, so all must follow or the
    // lines would be saved under a different handover. The new number stays in m_number even if
    // the save fails later, and the next try checks it again.
    m_number = free;
    m_header->setValue(m_header->currentRow(), QStringLiteral("ID"), free);
    for (int i = 0; i < m_methods->rowCount(); ++i)
        m_methods->setValue(i, QStringLiteral("ID"), free);
    return free;
}

// Every counted bill gets the number; each must still be the operator's
// approved bill without a number, else another handover took it and the
// whole handover fails.
void ShiftHandover::stampCounted(const QString& number)
{
    for (int kind = 0; kind < kShiftKinds; ++kind) {
        const QStringList& ids = m_counted[size_t(kind)];
        for (qsizetype from = 0; from < ids.size(); from += kStampChunk) {
            const QStringList chunk = ids.mid(from, kStampChunk);
            db::Params params{number, m_state.operatorName};
            for (const QString& id : chunk)
                params << id;
            const int stamped = m_db.exec(QStringLiteral("update ") + shiftHeaderTable(kind) +
                                              QStringLiteral(" set ID_JBD=? where SHR=? and SH='T' and "
                                                             "(ID_JBD is null or ID_JBD='') and ID in (") +
                                              shiftIdMarks(chunk.size()) + u')',
                                          params);
            // The update passes over bills that no longer qualify, so the count shows the loss:
            // 499 rows for 500 bills end the transaction by this exception.
            if (stamped != chunk.size())
                throw db::DbError(lostBillMessage(kind, chunk, number));
        }
    }
}

// Why a counted bill of `ids` is no longer the operator's approved bill
// without a number (or `number`, the stamp just given): another handover
// took it, it was un-approved, or it was deleted. The first such bill in
// counting order is named.
QString ShiftHandover::lostBillMessage(int kind, const QStringList& ids, const QString& number)
{
    db::Params params;
    for (const QString& id : ids)
        params << id;
    struct Stored {
        bool ours = false; // still the operator's approved bill
        QString otherStamp; // the number of another handover that took it
    };
    QHash<QString, Stored> found;
    db::Query q = m_db.query(QStringLiteral("select ID,SH,SHR,ID_JBD from ") + shiftHeaderTable(kind) +
                                 QStringLiteral(" where ID in (") + shiftIdMarks(ids.size()) + u')', params);
    while (q.next()) {
        const QString stamp = q.text(QStringLiteral("ID_JBD")).trimmed();
        // The stamp just given counts as none; otherwise this handover would be reported as the
        // other one.
        found.insert(q.text(QStringLiteral("ID")),
                     {q.text(QStringLiteral("SH")).trimmed() == QLatin1String("T") &&
                          q.text(QStringLiteral("SHR")) == m_state.operatorName,
                      stamp == number ? QString() : stamp});
    }
    const QString again = QStringLiteral("，请重新打开交接班单！");
    // Walks the list passed in because the statement has no order and returns no row for a deleted
    // bill.
    for (const QString& id : ids) {
        const auto it = found.constFind(id);
        const QString bill = QStringLiteral("本班的单据(") + id + u')';
        if (it == found.constEnd())
            return bill + QStringLiteral("已被删除") + again;
        if (!it->otherStamp.isEmpty())
            return bill + QStringLiteral("已被其它交接班单(") + it->otherStamp + QStringLiteral(")交班") + again;
        if (!it->ours)
            return bill + QStringLiteral("已被取消审核") + again;
    }
    // Reached when each bill looks right again by the time it is read, though the update missed
    // one.
    return QStringLiteral("本班的单据已有变动") + again;
}

// The stamped bills must hold the money they were counted with: one
// un-approved, changed and approved again while the window was open would
// otherwise be handed over with figures it no longer has.
void ShiftHandover::checkStampedMoney(const QString& number)
{
    for (int kind = 0; kind < kShiftKinds; ++kind) {
        if (m_counted[size_t(kind)].isEmpty())
            continue;
        const QHash<QString, BillMoney> now = shiftMoneyOfBills(m_db, kind, QStringLiteral("Z.SHR=? and Z.ID_JBD=?"),
                                                                {m_state.operatorName, number});
        const QHash<QString, BillMoney>& counted = m_countedMoney[size_t(kind)];
        // One difference is enough: a bill counted with 100 in cash that now has 80 in cash throws
        // here, and the stamps are undone with the transaction.
        for (const QString& id : m_counted[size_t(kind)])
            if (now.value(id) != counted.value(id))
                throw db::DbError(QStringLiteral("本班的单据(") + id + QStringLiteral(")已被修改，请重新打开交接班单！"));
    }
}

void ShiftHandover::handOver(const QString& deskLabel)
{
    if (!m_done)
        return;
    // Written before the switch, so the leaving is logged under the old operator; the second entry
    // below runs under the new one.
    writeSystemLog(m_db, m_state, QStringLiteral("退出系统(") + deskLabel + QStringLiteral(")-交班"));
    m_state = m_next;
    writeSystemLog(m_db, m_state, QStringLiteral("进入系统(") + deskLabel + QStringLiteral(")-接班"));
    m_done = false; // once only
}

std::optional<QString> ShiftHandover::printVariable(const QString& name)
{
    const QString key = name.toUpper();
    const RecordRow h = m_header->row(m_header->currentRow() >= 0 ? m_header->currentRow() : 0);
    // Counts as whole numbers, amounts with two decimals, empty for none.
    const auto number = [&h](const char* field) -> QString {
        const QString name = QLatin1String(field);
        if (h.isNull(name))
            return {};
        return name.startsWith(QLatin1String("SL")) ? QString::number(h.integer(name)) : h.decimal(name).toString(2);
    };
    // The left part is looked for anywhere in the name, the right one is the header field printed;
    // the first hit wins, so the order counts. A name with KDSL prints SL1.
    static const QList<std::pair<const char*, const char*>> own = {
        {"JBR", "JBR"},   {"GBR", "GBR"},   {"KDSL", "SL1"},  {"TDSL", "SL2"},  {"CZSL", "SL3"},
        {"BBSK", "XJ1"},  {"BBTK", "XJ2"},  {"BBCZ", "XJ3"},  {"CSJE", "CSJE"}, {"QXJE", "QXJE"},
        {"YYJE", "YYJE"}, {"BBYE", "BBYE"}};
    for (const auto& [part, field] : own) {
        if (!key.contains(QLatin1String(part)))
            continue;
        if (qstrcmp(part, "JBR") == 0 || qstrcmp(part, "GBR") == 0) // names
            return h.text(QLatin1String(field));
        return number(field);
    }
    // Not stored but worked out: QXJE 1350 less BBYE 300 prints 1050.00.
    if (key.contains(QLatin1String("SJJE")))
        return (h.decimal(QStringLiteral("QXJE")) - h.decimal(QStringLiteral("BBYE"))).toString(2);
    // Only the sales sums, with suffix 1, are reached this way: YJS_JB prints YJS1.
    for (const QString& sum : kSums)
        if (key.contains(sum + QStringLiteral("_JB")))
            return number((sum + u'1').toLatin1().constData());
    // The method variables print the row the set stands on, so what they give changes as the set
    // moves.
    const RecordRow line = m_methods->current();
    if (key.contains(QLatin1String("JSFS_JB")))
        return line.isValid() ? line.text(QStringLiteral("MC")) : QString();
    if (key.contains(QLatin1String("JSJE_JB")))
        return line.isValid() && !line.isNull(QStringLiteral("YE")) ? line.decimal(QStringLiteral("YE")).toString(2)
                                                                      : QString();
    const QString value = print::getPrintVariable(m_db, m_state, m_header.get(), m_methods.get(), name, Decimal(),
                                           QStringLiteral("交(接)班单"));
    // The text "empty" is turned into no value, which the caller can tell from a variable that is
    // merely blank.
    if (value == QLatin1String("empty"))
        return std::nullopt;
    return value;
}

bool ShiftHandover::deleteHeldBills()
{
    // A result that tests true means the right is missing, and the bills stay.
    if (checkBillRight(m_state, QStringLiteral("XSD"), BillAction::Delete, &m_ui))
        return false;
    if (!m_ui.ask(kShortPromptCaption, QStringLiteral("您确信要删除所有被挂起的单据？"), false, MsgIcon::Question))
        return false;
    try {
        db::Transaction t(m_db);
        const QString held = QStringLiteral(" where ID in (select ID from XSD_ZB where ZDR=? and SH='F')");
        // The lines go before the headers: they are found through XSD_ZB, and with the headers
        // gone no bill number would match. Only the operator's own unapproved bills are meant.
        m_db.exec(QStringLiteral("delete from XSD_JS") + held, {m_state.operatorName});
        m_db.exec(QStringLiteral("delete from XSD_MX") + held, {m_state.operatorName});
        m_db.exec(QStringLiteral("delete from XSD_ZB where ZDR=? and SH='F'"), {m_state.operatorName});
        t.commit();
    } catch (const db::DbError& e) {
        m_ui.message(kCaptionColon, QStringLiteral("删除失败！原因：") + e.message(), MsgIcon::Warning);
        return false;
    }
    m_ui.message(kCaptionColon, QStringLiteral("删除成功！"), MsgIcon::Information);
    return true;
}

bool shiftMenuRightMissing(const LoginState& state, const QString& key, const QString& caption, Interaction& ui)
{
    // True means that the right is missing and the operator was told, so callers stop on true. An
    // administrator passes without a look at the list.
    if (state.isAdmin() || rightsListHolds(state.menuRights, key))
        return false;
    ui.message(QStringLiteral("提示："),
               QStringLiteral("对不起，您没有[") + caption + QStringLiteral("]权！\n\n") +
                   QStringLiteral("请在[系统维护->权限设置->菜单->前台]中设置！"),
               MsgIcon::Warning);
    return true;
}

} // namespace lc::frontdesk
