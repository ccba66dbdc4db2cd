#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

namespace lc {

namespace db {
class Database;
}

namespace interchange {

// One business table ticked for the exchange: its catalogue row in GG_TB_ZB.
// The first character of upDownFlag "1" = the lines table (prefix + "MX")
// travels with the bill, the second "1" = the settlement lines (prefix + "JS").
struct ExchangedTable {
    QString tableName;    // e.g. "RKD_ZB"
    QString displayName;  // shown in the memo lines
    QString upDownFlag;
};

// What one store's merge did.
struct MergeResult {
    bool ok = false;
    QString error;        // the reason when !ok (the store's merge is rolled back)
    QStringList memo;     // one line per table and per skipped bill
    int billsMerged = 0;
    int billsSkipped = 0; // bills whose ID the head office already has
};

// Replays a store's approved bills (source: an exchange file or the store's
// own database) in the head office's set (destination), in one transaction.
//
// Tables are copied in the order given; within a table the source's approved
// bills (SH 'T'; another flag than 'T'/'F' refuses the store) in number
// order. A bill whose ID the destination already holds is skipped with its
// lines and effects and named in the memo when it is the same bill
// (warehouses, partner, totals and date alike; the same identity DJBS and
// approval number SHXH); another bill under that number (bill numbers carry
// no store) refuses the store, naming the bill. The store's own bill under
// another approval number (un-approved, changed and approved again there)
// is taken back first, the last approved first, and taken in as it stands
// now. A new bill is copied column by column (the columns both sides have;
// every number checked against the head office's column, whose precision
// refuses it and whose decimals round it; a text of bytes that are not UTF-8
// (a file's texts are read as the bytes it stores) or holding a NUL, a date
// that is no day (a blank one is no date), goods the head office lacks, a
// negative top-up or redemption, header totals that are not the lines'
// sums, a zero quantity, a serial goods line without its serial or of
// another quantity than one refuse it), its settlement fields reset as for
// a freshly approved bill (settlementReset), its lines and settlement lines
// copied when the table's flag says they travel. Once every table is in, the
// approvals are replayed in the order the store approved them (SHXH; bills
// approved before the store numbered them first, by their dates: a day's
// top-ups first, then its bills by time, then the tables' order), so a
// member's card and points and the serials move as they did at the store,
// through the bills' own posting routines: the stock engine (negative stock
// is not refused here; a serial holding a control character is, as at
// every approval), the partner balances and member totals, the settled
// amounts of the bills its settlement lines name and the amortised amounts
// of prepaid lines. A bill whose partner the head office does not hold
// moves no balance: the partner then arrives (with receiveNewPartners) with
// the store's balances, which already contain the bill. A prepaid-expense
// bill's lines arrive not yet amortised; the store's amortisations then
// replay on them. The serials are judged once every approval is replayed,
// on the stock they leave, since the bills approved now are not all the
// store did (a sale un-approved between two receipts of one phone moved it
// out and back): a serial the merge leaves below zero that was not, or in
// stock more than once (more than before; unless the head office allows
// repeated serials), refuses the store, naming the last bill that took it
// out or put it in. A member's card balance and remaining points likewise:
// below zero at the end, lower than before, refuses the store. A refusal
// names the bill ("单据[...]") and the column by its caption in the set's
// dictionary.
//
// Any failure rolls the whole store back: MergeResult::ok false, error
// "上传" + table + "失败！原因：" + the reason (or the partner and card texts).
class StoreMerge {
public:
    StoreMerge(db::Database& source, db::Database& destination);

    MergeResult merge(const QVector<ExchangedTable>& tables);

    // "同时接收新增往来单位(会员)": after the bills, the source's partners
    // (BM_WLDW) and member cards (HY_CARD) that the destination lacks are
    // copied with all their columns; existing ones are left alone. On unless
    // turned off.
    void setReceiveNewPartners(bool on) { receiveNewPartners_ = on; }

    // The memo line of a bill skipped as already received.
    static QString skippedBillLine(const QString& displayName, const QString& billId);

private:
    db::Database& source_;
    db::Database& destination_;
    bool receiveNewPartners_ = true;
};

}  // namespace interchange
}  // namespace lc
