#pragma once

#include "core/Decimal.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariant>

#include <functional>
#include <optional>
#include <stdexcept>

namespace lc {

class Interaction;
class RecordSet;
struct LoginState;
namespace db {
class Database;
}

// A business rule refused an approval step (negative stock, a repeated
// serial, not enough points or card money). The caller's transaction rolls
// back and shows message() after "...失败！原因：".
class PostingRefused : public std::runtime_error {
public:
    explicit PostingRefused(const QString& message)
        : std::runtime_error(message.toStdString()), m_message(message)
    {
    }
    const QString& message() const { return m_message; }

private:
    QString m_message;
};

// The stock engine's refusals.
class StockRefused : public PostingRefused {
public:
    enum class Reason { NegativeStock, RepeatSerial };
    StockRefused(Reason reason, const QString& message) : PostingRefused(message), m_reason(reason) {}
    Reason reason() const { return m_reason; }

private:
    Reason m_reason;
};

enum class StockDirection { In, Out };

// What a movement changes on its stock row.
enum class StockMove {
    QuantityAndAmount, // KCSL and KCJE; negative-stock and serial checks apply
    AmountOnly,        // KCJE only (cost adjustments); SXBM is not written, no checks
};

// Date and supplier columns some bill kinds stamp on the stock row. Unset
// members leave the column alone.
struct StockStamps {
    std::optional<QDateTime> receiptDate; // RKRQ
    bool receiptDateOnNewRowOnly = false; // e.g. the overflow bill: only a row this posting creates
    std::optional<QDateTime> transferDate; // DBRQ
    std::optional<QString> supplierCode;   // DWBM
    std::optional<QString> supplierName;   // DWMC
};

// One line's effect on one stock row: the row (CKBM, SPBM, YSBM, CHKH) gains
// (In) or loses (Out) the quantity and the amount.
struct StockMovement {
    QString warehouse;  // CKBM
    QString goodsCode;  // SPBM; a movement without goods is skipped
    QString colourCode; // YSBM, '' for goods without colour
    QString colourName; // YSMC, written when the row is created
    QString serialNo;   // CHKH, '' for goods without serials; posted in its normal form (normalSerial)
    QString attribute;  // SXBM; 'F' (fee goods) is skipped
    Decimal quantity;
    Decimal amount;
    StockDirection direction = StockDirection::In;
    StockMove move = StockMove::QuantityAndAmount;
    bool checkNegativeStock = true; // still subject to allowNegativeStock
    // A movement that adds a serial to stock (approval or un-approval) is
    // refused when the goods' serial would then be in stock more than once
    // across all warehouses and colours; still subject to allowRepeatSerial.
    bool checkRepeatSerial = true;
    // Names the warehouse in the negative-stock message of two-sided bills
    // ("调出仓库", "调入仓库"); empty for one warehouse.
    QString warehouseSide;
    StockStamps stamps;

    bool isFeeGoods() const;
    // The same movement the other way (un-approval).
    StockMovement reversed() const;
};

// The key of one stock row (CKBM, SPBM, YSBM, CHKH). Key columns are NOT
// NULL: no colour or serial is the empty text.
struct StockRowId {
    QString warehouse, goods, colour, serial;
    // The row a movement posts to (the serial in its normal form).
    static StockRowId of(const StockMovement& m);
    friend bool operator<(const StockRowId& a, const StockRowId& b);
    friend bool operator==(const StockRowId& a, const StockRowId& b);
};
size_t qHash(const StockRowId& k, size_t seed = 0);

// Reads `columns` (a fixed text of the caller naming columns of KC_KCDTB)
// of the stock rows of `keys`, without locking them, every key seeking its
// row by the key index (db::KeyedRows). `row` gets the key's position in
// `keys` and the row's values in the order of `columns`. Keys without a row
// are passed over.
void readStockRows(db::Database& db, const QList<StockRowId>& keys, const QString& columns,
                   const std::function<void(qsizetype, const QVariantList&)>& row);

// The account-set options that govern posting.
struct StockRules {
    int priceDecimals = 2;
    bool allowNegativeStock = false;
    bool allowRepeatSerial = false;
    // Kept for callers that pass their Interaction; a cost that does not fit
    // the stored range refuses the posting (costRangeMessage).
    Interaction* ui = nullptr;

    static StockRules from(const LoginState& state, Interaction* ui = nullptr);
};

// The one stock-posting engine: every stock-moving bill posts its lines
// through it inside its approval transaction. Movements are applied in the
// order given (bill approvals pass their lines last to first). The existing
// rows are read and locked first, in key order, so that two stations posting
// the same goods wait for each other instead of deadlocking; missing rows are
// inserted once, with their final values. A refusal throws
// StockRefused after undoing this call's own writes (a savepoint); the
// engine never commits. Must be called inside a transaction.
class StockPosting {
public:
    StockPosting(db::Database& db, const StockRules& rules);

    // Called by post() once it has read (and locked) the rows, before any
    // movement applies: `costOf(i)` is the average cost CBJJ of the row
    // movement i posts to, as read (0 for a row not there yet or without a
    // cost; nullopt for a movement that takes no part). It refuses the
    // posting by throwing (PostingRefused); nothing is written then. The
    // sale's cost check inside its approval sees the rows so, each read once.
    using RowsRead = std::function<void(const std::function<std::optional<Decimal>(qsizetype movement)>& costOf)>;

    // actionText: "审核通过", "取消审核", "保存成功", ... opens the
    // negative-stock message.
    void post(const QList<StockMovement>& movements, const QString& actionText, const RowsRead& rowsRead = {});

    // The refusal texts.
    static QString negativeStockMessage(const QString& actionText, const QString& warehouseSide,
                                        const Decimal& before);
    static QString repeatSerialMessage();
    // A moving-average cost too long for the stock row ("[成本均价]的值[...]超出允许范围！"):
    // the posting is refused, nothing is stored as 0.
    static QString costRangeMessage(const Decimal& cost);

private:
    db::Database& m_db;
    StockRules m_rules;
};

// An approval takes in no serial that holds a control character
// (serialHasControl), as no line typed, scanned or imported holds one: the
// first such movement refuses it with PostingRefused(serialControlRefusal()).
// Un-approvals take back what was approved and are not checked.
void refuseControlSerials(const QList<StockMovement>& movements);

// Mode of postStockFromLines.
enum class StockLinesMode { TakeOut = 1, PutBack = 0 };

// One line of a line set posted by postStockFromLines (SPBM, YSBM, YSMC,
// SXBM, SL, XSCB of the line table).
struct StockLineInput {
    QString goodsCode;
    QString colourCode;
    QString colourName;
    QString attribute;
    Decimal quantity;
    Decimal cost;
};

// The rows of a line record set (fields SPBM, YSBM, YSMC, SXBM, SL, XSCB) in
// their order.
QList<StockLineInput> stockLinesFromRecordSet(const RecordSet& lines);

// Takes the lines out of (TakeOut) or puts them back into (PutBack) the
// warehouse, first line to last, by the engine's rule. A line has no serial:
// it posts into the warehouse's row of its goods and colour with the lowest
// serial, or into a new row with an empty serial. Inside the caller's
// transaction; throws StockRefused.
void postStockFromLines(db::Database& db, const StockRules& rules, const QString& warehouse,
                        const QString& actionText, const QList<StockLineInput>& lines,
                        StockLinesMode mode);
void postStockFromLines(db::Database& db, const StockRules& rules, const QString& warehouse,
                        const QString& actionText, const RecordSet& lines, StockLinesMode mode);

} // namespace lc
