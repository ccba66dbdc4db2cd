#pragma once

#include "bills/BillDescriptor.h"

#include "core/Pickers.h"

#include <QDate>
#include <QString>

#include <functional>

namespace lc {
class RecordSet;
}

namespace lc::settlement {

using bills::BillDescriptor;
using bills::BillDocument;

// The goods bills settled with a partner: price protection (supplier GBD,
// dealer KBD) and rebates (supplier GFD, dealer KFD). One class of bill,
// four descriptions.
struct PartnerGoodsKind {
    enum class Source {
        SupplierStock, // the stock rows whose recorded supplier is the partner
        DealerSales,   // the partner's approved sales lines of a period
        Purchases,     // the partner's approved receipts of a period, by goods
        Sales,         // the partner's approved sales issues of a period, by goods
    };
    QString kind;           // "GBD"
    QString caption;        // "供货商保价单"
    QString partnerCaption; // "供货商"
    QString partnerRole;    // "GHS" / "JXS"
    QString termField;      // "SKQX" / "FKQX"
    QString dueDateField;   // "SKQZ" / "FKQZ"
    QString nowLabel;       // "本次现收" / "本次现付"
    int termHotKey = 182;
    int nowHotKey = 321;
    bool prices = false;    // lines carry the old and new price (YJ, XJ)
    bool stock = false;     // approval writes the stock rows' value down
    bool goodsDetail = false; // lines carry colour, serial and attribute
    Source source = Source::SupplierStock;
    QString sourceCaption;  // "商品库存信息"
};
const PartnerGoodsKind& supplierProtectionKind();
const PartnerGoodsKind& dealerProtectionKind();
const PartnerGoodsKind& supplierRebateKind();
const PartnerGoodsKind& dealerRebateKind();
const PartnerGoodsKind* partnerGoodsKind(const QString& kind);

// The descriptors. Lines: DJ := YJ - XJ (protection), JE := SL x DJ as
// money; ZSL, ZJE := the sums, YJS := ZJE; XJS is settled now through the
// settlement lines (a several-accounts method splits it), WJS := YJS - XJS
// is added on approval to the supplier's receivable or the dealer's payable.
// The supplier's price protection also lowers each line's stock row value
// by JE (the moving average recomputed, the quantity kept); a line whose
// stock row is missing refuses the whole approval or un-approval.
// Un-approval is refused once a receipt, payment or write-off settled part
// of the bill.
const BillDescriptor& supplierProtectionBill();
const BillDescriptor& dealerProtectionBill();
const BillDescriptor& supplierRebateBill();
const BillDescriptor& dealerRebateBill();

QString missingStockRowMessage(); // "当前行商品在库存中不存在！"

// The supplier's price protection's stock step: each line's stock row (the
// line's CKBM) loses the line's JE, its quantity kept. MustExist refuses a
// line whose row is missing (the bill's own approval); CreateMissing makes
// the row (quantity 0) as any other posting does (the head office replaying
// a store's approved bill).
enum class StockRows { MustExist, CreateMissing };
bills::ApprovalEffect protectionStockEffect(StockRows rows);

// Opens the kind's source list for the header's partner, optionally one
// goods code, and the period (sales and purchases). A bill without
// partner gets "请先填写[供货商]！" and the list stays closed.
QString openPartnerGoodsSource(db::Database& db, const BillDocument& doc, RecordSet& source, const QString& goods,
                               const QDate& from, const QDate& to);
// 添加: the source row becomes a line (the current line when it has no
// goods yet, else a new one): the goods fields and the quantity; on price
// protection YJ := the row's price (the stock cost or the sale price), which
// prices the line. False when nothing was added.
bool addSourceLine(BillDocument& doc, const RecordSet& source, int sourceRow);
// Fills a line's goods fields from the active goods of that code (colour
// and serial emptied, SL := 1). False when there is no such goods.
bool fillPartnerGoods(db::Database& db, BillDocument& doc, int row, const QString& goodsCode);

// The line's warehouse (CKBM, CKMC) by its code; false when there is none.
bool setLineWarehouse(db::Database& db, BillDocument& doc, int row, const QString& code);

// Typing on a line, as a clerk does it (messages and choice lists through
// the context's Interaction):
// - goods: a typed text names active goods by barcode, code or pinyin
//   initials (a picked code by code only); several go through the match
//   list; none: "无符合条件的商品！". The line takes the goods (fillPartnerGoods).
//   False when nothing was taken (no match, the list cancelled).
bool enterPartnerGoods(const PickerContext& ctx, BillDocument& doc, int row, const QString& text, bool typed);
// - colour: not before the goods ("请先输入[商品编码]！", the cursor to the goods
//   column through `goodsFirst`), and only for goods that take a colour.
//   Typed: an empty text empties it; one colour by code, name or initials is
//   taken, otherwise the colour list (with the goods' stock in the line's
//   warehouse when the line has one) opens on the text. Picked (`pick`):
//   the colour list. False when the cell should stay in edit.
bool enterPartnerGoodsColour(const PickerContext& ctx, BillDocument& doc, int row, const QString& text, bool pick,
                             const std::function<void()>& goodsFirst = {});
// The source panel's goods box: goods of any state by code or, typed, also by
// barcode, pinyin initials or name; several through the match list. Empty
// code and name when none was taken ("无符合条件的商品！" when none matched).
void lookupSourceGoods(const PickerContext& ctx, const QString& text, bool typed, QString& code, QString& name);

} // namespace lc::settlement
