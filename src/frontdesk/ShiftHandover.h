#pragma once
// The shift handover (交接班单): what an operator approved since the last
// handover (sales XSD, returns XTD and member top-ups CZD with SH 'T', SHR =
// the operator's name and no ID_JBD) is counted and summed into a JBD_ZB
// header and one JBD_MX line per settlement method; the drawer's cash
// (初始现金 + 营业现金 = 现金合计) and the float left for the next shift
// (留存现金) are shown and entered; the receiving employee's password is
// checked by the login's own routine; confirming stamps exactly the bills
// that were counted (by number, in the saving transaction: a bill approved
// while the window was open stays for the next handover), moves the float
// and saves the handover; closing afterwards makes the receiver the
// logged-in user with the login state a login would give him.

#include "core/Decimal.h"
#include "core/LoginState.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <array>
#include <memory>
#include <optional>

namespace lc {
class IniFile;
class Interaction;
class RecordSet;
namespace db {
class Database;
}
} // namespace lc

namespace lc::frontdesk {

// The kinds a shift counts, in the order of the summary rows: 0 sales
// (XSD), 1 returns (XTD), 2 top-ups (CZD).
constexpr int kShiftKinds = 3;
// "XSD_ZB", "XTD_ZB", "CZD_ZB".
QString shiftHeaderTable(int kind);
// "销售出库单", "销售退货单", "会员充值单".
QString shiftKindCaption(int kind);

// The shift condition on a header (`alias` such as "Z." or empty):
// approved by the operator, not yet handed over. Written as two terms that
// each seek the (SHR, ID_JBD) index; binds the operator's name twice
// (shiftParams).
QString shiftCondition(const QString& alias = QStringLiteral("Z."));
QVariantList shiftParams(const LoginState& state);

class ShiftHandover {
public:
    ShiftHandover(db::Database& db, LoginState& state, const IniFile& defaultIni, Interaction& ui);
    ~ShiftHandover();
    ShiftHandover(const ShiftHandover&) = delete;
    ShiftHandover& operator=(const ShiftHandover&) = delete;

    // Builds the handover in memory: a free number of the kind JBD, the
    // header (RQ, SH 'T', JBR, the store, the counts and sums, the cash and
    // the operator's float), the summary rows (开单情况), the method lines
    // (结算情况) and the receivers (every employee in use but the operator).
    // Writes nothing but the day's number series row. False (the refusal
    // shown) when the day's numbers are used up. Throws db::DbError.
    bool build();

    QString number() const;
    RecordSet& header();   // JBD_ZB, one row
    RecordSet& summary();  // MC, SL, SXJ, TXJ, YJS, EJS, WJS, TJE, ZZK: three rows
    RecordSet& methods();  // JBD_MX
    RecordSet& receivers(); // BM, MC, DLMC of the employees who may take over
    // The operator's stored float BM_YG.CSJE; 初始现金 is typed only when it is 0.
    Decimal storedFloat() const { return m_storedFloat; }
    bool floatEditable() const { return m_storedFloat.isZero(); }
    // The bill numbers counted for a kind, as they will be stamped.
    QStringList countedBills(int kind) const;

    // 接班人 chosen by employee code: GBR := the name. False (GBR emptied)
    // for a code not among the receivers.
    bool chooseReceiver(const QString& code);
    QString receiverCode() const { return m_receiverCode; }

    // 确认交班(&J): the receiver and his password (the login's own check),
    // the question, then one transaction that stamps the counted bills (each
    // must still be unstamped and hold the money it was counted with, else
    // nothing is written and the bill is named with its cause), resets the
    // operator's float, gives the receiver 留存现金 when it holds a value,
    // and saves the header and lines. Refusals and failures are shown
    // ("交(接)班失败！原因：..."), the success message is the window's;
    // false when refused or failed (nothing written).
    bool confirm(const QString& password);
    bool isDone() const { return m_done; }
    // The new login state of the receiver, ready after a successful confirm.
    const LoginState& receiverState() const { return m_next; }

    // After a confirmed handover: the log entries "退出系统(<desk>)-交班"
    // under the operator and "进入系统(<desk>)-接班" under the receiver,
    // who becomes the logged-in user. Nothing without a handover.
    void handOver(const QString& deskLabel);

    // A report variable of the handover's printout: the handover's own names
    // (JBR, GBR, KDSL, TDSL, CZSL, BBSK, BBTK, BBCZ, CSJE, QXJE, YYJE, BBYE,
    // SJJE the cash handed in, YJS_JB..ZZK_JB, JSFS_JB and JSJE_JB of the
    // current method line), tested in that order as parts of the upper-cased
    // name; any other through the core's print variables. nullopt leaves the
    // template's own value. Throws db::DbError.
    std::optional<QString> printVariable(const QString& name);

    // 删除挂单(&D): every unapproved sales bill the operator made (ZDR),
    // with its lines and settlement lines, after the right XSD Delete and
    // the question. False when refused or failed.
    bool deleteHeldBills();

    // A counted bill's money, checked again when the bills are stamped: its
    // header sums (none on top-ups) and its settlement lines (code, name,
    // type, amount) in one order.
    struct BillMoney {
        struct Line {
            QString code, name;
            int type = -1;
            Decimal amount;
            bool operator==(const Line&) const = default;
        };
        std::array<Decimal, 5> sums{};
        QList<Line> lines;
        bool operator==(const BillMoney&) const = default;
    };

private:
    void buildSummary();
    void buildMethods();
    void stampCounted(const QString& number);
    QString lostBillMessage(int kind, const QStringList& ids, const QString& number);
    void checkStampedMoney(const QString& number);
    QString takeFreeNumber();

    db::Database& m_db;
    LoginState& m_state;
    const IniFile& m_defaultIni;
    Interaction& m_ui;
    std::unique_ptr<RecordSet> m_header;
    std::unique_ptr<RecordSet> m_summary;
    std::unique_ptr<RecordSet> m_methods;
    std::unique_ptr<RecordSet> m_receivers;
    std::array<QStringList, kShiftKinds> m_counted;
    std::array<QHash<QString, BillMoney>, kShiftKinds> m_countedMoney; // as counted
    QString m_number;
    Decimal m_storedFloat;
    QString m_receiverCode;
    LoginState m_next;
    bool m_done = false;
};

// The menu right a shift view needs (GetNenuQX): the administrator passes,
// an operator passes when his menu rights hold the key; anyone else (an
// empty list too) is refused with "对不起，您没有[<caption>]权！..." and the
// function returns true.
bool shiftMenuRightMissing(const LoginState& state, const QString& key, const QString& caption, Interaction& ui);

} // namespace lc::frontdesk
