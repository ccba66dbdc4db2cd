#pragma once

#include "bills/BillDescriptor.h"
#include "core/RecordSet.h"
#include "engines/StockPosting.h"

#include <functional>
#include <optional>

namespace lc::bills {

// The stock movement of one line (approval direction), or nullopt for a
// line that moves no stock.
using LineMovement = std::function<std::optional<StockMovement>(const BillDocument&, int row)>;

// One text field of a bill's lines read line after line: a line that holds
// the text of the line before (compared in place) gets that text again
// instead of one made anew; a bill's lines share their goods, colours and
// suppliers. The same text as RecordRow::text gives.
class RepeatedText {
public:
    RepeatedText() = default;
    explicit RepeatedText(QString field) : m_field(std::move(field)) {}
    // The text of the field named at construction, as RecordRow::text gives it.
    QString operator()(const RecordSet& lines, const RecordRow& line);
    // The text of the field at `field`: `make()` when the line's differs
    // from the text taken last. A field that differed on the last two lines
    // compared (goods and serials change line by line) is made without
    // comparing, and compared again on every 8th line.
    template <class Make>
    const QString& at(const RecordRow& line, int field, Make&& make)
    {
        const bool compare = m_misses < 2 || (++m_uncompared & 7) == 0;
        if (compare && !m_last.isEmpty() && field >= 0 && line.textEquals(field, m_last)) {
            m_misses = 0;
            return m_last;
        }
        if (compare && m_misses < 2)
            ++m_misses;
        m_last = make();
        return m_last;
    }

private:
    QString m_field;
    int m_index = -1;
    QString m_last;
    int m_misses = 0;           // lines in a row whose text differed from the one before (up to 2)
    unsigned m_uncompared = 0;  // lines taken since then without comparing
};

// The stock movements of a bill's goods lines, one per line: the header's
// warehouse, the line's goods, colour, serial, attribute and quantity, and
// its `amountField`. For the lines of one approval the header is read once,
// the lines' fields found once and their repeated texts shared
// (RepeatedText); the document does not change while its movements are made.
class GoodsLineMovements {
public:
    GoodsLineMovements(const BillDocument& doc, StockDirection direction,
                       const QString& amountField = QStringLiteral("JE"),
                       const QString& warehouseField = QStringLiteral("CKBM"));
    StockMovement operator()(int row);
    // The same written into `m` (as made by default), where it is kept.
    void fill(int row, StockMovement& m);

private:
    const BillDocument& m_doc;
    StockDirection m_direction;
    QString m_warehouse, m_amountField;
    int m_quantity, m_amount;
    RepeatedText m_goods{QStringLiteral("SPBM")}, m_colour{QStringLiteral("YSBM")},
        m_colourName{QStringLiteral("YSMC")}, m_serial{QStringLiteral("CHKH")}, m_attribute{QStringLiteral("SXBM")};
};

// The first step of every approval, un-approval and second stamp, right
// after the stamp has locked the bill's header and the bill was read again:
// locks the bill's partners (the header's partner field; the lines' DWBM on
// a kind whose lines are keyed by partner), then its goods rows (the lines'
// SPBM), each in ascending code order. The stock rows follow in key order,
// all at once, when the stock engine posts the lines (StockPosting). So
// every approval takes its locks in one order whatever its direction and
// its lines' order: header, partners, goods, stock rows. Inside the
// approval transaction; nothing to do on SQLite.
// `members` (when given) learns of each locked partner whether it is a
// member (ApprovalContext::lockedMembers).
void lockApprovalRows(db::Database& db, const BillDocument& doc, QHash<QString, bool>* members = nullptr);

// Posts the lines through the one stock engine (StockPosting), in the
// descriptor's line order; on un-approval every movement is reversed.
ApprovalEffect stockPostingEffect(LineMovement lineMovement);

// Posts a one-warehouse bill's goods lines as stockPostingEffect posts
// `lines`' movements, each with `stamps`, made where the posting's list
// keeps it.
void postGoodsLines(ApprovalContext& ctx, GoodsLineMovements& lines, const StockStamps& stamps);

// The movement of a goods line of a one-warehouse bill: the header's CKBM,
// the line's SPBM, YSBM, YSMC, CHKH, SXBM and SL, at the line's
// `amountField` (JE, XSCB), in `direction`.
LineMovement goodsLineMovement(const QString& amountField, StockDirection direction);

// The stock movements of one line (approval direction), in posting order.
using LineMovements = std::function<QList<StockMovement>(const BillDocument&, int row)>;

// Several movements per line, posted line by line in the descriptor's line
// order and within a line in the order given: a transfer posts each line's
// sending side, then its receiving side, before the next line. On
// un-approval every movement is reversed, in the same order.
ApprovalEffect stockPostingEffect(LineMovements lineMovements);

// The opening partner balances: each line's amounts by its kind of amount
// (KXLX) added to (approval) or taken from (un-approval) the partner row by
// relative updates; WLYE follows. A line whose partner does not exist refuses
// the approval and the un-approval ("往来单位[X]不存在！").
ApprovalEffect openingPartnerBalanceEffect();

// One move of a partner balance: the header's amount field raises (or, with
// subtract, lowers) the balance column on approval; un-approval does the
// opposite. `applies`, when given, picks the bills the move is for (an
// advance receipt against an allocation receipt).
struct BalanceMove {
    QString column;      // YINSYE, YUSYE, YINFYE or YUFYE
    QString amountField; // header field: "WJS", "YJS", "ZJE", ...
    bool subtract = false;
    std::function<bool(const BillDocument&)> applies = {};
};

// The money model of the kinds that move a partner balance, by kind code:
// RKD YINFYE += WJS; THD YINSYE += WJS; DHD YUFYE += YJS (only above 0);
// XSD YINSYE += WJS; XTD YINFYE += WJS; XDD YUSYE += YJS (only above 0);
// SRD, GBD, GFD YINSYE += WJS; ZCD, KBD, KFD YINFYE += WJS; SKD advance (BJ 'T') YUSYE += ZJE, otherwise
// YINSYE -= YSE and YUFYE -= YFE; FKD advance YUFYE += ZJE, otherwise
// YINFYE -= YFE and YUSYE -= YSE. Empty for any other kind.
QList<BalanceMove> standardBalanceMoves(const QString& kind);
// True when the header's flag field holds 'T' (for BalanceMove::applies).
std::function<bool(const BillDocument&)> headerFlagSet(const QString& field);

// Moves the partner's balances through adjustPartnerBalance (WLYE follows
// under the row lock): the partner is the header's partner field (DWBM when
// the descriptor names none); a bill without partner or an amount of 0
// moves nothing; a partner code that names no partner refuses the approval
// ("往来单位[X]不存在！"). An unknown balance column is a programming error:
// std::invalid_argument when the effect is made.
ApprovalEffect partnerBalanceEffect(const QList<BalanceMove>& moves);

// Books the member's consumption, points and card payment (header fields
// YJS, BCJF, DXJF, J2) through updateMemberPoints; memberField empty: the
// partner field. Refusals (points, card money) roll the approval back.
ApprovalEffect memberPointsEffect(const QString& memberField = {});
// False when this approval locked `partner` and found it no member: its
// member effect has nothing to book and need not read the row again.
bool mayBeMember(const ApprovalContext& ctx, const QString& partner);

// Where the allocation lines of a settling bill point.
struct SourceSettlement {
    // DJLX values that name a bill kind: the source is the header row
    // kind_ZB with ID = DJID.
    QStringList billKinds;
    // DJLX values of opening balances with the balance kinds (KXLX) they
    // settle: the source is the newest opening line (openingTable, highest
    // ID) with DJID and the bill's partner (DWBM).
    QList<QPair<QString, QStringList>> openingKinds;
    QString openingTable = QStringLiteral("QCWLD_MX");
    QString kindField = QStringLiteral("DJLX");
    QString numberField = QStringLiteral("DJID");
    QString amountField = QStringLiteral("XJS");
};

// Settles the sources of the lines (in the approval order): on approval the
// source's EJS += the line's XJS and WJS -= XJS by relative updates of the
// stored values; un-approval the reverse. A line of 0 is skipped; a source
// that no longer exists is passed over; a DJLX in neither list refuses the
// approval ("[X]不是可结算的单据类型！").
ApprovalEffect sourceSettlementEffect(const SourceSettlement& sources);
QString unknownSourceKindMessage(const QString& kind);

// A bill copied from an order (purchase receipt from a purchase order).
struct OrderLink {
    QString orderField = QStringLiteral("ID_DHD");     // header field naming the order
    QString orderLineTable = QStringLiteral("DHD_MX"); // its lines
    QString quantityField = QStringLiteral("SL");      // of this bill's lines
    QString doneField = QStringLiteral("YDSL");        // received so far
    QString openField = QStringLiteral("WDSL");        // still open
};

// Moves the order's quantities: each goods line (fee goods skipped) finds
// the order's first line (by XH) of the same goods and colour, ignoring case,
// and on approval adds its quantity to YDSL and takes it from WDSL; the
// reverse on un-approval. No order named, or no matching order line: nothing.
ApprovalEffect orderQuantitiesEffect(const OrderLink& link = {});

} // namespace lc::bills
